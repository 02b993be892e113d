// The client half of the remote protocol: one connection of a remote engine session to a
// database server, with connect, login, reconnect after a lost connection, the keep-alive ping,
// reply time-outs, server callbacks and error replies (framing in remotemessage.h).
//
// Every request runs under the session's request lock, from Begin to the end of its TRequest:
//
//   TRemoteSession::TRequest r = session.Begin(REQUEST_OPENDATADIR);
//   r.Message().WriteText("Sales");
//   TRemoteMessage& reply = r.Exchange();   // raises the server's engine error
//   uint32_t handle = reply.ReadValue<uint32_t>();
//
// A broken connection is noticed by a failed send or receive; the exchange then reconnects once
// with the same session handle and sends the request again, when that cannot do it twice: when
// the request never went out whole, or when it changes nothing (reads, positioning, ping,
// log-in). A request that may change data and may have reached the server (its reply is what
// got lost) is not sent again: it ends in 11278, the connection lost after sending, outcome
// unknown, and the next request reconnects. A session that never logged in does not reconnect
// (the server keeps no session without a login): its requests end in 11276 until it connects
// again. The walks from the cursor's position (the next and
// prior record blocks) change nothing but move the server's cursor, so they are not sent again
// either (they would skip the lost block's records); theirs is the same 11278, worded as a lost
// read (SLostBlockRead). A reconnect carries the session
// handle, the client identity (computer name and process id) and the thread value; the server
// also requires the same client address.
//
// Ownership: the session owns its socket, its cipher state and its ping thread; cursors and
// databases opened through it are handles the server keeps. Threading: the request lock
// serialises the owning thread and the ping thread; hooks run on the thread of the request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/remote/remotemessage.h"
#include "engine/remote/tcpsocket.h"

namespace tb {

// The message of 11278 when the request whose reply was lost only read (%s: the server).
inline constexpr const char* SLostBlockRead =
    "The connection to the database server at '%s' was lost while a block of records was being "
    "read; the read was lost and nothing was changed, but the cursor's place on the server is no "
    "longer known";

class TCipherContext;
struct TRemoteTableDescription;  // remotecursor.h

struct TRemoteSettings {
  std::string Host;                       // a host name; wins over Address when set
  std::string Address = "127.0.0.1";
  int32_t Port = 12005;
  std::string User;
  std::string Password;                   // cleared after a refused login
  bool Encryption = false;
  std::string EncryptionPassword = "quorvantile";
  int Compression = 0;                    // 0-9, the level request bodies are compressed at
  int32_t Timeout = 300;                  // seconds to wait for a reply
  bool Ping = false;
  int32_t PingInterval = 60;              // seconds
  // The identity sent at connect: empty for the computer name followed by the process id.
  std::string ClientName;
  // The version this client announces (major x 10000 + minor x 100).
  int64_t ClientVersion = RemoteEngineVersion;
  size_t MaxMessageSize = DefaultMaxMessageSize;
};

// The login request's block before it is enciphered: the user name and the password, each after
// its length byte (cut to 255), padded with zeros to whole cipher blocks of eight bytes.
std::string LoginBlock(const std::string& user, const std::string& password);

class TRemoteSession {
public:
  explicit TRemoteSession(TRemoteSettings settings);
  // Logs out when logged in (errors are dropped: the server sweeps the session), disconnects.
  ~TRemoteSession();
  TRemoteSession(const TRemoteSession&) = delete;
  TRemoteSession& operator=(const TRemoteSession&) = delete;

  TRemoteSettings& Settings() { return settings_; }

  // --- Hooks --------------------------------------------------------------------------------
  // Asked for credentials when the settings hold none, or after a refused login: true to try.
  std::function<bool(std::string& user, std::string& password)> OnRemoteLogin;
  // A reply is late: set stayConnected to wait once more.
  std::function<void(bool& stayConnected)> OnRemoteTimeout;
  // Before reconnecting: clear doContinue to give up (and stopAsking to give up for good).
  std::function<void(bool& doContinue, bool& stopAsking)> OnRemoteReconnect;
  // The server needs a table password: true after adding one, to have it try again.
  std::function<bool()> OnPassword;
  std::function<void(const std::string& status, int percent, bool& abort)>
      OnRemoteProcedureProgress;
  // A callback filter of this session asks about one record (its image and the engine's value
  // for it): true lets it pass. Unset: the question goes to the caller of the request.
  std::function<bool(std::string_view record, int32_t value)> OnFilterRecord;

  // --- Connection -----------------------------------------------------------------------------
  // Opens the socket and runs the connect handshake (11280 when the socket cannot be opened;
  // the server's refusal code, 11286 for example, as it comes; 11282 worded with the server's
  // reason when it gives one, SConnectionRefusedBecause). Nothing is retried.
  void Connect();
  // Logs in with the settings' credentials or those of OnRemoteLogin; three refusals or none
  // given: 11287 after disconnecting.
  void Login();
  // One login attempt: the reply code (0, 11281, 11282, 11287, ...); the connection stays.
  uint16_t TryLogin(const std::string& user, const std::string& password);
  void Logout();
  void Disconnect();
  // Reconnects with the session handle (see the top of this file).
  void Reconnect();
  // Takes up a session by its handle (a new connection, then the reconnect handshake), as a
  // client that lost its connection does.
  void Resume(uint32_t sessionHandle);
  bool Connected() const { return socket_ != nullptr && socket_->Connected(); }
  bool LoggedIn() const { return loggedIn_; }
  // The kind of the server callback the last reply with code 11284 carried (read already).
  int16_t CallbackKind() const { return callbackKind_; }
  uint32_t SessionHandle() const { return sessionHandle_; }
  int64_t ServerVersion() const { return serverVersion_; }
  int32_t ServerLevel() const { return serverLevel_; }
  // RemoteHost, else RemoteAddress: the server item of this session's errors.
  std::string GetServerName() const;
  // The client identity sent to the server.
  std::string ClientName() const;

  // --- Requests -------------------------------------------------------------------------------
  class TRequest {
  public:
    TRequest(TRequest&& other) noexcept;
    ~TRequest();
    TRequest& operator=(TRequest&&) = delete;
    TRemoteMessage& Message() { return session_->request_; }
    // Sends, waits for the reply (answering password and procedure-progress callbacks) and
    // raises an error reply; other callback kinds come back to the caller as the reply with
    // code 11284 (read them, then call Continue).
    TRemoteMessage& Exchange();
    TRemoteMessage& Continue();
    // Sends without reading a reply (ping, logout).
    void Send();
    // This request changes nothing whatever its code says (a statement known to be a SELECT):
    // after a lost connection it is sent again like a read.
    void ChangesNothing() { repeatable_ = true; }

  private:
    friend class TRemoteSession;
    TRequest(TRemoteSession& session, uint16_t code);
    // Sends the request whole; a request that may change data then awaits its outcome.
    void SendWhole();
    // The request's last reply came: nothing of it is at stake any more.
    void Settle();
    TRemoteSession* session_;
    uint16_t code_;
    bool repeatable_;
    bool awaiting_ = false;  // sent, may change data, its last reply not in yet
  };
  // Takes the request lock, reconnects when the connection was lost, starts a request.
  TRequest Begin(uint16_t code);
  // Requests begun on this session so far.
  uint64_t RequestCount() const { return requestCount_; }
  // Requests begun so far that may have changed stored records or what a cursor of this
  // session reads (every request but those that only read or position): records a cursor read
  // ahead stay good while this count stays where it was.
  uint64_t ChangeCount() const { return changeCount_; }

  // --- Session requests -----------------------------------------------------------------------
  void SendSessionParams(bool forceBufferFlush, bool strictChangeDetection, uint8_t lockRetryCount,
                         uint16_t lockWaitTime, uint8_t lockProtocol, uint16_t progressSteps);
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();
  void ChangePassword(const std::string& user, const std::string& newPassword);
  // The database handle and its no-locking flag.
  uint32_t OpenDatabase(const std::string& name, bool keepTablesOpen, bool* noLocks = nullptr);
  void CloseDatabase(uint32_t database);
  std::string GetServerNameText();
  // Sends a ping now (the ping thread does this on its interval).
  void Ping();

  // Open cursors of this session per database and table (upper case): the server sends a
  // table's description with the first of them only, so the client counts them the same way.
  int& TableCursorCount(uint32_t database, const std::string& table);
  // That description, kept while any of those cursors is open, for the later ones (null when
  // none is kept).
  std::shared_ptr<const TRemoteTableDescription>& TableDescription(uint32_t database,
                                                                   const std::string& table);

private:
  friend class TRequest;
  void EnterRequest();
  void LeaveRequest();
  void CheckConnection();
  void OpenSocket(bool reconnecting);
  void Handshake(bool reconnecting);
  void SendRequest();
  TRemoteMessage& ReceiveReply();
  // 0 time-out, 1 complete, 2 failed.
  int ReceiveBuffer();
  [[noreturn]] void RaiseLost();
  void StartPing();
  void StopPing();
  void PingLoop();

  TRemoteSettings settings_;
  std::recursive_mutex requestLock_;  // one request at a time; the ping thread takes it too
  std::unique_ptr<TTcpSocket> socket_;
  std::unique_ptr<TCipherContext> cipher_;
  TRemoteMessage request_;
  TRemoteMessage reply_;
  uint16_t requestCode_ = 0;
  bool handshake_ = false;
  bool loggedIn_ = false;
  bool stopReconnecting_ = false;
  uint32_t sessionHandle_ = 0;
  int64_t serverVersion_ = 0;
  int32_t serverLevel_ = 0;
  uint32_t threadValue_ = 0;
  int16_t callbackKind_ = -1;
  // Requests that may change data, sent, whose last reply has not come: a connection lost now
  // leaves their outcome unknown (11278 instead of 11276).
  int outcomesAwaited_ = 0;
  // Those of them that only read (block walks, which move the server's cursor): when they are
  // all that is awaited, the lost connection is told as a lost read (SLostBlockRead).
  int walksAwaited_ = 0;
  std::atomic<uint64_t> requestCount_ = 0;
  std::atomic<uint64_t> changeCount_ = 0;

  std::map<std::pair<uint32_t, std::string>, int> tableCursors_;
  std::map<std::pair<uint32_t, std::string>, std::shared_ptr<const TRemoteTableDescription>>
      tableDescriptions_;

  // Ping thread: woken every PingInterval; guarded by pingMutex_.
  std::thread pingThread_;
  std::mutex pingMutex_;
  std::condition_variable pingWake_;
  bool pingStop_ = false;
};

// Request codes the client sends (names in engine/core/engine/requestnames.h).
enum : uint16_t {
  REQUEST_CONNECTPARAMS = 0,
  REQUEST_PING = 1,
  REQUEST_RECONNECT = 10,
  REQUEST_LOGIN = 20,
  REQUEST_LOGOUT = 30,
  REQUEST_SESSIONPARAMS = 40,
  REQUEST_DELALLMEMTABLES = 41,
  REQUEST_GETTABLENAMES = 50,
  REQUEST_OPENDATADIR = 60,
  REQUEST_CLOSEDATADIR = 70,
  REQUEST_ADDPASSWORD = 80,
  REQUEST_DELPASSWORD = 90,
  REQUEST_DELALLPASSWORDS = 100,
  REQUEST_STARTTRANS = 110,
  REQUEST_COMMITTRANS = 120,
  REQUEST_ROLLBACKTRANS = 130,
  REQUEST_BACKUP = 131,
  REQUEST_BACKUPINFO = 132,
  REQUEST_RESTORE = 133,
  REQUEST_CREATECURSOR = 140,
  REQUEST_OPENCURSOR = 150,
  REQUEST_CLOSECURSOR = 160,
  REQUEST_FREECURSOR = 170,
  REQUEST_SETINDEXNAME = 180,
  REQUEST_SETTOBEGIN = 190,
  REQUEST_SETTOEND = 200,
  REQUEST_SETTORECNO = 210,
  REQUEST_SETTOCURSOR = 220,
  REQUEST_GETCURRECORD = 230,
  REQUEST_CLONECURRECORD = 240,
  REQUEST_GETNEXTRECORD = 250,
  REQUEST_GETPRIORRECORD = 260,
  REQUEST_APPENDRECORD = 270,
  REQUEST_MODIFYRECORD = 280,
  REQUEST_DELETERECORD = 290,
  REQUEST_CANCELRECORD = 300,
  REQUEST_FLUSHBUFFERS = 310,
  REQUEST_FLUSHOSBUFFERS = 320,
  REQUEST_REFRESH = 330,
  REQUEST_SETTOBOOKMARK = 340,
  REQUEST_FIND = 350,
  REQUEST_LOCATE = 360,
  REQUEST_SETRANGE = 370,
  REQUEST_RESETRANGE = 380,
  REQUEST_LOCKTABLE = 390,
  REQUEST_UNLOCKTABLE = 400,
  REQUEST_UNLOCKRECORD = 410,
  REQUEST_LOCKSEMAPHORE = 420,
  REQUEST_UNLOCKSEMAPHORE = 430,
  REQUEST_GETDATAHEADER = 440,
  REQUEST_TABLEEXISTS = 450,
  REQUEST_TABLESIZE = 451,
  REQUEST_CREATETABLE = 470,
  REQUEST_ALTERTABLE = 480,
  REQUEST_REPAIRTABLE = 490,
  REQUEST_UPGRADETABLE = 500,
  REQUEST_EMPTYTABLE = 510,
  REQUEST_DELETETABLE = 520,
  REQUEST_RENAMETABLE = 530,
  REQUEST_OPTIMIZETABLE = 540,
  REQUEST_COPYTABLE = 550,
  REQUEST_IMPORTTABLE = 560,
  REQUEST_EXPORTTABLE = 570,
  REQUEST_LOADFROMSTREAM = 580,
  REQUEST_SAVETOSTREAM = 590,
  REQUEST_ADDPRIMARYINDEX = 600,
  REQUEST_ADDSECONDARYINDEX = 610,
  REQUEST_DELETEINDEX = 620,
  REQUEST_DELETEALLINDEXES = 630,
  REQUEST_OPENBLOB = 640,
  REQUEST_FREEBLOB = 650,
  REQUEST_FREEALLBLOBS = 660,
  REQUEST_GETBLOB = 670,
  REQUEST_PUTBLOB = 680,
  REQUEST_TRUNCATEBLOB = 690,
  REQUEST_GETBLOBSIZE = 700,
  REQUEST_TEXTINDEXPARAMS = 710,
  REQUEST_ADDEXPRFILTER = 720,
  REQUEST_ADDCALLBACKFILTER = 730,
  REQUEST_DROPFILTER = 740,
  REQUEST_ACTIVATEFILTER = 750,
  REQUEST_DEACTIVATEFILTER = 760,
  REQUEST_GETFILTEROPTIMIZELEVEL = 770,
  REQUEST_CALLBACKRESPONSE = 780,
  REQUEST_CREATESTMT = 790,
  REQUEST_PREPARESTMT = 800,
  REQUEST_EXECUTESTMT = 810,
  REQUEST_FREESTMT = 820,
  REQUEST_SAVERESULT = 830,
  REQUEST_CHANGEPASSWORD = 840,
  REQUEST_GETDBNAMES = 900,
  REQUEST_GETPROCNAMES = 901,
  REQUEST_GETDBUSER = 990,
  REQUEST_GETSERVERNAME = 1090,
  REQUEST_GETSERVERDESC = 1100,
  REQUEST_GETDATETIME = 1240,
  REQUEST_GETUTCDATETIME = 1250,
  REQUEST_PROCEDURE = 1251,
  REQUEST_READNEXTRECORDBLOCK = 1270,
  REQUEST_READPRIORRECORDBLOCK = 1280,
  REQUEST_READFIRSTRECORDBLOCK = 1290,
  REQUEST_READLASTRECORDBLOCK = 1300,
  REQUEST_READABSOLUTERECORDBLOCK = 1310,
  REQUEST_READBOOKMARKRECORDBLOCK = 1320,
  REQUEST_REFRESHRECORDBLOCK = 1330,
  REQUEST_ADDRECORDBLOCK = 1340,
  REQUEST_UPDATERECORDBLOCK = 1350,
  REQUEST_DELETERECORDBLOCK = 1360,
};

// Kinds of server callbacks (the first parameter of a reply with code 11284).
enum : int16_t {
  CALLBACK_PASSWORD = 0,
  CALLBACK_FILTER = 1,
  CALLBACK_PROGRESS = 2,
  CALLBACK_ABORTPROGRESS = 3,
  CALLBACK_STEPPROGRESS = 4,
  CALLBACK_LOG = 5,
  CALLBACK_DATALOST = 6,
  CALLBACK_PROCPROGRESS = 7,
  CALLBACK_RECORDERROR = 8,
};

}  // namespace tb
