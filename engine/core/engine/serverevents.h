// The engine object's calls to the application while it runs as a database server: its life
// cycle, its log, its clients' comings and goings, scheduled events and server procedures.
//
// Each call goes to the matching hook of TDataEngine::Hooks.Server, which the engine component
// sets to its dispatcher. Outside server mode, or with the hook unset, every call does nothing
// and gives 0, nil or false: the application itself never runs the engine as a server. The
// server calls these from its connection, admin and scheduled-event threads; the handlers must
// be safe for that.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginehooks.h"

namespace tb {

class TDataSession;

void DoServerStart(TDataEngine& engine);
void DoServerStop(TDataEngine& engine);
void DoServerLogEvent(TDataEngine& engine, const TServerLogRecord& record);
// Number of log records the application keeps.
int32_t DoServerLogCount(TDataEngine& engine);
// Zero-fills the record first, also when no handler fills it.
void DoServerLogRecord(TDataEngine& engine, int32_t number, TServerLogRecord& record);
// The user data to attach to the new connection.
void* DoServerConnect(TDataEngine& engine, bool encrypted, const std::string& address);
void DoServerReconnect(TDataEngine& engine, bool encrypted, const std::string& address,
                       void* userData);
void DoServerLogin(TDataEngine& engine, const std::string& userName, void* userData);
void DoServerLogout(TDataEngine& engine, void* userData);
void DoServerDisconnect(TDataEngine& engine, void* userData, const std::string& lastAddress);
// Whether the scheduled event completed.
bool DoServerScheduledEvent(TDataEngine& engine, const std::string& eventName);
// Runs a server procedure with the session in local context, and leaves the session out of
// local context afterwards whatever its state before, also when the handler raises. The
// parameters and results travel with the session. Returns the handler's result code.
int32_t DoServerProcedure(TDataEngine& engine, TDataSession& session,
                          const std::string& procedureName);

}  // namespace tb
