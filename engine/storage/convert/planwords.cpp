/*
 * Translates the numeric codes found in a query plan into fixed English words, one independent
 * switch per kind of code, with no shared state.
 */
#include "engine/storage/convert/planwords.h"

namespace tb {

std::string OptimizationLevelText(int level) {
  switch (level) {
    case 0:
      return "UN-OPTIMIZED";
    case 1:
      return "PARTIALLY-OPTIMIZED";
    case 2:
      return "OPTIMIZED";
    default:
      return "";
  }
}

std::string JoinTypeText(int joinType) {
  switch (joinType) {
    case 0:
      return "CARTESIAN JOIN";
    case 1:
      return "INNER JOIN";
    case 2:
      return "LEFT OUTER JOIN";
    default:
      return "";
  }
}

std::string SetOperationText(int operation) {
  // Codes start at 1 here, so 0, a real code for the other two functions, gives an empty text.
  switch (operation) {
    case 1:
      return "UNION";
    case 2:
      return "UNION ALL";
    case 3:
      return "INTERSECT";
    case 4:
      return "INTERSECT ALL";
    case 5:
      return "EXCEPT";
    case 6:
      return "EXCEPT ALL";
    default:
      return "";
  }
}

}  // namespace tb
