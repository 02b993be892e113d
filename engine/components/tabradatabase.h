// The database component: a folder of tables (or the in-memory database "Memory") under a name
// within a session, opened as an engine directory (TDataDirectory), with its transactions.
//
// A database is connected exactly when it holds an engine directory. Connecting binds it to the
// session named SessionName (empty: "Default"), activates that session and has the engine
// session open the directory (shared with any other database of the same folder in that session);
// disconnecting first closes every attached dataset, last first.
//
// Transactions: StartTransaction (every open table of the database, or only the named ones),
// Commit (atomic across the tables it touches, with an optional forced flush to disk) and
// Rollback. Other writers of the folder, in this process or another, wait for the transaction's
// tables through the engine's transaction lock. A failed commit leaves the transaction active so
// that the caller's Rollback still applies.
//
// Ownership: a database belongs to its owner component (a temporary one to its session); it
// borrows its session and the engine directory, which the engine session owns (an adopted one
// the engine). Datasets are attached, never owned.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/tabrasession.h"
#include "platform/db/connection.h"

namespace tb {

class TTabraDatabase;
class TTabraParams;
class TTabraQuery;

// Refusal texts of the database component.
inline constexpr const char* SDatabaseNameMissing = "Database name is missing";
inline constexpr const char* SInvalidDatabaseName = "Database name '%s' is not valid";
inline constexpr const char* SDuplicateDatabaseName = "Database name '%s' already exists";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SNoActiveTransaction = "Database '%s' has no active transaction";
inline constexpr const char* SActiveTransaction = "Database '%s' already has an active transaction";

using TDatabaseProgressEvent =
    std::function<void(TTabraDatabase& sender, const std::string& step, int percentDone)>;
using TDatabaseLogEvent = std::function<void(TTabraDatabase& sender, const std::string& message)>;

class TTabraDatabase : public TCustomConnection, public ISessionNamed {
public:
  // Belongs to owner when that is a TTabraSession, else to the session "Default".
  explicit TTabraDatabase(TComponent* owner = nullptr);
  // Closes and leaves the session's list.
  ~TTabraDatabase() override;
  std::string ClassName() const override { return "TTabraDatabase"; }

  std::string EngineVersion() const { return TabraEngineVersion; }
  // "/" becomes "\"; refused while connected; a persistent database refuses a path name; the
  // name must be free in the session (an unused temporary database of that name is freed).
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  // "/" becomes "\"; stored without trailing backslashes; refused while connected.
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& value);
  const std::string& RemoteDatabase() const { return remoteDatabase_; }
  void SetRemoteDatabase(const std::string& value);
  // Setting False while no dataset uses the database closes it.
  bool KeepConnection() const { return keepConnection_; }
  void SetKeepConnection(bool value);
  // Refused while connected, even for the stored value.
  bool KeepTablesOpen() const { return keepTablesOpen_; }
  void SetKeepTablesOpen(bool value);
  const std::string& SessionName() const override { return sessionName_; }
  // Refused while connected; re-binds to the session of that name.
  void SetSessionName(const std::string& value) override;

  // The session it belongs to (never null while the engine component lives).
  TTabraSession* Session() const { return session_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  // Datasets attached through the session (OpenDatabase / CloseDatabase).
  int32_t UseCount() const { return useCount_; }
  void SetUseCount(int32_t value) { useCount_ = value; }
  bool IsMemory() const;

  // --- Transactions -------------------------------------------------------------------------
  bool InTransaction() const;
  // Every open table of the database, or only the named ones (opened as needed).
  virtual void StartTransaction(const std::vector<std::string>& tables = {});
  // Writes the transaction's changes (with forceFlush also synced to disk) and ends it.
  virtual void Commit(bool forceFlush = true);
  virtual void Rollback();

  // Runs one SQL text on this database (opened first) through the given query component, or a
  // query made for the call and freed afterwards; the query is closed and bound to this
  // database, takes the text and, when given, copies of the parameters. Answers the number of
  // rows the statement affected.
  int32_t Execute(const std::string& sql, const TTabraParams* params = nullptr,
                  TTabraQuery* query = nullptr);

  TDatabaseProgressEvent OnBackupProgress, OnRestoreProgress;
  TDatabaseLogEvent OnBackupLog, OnRestoreLog;

protected:
  bool GetConnected() override { return directory_obj_ != nullptr; }
  void DoConnect() override;
  void DoDisconnect() override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TTabraSession;
  friend class TTabraWorkScope;
  friend struct TTabraInternals;
  // The engine directory while connected, else null (engine/components/internal/).
  TDataDirectory* EngineDirectory() const { return directory_obj_; }
  // Wraps an engine directory the engine made (for a trigger): kept, not closed by this
  // component; DatabaseName and Directory are taken from it.
  void Adopt(TDataDirectory& directory);
  // Joins the session of SessionName: `connecting` refuses an unknown name and activates the
  // session. Runs the free-name check (a failure clears DatabaseName and propagates).
  void BindSession(bool connecting);
  void JoinSession(TTabraSession* session);
  void CheckNameFree(const std::string& name);
  void CheckConnectedAndName(bool wantTransaction) const;
  // The platform's refusal, prefixed with this component's name when it has one.
  [[noreturn]] void Refuse(const char* message) const;
  [[noreturn]] void RefuseFmt(const char* messageTemplate, const std::string& arg) const;

  bool keepConnection_ = true;
  bool keepTablesOpen_ = false;
  bool temporary_ = false;
  int32_t useCount_ = 0;
  bool adopted_ = false;
  TDataDirectory* directory_obj_ = nullptr;  // owned by the engine session (or the engine)
  TTabraSession* session_ = nullptr;         // borrowed; free-notified
  std::string sessionName_;
  std::string databaseName_;
  std::string directory_;
  std::string remoteDatabase_;
};

// One unit of work on a database, as business code opens it around one user action (a
// document's save, a report's data step, a posting run): from construction to End or
// destruction the tables the work opens stay open between its statements, re-validated by the
// change check of their headers instead of opened again, and other workstations' exclusive work
// on them waits until the scope ends (TDataDirectory::BeginWorkScope). Scopes nest. The
// database is opened when it is closed. A scope left by an exception gives its tables back as
// one that ends normally; End lets a failure of that pass on, the destructor cannot.
//
//   TTabraWorkScope scope(database);
//   ... statements, transactions ...
//   scope.End();  // or let it go out of scope
class TTabraWorkScope {
public:
  explicit TTabraWorkScope(TTabraDatabase& database);
  ~TTabraWorkScope();
  TTabraWorkScope(const TTabraWorkScope&) = delete;
  TTabraWorkScope& operator=(const TTabraWorkScope&) = delete;

  // Ends the scope (nothing when it has ended); the tables it kept that nothing else uses close.
  void End();
  bool Active() const { return directory_ != nullptr; }

private:
  TTabraDatabase& database_;
  // The engine directory the scope was begun on; null once ended. A database disconnected
  // meanwhile took its directory (and what it kept) with it.
  TDataDirectory* directory_ = nullptr;
};

}  // namespace tb
