// The fixed-asset tests' world on a real company: a chart with an asset account
// (type "AL"), an accumulated-depreciation account (financial category "AD"), a
// depreciation expense account and the debtors' and creditors' control accounts
// set in the preferences. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/checks/testing/checkstest.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/posting/testing/postingtest.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_maintenance {

class TAssetWorldTest : public TCompanyTest {
protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord =
        testing_posting::IntOf("select min(record) from mnpsmain");
    SettingsBlock[slot::UserLogOn] = Variant(true);
    ProgramDate = EncodeDate(2026, 5, 15);
    testing_checks::Exec(
        "delete from glac; delete from assetcat; delete from asset; delete "
        "from aledger; "
        "delete from gledger; delete from gltran; delete from gltran2");
    testing_checks::Exec(
        "insert into glac (glcode, glname, gltype) values ('1500', 'Plant and "
        "Machinery', 'AL'); "
        "insert into glac (glcode, glname, gltype, fincategory) values "
        "('1510', 'Accumulated Depreciation', 'BS', 'AD'); "
        "insert into glac (glcode, glname, gltype) values ('6100', "
        "'Depreciation', 'PL'); "
        "insert into glac (glcode, glname, gltype) values ('3000', 'Debtors "
        "Control', 'DL'); "
        "insert into glac (glcode, glname, gltype) values ('4000', 'Creditors "
        "Control', 'CL')");
    testing_checks::Exec(
        "update prefer set defdrctrl=:d, defcrctrl=:c",
        {{"d", Variant(Account("3000"))}, {"c", Variant(Account("4000"))}});
  }

  static int32_t Account(const std::string &glcode) {
    return testing_posting::IntOf("select record from glac where glcode=:c",
                                  {{"c", Variant(glcode)}});
  }
};

} // namespace tb::testing_maintenance
