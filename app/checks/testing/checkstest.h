// Helpers of the checks' tests over a TCompanyFixture company: statements with bound values and
// single texts read back. Not part of the product.
#pragma once

#include <string>

#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"

namespace tb::testing_checks {

using testing_sql::Exec;
using testing_sql::IntOf;
using testing_sql::TextOf;

}  // namespace tb::testing_checks
