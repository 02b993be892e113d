// The financial-statement generator: one format (formedrules.h) and a statement date become
// the rows of the printed statement (table `finstmt`): three column-heading rows, then a row per
// blank, heading, underline, account and total line, with up to six formatted amount columns.
//
// The statement is built in memory by GenerateStatement, which asks a TAmountSource for every
// amount; percentages, the right alignment of three to five columns and the removal of zero rows
// are applied to those rows alone. WriteStatementRows then appends them to `finstmt` in one
// transaction: the transaction holds the table, so the run's rows are the records first..last,
// and the printed query and the clean-up afterwards name that range. Runs of other formats or of
// the same format on another workstation are never touched.
//
// The statement date must lie within the 24 fiscal months that begin on the first day of the
// preferences' first fiscal month in the current year: outside them a last-year, budget or stock
// column would name a period that does not exist, and the run is refused before anything is
// written (ERefusal, SStatementDateOutside...).
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {
class TTabraQuery;
}

namespace tb::statements {

struct TStatementDates {
  TDateTime Date = 0;    // the statement date
  TDateTime Second = 0;  // the second date (heading tokens only)
  int FiscalMonth1 = 1;  // prefer.fiscalmonth1
  int CurrentYear = 2000;
};

// The fiscal period 1..24 of the statement date; 0 before the first fiscal month, 25 after the
// 24 months.
int StatementPeriod(const TStatementDates& dates);
// "" when the statement date lies within the 24 fiscal months, else the refusal.
std::string StatementDateMessage(const TStatementDates& dates);

// Where amounts come from (the company: StatementAmountsOf below; tests: a table).
class TAmountSource {
 public:
  virtual ~TAmountSource() = default;
  // Debit minus credit of the ledger rows of the accounts from..to (codes), dates d1..d2 included.
  virtual Currency Ledger(const std::string& from, const std::string& to, TDateTime d1, TDateTime d2) = 0;
  // The sum of the named `glac` columns over the accounts from..to.
  virtual Currency Chart(const std::string& from, const std::string& to, const std::vector<std::string>& columns) = 0;
  // Whether the account exists; its name into name.
  virtual bool Account(const std::string& code, std::string& name) = 0;
  // One column of the stock values row (`stokbal`).
  virtual Currency Stock(const std::string& column) = 0;
};

// The amount of a code range for a column code ("CCM" ... "CYB"; "CPR" is the caller's
// reference amount and not asked here); 0 for an unknown code.
Currency StatementAmount(TAmountSource& source, const std::string& from, const std::string& to,
                         const std::string& code, const TStatementDates& dates);
// The stock value of a stock term ("+OS", "-OS", "+CS", "-CS") for a column code.
Currency StockAmount(TAmountSource& source, const std::string& term, const std::string& code,
                     const TStatementDates& dates);

// One row of `finstmt`.
struct TFinstmtRow {
  int Subgroup = 1;
  std::string Linedesc;
  std::array<std::string, 6> Col;
  std::string Eject;
  int Cols = 1;
  std::array<Currency, 6> Amt{};
  double Cpramt = 0;
  bool Amtrow = false;
};

// The page group counter and the pending-headings flag outlive a run: they belong to the print
// dialog, which keeps one for as long as it is open.
struct TPageGroups {
  int Counter = 1;
  bool PendingHeadings = false;
};

struct TStatement {
  std::vector<TFinstmtRow> Rows;          // the three heading rows first
  std::string Heading1 = "??", Heading2 = "??";  // report variables str1, str2
  int LastHeadingColumn = 2;                // report variable int1
  bool Flag = false;                        // ".#": report variable bool1
  int Columns = 0;                          // columns with a code
  // The number format of the amounts.
  std::string NumberFormat = "#,0.00;-#,0.00";
};

inline constexpr const char* SStatementDateOutsidePrefix = "Statement date must be within the fiscal periods of ";

// Builds the statement of a format text. ERefusal for a statement date
// outside the 24 fiscal months; engine errors of the source pass on.
TStatement GenerateStatement(const std::string& formatText, TAmountSource& source, const TStatementDates& dates,
                             TPageGroups& pages);

// The company's amounts: the ledger copied once into this workstation's scratch table (settings
// slot TempTable9) with an index on (glcode, trandate), `glac` and `stokbal`.
class TCompanyAmounts : public TAmountSource {
 public:
  TCompanyAmounts();
  Currency Ledger(const std::string& from, const std::string& to, TDateTime d1, TDateTime d2) override;
  Currency Chart(const std::string& from, const std::string& to, const std::vector<std::string>& columns) override;
  bool Account(const std::string& code, std::string& name) override;
  Currency Stock(const std::string& column) override;
  ~TCompanyAmounts() override;
  int Queries() const { return queries_; }

 private:
  std::string scratch_;
  int queries_ = 0;
  std::unique_ptr<TTabraQuery> ledger_;  // prepared once for the run
};

// The records the rows were given, first..last (0, 0 when there were none).
struct TStatementRecords {
  int32_t First = 0, Last = 0;
};
// Appends the rows for the format in one transaction over `finstmt`.
TStatementRecords WriteStatementRows(int32_t formatRecord, const TStatement& statement);
// Deletes the rows of one run.
void DeleteStatementRows(const TStatementRecords& records);

}  // namespace tb::statements
