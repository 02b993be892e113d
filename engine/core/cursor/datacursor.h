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
// A cursor of a remote session works through its remote half (cursorremote.h): the server keeps
// the engine cursor, and the operations marked "remote" below are requests to it.
//
// Lifetime: the database must outlive its cursors; a cursor registers with it for its whole
// life. The table object is the database's; the cursor holds it between Open and Close only.
// Threading: a cursor is used by one thread at a time (its session's); it takes no lock of its
// own. Cached buffers it fetches are pinned until released; release them on every path.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/cursor/fieldcopy.h"
#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/base/recbitmap.h"
#include "engine/storage/base/safeobject.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/localestringlist.h"
#include "engine/storage/files/buffertable.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexpage.h"

namespace tb {

struct TRemoteReports;  // engine/core/table/remotelink.h

class TDataDirectory;
class TDataSession;
class TDataTable;
class TFilter;      // filter.h
class TExpToken;    // engine/expr/exptoken.h (TExpTreePtr)
struct TResolvedColumn;  // engine/expr/expresolver.h
class TBlobBuffer;  // blobbuffer.h
class TCursorRemote;  // cursorremote.h
struct TRemoteBlobValue;  // cursorremote.h
struct TTextIndexWords;  // engine/storage/engine/compression.h
struct TIndexDefinition;
class TSortedKeys;  // engine/core/index/indexbuild.h
class TSlotRuns;    // cursorfilters.cpp
struct TSlotRunsDeleter {
  void operator()(TSlotRuns* runs) const;
};
class TKeyPlaces;   // cursorrecords.cpp
struct TKeyPlacesDeleter {
  void operator()(TKeyPlaces* places) const;
};

constexpr int32_t MAX_CURSOR_FIELDS = 1024;
constexpr int32_t MAX_CURSOR_PATH = 64;
constexpr size_t CURSOR_TABLE_NAME_SIZE = 60;
constexpr int32_t PHYSICAL_ORDER_SLOT = 255;

// The server thread serving a cursor's session: an identity only, defined by the server. A
// callback that must know which thread it runs for captures its cursor and asks
// CallbackThread(); everything else a callback needs it captures itself.
class TCallbackThread;

using TProgressProc = void(int32_t percent);
using TSteppedProgressProc = void(const std::string& step, int32_t percent);
using TLogProc = void(const std::string& text);
// cause 1: a key duplicates one of a new unique index (context: its message); 0 other errors.
using TDataLostProc = void(int32_t cause, const std::string& context, bool& stopAsking,
                           bool& doContinue);
// Asked what to do when a record operation fails: action 0 fail, 1 abort, 2 retry.
using TRecordErrorProc = void(int32_t operation, int32_t recordSize, int32_t& action,
                              bool flag1, bool flag2, std::exception_ptr error,
                              uint8_t* otherRecord, uint8_t* record);

// What a cursor's flush after its own write covers, by name: `FlushBuffers({.DataWritten = true})`.
struct TCursorFlushOptions {
  bool Force = false;         // an Exclusive cursor writes too, instead of only marking headers
  bool TrimCaches = false;    // the caches give their unused blocks back
  bool BlobsWritten = false;  // the headers of the files written, each written or marked
  bool IndexWritten = false;
  bool DataWritten = false;
};

// How AppendRecord stores a record.
struct TAppendOptions {
  bool Reposition = false;         // the cursor moves to the new record, its filter sets follow
  bool KeepRecordNumber = false;   // the record's stored number is kept instead of cleared
  bool KeepAutoIncValues = false;  // auto-increment fields keep the values given
  bool SkipUniqueCheck = false;    // the caller checked the unique keys already
  bool ComputeHash = false;        // the record's hash is computed for the image written
  bool ForeignImage = false;       // the image came from a client: see AdoptForeignImage
};

// Whether AppendRecords puts records in as runs where the table allows (on in the engine);
// tests turn it off to compare with one AppendRecord per record.
inline bool AppendRecordRuns = true;

// Whether an append's key insertion takes the way down its unique check kept (TTreeWalk, on in
// the engine); tests turn it off to compare with insertions that walk down from the root.
inline bool AppendKeepsTreeWalks = true;

// How ModifyRecord stores a record.
struct TModifyOptions {
  bool UnlockAfter = false;       // the record lock taken for the edit goes after the write
  bool SkipUniqueCheck = false;   // the caller checked the unique keys already
  bool Reposition = false;        // the cursor stays on the record, its filter sets follow
  bool ForeignImage = false;      // the image came from a client: see AdoptForeignImage
  // Under the pessimistic protocol, the edit's record lock may have been given up since the
  // edit began (a server does so for a client whose connection was lost). Unless this table
  // object holds the record (or the table) locked again, the post takes the lock again and, as
  // under the optimistic protocol, refuses (8708) a record changed or deleted since the edit
  // began; the lock then stays for the edit as GetCurrentRecord took it.
  bool RelockEdit = false;
};

// The origin database text a cursor keeps in the working area of its field-definition copies:
// a short string of up to 100 characters in the area's first 101 bytes (the database's name for
// a server session's client, else its directory path). Empty for the table's own definitions.
std::string GetOriginDatabase(const TFieldDefinition& def);
void SetOriginDatabase(TFieldDefinition& def, std::string_view text);

class TDataCursor : public TSafeObject, public TBufferCursor, public TDatabaseClient {
public:
  // A closed cursor of `database`, registered with it. The creator owns the cursor (the
  // database never frees it) and should free it before the database goes.
  explicit TDataCursor(TDataDirectory& database);
  // Closes (releasing the table) and leaves the database's list.
  ~TDataCursor() override;
  // The database is being destroyed: closes, and from then on touches nothing of the database
  // (the cursor can only be destroyed).
  void DatabaseClosing() noexcept override;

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
  bool PhysicalUnread = false;  // opens in physical order before the first record, none read
  bool TemporaryTable = false;  // the table's files go with its last close
  bool Uncounted = false;       // not counted as a user of the table object
  bool LocalCopy = false;       // works on a private copy of a remote result (never here)
  bool RepairOpen = false;      // Open stops before positioning
  bool FieldNumberMode = false; // definitions are looked up by field number
  bool KeepRecordIDs = false;   // appended records keep their RecordID
  // Forward steps in physical order take the records from long runs of slots read past the
  // record cache (as a filter scan does) instead of one fetch each: set by a reader that walks
  // every record of the table once. Setting it again starts with no run held, unless `keepRun`
  // and it was on with `keepRun`: a reader walking the table again and again from its start
  // keeps the run it holds (its images are checked against the table's changes as each is
  // taken). With `keepRun` only a table one run holds whole is read in runs: the runs of a
  // larger one would be read from the file again at every walk.
  void SetReadInRuns(bool on, bool keepRun = false);
  // Index slots (bit n: slot n, 0..30) whose trees record writes leave alone while the bit is
  // set: their owner fills the table and then builds those trees from the records in one pass.
  // Nothing may search such an index while its bit is set.
  uint32_t DeferredIndexes = 0;
  // While set, each appended record's key under the deferred index this set describes goes
  // into it with the record number (up to TSortedKeys::MAX_SORT_BYTES), so that the owner builds
  // that tree without reading the records back.
  std::shared_ptr<TSortedKeys> DeferredKeys;
  bool NoTriggers = false;
  // The record object that trigger and record-error handlers see for this cursor: created on
  // demand by the trigger support of the dataset layer and kept with the cursor; freed when the
  // cursor closes or is destroyed, before the buffers and definitions it reads go.
  std::shared_ptr<void> TriggerRecord;
  bool SuspendRefresh = false;
  int32_t TableOption = 0;      // handed to a table object the cursor opens first
  // A cursor of a remote session: the records one forward or backward step asks the server
  // for (1: one each); those beyond the first answer the steps that follow without a request
  // (engine/remote/remotecursor.h says when they are dropped). The dataset layer sets it.
  int32_t RemoteReadAhead = 1;

  // --- Life cycle ---------------------------------------------------------------------------
  // Opens the table through the database (read-only or exclusive as the flags say); a failure
  // leaves the cursor closed with everything freed. Nothing when already open.
  void Open();
  // A remote session's cursor on a result the server already holds open (a statement's): the
  // remote half reads it; the cursor presents it as a result cursor of that table name.
  void OpenRemoteResult(std::unique_ptr<TCursorRemote> remote, const std::string& tableName);
  // Nothing when closed. releaseFlag is handed to the database with the table.
  void Close(bool releaseFlag = true);
  bool IsOpen() const { return open_; }
  TDataTable* Table() const { return table_; }  // nil while closed
  // The remote half of an open cursor of a remote session; nil otherwise.
  TCursorRemote* Remote() const { return remote_.get(); }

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
  // Rewrites the descriptive parts (field number, name, subtype, description, required flag,
  // minimum, maximum and default texts) of the table's definition at `position` (1 .. field
  // count, else 9985) in the data file. A shared table writes them at once under its write
  // lock; an exclusive table or one in a transaction writes them at its next flush. The
  // cursor's own copies of the definitions are not touched.
  void UpdateTableFieldDef(int32_t position, const TFieldDefinition& definition);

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
  // WriteFieldValue(def, record, false, false, v) of the value v ReadFieldValue reads from the
  // field `sourceDef` of `sourceRecord` (NULL as NULL), taken from the stored bytes themselves
  // where they hold every byte the write looks at.
  void CopyFieldValue(const TFieldDefinition& def, uint8_t* record,
                      const TFieldDefinition& sourceDef, const uint8_t* sourceRecord);
  // A CopyFieldValue planned once for a run of records (fieldcopy.h). Good while both
  // definitions stay as they were when it was planned.
  static TFieldCopy PlanFieldCopy(const TFieldDefinition& def, const TFieldDefinition& sourceDef);
  // CopyFieldValue(*copy.Target, record, *copy.Source, sourceRecord).
  void CopyField(const TFieldCopy& copy, uint8_t* record, const uint8_t* sourceRecord);
  // Computed columns. A computed definition (calculated flag set) names its expression by the
  // reference AddComputedExpression returned, kept in the definition's Expression; the tree is
  // verified against this cursor's table fields and stays the caller's: it must outlive every
  // evaluation until Close, which forgets all references. 0 is never a reference.
  uint32_t AddComputedExpression(TExpToken& tree);
  // Every computed column of the record, in position order, evaluated under the cursor's locale
  // and stored (null when the result is null). Nothing without HasComputedFields or while a
  // calculation runs; an unknown expression reference raises 9985 naming the column.
  void CalculateFields(uint8_t* record);
  // The evaluator's source of column values for a computed column: the table field of the
  // operand's FieldNo in `record` (a BLOB read whole, a memo zero-terminated). Nothing while a
  // read is already running (a BLOB read may refresh the view and calculate again).
  void ReadComputedOperand(const uint8_t* record, TExpToken& operand);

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
  // The position's page copy for a caller that may write into it: the copy is no longer known
  // to match the index, so the next step fetches the page again.
  TPage* CurrentPage() const {
    if (listedPosition_) PlaceListedWhenAsked();
    copiedPage_ = nullptr;
    return currentPage_.get();
  }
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
  // Refreshing the view: the change counters, then the range and filters, then the position
  // (a remote session's cursor has the server refresh its cursor).
  // The counters differ from the table object's (another cursor of the session wrote).
  bool TableChanged() const;
  void RefreshView();
  // Nothing while SuspendRefresh is set or the table is unchanged.
  void RefreshIfChanged();
  // At the start of every read operation; the operation ends with ReadUnlock, also on failure.
  void CheckForChanges();
  // One read operation: the change check, then `body`, then ReadUnlock on every way out;
  // answers what `body` answers.
  template <class F>
  auto ReadOperation(F&& body) -> decltype(body());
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
  void FlushBuffers(const TCursorFlushOptions& options = {});
  void FlushOSBuffers();
  void ReloadTableBuffers(const TDiscardOptions& options = {});
  int64_t GetDataFileSize() const;
  int64_t GetIndexFileSize() const;
  int64_t GetBlobFileSize() const;  // 0 without BLOB fields
  int64_t GetTableSize() const;     // 0 while closed
  // Set by the filter code while a callback filter is active: its answers may change any time.
  bool CallbackFilterActive = false;
  // Range bounds and filter sets recomputed, and the current record found again, after a
  // change (cursorpos.cpp).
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
  // direction 0 none, 1 forwards, 2 backwards. Answers the record number read (0: none), or -1
  // when computed fields were worked out after the read (their expressions may use the cursor).
  int32_t ReadCurrentRecord(int direction);
  // Slot n (deleted slots too) into the current record buffer; cleared outside 1..slots.
  void ReadPhysicalRecord(int32_t slot);

  // --- Active index and its keys (cursorkeys.cpp) ---------------------------------------------
  // Makes the slot active without repositioning: reloads the key description and the page
  // buffer layout; 255 (physical order) sets Filtered.
  void SelectIndex(int32_t slot);
  void LoadKeyDescription(int32_t slot);
  // The key description of index slot 0..31 without making it active: the active one's own,
  // else the cursor's cached one (loaded when the slot's definition changed). It stays valid
  // until the next change of the active index or of the slot's definition.
  const TKeyDescription& IndexKeyDescription(int32_t slot);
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
  // Pages of the index file's free list, pinned (release with ReleaseIndexPage): a page for the
  // active index (or the full-text settings chain), taken from the free-list head or appended,
  // cleared for its slot and marked modified; and a page given back to the head of the list.
  TPage* AllocateIndexPage();
  TPage* AllocateTextParamPage();
  void FreeIndexPage(TPage& page);
  // The first page of the full-text settings chain, pinned; false when the table has none.
  // 8965 unless it is a settings page.
  bool FetchTextParamRootPage(TPage*& out);
  // The BLOB ID stored in a BLOB field's slot (after its null flag and block reference); the
  // field by number through the table's or the cursor's definitions.
  int32_t GetBlobChainID(int32_t field, const uint8_t* record, bool tableFields) const;
  void SetBlobChainID(int32_t field, uint8_t* record, bool tableFields, int32_t id);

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
  // The root of the active index, pinned. False without a page: an empty tree, or `restart`
  // set when the fetch found the table changed. 8965 for a root of a wrong kind or empty.
  bool FetchIndexRootPage(TPage*& page, bool& restart);
  // From `entry` of the pinned leaf on, the record numbers of the keys not above endKey go into
  // the bitmap, following the next leaves; stops at the end of the tree or on a restart.
  void CollectRecordsInKeyRange(TPage*& page, TRecordsBitmap& bitmap, bool& restart,
                                int32_t entry, const uint8_t* endKey);
  // From `entry` on, the entries (at most limit) whose record numbers rise (forward) or fall
  // by exactly one each, within the page, ending with the last one the filter lets through
  // (a stretch of more than limit / 4 rejected ones ends the run); 8965 on an empty page.
  int32_t CountConsecutiveRecords(const TPage& page, int32_t limit, int32_t entry,
                                  bool forward) const;
  // Positions within one page compared over the key size: the equal entry, else the first
  // greater one (the last when all are smaller) on a leaf; on a branch and for LastAtMost the
  // equal entry, else the last smaller one, or 1. The RangeStart/RangeEnd forms add the keys
  // before the position to the ordinal.
  int32_t FindFirstAtLeast(const TPage& page, const uint8_t* key) const;
  int32_t FindLastAtMost(const TPage& page, const uint8_t* key) const;
  void SearchPageRangeStart(const TPage& page, int32_t& ordinal, const uint8_t* key,
                            int32_t& position) const;
  void SearchPageRangeEnd(const TPage& page, int32_t& ordinal, const uint8_t* key,
                          int32_t& position) const;

  // Leaf steps (cursorsteps.cpp). `page` is a leaf pinned in the index cache, replaced (the old
  // one released) when a step crosses to a sibling. A step that finds the table changed, or an
  // empty sibling, sets `restart`, releases the page (nil) and answers false: the caller starts
  // its whole walk again. `moved` tells whether the position changed at all. A failed step
  // leaves entry and ordinal where its last single step put them.
  bool FetchNextLeafPage(TPage*& page, bool& restart, int32_t& entry);
  bool FetchPriorLeafPage(TPage*& page, bool& restart, int32_t& entry);
  // The sibling through the next (prior) link; entry := its first (last) entry.
  bool FetchSiblingLeafPage(TPage*& page, bool& restart, int32_t& entry, bool next);
  bool StepNext(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved, bool& restart);
  bool StepPrior(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved, bool& restart);
  // False when the entry reached lies above the range end key (below the start key).
  bool StepNextInRange(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                       bool& restart);
  bool StepPriorInRange(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                        bool& restart);
  // Repeated until the entry's record is in the filter bitmap.
  bool StepNextInFilter(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                        bool& restart);
  bool StepPriorInFilter(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                         bool& restart);
  bool StepNextInRangeAndFilter(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                                bool& restart);
  bool StepPriorInRangeAndFilter(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                                 bool& restart);
  // The step that matches RangeActive and Filtered.
  bool StepForward(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved, bool& restart);
  bool StepBackward(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved, bool& restart);
  // Every step above: forward (next) or back, false past the range end in that direction
  // (inRange), repeated until the entry's record is in the filter bitmap (inFilter).
  bool StepWithin(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved, bool& restart,
                  bool forward, bool inRange, bool inFilter);
  // The entry lies inside the range (when RangeActive) and its record in the filter bitmap
  // (when Filtered).
  bool IsEntryAcceptable(const TPage& page, int32_t entry) const;
  bool IsInFilterBitmap(int32_t recordNo) const;
  // Walk results of DescendToLeaf.
  enum : int { WALK_LEAF = 0, WALK_EMPTY = 1, WALK_RESTART = 2 };
  // From the root of the active index down to a leaf, `search` choosing the entry of each page
  // and adding the keys before it to the ordinal (which starts at 1). WALK_LEAF leaves the leaf
  // pinned in `page`; otherwise page is nil.
  int DescendToLeaf(TPage*& page, int32_t& ordinal, int32_t& entry,
                    const std::function<void(const TPage&, int32_t&, int32_t&)>& search);
  // From an entry the cursor may not stand on: the next acceptable entry, or at the end the
  // last acceptable one with eof set (eof is not cleared otherwise). WALK_LEAF, WALK_RESTART,
  // or WALK_EMPTY when no entry is acceptable.
  int StepForwardOrToLast(TPage*& page, int32_t& entry, int32_t& ordinal, bool& eof);
  // The position := the leaf's copy, entry, ordinal and the two flags.
  void StorePosition(const TPage& page, int32_t entry, int32_t ordinal, bool bof, bool eof);
  // A move of n entries (n != 0) that stays on the position's page copy, taken while the copy
  // is known to match the index (see copiedPage_): the same entry, ordinal and flags as the
  // walk through the cached page, without fetching or copying the page. False, with the
  // position untouched, where the move would leave the page or meet the end of the range.
  bool StepOnCopiedPage(int32_t n);
  // The position's page copy is known to be the leaf as the index holds it (see copiedPage_),
  // and the position's entry lies on it.
  bool PageCopyCurrent() const;
  // No record is visible (GetRecordCount is 0).
  bool NoVisibleRecords() const { return GetRecordCount() == 0; }
  // Counts one restart of a walk; a walk that keeps restarting meets a broken tree: 8965.
  void CountRestart(int32_t& restarts) const;
  // A page pinned in the index cache for one walk, released on every way out.
  class TPinnedPage {
  public:
    explicit TPinnedPage(TDataCursor& cursor) : cursor_(cursor) {}
    ~TPinnedPage() { Release(); }
    TPinnedPage(const TPinnedPage&) = delete;
    TPinnedPage& operator=(const TPinnedPage&) = delete;
    TPage*& Ref() { return page_; }
    TPage* operator->() const { return page_; }
    TPage& operator*() const { return *page_; }
    void Release() {
      cursor_.ReleaseIndexPage(page_);
      page_ = nullptr;
    }

  private:
    TDataCursor& cursor_;
    TPage* page_ = nullptr;
  };

  // --- Navigation and bookmarks (cursornav.cpp) ------------------------------------------------
  void SetToBegin();
  void SetToEnd();
  bool SetToRecNo(int32_t n);
  void SetToCursor(TDataCursor& other);
  // 0, 8705, 8706 or 8709 (returned, not raised); the buffer (when not nil) gets the record or
  // zeros.
  int32_t GetNextRecord(uint8_t* buffer);
  int32_t GetPriorRecord(uint8_t* buffer);
  // Their ending: the buffer (when not nil) gets the current record when result is 0, else
  // zeros; answers result.
  int32_t DeliverRecord(uint8_t* buffer, int32_t result) const;
  void MoveToFirst();
  void MoveToLast();
  // MoveToLast (last) or MoveToFirst.
  void MoveToEnd(bool last);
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
  // `read`: what the ReadCurrentRecord just before answered, when the caller has it; the record
  // number is then not asked for again.
  void SkipRejectedRecords(int direction, int32_t read = -1);
  // After a descent toward a range bound: the entry, or the first (last) entry of the
  // neighbouring leaf, inside the range; false when there is none or on a restart.
  bool AdjustRangeEdge(TPage*& page, int32_t& ordinal, bool& restart, int32_t& entry);
  // Server side: puts the cursor where the client's stands, once per request.
  void RestoreBookmark(const uint8_t* bookmark, bool bof, bool eof);
  // Set when the client's position was restored for the current request; the server clears
  // it when a request begins.
  bool PositionRestored = false;
  // Records in consecutive slot order the cursor will read next in physical order.
  int32_t GetPhysicalReadAheadCount(int32_t limit, int direction);
  // The view was repositioned (Reposition) onto a record after the one the cursor stood on,
  // because that one is gone or no longer visible: the next GetNextRecord returns it without
  // moving. Set by Reposition; GetNextRecord clears it before its change check and reads it
  // after.
  bool RepositionedForward = false;
  // Whether the last ResyncByKey found the current record's key itself.
  bool ResyncFoundKey = false;
  // Before the first (after the last) visible record, as SetToBegin (SetToEnd) leave it,
  // without the change check.
  void PositionBeforeFirst();
  void PositionAfterLast();
  // Opened and not yet positioned: before the first visible record, no record read.
  bool PositionPending() const { return positionPending_; }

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
  // Keys of the visible records in index order, each followed by its record number
  // (SortedRecordOf).
  std::vector<std::vector<uint8_t>> SortedKeys;
  int32_t SortedKeyIndex = -1;                   // the index the list was built for
  int32_t SortedPosition = 0;                    // 0-based position in the list
  int32_t SortedRecordOf(const std::vector<uint8_t>& entry) const;
  // A step of the list walk stands on its entry's record without placing the page copy, entry
  // and ordinal on the index (ListedPosition): what needs those places them first.
  bool ListedPosition() const { return listedPosition_; }
  // Every step of the list walk placed on the index as it is taken (a cursor to compare with).
  bool PlaceEveryListStep = false;
  // Places the page copy, entry and ordinal of a listed position; false, with the cursor on
  // the nearest key after it, where the key is no longer in the index.
  bool PlaceListedPosition();
  void ForgetListedPosition() { listedPosition_ = false; }
  // PlaceListedPosition for a caller outside the cursor's own walks (sequence number, page).
  void PlaceListedWhenAsked() const;
  // This cursor's table holds a lock of this process that lets it read.
  bool ReadLockHeld() const;

  // A callback filter's question about one record (its image of `recordSize` bytes and its
  // slot number): true keeps it.
  using TFilterCallbackProc = bool(int32_t recordSize, const uint8_t* record, int32_t recordNo);
  using TFilterCallback = std::function<TFilterCallbackProc>;
  // Reads a column's value for an expression evaluation (the expression layer's provider).
  using TFilterValueProvider = void (*)(void* providerObject, void* context, TExpToken& column);
  static constexpr size_t MAX_FILTERS = 64;
  // How AddFilter treats its filter, by name: `AddFilter(text, {.EstimateCosts = true}, ...)`.
  struct TFilterOptions {
    bool NoPartialCompare = false;  // filter text: a trailing "*" is text, not a partial compare
    bool CaseInsensitive = false;   // filter text: string comparisons ignore case
    bool EstimateCosts = false;
    bool EvaluateLast = false;
  };
  // A new inactive filter, placed by InsertFilter; the cursor owns it. With filter text an
  // expression filter on the prepared text (10051 for bad text or a non-Boolean one); else with
  // a tree an expression filter on that tree: on ownedTree, taken over only on success (after
  // a failure the caller still holds it), else on the borrowed `tree`, which the caller keeps
  // alive while the filter exists; else with a callback a callback filter; else 10051. 9482
  // for a 65th filter.
  TFilter* AddFilter(const std::string& filterText, const TFilterOptions& options,
                     TFilterCallback callback, TExpToken* tree,
                     TExpTreePtr&& ownedTree = nullptr);
  // filter nil: all filters (never 10050); else 10050 when it is not one of this cursor's.
  void DropFilter(TFilter* filter);
  void ActivateFilter(TFilter* filter);
  void DeactivateFilter(TFilter* filter);
  // The filter's sub-query constants computed again, its set rebuilt, the view updated.
  void RefreshFilter(TFilter* filter, TFilterValueProvider provider, void* data,
                     void* providerObject);
  // Evaluate-last filters stay at the end of the list, the others go before them.
  void InsertFilter(std::unique_ptr<TFilter> filter);
  void BuildFilterSet(TFilter& filter);
  // The range bitmap: the records whose keys lie between the range keys.
  void BuildRangeSet();
  // Record-by-record evaluation of a tree or a callback over the bitmap's candidates (mode
  // FILTER_SET_RESTRICTED: its set bits; else every slot), clearing failing and deleted records.
  void ScanRecords(TRecordsBitmap& bitmap, TExpToken* tree, const TFilterCallback* callback,
                   uint8_t mode);
  void RemoveDeletedRecords(TRecordsBitmap& bitmap);
  // Clears record n's bit when the record fails the callback or tree.
  bool TestRecord(const uint8_t* record, int32_t n, TExpToken* tree,
                  const TFilterCallback* callback, TRecordsBitmap& bitmap);
  // Loads a column node's value from a record buffer (the table's field of its FieldNo).
  bool SupplyColumnValue(const uint8_t* record, TExpToken& column);
  // The same with the field's definition found already (`def`: the table's field of the node's
  // FieldNo).
  void SupplyFieldValue(const TFieldDefinition& def, const uint8_t* record, TExpToken& column);
  // The filter text's steps: parse (the caller owns the tree), type (Boolean required), swap
  // constant-first comparisons, and the name lookup the typing uses.
  TExpToken* ParseFilterText(const std::string& text);
  void VerifyFilterExpression(TExpToken& tree);
  void NormalizeComparisons(TExpToken* node);
  bool ResolveFilterColumn(const std::string& name, TResolvedColumn& result);
  // Filter optimisation against the indexes (filteropt.cpp): the root's level with every node
  // annotated, and whether reordering the AND chains changed the tree.
  uint8_t OptimizeExpression(TExpToken* tree, bool estimate);
  bool ReorderAndTerms(TExpToken* tree, bool estimate);
  // Record slots of the data file, deleted ones included (0 while closed).
  int32_t GetPhysicalRecordCount() const;
  // The records whose active-index keys lie between low and high (both inclusive).
  void RangeToBitmap(const uint8_t* low, const uint8_t* high, TRecordsBitmap& bitmap);
  // Seconds the last filter activation took to build its sets (0 when the tick counter wrapped).
  double LastFilterDuration = 0;
  // Set while filter sets are built: a refresh asked meanwhile (by a BLOB read of an
  // evaluation) does not start another build.
  bool BuildingFilterSets = false;

  // --- Record operations (cursorrecords.cpp) ---------------------------------------------------
  void ClearRecord(uint8_t* buffer) const;
  void InitRecord(uint8_t* buffer);
  int32_t GetCurrentRecord(uint8_t* buffer, bool forEdit);
  int32_t CloneCurrentRecord(uint8_t* buffer);
  void CancelRecord();
  void AppendRecord(uint8_t* record, const TAppendOptions& options = {});
  // Appends `count` records whose images lie end to end in `records` (record size bytes each),
  // with the same outcome as AppendRecord on each in turn: slots, RecordIDs, hashes, header
  // counters, deferred keys, the stored number written back into each image and the cursor left
  // on the last. Where nothing but the table's header and the deferred keys follows from a
  // record (cursorruns.cpp: an exclusive result without triggers, BLOBs, a text index, a tree
  // kept up as records come, a free slot or a transaction, its data file held in memory), the
  // run's images go into the data file with one copy; otherwise, or when the file does not take
  // them, the records are appended one by one.
  void AppendRecords(uint8_t* records, int32_t count, const TAppendOptions& options = {});
  void ModifyRecord(uint8_t* record, const TModifyOptions& options = {});
  void DeleteRecord(uint8_t* record, bool reposition);
  void CheckConstraints(const uint8_t* record);
  // Whether a stored value satisfies a minimum (kind 1) or maximum (kind 2) constant text of a
  // field of that type; strings are passed as zero-terminated text, a null string as "".
  bool CheckConstraintValue(const std::string& constant, int32_t kind, uint8_t dataType,
                            const void* value) const;
  void AssignAutoIncValues(uint8_t* record, bool updateHeader);
  void AssignRecordID(uint8_t* record, bool updateHeader);
  void ComputeRecordHash(const uint8_t* record, TDigest& out);
  void UpdateFilterSetsForRecord(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord);
  void RemoveRecordFromFilterSets(int32_t n, const uint8_t* record);
  // Keeps the active index and the position's page copy across the index loops of a record
  // operation (cursorrecords.cpp).
  class TActiveIndexKeeper;
  // Called before anything changes keyDesc_: the keepers of a running record operation save
  // the description they must put back (only a walk that switches index pays for the copy).
  void KeepKeyDescription();
  // The slot's (0..31) description as the cursor's cache holds it for the current definition.
  const TKeyDescription& CachedKeyDescription(int32_t slot);
  // AppendRecords (cursorruns.cpp): whether records may go in as one run now, and one run of
  // them (false, nothing changed, when the data file does not take it).
  bool AppendsInRuns(const TAppendOptions& options);
  bool AppendRun(uint8_t* records, int32_t count, const TAppendOptions& options);
  // The images of a run on their way into the data file.
  std::vector<uint8_t> runImages_;
  // The current record read as slot n straight from the bytes of a data file this process holds
  // in memory, stamped as a fetch stamps it (cursorruns.cpp); false when it is to be fetched.
  bool ReadHeldRecord(int32_t n);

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
  // A record image a client sent (a server's client) is taken for its field values only; the
  // engine's parts are the cursor's. `stored` is the stored image a post replaces, nil for a
  // new record. A BLOB field must refer either to the stored value untouched (a new record: to
  // none), whose slot it then takes as stored, or to a value open for writing in this cursor
  // for that field of this very record (opened from the stored value, or new for a new
  // record); every modified open value must be one the record refers to, since the write
  // stores all of them. Anything else is refused with 10030 before anything is written: a
  // reference the cursor did not hand out would point the record into another record's
  // chain or nowhere. A post keeps the stored slot link.
  void AdoptForeignImage(uint8_t* record, const uint8_t* stored);
  // Removes a record physically, its keys (except those of keptIndex), BLOBs and words.
  void RemoveRecord(uint8_t* record, int32_t keptIndex);
  std::vector<std::unique_ptr<TBlobBuffer>> OpenBlobs;  // in opening order, at most 128
  // The open BLOB a field's reference names and its list position; 10030 unless the reference
  // is the open reference of a buffer in OpenBlobs.
  TBlobBuffer* FindOpenBlob(int32_t reference, size_t* position = nullptr) const;
  int32_t IndexOfOpenBlob(const TBlobBuffer* buffer) const;  // -1 when not in the list
  // The buffer's chain into its data (decompressed). True asks the caller to re-read the
  // record: the chain no longer carries the buffer's BLOB ID.
  bool ReadBlobChain(TBlobBuffer& buffer);
  // The buffer's data (size > 0) into its chain, reusing the old chain's blocks first, then
  // free blocks; blocks the value no longer needs go to the free list. Under the write lock.
  void WriteBlobChain(TBlobBuffer& buffer);
  // The buffer's whole chain to the free list; its first block becomes 0.
  void DeleteBlobChain(TBlobBuffer& buffer);

  // --- Full-text index (cursortext.cpp) --------------------------------------------------------
  // Slot 31 keys one word of one text-indexed field of one record (layout in keydesc.h); the
  // entry points at the record's slot. A record has one key per distinct word per field, words
  // compared ignoring case; stop words have none. In FieldNumberMode keys carry the field's
  // position instead of its number. The record routines select slot 31 and leave it selected
  // (the record operations select their index again); they need the table's write lock, except
  // Verify. Memo fields are read from the cursor's open BLOBs.
  bool IsTextIndexedField(int32_t fieldNo) const;
  // The words of a text, sorted and without duplicates ignoring case; each with its position
  // (countMode false) or its occurrence count. wildcard: a word may carry "*".
  void SplitTextWords(const std::string& tableName, const std::string& fieldName, bool wildcard,
                      bool countMode, TTextIndexWords& words, std::string_view text);
  // Keys of one text of field `fieldNo` (the key's field number), `def` the field's definition.
  void InsertTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordNo,
                      int32_t recordId, std::string_view text);
  // Removes those keys that are present.
  void DeleteTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordId,
                      std::string_view text);
  // Brings the keys of oldText (under oldId) to those of newText (under newId): words of both
  // keep their keys when the IDs agree. A missing old key raises 8965. True when a key changed.
  bool UpdateTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordNo,
                      int32_t oldId, int32_t newId, std::string_view oldText,
                      std::string_view newText);
  // Whether every key of the text is present with that record number.
  bool VerifyTextKeys(int32_t fieldNo, const TFieldDefinition& def, int32_t recordNo,
                      int32_t recordId, std::string_view text);
  // The keys point at the record's bytes 1..4, or, when they are 0 (an appended record), at the
  // new record buffer's number (AppendRecord sets it to the slot).
  void IndexNewRecordText(uint8_t* record);
  // True when any key changed.
  bool ReindexRecordText(uint8_t* newRecord, uint8_t* oldRecord);
  void UnindexRecordText(uint8_t* record);
  // A stored record (repair, restructure): all its keys inserted, or checked.
  void IndexRecordText(uint8_t* record);
  bool VerifyRecordText(uint8_t* record);
  // One record's text against a search text (words, "word*" for a prefix; stop words ignored).
  bool TextSearchMatch(const std::string& fieldName, const std::string& text,
                       const std::string& searchText);
  int32_t TextOccursCount(const std::string& fieldName, const std::string& text,
                          const std::string& searchText);
  // TEXTSEARCH and TEXTOCCURS of an expression whose searched column's Source is a TDataCursor
  // (a table filter's columns): the TTextSearchProvider to put into the evaluation context.
  static bool SearchCursorColumn(void* providerObject, void* context, const TExpToken& column,
                                 bool occurs, std::string_view text, std::string_view words,
                                 int32_t& result);

  // --- Index maintenance (cursorindexes.cpp) --------------------------------------------------
  // Adding and removing indexes needs an exclusive, writable cursor (10253, 11013) and happens
  // outside transactions (an active one is committed first). The definition handed to the add
  // operations has its name, options, compression, descending flags and field numbers filled;
  // key size and field count are computed here (10026, 12292). The new tree is built from
  // every live record with the index file backed up first; a build that stops restores it.
  // A record whose key duplicates one already in a new unique index is removed from the table
  // (with dropDuplicates, or when the data-lost callback agrees); duplicates are only removed
  // once the whole tree is built, so a stopped build leaves every record in place. Without a
  // callback and without dropDuplicates a duplicate fails the build with 9729. flagA and flagB
  // only matter to a server. Each ends positioned at the start of the previously active index.
  void AddPrimaryIndex(const TIndexDefinition& definition, bool dropDuplicates, bool flagA,
                       bool flagB);
  void AddSecondaryIndex(const TIndexDefinition& definition, bool dropDuplicates, bool flagA,
                         bool flagB);
  // Builds the trees of the DeferredIndexes (each empty) from the table's records and clears
  // the deferral: from DeferredKeys when they hold every record's key of that index, else from
  // the records read again. A duplicate of a unique index fails with 9729, as the appends
  // would have. Ends with the physical order active.
  void BuildDeferredIndexes();
  // The first of slots 0..count whose trimmed name matches case-insensitively (an empty name
  // is the primary index), else 10022; then the primary index becomes active.
  void DeleteIndex(const std::string& name);
  // Every secondary index and the primary one; the default primary index remains, rebuilt.
  void DeleteAllIndexes();
  // Frees the slot's tree (not that of the default primary index) and removes its definition
  // (remove: a secondary slot goes and later ones move down; a primary becomes the default
  // one), rebuilding the default primary index when rebuildDefault. The active index stays.
  void RemoveIndex(int32_t slot, bool rebuildDefault, bool remove);
  // Makes the slot active and repositions; nothing when it is active already.
  void SwitchIndex(int32_t slot);
  // The first of slots 0..count whose name matches case-insensitively ("" the primary), else
  // 10022; active and repositioned. Nothing when that index is already active.
  void SetIndexName(const std::string& name);
  // The index file's definition operations; the active index's key description follows.
  void SetIndexDef(int32_t slot, const TIndexDefinition& definition);
  void UpdateIndexDef(int32_t slot, const TIndexDefinition& definition);
  bool IndexExists(const std::string& name) const;
  bool HasDefaultPrimaryIndex() const;
  int32_t GetIndexCount() const;
  void SetIndexCount(int32_t n);
  // A recreated index file: the default primary index rebuilt from the records (recounted),
  // the empty full-text definition, written under the write lock. Open calls it.
  void RecreateDefaultIndexes();
  // The default primary index's tree from every live record; the record count is recounted.
  // Leaves physical order active.
  void RebuildPrimaryIndex();
  // Commits the database's active transaction (forced flush), unless this cursor presents a
  // query result without reading a query's source.
  void CommitActiveTransaction();
  // The table's index file copied to `database`'s directory with the index backup extension;
  // and back (unless keepNewFile), the backup deleted with deleteBackup.
  void BackupIndexFile(TDataDirectory& database);
  void FinishIndexBackup(TDataDirectory& database, bool keepNewFile, bool deleteBackup);

  // --- Filter optimisation against indexes (filteropt.cpp) -----------------------------------
  // OptimizeExpression (above) marks each node OptimizeLevel 0 (record by record), 1 (partly
  // from indexes) or 2 (wholly from indexes), with EstimatedRows and EstimatedCost (bytes to
  // read) when asked to estimate; TFilter::EvaluateNodeSet answers optimised nodes from key
  // ranges of the active index: pairs of keys, both inclusive, in MAX_KEY_SIZE-byte buffers.
  // Whatever selects an index for a node selects the previous one again, with the position's
  // page copy, before it returns, also on failure.
  static uint8_t AndOptimizeLevel(uint8_t a, uint8_t b);
  static uint8_t OrOptimizeLevel(uint8_t a, uint8_t b);
  // The primary or secondary index whose first key field is the field (for a string field one
  // with that case option) with the smallest key, the lower slot on a tie; selected when found.
  bool SelectIndexForField(int32_t fieldNo, bool caseInsensitive);
  // On entry `low` holds the value key (flag byte and value of the active index's first key
  // field; all zero for NULL); on return low and high bound the keys the operator (3..8, 33,
  // 34; for 33/34 `high` holds the upper bound's key on entry) selects over the first
  // partialLength characters (0: the whole value). keepNulls: ">" "<" ">=" "<=" of a non-string
  // value keep the NULL keys their direction reaches.
  void BuildRangeKeys(uint8_t op, uint8_t fieldType, bool keepNulls, bool valueIsNull,
                      uint8_t* high, uint8_t* low, int32_t partialLength,
                      int32_t fieldKeyWidth);
  // Keys of the active index between the two (inclusive); ReadUnlock at the end.
  int32_t CountKeysInRange(const uint8_t* low, const uint8_t* high);
  // The records a comparison of the column with the constant selects, counted in the active
  // index (whose first key field is the column).
  int32_t EstimateComparisonCount(uint8_t op, const TExpToken& column, int32_t partialLength,
                                  const TExpToken* constant);
  // The fewest records any searched word has in the full-text index (the active index).
  int32_t EstimateTextSearchCount(int32_t fieldNo, const std::string& columnName,
                                  std::string_view text);
  // Record sets of one comparison, BETWEEN (op 33) or NOT BETWEEN (34) of the active index's
  // first key field, and of a full-text search of one field (the full-text index active).
  void ComparisonSet(TRecordsBitmap& bitmap, uint8_t op, int32_t partialLength,
                     const TExpToken* constant, const TExpToken& column);
  void BetweenSet(TRecordsBitmap& bitmap, uint8_t op, const TExpToken* low, const TExpToken* high,
                  const TExpToken& column);
  void TextSearchSet(TRecordsBitmap& bitmap, int32_t fieldNo, std::string_view text,
                     const std::string& columnName);
  // The first and last possible key of the active index, and the next or previous possible key
  // from a byte position leftwards over the first `length` bytes.
  void LowestKey(uint8_t* key) const;
  void HighestKey(uint8_t* key) const;
  void IncrementKey(uint8_t* key, int32_t position, int32_t length) const;
  void DecrementKey(uint8_t* key, int32_t position, int32_t length) const;
  // The key just above (below) the value key over its first n bytes.
  void NextKeyAbove(uint8_t* key, const uint8_t* valueKey, int32_t n, uint8_t fieldType) const;
  void NextKeyBelow(uint8_t* key, const uint8_t* valueKey, int32_t n, uint8_t fieldType) const;
  // Table facts for the optimiser's callers; the closed forms read the data-file header.
  int32_t GetIndexPageCount() const;
  int32_t GetBlobBlockCount() const;
  std::string GetDescription() const;
  double GetLastUpdated() const;
  bool GetEncrypted() const;
  std::string GetPassword() const;

  // --- Find key and locate (cursorfind.cpp) ----------------------------------------------------
  // Field lists are 128 field numbers, 0 after the last. A miss is reported by the result; the
  // cursor then stands where the nearest search left it, or where it was (a scan).
  // keyOrRecord: a key of the active index (isKey) or a record image. fieldCount/partialLength
  // restrict the search to the first fields and a prefix of the next string field. The current
  // record is copied to outRecord (when not nil) whatever the result.
  bool FindKey(bool isKey, const uint8_t* keyOrRecord, uint8_t* outRecord, int32_t partialLength,
               bool nearest, int32_t fieldCount);
  // The record whose active-index key equals the record's, read; no change check of its own.
  bool FindRecordKey(const uint8_t* record, uint8_t* outRecord);
  // Nearest position on the record's key (over the first fieldCount fields when fewer).
  bool GotoRecordKey(const uint8_t* record, int32_t fieldCount);
  // The first record, in active-index order, whose listed fields equal the search record's
  // (the last one over partialLength characters when given): through an index that serves the
  // list, else through a temporary filter.
  bool Locate(int32_t fieldCount, const uint16_t* fieldNumbers, uint8_t* outRecord,
              int32_t partialLength, bool caseInsensitive, const uint8_t* searchRecord);
  // Slot 0, then the secondary slots: the first whose key fields begin with the list.
  bool FindLocateIndex(int32_t fieldCount, const uint16_t* fieldNumbers, int32_t& index,
                       bool compareDescending, bool caseInsensitive);
  bool IndexMatchesFields(const TIndexDefinition& wanted, const TIndexDefinition& index,
                          bool compareDescending, bool prefixAllowed) const;
  bool LocateWithIndex(int32_t index, const uint8_t* searchRecord, uint8_t* outRecord,
                       int32_t partialLength, bool nearest, int32_t fieldCount);
  bool LocateByScan(int32_t fieldCount, const uint16_t* fieldNumbers, uint8_t* outRecord,
                    int32_t partialLength, bool caseInsensitive, const uint8_t* searchRecord);

  // --- Callbacks ------------------------------------------------------------------------------
  std::function<TProgressProc> OnProgress;
  std::function<TSteppedProgressProc> OnSteppedProgress;
  std::function<TLogProc> OnLog;
  std::function<TDataLostProc> OnDataLost;
  void DoProgress(int32_t percent);
  void DoSteppedProgress(const std::string& step, int32_t percent);
  void DoLog(const std::string& message) override;
  void DoDataLost(int32_t cause, const std::string& context, bool& stopAsking,
                  bool& doContinue);
  // The callbacks set now, as the reports a server's run of an operation of this cursor sends
  // (remotelink.h): a server is asked only for the kinds set here.
  TRemoteReports RemoteReports();
  void SetErrorCallback(std::function<TRecordErrorProc> callback);
  // action := 0, then the record-error callback when set.
  void DoErrorCallback(int32_t operation, uint8_t* record, int32_t& action, bool flag1,
                       bool flag2, std::exception_ptr error, uint8_t* otherRecord);
  // Server side: the thread now serving the cursor's session, for the four callbacks above and
  // every callback filter; nil until a server thread takes the cursor over.
  void SetCallbackThread(TCallbackThread* thread) { callbackThread_ = thread; }
  TCallbackThread* CallbackThread() const { return callbackThread_; }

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
  // The records of the acceptable entries after the current one on the current leaf.
  void GetScatteredReadAhead(int32_t n, int32_t limit, int direction,
                             std::vector<int32_t>& blocks) override;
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
  // The definitions and key descriptions of the last opening go (before an open).
  void ForgetDefinitions();
  void OpenLocal();
  void OpenRemote();
  // The key a range bound stands for (MAX_KEY_SIZE bytes at `key`), padded as SetRange pads.
  void RangeBoundKey(bool isKey, const uint8_t* given, int32_t count, bool high,
                     uint8_t* key) const;
  // A remote cursor's record as the server knows it: each BLOB field that refers to a value
  // open here refers to the server's buffer of it instead; the changed values go into `blobs`.
  std::vector<uint8_t> RemoteRecordImage(const uint8_t* record,
                                         std::vector<TRemoteBlobValue>& blobs) const;
  void FreeBuffers();
  TDataTable& OpenTable() const;  // 10031-free access; logic_error while closed
  [[noreturn]] void RaiseTableError(uint16_t code) const;
  [[noreturn]] void RaiseFieldError(const std::string& what) const;
  void ReadClosedDataHeader(TDataFileHeader& header, std::string& password) const;
  TDataFileHeader ClosedHeader() const;
  bool FetchRecordOnce(int32_t n, int direction, TRecord*& out);

  TDataDirectory& database_;
  bool databaseGone_ = false;  // DatabaseClosing ran: database_ must not be touched
  // Opened before the first record without reading it (a statement's source cursor, which
  // sets its index, range and filters before its first read, or its write cursor, which goes
  // to records by number): a Reposition then has no record to keep. Gone once a record is
  // read or a position taken.
  bool positionPending_ = false;
  // A key search (FindNearestKey, FindExactKey) moved the cursor and its record has not been
  // read since: the record buffer still holds the record of the earlier position, and the key
  // the cursor stands on, not the buffer's, is the position to keep on a refresh.
  bool positionUnread_ = false;
  // The listed position (ListedPosition): the key and record number of the list entry the
  // cursor stands on; currentPage_, Entry and Ordinal still describe an earlier position.
  bool listedPosition_ = false;
  int32_t listedRecord_ = 0;
  std::vector<uint8_t> listedKey_;
  // The list entry a step is fetching the record of, for the read-ahead (0: none).
  int32_t listedAheadAt_ = 0;
  int32_t listedAheadRecord_ = 0;
  // Stands on the record of list entry `at` without placing it on the index (false: the
  // entry has no record number or the table is remote; restart: the fetch found the table
  // changed by another writer).
  bool StandOnListed(int32_t at, int direction, bool& restart);
  void GetListedReadAhead(int32_t n, int32_t limit, int direction,
                          std::vector<int32_t>& blocks) const;
  TDataTable* table_ = nullptr;  // the database's; held between Open and Close
  std::unique_ptr<TCursorRemote> remote_;  // a remote session's cursor, between Open and Close
  std::string tableName_;
  std::string displayTableName_;
  bool open_ = false;
  uint32_t localeId_ = 0;
  int32_t fieldCount_ = 0;
  int32_t recordSize_ = 0;
  bool hasConstraints_ = false;
  bool hasDefaults_ = false;
  bool hasAutoInc_ = false;
  bool computing_ = false;        // CalculateFields is running
  bool readingOperand_ = false;   // ReadComputedOperand is running
  // Computed-column expressions by reference - 1; borrowed, forgotten at Close.
  std::vector<TExpToken*> computedExpressions_;
  std::vector<std::unique_ptr<TFieldDefinition>> fieldDefs_;  // position p at p - 1
  std::unique_ptr<TRecord> currentRecord_, oldRecord_, newRecord_, hashRecord_;
  std::unique_ptr<TPage> currentPage_;
  // The page copy a record write's walk through the indexes works with while the position's
  // copy is put aside; kept between writes (it belongs to the open table's index file) and
  // freed with the other buffers.
  std::unique_ptr<TPage> walkPage_;
  bool indexWalk_ = false;  // a record write walks the indexes: SelectIndex leaves the page be
  // SetReadInRuns: the runs of a forward walk in physical order; nil while off or not yet read.
  bool readInRuns_ = false;
  bool runsKept_ = false;  // SetReadInRuns with keepRun
  std::unique_ptr<TSlotRuns, TSlotRunsDeleter> slotRuns_;
  // Where the appends' walks last found or put each index's keys (cursorrecords.cpp): the first
  // positions the next append's search and insert try; nil until the first append.
  std::unique_ptr<TKeyPlaces, TKeyPlacesDeleter> keyPlaces_;
  // Slot n's image from the walk's runs; nil when it is fetched through the cache.
  const uint8_t* RunImage(int32_t n);
  // The innermost keeper of a running record operation (each links to the one it nests in);
  // nil outside one.
  TActiveIndexKeeper* keyKeeper_ = nullptr;
  // A description the keepers save into and give back, so that saving one is an assignment of
  // the fields in use; nil until the first save, and while a keeper holds it.
  std::unique_ptr<TKeyDescription> spareKeyDesc_;
  // What the position's page copy was taken from: the copy object, the index it belongs to and
  // the index file's change count at the time. Every write of the index file moves that count
  // (by this process at its flush or mark, by another at its header write, seen at the change
  // check), so while all three still hold the copy is the page as the cache has it. A record
  // write of this cursor and a caller handed the copy forget it.
  mutable const TPage* copiedPage_ = nullptr;
  int32_t copiedIndexSlot_ = -1;
  uint32_t copiedIndexChanges_ = 0;
  TKeyDescription keyDesc_;
  TKeyDescriptionCache keyDescCache_;  // emptied at every open and close
  std::array<TPathLevel, MAX_CURSOR_PATH> path_{};
  std::function<TRecordErrorProc> errorCallback_;
  TCallbackThread* callbackThread_ = nullptr;
  TLocaleStringList stopWords_;
  TCharSet spaceChars_;
  TCharSet includeChars_;
  bool textParamsChanged_ = false;
  bool textParamsLoaded_ = false;
};

inline void TDataCursor::CopyField(const TFieldCopy& copy, uint8_t* record,
                                   const uint8_t* sourceRecord) {
  // As WriteFieldValue writes the stored value (PlanFieldCopy says when that is): a value
  // present only under the flag 1, text cut at its first zero byte and at size - 1.
  const uint8_t* stored = sourceRecord + copy.SourceOffset;
  uint8_t* flag = record + copy.TargetOffset;
  uint8_t* data = flag + 1;
  const size_t size = copy.Size;
  if (copy.Kind == TFieldCopy::General) {
    CopyFieldValue(*copy.Target, record, *copy.Source, sourceRecord);
    return;
  }
  if (stored[0] != 1) {
    std::memset(data, 0, size);
    *flag = 0;
  } else if (copy.Kind == TFieldCopy::Fixed) {
    // The common sizes as one move each.
    if (size == 4) std::memcpy(data, stored + 1, 4);
    else if (size == 8) std::memcpy(data, stored + 1, 8);
    else std::memcpy(data, stored + 1, size);
    *flag = 1;
  } else {
    const char* text = reinterpret_cast<const char*>(stored + 1);
    size_t length = strnlen(text, size - 1);
    if (copy.Trims)
      while (length > 0 && text[length - 1] == ' ') --length;
    std::memcpy(data, text, length);
    std::memset(data + length, 0, size - length);
    *flag = length > 0 ? 1 : 0;
  }
  if (HasComputedFields) CalculateFields(record);
}

template <class F>
auto TDataCursor::ReadOperation(F&& body) -> decltype(body()) {
  CheckForChanges();
  if constexpr (std::is_void_v<decltype(body())>) {
    try {
      body();
    } catch (...) {
      ReadUnlock();
      throw;
    }
    ReadUnlock();
  } else {
    decltype(body()) result = [&]() -> decltype(body()) {
      try {
        return body();
      } catch (...) {
        ReadUnlock();
        throw;
      }
    }();
    ReadUnlock();
    return result;
  }
}

}  // namespace tb
