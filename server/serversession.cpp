/*
 * Keeps what one client has open on the server between its requests: databases, cursors and
 * prepared statements, found again by handle. A connection thread is attached to the session and
 * later detached, while these objects stay in the session's maps, so a client can come back to
 * them. Adding a cursor or a statement first passes a count and a memory limit. On a lost
 * connection, transactions are rolled back and locks let go, and notes in ReleasedLocks and
 * closedWhileLost_ record what the client still believes it holds. Teardown runs from statements
 * and cursors to databases, because the former work on the latter.
 */
#include "server/serversession.h"

#include <algorithm>
#include <utility>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/engine/serverevents.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqldirectory.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "server/basethread.h"
#include "server/configuration.h"
#include "server/dataserver.h"
#include "server/statementaccess.h"

namespace tb {

// --- TBaseSession ---------------------------------------------------------------------------

// A session is taken up again by its handle alone (with the client's identity, thread value and
// address, which another process on the client's computer can learn): its handle is drawn.
TBaseSession::TBaseSession(TDataServer& server) : TSafeObject(TDrawnHandle{}), server_(server) {
  Created = Now();
  LastTime = Created;
}

// The thread may have been given another session since, so its pointer is cleared only while it
// still names this one; otherwise it would be left pointing at a destroyed session.
TBaseSession::~TBaseSession() {
  if (thread_ != nullptr && thread_->Session == this) thread_->Session = nullptr;
}

// Sets both directions of the link, which DetachThread and the destructor undo. LastAddress
// repeats CurrentAddress because detaching clears the latter, while the disconnect hook and the
// refusal log still need an address.
void TBaseSession::AttachThread(TBaseThread& thread) {
  thread_ = &thread;
  thread.Session = this;
  CurrentAddress = thread.ClientAddress;
  LastAddress = CurrentAddress;
  ClientIdentity = thread.ClientIdentity;
  ClientThreadValue = thread.ClientThreadValue;
  Encrypted = thread.Encrypted;
  LastTime = Now();
}

// Without a user name the session ends as a logout, with or without a thread; with a name and a
// thread it counts as a disconnect and can be taken up again; with a name and no thread there is
// nothing to do.
void TBaseSession::DetachThread(TDetachSocket socket) {
  if (UserName.empty()) {
    DoLogout();
  } else if (thread_ != nullptr) {
    DoDisconnect();
  } else {
    return;
  }
  // The logout branch can arrive here without a thread, so the pointer is tested again before it
  // is used.
  if (thread_ == nullptr) return;
  if (socket == TDetachSocket::Close) thread_->CloseSocket();
  LastTime = Now();
  if (thread_->Session == this) thread_->Session = nullptr;
  CurrentAddress.clear();
  Encrypted = false;
  thread_ = nullptr;
}

// The user name is upper-cased, so its letter case does not matter, but the identity is kept as it
// is: user "Ann" with identity "pc1" gives ANN\pc1.
std::string TBaseSession::MemoryDirectory() const {
  return UpperCase(UserName) + "\\" + ClientIdentity;
}

// --- TServerSession -------------------------------------------------------------------------

TServerSession::TServerSession(TDataServer& server) : TBaseSession(server) {
  // The engine takes the new session over; the plain pointer kept here is given back through
  // FreeSession in the destructor.
  TDataEngine& engine = GetDataEngine();
  engineSession_ = static_cast<TDataSession*>(
      engine.AddSession(std::make_unique<TDataSession>(engine)));
  engineSession_->SetPrivateDir(server.Configuration().WorkDirectoryPath());
  // A table that needs a password the session lacks asks the client, through whichever
  // connection serves the session at that moment; without one the answer is "do not retry".
  engineSession_->OnPassword = [this](TDataSession&) {
    // The thread is asked for at each call, not captured, since the session can be served by
    // another thread by then.
    TBaseThread* thread = Thread();
    if (thread == nullptr) return false;
    if (!thread->ServerCallback(CALLBACK_PASSWORD, nullptr, true)) return false;
    // The client's reply is read as one byte: 1 means try again, any other value gives up.
    return thread->Request.ReadValue<uint8_t>() == 1;
  };
}

TServerSession::~TServerSession() {
  // Statements and cursors first: their databases belong to the engine session.
  statements_.clear();
  cursors_.clear();
  databases_.clear();
  // The entries of databases_ held plain pointers, so clearing that map closed no database. The
  // engine session they belong to therefore goes last.
  GetDataEngine().FreeSession(engineSession_);
}

// The value returned here is kept in UserData and passed to the reconnect, login, logout and
// disconnect hooks, so this one has to run before them.
void TServerSession::DoConnect() {
  UserData = DoServerConnect(GetDataEngine(), Encrypted, CurrentAddress);
}

void TServerSession::DoReconnect() {
  DoServerReconnect(GetDataEngine(), Encrypted, CurrentAddress, UserData);
}

void TServerSession::DoLogin() { DoServerLogin(GetDataEngine(), UserName, UserData); }

void TServerSession::DoLogout() { DoServerLogout(GetDataEngine(), UserData); }

void TServerSession::DoDisconnect() {
  DoServerDisconnect(GetDataEngine(), UserData, LastAddress);
}

// Null unless the session has the database open and the handle is still valid. The result points
// into databases_, so it must not be kept past the CloseDatabase that erases the entry.
TSessionDatabase* TServerSession::FindDatabase(uint32_t handle) {
  const auto it = databases_.find(handle);
  if (it == databases_.end() || !TSafeObject::IsValidHandle(handle)) return nullptr;
  return &it->second;
}

// A result cursor belongs to the database its statement was added for, whatever directory the
// cursor itself reports; another cursor goes by the handle of its own directory.
TSessionDatabase* TServerSession::DatabaseOf(const TDataCursor& cursor) {
  if (TSessionStatement* statement = StatementOfResult(cursor)) {
    return FindDatabase(statement->DatabaseHandle);
  }
  return FindDatabase(cursor.Database().Handle());
}

namespace {

// Table names are matched without regard to case, so everything that reads or writes ReleasedLocks
// has to build its key here.
std::string ReleasedLocksKey(const TDataTable& table) { return UpperCase(table.Name()); }

}  // namespace

// Works through each database in a fixed order: note the locks, roll back, unlock, report. A
// failing step is kept in errors so that the remaining tables and databases are still released,
// and the first error is thrown at the end. The callbacks run outside errors.Run, so one that
// throws ends the loop at once.
void TServerSession::ReleaseForLostConnection(
    const std::function<void(const TSessionDatabase&)>& rolledBack,
    const std::function<void(const TSessionDatabase&)>& released) {
  TFirstError errors;
  for (auto& item : databases_) {
    TSessionDatabase& entry = item.second;
    TDataDirectory& database = *entry.Database;
    // What the client held, noted before a rollback: the edits' record locks and the table
    // locks it took outside (or before) a transaction.
    bool anyHeld = false;
    for (size_t i = 0; i < database.TableCount(); ++i) {
      const TDataTable& table = *database.Table(i);
      const std::vector<int32_t> records = table.LockedRecordNumbers();
      anyHeld = anyHeld || !records.empty() || table.IsTableLocked() ||
                !table.HeldSemaphores().empty();
      // A table with nothing but semaphores counts for anyHeld, and so for the report, but gets no
      // entry: notes are made of record and table locks alone.
      if (records.empty() && !table.IsTableLocked()) continue;
      TReleasedLocks& noted = entry.ReleasedLocks[ReleasedLocksKey(table)];
      // Added to the notes of an earlier loss the client has not dealt with yet: {3, 7} from
      // before and 7, 9 now give {3, 7, 9}.
      noted.Records.insert(records.begin(), records.end());
      noted.Table = noted.Table || table.IsTableLocked();
    }
    if (database.InTransaction()) {
      // Marked first: a rollback that fails half way has still ended the transaction.
      entry.TransactionLost = true;
      errors.Run([&] { database.Rollback(); });
      if (rolledBack) rolledBack(entry);
    }
    // A second pass after the rollback, because edits outside a transaction hold locks that no
    // rollback touches. Each call is run by itself, so a failure on the records does not keep the
    // semaphores.
    for (size_t i = 0; i < database.TableCount(); ++i) {
      TDataTable& table = *database.Table(i);
      errors.Run([&] { table.UnlockAllRecords(false); });
      errors.Run([&] { table.UnlockAllSemaphores(); });
    }
    if (anyHeld && released) released(entry);
  }
  errors.Rethrow();
}

TReleasedLocks* TServerSession::ReleasedLocksOf(const TDataCursor& cursor) {
  const TDataTable* table = cursor.Table();
  return table == nullptr ? nullptr : ReleasedLocksOf(cursor.Database(), *table);
}

// Null when the session does not have this directory open or nothing is noted for the table. The
// pointer leads into the map and is dead once DropEmptyReleasedLocks removes the entry.
TReleasedLocks* TServerSession::ReleasedLocksOf(const TDataDirectory& database,
                                                const TDataTable& table) {
  for (auto& [handle, entry] : databases_) {
    if (entry.Database != &database) continue;
    const auto it = entry.ReleasedLocks.find(ReleasedLocksKey(table));
    return it == entry.ReleasedLocks.end() ? nullptr : &it->second;
  }
  return nullptr;
}

// Keeps the rule that an entry with no records and no table lock does not stay in the map. To be
// called after each removal from a note.
void TServerSession::DropEmptyReleasedLocks(const TDataCursor& cursor) {
  const TReleasedLocks* noted = ReleasedLocksOf(cursor);
  if (noted == nullptr || !noted->Records.empty() || noted->Table) return;
  for (auto& [handle, entry] : databases_) {
    if (entry.Database == &cursor.Database()) {
      entry.ReleasedLocks.erase(ReleasedLocksKey(*cursor.Table()));
    }
  }
}

// Tells whether the lock an edit relies on went with the connection. A table lock held or retained
// now covers the record, so the answer is no. With records {5} noted and no table lock, record 5
// gives true until it is locked again, and record 6 gives false.
bool TServerSession::EditLockReleased(const TDataCursor& cursor, int32_t record) {
  const TReleasedLocks* noted = ReleasedLocksOf(cursor);
  if (noted == nullptr) return false;
  // A cursor without a table has no note and has already returned, so the dereference holds.
  const TDataTable& table = *cursor.Table();
  if (table.IsTableLocked() || table.IsTableLockRetained()) return false;
  return noted->Table ||
         (noted->Records.count(record) != 0 && !table.IsRecordLocked(record) &&
          !table.IsRecordLockRetained(record));
}

bool TServerSession::TableLockReleased(const TDataCursor& cursor) {
  return cursor.Table() != nullptr && TableLockReleased(cursor.Database(), *cursor.Table());
}

// A name the directory does not know gives false, as no lock of it can have been noted.
bool TServerSession::TableLockReleased(const TDataDirectory& database,
                                       const std::string& tableName) {
  int index = 0;
  if (!database.FindTable(tableName, index)) return false;
  return TableLockReleased(database, *database.Table(size_t(index)));
}

// The note alone does not decide: once the table is locked again, or its lock is retained, the
// loss no longer matters even though the note is still there.
bool TServerSession::TableLockReleased(const TDataDirectory& database, const TDataTable& table) {
  const TReleasedLocks* noted = ReleasedLocksOf(database, table);
  return noted != nullptr && noted->Table && !table.IsTableLocked() &&
         !table.IsTableLockRetained();
}

// If this was the last record noted and no table lock is noted either, the whole entry goes with
// it.
void TServerSession::ForgetReleasedRecord(const TDataCursor& cursor, int32_t record) {
  if (TReleasedLocks* noted = ReleasedLocksOf(cursor)) noted->Records.erase(record);
  DropEmptyReleasedLocks(cursor);
}

void TServerSession::ForgetReleasedTableLock(const TDataCursor& cursor) {
  if (TReleasedLocks* noted = ReleasedLocksOf(cursor)) noted->Table = false;
  DropEmptyReleasedLocks(cursor);
}

// Has to be called before the cursor is closed, since a closed one is passed over. Notes belong to
// the table, not to one cursor, so they stay while the client has another cursor open on it.
void TServerSession::ForgetReleasedLocksOnClose(const TDataCursor& cursor) {
  if (cursor.Table() == nullptr || !cursor.IsOpen() || !FirstOnTable(cursor)) return;
  for (auto& [handle, entry] : databases_) {
    if (entry.Database == &cursor.Database()) {
      entry.ReleasedLocks.erase(ReleasedLocksKey(*cursor.Table()));
    }
  }
}

// Describes a table by path and name instead of by object, so that it can be compared with a
// different TDataDirectory opened on the same place. A memory database has no directory on disk,
// so its path is taken as it is.
TTableFiles TTableFiles::Of(const TDataDirectory& database, const std::string& table) {
  TTableFiles files;
  files.Memory = database.IsMemory();
  files.Directory = files.Memory ? database.Path() : CanonicalDirectory(database.Path());
  files.Table = table;
  return files;
}

// An empty canonical path matches nothing; otherwise two directories that both came out empty
// would pass for the same one.
bool TTableFiles::InDatabase(const TDataDirectory& database) const {
  if (database.IsMemory() != Memory) return false;
  return Memory ? SameText(database.Path(), Directory)
                : !Directory.empty() && CanonicalDirectory(database.Path()) == Directory;
}

namespace {

// The first table of the query, its sub-queries and set operands (FROM, JOIN, the target of
// INSERT, UPDATE and DELETE, LASTAUTOINC()) for which `holds` is true, or nil.
const TSourceTable* FindSourceTable(const TDataQuery& query,
                                    const std::function<bool(const TSourceTable&)>& holds) {
  for (const auto* list : {&query.SourceTables, &query.IdentityTables}) {
    for (const auto& source : *list) {
      if (holds(*source)) return source.get();
    }
  }
  for (const auto* list : {&query.SubQueries, &query.SetQueries}) {
    for (const auto& nested : *list) {
      if (const TSourceTable* found = FindSourceTable(*nested, holds)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// Makes the session let go of a table in three passes: its own cursors, its statements, then
// tables a database keeps open. Cursor and statement entries stay in their maps so that the
// client's handles are still found, with a note of the table that was closed. Returns whether
// anything was let go; errors are collected and the first is thrown after all passes. With
// TTableHold::Exclusive, only exclusive openings count.
bool TServerSession::CloseTableForLostConnection(const TTableFiles& table, TTableHold hold) {
  // Each database and directory is looked at once: the comparison of directories asks the file
  // system.
  std::map<const TDataDirectory*, bool> there;
  auto inDatabase = [&](const TDataDirectory& database) {
    const auto known = there.find(&database);
    return known != there.end() ? known->second : (there[&database] = table.InDatabase(database));
  };
  std::map<std::string, bool> inDirectory;
  auto onTable = [&](const TDataCursor* cursor) {
    if (cursor == nullptr || !cursor->IsOpen() || cursor->Table() == nullptr) return false;
    if (hold == TTableHold::Exclusive && !cursor->Exclusive) return false;
    const TDataDirectory& database = cursor->Database();
    int index = 0;
    // The name has to lead to the very table object the cursor is on, not just to a table in the
    // same directory.
    return inDatabase(database) && database.FindTable(table.Table, index) &&
           database.Table(size_t(index)) == cursor->Table();
  };
  // A table a statement names, by its cursor once the statement opened it; else by its name,
  // since a data change writes through a cursor of its own (and a statement prepared on the
  // table's old structure is no use after the work that needs the table alone either).
  auto sourceOnTable = [&](const TSourceTable& source) {
    if (source.Cursor != nullptr) return onTable(source.Cursor);
    if (hold == TTableHold::Exclusive && !source.Exclusive) return false;
    if (!SameText(source.TableName, table.Table)) return false;
    if (source.Database != nullptr) return inDatabase(*source.Database);
    // This name is not a path, so it is matched against the memory databases the session has open.
    if (source.DatabaseName == "Memory") {
      return std::any_of(databases_.begin(), databases_.end(), [&](const auto& item) {
        return item.second.Database->IsMemory() && inDatabase(*item.second.Database);
      });
    }
    // Any other name is taken as a directory path, and the answer is cached per name. A table in
    // memory cannot match here.
    const auto known = inDirectory.find(source.DatabaseName);
    if (known != inDirectory.end()) return known->second;
    return inDirectory[source.DatabaseName] =
               !table.Memory && !table.Directory.empty() &&
               CanonicalDirectory(source.DatabaseName) == table.Directory;
  };
  TFirstError errors;
  bool closed = false;
  auto forgetLocks = [&](const TDataDirectory& database, const std::string& key) {
    // What was noted of the table's locks goes as on the close of the client's last cursor.
    for (auto& [handle, entry] : databases_) {
      if (entry.Database == &database) entry.ReleasedLocks.erase(key);
    }
  };
  for (auto& item : cursors_) {
    TDataCursor& cursor = *item.second;
    if (!onTable(&cursor)) continue;
    // Read while the cursor is still open on its table; the note below needs the name after the
    // close.
    const std::string name = cursor.Table()->Name();
    forgetLocks(cursor.Database(), ReleasedLocksKey(*cursor.Table()));
    errors.Run([&] { cursor.Close(); });
    // The zero says that no statement stands behind this handle, so ForgetClosedWhileLost removes
    // this note alone.
    closedWhileLost_[item.first] = {name, 0};
    closed = true;
  }
  for (auto& [handle, entry] : statements_) {
    if (!entry.Statement) continue;
    TQueryStatement& statement = *entry.Statement;
    TDataCursor* result = statement.GetResultCursor();
    const bool resultOnTable = onTable(result);
    std::string name;
    if (resultOnTable) {
      name = result->Table()->Name();
      forgetLocks(result->Database(), ReleasedLocksKey(*result->Table()));
    } else if (const TSourceTable* source =
                   statement.Query ? FindSourceTable(*statement.Query, sourceOnTable) : nullptr) {
      // Copied, because the source table belongs to the query that ForgetPreparedStatement is
      // about to drop.
      name = source->TableName;
    } else {
      continue;
    }
    // Taken now, as the result cursor goes with the prepared statement.
    const uint32_t resultHandle = result != nullptr ? result->Handle() : 0;
    // The statement lets go of everything its text made: its result, its cursors and the tables
    // they kept open. The client prepares it again.
    errors.Run([&] { statement.ForgetPreparedStatement(); });
    // Both handles the client may use are noted, each naming the statement. Statement 12 with
    // result 15 gives notes for 12 and 15, both with Statement 12, so that letting go of 12 later
    // clears the pair.
    closedWhileLost_[handle] = {name, handle};
    if (resultHandle != 0) closedWhileLost_[resultHandle] = {name, handle};
    closed = true;
  }
  // A database opened to keep its tables open keeps the table's object, with its files and
  // shared locks, once the cursors and statements above let go of it (or after the client
  // closed its own): it goes too. No handle of the client's names it; its next open makes it
  // again. An exclusive object is never kept, so an ordinary open has nothing to free here.
  if (hold == TTableHold::Any) {
    for (auto& [handle, entry] : databases_) {
      TDataDirectory& database = *entry.Database;
      if (!inDatabase(database)) continue;
      // The call stands to the left of the || so that it runs even when closed is already true.
      errors.Run([&] { closed = database.ReleaseKeptTable(table.Table) || closed; });
    }
  }
  errors.Rethrow();
  return closed;
}

// Gives the name of the table whose closing affected this handle, or null. The pointer holds until
// the note is forgotten.
const std::string* TServerSession::ClosedWhileLost(uint32_t handle) const {
  const auto it = closedWhileLost_.find(handle);
  return it == closedWhileLost_.end() ? nullptr : &it->second.Table;
}

// A note that names another handle, or zero, as its statement is removed alone. One that names
// itself belongs to a statement, and all notes of that statement go, its result cursor's included.
void TServerSession::ForgetClosedWhileLost(uint32_t handle) {
  if (closedWhileLost_.empty()) return;
  const auto it = closedWhileLost_.find(handle);
  if (it == closedWhileLost_.end()) return;
  if (it->second.Statement != handle) {
    closedWhileLost_.erase(it);
    return;
  }
  std::erase_if(closedWhileLost_,
                [&](const auto& item) { return item.second.Statement == handle; });
}

// Goes by the present state of each directory, not by TransactionLost.
std::vector<uint32_t> TServerSession::OpenTransactions() const {
  std::vector<uint32_t> open;
  for (const auto& [handle, entry] : databases_) {
    if (entry.Database->InTransaction()) open.push_back(handle);
  }
  return open;
}

// Opening a database again finds the same entry: the new rights replace the old ones and Opens
// goes up, so two opens need two calls of CloseDatabase before the entry goes.
void TServerSession::AddDatabase(TDataDirectory& database, uint32_t rights) {
  TSessionDatabase& entry = databases_[database.Handle()];
  entry.Database = &database;
  entry.Rights = rights;
  ++entry.Opens;
}

void TServerSession::CloseDatabase(uint32_t handle) {
  const auto it = databases_.find(handle);
  if (it == databases_.end()) return;
  // Kept aside because the entry may be erased before the engine session is told at the end.
  TDataDirectory* database = it->second.Database;
  if (--it->second.Opens <= 0) {
    // Statements and cursors of the database go before it does.
    FreeStatementsOf(database);
    for (auto c = cursors_.begin(); c != cursors_.end();) {
      if (&c->second->Database() == database) c = cursors_.erase(c);
      else ++c;
    }
    databases_.erase(it);
  }
  // Runs on each close, not just the last: with Opens at 2, the first call lowers it to 1, leaves
  // cursors and statements alone and still comes here.
  engineSession_->CloseDatabase(database);
}

// Looks among the client's own cursors first, then asks each statement for its current result, so
// a handle of a result that has since been replaced gives null.
TDataCursor* TServerSession::FindCursor(uint32_t handle) {
  if (!TSafeObject::IsValidHandle(handle)) return nullptr;
  const auto it = cursors_.find(handle);
  if (it != cursors_.end()) return it->second.get();
  // A statement's result cursor, looked up afresh each time: a new run replaces it.
  for (auto& [key, entry] : statements_) {
    TDataCursor* result = entry.Statement ? entry.Statement->GetResultCursor() : nullptr;
    if (result != nullptr && result->Handle() == handle) return result;
  }
  return nullptr;
}

// Counts each refusal but writes at most one entry per ObjectLimitLogSeconds, so a client that
// keeps trying cannot flood the log. The first refusal is logged with 1; if four more fall within
// the interval, the next one after it is logged with 5. Object and memory refusals have separate
// logs, so one does not silence the other.
void TServerSession::LogRefusal(TRefusalLog& log, const std::string& text) {
  ++log.Refusals;
  const auto now = std::chrono::steady_clock::now();
  // LoggedAt means nothing before the first entry, hence the flag. The steady clock keeps the
  // interval right when the system time is changed.
  if (log.Logged && now - log.LoggedAt < std::chrono::seconds(ObjectLimitLogSeconds)) return;
  log.Logged = true;
  log.LoggedAt = now;
  TLogContext context;
  context.UserName = UserName;
  context.ClientAddress = LastAddress;
  context.SessionId = Handle();
  Server().LogEvent(lcWarning, leRequestError,
                    text + "; " + std::to_string(std::exchange(log.Refusals, 0)) +
                        " refused since the last entry",
                    context);
}

// To be called before an object is added: with a limit of 100, a session that already counts 100
// is refused. The count comes first because the memory check may move results to disk.
void TServerSession::CheckObjectRoom(int64_t bytes) {
  const int32_t limit = Server().Settings().SessionObjectLimit;
  if (ObjectCount() >= limit) {
    const std::string text =
        std::string(SSessionObjectLimit) + " (" + std::to_string(limit) + ")";
    LogRefusal(objectRefusals_, text);
    GetDataEngine().RaiseError(TABRA_REMOTESESSIONOBJECTS,
                               {.User = UserName, .Message = std::to_string(limit)});
  }
  if (!WithinMemoryLimit(bytes)) RefuseMemory();
}

// More than a test: when the bytes do not fit, the results of all statements are moved to disk and
// the sum is taken again. The setting is in KB, so 1024 allows 1048576 bytes; 1000000 held and
// 50000 more exceed it and start the move.
bool TServerSession::WithinMemoryLimit(int64_t more) {
  const int64_t limit = Server().Settings().SessionMemoryLimit * 1024;
  if (HeldBytes() + more <= limit) return true;
  // What can go to disk goes there first: the rows of results held in memory.
  for (auto& [handle, entry] : statements_) {
    if (entry.Statement) entry.Statement->MoveResultsToDisk();
  }
  return HeldBytes() + more <= limit;
}

// Summed afresh on each call, so there is no running total to keep in step when a cursor or
// statement changes. The text counts by capacity, which is what it occupies.
int64_t TServerSession::HeldBytes() const {
  int64_t bytes = 0;
  for (const auto& [handle, cursor] : cursors_) bytes += EstimatedCursorBytes(*cursor);
  for (const auto& [handle, entry] : statements_) {
    bytes += int64_t(sizeof(TSessionStatement) + sizeof(TDirectoryStatementDatabase) +
                     sizeof(TStatementAccess)) +
             int64_t(entry.Text.capacity());
    if (entry.Statement) bytes += entry.Statement->EstimatedBytes();
  }
  return bytes;
}

// The statement's present rows are added back, as a new result may take their place. With a limit
// of 1024000 bytes and 600000 held, 200000 of them these rows, the room is 624000. It can be
// negative when the session is over its limit.
int64_t TServerSession::ResultRoom(const TQueryStatement& statement) const {
  return Server().Settings().SessionMemoryLimit * 1024 - HeldBytes() +
         statement.ResultRowsBytes();
}

// Callers count on RaiseError not returning: AddStatement would otherwise hand out a reference to
// an entry that undo has erased.
void TServerSession::RefuseMemory() {
  const std::string limit = std::to_string(Server().Settings().SessionMemoryLimit);
  LogRefusal(memoryRefusals_, std::string(SSessionMemoryLimit) + " (" + limit + " KB)");
  GetDataEngine().RaiseError(TABRA_REMOTESESSIONMEMORY, {.User = UserName, .Message = limit});
}

// For objects whose size is known only once they exist. The undo comes before the refusal, because
// the refusal leaves by an error.
void TServerSession::CheckMemoryAfter(const std::function<void()>& undo) {
  if (WithinMemoryLimit(0)) return;
  undo();
  RefuseMemory();
}

// The check comes before the cursor enters the map, so on a refusal the unique_ptr frees it and
// the session is unchanged. The reference stays good after the move, which passes on the pointer
// and not the object.
TDataCursor& TServerSession::AddCursor(std::unique_ptr<TDataCursor> cursor) {
  CheckObjectRoom(EstimatedCursorBytes(*cursor));
  TDataCursor& c = *cursor;
  cursors_[c.Handle()] = std::move(cursor);
  return c;
}

// A statement's result cursor is the statement's to free.
void TServerSession::FreeCursor(uint32_t handle) {
  ForgetClosedWhileLost(handle);
  cursors_.erase(handle);
}

TSessionStatement* TServerSession::StatementOfResult(const TDataCursor& cursor) {
  for (auto& [key, entry] : statements_) {
    if (entry.Statement && entry.Statement->GetResultCursor() == &cursor) return &entry;
  }
  return nullptr;
}

// The rights the database was opened with bind the client's own cursors and live results on a
// database outside memory. A cursor of its own whose database is not open in the session gets 0,
// no rights at all.
uint32_t TServerSession::RightsOf(const TDataCursor& cursor) {
  if (TSessionStatement* statement = StatementOfResult(cursor)) {
    const TSessionDatabase* db = FindDatabase(statement->DatabaseHandle);
    if (!statement->Statement->ResultLive || db == nullptr || db->Database->IsMemory()) {
      return AllDatabaseRights;
    }
    return db->Rights;
  }
  const auto it = databases_.find(cursor.Database().Handle());
  return it == databases_.end() ? 0 : it->second.Rights;
}

// True when no other cursor the client has open, live statement results included, is on the same
// table object; a cursor without a table passes as well.
bool TServerSession::FirstOnTable(const TDataCursor& cursor) {
  const TDataTable* table = cursor.Table();
  if (table == nullptr) return true;
  // A cursor closed while the connection was lost is open for the client until it lets go.
  for (const auto& [handle, closed] : closedWhileLost_) {
    // Notes of statements themselves are skipped, as their handles are not cursors. The others are
    // compared by database and noted name, because a closed cursor cannot be matched by its table
    // object as the open ones below are.
    const TDataCursor* c = closed.Statement != handle ? FindCursor(handle) : nullptr;
    if (c != nullptr && c != &cursor && &c->Database() == &cursor.Database() &&
        SameText(closed.Table, table->Name()))
      return false;
  }
  auto other = [&](const TDataCursor* c) {
    return c != nullptr && c != &cursor && c->IsOpen() && c->Table() == table;
  };
  for (const auto& [handle, c] : cursors_) {
    if (other(c.get())) return false;
  }
  for (const auto& [handle, entry] : statements_) {
    if (entry.Statement && entry.Statement->ResultLive && other(entry.Statement->GetResultCursor()))
      return false;
  }
  return true;
}

TSessionStatement::TSessionStatement() = default;
TSessionStatement::~TSessionStatement() {
  // The statement unregisters from its statement database, so it goes first.
  Statement.reset();
  // Access was built on Files and refers to it, so it goes before Files.
  Access.reset();
  Files.reset();
}
// A move passes on the pointers while the objects stay where they are, so the addresses Statement
// and Access hold of each other and of Files remain valid.
TSessionStatement::TSessionStatement(TSessionStatement&&) noexcept = default;
TSessionStatement& TSessionStatement::operator=(TSessionStatement&&) noexcept = default;

TSessionStatement* TServerSession::FindStatement(uint32_t handle) {
  if (!TSafeObject::IsValidHandle(handle)) return nullptr;
  const auto it = statements_.find(handle);
  return it == statements_.end() ? nullptr : &it->second;
}

// The handle must be one that FindDatabase knows, since its entry is used without a test. Files is
// made first because the statement and its access object are both built on it.
TSessionStatement& TServerSession::AddStatement(uint32_t databaseHandle) {
  CheckObjectRoom(0);
  TSessionDatabase* db = FindDatabase(databaseHandle);
  TSessionStatement entry;
  entry.DatabaseHandle = databaseHandle;
  entry.Files = std::make_unique<TDirectoryStatementDatabase>(*db->Database);
  entry.Statement = std::make_unique<TQueryStatement>(entry.Files.get());
  entry.Access = std::make_unique<TStatementAccess>(*this, *entry.Files);
  entry.Statement->SetTableResolver(entry.Access.get());
  // Read before the move below, which leaves the local entry's Statement empty.
  const uint32_t handle = entry.Statement->Handle();
  TSessionStatement& added = statements_.emplace(handle, std::move(entry)).first->second;
  // The statement's size could not be counted beforehand, so CheckObjectRoom was given 0 and the
  // limit is tested again here; on a refusal the new entry is taken out.
  CheckMemoryAfter([&] { statements_.erase(handle); });
  return added;
}

// Forgetting by the statement's handle also clears the note of its result cursor, which goes with
// the statement.
void TServerSession::FreeStatement(uint32_t handle) {
  ForgetClosedWhileLost(handle);
  statements_.erase(handle);
}

// A statement and its result cursor count as one object, in either order: with statement 12 and
// result 15, (12, 15) and (15, 12) are both true.
bool TServerSession::SameObject(uint32_t a, uint32_t b) {
  if (a == b) return true;
  auto resultOf = [&](uint32_t handle) -> uint32_t {
    const TSessionStatement* entry = FindStatement(handle);
    const TDataCursor* result =
        entry != nullptr && entry->Statement ? entry->Statement->GetResultCursor() : nullptr;
    return result != nullptr ? result->Handle() : 0;
  };
  const uint32_t resultA = resultOf(a);
  const uint32_t resultB = resultOf(b);
  // Zero stands for "no result" and is ruled out, or a handle of 0 would match any statement
  // without one.
  return (resultA != 0 && resultA == b) || (resultB != 0 && resultB == a);
}

// Statements whose database can no longer be found go too, along with those of the given database.
void TServerSession::FreeStatementsOf(const TDataDirectory* database) {
  for (auto it = statements_.begin(); it != statements_.end();) {
    const TSessionDatabase* db = FindDatabase(it->second.DatabaseHandle);
    if (db == nullptr || db->Database == database) it = statements_.erase(it);
    else ++it;
  }
}

}  // namespace tb
