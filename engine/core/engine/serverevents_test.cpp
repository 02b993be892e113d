/*
 * Runs one table of server events through three settings: handler set outside server mode, handler
 * set in server mode, and server mode with no handler. Each row assigns a handler that adds to a
 * counter and raises its event through the matching function, and the tests compare the number
 * given back and, where a handler is set, the counter. A separate test covers the session's local
 * context around a procedure. Rows build their own arguments, so the loops need only a fresh
 * engine for each row.
 */
#include "engine/core/engine/serverevents.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/table/datasession.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

int gMarker = 0;
// Only the address matters: a handler that receives this pointer got the caller's user data
// unchanged.
void* const kUserData = &gMarker;

// One server event: how to assign a handler counting its calls (and checking its arguments),
// how to raise the event, and what the event gives back with and without the handler.
struct THookCase {
  const char* Name;
  // The handler keeps a reference to the counter, so the counter must outlive the last raise.
  std::function<void(TServerHooks& hooks, int& calls)> Assign;
  // Turns the event's result into a number, so that void, bool, pointer and count results fit one
  // table; void events give 0.
  std::function<int64_t(TDataEngine& engine)> Raise;
  int64_t WithHandler;
  int64_t Without;
};

std::vector<THookCase> HookCases() {
  return {
      {"OnServerStart", [](TServerHooks& h, int& n) { h.OnServerStart = [&n] { ++n; }; },
       [](TDataEngine& e) { DoServerStart(e); return int64_t{0}; }, 0, 0},
      {"OnServerStop", [](TServerHooks& h, int& n) { h.OnServerStop = [&n] { ++n; }; },
       [](TDataEngine& e) { DoServerStop(e); return int64_t{0}; }, 0, 0},
      {"OnServerLogEvent",
       [](TServerHooks& h, int& n) {
         // Right arguments add 1 and wrong ones 100, so a final count of 1 proves both a single
         // call and correct arguments.
         h.OnServerLogEvent = [&n](const TServerLogRecord& r) { n += r[415] == 7 ? 1 : 100; };
       },
       [](TDataEngine& e) {
         TServerLogRecord r{};
         r[415] = 7;
         DoServerLogEvent(e, r);
         return int64_t{0};
       },
       0, 0},
      {"OnServerLogCount",
       [](TServerHooks& h, int& n) { h.OnServerLogCount = [&n] { ++n; return 42; }; },
       [](TDataEngine& e) { return int64_t{DoServerLogCount(e)}; }, 42, 0},
      {"OnServerLogRecord",
       [](TServerHooks& h, int& n) {
         h.OnServerLogRecord = [&n](int32_t number, TServerLogRecord& r) {
           ++n;
           r[0] = static_cast<uint8_t>(number);
         };
       },
       [](TDataEngine& e) {
         TServerLogRecord r;
         // Filled with nonzero bytes so that a missing clear shows in the sum: the handler's 9
         // alone gives 9, and any other byte left at 0xAA adds 170.
         r.fill(0xAA);
         DoServerLogRecord(e, 9, r);
         int64_t sum = 0;
         for (uint8_t b : r) sum += b;
         return sum;  // zero-filled, plus what the handler wrote
       },
       9, 0},
      {"OnServerConnect",
       [](TServerHooks& h, int& n) {
         h.OnServerConnect = [&n](bool encrypted, const std::string& address) -> void* {
           n += encrypted && address == "10.0.0.5" ? 1 : 100;
           return kUserData;
         };
       },
       [](TDataEngine& e) {
         // Compares the pointer here: the handler's marker gives 1, the null pointer of an event
         // without a call gives 0.
         return int64_t{DoServerConnect(e, true, "10.0.0.5") == kUserData ? 1 : 0};
       },
       1, 0},
      {"OnServerReconnect",
       [](TServerHooks& h, int& n) {
         h.OnServerReconnect = [&n](bool encrypted, const std::string& address, void* data) {
           n += !encrypted && address == "10.0.0.6" && data == kUserData ? 1 : 100;
         };
       },
       [](TDataEngine& e) { DoServerReconnect(e, false, "10.0.0.6", kUserData); return int64_t{0}; },
       0, 0},
      {"OnServerLogin",
       [](TServerHooks& h, int& n) {
         h.OnServerLogin = [&n](const std::string& user, void* data) {
           n += user == "Admin" && data == kUserData ? 1 : 100;
         };
       },
       [](TDataEngine& e) { DoServerLogin(e, "Admin", kUserData); return int64_t{0}; }, 0, 0},
      {"OnServerLogout",
       [](TServerHooks& h, int& n) {
         h.OnServerLogout = [&n](void* data) { n += data == kUserData ? 1 : 100; };
       },
       [](TDataEngine& e) { DoServerLogout(e, kUserData); return int64_t{0}; }, 0, 0},
      {"OnServerDisconnect",
       [](TServerHooks& h, int& n) {
         h.OnServerDisconnect = [&n](void* data, const std::string& address) {
           n += data == kUserData && address == "10.0.0.7" ? 1 : 100;
         };
       },
       [](TDataEngine& e) { DoServerDisconnect(e, kUserData, "10.0.0.7"); return int64_t{0}; },
       0, 0},
      {"OnServerScheduledEvent",
       [](TServerHooks& h, int& n) {
         h.OnServerScheduledEvent = [&n](const std::string& name) {
           n += name == "Nightly" ? 1 : 100;
           return true;
         };
       },
       [](TDataEngine& e) { return int64_t{DoServerScheduledEvent(e, "Nightly")}; }, 1, 0},
      {"OnServerProcedure",
       [](TServerHooks& h, int& n) {
         h.OnServerProcedure = [&n](TSessionBase* session, const std::string& name) {
           // The hook passes the base type; the cast and the context check show that the handler
           // sees the full session, already in local context.
           auto* s = dynamic_cast<TDataSession*>(session);
           n += s != nullptr && s->LocalContext() && name == "Totals" ? 1 : 100;
           return 5;
         };
       },
       [](TDataEngine& e) {
         TDataSession session(e);
         return int64_t{DoServerProcedure(e, session, "Totals")};
       },
       5, 0},
  };
}

TEST(ServerEvents, OutsideServerModeNoEventReachesItsHandler) {
  for (const THookCase& c : HookCases()) {
    SCOPED_TRACE(c.Name);
    TDataEngine engine;
    int calls = 0;
    // The handler is set although the engine is not in server mode, so a call would raise the
    // counter; the mode alone must stop it.
    c.Assign(engine.Hooks.Server, calls);
    EXPECT_EQ(c.Raise(engine), c.Without);
    EXPECT_EQ(calls, 0);
  }
}

TEST(ServerEvents, InServerModeEachEventCallsItsHandlerOnceWithItsArguments) {
  for (const THookCase& c : HookCases()) {
    SCOPED_TRACE(c.Name);
    TDataEngine engine;
    engine.ServerMode = true;
    int calls = 0;
    c.Assign(engine.Hooks.Server, calls);
    EXPECT_EQ(c.Raise(engine), c.WithHandler);
    EXPECT_EQ(calls, 1);
  }
}

TEST(ServerEvents, InServerModeWithoutHandlerEventsGiveNothing) {
  for (const THookCase& c : HookCases()) {
    SCOPED_TRACE(c.Name);
    TDataEngine engine;
    engine.ServerMode = true;
    EXPECT_EQ(c.Raise(engine), c.Without);
  }
}

TEST(ServerEvents, ProcedureLeavesSessionOutOfLocalContextEvenWhenItWasInOrHandlerRaises) {
  TDataEngine engine;
  engine.ServerMode = true;
  TDataSession session(engine);
  engine.Hooks.Server.OnServerProcedure = [](TSessionBase*, const std::string&) { return 1; };
  // Starts in local context, so restoring the earlier state would leave the flag true and fail the
  // check below.
  session.SetLocalContext(true);
  EXPECT_EQ(DoServerProcedure(engine, session, "P"), 1);
  EXPECT_FALSE(session.LocalContext());

  engine.Hooks.Server.OnServerProcedure = [](TSessionBase*, const std::string&) -> int32_t {
    throw std::runtime_error("procedure failed");
  };
  // The exception must pass through to the caller, and the context set for the handler must be
  // reset while the stack unwinds.
  EXPECT_THROW(DoServerProcedure(engine, session, "P"), std::runtime_error);
  EXPECT_FALSE(session.LocalContext());
}

}  // namespace
}  // namespace tb
