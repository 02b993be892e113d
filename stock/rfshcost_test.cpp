// The stock-cost refresh on a real company: the worked example under each costing method, the
// replay order and classes, the copy-back to adjustment lines, the flags, a property over random
// movement sequences, and the failure and concurrency guarantees of running item by item.
#include "stock/rfshcost.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "app/data/testing/heldrow.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Gives the tests a short way to run the refresh, by default for flagged items only, and to read a
// money column of one movement.
class RfshcostTest : public TCompanyTest {
 protected:
  TRefreshCount Run(bool all = false) { return RefreshStockCosts({.AllItems = all}, nullptr); }
  // The column name is joined into the SQL text, and the kind and item should match a single
  // movement, as they do in the tests here.
  Currency MoveMoney(const std::string& column, const std::string& kind, int32_t item) {
    return MoneyOf("select " + column + " from stokmove where trantype=:k and stkrecno=:n",
                   {{"k", Variant(kind)}, {"n", Variant(item)}});
  }
};

// One costing method with the quantity it issues and the figures expected after the refresh.
// StdCost matters to the standard cost case and is zero in the others.
struct TWorkedCase {
  const char* Method;
  int64_t Issued;
  Currency StdCost;
  Currency IssueCost, IssueNet, QtyOnHand, CurrCost, AvgCost;
};

// Each case receives 10 at 1.00 and 10 at 2.00, worth 30.00, and then issues. FIFO issues 15 for
// 20.00, a unit cost of 1.33 after rounding; the net is 15 times 1.33, or 19.95, which leaves
// 10.05. LIFO issues 5 at 2.00 and leaves 20.00. The moving average is 30.00 over 20, so 5 cost
// 7.50 and 22.50 remain. Standard cost takes 5 at 3.00 and leaves 15.00.
TEST_F(RfshcostTest, TheWorkedExampleUnderEachMethodToTheSen) {
  const TWorkedCase cases[] = {
      {"FIFO", 15, {}, Cents(133), Cents(1995), Units(5), Cents(1005), Cents(100)},
      // LIFO issues the newest lot (2.00) first; the item cost is the oldest layer holding stock.
      {"LIFO", 5, {}, Cents(200), Cents(1000), Units(15), Cents(2000), Cents(100)},
      {"MA", 5, {}, Cents(150), Cents(750), Units(15), Cents(2250), Cents(150)},
      {"SC", 5, Cents(300), Cents(300), Cents(1500), Units(15), Cents(1500), Cents(300)},
  };
  int n = 0;
  for (const TWorkedCase& c : cases) {
    SCOPED_TRACE(c.Method);
    UseCostMethod(c.Method);
    // A new item for each method, so no case sees the movements of another.
    const int32_t item = AddItem("W" + std::to_string(++n));
    Company().Exec("update stokdat set stdcost=" + std::to_string(c.StdCost.ToDouble()) +
                   " where record=" + std::to_string(item));
    PostMove(item, "APINV", Units(10), Cents(100), Day(1));
    PostMove(item, "APINV", Units(10), Cents(200), Day(2));
    // Posted without a cost, so the expected issue cost can only come from the refresh.
    PostMove(item, "INV", Units(c.Issued), Cents(0), Day(3));
    Run();
    EXPECT_EQ(MoveMoney("unitamt", "INV", item), c.IssueCost);
    EXPECT_EQ(MoveMoney("netamt", "INV", item), c.IssueNet);
    EXPECT_EQ(ItemMoney(item, "qtyonhand"), c.QtyOnHand);
    EXPECT_EQ(ItemMoney(item, "currcost"), c.CurrCost);
    EXPECT_EQ(ItemMoney(item, "avgcost"), c.AvgCost);
    // The last cost and last date come from the second receipt on day 2, not from the issue on day
    // 3.
    EXPECT_EQ(ItemMoney(item, "lastcost"), Cents(200));
    EXPECT_EQ(IntOf("select count(*) from stokdat where record=:n and lastdate=:d",
                    {{"n", Variant(item)}, {"d", Variant::FromDate(Day(2))}}),
              1);
    EXPECT_FALSE(ItemFlagged(item));
  }
}

// All three movements share a date, so only their class can order them. In posting order the issue
// would run before there was any receipt to take its cost from.
TEST_F(RfshcostTest, OnOneDateTheReceiptComesBeforeTheReturnAndTheReturnBeforeTheIssue) {
  UseCostMethod("FIFO");
  const int32_t item = AddItem("D1");
  // Posted in the wrong order on one date: the issue first, the receipt last.
  PostMove(item, "INV", Units(4), Cents(0), Day(5));
  // The return carries no cost of its own and must end with the receipt's 3.00.
  PostMove(item, "ARCN", Units(1), Cents(0), Day(5));
  PostMove(item, "APINV", Units(10), Cents(300), Day(5));
  Run();
  // Replayed receipt first, the return and the issue take the receipt's layer cost.
  EXPECT_EQ(MoveMoney("unitamt", "ARCN", item), Cents(300));
  EXPECT_EQ(MoveMoney("unitamt", "INV", item), Cents(300));
  // 10 received, 1 returned and 4 issued leave 7, worth 21.00 at 3.00 each.
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(7));
  EXPECT_EQ(ItemMoney(item, "currcost"), Cents(2100));
}

// The delivery, the consignment sale and the invoice each move 5 units, but together they may
// lower the stock by 5 only, from 20 to 15.
TEST_F(RfshcostTest, AnInvoicedConsignmentDeliveryLowersTheStockOnceAsPostingDid) {
  UseCostMethod("FIFO");
  const int32_t item = AddItem("C1");
  PostMove(item, "APINV", Units(20), Cents(100), Day(1));
  PostMove(item, "CSN", Units(5), Cents(700), Day(2));
  PostMove(item, "CSNS", Units(5), Cents(700), Day(3));
  PostMove(item, "INV", Units(5), Cents(0), Day(3));
  // Taken before the refresh, so the replay is compared with what posting itself had reached.
  const Currency posted = ItemMoney(item, "qtyonhand");
  EXPECT_EQ(posted, Units(15));
  Run();
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), posted);
  // Both consignment movements were posted at 7.00, and the refresh must clear their cost. The
  // invoice alone carries it: 5 at 1.00.
  for (const char* kind : {"CSN", "CSNS"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(MoveMoney("unitamt", kind, item), Currency{});
    EXPECT_EQ(MoveMoney("netamt", kind, item), Currency{});
    EXPECT_EQ(MoveMoney("avgunitcost", kind, item), Currency{});
  }
  EXPECT_EQ(MoveMoney("netamt", "INV", item), Cents(500));
}

// The receipt costs 2.50, while every adjustment line starts at 1.00, so a line that was copied
// back shows at once.
TEST_F(RfshcostTest, OnlyPricedStadjMovementsAreCopiedBackToLinesOfTheSameQuantity) {
  UseCostMethod("FIFO");
  const int32_t item = AddItem("J1");
  PostMove(item, "APINV", Units(10), Cents(250), Day(1));
  // The last argument ties the movement to its adjustment, matching the tranrecno of the lines
  // inserted below.
  PostMove(item, "STADJ", Units(2), Cents(100), Day(2), 70);
  PostMove(item, "STADJDECQTY", Units(1), Cents(100), Day(2), 71);
  // Lines of adjustment 70: one of the movement's quantity, one of another; 71's line.
  Company().Exec("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt) values (70, " +
                 std::to_string(item) + ", 2, 1, 2)");
  Company().Exec("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt) values (70, " +
                 std::to_string(item) + ", 3, 1, 3)");
  Company().Exec("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt) values (71, " +
                 std::to_string(item) + ", 1, 1, 1)");
  Run();
  // Only this line has both the adjustment and the quantity of the STADJ movement, so it takes
  // 2.50 each and 5.00 net. The line of 3 and the line of adjustment 71 keep their 1.00.
  EXPECT_EQ(MoneyOf("select unitamt from stokadj2 where tranrecno=70 and qty=2"), Cents(250));
  EXPECT_EQ(MoneyOf("select netamt from stokadj2 where tranrecno=70 and qty=2"), Cents(500));
  EXPECT_EQ(MoneyOf("select unitamt from stokadj2 where tranrecno=70 and qty=3"), Cents(100));
  EXPECT_EQ(MoneyOf("select unitamt from stokadj2 where tranrecno=71"), Cents(100));
  // The decrease itself is an issue and was priced on its movement.
  // (The trantype column keeps ten characters.)
  EXPECT_EQ(MoveMoney("unitamt", "STADJDECQT", item), Cents(250));
}

// The service item has no movements but starts with leftover stock figures, which the run over all
// items has to clear.
TEST_F(RfshcostTest, AllItemsResetsNonStockItemsWithoutReplayingThem) {
  UseCostMethod("FIFO");
  const int32_t stock = AddItem("S1");
  const int32_t service = AddItem("!SVC", Units(7), true);
  // Plants a cost layer, totals and a flag that do not belong on such an item, so that the reset
  // has something to remove.
  Company().Exec("update stokdat set lot1=5, cost1=2, currcost=10, avgcost=2, rfshcost=True where record=" +
                 std::to_string(service));
  PostMove(stock, "APINV", Units(3), Cents(100), Day(1));
  const TRefreshCount n = Run(true);
  // The item count takes in every stokdat record, the service item too, while the movement count
  // covers the single receipt.
  EXPECT_EQ(n.Items, IntOf("select count(*) from stokdat"));
  EXPECT_EQ(n.Movements, 1);
  for (const char* column : {"qtyonhand", "lot1", "cost1", "currcost", "avgcost"})
    EXPECT_EQ(ItemMoney(service, column), Currency{}) << column;
  EXPECT_FALSE(ItemFlagged(service));
  EXPECT_EQ(ItemMoney(stock, "qtyonhand"), Units(3));
}

// Only the company flag is set. The run finds no item to replay and must still clear it, or it
// would stay set with nothing left to refresh.
TEST_F(RfshcostTest, ARunWithNoFlaggedItemStillClearsTheCompanyFlag) {
  const int32_t item = AddItem("N1", Units(9));
  MarkStockCostRefresh();
  ASSERT_TRUE(CompanyFlagged());
  const TRefreshCount n = Run();
  EXPECT_EQ(n.Items, 0);
  EXPECT_FALSE(CompanyFlagged());
  // An item not flagged is not touched by the default mode.
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(9));
}

// On-hand figures are rebuilt from movements alone, so the 4 units and the last cost of 3 fall to
// zero when there are none.
TEST_F(RfshcostTest, AFlaggedItemWithoutMovementsEndsEmptyWithANullLastDate) {
  const int32_t item = AddItem("E1", Units(4));
  auto q = NewQuery();
  SetQuerySql(*q, "update stokdat set rfshcost=True, lastcost=3, lastdate=:d where record=:n",
              {{"d", Variant::FromDate(Day(1))}, {"n", Variant(item)}});
  q->ExecSQL();
  Run();
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Currency{});
  EXPECT_EQ(ItemMoney(item, "lastcost"), Currency{});
  // Asked in SQL, so that a null date is told apart from an empty or zero one.
  EXPECT_EQ(IntOf("select count(*) from stokdat where lastdate is null and record=" + std::to_string(item)), 1);
  EXPECT_FALSE(ItemFlagged(item));
}

// After a refresh each item's quantity on hand is the sum of its signed movement quantities, and a
// second refresh changes nothing, whatever the sequence of movements.
TEST_F(RfshcostTest, PropertyQuantitiesFollowTheMovementsAndASecondRunChangesNothing) {
  // The trace names this seed and the round, which also tells the costing method of a failing
  // case.
  const unsigned seed = 20260101u;
  std::mt19937 rng(seed);
  // Mixes receipts, issues, returns, adjustments and consignment kinds, so the replay meets them
  // in orders nobody wrote by hand.
  const char* kinds[] = {"APINV", "INV", "ARCN", "APDN", "STADJINCQTY", "STADJDECQTY",
                         "STADJWOFF", "CSN", "CSNS", "CSNR", "STOB"};
  const char* methods[] = {"FIFO", "LIFO", "MA", "SC"};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    UseCostMethod(methods[round]);
    // The quantity each item should end with, added up beside the postings and independent of the
    // refresh.
    std::map<int32_t, Currency> expected;
    for (int i = 0; i < 3; ++i) {
      const int32_t item = AddItem("P" + std::to_string(round) + "-" + std::to_string(i));
      expected[item] = Currency{};
      for (int m = 0; m < 25; ++m) {
        const std::string kind = kinds[rng() % std::size(kinds)];
        int64_t qty = 1 + static_cast<int64_t>(rng() % 12);
        // The one kind posted with either sign; the others always get 1 to 12.
        if (kind == "STOB" && rng() % 2 == 0) qty = -qty;
        const Currency q = Units(qty);
        // Dates fall at random on ten days, so the replay order by date differs from the posting
        // order.
        PostMove(item, kind, q, Cents(50 + rng() % 500), Day(1 + static_cast<int>(rng() % 10)), m);
        // Uses the movement's own direction flag, so the expected sum follows the sign rule
        // without repeating it here.
        expected[item] += StockQtyEffect(kind, StockMoveFlagsOf(kind, q).isin, q);
      }
    }
    Run(true);
    // Writes the costs of every movement and all columns of every item into one string. The fixed
    // order by record makes two snapshots comparable.
    auto snapshot = [&] {
      auto q = NewQuery();
      SetQuerySql(*q, "select record, unitamt, netamt, avgunitcost from stokmove order by record");
      q->Open();
      std::string s;
      for (; !q->Eof(); q->Next())
        for (int f = 0; f < 4; ++f) s += q->Fields()[f]->AsString() + ";";
      SetQuerySql(*q, "select * from stokdat order by record");
      q->Open();
      for (; !q->Eof(); q->Next())
        for (TField* f : q->Fields()) s += f->AsString() + ";";
      return s;
    };
    // Checked after the first run, so a wrong quantity is not confused with a second run that
    // changes something.
    for (const auto& [item, qty] : expected) EXPECT_EQ(ItemMoney(item, "qtyonhand"), qty) << item;
    const std::string first = snapshot();
    Run(true);
    EXPECT_EQ(snapshot(), first);
  }
}

// Three equal items, with a row of the second one held by another session. The run must fail there
// and leave a clear split between the items done and those still to do.
TEST_F(RfshcostTest, AFailureMidwayKeepsTheItemsNotReachedAsTheyWere) {
  UseCostMethod("FIFO");
  const int32_t a = AddItem("F1");
  const int32_t b = AddItem("F2");
  const int32_t c = AddItem("F3");
  for (int32_t item : {a, b, c}) {
    PostMove(item, "APINV", Units(10), Cents(200), Day(1));
    PostMove(item, "INV", Units(4), Cents(0), Day(2));
  }
  // A figure no replay would give, so it proves that the third item was not touched.
  Company().Exec("update stokdat set currcost=99 where record=" + std::to_string(c));
  MarkStockCostRefresh();
  // The issue movement of the second item, which the refresh has to rewrite with its cost.
  const int32_t heldMove =
      IntOf("select record from stokmove where trantype='INV' and stkrecno=:n", {{"n", Variant(b)}});
  {
    // The hold lasts to the end of this block, so the later run finds the row free again.
    THeldRow other(Company().DataDir(), "stokmove", heldMove);
    EXPECT_ANY_THROW(Run());
  }
  // The first item was replayed and committed; the second rolled back; the third not reached.
  EXPECT_EQ(ItemMoney(a, "currcost"), Cents(1200));
  EXPECT_FALSE(ItemFlagged(a));
  EXPECT_TRUE(ItemFlagged(b));
  EXPECT_EQ(ItemMoney(b, "currcost"), Currency{});
  EXPECT_EQ(ItemMoney(b, "qtyonhand"), Units(6));
  EXPECT_TRUE(ItemFlagged(c));
  EXPECT_EQ(ItemMoney(c, "currcost"), Cents(9900));
  // Has to stay set while flagged items remain, or nothing would show that the refresh is
  // unfinished.
  EXPECT_TRUE(CompanyFlagged());
  // The next run takes the same items again.
  Run();
  EXPECT_EQ(ItemMoney(c, "currcost"), Cents(1200));
  EXPECT_FALSE(CompanyFlagged());
}

// The default run takes flagged items only, so the second item is not in its work. A posting to it
// during the run flags it again, and the end of the run must not wipe out that flag or the
// company's.
TEST_F(RfshcostTest, AnItemPostedToDuringTheRunAndNotReplayedStaysFlagged) {
  UseCostMethod("FIFO");
  const int32_t a = AddItem("G1");
  const int32_t late = AddItem("G2");
  PostMove(a, "APINV", Units(1), Cents(100), Day(1));
  PostMove(late, "APINV", Units(1), Cents(100), Day(1));
  // Takes away the flag left by the posting, so that the run starts with the first item alone.
  Company().Exec("update stokdat set rfshcost=False where record=" + std::to_string(late));
  MarkStockCostRefresh();
  bool posted = false;
  TProgressSink sink;
  // The progress text serves as the hook into the middle of the run. The posted flag limits it to
  // one posting, however often the text is reported.
  sink.Status = [&](const std::string& text) {
    // Another workstation posts to the unflagged item while the first one is replayed.
    if (!posted && text.rfind("Processing Stock Code", 0) == 0) {
      posted = true;
      PostMove(late, "APINV", Units(2), Cents(100), Day(2));
    }
  };
  RefreshStockCosts({}, &sink);
  // Without this the checks below could fail for the wrong reason, if the progress text changed
  // and the hook never fired.
  ASSERT_TRUE(posted);
  EXPECT_FALSE(ItemFlagged(a));
  EXPECT_TRUE(ItemFlagged(late));
  EXPECT_TRUE(CompanyFlagged());
  // The 1 posted before the run and the 2 posted during it.
  EXPECT_EQ(ItemMoney(late, "qtyonhand"), Units(3));
}

}  // namespace
}  // namespace tb::stock
