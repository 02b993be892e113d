// Engine names on Linux: separators and drive letters, case-insensitive lookup, attributes,
// listing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/os/oserrno.h"
#include "platform/os/osfile.h"
#include "platform/os/osnames.h"
#include "platform/os/ostext.h"

namespace tb {

namespace {

// Root directory of each drive letter A..Z; empty means "/". Guarded by gDriveMutex.
std::mutex gDriveMutex;
std::array<std::string, 26> gDriveRoots;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Callers check IsAsciiLetter first; any other character would index outside the 26 roots.
int DriveIndex(char letter) {
  return (letter >= 'a' && letter <= 'z') ? letter - 'a' : letter - 'A';
}

// Returns a copy made under the lock, so a concurrent SetDriveRoot cannot change the string while
// the caller uses it. The result is never empty, which lets OSPath call back() on it.
std::string DriveRoot(char letter) {
  std::lock_guard<std::mutex> guard(gDriveMutex);
  const std::string& root = gDriveRoots[DriveIndex(letter)];
  return root.empty() ? std::string("/") : root;
}

bool SameTextAnsi(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpperChar(static_cast<unsigned char>(a[i])) !=
        AnsiUpperChar(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Wildcard match with one restart point for the last "*" (enough for "*" and "?").
bool WildMatch(const std::string& pattern, const std::string& name) {
  // On a mismatch, matching resumes just after the last star, which then swallows one more
  // character. Pattern "*ab" on "aab": the star is noted at 0, "a" matches, "b" fails against the
  // second "a", so p returns to 1 and n becomes 1; then "ab" matches to the end.
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so a star in the pattern stays a wildcard even where
    // the name itself holds a star.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                AnsiUpperChar(static_cast<unsigned char>(pattern[p])) ==
                    AnsiUpperChar(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here; pattern text left after trailing stars means the name was too short.
  return p == pattern.size();
}

struct TDirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using TDirPtr = std::unique_ptr<DIR, TDirCloser>;

// Splits at the last "/": the prefix keeps its "/" so that prefix + name rebuilds the path.
void SplitLast(const std::string& path, std::string& prefix, std::string& last) {
  // A path ending in "/" gives an empty last part, which ResolveExistingPath and ListFiles both
  // test for.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    prefix.clear();
    last = path;
  } else {
    prefix = path.substr(0, slash + 1);
    last = path.substr(slash + 1);
  }
}

bool StatResolved(const std::string& name, struct stat& st, std::string* resolved = nullptr) {
  std::string path = ResolveExistingPath(OSPath(name));
  // Filled in before stat, so the caller gets the path even when the call fails.
  if (resolved) *resolved = path;
  if (stat(path.c_str(), &st) != 0) return SetErrnoError(errno, path);
  return true;
}

}  // namespace

// Always returns false, so that callers can report and fail in one return statement.
bool SetErrnoError(int err, const std::string& path) {
  uint32_t code = ErrnoToOSError(err);
  // ENOENT alone does not say which part is missing. If the parent directory is absent or is not a
  // directory, the code becomes path not found instead of the plain mapping of the errno.
  if (err == ENOENT && !path.empty()) {
    struct stat st;
    std::string dir = DirectoryOf(path);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = ERROR_PATH_NOT_FOUND;
  }
  SetOSError(code);
  return false;
}

// Upper and lower case letters share one slot, other characters are ignored, and an empty
// directory puts the drive back to "/".
void SetDriveRoot(char driveLetter, const std::string& directory) {
  if (!IsAsciiLetter(driveLetter)) return;
  std::lock_guard<std::mutex> guard(gDriveMutex);
  gDriveRoots[DriveIndex(driveLetter)] = directory;
}

// With drive C rooted at "/srv/app", both "C:\data\x" and "C:data\x" become "/srv/app/data/x": a
// name without a slash after the colon is also taken from the root, as no current directory is
// kept per drive.
std::string OSPath(const std::string& name) {
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    std::string root = DriveRoot(path[0]);
    std::string rest = path.substr(2);
    if (rest.empty()) return root;
    bool rootSlash = root.back() == '/';
    bool restSlash = rest.front() == '/';
    // Exactly one slash must join the two parts, whichever of them brings it.
    if (rootSlash && restSlash) return root + rest.substr(1);
    if (!rootSlash && !restSlash) return root + "/" + rest;
    return root + rest;
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ResolveExistingPath(const std::string& path) {
  struct stat st;
  // The exact name wins without a directory scan. Errors other than ENOENT, such as a refused
  // search permission, would not be cured by another spelling.
  if (stat(path.c_str(), &st) == 0 || errno != ENOENT) return path;
  std::string prefix, last;
  SplitLast(path, prefix, last);
  if (last.empty()) return path;
  TDirPtr dir(opendir(prefix.empty() ? "." : prefix.c_str()));
  if (!dir) return path;
  // Where several entries differ only by case, the order of readdir decides which is returned.
  while (struct dirent* entry = readdir(dir.get())) {
    std::string entryName = entry->d_name;
    if (SameTextAnsi(entryName, last)) return prefix + entryName;
  }
  return path;
}

bool MatchesFilePattern(const std::string& pattern, const std::string& name) {
  if (WildMatch(pattern, name)) return true;
  // "*.*" fails on "README" for want of a dot; cut to "*", it matches. The name must have no dot
  // at all, so "a.*" does not match "a" plus some other suffix by this route.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return WildMatch(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

bool FlushDirectoryOf(const std::string& path) {
  std::string dir = DirectoryOf(path);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SetErrnoError(errno, dir);
  bool ok = fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  int err = errno;
  close(fd);
  // File systems that cannot sync a directory keep their entries without it.
  if (!ok && err != EINVAL && err != EROFS) return SetErrnoError(err);
  NotifyOSFileEvent(TOSFileEvent::SyncDirectory, -1, dir);
  return true;
}

bool OSFlushDirectory(const std::string& name) { return FlushDirectoryOf(OSPath(name)); }

bool OSFileExists(const std::string& name) {
  // Decided on the directory entry alone: a file whose time has no DOS form still exists.
  struct stat st;
  std::string path = ResolveExistingPath(OSPath(name));
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Unlike OSFileExists, this has no fallback to an entry spelled in another case.
bool OSFileExistsExact(const std::string& name) {
  struct stat st;
  return stat(OSPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t GetFileAgeDos(const std::string& name) {
  struct stat st;
  if (!StatResolved(name, st)) return -1;
  if (!S_ISREG(st.st_mode)) return -1;
  struct tm local;
  time_t seconds = st.st_mtim.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return -1;
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  // Year since 1980 in the top 7 bits, month in 4, day in 5; the time has hours in 5, minutes in 6
  // and half seconds in 5. 2024-03-15 13:45:30 gives date 0x586F and time 0x6DAF, together
  // 0x586F6DAF.
  uint32_t date = (uint32_t(year - 1980) << 9) | (uint32_t(local.tm_mon + 1) << 5) |
                  uint32_t(local.tm_mday);
  // A leap second (60) is kept within the 2-second field's range.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  uint32_t time = (uint32_t(local.tm_hour) << 11) | (uint32_t(local.tm_min) << 5) |
                  uint32_t(second / 2);
  // From 2044 the year field reaches 64 and sets the sign bit, so valid results are negative too;
  // failure is exactly -1, not any value below zero.
  return static_cast<int32_t>((date << 16) | time);
}

int GetFileReadOnlyState(const std::string& name) {
  struct stat st;
  if (!StatResolved(name, st)) {
    // Replaces the more detailed code StatResolved has set, so every failure here reads as file
    // not found.
    SetOSError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  // Read-only means that nobody has a write bit: 0444 gives 1, while 0464 gives 0.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
}

bool SetFileReadOnlyState(const std::string& name, bool readOnly) {
  struct stat st;
  std::string path;
  if (!StatResolved(name, st, &path)) return false;
  // Drops the file type but keeps the set-id and sticky bits, which chmod would otherwise clear.
  // Setting and then clearing read-only turns 0664 into 0444 and then 0644.
  mode_t mode = st.st_mode & 07777;
  // Clearing gives the owner write access back; group and others keep what they have.
  mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) return SetErrnoError(errno, path);
  return true;
}

void ListFiles(std::vector<std::string>& list, const std::string& pattern, bool withExtension) {
  list.clear();
  std::string prefix, namePattern;
  SplitLast(OSPath(pattern), prefix, namePattern);
  if (namePattern.empty()) return;
  TDirPtr dir(opendir(prefix.empty() ? "." : prefix.c_str()));
  if (!dir) {
    // The prefix ends in "/", so DirectoryOf gives the listed directory itself and its absence is
    // reported as path not found.
    SetErrnoError(errno, prefix);
    return;
  }
  while (struct dirent* entry = readdir(dir.get())) {
    std::string entryName = entry->d_name;
    // Skips "." and ".." along with every other name that starts with a dot.
    if (entryName.empty() || entryName[0] == '.') continue;
    if (!MatchesFilePattern(namePattern, entryName)) continue;
    bool plain = entry->d_type == DT_REG;
    // Some file systems do not report a type, and a link must be judged by its target; fstatat
    // with flags 0 follows it.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      plain = fstatat(dirfd(dir.get()), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (!plain) continue;
    if (!withExtension) {
      // Cuts only the last extension: "a.tar.gz" becomes "a.tar". Files "x.a" and "x.b" both yield
      // "x", and duplicates stay in the list.
      size_t dot = entryName.rfind('.');
      if (dot != std::string::npos) entryName.erase(dot);
    }
    list.push_back(entryName);
  }
}

}  // namespace tb
