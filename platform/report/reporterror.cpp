#include "platform/report/reporterror.h"

#include "platform/rtl/strutils.h"

namespace tb::report {

void ReportFileInvalid(std::string_view path, const ETemplateError& e) {
  // The path as the system spells it: a path in other letters names another file here.
  throw EReportError("Report file " + std::string(path) + " is not valid: line " +
                         std::to_string(e.Line()) + ": " + e.Detail(),
                     e.Line());
}

void ReportFileNotFound(std::string_view path) {
  throw EReportError("Report file " + std::string(path) + " not found");
}

}  // namespace tb::report
