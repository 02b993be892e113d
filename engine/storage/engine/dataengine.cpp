// The engine object: life cycle, lock layout, sessions, the shared file table and error raising.
// The cipher operations are in enginecrypto.cpp.
//
// Lock layout, all values signed 64-bit, counted down from the top T (0xFFFFFFFF, or
// 0x7FFFFFFFFFFFFFFF with LargeFileSupport):
//
//   RANGE                                        USE
//   [T - 65,535, T - 1]                          the lock file's directory range
//   TransLockBase - N            (N = 1..4,096)  transaction byte of table slot N
//   TableLockBase - N * 65,535   (65,535 bytes)  read/write range of table slot N
//   TableLockBase - 268,431,360                  start of all table ranges together
//   T - n                        (data files)    lock byte of record n
//   [T - MaxRecordCount, T - 1]  (data files)    whole-table record range
//   SemaphoreLockBase - n        (n = 1..1,024)  semaphore n
//
// with TransLockBase = T - 65,535 and TableLockBase = TransLockBase - 4,096.
#include "engine/storage/engine/dataengine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/storage/convert/pathnames.h"
#include "engine/storage/convert/patterns.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/engine/enginelocale.h"
#include "engine/storage/engine/parkedfiles.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/ostext.h"
#include "platform/rtl/random.h"
#include "platform/rtl/strutils.h"

namespace tb {

constinit thread_local int32_t TDataEngine::LastOSError = 0;
constinit thread_local int32_t TDataEngine::LastSocketError = 0;
constinit thread_local uint32_t TDataEngine::LastSystemError = 0;

// The same text in every build: table headers written under it stay readable whatever
// signature an installation configures.
const char* const TDataEngine::DefaultSignature = "TABRA_SIG";

namespace {

constexpr int32_t kNotFound = -static_cast<int32_t>(TABRA_OSENOENT);
constexpr int32_t kAccessDenied = -static_cast<int32_t>(TABRA_OSEACCES);
constexpr size_t kMaxShortString = 255;

// Blanks and control characters around a name do not belong to it.
int CompareFileName(std::string_view a, std::string_view b) {
  return CompareTextShort(Trim(a), Trim(b));
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

std::string ExtractFileName(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  return path.substr(i);
}

// Both kinds of separator mean the same in engine names.
std::string NormalizeSeparators(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

TErrorItems CutItems(const TErrorItems& items) {
  TErrorItems cut = items;
  for (std::string* s : {&cut.Server, &cut.User, &cut.Field, &cut.Index, &cut.Message,
                         &cut.Procedure, &cut.Event}) {
    if (s->size() > kMaxShortString) s->resize(kMaxShortString);
  }
  // A path keeps its last part, the file or folder it names.
  for (std::string* s : {&cut.Database, &cut.Table}) {
    if (s->size() <= kMaxShortString) continue;
    if (s->find_first_of("\\/") != std::string::npos)
      *s = ShortenedPath(*s, kMaxShortString);
    else
      s->resize(kMaxShortString);
  }
  return cut;
}

}  // namespace

TDataEngine::TDataEngine() {
  EngineSignature = DefaultSignature;
  SignatureDigest = MD5DigestString(EngineSignature);
  DefaultSignatureDigest = SignatureDigest;
}

TDataEngine::~TDataEngine() {
  // Sessions go first: closing their tables still finds the file objects they use.
  FreeSessions();
  Stop();
}

void TDataEngine::SetEngineSignature(const std::string& signature) {
  EngineSignature = signature.substr(0, kMaxShortString);
  SignatureDigest = MD5DigestString(EngineSignature);
}

// --- Life cycle ---------------------------------------------------------------------------

void TDataEngine::Start(const std::string& lockFileName) {
  // Sessions of this engine are local; nothing here can serve remote clients.
  if (ServerMode) RaiseError(TABRA_REMOTEINVREQUEST, {.Server = GetComputerNameStr()});

  // Random read-lock bytes of the lock file draw from the runtime's one generator.
  Randomize();
  IsWindows95 = GetOSPlatform() == 1 && GetOSVersionNumber() == 4.0;
  LockFileName = lockFileName.substr(0, kMaxShortString);

  int64_t top;
  if (LargeFileSupport) {
    MaxFileSize = 128'000'000'000;
    MaxRecordCount = 1'000'000'000;
    top = 0x7FFFFFFFFFFFFFFF;
  } else {
    MaxFileSize = 4'000'000'000;
    MaxRecordCount = 200'000'000;
    top = 0xFFFFFFFF;
  }
  LockRegionTop = top;
  RecordLockTop = top;
  DirectoryLockSize = 65535;
  TableSlotCount = 4096;
  TableReadLockSize = 65535;
  TableLockSize = 65535;
  AllTablesLockSize = TableSlotCount * TableLockSize;
  RecordLockSize = MaxRecordCount;
  TransLockBase = top - DirectoryLockSize;
  TableLockBase = TransLockBase - TableSlotCount;
  SemaphoreLockBase = top - RecordLockSize;
  MaxSemaphores = 1024;

  try {
    LoadCustomFunctions();
  } catch (...) {
    FreeCustomFunctions();
    throw;
  }
  Active = true;
}

void TDataEngine::Stop() {
  FreeCustomFunctions();
  {
    TCritSectionGuard guard(physicalLock_);
    physicalFiles_.clear();
  }
  TParkedFiles::Instance().Clear();
  {
    TCritSectionGuard guard(memoryLock_);
    memoryFiles_.clear();
  }
  Active = false;
}

void TDataEngine::LoadCustomFunctions() {
  if (!Hooks.OnLoadCustomFunctions) return;
  Hooks.OnLoadCustomFunctions(CustomFunctions, MaxCustomFunctions);
  if (CustomFunctions.size() > MaxCustomFunctions) CustomFunctions.resize(MaxCustomFunctions);
}

// --- Sessions -----------------------------------------------------------------------------

TSessionBase* TDataEngine::AddSession(std::unique_ptr<TSessionBase> session) {
  TCritSectionGuard guard(sessionsLock_);
  sessions_.push_back(std::move(session));
  return sessions_.back().get();
}

void TDataEngine::FreeSession(TSessionBase* session) {
  TCritSectionGuard guard(sessionsLock_);
  auto it = std::find_if(sessions_.begin(), sessions_.end(),
                         [session](const auto& s) { return s.get() == session; });
  if (it == sessions_.end()) return;
  // Out of the list before it is destroyed, so that its destructor sees a consistent list.
  std::unique_ptr<TSessionBase> doomed = std::move(*it);
  sessions_.erase(it);
  doomed.reset();
}

void TDataEngine::FreeSessions() {
  TCritSectionGuard guard(sessionsLock_);
  while (!sessions_.empty()) {
    std::unique_ptr<TSessionBase> doomed = std::move(sessions_.back());
    sessions_.pop_back();
    doomed.reset();
  }
}

size_t TDataEngine::SessionCount() {
  TCritSectionGuard guard(sessionsLock_);
  return sessions_.size();
}

// --- Shared file table --------------------------------------------------------------------

std::vector<std::unique_ptr<TBaseFile>>& TDataEngine::FileList(bool inMemory) {
  return inMemory ? memoryFiles_ : physicalFiles_;
}

TCriticalSection& TDataEngine::FileListLock(bool inMemory) {
  return inMemory ? memoryLock_ : physicalLock_;
}

bool TDataEngine::FindFile(const std::string& name, bool inMemory, int& index) {
  TCritSectionGuard guard(FileListLock(inMemory));
  const auto& list = FileList(inMemory);
  int low = 0;
  int high = static_cast<int>(list.size()) - 1;
  index = 0;
  while (low <= high) {
    int probe = (low + high) / 2;
    int c = CompareFileName(list[probe]->Name(), name);
    if (c == 0) {
      index = probe;
      return true;
    }
    if (c < 0) {
      low = probe + 1;
      index = std::min(probe + 1, static_cast<int>(list.size()));
    } else {
      high = probe - 1;
      index = probe;
    }
  }
  return false;
}

bool TDataEngine::FileExists(const std::string& name, bool inMemory) {
  int index;
  if (FindFile(name, inMemory, index)) return true;
  return !inMemory && OSFileExists(name);
}

bool TDataEngine::FileKeptInProcess(const std::string& name) {
  TCritSectionGuard guard(FileListLock(false));
  int index;
  return FindFile(name, false, index) && FileList(false)[index]->HoldsContents();
}

int32_t TDataEngine::CreateFile(const std::string& name, const TFileOptions& options,
                                TBaseFile*& file) {
  const bool inMemory = options.InMemory;
  file = nullptr;
  TCritSectionGuard guard(FileListLock(inMemory));
  // A handle kept from before would stand for the file this creation replaces.
  if (!inMemory) TParkedFiles::Instance().Drop(name);
  auto& list = FileList(inMemory);
  int index;
  if (FindFile(name, inMemory, index)) {
    TBaseFile* f = list[index].get();
    if (f->HandleCount() > 0) return kAccessDenied;
    f->Exclusive = true;
    f->Temporary = options.Temporary;
    f->Hidden = options.Hidden;
    f->NoSync = options.NoSync;
    f->Unnamed = options.Unnamed;
    int32_t result = f->CreateHandle();
    if (result > 0) file = f;
    return result;
  }
  std::unique_ptr<TBaseFile> f;
  if (inMemory) {
    f = std::make_unique<TMemoryFile>(*this);
  } else if (options.MemoryFirst && GetSpillLimit() > 0) {
    f = std::make_unique<TSpillFile>(*this, GetSpillLimit());
  } else {
    f = std::make_unique<TPhysicalFile>(*this);
  }
  f->SetName(name);
  f->Exclusive = true;
  f->Temporary = options.Temporary;
  f->Hidden = options.Hidden;
  f->NoSync = options.NoSync;
  f->Unnamed = options.Unnamed;
  int32_t result = f->CreateHandle();
  if (result > 0) {
    file = f.get();
    list.insert(list.begin() + index, std::move(f));
  }
  return result;
}

int32_t TDataEngine::OpenFile(const std::string& name, const TFileOptions& options,
                              bool& readOnly, bool& forcedReadOnly, TBaseFile*& file) {
  const bool inMemory = options.InMemory;
  file = nullptr;
  TCritSectionGuard guard(FileListLock(inMemory));
  auto& list = FileList(inMemory);
  int index;
  if (FindFile(name, inMemory, index)) {
    TBaseFile* f = list[index].get();
    if (f->HandleCount() == 0) {
      f->Exclusive = options.Exclusive;
      f->Temporary = options.Temporary;
      f->Hidden = options.Hidden;
    } else if (f->Exclusive || options.Exclusive) {
      return kAccessDenied;
    }
    // A further handle keeps the first opener's exclusive, temporary and hidden flags and the
    // access of the operating-system handle.
    f->ReadOnly = readOnly;
    int32_t result = f->OpenHandle();
    readOnly = f->ReadOnly;
    forcedReadOnly = f->ReadOnlyAttribute;
    if (result > 0) file = f;
    return result;
  }
  // An in-memory file exists only while it is in the list.
  if (inMemory) return kNotFound;
  auto f = std::make_unique<TPhysicalFile>(*this);
  f->SetName(name);
  f->Exclusive = options.Exclusive;
  f->Temporary = options.Temporary;
  f->Hidden = options.Hidden;
  f->ReadOnly = readOnly;
  int32_t result = f->OpenHandle();
  readOnly = f->ReadOnly;
  forcedReadOnly = f->ReadOnlyAttribute;
  if (result > 0) {
    file = f.get();
    list.insert(list.begin() + index, std::move(f));
  }
  return result;
}

int32_t TDataEngine::CloseFile(TBaseFile* file, bool inMemory, int32_t handle) {
  TCritSectionGuard guard(FileListLock(inMemory));
  auto& list = FileList(inMemory);
  auto it = std::find_if(list.begin(), list.end(),
                         [file](const auto& f) { return f.get() == file; });
  if (it == list.end() || file->HandleCount() == 0) return kNotFound;
  file->CloseHandle(handle);
  if (file->HandleCount() == 0) {
    // An in-memory file keeps its contents until it is deleted or the engine stops.
    if (file->Temporary) {
      file->Delete();
      list.erase(it);
    } else if (!inMemory && !file->HoldsContents()) {
      list.erase(it);
    }
  }
  return 0;
}

int32_t TDataEngine::RenameFile(const std::string& oldName, bool inMemory,
                                const std::string& newName, bool noSync) {
  TCritSectionGuard guard(FileListLock(inMemory));
  if (!inMemory) {
    TParkedFiles::Instance().Drop(oldName);
    TParkedFiles::Instance().Drop(newName);
  }
  auto& list = FileList(inMemory);
  int index;
  if (FindFile(newName, inMemory, index)) return kAccessDenied;
  if (FindFile(oldName, inMemory, index)) {
    if (list[index]->HandleCount() > 0) return kAccessDenied;
    if (noSync) list[index]->NoSync = true;
    int32_t result = list[index]->Rename(newName);
    if (result == 0) {
      std::unique_ptr<TBaseFile> moved = std::move(list[index]);
      list.erase(list.begin() + index);
      FindFile(moved->Name(), inMemory, index);
      list.insert(list.begin() + index, std::move(moved));
    }
    return result;
  }
  if (inMemory) return kNotFound;
  TPhysicalFile scratch(*this);
  scratch.SetName(oldName);
  scratch.NoSync = noSync;
  return scratch.Rename(newName);
}

int32_t TDataEngine::DeleteFile(const std::string& name, bool inMemory, bool noSync) {
  TCritSectionGuard guard(FileListLock(inMemory));
  if (!inMemory) TParkedFiles::Instance().Drop(name);
  auto& list = FileList(inMemory);
  int index;
  if (FindFile(name, inMemory, index)) {
    if (list[index]->HandleCount() > 0) return kAccessDenied;
    if (noSync) list[index]->NoSync = true;
    int32_t result = list[index]->Delete();
    list.erase(list.begin() + index);
    return result;
  }
  if (inMemory) return kNotFound;
  TPhysicalFile scratch(*this);
  scratch.SetName(name);
  scratch.NoSync = noSync;
  return scratch.Delete();
}

void TDataEngine::GetFileList(bool inMemory, const std::string& mask,
                              std::vector<std::string>& list, bool withExtension) {
  list.clear();
  if (!inMemory) {
    ListFiles(list, mask, withExtension);
    return;
  }
  const std::string normalizedMask = NormalizeSeparators(mask);
  TCritSectionGuard guard(memoryLock_);
  for (const auto& f : memoryFiles_) {
    if (!WildcardMatch(NormalizeSeparators(f->Name()), normalizedMask, false, false, "")) {
      continue;
    }
    std::string fileName = ExtractFileName(f->Name());
    list.push_back(withExtension ? fileName : StripFileExt(fileName, ""));
  }
}

std::string TDataEngine::ThreadIdDigits(int64_t threadId) {
  uint64_t magnitude = threadId < 0 ? 0 - static_cast<uint64_t>(threadId)
                                    : static_cast<uint64_t>(threadId);
  char digits[24];
  auto end = std::to_chars(std::begin(digits), std::end(digits), magnitude).ptr;
  return std::string(digits, std::min<ptrdiff_t>(end - digits, 5));
}

std::string TDataEngine::GetUniqueFileName(const std::string& directory,
                                           const std::string& extension, bool inMemory) {
  // An empty directory stays empty rather than becoming the file system's root.
  std::string prefix = AddTrailingBackslash(directory) + ThreadIdDigits(GetThreadIdValue());
  for (uint64_t n = 0;; ++n) {
    std::string name = prefix + std::to_string(n) + extension;
    if (!FileExists(name, inMemory)) return name;
  }
}

// --- Errors -------------------------------------------------------------------------------

void TDataEngine::RaiseError(uint16_t code, const TErrorItems& items, int32_t line,
                             int32_t column) {
  RaiseWordedError(code, {}, items, line, column);
}

void TDataEngine::RaiseWordedError(uint16_t code, const std::string& text,
                                   const TErrorItems& items, int32_t line, int32_t column) {
  TErrorContext context;
  context.Code = code;
  context.OSError = OSErrorNumber(LastSystemError);
  context.SocketError = LastSocketError;
  context.Items = CutItems(items);
  context.Line = line;
  context.Column = column;
  context.Text = text;
  // A write that failed for want of room says so, whichever write it was (a table, a journal,
  // a scratch file, the creation of a file): the message item is the cause the error's text
  // tells (engerror.h), worked out from the whole name.
  if (code == TABRA_WRITEERR && items.Message.empty() && IsDiskFullError(LastSystemError))
    context.Items.Message = DiskFullCause(items.Table, IsFileSizeLimitError(LastSystemError));
  // So does a file whose path the system refused as too long: no cut name stands in for it.
  if (code == TABRA_WRITEERR && items.Message.empty() && IsNameTooLongError(LastSystemError))
    context.Items.Message = kPathTooLongCause;
  // An error without a code of its own tells the system's number: the error makes it its message
  // item (engerror.h).
  LastOSError = 0;
  LastSocketError = 0;
  LastSystemError = 0;
  throw ETabraEngineError(context);
}

void TDataEngine::RaiseRenamed(const ETabraEngineError& error, const std::string& database,
                               const std::string& table) {
  TErrorContext context = error.Context();
  context.Items.Database = database;
  context.Items.Table = table;
  context.Items = CutItems(context.Items);
  throw ETabraEngineError(context);
}

std::string TDataEngine::DiskFullCause(const std::string& name, bool sizeLimit) {
  // A file's folder is named by its own last part, so that the cause names a folder also where
  // the file's path does not travel (a server's reply names its files without their paths). A
  // folder (named with its trailing separator) is the error's own name.
  const size_t slash = name.find_last_of("/\\");
  const bool folderNamed = slash != std::string::npos && slash + 1 == name.size();
  if (sizeLimit) {
    return folderNamed ? "a file in it reached the size limit this process may write"
                       : "the file reached the size limit this process may write";
  }
  const std::string folder =
      slash == std::string::npos || folderNamed
          ? std::string()
          : ExtractBareName(std::string_view(name).substr(0, slash + 1), {});
  if (folder.empty()) return "the disk holding it is full";
  return "the disk holding its folder '" + folder + "' is full";
}

void TDataEngine::RaiseWriteError(const std::string& fileName, const std::string& database) {
  RaiseError(TABRA_WRITEERR, {.Database = database, .Table = fileName});
}

void TDataEngine::Warn(const std::string& text) {
  if (Hooks.OnWarning) {
    try {
      Hooks.OnWarning(text);
      return;
    } catch (...) {
      // A log that fails is no reason to fail the work it tells of: the standard error has it.
    }
  }
  std::fprintf(stderr, "Tabra: %s\n", text.c_str());
}

int32_t TDataEngine::SetLastOSError() {
  LastSystemError = GetOSError();
  LastOSError = OSErrorToEngineError(LastSystemError);
  return LastOSError;
}

std::string TDataEngine::TableVersionText(uint8_t version) {
  static const char* const kTexts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  return version < std::size(kTexts) ? kTexts[version] : "";
}

namespace {
// The process's engine object with its locale list, which is loaded once, before anything can
// read it.
struct TProcessEngine {
  TDataEngine Engine;
  TProcessEngine() { LoadLocales(Engine); }
};
}  // namespace

TDataEngine& GetDataEngine() {
  static TProcessEngine process;
  return process.Engine;
}

}  // namespace tb
