// The stock adjustments' test world on a real company directory: a logged-in user, an "SA"
// batch, and stock items with quantities on hand (one whose code begins with "!", one with a
// barcode). Balances are read back from the tables: stokdat.qtyonhand and the stokmove rows.
// Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/posting/testing/companysqltest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_documents {

class TAdjWorldTest : public TCompanySqlTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    Run("delete from mnpsmain");
    Run("insert into mnpsmain (name, realname, modules, password) values ('ALI', 'Ali Hassan', :cModules, 'x')",
        {{"cModules", Variant(std::string("_1001800_1001805_1001810_1001815_1001840_1001845_1001850_1001855_"))}});
    CurrentUserRecord = Int("select record from mnpsmain where name='ALI'");
    CurrentUserName = "ALI";
    Run("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31', nextsano=1, saprefix='SA', salpad=5, "
        "rfshcost=False, autoassignonly=False");
    Run("insert into batch (module, batchid, userrecno, allowedusers, description, startdate, enddate) values "
        "('SA', 'MAY', :nUser, '_', 'May adjustments', '2026-01-01', '2026-12-31')",
        {{"nUser", Variant(CurrentUserRecord)}});
    batch_ = Int("select record from batch where module='SA' and batchid='MAY'");
    SettingsBlock[slot::BatchesOn] = Variant(true);
    SettingsBlock[slot::CurrentBatchId] = Variant(std::string("MAY"));
    SettingsBlock[slot::CurrentBatchRecord] = Variant(batch_);
    SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(EncodeDate(2026, 12, 31));
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::GstLockOn] = Variant(false);
    SettingsBlock[slot::UserLogOn] = Variant(true);
    ProgramDate = EncodeDate(2026, 5, 15);
    apple_ = AddItem("APPLE", "Red apples", 10, "");
    pear_ = AddItem("PEAR", "Green pears", 20, "9555000000011");
    bang_ = AddItem("!FREIGHT", "Freight charge", 0, "");
  }

  int32_t AddItem(const std::string& code, const std::string& name, double onHand, const std::string& barcode) {
    Run("insert into stokdat (code, name, qtyonhand, barcode, ums) values (:cCode, :cName, :nQty, :cBarcode, 'KG')",
        {{"cCode", Variant(code)}, {"cName", Variant(name)}, {"nQty", Variant(onHand)}, {"cBarcode", Variant(barcode)}});
    return Int("select record from stokdat where code=:cCode", {{"cCode", Variant(code)}});
  }

  double OnHand(int32_t item) { return Num("select qtyonhand from stokdat where record=:n", {{"n", Variant(item)}}); }
  // The signed sum of an item's movements: what they put on hand.
  double Moved(int32_t item) {
    return Num("select sum(qty) from stokmove where stkrecno=:n and isin", {{"n", Variant(item)}}) -
           Num("select sum(qty) from stokmove where stkrecno=:n and not isin", {{"n", Variant(item)}});
  }
  int32_t Moves(int32_t tranrecno) {
    return Int("select count(*) from stokmove where tranrecno=:n and trantype like 'STADJ%'", {{"n", Variant(tranrecno)}});
  }

  int32_t batch_ = 0;
  int32_t apple_ = 0, pear_ = 0, bang_ = 0;
};

}  // namespace tb::testing_documents
