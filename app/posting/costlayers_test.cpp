// Cost layers: the receipt, issue and return rules by method, and the same rules through the
// item row of the stock table (found under "record", the caller's index given back).
#include "app/posting/costlayers.h"

#include <gtest/gtest.h>

#include <string>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::AddItem;
using testing_posting::Cents;
using testing_posting::MoneyOf;

Currency Units(int64_t n) { return Currency::FromInt(n); }

TCostLayers TwoLayers() {
  TCostLayers item{};
  item.Lot[0] = Units(10);
  item.Cost[0] = Cents(200);
  item.Lot[1] = Units(10);
  item.Cost[1] = Cents(300);
  return item;
}

TEST(CostLayerRules, FifoIssueEmptiesTheOldestLayerAndAveragesTheValue) {
  TCostLayers item = TwoLayers();
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(15)), Cents(233));  // 35.00 / 15
  EXPECT_EQ(item.Lot[0], Units(0));
  EXPECT_EQ(item.Lot[1], Units(5));
  EXPECT_EQ(item.Cost[0], Cents(200));  // an emptied layer keeps its cost
}

TEST(CostLayerRules, LifoIssueTakesTheNewestLayerFirst) {
  TCostLayers item = TwoLayers();
  EXPECT_EQ(IssueFromLayers(item, "LIFO", Units(15)), Cents(267));  // 40.00 / 15
  EXPECT_EQ(item.Lot[1], Units(0));
  EXPECT_EQ(item.Lot[0], Units(5));
}

TEST(CostLayerRules, AnIssueCoveredByItsFirstLayerCostsThatLayer) {
  TCostLayers item = TwoLayers();
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(4)), Cents(200));
  EXPECT_EQ(item.Lot[0], Units(6));
}

TEST(CostLayerRules, AnOverIssueTakesTheRestFromTheLastLayerOfItsDirection) {
  TCostLayers item = TwoLayers();
  // 20 from the layers (50.00), 5 more from the newest layer, lot2: 50.00 / 25.
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(25)), Cents(200));
  EXPECT_EQ(item.Lot[1], Units(-5));
  EXPECT_EQ(item.Lot[9], Units(0));
  TCostLayers lifo = TwoLayers();
  IssueFromLayers(lifo, "LIFO", Units(25));
  EXPECT_EQ(lifo.Lot[0], Units(-5));
  // Nothing on hand: no value taken, so the cost of the emptied end layer.
  TCostLayers emptied{};
  emptied.Cost[0] = Cents(150);
  emptied.Cost[1] = Cents(175);
  EXPECT_EQ(IssueFromLayers(emptied, "FIFO", Units(3)), Cents(175));
  EXPECT_EQ(emptied.Lot[1], Units(-3));
  // A receipt after a shortfall is a newer lot; FIFO issues it past the negative layer.
  EXPECT_EQ(ReceiveIntoLayers(emptied, "FIFO", Units(4), Cents(180)), Cents(175));
  EXPECT_EQ(emptied.Lot[2], Units(4));
  EXPECT_EQ(IssueFromLayers(emptied, "FIFO", Units(1)), Cents(180));
}

TEST(CostLayerRules, NothingIsIssuedForANonPositiveQuantity) {
  TCostLayers item = TwoLayers();
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(0)), Currency{});
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(-2)), Currency{});
  EXPECT_EQ(item.Lot[0], Units(10));
}

TEST(CostLayerRules, StandardAndAverageMethods) {
  TCostLayers sc{};
  sc.StdCost = Cents(500);
  sc.AvgCost = Cents(111);
  EXPECT_EQ(ReceiveIntoLayers(sc, "SC", Units(10), Cents(400)), Cents(500));
  EXPECT_EQ(IssueFromLayers(sc, "SC", Units(3)), Cents(500));
  EXPECT_EQ(sc.Lot[0], Units(7));

  TCostLayers ma{};
  ma.AvgCost = Cents(111);
  EXPECT_EQ(ReceiveIntoLayers(ma, "MA", Units(10), Cents(200)), Cents(200));
  EXPECT_EQ(ReceiveIntoLayers(ma, "MA", Units(5), Cents(300)), Cents(233));  // 35.00 / 15
  EXPECT_EQ(IssueFromLayers(ma, "MA", Units(6)), Cents(233));
  EXPECT_EQ(ma.Lot[0], Units(9));
  EXPECT_EQ(ReturnIntoLayers(ma, "MA", Units(1)), Cents(233));
  EXPECT_EQ(ma.Lot[0], Units(10));

  TCostLayers zero{};
  zero.AvgCost = Cents(111);
  EXPECT_EQ(IssueFromLayers(zero, "MA", Units(1)), Cents(111));  // a 0 cost falls back
  // A receipt into a negative single layer takes the received cost.
  TCostLayers negative{};
  negative.Lot[0] = Units(-5);
  negative.Cost[0] = Cents(900);
  EXPECT_EQ(ReceiveIntoLayers(negative, "MA", Units(3), Cents(400)), Cents(400));
  EXPECT_EQ(negative.Lot[0], Units(-2));
}

TEST(CostLayerRules, ReceiptsFollowTheNewestLayerAndMergeIntoLayerTenWhenAllHoldStock) {
  for (const char* method : {"FIFO", "LIFO"}) {
    SCOPED_TRACE(method);
    TCostLayers item{};
    EXPECT_EQ(ReceiveIntoLayers(item, method, Units(10), Cents(200)), Cents(200));
    // The result is the oldest layer's cost.
    EXPECT_EQ(ReceiveIntoLayers(item, method, Units(10), Cents(300)), Cents(200));
    EXPECT_EQ(item.Lot[0], Units(10));
    EXPECT_EQ(item.Lot[1], Units(10));
    EXPECT_EQ(item.Cost[1], Cents(300));
  }

  for (const char* method : {"FIFO", "LIFO"}) {
    SCOPED_TRACE(method);
    TCostLayers full{};
    for (int i = 0; i < 9; ++i) {
      full.Lot[i] = Units(1);
      full.Cost[i] = Cents(100);
    }
    full.Lot[9] = Units(3);
    full.Cost[9] = Cents(100);
    // (3.00 + 2 x 2.50) / 5 = 1.60
    EXPECT_EQ(ReceiveIntoLayers(full, method, Units(2), Cents(250)), Cents(160));
    EXPECT_EQ(full.Lot[9], Units(5));
    EXPECT_EQ(full.Cost[9], Cents(160));
    // The merged lot is the newest: LIFO issues it first.
    const bool lifo = std::string(method) == "LIFO";
    EXPECT_EQ(IssueFromLayers(full, method, Units(1)), Cents(lifo ? 160 : 100));
  }
}

TEST(CostLayerRules, ReturnsGoBackToTheFirstCostedLayerAgainstTheIssueOrder) {
  TCostLayers fifo = TwoLayers();
  EXPECT_EQ(ReturnIntoLayers(fifo, "FIFO", Units(2)), Cents(300));
  EXPECT_EQ(fifo.Lot[1], Units(12));
  TCostLayers lifo = TwoLayers();
  EXPECT_EQ(ReturnIntoLayers(lifo, "LIFO", Units(2)), Cents(200));
  EXPECT_EQ(lifo.Lot[0], Units(12));
  TCostLayers none{};
  EXPECT_EQ(ReturnIntoLayers(none, "LIFO", Units(2)), Currency{});
  EXPECT_EQ(none.Lot[0], Units(2));
  // Everything issued: the lot emptied last takes the return at its cost.
  TCostLayers fifoOut = TwoLayers();
  IssueFromLayers(fifoOut, "FIFO", Units(20));
  EXPECT_EQ(ReturnIntoLayers(fifoOut, "FIFO", Units(3)), Cents(300));
  EXPECT_EQ(fifoOut.Lot[1], Units(3));
  TCostLayers lifoOut = TwoLayers();
  IssueFromLayers(lifoOut, "LIFO", Units(20));
  EXPECT_EQ(ReturnIntoLayers(lifoOut, "LIFO", Units(3)), Cents(200));
  EXPECT_EQ(lifoOut.Lot[0], Units(3));
  TCostLayers sc = TwoLayers();
  sc.StdCost = Cents(999);
  EXPECT_EQ(ReturnIntoLayers(sc, "SC", Units(1)), Cents(999));
  EXPECT_EQ(sc.Lot[0], Units(11));
}

// Layers by age: an emptied oldest layer is not refilled ahead of older stock still held.
TEST(CostLayerRules, FifoRefillAfterTheOldestLotIsIssuedStillIssuesTheOlderStockFirst) {
  TCostLayers item{};
  ReceiveIntoLayers(item, "FIFO", Units(10), Cents(8000));
  ReceiveIntoLayers(item, "FIFO", Units(20), Cents(8500));
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(10)), Cents(8000));
  ReceiveIntoLayers(item, "FIFO", Units(5), Cents(8200));
  EXPECT_EQ(item.Lot[2], Units(5));  // after the lot still held, not in the emptied lot1
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(6)), Cents(8500));
  EXPECT_EQ(item.Lot[1], Units(14));
  EXPECT_EQ(item.Lot[2], Units(5));
}

TEST(CostLayerRules, LifoIssuesTheNewestLotFirstAfterARefill) {
  TCostLayers item{};
  ReceiveIntoLayers(item, "LIFO", Units(10), Cents(8000));
  ReceiveIntoLayers(item, "LIFO", Units(20), Cents(8500));
  EXPECT_EQ(IssueFromLayers(item, "LIFO", Units(20)), Cents(8500));
  ReceiveIntoLayers(item, "LIFO", Units(5), Cents(8200));
  EXPECT_EQ(item.Lot[1], Units(5));
  EXPECT_EQ(item.Cost[1], Cents(8200));
  // 5 @ 82.00 then 1 @ 80.00: 490.00 / 6.
  EXPECT_EQ(IssueFromLayers(item, "LIFO", Units(6)), Cents(8167));
  EXPECT_EQ(item.Lot[0], Units(9));
}

TEST(CostLayerRules, AFullSetOfLayersClosesUpOverItsEmptiedLayersBeforeMerging) {
  TCostLayers item{};
  for (int i = 0; i < 10; ++i) ReceiveIntoLayers(item, "FIFO", Units(1), Cents(100 + i));
  EXPECT_EQ(IssueFromLayers(item, "FIFO", Units(2)), Cents(101));  // 2.01 / 2 = 1.005 -> 1.01
  // lot1 and lot2 emptied, lot10 holds stock: the layers close up and the receipt follows.
  EXPECT_EQ(ReceiveIntoLayers(item, "FIFO", Units(1), Cents(500)), Cents(102));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(item.Cost[i], Cents(102 + i)) << "layer " << i + 1;
  EXPECT_EQ(item.Lot[8], Units(1));
  EXPECT_EQ(item.Cost[8], Cents(500));
  EXPECT_EQ(item.Lot[9], Units(0));
  EXPECT_EQ(item.Cost[9], Units(0));
}

class CostLayerTableTest : public TCompanyTest {};

TEST_F(CostLayerTableTest, TheRulesRunOnTheItemRowAndTheCallersIndexComesBack) {
  const int32_t item = AddItem("A1");
  AddItem("A2");
  SettingsBlock[slot::StockCostMethod] = Variant("FIFO");
  ASSERT_TRUE(OpenTables("stokdat", true, false));
  dtaMod->tblStokdat.SetIndexName("code");
  EXPECT_EQ(ReceiveCostLayers(item, 46000, Units(10), Cents(200)), Cents(200));
  EXPECT_EQ(ReceiveCostLayers(item, 46001, Units(10), Cents(300)), Cents(200));
  EXPECT_EQ(IssueCostLayers(item, 46002, Units(15)), Cents(233));
  EXPECT_EQ(ReturnCostLayers(item, 46003, Units(1)), Cents(300));
  EXPECT_EQ(IssueCostLayers(999, 46003, Units(1)), Currency{});
  EXPECT_EQ(dtaMod->tblStokdat.IndexName(), "code");
  ASSERT_TRUE(OpenTables("stokdat", false, false));
  EXPECT_EQ(MoneyOf("select lot1 from stokdat where record=:n", {{"n", Variant(item)}}), Units(0));
  EXPECT_EQ(MoneyOf("select lot2 from stokdat where record=:n", {{"n", Variant(item)}}), Units(6));
  // Closed table: opened for the call and closed again.
  EXPECT_EQ(IssueCostLayers(item, 46004, Units(1)), Cents(300));
  EXPECT_FALSE(dtaMod->tblStokdat.Active());
  EXPECT_EQ(MoneyOf("select lot2 from stokdat where record=:n", {{"n", Variant(item)}}), Units(5));
}

}  // namespace
}  // namespace tb
