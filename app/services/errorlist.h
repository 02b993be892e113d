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
// Where the entry goes. The list lives in the company's folder, on the disk the failures it
// records are often about: a disk without a byte left refuses the list as it refused the save.
// An entry that cannot be written there (the file cannot be opened, made or grown) goes to a
// second list of the same name on another file system, the user's own folder in the system
// temporary directory ($TMPDIR or /tmp, "tallobremo-errors-<uid>/ERROR.LST": made closed to
// others, never one another user or a link put there), and the caller tells the user where it
// went (ErrorListPlaceText); an entry neither could take is told as well, never dropped unsaid.
// A write that fails leaves the list as it was (what it wrote of the entry is cut off again).
//
// Files go through the operating-system layer (platform/os/osfile.h) as the engine's do, so that
// a directory a test sets full refuses the list as it refuses the tables. Appends of several
// processes (workstations on one company) are kept apart by a byte-range lock of the list.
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
// The second place: the list in the user's own temporary folder, made on first use ("" when no
// such folder can be had), or the file set in its stead ("": that list again).
void SetFallbackErrorListFile(const std::string& path);
std::string FallbackErrorListFile();

// Where an entry went.
struct TErrorListPlace {
  std::string Path;   // the file that took it; "" when none could
  bool Moved = false; // the list's own place refused it (Path is the second place, or "")
};

// Appends an entry for the failure; `where` says what was running.
TErrorListPlace AppendErrorReport(const std::exception& error, const std::string& where);
TErrorListPlace AppendErrorReport(const std::exception_ptr& error, const std::string& where);

// Appends a note of something the program skipped and went on without.
TErrorListPlace AppendErrorNote(const std::string& where, const std::string& text);

// What the user must be told of where the entry went: "" when the list itself took it, else
//
//   The details were written to '/tmp/tallobremo-errors-1000/ERROR.LST', as the error list in
//   the company's folder could not be written.
//
// or, when no list took it, that the details could not be written anywhere.
std::string ErrorListPlaceText(const TErrorListPlace& place);

}  // namespace tb
