/*
 * Runs SQL text with bound values on the company database, either on one of three kept scratch
 * queries or on a query made for the one call. The runners pass through SetQuerySql, which closes
 * the query, sets the text and binds the arguments, and then open or execute it by the text's
 * first characters. The transaction helpers share a per-thread list of functions that wait for a
 * commit. InCompanyTransaction fills that list's life from start to commit, and AfterCompanyCommit
 * adds to it.
 */
#include "app/services/sqlrun.h"

#include <algorithm>
#include <stdexcept>

#include "app/data/datasql.h"
#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/tabratypes.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

std::unique_ptr<TTabraQuery> NewQuery(const std::string& sessionName,
                                      const std::string& databaseName) {
  auto query = std::make_unique<TTabraQuery>();
  query->SetSessionName(sessionName);
  query->SetDatabaseName(databaseName);
  return query;
}

TTabraDatabase& CompanyDatabase() {
  // The data module's component wins when the module exists; the session is searched by name only
  // without it.
  TTabraDatabase* db = dtaTemp != nullptr ? &dtaTemp->dbaData
                                          : DefaultSession().FindDatabase(kDataDatabase);
  if (db == nullptr) throw std::logic_error("no database component \"MyData\" exists");
  if (!db->Connected()) db->Open();
  return *db;
}

namespace {

// What waits for the commit of the transaction InCompanyTransaction started on this thread.
struct TCommitWaiters {
  bool Open = false;  // InCompanyTransaction's own transaction is open
  std::vector<std::function<void()>> Waiting;
};
// One list per thread, so a modal job's worker and the user-interface thread never see each
// other's waiting functions.
thread_local TCommitWaiters commitWaiters;

}  // namespace

void InCompanyTransaction(const std::vector<std::string>& tables, const std::function<void()>& fn) {
  TTabraDatabase& db = CompanyDatabase();
  // A nested call leaves commitWaiters alone, so functions registered inside it wait for the
  // outermost commit.
  if (db.InTransaction()) {
    fn();
    return;
  }
  commitWaiters = {.Open = true, .Waiting = {}};
  auto forget = ScopeExit([] { commitWaiters = {}; });  // a rollback drops what waited
  InDataTransaction(db, tables, fn);
  // The list is moved out and the state reset before anything runs. A waiting function may then
  // start a company transaction of its own, which reassigns commitWaiters, without disturbing this
  // loop.
  std::vector<std::function<void()>> committed = std::move(commitWaiters.Waiting);
  commitWaiters = {};
  for (const std::function<void()>& waiting : committed) waiting();
}

void AfterCompanyCommit(std::function<void()> fn) {
  if (!CompanyDatabase().InTransaction()) {
    fn();
    return;
  }
  if (commitWaiters.Open) commitWaiters.Waiting.push_back(std::move(fn));
}

void SetQuerySql(TTabraQuery& query, const std::string& sql, const TSqlArgs& args) {
  query.Close();
  query.SetSQL({sql});
  for (const TSqlArg& arg : args) BindSqlArg(query, arg);
}

void SetQuerySqlWithNullDates(TTabraQuery& query, const std::string& sql, const TSqlArgs& args) {
  SetQuerySql(query, sql, args);
  // Comes after the normal binding, so that the date type is the last one set. A null "dDate1" is
  // marked as a date, while a null "cUser" is left as bound.
  for (const auto& [name, value] : args)
    if (!name.empty() && name.front() == 'd' && value.IsNull()) query.ParamByName(name)->SetDataType(ftDate);
}

namespace {

int32_t RunOn(std::unique_ptr<TTabraQuery>& scratch, const std::string& sql,
              const TSqlArgs& args) {
  if (!scratch) scratch = NewQuery();
  SetQuerySql(*scratch, sql, args);
  if (OpensAsSelect(sql)) {
    scratch->Open();
  } else {
    scratch->ExecSQL();
  }
  return scratch->RowsAffected();
}

}  // namespace

// Seven characters take in the blank after the word, so "SELECT * FROM prefer" is opened and
// "selectx" is not.
bool OpensAsSelect(const std::string& sql) { return LowerCase(Copy(sql, 1, 7)) == "select "; }

int32_t RunSql(const std::string& sql, const TSqlArgs& args) {
  return RunOn(ScratchQuery1, sql, args);
}
int32_t RunSql2(const std::string& sql, const TSqlArgs& args) {
  return RunOn(ScratchQuery2, sql, args);
}
int32_t RunSql3(const std::string& sql, const TSqlArgs& args) {
  return RunOn(ScratchQuery3, sql, args);
}

void ExecSqlReportLocks(const std::string& sql, const TSqlArgs& args) {
  // The arrow comes back however the statement ends (a caller may have set the hourglass).
  struct TArrowAtEnd {
    ~TArrowAtEnd() { Application().SetCursor(TCursor::Default); }
  } arrow;
  // A query of its own leaves any open scratch result untouched.
  auto query = NewQuery();
  SetQuerySql(*query, sql, args);
  try {
    query->ExecSQL();
  } catch (const ETabraEngineError& e) {
    if (e.ErrorCode() == kRecordLockedCode) {
      ShowWarning(SRecordLockedRetry);
    } else if (e.ErrorCode() == kTableLockedCode) {
      ShowWarning(STableLockedRetry);
    } else {
      throw;
    }
  }
}

std::string LastAutoIncSql(const std::string& table) {
  // The name goes into the SQL as an identifier, where a parameter cannot stand, so only ASCII
  // letters, digits and "_" pass. The empty name is tested separately because all_of is true for
  // an empty range.
  const bool plain = !table.empty() && std::all_of(table.begin(), table.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!plain) throw std::invalid_argument("not a table name: " + table);
  return "select lastautoinc(" + QuotedStr(table) + ") as record from " + table + " top 1";
}

int32_t LastAutoIncOf(TTabraQuery& opened, const std::string& table) {
  // No row and a record of 0 or less end the same way, in the exception, so a caller never goes on
  // with an unusable record number.
  const int32_t record = opened.Eof() ? 0 : opened.FieldByName("record")->AsInteger();
  if (record <= 0) throw std::runtime_error("the new row of " + table + " was not found");
  return record;
}

int32_t LastAutoIncRecord(const std::string& table) {
  auto q = NewQuery();
  SetQuerySql(*q, LastAutoIncSql(table));
  q->Open();
  return LastAutoIncOf(*q, table);
}

}  // namespace tb
