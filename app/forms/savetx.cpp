#include "app/forms/savetx.h"

#include <exception>

#include "app/forms/busy.h"
#include "app/services/sqlrun.h"
#include "platform/ui/frontend.h"

namespace tb {

bool SaveInTransaction(const std::vector<std::string>& tables, const std::function<void()>& work,
                       const std::string& refusal, TControl* busyForm) {
  if (CompanyDatabase().InTransaction()) {
    // The caller's transaction: a failure is the caller's to roll back, whole.
    TBusyScope busy(busyForm);
    InCompanyTransaction(tables, work);
    return true;
  }
  try {
    TBusyScope busy(busyForm);
    InCompanyTransaction(tables, work);
    return true;
  } catch (const std::exception&) {
    // InCompanyTransaction rolled back: nothing of the work stays. The busy scope has ended
    // (the hourglass is gone, the form enabled) before the user is told.
    ShowWarning(refusal);
    return false;
  }
}

}  // namespace tb
