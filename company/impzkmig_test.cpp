// The migration from the earlier product on a real company: a source directory written with the
// engine in both layouts, master data with its links, documents and balances, and a failing step
// that leaves every table as it was.
#include "company/impzkmig.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/passwords.h"
#include "company/testing/migrationsource.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

class MigrationTest : public TCompanyTest {
 protected:
  std::string T(const std::string& table) const { return "\"" + dir_.Path() + "/" + table + "\""; }
  void Exec(const std::string& sql) { Company().Exec(sql); }

  void WriteSource(bool variantB) {
    testing_company::WriteMigrationSource(dir_.Path(), variantB, [this](const std::string& sql) { Exec(sql); });
  }

  TTestTempDir dir_;
};

TEST(MigrationDirectoryTest, ChecksByLayout) {
  TTestTempDir dir;
  const std::string d = dir.Path();
  EXPECT_EQ(CheckMigrationDirectory("", false), SMigrationDirBlank);
  EXPECT_EQ(CheckMigrationDirectory(d + "/none", false), SMigrationDirMissing);
  EXPECT_EQ(CheckMigrationDirectory(d + "/a\"b", false), SMigrationDirQuote);
  std::ofstream(d + "/prefer.dat") << "";
  EXPECT_EQ(CheckMigrationDirectory(d, false), SMigrationNoGiclass);
  EXPECT_EQ(CheckMigrationDirectory(d, true), "");
  std::ofstream(d + "/GICLASS.DAT") << "";
  std::ofstream(d + "/ToDoList.dat") << "";
  EXPECT_EQ(CheckMigrationDirectory(d, false), "");
}

TEST_F(MigrationTest, MasterDataDocumentsAndBalancesArriveLinkedByCode) {
  WriteSource(false);
  Exec("update prefer set impzkdir='', loglines=77");
  // Tax codes stay; one points at an account that will be gone, so the groups are re-pointed.
  Exec("delete from taxcode; insert into taxcode (code, type, rate, glrecno) values ('TX', 'P', 6, 99999); insert "
       "into taxcode (code, type, rate, glrecno) values ('SR', 'S', 6, 99999); insert into taxcode (code, type, rate, "
       "glrecno) values ('ZR', 'S', 0, 99999)");
  CurrentUserName = "BOB";
  std::vector<std::string> log;
  RunMigration(dir_.Path(), false,
               {.StepStarted = [&](const std::string& t) { log.push_back(t); }, .StepDone = [&] { log.back() += "Done"; }});
  ASSERT_EQ(log.size(), MigrationStepTexts().size());
  EXPECT_EQ(log[0], "Removing and importing area codes...Done");
  EXPECT_EQ(log[5], "Removing and importing GL codes...Done");
  EXPECT_EQ(log[10], "Removing and importing debtor codes...Done");
  // Codes upper case; four GST accounts once (INPTAX came from the source).
  EXPECT_EQ(Company().Scalar("select count(*) from area where code in ('SEL', 'JHR')"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from glac where glcode='INPTAX'"), "1");
  EXPECT_EQ(Company().Scalar("select count(*) from glac where glcode in ('OUTTAX', 'ZEROTAX', 'XMTAX')"), "3");
  EXPECT_EQ(Company().Scalar("select b.glcode from glac a, glac b where a.fadepnrecno=b.record and a.glcode='150-000'"),
            "150-010");
  for (const auto& [tax, account] : {std::pair<const char*, const char*>{"TX", "XMTAX"}, {"SR", "OUTTAX"}, {"ZR", "ZEROTAX"}})
    EXPECT_EQ(Company().Scalar(std::string("select b.glcode from taxcode a, glac b where a.glrecno=b.record and a.code='") +
                               tax + "'"),
              account)
        << tax;
  EXPECT_EQ(Company().Scalar("select b.code from prefer a, taxcode b where a.defpurtaxrecno=b.record"), "TX");
  // Debtors' links: the source's area, or the first area in code order when empty.
  EXPECT_EQ(Company().Scalar("select b.code from ardata a, area b where a.arparearecno=b.record and a.arpcode='D001'"),
            "JHR");
  EXPECT_EQ(Company().Scalar("select b.code from ardata a, area b where a.arparearecno=b.record and a.arpcode='D002'"),
            "JHR");
  EXPECT_EQ(Company().Scalar("select b.code from ardata a, sp b where a.arpsprecno=b.record and a.arpcode='D001'"), "ALI");
  // Users: every module, passwords as hashes, the current user found again.
  EXPECT_EQ(Company().Scalar("select count(*) from mnpsmain"), "2");
  EXPECT_EQ(Company().Scalar("select modules from mnpsmain where name='ALICE'"), "_1000100__5000015__5000020__9999900_");
  const std::string stored = Company().Scalar("select password from mnpsmain where name='ALICE'");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(PasswordMatches("secret", stored));
  EXPECT_EQ(CurrentUserName, "BOB");
  EXPECT_EQ(std::to_string(CurrentUserRecord), Company().Scalar("select record from mnpsmain where name='BOB'"));
  // Preferences: source row, kept values, default accounts by code.
  EXPECT_EQ(Company().Scalar("select coname from prefer"), "SOURCE CO");
  EXPECT_EQ(Company().Scalar("select loglines from prefer"), "77");
  EXPECT_EQ(Company().Scalar("select impzkdir from prefer"), dir_.Path());
  EXPECT_EQ(Company().Scalar("select b.glcode from prefer a, glac b where a.defdrctrl=b.record"), "400-000");
  EXPECT_EQ(Company().Scalar("select b.glcode from prefer a, glac b where a.defcashsale=b.record"), "310-000");
  // Stock: the non-stock item is "!NS", the code the rest of the program makes and validates,
  // whatever codes the source's items use (here NS and NS1).
  EXPECT_EQ(Company().Scalar("select code from stokdat where nonstock"), "!NS");
  // Invoices: header amounts from the source header, one line per source line, a lineless
  // invoice with one zero line, two debtors sharing a number stay two.
  EXPECT_EQ(Company().Scalar("select count(*) from sales"), "3");
  EXPECT_EQ(Company().Scalar("select count(*) from sales where invno='I001'"), "2");
  const std::string first = Company().Scalar(
      "select a.record from sales a, ardata b where a.arprecno=b.record and b.arpcode='D001' and a.invno='I001'");
  EXPECT_EQ(Company().Scalar("select netamt from sales where record=" + first), "100");
  EXPECT_EQ(Company().Scalar("select count(*) from salesdet where salerecno=" + first), "3");
  EXPECT_EQ(Company().Scalar("select sum(total) from salesdet where salerecno=" + first), "95");
  EXPECT_EQ(Company().Scalar("select count(*) from salesdet a, sales b where a.salerecno=b.record and b.invno='I002' "
                             "and a.total=0"),
            "1");
  EXPECT_EQ(Company().Scalar("select count(*) from salesdet a, stokdat b where a.stkrecno=b.record and b.code='!NS'"),
            "5");
  EXPECT_EQ(Company().Scalar("select count(*) from apinv"), "1");
  // GL: only opening rows, typed GLOB; two transactions sharing a number stay two, grouped by
  // their header; only the application whose sign matches the line.
  EXPECT_EQ(Company().Scalar("select count(*) from gledger"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trantype='GLOB' and ob"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from gltran where tranno='OR1'"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from gltran2"), "4");
  EXPECT_EQ(Company().Scalar("select count(*) from gltran a, gltran2 b where b.gltranrecno=a.record and a.amt=40 and "
                             "(b.debit=40 or b.credit=40)"),
            "2");
  EXPECT_EQ(Company().Scalar("select count(*) from arpgl"), "1");
  EXPECT_EQ(Company().Scalar("select amt from arpgl"), "-40");
  EXPECT_EQ(Company().Scalar("select count(*) from arledger where trantype='OB' and ob"), "1");
  EXPECT_EQ(Company().Scalar("select count(*) from apledger"), "1");
  // With no GT batch the transactions carry -1, else the first GT batch.
  EXPECT_NE(Company().Scalar("select batchrecno from gltran"), "");
}

// A source item coded "!ns" is taken as the non-stock item (upper-cased, made non-stock), and no
// second one is added.
TEST_F(MigrationTest, ASourceItemCodedAsTheNonStockItemBecomesIt) {
  WriteSource(false);
  Exec("insert into " + T("stokdat") + " (code, nonstock, name) values ('!ns', False, 'Sundry')");
  RunMigration(dir_.Path(), false);
  EXPECT_EQ(Company().Scalar("select count(*) from stokdat where nonstock"), "1");
  EXPECT_EQ(Company().Scalar("select code || ' ' || name from stokdat where nonstock"), "!NS Sundry");
  EXPECT_EQ(Company().Scalar("select count(*) from salesdet a, stokdat b where a.stkrecno=b.record and b.code<>'!NS'"),
            "0");
}

TEST_F(MigrationTest, SecondLayoutReadsItsColumnNames) {
  WriteSource(true);
  RunMigration(dir_.Path(), true);
  EXPECT_EQ(Company().Scalar("select othrref from sales where invno='I001' and netamt=100"), "PO1");
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trantype='GLOB'"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from gltran"), "2");
  EXPECT_EQ(Company().Scalar("select b.glcode from prefer a, glac b where a.defsalesretn=b.record"), "300-000");
}

TEST_F(MigrationTest, AFailingStepLeavesEveryTableAsItWas) {
  WriteSource(false);
  Exec("insert into sales (invno, netamt) values ('KEEP1', 10)");
  // A source column missing in the middle of the run (debtor invoices).
  Exec("alter table " + T("arinv") + " drop remarks");
  const std::vector<std::string> tables = {"area", "glac", "mnpsmain", "prefer", "ardata", "stokdat", "sales", "userlog"};
  std::vector<std::string> before;
  for (const auto& t : tables) before.push_back(Company().Scalar("select count(*) from " + t));
  const std::string coname = Company().Scalar("select coname from prefer");
  const int32_t user = CurrentUserRecord;
  try {
    RunMigration(dir_.Path(), false);
    FAIL() << "the run should fail";
  } catch (const TMigrationError& e) {
    EXPECT_EQ(e.Step(), "Removing and importing debtor invoices...");
    EXPECT_NE(std::string(e.what()).find("debtor invoices"), std::string::npos);
  }
  for (size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(Company().Scalar("select count(*) from " + tables[i]), before[i]) << tables[i];
  EXPECT_EQ(Company().Scalar("select invno from sales"), "KEEP1");
  EXPECT_EQ(Company().Scalar("select coname from prefer"), coname);
  EXPECT_EQ(CurrentUserRecord, user);
}

}  // namespace
}  // namespace tb
