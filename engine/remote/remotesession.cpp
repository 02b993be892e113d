#include "engine/remote/remotesession.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/db/classes.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Connects give up after this long; replies wait for the session's Timeout.
constexpr int ConnectTimeoutMs = 10'000;
constexpr int LoginAttempts = 3;

// Requests that change no stored record: they read, position, lock, or set up a cursor,
// statement or filter of their own.
bool OnlyReads(uint16_t code) {
  switch (code) {
    case REQUEST_PING: case REQUEST_GETTABLENAMES: case REQUEST_CREATECURSOR:
    case REQUEST_OPENCURSOR: case REQUEST_CLOSECURSOR: case REQUEST_FREECURSOR:
    case REQUEST_SETINDEXNAME: case REQUEST_SETTOBEGIN: case REQUEST_SETTOEND:
    case REQUEST_SETTORECNO: case REQUEST_SETTOCURSOR: case REQUEST_GETCURRECORD:
    case REQUEST_CLONECURRECORD: case REQUEST_GETNEXTRECORD: case REQUEST_GETPRIORRECORD:
    case REQUEST_CANCELRECORD: case REQUEST_FLUSHBUFFERS: case REQUEST_FLUSHOSBUFFERS:
    case REQUEST_REFRESH: case REQUEST_SETTOBOOKMARK: case REQUEST_FIND: case REQUEST_LOCATE:
    case REQUEST_SETRANGE: case REQUEST_RESETRANGE: case REQUEST_LOCKTABLE:
    case REQUEST_UNLOCKTABLE: case REQUEST_UNLOCKRECORD: case REQUEST_LOCKSEMAPHORE:
    case REQUEST_UNLOCKSEMAPHORE: case REQUEST_GETDATAHEADER: case REQUEST_TABLEEXISTS:
    case REQUEST_TABLESIZE: case REQUEST_OPENBLOB: case REQUEST_FREEBLOB:
    case REQUEST_FREEALLBLOBS: case REQUEST_GETBLOB: case REQUEST_GETBLOBSIZE:
    case REQUEST_TEXTINDEXPARAMS: case REQUEST_ADDEXPRFILTER: case REQUEST_ADDCALLBACKFILTER:
    case REQUEST_DROPFILTER: case REQUEST_ACTIVATEFILTER: case REQUEST_DEACTIVATEFILTER:
    case REQUEST_GETFILTEROPTIMIZELEVEL: case REQUEST_CREATESTMT: case REQUEST_PREPARESTMT:
    case REQUEST_FREESTMT: case REQUEST_GETDBNAMES: case REQUEST_GETPROCNAMES:
    case REQUEST_GETDBUSER: case REQUEST_GETSERVERNAME: case REQUEST_GETSERVERDESC:
    case REQUEST_GETDATETIME: case REQUEST_GETUTCDATETIME: case REQUEST_READNEXTRECORDBLOCK:
    case REQUEST_READPRIORRECORDBLOCK: case REQUEST_READFIRSTRECORDBLOCK:
    case REQUEST_READLASTRECORDBLOCK: case REQUEST_READABSOLUTERECORDBLOCK:
    case REQUEST_READBOOKMARKRECORDBLOCK: case REQUEST_REFRESHRECORDBLOCK:
      return true;
    default:
      return false;
  }
}

// Requests that may go out again once they may have reached the server: those that change
// nothing (above), and those that set the session up again as they did before. The next and
// prior record blocks read on from where the server's cursor stands, which the lost one moved:
// sent again they would skip its records.
bool Repeatable(uint16_t code) {
  switch (code) {
    case REQUEST_CONNECTPARAMS: case REQUEST_RECONNECT: case REQUEST_LOGIN:
    case REQUEST_SESSIONPARAMS: case REQUEST_OPENDATADIR: case REQUEST_CALLBACKRESPONSE:
      return true;
    case REQUEST_READNEXTRECORDBLOCK: case REQUEST_READPRIORRECORDBLOCK:
      return false;
    default:
      return OnlyReads(code);
  }
}

// A silent stop: the user (through a hook) chose to give the connection up.
class ERemoteAbort : public EAbort {
public:
  ERemoteAbort() = default;
};

}  // namespace

TRemoteSession::TRemoteSession(TRemoteSettings settings) : settings_(std::move(settings)) {
  threadValue_ = static_cast<uint32_t>(::syscall(SYS_gettid));
}

TRemoteSession::~TRemoteSession() {
  // The server removes a session left behind by its dead-session sweep, so a failing logout
  // here loses nothing.
  SwallowError([&] { Logout(); });
  StopPing();
  Disconnect();
}

std::string TRemoteSession::GetServerName() const {
  return settings_.Host.empty() ? settings_.Address : settings_.Host;
}

std::string TRemoteSession::ClientName() const {
  if (!settings_.ClientName.empty()) return settings_.ClientName.substr(0, 255);
  return (GetComputerNameStr() + std::to_string(::getpid())).substr(0, 255);
}

void TRemoteSession::RaiseLost() {
  Disconnect();
  TDataEngine& engine = GetDataEngine();
  if (outcomesAwaited_ > 0 && outcomesAwaited_ == walksAwaited_) {
    // Only a block walk went unanswered: nothing was changed, but the server's cursor may have
    // moved on past records this client never received.
    engine.RaiseWordedError(TABRA_REMOTEOUTCOMEUNKNOWN,
                            Format(SLostBlockRead, {GetServerName()}),
                            {.Server = GetServerName()});
  }
  engine.RaiseError(outcomesAwaited_ > 0 ? TABRA_REMOTEOUTCOMEUNKNOWN : TABRA_REMOTECOMMLOST,
                    {.Server = GetServerName()});
}

// --- Connection ---------------------------------------------------------------------------

void TRemoteSession::OpenSocket(bool reconnecting) {
  (void)reconnecting;
  TDataEngine& engine = GetDataEngine();
  auto socket = std::make_unique<TTcpSocket>();
  if (!socket->Connect(GetServerName(), settings_.Port, ConnectTimeoutMs)) {
    engine.RaiseError(TABRA_REMOTECONNECT, {.Server = GetServerName()});
  }
  socket_ = std::move(socket);
  const TDigest key = MD5DigestString(settings_.EncryptionPassword);
  cipher_ = engine.CryptoInit(key.data(), key.size());
}

void TRemoteSession::Connect() {
  std::lock_guard lock(requestLock_);
  if (Connected()) return;
  stopReconnecting_ = false;
  OpenSocket(false);
  Handshake(false);
}

void TRemoteSession::Handshake(bool reconnecting) {
  handshake_ = true;
  struct TEndHandshake {
    bool& Flag;
    ~TEndHandshake() { Flag = false; }
  } end{handshake_};
  // The interrupted request (when reconnecting) is kept and sent again afterwards.
  TRemoteMessage saved;
  saved.SwapWith(request_);
  const uint16_t savedCode = requestCode_;
  request_.Reset();
  request_.WriteValue<int64_t>(settings_.ClientVersion);
  if (reconnecting) request_.WriteValue<uint32_t>(sessionHandle_);
  request_.WriteFlag(settings_.Encryption);
  request_.WriteText(ClientName());
  request_.WriteValue<uint32_t>(threadValue_);
  requestCode_ = reconnecting ? REQUEST_RECONNECT : REQUEST_CONNECTPARAMS;
  auto restore = [&] {
    request_.SwapWith(saved);
    requestCode_ = savedCode;
  };
  try {
    SendRequest();
    TRemoteMessage& reply = ReceiveReply();
    if (reply.Code() != 0) {
      Disconnect();
      RaiseReplyError(reply, RemoteEngineVersion, GetServerName());
    }
    if (!reconnecting) {
      sessionHandle_ = reply.ReadValue<uint32_t>();
      serverVersion_ = reply.ReadValue<int64_t>();
      // The level comes only to clients that announced 4.23 or later.
      serverLevel_ = serverVersion_ >= 42300 && settings_.ClientVersion >= 42300
                         ? reply.ReadValue<int32_t>()
                         : 0;
      (void)reply.ReadText();  // the edition text: read and not acted on
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

std::string LoginBlock(const std::string& user, const std::string& password) {
  std::string block;
  block.push_back(char(std::min<size_t>(user.size(), 255)));
  block += user.substr(0, 255);
  block.push_back(char(std::min<size_t>(password.size(), 255)));
  block += password.substr(0, 255);
  block.resize((block.size() + 7) & ~size_t(7), '\0');
  return block;
}

uint16_t TRemoteSession::TryLogin(const std::string& user, const std::string& password) {
  std::lock_guard lock(requestLock_);
  if (!Connected() || cipher_ == nullptr) RaiseLost();
  std::string block = LoginBlock(user, password);
  // The login block always travels enciphered, whether or not the connection is.
  GetDataEngine().EncryptBuffer(*cipher_, block.data(), int64_t(block.size()));
  TRequest r = Begin(REQUEST_LOGIN);
  r.Message().WriteValue<int32_t>(int32_t(block.size()));
  r.Message().WriteParam(block);
  SendRequest();
  const uint16_t code = ReceiveReply().Code();
  if (code == 0) {
    settings_.User = user;
    settings_.Password = password;
    loggedIn_ = true;
    StartPing();
  }
  return code;
}

void TRemoteSession::Login() {
  std::lock_guard lock(requestLock_);
  TDataEngine& engine = GetDataEngine();
  for (int attempt = 0;;) {
    std::string user = settings_.User;
    std::string password = settings_.Password;
    bool have = !user.empty() && !password.empty();
    if (!have && OnRemoteLogin) have = OnRemoteLogin(user, password);
    if (!have) {
      Disconnect();
      engine.RaiseError(TABRA_REMOTEINVLOGIN, {.Server = GetServerName()});
    }
    const uint16_t code = TryLogin(user, password);
    if (code == 0) return;
    if (code != TABRA_REMOTEINVLOGIN) {
      Disconnect();
      engine.RaiseError(code, {.Server = GetServerName(), .User = user});
    }
    settings_.User.clear();
    settings_.Password.clear();
    if (++attempt >= LoginAttempts) {
      Disconnect();
      engine.RaiseError(TABRA_REMOTEINVLOGIN, {.Server = GetServerName(), .User = user});
    }
  }
}

void TRemoteSession::Logout() {
  if (!loggedIn_) return;
  StopPing();
  {
    std::lock_guard lock(requestLock_);
    loggedIn_ = false;
    if (Connected()) {
      request_.Reset();
      requestCode_ = REQUEST_LOGOUT;
      SwallowError([&] { SendRequest(); });
    }
  }
  Disconnect();
}

void TRemoteSession::Disconnect() {
  std::lock_guard lock(requestLock_);
  if (socket_ != nullptr) socket_->Close();
  socket_.reset();
}

void TRemoteSession::Reconnect() {
  std::lock_guard lock(requestLock_);
  if (stopReconnecting_) throw ERemoteAbort();
  if (OnRemoteReconnect) {
    bool doContinue = true;
    bool stopAsking = false;
    OnRemoteReconnect(doContinue, stopAsking);
    if (!doContinue) {
      stopReconnecting_ = stopAsking;
      throw ERemoteAbort();
    }
    stopReconnecting_ = false;
  }
  if (Connected()) return;
  OpenSocket(true);
  Handshake(true);
}

void TRemoteSession::Resume(uint32_t sessionHandle) {
  std::lock_guard lock(requestLock_);
  Disconnect();
  stopReconnecting_ = false;
  sessionHandle_ = sessionHandle;
  if (serverVersion_ == 0) serverVersion_ = RemoteEngineVersion;
  OpenSocket(true);
  Handshake(true);
  loggedIn_ = true;
}

void TRemoteSession::CheckConnection() {
  if (Connected()) return;
  // A session that never logged in left nothing on the server to take up again (a server frees
  // such a session with its connection): a reconnect could only be refused, and each refusal
  // counts against this client's address as a guess would. The lost connection is raised, and
  // the caller connects afresh.
  if (!loggedIn_) RaiseLost();
  Reconnect();
}

// --- Exchange -----------------------------------------------------------------------------

void TRemoteSession::EnterRequest() { requestLock_.lock(); }

void TRemoteSession::LeaveRequest() {
  request_.Shrink();
  reply_.Shrink();
  requestLock_.unlock();
}

TRemoteSession::TRequest TRemoteSession::Begin(uint16_t code) { return TRequest(*this, code); }

TRemoteSession::TRequest::TRequest(TRemoteSession& session, uint16_t code)
    : session_(&session), code_(code), repeatable_(Repeatable(code)) {
  session.EnterRequest();
  try {
    if (!session.handshake_) {
      // A request made while another awaits the outcome of its change (from a callback's
      // hook) cannot reconnect: that reply went with the connection.
      if (session.outcomesAwaited_ > 0 && !session.Connected()) session.RaiseLost();
      session.CheckConnection();
    }
  } catch (...) {
    session.LeaveRequest();
    throw;
  }
  session.requestCode_ = code;
  session.request_.Reset();
  ++session.requestCount_;
  if (!OnlyReads(code)) ++session.changeCount_;
}

TRemoteSession::TRequest::TRequest(TRequest&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)),
      code_(other.code_),
      repeatable_(other.repeatable_),
      awaiting_(std::exchange(other.awaiting_, false)) {}

TRemoteSession::TRequest::~TRequest() {
  if (session_ == nullptr) return;
  Settle();
  session_->LeaveRequest();
}

void TRemoteSession::TRequest::SendWhole() {
  session_->requestCode_ = code_;
  session_->SendRequest();
  if (!repeatable_ && !awaiting_) {
    awaiting_ = true;
    ++session_->outcomesAwaited_;
    if (OnlyReads(code_)) ++session_->walksAwaited_;
  }
}

void TRemoteSession::TRequest::Settle() {
  if (!awaiting_) return;
  awaiting_ = false;
  --session_->outcomesAwaited_;
  if (OnlyReads(code_)) --session_->walksAwaited_;
}

void TRemoteSession::TRequest::Send() { SendWhole(); }

TRemoteMessage& TRemoteSession::TRequest::Exchange() {
  TRemoteSession& s = *session_;
  // Only a logged-in session reconnects, once per request. The request body stays unpacked
  // (SendRequest packs a copy), so it can go out again as it was.
  bool reconnected = false;
  auto reconnect = [&](const ETabraEngineError& e) {
    if (e.ErrorCode() != TABRA_REMOTECOMMLOST || !s.loggedIn_ || reconnected) return false;
    reconnected = true;
    s.Reconnect();
    return true;
  };
  // A connection the server has closed meanwhile (after its idle time-out, say) is given up
  // before a request that must not go out twice: it could not tell such a request's end from a
  // reply lost on its way.
  if (!repeatable_ && s.loggedIn_ && s.Connected() && s.socket_->PeerGone()) s.Disconnect();
  TRemoteMessage* reply = nullptr;
  while (reply == nullptr) {
    try {
      SendWhole();
    } catch (const ETabraEngineError& e) {
      // Not all of it went out: the server has not seen it.
      if (!reconnect(e)) throw;
      continue;
    }
    try {
      reply = &s.ReceiveReply();
    } catch (const ETabraEngineError& e) {
      // The server may have carried it out: only a request that changes nothing goes again (a
      // change ends in 11278 here, raised by the lost receive).
      if (!repeatable_ || !reconnect(e)) throw;
    }
  }
  if (reply->Code() != RemoteCallbackCode) Settle();
  if (reply->Code() != 0 && reply->Code() != RemoteCallbackCode) {
    RaiseReplyError(*reply, s.serverVersion_, s.GetServerName());
  }
  return *reply;
}

TRemoteMessage& TRemoteSession::TRequest::Continue() {
  TRemoteMessage& reply = session_->ReceiveReply();
  if (reply.Code() != RemoteCallbackCode) Settle();
  if (reply.Code() != 0 && reply.Code() != RemoteCallbackCode) {
    RaiseReplyError(reply, session_->serverVersion_, session_->GetServerName());
  }
  return reply;
}

void TRemoteSession::SendRequest() {
  if (!Connected()) RaiseLost();
  TRemoteMessage packed = request_;
  packed.Pack(requestCode_, settings_.Compression, serverVersion_,
              settings_.Encryption && !handshake_ ? cipher_.get() : nullptr);
  if (!socket_->SendAll(packed.Bytes().data(), packed.Bytes().size())) RaiseLost();
}

int TRemoteSession::ReceiveBuffer() {
  if (!Connected()) return 2;
  const int timeoutMs = settings_.Timeout * 1000;
  const int result = reply_.Receive(*socket_, timeoutMs, settings_.MaxMessageSize);
  if (result != 1) return result;
  try {
    reply_.Unpack(settings_.Encryption && !handshake_ ? cipher_.get() : nullptr,
                  settings_.MaxMessageSize);
  } catch (const ETabraEngineError&) {
    return 2;
  }
  return 1;
}

TRemoteMessage& TRemoteSession::ReceiveReply() {
  for (;;) {
    const int result = ReceiveBuffer();
    if (result == 0) {
      if (OnRemoteTimeout) {
        bool stay = false;
        OnRemoteTimeout(stay);
        if (stay) continue;
        Disconnect();
        throw ERemoteAbort();
      }
      RaiseLost();
    }
    if (result == 2) RaiseLost();
    if (reply_.Code() != RemoteCallbackCode) return reply_;
    // Password, procedure-progress and (with a hook) filter callbacks are answered here; the
    // others go to the caller.
    const std::string_view kindBytes = reply_.ReadParamView();
    int16_t kind = -1;
    if (kindBytes.size() == 2) std::memcpy(&kind, kindBytes.data(), 2);
    callbackKind_ = kind;
    const bool filter = kind == CALLBACK_FILTER && OnFilterRecord;
    if (kind != CALLBACK_PASSWORD && kind != CALLBACK_PROCPROGRESS && !filter) return reply_;
    std::string status;
    int percent = 0;
    bool abort = false;
    std::string record;
    int32_t value = 0;
    if (kind == CALLBACK_PROCPROGRESS) {
      status = reply_.ReadText();
      percent = reply_.ReadValue<int16_t>();
      abort = reply_.ReadFlag();
    } else if (filter) {
      record.assign(reply_.ReadParamView());
      value = reply_.ReadValue<int32_t>();
    }
    // The interrupted request is kept aside: a hook may make requests of its own (a password
    // hook adds the password on the server while the server waits for the answer).
    TRemoteMessage saved;
    saved.SwapWith(request_);
    const uint16_t savedCode = requestCode_;
    auto restore = [&] {
      request_.SwapWith(saved);
      requestCode_ = savedCode;
    };
    try {
      uint8_t answer = 0;
      if (kind == CALLBACK_PASSWORD) {
        answer = OnPassword && OnPassword() ? 1 : 0;
      } else if (filter) {
        // A request the hook makes may install another cursor's hook: this request's stays.
        const std::function<bool(std::string_view, int32_t)> hook = OnFilterRecord;
        auto keep = ScopeExit([&] { OnFilterRecord = hook; });
        answer = hook(record, value) ? 1 : 0;
      } else {
        if (OnRemoteProcedureProgress) OnRemoteProcedureProgress(status, percent, abort);
        answer = abort ? 1 : 0;
      }
      request_.Reset();
      request_.WriteValue<uint8_t>(answer);
      requestCode_ = REQUEST_CALLBACKRESPONSE;
      SendRequest();
    } catch (...) {
      restore();
      throw;
    }
    restore();
  }
}

// --- Ping ---------------------------------------------------------------------------------

void TRemoteSession::Ping() {
  std::lock_guard lock(requestLock_);
  if (!Connected()) return;
  request_.Reset();
  const uint16_t saved = requestCode_;
  requestCode_ = REQUEST_PING;
  SwallowError([&] { SendRequest(); });
  requestCode_ = saved;
}

void TRemoteSession::StartPing() {
  if (!settings_.Ping || !loggedIn_) return;
  StopPing();
  pingStop_ = false;
  pingThread_ = std::thread([this] { PingLoop(); });
}

void TRemoteSession::StopPing() {
  if (!pingThread_.joinable()) return;
  {
    std::lock_guard lock(pingMutex_);
    pingStop_ = true;
  }
  pingWake_.notify_all();
  pingThread_.join();
}

void TRemoteSession::PingLoop() {
  const auto interval = std::chrono::seconds(std::max<int32_t>(1, settings_.PingInterval));
  std::unique_lock lock(pingMutex_);
  while (!pingWake_.wait_for(lock, interval, [this] { return pingStop_; })) {
    lock.unlock();
    // A ping never interleaves with a request: it takes the request lock.
    std::unique_lock request(requestLock_, std::try_to_lock);
    if (request.owns_lock()) {
      SwallowError([&] {
        CheckConnection();
        Ping();
      });
    }
    lock.lock();
  }
}

// --- Session requests ---------------------------------------------------------------------

void TRemoteSession::SendSessionParams(bool forceBufferFlush, bool strictChangeDetection,
                                       uint8_t lockRetryCount, uint16_t lockWaitTime,
                                       uint8_t lockProtocol, uint16_t progressSteps) {
  TRequest r = Begin(REQUEST_SESSIONPARAMS);
  TRemoteMessage& m = r.Message();
  m.WriteFlag(forceBufferFlush);
  m.WriteFlag(strictChangeDetection);
  m.WriteValue<uint8_t>(lockRetryCount);
  m.WriteValue<uint16_t>(lockWaitTime);
  m.WriteValue<uint8_t>(lockProtocol);
  m.WriteValue<uint16_t>(progressSteps);
  r.Exchange();
}

void TRemoteSession::AddPassword(const std::string& password) {
  TRequest r = Begin(REQUEST_ADDPASSWORD);
  r.Message().WriteText(password);
  r.Exchange();
}

void TRemoteSession::RemovePassword(const std::string& password) {
  TRequest r = Begin(REQUEST_DELPASSWORD);
  r.Message().WriteText(password);
  r.Exchange();
}

void TRemoteSession::RemoveAllPasswords() {
  TRequest r = Begin(REQUEST_DELALLPASSWORDS);
  r.Exchange();
}

void TRemoteSession::ChangePassword(const std::string& user, const std::string& newPassword) {
  TRequest r = Begin(REQUEST_CHANGEPASSWORD);
  r.Message().WriteText(user);
  r.Message().WriteText(newPassword);
  r.Exchange();
}

uint32_t TRemoteSession::OpenDatabase(const std::string& name, bool keepTablesOpen,
                                      bool* noLocks) {
  TRequest r = Begin(REQUEST_OPENDATADIR);
  r.Message().WriteText(name);
  if (serverVersion_ >= 41700) r.Message().WriteFlag(keepTablesOpen);
  TRemoteMessage& reply = r.Exchange();
  const uint32_t handle = reply.ReadValue<uint32_t>();
  const bool flag = reply.ReadFlag();
  if (noLocks != nullptr) *noLocks = flag;
  return handle;
}

void TRemoteSession::CloseDatabase(uint32_t database) {
  TRequest r = Begin(REQUEST_CLOSEDATADIR);
  r.Message().WriteValue<uint32_t>(database);
  r.Exchange();
}

int& TRemoteSession::TableCursorCount(uint32_t database, const std::string& table) {
  return tableCursors_[{database, UpperCase(table)}];
}

std::shared_ptr<const TRemoteTableDescription>& TRemoteSession::TableDescription(
    uint32_t database, const std::string& table) {
  return tableDescriptions_[{database, UpperCase(table)}];
}

std::string TRemoteSession::GetServerNameText() {
  TRequest r = Begin(REQUEST_GETSERVERNAME);
  return r.Exchange().ReadText();
}

}  // namespace tb
