// The session component: activation (with "Default" first), settings handed to the engine
// session, passwords, names, auto-session names, and the temporary databases it makes for
// datasets and frees again.
#include "engine/components/tabrasession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/components/tabradatabase.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/storage/convert/pathnames.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::ExpectRefusal;

class TabraSessionTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Engine and default session are shared by the whole process, so both are reset here;
    // otherwise one test's state would reach the next.
    DefaultEngine().SetActive(false);
    DefaultSession().SetPrivateDir("");
  }
  TTestTempDir dir_;
};

TEST_F(TabraSessionTest, ActivatingASessionStartsTheEngineAndDefaultFirst) {
  // The session is built while the engine is still stopped: registering a component does not start
  // it.
  TTabraSession s;
  s.SetSessionName("Work");
  EXPECT_EQ(s.EngineVersion(), "4.26 Build 3");
  EXPECT_FALSE(DefaultEngine().Active());
  s.SetActive(true);
  EXPECT_TRUE(DefaultEngine().Active());
  EXPECT_TRUE(DefaultSession().Active());
  ASSERT_NE(EngineSessionOf(s), nullptr);
  // Each component has an engine session of its own, even though activating one brings the other
  // up.
  EXPECT_NE(EngineSessionOf(s), EngineSessionOf(DefaultSession()));
  // Taken while both sessions are active, so closing "Work" must lower it by exactly one and leave
  // that of "Default" alone.
  const size_t sessions = EngineOf(DefaultEngine()).SessionCount();
  s.SetActive(false);
  EXPECT_EQ(EngineSessionOf(s), nullptr);
  EXPECT_EQ(EngineOf(DefaultEngine()).SessionCount(), sessions - 1) << "engine session freed";
}

TEST_F(TabraSessionTest, ActivationWithoutANameIsRefusedAndLeavesTheSessionInactive) {
  TTabraSession s;
  // The name is checked before an engine session is made, so there is nothing to undo here.
  ExpectRefusal([&] { s.SetActive(true); }, "Session name is missing");
  EXPECT_FALSE(s.Active());
}

TEST_F(TabraSessionTest, SettingsReachTheEngineSessionAtActivationAndWhenChanged) {
  TTabraSession s;
  s.SetSessionName("Work");
  // These values are set on an inactive session and can reach the engine session only through
  // Activate.
  s.SetLockRetryCount(3);
  s.SetLockWaitTime(7);
  s.SetLockProtocol(lpOptimistic);
  s.SetForceBufferFlush(true);
  s.SetProgressSteps(10);
  s.SetActive(true);
  // The reference stays good for the rest of the test, since later changes go to this same engine
  // session and do not replace it.
  TDataSession& e = *EngineSessionOf(s);
  EXPECT_EQ(e.LockRetryCount(), 3);
  EXPECT_EQ(e.LockWaitTime(), 7);
  EXPECT_EQ(e.LockProtocol(), lpOptimistic);
  EXPECT_TRUE(e.ForceBufferFlush());
  EXPECT_EQ(e.ProgressSteps(), 10);
  s.SetLockRetryCount(9);
  s.SetStrictChangeDetection(true);
  s.SetPrivateDir(dir_.Path());
  EXPECT_EQ(e.LockRetryCount(), 9);
  EXPECT_TRUE(e.StrictChangeDetection());
  // The path was given with forward slashes and without an ending; the engine session's form ends
  // in a backslash.
  EXPECT_EQ(e.GetPrivateDir().back(), '\\');
}

TEST_F(TabraSessionTest, PrivateDirectoryIsThisProcesssOwnUntilSet) {
  TTabraSession s;
  s.SetSessionName("Work");
  s.SetActive(true);
  const std::string own = EngineSessionOf(s)->GetPrivateDir();
  // The process number in the directory name keeps two processes from sharing their work files.
  EXPECT_NE(own.find("tallobremo-" + std::to_string(getpid())), std::string::npos) << own;
  s.SetPrivateDir(dir_.Path());
  // The first character of the path is left out, so the comparison does not depend on how the
  // engine session writes the root.
  EXPECT_NE(EngineSessionOf(s)->GetPrivateDir().find(dir_.Path().substr(1)), std::string::npos);
}

TEST_F(TabraSessionTest, RangeRulesOfProgressAndRemoteSettings) {
  TTabraSession s;
  // Two rules meet in this test: progress steps out of range are ignored and leave the default 20,
  // while the remote times are raised to their lower limit, 10 to 30 and 5 to 60.
  s.SetProgressSteps(101);
  EXPECT_EQ(s.ProgressSteps(), 20);
  s.SetRemotePingInterval(10);
  EXPECT_EQ(s.RemotePingInterval(), 30);
  s.SetRemoteTimeout(5);
  EXPECT_EQ(s.RemoteTimeout(), 60);
  EXPECT_EQ(s.RemoteSettings().Address, "127.0.0.1");
}

TEST_F(TabraSessionTest, PasswordsNeedAnActiveSession) {
  TTabraSession s;
  s.SetSessionName("Work");
  const std::string inactive = "Cannot perform this operation on an inactive session";
  ExpectRefusal([&] { s.AddPassword("secret"); }, inactive);
  ExpectRefusal([&] { s.RemovePassword("secret"); }, inactive);
  ExpectRefusal([&] { s.RemoveAllPasswords(); }, inactive);
  s.SetActive(true);
  s.AddPassword("secret");
  s.AddPassword("secret");
  s.AddPassword("");
  // Three calls leave one entry: the repeated password is not added again and the empty one is not
  // kept.
  EXPECT_EQ(EngineSessionOf(s)->PasswordCount(), 1u);
  s.RemoveAllPasswords();
  EXPECT_EQ(EngineSessionOf(s)->PasswordCount(), 0u);
}

TEST_F(TabraSessionTest, NamedComponentPrefixesItsRefusals) {
  TTabraSession s;
  s.SetName("sesWork");
  // The component passes itself along with the refusal text, and its name then stands in front;
  // the nameless sessions of the other tests get the bare text.
  ExpectRefusal([&] { s.AddPassword("x"); },
                "sesWork: Cannot perform this operation on an inactive session");
}

TEST_F(TabraSessionTest, SessionNameRules) {
  TTabraSession s;
  // The default session is registered already and case is ignored, so the lower-case spelling is
  // refused as well.
  ExpectRefusal([&] { s.SetSessionName("default"); }, "Session name 'default' already exists");
  s.SetSessionName("Work");
  s.SetSessionName("Work");  // unchanged: nothing
  s.SetActive(true);
  ExpectRefusal([&] { s.SetSessionName("Other"); },
                "Cannot perform this operation on an active session");
  // The session type follows the same rule as the name: both must be settled before activation.
  ExpectRefusal([&] { s.SetSessionType(stRemote); },
                "Cannot perform this operation on an active session");
}

TEST_F(TabraSessionTest, AutoSessionNameDerivesFromTheComponentName) {
  TComponent form;
  auto* s = new TTabraSession(&form);
  s->SetName("Session1");
  // The database stands on the same owner before the auto name is switched on, so it gets the name
  // from the walk over the owner's components.
  auto* db = new TTabraDatabase(&form);
  s->SetAutoSessionName(true);
  const std::string derived = s->SessionName();
  // Only the prefix is compared, because the number depends on which ones the engine has already
  // given out.
  EXPECT_EQ(derived.rfind("Session1_", 0), 0u) << derived;
  EXPECT_EQ(db->SessionName(), derived) << "databases of the owner follow";
  ExpectRefusal([&] { s->SetSessionName("Manual"); },
                "Session1: Cannot perform this operation on the active auto-session");
  // The constructor throws, so no object remains and the form's component list is back to what it
  // was.
  ExpectRefusal([&] { new TTabraSession(&form); }, "This auto-session already exists");
  // Renaming derives the session name anew and keeps the number.
  s->SetName("Session2");
  EXPECT_EQ(s->SessionName().rfind("Session2_", 0), 0u);
  s->SetAutoSessionName(false);
}

TEST_F(TabraSessionTest, AutoSessionMustBeTheOnlySessionOfItsOwner) {
  TComponent form;
  auto* a = new TTabraSession(&form);
  a->SetName("A");
  auto* b = new TTabraSession(&form);
  b->SetName("B");
  // The second session has no auto name itself; its mere presence on the form is enough for the
  // refusal.
  ExpectRefusal([&] { a->SetAutoSessionName(true); },
                "A: The active auto-session can be the only active session");
}

TEST_F(TabraSessionTest, RemoteSessionWithoutTheRemoteLayerInstalledRefusesToActivate) {
  TTabraSession s;
  s.SetSessionName("Far");
  s.SetSessionType(stRemote);
  try {
    // With no connector set, the failure comes after the engine session was made, so this also
    // covers the undo step in Activate.
    s.SetActive(true);
    ADD_FAILURE() << "connected";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_REMOTECONNECT);
  }
  EXPECT_FALSE(s.Active());
  // The half-built engine session has been given back and is not left hanging on the component.
  EXPECT_EQ(EngineSessionOf(s), nullptr);
}

TEST_F(TabraSessionTest, OpenDatabaseMakesTemporaryDatabasesOnDemand) {
  TTabraSession s;
  s.SetSessionName("Work");
  // Set before the first OpenDatabase, because each temporary database copies the value when it is
  // made.
  s.SetKeepConnections(false);
  const std::string path = dir_.Path();
  TTabraDatabase& byPath = s.OpenDatabase(path);
  EXPECT_TRUE(byPath.Temporary());
  EXPECT_TRUE(byPath.Connected());
  // The stored directory has backslashes and no trailing one, whatever the spelling of the path.
  EXPECT_EQ(byPath.Directory(), StripTrailingBackslashes(SlashesToBackslashes(path)));
  EXPECT_EQ(byPath.UseCount(), 1);
  EXPECT_FALSE(byPath.KeepConnection());
  // The forward slashes are converted again before the search; without that the stored name would
  // not match and a second database would appear.
  EXPECT_EQ(&s.OpenDatabase(path), &byPath) << "found by name the second time";
  EXPECT_EQ(byPath.UseCount(), 2);

  TTabraDatabase& memory = s.OpenDatabase("Memory");
  // "Memory" is no directory on disk, so the field stays empty.
  EXPECT_TRUE(memory.Directory().empty());
  EXPECT_TRUE(EngineDirectoryOf(memory)->IsMemory());
  EXPECT_EQ(s.DatabaseCount(), 2);

  s.CloseDatabase(memory);  // last use, KeepConnection False: freed
  EXPECT_EQ(s.DatabaseCount(), 1);
  // Two opens need two closes: the count goes from 2 to 1 here and the database stays, then to 0
  // below and it is freed. The reference must not be used after that.
  s.CloseDatabase(byPath);
  EXPECT_EQ(s.DatabaseCount(), 1);
  s.CloseDatabase(byPath);
  EXPECT_EQ(s.DatabaseCount(), 0);
}

TEST_F(TabraSessionTest, DropConnectionsFreesOnlyUnusedTemporaryDatabases) {
  TTabraSession s;
  s.SetSessionName("Work");
  // Declared after the session, so it is destroyed first and can still leave the session's list.
  TTabraDatabase persistent(&s);
  persistent.SetDatabaseName("Books");
  persistent.SetDirectory(dir_.Path());
  TTabraDatabase& used = s.OpenDatabase("Memory");
  std::filesystem::create_directory(dir_.Path() + "/other");
  TTabraDatabase& unused = s.OpenDatabase(dir_.Path() + "/other");
  // The use count drops to 0, but keeping connections is the default, so the database remains
  // listed.
  s.CloseDatabase(unused);  // KeepConnections: stays connected without uses
  EXPECT_TRUE(unused.Connected());
  EXPECT_EQ(s.DatabaseCount(), 3);
  s.DropConnections();
  // Only the unused temporary one is gone. "Books" has no uses either, but it is persistent, and
  // "Memory" still has one use.
  EXPECT_EQ(s.DatabaseCount(), 2);
  EXPECT_EQ(s.FindDatabase("memory"), &used);
  EXPECT_EQ(s.FindDatabase("Books"), &persistent);
}

TEST_F(TabraSessionTest, DeactivationClosesPersistentAndFreesTemporaryDatabases) {
  TTabraSession s;
  s.SetSessionName("Work");
  TTabraDatabase persistent(&s);
  persistent.SetDatabaseName("Books");
  persistent.SetDirectory(dir_.Path());
  persistent.Open();
  // This use is never given back, which shows that deactivation frees a temporary database despite
  // its count.
  s.OpenDatabase("Memory");
  EXPECT_EQ(s.DatabaseCount(), 2);
  s.SetActive(false);
  // The persistent database remains listed after being closed, so it can be opened again through
  // the session.
  EXPECT_EQ(s.DatabaseCount(), 1);
  EXPECT_FALSE(persistent.Connected());
}

TEST_F(TabraSessionTest, PasswordRequestAsksOnPassword) {
  TTabraSession s;
  s.SetSessionName("Work");
  s.SetActive(true);
  // The request travels from the engine session through the callback set in Activate to
  // RequestPassword.
  EXPECT_FALSE(EngineSessionOf(s)->DoPassword()) << "nothing assigned: no retry";
  // Assigned after activation and still effective, because RequestPassword looks at OnPassword at
  // the time of each request.
  s.OnPassword = [](TTabraSession& sender, bool& retry) {
    sender.AddPassword("found");
    retry = true;
  };
  EXPECT_TRUE(EngineSessionOf(s)->DoPassword());
  EXPECT_TRUE(EngineSessionOf(s)->HasPassword("found"));
}

}  // namespace
}  // namespace tb
