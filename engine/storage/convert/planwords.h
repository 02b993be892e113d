// Words of the SQL layer's query plans.
#pragma once

#include <string>

namespace tb {

// 0 "UN-OPTIMIZED", 1 "PARTIALLY-OPTIMIZED", 2 "OPTIMIZED"; empty for any other code.
std::string OptimizationLevelText(int level);
// 0 "CARTESIAN JOIN", 1 "INNER JOIN", 2 "LEFT OUTER JOIN"; empty for any other code.
std::string JoinTypeText(int joinType);
// 1 "UNION", 2 "UNION ALL", 3 "INTERSECT", 4 "INTERSECT ALL", 5 "EXCEPT", 6 "EXCEPT ALL";
// empty for any other code.
std::string SetOperationText(int operation);

}  // namespace tb
