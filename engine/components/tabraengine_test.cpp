// The engine component: its settings with their defaults, minimums and refusals while active,
// the one instance per process, the session registry, and the engine error as the application
// sees it.
#include "engine/components/tabraengine.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabrasession.h"
#include "engine/components/internal/tabrainternal.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

// The component is the process singleton: every test leaves it inactive and on its defaults.
class TabraEngineTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Stopping comes first: a setter handed a different value throws while the engine is active,
    // so the restores below would fail after a test that left it running.
    engine.SetActive(false);
    // The handlers set by tests capture locals of the test body by reference. The engine lives on
    // for the next test, so they are dropped before a later start or stop could call them.
    engine.OnStartup = nullptr;
    engine.OnShutdown = nullptr;
    engine.SetEngineType(etClient);
    engine.SetLargeFileSupport(false);
    engine.SetCreateTempTablesInDatabase(false);
    engine.SetMaxTableDataBufferSize(32768);
    engine.SetMaxTableDataBufferCount(8192);
    engine.SetMaxTableIndexBufferSize(65536);
    engine.SetMaxTableIndexBufferCount(8192);
    engine.SetMaxTableBlobBufferSize(32768);
    engine.SetMaxTableBlobBufferCount(8192);
    engine.SetTableDataExtension(".dat");
    engine.SetTableIndexExtension(".idx");
    engine.SetTableFilterIndexThreshhold(1);
    engine.SetTableMaxReadLockCount(100);
    engine.SetLockFileName("tabra.lck");
  }

  // Both references lead to the one process-wide engine: the component with its setters, and the
  // engine object behind it. Tests read the same setting from both to see that a setter reached
  // the engine object and not just the component's own copy.
  TTabraEngine& engine = DefaultEngine();
  TDataEngine& core = EngineOf(DefaultEngine());
};

// Relies on the tests that ran earlier in the process having put back what they changed, since the
// singleton is not rebuilt between tests.
TEST_F(TabraEngineTest, DefaultsAreTheEngineObjectsDefaults) {
  EXPECT_FALSE(engine.Active());
  EXPECT_EQ(engine.EngineVersion(), "4.26 Build 3");
  EXPECT_EQ(engine.EngineType(), etClient);
  EXPECT_EQ(engine.EngineSignature(), core.EngineSignature);
  EXPECT_TRUE(engine.FilterRecordCounts());
  EXPECT_EQ(engine.LockFileName(), "tabra.lck");
  // Pairs of references, so no string is copied and the loop compares the component's value with
  // the engine object's. A mismatch shows without spelling out twelve literals.
  const std::pair<const std::string&, const std::string&> extensions[] = {
      {engine.TableDataExtension(), core.TableDataExtension},
      {engine.TableIndexExtension(), core.TableIndexExtension},
      {engine.TableBlobExtension(), core.TableBlobExtension},
      {engine.TableDataBackupExtension(), core.TableDataBackupExtension},
      {engine.TableIndexBackupExtension(), core.TableIndexBackupExtension},
      {engine.TableBlobBackupExtension(), core.TableBlobBackupExtension},
      {engine.TableDataUpgradeExtension(), core.TableDataUpgradeExtension},
      {engine.TableIndexUpgradeExtension(), core.TableIndexUpgradeExtension},
      {engine.TableBlobUpgradeExtension(), core.TableBlobUpgradeExtension},
      {engine.TableDataTempExtension(), core.TableDataTempExtension},
      {engine.TableIndexTempExtension(), core.TableIndexTempExtension},
      {engine.TableBlobTempExtension(), core.TableBlobTempExtension},
  };
  for (const auto& [component, object] : extensions) EXPECT_EQ(component, object);
  EXPECT_EQ(engine.TableBlobUpgradeExtension(), ".bup");
  EXPECT_EQ(engine.MaxTableIndexBufferSize(), 65536);
  EXPECT_EQ(engine.MaxTableBlobBufferCount(), 8192);
  EXPECT_EQ(engine.TableTransLockRetryCount(), 32768);
  EXPECT_EQ(engine.TableMaxReadLockCount(), 100);
  EXPECT_EQ(engine.ServerSettings().Name, "ZIZADE");
  EXPECT_EQ(engine.ServerSettings().MainPort, 12005);
  EXPECT_EQ(engine.ServerSettings().ConfigFileName, "zizade.scf");
  // Pins the length alone; a different text of eleven characters would pass as well.
  EXPECT_EQ(std::string(TabraDefaultPassword).size(), 11u);
}

// Each row ties a setter to its getter, its minimum and the engine object's field, so one loop
// checks six limits at both levels. A new limit needs just a new row.
TEST_F(TabraEngineTest, BufferLimitsBelowTheirMinimumAreRaisedToIt) {
  struct TCase {
    const char* name;
    std::function<void(int32_t)> set;
    std::function<int32_t()> get;
    int32_t minimum;
    // A pointer to member, applied as core.*c.field, lets the row name the engine object's field
    // without being bound to an instance.
    int32_t TDataEngine::*field;
  };
  const TCase cases[] = {
      {"DataSize", [&](int32_t v) { engine.SetMaxTableDataBufferSize(v); },
       [&] { return engine.MaxTableDataBufferSize(); }, 8192, &TDataEngine::MaxTableDataBufferSize},
      {"DataCount", [&](int32_t v) { engine.SetMaxTableDataBufferCount(v); },
       [&] { return engine.MaxTableDataBufferCount(); }, 16, &TDataEngine::MaxTableDataBufferCount},
      {"IndexSize", [&](int32_t v) { engine.SetMaxTableIndexBufferSize(v); },
       [&] { return engine.MaxTableIndexBufferSize(); }, 32768,
       &TDataEngine::MaxTableIndexBufferSize},
      {"IndexCount", [&](int32_t v) { engine.SetMaxTableIndexBufferCount(v); },
       [&] { return engine.MaxTableIndexBufferCount(); }, 8, &TDataEngine::MaxTableIndexBufferCount},
      {"BlobSize", [&](int32_t v) { engine.SetMaxTableBlobBufferSize(v); },
       [&] { return engine.MaxTableBlobBufferSize(); }, 8192, &TDataEngine::MaxTableBlobBufferSize},
      {"BlobCount", [&](int32_t v) { engine.SetMaxTableBlobBufferCount(v); },
       [&] { return engine.MaxTableBlobBufferCount(); }, 32, &TDataEngine::MaxTableBlobBufferCount},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero lies below each minimum and must be raised, not refused or ignored: for DataCount, 0
    // becomes 16.
    c.set(0);
    EXPECT_EQ(c.get(), c.minimum);
    EXPECT_EQ(core.*c.field, c.minimum);
    // A value above the minimum is kept exactly, without rounding to a block size: for DataSize,
    // 8192 + 1000 is stored as 9192.
    c.set(c.minimum + 1000);
    EXPECT_EQ(c.get(), c.minimum + 1000);
    EXPECT_EQ(core.*c.field, c.minimum + 1000);
  }
  // A positive value below the minimum is raised too, which a check for zero alone would miss:
  // 1000 becomes 32768.
  engine.SetMaxTableIndexBufferSize(1000);
  EXPECT_EQ(engine.MaxTableIndexBufferSize(), 32768);
}

// A missing dot is put in front, so "txt" becomes ".txt", while ".ndx" is kept as given and does
// not become "..ndx". The engine object must receive the completed form.
TEST_F(TabraEngineTest, ExtensionsGetTheirDot) {
  engine.SetTableDataExtension("txt");
  EXPECT_EQ(engine.TableDataExtension(), ".txt");
  EXPECT_EQ(core.TableDataExtension, ".txt");
  engine.SetTableIndexExtension(".ndx");
  EXPECT_EQ(engine.TableIndexExtension(), ".ndx");
  EXPECT_EQ(core.TableIndexExtension, ".ndx");
}

TEST_F(TabraEngineTest, OutOfRangeThreshholdAndZeroReadLockCountAreIgnored) {
  // The 40 is set first so the outcome is unambiguous: had 150 been stored, cut down to some limit
  // or answered with the default of 1, the value would no longer be 40. Unlike the buffer limits,
  // an unacceptable value here leaves the previous one standing.
  engine.SetTableFilterIndexThreshhold(40);
  engine.SetTableFilterIndexThreshhold(150);
  EXPECT_EQ(engine.TableFilterIndexThreshhold(), 40);
  EXPECT_EQ(core.TableFilterIndexThreshhold, 40);
  // Zero is dropped in the same way, so the default of 100 remains.
  engine.SetTableMaxReadLockCount(0);
  EXPECT_EQ(engine.TableMaxReadLockCount(), 100);
  EXPECT_EQ(core.TableMaxReadLockCount, 100);
}

TEST_F(TabraEngineTest, SettingsAreRefusedWhileActiveUnlessUnchanged) {
  engine.SetActive(true);
  // Fatal on failure, because the refusals below mean nothing if the engine did not start.
  ASSERT_TRUE(core.Active);
  // The values must differ from the stored ones, since assigning an equal value is accepted even
  // while active: 131072 against the default 32768, 64 against 8192. A row added here needs the
  // same care.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"EngineType", [&] { engine.SetEngineType(etServer); }},
      {"EngineSignature", [&] { engine.SetEngineSignature("other"); }},
      {"LargeFileSupport", [&] { engine.SetLargeFileSupport(true); }},
      {"LockFileName", [&] { engine.SetLockFileName("x.lck"); }},
      {"CreateTempTablesInDatabase", [&] { engine.SetCreateTempTablesInDatabase(true); }},
      {"MaxTableDataBufferSize", [&] { engine.SetMaxTableDataBufferSize(131072); }},
      {"MaxTableBlobBufferCount", [&] { engine.SetMaxTableBlobBufferCount(64); }},
      {"TableBlobTempExtension", [&] { engine.SetTableBlobTempExtension(".tmp"); }},
      {"TableFilterIndexThreshhold", [&] { engine.SetTableFilterIndexThreshhold(9); }},
      {"TableWriteLockRetryCount", [&] { engine.SetTableWriteLockRetryCount(9); }},
      {"TableMaxReadLockCount", [&] { engine.SetTableMaxReadLockCount(9); }},
      {"ServerSettings", [&] {
         // Works on a copy and changes one field, so the refusal must come from comparing the
         // settings' contents: MainPort goes from 12005 to 1 and the rest stays equal.
         auto s = engine.ServerSettings();
         s.MainPort = 1;
         engine.SetServerSettings(s);
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    try {
      change();
      // Records the failure without leaving the loop, so the remaining setters are still tried.
      ADD_FAILURE() << "accepted while active";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Cannot perform this operation when the engine is active");
    }
  }
  // A refusal must happen before anything is stored, so neither level may show the 131072 that was
  // attempted above.
  EXPECT_EQ(engine.MaxTableDataBufferSize(), 32768);
  EXPECT_EQ(core.MaxTableDataBufferSize, 32768);
  // The stored values are no change, and FilterRecordCounts is never refused.
  engine.SetEngineType(etClient);
  engine.SetMaxTableDataBufferSize(32768);
  engine.SetTableDataExtension(".dat");
  engine.SetLockFileName("tabra.lck");
  engine.SetFilterRecordCounts(false);
  EXPECT_FALSE(engine.FilterRecordCounts());
  // Put back by hand, because TearDown does not reset this setting and the test of the defaults
  // expects it to be true.
  engine.SetFilterRecordCounts(true);
}

TEST_F(TabraEngineTest, TheProgramsStartUpSequenceIsAccepted) {
  // Inactive at start, temporary tables in the database, six buffer limits, then the default
  // session starts the engine.
  EXPECT_FALSE(engine.Active());
  // These settings have to precede the session's activation: that starts the engine, and an active
  // engine would refuse them.
  engine.SetCreateTempTablesInDatabase(true);
  engine.SetMaxTableDataBufferCount(32768);
  engine.SetMaxTableIndexBufferCount(32768);
  engine.SetMaxTableBlobBufferCount(32768);
  engine.SetMaxTableDataBufferSize(131072);
  engine.SetMaxTableIndexBufferSize(131072);
  engine.SetMaxTableBlobBufferSize(131072);
  DefaultSession().SetActive(true);
  EXPECT_TRUE(engine.Active());
  // Reads the engine object rather than the component, to show that what was set beforehand is in
  // force once the engine runs.
  EXPECT_TRUE(core.CreateTempTablesInDatabase);
  EXPECT_EQ(core.MaxTableIndexBufferSize, 131072);
  EXPECT_EQ(core.MaxTableBlobBufferCount, 32768);
}

TEST_F(TabraEngineTest, LockFileNameReachesTheEngineObjectAtActivation) {
  engine.SetLockFileName("own.lck");
  // Unlike the buffer limits and extensions, which show in the engine object at once, this name is
  // handed over on activation.
  EXPECT_EQ(core.LockFileName, "tabra.lck") << "kept by the component until activation";
  engine.SetActive(true);
  EXPECT_EQ(core.LockFileName, "own.lck");
  engine.SetActive(false);
  // The name can change just between a stop and the next start. The second activation also matters
  // for later tests: it brings "tabra.lck" back into the engine object, which the setter in
  // TearDown alone would not do.
  engine.SetLockFileName("tabra.lck");
  engine.SetActive(true);
  EXPECT_EQ(core.LockFileName, "tabra.lck");
}

TEST_F(TabraEngineTest, DeactivatingTheEngineDeactivatesSessionsFirstAndFiresShutdownLast) {
  TTabraSession second;
  second.SetSessionName("Second");
  std::vector<std::string> order;
  // The entry records whether the engine already reports itself active when the event fires. The
  // expected plain "startup" means it does not yet.
  engine.OnStartup = [&](TTabraEngine& e) {
    order.push_back(e.Active() ? "startup-active" : "startup");
  };
  // Anything still running adds a suffix to the entry. A bare "shutdown" therefore proves that the
  // default session was closed and the engine already reported itself inactive when the event
  // fired.
  engine.OnShutdown = [&](TTabraEngine& e) {
    order.push_back(std::string("shutdown") + (DefaultSession().Active() ? "+session" : "") +
                    (e.Active() ? "+active" : ""));
  };
  second.OnShutdown = [&](TTabraSession&) { order.push_back("second"); };
  DefaultSession().OnShutdown = [&](TTabraSession&) { order.push_back("default"); };

  second.SetActive(true);  // activates the engine and, first, "Default"
  EXPECT_TRUE(engine.Active());
  EXPECT_TRUE(DefaultSession().Active());
  engine.SetActive(false);
  // The default session outlives this test and its handler refers to the local list. TearDown does
  // not clear this handler, so it is removed here.
  DefaultSession().OnShutdown = nullptr;
  EXPECT_FALSE(second.Active());
  EXPECT_FALSE(DefaultSession().Active());
  // The default session started before the second one but is shut down after it, and the engine's
  // own event closes the list.
  EXPECT_EQ(order, (std::vector<std::string>{"startup", "second", "default", "shutdown"}));
}

TEST_F(TabraEngineTest, OneInstancePerProcessAndOneMoreForAForm) {
  EXPECT_EQ(TTabraEngine::InstanceCount(), 1);
  // No second object is made: the call returns the existing engine and raises the count from 1 to
  // 2.
  TTabraEngine& placed = TTabraEngine::NewInstance();
  EXPECT_EQ(&placed, &DefaultEngine());
  EXPECT_EQ(TTabraEngine::InstanceCount(), 2);
  try {
    // With the count at 2 the next request is refused with an exception.
    TTabraEngine::NewInstance();
    ADD_FAILURE() << "third instance";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "An engine component already exists");
  }
  placed.FreeInstance();
  // Going from 2 to 1 also shows that the refused call did not raise the count; otherwise it would
  // still be 2 here.
  EXPECT_EQ(TTabraEngine::InstanceCount(), 1);
  placed.FreeInstance();  // the unit's own instance is not given back by a form
  EXPECT_EQ(TTabraEngine::InstanceCount(), 1);
}

TEST_F(TabraEngineTest, SessionsAreFoundByNameWithoutRegardToCase) {
  TTabraSession second;
  second.SetSessionName("Books");
  // An empty name stands for the default session.
  EXPECT_EQ(engine.FindSession(""), &DefaultSession());
  EXPECT_EQ(engine.FindSession("DEFAULT"), &DefaultSession());
  EXPECT_EQ(engine.FindSession("books"), &second);
  // An unknown name gives null from FindSession but an exception from GetSession, so callers of
  // the first must check the result.
  EXPECT_EQ(engine.FindSession("ledger"), nullptr);
  try {
    engine.GetSession("ledger");
    ADD_FAILURE() << "found";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Session name 'ledger' is not valid");
  }
}

TEST_F(TabraEngineTest, AutoSessionNumbersTakeTheLowestFree) {
  const int32_t a = engine.TakeAutoSessionNumber();
  const int32_t b = engine.TakeAutoSessionNumber();
  const int32_t c = engine.TakeAutoSessionNumber();
  // Compared relative to the first number, so the test does not depend on which number is the
  // lowest free one at its start.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  // Opens a gap in the middle: with 1, 2 and 3 taken, releasing 2 must make the next call return 2
  // and not 4.
  engine.ReleaseAutoSessionNumber(b);
  // A number below the range must be ignored and must not turn up as the next one taken.
  engine.ReleaseAutoSessionNumber(-1);
  EXPECT_EQ(engine.TakeAutoSessionNumber(), b);
  // All three are given back, since the numbers belong to the singleton and would otherwise stay
  // taken for later tests.
  for (int32_t n : {a, b, c}) engine.ReleaseAutoSessionNumber(n);
}

TEST_F(TabraEngineTest, EngineErrorsCarryTheCoresCodeContextAndMessage) {
  try {
    // Raised on the engine object, yet caught as the dataset framework's error: an application
    // that knows just EDatabaseError still catches it, and the cast below reaches the engine's
    // details.
    GetDataEngine().RaiseError(TABRA_KEYORRECDELETED, {.Database = "c:\\data", .Table = "sales"});
    ADD_FAILURE() << "returned";
  } catch (const EDatabaseError& base) {
    const auto* e = dynamic_cast<const ETabraEngineError*>(&base);
    ASSERT_NE(e, nullptr) << "engine errors are database errors of the dataset framework";
    EXPECT_EQ(e->ErrorCode(), 8708u);
    EXPECT_EQ(e->ContextTableName(), "sales");
    EXPECT_EQ(e->ContextDatabaseName(), "c:\\data");
    // The message is a fixed prefix with the code, followed by the error text, so the two
    // accessors and what() have to agree.
    EXPECT_EQ(std::string(e->what()), "TABRA Engine Error # 8708 " + e->ErrorText());
    EXPECT_NE(e->ErrorText().find("sales"), std::string::npos) << e->ErrorText();
  }
  try {
    // Raised without a context, so the context line must read 0 and the text stands alone.
    RaiseEngineError(TABRA_COMPRESS);
    ADD_FAILURE() << "returned";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 15001u);
    EXPECT_STREQ(e.what(), "TABRA Engine Error # 15001 Error compressing data");
    EXPECT_EQ(e.ContextLine(), 0);
  }
}

TEST_F(TabraEngineTest, TextToDateTimeReadsTheEnginesNotation) {
  // Days are counted from 1899-12-30, so the next day is 1.0. Below, 1900-01-01 is day 2 and noon
  // adds half a day, giving 2.5.
  EXPECT_DOUBLE_EQ(engine.TextToDateTime("1899-12-31"), 1.0);
  EXPECT_DOUBLE_EQ(engine.TextToDateTime("1900-01-01 12:00"), 2.5);
}

TEST_F(TabraEngineTest, ServerModeMakesTheServerWithTheSettingsAndFreesItFirstWhenStopped) {
  engine.SetEngineType(etServer);
  // A program without a server cannot run in server mode: the engine stays inactive.
  TTabraEngine::SetServerFactory(nullptr);
  // Server mode without a factory must fail in activation and leave the engine inactive; the
  // settings changed further down would be refused otherwise.
  EXPECT_THROW(engine.SetActive(true), std::exception);
  EXPECT_FALSE(engine.Active());
  std::vector<std::string> order;
  // Stands in for the real server and logs its own destruction, so the list shows when the engine
  // frees it. It keeps a pointer to the list, which must outlive it.
  struct TStandIn : TTabraEngine::TEngineServer {
    std::vector<std::string>* Order;
    explicit TStandIn(std::vector<std::string>* order) : Order(order) {}
    ~TStandIn() override {
      Order->push_back(std::string("server freed") +
                       (DefaultEngine().Active() ? " while active" : ""));
    }
  };
  // The factory receives the component's settings. The logged name and port show which ones were
  // passed, and the suffix shows that the engine already counts as active when the server is made.
  TTabraEngine::SetServerFactory([&](const TTabraEngine::TServerSettings& settings) {
    order.push_back("server " + settings.Name + ":" + std::to_string(settings.MainPort) +
                    (DefaultEngine().Active() ? " while active" : ""));
    return std::unique_ptr<TTabraEngine::TEngineServer>(std::make_unique<TStandIn>(&order));
  });
  // The factory is static and captures the local list, so it must be removed even when the test
  // ends early. Declared after the list, the guard runs before the list is destroyed.
  auto unset = ScopeExit([] { TTabraEngine::SetServerFactory(nullptr); });
  TTabraEngine::TServerSettings s = engine.ServerSettings();
  // TearDown does not restore the server settings, so the original ones are kept here and put back
  // in the last line.
  const TTabraEngine::TServerSettings kept = s;
  s.Name = "BRANCH";
  s.MainPort = 12105;
  engine.SetServerSettings(s);
  engine.SetActive(true);
  EXPECT_NE(engine.RunningServer(), nullptr);
  engine.SetActive(false);
  EXPECT_EQ(engine.RunningServer(), nullptr);
  // Both entries carry the suffix: the server is made after the engine turns active and freed
  // before it turns inactive, so it never exists beside a stopped engine here.
  EXPECT_EQ(order, (std::vector<std::string>{"server BRANCH:12105 while active",
                                             "server freed while active"}));
  // A client engine makes none.
  engine.SetEngineType(etClient);
  // The factory is still installed at this point, so the missing server is due to the engine type
  // alone.
  engine.SetActive(true);
  EXPECT_EQ(engine.RunningServer(), nullptr);
  engine.SetActive(false);
  // Has to follow the deactivation, because changed settings are refused while active.
  engine.SetServerSettings(kept);
}

}  // namespace
}  // namespace tb
