/*
 * Moves one asset category between the shared category table, the controls and the save. The first
 * show settles the mode from the tag and then loads either defaults or the table's current row; in
 * display the navigator repeats that load after a move. Controls are bound to columns, several
 * with a check, and a save goes through only when the checks pass. The depreciation and provision
 * checks read the rate, so leaving the rate runs them again. The record number kept at load tells
 * the duplicate check which row is its own and the save which row to update.
 */
#include "maintenance/acatdet.h"

#include <algorithm>
#include <map>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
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

// The first letter of an entry is the value stored, so the letters must stay distinct. TypeIndex
// counts on four entries with the fallback, Others, in last place.
const char *const kAssetTypes[] = {"L - Land", "B - Building",
                                   "D - Development", "O - Others"};

// Null while there is no data module, so the result is tested before the table is used.
TTabraTable *CategoryTable() {
  return dtaMod == nullptr ? nullptr : dtaMod->FindTable("tblAssetcat");
}

// "D" gives 2; an empty, unknown or lower-case letter gives 3, the entry for Others.
int TypeIndex(const std::string &type) {
  for (int i = 0; i < 4; ++i) {
    if (type == std::string(1, kAssetTypes[i][0]))
      return i;
  }
  return 3;
}

// The type's letter shows as its entry of the list; an entry gives back its letter ("O" for none).
Variant TypeShown(const Variant &type) {
  // Trailing blanks are cut because TypeIndex compares whole strings: "B " would otherwise show as
  // Others.
  return Variant(kAssetTypes[TypeIndex(
      type.IsNullOrEmpty() ? std::string() : TrimRight(type.AsString()))]);
}
Variant TypeStored(const Variant &entry) {
  const std::string text = entry.IsNullOrEmpty() ? std::string() : entry.AsString();
  return Variant(text.empty() ? std::string("O") : text.substr(0, 1));
}
// Auto numbering counts from 1 and pads to at least one digit.
Variant AtLeastOne(const Variant &value) {
  // Null, zero and negative values become 1, the lower end of the spin edits' range.
  return Variant(std::max<int64_t>(1, value.IsNullOrEmpty() ? 0 : value.AsInt64()));
}

} // namespace

// Sets up what is the same in every mode. The tag is set only after construction, so whatever
// depends on adding, changing or displaying waits for FirstShow.
TfrmAcatdet::TfrmAcatdet() : TEntryForm("frmAcatdet") {
  SetDiscardQuestion(SCategoryDiscard);
  SetKeyPreview(true);
  grpData.SetCaption("");
  grpGlcode.SetCaption("Codes Used In General Ledger (F2)");
  grpNumber.SetCaption("");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(10);
  edtName.SetMaxLength(50);
  // These boxes only show what AccountCheck writes into them, so they take no typing and are
  // skipped by Tab.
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

  // The mode and record_ are read when the check runs, not when it is built here. A change passes
  // its own record, so its unchanged code does not count as a duplicate.
  fields.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked([this] {
    return CheckCategoryCode(edtCode.Text(), Adding(), record_);
  });
  fields.Add("&Name:", edtName, "name")
      .Units(30)
      .Width(TFieldWidth::Units)
      .Checked([this] {
        return Trim(edtName.Text()).empty() ? std::string(SCatFieldBlank)
                                            : std::string();
      });
  fields.Add("&Depn. Rate:", edtDepnrate, "depnrate")
      .Width(TFieldWidth::Amount)
      .Checked([this] {
        return CheckDepreciationRate(edtDepnrate.Value().ToDouble());
      });
  fields.Add("E&ff. Date:", datDepnrated, "depnrated").Width(TFieldWidth::Date).Follows(6);
  fields.Add("De&pn. Rate:", edtOdepnrate, "odepnrate")
      .Width(TFieldWidth::Amount)
      .Checked([this] {
        return CheckDepreciationRate(edtOdepnrate.Value().ToDouble());
      });
  // The column holds the account's record number in glac while the box shows its code. The same
  // holds for the provision and asset accounts below.
  ShowsCodeOf(fields.Add("D&epn.:", edtDepncode, "depnrecno"), "glac").Width(TFieldWidth::Code).Checked([this] {
    return AccountCheck(TCatAccount::Depreciation, edtDepncode, edtDepnname);
  });
  fields.Add("", edtDepnname).Units(24).Width(TFieldWidth::Units).Follows(1);
  ShowsCodeOf(fields.Add("Pr&ovision:", edtProvcode, "dprovrecno"), "glac")
      .Width(TFieldWidth::Code)
      .Checked([this] {
        return AccountCheck(TCatAccount::Provision, edtProvcode, edtProvname);
      });
  fields.Add("", edtProvname).Units(24).Width(TFieldWidth::Units).Follows(1);
  ShowsCodeOf(fields.Add("A&sset:", edtAssetcode, "assetrecno"), "glac").Width(TFieldWidth::Code).Checked([this] {
    return AccountCheck(TCatAccount::Asset, edtAssetcode, edtAssetname);
  });
  fields.Add("", edtAssetname).Units(24).Width(TFieldWidth::Units).Follows(1);
  fields.Add("A&uto Number:", spnCatnextno, "catnextno").Maps(AtLeastOne, {}).Width(TFieldWidth::Short);
  fields.Add("Prefix:", edtCatprefix, "catprefix").Width(TFieldWidth::Short).Follows(4);
  fields.Add("Suffix:", edtCatsuffix, "catsuffix").Width(TFieldWidth::Short);
  fields.Add("Width:", spnCatlpad, "catlpad").Maps(AtLeastOne, {}).Width(TFieldWidth::Short).Follows(4);
  fields.Add("Asset T&ype:", cboAssettype, "assettype").Maps(TypeShown, TypeStored).Width(TFieldWidth::Code);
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
  // A date left blank becomes the program date; FromFields does the same for a save that comes
  // without leaving the field.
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
  // The fields are read from the table's current row, so they must be loaded again after the
  // navigator moves it.
  dbNav.OnNavClick = [this](TUiComponent &, TNavigateBtn) { LoadRow(); };
  // The navigator lets go of the table before it may be closed. The table is closed only if this
  // form opened it, since a list that opened it still needs it; clearing opened_ keeps a second
  // close from closing it for someone else.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    if (TTabraTable *t = CategoryTable(); opened_ && t != nullptr)
      OpenOneTable(false, false, *t, "");
    opened_ = false;
  });
}

// dtsCat_ is declared after dbNav and so is destroyed before it. Detaching here keeps the
// navigator from pointing at a dead source when the form goes away without having been closed.
TfrmAcatdet::~TfrmAcatdet() { dbNav.SetDataSource(nullptr); }

// The order matters: the mode comes first because Adding and Displaying depend on it, the table
// must be open before LoadRow reads it, and quickAdd_ must be set before LoadNew uses it.
void TfrmAcatdet::FirstShow() {
  ModeFromTag({.Add = code::AssetCategoriesAdd,
               .Change = code::AssetCategoriesChange,
               .Display = code::AssetCategoriesDisplay});
  TTabraTable *t = CategoryTable();
  // A table that is already open stays untouched, on the row the caller chose.
  if (t != nullptr && !t->Active()) {
    OpenOneTable(true, false, *t, "code");
    opened_ = true;
  }
  // AddFromEntry is shared by the whole program, so it is read once here and the form keeps its
  // own answer; it has no effect on a change or display.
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
    // Checking before anything is typed marks what is still needed, such as the blank asset
    // account of a new category.
    CheckAllFields();
    edtCode.SetFocus();
  }
  SetEntryCaption("Fixed Asset Category Data");
}

// Shows the table's current row. With no table, a closed one or an empty one the controls stay as
// they are.
void TfrmAcatdet::LoadRow() {
  TLoadScope loading(*this);
  TTabraTable *t = CategoryTable();
  if (t == nullptr || !t->Active() || t->IsEmpty())
    return;
  record_ = t->FieldByName("record")->AsInteger();
  KeepLoadedRecord("assetcat", record_, *t);
  fields.Load(ColumnsOf(*t));
  // The account names have no column of their own. They come from the account check, which needs
  // the codes and the rate just loaded; an account that no longer passes shows its refusal in
  // place of the name.
  for (auto [w, c, n] :
       {std::tuple{TCatAccount::Depreciation, &edtDepncode, &edtDepnname},
        std::tuple{TCatAccount::Provision, &edtProvcode, &edtProvname},
        std::tuple{TCatAccount::Asset, &edtAssetcode, &edtAssetname}}) {
    n->SetText(
        CheckCategoryAccount(w, c->Text(), edtDepnrate.Value().ToDouble())
            .Name);
  }
}

// Finds the row again by its record, since the refreshed table may stand elsewhere or no longer
// hold it. If the row is not found, the fields keep their contents and the base form is told.
void TfrmAcatdet::ShowStoredAgain() {
  // The table shows the rows as stored once refreshed.
  TTabraTable *t = CategoryTable();
  bool found = false;
  if (t != nullptr && t->Active()) {
    t->Refresh();
    found = t->Locate("record", Variant(record_), {});
  }
  if (!found) {
    StoredRowsChanged(true);
    return;
  }
  LoadRow();
  SetFieldsChanged(false);
}

// Starts an empty entry, for the first category and again after each save that continues. A quick
// add with "Plant" typed gives code "PLANT" and name "Plant".
void TfrmAcatdet::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  // No rates, accounts, prefix or suffix yet; numbered from 1, five digits wide.
  fields.Load(std::map<std::string, Variant>{
      {"code", Variant(quickAdd_ ? UpperCase(NewCodeName) : "NEW CODE")},
      {"name", Variant(quickAdd_ ? NewCodeName : "New Name")},
      {"depnrated", Variant::FromDate(ProgramDate)},
      {"catnextno", Variant(1)},
      {"catlpad", Variant(5)},
      {"assettype", Variant("O")}});
  // The load above covers only fields bound to a column, so names left from the previous entry are
  // cleared by hand.
  for (TEdit *e : {&edtDepnname, &edtProvname, &edtAssetname})
    e->SetText("");
}

// Answers in two ways: the name box gets the account's name or the refusal, and the refusal is
// returned for marking the field, empty when the account is accepted.
std::string TfrmAcatdet::AccountCheck(TCatAccount which, TEdit &code,
                                      TEdit &name) {
  const TAccountCheck r =
      CheckCategoryAccount(which, code.Text(), edtDepnrate.Value().ToDouble());
  name.SetText(r.Name);
  return r.Message;
}

// Escape closes the form in any mode, F2 picks an account except in display. A key handled here is
// set to 0 so that nothing else acts on it.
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
  // Without a choice the typed code stays; the check below runs either way, so the name and the
  // mark fit what the box holds.
  if (auto chosen = PickCode(lookup::GlAccounts, Trim(code.Text())))
    code.SetText(*chosen);
  MarkField(code, AccountCheck(which, code, name));
}

TAssetCategory TfrmAcatdet::FromFields() const {
  const auto value = [this](const char *column) {
    return fields.Value(std::string(column));
  };
  // The accounts go as the codes shown: the save looks their records up
  // itself.
  const auto code = [this](const TEdit &account) {
    return GetCodeOfRecord(fields.Value(account).AsInteger(), "glac");
  };
  TAssetCategory c;
  // Record 0 makes SaveAssetCategory insert a row instead of updating one.
  c.Record = Adding() ? 0 : record_;
  c.Code = value("code").AsString();
  c.Name = value("name").AsString();
  c.Depnrate = value("depnrate").AsDouble();
  const Variant rated = value("depnrated");
  c.Depnrated = rated.IsNullOrEmpty() ? ProgramDate : rated.AsDateTime();
  c.Odepnrate = value("odepnrate").AsDouble();
  c.Depncode = code(edtDepncode);
  c.Provcode = code(edtProvcode);
  c.Assetcode = code(edtAssetcode);
  c.Catnextno = value("catnextno").AsInteger();
  c.Catlpad = value("catlpad").AsInteger();
  c.Catprefix = Trim(value("catprefix").AsString());
  c.Catsuffix = Trim(value("catsuffix").AsString());
  c.Assettype = value("assettype").AsString();
  return c;
}

// Checks, saves, then either closes or goes on to the next entry. The checks run again because
// Save can be reached by its key from a field that was not left.
void TfrmAcatdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields())
    return;
  int32_t saved = 0;
  // After a failed save the form stays open with the values as typed.
  const bool ok = SaveInTransaction(
      {"assetcat", "userlog"}, [&] { saved = SaveAssetCategory(FromFields()); },
      SCategoryNotSaved, this);
  if (!ok) {
    edtCode.SetFocus();
    return;
  }
  // Set only once the save has succeeded, so whoever opened the form can find the saved row by it.
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  if (TTabraTable *t = CategoryTable(); t != nullptr && t->Active())
    t->Refresh();
  // Cleared before the form closes, so that saved values do not bring up the discard question.
  SetFieldsChanged(false);
  // A change or a quick add ends here; an ordinary add keeps the form open for another category.
  if (!Adding() || quickAdd_) {
    Close();
    return;
  }
  StartNextEntry(
      [this] {
        LoadNew();
        CheckAllFields();
      },
      edtCode);
  // Set anew because the caption carries the running count, which goes from 1 to 2 after the first
  // save.
  SetEntryCaption("Fixed Asset Category Data");
}

void RegisterAcatdetScreen() { RegisterForm<TfrmAcatdet>("TfrmAcatdet"); }

} // namespace tb::maintenance
