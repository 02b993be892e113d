// The engine host: the process-wide holder of the engine object and of the call-outs the engine
// makes to application code.
//
// TEngineHost holds no settings of its own: every setting reads and writes the engine object
// (GetDataEngine()), and a change is refused while the engine is active. Making it active starts
// the engine object with the lock-file name; making it inactive stops it. When created it
// installs its dispatchers for custom-function loading, triggers, record errors and the server
// events in the engine object's hooks; each does nothing until the matching event is assigned.
// The engine component of the dataset layer (engine/components/tabraengine.h) is built on it and
// is what application code uses; the host is the core's own face of the same object.
//
// Used from the thread that owns the host (settings, Active); the dispatchers run on the thread
// of the engine call that reaches them.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/engine/dataengine.h"
#include "platform/db/dberror.h"

namespace tb {

enum TEngineType : int { etClient = 0, etServer = 1 };

class TEngineHost {
public:
  ~TEngineHost();
  TEngineHost(const TEngineHost&) = delete;
  TEngineHost& operator=(const TEngineHost&) = delete;

  TDataEngine& Engine() const { return engine_; }

  bool Active() const { return engine_.Active; }
  // True starts the engine object with LockFileName (server mode is refused there with an
  // engine error); False stops it, discarding every in-memory table.
  void SetActive(bool value);

  // Each setter does nothing for the stored value and raises EDatabaseError "Cannot perform
  // this operation when the engine is active" for a different value while active.
  TEngineType EngineType() const { return engineType_; }
  void SetEngineType(TEngineType value);
  const std::string& EngineSignature() const { return engine_.EngineSignature; }
  void SetEngineSignature(const std::string& value);
  bool LargeFileSupport() const { return engine_.LargeFileSupport; }
  void SetLargeFileSupport(bool v) { Change(&TDataEngine::LargeFileSupport, v); }
  const std::string& LockFileName() const { return engine_.LockFileName; }
  void SetLockFileName(const std::string& v) { Change(&TDataEngine::LockFileName, v); }
  bool CreateTempTablesInDatabase() const { return engine_.CreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool v) {
    Change(&TDataEngine::CreateTempTablesInDatabase, v);
  }
  uint8_t TableFilterIndexThreshhold() const { return engine_.TableFilterIndexThreshhold; }
  void SetTableFilterIndexThreshhold(uint8_t v) {
    Change(&TDataEngine::TableFilterIndexThreshhold, v);
  }

  const std::string& TableDataExtension() const { return engine_.TableDataExtension; }
  void SetTableDataExtension(const std::string& v) { Change(&TDataEngine::TableDataExtension, v); }
  const std::string& TableIndexExtension() const { return engine_.TableIndexExtension; }
  void SetTableIndexExtension(const std::string& v) {
    Change(&TDataEngine::TableIndexExtension, v);
  }
  const std::string& TableBlobExtension() const { return engine_.TableBlobExtension; }
  void SetTableBlobExtension(const std::string& v) { Change(&TDataEngine::TableBlobExtension, v); }
  const std::string& TableDataBackupExtension() const { return engine_.TableDataBackupExtension; }
  void SetTableDataBackupExtension(const std::string& v) {
    Change(&TDataEngine::TableDataBackupExtension, v);
  }
  const std::string& TableIndexBackupExtension() const {
    return engine_.TableIndexBackupExtension;
  }
  void SetTableIndexBackupExtension(const std::string& v) {
    Change(&TDataEngine::TableIndexBackupExtension, v);
  }
  const std::string& TableBlobBackupExtension() const { return engine_.TableBlobBackupExtension; }
  void SetTableBlobBackupExtension(const std::string& v) {
    Change(&TDataEngine::TableBlobBackupExtension, v);
  }
  const std::string& TableDataUpgradeExtension() const {
    return engine_.TableDataUpgradeExtension;
  }
  void SetTableDataUpgradeExtension(const std::string& v) {
    Change(&TDataEngine::TableDataUpgradeExtension, v);
  }
  const std::string& TableIndexUpgradeExtension() const {
    return engine_.TableIndexUpgradeExtension;
  }
  void SetTableIndexUpgradeExtension(const std::string& v) {
    Change(&TDataEngine::TableIndexUpgradeExtension, v);
  }
  const std::string& TableBlobUpgradeExtension() const {
    return engine_.TableBlobUpgradeExtension;
  }
  void SetTableBlobUpgradeExtension(const std::string& v) {
    Change(&TDataEngine::TableBlobUpgradeExtension, v);
  }
  const std::string& TableDataTempExtension() const { return engine_.TableDataTempExtension; }
  void SetTableDataTempExtension(const std::string& v) {
    Change(&TDataEngine::TableDataTempExtension, v);
  }
  const std::string& TableIndexTempExtension() const { return engine_.TableIndexTempExtension; }
  void SetTableIndexTempExtension(const std::string& v) {
    Change(&TDataEngine::TableIndexTempExtension, v);
  }
  const std::string& TableBlobTempExtension() const { return engine_.TableBlobTempExtension; }
  void SetTableBlobTempExtension(const std::string& v) {
    Change(&TDataEngine::TableBlobTempExtension, v);
  }

  int32_t MaxTableDataBufferSize() const { return engine_.MaxTableDataBufferSize; }
  void SetMaxTableDataBufferSize(int32_t v) { Change(&TDataEngine::MaxTableDataBufferSize, v); }
  int32_t MaxTableDataBufferCount() const { return engine_.MaxTableDataBufferCount; }
  void SetMaxTableDataBufferCount(int32_t v) { Change(&TDataEngine::MaxTableDataBufferCount, v); }
  int32_t MaxTableIndexBufferSize() const { return engine_.MaxTableIndexBufferSize; }
  void SetMaxTableIndexBufferSize(int32_t v) { Change(&TDataEngine::MaxTableIndexBufferSize, v); }
  int32_t MaxTableIndexBufferCount() const { return engine_.MaxTableIndexBufferCount; }
  void SetMaxTableIndexBufferCount(int32_t v) {
    Change(&TDataEngine::MaxTableIndexBufferCount, v);
  }
  int32_t MaxTableBlobBufferSize() const { return engine_.MaxTableBlobBufferSize; }
  void SetMaxTableBlobBufferSize(int32_t v) { Change(&TDataEngine::MaxTableBlobBufferSize, v); }
  int32_t MaxTableBlobBufferCount() const { return engine_.MaxTableBlobBufferCount; }
  void SetMaxTableBlobBufferCount(int32_t v) { Change(&TDataEngine::MaxTableBlobBufferCount, v); }

  uint16_t TableReadLockWaitTime() const { return engine_.TableReadLockWaitTime; }
  void SetTableReadLockWaitTime(uint16_t v) { Change(&TDataEngine::TableReadLockWaitTime, v); }
  uint16_t TableReadLockRetryCount() const { return engine_.TableReadLockRetryCount; }
  void SetTableReadLockRetryCount(uint16_t v) { Change(&TDataEngine::TableReadLockRetryCount, v); }
  uint16_t TableWriteLockWaitTime() const { return engine_.TableWriteLockWaitTime; }
  void SetTableWriteLockWaitTime(uint16_t v) { Change(&TDataEngine::TableWriteLockWaitTime, v); }
  uint16_t TableWriteLockRetryCount() const { return engine_.TableWriteLockRetryCount; }
  void SetTableWriteLockRetryCount(uint16_t v) {
    Change(&TDataEngine::TableWriteLockRetryCount, v);
  }
  uint16_t TableTransLockWaitTime() const { return engine_.TableTransLockWaitTime; }
  void SetTableTransLockWaitTime(uint16_t v) { Change(&TDataEngine::TableTransLockWaitTime, v); }
  uint16_t TableTransLockRetryCount() const { return engine_.TableTransLockRetryCount; }
  void SetTableTransLockRetryCount(uint16_t v) {
    Change(&TDataEngine::TableTransLockRetryCount, v);
  }
  uint16_t TableMaxReadLockCount() const { return engine_.TableMaxReadLockCount; }
  void SetTableMaxReadLockCount(uint16_t v) { Change(&TDataEngine::TableMaxReadLockCount, v); }

  // --- Events -----------------------------------------------------------------------------
  // Custom SQL function declarations, loaded into the engine object when it starts. A
  // declaration without a result type, or with a parameter without a data type, stops the
  // start with EDatabaseError naming the function.
  std::vector<TCustomFunctionDef> Functions;

  // Triggers. An exception of a handler that is not an engine error becomes engine error 11314
  // naming the table and carrying the exception's message; engine errors pass unchanged.
  std::function<void(const TTriggerCall&)> BeforeInsertTrigger;
  std::function<void(const TTriggerCall&)> AfterInsertTrigger;
  std::function<void(const TTriggerCall&)> BeforeUpdateTrigger;
  std::function<void(const TTriggerCall&)> AfterUpdateTrigger;
  std::function<void(const TTriggerCall&)> BeforeDeleteTrigger;
  std::function<void(const TTriggerCall&)> AfterDeleteTrigger;

  // Record errors: the handler may change the action, which starts at daFail.
  std::function<void(const TRecordErrorCall&, TDataAction&)> OnInsertError;
  std::function<void(const TRecordErrorCall&, TDataAction&)> OnUpdateError;
  std::function<void(const TRecordErrorCall&, TDataAction&)> OnDeleteError;

  // The server events (idle: this engine never runs as a server).
  TServerHooks ServerEvents;

private:
  friend TEngineHost& GetEngineHost();
  TEngineHost();

  void CheckInactive() const;
  template <class T>
  void Change(T TDataEngine::*field, const T& value) {
    if (engine_.*field == value) return;
    CheckInactive();
    engine_.*field = value;
  }

  void LoadFunctions(std::vector<TCustomFunctionDef>& table, size_t limit) const;
  void DispatchTrigger(const TTriggerCall& call) const;
  void DispatchRecordError(const TRecordErrorCall& call, TDataAction& action) const;
  void InstallServerDispatchers();

  TDataEngine& engine_;
  TEngineType engineType_ = etClient;
};

// The engine host of this process, created on first use.
TEngineHost& GetEngineHost();

}  // namespace tb
