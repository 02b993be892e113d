/*
 * Turns each database, table and file that a statement names into a canonical directory and
 * compares it with the directories open to the session's user. CheckText parses a text without a
 * real database and passes the result to CheckStatement, which walks the query, its subqueries and
 * its set queries through CheckQuery. Names met on the way go to Require, which gets the rights
 * from RightsOfDatabase and raises at the first refusal. The resolver methods make the same
 * visibility test before handing over to the inner resolver. The session's opened databases and
 * the configuration are only read here.
 */
#include "server/statementaccess.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/core/table/datadirectory.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "server/clientfiles.h"
#include "server/configuration.h"
#include "server/dataserver.h"
#include "server/serversession.h"

namespace tb {

namespace fs = std::filesystem;

namespace {

constexpr const char* MemoryName = "Memory";

bool IsMemoryName(const std::string& databaseName) {
  return databaseName == MemoryName || IsMemoryDatabase(databaseName);
}

// The right a table statement needs on the table it names (-1: none).
int RightOfTarget(TStatementKind kind) {
  switch (kind) {
    case TStatementKind::Select:  // SELECT INTO
    case TStatementKind::CreateTable:
    case TStatementKind::CreateIndex:
      return RightCreate;
    case TStatementKind::AlterTable:
      return RightAlter;
    case TStatementKind::EmptyTable:
      return RightDelete;
    case TStatementKind::OptimizeTable:
    case TStatementKind::VerifyTable:
    case TStatementKind::RepairTable:
    case TStatementKind::UpgradeTable:
      return RightMaintain;
    case TStatementKind::ExportTable:
      return RightRead;
    case TStatementKind::ImportTable:
      return RightInsert;
    case TStatementKind::DropTable:
    case TStatementKind::DropIndex:
      return RightDrop;
    case TStatementKind::RenameTable:
      return RightRename;
    // A kind not listed still needs the read right, so a new kind that writes to its target needs
    // a case of its own.
    default:
      return RightRead;
  }
}

// The right DML needs on the table it changes (its first source table).
int RightOfChange(TStatementKind kind) {
  switch (kind) {
    case TStatementKind::Insert:
      return RightInsert;
    case TStatementKind::Update:
      return RightUpdate;
    case TStatementKind::Delete:
      return RightDelete;
    // CheckQuery takes -1 as no changed table and asks for the read right instead.
    default:
      return -1;
  }
}

// The statement database of a text-only preparation: the names of the real one, no database
// object, so that nothing is opened or made.
class TTextOnlyDatabase : public TStatementDatabase {
public:
  explicit TTextOnlyDatabase(const TStatementDatabase& real) : real_(real) {}
  std::string GetDatabaseName() const override { return real_.GetDatabaseName(); }
  std::string GetDirectory() const override { return real_.GetDirectory(); }
  bool IsMemory() const override { return real_.IsMemory(); }
  void AddStatement(TQueryStatement&) override {}
  void RemoveStatement(TQueryStatement&) override {}

private:
  const TStatementDatabase& real_;
};

// Being noreturn lets RightsOfDatabase end in this call without returning a value, so RaiseError
// has to throw.
[[noreturn]] void RaiseUnknown(const std::string& databaseName) {
  GetDataEngine().RaiseError(TABRA_REMOTENODB, {.Database = databaseName});
}

}  // namespace

std::string CanonicalDirectory(const std::string& text) {
  // Made absolute where the engine would open a relative one.
  std::string path = text;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Empty means no directory. Callers test the wanted path for it before comparing, because two
  // such results would compare equal.
  if (path.empty() || path.find(':') != std::string::npos) return {};
  std::error_code ec;
  fs::path p = fs::path(path);
  if (p.is_relative()) p = fs::current_path(ec) / p;
  fs::path canonical = fs::weakly_canonical(p, ec);
  // When the file system cannot resolve the path, only "." and ".." are folded by text; symbolic
  // links stay as written.
  if (ec) canonical = p.lexically_normal();
  std::string result = canonical.string();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string DatabaseOfTableName(const std::string& written, const std::string& ownDirectory,
                                std::string* table) {
  const std::string name = SlashesToBackslashes(written);
  // The last separator splits the name: "/data/other/items" gives the table "items" and the
  // directory "\data\other". A cut at a colon keeps the colon, so "C:items" gives "C:", which
  // CanonicalDirectory later turns into an empty text and RightsOfDatabase refuses.
  const size_t cut = name.find_last_of("\\:");
  if (cut == std::string::npos) {
    if (table != nullptr) *table = name;
    return ownDirectory;
  }
  if (table != nullptr) *table = name.substr(cut + 1);
  const std::string directory = name.substr(0, name[cut] == ':' ? cut + 1 : cut);
  if (IsMemoryDatabase(directory)) return MemoryName;
  return StripTrailingBackslashes(directory);
}

uint32_t TStatementAccess::RightsOfDatabase(const std::string& databaseName, std::string* name) {
  // Set first, so that the caller has a name for "Memory" too; a match below replaces it with the
  // database's own name.
  if (name != nullptr) *name = databaseName;
  if (IsMemoryName(databaseName)) return AllDatabaseRights;
  const std::string wanted = CanonicalDirectory(databaseName);
  if (wanted.empty()) RaiseUnknown(databaseName);
  // The databases the session opened, with the rights they were opened with.
  for (const auto& [handle, db] : session_.Databases()) {
    if (db.Database == nullptr || db.Database->IsMemory()) continue;
    if (CanonicalDirectory(db.Database->Path()) != wanted) continue;
    if (name != nullptr) *name = db.Database->Name();
    // The rights stored with the opened database win over what the configuration says now.
    return db.Rights;
  }
  // A configured database the user may see, by its directory.
  TConfiguration& config = session_.Server().Configuration();
  for (const std::string& configured : config.GetDatabaseNames(session_.UserName, true)) {
    std::string directory;
    if (!config.GetDatabaseDirectory(session_.UserName, configured, directory)) continue;
    if (CanonicalDirectory(directory) != wanted) continue;
    if (name != nullptr) *name = configured;
    return config.GetDatabaseRights(session_.UserName, configured);
  }
  // A directory that does not exist and one the user may not see end in the same error, so the
  // answer does not tell them apart.
  RaiseUnknown(databaseName);
}

TDataDirectory* TStatementAccess::OpenedDatabase(const std::string& databaseName) {
  const bool memory = IsMemoryName(databaseName);
  const std::string wanted = memory ? std::string() : CanonicalDirectory(databaseName);
  if (!memory && wanted.empty()) return nullptr;
  for (const auto& [handle, db] : session_.Databases()) {
    if (db.Database == nullptr || db.Database->IsMemory() != memory) continue;
    // For "Memory" the first in-memory database of the session matches, as there is no path to
    // compare.
    if (memory || CanonicalDirectory(db.Database->Path()) == wanted) return db.Database;
  }
  return nullptr;
}

void TStatementAccess::Require(const std::string& databaseName, int right) {
  std::string name;
  const uint32_t rights = RightsOfDatabase(databaseName, &name);
  // `right` is a bit number: with rights 5 (binary 101), right 2 passes and right 1 is refused.
  // With -1 only visibility counts, which RightsOfDatabase has already tested by raising; testing
  // the sign first also avoids a shift by a negative count.
  if (right >= 0 && (rights >> right & 1u) == 0) {
    // Named as the user knows it: by its configured name, not its directory.
    GetDataEngine().RaiseError(TABRA_REMOTENOTAUTH, {.User = session_.UserName, .Database = name});
  }
}

void TStatementAccess::DescribeTable(const TSourceTable& table, TSourceTableInfo& info) {
  // Only visibility is tested, since a description does not tell what the statement will do to the
  // table; CheckQuery asks for the exact right.
  Require(table.DatabaseName, -1);
  inner_.DescribeTable(table, info);
}

void TStatementAccess::DescribeColumns(const TSourceTable& table,
                                       std::vector<TFieldDefinition>& fields,
                                       uint32_t& localeId) {
  Require(table.DatabaseName, -1);
  inner_.DescribeColumns(table, fields, localeId);
}

bool TStatementAccess::TableExists(const TSourceTable& table) {
  Require(table.DatabaseName, -1);
  return inner_.TableExists(table);
}

void TStatementAccess::CheckFile(const std::string& tableDatabase, const std::string& fileName,
                                 int right) {
  // The in-memory database keeps no files of clients.
  if (IsMemoryName(tableDatabase)) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  // Comes before the file name is looked at, so a user without the right gets the rights error
  // whatever the file is.
  Require(tableDatabase, right);
  const std::string directory = CanonicalDirectory(tableDatabase);
  std::string written = fileName;
  std::replace(written.begin(), written.end(), '\\', '/');
  if (!written.empty() && written.front() == '/') {
    // An absolute name is taken only inside the table's own directory.
    const fs::path file(written);
    const std::string parent = CanonicalDirectory(file.parent_path().string());
    std::string relative;
    // With the directory /data/sales, "/data/sales/a.csv" becomes "a.csv" and
    // "/data/sales/out/a.csv" becomes "out/a.csv". One level deeper, neither the parent nor its
    // parent matches and the name is refused.
    if (parent == directory) {
      relative = file.filename().string();
    } else if (CanonicalDirectory(fs::path(parent).parent_path().string()) == directory) {
      relative = fs::path(parent).filename().string() + "/" + file.filename().string();
    } else {
      GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
    }
    written = relative;
  }
  (void)ConfinedFileName(directory, written);
}

void TStatementAccess::CheckQuery(const TDataQuery& query, bool own,
                                  const std::string& ownDirectory) {
  const TStatementKind kind = query.Statement->StatementKind;
  for (size_t i = 0; i < query.SourceTables.size(); ++i) {
    // Only the first table of the top query can be the changed one. In INSERT INTO items SELECT
    // from other, items needs the insert right and other the read right; items comes first, so its
    // missing right is reported first.
    const int change = own && i == 0 ? RightOfChange(kind) : -1;
    Require(query.SourceTables[i]->DatabaseName, change >= 0 ? change : RightRead);
  }
  for (const auto& table : query.IdentityTables) Require(table->DatabaseName, RightRead);
  if (own && !query.TargetTableName.empty()) {
    const std::string database = DatabaseOfTableName(query.TargetTableName, ownDirectory);
    Require(database, RightOfTarget(kind));
    if (kind == TStatementKind::ExportTable) CheckFile(database, query.FileName, RightRead);
    if (kind == TStatementKind::ImportTable) CheckFile(database, query.FileName, RightRead);
    if (!query.NewTableName.empty()) {
      // A bare new name is resolved against the renamed table's database, not the statement's own,
      // so it stays beside the old table.
      Require(DatabaseOfTableName(query.NewTableName, database), RightRename);
    }
  }
  if (own && query.TransactionTables) {
    for (const std::string& name : *query.TransactionTables) {
      Require(DatabaseOfTableName(name, ownDirectory), -1);
    }
  }
  // Subqueries only read: passing false keeps the change right and the target checks off them.
  for (const auto& sub : query.SubQueries) CheckQuery(*sub, false, ownDirectory);
  // The set queries of a top SELECT stay `own`, so a target table named in one of them is checked
  // as well; their source tables still need just the read right.
  for (const auto& set : query.SetQueries) CheckQuery(*set, own && kind == TStatementKind::Select,
                                                      ownDirectory);
}

void TStatementAccess::CheckText(const TStatementDatabase& database, std::string_view text,
                                 uint32_t line, uint32_t column,
                                 const std::string& ownDirectory) {
  // Declared before `parsed`, which keeps a pointer to it, so it is destroyed after it.
  TTextOnlyDatabase textOnly(database);
  TQueryStatement parsed(&textOnly);
  parsed.Prepare(text, line, column);
  CheckStatement(parsed, ownDirectory);
}

void TStatementAccess::CheckStatement(const TQueryStatement& statement,
                                      const std::string& ownDirectory) {
  // Without a query there are no names to check.
  if (statement.Query == nullptr) return;
  CheckQuery(*statement.Query, true, ownDirectory);
}

}  // namespace tb
