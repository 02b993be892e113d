// Engine files: the shared file objects and the handles on them (see enginefile.h for who
// owns what and which guard covers which field).
#include "engine/storage/engine/enginefile.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/engine/parkedfiles.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// Largest end offset of an in-memory file: pages are addressed with 32-bit offsets.
constexpr int64_t kMaxMemoryFileSize = std::numeric_limits<int32_t>::max();

// End of the range [offset, offset + length - 1], or false when the range is empty, starts
// before 0 or does not fit in 64 bits.
bool RangeEnd(int64_t length, int64_t offset, int64_t& end) {
  if (length <= 0 || offset < 0) return false;
  if (__builtin_add_overflow(offset, length - 1, &end)) return false;
  return true;
}

// New position for a seek, or -1 when the origin is unknown or the result would lie before
// the start of the file (or overflow).
int64_t SeekTarget(int origin, int64_t offset, int64_t current, int64_t size) {
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = current; break;
    case 2: base = size; break;
    default: return -1;
  }
  if (base < 0) return -1;
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  return target;
}

}  // namespace

// --- TBaseFile -------------------------------------------------------------------------

TBaseFile::TBaseFile(TDataEngine& engine) : engine_(engine) {
  handles_.reserve(64);
}

TBaseFile::~TBaseFile() = default;

// The whole name: a name cut short would be another file. A path longer than the system takes
// fails at the system call and is told so (TDataEngine::RaiseError).
void TBaseFile::SetName(const std::string& name) { Name_ = name; }

int TBaseFile::FindHandle(int32_t id) const {
  for (size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i].Id == id) return static_cast<int>(i);
  }
  return -1;
}

const TRangeLock* TBaseFile::FindRange(int64_t start) const {
  const auto it = ranges_.find(start);
  return it == ranges_.end() ? nullptr : &it->second;
}

int32_t TBaseFile::RegisterHandle() {
  const int32_t id = ++lastHandleId_;
  handles_.push_back(THandleRecord{id, 0});
  return id;
}

void TBaseFile::UnregisterHandle(int32_t id) {
  const int i = FindHandle(id);
  if (i >= 0) handles_.erase(handles_.begin() + i);
}

bool TBaseFile::AddRange(int64_t length, int64_t offset) {
  int64_t end;
  if (!RangeEnd(length, offset, end)) return false;
  // The first range starting at or after offset, and the one before it, are the only ones that
  // can overlap [offset, end].
  const auto next = ranges_.lower_bound(offset);
  if (next != ranges_.end() && next->second.Start <= end) return false;
  if (next != ranges_.begin() && std::prev(next)->second.End >= offset) return false;
  ranges_.emplace_hint(next, offset, TRangeLock{offset, end, length});
  return true;
}

bool TBaseFile::RemoveRange(int64_t offset) { return ranges_.erase(offset) != 0; }

bool TBaseFile::CanAbsorb(int64_t length, int64_t offset,
                          const std::vector<int64_t>& held) const {
  int64_t end;
  if (!RangeEnd(length, offset, end)) return false;
  auto it = ranges_.lower_bound(offset);
  if (it != ranges_.begin() && std::prev(it)->second.End >= offset) --it;
  for (; it != ranges_.end() && it->second.Start <= end; ++it) {
    const TRangeLock& range = it->second;
    if (range.Length != 1 || !std::binary_search(held.begin(), held.end(), range.Start))
      return false;
  }
  return true;
}

void TBaseFile::Absorb(int64_t length, int64_t offset, const std::vector<int64_t>& held) {
  for (int64_t start : held) ranges_.erase(start);
  int64_t end = 0;
  RangeEnd(length, offset, end);
  ranges_.emplace(offset, TRangeLock{offset, end, length});
}

void TBaseFile::Split(int64_t offset, const std::vector<int64_t>& kept) {
  ranges_.erase(offset);
  for (int64_t start : kept) ranges_.emplace(start, TRangeLock{start, start, 1});
}

bool TBaseFile::LockInList(int64_t length, int64_t offset) {
  TCritSectionGuard guard(lockGuard_);
  return AddRange(length, offset);
}

bool TBaseFile::UnlockInList(int64_t offset) {
  TCritSectionGuard guard(lockGuard_);
  return RemoveRange(offset);
}

bool TBaseFile::AbsorbInList(int64_t length, int64_t offset, const std::vector<int64_t>& held) {
  TCritSectionGuard guard(lockGuard_);
  if (!CanAbsorb(length, offset, held)) return false;
  Absorb(length, offset, held);
  return true;
}

bool TBaseFile::SplitInList(int64_t length, int64_t offset, const std::vector<int64_t>& kept) {
  TCritSectionGuard guard(lockGuard_);
  const TRangeLock* range = FindRange(offset);
  if (range == nullptr || range->Length != length) return false;
  Split(offset, kept);
  return true;
}

// --- TPhysicalFile -----------------------------------------------------------------------

TPhysicalFile::TPhysicalFile(TDataEngine& engine) : TBaseFile(engine) {}

TPhysicalFile::~TPhysicalFile() {
  if (os_ != INVALID_OS_HANDLE) OSCloseFile(os_);
}

// A size query moves the shared position to the end of the file, as seeking there does.
int64_t TPhysicalFile::GetSize() {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return -1;
  const int64_t size = OSFileSize(os_);
  if (size < 0) {
    engine_.SetLastOSError();
    return -1;
  }
  position_ = size;
  return size;
}

int32_t TPhysicalFile::CreateHandle() {
  TCritSectionGuard guard(ioGuard_);
  if (os_ != INVALID_OS_HANDLE) return -TABRA_OSEACCES;  // the registry creates only unopened files
  unnamed_ = false;
  images_.Clear();
  // An existing file is replaced in place; a new one stays nameless until Publish.
  if (Unnamed && !Temporary && !NoSync && !OSFileExists(Name_)) {
    os_ = OSCreateUnnamedFile(Name_);
    unnamed_ = os_ != INVALID_OS_HANDLE;
  }
  if (os_ == INVALID_OS_HANDLE) os_ = OSCreateFile(Name_, Temporary || NoSync || Unnamed, Hidden);
  if (os_ == INVALID_OS_HANDLE) return -engine_.SetLastOSError();
  position_ = 0;
  ReadOnly = false;
  ReadOnlyAttribute = false;
  return RegisterHandle();
}

int32_t TPhysicalFile::OpenHandle() {
  TCritSectionGuard guard(ioGuard_);
  if (handles_.empty()) {
    TParkedFiles& pool = TParkedFiles::Instance();
    readOnlyAsked_ = ReadOnly;
    stamped_ = false;
    ForgetPrefix();
    position_ = 0;
    if (Exclusive) {
      // Whatever this process does with the file now, a handle kept from before must not
      // outlive it.
      pool.Drop(Name_);
    } else if (pool.Enabled()) {
      TParkedFile kept;
      if (pool.Take(Name_, readOnlyAsked_, kept, stamp_)) {
        os_ = kept.Handle;
        ReadOnly = kept.ReadOnly;
        ReadOnlyAttribute = kept.ReadOnlyAttribute;
        stamped_ = true;
        prefix_ = std::move(kept.Prefix);
        prefixHeader_ = kept.HeaderBytes;
        images_ = std::move(kept.Images);
        // Bytes are recorded for the next open only under a stamp that any later change moves.
        prefixState_ = !prefix_.empty()          ? TPrefix::Candidate
                       : OSStampSettled(stamp_) ? TPrefix::Recording
                                                : TPrefix::Off;
        return RegisterHandle();
      }
    }
    // One open: the read-only attribute and the access granted come from the descriptor.
    bool readOnly = ReadOnly;
    bool attribute = false;
    os_ = OSOpenFileAsAllowed(Name_, Exclusive, readOnly, attribute);
    if (os_ == INVALID_OS_HANDLE) return -engine_.SetLastOSError();
    ReadOnly = readOnly;
    ReadOnlyAttribute = attribute;
    if (!Exclusive && pool.Enabled() && OSFileStampOf(os_, stamp_)) {
      stamped_ = true;
      if (OSStampSettled(stamp_)) prefixState_ = TPrefix::Recording;
    }
  }
  return RegisterHandle();
}

void TPhysicalFile::CloseHandle(int32_t id) {
  TCritSectionGuard guard(ioGuard_);
  UnregisterHandle(id);
  if (handles_.empty() && os_ != INVALID_OS_HANDLE) ParkOrClose();
}

void TPhysicalFile::ParkOrClose() {
  // Only a shared handle that holds no range lock is kept: range locks belong to the handle
  // and would outlive their users. Scratch and nameless files are never opened again by name.
  const bool parkable = stamped_ && !Exclusive && !Temporary && !NoSync && !unnamed_ &&
                        ranges_.empty() && TParkedFiles::Instance().Enabled();
  if (parkable && OSReleaseShare(os_)) {
    TParkedFile kept;
    kept.Name = Name_;
    kept.ReadOnlyAsked = readOnlyAsked_;
    kept.Handle = os_;
    kept.ReadOnly = ReadOnly;
    kept.ReadOnlyAttribute = ReadOnlyAttribute;
    kept.Stamp = stamp_;
    if (prefixState_ != TPrefix::Off && prefixHeader_ > 0 &&
        static_cast<int64_t>(prefix_.size()) > prefixHeader_) {
      kept.Prefix = std::move(prefix_);
      kept.HeaderBytes = prefixHeader_;
    }
    kept.Images = std::move(images_);
    TParkedFiles::Instance().Park(std::move(kept));
  } else {
    // The OS releases the range locks with the handle; the list follows it.
    OSCloseFile(os_);
  }
  os_ = INVALID_OS_HANDLE;
  ranges_.clear();
  position_ = 0;
  stamped_ = false;
  ForgetPrefix();
  images_.Clear();
}

void TPhysicalFile::KeepImages(TKeptImages&& images) {
  TKeptImages kept = std::move(images);
  TCritSectionGuard guard(ioGuard_);
  images_.Clear();
  // Only a file the pool may keep carries images to the next user; the others would hold
  // them for nobody.
  if (kept.Empty() || os_ == INVALID_OS_HANDLE || Exclusive || Temporary || NoSync || unnamed_ ||
      !TParkedFiles::Instance().Enabled())
    return;
  // Within the process budget: the pool's oldest images go first, then this set's least
  // recently used chunks.
  const int64_t limit = TKeptImages::ProcessLimit();
  if (TKeptImages::ProcessBytes() > limit) TParkedFiles::Instance().TrimImages(limit);
  while (TKeptImages::ProcessBytes() > limit && kept.DropLast()) {
  }
  if (!kept.Empty()) images_ = std::move(kept);
}

TKeptImages TPhysicalFile::TakeImages() {
  TCritSectionGuard guard(ioGuard_);
  return std::move(images_);
}

void TPhysicalFile::ForgetPrefix() {
  prefixState_ = TPrefix::Off;
  prefix_.clear();
  prefixHeader_ = 0;
}

void TPhysicalFile::CheckPrefixHeader(int64_t at, const uint8_t* bytes, int32_t n) {
  if (at >= prefixHeader_ || n <= 0) return;
  const int64_t end = std::min<int64_t>(at + n, prefixHeader_);
  if (std::memcmp(bytes, prefix_.data() + at, static_cast<size_t>(end - at)) != 0) ForgetPrefix();
}

int32_t TPhysicalFile::ReadThroughPrefix(uint8_t* buffer, int32_t count) {
  const int64_t at = position_;
  const int64_t held = static_cast<int64_t>(prefix_.size());
  // Behind the header, while the header last read from disk was the kept one: the bytes the
  // file held with that header.
  if (prefixState_ == TPrefix::Kept && count > 0 && at >= prefixHeader_ && at + count <= held) {
    std::memcpy(buffer, prefix_.data() + at, static_cast<size_t>(count));
    position_ += count;
    return count;
  }
  const int32_t n = OSReadAt(os_, buffer, count, at);
  if (n < 0) {
    engine_.SetLastOSError();
    return -1;
  }
  position_ += n;
  switch (prefixState_) {
    case TPrefix::Candidate:
      // The first read of a handle taken back is its header, from disk.
      if (at == 0 && n > 0 && n == count && n < held &&
          std::memcmp(buffer, prefix_.data(), static_cast<size_t>(n)) == 0) {
        prefixHeader_ = n;
        prefixState_ = TPrefix::Kept;
      } else {
        ForgetPrefix();
        if (at == 0 && n > 0 && n == count) {
          prefix_.assign(buffer, buffer + n);
          prefixHeader_ = n;
          prefixState_ = TPrefix::Recording;
        }
      }
      break;
    case TPrefix::Recording:
      if (at == held && n > 0 && n == count && at + n <= TParkedFile::kMaxPrefixBytes) {
        if (held == 0) prefixHeader_ = n;
        prefix_.insert(prefix_.end(), buffer, buffer + n);
      } else if (held == 0) {
        ForgetPrefix();
      } else {
        // The first read elsewhere ends the recording; the header is compared from now on.
        prefixState_ = TPrefix::Kept;
        CheckPrefixHeader(at, buffer, n);
      }
      break;
    case TPrefix::Kept:
      CheckPrefixHeader(at, buffer, n);
      break;
    case TPrefix::Off:
      break;
  }
  return n;
}

int32_t TPhysicalFile::Rename(const std::string& newName) {
  TCritSectionGuard guard(ioGuard_);
  images_.Clear();
  if (!OSRenameFile(Name_, newName, !NoSync)) return -engine_.SetLastOSError();
  SetName(newName);
  return 0;
}

int32_t TPhysicalFile::Delete() {
  TCritSectionGuard guard(ioGuard_);
  images_.Clear();
  // A file that never got its name goes with its last handle.
  if (unnamed_) return 0;
  if (!DeleteOSFile(Name_, !NoSync)) return -engine_.SetLastOSError();
  return 0;
}

int32_t TPhysicalFile::Read(int32_t /*id*/, void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE || count < 0 || (count > 0 && buffer == nullptr)) return -1;
  if (prefixState_ != TPrefix::Off) return ReadThroughPrefix(static_cast<uint8_t*>(buffer), count);
  const int32_t n = OSReadAt(os_, buffer, count, position_);
  if (n < 0) {
    engine_.SetLastOSError();
    return -1;
  }
  position_ += n;
  return n;
}

int32_t TPhysicalFile::Write(int32_t /*id*/, const void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE || count < 0 || (count > 0 && buffer == nullptr)) return -1;
  // The file changes under this handle: the bytes of its first reads no longer stand for it
  // (and its stamp moves, so they would not be handed back after a close either).
  ForgetPrefix();
  if (count == 0) {
    if (!OSTruncate(os_, position_)) {
      engine_.SetLastOSError();
      return -1;
    }
    return 0;
  }
  const int32_t n = OSWriteAt(os_, buffer, count, position_);
  // A write cut short (the disk filled on the way) failed as much as one that wrote nothing:
  // the error it raises tells why.
  if (n < count) engine_.SetLastOSError();
  if (n < 0) return -1;
  position_ += n;
  return n;
}

bool TPhysicalFile::Publish() {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return false;
  const bool ok = unnamed_ ? OSLinkUnnamedFile(os_, Name_) : OSFlush(os_);
  if (!ok) {
    engine_.SetLastOSError();
    return false;
  }
  unnamed_ = false;
  return true;
}

bool TPhysicalFile::Reserve(int64_t size, int64_t current) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE || size < 0) return false;
  ForgetPrefix();
  if (!OSReserve(os_, size, current)) {
    engine_.SetLastOSError();
    return false;
  }
  return true;
}

bool TPhysicalFile::Flush() {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return false;
  if (!Durable()) return true;
  if (!OSFlush(os_)) {
    engine_.SetLastOSError();
    return false;
  }
  return true;
}

int64_t TPhysicalFile::Seek(int32_t /*id*/, int origin, int64_t offset) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return -1;
  int64_t size = 0;
  if (origin == 2) {
    size = OSFileSize(os_);
    if (size < 0) {
      engine_.SetLastOSError();
      return -1;
    }
  }
  const int64_t target = SeekTarget(origin, offset, position_, size);
  if (target < 0) return -1;
  position_ = target;
  return target;
}

// The range list finds conflicts between users of this object (they share one OS handle, on
// which the OS would report none); the OS lock keeps other processes out.
bool TPhysicalFile::LockRange(int64_t length, int64_t offset) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return false;
  if (!AddRange(length, offset)) return false;
  if (!OSLockRegion(os_, length, offset)) {
    RemoveRange(offset);
    return false;
  }
  return true;
}

// As an OS unlock, the range must be the one that was locked, length included.
bool TPhysicalFile::UnlockRange(int64_t length, int64_t offset) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return false;
  const TRangeLock* range = FindRange(offset);
  if (range == nullptr || range->Length != length) return false;
  if (!OSUnlockRegion(os_, length, offset)) return false;
  ranges_.erase(offset);
  return true;
}

bool TPhysicalFile::AbsorbRange(int64_t length, int64_t offset,
                                const std::vector<int64_t>& held) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE || !CanAbsorb(length, offset, held)) return false;
  // The OS merges the bytes this handle holds into the new lock; only other holders refuse it.
  if (!OSLockRegion(os_, length, offset)) return false;
  Absorb(length, offset, held);
  return true;
}

bool TPhysicalFile::SplitRange(int64_t length, int64_t offset, const std::vector<int64_t>& kept) {
  TCritSectionGuard guard(ioGuard_);
  if (os_ == INVALID_OS_HANDLE) return false;
  const TRangeLock* range = FindRange(offset);
  if (range == nullptr || range->Length != length) return false;
  const int64_t end = range->End;
  // Only the gaps between the kept bytes are released: they never leave the lock.
  int64_t from = offset;
  for (int64_t start : kept) {
    if (start > from && !OSUnlockRegion(os_, start - from, from)) return false;
    from = start + 1;
  }
  if (from <= end && !OSUnlockRegion(os_, end - from + 1, from)) return false;
  Split(offset, kept);
  return true;
}

// --- TMemoryFile -------------------------------------------------------------------------

TMemoryFile::TMemoryFile(TDataEngine& engine) : TBaseFile(engine) {}

TMemoryFile::~TMemoryFile() { SetCapacity(0); }

void TMemoryFile::SetCapacity(int64_t bytes) {
  if (bytes <= 0) {
    if (bytes == 0) {
      pages_.clear();
      capacity_ = 0;
    }
    return;
  }
  const int64_t wanted = (bytes + PageSize - 1) / PageSize;
  while (static_cast<int64_t>(pages_.size()) < wanted) {
    pages_.push_back(std::make_unique<uint8_t[]>(PageSize));  // value-initialised: zeros
    capacity_ += PageSize;
  }
}

int64_t TMemoryFile::GetSize() {
  TCritSectionGuard guard(ioGuard_);
  return size_;
}

int32_t TMemoryFile::CreateHandle() {
  TCritSectionGuard guard(ioGuard_);
  SetCapacity(0);
  size_ = 0;
  return RegisterHandle();
}

int32_t TMemoryFile::OpenHandle() {
  TCritSectionGuard guard(ioGuard_);
  return RegisterHandle();
}

void TMemoryFile::CloseHandle(int32_t id) {
  TCritSectionGuard guard(ioGuard_);
  UnregisterHandle(id);
  if (handles_.empty()) {
    // Locks end with the last handle, as the OS ends them for a disk file; otherwise a lock
    // left by a closed user would block the kept file for good.
    TCritSectionGuard lockGuard(lockGuard_);
    ranges_.clear();
  }
}

int32_t TMemoryFile::Rename(const std::string& newName) {
  TCritSectionGuard guard(ioGuard_);
  SetName(newName);
  return 0;
}

int32_t TMemoryFile::Delete() { return 0; }

int32_t TMemoryFile::Read(int32_t id, void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  const int h = FindHandle(id);
  if (h < 0 || count < 0 || (count > 0 && buffer == nullptr)) return -1;
  int64_t& position = handles_[h].Position;
  if (position >= size_) return 0;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size_ - position));
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t offset = position;
  int32_t left = n;
  while (left > 0) {
    const int64_t inPage = offset % PageSize;
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, PageSize - inPage));
    std::memcpy(out, pages_[offset / PageSize].get() + inPage, piece);
    out += piece;
    offset += piece;
    left -= piece;
  }
  position += n;
  return n;
}

int32_t TMemoryFile::Write(int32_t id, const void* buffer, int32_t count) {
  TCritSectionGuard guard(ioGuard_);
  const int h = FindHandle(id);
  if (h < 0 || count < 0 || (count > 0 && buffer == nullptr)) return -1;
  int64_t& position = handles_[h].Position;
  if (position > kMaxMemoryFileSize - count) return -1;
  const int64_t newEnd = position + count;
  try {
    // A cut to zero keeps its pages until they are cleared below (capacity 0 frees them all).
    if (newEnd > 0) SetCapacity(newEnd);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (count == 0) {
    // Bytes cut off are cleared, so that a later extension reads zeros as on disk.
    for (int64_t offset = position; offset < size_;) {
      const int64_t inPage = offset % PageSize;
      const int64_t piece = std::min<int64_t>(size_ - offset, PageSize - inPage);
      std::memset(pages_[offset / PageSize].get() + inPage, 0, piece);
      offset += piece;
    }
    size_ = position;
    if (size_ == 0) SetCapacity(0);
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t offset = position;
  int32_t left = count;
  while (left > 0) {
    const int64_t inPage = offset % PageSize;
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(left, PageSize - inPage));
    std::memcpy(pages_[offset / PageSize].get() + inPage, in, piece);
    in += piece;
    offset += piece;
    left -= piece;
  }
  if (newEnd > size_) size_ = newEnd;
  position = newEnd;
  return count;
}

bool TMemoryFile::Flush() { return true; }

int64_t TMemoryFile::Seek(int32_t id, int origin, int64_t offset) {
  TCritSectionGuard guard(ioGuard_);
  const int h = FindHandle(id);
  if (h < 0) return 0;
  const int64_t target = SeekTarget(origin, offset, handles_[h].Position, size_);
  if (target < 0) return -1;
  handles_[h].Position = target;
  return target;
}

bool TMemoryFile::LockRange(int64_t length, int64_t offset) { return LockInList(length, offset); }

bool TMemoryFile::UnlockRange(int64_t /*length*/, int64_t offset) { return UnlockInList(offset); }

bool TMemoryFile::AbsorbRange(int64_t length, int64_t offset, const std::vector<int64_t>& held) {
  return AbsorbInList(length, offset, held);
}

bool TMemoryFile::SplitRange(int64_t length, int64_t offset, const std::vector<int64_t>& kept) {
  return SplitInList(length, offset, kept);
}

// --- TEngineFile -------------------------------------------------------------------------

TEngineFile::~TEngineFile() {
  if (Journal != nullptr) Journal->Forget(*this);
  // A destructor must not throw; the registry reports close failures by result anyway.
  SwallowError([&] { Close(); });
}

void TEngineFile::RaiseFileError(int32_t negativeCode) {
  GetDataEngine().RaiseError(static_cast<uint16_t>(-negativeCode), {.Table = GetFileName()});
}

bool TEngineFile::Exists() { return GetDataEngine().FileExists(GetFileName(), InMemory); }

void TEngineFile::Open() {
  if (open_) Close();  // never leak the handle of an earlier open
  ReadOnlyAttribute = false;
  bool readOnly = ReadOnly;
  bool forcedReadOnly = false;
  TBaseFile* file = nullptr;
  const int32_t result = GetDataEngine().OpenFile(
      GetFileName(),
      {.InMemory = InMemory, .Temporary = Temporary, .Hidden = Hidden, .Exclusive = Exclusive},
      readOnly, forcedReadOnly, file);
  if (result < 0) {
    // The name is looked up only when the open failed: a missing file (or a directory of that
    // name) is reported as missing, whatever error the open itself met.
    if (!Exists()) GetDataEngine().RaiseError(TABRA_OSENOENT, {.Table = GetFileName()});
    RaiseFileError(result);
  }
  ReadOnly = readOnly;
  ReadOnlyAttribute = forcedReadOnly;
  file_ = file;
  handle_ = result;
  open_ = true;
}

void TEngineFile::Close() {
  if (handle_ > 0 && file_ != nullptr) GetDataEngine().CloseFile(file_, InMemory, handle_);
  file_ = nullptr;
  handle_ = 0;
  open_ = false;
}

void TEngineFile::CreateFile() {
  if (open_) Close();
  TBaseFile* file = nullptr;
  const int32_t result = GetDataEngine().CreateFile(
      GetFileName(),
      {.InMemory = InMemory,
       .Temporary = Temporary,
       .Hidden = Hidden,
       .NoSync = NoSync,
       .Unnamed = Unnamed,
       .MemoryFirst = MemoryFirst},
      file);
  if (result < 0) RaiseFileError(result);
  ReadOnly = false;
  ReadOnlyAttribute = false;
  file_ = file;
  handle_ = result;
  open_ = true;
}

void TEngineFile::DeleteFile() {
  const int32_t result = GetDataEngine().DeleteFile(GetFileName(), InMemory, NoSync);
  if (result < 0) RaiseFileError(result);
}

void TEngineFile::RenameFile(const std::string& newName) {
  const int32_t result = GetDataEngine().RenameFile(GetFileName(), InMemory, newName);
  if (result < 0) RaiseFileError(result);
  FileName = newName;
}

TBaseFile& TEngineFile::OpenFileObject(uint16_t code) {
  if (!open_ || file_ == nullptr) GetDataEngine().RaiseError(code, {.Table = GetFileName()});
  return *file_;
}

void TEngineFile::CopyToFile(int progressStep, const TCopyProgressEvent& progress,
                             void* userData, int level, const std::string& destinationName,
                             bool destinationInMemory) {
  TBaseFile& file = OpenFileObject(TABRA_READERR);
  const int32_t result = GetDataEngine().CopyToFile(file, handle_, progressStep, progress,
                                                    userData, level, destinationName,
                                                    destinationInMemory);
  if (result < 0)
    GetDataEngine().RaiseError(static_cast<uint16_t>(-result), {.Table = destinationName});
}

void TEngineFile::CopyFromFile(int progressStep, const TCopyProgressEvent& progress,
                               void* userData, const std::string& sourceName,
                               bool sourceInMemory) {
  TBaseFile& file = OpenFileObject(TABRA_WRITEERR);
  const int32_t result = GetDataEngine().CopyFromFile(file, handle_, progressStep, progress,
                                                      userData, sourceName, sourceInMemory);
  if (result < 0)
    GetDataEngine().RaiseError(static_cast<uint16_t>(-result), {.Table = sourceName});
}

void TEngineFile::BackupToFile(int progressStep, const TCopyProgressEvent& progress,
                               void* userData, int level, TEngineFile& backup) {
  TBaseFile& file = OpenFileObject(TABRA_READERR);
  TBaseFile& target = backup.OpenFileObject(TABRA_WRITEERR);
  const int32_t result = GetDataEngine().BackupToFile(file, handle_, progressStep, progress,
                                                      userData, level, target, backup.handle_);
  if (result < 0) RaiseFileError(result);
}

void TEngineFile::RestoreFromFile(int progressStep, const TCopyProgressEvent& progress,
                                  void* userData, int64_t uncompressedLength,
                                  TEngineFile& backup) {
  TBaseFile& file = OpenFileObject(TABRA_WRITEERR);
  TBaseFile& source = backup.OpenFileObject(TABRA_READERR);
  const int32_t result = GetDataEngine().RestoreFromFile(
      file, handle_, progressStep, progress, userData, uncompressedLength, source,
      backup.handle_);
  if (result < 0) RaiseFileError(result);
}

void TEngineFile::SkipInBackupFile(int64_t uncompressedLength) {
  TBaseFile& file = OpenFileObject(TABRA_READERR);
  const int32_t result = GetDataEngine().SkipInBackupFile(file, handle_, uncompressedLength);
  if (result < 0) RaiseFileError(result);
}

int32_t TEngineFile::Read(void* buffer, int32_t count, bool acceptShort) {
  if (!open_ || file_ == nullptr)
    GetDataEngine().RaiseError(TABRA_READERR, {.Table = GetFileName()});
  const int32_t n = file_->Read(handle_, buffer, count);
  if (n == count || acceptShort) return n;
  GetDataEngine().RaiseError(TABRA_READERR, {.Table = GetFileName()});
}

void TEngineFile::Write(const void* buffer, int32_t count) {
  if (!open_ || file_ == nullptr)
    GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = GetFileName()});
  if (Journal != nullptr) {
    Journal->RecordWrite(*this, buffer, count);
    return;
  }
  if (file_->Write(handle_, buffer, count) != count)
    GetDataEngine().RaiseWriteError(GetFileName());
}

// A failed flush means written data may not be on disk: it is raised as a write error rather
// than passed over.
void TEngineFile::Publish() {
  if (!open_ || file_ == nullptr) return;
  if (!file_->Publish()) GetDataEngine().RaiseWriteError(GetFileName());
}

bool TEngineFile::Reserve(int64_t size, int64_t current) {
  if (!open_ || file_ == nullptr) return false;
  auto* physical = dynamic_cast<TPhysicalFile*>(file_);
  return physical == nullptr || physical->Reserve(size, current);
}

bool TEngineFile::Truncate(int64_t size) {
  if (!open_ || file_ == nullptr) return false;
  TFileSectionGuard guard(*this);
  return file_->Seek(handle_, 0, size) == size && file_->Write(handle_, nullptr, 0) == 0;
}

void TEngineFile::FlushFile() {
  if (!open_ || file_ == nullptr || Journal != nullptr) return;
  if (!file_->Flush()) GetDataEngine().RaiseWriteError(GetFileName());
}

int64_t TEngineFile::Seek(int origin, int64_t offset) {
  if (!open_ || file_ == nullptr) return 0;
  return file_->Seek(handle_, origin, offset);
}

int64_t TEngineFile::GetFileSize() {
  if (!open_ || file_ == nullptr) return 0;
  // Held across the three seeks: a disk file's position is shared by all its users.
  TFileSectionGuard guard(*this);
  const int64_t position = Seek(1, 0);
  const int64_t size = Seek(2, 0);
  Seek(0, position);
  return size;
}

bool TEngineFile::SetRangeLock(bool lock, int64_t length, int64_t offset) {
  if (!open_ || file_ == nullptr) return false;
  return lock ? file_->LockRange(length, offset) : file_->UnlockRange(length, offset);
}

bool TEngineFile::AbsorbRangeLock(int64_t length, int64_t offset,
                                  const std::vector<int64_t>& held) {
  return open_ && file_ != nullptr && file_->AbsorbRange(length, offset, held);
}

bool TEngineFile::SplitRangeLock(int64_t length, int64_t offset,
                                 const std::vector<int64_t>& kept) {
  return open_ && file_ != nullptr && file_->SplitRange(length, offset, kept);
}

void TEngineFile::EnterFileSection() {
  if (file_ != nullptr) file_->EnterFileSection();
}

void TEngineFile::LeaveFileSection() {
  if (file_ != nullptr) file_->LeaveFileSection();
}

}  // namespace tb
