// One connection of a client (or an administrator) to the server: the loop that receives
// requests, unpacks them, hands them to the dispatcher and sends the replies, and the tools every
// request handler uses (parameters, replies, error replies, callbacks to the client).
//
// A handler reads its parameters from Request, does its work, then sets the reply code 0,
// ResetReply, writes the reply parameters and calls PackReply; on any exception it ends with
// SetErrorReply instead. The loop sends what the handler packed (nothing for a ping).
//
// Length checks (before anything is allocated or read): a message's total length must lie
// between the header's 27 bytes and the server's MaxMessageSize, its body within the message,
// and a compressed body may inflate to MaxMessageSize at most; any other message closes the
// connection. Until a user has logged in, the cap is PreLoginMaxMessageSize instead: what comes
// before a login (connect, reconnect, the login itself, a ping) is small, and a stranger must
// not make the server hold large buffers. After a request that needed large buffers they are
// given back, and the freed memory returned to the system. A parameter that announces more bytes than are left, or more than the field it
// fills, is refused with 15002 and the connection stays.
//
// Threading: a connection's state is touched by its own thread only; Close may come from
// another thread (a reconnect displacing this connection, the server stopping).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "engine/remote/remotemessage.h"
#include "engine/remote/tcpsocket.h"
#include "server/configuration.h"
#include "server/serverlog.h"

namespace tb {

class TBaseSession;
class TCipherContext;
class TDataServer;
class TPendingLogins;

// The largest message, and decompressed body, of a connection without a logged-in user: a login
// (a block of two short strings with their length bytes, at most 520 bytes, behind the header
// and two parameter lengths) with room to spare for compression's overhead.
inline constexpr size_t PreLoginMaxMessageSize = 1024;

class TBaseThread {
public:
  TBaseThread(TDataServer& server, std::unique_ptr<TTcpSocket> socket);
  virtual ~TBaseThread();
  TBaseThread(const TBaseThread&) = delete;
  TBaseThread& operator=(const TBaseThread&) = delete;

  // The connection loop: InitConnection, requests until the socket closes, stays idle for the
  // configuration's IdleTimeout, or reaches the server's LoginTimeout from accept without a
  // logged-in user (whatever arrives meanwhile); CloseConnection.
  void Run();
  // The connection waits for its login in `list` under `ticket` (before Run): it leaves the list
  // once a user is logged in on it, or when it ends.
  void SetPendingLogin(TPendingLogins& list, uint64_t ticket) {
    pendingLogins_ = &list;
    pendingTicket_ = ticket;
  }
  // Closes the socket of a connection waiting for its login to make room for a newer one (the
  // list of those waiting, TPendingLogins; any thread): a login it sends is not checked, and the
  // log says why.
  void CloseForRoom();
  // Refuses a connection that is not served (before Run, from the accepting thread): the reply
  // to the connect request a client sends first, 11282 with `reason` as its message item, goes
  // out at once, unasked, and the connection is closed. Nothing waits for the client.
  void RefuseUnserved(const std::string& reason);
  // Asks the loop to stop and closes the socket (any thread).
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }
  void CloseSocket();
  bool Connected() const { return socket_->Connected(); }
  // The thread is being stopped, this end was closed, or the client closed or reset the
  // connection: no reply can reach it any more. Asked without waiting or reading.
  bool ConnectionGone() const;

  TDataServer& Server() const { return server_; }
  TBaseSession* Session = nullptr;
  int64_t ClientVersion = 0;
  bool Encrypted = false;
  std::string ClientAddress;
  std::string ClientIdentity;
  uint32_t ClientThreadValue = 0;
  uint32_t ThreadId = 0;
  bool CloseAfterReply = false;

  // --- Handler tools ------------------------------------------------------------------------
  TRemoteMessage Request;
  TRemoteMessage Reply;
  uint16_t RequestCode = 0;
  uint16_t ReplyCode = 0;
  void ResetReply() {
    Reply.Reset();
    replyPacked_ = false;
  }
  void PackReply();
  bool ReplyPacked() const { return replyPacked_; }
  void SetErrorReply(const std::exception_ptr& error, const std::string& sqlText = {});
  // The error reply alone, for a failure the handler has logged in its own words.
  void ReplyError(const std::exception_ptr& error);
  void InvalidRequest();
  bool RequireSession();
  bool RequireLogin();
  std::string GetUserName() const;
  // Reads the login request (block length, then the block) and deciphers it: false when the
  // block is malformed or was enciphered under another key (an invalid login like any other).
  bool ReadLoginBlock(std::string& user, std::string& password);
  // The login check of every connection kind: waits out the delay earlier failures from this
  // address for this user earned (logged), then checks the password outside every lock once its
  // turn among the key derivations comes (TDerivationOrder: admin-port logins first, then those
  // whose address, user and connection had no recent failures), and counts the outcome. A login
  // that arrived within the connection's time to log in waits for its turn however long the
  // turns ahead of it take (that time is the server's, not the client's); one that arrived after
  // it, or whose client has gone, is not checked: the connection is closed (logged) and the
  // answer is Abandoned, for which nothing is sent. A
  // password accepted once the connection is gone is Abandoned too (logged): nobody would hear
  // of the login, and it leaves no session. From the call until the request's answer, the
  // connection is not closed for room among those waiting to log in (TPendingLogins).
  TLoginResult CheckLogin(const std::string& user, const std::string& password,
                          bool adminPort = false);
  // A reconnect that found no session of this client (a stale or guessed handle): counts the
  // failure against the client's address and first waits out the delay the address's earlier
  // failed reconnects earned (logged, SReconnectRefusalDelayed), as a password guesser waits;
  // the wait ends early when the client goes.
  void DelayFailedReconnect();
  // Request 840, the user's own password: on either connection kind, the one request a session
  // logged in with the built-in password may make besides the server's name and time.
  void DoChangePassword();
  void Log(TLogCategory category, TLogEventKind kind, const std::string& message,
           uint32_t sessionId = 0);
  // Sends a callback of `kind` whose further parameters `write` appends; for a kind that waits,
  // runs other requests until the client's REQUEST_CALLBACKRESPONSE and leaves it in Request for
  // the caller to read (true), or returns false without an answer. The reply under construction
  // is kept and put back.
  bool ServerCallback(int16_t kind, const std::function<void(TRemoteMessage&)>& write, bool wait);
  // Asks the client whether an operation that found damaged data goes on (CALLBACK_DATALOST):
  // `continueOn` and `stopAsking` go out as they stand and come back as answered; a connection
  // being stopped, or a client that does not answer, does not go on.
  void AskDataLost(int32_t cause, const std::string& context, bool& continueOn, bool& stopAsking);

  // --- The loop's steps (public for the fuzz target and tests) ------------------------------
  int ReceiveRequest();
  void UnpackRequest();
  bool SendReply();
  void HandleRequest();

protected:
  virtual void InitConnection();
  virtual void CloseConnection();
  // The common close of a connection kind: logs closedText (followed by SClosedForRoom for one
  // closed for room), gives back the user's connection and hands the session to detach (the
  // server's list of that kind), then forgets it.
  void EndSession(const std::string& closedText, const std::function<void(TBaseSession*)>& detach);
  // The base answers every code with the invalid-request reply.
  virtual void ProcessRequest(uint16_t code);
  void LogRequestError(const std::exception_ptr& error, const std::string& sqlText);
  // The handlers of a connection kind for the requests every kind shares.
  struct TSessionHandlers {
    std::function<void()> Connect, Reconnect, Login, Logout;
  };
  // The dispatch frame of every connection kind: ping (no reply), reconnect and connect (11308
  // on a connection that holds a session, its state untouched), then a session is required
  // (11308), login, then a logged-in user is required (11308), logout; any other code goes to
  // `serve`. The reply is packed, or the error reply on any exception.
  void DispatchRequest(uint16_t code, const TSessionHandlers& session,
                       const std::function<void()>& serve);
  int WaitForCallbackResponse();
  int IdleTimeoutMs() const;
  // Request and reply back to one buffer step; after buffers over LargeBufferSize the freed
  // memory is returned to the system.
  void ShrinkBuffers();
  static constexpr size_t LargeBufferSize = size_t(1) << 20;
  // No logged-in user yet (a callback never runs before a login).
  bool WaitingForLogin() const;
  // LoginTimeout after accept.
  std::chrono::steady_clock::time_point LoginDeadline() const;
  // The cap of the next message: PreLoginMaxMessageSize while WaitingForLogin.
  size_t MessageCap() const;

  bool firstExchange_ = true;
  int replyLevel_ = 0;
  std::unique_ptr<TCipherContext> cipher_;

private:
  TCipherContext* ActiveCipher() const;
  // Gives the connection's place among those waiting for a login back (once).
  void LeavePendingLogins();

  TDataServer& server_;
  std::unique_ptr<TTcpSocket> socket_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  bool inCallback_ = false;
  // Accepted: the time to log in runs from here.
  std::chrono::steady_clock::time_point connectedAt_ = std::chrono::steady_clock::now();
  TPendingLogins* pendingLogins_ = nullptr;
  uint64_t pendingTicket_ = 0;
  std::atomic<bool> closedForRoom_{false};  // CloseForRoom
  bool loginFailed_ = false;  // a login of this connection was refused
  bool replyPacked_ = false;  // PackReply ran since the last ResetReply
};

}  // namespace tb
