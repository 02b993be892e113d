#include "shell/crashreport.h"

#include "app/forms/lockwaitnotice.h"
#include "app/services/errorlist.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::shell {

std::string CrashMessageText(const std::exception_ptr& error) {
  if (IsLockRefusal(error)) return SDataInUse;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An exception of unknown type";
  }
}

void ReportUnhandled(const std::exception_ptr& error, const std::string& where) {
  if (IsLockRefusal(error)) {
    // It passes when the other workstation lets go: nothing to list, only to say.
    if (Application().HasFrontEnd()) ShowWarning(CrashMessageText(error));
    return;
  }
  // Where the list could not take the report where it lives, the message says where it went.
  const std::string place = ErrorListPlaceText(AppendErrorReport(error, where));
  if (Application().HasFrontEnd())
    ShowError(CrashMessageText(error) + (place.empty() ? "" : "\r\n\r\n" + place));
}

bool RunReported(const std::string& where, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    ReportUnhandled(std::current_exception(), where);
    return false;
  }
}

}  // namespace tb::shell
