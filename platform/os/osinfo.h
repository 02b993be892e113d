// Process and system queries of the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

uint32_t GetProcessIdValue();
// The calling thread's kernel thread id.
uint32_t GetThreadIdValue();
// Host name, at most 15 characters; empty on failure.
std::string GetComputerNameStr();
// The current directory with the path separator the engine uses internally ("/").
std::string GetCurrentDirectoryStr();
// The system temporary directory ($TMPDIR or /tmp), with a trailing "/".
std::string GetTempDirectory();
// This process's own private scratch directory ($TMPDIR/tallobremo-<pid>/), created on first
// use with exclusive creation; with a trailing "/". A directory of that name left by an earlier
// process of this user is reused; one of another user is not (a unique name is made instead).
// Empty when no directory can be made. The directory goes when the process exits normally; the
// first call of a process also sweeps the directories of ended processes
// (SweepEndedProcessDirectories). Call it only where the directory is used: every call makes it.
std::string GetProcessTempDirectory();
// A directory of this user's own in the system temporary directory ($TMPDIR/<name>-<uid>/),
// with a trailing "/": made closed to others on first use and kept across processes (never
// swept). One of that name that is a link, of another user, or not a directory is not used:
// empty then, as when none can be made.
std::string GetUserTempDirectory(std::string_view name);
// Removes the process directories ($TMPDIR/tallobremo-<pid>[-XXXXXX]) that processes of this
// user left when they were killed or crashed (their process id no longer runs): never one of a
// running process, of another user, or a link. Once per system temporary directory in a process
// (a forked child sweeps again); later calls do nothing. Whoever opens a database sweeps, so
// that a killed process's directory goes also where no process makes its own any more.
void SweepEndedProcessDirectories();
// The owner's process id of a scratch file named `prefix` + process id + "-" + anything +
// `suffix` (the way this system names the scratch files that must have names); 0 for any
// other name.
uint32_t OwnerOfScratchName(std::string_view name, std::string_view prefix,
                            std::string_view suffix);
// Removes the plain files of `directory` named so whose owner is a process of this user that
// no longer runs (killed, crashed): never a file of a running process, of another user, a link,
// or one that some handle holds open (the delete's sharing check). How many went.
int RemoveScratchOfEndedProcesses(const std::string& directory, std::string_view prefix,
                                  std::string_view suffix);
// Major and minor version of the kernel, as major + minor / 10^digits ("4.10" gives 4.1).
double GetOSVersionNumber();
// The same from a kernel release text such as "6.1.0-18-amd64"; 0 when it has no version.
double OSVersionFromRelease(std::string_view release);
// Platform id; never 1 (the old 9x family) on this system.
int GetOSPlatform();
// First non-loopback IPv4 address of this machine as dotted text; "127.0.0.1" when none.
std::string GetWorkstationAddress();
// Milliseconds of a monotonic clock cut to 32 bits (wraps like the old tick count).
uint32_t GetTickCountValue();
void SleepMilliseconds(uint32_t ms);

}  // namespace tb
