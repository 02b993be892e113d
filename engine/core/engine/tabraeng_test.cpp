/*
 * Exercises the engine host against the real engine object, calling the installed hooks directly
 * to stand in for the engine. The tests cover three things: settings that pass through and are
 * refused while active, dispatchers that pick the right event and translate errors, and custom
 * functions that are loaded at start. Host and engine are shared by the whole process, so the
 * tests depend on the fixture's teardown putting back what they changed.
 */
#include "engine/core/engine/tabraeng.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tb {
namespace {

// The component is the process singleton: every test leaves it inactive, on its defaults and
// without events.
class EngineHostTest : public ::testing::Test {
protected:
  // Resets just the settings that tests here really change; a test that changes another one has to
  // add its reset.
  void TearDown() override {
    TEngineHost& c = GetEngineHost();
    // Must come first: the setters below throw for a changed value while the engine is active. It
    // also ends the run for tests that return without stopping the engine.
    c.SetActive(false);
    c.SetEngineType(etClient);
    c.SetLargeFileSupport(false);
    c.SetLockFileName("tabra.lck");
    c.SetMaxTableDataBufferSize(32768);
    c.SetTableDataExtension(".dat");
    c.SetEngineSignature(TDataEngine::DefaultSignature);
    c.Functions.clear();
    c.BeforeInsertTrigger = nullptr;
    c.AfterInsertTrigger = nullptr;
    c.BeforeUpdateTrigger = nullptr;
    c.AfterUpdateTrigger = nullptr;
    c.BeforeDeleteTrigger = nullptr;
    c.AfterDeleteTrigger = nullptr;
    c.OnInsertError = nullptr;
    c.OnUpdateError = nullptr;
    c.OnDeleteError = nullptr;
    // Clears the events but leaves engine.Hooks alone, since the dispatchers are installed only by
    // the host's constructor and later tests still need them.
    c.ServerEvents = TServerHooks{};
  }

  TEngineHost& component = GetEngineHost();
  TDataEngine& engine = GetDataEngine();
};

TEST_F(EngineHostTest, DefaultEngineIsOneComponentOverTheProcessEngineObject) {
  EXPECT_EQ(&GetEngineHost(), &component);
  EXPECT_EQ(&component.Engine(), &engine);
  EXPECT_FALSE(component.Active());
  EXPECT_EQ(component.EngineType(), etClient);
}

// Reads the settings without changing them, so it also fails if an earlier test left one of them
// altered.
TEST_F(EngineHostTest, SettingsStartAtTheEngineDefaults) {
  EXPECT_EQ(component.LockFileName(), "tabra.lck");
  EXPECT_EQ(component.EngineSignature(), TDataEngine::DefaultSignature);
  EXPECT_FALSE(component.LargeFileSupport());
  EXPECT_FALSE(component.CreateTempTablesInDatabase());
  EXPECT_EQ(component.TableFilterIndexThreshhold(), 1);
  EXPECT_EQ(component.TableDataExtension(), ".dat");
  EXPECT_EQ(component.TableIndexBackupExtension(), ".ibk");
  EXPECT_EQ(component.TableBlobUpgradeExtension(), ".bup");
  EXPECT_EQ(component.TableBlobTempExtension(), ".blb");
  EXPECT_EQ(component.MaxTableIndexBufferSize(), 65536);
  EXPECT_EQ(component.MaxTableBlobBufferCount(), 8192);
  EXPECT_EQ(component.TableTransLockRetryCount(), 32768);
  EXPECT_EQ(component.TableWriteLockWaitTime(), 3);
  EXPECT_EQ(component.TableMaxReadLockCount(), 100);
}

TEST_F(EngineHostTest, SettingsWriteThroughToTheEngineObject) {
  component.SetMaxTableDataBufferSize(131072);
  EXPECT_EQ(engine.MaxTableDataBufferSize, 131072);
  component.SetTableDataExtension(".tbl");
  EXPECT_EQ(engine.TableDataExtension, ".tbl");
  component.SetEngineSignature("another signature");
  // The digest is compared rather than the text, which shows that the change went through the
  // engine's setter and not just into the string field.
  EXPECT_EQ(engine.SignatureDigest, MD5DigestString("another signature"));
  component.SetEngineType(etServer);
  // While inactive, the mode follows the type at once; no start is needed.
  EXPECT_TRUE(engine.ServerMode);
  component.SetEngineType(etClient);
  EXPECT_FALSE(engine.ServerMode);
}

// Each setter compares before it checks for activity, so the same call can be refused or accepted
// depending on the stored value. The test covers both sides.
TEST_F(EngineHostTest, ActiveEngineRefusesEveryChangedSettingButAcceptsTheStoredValue) {
  // Both values are moved off their defaults before the start, so that going back to the defaults
  // counts as a change in the table below.
  component.SetLockFileName("own.lck");
  component.SetLargeFileSupport(true);
  component.SetActive(true);
  ASSERT_TRUE(engine.Active);
  EXPECT_EQ(engine.LockFileName, "own.lck");
  EXPECT_EQ(engine.LockRegionTop, 0x7FFFFFFFFFFFFFFF);

  // Every value here must differ from the stored one, or the setter returns early and the case is
  // reported as accepted. "tabra.lck" qualifies only because "own.lck" was stored above.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"LargeFileSupport", [&] { component.SetLargeFileSupport(false); }},
      {"LockFileName", [&] { component.SetLockFileName("tabra.lck"); }},
      {"EngineType", [&] { component.SetEngineType(etServer); }},
      {"EngineSignature", [&] { component.SetEngineSignature("x"); }},
      {"TableDataExtension", [&] { component.SetTableDataExtension(".x"); }},
      {"TableBlobTempExtension", [&] { component.SetTableBlobTempExtension(".x"); }},
      {"MaxTableDataBufferSize", [&] { component.SetMaxTableDataBufferSize(1); }},
      {"MaxTableBlobBufferCount", [&] { component.SetMaxTableBlobBufferCount(1); }},
      {"TableReadLockWaitTime", [&] { component.SetTableReadLockWaitTime(9); }},
      {"TableMaxReadLockCount", [&] { component.SetTableMaxReadLockCount(9); }},
      {"TableFilterIndexThreshhold", [&] { component.SetTableFilterIndexThreshhold(9); }},
      {"CreateTempTablesInDatabase", [&] { component.SetCreateTempTablesInDatabase(true); }},
  };
  for (const auto& [name, change] : changes) {
    // Adds the setting's name to a failure message, as the loop would otherwise not tell which
    // case failed.
    SCOPED_TRACE(name);
    try {
      change();
      ADD_FAILURE() << "accepted while active";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Cannot perform this operation when the engine is active");
    }
  }
  // A refused call must leave the old value in place, not merely throw.
  EXPECT_EQ(engine.LockFileName, "own.lck");
  EXPECT_TRUE(engine.LargeFileSupport);

  // The stored values are no change.
  component.SetLargeFileSupport(true);
  component.SetLockFileName("own.lck");
  component.SetEngineType(etClient);
  // Reading the value back keeps this independent of the actual default.
  component.SetMaxTableDataBufferSize(component.MaxTableDataBufferSize());
  component.SetTableDataExtension(".dat");

  component.SetActive(false);
  EXPECT_FALSE(engine.Active);
  // The same call that was refused in the table above is accepted once the engine has stopped.
  component.SetLargeFileSupport(false);
  EXPECT_FALSE(engine.LargeFileSupport);
}

TEST_F(EngineHostTest, AServerEngineStartsAsALocalOneAndThenKeepsServerMode) {
  // The server itself is the engine component's to make; the engine object starts under it.
  component.SetEngineType(etServer);
  component.SetActive(true);
  EXPECT_TRUE(component.Active());
  // SetActive lowers ServerMode for the start and raises it again afterwards, so true here means
  // the mode was restored.
  EXPECT_TRUE(engine.ServerMode);
  component.SetActive(false);
  component.SetEngineType(etClient);
  // Stopping does not clear the mode; the change of type does.
  EXPECT_FALSE(engine.ServerMode);
}

// --- Dispatchers ------------------------------------------------------------------------------

TEST_F(EngineHostTest, TriggerKindsReachTheirOwnEventsOnly) {
  std::vector<std::string> calls;
  // Builds a handler that logs its own prefix plus the table name, for example "BI:t". The name is
  // captured by value because the handler outlives this call, while calls is shared by all the
  // handlers.
  auto record = [&](const char* name) {
    return [&calls, name](const TTriggerCall& call) { calls.push_back(name + call.TableName); };
  };
  component.BeforeInsertTrigger = record("BI:");
  component.AfterInsertTrigger = record("AI:");
  component.BeforeUpdateTrigger = record("BU:");
  component.AfterUpdateTrigger = record("AU:");
  component.BeforeDeleteTrigger = record("BD:");
  component.AfterDeleteTrigger = record("AD:");
  // Walks the enumerators as consecutive integers, so the expected list depends on their
  // declaration order. Comparing the whole list also catches a kind that fires twice or reaches
  // another event.
  for (int kind = tkBeforeInsert; kind <= tkAfterDelete; ++kind) {
    engine.Hooks.OnTrigger({.Kind = static_cast<TTriggerKind>(kind), .TableName = "t"});
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"BI:t", "AI:t", "BU:t", "AU:t", "BD:t", "AD:t"}));
}

TEST_F(EngineHostTest, UnassignedTriggerDoesNothing) {
  // The hook is always present; only the event behind it is empty. Checking this first keeps a
  // missing hook from being mistaken for an idle one.
  ASSERT_TRUE(engine.Hooks.OnTrigger);
  EXPECT_NO_THROW(engine.Hooks.OnTrigger({.Kind = tkBeforeUpdate, .TableName = "t"}));
}

TEST_F(EngineHostTest, OrdinaryTriggerExceptionBecomesEngineError11314) {
  component.BeforeUpdateTrigger = [](const TTriggerCall&) {
    throw std::runtime_error("Amount must be positive");
  };
  try {
    engine.Hooks.OnTrigger({.Kind = tkBeforeUpdate, .TableName = "invoices"});
    ADD_FAILURE() << "no error";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_TRIGGERERROR);
    // The text shows both parts arriving: the table name from the trigger call and the message
    // from the handler's exception.
    EXPECT_EQ(e.ErrorText(),
              "An error occurred during a trigger on the table 'invoices' - Amount must be "
              "positive");
  }
}

TEST_F(EngineHostTest, EngineErrorAndNonExceptionObjectsFromATriggerPassUnchanged) {
  component.AfterInsertTrigger = [](const TTriggerCall&) {
    GetDataEngine().RaiseError(TABRA_RECLOCKFAILED, {.Table = "other"});
  };
  try {
    engine.Hooks.OnTrigger({.Kind = tkAfterInsert, .TableName = "t"});
    ADD_FAILURE() << "no error";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_RECLOCKFAILED);
    // The trigger ran on "t", yet the error still names "other", which shows it was not wrapped in
    // a new one.
    EXPECT_EQ(e.Context().Items.Table, "other");
  }
  // An int is not a std::exception, so neither catch clause in DispatchTrigger matches it.
  component.AfterInsertTrigger = [](const TTriggerCall&) { throw 7; };
  EXPECT_THROW(engine.Hooks.OnTrigger({.Kind = tkAfterInsert, .TableName = "t"}), int);
}

TEST_F(EngineHostTest, RecordErrorActionStartsAtFailAndComesFromTheOperationsEvent) {
  // Starting from daRetry makes the reset visible; with daFail the check below would pass even if
  // the dispatcher did nothing.
  TDataAction action = daRetry;
  engine.Hooks.OnRecordError({.Operation = roUpdate}, action);
  EXPECT_EQ(action, daFail);

  component.OnInsertError = [](const TRecordErrorCall&, TDataAction& a) { a = daAbort; };
  component.OnUpdateError = [](const TRecordErrorCall& call, TDataAction& a) {
    EXPECT_EQ(GetErrorCode(call.Error), TABRA_KEYVIOL);
    // The loop passes in daRetry, so seeing daFail here proves the reset happens before the
    // handler runs.
    EXPECT_EQ(a, daFail);
    a = daRetry;
  };
  TErrorContext keyViolation;
  keyViolation.Code = TABRA_KEYVIOL;
  // OnDeleteError stays unassigned, so roDelete ends at daFail while the other two take their
  // handler's answer.
  const std::pair<TRecordOperation, TDataAction> cases[] = {
      {roInsert, daAbort}, {roUpdate, daRetry}, {roDelete, daFail}};
  for (const auto& [operation, expected] : cases) {
    action = daRetry;
    engine.Hooks.OnRecordError(
        {.Operation = operation,
         .Error = std::make_exception_ptr(ETabraEngineError(keyViolation))},
        action);
    EXPECT_EQ(action, expected) << operation;
  }
}

TEST_F(EngineHostTest, FunctionsLoadIntoTheEngineWhenItStarts) {
  TCustomFunctionDef twice{.Name = "TWICE", .ResultType = 4, .ParamCount = 1};
  twice.ParamTypes[0] = 4;
  twice.ParamTypes[5] = 9;  // beyond the count: not carried over
  component.Functions = {twice};
  component.SetActive(true);
  ASSERT_EQ(engine.CustomFunctions.size(), 1u);
  EXPECT_EQ(engine.CustomFunctions[0].Name, "TWICE");
  EXPECT_EQ(engine.CustomFunctions[0].ParamTypes[0], 4);
  EXPECT_EQ(engine.CustomFunctions[0].ParamTypes[5], 0);
  component.SetActive(false);
  // Stopping empties the engine's table, while the host's own Functions list is kept for the next
  // start.
  EXPECT_TRUE(engine.CustomFunctions.empty());
}

TEST_F(EngineHostTest, AtMost1023FunctionsLoad) {
  // The surplus of 77 is dropped silently and the start still succeeds. The identical names also
  // show that loading does not reject duplicates.
  component.Functions.assign(1100, TCustomFunctionDef{.Name = "F", .ResultType = 4});
  component.SetActive(true);
  EXPECT_EQ(engine.CustomFunctions.size(), 1023u);
}

TEST_F(EngineHostTest, IncompleteFunctionDeclarationStopsTheStart) {
  TCustomFunctionDef noParamType{.Name = "NOPARAM", .ResultType = 4, .ParamCount = 2};
  // Two parameters are declared but only the first gets a type, so the check fails at index 1.
  noParamType.ParamTypes[0] = 4;
  const std::pair<TCustomFunctionDef, const char*> cases[] = {
      {{.Name = "NORESULT"}, "No function result type for function 'NORESULT'"},
      {noParamType, "Function parameter data type missing for function 'NOPARAM'"},
  };
  for (const auto& [definition, message] : cases) {
    // The valid declaration goes first, so it is already loaded when the second one throws. The
    // empty table checked below therefore shows that a failed start discards partial work.
    component.Functions = {TCustomFunctionDef{.Name = "GOOD", .ResultType = 4}, definition};
    try {
      component.SetActive(true);
      ADD_FAILURE() << "started";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_FALSE(component.Active());
    EXPECT_TRUE(engine.CustomFunctions.empty());
  }
}

TEST_F(EngineHostTest, ServerEventsAreIdleUntilAssigned) {
  TServerHooks& hooks = engine.Hooks.Server;
  ASSERT_TRUE(hooks.OnServerLogCount);
  // With nothing assigned, the value returned is that of R{}: 0, nullptr and false for these three
  // hooks.
  EXPECT_EQ(hooks.OnServerLogCount(), 0);
  EXPECT_EQ(hooks.OnServerConnect(true, "10.0.0.1"), nullptr);
  EXPECT_FALSE(hooks.OnServerScheduledEvent("nightly"));
  EXPECT_NO_THROW(hooks.OnServerStart());

  // Only its address matters: a recognisable non-null pointer for the connect handler to return.
  int connected = 0;
  component.ServerEvents.OnServerLogCount = [] { return 42; };
  component.ServerEvents.OnServerConnect = [&](bool, const std::string&) -> void* {
    return &connected;
  };
  component.ServerEvents.OnServerScheduledEvent = [](const std::string& name) {
    return name == "nightly";
  };
  // The hooks reference was taken before the events were assigned, so these results show that the
  // lookup happens on each call.
  EXPECT_EQ(hooks.OnServerLogCount(), 42);
  EXPECT_EQ(hooks.OnServerConnect(false, "10.0.0.1"), &connected);
  EXPECT_TRUE(hooks.OnServerScheduledEvent("nightly"));
}

}  // namespace
}  // namespace tb
