#include "platform/report/reporterror.h"

#include "platform/rtl/strutils.h"

namespace tb::report {

void ReportFileInvalid(std::string_view path, const ETemplateError& e) {
  throw EReportError("Report file " + UpperCase(path) + " is not valid: line " +
                         std::to_string(e.Line()) + ": " + e.Detail(),
                     e.Line());
}

void ReportFileNotFound(std::string_view path) {
  throw EReportError("Report file " + UpperCase(path) + " not found");
}

}  // namespace tb::report
