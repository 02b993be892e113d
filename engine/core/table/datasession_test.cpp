/*
 * Exercises a session through its public calls and checks results by counts, object addresses and
 * error codes. Each test runs with a started engine and a temporary directory of its own, and most
 * let the engine own the session. Passwords come first, then settings and the private directory,
 * then databases. Where one process cannot show the effect, a second one takes part: RunInChild
 * reports through its return value, and TDbProcess obeys text commands such as "open" or "lock t
 * 1".
 */
#include "engine/core/table/datasession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

using coretest::CreateSampleTable;
using coretest::ErrorOf;
using coretest::TDbProcess;
using coretest::TDbUser;
using coretest::TStartedEngine;

// GoogleTest builds a new fixture for every test. Its members go in reverse order after the test
// body has ended, so locals of a test are destroyed while the engine and its sessions still exist.
class SessionTest : public ::testing::Test {
protected:
  // The engine owns the session, so a test must not destroy it and the reference is good only
  // until FreeSession. The cast is needed because AddSession hands back the base type.
  TDataSession& NewSession() {
    return *static_cast<TDataSession*>(
        GetDataEngine().AddSession(std::make_unique<TDataSession>(GetDataEngine())));
  }

  TStartedEngine engine_;
  TTestTempDir dir_;
};

// --- Passwords --------------------------------------------------------------------------------

TEST_F(SessionTest, AddingAPasswordTwiceKeepsOneAndEmptyTextsAreIgnored) {
  TDataSession& s = NewSession();
  s.AddPassword("Secret");
  s.AddPassword("Secret");
  s.AddPassword("");
  EXPECT_EQ(s.PasswordCount(), 1u);
  EXPECT_TRUE(s.HasPassword("Secret"));
  EXPECT_FALSE(s.HasPassword(""));
}

TEST_F(SessionTest, PasswordTextsDifferingOnlyInCaseAreTwoPasswords) {
  TDataSession& s = NewSession();
  s.AddPassword("Secret");
  EXPECT_FALSE(s.HasPassword("secret"));
  s.AddPassword("secret");
  EXPECT_EQ(s.PasswordCount(), 2u);
  EXPECT_NE(s.FindPassword("Secret"), s.FindPassword("secret"));
}

TEST_F(SessionTest, ReAddedPasswordIsTheRemovedObjectWithItsCipher) {
  TDataSession& s = NewSession();
  s.AddPassword("Secret");
  // These raw pointers stay good across the removal because the session keeps the object on its
  // removed list instead of freeing it.
  TDataPassword* first = s.FindPassword("Secret");
  TCipherContext* cipher = first->CipherContext();
  s.RemovePassword("Secret");
  EXPECT_FALSE(s.HasPassword("Secret"));
  EXPECT_EQ(s.RemovedPasswordCount(), 1u);
  s.AddPassword("Secret");
  // Equal addresses show that the old object came back; a new password with the same text would
  // also pass a comparison of texts.
  EXPECT_EQ(s.FindPassword("Secret"), first);
  EXPECT_EQ(s.FindPassword("Secret")->CipherContext(), cipher);
  EXPECT_EQ(s.RemovedPasswordCount(), 0u);
}

TEST_F(SessionTest, RemoveAllPasswordsKeepsThemAliveForBorrowedCiphers) {
  TDataSession& s = NewSession();
  s.AddPassword("one");
  s.AddPassword("two");
  // The copy borrows its cipher context from the session's password. As a local it is destroyed
  // before the engine frees the session, so the lender outlives it.
  TDataPassword copy(&s);
  copy.Assign(*s.FindPassword("two"));
  EXPECT_FALSE(copy.OwnsCipher());
  s.RemoveAllPasswords();
  EXPECT_EQ(s.PasswordCount(), 0u);
  EXPECT_EQ(s.RemovedPasswordCount(), 2u);
  // The copy still deciphers with the removed password's cipher.
  TDataPassword other(&s);
  // This object sets up a cipher of its own from the same text. Its check matches only if the
  // copy's borrowed context still deciphers it to the digest of "two".
  other.SetPassword("two");
  EXPECT_TRUE(copy.MatchesDigest(other.PasswordCheck()));
}

TEST_F(SessionTest, DigestLookupFindsOnlyThePasswordThatEncipheredTheCheck) {
  TDataSession& s = NewSession();
  // Stands in for an encrypted table's password. It is never added to the session, so the lookups
  // below can succeed only by deciphering the check.
  TDataPassword table(&s);
  table.SetPassword("Secret");
  const TDigest check = table.PasswordCheck();
  EXPECT_EQ(table.Digest(), MD5DigestString("Secret"));
  EXPECT_NE(check, table.Digest());

  EXPECT_EQ(s.FindPasswordByDigest(check), nullptr);
  // The different case gives a different digest and so a different cipher key; neither this
  // password nor "other" turns the check back into its own digest.
  s.AddPassword("secret");
  s.AddPassword("other");
  EXPECT_EQ(s.FindPasswordByDigest(check), nullptr);
  s.AddPassword("Secret");
  ASSERT_NE(s.FindPasswordByDigest(check), nullptr);
  EXPECT_EQ(s.FindPasswordByDigest(check)->Text(), "Secret");
  EXPECT_EQ(s.FindPasswordByDigest(TDigest{}), nullptr);
}

TEST_F(SessionTest, FailingCipherSetUpLeavesThePasswordListsUnchanged) {
  TDataSession& s = NewSession();
  s.AddPassword("kept");
  // Installed after "kept" was added, so only the next cipher set-up fails.
  GetDataEngine().CryptoHooks.OnCryptoInit = [](const void*, size_t) -> std::unique_ptr<TCipherContext> {
    throw std::runtime_error("no cipher");
  };
  EXPECT_THROW(s.AddPassword("new"), std::runtime_error);
  // The hooks belong to the engine, not to the session, and would go on failing every later cipher
  // set-up.
  GetDataEngine().CryptoHooks = TCryptoHooks{};
  EXPECT_EQ(s.PasswordCount(), 1u);
  EXPECT_EQ(s.RemovedPasswordCount(), 0u);
  EXPECT_FALSE(s.HasPassword("new"));
}

TEST_F(SessionTest, PasswordHookIsAskedUntilItGivesUp) {
  TDataSession& s = NewSession();
  EXPECT_FALSE(s.DoPassword());
  TDataPassword table(&s);
  table.SetPassword("Secret");
  const TDigest check = table.PasswordCheck();
  int asked = 0;
  s.OnPassword = [&](TDataSession& session) {
    ++asked;
    session.AddPassword(asked == 1 ? "wrong" : "Secret");
    return asked < 5;
  };
  TDataPassword* found = nullptr;
  // The same loop as TDataTable::FindPassword: look up first, ask only on a miss. The first call
  // adds "wrong" and the lookup misses again; the second adds "Secret" and the lookup succeeds.
  // The loop ends with asked at 2, before the hook would refuse at 5.
  while ((found = s.FindPasswordByDigest(check)) == nullptr && s.DoPassword()) {
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(asked, 2);
}

TEST_F(SessionTest, LocalContextSavesAndRestoresThePasswordHook) {
  TDataSession& s = NewSession();
  s.OnPassword = [](TDataSession&) { return true; };
  s.SetLocalContext(true);
  // Clears the hook inside the local context, so DoPassword can return True below only if leaving
  // the context put the saved hook back.
  s.OnPassword = nullptr;
  s.SetLocalContext(false);
  EXPECT_TRUE(s.DoPassword());
  EXPECT_FALSE(s.IsServerClientSession());
}

// --- Settings and private directory -------------------------------------------------------------

TEST_F(SessionTest, DefaultsAreTheEnginesOwn) {
  TDataSession& s = NewSession();
  EXPECT_EQ(s.ProgressSteps(), 20);
  EXPECT_FALSE(s.ForceBufferFlush());
  EXPECT_FALSE(s.StrictChangeDetection());
  EXPECT_EQ(s.LockRetryCount(), 15);
  EXPECT_EQ(s.LockWaitTime(), 100);
  EXPECT_EQ(s.LockProtocol(), lpPessimistic);
  EXPECT_FALSE(s.IsRemote());
}

TEST_F(SessionTest, ProgressStepDividesOneHundred) {
  // Whole-number division: 100 div 3 is 33 and 100 div 200 is 0. Zero steps cannot be divided by
  // and gives 100.
  struct TCase {
    uint16_t Steps;
    uint16_t Step;
  } cases[] = {{0, 100}, {20, 5}, {3, 33}, {1, 100}, {200, 0}};
  TDataSession& s = NewSession();
  for (const TCase& c : cases) {
    s.SetProgressSteps(c.Steps);
    EXPECT_EQ(s.GetProgressStep(), c.Step) << c.Steps;
  }
}

TEST_F(SessionTest, PrivateDirectoryIsThisProcesssOwnAndSetTrimmedWithSeparator) {
  TDataSession& s = NewSession();
  const std::string own = s.GetPrivateDir();
  EXPECT_EQ(own, GetProcessTempDirectory());
  EXPECT_NE(own.find("tallobremo-" + std::to_string(getpid())), std::string::npos);
  struct stat st{};
  EXPECT_EQ(stat(own.c_str(), &st), 0);
  rmdir(own.c_str());  // made for this test only

  s.SetPrivateDir("  " + dir_.Path() + "  ");
  EXPECT_EQ(s.GetPrivateDir(), dir_.Path() + "\\");
  // A trailing slash already counts as a separator, so no backslash is added after it.
  s.SetPrivateDir(dir_.Path() + "/");
  EXPECT_EQ(s.GetPrivateDir(), dir_.Path() + "/");
  s.SetPrivateDir("");
  EXPECT_EQ(s.GetPrivateDir(), GetProcessTempDirectory()) << "never the current directory";
  rmdir(s.GetPrivateDir().c_str());
}

TEST_F(SessionTest, TwoProcessesHaveTwoPrivateDirectories) {
  // Resolved in the parent before the child starts, so a path merely carried over into the child
  // would be caught as equal.
  const std::string mine = NewSession().GetPrivateDir();
  const int childDiffers = RunInChild([&] {
    TDataSession child(GetDataEngine());
    const std::string theirs = child.GetPrivateDir();
    rmdir(theirs.c_str());
    return theirs != mine && theirs.find(std::to_string(getpid())) != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(childDiffers, 0);
  rmdir(mine.c_str());
}

TEST_F(SessionTest, LockSettingsBoundTheRecordLockWait) {
  TDbProcess holder(dir_.Path());
  {
    TDbUser setup(dir_.Path());
    CreateSampleTable(setup.Db(), "t");
    coretest::AppendRecord(setup.Table("t"), 1);
  }
  ASSERT_EQ(holder.Do("open"), 0);
  ASSERT_EQ(holder.Do("lock t 1"), 0);
  TDbUser user(dir_.Path());
  TDataTable& t = user.Table("t");
  // Two attempts 1 ms apart make the refusal quick; the defaults, 15 attempts 100 ms apart, would
  // take over a second.
  user.Session().SetLockRetryCount(2);
  user.Session().SetLockWaitTime(1);
  // ErrorOf yields the engine's error code negated, or 0 when nothing was raised.
  EXPECT_EQ(ErrorOf([&] { t.LockRecord(1); }), -TABRA_RECLOCKFAILED);
  ASSERT_EQ(holder.Do("unlock t 1"), 0);
  EXPECT_EQ(ErrorOf([&] {
              t.LockRecord(1);
              t.ReadUnlock();
            }),
            0);
  t.UnlockRecord(1);
}

// --- Databases -----------------------------------------------------------------------------------

TEST_F(SessionTest, OneDirectoryWrittenTwoWaysIsOneDatabaseUntilClosedTwice) {
  TDataSession& s = NewSession();
  TDataDirectory* a = s.OpenDatabase("Data", dir_.Path(), false, false, false);
  // Differs from the first spelling in outer spaces, separator and case. The open database is
  // matched by text, so this path need not exist on a case-sensitive disk.
  std::string shouted = "  " + dir_.Path() + "/  ";
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TDataDirectory* b = s.OpenDatabase("Other", shouted, false, false, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->UseCount, 2);
  EXPECT_EQ(s.DatabaseCount(), 1u);
  EXPECT_EQ(a->Path(), dir_.Path() + "\\");
  EXPECT_EQ(a->GetDatabaseName(), dir_.Path());

  s.CloseDatabase(a);
  EXPECT_EQ(s.DatabaseCount(), 1u);
  EXPECT_EQ(a->UseCount, 1);
  // The count falls from 1 to 0 and the database is destroyed. From here the pointer may be passed
  // on but not dereferenced.
  s.CloseDatabase(a);
  EXPECT_EQ(s.DatabaseCount(), 0u);
  s.CloseDatabase(a);  // unknown by now: nothing
  EXPECT_EQ(s.DatabaseCount(), 0u);
}

TEST_F(SessionTest, MatchNameTellsDatabasesOfOneDirectoryApart) {
  TDataSession& s = NewSession();
  TDataDirectory* a = s.OpenDatabase("One", dir_.Path(), true, false, false);
  TDataDirectory* b = s.OpenDatabase("Two", dir_.Path(), true, false, false);
  TDataDirectory* c = s.OpenDatabase(" one ", dir_.Path(), true, false, false);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(s.DatabaseCount(), 2u);
}

TEST_F(SessionTest, MemoryWithoutDirectoryIsTheInMemoryDatabase) {
  TDataSession& s = NewSession();
  TDataDirectory* m = s.OpenDatabase("MEMORY", "", false, false, true);
  EXPECT_TRUE(m->IsMemory());
  EXPECT_TRUE(m->Path().empty());
  EXPECT_TRUE(m->KeepTablesOpen);
  EXPECT_FALSE(m->NoLocks());
}

TEST_F(SessionTest, DiskDatabaseWithoutDirectoryIsTheCurrentDirectory) {
  // In a child: the current directory is the test's own there.
  const int result = RunInChild([&] {
    // Returning 2 tells a failed chdir from a failed comparison, which returns 1.
    if (chdir(dir_.Path().c_str()) != 0) return 2;
    TDataSession s(GetDataEngine());
    TDataDirectory* m = s.OpenDatabase("Memory", "", false, false, false);
    TDataDirectory* d = s.OpenDatabase("Data", "", false, false, false);
    // Compared with the directory the system reports, which can be spelled differently from dir_
    // when links are involved.
    return d != m && d->Path() == AddTrailingBackslash(GetCurrentDirectoryStr()) ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(SessionTest, FreeingTheSessionClosesItsDatabasesWhateverTheirCounts) {
  TDataSession& s = NewSession();
  s.OpenDatabase("Data", dir_.Path(), false, false, false);
  // Raises the count to 2, so a single matching close would not be enough to destroy this
  // database.
  s.OpenDatabase("Data", dir_.Path(), false, false, false);
  s.OpenDatabase("Memory", "", false, false, false);
  const size_t before = GetDataEngine().SessionCount();
  // Destroys the session, so s must not be used after this call.
  GetDataEngine().FreeSession(&s);
  EXPECT_EQ(GetDataEngine().SessionCount(), before - 1);
  // The lock file is released: a writer of this process gets every table range at once.
  TDbUser user(dir_.Path());
  EXPECT_EQ(ErrorOf([&] { user.Db().Locks()->WriteLockAll(); }), 0);
  user.Db().Locks()->WriteUnlockAll();
}

TEST_F(SessionTest, RemoteSessionsAreRefusedWithoutAServer) {
  TDataSession& s = NewSession();
  // Marks the session remote without installing a link, so both calls below fail when they need to
  // send a request.
  s.SetRemote(true);
  EXPECT_EQ(ErrorOf([&] { s.OpenDatabase("Data", dir_.Path(), false, false, false); }),
            -TABRA_REMOTECONNECT);
  EXPECT_EQ(ErrorOf([&] { s.AddPassword("x"); }), -TABRA_REMOTECONNECT);
}

TEST_F(SessionTest, DatabaseOpenedByAnotherProcessSeesTheSameTables) {
  TDbProcess other(dir_.Path());
  {
    TDbUser user(dir_.Path());
    CreateSampleTable(user.Db(), "shared");
    coretest::AppendRecord(user.Table("shared"), 7);
  }
  ASSERT_EQ(other.Do("open"), 0);
  // The table holds a single record with the value 7, written by a user that is gone by now, so
  // the sum can come only from the files.
  EXPECT_EQ(other.Do("sum shared"), 7);
  EXPECT_EQ(other.Do("close"), 0);
}

}  // namespace
}  // namespace tb
