// The process-wide engine object: settings, lock layout, the shared file tables, sessions,
// error raising, signature and cipher operations.
//
// There is one TDataEngine per process, reached through GetDataEngine(). Settings, the lock
// layout and the hooks are written only while the engine is inactive and read without locks.
// Each list has its own critical section, held for the whole of an operation on it; a file
// object's own sections are taken inside a list's section, never the other way round.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/compression.h"
#include "engine/storage/engine/datalocale.h"
#include "engine/storage/engine/enginehooks.h"
#include "engine/storage/engine/filecopy.h"
#include "platform/os/critsect.h"

namespace tb {

class TBaseFile;

// Base of the engine sessions kept in the session list; the sessions themselves live in the
// core layer. The engine owns them.
class TSessionBase {
public:
  virtual ~TSessionBase() = default;
};

// A cipher context made by TDataEngine::CryptoInit (the built-in Blowfish or a hook's own).
class TCipherContext {
public:
  virtual ~TCipherContext() = default;
  virtual size_t Size() const = 0;
};

// Replaceable cipher steps; when unset the built-in Blowfish runs.
struct TCryptoHooks {
  std::function<std::unique_ptr<TCipherContext>(const void* key, size_t keyLength)> OnCryptoInit;
  std::function<void(TCipherContext&, uint8_t block[8])> OnEncryptBlock;
  std::function<void(TCipherContext&, uint8_t block[8])> OnDecryptBlock;
  std::function<void(TCipherContext&)> OnCryptoReset;
};

// How a commit makes the journal, then the table files it wrote, durable (journal.h).
enum class TCommitSync : uint8_t {
  // fdatasync of the journal and fsync of its directory; then fdatasync of each table file.
  // Right on every file system, local or shared.
  PerFile,
  // One syncfs of the journal's file system for each of the two steps where that file system
  // is local (OSIsLocalFileSystem); PerFile elsewhere.
  FileSystem,
};

class TDataEngine {
public:
  TDataEngine();
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // --- Life cycle ---------------------------------------------------------------------
  // Computes the lock layout and size limits and makes the engine active. Server mode is
  // refused with an engine error (this engine runs local sessions only).
  void Start(const std::string& lockFileName);
  // Frees the custom functions and every file object (in-memory tables are discarded).
  void Stop();
  void SetEngineSignature(const std::string& signature);
  void EnterGlobalLock() { GlobalLock.Enter(); }
  void LeaveGlobalLock() { GlobalLock.Leave(); }

  // --- Sessions -----------------------------------------------------------------------
  // Takes ownership of a session made by the core layer and appends it to the list.
  TSessionBase* AddSession(std::unique_ptr<TSessionBase> session);
  // Frees the session when it is in the list; otherwise nothing.
  void FreeSession(TSessionBase* session);
  // Frees every session, last first.
  void FreeSessions();
  size_t SessionCount();

  // --- Shared file table --------------------------------------------------------------
  // Names compare trimmed and without regard to case. Results: a positive handle id, 0, or a
  // negative engine error code (-11010 missing, -11013 access denied, or a mapped OS error).
  bool FindFile(const std::string& name, bool inMemory, int& index);
  bool FileExists(const std::string& name, bool inMemory);
  // A disk file of that name lives in this process only: it is listed and keeps its contents
  // itself (a scratch file in memory, or spilled to a file without a name).
  bool FileKeptInProcess(const std::string& name);
  // How a file of the table is created or opened, by name: `OpenFile(name, {.InMemory = true,
  // .Exclusive = true}, ...)`. A further handle of a listed file keeps the first opener's flags.
  struct TFileOptions {
    bool InMemory = false;
    bool Temporary = false;  // deleted when its last handle closes
    bool Hidden = false;
    bool Exclusive = false;  // OpenFile: no other handle at the same time (CreateFile always)
    // CreateFile: a scratch file of this process (a temporary table's, kept past its creating
    // handle), whose name need not survive a crash: the directory is not synced.
    bool NoSync = false;
    // CreateFile: a new disk file gets its name only when published (TBaseFile::Publish), with
    // its contents on disk; its creation is not synced to the directory (the caller does that
    // once, after publishing).
    bool Unnamed = false;
    // CreateFile of a disk file: a scratch file of this process whose bytes stay in memory
    // until it grows past the spill limit (spillfile.h), then move to a disk file that vanishes
    // with the process. The name is taken among the disk files all the same.
    bool MemoryFirst = false;
  };
  int32_t CreateFile(const std::string& name, const TFileOptions& options, TBaseFile*& file);
  int32_t OpenFile(const std::string& name, const TFileOptions& options, bool& readOnly,
                   bool& forcedReadOnly, TBaseFile*& file);
  int32_t CloseFile(TBaseFile* file, bool inMemory, int32_t handle);
  // noSync: a scratch file (a work table that no crash need keep): the renaming and the
  // removal are not synced to the directory.
  int32_t RenameFile(const std::string& oldName, bool inMemory, const std::string& newName,
                     bool noSync = false);
  int32_t DeleteFile(const std::string& name, bool inMemory, bool noSync = false);
  void GetFileList(bool inMemory, const std::string& mask, std::vector<std::string>& list,
                   bool withExtension);
  // A name in `directory` (a "\" is added when missing) that does not exist yet: the first five
  // digits of the thread id, then 0, 1, 2, ..., then the extension.
  std::string GetUniqueFileName(const std::string& directory, const std::string& extension,
                                bool inMemory);
  // The first five decimal digits of the absolute value of a thread id.
  static std::string ThreadIdDigits(int64_t threadId);

  // --- Errors ---------------------------------------------------------------------------
  // Records the context (with this thread's last socket error and the system's number of its
  // last failed call, which are then reset) and throws ETabraEngineError.
  [[noreturn]] void RaiseError(uint16_t code, const TErrorItems& items = {}, int32_t line = 0,
                               int32_t column = 0);
  // The same with the message as the error's source worded it (empty: built from the code).
  // A write error (9218) raised without a message item, after a system error that says there
  // is no room for the file (SetLastOSError), gets DiskFullCause of its file as its message
  // item: the cause its text tells (engerror.h). An unknown operating system error (11047)
  // without a message item gets the system's error number as its message item, which its text
  // shows.
  [[noreturn]] void RaiseWordedError(uint16_t code, const std::string& text,
                                     const TErrorItems& items, int32_t line = 0,
                                     int32_t column = 0);
  // `error` raised again naming another file: its code, system error, cause and the rest of
  // its items kept, its database and table items replaced. For a caller that knows which file
  // the user must hear of where the error names one of its passing work files.
  [[noreturn]] void RaiseRenamed(const ETabraEngineError& error, const std::string& database,
                                 const std::string& table);
  // 9218 naming `fileName` (and `database` when given); a name with a trailing separator names
  // a folder (a file without a name in it). Like every write error it tells, when the failure
  // was a full disk, that the disk holding it is full (RaiseWordedError).
  [[noreturn]] void RaiseWriteError(const std::string& fileName, const std::string& database = {});
  // The cause of a write error when there is no room for `name`: "the disk holding it is full"
  // for a folder (a name with its trailing separator), "the disk holding its folder '<last part
  // of the folder>' is full" for a file; with `sizeLimit` (the file reached the process's
  // file-size limit, not a full disk) "the file reached the size limit this process may write",
  // and for a folder "a file in it reached ...".
  static std::string DiskFullCause(const std::string& name, bool sizeLimit = false);
  // Maps this thread's last system error to an engine code, stores it as LastOSError (and the
  // system error as LastSystemError) and returns it.
  int32_t SetLastOSError();
  // Something the engine met and went on from that whoever runs the process should learn of:
  // to Hooks.OnWarning (a server's log), else a line on the standard error.
  void Warn(const std::string& text);
  static bool IsValidTableVersion(uint8_t version) { return version <= 6; }
  static std::string TableVersionText(uint8_t version);

  // Last failed file operation's engine code and last socket error, per thread (reset to 0 by
  // the next error raised by that thread, which takes the socket error).
  static constinit thread_local int32_t LastOSError;
  static constinit thread_local int32_t LastSocketError;
  // The system error behind LastOSError (the classic number of osfile.h), reset with it: the
  // next error raised takes its errno (OSErrorNumber) and tells whether there was no room.
  static constinit thread_local uint32_t LastSystemError;

  // --- Custom SQL functions ------------------------------------------------------------
  // Asks the load hook, when set, to fill CustomFunctions (at most MaxCustomFunctions).
  void LoadCustomFunctions();
  void FreeCustomFunctions() { CustomFunctions.clear(); }

  // --- Compression and full-text words (compression.cpp) --------------------------------
  // The compressed form of the input at level 0..9 (OnCompress or zlib); raises 15001.
  std::vector<uint8_t> CompressBuffer(const void* input, size_t length, int level);
  // The data a compressed buffer holds (OnDecompress or zlib); raises 15002, also when it
  // would be longer than `limit` bytes (checked while inflating: memory stays bounded).
  std::vector<uint8_t> DecompressBuffer(const void* input, size_t length,
                                        size_t limit = SIZE_MAX);
  // Appends the default stop words (in their order) and sets both default character sets.
  void GetDefaultTextIndexParams(std::vector<std::string>& stopWords, TCharSet& spaceChars,
                                 TCharSet& includeChars);
  // Splits `text` into full-text words, see compression.cpp. Empties `words` first.
  void ParseTextIndexWords(const std::string& tableName, const std::string& fieldName,
                           bool wildcard, bool countMode, const TCharSet& includeChars,
                           const TCharSet& spaceChars, TTextIndexWords& words,
                           std::string_view text);
  // The text to index: `text` itself without a filter (or when it raises), else a view of
  // `storage`, which then holds the filtered text.
  std::string_view DoTextIndexFilter(const std::string& tableName, const std::string& fieldName,
                                     std::string_view text, std::string& storage);
  // Whether the word goes into the index; true without a filter or when it raises.
  bool DoTextIndexTokenFilter(const std::string& tableName, const std::string& fieldName,
                              const std::string& word);

  // --- Copy, backup and restore of whole files (filecopy.cpp, format in filecopy.h) -------
  // Each returns 0 or the negative engine code of the create or open of the second file;
  // read, write and (de)compression failures raise. Each holds the I/O guard of every file
  // object it uses for its whole run.
  int32_t CopyToFile(TBaseFile& source, int32_t sourceHandle, int progressStep,
                     const TCopyProgressEvent& progress, void* userData, int level,
                     const std::string& destinationName, bool inMemory);
  int32_t CopyFromFile(TBaseFile& destination, int32_t destinationHandle, int progressStep,
                       const TCopyProgressEvent& progress, void* userData,
                       const std::string& sourceName, bool inMemory);
  int32_t BackupToFile(TBaseFile& source, int32_t sourceHandle, int progressStep,
                       const TCopyProgressEvent& progress, void* userData, int level,
                       TBaseFile& backup, int32_t backupHandle);
  int32_t RestoreFromFile(TBaseFile& destination, int32_t destinationHandle, int progressStep,
                          const TCopyProgressEvent& progress, void* userData,
                          int64_t uncompressedLength, TBaseFile& backup, int32_t backupHandle);
  int32_t SkipInBackupFile(TBaseFile& backup, int32_t backupHandle, int64_t uncompressedLength);

  // --- Ciphers (hooks or the built-in Blowfish) -----------------------------------------
  std::unique_ptr<TCipherContext> CryptoInit(const void* key, size_t keyLength);
  // Whole 8-byte blocks in order, tail left as it is; the context is reset afterwards.
  void EncryptBuffer(TCipherContext& context, void* buffer, int64_t length);
  void DecryptBuffer(TCipherContext& context, void* buffer, int64_t length);
  void EncryptBlock(TCipherContext& context, uint8_t block[8]);
  void DecryptBlock(TCipherContext& context, uint8_t block[8]);
  void CryptoReset(TCipherContext& context);

  // --- State ----------------------------------------------------------------------------
  bool Active = false;
  bool ServerMode = false;
  bool IsWindows95 = false;
  TCriticalSection GlobalLock;

  // Signature identifying files, streams and frames written by this engine.
  static const char* const DefaultSignature;
  std::string EngineSignature;
  TDigest SignatureDigest{};
  TDigest DefaultSignatureDigest{};

  // Settings (defaults as the engine has always had them).
  std::string TableDataExtension = ".dat";
  std::string TableIndexExtension = ".idx";
  std::string TableBlobExtension = ".blb";
  std::string TableDataBackupExtension = ".dbk";
  std::string TableIndexBackupExtension = ".ibk";
  std::string TableBlobBackupExtension = ".bbk";
  std::string TableDataUpgradeExtension = ".dup";
  std::string TableIndexUpgradeExtension = ".iup";
  std::string TableBlobUpgradeExtension = ".bup";
  std::string TableDataTempExtension = ".dat";
  std::string TableIndexTempExtension = ".idx";
  std::string TableBlobTempExtension = ".blb";
  int32_t MaxTableDataBufferSize = 32768;
  int32_t MaxTableDataBufferCount = 8192;
  int32_t MaxTableIndexBufferSize = 65536;
  int32_t MaxTableIndexBufferCount = 8192;
  int32_t MaxTableBlobBufferSize = 32768;
  int32_t MaxTableBlobBufferCount = 8192;
  uint16_t TableReadLockWaitTime = 3;
  uint16_t TableReadLockRetryCount = 32768;
  uint16_t TableWriteLockWaitTime = 3;
  uint16_t TableWriteLockRetryCount = 32768;
  uint16_t TableTransLockWaitTime = 3;
  uint16_t TableTransLockRetryCount = 32768;
  uint16_t TableMaxReadLockCount = 100;
  bool LargeFileSupport = false;
  uint8_t TableFilterIndexThreshhold = 1;
  bool CreateTempTablesInDatabase = false;
  std::string LockFileName = "tabra.lck";
  // How a commit makes its files durable (journal.h). The default syncs file by file, which
  // holds on every file system.
  TCommitSync CommitSync = TCommitSync::PerFile;

  // Limits and lock layout, valid after the first Start.
  int64_t MaxFileSize = 0;
  int32_t MaxRecordCount = 0;
  int64_t LockRegionTop = 0;
  int64_t RecordLockTop = 0;
  int64_t DirectoryLockSize = 0;
  int64_t TableSlotCount = 0;
  int64_t TableReadLockSize = 0;
  int64_t TableLockSize = 0;
  int64_t AllTablesLockSize = 0;
  int64_t RecordLockSize = 0;
  int64_t TransLockBase = 0;
  int64_t TableLockBase = 0;
  int64_t SemaphoreLockBase = 0;
  int64_t MaxSemaphores = 0;

  TCryptoHooks CryptoHooks;
  TEngineHooks Hooks;
  // Filled by LoadCustomFunctions when the engine starts, emptied when it stops.
  std::vector<TCustomFunctionDef> CustomFunctions;
  // Locales the engine offers, entry 0 "ANSI Standard" (enginelocale.h). Filled once by
  // LoadLocales right after the engine object is made, read without locks afterwards.
  std::vector<std::unique_ptr<TDataLocale>> Locales;

private:
  std::vector<std::unique_ptr<TBaseFile>>& FileList(bool inMemory);
  TCriticalSection& FileListLock(bool inMemory);

  std::vector<std::unique_ptr<TBaseFile>> physicalFiles_;  // sorted by name; guarded by physicalLock_
  TCriticalSection physicalLock_;
  std::vector<std::unique_ptr<TBaseFile>> memoryFiles_;    // sorted by name; guarded by memoryLock_
  TCriticalSection memoryLock_;
  std::vector<std::unique_ptr<TSessionBase>> sessions_;    // guarded by sessionsLock_
  TCriticalSection sessionsLock_;
};

// The engine object of this process, created on first use.
TDataEngine& GetDataEngine();

}  // namespace tb
