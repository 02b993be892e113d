/*
 * Drives one window that either migrates a company from a source directory in a single run, or
 * reads a general-insurance file into `impgi`, validates it and posts it in a later step. The Tag
 * picks the mode and must be set before the first showing, when FirstShow lays out the window and
 * fills the fields. Leaving a field marks or clears it, and UpdateImport turns those marks and the
 * typed YES into the state of Import. StartRun and EndRun bracket both kinds of run, while
 * mismatch_ carries the validation result to Post. The grid's query is closed around work on
 * `impgi` and opened again afterwards.
 */
#include "company/impzk.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "app/checks/batchctx.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "company/backup.h"
#include "company/boundsql.h"
#include "company/impgirules.h"
#include "company/impzkmig.h"
#include "engine/components/tabraquery.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

const std::vector<std::string> kMigrationNotice = {
    "This module imports data from TALLO Accounting and replaces existing data in VOSK. Ensure that this process is "
    "done BEFORE you start entering new data. If you have multiple companies and directories, make sure that you are "
    "using the correct company's data and are in the correct directory (refer to the bottom left) before this "
    "process is carried out.",
    "",
    "If the import process is carried out successfully, the window will close and VOSK will proceed with "
    "rebuilding the ledgers followed by validation."};
const std::vector<std::string> kGiNotice = {
    "This module imports data from the external general insurance (GI) system, verifies it and waits for you to "
    "proceed with the posting to a selected GL batch. GI data that was previously posted for the import ID will be "
    "removed first. If you have multiple companies and directories, make sure that you are using the correct "
    "company's data and are in the correct directory (refer to the bottom left) before this process is carried out.",
    "",
    "When the import process is completed, TALLO BREMO will proceed with rebuilding the ledgers followed by "
    "validation."};

// `glac` is joined twice, once for each side of the row. Left joins keep a row whose account code
// is blank or unknown; its name column is then null, so rows in error still show. "date" and
// "desc" are quoted because they are SQL words.
constexpr const char* kGridSql =
    "select a.record, a.\"date\", a.type, a.amount, a.dracno, b.glname as drglname, a.cracno, c.glname as "
    "crglname, a.rctno, a.paypart, a.\"desc\", a.customer, a.error from impgi a left join glac b on "
    "(a.dracno=b.glcode) left join glac c on (a.cracno=c.glcode) order by a.record";

constexpr TColor kLightGreen = RGBColor(0xCC, 0xFF, 0xCC);

// A maximum of zero or less becomes 1, so 0 of 0 is drawn as 0 of 1. Messages are processed here
// so that the window repaints during a long run, which is also why a run disables the window
// first.
void SetGaugeOf(TStatusBar& bar, int position, int maximum) {
  bar.SetGauge(position, maximum > 0 ? maximum : 1);
  ProcessMessages();
}

}  // namespace

// With 0 errors the text goes straight from the backup warning to the question; 1 gives "1 error
// encountered." and 3 gives "3 errors encountered." in between.
std::string GiPostQuestion(int errors) {
  std::string text = "WARNING! Data should be backed up first! ";
  if (errors > 0) text += std::to_string(errors) + " error" + (errors == 1 ? "" : "s") + " encountered. ";
  return text + "Do you confirm posting the GI data?";
}

// The Tag is not known yet at this point, so the controls and handlers of both modes are prepared.
// Handlers that differ by mode ask Migration() when they run.
TfrmImpzkdata::TfrmImpzkdata() : TEntryForm("frmImpzkdata") {
  SetKeyPreview(true);
  SetShowHint(true);
  memMsg.SetReadOnly(true);
  memMsg.SetColor(clInfoBk);
  memMsg.SetWordWrap(true);
  memMsg.SetTabStop(false);
  // The notice is for reading: focus that lands on it is passed on to the source field of the
  // current mode.
  memMsg.OnEnter = [this](TUiComponent&) {
    if (Migration()) {
      dirEdit.SetFocus();
    } else {
      edtFilename.SetFocus();
    }
  };
  pnlFields.SetBevelOuter(TBevelKind::None);
  pnlFields.SetCaption("");
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  dirEdit.DialogTitle = "Select Directory";
  edtCompany.SetReadOnly(true);
  edtCompany.SetTabStop(false);
  edtFilename.DialogTitle = "Select GIS File";
  edtFilename.Filter = "Paradox files (*.db)|*.DB";
  cboBatch.SetStyle(TComboStyle::DropDownList);
  edtBatchDesc.SetReadOnly(true);
  edtBatchDesc.SetTabStop(false);
  edtBatchDesc.SetColor(kLightGreen);
  edtImpid.SetCharCase(TEditCharCase::UpperCase);
  // The proposed ID, "G" and eight date digits, takes nine of these ten characters.
  edtImpid.SetMaxLength(10);
  edtImpid.SetOverwriteTyping(true);
  edtImpidState.SetReadOnly(true);
  edtImpidState.SetTabStop(false);
  tabStatus.SetCaption("Import Status ");
  tabData.SetCaption("Imported Data ");
  memStatus.SetReadOnly(true);
  memStatus.SetTabStop(false);
  lblMismatch.SetCaption(" Total debits/credits do not match ");
  lblMismatch.SetColor(clYellow);
  lblMismatch.SetTransparent(false);
  TFont bold = lblMismatch.Font();
  bold.Bold = true;
  lblMismatch.SetFont(bold);
  lblMismatch.SetVisible(false);
  const TFieldGrid g;
  // Each FieldName must match a column or alias of kGridSql, such as drglname and crglname for the
  // two joined account names.
  grdData.SetColumns({{.FieldName = "date", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                       .Alignment = taCenter},
                      {.FieldName = "type", .Caption = "Type", .Width = g.ShortWidth},
                      {.FieldName = "amount", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
                       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "#,0.00;-#,0.00"},
                      {.FieldName = "dracno", .Caption = "DR A/C", .Width = g.ShortWidth},
                      {.FieldName = "drglname", .Caption = "Debit GL Name", .Width = g.FieldWidth},
                      {.FieldName = "cracno", .Caption = "CR A/C", .Width = g.ShortWidth},
                      {.FieldName = "crglname", .Caption = "Credit GL Name", .Width = g.FieldWidth},
                      {.FieldName = "rctno", .Caption = "Rct. No.", .Width = g.ShortWidth},
                      {.FieldName = "paypart", .Caption = "Payment Part.", .Width = g.CodeWidth},
                      {.FieldName = "desc", .Caption = "Description", .Width = g.FieldWidth},
                      {.FieldName = "customer", .Caption = "Customer", .Width = g.FieldWidth},
                      {.FieldName = "error", .Caption = "Error Message", .Width = g.FieldWidth}});
  grdData.SetShowFooter(true);
  grdData.SetIncSearch(true);
  grdData.SetEditable(false);
  // An error text of nothing but spaces counts as no error, and the row then gets no style of its
  // own.
  grdData.OnGetRowStyle = [this](TDBGrid&, int record) -> std::string {
    return Trim(grdData.RecordValue(record, "error")).empty() ? "" : "YellowOnBlack";
  };
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetOverwriteTyping(true);
  edtYes.SetMaxLength(3);

  // Key preview lets the form see Enter before the focused control does. The key is set to zero so
  // that the control does not handle it as well.
  OnKeyPress = [this](TUiComponent&, char& key) {
    if (key != '\r') return;
    key = 0;
    SelectNext(true);
  };
  for (TControl* c : std::initializer_list<TControl*>{&dirEdit, &edtFilename, &cboBatch}) {
    c->OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_ESCAPE) return;
      key = 0;
      Close();
    };
  }
  // Setting the text from the list does not leave the field, so the exit check is called by hand
  // to refresh the mark and the new-or-used text. A cancelled or empty choice leaves the ID as it
  // was.
  edtImpid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    if (auto chosen = PickCode(lookup::ImportIds, edtImpid.Text()); chosen && !chosen->empty()) {
      edtImpid.SetText(*chosen);
      edtImpidExit();
    }
  };
  dirEdit.OnExit = [this](TUiComponent&) { dirEditExit(); };
  edtFilename.OnExit = [this](TUiComponent&) { edtFilenameExit(); };
  edtImpid.OnExit = [this](TUiComponent&) { edtImpidExit(); };
  cboBatch.OnChange = [this](TUiComponent&) { cboBatchChange(); };
  // A combo left blank falls back to the default batch. The change handler is called directly so
  // that the description agrees with the text just set.
  cboBatch.OnExit = [this](TUiComponent&) {
    if (Trim(cboBatch.Text()).empty()) cboBatch.SetText(defaultBatch_);
    cboBatchChange();
  };
  edtYes.OnChange = [this](TUiComponent&) { edtYesChange(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(); };
  cmdPost.OnClick = [this](TUiComponent&) { cmdPostClick(); };
  cmdBackup.OnClick = [this](TUiComponent&) { cmdBackupClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  // Runs on closing, whether or not an import was made, so a source that was only typed in is
  // remembered too.
  AddCloseHandler([this] { RememberSource(); });
  cmdBackup.SetCaption("&Backup");
  TFont boldButton = cmdBackup.Font();
  boldButton.Bold = true;
  cmdBackup.SetFont(boldButton);
  cmdList.SetCaption("&List");
  cmdPost.SetCaption("&Post");
  DeclareRows();
}

// dtsGrid_ and grid_ are declared after grdData and so are destroyed before it. Detaching the grid
// first keeps it from holding a pointer to a data source that is gone.
TfrmImpzkdata::~TfrmImpzkdata() { grdData.SetDataSource(nullptr); }

// Every other Tag value, including one that was not set, selects the general-insurance mode.
bool TfrmImpzkdata::Migration() const { return Tag() == code::ImportDataFromEarlierProduct; }

// The rows of both modes: the file row shares its place with the directory row, the batch row
// with the company-name row; the mode shows its own (Arrange).
void TfrmImpzkdata::DeclareRows() {
  fields.Add("", memMsg).Units(64).Width(TFieldWidth::Units).Lines(5).CaptionAt(TCaptionPlace::None);
  fields.Add("S&ource Directory:", dirEdit).At(0).Units(44).Width(TFieldWidth::Units).LabelUnits(16);
  fields.Add("S&ource File Name:", edtFilename).At(0).Units(44).Width(TFieldWidth::Units).LabelUnits(16);
  fields.Add("Company Name:", edtCompany).At(1).Units(44).Width(TFieldWidth::Units).LabelUnits(16);
  fields.Add("GL &Batch To Use:", cboBatch).At(1).Width(TFieldWidth::Code).LabelUnits(16);
  fields.Add("", edtBatchDesc).Units(30).Width(TFieldWidth::Units).Follows();
  fields.Add("I&mport ID (F2):", edtImpid).At(2).Width(TFieldWidth::Code).LabelUnits(16);
  fields.Add("", edtImpidState).Units(30).Width(TFieldWidth::Units).Follows();
  fields.Add("", memStatus).Units(72).Width(TFieldWidth::Units).Lines(8).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblMismatch).Units(30).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::Own);
  fields.Add("", grdData).Units(72).Width(TFieldWidth::Units).Lines(7).CaptionAt(TCaptionPlace::Own);
  fields.Add("T&ype YES To Confirm:", edtYes).Width(TFieldWidth::Short).LabelUnits(16);
  fields.Arrange();
  fields.FitPages(pgcMain);
}

// Must run just once, after the Tag is set: in migration mode each call takes another row height
// off pnlFields. The height is changed before the panel is handed to LayoutRunDialog.
void TfrmImpzkdata::Arrange() {
  // Also used for buttons, which have no field row, and for fields without a label; both null
  // checks are needed for these.
  auto hideRow = [this](TControl& c) {
    c.SetVisible(false);
    if (const TFieldRow* row = fields.RowOf(c); row != nullptr && row->Label != nullptr) row->Label->SetVisible(false);
  };
  std::vector<TButton*> buttons = {&cmdBackup, &cmdOK, &cmdList, &cmdPost, &cmdCancel};
  if (Migration()) {
    for (TControl* c : std::initializer_list<TControl*>{&edtFilename, &cboBatch, &edtBatchDesc, &edtImpid,
                                                        &edtImpidState, &cmdBackup, &cmdList, &cmdPost})
      hideRow(*c);
    tabData.SetTabVisible(false);
    // The import-ID row is not used: the window shrinks by its height.
    pnlFields.SetHeight(pnlFields.Height() - fields.Grid().RowHeight);
    buttons = {&cmdOK, &cmdCancel};
  } else {
    hideRow(dirEdit);
    hideRow(edtCompany);
  }
  LayoutRunDialog(*this, fields.Grid(), {&memMsg, &pnlFields, &pgcMain, &pnlConfirm}, buttons, cmdOK, cmdCancel,
                  staBar);
  cmdOK.SetCaption("&Import");
  cmdCancel.SetCaption("Cancel");
  staBar.SetPanelText(0, "");
}

// Filling a field from code does not leave it, so the exit handlers are called by hand. The marks,
// the company name and the ID state are therefore right from the start; a blank file name, for
// example, is marked at once.
void TfrmImpzkdata::FirstShow() {
  Arrange();
  cmdOK.SetEnabled(false);
  cmdPost.SetEnabled(false);
  cmdList.SetEnabled(false);
  pgcMain.SetActivePage(&tabStatus);
  mismatch_ = false;
  auto prefer = OpenBoundSelect("select impzkdir, impgifile from prefer");
  if (Migration()) {
    SetCaption(SMigrationCaption);
    memMsg.SetLines(kMigrationNotice);
    dirEdit.SetText(prefer->Eof() ? "" : FieldText(*prefer, "impzkdir"));
    dirEditExit();
  } else {
    SetCaption(SGiCaption);
    memMsg.SetLines(kGiNotice);
    // A program date of 31 January 2024 proposes "G20240131". A second import on the same day is
    // offered the same ID, and edtImpidExit then shows whether it has been used.
    edtImpid.SetText("G" + FormatDateTime("yyyymmdd", ProgramDate, DefaultFormatSettings()));
    edtImpidExit();
    const std::vector<std::string> batches = SelectableBatchIds("GT");
    cboBatch.SetItems(batches);
    // Without a selectable batch the combo starts blank, and "NEW" is filled in once the user
    // leaves it. Posting still requires that FindBatch finds a batch with a record.
    defaultBatch_ = batches.empty() ? "NEW" : batches.front();
    cboBatch.SetText(batches.empty() ? "" : defaultBatch_);
    cboBatchChange();
    edtFilename.SetText(prefer->Eof() ? "" : FieldText(*prefer, "impgifile"));
    edtFilenameExit();
    // Rows of an earlier import may still be in `impgi`, so they are shown and can be listed at
    // once. Post stays disabled until an import in this window has validated its rows.
    OpenGrid();
    cmdList.SetEnabled(GiRowCount() > 0);
  }
  Application().SetCursor(TCursor::Default);
  if (Migration()) {
    dirEdit.SetFocus();
  } else {
    edtFilename.SetFocus();
  }
}

// The comparison is exact, but edtYes turns typing into capitals, so "yes" is accepted as "YES"
// and "YE" is not. Call this after MarkField, because it counts the marks.
void TfrmImpzkdata::UpdateImport() { cmdOK.SetEnabled(InvalidFieldCount() == 0 && edtYes.Text() == "YES"); }

void TfrmImpzkdata::edtYesChange() { UpdateImport(); }

// An empty message means the directory is accepted, and only then is the company name shown.
void TfrmImpzkdata::dirEditExit() {
  const std::string dir = Trim(dirEdit.Text());
  if (dir != dirEdit.Text()) dirEdit.SetText(dir);
  const std::string message = CheckMigrationDirectory(dir, CustomerVariantB);
  edtCompany.SetText(message.empty() ? CompanyDisplayName : "");
  // Put back whichever way the check ended, before other work relies on the company's own data
  // directory.
  RestoreDataDir(DataPath);
  MarkField(dirEdit, message);
  UpdateImport();
}

// The check is made on the text as rewritten for the field, so what the user sees is what was
// checked and what the import will be given.
void TfrmImpzkdata::edtFilenameExit() {
  const std::string text = GiFileFieldText(Trim(edtFilename.Text()));
  if (text != edtFilename.Text()) edtFilename.SetText(text);
  const std::string message = CheckGiFile(text);
  RestoreDataDir(DataPath);
  MarkField(edtFilename, message);
  UpdateImport();
}

// Only a blank ID is an error. A used one is accepted and merely announced, so " g1 " becomes "G1"
// with either state text and leaves Import available.
void TfrmImpzkdata::edtImpidExit() {
  const std::string id = UpperCase(Trim(edtImpid.Text()));
  if (id != edtImpid.Text()) edtImpid.SetText(id);
  std::string message;
  if (id.empty()) {
    message = SImportIdBlank;
    edtImpidState.SetText("");
  } else {
    edtImpidState.SetText(ImportIdUsed(id) ? SImportIdUsed : SImportIdNew);
  }
  MarkField(edtImpid, message);
  UpdateImport();
}

// An unknown batch just blanks the description. The field is not marked, so Import stays possible
// and cmdPostClick has to check the batch itself.
void TfrmImpzkdata::cboBatchChange() {
  const std::optional<TBatchRow> batch = FindBatch("GT", cboBatch.Text());
  edtBatchDesc.SetText(batch ? batch->Description : "");
}

void TfrmImpzkdata::AddLog(const std::string& line) {
  std::vector<std::string> lines = memStatus.Lines();
  lines.push_back(line);
  memStatus.SetLines(lines);
  ProcessMessages();
}

// Completes the line that AddLog began: "Validating GIS data..." followed by "Done" reads
// "Validating GIS data...Done". An empty memo gets a first line, since back() on an empty vector
// is undefined.
void TfrmImpzkdata::AppendLog(const std::string& text) {
  std::vector<std::string> lines = memStatus.Lines();
  if (lines.empty()) lines.emplace_back();
  lines.back() += text;
  memStatus.SetLines(lines);
  ProcessMessages();
}

// DataChanged is cleared first, so a run that fails asks for no rebuild. The window is disabled
// because logging and the gauge process messages, and a click could otherwise start a second run
// inside the first. Each call needs an EndRun on the way out.
void TfrmImpzkdata::StartRun() {
  pgcMain.SetActivePage(&tabStatus);
  SettingsBlock[slot::DataChanged] = Variant(false);
  Application().SetCursor(TCursor::HourGlass);
  memStatus.SetLines({"Preparing tables..."});
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  SetEnabled(false);
  AppendLog("Done");
}

// Clearing YES makes every further import need a new confirmation; UpdateImport then disables
// Import even when the fields are valid.
void TfrmImpzkdata::EndRun() {
  edtYes.SetText("");
  UpdateImport();
  staBar.SetPanelText(0, "");
  staBar.SetGauge(0, 100);
  cmdCancel.SetEnabled(true);
  SetEnabled(true);
  Application().SetCursor(TCursor::Default);
}

void TfrmImpzkdata::cmdOKClick() {
  if (!cmdOK.Enabled()) return;
  if (Migration()) {
    RunMigrationSteps();
  } else {
    RunGiImport();
  }
}

// The company is claimed before StartRun, so a refusal has nothing to undo and the typed YES
// stays.
void TfrmImpzkdata::RunMigrationSteps() {
  const std::string dir = Trim(dirEdit.Text());
  if (!TakeCompanyForExclusiveUse()) {
    dirEdit.SetFocus();
    return;
  }
  StartRun();
  // StepStarted opens a log line and StepDone adds to the last one, so the two must alternate for
  // each "Done" to land on its own step.
  TMigrationProgress progress;
  progress.StepStarted = [this](const std::string& text) {
    AddLog(text);
    staBar.SetPanelText(0, text);
  };
  progress.StepDone = [this] { AppendLog("Done"); };
  progress.Gauge = [this](int position, int maximum) { SetGaugeOf(staBar, position, maximum); };
  try {
    RunMigration(dir, CustomerVariantB, progress);
  } catch (const TMigrationError& e) {
    // The window is enabled again before the warning, and also before the focus is set, since a
    // disabled window cannot take it.
    EndRun();
    ShowWarning(std::string(SMigrationNotCompleted) + "\r\n" + e.what());
    dirEdit.SetFocus();
    return;
  } catch (...) {
    // Other failures are passed on to the caller; only the window is restored here.
    EndRun();
    throw;
  }
  AddLog("");
  AddLog("Import completed.");
  // The window is usable again before the message appears, but the gauge and the typed YES stay
  // until EndRun, after the user has answered.
  SetEnabled(true);
  Application().SetCursor(TCursor::Default);
  // Only a whole run leaves the company to be rebuilt by the main window.
  SettingsBlock[slot::DataChanged] = Variant(true);
  MessageDlg(SMigrationCompleted, TMsgDlgType::Information, mbOK);
  EndRun();
  // Written after DataChanged is set, so that a failure to log would not lose the request to
  // rebuild.
  WriteUserLog(Caption(), "IMPORT", "");
  Close();
}

// Asks the table itself, so the answer does not depend on whether the grid's query is open or up
// to date.
int TfrmImpzkdata::GiRowCount() const {
  auto q = OpenBoundSelect("select count(*) as n from impgi");
  return q->Eof() ? 0 : static_cast<int>(FieldNumber(*q, "n"));
}

// The query is created and bound to the grid on the first call. Later calls close and reopen it,
// which is how the grid comes to show changed rows.
void TfrmImpzkdata::OpenGrid() {
  if (grid_ == nullptr) {
    grid_ = NewQuery();
    dtsGrid_.SetDataSet(grid_.get());
    grdData.SetDataSource(&dtsGrid_);
  }
  grid_->Close();
  SetQuerySql(*grid_, kGridSql);
  grid_->Open();
}

// An exception is kept in `failure` and told after the try block, once the window has been
// restored. `stage` picks the message and `ended` stops EndRun from running twice.
void TfrmImpzkdata::RunGiImport() {
  const std::string file = edtFilename.Text();
  StartRun();
  // How far the run went when it failed: its refusal says what of the file is in `impgi`.
  enum class TStage : uint8_t { Reading, Validating, Logging } stage = TStage::Reading;
  bool ended = false;
  std::exception_ptr failure;
  try {
    AddLog("Importing GIS data...");
    staBar.SetPanelText(0, "Importing...");
    // Closed so that the grid does not keep a query open on `impgi` while the file is read into
    // it.
    if (grid_ != nullptr) grid_->Close();
    const TGiFile read = ImportGiFile(file);
    // Set as soon as the read returns: from here on a failure means that the rows are in the table
    // but their check is not complete.
    stage = TStage::Validating;
    AppendLog("Done");
    const int rows = GiRowCount();
    // A read error does not end the run by itself. With rows in the table it is warned about and
    // validation goes on; with none it is added below the no-records message.
    if (!read.Error.empty()) {
      AddLog(read.Error);
    }
    if (rows == 0) {
      SetEnabled(true);
      staBar.SetGauge(1, 1);
      staBar.SetPanelText(0, "Completed");
      Application().SetCursor(TCursor::Default);
      ShowWarning(read.Error.empty() ? std::string(SGiNoRecords) : std::string(SGiNoRecords) + "\r\n" + read.Error);
      // Without this the result of an earlier import would keep the mismatch label showing over an
      // empty grid.
      mismatch_ = false;
    } else {
      if (!read.Error.empty()) ShowWarning(read.Error);
      AddLog("Validating GIS data...");
      staBar.SetPanelText(0, "Validating...");
      const TGiValidation v = ValidateGiRows([this](int row, int count) { SetGaugeOf(staBar, row, count); });
      AppendLog("Done");
      SetEnabled(true);
      staBar.SetGauge(1, 1);
      staBar.SetPanelText(0, "Completed");
      Application().SetCursor(TCursor::Default);
      // Differing totals block posting, while errors in single rows do not: three rows with one in
      // error and equal totals can still be posted.
      mismatch_ = v.Mismatch;
      if (v.Mismatch) ShowWarning(GiMismatchText(v));
      if (v.Errors == 0) {
        ShowInformation(GiSummaryText(v.Errors));
      } else {
        ShowWarning(GiSummaryText(v.Errors));
      }
      pgcMain.SetActivePage(&tabData);
    }
    OpenGrid();
    cmdPost.SetEnabled(rows > 0 && !mismatch_);
    cmdList.SetEnabled(rows > 0);
    lblMismatch.SetVisible(mismatch_);
    // The window is finished before the log entry is written, so a failure to log is told on its
    // own and does not undo the result.
    EndRun();
    ended = true;
    stage = TStage::Logging;
    WriteUserLog(Caption(), "IMPORT", file);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure) return;
  if (!ended) EndRun();
  // The grid was closed for the read. Reopening it shows whatever the failed run left in the
  // table, and List follows the same count.
  OpenGrid();
  cmdList.SetEnabled(GiRowCount() > 0);
  switch (stage) {
    case TStage::Reading:
      // Post, mismatch_ and its label keep their state here, because the rows of the earlier
      // import are still the ones in the table.
      ShowFailure(failure, ERefusal(SGiNotImported, {"edtFilename"}), this);
      break;
    case TStage::Validating:
      // The rows are in, unchecked: none of them may be posted.
      cmdPost.SetEnabled(false);
      ShowFailure(failure, ERefusal(SGiNotValidated, {"edtFilename"}), this);
      break;
    case TStage::Logging:
      // The import and its validation were told; what is left is a cause the user must act on.
      ShowFailure(failure, ERefusal(""), this);
      break;
  }
}

void TfrmImpzkdata::cmdListClick() {
  if (GiRowCount() == 0) return;
  pgcMain.SetActivePage(&tabData);
  RunScreen("TfrmReports", code::ListOfImportedGiDataPrint);
  if (grdData.CanFocus()) grdData.SetFocus();
}

// The question comes first, then the batch and ID check, and only then is the window locked. Both
// early returns therefore have nothing to restore.
void TfrmImpzkdata::cmdPostClick() {
  if (GiRowCount() == 0) return;
  pgcMain.SetActivePage(&tabData);
  if (!ConfirmNo(GiPostQuestion(CountGiErrorRows()))) {
    if (grdData.CanFocus()) grdData.SetFocus();
    return;
  }
  // Looked up again at the click, because neither a missing batch nor a blank ID disables Post.
  // Record 0 counts as no batch.
  const std::optional<TBatchRow> batch = FindBatch("GT", cboBatch.Text());
  const std::string id = Trim(edtImpid.Text());
  if (!batch || batch->Record == 0 || id.empty()) {
    ShowWarning(SGiBatchOrId);
    if (grdData.CanFocus()) grdData.SetFocus();
    return;
  }
  Application().SetCursor(TCursor::HourGlass);
  staBar.SetPanelText(0, "Posting...");
  SetEnabled(false);
  cmdList.SetEnabled(false);
  cmdPost.SetEnabled(false);
  // Keeps the failure as text so that the restoring steps below serve both outcomes and the
  // message comes after them.
  std::string failure;
  try {
    if (grid_ != nullptr) grid_->Close();
    PostGiRows(id, batch->Record, [this](int row, int count) { SetGaugeOf(staBar, row, count); });
  } catch (const std::exception& e) {
    failure = RefusalOf(e, STransactionNotSaved).what();
  }
  // Counted again because posting may have changed `impgi`; the buttons must follow what is there
  // now.
  const int rows = GiRowCount();
  OpenGrid();
  staBar.SetPanelText(0, failure.empty() ? "Completed" : "");
  // Success shows a full gauge, 1 of 1, and a failure an empty one, 0 of 100.
  staBar.SetGauge(failure.empty() ? 1 : 0, failure.empty() ? 1 : 100);
  cmdList.SetEnabled(rows > 0);
  cmdPost.SetEnabled(rows > 0 && !mismatch_);
  SetEnabled(true);
  Application().SetCursor(TCursor::Default);
  if (!failure.empty()) {
    ShowWarning(failure);
    if (grdData.CanFocus()) grdData.SetFocus();
    return;
  }
  ShowInformation(SGiPostCompleted);
  SettingsBlock[slot::DataChanged] = Variant(true);
  Close();
}

// The grid's query is closed while the backup screen runs and reopened on both ways out, also when
// the screen throws. Without access the grid is left alone.
void TfrmImpzkdata::cmdBackupClick() {
  if (CheckModuleAccess(code::BackupDataFiles, false, "")) {
    if (grid_ != nullptr) grid_->Close();
    try {
      RunScreen("TfrmBackup", code::BackupDataFiles);
    } catch (...) {
      OpenGrid();
      throw;
    }
    OpenGrid();
  }
  edtFilename.SetFocus();
}

void TfrmImpzkdata::RememberSource() {
  if (grid_ != nullptr) grid_->Close();
  // A window that was not shown has blank fields, and saving them would wipe the remembered
  // source.
  if (!ShownOnce()) return;
  if (Migration()) {
    RunSql("update prefer set impzkdir=:cDir", {{"cDir", Variant(Trim(dirEdit.Text()))}});
  } else {
    RunSql("update prefer set impgifile=:cFile", {{"cFile", Variant(edtFilename.Text())}});
  }
}

}  // namespace tb
