// Record requests of client connections: positioning by number, cursor and bookmark, reading
// the current record, single-record writes with their BLOB buffers, locks, the BLOB requests
// and the block requests that read from a named place or write records by bookmark.
//
// Every write checks the database right it needs before it reads the rest of its parameters:
// append and block add the insert right, modify and block update the update right, delete and
// block delete the delete right, and a BLOB write either the insert or the update right (a
// BLOB only reaches the table through an append or a modify).
//
// A record the client sends is taken for its field values only: the engine computes the
// record's hash and header, and refuses (10030) a BLOB reference that names neither the stored
// value nor a value this cursor holds open for that field of that record, whichever request
// writes it (TDataCursor::AdoptForeignImage).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "server/dataserver.h"
#include "server/recordblocks.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

namespace {

// The 9-byte slot of a BLOB value in a field-value block: null flag, length, reference.
constexpr size_t BlobSlotSize = 9;

}  // namespace

std::vector<uint8_t> TServerThread::ReadRecordParam(TDataCursor& cursor) {
  std::vector<uint8_t> record(RecordBytes(cursor));
  Request.ReadParam(record.data(), record.size());
  return record;
}

void TServerThread::CheckAnyRight(TDataCursor& cursor, int first, int second) {
  if ((ServerSession()->RightsOf(cursor) >> first & 1u) != 0) return;
  CheckRight(cursor, second);
}

// The BLOB buffers an append or modify carries: count, then per buffer its handle, a value the
// buffer keeps, the length and the bytes. Only buffers this cursor opened are accepted.
void TServerThread::ReadBlobBuffers(TDataCursor& cursor, uint8_t* record) {
  const int32_t count = Request.ReadValue<int32_t>();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t handle = Request.ReadValue<uint32_t>();
    (void)Request.ReadValue<int32_t>();
    const int32_t length = Request.ReadValue<int32_t>();
    const std::string_view bytes = length > 0 ? Request.ReadParamView() : std::string_view();
    TBlobBuffer* buffer = nullptr;
    for (const auto& open : cursor.OpenBlobs) {
      if ((open->Handle() & 0x7FFFFFFFu) == (handle & 0x7FFFFFFFu)) buffer = open.get();
    }
    if (buffer == nullptr || length < 0 || size_t(length) != bytes.size()) {
      GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
    }
    // The record's BLOB field that refers to this buffer takes the bytes (the engine stores an
    // empty value as null).
    const int32_t reference = buffer->OpenReference();
    int32_t target = 0;
    for (int32_t field = 1; field <= cursor.GetFieldCount() && target == 0; ++field) {
      const TFieldDefinition& def = *cursor.GetFieldDefByPosition(field);
      int32_t ref = 0;
      if (def.DataType == FLD_BLOB) std::memcpy(&ref, record + size_t(def.Offset) + 1, 4);
      if (def.DataType == FLD_BLOB && ref == reference) target = field;
    }
    if (target == 0) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
    cursor.TruncateBlob(target, record, false, 0);
    if (length > 0) cursor.PutBlob(target, record, false, 0, length, bytes.data());
  }
}

// The record an edit of the cursor posts or cancels: the one its edit began on, else the
// current one (as the engine's post and cancel take it).
int32_t TServerThread::EditedRecord(const TDataCursor& cursor) {
  const TRecord* old = cursor.OldRecord();
  if (old != nullptr && old->Number() != 0) return old->Number();
  const TRecord* current = cursor.CurrentRecord();
  return current != nullptr ? current->Number() : 0;
}

void TServerThread::RefuseWriteWithoutTableLock(const TDataCursor& cursor) {
  if (!ServerSession()->TableLockReleased(cursor)) return;
  GetDataEngine().RaiseError(
      TABRA_LOCKED, {.Database = cursor.GetDatabaseName(), .Table = cursor.GetDisplayTableName()});
}

void TServerThread::DoSetToRecNo() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->SetToRecNo(Request.ReadValue<int32_t>());
  WritePosition(*cursor);
}

void TServerThread::DoSetToCursor() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  TDataCursor* other = ReadOpenCursorHandle();
  // Another open cursor of the same table: its current record is read with this cursor's key.
  if (other == nullptr || !other->IsOpen() || other->Table() != cursor->Table()) {
    return InvalidRequest();
  }
  ReadBookmarkAndRestore(*other);
  cursor->SetToCursor(*other);
  WritePosition(*cursor);
}

void TServerThread::DoGetCurrentRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const bool forEdit = Request.ReadFlag();
  const int32_t result = cursor->GetCurrentRecord(record.data(), forEdit);
  Reply.WriteValue<int16_t>(int16_t(result));
  WritePosition(*cursor);
  Reply.WriteParam(record.data(), record.size());
}

void TServerThread::DoCloneCurrentRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  std::vector<uint8_t> record(RecordBytes(*cursor));
  const int32_t result = cursor->CloneCurrentRecord(record.data());
  Reply.WriteValue<int16_t>(int16_t(result));
  WritePosition(*cursor);
  Reply.WriteParam(record.data(), record.size());
  for (const auto& buffer : cursor->OpenBlobs) {
    Reply.WriteValue<int32_t>(buffer->Size());
    if (buffer->Size() > 0) Reply.WriteParam(buffer->Data.data(), buffer->Data.size());
  }
}

void TServerThread::DoAppendRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightInsert);
  RefuseWriteWithoutTableLock(*cursor);
  ReadBookmarkAndRestore(*cursor);
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const bool reposition = Request.ReadFlag();
  ReadBlobBuffers(*cursor, record.data());
  cursor->AppendRecord(record.data(),
                       {.Reposition = reposition, .ComputeHash = true, .ForeignImage = true});
  WritePosition(*cursor);
}

void TServerThread::DoModifyRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightUpdate);
  RefuseWriteWithoutTableLock(*cursor);
  ReadBookmarkAndRestore(*cursor);
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const bool unlockAfter = Request.ReadFlag();
  const bool reposition = Request.ReadFlag();
  ReadBlobBuffers(*cursor, record.data());
  // An edit whose lock was given back when the client's connection was lost is checked again
  // as it is posted: a record another user changed meanwhile, or holds, is not written over.
  TServerSession& session = *ServerSession();
  const int32_t edited = EditedRecord(*cursor);
  cursor->ModifyRecord(record.data(), {.UnlockAfter = unlockAfter,
                                       .Reposition = reposition,
                                       .ForeignImage = true,
                                       .RelockEdit = session.EditLockReleased(*cursor, edited)});
  session.ForgetReleasedRecord(*cursor, edited);
  WritePosition(*cursor);
}

void TServerThread::DoDeleteRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightDelete);
  RefuseWriteWithoutTableLock(*cursor);
  ReadBookmarkAndRestore(*cursor);
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  cursor->DeleteRecord(record.data(), Request.ReadFlag());
  WritePosition(*cursor);
}

void TServerThread::DoCancelRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t edited = EditedRecord(*cursor);
  cursor->CancelRecord();
  ServerSession()->ForgetReleasedRecord(*cursor, edited);
}

void TServerThread::DoFlushBuffers() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  TCursorFlushOptions options;
  options.Force = Request.ReadFlag();
  options.TrimCaches = Request.ReadFlag();
  options.BlobsWritten = Request.ReadFlag();
  options.IndexWritten = Request.ReadFlag();
  options.DataWritten = Request.ReadFlag();
  cursor->FlushBuffers(options);
}

void TServerThread::DoFlushOSBuffers() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->FlushOSBuffers();
}

void TServerThread::DoRefresh() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  cursor->Refresh();
  WritePosition(*cursor);
}

void TServerThread::DoSetToBookmark() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  std::vector<uint8_t> bookmark(BookmarkCapacity(*cursor));
  Request.ReadParam(bookmark.data(), BookmarkBytes(*cursor));
  const bool keepFlags = Request.ReadFlag();
  const bool skipChangeCheck = Request.ReadFlag();
  Reply.WriteFlag(cursor->SetToBookmark(bookmark.data(), keepFlags, skipChangeCheck));
  WritePosition(*cursor);
}

void TServerThread::DoResetRange() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  cursor->ResetRange();
  WritePosition(*cursor);
}

void TServerThread::DoLockTable() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->LockTable();
  ServerSession()->ForgetReleasedTableLock(*cursor);
  WritePosition(*cursor);
}

// A lock given back when the client's connection was lost is unlocked already.
void TServerThread::DoUnlockTable() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  TServerSession& session = *ServerSession();
  if (!session.TableLockReleased(*cursor)) return cursor->UnlockTable();
  session.ForgetReleasedTableLock(*cursor);
}

void TServerThread::DoUnlockRecord() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  const int32_t record = Request.ReadValue<int32_t>();
  TServerSession& session = *ServerSession();
  if (!session.EditLockReleased(*cursor, record)) return cursor->UnlockRecord(record);
  session.ForgetReleasedRecord(*cursor, record);
}

void TServerThread::DoLockSemaphore() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  Reply.WriteFlag(cursor->LockSemaphore(Request.ReadValue<int32_t>()));
}

void TServerThread::DoUnlockSemaphore() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  Reply.WriteFlag(cursor->UnlockSemaphore(Request.ReadValue<int32_t>()));
}

// --- BLOBs ----------------------------------------------------------------------------------------

void TServerThread::DoOpenBlob() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t field = Request.ReadValue<int16_t>();
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const uint8_t mode = Request.ReadValue<uint8_t>();
  const bool tableFields = Request.ReadFlag();
  if (mode == BlobModeReadWrite) CheckAnyRight(*cursor, RightUpdate, RightInsert);
  const int32_t size = cursor->OpenBlob(field, record.data(), mode, tableFields, false, false);
  std::vector<uint8_t> contents(size_t(std::max(size, 0)));
  if (size > 0) cursor->GetBlob(field, record.data(), tableFields, 0, size, contents.data());
  Reply.WriteParam(record.data(), record.size());
  Reply.WriteValue<int32_t>(size);
  Reply.WriteParam(contents.data(), contents.size());
}

void TServerThread::DoFreeBlob() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t field = Request.ReadValue<int16_t>();
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  cursor->FreeBlob(field, record.data(), false, Request.ReadFlag());
}

void TServerThread::DoFreeAllBlobs() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->FreeAllBlobs(Request.ReadFlag(), false);
}

void TServerThread::DoGetBlob() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t field = Request.ReadValue<int16_t>();
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const int32_t offset = Request.ReadValue<int32_t>();
  const int32_t wanted = Request.ReadValue<int32_t>();
  const bool tableFields = Request.ReadFlag();
  const int32_t size = cursor->GetBlobSize(field, record.data(), tableFields);
  // What is there from the offset on, at most the bytes wanted; nothing at or past the end.
  const int32_t count =
      (offset < 0 || wanted <= 0 || offset >= size) ? 0 : std::min(wanted, size - offset);
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (count > 0) cursor->GetBlob(field, record.data(), tableFields, offset, count, bytes.data());
  Reply.WriteValue<int32_t>(count);
  Reply.WriteParam(bytes.data(), bytes.size());
}

void TServerThread::DoPutBlob() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckAnyRight(*cursor, RightUpdate, RightInsert);
  const int32_t field = Request.ReadValue<int16_t>();
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const int32_t offset = Request.ReadValue<int32_t>();
  const int32_t length = Request.ReadValue<int32_t>();
  const std::string bytes(Request.ReadParamView());
  const bool tableFields = Request.ReadFlag();
  if (offset < 0 || length < 0 || size_t(length) != bytes.size()) {
    GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  }
  cursor->PutBlob(field, record.data(), tableFields, offset, length, bytes.data());
  Reply.WriteParam(record.data(), record.size());
}

void TServerThread::DoTruncateBlob() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckAnyRight(*cursor, RightUpdate, RightInsert);
  const int32_t field = Request.ReadValue<int16_t>();
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  const int32_t length = Request.ReadValue<int32_t>();
  const bool tableFields = Request.ReadFlag();
  if (length < 0) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  cursor->TruncateBlob(field, record.data(), tableFields, length);
  Reply.WriteParam(record.data(), record.size());
}

void TServerThread::DoGetBlobSize() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t field = Request.ReadValue<int16_t>();
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  Reply.WriteValue<int32_t>(cursor->GetBlobSize(field, record.data(), Request.ReadFlag()));
}

// --- Record blocks from a named place and block writes ------------------------------------------

void TServerThread::WriteBlockReply(TDataCursor& cursor, int32_t result, const TRecordBlock& block) {
  Reply.WriteValue<int16_t>(int16_t(result));
  WritePosition(cursor);
  Reply.WriteValue<int32_t>(block.Count);
  Reply.WriteParam(block.Records.data(), block.Records.size());
  Reply.WriteParam(block.Bookmarks.data(), block.Bookmarks.size());
}

void TServerThread::DoReadAbsoluteRecordBlock() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t first = Request.ReadValue<int32_t>();
  const int32_t wanted = CapRecords(Request.ReadValue<int32_t>(), *cursor);
  TRecordBlock block;
  const int32_t result = ReadAbsoluteRecordBlock(*cursor, first, wanted, block);
  WriteBlockReply(*cursor, result, block);
}

void TServerThread::DoReadBookmarkRecordBlock() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t offset = Request.ReadValue<int32_t>();
  std::vector<uint8_t> bookmark(BookmarkCapacity(*cursor));
  Request.ReadParam(bookmark.data(), BookmarkBytes(*cursor));
  const bool back = Request.ReadFlag();
  const int32_t wanted = CapRecords(Request.ReadValue<int32_t>(), *cursor);
  TRecordBlock block;
  const int32_t result =
      ReadBookmarkRecordBlock(*cursor, bookmark.data(), offset, back, wanted, block);
  WriteBlockReply(*cursor, result, block);
}

// The records and bookmarks of a block request: `count` whole records of the cursor, as sent,
// and a bookmark each (a shorter one zero-filled). What is taken follows what the message
// carries, never the count alone.
void TServerThread::ReadRecordsAndBookmarks(TDataCursor& cursor, int32_t count,
                                            std::vector<uint8_t>& records,
                                            std::vector<uint8_t>& bookmarks) {
  const size_t rs = RecordBytes(cursor);
  const size_t bs = BookmarkBytes(cursor);
  const std::string_view sentRecords = Request.ReadParamView();
  const std::string_view sentBookmarks = Request.ReadParamView();
  if (count < 0 || (count > 0 && rs == 0) || sentRecords.size() != rs * size_t(count) ||
      sentBookmarks.size() > bs * size_t(count)) {
    GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  }
  records.assign(sentRecords.begin(), sentRecords.end());
  bookmarks.assign(bs * size_t(count), 0);
  std::copy(sentBookmarks.begin(), sentBookmarks.end(), bookmarks.begin());
}

void TServerThread::DoRefreshRecordBlock() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t count = Request.ReadValue<int32_t>();
  std::vector<uint8_t> records;
  std::vector<uint8_t> bookmarks;
  ReadRecordsAndBookmarks(*cursor, count, records, bookmarks);
  RefreshRecordBlock(*cursor, count, records, bookmarks);
  WritePosition(*cursor);
  Reply.WriteParam(records.data(), records.size());
  Reply.WriteParam(bookmarks.data(), bookmarks.size());
}

// The field-value block onto the record: one parameter per field of the cursor, a BLOB field
// as its 9-byte slot and its bytes (stored through a BLOB buffer of the cursor).
void TServerThread::ReadFieldValues(TDataCursor& cursor, uint8_t* record, bool fresh) {
  for (int32_t field = 1; field <= cursor.GetFieldCount(); ++field) {
    const TFieldDefinition& def = *cursor.GetFieldDefByPosition(field);
    if (def.DataType != FLD_BLOB) {
      std::vector<uint8_t> value(size_t(def.PhysicalSize) + 1);
      Request.ReadParam(value.data(), value.size());
      std::memcpy(record + size_t(def.Offset), value.data(), value.size());
      continue;
    }
    uint8_t slot[BlobSlotSize] = {};
    Request.ReadParam(slot, sizeof slot);
    const std::string bytes(Request.ReadParamView());
    int32_t length = 0;
    std::memcpy(&length, slot + 1, 4);
    if (length < 0 || size_t(length) != bytes.size()) {
      GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
    }
    // A new record's empty BLOB stays null; a stored one is emptied through its buffer (the
    // engine stores an empty value as null).
    if (fresh && length == 0) continue;
    cursor.OpenBlob(field, record, BlobModeReadWrite, false, false, false);
    cursor.TruncateBlob(field, record, false, 0);
    if (length > 0) cursor.PutBlob(field, record, false, 0, length, bytes.data());
  }
}

void TServerThread::WriteRecordBlock(bool add) {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, add ? RightInsert : RightUpdate);
  RefuseWriteWithoutTableLock(*cursor);
  std::vector<uint8_t> record = ReadRecordParam(*cursor);
  std::vector<uint8_t> bookmark(BookmarkCapacity(*cursor));
  Request.ReadParam(bookmark.data(), BookmarkBytes(*cursor));
  int32_t result = 0;
  // The BLOB buffers opened for the values go whatever happens.
  auto freeBlobs = ScopeExit([&] { cursor->FreeAllBlobs(true, true); });
  if (add) {
    cursor->InitRecord(record.data());
    ReadFieldValues(*cursor, record.data(), true);
    cursor->AppendRecord(record.data(),
                         {.Reposition = true, .ComputeHash = true, .ForeignImage = true});
  } else {
    result = PrepareBlockUpdate(*cursor, bookmark.data(), record);
    std::vector<uint8_t> values = record;
    ReadFieldValues(*cursor, values.data(), false);
    if (result == 0) {
      cursor->ModifyRecord(values.data(),
                           {.UnlockAfter = true, .Reposition = true, .ForeignImage = true});
      record = values;
    } else {
      cursor->CancelRecord();
    }
  }
  if (result == 0) {
    const uint8_t* current = cursor->GetRecordBuffer();
    if (current != nullptr) record.assign(current, current + RecordBytes(*cursor));
    bookmark = CurrentBookmark(*cursor);
  }
  bookmark.resize(BookmarkBytes(*cursor));
  WritePosition(*cursor);
  Reply.WriteValue<int32_t>(result);
  Reply.WriteParam(record.data(), record.size());
  Reply.WriteParam(bookmark.data(), bookmark.size());
}

void TServerThread::DoAddRecordBlock() { WriteRecordBlock(true); }

void TServerThread::DoUpdateRecordBlock() { WriteRecordBlock(false); }

void TServerThread::DoDeleteRecordBlock() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightDelete);
  RefuseWriteWithoutTableLock(*cursor);
  const int32_t count = Request.ReadValue<int32_t>();
  std::vector<uint8_t> records;
  std::vector<uint8_t> bookmarks;
  ReadRecordsAndBookmarks(*cursor, count, records, bookmarks);
  const int32_t result = DeleteRecordBlock(*cursor, count, records, bookmarks);
  WritePosition(*cursor);
  Reply.WriteValue<int32_t>(result);
  Reply.WriteParam(records.data(), records.size());
}

}  // namespace tb
