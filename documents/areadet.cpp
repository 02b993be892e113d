/*
 * Runs the small dialog that adds or shows one code-and-name row of the table picked by the form's
 * tag. The tag must be set before the dialog is shown, because FirstShow turns it into table_ and
 * the mode, and the loading, checking and saving work from these. An add fills in placeholders,
 * checks the code against the table and writes inside a transaction; a display follows the
 * navigator through the shared list.
 */
#include "documents/areadet.h"

#include <map>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/arpcode.h"
#include "documents/arpcoderules.h"
#include "documents/arpsave.h"
#include "documents/spdet.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

TfrmAreadet::TfrmAreadet() : TEntryForm("frmAreadet") {
  SetDiscardQuestion(SPartyDiscard);
  SetKeyPreview(true);
  grpData.SetCaption("");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(10);
  edtName.SetMaxLength(50);
  fields.Add("&Code:", edtCode, "code").Width(TFieldWidth::Code).Checked([this] { return CodeCheck(); });
  fields.Add("&Name:", edtName, "name").Units(30).Width(TFieldWidth::Units).Checked([this] {
    return Trim(edtName.Text()).empty() ? std::string(SNameBlank) : std::string();
  });
  fields.Arrange();
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbnList.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbnList, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  dbnList.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadRow(); };
  AddCloseHandler([this] {
    // The navigator lets go of the shared list before the list may be closed. opened_ is true only
    // if FirstShow had to open it, so a list that was already open stays open.
    dbnList.SetDataSource(nullptr);
    if (opened_) OpenQueries(table_.Table, false);
    opened_ = false;
  });
}

// dtsList_ is declared after dbnList and so is destroyed first; detaching here keeps the navigator
// from pointing at a dead data source.
TfrmAreadet::~TfrmAreadet() { dbnList.SetDataSource(nullptr); }

void TfrmAreadet::FirstShow() {
  const int32_t tag = static_cast<int32_t>(Tag());
  table_ = CodeTableFor(tag);
  // Add under the two add codes; anything else shows the current row.
  ModeFromTag({.Add = CodeTableAdds(tag) ? tag : 0});
  TTabraQuery* q = FindSharedQuery(table_.Query);
  if (q == nullptr || !q->Active()) opened_ = OpenQueries(table_.Table, true);
  // Needs the mode set by ModeFromTag above, so a display never counts as a quick add.
  quickAdd_ = Adding() && AddFromEntry;
  dtsList_.SetDataSet(FindSharedQuery(table_.Query));
  dbnList.SetDataSource(&dtsList_);
  dbnList.SetVisible(Displaying());
  if (Adding()) {
    LoadNew();
    edtCode.SetFocus();
  } else {
    LoadRow();
    grpData.SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
  }
  SetEntryCaption(table_.Title + " Data");
}

void TfrmAreadet::LoadRow() {
  TLoadScope loading(*this);
  TTabraQuery* q = FindSharedQuery(table_.Query);
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  fields.Load([q](const std::string& column) { return q->FieldByName(column)->AsVariant(); });
}

void TfrmAreadet::LoadNew() {
  TLoadScope loading(*this);
  fields.Load(std::map<std::string, Variant>{{"code", Variant(quickAdd_ ? UpperCase(NewCodeName) : "NEW CODE")},
                                             {"name", Variant(quickAdd_ ? NewCodeName : "New Name")}});
}

std::string TfrmAreadet::CodeCheck() {
  const std::string code = Trim(edtCode.Text());
  if (code.empty()) return SCodeBlank;
  // A code already in the table is a fault only while adding; a shown row would find itself.
  return RecordOfCode(table_.Table, "code", code) > 0 && Adding() ? SDuplicateCode : "";
}

void TfrmAreadet::cmdOKClick() {
  if (!Adding() || InvalidFieldCount() > 0) return;
  const std::string code = UpperCase(Trim(fields.Value("code").AsString()));
  int32_t saved = 0;
  const bool ok = SaveInTransaction({table_.Table, "userlog"}, [&] {
    WriteUserLog("Add " + table_.Title + " Data", "ADD", code);
    RunSql("insert into " + table_.Table + " (code, name) values (:cCode, :cName) ",
           {{"cCode", Variant(code)}, {"cName", Variant(Trim(fields.Value("name").AsString()))}});
    // Read back inside the same call, so a true result comes with the record number that is passed
    // on below.
    saved = RecordOfCode(table_.Table, "code", code);
  }, SCodeNotSaved, this);
  if (!ok) {
    edtCode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  // Cleared before closing or refilling, so the saved values no longer count as unsaved.
  SetFieldsChanged(false);
  if (quickAdd_) {
    Close();
    return;
  }
  CountAddedEntry();
  LoadNew();
  SetEntryCaption(table_.Title + " Data");
  edtCode.SetFocus();
}

}  // namespace tb::documents
