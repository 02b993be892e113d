/*
 * Decides what an adjustment and its lines may hold, and builds the captions, without touching a
 * form or the database. Callers pass in the facts, such as the records found with a number or the
 * date limits. A check returns the message to show, or an empty string when the value is right.
 */
#include "documents/rctdetrules.h"

#include <cmath>

#include "app/checks/docchange.h"
#include "app/helpers/rounding.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {


// Whole days: the date edits hold dates, the settings may carry a time of day.
double Day(TDateTime d) { return std::floor(static_cast<double>(d)); }

}  // namespace

double LineTotal(double unitamt, double qty) { return RoundAmount(2, false, unitamt * qty); }

// Each quantity is rounded before it is added, so three lines of 0.004 count as 0 and not as 0.01.
// An empty list gives the message too.
std::string LinesMessage(const std::vector<double>& quantities) {
  double sum = 0;
  for (double q : quantities) sum += RoundAmount(2, false, q);
  return RoundAmount(2, false, sum) == 0 ? SAdjustmentNoAmounts : "";
}

std::string LineCountText(int count) { return std::to_string(count) + " item" + (count == 1 ? "" : "s"); }

std::string AddLineRefusal(int lines) { return lines >= kMaxAdjustmentLines ? SAdjustmentMaxLines : ""; }

std::string AdjustmentDescMessage(const std::string& desc, bool adding) {
  return !adding && Trim(desc).empty() ? SFieldBlank : "";
}

// When record 7 is changed, finding {7} is fine, while {9} or {7, 9} is a duplicate. In Add any
// record found is one, and own is ignored.
std::string AdjustmentNumberMessage(const std::string& number, bool adding, bool autoAssignOnly,
                                    const std::vector<int32_t>& found, int32_t own) {
  if (Trim(number).empty()) return adding || autoAssignOnly ? "" : SFieldBlank;
  if (autoAssignOnly) return "";
  const bool duplicate = found.size() > 1 || (found.size() == 1 && (adding || found.front() != own));
  return duplicate ? SAdjustmentDuplicateNumber : "";
}

// The first limit broken gives the message. Range ends are included and compared as whole days, so
// a time of day in a setting cannot shut out its own date.
std::string AdjustmentDateMessage(TDateTime date, const TEntryDateFacts& f) {
  const double d = Day(date);
  if (d < Day(f.EntryFrom) || d > Day(f.EntryTo)) {
    return "Date is not within the preference's allowed date range of " + DmyText(f.EntryFrom) + " to " +
           DmyText(f.EntryTo);
  }
  if (!f.AllowPrevYearUpdates && d < Day(f.FiscalYearStart)) return "Date cannot be earlier than " + DmyText(f.FiscalYearStart);
  if (f.BatchesOn && (d < Day(f.BatchStart) || d > Day(f.BatchEnd))) {
    return "Date is not within the batch's date range of " + DmyText(f.BatchStart) + " to " + DmyText(f.BatchEnd);
  }
  // The lock date itself is locked; the day after is the first one accepted.
  if (f.GstLockOn && d <= Day(f.GstLockDate)) {
    return GstLockedDateMessage(f.GstLockDate);
  }
  return "";
}

std::string QuantityMessage(double qty) { return qty > 0 ? "" : SQuantityNotPositive; }

// Only an increase needs a price.
std::string UnitPriceMessage(TAdjKind kind, double unitamt) {
  return kind == TAdjKind::Increase && !(unitamt > 0) ? SUnitPriceZero : "";
}

std::string AdjustmentCaption(TEntryMode mode, int count, bool drilldown, const std::string& batchId) {
  std::string caption = std::string(TEntryForm::ModeWord(mode)) + " Stock Adjustment Data";
  if (mode == TEntryMode::Add) return caption + " (Count: " + std::to_string(count) + ")";
  if (drilldown) caption += " (Batch ID: " + batchId + ")";
  return caption;
}

std::string AdjustmentLineCaption(TEntryMode mode, int count) {
  std::string caption = std::string(TEntryForm::ModeWord(mode)) + " Stock Adjustment Details";
  if (mode == TEntryMode::Add) caption += " (Count: " + std::to_string(count) + ")";
  return caption;
}

}  // namespace tb::documents
