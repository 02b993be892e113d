// Start-up and shut-down on real company directories through the scripted front end: the version
// file and the version path, the force-repair option, a failed table opening, the stale lock
// file, the exit and backup questions, the logout row and the report of unhandled exceptions.
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/screens.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/cleanup.h"
#include "shell/about.h"
#include "shell/commands.h"
#include "shell/main.h"
#include "shell/startrules.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

class StartupTest : public TProgramTest {};

const std::vector<std::string> kFullProgress = {
    "Creating Queries ...",         "Creating Temporary Files ...",
    "Creating Common Data Module ...", "Opening Data Files ...",
    "Opening Report Files ...",     "Initialising Data Files...",
};

TEST_F(StartupTest, NewDirectoryGetsTheVersionFileAfterTheSplashTextsInOrder) {
  ASSERT_FALSE(FileThere("version.chk"));
  TProgram& p = Start();
  EXPECT_TRUE(p.VersionPathRan());
  EXPECT_EQ(p.Progress(), kFullProgress);
  EXPECT_EQ(p.Splash().lblCompanyName.Caption(), "Initialising Data Files...");
  EXPECT_EQ(ReadFile("version.chk"), "2024.07.16\r\n");
  EXPECT_TRUE(FileThere("glac.dat"));
  EXPECT_EQ(Scalar("select count(*) from prefer"), "1");  // first-run rows
  EXPECT_EQ(SettingsBlock[slot::DataDir].AsString(), DataDir());
  EXPECT_TRUE(AccessGranted);
  EXPECT_TRUE(MainLoopStarted);
  EXPECT_FALSE(TerminateRequested());
}

TEST_F(StartupTest, RestartWithTheSameVersionSkipsTheDataFileSteps) {
  Start();
  Stop();
  TProgram& p = Start();
  EXPECT_FALSE(p.VersionPathRan());
  std::vector<std::string> expected = kFullProgress;
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(p.Progress(), expected);
}

TEST_F(StartupTest, ForceRepairOptionIsTheWholeArgumentInAnyCase) {
  MakeNewCompany();
  struct {
    const char* Arg;
    bool Runs;
  } const cases[] = {{"/FR", true}, {"/Fr", true}, {"/frx", false}, {"fr", false}};
  for (const auto& c : cases) {
    TProgram& p = Start({"tallobremo", c.Arg});
    EXPECT_EQ(p.VersionPathRan(), c.Runs) << c.Arg;
    EXPECT_EQ(ReadFile("version.chk"), "2024.07.16\r\n") << c.Arg;
  }
}

TEST_F(StartupTest, OtherStoredVersionRunsThePathAgain) {
  MakeNewCompany();
  std::ofstream(DataDir() + "/version.chk", std::ios::binary) << "2023.01.01\r\n";
  EXPECT_TRUE(Start().VersionPathRan());
  EXPECT_EQ(ReadFile("version.chk"), "2024.07.16\r\n");
}

TEST_F(StartupTest, DamagedTableStopsTheVersionPathKeepsTheVersionFileAndEndsWithoutLogout) {
  MakeNewCompany();
  std::ofstream(DataDir() + "/version.chk", std::ios::binary) << "2023.01.01\r\n";
  // A table whose header is garbage cannot be opened.
  {
    std::fstream f(DataDir() + "/stokdat.dat", std::ios::binary | std::ios::in | std::ios::out);
    const std::string junk(512, '\x5A');
    f.write(junk.data(), std::streamsize(junk.size()));
  }
  TProgram& p = Start();
  EXPECT_TRUE(p.VersionPathFailed());
  // The integrity check cannot repair it, and the upgrade that follows stops on it.
  const auto messages = Ui().MessageTexts();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "STOKDAT.DAT could not be repaired. This could be due to another user having the file opened.");
  EXPECT_EQ(messages[1].rfind("The company's data files could not be brought up to date: ", 0), 0u) << messages[1];
  EXPECT_EQ(ReadFile("version.chk"), "2023.01.01\r\n");
  EXPECT_TRUE(TerminateRequested());
  EXPECT_FALSE(p.Splash().Visible());
  // The first showing does nothing after the request: no login is asked, no row is written.
  const std::string logRows = Scalar("select count(*) from userlog");
  ShowMainWindow();
  EXPECT_FALSE(p.MainForm().Visible());
  EXPECT_EQ(Scalar("select count(*) from userlog"), logRows);
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGOUT'"), "0");
}

TEST_F(StartupTest, LockFileOfAnEarlierDayIsRemovedBeforeTablesOpen) {
  const std::string lock = DataDir() + "/tabra.lck";
  std::ofstream(lock, std::ios::binary) << "left over from a crash";
  utimbuf old{};
  old.actime = old.modtime = ::time(nullptr) - 2 * 86400;
  ASSERT_EQ(::utime(lock.c_str(), &old), 0);
  Start();
  EXPECT_EQ(ReadFile("tabra.lck").find("left over"), std::string::npos);
}

// A company in a folder whose path is longer than 255 characters: its first start makes every
// table there under its own name, and it opens again; a login (a committed transaction, the
// scratch tables of the workstation) and the error list work in it.
TEST_F(StartupTest, ACompanyInAFolderOf250And300CharactersStartsAndOpens) {
  const std::string base = DataDir();
  for (const size_t length : {250, 300}) {
    SCOPED_TRACE(length);
    const std::string own = base + "/" + std::to_string(length);
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    SetDataDir(MakeFolderOfLength(own, length));
    TProgram& first = Start();
    EXPECT_TRUE(first.VersionPathRan());
    EXPECT_FALSE(first.VersionPathFailed());
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_TRUE(FileThere("glac.dat"));
    EXPECT_EQ(ReadFile("version.chk"), "2024.07.16\r\n");
    Stop();
    TProgram& again = Start();
    EXPECT_FALSE(again.VersionPathRan());
    AnswerLogin();
    ShowMainWindow();
    EXPECT_TRUE(again.MainForm().Visible());
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "1");
    RegisterCommand("mnuGlcode", [](const std::string&) { throw std::runtime_error("deep folder"); });
    again.MainForm().MenuItem("mnuGlcode")->Click();
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"deep folder"});
    EXPECT_NE(ReadFile("ERROR.LST").find("Message: deep folder\r\n"), std::string::npos);
    ClearCommands();
    Ui().ClearMessages();
    Stop();
  }
}

// A folder whose path leaves no room for the company's files is refused in words at start,
// before anything is made in it.
TEST_F(StartupTest, ACompanyFolderTooLongForTheSystemIsRefusedInWordsAndLeftEmpty) {
  SetDataDir(MakeFolderOfLength(DataDir(), PATH_MAX - 20));
  TProgram& p = Start();
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{
                "The company folder cannot be used: its path has 4076 characters, and a company "
                "folder's may have at most 4030 (the system allows 4095 in a path, the names of "
                "the company's files included). Please move the company to a folder with a "
                "shorter path."});
  EXPECT_TRUE(TerminateRequested());
  EXPECT_FALSE(p.VersionPathRan());
  EXPECT_FALSE(MainLoopStarted);
  EXPECT_TRUE(std::filesystem::is_empty(DataDir()));
}

// --- Shut-down (a real login, as at every start) -----------------------------------------

class ShutdownTest : public TProgramTest {
 protected:
  void StartLoggedIn(bool backupOnExit) {
    MakeNewCompany();
    Start();
    if (backupOnExit) Exec("update prefer set backuponexit=True");
    AnswerLogin();
    ShowMainWindow();
    ASSERT_TRUE(Program().MainForm().Visible());
    ASSERT_TRUE(AccessGranted);
    ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    ASSERT_TRUE(Ui().AllAnswersUsed());
    ASSERT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "1");
    ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  }
  std::string Logouts() { return Scalar("select count(*) from userlog where action='LOGOUT'"); }
};

TEST_F(ShutdownTest, ExitQuestionDefaultsToNoAndOnlyYesLogsTheLogout) {
  StartLoggedIn(false);
  TfrmMain& main = Program().MainForm();
  Ui().Answer(TModalResult::No);
  main.MenuItem("mnuExit")->Click();
  EXPECT_TRUE(main.Visible());
  const TRecordedMessage& asked = Ui().LastMessage();
  EXPECT_EQ(asked.Text, "Are you sure you wish to exit?");
  EXPECT_EQ(asked.Caption, "Confirm");
  EXPECT_EQ(asked.Buttons, mbYesNo);
  EXPECT_EQ(asked.Default, TModalResult::No);
  EXPECT_EQ(Logouts(), "0");
  // Esc asks the same question.
  Ui().Answer(TModalResult::Yes);
  Ui().Press(main, VK_ESCAPE);
  EXPECT_FALSE(main.Visible());
  EXPECT_EQ(Logouts(), "1");
}

TEST_F(ShutdownTest, BackupOnExitCancelKeepsRunningAndNoClosesWithLogout) {
  StartLoggedIn(true);
  TfrmMain& main = Program().MainForm();
  Ui().Answer(TModalResult::Cancel);
  main.MenuItem("mnuExit")->Click();
  EXPECT_TRUE(main.Visible());
  const TRecordedMessage& asked = Ui().LastMessage();
  EXPECT_EQ(asked.Text, "Do you wish to perform a data BACKUP now?");
  EXPECT_EQ(asked.Kind, TMsgDlgType::Warning);
  EXPECT_EQ(asked.Buttons, mbYesNoCancel);
  EXPECT_EQ(asked.Default, TModalResult::No);
  EXPECT_EQ(Logouts(), "0");
  Ui().Answer(TModalResult::No);
  main.MenuItem("mnuExit")->Click();
  EXPECT_FALSE(main.Visible());
  EXPECT_EQ(Logouts(), "1");
}

TEST_F(ShutdownTest, CancelledLoginAtStartEndsWithoutLogoutRow) {
  MakeNewCompany();
  Start();
  AnswerLogin("a", "", true);
  ShowMainWindow();
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_FALSE(AccessGranted);
  EXPECT_TRUE(TerminateRequested());
  EXPECT_FALSE(Program().MainForm().Visible());
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGOUT'"), "0");
}

TEST_F(ShutdownTest, UnhandledExceptionOfACommandGoesToErrorListAndTheProgramGoesOn) {
  StartLoggedIn(false);
  RegisterCommand("mnuGlcode", [](const std::string&) {
    throw std::runtime_error("table glac is damaged");
  });
  Program().MainForm().MenuItem("mnuGlcode")->Click();
  EXPECT_EQ(Ui().LastMessage().Text, "table glac is damaged");
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  const std::string report = ReadFile("ERROR.LST");
  EXPECT_NE(report.find("Where: TfrmMain.mnuGlcode\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Message: table glac is damaged\r\n"), std::string::npos) << report;
  EXPECT_TRUE(Program().MainForm().Visible());
}

// The company's disk full while a command writes: the message the user reads and the error list
// both say that the disk holding the company's folder is full, not only which file failed.
TEST_F(ShutdownTest, AFullCompanyDiskIsToldInTheMessageAndTheErrorList) {
  StartLoggedIn(false);
  RegisterCommand("mnuGlcode", [this](const std::string&) {
    SetOSDirectoryFaults(DataDir(), {.Full = true});
    auto room = ScopeExit([] { SetOSDirectoryFaults("", {}); });
    Exec("update prefer set backuponexit=True");
  });
  Program().MainForm().MenuItem("mnuGlcode")->Click();
  std::string folder = DataDir();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  folder = folder.substr(folder.find_last_of('/') + 1);
  const std::string text = Ui().LastMessage().Text;
  EXPECT_EQ(text.rfind("TABRA Engine Error # 9218 Error writing to the table or backup file '", 0),
            0u)
      << text;
  EXPECT_TRUE(text.ends_with("' - the disk holding its folder '" + folder + "' is full")) << text;
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  const std::string report = ReadFile("ERROR.LST");
  EXPECT_NE(report.find("Message: " + text + "\r\n"), std::string::npos) << report;
  // Nothing of the write was applied, and the program goes on.
  EXPECT_EQ(Scalar("select count(*) from prefer where backuponexit=True"), "0");
  EXPECT_TRUE(Program().MainForm().Visible());
}

TEST_F(ShutdownTest, CommandWithoutItsScreenSaysSo) {
  StartLoggedIn(false);
  Ui().ClearMessages();
  RegisterScreen("TfrmDrilldown", {});  // the command's screen taken out of the registry
  Program().MainForm().MenuItem("mnuDrill")->Click();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNotAvailable});
}

}  // namespace
}  // namespace tb::shell
