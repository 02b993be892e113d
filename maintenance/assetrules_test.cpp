// The asset register rules on a real company: codes drawn from the category, the opening rows of
// an asset taken over, the proposed life and the short name.
#include "maintenance/assetrules.h"

#include <gtest/gtest.h>

#include "maintenance/acatrules.h"
#include "maintenance/testing/depnworld.h"

namespace tb::maintenance {
namespace {

using testing_checks::Exec;
using testing_checks::TextOf;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

class AssetrulesTest : public testing_maintenance::TDepnWorldTest {
 protected:
  // SaveAsset opens no transaction itself, so each save here runs in one that covers the tables it
  // writes.
  TAssetSaved Save(const TAssetData& a) {
    TAssetSaved s;
    InCompanyTransaction(AssetSaveTables(), [&] { s = SaveAsset(a); });
    return s;
  }
};

TEST_F(AssetrulesTest, AnEmptyCodeTakesTheCategorysNextFreeCode) {
  Exec("insert into asset (code, catrecno) values ('PLANT002', :c)", {{"c", Variant(Plant)}});
  // The counter is set to a code that is already taken, so the first draw gives PLANT002 and has
  // to be passed over; the second gives PLANT003 and leaves the counter at 4.
  Exec("update assetcat set catnextno=2 where record=:c", {{"c", Variant(Plant)}});
  TAssetData a;
  a.Catrecno = Plant;
  a.Pdate = EncodeDate(2026, 5, 1);
  const TAssetSaved s = Save(a);
  EXPECT_TRUE(s.CodeAssigned);
  EXPECT_EQ(s.Code, "PLANT003");
  EXPECT_EQ(IntOf("select catnextno from assetcat where record=:c", {{"c", Variant(Plant)}}), 4);
  EXPECT_EQ(TextOf("select code from asset where record=:r", {{"r", Variant(s.Record)}}), "PLANT003");
  EXPECT_EQ(IntOf("select count(*) from userlog where action='ADD'"), 1);
}

TEST_F(AssetrulesTest, TheCodeCheck) {
  Exec("insert into asset (code, catrecno) values ('A1', :c)", {{"c", Variant(Plant)}});
  const int32_t a1 = IntOf("select record from asset where code='A1'");
  EXPECT_EQ(CheckAssetCode("", true, 0), "");
  EXPECT_EQ(CheckAssetCode("", false, a1), SCatCodeBlank);
  EXPECT_EQ(CheckAssetCode("A1", true, 0), SCatDuplicateCode);
  EXPECT_EQ(CheckAssetCode("A1", false, a1), "");
  // a1 + 1 stands for a different asset: the single match is then not its own, so the code counts
  // as a duplicate.
  EXPECT_EQ(CheckAssetCode("A1", false, a1 + 1), SCatDuplicateCode);
  EXPECT_EQ(CheckAssetCode("A2", true, 0), "");
}

TEST_F(AssetrulesTest, AnOpeningAssetHasItsObRowsReplacedOnEverySave) {
  const TDateTime bought = EncodeDate(2024, 3, 15);
  const int32_t a = AddOpeningAsset("OPEN1", 5000, bought, 1200);
  const TSqlArgs r{{"a", Variant(a)}};
  // One row holds the cost and one the depreciation brought forward as a negative debit, which is
  // why the next checks split on the sign of debit.
  EXPECT_EQ(IntOf("select count(*) from aledger where farecno=:a and trantype='OB' and ob", r), 2);
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a and debit>0", r), Currency::FromInt(5000));
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a and debit<0", r), Currency::FromInt(-1200));
  EXPECT_EQ(IntOf("select count(*) from aledger where farecno=:a and trandate=:d",
                  {{"a", Variant(a)}, {"d", Variant::FromDate(bought)}}),
            2);
  // The second save deletes both rows and posts the cost alone, as a depreciation of 0 gets no
  // row. Three rows here would mean the delete had missed the old ones.
  TAssetData again = LoadAsset(a);
  again.Dpnbf = 0;
  Save(again);
  EXPECT_EQ(IntOf("select count(*) from aledger where farecno=:a", r), 1);
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a", r), Currency::FromInt(5000));
}

TEST_F(AssetrulesTest, TheProposedLife) {
  const int32_t third = AddCategory("THIRD", 33);
  const TAssetPlan p = ProposeAssetPlan(3600, EncodeDate(2026, 1, 1), third);
  ASSERT_TRUE(p.Applies);
  // 35 months of 100.00 and a last one of 99.00 make 3599.00, so 1.00 of the cost stays
  // undepreciated.
  EXPECT_EQ(p.Plan.Months, 36);
  EXPECT_DOUBLE_EQ(p.Plan.Monthly, 100.00);
  EXPECT_DOUBLE_EQ(p.Plan.Last, 99.00);
  // A cost of exactly 1.00 is on the refused side of the limit.
  EXPECT_FALSE(ProposeAssetPlan(1.00, EncodeDate(2026, 1, 1), third).Applies);
  EXPECT_FALSE(ProposeAssetPlan(3600, EncodeDate(2026, 1, 1), 99999).Applies);
  // Bought before the category's rate took effect: no months.
  Exec("update assetcat set depnrated='2026-06-01' where record=:c", {{"c", Variant(third)}});
  EXPECT_EQ(ProposeAssetPlan(3600, EncodeDate(2026, 1, 1), third).Plan.Months, 0);
}

TEST(AssetShortName, AtMostFiftyCharactersWithoutLineBreaks) {
  EXPECT_EQ(AssetShortName("Lathe\r\nSecond line"), "LatheSecond line");
  const std::string longName(60, 'x');
  // 60 letters and two break characters go in; the breaks are dropped first, then the cut leaves
  // 50.
  EXPECT_EQ(AssetShortName(longName + "\r\n").size(), 50u);
  EXPECT_EQ(AssetShortName("a\nb\rc"), "abc");
}

}  // namespace
}  // namespace tb::maintenance
