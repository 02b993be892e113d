// The remote half of a remote session: what the engine's session, databases and cursors ask of
// a database server when the session talks to one.
//
// The engine core sends no request itself. The client layer (engine/remote) installs one
// TSessionRemote on each remote session it connects (TDataSession::SetRemoteLink); the session's
// databases open on the server through it, their transactions run there, and each cursor of
// them gets its own TCursorRemote (engine/core/cursor/cursorremote.h) for the records.
//
// Ownership: the session shares the link with the connection's owner; it drops its share when
// it is destroyed, after its databases are closed. Threading: the session's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tb {

class TCursorRemote;     // engine/core/cursor/cursorremote.h
class TStatementRemote;  // engine/core/cursor/cursorremote.h
class TDataCursor;

class TSessionRemote {
public:
  virtual ~TSessionRemote() = default;

  // The server's handle of the database of that name; noLocks: the server uses it without
  // locks (read-only for maintenance, no transactions).
  virtual uint32_t OpenDatabase(const std::string& name, bool keepTablesOpen, bool& noLocks) = 0;
  virtual void CloseDatabase(uint32_t database) = 0;
  virtual bool TableExists(uint32_t database, const std::string& table) = 0;
  virtual void GetTableNames(uint32_t database, std::vector<std::string>& names) = 0;

  // A transaction of the database on the server: over the named tables, or every table.
  virtual void StartTransaction(uint32_t database, const std::vector<std::string>& tables) = 0;
  virtual void Commit(uint32_t database, bool forceFlush) = 0;
  virtual void Rollback(uint32_t database) = 0;

  // A new server cursor of the database for `cursor` (closed; TCursorRemote::Open opens it).
  virtual std::unique_ptr<TCursorRemote> NewCursor(TDataCursor& cursor, uint32_t database) = 0;
  // A new server statement on the database.
  virtual std::unique_ptr<TStatementRemote> NewStatement(uint32_t database) = 0;
};

}  // namespace tb
