// Block images a table object's files held when it closed, kept for the next table object that
// opens the same files, so that a statement prepared and run again does not read again what the
// last one read.
//
// The images are the second level of a buffered file's cache (files/imagecache.h): chunks of
// consecutive blocks as stored (an enciphered block stays enciphered), never a block this process
// changed and did not write (a table object with unwritten blocks keeps nothing). They travel
// with the shared file object (enginefile.h) while other users hold it open, and with the kept
// handle (parkedfiles.h) after its last user closed it; a handle that cannot be kept, an entry
// closed for any reason, a fork and a closed database take them along.
//
// They stand for the file only under the table's change check: Key is the table's data header as
// the closing table object last saw it, and the next table object takes the images only when the
// header it reads under its read lock is byte for byte the same (any commit, empty, restore or
// restructure moves the header's change counter and its time of last update). From there on its
// own change checks drop them with its other caches.
//
// Memory: at most kMaxFileBytes per file (the most recently used chunks are kept) and
// ProcessLimit (kMaxProcessBytes unless set) for every kept set of the process together
// (ProcessBytes); the pool gives up the images of its oldest entries first
// (TParkedFiles::TrimImages), then the set being kept its least recently used chunks.
//
// Threading: a set belongs to one owner at a time (a closing buffered file, a file object under
// its I/O guard, a pool entry under the pool's mutex); the process total is an atomic counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tb {

class TKeptImages {
public:
  static constexpr int64_t kMaxFileBytes = int64_t(8) << 20;
  static constexpr int64_t kMaxProcessBytes = int64_t(64) << 20;

  struct TChunk {
    int32_t First = 0;   // its first block
    int32_t Blocks = 0;  // whole blocks held from there
    std::unique_ptr<uint8_t[]> Bytes;
  };

  TKeptImages() = default;
  ~TKeptImages() { Clear(); }
  TKeptImages(TKeptImages&& other) noexcept { *this = std::move(other); }
  TKeptImages& operator=(TKeptImages&& other) noexcept;
  TKeptImages(const TKeptImages&) = delete;
  TKeptImages& operator=(const TKeptImages&) = delete;

  // Takes a chunk of chunkBytes bytes (most recently used ones first); False, the chunk freed,
  // once the set holds kMaxFileBytes.
  bool Add(int32_t first, int32_t blocks, std::unique_ptr<uint8_t[]> bytes);
  // Gives up the least recently used chunk; False when none is left.
  bool DropLast();
  // Every chunk goes; Key and geometry stay.
  void Clear();
  // The chunks, most recently used first, handed over: the set is empty afterwards and no longer
  // counts their bytes.
  std::vector<TChunk> TakeChunks();
  bool Empty() const { return chunks_.empty(); }
  size_t ChunkCount() const { return chunks_.size(); }
  int64_t Bytes() const { return bytes_; }

  // Bytes held by every set of the process.
  static int64_t ProcessBytes();
  // The budget of every set together: kMaxProcessBytes unless set (0: nothing is kept).
  static int64_t ProcessLimit();
  static void SetProcessLimit(int64_t bytes);

  std::vector<uint8_t> Key;  // the table's data header the images belong to
  int64_t BlockSize = 0;
  int64_t ChunkBytes = 0;  // the size of each chunk's allocation

private:
  std::vector<TChunk> chunks_;  // most recently used first
  int64_t bytes_ = 0;
};

}  // namespace tb
