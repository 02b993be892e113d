// The opening stock save on a real company: quantities follow the lines whatever their sign, a
// second save of the same lines leaves them where the first did, and a cost refresh agrees.
#include "stock/stkobsave.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "stock/rfshcost.h"
#include "stock/stkobrules.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class StkobSaveTest : public TCompanyTest {
 protected:
  void Save(const std::vector<TStockObLine>& lines) {
    InCompanyTransaction(OpeningStockTables(), [&] { WriteOpeningStock(lines, SStkobCaption); });
  }
  // Builds a line for day 1 whose net amount comes from StkobNetAmount, so a test gives just the
  // item, quantity and unit cost in cents: Line(item, 10, 200) is 10 units at 2.00, net 20.00.
  static TStockObLine Line(int32_t item, int64_t qty, int64_t unitCents) {
    const Currency q = Units(qty), u = Cents(unitCents);
    return {.Stkrecno = item, .Trandate = Day(1), .Ref = "OB", .Desc = kNewObDesc, .Qty = q, .Unitamt = u,
            .Netamt = StkobNetAmount(q, u)};
  }
};

TEST_F(StkobSaveTest, LinesOfPlusTenAndMinusFourLeaveSixAfterEachSaveAndARefresh) {
  const int32_t item = AddItem("OB1");
  const std::vector<TStockObLine> lines = {Line(item, 10, 200), Line(item, -4, 200)};
  Save(lines);
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(6));
  // The same two lines go in again. A save that added to the earlier one would leave 12 on hand
  // and four rows in each table instead of 6 and two.
  Save(lines);
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(6));
  EXPECT_EQ(IntOf("select count(*) from stokob"), 2);
  EXPECT_EQ(IntOf("select count(*) from stokmove where ob and trantype='STOB'"), 2);
  EXPECT_TRUE(ItemFlagged(item));
  EXPECT_TRUE(CompanyFlagged());
  RefreshStockCosts({}, nullptr);
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(6));
  // The figure expected here is the value of the whole holding, not a unit cost: 10 x 2.00 less 4
  // x 2.00 is 12.00.
  EXPECT_EQ(ItemMoney(item, "currcost"), Cents(1200));
}

TEST_F(StkobSaveTest, ANegativeLineAloneLowersTheStockByItsQuantity) {
  const int32_t item = AddItem("OB2", Units(20));
  Save({Line(item, -5, 100)});
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(15));
  Save({Line(item, -5, 100)});
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(15));
  // Saving an empty list takes back the -5 of the save before it: 15 returns to the 20 the item
  // was created with, and its opening rows leave both tables.
  Save({});
  EXPECT_EQ(ItemMoney(item, "qtyonhand"), Units(20));
  EXPECT_EQ(IntOf("select count(*) from stokob"), 0);
  EXPECT_EQ(IntOf("select count(*) from stokmove where ob"), 0);
}

TEST_F(StkobSaveTest, ALineWithoutExpiryStoresNullAndTheLogRowIsWritten) {
  // Turned on before the save because the last check counts a userlog row.
  SettingsBlock[slot::UserLogOn] = Variant(true);
  const int32_t item = AddItem("OB3");
  TStockObLine line = Line(item, 3, 150);
  Save({line});
  EXPECT_EQ(IntOf("select count(*) from stokob where expdate is null"), 1);
  // 3 units at 1.50 give 4.50.
  EXPECT_EQ(MoneyOf("select netamt from stokob"), Cents(450));
  EXPECT_EQ(IntOf("select count(*) from userlog where action='OBSTOCK'"), 1);
}

TEST(StkobRules, LineChecksAndNetAmount) {
  EXPECT_EQ(StkobCodeMessage("", false, false), SStkobCodeBlank);
  EXPECT_EQ(StkobCodeMessage("X", false, false), SStkobCodeInvalid);
  EXPECT_EQ(StkobCodeMessage("!X", true, true), SStkobNonStock);
  EXPECT_EQ(StkobCodeMessage("A1", true, false), "");
  EXPECT_EQ(StkobQtyMessage(Currency{}), SValueZero);
  EXPECT_EQ(StkobQtyMessage(Units(-4)), "");
  EXPECT_EQ(StkobUnitAmtMessage(Cents(-1)), SStkobValueNegative);
  EXPECT_EQ(StkobTextMessage(" "), SFieldBlank);
  EXPECT_EQ(StkobNetAmount(Units(3), Currency::FromRaw(3335)), Cents(100));  // 1.0005 -> 1.00
  // The sign of the quantity carries through to the net amount, -4 x 1.25 = -5.00, while a
  // negative unit amount is refused above.
  EXPECT_EQ(StkobNetAmount(Units(-4), Cents(125)), Cents(-500));
}

}  // namespace
}  // namespace tb::stock
