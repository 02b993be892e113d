// The migration from the earlier product on a real company: a source directory written with the
// engine in both layouts, master data with its links, documents and balances, and a failing step
// that leaves every table as it was.
#include "company/impzkmig.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/passwords.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

class MigrationTest : public TCompanyTest {
 protected:
  std::string T(const std::string& table) const { return "\"" + dir_.Path() + "/" + table + "\""; }
  void Exec(const std::string& sql) { Company().Exec(sql); }

  // A source in the standard or the second layout: two areas, salesmen, debtors (one with no
  // area), a chart in lower case, users, stock without a non-stock item, invoices, GL opening
  // rows, GL transactions with applications and party opening rows.
  void WriteSource(bool variantB) {
    const std::string d = dir_.Path();
    if (!variantB) {
      std::ofstream(d + "/GICLASS.DAT") << "";
      std::ofstream(d + "/todolist.dat") << "";
    }
    Exec("create table " + T("area") + " (record autoinc, code varchar(10), name varchar(40))");
    Exec("insert into " + T("area") + " (code, name) values ('sel', 'Selangor'); insert into " + T("area") +
         " (code, name) values ('jhr', 'Johor')");
    Exec("create table " + T("sp") + " (record autoinc, code varchar(10), name varchar(40), commrate float)");
    Exec("insert into " + T("sp") + " (code, name, commrate) values ('ali', 'Ali', 2)");
    Exec("create table " + T("arptype") + " (record autoinc, code varchar(10), name varchar(40))");
    Exec("insert into " + T("arptype") + " (code, name) values ('trd', 'Trade')");
    Exec("create table " + T("indcode") + " (record autoinc, code varchar(10), name varchar(40))");
    Exec("create table " + T("mnpsmain") +
         " (record autoinc, name varchar(20), password varchar(10), access integer, override boolean)");
    Exec("insert into " + T("mnpsmain") + " (name, password, access, override) values ('ALICE', 'secret', 1, True)");
    Exec("insert into " + T("mnpsmain") + " (name, password, access, override) values ('BOB', 'pw', 3, False)");
    std::string glcols = "record autoinc, glcode varchar(10), glname varchar(40), gltype varchar(2), finorder "
                         "integer, fincategory varchar(2), glcurr float, glcurr0 float, glast float, glast0 float";
    for (const char* stem : {"glcurr", "glast", "glb"})
      for (int i = 1; i <= 24; ++i) glcols += std::string(", ") + stem + std::to_string(i) + " float";
    Exec("create table " + T("glac") + " (" + glcols + ", fadepnrecno integer, grprecno integer)");
    const char* accounts[][3] = {{"300-000", "Sales", "PL"},    {"310-000", "Bank", "BS"},
                                 {"400-000", "Debtors", "DL"},  {"500-000", "Creditors", "CL"},
                                 {"200-000", "Purchases", "PL"}, {"150-000", "Car", "BS"},
                                 {"150-010", "Car Depn", "BS"}, {"inptax", "Input", "BS"}};
    for (const auto& a : accounts)
      Exec("insert into " + T("glac") + " (glcode, glname, gltype, finorder, fincategory, glcurr, fadepnrecno) values ('" +
           a[0] + "', '" + a[1] + "', '" + a[2] + "', 1, 'CA', 0, 0)");
    Exec("update " + T("glac") + " set fadepnrecno=7 where glcode='150-000'");
    // Preferences: the company's own columns, default accounts under the layout's names.
    const std::string retn = variantB ? "defsalesretn" : "defsalesreturn";
    Exec(std::string("select *") +
         (variantB ? "" : ", defsalesretn as defsalesreturn, defpurchasesretn as defpurchasesreturn, defbcharge as "
                          "defbankcharge, defdiscrcv as defdiscreceived") +
         " into " + T("prefer") + " from prefer");
    Exec("update " + T("prefer") + " set coname='SOURCE CO', defdrctrl=3, defsales=1, " + retn +
         "=1, defrcvbank=2, defpaybank=2");
    // Stock: items NS and NS1, none non-stock.
    Exec("select code, nonstock, barcode, name, fulldesc, ums, baseprice, baseprice1, baseprice2, baseprice3, "
         "baseprice4, baseprice5, reorder, minimum, maximum, costmethod, stdcost, binno, supp1, supp2, packing into " +
         T("stokdat") + " from stokdat where code='~'");
    Exec("insert into " + T("stokdat") + " (code, nonstock, name) values ('ns', False, 'Item NS'); insert into " +
         T("stokdat") + " (code, nonstock, name) values ('NS1', False, 'Item NS1')");
    const std::string partyCols = "arpcode, arpname, arpadd1, arpadd2, arpadd3, arptel1, arptel2, arpfax, arpcp, "
                                  "arpterms, arpcredit, arpemail, arpwebsite";
    Exec("create table " + T("ardata") +
         " (record autoinc, arpcode varchar(10), arpname varchar(40), arpadd1 varchar(5), arpadd2 varchar(5), arpadd3 "
         "varchar(5), arptel1 varchar(5), arptel2 varchar(5), arpfax varchar(5), arpcp varchar(5), arpterms integer, "
         "arpcredit integer, arpemail varchar(5), arpwebsite varchar(5), arpsp varchar(5), arpstmt boolean, arprmd "
         "boolean, arpstmtbyemail boolean, arparearecno integer, arpsprecno integer, arpmsicrecno integer)");
    Exec("insert into " + T("ardata") + " (arpcode, arpname, arparearecno, arpsprecno) values ('d001', 'First', 2, 1)");
    Exec("insert into " + T("ardata") + " (arpcode, arpname, arparearecno, arpsprecno) values ('D002', 'Second', 0, 0)");
    Exec("create table " + T("apdata") +
         " (record autoinc, arpcode varchar(10), arpname varchar(40), arpadd1 varchar(5), arpadd2 varchar(5), arpadd3 "
         "varchar(5), arptel1 varchar(5), arptel2 varchar(5), arpfax varchar(5), arpcp varchar(5), arpterms integer, "
         "arpcredit integer, arpemail varchar(5), arpwebsite varchar(5))");
    Exec("insert into " + T("apdata") + " (arpcode, arpname) values ('c001', 'Supplier')");
    (void)partyCols;
    const std::string date = variantB ? "\"date\"" : "trandate";
    const std::string ref = variantB ? "addref" : "ref";
    const std::string ctrl = variantB ? "ctrlrecno" : "glrecno";
    for (const char* p : {"ar", "ap"}) {
      Exec("create table " + T(std::string(p) + "inv") + " (record autoinc, arprecno integer, tranno varchar(10), " +
           date + " date, " + ref + " varchar(20), amt float, " + ctrl + " integer, remarks varchar(20))");
      Exec("create table " + T(std::string(p) + "inv2") + " (record autoinc, tranrecno integer, glrecno integer, amt float)");
    }
    const std::string inv = T("arinv");
    Exec("insert into " + inv + " (arprecno, tranno, " + date + ", " + ref + ", amt, " + ctrl +
         ", remarks) values (1, 'I001', '2024-07-01', 'PO1', 100, 3, 'r1')");  // three lines
    Exec("insert into " + inv + " (arprecno, tranno, " + date + ", amt, " + ctrl +
         ") values (2, 'I001', '2024-07-02', 50, 3)");  // same number, other debtor
    Exec("insert into " + inv + " (arprecno, tranno, " + date + ", amt, " + ctrl +
         ") values (1, 'I002', '2024-07-03', 0, 3)");  // no lines
    for (int amt : {30, 30, 35}) Exec("insert into " + T("arinv2") + " (tranrecno, glrecno, amt) values (1, 1, " + std::to_string(amt) + ")");
    Exec("insert into " + T("arinv2") + " (tranrecno, glrecno, amt) values (2, 1, 50)");
    Exec("insert into " + T("apinv") + " (arprecno, tranno, " + date + ", amt, " + ctrl +
         ") values (1, 'P001', '2024-07-05', 80, 4)");
    Exec("insert into " + T("apinv2") + " (tranrecno, glrecno, amt) values (1, 5, 80)");
    const std::string vref = variantB ? "tranno" : "vref";
    const std::string cko = variantB ? "addref" : "ckoref";
    const std::string acc = variantB ? "glrecno" : "glcoderecno";
    Exec("create table " + T("gledger") + " (record autoinc, " + acc + " integer, trandate date, " + vref +
         " varchar(10), " + cko + " varchar(10), \"desc\" varchar(20), debit float, credit float, sdesc varchar(10), "
         "ob boolean)");
    Exec("insert into " + T("gledger") + " (" + acc + ", trandate, " + vref +
         ", \"desc\", debit, credit, ob) values (2, '2024-01-01', 'OB', 'Opening', 500, 0, True)");
    Exec("insert into " + T("gledger") + " (" + acc + ", trandate, " + vref +
         ", \"desc\", debit, credit, ob) values (6, '2024-01-01', 'OB', 'Opening', 0, 500, True)");
    Exec("insert into " + T("gledger") + " (" + acc + ", trandate, " + vref +
         ", \"desc\", debit, credit, ob) values (1, '2024-02-01', 'X', 'Posting', 0, 10, False)");
    Exec("create table " + T("gltran") + " (record autoinc, trantype varchar(3), trandate date, " + vref +
         " varchar(10), " + cko + " varchar(10), \"desc\" varchar(20), amt float, payee varchar(20), entrytype "
         "varchar(1))");
    Exec("create table " + T("gltran2") + " (record autoinc, gltranrecno integer, " + acc +
         " integer, \"desc\" varchar(20), debit float, credit float)");
    Exec("create table " + T("arpgl") +
         " (record autoinc, gltranrecno integer, arprecno integer, invref varchar(10), amt float, debtor boolean)");
    // Two receipts sharing a number; the second's lines come first in the file.
    for (int i = 0; i < 2; ++i)
      Exec("insert into " + T("gltran") + " (trantype, trandate, " + vref +
           ", \"desc\", amt, entrytype) values ('2', '2024-07-10', 'OR1', 'Receipt', 40, 'N')");
    Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (2, 2, 'b', 15, 0)");
    Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (1, 2, 'b', 40, 0)");
    Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (1, 3, 'd', 0, 40)");
    Exec("insert into " + T("gltran2") + " (gltranrecno, " + acc + ", \"desc\", debit, credit) values (2, 3, 'd', 0, 15)");
    Exec("insert into " + T("arpgl") + " (gltranrecno, arprecno, invref, amt, debtor) values (1, 1, 'I001', -40, True)");
    Exec("insert into " + T("arpgl") + " (gltranrecno, arprecno, invref, amt, debtor) values (1, 1, 'I002', 5, True)");
    for (const char* p : {"arledger", "apledger"}) {
      Exec("create table " + T(p) +
           " (record autoinc, arprecno integer, trandate date, invref varchar(10), ref varchar(10), ckoref "
           "varchar(10), debit float, \"left\" float, trantype varchar(6), ob boolean)");
      Exec("insert into " + T(p) + " (arprecno, trandate, invref, debit, \"left\", trantype, ob) values (1, "
           "'2024-01-01', 'OLD1', 70, 70, 'INV', True)");
      Exec("insert into " + T(p) + " (arprecno, trandate, invref, debit, \"left\", trantype, ob) values (1, "
           "'2024-02-01', 'NEW1', 10, 10, 'INV', False)");
    }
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
  // Stock: NS and NS1 taken, the non-stock item is NS2.
  EXPECT_EQ(Company().Scalar("select code from stokdat where nonstock"), "NS2");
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
  EXPECT_EQ(Company().Scalar("select count(*) from salesdet a, stokdat b where a.stkrecno=b.record and b.code='NS2'"),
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
