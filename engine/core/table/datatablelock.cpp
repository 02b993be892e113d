// The table object's locks and change detection (datatable.h): record, table and semaphore
// locks on the data file, the slot's read and write locks in the lock file, and the update
// counter check that keeps this object's caches in step with other sessions and processes.
#include <exception>
#include <vector>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/lockwait.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// The bitmaps cover records 1..Size; a record beyond grows them first.
void CoverRecord(TRecordsBitmap& bitmap, uint32_t n) {
  if (n > bitmap.Size()) bitmap.SetSize(n);
}

// A transaction tries to hold its record bytes as one lock after every this many.
constexpr uint32_t kAbsorbRecordLocksEvery = 64;

bool InBitmap(const TRecordsBitmap& bitmap, int32_t n) {
  return n > 0 && static_cast<uint32_t>(n) <= bitmap.Size() &&
         bitmap.GetBit(static_cast<uint32_t>(n));
}

}  // namespace

// --- Change detection ----------------------------------------------------------------------------

bool TDataTable::CheckForChanges() {
  if (IsRemote() || !dataFile_.IsOpen()) return false;
  if (!dataFile_.HeaderChanged()) return false;
  // Another session or process wrote the table: nothing cached may be trusted. The field
  // definitions stay; a restructure makes every other user reopen the table.
  dataFile_.DropBuffers();
  if (indexFile_.IsOpen()) {
    indexFile_.ReadHeader();
    indexFile_.DropBuffers();
  }
  if (HasBlobFields() && blobFile_.IsOpen()) {
    blobFile_.ReadHeader();
    blobFile_.DropBuffers();
  }
  return true;
}

// The table lock (every record byte of the data file) does not stand in for the slot's read and
// write locks: it keeps other processes from locking records, not from appending and committing,
// nor a recovery from replaying a dead committer's journal. Its holder reads and writes under
// the slot's locks like everyone else, or it could read a table half written.
bool TDataTable::ReadLockAndCheck() {
  if (lockSlot_ == nullptr) return false;
  // False when the slot already held a lock: then nobody else can have written since it was
  // taken (or the transaction holding it keeps writers out).
  if (!lockSlot_->ReadLock()) return false;
  return CheckForChanges();
}

void TDataTable::ReadUnlock() {
  if (lockSlot_ == nullptr || readHolds_ > 0) return;
  lockSlot_->ReadUnlock();
}

bool TDataTable::HoldReadLock() {
  if (lockSlot_ == nullptr) return false;
  bool changed = false;
  if (readHolds_ == 0) {
    holdTookReadLock_ = lockSlot_->ReadLock();
    if (holdTookReadLock_) {
      try {
        changed = CheckForChanges();
      } catch (...) {
        holdTookReadLock_ = false;
        lockSlot_->ReadUnlock();
        throw;
      }
    }
  }
  ++readHolds_;
  return changed;
}

void TDataTable::ReleaseReadLockHold() {
  if (readHolds_ == 0 || --readHolds_ > 0) return;
  if (lockSlot_ != nullptr && holdTookReadLock_) {
    holdTookReadLock_ = false;
    lockSlot_->ReadUnlock();
  }
}

bool TDataTable::WriteLockAndCheck() {
  if (lockSlot_ == nullptr) return false;
  const bool held = lockSlot_->HasWriteLock();
  lockSlot_->WriteLock(!inTransaction_);
  if (held || !lockSlot_->HasWriteLock()) return false;
  // Inside a transaction the header in memory is ahead of the file by design (changes are
  // only marked); comparing it with the file would drop the transaction's changes.
  if (inTransaction_) return false;
  return CheckForChanges();
}

void TDataTable::WriteUnlock() {
  if (lockSlot_ == nullptr) return;
  lockSlot_->WriteUnlock(!inTransaction_);
}

// --- Record locks --------------------------------------------------------------------------------

bool TDataTable::IsRecordLocked(int32_t n) const { return InBitmap(lockedRecords_, n); }

bool TDataTable::IsRecordLockRetained(int32_t n) const { return InBitmap(retainedRecords_, n); }

bool TDataTable::LockRecord(int32_t n) {
  if (tableLocked_ || tableLockRetained_) return false;  // the table lock covers every record
  // Two cursors of the session share this object's locks: the second is refused at once.
  // A number beyond the lock region would lock another record's or a semaphore's byte.
  if (n <= 0 || n > GetDataEngine().MaxRecordCount || IsRecordLocked(n))
    Raise(TABRA_RECLOCKFAILED);
  bool changed = false;
  if (!IsRecordLockRetained(n) && !IsRemote() && !recordsAbsorbed_) {
    const TDataSession& session = GetSession();
    if (!session.StrictChangeDetection()) changed = ReadLockAndCheck();
    bool again = false;
    const bool locked = RetryLocking(session.LockRetryCount(), session.LockWaitTime(), [&] {
      if (again) changed = ReadLockAndCheck() || changed;
      again = true;
      if (dataFile_.LockRecord(n)) return true;
      // Let the holder of the record write while this one waits.
      ReadUnlock();
      return false;
    });
    if (!locked) Raise(TABRA_RECLOCKFAILED);
  }
  const auto record = static_cast<uint32_t>(n);
  // A record the retained set did not cover (an appended slot) comes into it clear.
  const bool retainedCovered = record <= retainedRecords_.Size();
  CoverRecord(lockedRecords_, record);
  CoverRecord(retainedRecords_, record);
  lockedRecords_.SetBit(record);
  if (retainedCovered) retainedRecords_.ClearBit(record);
  if (inTransaction_ && !recordsAbsorbed_ && !IsRemote() &&
      ++recordBytesTaken_ % kAbsorbRecordLocksEvery == 0)
    AbsorbRecordLocks();
  return changed;
}

namespace {

// Every record of the bitmap.
void CollectRecords(const TRecordsBitmap& bitmap, std::vector<int32_t>& records) {
  uint32_t n = 0;
  while (bitmap.FindNext(n, 1)) records.push_back(static_cast<int32_t>(n));
}

}  // namespace

std::vector<int32_t> TDataTable::LockedRecordNumbers() const {
  std::vector<int32_t> records;
  CollectRecords(lockedRecords_, records);
  return records;
}

void TDataTable::AbsorbRecordLocks() {
  std::vector<int32_t> records;
  CollectRecords(lockedRecords_, records);
  CollectRecords(retainedRecords_, records);
  // Refused while another process or table object holds any record: the transaction goes on
  // with its bytes one by one and tries again later.
  recordsAbsorbed_ = dataFile_.AbsorbRecordLocks(records);
}

void TDataTable::SplitRecordLocks() {
  if (!recordsAbsorbed_) return;
  std::vector<int32_t> records;
  CollectRecords(lockedRecords_, records);
  CollectRecords(retainedRecords_, records);
  recordsAbsorbed_ = false;
  recordBytesTaken_ = 0;
  if (!dataFile_.SplitRecordLocks(records)) Raise(TABRA_UNLOCKFAILED);
}

void TDataTable::ReleaseRecord(uint32_t n) {
  // The bits go whatever the unlock answers: a byte that cannot be released is not held by
  // this object in any sense it could still use.
  const bool unlocked =
      IsRemote() || recordsAbsorbed_ || dataFile_.UnlockRecord(static_cast<int32_t>(n));
  if (n <= lockedRecords_.Size()) lockedRecords_.ClearBit(n);
  if (n <= retainedRecords_.Size()) retainedRecords_.ClearBit(n);
  if (!unlocked) Raise(TABRA_UNLOCKFAILED);
}

void TDataTable::UnlockRecord(int32_t n) {
  if (tableLocked_ || tableLockRetained_) return;
  const bool locked = IsRecordLocked(n);
  if (!locked && !IsRecordLockRetained(n)) Raise(TABRA_UNLOCKFAILED);
  const auto record = static_cast<uint32_t>(n);
  if (inTransaction_) {
    // The byte stays locked until the transaction ends, so that nobody changes the record
    // before this transaction's change of it is committed or rolled back.
    if (locked) {
      CoverRecord(retainedRecords_, record);
      retainedRecords_.SetBit(record);
      lockedRecords_.ClearBit(record);
    }
    return;
  }
  ReleaseRecord(record);
}

void TDataTable::UnlockAllRecords(bool retainedOnly) {
  TRecordsBitmap& records = retainedOnly ? retainedRecords_ : lockedRecords_;
  TFirstError errors;
  if (retainedOnly && !inTransaction_ && !tableLocked_ && !tableLockRetained_ &&
      (IsRemote() || recordsAbsorbed_) && lockedRecords_.CountSet() == 0) {
    // The end of a transaction whose record bytes one lock holds (or the server's): released
    // one by one, each record would only clear its bit, walking a set as large as every record
    // the transaction wrote. The bytes go with that lock (SplitRecordLocks below).
    retainedRecords_.ClearAll();
  } else {
    uint32_t n = 0;
    while (records.FindNext(n, 1)) errors.Run([&] { UnlockRecord(static_cast<int32_t>(n)); });
  }
  if (retainedOnly ? tableLockRetained_ : tableLocked_) errors.Run([&] { UnlockTable(); });
  if (!inTransaction_) errors.Run([&] { SplitRecordLocks(); });
  errors.Rethrow();
}

// --- Table lock ----------------------------------------------------------------------------------

bool TDataTable::RetryLock(const std::function<bool()>& attempt) {
  const TDataSession& session = GetSession();
  return RetryLocking(session.LockRetryCount(), session.LockWaitTime(), attempt);
}

bool TDataTable::LockTable() {
  if (tableLocked_ || lockedRecords_.CountSet() > 0 || retainedRecords_.CountSet() > 0)
    Raise(TABRA_LOCKED);
  bool changed = false;
  if (!tableLockRetained_ && !IsRemote()) {
    if (!RetryLock([this] { return dataFile_.LockAllRecords(); })) Raise(TABRA_LOCKED);
    // A lock of the slot held already means the headers are as fresh as that lock made them,
    // and that no journal of a dead committer was waiting when it was taken.
    if (lockSlot_ != nullptr && !lockSlot_->HasAnyLock() && !inTransaction_) {
      // Its holder reads next: a commit that died half applied is finished or undone first.
      lockSlot_->Owner().LockObtainedElsewhere([this] { dataFile_.UnlockAllRecords(); });
      try {
        changed = CheckForChanges();
      } catch (...) {
        dataFile_.UnlockAllRecords();
        throw;
      }
    }
  }
  tableLocked_ = true;
  return changed;
}

void TDataTable::UnlockTable() {
  if (!tableLocked_ && !tableLockRetained_) Raise(TABRA_UNLOCKFAILED);
  if (inTransaction_) {
    tableLockRetained_ = true;
    tableLocked_ = false;
    return;
  }
  const bool unlocked = IsRemote() || dataFile_.UnlockAllRecords();
  tableLocked_ = false;
  tableLockRetained_ = false;
  if (!unlocked) Raise(TABRA_UNLOCKFAILED);
}

// --- Semaphores ----------------------------------------------------------------------------------

bool TDataTable::LockSemaphore(int32_t n) {
  if (n < 1 || n > GetDataEngine().MaxSemaphores) return false;
  if (!IsRemote() && !RetryLock([this, n] { return dataFile_.LockSemaphore(n); })) return false;
  CoverRecord(semaphores_, static_cast<uint32_t>(n));
  semaphores_.SetBit(static_cast<uint32_t>(n));
  return true;
}

bool TDataTable::UnlockSemaphore(int32_t n) {
  if (n < 1 || n > GetDataEngine().MaxSemaphores) return false;
  // The file's range list is shared by every session of the process: a semaphore this object
  // does not hold may be another session's, which an unlock here would take from it.
  if (!IsSemaphoreLocked(n)) return false;
  if (!IsRemote() && !dataFile_.UnlockSemaphore(n)) return false;
  if (static_cast<uint32_t>(n) <= semaphores_.Size()) semaphores_.ClearBit(static_cast<uint32_t>(n));
  return true;
}

void TDataTable::UnlockAllSemaphores() {
  uint32_t n = 0;
  while (semaphores_.FindNext(n, 1)) {
    if (!UnlockSemaphore(static_cast<int32_t>(n))) semaphores_.ClearBit(n);
  }
}

bool TDataTable::IsSemaphoreLocked(int32_t n) const { return InBitmap(semaphores_, n); }

std::vector<int32_t> TDataTable::HeldSemaphores() const {
  std::vector<int32_t> held;
  CollectRecords(semaphores_, held);
  return held;
}

}  // namespace tb
