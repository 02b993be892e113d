// What the ledger report dialog (TfrmRepdlgr) shows and uses for each of its 49 module codes:
// caption, data query and pipeline, template, default output file, the code range's caption and
// look-up kind, the dates shown, the criteria boxes with their captions, and whether the
// document may go out by e-mail. Pure data; the dialog applies it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

// The date controls of a code.
enum class TLedgerDates : uint8_t {
  None,  // grpDate hidden
  Both,  // Starting and Ending
  AsAt,  // the starting picker only, labelled "&As At:"
};

// What the dialog does to a criteria box's tick when it shows.
enum class TLedgerTick : uint8_t { Kept, On, Off };

// A criteria box shown by a code, with its caption.
struct TLedgerBox {
  bool Shown = false;
  std::string Caption;
  TLedgerTick Tick = TLedgerTick::Kept;  // also for a box the code does not show
};

// How a code's dates are checked when a picker is left.
enum class TLedgerDateRule : uint8_t {
  Ordered,       // the starting date not after the ending date
  Unordered,     // not checked for order (ageing, "As At" lists)
  FiscalStart,   // not before the first fiscal date (group report)
  TwelveMonths,  // ordered, from the first day of a month to the last day of the twelfth
};

// The control that takes the focus at showing and after a run.
enum class TLedgerFocus : uint8_t {
  Range,        // the range fields
  DateThenRange,
  Output,       // the output choice (codes without a range)
};

// When the dialog keeps the user's dates at closing.
enum class TLedgerRemember : uint8_t {
  WhenValid,  // both dates shown and no field marked wrong
  Always,
  Never,
};

struct TLedgerCodeLayout {
  int Code = 0;
  std::string Caption;
  std::string Query;     // the shared report query of the query modules
  std::string Pipeline;  // the report's pipeline
  std::string Template;
  std::string DefaultFile;
  std::string RangeCaption;  // grpCode's caption; empty: the range is hidden
  int32_t LookupKind = 0;    // F2 in the range fields
  TLedgerDates Dates = TLedgerDates::Both;
  std::string DateCaption = "Dates";
  // chkZero, chkUnpaid, chkOrderbyinv, chkSummary, chkBydays.
  TLedgerBox Zero, Unpaid, Orderbyinv, Summary, Bydays;
  bool Remarks = false;   // cmdRemarks (statement)
  bool Remind = false;    // grpRemind in place of the dates and criteria (reminder letters)
  bool Email = false;     // rdbEmail and chkInclude
  std::string PrinterCaption = "P&rinter";
  bool Creditors = false; // the creditors' side of a shared query
  bool Gltype = false;    // cboGltype, the GL type filter
  bool Lines = false;     // spnLines, labels per item (barcodes)
  std::string RangesCaption = "Selection Ranges";  // grpRange's caption
  int Passes = 1;         // the report's passes
  bool Statement = false; // the statement run lock; its ageing rows go with the dialog
  // The template follows the By Days box (ageing), or the first box, reloaded (stock data list);
  // empty: the code's one template.
  std::string BydaysTemplate, NoBydaysTemplate;
  std::string ZeroTemplate, NoZeroTemplate;
  bool StaleCostsNotice = false;  // a notice and the refresh while stock costs are stale
  bool OneGroup = false;          // a single group code, checked against the chart; no ending code
  bool Barcodes = false;          // the range fields take a barcode for its stock code
  bool SummaryExcludesOrder = true;  // chkOrderbyinv and chkSummary untick each other
  bool TrendCharts = false;       // the container fills the trend charts before each account
  TLedgerDateRule DateRule = TLedgerDateRule::Ordered;
  TLedgerFocus Focus = TLedgerFocus::Range;
  TLedgerRemember Remember = TLedgerRemember::WhenValid;
};

// The layout of a code; nullopt for a code the dialog does not serve. `firstFiscalDate` is
// printed into the group report's caption.
std::optional<TLedgerCodeLayout> LedgerCodeLayout(int code, TDateTime firstFiscalDate);
// Every code the dialog serves, in the order of the code tables.
const std::vector<int>& LedgerReportCodes();

// The e-mailed debtor documents of the dialog: kind of the PDF queue, question word, opt-in flag.
struct TLedgerEmailKind {
  const char* Kind;      // "stmt", "rmd", "payh"
  const char* Question;  // "Are you sure you want to EMAIL the <...>(s)?"
  const char* Flag;      // ardata's opt-in column
};
const TLedgerEmailKind* LedgerEmailKind(int code);

// How a code's dates are checked (Ordered for a code the dialog does not serve).
TLedgerDateRule LedgerDateRule(int code);
// The codes whose two dates are not checked for order (ageing, "As At" lists).
bool LedgerDatesUnordered(int code);

}  // namespace tb
