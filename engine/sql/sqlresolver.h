// What an SQL statement needs of the database it runs on and of the tables it names.
//
// The database object and the cursors of the engine core are not part of this layer. A statement
// reaches them through two small interfaces:
//
//  - TStatementDatabase: the database a statement is created on (its name for messages, its
//    directory, whether it is the in-memory database, and the registry of its statements).
//  - TSourceTableResolver: describes a table named in a statement (its field definitions and
//    locale) so that preparation can resolve and type column references. The database layer
//    answers it by opening the table; tests answer it with field lists of their own.
//
// Both must outlive every statement that uses them. Used by one thread at a time, the thread of
// the statement's session.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/indexdef.h"

namespace tb {

class TQueryStatement;
class TSourceTable;
class TDataDirectory;

class TStatementDatabase {
public:
  virtual ~TStatementDatabase() = default;
  // The name used for the database in messages; for a local database its directory.
  virtual std::string GetDatabaseName() const = 0;
  // The directory a plain table name resolves to ("" is never valid for a local database).
  virtual std::string GetDirectory() const = 0;
  // True for the in-memory database "Memory".
  virtual bool IsMemory() const = 0;
  // Register and unregister a statement; the database frees statements still registered when
  // it is destroyed (TQueryStatement's destructor unregisters first).
  virtual void AddStatement(TQueryStatement& statement) = 0;
  virtual void RemoveStatement(TQueryStatement& statement) = 0;
  // The core database object statements execute on (its session opens the other databases a
  // statement names). Nil: the statement can be prepared but not executed (grammar checks).
  virtual TDataDirectory* GetDataDirectory() const { return nullptr; }
  // Offered the database that holds canned results (the session's private directory) when a
  // statement opens it: a holder that keeps it open spares every later statement opening and
  // closing it again (its lock file made and removed per statement). The default keeps nothing.
  virtual void RetainResultDatabase(TDataDirectory& database) { (void)database; }
};

// What preparation learns of one table.
struct TSourceTableInfo {
  TSourceTableInfo() {
    Indexes.fill(EmptyIndexDefinition());
    Indexes[0] = DefaultPrimaryIndexDefinition();
  }

  std::vector<TFieldDefinition> Fields;  // in field-number order, hidden ones included
  uint32_t LocaleId = 0;

  // The table's own settings, read by ALTER TABLE (which keeps what it does not change) and
  // CREATE INDEX. A resolver that describes tables only for queries may leave the defaults.
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> Indexes;  // 0 primary, 1..30, 31 full-text
  uint16_t IndexCount = 0;                                  // secondary indexes in Indexes
  bool Encrypted = false;
  std::string Password;
  uint32_t IndexPageSize = 4096;
  uint32_t BlobBlockSize = 512;
  std::string Description;
  uint16_t UserMajorVersion = 1;
  uint16_t UserMinorVersion = 0;
};

class TSourceTableResolver {
public:
  virtual ~TSourceTableResolver() = default;
  // Fills `info` for the table that `table` names (its DatabaseName: a directory or "Memory",
  // and its bare TableName). A table that cannot be opened raises the engine error that opening
  // it gives (for example 11010 for a missing table).
  virtual void DescribeTable(const TSourceTable& table, TSourceTableInfo& info) = 0;
  // Only what a query resolves its columns by: the field definitions and the locale, as
  // DescribeTable gives them. The default takes them from DescribeTable.
  virtual void DescribeColumns(const TSourceTable& table, std::vector<TFieldDefinition>& fields,
                               uint32_t& localeId) {
    TSourceTableInfo info;
    DescribeTable(table, info);
    fields = std::move(info.Fields);
    localeId = info.LocaleId;
  }
  // Whether the table exists (ALTER TABLE IF EXISTS prepares nothing for an absent table). The
  // default describes the table and takes 11010 for "absent"; other errors pass on.
  virtual bool TableExists(const TSourceTable& table) {
    TSourceTableInfo info;
    try {
      DescribeTable(table, info);
    } catch (const ETabraEngineError& error) {
      if (error.ErrorCode() == TABRA_OSENOENT) return false;
      throw;
    }
    return true;
  }
};

}  // namespace tb
