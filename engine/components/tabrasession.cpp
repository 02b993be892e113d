/*
 * Carries a session component through loading, activation, adoption and shutdown, and keeps one
 * engine session in step with it. The engineSession_ pointer marks the active state: setters store
 * a value first and pass it on only while that pointer is set, and Activate hands over what was
 * stored before. The name must be settled before activation, because changing it later is refused.
 * Datasets enter through OpenDatabase and leave through CloseDatabase, with a use count on the
 * database deciding when it may go. Deactivate serves both a normal close and an activation that
 * failed half-way.
 */
#include "engine/components/tabrasession.h"

#include <algorithm>
#include <memory>

#include "engine/components/tabradatabase.h"
#include "engine/storage/convert/pathnames.h"
#include "platform/db/dberror.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// Another session component of the same owner (none without an owner), with AutoSessionName
// set when autoOnly.
bool OwnerHasOtherSession(const TTabraSession& self, bool autoOnly) {
  const TComponent* owner = self.Owner();
  if (owner == nullptr) return false;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    const auto* s = dynamic_cast<const TTabraSession*>(owner->Components(i));
    // The session asking is already in its owner's list, even during its own constructor, so it
    // has to be skipped.
    if (s != nullptr && s != &self && (!autoOnly || s->AutoSessionName())) return true;
  }
  return false;
}

}  // namespace

TTabraSession::TRemoteConnector TTabraSession::RemoteConnector;

// --- Life cycle --------------------------------------------------------------------------------

TTabraSession::TTabraSession(TComponent* owner) : TComponent(owner) {
  // A refusal here unwinds the base, which leaves the owner's list again.
  if (OwnerHasOtherSession(*this, true)) DatabaseError(SAutoSessionExists);
  DefaultEngine().AddSession(this);
  registered_ = true;
}

TTabraSession::~TTabraSession() {
  // A destructor cannot report: the engine session is freed whatever its databases answer.
  SwallowError([&] { SetActive(false); });
  // Databases still listed (persistent ones of other owners) forget this session.
  for (TTabraDatabase* db : std::vector<TTabraDatabase*>(databases_)) {
    // A database that outlives this object must not follow a pointer to it; one that has moved to
    // another session keeps that link.
    if (db->session_ == this) db->session_ = nullptr;
  }
  databases_.clear();
  // Numbers count from 0; -1 means that none was taken.
  if (autoSessionNumber_ >= 0) DefaultEngine().ReleaseAutoSessionNumber(autoSessionNumber_);
  if (registered_) DefaultEngine().RemoveSession(this);
}

bool TTabraSession::IsDefaultSession() const { return this == &DefaultSession(); }

void TTabraSession::SetActive(bool value) {
  // While the component is being loaded its other settings may still be missing, so the wish is
  // only noted and Loaded carries it out.
  if (ComponentState().Contains(csLoading)) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    Activate();
  } else {
    Deactivate();
  }
}

void TTabraSession::Loaded() {
  TComponent::Loaded();
  // The name comes first: Activate refuses an empty one, and an active session refuses a new one.
  if (autoSessionName_) DeriveAutoSessionName();
  SetActive(streamedActive_);
}

void TTabraSession::Activate() {
  TTabraEngine& engine = DefaultEngine();
  // Checked before anything is started, so this refusal leaves the engine as it was.
  if (engine.EngineType() == etServer && sessionType_ == stRemote) {
    DatabaseError(SServerRemoteSession, this);
  }
  engine.SetActive(true);
  // The session is still inactive here, so a handler can set the session name that the next line
  // demands.
  if (OnStartup) OnStartup(*this);
  if (sessionName_.empty()) DatabaseError(SSessionNameMissing, this);
  // Without the test, "Default" would start its own activation again from inside it.
  if (!IsDefaultSession()) DefaultSession().SetActive(true);

  TDataEngine& core = EngineOf(engine);
  auto* session =
      static_cast<TDataSession*>(core.AddSession(std::make_unique<TDataSession>(core)));
  // Set before the undo guard is armed, because Deactivate finds the engine session to free
  // through this pointer.
  engineSession_ = session;
  adopted_ = false;
  // From here on, an exception that leaves this method runs Deactivate, which frees the new engine
  // session and also fires OnShutdown.
  auto undo = ScopeFail([&] { Deactivate(); });
  session->SetPrivateDir(privateDir_);
  session->SetStrictChangeDetection(strictChangeDetection_);
  session->SetForceBufferFlush(forceBufferFlush_);
  session->SetLockRetryCount(lockRetryCount_);
  session->SetLockWaitTime(lockWaitTime_);
  session->SetLockProtocol(lockProtocol_);
  session->SetProgressSteps(progressSteps_);
  // The callback holds a bare pointer to this component, so Deactivate clears it before giving the
  // engine session up.
  session->OnPassword = [this](TDataSession&) { return RequestPassword(); };
  session->SetLocalContext(true);
  if (sessionType_ == stLocal) {
    session->SetRemote(false);
  } else {
    // Without the remote client layer there is nothing to connect with: the engine's
    // connection error.
    session->SetRemote(true);
    if (!RemoteConnector) core.RaiseError(TABRA_REMOTECONNECT, {.Server = remote_.Address});
    remoteConnection_ = RemoteConnector(*this);
  }
}

void TTabraSession::Deactivate() {
  // Deleting or closing a database can shorten the list, so the walk runs backwards and checks the
  // index against the current size each time. If handling index 2 of three entries removed two of
  // them, index 1 would no longer exist and is skipped.
  for (size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;
    TTabraDatabase* db = databases_[i];
    // Temporary databases go even when datasets still count uses on them; persistent ones stay
    // listed and are merely closed.
    if (db->Temporary()) {
      delete db;
    } else {
      db->Close();
    }
  }
  remoteConnection_.reset();  // logs a remote session out
  TDataSession* session = engineSession_;
  // Cleared before the engine session is freed, so Active() already answers false during the
  // freeing and in OnShutdown.
  engineSession_ = nullptr;
  // An adopted engine session is only let go of; the engine that made it frees it.
  if (adopted_) {
    adopted_ = false;
  } else if (session != nullptr) {
    session->OnPassword = nullptr;
    EngineOf(DefaultEngine()).FreeSession(session);
  }
  if (OnShutdown) OnShutdown(*this);
}

void TTabraSession::Adopt(TDataSession& session) {
  // Settings flow the opposite way from Activate here: the component takes over the engine
  // session's values, so its getters report what is in force. No startup event, name check or
  // activation of "Default" takes place.
  engineSession_ = &session;
  adopted_ = true;
  privateDir_ = session.GetPrivateDir();
  strictChangeDetection_ = session.StrictChangeDetection();
  forceBufferFlush_ = session.ForceBufferFlush();
  lockRetryCount_ = session.LockRetryCount();
  lockWaitTime_ = session.LockWaitTime();
  lockProtocol_ = session.LockProtocol();
  progressSteps_ = session.ProgressSteps();
  // The session component that made the engine session keeps answering its password requests.
  if (!session.OnPassword)
    session.OnPassword = [this](TDataSession&) { return RequestPassword(); };
}

bool TTabraSession::RequestPassword() {
  if (OnPassword) {
    // A handler that leaves the flag alone means no retry; one that registers a password sets it
    // to true.
    bool retry = false;
    OnPassword(*this, retry);
    return retry;
  }
  // No password dialog exists in this build: the passwords registered beforehand are all there
  // is (a server engine never asks anyway).
  return false;
}

void TTabraSession::CheckActive() const {
  if (!Active()) DatabaseError(SSessionInactive, this);
}

// --- Settings ----------------------------------------------------------------------------------

void TTabraSession::SetSessionName(const std::string& value) {
  // An unchanged name passes before any refusal, so deriving the same auto name again does no harm
  // even on an active session.
  if (value == sessionName_) return;
  // derivingName_ lets DeriveAutoSessionName through while callers from outside are refused.
  if (autoSessionName_ && !derivingName_) DatabaseError(SAutoSessionActive, this);
  if (Active()) DatabaseError(SSessionActive, this);
  if (!value.empty()) {
    TTabraEngine& engine = DefaultEngine();
    for (size_t i = 0; i < engine.SessionCount(); ++i) {
      const TTabraSession* other = engine.Sessions(i);
      // Case is ignored, so "default" collides with "Default". An empty name skips this search and
      // is caught at activation instead.
      if (other != this && AnsiSameText(other->SessionName(), value)) {
        DatabaseErrorFmt(SDuplicateSessionName, value, this);
      }
    }
  }
  sessionName_ = value;
}

void TTabraSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) return;
  if (Active()) DatabaseError(SSessionActive, this);
  if (value) {
    // Here a sibling session of either kind is an obstacle, whereas the constructor minds only one
    // with an auto name.
    if (OwnerHasOtherSession(*this, false)) DatabaseError(SAutoSessionExclusive, this);
    autoSessionName_ = true;
    DeriveAutoSessionName();
  } else {
    // The derived name stays in place as an ordinary one; only the number goes back to the engine.
    autoSessionName_ = false;
    DefaultEngine().ReleaseAutoSessionNumber(autoSessionNumber_);
    autoSessionNumber_ = -1;
  }
}

void TTabraSession::DeriveAutoSessionName() {
  // The number is taken once and kept through renames. With number 0, component "Session1" gives
  // "Session1_1", and renaming it to "Session2" gives "Session2_1".
  if (autoSessionNumber_ < 0) autoSessionNumber_ = DefaultEngine().TakeAutoSessionNumber();
  const std::string name = Name() + "_" + std::to_string(autoSessionNumber_ + 1);
  {
    // The flag falls back at the end of this block, also when SetSessionName throws.
    TValueRestore deriving(derivingName_, true);
    SetSessionName(name);
  }
  const TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* named = dynamic_cast<ISessionNamed*>(owner->Components(i));
    if (named != nullptr && !AnsiSameText(named->SessionName(), sessionName_)) {
      named->SetSessionName(sessionName_);
    }
  }
}

void TTabraSession::SetName(const std::string& name) {
  // The base must store the new name first, since the derived session name is built from Name().
  TComponent::SetName(name);
  if (autoSessionName_) DeriveAutoSessionName();
}

void TTabraSession::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opInsert || !autoSessionName_) return;
  // A component newly placed on this session's owner joins the auto-session.
  if (auto* named = dynamic_cast<ISessionNamed*>(component)) {
    if (!AnsiSameText(named->SessionName(), sessionName_)) named->SetSessionName(sessionName_);
  }
}

// The setters from here to SetProgressSteps share one pattern: an equal value does nothing, a new
// one is stored, and an active engine session gets it at once. An inactive session needs no more,
// since Activate passes the stored values on.
void TTabraSession::SetForceBufferFlush(bool value) {
  if (value == forceBufferFlush_) return;
  forceBufferFlush_ = value;
  if (Active()) engineSession_->SetForceBufferFlush(value);
}

void TTabraSession::SetStrictChangeDetection(bool value) {
  if (value == strictChangeDetection_) return;
  strictChangeDetection_ = value;
  if (Active()) engineSession_->SetStrictChangeDetection(value);
}

void TTabraSession::SetLockRetryCount(uint8_t value) {
  if (value == lockRetryCount_) return;
  lockRetryCount_ = value;
  if (Active()) engineSession_->SetLockRetryCount(value);
}

void TTabraSession::SetLockWaitTime(uint16_t value) {
  if (value == lockWaitTime_) return;
  lockWaitTime_ = value;
  if (Active()) engineSession_->SetLockWaitTime(value);
}

void TTabraSession::SetLockProtocol(TLockProtocol value) {
  if (value == lockProtocol_) return;
  lockProtocol_ = value;
  if (Active()) engineSession_->SetLockProtocol(value);
}

void TTabraSession::SetPrivateDir(const std::string& value) {
  if (value == privateDir_) return;
  privateDir_ = value;
  // The component keeps the spelling it was given; the engine session holds its own form, ending
  // in a backslash.
  if (Active()) engineSession_->SetPrivateDir(value);
}

void TTabraSession::SetProgressSteps(uint16_t value) {
  // Too large a value is dropped, not cut down to 100: after 101 the former setting still stands.
  if (value > 100 || value == progressSteps_) return;
  progressSteps_ = value;
  if (Active()) engineSession_->SetProgressSteps(value);
}

void TTabraSession::SetSessionType(TSessionType value) {
  if (value == sessionType_) return;
  // Activate picks the connection by this type and OpenDatabase the kind of database, so it must
  // hold still while the session is active.
  if (Active()) DatabaseError(SSessionActive, this);
  sessionType_ = value;
}

void TTabraSession::SetRemoteSettings(const TRemoteSettings& value) {
  if (value == remote_) return;
  if (Active()) DatabaseError(SSessionActive, this);
  remote_ = value;
}

// --- Passwords ---------------------------------------------------------------------------------

void TTabraSession::AddPassword(const std::string& password) {
  CheckActive();
  // Adding and removing cut at the same 255 bytes, so a password of 300 bytes can be removed again
  // by its full text.
  engineSession_->AddPassword(password.substr(0, 255));
}

void TTabraSession::RemovePassword(const std::string& password) {
  CheckActive();
  engineSession_->RemovePassword(password.substr(0, 255));
}

void TTabraSession::RemoveAllPasswords() {
  CheckActive();
  engineSession_->RemoveAllPasswords();
}

// --- Databases ---------------------------------------------------------------------------------

void TTabraSession::AddDatabase(TTabraDatabase* database) {
  // A database that joins twice is listed once, so the walks over the list meet it a single time.
  if (std::find(databases_.begin(), databases_.end(), database) == databases_.end())
    databases_.push_back(database);
}

void TTabraSession::RemoveDatabase(TTabraDatabase* database) { std::erase(databases_, database); }

TTabraDatabase* TTabraSession::FindDatabase(const std::string& name) const {
  for (TTabraDatabase* db : databases_) {
    if (AnsiSameText(db->DatabaseName(), name)) return db;
  }
  return nullptr;
}

TTabraDatabase& TTabraSession::OpenDatabase(const std::string& databaseName) {
  // Stored names carry "\" (SetDatabaseName), so the look-up uses the same spelling.
  const std::string name = SlashesToBackslashes(databaseName);
  // Activation comes before the search, so a session that cannot start throws before a database is
  // made.
  SetActive(true);
  TTabraDatabase* db = FindDatabase(name);
  // Holds a newly made database until it is open; if a step before that throws, it is destroyed.
  // It stays null when the search found one.
  std::unique_ptr<TTabraDatabase> made;
  if (db == nullptr) {
    made = std::make_unique<TTabraDatabase>(this);
    made->SetTemporary(true);
    made->SetDatabaseName(name);
    // On a remote session the name means a database of the server, so even a path is not taken as
    // a local directory.
    if (sessionType_ == stRemote) {
      made->SetRemoteDatabase(name);
    } else if (IsPathName(name) && !IsMemoryDatabase(name)) {
      made->SetDirectory(name);
    }
    // Copied when the database is made; a later SetKeepConnections does not reach it.
    made->SetKeepConnection(keepConnections_);
    db = made.get();
  }
  // Opened before the use is counted, so a failed open leaves the count unchanged.
  db->Open();
  db->SetUseCount(db->UseCount() + 1);
  (void)made.release();  // owned by this session from here on (an owned component)
  return *db;
}

void TTabraSession::CloseDatabase(TTabraDatabase& database) {
  // The count stops at zero, so a surplus call cannot push it below.
  if (database.UseCount() > 0) database.SetUseCount(database.UseCount() - 1);
  if (database.UseCount() != 0 || database.KeepConnection()) return;
  if (!database.Temporary()) {
    // Persistent databases belong to others, so they are closed but not deleted.
    database.Close();
  } else if (!database.ComponentState().Contains(csDestroying)) {
    delete &database;
  }
}

void TTabraSession::DropConnections() {
  for (size_t i = databases_.size(); i-- > 0;) {
    if (i >= databases_.size()) continue;
    TTabraDatabase* db = databases_[i];
    // Catches the databases that CloseDatabase left connected because of KeepConnection.
    if (db->Temporary() && db->UseCount() == 0) delete db;
  }
}

}  // namespace tb
