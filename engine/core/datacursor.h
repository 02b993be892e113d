// The cursor: one open view of one table, owned by one dataset, statement or server thread.
//
// Every read and write of table data passes through a cursor. The cursors of a session that
// work on one table share its table object (datatable.h), which owns the three files and their
// caches; each cursor owns its position, active index, range, record buffers and its own copies
// of the field definitions (a query result may add computed columns after the table's fields).
//
// Record buffers hold a record image of the cursor's record size (the table's record size plus
// the value slots of computed columns):
//
//   OFFSET  SIZE  FIELD
//        0     1  status: 0 active, 1 free slot
//        1     4  physical record number (a free slot: the next free slot, 0 = end)
//        5     4  RecordID
//        9    16  RecordHash
//       25     .  per field at its definition's offset: null flag (1 value, 0 null), value
//
// Every record fetched with stamping carries its own physical record number in bytes 1..4 (the
// cached copy is stamped without being marked modified).
//
// Positions: the active index is described by a TKeyDescription (slot 0 primary, 1..30
// secondary, 31 full text, 255 none = physical order). While no index is active the position is
// the physical record number; otherwise it is the current leaf page copy and the entry in it,
// with the ordinal of that entry in the index. Navigation, index selection and the B-tree walks
// work on the state under "Position" below.
//
// Remote cursors are not served by this build: a cursor of a remote session refuses to open.
//
// Lifetime: the database must outlive its cursors; a cursor registers with it for its whole
// life. The table object is the database's; the cursor holds it between Open and Close only.
// Threading: a cursor is used by one thread at a time (its session's); it takes no lock of its
// own. Cached buffers it fetches are pinned until released; release them on every path.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/keydesc.h"
#include "engine/storage/buffertable.h"
#include "engine/storage/charsets.h"
#include "engine/storage/datafile.h"
#include "engine/storage/fieldtypes.h"
#include "engine/storage/indexpage.h"
#include "engine/storage/localestringlist.h"
#include "engine/storage/recbitmap.h"
#include "engine/storage/safeobject.h"

namespace tb {

class TDataDirectory;
class TDataSession;
class TDataTable;
class TFilter;      // filter.h
class TBlobBuffer;  // blobbuffer.h
struct TIndexDefinition;

constexpr int32_t MAX_CURSOR_FIELDS = 1024;
constexpr int32_t MAX_CURSOR_PATH = 64;
constexpr size_t CURSOR_TABLE_NAME_SIZE = 60;
constexpr int32_t PHYSICAL_ORDER_SLOT = 255;

// A maintenance callback with the owner it is called for (the owner comes first).
template <class F>
struct TCursorCallback {
  void* Owner = nullptr;
  std::function<F> Proc;
  explicit operator bool() const { return static_cast<bool>(Proc); }
};

using TProgressProc = void(void* owner, int32_t percent);
using TSteppedProgressProc = void(void* owner, const std::string& step, int32_t percent);
using TLogProc = void(void* owner, const std::string& text);
// cause 1: a key duplicates one of a new unique index (context: its message); 0 other errors.
using TDataLostProc = void(void* owner, int32_t cause, const std::string& context,
                           bool& stopAsking, bool& doContinue);
// Asked what to do when a record operation fails: action 0 fail, 1 abort, 2 retry.
using TRecordErrorProc = void(void* owner, int32_t operation, int32_t recordSize,
                              int32_t& action, bool flag1, bool flag2, std::exception_ptr error,
                              uint8_t* otherRecord, uint8_t* record);

class TDataCursor : public TSafeObject, public TBufferCursor {
public:
  // A closed cursor of `database`, registered with it.
  explicit TDataCursor(TDataDirectory& database);
  // Closes (releasing the table) and leaves the database's list.
  ~TDataCursor() override;

  // --- Identity ----------------------------------------------------------------------------
  TDataDirectory& Database() const { return database_; }
  TDataSession& GetSession() const;
  bool IsRemote() const;
  // The file-name part without the data extension, cut to 60 characters. 10031 while open.
  void SetTableName(const std::string& name);
  const std::string& TableName() const { return tableName_; }
  // The same transformation; allowed while open. Empty: messages use the table name.
  void SetDisplayTableName(const std::string& name);
  std::string GetDisplayTableName() const;
  std::string GetDatabaseName() const;
  uint16_t GetProgressStep() const;
  // 10031 "The table '%s' is already in use" while open.
  void CheckClosed() const;
  // 11013 "Access denied to table or backup file '%s'" when ReadOnly.
  void CheckWritable() const;
  // 10253 "The table '%s' must be opened exclusively" unless opened exclusively.
  void CheckExclusive() const;

  // --- Flags the owner sets before Open (ReadOnly and NoLocking are also set by Open) -------
  bool Exclusive = false;
  bool ReadOnly = false;
  bool NoLocking = false;       // the files are read-only on disk: no locks, no change check
  bool ResultCursor = false;    // presents a query result
  bool SourceCursor = false;    // reads a source table of a query: opens in physical order
  bool TemporaryTable = false;  // the table's files go with its last close
  bool Uncounted = false;       // not counted as a user of the table object
  bool LocalCopy = false;       // works on a private copy of a remote result (never here)
  bool RepairOpen = false;      // Open stops before positioning
  bool FieldNumberMode = false; // definitions are looked up by field number
  bool KeepRecordIDs = false;   // appended records keep their RecordID
  bool NoTriggers = false;
  bool SuspendRefresh = false;
  int32_t TableOption = 0;      // handed to a table object the cursor opens first

  // --- Life cycle ---------------------------------------------------------------------------
  // Opens the table through the database (read-only or exclusive as the flags say); a failure
  // leaves the cursor closed with everything freed. Nothing when already open.
  void Open();
  // Nothing when closed. releaseFlag is handed to the database with the table.
  void Close(bool releaseFlag = true);
  bool IsOpen() const { return open_; }
  TDataTable* Table() const { return table_; }  // nil while closed

  // --- Field definitions (slots 1..GetFieldCount) -------------------------------------------
  void LoadFieldDefs();
  void FreeFieldDefs();
  // Replaces the copies by these definitions; each computed column (calculated flag with an
  // expression) gets a value slot after the record, which grows by its stored size + 1.
  void SetFieldDescriptors(int32_t count, const TFieldDefinition* definitions);
  int32_t GetFieldCount() const { return fieldCount_; }
  int32_t GetRecordSize() const { return recordSize_; }  // the cursor's buffers
  bool HasConstraints() const { return hasConstraints_; }
  bool HasDefaults() const { return hasDefaults_; }
  bool HasAutoInc() const { return hasAutoInc_; }
  bool HasComputedFields = false;  // set by the query code when it adds computed columns

  // Slot 1..field count, else 9985 naming the position.
  TFieldDefinition* GetFieldDefByPosition(int32_t position) const;
  // The first copy of that field number, else 9985 naming it.
  TFieldDefinition* FindFieldDefByNumber(int32_t number) const;
  // By number in FieldNumberMode, else by position.
  TFieldDefinition* GetFieldDef(int32_t field) const;
  // The table's definitions (-1 RecordID, -2 RecordHash); 9985 for no such field.
  const TFieldDefinition* GetTableFieldDefByPosition(int32_t position) const;
  const TFieldDefinition* FindTableFieldDefByNumber(int32_t number) const;
  const TFieldDefinition* GetTableFieldDef(int32_t field) const;
  bool FieldExists(const std::string& name) const;
  TFieldDefinition* FieldDefByName(const std::string& name) const;  // 9985
  // The table definition behind a cursor field; nil for a computed column (source number 0).
  const TFieldDefinition* GetSourceFieldDef(const std::string& name) const;
  // The table's definition of that name, pseudo fields included; nil when none.
  const TFieldDefinition* FindTableFieldDef(const std::string& name) const;
  // Its position in the table (-1 RecordID, -2 RecordHash); 0 when none.
  int32_t GetTableFieldPosition(const std::string& name) const;
  const TIndexDefinition& GetIndexDef(int32_t indexNo) const;

  // --- Field values of a record buffer -------------------------------------------------------
  // `value` receives the stored bytes (4 for a BLOB, else the physical size) when not nil.
  void GetField(int32_t field, const uint8_t* record, bool& isNull, void* value) const;
  // value nil stores null. Strings: cut to size - 1, trailing blanks removed (not CHAR), case
  // applied, empty = null. Booleans normalised to 0/1. blobFlag: see WriteFieldValue.
  void SetField(int32_t field, uint8_t* record, bool blobFlag, bool allowComputed,
                const void* value);
  void GetTableField(int32_t field, const uint8_t* record, bool& isNull, void* value) const;
  void SetTableField(int32_t field, uint8_t* record, bool blobFlag, const void* value);
  void ReadFieldValue(const TFieldDefinition& def, const uint8_t* record, bool& isNull,
                      void* value) const;
  void WriteFieldValue(const TFieldDefinition& def, uint8_t* record, bool blobFlag,
                       bool allowComputed, const void* value);
  // Computed columns of the record. Needs the expression evaluator: until a calculator is set,
  // computed columns keep what was stored.
  void CalculateFields(uint8_t* record);
  std::function<void(TDataCursor& cursor, uint8_t* record)> FieldCalculator;

  // --- Table header values (those marked "closed" also answer on a closed cursor) -----------
  // The 512-byte data header and, for an encrypted table, the text of the session password
  // that opens it. Closed: read from the data file (12036 for a foreign or old header, 10498
  // when no password fits).
  void GetDataHeader(TDataFileHeader& header, std::string& password) const;
  int32_t GetLastRecordID() const;
  void SetLastRecordID(int32_t n);
  int32_t NextRecordID();
  int32_t GetLastAutoInc() const;  // closed
  void SetLastAutoInc(int32_t n);
  int32_t NextBlobID();
  int32_t GetFreeRecordSlot() const;
  void SetFreeRecordSlot(int32_t n);
  int32_t GetFreeBlobBlock() const;
  void SetFreeBlobBlock(int32_t n);
  int32_t GetFreeIndexPage() const;
  void SetFreeIndexPage(int32_t n);
  int32_t GetIndexRootPage() const;  // of the active index; 0 = empty tree
  void SetIndexRootPage(int32_t page);
  int32_t GetTextParamRootPage() const;
  void SetTextParamRootPage(int32_t page);
  int32_t GetBlobBlockSize() const;  // closed
  int32_t GetBlobBlockDataSize() const;
  int32_t BlobBlocksNeeded(int64_t bytes) const;
  int32_t GetIndexPageSize() const;  // closed
  int32_t GetIndexPageDataSize() const;
  uint32_t GetLocaleID() const;  // closed
  uint16_t GetUserMajorVersion() const;  // closed
  uint16_t GetUserMinorVersion() const;  // closed
  int32_t GetTableRecordSize() const;
  int32_t GetTableFieldCount() const;
  int32_t GetBlobFieldCount() const;

  // --- Buffers -------------------------------------------------------------------------------
  // The cached record n, pinned, sized to the cursor's record size. False (out nil) when the
  // table was found changed: re-position and ask again. With stamp the record's number goes
  // into its bytes 1..4 (not for a free slot).
  bool FetchRecordBuffer(int32_t n, int direction, bool stamp, TRecord*& out);
  void ReleaseRecordBuffer(TRecord* record);
  // The slot at the free-slot head (a new slot when the list is empty), pinned, numbered.
  bool AllocateRecordSlot(TRecord*& out);
  void FreeRecordSlot(TRecord* record);
  // A page of the active index (or slot 31), pinned; False when the caller must restart.
  bool FetchIndexPage(int32_t page, TPage*& out);
  bool FetchTextParamPage(int32_t page, TPage*& out);
  void ReleaseIndexPage(TPage* page);
  // Private cleared buffers of the table's geometry (pages set up for the active index).
  std::unique_ptr<TRecord> CreateRecordBuffer() const;
  std::unique_ptr<TPage> CreatePageBuffer() const;

  static uint8_t GetBufferRecordStatus(const uint8_t* record) { return record[0]; }
  static void SetBufferRecordStatus(uint8_t* record, uint8_t status) { record[0] = status; }
  static int32_t GetBufferRecordNumber(const uint8_t* record);
  static void SetBufferRecordNumber(uint8_t* record, int32_t n);
  static int32_t GetBufferRecordID(const uint8_t* record);
  static void SetBufferRecordID(uint8_t* record, int32_t id);
  static TDigest GetBufferRecordHash(const uint8_t* record);
  static void SetBufferRecordHash(uint8_t* record, const TDigest& hash);

  // The four record buffers (nil while closed), each of GetRecordSize bytes.
  TRecord* CurrentRecord() const { return currentRecord_.get(); }
  TRecord* OldRecord() const { return oldRecord_.get(); }
  TRecord* NewRecord() const { return newRecord_.get(); }
  TRecord* HashRecord() const { return hashRecord_.get(); }
  uint8_t* GetRecordBuffer() const { return currentRecord_ ? currentRecord_->Data() : nullptr; }

  // --- Position (navigation, index selection and the B-tree walks keep it) -------------------
  TKeyDescription& KeyDesc() { return keyDesc_; }
  const TKeyDescription& KeyDesc() const { return keyDesc_; }
  bool IsPhysicalOrder() const { return keyDesc_.IndexNo() == PHYSICAL_ORDER_SLOT; }
  TPage* CurrentPage() const { return currentPage_.get(); }
  int32_t Ordinal = 0;       // 1-based position in the active index, 0 none
  int32_t Entry = 0;         // 1-based entry in the current page copy
  int32_t RecordNumber = 0;  // physical position when no index is active
  int32_t RangeFirst = 0;    // ordinals of the active range (no range: 1 .. record count)
  int32_t RangeLast = 0;
  bool RangeActive = false;
  std::array<uint8_t, MAX_KEY_SIZE> RangeStartKey{};
  std::array<uint8_t, MAX_KEY_SIZE> RangeEndKey{};
  bool Filtered = false;
  int32_t FilteredCount = 0;
  TRecordsBitmap FilterBitmap;
  TRecordsBitmap RangeBitmap;
  bool BOF = false;
  bool EOF_ = false;
  // B-tree path: level 1..64, each a page and an entry.
  int32_t PathDepth = 1;
  int32_t GetPathEntry() const { return path_[size_t(PathDepth - 1)].Entry; }
  void SetPathEntry(int32_t entry) { path_[size_t(PathDepth - 1)].Entry = entry; }
  int32_t GetPathPage() const { return path_[size_t(PathDepth - 1)].Page; }
  void SetPathPage(int32_t page) { path_[size_t(PathDepth - 1)].Page = page; }
  void ClearPathEntries();
  void ClearPathPages();
  void PushPathLevel();  // 8965 beyond 64 levels
  void PopPathLevel();

  // --- Locks ----------------------------------------------------------------------------------
  // Releases the table's read lock taken by a fetch's change check.
  void ReadUnlock();
  bool InTransaction() const;

  // Locks, change detection and flushing (cursorlocks.cpp). For an Exclusive or NoLocking
  // cursor every lock and change check returns at once: nothing taken, nothing changed.
  // Refreshing the view: the change counters, then the range and filters, then the position.
  // The counters differ from the table object's (another cursor of the session wrote).
  bool TableChanged() const;
  void RefreshView();
  // Nothing while SuspendRefresh is set or the table is unchanged.
  void RefreshIfChanged();
  // At the start of every read operation; the operation ends with ReadUnlock, also on failure.
  void CheckForChanges();
  // The table's read lock (held until ReadUnlock); refreshes when the lock found a change on
  // disk, when TableChanged, or while a callback filter is active.
  void StrictReadLock();
  // A forced check: StrictReadLock, then ReadUnlock.
  void Refresh();
  // Bracket every append, post and delete outside transactions; a change found refreshes.
  void WriteLock();
  void WriteUnlock();
  // Record n (0: the current record) for this session's table object; 10258 when it is 0,
  // already locked through the table object, or still refused after the session's retries. The
  // read lock taken on the way stays held for the operation's ReadUnlock.
  void LockRecord(int32_t n);
  // 10242 when not locked or when the release fails; inside a transaction kept until its end.
  void UnlockRecord(int32_t n, bool noRequest = false);
  bool IsRecordLocked() const;
  // 10241 when the table object holds the table lock or any record lock, or after the retries.
  void LockTable();
  void UnlockTable();
  // Semaphore n (1..1024); False outside that range or when still refused after the retries.
  bool LockSemaphore(int32_t n);
  bool UnlockSemaphore(int32_t n);
  // Writes the marked files (not an Exclusive cursor's unless forced: it only marks their
  // headers changed); inside a transaction only marks. The counters follow the cursor's write.
  void FlushBuffers(bool force, bool trimCaches, bool blobsWritten, bool indexWritten,
                    bool dataWritten);
  void FlushOSBuffers();
  void ReloadTableBuffers(bool trim, bool reReadHeaders, bool reReadIndexDefinitions);
  int64_t GetDataFileSize() const;
  int64_t GetIndexFileSize() const;
  int64_t GetBlobFileSize() const;  // 0 without BLOB fields
  int64_t GetTableSize() const;     // 0 while closed
  // Set by the filter code while a callback filter is active: its answers may change any time.
  bool CallbackFilterActive = false;
  // Seams of the navigation code, which recomputes range bounds and filter bitmaps and finds
  // the current record again after a change; until it installs them, refreshing stops at the
  // change counters.
  std::function<void(TDataCursor&)> OnUpdateRangeAndFilter;
  std::function<void(TDataCursor&)> OnReposition;
  void UpdateRangeAndFilter();
  void Reposition();

  // --- Counts and record reads ----------------------------------------------------------------
  int32_t GetRecordCount() const;
  int32_t GetRecNo() const;
  int32_t GetRecordNumber() const;
  int32_t GetTableRecordCount() const;
  void SetTableRecordCount(int32_t n);
  void IncrementRecordCount();
  void DecrementRecordCount();
  // The record at the current position into the current record buffer (cleared when none);
  // direction 0 none, 1 forwards, 2 backwards.
  void ReadCurrentRecord(int direction);
  // Slot n (deleted slots too) into the current record buffer; cleared outside 1..slots.
  void ReadPhysicalRecord(int32_t slot);

  // --- Active index and its keys (cursorkeys.cpp) ---------------------------------------------
  // Makes the slot active without repositioning: reloads the key description and the page
  // buffer layout; 255 (physical order) sets Filtered.
  void SelectIndex(int32_t slot);
  void LoadKeyDescription(int32_t slot);
  int32_t ActiveIndex() const;
  bool IsIndexUnique() const;
  // The active index's key of a record image (GetKeySize bytes).
  void BuildKey(const uint8_t* record, uint8_t* key) const;
  int CompareKeys(const uint8_t* a, const uint8_t* b, int32_t n) const;
  // The B-tree of the active index (btree.h); the caller holds the write lock.
  bool KeyExists(const uint8_t* key);
  void InsertKey(const uint8_t* key, int32_t recordNo);
  void DeleteKey(const uint8_t* key);
  void ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNo);
  [[noreturn]] void RaiseDuplicateKey();
  void FreeIndexPages(int32_t page);
  bool VerifyIndexKey(const uint8_t* key, int32_t recordNo);

  // --- Key positioning, ordinals and ranges (cursorpos.cpp) -----------------------------------
  bool FindNearestKey(const uint8_t* key, bool nearest, bool keepFlags);
  bool FindExactKey(const uint8_t* key);
  bool PositionOnKey(const uint8_t* key, bool& restart);
  void GotoOrdinal(int32_t n);
  void SetPhysicalRecord(int32_t n);
  // start/end: a key (isKey) or a record image the key is built from; nil = open end.
  void SetRange(bool isKey, const uint8_t* start, int32_t startCount, const uint8_t* end,
                int32_t endCount);
  void ResetRange();
  void ComputeRangeBounds();
  const uint8_t* GetCurrentKey() const;
  bool CurrentRecordMatchesKey(const uint8_t* key, int32_t length);
  static int CompareOrdinals(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
  void SetRangeStartKey(const uint8_t* key);
  void SetRangeEndKey(const uint8_t* key);
  void MarkRangeActive() { RangeActive = true; }
  void ClearRange();

  // --- Navigation and bookmarks (cursornav.cpp) ------------------------------------------------
  void SetToBegin();
  void SetToEnd();
  bool SetToRecNo(int32_t n);
  void SetToCursor(TDataCursor& other);
  // 0, 8705, 8706 or 8709 (returned, not raised); the buffer (when not nil) gets the record or
  // zeros.
  int32_t GetNextRecord(uint8_t* buffer);
  int32_t GetPriorRecord(uint8_t* buffer);
  void MoveToFirst();
  void MoveToLast();
  void MoveBy(int32_t n);
  int32_t GetBookmarkSize() const { return keyDesc_.GetKeySize(); }
  void GetBookmark(uint8_t* out) const;
  void ClearBookmark(uint8_t* buffer) const;
  bool SetToBookmark(const uint8_t* bookmark, bool keepFlags, bool skipChangeCheck);
  int CompareBookmarks(const uint8_t* a, const uint8_t* b) const;
  // Raises the engine error `code` for this table unless it is 0.
  void CheckError(int32_t code, const std::string& extra = {}) const;
  void ClearPosition();
  void ResyncPhysical();
  void ResyncByKey();
  void SkipRejectedRecords(int direction);

  // --- Filter sets (cursorfilters.cpp; filter.h) -----------------------------------------------
  // Filtered := some filter is active, or no index is active.
  void UpdateFiltered();
  void BuildAllFilterSets();
  // The filter bitmap := range bitmap AND every active filter's set; counts it.
  void CombineFilterSets();
  void BuildSortedKeys();
  void ClearSortedKeys();
  // The sorted key list is in use for the active index.
  bool SortedKeysInUse() const;
  // Binary search of the sorted key list; position: the entry or the insertion point.
  bool FindSortedKey(const uint8_t* key, int32_t& position) const;
  void RemoveSortedKey(const uint8_t* record);
  // Not deleted, inside the range, passing every active filter; corrects the bitmaps for it.
  bool IsRecordVisible(int32_t n, const uint8_t* record);
  void RetestRecordInFilterSets(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord);
  void UpdateSortedKeyForRecord(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord);
  void ClearRecordFromFilterSets(int32_t n);
  bool HasActiveCallbackFilter() const;
  std::vector<std::unique_ptr<TFilter>> Filters;
  std::vector<std::vector<uint8_t>> SortedKeys;  // keys of the visible records, index order
  int32_t SortedKeyIndex = -1;                   // the index the list was built for
  int32_t SortedPosition = 0;                    // 0-based position in the list

  // --- Record operations (cursorrecords.cpp) ---------------------------------------------------
  void ClearRecord(uint8_t* buffer) const;
  void InitRecord(uint8_t* buffer);
  int32_t GetCurrentRecord(uint8_t* buffer, bool forEdit);
  int32_t CloneCurrentRecord(uint8_t* buffer);
  void CancelRecord();
  void AppendRecord(uint8_t* record, bool reposition, bool keepRecordNumber,
                    bool keepAutoIncValues, bool skipUniqueCheck, bool computeHash);
  void ModifyRecord(uint8_t* record, bool unlockAfter, bool skipUniqueCheck, bool reposition);
  void DeleteRecord(uint8_t* record, bool reposition);
  void CheckConstraints(const uint8_t* record);
  void AssignAutoIncValues(uint8_t* record, bool updateHeader);
  void AssignRecordID(uint8_t* record, bool updateHeader);
  void ComputeRecordHash(const uint8_t* record, TDigest& out);
  void UpdateFilterSetsForRecord(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord);
  void RemoveRecordFromFilterSets(int32_t n, const uint8_t* record);

  // --- Open BLOBs (cursorblobs.cpp; blobbuffer.h) ---------------------------------------------
  // field: a field number as GetField takes it (tableFields: the table's definitions).
  // mode 1 read, 2 read and write, 3 read-only copy for trigger records. Returns the size.
  int32_t OpenBlob(int32_t field, uint8_t* record, uint8_t mode, bool tableFields, bool internal,
                   bool noRequest);
  int32_t GetBlob(int32_t field, uint8_t* record, bool tableFields, int32_t offset,
                  int32_t count, void* destination);
  void PutBlob(int32_t field, uint8_t* record, bool tableFields, int32_t offset, int32_t count,
               const void* source);
  void TruncateBlob(int32_t field, uint8_t* record, bool tableFields, int32_t newSize);
  int32_t GetBlobSize(int32_t field, uint8_t* record, bool tableFields);
  void FreeBlob(int32_t field, uint8_t* record, bool tableFields, bool flag);
  void FreeAllBlobs(bool all, bool noRequest);
  void FreeRecordBlobs(uint8_t* record);
  void ReleaseRecordBlobs(uint8_t* record, bool tableFields);
  void OpenRecordBlobs(uint8_t* record, bool tableFields);
  void EmptyRecordBlobs(uint8_t* record);
  void StampModifiedBlobs(uint8_t* record, bool tableFields);
  bool WriteModifiedBlobs();
  void StoreBlobHandles(uint8_t* record, bool tableFields);
  // Removes a record physically, its keys (except those of keptIndex), BLOBs and words.
  void RemoveRecord(uint8_t* record, int32_t keptIndex);
  std::vector<std::unique_ptr<TBlobBuffer>> OpenBlobs;  // in opening order, at most 128

  // --- Full-text index (cursortext.cpp) --------------------------------------------------------
  bool IsTextIndexedField(int32_t fieldNo) const;
  void IndexNewRecordText(uint8_t* record);
  bool ReindexRecordText(uint8_t* newRecord, uint8_t* oldRecord);
  void UnindexRecordText(uint8_t* record);
  void IndexRecordText(uint8_t* record);
  bool VerifyRecordText(uint8_t* record);
  bool TextSearchMatch(const std::string& fieldName, const std::string& text,
                       const std::string& searchText);
  int32_t TextOccursCount(const std::string& fieldName, const std::string& text,
                          const std::string& searchText);

  // --- Callbacks ------------------------------------------------------------------------------
  TCursorCallback<TProgressProc> OnProgress;
  TCursorCallback<TSteppedProgressProc> OnSteppedProgress;
  TCursorCallback<TLogProc> OnLog;
  TCursorCallback<TDataLostProc> OnDataLost;
  void DoProgress(int32_t percent);
  void DoSteppedProgress(const std::string& step, int32_t percent);
  void DoLog(const std::string& message) override;
  void DoDataLost(int32_t cause, const std::string& context, bool& stopAsking,
                  bool& doContinue);
  void SetErrorCallback(void* owner, std::function<TRecordErrorProc> callback);
  // action := 0, then the record-error callback when set.
  void DoErrorCallback(int32_t operation, uint8_t* record, int32_t& action, bool flag1,
                       bool flag2, std::exception_ptr error, uint8_t* otherRecord);
  void SetCallbackThread(void* thread);

  // --- Full-text settings (loaded once per open; written back at close when changed) ---------
  void GetTextIndexParams();
  void ReadTextIndexParams();
  const TLocaleStringList& GetTextIndexStopWords();
  TCharSet GetTextIndexSpaceChars();
  TCharSet GetTextIndexIncludeChars();
  // stopWords nil: an empty list. Marks the settings changed.
  void SetTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                          const TCharSet& includeChars);
  void SaveTextIndexParams();
  // Where a table without a settings chain gets its settings (the engine's defaults).
  static std::function<void(TLocaleStringList&, TCharSet&, TCharSet&)> DefaultTextIndexParams;

  // --- What the caches ask during a fetch ------------------------------------------------------
  bool ReadLockOnMiss() override;
  int32_t GetReadAheadCount(int32_t limit, int direction) override;
  uint32_t ReadAheadCalls = 0;
  uint64_t ReadAheadTotal = 0;

  // Change counters of the three files when the view was last brought up to date.
  uint32_t DataCounter = 0;
  uint32_t IndexCounter = 0;
  uint32_t BlobCounter = 0;
  void UpdateChangeCounters();

private:
  struct TPathLevel {
    int32_t Page = 0;
    int32_t Entry = 0;
  };
  void OpenLocal();
  void FreeBuffers();
  TDataTable& OpenTable() const;  // 10031-free access; logic_error while closed
  [[noreturn]] void RaiseTableError(uint16_t code) const;
  [[noreturn]] void RaiseFieldError(const std::string& what) const;
  void ReadClosedDataHeader(TDataFileHeader& header, std::string& password) const;
  TDataFileHeader ClosedHeader() const;
  bool FetchRecordOnce(int32_t n, int direction, TRecord*& out);

  TDataDirectory& database_;
  TDataTable* table_ = nullptr;  // the database's; held between Open and Close
  std::string tableName_;
  std::string displayTableName_;
  bool open_ = false;
  uint32_t localeId_ = 0;
  int32_t fieldCount_ = 0;
  int32_t recordSize_ = 0;
  bool hasConstraints_ = false;
  bool hasDefaults_ = false;
  bool hasAutoInc_ = false;
  bool computing_ = false;
  std::vector<std::unique_ptr<TFieldDefinition>> fieldDefs_;  // position p at p - 1
  std::unique_ptr<TRecord> currentRecord_, oldRecord_, newRecord_, hashRecord_;
  std::unique_ptr<TPage> currentPage_;
  TKeyDescription keyDesc_;
  std::array<TPathLevel, MAX_CURSOR_PATH> path_{};
  std::function<TRecordErrorProc> errorCallback_;
  void* errorCallbackOwner_ = nullptr;
  TLocaleStringList stopWords_;
  TCharSet spaceChars_;
  TCharSet includeChars_;
  bool textParamsChanged_ = false;
  bool textParamsLoaded_ = false;
};

}  // namespace tb
