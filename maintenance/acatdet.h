// TfrmAcatdet, "Fixed Asset Categories": a category's code, name, depreciation
// rates, the three general-ledger accounts of its assets and the automatic
// numbering of their codes. Tag: the add, change or display module code
// (AssetCategoriesAdd/Change/Display); change and display show the row the data
// module's category table stands on, display with record navigation. A quick
// add (AddFromEntry with the typed text in NewCodeName, from the asset form's
// category field) starts with that text as code and name and closes after its
// save. The save writes the row and its user-log row in one transaction
// (acatrules.h) and puts the record into SelectedRecord.
//
// Ownership: owns its controls; closes the category table again when it opened
// it. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "maintenance/acatrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"

namespace tb::maintenance {

class TfrmAcatdet : public TEntryForm {
public:
  TfrmAcatdet();
  ~TfrmAcatdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TMoneyEdit edtDepnrate{&grpData, "edtDepnrate"};
  TDateEdit datDepnrated{&grpData, "datDepnrated"};
  TMoneyEdit edtOdepnrate{&grpData, "edtOdepnrate"};
  TGroupBox grpGlcode{this, "grpGlcode"};
  TEdit edtDepncode{&grpGlcode, "edtDepncode"};
  TEdit edtDepnname{&grpGlcode, "edtDepnname"};
  TEdit edtProvcode{&grpGlcode, "edtProvcode"};
  TEdit edtProvname{&grpGlcode, "edtProvname"};
  TEdit edtAssetcode{&grpGlcode, "edtAssetcode"};
  TEdit edtAssetname{&grpGlcode, "edtAssetname"};
  TGroupBox grpNumber{this, "grpNumber"};
  TSpinEdit spnCatnextno{&grpNumber, "spnCatnextno"};
  TEdit edtCatprefix{&grpNumber, "edtCatprefix"};
  TEdit edtCatsuffix{&grpNumber, "edtCatsuffix"};
  TSpinEdit spnCatlpad{&grpNumber, "spnCatlpad"};
  TComboBox cboAssettype{&grpNumber, "cboAssettype"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  // The record of the category shown (0 while adding).
  int32_t Record() const { return record_; }

protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

private:
  void LoadRow();
  void LoadNew();
  std::string AccountCheck(TCatAccount which, TEdit &code, TEdit &name);
  void AccountKeyDown(TCatAccount which, TEdit &code, TEdit &name,
                      uint16_t &key);
  TAssetCategory FromFields() const;

  int32_t record_ = 0;
  bool opened_ = false;
  bool quickAdd_ = false;
  TDataSource dtsCat_{nullptr};
};

void RegisterAcatdetScreen();

} // namespace tb::maintenance
