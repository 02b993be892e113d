// Server sessions: what outlives one TCP connection of a client. A session owns the engine
// session in which the client's databases and cursors live, carries the user's identity, and is
// attached to at most one connection thread at a time.
//
// Handles on the wire are the TSafeObject handles of the session, its databases and its
// cursors; a handle is accepted only when it names a live object of the right kind that belongs
// to the session asking (another session's cursor handle is refused like a stale one). The
// session's own handle is drawn at random (TDrawnHandle): a reconnect takes the session up by it,
// so it must not be guessable; a failed reconnect counts against its address in the login
// throttle like a failed login.
//
// Lifetime: created by TDataServer::AddSession, freed by the server (logout, a connection lost
// before login, the dead-session sweep, destruction). Threading: the session list's lock guards
// attaching and detaching; everything else is used by the one attached connection thread, except
// that a session without a connection may have a table closed for another connection's work
// (CloseTableForLostConnection), under the session list's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/base/safeobject.h"

namespace tb {

class TBaseThread;
class TDataCursor;
class TDataDirectory;
class TDataServer;
class TDataSession;
class TDataTable;
class TDirectoryStatementDatabase;
class TQueryStatement;
class TStatementAccess;

// What detaching a session does with its connection's socket. A connection refused on its own
// request keeps it for the refusal's reply, and closes it once that went out.
enum class TDetachSocket { Close, KeepForReply };

class TBaseSession : public TSafeObject {
public:
  explicit TBaseSession(TDataServer& server);
  ~TBaseSession() override;

  TDataServer& Server() const { return server_; }
  bool IsConnected() const { return thread_ != nullptr; }
  TBaseThread* Thread() const { return thread_; }
  // Thread and session point at each other; addresses, identity, thread value and encrypted
  // flag come from the thread.
  void AttachThread(TBaseThread& thread);
  // With a user name: DoDisconnect, closes the thread's socket (unless kept for a reply) and cuts
  // the link. Without: DoLogout, and the same for an attached thread.
  void DetachThread(TDetachSocket socket = TDetachSocket::Close);

  virtual void DoConnect() {}
  virtual void DoReconnect() {}
  virtual void DoLogin() {}
  virtual void DoLogout() {}
  virtual void DoDisconnect() {}

  double Created = 0;
  double LastTime = 0;       // last attach or detach
  std::string UserName;      // empty until login
  std::string CurrentAddress;
  std::string LastAddress;   // kept after the connection goes
  std::string ClientIdentity;
  // The in-memory database of the client process: named by its identity within the user's
  // own, so that a client announcing another's identity reaches only in-memory tables of its
  // own user.
  std::string MemoryDirectory() const;
  uint32_t ClientThreadValue = 0;
  bool Encrypted = false;
  // Logged in with the built-in administrator password: only its change is served.
  bool MustChangePassword = false;

private:
  TDataServer& server_;
  TBaseThread* thread_ = nullptr;
};

// The locks of one table that the session held for its client when the client's connection
// was lost, and that were given back then. A request that relied on one of them is answered as
// if the lock were still held where that is safe: a post of the edit checks the record again,
// and the unlock of a lock given back already is done. A write on a table whose lock was given
// back is refused (10241) until the client locks or unlocks the table, or closes its last cursor
// on it: the client must not go on as if nobody else could have written meanwhile.
struct TReleasedLocks {
  std::set<int32_t> Records;  // record locks (edits)
  bool Table = false;         // the table lock
};

// A table as every session's databases are compared with it, for work that needs it alone: the
// in-memory database by its path, any other database by its directory (CanonicalDirectory).
struct TTableFiles {
  bool Memory = false;
  std::string Directory;
  std::string Table;  // as the client named it
  // The table `table` of `database` (its files, whichever object opened them).
  static TTableFiles Of(const TDataDirectory& database, const std::string& table);
  // The database lies where the table's files do.
  bool InDatabase(const TDataDirectory& database) const;
};

// Which of a session's holds on a table CloseTableForLostConnection lets go: every one (for
// work that needs the table alone), or only those that keep everyone else out of it (an
// exclusive open, a statement's EXCLUSIVE table or the table its SELECT INTO writes), when an
// ordinary open of the table was refused.
enum class TTableHold { Any, Exclusive };

// One database the session opened, with the user's rights on it.
struct TSessionDatabase {
  TDataDirectory* Database = nullptr;
  uint32_t Rights = 0;
  int32_t Opens = 0;  // REQUEST_OPENDATADIR calls not yet closed
  // The client's transaction on the database was rolled back by the server when its connection
  // was lost; the client has not ended it since (see TServerThread::RefuseLostTransactionWork).
  bool TransactionLost = false;
  // By table name in upper case: the locks given back when the connection was lost, until the
  // requests that relied on them have come.
  std::map<std::string, TReleasedLocks> ReleasedLocks;
};

// One SQL statement of the session, on one of its databases. The statement owns its result
// cursor; the session never keeps that cursor's address, it finds it through the statement.
struct TSessionStatement {
  TSessionStatement();
  ~TSessionStatement();
  TSessionStatement(TSessionStatement&&) noexcept;
  TSessionStatement& operator=(TSessionStatement&&) noexcept;
  uint32_t DatabaseHandle = 0;
  std::unique_ptr<TDirectoryStatementDatabase> Files;
  // The statement's table resolver: what it names is held to the user's rights first.
  std::unique_ptr<TStatementAccess> Access;
  std::unique_ptr<TQueryStatement> Statement;
  std::string Text;  // the SQL text, kept for the log
};

class TServerSession : public TBaseSession {
public:
  // Makes the engine session, private directory = the configuration's WorkDirectory.
  explicit TServerSession(TDataServer& server);
  // Frees the cursors, then the engine session (which closes its databases).
  ~TServerSession() override;

  TDataSession& EngineSession() const { return *engineSession_; }
  void* UserData = nullptr;  // the host's object, from OnServerConnect

  void DoConnect() override;
  void DoReconnect() override;
  void DoLogin() override;
  void DoLogout() override;
  void DoDisconnect() override;

  // --- Objects named by handle --------------------------------------------------------------
  TSessionDatabase* FindDatabase(uint32_t handle);
  // The database a cursor belongs to, or nil (a canned result's own temporary database).
  TSessionDatabase* DatabaseOf(const TDataCursor& cursor);
  // The client's connection is gone, and nobody waits for a client that is gone: every open
  // transaction of the session is rolled back (its changes dropped, its transaction locks given
  // back) and its database marked TransactionLost, so that a client that reconnects learns of it
  // instead of going on in a transaction that no longer exists; then every record lock, table
  // lock and semaphore the session's tables hold on every database is given back, the record
  // and table locks noted in ReleasedLocks for the client's next requests. The session stays
  // for a reconnect. Each database rolled back is named to `rolledBack`, each that gave back a
  // lock to `released`; a failure is passed on after every database was tried.
  void ReleaseForLostConnection(const std::function<void(const TSessionDatabase&)>& rolledBack,
                                const std::function<void(const TSessionDatabase&)>& released);
  // Whether the lock that covered an edit of `record` on the cursor's table (its record lock or
  // the table lock) was given back for a lost connection and is not held again.
  bool EditLockReleased(const TDataCursor& cursor, int32_t record);
  // Whether the cursor's table lock was given back so and is not held again.
  bool TableLockReleased(const TDataCursor& cursor);
  // The same for the table `tableName` of one of the session's databases (a statement's
  // target); false for a table the database has not open.
  bool TableLockReleased(const TDataDirectory& database, const std::string& tableName);
  // The request that relied on that lock has come.
  void ForgetReleasedRecord(const TDataCursor& cursor, int32_t record);
  void ForgetReleasedTableLock(const TDataCursor& cursor);
  // The cursor closes: when it is the session's last open cursor on its table, what was noted
  // of that table's locks goes (a table opened again holds no lock the client relied on).
  void ForgetReleasedLocksOnClose(const TDataCursor& cursor);
  // Another client's work needs the table alone (or, with TTableHold::Exclusive, an ordinary
  // open of it was refused), and the session has no connection (it waits for a reconnect):
  // every cursor of the session open on the table is closed, and every SQL statement that
  // works on it forgets its prepared text (ForgetPreparedStatement), which closes its result
  // and every cursor it kept on its tables; for work that needs the table alone, a database
  // that keeps its tables open then lets go of the table's object too (ReleaseKeptTable).
  // Each handle let go so (a statement's and its result's) is noted for the client, which is
  // told when it comes back (ClosedWhileLost).
  // True when anything was let go. Only for a session without a connection, under the
  // server's session lock: nothing else touches the session meanwhile. A failure is passed on
  // after every cursor and statement was tried.
  bool CloseTableForLostConnection(const TTableFiles& table, TTableHold hold = TTableHold::Any);
  // The table of a cursor or statement closed so, while the client has not let go of the
  // handle (freed, closed or opened the cursor again, prepared or freed the statement), or nil.
  const std::string* ClosedWhileLost(uint32_t handle) const;
  // The client let go of the handle: of a statement, its result's handle goes with it.
  void ForgetClosedWhileLost(uint32_t handle);
  // Handles of the databases with an open transaction.
  std::vector<uint32_t> OpenTransactions() const;
  const std::map<uint32_t, TSessionDatabase>& Databases() const { return databases_; }
  void AddDatabase(TDataDirectory& database, uint32_t rights);
  // Drops one open; the engine closes the database at its last use.
  void CloseDatabase(uint32_t handle);
  TDataCursor* FindCursor(uint32_t handle);
  // Refused (11274, see CheckObjectRoom) when the session holds as many objects as it may.
  TDataCursor& AddCursor(std::unique_ptr<TDataCursor> cursor);
  void FreeCursor(uint32_t handle);
  // The rights held on the database a cursor belongs to (0 for an unknown one). A statement's
  // result: a canned result (a temporary table) or a live one on the in-memory database has all
  // rights, a live one on another database the rights on that database.
  uint32_t RightsOf(const TDataCursor& cursor);
  // True when no other open cursor of the session, statement results included, is on the
  // cursor's table: the client then gets the table's description with this one.
  bool FirstOnTable(const TDataCursor& cursor);

  // --- SQL statements -------------------------------------------------------------------------
  TSessionStatement* FindStatement(uint32_t handle);
  // A new statement on the database (which must be one of the session's); refused as AddCursor.
  TSessionStatement& AddStatement(uint32_t databaseHandle);
  // The cursors and statements the session holds (a statement with the result it holds), its
  // own or left while it waits for a reconnect alike.
  int32_t ObjectCount() const { return int32_t(cursors_.size() + statements_.size()); }
  // The memory the session's cursors and statements hold, in bytes, as the engine estimates it
  // (EstimatedCursorBytes; a statement's text, its objects and TQueryStatement::EstimatedBytes),
  // summed at each call.
  int64_t HeldBytes() const;
  // Whether the session holds at most its SessionMemoryLimit with `more` bytes besides, once
  // the rows of its results held in memory have gone to disk where they would not fit
  // (TQueryStatement::MoveResultsToDisk): only what cannot go to disk is refused.
  bool WithinMemoryLimit(int64_t more);
  // The bytes a result being built may keep in memory: what the session has left under its
  // limit, `statement`'s own rows of the run before counted as free (a run replaces them).
  int64_t ResultRoom(const TQueryStatement& statement) const;
  // After a request made the session hold more (a prepare, a run, a cursor's open): beyond the
  // server's SessionMemoryLimit (WithinMemoryLimit), `undo` lets go of what the request made and
  // the request is refused (11275, see RefuseMemory). `undo` must leave the session within its
  // limit again.
  void CheckMemoryAfter(const std::function<void()>& undo);
  // Refused for the session's memory limit: engine error 11275, "The session's memory limit of
  // <n> KB would be exceeded"; the log hears of it as of the object bound (CheckObjectRoom).
  [[noreturn]] void RefuseMemory();
  void FreeStatement(uint32_t handle);
  // Whether the two handles name one object: the same handle, or a statement and its result.
  bool SameObject(uint32_t a, uint32_t b);

private:
  TDataSession* engineSession_;
  std::map<uint32_t, TSessionDatabase> databases_;
  std::map<uint32_t, std::unique_ptr<TDataCursor>> cursors_;
  std::map<uint32_t, TSessionStatement> statements_;
  // What CloseTableForLostConnection closed, by handle: the table, and for a statement's result
  // the statement's handle (0 for a cursor of the client's own).
  struct TClosedWhileLost {
    std::string Table;
    uint32_t Statement = 0;
  };
  std::map<uint32_t, TClosedWhileLost> closedWhileLost_;
  // The statement whose result the cursor is, or nil.
  TSessionStatement* StatementOfResult(const TDataCursor& cursor);
  // The locks given back on the cursor's table, or nil.
  TReleasedLocks* ReleasedLocksOf(const TDataCursor& cursor);
  TReleasedLocks* ReleasedLocksOf(const TDataDirectory& database, const TDataTable& table);
  bool TableLockReleased(const TDataDirectory& database, const TDataTable& table);
  // Drops the cursor's table's entry once nothing is noted in it.
  void DropEmptyReleasedLocks(const TDataCursor& cursor);
  void FreeStatementsOf(const TDataDirectory* database);
  // Before a cursor or statement of `bytes` is added: at the server's SessionObjectLimit the
  // create is refused with engine error 11274, "The session holds as many cursors and
  // statements as it may (<limit>): free some before opening more", and the log hears of it
  // once per session and ObjectLimitLogSeconds with the refusals counted since, not once per
  // refusal; beyond its SessionMemoryLimit (WithinMemoryLimit) as RefuseMemory says.
  void CheckObjectRoom(int64_t bytes);
  static constexpr int ObjectLimitLogSeconds = 60;
  // The refusals of one bound, logged together.
  struct TRefusalLog {
    int32_t Refusals = 0;  // not yet logged
    bool Logged = false;
    std::chrono::steady_clock::time_point LoggedAt{};
  };
  // Counts a refusal; writes `text` with the refusals since the last entry when one is due.
  void LogRefusal(TRefusalLog& log, const std::string& text);
  TRefusalLog objectRefusals_;
  TRefusalLog memoryRefusals_;
};

}  // namespace tb
