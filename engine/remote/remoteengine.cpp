/*
 * Connects the engine's cursors, statements and sessions to a remote server by implementing the
 * engine's abstract remote interfaces over the session, cursor and statement classes of the wire
 * layer. A session link hands out cursor and statement adapters, which borrow its connection by
 * reference, so the link or another owner must keep the connection alive while they exist. Cursor
 * calls turn raw record buffers into sized images, send one request or use a step read ahead, then
 * copy the server's beginning and end flags back to the engine cursor. Statements are prepared,
 * then executed, and only then asked for a result cursor, because that cursor starts from the
 * position the execution left. Table maintenance, backup and transaction calls write their
 * parameters in a fixed order and read the reply in the same strict way.
 */
#include "engine/remote/remoteengine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/remotelink.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotereports.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/remotestatement.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// The view borrows the bytes without copying them, so the buffer must stay alive until the call
// that takes the view has returned.
std::string_view BytesOf(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Copies a record the server sent into the caller's buffer (zeros beyond what came).
void Deliver(const std::vector<uint8_t>& record, uint8_t* buffer, size_t size) {
  // A null buffer means the caller wants only the move, not the record.
  if (buffer == nullptr) return;
  std::memset(buffer, 0, size);
  // The smaller size bounds the copy at both ends: with a 100-byte buffer and 96 bytes received,
  // bytes 96 to 99 stay zero; with 120 received, the last 20 are dropped.
  std::memcpy(buffer, record.data(), std::min(size, record.size()));
}

// The remote side of one engine cursor. It keeps no position of its own: remote_ holds the
// position from the latest reply, and the engine cursor holds a copy of the two flags. A method
// whose request can move the server cursor or change what it sees must therefore end in Sync,
// directly or through Synced or Step, or the engine would test outdated flags.
class TRemoteCursorHalf final : public TCursorRemote {
public:
  // Creating remote_ makes a closed server cursor; the table's description is there only after
  // Open.
  TRemoteCursorHalf(TDataCursor& cursor, TRemoteSession& session, uint32_t database)
      : cursor_(cursor), remote_(session, database) {
    AnswerFilterCallbacks();
  }
  // Over a statement's result cursor, open on the server already.
  TRemoteCursorHalf(TDataCursor& cursor, TRemoteSession& session, uint32_t database,
                    const TRemoteResultCursor& result, const TRemotePosition& position)
      : cursor_(cursor), remote_(session, database, result, position), result_(true) {
    AnswerFilterCallbacks();
  }

  // Brings the engine's table in line with the server's description and answers the active index.
  // The steps are ordered: remote_.Open fills in the headers and definitions that the two
  // AdoptRemoteHeader calls then pass on. A result cursor skips the open, since its constructor
  // received the description from the statement.
  int32_t Open() override {
    if (!result_) remote_.Open(cursor_.TableName(), cursor_.Exclusive, cursor_.ReadOnly);
    TDataTable& table = *cursor_.Table();
    // The local table takes its record layout from the server, so the images exchanged later are
    // read with the same field definitions on both sides.
    table.DataFile().AdoptRemoteHeader(remote_.DataHeader, remote_.FieldDefs);
    table.IndexFile().AdoptRemoteHeader(remote_.IndexHeader, remote_.IndexDefs,
                                        remote_.TextIndex);
    // The server says what this user may do with the table.
    if (remote_.ReadOnly) cursor_.ReadOnly = true;
    // Unlike ReadOnly above, which the server can only switch on, so that a cursor the caller
    // asked to be read-only stays so, this flag is overwritten in both directions.
    cursor_.NoLocking = remote_.NoLocking;
    Sync();
    return remote_.ActiveIndex;
  }
  void Close() override { remote_.Close(); }

  // This and the getters below answer from the position block already held and send no request.
  // They change with the next request or step.
  int32_t RecNo() const override { return remote_.Position().RecNo; }
  int32_t RecordNumber() const override { return remote_.Position().RecordNumber; }
  int32_t RecordCount() const override { return remote_.Position().RecordCount; }
  int32_t TableRecordCount() const override { return remote_.Position().TableRecordCount; }
  int32_t PhysicalRecordCount() const override { return remote_.Position().PhysicalCount; }
  int32_t LastAutoInc() const override { return remote_.Position().LastAutoInc; }
  // The reference points into the current position, so a caller that needs the bookmark after
  // another request must copy it first.
  const std::vector<uint8_t>& Bookmark() const override { return remote_.Position().Bookmark; }

  void SetToBegin() override {
    remote_.SetToBegin();
    Sync();
  }
  void SetToEnd() override {
    remote_.SetToEnd();
    Sync();
  }
  bool SetToRecNo(int32_t n) override { return Synced(remote_.SetToRecNo(n)); }
  bool SetToBookmark(const uint8_t* bookmark, bool keepFlags, bool skipChangeCheck) override {
    // The caller passes a bare pointer, so the buffer must hold at least GetBookmarkSize() bytes.
    const std::vector<uint8_t> mark(bookmark, bookmark + cursor_.GetBookmarkSize());
    return Synced(remote_.SetToBookmark(mark, keepFlags, skipChangeCheck));
  }
  int32_t GetNextRecord(uint8_t* buffer) override {
    // The argument is evaluated before Step is entered, so record_ and the position are already
    // new when Step uses them. With RemoteReadAhead at 5 and nothing held, one exchange can serve
    // this call and the next four in the same direction.
    return Step(buffer, remote_.GetNextRecord(record_, cursor_.RemoteReadAhead));
  }
  int32_t GetPriorRecord(uint8_t* buffer) override {
    return Step(buffer, remote_.GetPriorRecord(record_, cursor_.RemoteReadAhead));
  }
  int32_t GetCurrentRecord(uint8_t* buffer, bool forEdit) override {
    // On a status other than 0 the caller's buffer is left as it was, whereas a failed step to the
    // next or prior record clears it.
    const int32_t code = remote_.GetCurrentRecord(record_, forEdit);
    Sync();
    if (code == 0) Deliver(record_, buffer, RecordSize());
    return code;
  }
  void Refresh() override {
    remote_.Refresh();
    Sync();
  }
  void SetIndexName(const std::string& name) override {
    remote_.SetIndexName(name);
    Sync();
  }
  bool FindKey(bool isKey, const uint8_t* key, uint8_t* record, int32_t partialLength,
               bool nearest, int32_t fieldCount) override {
    // The isKey flag itself is not sent on: the length of the view is what tells remote_.Find a
    // key from a whole record. The buffer must hold that many bytes.
    const size_t size = isKey ? size_t(cursor_.KeyDesc().GetKeySize()) : RecordSize();
    // A null record argument also spares the transfer of the record, since remote_ is then not
    // asked for one.
    const bool found = remote_.Find(BytesOf(key, size), partialLength, nearest, fieldCount,
                                    record != nullptr ? &record_ : nullptr);
    Sync();
    if (record != nullptr) Deliver(record_, record, RecordSize());
    return found;
  }
  bool Locate(int32_t count, const uint16_t* fieldNumbers, uint8_t* record,
              int32_t partialLength, bool caseInsensitive,
              const uint8_t* searchRecord) override {
    // The arrays come without lengths of their own: count entries are read from fieldNumbers and a
    // full record from searchRecord, even when few of its fields are compared.
    const std::vector<uint16_t> fields(fieldNumbers, fieldNumbers + count);
    const std::vector<uint8_t> search(searchRecord, searchRecord + RecordSize());
    const bool found = remote_.Locate(fields, search, caseInsensitive, partialLength,
                                      record != nullptr ? &record_ : nullptr);
    Sync();
    if (record != nullptr) Deliver(record_, record, RecordSize());
    return found;
  }
  void SetRange(bool isKey, const uint8_t* start, int32_t startCount, const uint8_t* end,
                int32_t endCount) override {
    // One size serves both ends, so start and end must be of the same kind, two keys or two whole
    // records.
    const size_t size = isKey ? size_t(cursor_.KeyDesc().GetKeySize()) : RecordSize();
    remote_.SetRange(BytesOf(start, size), startCount, BytesOf(end, size), endCount);
    Sync();
  }
  void ResetRange() override {
    remote_.ResetRange();
    Sync();
  }

  void AppendRecord(const uint8_t* record, bool reposition,
                    const std::vector<TRemoteBlobValue>& blobs) override {
    // The image and the blob list are temporaries that live until the call returns, but the blob
    // entries only point at the caller's data, which must stay unchanged meanwhile. Sync follows
    // because a write can move the cursor, with reposition or through the range and filters.
    remote_.AppendRecord(Image(record), reposition, Values(blobs));
    Sync();
  }
  void ModifyRecord(const uint8_t* record, bool unlockAfter, bool reposition,
                    const std::vector<TRemoteBlobValue>& blobs) override {
    remote_.ModifyRecord(Image(record), unlockAfter, reposition, Values(blobs));
    Sync();
  }
  void DeleteRecord(const uint8_t* record, bool reposition) override {
    remote_.DeleteRecord(Image(record), reposition);
    Sync();
  }
  // This call and the flush and semaphore calls below leave the engine's flags untouched, as they
  // do not take a new position from here.
  void CancelRecord() override { remote_.CancelRecord(); }
  void FlushBuffers(bool force, bool trimCaches, bool blobsWritten, bool indexWritten,
                    bool dataWritten) override {
    remote_.FlushBuffers(force, trimCaches, blobsWritten, indexWritten, dataWritten);
  }
  void FlushOSBuffers() override { remote_.FlushOSBuffers(); }
  bool LockSemaphore(int32_t n) override { return remote_.LockSemaphore(n); }
  bool UnlockSemaphore(int32_t n) override { return remote_.UnlockSemaphore(n); }

  void EmptyTable() override {
    remote_.EmptyTable();
    Sync();
  }
  void AddIndex(bool primary, const TIndexDefinition& definition,
                const TRemoteReports& reports) override {
    remote_.AddIndex(primary, definition, reports);
    Sync();
  }
  void CopyTable(const std::string& destDatabase, const std::string& destTable, bool copyIndexes,
                 const TRemoteReports& reports) override {
    remote_.CopyTable(destDatabase, destTable, copyIndexes, reports);
    Sync();
  }
  void DeleteIndex(const std::string& name) override {
    remote_.DeleteIndex(name);
    Sync();
  }
  void DeleteAllIndexes() override {
    remote_.DeleteAllIndexes();
    Sync();
  }
  bool LoadFromStream(std::span<const uint8_t> stream, int32_t mode) override {
    // The flags are synced on false too. Nothing was sent then, so the sync just copies the
    // position already held.
    return Synced(remote_.LoadFromStream(stream, mode));
  }

  int32_t OpenBlob(int32_t field, uint8_t* record, uint8_t mode, bool tableFields,
                   std::vector<uint8_t>& contents) override {
    // remote_ works on a copy, in which it puts the server's reference to the opened value.
    // Copying the image back is what lets a later FreeBlob or write with this record name the same
    // server buffer.
    std::vector<uint8_t> image = Image(record);
    const int32_t size = remote_.OpenBlob(field, image, mode, tableFields, contents);
    std::memcpy(record, image.data(), RecordSize());
    return size;
  }
  void FreeBlob(int32_t field, const uint8_t* record, bool tableFields) override {
    remote_.FreeBlob(field, Image(record), tableFields);
  }
  void FreeAllBlobs(bool all) override { remote_.FreeAllBlobs(all); }

  int32_t AddExpressionFilter(const std::string& text, bool noPartialCompare,
                              bool caseInsensitive, bool evaluateLast) override {
    // No Sync is needed here or for a callback filter: a new filter is inactive, so the view
    // changes only once ActivateFilter runs.
    return remote_.AddExpressionFilter(text, noPartialCompare, caseInsensitive, evaluateLast);
  }
  int32_t AddCallbackFilter(bool estimateCosts, bool evaluateLast) override {
    return remote_.AddCallbackFilter(estimateCosts, evaluateLast);
  }
  void DropFilter(int32_t handle) override {
    remote_.DropFilter(handle);
    Sync();
  }
  double ActivateFilter(int32_t handle) override { return Synced(remote_.ActivateFilter(handle)); }
  void DeactivateFilter(int32_t handle) override {
    remote_.DeactivateFilter(handle);
    Sync();
  }

private:
  // The server asks about the records its callback filters of this cursor test: the record
  // passes when every active callback filter here lets it (the server does not say which of
  // them it asks for).
  void AnswerFilterCallbacks() {
    // The hook captures this object, which cannot be copied or moved because its remote_ member
    // cannot, so the pointer stays valid for as long as remote_ can call it.
    remote_.OnFilterRecord = [this](std::string_view record, int32_t recordNo) {
      // The callback receives a private, full-size image: a shorter record from the server is
      // padded with zeros, and a change the callback makes to it does not reach the message.
      std::vector<uint8_t> image(RecordSize());
      std::memcpy(image.data(), record.data(), std::min(image.size(), record.size()));
      // Inactive filters and those without a callback are passed over, and the first refusal ends
      // the loop. With two active callbacks that answer true and false the record is refused; with
      // no active callback it passes.
      for (const std::unique_ptr<TFilter>& filter : cursor_.Filters) {
        if (filter->Active && filter->Callback &&
            !filter->Callback(int32_t(image.size()), image.data(), recordNo))
          return false;
      }
      return true;
    };
  }
  // Taken from the server's description, so it is meaningful only while the cursor is open. The
  // raw buffers passed to this class are read and written over this length.
  size_t RecordSize() const { return size_t(remote_.RecordSize()); }
  // Copies RecordSize() bytes, so the pointer must not be null and the buffer must be at least
  // that long.
  std::vector<uint8_t> Image(const uint8_t* record) const {
    return std::vector<uint8_t>(record, record + RecordSize());
  }
  // Builds views, not copies: each entry refers to the bytes in the caller's blob list. An entry
  // with no data keeps its reference and gets an empty view.
  static std::vector<TRemoteCursor::TBlobValue> Values(const std::vector<TRemoteBlobValue>& blobs) {
    std::vector<TRemoteCursor::TBlobValue> values;
    for (const TRemoteBlobValue& blob : blobs) {
      values.push_back({blob.Reference, blob.Data == nullptr ? std::string_view()
                                                             : BytesOf(blob.Data->data(),
                                                                       blob.Data->size())});
    }
    return values;
  }
  // The cursor's beginning and end flags follow the server's position.
  void Sync() {
    cursor_.BOF = remote_.Position().Bof;
    cursor_.EOF_ = remote_.Position().Eof;
  }
  // Passes a result through after syncing. The request runs while the argument is evaluated, so
  // the flags copied here are those after it. When the request throws, Sync is not reached and the
  // old flags remain.
  template <class T>
  T Synced(T value) {
    Sync();
    return value;
  }
  // Finishes a step in either direction. The flags are synced for a failed step too, since
  // statuses 8705 and 8706 come with the cursor at the beginning or end. The buffer is then
  // cleared, so the caller does not take the previous record for a new one.
  int32_t Step(uint8_t* buffer, int32_t code) {
    Sync();
    if (code == 0) {
      Deliver(record_, buffer, RecordSize());
    } else if (buffer != nullptr) {
      std::memset(buffer, 0, RecordSize());
    }
    return code;
  }

  TDataCursor& cursor_;
  TRemoteCursor remote_;
  bool result_ = false;          // a statement's result cursor
  // Kept as a member so that successive reads can reuse its storage. It is meaningful only right
  // after a call that filled it.
  std::vector<uint8_t> record_;  // the last record a reply carried
};

// The remote side of one statement. Execute stores the position from which ResultCursor builds its
// cursor, so the two must be called in that order. The server cursor of a result belongs to
// statement_, so this object must outlive the cursors it hands out.
class TRemoteStatementHalf final : public TStatementRemote {
public:
  TRemoteStatementHalf(TRemoteSession& session, uint32_t database)
      : session_(session), database_(database), statement_(session, database) {}

  TRemotePreparedStatement Prepare(const std::string& text, bool live, int32_t maxRows,
                                   int32_t line, int32_t column) override {
    // A pointer rather than a reference, because the second Prepare below may replace the outcome
    // and the fields returned must come from the one that counts.
    const TRemotePrepared* p = &statement_.Prepare(text, live, maxRows, line, column);
    // A live result that shows only some columns (or computed ones) has definitions of its own
    // that the records here are not laid out by: it comes as a canned result instead.
    if (p->Result && p->Result->Live && !p->Result->FieldDefs.empty())
      p = &statement_.Prepare(text, false, maxRows, line, column);
    // A statement without a result reports ResultLive as false, just as one with a canned result
    // does; ResultCursor tells the two apart by raising an error.
    return {.Kind = p->Kind,
            .ResultLive = p->Result ? p->Result->Live : false,
            .ParameterCount = p->ParameterCount,
            .TableName = p->TargetTable};
  }
  TRemoteExecutedStatement Execute(std::span<const TStatementParam> params, bool wantPlan,
                                   const TRemoteReports& reports) override {
    statement_.OnProgress = reports.Progress;
    statement_.OnSteppedProgress = reports.SteppedProgress;
    statement_.OnLog = reports.Log;
    statement_.OnDataLost = nullptr;
    // The hook is wrapped only when the caller set one, since the lambda would otherwise count as
    // a hook with nothing behind it. The wrapper also swaps the last two arguments: the statement
    // passes continueOn before stopAsking, the caller's hook takes them the other way round. Both
    // are bool references, so the compiler would not notice a mix-up.
    if (reports.DataLost) {
      statement_.OnDataLost = [&reports](int32_t cause, const std::string& context,
                                         bool& continueOn, bool& stopAsking) {
        reports.DataLost(cause, context, stopAsking, continueOn);
      };
    }
    // Runs on an exception as well. The data-lost wrapper refers to the caller's reports, which
    // need not exist after this call, so no hook may stay behind in statement_.
    auto forget = ScopeExit([&] {
      statement_.OnProgress = nullptr;
      statement_.OnSteppedProgress = nullptr;
      statement_.OnLog = nullptr;
      statement_.OnDataLost = nullptr;
    });
    const TRemoteExecuted e = statement_.Execute(params, wantPlan);
    const TRemotePrepared& p = statement_.Prepared();
    // The position from the execute reply is the newer one and wins. The one that came with the
    // prepared result serves when the execution returned none.
    if (e.Position) {
      position_ = *e.Position;
    } else if (p.Result) {
      position_ = p.Result->Position;
    }
    return {.Seconds = e.Seconds, .RowsAffected = e.RowsAffected, .Plan = e.Plan};
  }
  std::unique_ptr<TCursorRemote> ResultCursor(TDataCursor& cursor) override {
    const TRemotePrepared& p = statement_.Prepared();
    // The error has to leave the function here, because the next line dereferences the result.
    if (!p.Result) GetDataEngine().RaiseError(TABRA_UNCOMPRESS);
    return std::make_unique<TRemoteCursorHalf>(cursor, session_, database_, *p.Result, position_);
  }
  void SaveResult(const std::string& database, const std::string& table) override {
    statement_.SaveResult(database, table);
  }
  std::string ResultTableName() const override {
    const TRemotePrepared& p = statement_.Prepared();
    return p.Result ? p.Result->TableName : std::string();
  }

private:
  TRemoteSession& session_;
  uint32_t database_;
  TRemoteStatement statement_;
  TRemotePosition position_;
};

// The session's entry point for work that is not bound to an open cursor, and the maker of cursor
// and statement adapters. Databases are named by the handle OpenDatabase returned, which goes
// first in the requests built directly here; maintenance requests name a server cursor on that
// database instead.
class TRemoteSessionLink final : public TSessionRemote {
public:
  explicit TRemoteSessionLink(std::shared_ptr<TRemoteSession> connection)
      : connection_(std::move(connection)) {}

  uint32_t OpenDatabase(const std::string& name, bool keepTablesOpen, bool& noLocks) override {
    return connection_->OpenDatabase(name, keepTablesOpen, &noLocks);
  }
  void CloseDatabase(uint32_t database) override {
    // A connection that is gone took the server's database with it.
    if (connection_->Connected()) connection_->CloseDatabase(database);
  }
  bool TableExists(uint32_t database, const std::string& table) override {
    // The pattern of the simple requests: begin with the code, write the parameters in the
    // server's order, exchange, then read the reply. The order is part of the protocol, so a
    // parameter cannot be moved on this side alone.
    TRemoteSession::TRequest r = connection_->Begin(REQUEST_TABLEEXISTS);
    r.Message().WriteValue<uint32_t>(database);
    r.Message().WriteText(table);
    return r.Exchange().ReadFlag();
  }
  void GetTableNames(uint32_t database, std::vector<std::string>& names) override {
    TRemoteSession::TRequest r = connection_->Begin(REQUEST_GETTABLENAMES);
    r.Message().WriteValue<uint32_t>(database);
    TRemoteMessage& reply = r.Exchange();
    const int32_t count = reply.ReadValue<int32_t>();
    // Cleared only after the exchange and the count have succeeded, so an error up to there leaves
    // the caller's list as it was. A count of 0 gives an empty list.
    names.clear();
    for (int32_t i = 0; i < count; ++i) names.push_back(reply.ReadText());
  }
  void AddPassword(const std::string& password) override { connection_->AddPassword(password); }
  void RemovePassword(const std::string& password) override {
    connection_->RemovePassword(password);
  }
  void RemoveAllPasswords() override { connection_->RemoveAllPasswords(); }
  void CreateTable(uint32_t database, const std::string& table,
                   const TTableCreateSettings& settings, const TRemoteTextSettings& text,
                   bool temporary, bool replace) override {
    // The two flags are not adjacent on the wire: temporary goes before the settings, replace
    // between the settings and the structure.
    TableRequest(database, REQUEST_CREATETABLE, table, [&](TRemoteMessage& m) {
      m.WriteFlag(temporary);
      WriteTableSettings(m, settings, text);
      m.WriteFlag(replace);
      WriteStructure(m, settings);
    });
  }
  void AlterTable(uint32_t database, const std::string& table,
                  const TTableCreateSettings& settings, const TRemoteTextSettings& text,
                  bool noBackup, const TRemoteReports& reports) override {
    // Only the two hooks this request has flags for are kept. The flags and the exchange both use
    // this reduced set, so the server is asked for just those reports that have a hook to take
    // them.
    const TRemoteReports asked{.Progress = reports.Progress, .DataLost = reports.DataLost};
    TableRequest(
        database, REQUEST_ALTERTABLE, table,
        [&](TRemoteMessage& m) {
          WriteTableSettings(m, settings, text);
          m.WriteFlag(noBackup);
          m.WriteFlag(bool(asked.Progress));
          m.WriteFlag(bool(asked.DataLost));
          WriteStructure(m, settings);
        },
        asked);
  }
  void DeleteTable(uint32_t database, const std::string& table) override {
    TableRequest(database, REQUEST_DELETETABLE, table, nullptr);
  }
  void RenameTable(uint32_t database, const std::string& table,
                   const std::string& newName) override {
    TableRequest(database, REQUEST_RENAMETABLE, table,
                 [&](TRemoteMessage& m) { m.WriteText(newName); });
  }
  bool RepairTable(uint32_t database, const std::string& table, bool verifyOnly,
                   bool forceIndexRebuild, bool recoverDeleted,
                   const TRemoteReports& reports) override {
    const TRemoteReports asked = Stepped(reports);
    // Set by the reply reader, which TableRequest runs before it returns. When the exchange
    // throws, no value is returned at all.
    bool sound = false;
    TableRequest(
        database, REQUEST_REPAIRTABLE, table,
        [&](TRemoteMessage& m) {
          m.WriteFlag(verifyOnly);
          m.WriteFlag(forceIndexRebuild);
          m.WriteFlag(bool(asked.SteppedProgress));
          m.WriteFlag(bool(asked.Log));
          m.WriteFlag(recoverDeleted);
        },
        asked, [&](TRemoteMessage& reply) { sound = reply.ReadFlag(); });
    return sound;
  }
  void UpgradeTable(uint32_t database, const std::string& table,
                    const TRemoteReports& reports) override {
    const TRemoteReports asked = Stepped(reports);
    TableRequest(
        database, REQUEST_UPGRADETABLE, table,
        [&](TRemoteMessage& m) {
          m.WriteFlag(bool(asked.SteppedProgress));
          m.WriteFlag(bool(asked.Log));
        },
        asked);
  }
  void OptimizeTable(uint32_t database, const std::string& table, const std::string& indexName,
                     bool noBackup, const TRemoteReports& reports) override {
    const TRemoteReports asked{.Progress = reports.Progress};
    TableRequest(
        database, REQUEST_OPTIMIZETABLE, table,
        [&](TRemoteMessage& m) {
          m.WriteText(indexName);
          m.WriteFlag(noBackup);
          m.WriteFlag(bool(asked.Progress));
        },
        asked);
  }
  bool Backup(uint32_t database, const std::string& fileName, const std::string& description,
              const std::vector<std::string>& tables, int compressionLevel,
              const TRemoteReports& reports) override {
    return BackupRequest(REQUEST_BACKUP, database, fileName, reports, [&](TRemoteMessage& m) {
      m.WriteText(description);
      // Levels outside 0 to 9 are brought to the nearer end before the narrowing cast: 12 is sent
      // as 9 and -3 as 0, where a bare cast would turn -3 into 253.
      m.WriteValue<uint8_t>(uint8_t(std::clamp(compressionLevel, 0, 9)));
      WriteTableList(m, tables);
    });
  }
  bool GetBackupInfo(uint32_t database, const std::string& fileName, std::string& description,
                     TDateTime& backupDateTime, std::vector<std::string>& tables) override {
    TRemoteSession::TRequest r = connection_->Begin(REQUEST_BACKUPINFO);
    r.Message().WriteValue<uint32_t>(database);
    r.Message().WriteText(fileName);
    TRemoteMessage& reply = r.Exchange();
    // The outputs are read and overwritten even when the flag is false, because the reply is
    // consumed in sequence. Callers must go by the return value, not by whether the outputs
    // changed.
    const bool found = reply.ReadFlag();
    description = reply.ReadText();
    backupDateTime = reply.ReadValue<double>();
    const int32_t count = reply.ReadValue<int32_t>();
    tables.clear();
    for (int32_t i = 0; i < count; ++i) tables.push_back(reply.ReadText());
    return found;
  }
  bool Restore(uint32_t database, const std::string& fileName,
               const std::vector<std::string>& tables, const TRemoteReports& reports) override {
    return BackupRequest(REQUEST_RESTORE, database, fileName, reports,
                         [&](TRemoteMessage& m) { WriteTableList(m, tables); });
  }
  void StartTransaction(uint32_t database, const std::vector<std::string>& tables) override {
    TRemoteSession::TRequest r = connection_->Begin(REQUEST_STARTTRANS);
    r.Message().WriteValue<uint32_t>(database);
    // The table list is sent only when the announced client version is at least 40600. Below that,
    // at 40500 for example, the request carries the database handle alone and the caller's list is
    // not passed on. An empty list is sent as a count of 0.
    if (connection_->Settings().ClientVersion >= 40600) {
      r.Message().WriteValue<int32_t>(int32_t(tables.size()));
      for (const std::string& table : tables) r.Message().WriteText(table);
    }
    r.Exchange();
  }
  void Commit(uint32_t database, bool forceFlush) override {
    TRemoteSession::TRequest r = connection_->Begin(REQUEST_COMMITTRANS);
    r.Message().WriteValue<uint32_t>(database);
    r.Message().WriteFlag(true);
    r.Message().WriteFlag(forceFlush);
    r.Exchange();
  }
  void Rollback(uint32_t database) override {
    TRemoteSession::TRequest r = connection_->Begin(REQUEST_ROLLBACKTRANS);
    r.Message().WriteValue<uint32_t>(database);
    r.Exchange();
  }
  std::unique_ptr<TCursorRemote> NewCursor(TDataCursor& cursor, uint32_t database) override {
    // The cursor receives a plain reference to the session and takes no share in its ownership.
    return std::make_unique<TRemoteCursorHalf>(cursor, *connection_, database);
  }
  std::unique_ptr<TStatementRemote> NewStatement(uint32_t database) override {
    return std::make_unique<TRemoteStatementHalf>(*connection_, database);
  }

private:
  // A maintenance request on the named table, run by a server cursor made for it; `read` takes
  // the reply while the server cursor is still there. The server's reports go to `reports`.
  void TableRequest(uint32_t database, uint16_t code, const std::string& table,
                    const std::function<void(TRemoteMessage&)>& write,
                    const TRemoteReports& reports = {},
                    const std::function<void(TRemoteMessage&)>& read = nullptr) {
    // Declared before the request so that it is destroyed after it: the reply has been read and
    // the request is finished by the time the destructor frees the server cursor.
    TRemoteCursor cursor(*connection_, database);
    TRemoteSession::TRequest r = connection_->Begin(code);
    r.Message().WriteValue<uint32_t>(cursor.Handle());
    r.Message().WriteText(table);
    // An empty writer means the request has no parameters beyond the cursor handle and the table
    // name, as for a deletion.
    if (write) write(r.Message());
    TRemoteMessage& reply = ExchangeReporting(*connection_, r, reports);
    if (read) read(reply);
  }
  // The stepped progress and log hooks of `reports` (what backup, restore, repair and upgrade
  // report).
  static TRemoteReports Stepped(const TRemoteReports& reports) {
    // Hooks not named here stay empty, so plain progress and data-lost hooks the caller set are
    // not used by these requests.
    return {.SteppedProgress = reports.SteppedProgress, .Log = reports.Log};
  }
  // A backup or restore request on the database's backup file: the result flag. The
  // parameters `write` adds come before the two flags that ask for the reports.
  bool BackupRequest(uint16_t code, uint32_t database, const std::string& fileName,
                     const TRemoteReports& reports,
                     const std::function<void(TRemoteMessage&)>& write) {
    // These requests name the database directly and need no server cursor, unlike TableRequest.
    // The local copy of the hooks serves both the flags and the exchange, which keeps the two in
    // agreement.
    const TRemoteReports asked = Stepped(reports);
    TRemoteSession::TRequest r = connection_->Begin(code);
    TRemoteMessage& m = r.Message();
    m.WriteValue<uint32_t>(database);
    m.WriteText(fileName);
    write(m);
    m.WriteFlag(bool(asked.SteppedProgress));
    m.WriteFlag(bool(asked.Log));
    return ExchangeReporting(*connection_, r, asked).ReadFlag();
  }
  static void WriteTableList(TRemoteMessage& m, const std::vector<std::string>& tables) {
    m.WriteValue<int32_t>(int32_t(tables.size()));
    for (const std::string& table : tables) m.WriteText(table);
  }
  // The table settings, then the full-text settings.
  static void WriteTableSettings(TRemoteMessage& m, const TTableCreateSettings& s,
                                 const TRemoteTextSettings& text) {
    m.WriteValue<uint32_t>(s.LocaleID);
    m.WriteValue<uint16_t>(s.UserMajorVersion);
    m.WriteValue<uint16_t>(s.UserMinorVersion);
    m.WriteFlag(s.Encrypted);
    m.WriteText(s.Password);
    m.WriteText(s.Description);
    m.WriteValue<int32_t>(s.IndexPageSize);
    m.WriteValue<int32_t>(s.BlobBlockSize);
    m.WriteValue<int32_t>(s.LastAutoInc);
    // A count of -1 tells the server that no stop-word list was given, which differs from 0, an
    // empty list. Two words are sent as 2 followed by both texts; after -1 or 0 no words follow.
    m.WriteValue<int32_t>(text.StopWords != nullptr ? int32_t(text.StopWords->size()) : -1);
    if (text.StopWords != nullptr)
      for (const std::string& word : *text.StopWords) m.WriteText(word);
    m.WriteText(CharSetToString(text.SpaceChars));
    m.WriteText(CharSetToString(text.IncludeChars));
  }
  // The fields, the primary and secondary indexes (the count of secondary ones first), and the
  // full-text index.
  static void WriteStructure(TRemoteMessage& m, const TTableCreateSettings& s) {
    // The definitions go out as raw memory, so the size and layout of TFieldDefinition and
    // TIndexDefinition are part of the protocol and must not change on one side only.
    m.WriteValue<int16_t>(int16_t(s.Fields.size()));
    for (const TFieldDefinition& field : s.Fields) m.WriteParam(&field, sizeof field);
    TIndexDefinition defaultPrimary{};
    // One definition more than this count follows, the primary first. Three indexes give 2 and
    // three definitions; no indexes give 0 and one default definition in the primary's place. The
    // count travels in one byte, so it can express at most 255 secondary indexes.
    m.WriteValue<uint8_t>(uint8_t(s.Indexes.empty() ? 0 : s.Indexes.size() - 1));
    if (s.Indexes.empty()) m.WriteParam(&defaultPrimary, sizeof defaultPrimary);
    for (const TIndexDefinition& index : s.Indexes) m.WriteParam(&index, sizeof index);
    m.WriteParam(&s.TextIndex, sizeof s.TextIndex);
  }

  // Shared ownership keeps the session alive at least as long as this link, but not for cursors or
  // statements that outlive it.
  std::shared_ptr<TRemoteSession> connection_;
};

}  // namespace

// The only name this code offers to the rest of the engine; callers see the abstract session
// interface and not the classes behind it.
std::shared_ptr<TSessionRemote> NewRemoteSessionLink(std::shared_ptr<TRemoteSession> connection) {
  return std::make_shared<TRemoteSessionLink>(std::move(connection));
}

}  // namespace tb
