/*
 * Serves one administration connection: it takes request codes, runs the matching handler and lets
 * the handler fill the reply. DispatchRequest gets separate handlers for connect, reconnect, login
 * and logout, and every other code it passes on is looked up in a table of member functions.
 * Connecting creates a session, login ties a user to it, and a later connection can take it over
 * by its handle. The handlers share the request, the reply and the session pointer of the thread.
 * Each counted user connection has to be given back, so the order of counting, detaching and
 * removing matters throughout.
 */
#include "server/adminthread.h"

#include <chrono>
#include <thread>

#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/engineutil.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/datetime.h"
#include "server/dataserver.h"

namespace tb {

namespace {

constexpr const char* AdminEditionText = "Server Edition";
// Sent to clients from version 42300 on, ahead of the edition text.
constexpr int32_t ServerLevel = 3;
constexpr auto ReconnectWaitStep = std::chrono::milliseconds(200);
// With 200 milliseconds a step, 50 steps make a reconnecting client wait about 10 seconds at most,
// besides the time the attempts themselves take.
constexpr int ReconnectWaitSteps = 50;

using THandler = void (TAdminThread::*)();

// Ties a request code to a handler without arguments or result: parameters come from Request and
// answers go to Reply. A null handler marks a code that is accepted without doing anything, which
// is different from a code with no row.
struct TAdminRow {
  uint16_t Code;
  THandler Handler;
};

// Requests of a logged-in administrator; any other code is answered 11308.
constexpr TAdminRow kAdminDispatch[] = {
    {REQUEST_SESSIONPARAMS, nullptr},  // accepted and not read
    {REQUEST_CHANGEPASSWORD, &TAdminThread::DoChangePassword},
    {REQUEST_GETUSERNAMES, &TAdminThread::DoGetUserNames},
    {REQUEST_ADDUSER, &TAdminThread::DoAddUser},
    {REQUEST_MODIFYUSER, &TAdminThread::DoModifyUser},
    {REQUEST_DELETEUSER, &TAdminThread::DoDeleteUser},
    {REQUEST_GETUSER, &TAdminThread::DoGetUser},
    {REQUEST_GETDBNAMES, &TAdminThread::DoGetDatabaseNames},
    {REQUEST_GETPROCNAMES, &TAdminThread::DoGetProcedureNames},
    {REQUEST_ADDDB, &TAdminThread::DoAddDatabase},
    {REQUEST_ADDPROC, &TAdminThread::DoAddProcedure},
    {REQUEST_MODIFYDB, &TAdminThread::DoModifyDatabase},
    {REQUEST_MODIFYPROC, &TAdminThread::DoModifyProcedure},
    {REQUEST_DELETEDB, &TAdminThread::DoDeleteDatabase},
    {REQUEST_DELETEPROC, &TAdminThread::DoDeleteProcedure},
    {REQUEST_GETDB, &TAdminThread::DoGetDatabase},
    {REQUEST_GETPROC, &TAdminThread::DoGetProcedure},
    {REQUEST_GETDBUSERNAMES, &TAdminThread::DoGetDatabaseUserNames},
    {REQUEST_GETPROCUSERNAMES, &TAdminThread::DoGetProcedureUserNames},
    {REQUEST_ADDDBUSER, &TAdminThread::DoAddDatabaseUser},
    {REQUEST_ADDPROCUSER, &TAdminThread::DoAddProcedureUser},
    {REQUEST_MODIFYDBUSER, &TAdminThread::DoModifyDatabaseUser},
    {REQUEST_MODIFYPROCUSER, &TAdminThread::DoModifyProcedureUser},
    {REQUEST_DELETEDBUSER, &TAdminThread::DoDeleteDatabaseUser},
    {REQUEST_DELETEPROCUSER, &TAdminThread::DoDeleteProcedureUser},
    {REQUEST_GETDBUSER, &TAdminThread::DoGetDatabaseUser},
    {REQUEST_GETPROCUSER, &TAdminThread::DoGetProcedureUser},
    {REQUEST_GETEVENTNAMES, &TAdminThread::DoGetEventNames},
    {REQUEST_ADDEVENT, &TAdminThread::DoAddEvent},
    {REQUEST_MODIFYEVENT, &TAdminThread::DoModifyEvent},
    {REQUEST_DELETEEVENT, &TAdminThread::DoDeleteEvent},
    {REQUEST_GETEVENT, &TAdminThread::DoGetEvent},
    {REQUEST_MODIFYCONFIG, &TAdminThread::DoModifyConfig},
    {REQUEST_GETCONFIG, &TAdminThread::DoGetConfig},
    {REQUEST_GETLOGCOUNT, &TAdminThread::DoGetLogCount},
    {REQUEST_GETLOGRECORD, &TAdminThread::DoGetLogRecord},
    {REQUEST_GETSERVERNAME, &TAdminThread::DoGetServerName},
    {REQUEST_GETSERVERDESC, &TAdminThread::DoGetServerDescription},
    {REQUEST_STARTSERVER, &TAdminThread::DoStartServer},
    {REQUEST_STOPSERVER, &TAdminThread::DoStopServer},
    {REQUEST_GETUPTIME, &TAdminThread::DoGetUptime},
    {REQUEST_GETMEMORYUSAGE, &TAdminThread::DoGetMemoryUsage},
    {REQUEST_GETMAINPORT, &TAdminThread::DoGetMainPort},
    {REQUEST_GETADMINPORT, &TAdminThread::DoGetAdminPort},
    {REQUEST_GETMAINADDRESS, &TAdminThread::DoGetMainAddress},
    {REQUEST_GETADMINADDRESS, &TAdminThread::DoGetAdminAddress},
    {REQUEST_GETSESSIONS, &TAdminThread::DoGetSessions},
    {REQUEST_GETCONNECTEDSESSIONS, &TAdminThread::DoGetConnectedSessions},
    {REQUEST_GETSESSIONINFO, &TAdminThread::DoGetSessionInfo},
    {REQUEST_DISCONNECTSESSION, &TAdminThread::DoDisconnectSession},
    {REQUEST_REMOVESESSION, &TAdminThread::DoRemoveSession},
    {REQUEST_GETDATETIME, &TAdminThread::DoGetDateTime},
    {REQUEST_GETUTCDATETIME, &TAdminThread::DoGetUtcDateTime},
};

}  // namespace

TAdminThread::TAdminThread(TDataServer& server, std::unique_ptr<TTcpSocket> socket)
    : TBaseThread(server, std::move(socket)) {}

// The session is let go before the base class closes the connection. It is detached, not removed
// as in DoLogout, so DoReconnect can still look for it by its handle.
void TAdminThread::CloseConnection() {
  EndSession("Admin connection closed",
             [this](TBaseSession* session) { Server().DetachAdminSession(session); });
  TBaseThread::CloseConnection();
}

// The four session steps are handed over as callbacks, and the last argument handles the remaining
// codes. A new administration request needs a row in the table and no change here.
void TAdminThread::ProcessRequest(uint16_t code) {
  DispatchRequest(code,
                  {.Connect = [this] { DoConnect(); },
                   .Reconnect = [this] { DoReconnect(); },
                   .Login = [this] { DoLogin(); },
                   .Logout = [this] { DoLogout(); }},
                  [&] {
                    const TAdminRow* row = nullptr;
                    // The scan does not stop at a match, so if a code had two rows the later one
                    // would win; codes in the table are meant to be unique.
                    for (const TAdminRow& r : kAdminDispatch) {
                      if (r.Code == code) row = &r;
                    }
                    if (row == nullptr) return InvalidRequest();
                    // A known code with a null handler falls through here, leaving the reply
                    // without fields instead of ending in InvalidRequest.
                    if (row->Handler != nullptr) (this->*row->Handler)();
                  });
}

// --- Connect, reconnect, login, logout ------------------------------------------------------------

void TAdminThread::DoConnect() {
  // All fields are read before the first check, in the order they were sent. ClientVersion also
  // decides later which optional fields are read and written, for instance the connection limit of
  // a user.
  ClientVersion = Request.ReadValue<int64_t>();
  Encrypted = Request.ReadFlag();
  ClientIdentity = Request.ReadText();
  ClientThreadValue = Request.ReadValue<uint32_t>();
  // The connection is not cut at once: the code is put in the reply and the close waits until it
  // has been sent, so the client learns why it was turned away.
  auto refuse = [&](uint16_t code, TLogEventKind kind, const char* text) {
    ReplyCode = code;
    CloseAfterReply = true;
    Log(lcWarning, kind, text);
  };
  TDataServer& server = Server();
  // Integer division keeps the major version: 42300 gives 4 and passes, 39999 gives 3 and 50000
  // gives 5, and both are refused.
  if (ClientVersion / 10000 != 4) {
    refuse(TABRA_REMOTEVERSION, leConnectionRejected,
           "Connection rejected, incorrect client version");
  } else if (!Encrypted) {
    // Administration travels encrypted, whatever the client listener requires.
    refuse(TABRA_REMOTEENCRYPTREQ, leConnectionRejected,
           "Admin connection rejected, encrypted connection required");
  } else if (!server.Configuration().IsAddressAllowed(ClientAddress)) {
    refuse(TABRA_REMOTEADDRESSBLOCK, leAddressBlocked,
           "Admin connection rejected, address is blocked");
  } else {
    // The session is created after all checks have passed, so a refused client leaves none behind.
    // It has no user yet; that is the work of DoLogin.
    TBaseSession& session = server.AddAdminSession(*this);
    Log(lcInformation, leConnect, "Admin connection accepted");
    // The client must keep this handle, as DoReconnect asks for it to find the session again.
    Reply.WriteValue<uint32_t>(session.Handle());
    Reply.WriteValue<int64_t>(RemoteEngineVersion);
    // Sits in the middle of the reply, so it has to be left out for older clients: version 40900
    // reads the edition text right after the engine version.
    if (ClientVersion >= 42300) Reply.WriteValue<int32_t>(ServerLevel);
    Reply.WriteText(AdminEditionText);
  }
}

// Like DoConnect, but the request carries the session handle after the version, and success writes
// no fields to the reply. Encryption and address are checked anew, since the client may come back
// from another address.
void TAdminThread::DoReconnect() {
  ClientVersion = Request.ReadValue<int64_t>();
  const uint32_t handle = Request.ReadValue<uint32_t>();
  Encrypted = Request.ReadFlag();
  ClientIdentity = Request.ReadText();
  ClientThreadValue = Request.ReadValue<uint32_t>();
  auto refuse = [&](uint16_t code, TLogEventKind kind, const char* text) {
    ReplyCode = code;
    CloseAfterReply = true;
    // The handle from the request is logged too, since a refusal can come before any session is
    // attached to this thread.
    Log(lcWarning, kind, text, handle);
  };
  TDataServer& server = Server();
  if (!Encrypted) {
    return refuse(TABRA_REMOTEENCRYPTREQ, leConnectionRejected,
                  "Admin re-connection rejected, encrypted connection required");
  }
  if (!server.Configuration().IsAddressAllowed(ClientAddress)) {
    return refuse(TABRA_REMOTEADDRESSBLOCK, leAddressBlocked,
                  "Admin re-connection rejected, address is blocked");
  }
  bool found = false;
  // Retries while the server reports displaced, which means the session exists but is not free
  // yet. Neither found nor displaced means waiting is pointless, so the loop ends on the first
  // attempt. Termination of the thread also ends the wait, and the request is then refused as not
  // found.
  for (int step = 0; step < ReconnectWaitSteps && !Terminated(); ++step) {
    bool displaced = false;
    found = server.ReattachAdminSession(*this, handle, displaced);
    if (found || !displaced) break;
    std::this_thread::sleep_for(ReconnectWaitStep);
  }
  if (!found) {
    DelayFailedReconnect();
    return refuse(TABRA_REMOTECONNECT, leSessionNotFound,
                  "Admin re-connection rejected, session not found");
  }
  // The session is attached by now and still carries its user from the earlier login, but this
  // connection has to be counted against the limit of that user again.
  if (!server.Configuration().AddUserConnection(Session->UserName)) {
    refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected,
           "Connection rejected, max user connections reached");
    // Undoes the reattachment. The pointer of the thread is cleared first, so that nothing here
    // uses the session after its removal, and the name is cleared because no connection was
    // counted for it.
    TBaseSession* session = Session;
    Session = nullptr;
    session->UserName.clear();
    // The socket has to outlive the session here, because the refusal set above is still to be
    // sent; CloseAfterReply then closes it.
    server.RemoveAdminSession(session, TDetachSocket::KeepForReply);
    return;
  }
  Log(lcInformation, leReconnect, "Admin re-connection accepted");
}

// Checks run from the password to the administrator right to the connection limit, and the session
// is changed after the last of them. A refused login thus leaves the session and its user as they
// were.
void TAdminThread::DoLogin() {
  std::string user;
  std::string password;
  // A block that cannot be read skips CheckLogin and is answered exactly like a wrong password.
  const bool readable = ReadLoginBlock(user, password);
  TConfiguration& config = Server().Configuration();
  // Unlike the refusals of DoConnect, this one does not ask for a close after the reply.
  auto refuse = [&](uint16_t code, TLogEventKind kind, const char* text) {
    ReplyCode = code;
    Log(lcWarning, kind, text);
  };
  // Logins denied to clients do not keep the administrator out.
  const TLoginResult result =
      readable ? CheckLogin(user, password, true) : TLoginResult::Rejected;
  if (result == TLoginResult::Abandoned) return;  // the connection is closed: no answer
  if (result == TLoginResult::Rejected) {
    return refuse(TABRA_REMOTEINVLOGIN, leLoginRejected, "Invalid admin login");
  }
  // Comes after the password check, so the client is told that an account is no administrator only
  // when it has given valid credentials for it.
  if (!config.IsAdministrator(user)) {
    return refuse(TABRA_REMOTENOTADMIN, leLoginRejected, "Invalid admin login");
  }
  // The new user is counted before the old one is released; when the limit refuses, the count of
  // the earlier user still matches the session.
  if (!config.AddUserConnection(user)) {
    return refuse(TABRA_REMOTEMAXCONNECT, leConnectionRejected,
                  "Connection rejected, max user connections reached");
  }
  // A second login on the same session replaces the first, whose connection is given back here. On
  // a first login the name is empty and there is nothing to release.
  if (!Session->UserName.empty()) config.RemoveUserConnection(Session->UserName);
  // The built-in password opens nothing here either but its own change.
  Session->MustChangePassword = result == TLoginResult::MustChangePassword;
  Server().LoginAdminSession(*Session, user);
  Log(lcInformation, leLogin, "Admin login");
}

// The entry is logged while the session is still attached, and the user name is read before the
// removal. The pointer of the thread is cleared before RemoveAdminSession, so that a later
// CloseConnection does not find a session that is gone.
void TAdminThread::DoLogout() {
  Log(lcInformation, leLogout, "Logout");
  TBaseSession* session = Session;
  Server().Configuration().RemoveUserConnection(session->UserName);
  Session = nullptr;
  Server().RemoveAdminSession(session);
  CloseSocket();
}

// --- Server and sessions --------------------------------------------------------------------------

void TAdminThread::DoGetLogCount() { Reply.WriteValue<int32_t>(Server().GetLogCount()); }

// The record goes out as one block of its fixed size, without a length in front, so the client has
// to know the same record layout.
void TAdminThread::DoGetLogRecord() {
  const TServerLogRecord record = Server().GetLogRecord(Request.ReadValue<int32_t>());
  Reply.WriteParam(record.data(), record.size());
}

// The call runs on the thread of this connection, so the reply goes out after StartServer has
// returned; the same holds for DoStopServer.
void TAdminThread::DoStartServer() { Server().StartServer(); }

void TAdminThread::DoStopServer() { Server().StopServer(); }

void TAdminThread::DoGetUptime() { Reply.WriteValue<int64_t>(Server().GetUptime()); }

void TAdminThread::DoGetMemoryUsage() { Reply.WriteValue<double>(0.0); }

void TAdminThread::DoGetMainPort() { Reply.WriteValue<int32_t>(Server().MainPort()); }

void TAdminThread::DoGetAdminPort() { Reply.WriteValue<int32_t>(Server().AdminPort()); }

// Comes from the settings of the server itself, not from the configuration that DoGetConfig reads;
// DoModifyConfig has no field for it.
void TAdminThread::DoGetMainAddress() { Reply.WriteText(Server().Settings().MainAddress); }

void TAdminThread::DoGetAdminAddress() { Reply.WriteText(Server().Settings().AdminAddress); }

void TAdminThread::DoGetSessions() { Reply.WriteValue<int32_t>(Server().GetSessionCount()); }

void TAdminThread::DoGetConnectedSessions() {
  Reply.WriteValue<int32_t>(Server().GetConnectedSessionCount());
}

// An entry that is not found is no error: the leading flag says so and the reply ends there. A
// client must read the flag before it expects any other field.
void TAdminThread::DoGetSessionInfo() {
  uint32_t id = 0;
  double created = 0, lastTime = 0;
  std::string user, address, lastAddress;
  bool encrypted = false;
  const bool found = Server().GetSessionInfo(Request.ReadValue<int32_t>(), id, created, lastTime,
                                             user, address, encrypted, lastAddress);
  Reply.WriteFlag(found);
  if (!found) return;
  // This is the 32-bit id that DoDisconnectSession and DoRemoveSession take, while the request
  // here selects the session by a signed number.
  Reply.WriteValue<uint32_t>(id);
  Reply.WriteValue<double>(created);
  Reply.WriteValue<double>(lastTime);
  Reply.WriteText(user);
  Reply.WriteText(address);
  Reply.WriteFlag(encrypted);
  Reply.WriteText(lastAddress);
}

// The outcome travels as a flag in a normal reply, so an id that matches nothing does not raise an
// engine error. The session is detached here, whereas DoRemoveSession removes it.
void TAdminThread::DoDisconnectSession() {
  Reply.WriteFlag(Server().DetachSessionById(Request.ReadValue<uint32_t>()));
}

void TAdminThread::DoRemoveSession() {
  Reply.WriteFlag(Server().RemoveSessionById(Request.ReadValue<uint32_t>()));
}

// Name and description, like the addresses above, are read from the server settings at each
// request, so nothing is cached in the thread.
void TAdminThread::DoGetServerName() { Reply.WriteText(Server().Settings().Name); }

void TAdminThread::DoGetServerDescription() { Reply.WriteText(Server().Settings().Description); }

void TAdminThread::DoGetDateTime() { Reply.WriteValue<double>(Now()); }

void TAdminThread::DoGetUtcDateTime() { Reply.WriteValue<double>(UtcNow()); }

}  // namespace tb
