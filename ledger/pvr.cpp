/*
 * Prints vouchers and receipts for a range of numbers and dates to the screen, a printer, a file
 * or, for receipts, e-mail. The chosen kind decides the template, the title and the proposed
 * export file; OK then extracts the rows into a scratch table, reopens them as an editable result,
 * fills in the amounts in words and hands them to the report. Each run borrows the shared query
 * qryPvr, whose own SQL is saved at the first showing and put back after the run, so FirstShow
 * must come before any run. A printer run also marks its transactions as printed and reloads the
 * manager's list. A template that cannot be loaded when a kind is chosen closes the dialog.
 */
#include "ledger/pvr.h"

#include <filesystem>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "reports/pdfqueue.h"
#include "reports/repcon.h"
#include "reports/repdialog.h"
#include "reports/repdlgr.h"
#include "reports/repsteps.h"

namespace tb::ledger {

namespace {

inline constexpr const char* kPipeline = "pDbpvr";
inline constexpr const char* kReportName = "printgltran";
inline constexpr const char* kExpenseReportName = "printexpay";

std::string DataDir() { return SettingsBlock[slot::DataDir].AsString(); }

}  // namespace

TfrmPvr::TfrmPvr() : TEntryForm("frmPvr") {
  SetCaption(SPvrCaption);
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpType.SetCaption("Transaction Type");
  grpNumbers.SetCaption("Transaction Numbers (F2)");
  grpDates.SetCaption("Transaction Dates");
  grpOutput.SetCaption("Output Options");
  for (TEdit* e : {&edtStarting, &edtEnding}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetOverwriteTyping(true);
  }
  lblCancelled.SetColor(clYellow);
  lblCancelled.SetFont({.Bold = true});
  // Checked before the click handlers are attached further down, so no template is loaded while
  // the form is being built. Preselect runs the handler once the report is ready.
  rdbPvvr.SetChecked(true);
  rdbScreen.SetChecked(true);
  rdbEmail.SetFont({.Bold = true});
  rdbEmail.SetEnabled(false);
  edtFilename.SetEnabled(false);
  edtFilename.DialogTitle = "Select File Name";
  edtFilename.Filter = "PDF files (*.pdf)|*.PDF|Excel files (*.xls)|*.XLS";
  edtFilename.SaveDialog = true;

  fields.Add("Pay&ment", rdbPvvr).At(0, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("Pett&y Cash", rdbPcvr).At(0, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Journal", rdbJvvr).At(1, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("Receip&t", rdbReceipt).At(1, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add(SPvrCancelledSkipped, lblCancelled).At(2, 0, 2).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Starting:", edtStarting).At(0, 0).Width(TFieldWidth::Code);
  fields.Add("&Ending:", edtEnding).At(0, 1).Width(TFieldWidth::Code);
  fields.Add("Startin&g:", datStarting).At(0, 0).Width(TFieldWidth::Date).Checked([this] { return CheckDate(true); });
  fields.Add("En&ding:", datEnding).At(0, 1).Width(TFieldWidth::Date).Checked([this] { return CheckDate(false); });
  fields.Add("S&creen", rdbScreen).At(0, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("P&rinter", rdbPrinter).At(0, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("&File", rdbFile).At(1, 0).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("", edtFilename).Follows().Units(34).Checked([this] { return CheckFilename(); });
  fields.Add("E&mail", rdbEmail).At(2, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Include Emailed Debtors", chkInclude).At(2, 1).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  // The grid is read after Arrange, since the dialog layout builds on the arranged fields.
  const TFieldGrid& g = fields.Grid();

  LayoutPrintDialog(*this, g, {&grpType, &grpNumbers, &grpDates, &grpOutput}, cmdOK, cmdFormat, cmdCancel, staBar);
  SetSaveButton(cmdOK);
  // Checked, not watched: a print is no data entry, closing never asks about changes.
  for (const TFieldRow& row : fields.Rows())
    if (row.Check) AddFieldCheck(*row.Control, row.Check);

  const std::pair<TRadioButton*, TVoucherKind> kinds[] = {{&rdbPvvr, TVoucherKind::Payment},
                                                          {&rdbPcvr, TVoucherKind::PettyCash},
                                                          {&rdbJvvr, TVoucherKind::Journal},
                                                          {&rdbReceipt, TVoucherKind::Receipt}};
  for (const auto& entry : kinds) {
    // The kind is copied into the lambda because the table it comes from is gone when the
    // constructor returns, while the handler lives as long as the button.
    const TVoucherKind kind = entry.second;
    entry.first->OnClick = [this, kind](TUiComponent&) { rdbPvvrClick(kind); };
  }
  for (TRadioButton* r : {&rdbScreen, &rdbPrinter, &rdbFile, &rdbEmail})
    r->OnClick = [this](TUiComponent&) { rdbFileClick(); };
  for (TEdit* e : {&edtStarting, &edtEnding})
    e->OnKeyDown = [this, e](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      // Clearing the key consumes it, so F2 gets no further handling after the pick list.
      key = 0;
      edtStartingKeyDown(*e);
    };
  edtFilename.OnButtonClick = [this](TUiComponent&) { edtFilenameClickBtn(); };
  edtFilename.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) {
    // The format lock is heard only while OK is enabled, so not during a run or while a field is
    // invalid.
    if (!cmdOK.Enabled() || !FormatLockKey(key, shift)) return;
    cmdFormat.SetVisible(ReportDesignUnlocked);
  };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdFormat.OnClick = [this](TUiComponent&) { cmdFormatClick(); };
  AddCloseHandler([this] { FormClose(); });
}

TfrmPvr::~TfrmPvr() = default;

// Payment leaves the switch and shares the final return, which also serves as the fallback for a
// value outside the four kinds.
TRadioButton& TfrmPvr::KindButton(TVoucherKind kind) {
  switch (kind) {
    case TVoucherKind::PettyCash: return rdbPcvr;
    case TVoucherKind::Journal: return rdbJvvr;
    case TVoucherKind::Receipt: return rdbReceipt;
    case TVoucherKind::Payment: break;
  }
  return rdbPvvr;
}

// The key joins the form's Tag with a suffix for the kind, so each kind remembers its own export
// file.
std::string TfrmPvr::ExportKey() const {
  return std::to_string(Tag()) + VoucherKindInfo(kind_).KeySuffix;
}

void TfrmPvr::FirstShow() {
  TTabraQuery* rows = FindSharedQuery("qryPvr");
  if (rows == nullptr) throw std::logic_error("Voucher printing needs the query module's qryPvr");
  // Must be read before the first run replaces the query's text: it is an input to the voucher
  // select and also what each run puts back.
  journalSql_ = rows->SQLText();
  // Uses the report container that is already there and owns a new one only when there is none.
  // The next line reads frmRepcon in both cases, so it must be set by then.
  if (frmRepcon == nullptr) ownContainer_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
  report_.SetPipelines(&frmRepcon->Pipelines());
  report_.SetMainPipeline(kPipeline);
  report_.Passes = 1;
  // The templates print the company's name and address from the preferences and their title
  // from the report control row: opened here unless already open.
  for (const auto& [table, query] : {std::pair{"prefer", "qryPrefer"}, {"repctrl", "qryRepctrl"}}) {
    // Only tables that were closed and that this form managed to open are remembered, so that
    // closing the form leaves the ones others opened alone.
    if (TTabraQuery* q = FindSharedQuery(query); q != nullptr && !q->Active() && OpenQueries(table, true))
      opened_.push_back(table);
  }
  if (ExpensePayments()) {
    // Expense-claim payments are paid by cheque or petty cash, and belong to no batch.
    rdbJvvr.SetEnabled(false);
    rdbReceipt.SetEnabled(false);
  } else if (SettingsBlock[slot::BatchesOn].AsBoolean()) {
    SetCaption(std::string(SPvrCaption) + " (Batch ID: " + SettingsBlock[slot::CurrentBatchId].AsString() + ")");
  }
  // The dates are kept per user and per Tag; FormClose saves them under the same key.
  const auto [d1, d2] = LoadReportDates(CurrentUserName, std::to_string(Tag()));
  datStarting.SetDate(d1);
  datEnding.SetDate(d2);
  cmdFormat.SetVisible(ReportDesignUnlocked);
  // Preselect loads the first template and may close the dialog, so closing_ is tested before the
  // focus is set.
  Preselect();
  if (closing_) return;
  KindButton(kind_).SetFocus();
}

// The manager's current transaction proposes its number and its kind.
void TfrmPvr::Preselect() {
  TVoucherKind kind = TVoucherKind::Payment;
  const TTabraQuery* current = ExpensePayments() ? nullptr : FindSharedQuery("qryGltran");
  // The tests run in this order so that the fields are read only from an open query that stands on
  // a row. A document type that is no voucher kind leaves the numbers blank and the kind at
  // Payment.
  if (current != nullptr && current->Active() && !current->Eof() &&
      VoucherKindOfSrcDoc(Trim(current->FieldByName("trantypedesc")->AsString()), kind)) {
    const std::string tranno = Trim(current->FieldByName("tranno")->AsString());
    edtStarting.SetText(tranno);
    edtEnding.SetText(tranno);
  }
  // Payment is already checked from the constructor, so checking it again would be no change to
  // react to; its handler is called directly.
  if (kind == TVoucherKind::Payment)
    rdbPvvrClick(kind);
  else
    KindButton(kind).SetChecked(true);  // runs its handler
}

void TfrmPvr::rdbPvvrClick(TVoucherKind kind) {
  if (closing_) return;
  kind_ = kind;
  const TVoucherKindInfo& info = VoucherKindInfo(kind);
  template_ = VoucherTemplate(kind, DebtorsModuleOn, CreditorsModuleOn);
  const bool receipt = kind == TVoucherKind::Receipt;
  rdbEmail.SetEnabled(receipt);
  // E-mail exists for receipts only, so a switch to another kind moves that choice to Screen
  // instead of leaving a disabled button checked.
  if (!receipt && rdbEmail.Checked()) rdbScreen.SetChecked(true);
  // Publishes the kind's type number for code outside this form; FormClose blanks it again.
  SettingsBlock[slot::VoucherTranType] = Variant(VoucherTypeNo(info.SrcDoc));
  std::string file = LoadDefaultExportFile(ExportKey());
  // The current company's folder keeps its case (Linux names are case-sensitive); the file name
  // is upper case.
  if (Trim(file).empty()) file = DataDir() + "/" + UpperCase(info.DefaultFile);
  edtFilename.SetText(file);
  // Clears a mark left by the previous kind's file name, which the new name has just replaced.
  MarkField(edtFilename, "");
  grpOutput.SetCaption("Output Options (" + UpperCase(template_) + ")");
  if (!LoadDialogTemplate(report_, template_, DataDir())) {
    // Set before Close so that later clicks on a kind and the rest of FirstShow do nothing.
    closing_ = true;
    SetModalResult(TModalResult::Cancel);
    Close();
  }
}

void TfrmPvr::rdbFileClick() {
  edtFilename.SetEnabled(rdbFile.Checked());
  if (rdbFile.Checked() && edtFilename.CanFocus()) edtFilename.SetFocus();
}

void TfrmPvr::edtStartingKeyDown(TEdit& field) {
  if (const auto chosen = PickCode(lookup::GlTransactions, field.Text()); chosen && !chosen->empty())
    field.SetText(*chosen);
}

std::string TfrmPvr::CheckDate(bool starting) {
  TDateEdit& field = starting ? datStarting : datEnding;
  // Both dates start valid; a wrong order marks the date left.
  TDateEdit& other = starting ? datEnding : datStarting;
  // With both dates filled in, correcting one can cure an order error shown on the other, so the
  // other's mark is dropped before the order is judged again.
  if (!field.IsBlank() && !other.IsBlank()) MarkField(other, "");
  // With only this date filled in there is no order to judge. The blank one is reported when its
  // own check runs.
  if (!field.IsBlank() && other.IsBlank()) return "";
  return LedgerDateCheck(static_cast<int>(Tag()), starting, field.IsBlank(), datStarting.Date(), datEnding.Date(), 0);
}

std::string TfrmPvr::CheckFilename() {
  const OutputFile f = NormaliseOutputFile(edtFilename.Text(), VoucherKindInfo(kind_).DefaultFile);
  // The tidied name is written back only when it differs from what was typed.
  if (f.Error.empty() && f.Name != edtFilename.Text()) edtFilename.SetText(f.Name);
  // The data directory is restored once after a browse, and only when the name is valid. After an
  // error the flag stays set, so the next good check does it.
  if (f.Error.empty() && fileDialogUsed_) {
    RestoreDataDir(DataDir());
    fileDialogUsed_ = false;
  }
  return f.Error;
}

void TfrmPvr::edtFilenameClickBtn() {
  // Set before the browse dialog opens, so that the check right after it already sees the flag. A
  // cancelled browse leaves it set for the next check.
  fileDialogUsed_ = true;
  if (BrowseOutputFile(edtFilename)) MarkField(edtFilename, CheckFilename());
}

OutputChoice TfrmPvr::Choice() const {
  OutputChoice c = OutputChoiceOf(rdbPrinter, rdbFile, rdbEmail, edtFilename);
  if (!c.FileName.empty()) c.FileName = NormaliseOutputFile(c.FileName, VoucherKindInfo(kind_).DefaultFile).Name;
  // A second guard behind the disabled button: e-mail for any kind but a receipt falls back to
  // Screen.
  if (c.Kind == OutputKind::Email && kind_ != TVoucherKind::Receipt) c = {OutputKind::Screen, {}};
  return c;
}

// The checks and questions come first and any refusal leaves without a trace. The log entry is
// written once they are passed, so it also records a run that then finds no rows.
void TfrmPvr::cmdOKClick() {
  if (!CheckAllFields()) return;
  const OutputChoice choice = Choice();
  lastQueued_ = 0;
  if (!ConfirmOverwrite(choice)) return;
  const TVoucherRange range =
      VoucherRange(Trim(edtStarting.Text()), Trim(edtEnding.Text()), datStarting.Date(), datEnding.Date());
  const TVoucherKindInfo& info = VoucherKindInfo(kind_);
  const std::string typeNo = VoucherTypeNo(info.SrcDoc);
  if (choice.Kind == OutputKind::Email && !ConfirmNo(SPvrEmailQuestion)) return;
  WriteUserLog(VoucherLogModule(kind_), "PRINT", VoucherPrintRemarks(range, choice));

  TTabraQuery* rows = FindSharedQuery("qryPvr");
  if (rows == nullptr) throw std::logic_error("Voucher printing needs the query module's qryPvr");
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  // The form is disabled for the whole run, because the shared query and the report are in use and
  // a second click would disturb them.
  SetEnabled(false);
  TCursorGuard hourglass;
  struct TRestore {
    TfrmPvr& f;
    TTabraQuery& rows;
    // Runs on every way out, including the early returns for no data and an exception. It closes
    // the rows, puts the saved SQL back and enables the form; OK comes back only if no field is
    // invalid.
    ~TRestore() {
      rows.Close();
      rows.SetSQLText(f.journalSql_);
      f.staBar.SetGauge(0, 100);
      f.staBar.SetPanelText(0, "Ready");
      f.SetEnabled(true);
      f.cmdOK.SetEnabled(f.InvalidFieldCount() == 0);
      f.cmdCancel.SetEnabled(true);
    }
  } restore{*this, *rows};

  // The reset must come before the assignments below, which it would otherwise wipe out.
  ResetReportVariables();
  const bool batchesOn = SettingsBlock[slot::BatchesOn].AsBoolean();
  staBar.SetPanelText(0, "Extracting ...");
  SetReportText(repvar::reportname, ExpensePayments() ? kExpenseReportName : kReportName);
  SetReportText(repvar::str1, "");
  SetReportText(repvar::sstr(1), VoucherTitleCode(typeNo));
  ReportVariables[repvar::emailed] = Variant(choice.Kind == OutputKind::Email);
  SaveReportControl();

  // Expense payments have a select of their own and ignore the batch, here and in the arguments.
  // For the other kinds the saved SQL goes into building the select.
  const std::string sql = ExpensePayments()
                              ? ExpenseVoucherSelectSql()
                              : VoucherSelectSql(kind_, batchesOn, DebtorsModuleOn || CreditorsModuleOn, journalSql_);
  const TSqlArgs args = VoucherSelectArgs(range, typeNo, batchesOn && !ExpensePayments(),
                                          SettingsBlock[slot::CurrentBatchRecord].AsInteger());
  // First step: the selected rows land in scratch table 1, which the copy below reads. An empty
  // result ends the run here.
  if (!OpenIntoScratch(*rows, sql, args, 1)) {
    ShowInformation(VoucherNoDataMessage(kind_, false));
    return;
  }
  // The rows the templates read: every receipt that goes on paper is a debtor's who does not
  // take receipts by e-mail, unless those are included.
  const bool filtered = kind_ == TVoucherKind::Receipt && choice.Kind != OutputKind::Email && !chkInclude.Checked();
  if (filtered) staBar.SetPanelText(0, "Copying ...");
  const std::string copy = kind_ == TVoucherKind::Receipt && choice.Kind != OutputKind::Email
                               ? ReceiptCopySql(ScratchTable(1), chkInclude.Checked())
                               : "select * from " + ScratchTable(1);
  // Second step: the same query is reopened on the scratch rows in editable form, because the
  // words are written into the rows next.
  if (OpenEditableResult(*rows, copy) != TLedgerOutcome::Ready) {
    ShowInformation(VoucherNoDataMessage(kind_, filtered));
    return;
  }
  staBar.SetPanelText(0, "Processing ...");
  // At least 1, so that the gauge never gets a maximum of zero.
  const int count = std::max(1, rows->RecordCount());
  FillVoucherWords(*rows, [&](int n) { staBar.SetGauge(n, count); });
  Run(*rows, choice, range);
}

// The output of the prepared rows; a printer run then marks what it printed.
void TfrmPvr::Run(TTabraQuery& rows, const OutputChoice& choice, const TVoucherRange& range) {
  staBar.SetGauge(100, 100);
  staBar.SetPanelText(0, "Printing ...");
  // The template is loaded again for each run, so a layout saved from the designer since the kind
  // was chosen is the one that prints.
  if (!LoadDialogTemplate(report_, template_, DataDir())) return;
  report_.SetMainPipeline(kPipeline);
  report_.Passes = 2;
  if (choice.Kind == OutputKind::Email) {
    staBar.SetPanelText(0, "Generating PDF Files...");
    // An end of 31 December 2999 stands for an open range, so the program date is used in its
    // place; any other end date goes through unchanged.
    const TDateTime end = range.Date2 == EncodeDate(2999, 12, 31) ? ProgramDate : range.Date2;
    lastQueued_ = PrepareEmailPdfs(report_, rows, kPvrEmailKind, nullptr, end, range.Date1);
    TellQueuedWithoutSender(lastQueued_);
    return;
  }
  SetReportOutput(report_, choice);
  report_.Reset();
  if (report_.Print()) TellFileWritten(choice);
  // Screen and file output end here and leave the vouchers unmarked; the e-mail branch has already
  // returned above.
  if (choice.Kind != OutputKind::Printer) return;
  staBar.SetPanelText(0, "Updating...");
  // The transactions are read from the rows while they are still open; they are closed only when
  // cmdOKClick returns.
  MarkVouchersPrinted(VoucherTransactions(rows), ExpensePayments() ? "expay" : "gltran");
  if (!ExpensePayments()) ReloadManagerList();
}

// The manager's list shows the printed marks, standing on the row it stood on.
void TfrmPvr::ReloadManagerList() {
  TTabraQuery* list = FindSharedQuery("qryGltran");
  if (list == nullptr || !list->Active()) return;
  // The record must be read before Close. A list standing at its end gives 0, and then no row is
  // looked for after the reload.
  const int32_t record = list->Eof() ? 0 : list->FieldByName("record")->AsInteger();
  list->Close();
  list->Open();
  if (record > 0) list->Locate("record", Variant(record), {});
}

void TfrmPvr::cmdFormatClick() {
  if (!cmdFormat.Visible()) return;
  OpenTemplateDesigner(template_, kPipeline);
  // Focus goes back to the chosen kind after the designer, provided the button can take it.
  if (KindButton(kind_).CanFocus()) KindButton(kind_).SetFocus();
}

void TfrmPvr::FormClose() {
  // Dates are remembered only while OK is enabled, so an invalid date is not proposed next time.
  // The export file name is saved in any case.
  if (grpDates.Visible() && cmdOK.Enabled())
    SaveReportDates(CurrentUserName, std::to_string(Tag()), datStarting.Date(), datEnding.Date());
  SaveDefaultExportFile(ExportKey(), Trim(edtFilename.Text()));
  for (const std::string& table : opened_) OpenQueries(table, false);
  // Emptying the list keeps a second pass through this handler from closing the tables again.
  opened_.clear();
  SettingsBlock[slot::VoucherTranType] = Variant(std::string());
}

}  // namespace tb::ledger
