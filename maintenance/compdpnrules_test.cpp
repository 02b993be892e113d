// The depreciation run on a real company: the charge vectors, the run's choices of assets and
// months, re-runs and resets, refusals, and a property test over random sequences of runs,
// resets and deletes after which the general ledger, asset ledger and register agree.
#include "maintenance/compdpnrules.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>

#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/posting/assetpost.h"
#include "maintenance/asstranrules.h"
#include "maintenance/testing/depnworld.h"

namespace tb::maintenance {
namespace {

using testing_checks::Exec;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

// Run passes its arguments on under the names of TDepnRun, so each test states only what differs
// from a plain run without a batch.
class CompdpnTest : public testing_maintenance::TDepnWorldTest {
 protected:
  int32_t Run(TDateTime s, TDateTime e, bool reset = false, const std::string& batch = "") {
    return RunDepreciation({.Start = s, .End = e, .Reset = reset, .BatchId = batch});
  }
  // Counts debit lines above zero, so each charged month counts once and its credit line is left
  // out. A month charged 0.00 isn't counted either.
  int32_t Transactions(int32_t asset) {
    return IntOf("select count(*) from gltran2 where farecno=:a and debit>0", {{"a", Variant(asset)}});
  }
};

// 20% of 12000 is 2400 a year or 200 a month, so 60 months. 59 charges of 200 make 11800 and the
// last of 199 makes 11999, which leaves an asset value of 1.
TEST(CompdpnCharges, TwelveThousandAtTwentyPercentEndsAtExactlyOne) {
  const TDepreciationPlan plan = PlanDepreciation(12000, 0, 20);
  EXPECT_EQ(plan.Months, 60);
  EXPECT_DOUBLE_EQ(plan.Monthly, 200.00);
  EXPECT_DOUBLE_EQ(plan.Last, 199.00);
  // Only the monthly amount is handed over, not the plan's last charge, so the 199 has to come
  // from the value still remaining. Asking for 72 months shows that the charges stop at 60.
  const TDepnAsset a{.Pdate = EncodeDate(2020, 1, 10), .Cost = 12000, .Dpnmonth = plan.Monthly};
  const std::vector<double> c = DepreciationCharges(a, EncodeDate(2020, 1, 1), 72);
  ASSERT_EQ(c.size(), 60u);
  EXPECT_DOUBLE_EQ(c.front(), 200.00);
  EXPECT_DOUBLE_EQ(c.back(), 199.00);
  EXPECT_NEAR(12000 - std::accumulate(c.begin(), c.end(), 0.0), 1.00, 1e-9);
}

// An asset bought on 31 March gets nothing for January and February but a charge for March, so the
// purchase month counts however late the day is.
TEST(CompdpnCharges, MonthsBeforePurchaseAndUsedUpLives) {
  const TDepnAsset bought{.Pdate = EncodeDate(2026, 3, 31), .Cost = 1200, .Dpnmonth = 100};
  EXPECT_EQ(DepreciationCharges(bought, EncodeDate(2026, 1, 1), 3).size(), 1u);
  // All 12 months of the life are used, so nothing is charged although no depreciation has been
  // taken from the 1200.
  const TDepnAsset usedUp{.Pdate = EncodeDate(2020, 1, 1), .Cost = 1200, .Nomonth = 12, .Nomonthbf = 12,
                          .Dpnmonth = 100};
  EXPECT_TRUE(DepreciationCharges(usedUp, EncodeDate(2026, 1, 1), 3).empty());
  // A monthly amount of zero doesn't shorten the result: the three months come back as three zero
  // charges, which a run then posts as zero transactions.
  const TDepnAsset noRate{.Pdate = EncodeDate(2020, 1, 1), .Cost = 1200, .Dpnmonth = 0};
  EXPECT_EQ(DepreciationCharges(noRate, EncodeDate(2026, 1, 1), 3), (std::vector<double>{0, 0, 0}));
}

TEST(CompdpnTexts, MessagesAndDescription) {
  EXPECT_EQ(CompletedMessage(1), "Computation completed. 1 asset processed.");
  EXPECT_EQ(CompletedMessage(0), "Computation completed. 0 assets processed.");
  EXPECT_EQ(DepreciationDescription(EncodeDate(2026, 5, 31)), "Depreciation charged for month ended 31/05/2026");
  EXPECT_EQ(RecomputeQuestion(EncodeDate(2026, 5, 31)),
            "Depreciation/Amortisation has been computed using 31/05/2026! Are you sure you want to CLEAR the "
            "previous data and recompute?");
}

// 12000 at 200 a month gives 600 for March to May. All three transactions carry 31 May, not their
// own month ends, because that date is what a later run uses to find and replace them.
TEST_F(CompdpnTest, ThreeMonthsPostThreeTransactionsDatedAtTheEnd) {
  const int32_t a = AddOpeningAsset("A1", 12000, EncodeDate(2026, 1, 10));
  const TDateTime e = EncodeDate(2026, 5, 31);
  EXPECT_EQ(Run(EncodeDate(2026, 3, 1), e), 1);
  EXPECT_EQ(IntOf("select count(*) from gltran where compdepn and trandate=:d", {{"d", Variant::FromDate(e)}}), 3);
  EXPECT_EQ(IntOf("select count(*) from gltran where compdepn and desc='Depreciation charged for month ended "
                  "31/05/2026'"),
            3);
  std::set<std::string> numbers;
  // The break ends the loop after one pass, so the for statement serves only to limit the query's
  // lifetime.
  for (auto q = NewQuery(); numbers.empty();) {
    SetQuerySql(*q, "select tranno from gltran where compdepn");
    q->Open();
    for (; !q->Eof(); q->Next()) numbers.insert(q->Fields()[0]->AsString());
    break;
  }
  // The set drops duplicates, so a size of 3 shows that every month drew its own transaction
  // number.
  EXPECT_EQ(numbers.size(), 3u);
  EXPECT_EQ(MoneyOf("select dpncurr from asset where record=:a", {{"a", Variant(a)}}), Currency::FromInt(600));
  EXPECT_EQ(IntOf("select nomonthcurr from asset where record=:a", {{"a", Variant(a)}}), 3);
  EXPECT_EQ(MoneyOf("select dpnmonth from asset where record=:a", {{"a", Variant(a)}}), Currency::FromInt(200));
  // Run without a batch id leaves batch record 0 on the headers and on the ledger rows.
  EXPECT_EQ(IntOf("select count(*) from gltran where batchrecno<>0"), 0);
  EXPECT_EQ(IntOf("select count(*) from gledger where batchrecno<>0"), 0);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='COMPDEPN'"), 1);
  ExpectBooksAgree("after the run");
  // The same end date again replaces that run's charges.
  EXPECT_TRUE(DepreciationComputedOn(e));
  // No reset is needed here: the matching end date alone makes the run replace its charges, so the
  // count stays at 3 instead of reaching 6.
  EXPECT_EQ(Run(EncodeDate(2026, 3, 1), e), 1);
  EXPECT_EQ(Transactions(a), 3);
  ExpectBooksAgree("after the re-run");
}

// Each asset sits on one side of a boundary. The return value counts assets processed, which isn't
// the same as assets charged: USEDUP is counted but gets no transaction.
TEST_F(CompdpnTest, WhichAssetsAreChargedAndCounted) {
  const TDateTime s = EncodeDate(2026, 3, 1), e = EncodeDate(2026, 5, 31);
  const int32_t lastMonth = AddOpeningAsset("LAST", 1200, EncodeDate(2026, 5, 31));
  const int32_t after = AddOpeningAsset("AFTER", 1200, EncodeDate(2026, 6, 1));
  const int32_t usedUp = AddOpeningAsset("USEDUP", 1200, EncodeDate(2020, 1, 1), 600, 12);
  // The months used now equal the life of 12 while 600 of the cost is still left, so it is the
  // life and not the value that stops the charge.
  Exec("update asset set nomonthbf=12 where record=:a", {{"a", Variant(usedUp)}});
  const int32_t soldAfter = AddOpeningAsset("SOLDAFTER", 1200, EncodeDate(2025, 1, 1));
  // A disposal after the range ends doesn't matter to the run, so all three months are charged.
  // The next asset is sold on the end date itself and gets none, not even for the months before
  // the sale.
  Dispose(soldAfter, EncodeDate(2026, 6, 15), 500);
  const int32_t soldBefore = AddOpeningAsset("SOLDBEFORE", 1200, EncodeDate(2025, 1, 1));
  Dispose(soldBefore, e, 500);
  // 1200 less 1199 leaves 1, the value at which depreciation ends, so this asset is neither
  // charged nor counted.
  const int32_t done = AddOpeningAsset("DONE", 1200, EncodeDate(2015, 1, 1), 1199);
  EXPECT_EQ(Run(s, e), 3);  // LAST, USEDUP, SOLDAFTER
  EXPECT_EQ(Transactions(lastMonth), 1);
  EXPECT_EQ(Transactions(after), 0);
  EXPECT_EQ(Transactions(usedUp), 0);
  EXPECT_EQ(Transactions(soldAfter), 3);
  EXPECT_EQ(Transactions(soldBefore), 0);
  EXPECT_EQ(Transactions(done), 0);
  ExpectBooksAgree("after the run");
}

// Two assets over two months make four transactions, two of them for 0.00. All four name batch B1,
// whose record number is looked up because the tables store that and not the id.
TEST_F(CompdpnTest, NoRateGivesZeroTransactionsAndABatchIsNamed) {
  const int32_t none = AddCategory("NONE", 0);
  const int32_t a = AddOpeningAsset("ZERO", 1200, EncodeDate(2025, 1, 1), 0, 0, none);
  AddOpeningAsset("CHARGED", 1200, EncodeDate(2025, 1, 1));
  Exec("insert into batch (module, batchid, description) values ('GT', 'B1', 'First')");
  EXPECT_EQ(Run(EncodeDate(2026, 4, 1), EncodeDate(2026, 5, 31), false, "B1"), 2);
  EXPECT_EQ(IntOf("select count(*) from gltran where compdepn and amt=0"), 2);
  const int32_t b1 = IntOf("select record from batch where batchid='B1'");
  EXPECT_EQ(IntOf("select count(*) from gltran where batchrecno=:b", {{"b", Variant(b1)}}), 4);
  // A 0.00 charge posts no ledger row; the two charges of CHARGED post two each.
  EXPECT_EQ(IntOf("select count(*) from gledger where batchrecno=:b", {{"b", Variant(b1)}}), 4);
  // Zero charges still write one asset-ledger row a month, so the months processed stay visible
  // there even without general ledger rows.
  EXPECT_EQ(IntOf("select count(*) from aledger where farecno=:a and compdepn", {{"a", Variant(a)}}), 2);
  ExpectBooksAgree("zero charges");
}

// Both refusals must come before the first write, so the counts at the end cover the two runs
// together.
TEST_F(CompdpnTest, AMissingTypeOrCategoryRefusesTheRunBeforeWriting) {
  AddOpeningAsset("A1", 12000, EncodeDate(2026, 1, 10));
  Exec("update atrntype set code='XDEPN' where code='DEPN'");
  EXPECT_THROW(Run(EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31)), EDepreciationRefused);
  // The type has to exist again, or the second run would be refused for it and never show the
  // category check.
  Exec("update atrntype set code='DEPN' where code='XDEPN'");
  Exec("update asset set catrecno=99999");
  // Caught by hand instead of with EXPECT_THROW because the message must also name the asset.
  try {
    Run(EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31));
    FAIL() << "not refused";
  } catch (const EDepreciationRefused& e) {
    EXPECT_NE(std::string(e.what()).find("A1"), std::string::npos);
  }
  EXPECT_EQ(IntOf("select count(*) from gltran"), 0);
  EXPECT_EQ(IntOf("select count(*) from aledger where compdepn"), 0);
}

// Three separate runs give each month its own end date, so the reset has to select by range and
// not by a single date.
TEST_F(CompdpnTest, AResetRemovesExactlyTheRangesChargesAndTheirAssetLedgerRows) {
  const int32_t a = AddOpeningAsset("A1", 12000, EncodeDate(2026, 1, 10));
  Run(EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31));
  Run(EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28));
  Run(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
  EXPECT_EQ(Transactions(a), 3);
  // A reset of February and March keeps January's charge in both ledgers.
  Run(EncodeDate(2026, 2, 1), EncodeDate(2026, 3, 31), true);
  // One charge kept for January plus two posted anew make 3. Without the reset, the charge dated
  // 28 February would survive beside its replacement and the count would be 4.
  EXPECT_EQ(Transactions(a), 3);
  EXPECT_EQ(IntOf("select count(*) from gltran where trandate=:d", {{"d", Variant::FromDate(EncodeDate(2026, 1, 31))}}),
            1);
  EXPECT_EQ(IntOf("select nomonthcurr from asset where record=:a", {{"a", Variant(a)}}), 3);
  ExpectBooksAgree("after the reset");
}

// The seed is fixed and printed, so a failing sequence can be repeated exactly. The books are
// checked after every step, which ties a failure to the step that caused it.
TEST_F(CompdpnTest, RandomRunsResetsAndDeletesKeepTheBooksAgreeing) {
  const uint32_t seed = 20261215;
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  AddOpeningAsset("A1", 12000, EncodeDate(2025, 6, 10));
  AddOpeningAsset("A2", 3000, EncodeDate(2026, 2, 1), 500);
  AddOpeningAsset("A3", 800, EncodeDate(2026, 4, 20), 0, 6);
  // Only 49 of the remaining 50 can be charged, so this asset can run out during the sequence.
  AddOpeningAsset("A4", 150, EncodeDate(2024, 1, 1), 100);
  for (int step = 0; step < 8; ++step) {
    // Kinds 0 and 1 are plain runs, 2 is a reset and 3 a delete.
    const int kind = static_cast<int>(rng() % 4);
    const int endMonth = 1 + static_cast<int>(rng() % 12);
    // The start is drawn from 1 to endMonth, so a range is never inverted. Ranges may overlap
    // earlier ones with another end date, which a plain run leaves in place.
    const int startMonth = 1 + static_cast<int>(rng() % endMonth);
    const TDateTime e = EndOfMonth(EncodeDate(2026, endMonth, 1));
    const TDateTime s = EncodeDate(2026, startMonth, 1);
    if (kind == 3) {
      const int32_t n = IntOf("select count(*) from gltran where compdepn");
      if (n == 0) continue;
      // Deletes the computed transaction with the lowest record number, which can leave a run only
      // partly present for later steps to work on.
      const int32_t pick = IntOf("select min(record) from gltran where compdepn");
      InCompanyTransaction(AsstranDeleteTables(), [&] { DeleteAssetTransaction(pick, "!ALL, "); });
      ExpectBooksAgree("delete at step " + std::to_string(step));
    } else {
      Run(s, e, kind == 2);
      ExpectBooksAgree("run at step " + std::to_string(step) + (kind == 2 ? " (reset)" : ""));
    }
  }
}

}  // namespace
}  // namespace tb::maintenance
