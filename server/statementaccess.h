// What a client's SQL statement may reach. A statement runs on one of the session's databases,
// but its text may name tables of other databases by path ("<dir>\items", "Memory\items") and
// files by path (EXPORT ... TO, IMPORT ... FROM); everything it names is resolved here and held
// to the session user's rights before the engine opens it:
//   - a database named by path must be one the user may see: one the session opened, or a
//     configured database whose directory it is (the user's read right, or an administrator);
//     "Memory" has every right; any other path is refused with 11294 naming it;
//   - each table needs the right of what the statement does to it: read for what it reads,
//     insert / update / delete for the table INSERT / UPDATE / DELETE changes, create for the
//     table SELECT INTO and CREATE TABLE make and for CREATE INDEX, alter, drop, rename,
//     maintain (optimize, verify, repair, upgrade) and delete (empty) for the table
//     statements; a missing right is 11288 with the user and the database;
//   - the file of an EXPORT or IMPORT lies in its table's database directory (or a sub-folder
//     of it), under the naming rules of clientfiles.h; an in-memory table has no such file.
//
// The resolver guards the table descriptions that preparation reads; CheckStatement guards the
// prepared statement as a whole before each execution.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/sqlresolver.h"

namespace tb {

class TDataDirectory;
class TDataQuery;
class TQueryStatement;
class TServerSession;

class TStatementAccess : public TSourceTableResolver {
public:
  // `inner` describes the tables once they are allowed; both must outlive this object.
  TStatementAccess(TServerSession& session, TSourceTableResolver& inner)
      : session_(session), inner_(inner) {}

  void DescribeTable(const TSourceTable& table, TSourceTableInfo& info) override;
  void DescribeColumns(const TSourceTable& table, std::vector<TFieldDefinition>& fields,
                       uint32_t& localeId) override;
  bool TableExists(const TSourceTable& table) override;

  // Before the statement is prepared (preparation opens the tables it reads and may make the
  // table of a SELECT INTO): the text is parsed on its own, without a database to open
  // anything in, and held to CheckStatement. A text that does not parse raises what Prepare
  // would raise.
  void CheckText(const TStatementDatabase& database, std::string_view text, uint32_t line,
                 uint32_t column, const std::string& ownDirectory);
  // Raises 11294, 11288 or 11308 unless everything the prepared statement names is allowed.
  // `ownDirectory` is the directory of the statement's own database ("" for "Memory").
  void CheckStatement(const TQueryStatement& statement, const std::string& ownDirectory);

  // The rights the user holds on the database a statement names ("Memory" or a directory
  // path), and its name as configured; 11294 for one the user may not see.
  uint32_t RightsOfDatabase(const std::string& databaseName, std::string* name = nullptr);
  // The session's open database a statement names ("Memory" or a directory path), or nil when
  // the session has not opened it.
  TDataDirectory* OpenedDatabase(const std::string& databaseName);

private:
  void Require(const std::string& databaseName, int right);
  void CheckQuery(const TDataQuery& query, bool own, const std::string& ownDirectory);
  void CheckFile(const std::string& tableDatabase, const std::string& fileName, int right);

  TServerSession& session_;
  TSourceTableResolver& inner_;
};

// A directory as the file system knows it, for comparing two names of one directory: "\" as
// "/", made absolute against the process's current directory, "." and ".." and symbolic links
// resolved, no trailing separator. Empty for a text that names no directory here (a drive
// letter).
std::string CanonicalDirectory(const std::string& text);

// The database part of a table name as a statement writes it: "Memory", the directory of a
// path, or `ownDirectory` for a bare name; the bare table name in `table`.
std::string DatabaseOfTableName(const std::string& written, const std::string& ownDirectory,
                                std::string* table = nullptr);

}  // namespace tb
