// The write journal: writing, sealing, applying, reading and recovering (the format and who
// holds the file are described in journal.h).
#include "engine/storage/engine/journal.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include "engine/storage/base/engerror.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/os/osinfo.h"
#include "platform/os/oscommit.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/strutils.h"

namespace tb {

TJournalCrashHook JournalCrashHook;

namespace {

static_assert(std::endian::native == std::endian::little, "journal images are little-endian");

using TEntry = TWriteJournal::TEntry;

std::atomic<uint64_t> replayCount{0};  // JournalReplayCount

constexpr char kSignature[8] = {'T', 'a', 'b', 'r', 'a', 'J', 'n', 'l'};
// Version 2 digests the records' headers and names only; version 1 (digest over every byte
// before the trailer) is still read, for a journal an earlier build left behind.
constexpr uint32_t kVersion = 2;
constexpr uint32_t kVersionWholeDigest = 1;
constexpr uint32_t kKindWrite = 1;
constexpr uint32_t kKindTruncate = 2;
constexpr uint32_t kKindTrailer = 3;
constexpr size_t kMaxNameLength = 255;
constexpr int32_t kReadChunk = 1 << 16;
// Records gather up to this many bytes before the writer writes them.
constexpr size_t kPendingWriteSize = 1 << 18;
// A replay reads the journal's data this many bytes at a time (or one record's, when larger).
constexpr int32_t kReplayWindow = 1 << 18;
// The writer keeps up to this many bytes of the records it wrote, so that Apply puts them into
// the files without reading the journal back.
constexpr size_t kKeepLimit = size_t(64) << 20;
constexpr int64_t kMaxOffset = std::numeric_limits<int64_t>::max();
// No record begun (TWriteJournal::begun_).
constexpr size_t kNoRecord = static_cast<size_t>(-1);
// Record image buffers of finished journals kept by the thread for its next commit, at most
// this many (3.75 MB): a commit of a few MB fills about a dozen, and fresh ones would be
// touched page by page again on every commit (the freed ones go back to the system).
constexpr size_t kSpareImageBuffers = 12;
constexpr size_t kImageBufferSize = kPendingWriteSize + kPendingWriteSize / 4;

struct TJournalHeaderImage {
  char Signature[8];
  TUnaligned<uint32_t> Version;
  TUnaligned<uint32_t> Reserved;
};

struct TJournalRecordImage {
  TUnaligned<uint32_t> Kind;
  TUnaligned<uint32_t> NameLength;
  TUnaligned<int64_t> Offset;
  TUnaligned<int32_t> Count;
  TUnaligned<uint32_t> Crc;  // over the bytes before it, the name and the data
};

struct TJournalTrailerImage {
  TUnaligned<uint32_t> Kind;
  TUnaligned<uint32_t> Reserved;
  TUnaligned<int64_t> RecordCount;
  TUnaligned<int64_t> Position;  // of the trailer itself
  uint8_t Digest[16];
};

static_assert(sizeof(TJournalHeaderImage) == 16 && sizeof(TJournalRecordImage) == 24 &&
              sizeof(TJournalTrailerImage) == 40);
constexpr int64_t kHeaderSize = sizeof(TJournalHeaderImage);
constexpr int64_t kRecordHeaderSize = sizeof(TJournalRecordImage);
constexpr int64_t kTrailerSize = sizeof(TJournalTrailerImage);
constexpr size_t kCrcCovered = offsetof(TJournalRecordImage, Crc);

uint32_t Crc(uint32_t crc, const void* data, size_t size) {
  return static_cast<uint32_t>(
      crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

thread_local std::vector<TRecordImages> spareImageBuffers;

// An empty record image buffer with room for a pending write's worth of records.
TRecordImages TakeImageBuffer() {
  if (spareImageBuffers.empty()) {
    TRecordImages fresh;
    fresh.reserve(kImageBufferSize);
    return fresh;
  }
  TRecordImages spare = std::move(spareImageBuffers.back());
  spareImageBuffers.pop_back();
  return spare;
}

// Keeps `images` for a later TakeImageBuffer of this thread unless enough are kept or it
// grew past the usual size (a single large record).
void GiveBackImageBuffer(TRecordImages&& images) {
  if (spareImageBuffers.size() >= kSpareImageBuffers || images.capacity() < kImageBufferSize ||
      images.capacity() > 2 * kImageBufferSize) {
    return;
  }
  images.clear();
  spareImageBuffers.push_back(std::move(images));
}

// A file name a record may carry: one component of the journal's own directory.
bool ValidRecordName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// A directory's Linux path in one spelling, so that two spellings of it compare equal.
std::string NormalDirectory(const std::string& engineDirectory) {
  std::string path = std::filesystem::path(OSPath(engineDirectory)).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? "." : path;
}

void PassCrashPoint() {
  JournalCrashHook.Points.fetch_add(1);
  if (JournalCrashHook.Countdown.load() > 0 && JournalCrashHook.Countdown.fetch_sub(1) == 1)
    _exit(JournalCrashHook.ExitCode);
}

[[noreturn]] void RaiseOSError(const std::string& fileName) {
  TDataEngine& engine = GetDataEngine();
  engine.RaiseError(static_cast<uint16_t>(engine.SetLastOSError()), {.Table = fileName});
}

// The journal through its OS handle. A failed read of a byte inside the file is an I/O error,
// not a sign of an incomplete journal: it is remembered so that the journal is not dropped.
class TOSJournalSource final : public TJournalSource {
public:
  TOSJournalSource(TOSHandle handle, int64_t size) : handle_(handle), size_(size) {}
  int64_t Size() override { return size_; }
  bool ReadAt(void* buffer, int32_t count, int64_t offset) override {
    if (count < 0 || offset < 0 || offset > size_ - count) return false;
    if (OSReadAt(handle_, buffer, count, offset) == count) return true;
    IOFailed = true;
    return false;
  }
  bool IOFailed = false;

private:
  TOSHandle handle_;
  int64_t size_;
};

// Makes `files` durable, each by its own fdatasync, all of them issued at once
// (oscommit.h): the step waits for about one device flush instead of one per file. Only what
// the step is waited for changes: every file is synced before this returns, as one sync after
// another would leave them. Files that are not disk files sync as FlushFile does.
void FlushTogether(const std::vector<TEngineFile*>& files) {
  std::vector<TOSSync> syncs;
  std::vector<TEngineFile*> synced;
  for (TEngineFile* file : files) {
    auto* disk = file->IsOpen() ? dynamic_cast<TPhysicalFile*>(file->File()) : nullptr;
    if (disk == nullptr || file->Journal != nullptr || disk->OSHandle() == INVALID_OS_HANDLE) {
      file->FlushFile();
      continue;
    }
    if (!disk->Durable()) continue;
    syncs.push_back(TOSSync{disk->OSHandle(), {}});
    synced.push_back(file);
  }
  size_t failed = 0;
  if (!OSFlushTogether(syncs, &failed)) {
    TDataEngine& engine = GetDataEngine();
    engine.SetLastOSError();
    engine.RaiseError(TABRA_WRITEERR, {.Table = synced[failed]->GetFileName()});
  }
}

// Puts every entry's bytes into its file, then makes the files written durable: each synced,
// or all of them with one sync of the journal's file system when `syncFileSystem`. The bytes
// come from `kept` (the writer's copies of what it wrote) when it holds them, else from the
// journal. Entries without a target are opened by name in `directory` (separator included),
// sharing the file object when this process has the file open.
void ReplayEntries(TOSHandle journal, const std::string& journalName,
                   const std::string& directory, const std::vector<TEntry>& entries,
                   const TKeptRecords* kept = nullptr, bool syncFileSystem = false) {
  TDataEngine& engine = GetDataEngine();
  std::map<std::string, std::unique_ptr<TEngineFile>> opened;
  std::vector<TEngineFile*> written;
  // The records lie one after another: their data is read a window at a time rather than
  // with one read each.
  std::vector<uint8_t> window;
  int64_t windowStart = 0;
  int64_t windowSize = 0;
  for (const TEntry& entry : entries) {
    TEngineFile* target = entry.Target;
    if (target == nullptr) {
      std::unique_ptr<TEngineFile>& file = opened[entry.Name];
      if (!file) {
        auto made = std::make_unique<TEngineFile>();
        made->FileName = directory + entry.Name;
        made->Open();
        file = std::move(made);
      }
      target = file.get();
    }
    if (std::find(written.begin(), written.end(), target) == written.end())
      written.push_back(target);
    const uint8_t* data = window.data();
    const uint8_t* copy = kept != nullptr && entry.Count > 0 ? kept->Find(entry.DataOffset, entry.Count) : nullptr;
    if (copy != nullptr) {
      data = copy;
    } else if (entry.Count > 0) {
      if (entry.DataOffset < windowStart ||
          entry.DataOffset + entry.Count > windowStart + windowSize) {
        const int32_t want = std::max(entry.Count, kReplayWindow);
        if (window.size() < static_cast<size_t>(want)) window.resize(static_cast<size_t>(want));
        const int32_t got = OSReadAt(journal, window.data(), want, entry.DataOffset);
        windowStart = entry.DataOffset;
        windowSize = std::max(got, 0);
        if (got < entry.Count) engine.RaiseError(TABRA_READERR, {.Table = journalName});
      }
      data = window.data() + (entry.DataOffset - windowStart);
    }
    {
      TFileSectionGuard guard(*target);
      if (target->Seek(0, entry.Offset) != entry.Offset)
        engine.RaiseError(TABRA_WRITEERR, {.Table = target->GetFileName()});
      target->Write(data, entry.Count);
    }
    PassCrashPoint();
  }
  if (!syncFileSystem) {
    FlushTogether(written);
  } else if (!written.empty() && !OSSyncFileSystem(journal)) {
    engine.SetLastOSError();
    engine.RaiseError(TABRA_WRITEERR, {.Table = written.front()->GetFileName()});
  }
}

// Replays (when complete) or drops a journal held through `handle`, then deletes it; the
// handle is closed in every case.
TJournalRecovery RecoverOpenJournal(TOSHandle handle, const std::string& journalName,
                                    const std::string& directory) {
  struct TCloser {
    TOSHandle Handle;
    ~TCloser() { OSCloseFile(Handle); }
  } closer{handle};
  const int64_t size = OSFileSize(handle);
  if (size < 0) RaiseOSError(journalName);
  TOSJournalSource source(handle, size);
  std::vector<TEntry> entries;
  const bool complete = ParseJournal(source, entries);
  if (source.IOFailed) GetDataEngine().RaiseError(TABRA_READERR, {.Table = journalName});
  if (complete) {
    // Counted before the first write: a reader comparing counts must see any partial replay.
    replayCount.fetch_add(1, std::memory_order_relaxed);
    ReplayEntries(handle, journalName, directory, entries);
  }
  if (!OSDeleteOpenFile(handle, journalName)) RaiseOSError(journalName);
  return complete ? TJournalRecovery::Replayed : TJournalRecovery::Dropped;
}

}  // namespace

void PassJournalCrashPoint() { PassCrashPoint(); }

uint64_t JournalReplayCount() { return replayCount.load(std::memory_order_relaxed); }

std::string JournalFileName(const std::string& directory) {
  const std::string& lockName = GetDataEngine().LockFileName;
  const std::string name =
      ForceFileExt(ExtractFileName(lockName), ExtractFileExt(lockName), kJournalExtension);
  return AddTrailingBackslash(directory) + AnsiLowerCase(name);
}

TJournalRecovery RecoverJournal(const std::string& directory, bool inMemory) {
  if (inMemory) return TJournalRecovery::None;
  const std::string name = JournalFileName(directory);
  if (!OSFileExists(name)) return TJournalRecovery::None;
  const TDataEngine& engine = GetDataEngine();
  // Held means a live writer, or someone replaying a dead writer's journal over tables nobody
  // has locked: either way its tables are not to be read until it lets go.
  for (uint32_t failures = 0;;) {
    const TOSHandle handle = OSOpenFile(name, false, true, false, false);
    if (handle != INVALID_OS_HANDLE)
      return RecoverOpenJournal(handle, name, AddTrailingBackslash(directory));
    const uint32_t error = GetOSError();
    if (error == ERROR_FILE_NOT_FOUND) return TJournalRecovery::None;
    if (error != ERROR_SHARING_VIOLATION) RaiseOSError(name);
    if (++failures > engine.TableTransLockRetryCount) return TJournalRecovery::Held;
    SleepMilliseconds(engine.TableTransLockWaitTime);
  }
}

// --- TKeptRecords ----------------------------------------------------------------------------

TKeptRecords::~TKeptRecords() { Release(); }

void TKeptRecords::Release() {
  for (TRecordImages& chunk : chunks_) GiveBackImageBuffer(std::move(chunk));
  std::vector<TRecordImages>().swap(chunks_);
  starts_.clear();
}

void TKeptRecords::Keep(TRecordImages& images, int64_t at) {
  if (!keeping_) return;
  if (bytes_ + images.size() > kKeepLimit) {
    // Past the limit Apply reads the journal back; the copies so far are no use alone.
    keeping_ = false;
    Release();
    return;
  }
  bytes_ += images.size();
  starts_.push_back(at);
  chunks_.push_back(std::move(images));
  images = TakeImageBuffer();
}

const uint8_t* TKeptRecords::Find(int64_t offset, int32_t count) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  if (after == starts_.begin() || count < 0) return nullptr;
  const size_t i = static_cast<size_t>(after - starts_.begin()) - 1;
  const int64_t inChunk = offset - starts_[i];
  if (inChunk + count > static_cast<int64_t>(chunks_[i].size())) return nullptr;
  return chunks_[i].data() + inChunk;
}

// --- TWriteJournal ---------------------------------------------------------------------------

TWriteJournal::TWriteJournal(const std::string& directory, bool inMemory) {
  if (inMemory) {
    state_ = TState::Done;
    return;
  }
  TDataEngine& engine = GetDataEngine();
  directory_ = AddTrailingBackslash(directory);
  fileName_ = JournalFileName(directory);
  for (uint32_t failures = 0;;) {
    // The name needs to be durable only from the seal on, which syncs the directory with it.
    // Every committer spells it alike, in lower case (JournalFileName).
    handle_ = OSCreateNewFileExact(fileName_, false);
    if (handle_ != INVALID_OS_HANDLE) break;
    uint32_t error = GetOSError();
    if (error == ERROR_ALREADY_EXISTS) {
      const TOSHandle leftover = OSOpenFile(fileName_, false, true, false, false);
      if (leftover != INVALID_OS_HANDLE) {
        RecoverOpenJournal(leftover, fileName_, directory_);
        continue;  // its writer is dead and the journal gone: create ours
      }
      error = GetOSError();
      // Its writer finished meanwhile (tried again, but counted: a name that exists yet
      // cannot be opened, such as a dangling link, must not keep this loop going).
      if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SHARING_VIOLATION;
    }
    if (error != ERROR_SHARING_VIOLATION) RaiseOSError(fileName_);
    if (++failures > engine.TableTransLockRetryCount)
      engine.RaiseError(TABRA_TRANSLOCK, {.Database = RemoveTrailingBackslash(directory_)});
    SleepMilliseconds(engine.TableTransLockWaitTime);
  }
  // The header goes out with the first records (or the trailer): one write less per commit. A
  // death before that leaves an empty journal, incomplete as a torn header would be.
  TJournalHeaderImage header{};
  std::memcpy(header.Signature, kSignature, sizeof kSignature);
  header.Version = kVersion;
  header.Reserved = 0;
  try {
    Gather(&header, sizeof header);
  } catch (...) {
    Release(true);
    throw;
  }
  PassCrashPoint();
}

TWriteJournal::~TWriteJournal() {
  GiveBackImageBuffer(std::move(pending_));
  EndRedirects();
  // A sealed journal is the commit itself now: kept for recovery even when not applied.
  Release(state_ != TState::Sealed);
}

bool TWriteJournal::Release(bool deleteFile) {
  if (handle_ == INVALID_OS_HANDLE) return true;
  const bool deleted = !deleteFile || OSDeleteOpenFile(handle_, fileName_);
  OSCloseFile(handle_);
  handle_ = INVALID_OS_HANDLE;
  state_ = TState::Done;
  return deleted;
}

void TWriteJournal::EndRedirects() {
  for (TEngineFile* file : redirected_) file->Journal = nullptr;
  redirected_.clear();
}

void TWriteJournal::Redirect(TEngineFile& file) {
  if (!Active() || file.InMemory || file.Journal == this) return;
  const std::string fullName = file.GetFileName();
  if (state_ != TState::Open || file.Journal != nullptr ||
      !ValidRecordName(ExtractFileName(fullName)) ||
      NormalDirectory(ExtractFilePath(fullName)) != NormalDirectory(directory_)) {
    GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = fullName});
  }
  redirected_.push_back(&file);
  file.Journal = this;
}

void TWriteJournal::Forget(TEngineFile& file) {
  if (file.Journal == this) file.Journal = nullptr;
  redirected_.erase(std::remove(redirected_.begin(), redirected_.end(), &file), redirected_.end());
  for (TEntry& entry : entries_) {
    if (entry.Target == &file) entry.Target = nullptr;
  }
}

void TWriteJournal::FlushPending() {
  if (pending_.empty()) return;
  const size_t size = pending_.size();
  const int64_t at = end_ - static_cast<int64_t>(size);
  if (OSWriteAt(handle_, pending_.data(), static_cast<int32_t>(size), at) !=
      static_cast<int32_t>(size)) {
    state_ = TState::Broken;
    RaiseOSWriteError();
  }
  kept_.Keep(pending_, at);
  pending_.clear();
}

size_t TWriteJournal::PendingRoom(size_t size) {
  if (pending_.capacity() == 0) pending_ = TakeImageBuffer();
  const size_t at = pending_.size();
  pending_.resize(at + size);
  return at;
}

void TWriteJournal::Gather(const void* data, size_t size) {
  const size_t at = PendingRoom(size);  // before data(): the room may bring the buffer
  std::memcpy(pending_.data() + at, data, size);
  if (state_ == TState::Open) digest_.Update(data, size);
  end_ += static_cast<int64_t>(size);
}

void TWriteJournal::RaiseOSWriteError() {
  TDataEngine& engine = GetDataEngine();
  engine.SetLastOSError();
  engine.RaiseError(TABRA_WRITEERR, {.Table = fileName_});
}

void TWriteJournal::RecordWrite(TEngineFile& file, const void* buffer, int32_t count) {
  // Refused here as the file would refuse it, not later when nothing can be undone.
  if (count > 0 && buffer == nullptr)
    GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = file.GetFileName()});
  uint8_t* data = BeginRecord(file, count);
  if (count > 0) std::memcpy(data, buffer, static_cast<size_t>(count));
  FinishWrite();
}

uint8_t* TWriteJournal::BeginWrite(TEngineFile& file, int32_t count) {
  if (count <= 0) GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = file.GetFileName()});
  return BeginRecord(file, count);
}

uint8_t* TWriteJournal::BeginRecord(TEngineFile& file, int32_t count) {
  TDataEngine& engine = GetDataEngine();
  std::string name = ExtractFileName(file.GetFileName());
  if (count < 0 || file.ReadOnly) engine.RaiseError(TABRA_WRITEERR, {.Table = file.GetFileName()});
  if (state_ != TState::Open || !Active() || begun_.At != kNoRecord)
    engine.RaiseError(TABRA_WRITEERR, {.Table = fileName_});
  // A record with its data must fit one transfer.
  const size_t size = static_cast<size_t>(kRecordHeaderSize) + name.size() + static_cast<size_t>(count);
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    engine.RaiseError(TABRA_WRITEERR, {.Table = file.GetFileName()});
  int64_t position = 0;
  {
    TFileSectionGuard guard(file);
    position = file.Seek(1, 0);
  }
  if (position < 0 || position > kMaxOffset - count)
    engine.RaiseError(TABRA_WRITEERR, {.Table = file.GetFileName()});

  const size_t at = PendingRoom(size);
  std::memcpy(pending_.data() + at + kRecordHeaderSize, name.data(), name.size());
  begun_ = TBegun{at, &file, std::move(name), position, count};
  return pending_.data() + at + kRecordHeaderSize + begun_.Name.size();
}

void TWriteJournal::AbortWrite() {
  if (begun_.At == kNoRecord) return;
  pending_.resize(begun_.At);
  begun_ = TBegun{};
}

void TWriteJournal::FinishWrite() {
  if (begun_.At == kNoRecord) GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = fileName_});
  const TBegun record = std::move(begun_);
  begun_ = TBegun{};
  TEngineFile& file = *record.File;
  const size_t dataSize = static_cast<size_t>(record.Count);
  const size_t size = static_cast<size_t>(kRecordHeaderSize) + record.Name.size() + dataSize;
  uint8_t* image = pending_.data() + record.At;

  TJournalRecordImage header{};
  header.Kind = record.Count > 0 ? kKindWrite : kKindTruncate;
  header.NameLength = static_cast<uint32_t>(record.Name.size());
  header.Offset = record.Position;
  header.Count = record.Count;
  // Name and data lie together after the header's room.
  header.Crc = Crc(Crc(0, &header, kCrcCovered), image + kRecordHeaderSize,
                   record.Name.size() + dataSize);
  // The digest binds the records, their order and their CRCs; each CRC checks its data.
  digest_.Update(&header, sizeof header);
  digest_.Update(record.Name.data(), record.Name.size());
  std::memcpy(image, &header, sizeof header);

  const int64_t dataOffset = end_ + kRecordHeaderSize + static_cast<int64_t>(record.Name.size());
  end_ += static_cast<int64_t>(size);
  // The records gather and go out in large writes; the seal writes what is left before the
  // trailer. A death here leaves the journal incomplete, as a death after a write would.
  if (pending_.size() >= kPendingWriteSize) FlushPending();
  PassCrashPoint();
  entries_.push_back(TEntry{record.Name, record.Position, record.Count, dataOffset, &file});
  const int64_t next = record.Position + record.Count;
  TFileSectionGuard guard(file);
  if (record.Count > 0 && file.Seek(0, next) != next)
    GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = file.GetFileName()});
}

void TWriteJournal::Seal() {
  EndRedirects();
  if (!Active()) return;
  if (state_ != TState::Open || begun_.At != kNoRecord)
    GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = fileName_});
  TJournalTrailerImage trailer{};
  trailer.Kind = kKindTrailer;
  trailer.Reserved = 0;
  trailer.RecordCount = static_cast<int64_t>(entries_.size());
  trailer.Position = end_;
  const TDigest digest = digest_.Final();
  std::memcpy(trailer.Digest, digest.data(), digest.size());
  state_ = TState::Sealing;
  // The trailer goes out with the last records, in one write (a crash point).
  Gather(&trailer, sizeof trailer);
  FlushPending();
  PassCrashPoint();
  // A journal without records changes nothing, on disk or not: nothing to make durable.
  if (entries_.empty()) {
    state_ = TState::Sealed;
    return;
  }
  // The commit point: the journal's bytes, size and name on disk (the name was not synced when
  // the journal was made). The journal's sync and its directory's need no order between them,
  // only both done before Apply writes a table: they are issued together.
  syncFileSystem_ = GetDataEngine().CommitSync == TCommitSync::FileSystem &&
                    OSIsLocalFileSystem(handle_);
  const bool synced =
      syncFileSystem_ ? OSSyncFileSystem(handle_)
                      : OSFlushTogether({TOSSync{handle_, {}}, TOSSync{INVALID_OS_HANDLE, fileName_}});
  if (!synced) {
    state_ = TState::Broken;
    RaiseOSWriteError();
  }
  state_ = TState::Sealed;
}

void TWriteJournal::ReserveRoom() {
  struct TGrowth {
    TEngineFile* File;
    int64_t Before;  // the file's size now
    int64_t Size;    // after the records so far
    int64_t Peak;    // the largest it gets
  };
  std::vector<TGrowth> files;
  for (const TEntry& entry : entries_) {
    if (entry.Target == nullptr) continue;
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const TGrowth& g) { return g.File == entry.Target; });
    if (it == files.end()) {
      const int64_t size = entry.Target->GetFileSize();
      files.push_back(TGrowth{entry.Target, size, size, size});
      it = files.end() - 1;
    }
    it->Size = entry.Count > 0 ? std::max(it->Size, entry.Offset + entry.Count) : entry.Offset;
    it->Peak = std::max(it->Peak, it->Size);
  }
  size_t reserved = 0;
  while (reserved < files.size() &&
         (files[reserved].Peak <= files[reserved].Before ||
          files[reserved].File->Reserve(files[reserved].Peak, files[reserved].Before))) {
    ++reserved;
  }
  if (reserved == files.size()) return;
  // No room: the commit is taken back before any byte of it reached a table. The files get
  // their sizes back (a shrink needs no room) and the journal goes, its removal synced, so
  // that no later recovery applies it; only then is the failure reported.
  TDataEngine& engine = GetDataEngine();
  engine.SetLastOSError();
  const std::string failed = files[reserved].File->GetFileName();
  bool undone = true;
  for (size_t i = 0; i < reserved; ++i) {
    if (files[i].Peak > files[i].Before)
      undone = files[i].File->Truncate(files[i].Before) && undone;
  }
  if (undone && OSDeleteOpenFile(handle_, fileName_)) dropped_ = true;
  // Not dropped: the journal stays sealed, and a later recovery finishes the commit.
  Release(false);
  engine.RaiseError(TABRA_WRITEERR, {.Table = failed});
}

void TWriteJournal::Apply() {
  if (!Active()) return;
  if (state_ != TState::Sealed) GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = fileName_});
  ReserveRoom();
  try {
    ReplayEntries(handle_, fileName_, directory_, entries_, &kept_, syncFileSystem_);
  } catch (...) {
    Release(false);  // complete and kept: the next recovery finishes the commit
    throw;
  }
  // The removal of a journal without records need not be durable: should it come back, its
  // replay writes nothing.
  if (!OSDeleteOpenFile(handle_, fileName_, !entries_.empty())) {
    const int32_t code = GetDataEngine().SetLastOSError();
    Release(false);
    GetDataEngine().RaiseError(static_cast<uint16_t>(code), {.Table = fileName_});
  }
  // Deleted, the removal synced: nothing waits on the handle now, and no name leads anyone else
  // to the file. Its last close frees the journal's blocks, which waits for the device where
  // freed blocks are discarded: that close is left to a worker, off the commit's path.
  OSCloseFileLater(handle_);
  handle_ = INVALID_OS_HANDLE;
  state_ = TState::Done;
}

void TWriteJournal::Commit() {
  Seal();
  Apply();
}

// --- Reading ---------------------------------------------------------------------------------

bool ParseJournal(TJournalSource& source, std::vector<TEntry>& entries) {
  entries.clear();
  const int64_t size = source.Size();
  if (size < kHeaderSize + kTrailerSize) return false;
  TJournalHeaderImage header;
  if (!source.ReadAt(&header, sizeof header, 0)) return false;
  const uint32_t version = header.Version.Get();
  if (std::memcmp(header.Signature, kSignature, sizeof kSignature) != 0 ||
      (version != kVersion && version != kVersionWholeDigest) || header.Reserved.Get() != 0) {
    return false;
  }
  const bool digestData = version == kVersionWholeDigest;
  const int64_t trailerAt = size - kTrailerSize;
  TJournalTrailerImage trailer;
  if (!source.ReadAt(&trailer, sizeof trailer, trailerAt)) return false;
  const int64_t recordCount = trailer.RecordCount;
  // Each record takes at least its header and a one-byte name.
  if (trailer.Kind.Get() != kKindTrailer || trailer.Reserved.Get() != 0 ||
      trailer.Position.Get() != trailerAt || recordCount < 0 ||
      recordCount > (trailerAt - kHeaderSize) / (kRecordHeaderSize + 1)) {
    return false;
  }

  TMD5Context digest;
  digest.Update(&header, sizeof header);
  std::vector<uint8_t> chunk(kReadChunk);
  int64_t at = kHeaderSize;
  while (at < trailerAt) {
    if (trailerAt - at < kRecordHeaderSize) return false;
    TJournalRecordImage record;
    if (!source.ReadAt(&record, sizeof record, at)) return false;
    at += kRecordHeaderSize;
    const uint32_t kind = record.Kind;
    const uint32_t nameLength = record.NameLength;
    const int64_t offset = record.Offset;
    const int32_t count = record.Count;
    if (kind != kKindWrite && kind != kKindTruncate) return false;
    if (nameLength < 1 || nameLength > kMaxNameLength || offset < 0 || count < 0) return false;
    if (kind == kKindWrite ? (count < 1 || offset > kMaxOffset - count) : count != 0) return false;
    if (trailerAt - at < static_cast<int64_t>(nameLength) + count) return false;

    std::string name(nameLength, '\0');
    if (!source.ReadAt(name.data(), static_cast<int32_t>(nameLength), at)) return false;
    if (!ValidRecordName(name)) return false;
    at += nameLength;
    uint32_t crc = Crc(Crc(0, &record, kCrcCovered), name.data(), name.size());
    digest.Update(&record, sizeof record);
    digest.Update(name.data(), name.size());
    const int64_t dataOffset = at;
    for (int32_t left = count; left > 0;) {
      const int32_t piece = std::min(left, kReadChunk);
      if (!source.ReadAt(chunk.data(), piece, at)) return false;
      crc = Crc(crc, chunk.data(), static_cast<size_t>(piece));
      if (digestData) digest.Update(chunk.data(), static_cast<size_t>(piece));
      at += piece;
      left -= piece;
    }
    if (crc != record.Crc.Get()) return false;
    if (static_cast<int64_t>(entries.size()) >= recordCount) return false;
    entries.push_back(TEntry{std::move(name), offset, count, dataOffset, nullptr});
  }
  if (static_cast<int64_t>(entries.size()) != recordCount) return false;
  const TDigest expected = digest.Final();
  return std::memcmp(expected.data(), trailer.Digest, expected.size()) == 0;
}

}  // namespace tb
