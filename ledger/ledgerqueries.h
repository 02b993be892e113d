// Small reads the ledger screens share: the records a uniqueness look-up finds and one text of
// one row, each on a throw-away query of "MyData" with bound values.
//
// User-interface thread (session "Default").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"

namespace tb::ledger {

// The `record` column of every row the select finds.
std::vector<int32_t> RecordsOf(const std::string& sql, const TSqlArgs& args);
// A column of the first row the select finds, as text ('' when none).
std::string FirstText(const std::string& sql, const TSqlArgs& args, const std::string& column);

}  // namespace tb::ledger
