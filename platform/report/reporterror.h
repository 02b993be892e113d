// EReportError: a refusal of the report engine (a template that does not parse or names an unknown
// field, a device that cannot write its output, a run without a main pipeline).
//
// The message is the whole text the user sees. Template faults name the file and the line:
// "Report file <PATH> is not valid: line n: <what>" (ReportFileInvalid below); the path is the
// one the caller gave, upper-cased as the program shows report paths.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tb::report {

class EReportError : public std::runtime_error {
 public:
  explicit EReportError(const std::string& message, int line = 0)
      : std::runtime_error(message), line_(line) {}
  // The template line the fault was found on; 0 when it is not tied to a line.
  int Line() const { return line_; }

 private:
  int line_;
};

// A template fault without the file name yet: the parser and the binder raise it, and the caller
// that knows the path turns it into the user's message with ReportFileInvalid.
class ETemplateError : public EReportError {
 public:
  ETemplateError(int line, const std::string& what)
      : EReportError("line " + std::to_string(line) + ": " + what, line), what_(what) {}
  const std::string& Detail() const { return what_; }

 private:
  std::string what_;
};

// "Report file " + upper-case path + " is not valid: line n: <detail>".
[[noreturn]] void ReportFileInvalid(std::string_view path, const ETemplateError& e);
// "Report file " + upper-case path + " not found".
[[noreturn]] void ReportFileNotFound(std::string_view path);

}  // namespace tb::report
