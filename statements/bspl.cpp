/*
 * Runs the dialog that prints a profit and loss account or a balance sheet. The first showing
 * builds the rows for the statement named by the tag, loads the kept choices into them and then
 * calls the click and exit handlers once, so that labels, enabling and template agree with the
 * values. Field exits report to one marking helper, which holds Print back while a field is
 * invalid. Print gathers the controls into a single run description and passes it on with
 * callbacks for progress and the user log. Closing writes the choices back. The tag must be set
 * before the form is shown.
 */
#include "statements/bspl.h"

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/repcon.h"
#include "reports/repdialog.h"
#include "statements/bsplout.h"
#include "statements/bsplrules.h"

namespace tb::statements {

namespace {

const char* const kPlMessage[] = {
    "This financial statement will process data based on categories and orders for",
    "each general ledger account code. The current month and year-to-month",
    "columns will be printed."};
const char* const kBsMessage =
    "This financial statement will process the data based on categories and orders for each general ledger "
    "account code. The current year and previous year columns will be printed.";

}  // namespace

// The starting values are set before the handlers are attached, so setting them calls none of the
// methods below. The two spin ranges, 12 to 18 and 1 to 12, bound the month counts from which the
// date windows are worked out.
TfrmBspl::TfrmBspl() : TScreenForm("frmBspl") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  spnYtdmonths.SetRange(12, 18);
  spnYtdmonths.SetValue(12);
  spnMonths.SetRange(1, 12);
  spnMonths.SetValue(6);
  chkSkipzero.SetChecked(true);
  chkCumulate.SetChecked(true);
  rdbScreen.SetChecked(true);
  memMessage.SetReadOnly(true);
  edtFilename.Filter = "PDF files (*.pdf)|*.PDF|Excel files (*.xls)|*.XLS";
  cmdOK.SetCaption("&Print");
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  cmdFormat.SetCaption("For&mat");
  cmdFormat.SetVisible(false);
  datDate.OnExit = [this](TUiComponent&) { datDateExit(); };
  spnYtdmonths.OnChange = [this](TUiComponent&) { RefreshPeriodLabels(); };
  spnMonths.OnChange = [this](TUiComponent&) { RefreshPeriodLabels(); };
  edtPltitle.OnExit = [this](TUiComponent&) { edtPltitleExit(); };
  edtFilename.OnExit = [this](TUiComponent&) { edtFilenameExit(); };
  edtFilename.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
  };
  // One handler serves the three buttons, since it looks only at whether the file button is
  // chosen.
  for (TRadioButton* r : {&rdbScreen, &rdbPrinter, &rdbFile}) r->OnClick = [this](TUiComponent&) { rdbScreenClick(); };
  chk12month.OnClick = [this](TUiComponent&) { chk12monthClick(); };
  chkCyly.OnClick = [this](TUiComponent&) { chkCylyClick(); };
  chkCurryear.OnClick = [this](TUiComponent&) { chkCurryearClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  cmdFormat.OnClick = [this](TUiComponent&) { cmdFormatClick(); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
  AddCloseHandler([this] { SaveOnClose(); });
}

TfrmBspl::~TfrmBspl() = default;

// A tag other than the balance sheet's code counts as the profit and loss account.
bool TfrmBspl::BalanceSheet() const { return Tag() == code::BalanceSheetPrint; }

// The order matters: the rows must exist before the preferences are loaded into them, and the
// handlers called at the end read the loaded values. The report object is created here too, so
// ReportObject and Print need this to have run.
void TfrmBspl::FirstShow() {
  const bool bs = BalanceSheet();
  SetDialogFrame(bs ? "Print Balance Sheet" : "Print Profit and Loss Account");
  defaultFile_ = bs ? "BS.PDF" : "PL.PDF";

  // The rows of the statement: the balance sheet has no title and no comparison. Grouping, caps
  // and title are the company's, kept in its preferences; the title shows upper-cased, the
  // default one when none is kept.
  const auto title = [](const Variant& v) {
    // A title of nothing but spaces counts as none; " sales report " is shown as "SALES REPORT".
    const std::string text = v.IsNullOrEmpty() ? std::string() : Trim(v.AsString());
    return Variant(text.empty() ? std::string(SDefaultPlTitle) : UpperCase(text));
  };
  options.Add("Month &Ended:", datDate).Width(TFieldWidth::Code);
  options.Add("&YTD Months:", spnYtdmonths).Units(6);
  options.Add("", lblYtdfromdate).Follows();
  options.Add("S&kip All Zeroes:", chkSkipzero);
  // Grouping is kept apart for each statement, in grpbs or grppl, while the capitals flag further
  // down uses capsbs for both.
  options.Add("Enable &Grouping:", chkGrouping, bs ? "grpbs" : "grppl");
  if (!bs) options.Add("Curr. Year On&ly:", chkCurryear);
  options.Add("&12 Month Report:", chk12month);
  options.Add("", lbl12monthfrom).Follows();
  if (bs) options.Add("Cumulate Am&ounts", chkCumulate);
  if (!bs) {
    options.Add("C&urrent vs Last Year:", chkCyly);
    options.Add("M&onths:", spnMonths).Units(6);
    options.Add("", lblCylyfrom).Follows();
    options.Add("Report &Title:", edtPltitle, "pltitle").Units(36).Maps(title, {});
  }
  options.Add("&Caps On PL Text:", chkCaps, "capsbs");
  options.Add("", memMessage).Units(60).Lines(3);
  output.Add("&Screen", rdbScreen);
  output.Add("P&rinter", rdbPrinter).Follows();
  output.Add("&File", rdbFile).Follows();
  output.Add("File N&ame:", edtFilename).Units(44);
  // These controls get no row on a balance sheet, so they are hidden as well; otherwise they would
  // stay visible without a place in the layout.
  for (TControl* c : std::initializer_list<TControl*>{&chkCurryear, &chkCyly, &spnMonths, &lblCylyfrom, &edtPltitle})
    c->SetVisible(!bs);
  chkCumulate.SetVisible(bs);
  options.Arrange();
  output.Arrange();
  auto q = NewQuery();
  SetQuerySql(*q, "select fiscalmonth1, currentyear, grppl, grpbs, capsbs, pltitle from prefer");
  q->Open();
  // Without a preferences row the first fiscal date stays 0 and the controls keep the values they
  // already have.
  if (!q->Eof()) {
    firstFiscal_ = FirstFiscalDate(q->FieldByName("fiscalmonth1")->AsInteger(), q->FieldByName("currentyear")->AsInteger());
    // Columns are fetched by the names given to the rows above, so a new kept row also needs its
    // column in the select, and the query has to stay open until the load is done.
    options.Load([&](const std::string& column) { return q->FieldByName(column)->AsVariant(); });
  }
  q->Close();
  cmdFormat.SetVisible(ReportDesignUnlocked);
  LayoutDialog(*this, options.Grid(), {&grpOptions, &grpOutput}, {&cmdFormat, &cmdOK, &cmdCancel});
  staBar.SetSimplePanel(true);

  if (bs) memMessage.SetText(kBsMessage);
  else memMessage.SetLines({kPlMessage[0], kPlMessage[1], kPlMessage[2]});
  report_ = std::make_unique<report::Report>();
  SetTemplate("repBspl.rtm");
  const std::string module = std::to_string(Tag());
  const std::string file = LoadDefaultExportFile(module);
  // With no file kept for this module the name starts as BS.PDF or PL.PDF in the data folder.
  edtFilename.SetText(file.empty() ? DataPath + "/" + defaultFile_ : file);
  rdbScreenClick();
  chk12monthClick();
  chkCylyClick();
  // Only the first date of the stored pair is used; SaveOnClose writes the month ended into both.
  datDate.SetDate(LoadReportDates(CurrentUserName, module).first);
  datDateExit();
  datDate.SetFocus();
}

// An empty message means the field is in order. Print follows the count of marked fields and not
// the last field checked, so with two bad fields, correcting one leaves it disabled.
void TfrmBspl::Mark(TControl& field, const std::string& message) {
  invalid_ = marks_.Mark(field, message);
  cmdOK.SetEnabled(invalid_ == 0);
}

void TfrmBspl::datDateExit() {
  // The adjusted date is put back before it is checked, so the hint judges the month end and not
  // the day typed. A blank field goes in as 0.
  datDate.SetDate(MonthEndedOf(datDate.IsBlank() ? 0 : datDate.Date(), ProgramDate));
  Mark(datDate, MonthEndedHint(datDate.Date(), firstFiscal_));
  RefreshPeriodLabels();
}

void TfrmBspl::RefreshPeriodLabels() {
  // The spin edits call this too, and may do so while the date is blank; the captions then stay as
  // they were.
  if (datDate.IsBlank()) return;
  const TPeriodLabels l = PeriodLabels(datDate.Date(), static_cast<int>(spnYtdmonths.Value()),
                                       static_cast<int>(spnMonths.Value()));
  lblYtdfromdate.SetCaption(l.YtdFrom);
  lbl12monthfrom.SetCaption(l.TwelveFrom);
  lblCylyfrom.SetCaption(l.CompareFrom);
}

void TfrmBspl::edtPltitleExit() {
  // The text is upper-cased but not trimmed here; trimming serves the blank test only, and
  // cmdOKClick trims again for the report.
  edtPltitle.SetText(UpperCase(edtPltitle.Text()));
  Mark(edtPltitle, Trim(edtPltitle.Text()).empty() ? SBlankReportTitle : "");
}

void TfrmBspl::edtFilenameExit() {
  // The normalised name replaces the typed one even when an error comes with it, so the user sees
  // the name that was judged.
  const OutputFile f = NormaliseOutputFile(edtFilename.Text(), DataPath + "/" + defaultFile_);
  edtFilename.SetText(f.Name);
  Mark(edtFilename, f.Error);
}

void TfrmBspl::rdbScreenClick() {
  edtFilename.SetEnabled(rdbFile.Checked());
  // FirstShow also calls this handler, so the focus moves only if the form is showing.
  if (rdbFile.Checked() && Showing()) edtFilename.SetFocus();
}

void TfrmBspl::SetTemplate(const std::string& name) {
  // The name is kept as given because the designer is opened with it; only the caption is
  // upper-cased.
  template_ = name;
  grpOutput.SetCaption("Output Options (" + UpperCase(name) + ")");
}

// The 12 month, comparison and current-year options exclude one another, though all three may be
// off. While exclusive_ is set, a click raised by unchecking another box adjusts that box's own
// enabling and goes no further, so the template is chosen once, by the box the user clicked.
// Unchecking this one returns to repBspl.rtm.
void TfrmBspl::chk12monthClick() {
  lbl12monthfrom.SetEnabled(chk12month.Checked());
  chkCumulate.SetEnabled(chk12month.Checked());
  if (exclusive_) return;
  exclusive_ = true;
  if (chk12month.Checked()) {
    chkCurryear.SetChecked(false);
    chkCyly.SetChecked(false);
  }
  exclusive_ = false;
  SetTemplate(chk12month.Checked() ? "repBspl2.rtm" : "repBspl.rtm");
}

void TfrmBspl::chkCylyClick() {
  // Enabling comes ahead of the guard because another option may be the one unchecking this box.
  // Unchecking it by hand needs no template change: ticking it had already chosen repBspl.rtm.
  spnMonths.SetEnabled(chkCyly.Checked());
  lblCylyfrom.SetEnabled(chkCyly.Checked());
  if (exclusive_ || !chkCyly.Checked()) return;
  exclusive_ = true;
  chkCurryear.SetChecked(false);
  chk12month.SetChecked(false);
  exclusive_ = false;
  SetTemplate("repBspl.rtm");
}

void TfrmBspl::chkCurryearClick() {
  if (exclusive_ || !chkCurryear.Checked()) return;
  exclusive_ = true;
  chk12month.SetChecked(false);
  chkCyly.SetChecked(false);
  exclusive_ = false;
  SetTemplate("repBspl.rtm");
}

// With neither the printer nor the file chosen the kind keeps its default; a file name is passed
// on for the file case only.
OutputChoice TfrmBspl::Choice() const {
  OutputChoice c;
  if (rdbPrinter.Checked()) c.Kind = OutputKind::Printer;
  else if (rdbFile.Checked()) {
    c.Kind = OutputKind::File;
    c.FileName = Trim(edtFilename.Text());
  }
  return c;
}

void TfrmBspl::cmdOKClick() {
  // Tested here as well as through the disabled button, since the method can be called directly.
  if (invalid_ > 0) return;
  const bool bs = BalanceSheet();
  TStatementRun run;
  // The 12 month box is looked at first and the comparison next. Current year only is not a kind
  // of its own but a layout flag set below.
  if (bs) run.Calc.Kind = chk12month.Checked() ? TStatementKind::BalanceSheet12 : TStatementKind::BalanceSheet;
  else if (chk12month.Checked()) run.Calc.Kind = TStatementKind::ProfitLoss12;
  else if (chkCyly.Checked()) run.Calc.Kind = TStatementKind::ProfitLossCompare;
  else run.Calc.Kind = TStatementKind::ProfitLoss;
  run.Calc.MonthEnded = datDate.Date();
  // Both counts are passed whatever the kind: StatementWindows uses the first for the two plain
  // statements and the second for the comparison.
  run.Calc.Months = static_cast<int>(spnYtdmonths.Value());
  run.Calc.CompareMonths = static_cast<int>(spnMonths.Value());
  run.Calc.Grouping = options.Value(chkGrouping).AsBoolean();
  run.Layout.Title = bs ? std::string() : Trim(options.Value("pltitle").AsString());
  run.Layout.CurrYearOnly = !bs && chkCurryear.Checked();
  run.Layout.CumulateAmounts = chkCumulate.Checked();
  run.Layout.CapsOnPlText = options.Value(chkCaps).AsBoolean();
  run.SkipZeroes = chkSkipzero.Checked();
  run.Output = Choice();
  // Disabled before the overwrite question, so Print cannot be pressed again during the question
  // or the run. If the answer is no, the run is skipped and the button is enabled again below.
  cmdOK.SetEnabled(false);
  const bool go = ConfirmOverwrite(run.Output);
  TRunResult result;
  if (go) {
    staBar.SetSimpleText("Processing data ...");
    SetEnabled(false);
    try {
      if (frmRepcon == nullptr) throw std::logic_error("the report container is not open");
      // The log callback is handed over and not called here, because a refused run must leave no
      // log row.
      result = RunStatement(
          run, *report_, frmRepcon->Pipelines(),
          [this](int percent, const std::string&) { gauPrg.SetPosition(percent); },
          [&] { WriteUserLog(Caption(), "PRINT", StatementRemarks(run.Calc.MonthEnded, run.Output)); });
    } catch (...) {
      // The form is disabled during the run; without this restoring, an exception would leave a
      // dialog that takes no input. The error itself still travels on to the caller.
      gauPrg.SetPosition(0);
      SetEnabled(true);
      cmdOK.SetEnabled(true);
      staBar.SetSimpleText("Ready");
      throw;
    }
    gauPrg.SetPosition(0);
    SetEnabled(true);
  }
  cmdOK.SetEnabled(invalid_ == 0);
  if (result.Outcome == TRunOutcome::Refused || result.Outcome == TRunOutcome::NoData)
    MessageDlg(result.Message, result.Error ? TMsgDlgType::Error : TMsgDlgType::Warning, mbOK);
  staBar.SetSimpleText("Ready");
  datDate.SetFocus();
}

void TfrmBspl::cmdFormatClick() {
  OpenTemplateDesigner(template_, "pDbbspl");
  datDate.SetFocus();
}

void TfrmBspl::FormKeyDown(uint16_t& key, TShiftState shift) {
  if (FormatLockKey(key, shift)) cmdFormat.SetVisible(ReportDesignUnlocked);
}

void TfrmBspl::SaveOnClose() {
  const std::string module = std::to_string(Tag());
  // A blank date is not written, so the one stored earlier stays.
  if (!datDate.IsBlank()) SaveReportDates(CurrentUserName, module, datDate.Date(), datDate.Date());
  // Before the rows are there (closed before it showed) there is nothing of the company's to keep.
  if (options.RowOf(chkGrouping) != nullptr) {
    const bool bs = BalanceSheet();
    // A balance sheet has no title row to ask for a value, so an empty title goes with its flag.
    SaveStatementPreferences(bs, options.Value(chkGrouping).AsBoolean(), options.Value(chkCaps).AsBoolean(),
                             bs ? std::string() : Trim(options.Value("pltitle").AsString()));
  }
  SaveDefaultExportFile(module, edtFilename.Text());
}

}  // namespace tb::statements
