// Debtors' and creditors' ledger posting: the remaining amount of an invoice group lands on the
// invoice's own row (else the first row of the party's sign, else the first row), a settled group
// carries none, the rebuild leaves it to its own pass, and reversing a receipt gives the invoices
// it paid their remaining amounts back.
#include "app/posting/arappost.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

// Exercises the choice of row on plain vectors, without tables.
TEST(InvoiceLeftRule, TheRemainingAmountSitsOnTheInvoiceElseTheFirstRowOfTheSidesSign) {
  struct Case {
    const char* Name;
    bool Creditors;
    std::vector<TLedgerGroupRow> Rows;  // in date order
    // No value means that no row carries an amount: the group is settled or empty.
    std::optional<int32_t> Holder;
    Currency Left;
  };
  // Raw currency values count ten-thousandths, so 10040 less 10000 is 0.0040 and 10050 less 10000
  // is 0.0050, one on each side of the rounding limit. In the case of the early APDN, 50.00 less
  // 250.00 gives -200.00 on record 8, although record 7 comes first.
  const Case cases[] = {
      {"INV 100.00 with RT -40.00", false, {{1, "INV", Cents(10000)}, {2, "RT", Cents(-4000)}},
       1, Cents(6000)},
      {"only a receipt", false, {{5, "RT", Cents(-4000)}}, 5, Cents(-4000)},
      {"APDN dated before its APINV", true, {{7, "APDN", Cents(5000)}, {8, "APINV", Cents(-25000)}},
       8, Cents(-20000)},
      {"creditors' group without APINV", true,
       {{3, "APCN", Cents(-3000)}, {4, "APDN", Cents(1000)}}, 3, Cents(-2000)},
      {"debtors' invoice kinds contain INV", false,
       {{6, "RT", Cents(-100)}, {9, "WCINV", Cents(300)}}, 9, Cents(200)},
      {"first row of the debtors' sign", false,
       {{1, "RT", Cents(-100)}, {2, "ARDN", Cents(500)}}, 2, Cents(400)},
      {"settled", false, {{1, "INV", Cents(500)}, {2, "RT", Cents(-500)}}, std::nullopt, {}},
      {"a sum of 0.004 counts as settled", false,
       {{1, "INV", Currency::FromRaw(10040)}, {2, "RT", Currency::FromRaw(-10000)}}, std::nullopt,
       {}},
      {"a sum of 0.005 is not", false,
       {{1, "INV", Currency::FromRaw(10050)}, {2, "RT", Currency::FromRaw(-10000)}}, 1,
       Currency::FromRaw(50)},
      {"empty group", false, {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const TInvoiceLeft left = InvoiceLeftOf(c.Rows, c.Creditors);
    EXPECT_EQ(left.Record, c.Holder) << c.Name;
    // The amount is compared only where a row is expected to carry it.
    if (c.Holder) {
      EXPECT_EQ(left.Left, c.Left) << c.Name;
    }
  }
}

// Builds the full array in the order of the ararr positions. The fixed values are a discount of
// 0.00, a tax debit of 0.06, line record 1, no opening balance and batch 4; dates are day numbers,
// so 46001 is the day after 46000.
TPostingArray ArRow(int32_t party, double date, const std::string& invref, Currency debit,
                    const std::string& type, int32_t record, const std::string& side) {
  return {Variant(party), Variant::FromDate(date), Variant(invref), Variant("R" + invref),
          Variant("CHQ 1"), Variant(Currency{}), Variant(debit), Variant(Cents(6)),
          Variant(type), Variant(record), Variant(int32_t{1}), Variant(false),
          Variant(int32_t{4}), Variant(side)};
}

// Finds a row by type and source record only, without the party or invoice, so it suits sources
// that have a single row in the table.
Currency LeftOf(const std::string& table, const std::string& type, int32_t record) {
  return MoneyOf("select \"left\" from " + table + " where trantype=:t and tranrecno=:r",
                 {{"t", Variant(type)}, {"r", Variant(record)}});
}

// Adds nothing to its base; it gives these tests their own suite name.
class ArApPostTest : public TCompanyTest {};

TEST_F(ArApPostTest, PostingKeepsTheRemainingAmountOnTheInvoiceRow) {
  // The user is not part of the array: the posting takes it from this global, which the check for
  // 3 below confirms.
  CurrentUserRecord = 3;
  PostArApLedger(ArRow(1, 46000, "INV001", Cents(10000), "INV", 10, "ar"));
  PostArApLedger(ArRow(1, 46001, "INV001", Cents(-4000), "RT", 20, "ar"));
  EXPECT_EQ(LeftOf("arledger", "INV", 10), Cents(6000));
  EXPECT_EQ(LeftOf("arledger", "RT", 20), Cents(0));
  EXPECT_EQ(IntOf("select userrecno from arledger where tranrecno=20"), 3);
  EXPECT_EQ(MoneyOf("select taxdebit from arledger where tranrecno=20"), Cents(6));
  // Checked before the creditors' rows are posted, while apledger must still be empty.
  EXPECT_EQ(IntOf("select count(*) from apledger"), 0);

  // The debit note comes first and for a moment carries 50.00 itself. The invoice then takes over
  // with 50.00 - 250.00 = -200.00, and the debit note's row must be back at 0.00.
  PostArApLedger(ArRow(2, 46001, "P1", Cents(5000), "APDN", 31, "ap"));
  PostArApLedger(ArRow(2, 46002, "P1", Cents(-25000), "APINV", 30, "ap"));
  EXPECT_EQ(LeftOf("apledger", "APINV", 30), Cents(-20000));
  EXPECT_EQ(LeftOf("apledger", "APDN", 31), Cents(0));
}

// The flag suppresses the recomputation inside the posting only; RecalcInvoiceLeft does not read
// it and fills in the amount when called directly.
TEST_F(ArApPostTest, DuringTheRebuildTheRemainingAmountWaitsForItsOwnPass) {
  SettingsBlock[slot::RebuildRunning] = Variant(true);
  PostArApLedger(ArRow(1, 46000, "INV001", Cents(10000), "INV", 10, "ar"));
  SettingsBlock[slot::RebuildRunning] = Variant(false);
  EXPECT_EQ(LeftOf("arledger", "INV", 10), Cents(0));
  RecalcInvoiceLeft(1, "INV001", "ar");
  EXPECT_EQ(LeftOf("arledger", "INV", 10), Cents(10000));
}

TEST_F(ArApPostTest, CancellingAReceiptGivesEveryInvoiceItPaidItsAmountBack) {
  PostArApLedger(ArRow(1, 46000, "INV001", Cents(10000), "INV", 10, "ar"));
  PostArApLedger(ArRow(1, 46000, "INV002", Cents(3000), "INV", 11, "ar"));
  // One receipt, source record 20, pays two invoices through two rows: 100.00 - 100.00 leaves 0.00
  // and 30.00 - 10.00 leaves 20.00.
  PostArApLedger(ArRow(1, 46001, "INV001", Cents(-10000), "RT", 20, "ar"));
  PostArApLedger(ArRow(1, 46001, "INV002", Cents(-1000), "RT", 20, "ar"));
  EXPECT_EQ(LeftOf("arledger", "INV", 10), Cents(0));
  EXPECT_EQ(LeftOf("arledger", "INV", 11), Cents(2000));

  // With the delete flag false both receipt rows stay, with zero amounts, and both invoices return
  // to their full 100.00 and 30.00.
  UnpostArApLedger({Variant("RT"), Variant(int32_t{20}), Variant(), Variant(false)});
  EXPECT_EQ(IntOf("select count(*) from arledger where tranrecno=20"), 2);
  EXPECT_EQ(MoneyOf("select sum(debit) + sum(taxdebit) + sum(\"left\") from arledger where "
                    "tranrecno=20"),
            Cents(0));
  EXPECT_EQ(LeftOf("arledger", "INV", 10), Cents(10000));
  EXPECT_EQ(LeftOf("arledger", "INV", 11), Cents(3000));

  // The second reversal finds the same two rows although they are already zeroed, and removes
  // them.
  UnpostArApLedger({Variant("RT"), Variant(int32_t{20}), Variant(), Variant(true)});
  EXPECT_EQ(IntOf("select count(*) from arledger where tranrecno=20"), 0);
}

TEST_F(ArApPostTest, CreditorsKindsAreReversedInTheCreditorsLedger) {
  PostArApLedger(ArRow(2, 46000, "P1", Cents(-25000), "APINV", 30, "ap"));
  PostArApLedger(ArRow(2, 46001, "P1", Cents(5000), "APDN", 31, "ap"));
  // An AR row with the same source must not be touched by the creditors' reversal.
  PostArApLedger(ArRow(2, 46001, "X1", Cents(700), "APDN", 31, "ar"));
  UnpostArApLedger({Variant("APDN"), Variant(int32_t{31}), Variant(), Variant(true)});
  // The group stood at -250.00 + 50.00 = -200.00; without the debit note the invoice is owed in
  // full again.
  EXPECT_EQ(LeftOf("apledger", "APINV", 30), Cents(-25000));
  EXPECT_EQ(IntOf("select count(*) from arledger where tranrecno=31"), 1);
}

TEST_F(ArApPostTest, AShortArrayIsRefused) {
  TPostingArray row = ArRow(1, 46000, "I", Cents(1), "INV", 1, "ar");
  // Thirteen values lack the last one, the side that picks the ledger.
  row.resize(13);
  EXPECT_THROW(PostArApLedger(row), std::invalid_argument);
  // The reversal needs all four positions, even though it does not read the third.
  EXPECT_THROW(UnpostArApLedger({Variant("RT"), Variant(int32_t{1})}), std::invalid_argument);
}

}  // namespace
}  // namespace tb
