// The statement database on a core database object.
#include "engine/sql/sqldirectory.h"

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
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

void TDirectoryStatementDatabase::DescribeTable(const TSourceTable& table, TSourceTableInfo& info) {
  TDataSession& session = database_.Session();
  const bool memory = table.DatabaseName == "Memory";
  TDataDirectory* database =
      memory ? session.OpenDatabase("Memory", std::string(), false, true, false)
             : session.OpenDatabase(std::string(), table.DatabaseName, false, true, false);
  auto closeDatabase = ScopeExit([&] { session.CloseDatabase(database); });
  TDataCursor cursor(*database);
  cursor.SetTableName(table.TableName);
  cursor.ReadOnly = true;
  cursor.Open();
  const TTableDefinition definition = ReadTableDefinition(cursor);
  cursor.Close();
  info.Fields = definition.Fields;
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

}  // namespace tb
