/*
 * Works out the dates, labels and log text of the statement form and runs one statement from its
 * options to the print. The date functions drop the time of day and count in whole months, so
 * their results compare as plain days. RunStatement computes the source, lays it out, writes the
 * table, takes out zero rows, writes the control row and prints, in that order, since each step
 * reads what the one before left. The shared query qryBspl gets its own text back however the run
 * ends.
 */
#include "statements/bsplrules.h"

#include <cmath>
#include <cstdio>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/helpers/datearith.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "statements/bsplout.h"

namespace tb::statements {

namespace {

std::string ShortDate(TDateTime d) {
  const TYmd y = SplitDate(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", y.Day, y.Month, y.Year);
  return buf;
}

// The day number is taken off and one added back: 15 March less 15 plus 1 is 1 March.
TDateTime FirstOfMonth(TDateTime d) { return std::floor(d) - DayOfMonth(d) + 1; }

}  // namespace

TDateTime MonthEndedOf(TDateTime typed, TDateTime programDate) {
  return std::floor(LastDayOfMonth(typed == 0 ? programDate : typed));
}

TDateTime FirstFiscalDate(int fiscalMonth1, int currentYear) {
  // A fiscal month outside 1 to 12, such as the 0 of an unset preference, counts as January.
  return EncodeDate(currentYear, fiscalMonth1 < 1 || fiscalMonth1 > 12 ? 1 : fiscalMonth1, 1);
}

TDateTime LatestMonthEnded(TDateTime firstFiscal) {
  // The first fiscal month counts as one of the 24: from 01/04/2024, 23 months on is March 2026,
  // so the limit is 31/03/2026.
  return std::floor(LastDayOfMonth(AddMonths(firstFiscal, 23)));
}

std::string MonthEndedHint(TDateTime monthEnded, TDateTime firstFiscal) {
  const TDateTime latest = LatestMonthEnded(firstFiscal);
  return std::floor(monthEnded) > latest ? "Date cannot be later than " + ShortDate(latest) : "";
}

TPeriodLabels PeriodLabels(TDateTime monthEnded, int ytdMonths, int compareMonths) {
  const TDateTime first = FirstOfMonth(monthEnded);
  TPeriodLabels l;
  // The month ended is itself one of the months counted, hence the minus 1: 12 months to March
  // 2024 begin on 01/04/2023.
  l.YtdFrom = ShortDate(SubtractMonths(first, ytdMonths - 1));
  l.TwelveFrom = "From " + ShortDate(SubtractMonths(first, 11));
  l.CompareFrom = "From " + ShortDate(SubtractMonths(first, compareMonths - 1));
  return l;
}

std::string StatementRemarks(TDateTime monthEnded, const OutputChoice& choice) {
  std::string device = "SCR";
  if (choice.Kind == OutputKind::Printer) device = "PRINTER";
  else if (choice.Kind == OutputKind::File || choice.Kind == OutputKind::Email) device = "FILE: " + choice.FileName;
  return "Month Ended: " + ShortDate(monthEnded) + ", " + device;
}

void SaveStatementPreferences(bool balanceSheet, bool grouping, bool caps, const std::string& title) {
  try {
    // Each statement keeps its own columns: the title is stored for profit and loss only, the
    // capitals option for the balance sheet only.
    if (balanceSheet)
      ExecSqlReportLocks("update prefer set grpbs=:lGrouping, capsbs=:lCaps",
                         {{"lGrouping", Variant(grouping)}, {"lCaps", Variant(caps)}});
    else
      ExecSqlReportLocks("update prefer set pltitle=:cTitle, grppl=:lGrouping",
                         {{"cTitle", Variant(title)}, {"lGrouping", Variant(grouping)}});
  } catch (const std::exception&) {
    // the options are a convenience: the form closes all the same
  }
}

TRunResult RunStatement(const TStatementRun& run, report::Report& report, report::PipelineRegistry& pipelines,
                        const TStatementProgress& progress, const std::function<void()>& goingAhead) {
  TRunResult result;
  TTabraQuery* bspl = FindSharedQuery("qryBspl");
  const std::string savedSql = bspl ? bspl->SQLText() : "";
  // Called by hand on each way out, so a new early return needs it too. The query is closed before
  // its text is replaced.
  auto restore = [&] {
    if (!bspl) return;
    bspl->Close();
    bspl->SetSQLText(savedSql);
  };
  try {
    TStatementSource source;
    try {
      // A refusal becomes a result with its message; any other exception reaches the outer catch,
      // which restores the query and passes it on.
      source = ComputeStatement(run.Calc, progress, goingAhead);
    } catch (const ERefusal& e) {
      restore();
      result.Outcome = TRunOutcome::Refused;
      result.Message = e.what();
      result.Error = e.Kind == TMsgDlgType::Error;
      return result;
    }
    TLayoutOptions layoutOptions = run.Layout;
    // The output choice decides this, whatever run.Layout held; Email does not count as a file
    // here.
    layoutOptions.ToFile = run.Output.Kind == OutputKind::File;
    const TStatementLayout layout = IsBalanceSheet(run.Calc.Kind) ? LayoutBalanceSheet(source, layoutOptions)
                                                                  : LayoutProfitLoss(source, layoutOptions);
    WriteStatementTable(layout);
    // With SkipZeroes off the suppression is not run at all, so a statement of nothing but zeroes
    // still prints. A false answer from it ends the run before the control row is touched.
    if (run.SkipZeroes && !SuppressZeroRows(run.Calc.Kind)) {
      restore();
      result.Outcome = TRunOutcome::NoData;
      result.Message = SNoDataAfterProcessing;
      return result;
    }
    // The template heads its pages from the report control row (company name, title, period,
    // which columns): the row is written into the open query the template reads, so the print
    // holds that query and the preferences open whatever screen opened the statement.
    const TQueriesHeld control{"prefer", "repctrl"};
    SaveStatementControl(source, layout, layoutOptions);
    result.Outcome = PrintStatement(report, pipelines, run.Calc.Kind, run.Output) ? TRunOutcome::Printed
                                                                                  : TRunOutcome::NotPrinted;
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

}  // namespace tb::statements
