/*
 * Adds company names one after another or renames the current one. The first show takes the mode
 * from the Tag, so the Tag must be set before; a change also needs the shared names list open on a
 * name. Loading keeps the record and a snapshot of the row, against which the save later checks
 * what is stored. The save button reruns the field checks, writes log row and name in nested
 * transactions, and reports to other windows through SettingsBlock.
 */
#include "company/coseled.h"

#include <stdexcept>

#include "app/forms/savetx.h"
#include "app/data/dtatemp.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "company/colistsql.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

constexpr int kNameWidth = 50;

// The record of the first company name of that text; 0 when there is none.
int32_t FindName(const std::string& name) {
  // A query of its own leaves the current row of the shared names list alone. The name is bound as
  // a parameter, so an apostrophe, as in AH CHONG'S, needs no escaping.
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select record from cosele where coname=:cConame", {{"cConame", Variant(name)}});
  q->Open();
  return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
}

}  // namespace

TfrmCoseled::TfrmCoseled()
    : TEntryForm("frmCoseled"),
      grpData(this, "grpData"),
      lblConame(&grpData, "lblConame"),
      edtConame(&grpData, "edtConame"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Company Names");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(440, 104);
  SetKeyPreview(true);
  SetDiscardQuestion("One or more fields have been updated. Are you sure you want to discard these changes?");
  grpData.SetBounds(8, 4, 424, 56);
  lblConame.SetBounds(12, 24, 50, 16);
  lblConame.SetCaption("&Name:");
  lblConame.SetFocusControl(&edtConame);
  edtConame.SetBounds(64, 20, 348, 22);
  edtConame.SetCharCase(TEditCharCase::UpperCase);
  edtConame.SetMaxLength(kNameWidth);
  edtConame.SetOverwriteTyping(true);
  edtConame.SetShowHint(true);
  cmdOK.SetBounds(268, 70, 80, 26);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(352, 70, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  SetSaveButton(cmdOK);
  // Trim makes a name of blanks alone count as empty too; other names keep their text as typed.
  edtConame.OnExit = [this](TUiComponent&) {
    if (Trim(edtConame.Text()).empty()) edtConame.SetText("NAME REQUIRED");
  };
  AddFieldCheck(edtConame, [this] { return CheckName(); });
  WatchField(edtConame);
  AddShowHandler([this] { FormShow(); });
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

void TfrmCoseled::StartNewName() {
  // cmdOKClick clears the changed flag before it starts the next name, so this scope has to keep
  // the SetText below from counting as the user's edit.
  TLoadScope loading(*this);
  record_ = 0;
  edtConame.SetText(kNewCompanyName);
}

void TfrmCoseled::LoadName() {
  TLoadScope loading(*this);
  TTabraQuery* names = FindSharedQuery("qryCosele");
  if (names == nullptr || !names->Active() || names->IsEmpty())
    throw std::logic_error("changing a company name needs the company-names list open on a name");
  record_ = names->FieldByName("record")->AsInteger();
  edtConame.SetText(names->FieldByName("coname")->AsString());
  // LoadName runs again after a refused save, so the old snapshot goes first; the next save then
  // compares with the row as last loaded.
  named_.Clear();
  named_.Keep("cosele", record_, *names, {"coname"});
}

void TfrmCoseled::ShowStoredAgain() {
  // Reopening fetches the stored values. If the list cannot be put back on the record there is
  // nothing to load, and the form is told so instead.
  if (!ReopenListAt("qryCosele", record_)) {
    StoredRowsChanged(true);
    return;
  }
  LoadName();
}

void TfrmCoseled::FormShow() {
  // A later show keeps the mode and whatever has been typed.
  if (!firstShow_) return;
  firstShow_ = false;
  TCursorGuard hourglass;
  ModeFromTag({.Add = kCompanyNameAdd, .Change = kCompanyNameChange});
  if (Adding()) {
    edtConame.SetAutoSelect(true);
    StartNewName();
  } else {
    LoadName();
  }
  SetEntryCaption("Company Names");
  SetFieldsChanged(false);
  edtConame.SetFocus();
}

// An empty result means the name is valid. In a change the name's own row is no duplicate: with
// record_ 7, finding 7 passes and finding 9 is refused. In Add any match is refused.
std::string TfrmCoseled::CheckName() {
  const int32_t found = FindName(edtConame.Text());
  if (found == 0) return "";
  if (Adding()) return "Duplicate company name found";
  return found == record_ ? "" : "Company name already entered";
}

void TfrmCoseled::SaveName(int32_t& record) {
  const std::string name = edtConame.Text();
  const bool adding = Adding();
  WriteUserLog(adding ? "Add Company Name" : "Change Company Name", adding ? "ADD" : "CHANGE", name);
  // The names live in the program directory's database: its own transaction, in which a name
  // another workstation changed or deleted since the form loaded it refuses the save. It commits
  // last, so that a failure of the writes rolls back the log row too.
  InCompanyListTransaction([&] {
    if (adding) {
      ExecPrg("insert into cosele (coname) values (:cConame) ", {{"cConame", Variant(name)}});
      // The insert returns no record number, so the row is looked up by its name; CheckName has
      // just found no other row with it. A throw here undoes the insert and the log row.
      record = FindName(name);
      if (record <= 0) throw std::runtime_error("the new company name was not found");
      return;
    }
    // Must come before the update, which would itself make the row differ from the snapshot. Add
    // has no loaded row and returns before this.
    CheckStoredUnchanged(named_);
    ExecPrg("update cosele set coname=:cConame where record=:nRecord",
            {{"cConame", Variant(name)}, {"nRecord", Variant(record)}});
    // Every company list entry filed under the name shows the new one.
    ExecPrg("update colist set coname=:cConame where corecno=:nRecord",
            {{"cConame", Variant(name)}, {"nRecord", Variant(record)}});
  });
}

void TfrmCoseled::cmdOKClick() {
  if (!CheckAllFields()) return;
  // A failed save may still have changed something another window shows.
  SettingsBlock[slot::DataChanged] = Variant(true);
  // SaveName writes the new record into this copy, so record_ stays 0 in Add and is untouched by a
  // failed save.
  int32_t record = record_;
  if (!SaveInTransaction({"userlog"}, [&] { SaveName(record); }, ERefusal(SRecordNotSaved, {"edtConame"}), this)) {
    if (edtConame.CanFocus()) edtConame.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(record);
  // Comes before Close, so that closing after a save does not ask about discarding changes.
  SetFieldsChanged(false);
  if (!Adding()) {
    Close();
    return;
  }
  CountAddedEntry();
  StartNewName();
  SetCaption("Adding Company Name (Count: " + std::to_string(AddedCount()) + ")");
  edtConame.SetFocus();
  // With the placeholder selected, the first key typed replaces it.
  edtConame.SelectAll();
}

}  // namespace tb
