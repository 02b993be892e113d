// One-off SQL on the company database: the three shared scratch queries with their runners, the
// throw-away query every one-shot helper uses, and the runner that turns the engine's lock errors
// into the friendly warnings.
//
// Values never go into a statement's text: a caller names them as parameters (":cName") and
// passes them in TSqlArgs, so a name such as "AH CHONG'S TRADING" is data, not SQL. Texts
// handed in whole come from the program itself.
//
//   RunSql("select record from repdate where user=:cUser", {{"cUser", Variant(name)}});
//   int32_t rec = ScratchQuery1->FieldByName("record")->AsInteger();
//
// Everything runs on the user-interface thread (or a modal job's worker), on session "Default".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/data/datasql.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/variant.h"

namespace tb {

// Parameter values by name (TSqlArgs, bound in order) and the memo argument (SqlMemo) are the
// data layer's (app/data/datasql.h): its runners take the same lists.

// A query without owner on that session and database, for one statement; the caller frees it.
std::unique_ptr<TTabraQuery> NewQuery(const std::string& sessionName = "Default",
                                      const std::string& databaseName = "MyData");
// The database component of "MyData": the data module's (dtaTemp->dbaData), or one a program
// without the data modules declared under that name in the session "Default" (connected here).
// std::logic_error when there is none.
TTabraDatabase& CompanyDatabase();

// Runs fn inside a transaction on "MyData": the caller's when one is active (fn's changes are
// then the caller's to commit), else one of its own over the named tables, committed with a
// forced flush when fn returns and rolled back when it raises.
void InCompanyTransaction(const std::vector<std::string>& tables, const std::function<void()>& fn);
// Runs fn once the work now in the company transaction is committed: at once outside any
// transaction; inside one that InCompanyTransaction started, after its (outermost) commit, and
// never when it rolls back. Inside a transaction started otherwise, whose end is not seen here,
// fn never runs. For what a caller keeps of rows it wrote (an entry form's loaded rows), which
// must not outlive a rollback.
void AfterCompanyCommit(std::function<void()> fn);

// The record the engine gave the row just appended to a company table on "MyData" (its
// lastautoinc); std::runtime_error when there is none. The table is one of ours, named by the
// caller's code: a name that is not a plain table name is refused, never put into the SQL.
int32_t LastAutoIncRecord(const std::string& table);
// The statement LastAutoIncRecord runs (a name that is not a plain table name is refused), and
// the record read from its opened result; a caller that keeps the statement prepared uses both.
std::string LastAutoIncSql(const std::string& table);
int32_t LastAutoIncOf(TTabraQuery& opened, const std::string& table);

// Puts the text into the query (closing it) and binds the values.
void SetQuerySql(TTabraQuery& query, const std::string& sql, const TSqlArgs& args = {});
// The same, a Null value of a parameter named "d..." (a date, by the program's naming) keeping
// the date type, so that the engine writes the null.
void SetQuerySqlWithNullDates(TTabraQuery& query, const std::string& sql, const TSqlArgs& args);

// The runners of the scratch queries 1, 2 and 3 (created on first use, kept for the run): the
// text replaces the query's text; a text whose first 7 characters are "select " in any case is
// opened, any other is executed (a text that starts with blanks or with "select" and a line break
// is executed too). The result is the query's rows-affected count; errors pass on.
int32_t RunSql(const std::string& sql, const TSqlArgs& args = {});
// The runners' rule: True when the text is opened as a SELECT.
bool OpensAsSelect(const std::string& sql);
int32_t RunSql2(const std::string& sql, const TSqlArgs& args = {});
int32_t RunSql3(const std::string& sql, const TSqlArgs& args = {});

inline constexpr const char* SRecordLockedRetry =
    "The record you are trying to access is currently locked. Please retry at a later time.";
inline constexpr const char* STableLockedRetry =
    "The table you are trying to access is currently locked. Please retry at a later time.";

// Executes the statement on a temporary query; a record lock (10258) or table lock (10241) of
// the engine shows its warning and the call ends normally (the statement has not run). Any
// other error passes on. The cursor is the normal arrow afterwards in every case.
void ExecSqlReportLocks(const std::string& sql, const TSqlArgs& args = {});

// Engine error codes business code tells apart.
inline constexpr int kTableLockedCode = 10241;
inline constexpr int kRecordLockedCode = 10258;

}  // namespace tb
