/*
 * Carries bytes between a caller and the cursor's BLOB operations, naming the BLOB by the same
 * field number, record buffer and table-field flag in each call. The constructor either opens the
 * BLOB or, when this edit has already written it, goes on with the one still open. The transfer
 * methods share one position and do nothing until that has succeeded. The destructor then decides
 * from the dataset's modified mark whether to free the BLOB or leave it for the post.
 */
#include "engine/components/tabrablobstream.h"

#include <climits>

#include "engine/core/cursor/blobbuffer.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

TDataCursor& TTabraBlobStream::Cursor() const { return *CursorOf(*dataSet_); }

namespace {

// Runs among the constructor's initializers, so a field without an engine dataset is refused
// before any BLOB is opened.
TTabraBaseDataSet& EngineDataSetOf(TField& field) {
  auto* ds = dynamic_cast<TTabraBaseDataSet*>(field.DataSet());
  if (ds == nullptr) DatabaseErrorFmt(SBlobStreamUnsupported, field.DisplayName());
  return *ds;
}

// Stream sizes are 64-bit, the cursor's 32-bit: -5 becomes 0 and 3000000000 becomes 2147483647.
int32_t ClampToBlob(int64_t n) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX));
}

}  // namespace

TTabraBlobStream::TTabraBlobStream(TField& field, TBlobStreamMode mode)
    : field_(field), dataSet_(&EngineDataSetOf(field)), fieldNo_(field.FieldNo()),
      tableFields_(dataSet_->UsesTableFields()) {
  record_ = dataSet_->GetActiveRecBuf();
  // With no record or no cursor the stream stays unattached and raises nothing, even for a writing
  // mode.
  if (record_ == nullptr || dataSet_->Cursor() == nullptr) return;
  const TDataSetState state = dataSet_->State();
  const bool attach =
      state == dsFilter || state == dsOldValue || !dataSet_->IsBlobModified(field);
  bool writable = false;
  if (attach) {
    if (mode != bmRead) {
      if (field.ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, field.DisplayName(), dataSet_);
      const bool editing = dsEditModes.Contains(state);
      // A table or query refuses; the record dataset of an engine event only reads then.
      if (!editing && dynamic_cast<TTabraDataSet*>(dataSet_) != nullptr)
        DatabaseError(STableNotEditing, dataSet_);
      writable = editing;
    }
    Cursor().OpenBlob(fieldNo_, record_, writable ? BlobModeReadWrite : BlobModeRead,
                      tableFields_, false, false);
  } else {
    writable = mode != bmRead;
  }
  // Must be set before Truncate, which returns at once on an unopened stream.
  opened_ = true;
  if (mode == bmWrite && writable) Truncate();
}

// Judged by the state at destruction, not the one at creation.
bool TTabraBlobStream::Releases() const {
  const TDataSetState state = dataSet_->State();
  return state == dsFilter || state == dsOldValue || !dataSet_->IsBlobModified(field_);
}

TTabraBlobStream::~TTabraBlobStream() {
  // The mark has to come before Releases, which reads it: otherwise the BLOB just written would be
  // freed before the post.
  if (opened_) {
    if (modified_) dataSet_->MarkBlobModified(field_);
    // Releasing a BLOB only drops this stream's use of it; nothing can act on a failure here.
    if (Releases()) SwallowError([&] { Cursor().FreeBlob(fieldNo_, record_, tableFields_, false); });
  }
  if (!modified_) return;
  try {
    dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&field_));
  } catch (...) {
    // The dataset's handler shows it; without one it is dropped, as a destructor must not raise.
    SwallowError([&] { dataSet_->HandleException(); });
  }
}

int64_t TTabraBlobStream::Read(void* buffer, int64_t count) {
  if (!opened_ || count <= 0) return 0;
  // The position moves by what was delivered: at 96 of 100 bytes, a request for 8 returns 4 and
  // leaves it at 100.
  const int32_t n = Cursor().GetBlob(fieldNo_, record_, tableFields_, position_,
                                     ClampToBlob(count), buffer);
  position_ += n;
  return n;
}

int64_t TTabraBlobStream::Write(const void* buffer, int64_t count) {
  if (!opened_) return 0;
  const int32_t n = ClampToBlob(count);
  Cursor().PutBlob(fieldNo_, record_, tableFields_, position_, n, buffer);
  position_ += n;
  modified_ = true;
  return n;
}

int64_t TTabraBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = static_cast<int32_t>(offset); break;
    case soCurrent: position_ = static_cast<int32_t>(position_ + offset); break;
    case soEnd: position_ = static_cast<int32_t>(GetBlobSize() + offset); break;
  }
  return position_;
}

// The position stays where it was, and an unchanged size does not count as a modification.
void TTabraBlobStream::SetSize(int64_t size) {
  if (!opened_) return;
  const int64_t current = GetBlobSize();
  if (size == current) return;
  if (size > current)
    Cursor().PutBlob(fieldNo_, record_, tableFields_, ClampToBlob(size), 0, nullptr);
  else
    Cursor().TruncateBlob(fieldNo_, record_, tableFields_, ClampToBlob(size));
  modified_ = true;
}

void TTabraBlobStream::Truncate() {
  if (!opened_) return;
  // Seek can leave a negative position, which cuts at 0 here.
  Cursor().TruncateBlob(fieldNo_, record_, tableFields_, std::max(position_, 0));
  modified_ = true;
}

int64_t TTabraBlobStream::GetBlobSize() {
  if (!opened_) return 0;
  return Cursor().GetBlobSize(fieldNo_, record_, tableFields_);
}

}  // namespace tb
