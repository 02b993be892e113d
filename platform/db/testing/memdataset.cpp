/*
 * Keeps a table's rows in memory and serves them to TDataSet through its record-level overrides.
 * InternalOpen lays out the record buffer that the other methods rely on: stored fields,
 * calculated fields, an 8-byte row id and a flag byte. Bookmarks carry the id because inserts and
 * deletes shift row positions. GetRecord moves the cursor pos_ over the rows that Visible accepts.
 * Edits gather in the active buffer and in pendingBlobs_ until InternalPost stores them. A master
 * link or the parameters fill rangeValues_, which Visible applies together with the filter
 * handler.
 */
#include "platform/db/testing/memdataset.h"

#include <cstring>

#include "platform/db/fieldkinds.h"
#include "platform/rtl/strutils.h"

namespace tb::testing {

namespace {
// A bookmark is the int64_t row id copied byte by byte, so this must equal the size of that type.
constexpr int kBookmarkSize = 8;
}  // namespace

// A BLOB value copied into memory; a write-mode stream puts it back when it goes.
class MemBlobStream : public TMemoryStream {
 public:
  // bmWrite starts empty and so replaces the old content; the other modes start from a copy of the
  // current value.
  MemBlobStream(TMemDataSet& ds, TField* field, TBlobStreamMode mode)
      : TMemoryStream(mode == bmWrite ? std::string() : ds.BlobOfActive(field)),
        ds_(ds), field_(field), writes_(mode != bmRead) {}
  // Written bytes reach the data set only here, so the stream must be destroyed before Post for
  // them to be stored. They go to the pending slot, not to the row, so that Cancel can still drop
  // them.
  ~MemBlobStream() override {
    if (!writes_) return;
    int slot = ds_.BlobIndex(field_);
    ds_.pendingBlobs_[static_cast<size_t>(slot)] = Bytes();
    ds_.DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
  }

 private:
  TMemDataSet& ds_;
  TField* field_;
  bool writes_;
};

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {
  masterLink_.OnMasterChange = [this] { ApplyMasterRange(); };
  masterLink_.OnMasterDisable = [this] {
    // Without range values Visible no longer limits the rows to the master, so the cursor goes
    // back to the first of the wider set.
    rangeValues_.clear();
    if (Active()) First();
  };
  paramsLink_.OnMasterChange = [this] { RefreshFromParams(); };
}

TMemDataSet::~TMemDataSet() { Destroying(); }

TDataSource* TMemDataSet::GetDataSource() const {
  return masterLink_.DataSource() != nullptr ? masterLink_.DataSource() : paramsLink_.DataSource();
}

void TMemDataSet::EmptyTable() {
  rows_.clear();
  pos_ = -1;
  if (Active()) {
    CheckBrowseMode();
    First();
  }
}

// ---------------------------------------------------------------- open / close

void TMemDataSet::InternalInitFieldDefs() {
  // Field numbers start at 1 in definition order; offsets_, sizes_ and blobSlot_ are indexed with
  // FieldNo - 1.
  for (int i = 0; i < FieldDefs().Count(); ++i) FieldDefs().Items(i)->SetFieldNo(i + 1);
  FieldDefs().SetUpdated(true);
}

void TMemDataSet::InternalOpen() {
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  offsets_.clear();
  sizes_.clear();
  blobSlot_.clear();
  blobCount_ = 0;
  recordSize_ = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    TFieldDef* def = FieldDefs().Items(i);
    TFieldClass make = DefaultFieldClass(def->DataType());
    if (make == nullptr) DatabaseErrorFmt(SUnknownFieldType, def->Name(), this);
    // The width of a value is the width its field class reads and writes.
    std::unique_ptr<TField> probe(make(nullptr));
    if (def->Size() != 0) probe->SetSize(def->Size());
    offsets_.push_back(recordSize_);
    sizes_.push_back(probe->DataSize());
    // BLOB fields are numbered among themselves and others get -1: an integer, a memo and a blob
    // give -1, 0 and 1.
    blobSlot_.push_back(probe->IsBlob() ? blobCount_++ : -1);
    // The extra byte in front of each value is its flag, 0 for null. Fields of widths 4 and 5 get
    // offsets 0 and 5 and a record size of 11.
    recordSize_ += 1 + probe->DataSize();
  }
  // With a record size of 11 and no calculated fields, the id takes bytes 11 to 18, the flag byte
  // 19, and the buffer is 20 bytes long.
  bufferSize_ = recordSize_ + CalcFieldsSize() + kBookmarkSize + 1;
  SetBookmarkSize(kBookmarkSize);
  filterBuffer_.assign(static_cast<size_t>(bufferSize_), 0);
  oldBuffer_.assign(static_cast<size_t>(bufferSize_), 0);
  pendingBlobs_.assign(static_cast<size_t>(blobCount_), std::nullopt);
  // Rows outlive a close, so they are fitted to the layout just computed. Added bytes are zero,
  // which makes fields appended to the definitions read as null.
  for (Row& r : rows_) {
    r.data.resize(static_cast<size_t>(recordSize_), 0);
    r.blobs.resize(static_cast<size_t>(blobCount_));
  }
  // Before the first row, so that the first gmNext lands on row 0.
  pos_ = -1;
  cursorOpen_ = true;
  ++openCount_;
}

void TMemDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  cursorOpen_ = false;
}

// ---------------------------------------------------------------- buffers

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
  // The parentheses zero the memory, so the fields of a new buffer read as null.
  return new uint8_t[static_cast<size_t>(bufferSize_)]();
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + recordSize_ + CalcFieldsSize(), kBookmarkSize);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + recordSize_ + CalcFieldsSize(), data, kBookmarkSize);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[recordSize_ + CalcFieldsSize() + kBookmarkSize]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  buffer[recordSize_ + CalcFieldsSize() + kBookmarkSize] = static_cast<uint8_t>(value);
}

int64_t TMemDataSet::IdOf(TRecordBuffer buffer) const {
  int64_t id = 0;
  std::memcpy(&id, buffer + recordSize_ + CalcFieldsSize(), kBookmarkSize);
  return id;
}

int TMemDataSet::IndexOfId(int64_t id) const {
  // The cursor is usually on or next to the record asked for.
  for (int d : {0, 1, -1})
    if (int i = pos_ + d; i >= 0 && i < static_cast<int>(rows_.size()) && rows_[static_cast<size_t>(i)].id == id)
      return i;
  // A row inserted in the middle has a higher id than those after it, so ids are not sorted and a
  // full scan is needed. The result is -1 for a row that has been deleted.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- fetching

bool TMemDataSet::Matches(const std::vector<TField*>& fields, const std::vector<Variant>& values) {
  for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    Variant have = fields[i]->AsVariant();
    const Variant& want = values[i];
    // Null matches only null: an empty or Null wanted value selects the rows whose field is null.
    if (have.IsNull() || want.IsNullOrEmpty()) {
      if (have.IsNull() != want.IsNullOrEmpty()) return false;
      continue;
    }
    // The wanted value is converted to the field's kind first, so that a 5 held as Int64 can match
    // an Integer field.
    if (!(have == want.AsType(have.VarType(), FormatSettings()))) return false;
  }
  return true;
}

bool TMemDataSet::Visible(const Row& row) {
  bool filtering = Filtered() && OnFilterRecord();
  bool ranged = !rangeValues_.empty();
  if (!filtering && !ranged) return true;
  // In state dsFilter GetActiveRecBuf returns this buffer, so the fields read the candidate row
  // while the active record stays untouched.
  std::memcpy(filterBuffer_.data(), row.data.data(), static_cast<size_t>(recordSize_));
  TDataSetState saved = SetTempState(dsFilter);
  bool accept = true;
  try {
    // The range is tested first, so the handler is called only for rows within it.
    if (ranged) accept = Matches(GetFieldList(detailFields_), rangeValues_);
    if (accept && filtering) OnFilterRecord()(*this, accept);
  } catch (...) {
    // Without this a throwing handler would leave the data set in dsFilter, reading filterBuffer_
    // in place of the active record.
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return accept;
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  (void)doCheck;
  const int n = static_cast<int>(rows_.size());
  switch (mode) {
    case gmNext:
      do ++pos_; while (pos_ < n && !Visible(rows_[static_cast<size_t>(pos_)]));
      if (pos_ >= n) {
        // The cursor rests one past the end, so that a following gmPrior starts with the last row;
        // -1 serves gmNext in the same way.
        pos_ = n;
        return grEOF;
      }
      break;
    case gmPrior:
      do --pos_; while (pos_ >= 0 && !Visible(rows_[static_cast<size_t>(pos_)]));
      if (pos_ < 0) {
        pos_ = -1;
        return grBOF;
      }
      break;
    case gmCurrent:
      if (pos_ < 0) return grBOF;
      if (pos_ >= n) return grEOF;
      if (!Visible(rows_[static_cast<size_t>(pos_)])) return grEOF;
      break;
  }
  const Row& row = rows_[static_cast<size_t>(pos_)];
  std::memcpy(buffer, row.data.data(), static_cast<size_t>(recordSize_));
  std::memcpy(buffer + recordSize_ + CalcFieldsSize(), &row.id, kBookmarkSize);
  SetBookmarkFlag(buffer, bfCurrent);
  // Comes last because calculations read the stored fields, and GetRecNo in dsCalcFields needs the
  // id and the flag already in the buffer.
  GetCalcFields(buffer);
  return grOK;
}

TRecordBuffer TMemDataSet::GetActiveRecBuf() {
  switch (State()) {
    case dsFilter:
      return filterBuffer_.data();
    case dsOldValue:
      // Before an edit the old value is the record as it is.
      return oldValid_ ? oldBuffer_.data() : (IsEmpty() ? nullptr : ActiveBuffer());
    case dsCurValue:
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return TDataSet::GetActiveRecBuf();
  }
}

// ---------------------------------------------------------------- field values

int TMemDataSet::BlobIndex(const TField* field) const {
  int no = field->FieldNo();
  // Refuses fields outside the definitions and fields that are not BLOBs, whose slot is -1.
  if (no < 1 || no > static_cast<int>(blobSlot_.size()) || blobSlot_[static_cast<size_t>(no - 1)] < 0)
    DatabaseErrorFmt(SBlobStreamUnsupported, field->DisplayName(), this);
  return blobSlot_[static_cast<size_t>(no - 1)];
}

std::string& TMemDataSet::BlobOfActive(const TField* field) {
  int slot = BlobIndex(field);
  // While editing, a BLOB written but not yet posted hides the stored one.
  if ((State() == dsEdit || State() == dsInsert) && pendingBlobs_[static_cast<size_t>(slot)])
    return *pendingBlobs_[static_cast<size_t>(slot)];
  blobScratch_.clear();
  TRecordBuffer rec = GetActiveRecBuf();
  // A record being inserted has no row yet, so a BLOB not written so far reads as empty. The
  // scratch string is shared and cleared by later calls, so callers must not hold on to the
  // reference.
  if (rec == nullptr || State() == dsInsert) return blobScratch_;
  int i = IndexOfId(IdOf(rec));
  if (i < 0) return blobScratch_;
  return rows_[static_cast<size_t>(i)].blobs[static_cast<size_t>(slot)];
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
  if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
    return TDataSet::GetFieldData(field, buffer);
  // An empty BLOB counts as null; the buffer is not filled, as the content is read through a
  // stream.
  if (field->IsBlob()) return !BlobOfActive(field).empty();
  TRecordBuffer rec = GetActiveRecBuf();
  if (rec == nullptr) return false;
  const size_t i = static_cast<size_t>(field->FieldNo() - 1);
  const uint8_t* p = rec + offsets_[i];
  if (p[0] == 0) return false;
  // A null buffer only asks whether the field has a value.
  if (buffer != nullptr) std::memcpy(buffer, p + 1, static_cast<size_t>(sizes_[i]));
  return true;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
  if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
    TDataSet::SetFieldData(field, buffer);
    return;
  }
  TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsFilter && s != dsNewValue &&
      s != dsInternalCalc)
    DatabaseError(SNotEditing, this);
  if (field->ReadOnly() && s != dsSetKey && s != dsFilter)
    DatabaseErrorFmt(SFieldReadOnly, field->DisplayName(), this);
  // Runs before the buffer is changed, so an exception from it leaves the old value in place.
  field->Validate(buffer);
  TRecordBuffer rec = GetActiveRecBuf();
  const size_t i = static_cast<size_t>(field->FieldNo() - 1);
  uint8_t* p = rec + offsets_[i];
  // A null buffer sets the field to null, and its bytes are zeroed so that no old value remains.
  p[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) std::memcpy(p + 1, buffer, static_cast<size_t>(sizes_[i]));
  else std::memset(p + 1, 0, static_cast<size_t>(sizes_[i]));
  if (s != dsFilter && s != dsNewValue) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode != bmRead && State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing, this);
  return std::make_unique<MemBlobStream>(*this, field, mode);
}

// ---------------------------------------------------------------- positions

void TMemDataSet::InternalGotoBookmark(const void* bookmark) {
  int64_t id = 0;
  std::memcpy(&id, bookmark, kBookmarkSize);
  int i = IndexOfId(id);
  if (i < 0) DatabaseError(SRecordNotFound, this);
  pos_ = i;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  int i = IndexOfId(IdOf(buffer));
  // An unknown id leaves the cursor where it is, whereas InternalGotoBookmark raises an error.
  if (i >= 0) pos_ = i;
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  // The size is checked first because the copy below reads exactly eight bytes.
  if (bookmark.size() != kBookmarkSize) return false;
  int64_t id = 0;
  std::memcpy(&id, bookmark.data(), kBookmarkSize);
  return IndexOfId(id) >= 0;
}

int TMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  int64_t ia = 0, ib = 0;
  std::memcpy(&ia, a.data(), kBookmarkSize);
  std::memcpy(&ib, b.data(), kBookmarkSize);
  // The order is that of the rows, not of the ids: a row inserted before an older one compares as
  // smaller. A deleted row has position -1 and sorts first.
  int pa = IndexOfId(ia), pb = IndexOfId(ib);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

int TMemDataSet::GetRecordCount() {
  CheckActive();
  if (IsSequenced()) return static_cast<int>(rows_.size());
  int n = 0;
  for (const Row& r : rows_) n += Visible(r) ? 1 : 0;
  return n;
}

int TMemDataSet::GetRecNo() {
  CheckActive();
  // While fields are calculated, the record in question is in the calculation buffer, which need
  // not be the active one.
  TRecordBuffer rec = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (rec == nullptr || IsEmpty() || GetBookmarkFlag(rec) != bfCurrent) return -1;
  int i = IndexOfId(IdOf(rec));
  if (i < 0) return -1;
  if (IsSequenced()) return i + 1;
  int n = 0;
  // Counts the visible rows up to and including this one: with rows visible, hidden, visible, the
  // third has number 2.
  for (int k = 0; k <= i; ++k) n += Visible(rows_[static_cast<size_t>(k)]) ? 1 : 0;
  return n;
}

void TMemDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value == GetRecNo()) return;
  int seen = 0, target = -1;
  // Stops at the row whose visible number is value. A number below 1 or beyond the last visible
  // row finds none, and the cursor stays.
  for (size_t k = 0; k < rows_.size() && target < 0; ++k)
    if (Visible(rows_[k]) && ++seen == value) target = static_cast<int>(k);
  if (target < 0) return;
  DoBeforeScroll();
  pos_ = target;
  Resync(TResyncModes{rmCenter});
  DoAfterScroll();
}

// ---------------------------------------------------------------- changes

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Zero flag bytes make all stored fields of the new record null.
  std::memset(buffer, 0, static_cast<size_t>(bufferSize_));
}

void TMemDataSet::InternalEdit() {
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) DatabaseError(SRecordNotFound, this);
  // The stored row is kept as the old value, which dsOldValue reads while oldValid_ is set.
  std::memcpy(oldBuffer_.data(), rows_[static_cast<size_t>(pos_)].data.data(),
              static_cast<size_t>(recordSize_));
  oldValid_ = true;
  pendingBlobs_.assign(static_cast<size_t>(blobCount_), std::nullopt);
}

// The row itself is not changed before InternalPost, so dropping the old value and the pending
// BLOBs is enough.
void TMemDataSet::InternalCancel() {
  oldValid_ = false;
  pendingBlobs_.assign(static_cast<size_t>(blobCount_), std::nullopt);
}

void TMemDataSet::StoreRow(Row& row, TRecordBuffer buffer) {
  row.data.assign(buffer, buffer + recordSize_);
  row.blobs.resize(static_cast<size_t>(blobCount_));
  // Only BLOBs written during this edit are replaced; the others keep the row's content, or stay
  // empty in a new row.
  for (size_t s = 0; s < pendingBlobs_.size(); ++s)
    if (pendingBlobs_[s]) row.blobs[s] = *pendingBlobs_[s];
  pendingBlobs_.assign(static_cast<size_t>(blobCount_), std::nullopt);
}

void TMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  // Auto-increment fields take the next number when left empty.
  for (TField* f : Fields())
    if (f->DataType() == ftAutoInc && f->FieldKind() == fkData && f->IsNull()) {
      int32_t v = nextAutoInc_++;
      // Writes the flag and the number straight into the buffer, past the read-only check and the
      // change event of SetFieldData.
      uint8_t* p = buffer + offsets_[static_cast<size_t>(f->FieldNo() - 1)];
      p[0] = 1;
      std::memcpy(p + 1, &v, sizeof v);
    }
  oldValid_ = false;
  if (State() == dsEdit) {
    // Overwriting in place keeps the row's id, so bookmarks to it stay valid.
    StoreRow(rows_[static_cast<size_t>(pos_)], buffer);
    return;
  }
  InternalAddRecord(buffer, GetBookmarkFlag(buffer) == bfEOF);
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  Row row;
  row.id = nextId_++;
  StoreRow(row, buffer);
  const int n = static_cast<int>(rows_.size());
  // Appending, or a cursor past the end, puts the row last; otherwise it goes before the current
  // one. With five rows and pos_ 2 it becomes row 2, and with pos_ -1 row 0.
  int at = append || pos_ >= n ? n : std::max(pos_, 0);
  rows_.insert(rows_.begin() + at, std::move(row));
  pos_ = at;
}

void TMemDataSet::InternalDelete() {
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) DatabaseError(SRecordNotFound, this);
  // pos_ is not moved, so it now points at the row that followed, or one past the end if the last
  // was deleted.
  rows_.erase(rows_.begin() + pos_);
  pendingBlobs_.assign(static_cast<size_t>(blobCount_), std::nullopt);
}

// ---------------------------------------------------------------- master / detail

void TMemDataSet::ApplyMasterRange() {
  rangeValues_.clear();
  // The values are copied in the order of the link's fields; Matches pairs them by position with
  // the fields named in detailFields_.
  for (TField* f : masterLink_.Fields()) rangeValues_.push_back(f->AsVariant());
  if (Active()) {
    CheckBrowseMode();
    First();
  }
}

void TMemDataSet::RefreshFromParams() {
  TDataSet* master = paramsLink_.DataSet();
  if (master == nullptr) return;
  // Bound parameters keep the caller's value; the others take the master's current one.
  params_.SetFromDataSet(*master);
  // Parameters select records whose fields of the same names hold their values.
  std::string names;
  rangeValues_.clear();
  for (int i = 0; i < params_.Count(); ++i) {
    names += (names.empty() ? "" : ";") + params_.Items(i)->Name();
    // A null parameter still adds an entry, which keeps values and names in step and selects rows
    // where that field is null.
    rangeValues_.push_back(params_.Items(i)->IsNull() ? Variant::Null() : params_.Items(i)->Value());
  }
  detailFields_ = names;
  if (Active()) {
    // The new values take effect by closing and reopening, as a query would run again with changed
    // parameters; openCount_ rises each time.
    Close();
    Open();
  }
}

}  // namespace tb::testing
