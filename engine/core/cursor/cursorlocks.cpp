// The cursor's locks, change detection and flushing (datacursor.h).
//
// The lock primitives, their retry loops and the transaction interplay are the table object's
// (datatable.h); here the cursor decides when to ask and keeps its view in step with what the
// answers say: a lock that found the table changed on disk, or change counters that moved under
// another cursor of the session, make it refresh its view before it reads on.
#include <exception>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// Nothing of this file applies to a cursor that owns its table alone or may not lock it.
bool LockFree(const TDataCursor& cursor) {
  return cursor.Exclusive || cursor.NoLocking || cursor.Table() == nullptr;
}

}  // namespace

// --- Change detection ------------------------------------------------------------------------------

bool TDataCursor::TableChanged() const {
  if (LockFree(*this)) return false;
  return DataCounter != table_->GetDataUpdateCount() ||
         IndexCounter != table_->GetIndexUpdateCount() ||
         BlobCounter != table_->GetBlobUpdateCount();
}

void TDataCursor::RefreshView() {
  if (table_ == nullptr) return;
  // The server keeps the view of a remote session's cursor: it works it out again.
  if (remote_ != nullptr) return remote_->Refresh();
  UpdateChangeCounters();
  UpdateRangeAndFilter();
  // A cursor before the first (after the last) record stays there whatever others added or
  // removed at that end; finding its record by key would leave it inside the records.
  if (BOF && !EOF_)
    PositionBeforeFirst();
  else if (EOF_ && !BOF)
    PositionAfterLast();
  else
    Reposition();
}

void TDataCursor::RefreshIfChanged() {
  if (SuspendRefresh || !TableChanged()) return;
  RefreshView();
}

bool TDataCursor::ReadLockHeld() const {
  if (LockFree(*this)) return true;
  const TDataTableLocks* slot = table_->LockSlot();
  return slot == nullptr || slot->HasAnyLock();
}

void TDataCursor::CheckForChanges() {
  if (LockFree(*this)) return;
  if (GetSession().StrictChangeDetection())
    StrictReadLock();
  else
    RefreshIfChanged();
}

void TDataCursor::StrictReadLock() {
  if (LockFree(*this)) return;
  const bool changedOnDisk = table_->ReadLockAndCheck();
  if (changedOnDisk || TableChanged() || CallbackFilterActive) RefreshView();
}

void TDataCursor::Refresh() {
  if (remote_ != nullptr) return remote_->Refresh();
  try {
    StrictReadLock();
  } catch (...) {
    ReadUnlock();
    throw;
  }
  ReadUnlock();
}

// --- Write lock ------------------------------------------------------------------------------------

void TDataCursor::WriteLock() {
  if (LockFree(*this)) return;
  const TDataTableLocks* slot = table_->LockSlot();
  const bool held = slot != nullptr && slot->HasWriteLock();
  const bool changedOnDisk = table_->WriteLockAndCheck();
  try {
    if (changedOnDisk || TableChanged()) RefreshView();
  } catch (...) {
    // The caller never saw the lock taken, so it will not release it.
    if (!held) table_->WriteUnlock();
    throw;
  }
}

void TDataCursor::WriteUnlock() {
  if (LockFree(*this)) return;
  table_->WriteUnlock();
}

// --- Record and table locks ------------------------------------------------------------------------

void TDataCursor::LockRecord(int32_t n) {
  if (LockFree(*this)) return;
  if (n == 0) n = GetRecordNumber();
  const bool tableLockCovers = table_->IsTableLocked() || table_->IsTableLockRetained();
  const bool changedOnDisk = table_->LockRecord(n);
  try {
    if (changedOnDisk || TableChanged()) RefreshView();
  } catch (...) {
    // The caller never saw the record locked, so it will not unlock it.
    if (!tableLockCovers && table_->IsRecordLocked(n)) {
      SwallowError([&] { table_->UnlockRecord(n); });
    }
    throw;
  }
}

void TDataCursor::UnlockRecord(int32_t n, bool /*noRequest*/) {
  if (LockFree(*this)) return;
  table_->UnlockRecord(n);
}

bool TDataCursor::IsRecordLocked() const {
  if (LockFree(*this)) return false;
  const int32_t n = GetRecordNumber();
  return n > 0 && table_->IsRecordLocked(n);
}

void TDataCursor::LockTable() {
  if (LockFree(*this)) return;
  const bool changedOnDisk = table_->LockTable();
  try {
    if (changedOnDisk || TableChanged()) RefreshView();
  } catch (...) {
    SwallowError([&] { table_->UnlockTable(); });
    throw;
  }
}

void TDataCursor::UnlockTable() {
  if (LockFree(*this)) return;
  table_->UnlockTable();
}

bool TDataCursor::LockSemaphore(int32_t n) {
  if (n < 1 || n > GetDataEngine().MaxSemaphores) return false;
  if (remote_ != nullptr) return remote_->LockSemaphore(n);
  // Nobody else can reach an exclusive or lock-free table: the semaphore is as good as held.
  if (LockFree(*this)) return table_ != nullptr;
  return table_->LockSemaphore(n);
}

bool TDataCursor::UnlockSemaphore(int32_t n) {
  if (n < 1 || n > GetDataEngine().MaxSemaphores) return false;
  if (remote_ != nullptr) return remote_->UnlockSemaphore(n);
  if (LockFree(*this)) return table_ != nullptr;
  return table_->UnlockSemaphore(n);
}

// --- Flushing and sizes ----------------------------------------------------------------------------

void TDataCursor::FlushBuffers(const TCursorFlushOptions& options) {
  if (table_ == nullptr) return;
  if (remote_ != nullptr) {
    remote_->FlushBuffers(options.Force, options.TrimCaches, options.BlobsWritten,
                          options.IndexWritten, options.DataWritten);
    return;
  }
  if (!Exclusive || options.Force) {
    // Inside a transaction the table object only marks the headers: nothing reaches the files
    // before the commit.
    table_->FlushBuffers({.Shrink = options.TrimCaches,
                          .ForceDataHeader = options.DataWritten,
                          .ForceBlobHeader = options.BlobsWritten,
                          .ForceIndexHeader = options.IndexWritten});
  } else {
    // An exclusive table writes at its next forced flush or its close.
    table_->MarkHeadersChanged(
        {.Data = options.DataWritten, .Index = options.IndexWritten, .Blob = options.BlobsWritten});
  }
  // The counters moved by this cursor's own write: no foreign change to refresh for.
  UpdateChangeCounters();
}

void TDataCursor::FlushOSBuffers() {
  if (remote_ != nullptr) return remote_->FlushOSBuffers();
  if (table_ != nullptr) table_->FlushFiles();
}

void TDataCursor::ReloadTableBuffers(const TDiscardOptions& options) {
  if (table_ != nullptr) table_->DiscardBuffers(options);
}

int64_t TDataCursor::GetDataFileSize() const {
  return table_ != nullptr ? table_->GetDataFileEnd() : 0;
}

int64_t TDataCursor::GetIndexFileSize() const {
  return table_ != nullptr ? table_->GetIndexFileEnd() : 0;
}

int64_t TDataCursor::GetBlobFileSize() const {
  return table_ != nullptr && table_->HasBlobFields() ? table_->GetBlobFileEnd() : 0;
}

int64_t TDataCursor::GetTableSize() const {
  if (table_ == nullptr || !open_) return 0;
  return GetDataFileSize() + GetIndexFileSize() + GetBlobFileSize();
}

}  // namespace tb
