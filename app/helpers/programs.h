// Starting programs and documents, and the facts of this workstation.
//
// Programs are started with posix_spawn and an argument vector, never through a shell: a name
// with blanks, quotes or shell characters is one argument, taken literally. A started program
// runs in a process group of its own and inherits no open file of this process beyond the
// standard input, output and error (so it cannot keep the engine's files or locks alive); this
// process reaps it when it ends and never waits for it.
#pragma once

#include <string>
#include <vector>

namespace tb {

// The program that opens documents and addresses with their associated program, found through
// PATH.
inline constexpr const char* ShellOpenProgram = "xdg-open";

// Starts argv[0] (a path, or a name looked up in PATH with searchPath) with the arguments argv,
// in a new process group. False, with errno set, when it cannot be started (missing, not
// executable); the start never blocks on the program itself.
bool StartDetachedProcess(const std::vector<std::string>& argv, bool searchPath);

// Opens a file or address with its associated program (xdg-open); a relative name that starts
// with "-" goes as "./name", never as an option. False when the opener cannot be started.
bool OpenDocument(const std::string& fileOrAddress);
// Starts the program (an engine name: "\" and drive letters allowed) without arguments. False
// when it cannot be started; RunProgram (uihelp.h) tells the user.
bool StartProgram(const std::string& path);

// Whether this computer has a default route (IPv4 or IPv6) on an interface that is up.
bool IsInternetConnected();
// The computer's name, at most 15 characters.
std::string ComputerNameText();
// This workstation's IPv4 address as dotted text: the first non-loopback address
// ("127.0.0.1" when the computer has none).
std::string GetLocalIPAddress();

}  // namespace tb
