// ExtractGstTaxes: the GST of one taxable period of up to twelve months, month by month per tax
// code, from the general ledger and the six priced document kinds that carry GST. The GST-03
// return, the supply/expense tax analysis and the annual adjustment report run it, then read
// its three company tables:
//
//  - xsecomp: the tax-code work set (one row per tax code, amt1..amt12 / txamt1..txamt12 the
//    month columns counted from the starting month, amt13 / txamt13 the whole period) with the
//    extra rows "bdrlf" (-1), "bdrcv" (-2) and "cga" (-3) when the ledger holds such lines;
//  - xouttax: the output tax of debtor documents by reported industry (MSIC) code: five code
//    rows (filled with the default code and "00000") and "others";
//  - xirrcomp: the recovery ratio and exempt share per month column and for the period, and the
//    TX-N43 input tax claimable under the de minimis rule.
//
//   TGstPeriod p{start, end, edtMsic.Text()};
//   p.Status = [&](const std::string& s) { staBar.SetPanelText(0, s); };
//   bool found = ExtractGstTaxes(*FindSharedQuery("qrySuppexp"), p);
//
// The three tables are shared by every workstation of the company: one extraction runs at a time
// per company (a lock on a file of the data directory, held for the run); a second one raises
// EGstExtractionBusy. A period of more than twelve months is refused (EGstPeriodTooLong).
// Imported-goods ledger lines are held back from the saved table and added to the open work set
// only (the analysis prints it). User-interface thread (or a modal job's worker).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TTabraQuery;

inline constexpr const char* SGstExtractionBusy =
    "Another GST extraction is running for this company. Please try again when it has finished.";
inline constexpr const char* SGstPeriodTooLong = "The maximum number of months between dates is 12";

struct EGstExtractionBusy : std::runtime_error {
  EGstExtractionBusy() : std::runtime_error(SGstExtractionBusy) {}
};
struct EGstPeriodTooLong : std::runtime_error {
  EGstPeriodTooLong() : std::runtime_error(SGstPeriodTooLong) {}
};

// The run's period and what it reports to.
struct TGstPeriod {
  TDateTime Start = 0, End = 0;
  std::string DefaultMsic;  // empty for the codes that do not show it
  std::function<void(const std::string&)> Status;  // the status panel
  std::function<void(int done, int total)> Progress;  // the gauge, over a source's rows
};

// Calendar months from the starting month to the ending month, both included.
int32_t GstPeriodMonths(TDateTime start, TDateTime end);

// True when at least one amount was added. The work set is the query of the tax-code work set
// (qrySuppexp's text); it is left open with the collected rows when the caller had it open,
// else closed again with its text put back.
bool ExtractGstTaxes(TTabraQuery& workSet, const TGstPeriod& period);

// The recovery ratio of a column (Algorithm of the de minimis test): the exempt share and the
// ratio in percent, rounded to 2 decimals; deMinimis when the exempt supplies are within the
// limit (5000 per month of the column) and the share is 5 % or less.
struct TRecoveryRatio {
  double Ratio = 0, ExemptShare = 0;
  bool DeMinimis = false;
  bool Skipped = true;  // taxable + exempt is 0.00
};
TRecoveryRatio RecoveryRatio(Currency taxable, Currency exempt, int32_t months);

// The lock of the company's extraction, for a caller that holds it over more than one run (and
// for the tests). Throws EGstExtractionBusy while another holds it.
class TGstExtractionLock {
 public:
  explicit TGstExtractionLock(const std::string& dataDir);
  ~TGstExtractionLock();
  TGstExtractionLock(const TGstExtractionLock&) = delete;
  TGstExtractionLock& operator=(const TGstExtractionLock&) = delete;

 private:
  int handle_ = -1;
};

}  // namespace tb
