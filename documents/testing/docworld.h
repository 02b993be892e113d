// The documents area's test world on a real company directory: four users, batches of the
// debtors' invoices (one listed-user batch, another user's batch, a locked, a hidden and the
// temporary one), a credit-note batch and a consignment batch, one debtor and one creditor, and
// invoices in them. Rights: every code of the kinds and the batch screens for every user but
// CHONG, who holds none. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/checks/dockinds.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_documents {

using testing_sql::Exec;
using testing_sql::IntOf;
using testing_sql::TextOf;

// Every module code the documents screens test, as a user's module list.
inline std::string AllRights() {
  // The list opens with an underscore and each code brings one after it, so codes 12 and 34 give
  // "_12_34_". With a separator on both sides, a search for "_12_" cannot hit a longer code such
  // as 112.
  std::string modules = "_";
  auto add = [&](int32_t code) {
    // A table row holds 0 where it has no code; skipping it keeps "_0_" out of the list. A code
    // shared by two rows is simply added twice.
    if (code != 0) modules += std::to_string(code) + "_";
  };
  for (const TDocKindRow& k : DocKinds()) {
    for (int32_t c : {k.BrowseCode, k.Codes.Add, k.Codes.AddFrom, k.Codes.Change, k.Codes.Display, k.Codes.Cancel,
                      k.Codes.Delete, k.Codes.Lock, k.Codes.Transfer, k.Codes.List, k.Codes.Print}) {
      add(c);
    }
  }
  // These codes are named by hand because they are not taken from the kinds table. A new batch
  // screen code must be added here before the users with rights hold it.
  for (int32_t c : {code::BatchesManage, code::BatchesAdd, code::BatchesFromExistingBatchAdd, code::BatchesChange,
                    code::BatchesDisplay, code::BatchesDelete, code::BatchSummaryListPrint, code::BatchesLock,
                    code::HideUnhideBatches, code::ReprintRelistPrintedDocuments}) {
    add(c);
  }
  return modules;
}

// SetUp writes the rows straight into the tables and keeps the record numbers in the members
// below, which the tests then use. The order matters: users come first, because batches and
// invoices store their owner's record, then the debtor, then batches, then the invoices that point
// at them.
class TDocWorldTest : public TCompanyTest {
 protected:
  // The values serve as indexes into users_, so their order must match the users array in SetUp.
  enum TUser { Ali, Bala, Chong, Dewi };  // Dewi holds the override right

  void SetUp() override {
    TCompanyTest::SetUp();
    // The tables are emptied first so that the lookups by name, code or number below can find only
    // the rows added here.
    for (const char* t : {"batch", "mnpsmain", "sales", "arcn", "consign", "userlog", "valerror", "ardata", "apdata"}) {
      Exec(std::string("delete from ") + t);
    }
    const struct {
      const char* Name;
      const char* Real;
      bool Override;
      bool Rights;
    } users[] = {{"ALI", "Ali Hassan", false, true},
                 {"BALA", "Bala Krishnan", false, true},
                 {"CHONG", "Chong Wei", false, false},
                 {"DEWI", "Dewi Sartika", true, true}};
    // The user without rights gets "_", a list with no codes in it, rather than an empty text.
    for (const auto& u : users) {
      Exec("insert into mnpsmain (name, realname, override, modules, password) values (:cName, :cReal, :lOverride, "
           ":cModules, 'x')",
           {{"cName", Variant(u.Name)}, {"cReal", Variant(u.Real)}, {"lOverride", Variant(u.Override)},
            {"cModules", Variant(u.Rights ? AllRights() : std::string("_"))}});
      // Pushed in array order, which is what makes users_[Bala] the record of BALA.
      users_.push_back(IntOf("select record from mnpsmain where name=:cName", {{"cName", Variant(u.Name)}}));
    }
    LogIn(Ali);
    Exec("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31', chgafterprint=False");
    SettingsBlock[slot::BatchesOn] = Variant(true);
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::AllowPrevYearUpdates] = Variant(false);
    SettingsBlock[slot::GstLockOn] = Variant(true);
    // The lock date is also the date of INV0002, while INV0001 falls two days later on 2 March, so
    // the two invoices stand on either side of the boundary.
    SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2026, 2, 28));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'ABC TRADING')");
    Exec("insert into apdata (arpcode, arpname) values ('C001', 'XYZ SUPPLY')");
    // Read before the first invoice is added, because AddInvoice stores this record as the party.
    debtor_ = IntOf("select record from ardata where arpcode='D001'");

    // Ali owns the batch and Bala is let in through the allowed list: if Bala's record were 2, the
    // text would be "_2_".
    jan_ = AddBatch("DI", "JAN", Ali, "_" + std::to_string(users_[Bala]) + "_");
    // Ali, who is logged in, neither owns this batch nor is listed in it.
    feb_ = AddBatch("DI", "FEB", Chong, "_");
    AddBatch("DI", "MAR", Ali, "_", /*locked=*/true);
    hidden_ = AddBatch("DI", "OLD", Ali, "_", false, /*hide=*/true);
    temp_ = AddBatch("DI", "!!TEMP", Ali, "_");
    // The same id as the debtors' invoice batch above, under another module, so a lookup by id
    // alone would be ambiguous.
    AddBatch("DC", "JAN", Ali, "_");
    dnBatch_ = AddBatch("DN", "DNB1", Ali, "_");

    inv1_ = AddInvoice("INV0001", jan_, EncodeDate(2026, 3, 2), Ali);
    inv2_ = AddInvoice("INV0002", jan_, EncodeDate(2026, 2, 28), Ali);
    AddInvoice("INV0003", feb_, EncodeDate(2026, 3, 5), Chong);
  }

  // Sets the record and the name together so they describe the same user. It reads users_, so it
  // can run only after SetUp has filled it.
  void LogIn(TUser user) {
    CurrentUserRecord = users_[user];
    CurrentUserName = TextOf("select name from mnpsmain where record=:nRecord", {{"nRecord", Variant(users_[user])}});
  }
  int32_t User(TUser user) const { return users_[user]; }

  // The allowed text holds user records between underscores, and "_" lists nobody. The new row is
  // found again by module and id, so that pair has to be unique for the returned record to be the
  // right one.
  int32_t AddBatch(const std::string& module, const std::string& id, TUser owner, const std::string& allowed,
                   bool locked = false, bool hide = false) {
    Exec("insert into batch (module, batchid, userrecno, allowedusers, locked, hide, description, startdate, "
         "enddate) values (:cModule, :cId, :nOwner, :cAllowed, :lLocked, :lHide, :cDesc, '2026-01-01', "
         "'2026-12-31')",
         {{"cModule", Variant(module)}, {"cId", Variant(id)}, {"nOwner", Variant(users_[owner])},
          {"cAllowed", Variant(allowed)}, {"lLocked", Variant(locked)}, {"lHide", Variant(hide)},
          {"cDesc", Variant(id + " " + module + " batch")}});
    return IntOf("select record from batch where module=:cModule and batchid=:cId",
                 {{"cModule", Variant(module)}, {"cId", Variant(id)}});
  }

  // The table name is joined into the SQL text, so another table must have these same columns. The
  // party is debtor_ whatever the table, and the number must be unique within the table because
  // the record is read back by it.
  int32_t AddInvoice(const std::string& number, int32_t batch, TDateTime date, TUser owner,
                     const std::string& table = "sales") {
    Exec("insert into " + table +
             " (invno, arprecno, date, batchrecno, userrecno, netamt, grossamt) values (:cNo, :nParty, :dDate, "
             ":nBatch, :nOwner, 106.00, 100.00)",
         {{"cNo", Variant(number)}, {"nParty", Variant(debtor_)}, {"dDate", Variant::FromDate(date)},
          {"nBatch", Variant(batch)}, {"nOwner", Variant(users_[owner])}});
    return IntOf("select record from " + table + " where invno=:cNo", {{"cNo", Variant(number)}});
  }

  std::vector<int32_t> users_;
  int32_t debtor_ = 0;
  int32_t jan_ = 0, feb_ = 0, hidden_ = 0, temp_ = 0, dnBatch_ = 0;
  int32_t inv1_ = 0, inv2_ = 0;
};

}  // namespace tb::testing_documents
