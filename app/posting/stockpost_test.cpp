// Stock movements: a posting writes one movement with the flags of its kind and moves the
// quantity on hand at once; reversing undoes exactly that; items outside stock are left alone.
#include "app/posting/stockpost.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::AddItem;
using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;
using testing_posting::QtyOnHand;

Currency Units(int64_t n) { return Currency::FromInt(n); }

TPostingArray Move(int32_t item, Currency qty, const std::string& kind, int32_t record,
                   double expiry = 0) {
  // The values are positional and must keep the order of the starr constants, all 18 of them; a
  // value added or moved here shifts each one after it into the wrong column.
  return {Variant(item),        Variant(int32_t{7}),   Variant::FromDate(46000),
          Variant::FromDate(expiry), Variant("DOC1"),  Variant("AH CHONG"),
          Variant(Currency{}),  Variant(qty),          Variant(Cents(250)),
          Variant(Cents(10)),   Variant(Cents(60)),    Variant(Cents(1060)),
          Variant(kind),        Variant(record),       Variant(int32_t{2}),
          Variant(false),       Variant(Cents(300)),   Variant(int32_t{9})};
}

class StockPostTest : public TCompanyTest {};

// Follows one invoice there and back: 12 on hand less 5 issued is 7, and deleting the movement
// must bring back exactly 12.
TEST_F(StockPostTest, AnInvoiceIssuesItsQuantityAndDeletingItRestoresIt) {
  const int32_t item = AddItem("A1", Units(12));
  // A sales line of the same record 50 is planted so the deletion below has something to remove;
  // without it the salesdet count at the end would be 0 whatever the reversal did.
  Company().Exec("insert into salesdet (salerecno) values (50)");
  PostStockMovement(Move(item, Units(5), "INV", 50));
  EXPECT_EQ(QtyOnHand(item), Units(7));
  EXPECT_EQ(IntOf("select count(*) from stokdat where rfshcost"), 1);
  auto q = NewQuery();
  SetQuerySql(*q, "select * from stokmove where tranrecno=50");
  q->Open();
  // Stops the test here when no movement was written, since the field checks below need a current
  // row.
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->FieldByName("qty")->AsCurrency(), Units(5));
  EXPECT_EQ(q->FieldByName("unitamt")->AsCurrency(), Cents(250));
  EXPECT_EQ(q->FieldByName("netamt")->AsCurrency(), Cents(1000));  // amount less the GST part
  EXPECT_EQ(q->FieldByName("taxamt")->AsCurrency(), Cents(0));
  EXPECT_EQ(q->FieldByName("sellprice")->AsCurrency(), Cents(300));
  EXPECT_TRUE(q->FieldByName("isinv")->AsBoolean());
  EXPECT_FALSE(q->FieldByName("isin")->AsBoolean());
  EXPECT_TRUE(q->FieldByName("expdate")->IsNull());  // 30/12/1899 means none
  q->Close();

  UnpostStockMovements("INV", 50, true);
  EXPECT_EQ(QtyOnHand(item), Units(12));
  EXPECT_EQ(IntOf("select count(*) from stokmove"), 0);
  EXPECT_EQ(IntOf("select count(*) from salesdet where salerecno=50"), 0);
}

// With doDelete false the row itself must survive, so the count stays 1 while the quantity goes
// from 8 back to 0. The expiry of 46100 is a real date, which covers the case where expdate is
// kept rather than stored as null.
TEST_F(StockPostTest, CancellingZeroesTheMovementAndKeepsIt) {
  const int32_t item = AddItem("A1", Units(0));
  PostStockMovement(Move(item, Units(8), "APINV", 60, 46100));
  EXPECT_EQ(QtyOnHand(item), Units(8));
  EXPECT_EQ(IntOf("select count(*) from stokmove where expdate is not null"), 1);
  UnpostStockMovements("APINV", 60, false);
  EXPECT_EQ(QtyOnHand(item), Units(0));
  EXPECT_EQ(IntOf("select count(*) from stokmove"), 1);
  EXPECT_EQ(MoneyOf("select qty + unitamt + netamt + sellprice from stokmove"), Currency{});
}

// The sign picks the flags, but the quantity is added as it stands: 10 + 4 - 3 = 11. Were the
// outgoing line of -3 taken off like other issues, the stock would rise to 17 instead.
TEST_F(StockPostTest, OpeningStockTakesItsDirectionFromTheSignOfTheQuantity) {
  const int32_t item = AddItem("A1", Units(10));
  PostStockMovement(Move(item, Units(4), "STOB", 1));
  PostStockMovement(Move(item, Units(-3), "STOB", 2));
  EXPECT_EQ(IntOf("select count(*) from stokmove where tranrecno=1 and isin and isreceipt and "
                  "not isissue"),
            1);
  EXPECT_EQ(IntOf("select count(*) from stokmove where tranrecno=2 and not isin and isissue"), 1);
  // +4 received; the opening line of -3 lowers the stock by 3.
  EXPECT_EQ(QtyOnHand(item), Units(11));
  // Only record 2 is reversed, so its -3 is given back (11 to 14) and the +4 of record 1 stays.
  UnpostStockMovements("STOB", 2, true);
  EXPECT_EQ(QtyOnHand(item), Units(14));
}

// Covers the three ways an item is left out: a code beginning with "!", an item marked as
// non-stock, and a record number that no item has. None may leave a row or change a quantity.
TEST_F(StockPostTest, ItemsOutsideStockMoveNothing) {
  const int32_t bang = AddItem("!FREIGHT", Units(1));
  const int32_t service = AddItem("SVC", Units(1), true);
  PostStockMovement(Move(bang, Units(5), "INV", 1));
  PostStockMovement(Move(service, Units(5), "INV", 1));
  PostStockMovement(Move(999, Units(5), "INV", 1));
  EXPECT_EQ(IntOf("select count(*) from stokmove"), 0);
  EXPECT_EQ(QtyOnHand(bang), Units(1));
  EXPECT_EQ(QtyOnHand(service), Units(1));
}

TEST_F(StockPostTest, FlagsFollowTheMovementKind) {
  // The field other folds six flags into one: it is true when at least one of isbycust, istosupp,
  // istocust, isbysupp, iswriteoff and isinv is set, without saying which.
  struct Case {
    const char* Kind;
    bool isin, isreceipt, isincqty, isdecqty, other;
  };
  const Case cases[] = {
      {"APINV", true, true, false, false, false},   {"ARCN", true, false, false, false, true},
      {"APCN", true, false, false, false, true},    {"APDN", false, false, false, false, true},
      {"ARDN", false, false, false, false, true},   {"STADJINCQTY", true, true, true, false, false},
      {"STADJDECQTY", false, false, false, true, false},
      {"STADJWOFF", false, false, false, false, true}, {"CSNS", true, false, true, false, false},
      {"CSNCRCT", true, false, true, false, false}, {"CSN", false, false, false, true, false},
      {"INV", false, false, false, false, true},    {"WCINV", false, false, false, false, false},
  };
  // The quantity is 1 for each kind, so these rows show the effect of the kind alone; the sign
  // matters for "STOB", which has its own test. The kind is added to each message because the loop
  // carries on after a failed row.
  for (const Case& c : cases) {
    const TStockMoveFlags f = StockMoveFlagsOf(c.Kind, Units(1));
    EXPECT_EQ(f.isin, c.isin) << c.Kind;
    EXPECT_EQ(f.isreceipt, c.isreceipt) << c.Kind;
    EXPECT_EQ(f.isincqty, c.isincqty) << c.Kind;
    EXPECT_EQ(f.isdecqty, c.isdecqty) << c.Kind;
    EXPECT_EQ(f.isbycust || f.istosupp || f.istocust || f.isbysupp || f.iswriteoff || f.isinv,
              c.other)
        << c.Kind;
  }
}

// Move passes a unit price of 2.50 and an amount of 10.00, yet the "CSNS" row must hold zero for
// both while its 2 units still count on hand. "STADJINCQTY" has 11 characters and is stored as the
// first 10; isreceipt must still be set, so the flags have to come from the full kind, before the
// cut.
TEST_F(StockPostTest, ConsignmentKindsCarryNoCostAndLongKindsAreCutToTheColumn) {
  const int32_t item = AddItem("A1", Units(0));
  PostStockMovement(Move(item, Units(2), "CSNS", 1));
  PostStockMovement(Move(item, Units(2), "STADJINCQTY", 2));
  EXPECT_EQ(MoneyOf("select unitamt + netamt from stokmove where tranrecno=1"), Currency{});
  EXPECT_EQ(IntOf("select count(*) from stokmove where trantype='STADJINCQT' and isreceipt"), 1);
  EXPECT_EQ(QtyOnHand(item), Units(4));
}

TEST_F(StockPostTest, TheRebuildPathWritesThroughTheOpenTables) {
  const int32_t item = AddItem("A1", Units(12));
  // With both tables open the posting goes through them instead of bound SQL, which is the path
  // under test.
  ASSERT_TRUE(OpenTables("stokmove, stokdat", true, false));
  // The posting has to leave the caller's index as it found it, because the rebuild may be walking
  // the table in that order; "code" is set here so that a change would show.
  dtaMod->tblStokdat.SetIndexName("code");
  PostStockMovement(Move(item, Units(5), "INV", 50));
  EXPECT_EQ(dtaMod->tblStokdat.IndexName(), "code");
  ASSERT_TRUE(OpenTables("stokmove, stokdat", false, false));
  EXPECT_EQ(QtyOnHand(item), Units(7));
  EXPECT_EQ(IntOf("select count(*) from stokmove where tranrecno=50 and isinv and expdate is "
                  "null"),
            1);
}

TEST_F(StockPostTest, MarkingTheCostRefreshSetsThePreference) {
  // Cleared first, so that the flag found below can only come from the call.
  Company().Exec("update prefer set rfshcost=False");
  MarkStockCostRefresh();
  EXPECT_EQ(IntOf("select count(*) from prefer where rfshcost"), 1);
}

}  // namespace
}  // namespace tb
