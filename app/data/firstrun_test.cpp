// The first-run rows and fix-ups on a real company directory made by the creation routine: what
// opening "all" writes into a fresh company, that a second opening writes nothing, the tax-code
// repairs, the debtor references, and the rows the browse queries write.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/dtatemp.h"
#include "app/data/firstrun.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabraquery.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// Runs on a company whose first-run rows are already written, unlike the fixtures below that
// choose WithoutFirstRun(). Counts() takes a snapshot that can be compared as a whole, so a stray
// row in an unexpected table shows up too; S() reads one value back through SQL, past the
// components that wrote it.
class FirstRunTest : public TCompanyTest {
 protected:
  // Row counts of every company and shipped table.
  std::map<std::string, int> Counts() {
    std::map<std::string, int> out;
    for (const company::TableDef* def : company::CompanyTables()) {
      out[std::string(def->Name)] = Company().RowCount(std::string(def->Name));
    }
    for (const company::TableDef& def : company::ShippedTables()) {
      out[std::string(def.Name)] = Company().RowCount(std::string(def.Name));
    }
    return out;
  }
  // The result is text whatever the column's type, so the expectations compare with "9" for a
  // count and "True" or "False" for a logical column.
  std::string S(const std::string& sql) { return Company().Scalar(sql); }
};

// Opens nothing itself: it checks what the fixture's set-up has left behind.
TEST_F(FirstRunTest, OpeningAllOnAFreshCompanyWritesExactlyTheFirstRunRows) {
  // Lists just the tables that must hold rows. A table missing here is expected to be empty, so a
  // new first-run step needs an entry or the loop below fails on its table.
  const std::map<std::string, int> expected = {
      {"prefer", 1},  {"ardata", 1}, {"apdata", 1},   {"area", 1},   {"sp", 1},
      {"arptype", 1}, {"paytype", 3}, {"cctype", 2},  {"bankname", 1}, {"rmdcat", 1},
      {"stokdat", 1}, {"mnpsmain", 1}, {"batch", 9},  {"gltype", 5}, {"bspl", 2},
      {"indcode", 5}, {"taxcode", 10}, {"tfilelst", 11}};
  for (const auto& [table, rows] : Counts()) {
    // Both module tables must show 4 rows: the catalogue and the company table that is
    // synchronised with it have to agree.
    const auto it = expected.find(table);
    // mnmodcod follows the catalogue of the program directory.
    const int want = it != expected.end() ? it->second
                     : table == "mnmodcod" || table == "mdaccess" ? 4
                                                                  : 0;
    EXPECT_EQ(rows, want) << table;
  }
  EXPECT_EQ(S("select arpcode from ardata"), "D1");
  EXPECT_EQ(S("select arpname from apdata where arpcode='C1'"), "First Creditor");
  EXPECT_EQ(S("select code from area"), "KL");
  EXPECT_EQ(S("select code from sp"), "NS");
  EXPECT_EQ(S("select code from arptype"), "TRADE");
  EXPECT_EQ(S("select count(*) from paytype where code in ('CASH','CCARD','ACCOUNT')"), "3");
  EXPECT_EQ(S("select ccard from paytype where code='CCARD'"), "True");
  EXPECT_EQ(S("select name from bankname"), "RHB Bank Berhad");
  EXPECT_EQ(S("select name from rmdcat"), "Personal");
  EXPECT_EQ(S("select code from stokdat"), "!NS");
  EXPECT_EQ(S("select nonstock from stokdat"), "True");
  EXPECT_EQ(S("select realname from mnpsmain"), "Supervisor");
  EXPECT_EQ(S("select access from mnpsmain"), "0");
  EXPECT_EQ(S("select modules from mnpsmain"), "_1000100__5000015__5000020__9999900_");
  EXPECT_EQ(S("select count(*) from batch where batchid='1'"), "9");
  // The table holds nine rows in total, so a count of nine means that no batch has a module
  // outside this list.
  EXPECT_EQ(S("select count(*) from batch where module in ('GT','DI','DC','DD','DN','CI','CC',"
              "'CD','SA')"),
            "9");
  // Lowest 00014 and highest 00018 fit the five rows counted above: 14, 15, 16, 17 and 18.
  EXPECT_EQ(S("select min(code) from indcode"), "00014");
  EXPECT_EQ(S("select max(code) from indcode"), "00018");
  EXPECT_EQ(S("select name from indcode where code='00016'"), "Industry 00016");
  EXPECT_EQ(S("select desc from gltype where typeno='4'"), "4 - Receipt");
  EXPECT_EQ(S("select count(*) from bspl where pl and capsonpltext"), "1");
  EXPECT_EQ(S("select gafversion from prefer"), "2.0");
  EXPECT_EQ(S("select codesignate from prefer"), "Manager");
  // The year comes from the clock because the preferences are written for the year of the first
  // opening; a fixed year would fail once that year is over.
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  EXPECT_EQ(S("select currentyear from prefer"), std::to_string(year));
  EXPECT_EQ(S("select extract(month from entrydate2) from prefer"), "12");
  EXPECT_EQ(S("select extract(day from entrydate1) from prefer"), "1");
  EXPECT_EQ(S("select rmdtext2 from prefer"), ReminderText1());
  EXPECT_EQ(S("select rmdtext3 from prefer"), ReminderText2());
  EXPECT_EQ(S("select emailbody from prefer"), StatementEmailText());
  // Batches belong to the supervisor and span the current year.
  EXPECT_EQ(S("select count(*) from batch a, mnpsmain b where a.userrecno=b.record"), "9");
  // The debtor points to the area, type and salesman just written.
  EXPECT_EQ(S("select count(*) from ardata a, area b, arptype c, sp d where "
              "a.arparearecno=b.record and a.arpdtyperecno=c.record and a.arpsprecno=d.record"),
            "1");
  EXPECT_TRUE(Ui().Messages().empty());
}

TEST_F(FirstRunTest, ASecondOpeningAddsAndChangesNothing) {
  const auto before = Counts();
  // Row counts cannot show a value that was overwritten in place, so two preference fields are
  // joined into one text and compared as well.
  const std::string prefer = S("select cast(lastrepdate1 as varchar(20)) || gafversion from prefer");
  // The call with true opens and the one with false closes again, so the checks run a second time
  // over the rows they wrote before.
  ASSERT_TRUE(OpenTables("all", true, false));
  ASSERT_TRUE(OpenTables("all", false, false));
  EXPECT_EQ(Counts(), before);
  EXPECT_EQ(S("select cast(lastrepdate1 as varchar(20)) || gafversion from prefer"), prefer);
  // Only the percent signs are wildcards in this pattern; "(?)" is matched literally. It is the
  // mark that the repair of a doubtful code appends, as in "EP (?)" below, and no shipped default
  // may receive it.
  EXPECT_EQ(S("select count(*) from taxcode where code like '%(?)%'"), "0");
  EXPECT_TRUE(Ui().Messages().empty());
}

TEST_F(FirstRunTest, TaxCodeRepairsRenameOnceAndNeverDuplicate) {
  // The codes from the set-up have to go first, otherwise they would mix with the rows below and
  // the total of 18 would not hold.
  Company().Exec("delete from taxcode");
  // Nine rows, most with one known gap: an old code (CG), a wrong type (TX, ZP), missing map
  // columns (IM, AJP) or a wrong claimable flag (BL). The lower-case ep beside EP shows whether
  // the codes are compared with regard to case.
  Company().Exec(
      "insert into taxcode (code, type, desc, claimable) values ('CG', 'PS', 'old', True); "
      "insert into taxcode (code, type, gst03mapexp) values ('TX', 'XX', ''); "
      "insert into taxcode (code, type) values ('IM', 'PS'); "
      "insert into taxcode (code, type) values ('AJP', 'PS'); "
      "insert into taxcode (code, type) values ('EP', 'PS'); "
      "insert into taxcode (code, type) values ('ZP', 'ZZ'); "
      "insert into taxcode (code, type, claimable) values ('BL', 'PS', True); "
      "insert into taxcode (code, type) values ('ES43', 'SZ'); "
      "insert into taxcode (code, type) values ('ep', 'PS'); ");
  // The second round meets rows that are already repaired. A repair that still matched its own
  // result would rename again or add a code twice, and the counts would differ from the first
  // round.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(OpenTables("taxcode", true, false));
    ASSERT_TRUE(OpenTables("taxcode", false, false));
    EXPECT_EQ(S("select count(*) from taxcode where code='TX-CG'"), "1") << round;
    // The row was inserted with the description "old", so the rename replaces the text along with
    // the code.
    EXPECT_EQ(S("select desc from taxcode where code='TX-CG'"),
              "Purchase with GST incurred for capital goods acquisition");
    EXPECT_EQ(S("select count(*) from taxcode where code='CG'"), "0");
    EXPECT_EQ(S("select count(*) from taxcode where code='EP (?)'"), "1") << round;
    EXPECT_EQ(S("select count(*) from taxcode where code='ep'"), "1");  // case counts
    EXPECT_EQ(S("select type from taxcode where code='TX'"), "PS");
    EXPECT_EQ(S("select type from taxcode where code='ZP'"), "PZ");
    // IM was inserted without either map column, so both parts of the joined text must come from
    // the repair: 6a for the expense and 6b for the tax column.
    EXPECT_EQ(S("select gst03mapexp || gst03maptax from taxcode where code='IM'"), "6a6b");
    EXPECT_EQ(S("select gst03maptax from taxcode where code='AJP'"), "6b");
    EXPECT_EQ(S("select claimable from taxcode where code='BL'"), "False");
    EXPECT_EQ(S("select count(*) from taxcode where code='IES'"), "1");
    // The ten added codes, each once (TX-CG was the renamed CG).
    EXPECT_EQ(S("select count(*) from taxcode where code in ('TX-CG','IM-CG','TX-FRS','TX-NC',"
                "'SR-MS','SR-JWS','OS-TXM','NTX','NS','ZDA')"),
              "10");
    // The nine inserted rows stay nine, as renaming adds none (CG becomes TX-CG, EP becomes "EP
    // (?)", ES43 becomes IES). Of the ten codes above TX-CG is already among them, so nine are
    // new: 9 + 9 = 18.
    EXPECT_EQ(S("select count(*) from taxcode"), "18") << round;
  }
  EXPECT_EQ(S("select claimable from taxcode where code='TX-NC'"), "False");
  EXPECT_EQ(S("select rate from taxcode where code='TX-FRS'"), "2");
}

// D1 comes from the set-up and D2 is inserted with 0 in all six references. The fix-up at the end
// of the OpenTables call treats the two halves differently: country, currency and industry are
// looked up among existing rows, while area, type and salesman need a record written in the same
// call.
TEST_F(FirstRunTest, DebtorsWithoutReferencesPointToTheDefaultsThatExist) {
  Company().Exec("insert into country (code, name) values ('MYS', 'Malaysia'); "
                 "insert into currency (code, name) values ('MYR', 'Ringgit'); "
                 "insert into indcode (code, name) values ('00000', 'None'); "
                 "insert into ardata (arpcode, arpname, arpcountryrecno, arpcurrencyrecno, "
                 "arpmsicrecno, arparearecno, arpsprecno, arpdtyperecno) values ('D2', 'Second', "
                 "0, 0, 0, 0, 0, 0)");
  ASSERT_TRUE(OpenTables("all", true, false));
  // The count is 2 because D1 is repaired as well: no country existed when it was written, so its
  // reference was still open.
  EXPECT_EQ(S("select count(*) from ardata a, country b where a.arpcountryrecno=b.record and "
              "b.code='MYS'"),
            "2");
  EXPECT_EQ(S("select count(*) from ardata a, currency b where a.arpcurrencyrecno=b.record"), "2");
  EXPECT_EQ(S("select count(*) from ardata a, indcode b where a.arpmsicrecno=b.record and "
              "b.code='00000'"),
            "2");
  // Only defaults written in this call are used for area, type and salesman: D2 keeps 0.
  EXPECT_EQ(S("select arparearecno from ardata where arpcode='D2'"), "0");
}

// Two rules side by side: the salesman step looks for the code NS and adds it next to AB, giving 2
// rows, while the area step acts only on an empty table and leaves PG alone, giving 1.
TEST_F(FirstRunTest, TheSalesmanNsIsAddedEvenToANonEmptyTable) {
  Company().Exec("delete from sp; insert into sp (code, name) values ('AB', 'Ali')");
  Company().Exec("delete from area; insert into area (code, name) values ('PG', 'Penang')");
  ASSERT_TRUE(OpenTables("sp, area", true, false));
  EXPECT_EQ(S("select count(*) from sp"), "2");
  EXPECT_EQ(S("select count(*) from area"), "1");
}

TEST_F(FirstRunTest, PreferRepairsFillOnlyWhatIsEmpty) {
  // Three states in one row: an emptied text that must be refilled, an older version number that
  // must be raised although it is not empty, and a user's own text that must survive.
  Company().Exec("update prefer set rmdtext2='', gafversion='1.0', emailbody='Own text'");
  ASSERT_TRUE(OpenTables("prefer", true, false));
  EXPECT_EQ(S("select rmdtext2 from prefer"), ReminderText1());
  EXPECT_EQ(S("select gafversion from prefer"), "2.0");
  EXPECT_EQ(S("select emailbody from prefer"), "Own text");
}

TEST_F(FirstRunTest, WithTheStockModuleOffANonStockItemIsAddedWhenMissing) {
  // Renaming the only item leaves the table filled but without "!NS", so an insert cannot be put
  // down to an empty table.
  Company().Exec("update stokdat set code='A1'");
  StockModuleOn = true;
  ASSERT_TRUE(OpenTables("stokdat", true, false));
  // Closing is needed so that the next call is a real opening and checks again with the changed
  // module setting.
  ASSERT_TRUE(OpenTables("stokdat", false, false));
  EXPECT_EQ(S("select count(*) from stokdat"), "1");
  StockModuleOn = false;
  ASSERT_TRUE(OpenTables("stokdat", true, false));
  EXPECT_EQ(S("select count(*) from stokdat where code='!NS'"), "1");
  // The component is still open here. The step works through it, so it must leave it on the index
  // it was opened with.
  EXPECT_EQ(Company().Mod().tblStokdat.IndexName(), "name");
}

// The identity a company's preferences start with: the sample company's for the directory the
// installation began in (or one the list leaves out), none for a company added through the list,
// whose name the list gives.
class PreferFirstRunTest : public TCompanyTest {
 protected:
  // Set-up leaves the first-run rows out, so the preferences row is written by the OpenTables call
  // in each case and sees the company list prepared for it.
  TCompanyOptions Options() const override { return WithoutFirstRun(); }
};

TEST_F(PreferFirstRunTest, OnlyTheSampleCompanyStartsWithTheSampleIdentity) {
  struct Case {
    const char* Entry;  // the list's entry of this directory: none, the default company, added
    const char* Address;
    const char* PrintedName;
  };
  // The printed name is set to KEDAI BARU SDN BHD before each opening. The first two cases must
  // replace it by the sample name, the third must keep it and leave the address empty.
  const Case cases[] = {{"none", "1 Jalan Contoh", "SAMPLE COMPANY"},
                        {"default", "1 Jalan Contoh", "SAMPLE COMPANY"},
                        {"added", "", "KEDAI BARU SDN BHD"}};
  for (const Case& c : cases) {
    // The step writes its identity into an empty table only, so the row of the previous case has
    // to go; the list is emptied for the same reason.
    Company().Exec("delete from prefer");
    // The list lies in the program directory, not in the company's, so it is addressed by its full
    // path, quoted to be taken as one table name.
    const std::string list = "\"" + Company().ProgramDir() + "/colist.dat\"";
    ExecDataSql("delete from " + list);
    if (std::string_view(c.Entry) != "none") {
      // As older lists hold it: in capitals.
      ExecDataSql("insert into " + list +
                      " (cocode, yearend, coname, dirname, defcompany) values "
                      "('KB', 2026, 'KEDAI BARU SDN BHD', :cDir, :lDefault)",
                  {{"cDir", Variant(UpperCase(Company().DataDir()))},
                   {"lDefault", Variant(std::string_view(c.Entry) == "default")}});
    }
    // Set again in every round, because the opening replaces it in the cases with the sample
    // identity.
    ReportVariables[repvar::coname] = Variant("KEDAI BARU SDN BHD");
    ASSERT_TRUE(OpenTables("prefer", true, false)) << c.Entry;
    ASSERT_TRUE(OpenTables("prefer", false, false));
    EXPECT_EQ(Company().Scalar("select coadd1 from prefer"), c.Address) << c.Entry;
    EXPECT_EQ(ReportVariables[repvar::coname].AsString(), c.PrintedName) << c.Entry;
    // Every company can enter documents at once: this year's entry dates and the tax codes.
    EXPECT_EQ(Company().Scalar("select currentyear from prefer"), std::to_string(CurrentYear())) << c.Entry;
    EXPECT_EQ(Company().RowCount("prefer"), 1) << c.Entry;
  }
}

// The browse queries write their own defaults through SQL.
class QueryFirstRunTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override { return WithoutFirstRun(); }
  std::string S(const std::string& sql) { return Company().Scalar(sql); }
};

TEST_F(QueryFirstRunTest, EmptyTablesGetTheirRowsWhenTheirQueryOpens) {
  // stokcat stands before stokdat, so the category GEN exists by the time the item is written and
  // the join further down can find it.
  for (const char* key : {"ardata", "apdata", "emailcnt", "indcode", "stokcat", "stokdat"}) {
    ASSERT_TRUE(OpenQueries(key, true)) << key;
  }
  EXPECT_EQ(S("select arpcode from ardata"), "D1");
  EXPECT_EQ(S("select arpcode from apdata"), "C1");
  EXPECT_EQ(S("select count(*) from emailcnt"), "9");
  EXPECT_EQ(S("select subject from emailcnt where code='stmt'"),
            "Your Statement Of Accounts Is Attached");
  // The whole text is compared, with its CR LF line ends and with [contact] and [company] still
  // unreplaced: the stored row is a template.
  EXPECT_EQ(S("select content from emailcnt where code='rmd'"),
            "Dear [contact],\r\n\r\nWe note that there is an overdue amount in your account with "
            "us and we are enclosing a reminder letter with this email for your perusal and "
            "attention.\r\n\r\nThank you.\r\n\r\nSincerely,\r\nAccounts Department\r\n[company]");
  // The first 60 characters are 15 of greeting, 4 of line ends and 41 of the sentence, so the cut
  // falls just inside the placeholder that starts with "[d".
  EXPECT_EQ(S("select content from emailcnt where code='inv'").substr(0, 60),
            "Dear [contact],\r\n\r\nWe are pleased to enclose your invoice [d");
  // The query step writes a different default from the table step, which gives an empty table the
  // codes 00014 to 00018.
  EXPECT_EQ(S("select code from indcode"), "00001");
  EXPECT_EQ(S("select code from stokcat"), "GEN");
  EXPECT_EQ(S("select count(*) from stokdat a, stokcat b where a.catrecno=b.record and "
              "a.code='!NS'"),
            "1");
  // A second round adds nothing.
  for (const char* key : {"ardata", "apdata", "emailcnt", "indcode", "stokcat", "stokdat"}) {
    // The queries are still open from the first loop, so they are closed before they are opened
    // again.
    ASSERT_TRUE(OpenQueries(key, false));
    ASSERT_TRUE(OpenQueries(key, true));
  }
  EXPECT_EQ(S("select count(*) from emailcnt"), "9");
  EXPECT_EQ(S("select count(*) from stokdat"), "1");
  EXPECT_EQ(S("select count(*) from indcode"), "1");
}

TEST_F(QueryFirstRunTest, TheCompanyListsOfTheProgramDirectoryGetTheirFirstRows) {
  // The list's first row takes the company name from this variable, so it must be set before the
  // query opens.
  ReportVariables[repvar::coname] = Variant("SAMPLE COMPANY");
  ASSERT_TRUE(OpenQueries("colist", true));
  ASSERT_TRUE(OpenQueries("cosele", true));
  TTabraQuery* colist = FindSharedQuery("qryColist");
  ASSERT_NE(colist, nullptr);
  EXPECT_EQ(colist->FieldByName("cocode")->AsString(), "MAIN");
  EXPECT_EQ(colist->FieldByName("coname")->AsString(), "SAMPLE COMPANY");
  // The directory of "MyData" as the program names it, so that the program finds its own
  // entry; the list keeps the directory's case, which names another folder here.
  std::string dir = Company().DataDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The expected path has its trailing slashes removed, down to a lone "/" at the least, as the
  // list stores the folder without one.
  EXPECT_EQ(colist->FieldByName("dirname")->AsString(), dir);
  EXPECT_EQ(colist->FieldByName("dirname")->AsString().find('\\'), std::string::npos);
  EXPECT_TRUE(colist->FieldByName("defcompany")->AsBoolean());
  EXPECT_EQ(FindSharedQuery("qryCosele")->FieldByName("coname")->AsString(), "NEW COMPANY");
  // The text is built once.
  std::string text;
  // The lines are joined to compare the statement as a whole. If an opening appended to the text
  // instead of keeping it, the second text would be longer than the first.
  for (const std::string& line : colist->SQL()) text += line;
  ASSERT_TRUE(OpenQueries("colist", false));
  ASSERT_TRUE(OpenQueries("colist", true));
  std::string again;
  for (const std::string& line : colist->SQL()) again += line;
  EXPECT_EQ(again, text);
  EXPECT_EQ(colist->RecordCount(), 1);
}

// A company whose folder is longer than the company list's column is not listed under a cut
// name (which would be another folder): the list stays as it was, and the user is told why.
class LongFolderFirstRunTest : public TCompanyTest {
 protected:
  // Reads parent_, so it may be called only once the fixture is fully constructed.
  TCompanyOptions Options() const override {
    TCompanyOptions options = WithoutFirstRun();
    options.CompanyDirectory = parent_ + "/company";
    return options;
  }
  // Must stay declared before parent_: members are initialised in the order of declaration, and
  // parent_ is built from this directory's path.
  TTestTempDir deep_;
  // 250 characters plus the 8 of "/company" give the 258 that the message reports, well over the
  // column's 150.
  const std::string parent_ = MakeFolderOfLength(deep_.Path(), 250);
};

TEST_F(LongFolderFirstRunTest, TheCompanyListRefusesAFolderLongerThanItHoldsInsteadOfCuttingIt) {
  ReportVariables[repvar::coname] = Variant("SAMPLE COMPANY");
  // The refusal is a message and not a failure: the query still opens and returns true.
  ASSERT_TRUE(OpenQueries("colist", true));
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"The company list holds a directory name of at most 150 characters; this one "
                                     "has 258. This company is not added to the company list."});
  // Neither a cut nor a full entry was written; the list is simply empty.
  EXPECT_EQ(FindSharedQuery("qryColist")->RecordCount(), 0);
}

}  // namespace
}  // namespace tb
