// The record object of trigger and record-error handlers: one record of a table as the engine
// holds it in its own record buffers while it inserts, updates or deletes it, shown through a
// one-record dataset so that handlers use the usual field objects:
//
//   record.DataSet().FieldByName("AMOUNT")->SetAsFloat(12.5);
//   Variant before = record.DataSet().FieldByName("AMOUNT")->OldValue();
//
// TTabraRecordDataSet reads and writes the engine's buffers in place through the cursor: a value
// a before-trigger assigns is part of the record the engine then writes. It has no buffer of its
// own; every framework buffer is the engine's current record, and the old-value state reads the
// engine's old record. Field values are written only in the edit, insert and set-key states
// (elsewhere an assignment is ignored without error), without the read-only and required checks
// of a table: the engine checks the record it writes.
//
// Ownership: the buffers and the cursor belong to the engine. The cursor keeps its record object
// (TDataCursor::TriggerRecord) and frees it when it closes, so the definitions the dataset's
// fields were made from outlive it; the buffers are valid only during an event call. Used on the
// thread of the cursor's session.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/components/tabradataset.h"

namespace tb {

class TTabraRecordDataSet : public TTabraBaseDataSet {
 public:
  explicit TTabraRecordDataSet(TComponent* owner = nullptr);
  ~TTabraRecordDataSet() override;
  std::string ClassName() const override { return "TTabraRecordDataSet"; }

  // Hands over the record without refreshing the dataset: the cursor, its record number, whether
  // field numbers refer to the table's own definitions, and the engine's buffers (old may equal
  // current; a closed cursor's dataset can only be closed).
  void SetRecord(TDataCursor* cursor, int32_t recordNo, bool tableFields,
                 const uint8_t* oldRecord, uint8_t* currentRecord);
  bool UsesTableFields() const override { return tableFields_; }
  // The cursor's record length.
  int32_t GetRecordSize() const;

  TRecordBuffer GetActiveRecBuf() override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) override;
  int GetRecNo() override { return recordNo_; }

 protected:
  virtual void ClearFieldDefs();

  TRecordBuffer AllocRecordBuffer() override { return current_; }
  void FreeRecordBuffer(TRecordBuffer& buffer) override { buffer = nullptr; }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void GetBookmarkData(TRecordBuffer, void*) override {}
  void SetBookmarkData(TRecordBuffer, const void*) override {}
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override { return bfCurrent; }
  void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalGotoBookmark(const void*) override {}
  void InternalSetToRecord(TRecordBuffer) override {}
  void InternalInitRecord(TRecordBuffer) override {}
  void InternalAddRecord(TRecordBuffer, bool) override {}
  void InternalDelete() override {}
  void InternalPost() override {}
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  int GetRecordCount() override { return 1; }
  bool GetCanModify() override { return true; }
  bool GetIsIndexField(TField* field) const override;

 private:
  void ReadIndexDescription();

  bool tableFields_ = false;
  // Fetches since the dataset opened: the one record is "next" once, then the end is reached.
  int32_t fetchCount_ = 0;
  std::array<int16_t, TABRA_MAX_INDEX_FIELDS> indexFields_{};  // the active index's field numbers
  int32_t indexFieldCount_ = 0;
  int32_t recordNo_ = 0;
  uint8_t* current_ = nullptr;    // the engine's
  const uint8_t* old_ = nullptr;  // the engine's
};

class TTabraRecord {
 public:
  TTabraRecord();
  ~TTabraRecord();
  TTabraRecord(const TTabraRecord&) = delete;
  TTabraRecord& operator=(const TTabraRecord&) = delete;

  // Hands the record to the dataset, then refreshes it when open, else opens it.
  void Load(TDataCursor& cursor, int32_t recordNo, bool tableFields, const void* oldRecord,
            void* currentRecord);
  // The dataset enters the edit state.
  void BeginEdit();
  // In the edit state: posts when a value was assigned, else cancels.
  void EndEdit();
  bool IsEditing() const;

  // The one-record dataset; its fields read and change the record.
  TTabraRecordDataSet& DataSet() { return *dataSet_; }
  int32_t RecNo() { return dataSet_->GetRecNo(); }

 private:
  std::unique_ptr<TTabraRecordDataSet> dataSet_;
};

}  // namespace tb
