// The program's report of unhandled exceptions.
//
// An exception that escapes an event handler (a menu command, a button, the first showing) is
// appended to the program's error list ("ERROR.LST", app/services/errorlist.h) and shown to the
// user in one error message; the program goes on with its message loop.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tb::shell {

// The text shown to the user for an unhandled exception.
std::string CrashMessageText(const std::exception_ptr& error);

// Runs fn; an exception it raises is reported (file and message) instead of ending the program.
// True when fn ran to its end.
bool RunReported(const std::string& where, const std::function<void()>& fn);

}  // namespace tb::shell
