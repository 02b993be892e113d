// The statement requests as the server's tests and the probe send them: a new statement object
// of a database, the prepare of SQL text, and an execute without parameters.
#pragma once

#include <cstdint>
#include <string>

#include "engine/remote/remotesession.h"

namespace tb {
namespace servertest {

// A new statement object of the database: its handle.
inline uint32_t CreateStatement(TRemoteSession& session, uint32_t database) {
  TRemoteSession::TRequest c = session.Begin(REQUEST_CREATESTMT);
  c.Message().WriteValue<uint32_t>(database);
  return c.Exchange().ReadValue<uint32_t>();
}

// The prepare request's body: the text, no live result, no row limit, the text starting at line
// 1, column 1.
inline void WritePrepare(TRemoteMessage& m, uint32_t statement, const std::string& sql) {
  m.WriteValue<uint32_t>(statement);
  m.WriteValue<int32_t>(int32_t(sql.size()));
  m.WriteParam(sql);
  m.WriteFlag(false);
  m.WriteValue<int32_t>(-1);
  m.WriteValue<int32_t>(1);
  m.WriteValue<int32_t>(1);
}

// The execute request's body: no parameters; no plan, progress, data-lost or log callbacks.
inline void WriteExecute(TRemoteMessage& m, uint32_t statement) {
  m.WriteValue<uint32_t>(statement);
  m.WriteValue<int16_t>(0);
  for (int i = 0; i < 4; ++i) m.WriteFlag(false);
}

}  // namespace servertest
}  // namespace tb
