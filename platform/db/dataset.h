// TDataSet: records shown through fields, a state machine, a ring of record buffers, and the
// notifications that data sources pass to grids and edits.
//
// A concrete dataset (the engine's tables and queries, the in-memory dataset of the tests)
// implements the record-buffer protocol below: it allocates and frees record buffers, fetches
// the current / next / prior record into one, positions on the first or last record or on a
// bookmark, posts, deletes and moves field values between its buffers and the fields. TDataSet
// does the rest: states, the buffer ring and its resynchronisation, BOF / EOF, events in their
// order, calculated and look-up fields, error events with their retry action, and the data-link
// notifications (with DisableControls counting).
//
// Buffers: Buffers(0 .. BufferCount()-1) hold the records around the current one (a grid asks
// for more through its data link's BufferCount); BufferedRecords() of them are filled and
// ActiveRecord() is the current one. One more buffer, TempBuffer(), is scratch space
// (Locate / Lookup / calculated look-ups); CalcBuffer() is the buffer OnCalcFields works on.
// Buffers are owned by the dataset and freed through FreeRecordBuffer while the concrete
// dataset still exists: a concrete dataset's destructor must call Destroying() first.
//
// Events fire in this order (an exception in a Before event leaves the state as it was):
//   Open:   BeforeOpen, (OpenCursor, first records), AfterOpen, AfterScroll when not empty
//   Close:  BeforeClose, (CloseCursor), AfterClose
//   Insert/Append: BeforeInsert, BeforeScroll, (new buffer), OnNewRecord, AfterInsert,
//           AfterScroll
//   Edit:   BeforeEdit, (InternalEdit), AfterEdit
//   Post:   (UpdateRecord), BeforePost, (CheckRequiredFields, InternalPost), AfterPost
//   Cancel: BeforeCancel, (InternalCancel), AfterCancel
//   Delete: BeforeDelete, BeforeScroll, (InternalDelete), AfterDelete, AfterScroll
//   MoveBy, Next, Prior: BeforeScroll, (move), AfterScroll only when the position changed
//   First, Last, GotoBookmark, Locate (found): BeforeScroll, (move), AfterScroll
// A failing InternalEdit / InternalPost / InternalDelete with an EDatabaseError asks
// OnEditError / OnPostError / OnDeleteError: daFail re-raises, daAbort raises EAbort (silent),
// daRetry tries again.
//
// Ownership: TDataSet owns its FieldDefs, its default fields (created at open when no
// persistent field was declared) and its buffers. Persistent fields belong to their owner
// (field.h). Data sources are not owned: each tells the dataset when it goes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/classes.h"
#include "platform/db/dbdefs.h"
#include "platform/db/dberror.h"
#include "platform/db/dbtypes.h"
#include "platform/db/field.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/variant.h"

namespace tb {

class TDataSet;
class TDataSource;

using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet& dataSet, EDatabaseError& e, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

// The application's exception handler (the user-interface layer installs one that shows the
// message); used by TDataSet::InternalHandleException. Install it once at start-up, before
// other threads run; an empty function removes it.
void SetApplicationExceptionHandler(std::function<void(std::exception_ptr)> handler);

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  // Unbinds persistent fields, frees default fields, detaches data sources. The dataset must
  // be closed by then (Destroying()).
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // --- opening and state ---
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // Active and neither a record nor an inserted one is shown.
  bool IsEmpty() const;
  bool Modified() const { return modified_; }
  // Not read-only and the concrete dataset allows changes (GetCanModify).
  bool CanModify() { return GetCanModify(); }

  // --- navigation (each checks browse mode first, posting a pending edit) ---
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves up to distance records; the number actually moved.
  int MoveBy(int distance);
  // Re-reads the buffers around the current record.
  void Refresh();
  void Resync(TResyncModes mode);

  // --- record operations ---
  void Append();
  void Insert();
  // On an empty dataset Edit appends instead.
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Posts a pending edit or insert (a set-key edit ends); "Cannot perform this operation on a
  // closed dataset" when inactive.
  void CheckBrowseMode();
  // Asks the data links to write their controls' values into the fields (deUpdateRecord).
  void UpdateRecord();
  // Sets every field of the record being edited to null.
  void ClearFields();
  // Append / Insert a record from values in field order (Null leaves a field null), then post.
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);

  // --- bookmarks ---
  // The current record's bookmark (empty on an empty dataset).
  TBookmark GetBookmark();
  // Positions on it (BeforeScroll, AfterScroll); "Record not found" when the record is gone.
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0, 1; an empty bookmark sorts after a present one (absent second: -1, absent first: 1).
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  int GetBookmarkSize() const { return bookmarkSize_; }

  // --- counts and positions ---
  int RecordCount() { return GetRecordCount(); }
  // 1-based position of the current record, -1 when unknown.
  int RecNo() { return GetRecNo(); }
  // Moves to the record of that 1-based position (BeforeScroll / AfterScroll); base: nothing.
  virtual void SetRecNo(int value) { (void)value; }
  virtual bool IsSequenced() { return true; }

  // --- controls (data links) ---
  // Counted: notifications to data links stop until the matching EnableControls; the last
  // EnableControls sends one deDataSetChange (and deUpdateState when the state changed).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Grids ask for more buffers through their data links.
  int BufferCount() const { return bufferCount_; }
  // Block reads: n > 0 fills n buffers per step and walks in dsBlockRead without telling the
  // data links; 0 returns to browsing on the record reached.
  int BlockReadSize() const { return blockReadSize_; }
  virtual void SetBlockReadSize(int value);
  // The data source this dataset follows (master / parameters), none by default.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when this dataset or one it follows feeds source (circular links are refused).
  bool IsLinkedTo(const TDataSource* source) const;

  // --- fields ---
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  // Value of one field, or of several separated by ";" as an array.
  Variant FieldValues(std::string_view names) const;
  void SetFieldValues(std::string_view names, const Variant& values);
  TFieldDefs& FieldDefs() { return *fieldDefs_; }
  // True while the fields were created by the dataset at open (no persistent ones declared).
  bool DefaultFields() const { return defaultFields_; }
  // Field definitions brought up to date from the dataset (opening the cursor for information
  // only when closed).
  void InitFieldDefs();
  // Every field of the list "A;B;C" (case-insensitive), "Field '%s' not found" otherwise.
  std::vector<TField*> GetFieldList(std::string_view fieldNames) const;
  const TFormatSettings& FormatSettings() const { return formatSettings_; }
  void SetFormatSettings(const TFormatSettings& fs) { formatSettings_ = fs; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool value) { autoCalcFields_ = value; }

  // --- searching ---
  // Base: scans from the first record with the fields' values (case-insensitive and partial
  // by options); keeps the position when not found. The engine's datasets search by index.
  virtual bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  // The result fields (";"-separated: an array) of the first record matching, Null when none;
  // the current record does not move.
  virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }

  // --- filtering (applied by the concrete dataset) ---
  const std::string& Filter() const { return filterText_; }
  void SetFilter(const std::string& value) { SetFilterText(value); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions value);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& value);

  // --- field data (record-buffer protocol, public as fields and streams call it) ---
  // Reads field's value for the current state into buffer (field.h formats); False when null.
  // A null buffer only asks whether the value is null.
  // Base: calculated and look-up fields from CalcBuffer()/ActiveBuffer()'s calculated area as
  // the concrete dataset lays it out (GetCalcArea); data fields: False.
  virtual bool GetFieldData(TField* field, void* buffer);
  // Writes it. Base: calculated and look-up fields into the calculated area in dsCalcFields /
  // dsInternalCalc / dsEdit / dsInsert; anything else raises "Dataset not in edit or insert
  // mode". Concrete datasets write data fields and then call DataEvent(deFieldChange, field)
  // outside dsCalcFields, dsFilter and dsNewValue.
  virtual void SetFieldData(TField* field, const void* buffer);
  // BLOB access; base raises "Field '%s' has no BLOB stream".
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Whole BLOB into buffer (grown when shorter); its length. Base reads CreateBlobStream.
  virtual int GetBlobFieldData(int fieldNo, TBlobByteData& buffer);
  // Fills buffer with the current record as stored; False when none. Base: False.
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  // Old / current / new values of a field (dsOldValue / dsCurValue / dsNewValue temporarily).
  virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
  virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);
  // The buffer fields read and write in the current state; null when none.
  virtual TRecordBuffer GetActiveRecBuf();

  // Notifies the data sources (suppressed while controls are disabled). info: the field for
  // deFieldChange / deFocusControl, the distance for deDataSetScroll.
  void DataEvent(TDataEvent event, intptr_t info = 0);

  // --- events ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // Closes without events; a concrete dataset's destructor calls it first.
  void Destroying();

 protected:
  // ===== Record-buffer protocol: what a concrete dataset implements =====
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  // Fetches the current / next / prior record into buffer (also its bookmark and flag, and
  // calculated fields through GetCalcFields). grBOF / grEOF at the ends; grError raises when
  // doCheck is set.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
  // Positions the cursor before the first / after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  // Positions the cursor on the record of buffer.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  // Fills a new record's buffer (null fields, defaults).
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // Writes the active buffer: a change in dsEdit, a new record in dsInsert.
  virtual void InternalPost();
  // Adds buffer as a record (AppendRecord / InsertRecord of old-style callers).
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual bool IsCursorOpen() const = 0;
  // Base: nothing; concrete datasets lock or save the record.
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  // Called inside a catch block for an exception that must not end the operation (a filter
  // handler's): hands it to the application's handler (SetApplicationExceptionHandler), or
  // rethrows it when none is installed. Outside a catch block it does nothing.
  virtual void InternalHandleException();
  virtual int GetRecordCount();  // base: -1
  virtual int GetRecNo() { return -1; }
  virtual bool GetCanModify() { return true; }
  // Where the calculated fields of a record buffer live (presence byte at field->Offset()).
  // Base: null (no calculated fields supported).
  virtual uint8_t* GetCalcArea(TRecordBuffer buffer) { (void)buffer; return nullptr; }
  // Clears the calculated area of a buffer.
  virtual void ClearCalcFields(TRecordBuffer buffer);
  // Computes the calculated and look-up fields of buffer (dsCalcFields); called by the concrete
  // dataset's GetRecord and by Post.
  void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  virtual void DoOnCalcFields();
  // Search with Filter / OnFilterRecord; base: False.
  virtual bool FindRecord(bool restart, bool goForward);
  virtual void SetFilterText(const std::string& value);
  // Index fields of the active index; base: False.
  virtual bool GetIsIndexField(TField* field) const;
  virtual TFieldClass GetFieldClass(TFieldType type) const { return DefaultFieldClass(type); }
  // The index definitions, when the dataset has them (TIndexDefs::Update).
  virtual void UpdateIndexDefs() {}

  // ===== Framework steps that concrete datasets extend =====
  // OpenCursor: InternalOpen (and, for an information query, only the field definitions).
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void DoOnNewRecord();
  virtual void DoBeforeOpen(), DoAfterOpen(), DoBeforeClose(), DoAfterClose();
  virtual void DoBeforeInsert(), DoAfterInsert(), DoBeforeEdit(), DoAfterEdit();
  virtual void DoBeforePost(), DoAfterPost(), DoBeforeCancel(), DoAfterCancel();
  virtual void DoBeforeDelete(), DoAfterDelete(), DoBeforeScroll(), DoAfterScroll();
  virtual void DoBeforeRefresh(), DoAfterRefresh();
  // Buffer filling; return counts / success.
  virtual int GetNextRecords();
  virtual int GetPriorRecords();
  virtual bool GetNextRecord();
  virtual bool GetPriorRecord();
  virtual void SetBufferCount(int value);
  // Fields: creating default ones from FieldDefs, binding (FieldNo from FieldDefs, offsets of
  // calculated fields, CalcFieldsSize), and freeing default ones.
  virtual void CreateFields();
  void DestroyFields();
  virtual void BindFields(bool binding);
  // Required fields without a value raise "Field '%s' must have a value".
  void CheckRequiredFields();
  void CheckActive() const;
  void CheckInactive() const;
  // Raises "Cannot modify a read-only dataset" unless CanModify.
  void CheckCanModify();
  // The cursor position no longer matches CurrentRecord (next read re-synchronises).
  void CursorPosChanged() { currentRecord_ = -1; }
  void SetState(TDataSetState value);
  // Temporary states for calculations and filters; RestoreState returns to the saved one.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void SetModified(bool value) { modified_ = value; }
  // The filter properties and the found flag stored without acting on them: for concrete
  // datasets whose overrides of the setters apply filters themselves.
  void StoreFiltered(bool value) { filtered_ = value; }
  void StoreFilterText(const std::string& value) { filterText_ = value; }
  void StoreFilterOptions(TFilterOptions value) { filterOptions_ = value; }
  void StoreOnFilterRecord(const TFilterRecordEvent& value) { onFilterRecord_ = value; }
  void SetFound(bool value) { found_ = value; }
  void SetBookmarkSize(int value) { bookmarkSize_ = value; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  // Ring access.
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  // The buffer after the filled ones (spare slot of the ring): scratch space between operations.
  TRecordBuffer TempBuffer() const;
  TRecordBuffer Buffers(int index) const { return buffers_.at(static_cast<size_t>(index)); }
  int BufferedRecords() const { return recordCount_; }
  int ActiveRecord() const { return activeRecord_; }
  int CurrentRecord() const { return currentRecord_; }
  void SetCurrentRecord(int index);
  void UpdateCursorPos();
  void ClearBuffers();
  // Frees every record buffer and allocates BufferCount() + 1 again through AllocRecordBuffer,
  // for a dataset whose record layout changed while open; the ring is empty afterwards.
  void ReallocateBuffers();
  // Calculated-area helpers for concrete datasets: read / write one field at its offset.
  static bool ReadCalcField(const uint8_t* calcArea, const TField* field, void* dest);
  static void WriteCalcField(uint8_t* calcArea, const TField* field, const void* source);
  void Notification(TComponent* component, TOperation operation) override;
  // After reading from a stored form: opens when Active was read as True.
  void Loaded() override;

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TFieldDef;
  friend class TIndexDefs;
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void UpdateBufferCount();
  void AllocateBuffers(int count);
  void FreeBuffers();
  void ActivateBuffers();
  void MoveBuffer(int curIndex, int newIndex);
  void DoInternalOpen();
  void DoInternalClose();
  void BeginInsertAppend();
  void EndInsertAppend();
  // Runs op; on an EDatabaseError asks event for the action (retry loops).
  void CheckOperation(void (TDataSet::*op)(), const TDataSetErrorEvent& event);
  void CalculateLookupField(TField* field);
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void AddRecordFromValues(const std::vector<Variant>& values, bool append);
  bool LocateScan(std::string_view keyFields, const Variant& keyValues, TLocateOptions options,
                  bool keepPosition);

  TDataSetState state_ = dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool defaultFields_ = false;
  bool autoCalcFields_ = true;
  bool filtered_ = false;
  bool internalCalcFields_ = false;
  std::string filterText_;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
  TFormatSettings formatSettings_ = DefaultFormatSettings();
  TFields fields_{this};
  std::unique_ptr<TFieldDefs> fieldDefs_;
  std::vector<TDataSource*> dataSources_;  // not owned; each removes itself when destroyed
  // The ring: bufferCount_ record buffers then the temporary one; all from AllocRecordBuffer.
  std::vector<TRecordBuffer> buffers_;
  int bufferCount_ = 0;
  int recordCount_ = 0;     // filled buffers
  int activeRecord_ = 0;    // index of the current record's buffer
  int currentRecord_ = -1;  // buffer the cursor is on, -1 unknown
  TRecordBuffer calcBuffer_ = nullptr;  // the buffer OnCalcFields works on (borrowed)
  int bookmarkSize_ = 0;
  int calcFieldsSize_ = 0;
  int blockReadSize_ = 0;
  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  bool destroying_ = false;
  bool streamedActive_ = false;  // Active as read from a stored form, applied by Loaded
  int lastShift_ = 0;  // buffer-index shift of the filled records during one move (links follow)
  bool internalOpenComplete_ = false;
};

}  // namespace tb
