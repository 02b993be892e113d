// One-shot SQL of the data layer on the company database "MyData" (session "Default"): what the
// first-run rows, the opening routines and the scratch tables run. Values go in as parameters
// (":cName", ":nRecord"), never into the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace tb {

class TTabraQuery;

using TDataArgs = std::vector<std::pair<std::string, Variant>>;

// A closed query on "MyData" holding the text, with the values bound.
std::unique_ptr<TTabraQuery> DataQuery(const std::string& sql, const TDataArgs& args = {});
// Opens a select; the caller reads and frees it.
std::unique_ptr<TTabraQuery> OpenDataQuery(const std::string& sql, const TDataArgs& args = {});
// Executes a statement or a script of statements separated by ";"; the rows affected.
int32_t ExecDataSql(const std::string& sql, const TDataArgs& args = {});
// The named field of the first row of a select as an integer; 0 when there is no row.
int32_t DataScalarInt(const std::string& sql, const std::string& field,
                      const TDataArgs& args = {});

}  // namespace tb
