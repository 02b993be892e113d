// Blocks that many cursor requests share: the cursor handle, the client's bookmark triple, the
// position block and the table description.
//
// Position block: record sequence number within range and filters (int32); physical record
// number (int32); record count within range and filters (int32); physical record count (int32);
// last auto-increment value (int32); last update of the table (date-time); the table's record
// count from its header (int32); bookmark (raw); beginning flag; end flag.
//
// Table description: read-only flag; no-locking flag; the 512-byte data-file header; for clients
// of 4.16 or later the table description (text); one 768-byte field definition per field; the
// 512-byte index-file header; one 768-byte index definition for the primary and each secondary
// index, then that of the full-text index (slot 31); the 512-byte BLOB-file header.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/indexfile.h"
#include "server/dataserver.h"
#include "server/recordblocks.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

namespace {

constexpr int32_t TextIndexSlot = 31;
constexpr size_t FileHeaderSize = 512;

}  // namespace

TDataCursor* TServerThread::ReadCursorHandle() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  RefuseClosedWhileLost(handle);
  TDataCursor* cursor = ServerSession()->FindCursor(handle);
  // A request begins: the client's position may be restored once in it.
  if (cursor != nullptr) cursor->PositionRestored = false;
  return cursor;
}

TDataCursor* TServerThread::ReadOpenCursorHandle() {
  TDataCursor* cursor = ReadCursorHandle();
  return cursor != nullptr && cursor->IsOpen() ? cursor : nullptr;
}

void TServerThread::ReadBookmarkAndRestore(TDataCursor& cursor) {
  std::vector<uint8_t> bookmark(BookmarkCapacity(cursor));
  // A bookmark longer than the cursor's is refused (15002); a shorter one is zero-filled.
  Request.ReadParam(bookmark.data(), BookmarkBytes(cursor));
  const bool bof = Request.ReadFlag();
  const bool eof = Request.ReadFlag();
  if (cursor.IsOpen()) cursor.RestoreBookmark(bookmark.data(), bof, eof);
}

int32_t TServerThread::CapRecords(int32_t wanted, const TDataCursor& cursor) {
  // Enough to fill half the message cap and no more.
  const size_t perRecord = RecordBytes(cursor) + BookmarkBytes(cursor) + 128;
  const size_t limit = std::max<size_t>(1, (Server().Settings().MaxMessageSize / 2) / perRecord);
  return int32_t(std::min<size_t>(size_t(std::max(wanted, 0)), limit));
}

void TServerThread::CheckRight(TDataCursor& cursor, int right) {
  if ((ServerSession()->RightsOf(cursor) >> right & 1u) != 0) return;
  GetDataEngine().RaiseError(TABRA_REMOTENOTAUTH,
                             {.User = Session->UserName, .Database = cursor.Database().Name()});
}

void TServerThread::WritePosition(TDataCursor& cursor) {
  const bool open = cursor.IsOpen();
  Reply.WriteValue<int32_t>(open ? cursor.GetRecNo() : 0);
  Reply.WriteValue<int32_t>(open ? cursor.GetRecordNumber() : 0);
  Reply.WriteValue<int32_t>(open ? cursor.GetRecordCount() : 0);
  Reply.WriteValue<int32_t>(open ? cursor.GetPhysicalRecordCount() : 0);
  Reply.WriteValue<int32_t>(open ? cursor.GetLastAutoInc() : 0);
  Reply.WriteValue<double>(open ? cursor.GetLastUpdated() : 0.0);
  Reply.WriteValue<int32_t>(open ? cursor.GetTableRecordCount() : 0);
  const std::vector<uint8_t> mark = open ? CurrentBookmark(cursor) : std::vector<uint8_t>(4);
  Reply.WriteParam(mark.data(), mark.size());
  Reply.WriteFlag(open && cursor.BOF);
  Reply.WriteFlag(open && cursor.EOF_);
}

void TServerThread::WriteTableDescription(TDataCursor& cursor) {
  TDataTable& table = *cursor.Table();
  const uint32_t rights = ServerSession()->RightsOf(cursor);
  const bool noWrites = (rights & RecordWriteRights) == 0;
  const bool noLocks = cursor.NoLocking || cursor.Database().NoLocks();
  Reply.WriteFlag(cursor.ReadOnly || noWrites || noLocks);
  Reply.WriteFlag(noLocks);
  std::array<uint8_t, FileHeaderSize> header{};
  table.GetDataHeader(header.data());
  Reply.WriteParam(header.data(), header.size());
  if (ClientVersion >= 41600) Reply.WriteText(cursor.GetDescription());
  const int32_t fields = table.GetFieldCount();
  for (int32_t i = 1; i <= fields; ++i) {
    Reply.WriteParam(cursor.GetTableFieldDefByPosition(i), sizeof(TFieldDefinition));
  }
  TIndexFileHeader indexHeader{};
  table.GetIndexHeader(&indexHeader);
  Reply.WriteParam(&indexHeader, sizeof indexHeader);
  for (int32_t slot = 0; slot <= int32_t(indexHeader.IndexCount) && slot < TextIndexSlot; ++slot) {
    Reply.WriteParam(&cursor.GetIndexDef(slot), sizeof(TIndexDefinition));
  }
  Reply.WriteParam(&cursor.GetIndexDef(TextIndexSlot), sizeof(TIndexDefinition));
  header.fill(0);
  (void)table.GetBlobHeader(header.data());
  Reply.WriteParam(header.data(), header.size());
}

}  // namespace tb
