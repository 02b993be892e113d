/*
 * Connects the process's engine object to the application: settings are written through to it, and
 * its hooks are pointed at events the application can assign later. The constructor installs the
 * hooks once. From then on, a call from the engine goes through a dispatcher, which looks up the
 * matching event at that moment and does nothing, or returns an empty value, if none is assigned.
 * Changed settings are accepted only while the engine is inactive, so they must be made before
 * SetActive(true).
 */
#include "engine/core/engine/tabraeng.h"

#include <type_traits>
#include <utility>

namespace tb {

namespace {

// Calls a server event when assigned; otherwise returns the "nothing happened" value.
template <class R, class... A, class... Args>
R ForwardEvent(const std::function<R(A...)>& event, Args&&... args) {
  // An empty std::function would throw std::bad_function_call if called, so the unassigned case
  // leaves first. R{} then gives 0 for a count, false for a bool and nullptr for a pointer.
  if (!event) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return R{};
    }
  }
  return event(std::forward<Args>(args)...);
}

}  // namespace

TEngineHost::TEngineHost() : engine_(GetDataEngine()) {
  engine_.Hooks.OnLoadCustomFunctions = [this](std::vector<TCustomFunctionDef>& table,
                                               size_t limit) { LoadFunctions(table, limit); };
  engine_.Hooks.OnTrigger = [this](const TTriggerCall& call) { DispatchTrigger(call); };
  engine_.Hooks.OnRecordError = [this](const TRecordErrorCall& call, TDataAction& action) {
    DispatchRecordError(call, action);
  };
  InstallServerDispatchers();
}

TEngineHost::~TEngineHost() {
  // Stopping comes before the hooks are cleared, so the engine is no longer active when they go.
  if (engine_.Active) engine_.Stop();
  // The dispatchers point at this component; the engine object may outlive it.
  engine_.Hooks = TEngineHooks{};
}

void TEngineHost::CheckInactive() const {
  if (engine_.Active) {
    throw EDatabaseError("Cannot perform this operation when the engine is active");
  }
}

void TEngineHost::SetActive(bool value) {
  if (value == engine_.Active) return;
  if (value) {
    // The engine object itself starts as a local engine; in server mode the server made with
    // it (by the engine component) serves the clients and keeps the mode for its lifetime.
    engine_.ServerMode = false;
    // ServerMode has been lowered for the start, so both ways out must set it again from
    // engineType_. Without the catch, a failed start would leave a server-type host with
    // ServerMode false.
    try {
      engine_.Start(engine_.LockFileName);
    } catch (...) {
      engine_.ServerMode = engineType_ == etServer;
      throw;
    }
    engine_.ServerMode = engineType_ == etServer;
  } else {
    engine_.Stop();
  }
}

void TEngineHost::SetEngineType(TEngineType value) {
  if (value == engineType_) return;
  CheckInactive();
  engineType_ = value;
  engine_.ServerMode = value == etServer;
}

void TEngineHost::SetEngineSignature(const std::string& value) {
  if (value == engine_.EngineSignature) return;
  CheckInactive();
  // Goes through the engine's own setter instead of Change, because a digest kept beside the
  // signature has to follow it.
  engine_.SetEngineSignature(value);
}

void TEngineHost::LoadFunctions(std::vector<TCustomFunctionDef>& table, size_t limit) const {
  for (const TCustomFunctionDef& f : Functions) {
    // Declarations past the limit are dropped without an error, and they are not validated either.
    if (table.size() >= limit) break;
    if (f.ResultType == 0) {
      throw EDatabaseError("No function result type for function '" + f.Name + "'");
    }
    // This bound must be checked before the loop below, which indexes ParamTypes up to ParamCount.
    if (f.ParamCount > MaxFunctionParams) {
      throw EDatabaseError("Function parameter data type missing for function '" + f.Name + "'");
    }
    for (size_t i = 0; i < f.ParamCount; ++i) {
      if (f.ParamTypes[i] == 0) {
        throw EDatabaseError("Function parameter data type missing for function '" + f.Name +
                             "'");
      }
    }
    TCustomFunctionDef copy = f;
    if (copy.Name.size() > MaxFunctionNameLength) copy.Name.resize(MaxFunctionNameLength);
    // Slots past ParamCount are zeroed in the copy, so leftovers in the application's declaration
    // never reach the engine. With ParamCount 1, slots 1 and up become 0.
    for (size_t i = copy.ParamCount; i < MaxFunctionParams; ++i) {
      copy.ParamTypes[i] = 0;
      copy.ParamSubTypes[i] = 0;
    }
    table.push_back(std::move(copy));
  }
}

void TEngineHost::DispatchTrigger(const TTriggerCall& call) const {
  const std::function<void(const TTriggerCall&)>* event = nullptr;
  switch (call.Kind) {
    case tkBeforeInsert: event = &BeforeInsertTrigger; break;
    case tkAfterInsert: event = &AfterInsertTrigger; break;
    case tkBeforeUpdate: event = &BeforeUpdateTrigger; break;
    case tkAfterUpdate: event = &AfterUpdateTrigger; break;
    case tkBeforeDelete: event = &BeforeDeleteTrigger; break;
    case tkAfterDelete: event = &AfterDeleteTrigger; break;
  }
  // The pointer stays null for a kind outside the switch, which is treated like an unassigned
  // event.
  if (event == nullptr || !*event) return;
  try {
    (*event)(call);
  } catch (const ETabraEngineError&) {
    // Engine errors are rethrown ahead of the general handler, which would otherwise wrap them and
    // lose their own code.
    throw;
  } catch (const std::exception& e) {
    GetDataEngine().RaiseError(TABRA_TRIGGERERROR, {.Table = call.TableName, .Message = e.what()});
  }
}

void TEngineHost::DispatchRecordError(const TRecordErrorCall& call, TDataAction& action) const {
  // Set before the lookup, so a missing handler also yields daFail, whatever the caller passed in.
  action = daFail;
  const std::function<void(const TRecordErrorCall&, TDataAction&)>* event = nullptr;
  switch (call.Operation) {
    case roInsert: event = &OnInsertError; break;
    case roUpdate: event = &OnUpdateError; break;
    case roDelete: event = &OnDeleteError; break;
  }
  if (event == nullptr || !*event) return;
  (*event)(call, action);
}

void TEngineHost::InstallServerDispatchers() {
  TServerHooks& h = engine_.Hooks.Server;
  // The lambdas refer to the ServerEvents member itself, not to a copy, so events assigned or
  // replaced later take effect without installing again.
  TServerHooks& e = ServerEvents;
  h.OnServerStart = [&e] { ForwardEvent(e.OnServerStart); };
  h.OnServerStop = [&e] { ForwardEvent(e.OnServerStop); };
  h.OnServerLogEvent = [&e](const TServerLogRecord& r) {
    ForwardEvent(e.OnServerLogEvent, r);
  };
  h.OnServerLogCount = [&e] { return ForwardEvent(e.OnServerLogCount); };
  h.OnServerLogRecord = [&e](int32_t n, TServerLogRecord& r) {
    ForwardEvent(e.OnServerLogRecord, n, r);
  };
  h.OnServerConnect = [&e](bool encrypted, const std::string& address) {
    return ForwardEvent(e.OnServerConnect, encrypted, address);
  };
  h.OnServerReconnect = [&e](bool encrypted, const std::string& address, void* userData) {
    ForwardEvent(e.OnServerReconnect, encrypted, address,
                                                          userData);
  };
  h.OnServerLogin = [&e](const std::string& user, void* userData) {
    ForwardEvent(e.OnServerLogin, user, userData);
  };
  h.OnServerLogout = [&e](void* userData) {
    ForwardEvent(e.OnServerLogout, userData);
  };
  h.OnServerDisconnect = [&e](void* userData, const std::string& address) {
    ForwardEvent(e.OnServerDisconnect, userData, address);
  };
  h.OnServerScheduledEvent = [&e](const std::string& name) {
    return ForwardEvent(e.OnServerScheduledEvent, name);
  };
  h.OnServerProcedure = [&e](TSessionBase* session, const std::string& name) {
    return ForwardEvent(e.OnServerProcedure, session,
                                                                    name);
  };
}

TEngineHost& GetEngineHost() {
  static TEngineHost engine;
  return engine;
}

}  // namespace tb
