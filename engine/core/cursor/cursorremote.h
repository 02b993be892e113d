// The remote half of a cursor of a remote session (the session's link, remotelink.h, makes it).
//
// A cursor of a remote session does no table work itself: the server keeps an engine cursor on
// the table, and each operation of this cursor that reads or changes records, moves or chooses
// an index is one request that names it. The cursor keeps the table object (which opens no
// files for a remote session) with the headers and definitions the server described, so that
// field values, keys, bookmarks and record buffers work here as they do locally; the position
// is the one the server reported last (its bookmark and its beginning and end flags travel
// with every positioned request, so that the server cursor stands where this one stands).
//
// BLOB values: the cursor's open-BLOB list holds each open value here, read whole when it is
// opened; its buffer's RemoteHandle is the reference the server's buffer of the same value has.
// Record images sent to the server carry those references, and a write sends the changed
// values with them (TRemoteBlobValue).
//
// Ownership: the cursor owns its remote half and frees it at its close. Threading: the
// cursor's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/table/remotelink.h"

namespace tb {

class TDataCursor;
struct TIndexDefinition;  // engine/storage/files/indexdef.h

// A changed BLOB value a record write carries: the server's reference of its buffer and the
// value.
struct TRemoteBlobValue {
  int32_t Reference = 0;
  const std::vector<uint8_t>* Data = nullptr;
};

class TCursorRemote {
public:
  virtual ~TCursorRemote() = default;

  // Opens the server cursor on the cursor's table (its name and flags as set): the table object
  // takes the server's description and the cursor's ReadOnly and NoLocking what the server
  // says. Answers the server cursor's active index slot.
  virtual int32_t Open() = 0;
  virtual void Close() = 0;

  // --- The position the server reported last -------------------------------------------------
  virtual int32_t RecNo() const = 0;
  virtual int32_t RecordNumber() const = 0;
  virtual int32_t RecordCount() const = 0;
  virtual int32_t TableRecordCount() const = 0;
  virtual int32_t PhysicalRecordCount() const = 0;
  virtual int32_t LastAutoInc() const = 0;
  virtual const std::vector<uint8_t>& Bookmark() const = 0;

  // --- Navigation (the cursor's BOF and EOF_ follow every reply) ------------------------------
  virtual void SetToBegin() = 0;
  virtual void SetToEnd() = 0;
  virtual bool SetToRecNo(int32_t n) = 0;
  virtual bool SetToBookmark(const uint8_t* bookmark, bool keepFlags, bool skipChangeCheck) = 0;
  // As the cursor's own: 0 or the engine's status; the buffer (when not nil) gets the record.
  virtual int32_t GetNextRecord(uint8_t* buffer) = 0;
  virtual int32_t GetPriorRecord(uint8_t* buffer) = 0;
  virtual int32_t GetCurrentRecord(uint8_t* buffer, bool forEdit) = 0;
  virtual void Refresh() = 0;
  virtual void SetIndexName(const std::string& name) = 0;
  virtual bool FindKey(bool isKey, const uint8_t* key, uint8_t* record, int32_t partialLength,
                       bool nearest, int32_t fieldCount) = 0;
  virtual bool Locate(int32_t count, const uint16_t* fieldNumbers, uint8_t* record,
                      int32_t partialLength, bool caseInsensitive,
                      const uint8_t* searchRecord) = 0;
  // Bounds as the cursor's own (a nil bound an open end).
  virtual void SetRange(bool isKey, const uint8_t* start, int32_t startCount, const uint8_t* end,
                        int32_t endCount) = 0;
  virtual void ResetRange() = 0;

  // --- Record writes: images whose BLOB fields hold the server's references -----------------
  virtual void AppendRecord(const uint8_t* record, bool reposition,
                            const std::vector<TRemoteBlobValue>& blobs) = 0;
  virtual void ModifyRecord(const uint8_t* record, bool unlockAfter, bool reposition,
                            const std::vector<TRemoteBlobValue>& blobs) = 0;
  virtual void DeleteRecord(const uint8_t* record, bool reposition) = 0;
  virtual void CancelRecord() = 0;
  virtual void FlushBuffers(bool force, bool trimCaches, bool blobsWritten, bool indexWritten,
                            bool dataWritten) = 0;
  virtual void FlushOSBuffers() = 0;
  virtual bool LockSemaphore(int32_t n) = 0;
  virtual bool UnlockSemaphore(int32_t n) = 0;

  // --- The table as a whole, on the server cursor (open, exclusive where the engine says) ----
  virtual void EmptyTable() = 0;
  // The definition as the engine completed it (key size and field count). Progress and
  // data-lost questions go to `reports` when it asks for them; without a data-lost hook a
  // duplicate key of a new unique index fails the build there.
  virtual void AddIndex(bool primary, const TIndexDefinition& definition,
                        const TRemoteReports& reports) = 0;
  virtual void DeleteIndex(const std::string& name) = 0;
  virtual void DeleteAllIndexes() = 0;
  // Copies what the server cursor sees (its order, range and filters) to the table of the
  // database the server knows by `destDatabase` ("" the cursor's own, "Memory" the session's
  // in-memory one), replacing it; progress to `reports`.
  virtual void CopyTable(const std::string& destDatabase, const std::string& destTable,
                         bool copyIndexes, const TRemoteReports& reports) = 0;
  // Adds the records of a table stream (tablestream.h) to the table in one exchange. False,
  // with nothing sent, when the stream does not fit in one message.
  virtual bool LoadFromStream(std::span<const uint8_t> stream, int32_t mode) = 0;

  // --- BLOBs ---------------------------------------------------------------------------------
  // Opens the field's value on the server: `record` (the server's view of the record) comes
  // back with the field referring to the server's buffer; `contents` receives the value.
  // Answers its size.
  virtual int32_t OpenBlob(int32_t field, uint8_t* record, uint8_t mode, bool tableFields,
                           std::vector<uint8_t>& contents) = 0;
  // Releases the server's buffer the field of `record` refers to.
  virtual void FreeBlob(int32_t field, const uint8_t* record, bool tableFields) = 0;
  virtual void FreeAllBlobs(bool all) = 0;

  // --- Filters (kept by the server, which evaluates expressions itself and asks this process
  // about callbacks; the filter object here holds its handle) ---
  // The handle of a new inactive expression filter; 10051 for bad text.
  virtual int32_t AddExpressionFilter(const std::string& text, bool noPartialCompare,
                                      bool caseInsensitive, bool evaluateLast) = 0;
  // The handle of a new inactive callback filter: while it is active the server asks this
  // process about each record it tests (the cursor's active callback filters answer).
  virtual int32_t AddCallbackFilter(bool estimateCosts, bool evaluateLast) = 0;
  virtual void DropFilter(int32_t handle) = 0;
  // Answers the seconds the server took to build the filter's set.
  virtual double ActivateFilter(int32_t handle) = 0;
  virtual void DeactivateFilter(int32_t handle) = 0;
};

// One parameter value as a statement binds it to its marker: the engine type, and the value in
// that type's engine form (the bytes a record slot of the type holds; a BLOB or memo: its bytes
// themselves, any length), or null.
struct TStatementParam {
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  int32_t Scale = 0;
  bool IsNull = true;
  std::string Value;
};

// What the server says of a statement it prepared.
struct TRemotePreparedStatement {
  uint8_t Kind = 0;  // the statement kind's number (1 SELECT, 2 INSERT, ...)
  bool ResultLive = false;
  int32_t ParameterCount = 0;
  std::string TableName;  // the table a statement other than SELECT works on
};

// What the server says of a statement it ran.
struct TRemoteExecutedStatement {
  double Seconds = 0;
  int32_t RowsAffected = 0;
  std::string Plan;  // when asked for
};

// The remote half of an SQL statement of a remote session's database: the server keeps the
// statement and, for a SELECT, its result cursor; a cursor of this process reads that result
// through the remote half ResultCursor makes.
class TStatementRemote {
public:
  virtual ~TStatementRemote() = default;
  // 11949 with line and column for bad text.
  virtual TRemotePreparedStatement Prepare(const std::string& text, bool live, int32_t maxRows,
                                           int32_t line, int32_t column) = 0;
  // Runs the prepared statement with the values of its parameter markers, in their order. A
  // table statement's progress, log lines and data-lost questions go to `reports` (the server
  // is asked for those its hooks are set for).
  virtual TRemoteExecutedStatement Execute(std::span<const TStatementParam> params,
                                           bool wantPlan, const TRemoteReports& reports) = 0;
  // After a SELECT ran: the remote half of `cursor` (closed, of the statement's database) over
  // the server's result cursor, for TDataCursor::OpenRemoteResult.
  virtual std::unique_ptr<TCursorRemote> ResultCursor(TDataCursor& cursor) = 0;
  // The name of the table the result cursor reads.
  virtual std::string ResultTableName() const = 0;
  // After the statement ran: the server saves its result as the named table of the named
  // database it knows (empty: the statement's own), with the create right on both.
  virtual void SaveResult(const std::string& database, const std::string& table) = 0;
};

}  // namespace tb
