// The asset ledger: depreciation plans by the category's rate, DEPN rows marked as computed
// depreciation, and the asset's balance columns recomputed from its ledger rows.
#include "app/posting/assetpost.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/posting/testing/postingtest.h"
#include "engine/components/tabraquery.h"

namespace tb {
namespace {

using testing_posting::IntOf;

TEST(DepreciationPlan, TheLastMonthLeavesABookValueOfOne) {
  struct Case {
    const char* Name;
    double Cost;
    int32_t Nomonth;
    double Rate;
    int32_t Months;
    double Monthly, Last;
  };
  // The edge cases: a one-month life charges the full cost and has a last amount of 0. A negative
  // last amount is raised to 0, as 2.00 over 3 months would leave 2.00 - 2 x 0.67 - 1.00 = -0.34.
  const Case cases[] = {
      {"20 % a year", 1000.00, 0, 20, 60, 16.67, 15.47},
      {"30 % a year", 1000.00, 0, 30, 36, 27.78, 26.70},
      {"planned life of one month", 1000.00, 1, 20, 1, 1000.00, 0},
      {"cost 0", 0, 0, 20, 0, 0, 0},
      {"no rate", 1000.00, 0, 0, 0, 0, 0},
      {"no category", 1000.00, 0, -1, 0, 0, 0},
      {"planned life given", 1200.00, 12, 50, 12, 100.00, 99.00},
      {"last month would be negative", 2.00, 3, 0, 3, 0.67, 0},
  };
  for (const Case& c : cases) {
    const TDepreciationPlan p = PlanDepreciation(c.Cost, c.Nomonth, c.Rate);
    EXPECT_EQ(p.Months, c.Months) << c.Name;
    EXPECT_DOUBLE_EQ(p.Monthly, c.Monthly) << c.Name;
    EXPECT_DOUBLE_EQ(p.Last, c.Last) << c.Name;
  }
  // 59 x 16.67 + 15.47 = 999.00: book value 1.00.
  EXPECT_EQ(Currency::FromExtended(59 * 16.67L + 15.47L), Currency::FromInt(999));
}

class AssetPostTest : public TCompanyTest {};

// The category carries two rates and a changeover date, so the purchase date decides the plan: 20
// % from 2025-01-01 gives 60 months, the older 30 % gives 36.
TEST_F(AssetPostTest, TheCategoryRateInForceOnThePurchaseDateGivesThePlan) {
  Company().Exec("insert into assetcat (code, depnrate, depnrated, odepnrate) values ('C', 20, "
                 "'2025-01-01', 30)");
  const int32_t cat = IntOf("select record from assetcat where code='C'");
  dtaMod->tblAsset.Open();
  TtblAsset& a = dtaMod->tblAsset;
  struct Case {
    TDateTime Bought;
    int32_t Months;
  };
  // Bought on the day the new rate applies: the new rate. Before it: the old rate.
  for (const Case c : {Case{EncodeDate(2025, 1, 1), 60}, Case{EncodeDate(2024, 12, 31), 36}}) {
    a.Append();
    a.tblAssetcode->SetAsString("A");
    a.tblAssetcatrecno->SetAsInteger(cat);
    a.tblAssetpdate->SetAsDateTime(c.Bought);
    a.tblAssetpcost->SetAsFloat(900);
    a.tblAssetaddcost->SetAsFloat(100);
    a.tblAssetnomonth->SetAsInteger(0);
    // Has to run between Append and Post, because it fills fields of the row being inserted and
    // leaves the saving to the caller.
    CalcMonthlyDepreciation();
    a.Post();
    // The expected plan takes pcost + addcost, 900 + 100, as its cost.
    const TDepreciationPlan expected = PlanDepreciation(1000.00, 0, c.Months == 60 ? 20 : 30);
    EXPECT_EQ(expected.Months, c.Months);
    EXPECT_DOUBLE_EQ(a.tblAssetdpnmonth->AsFloat(), expected.Monthly);
    EXPECT_DOUBLE_EQ(a.tblAssetdpnlast->AsFloat(), expected.Last);
  }
  dtaMod->tblAsset.Close();
}

// The values follow the positions in asarr, so their order matters. Asset, type, date, amount and
// the opening flag vary between rows; the source transaction is the same for all.
TPostingArray AssetRow(int32_t asset, int32_t type, double date, double debit, bool ob) {
  return {Variant(asset), Variant(type), Variant::FromDate(date), Variant("JV1"), Variant("X"),
          Variant("desc"), Variant("sdesc"), Variant(debit), Variant("GLTRAN"),
          Variant(int32_t{77}), Variant(int32_t{1}), Variant(ob)};
}

TEST_F(AssetPostTest, LedgerRowsAreMarkedAndTheBalancesRecomputedFromThem) {
  // Clears the existing types so that each code looked up below names exactly one record.
  Company().Exec("delete from atrntype");
  for (const char* code : {"NEW", "ADD", "REVALUE", "REPAIR", "SALE", "SCRAP", "DEPN", "OB"}) {
    Company().Exec(std::string("insert into atrntype (code, name) values ('") + code + "', '" +
                   code + "')");
  }
  auto type = [](const char* code) {
    return IntOf("select record from atrntype where code=:c", {{"c", Variant(code)}});
  };
  Company().Exec("insert into asset (code, pcost) values ('A1', 0)");
  const int32_t asset = IntOf("select record from asset where code='A1'");
  CurrentUserRecord = 4;
  // Opening rows are told apart by sign: the positive one is cost brought forward, the negative
  // one depreciation brought forward.
  PostAssetLedger(AssetRow(asset, type("OB"), 45000, 800.00, true));
  PostAssetLedger(AssetRow(asset, type("OB"), 45000, -120.00, true));
  PostAssetLedger(AssetRow(asset, type("NEW"), 46000, 200.00, false));
  PostAssetLedger(AssetRow(asset, type("ADD"), 46001, 50.00, false));
  PostAssetLedger(AssetRow(asset, type("REPAIR"), 46002, 75.00, false));
  PostAssetLedger(AssetRow(asset, type("DEPN"), 46030, -16.67, false));
  PostAssetLedger(AssetRow(asset, type("DEPN"), 46060, -16.67, false));
  // The table was closed before the calls, so each call must have closed it again after its row.
  EXPECT_FALSE(dtaMod->tblAledger.Active());
  EXPECT_EQ(IntOf("select count(*) from aledger where compdepn and compdepndate=trandate"), 2);
  EXPECT_EQ(IntOf("select count(*) from aledger where userrecno=4"), 7);

  auto rows = NewQuery();
  // Opening rows are left out here, yet the 800.00 and 120.00 are expected below, so
  // RecalcAssetBalances has to obtain them apart from this query.
  rows->SetSQL({"select b.code, a.trandate, a.debit from aledger a left join atrntype b on "
                "(a.fatrnrecno=b.record) where a.farecno=:nFarecno and not a.ob "
                "order by a.trandate"});
  dtaMod->tblAsset.Open();
  // RecalcAssetBalances works on the current row of tblAsset, so the asset must be located first.
  ASSERT_TRUE(dtaMod->tblAsset.Locate("record", Variant(asset), {}));
  RecalcAssetBalances(*rows);
  TtblAsset& a = dtaMod->tblAsset;
  EXPECT_DOUBLE_EQ(a.tblAssetpcost->AsFloat(), 1000.00);  // 800 brought forward + 200 new
  // The repair of 75.00 enters neither cost column: pcost stays 1000.00 and addcost holds just the
  // 50.00 addition.
  EXPECT_DOUBLE_EQ(a.tblAssetaddcost->AsFloat(), 50.00);
  EXPECT_DOUBLE_EQ(a.tblAssetdpnbf->AsFloat(), 120.00);
  // Two DEPN rows of -16.67 add up to a positive 33.34 and count as two months; the tolerance
  // allows for the floating-point sum.
  EXPECT_NEAR(a.tblAssetdpncurr->AsFloat(), 33.34, 1e-9);
  EXPECT_EQ(a.tblAssetnomonthcurr->AsInteger(), 2);
  EXPECT_FALSE(a.tblAssetdisposed->AsBoolean());

  // A sale row turns the asset to disposed. The negative ledger amount becomes a positive sold
  // value, and the row's date becomes solddate.
  PostAssetLedger(AssetRow(asset, type("SALE"), 46100, -500.00, false));
  RecalcAssetBalances(*rows);
  EXPECT_TRUE(a.tblAssetdisposed->AsBoolean());
  EXPECT_EQ(a.tblAssetsold->AsCurrency(), Currency::FromInt(500));
  EXPECT_EQ(a.tblAssetsolddate->AsDateTime(), 46100);
  dtaMod->tblAsset.Close();
}

}  // namespace
}  // namespace tb
