/*
 * Drives the ad-hoc query window: a list of stored scripts, in-place editing, runs against the
 * database and export of the result. Everything turns on edit_: SetEditMode sets it and derives
 * the buttons, read-only fields and focus from it, and most handlers check it before acting. Data
 * goes from the kdvcmd cursor into the fields through LoadFields, back through cmdSaveClick, and
 * from the script text through RunScript and ShowResult into the scratch table that cmdExportClick
 * reads. CloseResult must come before that scratch table is filled again. tablesOpen_ guards use
 * of the kdvcmd cursor until FirstShow has opened it.
 */
#include "reports/kdv.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <vector>

#include "app/data/dtamod.h"
#include "app/data/datasql.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/fieldmessages.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/report/datasetxlsx.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/kdvhelp.h"
#include "reports/kdvrules.h"

namespace tb {

namespace {

constexpr const char* kBlank = SFieldBlank;
constexpr const char* kNewName = "New Query";
constexpr const char* kNewScript = "select * from glac";
constexpr const char* kAddScript = "select glcode from glac";
constexpr const char* kExportFile = "KDVEXP.XLS";

// Read from the settings at each call, so a changed data directory takes effect at once.
std::string DataDirectory() { return SettingsBlock[slot::DataDir].AsString(); }

TtblKdvcmd& Queries() { return dtaMod->tblKdvcmd; }
// The columns a save of a script writes.
const std::vector<std::string> kKdvSavedColumns = {"name", "script", "expfile"};

void SetStatus(TStatusBar& bar, const std::string& text) { bar.SetPanelText(0, text); }

}  // namespace

// An empty answer means the name is accepted. The name is trimmed before the lookup, as
// cmdSaveClick trims it before storing, so outer spaces cannot make a second name. Changing record
// 7: a hit list of {7} is free, {9} or {7, 9} is a duplicate. When adding, record is 0 and any hit
// is a duplicate.
std::string KdvNameCheck(const std::string& name, int32_t record) {
  if (Trim(name).empty()) return kBlank;
  auto q = NewQuery();
  SetQuerySql(*q, "select record from kdvcmd where name=:cName", {{"cName", Variant(Trim(name))}});
  q->Open();
  std::vector<int32_t> found;
  for (; !q->Eof(); q->Next()) found.push_back(q->Fields()[0]->AsInteger());
  const bool free = found.empty() || (record > 0 && found.size() == 1 && found.front() == record);
  return free ? std::string() : std::string(SKdvDuplicateName);
}

// Only a path that begins with a slash after OSPath is used as it is. Anything else is placed
// below the data directory, so KDVEXP.XLS becomes the data directory, a slash and KDVEXP.XLS.
std::string KdvExportPath(const std::string& file) {
  const std::string path = OSPath(file);
  return path.starts_with('/') ? path : DataDirectory() + "/" + path;
}

TfrmKdv::TfrmKdv() : TEntryForm("frmKdv") {
  SetDialogFrame("Perform Ad-Hoc Query");
  SetEnterAsTab(true);
  SetDiscardQuestion(SKdvDiscard);
  pnlQueries.SetBevelOuter(TBevelKind::None);
  pnlQueries.SetCaption("");
  tabDetails.SetCaption("&Details");
  tabResults.SetCaption("Re&sults ");
  lblStatus.SetVisible(false);
  TFont statusFont = lblStatus.Font();
  statusFont.Bold = true;
  statusFont.Color = clRed;
  lblStatus.SetFont(statusFont);
  edtName.SetMaxLength(50);
  edtName.SetOverwriteTyping(true);
  edtFilename.SetMaxLength(50);
  edtFilename.DialogTitle = "Select Excel File";
  edtFilename.Filter = "Excel files (*.xls)|*.XLS";
  memSql.SetWantReturns(true);
  memSql.SetWordWrap(false);

  // Rows are laid out in the order they are added; the check given to a row returns the message
  // for its field, or an empty string when the value is good.
  fields.Add("&Queries:", grdQueries).Width(TFieldWidth::Units).Units(40).Lines(7);
  fields.Add("&Add", cmdAdd).At(0, 2).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Change", cmdChange).At(1, 2).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("De&lete", cmdDelete).At(2, 2).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Help", cmdHelp).At(3, 2).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblStatus).At(7, 0).Width(TFieldWidth::Units).Units(40).CaptionAt(TCaptionPlace::None);
  fields.Add("Query Na&me:", edtName).Width(TFieldWidth::Units).Units(40).Checked([this] { return NameCheck(); });
  fields.Add("C&ommand Script:", memSql).Width(TFieldWidth::Units).Units(60).Lines(8).Checked([this] {
    return ScriptCheck();
  });
  fields.Add("", lblTabexit).Width(TFieldWidth::Units).Units(20).CaptionAt(TCaptionPlace::None);
  fields.Add("Export File Na&me:", edtFilename).Width(TFieldWidth::Units).Units(40).Checked([this] {
    return FileCheck();
  });
  fields.Add("", grdResults).Width(TFieldWidth::Units).Units(70).Lines(11).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  fields.FitPages(pgcKdv);
  lblTabexit.SetCaption("(tab to exit)");
  lblTabexit.SetVisible(false);
  grdQueries.SetColumns({{.FieldName = "name", .Caption = "Name", .Width = fields.Grid().Unit * 36}});
  grdQueries.SetStretchLastColumn(true);

  LayoutRunDialog(*this, fields.Grid(), {&pnlQueries, &pgcKdv},
                  {&cmdRun, &cmdExport, &cmdTestScript, &cmdSave, &cmdCancel, &cmdClose}, cmdRun, cmdClose, staBar);
  cmdRun.SetCaption("&Run");
  cmdExport.SetCaption("&Export");
  cmdTestScript.SetCaption("&Test Script");
  cmdSave.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");

  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdChangeClick(); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdHelp.OnClick = [this](TUiComponent&) { cmdHelpClick(); };
  cmdRun.OnClick = [this](TUiComponent&) { cmdRunClick(); };
  cmdTestScript.OnClick = [this](TUiComponent&) { cmdTestScriptClick(); };
  cmdExport.OnClick = [this](TUiComponent&) { cmdExportClick(); };
  cmdSave.OnClick = [this](TUiComponent&) { cmdSaveClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  cmdClose.OnClick = [this](TUiComponent&) { Close(); };
  // Moving through the list reloads the fields only while nothing is edited. Reopening the table
  // during a change also moves the row, and loading then would overwrite what the user has typed.
  grdQueries.OnFocusedRowChanged = [this](TUiComponent&) {
    if (edit_ == TKdvEdit::Off && tablesOpen_) LoadCurrent();
  };
  grdQueries.OnDblClick = [this](TUiComponent&) { cmdChangeClick(); };
  grdQueries.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_DELETE) {
      // The key is cleared before the action, so it is not handled a second time once the question
      // or the close is over.
      key = 0;
      cmdDeleteClick();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // The three editable fields share one handler, so Escape cancels an edit from whichever of them
  // has the focus.
  for (TControl* c : std::initializer_list<TControl*>{&edtName, &memSql, &edtFilename})
    c->OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { FieldKeyDown(key); };
  // Inside the script Enter has to start a new line, so Enter-as-Tab is off while the memo has the
  // focus, and the label tells the user that Tab leaves it. OnExit restores both.
  memSql.OnEnter = [this](TUiComponent&) {
    SetEnterAsTab(false);
    lblTabexit.SetVisible(true);
  };
  memSql.OnExit = [this](TUiComponent&) {
    SetEnterAsTab(true);
    lblTabexit.SetVisible(false);
  };
  edtFilename.OnButtonClick = [this](TUiComponent&) {
    TFileDialogRequest request;
    request.Title = edtFilename.DialogTitle;
    request.Filter = edtFilename.Filter;
    request.FileName = edtFilename.Text();
    // Set before the dialog opens, so a cancelled dialog counts too: FileCheck then restores the
    // data directory whether or not a file was chosen.
    fileDialogUsed_ = true;
    if (const auto chosen = OpenDialog(request)) edtFilename.SetText(chosen->FileName);
  };
  // After the fields' own handlers: the checks run after them on leaving a field.
  SetSaveButton(cmdSave);
  AddFields(fields);
  // The grids let go of their tables before those are closed. The scratch table's name is cleared
  // only after CloseResult has closed it. Both data modules are checked for null because they may
  // already be gone when the window closes.
  AddCloseHandler([this] {
    grdQueries.SetDataSource(nullptr);
    CloseResult();
    if (dtaTemp != nullptr) dtaTemp->tblTemp.SetTableName("");
    if (tablesOpen_ && dtaMod != nullptr) {
      dtaMod->tblKdvcmd.Close();
      dtaMod->tblKdvfld.Close();
    }
    tablesOpen_ = false;
  });
  // The window is not yet visible here, so this sets the buttons and fields without moving the
  // focus.
  SetEditMode(TKdvEdit::Off);
}

// Detaches both grids again for a form destroyed without its close handler having run; the data
// sources belong to the shared data modules, not to the form.
TfrmKdv::~TfrmKdv() {
  grdQueries.SetDataSource(nullptr);
  grdResults.SetDataSource(nullptr);
}

// Returns 0 without touching the table when the program directory is unknown, the shipped file is
// absent or at least one row exists, so calling it at each first showing does not add the rows
// twice.
int32_t FillFieldHelp() {
  if (ProgramDir.empty() || !OSFileExists(ProgramDir + "/kdvfld.dat")) return 0;
  if (DataScalarInt("select count(record) as nCount from kdvfld", "nCount") > 0) return 0;
  return RunSql2("insert into kdvfld (tblname, \"desc\", fieldname, param) select tblname, \"desc\", fieldname, "
                 "param from \"" + ProgramDir + "\\kdvfld.dat\" ");
}

// The help rows are filled in before kdvfld is opened, so the opened table already has them. If
// any step throws, tablesOpen_ stays false and CurrentRecord answers 0, which turns Add, Change
// and Delete into no-ops.
void TfrmKdv::FirstShow() {
  try {
    FillFieldHelp();
    OpenOneTable(true, false, dtaMod->tblKdvcmd, "name");
    OpenOneTable(true, false, dtaMod->tblKdvfld, "desc");
  } catch (const std::exception&) {
    ShowError(STablesNotOpened);
    return;
  }
  tablesOpen_ = true;
  grdQueries.SetDataSource(&dtaMod->dtsKdvcmd);
  LoadCurrent();
  SetEditMode(TKdvEdit::Off);
}

int32_t TfrmKdv::CurrentRecord() const {
  // The order matters: the record field is read only once the table is known to be open and to
  // have a row.
  if (!tablesOpen_ || !Queries().Active() || Queries().IsEmpty()) return 0;
  return Queries().tblKdvcmdrecord->AsInteger();
}

bool TfrmKdv::ResultShown() const {
  // An open scratch table is not enough: the grid must also be bound to it, which ShowResult does
  // as one of its last steps and CloseResult undoes first.
  return dtaTemp != nullptr && dtaTemp->tblTemp.Active() && grdResults.DataSource() != nullptr;
}

// The result on display belongs to the script that was current before, so it is closed before
// another script's values are shown.
void TfrmKdv::LoadCurrent() {
  CloseResult();
  pgcKdv.SetActivePage(&tabDetails);
  LoadFields();
}

void TfrmKdv::LoadFields() {
  TLoadScope loading(*this);
  // With no stored script the fields still get a usable query, which Run can execute because
  // RunScript takes its text from the memo and not from the table.
  if (CurrentRecord() == 0) {
    edtName.SetText(kNewName);
    memSql.SetText(kNewScript);
    edtFilename.SetText(kExportFile);
    return;
  }
  edtName.SetText(TrimRight(Queries().tblKdvcmdname->AsString()));
  memSql.SetText(Queries().tblKdvcmdscript->AsString());
  edtFilename.SetText(TrimRight(Queries().tblKdvcmdexpfile->AsString()));
}

// The one place that turns the mode into screen state. Run and Close are the opposite of Test
// Script and Cancel, so an edit can end only through Save or Cancel. It is also called with an
// unchanged mode, to recompute the buttons after a run.
void TfrmKdv::SetEditMode(TKdvEdit mode) {
  edit_ = mode;
  const bool on = mode != TKdvEdit::Off;
  lblStatus.SetCaption(mode == TKdvEdit::Adding ? "* Adding Query Details *" : "* Changing Query Details *");
  lblStatus.SetVisible(on);
  cmdTestScript.SetEnabled(on);
  // A field already marked invalid keeps Save off even while editing.
  cmdSave.SetEnabled(on && InvalidFieldCount() == 0);
  cmdCancel.SetEnabled(on);
  edtName.SetReadOnly(!on);
  memSql.SetReadOnly(!on);
  edtFilename.SetEnabled(on);
  cmdRun.SetEnabled(!on);
  cmdClose.SetEnabled(!on);
  // While a query is edited the list stays where it is.
  grdQueries.SetEnabled(!on);
  cmdAdd.SetEnabled(!on);
  cmdChange.SetEnabled(!on);
  cmdDelete.SetEnabled(!on);
  // ResultShown is tested before the record count because it also proves that dtaTemp is not null.
  // An empty result cannot be exported.
  cmdExport.SetEnabled(!on && ResultShown() && dtaTemp->tblTemp.RecordCount() > 0);
  if (!Visible()) return;
  if (on) {
    pgcKdv.SetActivePage(&tabDetails);
    if (edtName.CanFocus()) edtName.SetFocus();
  } else if (grdQueries.CanFocus()) {
    grdQueries.SetFocus();
  }
}

void TfrmKdv::ClearMarks() {
  for (TControl* c : std::initializer_list<TControl*>{&edtName, &memSql, &edtFilename}) MarkField(*c, "");
}

// The record is passed only when changing, so that a script may keep its own name; when adding, 0
// makes every existing name a clash.
std::string TfrmKdv::NameCheck() {
  if (edit_ == TKdvEdit::Off) return {};
  return KdvNameCheck(edtName.Text(), edit_ == TKdvEdit::Changing ? CurrentRecord() : 0);
}

std::string TfrmKdv::ScriptCheck() {
  if (edit_ == TKdvEdit::Off) return {};
  try {
    return KdvScriptCheck(memSql.Text());
  } catch (const std::exception&) {
    return {};  // a script the engine cannot read is refused by its run
  }
}

std::string TfrmKdv::FileCheck() {
  if (edit_ == TKdvEdit::Off) return {};
  // The file dialog may have moved the program off its data directory, so that is put back the
  // first time the field is checked after the dialog.
  if (fileDialogUsed_) {
    fileDialogUsed_ = false;
    RestoreDataDir(DataDirectory());
  }
  if (Trim(edtFilename.Text()).empty()) return kBlank;
  const std::string file = KdvExportFileName(edtFilename.Text());
  // The text is set only when the normalised name differs, so checking an already normal name
  // leaves the field alone.
  if (file != edtFilename.Text()) edtFilename.SetText(file);
  return {};
}

void TfrmKdv::FieldKeyDown(uint16_t& key) {
  if (key != VK_ESCAPE) return;
  // Escape is swallowed even when nothing is being edited, so in these fields it never reaches
  // another handler; only in the list does it close the window.
  key = 0;
  if (edit_ != TKdvEdit::Off) cmdCancelClick();
}

void TfrmKdv::cmdAddClick() {
  if (edit_ != TKdvEdit::Off || !tablesOpen_) return;
  if (!CheckModuleAccess(code::AdHocQueriesAdd, false, "")) return;
  CloseResult();
  {
    TLoadScope loading(*this);
    edtName.SetText(NewKdvQueryName());
    memSql.SetText(kAddScript);
    edtFilename.SetText(kExportFile);
  }
  SetEditMode(TKdvEdit::Adding);
}

void TfrmKdv::cmdChangeClick() {
  if (edit_ != TKdvEdit::Off || CurrentRecord() == 0) return;
  if (!CheckModuleAccess(code::AdHocQueriesChange, false, "")) return;
  // The script as the fields show it: the save writes its three columns.
  changing_ = CurrentRecord();
  // Keeps the stored values as they were when editing began, so that the save can tell whether
  // another workstation has altered the row since.
  KeepLoadedRecord("kdvcmd", changing_, Queries(), kKdvSavedColumns);
  SetEditMode(TKdvEdit::Changing);
}

// The list read again, standing on the script being changed: the table's cursor cannot read a
// row another workstation changed or deleted under it. False when the script is gone.
bool TfrmKdv::ReopenAtChanged() {
  Queries().Close();
  Queries().Open();
  return changing_ > 0 && Queries().Locate("record", Variant(changing_), {});
}

// Replaces the user's entries with the stored values, then keeps those as the new basis for
// comparison, so the next save is measured against what is now on screen. edit_ is not touched:
// the script is still being changed.
void TfrmKdv::ShowStoredAgain() {
  if (!ReopenAtChanged()) {
    StoredRowsChanged(true);
    return;
  }
  LoadCurrent();
  KeepLoadedRecord("kdvcmd", changing_, Queries(), kKdvSavedColumns);
  SetFieldsChanged(false);
}

void TfrmKdv::cmdSaveClick() {
  if (edit_ == TKdvEdit::Off || !CheckAllFields()) return;
  const bool adding = edit_ == TKdvEdit::Adding;
  const std::string name = Trim(edtName.Text());
  int32_t record = adding ? 0 : CurrentRecord();
  TSqlArgs args = {{"cName", Variant(name)},
                   {"cScript", Variant(memSql.Text())},
                   {"cExpfile", Variant(edtFilename.Text())}};
  // The insert has no :nRecord parameter, so the argument is added only for the update.
  if (!adding) args.emplace_back("nRecord", Variant(record));
  // The script and its log row are written in the same transaction, so neither is stored without
  // the other. The lambda takes record by reference: an insert hands its new number out for the
  // Locate below.
  const bool saved = SaveInTransaction({"kdvcmd", "userlog"}, [&] {
    if (adding) {
      RunSql("insert into kdvcmd (name, script, expfile) values (:cName, :cScript, :cExpfile)", args);
      record = LastAutoIncRecord("kdvcmd");
    } else {
      RunSql("update kdvcmd set name=:cName, script=:cScript, expfile=:cExpfile where record=:nRecord", args);
    }
    WriteUserLog(adding ? "Add Script" : "Change Script", adding ? "ADD" : "CHANGE", name);
  }, SRecordNotSaved, this);
  if (!saved) {
    // Whatever refused it, the list must not stand on a row it can no longer read.
    if (!adding) ReopenAtChanged();
    // The mode is left as it was, so the user can correct the entry and save again.
    if (edtName.CanFocus()) edtName.SetFocus();
    return;
  }
  edit_ = TKdvEdit::Off;  // the list may move again
  LoadedRows().Clear();
  Queries().Close();
  Queries().Open();
  // The list is ordered by name and a save may have moved or added the row, so it is found again
  // by record number before the fields are loaded from it.
  Queries().Locate("record", Variant(record), {});
  LoadCurrent();
  SetEditMode(TKdvEdit::Off);
  SetFieldsChanged(false);
}

void TfrmKdv::cmdCancelClick() {
  if (edit_ == TKdvEdit::Off) return;
  ClearMarks();
  // The mode goes off before the fields are reloaded, because the field checks accept anything
  // while it is off. The cursor has not moved during the edit, so LoadFields brings back the
  // stored values. Add closed any result beforehand, but Change did not, so an earlier result can
  // be exported again after a cancelled change.
  edit_ = TKdvEdit::Off;
  LoadedRows().Clear();
  LoadFields();
  SetFieldsChanged(false);
  SetEditMode(TKdvEdit::Off);
}

void TfrmKdv::cmdDeleteClick() {
  const int32_t record = CurrentRecord();
  if (edit_ != TKdvEdit::Off || record <= 0) return;
  if (!CheckModuleAccess(code::AdHocQueriesDelete, false, "")) return;
  if (!ConfirmNo(SKdvDeleteQuestion)) return;
  // Taken before the delete, while the cursor still stands on the row; the log needs it.
  const std::string name = TrimRight(Queries().tblKdvcmdname->AsString());
  SaveInTransaction({"kdvcmd", "userlog"}, [&] {
    WriteUserLog("Delete Script", "DELETE", name);
    RunSql("delete from kdvcmd where record=:nRecord", {{"nRecord", Variant(record)}});
  }, SRecordNotSaved, this);
  // Read again either way: no row may show what is not stored.
  Queries().Close();
  Queries().Open();
  LoadCurrent();
  SetEditMode(TKdvEdit::Off);
}

void TfrmKdv::cmdHelpClick() {
  auto help = TForm::Create<TfrmKdvhelp>();
  help->ShowModal();
  help.reset();
  if (memSql.CanFocus()) memSql.SetFocus();
}

void TfrmKdv::cmdRunClick() {
  if (edit_ == TKdvEdit::Off) RunScript(false);
}

void TfrmKdv::cmdTestScriptClick() {
  if (edit_ != TKdvEdit::Off) RunScript(true);
}

// The grid is unbound and loses its columns before the table closes, so it does not draw from a
// closed table. Does no harm when no result is open.
void TfrmKdv::CloseResult() {
  grdResults.SetDataSource(nullptr);
  grdResults.SetColumns({});
  if (dtaTemp != nullptr) dtaTemp->tblTemp.Close();
  cmdExport.SetEnabled(false);
}

// Copies the rows into the scratch table so that the grid and the export do not depend on the
// query, which is closed straight after the copy. The caller must have run CloseResult first,
// since the table is renamed here and has to be closed for that.
void TfrmKdv::ShowResult(TTabraQuery& result) {
  TTabraTable& table = dtaTemp->tblTemp;
  const std::string scratch = SettingsBlock[slot::TempTable(1)].AsString();
  result.SaveToTable(kDataDatabase, scratch);
  result.Close();
  table.SetTableName(scratch);
  table.Open();
  std::vector<TGridColumn> columns;
  for (int i = 0; i < table.FieldCount(); ++i) {
    const TField* f = table.Fields()[i];
    columns.push_back({.FieldName = f->FieldName(),
                       .Caption = f->FieldName(),
                       .Width = std::max(f->DisplayWidth(), static_cast<int>(f->FieldName().size())) * fields.Grid().Unit});
  }
  grdResults.SetColumns(std::move(columns));
  grdResults.SetDataSource(&dtaTemp->dtsTemp);
  pgcKdv.SetActivePage(&tabResults);
}

// Uses the text in the memo, so a test run sees the unsaved edit. Only a real run shows its rows
// and writes a log row; a test reports that the script is valid, after the no-records warning if
// there were none.
void TfrmKdv::RunScript(bool test) {
  const std::string script = memSql.Text();
  if (Trim(script).empty()) return;
  if (!CheckModuleAccess(code::RunAdHocQueries, false, "")) return;
  testing_ = test;
  const std::string name = Trim(edtName.Text());
  bool ran = false;
  int rows = 0;
  {
    TBusyScope busy(this);
    SetStatus(staBar, "Verifying...");
    // The progress callback processes messages during the run, so Run and Close are disabled to
    // keep a click from starting a second run or closing the window under this one.
    cmdRun.SetEnabled(false);
    cmdClose.SetEnabled(false);
    try {
      CloseResult();
      auto q = NewQuery();
      rows = RunKdvScript(*q, script, test, [this](int percent) {
        staBar.SetGauge(percent, 100);
        ProcessMessages();
      });
      SetStatus(staBar, "Completed");
      if (rows > 0 && !test) ShowResult(*q);
      // Logged inside the try, so a run counts as done only once its log row is written.
      if (!test) WriteUserLog("Run Script", "RUNSCRIPT", name);
      ran = true;
    } catch (const std::exception&) {
      SetStatus(staBar, "Error");
      CloseResult();
    }
  }
  // The messages wait until the busy scope has ended, so no dialog opens while the window is still
  // marked busy.
  if (!ran) {
    ShowWarning(SKdvRunFailed);
  } else {
    if (rows == 0) ShowWarning(SKdvNoRecords);
    if (test) ShowInformation(SKdvScriptValid);
  }
  staBar.SetGauge(0, 100);
  SetStatus(staBar, "Ready");
  testing_ = false;
  // Same mode as before: this turns Run and Close back on if nothing is edited and enables Export
  // if rows are shown. While editing it returns to the details page.
  SetEditMode(edit_);
}

void TfrmKdv::cmdExportClick() {
  std::string file = FileNameInCapitals(Trim(edtFilename.Text()));
  if (file.empty()) {
    ShowWarning(SKdvNoExportFile);
    return;
  }
  if (!CheckModuleAccess(code::ExportAdHocQueryResults, false, "")) return;
  if (!ResultShown()) return;
  const std::string path = KdvExportPath(file);
  bool written = false;
  // Why the workbook was not written, when the screen's words alone do not say all: the system
  // refused the file (a full disk, a folder that may not be written) or the company's data failed.
  std::exception_ptr failure;
  {
    TBusyScope busy(this);
    try {
      TTabraTable& table = dtaTemp->tblTemp;
      // At least 1, so the percentage never divides by zero. With 200 rows, 50 done gives 50 * 100
      // / 200 = 25.
      const int total = std::max(table.RecordCount(), 1);
      ExportDataSetToXlsx(table, path, [this, total](int done) { staBar.SetGauge(done * 100 / total, 100); });
      // Puts the grid back on its first row after the export has gone through the table.
      table.First();
      // Reached only when the export did not throw, and then the file must also be there.
      written = OSFileExists(path);
    } catch (const report::EReportError&) {
      // The workbook library's refusal (a sheet past its last row, say): the screen's words tell it.
      written = false;
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    staBar.SetGauge(0, 100);
  }
  // An earlier file of the name does not make a failed export a success.
  if (!written) {
    ShowFailure(failure, ERefusal(SKdvExportFailed, {}, TMsgDlgType::Error), this);
    return;
  }
  // The workbook stands whether or not its log row can be written; a log that cannot is told by
  // its cause alone, for the user to act on.
  std::exception_ptr logFailure;
  try {
    WriteUserLog("Export Script Results", "EXPORT", Trim(edtName.Text()) + ", " + file);
  } catch (const std::exception&) {
    logFailure = std::current_exception();
  }
  // Success is reported before any log failure, so the user knows the workbook exists.
  ShowInformation(std::string(SKdvExported) + file);
  if (logFailure) ShowFailure(logFailure, ERefusal(""), this);
}

void RegisterAdHocQueryScreens() {
  RegisterForm<TfrmKdv>("TfrmKdv");
  RegisterForm<TfrmKdvhelp>("TfrmKdvhelp");
}

}  // namespace tb
