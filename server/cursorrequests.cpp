// Cursor requests of client connections: create, open, close and free a cursor, choose its
// index, move to its ends, read records one by one or in blocks. An exclusive open first has
// sessions that lost their connection let go of the table; an ordinary open refused (11013)
// because such a session holds the table exclusively has it let go and is tried once more.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datatable.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "server/dataserver.h"
#include "server/recordblocks.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

namespace {


}  // namespace

void TServerThread::DoCreateCursor() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  TSessionDatabase* entry = ServerSession()->FindDatabase(handle);
  if (entry == nullptr) {
    InvalidRequest();
    return;
  }
  TDataCursor& cursor =
      ServerSession()->AddCursor(std::make_unique<TDataCursor>(*entry->Database));
  Reply.WriteValue<uint32_t>(cursor.Handle());
}

void TServerThread::DoOpenCursor() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const std::string table = Request.ReadText();
  const bool exclusive = Request.ReadFlag();
  const bool readOnly = Request.ReadFlag();
  CheckRight(*cursor, RightRead);
  CheckTableName(table);
  if (exclusive) TakeTableFromLostConnections(cursor->Database(), table);
  cursor->SetTableName(table);
  cursor->Exclusive = exclusive;
  // A user who may not change the database works on it read-only.
  cursor->ReadOnly = readOnly || (ServerSession()->RightsOf(*cursor) & RecordWriteRights) == 0;
  if (exclusive) {
    cursor->Open();
  } else {
    // A client that is gone must not keep everyone out of a table it opened alone.
    OpenFreeingLostExclusiveHolds(
        [&] { cursor->Open(); },
        [&] { return FreeLostExclusiveHolds(cursor->Database(), table); });
  }
  // Its record buffers beyond the session's memory limit: the cursor stays closed.
  ServerSession()->CheckMemoryAfter([&] { cursor->Close(); });
  // Described with the session's first cursor on the table, a live result of a statement
  // counted: the client keeps the description as long as one of them is open.
  if (cursor->Table() != nullptr && ServerSession()->FirstOnTable(*cursor)) {
    WriteTableDescription(*cursor);
  }
  WritePosition(*cursor);
  Reply.WriteValue<int32_t>(cursor->ActiveIndex());
}

void TServerThread::DoCloseCursor() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ServerSession()->ForgetReleasedLocksOnClose(*cursor);
  cursor->Close();
}

void TServerThread::DoFreeCursor() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ServerSession()->ForgetReleasedLocksOnClose(*cursor);
  ServerSession()->FreeCursor(cursor->Handle());
}

void TServerThread::DoSetIndexName() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  cursor->SetIndexName(Request.ReadText());
  WritePosition(*cursor);
}

void TServerThread::DoSetToBegin() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->SetToBegin();
  WritePosition(*cursor);
}

void TServerThread::DoSetToEnd() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->SetToEnd();
  WritePosition(*cursor);
}

void TServerThread::StepRecords(bool forward) {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  const int32_t wanted = CapRecords(Request.ReadValue<int32_t>(), *cursor);
  if (wanted > 1) cursor->PositionRestored = false;
  std::vector<uint8_t> record(RecordBytes(*cursor));
  for (int32_t i = 0; i < wanted; ++i) {
    const int32_t result =
        forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data());
    Reply.WriteValue<int16_t>(int16_t(result));
    WritePosition(*cursor);
    Reply.WriteParam(record.data(), record.size());
    if (result != 0) break;
  }
}

void TServerThread::DoGetNextRecord() { StepRecords(true); }

void TServerThread::DoGetPriorRecord() { StepRecords(false); }

void TServerThread::DoFind() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  bool isKey = true;
  std::vector<uint8_t> buffer = ReadSearchKey(*cursor, isKey);
  const int32_t partialLength = Request.ReadValue<int32_t>();
  const bool nearest = Request.ReadFlag();
  const int32_t fieldCount = Request.ReadValue<int16_t>();
  const bool wantRecord = Request.ReadFlag();
  std::vector<uint8_t> record(RecordBytes(*cursor));
  const bool found =
      cursor->FindKey(isKey, buffer.data(), record.data(), partialLength, nearest, fieldCount);
  Reply.WriteFlag(found);
  WritePosition(*cursor);
  if (wantRecord) Reply.WriteParam(record.data(), record.size());
}

std::vector<uint8_t> TServerThread::ReadSearchKey(TDataCursor& cursor, bool& isKey) {
  const std::string_view search = Request.ReadParamView();
  // A search record has the cursor's record size; anything shorter is a key.
  const size_t recordSize = RecordBytes(cursor);
  isKey = search.size() != recordSize;
  if (isKey && search.size() > MAX_KEY_SIZE) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  std::vector<uint8_t> buffer(std::max<size_t>(recordSize, MAX_KEY_SIZE));
  std::copy(search.begin(), search.end(), buffer.begin());
  return buffer;
}

void TServerThread::DoLocate() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  const int32_t fieldCount = Request.ReadValue<int16_t>();
  uint16_t fields[128] = {};
  Request.ReadParam(fields, sizeof fields);
  if (fieldCount < 0 || fieldCount > 128) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  std::vector<uint8_t> search(RecordBytes(*cursor));
  Request.ReadParam(search.data(), search.size());
  const bool caseInsensitive = Request.ReadFlag();
  const int32_t partialLength = Request.ReadValue<int16_t>();
  const bool wantRecord = Request.ReadFlag();
  std::vector<uint8_t> record(RecordBytes(*cursor));
  const bool found = cursor->Locate(fieldCount, fields, record.data(), partialLength,
                                    caseInsensitive, search.data());
  Reply.WriteFlag(found);
  WritePosition(*cursor);
  if (wantRecord) Reply.WriteParam(record.data(), record.size());
}

void TServerThread::DoSetRange() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  bool startIsKey = true;
  bool endIsKey = true;
  const std::vector<uint8_t> start = ReadSearchKey(*cursor, startIsKey);
  const int32_t startCount = Request.ReadValue<int32_t>();
  const std::vector<uint8_t> end = ReadSearchKey(*cursor, endIsKey);
  const int32_t endCount = Request.ReadValue<int32_t>();
  // Both bounds are keys or both are records.
  if (startIsKey != endIsKey) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  cursor->SetRange(startIsKey, start.data(), startCount, end.data(), endCount);
  WritePosition(*cursor);
}

void TServerThread::ReadBlock(uint16_t code) {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t wanted = CapRecords(Request.ReadValue<int32_t>(), *cursor);
  TRecordBlock block;
  int32_t result = 0;
  switch (code) {
    case REQUEST_READFIRSTRECORDBLOCK:
      result = ReadFirstRecordBlock(*cursor, wanted, block);
      break;
    case REQUEST_READNEXTRECORDBLOCK:
      result = ReadNextRecordBlock(*cursor, wanted, block);
      break;
    case REQUEST_READPRIORRECORDBLOCK:
      result = ReadPriorRecordBlock(*cursor, wanted, block);
      break;
    default:
      result = ReadLastRecordBlock(*cursor, wanted, block);
      break;
  }
  WriteBlockReply(*cursor, result, block);
}

void TServerThread::DoReadFirstRecordBlock() { ReadBlock(REQUEST_READFIRSTRECORDBLOCK); }
void TServerThread::DoReadNextRecordBlock() { ReadBlock(REQUEST_READNEXTRECORDBLOCK); }
void TServerThread::DoReadPriorRecordBlock() { ReadBlock(REQUEST_READPRIORRECORDBLOCK); }
void TServerThread::DoReadLastRecordBlock() { ReadBlock(REQUEST_READLASTRECORDBLOCK); }

}  // namespace tb
