// Statements on the program directory's database (the company list and the company names), for
// the windows that change them.
#pragma once

#include <functional>
#include <string>

#include "app/services/sqlrun.h"

namespace tb {

// Runs the statement (with its values bound) on the program directory's database.
void ExecPrg(const std::string& sql, const TSqlArgs& args);

// Runs fn in a transaction of the program directory's database over the company list and the
// company names: the check of a row as stored and the writes over it are one unit against other
// workstations. Committed when fn returns, rolled back when it raises; inside such a transaction
// already running, fn joins it.
void InCompanyListTransaction(const std::function<void()>& fn);

}  // namespace tb
