// Engine files: the shared file objects (on disk or in memory) and the handle objects through
// which tables, lock files and backup files reach them.
//
// There is exactly one TBaseFile per file name and kind in the process, kept by the engine's
// file table (TDataEngine). Every TEngineFile opened on that name shares it. All handles of a
// disk file share one position (kept here; transfers are positioned reads and writes); each
// handle of an in-memory file keeps its own position.
//
// Locking: the I/O guard covers handle bookkeeping and every read, write, seek and size query;
// a caller that seeks and then transfers holds it across both (EnterFileSection). The in-memory
// kind's range list has its own guard so that range locks never wait for I/O; the disk kind
// checks its range list under the I/O guard and adds an OS lock for other processes.
#pragma once

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/engine/filecopy.h"
#include "engine/storage/engine/keptimages.h"
#include "platform/os/critsect.h"
#include "platform/os/osfile.h"
#include "platform/os/osparked.h"

namespace tb {

class TDataEngine;
class TWriteJournal;

// One locked byte range of a file object: [Start, End], End = Start + Length - 1.
struct TRangeLock {
  int64_t Start;
  int64_t End;
  int64_t Length;
};

// One open handle of a file object.
struct THandleRecord {
  int32_t Id;
  int64_t Position;
};

class TBaseFile {
public:
  explicit TBaseFile(TDataEngine& engine);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  virtual int64_t GetSize() = 0;
  // Creates (disk: replaces any existing file) and registers a handle: id or negative code.
  virtual int32_t CreateHandle() = 0;
  // Opens (disk: the OS file on the first handle only) and registers a handle.
  virtual int32_t OpenHandle() = 0;
  virtual void CloseHandle(int32_t id) = 0;
  virtual int32_t Rename(const std::string& newName) = 0;
  virtual int32_t Delete() = 0;
  // Bytes transferred; -1 when a disk transfer fails. Write of 0 bytes sets the end of file.
  virtual int32_t Read(int32_t id, void* buffer, int32_t count) = 0;
  virtual int32_t Write(int32_t id, const void* buffer, int32_t count) = 0;
  virtual bool Flush() = 0;
  // A file created with Unnamed: its contents synced to disk, then its name given to it (a
  // crash leaves either no such file or the whole synced one). Any other file: synced to disk.
  virtual bool Publish() { return Flush(); }
  // Origin 0 from the start, 1 from the current position, 2 from the end.
  virtual int64_t Seek(int32_t id, int origin, int64_t offset) = 0;
  virtual bool LockRange(int64_t length, int64_t offset) = 0;
  virtual bool UnlockRange(int64_t length, int64_t offset) = 0;
  // Locks a range over one-byte ranges its caller holds already (`held`: their offsets,
  // ascending), which become part of it: one lock instead of thousands for the OS to keep.
  // False, changing nothing, when another range of this object overlaps it or the OS refuses.
  virtual bool AbsorbRange(int64_t length, int64_t offset, const std::vector<int64_t>& held) = 0;
  // Releases such a range but for the one-byte ranges at `kept` (inside it, ascending), which
  // stay locked on their own.
  virtual bool SplitRange(int64_t length, int64_t offset, const std::vector<int64_t>& kept) = 0;
  // Whether the object itself holds the file's bytes, with nothing on disk to reopen: such an
  // object of the disk list stays listed without handles until it is deleted.
  virtual bool HoldsContents() const { return false; }
  // Block images a closing table object leaves for the next user of the file (keptimages.h):
  // kept in place of any set kept before, within the process budget; the kinds that keep none
  // let them go. TakeImages hands the set over (empty when none is kept).
  virtual void KeepImages(TKeptImages&& images) { images.Clear(); }
  virtual TKeptImages TakeImages() { return {}; }

  void EnterFileSection() { ioGuard_.Enter(); }
  void LeaveFileSection() { ioGuard_.Leave(); }
  void EnterLockSection() { lockGuard_.Enter(); }
  void LeaveLockSection() { lockGuard_.Leave(); }
  int FindHandle(int32_t id) const;
  // The locked range that starts at `start`; nil when none does.
  const TRangeLock* FindRange(int64_t start) const;

  TDataEngine& Engine() const { return engine_; }
  const std::string& Name() const { return Name_; }
  void SetName(const std::string& name);
  int HandleCount() const { return static_cast<int>(handles_.size()); }

  bool Exclusive = false;
  bool ReadOnly = false;
  bool ReadOnlyAttribute = false;
  bool Temporary = false;
  bool Hidden = false;
  // A scratch file of this process: neither its creation nor its removal is synced to the
  // directory.
  bool NoSync = false;
  // Whether a sync keeps anything: a scratch file of this process (a result, a report's work
  // table) or a temporary one is gone after a crash whatever reached the disk.
  bool Durable() const { return !NoSync && !Temporary; }
  // CreateHandle: the new file gets its name only at Publish, where the file system allows;
  // its creation is never synced to the directory (the creator syncs it once, after Publish).
  bool Unnamed = false;

protected:
  int32_t RegisterHandle();  // under the I/O guard
  void UnregisterHandle(int32_t id);
  // The range-list algorithm: fails on any overlap, else inserts.
  bool AddRange(int64_t length, int64_t offset);
  // Removes the range that starts at offset (length not compared).
  bool RemoveRange(int64_t offset);
  // The list side of AbsorbRange: whether every range overlapping the new one is in `held`,
  // and then replacing them by it.
  bool CanAbsorb(int64_t length, int64_t offset, const std::vector<int64_t>& held) const;
  void Absorb(int64_t length, int64_t offset, const std::vector<int64_t>& held);
  // The list side of SplitRange: the range at `offset` replaced by the one-byte `kept`.
  void Split(int64_t offset, const std::vector<int64_t>& kept);
  // The range operations of a file no other process reaches: the list alone, under the lock
  // guard (the in-memory kind and the spilling scratch file).
  bool LockInList(int64_t length, int64_t offset);
  bool UnlockInList(int64_t offset);
  bool AbsorbInList(int64_t length, int64_t offset, const std::vector<int64_t>& held);
  bool SplitInList(int64_t length, int64_t offset, const std::vector<int64_t>& kept);

  TDataEngine& engine_;
  TCriticalSection ioGuard_;
  TCriticalSection lockGuard_;
  std::string Name_;
  // By Start. A transaction holds a lock for every record it touched, so this list can hold
  // many thousands of ranges: searches and changes must stay logarithmic.
  std::map<int64_t, TRangeLock> ranges_;
  std::vector<THandleRecord> handles_;
  int32_t lastHandleId_ = 0;
};

class TPhysicalFile final : public TBaseFile {
public:
  explicit TPhysicalFile(TDataEngine& engine);
  ~TPhysicalFile() override;

  int64_t GetSize() override;
  int32_t CreateHandle() override;
  int32_t OpenHandle() override;
  void CloseHandle(int32_t id) override;
  int32_t Rename(const std::string& newName) override;
  int32_t Delete() override;
  int32_t Read(int32_t id, void* buffer, int32_t count) override;
  int32_t Write(int32_t id, const void* buffer, int32_t count) override;
  bool Flush() override;
  bool Publish() override;
  // OSReserve: room for the file to grow to `size` bytes, its size now that (`current`: its
  // size as just read under the writer's locks, or -1).
  bool Reserve(int64_t size, int64_t current = -1);
  // The OS handle Flush syncs, for a committer that syncs several files at once; invalid while
  // the file is not open. Read without the I/O guard: its caller keeps the file open.
  TOSHandle OSHandle() const { return os_; }
  int64_t Seek(int32_t id, int origin, int64_t offset) override;
  bool LockRange(int64_t length, int64_t offset) override;
  bool UnlockRange(int64_t length, int64_t offset) override;
  bool AbsorbRange(int64_t length, int64_t offset, const std::vector<int64_t>& held) override;
  bool SplitRange(int64_t length, int64_t offset, const std::vector<int64_t>& kept) override;
  void KeepImages(TKeptImages&& images) override;
  TKeptImages TakeImages() override;

private:
  // The bytes of the file's first reads (header, then what follows it), kept with the handle
  // between users (parkedfiles.h): Recording them after an open, a Candidate handed back with a
  // kept handle until the header read from disk equals its header, Kept while it does (reads
  // behind the header are answered from them), Off after a write or a header that differs.
  enum class TPrefix : uint8_t { Off, Recording, Candidate, Kept };
  // Read under the I/O guard while the prefix is not Off.
  int32_t ReadThroughPrefix(uint8_t* buffer, int32_t count);
  // A read of [at, at + n) from disk that overlaps the kept header: the prefix goes when it
  // differs.
  void CheckPrefixHeader(int64_t at, const uint8_t* bytes, int32_t n);
  void ForgetPrefix();
  // The last handle went: the OS handle is kept in the pool when it may be, else closed.
  void ParkOrClose();

  TOSHandle os_ = INVALID_OS_HANDLE;
  bool unnamed_ = false;  // created Unnamed and not yet published
  int64_t position_ = 0;  // the one position all handles share
  bool readOnlyAsked_ = false;  // what the first opener asked for
  bool stamped_ = false;        // stamp_ holds the file's stamp of the last open
  TOSFileStamp stamp_;
  TPrefix prefixState_ = TPrefix::Off;
  std::vector<uint8_t> prefix_;
  int64_t prefixHeader_ = 0;
  // Left by the last table object that closed the file (KeepImages); they go with the handle
  // into the pool and come back with it.
  TKeptImages images_;
};

class TMemoryFile final : public TBaseFile {
public:
  static constexpr int64_t PageSize = 65536;

  explicit TMemoryFile(TDataEngine& engine);
  ~TMemoryFile() override;

  int64_t GetSize() override;
  int32_t CreateHandle() override;
  int32_t OpenHandle() override;
  void CloseHandle(int32_t id) override;
  int32_t Rename(const std::string& newName) override;
  int32_t Delete() override;
  int32_t Read(int32_t id, void* buffer, int32_t count) override;
  int32_t Write(int32_t id, const void* buffer, int32_t count) override;
  bool Flush() override;
  int64_t Seek(int32_t id, int origin, int64_t offset) override;
  bool LockRange(int64_t length, int64_t offset) override;
  bool UnlockRange(int64_t length, int64_t offset) override;
  bool AbsorbRange(int64_t length, int64_t offset, const std::vector<int64_t>& held) override;
  bool SplitRange(int64_t length, int64_t offset, const std::vector<int64_t>& kept) override;

  // Rounded up to whole pages, never shrinks; 0 frees every page.
  void SetCapacity(int64_t bytes);
  int64_t Capacity() const { return capacity_; }

private:
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
};

// A handle on a shared file object, owned by one user (a table's buffered file, a lock file, a
// backup file). Failures are raised as engine errors naming the file.
class TEngineFile {
public:
  TEngineFile() = default;
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  virtual std::string GetFileName() const { return FileName; }
  virtual void Open();
  virtual void Close();
  virtual void CreateFile();
  void DeleteFile();
  void RenameFile(const std::string& newName);
  // Whole-file copies through the engine's copy routines (format in filecopy.h); this file is
  // the source (CopyToFile, BackupToFile) or the destination (CopyFromFile, RestoreFromFile)
  // and must be open. A create or open failure of the named file raises with that name.
  void CopyToFile(int progressStep, const TCopyProgressEvent& progress, void* userData,
                  int level, const std::string& destinationName, bool destinationInMemory);
  void CopyFromFile(int progressStep, const TCopyProgressEvent& progress, void* userData,
                    const std::string& sourceName, bool sourceInMemory);
  void BackupToFile(int progressStep, const TCopyProgressEvent& progress, void* userData,
                    int level, TEngineFile& backup);
  void RestoreFromFile(int progressStep, const TCopyProgressEvent& progress, void* userData,
                       int64_t uncompressedLength, TEngineFile& backup);
  // This file is the backup: moves past one entry of `uncompressedLength` bytes.
  void SkipInBackupFile(int64_t uncompressedLength);
  // Bytes read; short reads raise 9217 unless acceptShort.
  int32_t Read(void* buffer, int32_t count, bool acceptShort = false);
  // Raises 9218 unless all bytes were written. While a journal is set, the bytes (or the
  // truncate of a 0-byte write) go to the journal at the current position instead, and the
  // position advances as if they had been written.
  void Write(const void* buffer, int32_t count);
  // Nothing while a journal is set: the journal syncs the file when it applies the writes.
  void FlushFile();
  // Room for the file to grow to `size` bytes before it is written there (a disk file's size
  // becomes `size`; see OSReserve); false, the size unchanged, when there is none. True for an
  // in-memory file. `current`: the size GetFileSize has just answered under the writer's locks
  // (saves the OS a second look), or -1.
  bool Reserve(int64_t size, int64_t current = -1);
  // Sets the file's end at `size`; false when that fails.
  bool Truncate(int64_t size);
  // A file created Unnamed gets its name with its contents on disk; any other is flushed.
  // Raises 9218 on failure.
  void Publish();
  int64_t Seek(int origin, int64_t offset);
  int64_t GetFileSize();
  bool Exists();
  bool SetRangeLock(bool lock, int64_t length, int64_t offset);
  // TBaseFile::AbsorbRange and SplitRange through this handle; False when closed.
  bool AbsorbRangeLock(int64_t length, int64_t offset, const std::vector<int64_t>& held);
  bool SplitRangeLock(int64_t length, int64_t offset, const std::vector<int64_t>& kept);
  void EnterFileSection();
  void LeaveFileSection();

  TBaseFile* File() const { return file_; }
  int32_t Handle() const { return handle_; }
  bool IsOpen() const { return open_; }

  std::string FileName;
  bool InMemory = false;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool ReadOnlyAttribute = false;
  bool Temporary = false;
  bool Hidden = false;
  // A scratch file (TDataEngine::TFileOptions::NoSync): created and deleted unsynced.
  bool NoSync = false;
  // CreateFile: named only at Publish (TDataEngine::TFileOptions::Unnamed).
  bool Unnamed = false;
  // CreateFile: a scratch file kept in memory until it grows large (TFileOptions::MemoryFirst).
  bool MemoryFirst = false;
  // The journal that takes this handle's writes while a commit runs (journal.h); null otherwise.
  // Set and cleared by that journal only.
  TWriteJournal* Journal = nullptr;

private:
  [[noreturn]] void RaiseFileError(int32_t negativeCode);
  // The attached file object; a file that is not open raises `code` (9217 or 9218).
  TBaseFile& OpenFileObject(uint16_t code);

  TBaseFile* file_ = nullptr;
  int32_t handle_ = 0;
  bool open_ = false;
};

// Holds a file object's I/O guard across a seek and the transfer that follows.
class TFileSectionGuard {
public:
  explicit TFileSectionGuard(TEngineFile& f) : f_(f) { f_.EnterFileSection(); }
  ~TFileSectionGuard() { f_.LeaveFileSection(); }
  TFileSectionGuard(const TFileSectionGuard&) = delete;
  TFileSectionGuard& operator=(const TFileSectionGuard&) = delete;

private:
  TEngineFile& f_;
};

}  // namespace tb
