// The statement database on a core database object.
#include "engine/sql/sqldirectory.h"

#include <algorithm>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/convert/pathnames.h"
#include "platform/rtl/cleanup.h"

namespace tb {

TDirectoryStatementDatabase::~TDirectoryStatementDatabase() {
  if (resultDatabase_ != nullptr) database_.Session().CloseDatabase(resultDatabase_);
}

void TDirectoryStatementDatabase::RetainResultDatabase(TDataDirectory& database) {
  if (resultDatabase_ == &database) return;
  TDataSession& session = database_.Session();
  if (&database.Session() != &session) return;
  // Another use of the same object: the session finds it by its path.
  TDataDirectory* kept = session.OpenDatabase(database.Name(), database.Path(), true,
                                              true, false);
  if (resultDatabase_ != nullptr) session.CloseDatabase(resultDatabase_);
  resultDatabase_ = kept;
}

std::string TDirectoryStatementDatabase::GetDatabaseName() const {
  return database_.GetDatabaseName();
}

std::string TDirectoryStatementDatabase::GetDirectory() const {
  return StripTrailingBackslashes(database_.Path());
}

bool TDirectoryStatementDatabase::IsMemory() const { return database_.IsMemory(); }

namespace {

// The definition of the table `table` names, from a read-only cursor of its own.
TTableDefinition ReadDefinitionOpening(TDataSession& session, const TSourceTable& table) {
  const bool memory = table.DatabaseName == "Memory";
  TDataDirectory* database =
      memory ? session.OpenDatabase("Memory", std::string(), false, true, false)
             : session.OpenDatabase(std::string(), table.DatabaseName, false, true, false);
  auto closeDatabase = ScopeExit([&] { session.CloseDatabase(database); });
  TDataCursor cursor(*database);
  cursor.SetTableName(table.TableName);
  cursor.ReadOnly = true;
  cursor.Open();
  TTableDefinition definition = ReadTableDefinition(cursor);
  cursor.Close();
  return definition;
}

// The description of a table the statement already opened, from its cursor's definitions and
// header in memory: no file is opened again, and nothing a description leaves out (the full-text
// parameters, the counters) is read.
void DescribeOpenTable(TDataCursor& cursor, TSourceTableInfo& info) {
  const int32_t count = cursor.GetTableFieldCount();
  info.Fields.clear();
  info.Fields.reserve(size_t(std::max(count, 0)));
  for (int32_t i = 1; i <= count; ++i) info.Fields.push_back(*cursor.GetTableFieldDefByPosition(i));
  info.IndexCount = uint16_t(cursor.GetIndexCount());
  for (int32_t slot = 0; slot <= info.IndexCount; ++slot)
    info.Indexes[size_t(slot)] = cursor.GetIndexDef(slot);
  info.Indexes[TEXT_INDEX_SLOT] = cursor.GetIndexDef(TEXT_INDEX_SLOT);
  TDataFileHeader header;
  cursor.GetDataHeader(header, info.Password);
  info.LocaleId = header.LocaleID;
  info.Encrypted = header.Encrypted != 0;
  info.Description = header.Description.Get();
  info.UserMajorVersion = header.UserMajorVersion;
  info.UserMinorVersion = header.UserMinorVersion;
  info.IndexPageSize = uint32_t(cursor.GetIndexPageSize());
  info.BlobBlockSize = uint32_t(cursor.GetBlobBlockSize());
}

}  // namespace

void TDirectoryStatementDatabase::DescribeTable(const TSourceTable& table, TSourceTableInfo& info) {
  // A table the statement already opened is described from its cursor: opening and closing the
  // files once more would cost as much as the statement's own work on a small result.
  if (table.Cursor != nullptr) {
    DescribeOpenTable(*table.Cursor, info);
    return;
  }
  TTableDefinition definition = ReadDefinitionOpening(database_.Session(), table);
  info.Fields = std::move(definition.Fields);
  info.LocaleId = definition.LocaleID;
  info.Indexes = definition.Indexes;
  info.IndexCount = definition.SecondaryIndexCount;
  info.Encrypted = definition.Encrypted;
  info.Password = definition.Password;
  info.IndexPageSize = uint32_t(definition.IndexPageSize);
  info.BlobBlockSize = uint32_t(definition.BlobBlockSize);
  info.Description = definition.Description;
  info.UserMajorVersion = definition.UserMajorVersion;
  info.UserMinorVersion = definition.UserMinorVersion;
}

void TDirectoryStatementDatabase::DescribeColumns(const TSourceTable& table,
                                                  std::vector<TFieldDefinition>& fields,
                                                  uint32_t& localeId) {
  if (table.Cursor == nullptr || table.Cursor->Table() == nullptr) {
    TSourceTableResolver::DescribeColumns(table, fields, localeId);
    return;
  }
  const TDataCursor& cursor = *table.Cursor;
  const int32_t count = cursor.GetTableFieldCount();
  fields.clear();
  fields.reserve(size_t(std::max(count, 0)));
  for (int32_t i = 1; i <= count; ++i) fields.push_back(*cursor.GetTableFieldDefByPosition(i));
  // The locale the table's header holds, as DescribeTable reads it.
  localeId = cursor.Table()->DataFile().GetLocaleID();
}

}  // namespace tb
