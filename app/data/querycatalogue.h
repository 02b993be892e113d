// The shared queries of the program as data: one row per query component of the two query
// modules (TdtaQry3, the browse queries; TdtaQry, the report and support queries), with its
// design-time SQL text and the design-time values of its parameters. The modules create their
// components from these rows; nothing else repeats a query's text.
//
// What every row must hold (dtaqry_test.cpp opens each text on a fresh company):
//   - Name starts with "qry"; its data source is named with "dts" in its place;
//   - parameters are named by type: "n" integer, "c" text, "d" date; a text range pair
//     (c...1, c...2) starts as "!!" and "zz", a range that sorts around every code;
//   - user text never goes into a text: every value a form supplies is a parameter.
//
// Everything here is static, constant data that lives as long as the program.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tb {

class TTabraQuery;
class TTabraParam;
class TDataSource;
class TComponent;

struct TQueryDef {
  std::string_view Name;  // component name, "qry..."
  // The design-time SQL text; empty for the queries whose forms supply the text at run time.
  std::string_view Sql;
  // Design-time values of integer and text parameters beyond the defaults above,
  // "name=value;name=value".
  std::string_view ParamValues{};
};

// The browse queries of TdtaQry3 and the report and support queries of TdtaQry, each in the
// order its module creates them.
std::span<const TQueryDef> BrowseQueryDefs();
std::span<const TQueryDef> ReportQueryDefs();

// The data source name of a query ("qrySales" -> "dtsSales").
std::string DataSourceNameFor(std::string_view queryName);

// Gives query the settings every shared query has (session "Default", database "MyData", no
// row limit, no display labels, no copy on append), its name, its text, and its parameters
// typed by their names with their design-time values.
void SetUpSharedQuery(TTabraQuery& query, const TQueryDef& def);

// The type a parameter name announces: "n" integer, "d" date, anything else text.
void TypeParamByName(TTabraParam& param);

}  // namespace tb
