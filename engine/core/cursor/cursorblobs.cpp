// The open BLOBs of a cursor and their chains in the BLOB file (datacursor.h, blobbuffer.h).
//
// A BLOB value is read whole into a TBlobBuffer when it is opened, changed there, and written
// back as a chain of blocks when its record is posted: the old chain's blocks are reused in
// order, further blocks come from the free list (last freed, first used) or the end of the
// file, and blocks the value no longer needs go back to the free list. The chain layout is in
// blobfile.h; the field layout in blobbuffer.h.
//
// Locks: opening reads the chain inside the cursor's read bracket (change check at the start,
// ReadUnlock at the end, also on failure). Writing, deleting and freeing chains run inside the
// caller's write lock, where nobody else can change the file, so their block fetches ask the
// cursor nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/indexdef.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// --- Errors and field slots -------------------------------------------------------------------

[[noreturn]] void Raise(const TDataCursor& cursor, uint16_t code) {
  GetDataEngine().RaiseError(
      code, {.Database = cursor.GetDatabaseName(), .Table = cursor.GetDisplayTableName()});
}

constexpr int32_t ReferenceOffset = 1;  // after the not-null flag
constexpr int32_t BlobIDOffset = 5;     // after the reference

int32_t FieldReference(const TFieldDefinition& def, const uint8_t* record) {
  int32_t value = 0;
  std::memcpy(&value, record + def.Offset + ReferenceOffset, 4);
  return value;
}

void SetFieldReference(const TFieldDefinition& def, uint8_t* record, int32_t reference) {
  std::memcpy(record + def.Offset + ReferenceOffset, &reference, 4);
}

bool FieldNotNull(const TFieldDefinition& def, const uint8_t* record) {
  return record[def.Offset] != 0;
}

void SetFieldNotNull(const TFieldDefinition& def, uint8_t* record, bool notNull) {
  record[def.Offset] = notNull ? 1 : 0;
}

int32_t FieldBlobID(const TFieldDefinition& def, const uint8_t* record) {
  int32_t value = 0;
  std::memcpy(&value, record + def.Offset + BlobIDOffset, 4);
  return value;
}

void SetFieldBlobID(const TFieldDefinition& def, uint8_t* record, int32_t id) {
  std::memcpy(record + def.Offset + BlobIDOffset, &id, 4);
}

bool IsBlobField(const TFieldDefinition& def) {
  return def.DataType == FLD_BLOB && def.FieldNo > 0 && def.Calculated == 0;
}

// The definition a caller names (GetField's numbering); 10030 for a field that holds no BLOB.
const TFieldDefinition& BlobFieldDef(const TDataCursor& cursor, int32_t field, bool tableFields) {
  const TFieldDefinition* def =
      tableFields ? cursor.GetTableFieldDef(field) : cursor.GetFieldDef(field);
  if (!IsBlobField(*def)) Raise(cursor, TABRA_INVALIDBLOBHANDLE);
  return *def;
}

// The BLOB field of that number among the table's or the cursor's definitions; nil when none.
const TFieldDefinition* BlobFieldByNumber(const TDataCursor& cursor, int32_t number,
                                          bool tableFields) {
  const int32_t count = tableFields ? cursor.GetTableFieldCount() : cursor.GetFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition* def = tableFields ? cursor.GetTableFieldDefByPosition(position)
                                              : cursor.GetFieldDefByPosition(position);
    if (def->FieldNo == number) return IsBlobField(*def) ? def : nullptr;
  }
  return nullptr;
}

template <class F>
void ForEachBlobField(const TDataCursor& cursor, bool tableFields, F&& f) {
  const int32_t count = tableFields ? cursor.GetTableFieldCount() : cursor.GetFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition* def = tableFields ? cursor.GetTableFieldDefByPosition(position)
                                              : cursor.GetFieldDefByPosition(position);
    if (IsBlobField(*def)) f(*def);
  }
}

// The open buffer a reference names, nil when it names none of this cursor's.
TBlobBuffer* LookUpOpenBlob(const TDataCursor& cursor, int32_t reference, size_t* position) {
  if (reference >= 0) return nullptr;
  for (size_t i = 0; i < cursor.OpenBlobs.size(); ++i) {
    if (cursor.OpenBlobs[i]->OpenReference() == reference) {
      if (position != nullptr) *position = i;
      return cursor.OpenBlobs[i].get();
    }
  }
  return nullptr;
}

// The open buffer the field refers to; 10030 when the field holds no open reference of ours.
TBlobBuffer& OpenBlobOfField(TDataCursor& cursor, const TFieldDefinition& def,
                             const uint8_t* record, size_t* position = nullptr) {
  return *cursor.FindOpenBlob(FieldReference(def, record), position);
}

bool HasTextIndexFields(const TDataCursor& cursor) {
  return cursor.GetIndexDef(TEXT_INDEX_SLOT).FieldCount > 0;
}

// --- Blocks -------------------------------------------------------------------------------------

// A block pinned in the BLOB file's cache, released when the holder lets go of it.
class TBlockPin {
public:
  explicit TBlockPin(TDataTable& table) : table_(table) {}
  ~TBlockPin() { Release(); }
  TBlockPin(const TBlockPin&) = delete;
  TBlockPin& operator=(const TBlockPin&) = delete;

  TBlock* operator->() const { return block_; }
  TBlock& operator*() const { return *block_; }
  explicit operator bool() const { return block_ != nullptr; }
  void Reset(TBlock* block) {
    Release();
    block_ = block;
  }
  void Release() {
    if (block_ != nullptr) table_.ReleaseBlobBlock(block_);
    block_ = nullptr;
  }
  // Gives the pinned block up without releasing it.
  TBlock* Take() { return std::exchange(block_, nullptr); }

private:
  TDataTable& table_;
  TBlock* block_ = nullptr;
};

// Block n of a chain for a write (under the write lock: nobody to ask). 8963 for a number
// outside the file and for a block somebody else holds pinned (a chain that runs into itself).
TBlock* FetchChainBlock(TDataCursor& cursor, int32_t n) {
  TDataTable& table = *cursor.Table();
  if (n < 1 || n > table.GetBlobBlockCount()) Raise(cursor, TABRA_MEMOCORRUPT);
  TBlock* block = nullptr;
  if (!table.GetBlobBlock(nullptr, n, 1, false, block) || block == nullptr)
    Raise(cursor, TABRA_MEMOCORRUPT);
  if (block->UseCount() > 1) {
    table.ReleaseBlobBlock(block);
    Raise(cursor, TABRA_MEMOCORRUPT);
  }
  return block;
}

// The block at the head of the free list (a new block at the end when the list is empty),
// pinned and cleared; the list's head moves on to its successor.
TBlock* AllocateBlobBlock(TDataCursor& cursor) {
  TDataTable& table = *cursor.Table();
  TBlobFile& file = table.BlobFile();
  const int32_t n = file.GetFreeBlock();
  TBlock* block = nullptr;
  if (!table.GetBlobBlock(nullptr, n, 0, false, block) || block == nullptr)
    Raise(cursor, TABRA_MEMOCORRUPT);
  const int32_t next = block->GetNextBlock();
  // A free block in use elsewhere, or a link out of the file, would hand one block to two
  // chains.
  if (block->UseCount() > 1 || next == n || !file.IsFreeBlockValid(next)) {
    table.ReleaseBlobBlock(block);
    Raise(cursor, TABRA_MEMOCORRUPT);
  }
  file.SetFreeBlock(next);
  block->Clear(0);
  block->Modified = true;
  return block;
}

// Puts a pinned block at the head of the free list (the caller still releases it).
void FreeBlobBlock(TDataCursor& cursor, TBlock& block) {
  TBlobFile& file = cursor.Table()->BlobFile();
  const int32_t head = file.GetFreeBlock();
  block.SetNextBlock(head == file.GetLastBufferNumber() + 1 ? 0 : head);
  file.SetFreeBlock(block.Number());
}

// Frees the pinned block `current` and every block after it in its chain; each block freed
// after the first gets the buffer's BLOB ID. `current` is released on every path.
void FreeBlobChainFrom(TDataCursor& cursor, TBlobBuffer& buffer, TBlockPin& current) {
  // A sound chain is never longer than the file and each block points back to its
  // predecessor; anything else is a damaged chain whose blocks may be in use elsewhere.
  int32_t steps = cursor.Table()->GetBlobBlockCount();
  while (current->GetNextBlock() != 0) {
    if (--steps < 0) Raise(cursor, TABRA_MEMOCORRUPT);
    TBlockPin next(*cursor.Table());
    next.Reset(FetchChainBlock(cursor, current->GetNextBlock()));
    if (next->GetPriorBlock() != current->Number()) Raise(cursor, TABRA_MEMOCORRUPT);
    next->SetBlobID(buffer.BlobID);
    FreeBlobBlock(cursor, *current);
    current.Reset(next.Take());
  }
  FreeBlobBlock(cursor, *current);
  current.Release();
}

// --- Opening -------------------------------------------------------------------------------------

// The record's stored image changed since the buffer's reference was read: takes the field's
// reference and BLOB ID from the stored record into the caller's record and the buffer. 8708
// when the record is gone or is another record now.
void RefetchStoredReference(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                            TBlobBuffer& buffer) {
  TDataTable& table = *cursor.Table();
  const int32_t n = buffer.RecordNumber;
  if (n < 1 || n > table.GetDataBlockCount()) Raise(cursor, TABRA_KEYORRECDELETED);
  TRecord* stored = nullptr;
  // A second change between two fetches is not worth a third.
  if (!cursor.FetchRecordBuffer(n, 0, false, stored) &&
      !cursor.FetchRecordBuffer(n, 0, false, stored))
    Raise(cursor, TABRA_MEMOCORRUPT);
  int32_t reference = 0;
  int32_t id = 0;
  const bool same = stored->GetStatus() != 1 &&
                    stored->GetRecordID() == TDataCursor::GetBufferRecordID(record);
  if (same) {
    reference = FieldReference(def, stored->Data());
    id = FieldBlobID(def, stored->Data());
  }
  cursor.ReleaseRecordBuffer(stored);
  if (!same) Raise(cursor, TABRA_KEYORRECDELETED);
  if (reference < 0) Raise(cursor, TABRA_MEMOCORRUPT);  // stored records hold block numbers
  SetFieldReference(def, record, reference);
  SetFieldBlobID(def, record, id);
  buffer.FirstBlock = reference;
  buffer.BlobID = id;
}

// A new buffer for the value of the field `def` of `record` (not open yet), opened once.
std::unique_ptr<TBlobBuffer> NewFieldBuffer(TDataCursor& cursor, const TFieldDefinition& def,
                                            const uint8_t* record, uint8_t mode, bool internal) {
  if (cursor.OpenBlobs.size() >= MaxOpenBlobs) Raise(cursor, TABRA_OPENBLOBLIMIT);
  auto buffer = std::make_unique<TBlobBuffer>(cursor);
  buffer->FieldDef = def;
  buffer->FirstBlock = FieldReference(def, record);
  buffer->RecordNumber = TDataCursor::GetBufferRecordNumber(record);
  buffer->Mode = mode;
  buffer->Internal = internal;
  buffer->BlobID = FieldBlobID(def, record);
  buffer->IncOpenCount();
  return buffer;
}

// The buffer joins the cursor's open values and the field refers to it: its size.
int32_t RegisterFieldBuffer(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                            std::unique_ptr<TBlobBuffer> buffer) {
  const int32_t size = buffer->Size();
  const int32_t openReference = buffer->OpenReference();
  cursor.OpenBlobs.push_back(std::move(buffer));
  SetFieldReference(def, record, openReference);
  SetFieldNotNull(def, record, size > 0);
  return size;
}

// OpenBlob for a definition, inside the caller's read bracket.
int32_t OpenFieldBlob(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                      uint8_t mode, bool internal) {
  const int32_t reference = FieldReference(def, record);
  if (reference < 0) {
    TBlobBuffer* open = LookUpOpenBlob(cursor, reference, nullptr);
    if (open == nullptr) Raise(cursor, TABRA_INVALIDBLOBOFFSET);
    if (mode == BlobModeReadWrite && open->Internal && !internal)
      open->Internal = false;  // the client takes over the engine's use
    else
      open->IncOpenCount();
    return open->Size();
  }
  std::unique_ptr<TBlobBuffer> buffer = NewFieldBuffer(cursor, def, record, mode, internal);
  if (cursor.ReadBlobChain(*buffer)) {
    RefetchStoredReference(cursor, def, record, *buffer);
    if (cursor.ReadBlobChain(*buffer)) Raise(cursor, TABRA_MEMOCORRUPT);
  }
  if (HasTextIndexFields(cursor) && cursor.IsTextIndexedField(def.FieldNo))
    buffer->SaveReadCopy();
  return RegisterFieldBuffer(cursor, def, record, std::move(buffer));
}

// OpenFieldBlob in its own read bracket.
int32_t OpenFieldBlobLocked(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                            uint8_t mode, bool internal) {
  int32_t size = 0;
  try {
    cursor.CheckForChanges();
    size = OpenFieldBlob(cursor, def, record, mode, internal);
  } catch (...) {
    cursor.ReadUnlock();
    throw;
  }
  cursor.ReadUnlock();
  return size;
}

// --- Remote cursors ----------------------------------------------------------------------------

// The table position of a BLOB field (the server names table fields by position).
int32_t TablePositionOf(const TDataCursor& cursor, const TFieldDefinition& def) {
  for (int32_t position = 1; position <= cursor.GetTableFieldCount(); ++position)
    if (cursor.GetTableFieldDefByPosition(position)->FieldNo == def.FieldNo) return position;
  Raise(cursor, TABRA_INVALIDBLOBHANDLE);
}

// OpenBlob of a remote cursor: a value not yet open here is opened on the server and read whole
// from its reply; the buffer keeps the server's reference of it.
int32_t OpenRemoteFieldBlob(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                            uint8_t mode, bool internal) {
  const int32_t reference = FieldReference(def, record);
  if (reference < 0) {
    TBlobBuffer* open = LookUpOpenBlob(cursor, reference, nullptr);
    if (open == nullptr) Raise(cursor, TABRA_INVALIDBLOBOFFSET);
    open->IncOpenCount();
    return open->Size();
  }
  std::unique_ptr<TBlobBuffer> buffer = NewFieldBuffer(cursor, def, record, mode, internal);
  std::vector<uint8_t> image(record, record + cursor.GetRecordSize());
  cursor.Remote()->OpenBlob(TablePositionOf(cursor, def), image.data(), mode, true, buffer->Data);
  buffer->RemoteHandle = FieldReference(def, image.data());
  return RegisterFieldBuffer(cursor, def, record, std::move(buffer));
}

// The server lets go of its buffer of a value this remote cursor no longer holds open.
void FreeRemoteBuffer(TDataCursor& cursor, const TBlobBuffer& buffer) {
  if (cursor.Remote() == nullptr || buffer.RemoteHandle == 0) return;
  std::vector<uint8_t> image(size_t(cursor.GetRecordSize()), 0);
  SetFieldNotNull(buffer.FieldDef, image.data(), true);
  SetFieldReference(buffer.FieldDef, image.data(), buffer.RemoteHandle);
  cursor.Remote()->FreeBlob(TablePositionOf(cursor, buffer.FieldDef), image.data(), true);
}

// --- Changing and freeing ---------------------------------------------------------------------

void TruncateFieldBlob(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                       int32_t newSize) {
  TBlobBuffer& buffer = OpenBlobOfField(cursor, def, record);
  if (buffer.Mode != BlobModeReadWrite) return;
  if (newSize < 0) Raise(cursor, TABRA_INVALIDBLOBLEN);
  buffer.Modified = true;
  buffer.Data.resize(static_cast<size_t>(newSize));
  SetFieldReference(def, record, buffer.OpenReference());
  SetFieldNotNull(def, record, buffer.Size() > 0);
}

// One use less of the buffer at `position`; at none it is freed and the field refers to its
// stored chain again. Returns whether it was freed.
bool ReleaseOpenBlob(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record,
                     size_t position) {
  TBlobBuffer& buffer = *cursor.OpenBlobs[position];
  buffer.DecOpenCount();
  if (buffer.OpenCount > 0) return false;
  const int32_t firstBlock = buffer.FirstBlock;
  std::unique_ptr<TBlobBuffer> released = std::move(cursor.OpenBlobs[position]);
  cursor.OpenBlobs.erase(cursor.OpenBlobs.begin() + static_cast<std::ptrdiff_t>(position));
  SetFieldReference(def, record, firstBlock);
  FreeRemoteBuffer(cursor, *released);
  return true;
}

void FreeFieldBlob(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record) {
  size_t position = 0;
  const TBlobBuffer& buffer = OpenBlobOfField(cursor, def, record, &position);
  const int32_t firstBlock = buffer.FirstBlock;
  if (ReleaseOpenBlob(cursor, def, record, position))
    SetFieldNotNull(def, record, firstBlock != 0);
  else
    SetFieldNotNull(def, record, true);
}

// After a failed removal: the engine's own buffers go, and the fields that referred to them
// refer to their stored chains again, so that no open reference is left in the record.
void DropInternalBlobs(TDataCursor& cursor, uint8_t* record) {
  ForEachBlobField(cursor, true, [&](const TFieldDefinition& def) {
    const TBlobBuffer* buffer = LookUpOpenBlob(cursor, FieldReference(def, record), nullptr);
    if (buffer == nullptr || !buffer->Internal) return;
    SetFieldReference(def, record, buffer->FirstBlock);
    SetFieldNotNull(def, record, buffer->FirstBlock != 0);
  });
  cursor.FreeAllBlobs(false, true);
}

}  // namespace

// --- Look-ups ------------------------------------------------------------------------------------

TBlobBuffer* TDataCursor::FindOpenBlob(int32_t reference, size_t* position) const {
  TBlobBuffer* buffer = LookUpOpenBlob(*this, reference, position);
  if (buffer == nullptr) Raise(*this, TABRA_INVALIDBLOBHANDLE);
  return buffer;
}

int32_t TDataCursor::IndexOfOpenBlob(const TBlobBuffer* buffer) const {
  for (size_t i = 0; i < OpenBlobs.size(); ++i)
    if (OpenBlobs[i].get() == buffer) return static_cast<int32_t>(i);
  return -1;
}

// --- Chains --------------------------------------------------------------------------------------

bool TDataCursor::ReadBlobChain(TBlobBuffer& buffer) {
  buffer.Data.clear();
  if (buffer.FirstBlock == 0) return false;
  TDataTable& table = OpenTable();
  const int32_t blockCount = table.GetBlobBlockCount();
  if (buffer.FirstBlock < 0 || buffer.FirstBlock > blockCount) RaiseTableError(TABRA_MEMOCORRUPT);

  TBlockPin current(table);
  TBlock* block = nullptr;
  if (!table.GetBlobBlock(this, buffer.FirstBlock, 1, false, block) || block == nullptr)
    return true;  // the table changed under us: the record may refer elsewhere now
  current.Reset(block);
  if (current->GetBlobID() != buffer.BlobID) {
    current.Release();
    ReadLockOnMiss();
    return true;
  }
  const int32_t size = current->GetBlobSize();
  const int32_t capacity = GetBlobBlockDataSize();
  if (size < 0) RaiseTableError(TABRA_INVALIDBLOBLEN);
  // More than the whole file holds cannot be read; nor is it worth allocating.
  if (int64_t{size} > int64_t{blockCount} * capacity) RaiseTableError(TABRA_ENDOFBLOB);
  buffer.Data.resize(static_cast<size_t>(size));

  int64_t read = 0;
  while (read < size) {
    if (current->GetBlobID() != buffer.BlobID) {
      current.Release();
      ReadLockOnMiss();
      return true;
    }
    if (current->UseCount() > 1) RaiseTableError(TABRA_MEMOCORRUPT);
    const auto wanted = static_cast<uint16_t>(std::min<int64_t>(capacity, size - read));
    const uint16_t got = current->ReadData(0, wanted, buffer.Data.data() + read);
    read += got;
    if (got == 0 || got < wanted) break;
    const int32_t next = current->GetNextBlock();
    if (read >= size || next == 0) break;
    if (next < 0 || next > blockCount) RaiseTableError(TABRA_MEMOCORRUPT);
    TBlock* nextBlock = nullptr;
    if (!table.GetBlobBlock(this, next, 1, true, nextBlock) || nextBlock == nullptr) return true;
    current.Reset(nextBlock);
  }
  current.Release();
  buffer.Modified = false;
  if (read < size) RaiseTableError(TABRA_ENDOFBLOB);
  buffer.Decompress();
  return false;
}

void TDataCursor::WriteBlobChain(TBlobBuffer& buffer) {
  TDataTable& table = OpenTable();
  // The chain gets the stored (compressed) form; the buffer keeps the value itself, which a
  // client that still holds it open goes on reading.
  std::vector<uint8_t> plain;
  const int level = buffer.FieldDef.Compression;
  const bool compressed = level >= 1 && level <= 9 && !buffer.Data.empty();
  struct TRestore {
    TBlobBuffer& Buffer;
    std::vector<uint8_t>& Plain;
    bool Active;
    ~TRestore() {
      if (Active) Buffer.Data.swap(Plain);
    }
  } restore{buffer, plain, false};
  if (compressed) {
    plain = buffer.Data;
    buffer.Compress();
    restore.Active = true;
  }
  const std::vector<uint8_t>& bytes = buffer.Data;
  const auto size = static_cast<int64_t>(bytes.size());
  const int32_t capacity = GetBlobBlockDataSize();

  TBlockPin current(table);
  if (buffer.FirstBlock != 0) {
    current.Reset(FetchChainBlock(*this, buffer.FirstBlock));
  } else {
    current.Reset(AllocateBlobBlock(*this));
    buffer.FirstBlock = current->Number();
  }
  current->SetBlobID(buffer.BlobID);
  current->SetBlobSize(static_cast<int32_t>(size));

  int64_t written = 0;
  for (;;) {
    const auto wanted = static_cast<uint16_t>(std::min<int64_t>(capacity, size - written));
    const uint16_t put = current->WriteData(0, wanted, bytes.data() + written);
    written += put;
    if (put < wanted || written >= size) break;
    TBlock* next = nullptr;
    if (current->GetNextBlock() != 0) {
      next = FetchChainBlock(*this, current->GetNextBlock());
      if (next->GetPriorBlock() != current->Number()) {
        table.ReleaseBlobBlock(next);
        RaiseTableError(TABRA_MEMOCORRUPT);
      }
    } else {
      next = AllocateBlobBlock(*this);
    }
    current->SetNextBlock(next->Number());
    next->SetPriorBlock(current->Number());
    next->SetBlobID(buffer.BlobID);
    next->SetBlobSize(0);
    current.Reset(next);
  }
  if (written < size) RaiseTableError(TABRA_ENDOFBLOB);

  if (current->GetNextBlock() != 0) {
    // The old value was longer: the rest of its chain goes to the free list.
    TBlockPin rest(table);
    rest.Reset(FetchChainBlock(*this, current->GetNextBlock()));
    if (rest->GetPriorBlock() != current->Number()) RaiseTableError(TABRA_MEMOCORRUPT);
    rest->SetBlobID(buffer.BlobID);
    FreeBlobChainFrom(*this, buffer, rest);
    current->SetNextBlock(0);
  }
  current.Release();
  buffer.Modified = false;
}

void TDataCursor::DeleteBlobChain(TBlobBuffer& buffer) {
  if (buffer.FirstBlock == 0) return;
  TBlockPin first(OpenTable());
  first.Reset(FetchChainBlock(*this, buffer.FirstBlock));
  first->SetBlobID(buffer.BlobID);
  FreeBlobChainFrom(*this, buffer, first);
  buffer.FirstBlock = 0;
}

// --- Open BLOBs of record fields -----------------------------------------------------------------

int32_t TDataCursor::OpenBlob(int32_t field, uint8_t* record, uint8_t mode, bool tableFields,
                              bool internal, bool /*noRequest*/) {
  if (remote_ != nullptr)
    return OpenRemoteFieldBlob(*this, BlobFieldDef(*this, field, tableFields), record, mode,
                               internal);
  return OpenFieldBlobLocked(*this, BlobFieldDef(*this, field, tableFields), record, mode,
                             internal);
}

int32_t TDataCursor::GetBlob(int32_t field, uint8_t* record, bool tableFields, int32_t offset,
                             int32_t count, void* destination) {
  const TBlobBuffer& buffer =
      OpenBlobOfField(*this, BlobFieldDef(*this, field, tableFields), record);
  if (offset < 0) RaiseTableError(TABRA_INVALIDBLOBOFFSET);
  const int64_t size = buffer.Size();
  int64_t n = 0;
  if (count <= 0) n = 0;
  else if (size >= int64_t{offset} + count) n = count;
  else if (offset < size) n = size - offset;
  if (n == 0) return 0;
  if (destination == nullptr) throw std::invalid_argument("GetBlob: no destination");
  std::memcpy(destination, buffer.Data.data() + offset, static_cast<size_t>(n));
  return static_cast<int32_t>(n);
}

void TDataCursor::PutBlob(int32_t field, uint8_t* record, bool tableFields, int32_t offset,
                          int32_t count, const void* source) {
  const TFieldDefinition& def = BlobFieldDef(*this, field, tableFields);
  TBlobBuffer& buffer = OpenBlobOfField(*this, def, record);
  if (buffer.Mode != BlobModeReadWrite) return;
  if (offset < 0) RaiseTableError(TABRA_INVALIDBLOBOFFSET);
  if (count < 0 || int64_t{offset} + count > INT32_MAX) RaiseTableError(TABRA_INVALIDBLOBLEN);
  if (count > 0 && source == nullptr) throw std::invalid_argument("PutBlob: no source");
  buffer.Modified = true;
  const auto end = static_cast<size_t>(int64_t{offset} + count);
  if (buffer.Data.size() < end) buffer.Data.resize(end);
  if (count > 0) std::memcpy(buffer.Data.data() + offset, source, static_cast<size_t>(count));
  SetFieldReference(def, record, buffer.OpenReference());
  SetFieldNotNull(def, record, buffer.Size() > 0);
}

void TDataCursor::TruncateBlob(int32_t field, uint8_t* record, bool tableFields,
                               int32_t newSize) {
  TruncateFieldBlob(*this, BlobFieldDef(*this, field, tableFields), record, newSize);
}

int32_t TDataCursor::GetBlobSize(int32_t field, uint8_t* record, bool tableFields) {
  return OpenBlobOfField(*this, BlobFieldDef(*this, field, tableFields), record).Size();
}

void TDataCursor::FreeBlob(int32_t field, uint8_t* record, bool tableFields, bool /*flag*/) {
  FreeFieldBlob(*this, BlobFieldDef(*this, field, tableFields), record);
}

void TDataCursor::FreeAllBlobs(bool all, bool /*noRequest*/) {
  bool serverHeld = false;
  for (size_t i = OpenBlobs.size(); i-- > 0;) {
    if (!all && !OpenBlobs[i]->Internal) continue;
    serverHeld = serverHeld || OpenBlobs[i]->RemoteHandle != 0;
    OpenBlobs.erase(OpenBlobs.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The server's buffers of the same values go too (a write leaves them open there).
  if (remote_ != nullptr && serverHeld) remote_->FreeAllBlobs(all);
}

std::vector<uint8_t> TDataCursor::RemoteRecordImage(const uint8_t* record,
                                                    std::vector<TRemoteBlobValue>& blobs) const {
  std::vector<uint8_t> image(record, record + recordSize_);
  for (const auto& buffer : OpenBlobs) {
    if (buffer->Mode == BlobModeTriggerCopy || buffer->RemoteHandle == 0) continue;
    const TFieldDefinition* def = BlobFieldByNumber(*this, buffer->FieldDef.FieldNo, false);
    if (def == nullptr || FieldReference(*def, record) != buffer->OpenReference()) continue;
    SetFieldReference(*def, image.data(), buffer->RemoteHandle);
    if (buffer->Modified) blobs.push_back({buffer->RemoteHandle, &buffer->Data});
  }
  return image;
}

void TDataCursor::FreeRecordBlobs(uint8_t* record) {
  ForEachBlobField(*this, false, [&](const TFieldDefinition& def) {
    if (!FieldNotNull(def, record)) return;
    const TBlobBuffer* buffer = LookUpOpenBlob(*this, FieldReference(def, record), nullptr);
    if (buffer != nullptr && (!buffer->Modified || buffer->Internal))
      FreeFieldBlob(*this, def, record);
  });
}

void TDataCursor::ReleaseRecordBlobs(uint8_t* record, bool tableFields) {
  ForEachBlobField(*this, tableFields, [&](const TFieldDefinition& def) {
    size_t position = 0;
    if (LookUpOpenBlob(*this, FieldReference(def, record), &position) != nullptr)
      ReleaseOpenBlob(*this, def, record, position);
  });
}

void TDataCursor::OpenRecordBlobs(uint8_t* record, bool tableFields) {
  ForEachBlobField(*this, tableFields, [&](const TFieldDefinition& def) {
    OpenFieldBlobLocked(*this, def, record, BlobModeTriggerCopy, false);
  });
}

void TDataCursor::EmptyRecordBlobs(uint8_t* record) {
  ForEachBlobField(*this, true, [&](const TFieldDefinition& def) {
    OpenFieldBlobLocked(*this, def, record, BlobModeReadWrite, true);
    TruncateFieldBlob(*this, def, record, 0);
  });
}

// Stamping and storing touch only fields that refer to the buffer in question: the list may
// hold values of other records (open for reading), whose first blocks must never reach this
// record.
void TDataCursor::StampModifiedBlobs(uint8_t* record, bool tableFields) {
  for (const auto& buffer : OpenBlobs) {
    if (!buffer->Modified || buffer->Mode == BlobModeTriggerCopy) continue;
    buffer->BlobID = NextBlobID();
    const TFieldDefinition* def = BlobFieldByNumber(*this, buffer->FieldDef.FieldNo, tableFields);
    if (def != nullptr && FieldReference(*def, record) == buffer->OpenReference())
      SetFieldBlobID(*def, record, buffer->BlobID);
  }
}

bool TDataCursor::WriteModifiedBlobs() {
  std::vector<TBlobBuffer*> pending;
  for (const auto& buffer : OpenBlobs)
    if (buffer->Modified && buffer->Mode != BlobModeTriggerCopy) pending.push_back(buffer.get());
  // Checked before anything is written: one record's values are written at a time.
  for (const TBlobBuffer* buffer : pending)
    if (buffer->RecordNumber != pending.front()->RecordNumber) RaiseTableError(TABRA_MEMOCORRUPT);
  for (TBlobBuffer* buffer : pending) {
    if (buffer->Size() <= 0) {
      DeleteBlobChain(*buffer);
      buffer->Modified = false;
    } else {
      WriteBlobChain(*buffer);
    }
  }
  return !pending.empty();
}

void TDataCursor::StoreBlobHandles(uint8_t* record, bool tableFields) {
  for (const auto& buffer : OpenBlobs) {
    if (buffer->Mode == BlobModeTriggerCopy) continue;
    const TFieldDefinition* def = BlobFieldByNumber(*this, buffer->FieldDef.FieldNo, tableFields);
    if (def == nullptr || FieldReference(*def, record) != buffer->OpenReference()) continue;
    SetFieldReference(*def, record, buffer->FirstBlock);
    SetFieldNotNull(*def, record, buffer->FirstBlock != 0);
  }
}

// --- Images from clients --------------------------------------------------------------------------

void TDataCursor::AdoptForeignImage(uint8_t* record, const uint8_t* stored) {
  constexpr size_t BlobSlotBytes = 9;  // not-null flag, reference, BLOB ID
  std::vector<const TBlobBuffer*> named;
  ForEachBlobField(*this, false, [&](const TFieldDefinition& def) {
    const int32_t reference = FieldReference(def, record);
    const int32_t storedReference = stored != nullptr ? FieldReference(def, stored) : 0;
    if (reference >= 0) {
      if (reference != storedReference) Raise(*this, TABRA_INVALIDBLOBHANDLE);
      if (stored != nullptr)
        std::memcpy(record + def.Offset, stored + def.Offset, BlobSlotBytes);
      else
        std::memset(record + def.Offset, 0, BlobSlotBytes);
      return;
    }
    const TBlobBuffer* buffer = LookUpOpenBlob(*this, reference, nullptr);
    if (buffer == nullptr || buffer->Mode != BlobModeReadWrite ||
        buffer->FieldDef.FieldNo != def.FieldNo || buffer->FirstBlock != storedReference)
      Raise(*this, TABRA_INVALIDBLOBHANDLE);
    // The stored chain's ID while the value is not rewritten; a written value is stamped anew.
    SetFieldBlobID(def, record, stored != nullptr ? FieldBlobID(def, stored) : 0);
    named.push_back(buffer);
  });
  for (const auto& buffer : OpenBlobs) {
    if (!buffer->Modified || buffer->Mode == BlobModeTriggerCopy) continue;
    if (std::find(named.begin(), named.end(), buffer.get()) == named.end())
      Raise(*this, TABRA_INVALIDBLOBHANDLE);
  }
  if (stored != nullptr) SetBufferRecordNumber(record, GetBufferRecordNumber(stored));
}

// --- Removing a record ---------------------------------------------------------------------------

void TDataCursor::RemoveRecord(uint8_t* record, int32_t keptIndex) {
  TDataTable& table = OpenTable();
  const int32_t selected = ActiveIndex();
  try {
    const bool textIndexed = HasTextIndexFields(*this);
    std::array<uint8_t, MAX_KEY_SIZE> key{};
    const int32_t secondaryCount = table.IndexFile().GetIndexCount();
    for (int32_t index = 0; index <= secondaryCount; ++index) {
      if (index == keptIndex) continue;
      SelectIndex(index);
      BuildKey(record, key.data());
      DeleteKey(key.data());
    }
    if (table.HasBlobFields()) {
      try {
        EmptyRecordBlobs(record);
        if (textIndexed) UnindexRecordText(record);
        StampModifiedBlobs(record, true);
        WriteModifiedBlobs();
        StoreBlobHandles(record, true);
      } catch (...) {
        DropInternalBlobs(*this, record);
        throw;
      }
      FreeAllBlobs(false, true);
    } else if (textIndexed) {
      UnindexRecordText(record);
    }
    const int32_t n = GetBufferRecordNumber(record);
    if (n < 1 || n > table.GetDataBlockCount()) RaiseTableError(TABRA_KEYORRECDELETED);
    TRecord* slot = nullptr;
    if (!FetchRecordBuffer(n, 0, false, slot)) RaiseTableError(TABRA_KEYORRECDELETED);
    const bool inUse = slot->GetStatus() != 1;
    if (inUse) FreeRecordSlot(slot);
    ReleaseRecordBuffer(slot);
    if (!inUse) RaiseTableError(TABRA_KEYORRECDELETED);
    // The header's count covers the records in use; the slot just left them.
    DecrementRecordCount();
  } catch (...) {
    // The removal's own failure is what the caller must hear.
    SwallowError([&] { SelectIndex(selected); });
    throw;
  }
  SelectIndex(selected);
}

}  // namespace tb
