// The blocks a transaction changed that its buffered file no longer keeps in memory.
//
// Inside a transaction nothing may reach a table's files before the commit, so every block it
// changes stays with the table object. Once a file's cache holds as many changed blocks as its
// transaction budget allows (TBufferedFile::TransactionBufferLimit), the oldest changed blocks
// are written here, as the block images the commit would write (enciphered where the table is),
// and their buffers become free for other blocks. Whatever asks for such a block again, a
// miss, the commit, a question whether the block is changed, gets it from here.
//
// The images go to a scratch file of this process (spillfile.h, on disk from the start): a file
// without a name in the session's private directory where the file system has such files, else
// one named there by its owner's process id ("txspill-<pid>-<n>.tmp"), which whoever next opens
// that directory removes once its owner no longer runs; neither is ever taken for a table's
// data. It is made at the first spill and deleted when the spill is cleared (commit, rollback,
// close, a change of the table by another process).
//
//   OFFSET                 SIZE        DESCRIPTION
//   slot x block size      block size  the image of one block; a block spilled again keeps
//                                      its slot, a new one takes the next
//
// Memory: four bytes per block number in pages of kPageEntries numbers, made for the ranges of
// numbers that have spilled blocks.
//
// Threading: belongs to one buffered file and is used by its thread alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tb {

class TSpillFile;

class TBlockSpill {
public:
  TBlockSpill();
  ~TBlockSpill();
  TBlockSpill(const TBlockSpill&) = delete;
  TBlockSpill& operator=(const TBlockSpill&) = delete;

  bool Empty() const { return count_ == 0; }
  // Blocks held.
  size_t Count() const { return count_; }
  bool Holds(int32_t n) const { return SlotOf(n) >= 0; }
  // The blocks held, ascending, each passed to `visit`.
  template <class F>
  void Visit(F&& visit) const {
    for (size_t p = 0; p < pages_.size(); ++p) {
      const int32_t* page = pages_[p].get();
      if (page == nullptr) continue;
      for (size_t i = 0; i < kPageEntries; ++i)
        if (page[i] != 0) visit(static_cast<int32_t>(p * kPageEntries + i));
    }
  }

  // Stores the images of `count` blocks (numbers ascending, images one after another,
  // blockSize bytes each) in `directory`'s scratch file, made at the first store. False when
  // they cannot be written (the OS error is the thread's last); the blocks stored before are
  // still held, and a block of this call held before may have lost its image (its caller keeps
  // the block changed in memory, which then stands for it).
  bool Store(const std::string& directory, int32_t blockSize, const int32_t* numbers,
             const uint8_t* images, size_t count);
  // The image of block n into dest; False when it is not held or cannot be read.
  bool Load(int32_t n, uint8_t* dest);
  // How many of blocks n, n + 1, ... (at most `limit`) are held in consecutive slots from
  // block n's on: those a single Load of a run gives. 0 when block n is not held.
  int32_t RunFrom(int32_t n, int32_t limit) const;
  // The images of blocks n .. n + count - 1 (a run RunFrom gave) into dest with one read.
  bool LoadRun(int32_t n, int32_t count, uint8_t* dest);
  // Forgets every block and deletes the file.
  void Clear();
  // The scratch file's name, for messages.
  std::string FileName() const;

private:
  static constexpr size_t kPageEntries = 4096;

  // Block n's slot; -1 when it is not held.
  int64_t SlotOf(int32_t n) const {
    if (n <= 0) return -1;
    const auto p = static_cast<size_t>(n) / kPageEntries;
    if (p >= pages_.size() || pages_[p] == nullptr) return -1;
    return int64_t(pages_[p][static_cast<size_t>(n) % kPageEntries]) - 1;
  }
  bool Open(const std::string& directory);
  bool ReadAt(int64_t offset, uint8_t* dest, int64_t bytes);
  bool WriteAt(int64_t offset, const uint8_t* source, int64_t bytes);

  std::vector<std::unique_ptr<int32_t[]>> pages_;  // slot + 1 by block number; 0: none
  size_t count_ = 0;
  int64_t slots_ = 0;  // slots used in the file
  int32_t blockSize_ = 0;
  std::unique_ptr<TSpillFile> file_;
  int32_t handle_ = 0;
};

}  // namespace tb
