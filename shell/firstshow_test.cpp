// The main window's first showing on real company directories: the first-use chart of accounts
// and its default links, the dating of sample reminders, the company-list offer, the login, the
// program-date question, the caption, the last-backup indicator and the settings it copies from
// the preferences.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "shell/about.h"
#include "shell/chgdate.h"
#include "shell/commands.h"
#include "shell/main.h"
#include "shell/remindpanel.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

// Expected and actual dates both pass through this one format, which drops the time of day: 16
// July 2024 at 9:05 becomes 16/07/2024.
std::string DateText(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d, DefaultFormatSettings()); }

// Each test plays the start in phases: create the company, start, change rows, queue the login
// answer, show the window. Changes made through the before callback therefore reach the first
// showing as if they had been stored earlier.
class FirstShowTest : public TProgramTest {
 protected:
  // Start-up on a new company, then changes to its rows, then the first showing with a login.
  void StartAndShow(const std::function<void()>& before = {}) {
    // The order matters. The rows are changed after Start but ahead of ShowMainWindow, because the
    // first showing reads prefer, glac, remind and colist. The login answer must be waiting by
    // then too, as the dialog opens modally inside that call.
    MakeNewCompany();
    Start();
    // The default argument is an empty std::function, and calling an empty one throws, so it is
    // tested first.
    if (before) before();
    AnswerLogin();
    ShowMainWindow();
  }
  TfrmMain& Main() { return Program().MainForm(); }
  // Follows a link column of prefer to its account and gives back the account's code. The column
  // name is joined into the SQL text, so pass a literal name. A link of 0 or to a record that does
  // not exist joins no row, so the expected code cannot come back.
  std::string PreferLinkCode(const std::string& column) {
    return Scalar("select g.glcode from prefer p, glac g where g.record=p." + column);
  }
  // The company list, colist, lies in the program directory and not in the company's data, so it
  // needs a query of its own on that directory.
  void ExecProgramDir(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery("Default", ProgramDir());
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  }
};

TEST_F(FirstShowTest, EmptyChartGetsTheFourteenAccountsAndEveryDefaultLink) {
  // Shows that the chart is still empty after Start, so the accounts found later come from the
  // first showing. A failed ASSERT inside the lambda leaves only the lambda; the test itself runs
  // on.
  StartAndShow([&] { ASSERT_EQ(Scalar("select count(*) from glac"), "0"); });
  // Sorting by record checks the order of insertion as well as the codes.
  const std::vector<std::string> codes = Column("select glcode, record from glac order by record", "glcode");
  EXPECT_EQ(codes, (std::vector<std::string>{"SALES", "SALESRETN", "BCHARGE", "RCVBANK", "PAYBANK",
                                             "CASH", "PURCHASES", "PURRETN", "DISCALL", "DISCRCV",
                                             "ROUNDADJ", "DL", "CL", "PLAC"}));
  EXPECT_EQ(Scalar("select gltype from glac where glcode='PLAC'"), "RE");
  EXPECT_EQ(PreferLinkCode("defdrctrl"), "DL");
  EXPECT_EQ(PreferLinkCode("defcrctrl"), "CL");
  EXPECT_EQ(PreferLinkCode("defcashsale"), "RCVBANK");
  EXPECT_EQ(PreferLinkCode("defcashpur"), "PAYBANK");
  EXPECT_EQ(PreferLinkCode("defpurchasesretn"), "PURRETN");
  EXPECT_EQ(PreferLinkCode("defroundingadj"), "ROUNDADJ");
}

TEST_F(FirstShowTest, LinkAlreadySetIsKeptWhenTheChartIsInserted) {
  // Two kinds of link are set up: 999 is greater than 0 and counts as already set, without a look
  // at whether such an account exists, while 0 counts as unset and must be filled.
  StartAndShow([&] { Exec("update prefer set defsales=999, defbcharge=0"); });
  EXPECT_EQ(Scalar("select defsales from prefer"), "999");
  EXPECT_EQ(PreferLinkCode("defbcharge"), "BCHARGE");
}

TEST_F(FirstShowTest, ChartWithOneAccountIsLeftAsItIs) {
  // A single account is enough to make the count nonzero. Neither the default accounts nor the
  // default links are then written, so the two zeroed links must still be 0.
  StartAndShow([&] {
    Exec("insert into glac (glcode, glname, gltype) values ('1000', 'Capital', 'BS')");
    Exec("update prefer set defsales=0, defdrctrl=0");
  });
  EXPECT_EQ(Scalar("select count(*) from glac"), "1");
  EXPECT_EQ(Scalar("select defsales from prefer"), "0");
  EXPECT_EQ(Scalar("select defdrctrl from prefer"), "0");
}

TEST_F(FirstShowTest, SampleRemindersAreDatedFromTodayAndABadRuleIsSkipped) {
  // Rule is also stored as the reminder's description and is the key for finding the row again, so
  // no two cases may share a rule. The table covers a date ahead (due7), a date back (past3),
  // today, a rule that sets retain and leaves the date (arc), and rules that must change nothing.
  // Due7 is among the last: the rule's case counts.
  struct {
    const char* Rule;
    std::string Expiry;  // '' : unchanged
    bool Retain;
  } const cases[] = {
      {"due7", DateText(Date() + 7), false},  {"past3", DateText(Date() - 3), false},
      {"today", DateText(Date()), false},     {"arc", "01/01/2020", true},
      {"Due7", "01/01/2020", false},          {"", "01/01/2020", false},
      {"duex", "01/01/2020", false},
  };
  StartAndShow([&] {
    // Rows that came with the new company would mix with the cases, so the table starts empty.
    Exec("delete from remind");
    for (const auto& c : cases) {
      // Each row starts with the date 1 January 2020 and retain off, so a change made by a rule
      // shows against known values.
      Exec("insert into remind (desc, expdate, retain, isdemo, dodemo) values "
           "(:cDesc, :dExp, False, True, :cRule)",
           {{"cDesc", Variant(std::string(c.Rule))},
            {"dExp", Variant::FromDate(EncodeDate(2020, 1, 1))},
            {"cRule", Variant(std::string(c.Rule))}});
    }
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rule);
    const TSqlArgs key = {{"cDesc", Variant(std::string(c.Rule))}};
    // The stored date comes back as text, so it is parsed and written again in the format of the
    // expected value before the two are compared.
    EXPECT_EQ(DateText(StrToDate(Scalar("select expdate from remind where desc=:cDesc", key),
                                 DefaultFormatSettings())),
              c.Expiry);
    EXPECT_EQ(Scalar("select retain from remind where desc=:cDesc", key) == "True", c.Retain);
  }
  EXPECT_NE(ReadFile("ERROR.LST").find("skipped"), std::string::npos);
  EXPECT_TRUE(Main().Visible());  // the bad row did not stop the start
}

TEST_F(FirstShowTest, TwoCompaniesAreOfferedBeforeTheLogin) {
  std::vector<std::string> order;
  // Stands in for the company list. Returning false means that no company was chosen, and the
  // start must then go on to the ordinary login.
  SetCompanyChoice([&] {
    order.push_back("companies");
    return false;
  });
  StartAndShow([&] {
    // Emptying the list first makes the count exactly two, the lowest number at which the list is
    // offered.
    ExecProgramDir("delete from colist");
    for (const char* code : {"AAA", "BBB"}) {
      ExecProgramDir("insert into colist (cocode, coname, dirname) values (:cCode, :cName, :cDir)",
                     {{"cCode", Variant(code)}, {"cName", Variant(code)}, {"cDir", Variant(DataDir())}});
    }
  });
  // One entry also proves that the list was offered once and not again after the login.
  EXPECT_EQ(order, std::vector<std::string>{"companies"});
  EXPECT_TRUE(AccessGranted);  // cancelled: the login dialog followed
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "1");
}

TEST_F(FirstShowTest, OneCompanyIsNotOffered) {
  bool offered = false;
  // The assignment both records the call and returns true. An offer made by mistake would thus set
  // the flag and also skip the login.
  SetCompanyChoice([&] { return offered = true; });
  StartAndShow([&] {
    ExecProgramDir("delete from colist");
    ExecProgramDir("insert into colist (cocode, coname, dirname) values ('A', 'A && B SDN BHD', :cDir)",
                   {{"cDir", Variant(DataDir())}});
  });
  EXPECT_FALSE(offered);
  // The stored name keeps its doubled ampersand, while the window caption shows it as a single
  // one.
  EXPECT_EQ(CompanyDisplayName, "A && B SDN BHD");
  EXPECT_EQ(Main().Caption(), "TALLO BREMO 2024.07.16 - A & B SDN BHD");
}

TEST_F(FirstShowTest, ProgramDateIsAskedAfterTheLoginWhenThePreferencesSaySo) {
  MakeNewCompany();
  Start();
  Exec("update prefer set ask4date=True, loguser=True");
  AnswerLogin();
  const TDateTime today = Date();
  // The answer has to be registered before ShowMainWindow, because the date dialog opens and
  // closes within that call.
  Ui().OnModal("frmChgdate", [&](TForm& form) {
    auto& dlg = static_cast<TfrmChgdate&>(form);
    EXPECT_EQ(dlg.Caption(), "Select Program Date");
    EXPECT_EQ(dlg.cmdOK.Caption(), "&Select");
    EXPECT_EQ(dlg.datCurrdate.Date(), today);
    EXPECT_EQ(dlg.datNewdate.Date(), today);
    Ui().Focus(dlg.datNewdate);
    dlg.datNewdate.SetText("15/03/49");
    // Tab leaves the field, so the typed text is taken over before the button is clicked: 15/03/49
    // becomes 15 March 2049.
    Ui().Press(dlg.datNewdate, VK_TAB);
    Ui().Click(dlg.cmdOK);
  });
  ShowMainWindow();
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_EQ(ProgramDate, EncodeDate(2049, 3, 15));
  // The log row holds the old date and the new one, so today's date must be on the left.
  EXPECT_EQ(Scalar("select remarks from userlog where module='Change Date' and action='CHANGE'"),
            DateText(today) + " To 15/03/2049");
  EXPECT_EQ(Main().staMain.Panel(1).Text, "15/03/2049");
}

TEST_F(FirstShowTest, NoDateQuestionUnlessAskedAndTheComputerDateStands) {
  StartAndShow();
  EXPECT_EQ(ProgramDate, Date());
  EXPECT_EQ(Main().staMain.Panel(1).Text, DateText(Date()));
}

TEST_F(FirstShowTest, IndicatorCaptionAndSettingsComeFromThePreferences) {
  StartAndShow([&] {
    // A date value is a whole day plus a fraction for the time, so adding 9:05 to today gives the
    // text TODAY AT 9:05AM. Month 7 with year 2024 has to yield a fiscal year starting on 1 July
    // 2024.
    Exec("update prefer set lastbackupdate=:dWhen, fiscalmonth1=7, currentyear=2024, batches=False",
         {{"dWhen", Variant::FromDate(Date() + EncodeTime(9, 5, 0, 0))}});
    Exec("insert into gstsub (taxdate1, taxdate2) values (:d1, :d2)",
         {{"d1", Variant::FromDate(EncodeDate(2024, 4, 1))},
          {"d2", Variant::FromDate(EncodeDate(2024, 6, 30))}});
  });
  EXPECT_EQ(Main().staBackup.Panel(0).Text, "LAST BACKUP DONE: TODAY AT 9:05AM");
  EXPECT_EQ(Main().staBackup.Panel(0).FontColor, clLime);
  EXPECT_NE(Main().lblBanner.Caption().find("TODAY AT 9:05AM"), std::string::npos);
  EXPECT_EQ(Main().Caption(), "TALLO BREMO 2024.07.16 - SAMPLE COMPANY");
  // A backup made since: the status bar and the banner both tell it at once.
  Exec("update prefer set lastbackupdate=:dWhen", {{"dWhen", Variant::FromDate(Date() + EncodeTime(10, 15, 0, 0))}});
  Main().ShowLastBackup();
  EXPECT_EQ(Main().staBackup.Panel(0).Text, "LAST BACKUP DONE: TODAY AT 10:15AM");
  EXPECT_NE(Main().lblBanner.Caption().find("TODAY AT 10:15AM"), std::string::npos);
  EXPECT_EQ(SettingsBlock[slot::FiscalYearStart].AsDateTime(), EncodeDate(2024, 7, 1));
  // The lock date is the end of the submitted period, taxdate2, and not its start on 1 April.
  EXPECT_EQ(SettingsBlock[slot::GstLockDate].AsDateTime(), EncodeDate(2024, 6, 30));
  // Batches follow the preference, also after the company settings are reloaded.
  EXPECT_FALSE(SettingsBlock[slot::BatchesOn].AsBoolean());
  Main().ReloadCompanySettings();
  EXPECT_FALSE(SettingsBlock[slot::BatchesOn].AsBoolean());
  EXPECT_FALSE(Main().MenuItem("mnuBatch")->Visible());
  EXPECT_FALSE(Main().MenuItem("mnuGst")->Visible());  // the GST module stays off
}

TEST_F(FirstShowTest, InvalidFiscalMonthIsSkippedAndNoted) {
  // Months run from 1 to 12, so 13 gives no date. The start must go on without a message and leave
  // only a note in the error list.
  StartAndShow([&] { Exec("update prefer set fiscalmonth1=13"); });
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_NE(ReadFile("ERROR.LST").find("Fiscal year start skipped"), std::string::npos);
}

TEST_F(FirstShowTest, DeveloperModeLogsInTheDefaultUserWithoutAnyDialog) {
  MakeNewCompany();
  // No login answer is queued: DeveloperLogin sets the user itself and opens no dialog.
  SetDeveloperMode();
  Start();
  ShowMainWindow();
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_EQ(CurrentUserName, "a");
  EXPECT_EQ(ProgramDate, Date());
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "1");
  // A start that is not the first after a version change still loads the GL type cache the
  // posting routines read, and draws its run marker.
  EXPECT_EQ(GlTypeNumbers.size(), 5u);
  EXPECT_LE(RunMarker, 0);
  EXPECT_GE(RunMarker, -19191919);
  // Closing asks nothing in developer mode.
  Main().MenuItem("mnuExit")->Click();
  EXPECT_FALSE(Main().Visible());
}

TEST_F(FirstShowTest, LoginOfAnotherUserCancelledChangesNothing) {
  StartAndShow();
  // Marks the batch setting, so that a clearing would be seen. LoginLogout returns as soon as the
  // login is refused, before it writes log rows or touches the batch.
  SettingsBlock[slot::CurrentBatchDesc] = Variant(std::string("BATCH 1"));
  AnswerLogin("a", "", true);
  Main().MenuItem("mnuLogin")->Click();
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchDesc].AsString(), "BATCH 1");
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGINNEW'"), "0");
}

TEST_F(FirstShowTest, LoginOfAnotherUserLogsTheSwitchAndClearsTheBatch) {
  StartAndShow();
  SettingsBlock[slot::CurrentBatchDesc] = Variant(std::string("BATCH 1"));
  SettingsBlock[slot::CurrentBatchLocked] = Variant(true);
  AnswerLogin("secret9");
  Main().rbnMain.UserClickButton("spdLogin");
  EXPECT_TRUE(Ui().AllAnswersUsed());
  // The order of the rows is part of the check: the previous user's LOGOUT comes before the new
  // user's LOGINNEW.
  EXPECT_EQ(Column("select action, record from userlog order by record", "action"),
            (std::vector<std::string>{"LOGIN", "LOGOUT", "LOGINNEW"}));
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchDesc].AsString(), "");
  EXPECT_FALSE(SettingsBlock[slot::CurrentBatchLocked].AsBoolean());
}

TEST_F(FirstShowTest, TheReminderGridIsReloadedAfterALoginAndOnEveryActivation) {
  StartAndShow([&] { Exec("delete from remind"); });
  // Counts the grid's rows at each call, not the table's, so a row written but not yet loaded is
  // not counted.
  auto shown = [&] { return Main().Reminders()->grdGrid.RowCount(); };
  // Writes straight to the table, behind the grid's back. The row is due today and carries the
  // user's record as it stands at the time of the call.
  auto add = [&](const std::string& desc) {
    Exec("insert into remind (desc, expdate, retain, userrecno, foruserlist) values "
         "(:cDesc, :dExp, False, :nUser, 'all')",
         {{"cDesc", Variant(desc)}, {"dExp", Variant::FromDate(Date())}, {"nUser", Variant(CurrentUserRecord)}});
  };
  ASSERT_EQ(shown(), 0);
  add("written by another window");
  // The insert alone leaves the grid at 0 rows; it is the activation that brings it to 1.
  Main().Activate();
  EXPECT_EQ(shown(), 1);
  add("due for the user logging in");
  AnswerLogin("secret9");
  // No activation is called here, so the second row can only appear through the refresh that
  // follows a login.
  Main().rbnMain.UserClickButton("spdLogin");
  EXPECT_EQ(shown(), 2);
}

TEST_F(FirstShowTest, AboutBoxShowsTheCompanyAndEscClosesIt) {
  StartAndShow([&] {
    ExecProgramDir("delete from colist");
    ExecProgramDir("insert into colist (cocode, coname, dirname) values ('A', 'SAMPLE TRADING', :cDir)",
                   {{"cDir", Variant(DataDir())}});
  });
  Ui().OnModal("frmAbout", [&](TForm& form) {
    auto& about = static_cast<TfrmAbout&>(form);
    EXPECT_EQ(about.Tag(), 1);
    EXPECT_EQ(about.lblCompanyName.Caption(), "SAMPLE TRADING");
    EXPECT_EQ(about.lblCompanyName.Color(), clLime);
    EXPECT_EQ(about.lblVersion.Caption(), "2024.07.16");
    // The global pointer names the box while it is open and must be null once it has closed, since
    // the main window calls Close through it whenever it is not null.
    EXPECT_EQ(frmAbout, &about);
    Ui().Press(about, VK_ESCAPE);
  });
  Main().MenuItem("mnuAbout")->Click();
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_EQ(frmAbout, nullptr);
}

// --- The program-date dialog from the menu -------------------------------------------------

class ChgdateTest : public FirstShowTest {};

TEST_F(ChgdateTest, TwoDigitYearsFallIn1950To2049) {
  // The turning point lies between 49 and 50: 49 gives 2049 and 50 gives 1950. Four-digit years, a
  // date without a year and a blank text come back unchanged.
  struct {
    const char* Typed;
    const char* Expanded;
  } const cases[] = {{"15/03/49", "15/03/2049"}, {"15/03/50", "15/03/1950"},
                     {"15/03/00", "15/03/2000"}, {"15/03/99", "15/03/1999"},
                     {"15/03/2024", "15/03/2024"}, {"15/03", "15/03"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(ExpandTwoDigitYear(c.Typed), c.Expanded) << c.Typed;
}

TEST_F(ChgdateTest, BlankDateDisablesTheButtonWithItsHintAndCancelKeepsTheDate) {
  StartAndShow([&] { Exec("update prefer set loguser=True"); });
  const TDateTime before = ProgramDate;
  Ui().OnModal("frmChgdate", [&](TForm& form) {
    auto& dlg = static_cast<TfrmChgdate&>(form);
    EXPECT_EQ(dlg.Caption(), "Change Program Date");
    EXPECT_EQ(dlg.cmdOK.Caption(), "&Change");
    Ui().Focus(dlg.datNewdate);
    // The field is not left here: the button, hint and colour must follow the text as it changes.
    dlg.datNewdate.SetText("");
    EXPECT_FALSE(dlg.cmdOK.Enabled());
    EXPECT_EQ(dlg.datNewdate.Hint(), "Date cannot be blank");
    EXPECT_EQ(dlg.datNewdate.Color(), clYellow);
    // Any text that is not blank frees the button again. Whether the picker accepts the date is
    // settled later, when the field is left.
    dlg.datNewdate.SetText("15/03/50");
    EXPECT_TRUE(dlg.cmdOK.Enabled());
    EXPECT_EQ(dlg.datNewdate.Hint(), "");
    Ui().Press(dlg, VK_ESCAPE);
  });
  Main().MenuItem("mnuChgdate")->Click();
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_EQ(ProgramDate, before);
  EXPECT_EQ(Scalar("select count(*) from userlog where action='CHANGE'"), "0");
}

TEST_F(ChgdateTest, ConfirmingTheSameDateStillWritesTheLogRow) {
  StartAndShow([&] { Exec("update prefer set loguser=True"); });
  Ui().OnModal("frmChgdate", [&](TForm& form) {
    auto& dlg = static_cast<TfrmChgdate&>(form);
    Ui().Focus(dlg.datNewdate);
    // 1950 lies before the picker's lowest date: the picker keeps its last good date.
    dlg.datNewdate.SetText("15/03/50");
    Ui().Press(dlg.datNewdate, VK_TAB);
    EXPECT_EQ(dlg.datNewdate.Date(), Date());
    // Tab has moved the focus away, so the field needs it again before the second entry is typed.
    Ui().Focus(dlg.datNewdate);
    dlg.datNewdate.SetText("15/03/49");
    Ui().Press(dlg.datNewdate, VK_TAB);
    Ui().Click(dlg.cmdOK);
  });
  Main().MenuItem("mnuChgdate")->Click();
  EXPECT_EQ(ProgramDate, EncodeDate(2049, 3, 15));
  // The second opening confirms without typing. The program date is already 15/03/2049, so the log
  // must show that date on both sides: confirming writes the row, not a difference.
  Ui().OnModal("frmChgdate", [&](TForm& form) {
    Ui().Click(static_cast<TfrmChgdate&>(form).cmdOK);
  });
  Main().MenuItem("mnuChgdate")->Click();
  EXPECT_EQ(Column("select remarks, record from userlog where action='CHANGE' order by record", "remarks"),
            (std::vector<std::string>{DateText(Date()) + " To 15/03/2049",
                                      "15/03/2049 To 15/03/2049"}));
}

}  // namespace
}  // namespace tb::shell
