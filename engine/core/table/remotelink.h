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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/convert/charsets.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TCursorRemote;     // engine/core/cursor/cursorremote.h
class TStatementRemote;  // engine/core/cursor/cursorremote.h
class TDataCursor;
struct TTableCreateSettings;  // datatable.h

// The full-text settings a table is created or restructured with: the stop words when given
// (nil: the engine's defaults) and the two character sets (empty: the defaults).
struct TRemoteTextSettings {
  const std::vector<std::string>* StopWords = nullptr;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// What a long operation on the server tells this process while it runs. The server is asked
// for a kind of report only when its hook is set; each hook runs on the thread of the request,
// inside it. A data-lost question is answered by what the hook leaves in its two flags (both
// start as the server sends them: go on, keep asking).
struct TRemoteReports {
  std::function<void(int32_t percent)> Progress;
  std::function<void(const std::string& step, int32_t percent)> SteppedProgress;
  std::function<void(const std::string& text)> Log;
  std::function<void(int32_t cause, const std::string& context, bool& stopAsking,
                     bool& doContinue)>
      DataLost;
};

class TSessionRemote {
public:
  virtual ~TSessionRemote() = default;

  // The server's handle of the database of that name; noLocks: the server uses it without
  // locks (read-only for maintenance, no transactions).
  virtual uint32_t OpenDatabase(const std::string& name, bool keepTablesOpen, bool& noLocks) = 0;
  virtual void CloseDatabase(uint32_t database) = 0;
  virtual bool TableExists(uint32_t database, const std::string& table) = 0;
  virtual void GetTableNames(uint32_t database, std::vector<std::string>& names) = 0;

  // The table passwords the server's session knows (the server asks this process, through the
  // session's OnPassword hook, for one it lacks).
  virtual void AddPassword(const std::string& password) = 0;
  virtual void RemovePassword(const std::string& password) = 0;
  virtual void RemoveAllPasswords() = 0;

  // Table maintenance the server runs on a table of the database, each on a server cursor of
  // its own (nothing need be open here). A restructuring reports progress and asks data-lost
  // questions through `reports`; a repair and an upgrade report stepped progress and log lines.
  virtual void CreateTable(uint32_t database, const std::string& table,
                           const TTableCreateSettings& settings, const TRemoteTextSettings& text,
                           bool temporary, bool replace) = 0;
  virtual void AlterTable(uint32_t database, const std::string& table,
                          const TTableCreateSettings& settings, const TRemoteTextSettings& text,
                          bool noBackup, const TRemoteReports& reports) = 0;
  virtual void DeleteTable(uint32_t database, const std::string& table) = 0;
  virtual void RenameTable(uint32_t database, const std::string& table,
                           const std::string& newName) = 0;
  // True when the table had no problem (verifyOnly) or none was left.
  virtual bool RepairTable(uint32_t database, const std::string& table, bool verifyOnly,
                           bool forceIndexRebuild, bool recoverDeleted,
                           const TRemoteReports& reports) = 0;
  virtual void UpgradeTable(uint32_t database, const std::string& table,
                            const TRemoteReports& reports) = 0;
  virtual void OptimizeTable(uint32_t database, const std::string& table,
                             const std::string& indexName, bool noBackup,
                             const TRemoteReports& reports) = 0;

  // Backup files of the database, named as the server knows them (in its backup directory).
  // The server's results as they come: its own errors are its log lines; a refused request
  // raises here (11288 without the right).
  virtual bool Backup(uint32_t database, const std::string& fileName,
                      const std::string& description, const std::vector<std::string>& tables,
                      int compressionLevel, const TRemoteReports& reports) = 0;
  virtual bool GetBackupInfo(uint32_t database, const std::string& fileName,
                             std::string& description, TDateTime& backupDateTime,
                             std::vector<std::string>& tables) = 0;
  virtual bool Restore(uint32_t database, const std::string& fileName,
                       const std::vector<std::string>& tables, const TRemoteReports& reports) = 0;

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
