// TTabraBlobStream: the stream through which a BLOB, memo or graphic field of an engine
// dataset's current record is read and written in pieces.
//
// All data moves through the cursor's BLOB operations on the dataset's active record buffer:
// the stream attaches to the record's BLOB when it is created (read, or read and write in the
// edit, insert and set-key states), reads and writes at its position, and lets go when it is
// destroyed. A BLOB written in an edit stays attached to the record until the record is posted
// or cancelled, and a later stream on the same field in that edit works on it as it stands.
//
// Ownership: the stream borrows the field, its dataset and the record buffer; it must be
// destroyed before the dataset moves to another record or closes (the framework's fields make
// and destroy their streams within one call).
#pragma once

#include <cstdint>

#include "engine/components/tabradataset.h"
#include "platform/db/classes.h"

namespace tb {

class TTabraBlobStream : public TStream {
 public:
  // "Field '%s' cannot be modified" for a writing stream on a read-only field; "Table is not in
  // edit or insert mode" for a writing stream of a table or query outside the edit, insert and
  // set-key states. A write-mode stream starts with the BLOB emptied.
  TTabraBlobStream(TField& field, TBlobStreamMode mode);
  // Marks the field modified when written; releases the BLOB unless it was written in this
  // edit; then the field-change notification (its errors go to the dataset's handler).
  ~TTabraBlobStream() override;

  // Up to count bytes at the position; 0 when not attached or past the end.
  int64_t Read(void* buffer, int64_t count) override;
  // Writes at the position, growing the BLOB; 0 when not attached.
  int64_t Write(const void* buffer, int64_t count) override;
  // No bounds are checked: reading beyond the end reads nothing.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Grows (a write of no bytes at the new size) or truncates; nothing when not attached.
  void SetSize(int64_t size) override;
  int64_t Size() override { return GetBlobSize(); }
  // Cuts the BLOB at the position.
  void Truncate();
  // 0 when not attached.
  int64_t GetBlobSize();

 private:
  TDataCursor& Cursor() const;
  bool Releases() const;

  TField& field_;
  TTabraBaseDataSet* dataSet_;
  TRecordBuffer record_ = nullptr;  // the dataset's active buffer at creation
  int32_t fieldNo_ = 0;
  bool tableFields_ = false;
  bool opened_ = false;
  bool modified_ = false;
  int32_t position_ = 0;
};

}  // namespace tb
