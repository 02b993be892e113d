// One open BLOB value of a cursor: the whole value in memory while it is read or written.
//
// A record buffer never holds a BLOB value itself. Its BLOB field (the field's 9 bytes at its
// definition's offset) holds a reference:
//
//   OFFSET  SIZE  FIELD
//        0     1  not-null flag: 1 the field has a value
//        1     4  reference (int32): > 0 first block of the stored chain in the BLOB file,
//                 0 no stored value, < 0 the value is open in a TBlobBuffer of this cursor
//        5     4  BLOB ID (int32) of the stored value; every block of its chain carries it
//
// The negative reference of an open value is its buffer's OpenReference(): the safe-object
// handle without its top bit, negated. It is never 0 nor positive, so it never equals a block
// number, and no two live buffers share it (their registry slots differ). Only the cursor's
// open-BLOB list (TDataCursor::OpenBlobs) makes a reference valid: a reference that names no
// buffer of that list is refused (TDataCursor::FindOpenBlob).
//
// Ownership: the cursor's open-BLOB list owns its buffers; a buffer refers to its cursor, which
// outlives it. Threading: used by the cursor's thread only, like the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/base/safeobject.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {

class TDataCursor;

// Open BLOBs a cursor may hold at once.
inline constexpr size_t MaxOpenBlobs = 128;

// Opening modes.
inline constexpr uint8_t BlobModeRead = 1;
inline constexpr uint8_t BlobModeReadWrite = 2;
// A read-only copy for the records handed to triggers: never stamped nor written.
inline constexpr uint8_t BlobModeTriggerCopy = 3;

class TBlobBuffer final : public TSafeObject {
public:
  // Empty, not modified, no data.
  explicit TBlobBuffer(TDataCursor& cursor);
  ~TBlobBuffer() override;

  TDataCursor& Cursor() const { return cursor_; }
  // The value a record field holds while this buffer is open; negative, fixed for its life.
  int32_t OpenReference() const;

  int32_t Size() const { return static_cast<int32_t>(Data.size()); }
  // When n differs from the size: modified, and the data resized (growth zero-filled).
  void SetSize(int32_t n);
  void IncOpenCount() { ++OpenCount; }
  void DecOpenCount() {
    if (OpenCount > 0) --OpenCount;
  }
  // The read copy := the data as they are now (fields of the full-text index keep it so that
  // the words of the value as read can be taken out of the index).
  void SaveReadCopy() { ReadCopy = Data; }
  // With a compression level 1..9 in the field definition and data present: the data become
  // their compressed form at that level (the engine's compression; 15001 when it fails).
  void Compress();
  // With a compression level other than 0 and data present: the data become the value the
  // compressed form holds (15002 when it fails).
  void Decompress();

  // Set by every write or size change; cleared when the value was read and when its chain was
  // written.
  bool Modified = false;
  // The ID read from the record; a new one is stamped in when the record is posted.
  int32_t BlobID = 0;
  // The BLOB field (a copy): its number, offset and compression level.
  TFieldDefinition FieldDef = EmptyFieldDefinition();
  // First block of the stored chain, 0 when none; follows every write or delete of the chain.
  int32_t FirstBlock = 0;
  // Physical record number of the record buffer the value was opened from.
  int32_t RecordNumber = 0;
  // The whole value (its size is the value's size).
  std::vector<uint8_t> Data;
  // The value as read, kept only for fields of the full-text index.
  std::vector<uint8_t> ReadCopy;
  uint8_t Mode = BlobModeRead;
  // Opens not yet released; never below 0.
  int16_t OpenCount = 0;
  // Opened by the engine itself rather than a client: freed by the engine's own clean-ups
  // even when modified.
  bool Internal = false;
  // The server's reference for the same value (remote cursors only).
  int32_t RemoteHandle = 0;

private:
  TDataCursor& cursor_;
};

}  // namespace tb
