// The dataset core's records: opening and closing, buffers, field values, fetching, editing,
// bookmarks and counts. Filters, keys, ranges and locating are in tabrafilters.cpp.
#include "engine/components/tabradataset.h"

#include <algorithm>
#include <cstring>

#include "engine/components/tabrablobstream.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabratypes.h"
#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/filter.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// The engine component's FilterRecordCounts (True: counts see ranges and filters).
bool FilterRecordCounts() { return DefaultEngine().FilterRecordCounts(); }

// Internally calculated fields count as data fields here: they are read through the cursor, while
// SetFieldData makes its own exception for them.
bool IsDataField(const TField* field) {
  return field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup;
}

// The dataset's read-ahead count, and its cursor's with it.
void SetReadAhead(int32_t& readAhead, TDataCursor* cursor, int32_t count) {
  // The dataset's own count is set even without a cursor; OpenCursor hands it to the cursor later.
  readAhead = count;
  if (cursor != nullptr) cursor->RemoteReadAhead = count;
}

}  // namespace

// ---------------------------------------------------------------- TTabraBaseDataSet

void TTabraBaseDataSet::AddFieldDef(const TFieldDefinition& definition, int32_t position) {
  // A type the framework has no match for leaves the field out without an error. The other fields
  // keep their numbers, as the position comes from the caller.
  const TFieldType type = EngineToFieldType(definition.DataType, definition.SubType);
  if (type == ftUnknown) return;
  int size = 0;
  // What Size means depends on the type: length for strings and bytes, number of decimals for BCD.
  // The remaining types get 0.
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftBytes:
    case ftVarBytes:
      size = definition.Size;
      break;
    case ftBCD:
      size = definition.Scale;
      break;
    default:
      break;
  }
  InCollectionUpdate(&FieldDefs(), [&] {
    TFieldDef* def = FieldDefs().AddFieldDef();
    def->SetName(definition.Name.Get());
    def->SetDataType(type);
    def->SetSize(size);
    // An auto-increment field is not marked required even if the engine's definition is, so that
    // the user is not asked for a number the table supplies.
    def->SetRequired(definition.Required != 0 && type != ftAutoInc);
    def->SetFieldNo(position);
  });
}

// Answers whether the field has a value and, if a buffer is given, fills it. With a null buffer,
// or for a BLOB field, only the null state is asked for and nothing is copied.
bool TTabraBaseDataSet::ReadEngineField(const TField& field, const uint8_t* record,
                                        void* buffer) const {
  bool isNull = true;
  void* value = buffer;
  if (buffer == nullptr || field.IsBlob()) {
    value = nullptr;
  } else if (field.DataType() == ftWideString) {
    // Cleared over its full size first, so that a shorter text is followed by zeros and not by
    // what the buffer held before.
    std::memset(buffer, 0, static_cast<size_t>(field.DataSize()));
  } else if (field.DataType() == ftVarBytes) {
    // The framework keeps a length in front of the bytes; the engine stores the bytes alone.
    const uint16_t length = static_cast<uint16_t>(field.Size());
    std::memcpy(buffer, &length, sizeof length);
    value = static_cast<uint8_t*>(buffer) + 2;
  }
  // Reading, writing and BLOB access all ask UsesTableFields, so that one field number means the
  // same field in each of them. A new access path must do likewise.
  if (UsesTableFields())
    cursor_->GetTableField(field.FieldNo(), record, isNull, value);
  else
    cursor_->GetField(field.FieldNo(), record, isNull, value);
  return !isNull;
}

// The counterpart of ReadEngineField. A null buffer is passed on as a null value pointer, which
// stands for clearing the field.
void TTabraBaseDataSet::WriteEngineField(const TField& field, uint8_t* record,
                                         const void* buffer) {
  const void* value = buffer;
  // The null test must come before the two length bytes are skipped; null plus 2 would no longer
  // look like null to the cursor.
  if (buffer != nullptr && field.DataType() == ftVarBytes)
    value = static_cast<const uint8_t*>(buffer) + 2;
  if (UsesTableFields())
    cursor_->SetTableField(field.FieldNo(), record, false, value);
  else
    cursor_->SetField(field.FieldNo(), record, false, false, value);
}

std::unique_ptr<TStream> TTabraBaseDataSet::CreateBlobStream(TField* field,
                                                             TBlobStreamMode mode) {
  if (!field->IsBlob()) DatabaseErrorFmt(SBlobStreamUnsupported, field->DisplayName(), this);
  return std::make_unique<TTabraBlobStream>(*field, mode);
}

// Returns the BLOB's size, or 0 without a record. The buffer grows but does not shrink: with 100
// bytes and a BLOB of 40 it stays at 100, so callers must go by the returned size.
int TTabraBaseDataSet::GetBlobFieldData(int fieldNo, TBlobByteData& buffer) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (rec == nullptr || cursor_ == nullptr) return 0;
  const bool tableFields = UsesTableFields();
  const int32_t size = cursor_->OpenBlob(fieldNo, rec, BlobModeRead, tableFields, false, false);
  // Set up after OpenBlob has succeeded, so a failed open frees nothing, while a failure in
  // GetBlob still releases the BLOB.
  auto release = ScopeExit([&] { cursor_->FreeBlob(fieldNo, rec, tableFields, false); });
  if (size > 0) {
    if (buffer.size() < static_cast<size_t>(size)) buffer.resize(static_cast<size_t>(size));
    cursor_->GetBlob(fieldNo, rec, tableFields, 0, size, buffer.data());
  }
  return size;
}

void TTabraBaseDataSet::CloseBlob(TField* field) {
  TRecordBuffer rec = GetActiveRecBuf();
  if (rec != nullptr && cursor_ != nullptr && field->FieldNo() > 0)
    cursor_->FreeBlob(field->FieldNo(), rec, UsesTableFields(), false);
}

bool TTabraBaseDataSet::IsBlobModified(const TField& field) const {
  // Fields are remembered by address. The list must therefore be emptied before fields are
  // destroyed, as InternalClose does.
  return std::find(modifiedBlobs_.begin(), modifiedBlobs_.end(), &field) != modifiedBlobs_.end();
}

void TTabraBaseDataSet::MarkBlobModified(const TField& field) {
  if (!IsBlobModified(field)) modifiedBlobs_.push_back(&field);
}

// ---------------------------------------------------------------- construction

TTabraDataSet::TTabraDataSet(TComponent* owner) : TTabraBaseDataSet(owner) {}

TTabraDataSet::~TTabraDataSet() {
  // Undoes the link on both sides while the dataset is still whole; otherwise the update object
  // would keep a pointer to a dataset that is gone.
  SetUpdateObject(nullptr);
  Destroying();
}

void TTabraDataSet::SetAutoDisplayLabels(bool value) {
  autoDisplayLabels_ = value;
  // Has an effect at once only on an open dataset; a closed one gets its labels in InternalOpen.
  // Switching off leaves labels already set as they are.
  if (value && cursor_ != nullptr) SetFieldDisplayLabels();
}

// Keeps a link that both sides know about: an update object serves one dataset at a time, and each
// points to the other. The old object is released before the new one is taken.
void TTabraDataSet::SetUpdateObject(TTabraDataSetUpdateObject* value) {
  if (value == updateObject_) return;
  if (updateObject_ != nullptr) {
    // The old object may meanwhile point to another dataset, and that link must not be cut.
    if (updateObject_->GetDataSet() == this) updateObject_->SetDataSet(nullptr);
    updateObject_->RemoveFreeNotification(this);
  }
  updateObject_ = value;
  if (value == nullptr) return;
  // The former dataset has to let go before the object is pointed here. Afterwards GetDataSet
  // would answer this dataset, and the other would keep its stale pointer unnoticed.
  if (TTabraDataSet* other = value->GetDataSet(); other != nullptr && other != this)
    other->SetUpdateObject(nullptr);
  value->SetDataSet(this);
  // Asks to be told when the object is destroyed; Notification then clears the pointer.
  value->FreeNotification(this);
}

void TTabraDataSet::Notification(TComponent* component, TOperation operation) {
  TTabraBaseDataSet::Notification(component, operation);
  // Only the pointer is cleared. The object is being destroyed, so SetUpdateObject, which calls
  // into it, must not be used here.
  if (operation == opRemove && component == updateObject_) updateObject_ = nullptr;
}

// ---------------------------------------------------------------- opening and closing

void TTabraDataSet::OpenCursor(bool infoQuery) {
  // A cursor that is already there is used again.
  if (cursor_ == nullptr) {
    cursor_ = CreateHandle();
    if (cursor_ == nullptr) DatabaseError(SErrorCreatingHandle, this);
  }
  // The count may have been changed while there was no cursor to take it.
  cursor_->RemoteReadAhead = readAhead_;
  if (!infoQuery) return;
  // Definitions only: the dataset stays closed, so the cursor goes again.
  auto release = ScopeExit([this] {
    // The plain pointer is cleared together with the owned cursor, also when reading the
    // definitions throws.
    DestroyHandle();
    cursor_ = nullptr;
  });
  InternalInitFieldDefs();
}

void TTabraDataSet::CloseCursor() {
  // The base class goes first: InternalClose still drops the filters through cursor_, so the
  // cursor must be there until then.
  TTabraBaseDataSet::CloseCursor();
  if (cursor_ != nullptr) {
    DestroyHandle();
    cursor_ = nullptr;
  }
}

// Ownership stays in ownedCursor_; the plain pointer returned is what cursor_ holds. DestroyHandle
// must be followed by clearing cursor_, or it would point to a deleted cursor.
TDataCursor* TTabraDataSet::OwnHandle(std::unique_ptr<TDataCursor> cursor) {
  ownedCursor_ = std::move(cursor);
  return ownedCursor_.get();
}

void TTabraDataSet::DestroyHandle() {
  // The member is emptied before Close runs, so a second call finds nothing to do, and the cursor
  // is deleted even if Close throws. A cursor this dataset does not own is not closed here.
  std::unique_ptr<TDataCursor> owned = std::move(ownedCursor_);
  if (owned != nullptr) owned->Close(true);
}

void TTabraDataSet::ClearFieldDefs() { FieldDefs().Clear(); }

void TTabraDataSet::InternalInitFieldDefs() {
  InCollectionUpdate(&FieldDefs(), [&] {
    ClearFieldDefs();
    // Positions count from 1. Hidden fields are skipped but still use up their position: with the
    // second of three fields hidden, the definitions get numbers 1 and 3.
    for (int32_t position = 1; position <= cursor_->GetFieldCount(); ++position) {
      const TFieldDefinition& def = *cursor_->GetFieldDefByPosition(position);
      if (def.Hidden != 0) continue;
      // In field number mode the cursor is addressed by the field's own number instead of its
      // position.
      AddFieldDef(def, cursor_->FieldNumberMode ? int32_t(def.FieldNo) : position);
    }
  });
  FieldDefs().SetUpdated(true);
}

void TTabraDataSet::SetFieldDisplayLabels() {
  if (!autoDisplayLabels_ || cursor_ == nullptr) return;
  for (TField* f : Fields()) {
    // Calculated and lookup fields, and fields not bound to a column, have no definition in the
    // engine to ask for.
    if (!IsDataField(f) || f->FieldNo() <= 0) continue;
    const std::string description = cursor_->GetFieldDef(f->FieldNo())->Description.Get();
    // An empty description keeps the label the field already has.
    if (!description.empty()) f->SetDisplayLabel(description);
  }
}

void TTabraDataSet::SetFieldOrigins() {
  for (TField* f : Fields())
    if (IsDataField(f) && f->FieldNo() > 0)
      f->SetOrigin(cursor_->GetFieldDef(f->FieldNo())->Origin.Get());
}

// A record buffer holds, in this order, the engine's record, the calculated fields, the record
// number with the bookmark flag, and the bookmark. With a record of 101 bytes, 10 of calculated
// fields and a bookmark of 8, the number is at 112, the bookmark at 117 and the whole is 125
// bytes.
void TTabraDataSet::ComputeBufferLayout() {
  // The record's number is read in place (RecNoOf): keep it on a 4-byte boundary whatever
  // the sizes of the record and of the calculated fields before it.
  recInfoOffset_ = (recordSize_ + CalcFieldsSize() + 3) & ~3;
  // Four bytes of record number and one of bookmark flag; GetBookmarkFlag relies on the flag
  // coming right after the number.
  bookmarkOffset_ = recInfoOffset_ + 5;
  bufferSize_ = bookmarkOffset_ + GetBookmarkSize();
}

// The order counts: fields are created and bound before labels and origins look at their numbers,
// and the layout is worked out before anything is allocated by bufferSize_. Filters are activated
// last, before the cursor is put at the start.
void TTabraDataSet::InternalOpen() {
  recordSize_ = cursor_->GetRecordSize();
  SetBookmarkSize(cursor_->GetBookmarkSize());
  // The engine may have opened the table read-only (a read-only file).
  canModify_ = !cursor_->ReadOnly;
  FieldDefs().SetUpdated(false);
  InternalInitFieldDefs();
  ReadIndexDescription();
  // Fields the user has defined are kept and only bound.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetFieldDisplayLabels();
  SetFieldOrigins();
  ComputeBufferLayout();
  oldBuffer_.assign(static_cast<size_t>(bufferSize_), 0);
  AllocateKeyBuffers();
  PrepareCursor();
  if (Filtered()) ActivateFilters();
  cursor_->SetToBegin();
}

void TTabraDataSet::InternalClose() {
  // The filters are the cursor's; a query's cursor outlives this dataset, so they go now.
  for (TFilter** handle : {&exprFilter_, &callbackFilter_}) {
    // A cursor that is already closed is not asked to drop a filter, but the handle is cleared in
    // either case.
    if (*handle != nullptr && cursor_ != nullptr && cursor_->IsOpen()) cursor_->DropFilter(*handle);
    *handle = nullptr;
  }
  filtersActive_ = false;
  filterTime_ = 0;
  saved_ = {};
  for (auto& b : keyBuffers_) b.clear();
  for (auto& b : savedKeyBuffers_) b.clear();
  keyBeingEdited_ = -1;
  oldBuffer_.clear();
  // Must come before the fields are destroyed below, because the list holds their addresses.
  ClearModifiedBlobs();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  indexFieldCount_ = 0;
  canModify_ = false;
}

void TTabraDataSet::DoBeforeClose() {
  // A pending edit, insert or key entry is given up before the base class goes on, while cursor
  // and buffers are still there for Cancel to use.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
  TTabraBaseDataSet::DoBeforeClose();
}

// ---------------------------------------------------------------- buffers

TRecordBuffer TTabraDataSet::AllocRecordBuffer() {
  // The empty parentheses clear the buffer, so a new one starts with record number 0. The size is
  // the one found when the dataset was opened.
  return new uint8_t[static_cast<size_t>(bufferSize_)]();
}

void TTabraDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

// Returns a reference into the buffer, used both to read the number and to set it. It relies on
// the 4-byte boundary kept by ComputeBufferLayout.
int32_t& TTabraDataSet::RecNoOf(TRecordBuffer buffer) const {
  return *reinterpret_cast<int32_t*>(buffer + recInfoOffset_);
}

void TTabraDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + bookmarkOffset_, static_cast<size_t>(GetBookmarkSize()));
}

void TTabraDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + bookmarkOffset_, data, static_cast<size_t>(GetBookmarkSize()));
}

TBookmarkFlag TTabraDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[recInfoOffset_ + 4]);
}

void TTabraDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  buffer[recInfoOffset_ + 4] = static_cast<uint8_t>(value);
}

// Decides which buffer field values come from and go to in the present state. Null means that
// there is no record: reads then give null values, and SetFieldData refuses.
TRecordBuffer TTabraDataSet::GetActiveRecBuf() {
  switch (State()) {
    case dsSetKey:
      return keyBeingEdited_ < 0 ? nullptr : KeyRecord(static_cast<TKeyIndex>(keyBeingEdited_));
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return filterRecord_;
    case dsOldValue:
      return oldBuffer_.empty() ? nullptr : oldBuffer_.data();
    case dsEdit: case dsInsert: case dsNewValue:
      return ActiveBuffer();
    case dsCurValue: case dsInternalCalc: case dsOpening:
      // These states have no record buffer of their own here, so fields read as null.
      return nullptr;
    default:
      // The active buffer of an empty dataset holds no record and must not be read.
      return IsEmpty() ? nullptr : ActiveBuffer();
  }
}

// ---------------------------------------------------------------- field values

bool TTabraDataSet::GetFieldData(TField* field, void* buffer) {
  // Calculated and lookup values lie behind the engine's record in the buffer, so the cursor is
  // not asked for them. In states not listed here they read as null.
  if (!IsDataField(field)) {
    switch (State()) {
      case dsBrowse: case dsEdit: case dsInsert: case dsCalcFields: case dsBlockRead: {
        TRecordBuffer rec = GetActiveRecBuf();
        return rec != nullptr && ReadCalcField(GetCalcArea(rec), field, buffer);
      }
      default:
        return false;
    }
  }
  if (field->FieldNo() <= 0 || cursor_ == nullptr) return false;
  TRecordBuffer rec = GetActiveRecBuf();
  return rec != nullptr && ReadEngineField(*field, rec, buffer);
}

void TTabraDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (!dsWriteModes.Contains(state)) DatabaseError(STableNotEditing, this);
  // While a key is entered, only fields of the index may be set. Without a known index, when
  // indexFieldCount_ is 0, the one fields refused are those with a negative number.
  if (state == dsSetKey &&
      (field->FieldNo() < 0 || (indexFieldCount_ > 0 && !GetIsIndexField(field))))
    DatabaseErrorFmt(SFieldNotInIndex, field->DisplayName(), this);
  TRecordBuffer rec = GetActiveRecBuf();
  if (rec == nullptr) DatabaseError(STableNotEditing, this);
  const bool dataField = IsDataField(field);
  if (!dataField) {
    WriteCalcField(GetCalcArea(rec), field, buffer);
  } else {
    // While calculated fields are being worked out, only those may be written, not the record they
    // are computed from.
    if (state == dsCalcFields) DatabaseError(STableNotEditing, this);
    // A read-only field may still be given a value for a key or a filter, as neither changes the
    // record.
    if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, field->DisplayName(), this);
    // Validated before it is written, so a refused value does not reach the record.
    field->Validate(buffer);
    // An internally calculated field is validated, but its value is not written into the record.
    if (field->FieldKind() != fkInternalCalc) WriteEngineField(*field, rec, buffer);
  }
  // No change event in these states: the user's record has not been edited, and an event would
  // make controls react to a passing value.
  if (state == dsCalcFields || state == dsFilter || state == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  // Expression columns of a live result follow the fields they are computed from.
  if (dataField && cursor_->HasComputedFields) {
    for (TField* f : Fields()) {
      if (f == field || !IsDataField(f) || f->FieldNo() <= 0) continue;
      if (cursor_->GetFieldDef(f->FieldNo())->Calculated != 0)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(f));
    }
  }
}

void TTabraDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
  // The old value is the image kept for comparison while editing; it can be read but not set.
  if (state == dsOldValue) DatabaseErrorFmt(SFieldReadOnly, field->DisplayName(), this);
  TTabraBaseDataSet::SetStateFieldValue(state, field, value);
}

bool TTabraDataSet::GetIsIndexField(TField* field) const {
  if (field->FieldNo() <= 0) return false;
  // indexFields_ holds field numbers, and only its first indexFieldCount_ entries count.
  for (int32_t i = 0; i < indexFieldCount_; ++i)
    if (indexFields_[static_cast<size_t>(i)] == field->FieldNo()) return true;
  return false;
}

// ---------------------------------------------------------------- fetching

void TTabraDataSet::CheckEngineCode(int32_t code) const {
  if (code != 0) cursor_->CheckError(code);
}

// Reads one record into the buffer and turns the cursor's answer into the framework's result.
// Besides the record, it fills in the number, flag, calculated fields and bookmark that travel
// with it.
TGetResult TTabraDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  if (cursor_ == nullptr) return grError;
  int32_t code = 0;
  std::exception_ptr failure;
  try {
    switch (mode) {
      case gmCurrent: code = cursor_->GetCurrentRecord(buffer, false); break;
      case gmNext: code = cursor_->GetNextRecord(buffer); break;
      case gmPrior: code = cursor_->GetPriorRecord(buffer); break;
    }
  } catch (...) {
    // An exception is reduced to its code, so that an end of table takes the same path whether it
    // is thrown or returned.
    failure = std::current_exception();
    code = GetErrorCode(failure);
  }
  switch (code) {
    case 0:
      RecNoOf(buffer) = cursor_->GetRecNo();
      SetBookmarkFlag(buffer, bfCurrent);
      GetCalcFields(buffer);
      cursor_->GetBookmark(buffer + bookmarkOffset_);
      return grOK;
    case TABRA_BOF:
      // The number is stored at the ends too, so that RecNoOf does not read one left over from the
      // buffer's last record.
      RecNoOf(buffer) = cursor_->GetRecNo();
      return grBOF;
    case TABRA_EOF:
      RecNoOf(buffer) = cursor_->GetRecNo();
      return grEOF;
    default:
      if (code == TABRA_NOCURRREC) RecNoOf(buffer) = cursor_->GetRecNo();
      // Without doCheck the failure is not raised, and the caller learns of it only by grError.
      if (doCheck) {
        // The original exception is passed on, as it says more than one built anew from the code.
        if (failure) std::rethrow_exception(failure);
        CheckEngineCode(code);
      }
      return grError;
  }
}

int TTabraDataSet::GetNextRecords() {
  // Filling the buffers reads as many records per fetch as they hold.
  const int32_t saved = readAhead_;
  // Takes the larger of the two: a count of 1 with 20 buffers reads 20 at a time, a count of 50
  // stays 50.
  SetReadAhead(readAhead_, cursor_, std::max(readAhead_, BufferCount()));
  // Restores the user's count also when fetching throws.
  auto restore = ScopeExit([&] { SetReadAhead(readAhead_, cursor_, saved); });
  return TTabraBaseDataSet::GetNextRecords();
}

int TTabraDataSet::GetPriorRecords() {
  const int32_t saved = readAhead_;
  SetReadAhead(readAhead_, cursor_, std::max(readAhead_, BufferCount()));
  auto restore = ScopeExit([&] { SetReadAhead(readAhead_, cursor_, saved); });
  return TTabraBaseDataSet::GetPriorRecords();
}

void TTabraDataSet::SetBlockReadSize(int value) {
  TTabraBaseDataSet::SetBlockReadSize(value);
  // Block reading fetches a block at a time. A value of 0 leaves the read-ahead as it was last
  // set.
  if (value > 0 && value != readAhead_) SetReadAhead(readAhead_, cursor_, value);
}

bool TTabraDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  // An active buffer that is not flagged as current, such as a newly inserted record, has no
  // stored record to read.
  if (cursor_ == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
    return false;
  // The cursor may be ahead of the active record after filling buffers, so it is put back there
  // first.
  UpdateCursorPos();
  return cursor_->GetCurrentRecord(buffer, false) == 0;
}

void TTabraDataSet::InternalFirst() { cursor_->SetToBegin(); }

void TTabraDataSet::InternalLast() { cursor_->SetToEnd(); }

void TTabraDataSet::InternalGotoBookmark(const void* bookmark) {
  cursor_->SetToBookmark(static_cast<const uint8_t*>(bookmark), false, false);
}

void TTabraDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(buffer + bookmarkOffset_);
}

void TTabraDataSet::SyncCursor() {
  // Marks the cursor's position as unknown; otherwise UpdateCursorPos could take it as right and
  // leave the cursor where it is.
  CursorPosChanged();
  UpdateCursorPos();
}

// ---------------------------------------------------------------- editing

void TTabraDataSet::InternalInitRecord(TRecordBuffer buffer) { cursor_->InitRecord(buffer); }

void TTabraDataSet::InitRecord(TRecordBuffer buffer) {
  TTabraBaseDataSet::InitRecord(buffer);
  // A record not yet stored has the number 0.
  RecNoOf(buffer) = 0;
  ClearModifiedBlobs();
}

void TTabraDataSet::DoOnNewRecord() {
  if (copyOnAppend_) {
    // Puts the cursor on the active record, which is the one to be copied.
    UpdateCursorPos();
    TRecordBuffer rec = GetActiveRecBuf();
    if (rec != nullptr) {
      // Cloned into a buffer of its own, so that a clone that fails leaves the new record as it
      // was initialised.
      std::vector<uint8_t> copy(static_cast<size_t>(recordSize_));
      if (cursor_->CloneCurrentRecord(copy.data()) == 0) {
        std::memcpy(rec, copy.data(), copy.size());
        // The copied values become the old values too, so they do not look like changes made by
        // the user.
        std::memcpy(oldBuffer_.data(), copy.data(), copy.size());
      }
    }
  } else {
    cursor_->ClearRecord(oldBuffer_.data());
  }
  // Comes last, so that the event handler sees the copied values and can still change them.
  TTabraBaseDataSet::DoOnNewRecord();
}

void TTabraDataSet::InternalEdit() {
  ClearModifiedBlobs();
  TRecordBuffer rec = ActiveBuffer();
  // Reads the record again from the engine, so that editing starts from its present state and not
  // from what was fetched earlier.
  const int32_t code = cursor_->GetCurrentRecord(rec, true);
  // Only the engine's part is copied; calculated fields and the bookmark are not part of the old
  // value. The code is checked after that.
  std::memcpy(oldBuffer_.data(), rec, static_cast<size_t>(recordSize_));
  CheckEngineCode(code);
}

void TTabraDataSet::InternalPost() {
  // The base class checks first, so a record it refuses does not reach the engine.
  TTabraBaseDataSet::InternalPost();
  if (State() == dsEdit)
    cursor_->ModifyRecord(ActiveBuffer(), {.UnlockAfter = true, .Reposition = true});
  else
    cursor_->AppendRecord(ActiveBuffer(), {.Reposition = true, .ComputeHash = true});
  // Reached only when storing succeeded. After a failure the open BLOBs and their marks remain,
  // and the user can correct the record and post again.
  ReleasePostedBlobs();
}

void TTabraDataSet::ReleasePostedBlobs() {
  // The record now refers to the BLOBs it stored; their open buffers are done with.
  cursor_->FreeAllBlobs(true, true);
  ClearModifiedBlobs();
}

void TTabraDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  (void)append;  // records go where their keys place them
  cursor_->AppendRecord(buffer, {.Reposition = true, .ComputeHash = true});
  ReleasePostedBlobs();
}

void TTabraDataSet::InternalCancel() {
  // Only an edit has begun something at the cursor; an insert has nothing there to take back, just
  // BLOBs in its buffer.
  if (State() == dsEdit) cursor_->CancelRecord();
  if (TRecordBuffer rec = ActiveBuffer(); rec != nullptr) cursor_->ReleaseRecordBlobs(rec, false);
  ClearModifiedBlobs();
}

void TTabraDataSet::InternalDelete() {
  // An edit in progress and the BLOBs opened for the buffer are let go before the record they
  // belong to is deleted.
  InternalCancel();
  cursor_->DeleteRecord(ActiveBuffer(), true);
}

void TTabraDataSet::Post() {
  TTabraBaseDataSet::Post();
  // The state is still dsSetKey only after a key entry, which has no record to post; true keeps
  // the values entered.
  if (State() == dsSetKey) EndKeyEditing(true);
}

void TTabraDataSet::Cancel() {
  TTabraBaseDataSet::Cancel();
  // False drops the values entered, where Post keeps them.
  if (State() == dsSetKey) EndKeyEditing(false);
}

void TTabraDataSet::InternalRefresh() { cursor_->Refresh(); }

void TTabraDataSet::PSReset() {
  if (cursor_ != nullptr) cursor_->Refresh();
}

// ---------------------------------------------------------------- bookmarks

int TTabraDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks are settled without the cursor: two are equal, and a filled one sorts before
  // an empty one.
  if (a.empty() && b.empty()) return 0;
  if (b.empty()) return -1;
  if (a.empty()) return 1;
  if (cursor_ == nullptr) return 0;
  const int c = cursor_->CompareBookmarks(a.data(), b.data());
  // The framework expects -1, 0 or 1, so any other size of answer is reduced to its sign.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool TTabraDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (cursor_ == nullptr || bookmark.empty()) return false;
  // The test really moves the cursor, so the framework is told that its position no longer matches
  // the active record.
  CursorPosChanged();
  return cursor_->SetToBookmark(bookmark.data(), false, false);
}

// ---------------------------------------------------------------- counts and numbers

int TTabraDataSet::GetRecordCount() {
  CheckActive();
  if (cursor_ == nullptr) return 0;
  cursor_->Refresh();
  // With 100 records in the table and 10 passing the filter, this answers 10 when
  // FilterRecordCounts is on and 100 when it is off.
  if (FilterRecordCounts()) return cursor_->GetRecordCount();
  const bool liveResult = cursor_->ResultCursor && cursor_->SourceCursor;
  if (filtersActive_ || liveResult) return cursor_->GetTableRecordCount();
  return cursor_->GetRecordCount();
}

int TTabraDataSet::GetExactRecordCount() {
  CheckActive();
  if (cursor_ == nullptr) return 0;
  cursor_->Refresh();
  // Asks the cursor whatever FilterRecordCounts says, so in that example it answers 10 in both
  // settings.
  return cursor_->GetRecordCount();
}

bool TTabraDataSet::IsSequenced() {
  // With the setting off, being open is enough. With it on, an active filter or a live query
  // result rules out going by record number.
  if (!FilterRecordCounts()) return cursor_ != nullptr;
  if (cursor_ == nullptr || filtersActive_) return false;
  return !(cursor_->ResultCursor && cursor_->SourceCursor);
}

int TTabraDataSet::GetRecNo() {
  CheckActive();
  // While fields are calculated, the record concerned is the one just being fetched, which need
  // not be the active one.
  if (State() == dsCalcFields) return CalcBuffer() != nullptr ? RecNoOf(CalcBuffer()) : 0;
  if (IsEmpty()) return 0;
  return RecNoOf(ActiveBuffer());
}

void TTabraDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Setting the present number again does nothing, so no scroll events are raised for it.
  if (value == GetRecNo()) return;
  DoBeforeScroll();
  CursorPosChanged();
  cursor_->SetToRecNo(value);
  // Fills the buffers anew around the record the cursor has moved to, placing it in the middle
  // where possible.
  Resync(TResyncModes{rmCenter});
  DoAfterScroll();
}

void TTabraDataSet::FlushBuffers() {
  CheckActive();
  // The engine's own buffers are written only for a table opened exclusively and outside a
  // transaction, whose changes must wait for the commit. The operating system's buffers are
  // flushed in either case.
  if (cursor_->Exclusive && !cursor_->InTransaction())
    cursor_->FlushBuffers(
        {.Force = true, .BlobsWritten = true, .IndexWritten = true, .DataWritten = true});
  cursor_->FlushOSBuffers();
}

// ---------------------------------------------------------------- provider support

std::exception_ptr TTabraDataSet::PSGetUpdateException(std::exception_ptr e,
                                                       const EUpdateError* prev) {
  try {
    // Thrown again just to find out its type. An engine error becomes an update error with its
    // code and the previous one's, or 0 if there is none; anything else is returned unchanged.
    std::rethrow_exception(e);
  } catch (const ETabraEngineError& engineError) {
    return std::make_exception_ptr(EUpdateError(engineError.what(), engineError.ErrorCode(),
                                                prev != nullptr ? prev->ErrorCode() : 0));
  } catch (...) {
    return e;
  }
}

}  // namespace tb
