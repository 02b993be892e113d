// The database server as a whole: its settings, the configuration, the main listener (client
// sessions) and the admin listener, the client and admin session lists with their counters, the
// dead-session sweep, and every log entry it writes (handed to the host through the engine's
// server events).
//
// The engine must be active when the server is made; the server puts it into server mode for
// its lifetime (server sessions' errors then name databases by their names, and the engine's
// server events reach the host). A configuration file that exists but cannot be read is logged
// and the server starts on the default configuration.
//
// Locks: the session lock guards the client session list and both counters, the admin lock the
// admin list, the log lock every log entry. Order: session (or admin, or configuration) lock
// before the log lock; the log lock is taken last. Session events run under the session lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/remote/remotemessage.h"
#include "engine/storage/base/timerthread.h"
#include "server/configuration.h"
#include "server/listener.h"
#include "server/loginthrottle.h"
#include "server/pendinglogins.h"
#include "server/logrepeats.h"
#include "server/serverlog.h"
#include "server/serversession.h"

namespace tb {

class TBaseSession;
class TBaseThread;
class TCipherContext;
class TServerSession;
class TServerThread;

// The server's settings (the host's; defaults as the engine component has them).
struct TServerSettings {
  std::string Name = "ZIZADE";
  std::string Description = "TABRA Database Server";
  std::string MainAddress;  // empty: every local address
  int32_t MainPort = 12005;
  int32_t MainThreadCacheSize = 10;
  std::string AdminAddress;
  int32_t AdminPort = 12006;
  int32_t AdminThreadCacheSize = 1;
  bool EncryptedOnly = false;
  std::string EncryptionPassword = "quorvantile";
  std::string ConfigFileName = "zizade.scf";  // given ".scf" when it has another extension
  std::string ConfigPassword = "quorvantile";
  std::string DefaultAdminPassword = "QRTvelp";
  // Where the backup files clients name (backup, backup information, restore) are kept; empty:
  // in the directory of the database being backed up. A relative one is taken in the
  // configuration file's directory.
  std::string BackupDirectory;
  // Seconds from accept within which a connection's login request must have arrived, whatever
  // the connection sends meanwhile; then it is closed. A login that arrived in time waits for
  // its check as long as the checks ahead of it take.
  int32_t LoginTimeout = 20;
  // Connections of one listener without a logged-in user: at most PendingLoginLimit in all (a
  // new one beyond closes the oldest of the address that holds the most, never one whose login
  // is being checked) and PendingLoginAddressLimit from one address, or as many as the
  // configuration's ConnectionLimit still admits when that is more (a new one beyond is refused
  // at once, and told so: 11282 with SRefusedAddressWaiting); see TPendingLogins. Each holds a
  // thread while it waits. They are not counted against ConnectionLimit, which bounds the
  // logged-in connections.
  int32_t PendingLoginLimit = 256;
  int32_t PendingLoginAddressLimit = 64;
  // The cursors and SQL statements one client session may hold at once (a statement with its
  // result); a create beyond is refused (11274). Far above what a real client opens.
  int32_t SessionObjectLimit = 4096;
  // The memory one client session may hold in its cursors and SQL statements (their texts,
  // prepared models, results and record buffers), in KB, as the engine estimates it
  // (EstimatedCursorBytes, TQueryStatement::EstimatedBytes). What can go to disk is never
  // refused: a result larger than what the session has left is built on disk, and the rows of
  // results held in memory go to disk when something else wants their room. A create,
  // prepare, run or cursor open that still does not fit is refused (11275) and leaves the
  // session as it was before the request. 64 MB: a result the engine keeps in memory (up to its
  // spill limit of 64 MB) fits, and a client's hundreds of table cursors take a few MB; a
  // user's 100 sessions hold 6,400 MB at most.
  int64_t SessionMemoryLimit = 65536;
  // Seconds over which the log entries of connections without a logged-in user are summarised
  // per address and line once they repeat (TLogRepeats).
  int32_t LogRepeatInterval = 60;
  // The largest message accepted from a client, before and after decompression.
  size_t MaxMessageSize = DefaultMaxMessageSize;
};

// Warnings of every start while a secret is still the one shipped with the program.
inline constexpr const char* SShippedEncryptionPassword =
    "The server uses the shipped EncryptionPassword: logins can be read by anyone who has the "
    "program; set EncryptionPassword (and the same password in the clients)";
inline constexpr const char* SShippedConfigPassword =
    "The server uses the shipped ConfigPassword for its configuration file; set ConfigPassword";
inline constexpr const char* SShippedAdminPassword =
    "The administrator \"Admin\" still has the built-in password; change it";
inline constexpr const char* SNoLoginInTime = "Connection closed, no login in time";
inline constexpr const char* SLoginAbandoned = "Login not checked, the client has gone";
inline constexpr const char* SLoginCut =
    "Login not checked, its connection was closed for a newer one waiting to log in";
inline constexpr const char* SLoginGoneWhileChecked =
    "Login not completed, the connection was gone when its password had been checked";
inline constexpr const char* SPendingAddressFull =
    "Connection refused, too many connections from this address waiting to log in";
inline constexpr const char* SPendingDisplaced =
    "Connection closed, not logged in and its place wanted by a newer one, too many waiting to "
    "log in";
// After "Connection closed" of a connection closed for room (TPendingLogins).
inline constexpr const char* SClosedForRoom =
    " before its login, for a newer one waiting to log in";
inline constexpr const char* SPendingFull =
    "Connection refused, too many waiting to log in and none of them to close for it";
inline constexpr const char* SLoginConnectionLimit = "Login rejected, max connections reached";
inline constexpr const char* SSessionObjectLimit =
    "Create refused, the session holds the most cursors and statements it may";
inline constexpr const char* SSessionMemoryLimit =
    "Request refused, the session's memory limit would be exceeded";
// Followed by the delay, "<n> ms".
inline constexpr const char* SReconnectRefusalDelayed =
    "Re-connection refusal delayed after repeated failures from this address: ";

class EServerStart : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The configuration file name the server uses for a setting.
std::string ServerConfigFileName(const std::string& setting);

class TDataServer {
public:
  explicit TDataServer(const TServerSettings& settings);
  ~TDataServer();
  TDataServer(const TDataServer&) = delete;
  TDataServer& operator=(const TDataServer&) = delete;

  // --- Listeners ----------------------------------------------------------------------------
  void StartServer();
  void StopServer();
  void StartAdminServer();
  void StopAdminServer();
  bool Stopped() const { return stopped_; }
  int32_t MainPort() const;
  int32_t AdminPort() const;

  // --- Log ----------------------------------------------------------------------------------
  // An entry with a client address and no user name goes through the summary of repeated lines
  // (TLogRepeats): it may only be counted, and summaries that fall due are written before it.
  void LogEvent(TLogCategory category, TLogEventKind kind, const std::string& message,
                const TLogContext& context = {});
  int32_t GetLogCount();
  TServerLogRecord GetLogRecord(int32_t number);

  // --- Client sessions (Algorithms of the session list) -------------------------------------
  TServerSession& AddSession(TServerThread& thread);
  // False (nothing changed) when the session has no user yet and the logged-in connections are
  // at the configuration's ConnectionLimit.
  bool LoginSession(TServerSession& session, const std::string& userName);
  // False when the session is gone, belongs to another client, or (displaced set) was still
  // attached to another connection, whose socket is closed now.
  bool ReattachSession(TServerThread& thread, uint32_t sessionId, bool& displaced);
  bool DetachSession(TBaseSession* session, TDetachSocket socket = TDetachSocket::Close);
  bool RemoveSession(TBaseSession* session);
  void RemoveDeadSessions();
  // Before work that needs the table alone (TTableHold::Any), or after an ordinary open of it
  // was refused (TTableHold::Exclusive): the sessions without a connection (waiting for a
  // reconnect) that hold it so let go of it (TServerSession::CloseTableForLostConnection), each
  // logged. True when one did. Connected sessions are their own threads' to look at: a table
  // one of them holds is refused by the work as before.
  bool CloseTableOfLostConnections(const TTableFiles& table, TTableHold hold = TTableHold::Any);
  int32_t GetSessionCount();
  int32_t GetConnectedSessionCount();
  // Whether a new connection (or a reconnection) is served: while the connected sessions with a
  // logged-in user are below the configuration's ConnectionLimit. Connections that have not
  // logged in are bounded apart (PendingLoginLimit, PendingLoginAddressLimit), so they never
  // take a logged-in user's place, and none is closed here.
  bool CanAcceptConnection();
  bool GetSessionInfo(int32_t position, uint32_t& id, double& created, double& lastTime,
                      std::string& user, std::string& address, bool& encrypted,
                      std::string& lastAddress);
  int64_t GetUptime();

  // --- Admin sessions (their own list and lock) ---------------------------------------------
  TBaseSession& AddAdminSession(TBaseThread& thread);
  void LoginAdminSession(TBaseSession& session, const std::string& userName);
  // As ReattachSession, for the admin list.
  bool ReattachAdminSession(TBaseThread& thread, uint32_t sessionId, bool& displaced);
  // A logged-in session stays listed for a reconnect; one without a user is freed.
  void DetachAdminSession(TBaseSession* session);
  void RemoveAdminSession(TBaseSession* session, TDetachSocket socket = TDetachSocket::Close);
  // A client session by its identifier (session lock held by the callee).
  bool DetachSessionById(uint32_t sessionId);
  bool RemoveSessionById(uint32_t sessionId);
  // The dead-session sweep every `seconds` (at least 1) from now on.
  void SetSweepInterval(uint16_t seconds);

  // --- Scheduled events ---------------------------------------------------------------------
  // The local date-time the event check reads (the wall clock unless a test sets another).
  std::function<double()> Clock;
  // The timer's check, every minute: starts every event that is due and not running.
  void CheckScheduledEvents();
  // Marks the event running (unless it is gone or running already) and runs it on a thread of
  // its own; false when it was not started.
  bool RunScheduledEvent(const std::string& name);
  // Event threads still running.
  int32_t RunningEventThreads();
  // Waits up to `milliseconds` for every event thread to end; whether they all did.
  bool WaitForEventThreads(int32_t milliseconds);

  // --- Shared state -------------------------------------------------------------------------
  TConfiguration& Configuration() { return *configuration_; }
  TLoginThrottle& LoginThrottle() { return loginThrottle_; }
  const TServerSettings& Settings() const { return settings_; }
  // A private cipher for one connection, keyed with the MD5 digest of the encryption password.
  std::unique_ptr<TCipherContext> MakeConnectionCipher() const;

private:
  void WarnOfShippedSecrets();
  // Writes the summaries of repeated lines that fell due (all of them, when `all`); log lock
  // held by the caller for the summaries of an entry, taken here otherwise.
  void WriteLogSummaries(const std::vector<TLogRepeats::TSummary>& due, double now);
  void SummariseLogRepeats(bool all);
  void ConfigurationLog(TLogCategory category, TLogEventKind kind, const std::string& message);
  std::string ListenerText(const char* verb, bool admin) const;
  void StartListener(bool admin, TBindServerSocket::TThreadFactory factory);
  // A new connection takes its place among those of its listener waiting for a login, or is
  // refused (nil: the listener closes it). Refusals and connections closed for room are logged
  // as TPendingLogins reports them.
  // `loginsAdmitted`: how many more logins the listener's limit lets in (TPendingLogins::Admit).
  // A refused connection is told why (TBaseThread::RefuseUnserved).
  std::unique_ptr<TBaseThread> AdmitConnection(TPendingLogins& pending,
                                               std::unique_ptr<TBaseThread> connection,
                                               const std::string& address,
                                               int32_t loginsAdmitted);
  // The logins the configuration's ConnectionLimit still lets in: the limit less the connected
  // sessions with a logged-in user.
  int32_t LoginsAdmitted();
  void FreeSession(std::unique_ptr<TServerSession> session, TLogEventKind kind,
                   const char* failure);
  // Connected sessions with a logged-in user (session lock held).
  int32_t LoggedInConnections() const;
  // Detaches a listed session, frees it and takes it out of the list (session lock held).
  void DropSession(std::vector<std::unique_ptr<TServerSession>>::iterator it,
                   TDetachSocket socket = TDetachSocket::Close);

  TServerSettings settings_;
  TDigest encryptionDigest_{};
  std::unique_ptr<TConfiguration> configuration_;
  TLoginThrottle loginThrottle_;
  // Before the listeners: their connections leave these lists as they end.
  TPendingLogins mainPending_;
  TPendingLogins adminPending_;
  TBindServerSocket main_;
  TBindServerSocket admin_;
  TThreadTimer deadSessionTimer_;
  TThreadTimer eventTimer_;
  void RunEvent(const std::string& name);
  std::mutex eventThreadLock_;  // eventThreads_
  std::condition_variable eventThreadsDone_;
  int32_t eventThreads_ = 0;
  double startTime_ = 0;
  bool stopped_ = true;
  bool wasServerMode_ = false;
  std::function<void(const std::string&)> savedWarning_;  // the engine's warning hook before

  std::recursive_mutex sessionLock_;  // sessions_, counters
  std::vector<std::unique_ptr<TServerSession>> sessions_;  // in creation order
  int32_t sessionCount_ = 0;
  int32_t connectedCount_ = 0;
  std::recursive_mutex logLock_;  // every entry written, logRepeats_
  TLogRepeats logRepeats_;
  TThreadTimer logRepeatTimer_;   // SummariseLogRepeats every LogRepeatInterval
  std::recursive_mutex adminLock_;  // adminSessions_
  std::vector<std::unique_ptr<TBaseSession>> adminSessions_;
};

}  // namespace tb
