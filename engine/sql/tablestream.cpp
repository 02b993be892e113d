/*
 * Saves a cursor's records as a stream of bytes and loads such streams back into a table. A stream
 * is a header (signature, version, field entries) followed by records, and loading matches its
 * fields to the table's by name, converting values whose type or size differs. Mode 0 carries
 * field values only; other modes put a number, ID, hash and status before each record, and mode 2
 * carries changed slots to be replayed as appends, changes or deletes. The stream does not state
 * its mode, so both sides must be given the same one, and writer and reader must agree byte for
 * byte.
 */
#include "engine/sql/tablestream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/expr/expconvert.h"
#include "engine/sql/maintprogress.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/db/classes.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

constexpr size_t SIGNATURE_SIZE = 16;
constexpr int64_t VERSION_WIDE_SIZES = 40200;  // stored sizes take two bytes from here on
constexpr int64_t VERSION_RECORD_HASH = 41800; // record headers carry the hash from here on
constexpr size_t STAGING_SIZE = 65536;
constexpr uint8_t STATUS_DELETED = 1;

// --- Saving --------------------------------------------------------------------------------------

// The output grows through a 64 KB staging buffer.
class TStreamWriter {
public:
  explicit TStreamWriter(std::vector<uint8_t>& out) : out_(out) { staging_.reserve(STAGING_SIZE); }
  // Flushes first when the bytes do not fit, which keeps the order right for a block larger than
  // the buffer: 70000 bytes empty the staging, then go straight to the output. A block of exactly
  // 65536 is still staged.
  void Put(const void* bytes, size_t count) {
    if (staging_.size() + count > STAGING_SIZE) Flush();
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (count > STAGING_SIZE) {
      out_.insert(out_.end(), p, p + count);
      return;
    }
    staging_.insert(staging_.end(), p, p + count);
  }
  template <class T>
  void PutValue(T value) {
    Put(&value, sizeof value);
  }
  // Has to be called after the last Put: nothing else moves the remaining staged bytes, and
  // without it the end of the stream would be lost.
  void Flush() {
    out_.insert(out_.end(), staging_.begin(), staging_.end());
    staging_.clear();
  }

private:
  // Held by reference, so the vector must outlive the writer.
  std::vector<uint8_t>& out_;
  std::vector<uint8_t> staging_;
};

// The signature, the version and the entries of the cursor's fields.
void WriteHeader(const TDataCursor& cursor, TStreamWriter& w) {
  w.Put(GetDataEngine().SignatureDigest.data(), SIGNATURE_SIZE);
  // The loader chooses the widths it reads by this version, so it must fit the layout written
  // here: two-byte sizes and records with a hash.
  w.PutValue<int64_t>(STREAM_ENGINE_VERSION);
  w.PutValue<uint16_t>(static_cast<uint16_t>(cursor.GetFieldCount()));
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
    const TFieldDefinition& def = *cursor.GetFieldDefByPosition(p);
    const std::string name = def.Name.Get();
    w.PutValue<uint8_t>(def.DataType);
    w.PutValue<uint16_t>(def.PhysicalSize);
    w.PutValue<uint8_t>(def.PhysicalScale);
    w.PutValue<uint8_t>(static_cast<uint8_t>(name.size()));
    w.Put(name.data(), name.size());
  }
}

void WriteRecord(TDataCursor& cursor, TStreamWriter& w, uint8_t* record, int32_t mode) {
  // These 25 bytes (4 number, 4 ID, 16 hash, 1 status) are what ReadRecords expects before the
  // fields of a record in a non-zero mode.
  if (mode != 0) {
    w.PutValue<int32_t>(TDataCursor::GetBufferRecordNumber(record));
    w.PutValue<int32_t>(TDataCursor::GetBufferRecordID(record));
    const TDigest hash = TDataCursor::GetBufferRecordHash(record);
    w.Put(hash.data(), hash.size());
    w.PutValue<uint8_t>(TDataCursor::GetBufferRecordStatus(record));
  }
  // Releases the BLOBs opened for this record on every way out, a raised error included, so they
  // do not pile up over a long save.
  auto freeBlobs = ScopeExit([&] { cursor.FreeAllBlobs(true, true); });
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
    const TFieldDefinition& def = *cursor.GetFieldDefByPosition(p);
    // The byte at the field's offset is its null flag and the value follows it. A null field
    // therefore takes one byte in the stream, with no size or padding.
    const bool present = record[def.Offset] != 0;
    w.PutValue<uint8_t>(present ? 1 : 0);
    if (!present) continue;
    if (def.DataType == FLD_BLOB) {
      const int32_t size = cursor.OpenBlob(p, record, BlobModeRead, false, false, false);
      std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
      const int32_t read =
          size > 0 ? cursor.GetBlob(p, record, false, 0, size, bytes.data()) : 0;
      // Stores the count GetBlob returned, not the size OpenBlob gave, so that the length matches
      // the bytes written after it.
      w.PutValue<int32_t>(read);
      w.Put(bytes.data(), static_cast<size_t>(std::max(read, 0)));
    } else {
      w.Put(record + def.Offset + 1, def.PhysicalSize);
    }
  }
}

// --- Loading -------------------------------------------------------------------------------------

struct TStreamField {
  uint8_t Type = 0;
  uint16_t Size = 0;
  uint8_t Scale = 0;
  const TFieldDefinition* Target = nullptr;
  int32_t Position = 0;  // the target's position among the cursor's fields
};

class TStreamLoader {
public:
  TStreamLoader(TDataCursor& cursor, const uint8_t* data, size_t length, int32_t mode)
      : cursor_(cursor), data_(data), length_(length), mode_(mode),
        progress_(cursor.GetProgressStep(), ProgressOf(cursor)) {}

  void Run();

private:
  [[noreturn]] void Fail(const std::string& message) const {
    GetDataEngine().RaiseError(TABRA_LOADSTREAMERROR, {.Database = cursor_.GetDatabaseName(),
                                                       .Table = cursor_.GetDisplayTableName(),
                                                       .Message = message});
  }
  // The subtraction is unsigned, so position_ must not pass length_; each reader calls Need before
  // it moves on.
  size_t Left() const { return length_ - position_; }
  void Need(size_t count, const char* message) const {
    if (Left() < count) Fail(message);
  }
  template <class T>
  T Take() {
    T value{};
    std::memcpy(&value, data_ + position_, sizeof value);
    position_ += sizeof value;
    return value;
  }
  void ReadHeader();
  void ReadRecords();
  // The fields of one record into `record` (store: false skips them, for a retry).
  void ReadFields(uint8_t* record, bool store);
  void ApplyRecord(uint8_t* record, int32_t number, uint8_t status);
  void ApplyChange(uint8_t* record, int32_t number, uint8_t status);

  TDataCursor& cursor_;
  const uint8_t* data_;
  size_t length_;
  size_t position_ = 0;
  int32_t mode_;
  int64_t version_ = 0;
  std::vector<TStreamField> fields_;
  TPercentSteps progress_;
};

void TStreamLoader::Run() {
  // Empty data counts as a stream without records: it loads nothing and raises no error, although
  // a header would otherwise be required.
  if (length_ < 1) {
    progress_.Finish();
    return;
  }
  ReadHeader();
  ReadRecords();
  progress_.Finish();
}

void TStreamLoader::ReadHeader() {
  const TDataEngine& engine = GetDataEngine();
  Need(SIGNATURE_SIZE, "Invalid signature in stream data");
  // Either the engine's current signature or its default one is accepted, so a stream written
  // under the default still loads after the signature was changed.
  if (std::memcmp(data_, engine.SignatureDigest.data(), SIGNATURE_SIZE) != 0 &&
      std::memcmp(data_, engine.DefaultSignatureDigest.data(), SIGNATURE_SIZE) != 0)
    Fail("Invalid signature in stream data");
  position_ = SIGNATURE_SIZE;
  Need(8, "Invalid engine version number in stream data");
  version_ = Take<int64_t>();
  Need(2, "Invalid field count in stream data");
  const uint16_t count = Take<uint16_t>();
  if (count > MAX_CURSOR_FIELDS) Fail("Invalid field count in stream data");
  const char* truncated = "Invalid field definitions in stream data";
  for (uint16_t i = 0; i < count; ++i) {
    TStreamField field;
    Need(1, truncated);
    field.Type = Take<uint8_t>();
    // Older streams hold the size in one byte. Reading two there would swallow the scale byte and
    // shift everything after it.
    if (version_ < VERSION_WIDE_SIZES) {
      Need(1, truncated);
      field.Size = Take<uint8_t>();
    } else {
      Need(2, truncated);
      field.Size = Take<uint16_t>();
    }
    Need(2, truncated);
    field.Scale = Take<uint8_t>();
    const uint8_t nameLength = Take<uint8_t>();
    Need(nameLength, truncated);
    const std::string name(reinterpret_cast<const char*>(data_ + position_), nameLength);
    position_ += nameLength;
    field.Target = cursor_.FieldDefByName(name);  // 9985 for a name the table lacks
    // Finds the 1-based position by comparing definition pointers, because the BLOB calls of the
    // cursor take a position and not a definition.
    for (int32_t p = 1; p <= cursor_.GetFieldCount(); ++p)
      if (cursor_.GetFieldDefByPosition(p) == field.Target) field.Position = p;
    fields_.push_back(field);
    progress_.At(static_cast<int64_t>(position_), static_cast<int64_t>(length_));
  }
}

// Takes the fields in the stream's order, which may differ from the table's. Every field's bytes
// are consumed even when nothing is stored, since the next field starts right behind them.
void TStreamLoader::ReadFields(uint8_t* record, bool store) {
  std::vector<uint8_t> value;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TStreamField& field = fields_[i];
    const TFieldDefinition& target = *field.Target;
    Need(1, "Invalid NULL byte in stream data");
    const bool present = Take<uint8_t>() != 0;
    if (!present) {
      if (store) cursor_.WriteFieldValue(target, record, false, false, nullptr);
      continue;
    }
    if (target.DataType == FLD_BLOB || field.Type == FLD_BLOB) {
      // A BLOB can be loaded only into a BLOB. Its layout (length, then bytes) differs from that
      // of a fixed-size value, so a mix of the two is refused before anything is read as the wrong
      // kind.
      if (target.DataType != FLD_BLOB || field.Type != FLD_BLOB)
        Fail("Invalid data value in stream data");
      Need(4, "Invalid BLOB field size in stream data");
      const int32_t size = Take<int32_t>();
      // The length comes from the stream and is checked before position_ moves; a negative one is
      // refused rather than turned into a huge size_t.
      if (size < 0 || Left() < static_cast<size_t>(size))
        Fail("Invalid BLOB data value in stream data");
      const uint8_t* bytes = data_ + position_;
      position_ += static_cast<size_t>(size);
      if (!store) continue;
      const int32_t p = field.Position;
      cursor_.OpenBlob(p, record, BlobModeReadWrite, false, false, false);
      // Emptied first, then filled from offset 0. A size of 0 stops here and leaves an empty BLOB,
      // a different path from the null branch above.
      cursor_.TruncateBlob(p, record, false, 0);
      if (size > 0) cursor_.PutBlob(p, record, false, 0, size, bytes);
      continue;
    }
    Need(field.Size, "Invalid data value in stream data");
    const uint8_t* bytes = data_ + position_;
    position_ += field.Size;
    if (!store) continue;
    // With equal type and size the bytes already have the table's form, so the null flag is set
    // and the value copied without a conversion.
    if (field.Type == target.DataType && field.Size == target.PhysicalSize) {
      record[target.Offset] = 1;
      std::memcpy(record + target.Offset + 1, bytes, field.Size);
      continue;
    }
    // The conversion works in this one buffer, so it must hold the stream's value, the table's
    // value and any text form between them, whichever is largest, plus a zero byte at the end.
    value.assign(std::max<size_t>({field.Size, target.PhysicalSize, CONVERT_TEXT_ROOM}) + 1, 0);
    std::memcpy(value.data(), bytes, field.Size);
    if (!ConvertFieldValue(field.Type, field.Size, value.data(), target.PhysicalScale,
                           target.PhysicalSize, target.DataType))
      Fail("Invalid data value in stream data");
    cursor_.WriteFieldValue(target, record, false, false, value.data());
  }
}

void TStreamLoader::ReadRecords() {
  std::vector<uint8_t> record(static_cast<size_t>(cursor_.GetRecordSize()));
  while (Left() > 0) {
    int32_t number = 0;
    uint8_t status = 0;
    // The buffer is reused for each record. Without this, a table field the stream does not name
    // would keep the value of the record before.
    cursor_.InitRecord(record.data());
    if (mode_ != 0) {
      // 25 bytes with the hash, 9 without it (4 + 4 + 1).
      const size_t headerSize = version_ >= VERSION_RECORD_HASH ? 25 : 9;
      Need(headerSize, "Invalid data value in stream data");
      number = Take<int32_t>();
      TDataCursor::SetBufferRecordID(record.data(), Take<int32_t>());
      if (version_ >= VERSION_RECORD_HASH) {
        TDigest hash{};
        std::memcpy(hash.data(), data_ + position_, hash.size());
        position_ += hash.size();
        TDataCursor::SetBufferRecordHash(record.data(), hash);
      }
      status = Take<uint8_t>();
    }
    {
      // Ends with the block, so one record's BLOBs are released before the next is read, also when
      // applying it fails.
      auto freeBlobs = ScopeExit([&] { cursor_.FreeAllBlobs(true, true); });
      if (mode_ == 2)
        ApplyChange(record.data(), number, status);
      else
        ApplyRecord(record.data(), number, status);
    }
    progress_.At(static_cast<int64_t>(position_), static_cast<int64_t>(length_));
  }
}

void TStreamLoader::ApplyRecord(uint8_t* record, int32_t number, uint8_t status) {
  (void)status;
  ReadFields(record, true);
  // A plain stream carries no identity, so the table gives the record its own number and ID and
  // computes the hash. The other path keeps the number, ID and auto-increment values of the
  // stream.
  if (mode_ == 0) {
    cursor_.AppendRecord(record, {.ComputeHash = true});
    return;
  }
  TDataCursor::SetBufferRecordNumber(record, number);
  // An old stream brings no hash. It is computed only now because the fields must already be in
  // the buffer.
  if (version_ < VERSION_RECORD_HASH) {
    TDigest hash{};
    cursor_.ComputeRecordHash(record, hash);
    TDataCursor::SetBufferRecordHash(record, hash);
  }
  TValueRestore<bool> keepIDs(cursor_.KeepRecordIDs, true);
  cursor_.AppendRecord(record, {.KeepRecordNumber = true, .KeepAutoIncValues = true});
}

// One changed slot of a server's stream: delete, modify or append, with the record-error
// callback deciding after a failure: fail raises the error, abort ends the whole load with the
// silent EAbort (the records before stay), retry tries again without reading the fields again.
void TStreamLoader::ApplyChange(uint8_t* record, int32_t number, uint8_t status) {
  const bool deleting = status == STATUS_DELETED;
  // The fields are read even for a record about to be ignored: returning earlier would leave its
  // bytes to be taken for the next record's header.
  ReadFields(record, true);
  if (number == 0 && deleting) return;  // a record added and removed again: nothing to do
  if (version_ < VERSION_RECORD_HASH) {
    TDigest hash{};
    cursor_.ComputeRecordHash(record, hash);
    TDataCursor::SetBufferRecordHash(record, hash);
  }
  // 0 appends, 1 modifies, 2 deletes. Number 0 means a new record; number 7 with the deleted
  // status gives 2, with another status 1.
  const int32_t operation = number == 0 ? 0 : (deleting ? 2 : 1);
  std::vector<uint8_t> current(static_cast<size_t>(cursor_.GetRecordSize()));
  for (;;) {
    try {
      if (operation == 0) {
        TValueRestore<bool> keepIDs(cursor_.KeepRecordIDs, true);
        cursor_.AppendRecord(record, {.KeepAutoIncValues = true});
      } else {
        // The number is a physical slot, which is why LoadFromStream switches a mode 2 load to
        // physical order first.
        cursor_.SetPhysicalRecord(number);
        cursor_.GetCurrentRecord(current.data(), false);
        if (operation == 2) {
          cursor_.DeleteRecord(current.data(), false);  // locks the record itself
        } else {
          // Locked for the change against the image just read.
          cursor_.GetCurrentRecord(current.data(), true);
          // The record was built from the stream and has no slot number in its buffer yet; this
          // ties the change to the slot just locked.
          TDataCursor::SetBufferRecordNumber(record, number);
          cursor_.ModifyRecord(record, {.UnlockAfter = true});
        }
      }
      return;
    } catch (const std::exception&) {
      // Starts as 0, so a callback that leaves it alone lets the error pass on. 1 aborts the load,
      // and other values go round the loop again with the same buffer.
      int32_t action = 0;
      cursor_.DoErrorCallback(operation, record, action, false, false, std::current_exception(),
                              current.data());
      if (action == 0) throw;
      if (action == 1) throw EAbort();
    }
  }
}

}  // namespace

std::vector<uint8_t> SaveToStream(TDataCursor& cursor, int32_t mode) {
  std::vector<uint8_t> out;
  TStreamWriter w(out);
  WriteHeader(cursor, w);

  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  if (mode == 2) {
    // Every physical slot, the active index and range left alone.
    const int32_t slots = cursor.GetPhysicalRecordCount();
    TPercentSteps progress(cursor.GetProgressStep(), ProgressOf(cursor));
    for (int32_t n = 1; n <= slots; ++n) {
      cursor.ReadPhysicalRecord(n);
      // Works on a copy, so setting the number below does not touch the cursor's own record.
      std::memcpy(record.data(), cursor.CurrentRecord()->Data(), record.size());
      // Slots in use are skipped: mode 2 sends only those with another status, each stamped with
      // its slot number for the receiver to find.
      if (TDataCursor::GetBufferRecordStatus(record.data()) != RECORD_IN_USE) {
        TDataCursor::SetBufferRecordNumber(record.data(), n);
        WriteRecord(cursor, w, record.data(), mode);
      }
      progress.At(n, slots);
    }
    progress.Finish();
  } else {
    const int32_t total = cursor.GetRecordCount();
    TPercentSteps progress(cursor.GetProgressStep(), ProgressOf(cursor));
    int64_t position = 0;
    // A remote session's cursor reads the records in blocks of that many steps.
    const int32_t readAhead = cursor.RemoteReadAhead;
    // Raises the read-ahead to at least one block but keeps a larger setting; the guard puts the
    // old value back even when reading fails.
    cursor.RemoteReadAhead = std::max(readAhead, REMOTE_READ_BLOCK);
    auto restoreReadAhead = ScopeExit([&] { cursor.RemoteReadAhead = readAhead; });
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == TABRA_NONE) {
      WriteRecord(cursor, w, record.data(), mode);
      progress.At(++position, total);
    }
    progress.Finish();
  }
  w.Flush();
  return out;
}

TPlainStreamBuilder::TPlainStreamBuilder(const TDataCursor& cursor) : cursor_(cursor) {
  TStreamWriter w(bytes_);
  WriteHeader(cursor, w);
  w.Flush();
  // Marks where the records start, so that Clear can drop them without writing the header again.
  headerSize_ = bytes_.size();
}

void TPlainStreamBuilder::Add(const uint8_t* record) {
  for (int32_t p = 1; p <= cursor_.GetFieldCount(); ++p) {
    const TFieldDefinition& def = *cursor_.GetFieldDefByPosition(p);
    // BLOB fields are written as null, because the record buffer alone does not give their
    // contents. The result has the mode 0 layout, with no header before each record.
    const bool present = record[def.Offset] != 0 && def.DataType != FLD_BLOB;
    bytes_.push_back(present ? 1 : 0);
    if (present) {
      const uint8_t* value = record + def.Offset + 1;
      bytes_.insert(bytes_.end(), value, value + def.PhysicalSize);
    }
  }
  ++records_;
}

void TPlainStreamBuilder::Clear() {
  // Cuts back to the header and leaves the vector's capacity, so the next batch can reuse the
  // memory.
  bytes_.resize(headerSize_);
  records_ = 0;
}

void LoadFromStream(TDataCursor& cursor, const uint8_t* data, size_t length, int32_t mode) {
  TCursorRemote* remote = cursor.Remote();
  // When the remote side takes the stream, the whole load is done there and none of the local
  // steps below may run.
  if (remote != nullptr && remote->LoadFromStream({data, length}, mode)) return;
  const bool refresh = mode == 0 || mode == 2;
  // The guards run in reverse order of creation: the commit after a failure, then the old index,
  // then this refresh. The view is thus rebuilt on the caller's index with the loaded records in
  // place.
  auto refreshView = ScopeExit([&] {
    if (refresh) cursor.RefreshView();
  });
  const int32_t index = cursor.ActiveIndex();
  if (mode == 2) cursor.SwitchIndex(PHYSICAL_ORDER_SLOT);
  auto restoreIndex = ScopeExit([&] {
    if (mode == 2) cursor.SwitchIndex(index);
  });
  // The stream's records go in as one transaction of the table, not each as a write of its own
  // (which a write outside a transaction is, committed through the journal). On a failure the
  // records before the failing one are committed, as they stayed when each was written alone.
  // Not for an exclusive cursor, which writes its table at the close.
  TDataDirectory& db = cursor.Database();
  // A transaction already open belongs to the caller, who decides on its commit, so none is
  // started or ended here in that case.
  const bool own = !cursor.Exclusive && !db.InTransaction() && !db.NoLocks() && !db.IsRemote();
  if (own) db.StartTransaction(false, {cursor.TableName()});
  bool committing = false;
  auto commitLoaded = ScopeExit([&] {
    // Runs while the load's error is on its way out; an error from this commit is swallowed so
    // that it does not take the first one's place.
    if (own && !committing && db.InTransaction())
      SwallowError([&] { db.Commit({.End = true}); });
  });
  TStreamLoader(cursor, data, length, mode).Run();
  // Set before the commit and not after it: if the commit itself raises, the guard must not try it
  // a second time.
  committing = true;
  if (own) db.Commit({.End = true});
}

}  // namespace tb
