// The developers' tools on a real company: the year question, the date move with its
// preferences and batches, the report-list rebuild and the GLAST recreation's directory check.
#include "shell/devtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/data/settings.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "shell/dispatch.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

// The near misses each fail one test: "2017" is below the first year, "20a5" has a letter, and
// "02018" and " 2020" have five characters, which shows that neither zeros nor spaces are
// stripped.
TEST(YearAnswer, OnlyFourDigitYearsFrom2018AreValid) {
  struct TCase {
    const char* Answer;
    TYearAnswer Kind;
  };
  for (const TCase& c : {TCase{"2018", TYearAnswer::Valid}, TCase{"2025", TYearAnswer::Valid},
                         TCase{"2017", TYearAnswer::Invalid}, TCase{"20a5", TYearAnswer::Invalid},
                         TCase{"18", TYearAnswer::Invalid}, TCase{"02018", TYearAnswer::Invalid},
                         TCase{" 2020", TYearAnswer::Invalid}, TCase{"none", TYearAnswer::None},
                         TCase{"", TYearAnswer::Empty}}) {
    EXPECT_EQ(ClassifyYearAnswer(c.Answer), c.Kind) << c.Answer;
  }
}

class DevToolsTest : public TProgramTest {
 protected:
  // The company must exist before the program starts, and the login answer is queued before the
  // main window asks for it. Messages are cleared at the end so that a test counts only those of
  // the tool it runs.
  void StartLoggedIn() {
    MakeNewCompany();
    Start();
    AnswerLogin();
    ShowMainWindow();
    ASSERT_TRUE(AccessGranted);
    Ui().ClearMessages();
  }
  Variant Day(int y, int m, int d) { return Variant::FromDate(EncodeDate(y, m, d)); }
  std::string CountSalesOn(int y, int m, int d) {
    return Scalar("select count(*) from sales where date=:d", {{"d", Day(y, m, d)}});
  }
};

TEST_F(DevToolsTest, DateIncrementMovesOlderDatesIntoTheYearAndSetsTheRanges) {
  StartLoggedIn();
  // One date for each case: a 29 February that the target year lacks, an ordinary day, and a day
  // later than the target year that must not move.
  for (const Variant& d : {Day(2020, 2, 29), Day(2020, 3, 15), Day(2026, 1, 5)}) {
    Exec("insert into sales (date) values (:d)", {{"d", d}});
  }
  Exec("insert into gltran (trandate) values (:d)", {{"d", Day(2019, 7, 1)}});
  // A refused answer asks again; the confirmation goes on.
  Ui().AnswerInput("2017");
  // Yes here means "enter again" after the refused 2017; the second Yes confirms 2025.
  Ui().Answer(TModalResult::Yes);
  Ui().AnswerInput("2025");
  Ui().Answer(TModalResult::Yes);
  // Goes through the menu item, so the tool's registration is tested along with its work.
  Program().MainForm().CommandClick("mnuIncdate");
  EXPECT_TRUE(Ui().AllAnswersUsed());
  const auto& asked = Ui().Messages();
  // The retry question, the confirmation and the closing message. Input boxes are recorded apart,
  // in Inputs().
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].Text, SYearNotValid);
  EXPECT_EQ(asked[0].Default, TModalResult::No);
  EXPECT_EQ(asked[1].Text, "Do you confirm using this year 2025?");
  EXPECT_EQ(asked[2].Text, SDateIncrementDone);
  EXPECT_EQ(Ui().Inputs().back().Caption, "Enter The Desired New Year");
  EXPECT_EQ(Ui().Inputs().back().Prompt, "Input Value From 2018 Onwards");
  EXPECT_EQ(Ui().Inputs().back().Value, "none");

  // Five years on from 29 February 2020 there is no such day, so the date becomes the 28th.
  EXPECT_EQ(CountSalesOn(2025, 2, 28), "1");
  EXPECT_EQ(CountSalesOn(2025, 3, 15), "1");
  EXPECT_EQ(CountSalesOn(2026, 1, 5), "1") << "a date in the year or later stays";
  EXPECT_EQ(Scalar("select count(*) from gltran where trandate=:d", {{"d", Day(2025, 7, 1)}}),
            "1");
  const TSqlArgs range{{"d1", Day(2025, 1, 1)}, {"d2", Day(2026, 12, 31)}};
  EXPECT_EQ(Scalar("select count(*) from prefer where fiscalmonth1=1 and currentyear=2025 and "
                   "entrydate1=:d1 and entrydate2=:d2 and viewdate1=:d1 and viewdate2=:d2",
                   range),
            "1");
  // Counts the rows that differ, so the check holds however many batches the new company has.
  EXPECT_EQ(Scalar("select count(*) from batch where startdate<>:d1 or enddate<>:d2", range), "0");
}

TEST_F(DevToolsTest, DateIncrementInALeapYearKeepsThe29thAndCancelChangesNothing) {
  StartLoggedIn();
  Exec("insert into sales (date) values (:d)", {{"d", Day(2020, 2, 29)}});
  Ui().AnswerInput(std::nullopt);  // a cancelled box answers "none"
  IncrementDates();
  EXPECT_EQ(CountSalesOn(2020, 2, 29), "1");
  // Giving up at the first question is silent: no confirmation and no closing message.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // A refused answer whose repeat is declined ends the tool too.
  Ui().AnswerInput("18");
  Ui().Answer(TModalResult::No);
  IncrementDates();
  EXPECT_EQ(CountSalesOn(2020, 2, 29), "1");

  // 2020 and 2024 are both leap years, so the four-year move keeps the day.
  Ui().AnswerInput("2024");
  Ui().Answer(TModalResult::Yes);
  IncrementDates();
  EXPECT_EQ(CountSalesOn(2024, 2, 29), "1");
}

TEST_F(DevToolsTest, ReportListIsRebuiltFromTheTemplateFiles) {
  StartLoggedIn();
  // A row without a file behind it, which the rebuild has to remove.
  Exec("insert into replist (repname) values ('REPGONE.RTM')");
  // The first two qualify, one in lower case; "other.rtm" lacks the prefix and "rep002.txt" the
  // extension.
  for (const char* name : {"rep001.rtm", "REPABC.RTM", "other.rtm", "rep002.txt"}) {
    std::ofstream(DataDir() + "/" + name) << "x";
  }
  // The company's own templates and the two new ones, each once in upper case.
  std::set<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
    const std::string name = UpperCase(entry.path().filename().string());
    if (name.starts_with("REP") && name.ends_with(".RTM")) expected.insert(name);
  }
  // Guards the expectation itself: without both new names in the set, the comparison below would
  // prove little.
  ASSERT_TRUE(expected.count("REP001.RTM") && expected.count("REPABC.RTM"));
  Program().MainForm().CommandClick("mnuUpdreplist");
  const std::vector<std::string> rows =
      Column("select repname from replist order by repname", "repname");
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), expected);
  // The set comparison would hide a name listed twice; the row count shows it.
  EXPECT_EQ(rows.size(), expected.size());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SReplistUpdated});
}

// The test company lies outside kGlastSourcePath, so the tool stops at its first check. The single
// error message also shows that the confirmation was never reached.
TEST_F(DevToolsTest, GlastRecreationOutsideItsDirectoryOnlySaysSo) {
  StartLoggedIn();
  Program().MainForm().CommandClick("mnuRecreate");
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{std::string("You need to be in the ") + kGlastSourcePath +
                                     " directory to use this module"});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
}

}  // namespace
}  // namespace tb::shell
