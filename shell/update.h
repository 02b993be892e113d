// The update check and the commands that leave the program: the online check for a newer
// program version with the download of its update file, the start of the companion snapshot
// program, and the what's-new and home pages of the maker's web site.
//
// The web service is one HTTP(S) server whose address is a program setting
// (TALLOBREMO_UPDATE_URL overrides the built-in address). Requests run on the user-interface
// thread and block it; the program never runs the downloaded file itself.
#pragma once

#include <string>
#include <string_view>

namespace tb::shell {

inline constexpr const char* SCheckingVersion = "Checking For New Version ... Please Wait";
inline constexpr const char* SConnectionProblem =
    "There was a problem connecting to the server. Please try again later.";
inline constexpr const char* SUpToDate = "Your TALLO BREMO is up-to-date";
inline constexpr const char* SCannotCreateDirectory = "Cannot create directory";
inline constexpr const char* SOldUpdateLocked =
    "The previous update file could not be overwritten. It may be opened.";
inline constexpr const char* SUpdateNotDownloaded = "The update file could not be downloaded";
inline constexpr const char* SSnapshotNotFound = "TALLO Snapshot program not found";
inline constexpr const char* kUpdateFileName = "cgzkbremo.exe";
inline constexpr const char* kSnapshotProgram = "zkjoqss.exe";

// The web service's address without a trailing "/" (the setting, else the built-in one).
std::string UpdateServiceAddress();
// Replaces the address for this run (tests point it at a local server); "" restores the
// setting.
void SetUpdateServiceAddress(const std::string& address);

// The body of a GET as text; throws on a failed connection or an HTTP error status.
std::string HttpGetText(const std::string& url);
// GETs the URL into the file; false (and no file left) on any failure.
bool HttpDownloadFile(const std::string& url, const std::string& path);

// Whether `latest` is newer than `current`: the three parts compared in order as texts,
// character by character; the first pair that differs decides.
bool IsNewerVersion(std::string_view current, std::string_view latest);

// The commands (registered as the tools "tool:UpdateCheck", "tool:Snapshot", "tool:WhatsNew",
// "tool:WebSite" of the command table). The update check's access check is the table's.
void CheckForUpdate();
void StartSnapshot();
void OpenWhatsNewPage();
void OpenWebSite();
void RegisterUpdateTools();

}  // namespace tb::shell
