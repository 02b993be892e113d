// The SQL runners, the lock warnings, report control and dates, and the small look-ups, on a
// real company directory.
#include "app/services/sqlrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/applookups.h"
#include "app/services/repctrl.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// Checks the SQL runners and the services built on them by changing company tables and reading the
// results back with separate statements. Most cases prepare rows or report variables, call one
// service, and compare stored values, the returned text or the last message shown. Report
// variables, the program date and the loaded type codes are globals, so the cases set or clear
// what they depend on before the call.
class SqlRunTest : public TCompanyTest {};

// Needs no company directory, as the rule looks at the text alone. The line-break case fails the
// rule because its seventh character is a carriage return, not a blank.
TEST(SqlRunRule, OnlyATextStartingWithSelectAndABlankIsOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"SELECT * FROM prefer", true},  {"select record from glac", true},
      {"  select * from prefer", false}, {"select\r\n* from prefer", false},
      {"update prefer set loglines=5", false}, {"selectx", false}};
  for (const auto& [text, opens] : cases) EXPECT_EQ(OpensAsSelect(text), opens) << text;
}

TEST_F(SqlRunTest, RunSqlOpensASelectAndExecutesAnUpdate) {
  RunSql("SELECT * FROM prefer");
  EXPECT_TRUE(ScratchQuery1->Active());
  // The count of 1 is the number of rows the update changed. It runs on the second scratch query,
  // so the SELECT opened on the first is not replaced.
  EXPECT_EQ(RunSql2("update prefer set loglines=:n", {{"n", Variant(int32_t{30})}}), 1);
  EXPECT_EQ(Company().Scalar("select loglines from prefer"), "30");
}

// Blank means different things for the two kinds of argument: a memo keeps "a \r\n" whole, a text
// loses its trailing blanks, and either one is stored as null when nothing but blanks or line ends
// is left.
TEST_F(SqlRunTest, AMemoArgumentKeepsItsTrailingBlanksAndATextArgumentLosesThem) {
  struct Case {
    const char* name;
    TSqlArg arg;
    bool null;
    std::string stored;
  };
  const Case cases[] = {
      {"memo with a line end", SqlMemo("m", Variant("a \r\n")), false, "a \r\n"},
      {"memo with trailing blanks", SqlMemo("m", Variant("Terms: 30 days  ")), false, "Terms: 30 days  "},
      {"blank memo", SqlMemo("m", Variant(" \r\n ")), true, ""},
      {"empty memo", SqlMemo("m", Variant(std::string())), true, ""},
      {"null memo", SqlMemo("m", Variant::Null()), true, ""},
      {"text with trailing blanks", {"m", Variant("Terms: 30 days  ")}, false, "Terms: 30 days"},
      {"blank text", {"m", Variant("   ")}, true, ""},
  };
  // Each through the runner, and again through one kept statement whose parameter was bound to
  // the case before.
  auto kept = NewQuery();
  // The text is set once and only the parameter is bound again, so a null case follows a value
  // case and the reverse. A type or null state left over from the previous binding would show up
  // here.
  SetQuerySql(*kept, "update prefer set stmtremarks=:m");
  auto read = NewQuery();
  for (const bool keptStatement : {false, true}) {
    for (const Case& c : cases) {
      // Starting from a known value proves that the statement under test did the writing, also
      // where null is expected.
      RunSql("update prefer set stmtremarks='old'");
      if (keptStatement) {
        BindSqlArg(*kept, c.arg);
        kept->ExecSQL();
      } else {
        RunSql("update prefer set stmtremarks=:m", {c.arg});
      }
      SetQuerySql(*read, "select stmtremarks from prefer");
      read->Open();
      // Null is checked apart from the text, because the null cases also expect an empty string
      // from AsString.
      EXPECT_EQ(read->Fields()[0]->IsNull(), c.null) << c.name << (keptStatement ? " (kept statement)" : "");
      EXPECT_EQ(read->Fields()[0]->AsString(), c.stored) << c.name << (keptStatement ? " (kept statement)" : "");
    }
  }
}

TEST_F(SqlRunTest, ALockedRecordShowsTheWarningAndTheStatementDoesNotRun) {
  // Another session of this process holds the preferences row in edit.
  TTabraSession other;
  // The lock has to belong to a different session from "Default", on which ExecSqlReportLocks
  // runs, for the update to meet it as a foreign lock.
  other.SetSessionName("Other");
  other.Open();
  other.AddPassword(TablePassword);
  TTabraDatabase db;
  db.SetSessionName("Other");
  db.SetDatabaseName("OtherData");
  db.SetDirectory(Company().DataDir());
  TTabraTable prefer;
  prefer.SetSessionName("Other");
  prefer.SetDatabaseName("OtherData");
  prefer.SetTableName("prefer");
  prefer.Open();
  // Edit takes the record lock, which is held until the Cancel below.
  prefer.Edit();
  const std::string before = Company().Scalar("select loglines from prefer");
  ExecSqlReportLocks("update prefer set loglines=77");
  // Released only after the statement has run, so that the update surely met the lock.
  prefer.Cancel();
  prefer.Close();
  const std::string last = Ui().LastMessage().Text;
  EXPECT_EQ(last, SRecordLockedRetry);
  EXPECT_EQ(Company().Scalar("select loglines from prefer"), before);
}

// The later period is inserted first, so the expected 30 June 2024 must come from comparing dates
// and not from taking the last row added.
TEST_F(SqlRunTest, LastGstSubmissionIs1980WithoutRowsElseTheLatestEnd) {
  EXPECT_EQ(LastGstSubmissionDate(), EncodeDate(1980, 12, 31));
  Company().Exec("insert into gstsub (taxdate1, taxdate2) values ('2024-04-01', '2024-06-30')");
  Company().Exec("insert into gstsub (taxdate1, taxdate2) values ('2024-01-01', '2024-03-31')");
  EXPECT_EQ(LastGstSubmissionDate(), EncodeDate(2024, 6, 30));
}

// The name holds an apostrophe, which works only because it is bound as a parameter; the checking
// SQL has to double it instead.
TEST_F(SqlRunTest, ReportControlAddsARowOnceAndThenUpdatesIt) {
  ResetReportVariables();
  ReportVariables[repvar::reportname] = Variant("AH CHONG'S");
  ReportVariables[repvar::coname] = Variant("sample co");
  ReportVariables[repvar::int1] = Variant(int32_t{7});
  SaveReportControl();
  // The second save finds the row of the first and updates it: the count stays 1 and int1 goes
  // from 7 to 8.
  ReportVariables[repvar::int1] = Variant(int32_t{8});
  SaveReportControl();
  EXPECT_EQ(Company().Scalar("select count(*) from repctrl where reportname='AH CHONG''S'"), "1");
  EXPECT_EQ(Company().Scalar("select int1 from repctrl where reportname='AH CHONG''S'"), "8");
  EXPECT_EQ(Company().Scalar("select coname from repctrl where reportname='AH CHONG''S'"),
            "SAMPLE CO");
}

// The name at the head of every report is the one the company list gives the company; the
// preferences' name only stands in while there is none.
TEST_F(SqlRunTest, ReportsPrintTheCompanyListsNameElseThePreferencesName) {
  Company().Exec("update prefer set coname='Old Name From Migration'");
  // The variable is global and outlives this test, so its value is put back at the end.
  const Variant before = ReportVariables[repvar::coname];
  const struct {
    const char* Variable;  // the company's display name (captions double an "&")
    const char* Printed;
  } cases[] = {
      {"Tallo Hardware Sdn Bhd", "TALLO HARDWARE SDN BHD"},
      {"Tan && Sons Trading", "TAN & SONS TRADING"},
      {"", "OLD NAME FROM MIGRATION"},
  };
  for (const auto& c : cases) {
    // The reset leaves coname as the case before set it, so each case assigns its own value after
    // it.
    ResetReportVariables();
    ReportVariables[repvar::reportname] = Variant("printinv");
    ReportVariables[repvar::coname] = Variant(c.Variable);
    SaveReportControl();
    EXPECT_EQ(Company().Scalar("select coname from repctrl where reportname='printinv'"), c.Printed)
        << "'" << c.Variable << "'";
  }
  ReportVariables[repvar::coname] = before;
}

// Covers both ways through LoadReportDates: the defaults while there is no row, then the stored
// pair.
TEST_F(SqlRunTest, ReportDatesNeverSavedAreTheProgramMonthThenWhatWasSaved) {
  ProgramDate = EncodeDate(2024, 5, 17);
  auto dates = LoadReportDates("a", "4000100");
  EXPECT_EQ(dates.first, EncodeDate(2024, 5, 1));
  EXPECT_EQ(dates.second, EncodeDate(2024, 5, 17));
  SaveReportDates("a", "4000100", EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31));
  // Same user and module as the save before, so the row is updated: February replaces January, and
  // the count at the end is 1.
  SaveReportDates("a", "4000100", EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29));
  dates = LoadReportDates("a", "4000100");
  EXPECT_EQ(dates.first, EncodeDate(2024, 2, 1));
  EXPECT_EQ(dates.second, EncodeDate(2024, 2, 29));
  EXPECT_EQ(Company().Scalar("select count(*) from repdate"), "1");
}

TEST_F(SqlRunTest, RetainedEarningsCodeIsFoundOrWarned) {
  // Turns every retained earnings account into another type, so that the check finds none and has
  // to warn.
  Company().Exec("update glac set gltype='PL' where gltype='RE'");
  EXPECT_FALSE(CheckRetainedEarningsCode());
  EXPECT_EQ(Ui().LastMessage().Text, SNoRetainedEarningsCode);
  Company().Exec("insert into glac (glcode, glname, gltype) values ('3000', 'RETAINED', 'RE')");
  EXPECT_TRUE(CheckRetainedEarningsCode());
  // A successful check also leaves the account's record number in the settings, where other code
  // can read it.
  EXPECT_GT(SettingsBlock[slot::RetainedEarningsRecord].AsInteger(), 0);
}

// Each piece ends with a blank of its own and the bar brings one on both sides, hence the two
// blanks in "Lck  | Prn ". A document with no flag set gives an empty text.
TEST_F(SqlRunTest, StatusTextJoinsThePiecesWithABar) {
  struct Case {
    const char* flags;  // locked, cancelled, printed
    const char* text;
  };
  const Case cases[] = {{"True, False, False", "Lck "},
                        {"True, False, True", "Lck  | Prn "},
                        {"False, True, True", "Can  | Prn "},
                        {"False, False, False", ""}};
  for (const Case& c : cases) {
    auto query = NewQuery();
    const std::string f = c.flags;
    // Cuts the flags at the first and last comma. For "True, False, True" these are at 4 and 11,
    // so the middle piece starts at 6 and is 11 - 4 - 2 = 5 characters long: "False".
    SetQuerySql(*query, "select " + f.substr(0, f.find(',')) + " as locked, " +
                            f.substr(f.find(',') + 2, f.rfind(',') - f.find(',') - 2) +
                            " as cancelled, " + f.substr(f.rfind(',') + 2) +
                            " as printed from prefer");
    query->Open();
    EXPECT_EQ(DocumentStatusText(*query), c.text) << c.flags;
  }
}

TEST_F(SqlRunTest, NoMissingSignatureWhenEveryNamedFileExists) {
  EXPECT_EQ(FindMissingSignatureFile(), "");
  // Without a where clause every user gets the missing file, so it does not matter which user the
  // message names.
  Company().Exec("update mnpsmain set sigfile='nosuchsig.bmp'");
  EXPECT_NE(FindMissingSignatureFile().find("nosuchsig.bmp for user "), std::string::npos);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// The number 5 ties the rows together: it is salerecno in consign2 and csnrecno in the sale and
// return lines. The line starts with 1 sold; the invoiced sale of 3 makes 4, while counting the
// open sale of 4 as well would give 8. The return of 2 is added to 0.
TEST_F(SqlRunTest, ConsignmentLinesAddTheInvoicedSalesAndTheReturns) {
  Company().Exec("insert into consign2 (salerecno, stkrecno, qty, qtysold, qtyretn) values "
                 "(5, 41, 10, 1, 0)");
  Company().Exec("insert into csnsale (invrecno) values (900)");  // invoiced
  Company().Exec("insert into csnsale (invrecno) values (0)");    // not yet invoiced
  // The engine numbers the sales itself, so their records are read back for the lines that must
  // point to them.
  const std::string invoiced = Company().Scalar("select record from csnsale where invrecno=900");
  const std::string open = Company().Scalar("select record from csnsale where invrecno=0");
  Company().Exec("insert into csnsale2 (salerecno, csnrecno, stkrecno, qty) values (" + invoiced +
                 ", 5, 41, 3)");
  Company().Exec("insert into csnsale2 (salerecno, csnrecno, stkrecno, qty) values (" + open +
                 ", 5, 41, 4)");
  Company().Exec("insert into csnretn2 (csnrecno, stkrecno, qty) values (5, 41, 2)");
  UpdateConsignmentQty(5);
  EXPECT_EQ(std::stod(Company().Scalar("select qtysold from consign2 where salerecno=5")), 4.0);
  EXPECT_EQ(std::stod(Company().Scalar("select qtyretn from consign2 where salerecno=5")), 2.0);
}

TEST_F(SqlRunTest, GlTypeCodesAreLoadedOnceInTypeOrder) {
  // Emptied first, so that the codes seen below were loaded by this call and not by an earlier
  // test.
  GlTypeNumbers.clear();
  EnsureGlTypeCodes();
  ASSERT_FALSE(GlTypeNumbers.empty());
  // The two lists must be of equal length, one short code for each type number.
  EXPECT_EQ(GlTypeNumbers.size(), GlTypeShortCodes.size());
  EXPECT_TRUE(std::is_sorted(GlTypeNumbers.begin(), GlTypeNumbers.end()));
}

}  // namespace
}  // namespace tb
