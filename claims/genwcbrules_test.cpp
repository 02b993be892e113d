// The pricing of warranty claims against their limits and the expense-limit check, without a
// company: tables of claims and what each is billed or paid.
#include "claims/genwcbrules.h"

#include <gtest/gtest.h>

namespace tb::claims {
namespace {

// Takes cents and scales them to the raw value, which has four decimals: 50.00 is M(5000), raw
// 500000. Amounts in the tables below are therefore cents.
Currency M(int64_t cents) { return Currency::FromRaw(cents * 100); }
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Builds one claim row with its pricing fields still at their defaults. The claim's record is
// taken from the date, so two claims of one table need different dates to have different records.
TWarrantyClaimRow Claim(int32_t warranty, int32_t item, const char* tranno, TDateTime date, int64_t cents,
                        bool tobill = true) {
  TWarrantyClaimRow r;
  r.Warranty = warranty;
  r.Item = item;
  r.Claim = static_cast<int32_t>(date);
  r.Tranno = tranno;
  r.Date = date;
  r.TotalCost = M(cents);
  r.ToBill = tobill;
  return r;
}

// Answers for any warranty but only for item 1; item 2 in the tables thus stands for an item
// without a limit row. The cover end is captured by value, so the returned function may outlive
// the argument.
TWarrantyLimitOf LimitOf100Until(TDateTime end) {
  return [end](int32_t, int32_t item) -> std::optional<TWarrantyLimit> {
    if (item != 1) return std::nullopt;
    return TWarrantyLimit{M(200), M(5000), end};  // 2 x 50.00 = 100.00
  };
}

TEST(WarrantyPricing, ClaimsAreBilledAsTheLimitAndCoverSay) {
  struct TCase {
    const char* Name;
    std::vector<TWarrantyClaimRow> Rows;
    std::vector<int64_t> Billed;  // cents per row
    std::vector<std::string> Log;
  };
  const TDateTime end = D(2026, 6, 30);
  // The second case shows the arithmetic: the running cost goes 60, 120, 180, so the excess over
  // 100.00 is 0, 20, 80. Less what the item has billed so far (0, 0, 20), that bills 0, 20 and 60.
  // In the last case the unbilled 90.00 still raises the running cost to 120.00, leaving 20.00 for
  // WC2. Rows billed nothing, and rows billed because they are after the cover, are expected to
  // leave no log line.
  const std::vector<TCase> cases = {
      {"no limit row: in full",
       {Claim(1, 2, "WC1", D(2026, 1, 5), 4000), Claim(1, 2, "WC2", D(2026, 1, 6), 2500)},
       {4000, 2500},
       {"WClaim # WC1 billed in full.", "WClaim # WC2 billed in full."}},
      {"limit 100.00, three claims of 60.00",
       {Claim(1, 1, "WC1", D(2026, 1, 5), 6000), Claim(1, 1, "WC2", D(2026, 2, 5), 6000),
        Claim(1, 1, "WC3", D(2026, 3, 5), 6000)},
       {0, 2000, 6000},
       {"WClaim # WC2 billed for amount exceeding limit.", "WClaim # WC3 billed for amount exceeding limit."}},
      {"after the cover: in full and still counted",
       {Claim(1, 1, "WC1", D(2026, 7, 1), 6000), Claim(1, 1, "WC2", D(2026, 7, 2), 6000)},
       {6000, 6000},
       {}},
      {"a claim not to bill counts toward the limit",
       {Claim(1, 1, "WC1", D(2026, 1, 5), 9000, false), Claim(1, 1, "WC2", D(2026, 2, 5), 3000)},
       {0, 2000},
       {"WClaim # WC2 billed for amount exceeding limit."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The pricing writes its results into the rows, so it works on a copy of the constant table.
    std::vector<TWarrantyClaimRow> rows = c.Rows;
    std::vector<std::string> log;
    PriceWarrantyClaims(rows, LimitOf100Until(end), log);
    // An assertion, not an expectation: a size mismatch must stop the test before the loop indexes
    // the expected amounts.
    ASSERT_EQ(rows.size(), c.Billed.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].BillThis, M(c.Billed[i])) << i;
    EXPECT_EQ(log, c.Log);
  }
}

// What earlier invoices billed counts: 60 + 60 billed 20 before, a new 60 is billed 60, not 80.
TEST(WarrantyPricing, ALaterRunBillsOnlyTheNewExcess) {
  std::vector<TWarrantyClaimRow> rows = {Claim(1, 1, "WC1", D(2026, 1, 5), 6000),
                                         Claim(1, 1, "WC2", D(2026, 2, 5), 6000),
                                         Claim(1, 1, "WC3", D(2026, 3, 5), 6000)};
  // Only WC2 carries an amount, since WC1 stayed under the limit when it was invoiced. The running
  // cost ends at 180.00, an excess of 80.00, and the 20.00 already billed leaves 60.00 for WC3.
  rows[0].InvRecno = 7;
  rows[1].InvRecno = 7;
  rows[1].AlreadyBilled = M(2000);
  std::vector<std::string> log;
  PriceWarrantyClaims(rows, LimitOf100Until(D(2026, 12, 31)), log);
  EXPECT_EQ(rows[0].BillThis, Currency{});
  EXPECT_EQ(rows[1].BillThis, Currency{});
  EXPECT_EQ(rows[2].BillThis, M(6000));
}

// The account name is fixed because it appears in the expected log texts; CanPay and ToPay are
// left for the limit check to fill.
TExpenseLineRow Line(int32_t employee, int32_t account, const char* tranno, TDateTime date, int64_t cents) {
  TExpenseLineRow r;
  r.Employee = employee;
  r.Account = account;
  r.AccountName = "Travelling Expenses";
  r.Tranno = tranno;
  r.Date = date;
  r.Amount = M(cents);
  return r;
}

TEST(ExpenseLimits, LinesArePaidUpToTheLimitWithinItsDates) {
  // Account 10 starts with 300.00 paid earlier against a limit of 500.00. EX1 brings it to 450.00,
  // so EX2 gets the last 50.00 of its 150.00 and EX3 finds nothing left.
  const TPaymentLimit limit{M(50000), D(2026, 1, 1), D(2026, 12, 31)};
  std::vector<TExpenseLineRow> rows = {Line(1, 10, "EX1", D(2026, 3, 1), 15000),
                                       Line(1, 10, "EX2", D(2026, 3, 2), 15000),
                                       Line(1, 10, "EX3", D(2026, 3, 3), 1000),
                                       Line(1, 20, "EX4", D(2026, 3, 4), 1000)};
  std::vector<std::string> log;
  CheckExpenseLimits(
      rows, [](int32_t, int32_t account) { return account == 10 ? M(30000) : Currency{}; },
      [&](int32_t, int32_t account) -> std::optional<TPaymentLimit> {
        // Account 20 has no limit at all, which the check treats like a date outside the limit:
        // EX4 is rejected.
        if (account == 10) return limit;
        return std::nullopt;
      },
      log);
  const std::vector<std::pair<bool, int64_t>> expected = {{true, 15000}, {true, 5000}, {false, 0}, {false, 0}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].CanPay, expected[i].first) << i;
    EXPECT_EQ(rows[i].ToPay, M(expected[i].second)) << i;
  }
  // EX1, paid in full, leaves no line. Dates are written day first, and a missing limit gives the
  // same "out-of-date" text as a wrong date.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Claim # EX2, Expense: Travelling Expenses, Date: 02/03/2026, Amt.: 150.00 partially accepted. "
                     "(Excess claim of 100.00 rejected)",
                     "Claim # EX3, Expense: Travelling Expenses, Date: 03/03/2026, Amt.: 10.00 rejected due to "
                     "exceeding limit of 500.00.",
                     "Claim # EX4, Expense: Travelling Expenses, Date: 04/03/2026, Amt.: 10.00 rejected due to "
                     "out-of-date claim."}));
}

// Only a count of one takes the singular, so zero reads "0 invoices"; the flag chooses between
// invoices and payments.
TEST(ExpenseLimits, TextsOfTheRun) {
  EXPECT_EQ(GenerationCompletedText(0, true), "Generation process completed. 0 invoices created.");
  EXPECT_EQ(GenerationCompletedText(1, false), "Generation process completed. 1 payment created.");
  EXPECT_EQ(Amount2(M(123450)), "1,234.50");
}

}  // namespace
}  // namespace tb::claims
