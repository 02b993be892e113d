// The lock manager and the table slots (tablelocks.h); the file layout and the lock regions are
// in lockfile.h.
//
// A lock file is never created over an existing one, never truncated and never deleted here:
// Linux lets a name be replaced while other processes hold the old file open, and processes
// locking ranges of two different files under one name would not see each other at all. A new
// lock file is written whole under a private name and then moved to the lock file's name with a
// rename that never replaces, so no process ever opens a half-written lock file, and of two
// processes creating it at once one wins and the other opens the winner's file. The slot list
// is always the one read from the file actually opened.
#include "engine/core/lock/tablelocks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/lock/lockfile.h"
#include "engine/storage/base/lockwait.h"
#include "engine/storage/convert/charclass.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/scratchtables.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/random.h"

namespace tb {

namespace {

// The lock-file range ignores the engine's settings.
constexpr uint32_t kDirectoryLockWaitTime = 3;
constexpr uint32_t kDirectoryLockRetryCount = 32768;
// Opening the lock file: attempts and the pause between them.
constexpr int kOpenAttempts = 11;
constexpr uint32_t kOpenRetryWait = 100;

std::string WithTrailingSeparator(std::string path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path;
}

// r of a read lock: 1..65,534, so that start + r - 1 stays inside a 65,535-byte range.
uint16_t DrawReadLockByte() {
  const int32_t r = Random(static_cast<int32_t>(GetDataEngine().TableReadLockSize));
  return static_cast<uint16_t>(std::max(1, r));
}

}  // namespace

template <class Undo>
void TDataDirectoryLocks::LockObtained(Undo&& undo) {
  if (!OnLockObtained || noLocks_ || lockRuns_ > 0) return;
  try {
    OnLockObtained();
  } catch (...) {
    // The hook's error says more; the lock goes with the manager at the latest.
    SwallowError([&] { undo(); });
    throw;
  }
}

void TDataDirectoryLocks::LockObtainedElsewhere(const std::function<void()>& undo) {
  LockObtained(undo);
}

// --- TDataTableLocks -----------------------------------------------------------------------

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks& owner, int32_t slotNumber,
                                 std::string tableName)
    : owner_(owner), slotNumber_(slotNumber), tableName_(std::move(tableName)) {
  if (tableName_.size() > 255) tableName_.resize(255);
}

void TDataTableLocks::Raise(uint16_t code) const {
  GetDataEngine().RaiseError(code, {.Database = owner_.GetDatabaseName(), .Table = tableName_});
}

bool TDataTableLocks::ReadLock() {
  if (HasAnyLock()) return false;
  const TDataEngine& e = GetDataEngine();
  if (!owner_.LockRandomByte(readLockByte_, e.TableReadLockRetryCount, e.TableReadLockWaitTime,
                             TableLockRegion(e, slotNumber_).Start)) {
    Raise(TABRA_READLOCK);
  }
  flags_ |= lfReadLock;
  owner_.LockObtained([this] { ReadUnlock(); });
  return true;
}

bool TDataTableLocks::TryReadLock() {
  if (HasAnyLock()) return false;
  const int64_t start = TableLockRegion(GetDataEngine(), slotNumber_).Start;
  if (!owner_.LockRandomByte(readLockByte_, 0, 0, start)) return false;
  flags_ |= lfReadLock;
  owner_.LockObtained([this] { ReadUnlock(); });
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if (!HasReadLock()) return;
  if (!owner_.UnlockRandomByte(readLockByte_, TableLockRegion(GetDataEngine(), slotNumber_).Start))
    Raise(TABRA_READUNLOCK);
  flags_ &= ~lfReadLock;
}

bool TDataTableLocks::WriteLock(bool withTransLock) {
  if (HasWriteLock()) return false;
  const TDataEngine& e = GetDataEngine();
  const TLockRegion trans = TransByteRegion(e, slotNumber_);
  bool tookTrans = false;
  if (withTransLock && !HasTransLock()) {
    if (!owner_.LockRange(e.TableWriteLockRetryCount, e.TableWriteLockWaitTime, trans.Start,
                          trans.Length)) {
      Raise(TABRA_WRITELOCK);
    }
    flags_ |= lfTransLock;
    tookTrans = true;
  }
  const TLockRegion range = TableLockRegion(e, slotNumber_);
  if (owner_.LockRange(e.TableWriteLockRetryCount, e.TableWriteLockWaitTime, range.Start,
                       range.Length)) {
    flags_ |= lfWriteLock;
    owner_.LockObtained([this, tookTrans] { WriteUnlock(tookTrans); });
    return tookTrans;
  }
  // Only the byte this call took goes back: one held before belongs to a running operation.
  if (tookTrans && owner_.UnlockRange(trans.Start, trans.Length)) flags_ &= ~lfTransLock;
  Raise(TABRA_WRITELOCK);
}

void TDataTableLocks::WriteUnlock(bool withTransLock) {
  if (!HasWriteLock()) return;
  const TDataEngine& e = GetDataEngine();
  const TLockRegion range = TableLockRegion(e, slotNumber_);
  if (!owner_.UnlockRange(range.Start, range.Length)) Raise(TABRA_WRITEUNLOCK);
  flags_ &= ~lfWriteLock;
  if (withTransLock && HasTransLock()) {
    const TLockRegion trans = TransByteRegion(e, slotNumber_);
    if (!owner_.UnlockRange(trans.Start, trans.Length)) Raise(TABRA_WRITEUNLOCK);
    flags_ &= ~lfTransLock;
  }
}

bool TDataTableLocks::TransLock() {
  if (HasTransLock()) return false;
  const TDataEngine& e = GetDataEngine();
  const TLockRegion trans = TransByteRegion(e, slotNumber_);
  if (!owner_.LockRange(e.TableTransLockRetryCount, e.TableTransLockWaitTime, trans.Start,
                        trans.Length)) {
    Raise(TABRA_TRANSLOCK);
  }
  flags_ |= lfTransLock;
  owner_.LockObtained([this] { TransUnlock(); });
  return true;
}

void TDataTableLocks::TransUnlock() {
  if (!HasTransLock()) return;
  const TLockRegion trans = TransByteRegion(GetDataEngine(), slotNumber_);
  if (!owner_.UnlockRange(trans.Start, trans.Length)) Raise(TABRA_TRANSUNLOCK);
  flags_ &= ~lfTransLock;
}

void TDataTableLocks::SetTransLockFlag(bool held) {
  if (held) {
    flags_ |= lfTransLock;
  } else {
    flags_ &= ~lfTransLock;
  }
}

// --- TDataDirectoryLocks: life cycle ---------------------------------------------------------

TDataDirectoryLocks::TDataDirectoryLocks(std::string path, bool inMemory,
                                         std::string databaseName, TTableNameLister listTables)
    : path_(WithTrailingSeparator(std::move(path))),
      inMemory_(inMemory),
      databaseName_(std::move(databaseName)),
      listTables_(std::move(listTables)) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  // Locks outlive a handle in the file object's shared range list until its last handle of
  // this process closes; another session of this process must not find them left behind.
  ReleaseAll();
  // Nothing can be reported from a destructor; the file table has dropped the handle.
  SwallowError([&] { lockFile_.Close(); });
}

void TDataDirectoryLocks::ReleaseAll() noexcept {
  if (noLocks_ || !lockFile_.IsOpen()) return;
  const TDataEngine& e = GetDataEngine();
  if (allWriteHeld_) {
    const TLockRegion all = AllTablesLockRegion(e);
    lockFile_.SetRangeLock(false, all.Length, all.Start);
    allWriteHeld_ = false;
    for (auto& slot : slots_) slot->flags_ &= ~TDataTableLocks::lfWriteLock;
  }
  if (allTransHeld_) {
    const TLockRegion all = AllTransBytesRegion(e);
    lockFile_.SetRangeLock(false, all.Length, all.Start);
    allTransHeld_ = false;
    for (auto& slot : slots_) slot->flags_ &= ~TDataTableLocks::lfTransLock;
  }
  for (auto& slot : slots_) {
    const TLockRegion range = TableLockRegion(e, slot->slotNumber_);
    if (slot->HasReadLock())
      lockFile_.SetRangeLock(false, 1, range.Start + slot->readLockByte_ - 1);
    if (slot->HasWriteLock()) lockFile_.SetRangeLock(false, range.Length, range.Start);
    if (slot->HasTransLock()) {
      const TLockRegion trans = TransByteRegion(e, slot->slotNumber_);
      lockFile_.SetRangeLock(false, trans.Length, trans.Start);
    }
    slot->flags_ = 0;
  }
}

void TDataDirectoryLocks::Raise(uint16_t code) const {
  GetDataEngine().RaiseError(code, {.Database = databaseName_});
}

void TDataDirectoryLocks::Open() {
  lockFile_.FileName = path_ + GetDataEngine().LockFileName;
  lockFile_.InMemory = inMemory_;
  lockFile_.Hidden = true;
  noLocks_ = false;
  // What killed processes left here: images of this lock file they were making, and their
  // named scratch files where this is a private directory.
  if (!inMemory_) SweepEndedProcessesScratch(path_);
  std::exception_ptr writeFailure;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) SleepMilliseconds(kOpenRetryWait);
    // Also when the file disappeared between attempts: a lock file whose last user closed it
    // may be removed (a stale one of an earlier day), and then it is made anew.
    if (!lockFile_.Exists() && !CreateLockFile(writeFailure) && !lockFile_.Exists()) break;
    try {
      lockFile_.ReadOnly = false;
      lockFile_.Exclusive = false;
      lockFile_.Open();
      noLocks_ = lockFile_.ReadOnly;
      slots_.clear();
      changeCounter_ = 0;
      ReadLockDirectory();
      try {
        LoadLockFile();
      } catch (...) {
        UnlockRandomByte(directoryReadLockByte_, DirectoryLockRegion(GetDataEngine()).Start);
        throw;
      }
      ReadUnlockDirectory();
      return;
    } catch (const ETabraEngineError&) {
      // Gone, held exclusively for a moment, or unreadable: tried again.
    }
  }
  // A file that opened but could not be read stays open with locking on: the next slot lookup
  // reports the failure rather than every process quietly locking on its own. A directory
  // where the file could be made but not written (a full disk), or whose path is too long for
  // it, is no read-only medium to work in without locks: that error is what the opener is told.
  if (!lockFile_.IsOpen() && writeFailure) std::rethrow_exception(writeFailure);
  if (!lockFile_.IsOpen()) noLocks_ = true;
}

bool TDataDirectoryLocks::CreateLockFile(std::exception_ptr& writeFailure) {
  TDataEngine& engine = GetDataEngine();
  std::vector<std::string> names;
  TEngineFile image;
  image.FileName = path_ + "." + engine.LockFileName + "." + std::to_string(GetProcessIdValue()) +
                   "-" + std::to_string(GetThreadIdValue()) + ".new";
  image.InMemory = inMemory_;
  image.Hidden = true;
  try {
    if (listTables_) listTables_(names);
    const auto slotLimit = static_cast<size_t>(engine.TableSlotCount);
    if (names.size() > slotLimit) names.resize(slotLimit);
    const std::vector<uint8_t> bytes = EncodeLockFile(IncWrapToOne(0), names);
    image.CreateFile();
    image.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    image.FlushFile();
    image.Close();
    image.RenameFile(lockFile_.FileName);
    return true;
  } catch (const ETabraEngineError& e) {
    image.Close();
    engine.DeleteFile(image.FileName, inMemory_);  // may not exist; nothing else to do
    // The image's name is this process's passing business: the failure is told as one of the
    // lock file, whose folder and name a user knows, with the cause the write had. A path too
    // long for the system is no read-only medium either: nothing could be made there.
    if (e.ErrorCode() == TABRA_WRITEERR || IsPathTooLongError(e.Context())) {
      try {
        engine.RaiseRenamed(e, e.ContextDatabaseName(), lockFile_.FileName);
      } catch (const ETabraEngineError&) {
        writeFailure = std::current_exception();
      }
    }
    return false;
  }
}

// --- Slot table -------------------------------------------------------------------------------

void TDataDirectoryLocks::LoadLockFile() {
  if (noLocks_) return;
  TFileSectionGuard guard(lockFile_);
  uint8_t header[kLockFileHeaderSize];
  lockFile_.Seek(0, 0);
  lockFile_.Read(header, 4);
  int32_t counter;
  std::memcpy(&counter, header, 4);
  if (counter == changeCounter_) return;
  lockFile_.Read(header + 4, 4);
  int32_t length;
  std::memcpy(&length, header + 4, 4);
  const TErrorItems corrupt{.Database = databaseName_, .Table = lockFile_.FileName};
  if (!ValidLockFileLength(length)) GetDataEngine().RaiseError(TABRA_READERR, corrupt);
  std::vector<uint8_t> names(static_cast<size_t>(length - 4));
  if (!names.empty()) lockFile_.Read(names.data(), static_cast<int32_t>(names.size()));
  std::vector<std::string> list;
  if (!DecodeLockFileNames(names.data(), names.size(), list))
    GetDataEngine().RaiseError(TABRA_READERR, corrupt);
  // Known slots keep their names; only slots appended elsewhere are new here.
  for (size_t n = slots_.size(); n < list.size(); ++n) {
    slots_.push_back(
        std::make_unique<TDataTableLocks>(*this, static_cast<int32_t>(n + 1), std::move(list[n])));
  }
  // Taken only once the names are in: a failed read must not pass for an unchanged file.
  changeCounter_ = counter;
}

void TDataDirectoryLocks::SaveLockFile() {
  if (noLocks_) return;
  std::vector<std::string> names;
  names.reserve(slots_.size());
  for (const auto& slot : slots_) names.push_back(slot->TableName());
  const int32_t counter = IncWrapToOne(changeCounter_);
  const std::vector<uint8_t> bytes = EncodeLockFile(counter, names);
  TFileSectionGuard guard(lockFile_);
  lockFile_.Seek(0, 0);
  lockFile_.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The slot of a work table that no crash need keep (the one just appended) is not worth a
  // sync: the bytes are the same, and a crash that loses them loses a name no process uses.
  if (slots_.empty() || !IsScratchTable(slots_.back()->TableName())) lockFile_.FlushFile();
  changeCounter_ = counter;
}

TDataTableLocks* TDataDirectoryLocks::GetTableLocks(const std::string& tableName) {
  // Slots are only ever appended, never renamed or reordered (LoadLockFile keeps the known
  // ones): a name this manager already knows keeps its slot without the slot table being read
  // again under the lock-file range.
  if (const int known = IndexOfTable(tableName); known >= 0)
    return slots_[static_cast<size_t>(known)].get();
  WriteLockDirectory();
  TDataTableLocks* slot = nullptr;
  try {
    LoadLockFile();
    const int index = IndexOfTable(tableName);
    if (index >= 0) {
      slot = slots_[static_cast<size_t>(index)].get();
    } else {
      if (static_cast<int64_t>(slots_.size()) >= GetDataEngine().TableSlotCount)
        Raise(TABRA_DATABASEFULL);
      slots_.push_back(std::make_unique<TDataTableLocks>(
          *this, static_cast<int32_t>(slots_.size() + 1), tableName));
      try {
        SaveLockFile();
      } catch (...) {
        // A slot the file does not name would be another table's slot in other processes.
        slots_.pop_back();
        throw;
      }
      slot = slots_.back().get();
    }
  } catch (...) {
    const TLockRegion range = DirectoryLockRegion(GetDataEngine());
    UnlockRange(range.Start, range.Length);  // the error in flight says more than this one
    throw;
  }
  WriteUnlockDirectory();
  return slot;
}

int TDataDirectoryLocks::IndexOfTable(const std::string& name) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (CompareTextShort(slots_[i]->TableName(), name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// --- Lock-file range --------------------------------------------------------------------------

void TDataDirectoryLocks::ReadLockDirectory() {
  if (!LockRandomByte(directoryReadLockByte_, kDirectoryLockRetryCount, kDirectoryLockWaitTime,
                      DirectoryLockRegion(GetDataEngine()).Start)) {
    Raise(TABRA_LOCKREADLOCK);
  }
}

void TDataDirectoryLocks::ReadUnlockDirectory() {
  if (!UnlockRandomByte(directoryReadLockByte_, DirectoryLockRegion(GetDataEngine()).Start))
    Raise(TABRA_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::WriteLockDirectory() {
  const TLockRegion range = DirectoryLockRegion(GetDataEngine());
  if (!LockRange(kDirectoryLockRetryCount, kDirectoryLockWaitTime, range.Start, range.Length))
    Raise(TABRA_LOCKWRITELOCK);
}

void TDataDirectoryLocks::WriteUnlockDirectory() {
  const TLockRegion range = DirectoryLockRegion(GetDataEngine());
  if (!UnlockRange(range.Start, range.Length)) Raise(TABRA_LOCKWRITEUNLOCK);
}

// --- Database-wide locks ----------------------------------------------------------------------

void TDataDirectoryLocks::TransLockAll() {
  const TDataEngine& e = GetDataEngine();
  const TLockRegion all = AllTransBytesRegion(e);
  if (!LockRange(e.TableTransLockRetryCount, e.TableTransLockWaitTime, all.Start, all.Length))
    Raise(TABRA_TRANSLOCK);
  allTransHeld_ = true;
  for (auto& slot : slots_) slot->flags_ |= TDataTableLocks::lfTransLock;
  LockObtained([this] { TransUnlockAll(); });
}

void TDataDirectoryLocks::TransUnlockAll() {
  const TLockRegion all = AllTransBytesRegion(GetDataEngine());
  if (!UnlockRange(all.Start, all.Length)) Raise(TABRA_TRANSUNLOCK);
  allTransHeld_ = false;
  for (auto& slot : slots_) slot->flags_ &= ~TDataTableLocks::lfTransLock;
}

void TDataDirectoryLocks::WriteLockAll() {
  const TDataEngine& e = GetDataEngine();
  const TLockRegion all = AllTablesLockRegion(e);
  if (!LockRange(e.TableWriteLockRetryCount, e.TableWriteLockWaitTime, all.Start, all.Length))
    Raise(TABRA_TRANSLOCK);
  allWriteHeld_ = true;
  for (auto& slot : slots_) slot->flags_ |= TDataTableLocks::lfWriteLock;
  LockObtained([this] { WriteUnlockAll(); });
}

void TDataDirectoryLocks::WriteUnlockAll() {
  const TLockRegion all = AllTablesLockRegion(GetDataEngine());
  if (!UnlockRange(all.Start, all.Length)) Raise(TABRA_TRANSUNLOCK);
  allWriteHeld_ = false;
  for (auto& slot : slots_) slot->flags_ &= ~TDataTableLocks::lfWriteLock;
}

// --- Primitives -------------------------------------------------------------------------------

bool TDataDirectoryLocks::LockRandomByte(uint16_t& r, uint32_t retryCount, uint32_t waitTime,
                                         int64_t start) {
  if (noLocks_) return true;
  // Each attempt draws its byte afresh.
  return RetryLocking(retryCount, waitTime, [&] {
    r = DrawReadLockByte();
    return lockFile_.SetRangeLock(true, 1, start + r - 1);
  });
}

bool TDataDirectoryLocks::UnlockRandomByte(uint16_t r, int64_t start) {
  if (noLocks_) return true;
  return lockFile_.SetRangeLock(false, 1, start + r - 1);
}

bool TDataDirectoryLocks::LockRange(uint32_t retryCount, uint32_t waitTime, int64_t start,
                                    int64_t length) {
  if (noLocks_) return true;
  return RetryLocking(retryCount, waitTime,
                      [&] { return lockFile_.SetRangeLock(true, length, start); });
}

bool TDataDirectoryLocks::UnlockRange(int64_t start, int64_t length) {
  if (noLocks_) return true;
  return lockFile_.SetRangeLock(false, length, start);
}

}  // namespace tb
