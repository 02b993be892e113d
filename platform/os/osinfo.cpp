// Process and system queries.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"

namespace tb {

namespace {

// Digits at the front of `text` from `pos`; advances pos past them.
std::string_view TakeDigits(std::string_view text, size_t& pos) {
  size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  return text.substr(start, pos - start);
}

// A directory this process may use as its own: ours, not a link, closed to others.
bool IsOwnPrivateDirectory(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return false;
  return (st.st_mode & 077) == 0 || chmod(dir.c_str(), 0700) == 0;
}

// The unique-name fallback of GetProcessTempDirectory, per process id (a forked child makes
// its own). Guarded by gTempMutex.
std::mutex gTempMutex;
pid_t gFallbackPid = 0;
std::string gFallbackDirectory;

constexpr std::string_view kProcessDirPrefix = "tallobremo-";

// The directories this process made as its own, removed when it exits normally (a forked child
// that exits leaves its parent's alone). Guarded by gTempMutex.
pid_t gOwnDirsPid = 0;
std::vector<std::string> gOwnDirs;

void RemoveOwnDirectories() {
  std::lock_guard<std::mutex> guard(gTempMutex);
  if (gOwnDirsPid != getpid()) return;
  for (const std::string& dir : gOwnDirs) {
    std::error_code ignored;  // a directory that cannot go is left as a crash would leave it
    std::filesystem::remove_all(dir, ignored);
  }
  gOwnDirs.clear();
}

// The owner's process id of a "tallobremo-<pid>" or "tallobremo-<pid>-XXXXXX" name; 0 for any
// other name.
pid_t OwnerOfProcessDirectory(std::string_view name) {
  if (name.substr(0, kProcessDirPrefix.size()) != kProcessDirPrefix) return 0;
  size_t pos = kProcessDirPrefix.size();
  const std::string_view digits = TakeDigits(name, pos);
  if (digits.empty() || (pos != name.size() && name[pos] != '-')) return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return ec == std::errc() && end == digits.data() + digits.size() ? pid : 0;
}

// Whether process `owner` has ended: no process of that id runs (one of another user that
// runs counts as running).
bool ProcessEnded(pid_t owner) { return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH; }

// Removes the process directories in `base` that a process of this user left behind when it
// ended without its exit (killed, crashed): those whose owner no longer runs. A directory of
// a running process, of another user, or that is a link is never touched.
void RemoveStaleProcessDirectories(const std::string& base) {
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t owner = OwnerOfProcessDirectory(name);
    if (owner <= 0 || owner == getpid()) continue;
    if (!ProcessEnded(owner)) continue;  // alive, or not ours to judge
    struct stat st;
    const std::string path = base + name;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    std::error_code ignored;  // one that cannot go now is tried again at the next start
    std::filesystem::remove_all(path, ignored);
  }
}

// The temporary directories swept in this process (a forked child sweeps again). Guarded by
// gTempMutex.
pid_t gSweptPid = 0;
std::vector<std::string> gSweptBases;

// RemoveStaleProcessDirectories of `base` once per process. Under gTempMutex.
void SweepBaseOnce(const std::string& base) {
  if (gSweptPid != getpid()) {
    gSweptPid = getpid();
    gSweptBases.clear();
  }
  if (std::find(gSweptBases.begin(), gSweptBases.end(), base) != gSweptBases.end()) return;
  gSweptBases.push_back(base);
  RemoveStaleProcessDirectories(base);
}

// Records a directory made for this process: the first one of a process arranges the removal
// at exit, and stale ones are swept. Under gTempMutex.
void AdoptOwnDirectory(const std::string& base, const std::string& dir) {
  if (gOwnDirsPid != getpid()) {
    static const bool registered = std::atexit(RemoveOwnDirectories) == 0;
    (void)registered;
    gOwnDirsPid = getpid();
    gOwnDirs.clear();
  }
  SweepBaseOnce(base);
  if (std::find(gOwnDirs.begin(), gOwnDirs.end(), dir) == gOwnDirs.end()) gOwnDirs.push_back(dir);
}

}  // namespace

uint32_t GetProcessIdValue() { return static_cast<uint32_t>(getpid()); }

uint32_t GetThreadIdValue() { return static_cast<uint32_t>(gettid()); }

std::string GetComputerNameStr() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
  std::string name = buffer;
  if (name.size() > 15) name.resize(15);
  return name;
}

std::string GetCurrentDirectoryStr() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::string GetTempDirectory() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = (env != nullptr && *env != '\0') ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string GetProcessTempDirectory() {
  std::string base = GetTempDirectory();
  pid_t pid = getpid();
  std::string dir = base + std::string(kProcessDirPrefix) + std::to_string(pid);
  std::lock_guard<std::mutex> guard(gTempMutex);
  if (mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && IsOwnPrivateDirectory(dir))) {
    AdoptOwnDirectory(base, dir);
    return dir + "/";
  }
  if (gFallbackPid == pid && IsOwnPrivateDirectory(gFallbackDirectory))
    return gFallbackDirectory + "/";
  std::string pattern = dir + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  gFallbackPid = pid;
  gFallbackDirectory = pattern;
  AdoptOwnDirectory(base, pattern);
  return pattern + "/";
}

std::string GetUserTempDirectory(std::string_view name) {
  const std::string dir = GetTempDirectory() + std::string(name) + "-" + std::to_string(geteuid());
  if (mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && IsOwnPrivateDirectory(dir))) return dir + "/";
  return std::string();
}

void SweepEndedProcessDirectories() {
  const std::string base = GetTempDirectory();
  std::lock_guard<std::mutex> guard(gTempMutex);
  SweepBaseOnce(base);
}

uint32_t OwnerOfScratchName(std::string_view name, std::string_view prefix,
                            std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return 0;
  size_t pos = prefix.size();
  const std::string_view digits = TakeDigits(name, pos);
  if (digits.empty() || pos >= name.size() - suffix.size() || name[pos] != '-') return 0;
  uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return ec == std::errc() && end == digits.data() + digits.size() ? pid : 0;
}

int RemoveScratchOfEndedProcesses(const std::string& directory, std::string_view prefix,
                                  std::string_view suffix) {
  std::string base = directory;
  if (base.empty()) return 0;
  if (base.back() != '/') base += '/';
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto owner = static_cast<pid_t>(OwnerOfScratchName(name, prefix, suffix));
    if (owner <= 0 || owner == getpid() || !ProcessEnded(owner)) continue;
    const std::string path = base + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
      continue;
    // Through the delete of the file layer: a file some handle holds (its owner is alive
    // after all, on another machine that shares the directory) stays.
    if (DeleteOSFile(path, false)) ++removed;
  }
  return removed;
}

double OSVersionFromRelease(std::string_view release) {
  size_t pos = 0;
  std::string_view major = TakeDigits(release, pos);
  if (major.empty()) return 0;
  std::string text(major);
  if (pos < release.size() && release[pos] == '.') {
    ++pos;
    std::string_view minor = TakeDigits(release, pos);
    if (!minor.empty()) text += "." + std::string(minor);
  }
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

double GetOSVersionNumber() {
  struct utsname names;
  if (uname(&names) != 0) return 0;
  return OSVersionFromRelease(names.release);
}

int GetOSPlatform() { return 2; }

std::string GetWorkstationAddress() {
  std::string address = "127.0.0.1";
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return address;
  for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* inet = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text) != nullptr) {
      address = text;
      break;
    }
  }
  freeifaddrs(list);
  return address;
}

uint32_t GetTickCountValue() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMilliseconds(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace tb
