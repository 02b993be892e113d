// Two workstations open the same new company at the same moment: real processes (this test
// program started again with one child case) run start-up and the first showing against one
// company directory, and the first-use chart of accounts is inserted exactly once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/ui/scripted.h"
#include "shell/commands.h"
#include "shell/main.h"
#include "shell/startup.h"
#include "shell/testing/programfixture.h"

extern char** environ;

namespace tb::shell {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// One workstation: start-up and the first showing once the go file appears.
TEST(WorkstationChild, OpensTheCompanyWhenTold) {
  const char* data = std::getenv("TB_WS_DATA");
  const char* program = std::getenv("TB_WS_PROGRAM");
  const char* go = std::getenv("TB_WS_GO");
  if (!data || !program || !go) GTEST_SKIP() << "run by WorkstationsTest only";
  InitialiseGlobals();
  TScriptedFrontEnd ui;
  ui.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  {
    TProgram p(TStartupOptions{{"tallobremo"}, program, data});
    p.Start();
    // Started: the parent lets both show their windows once each has said so.
    std::ofstream(std::string(go) + "." + std::to_string(::getpid())) << "started\n";
    while (!Exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    p.MainForm().Show();
    EXPECT_TRUE(p.MainForm().Visible());
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
  }
  DefaultSession().SetKeepConnections(false);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
  FinaliseGlobals();
}

// The other workstation in the middle of its own first showing: it has inserted the chart in its
// transaction and not yet committed when this one counts.
TEST(WorkstationChild, HoldsItsChartUncommitted) {
  const char* data = std::getenv("TB_WS_DATA");
  const char* ready = std::getenv("TB_WS_READY");
  if (!data || !ready) GTEST_SKIP() << "run by WorkstationsTest only";
  InitialiseGlobals();
  DefaultSession().SetActive(true);
  DefaultSession().AddPassword(TablePassword);
  {
    TTabraDatabase db;
    db.SetDatabaseName("Other");
    db.SetDirectory(data);
    db.Open();
    db.StartTransaction();
    auto q = NewQuery("Default", "Other");
    SetQuerySql(*q, "insert into glac (glcode, glname, gltype) values ('SALES', 'Sales', 'PL')");
    q->ExecSQL();
    std::ofstream(ready) << "ready\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    db.Commit(true);
  }
  DefaultSession().SetKeepConnections(false);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
  FinaliseGlobals();
}

class WorkstationsTest : public TProgramTest {
 protected:
  pid_t SpawnChild(const std::string& testCase, std::vector<std::string> env) {
    // The child runs its one case whole: the parent's sharding and report settings stay behind.
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("GTEST_", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=WorkstationChild." + testCase;
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }
  static void Reap(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
};

TEST_F(WorkstationsTest, ChartIsCountedAfterTheOtherWorkstationsInsertIsCommitted) {
  MakeNewCompany();
  SetDeveloperMode();
  const std::string ready = DataDir() + "/../ready";
  const pid_t other = SpawnChild("HoldsItsChartUncommitted",
                                 {"TB_WS_DATA=" + DataDir(), "TB_WS_READY=" + ready});
  while (!Exists(ready)) {
    // A child that ended without getting there never will.
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, WNOHANG), 0) << "the other workstation ended before it held its chart";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Start();
  ShowMainWindow();
  Reap(other);
  // The other workstation's account was there when this one counted: no chart of its own.
  EXPECT_EQ(Scalar("select count(*) from glac"), "1");
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

TEST_F(WorkstationsTest, TwoOpeningANewCompanyAtOnceInsertTheChartOnce) {
  // The company as a first start leaves it; developer mode then spares the login dialogs.
  MakeNewCompany();
  SetDeveloperMode();
  ASSERT_EQ(Scalar("select count(*) from glac"), "0");
  const std::string go = DataDir() + "/../go";
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    children.push_back(SpawnChild("OpensTheCompanyWhenTold",
                                  {"TB_WS_DATA=" + DataDir(), "TB_WS_PROGRAM=" + ProgramDir(),
                                   "TB_WS_GO=" + go}));
  }
  // Both get through start-up before either shows its window (a bound against a hang only: a
  // child that died early is reported by Reap).
  for (pid_t pid : children) {
    const std::string started = go + "." + std::to_string(pid);
    for (int i = 0; i < 60000 && !Exists(started); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::ofstream(go) << "go\n";
  for (pid_t pid : children) Reap(pid);
  EXPECT_EQ(Scalar("select count(*) from glac"), "14");
  EXPECT_EQ(Scalar("select count(*) from glac where glcode='PLAC'"), "1");
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "2");
}

}  // namespace
}  // namespace tb::shell
