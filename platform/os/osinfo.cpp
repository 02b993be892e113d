// Process and system queries.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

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
  std::string dir = base + "tallobremo-" + std::to_string(pid);
  if (mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && IsOwnPrivateDirectory(dir)))
    return dir + "/";
  std::lock_guard<std::mutex> guard(gTempMutex);
  if (gFallbackPid == pid && IsOwnPrivateDirectory(gFallbackDirectory))
    return gFallbackDirectory + "/";
  std::string pattern = dir + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::string();
  gFallbackPid = pid;
  gFallbackDirectory = pattern;
  return pattern + "/";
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
