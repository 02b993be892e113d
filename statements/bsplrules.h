// The rules of the statement form that need no window: the month ended and its limit, the
// period labels, the preferences kept on close, the user-log remark, and the statement run from
// the options to the printed report (compute, lay out, write, suppress zeroes, print).
#pragma once

#include <string>

#include "platform/report/report.h"
#include "reports/repout.h"
#include "statements/bsplcalc.h"
#include "statements/bspllayout.h"

namespace tb::statements {

inline constexpr const char* SBlankReportTitle = "Report title cannot be blank";
inline constexpr const char* SDefaultPlTitle = "PROFIT AND LOSS ACCOUNT";

// The last day of the typed date's month; no date (0) gives the program date's month.
TDateTime MonthEndedOf(TDateTime typed, TDateTime programDate);
// The first fiscal date: the first of fiscalMonth1 in currentYear.
TDateTime FirstFiscalDate(int fiscalMonth1, int currentYear);
// The latest month ended allowed: the last day of the month 23 months after the first fiscal date.
TDateTime LatestMonthEnded(TDateTime firstFiscal);
// "" when the month ended is allowed, else "Date cannot be later than dd/mm/yyyy".
std::string MonthEndedHint(TDateTime monthEnded, TDateTime firstFiscal);

// The form's three period labels for the month ended.
struct TPeriodLabels {
  std::string YtdFrom;      // dd/mm/yyyy
  std::string TwelveFrom;   // "From dd/mm/yyyy"
  std::string CompareFrom;  // "From dd/mm/yyyy"
};
TPeriodLabels PeriodLabels(TDateTime monthEnded, int ytdMonths, int compareMonths);

// "Month Ended: dd/mm/yyyy, " + "SCR", "PRINTER" or "FILE: " + name.
std::string StatementRemarks(TDateTime monthEnded, const OutputChoice& choice);

// Keeps the options in the preferences row (values bound); a failure is ignored.
void SaveStatementPreferences(bool balanceSheet, bool grouping, bool caps, const std::string& title);

struct TStatementRun {
  TStatementOptions Calc;
  TLayoutOptions Layout;
  bool SkipZeroes = true;
  OutputChoice Output;
};

enum class TRunOutcome { Printed, NotPrinted, NoData, Refused };
struct TRunResult {
  TRunOutcome Outcome = TRunOutcome::NotPrinted;
  std::string Message;  // Refused: the refusal; NoData: SNoDataAfterProcessing
  bool Error = false;   // the refusal is an error rather than a warning
};

// The run of one statement. The statement query gets its text back afterwards, also on failure.
// `goingAhead` is called once the run has passed its refusal checks, before anything is
// computed: the place of the run's user-log row, so that a refused run is never logged.
TRunResult RunStatement(const TStatementRun& run, report::Report& report, report::PipelineRegistry& pipelines,
                        const TStatementProgress& progress = {}, const std::function<void()>& goingAhead = {});

}  // namespace tb::statements
