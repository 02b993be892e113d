// The last year's balances of an account: the account a typed code reaches, and the save of its
// 25 balances with the user log, on a real company.
#include "maintenance/lastyearrules.h"

#include <gtest/gtest.h>

#include "maintenance/testing/validworld.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;
using testing_posting::MoneyOf;

class LastYearTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    SettingsBlock[slot::UserLogOn] = Variant(true);
    w = MakeSoundCompany();
  }
  TWorld w;
};

TEST_F(LastYearTest, ACodeReachesItsAccountAnUnknownOneTheFirst) {
  EXPECT_EQ(AccountOrFirst("310-000"), w.Bank);
  EXPECT_EQ(AccountOrFirst("NOSUCH"), w.Asset) << "150-000 comes first";
  EXPECT_EQ(AccountOrFirst(""), w.Asset);
}

TEST_F(LastYearTest, SaveWritesTheTwentyFiveColumnsOfOneAccountAndLogsIt) {
  TLastYearBalances values{};
  for (int n = 0; n < kLastYearColumns; ++n) values[static_cast<size_t>(n)] = Cents(100 * n);
  values[3] = Cents(123456);  // 1,234.56 exactly, whatever a field shows
  SaveLastYearBalances(w.Bank, values, "310-000", "Manage Last Year's Balances");
  for (int n = 0; n < kLastYearColumns; ++n) {
    const std::string column = "glast" + std::to_string(n);
    EXPECT_EQ(MoneyOf("select " + column + " from glac where record=:r", {{"r", Variant(w.Bank)}}),
              values[static_cast<size_t>(n)])
        << column;
    EXPECT_EQ(MoneyOf("select " + column + " from glac where record=:r", {{"r", Variant(w.Sales)}}), Currency{})
        << "another account is untouched";
  }
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CHANGE' and remarks='310-000'"), 1);
}

}  // namespace
}  // namespace tb::maintenance
