// Spilling scratch files: memory first, a nameless disk file past the limit (see spillfile.h).
#include "engine/storage/engine/spillfile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "engine/storage/engine/dataengine.h"

namespace tb {

namespace {

std::atomic<int64_t> spillLimit{DefaultSpillLimit};
std::atomic<int64_t> memoryInUse{0};

// An in-memory file addresses its pages with 32-bit offsets: a larger limit spills there.
constexpr int64_t kLargestLimit = std::numeric_limits<int32_t>::max() / 2;

// Bytes moved per step when the file spills.
constexpr int32_t kSpillChunk = 1 << 20;

}  // namespace

int64_t GetSpillLimit() { return spillLimit.load(std::memory_order_relaxed); }

void SetSpillLimit(int64_t bytes) {
  spillLimit.store(std::clamp<int64_t>(bytes, 0, kLargestLimit), std::memory_order_relaxed);
}

int64_t TSpillFile::MemoryInUse() { return memoryInUse.load(std::memory_order_relaxed); }

TSpillFile::TSpillFile(TDataEngine& engine, int64_t limit)
    : TBaseFile(engine), limit_(std::clamp<int64_t>(limit, 0, kLargestLimit)) {}

TSpillFile::~TSpillFile() {
  TCritSectionGuard guard(ioGuard_);
  Release();
}

void TSpillFile::Release() {
  if (memory_ != nullptr) {
    memory_.reset();
    memoryInUse.fetch_sub(counted_, std::memory_order_relaxed);
    counted_ = 0;
    memoryHandle_ = 0;
  }
  if (os_ != INVALID_OS_HANDLE) {
    OSCloseFile(os_);
    os_ = INVALID_OS_HANDLE;
    // A scratch file: its removal need not be synced to the directory. A forked child that
    // lets go of its copy of the object leaves its parent's file alone.
    if (named_ && owner_ == getpid()) DeleteOSFile(Name_, false);
    named_ = false;
  }
  position_ = 0;
}

bool TSpillFile::Spilled() {
  TCritSectionGuard guard(ioGuard_);
  return os_ != INVALID_OS_HANDLE;
}

bool TSpillFile::SpillToDisk() {
  TOSHandle os = OSCreateUnnamedFile(Name_);
  bool named = false;
  if (os == INVALID_OS_HANDLE) {
    os = OSCreateFile(Name_, true, Hidden);
    named = true;
  }
  if (os == INVALID_OS_HANDLE) {
    engine_.SetLastOSError();
    return false;
  }
  const int64_t size = memory_ != nullptr ? memory_->GetSize() : 0;
  std::vector<uint8_t> chunk(size_t(std::min<int64_t>(size, kSpillChunk)));
  for (int64_t offset = 0; offset < size;) {
    const int32_t piece = int32_t(std::min<int64_t>(size - offset, kSpillChunk));
    const bool moved = memory_->Seek(memoryHandle_, 0, offset) == offset &&
                       memory_->Read(memoryHandle_, chunk.data(), piece) == piece &&
                       OSWriteAt(os, chunk.data(), piece, offset) == piece;
    if (!moved) {
      engine_.SetLastOSError();
      OSCloseFile(os);
      if (named) DeleteOSFile(Name_, false);
      return false;
    }
    offset += piece;
  }
  const int64_t position = position_;
  Release();
  os_ = os;
  named_ = named;
  owner_ = getpid();
  position_ = position;
  return true;
}

int64_t TSpillFile::CurrentSize() {
  if (os_ != INVALID_OS_HANDLE) {
    const int64_t size = OSFileSize(os_);
    if (size < 0) engine_.SetLastOSError();
    return size;
  }
  return memory_ != nullptr ? memory_->GetSize() : 0;
}

int64_t TSpillFile::GetSize() {
  TCritSectionGuard guard(ioGuard_);
  const int64_t size = CurrentSize();
  // As for a disk file, a size query moves the shared position to the end.
  if (size >= 0) position_ = size;
  return size;
}

int32_t TSpillFile::CreateHandle() {
  TCritSectionGuard guard(ioGuard_);
  if (!handles_.empty()) return -TABRA_OSEACCES;  // the registry creates only unopened files
  Release();
  ReadOnly = false;
  ReadOnlyAttribute = false;
  if (limit_ <= 0) {
    // No memory allowed: on disk from the start.
    if (!SpillToDisk())
      return TDataEngine::LastOSError != 0 ? -TDataEngine::LastOSError : -TABRA_OSEACCES;
  }
  return RegisterHandle();
}

int32_t TSpillFile::OpenHandle() {
  TCritSectionGuard guard(ioGuard_);
  if (handles_.empty()) position_ = 0;
  return RegisterHandle();
}

void TSpillFile::CloseHandle(int32_t id) {
  TCritSectionGuard guard(ioGuard_);
  UnregisterHandle(id);
  if (handles_.empty()) {
    // As for an in-memory file, the locks end with the last handle.
    TCritSectionGuard lockGuard(lockGuard_);
    ranges_.clear();
  }
}

int32_t TSpillFile::Rename(const std::string& newName) {
  TCritSectionGuard guard(ioGuard_);
  if (named_ && !OSRenameFile(Name_, newName)) return -engine_.SetLastOSError();
  SetName(newName);
  return 0;
}

int32_t TSpillFile::Delete() {
  TCritSectionGuard guard(ioGuard_);
  Release();
  return 0;
}

int32_t TSpillFile::Read(int32_t /*id*/, void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  if (count < 0 || (count > 0 && buffer == nullptr)) return -1;
  int32_t n = 0;
  if (os_ != INVALID_OS_HANDLE) {
    n = OSReadAt(os_, buffer, count, position_);
    if (n < 0) {
      engine_.SetLastOSError();
      return -1;
    }
  } else if (memory_ != nullptr) {
    if (memory_->Seek(memoryHandle_, 0, position_) != position_) return -1;
    n = memory_->Read(memoryHandle_, buffer, count);
    if (n < 0) return -1;
  }
  position_ += n;
  return n;
}

int32_t TSpillFile::Write(int32_t /*id*/, const void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  if (count < 0 || (count > 0 && buffer == nullptr)) return -1;
  if (os_ == INVALID_OS_HANDLE && position_ <= limit_ - count) {
    if (memory_ == nullptr) {
      memory_ = std::make_unique<TMemoryFile>(engine_);
      memoryHandle_ = memory_->CreateHandle();
    }
    int32_t n = -1;
    if (memory_->Seek(memoryHandle_, 0, position_) == position_)
      n = memory_->Write(memoryHandle_, buffer, count);
    const int64_t capacity = memory_->Capacity();
    memoryInUse.fetch_add(capacity - counted_, std::memory_order_relaxed);
    counted_ = capacity;
    if (n >= 0) {
      position_ += n;
      return n;
    }
    // Out of memory: the bytes go to disk instead.
  }
  if (os_ == INVALID_OS_HANDLE && !SpillToDisk()) return -1;
  if (count == 0) {
    if (!OSTruncate(os_, position_)) {
      engine_.SetLastOSError();
      return -1;
    }
    return 0;
  }
  const int32_t n = OSWriteAt(os_, buffer, count, position_);
  if (n < 0) {
    engine_.SetLastOSError();
    return -1;
  }
  position_ += n;
  return n;
}

// A scratch file: nothing of it has to outlive the process, so nothing is synced.
bool TSpillFile::Flush() { return true; }

int64_t TSpillFile::Seek(int32_t /*id*/, int origin, int64_t offset) {
  TCritSectionGuard guard(ioGuard_);
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2:
      base = CurrentSize();
      if (base < 0) return -1;
      break;
    default: return -1;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = target;
  return target;
}

bool TSpillFile::LockRange(int64_t length, int64_t offset) { return LockInList(length, offset); }

bool TSpillFile::UnlockRange(int64_t /*length*/, int64_t offset) { return UnlockInList(offset); }

bool TSpillFile::AbsorbRange(int64_t length, int64_t offset, const std::vector<int64_t>& held) {
  return AbsorbInList(length, offset, held);
}

bool TSpillFile::SplitRange(int64_t length, int64_t offset, const std::vector<int64_t>& kept) {
  return SplitInList(length, offset, kept);
}

}  // namespace tb
