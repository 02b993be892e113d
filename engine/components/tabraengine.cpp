/*
 * Creates the process's single engine component on first use, together with its default session,
 * and drives the engine object through the host. Setters compare a new value with the copy held in
 * the component, refuse a change while the engine is active, then store it and, where the engine
 * object has a matching field, write it there too. Activation runs the startup event, the engine
 * object and the optional server in that order; deactivation frees the server, then makes the
 * sessions inactive, then stops the engine object. A mutex guards the session list and the
 * automatic numbers, while settings and the instance count have no lock. Defaults are applied on
 * construction and again when a design-time instance is handed out.
 */
#include "engine/components/tabraengine.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "engine/components/internal/tabrainternal.h"
#include "engine/components/tabrasession.h"
#include "engine/storage/base/lockwait.h"
#include "engine/storage/convert/textformat.h"
#include "platform/db/dberror.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr size_t kShortText = 255;

// Shortens a text on its way to the engine object: 300 characters become the first 255, and a
// shorter text passes whole. The settings kept in the component stay uncut.
std::string ShortText(const std::string& text) { return text.substr(0, kShortText); }

// The engine object's field of each extension kind, in TExtensionKind order.
constexpr std::string TDataEngine::*kExtensionFields[TTabraEngine::exCount] = {
    &TDataEngine::TableDataExtension,        &TDataEngine::TableIndexExtension,
    &TDataEngine::TableBlobExtension,        &TDataEngine::TableDataBackupExtension,
    &TDataEngine::TableIndexBackupExtension, &TDataEngine::TableBlobBackupExtension,
    &TDataEngine::TableDataUpgradeExtension, &TDataEngine::TableIndexUpgradeExtension,
    &TDataEngine::TableBlobUpgradeExtension, &TDataEngine::TableDataTempExtension,
    &TDataEngine::TableIndexTempExtension,   &TDataEngine::TableBlobTempExtension,
};
// Indexed like kExtensionFields, so both tables and TExtensionKind must change together. The
// temporary kinds reuse the main defaults: exDataTemp is 9, and entry 9 is ".dat" like entry 0.
constexpr const char* kExtensionDefaults[TTabraEngine::exCount] = {
    ".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk", ".dup", ".iup", ".bup", ".dat", ".idx", ".blb",
};

// The one instance and how many holders it has (the unit's own plus at most one form's).
TTabraEngine* g_instance = nullptr;
int g_instanceCount = 0;

}  // namespace

// The unit's own objects: the engine component and the session "Default", made on first use and
// freed at process end (sessions first, then the engine, which stops the engine object).
struct TEngineUnit {
  std::unique_ptr<TTabraEngine> Engine;
  TTabraSession* Default = nullptr;  // owned (deleted before Engine)

  TEngineUnit() {
    Engine.reset(new TTabraEngine());
    // Must be set before the default session is made. Code reached from that session's constructor
    // finds the engine through Instance(), which would otherwise re-enter the initialisation of
    // the static in Unit(). The engine's own constructor runs before this point, so it must not
    // call DefaultEngine().
    g_instance = Engine.get();
    g_instanceCount = 1;
    Default = new TTabraSession(nullptr);
    Default->SetSessionName("Default");
  }
  // A destructor must not let an exception out, or the program terminates, hence the wrapped stop.
  // The global pointer is cleared last, so the session's destructor can still reach the engine.
  ~TEngineUnit() {
    // Process end: nothing can report a failure of the engine's last stop any more.
    SwallowError([&] { Engine->SetActive(false); });
    delete Default;
    Default = nullptr;
    Engine.reset();
    g_instance = nullptr;
    g_instanceCount = 0;
  }
};

namespace {
TEngineUnit& Unit() {
  static TEngineUnit unit;
  return unit;
}
// The instance also while the unit is being made (the default session registers with it).
TTabraEngine& Instance() { return g_instance != nullptr ? *g_instance : *Unit().Engine; }
}  // namespace

namespace {
// The server library's factory for server mode (empty in a program without it).
TTabraEngine::TServerFactory& ServerFactory() {
  // A static inside a function is built on the first call, so a library can install its factory
  // during static initialisation, whatever order the units are initialised in.
  static TTabraEngine::TServerFactory factory;
  return factory;
}
}  // namespace

TTabraEngine& DefaultEngine() { return Instance(); }

namespace {

// The engine's lock-wait listener, passing each call to the component's installed one (which
// is replaced only while no wait goes on).
class TLockWaitRelay final : public TLockWaitListener {
public:
  std::atomic<TTabraLockWaitListener*> To{nullptr};
  // The pointer is read once into a local, so the null test and the call use the same listener
  // even if another thread changes To in between. With no listener the answer is false, which lets
  // the wait go on.
  bool Waiting(std::chrono::milliseconds waited) override {
    TTabraLockWaitListener* to = To.load();
    return to != nullptr && to->Waiting(waited);
  }
  void WaitEnded() noexcept override {
    if (TTabraLockWaitListener* to = To.load()) to->WaitEnded();
  }
};

TLockWaitRelay lockWaitRelay;

}  // namespace

// The target is stored before the relay is installed, so the relay's first call already finds the
// new listener. On removal the target becomes null first, and a call that still reaches the relay
// does nothing.
void SetTabraLockWaitListener(TTabraLockWaitListener* listener) {
  lockWaitRelay.To.store(listener);
  SetLockWaitListener(listener != nullptr ? &lockWaitRelay : nullptr);
}

// Goes through Unit(), not Instance(), so it must not be called while the unit is still being
// made: Default is not set yet and the static would be entered again.
TTabraSession& DefaultSession() { return *Unit().Default; }

void RaiseEngineError(uint16_t code) { GetDataEngine().RaiseError(code); }

// --- Instances ---------------------------------------------------------------------------------

TDataEngine& TTabraEngine::Engine() const { return host_.Engine(); }

TTabraEngine::TTabraEngine()
    : TComponent(nullptr),
      host_(GetEngineHost()),
      functions_(std::make_unique<TTabraFunctions>(this)) {
  // Needs host_ and functions_ already set, since it writes to the engine object and clears the
  // function list.
  ApplyDefaults();
  // The engine object asks for the declarations when it starts; a faulty one stops the start.
  Engine().Hooks.OnLoadCustomFunctions = [this](std::vector<TCustomFunctionDef>& table,
                                                size_t limit) {
    // Declarations are built in a local list first, so an exception from BuildDeclarations leaves
    // the engine's table as it was.
    std::vector<TCustomFunctionDef> declared;
    functions_->BuildDeclarations(declared);
    for (TCustomFunctionDef& d : declared) {
      // The limit counts entries already in the table: with a limit of 5 and 3 present, two of
      // four declarations are added and the others are left out.
      if (table.size() >= limit) break;
      table.push_back(std::move(d));
    }
  };
}

TTabraEngine::~TTabraEngine() {
  // These dispatchers point at this component; the host's own stay.
  Engine().Hooks.OnLoadCustomFunctions = nullptr;
  ClearEvents();
  ClearRecordEvents();
  // The registry only lists sessions; those still alive are told nothing more (process end).
  std::lock_guard guard(registryLock_);
  sessions_.clear();
}

TTabraEngine& TTabraEngine::NewInstance() {
  // Fetched before the count is touched, because making the unit sets the count to 1. The first
  // form therefore brings it to 2, and a further call is refused until FreeInstance lowers it
  // again.
  TTabraEngine& engine = Instance();
  if (g_instanceCount >= 2) throw EDatabaseError(SEngineAlreadyExists);
  // The reset comes before the count is raised, so an exception here leaves the count unchanged.
  if (engine.ComponentState().Contains(csDesigning)) {
    engine.SetActive(false);
    engine.ApplyDefaults();
  }
  ++g_instanceCount;
  return engine;
}

// Only lowers the count and never below 1, the unit's own hold. The object itself lives on until
// the unit is destroyed, so the engine keeps its state and its sessions here.
void TTabraEngine::FreeInstance() {
  if (g_instanceCount > 1) --g_instanceCount;
}

int TTabraEngine::InstanceCount() { return g_instanceCount; }

// Assigns the fields directly, without the setters' check for an active engine. NewInstance
// therefore stops the engine first; on an active one only the component's copies would change and
// the engine object would keep its old values.
void TTabraEngine::ApplyDefaults() {
  TDataEngine& e = Engine();
  engineSignature_ = TDataEngine::DefaultSignature;
  engineType_ = etClient;
  largeFileSupport_ = false;
  filterRecordCounts_ = true;
  lockFileName_ = "tabra.lck";
  createTempTablesInDatabase_ = false;
  maxDataBufferSize_ = 32768;
  maxDataBufferCount_ = 8192;
  maxIndexBufferSize_ = 65536;
  maxIndexBufferCount_ = 8192;
  maxBlobBufferSize_ = 32768;
  maxBlobBufferCount_ = 8192;
  for (int k = 0; k < exCount; ++k) extensions_[k] = kExtensionDefaults[k];
  filterIndexThreshhold_ = 1;
  readLockWaitTime_ = writeLockWaitTime_ = transLockWaitTime_ = 3;
  // Fits because the fields are unsigned 16-bit (up to 65535); a signed 16-bit type could not hold
  // 32768.
  readLockRetryCount_ = writeLockRetryCount_ = transLockRetryCount_ = 32768;
  maxReadLockCount_ = 100;
  server_ = TServerSettings{};
  functions_->Clear();
  // The engine object starts with these values; while it is inactive they are written again so
  // that component and engine object agree even when something changed the engine object
  // directly.
  if (!e.Active) {
    host_.SetEngineType(etClient);
    host_.SetEngineSignature(engineSignature_);
    e.LargeFileSupport = largeFileSupport_;
    e.LockFileName = lockFileName_;
    e.CreateTempTablesInDatabase = createTempTablesInDatabase_;
    e.MaxTableDataBufferSize = maxDataBufferSize_;
    e.MaxTableDataBufferCount = maxDataBufferCount_;
    e.MaxTableIndexBufferSize = maxIndexBufferSize_;
    e.MaxTableIndexBufferCount = maxIndexBufferCount_;
    e.MaxTableBlobBufferSize = maxBlobBufferSize_;
    e.MaxTableBlobBufferCount = maxBlobBufferCount_;
    for (int k = 0; k < exCount; ++k) e.*kExtensionFields[k] = extensions_[k];
    e.TableFilterIndexThreshhold = filterIndexThreshhold_;
    e.TableReadLockWaitTime = readLockWaitTime_;
    e.TableReadLockRetryCount = readLockRetryCount_;
    e.TableWriteLockWaitTime = writeLockWaitTime_;
    e.TableWriteLockRetryCount = writeLockRetryCount_;
    e.TableTransLockWaitTime = transLockWaitTime_;
    e.TableTransLockRetryCount = transLockRetryCount_;
    e.TableMaxReadLockCount = maxReadLockCount_;
  }
  // The reset of a design-time instance keeps OnStartup and OnShutdown.
  ClearEvents();
  ClearRecordEvents();
}

// --- Life cycle --------------------------------------------------------------------------------

bool TTabraEngine::Active() const { return Engine().Active; }

void TTabraEngine::SetActive(bool value) {
  if (ComponentState().Contains(csLoading)) {
    streamedActive_ = value;
    return;
  }
  // Setting the present state again does nothing, so OnStartup and OnShutdown run only on a real
  // change.
  if (value == Active()) return;
  if (value) {
    // Runs while the engine is still inactive, so the handler may still change settings, including
    // the lock file name read on the next line. An exception from it leaves the engine stopped.
    if (OnStartup) OnStartup(*this);
    Engine().LockFileName = ShortText(lockFileName_);
    host_.SetActive(true);
    if (engineType_ == etServer) {
      // The server belongs to the active engine: when it cannot start, neither does the engine.
      auto stop = ScopeFail([&] { host_.SetActive(false); });
      const TServerFactory& factory = ServerFactory();
      if (!factory) DatabaseError(SNoServerInProgram);
      runningServer_ = factory(server_);
    }
  } else {
    runningServer_.reset();
    // Sessions are made inactive while the engine object still runs, since they work through it.
    DeactivateSessions();
    host_.SetActive(false);
    if (OnShutdown) OnShutdown(*this);
  }
}

void TTabraEngine::SetServerFactory(TServerFactory factory) {
  ServerFactory() = std::move(factory);
}

void TTabraEngine::Loaded() {
  TComponent::Loaded();
  // Applies the value remembered during loading. SetActive acts only once csLoading has left the
  // component state; while it is set, the value would merely be stored again.
  SetActive(streamedActive_);
}

// --- Settings ----------------------------------------------------------------------------------

void TTabraEngine::CheckInactive() const {
  // Settings read from a form stream are let through even when the engine is already active.
  if (Active() && !ComponentState().Contains(csLoading)) DatabaseError(SEngineActive);
}

// Equality is tested before the active check, so writing the stored value again is accepted at any
// time. Callers raise a value to its minimum first: a data buffer size of 4096 arrives as 8192,
// and if 8192 is stored already, nothing is refused or written.
template <class T, class E>
void TTabraEngine::ChangeSetting(T& stored, T TDataEngine::*field, const E& value) {
  const T v = static_cast<T>(value);
  if (stored == v) return;
  CheckInactive();
  stored = v;
  Engine().*field = v;
}

void TTabraEngine::SetEngineType(TEngineType value) {
  if (value == engineType_) return;
  CheckInactive();
  engineType_ = value;
  host_.SetEngineType(value);
}

void TTabraEngine::SetEngineSignature(const std::string& value) {
  if (value == engineSignature_) return;
  CheckInactive();
  engineSignature_ = value;
  // The component keeps the full text and the host gets the shortened one. Setting the same
  // 300-character signature twice thus compares equal the second time.
  host_.SetEngineSignature(ShortText(value));
}

void TTabraEngine::SetLargeFileSupport(bool value) {
  ChangeSetting(largeFileSupport_, &TDataEngine::LargeFileSupport, value);
}

void TTabraEngine::SetLockFileName(const std::string& value) {
  // Kept here; the engine object takes it when it starts.
  if (value == lockFileName_) return;
  CheckInactive();
  lockFileName_ = value;
}

void TTabraEngine::SetCreateTempTablesInDatabase(bool value) {
  ChangeSetting(createTempTablesInDatabase_, &TDataEngine::CreateTempTablesInDatabase, value);
}

void TTabraEngine::SetMaxTableDataBufferSize(int32_t value) {
  ChangeSetting(maxDataBufferSize_, &TDataEngine::MaxTableDataBufferSize, std::max(value, 8192));
}
void TTabraEngine::SetMaxTableDataBufferCount(int32_t value) {
  ChangeSetting(maxDataBufferCount_, &TDataEngine::MaxTableDataBufferCount, std::max(value, 16));
}
void TTabraEngine::SetMaxTableIndexBufferSize(int32_t value) {
  ChangeSetting(maxIndexBufferSize_, &TDataEngine::MaxTableIndexBufferSize,
                std::max(value, 32768));
}
void TTabraEngine::SetMaxTableIndexBufferCount(int32_t value) {
  ChangeSetting(maxIndexBufferCount_, &TDataEngine::MaxTableIndexBufferCount, std::max(value, 8));
}
void TTabraEngine::SetMaxTableBlobBufferSize(int32_t value) {
  ChangeSetting(maxBlobBufferSize_, &TDataEngine::MaxTableBlobBufferSize, std::max(value, 8192));
}
void TTabraEngine::SetMaxTableBlobBufferCount(int32_t value) {
  ChangeSetting(maxBlobBufferCount_, &TDataEngine::MaxTableBlobBufferCount, std::max(value, 32));
}

void TTabraEngine::SetExtension(TExtensionKind kind, const std::string& value) {
  if (kind >= exCount) return;
  if (value == extensions_[kind]) return;
  CheckInactive();
  // An empty text has no meaning as an extension; it is stored as given.
  std::string stored = value.empty() || value[0] == '.' ? value : "." + value;
  extensions_[kind] = stored;
  Engine().*kExtensionFields[kind] = ShortText(stored);
}

void TTabraEngine::SetTableFilterIndexThreshhold(uint8_t value) {
  if (value == filterIndexThreshhold_) return;
  CheckInactive();
  // A value such as 150 keeps the stored one, which is then written to the engine object again.
  // The active check comes earlier, so an active engine refuses even a value that would be
  // ignored.
  if (value <= 100) filterIndexThreshhold_ = value;
  Engine().TableFilterIndexThreshhold = filterIndexThreshhold_;
}

void TTabraEngine::SetTableReadLockWaitTime(uint16_t value) {
  ChangeSetting(readLockWaitTime_, &TDataEngine::TableReadLockWaitTime, value);
}
void TTabraEngine::SetTableReadLockRetryCount(uint16_t value) {
  ChangeSetting(readLockRetryCount_, &TDataEngine::TableReadLockRetryCount, value);
}
void TTabraEngine::SetTableWriteLockWaitTime(uint16_t value) {
  ChangeSetting(writeLockWaitTime_, &TDataEngine::TableWriteLockWaitTime, value);
}
void TTabraEngine::SetTableWriteLockRetryCount(uint16_t value) {
  ChangeSetting(writeLockRetryCount_, &TDataEngine::TableWriteLockRetryCount, value);
}
void TTabraEngine::SetTableTransLockWaitTime(uint16_t value) {
  ChangeSetting(transLockWaitTime_, &TDataEngine::TableTransLockWaitTime, value);
}
void TTabraEngine::SetTableTransLockRetryCount(uint16_t value) {
  ChangeSetting(transLockRetryCount_, &TDataEngine::TableTransLockRetryCount, value);
}
void TTabraEngine::SetTableMaxReadLockCount(uint16_t value) {
  // Returns before the active check, so 0 is ignored without an error even while the engine runs.
  if (value == 0) return;
  ChangeSetting(maxReadLockCount_, &TDataEngine::TableMaxReadLockCount, value);
}

// Compares the whole structure, so a change in one field counts. The settings have no counterpart
// in the engine object; SetActive passes them to the factory at the next start in server mode.
void TTabraEngine::SetServerSettings(const TServerSettings& value) {
  if (value == server_) return;
  CheckInactive();
  server_ = value;
}

TDateTime TTabraEngine::TextToDateTime(const std::string& text) const {
  return EngineTextToDateTime(ShortText(text));
}

// --- Session registry --------------------------------------------------------------------------

void TTabraEngine::AddSession(TTabraSession* session) {
  std::lock_guard guard(registryLock_);
  // Appending keeps the order of registration, on which FindSession (first match wins) and
  // DeactivateSessions (last first) depend.
  sessions_.push_back(session);
}

void TTabraEngine::RemoveSession(TTabraSession* session) {
  std::lock_guard guard(registryLock_);
  std::erase(sessions_, session);
}

void TTabraEngine::DeactivateSessions() {
  // The lock is held while sessions are made inactive. It is recursive, so a session may call back
  // into the registry on this thread, for instance to remove itself.
  std::lock_guard guard(registryLock_);
  for (size_t i = sessions_.size(); i-- > 0;) {
    // The size is tested again because a call may shrink the list. With three sessions, if the one
    // at index 2 leads to the removal of two entries, index 1 is skipped and index 0 is still
    // handled.
    if (i < sessions_.size()) sessions_[i]->SetActive(false);
  }
}

TTabraSession* TTabraEngine::FindSession(const std::string& name) {
  // Answered before the lock is taken, as this may create the whole unit on first use.
  if (name.empty()) return &DefaultSession();
  std::lock_guard guard(registryLock_);
  for (TTabraSession* s : sessions_) {
    if (AnsiSameText(s->SessionName(), name)) return s;
  }
  return nullptr;
}

TTabraSession& TTabraEngine::GetSession(const std::string& name) {
  TTabraSession* s = FindSession(name);
  // Must raise, since the next line dereferences the pointer.
  if (s == nullptr) DatabaseErrorFmt(SInvalidSessionName, name);
  return *s;
}

size_t TTabraEngine::SessionCount() {
  std::lock_guard guard(registryLock_);
  return sessions_.size();
}

TTabraSession* TTabraEngine::Sessions(size_t index) {
  // The lock covers only the lookup. Another thread may change the list between SessionCount and
  // this call, in which case at() throws for an index past the end; the returned pointer is valid
  // only as long as the session's owner keeps it.
  std::lock_guard guard(registryLock_);
  return sessions_.at(index);
}

// Finds the first flag that is false. With 0 and 2 taken and 1 free it returns 1; with 0 and 1
// taken and no more flags, n equals the size, a flag is appended and 2 is returned.
int32_t TTabraEngine::TakeAutoSessionNumber() {
  std::lock_guard guard(registryLock_);
  auto free = std::find(autoSessionNumbers_.begin(), autoSessionNumbers_.end(), false);
  const auto n = static_cast<size_t>(free - autoSessionNumbers_.begin());
  if (n == autoSessionNumbers_.size()) autoSessionNumbers_.push_back(false);
  autoSessionNumbers_[n] = true;
  return static_cast<int32_t>(n);
}

void TTabraEngine::ReleaseAutoSessionNumber(int32_t number) {
  if (number < 0) return;
  std::lock_guard guard(registryLock_);
  // A number beyond the flags was never handed out and is ignored. The list does not shrink, so a
  // freed number's flag stays in place for the next search.
  if (static_cast<size_t>(number) < autoSessionNumbers_.size())
    autoSessionNumbers_[static_cast<size_t>(number)] = false;
}

}  // namespace tb
