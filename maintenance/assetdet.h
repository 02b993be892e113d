// TfrmAssetdet, "Asset Details": one fixed asset of the register: what and where it is, its
// category, purchase and depreciation life; in the opening-balance modes also the cost and the
// depreciation brought forward of an asset taken over, posted as its "OB" asset-ledger rows.
// Tag: AssetsAdd/Change/Display or AssetsWithOpeningBalancesAdd/Change/Display. Change and
// display show the asset on which the data module's asset table stands (or the record given),
// display with record navigation. The save writes the asset, its code, its opening rows and its
// user-log row in one transaction (assetrules.h) and puts the record into SelectedRecord.
//
// Ownership: owns its controls; closes the asset and category tables again when it opened them.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "maintenance/assetrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::maintenance {

class TfrmAssetdet : public TEntryForm {
 public:
  // record: the asset shown in change and display modes (0: the one the asset table stands on).
  explicit TfrmAssetdet(int32_t record = 0);
  ~TfrmAssetdet() override;

  TGroupBox grpData{this, "grpData"};
  TComboBox cboCatrecno{&grpData, "cboCatrecno"};
  TEdit edtCatname{&grpData, "edtCatname"};
  TEdit edtCode{&grpData, "edtCode"};
  TLabel staAutoassign{&grpData, "staAutoassign"};
  TDateEdit datPdate{&grpData, "datPdate"};
  TEdit edtInvoice{&grpData, "edtInvoice"};
  TEdit edtAddref{&grpData, "edtAddref"};
  TEdit edtPfrom{&grpData, "edtPfrom"};
  TEdit edtSerialno{&grpData, "edtSerialno"};
  TMoneyEdit edtSize{&grpData, "edtSize"};
  TEdit edtSizeunit{&grpData, "edtSizeunit"};
  TEdit edtLocation{&grpData, "edtLocation"};
  TEdit edtOwner{&grpData, "edtOwner"};
  TEdit edtAssid{&grpData, "edtAssid"};
  TDateEdit datWarranty{&grpData, "datWarranty"};
  TCheckBox chkName{&grpData, "chkName"};
  TMemo memName{&grpData, "memName"};
  TGroupBox grpCosts{this, "grpCosts"};
  TMoneyEdit edtPcost{&grpCosts, "edtPcost"};
  TMoneyEdit edtAddcost{&grpCosts, "edtAddcost"};
  TMoneyEdit edtTcost{&grpCosts, "edtTcost"};
  TMoneyEdit edtDpnbf{&grpCosts, "edtDpnbf"};
  TMoneyEdit edtDpncurr{&grpCosts, "edtDpncurr"};
  TMoneyEdit edtDpntotal{&grpCosts, "edtDpntotal"};
  TMoneyEdit edtNbv{&grpCosts, "edtNbv"};
  TGroupBox grpDepn{this, "grpDepn"};
  TSpinEdit edtNomonth{&grpDepn, "edtNomonth"};
  TSpinEdit edtNomonthcurr{&grpDepn, "edtNomonthcurr"};
  TSpinEdit edtNomonthbf{&grpDepn, "edtNomonthbf"};
  TSpinEdit edtNomonthbal{&grpDepn, "edtNomonthbal"};
  TMoneyEdit edtDpnmonth{&grpDepn, "edtDpnmonth"};
  TMoneyEdit edtDpnlast{&grpDepn, "edtDpnlast"};
  TMoneyEdit edtSold{&grpDepn, "edtSold"};
  TDateEdit datSolddate{&grpDepn, "datSolddate"};
  TCheckBox chkManual{&grpDepn, "chkManual"};
  TPanel staBar{this, "staBar"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  // Recalculates the derived values and, while the figures are not manual, the proposed life.
  void Recalculate();
  // The category field left with a code that is no category: offers to add it.
  void CategoryNotInList();
  int32_t Record() const { return data_.Record; }
  bool Opening() const { return opening_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void LoadCategories();
  void ShowAsset(const TAssetData& a);
  void LoadNew();
  void UpdateCaption();
  TAssetData FromFields() const;
  int32_t CategoryRecord() const;
  std::string CategoryCheck();
  std::string NumberCheck(TControl& field, bool positive);

  TAssetData data_;
  int32_t startRecord_ = 0;
  bool opening_ = false;
  bool quickAdd_ = false;
  bool openedAssets_ = false, openedCats_ = false;
  TDataSource dtsAsset_{nullptr};
};

void RegisterAssetdetScreen();

}  // namespace tb::maintenance
