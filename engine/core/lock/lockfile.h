// The lock file of a database ("tabra.lck" by default): its slot table image and the byte-range
// lock regions placed on it.
//
// Every table of a database has a numbered slot in this file; processes and sessions that share
// the database coordinate only through byte-range locks whose offsets derive from the slot
// number. The ranges lie far beyond the end of the file, counted down from the engine's
// LockRegionTop T: no byte inside them is ever read or written. Only the slot table is.
//
// File layout, little-endian, always rewritten whole from offset 0 (TDataDirectoryLocks, under
// the write lock of the lock-file range; readers hold a byte of that range):
//
//   OFFSET  SIZE    DESCRIPTION
//   0       4       ChangeCounter, signed: advanced by every rewrite, 2,147,483,647 -> 1, so a
//                   written file never holds 0 or a negative value (0 in memory: never read)
//   4       4       L, signed: 4 + the total length of the names (length bytes included)
//   8       L - 4   the slot names in slot order (slot N is the N-th, N from 1), each a length
//                   byte (0..255) and that many characters; no terminator, no padding
//
// The file is 4 + L bytes and names at most 4,096 slots. Slots are only ever appended: a slot is
// never removed or renamed. Nothing read from the file is trusted: L is checked against the
// largest possible table before anything is allocated, and every name against the bytes read.
//
// Lock regions (T = 0xFFFFFFFF, or 2^63 - 1 with LargeFileSupport; M = MaxRecordCount, 200 million
// or 1 billion; the engine computes the bases when it starts):
//
//   REGION                              FILE       FIRST BYTE                      LENGTH
//   lock-file range (the slot table)    lock file  TransLockBase = T - 65,535      65,535
//   transaction byte of slot N          lock file  TransLockBase - N               1
//   all transaction bytes               lock file  TableLockBase = T - 69,631      4,096
//   table range of slot N               lock file  TableLockBase - N * 65,535      65,535
//   all table ranges                    lock file  TableLockBase - 268,431,360     268,431,360
//   record lock of record n             data file  T - n                           1
//   whole-table lock (all records)      data file  T - M                           M
//   semaphore n (1..1,024)              data file  SemaphoreLockBase - n           1
//
// A read lock is one byte, start + r - 1 with r drawn at random from 1..65,534, of a 65,535-byte
// range; a write lock is the whole range. Readers therefore hardly ever meet each other, and a
// writer excludes every reader. The data-file regions are taken by TDataFile (datafile.h); they
// are listed here so that every lock region of the engine stands in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tb {

class TDataEngine;

// One byte range of the lock file.
struct TLockRegion {
  int64_t Start;
  int64_t Length;
};

// The regions above, from the lock layout of a started engine. Slot numbers are 1..4,096.
TLockRegion DirectoryLockRegion(const TDataEngine& engine);
TLockRegion TransByteRegion(const TDataEngine& engine, int32_t slot);
TLockRegion AllTransBytesRegion(const TDataEngine& engine);
TLockRegion TableLockRegion(const TDataEngine& engine, int32_t slot);
TLockRegion AllTablesLockRegion(const TDataEngine& engine);

// Size of the fixed part (counter and L) at the start of the file.
constexpr int32_t kLockFileHeaderSize = 8;
// Most slots a lock file can name.
constexpr int32_t kMaxLockFileSlots = 4096;
// Largest L of a valid file: every slot's name at its longest.
constexpr int32_t kMaxLockFileLength = 4 + kMaxLockFileSlots * 256;

// The whole file for a counter and the slot names in slot order (names cut to 255 bytes).
std::vector<uint8_t> EncodeLockFile(int32_t counter, const std::vector<std::string>& names);
// Whether L, read from a file, can belong to a valid file.
constexpr bool ValidLockFileLength(int32_t length) {
  return length >= 4 && length <= kMaxLockFileLength;
}
// The names of the bytes that follow the header (the L - 4 bytes read). False, with `names`
// left as far as it got, when an entry runs past the end or there are more than 4,096.
bool DecodeLockFileNames(const uint8_t* data, size_t size, std::vector<std::string>& names);

}  // namespace tb
