// The work of the year-end closing form that needs no window: the closing of a financial year
// into the retained-earnings account, the bring-forward of the stock ledger to one opening
// movement per item, and the trimming of the cheque-writing history log.
//
// Each run is one transaction on "MyData" (ClosingTables): a failure anywhere leaves every table
// as it was before the run, so a closing is never left half done. A closing of a company with
// some 200,000 ledger rows stays well within what the engine holds in one transaction.
//
// The runs report their steps through a TRunLog (status texts and the gauge); the caller owns
// the thread. They need the company to themselves: the form takes it before it starts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maintenance/ledgervalidate.h"
#include "platform/rtl/datetime.h"

namespace tb::maintenance {

inline constexpr const char* SClosingDateHint =
    "Date must be at least one day after or less than or equal to 12 months after first fiscal month and year";
inline constexpr const char* SNoRetainedEarnings = "There must be one RE account type in the GL codes table";
inline constexpr const char* STwoRetainedEarnings = "There can only be one RE account type in the GL codes table";
inline constexpr const char* SNoChequeLogRows = "No records found within criteria requested";

// The first fiscal day F (the first of month fiscalMonth of year) and the default closing date E
// (F plus 12 months minus one day).
struct TClosingPeriod {
  TDateTime First = 0;
  TDateTime End = 0;
};
TClosingPeriod ClosingPeriodOf(int fiscalMonth, int year);
// F + 1 day <= date <= E.
bool IsValidClosingDate(TDateTime date, const TClosingPeriod& period);
// The period of the company's preferences (fiscalmonth1, currentyear).
TClosingPeriod CompanyClosingPeriod();

// The record of the single "RE" account; std::runtime_error with SNoRetainedEarnings or
// STwoRetainedEarnings when there is none or more than one.
int32_t RetainedEarningsAccount();

struct TClosingOptions {
  TDateTime Date = 0;        // D: closed up to and including
  bool KeepData = true;      // keep the closed transactions and documents
  bool RemoveGlCodes = false;
  bool RemoveDebtorCodes = false;
  bool RemoveCreditorCodes = false;
  bool RemoveStockCodes = false;
  std::string Module;        // the form's caption, for the user log
};

// Every table a closing, a bring-forward or a trimming of the cheque log writes.
const std::vector<std::string>& ClosingTables();

// Closes the year up to options.Date into the retained-earnings account (RetainedEarningsAccount):
// keeping the data, the profit and loss rows up to the date move to it; else the ledgers up to
// the date are replaced by brought-forward rows dated the day after, the closed transactions and
// documents are deleted and the stock ledger is brought forward. Removes the chosen unused codes
// (never one beginning with "!", one of the fourteen default accounts, or one still named
// anywhere), moves the preferences on by one year (and the settings slot FiscalYearStart). One
// transaction; raises on failure with nothing changed.
void CloseYear(const TClosingOptions& options, TRunLog& log);

// Replaces every stock movement up to the date by one "*B/F*" opening movement per item dated the
// day after, rebuilds `stokob` from the opening movements and deletes the stock receipts and
// adjustments up to the date. The items marked for a stock-cost refresh are valued first, so each
// item comes forward at its cost. Joins the caller's transaction, or runs in one of its own.
void BringForwardStock(TDateTime date, const std::string& module, TRunLog& log);

// Deletes the cheque-writing log rows dated up to the date; their number. One transaction.
int32_t RemoveChequeLog(TDateTime date, const std::string& module, TRunLog& log);
// "No records found within criteria requested", "1 record removed successfully", "2 records
// removed successfully".
std::string ChequeLogMessage(int32_t removed);

// The last date closed (prefer.lastclosedate), 0 when the company was never closed.
TDateTime LastCloseDate();
// The day after which a closing that removed its data left only brought-forward rows in the
// general ledger and the documents (the date of its "*BFOB*" rows minus one day), 0 when none.
TDateTime GlBroughtForwardDate();
// The day up to which the stock ledger was brought forward (the date of the "*B/F*" opening
// rows minus one day, or the general ledger's when later), 0 when none.
TDateTime StockBroughtForwardDate();

}  // namespace tb::maintenance
