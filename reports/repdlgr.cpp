/*
 * Runs one print dialog for many reports, told apart by the code in the form's Tag. The first
 * showing turns that code into a layout, which decides the visible groups, the captions, the
 * template and the query. Field checks feed one set of marks that enables or disables Print.
 * Printing picks a data step by code, lets it fill the shared report query, then loads the
 * template and sends the report to the chosen output or prepares PDFs for e-mail. Because the
 * query is shared, its SQL is saved at the first showing and put back after a run.
 */
#include "reports/repdlgr.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/versionfile.h"
#include "app/forms/format.h"
#include "app/forms/handoff.h"
#include "app/forms/screens.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/uihelp.h"
#include "app/services/applookups.h"
#include "app/services/dslookup.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "reports/designer.h"
#include "reports/glrep.h"
#include "reports/listrep.h"
#include "reports/stockrep.h"
#include "reports/ledgerrep.h"
#include "reports/pdfqueue.h"
#include "reports/repcon.h"
#include "reports/repdialog.h"
#include "reports/reports.h"

namespace tb {

namespace {

// The map is a static inside the function, so it exists from its first use, even when a
// registration runs during the static initialisation of another source file.
std::map<int, TLedgerReportProducer>& Producers() {
  static std::map<int, TLedgerReportProducer> producers;
  return producers;
}

// Asks before focusing, so a caller may try several controls in turn; the last one that can take
// the focus keeps it.
void FocusIfCan(TControl& control) {
  if (control.CanFocus()) control.SetFocus();
}

// Column names go into the SQL text as they are, so callers pass fixed names. The value comes back
// as text and the caller converts it.
std::string PreferValue(const std::string& column) {
  return SqlScalarString("select " + column + " from prefer ", column, "Default", kDataDatabase);
}

// The shared look-ups a code's templates read, by table and query name.
struct TSharedTable {
  const char* Table;
  const char* Query;
};

// A query that is not found counts as closed, which makes FormShow open its table.
bool SharedOpen(const char* query) {
  const TTabraQuery* q = FindSharedQuery(query);
  return q != nullptr && q->Active();
}

// The company's flag that stock costs need a refresh.
bool StockCostsStale() {
  auto q = NewQuery();
  SetQuerySql(*q, "select rfshcost from prefer ");
  q->Open();
  // A company without a prefer row counts as up to date; the end-of-file test comes first so that
  // no field is read without a row.
  return !q->Eof() && q->FieldByName("rfshcost")->AsBoolean();
}

// Counts calendar months and ignores the days: 31 January to 1 February gives 1, and January to
// December of one year gives 11. The result is negative when b lies in an earlier month than a.
int MonthsApart(TDateTime a, TDateTime b) {
  return (YearOfDate(b) - YearOfDate(a)) * 12 + MonthOfDate(b) - MonthOfDate(a);
}

}  // namespace

// Stores the data step that cmdOKClick falls back on when none of the built-in code groups claims
// the code. A second registration for a code replaces the first, and an empty producer removes it.
void RegisterLedgerReportProducer(int code, TLedgerReportProducer producer) {
  if (producer) {
    Producers()[code] = std::move(producer);
  } else {
    Producers().erase(code);
  }
}

// Returns the message for the date field being left, or an empty text when it passes. `starting`
// tells which field that is, so the same wrong order is worded for the field the user has just
// edited. The tests run from blank to fiscal start, order and twelve months, and the first failure
// is returned.
std::string LedgerDateCheck(int code, bool starting, bool blank, TDateTime date1, TDateTime date2,
                            TDateTime firstFiscal) {
  if (blank) return "Date cannot be blank";
  const TDateTime date = starting ? date1 : date2;
  const TLedgerDateRule rule = LedgerDateRule(code);
  // Under this rule the date is held against the first fiscal date alone; the order of the two
  // dates is not examined. A date equal to the first fiscal date passes.
  if (rule == TLedgerDateRule::FiscalStart)
    return date < firstFiscal ? "Date must be later than or equal to the first fiscal date" : "";
  if (rule == TLedgerDateRule::Unordered) return {};
  if (date2 < date1)
    return starting ? "Starting date must be earlier than or equal to the ending date"
                    : "Ending date must be later than or equal to the starting date";
  if (rule == TLedgerDateRule::TwelveMonths) {
    // Twelve months counted with both ends make a difference of 11: April of one year to March of
    // the next gives 12 + 3 - 4 = 11. The day tests that follow look at the field being left, so
    // each end is checked on its own exit.
    if (MonthsApart(date1, date2) != 11)
      return "The number of months between the starting and ending dates should be 12";
    if (starting && DayOfDate(date1) != 1) return "Date is not the first day of month";
    if (!starting && date2 != EndOfMonth(date2)) return "Date is not the last day of month";
  }
  return {};
}

// Builds the controls inside their groups, sets the texts and ranges that do not depend on the
// report, and wires the events. What depends on the code waits for FormShow, as the Tag is not
// read here. Members are constructed in the order of their declaration, so a group has to be
// declared ahead of the controls that name it as their parent.
TfrmRepdlgr::TfrmRepdlgr()
    : TForm("frmRepdlgr"),
      grpRange(this, "grpRange"),
      grpCode(&grpRange, "grpCode"),
      lblStarting(&grpCode, "lblStarting"),
      lblEnding(&grpCode, "lblEnding"),
      edtStarting(&grpCode, "edtStarting"),
      edtEnding(&grpCode, "edtEnding"),
      grpDate(&grpRange, "grpDate"),
      lblDate1(&grpDate, "lblDate1"),
      lblDate2(&grpDate, "lblDate2"),
      datStarting(&grpDate, "datStarting"),
      datEnding(&grpDate, "datEnding"),
      spnFiscal1(&grpDate, "spnFiscal1"),
      spnFiscal2(&grpDate, "spnFiscal2"),
      grpCriteria(this, "grpCriteria"),
      chkZero(&grpCriteria, "chkZero"),
      chkUnpaid(&grpCriteria, "chkUnpaid"),
      chkOrderbyinv(&grpCriteria, "chkOrderbyinv"),
      chkSummary(&grpCriteria, "chkSummary"),
      chkBydays(&grpCriteria, "chkBydays"),
      cmdRemarks(&grpCriteria, "cmdRemarks"),
      lblGltype(&grpCriteria, "lblGltype"),
      cboGltype(&grpCriteria, "cboGltype"),
      lblLines(&grpCriteria, "lblLines"),
      spnLines(&grpCriteria, "spnLines"),
      grpRemind(this, "grpRemind"),
      chkLetterhead(&grpRemind, "chkLetterhead"),
      lblSelectby(&grpRemind, "lblSelectby"),
      rdbDay(&grpRemind, "rdbDay"),
      rdbAmt(&grpRemind, "rdbAmt"),
      spnRemindamt(&grpRemind, "spnRemindamt"),
      lblRemind(&grpRemind, "lblRemind"),
      datRemind(&grpRemind, "datRemind"),
      lblLetterno(&grpRemind, "lblLetterno"),
      spnLetterno(&grpRemind, "spnLetterno"),
      cmdChange(&grpRemind, "cmdChange"),
      grpOutput(this, "grpOutput"),
      rdbScreen(&grpOutput, "rdbScreen"),
      rdbPrinter(&grpOutput, "rdbPrinter"),
      rdbFile(&grpOutput, "rdbFile"),
      rdbEmail(&grpOutput, "rdbEmail"),
      edtFilename(&grpOutput, "edtFilename"),
      chkInclude(&grpOutput, "chkInclude"),
      lblRfshcost(this, "lblRfshcost"),
      cmdLog(this, "cmdLog"),
      cmdFormat(this, "cmdFormat"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar"),
      report_(std::make_unique<report::Report>()) {
  SetCaption("Print Debtors' Ledger");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpRange.SetCaption("Selection Ranges");
  grpCode.SetCaption("Debtor Codes (Press F2 To Select)");
  grpDate.SetCaption("Dates");
  const std::pair<TLabel*, TControl*> labels[] = {
      {&lblStarting, &edtStarting}, {&lblEnding, &edtEnding},    {&lblDate1, &datStarting},
      {&lblDate2, &datEnding},      {&lblGltype, &cboGltype},    {&lblLines, &spnLines},
      {&lblSelectby, &rdbDay},      {&lblRemind, &datRemind},    {&lblLetterno, &spnLetterno}};
  for (const auto& [label, control] : labels) label->SetFocusControl(control);
  lblStarting.SetCaption("&Starting:");
  lblEnding.SetCaption("&Ending:");
  lblDate1.SetCaption("St&arting:");
  lblDate2.SetCaption("En&ding:");
  lblGltype.SetCaption("Filter B&y:");
  lblLines.SetCaption("No. Of &Rows:");
  lblSelectby.SetCaption("Select By:");
  lblRemind.SetCaption("Le&tter Date:");
  lblLetterno.SetCaption("Use &Letter:");
  for (TEdit* e : {&edtStarting, &edtEnding}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetOverwriteTyping(true);
  }
  spnFiscal1.SetRange(0, 24);
  spnFiscal2.SetRange(0, 24);
  spnFiscal1.SetValue(0);
  spnFiscal2.SetValue(12);
  spnFiscal1.SetVisible(false);
  spnFiscal2.SetVisible(false);
  grpCriteria.SetCaption("Criteria");
  chkZero.SetCaption("Incl&ude Accounts With No Balances");
  chkUnpaid.SetCaption("Sho&w Summarised Amounts Only");
  chkOrderbyinv.SetCaption("&Order By Invoice Numbers (Detailed Report Only)");
  chkSummary.SetCaption("Summar&y Report");
  chkBydays.SetCaption("A&ge By Days");
  chkBydays.SetChecked(true);
  cmdRemarks.SetCaption("Remar&ks");
  cboGltype.SetStyle(TComboStyle::DropDownList);
  cboGltype.SetItems({kGlTypeFilters.begin(), kGlTypeFilters.end()});
  cboGltype.SetItemIndex(0);
  spnLines.SetRange(1, 99);
  spnLines.SetValue(10);
  grpRemind.SetCaption("Criteria");
  chkLetterhead.SetCaption("Print Letter&head:");
  rdbDay.SetCaption("Da&ys");
  rdbAmt.SetCaption("Am&ount");
  rdbDay.SetChecked(true);
  spnRemindamt.SetRange(1, 999999);
  spnRemindamt.SetValue(60);
  spnLetterno.SetRange(1, 3);
  spnLetterno.SetValue(1);
  cmdChange.SetCaption("Chan&ge");
  grpOutput.SetCaption("Output Options");
  rdbScreen.SetCaption("S&creen");
  rdbPrinter.SetCaption("P&rinter");
  rdbFile.SetCaption("&File");
  rdbEmail.SetCaption("E&mail");
  rdbEmail.SetFont({.Bold = true});
  edtFilename.SetText("REPORT.PDF");
  edtFilename.SetEnabled(false);
  edtFilename.DialogTitle = "Select File Name";
  edtFilename.Filter = "PDF files (*.pdf)|*.PDF|Excel files (*.xls)|*.XLS";
  edtFilename.SaveDialog = true;
  chkInclude.SetCaption("Include Emailed Debtors");
  rdbScreen.SetChecked(true);
  lblRfshcost.SetCaption(" Stock Costs Need To Be Refreshed! ");
  lblRfshcost.SetVisible(false);
  cmdLog.SetCaption("View Lo&g");
  cmdLog.SetVisible(false);
  cmdFormat.SetCaption("For&mat");
  cmdFormat.SetVisible(false);
  cmdOK.SetCaption("&Print");
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  staBar.SetPanels({{.Text = "Ready"}, {.Text = ""}});
  staBar.SetGaugePanel(1);
  staBar.SetGauge(0, 100);
  grpRemind.SetVisible(false);
  // A starting value; FormShow and cmdOKClick take the number of passes from the layout.
  report_->Passes = 1;

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnActivate = [this](TUiComponent&) { FormActivate(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
  // F2 opens the code look-up for the edit that has the key, and the key is zeroed to mark it as
  // handled. `e` is captured by value because the loop variable no longer exists when the handler
  // runs.
  for (TEdit* e : {&edtStarting, &edtEnding})
    e->OnKeyDown = [this, e](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      edtStartingKeyDown(*e);
    };
  for (TEdit* e : {&edtStarting, &edtEnding}) e->OnExit = [this, e](TUiComponent&) { edtStartingExit(*e); };
  chkZero.OnClick = [this](TUiComponent&) { chkZeroClick(); };
  datStarting.OnExit = [this](TUiComponent&) { datStartingExit(true); };
  datEnding.OnExit = [this](TUiComponent&) { datStartingExit(false); };
  spnFiscal1.OnExit = [this](TUiComponent&) { spnFiscal1Exit(true); };
  spnFiscal2.OnExit = [this](TUiComponent&) { spnFiscal1Exit(false); };
  spnLines.OnExit = [this](TUiComponent&) {
    // An emptied box gets its last value back before Value() is read and remembered. Slot 2 of
    // lastSpin_ belongs to this box; slots 0 and 1 belong to the fiscal periods.
    if (Trim(spnLines.Text()).empty()) spnLines.SetValue(lastSpin_[2]);
    lastSpin_[2] = spnLines.Value();
  };
  chkBydays.OnClick = [this](TUiComponent&) { chkBydaysClick(); };
  chkOrderbyinv.OnClick = [this](TUiComponent&) { chkOrderbyinvClick(chkOrderbyinv); };
  chkSummary.OnClick = [this](TUiComponent&) { chkOrderbyinvClick(chkSummary); };
  for (TRadioButton* r : {&rdbScreen, &rdbPrinter, &rdbFile, &rdbEmail})
    r->OnClick = [this](TUiComponent&) { rdbFileClick(); };
  edtFilename.OnExit = [this](TUiComponent&) { edtFilenameExit(); };
  edtFilename.OnButtonClick = [this](TUiComponent&) { edtFilenameClickBtn(); };
  edtFilename.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
  };
  cmdRemarks.OnClick = [this](TUiComponent&) { cmdRemarksClick(); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdChangeClick(); };
  cmdLog.OnClick = [this](TUiComponent&) { cmdLogClick(); };
  cmdFormat.OnClick = [this](TUiComponent&) { cmdFormatClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  // A first arrangement with the visibility set above. FormShow arranges again once the layout has
  // hidden what its code does not use.
  Arrange();
}

TfrmRepdlgr::~TfrmRepdlgr() = default;

// The rows of the visible controls, group by group; hidden groups and boxes take no room.
void TfrmRepdlgr::Arrange() {
  // The old field set goes before the new one is built, so two sets do not hold the same controls
  // at once. Rows are made from the visibility of the moment, which is why the handlers that show
  // or hide something call Arrange again afterwards.
  fields_.reset();
  fields_ = std::make_unique<TFieldSet>();
  TFieldSet& f = *fields_;
  const TFieldGrid& g = f.Grid();
  // A caption label and its field share a place: the label at the caption, the field beside it.
  const auto pair = [&f](TLabel& label, TControl& field, int row, int column, TFieldWidth width) {
    f.Add(label.Caption(), label).At(row, column).CaptionAt(TCaptionPlace::Own);
    f.Add("", field).At(row, column).Width(width);
  };
  if (grpCode.Visible()) {
    pair(lblStarting, edtStarting, 0, 0, TFieldWidth::Code);
    lblEnding.SetVisible(edtEnding.Visible());
    if (edtEnding.Visible()) pair(lblEnding, edtEnding, 0, 1, TFieldWidth::Code);
  }
  if (grpDate.Visible()) {
    const bool both = datEnding.Visible();
    // One date is a day to report on, two are a range; the visibility of the ending date decides
    // the caption and whether its label shows.
    lblDate1.SetCaption(both ? "St&arting:" : "&As At:");
    lblDate2.SetVisible(both);
    pair(lblDate1, datStarting, 0, 0, TFieldWidth::Date);
    if (both) pair(lblDate2, datEnding, 0, 1, TFieldWidth::Date);
  }
  // The counter moves on for visible controls alone and runs on through the type filter and the
  // lines box. With chkZero hidden, for instance, chkUnpaid takes row 0 and no gap is left.
  int row = 0;
  for (TControl* c : std::initializer_list<TControl*>{&chkZero, &chkUnpaid, &chkOrderbyinv, &chkSummary,
                                                      &chkBydays, &cmdRemarks}) {
    if (!c->Visible()) continue;
    TFieldRow& r = f.Add(c->Caption(), *c).At(row++, 0, 2).CaptionAt(TCaptionPlace::Own);
    if (c == &cmdRemarks) r.Width(TFieldWidth::Code);
  }
  lblGltype.SetVisible(cboGltype.Visible());
  lblLines.SetVisible(spnLines.Visible());
  if (cboGltype.Visible()) pair(lblGltype, cboGltype, row++, 0, TFieldWidth::Fill);
  if (spnLines.Visible()) pair(lblLines, spnLines, row++, 0, TFieldWidth::Short);
  if (grpRemind.Visible()) {
    f.Add("Print Letter&head:", chkLetterhead).At(0, 0, 2).CaptionAt(TCaptionPlace::Own);
    f.Add("Select By:", lblSelectby).At(1, 0).CaptionAt(TCaptionPlace::Own);
    f.Add("Da&ys", rdbDay).At(1, 1).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
    f.Add("Am&ount", rdbAmt).At(1, 2).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
    f.Add("", spnRemindamt).Follows().Width(TFieldWidth::Short);
    pair(lblRemind, datRemind, 2, 0, TFieldWidth::Date);
    pair(lblLetterno, spnLetterno, 3, 0, TFieldWidth::Short);
    f.Add("Chan&ge", cmdChange).At(3, 1).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  }
  f.Add("S&creen", rdbScreen).At(0, 0).CaptionAt(TCaptionPlace::Own);
  f.Add(rdbPrinter.Caption(), rdbPrinter).At(0, 1).CaptionAt(TCaptionPlace::Own);
  f.Add("&File", rdbFile).At(1, 0).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  f.Add("", edtFilename).Follows().Units(34);
  if (rdbEmail.Visible()) {
    f.Add("E&mail", rdbEmail).At(2, 0).CaptionAt(TCaptionPlace::Own);
    f.Add("Include Emailed Debtors", chkInclude).At(2, 1).CaptionAt(TCaptionPlace::Own);
  }
  f.Arrange();
  // The code and date groups stack inside the range group.
  std::vector<TControl*> blocks;
  if (grpRange.Visible()) {
    std::vector<TClientSize> inner;
    std::vector<TGroupBox*> shown;
    for (TGroupBox* b : {&grpCode, &grpDate}) {
      if (!b->Visible()) continue;
      inner.push_back(f.NeededSize(*b));
      shown.push_back(b);
    }
    // Stacked as blocks, then moved under the range group's caption.
    const std::vector<TBounds> placed = StackBounds(g, inner);
    // Moves the stacked blocks down to clear the caption. With a GroupTop of 20 and a BlockGap of
    // 8, for example, each inner group would drop by 12. The same shift has to enter `bottom`, or
    // the range group would be too low to hold its last block.
    const int drop = g.GroupTop - g.BlockGap;
    int right = 0, bottom = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      shown[i]->SetBounds(placed[i].Left, placed[i].Top + drop, placed[i].Width, placed[i].Height);
      right = std::max(right, placed[i].Right());
      bottom = std::max(bottom, placed[i].Bottom() + drop);
    }
    grpRange.SetBounds(0, 0, right + g.Right, bottom + g.Bottom);
    blocks.push_back(&grpRange);
  }
  for (TGroupBox* b : {&grpCriteria, &grpRemind, &grpOutput}) {
    if (!b->Visible()) continue;
    const TClientSize s = f.NeededSize(*b);
    // Here the size is what counts; the position is provisional, as the block is handed to
    // LayoutDialog below.
    b->SetBounds(0, 0, s.Width, s.Height);
    blocks.push_back(b);
  }
  if (lblRfshcost.Visible()) blocks.push_back(&lblRfshcost);
  std::vector<TControl*> buttons;
  for (TButton* b : {&cmdLog, &cmdFormat, &cmdOK, &cmdCancel})
    if (b->Visible()) buttons.push_back(b);
  LayoutDialog(*this, g, blocks, buttons);
  // The status bar under the button row, as wide as the form (the row keeps its place).
  for (TControl* b : buttons) b->SetAnchors(akRight | akTop);
  const int top = ClientHeight();
  SetClientSize(ClientWidth(), top + g.ControlHeight);
  staBar.SetBounds(0, top, ClientWidth(), g.ControlHeight);
  // The second panel gets what the first leaves, so rounding opens no gap: a width of 500 gives
  // 333 and 167. The first panel's text is carried over, because Arrange can run after it was
  // changed.
  staBar.SetPanels({{.Text = staBar.Panel(0).Text, .Width = ClientWidth() * 2 / 3},
                    {.Text = "", .Width = ClientWidth() - ClientWidth() * 2 / 3}});
}

// Keeps the template name, the report's template file and the caption of the output group in step.
// It does not load the template; FormActivate, chkZeroClick and cmdOKClick do that.
void TfrmRepdlgr::SetTemplate(const std::string& name) {
  template_ = name;
  report_->SetTemplateFile(template_);
  grpOutput.SetCaption("Output Options (" + UpperCase(template_) + ")");
}

void TfrmRepdlgr::FormShow() {
  // The set-up runs at the first showing alone, and the Tag must hold the report code by then. The
  // order matters: the first fiscal date goes into the layout, the layout decides what is visible,
  // and Arrange and the focus depend on that visibility.
  if (!firstShow_) return;
  firstShow_ = false;
  const int code = static_cast<int>(Tag());
  {
    // Text without a number converts to 0, which the clamp turns into month 1. If the year and
    // month still give no valid date, the first day of the program date's month stands in.
    const int month = std::clamp(std::atoi(PreferValue("fiscalmonth1").c_str()), 1, 12);
    const int year = std::atoi(PreferValue("currentyear").c_str());
    TDateTime d = 0;
    firstFiscal_ = TryEncodeDate(year, month, 1, d) ? d : FirstOfMonth(ProgramDate);
  }
  const auto found = LedgerCodeLayout(code, firstFiscal_);
  // An unknown code ends here, before any of the shared tables is opened for the dialog.
  if (!found) throw std::invalid_argument("the ledger report dialog has no code " + std::to_string(code));
  layout_ = *found;

  // The look-ups the templates read, opened unless already open.
  const bool creditors = layout_.Creditors;
  const TSharedTable tables[] = {{"glac", "qryGlac"},
                                 {"prefer", "qryPrefer"},
                                 {creditors ? "apdata" : "ardata", creditors ? "qryApdata" : "qryArdata"},
                                 {"repctrl", "qryRepctrl"}};
  // opened_ remembers which tables this dialog opened itself, so that FormClose leaves alone those
  // that were open before. FormClose repeats the list in the same order and matches it by index,
  // so a change here needs the same change there.
  for (size_t i = 0; i < 4; ++i) {
    opened_[i] = !SharedOpen(tables[i].Query);
    if (opened_[i]) OpenQueries(tables[i].Table, true);
  }

  SetCaption(layout_.Caption);
  if (frmRepcon) report_->SetPipelines(&frmRepcon->Pipelines());
  report_->SetMainPipeline(layout_.Pipeline);
  report_->Passes = layout_.Passes;
  defaultFile_ = layout_.DefaultFile;
  // This may be null. The SQL is then not saved below, and the built-in data steps throw when
  // printing starts.
  reportQuery_ = FindSharedQuery(layout_.Query);
  // The current month is the default; where the date group shows, the dates remembered for this
  // user and code replace it further down.
  datStarting.SetDate(FirstOfMonth(Now()));
  datEnding.SetDate(EndOfMonth(Now()));

  // Only the groups and boxes of the code show.
  if (!layout_.Email) {
    rdbEmail.SetVisible(false);
    chkInclude.SetVisible(false);
  }
  // An empty range caption stands for a report without a code range. Reminders hide the date
  // group, since they have a letter date of their own, and the outer group shows when at least one
  // of the two inner groups does.
  grpCode.SetVisible(!layout_.RangeCaption.empty());
  grpCode.SetCaption(layout_.RangeCaption);
  grpDate.SetVisible(layout_.Dates != TLedgerDates::None && !layout_.Remind);
  grpDate.SetCaption(layout_.DateCaption);
  datEnding.SetVisible(layout_.Dates == TLedgerDates::Both);
  grpRange.SetVisible(grpCode.Visible() || grpDate.Visible());
  grpRange.SetCaption(layout_.RangesCaption);
  const std::pair<TCheckBox*, const TLedgerBox*> boxes[] = {{&chkZero, &layout_.Zero},
                                                            {&chkUnpaid, &layout_.Unpaid},
                                                            {&chkOrderbyinv, &layout_.Orderbyinv},
                                                            {&chkSummary, &layout_.Summary},
                                                            {&chkBydays, &layout_.Bydays}};
  for (const auto& [box, shown] : boxes) {
    box->SetVisible(shown->Shown);
    if (shown->Shown) box->SetCaption(shown->Caption);
    // Kept leaves the box as the constructor set it; any other value sets it, ticked for On and
    // cleared otherwise.
    if (shown->Tick != TLedgerTick::Kept) box->SetChecked(shown->Tick == TLedgerTick::On);
  }
  cmdRemarks.SetVisible(layout_.Remarks);
  cboGltype.SetVisible(layout_.Gltype);
  spnLines.SetVisible(layout_.Lines);
  if (layout_.Lines) {
    // These reports start at 1 and not at the constructor's 10. lastSpin_ follows, so that
    // emptying the box before a first change brings back 1.
    spnLines.SetValue(1);
    lastSpin_[2] = 1;
  }
  // The stock reports run on the stored costs; a notice and the refresh while they are stale.
  if (layout_.StaleCostsNotice && StockCostsStale()) {
    // The log button takes the caption Refresh here, and its click runs the stock cost refresh.
    lblRfshcost.SetVisible(true);
    cmdLog.SetCaption("Refresh");
    cmdLog.SetVisible(true);
  }
  // One group code, or every group.
  if (layout_.OneGroup) edtEnding.SetVisible(false);
  grpCriteria.SetVisible(!layout_.Remind && (layout_.Remarks || layout_.Gltype || layout_.Lines || layout_.Zero.Shown || layout_.Unpaid.Shown ||
                                             layout_.Orderbyinv.Shown || layout_.Summary.Shown ||
                                             layout_.Bydays.Shown));
  grpRemind.SetVisible(layout_.Remind);
  if (layout_.Remind) datRemind.SetDate(Now());
  rdbPrinter.SetCaption(layout_.PrinterCaption);
  // Taken before a data step can rewrite the text; the guard in cmdOKClick puts this copy back
  // after each run.
  if (reportQuery_) savedSql_ = reportQuery_->SQLText();

  // The template follows the By Days box where the code has two (the box's click switches it).
  template_ = layout_.Template;
  if (!layout_.BydaysTemplate.empty())
    template_ = chkBydays.Checked() ? layout_.BydaysTemplate : layout_.NoBydaysTemplate;
  SetTemplate(template_);
  cmdFormat.SetVisible(ReportDesignUnlocked);

  // A remembered file name wins. Otherwise the default name is put in capitals behind the
  // company's folder, so a default of "ledger.pdf" would end in "/LEDGER.PDF".
  std::string file = LoadDefaultExportFile(std::to_string(code));
  // The current company's folder (not the one the program started in), as the system spells it.
  if (file.empty()) file = SettingsBlock[slot::DataDir].AsString() + "/" + UpperCase(defaultFile_);
  edtFilename.SetText(file);
  if (grpDate.Visible()) {
    const auto [d1, d2] = LoadReportDates(CurrentUserName, std::to_string(code));
    if (datEnding.Visible()) {
      datStarting.SetDate(d1);
      datEnding.SetDate(d2);
    } else {
      datStarting.SetDate(d2);
    }
  }
  Arrange();
  FocusFirstField();
}

void TfrmRepdlgr::FocusFirstField() {
  // Each later call takes the focus from the one before. The starting code therefore gets it when
  // it can, failing that the ending code, and the starting date keeps it when neither code edit
  // can take it. A layout that asks for the output group ends before these attempts.
  if (layout_.Focus == TLedgerFocus::Output) {
    FocusIfCan(rdbScreen);
    return;
  }
  if (layout_.Focus == TLedgerFocus::DateThenRange) FocusIfCan(datStarting);
  FocusIfCan(edtEnding);
  FocusIfCan(edtStarting);
}

void TfrmRepdlgr::FormActivate() {
  // The template is loaded at each activation, and the dialog closes when that fails. closing_ is
  // set before Close, so another activation on the way out does not try the load again.
  if (closing_) return;
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) {
    closing_ = true;
    Close();
  }
}

void TfrmRepdlgr::FormClose() {
  const int code = static_cast<int>(Tag());
  const std::string module = std::to_string(code);
  // Always saves the dates without a condition. WhenValid asks for a visible pair of dates and no
  // marked field, so a range that failed its check is not offered again next time. The export file
  // name is saved in either case.
  const bool remember =
      layout_.Remember == TLedgerRemember::Always ||
      (layout_.Remember == TLedgerRemember::WhenValid && grpDate.Visible() && datEnding.Visible() &&
       marks_.Count() == 0);
  if (remember) SaveReportDates(CurrentUserName, module, datStarting.Date(), datEnding.Date());
  SaveDefaultExportFile(module, edtFilename.Text());
  const bool creditors = layout_.Creditors;
  const char* tables[] = {"glac", "prefer", creditors ? "apdata" : "ardata", "repctrl"};
  // Clearing each flag keeps a second close from closing a table that someone else has opened in
  // the meantime.
  for (size_t i = 0; i < 4; ++i) {
    if (opened_[i]) OpenQueries(tables[i], false);
    opened_[i] = false;
  }
  if (TTabraQuery* age = FindSharedQuery("qryStmtage"); age && layout_.Statement)
    age->Close();
  // The report and its prepared pages go with the dialog.
  report_ = std::make_unique<report::Report>();
}

void TfrmRepdlgr::FormKeyDown(uint16_t& key, TShiftState shift) {
  // Other keys leave at once. After the format key the button row may have gained the Format
  // button, so the form has to be arranged again.
  if (!FormatLockKey(key, shift)) return;
  cmdFormat.SetVisible(ReportDesignUnlocked);
  Arrange();
}

void TfrmRepdlgr::MarkFieldValidity(TControl& field, const std::string& message) {
  // An empty message takes the field's mark away. Print comes back when no marks are left, not as
  // soon as this one field is right.
  cmdOK.SetEnabled(marks_.Mark(field, message) == 0);
}

void TfrmRepdlgr::datStartingExit(bool starting) {
  const int code = static_cast<int>(Tag());
  TDateEdit& field = starting ? datStarting : datEnding;
  // A blank field is settled first, because the checks that follow need a date to compare.
  if (field.IsBlank()) {
    MarkFieldValidity(field, "Date cannot be blank");
    return;
  }
  // A later check of the order marks the exited picker only; both start valid.
  if (layout_.DateRule != TLedgerDateRule::Unordered && layout_.DateRule != TLedgerDateRule::FiscalStart &&
      datEnding.Visible()) {
    // Suppose the starting date was marked for lying after the ending date and the user then
    // corrects the ending date. Without clearing both marks first, the old one would stay on the
    // starting date and keep Print disabled although the range is now in order.
    if (!datStarting.IsBlank()) MarkFieldValidity(datStarting, "");
    if (!datEnding.IsBlank()) MarkFieldValidity(datEnding, "");
  }
  // With one visible date the same value is passed twice, so the test of the order cannot fail on
  // a hidden field.
  MarkFieldValidity(field, LedgerDateCheck(code, starting, false, datStarting.Date(),
                                           datEnding.Visible() ? datEnding.Date() : datStarting.Date(),
                                           firstFiscal_));
}

void TfrmRepdlgr::spnFiscal1Exit(bool first) {
  TSpinEdit& spin = first ? spnFiscal1 : spnFiscal2;
  // An emptied box gets its last value back before the two periods are compared. Equal periods
  // pass, as a report may cover a single period.
  if (Trim(spin.Text()).empty()) spin.SetValue(lastSpin_[first ? 0 : 1]);
  lastSpin_[first ? 0 : 1] = spin.Value();
  std::string message;
  if (spnFiscal1.Value() > spnFiscal2.Value())
    message = first ? "Starting fiscal period must be earlier than or equal to the ending period"
                    : "Ending fiscal period must be later than or equal to the starting period";
  MarkFieldValidity(spin, message);
}

void TfrmRepdlgr::edtStartingKeyDown(TEdit& field) {
  // A cancelled look-up and an empty pick both leave the typed code as it was.
  if (const auto chosen = PickCode(layout_.LookupKind, field.Text()); chosen && !chosen->empty())
    field.SetText(*chosen);
}

void TfrmRepdlgr::chkBydaysClick() {
  // An empty BydaysTemplate means that the code has one template whatever the box says. The switch
  // sets the name; the file is loaded when the form is next activated or when printing starts.
  if (layout_.BydaysTemplate.empty()) return;
  SetTemplate(chkBydays.Checked() ? layout_.BydaysTemplate : layout_.NoBydaysTemplate);
}

void TfrmRepdlgr::chkOrderbyinvClick(TCheckBox& box) {
  // Serves both boxes, so ticking either one clears the other. Should clearing raise a click of
  // its own, that call changes nothing, because its box is no longer checked.
  if (!layout_.SummaryExcludesOrder) return;
  TCheckBox& other = &box == &chkOrderbyinv ? chkSummary : chkOrderbyinv;
  if (box.Checked() && other.Checked()) other.SetChecked(false);
}

void TfrmRepdlgr::rdbFileClick() {
  // Runs for all four output buttons, so moving away from File disables the name again. Enabling
  // comes before the focus, since a disabled edit cannot take it.
  edtFilename.SetEnabled(rdbFile.Checked());
  if (rdbFile.Checked()) FocusIfCan(edtFilename);
}

void TfrmRepdlgr::edtFilenameExit() {
  // The normalised name is written back even when it is in error, so the mark belongs to the text
  // the user sees. The flag from the browse button stays set until a name passes, and the data
  // folder is restored at that point.
  const OutputFile f = NormaliseOutputFile(edtFilename.Text(), defaultFile_);
  edtFilename.SetText(f.Name);
  MarkFieldValidity(edtFilename, f.Error);
  if (f.Error.empty() && fileDialogUsed_) {
    RestoreDataDir(SettingsBlock[slot::DataDir].AsString());
    fileDialogUsed_ = false;
  }
}

void TfrmRepdlgr::edtFilenameClickBtn() {
  // Set before the dialog opens, so that even a cancelled browse leads to the restore at the next
  // exit with a valid name. A chosen name is checked at once, as if the edit had been left.
  fileDialogUsed_ = true;
  if (BrowseOutputFile(edtFilename)) edtFilenameExit();
}

void TfrmRepdlgr::cmdRemarksClick() {
  if (CheckModuleAccess(code::StatementRemarksChange, false, "")) RunScreen("TfrmStmtremarks", 0);
  FocusFirstField();
}

void TfrmRepdlgr::cmdChangeClick() {
  if (!CheckModuleAccess(code::ReminderLetterTextChange, false, "")) return;
  // The letter screen is run by name and gets no letter number as an argument, so the number must
  // be in the settings block before it starts.
  SettingsBlock[slot::ReminderLetterNo] = Variant(static_cast<int32_t>(spnLetterno.Value()));
  RunScreen("TfrmChgLetter", 0);
}

void TfrmRepdlgr::cmdLogClick() {
  if (CheckModuleAccess(code::RefreshStockCosts, false, "")) {
    // Cleared first, so that a true value afterwards comes from this refresh and not from an
    // earlier one. When it stays false, the notice and the button remain for another try.
    SettingsBlock[slot::StockRefreshLogReady] = Variant(false);
    RunScreen("TfrmRfshstk", code::RefreshStockCosts);
    if (SettingsBlock[slot::StockRefreshLogReady].AsBoolean()) {
      lblRfshcost.SetVisible(false);
      cmdLog.SetVisible(false);
      Arrange();
    }
  }
  FocusFirstField();
}

// The reports that value stock on its stored costs, with movements posted since the last
// refresh in the range: Yes refreshes them as the refresh's own screen does (its access check,
// window and log) before printing; No, a refusal of the access or a refresh that did not end
// prints them as they are, the heading saying so. False when the costs stay stale.
bool TfrmRepdlgr::CostsBroughtUpToDate() {
  // The test covers the codes of this run, so code1_ and code2_ must be set before the call.
  if (!StockCostsOutOfDate(code1_, code2_)) return true;
  if (MessageDlg("Stock costs are not up to date. Refresh them now?", TMsgDlgType::Confirmation, mbYesNo,
                 TModalResult::Yes) != TModalResult::Yes)
    return false;
  if (!CheckModuleAccess(code::RefreshStockCosts, false, "")) return false;
  // The same exchange as in cmdLogClick: clear the flag, run the screen, then read whether the
  // refresh came to its end.
  SettingsBlock[slot::StockRefreshLogReady] = Variant(false);
  RunScreen("TfrmRfshstk", code::AutoRunChanged);
  if (!SettingsBlock[slot::StockRefreshLogReady].AsBoolean()) return false;
  // The notice follows the company's flag and not the range tested above. It can therefore stay on
  // the form although the refresh ended and the method returns true.
  if (!StockCostsStale()) {
    lblRfshcost.SetVisible(false);
    cmdLog.SetVisible(false);
    Arrange();
  }
  return true;
}

void TfrmRepdlgr::cmdFormatClick() {
  OpenTemplateDesigner(template_, layout_.Pipeline);
  FocusFirstField();
}

OutputChoice TfrmRepdlgr::Choice() const {
  return OutputChoiceOf(rdbPrinter, rdbFile, rdbEmail, edtFilename);
}

// The data step of the ledgers, the statement and the ageing.
bool TfrmRepdlgr::ProduceOwn() {
  const int code = static_cast<int>(Tag());
  // Thrown and not shown as a message, because the user cannot put a missing query right. The
  // guard in cmdOKClick still restores the dialog when the exception unwinds through it.
  if (!reportQuery_) throw std::logic_error("the report query " + layout_.Query + " is missing");
  if (layout_.Statement) {
    // One statement run at a time may hold the lock of a data folder. It is kept in a member
    // because it has to outlast this method and cover the printing as well; the guard in
    // cmdOKClick releases it.
    stmtLock_ = TStatementRunLock::TryAcquire(SettingsBlock[slot::DataDir].AsString());
    if (!stmtLock_) {
      ShowInformation(SStatementRunBusy);
      return false;
    }
  }
  TLedgerRun run;
  run.Code = code;
  run.Code1 = code1_;
  run.Code2 = code2_;
  run.Date1 = datStarting.Date();
  run.Date2 = datEnding.Date();
  run.Unpaid = chkUnpaid.Checked();
  run.Orderbyinv = chkOrderbyinv.Checked();
  run.Summary = chkSummary.Checked();
  run.Zero = chkZero.Checked();
  const TLedgerOutcome outcome = ProduceLedgerData(
      run, *reportQuery_, [this](const std::string& text) { staBar.SetPanelText(0, text); });
  // Finding nothing at the start and finding nothing after processing have separate messages. Any
  // outcome but Ready returns false, which stops cmdOKClick before the template is loaded.
  if (outcome == TLedgerOutcome::NoData) ShowInformation(SNoDataInCriteria);
  if (outcome == TLedgerOutcome::NoDataAfter) ShowInformation(SNoDataAfterProcessing);
  return outcome == TLedgerOutcome::Ready;
}

void TfrmRepdlgr::FillRun(TReportRun& run) const {
  // Fills the part of a run that the general-ledger, stock and list steps share; each of them adds
  // its own options afterwards. The codes come from code1_ and code2_, which hold the range after
  // its defaults were applied, and not from the edits.
  run.Code = static_cast<int>(Tag());
  run.Code1 = code1_;
  run.Code2 = code2_;
  run.Date1 = datStarting.Date();
  run.Date2 = datEnding.Date();
  run.Zero = chkZero.Checked();
}

// The data step of the general-ledger reports.
bool TfrmRepdlgr::ProduceGl() {
  const int code = static_cast<int>(Tag());
  if (!reportQuery_) throw std::logic_error("the report query " + layout_.Query + " is missing");
  // Without a retained-earnings account the carried profit-and-loss balances would be lost.
  if (NeedsRetainedEarnings(code) && !CheckRetainedEarningsCode()) return false;
  TGlReportRun run;
  FillRun(run);
  // With the type filter hidden, TypeKey keeps its initial value and the text of the box plays no
  // part.
  if (cboGltype.Visible()) run.TypeKey = GlTypeFilterKey(cboGltype.Text());
  run.Unpaid = chkUnpaid.Checked();
  run.Orderbyinv = chkOrderbyinv.Checked();
  run.Summary = chkSummary.Checked();
  run.FirstFiscal = firstFiscal_;
  const TLedgerOutcome outcome = ProduceGlReportData(
      run, *reportQuery_, [this](const std::string& text) { staBar.SetPanelText(0, text); });
  if (outcome != TLedgerOutcome::Ready) ShowInformation(SNoDataInCriteria);
  return outcome == TLedgerOutcome::Ready;
}

// The data step of the stock reports.
bool TfrmRepdlgr::ProduceStock() {
  if (!reportQuery_) throw std::logic_error("the report query " + layout_.Query + " is missing");
  TStockReportRun run;
  FillRun(run);
  run.Labels = static_cast<int>(spnLines.Value());
  // Settled by cmdOKClick before the data step starts, so the step need not ask about the refresh
  // again.
  run.CostsNotRefreshed = costsNotRefreshed_;
  const TLedgerOutcome outcome = ProduceStockReportData(
      run, *reportQuery_, [this](const std::string& text) { staBar.SetPanelText(0, text); });
  if (outcome != TLedgerOutcome::Ready) ShowInformation(SNoDataInCriteria);
  return outcome == TLedgerOutcome::Ready;
}

// The data step of the asset, expense-claim and warranty lists.
bool TfrmRepdlgr::ProduceList() {
  if (!reportQuery_) throw std::logic_error("the report query " + layout_.Query + " is missing");
  TListReportRun run;
  FillRun(run);
  if (ProduceListReportData(run, *reportQuery_) == TLedgerOutcome::Ready) return true;
  ShowInformation(SNoDataInCriteria);
  return false;
}

void TfrmRepdlgr::edtStartingExit(TEdit& field) {
  // The conversion comes first, so that what stands in the edit afterwards is the text any later
  // step reads.
  if (layout_.Barcodes) field.SetText(StockCodeOrBarcode(field.Text()));
  // The one group must be in the chart of accounts.
  if (layout_.OneGroup && &field == &edtStarting)
    MarkFieldValidity(field, GroupCodeFieldCheck(Trim(field.Text())));
}

void TfrmRepdlgr::chkZeroClick() {
  // An empty ZeroTemplate means that the box does not choose a template. Otherwise the new one is
  // loaded at once, unlike with the By Days box, and a failed load closes the dialog as in
  // FormActivate.
  if (layout_.ZeroTemplate.empty()) return;
  SetTemplate(chkZero.Checked() ? layout_.ZeroTemplate : layout_.NoZeroTemplate);
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) {
    closing_ = true;
    Close();
  }
}

// Debtors who receive this document by e-mail (opted in and with an address) are left out.
bool TfrmRepdlgr::FilterEmailedDebtors(const TLedgerEmailKind& kind) {
  TTabraQuery& query = *reportQuery_;
  staBar.SetPanelText(0, "Filtering ...");
  const std::string dataDir = SettingsBlock[slot::DataDir].AsString();
  const std::string table = SettingsBlock[slot::TempTable(6)].AsString();
  // The rows are copied to a temporary table and the query is then pointed at that copy, so the
  // data step's own SQL need not be changed. The cursor goes to the first row before the copy, and
  // the query is closed before its text is replaced.
  query.First();
  query.SaveToTable(dataDir, table);
  query.Close();
  // A row stays when its code is found among the debtors who are not served by e-mail. A code
  // without any debtor record drops out too, because the inner select does not return it.
  query.SetSQLText("select * from \"" + dataDir + "\\" + table +
                   "\" where arpcode in (select arpcode from ardata b where not (" +
                   EmailedPartyCondition("b", kind.Flag) + ")) ");
  query.Open();
  if (!query.Eof()) return true;
  staBar.SetPanelText(0, "Completed");
  ShowInformation("No data available after filtering out debtors who are emailed documents");
  return false;
}

// Print: the common head, the code's data step and the output stage; the dialog is put back
// whatever happens.
void TfrmRepdlgr::cmdOKClick() {
  // Print is disabled while a mark stands, and the test here also stops a call that does not come
  // from the button.
  if (marks_.Count() > 0) return;
  const int code = static_cast<int>(Tag());
  // OnProduce, when set on this dialog, comes first, then the built-in code groups, then the
  // registered producers. Registering a producer for a code that a built-in group claims therefore
  // has no effect.
  TLedgerReportProducer produce = OnProduce;
  if (!produce) {
    if (IsLedgerDataCode(code)) {
      produce = [](TfrmRepdlgr& d) { return d.ProduceOwn(); };
    } else if (IsGlReportCode(code)) {
      produce = [](TfrmRepdlgr& d) { return d.ProduceGl(); };
    } else if (IsStockReportCode(code)) {
      produce = [](TfrmRepdlgr& d) { return d.ProduceStock(); };
    } else if (IsListReportCode(code)) {
      produce = [](TfrmRepdlgr& d) { return d.ProduceList(); };
    } else if (const auto it = Producers().find(code); it != Producers().end()) {
      produce = it->second;
    }
  }
  if (!produce) {
    ShowInformation(SReportNotBuilt);
    return;
  }
  const OutputChoice choice = Choice();
  // Reset ahead of the questions, so a run the user calls off does not keep the count of the run
  // before.
  lastQueued_ = 0;
  if (!ConfirmOverwrite(choice)) return;
  ResetReportVariables();
  // Must come before the cost check on the next line and before the data step, as both read code1_
  // and code2_.
  std::tie(code1_, code2_) = RangeDefaults(edtStarting.Text(), edtEnding.Text());
  costsNotRefreshed_ = layout_.StaleCostsNotice && !CostsBroughtUpToDate();
  // This is null for a code without an e-mail form. It matters for the other outputs too, since it
  // tells the filter further down which debtors already get the document by e-mail.
  const TLedgerEmailKind* emailKind = LedgerEmailKind(code);
  const bool email = choice.Kind == OutputKind::Email && emailKind;
  if (email && !ConfirmNo(std::string("Are you sure you want to EMAIL the ") + emailKind->Question + "(s)?"))
    return;
  PrintSelection selection;
  // Records what the user could see and choose; hidden groups and a hidden ending date stay out of
  // the log row.
  if (grpCode.Visible()) selection.Range = std::make_pair(edtStarting.Text(), edtEnding.Text());
  if (grpDate.Visible()) {
    if (datEnding.Visible()) {
      selection.Date1 = datStarting.Date();
      selection.Date2 = datEnding.Date();
    } else {
      selection.Date1 = datStarting.Date();
    }
  }
  // Written before the data step, so a run that finds no data is logged as well.
  WriteUserLog(Caption(), "PRINT", PrintRemarks(selection, choice));

  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  SetEnabled(false);
  TCursorGuard hourglass;
  staBar.SetPanelText(0, "Extracting ...");
  // The destructor runs on each way out from here, be it an early return, an exception or the
  // normal end. Being declared after the cursor guard, it runs before that guard, so the dialog is
  // usable again by the time the hourglass goes. A new early return below needs no tidying of its
  // own.
  struct Restore {
    TfrmRepdlgr& f;
    ~Restore() {
      f.stmtLock_.reset();
      if (f.reportQuery_) {
        // Closed before its text is put back. Without this the next run would start from the SQL
        // that this run left behind.
        f.reportQuery_->Close();
        f.reportQuery_->SetSQLText(f.savedSql_);
      }
      if (TTabraQuery* age = FindSharedQuery("qryStmtage"); age && age->Active()) age->Close();
      // Switched on after the data step for the printing stage and off again here, whichever way
      // the run ended.
      SettingsBlock[slot::DetailSyncOn] = Variant(false);
      f.staBar.SetGauge(0, 100);
      f.staBar.SetPanelText(0, "Ready");
      f.SetEnabled(true);
      // Follows the marks and is not simply set to true, so a field in error still blocks Print
      // after a run.
      f.cmdOK.SetEnabled(f.marks_.Count() == 0);
      f.cmdCancel.SetEnabled(true);
      // Comes after the form is enabled again, because a control on a disabled form cannot take
      // the focus.
      f.FocusFirstField();
    }
  } restore{*this};
  {
    // The data step is one unit of work: its tables stay open between its statements.
    TCompanyWorkScope scope;
    if (!produce(*this)) return;
    // A run to screen, printer or file leaves out the debtors served by e-mail unless the include
    // box is ticked. An e-mail run skips the filter, which would remove the very debtors it is
    // meant for.
    if (emailKind && !email && !chkInclude.Checked() && reportQuery_ && !FilterEmailedDebtors(*emailKind))
      return;
  }

  staBar.SetGauge(100, 100);
  staBar.SetPanelText(0, "Printing ...");
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) return;
  // Set again after the load, so that the layout's pipeline and passes hold whatever the template
  // brought with it.
  report_->SetMainPipeline(layout_.Pipeline);
  report_->Passes = layout_.Passes;
  // The trend report's charts are filled by the container's handler before each account.
  if (layout_.TrendCharts && frmRepcon) frmRepcon->AttachTrend(*report_, "grpHeader");
  // The statement's ageing row follows the debtor printed, on every device and in the e-mail.
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  if (email) {
    staBar.SetPanelText(0, "Generating PDF Files...");
    // Works on the report query while it is still open, so it has to finish before the guard
    // closes it. Mind the order of the last two arguments: the ending date goes in ahead of the
    // starting date.
    lastQueued_ = PrepareEmailPdfs(*report_, *reportQuery_, emailKind->Kind, nullptr, datEnding.Date(),
                                   datStarting.Date());
    TellQueuedWithoutSender(lastQueued_);
    return;
  }
  // The output is chosen before the report is reset and printed. The message about a written file
  // depends on Print returning true.
  SetReportOutput(*report_, choice);
  report_->Reset();
  if (report_->Print()) TellFileWritten(choice);
}

}  // namespace tb
