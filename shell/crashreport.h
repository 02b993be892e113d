// The program's report of unhandled exceptions: "ERROR.LST" in the data directory.
//
// An exception that escapes an event handler (a menu command, a button, the first showing) is
// appended to the report file and shown to the user in one error message; the program goes on
// with its message loop. Each report is a block of CR LF lines:
//
//   ===== <dd/mm/yyyy hh:nn:ss> TALLO BREMO <version>
//   Computer: <host name>   Directory: <data directory>
//   Where: <what was running>
//   Exception: <C++ type>   Engine error: <code>          (the code only for engine errors)
//   Message: <what()>
//
// Threads: the report file is written under a mutex; any thread may report.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tb::shell {

// Where reports go from now on (start-up points it at the data directory's "ERROR.LST").
void SetCrashReportFile(const std::string& path);
std::string CrashReportFile();

// Appends a report of the exception; `where` says what was running. Returns false when the
// file could not be written (the caller still shows the message).
bool AppendCrashReport(const std::exception_ptr& error, const std::string& where);

// Appends a note of something the program skipped and went on without (no message shown).
bool AppendNote(const std::string& where, const std::string& text);

// The text shown to the user for an unhandled exception.
std::string CrashMessageText(const std::exception_ptr& error);

// Runs fn; an exception it raises is reported (file and message) instead of ending the program.
// True when fn ran to its end.
bool RunReported(const std::string& where, const std::function<void()>& fn);

}  // namespace tb::shell
