// TfrmAsstranb, "Manage Asset Transactions": the GL transactions that carry assets, filtered by
// asset transaction type and asset (Extract), opened for change or display in the GL entry form
// (TfrmGltrand, through the screen registry), deleted with everything they posted
// (asstranrules.h, one transaction) and listed through the report dialog.
//
// Ownership: the list base owns the grid and its buttons; the form owns its filter controls.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/browseform.h"
#include "maintenance/asstranrules.h"
#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::maintenance {

class TfrmAsstranb : public TBrowseForm {
 public:
  TfrmAsstranb();
  ~TfrmAsstranb() override;

  TLabel lblAtrntype{this, "lblAtrntype"};
  TComboBox cboAtrntype{this, "cboAtrntype"};
  TLabel lblAssetcode{this, "lblAssetcode"};
  TEdit edtAssetcode{this, "edtAssetcode"};
  TLabel staAssetname{this, "staAssetname"};
  TButton cmdRefresh{this, "cmdRefresh"};
  TButton cmdList{this, "cmdList"};

  // Extract: the list of the chosen type and asset.
  void cmdRefreshClick();
  // Change (true) or display the selected transaction in the GL entry form.
  void cmdChangeClick(bool change);
  void cmdDeleteClick();
  void cmdListClick();
  // "" or the asset code field's message.
  std::string AssetCodeCheck();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  void FirstShow() override;

 private:
  void PlaceControls();
  void EnableCommands();
  bool HasRows();

  std::vector<std::pair<std::string, int32_t>> types_;  // name -> record ("!ALL" -> 0)
  TAsstranFilter filter_{.Asset = -1};                   // the list's filter as last extracted
  bool extracted_ = false;
  bool assetValid_ = true;
  std::string previousTranType_;
};

void RegisterAsstranbScreen();

}  // namespace tb::maintenance
