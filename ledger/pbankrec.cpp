/*
 * Asks where a bank reconciliation statement should go, then builds and prints it. The account and
 * date come in at construction; the chosen output is worked out from the radio group and the file
 * name when printing starts. Printing borrows the shared query qryPbankrec, points it at the
 * freshly built statement table, and gives it back its own SQL afterwards. The report template is
 * loaded once on opening, as an early test, and again for each print.
 */
#include "ledger/pbankrec.h"

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/filehelp.h"
#include "app/services/entrydate.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/bankrecrules.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "reports/repcon.h"
#include "reports/repdialog.h"
#include "reports/repsteps.h"

namespace tb::ledger {

namespace {

// The module key the file name is remembered under.
inline constexpr const char* kExportKey = "0";

}  // namespace

TfrmPbankrec::TfrmPbankrec(TBankrecPrint print) : TEntryForm("frmPbankrec"), print_(std::move(print)) {
  SetCaption(SPbankrecCaption);
  rdgOutput.SetItems({"S&creen", "P&rinter", "&File"});
  rdgOutput.SetItemIndex(0);
  rdgOutput.SetColumns(3);
  fields.Add("", staBank).Width(TFieldWidth::Fill).CaptionAt(TCaptionPlace::None);
  fields.Add("", rdgOutput).Units(50).Lines(2).CaptionAt(TCaptionPlace::None);
  fields.Add("File &Name:", edtFilename).Units(40).LabelUnits(10);
  fields.Arrange();
  const TFieldGrid& g = fields.Grid();
  LayoutPrintDialog(*this, g, {&grpData}, cmdOK, cmdFormat, cmdCancel, staBar);
  SetSaveButton(cmdOK);
  AddFieldCheck(edtFilename, [this] { return CheckFilename(); });

  // Item 2 is File. The name box is enabled for that choice alone, and a blank name is filled with
  // the default at that moment.
  rdgOutput.OnClick = [this](TUiComponent&) {
    const bool file = rdgOutput.ItemIndex() == 2;
    edtFilename.SetEnabled(file);
    if (file && Trim(edtFilename.Text()).empty()) edtFilename.SetText(kBankrecDefaultFile);
  };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdFormat.OnClick = [this](TUiComponent&) { cmdFormatClick(); };
  SetKeyPreview(true);
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) {
    if (!FormatLockKey(key, shift)) return;
    cmdFormat.SetVisible(ReportDesignUnlocked);
  };
  edtFilename.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  // The name is remembered on closing, whether or not anything was printed.
  AddCloseHandler([this] { SaveDefaultExportFile(kExportKey, Trim(edtFilename.Text())); });
}

TfrmPbankrec::~TfrmPbankrec() = default;

void TfrmPbankrec::FirstShow() {
  // The pipelines are attached before the template is loaded further down, since the template's
  // data comes through them.
  if (frmRepcon != nullptr) report_.SetPipelines(&frmRepcon->Pipelines());
  report_.SetMainPipeline("pDbbankrec");
  staBank.SetCaption(print_.Glname + " As At " + TitleDate(print_.AsAt));
  std::string file = LoadDefaultExportFile(kExportKey);
  // The current company's folder keeps its case (Linux names are case-sensitive); the file name
  // is upper case.
  if (Trim(file).empty())
    file = SettingsBlock[slot::DataDir].AsString() + "/" + UpperCase(kBankrecDefaultFile);
  edtFilename.SetText(file);
  edtFilename.SetEnabled(false);
  rdgOutput.SetCaption("Output Options (" + UpperCase(kBankrecTemplate) + ")");
  cmdFormat.SetVisible(ReportDesignUnlocked);
  // A template that does not load closes the dialog at once, before the user can start a print.
  if (!LoadDialogTemplate(report_, kBankrecTemplate, SettingsBlock[slot::DataDir].AsString())) {
    Close();
    return;
  }
  rdgOutput.SetFocus();
}

void TfrmPbankrec::cmdFormatClick() {
  if (!cmdFormat.Visible()) return;
  OpenTemplateDesigner(kBankrecTemplate, "pDbbankrec", "Change Bank Recon Format", "CHGBANKREC", "");
  if (rdgOutput.CanFocus()) rdgOutput.SetFocus();
}

// Writes the normalised name back into the box when it differs. A name with an error stays as
// typed, so the user can correct it.
std::string TfrmPbankrec::CheckFilename() {
  const OutputFile f = NormaliseOutputFile(edtFilename.Text(), kBankrecDefaultFile);
  if (f.Error.empty() && f.Name != edtFilename.Text()) edtFilename.SetText(f.Name);
  return f.Error;
}

// Normalises the name again, so the result does not depend on CheckFilename having run. No
// selection counts as Screen.
OutputChoice TfrmPbankrec::Choice() const {
  switch (rdgOutput.ItemIndex()) {
    case 1: return {OutputKind::Printer, {}};
    case 2: return {OutputKind::File, NormaliseOutputFile(edtFilename.Text(), kBankrecDefaultFile).Name};
    default: return {OutputKind::Screen, {}};
  }
}

// The overwrite question comes first: refusing it leaves the buttons, the query and the user log
// untouched.
void TfrmPbankrec::cmdOKClick() {
  const OutputChoice choice = Choice();
  if (!ConfirmOverwrite(choice)) return;
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  TTabraQuery* rows = FindSharedQuery("qryPbankrec");
  const std::string ownSql = rows != nullptr ? rows->SQLText() : std::string();
  // Puts the shared query and the dialog back on every way out, including the early return and
  // exceptions. It is declared after ownSql, which it refers to, and so is destroyed before it.
  struct TRestore {
    TfrmPbankrec& f;
    TTabraQuery* rows;
    const std::string& sql;
    ~TRestore() {
      if (rows != nullptr) {
        rows->Close();
        rows->SetSQLText(sql);
      }
      f.staBar.SetPanelText(0, "Ready");
      f.staBar.SetGauge(0, 100);
      f.cmdOK.SetEnabled(true);
      f.cmdCancel.SetEnabled(true);
      // The keyboard comes back to the output options, in this window, whatever window the
      // print or its message opened meanwhile: Esc closes the dialog and Alt+letters choose.
      if (f.Visible()) f.BringToFront();
      if (f.rdgOutput.CanFocus()) f.rdgOutput.SetFocus();
    }
  } restore{*this, rows, ownSql};
  TCursorGuard hourglass;
  // The template prints its titles from the report control row the statement writes.
  const TQueriesHeld repctrl{"repctrl"};
  WriteUserLog(Caption(), "PRINT", BankrecPrintRemarks(print_.Glcode, print_.AsAt, choice));
  staBar.SetPanelText(0, "Extracting Data ...");
  // The statement must be built before the query opens, because the query selects from the table
  // this fills.
  BuildBankStatement(print_.Glrecno, print_.Glname, print_.AsAt, ProgramDate);
  if (rows == nullptr) throw std::logic_error("The reconciliation statement needs the query module's qryPbankrec");
  // The query is closed before its SQL is replaced; TRestore follows the same order.
  rows->Close();
  rows->SetSQLText("select * from " + BankStatementTable());
  rows->Open();
  staBar.SetPanelText(0, "Printing ...");
  // Loading again picks up a format changed through cmdFormatClick since the dialog opened.
  if (!LoadDialogTemplate(report_, kBankrecTemplate, SettingsBlock[slot::DataDir].AsString())) return;
  SetReportOutput(report_, choice);
  report_.Reset();
  if (report_.Print()) TellFileWritten(choice);
}

}  // namespace tb::ledger
