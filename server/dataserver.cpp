/*
 * Runs the server around the engine: it starts and stops two listeners, one for clients and one
 * for administrators, and keeps their sessions, the log and the scheduled events. An accepted
 * socket becomes a thread that AdmitConnection either turns away or registers as waiting for
 * login; its session is then added, logged in and detached, or taken up again after a lost
 * connection. Client sessions and their counters are shared under sessionLock_, admin sessions
 * under adminLock_, log calls under logLock_ and the count of event threads under
 * eventThreadLock_. Timers drive the sweep of disconnected sessions, the event check and the log
 * summaries. The engine must be active before construction, and destruction ends the timers' work
 * and the event threads before it frees the sessions.
 */
#include "server/dataserver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/engine/serverevents.h"
#include "engine/storage/base/engineutil.h"
#include "engine/storage/convert/datecalc.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "server/adminthread.h"
#include "server/basethread.h"
#include "server/componentserver.h"
#include "server/passwordhash.h"
#include "server/scheduledevents.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

namespace {

// A program with the server in it can run the engine component in server mode.
[[maybe_unused]] const bool componentServerInstalled = [] {
  // The variable exists for its initialiser: the factory is registered during static
  // initialisation, with no call needed from the host program.
  TTabraEngine::SetServerFactory(&MakeComponentServer);
  return true;
}();

// The scheduled-event check runs once a minute.
constexpr uint32_t ScheduledEventCheckMs = 60000;

// The listed session a reconnecting thread may take up: the same client process, thread value
// and address as the one that made it, and free. One still attached to another connection has
// that connection's socket closed (displaced set) and is not free yet.
template <class TList>
TBaseSession* FindReattachable(TList& sessions, TBaseThread& thread, uint32_t sessionId,
                               bool& displaced) {
  // Reset on each call, so that a true value afterwards means that this very call closed another
  // connection's socket.
  displaced = false;
  const auto it = std::find_if(sessions.begin(), sessions.end(),
                               [&](const auto& s) { return s->Handle() == sessionId; });
  if (it == sessions.end()) return nullptr;
  TBaseSession& session = **it;
  // Knowing the session's handle is not enough: identity, thread value and last address must match
  // too, and a mismatch gives the same answer as an unknown handle.
  if (!SameText(session.ClientIdentity, thread.ClientIdentity) ||
      session.ClientThreadValue != thread.ClientThreadValue ||
      session.LastAddress != thread.ClientAddress) {
    return nullptr;
  }
  // Closing the socket only asks the old thread to let go. The session stays attached until that
  // thread detaches it, so the caller gets null now and a later attempt can succeed.
  if (session.Thread() != nullptr && session.Thread() != &thread) {
    session.Thread()->CloseSocket();
    displaced = true;
    return nullptr;
  }
  return &session;
}

}  // namespace

// A setting of nothing but spaces counts as empty, so both give zizade.scf. Any other setting is
// passed on as it was written, without trimming.
std::string ServerConfigFileName(const std::string& setting) {
  const std::string name = Trim(setting).empty() ? std::string("zizade.scf") : setting;
  return ForceFileExt(name, ".scf", ".scf");
}

// The steps depend on their order: the engine is checked before its global state is changed, the
// configuration is loaded before the sweep timer takes its interval from it, and each timer gets
// its handler and interval before it is enabled. A log repeat interval below 1 is raised to 1
// second.
TDataServer::TDataServer(const TServerSettings& settings)
    : settings_(settings),
      mainPending_({settings.PendingLoginLimit, settings.PendingLoginAddressLimit}),
      adminPending_({settings.PendingLoginLimit, settings.PendingLoginAddressLimit}),
      logRepeats_(std::chrono::seconds(std::max(settings.LogRepeatInterval, 1))) {
  TDataEngine& engine = GetDataEngine();
  if (!engine.Active) throw EServerStart("The engine must be active before the server starts");
  // Longer texts are cut, not refused: a name of 300 bytes keeps its first 255.
  settings_.Name = settings_.Name.substr(0, 255);
  settings_.Description = settings_.Description.substr(0, 255);
  // The digest, not the password, is the key MakeConnectionCipher hands to the engine, so it is
  // worked out once here.
  encryptionDigest_ = MD5DigestString(settings_.EncryptionPassword);
  // Server mode for the server's lifetime: server sessions name databases by name in errors,
  // and the engine's server events reach the host.
  wasServerMode_ = engine.ServerMode;
  engine.ServerMode = true;
  // The engine's warnings (a transaction's spill that cannot be written) go to the log.
  savedWarning_ = engine.Hooks.OnWarning;
  // The hook holds this object's address, so it must be taken out of the engine again before the
  // object is gone; the destructor and the guard below both do so.
  engine.Hooks.OnWarning = [this](const std::string& text) {
    LogEvent(lcWarning, leRequestError, text);
  };
  // A constructor that throws gets no destructor call, so this guard puts back the engine's hook
  // and mode if a later step fails.
  auto undo = ScopeFail([&] {
    engine.Hooks.OnWarning = std::move(savedWarning_);
    engine.ServerMode = wasServerMode_;
  });

  configuration_ = std::make_unique<TConfiguration>(
      [this](TLogCategory c, TLogEventKind k, const std::string& m) { ConfigurationLog(c, k, m); });
  configuration_->SetFileName(ServerConfigFileName(settings_.ConfigFileName));
  // An empty setting means the default password, which WarnOfShippedSecrets therefore treats the
  // same way as the default written out.
  configuration_->SetPassword(settings_.ConfigPassword.empty() ? DefaultConfigPassword
                                                               : settings_.ConfigPassword);
  configuration_->SetDefaultAdminPassword(settings_.DefaultAdminPassword);
  // A file that cannot be read is logged and the defaults apply (LoadFromFile).
  configuration_->LoadFromFile();
  configuration_->CheckWorkDirectory();
  WarnOfShippedSecrets();
  // Made now, so that the first refusal of an unknown user costs no more than any other.
  (void)UnknownUserHash();

  deadSessionTimer_.SetOnTimer([this](TThreadTimer&) { RemoveDeadSessions(); });
  SetSweepInterval(configuration_->GetSettings().SweepInterval);
  deadSessionTimer_.SetEnabled(true);

  // The event code asks Clock for the time instead of calling Now itself, so the time it works
  // with can be replaced. The other uses of time here call Now directly.
  Clock = [] { return Now(); };
  eventTimer_.SetOnTimer([this](TThreadTimer&) { CheckScheduledEvents(); });
  eventTimer_.SetInterval(ScheduledEventCheckMs);
  eventTimer_.SetEnabled(true);

  logRepeatTimer_.SetOnTimer([this](TThreadTimer&) { SummariseLogRepeats(false); });
  logRepeatTimer_.SetInterval(uint32_t(logRepeats_.Interval().count()));
  logRepeatTimer_.SetEnabled(true);
}

// The order matters: the timers stop first so that no sweep or event starts anew, the event
// threads end while the configuration they use still exists, and the listeners stop before the
// sessions are freed.
TDataServer::~TDataServer() {
  deadSessionTimer_.SetEnabled(false);
  eventTimer_.SetEnabled(false);
  // An event's handler is the host's: its thread is waited for, however long it takes.
  WaitForEventThreads(-1);
  SwallowError([&] { StopServer(); });
  SwallowError([&] { StopAdminServer(); });
  // The connections are gone: what was only counted is told now.
  logRepeatTimer_.SetEnabled(false);
  SwallowError([&] { SummariseLogRepeats(true); });
  configuration_->SaveToFile();
  {
    std::lock_guard lock(sessionLock_);
    while (!sessions_.empty()) {
      // The session leaves the list before it is freed, so a failure while freeing it cannot leave
      // a half-destroyed entry behind, and the loop still moves on.
      std::unique_ptr<TServerSession> s = std::move(sessions_.back());
      sessions_.pop_back();
      // Freeing a session at shut-down can only fail inside the engine; nothing is left to tell.
      SwallowError([&] { s.reset(); });
    }
  }
  {
    std::lock_guard lock(adminLock_);
    adminSessions_.clear();
  }
  // Given back only after the sessions are freed, so that a warning the engine raises during that
  // work still reaches this server's log.
  GetDataEngine().Hooks.OnWarning = std::move(savedWarning_);
  GetDataEngine().ServerMode = wasServerMode_;
}

void TDataServer::WarnOfShippedSecrets() {
  // A default-constructed settings object supplies the shipped values, so the comparison follows
  // the defaults without a second copy of them.
  const TServerSettings shipped;
  if (settings_.EncryptionPassword == shipped.EncryptionPassword) {
    LogEvent(lcWarning, leServerStart, SShippedEncryptionPassword);
  }
  if (settings_.ConfigPassword.empty() || settings_.ConfigPassword == DefaultConfigPassword) {
    LogEvent(lcWarning, leServerStart, SShippedConfigPassword);
  }
  if (configuration_->DefaultAdminPasswordInUse()) {
    LogEvent(lcWarning, leServerStart, SShippedAdminPassword);
  }
}

std::unique_ptr<TCipherContext> TDataServer::MakeConnectionCipher() const {
  return GetDataEngine().CryptoInit(encryptionDigest_.data(), encryptionDigest_.size());
}

// --- Log ----------------------------------------------------------------------------------------

void TDataServer::LogEvent(TLogCategory category, TLogEventKind kind, const std::string& message,
                           const TLogContext& context) {
  // Held from the repeat count to the written record, so that entries from several threads do not
  // mix with the summaries that belong before them.
  std::lock_guard lock(logLock_);
  const double now = Now();
  // Only events with an address and no user, such as those of a connection that has not logged in,
  // pass through the repeat filter. Events of a named user, and those with no address, are written
  // each time.
  if (!context.ClientAddress.empty() && context.UserName.empty()) {
    std::vector<TLogRepeats::TSummary> due;
    const bool write = logRepeats_.Admit(context.ClientAddress, category, kind, message,
                                         TLogRepeats::TClock::now(), due);
    // Summaries that have fallen due are written even when the event itself is only counted, and
    // they come before it when it is written.
    WriteLogSummaries(due, now);
    if (!write) return;
  }
  DoServerLogEvent(GetDataEngine(), BuildLogRecord(now, category, kind, message, context));
}

// Writes straight to the engine and not through LogEvent, which would take logLock_ again and put
// the summaries through the repeat filter. The caller holds the lock.
void TDataServer::WriteLogSummaries(const std::vector<TLogRepeats::TSummary>& due, double now) {
  for (const TLogRepeats::TSummary& s : due) {
    DoServerLogEvent(GetDataEngine(),
                     BuildLogRecord(now, s.Category, s.Kind, TLogRepeats::SummaryText(s),
                                    {.ClientAddress = s.Address}));
  }
}

// The timer passes false and gets the summaries due by now; the destructor passes true after the
// listeners have stopped, so that no count is lost.
void TDataServer::SummariseLogRepeats(bool all) {
  std::lock_guard lock(logLock_);
  WriteLogSummaries(logRepeats_.Due(TLogRepeats::TClock::now(), all), Now());
}

void TDataServer::ConfigurationLog(TLogCategory category, TLogEventKind kind,
                                   const std::string& message) {
  LogEvent(category, kind, message);
}

int32_t TDataServer::GetLogCount() {
  std::lock_guard lock(logLock_);
  return DoServerLogCount(GetDataEngine());
}

TServerLogRecord TDataServer::GetLogRecord(int32_t number) {
  std::lock_guard lock(logLock_);
  // Value-initialised, so that fields the call below does not fill hold their initial values and
  // not leftover memory.
  TServerLogRecord record{};
  DoServerLogRecord(GetDataEngine(), number, record);
  return record;
}

// --- Listeners ----------------------------------------------------------------------------------

std::string TDataServer::ListenerText(const char* verb, bool admin) const {
  // The text is built from the settings, not from the listener, because it is also logged before
  // the listener has started.
  const std::string& address = admin ? settings_.AdminAddress : settings_.MainAddress;
  const int32_t port = admin ? settings_.AdminPort : settings_.MainPort;
  // With an empty main address and port 5000, the verb "Starting" gives "Starting server on all
  // addresses and port 5000".
  std::string text = std::string(verb) + (admin ? " admin server on " : " server on ");
  text += address.empty() ? "all addresses" : "address " + address;
  return text + " and port " + std::to_string(port);
}

void TDataServer::StartListener(bool admin, TBindServerSocket::TThreadFactory factory) {
  LogEvent(lcInformation, leServerStart, ListenerText("Starting", admin));
  try {
    if (admin) {
      admin_.Start(settings_.AdminAddress, settings_.AdminPort, std::move(factory));
    } else {
      main_.Start(settings_.MainAddress, settings_.MainPort, std::move(factory));
    }
  } catch (const std::exception& e) {
    // Logged and then thrown on: StartServer is left before it clears stopped_, so a failed start
    // leaves the server counted as stopped.
    LogEvent(lcError, leServerStart,
             std::string("Internal error starting ") + (admin ? "admin server [" : "server [") +
                 e.what() + "]");
    throw;
  }
}

// Runs for each accepted socket. A null result means refused, and the connection is destroyed on
// return. The main listener passes the number of logins still open as loginsAdmitted, the admin
// listener passes 0.
std::unique_ptr<TBaseThread> TDataServer::AdmitConnection(TPendingLogins& pending,
                                                          std::unique_ptr<TBaseThread> connection,
                                                          const std::string& address,
                                                          int32_t loginsAdmitted) {
  // The callback keeps this plain pointer while ownership goes back to the caller through the
  // return value, so it must not be called once the connection is destroyed.
  TBaseThread* raw = connection.get();
  const TPendingLogins::TAdmission admission = pending.Admit(
      address, [raw] { raw->CloseForRoom(); }, TPendingLogins::TClock::now(), loginsAdmitted);
  const auto since = [](int32_t n) { return " (" + std::to_string(n) + " since the last entry)"; };
  // Ticket 0 means not admitted. Refusals are logged only when there is a count to report, so one
  // entry can stand for several: a count of 3 ends the text with "(3 since the last entry)".
  if (admission.Ticket == 0) {
    if (admission.RefusalsToReport > 0) {
      LogEvent(lcWarning, leConnectionRejected,
               SPendingAddressFull + since(admission.RefusalsToReport),
               {.ClientAddress = address});
    }
    if (admission.FullRefusalsToReport > 0) {
      LogEvent(lcWarning, leConnectionRejected,
               SPendingFull + since(admission.FullRefusalsToReport), {.ClientAddress = address});
    }
    // The client hears why, as it hears of the limit on logged-in connections.
    raw->RefuseUnserved(admission.AddressRefused ? SRefusedAddressWaiting : SRefusedAllWaiting);
    return nullptr;
  }
  // A newcomer can be admitted at the cost of a waiting connection. The entry names the address of
  // the one displaced, not that of the newcomer.
  if (admission.DisplacedToReport > 0) {
    LogEvent(lcWarning, leConnectionRejected,
             SPendingDisplaced + since(admission.DisplacedToReport),
             {.ClientAddress = admission.DisplacedAddress});
  }
  // Gives the connection its ticket and the list it belongs to, since the main and admin listeners
  // each have a list of their own.
  raw->SetPendingLogin(pending, admission.Ticket);
  return connection;
}

void TDataServer::StartAdminServer() {
  StartListener(true, [this](std::unique_ptr<TTcpSocket> socket) {
    // Read before the socket is moved into the thread: the order in which call arguments are
    // evaluated is not fixed, so reading it inside the call could meet a moved-from pointer.
    const std::string address = socket->PeerAddress();
    return AdmitConnection(adminPending_,
                           std::make_unique<TAdminThread>(*this, std::move(socket)), address, 0);
  });
}

void TDataServer::StopAdminServer() {
  LogEvent(lcInformation, leServerStop, ListenerText("Stopping", true));
  admin_.Stop();
}

void TDataServer::StartServer() {
  // Starting a running server does nothing, just as StopServer does nothing on a stopped one.
  if (!stopped_) return;
  StartListener(false, [this](std::unique_ptr<TTcpSocket> socket) {
    const std::string address = socket->PeerAddress();
    return AdmitConnection(mainPending_,
                           std::make_unique<TServerThread>(*this, std::move(socket)), address,
                           LoginsAdmitted());
  });
  // Set before stopped_ is cleared, because GetUptime tests stopped_ first and then relies on the
  // start time.
  startTime_ = Now();
  stopped_ = false;
  DoServerStart(GetDataEngine());
}

void TDataServer::StopServer() {
  if (stopped_) return;
  LogEvent(lcInformation, leServerStop, ListenerText("Stopping", false));
  // Set before the listener stops, so that the session counters and GetUptime already report a
  // stopped server while connections are being ended.
  stopped_ = true;
  main_.Stop();
  DoServerStop(GetDataEngine());
}

// While listening, the listener's own port is given; otherwise the configured one.
int32_t TDataServer::MainPort() const { return main_.Active() ? main_.Port() : settings_.MainPort; }

int32_t TDataServer::AdminPort() const {
  return admin_.Active() ? admin_.Port() : settings_.AdminPort;
}

int64_t TDataServer::GetUptime() {
  // -1 means not running, which keeps it apart from an uptime of 0 seconds just after the start.
  if (stopped_) return -1;
  return DateTimeDiffSeconds(Now(), startTime_);
}

// --- Client sessions ----------------------------------------------------------------------------

TServerSession& TDataServer::AddSession(TServerThread& thread) {
  std::lock_guard lock(sessionLock_);
  // The list holds pointers, so the returned reference stays valid when the list grows; it ends
  // when the session is dropped.
  auto made = std::make_unique<TServerSession>(*this);
  TServerSession& session = *made;
  sessions_.push_back(std::move(made));
  ++sessionCount_;
  // An empty user name marks a session that has not logged in: it takes no place under the
  // connection limit, and DetachSession drops it instead of keeping it.
  session.UserName.clear();
  session.AttachThread(thread);
  ++connectedCount_;
  session.DoConnect();
  return session;
}

// The count and the taking of a place happen under one lock, so two logins cannot both get the
// last one. With a limit of 10, a login is admitted at 9 logged-in connections and refused at 10.
// A session that already has a user is not tested again, and a stopped server applies no limit.
bool TDataServer::LoginSession(TServerSession& session, const std::string& userName) {
  const int32_t limit = int32_t(configuration_->GetSettings().ConnectionLimit);
  std::lock_guard lock(sessionLock_);
  if (session.UserName.empty() && !stopped_ && LoggedInConnections() >= limit) return false;
  session.UserName = userName;
  session.DoLogin();
  return true;
}

// On false, displaced tells the two cases apart: true means the session was found but still held
// by another connection, whose socket is now closed; false means there is nothing to take up.
bool TDataServer::ReattachSession(TServerThread& thread, uint32_t sessionId, bool& displaced) {
  std::lock_guard lock(sessionLock_);
  TBaseSession* session = FindReattachable(sessions_, thread, sessionId, displaced);
  if (session == nullptr) return false;
  session->AttachThread(thread);
  ++connectedCount_;
  session->DoReconnect();
  return true;
}

// Takes ownership and frees the session here, where a failure is logged instead of reaching the
// caller. The failure text ends in an open bracket, which the message closes after the exception's
// text.
void TDataServer::FreeSession(std::unique_ptr<TServerSession> session, TLogEventKind kind,
                              const char* failure) {
  // Copied first, because the log entry is written when the session no longer exists.
  const std::string user = session->UserName;
  const std::string address = session->LastAddress;
  const uint32_t id = session->Handle();
  try {
    session.reset();
  } catch (const std::exception& e) {
    TLogContext context;
    context.UserName = user;
    context.ClientAddress = address;
    context.SessionId = id;
    LogEvent(lcError, kind, std::string(failure) + e.what() + "]", context);
  }
}

// Called when a connection ends. A logged-in session stays listed without a thread so that the
// client can reconnect, until the sweep removes it; one that never logged in is dropped at once.
// False means the session was no longer listed.
bool TDataServer::DetachSession(TBaseSession* session, TDetachSocket socket) {
  std::lock_guard lock(sessionLock_);
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const auto& s) { return s.get() == session; });
  if (it == sessions_.end()) return false;
  // Counted down before the detach, since afterwards the session no longer shows that it was
  // connected.
  if (session->IsConnected()) --connectedCount_;
  if (!session->UserName.empty()) {
    session->DetachThread(socket);
    return true;
  }
  DropSession(it, socket);
  return true;
}

// The caller holds sessionLock_ and has already adjusted connectedCount_; only sessionCount_ is
// handled here. The iterator is invalid afterwards.
void TDataServer::DropSession(std::vector<std::unique_ptr<TServerSession>>::iterator it,
                              TDetachSocket socket) {
  --sessionCount_;
  (*it)->DetachThread(socket);
  std::unique_ptr<TServerSession> owned = std::move(*it);
  sessions_.erase(it);
  FreeSession(std::move(owned), leDisconnect, "Internal error removing session [");
}

bool TDataServer::RemoveSession(TBaseSession* session) {
  std::lock_guard lock(sessionLock_);
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const auto& s) { return s.get() == session; });
  if (it == sessions_.end()) return false;
  session->UserName.clear();
  // Must come before DropSession, which detaches the thread and then frees the session.
  if (session->IsConnected()) --connectedCount_;
  DropSession(it);
  return true;
}

// A session goes when it has been silent longer than the configured lifetime or when the
// disconnected ones exceed their limit. With a limit of 2 and three disconnected sessions, none
// too old, the third in list order goes, and the next pass finds nothing more to do.
void TDataServer::RemoveDeadSessions() {
  std::lock_guard lock(sessionLock_);
  const TConfigSettings config = configuration_->GetSettings();
  for (bool removed = true; removed;) {
    removed = false;
    int32_t dead = 0;
    const double now = Now();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      TServerSession& s = **it;
      if (s.IsConnected()) continue;
      ++dead;
      const bool tooMany = dead > int32_t(config.DeadSessionLimit);
      // A lifetime of 0 turns the age test off. With 300, a session goes once 301 seconds have
      // passed, not at 300.
      const bool tooOld = config.DeadSessionLifetime != 0 &&
                          DateTimeDiffSeconds(now, s.LastTime) > config.DeadSessionLifetime;
      if (!tooMany && !tooOld) continue;
      --sessionCount_;
      s.DoLogout();
      TLogContext context;
      context.UserName = s.UserName;
      context.ClientAddress = s.LastAddress;
      context.SessionId = s.Handle();
      std::unique_ptr<TServerSession> owned = std::move(*it);
      sessions_.erase(it);
      FreeSession(std::move(owned), leDeadSession, "Internal error removing dead session [");
      LogEvent(lcWarning, leDeadSession, "Dead session removed", context);
      removed = true;
      // Erasing invalidates the iterator, so the scan starts again from the front with fresh
      // counts; the outer loop ends after a pass that removes nothing.
      break;
    }
  }
}

// Goes through all the disconnected sessions, not just the first that holds the table, because
// several may have it open. True tells the caller that trying again is worthwhile. The hold is
// passed on to each session and also picks the wording of the log entry.
bool TDataServer::CloseTableOfLostConnections(const TTableFiles& table, TTableHold hold) {
  const std::string why = hold == TTableHold::Any ? "for work that needs it alone"
                                                  : "for another user's open of it";
  bool closed = false;
  // Under the session lock a session without a connection stays without one (a reconnect
  // attaches under it) and stays listed (the sweep and removals free under it).
  std::lock_guard lock(sessionLock_);
  for (const auto& s : sessions_) {
    if (s->IsConnected()) continue;
    TLogContext context;
    context.UserName = s->UserName;
    context.ClientAddress = s->LastAddress;
    context.SessionId = s->Handle();
    try {
      if (!s->CloseTableForLostConnection(table, hold)) continue;
      closed = true;
      LogEvent(lcWarning, leDeadSession,
               "Table [" + table.Table + "] closed " + why + ", connection lost", context);
    } catch (const std::exception& e) {
      // What could be let go was: the caller's open tries again either way.
      closed = true;
      LogEvent(lcError, leDeadSession,
               "Internal error closing table [" + table.Table + "] of a lost connection [" +
                   e.what() + "]",
               context);
    }
  }
  return closed;
}

int32_t TDataServer::GetSessionCount() {
  std::lock_guard lock(sessionLock_);
  return sessionCount_;
}

int32_t TDataServer::GetConnectedSessionCount() {
  // A stopped server reports none, whatever the counter still holds.
  if (stopped_) return 0;
  std::lock_guard lock(sessionLock_);
  return connectedCount_;
}

// Takes no lock itself: LoginSession and LoginsAdmitted call it with sessionLock_ held.
int32_t TDataServer::LoggedInConnections() const {
  return int32_t(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) {
    return s->IsConnected() && !s->UserName.empty();
  }));
}

int32_t TDataServer::LoginsAdmitted() {
  const int32_t limit = int32_t(configuration_->GetSettings().ConnectionLimit);
  std::lock_guard lock(sessionLock_);
  // The limit can be lowered below the present number: with 8 logged in and a limit of 5 the
  // result is 0, not -3.
  return std::max(0, limit - LoggedInConnections());
}

bool TDataServer::CanAcceptConnection() { return stopped_ || LoginsAdmitted() > 0; }

// Positions start at 1, so with three sessions 1 to 3 are valid. On false the outputs are left as
// they were. Positions shift when a session is removed; the id is what identifies one between
// calls.
bool TDataServer::GetSessionInfo(int32_t position, uint32_t& id, double& created,
                                 double& lastTime, std::string& user, std::string& address,
                                 bool& encrypted, std::string& lastAddress) {
  std::lock_guard lock(sessionLock_);
  if (position < 1 || size_t(position) > sessions_.size()) return false;
  const TServerSession& s = *sessions_[size_t(position - 1)];
  id = s.Handle();
  created = s.Created;
  lastTime = s.LastTime;
  user = s.UserName;
  address = s.CurrentAddress;
  encrypted = s.Encrypted;
  lastAddress = s.LastAddress;
  return true;
}

void TDataServer::SetSweepInterval(uint16_t seconds) {
  // An interval of 0 becomes one second. The value is widened before the multiplication, so the
  // largest, 65535 seconds, still fits as 65,535,000 milliseconds.
  deadSessionTimer_.SetInterval(uint32_t(std::max<uint16_t>(1, seconds)) * 1000);
}

// --- Admin sessions -----------------------------------------------------------------------------

TBaseSession& TDataServer::AddAdminSession(TBaseThread& thread) {
  std::lock_guard lock(adminLock_);
  adminSessions_.push_back(std::make_unique<TAdminSession>(*this));
  TBaseSession& session = *adminSessions_.back();
  session.AttachThread(thread);
  return session;
}

void TDataServer::LoginAdminSession(TBaseSession& session, const std::string& userName) {
  std::lock_guard lock(adminLock_);
  session.UserName = userName;
}

bool TDataServer::ReattachAdminSession(TBaseThread& thread, uint32_t sessionId, bool& displaced) {
  std::lock_guard lock(adminLock_);
  TBaseSession* session = FindReattachable(adminSessions_, thread, sessionId, displaced);
  if (session == nullptr) return false;
  session->AttachThread(thread);
  return true;
}

// As with client sessions, one that has a user stays listed for ReattachAdminSession, and one
// without is erased.
void TDataServer::DetachAdminSession(TBaseSession* session) {
  std::lock_guard lock(adminLock_);
  const auto it = std::find_if(adminSessions_.begin(), adminSessions_.end(),
                               [&](const auto& s) { return s.get() == session; });
  if (it == adminSessions_.end()) return;
  session->DetachThread();
  if (session->UserName.empty()) adminSessions_.erase(it);
}

// Unlike DetachAdminSession this erases the session whether or not a user had logged in, so it
// cannot be taken up again.
void TDataServer::RemoveAdminSession(TBaseSession* session, TDetachSocket socket) {
  std::lock_guard lock(adminLock_);
  const auto it = std::find_if(adminSessions_.begin(), adminSessions_.end(),
                               [&](const auto& s) { return s.get() == session; });
  if (it == adminSessions_.end()) return;
  session->UserName.clear();
  session->DetachThread(socket);
  adminSessions_.erase(it);
}

// A session attached to a connection is only cut off here: its socket closes and its own thread
// detaches it when its request ends, so nothing is taken from under a running request.
bool TDataServer::DetachSessionById(uint32_t sessionId) {
  std::lock_guard lock(sessionLock_);
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const auto& s) { return s->Handle() == sessionId; });
  if (it == sessions_.end()) return false;
  // A session without a connection is left as it is, and the answer is still true: the result says
  // whether the session exists, not whether a socket was closed.
  if ((*it)->Thread() != nullptr) (*it)->Thread()->CloseSocket();
  return true;
}

// As DetachSessionById for a connected session (the dead-session sweep frees it once its
// thread let go); a disconnected one is freed at once.
bool TDataServer::RemoveSessionById(uint32_t sessionId) {
  std::lock_guard lock(sessionLock_);
  const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                               [&](const auto& s) { return s->Handle() == sessionId; });
  if (it == sessions_.end()) return false;
  if ((*it)->Thread() != nullptr) {
    (*it)->Thread()->CloseSocket();
    return true;
  }
  // RemoveSession locks sessionLock_ again on the same thread, so the mutex has to be recursive.
  // Keeping it held here stops a reconnect from attaching between the test above and the removal.
  return RemoveSession(it->get());
}

// --- Scheduled events ---------------------------------------------------------------------------

void TDataServer::CheckScheduledEvents() {
  for (const std::string& name : configuration_->GetEventNames()) {
    TConfigEvent event;
    // An event may have been deleted since the names were fetched, so a failed lookup just passes
    // over it. One that is still running is not started a second time, however long it takes.
    if (!configuration_->GetEvent(name, event) || event.Running) continue;
    if (IsEventDue(event, Clock())) RunScheduledEvent(name);
  }
}

bool TDataServer::RunScheduledEvent(const std::string& name) {
  // Marked running before the thread exists, so that no later check starts it a second time.
  if (!configuration_->StartEventRun(name, Clock())) return false;
  {
    // Counted before the thread is created, so that WaitForEventThreads cannot see zero while a
    // thread is about to start.
    std::lock_guard lock(eventThreadLock_);
    ++eventThreads_;
  }
  try {
    // The thread is detached and uses this object, so the counter is the only means of waiting for
    // it; the destructor relies on that.
    std::thread([this, name] { RunEvent(name); }).detach();
  } catch (...) {
    // No thread was created, so RunEvent will not undo the running mark and the count; both are
    // taken back here before the exception goes on.
    configuration_->EndEventRun(name);
    std::lock_guard lock(eventThreadLock_);
    --eventThreads_;
    throw;
  }
  return true;
}

void TDataServer::RunEvent(const std::string& name) {
  const std::string text = "Scheduled event " + name;
  try {
    LogEvent(lcInformation, leScheduledEvent, text + " started");
    if (DoServerScheduledEvent(GetDataEngine(), name)) {
      // The last run is recorded only when the host reports success; after a refusal or an
      // exception it stays as it was.
      configuration_->SetEventLastRun(name);
      LogEvent(lcInformation, leScheduledEvent, text + " completed");
    } else {
      LogEvent(lcWarning, leScheduledEvent, text + " did not complete");
    }
  } catch (const std::exception& e) {
    SwallowError([&] { LogEvent(lcError, leScheduledEvent, text + " error [" + e.what() + "]"); });
  }
  // Done before the count goes down: once it reaches zero the destructor may go on and free the
  // configuration.
  SwallowError([&] { configuration_->EndEventRun(name); });
  std::lock_guard lock(eventThreadLock_);
  --eventThreads_;
  // Notified with the lock still held: a waiting destructor cannot return from its wait, and so
  // destroy the condition variable, until this thread has finished with it.
  eventThreadsDone_.notify_all();
}

int32_t TDataServer::RunningEventThreads() {
  std::lock_guard lock(eventThreadLock_);
  return eventThreads_;
}

// A negative time waits without limit, and 0 only looks at the present state. The result is false
// if threads are still running when the time is up.
bool TDataServer::WaitForEventThreads(int32_t milliseconds) {
  std::unique_lock lock(eventThreadLock_);
  if (milliseconds < 0) {
    eventThreadsDone_.wait(lock, [&] { return eventThreads_ == 0; });
    return true;
  }
  return eventThreadsDone_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                    [&] { return eventThreads_ == 0; });
}

}  // namespace tb
