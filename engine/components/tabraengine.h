// The engine component: the one component of the process through which sessions, databases and
// datasets reach the engine object, and the engine error every failure of the engine raises.
//
// TTabraEngine publishes the engine object's settings (each held here as well as written into
// the engine object), keeps the registry of session components and the auto-session numbers,
// and starts and stops the engine object through Active. There is one instance per process,
// DefaultEngine(), made together with the session "Default" when first asked for. A form that
// places an engine component of its own gets the same object through NewInstance (and gives it
// back through FreeInstance); the instance count allows the unit's own instance plus one more.
//
// Settings that the engine object uses are refused while it is active ("Cannot perform this
// operation when the engine is active") unless the new value equals the stored one; values below
// a minimum are raised to it. The server settings go to the server of server mode.
//
// Ownership: the engine component is never owned by a form; it owns the engine host (and through
// it the dispatchers in the engine object) and the session "Default". Sessions made by
// application code belong to their creators; the registry only lists them.
//
// Threading: the registry and the auto-session numbers are guarded by the component's critical
// section. Settings and Active are changed from the thread that owns the component.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <mutex>

#include "engine/components/tabrafuncs.h"
#include "engine/components/tabratypes.h"
#include "platform/db/classes.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace tb {

class TTabraSession;
class TTabraDatabase;
class TTabraEngine;
class TTabraRecord;

using TEngineNotifyEvent = std::function<void(TTabraEngine& sender)>;
// The call-outs of the engine object as events (dispatched in tabraevents.cpp).
using TCryptoInitEvent = std::function<void(TTabraEngine& sender, const void* key,
                                            size_t keyLength,
                                            std::unique_ptr<TCipherContext>& context)>;
using TCryptoBlockEvent =
    std::function<void(TTabraEngine& sender, TCipherContext& data, uint8_t block[8])>;
using TCryptoResetEvent = std::function<void(TTabraEngine& sender, TCipherContext& data)>;
using TCompressEvent =
    std::function<void(TTabraEngine& sender, const void* input, size_t inputBytes, int level,
                       std::vector<uint8_t>& output)>;
using TDecompressEvent = std::function<void(TTabraEngine& sender, const void* input,
                                            size_t inputBytes, std::vector<uint8_t>& output)>;
using TTextIndexFilterEvent =
    std::function<void(TTabraEngine& sender, const std::string& tableName,
                       const std::string& fieldName, std::string& textToIndex)>;
using TTextIndexTokenFilterEvent =
    std::function<void(TTabraEngine& sender, const std::string& tableName,
                       const std::string& fieldName, const std::string& token, bool& include)>;

// Triggers and record errors (tabratriggers.cpp): the session and database components wrap the
// engine session and directory of the operation (made on first need and kept with them); the
// record object (kept with the cursor) reads and changes the record the engine is writing.
using TTriggerEvent =
    std::function<void(TTabraEngine& sender, TTabraSession& triggerSession,
                       TTabraDatabase& triggerDatabase, const std::string& tableName,
                       TTabraRecord& currentRecord)>;
using TRecordErrorEvent = std::function<void(
    TTabraEngine& sender, TTabraSession& errorSession, TTabraDatabase& errorDatabase,
    const std::string& tableName, TTabraRecord& currentRecord, std::exception_ptr error,
    TDataAction& action)>;

class TTabraParams;
// A custom SQL function call: Result starts Null; Null or Empty gives no value (SQL NULL).
using TCustomFunctionEvent =
    std::function<void(TTabraEngine& sender, const std::string& functionName,
                       TTabraParams& functionParams, Variant& result)>;

// The version every engine component shows.
inline constexpr const char* TabraEngineVersion = "4.26 Build 3";
// The engine's fixed default password: of the server's encryption and configuration, and of a
// remote session's encryption.
inline constexpr const char* TabraDefaultPassword = "zizadevault";

// Refusal texts of the engine component.
inline constexpr const char* SEngineActive = "Cannot perform this operation when the engine is active";
inline constexpr const char* SNoServerInProgram =
    "This program cannot run the engine as a database server";
inline constexpr const char* SEngineAlreadyExists = "An engine component already exists";
inline constexpr const char* SInvalidSessionName = "Session name '%s' is not valid";

class TTabraEngine : public TComponent {
public:
  // The instance for a form that places an engine component: the one instance, its count raised.
  // A third instance raises "An engine component already exists". An existing instance in
  // design state is reset to its defaults (every event except OnStartup and OnShutdown cleared).
  static TTabraEngine& NewInstance();
  // Gives an instance of NewInstance back; the last one (process end) stops the engine and frees
  // the sessions the component owns.
  void FreeInstance();
  static int InstanceCount();

  ~TTabraEngine() override;
  std::string ClassName() const override { return "TTabraEngine"; }

  // --- Life cycle -----------------------------------------------------------------------
  // The engine object's active flag. True: OnStartup, then the engine object starts with
  // LockFileName (the server settings would go with it). False: every registered session is
  // made inactive (last first), the engine object stops, then OnShutdown. While the component
  // is read from a form stream the value is only remembered (Loaded applies it).
  bool Active() const;
  void SetActive(bool value);
  TEngineNotifyEvent OnStartup;
  TEngineNotifyEvent OnShutdown;

  // --- Events of the engine's call-outs (tabraevents.cpp) -----------------------------------
  // Assigning one installs its dispatcher in the engine object; an empty one removes it, and
  // the engine's built-in behaviour (Blowfish, zlib, no filtering) runs again. Tables created
  // while cipher or compression events are assigned need the same events to be read back.
  const TCryptoInitEvent& OnCryptoInit() const { return onCryptoInit_; }
  void SetOnCryptoInit(TCryptoInitEvent event);
  const TCryptoBlockEvent& OnEncryptBlock() const { return onEncryptBlock_; }
  void SetOnEncryptBlock(TCryptoBlockEvent event);
  const TCryptoBlockEvent& OnDecryptBlock() const { return onDecryptBlock_; }
  void SetOnDecryptBlock(TCryptoBlockEvent event);
  const TCryptoResetEvent& OnCryptoReset() const { return onCryptoReset_; }
  void SetOnCryptoReset(TCryptoResetEvent event);
  const TCompressEvent& OnCompress() const { return onCompress_; }
  void SetOnCompress(TCompressEvent event);
  const TDecompressEvent& OnDecompress() const { return onDecompress_; }
  void SetOnDecompress(TDecompressEvent event);
  const TTextIndexFilterEvent& OnTextIndexFilter() const { return onTextIndexFilter_; }
  void SetOnTextIndexFilter(TTextIndexFilterEvent event);
  const TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const {
    return onTextIndexTokenFilter_;
  }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event);

  // --- Trigger and record-error events (tabratriggers.cpp) ---------------------------------
  // Run by the engine host's dispatchers, installed only while an event of the kind is
  // assigned: with none, no wrapper components or record objects are made. A trigger handler's
  // exception other than an engine error becomes engine error 11314 naming the table, and the
  // operation is not carried out. A record-error handler's Action starts at daFail.
  enum TTriggerSlot : uint8_t {
    tsBeforeInsert, tsAfterInsert, tsBeforeUpdate, tsAfterUpdate, tsBeforeDelete, tsAfterDelete,
    tsCount
  };
  const TTriggerEvent& Trigger(TTriggerSlot slot) const { return triggers_[slot]; }
  void SetTrigger(TTriggerSlot slot, TTriggerEvent event);
  void SetBeforeInsertTrigger(TTriggerEvent e) { SetTrigger(tsBeforeInsert, std::move(e)); }
  void SetAfterInsertTrigger(TTriggerEvent e) { SetTrigger(tsAfterInsert, std::move(e)); }
  void SetBeforeUpdateTrigger(TTriggerEvent e) { SetTrigger(tsBeforeUpdate, std::move(e)); }
  void SetAfterUpdateTrigger(TTriggerEvent e) { SetTrigger(tsAfterUpdate, std::move(e)); }
  void SetBeforeDeleteTrigger(TTriggerEvent e) { SetTrigger(tsBeforeDelete, std::move(e)); }
  void SetAfterDeleteTrigger(TTriggerEvent e) { SetTrigger(tsAfterDelete, std::move(e)); }
  enum TErrorSlot : uint8_t { esInsert, esUpdate, esDelete, esCount };
  const TRecordErrorEvent& RecordError(TErrorSlot slot) const { return recordErrors_[slot]; }
  void SetRecordError(TErrorSlot slot, TRecordErrorEvent event);
  void SetOnInsertError(TRecordErrorEvent e) { SetRecordError(esInsert, std::move(e)); }
  void SetOnUpdateError(TRecordErrorEvent e) { SetRecordError(esUpdate, std::move(e)); }
  void SetOnDeleteError(TRecordErrorEvent e) { SetRecordError(esDelete, std::move(e)); }

  // Custom SQL functions declared in Functions (tabracustomfunc.cpp). Empty: every call
  // yields NULL. A string result longer than 512 characters is refused by the evaluator.
  const TCustomFunctionEvent& OnCustomFunction() const { return onCustomFunction_; }
  void SetOnCustomFunction(TCustomFunctionEvent event);

  // --- Settings ---------------------------------------------------------------------------
  std::string EngineVersion() const { return TabraEngineVersion; }
  void SetEngineVersion(const std::string&) {}  // read-only
  TEngineType EngineType() const { return engineType_; }
  void SetEngineType(TEngineType value);
  const std::string& EngineSignature() const { return engineSignature_; }
  void SetEngineSignature(const std::string& value);
  bool LargeFileSupport() const { return largeFileSupport_; }
  void SetLargeFileSupport(bool value);
  // Never refused (the datasets read it when they count filtered records).
  bool FilterRecordCounts() const { return filterRecordCounts_; }
  void SetFilterRecordCounts(bool value) { filterRecordCounts_ = value; }
  const std::string& LockFileName() const { return lockFileName_; }
  void SetLockFileName(const std::string& value);
  bool CreateTempTablesInDatabase() const { return createTempTablesInDatabase_; }
  void SetCreateTempTablesInDatabase(bool value);

  // Buffer limits; below the minimum a value is raised to it (size 8192 / 32768 / 8192,
  // count 16 / 8 / 32 for data / index / BLOB).
  int32_t MaxTableDataBufferSize() const { return maxDataBufferSize_; }
  void SetMaxTableDataBufferSize(int32_t value);
  int32_t MaxTableDataBufferCount() const { return maxDataBufferCount_; }
  void SetMaxTableDataBufferCount(int32_t value);
  int32_t MaxTableIndexBufferSize() const { return maxIndexBufferSize_; }
  void SetMaxTableIndexBufferSize(int32_t value);
  int32_t MaxTableIndexBufferCount() const { return maxIndexBufferCount_; }
  void SetMaxTableIndexBufferCount(int32_t value);
  int32_t MaxTableBlobBufferSize() const { return maxBlobBufferSize_; }
  void SetMaxTableBlobBufferSize(int32_t value);
  int32_t MaxTableBlobBufferCount() const { return maxBlobBufferCount_; }
  void SetMaxTableBlobBufferCount(int32_t value);

  // The twelve file extensions: a value not starting with "." gets one in front.
  enum TExtensionKind : uint8_t {
    exData, exIndex, exBlob, exDataBackup, exIndexBackup, exBlobBackup,
    exDataUpgrade, exIndexUpgrade, exBlobUpgrade, exDataTemp, exIndexTemp, exBlobTemp,
    exCount
  };
  const std::string& Extension(TExtensionKind kind) const { return extensions_[kind]; }
  void SetExtension(TExtensionKind kind, const std::string& value);
  const std::string& TableDataExtension() const { return Extension(exData); }
  void SetTableDataExtension(const std::string& v) { SetExtension(exData, v); }
  const std::string& TableIndexExtension() const { return Extension(exIndex); }
  void SetTableIndexExtension(const std::string& v) { SetExtension(exIndex, v); }
  const std::string& TableBlobExtension() const { return Extension(exBlob); }
  void SetTableBlobExtension(const std::string& v) { SetExtension(exBlob, v); }
  const std::string& TableDataBackupExtension() const { return Extension(exDataBackup); }
  void SetTableDataBackupExtension(const std::string& v) { SetExtension(exDataBackup, v); }
  const std::string& TableIndexBackupExtension() const { return Extension(exIndexBackup); }
  void SetTableIndexBackupExtension(const std::string& v) { SetExtension(exIndexBackup, v); }
  const std::string& TableBlobBackupExtension() const { return Extension(exBlobBackup); }
  void SetTableBlobBackupExtension(const std::string& v) { SetExtension(exBlobBackup, v); }
  const std::string& TableDataUpgradeExtension() const { return Extension(exDataUpgrade); }
  void SetTableDataUpgradeExtension(const std::string& v) { SetExtension(exDataUpgrade, v); }
  const std::string& TableIndexUpgradeExtension() const { return Extension(exIndexUpgrade); }
  void SetTableIndexUpgradeExtension(const std::string& v) { SetExtension(exIndexUpgrade, v); }
  const std::string& TableBlobUpgradeExtension() const { return Extension(exBlobUpgrade); }
  void SetTableBlobUpgradeExtension(const std::string& v) { SetExtension(exBlobUpgrade, v); }
  const std::string& TableDataTempExtension() const { return Extension(exDataTemp); }
  void SetTableDataTempExtension(const std::string& v) { SetExtension(exDataTemp, v); }
  const std::string& TableIndexTempExtension() const { return Extension(exIndexTemp); }
  void SetTableIndexTempExtension(const std::string& v) { SetExtension(exIndexTemp, v); }
  const std::string& TableBlobTempExtension() const { return Extension(exBlobTemp); }
  void SetTableBlobTempExtension(const std::string& v) { SetExtension(exBlobTemp, v); }

  // A value above 100 is ignored.
  uint8_t TableFilterIndexThreshhold() const { return filterIndexThreshhold_; }
  void SetTableFilterIndexThreshhold(uint8_t value);
  uint16_t TableReadLockWaitTime() const { return readLockWaitTime_; }
  void SetTableReadLockWaitTime(uint16_t value);
  uint16_t TableReadLockRetryCount() const { return readLockRetryCount_; }
  void SetTableReadLockRetryCount(uint16_t value);
  uint16_t TableWriteLockWaitTime() const { return writeLockWaitTime_; }
  void SetTableWriteLockWaitTime(uint16_t value);
  uint16_t TableWriteLockRetryCount() const { return writeLockRetryCount_; }
  void SetTableWriteLockRetryCount(uint16_t value);
  uint16_t TableTransLockWaitTime() const { return transLockWaitTime_; }
  void SetTableTransLockWaitTime(uint16_t value);
  uint16_t TableTransLockRetryCount() const { return transLockRetryCount_; }
  void SetTableTransLockRetryCount(uint16_t value);
  // 0 is ignored.
  uint16_t TableMaxReadLockCount() const { return maxReadLockCount_; }
  void SetTableMaxReadLockCount(uint16_t value);

  // Server settings (refused while active): the server a component made active in server mode
  // starts with (see SetServerFactory).
  struct TServerSettings {
    std::string Name = "ZIZADE";
    std::string Description = "TABRA Database Server";
    std::string MainAddress;
    int32_t MainPort = 12005;
    int32_t MainThreadCacheSize = 10;
    std::string AdminAddress;
    int32_t AdminPort = 12006;
    int32_t AdminThreadCacheSize = 1;
    bool EncryptedOnly = false;
    std::string EncryptionPassword = TabraDefaultPassword;
    std::string ConfigPassword = TabraDefaultPassword;
    std::string ConfigFileName = "zizade.scf";
    bool operator==(const TServerSettings&) const = default;
  };
  const TServerSettings& ServerSettings() const { return server_; }
  void SetServerSettings(const TServerSettings& value);

  // Server mode. A component made active with EngineType etServer makes its database server
  // through the factory the server library installs, with the server settings, right after the
  // engine object starts (the factory starts the admin listener, then the main listener); made
  // inactive, it frees the server before anything else stops. Without a factory in the program
  // activation fails with SNoServerInProgram and the engine stays inactive.
  class TEngineServer {
  public:
    virtual ~TEngineServer() = default;
  };
  using TServerFactory =
      std::function<std::unique_ptr<TEngineServer>(const TServerSettings& settings)>;
  static void SetServerFactory(TServerFactory factory);
  // The running server of server mode, or nil.
  TEngineServer* RunningServer() const { return runningServer_.get(); }

  // The custom SQL function declarations, handed to the engine object when it starts. Assigning
  // copies the given collection (refused while active).
  TTabraFunctions& Functions() { return *functions_; }
  void SetFunctions(const TTabraFunctions& value) { functions_->Assign(&value); }

  // A text in the engine's fixed date and time notation ("yyyy-mm-dd hh:nn:ss") as a date-time.
  TDateTime TextToDateTime(const std::string& text) const;

  // --- Session registry (all under the critical section) ------------------------------------
  void AddSession(TTabraSession* session);
  void RemoveSession(TTabraSession* session);
  // Makes every registered session inactive, last first.
  void DeactivateSessions();
  // Empty name: DefaultSession(); else the first registered session of that name (case
  // ignored), or null.
  TTabraSession* FindSession(const std::string& name);
  // As FindSession; raises "Session name '%s' is not valid" when there is none.
  TTabraSession& GetSession(const std::string& name);
  size_t SessionCount();
  TTabraSession* Sessions(size_t index);
  // The lowest free auto-session number, then taken.
  int32_t TakeAutoSessionNumber();
  // Frees a number; a negative one is ignored.
  void ReleaseAutoSessionNumber(int32_t number);

protected:
  void Loaded() override;

private:
  friend struct TEngineUnit;
  friend struct TTabraInternals;
  // The engine object and its host (engine/components/internal/).
  TDataEngine& Engine() const;
  TEngineHost& Host() const { return host_; }
  TTabraEngine();
  void ApplyDefaults();
  // Removes the assigned call-out events (and only those: the engine object's hooks that this
  // component did not install stay).
  void ClearEvents();
  // Empties the trigger, record-error and custom-function events (tabratriggers.cpp).
  void ClearRecordEvents();
  void CheckInactive() const;
  // Stores a refused-while-active setting here and in the engine object.
  template <class T, class E>
  void ChangeSetting(T& stored, T TDataEngine::*field, const E& value);

  TEngineHost& host_;
  std::unique_ptr<TTabraFunctions> functions_;
  std::string engineSignature_;
  TEngineType engineType_ = static_cast<TEngineType>(0);  // client
  bool largeFileSupport_ = false;
  bool filterRecordCounts_ = true;
  std::string lockFileName_;
  bool createTempTablesInDatabase_ = false;
  int32_t maxDataBufferSize_ = 0, maxDataBufferCount_ = 0;
  int32_t maxIndexBufferSize_ = 0, maxIndexBufferCount_ = 0;
  int32_t maxBlobBufferSize_ = 0, maxBlobBufferCount_ = 0;
  std::string extensions_[exCount];
  uint8_t filterIndexThreshhold_ = 1;
  uint16_t readLockWaitTime_ = 0, readLockRetryCount_ = 0;
  uint16_t writeLockWaitTime_ = 0, writeLockRetryCount_ = 0;
  uint16_t transLockWaitTime_ = 0, transLockRetryCount_ = 0;
  uint16_t maxReadLockCount_ = 0;
  TServerSettings server_;
  std::unique_ptr<TEngineServer> runningServer_;
  bool streamedActive_ = false;
  TCryptoInitEvent onCryptoInit_;
  TCryptoBlockEvent onEncryptBlock_;
  TCryptoBlockEvent onDecryptBlock_;
  TCryptoResetEvent onCryptoReset_;
  TCompressEvent onCompress_;
  TDecompressEvent onDecompress_;
  TTextIndexFilterEvent onTextIndexFilter_;
  TTextIndexTokenFilterEvent onTextIndexTokenFilter_;
  TTriggerEvent triggers_[tsCount];
  TRecordErrorEvent recordErrors_[esCount];
  TCustomFunctionEvent onCustomFunction_;

  std::recursive_mutex registryLock_;
  std::vector<TTabraSession*> sessions_;  // not owned; in order of creation; registryLock_
  std::vector<bool> autoSessionNumbers_;  // bit n: number n taken; registryLock_
};

// The engine component of this process (made with the session "Default" on first use).
TTabraEngine& DefaultEngine();
// The session component "Default".
TTabraSession& DefaultSession();

// Raises ETabraEngineError for a code with this thread's last OS error and no context items.
[[noreturn]] void RaiseEngineError(uint16_t code);

// Every lock wait of this process, whichever engine object, session or thread waits: a lock that
// is refused is tried again after a pause, up to the engine's retry count; a listener hears each
// such wait on the waiting thread, after each pause of a few milliseconds (so its calls must be
// cheap), with the time waited so far. Waiting returning True ends the wait at once, the lock
// refused as when its retries ran out (10221..10230, 10241, 10258). WaitEnded follows once a wait
// it heard of is over, obtained or not. A database on a server waits there, unheard.
class TTabraLockWaitListener {
public:
  virtual ~TTabraLockWaitListener() = default;
  virtual bool Waiting(std::chrono::milliseconds waited) = 0;
  virtual void WaitEnded() noexcept = 0;
};
// Installs the process's listener (null: none); it must stay alive until it has been replaced
// and every lock wait that began before has ended. Any thread.
void SetTabraLockWaitListener(TTabraLockWaitListener* listener);

}  // namespace tb
