// The statement database on a core database object: what a statement created on a
// TDataDirectory needs of it (names, directory, the statement registry) and the description of
// the tables it names, read from their files.
//
// Who uses it: the engine's query component and the tests create one per database object and
// hand it to their statements. It must outlive them; the database object must outlive it. Used
// by the thread of the database's session.
#pragma once

#include <set>

#include "engine/sql/sqlresolver.h"

namespace tb {

class TDataDirectory;

class TDirectoryStatementDatabase : public TStatementDatabase, public TSourceTableResolver {
public:
  explicit TDirectoryStatementDatabase(TDataDirectory& database) : database_(database) {}
  // Statements still registered are the caller's to free first; they are only forgotten.
  // Releases the result database it kept open.
  ~TDirectoryStatementDatabase() override;
  TDirectoryStatementDatabase(const TDirectoryStatementDatabase&) = delete;
  TDirectoryStatementDatabase& operator=(const TDirectoryStatementDatabase&) = delete;

  std::string GetDatabaseName() const override;
  // The path without its trailing backslash ("" for the in-memory database).
  std::string GetDirectory() const override;
  bool IsMemory() const override;
  void AddStatement(TQueryStatement& statement) override { statements_.insert(&statement); }
  void RemoveStatement(TQueryStatement& statement) override { statements_.erase(&statement); }
  TDataDirectory* GetDataDirectory() const override { return &database_; }
  // Keeps one use of the result database (the latest offered) until it is destroyed.
  void RetainResultDatabase(TDataDirectory& database) override;

  // Reads the table's definition: fields, indexes, locale and header settings. From the
  // statement's own cursor when it has opened the table already; else the table is opened
  // read-only in its database (through the session of this database) for the reading.
  void DescribeTable(const TSourceTable& table, TSourceTableInfo& info) override;
  // From the statement's own cursor when it has opened the table (no index definitions or
  // header copied); else as DescribeTable.
  void DescribeColumns(const TSourceTable& table, std::vector<TFieldDefinition>& fields,
                       uint32_t& localeId) override;

private:
  TDataDirectory& database_;
  TDataDirectory* resultDatabase_ = nullptr;
  std::set<TQueryStatement*> statements_;
};

}  // namespace tb
