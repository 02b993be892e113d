/*
 * Serves the requests of one client connection: session set-up and tear-down, dispatch by request
 * code, and the first group of session requests. ProcessRequest is the way in; it checks whether
 * the request may run now, then hands it either to connect, reconnect, login and logout or to a
 * handler from the dispatch table. Handlers read their parameters from Request in wire order,
 * write their results to Reply, and report failure through ReplyCode or a raised engine error.
 * Session is the shared state: it is null until a connect or reconnect sets it and again after
 * logout, and what must survive the connection lives in it, not in the thread. When the connection
 * closes, transactions and locks are released before the session is detached.
 */
#include "server/serverthread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/querystmt.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/engineutil.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "server/clientfiles.h"
#include "server/dataserver.h"
#include "server/serversession.h"

namespace tb {

namespace {

// The edition text of the connect reply: 14 characters, read and not acted on by clients.
constexpr const char* EditionText = "Server Edition";
// Checked at compile time, so an edit that changes the length of the text does not build.
static_assert(std::char_traits<char>::length(EditionText) == 14);
// What the connect reply tells clients of 4.23 or later.
constexpr int32_t ServerLevel = 3;
// A reconnect waits this long, in steps of 200 ms, for the old connection to let go.
constexpr int ReconnectWaitSteps = 50;
// With 50 steps of 200 ms, a reconnect waits at most about 10 seconds for the old connection.
constexpr auto ReconnectWaitStep = std::chrono::milliseconds(200);

using THandler = void (TServerThread::*)();

// Pairs a request code with the member function that serves it. Handlers take no arguments and
// return nothing, because parameters and results travel through Request and Reply.
struct TDispatchRow {
  uint16_t Code;
  THandler Handler;
};

// Requests a logged-in client may make; a code without a row is answered 11308. Connect,
// reconnect, ping and login are dispatched before this table.
constexpr TDispatchRow kDispatch[] = {
    {REQUEST_SESSIONPARAMS, &TServerThread::DoSessionParams},
    {REQUEST_DELALLMEMTABLES, &TServerThread::DoDeleteAllMemoryTables},
    {REQUEST_GETTABLENAMES, &TServerThread::DoGetTableNames},
    {REQUEST_OPENDATADIR, &TServerThread::DoOpenDatabase},
    {REQUEST_CLOSEDATADIR, &TServerThread::DoCloseDatabase},
    {REQUEST_ADDPASSWORD, &TServerThread::DoAddPassword},
    {REQUEST_DELPASSWORD, &TServerThread::DoRemovePassword},
    {REQUEST_DELALLPASSWORDS, &TServerThread::DoRemoveAllPasswords},
    {REQUEST_CREATECURSOR, &TServerThread::DoCreateCursor},
    {REQUEST_OPENCURSOR, &TServerThread::DoOpenCursor},
    {REQUEST_CLOSECURSOR, &TServerThread::DoCloseCursor},
    {REQUEST_FREECURSOR, &TServerThread::DoFreeCursor},
    {REQUEST_SETINDEXNAME, &TServerThread::DoSetIndexName},
    {REQUEST_SETTOBEGIN, &TServerThread::DoSetToBegin},
    {REQUEST_SETTOEND, &TServerThread::DoSetToEnd},
    {REQUEST_GETNEXTRECORD, &TServerThread::DoGetNextRecord},
    {REQUEST_GETPRIORRECORD, &TServerThread::DoGetPriorRecord},
    {REQUEST_FIND, &TServerThread::DoFind},
    {REQUEST_LOCATE, &TServerThread::DoLocate},
    {REQUEST_SETRANGE, &TServerThread::DoSetRange},
    {REQUEST_CHANGEPASSWORD, &TServerThread::DoChangePassword},
    {REQUEST_GETDBNAMES, &TServerThread::DoGetDatabaseNames},
    {REQUEST_GETPROCNAMES, &TServerThread::DoGetProcedureNames},
    {REQUEST_GETDBUSER, &TServerThread::DoGetDatabaseUser},
    {REQUEST_GETSERVERNAME, &TServerThread::DoGetServerName},
    {REQUEST_GETSERVERDESC, &TServerThread::DoGetServerDescription},
    {REQUEST_GETDATETIME, &TServerThread::DoGetDateTime},
    {REQUEST_GETUTCDATETIME, &TServerThread::DoGetUtcDateTime},
    {REQUEST_READNEXTRECORDBLOCK, &TServerThread::DoReadNextRecordBlock},
    {REQUEST_READPRIORRECORDBLOCK, &TServerThread::DoReadPriorRecordBlock},
    {REQUEST_READFIRSTRECORDBLOCK, &TServerThread::DoReadFirstRecordBlock},
    {REQUEST_READLASTRECORDBLOCK, &TServerThread::DoReadLastRecordBlock},
    {REQUEST_STARTTRANS, &TServerThread::DoStartTransaction},
    {REQUEST_COMMITTRANS, &TServerThread::DoCommitTransaction},
    {REQUEST_ROLLBACKTRANS, &TServerThread::DoRollbackTransaction},
    {REQUEST_TABLEEXISTS, &TServerThread::DoTableExists},
    {REQUEST_TABLESIZE, &TServerThread::DoTableSize},
    {REQUEST_SETTORECNO, &TServerThread::DoSetToRecNo},
    {REQUEST_SETTOCURSOR, &TServerThread::DoSetToCursor},
    {REQUEST_GETCURRECORD, &TServerThread::DoGetCurrentRecord},
    {REQUEST_CLONECURRECORD, &TServerThread::DoCloneCurrentRecord},
    {REQUEST_APPENDRECORD, &TServerThread::DoAppendRecord},
    {REQUEST_MODIFYRECORD, &TServerThread::DoModifyRecord},
    {REQUEST_DELETERECORD, &TServerThread::DoDeleteRecord},
    {REQUEST_CANCELRECORD, &TServerThread::DoCancelRecord},
    {REQUEST_FLUSHBUFFERS, &TServerThread::DoFlushBuffers},
    {REQUEST_FLUSHOSBUFFERS, &TServerThread::DoFlushOSBuffers},
    {REQUEST_REFRESH, &TServerThread::DoRefresh},
    {REQUEST_SETTOBOOKMARK, &TServerThread::DoSetToBookmark},
    {REQUEST_RESETRANGE, &TServerThread::DoResetRange},
    {REQUEST_LOCKTABLE, &TServerThread::DoLockTable},
    {REQUEST_UNLOCKTABLE, &TServerThread::DoUnlockTable},
    {REQUEST_UNLOCKRECORD, &TServerThread::DoUnlockRecord},
    {REQUEST_LOCKSEMAPHORE, &TServerThread::DoLockSemaphore},
    {REQUEST_UNLOCKSEMAPHORE, &TServerThread::DoUnlockSemaphore},
    {REQUEST_OPENBLOB, &TServerThread::DoOpenBlob},
    {REQUEST_FREEBLOB, &TServerThread::DoFreeBlob},
    {REQUEST_FREEALLBLOBS, &TServerThread::DoFreeAllBlobs},
    {REQUEST_GETBLOB, &TServerThread::DoGetBlob},
    {REQUEST_PUTBLOB, &TServerThread::DoPutBlob},
    {REQUEST_TRUNCATEBLOB, &TServerThread::DoTruncateBlob},
    {REQUEST_GETBLOBSIZE, &TServerThread::DoGetBlobSize},
    {REQUEST_CREATESTMT, &TServerThread::DoCreateStatement},
    {REQUEST_PREPARESTMT, &TServerThread::DoPrepareStatement},
    {REQUEST_EXECUTESTMT, &TServerThread::DoExecuteStatement},
    {REQUEST_FREESTMT, &TServerThread::DoFreeStatement},
    {REQUEST_READABSOLUTERECORDBLOCK, &TServerThread::DoReadAbsoluteRecordBlock},
    {REQUEST_READBOOKMARKRECORDBLOCK, &TServerThread::DoReadBookmarkRecordBlock},
    {REQUEST_REFRESHRECORDBLOCK, &TServerThread::DoRefreshRecordBlock},
    {REQUEST_ADDRECORDBLOCK, &TServerThread::DoAddRecordBlock},
    {REQUEST_UPDATERECORDBLOCK, &TServerThread::DoUpdateRecordBlock},
    {REQUEST_DELETERECORDBLOCK, &TServerThread::DoDeleteRecordBlock},
    {REQUEST_BACKUP, &TServerThread::DoBackup},
    {REQUEST_BACKUPINFO, &TServerThread::DoBackupInfo},
    {REQUEST_RESTORE, &TServerThread::DoRestore},
    {REQUEST_GETDATAHEADER, &TServerThread::DoGetDataHeader},
    {REQUEST_CREATETABLE, &TServerThread::DoCreateTable},
    {REQUEST_ALTERTABLE, &TServerThread::DoAlterTable},
    {REQUEST_REPAIRTABLE, &TServerThread::DoRepairTable},
    {REQUEST_UPGRADETABLE, &TServerThread::DoUpgradeTable},
    {REQUEST_EMPTYTABLE, &TServerThread::DoEmptyTable},
    {REQUEST_DELETETABLE, &TServerThread::DoDeleteTable},
    {REQUEST_RENAMETABLE, &TServerThread::DoRenameTable},
    {REQUEST_OPTIMIZETABLE, &TServerThread::DoOptimizeTable},
    {REQUEST_COPYTABLE, &TServerThread::DoCopyTable},
    {REQUEST_IMPORTTABLE, &TServerThread::DoImportTable},
    {REQUEST_EXPORTTABLE, &TServerThread::DoExportTable},
    {REQUEST_LOADFROMSTREAM, &TServerThread::DoLoadFromStream},
    {REQUEST_SAVETOSTREAM, &TServerThread::DoSaveToStream},
    {REQUEST_ADDPRIMARYINDEX, &TServerThread::DoAddPrimaryIndex},
    {REQUEST_ADDSECONDARYINDEX, &TServerThread::DoAddSecondaryIndex},
    {REQUEST_DELETEINDEX, &TServerThread::DoDeleteIndex},
    {REQUEST_DELETEALLINDEXES, &TServerThread::DoDeleteAllIndexes},
    {REQUEST_TEXTINDEXPARAMS, &TServerThread::DoTextIndexParams},
    {REQUEST_ADDEXPRFILTER, &TServerThread::DoAddExpressionFilter},
    {REQUEST_ADDCALLBACKFILTER, &TServerThread::DoAddCallbackFilter},
    {REQUEST_DROPFILTER, &TServerThread::DoDropFilter},
    {REQUEST_ACTIVATEFILTER, &TServerThread::DoActivateFilter},
    {REQUEST_DEACTIVATEFILTER, &TServerThread::DoDeactivateFilter},
    {REQUEST_SAVERESULT, &TServerThread::DoSaveResult},
    {REQUEST_PROCEDURE, &TServerThread::DoProcedure},
};

}  // namespace

TServerThread::TServerThread(TDataServer& server, std::unique_ptr<TTcpSocket> socket)
    : TBaseThread(server, std::move(socket)) {}

// The cast is unchecked and relies on the server giving this thread sessions of type
// TServerSession. A null Session stays null, so code that can run before connect or after logout
// must test the result; the request handlers use it directly.
TServerSession* TServerThread::ServerSession() const {
  return static_cast<TServerSession*>(Session);
}

void TServerThread::InitConnection() { TBaseThread::InitConnection(); }

// Also runs after a logout or a refused connect. Session is null then, so nothing is released
// here.
void TServerThread::CloseConnection() {
  // Before the session is kept for a reconnect: nobody else waits for a client that is gone.
  if (TServerSession* session = ServerSession(); session != nullptr) {
    // Builds the callback that logs one database, with the wording fixed beforehand. The captured
    // pointer is only valid because the callers pass string literals.
    auto lost = [this](const char* what) {
      return [this, what](const TSessionDatabase& entry) {
        Log(lcWarning, leDisconnect,
            std::string(what) + " on database [" + entry.Database->Name() +
                "], connection lost");
      };
    };
    // A failure while releasing is logged and goes no further, because EndSession and the base
    // class's close below must still run; otherwise the session would stay tied to a dead
    // connection.
    try {
      session->ReleaseForLostConnection(lost("Transaction rolled back"), lost("Locks released"));
    } catch (const std::exception& e) {
      Log(lcError, leDisconnect,
          std::string("Internal error releasing a lost connection's locks [") + e.what() + "]");
    }
  }
  // The session is detached here, not removed, so that a client that has logged in can come back
  // for it by its handle.
  EndSession("Connection closed",
             [this](TBaseSession* session) { Server().DetachSession(session); });
  TBaseThread::CloseConnection();
}

// Finds the handle a request works on without consuming it, so the handler still reads its
// parameters from the start. Returns 0 when the code names no handle or when the first parameter
// is not exactly four bytes long.
uint32_t TServerThread::NamedHandle(uint16_t code) const {
  // The two comparisons by range depend on the numeric order of the request codes. A new code that
  // falls into either range has its first parameter taken for a handle if it is four bytes long.
  const bool namesHandle = code == REQUEST_GETTABLENAMES || code == REQUEST_CLOSEDATADIR ||
                           (code >= REQUEST_STARTTRANS && code <= REQUEST_SAVERESULT) ||
                           code >= REQUEST_READNEXTRECORDBLOCK;
  const std::string_view first = namesHandle ? Request.PeekParamView() : std::string_view();
  uint32_t handle = 0;
  // Copied bytewise because the view into the message need not be aligned for a 32-bit read.
  if (first.size() == sizeof handle) std::memcpy(&handle, first.data(), sizeof handle);
  return handle;
}

// Decides whether a request that arrives while another is still being served must be refused.
// serving_ holds one handle per request in progress, so it is empty for an ordinary request. For
// example, while statement 7 is running, a request on its result cursor 9 is refused, since
// SameObject(7, 9) holds; one on an unrelated cursor 12 goes through.
bool TServerThread::RefusedWhileCallingBack(uint16_t code, uint32_t named) {
  if (serving_.empty() || code == REQUEST_PING) return false;
  // These two are refused whatever they name: they take away the session or a database that the
  // outer request may still be using.
  if (code == REQUEST_LOGOUT || code == REQUEST_CLOSEDATADIR) return true;
  TServerSession* session = ServerSession();
  if (named == 0 || session == nullptr) return false;
  return std::any_of(serving_.begin(), serving_.end(), [&](uint32_t busy) {
    // An entry of 0 stands for a request in progress that named no handle, so it blocks nothing.
    return busy != 0 && session->SameObject(busy, named);
  });
}

// Serves one request, possibly nested inside another on the same thread. The order matters: the
// refusal check comes before the push, since otherwise a request would collide with its own entry
// in serving_.
void TServerThread::ProcessRequest(uint16_t code) {
  const uint32_t named = NamedHandle(code);
  if (RefusedWhileCallingBack(code, named)) return InvalidRequest();
  serving_.push_back(named);
  // Pops on every way out, an exception included. An entry left behind would make later requests
  // look nested and have logout refused for good.
  auto served = ScopeExit([this] { serving_.pop_back(); });
  TServerSession* session = ServerSession();
  const bool loggedIn = session != nullptr && TSafeObject::IsValidObject(session) &&
                        !session->UserName.empty();
  // The transactions open before the request are noted so that the check at the end can tell which
  // of them it ended. Before login the list stays empty and that check does nothing.
  const std::vector<uint32_t> open =
      loggedIn ? session->OpenTransactions() : std::vector<uint32_t>();
  DispatchRequest(code,
                  {.Connect = [this] { DoConnect(); },
                   .Reconnect = [this] { DoReconnect(); },
                   .Login = [this] { DoLogin(); },
                   .Logout = [this] { DoLogout(); }},
                  [&] {
                    // The table is scanned in full, so if a code had two rows the later one would
                    // win.
                    THandler handler = nullptr;
                    for (const TDispatchRow& row : kDispatch) {
                      if (row.Code == code) handler = row.Handler;
                    }
                    if (handler == nullptr) return InvalidRequest();
                    // Must come before the handler: it raises an error for work that relied on a
                    // lost transaction, and the handler then never runs.
                    RefuseLostTransactionWork(code);
                    (this->*handler)();
                  });
  // A transaction that a failed request ended (a commit that gave up waiting for its locks, and
  // rolled back) while the client was gone: the client never hears of the failure, so the
  // transaction counts as lost, as one still open when the connection closes does.
  if (open.empty() || ReplyCode == 0 || Session != session || !ConnectionGone()) return;
  // Session still equals the pointer taken at the start, so a logout has not freed the session
  // meanwhile. Each handle is looked up again because the request may have closed that database;
  // one that is still in its transaction is left for CloseConnection to roll back.
  for (const uint32_t handle : open) {
    TSessionDatabase* entry = session->FindDatabase(handle);
    if (entry != nullptr && !entry->Database->InTransaction()) entry->TransactionLost = true;
  }
}

// Stops a client from writing as if its transaction were still open after the server rolled it
// back. Requests that do not write pass, and so do those on databases whose transaction was not
// lost. Needs a session, which the caller guarantees by running it only for requests from the
// dispatch table.
void TServerThread::RefuseLostTransactionWork(uint16_t code) {
  TServerSession& session = *ServerSession();
  // Leaves early in the usual case, which also spares the copy of the whole request message below.
  const bool anyLost = std::any_of(session.Databases().begin(), session.Databases().end(),
                                   [](const auto& d) { return d.second.TransactionLost; });
  if (!anyLost) return;
  // The handle the request names, read from a copy: the handler reads the request itself.
  TRemoteMessage peek = Request;
  TSessionDatabase* entry = nullptr;
  switch (code) {
    case REQUEST_APPENDRECORD:
    case REQUEST_MODIFYRECORD:
    case REQUEST_DELETERECORD:
    case REQUEST_ADDRECORDBLOCK:
    case REQUEST_UPDATERECORDBLOCK:
    case REQUEST_DELETERECORDBLOCK: {
      // For an unknown cursor, entry stays null and nothing is raised here; the handler deals with
      // the bad handle itself.
      TDataCursor* cursor = session.FindCursor(peek.ReadValue<uint32_t>());
      if (cursor != nullptr) entry = session.DatabaseOf(*cursor);
      break;
    }
    case REQUEST_EXECUTESTMT: {
      TSessionStatement* statement = session.FindStatement(peek.ReadValue<uint32_t>());
      // Unknown or unprepared statements are likewise left to the handler.
      if (statement == nullptr || !statement->Statement) return;
      entry = session.FindDatabase(statement->DatabaseHandle);
      if (entry == nullptr || !entry->TransactionLost) return;
      // The statement kind decides. A SELECT runs and leaves the mark alone. START TRANSACTION and
      // ROLLBACK clear it, since the client no longer counts on the old transaction. Other kinds,
      // such as an UPDATE, are refused and leave the mark set, so they fail again until the client
      // ends the transaction.
      switch (statement->Statement->StatementKind) {
        case TStatementKind::Select:
          return;
        case TStatementKind::StartTransaction:
        case TStatementKind::Rollback:
          entry->TransactionLost = false;
          return;
        case TStatementKind::Commit:
          // Cleared before the error is raised, because nothing after the raise runs. The client
          // thus hears of the loss once: its first COMMIT fails, and a statement after that is no
          // longer refused here.
          entry->TransactionLost = false;
          RaiseLostTransaction(*entry);
        default:
          break;
      }
      break;
    }
    default:
      return;
  }
  if (entry != nullptr && entry->TransactionLost) RaiseLostTransaction(*entry);
}

void TServerThread::RaiseLostTransaction(const TSessionDatabase& entry) {
  GetDataEngine().RaiseError(TABRA_REMOTEUNKNOWN,
                             {.Database = entry.Database->Name(), .Message = SLostTransaction});
}

// For work that needs the table alone, so no kind of hold is spared, unlike in
// FreeLostExclusiveHolds. The table is identified by its files, which also finds sessions that
// opened it through another database object.
void TServerThread::TakeTableFromLostConnections(const TDataDirectory& database,
                                                 const std::string& table) {
  Server().CloseTableOfLostConnections(TTableFiles::Of(database, table));
}

// Ordinary cursors that waiting sessions have on the table stay open; only holds that keep
// everyone else out are given up.
bool TServerThread::FreeLostExclusiveHolds(const TDataDirectory& database,
                                           const std::string& table) {
  return Server().CloseTableOfLostConnections(TTableFiles::Of(database, table),
                                              TTableHold::Exclusive);
}

// Runs `open` and, if access was denied because of a hold that could be freed, runs it once more.
// `open` may therefore be called twice and must leave nothing behind when it fails.
void TServerThread::OpenFreeingLostExclusiveHolds(const std::function<void()>& open,
                                                  const std::function<bool()>& freeHolds) {
  try {
    open();
    return;
  } catch (const ETabraEngineError& e) {
    // freeHolds is called only for the access error, so other failures cost no waiting session its
    // holds. When it frees nothing, a second try would meet the same refusal, and the first error
    // is passed on.
    if (e.ErrorCode() != TABRA_OSEACCES || !freeHolds()) throw;
  }
  // Outside the try block, so a second failure goes straight to the caller and there is no third
  // attempt.
  open();
}

// Tells a returning client that its cursor or statement was closed while it was away. Requests
// that open, prepare or give up the object clear the note and proceed. Any other request fails and
// leaves the note in place, so repeated fetches keep failing until the client reacts.
void TServerThread::RefuseClosedWhileLost(uint32_t handle) {
  TServerSession& session = *ServerSession();
  const std::string* table = session.ClosedWhileLost(handle);
  if (table == nullptr) return;
  switch (RequestCode) {
    case REQUEST_OPENCURSOR:
    case REQUEST_CLOSECURSOR:
    case REQUEST_FREECURSOR:
    case REQUEST_PREPARESTMT:
    case REQUEST_FREESTMT:
      session.ForgetClosedWhileLost(handle);
      return;
    default:
      GetDataEngine().RaiseError(
          TABRA_REMOTEUNKNOWN,
          {.Table = *table, .Message = Format(SClosedWhileLost, {*table})});
  }
}

// --- Connect, reconnect, login, logout ------------------------------------------------------------

void TServerThread::DoConnect() {
  // The reads follow the order of the parameters on the wire. They come before AddSession because
  // attaching the session copies the identity, thread value and encrypted flag from this thread.
  ClientVersion = Request.ReadValue<int64_t>();
  Encrypted = Request.ReadFlag();
  ClientIdentity = Request.ReadText();
  ClientThreadValue = Request.ReadValue<uint32_t>();
  TDataServer& server = Server();
  // The connection is closed only after the reply has gone out, so the client still receives the
  // reason.
  auto refuse = [&](uint16_t code, TLogEventKind kind, const char* text) {
    ReplyCode = code;
    CloseAfterReply = true;
    Log(lcWarning, kind, text);
  };
  // The version is a number whose part above the last four digits is the major version: 42300 /
  // 10000 gives 4 and is accepted, 50000 gives 5 and is refused. The checks run in order, and the
  // first that fails determines the reply code.
  if (ClientVersion / 10000 != 4) {
    refuse(TABRA_REMOTEVERSION, leConnectionRejected,
           "Connection rejected, incorrect client version");
  } else if (server.Settings().EncryptedOnly && !Encrypted) {
    refuse(TABRA_REMOTEENCRYPTREQ, leConnectionRejected,
           "Connection rejected, encrypted connection required");
  } else if (!server.CanAcceptConnection()) {
    refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected,
           "Connection rejected, max connections reached");
  } else if (!server.Configuration().IsAddressAllowed(ClientAddress)) {
    refuse(TABRA_REMOTEADDRESSBLOCK, leAddressBlocked, "Connection rejected, address is blocked");
  } else {
    TServerSession& session = server.AddSession(*this);
    Log(lcInformation, leConnect, "Connection accepted");
    Reply.WriteValue<uint32_t>(session.Handle());
    Reply.WriteValue<int64_t>(RemoteEngineVersion);
    // Older clients do not expect this value. A client reporting 42200 gets the handle, the engine
    // version and then the text; an extra integer in between would be read as part of the text.
    if (ClientVersion >= 42300) Reply.WriteValue<int32_t>(ServerLevel);
    Reply.WriteText(EditionText);
  }
}

// Takes up an existing session by its handle instead of creating one. The session keeps its user
// name, databases and cursors, so no new login follows. Success writes no reply parameters.
void TServerThread::DoReconnect() {
  ClientVersion = Request.ReadValue<int64_t>();
  const uint32_t handle = Request.ReadValue<uint32_t>();
  Encrypted = Request.ReadFlag();
  ClientIdentity = Request.ReadText();
  ClientThreadValue = Request.ReadValue<uint32_t>();
  TDataServer& server = Server();
  auto refuse = [&](uint16_t code, TLogEventKind kind, const char* text) {
    ReplyCode = code;
    CloseAfterReply = true;
    Log(lcWarning, kind, text, handle);
  };
  if (server.Settings().EncryptedOnly && !Encrypted) {
    refuse(TABRA_REMOTEENCRYPTREQ, leConnectionRejected,
           "Re-connection rejected, encrypted connection required");
    return;
  }
  if (!server.CanAcceptConnection()) {
    refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected,
           "Re-connection rejected, max connections reached");
    return;
  }
  if (!server.Configuration().IsAddressAllowed(ClientAddress)) {
    refuse(TABRA_REMOTEADDRESSBLOCK, leAddressBlocked, "Re-connection rejected, address is blocked");
    return;
  }
  // The old connection, when it still holds the session, is closed and given a bounded time
  // to let go; no lock is held while waiting.
  bool found = false;
  // Each try has three outcomes. If the session was attached, the loop ends. If it was not found
  // and nothing was displaced, there is no session to wait for and the loop ends at once. If
  // another connection still held it, the thread sleeps and tries again, until the steps run out
  // or the thread is told to stop.
  for (int step = 0; step < ReconnectWaitSteps && !Terminated(); ++step) {
    bool displaced = false;
    found = server.ReattachSession(*this, handle, displaced);
    if (found || !displaced) break;
    std::this_thread::sleep_for(ReconnectWaitStep);
  }
  if (!found) {
    // Also reached when the session exists but its old connection did not let go in time; the
    // client gets the same answer in both cases.
    DelayFailedReconnect();
    refuse(TABRA_REMOTECONNECT, leSessionNotFound, "Re-connection rejected, session not found");
    return;
  }
  // Possible only after reattaching, since the user name comes from the session and not from the
  // request.
  if (!server.Configuration().AddUserConnection(Session->UserName)) {
    refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected,
           "Connection rejected, max user connections reached");
    // The count was not raised for this connection, so it must not be lowered when it closes;
    // its socket stays open for the refusal, and closes once that went out.
    TBaseSession* session = Session;
    Session = nullptr;
    server.DetachSession(session, TDetachSocket::KeepForReply);
    return;
  }
  Log(lcInformation, leReconnect, "Re-connection accepted");
}

// Checks the credentials, then takes a place in the user's connection count and one among the
// logged-in connections. A step that fails gives back what earlier steps took. Unlike in
// DoConnect, a refusal leaves the connection open, so the client may try again.
void TServerThread::DoLogin() {
  std::string user;
  std::string password;
  const bool readable = ReadLoginBlock(user, password);
  TConfiguration& config = Server().Configuration();
  auto refuse = [&](uint16_t code, TLogEventKind kind, const char* text) {
    ReplyCode = code;
    Log(lcWarning, kind, text);
  };
  if (config.GetSettings().LoginsDenied) {
    refuse(TABRA_REMOTENOLOGIN, leLoginDenied, "Login denied");
    return;
  }
  // A login block that could not be read is answered exactly like a wrong password, without
  // calling CheckLogin.
  const TLoginResult result =
      readable ? CheckLogin(user, password) : TLoginResult::Rejected;
  if (result == TLoginResult::Abandoned) return;  // the connection is closed: no answer
  if (result == TLoginResult::Rejected) {
    refuse(TABRA_REMOTEINVLOGIN, leLoginRejected, "Invalid login");
    return;
  }
  if (!config.AddUserConnection(user)) {
    refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected,
           "Connection rejected, max user connections reached");
    return;
  }
  // Copied before LoginSession, after which the session carries the new name. When the same user
  // logs in again, the count goes from 1 to 2 and back to 1.
  const std::string previous = Session->UserName;
  // Connections that wait for their login do not count against the connection limit: the
  // first login of a connection is where it takes its place among the logged-in ones.
  if (!Server().LoginSession(*ServerSession(), user)) {
    // The count was raised just above, and without this it would stay one too high for a login
    // that never took place.
    config.RemoveUserConnection(user);
    refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected, SLoginConnectionLimit);
    return;
  }
  // Assigned on each successful login, so a later one with an ordinary password also clears the
  // flag.
  Session->MustChangePassword = result == TLoginResult::MustChangePassword;
  // A second login on the session gives back the first user's connection.
  if (!previous.empty()) config.RemoveUserConnection(previous);
  Log(lcInformation, leLogin, "Login");
}

// The order is essential. The user name is read while the session still exists, and Session is
// cleared before RemoveSession frees the object. CloseConnection then finds no session, so the
// user's connection count is not lowered twice.
void TServerThread::DoLogout() {
  Log(lcInformation, leLogout, "Logout");
  TBaseSession* session = Session;
  Server().Configuration().RemoveUserConnection(session->UserName);
  Session = nullptr;
  Server().RemoveSession(session);
  CloseSocket();
}

// --- Session requests -----------------------------------------------------------------------------

void TServerThread::DoSessionParams() {
  // Six values, read in wire order and with their wire widths. A change to either shifts the
  // values that follow.
  TDataSession& s = ServerSession()->EngineSession();
  s.SetForceBufferFlush(Request.ReadFlag());
  s.SetStrictChangeDetection(Request.ReadFlag());
  s.SetLockRetryCount(Request.ReadValue<uint8_t>());
  s.SetLockWaitTime(Request.ReadValue<uint16_t>());
  // Only the value 1 selects optimistic locking; any other value gives pessimistic.
  s.SetLockProtocol(Request.ReadValue<uint8_t>() == 1 ? lpOptimistic : lpPessimistic);
  s.SetProgressSteps(Request.ReadValue<uint16_t>());
}

void TServerThread::DoDeleteAllMemoryTables() {
  // The client names its in-memory database; only the session's own (its user's, by its
  // identity) is used, so no client reaches another client's tables (or any other directory)
  // through this request.
  (void)Request.ReadText();
  // A client without an identity has no directory of its own, so nothing is deleted and the
  // request still succeeds.
  if (Session->ClientIdentity.empty()) return;
  const std::string directory = Session->MemoryDirectory();
  TDataEngine& engine = GetDataEngine();
  for (const std::string& ext : TableFileExtensions()) {
    // Declared inside the loop so that each extension starts with an empty list and names found
    // for the previous one are not tried again.
    std::vector<std::string> files;
    // The files of this identity's own directory only: the list gives bare file names.
    const std::string folder = AddTrailingBackslash(Trim(directory));
    engine.GetFileList(true, folder + "*" + ext, files, true);
    for (const std::string& file : files) {
      // A file still open elsewhere stays; the next one is tried.
      SwallowError([&] { engine.DeleteFile(folder + file, true); });
    }
  }
}

// Passwords are held by the engine session, not by this thread, so they are not tied to the
// current connection.
void TServerThread::DoAddPassword() {
  ServerSession()->EngineSession().AddPassword(Request.ReadText());
}

void TServerThread::DoRemovePassword() {
  ServerSession()->EngineSession().RemovePassword(Request.ReadText());
}

void TServerThread::DoRemoveAllPasswords() { ServerSession()->EngineSession().RemoveAllPasswords(); }

void TServerThread::DoGetDatabaseNames() {
  const std::vector<std::string> names =
      Server().Configuration().GetDatabaseNames(Session->UserName, true);
  // The count goes first so that the client knows how many texts follow; an empty list is sent as
  // a plain 0.
  Reply.WriteValue<int32_t>(int32_t(names.size()));
  for (const std::string& n : names) Reply.WriteText(n);
}

void TServerThread::DoGetProcedureNames() {
  const std::vector<std::string> names =
      Server().Configuration().GetProcedureNames(Session->UserName, true);
  Reply.WriteValue<int32_t>(int32_t(names.size()));
  for (const std::string& n : names) Reply.WriteText(n);
}

// Reports a user's rights on a database, but only to that user.
void TServerThread::DoGetDatabaseUser() {
  const std::string database = Request.ReadText();
  const std::string user = Request.ReadText();
  TConfiguration& config = Server().Configuration();
  TDataEngine& engine = GetDataEngine();
  // Tested before the database is looked up, so a question about another user gets the same error
  // whether or not the database exists.
  if (!SameText(user, Session->UserName)) {
    engine.RaiseError(TABRA_REMOTENODBUSER, {.User = user, .Database = database});
  }
  if (!config.DatabaseExists(database)) {
    engine.RaiseError(TABRA_REMOTENODB, {.Database = database});
  }
  uint32_t rights = 0;
  // The reply is written only after this succeeds, so a failed lookup never sends the initial 0 as
  // if it were the user's rights.
  if (!config.GetDatabaseUser(database, user, rights)) {
    engine.RaiseError(TABRA_REMOTENODBUSER, {.User = user, .Database = database});
  }
  Reply.WriteValue<uint32_t>(rights);
}

void TServerThread::DoGetServerName() { Reply.WriteText(Server().Settings().Name); }

void TServerThread::DoGetServerDescription() { Reply.WriteText(Server().Settings().Description); }

void TServerThread::DoGetDateTime() { Reply.WriteValue<double>(Now()); }

void TServerThread::DoGetUtcDateTime() { Reply.WriteValue<double>(UtcNow()); }

}  // namespace tb
