// Prepared statements of the posting primitives, kept for the thread's run: a document save
// posts a handful of rows per line, and preparing each statement afresh (parsing it and opening
// its table) would cost more than executing it. Each statement text has one query on session
// "Default", database "MyData", prepared on first use and again whenever the database let it go
// (a disconnect or company switch unprepares it). Values are bound on every use; the texts are
// the program's own, never built from data.
//
//   TTabraQuery& q = PreparedSql("update stokdat set ... where record=:nRecord");
//   q.ParamByName("nRecord")->SetAsInteger(item);
//   q.ExecSQL();
//
// A prepared statement keeps its table open, as the data module's open tables do: whatever needs
// the company's tables to itself closes "MyData" first (TakeCompanyForExclusiveUse, a company
// switch), and that unprepares these queries with the rest.
//
// Per thread: the user-interface thread and a modal job's worker each have their own queries.
#pragma once

#include <string>

#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"

namespace tb {

// The prepared query of that text (closed, parameters as last bound).
TTabraQuery& PreparedSql(const std::string& sql);
// The same with the values bound by name.
TTabraQuery& PreparedSql(const std::string& sql, const TSqlArgs& args);

// Lets go of this thread's prepared statements (and the tables they hold). A worker that posts
// calls it before it ends, so its statements are closed while the company is still open, not
// among the thread's exit destructors.
void ReleasePreparedSql();

// LastAutoIncRecord through a statement kept prepared: for runs that append many rows and read
// each one's record back.
int32_t PreparedLastAutoIncRecord(const std::string& table);

}  // namespace tb
