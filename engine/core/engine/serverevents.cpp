/*
 * Passes server events from the engine to the application's handlers. Apart from the procedure
 * call, each function hands its hook and arguments to one shared helper, which tests server mode
 * and the hook before calling. Nothing is caught here, so an exception from a handler reaches the
 * code that raised the event. The procedure call makes the same test itself, because it must also
 * switch the session's local context around the handler.
 */
#include "engine/core/engine/serverevents.h"

#include <type_traits>
#include <utility>

#include "engine/core/table/datasession.h"

namespace tb {

namespace {

// Calls the hook in server mode when it is set; otherwise gives the "nothing happened" value.
template <class R, class... A, class... Args>
R CallServerHook(const TDataEngine& engine, const std::function<R(A...)>& hook,
                 Args&&... args) {
  if (!engine.ServerMode || !hook) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      // Value-initialised, so a count gives 0, a pointer null and a bool false.
      return R{};
    }
  }
  return hook(std::forward<Args>(args)...);
}

}  // namespace

void DoServerStart(TDataEngine& engine) {
  CallServerHook(engine, engine.Hooks.Server.OnServerStart);
}

void DoServerStop(TDataEngine& engine) {
  CallServerHook(engine, engine.Hooks.Server.OnServerStop);
}

void DoServerLogEvent(TDataEngine& engine, const TServerLogRecord& record) {
  CallServerHook(engine, engine.Hooks.Server.OnServerLogEvent, record);
}

int32_t DoServerLogCount(TDataEngine& engine) {
  return CallServerHook(engine, engine.Hooks.Server.OnServerLogCount);
}

void DoServerLogRecord(TDataEngine& engine, int32_t number, TServerLogRecord& record) {
  // Cleared ahead of the helper, which may return without a call; a reused record would otherwise
  // keep its earlier bytes.
  record.fill(0);
  CallServerHook(engine, engine.Hooks.Server.OnServerLogRecord, number, record);
}

void* DoServerConnect(TDataEngine& engine, bool encrypted, const std::string& address) {
  return CallServerHook(engine, engine.Hooks.Server.OnServerConnect, encrypted, address);
}

void DoServerReconnect(TDataEngine& engine, bool encrypted, const std::string& address,
                       void* userData) {
  CallServerHook(engine, engine.Hooks.Server.OnServerReconnect, encrypted, address, userData);
}

void DoServerLogin(TDataEngine& engine, const std::string& userName, void* userData) {
  CallServerHook(engine, engine.Hooks.Server.OnServerLogin, userName, userData);
}

void DoServerLogout(TDataEngine& engine, void* userData) {
  CallServerHook(engine, engine.Hooks.Server.OnServerLogout, userData);
}

void DoServerDisconnect(TDataEngine& engine, void* userData, const std::string& lastAddress) {
  CallServerHook(engine, engine.Hooks.Server.OnServerDisconnect, userData, lastAddress);
}

bool DoServerScheduledEvent(TDataEngine& engine, const std::string& eventName) {
  return CallServerHook(engine, engine.Hooks.Server.OnServerScheduledEvent, eventName);
}

int32_t DoServerProcedure(TDataEngine& engine, TDataSession& session,
                          const std::string& procedureName) {
  const auto& hook = engine.Hooks.Server.OnServerProcedure;
  // Returning before the guard exists leaves the session's local context as it was when no handler
  // can run.
  if (!engine.ServerMode || !hook) return 0;
  // Unlike a trigger, a procedure does not restore the session's earlier local-context
  // state: the session leaves local context in every case.
  struct TLeaveLocalContext {
    TDataSession& Session;
    ~TLeaveLocalContext() { Session.SetLocalContext(false); }
  } leave{session};
  // Set after the guard is in place, so that an exception from here on still resets it.
  session.SetLocalContext(true);
  return hook(&session, procedureName);
}

}  // namespace tb
