#include "app/helpers/programs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"

extern char** environ;

namespace tb {

namespace {

// Owns the spawn attributes and file actions for one start.
class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    // A new process group; no signal blocked or ignored by this process passes on.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                         POSIX_SPAWN_SETSIGDEF);
    // Only the standard streams pass on.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  const posix_spawnattr_t* Attr() const { return &attr_; }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// Waits for the child on a thread of its own, so that it leaves no zombie behind.
void ReapWhenDone(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Route flags: up, and (IPv6) a reject route that leads nowhere.
constexpr unsigned long kRouteUp = 0x1;
constexpr unsigned long kRouteReject = 0x200;

// The flags of a route line; 0 when the text is no hexadecimal number.
unsigned long RouteFlags(const std::string& text) {
  unsigned long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

bool DefaultRouteUp(const std::string& iface, const std::string& flags) {
  const unsigned long value = RouteFlags(flags);
  return !iface.empty() && iface != "lo" && (value & kRouteUp) != 0 && (value & kRouteReject) == 0;
}

// True when a routing table of /proc has a default route on an interface other than "lo".
bool HasDefaultRoute(const char* table, bool ipv6) {
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    if (ipv6) {
      // destination, prefix length, source, source prefix, next hop, metric, refs, use, flags,
      // interface
      std::string dest, prefix, skip, flags, iface;
      fields >> dest >> prefix;
      for (int i = 0; i < 6; ++i) fields >> skip;
      fields >> flags >> iface;
      if (dest == std::string(32, '0') && prefix == "00" && DefaultRouteUp(iface, flags)) return true;
    } else {
      // interface, destination, gateway, flags, ...
      std::string iface, dest, gateway, flags;
      fields >> iface >> dest >> gateway >> flags;
      if (dest == "00000000" && DefaultRouteUp(iface, flags)) return true;
    }
  }
  return false;
}

}  // namespace

bool StartDetachedProcess(const std::vector<std::string>& argv, bool searchPath) {
  if (argv.empty() || argv.front().empty()) {
    errno = ENOENT;
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  TSpawnSetup setup;
  pid_t pid = 0;
  const int err = searchPath
                      ? posix_spawnp(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ)
                      : posix_spawn(&pid, args[0], setup.Actions(), setup.Attr(), args.data(), environ);
  if (err != 0) {
    errno = err;
    return false;
  }
  ReapWhenDone(pid);
  return true;
}

bool OpenDocument(const std::string& fileOrAddress) {
  // A relative name that starts with "-" would reach the opener as an option.
  const std::string target = fileOrAddress.starts_with('-') ? "./" + fileOrAddress : fileOrAddress;
  return StartDetachedProcess({ShellOpenProgram, target}, true);
}

bool StartProgram(const std::string& path) { return StartDetachedProcess({OSPath(path)}, false); }

bool IsInternetConnected() {
  return HasDefaultRoute("/proc/net/route", false) || HasDefaultRoute("/proc/net/ipv6_route", true);
}

std::string ComputerNameText() { return GetComputerNameStr(); }

std::string GetLocalIPAddress() { return GetWorkstationAddress(); }

}  // namespace tb
