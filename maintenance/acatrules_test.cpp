// The asset category rules on a real company: the code, rate and account
// checks, and the save of a category with its user-log row.
#include "maintenance/acatrules.h"

#include <gtest/gtest.h>

#include "app/checks/testing/checkstest.h"
#include "app/posting/testing/postingtest.h"
#include "maintenance/testing/assetworld.h"

namespace tb::maintenance {
namespace {

using testing_checks::Exec;
using testing_checks::TextOf;
using testing_posting::IntOf;

class AcatrulesTest : public testing_maintenance::TAssetWorldTest {};

// Uniqueness is judged against the stored rows: in add mode every row counts, in change mode the
// row whose record is passed as self is left out.
TEST_F(AcatrulesTest, TheCodeIsRequiredAndUniqueExceptForItsOwnRow) {
  Exec("insert into assetcat (code, name) values ('PLANT', 'Plant')");
  const int32_t plant = IntOf("select record from assetcat where code='PLANT'");
  // Two spaces count as blank, so a test for an empty string alone would not do.
  EXPECT_EQ(CheckCategoryCode("  ", true, 0), SCatCodeBlank);
  // The lower-case spelling must clash with the stored PLANT, so the check may not depend on the
  // case typed.
  EXPECT_EQ(CheckCategoryCode("plant", true, 0), SCatDuplicateCode);
  EXPECT_EQ(CheckCategoryCode("PLANT", false, plant), "");
  // Any record other than the row's own will do here; plant + 1 plays another category trying to
  // take the code.
  EXPECT_EQ(CheckCategoryCode("PLANT", false, plant + 1), SCatDuplicateCode);
  EXPECT_EQ(CheckCategoryCode("MOTOR", true, 0), "");
}

TEST_F(AcatrulesTest, RatesLieBetweenZeroAndAHundred) {
  // Both ends are allowed: 0 and 100 pass, while -0.01 and 100.01, a hundredth outside, fail with
  // different messages.
  const std::pair<double, const char *> cases[] = {{0, ""},
                                                   {20, ""},
                                                   {100, ""},
                                                   {-0.01, SRateNegative},
                                                   {100.01, SRateAbove100}};
  for (const auto &[rate, message] : cases) {
    EXPECT_EQ(CheckDepreciationRate(rate), message) << rate;
  }
}

TEST_F(AcatrulesTest, TheAccountChecks) {
  struct TCase {
    TCatAccount Which;
    const char *Code;
    double Rate;
    const char *Message;
  };
  // The same input is tried under different accounts. Blank passes for depreciation and provision
  // at rate 0, fails for them at 20, and fails for the asset account even at 0. Code 6100 passes
  // for depreciation but fails the type test for the asset account and the category test for
  // provision.
  const TCase cases[] = {
      {TCatAccount::Depreciation, "", 0, ""},
      {TCatAccount::Provision, "", 0, ""},
      {TCatAccount::Depreciation, "", 20, SBlankGlCode},
      {TCatAccount::Provision, "", 20, SBlankGlCode},
      {TCatAccount::Asset, "", 0, SBlankGlCode},
      {TCatAccount::Asset, "9999", 0, SGlCodeInvalid},
      {TCatAccount::Asset, "1500", 0, ""},
      {TCatAccount::Asset, "6100", 0, SNotAlType},
      {TCatAccount::Provision, "1510", 20, ""},
      {TCatAccount::Provision, "6100", 20, SNotAdCategory},
      {TCatAccount::Depreciation, "6100", 20, ""},
      {TCatAccount::Depreciation, "3000", 20, SDebtorsControl},
      {TCatAccount::Depreciation, "4000", 20, SCreditorsControl},
  };
  for (const TCase &c : cases) {
    const TAccountCheck r = CheckCategoryAccount(c.Which, c.Code, c.Rate);
    EXPECT_EQ(r.Message, c.Message) << c.Code << " " << c.Rate;
    // Only an accepted, non-blank code has a record and a name to compare. Otherwise Name must
    // equal Message, which for an accepted blank means both are empty.
    if (r.Message.empty() && *c.Code != '\0') {
      EXPECT_EQ(r.Record, Account(c.Code));
      EXPECT_EQ(r.Name, TextOf("select glname from glac where glcode=:c",
                               {{"c", Variant(c.Code)}}));
    } else {
      EXPECT_EQ(r.Name, r.Message);
    }
  }
}

TEST_F(AcatrulesTest, ASaveStoresTheAccountsAsRecordsAndBlankAsZero) {
  TAssetCategory c;
  // The code and the prefix are given in lower case because the save has to store them as PLANT
  // and PL-.
  c.Code = "plant";
  c.Name = "Plant";
  c.Assetcode = "1500";
  c.Depnrated = EncodeDate(2026, 1, 1);
  c.Catprefix = "pl-";
  // A next number of 0 is out of range for storing; the row read back below must hold 1.
  c.Catnextno = 0;
  c.Catlpad = 4;
  const int32_t record = SaveAssetCategory(c);
  ASSERT_GT(record, 0);
  EXPECT_EQ(TextOf("select code from assetcat where record=:r",
                   {{"r", Variant(record)}}),
            "PLANT");
  EXPECT_EQ(IntOf("select depnrecno from assetcat where record=:r",
                  {{"r", Variant(record)}}),
            0);
  EXPECT_EQ(IntOf("select dprovrecno from assetcat where record=:r",
                  {{"r", Variant(record)}}),
            0);
  EXPECT_EQ(IntOf("select assetrecno from assetcat where record=:r",
                  {{"r", Variant(record)}}),
            Account("1500"));
  EXPECT_EQ(IntOf("select catnextno from assetcat where record=:r",
                  {{"r", Variant(record)}}),
            1);
  EXPECT_EQ(TextOf("select catprefix from assetcat where record=:r",
                   {{"r", Variant(record)}}),
            "PL-");
  EXPECT_EQ(IntOf("select count(*) from userlog where remarks='PLANT' and "
                  "action='ADD'"),
            1);

  // With Record filled in, the same structure now updates its row. Code still reads "plant" here,
  // yet the log row must again say PLANT.
  c.Record = record;
  c.Depnrate = 20;
  c.Depncode = "6100";
  c.Provcode = "1510";
  EXPECT_EQ(SaveAssetCategory(c), record);
  // Still one row: the second save did not insert another category.
  EXPECT_EQ(IntOf("select count(*) from assetcat"), 1);
  EXPECT_EQ(IntOf("select depnrecno from assetcat where record=:r",
                  {{"r", Variant(record)}}),
            Account("6100"));
  EXPECT_EQ(IntOf("select dprovrecno from assetcat where record=:r",
                  {{"r", Variant(record)}}),
            Account("1510"));
  EXPECT_EQ(IntOf("select count(*) from userlog where remarks='PLANT' and "
                  "action='CHANGE'"),
            1);
}

} // namespace
} // namespace tb::maintenance
