#include "engine/core/table/tableswap.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/table/tabledatabase.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/engine/scratchtables.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Layout: signature (8), phase (1), keep-backup flag (1), work name length (2, little-endian),
// work name, target name length (2), target name, MD5 of everything from the flag on (16).
constexpr char kSignature[8] = {'T', 'B', 'S', 'W', 'A', 'P', '\x01', '\0'};
constexpr int64_t kPhaseOffset = 8;
constexpr uint8_t kPhaseBuilding = 0;  // rolled back: the work table may be unfinished
constexpr uint8_t kPhaseSealed = 1;    // rolled forward; the work table has no BLOB file
constexpr uint8_t kPhaseSealedBlob = 2;  // rolled forward; the work table has a BLOB file
constexpr uint8_t kPhaseRestoreIndex = 3;  // the index file's backup goes back over it
constexpr size_t kMaxName = 255;
constexpr int64_t kMaxJournalSize = 8 + 2 + 2 * (2 + kMaxName) + 16;
// A rename or delete refused because another process has the file open for a moment (an
// opener about to see the journal and let go) is tried again, up to about ten seconds.
constexpr int kShareRetries = 2000;
constexpr uint32_t kShareWaitMs = 5;

constexpr size_t kData = 0, kBlob = 2;

struct TSwapFiles {
  std::string Work[3], Target[3], Backup[3];
};

TSwapFiles FilesOf(const std::string& directory, const std::string& work,
                   const std::string& target) {
  const TDataEngine& e = GetDataEngine();
  const std::string* normal[3] = {&e.TableDataExtension, &e.TableIndexExtension,
                                  &e.TableBlobExtension};
  const std::string* backup[3] = {&e.TableDataBackupExtension, &e.TableIndexBackupExtension,
                                  &e.TableBlobBackupExtension};
  TSwapFiles f;
  for (size_t i = 0; i < 3; ++i) {
    f.Work[i] = directory + work + *normal[i];
    f.Target[i] = directory + target + *normal[i];
    f.Backup[i] = directory + target + *backup[i];
  }
  return f;
}

std::string BareName(const std::string& tableName) {
  return AnsiLowerCase(ExtractBareFileName(tableName, GetDataEngine().TableDataExtension));
}

// One component of the journal's own directory: a journal never names a file elsewhere.
bool ValidBareName(std::string_view name) {
  if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

void PutName(std::vector<uint8_t>& image, const std::string& name) {
  const auto length = static_cast<uint16_t>(name.size());
  image.push_back(static_cast<uint8_t>(length & 0xFF));
  image.push_back(static_cast<uint8_t>(length >> 8));
  image.insert(image.end(), name.begin(), name.end());
}

std::vector<uint8_t> JournalImage(bool keepBackup, const std::string& work,
                                  const std::string& target, uint8_t phase = kPhaseBuilding) {
  std::vector<uint8_t> image(kSignature, kSignature + sizeof kSignature);
  image.push_back(phase);
  image.push_back(keepBackup ? 1 : 0);
  PutName(image, work);
  PutName(image, target);
  TMD5Context digest;
  digest.Update(image.data() + kPhaseOffset + 1, image.size() - kPhaseOffset - 1);
  const TDigest sum = digest.Final();
  image.insert(image.end(), sum.begin(), sum.end());
  return image;
}

struct TParsedJournal {
  uint8_t Phase = kPhaseBuilding;
  bool KeepBackup = false;
  std::string Work, Target;
};

// False for a journal that is incomplete (its writer died while writing it) or not one.
bool ParseJournalImage(const std::vector<uint8_t>& image, TParsedJournal& parsed) {
  size_t at = kPhaseOffset + 2;
  if (image.size() < at + 16 || std::memcmp(image.data(), kSignature, sizeof kSignature) != 0)
    return false;
  const auto takeName = [&](std::string& name) {
    if (image.size() < at + 2) return false;
    const size_t length = image[at] | static_cast<size_t>(image[at + 1]) << 8;
    at += 2;
    if (image.size() < at + length) return false;
    name.assign(reinterpret_cast<const char*>(image.data() + at), length);
    at += length;
    return ValidBareName(name);
  };
  if (!takeName(parsed.Work) || !takeName(parsed.Target) || image.size() != at + 16) return false;
  TMD5Context digest;
  digest.Update(image.data() + kPhaseOffset + 1, at - kPhaseOffset - 1);
  const TDigest sum = digest.Final();
  if (std::memcmp(sum.data(), image.data() + at, sum.size()) != 0) return false;
  parsed.Phase = image[kPhaseOffset];
  parsed.KeepBackup = image[kPhaseOffset + 1] != 0;
  return parsed.Phase <= kPhaseRestoreIndex && image[kPhaseOffset + 1] <= 1;
}

[[noreturn]] void RaiseOSError(const std::string& name) {
  TDataEngine& engine = GetDataEngine();
  engine.RaiseError(static_cast<uint16_t>(engine.SetLastOSError()), {.Table = name});
}

// A failure of this process's own swap files (its journal, the work table's files at the seal)
// is told as the table's: those files are the swap's passing business, and their cause (a full
// disk in their folder) is the table's too.
[[noreturn]] void RaiseForTable(uint16_t code, const std::string& file, const std::string& table) {
  try {
    GetDataEngine().RaiseError(code, {.Table = file});
  } catch (const ETabraEngineError& e) {
    GetDataEngine().RaiseRenamed(e, {}, table);
  }
}

[[noreturn]] void RaiseOSErrorForTable(const std::string& file, const std::string& table) {
  RaiseForTable(static_cast<uint16_t>(GetDataEngine().SetLastOSError()), file, table);
}

// Runs a file operation of the engine (0 or a negative error), trying a refusal for sharing
// again for a while.
template <class F>
void WithShareRetries(const std::string& name, F&& operation) {
  for (int attempt = 0;; ++attempt) {
    const int32_t result = operation();
    if (result == 0) return;
    if (result != -TABRA_OSEACCES || attempt == kShareRetries)
      GetDataEngine().RaiseError(static_cast<uint16_t>(-result), {.Table = name});
    SleepMilliseconds(kShareWaitMs);
  }
}

bool Exists(const std::string& name, bool inMemory) {
  return GetDataEngine().FileExists(name, inMemory);
}

void Rename(const std::string& from, const std::string& to, bool inMemory, bool noSync) {
  WithShareRetries(from, [&] { return GetDataEngine().RenameFile(from, inMemory, to, noSync); });
  PassJournalCrashPoint();
}

void DeleteIfExists(const std::string& name, bool inMemory, bool noSync = false) {
  if (!Exists(name, inMemory)) return;
  WithShareRetries(name, [&] { return GetDataEngine().DeleteFile(name, inMemory, noSync); });
  PassJournalCrashPoint();
}

void DeleteWorkFiles(const TSwapFiles& files, bool inMemory, bool noSync = false) {
  for (const std::string& name : files.Work) DeleteIfExists(name, inMemory, noSync);
}

// Step 3, from wherever a previous attempt stopped.
void RollForward(const TSwapFiles& files, bool workHasBlob, bool keepBackup, bool inMemory,
                 bool noSync = false) {
  for (size_t i = kData; i <= kBlob; ++i) {
    if (Exists(files.Work[i], inMemory)) {
      if (Exists(files.Target[i], inMemory))
        Rename(files.Target[i], files.Backup[i], inMemory, noSync);
      Rename(files.Work[i], files.Target[i], inMemory, noSync);
    } else if (i == kBlob && !workHasBlob && Exists(files.Target[i], inMemory)) {
      // The new table has no BLOB file: the old one's goes with the other old files.
      Rename(files.Target[i], files.Backup[i], inMemory, noSync);
    }
  }
  if (!keepBackup)
    for (const std::string& name : files.Backup) DeleteIfExists(name, inMemory, noSync);
}

// The index file's backup replaces the index file (once: afterwards there is no backup).
void RestoreIndexFile(const TSwapFiles& files, bool inMemory) {
  const size_t index = 1;
  if (!Exists(files.Backup[index], inMemory)) return;
  DeleteIfExists(files.Target[index], inMemory);
  Rename(files.Backup[index], files.Target[index], inMemory, false);
}

// Creates the table's journal (never over one) with `image`, synced; 11013 while another
// process holds one. Returns its handle.
TOSHandle CreateJournal(const std::string& directory, const std::string& table,
                        const std::vector<uint8_t>& image) {
  RecoverTableSwap(directory, table);
  const std::string name = TableSwapJournalName(directory, table);
  const TOSHandle handle = OSCreateNewFile(name);
  if (handle == INVALID_OS_HANDLE) {
    if (GetOSError() == ERROR_ALREADY_EXISTS || GetOSError() == ERROR_SHARING_VIOLATION)
      GetDataEngine().RaiseError(TABRA_OSEACCES, {.Table = table});
    RaiseOSErrorForTable(name, table);
  }
  if (OSWriteAt(handle, image.data(), static_cast<int32_t>(image.size()), 0) !=
          static_cast<int32_t>(image.size()) ||
      !OSFlush(handle)) {
    GetDataEngine().SetLastOSError();
    OSDeleteOpenFile(handle, name);
    OSCloseFile(handle);
    RaiseForTable(TABRA_WRITEERR, name, table);
  }
  PassJournalCrashPoint();
  return handle;
}

// Makes sure the work table's bytes are on disk before the journal says they are to be used.
void SyncFiles(const std::string (&names)[3], const std::string& table) {
  for (const std::string& name : names) {
    if (!OSFileExists(name)) continue;
    const TOSHandle handle = OSOpenFile(name, false, false, false, false);
    if (handle == INVALID_OS_HANDLE) RaiseOSErrorForTable(name, table);
    const bool flushed = OSFlush(handle);
    if (!flushed) GetDataEngine().SetLastOSError();
    OSCloseFile(handle);
    if (!flushed) RaiseForTable(TABRA_WRITEERR, name, table);
  }
}

}  // namespace

std::string TableSwapJournalName(const std::string& directory, const std::string& tableName) {
  return directory + BareName(tableName) + ".swj";
}

void RecoverTableSwap(const std::string& directory, const std::string& tableName) {
  const std::string name = TableSwapJournalName(directory, tableName);
  // The common case: one existence check. The journal is written under this one spelling.
  if (!OSFileExistsExact(name)) return;
  const TOSHandle handle = OSOpenFile(name, false, true, false, false);
  if (handle == INVALID_OS_HANDLE) {
    const uint32_t error = GetOSError();
    if (error == ERROR_FILE_NOT_FOUND) return;  // its writer finished meanwhile
    if (error == ERROR_SHARING_VIOLATION)
      GetDataEngine().RaiseError(TABRA_OSEACCES, {.Table = tableName});
    RaiseOSError(name);
  }
  auto close = ScopeExit([&] { OSCloseFile(handle); });
  const int64_t size = OSFileSize(handle);
  if (size < 0) RaiseOSError(name);
  std::vector<uint8_t> image(static_cast<size_t>(std::min(size, kMaxJournalSize + 1)));
  if (!image.empty() &&
      OSReadAt(handle, image.data(), static_cast<int32_t>(image.size()), 0) !=
          static_cast<int32_t>(image.size()))
    GetDataEngine().RaiseError(TABRA_READERR, {.Table = name});
  TParsedJournal parsed;
  if (ParseJournalImage(image, parsed)) {
    if (parsed.Target != BareName(tableName))
      GetDataEngine().RaiseError(TABRA_READERR, {.Table = name});
    const TSwapFiles files = FilesOf(directory, parsed.Work, parsed.Target);
    if (parsed.Phase == kPhaseBuilding) {
      DeleteWorkFiles(files, false);
    } else if (parsed.Phase == kPhaseRestoreIndex) {
      RestoreIndexFile(files, false);
    } else {
      RollForward(files, parsed.Phase == kPhaseSealedBlob, parsed.KeepBackup, false);
    }
  }
  // An incomplete journal: its writer died writing it, before any work file was made.
  if (!OSDeleteOpenFile(handle, name)) RaiseOSError(name);
}

TTableSwap::TTableSwap(TTableDatabase& db, std::string workName, std::string target,
                       bool keepBackup)
    : db_(db),
      workName_(BareName(workName)),
      target_(BareName(target)),
      keepBackup_(keepBackup) {
  if (db_.IsMemory()) return;
  scratch_ = IsScratchTable(target_);
  if (scratch_) {
    // A dead process's journal of the table is still finished first.
    RecoverTableSwap(db_.Path(), target_);
    SetScratchTable(workName_, true);
    return;
  }
  handle_ = CreateJournal(db_.Path(), target_, JournalImage(keepBackup_, workName_, target_));
}

TTableSwap::~TTableSwap() {
  if (!finished_) RollBack();
  if (scratch_) SetScratchTable(workName_, false);
}

void TTableSwap::RollBack() noexcept {
  const TSwapFiles files = FilesOf(db_.Path(), workName_, target_);
  if (sealed_ && handle_ >= 0) {
    // A sealed journal says "roll forward": it must say "roll back" before any work file goes,
    // or a kill in between would leave the next opener half a work table to move in. When it
    // cannot be rewritten, everything stays for the next opener, who finishes the swap.
    const uint8_t phase = kPhaseBuilding;
    if (OSWriteAt(handle_, &phase, 1, kPhaseOffset) != 1 || !OSFlush(handle_)) {
      OSCloseFile(handle_);
      handle_ = -1;
      return;
    }
  }
  bool removed = false;
  SwallowError([&] {
    DeleteWorkFiles(files, db_.IsMemory(), scratch_);
    removed = true;
  });
  if (handle_ < 0) return;
  // Work files that could not go stay named in the journal: the next opener removes them.
  if (removed) OSDeleteOpenFile(handle_, TableSwapJournalName(db_.Path(), target_));
  OSCloseFile(handle_);
  handle_ = -1;
}

void TTableSwap::Seal() {
  const TSwapFiles files = FilesOf(db_.Path(), workName_, target_);
  const bool inMemory = db_.IsMemory();
  if (!inMemory && !scratch_) SyncFiles(files.Work, target_);
  // The older backups make room for the ones this swap leaves.
  for (const std::string& name : files.Backup) DeleteIfExists(name, inMemory, scratch_);
  if (!inMemory && !scratch_) {
    const uint8_t phase = Exists(files.Work[kBlob], false) ? kPhaseSealedBlob : kPhaseSealed;
    if (OSWriteAt(handle_, &phase, 1, kPhaseOffset) != 1 || !OSFlush(handle_)) {
      GetDataEngine().SetLastOSError();
      RaiseForTable(TABRA_WRITEERR, TableSwapJournalName(db_.Path(), target_), target_);
    }
    PassJournalCrashPoint();
  }
  sealed_ = true;
}

void TTableSwap::Swap() {
  if (!sealed_) GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = target_});
  finished_ = true;  // from here on the swap is rolled forward, never back
  const TSwapFiles files = FilesOf(db_.Path(), workName_, target_);
  const bool inMemory = db_.IsMemory();
  const bool workHasBlob = Exists(files.Work[kBlob], inMemory);
  auto letGo = ScopeExit([&] {
    // A swap that failed part-way keeps its journal for the next opener to finish.
    if (handle_ >= 0) OSCloseFile(handle_);
    handle_ = -1;
  });
  RollForward(files, workHasBlob, keepBackup_, inMemory, scratch_);
  if (handle_ >= 0) {
    const std::string name = TableSwapJournalName(db_.Path(), target_);
    if (!OSDeleteOpenFile(handle_, name)) RaiseOSError(name);
    PassJournalCrashPoint();
  }
}

TIndexRebuildGuard::TIndexRebuildGuard(TTableDatabase& db, std::string table)
    : db_(db), table_(BareName(table)) {
  if (db_.IsMemory()) return;
  const TSwapFiles files = FilesOf(db_.Path(), table_, table_);
  SyncFiles(files.Backup, table_);
  handle_ = CreateJournal(db_.Path(), table_,
                          JournalImage(false, table_, table_, kPhaseRestoreIndex));
}

TIndexRebuildGuard::~TIndexRebuildGuard() {
  if (committed_) {
    if (handle_ >= 0) OSCloseFile(handle_);
    return;
  }
  bool restored = false;
  SwallowError([&] {
    RestoreIndexFile(FilesOf(db_.Path(), table_, table_), db_.IsMemory());
    restored = true;
  });
  if (handle_ < 0) return;
  // A copy that could not go back stays named in the journal: the next opener puts it back.
  if (restored) OSDeleteOpenFile(handle_, TableSwapJournalName(db_.Path(), table_));
  OSCloseFile(handle_);
}

void TIndexRebuildGuard::Commit() {
  const TSwapFiles files = FilesOf(db_.Path(), table_, table_);
  if (handle_ >= 0) SyncFiles(files.Target, table_);
  // The copy goes first: a journal without its copy restores nothing.
  committed_ = true;
  DeleteIfExists(files.Backup[1], db_.IsMemory());
  if (handle_ < 0) return;
  const std::string name = TableSwapJournalName(db_.Path(), table_);
  if (!OSDeleteOpenFile(handle_, name)) {
    const int32_t code = GetDataEngine().SetLastOSError();
    OSCloseFile(handle_);
    handle_ = -1;
    GetDataEngine().RaiseError(static_cast<uint16_t>(code), {.Table = name});
  }
  OSCloseFile(handle_);
  handle_ = -1;
  PassJournalCrashPoint();
}

}  // namespace tb
