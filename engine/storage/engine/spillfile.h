// A scratch file of this process that keeps its bytes in memory while it is small and moves
// them to disk once it grows past a limit (the files of a canned query result).
//
// It is listed with the disk files (its name is a disk name and must stay unique among them),
// but until it spills no file exists on disk. Past the limit its bytes go to a file without a
// name in the directory of its name, which vanishes with the process. Where the file system has
// no unnamed files (a network share, some older file systems) it is created by a name of its
// own that carries its owner (OwnedScratchName), so that a killed process's file is removed by
// whoever next opens that directory (SweepEndedProcessesScratch). The object holds the
// contents, so it stays listed without handles until it is deleted (or the engine stops), like
// an in-memory file.
//
// On disk, the block copies of a table's records (ReadHeld, WriteHeld) go through one window
// of the file's bytes kept in memory: reads fill it with one large read, writes gather in it and
// go out with one large write when the copies move elsewhere, so that a result read or written
// in order costs an OS call per window, not per block, and its blocks need no cache. Every
// ordinary transfer writes out what the window holds first.
//
// Positions are shared by all handles, as for a disk file. Range locks are kept in the
// object's list only: no other process reaches the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/enginefile.h"
#include "platform/os/osfile.h"

namespace tb {

// Bytes a spilling file keeps in memory before it moves to disk, process-wide; read when the
// file is created. 64 MB: a result of a few hundred thousand rows, every screen's and report's
// result, stays in memory, while a process holding a few such results at once stays well
// within a desktop's memory; past it a result costs what it costs on disk anyway. The same
// budget bounds the changed blocks a transaction keeps in memory per table file before the
// oldest go to its spill (bufferedfile.h).
inline constexpr int64_t DefaultSpillLimit = int64_t(64) << 20;
int64_t GetSpillLimit();
// 0 or less: such files are created on disk from the start.
void SetSpillLimit(int64_t bytes);

// A name, unique in this process, for a scratch file of this process in `directory` (with its
// trailing separator) where it must have a name: "txspill-<process id>-<n>.tmp".
std::string OwnedScratchName(const std::string& directory);
// Removes from `directory` what processes that no longer run left there when they were killed:
// scratch files named by OwnedScratchName, and images of a lock file being made (".<lock file
// name>.<process id>-<thread id>.new", tablelocks.h). Once per directory in a process (later
// calls for it do nothing); nothing for an empty name. Also sweeps the process directories that
// killed processes left in the system's temporary directory (SweepEndedProcessDirectories).
void SweepEndedProcessesScratch(const std::string& directory);

// The memory the spilling files that one thread fills may take between them while a room
// lives on that thread (the innermost where rooms nest): a file whose growth would pass what
// is left moves to disk instead, as it does past the spill limit. For a caller with a budget
// of its own (a server's bound on what one session holds), whose results rather go to disk
// than past it. Only growth made while the room lives is counted; nothing given back returns.
class TSpillRoom {
public:
  explicit TSpillRoom(int64_t bytes);
  ~TSpillRoom();
  TSpillRoom(const TSpillRoom&) = delete;
  TSpillRoom& operator=(const TSpillRoom&) = delete;

  // This thread's innermost room, or nil.
  static TSpillRoom* Current();
  // Whether `bytes` more fit; when they do they are counted as taken.
  bool Take(int64_t bytes);
  int64_t Left() const { return bytes_ - taken_; }

private:
  int64_t bytes_;
  int64_t taken_ = 0;
  TSpillRoom* outer_;
};

class TSpillFile final : public TBaseFile {
public:
  TSpillFile(TDataEngine& engine, int64_t limit);
  ~TSpillFile() override;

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
  bool HoldsContents() const override { return true; }

  // Positioned copies out of and into the file's bytes, for a caller that moves a block at a
  // time without seeking (a table's records, bufferedfile.h): no handle, no shared position,
  // one pass under the I/O guard (none for an exclusive file, whose one handle's owner alone
  // reaches it). In memory they copy straight; a write that would take the file past the limit
  // (or finds no memory) moves the bytes to disk first. On disk they go through the window
  // (see the top). False, nothing copied, when a read passes the end, or the disk or memory
  // fails (the last OS error set); the caller then goes the ordinary way, which reports it. A
  // write past the end grows the file, zeros in between.
  bool ReadHeld(int64_t offset, void* dest, int32_t count);
  bool WriteHeld(int64_t offset, const void* source, int32_t count);

  // The writer's word that the file is about to grow to `end` bytes: past the limit (or past
  // what its thread's TSpillRoom has left) the bytes move to disk now, instead of the memory up
  // to the limit being filled and then copied out.
  // Nothing changes when that fails (the writes that follow report it) or while within it.
  void ExpectSize(int64_t end);
  // Whether the bytes are on disk now.
  bool Spilled();
  // The bytes moved to disk now when they are in memory, for an owner that wants the memory
  // back; False when the disk fails (the last OS error set), the bytes kept in memory. A file
  // whose pages take no more than the window it would read through on disk stays: it would
  // hold no less there.
  bool MoveToDisk();
  // The memory the file holds now: its pages while in memory, its window on disk.
  int64_t MemoryBytes();
  // Bytes held in memory by every spilling file of the process.
  static int64_t MemoryInUse();

private:
  // Under the I/O guard: the bytes in memory written to a new disk file, memory freed.
  bool SpillToDisk();
  // Under the I/O guard: memory and disk file let go; the file is empty again.
  void Release();
  // Under the I/O guard: bytes in the file, or -1 when the disk file cannot tell.
  int64_t CurrentSize();
  // Runs a copy of ReadHeld or WriteHeld under the I/O guard unless the file is exclusive.
  template <class F>
  auto Held(F&& copy);
  bool ReadHeldBytes(int64_t offset, void* dest, int32_t count);
  bool WriteHeldBytes(int64_t offset, const void* source, int32_t count);
  // Under the I/O guard, on disk: the held copies through the window.
  bool ReadThroughWindow(int64_t offset, uint8_t* dest, int32_t count);
  bool WriteThroughWindow(int64_t offset, const uint8_t* source, int32_t count);
  // Under the I/O guard: the window's bytes not written yet go to the file with one write;
  // False, kept, when the write fails.
  bool WriteOutWindow();
  // Under the I/O guard: the window's memory, made once (False when there is none).
  bool MakeWindow();
  // Under the I/O guard: the window holds nothing (what it held written out first); False,
  // kept, when that write fails.
  bool EmptyWindow();
  // Under the I/O guard, while in memory: the pages grown to hold `end` bytes (False when
  // memory runs out or the growth does not fit the thread's TSpillRoom, nothing changed),
  // counted in MemoryInUse.
  bool Reserve(int64_t end);
  // Under the I/O guard, while in memory: copies of [offset, offset + count), which lies within
  // the pages.
  void CopyOut(int64_t offset, uint8_t* dest, int32_t count) const;
  void CopyIn(int64_t offset, const uint8_t* source, int32_t count);
  // Under the I/O guard, while in memory: zeros from the end to `end`, which lies within the
  // pages (a write past the end leaves no stale bytes in between).
  void ClearGap(int64_t end);

  // The bytes while in memory, in pages of this size. Bytes past the end are undefined (pages
  // are made uncleared and a cut leaves the bytes it cut off): nothing reads them, and every
  // extension clears the gap it opens.
  // A file within one page has a first page of its own size (a power of two from
  // kSmallPageSize): a canned result's header file of a few kilobytes holds a few kilobytes,
  // not a page. It grows to a whole page before a second is added.
  static constexpr int64_t kPageSize = 65536;
  static constexpr int64_t kSmallPageSize = 4096;

  int64_t limit_;
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
  int64_t firstPageBytes_ = 0;  // the first page's size (kPageSize once there is a second)
  // The bytes the pages take.
  int64_t PageBytes() const {
    return pages_.empty() ? 0 : int64_t(pages_.size() - 1) * kPageSize + firstPageBytes_;
  }
  // Replaces the first page by one of `bytes`, with the file's bytes; false without memory.
  bool ResizeFirstPage(int64_t bytes);
  int64_t size_ = 0;  // bytes in the file while in memory
  TOSHandle os_ = INVALID_OS_HANDLE;
  std::string diskName_;  // the disk file's own name where it has one (no unnamed files here)
  int owner_ = 0;       // the process that made the disk file
  int64_t position_ = 0;

  // The window of the file's bytes on disk: bytes [windowStart_, windowStart_ + windowLength_)
  // of the file, newer than the file in [dirtyFrom_, dirtyTo_) (empty when equal). Made on its
  // first use, freed with the disk file. 1 MB, or the limit when that is less (a page at
  // least): on disk the file holds no more memory than it was allowed before.
  static constexpr int64_t kWindowBytes = int64_t(1) << 20;
  int64_t windowBytes_;
  std::unique_ptr<uint8_t[]> window_;
  int64_t windowStart_ = 0;
  int64_t windowLength_ = 0;
  int64_t dirtyFrom_ = 0;
  int64_t dirtyTo_ = 0;
  int64_t end_ = 0;  // bytes in the file while on disk, the window's included
};

}  // namespace tb
