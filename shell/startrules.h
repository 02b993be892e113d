// Start-up's rules that need no window and no engine: the command line, the private directory,
// the version test and the version file's line. ProgramStartup (startup.h) applies them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tb::shell {

// The version this program writes into "version.chk" and shows in its caption and about box.
inline constexpr const char* kProgramVersion = "2024.07.16";
// The application title.
inline constexpr const char* kApplicationTitle = "TALLO BREMO";

struct TCommandLine {
  bool ForceRepair = false;  // "/fr"
  bool Resize = false;       // "/resize"
};

// Every argument (the program path too) is lower-cased and compared whole with each option;
// options may come anywhere and more than once; anything else is ignored.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The session's private directory: "<working directory>\tempdir" in developer mode, else the
// folder "tempdir" in this process's own scratch directory (processTempDir, with its trailing
// "/"): workstations and processes on one machine never share temporary tables.
std::string PrivateDirFor(bool developerMode, std::string_view workingDir,
                          std::string_view processTempDir);

// The version path runs when the stored version is not exactly the program's, or when forced.
bool VersionChanged(std::string_view storedVersion, std::string_view programVersion,
                    bool forceRepair);

// Room a company folder's path must leave for the names of the files kept in it (the tables, the
// engine's lock file and its images, a restore's staging folder and its files).
inline constexpr size_t kCompanyFileNameRoom = 64;
// The words refusing a company folder whose path leaves the system no room for the company's
// files ("" when it is usable): a path of more than the system's 4,095 characters once
// kCompanyFileNameRoom is added, or a name in it of more than 255. Such a folder is refused at
// start-up, whether the company is made there or opened, rather than failing file by file.
std::string CompanyFolderTooLongMessage(std::string_view folder);

// The marker file whose presence in the working directory (or its parent) turns developer mode
// on: "bremo" with the extension of the program's main source file.
inline constexpr const char* kDeveloperMarker = "bremo.cpp";

}  // namespace tb::shell
