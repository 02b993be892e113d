// The dataset core: the framework's TDataSet over an engine cursor.
//
// TTabraBaseDataSet holds the cursor (the dataset is open exactly while it has one).
// TTabraDataSet decides how a cursor is obtained (CreateHandle, supplied by the table and query
// components) and released, lays out the record buffers, moves field values between buffers and
// the cursor, fetches, edits, posts, cancels and deletes records, and answers bookmarks, record
// numbers and counts (tabradataset.cpp). Filters, key buffers, ranges, index switching and
// locating are in tabrafilters.cpp; BLOB streams in tabrablobstream.h.
//
// Record buffer (one per buffered row, zero-filled when allocated):
//
//   OFFSET                        SIZE              CONTENT
//   0                             RecordSize        the engine record as the cursor reads and
//                                                   writes it (25-byte header, field slots)
//   RecordSize                    CalcFieldsSize    calculated and look-up fields: presence
//                                                   byte (1 = value), then the value
//   RecInfoOffset                 4                 record number within range and filters
//                                                   (0 for a new record)
//   RecInfoOffset + 4             1                 TBookmarkFlag
//   BookmarkOffset = RecInfo + 5  BookmarkSize      the cursor's bookmark: the active index's
//                                                   key, or the 4-byte physical record number
//
// Key buffer (six of them, and six saved copies; RecordSize + 8 bytes each):
//
//   OFFSET  SIZE        CONTENT
//   0       1           modified flag
//   4       4           field count: how many leading index fields the key uses
//   8       RecordSize  a record holding the key field values
//
// Ownership: the cursor comes from CreateHandle. A cursor the dataset opened for itself (a
// table's) is handed over through OwnHandle and closed and freed by DestroyHandle; any other is
// borrowed (a query's result belongs to the query's statement) and only forgotten. The
// engine filters made for Filter and OnFilterRecord are the cursor's (it frees them when it
// closes); the dataset keeps their handles only. Used by one thread at a time, the thread of
// the cursor's session.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabratypes.h"
#include "platform/db/dataset.h"

namespace tb {

class TTabraRecord;
class TTabraDataSet;

// Refusal texts of the dataset core (each the framework's database error).
inline constexpr const char* SErrorCreatingHandle = "Error creating table handle";
inline constexpr const char* STableNotEditing = "Table is not in edit or insert mode";
inline constexpr const char* SFieldNotInIndex = "Field '%s' is not in the current index";
inline constexpr const char* SNoIndexFields = "No fields defined for the current index";
inline constexpr const char* SCannotAccessIndexField = "Cannot access index field '%s'";
inline constexpr const char* STooManyLocateFields = "Too many fields for locate";
inline constexpr const char* SNoLocateFields = "No fields specified for locate";
inline constexpr const char* SBlobLocateField = "Blob field '%s' not allowed in locate or lookup";
inline constexpr const char* SRecordChanged = "Record not found or changed by another user";

// Progress and error events of the engine datasets (dispatched in tabradbdataset.cpp).
using TProgressEvent = std::function<void(TDataSet& sender, int percentDone)>;
using TSteppedProgressEvent =
    std::function<void(TDataSet& sender, const std::string& step, int percentDone)>;
using TLogEvent = std::function<void(TDataSet& sender, const std::string& message)>;
using TDataLostEvent = std::function<void(TDataSet& sender, TDataLossCause cause,
                                          const std::string& context, bool& doContinue,
                                          bool& stopAsking)>;
enum class TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
using enum TUpdateAction;
using TUpdateRecordEvent =
    std::function<void(TDataSet& dataSet, TUpdateKind updateKind, TUpdateAction& action)>;
using TCachedUpdateErrorEvent =
    std::function<void(TDataSet& sender, TTabraRecord& record, const std::exception& e,
                       TUpdateKind updateKind, TUpdateAction& action)>;

// The framework's update error: an engine error handed to a provider, with its code and the
// code of the error it followed (0 when none).
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(const std::string& message, int32_t errorCode, int32_t previousError)
      : EDatabaseError(message), errorCode_(errorCode), previousError_(previousError) {}
  int32_t ErrorCode() const { return errorCode_; }
  int32_t PreviousError() const { return previousError_; }

 private:
  int32_t errorCode_;
  int32_t previousError_;
};

// An object that applies a dataset's cached updates; no concrete one exists in this system.
class TTabraDataSetUpdateObject : public TComponent {
 public:
  explicit TTabraDataSetUpdateObject(TComponent* owner = nullptr) : TComponent(owner) {}
  std::string ClassName() const override { return "TTabraDataSetUpdateObject"; }
  virtual TTabraDataSet* GetDataSet() const = 0;
  virtual void SetDataSet(TTabraDataSet* dataSet) = 0;
  virtual void Apply(TUpdateKind updateKind) = 0;
};

// The kinds of long engine operation whose reports a dataset passes to its events.
enum class TEngineReport : uint8_t {
  erVerify, erRepair, erUpgrade, erIndex, erCopy, erOptimize, erAlter, erImport, erExport,
  erLoadFromStream, erSaveToStream,
};
using enum TEngineReport;

class TTabraBaseDataSet : public TDataSet {
 public:
  explicit TTabraBaseDataSet(TComponent* owner) : TDataSet(owner) {}
  std::string ClassName() const override { return "TTabraBaseDataSet"; }
  // True when field numbers refer to the table's own definitions rather than the cursor's
  // (the record dataset of engine events).
  virtual bool UsesTableFields() const { return false; }
  // BLOB fields written in the current edit (their BLOBs stay attached until post or cancel).
  bool IsBlobModified(const TField& field) const;
  void MarkBlobModified(const TField& field);
  void ClearModifiedBlobs() { modifiedBlobs_.clear(); }
  // Inside a catch block: the exception goes to the application's handler (rethrown without
  // one).
  void HandleException() { InternalHandleException(); }

  // --- BLOB fields of the active buffer (through the table's definitions when
  // UsesTableFields()) ---
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  // Reads the whole BLOB (the array grows to its length when shorter); the BLOB is released
  // afterwards, also on failure. The result is the length.
  int GetBlobFieldData(int fieldNo, TBlobByteData& buffer) override;
  // Releases the field's open BLOB of the active buffer.
  void CloseBlob(TField* field);

 protected:
  // Appends the framework definition of one engine column (position: the number fields read
  // it by): name, mapped type, size (BCD: the scale), required (never for ftAutoInc). A column
  // whose type maps to ftUnknown is left out.
  virtual void AddFieldDef(const TFieldDefinition& definition, int32_t position);
  // The value of a data field (number > 0) in `record` into `buffer` (null: only the null flag)
  // in the framework's form: a wide string's slot cleared first (it holds one character more
  // than the engine's), var-bytes behind their 16-bit length. True when not null.
  bool ReadEngineField(const TField& field, const uint8_t* record, void* buffer) const;
  // The framework's value in `buffer` (null stores null) into the data field of `record`.
  void WriteEngineField(const TField& field, uint8_t* record, const void* buffer);

  // The open cursor, null while closed (elsewhere: engine/components/internal/).
  TDataCursor* Cursor() const { return cursor_; }

  TDataCursor* cursor_ = nullptr;  // see the ownership note at the top

 private:
  friend struct TTabraInternals;
  friend class TTabraBlobStream;
  std::vector<const TField*> modifiedBlobs_;  // not owned: fields of this dataset
};

class TTabraDataSet : public TTabraBaseDataSet {
 public:
  explicit TTabraDataSet(TComponent* owner);
  // Clears the update object, closes.
  ~TTabraDataSet() override;
  std::string ClassName() const override { return "TTabraDataSet"; }

  // --- settings ---
  bool AutoDisplayLabels() const { return autoDisplayLabels_; }
  // True sets the labels at once.
  void SetAutoDisplayLabels(bool value);
  bool CopyOnAppend() const { return copyOnAppend_; }
  void SetCopyOnAppend(bool value) { copyOnAppend_ = value; }
  int32_t ReadAheadCount() const { return readAhead_; }
  void SetBlockReadSize(int value) override;

  // --- records ---
  int GetRecNo() override;
  // Positions on the n-th record within range and filters (BeforeScroll / AfterScroll).
  void SetRecNo(int value) override;
  bool IsSequenced() override;
  // The visible count whatever the engine's FilterRecordCounts says.
  virtual int GetExactRecordCount();
  // Writes an exclusive table's changed buffers (outside transactions), then asks the system
  // to flush the table's files.
  void FlushBuffers();
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  void Post() override;
  void Cancel() override;

  // --- field data ---
  TRecordBuffer GetActiveRecBuf() override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) override;

  // --- filters (tabrafilters.cpp) ---
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& value) override;
  // Seconds the engine spent setting up the current filters.
  double FilterTime() const { return filterTime_; }
  // Puts the filters, the filter properties and the six key buffers aside (no refiltering).
  virtual void SaveAndClearFilters();
  // Filtered off, filters deactivated, OnFilterRecord, Filter and FilterOptions cleared, range
  // cancelled.
  virtual void ClearFilters();
  // Puts back what SaveAndClearFilters put aside, re-applying the range when it differs.
  virtual void RestoreFilters();

  // --- keys, ranges and indexes (tabrafilters.cpp) ---
  enum TKeyIndex : int {
    kiLookup = 0, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave
  };
  uint8_t* GetKeyBuffer(TKeyIndex index);
  // The key at index becomes the one edited (set-key state); clear initialises it first.
  void EditKeyBuffer(TKeyIndex index, bool clear);
  // Ends key editing: keep takes the edit, else the saved copy comes back.
  void EndKeyEditing(bool keep);
  // "No fields defined for the current index" when the index has none.
  void SetKeyValues(TKeyIndex index, const std::vector<Variant>& values);
  // The range start (and end, the same) on the leading index fields.
  void SetLinkRanges(const std::vector<Variant>& values);
  // True when the range changed (and the cursor got it).
  bool ApplyKeyRange();
  // True when an active range was cancelled.
  bool ResetKeyRange();
  int IndexFieldCount() const { return indexFieldCount_; }
  // "Field index out of range" outside 0..count-1; "Cannot access index field '%s'" for the
  // record identifier, the record hash or a field the dataset does not show.
  TField* IndexFields(int index);
  void SetIndexFields(int index, const Variant& value);
  // Makes the named index active ("" the primary); 10022 for an unknown name. The range is
  // cancelled and the record buffers are laid out for the new bookmark size and left empty:
  // the caller positions the dataset (First, or a resynchronisation on the record it keeps).
  // A failure to reallocate the buffers closes the dataset.
  void SwitchToIndex(const std::string& indexName);

  // --- searching (tabrafilters.cpp) ---
  bool Locate(std::string_view keyFields, const Variant& keyValues,
              TLocateOptions options) override;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                 std::string_view resultFields) override;

  // --- what the table and query components implement ---
  virtual void ImportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                           const std::vector<std::string>& fieldNames,
                           const std::string& dateFormat, const std::string& timeFormat,
                           char decimalSeparator) = 0;
  virtual void ExportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                           const std::vector<std::string>& fieldNames,
                           const std::string& dateFormat, const std::string& timeFormat,
                           char decimalSeparator) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // An engine error becomes an EUpdateError with its code and the previous error's code;
  // anything else is returned as it is.
  std::exception_ptr PSGetUpdateException(std::exception_ptr e, const EUpdateError* prev);
  bool PSIsSQLSupported() const { return true; }
  void PSReset();

  TTabraDataSetUpdateObject* UpdateObject() const { return updateObject_; }
  void SetUpdateObject(TTabraDataSetUpdateObject* value);

  // --- events ---
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TDataLostEvent OnDataLost;
  TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress,
      OnSaveToStreamProgress;
  TUpdateRecordEvent OnUpdateRecord;
  TCachedUpdateErrorEvent OnCachedUpdateError;

 protected:
  // --- engine reports and data transfer for the table and query components
  // (tabradbdataset.cpp) ---
  // The cursor's progress, log and data-lost callbacks go to this dataset's events of one kind
  // (OnIndexProgress, OnVerifyLog, OnDataLost, ...) until DetachReports; the engine is told to
  // continue unless OnDataLost says otherwise.
  void AttachReports(TDataCursor& cursor, TEngineReport kind);
  static void DetachReports(TDataCursor& cursor);
  // Delimited text into the cursor's table. Columns: with firstLineNames those the first line
  // names; else the named fields (a name the cursor does not know skips its column), or every
  // field in order when none are named. Progress to OnImportProgress. An active dataset is in
  // browse mode first and re-reads its records afterwards, also on failure.
  void ImportFromText(TDataCursor& cursor, const std::string& fileName, char delimiter,
                      bool firstLineNames, const std::vector<std::string>& fieldNames,
                      const std::string& dateFormat, const std::string& timeFormat,
                      char decimalSeparator);
  // The records the cursor sees into a new text file: the named fields (9985 for an unknown
  // name) or all. Progress to OnExportProgress.
  void ExportToText(TDataCursor& cursor, const std::string& fileName, char delimiter,
                    bool firstLineNames, const std::vector<std::string>& fieldNames,
                    const std::string& dateFormat, const std::string& timeFormat,
                    char decimalSeparator);
  // The whole stream (from its start) as a table stream loaded into the cursor's table;
  // progress to OnLoadFromStreamProgress.
  void LoadTableFromStream(TDataCursor& cursor, TStream& stream);
  // The cursor's structure and records as a table stream; the stream is emptied first.
  // Progress to OnSaveToStreamProgress.
  void SaveTableToStream(TDataCursor& cursor, TStream& stream);

  // --- what the table and query components supply ---
  // The cursor to open (see ownership at the top); null: "Error creating table handle".
  virtual TDataCursor* CreateHandle() { return nullptr; }
  // Makes `cursor` the dataset's own (for CreateHandle to return): DestroyHandle frees it.
  TDataCursor* OwnHandle(std::unique_ptr<TDataCursor> cursor);
  // Lets go of the cursor: an own one is closed and freed, a borrowed one forgotten.
  void DestroyHandle();
  // After the buffers are laid out and before the filters are activated (index choice).
  virtual void PrepareCursor() {}
  virtual void ClearFieldDefs();
  virtual void SetFieldDisplayLabels();
  virtual void SetFieldOrigins();

  // --- the framework's record-buffer protocol ---
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  int GetRecordCount() override;
  bool GetCanModify() override { return canModify_; }
  uint8_t* GetCalcArea(TRecordBuffer buffer) override { return buffer + recordSize_; }
  bool GetIsIndexField(TField* field) const override;
  bool FindRecord(bool restart, bool goForward) override;
  void SetFilterText(const std::string& value) override;
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void DoOnNewRecord() override;
  void DoBeforeClose() override;
  int GetNextRecords() override;
  int GetPriorRecords() override;
  void Notification(TComponent* component, TOperation operation) override;

  // Record number and flag of a buffer.
  int32_t& RecNoOf(TRecordBuffer buffer) const;
  // The engine record of the key buffer at index (its record part).
  uint8_t* KeyRecord(TKeyIndex index) { return GetKeyBuffer(index) + 8; }
  // Raises the cursor's error for a non-zero code.
  void CheckEngineCode(int32_t code) const;
  // Marks the framework's position stale and puts the cursor back on the current record.
  void SyncCursor();
  // Reads the active index's field numbers (none for a query's result).
  void ReadIndexDescription();

 private:
  friend class TTabraBlobStream;
  struct TSavedFilters {
    bool Filtered = false;
    bool FiltersActive = false;
    std::string Filter;
    TFilterOptions Options;
    TFilter* ExpressionFilter = nullptr;
    TFilter* CallbackFilter = nullptr;
    double FilterTime = 0;
  };
  void ComputeBufferLayout();
  void ReleasePostedBlobs();
  void AllocateKeyBuffers();
  void InitKeyBuffer(TKeyIndex index);
  // Filters (tabrafilters.cpp).
  void ActivateFilters();
  void DeactivateFilters();
  void SetFiltersActive(bool value);
  TFilter* BuildExpressionFilter(const std::string& text, TFilterOptions options);
  TFilter* BuildCallbackFilter();
  void ReplaceFilter(TFilter*& handle, TFilter* newFilter);
  bool AcceptRecord(const uint8_t* record);
  // The search of Locate and Lookup: true when a record matches; the cursor stands on it and
  // outRecord (when not null) holds it.
  // Runs one transfer through `cursor` with the engine's reports of `kind` attached. On every
  // way out the reports are detached and, when the dataset is open, its position re-found (and
  // its records re-read when `resync`).
  void RunTransfer(TDataCursor& cursor, TEngineReport kind, bool resync,
                   const std::function<void()>& work);
  bool LocateRecord(std::string_view keyFields, const Variant& keyValues,
                    TLocateOptions options, uint8_t* outRecord);
  void ResyncOnFound(bool& found);

  // Filter state.
  bool filtersActive_ = false;
  TFilter* exprFilter_ = nullptr;      // the cursor's; see the ownership note
  TFilter* callbackFilter_ = nullptr;  // the cursor's
  TRecordBuffer filterRecord_ = nullptr;  // the buffer OnFilterRecord and Locate look at
  double filterTime_ = 0;
  TSavedFilters saved_;
  std::vector<uint8_t> filterScratch_;  // record given to OnFilterRecord by the engine
  std::vector<uint8_t> searchRecord_;   // the search record of Locate and Lookup
  // Active index description: field numbers in key order (-1 RecordID, -2 RecordHash).
  std::array<int16_t, TABRA_MAX_INDEX_FIELDS> indexFields_{};
  int32_t indexFieldCount_ = 0;
  bool canModify_ = false;
  std::vector<uint8_t> oldBuffer_;
  std::array<std::vector<uint8_t>, 6> keyBuffers_;
  std::array<std::vector<uint8_t>, 6> savedKeyBuffers_;
  int keyBeingEdited_ = -1;
  int32_t recordSize_ = 0;
  int32_t recInfoOffset_ = 0;
  int32_t bookmarkOffset_ = 0;
  int32_t bufferSize_ = 0;
  bool autoDisplayLabels_ = false;
  bool copyOnAppend_ = false;
  int32_t readAhead_ = 1;
  TTabraDataSetUpdateObject* updateObject_ = nullptr;  // not owned; free-notified
  std::unique_ptr<TDataCursor> ownedCursor_;  // cursor_ when the dataset opened it itself
};

}  // namespace tb
