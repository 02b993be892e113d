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
#include <string>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/indexfile.h"

namespace tb {

class TRemoteMessage;
class TRemoteSession;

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
  int32_t GetNextRecord(std::vector<uint8_t>& record);
  int32_t GetPriorRecord(std::vector<uint8_t>& record);

  // Positions on the first record whose key equals the search record's key fields (the first
  // fieldCount of the active index; 0 all), or with `nearest` on the nearest one; the record
  // when wanted.
  bool FindKey(const std::vector<uint8_t>& searchRecord, int32_t fieldCount, bool nearest,
               std::vector<uint8_t>* record);

  // Block reads: up to `wanted` records in one exchange; the status (0, 8705 or 8706).
  int32_t ReadFirstRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  int32_t ReadNextRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  int32_t ReadPriorRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);
  int32_t ReadLastRecordBlock(int32_t wanted, std::vector<TRemoteRecord>& records);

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
  int32_t ActiveIndex = 0;
  const TRemotePosition& Position() const { return position_; }

private:
  void WriteBookmark(TRemoteMessage& message) const;
  void ReadPosition(TRemoteMessage& reply);
  void ReadTableDescription(TRemoteMessage& reply);
  int32_t StepRecord(uint16_t code, std::vector<uint8_t>& record);
  int32_t ReadBlock(uint16_t code, int32_t wanted, std::vector<TRemoteRecord>& records);
  // The cursor handle, the bookmark triple and the filter handle of a filter request.
  void WriteFilterRequest(TRemoteMessage& message, int32_t filter) const;

  TRemoteSession& session_;
  uint32_t database_;
  uint32_t handle_ = 0;
  bool open_ = false;
  std::string tableName_;
  TRemotePosition position_;
};

}  // namespace tb
