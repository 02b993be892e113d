#include "server/basethread.h"

#include <malloc.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/lockwait.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "server/dataserver.h"
#include "server/derivationqueue.h"
#include "server/loginthrottle.h"
#include "server/pendinglogins.h"
#include "server/serversession.h"

namespace tb {

namespace {

// What a session logged in with the built-in password may still do.
bool AllowedBeforePasswordChange(uint16_t code) {
  return code == REQUEST_CHANGEPASSWORD || code == REQUEST_GETSERVERNAME ||
         code == REQUEST_GETSERVERDESC || code == REQUEST_GETDATETIME ||
         code == REQUEST_GETUTCDATETIME;
}

}  // namespace

TBaseThread::TBaseThread(TDataServer& server, std::unique_ptr<TTcpSocket> socket)
    : server_(server), socket_(std::move(socket)) {}

TBaseThread::~TBaseThread() = default;

void TBaseThread::Terminate() {
  terminated_ = true;
  CloseSocket();
}

void TBaseThread::CloseSocket() { socket_->Close(); }

void TBaseThread::RefuseUnserved(const std::string& reason) {
  TRemoteMessage reply;
  (void)WriteErrorParams(reply, std::make_exception_ptr(std::runtime_error(reason)),
                         RemoteEngineVersion);
  // Neither compressed nor enciphered, as every reply to a connect: the same for every version.
  reply.Pack(TABRA_REMOTEMAXCONNECT, 0, RemoteEngineVersion, nullptr);
  const int fd = socket_->Descriptor();
  // A new connection's send buffer is empty: the short reply fits without waiting.
  (void)::send(fd, reply.Bytes().data(), reply.Bytes().size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // What the client sent already is read off, so that the close does not reset the connection
  // over the reply before the client has read it.
  char sink[512];
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  CloseSocket();
}

void TBaseThread::CloseForRoom() {
  closedForRoom_ = true;
  CloseSocket();
}

bool TBaseThread::ConnectionGone() const { return Terminated() || socket_->PeerGone(); }

TCipherContext* TBaseThread::ActiveCipher() const {
  return Encrypted && !firstExchange_ ? cipher_.get() : nullptr;
}

int TBaseThread::IdleTimeoutMs() const {
  return int(server_.Configuration().IdleTimeout()) * 1000;
}

void TBaseThread::Log(TLogCategory category, TLogEventKind kind, const std::string& message,
                      uint32_t sessionId) {
  TLogContext context;
  context.ClientVersion = ClientVersion;
  context.ClientAddress = ClientAddress;
  context.Encrypted = Encrypted;
  context.UserName = GetUserName();
  context.RequestCode = RequestCode;
  context.ThreadId = ThreadId;
  context.SessionId = sessionId != 0 ? sessionId : (Session != nullptr ? Session->Handle() : 0);
  server_.LogEvent(category, kind, message, context);
}

std::string TBaseThread::GetUserName() const {
  return Session != nullptr ? Session->UserName : std::string();
}

// --- Receiving and sending --------------------------------------------------------------------

bool TBaseThread::WaitingForLogin() const {
  return !inCallback_ && (Session == nullptr || Session->UserName.empty());
}

size_t TBaseThread::MessageCap() const {
  return WaitingForLogin() ? std::min(PreLoginMaxMessageSize, server_.Settings().MaxMessageSize)
                           : server_.Settings().MaxMessageSize;
}

std::chrono::steady_clock::time_point TBaseThread::LoginDeadline() const {
  return connectedAt_ + std::chrono::seconds(std::max(server_.Settings().LoginTimeout, 1));
}

int TBaseThread::ReceiveRequest() {
  // A connection without a logged-in user has a short time to log in, whatever the idle time,
  // counted from accept: every wait for its bytes ends at that deadline, so a client that sends
  // a byte now and then gains nothing by it.
  const bool waitingForLogin = WaitingForLogin();
  if (waitingForLogin) {
    socket_->SetReadDeadline(LoginDeadline());
  } else {
    socket_->ClearReadDeadline();
  }
  int timeoutMs = IdleTimeoutMs();
  if (waitingForLogin && timeoutMs <= 0) timeoutMs = -1;  // the deadline alone
  int result = 2;
  try {
    // A message over the cap is refused from its announced length, before any of it is read.
    result = Request.Receive(*socket_, timeoutMs, MessageCap(), [this] { return Terminated(); });
  } catch (const std::exception&) {
    // A receive that fails in any way is a broken connection, closed without a reply.
    result = 2;
  }
  if (result != 1 && waitingForLogin && !Terminated() && socket_->Connected() &&
      (result == 0 || std::chrono::steady_clock::now() >= LoginDeadline())) {
    Log(lcWarning, leDisconnect, SNoLoginInTime);
  }
  return result;
}

void TBaseThread::UnpackRequest() {
  replyLevel_ = Request.Unpack(ActiveCipher(), MessageCap());
  RequestCode = Request.Code();
}

void TBaseThread::PackReply() {
  Reply.Pack(ReplyCode, replyLevel_, ClientVersion, ActiveCipher());
  replyPacked_ = true;
}

bool TBaseThread::SendReply() {
  if (Terminated() || !Connected()) return false;
  return socket_->SendAll(Reply.Bytes().data(), Reply.Bytes().size());
}

// --- Replies ----------------------------------------------------------------------------------

void TBaseThread::LogRequestError(const std::exception_ptr& error, const std::string& sqlText) {
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const ETabraEngineError& e) {
    switch (e.ErrorCode()) {
      case TABRA_KEYORRECDELETED:
      case TABRA_NOCURRREC:
      case TABRA_RECNOTFOUND:
      case TABRA_KEYVIOL:
        return;  // the everyday outcomes of record work
      case TABRA_REMOTESESSIONOBJECTS:
      case TABRA_REMOTESESSIONMEMORY:
        // A session at its bound of objects or memory: the session logs its refusals itself, a
        // few a minute, however many come.
        return;
      default:
        message = e.what();
    }
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown exception";
  }
  std::string text = "Engine error [" + message + "]";
  if (!sqlText.empty()) text += " SQL [" + sqlText + "]";
  Log(lcError, leRequestError, text);
}

void TBaseThread::SetErrorReply(const std::exception_ptr& error, const std::string& sqlText) {
  LogRequestError(error, sqlText);
  ReplyError(error);
}

void TBaseThread::ReplyError(const std::exception_ptr& error) {
  ResetReply();
  ReplyCode = WriteErrorParams(Reply, error, ClientVersion);
  PackReply();
}

void TBaseThread::InvalidRequest() {
  ReplyCode = TABRA_REMOTEINVREQUEST;
  ResetReply();
  WriteEmptyErrorParams(Reply, ClientVersion);
  PackReply();
}

bool TBaseThread::RequireSession() {
  if (Session != nullptr && TSafeObject::IsValidObject(Session)) return true;
  InvalidRequest();
  return false;
}

bool TBaseThread::RequireLogin() {
  if (Session != nullptr && TSafeObject::IsValidObject(Session) && !Session->UserName.empty()) {
    return true;
  }
  InvalidRequest();
  return false;
}

void TBaseThread::ProcessRequest(uint16_t code) {
  (void)code;
  InvalidRequest();
}

// --- The loop ---------------------------------------------------------------------------------

void TBaseThread::ShrinkBuffers() {
  const bool large = Request.Bytes().capacity() > LargeBufferSize ||
                     Reply.Bytes().capacity() > LargeBufferSize;
  Request.Shrink();
  Reply.Shrink();
  // The allocator would keep what large buffers freed in this thread's arena, at their
  // high-water mark, for a next request that may never come: it goes back to the system now.
  if (large) ::malloc_trim(0);
}

void TBaseThread::HandleRequest() {
  struct TShrink {
    TBaseThread& T;
    ~TShrink() { T.ShrinkBuffers(); }
  } shrink{*this};
  try {
    UnpackRequest();
  } catch (const ETabraEngineError&) {
    // A message whose body does not decompress or lies outside it: the peer is not speaking
    // this protocol, and the connection goes.
    CloseSocket();
    return;
  }
  ReplyCode = 0;
  ResetReply();
  {
    // Logged in (or reconnected to a logged-in session): no longer one of those waiting. Still
    // waiting after a login was checked (refused): it may be closed for room again.
    auto waited = ScopeExit([this] {
      if (pendingTicket_ == 0) return;
      if (!WaitingForLogin()) {
        LeavePendingLogins();
      } else if (RequestCode == REQUEST_LOGIN) {
        pendingLogins_->SetChecking(pendingTicket_, false);
      }
    });
    // A request whose client is gone, or whose server is stopping, waits for no lock: its reply
    // could never be sent, and a lock it took would be held for nobody.
    TLockWaitWatch watch([this] { return ConnectionGone(); });
    ProcessRequest(RequestCode);
  }
  if (Terminated() || !Connected() || RequestCode == 1) return;
  if (!SendReply() || CloseAfterReply) CloseSocket();
  firstExchange_ = false;
}

void TBaseThread::InitConnection() {
  firstExchange_ = true;
  Session = nullptr;
  CloseAfterReply = false;
  ClientAddress = socket_->PeerAddress();
  ClientIdentity.clear();
  ClientThreadValue = 0;
  Encrypted = false;
  replyLevel_ = 0;
  ThreadId = static_cast<uint32_t>(::syscall(SYS_gettid));
  loginFailed_ = false;
  cipher_ = server_.MakeConnectionCipher();
}

void TBaseThread::EndSession(const std::string& closedText,
                             const std::function<void(TBaseSession*)>& detach) {
  // One closed for room says so: it was cut, not ended by its client.
  Log(lcInformation, leDisconnect, closedForRoom_ ? closedText + SClosedForRoom : closedText);
  if (Session != nullptr) {
    TBaseSession* session = Session;
    if (!session->UserName.empty()) Server().Configuration().RemoveUserConnection(session->UserName);
    detach(session);
    Session = nullptr;
  }
}

void TBaseThread::CloseConnection() {
  cipher_.reset();
  // A message cut off in the middle leaves its buffer as large as it had grown.
  ShrinkBuffers();
  Request = TRemoteMessage();
  Reply = TRemoteMessage();
  firstExchange_ = true;
  CloseAfterReply = false;
}

void TBaseThread::LeavePendingLogins() {
  if (pendingLogins_ != nullptr) pendingLogins_->Leave(pendingTicket_);
  pendingTicket_ = 0;
}

void TBaseThread::Run() {
  // The place among those waiting for a login is given back before the connection counts as
  // finished (and may be freed): the list may close this socket until then.
  struct TFinish {
    TBaseThread& T;
    ~TFinish() {
      T.LeavePendingLogins();
      T.finished_ = true;
    }
  } finish{*this};
  if (Terminated() || !Connected()) return;
  try {
    InitConnection();
    while (!Terminated() && Connected()) {
      const int result = ReceiveRequest();
      if (result != 1) {
        CloseSocket();
        break;
      }
      try {
        HandleRequest();
      } catch (const std::exception& e) {
        Log(lcError, leRequestError,
            std::string("Internal error processing request [") + e.what() + "]");
        CloseSocket();
      }
    }
  } catch (const std::exception& e) {
    Log(lcError, leRequestError, std::string("Internal error [") + e.what() + "]");
    return;
  }
  CloseConnection();
}

// --- Callbacks ----------------------------------------------------------------------------------

int TBaseThread::WaitForCallbackResponse() {
  while (!Terminated() && Connected()) {
    const int result = ReceiveRequest();
    if (result != 1) return result;
    UnpackRequest();
    if (RequestCode == 780) return 1;
    // Anything else (a ping, say) is served as usual while the callback waits.
    ReplyCode = 0;
    ResetReply();
    ProcessRequest(RequestCode);
    if (RequestCode != 1 && !SendReply()) CloseSocket();
  }
  return 2;
}

void TBaseThread::AskDataLost(int32_t cause, const std::string& context, bool& continueOn,
                              bool& stopAsking) {
  if (Terminated()) {
    continueOn = false;
    return;
  }
  const bool answered = ServerCallback(
      CALLBACK_DATALOST,
      [&](TRemoteMessage& m) {
        m.WriteValue<uint8_t>(uint8_t(cause));
        m.WriteText(context);
        m.WriteFlag(continueOn);
        m.WriteFlag(stopAsking);
      },
      true);
  if (!answered) {
    continueOn = false;
    return;
  }
  continueOn = Request.ReadFlag();
  stopAsking = Request.ReadFlag();
}

bool TBaseThread::ServerCallback(int16_t kind, const std::function<void(TRemoteMessage&)>& write,
                                 bool wait) {
  TRemoteMessage savedReply;
  savedReply.SwapWith(Reply);
  const uint16_t savedCode = ReplyCode;
  const uint16_t savedRequestCode = RequestCode;
  TRemoteMessage savedRequest;
  savedRequest.SwapWith(Request);
  auto restore = [&] {
    Reply.SwapWith(savedReply);
    ReplyCode = savedCode;
    replyPacked_ = false;
    RequestCode = savedRequestCode;
  };
  bool answered = false;
  try {
    Reply.Reset();
    replyPacked_ = false;
    ReplyCode = RemoteCallbackCode;
    Reply.WriteValue<int16_t>(kind);
    if (write) write(Reply);
    PackReply();
    if (!SendReply()) CloseSocket();
    inCallback_ = true;
    if (wait) answered = WaitForCallbackResponse() == 1;
    inCallback_ = false;
  } catch (...) {
    inCallback_ = false;
    restore();
    Request.SwapWith(savedRequest);
    throw;
  }
  restore();
  // The client's answer stays in Request for the caller to read; the outer request's remaining
  // parameters are not needed once a handler calls back.
  if (!answered) Request.SwapWith(savedRequest);
  return answered;
}

bool TBaseThread::ReadLoginBlock(std::string& user, std::string& password) {
  const int32_t length = Request.ReadValue<int32_t>();
  const std::string_view sent = Request.ReadParamView();
  // The block is at most two short strings with their length bytes, in whole cipher blocks.
  if (length < 0 || size_t(length) != sent.size() || sent.size() > 520 || sent.size() % 8 != 0) {
    GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  }
  std::string block(sent);
  GetDataEngine().DecryptBuffer(*cipher_, block.data(), int64_t(block.size()));
  // [length][user][length][password]; a length that points past the block means the block was
  // enciphered under another password: an invalid login like any other.
  size_t pos = 0;
  bool readable = true;
  auto takeText = [&]() {
    const size_t n = pos < block.size() ? uint8_t(block[pos]) : 0;
    if (pos >= block.size() || n > block.size() - pos - 1) {
      readable = false;
      return std::string();
    }
    std::string text = block.substr(pos + 1, n);
    pos += 1 + n;
    return text;
  };
  user = takeText();
  password = takeText();
  return readable;
}

void TBaseThread::DispatchRequest(uint16_t code, const TSessionHandlers& session,
                                  const std::function<void()>& serve) {
  try {
    switch (code) {
      case REQUEST_PING:
        return;
      case REQUEST_RECONNECT:
      case REQUEST_CONNECTPARAMS:
        // Only the first request of a connection may be one of these: on a connection that
        // holds a session, nothing of the message may reach the connection's version,
        // encryption or identity, which shape every later reply.
        if (Session != nullptr) return InvalidRequest();
        if (code == REQUEST_RECONNECT)
          session.Reconnect();
        else
          session.Connect();
        break;
      default:
        if (!RequireSession()) return;
        if (code == REQUEST_LOGIN) {
          session.Login();
          break;
        }
        if (!RequireLogin()) return;
        if (code == REQUEST_LOGOUT) {
          session.Logout();
          return;
        }
        if (Session->MustChangePassword && !AllowedBeforePasswordChange(code)) {
          GetDataEngine().RaiseError(TABRA_REMOTEINVLOGIN,
                                     {.User = Session->UserName,
                                      .Message = "The password of this user must be changed "
                                                 "before it can be used"});
        }
        serve();
    }
    if (!ReplyPacked()) PackReply();
  } catch (...) {
    SetErrorReply(std::current_exception());
  }
}

TLoginResult TBaseThread::CheckLogin(const std::string& user, const std::string& password,
                                     bool adminPort) {
  TLoginThrottle& throttle = server_.LoginThrottle();
  // A connection without a logged-in user has its time to log in (see ReceiveRequest) until its
  // login has arrived: one that came later is not checked. Once it has arrived in time, it waits
  // for its turn however long that takes (a burst of real logins from one office waits on the
  // server's derivations, not on its clients); only a login whose client is gone is given up:
  // nobody would read its answer, and the turn it waits for is somebody else's.
  const bool late = WaitingForLogin() && std::chrono::steady_clock::now() >= LoginDeadline();
  const auto givenUp = [&] { return ConnectionGone(); };
  // Why a login is dropped: the connection made room for a newer one (before the check began),
  // the client went, or its time ran out.
  const auto abandon = [&](bool checked) {
    if (!Terminated()) {
      const char* why = closedForRoom_         ? SLoginCut
                        : checked              ? SLoginGoneWhileChecked
                        : socket_->PeerGone()  ? SLoginAbandoned
                                               : SNoLoginInTime;
      Log(lcWarning, leDisconnect, why);
    }
    CloseSocket();
    return TLoginResult::Abandoned;
  };
  // A connection under its check keeps its place among those waiting (false: it was closed for
  // room already, and givenUp says so).
  if (pendingLogins_ != nullptr) (void)pendingLogins_->SetChecking(pendingTicket_, true);
  if (late || givenUp()) return abandon(false);
  const int delayMs = throttle.DelayFor(ClientAddress, user);
  if (delayMs > 0) {
    Log(lcWarning, leLoginRejected,
        "Login delayed " + std::to_string(delayMs) + " ms after repeated failures of user [" +
            user + "]");
    for (int waited = 0; waited < delayMs && !givenUp(); waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, delayMs - waited)));
    }
    if (givenUp()) return abandon(false);
  }
  // The check waits for its turn at the key derivations before it takes their memory, behind
  // the logins of the admin port and those without recent failures of their address, their
  // user or their connection (TDerivationOrder).
  const int standing = throttle.Standing(ClientAddress, user) + (loginFailed_ ? 1 : 0);
  const TDerivationWait wait{{.AdminPort = adminPort, .Standing = standing}, givenUp};
  const TLoginResult result = server_.Configuration().CheckLogin(user, password, wait);
  if (result == TLoginResult::Abandoned) return abandon(false);
  // Every check that ran counts, also one whose client went while it ran.
  throttle.Record(ClientAddress, user, result != TLoginResult::Rejected);
  if (result == TLoginResult::Rejected) {
    loginFailed_ = true;
    return result;
  }
  // A login nobody will hear of leaves no session behind: the connection is gone.
  if (ConnectionGone()) return abandon(true);
  return result;
}

void TBaseThread::DelayFailedReconnect() {
  TLoginThrottle& throttle = server_.LoginThrottle();
  const int delayMs = throttle.ReconnectDelayFor(ClientAddress);
  throttle.RecordFailedReconnect(ClientAddress);
  if (delayMs <= 0) return;
  Log(lcWarning, leSessionNotFound,
      SReconnectRefusalDelayed + std::to_string(delayMs) + " ms");
  for (int waited = 0; waited < delayMs && !ConnectionGone(); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, delayMs - waited)));
  }
}

void TBaseThread::DoChangePassword() {
  const std::string user = Request.ReadText();
  const std::string password = Request.ReadText();
  TConfiguration& config = server_.Configuration();
  if (!SameText(user, Session->UserName) || !config.SetPasswordOfUser(user, password)) {
    GetDataEngine().RaiseError(TABRA_REMOTENOUSER, {.User = user});
  }
  Session->MustChangePassword = config.IsDefaultAdminPassword(password);
}

}  // namespace tb
