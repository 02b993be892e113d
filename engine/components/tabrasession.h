// The session component: the component face of one engine session (TDataSession), in which
// databases are opened, table passwords are known and record locks are retried.
//
// A session is active exactly when it holds an engine session. Activating one starts the engine
// (TTabraEngine::SetActive) and, for any session but "Default", activates "Default" first; the
// settings below are handed to the engine session then, and afterwards whenever they change.
// The session keeps the list of its database components; for a dataset naming a database that
// nobody declared it makes a temporary database component (OpenDatabase) and frees it again when
// the last dataset lets go of it (CloseDatabase, DropConnections, deactivation).
//
// Ownership: the session owns its temporary databases (they are owned components of it) and the
// engine session it made (through the engine object's session list); an adopted engine session
// belongs to the engine. Persistent databases belong to their creators and only join the list.
// The session "Default" belongs to the engine component.
//
// Threading: used from the thread that created it; registration with the engine component is
// locked there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabraengine.h"
#include "engine/components/tabratypes.h"
#include "platform/db/classes.h"

namespace tb {

class TTabraDatabase;
class TTabraSession;

enum class TSessionType : uint8_t { stLocal, stRemote };
using enum TSessionType;

// Refusal texts of the session component.
inline constexpr const char* SSessionInactive = "Cannot perform this operation on an inactive session";
inline constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* SAutoSessionActive =
    "Cannot perform this operation on the active auto-session";
inline constexpr const char* SSessionNameMissing = "Session name is missing";
inline constexpr const char* SDuplicateSessionName = "Session name '%s' already exists";
inline constexpr const char* SAutoSessionExclusive =
    "The active auto-session can be the only active session";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists";
inline constexpr const char* SServerRemoteSession =
    "Cannot activate a remote session with the server engine";

using TSessionNotifyEvent = std::function<void(TTabraSession& sender)>;
// Continue starts False; True has the engine session try the passwords again.
using TPasswordEvent = std::function<void(TTabraSession& sender, bool& Continue)>;

class TTabraSession : public TComponent {
public:
  // Refuses with "This auto-session already exists" when another session of the same owner has
  // AutoSessionName set; registers with the engine component.
  explicit TTabraSession(TComponent* owner = nullptr);
  // Deactivates, releases the auto-session number, leaves the engine's registry.
  ~TTabraSession() override;
  std::string ClassName() const override { return "TTabraSession"; }

  // --- State ------------------------------------------------------------------------------
  bool Active() const { return engineSession_ != nullptr; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // --- Settings ---------------------------------------------------------------------------
  std::string EngineVersion() const { return TabraEngineVersion; }
  const std::string& SessionName() const { return sessionName_; }
  // Refused while AutoSessionName is set, while active, and for a name another registered
  // session has (case ignored).
  void SetSessionName(const std::string& value);
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool value) { keepConnections_ = value; }
  bool ForceBufferFlush() const { return forceBufferFlush_; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return strictChangeDetection_; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetryCount() const { return lockRetryCount_; }
  void SetLockRetryCount(uint8_t value);
  uint16_t LockWaitTime() const { return lockWaitTime_; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return lockProtocol_; }
  void SetLockProtocol(TLockProtocol value);
  // Empty: the process's own temporary directory ($TMPDIR/tallobremo-<pid>/).
  const std::string& PrivateDir() const { return privateDir_; }
  void SetPrivateDir(const std::string& value);
  // A value above 100 is ignored.
  uint16_t ProgressSteps() const { return progressSteps_; }
  void SetProgressSteps(uint16_t value);
  TSessionType SessionType() const { return sessionType_; }
  void SetSessionType(TSessionType value);

  // Remote settings, used when the remote client layer is installed (RemoteConnector); the
  // first group is refused while active.
  struct TRemoteSettings {
    bool Encryption = false;
    std::string EncryptionPassword = TabraDefaultPassword;
    std::string Host;
    std::string Address = "127.0.0.1";
    int32_t Port = 12005;
    std::string Service;
    std::string User;
    std::string Password;
    bool operator==(const TRemoteSettings&) const = default;
  };
  const TRemoteSettings& RemoteSettings() const { return remote_; }
  void SetRemoteSettings(const TRemoteSettings& value);
  uint8_t RemoteCompression() const { return remoteCompression_; }
  void SetRemoteCompression(uint8_t value) { remoteCompression_ = value; }
  bool RemoteTrace() const { return remoteTrace_; }
  void SetRemoteTrace(bool value) { remoteTrace_ = value; }
  // Seconds; below 60 becomes 60.
  int32_t RemoteTimeout() const { return remoteTimeout_; }
  void SetRemoteTimeout(int32_t value) { remoteTimeout_ = value < 60 ? 60 : value; }
  bool RemotePing() const { return remotePing_; }
  void SetRemotePing(bool value) { remotePing_ = value; }
  // Seconds; below 30 becomes 30.
  int32_t RemotePingInterval() const { return remotePingInterval_; }
  void SetRemotePingInterval(int32_t value) { remotePingInterval_ = value < 30 ? 30 : value; }

  // The remote client layer's connector (engine/remote/remotehook.h installs it): connects and
  // logs a remote session in with the settings above and returns what keeps its connection,
  // released when the session deactivates. Unset, activating a remote session raises 11280.
  using TRemoteConnector = std::function<std::shared_ptr<void>(TTabraSession& session)>;
  static TRemoteConnector RemoteConnector;
  // The connection an active remote session holds (null otherwise).
  void* RemoteConnection() const { return remoteConnection_.get(); }

  TSessionNotifyEvent OnStartup;
  TSessionNotifyEvent OnShutdown;
  TPasswordEvent OnPassword;

  // --- Passwords (refused on an inactive session) -----------------------------------------
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();

  // --- Databases --------------------------------------------------------------------------
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TTabraDatabase* Databases(int index) const { return databases_.at(static_cast<size_t>(index)); }
  // The first database of that name (case ignored), or null.
  TTabraDatabase* FindDatabase(const std::string& name) const;
  // For a dataset: activates the session, finds the database or makes a temporary one (a path
  // name other than "Memory" becomes its Directory), opens it and counts one use.
  TTabraDatabase& OpenDatabase(const std::string& name);
  // Drops one use; at none, a database without KeepConnection is closed (freed when temporary).
  void CloseDatabase(TTabraDatabase& database);
  // Frees every temporary database without uses, last first.
  void DropConnections();

  // Called by TTabraDatabase when it joins or leaves this session.
  void AddDatabase(TTabraDatabase* database);
  void RemoveDatabase(TTabraDatabase* database);

protected:
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;

public:
  void SetName(const std::string& name) override;

private:
  friend struct TTabraInternals;
  // The engine session while active, else null (engine/components/internal/).
  TDataSession* EngineSession() const { return engineSession_; }
  // Wraps an engine session the engine made itself (trigger, custom function, server
  // procedure): keeps it without owning it and copies its settings. Password requests of the
  // engine session come here only when nobody answers them yet.
  void Adopt(TDataSession& session);
  void Activate();
  void Deactivate();
  void CheckActive() const;
  // The engine session's password request: OnPassword, or False.
  bool RequestPassword();
  // Sets the derived auto-session name and hands it to the components of the same owner.
  void DeriveAutoSessionName();
  bool IsDefaultSession() const;

  TDataSession* engineSession_ = nullptr;  // made by the engine and owned there, or adopted
  bool adopted_ = false;
  std::vector<TTabraDatabase*> databases_;  // not owned here (temporary ones are owned components)
  bool streamedActive_ = false;
  bool keepConnections_ = true;
  bool autoSessionName_ = false;
  bool derivingName_ = false;  // the component sets its own derived name right now
  std::string sessionName_;
  int32_t autoSessionNumber_ = -1;
  std::string privateDir_;
  uint16_t progressSteps_ = 20;
  bool forceBufferFlush_ = false;
  bool strictChangeDetection_ = false;
  uint8_t lockRetryCount_ = 15;
  uint16_t lockWaitTime_ = 100;
  TLockProtocol lockProtocol_ = static_cast<TLockProtocol>(0);  // pessimistic
  TSessionType sessionType_ = stLocal;
  TRemoteSettings remote_;
  std::shared_ptr<void> remoteConnection_;  // from RemoteConnector while active
  uint8_t remoteCompression_ = 0;
  bool remoteTrace_ = false;
  int32_t remoteTimeout_ = 300;
  bool remotePing_ = false;
  int32_t remotePingInterval_ = 60;
  bool registered_ = false;  // listed in the engine component's registry
};

}  // namespace tb
