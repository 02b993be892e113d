#include "maintenance/ledgerrebuild.h"

#include <stdexcept>

#include "app/forms/screens.h"

namespace tb::maintenance {

void RebuildLedgers(TRunLog& log, const TValidationSwitches& /*on*/) {
  log.Status("Removing Posted Data...");
  throw std::logic_error(SNotAvailable);
}

}  // namespace tb::maintenance
