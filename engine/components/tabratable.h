// TTabraTable: the dataset over one table of a database.
//
// It opens the table's cursor with a chosen index (IndexName, or the index whose fields begin
// with IndexFieldNames), looks records up by key (FindKey, FindNearest), restricts them to a key
// range or to the records of a master dataset's current record, reads the table's field and
// index definitions from the engine into FieldDefs and IndexDefs, and creates or restructures
// the table from them (CreateTable, AlterTable).
//
// Temporary cursors: operations that work on a closed table (Exists, DeleteTable, the
// definitions, the transfers) open a cursor of their own on the attached database's engine
// directory and always release it; the database is attached for them through a database flag
// (3 maintenance, 4 field definitions, 5 index definitions) lowered again in every case.
//
// Ownership: FieldDefs, IndexDefs and the master link belong to the table. The master data
// source is borrowed (the link forgets it when it goes). Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabradbdataset.h"
#include "engine/components/tabradefs.h"

namespace tb {

class TDataSource;
class TMasterDataLink;

inline constexpr const char* SNoTableName = "Missing table name";
inline constexpr const char* STableCircularLink = "Circular data links are not allowed";
inline constexpr const char* SOnePrimaryIndex = "Only one primary index allowed per table";
inline constexpr const char* STableEngineVersion = "4.26 Build 3";

// Database flag numbers of the table component.
inline constexpr int DB_FLAG_MAINTAIN = 3;
inline constexpr int DB_FLAG_FIELDDEFS = 4;
inline constexpr int DB_FLAG_INDEXDEFS = 5;

// The table-wide settings of CreateTable and AlterTable, with the values the program passes
// when it creates a table.
struct TTabraTableSettings {
  uint32_t LocaleID = 0;
  uint16_t UserMajorVersion = 1;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  int32_t LastAutoInc = 0;  // -1 with AlterTable: keep the table's value
  std::string TextIndexFields;  // ";"-separated
  std::vector<std::string> StopWords;
  std::string SpaceChars;
  std::string IncludeChars;
};

class TTabraTable : public TTabraDBDataSet {
 public:
  explicit TTabraTable(TComponent* owner = nullptr);
  ~TTabraTable() override;
  std::string ClassName() const override { return "TTabraTable"; }

  // --- properties ---
  std::string EngineVersion() const { return STableEngineVersion; }
  void SetEngineVersion(const std::string&) {}
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  const std::string& TableName() const { return tableName_; }
  // "/" becomes "\"; a name holding a drive colon or a backslash gives its folder part (with the
  // trailing backslash) to DatabaseName. Refused while open.
  void SetTableName(const std::string& value);
  std::string IndexName() const { return byFieldNames_ ? std::string() : indexText_; }
  void SetIndexName(const std::string& value) { SetIndex(value, false); }
  std::string IndexFieldNames() const { return byFieldNames_ ? indexText_ : std::string(); }
  void SetIndexFieldNames(const std::string& value) { SetIndex(value, !value.empty()); }
  TDataSource* MasterSource() const;
  // "Circular data links are not allowed" when that source's dataset is linked to this table.
  void SetMasterSource(TDataSource* value);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& value);
  bool StoreDefs() const { return storeDefs_; }
  void SetStoreDefs(bool value) { storeDefs_ = value; }
  // The table's definitions (they hide the framework's own FieldDefs, which the dataset core
  // keeps filling for the fields it makes).
  TTabraFieldDefs& FieldDefs() { return *fieldDefs_; }
  TTabraIndexDefs& IndexDefs() { return *indexDefs_; }
  void SetFieldDefs(const TTabraFieldDefs& value) { fieldDefs_->Assign(&value); }
  void SetIndexDefs(const TTabraIndexDefs& value) { indexDefs_->Assign(&value); }

  // --- key look-ups and ranges ---
  bool FindKey(const std::vector<Variant>& values);
  void FindNearest(const std::vector<Variant>& values);
  bool GotoKey();
  void GotoNearest();
  void SetRangeStart() { EditKeyBuffer(kiRangeStart, true); }
  void SetRangeEnd() { EditKeyBuffer(kiRangeEnd, true); }
  void ApplyRange();
  void CancelRange();

  // --- the table's files ---
  bool Exists();
  void CreateTable(const TTabraTableSettings& settings = {});
  // The program's restructure settings: LastAutoInc -1 keeps the table's counter.
  static TTabraTableSettings AlterDefaults();
  void AlterTable(const TTabraTableSettings& settings = AlterDefaults(), bool noBackup = false);
  void DeleteTable();
  bool RecordIsLocked();
  bool LockSemaphore(int32_t number);

  // --- definitions ---
  // The field definitions from the engine (the open cursor or a temporary one).
  void InitTableFieldDefs();
  void UpdateIndexDefs() override;

  // --- transfers ---
  void ImportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                   const std::vector<std::string>& fieldNames, const std::string& dateFormat,
                   const std::string& timeFormat, char decimalSeparator) override;
  void ExportTable(const std::string& fileName, char delimiter, bool firstLineNames,
                   const std::vector<std::string>& fieldNames, const std::string& dateFormat,
                   const std::string& timeFormat, char decimalSeparator) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  void SaveAndClearFilters() override;
  void RestoreFilters() override;
  TDataSource* GetDataSource() const override { return MasterSource(); }
  // Master fields named in MasterFields, and this table's fields of the index the link uses.
  void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

 protected:
  TDataCursor* CreateHandle() override;
  void PrepareCursor() override;
  void ClearFieldDefs() override;
  void AddFieldDef(const TFieldDefinition& definition, int32_t position) override;
  bool GetCanModify() override;
  void DoOnNewRecord() override;

 private:
  struct TTempCursor;
  void SetIndex(const std::string& text, bool byFieldNames);
  // The index name for the index text ("" the primary); the definitions are read through
  // `cursor` (the open one or the one being opened).
  std::string ResolveIndexName(TDataCursor& cursor, const std::string& text, bool byFieldNames);
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();
  std::vector<Variant> MasterValues() const;
  void ReadIndexDefs(TDataCursor& cursor);
  void ReadFieldDefs(TDataCursor& cursor);
  std::unique_ptr<TDataCursor> NewCursor(bool exclusive) const;
  // op on the open cursor or on a temporary one opened on the table, under database flag n.
  template <class Fn>
  void WithCursor(int flag, Fn op);
  void BuildDefinition(const TTabraTableSettings& settings, bool alter, TTableDefinition& def);
  // A primary definition after the first moves to the front; "Only one primary index allowed
  // per table" when the first is primary too.
  void MovePrimaryFirst();
  void DefsChanged();

  std::unique_ptr<TTabraFieldDefs> fieldDefs_;
  std::unique_ptr<TTabraIndexDefs> indexDefs_;
  std::unique_ptr<TMasterDataLink> masterLink_;
  bool storeDefs_ = false;
  bool adding_ = false;
  bool clearing_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool byFieldNames_ = false;
  std::string tableName_;
  std::string indexText_;
  TDataSource* savedMasterSource_ = nullptr;
  std::string savedMasterFields_;
};

}  // namespace tb
