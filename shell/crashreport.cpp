#include "shell/crashreport.h"

#include "app/services/errorlist.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::shell {

std::string CrashMessageText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An exception of unknown type";
  }
}

bool RunReported(const std::string& where, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    AppendErrorReport(error, where);
    if (Application().HasFrontEnd()) ShowError(CrashMessageText(error));
    return false;
  }
}

}  // namespace tb::shell
