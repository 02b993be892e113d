// The replay rules without a table: the class of each kind of movement, the order on one date,
// and an item's replay by value.
#include "stock/rfshstkrules.h"

#include <gtest/gtest.h>

#include "app/posting/stockpost.h"

namespace tb::stock {
namespace {

Currency Units(int64_t n) { return Currency::FromInt(n); }
// Currency keeps four decimals, so a cent is 100 raw units: Cents(250) is raw 25000, or 2.50.
Currency Cents(int64_t c) { return Currency::FromRaw(c * 100); }

// The flags come from StockMoveFlagsOf instead of being written in the table, so a change in how
// posting flags a kind shows up here as a wrong replay class. STOB is listed twice because its
// sign decides: 5 is a receipt, -5 an issue.
TEST(RfshstkRules, EachKindOfMovementFallsInItsClassByPostingsFlags) {
  struct Case {
    const char* Kind;
    int64_t Qty;
    TReplayClass Class;
  } cases[] = {
      {"APINV", 1, TReplayClass::Receipt},       {"STADJINCQTY", 1, TReplayClass::Receipt},
      {"STOB", 5, TReplayClass::Receipt},        {"ARCN", 1, TReplayClass::Return},
      {"APCN", 1, TReplayClass::Return},         {"INV", 1, TReplayClass::Issue},
      {"ARDN", 1, TReplayClass::Issue},          {"STADJ", 1, TReplayClass::Issue},
      {"STOB", -5, TReplayClass::Issue},         {"CSN", 1, TReplayClass::Consignment},
      {"CSNS", 1, TReplayClass::Consignment},    {"CSNR", 1, TReplayClass::Consignment},
      {"CSNCRCT", 1, TReplayClass::Consignment}, {"CSNCR", 1, TReplayClass::Consignment},
  };
  for (const Case& c : cases) {
    const TStockMoveFlags f = StockMoveFlagsOf(c.Kind, Units(c.Qty));
    EXPECT_EQ(ReplayClassOf(c.Kind, f.isin, f.isreceipt), c.Class) << c.Kind << " " << c.Qty;
  }
}

// Record 4 leads by its earlier date. On date 10 the receipt 3 comes before the return 2, and the
// issues 1 and 5 follow in record order, giving 4, 3, 2, 1, 5.
TEST(RfshstkRules, OnOneDateReceiptsComeFirstThenReturnsThenIssuesKeepingRecordOrder) {
  std::vector<TReplayMove> moves = {
      {.Record = 1, .Trantype = "INV", .Date = 10},
      {.Record = 2, .Trantype = "ARCN", .Date = 10, .Isin = true},
      {.Record = 3, .Trantype = "APINV", .Date = 10, .Isin = true, .Isreceipt = true},
      {.Record = 4, .Trantype = "INV", .Date = 9},
      {.Record = 5, .Trantype = "INV", .Date = 10},
  };
  SortForReplay(moves);
  std::vector<int32_t> order;
  for (const TReplayMove& m : moves) order.push_back(m.Record);
  EXPECT_EQ(order, (std::vector<int32_t>{4, 3, 2, 1, 5}));
}

// Quantity runs 20, then 15 after CSN, 20 after CSNS and 15 after the sale. The replay edits the
// movements in place, so the 7.00 and 35.00 given to CSN become zero. The sale costs 5 x 1.00 =
// 5.00, leaving 15 x 1.00 = 15.00.
TEST(RfshstkRules, AConsignmentMovementCarriesNoCostAndMovesTheQuantityAsPosted) {
  std::vector<TReplayMove> moves = {
      {.Record = 1, .Trantype = "APINV", .Date = 46001, .Qty = Units(20), .Unitamt = Cents(100), .Isin = true, .Isreceipt = true},
      {.Record = 2, .Trantype = "CSN", .Date = 46002, .Qty = Units(5), .Unitamt = Cents(700), .Netamt = Cents(3500)},
      {.Record = 3, .Trantype = "CSNS", .Date = 46003, .Qty = Units(5), .Unitamt = Cents(700), .Isin = true},
      {.Record = 4, .Trantype = "INV", .Date = 46003, .Qty = Units(5)},
  };
  const TItemCosts c = ReplayItem(moves, "FIFO", {});
  EXPECT_EQ(c.QtyOnHand, Units(15));
  EXPECT_EQ(moves[1].Unitamt, Currency{});
  EXPECT_EQ(moves[1].Netamt, Currency{});
  EXPECT_EQ(moves[3].Netamt, Cents(500));
  EXPECT_EQ(c.CurrCost, Cents(1500));
  // The last date remains that of the receipt, although three movements follow it.
  EXPECT_EQ(c.LastDate, 46001);
}

}  // namespace
}  // namespace tb::stock
