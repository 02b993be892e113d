// The dataset core's selection and search: Filter and OnFilterRecord as engine filters, saving
// and restoring them, the six key buffers with ranges on the active index, switching the index,
// find-first and find-next, Locate and Lookup.
#include <cstring>

#include "engine/components/tabradataset.h"
#include "engine/core/cursor/filter.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

// ---------------------------------------------------------------- building filters

TFilter* TTabraDataSet::BuildExpressionFilter(const std::string& text, TFilterOptions options) {
  // Empty text or a closed cursor gives a null handle, which ReplaceFilter takes as "drop the old
  // filter and install none".
  if (text.empty() || cursor_ == nullptr) return nullptr;
  return cursor_->AddFilter(text,
                            {.NoPartialCompare = options.Contains(foNoPartialCompare),
                             .CaseInsensitive = options.Contains(foCaseInsensitive)},
                            nullptr, nullptr);
}

TFilter* TTabraDataSet::BuildCallbackFilter() {
  if (!OnFilterRecord() || cursor_ == nullptr) return nullptr;
  // The expression is empty and the lambda decides instead. It reads OnFilterRecord at each call
  // through AcceptRecord, and it captures this, so the filter must not be run after the dataset is
  // gone.
  return cursor_->AddFilter(
      std::string(), {},
      [this](int32_t, const uint8_t* record, int32_t) { return AcceptRecord(record); }, nullptr);
}

// Runs the OnFilterRecord handler for one engine record. filterRecord_ and the dsFilter state make
// the field objects read the scratch copy, so the handler can use FieldByName without disturbing
// the dataset's own record buffers.
bool TTabraDataSet::AcceptRecord(const uint8_t* record) {
  // The handler sees the record through the fields, in a buffer with room for calculated ones.
  filterScratch_.assign(static_cast<size_t>(bufferSize_), 0);
  // Only recordSize_ bytes come from the engine; the rest of the buffer, up to bufferSize_, keeps
  // the zeros from the assign above.
  std::memcpy(filterScratch_.data(), record, static_cast<size_t>(recordSize_));
  // Puts the former pointer back on every way out, so filterRecord_ does not go on pointing at the
  // scratch buffer.
  TValueRestore<TRecordBuffer> keep(filterRecord_, filterScratch_.data());
  const TDataSetState saved = SetTempState(dsFilter);
  auto restore = ScopeExit([&] { RestoreState(saved); });
  // A handler that never touches its argument accepts the record. One that sets it to false and
  // then throws still rejects the record.
  bool accept = true;
  try {
    OnFilterRecord()(*this, accept);
  } catch (...) {
    // The application's handler shows it; the answer stays what the handler had made it.
    InternalHandleException();
  }
  return accept;
}

// Swaps the filter behind handle, dropping the old one from the cursor. The new filter must
// already be built, so that a bad expression throws in the caller while the old filter is still in
// place.
void TTabraDataSet::ReplaceFilter(TFilter*& handle, TFilter* newFilter) {
  // FindRecord turns filters on while Filtered() is false, so filtersActive_ counts as well. With
  // neither set, the new handle is stored but not activated.
  if (Filtered() || filtersActive_) {
    CursorPosChanged();
    if (handle != nullptr) cursor_->DropFilter(handle);
    handle = newFilter;
    if (newFilter != nullptr) cursor_->ActivateFilter(newFilter);
  } else {
    if (handle != nullptr) cursor_->DropFilter(handle);
    handle = newFilter;
  }
}

void TTabraDataSet::ActivateFilters() {
  filterTime_ = 0;
  if (cursor_ == nullptr) return;
  // Must be set before ReplaceFilter runs: during a search on an unfiltered dataset this flag
  // alone makes it activate the new filter.
  filtersActive_ = true;
  if (!Filter().empty()) {
    ReplaceFilter(exprFilter_, BuildExpressionFilter(Filter(), FilterOptions()));
    filterTime_ += cursor_->LastFilterDuration;
  }
  if (OnFilterRecord()) {
    ReplaceFilter(callbackFilter_, BuildCallbackFilter());
    // Adds to the expression filter's time, so filterTime_ is the sum for both filters.
    filterTime_ += cursor_->LastFilterDuration;
  }
}

// Switches the filters off but keeps them on the cursor and keeps their handles. The next
// ActivateFilters builds fresh ones and drops these through ReplaceFilter.
void TTabraDataSet::DeactivateFilters() {
  if (cursor_ != nullptr) {
    CursorPosChanged();
    if (callbackFilter_ != nullptr) cursor_->DeactivateFilter(callbackFilter_);
    if (exprFilter_ != nullptr) cursor_->DeactivateFilter(exprFilter_);
  }
  filtersActive_ = false;
}

void TTabraDataSet::SetFiltersActive(bool value) {
  if (!Active()) return;
  CheckBrowseMode();
  if (value == filtersActive_) return;
  if (value) {
    // ActivateFilters can throw after filtersActive_ is set, or with the expression filter already
    // on and the callback filter not yet built. The undo clears the flag and switches off what was
    // installed.
    auto undo = ScopeFail([&] { DeactivateFilters(); });
    ActivateFilters();
  } else {
    DeactivateFilters();
  }
}

// ---------------------------------------------------------------- filter properties

void TTabraDataSet::SetFilterText(const std::string& value) {
  // On a closed or unfiltered dataset the text is merely stored, so a syntax error shows up later,
  // when the filter is built.
  const bool applied = Active() && Filtered();
  if (applied) {
    CheckBrowseMode();
    if (value != Filter()) {
      // Built before anything is replaced or stored. If "Id = = 3" is refused while "Id = 2" is in
      // force, both the old filter and the old text remain.
      TFilter* f = BuildExpressionFilter(value, FilterOptions());
      filterTime_ = 0;
      ReplaceFilter(exprFilter_, f);
      filterTime_ = cursor_->LastFilterDuration;
    }
  }
  StoreFilterText(value);
  if (applied) First();
}

void TTabraDataSet::SetFilterOptions(TFilterOptions value) {
  const bool applied = Active() && Filtered();
  if (applied) {
    CheckBrowseMode();
    if (value != FilterOptions()) {
      // The new options are passed in directly because FilterOptions() still returns the old ones
      // until the store below, which a failed build never reaches.
      TFilter* f = BuildExpressionFilter(Filter(), value);
      filterTime_ = 0;
      ReplaceFilter(exprFilter_, f);
      filterTime_ = cursor_->LastFilterDuration;
    }
  }
  StoreFilterOptions(value);
  if (applied) First();
}

void TTabraDataSet::SetFiltered(bool value) {
  if (!Active()) {
    StoreFiltered(value);
    return;
  }
  CheckBrowseMode();
  if (value != Filtered()) {
    // Stored first because ReplaceFilter looks at Filtered(). The two values differ here, so
    // !value in the handler below is the former setting.
    StoreFiltered(value);
    try {
      value ? ActivateFilters() : DeactivateFilters();
    } catch (...) {
      StoreFiltered(!value);
      SwallowError([&] { DeactivateFilters(); });  // the filter error in flight says why
      throw;
    }
  }
  // Runs even when the value did not change, so setting Filtered to true again moves back to the
  // first record that passes.
  First();
}

void TTabraDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
  if (!Active() || !Filtered()) {
    StoreOnFilterRecord(value);
    return;
  }
  CheckBrowseMode();
  // BuildCallbackFilter returns null when no handler is stored, so the store has to come before
  // the build.
  StoreOnFilterRecord(value);
  TFilter* f = value ? BuildCallbackFilter() : nullptr;
  filterTime_ = 0;
  ReplaceFilter(callbackFilter_, f);
  filterTime_ = cursor_->LastFilterDuration;
  First();
}

// Puts filter settings, handles and key buffers aside and leaves the properties blank. It uses the
// Store calls because SetFiltered(false) would deactivate the filters on the cursor and move to
// the first record.
void TTabraDataSet::SaveAndClearFilters() {
  saved_ = {Filtered(), filtersActive_, Filter(), FilterOptions(),
            exprFilter_, callbackFilter_, filterTime_};
  // The handles stay on the cursor; RestoreFilters takes them back.
  exprFilter_ = nullptr;
  callbackFilter_ = nullptr;
  filterTime_ = 0;
  filtersActive_ = false;
  StoreFiltered(false);
  StoreFilterText(std::string());
  StoreFilterOptions({});
  // Only the buffers are saved and cleared here; the range set on the cursor is not touched.
  for (size_t i = 0; i < keyBuffers_.size(); ++i) {
    savedKeyBuffers_[i] = keyBuffers_[i];
    InitKeyBuffer(static_cast<TKeyIndex>(i));
  }
}

void TTabraDataSet::ClearFilters() {
  // Going first makes the setters below find an unfiltered dataset, so they just store their empty
  // values and build nothing.
  SetFiltered(false);
  // Covers filters that are active while Filtered() was already false, a case in which SetFiltered
  // does not deactivate them.
  DeactivateFilters();
  SetOnFilterRecord({});
  SetFilterText(std::string());
  SetFilterOptions({});
  if (ResetKeyRange() && Active()) First();
}

void TTabraDataSet::RestoreFilters() {
  exprFilter_ = saved_.ExpressionFilter;
  callbackFilter_ = saved_.CallbackFilter;
  filtersActive_ = saved_.FiltersActive;
  filterTime_ = saved_.FilterTime;
  StoreFilterText(saved_.Filter);
  StoreFilterOptions(saved_.Options);
  StoreFiltered(saved_.Filtered);
  // The saved set serves once: a second call without a new save would bring back empty settings
  // and null handles.
  saved_ = {};
  if (cursor_ == nullptr) return;
  for (size_t i = 0; i < keyBuffers_.size(); ++i) keyBuffers_[i] = savedKeyBuffers_[i];
  // The restored current-range buffers can equal the restored range buffers, and ApplyKeyRange
  // would then skip the cursor. Clearing them makes a saved range differ, so it is sent again.
  InitKeyBuffer(kiCurRangeStart);
  InitKeyBuffer(kiCurRangeEnd);
  ApplyKeyRange();
}

// ---------------------------------------------------------------- key buffers

void TTabraDataSet::AllocateKeyBuffers() {
  for (size_t i = 0; i < keyBuffers_.size(); ++i) {
    InitKeyBuffer(static_cast<TKeyIndex>(i));
    savedKeyBuffers_[i] = keyBuffers_[i];
  }
}

// Resets a buffer to an unset key. Byte 0 is the "key is set" flag, bytes 4 to 7 hold the count of
// key fields, and the key record starts at byte 8, so a record of 100 bytes needs 108.
void TTabraDataSet::InitKeyBuffer(TKeyIndex index) {
  std::vector<uint8_t>& b = keyBuffers_[static_cast<size_t>(index)];
  b.assign(static_cast<size_t>(recordSize_) + 8, 0);
  if (cursor_ != nullptr) cursor_->ClearRecord(b.data() + 8);
}

uint8_t* TTabraDataSet::GetKeyBuffer(TKeyIndex index) {
  // The at() call throws std::out_of_range on a bad index. The pointer can go stale once the
  // buffer is assigned a different size.
  return keyBuffers_.at(static_cast<size_t>(index)).data();
}

namespace {
void SetKeyFieldCount(uint8_t* keyBuffer, int32_t count) { std::memcpy(keyBuffer + 4, &count, 4); }
int32_t KeyFieldCount(const uint8_t* keyBuffer) {
  int32_t n = 0;
  std::memcpy(&n, keyBuffer + 4, 4);
  return n;
}
}  // namespace

void TTabraDataSet::EditKeyBuffer(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  keyBeingEdited_ = index;
  // Copied before the optional clear, so that EndKeyEditing(false) can bring back the old key even
  // after the buffer was emptied.
  keyBuffers_[kiSave] = keyBuffers_[static_cast<size_t>(index)];
  if (clear) InitKeyBuffer(index);
  SetState(dsSetKey);
  // Modified starts from the stored flag, so a key that was already set stays set when the edit
  // ends without a change.
  SetModified(GetKeyBuffer(index)[0] != 0);
  DataEvent(deDataSetChange);
}

void TTabraDataSet::EndKeyEditing(bool keep) {
  DataEvent(deCheckBrowseMode);
  // Keeping the key writes Modified into its flag byte; cancelling copies kiSave back over it,
  // header included.
  if (keyBeingEdited_ >= 0) {
    if (keep)
      GetKeyBuffer(static_cast<TKeyIndex>(keyBeingEdited_))[0] = Modified() ? 1 : 0;
    else
      keyBuffers_[static_cast<size_t>(keyBeingEdited_)] = keyBuffers_[kiSave];
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
}

namespace {
// Null or empty values clear the field. A 64-bit integer for a ftLargeint field takes the direct
// setter instead of the general Variant route.
void AssignKeyValue(TField& field, const Variant& value) {
  if (value.IsNullOrEmpty()) field.Clear();
  else if (field.DataType() == ftLargeint && value.VarType() == varInt64)
    field.SetAsLargeInt(value.AsInt64());
  else field.SetAsVariant(value);
}
}  // namespace

void TTabraDataSet::SetKeyValues(TKeyIndex index, const std::vector<Variant>& values) {
  if (indexFieldCount_ == 0) DatabaseError(SNoIndexFields, this);
  const TDataSetState saved = SetTempState(dsSetKey);
  auto restore = ScopeExit([&] { RestoreState(saved); });
  InitKeyBuffer(index);
  // Chosen before the loop because, in the dsSetKey state, the field assignments land in the
  // buffer this index names.
  keyBeingEdited_ = index;
  // Values go to the index fields in order. More values than the index has fields make IndexFields
  // raise its range error.
  for (size_t i = 0; i < values.size(); ++i) AssignKeyValue(*IndexFields(int(i)), values[i]);
  SetKeyFieldCount(GetKeyBuffer(index), static_cast<int32_t>(values.size()));
  GetKeyBuffer(index)[0] = Modified() ? 1 : 0;
}

// Makes both ends of the range the same key, so the range holds the records whose leading index
// fields equal the values: {4} on the Id index selects Id 4. ApplyKeyRange must follow to put it
// on the cursor.
void TTabraDataSet::SetLinkRanges(const std::vector<Variant>& values) {
  const TDataSetState saved = SetTempState(dsSetKey);
  auto restore = ScopeExit([&] { RestoreState(saved); });
  InitKeyBuffer(kiRangeStart);
  keyBeingEdited_ = kiRangeStart;
  // Set outright, not taken from Modified as in SetKeyValues, so the range counts as set whatever
  // the values are.
  GetKeyBuffer(kiRangeStart)[0] = 1;
  for (size_t i = 0; i < values.size(); ++i) AssignKeyValue(*IndexFields(int(i)), values[i]);
  SetKeyFieldCount(GetKeyBuffer(kiRangeStart), static_cast<int32_t>(values.size()));
  keyBuffers_[kiRangeEnd] = keyBuffers_[kiRangeStart];
}

bool TTabraDataSet::ApplyKeyRange() {
  // Whole buffers are compared, flag and field count included, so a changed count alone is enough
  // to set the range again.
  if (keyBuffers_[kiRangeStart] == keyBuffers_[kiCurRangeStart] &&
      keyBuffers_[kiRangeEnd] == keyBuffers_[kiCurRangeEnd])
    return false;
  const uint8_t* start = GetKeyBuffer(kiRangeStart);
  const uint8_t* end = GetKeyBuffer(kiRangeEnd);
  CursorPosChanged();
  // An end whose flag byte is 0 is passed as null instead of a blank key record.
  cursor_->SetRange(false, start[0] != 0 ? start + 8 : nullptr, KeyFieldCount(start),
                    end[0] != 0 ? end + 8 : nullptr, KeyFieldCount(end));
  // Recorded after SetRange, so if that throws the buffers still differ and the next call tries
  // again.
  keyBuffers_[kiCurRangeStart] = keyBuffers_[kiRangeStart];
  keyBuffers_[kiCurRangeEnd] = keyBuffers_[kiRangeEnd];
  return true;
}

// Takes the range off the cursor but leaves kiRangeStart and kiRangeEnd alone. With the
// current-range buffers cleared, ApplyKeyRange can set the same range once more.
bool TTabraDataSet::ResetKeyRange() {
  if (cursor_ == nullptr || !cursor_->RangeActive) return false;
  CursorPosChanged();
  cursor_->ResetRange();
  InitKeyBuffer(kiCurRangeStart);
  InitKeyBuffer(kiCurRangeEnd);
  return true;
}

// ---------------------------------------------------------------- the active index

void TTabraDataSet::ReadIndexDescription() {
  // Zeroed first so that the early returns, for a result cursor or physical order, leave a dataset
  // with no index fields.
  indexFieldCount_ = 0;
  if (cursor_ == nullptr || cursor_->ResultCursor) return;
  const int32_t slot = cursor_->ActiveIndex();
  if (slot == PHYSICAL_ORDER_SLOT) return;
  const TIndexDefinition& def = cursor_->GetIndexDef(slot);
  const int32_t count = std::min<int32_t>(def.FieldCount, MAX_INDEX_FIELDS);
  for (int32_t i = 0; i < count; ++i)
    indexFields_[static_cast<size_t>(i)] = static_cast<int16_t>(uint16_t(def.FieldNumbers[i]));
  indexFieldCount_ = count;
}

// Returns the dataset field behind a position in the active index. An index can also cover
// something without a field object, such as the record identifier, and that raises an error
// carrying its name.
TField* TTabraDataSet::IndexFields(int index) {
  if (index < 0 || index >= indexFieldCount_) DatabaseError(SFieldIndexError, this);
  const int16_t number = indexFields_[static_cast<size_t>(index)];
  TField* field = number > 0 ? Fields().FieldByNumber(number) : nullptr;
  if (field != nullptr) return field;
  std::string name;
  if (number == RECORDID_FIELDNO) name = "RecordID";
  else if (number == RECORDHASH_FIELDNO) name = "RecordHash";
  else name = cursor_->GetTableFieldDef(number)->Name.Get();
  DatabaseErrorFmt(SCannotAccessIndexField, name, this);
}

void TTabraDataSet::SetIndexFields(int index, const Variant& value) {
  IndexFields(index)->SetAsVariant(value);
}

void TTabraDataSet::SwitchToIndex(const std::string& indexName) {
  // The range belongs to the old index's key, so it goes before the index changes. An unknown
  // index name then throws below with the range already gone but the index fields and buffers
  // unchanged.
  ResetKeyRange();
  SyncCursor();
  cursor_->SetIndexName(indexName);
  indexFieldCount_ = 0;
  // The bookmark is the new index's key: its size changes the record buffers' layout.
  SetBookmarkSize(cursor_->GetBookmarkSize());
  // Needs the new bookmark size, and ReallocateBuffers and oldBuffer_ in turn need the sizes
  // computed here, so these steps keep their order.
  ComputeBufferLayout();
  try {
    ReallocateBuffers();
  } catch (...) {
    SwallowError([&] { Close(); });  // the allocation failure in flight says why
    throw;
  }
  oldBuffer_.assign(static_cast<size_t>(bufferSize_), 0);
  ReadIndexDescription();
}

// ---------------------------------------------------------------- searching

void TTabraDataSet::ResyncOnFound(bool& found) {
  // The record just found can be gone by the time of the exact resync. That one error turns into
  // "not found"; other errors pass through.
  try {
    Resync(TResyncModes{rmExact, rmCenter});
  } catch (const ETabraEngineError& e) {
    if (e.ErrorCode() != TABRA_NOCURRREC) throw;
    found = false;
  }
}

bool TTabraDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  // Puts the cursor on the dataset's current record, so a search without restart steps from there.
  SyncCursor();
  bool found = false;
  {
    // Filter and OnFilterRecord select the records searched even on an unfiltered dataset.
    const bool temporary = !Filtered();
    if (temporary) SetFiltersActive(true);
    // The filters stay on through the resync and go off at the end of this block, before
    // DoAfterScroll, so its handlers see the dataset as it was set up.
    auto restore = ScopeExit([&] {
      if (temporary) SetFiltersActive(false);
    });
    int32_t code = 0;
    if (goForward) {
      if (restart) cursor_->SetToBegin();
      code = cursor_->GetNextRecord(nullptr);
    } else {
      if (restart) cursor_->SetToEnd();
      code = cursor_->GetPriorRecord(nullptr);
    }
    // Any other code means no matching record was reached; the dataset is then not resynchronized.
    if (code == 0) {
      found = true;
      ResyncOnFound(found);
    }
  }
  if (found) DoAfterScroll();
  SetFound(found);
  return found;
}

// Writes the wanted values through the fields into a blank search record and lets the engine look
// for a match. Locate passes no outRecord and resyncs to the cursor afterwards; Lookup passes a
// buffer to receive the record.
bool TTabraDataSet::LocateRecord(std::string_view keyFields, const Variant& keyValues,
                                 TLocateOptions options, uint8_t* outRecord) {
  CheckBrowseMode();
  CursorPosChanged();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  // The limit is the size of the numbers array below.
  if (fields.size() > static_cast<size_t>(MAX_INDEX_FIELDS)) DatabaseError(STooManyLocateFields, this);
  if (fields.empty()) DatabaseError(SNoLocateFields, this);
  searchRecord_.assign(static_cast<size_t>(bufferSize_), 0);
  std::array<uint16_t, MAX_INDEX_FIELDS> numbers{};
  int32_t partial = 0;
  {
    TValueRestore<TRecordBuffer> keep(filterRecord_, searchRecord_.data());
    const TDataSetState saved = SetTempState(dsFilter);
    auto restore = ScopeExit([&] { RestoreState(saved); });
    cursor_->ClearRecord(searchRecord_.data());
    for (size_t i = 0; i < fields.size(); ++i) {
      TField& f = *fields[i];
      Variant value;
      // Missing values become null. A single value with "Amount;Name" applies to Amount, and Name
      // is then searched as null.
      if (keyValues.IsArray()) value = i < static_cast<size_t>(keyValues.ArrayCount())
                                            ? keyValues[static_cast<int>(i)] : Variant::Null();
      else value = i == 0 ? keyValues : Variant::Null();
      if (f.IsBlob()) DatabaseErrorFmt(SBlobLocateField, f.DisplayName(), this);
      AssignKeyValue(f, value);
    }
    // The length of the last string value: "Alp" gives 3. It is read inside this block, while the
    // fields still point at the search record. A last field of another type leaves 0, as without
    // the option.
    if (options.Contains(loPartialKey) && fields.back()->DataType() == ftString)
      partial = static_cast<int32_t>(fields.back()->AsString().size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const int32_t n = cursor_->GetTableFieldPosition(fields[i]->FieldName());
      if (n <= 0) DatabaseErrorFmt(SFieldNotFound, fields[i]->FieldName(), this);
      numbers[i] = static_cast<uint16_t>(n);
    }
  }
  return cursor_->Locate(static_cast<int32_t>(fields.size()), numbers.data(), outRecord, partial,
                         options.Contains(loCaseInsensitive), searchRecord_.data());
}

bool TTabraDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                           TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = LocateRecord(keyFields, keyValues, options, nullptr);
  if (found) {
    // May reset found to false, which is why it is tested again before the after-scroll event.
    ResyncOnFound(found);
    if (found) DoAfterScroll();
  }
  SetFound(found);
  return found;
}

Variant TTabraDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                              std::string_view resultFields) {
  TRecordBuffer record = TempBuffer();
  if (!LocateRecord(keyFields, keyValues, {}, record)) return Variant::Null();
  // Makes the fields read the found record, so the results come from it while the dataset keeps
  // its own position.
  const TDataSetState saved = SetTempState(dsCalcFields);
  auto restore = ScopeExit([&] { RestoreState(saved); });
  // Runs before the values are read, so calculated fields can be among the results.
  CalculateFields(record);
  return FieldValues(resultFields);
}

}  // namespace tb
