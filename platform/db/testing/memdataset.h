// TMemDataSet: a dataset over records held in memory, for the framework's tests and benchmarks
// (not part of the product).
//
// Structure: declare FieldDefs (or persistent fields plus FieldDefs) before Open. Records stay
// when the dataset closes. Bookmarks are 8-byte record ids. Filtered with OnFilterRecord
// selects records (the Filter text is not evaluated here); a master link (MasterSource,
// MasterFields, DetailFields) restricts the records to those whose detail fields equal the
// master's; a parameter link (ParamsSource) fills unbound Params from the master record and
// re-opens, showing the records whose fields equal the parameters of the same names.
//
// Record buffer layout:
//   OFFSET                 SIZE             CONTENT
//   0                      RecordSize       per data field: presence byte (1 = value), value
//   RecordSize             CalcFieldsSize   calculated / look-up fields (framework layout)
//   RecordSize + Calc      8                record id (bookmark); 0 for a new record
//   RecordSize + Calc + 8  1                TBookmarkFlag
// BLOB values live beside the records (one string per BLOB field), never in buffers; while a
// record is edited its BLOB changes wait in the dataset until Post.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/params.h"

namespace tb::testing {

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(TComponent* owner = nullptr);
  ~TMemDataSet() override;
  std::string ClassName() const override { return "TMemDataSet"; }

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  // Removes every record (dataset closed or open; an open one is refreshed).
  void EmptyTable();
  int StoredRecordCount() const { return static_cast<int>(rows_.size()); }

  // Master / detail by range.
  TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  void SetMasterSource(TDataSource* source) { masterLink_.SetDataSource(source); }
  void SetMasterFields(const std::string& names) { masterLink_.SetFieldNames(names); }
  void SetDetailFields(const std::string& names) { detailFields_ = names; }
  // Master / detail by parameters.
  TParams& Params() { return params_; }
  void SetParamsSource(TDataSource* source) { paramsLink_.SetDataSource(source); }
  int OpenCount() const { return openCount_; }

  TDataSource* GetDataSource() const override;
  int GetRecNo() override;
  void SetRecNo(int value) override;
  bool IsSequenced() override { return !Filtered() && rangeValues_.empty(); }
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  TRecordBuffer GetActiveRecBuf() override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(rows_.size()); }
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  int GetRecordCount() override;
  bool GetCanModify() override { return !readOnly_; }
  uint8_t* GetCalcArea(TRecordBuffer buffer) override { return buffer + recordSize_; }

 private:
  friend class MemBlobStream;
  struct Row {
    int64_t id = 0;
    std::vector<uint8_t> data;       // recordSize_ bytes
    std::vector<std::string> blobs;  // one per BLOB field (BlobIndex)
  };
  int IndexOfId(int64_t id) const;
  int64_t IdOf(TRecordBuffer buffer) const;
  bool Visible(const Row& row);
  bool Matches(const std::vector<TField*>& fields, const std::vector<Variant>& values);
  void StoreRow(Row& row, TRecordBuffer buffer);
  int BlobIndex(const TField* field) const;
  std::string& BlobOfActive(const TField* field);
  void ApplyMasterRange();
  void RefreshFromParams();

  std::vector<Row> rows_;
  int pos_ = -1;  // cursor: -1 before the first row, rows_.size() after the last
  int64_t nextId_ = 1;
  int32_t nextAutoInc_ = 1;
  bool cursorOpen_ = false;
  bool readOnly_ = false;
  int openCount_ = 0;
  // Layout of one record (per FieldNo - 1): offset of the presence byte, value size.
  std::vector<int> offsets_;
  std::vector<int> sizes_;
  std::vector<int> blobSlot_;  // per FieldNo - 1: BLOB slot or -1
  int blobCount_ = 0;
  int recordSize_ = 0;
  int bufferSize_ = 0;
  // Buffers of the temporary states.
  std::vector<uint8_t> filterBuffer_;
  std::vector<uint8_t> oldBuffer_;
  bool oldValid_ = false;  // oldBuffer_ holds the record as it was before the current edit
  // BLOB values written while editing (slot -> value), applied by Post.
  std::vector<std::optional<std::string>> pendingBlobs_;
  std::string blobScratch_;
  // Master / detail.
  TMasterDataLink masterLink_{this};
  TParamsDataLink paramsLink_{this};
  TParams params_{this};
  std::string detailFields_;
  std::vector<Variant> rangeValues_;
};

}  // namespace tb::testing
