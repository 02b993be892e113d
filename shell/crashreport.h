// The program's report of unhandled exceptions.
//
// An exception that escapes an event handler (a menu command, a button, the first showing, or
// any handler the front end runs: TApplication::OnException) is appended to the program's error
// list ("ERROR.LST", app/services/errorlist.h) and shown to the user in one error message; the
// program goes on with its message loop.
//
// A lock another workstation holds (IsLockRefusal, app/forms/lockwaitnotice.h) is no fault: once
// the program's wait for it ended, the user reads SDataInUse ("... in use at another
// workstation ... Please try again later.") as a warning, without the engine's code, and the
// error list gets nothing, as a save refused for a lock lists nothing (savetx.h).
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tb::shell {

// The text shown to the user for an unhandled exception.
std::string CrashMessageText(const std::exception_ptr& error);

// Reports an exception that escaped the handler `where` as the top comment says.
void ReportUnhandled(const std::exception_ptr& error, const std::string& where);

// Runs fn; an exception it raises is reported (file and message) instead of ending the program.
// True when fn ran to its end.
bool RunReported(const std::string& where, const std::function<void()>& fn);

}  // namespace tb::shell
