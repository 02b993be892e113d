// The record object of trigger and record-error handlers (see tabrarecord.h).
#include "engine/components/tabrarecord.h"

#include <algorithm>

#include "engine/core/cursor/datacursor.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

// ---------------------------------------------------------------- TTabraRecordDataSet

TTabraRecordDataSet::TTabraRecordDataSet(TComponent* owner) : TTabraBaseDataSet(owner) {}

TTabraRecordDataSet::~TTabraRecordDataSet() { Destroying(); }

// Only stores the pointers; neither buffer is copied, so both must stay valid while the dataset
// reads or writes the record. Fields, index description and fetch count are left as they are until
// the dataset is refreshed or opened, which Load does right after this call.
void TTabraRecordDataSet::SetRecord(TDataCursor* cursor, int32_t recordNo, bool tableFields,
                                    const uint8_t* oldRecord, uint8_t* currentRecord) {
  cursor_ = cursor;
  recordNo_ = recordNo;
  tableFields_ = tableFields;
  old_ = oldRecord;
  current_ = currentRecord;
  // BLOBs written for an earlier record were handed to the engine with it.
  ClearModifiedBlobs();
}

int32_t TTabraRecordDataSet::GetRecordSize() const {
  return cursor_ != nullptr ? cursor_->GetRecordSize() : 0;
}

TRecordBuffer TTabraRecordDataSet::GetActiveRecBuf() {
  // The engine never writes through the old record of its calls; only reads reach it here
  // (SetFieldData writes in the edit, insert and set-key states alone).
  return State() == dsOldValue ? const_cast<uint8_t*>(old_) : current_;
}

void TTabraRecordDataSet::ClearFieldDefs() { FieldDefs().Clear(); }

// Rebuilds the definitions from the cursor. Without a cursor the list ends up empty but still
// counts as up to date.
void TTabraRecordDataSet::InternalInitFieldDefs() {
  InCollectionUpdate(&FieldDefs(), [&] {
    ClearFieldDefs();
    if (cursor_ == nullptr) return;
    const int32_t count = tableFields_ ? cursor_->GetTableFieldCount() : cursor_->GetFieldCount();
    for (int32_t position = 1; position <= count; ++position) {
      const TFieldDefinition& def = tableFields_ ? *cursor_->GetTableFieldDefByPosition(position)
                                                 : *cursor_->GetFieldDefByPosition(position);
      // A hidden field is skipped but keeps its position: with the second of three fields hidden,
      // the others are numbered 1 and 3 when numbers come from positions.
      if (def.Hidden != 0) continue;
      AddFieldDef(def, cursor_->FieldNumberMode ? int32_t(def.FieldNo) : position);
    }
  });
  FieldDefs().SetUpdated(true);
}

void TTabraRecordDataSet::ReadIndexDescription() {
  indexFieldCount_ = 0;
  // A result cursor gets no index description, so none of its fields counts as an index field.
  if (cursor_ == nullptr || cursor_->ResultCursor) return;
  // Physical order shows the primary index's fields.
  int32_t slot = cursor_->ActiveIndex();
  if (slot == PHYSICAL_ORDER_SLOT) slot = 0;
  const TIndexDefinition& def = cursor_->GetIndexDef(slot);
  const int32_t count = std::min<int32_t>(def.FieldCount, MAX_INDEX_FIELDS);
  for (int32_t i = 0; i < count; ++i)
    indexFields_[static_cast<size_t>(i)] = static_cast<int16_t>(uint16_t(def.FieldNumbers[i]));
  indexFieldCount_ = count;
}

bool TTabraRecordDataSet::GetIsIndexField(TField* field) const {
  if (field->FieldNo() <= 0) return false;
  // The search stops at the current count, because entries beyond it may be left from an earlier
  // index.
  const auto end = indexFields_.begin() + indexFieldCount_;
  return std::find(indexFields_.begin(), end, field->FieldNo()) != end;
}

// The order matters: the definitions must exist before default fields are created from them, and
// the fields before they are bound. The zeroed count makes the next gmNext deliver the record.
void TTabraRecordDataSet::InternalOpen() {
  if (cursor_ == nullptr) return;
  FieldDefs().SetUpdated(false);
  InternalInitFieldDefs();
  ReadIndexDescription();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  fetchCount_ = 0;
}

void TTabraRecordDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  indexFieldCount_ = 0;
}

// Moves only a counter, since there is a single record: 0 is before it, 1 on it, 2 after it. After
// opening, gmNext gives 1 and grOK, a second gmNext 2 and grEOF, then gmPrior 1 and grOK, and
// another gmPrior 0 and grBOF.
TGetResult TTabraRecordDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  (void)buffer;  // every buffer is the engine's current record
  (void)doCheck;
  if (cursor_ == nullptr) return grError;
  switch (mode) {
    case gmCurrent:
      if (fetchCount_ == 1) return grOK;
      return fetchCount_ > 1 ? grEOF : grBOF;
    case gmNext:
      ++fetchCount_;
      return fetchCount_ < 2 ? grOK : grEOF;
    case gmPrior:
      --fetchCount_;
      return fetchCount_ < 1 ? grBOF : grOK;
  }
  return grError;
}

// GetActiveRecBuf picks the old or the current record by the dataset's state, so one path serves
// both values. False means there is no value to read.
bool TTabraRecordDataSet::GetFieldData(TField* field, void* buffer) {
  if (field->FieldNo() <= 0 || cursor_ == nullptr) return false;
  TRecordBuffer rec = GetActiveRecBuf();
  return rec != nullptr && ReadEngineField(*field, rec, buffer);
}

void TTabraRecordDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey) return;
  if (field->FieldNo() > 0 && cursor_ != nullptr && current_ != nullptr)
    WriteEngineField(*field, current_, buffer);
  // The event is sent even when nothing was written to the record, as for a field without a
  // positive number.
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TTabraRecordDataSet::SetStateFieldValue(TDataSetState state, TField* field,
                                             const Variant& value) {
  if (state == dsOldValue) return;  // the old record is the engine's and stays as it was
  TTabraBaseDataSet::SetStateFieldValue(state, field, value);
}

// ---------------------------------------------------------------- TTabraRecord

TTabraRecord::TTabraRecord() : dataSet_(std::make_unique<TTabraRecordDataSet>()) {}

TTabraRecord::~TTabraRecord() = default;

// The record must be handed over first, because both Refresh and Open read through the stored
// cursor and buffers.
void TTabraRecord::Load(TDataCursor& cursor, int32_t recordNo, bool tableFields,
                        const void* oldRecord, void* currentRecord) {
  dataSet_->SetRecord(&cursor, recordNo, tableFields, static_cast<const uint8_t*>(oldRecord),
                      static_cast<uint8_t*>(currentRecord));
  if (dataSet_->Active())
    dataSet_->Refresh();
  else
    dataSet_->Open();
}

void TTabraRecord::BeginEdit() { dataSet_->Edit(); }

// Does nothing outside the edit state, so a call without BeginEdit is harmless. InternalPost is
// empty: assigned values are already in the engine's buffer, and Post only ends the edit.
void TTabraRecord::EndEdit() {
  if (dataSet_->State() != dsEdit) return;
  if (dataSet_->Modified())
    dataSet_->Post();
  else
    dataSet_->Cancel();
}

bool TTabraRecord::IsEditing() const { return dataSet_->State() == dsEdit; }

}  // namespace tb
