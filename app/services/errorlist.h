// The program's error list: "ERROR.LST", in the data directory the program started in.
//
// What goes into it: an exception that escaped an event handler (shell/crashreport.h), a failure
// a screen refused its work for and that the user must put right (a full disk, a file that
// cannot be written: app/forms/savetx.h), and notes of steps the program skipped and went on
// without. Each entry is a block of CR LF lines:
//
//   ===== <dd/mm/yyyy hh:nn:ss> TALLO BREMO <version>
//   Computer: <host name>   Directory: <working directory>
//   Where: <what was running>
//   Exception: <C++ type>   Engine error: <code>          (the code only for engine errors)
//   Message: <what()>
//
// or, for a note, "Note: <text>" in place of the last two lines. The whole error text goes
// here (file paths, engine codes) for whoever looks after the computer; the user reads the
// screen's own words.
//
// Threads: the file is written under a mutex; any thread may append.
#pragma once

#include <exception>
#include <string>

namespace tb {

// Where entries go from now on (start-up points it at the data directory's "ERROR.LST"; until
// then "ERROR.LST" of the working directory).
void SetErrorListFile(const std::string& path);
std::string ErrorListFile();

// Appends an entry for the failure; `where` says what was running. False when the file could
// not be written (the caller still tells the user).
bool AppendErrorReport(const std::exception& error, const std::string& where);
bool AppendErrorReport(const std::exception_ptr& error, const std::string& where);

// Appends a note of something the program skipped and went on without.
bool AppendErrorNote(const std::string& where, const std::string& text);

}  // namespace tb
