// The write journal of a database directory: a commit's writes to all its table files reach
// the disk together or not at all, even when the process or the machine dies during the commit.
//
// A commit redirects the writes of its table files into the journal, seals the journal, applies
// it to the files and deletes it. Killed before the seal, the journal is incomplete and the
// files are untouched; killed after it, the journal is complete and replaying it finishes the
// commit. Replaying is idempotent: every record says which bytes to put where, never how to
// change what is there.
//
// Durability: the syncs of a commit, in order, each needed and no other.
//   1. The journal is created without syncing its directory: until the seal nothing of it
//      counts (no journal and an incomplete journal both mean "nothing happened").
//   2. Seal, the commit point: the trailer is written, then the journal's bytes, size and
//      directory entry reach the disk, by fdatasync of the journal and fsync of the directory,
//      or by one syncfs of the file system (TCommitSync::FileSystem, where that file system is
//      local). No table byte has been written yet (the redirect rule): a power loss before this
//      point loses the commit whole.
//   3. Apply: first the room (each table file that grows gets its final size, blocks allocated:
//      see "Full disk"), then every record, then the table files durable together: fdatasync of
//      each, or one syncfs. A kill or a power loss in this step leaves the journal complete on
//      disk, and the replay puts every record in place whatever the files' sizes were.
//   4. The journal is deleted and its directory synced, after step 3's sync. The removal must
//      not reach the disk before the tables do (a lost commit), and it must reach it before the
//      commit returns and lets its locks go: a journal that came back after a power loss would
//      be replayed over whatever the next writer put into the tables, and such writers (a
//      restructure, an exclusive table's close, a process of an older build, whose rows saved
//      outside a transaction went straight to the files) never look at this journal to make its
//      removal durable first.
// A commit that wrote nothing (an empty journal) syncs nothing: the journal changes no table,
// whether it is on disk or comes back after a crash.
// A commit therefore costs three syncs with FileSystem and three plus one per table file
// written with PerFile (the default, right on network file systems too). With PerFile the
// syncs of one step are issued together from worker threads (OSFlushTogether): step 2's
// journal and directory, step 3's table files. Nothing orders the syncs of one step among
// themselves, only each step after the one before, and each step still waits for all of its
// syncs; the device then writes them side by side and the kernel merges their cache flushes, so
// that a commit waits for about three device flushes instead of three plus one per file.
// After step 4 the journal's handle is closed on a worker (OSCloseFileLater): the last close of
// a deleted file frees its blocks, which on a file system that discards freed blocks waits for
// the device, and nothing of the commit depends on it. Keeping the journal
// and stamping it "applied" instead of deleting it would trade step 4's directory sync for a
// sync of the stamp, for the same reason; and a process of an older build that finds a kept
// journal takes it for a dead writer's and deletes it. The journal's format, the table files
// and the steps a process of an older build takes are unchanged: either build recovers what
// the other leaves.
// Why not fewer. (a) Retiring the applied journal only when the next commit overwrites it (two
// syncs) is unsafe: writers outside the journal (above) would have to make the retirement
// durable before their first write, and a process of an older build does not. (b) Syncing the
// retirement together with the tables (one syncfs for both) is unsafe: a syncfs orders nothing,
// so the journal's end could reach the disk before a table block does. (c) Keeping the journal
// in an emptied form for the next commit (no create, no removal, no directory sync: fdatasync of
// the journal, the tables, fdatasync of the emptied journal) is safe when the emptied form is
// never complete and is written only once the journal's name is durable, but it was measured
// here at no gain in wall time (an ext4 fdatasync of a file whose size changed commits the file
// system's log as a directory fsync does), more CPU per empty commit, and a cost moved onto
// other processes, which find the kept file at their next lock and must look inside or remove
// it; it also takes away the guarantee that no journal file remains once a commit returns.
//
// Full disk: the outcome reported is the outcome. A journal that cannot be written fails the
// commit before the seal. After the seal, Apply first makes room for the tables' growth
// (OSReserve: allocated, the files' sizes set); without room it gives the files their sizes
// back (a shrink needs none), deletes the journal with its directory synced, and only then
// reports 9218, so the commit reported failed never appears. With the room made, the writes
// land in allocated blocks and a full disk cannot stop them half-way.
//
// File: "<lock file name with the extension .jnl>" in the database directory ("tabra.jnl"
// beside "tabra.lck"), at most one per directory. Little-endian.
//
//   OFFSET  SIZE    DESCRIPTION
//   0       8       signature "TabraJnl"
//   8       4       format version, 2 (1: see the digest below)
//   12      4       0
//   16      ...     records, one after another:
//     +0    4         kind: 1 write, 2 truncate
//     +4    4         N, length of the file name, 1..255
//     +8    8         offset in the file, >= 0; for a write offset + count <= 2^63 - 1
//     +16   4         count: 1..2^31 - 1 bytes for a write; 0 for a truncate (the file ends at
//                     offset)
//     +20   4         CRC-32 (zlib) of bytes +0..+19, the name and the data
//     +24   N         file name: the last component only; the file lies in the journal's
//                     directory (no "/", "\", ":" or NUL; not "." or "..")
//     +24+N count     the bytes written
//   T       4       kind 3: trailer (T = file size - 40; the trailer ends the file)
//   T+4     4       0
//   T+8     8       number of records
//   T+16    8       T
//   T+24    16      MD5 of the header and of every record's bytes +0..+23 and name, in order;
//                   not of the data, which each record's CRC-32 (bound by this digest) checks.
//                   Version 1: MD5 of bytes 0..T-1 (the data too); still read, never written.
//
// A journal is complete when every field above checks out, every length read from it fits in
// the file and every checksum matches; anything else (a torn write, a damaged byte, a file cut
// short) makes it incomplete, and an incomplete journal is dropped without touching any table.
//
// Who holds it: the writer creates the journal exclusively and keeps that handle open until it
// has deleted the journal, so while the writer lives nobody else can open it. A journal that can
// be opened belongs to a writer that died; whoever opens it replays or drops it and deletes it
// while still holding it. The writer holds the transaction's locks over every table it
// journals, and readers recover before they read (RecoverJournal from lock acquisition). A
// journal that cannot be opened is therefore a live writer's (its locks guard its tables) or a
// recovery in progress (nothing guards the tables it replays): the two look alike, so others
// wait for it to go (a commit or a replay is short) instead of passing it by, and no reader sees
// a table half applied.
//
// Each process applies through the engine's file table, so a replay reaches a table this process
// has open through that table's own file object. Blocks of a replayed file that a table object
// of this process has cached are stale: the caller of RecoverJournal drops them when it
// reports Replayed.
//
// The redirect rule: while a file's writes go to the journal, its reads and its size still show
// the file as it was before the commit. A commit writes what it changed and never reads it back
// before Apply.
//
// In-memory databases have no journal (a process crash loses them anyway): every operation is a
// no-op there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/base/digest.h"
#include "platform/os/osfile.h"

namespace tb {

class TEngineFile;

// The journal's extension; its name is the lock file's with this extension.
inline constexpr const char* kJournalExtension = ".jnl";
// Engine name of the journal of `directory` (an engine path, separator optional).
std::string JournalFileName(const std::string& directory);

// What RecoverJournal found and did.
enum class TJournalRecovery : uint8_t {
  None,      // no journal (or it went while waiting: its writer finished)
  Replayed,  // a complete journal of a dead writer: applied to its files, then deleted
  Dropped,   // an incomplete journal of a dead writer: deleted, no file touched
  Held,      // still held (by a live writer, or by a recovery in progress) after the
             // transaction lock wait and retries: left alone
};

// Finishes or undoes the commit of a writer that died in `directory`. One existence check when
// there is no journal. A held journal is waited for with the engine's transaction lock wait
// time and retry count. Raises the engine error of a failed replay (the journal stays, to be
// replayed again), 9217 when the journal cannot be read, or the OS error of a journal that
// cannot be opened or deleted.
TJournalRecovery RecoverJournal(const std::string& directory, bool inMemory);

// How many complete journals this process has replayed so far (any directory, any thread). A
// reader that read a table's files before taking the lock that recovers compares it before and
// after: a change means the files may have changed under what it read.
uint64_t JournalReplayCount();

// Record images as the writer gathers them: the buffer grows without clearing the bytes it
// adds, since every one of them is written (header, name, data) before the record is complete.
template <class T>
struct TUnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUnclearedAllocator<U>;
  };
  TUnclearedAllocator() = default;
  template <class U>
  TUnclearedAllocator(const TUnclearedAllocator<U>& /*other*/) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};
using TRecordImages = std::vector<uint8_t, TUnclearedAllocator<uint8_t>>;

// The writer's copies of the record images it wrote, up to a limit, so that applying a journal
// it has just sealed reads nothing back. Past the limit it keeps none (Find answers nil).
class TKeptRecords {
public:
  TKeptRecords() = default;
  // Hands the images back to the thread's spare buffers for its next journal.
  ~TKeptRecords();
  TKeptRecords(const TKeptRecords&) = delete;
  TKeptRecords& operator=(const TKeptRecords&) = delete;
  // Takes the images written at journal offset `at`, leaving `images` empty with room reserved.
  void Keep(TRecordImages& images, int64_t at);
  // The `count` bytes at journal offset `offset`, when one kept piece holds them all; else nil.
  const uint8_t* Find(int64_t offset, int32_t count) const;

private:
  void Release();

  std::vector<TRecordImages> chunks_;
  std::vector<int64_t> starts_;  // journal offset of each piece, ascending
  size_t bytes_ = 0;
  bool keeping_ = true;
};

// One journal, created by the committer while it holds the transaction's locks and used by
// that committer's thread only. Typical use:
//
//   TWriteJournal journal(directory, inMemory);
//   journal.Redirect(dataFile); journal.Redirect(indexFile); ...
//   ... flush every modified block and header ...
//   journal.Commit();
//
// Redirected files may be destroyed before the journal (they unhook themselves).
class TWriteJournal {
public:
  // Creates the journal of `directory`, holding it. A leftover journal of a dead writer is
  // recovered first; one held by another writer is waited for (transaction lock wait and
  // retries; 10229 naming the directory when it stays held). In memory: does nothing.
  TWriteJournal(const std::string& directory, bool inMemory);
  // Unhooks the redirected files. An unsealed journal is deleted (the commit never happened);
  // a sealed one that was not applied is left for recovery (the commit will happen).
  ~TWriteJournal();
  TWriteJournal(const TWriteJournal&) = delete;
  TWriteJournal& operator=(const TWriteJournal&) = delete;

  // Sends the writes of `file` (an open disk file in the journal's directory) to the journal
  // until Seal. Nothing for an in-memory journal or file. 9218 for a file of another directory
  // or of another journal, or after Seal.
  void Redirect(TEngineFile& file);
  // Seal, then Apply.
  void Commit();
  // Ends the redirects, writes the trailer and syncs the journal: from here on the commit is
  // durable. 9218 naming the journal when it cannot be written.
  void Seal();
  // Writes every record to its file, syncs each file written, then deletes the journal. On
  // failure the journal is let go (closed, kept) for a later RecoverJournal to finish.
  void Apply();

  bool Active() const { return handle_ != INVALID_OS_HANDLE; }
  // Apply found no room for the tables to grow and took the commit back: no table was
  // touched and the journal is gone, its removal synced. The commit never happened.
  bool Dropped() const { return dropped_; }
  int64_t RecordCount() const { return static_cast<int64_t>(entries_.size()); }
  const std::string& FileName() const { return fileName_; }

  // --- Called by TEngineFile -------------------------------------------------------------
  // Appends a write (count > 0) or truncate (count 0) at the file's current position and
  // advances the position past the bytes written. 9218 naming the file or the journal.
  void RecordWrite(TEngineFile& file, const void* buffer, int32_t count);
  // RecordWrite's record of count > 0 bytes for a writer that makes the bytes in place (block
  // images built straight into the record): the count bytes to fill, valid until FinishWrite
  // or AbortWrite. FinishWrite completes the record exactly as RecordWrite would have written
  // it; AbortWrite, for a writer that could not fill them, leaves no trace of it. One record
  // at a time; nothing else may be written to the journal in between. 9218 as RecordWrite.
  uint8_t* BeginWrite(TEngineFile& file, int32_t count);
  void FinishWrite();
  void AbortWrite();
  // The file is going away: it is no longer redirected nor written by Apply (Apply opens it by
  // name instead).
  void Forget(TEngineFile& file);

  // One record as the reader or the writer knows it (Target: the writer's redirected handle).
  struct TEntry {
    std::string Name;
    int64_t Offset = 0;
    int32_t Count = 0;  // 0: truncate at Offset
    int64_t DataOffset = 0;  // of the data in the journal
    TEngineFile* Target = nullptr;
  };

private:
  // Open: taking records. Sealing: the trailer is being written. Sealed: complete and synced.
  // Broken: a write of the journal failed; it can only be dropped. Done: let go (or in memory).
  enum class TState : uint8_t { Open, Sealing, Sealed, Broken, Done };

  void EndRedirects();
  // Before Apply writes a table: room for every file to grow to the largest size the records
  // give it. Without room the files get their sizes back and the journal is deleted (Dropped)
  // before the error is raised; should that fail, the journal is let go, kept and sealed.
  void ReserveRoom();
  // The checks and the room of a record of `count` bytes (0: a truncate) at the file's current
  // position, its name in place; answers where its data goes. FinishWrite completes it.
  uint8_t* BeginRecord(TEngineFile& file, int32_t count);
  // Room for `size` more bytes at the end of pending_ (its buffer taken from the pool when it
  // has none); answers where the room starts.
  size_t PendingRoom(size_t size);
  // Adds the header's or the trailer's bytes to pending_ (the header to the digest), ending at
  // end_; the next FlushPending writes them.
  void Gather(const void* data, size_t size);
  // Writes the bytes gathered in pending_ (they end at end_); raises 9218 naming the journal,
  // leaving it Broken: whatever part of the write landed makes it unusable.
  void FlushPending();
  [[noreturn]] void RaiseOSWriteError();
  // Lets go of the handle, deleting the journal first when asked; false when deleting failed.
  bool Release(bool deleteFile);

  std::string directory_;  // with its trailing separator
  std::string fileName_;   // engine name of the journal
  TOSHandle handle_ = INVALID_OS_HANDLE;  // held from creation until deleted or let go
  TState state_ = TState::Open;
  bool syncFileSystem_ = false;  // Seal chose one syncfs (TCommitSync::FileSystem, local)
  bool dropped_ = false;
  int64_t end_ = 0;  // bytes so far, pending ones included; the next record goes here
  TMD5Context digest_;  // of the header and every record's header and name
  std::vector<TEntry> entries_;
  std::vector<TEngineFile*> redirected_;  // each has Journal == this
  TRecordImages pending_;  // journal bytes not written yet, the last ending at end_
  // The record between BeginWrite and FinishWrite: its place in pending_ (npos: none), file,
  // name and file position.
  struct TBegun {
    size_t At = static_cast<size_t>(-1);
    TEngineFile* File = nullptr;
    std::string Name;
    int64_t Position = 0;
    int32_t Count = 0;
  } begun_;
  TKeptRecords kept_;
};

// --- Reading (recovery and the fuzz target) ------------------------------------------------

// Random access to a journal's bytes.
class TJournalSource {
public:
  virtual ~TJournalSource() = default;
  virtual int64_t Size() = 0;
  // Exactly count bytes at offset, or false.
  virtual bool ReadAt(void* buffer, int32_t count, int64_t offset) = 0;
};

// Checks a whole journal and lists its records in order. False when it is incomplete (entries
// then hold what came before the fault). Never reads outside the source's size.
bool ParseJournal(TJournalSource& source, std::vector<TWriteJournal::TEntry>& entries);

// Crash points for the crash tests, set by a test in the process that commits, before it
// commits. Every journal write (a record, the trailer) and every write or truncate of a table
// file by Apply or a replay counts as one point.
struct TJournalCrashHook {
  // When positive, each point counts it down; the point that brings it to 0 ends the process
  // right after its write with _exit(ExitCode): nothing is flushed, closed or unlocked.
  std::atomic<int64_t> Countdown{0};
  int ExitCode = 86;
  // Points passed so far (whatever Countdown is): how many points a commit has.
  std::atomic<int64_t> Points{0};
};
extern TJournalCrashHook JournalCrashHook;

// One crash point for other writers whose steps must survive a kill as a commit's do (the swap
// of a restructured table's files): counted and acted on as JournalCrashHook says.
void PassJournalCrashPoint();

}  // namespace tb
