#include "app/services/workscope.h"

#include "app/services/sqlrun.h"

namespace tb {

TCompanyWorkScope::TCompanyWorkScope() : scope_(CompanyDatabase()) {}

}  // namespace tb
