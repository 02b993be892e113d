// Spilling scratch files: memory first, a nameless disk file past the limit (see spillfile.h).
#include "engine/storage/engine/spillfile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

#include "engine/storage/engine/dataengine.h"
#include "platform/os/osinfo.h"

namespace tb {

namespace {

std::atomic<int64_t> spillLimit{DefaultSpillLimit};
std::atomic<int64_t> memoryInUse{0};

// Offsets in memory stay within 32 bits: a larger limit spills there.
constexpr int64_t kLargestLimit = std::numeric_limits<int32_t>::max() / 2;

// Pages a thread keeps after its files let them go, for the next file it fills: a canned
// result lives for one statement, and freeing its pages each time gives them back to the
// system (the heap shrinks, the next statement faults them in again), which costs a short
// statement more than its rows. Per thread, so that taking one needs no lock (and a forked
// child finds its thread's pages as they were); 2 MB at most each.
constexpr size_t kSparePages = 32;

std::vector<std::unique_ptr<uint8_t[]>>& SparePages() {
  thread_local std::vector<std::unique_ptr<uint8_t[]>> spare;
  return spare;
}

constexpr std::string_view kOwnedPrefix = "txspill-";
constexpr std::string_view kOwnedSuffix = ".tmp";

std::atomic<uint32_t> ownedNumber{0};

// The directories swept in this process (a forked child sweeps again: it is another process
// and may outlive its parent's sweep). Guarded by sweptMutex.
std::mutex sweptMutex;
pid_t sweptPid = 0;
std::set<std::string> swept;

}  // namespace

std::string OwnedScratchName(const std::string& directory) {
  return directory + std::string(kOwnedPrefix) + std::to_string(GetProcessIdValue()) + "-" +
         std::to_string(ownedNumber.fetch_add(1, std::memory_order_relaxed)) +
         std::string(kOwnedSuffix);
}

void SweepEndedProcessesScratch(const std::string& directory) {
  // The process directories of killed processes too: a process that works in a private
  // directory of its own never makes one, so no start of a process may come to sweep them.
  SweepEndedProcessDirectories();
  if (directory.empty()) return;
  const std::string path = OSPath(directory);
  {
    std::lock_guard<std::mutex> guard(sweptMutex);
    if (sweptPid != getpid()) {
      sweptPid = getpid();
      swept.clear();
    }
    if (!swept.insert(path).second) return;
  }
  RemoveScratchOfEndedProcesses(path, kOwnedPrefix, kOwnedSuffix);
  // The image of a lock file being made: "." + the lock file's name + "." + process and thread.
  RemoveScratchOfEndedProcesses(path, "." + GetDataEngine().LockFileName + ".", ".new");
}

int64_t GetSpillLimit() { return spillLimit.load(std::memory_order_relaxed); }

void SetSpillLimit(int64_t bytes) {
  spillLimit.store(std::clamp<int64_t>(bytes, 0, kLargestLimit), std::memory_order_relaxed);
}

namespace {

thread_local TSpillRoom* currentRoom = nullptr;

// Whether the thread's room, if any, takes `bytes` more of a file's memory.
bool RoomTakes(int64_t bytes) { return currentRoom == nullptr || currentRoom->Take(bytes); }

}  // namespace

TSpillRoom::TSpillRoom(int64_t bytes) : bytes_(std::max<int64_t>(bytes, 0)), outer_(currentRoom) {
  currentRoom = this;
}

TSpillRoom::~TSpillRoom() { currentRoom = outer_; }

TSpillRoom* TSpillRoom::Current() { return currentRoom; }

bool TSpillRoom::Take(int64_t bytes) {
  if (bytes > Left()) return false;
  taken_ += bytes;
  return true;
}

int64_t TSpillFile::MemoryInUse() { return memoryInUse.load(std::memory_order_relaxed); }

TSpillFile::TSpillFile(TDataEngine& engine, int64_t limit)
    : TBaseFile(engine),
      limit_(std::clamp<int64_t>(limit, 0, kLargestLimit)),
      windowBytes_(std::clamp<int64_t>(limit_, kPageSize, kWindowBytes)) {}

TSpillFile::~TSpillFile() {
  TCritSectionGuard guard(ioGuard_);
  Release();
}

void TSpillFile::Release() {
  if (!pages_.empty()) {
    memoryInUse.fetch_sub(PageBytes(), std::memory_order_relaxed);
    // A small first page is not kept: the spare pages are whole ones.
    if (firstPageBytes_ < kPageSize) pages_.front().reset();
    firstPageBytes_ = 0;
    auto& spare = SparePages();
    while (!pages_.empty() && spare.size() < kSparePages && pages_.back()) {
      spare.push_back(std::move(pages_.back()));
      pages_.pop_back();
    }
    pages_.clear();
  }
  size_ = 0;
  if (window_) {
    memoryInUse.fetch_sub(windowBytes_, std::memory_order_relaxed);
    window_.reset();
  }
  windowStart_ = windowLength_ = dirtyFrom_ = dirtyTo_ = end_ = 0;
  if (os_ != INVALID_OS_HANDLE) {
    OSCloseFile(os_);
    os_ = INVALID_OS_HANDLE;
    // A scratch file: its removal need not be synced to the directory. A forked child that
    // lets go of its copy of the object leaves its parent's file alone.
    if (!diskName_.empty() && owner_ == getpid()) DeleteOSFile(diskName_, false);
    diskName_.clear();
  }
  position_ = 0;
}

bool TSpillFile::Spilled() {
  TCritSectionGuard guard(ioGuard_);
  return os_ != INVALID_OS_HANDLE;
}

bool TSpillFile::MoveToDisk() {
  TCritSectionGuard guard(ioGuard_);
  return os_ != INVALID_OS_HANDLE || PageBytes() <= windowBytes_ || SpillToDisk();
}

int64_t TSpillFile::MemoryBytes() {
  TCritSectionGuard guard(ioGuard_);
  return PageBytes() + (window_ ? windowBytes_ : 0);
}

bool TSpillFile::SpillToDisk() {
  TOSHandle os = OSCreateUnnamedFile(Name_);
  std::string diskName;
  if (os == INVALID_OS_HANDLE) {
    // A name of its own, which tells who made it: no table ever takes it for its data, and
    // a killed process's file is found for removal.
    const size_t slash = Name_.find_last_of("/\\");
    const std::string directory =
        slash == std::string::npos ? std::string() : Name_.substr(0, slash + 1);
    const std::string base = Name_.substr(directory.size());
    diskName = OwnerOfScratchName(base, kOwnedPrefix, kOwnedSuffix) == GetProcessIdValue()
                   ? Name_
                   : OwnedScratchName(directory);
    SweepEndedProcessesScratch(directory);
    os = OSCreateFile(diskName, true, Hidden);
  }
  if (os == INVALID_OS_HANDLE) {
    engine_.SetLastOSError();
    return false;
  }
  const int64_t size = size_;
  for (int64_t offset = 0; offset < size;) {
    // A page at a time, straight from memory.
    const int32_t piece = int32_t(std::min<int64_t>(size - offset, kPageSize));
    if (OSWriteAt(os, pages_[size_t(offset / kPageSize)].get(), piece, offset) != piece) {
      engine_.SetLastOSError();
      OSCloseFile(os);
      if (!diskName.empty()) DeleteOSFile(diskName, false);
      return false;
    }
    offset += piece;
  }
  const int64_t position = position_;
  Release();
  os_ = os;
  diskName_ = std::move(diskName);
  owner_ = getpid();
  position_ = position;
  end_ = size;
  return true;
}

int64_t TSpillFile::CurrentSize() {
  if (os_ != INVALID_OS_HANDLE) {
    if (!WriteOutWindow()) return -1;
    const int64_t size = OSFileSize(os_);
    if (size < 0) engine_.SetLastOSError();
    return size;
  }
  return size_;
}

bool TSpillFile::ResizeFirstPage(int64_t bytes) {
  if (bytes > firstPageBytes_ && !RoomTakes(bytes - firstPageBytes_)) return false;
  std::unique_ptr<uint8_t[]> page;
  auto& spare = SparePages();
  if (bytes == kPageSize && !spare.empty()) {
    page = std::move(spare.back());
    spare.pop_back();
  } else {
    try {
      page = std::make_unique_for_overwrite<uint8_t[]>(size_t(bytes));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  if (!pages_.empty()) std::memcpy(page.get(), pages_.front().get(), size_t(std::min(size_, bytes)));
  memoryInUse.fetch_add(bytes - firstPageBytes_, std::memory_order_relaxed);
  if (pages_.empty()) pages_.push_back(std::move(page));
  else pages_.front() = std::move(page);
  firstPageBytes_ = bytes;
  return true;
}

bool TSpillFile::Reserve(int64_t end) {
  const auto wanted = size_t((end + kPageSize - 1) / kPageSize);
  if (wanted <= 1 && end <= firstPageBytes_) return true;
  if (wanted <= 1 && end > 0) {
    int64_t bytes = kSmallPageSize;
    while (bytes < end) bytes *= 2;
    return ResizeFirstPage(bytes);
  }
  // Whole pages from here on: a small first page becomes one first.
  if (!pages_.empty() && firstPageBytes_ < kPageSize && !ResizeFirstPage(kPageSize)) return false;
  if (wanted <= pages_.size()) return true;
  const size_t had = pages_.size();
  if (!RoomTakes(int64_t(wanted - had) * kPageSize)) return false;
  try {
    // Left uncleared: bytes past the end are never read, and an extension clears its gap.
    auto& spare = SparePages();
    while (pages_.size() < wanted) {
      if (spare.empty()) {
        pages_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kPageSize));
      } else {
        pages_.push_back(std::move(spare.back()));
        spare.pop_back();
      }
    }
  } catch (const std::bad_alloc&) {
    pages_.resize(had);  // as it was: the ordinary write moves the bytes to disk instead
    return false;
  }
  memoryInUse.fetch_add(int64_t(wanted - had) * kPageSize, std::memory_order_relaxed);
  if (had == 0) firstPageBytes_ = kPageSize;
  return true;
}

void TSpillFile::CopyOut(int64_t offset, uint8_t* dest, int32_t count) const {
  while (count > 0) {
    const int64_t inPage = offset % kPageSize;
    const auto piece = int32_t(std::min<int64_t>(count, kPageSize - inPage));
    std::memcpy(dest, pages_[size_t(offset / kPageSize)].get() + inPage, size_t(piece));
    dest += piece;
    offset += piece;
    count -= piece;
  }
}

void TSpillFile::ClearGap(int64_t end) {
  for (int64_t offset = size_; offset < end;) {
    const int64_t inPage = offset % kPageSize;
    const int64_t piece = std::min<int64_t>(end - offset, kPageSize - inPage);
    std::memset(pages_[size_t(offset / kPageSize)].get() + inPage, 0, size_t(piece));
    offset += piece;
  }
}

void TSpillFile::CopyIn(int64_t offset, const uint8_t* source, int32_t count) {
  while (count > 0) {
    const int64_t inPage = offset % kPageSize;
    const auto piece = int32_t(std::min<int64_t>(count, kPageSize - inPage));
    std::memcpy(pages_[size_t(offset / kPageSize)].get() + inPage, source, size_t(piece));
    source += piece;
    offset += piece;
    count -= piece;
  }
}

// An exclusive file has a single handle: the engine refuses every other open, and every
// rename and delete, while it has one, and the owner of the handle uses it from one thread at
// a time. Its block copies then need no guard; any other file takes it.
template <class F>
auto TSpillFile::Held(F&& copy) {
  if (Exclusive) return copy();
  TCritSectionGuard guard(ioGuard_);
  return copy();
}

bool TSpillFile::ReadHeld(int64_t offset, void* dest, int32_t count) {
  return Held([&] { return ReadHeldBytes(offset, dest, count); });
}

bool TSpillFile::WriteHeld(int64_t offset, const void* source, int32_t count) {
  return Held([&] { return WriteHeldBytes(offset, source, count); });
}

void TSpillFile::ExpectSize(int64_t end) {
  Held([&] {
    if (os_ != INVALID_OS_HANDLE) return;
    const TSpillRoom* room = TSpillRoom::Current();
    if (end > limit_ || (room != nullptr && end - PageBytes() > room->Left())) SpillToDisk();
  });
}

bool TSpillFile::ReadHeldBytes(int64_t offset, void* dest, int32_t count) {
  if (count < 0 || offset < 0) return false;
  if (os_ != INVALID_OS_HANDLE) return ReadThroughWindow(offset, static_cast<uint8_t*>(dest), count);
  if (offset > size_ - count) return false;
  CopyOut(offset, static_cast<uint8_t*>(dest), count);
  return true;
}

bool TSpillFile::WriteHeldBytes(int64_t offset, const void* source, int32_t count) {
  if (count < 0 || offset < 0 || offset > std::numeric_limits<int64_t>::max() - count)
    return false;
  if (os_ == INVALID_OS_HANDLE) {
    if (limit_ > 0 && offset <= limit_ - count && Reserve(offset + count)) {
      // A gap between the end and the copy reads as zeros.
      ClearGap(offset);
      CopyIn(offset, static_cast<const uint8_t*>(source), count);
      size_ = std::max(size_, offset + count);
      return true;
    }
    // Past the limit, or out of memory: the bytes move to disk, and the copy goes there.
    if (!SpillToDisk()) return false;
  }
  return WriteThroughWindow(offset, static_cast<const uint8_t*>(source), count);
}

bool TSpillFile::WriteOutWindow() {
  if (dirtyFrom_ >= dirtyTo_) return true;
  const auto length = int32_t(dirtyTo_ - dirtyFrom_);
  if (OSWriteAt(os_, window_.get() + (dirtyFrom_ - windowStart_), length, dirtyFrom_) != length) {
    engine_.SetLastOSError();
    return false;
  }
  dirtyFrom_ = dirtyTo_ = 0;
  return true;
}

bool TSpillFile::MakeWindow() {
  if (window_) return true;
  window_.reset(new (std::nothrow) uint8_t[size_t(windowBytes_)]);
  if (!window_) return false;
  memoryInUse.fetch_add(windowBytes_, std::memory_order_relaxed);
  return true;
}

bool TSpillFile::EmptyWindow() {
  if (!WriteOutWindow()) return false;
  windowStart_ = windowLength_ = 0;
  return true;
}

bool TSpillFile::ReadThroughWindow(int64_t offset, uint8_t* dest, int32_t count) {
  if (offset > end_ - count) return false;
  if (count == 0) return true;
  if (offset >= windowStart_ && offset + count <= windowStart_ + windowLength_) {
    std::memcpy(dest, window_.get() + (offset - windowStart_), size_t(count));
    return true;
  }
  if (count > windowBytes_) {
    // Larger than the window: straight from the file, after what the window holds for it.
    if (!WriteOutWindow()) return false;
    if (OSReadAt(os_, dest, count, offset) != count) {
      engine_.SetLastOSError();
      return false;
    }
    return true;
  }
  // The window runs on in the direction of the reads: forward from the block, or, for a read
  // before the window's last place (a walk backwards), back from its end.
  int64_t start = offset;
  if (windowLength_ > 0 && offset < windowStart_)
    start = std::max<int64_t>(0, offset + count - windowBytes_);
  if (!EmptyWindow() || !MakeWindow()) return false;
  const auto length = int32_t(std::min(windowBytes_, end_ - start));
  const int32_t n = OSReadAt(os_, window_.get(), length, start);
  if (n != length) {
    // The ordinary read that follows reads what there is, and reports what fails.
    windowLength_ = 0;
    return false;
  }
  windowStart_ = start;
  windowLength_ = length;
  std::memcpy(dest, window_.get() + (offset - start), size_t(count));
  return true;
}

bool TSpillFile::WriteThroughWindow(int64_t offset, const uint8_t* source, int32_t count) {
  if (count == 0) {
    // The end moves out to the offset, the bytes between reading as zeros.
    if (offset <= end_) return true;
    if (!EmptyWindow()) return false;
    if (!OSTruncate(os_, offset)) {
      engine_.SetLastOSError();
      return false;
    }
    end_ = offset;
    return true;
  }
  if (count > windowBytes_) {
    // Larger than the window: straight to the file, with nothing left in the window that it
    // would make stale.
    if (!EmptyWindow()) return false;
    if (OSWriteAt(os_, source, count, offset) != count) {
      engine_.SetLastOSError();
      return false;
    }
    end_ = std::max(end_, offset + count);
    return true;
  }
  // The copy joins the window when it lies within or just after what the window holds, and
  // within its room; else the window moves to it, writing out what it held. A window moved past
  // the end leaves a gap the file reads as zeros.
  const bool joins = window_ && offset >= windowStart_ &&
                     offset <= windowStart_ + windowLength_ &&
                     offset + count <= windowStart_ + windowBytes_;
  if (!joins) {
    if (!EmptyWindow() || !MakeWindow()) return false;
    windowStart_ = offset;
    windowLength_ = 0;
  }
  std::memcpy(window_.get() + (offset - windowStart_), source, size_t(count));
  windowLength_ = std::max(windowLength_, offset + count - windowStart_);
  if (dirtyFrom_ >= dirtyTo_) {
    dirtyFrom_ = offset;
    dirtyTo_ = offset + count;
  } else {
    dirtyFrom_ = std::min(dirtyFrom_, offset);
    dirtyTo_ = std::max(dirtyTo_, offset + count);
  }
  end_ = std::max(end_, offset + count);
  return true;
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
  // A disk file with a name keeps its own: nothing else ever opens it by name.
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
    if (!WriteOutWindow()) return -1;
    n = OSReadAt(os_, buffer, count, position_);
    if (n < 0) {
      engine_.SetLastOSError();
      return -1;
    }
  } else if (position_ < size_) {
    n = int32_t(std::min<int64_t>(count, size_ - position_));
    CopyOut(position_, static_cast<uint8_t*>(buffer), n);
  }
  position_ += n;
  return n;
}

int32_t TSpillFile::Write(int32_t /*id*/, const void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  if (count < 0 || (count > 0 && buffer == nullptr)) return -1;
  if (os_ == INVALID_OS_HANDLE && position_ <= limit_ - count) {
    if (count == 0) {
      // The end moves here; an extension reads zeros as on disk (bytes cut off are left as
      // they are: past the end nothing is read, and a later extension clears its gap).
      if (position_ <= size_ || Reserve(position_)) {
        ClearGap(position_);
        size_ = position_;
        if (size_ == 0) Release();
        return 0;
      }
      // Out of memory or room: the file moves to disk, where its end moves out.
    } else if (Reserve(position_ + count)) {
      ClearGap(position_);
      CopyIn(position_, static_cast<const uint8_t*>(buffer), count);
      position_ += count;
      size_ = std::max(size_, position_);
      return count;
    }
    // Out of memory or room: the bytes go to disk instead.
  }
  if (os_ == INVALID_OS_HANDLE && !SpillToDisk()) return -1;
  // What the window holds goes first: this write may change its bytes.
  if (!EmptyWindow()) return -1;
  if (count == 0) {
    if (!OSTruncate(os_, position_)) {
      engine_.SetLastOSError();
      return -1;
    }
    end_ = position_;
    return 0;
  }
  const int32_t n = OSWriteAt(os_, buffer, count, position_);
  if (n < 0) {
    engine_.SetLastOSError();
    return -1;
  }
  position_ += n;
  end_ = std::max(end_, position_);
  return n;
}

// A scratch file: nothing of it has to outlive the process, so nothing is synced; the window's
// bytes still go to the file, so that a failure to write them is reported here.
bool TSpillFile::Flush() {
  TCritSectionGuard guard(ioGuard_);
  return os_ == INVALID_OS_HANDLE || WriteOutWindow();
}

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
