/*
 * Client half of a cursor whose records and files live on the server: an operation starts a
 * request with Begin, writes the server's handle and its parameters, exchanges the message and
 * reads the reply in the same fixed order. Where the reply carries a position, it replaces
 * position_, and the requests that depend on where the cursor stands send its bookmark back. Table
 * descriptions and cursor counts are shared through the session, so Open and Close must keep both
 * in step. Single steps can arrive several at a time and wait in ahead_ until the caller asks for
 * them; Begin drops them. Replies that do not fit the record size or the expected counts raise
 * TABRA_UNCOMPRESS.
 */
#include "engine/remote/remotecursor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/expr/expparser.h"
#include "engine/expr/exptree.h"
#include "engine/remote/remotereports.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/remotestatement.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// The slot of the full-text index definition in an index file.
constexpr int TextIndexSlot = 31;

// Takes a parameter as the raw bytes of a structure, so T must be plain data laid out exactly as
// the sender has it. Zeroing first means that no byte of the image is left undefined if the
// parameter does not fill it.
template <class T>
void ReadImage(TRemoteMessage& reply, T& image) {
  std::memset(&image, 0, sizeof image);
  reply.ReadParam(&image, sizeof image);
}

}  // namespace

// Gets a handle from the server and nothing else: the table, its description and the position come
// with Open.
TRemoteCursor::TRemoteCursor(TRemoteSession& session, uint32_t database)
    : session_(session), database_(database) {
  TRemoteSession::TRequest r = Begin(REQUEST_CREATECURSOR);
  r.Message().WriteValue<uint32_t>(database);
  handle_ = r.Exchange().ReadValue<uint32_t>();
}

// Wraps a cursor that the server has already opened. It is marked open but not owned, so neither
// Close nor the destructor sends a request about it or touches the session's cursor count. A
// database handle of 0 in the result means the one passed in.
TRemoteCursor::TRemoteCursor(TRemoteSession& session, uint32_t database,
                             const TRemoteResultCursor& result, const TRemotePosition& position)
    : session_(session), database_(result.DatabaseHandle != 0 ? result.DatabaseHandle : database),
      handle_(result.Handle), open_(true), owned_(false), tableName_(result.TableName),
      position_(position) {
  // A result without its own description relies on the one kept with the session, which is there
  // only while a counted cursor has the table open. With neither, there is no record layout to
  // work with, hence the error.
  const TRemoteTableDescription* description =
      result.Table ? &*result.Table : session_.TableDescription(database_, tableName_).get();
  if (description == nullptr) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  ApplyTableDescription(*description);
  ActiveIndex = result.ActiveIndex;
}

// Nothing may leave a destructor, so errors of both requests are swallowed.
TRemoteCursor::~TRemoteCursor() {
  if (owned_) {
    // A cursor the server cannot free now goes with the session.
    SwallowError([&] { Close(); });
    // Guarded apart from Close, so that a failed close still lets the handle be freed.
    SwallowError([&] {
      if (!session_.Connected()) return;
      TRemoteSession::TRequest r = Begin(REQUEST_FREECURSOR);
      r.Message().WriteValue<uint32_t>(handle_);
      r.Exchange();
    });
  }
  // The session's hook may be this cursor's: it goes with it (each cursor's requests install
  // their own again).
  if (OnFilterRecord) session_.OnFilterRecord = nullptr;
}

// Starts a request for this cursor; the methods here go through it rather than through the session
// directly. Steps read ahead are dropped because the request may move the cursor or change the
// records they were taken from. The session has one filter hook for its cursors, so a cursor that
// has its own puts it in place before the exchange.
TRemoteSession::TRequest TRemoteCursor::Begin(uint16_t code) {
  ahead_.clear();
  TRemoteSession::TRequest request = session_.Begin(code);
  if (OnFilterRecord) session_.OnFilterRecord = OnFilterRecord;
  return request;
}

// Sends the position as the caller sees it. That can lie behind the one the server reached last,
// when steps were read ahead and not yet handed out, so the server cannot go by its own.
void TRemoteCursor::WriteBookmark(TRemoteMessage& message) const {
  message.WriteParam(position_.Bookmark.data(), position_.Bookmark.size());
  message.WriteFlag(position_.Bof);
  message.WriteFlag(position_.Eof);
}

// Reads the values in wire order; moving a line would shift the ones after it. It fills any
// position rather than the cursor's, so that StepRecord can keep one per step read ahead. The
// bookmark is copied out of the view on the reply.
void ReadRemotePosition(TRemoteMessage& reply, TRemotePosition& p) {
  p.RecNo = reply.ReadValue<int32_t>();
  p.RecordNumber = reply.ReadValue<int32_t>();
  p.RecordCount = reply.ReadValue<int32_t>();
  p.PhysicalCount = reply.ReadValue<int32_t>();
  p.LastAutoInc = reply.ReadValue<int32_t>();
  p.LastUpdated = reply.ReadValue<double>();
  p.TableRecordCount = reply.ReadValue<int32_t>();
  const std::string_view bookmark = reply.ReadParamView();
  p.Bookmark.assign(bookmark.begin(), bookmark.end());
  p.Bof = reply.ReadFlag();
  p.Eof = reply.ReadFlag();
}

// Reads the description block of an open reply. The counts in the two headers decide how many
// images follow, so each header is read and its count checked before the definitions are sized.
void ReadRemoteTableDescription(TRemoteMessage& reply, int64_t clientVersion,
                                TRemoteTableDescription& d) {
  d.ReadOnly = reply.ReadFlag();
  d.NoLocking = reply.ReadFlag();
  ReadImage(reply, d.DataHeader);
  // The text is in the reply from version 41600 on; reading it for an older version would take the
  // first field definition's parameter instead.
  if (clientVersion >= 41600) d.Description = reply.ReadText();
  const int fields = d.DataHeader.FieldCount;
  if (fields < 1 || fields > 1024) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  d.FieldDefs.assign(size_t(fields), TFieldDefinition{});
  for (TFieldDefinition& def : d.FieldDefs) ReadImage(reply, def);
  ReadImage(reply, d.IndexHeader);
  // The header's count is one less than the number of definitions: a count of 2 is followed by 3
  // images. At most 31 are accepted, slots 0 to 30, as slot 31 is the full-text index, read on its
  // own below.
  const int indexes = d.IndexHeader.IndexCount + 1;
  if (indexes > TextIndexSlot) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  d.IndexDefs.assign(size_t(indexes), TIndexDefinition{});
  for (TIndexDefinition& def : d.IndexDefs) ReadImage(reply, def);
  ReadImage(reply, d.TextIndex);
  TDataFileHeader blobHeader;  // the BLOB file's 512-byte header: not needed here
  static_assert(sizeof blobHeader == 512);
  // The header still has to be taken from the reply, since Open goes on to read the position that
  // follows it.
  ReadImage(reply, blobHeader);
}

void TRemoteCursor::ReadPosition(TRemoteMessage& reply) { ReadRemotePosition(reply, position_); }

// Copies the description into the cursor, which therefore keeps its layout when the session's
// shared one is dropped by the last Close.
void TRemoteCursor::ApplyTableDescription(const TRemoteTableDescription& d) {
  ReadOnly = d.ReadOnly;
  NoLocking = d.NoLocking;
  DataHeader = d.DataHeader;
  Description = d.Description;
  FieldDefs = d.FieldDefs;
  IndexHeader = d.IndexHeader;
  IndexDefs = d.IndexDefs;
  TextIndex = d.TextIndex;
}

// Opens the table on the handle the constructor got. The reply holds the description if this is
// the session's first cursor on the table, then the position, then the active index.
void TRemoteCursor::Open(const std::string& tableName, bool exclusive, bool readOnly) {
  TRemoteSession::TRequest r = Begin(REQUEST_OPENCURSOR);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteText(tableName);
  r.Message().WriteFlag(exclusive);
  r.Message().WriteFlag(readOnly);
  TRemoteMessage& reply = r.Exchange();
  int& count = session_.TableCursorCount(database_, tableName);
  // Counted after the exchange, so an open the server refuses leaves the count as it was.
  ++count;
  open_ = true;
  tableName_ = tableName;
  // The server describes the table with the session's first cursor on it only; the later ones
  // take the description kept with the session.
  std::shared_ptr<const TRemoteTableDescription>& kept =
      session_.TableDescription(database_, tableName);
  // This test must agree with the server on whether a description was sent, or the reads after it
  // would start at the wrong parameter. With two cursors on one table, the first sees 1 and reads
  // it, the second sees 2 and uses the kept one.
  if (count == 1) {
    // Filled apart from the session's entry, so an error halfway through does not leave a partly
    // read description for later cursors.
    auto d = std::make_shared<TRemoteTableDescription>();
    ReadRemoteTableDescription(reply, session_.Settings().ClientVersion, *d);
    kept = std::move(d);
  }
  if (kept != nullptr) ApplyTableDescription(*kept);
  ReadPosition(reply);
  ActiveIndex = reply.ReadValue<int32_t>();
}

// Safe to repeat: a cursor that is not open returns at once. A cursor that is not owned is just
// marked closed.
void TRemoteCursor::Close() {
  if (!open_) return;
  // Cleared before the request, so that a close that fails is not tried a second time by the
  // destructor.
  open_ = false;
  if (!owned_) return;
  int& count = session_.TableCursorCount(database_, tableName_);
  if (count > 0) --count;
  // The last cursor takes the description with it. The next Open brings the count back to 1 and
  // reads a new one, which may differ if the table was changed in between.
  if (count == 0) session_.TableDescription(database_, tableName_).reset();
  TRemoteSession::TRequest r = Begin(REQUEST_CLOSECURSOR);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Exchange();
}

// The bookmark goes ahead of the name, and the position in the new order comes back.
void TRemoteCursor::SetIndexName(const std::string& name) {
  TRemoteSession::TRequest r = Begin(REQUEST_SETINDEXNAME);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteBookmark(r.Message());
  r.Message().WriteText(name);
  ReadPosition(r.Exchange());
}

// No bookmark is sent here or in SetToEnd: the target does not depend on where the cursor stands.
void TRemoteCursor::SetToBegin() {
  TRemoteSession::TRequest r = Begin(REQUEST_SETTOBEGIN);
  r.Message().WriteValue<uint32_t>(handle_);
  ReadPosition(r.Exchange());
}

void TRemoteCursor::SetToEnd() {
  TRemoteSession::TRequest r = Begin(REQUEST_SETTOEND);
  r.Message().WriteValue<uint32_t>(handle_);
  ReadPosition(r.Exchange());
}

// Hands out one step in the direction given by code, asking the server only when no usable step is
// waiting. If readAhead is 10 and ten steps succeed, the first call makes the request and the next
// nine are served from ahead_. The result is that of the step itself; its position and record are
// taken over whether or not it is 0.
int32_t TRemoteCursor::StepRecord(uint16_t code, std::vector<uint8_t>& record,
                                  int32_t readAhead) {
  // Waiting steps hold for one direction and for the state of the data when they were read. After
  // a turn, or a change counted by the session, a new request starts from position_, which is the
  // last step handed out and not the last one read.
  if (!ahead_.empty() && (aheadCode_ != code || aheadChanges_ != session_.ChangeCount()))
    ahead_.clear();
  if (ahead_.empty()) {
    TRemoteSession::TRequest r = Begin(code);
    r.Message().WriteValue<uint32_t>(handle_);
    WriteBookmark(r.Message());
    // Zero or a negative value still asks for one step.
    r.Message().WriteValue<int32_t>(std::max(readAhead, 1));
    TRemoteMessage& reply = r.Exchange();
    // The server stops after the first step that did not succeed.
    std::deque<TStep> steps;
    // At least one step is read; the loop ends after a step with a nonzero result or at the end of
    // the reply. The steps gather in a local queue, so a reply that fails to read leaves ahead_
    // empty instead of partly filled.
    do {
      TStep& step = steps.emplace_back();
      step.Result = reply.ReadValue<int16_t>();
      ReadRemotePosition(reply, step.Position);
      const std::string_view data = reply.ReadParamView();
      step.Record.assign(data.begin(), data.end());
    } while (steps.back().Result == 0 && !reply.AtEnd());
    ahead_ = std::move(steps);
    aheadCode_ = code;
    aheadChanges_ = session_.ChangeCount();
  }
  // position_ moves with the step handed out, so the caller sees the same positions as with one
  // request for each step.
  TStep& step = ahead_.front();
  position_ = std::move(step.Position);
  record = std::move(step.Record);
  // Read before pop_front, which destroys the element that step refers to.
  const int32_t result = step.Result;
  ahead_.pop_front();
  return result;
}

int32_t TRemoteCursor::GetNextRecord(std::vector<uint8_t>& record, int32_t readAhead) {
  return StepRecord(REQUEST_GETNEXTRECORD, record, readAhead);
}

int32_t TRemoteCursor::GetPriorRecord(std::vector<uint8_t>& record, int32_t readAhead) {
  return StepRecord(REQUEST_GETPRIORRECORD, record, readAhead);
}

// Searches with a whole record image; the partial length of 0 is the one fixed argument passed on
// to Find.
bool TRemoteCursor::FindKey(const std::vector<uint8_t>& searchRecord, int32_t fieldCount,
                            bool nearest, std::vector<uint8_t>* record) {
  return Find(std::string_view(reinterpret_cast<const char*>(searchRecord.data()),
                               searchRecord.size()),
              0, nearest, fieldCount, record);
}

// Searches with the bytes in search. The last flag tells the server whether to send the record
// back, and it has to match the null test in ReadFoundReply. The field count travels as 16 bits.
bool TRemoteCursor::Find(std::string_view search, int32_t partialLength, bool nearest,
                         int32_t fieldCount, std::vector<uint8_t>* record) {
  TRemoteSession::TRequest r = Begin(REQUEST_FIND);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(search);
  m.WriteValue<int32_t>(partialLength);
  m.WriteFlag(nearest);
  m.WriteValue<int16_t>(int16_t(fieldCount));
  m.WriteFlag(record != nullptr);
  return ReadFoundReply(r.Exchange(), record);
}

// Reads the reply shared by Find and Locate. The position is taken over even when nothing was
// found, and the record is read only if it was asked for, since the reply is expected to hold it
// only then.
bool TRemoteCursor::ReadFoundReply(TRemoteMessage& reply, std::vector<uint8_t>* record) {
  const bool found = reply.ReadFlag();
  ReadPosition(reply);
  if (record != nullptr) {
    const std::string_view data = reply.ReadParamView();
    record->assign(data.begin(), data.end());
  }
  return found;
}

// Request shared by the first, next, prior and last blocks, which differ in their code alone.
// wanted is used twice: as the number asked for, and as the limit the reply is checked against.
int32_t TRemoteCursor::ReadBlock(uint16_t code, int32_t wanted,
                                 std::vector<TRemoteRecord>& records) {
  TRemoteSession::TRequest r = Begin(code);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteValue<int32_t>(wanted);
  return ReadBlockReply(r.Exchange(), wanted, records);
}

// Splits a block reply into records. Images and bookmarks come as two long parameters, each
// divided evenly among the n records: with records of 100 bytes, n = 3 needs 300 bytes of data,
// and 48 bytes of marks give 16 to each. Fewer records than wanted, or none, is a normal reply;
// the returned result is passed on as the server sent it.
int32_t TRemoteCursor::ReadBlockReply(TRemoteMessage& reply, int32_t wanted,
                                      std::vector<TRemoteRecord>& records) {
  const int32_t result = reply.ReadValue<int16_t>();
  ReadPosition(reply);
  const int32_t n = reply.ReadValue<int32_t>();
  const std::string_view data = reply.ReadParamView();
  const std::string_view marks = reply.ReadParamView();
  const size_t size = size_t(RecordSize());
  // Checked before the division and the copies below, which rely on it: n is within 0 and wanted,
  // the data is exactly n images, and the marks divide without a remainder. The position has been
  // taken over by then, even if this raises.
  if (n < 0 || n > wanted || size == 0 || data.size() != size * size_t(n) ||
      (n > 0 && marks.size() % size_t(n) != 0)) {
    GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  }
  const size_t markSize = n > 0 ? marks.size() / size_t(n) : 0;
  // Existing elements are reused or dropped, so the caller's list ends with exactly n records.
  records.resize(size_t(n));
  for (size_t i = 0; i < size_t(n); ++i) {
    records[i].Data.assign(data.begin() + std::ptrdiff_t(i * size),
                           data.begin() + std::ptrdiff_t((i + 1) * size));
    records[i].Bookmark.assign(marks.begin() + std::ptrdiff_t(i * markSize),
                               marks.begin() + std::ptrdiff_t((i + 1) * markSize));
  }
  return result;
}

int32_t TRemoteCursor::ReadFirstRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records) {
  return ReadBlock(REQUEST_READFIRSTRECORDBLOCK, wanted, records);
}

int32_t TRemoteCursor::ReadNextRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records) {
  return ReadBlock(REQUEST_READNEXTRECORDBLOCK, wanted, records);
}

int32_t TRemoteCursor::ReadPriorRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records) {
  return ReadBlock(REQUEST_READPRIORRECORDBLOCK, wanted, records);
}

int32_t TRemoteCursor::ReadLastRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records) {
  return ReadBlock(REQUEST_READLASTRECORDBLOCK, wanted, records);
}

// Like ReadBlock with a starting number, which goes before the count.
int32_t TRemoteCursor::ReadAbsoluteRecordBlock(int32_t first, int32_t wanted,
                                               std::vector<TRemoteRecord>& records) {
  TRemoteSession::TRequest r = Begin(REQUEST_READABSOLUTERECORDBLOCK);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteValue<int32_t>(first);
  r.Message().WriteValue<int32_t>(wanted);
  return ReadBlockReply(r.Exchange(), wanted, records);
}

// Starts from the caller's bookmark and an offset; the cursor's own bookmark is not sent. The
// position afterwards is the one in the reply.
int32_t TRemoteCursor::ReadBookmarkRecordBlock(const std::vector<uint8_t>& bookmark,
                                               int32_t offset, bool back, int32_t wanted,
                                               std::vector<TRemoteRecord>& records) {
  TRemoteSession::TRequest r = Begin(REQUEST_READBOOKMARKRECORDBLOCK);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteValue<int32_t>(offset);
  m.WriteParam(bookmark.data(), bookmark.size());
  m.WriteFlag(back);
  m.WriteValue<int32_t>(wanted);
  return ReadBlockReply(r.Exchange(), wanted, records);
}

// Searches by the values that searchRecord holds in the listed fields. It must be a full record
// image, even if one field is compared. Both checks come before Begin, so a refused call sends
// nothing and keeps the steps read ahead.
bool TRemoteCursor::Locate(const std::vector<uint16_t>& fieldNumbers,
                           const std::vector<uint8_t>& searchRecord, bool caseInsensitive,
                           int32_t partialLength, std::vector<uint8_t>* record) {
  constexpr size_t MaxLocateFields = 128;
  if (fieldNumbers.size() > MaxLocateFields) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  CheckRecordSize(searchRecord.size());
  TRemoteSession::TRequest r = Begin(REQUEST_LOCATE);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteValue<int16_t>(int16_t(fieldNumbers.size()));
  // The list travels as a fixed array of 256 bytes, with the count sent before it saying how many
  // entries are used. For 3 fields, 6 bytes are filled and 250 stay zero. The limit checked above
  // is what keeps the copy inside the array.
  uint16_t fields[MaxLocateFields] = {};
  std::copy(fieldNumbers.begin(), fieldNumbers.end(), fields);
  m.WriteParam(fields, sizeof fields);
  m.WriteParam(searchRecord.data(), searchRecord.size());
  m.WriteFlag(caseInsensitive);
  m.WriteValue<int16_t>(int16_t(partialLength));
  m.WriteFlag(record != nullptr);
  return ReadFoundReply(r.Exchange(), record);
}

// Each bound is followed by its own count, start first. The position that comes back is the one
// within the range.
void TRemoteCursor::SetRange(std::string_view start, int32_t startCount, std::string_view end,
                             int32_t endCount) {
  TRemoteSession::TRequest r = Begin(REQUEST_SETRANGE);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(start);
  m.WriteValue<int32_t>(startCount);
  m.WriteParam(end);
  m.WriteValue<int32_t>(endCount);
  ReadPosition(r.Exchange());
}

void TRemoteCursor::ResetRange() {
  TRemoteSession::TRequest r = Begin(REQUEST_RESETRANGE);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteBookmark(r.Message());
  ReadPosition(r.Exchange());
}

// --- Single records ------------------------------------------------------------------------------

void TRemoteCursor::CheckRecordSize(size_t size) const {
  // An exact match is required, in both directions: for images the caller passes in and for those
  // a reply returns. A size that differs means the two sides do not share one record layout.
  if (size != size_t(RecordSize())) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
}

// Sends the caller's buffer along and replaces it with the image in the reply. That happens for a
// nonzero result too, so the caller has to look at the result before using the record.
int32_t TRemoteCursor::GetCurrentRecord(std::vector<uint8_t>& record, bool forEdit) {
  // Brings the buffer to the size that is sent; bytes already there are kept and added ones are
  // zero.
  record.resize(size_t(RecordSize()));
  TRemoteSession::TRequest r = Begin(REQUEST_GETCURRECORD);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(record.data(), record.size());
  m.WriteFlag(forEdit);
  TRemoteMessage& reply = r.Exchange();
  const int32_t result = reply.ReadValue<int16_t>();
  ReadPosition(reply);
  const std::string_view data = reply.ReadParamView();
  CheckRecordSize(data.size());
  record.assign(data.begin(), data.end());
  return result;
}

// The reply has no success flag, so success is read from the position: asking for 50 and ending at
// 40 returns false, with position_ now at 40.
bool TRemoteCursor::SetToRecNo(int32_t n) {
  TRemoteSession::TRequest r = Begin(REQUEST_SETTORECNO);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteValue<int32_t>(n);
  ReadPosition(r.Exchange());
  return position_.RecNo == n;
}

// Sends the bookmark to go to, not the current one. The position is taken over even if the
// bookmark was not found.
bool TRemoteCursor::SetToBookmark(const std::vector<uint8_t>& bookmark, bool keepFlags,
                                  bool skipChangeCheck) {
  TRemoteSession::TRequest r = Begin(REQUEST_SETTOBOOKMARK);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteParam(bookmark.data(), bookmark.size());
  m.WriteFlag(keepFlags);
  m.WriteFlag(skipChangeCheck);
  TRemoteMessage& reply = r.Exchange();
  const bool found = reply.ReadFlag();
  ReadPosition(reply);
  return found;
}

void TRemoteCursor::Refresh() {
  TRemoteSession::TRequest r = Begin(REQUEST_REFRESH);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteBookmark(r.Message());
  ReadPosition(r.Exchange());
}

// Writes the count, then each value's handle and length. References are negative here, so -5 goes
// out as 5; widening to 64 bits before the negation keeps the lowest 32-bit value, -2147483648,
// from overflowing, and its positive counterpart still fits the unsigned handle.
void TRemoteCursor::WriteBlobValues(TRemoteMessage& m, const std::vector<TBlobValue>& blobs) const {
  m.WriteValue<int32_t>(int32_t(blobs.size()));
  for (const TBlobValue& blob : blobs) {
    // The server knows its buffer by its handle: the reference without its sign.
    m.WriteValue<uint32_t>(uint32_t(-int64_t{blob.Reference}));
    m.WriteValue<int32_t>(0);
    m.WriteValue<int32_t>(int32_t(blob.Data.size()));
    // An empty value has no data parameter; the length of 0 just written tells the reader not to
    // expect one.
    if (!blob.Data.empty()) m.WriteParam(blob.Data);
  }
}

// Adds a record from a full image. The BLOB contents follow the fixed parameters, because their
// number varies.
void TRemoteCursor::AppendRecord(const std::vector<uint8_t>& record, bool reposition,
                                 const std::vector<TBlobValue>& blobs) {
  CheckRecordSize(record.size());
  TRemoteSession::TRequest r = Begin(REQUEST_APPENDRECORD);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(record.data(), record.size());
  m.WriteFlag(reposition);
  WriteBlobValues(m, blobs);
  ReadPosition(r.Exchange());
}

// As AppendRecord, with unlockAfter ahead of reposition. Both are plain flags on the wire, so
// swapping the two lines would go unnoticed by the compiler.
void TRemoteCursor::ModifyRecord(const std::vector<uint8_t>& record, bool unlockAfter,
                                 bool reposition, const std::vector<TBlobValue>& blobs) {
  CheckRecordSize(record.size());
  TRemoteSession::TRequest r = Begin(REQUEST_MODIFYRECORD);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(record.data(), record.size());
  m.WriteFlag(unlockAfter);
  m.WriteFlag(reposition);
  WriteBlobValues(m, blobs);
  ReadPosition(r.Exchange());
}

// Sends the image of the record along with the bookmark, so it must have the full record size
// although the record is going away.
void TRemoteCursor::DeleteRecord(const std::vector<uint8_t>& record, bool reposition) {
  CheckRecordSize(record.size());
  TRemoteSession::TRequest r = Begin(REQUEST_DELETERECORD);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(record.data(), record.size());
  m.WriteFlag(reposition);
  ReadPosition(r.Exchange());
}

// The reply's contents are not read, so position_ stays as it was.
void TRemoteCursor::CancelRecord() {
  TRemoteSession::TRequest r = Begin(REQUEST_CANCELRECORD);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Exchange();
}

// Five flags in the order of the parameters. Nothing in the message names them, so this order is
// all that tells them apart.
void TRemoteCursor::FlushBuffers(bool force, bool trimCaches, bool blobsWritten,
                                 bool indexWritten, bool dataWritten) {
  TRemoteSession::TRequest r = Begin(REQUEST_FLUSHBUFFERS);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteFlag(force);
  m.WriteFlag(trimCaches);
  m.WriteFlag(blobsWritten);
  m.WriteFlag(indexWritten);
  m.WriteFlag(dataWritten);
  r.Exchange();
}

void TRemoteCursor::FlushOSBuffers() {
  TRemoteSession::TRequest r = Begin(REQUEST_FLUSHOSBUFFERS);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Exchange();
}

// The answer is the server's flag, here and in UnlockSemaphore: false is an ordinary outcome that
// the caller must check.
bool TRemoteCursor::LockSemaphore(int32_t n) {
  TRemoteSession::TRequest r = Begin(REQUEST_LOCKSEMAPHORE);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteValue<int32_t>(n);
  return r.Exchange().ReadFlag();
}

bool TRemoteCursor::UnlockSemaphore(int32_t n) {
  TRemoteSession::TRequest r = Begin(REQUEST_UNLOCKSEMAPHORE);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteValue<int32_t>(n);
  return r.Exchange().ReadFlag();
}

// --- BLOBs ---------------------------------------------------------------------------------------

int32_t TRemoteCursor::OpenBlob(int32_t field, std::vector<uint8_t>& record, uint8_t mode,
                                bool tableFields, std::vector<uint8_t>& contents) {
  // The record goes both ways: the image in the reply replaces the caller's, so later calls for
  // this BLOB should be given the updated record.
  CheckRecordSize(record.size());
  TRemoteSession::TRequest r = Begin(REQUEST_OPENBLOB);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteValue<int16_t>(int16_t(field));
  m.WriteParam(record.data(), record.size());
  m.WriteValue<uint8_t>(mode);
  m.WriteFlag(tableFields);
  TRemoteMessage& reply = r.Exchange();
  const std::string_view data = reply.ReadParamView();
  CheckRecordSize(data.size());
  record.assign(data.begin(), data.end());
  const int32_t size = reply.ReadValue<int32_t>();
  const std::string_view bytes = reply.ReadParamView();
  // The length is sent apart from the bytes and must agree with them, so the value returned equals
  // the size of contents.
  if (size < 0 || size_t(size) != bytes.size()) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  contents.assign(bytes.begin(), bytes.end());
  return size;
}

// Takes the record image as OpenBlob does, but reads nothing back: the caller's record is
// unchanged.
void TRemoteCursor::FreeBlob(int32_t field, const std::vector<uint8_t>& record, bool tableFields) {
  CheckRecordSize(record.size());
  TRemoteSession::TRequest r = Begin(REQUEST_FREEBLOB);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteValue<int16_t>(int16_t(field));
  m.WriteParam(record.data(), record.size());
  m.WriteFlag(tableFields);
  r.Exchange();
}

void TRemoteCursor::FreeAllBlobs(bool all) {
  TRemoteSession::TRequest r = Begin(REQUEST_FREEALLBLOBS);
  r.Message().WriteValue<uint32_t>(handle_);
  r.Message().WriteFlag(all);
  r.Exchange();
}

// --- Block writes --------------------------------------------------------------------------------

void TRemoteCursor::WriteRecordsAndBookmarks(TRemoteMessage& m,
                                             const std::vector<TRemoteRecord>& records) const {
  // All sizes are checked before the first value is written. The images are joined without
  // separators, so one of the wrong length would shift all those after it.
  for (const TRemoteRecord& record : records) {
    if (record.Data.size() != size_t(RecordSize())) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  }
  m.WriteValue<int32_t>(int32_t(records.size()));
  // One parameter holds all images and a second one all bookmarks, the layout ReadBlockReply takes
  // apart. Two records of 100 bytes make a data parameter of 200.
  m.BeginParam();
  for (const TRemoteRecord& record : records) {
    m.AppendToParam(record.Data.data(), record.Data.size());
  }
  m.EndParam();
  m.BeginParam();
  for (const TRemoteRecord& record : records) {
    m.AppendToParam(record.Bookmark.data(), record.Bookmark.size());
  }
  m.EndParam();
}

// Sends the records as the client has them and overwrites them in place with what comes back. The
// number of records does not change, and each keeps the sizes it had.
void TRemoteCursor::RefreshRecordBlock(std::vector<TRemoteRecord>& records) {
  TRemoteSession::TRequest r = Begin(REQUEST_REFRESHRECORDBLOCK);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteRecordsAndBookmarks(r.Message(), records);
  TRemoteMessage& reply = r.Exchange();
  ReadPosition(reply);
  const std::string_view data = reply.ReadParamView();
  const std::string_view marks = reply.ReadParamView();
  size_t dataAt = 0;
  size_t markAt = 0;
  // The reply is cut by the sizes of the records sent, with two offsets that advance separately. A
  // reply too short for a record raises before that record is touched; the ones before it have
  // already been updated.
  for (TRemoteRecord& record : records) {
    const size_t size = record.Data.size();
    const size_t markSize = record.Bookmark.size();
    if (dataAt + size > data.size() || markAt + markSize > marks.size()) {
      GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
    }
    std::memcpy(record.Data.data(), data.data() + dataAt, size);
    std::memcpy(record.Bookmark.data(), marks.data() + markAt, markSize);
    dataAt += size;
    markAt += markSize;
  }
}

// Writes one record field by field: the image the client read, a bookmark, then the new values in
// the order of FieldDefs. A plain field takes one parameter and a BLOB field two, its slot and its
// contents. The reply's image and bookmark go into record only when the result is 0; otherwise
// record keeps what the client read, ready for another try.
int32_t TRemoteCursor::WriteRecordBlock(uint16_t code, const std::vector<uint8_t>& values,
                                        TRemoteRecord& record,
                                        const std::vector<std::pair<int32_t, std::string>>& blobs) {
  const size_t size = size_t(RecordSize());
  if (values.size() != size) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  TRemoteSession::TRequest r = Begin(code);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  // A new record has no image the client read: an empty one stands in for it.
  const std::vector<uint8_t> blank(size, 0);
  const std::vector<uint8_t>& read = code == REQUEST_ADDRECORDBLOCK ? blank : record.Data;
  if (read.size() != size) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  m.WriteParam(read.data(), read.size());
  // A new record has no bookmark of its own yet, so the cursor's current one is sent.
  const std::vector<uint8_t>& mark =
      code == REQUEST_ADDRECORDBLOCK ? position_.Bookmark : record.Bookmark;
  m.WriteParam(mark.data(), mark.size());
  for (size_t i = 0; i < FieldDefs.size(); ++i) {
    const TFieldDefinition& def = FieldDefs[i];
    if (def.DataType != FLD_BLOB) {
      // The slice starts at the field's offset and is one byte longer than PhysicalSize: a
      // physical size of 4 sends 5 bytes.
      m.WriteParam(values.data() + def.Offset, size_t(def.PhysicalSize) + 1);
      continue;
    }
    // Positions in blobs count from 1, so 3 belongs to FieldDefs[2]. If a position appears twice,
    // the later entry is used. A field without an entry goes out just like one with empty
    // contents: flag 0, length 0 and an empty parameter, which keeps the number of parameters
    // constant.
    std::string_view contents;
    for (const auto& [position, bytes] : blobs) {
      if (position == int32_t(i) + 1) contents = bytes;
    }
    // Flag, length of the new contents, and a reference the server does not need.
    uint8_t slot[9] = {};
    const int32_t length = int32_t(contents.size());
    slot[0] = contents.empty() ? 0 : 1;
    std::memcpy(slot + 1, &length, 4);
    m.WriteParam(slot, sizeof slot);
    m.WriteParam(contents);
  }
  TRemoteMessage& reply = r.Exchange();
  ReadPosition(reply);
  const int32_t result = reply.ReadValue<int32_t>();
  const std::string_view stored = reply.ReadParamView();
  const std::string_view bookmark = reply.ReadParamView();
  if (result == 0) {
    record.Data.assign(stored.begin(), stored.end());
    record.Bookmark.assign(bookmark.begin(), bookmark.end());
  }
  return result;
}

int32_t TRemoteCursor::AddRecordBlock(const std::vector<uint8_t>& values, TRemoteRecord& record,
                                      const std::vector<std::pair<int32_t, std::string>>& blobs) {
  return WriteRecordBlock(REQUEST_ADDRECORDBLOCK, values, record, blobs);
}

int32_t TRemoteCursor::UpdateRecordBlock(
    const std::vector<uint8_t>& values, TRemoteRecord& record,
    const std::vector<std::pair<int32_t, std::string>>& blobs) {
  return WriteRecordBlock(REQUEST_UPDATERECORDBLOCK, values, record, blobs);
}

// Deletes several records in one request. The return value is the result for the whole block; the
// outcome of single records is available only through codes, which may be null. The images in the
// reply are not copied back to the caller.
int32_t TRemoteCursor::DeleteRecordBlock(const std::vector<TRemoteRecord>& records,
                                         std::vector<int32_t>* codes) {
  TRemoteSession::TRequest r = Begin(REQUEST_DELETERECORDBLOCK);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteRecordsAndBookmarks(r.Message(), records);
  TRemoteMessage& reply = r.Exchange();
  ReadPosition(reply);
  const int32_t result = reply.ReadValue<int32_t>();
  // Each record comes back with its outcome in its header: a status byte and the engine code.
  const std::string_view data = reply.ReadParamView();
  const size_t size = size_t(RecordSize());
  // The code takes bytes 1 to 4 of each image, so a record shorter than 5 bytes has no room for
  // it.
  if (data.size() != size * records.size() || size < 5) {
    GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
  }
  if (codes != nullptr) {
    codes->assign(records.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
      // With records of 100 bytes, the code of the third one is read from offset 201. It is copied
      // bytewise because that offset need not be aligned.
      std::memcpy(&(*codes)[i], data.data() + i * size + 1, 4);
    }
  }
  return result;
}

// --- The table as a whole ------------------------------------------------------------------------

void TRemoteCursor::EmptyTable() {
  TRemoteSession::TRequest r = Begin(REQUEST_EMPTYTABLE);
  r.Message().WriteValue<uint32_t>(handle_);
  ReadPosition(r.Exchange());
}

// The definition travels as the raw bytes of the structure. The flags announce which reports the
// caller takes, and ExchangeReporting, in place of a plain exchange, gets the same set, so the two
// must agree.
void TRemoteCursor::AddIndex(bool primary, const TIndexDefinition& definition,
                             const TRemoteReports& reports) {
  TRemoteSession::TRequest r =
      Begin(primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteParam(&definition, sizeof definition);
  // A copy, so that leaving out a callback for an older version does not alter the caller's
  // reports.
  TRemoteReports asked = reports;
  m.WriteFlag(bool(asked.Progress));
  // Older servers take no data-lost flag and ask nothing.
  if (session_.Settings().ClientVersion >= 42500) {
    m.WriteFlag(bool(asked.DataLost));
  } else {
    asked.DataLost = nullptr;
  }
  ReadPosition(ExchangeReporting(session_, r, asked));
}

// Sends no bookmark, though the position in the reply is taken over as usual. Of the reports, only
// Progress is announced and passed on; a DataLost callback is left out.
void TRemoteCursor::CopyTable(const std::string& destDatabase, const std::string& destTable,
                              bool copyIndexes, const TRemoteReports& reports) {
  TRemoteSession::TRequest r = Begin(REQUEST_COPYTABLE);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteText(destDatabase);
  m.WriteText(destTable);
  m.WriteFlag(copyIndexes);
  m.WriteFlag(bool(reports.Progress));
  ReadPosition(ExchangeReporting(session_, r, {.Progress = reports.Progress}));
}

void TRemoteCursor::DeleteIndex(const std::string& name) {
  TRemoteSession::TRequest r = Begin(REQUEST_DELETEINDEX);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteBookmark(r.Message());
  r.Message().WriteText(name);
  ReadPosition(r.Exchange());
}

void TRemoteCursor::DeleteAllIndexes() {
  TRemoteSession::TRequest r = Begin(REQUEST_DELETEALLINDEXES);
  r.Message().WriteValue<uint32_t>(handle_);
  WriteBookmark(r.Message());
  ReadPosition(r.Exchange());
}

// Loads the table from a stream sent in one message. False means that nothing was sent, so the
// caller can choose another way: with a message limit of 65536, a stream of up to 61440 bytes
// fits. True is returned once the reply has been read.
bool TRemoteCursor::LoadFromStream(std::span<const uint8_t> stream, int32_t mode) {
  // The request's other parameters and the message header take far less than this margin.
  constexpr size_t kRoom = 4096;
  const bool current = session_.Settings().ClientVersion >= 41700;
  // Older servers take no mode: they load plain copies only.
  if (stream.size() + kRoom > session_.Settings().MaxMessageSize || (!current && mode != 0))
    return false;
  TRemoteSession::TRequest r = Begin(REQUEST_LOADFROMSTREAM);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteValue<int32_t>(int32_t(stream.size()));
  m.WriteParam(stream.data(), stream.size());
  // The mode and the last flag belong to the message from version 41700 on. An older layout has
  // neither, which is why a mode other than 0 was turned down above.
  if (current) m.WriteValue<uint8_t>(uint8_t(mode));
  m.WriteFlag(false);  // no progress reports
  if (current) m.WriteFlag(false);  // record errors are not asked about here
  ReadPosition(r.Exchange());
  return true;
}

// --- Filters -------------------------------------------------------------------------------------

int32_t TRemoteCursor::AddExpressionFilter(const std::string& text, bool noPartialCompare,
                                           bool caseInsensitive, bool evaluateLast,
                                           uint8_t* level) {
  // The filter is parsed on the client and sent as a tree, not as text. All of that comes before
  // Begin, so a syntax error raises without a request and leaves the steps read ahead in place.
  // The return value is the filter number that DropFilter, ActivateFilter and DeactivateFilter
  // take.
  TExpressionParser parser(nullptr);
  parser.ParseErrorCode = TABRA_INVALIDFILTER;
  parser.TableName = tableName_;
  parser.ContextText = "filter expression";
  parser.SetText(text, 1, 1);
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  // The whole text is the filter: anything the grammar stopped before is an error.
  if (parser.TokenKind != TK_END) parser.ErrorInvalidExpression();
  // Has to come before the streaming: it changes the kinds in the tree itself to their wire form,
  // and the stream is made from the tree as it then stands.
  ExpressionKindsToWire(tree.get());
  std::vector<uint8_t> stream;
  const uint32_t length = StreamExpressionTree(tree.get(), stream);

  TRemoteSession::TRequest r = Begin(REQUEST_ADDEXPRFILTER);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteValue<int32_t>(int32_t(length));
  m.WriteParam(stream.data(), length);
  m.WriteFlag(noPartialCompare);
  m.WriteFlag(caseInsensitive);
  // Clients before 4.11 sent one more parameter here, which servers ignore.
  if (session_.Settings().ClientVersion < 41100) m.WriteFlag(false);
  m.WriteFlag(evaluateLast);
  TRemoteMessage& reply = r.Exchange();
  const int32_t filter = reply.ReadValue<int32_t>();
  // Read whether or not the caller wants it; level may be null.
  const uint8_t optimized = reply.ReadValue<uint8_t>();
  if (level != nullptr) *level = optimized;
  return filter;
}

// No expression goes with this filter, just the two flags. For versions below 41100 an extra one
// must stand between them, as in AddExpressionFilter, or evaluateLast would land in its place.
int32_t TRemoteCursor::AddCallbackFilter(bool estimateCosts, bool evaluateLast) {
  TRemoteSession::TRequest r = Begin(REQUEST_ADDCALLBACKFILTER);
  TRemoteMessage& m = r.Message();
  m.WriteValue<uint32_t>(handle_);
  m.WriteFlag(estimateCosts);
  if (session_.Settings().ClientVersion < 41100) m.WriteFlag(false);
  m.WriteFlag(evaluateLast);
  return r.Exchange().ReadValue<int32_t>();
}

// Parameters shared by dropping, activating and deactivating a filter. The three replies bring a
// new position, as the set of visible records may have changed.
void TRemoteCursor::WriteFilterRequest(TRemoteMessage& m, int32_t filter) const {
  m.WriteValue<uint32_t>(handle_);
  WriteBookmark(m);
  m.WriteValue<int32_t>(filter);
}

void TRemoteCursor::DropFilter(int32_t filter) {
  TRemoteSession::TRequest r = Begin(REQUEST_DROPFILTER);
  WriteFilterRequest(r.Message(), filter);
  ReadPosition(r.Exchange());
}

// From version 40600 on, a time comes ahead of the position and must be read first. For older
// versions the result is 0.0, which then means that no time was reported.
double TRemoteCursor::ActivateFilter(int32_t filter) {
  TRemoteSession::TRequest r = Begin(REQUEST_ACTIVATEFILTER);
  WriteFilterRequest(r.Message(), filter);
  TRemoteMessage& reply = r.Exchange();
  const double seconds =
      session_.Settings().ClientVersion >= 40600 ? reply.ReadValue<double>() : 0.0;
  ReadPosition(reply);
  return seconds;
}

void TRemoteCursor::DeactivateFilter(int32_t filter) {
  TRemoteSession::TRequest r = Begin(REQUEST_DEACTIVATEFILTER);
  WriteFilterRequest(r.Message(), filter);
  ReadPosition(r.Exchange());
}

}  // namespace tb
