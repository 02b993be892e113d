// The depreciation tests' world: the asset world (assetworld.h) with the asset transaction
// types, a category PLANT at 20% a year with its accounts, assets taken over with opening
// balances, and the check that the general ledger, the asset ledger and the register agree.
// Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "app/checks/testing/checkstest.h"
#include "app/data/settings.h"
#include "app/posting/testing/postingtest.h"
#include "maintenance/assetrules.h"
#include "maintenance/testing/assetworld.h"

namespace tb::testing_maintenance {

class TDepnWorldTest : public TAssetWorldTest {
 protected:
  void SetUp() override {
    TAssetWorldTest::SetUp();
    testing_checks::Exec(
        "delete from atrntype; delete from gltran2; delete from arpgl; delete from batch; "
        "delete from userlog");
    for (const char* code : {"OB", "NEW", "ADD", "REVALUE", "SALE", "SCRAP", "DEPN", "REPAIR"}) {
      testing_checks::Exec("insert into atrntype (code, name) values (:c, :c)", {{"c", Variant(code)}});
    }
    Plant = AddCategory("PLANT", 20);
  }

  int32_t AddCategory(const std::string& code, double rate) {
    testing_checks::Exec(
        "insert into assetcat (code, name, depnrate, depnrated, odepnrate, depnrecno, dprovrecno, "
        "assetrecno, catprefix, catnextno, catlpad) values (:c, :c, :r, '2000-01-01', :r, :d, :p, "
        ":a, :c, 1, 3)",
        {{"c", Variant(code)}, {"r", Variant(rate)}, {"d", Variant(Account("6100"))},
         {"p", Variant(Account("1510"))}, {"a", Variant(Account("1500"))}});
    return testing_posting::IntOf("select record from assetcat where code=:c", {{"c", Variant(code)}});
  }

  static int32_t Type(const std::string& code) {
    return testing_posting::IntOf("select record from atrntype where code=:c", {{"c", Variant(code)}});
  }

  // An asset taken over with opening balances (its OB rows in the asset ledger).
  int32_t AddOpeningAsset(const std::string& code, double cost, TDateTime pdate, double dpnbf = 0,
                          int32_t nomonth = 0, int32_t category = 0) {
    maintenance::TAssetData a;
    a.Code = code;
    a.Catrecno = category == 0 ? Plant : category;
    a.Name = code;
    a.Pdate = pdate;
    a.Keyindate = pdate;
    a.Pcost = cost;
    a.Dpnbf = dpnbf;
    a.Nomonth = nomonth;
    a.Ob = true;
    int32_t record = 0;
    InCompanyTransaction(maintenance::AssetSaveTables(), [&] { record = maintenance::SaveAsset(a).Record; });
    return record;
  }

  // A disposal of the asset in the asset ledger (as a GL transaction of type SALE posts it).
  void Dispose(int32_t asset, TDateTime date, double amount) {
    testing_checks::Exec(
        "insert into aledger (farecno, trandate, debit, trantype, tranrecno, fatrnrecno) values "
        "(:a, :d, :x, 'GLTRAN', 999999, :t)",
        {{"a", Variant(asset)}, {"d", Variant::FromDate(date)}, {"x", Variant(-amount)},
         {"t", Variant(Type("SALE"))}});
  }

  static double Num(const std::string& sql, const TSqlArgs& args = {}) {
    return testing_posting::MoneyOf(sql, args).ToDouble();
  }

  // The general ledger, the asset ledger and the register agree.
  void ExpectBooksAgree(const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(testing_posting::MoneyOf("select sum(debit) - sum(credit) from gledger"), Currency{});
    const int32_t depn = Type("DEPN");
    // Every computed transaction: debit the expense, credit the provision, one asset-ledger row of -A.
    auto q = NewQuery();
    SetQuerySql(*q, "select record, amt from gltran where compdepn");
    q->Open();
    for (; !q->Eof(); q->Next()) {
      const int32_t r = q->FieldByName("record")->AsInteger();
      const TSqlArgs n{{"n", Variant(r)}};
      const double amt = q->FieldByName("amt")->AsFloat();
      EXPECT_NEAR(Num("select sum(debit) from gltran2 where gltranrecno=:n and glrecno=:g",
                      {{"n", Variant(r)}, {"g", Variant(Account("6100"))}}),
                  amt, 0.001);
      EXPECT_NEAR(Num("select sum(credit) from gltran2 where gltranrecno=:n and glrecno=:g",
                      {{"n", Variant(r)}, {"g", Variant(Account("1510"))}}),
                  amt, 0.001);
      EXPECT_NEAR(Num("select sum(debit) - sum(credit) from gledger where trantype='GLTRAN' and tranrecno=:n", n),
                  0, 0.001);
      EXPECT_EQ(testing_posting::IntOf(
                    "select count(*) from aledger where trantype='GLTRAN' and tranrecno=:n and compdepn "
                    "and fatrnrecno=:t",
                    {{"n", Variant(r)}, {"t", Variant(depn)}}),
                1);
      EXPECT_NEAR(Num("select sum(debit) from aledger where trantype='GLTRAN' and tranrecno=:n", n), -amt, 0.001);
    }
    // No computed asset-ledger row without its transaction.
    EXPECT_EQ(testing_posting::IntOf("select count(*) from aledger where compdepn and not tranrecno in "
                                     "(select record from gltran)"),
              0);
    // The provision account holds exactly the computed depreciation of the asset ledger.
    EXPECT_NEAR(Num("select sum(credit) - sum(debit) from gledger where glrecno=:g", {{"g", Variant(Account("1510"))}}),
                -Num("select sum(debit) from aledger where fatrnrecno=:t and trantype='GLTRAN'", {{"t", Variant(depn)}}),
                0.001);
    // Each asset's year figures are its DEPN rows.
    auto a = NewQuery();
    SetQuerySql(*a, "select record, code, dpncurr, nomonthcurr from asset");
    a->Open();
    for (; !a->Eof(); a->Next()) {
      const int32_t r = a->FieldByName("record")->AsInteger();
      const TSqlArgs args{{"a", Variant(r)}, {"t", Variant(depn)}};
      EXPECT_NEAR(a->FieldByName("dpncurr")->AsFloat(),
                  -Num("select sum(debit) from aledger where farecno=:a and fatrnrecno=:t and trantype='GLTRAN'", args),
                  0.001)
          << a->FieldByName("code")->AsString();
      EXPECT_EQ(a->FieldByName("nomonthcurr")->AsInteger(),
                testing_posting::IntOf(
                    "select count(*) from aledger where farecno=:a and fatrnrecno=:t and trantype='GLTRAN'", args))
          << a->FieldByName("code")->AsString();
    }
  }

  int32_t Plant = 0;
};

// The depreciation form's tests: every date may be entered, no batches, no GST lock.
class TDepnFormTest : public TDepnWorldTest {
 protected:
  void SetUp() override {
    TDepnWorldTest::SetUp();
    testing_checks::Exec("update prefer set entrydate1='2000-01-01', entrydate2='2030-12-31'");
    SettingsBlock[slot::BatchesOn] = Variant(false);
    SettingsBlock[slot::GstLockOn] = Variant(false);
  }
};

}  // namespace tb::testing_maintenance
