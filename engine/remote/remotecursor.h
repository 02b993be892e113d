// A cursor of a remote session: the server keeps the engine cursor, this object keeps the
// handle, the table's description and the client's position (bookmark, beginning and end flags),
// which every positioned request carries so that the server cursor stands where the client saw it.
//
// Records come back in the engine's record image (datacursor.h) of RecordSize bytes, with the
// table's own field definitions (FieldDefs) to read them.
//
// Ownership: the cursor frees its server cursor when destroyed (errors dropped: the server frees
// it with the session). The session must outlive it. Threading: the session's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/table/remotelink.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/indexfile.h"

namespace tb {

struct TRemoteResultCursor;  // remotestatement.h

// The position block of a cursor reply.
struct TRemotePosition {
  int32_t RecNo = 0;             // sequence number within range and filters
  int32_t RecordNumber = 0;      // physical record number
  int32_t RecordCount = 0;       // within range and filters
  int32_t PhysicalCount = 0;     // slots of the data file
  int32_t LastAutoInc = 0;
  double LastUpdated = 0;
  int32_t TableRecordCount = 0;  // from the data-file header
  std::vector<uint8_t> Bookmark;
  bool Bof = true;
  bool Eof = false;
};

// The table description of a cursor reply (the first cursor of the session on a table, and every
// canned statement result).
struct TRemoteTableDescription {
  bool ReadOnly = false;
  bool NoLocking = false;
  TDataFileHeader DataHeader{};
  std::string Description;  // from servers answering clients of 4.16 or later
  std::vector<TFieldDefinition> FieldDefs;
  TIndexFileHeader IndexHeader{};
  std::vector<TIndexDefinition> IndexDefs;  // primary first, then the secondary indexes
  TIndexDefinition TextIndex{};
};

// Readers of the blocks cursor and statement replies share; `clientVersion` is the version
// this client announced (the server shapes its reply by it). A field or index count out of
// range is refused as a damaged reply.
void ReadRemotePosition(TRemoteMessage& reply, TRemotePosition& position);
void ReadRemoteTableDescription(TRemoteMessage& reply, int64_t clientVersion,
                                TRemoteTableDescription& description);

// One record of a block read: its image and its bookmark.
struct TRemoteRecord {
  std::vector<uint8_t> Data;
  std::vector<uint8_t> Bookmark;
};

class TRemoteCursor {
public:
  // A new (closed) server cursor on the database handle.
  TRemoteCursor(TRemoteSession& session, uint32_t database);
  // The result cursor of a statement the server prepared and ran, open there already: its
  // description from the prepare reply (or the one the session keeps for its table), its
  // position from the execute reply. The statement owns the server cursor: this object never
  // closes nor frees it.
  TRemoteCursor(TRemoteSession& session, uint32_t database, const TRemoteResultCursor& result,
                const TRemotePosition& position);
  ~TRemoteCursor();
  TRemoteCursor(const TRemoteCursor&) = delete;
  TRemoteCursor& operator=(const TRemoteCursor&) = delete;

  void Open(const std::string& tableName, bool exclusive = false, bool readOnly = false);
  void Close();
  bool IsOpen() const { return open_; }
  uint32_t Handle() const { return handle_; }

  void SetIndexName(const std::string& name);
  void SetToBegin();
  void SetToEnd();
  // 0, or the engine's status (8705 at the beginning, 8706 at the end); the record when 0.
  //
  // Read-ahead: with readAhead above 1, one request asks the server for that many steps at
  // once (each step's status, position and record); the steps beyond the first wait here and
  // answer the steps that follow in the same direction, each taking its own position, without
  // a request. They are dropped by any other request of this cursor (a write, a move, a range,
  // a filter, an index, a refresh), by a step the other way, and by any request of the session
  // that may change records (ChangeCount); a record another client changes after it was read
  // ahead shows as read until then, as the records a dataset's buffers hold do.
  int32_t GetNextRecord(std::vector<uint8_t>& record, int32_t readAhead = 1);
  int32_t GetPriorRecord(std::vector<uint8_t>& record, int32_t readAhead = 1);
  // Steps read ahead and not yet taken.
  size_t ReadAheadHeld() const { return ahead_.size(); }

  // Positions on the first record whose key equals the search record's key fields (the first
  // fieldCount of the active index; 0 all), or with `nearest` on the nearest one; the record
  // when wanted.
  bool FindKey(const std::vector<uint8_t>& searchRecord, int32_t fieldCount, bool nearest,
               std::vector<uint8_t>* record);
  // The same with a search record or a key of the active index (any size but the record's),
  // and the length of a partial last field (0: whole fields).
  bool Find(std::string_view search, int32_t partialLength, bool nearest, int32_t fieldCount,
            std::vector<uint8_t>* record);
  // The first record whose fields (by number; at most 128) equal those of the search record,
  // the last one compared over partialLength characters when not 0.
  bool Locate(const std::vector<uint16_t>& fieldNumbers, const std::vector<uint8_t>& searchRecord,
              bool caseInsensitive, int32_t partialLength, std::vector<uint8_t>* record);
  // The range between two keys of the active index, each over its first count fields (0 all).
  void SetRange(std::string_view start, int32_t startCount, std::string_view end,
                int32_t endCount);
  void ResetRange();

  // --- Single records -----------------------------------------------------------------------
  // The current record (locked for an edit with forEdit): 0, or the engine's status.
  int32_t GetCurrentRecord(std::vector<uint8_t>& record, bool forEdit);
  // True when the cursor stands on that sequence number afterwards.
  bool SetToRecNo(int32_t n);
  bool SetToBookmark(const std::vector<uint8_t>& bookmark, bool keepFlags, bool skipChangeCheck);
  void Refresh();
  // A changed BLOB value a write carries: the server's reference of its buffer (opened with
  // OpenBlob for writing) and the new value.
  struct TBlobValue {
    int32_t Reference = 0;
    std::string_view Data;
  };
  // The record images hold the server's references in their BLOB fields.
  void AppendRecord(const std::vector<uint8_t>& record, bool reposition,
                    const std::vector<TBlobValue>& blobs = {});
  void ModifyRecord(const std::vector<uint8_t>& record, bool unlockAfter, bool reposition,
                    const std::vector<TBlobValue>& blobs = {});
  void DeleteRecord(const std::vector<uint8_t>& record, bool reposition);
  void CancelRecord();
  void FlushBuffers(bool force, bool trimCaches, bool blobsWritten, bool indexWritten,
                    bool dataWritten);
  void FlushOSBuffers();
  bool LockSemaphore(int32_t n);
  bool UnlockSemaphore(int32_t n);

  // --- The table as a whole (the server cursor open; exclusive for these four) --------------
  // Each answers with the server cursor's new position. An index addition reports progress
  // and asks data-lost questions through the hooks `reports` sets; without a data-lost hook a
  // duplicate key of a new unique index fails the build.
  void EmptyTable();
  void AddIndex(bool primary, const TIndexDefinition& definition,
                const TRemoteReports& reports = {});
  // Copies what the server cursor sees (its order, range and filters) to `destTable` of the
  // database the server knows as `destDatabase` ("" this cursor's own), replacing it; the
  // server needs the create right on both. Progress to `reports`.
  void CopyTable(const std::string& destDatabase, const std::string& destTable, bool copyIndexes,
                 const TRemoteReports& reports = {});
  void DeleteIndex(const std::string& name);
  void DeleteAllIndexes();
  // Adds the records of a table stream (tablestream.h); false, with nothing sent, when the
  // stream does not fit in one message.
  bool LoadFromStream(std::span<const uint8_t> stream, int32_t mode);

  // --- BLOBs --------------------------------------------------------------------------------
  // Opens the value of the field (by table position with tableFields) of `record`: the record
  // comes back referring to the server's buffer; the value into `contents`; answers its size.
  int32_t OpenBlob(int32_t field, std::vector<uint8_t>& record, uint8_t mode, bool tableFields,
                   std::vector<uint8_t>& contents);
  void FreeBlob(int32_t field, const std::vector<uint8_t>& record, bool tableFields);
  void FreeAllBlobs(bool all);

  // Block reads: up to `wanted` records in one exchange; the status (0, 8705 or 8706).
  int32_t ReadFirstRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  int32_t ReadNextRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  int32_t ReadPriorRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  int32_t ReadLastRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  // From the record with sequence number `first` (1-based, within range and filters) on.
  int32_t ReadAbsoluteRecordBlock(int32_t first, int32_t wanted,
                                  std::vector<TRemoteRecord>& records);
  // From `offset` records after the bookmark's record (0: that record itself) on; with `back`
  // the server cursor returns to the bookmark afterwards. A bookmark no longer found reads
  // nothing and answers 8706.
  int32_t ReadBookmarkRecordBlock(const std::vector<uint8_t>& bookmark, int32_t offset, bool back,
                                  int32_t wanted, std::vector<TRemoteRecord>& records);

  // --- Block writes -------------------------------------------------------------------------
  // The field values of a write are taken from a record image: each field's slot (null flag
  // and stored value). A BLOB field is sent with the contents given for it in `blobs` (by field
  // position, 1-based); a BLOB field without an entry is sent empty, which empties it.
  //
  // Re-reads each record by its bookmark in one exchange: each image and bookmark becomes the
  // stored one; a record no longer there comes back cleared.
  void RefreshRecordBlock(std::vector<TRemoteRecord>& records);
  // Appends a record with the values of `values`; 0 and the stored record and its bookmark in
  // `record`, or the engine's status.
  int32_t AddRecordBlock(const std::vector<uint8_t>& values, TRemoteRecord& record,
                         const std::vector<std::pair<int32_t, std::string>>& blobs = {});
  // Posts the values of `values` to the record `record` names, as the client read it
  // (record.Data): 0 and the stored record and its bookmark in `record`; 8708 when the record
  // is gone. A record another user changed since it was read raises 8708.
  int32_t UpdateRecordBlock(const std::vector<uint8_t>& values, TRemoteRecord& record,
                            const std::vector<std::pair<int32_t, std::string>>& blobs = {});
  // Deletes the records, each as the client read it: 0 when all were deleted, else the first
  // slot's code: 8708 for a record that is gone or that another user changed since it was
  // read; the others are deleted all the same. `codes`, when given, receives each slot's code
  // (0 deleted).
  int32_t DeleteRecordBlock(const std::vector<TRemoteRecord>& records,
                            std::vector<int32_t>* codes = nullptr);

  // --- Filters, kept and evaluated on the server ---------------------------------------------
  // Filters are named by handles the server issues; a new filter is inactive. Handle 0 names
  // every filter of the cursor (drop, activate, deactivate).
  //
  // An expression filter: the text is parsed here (10051 for bad text) and its tree sent in the
  // wire form (exptree.h); the server checks it against the table. The options are those of
  // the engine's filters; `level`, when given, receives the server's optimisation level.
  int32_t AddExpressionFilter(const std::string& text, bool noPartialCompare,
                              bool caseInsensitive, bool evaluateLast, uint8_t* level = nullptr);
  // A callback filter: the server asks the session's OnFilterRecord hook about each record.
  int32_t AddCallbackFilter(bool estimateCosts, bool evaluateLast);
  // When set, the session's OnFilterRecord hook while this cursor's requests run: the filter
  // callbacks the server asks about then are this cursor's.
  std::function<bool(std::string_view record, int32_t recordNo)> OnFilterRecord;
  void DropFilter(int32_t filter);
  // Returns the seconds the server took to build the filter's set (0 from servers before 4.06).
  double ActivateFilter(int32_t filter);
  void DeactivateFilter(int32_t filter);

  // --- The table's description (valid while open) -----------------------------------------
  int32_t RecordSize() const { return DataHeader.RecordSize; }
  int32_t FieldCount() const { return int32_t(FieldDefs.size()); }
  bool ReadOnly = false;
  bool NoLocking = false;
  TDataFileHeader DataHeader{};
  std::string Description;
  std::vector<TFieldDefinition> FieldDefs;
  TIndexFileHeader IndexHeader{};
  std::vector<TIndexDefinition> IndexDefs;  // primary first, then the secondary indexes
  TIndexDefinition TextIndex{};
  int32_t ActiveIndex = 0;
  const TRemotePosition& Position() const { return position_; }

private:
  // Every request of this cursor starts here: it drops the steps read ahead.
  TRemoteSession::TRequest Begin(uint16_t code);
  void WriteBookmark(TRemoteMessage& message) const;
  void ReadPosition(TRemoteMessage& reply);
  void ApplyTableDescription(const TRemoteTableDescription& description);
  int32_t StepRecord(uint16_t code, std::vector<uint8_t>& record, int32_t readAhead);
  int32_t ReadBlock(uint16_t code, int32_t wanted, std::vector<TRemoteRecord>& records);
  // The block reply after the request `r` was built: status, position, records, bookmarks.
  int32_t ReadBlockReply(TRemoteMessage& reply, int32_t wanted,
                         std::vector<TRemoteRecord>& records);
  // Records and bookmarks of `records` back to back, as two parameters (count first).
  void WriteRecordsAndBookmarks(TRemoteMessage& message,
                                const std::vector<TRemoteRecord>& records) const;
  int32_t WriteRecordBlock(uint16_t code, const std::vector<uint8_t>& values,
                           TRemoteRecord& record,
                           const std::vector<std::pair<int32_t, std::string>>& blobs);
  // The cursor handle, the bookmark triple and the filter handle of a filter request.
  void WriteFilterRequest(TRemoteMessage& message, int32_t filter) const;
  // A search reply: the found flag, the position and, when asked for, the record.
  bool ReadFoundReply(TRemoteMessage& reply, std::vector<uint8_t>* record);
  // The record must have the table's record size (a damaged reply or call otherwise).
  void CheckRecordSize(size_t size) const;
  void WriteBlobValues(TRemoteMessage& message, const std::vector<TBlobValue>& blobs) const;

  TRemoteSession& session_;
  uint32_t database_;
  uint32_t handle_ = 0;
  bool open_ = false;
  bool owned_ = true;  // false for a statement's result cursor
  std::string tableName_;
  TRemotePosition position_;
  // Steps read ahead: what the server answered for each, in order.
  struct TStep {
    int32_t Result = 0;
    TRemotePosition Position;
    std::vector<uint8_t> Record;
  };
  std::deque<TStep> ahead_;
  uint16_t aheadCode_ = 0;        // the step request they answer
  uint64_t aheadChanges_ = 0;     // the session's ChangeCount when they were read
};

}  // namespace tb
