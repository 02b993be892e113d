// One-shot SQL of the data layer on the company database "MyData" (session "Default"): what the
// first-run rows, the opening routines and the scratch tables run. Values go in as parameters
// (":cName", ":nRecord"), never into the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace tb {

class TTabraDatabase;
class TTabraQuery;

// A parameter's value by name. A text value goes to the engine as text, which loses its trailing
// blanks (a blank text is NULL); a memo argument (SqlMemo) goes as a memo and keeps them.
struct TSqlArg : std::pair<std::string, Variant> {
  using pair::pair;
  bool Memo = false;
};
// Parameter values by name, bound in order (a name the statement lacks raises "Parameter '%s'
// not found").
using TSqlArgs = std::vector<TSqlArg>;
using TDataArgs = TSqlArgs;

// The argument of a memo column: the text as given, its trailing blanks and line ends kept. A
// blank or Null one is blank text, stored as NULL as a blank text argument is.
//   RunSql("update exclaim set remarks=:mRemarks where record=:nRecord",
//          {SqlMemo("mRemarks", remarks), {"nRecord", Variant(record)}});
TSqlArg SqlMemo(std::string name, const Variant& text);
// Binds one argument to the query's parameter of its name.
void BindSqlArg(TTabraQuery& query, const TSqlArg& arg);

// A closed query on "MyData" holding the text, with the values bound.
std::unique_ptr<TTabraQuery> DataQuery(const std::string& sql, const TDataArgs& args = {});
// Opens a select; the caller reads and frees it.
std::unique_ptr<TTabraQuery> OpenDataQuery(const std::string& sql, const TDataArgs& args = {});
// Executes a statement or a script of statements separated by ";"; the rows affected.
int32_t ExecDataSql(const std::string& sql, const TDataArgs& args = {});
// The named field of the first row of a select as an integer; 0 when there is no row.
int32_t DataScalarInt(const std::string& sql, const std::string& field,
                      const TDataArgs& args = {});
// Runs fn in one transaction of the database over the named tables, committed with a forced
// flush when fn returns and rolled back when it (or the commit) raises; inside a transaction
// already open on the database, fn's writes are simply that transaction's. For the rows the
// data layer writes many at a time: one commit for them all instead of one a row.
void InDataTransaction(TTabraDatabase& database, const std::vector<std::string>& tables,
                       const std::function<void()>& fn);

}  // namespace tb

// An argument unpacks as its name and value: `for (const auto& [name, value] : args)`.
template <>
struct std::tuple_size<tb::TSqlArg> : std::integral_constant<std::size_t, 2> {};
template <std::size_t I>
struct std::tuple_element<I, tb::TSqlArg> : std::tuple_element<I, std::pair<std::string, tb::Variant>> {};
