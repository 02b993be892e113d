#include "maintenance/acatdet.h"

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/numbering.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/uitypes.h"

namespace tb::maintenance {
namespace {

const char *const kAssetTypes[] = {"L - Land", "B - Building",
                                   "D - Development", "O - Others"};

TTabraTable *CategoryTable() {
  return dtaMod == nullptr ? nullptr : dtaMod->FindTable("tblAssetcat");
}

int TypeIndex(const std::string &type) {
  for (int i = 0; i < 4; ++i) {
    if (type == std::string(1, kAssetTypes[i][0]))
      return i;
  }
  return 3;
}

} // namespace

TfrmAcatdet::TfrmAcatdet() : TEntryForm("frmAcatdet") {
  SetDiscardQuestion(SCategoryDiscard);
  SetKeyPreview(true);
  grpData.SetCaption("");
  grpGlcode.SetCaption("Codes Used In General Ledger (F2)");
  grpNumber.SetCaption("");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(10);
  edtName.SetMaxLength(50);
  for (TEdit *e : {&edtDepnname, &edtProvname, &edtAssetname}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  edtCatprefix.SetCharCase(TEditCharCase::UpperCase);
  edtCatsuffix.SetCharCase(TEditCharCase::UpperCase);
  edtCatprefix.SetMaxLength(10);
  edtCatsuffix.SetMaxLength(10);
  spnCatnextno.SetRange(1, 99999999);
  spnCatlpad.SetRange(1, 99999999);
  cboAssettype.SetStyle(TComboStyle::DropDownList);
  for (const char *t : kAssetTypes)
    cboAssettype.AddItem(t);

  fields.Add("&Code:", edtCode).Width(TFieldWidth::Code).Checked([this] {
    return CheckCategoryCode(edtCode.Text(), Adding(), record_);
  });
  fields.Add("&Name:", edtName)
      .Units(30)
      .Width(TFieldWidth::Units)
      .Checked([this] {
        return Trim(edtName.Text()).empty() ? std::string(SCatFieldBlank)
                                            : std::string();
      });
  fields.Add("&Depn. Rate:", edtDepnrate)
      .Width(TFieldWidth::Amount)
      .Checked([this] {
        return CheckDepreciationRate(edtDepnrate.Value().ToDouble());
      });
  fields.Add("E&ff. Date:", datDepnrated).Width(TFieldWidth::Date).Follows(6);
  fields.Add("De&pn. Rate:", edtOdepnrate)
      .Width(TFieldWidth::Amount)
      .Checked([this] {
        return CheckDepreciationRate(edtOdepnrate.Value().ToDouble());
      });
  fields.Add("D&epn.:", edtDepncode).Width(TFieldWidth::Code).Checked([this] {
    return AccountCheck(TCatAccount::Depreciation, edtDepncode, edtDepnname);
  });
  fields.Add("", edtDepnname).Units(24).Width(TFieldWidth::Units).Follows(1);
  fields.Add("Pr&ovision:", edtProvcode)
      .Width(TFieldWidth::Code)
      .Checked([this] {
        return AccountCheck(TCatAccount::Provision, edtProvcode, edtProvname);
      });
  fields.Add("", edtProvname).Units(24).Width(TFieldWidth::Units).Follows(1);
  fields.Add("A&sset:", edtAssetcode).Width(TFieldWidth::Code).Checked([this] {
    return AccountCheck(TCatAccount::Asset, edtAssetcode, edtAssetname);
  });
  fields.Add("", edtAssetname).Units(24).Width(TFieldWidth::Units).Follows(1);
  fields.Add("A&uto Number:", spnCatnextno).Width(TFieldWidth::Short);
  fields.Add("Prefix:", edtCatprefix).Width(TFieldWidth::Short).Follows(4);
  fields.Add("Suffix:", edtCatsuffix).Width(TFieldWidth::Short);
  fields.Add("Width:", spnCatlpad).Width(TFieldWidth::Short).Follows(4);
  fields.Add("Asset T&ype:", cboAssettype).Width(TFieldWidth::Code);
  fields.Arrange();

  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpData, &grpGlcode, &grpNumber},
               {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  // A new rate makes blank depreciation and provision accounts required again
  // (or not).
  edtDepnrate.OnExit = [this](TUiComponent &) {
    MarkField(edtDepncode, AccountCheck(TCatAccount::Depreciation, edtDepncode,
                                        edtDepnname));
    MarkField(edtProvcode,
              AccountCheck(TCatAccount::Provision, edtProvcode, edtProvname));
  };
  datDepnrated.OnExit = [this](TUiComponent &) {
    if (datDepnrated.IsBlank())
      datDepnrated.SetDate(ProgramDate);
  };
  edtDepncode.OnKeyDown = [this](TUiComponent &, uint16_t &key, TShiftState) {
    AccountKeyDown(TCatAccount::Depreciation, edtDepncode, edtDepnname, key);
  };
  edtProvcode.OnKeyDown = [this](TUiComponent &, uint16_t &key, TShiftState) {
    AccountKeyDown(TCatAccount::Provision, edtProvcode, edtProvname, key);
  };
  edtAssetcode.OnKeyDown = [this](TUiComponent &, uint16_t &key, TShiftState) {
    AccountKeyDown(TCatAccount::Asset, edtAssetcode, edtAssetname, key);
  };
  cmdOK.OnClick = [this](TUiComponent &) { cmdOKClick(); };
  dbNav.OnNavClick = [this](TUiComponent &, TNavigateBtn) { LoadRow(); };
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    if (TTabraTable *t = CategoryTable(); opened_ && t != nullptr)
      OpenOneTable(false, false, *t, "");
    opened_ = false;
  });
}

TfrmAcatdet::~TfrmAcatdet() { dbNav.SetDataSource(nullptr); }

void TfrmAcatdet::FirstShow() {
  ModeFromTag({.Add = code::AssetCategoriesAdd,
               .Change = code::AssetCategoriesChange,
               .Display = code::AssetCategoriesDisplay});
  TTabraTable *t = CategoryTable();
  if (t != nullptr && !t->Active()) {
    OpenOneTable(true, false, *t, "code");
    opened_ = true;
  }
  quickAdd_ = Adding() && AddFromEntry;
  dtsCat_.SetDataSet(t);
  dbNav.SetDataSource(&dtsCat_);
  dbNav.SetVisible(Displaying());
  if (Adding()) {
    LoadNew();
  } else {
    LoadRow();
  }
  if (Displaying()) {
    for (TGroupBox *g : {&grpData, &grpGlcode, &grpNumber})
      g->SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
    cmdCancel.SetFocus();
  } else {
    CheckAllFields();
    edtCode.SetFocus();
  }
  SetEntryCaption("Fixed Asset Category Data");
}

void TfrmAcatdet::LoadRow() {
  TLoadScope loading(*this);
  TTabraTable *t = CategoryTable();
  if (t == nullptr || !t->Active() || t->IsEmpty())
    return;
  auto s = [t](const char *c) {
    return TrimRight(t->FieldByName(c)->AsString());
  };
  auto code = [t](const char *c) {
    const int32_t r = t->FieldByName(c)->AsInteger();
    return r > 0 ? GetCodeOfRecord(r, "glac") : std::string();
  };
  record_ = t->FieldByName("record")->AsInteger();
  edtCode.SetText(s("code"));
  edtName.SetText(s("name"));
  edtDepnrate.SetValue(
      Currency::FromExtended(t->FieldByName("depnrate")->AsFloat()));
  datDepnrated.SetDate(t->FieldByName("depnrated")->AsDateTime());
  edtOdepnrate.SetValue(
      Currency::FromExtended(t->FieldByName("odepnrate")->AsFloat()));
  edtDepncode.SetText(code("depnrecno"));
  edtProvcode.SetText(code("dprovrecno"));
  edtAssetcode.SetText(code("assetrecno"));
  spnCatnextno.SetValue(std::max(1, t->FieldByName("catnextno")->AsInteger()));
  edtCatprefix.SetText(s("catprefix"));
  edtCatsuffix.SetText(s("catsuffix"));
  spnCatlpad.SetValue(std::max(1, t->FieldByName("catlpad")->AsInteger()));
  cboAssettype.SetItemIndex(TypeIndex(s("assettype")));
  for (auto [w, c, n] :
       {std::tuple{TCatAccount::Depreciation, &edtDepncode, &edtDepnname},
        std::tuple{TCatAccount::Provision, &edtProvcode, &edtProvname},
        std::tuple{TCatAccount::Asset, &edtAssetcode, &edtAssetname}}) {
    n->SetText(
        CheckCategoryAccount(w, c->Text(), edtDepnrate.Value().ToDouble())
            .Name);
  }
}

void TfrmAcatdet::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  edtCode.SetText(quickAdd_ ? UpperCase(NewCodeName) : "NEW CODE");
  edtName.SetText(quickAdd_ ? NewCodeName : "New Name");
  edtDepnrate.SetValue(Currency());
  datDepnrated.SetDate(ProgramDate);
  edtOdepnrate.SetValue(Currency());
  for (TEdit *e :
       {&edtDepncode, &edtDepnname, &edtProvcode, &edtProvname, &edtAssetcode,
        &edtAssetname, &edtCatprefix, &edtCatsuffix}) {
    e->SetText("");
  }
  spnCatnextno.SetValue(1);
  spnCatlpad.SetValue(5);
  cboAssettype.SetItemIndex(TypeIndex("O"));
}

std::string TfrmAcatdet::AccountCheck(TCatAccount which, TEdit &code,
                                      TEdit &name) {
  const TAccountCheck r =
      CheckCategoryAccount(which, code.Text(), edtDepnrate.Value().ToDouble());
  name.SetText(r.Name);
  return r.Message;
}

void TfrmAcatdet::AccountKeyDown(TCatAccount which, TEdit &code, TEdit &name,
                                 uint16_t &key) {
  if (key == VK_ESCAPE) {
    key = 0;
    Close();
    return;
  }
  if (key != VK_F2 || Displaying())
    return;
  key = 0;
  if (auto chosen = PickCode(lookup::GlAccounts, Trim(code.Text())))
    code.SetText(*chosen);
  MarkField(code, AccountCheck(which, code, name));
}

TAssetCategory TfrmAcatdet::FromFields() const {
  TAssetCategory c;
  c.Record = Adding() ? 0 : record_;
  c.Code = edtCode.Text();
  c.Name = edtName.Text();
  c.Depnrate = edtDepnrate.Value().ToDouble();
  c.Depnrated = datDepnrated.IsBlank() ? ProgramDate : datDepnrated.Date();
  c.Odepnrate = edtOdepnrate.Value().ToDouble();
  c.Depncode = edtDepncode.Text();
  c.Provcode = edtProvcode.Text();
  c.Assetcode = edtAssetcode.Text();
  c.Catnextno = static_cast<int32_t>(spnCatnextno.Value());
  c.Catlpad = static_cast<int32_t>(spnCatlpad.Value());
  c.Catprefix = Trim(edtCatprefix.Text());
  c.Catsuffix = Trim(edtCatsuffix.Text());
  const int i = cboAssettype.ItemIndex();
  c.Assettype = std::string(1, kAssetTypes[i < 0 ? 3 : i][0]);
  return c;
}

void TfrmAcatdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields())
    return;
  int32_t saved = 0;
  const bool ok = SaveInTransaction(
      {"assetcat", "userlog"}, [&] { saved = SaveAssetCategory(FromFields()); },
      SCategoryNotSaved, this);
  if (!ok) {
    edtCode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  if (TTabraTable *t = CategoryTable(); t != nullptr && t->Active())
    t->Refresh();
  SetFieldsChanged(false);
  if (!Adding() || quickAdd_) {
    Close();
    return;
  }
  CountAddedEntry();
  LoadNew();
  SetEntryCaption("Fixed Asset Category Data");
  CheckAllFields();
  edtCode.SetFocus();
}

void RegisterAcatdetScreen() { RegisterForm<TfrmAcatdet>("TfrmAcatdet"); }

} // namespace tb::maintenance
