// Table streams: the field list and the records a cursor sees in one self-describing memory
// buffer, and the records of such a buffer added to a table of the same or a compatible
// structure (fields matched by name, values converted when type or size differ).
//
// Layout (all numbers little-endian):
//
//   PART            SIZE     CONTENT
//   signature       16       MD5 digest of the engine signature (the configured or the default)
//   engine version  8        signed: the writer's version x 10000; written as 42600
//   field count     2        0 .. 1024
//   field entries   each     type (1); stored size (2; 1 in streams below version 40200);
//                            stored decimals (1); name length (1); name
//   records         to end   one record entry after another
//
// Record entry:
//
//   PART                    SIZE   PRESENT IN
//   record number (slot)    4      modes 1 and 2
//   record ID               4      modes 1 and 2
//   record hash             16     modes 1 and 2, streams of version 41800 and later
//   status byte             1      modes 1 and 2
//   per field, in order:
//     present flag          1      always: 1 a value follows, 0 null
//     BLOB value            4 + n  its length, then its bytes
//     other value           size   the field's stored size: the record image after the flag
//
// Modes (not stored: writer and reader must agree): 0 a plain copy of the visible records; 1 a
// copy that keeps each record's number, ID and hash; 2 the changed slots (status not 0) of the
// whole table, applied as inserts, updates and deletes.
//
// Loading never reads beyond the buffer: each format error raises 11312 "An error occurred
// during the loading of a stream into the table '%s' - %s" with its text; records added before a
// failure stay in the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tb {

class TDataCursor;

inline constexpr int64_t STREAM_ENGINE_VERSION = 42600;
// The records a walk of a remote session's cursor (a save, an export) asks the server for at
// once.
inline constexpr int32_t REMOTE_READ_BLOCK = 500;

// The open cursor's fields and records (see the modes above) as a new buffer.
std::vector<uint8_t> SaveToStream(TDataCursor& cursor, int32_t mode);

// A plain copy (mode 0) built from record images of the open cursor's table, one record at a
// time, for records sent on in blocks: the header of the cursor's fields, then each record's
// values. BLOB fields go as null (the images hold no values of theirs). Clear starts the next
// block: the header alone again.
class TPlainStreamBuilder {
public:
  explicit TPlainStreamBuilder(const TDataCursor& cursor);
  void Add(const uint8_t* record);
  void Clear();
  int32_t Records() const { return records_; }
  size_t Size() const { return bytes_.size(); }
  std::span<const uint8_t> Bytes() const { return bytes_; }

private:
  const TDataCursor& cursor_;
  std::vector<uint8_t> bytes_;
  size_t headerSize_ = 0;
  int32_t records_ = 0;
};

// Adds the stream's records to the open cursor's table (a cursor of a remote session sends the
// stream to the server in one exchange where it fits). Mode 2 errors go to the cursor's
// record-error callback (fail, abort or retry); an abort ends the load with EAbort, the records
// before the failing one kept. Modes 0 and 1 raise every error.
void LoadFromStream(TDataCursor& cursor, const uint8_t* data, size_t length, int32_t mode);

}  // namespace tb
