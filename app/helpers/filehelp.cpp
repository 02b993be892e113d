#include "app/helpers/filehelp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/osnames.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

struct TDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

// A Linux path without its trailing "/" (the root stays "/").
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Names of a directory's entries other than "." and "..", read whole before anything is deleted.
std::vector<std::string> EntryNames(DIR* dir) {
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  return names;
}

// Deletes one non-directory entry of the open directory dirFd. Plain files go through the
// operating-system layer, which refuses files that any process holds open; the name is reached
// through the directory handle itself, so that no path component can be swapped for a link
// meanwhile. Links and special files are removed as names.
bool DeleteEntry(int dirFd, const std::string& name, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || name.find('\\') != std::string::npos) {
    return unlinkat(dirFd, name.c_str(), 0) == 0;
  }
  const std::string viaHandle = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
  if (DeleteOSFile(viaHandle)) return true;
  // Read-only: make it writable and try once more.
  fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
  return DeleteOSFile(viaHandle);
}

// DeleteFiles on an open directory; takes over dirFd.
bool DeleteInDirectory(int dirFd, const std::string& mask, bool recurse) {
  TDirHandle dir(fdopendir(dirFd));
  if (!dir) {
    close(dirFd);
    return false;
  }
  const int fd = dirfd(dir.get());
  const std::vector<std::string> names = EntryNames(dir.get());
  bool ok = true;
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(name);
    } else if (MatchesFilePattern(mask, name) && !DeleteEntry(fd, name, st)) {
      ok = false;
    }
  }
  if (!recurse) return ok;
  for (const std::string& name : folders) {
    // A plain, writable directory; never a link (a link put in its place is not followed: the
    // mode change refuses links and the open below refuses them too).
    fchmodat(fd, name.c_str(), S_IRWXU, AT_SYMLINK_NOFOLLOW);
    const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      ok = false;
      continue;
    }
    if (!DeleteInDirectory(sub, mask, recurse)) ok = false;
    // Stays when it still holds files the mask did not take: that is no failure.
    unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  return ok;
}

// The root of the file system is never a folder to empty: drive letters map to "/" unless set
// otherwise, and a diskette clean-up ("A:\", every file, recursive) must not reach it.
bool IsFileSystemRoot(const std::string& path) { return path == "/"; }

bool PathMissing(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// "dir\" or "dir/" (keeping the folder's own separator), for appending a name.
std::string FolderWithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  return folder + (folder.find('\\') != std::string::npos ? "\\" : "/");
}

// The unique part of a temporary name: this process's id above a counter of this process.
// No two processes running at once on one computer share an id (ids stay below 2^22), and one
// process's counter gives 2^14 numbers before it comes round again, so a name never repeats
// between calls of one process or of two running at the same moment, whether or not the file
// is still there. Nine hexadecimal digits hold the largest.
constexpr int kTempCounterBits = 14;
constexpr uint32_t kTempCounterMask = (1u << kTempCounterBits) - 1;
constexpr size_t kTempDigits = 9;

std::string HexDigits(uint64_t value, size_t digits) {
  static const char hex[] = "0123456789abcdef";
  std::string out(digits, '0');
  for (size_t i = digits; i-- > 0; value >>= 4) out[i] = hex[value & 15];
  return out;
}

// The next number of this process's counter. It starts where an earlier process that had the
// same id (long gone) was unlikely to be counting.
uint32_t NextTempCounter() {
  static std::atomic<uint32_t> counter{GetTickCountValue()};
  return counter.fetch_add(1, std::memory_order_relaxed) & kTempCounterMask;
}

// udev writes unsafe label characters as \xHH.
std::string UnescapeUdevName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    int32_t value = 0;
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        TryStrToInt("$" + name.substr(i + 2, 2), value)) {
      out.push_back(static_cast<char>(value));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

}  // namespace

bool FileExistsUnquoted(const std::string& name) {
  return OSFileExists(StringReplace(name, "\"", "", TReplaceFlags::rfReplaceAll));
}

bool CanCreateFile(const std::string& name) {
  if (OSFileExists(name)) return true;
  const TOSHandle handle = OSCreateNewFile(name);
  if (handle == INVALID_OS_HANDLE) return false;
  OSDeleteOpenFile(handle, name);
  OSCloseFile(handle);
  return true;
}

bool DeleteFiles(const std::string& folder, const std::string& mask, bool recurse) {
  const std::string path = ResolveExistingPath(WithoutTrailingSlash(OSPath(folder)));
  if (IsFileSystemRoot(path)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  return DeleteInDirectory(fd, mask, recurse);
}

bool DeleteFolder(const std::string& folder) {
  const std::string path = ResolveExistingPath(WithoutTrailingSlash(OSPath(folder)));
  if (IsFileSystemRoot(path)) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) {
    unlink(path.c_str());
  } else if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    DeleteFiles(path + "/", "*.*", true);
    rmdir(path.c_str());
  } else {
    DeleteOSFile(path);
  }
  return PathMissing(path);
}

std::string MakeTempFileName(const std::string& folder, const std::string& prefix, int nameOnly) {
  const std::string dir = FolderWithSeparator(folder.empty() ? GetProcessTempDirectory() : folder);
  if (dir.empty()) return "";
  const std::string stem = prefix.substr(0, 3);
  const uint64_t process = uint64_t(GetProcessIdValue()) << kTempCounterBits;
  for (uint32_t tries = 0; tries <= kTempCounterMask; ++tries) {
    // The exclusive creation keeps apart another computer counting in a shared folder.
    const std::string name = stem + HexDigits(process | NextTempCounter(), kTempDigits) + ".tmp";
    const TOSHandle handle = OSCreateNewFile(dir + name);
    if (handle == INVALID_OS_HANDLE) {
      if (GetOSError() == ERROR_ALREADY_EXISTS) continue;
      return "";
    }
    const bool deleted = OSDeleteOpenFile(handle, dir + name);
    OSCloseFile(handle);
    if (!deleted) return "";
    return nameOnly == 1 ? name : dir + name;
  }
  return "";
}

int32_t FileTimeStamp(const std::string& nameOrMask) {
  std::vector<std::string> names;
  ListFiles(names, nameOrMask, true);
  if (names.empty()) return 0;
  const int32_t stamp = GetFileAgeDos(ExtractFilePath(nameOrMask) + names.front());
  return stamp < 0 ? 0 : stamp;
}

bool IsDriveNotReady(int drive) {
  if (drive < 0 || drive > 26) return true;
  const std::string root =
      drive == 0 ? std::string(".") : OSPath(std::string(1, static_cast<char>('A' + drive - 1)) + ":\\");
  struct statvfs info;
  return statvfs(root.c_str(), &info) != 0;
}

std::string GetVolumeLabel(char letter) {
  struct stat root;
  if (stat(OSPath(std::string(1, letter) + ":\\").c_str(), &root) != 0) return "";
  const std::string labels = "/dev/disk/by-label/";
  TDirHandle dir(opendir(labels.c_str()));
  if (!dir) return "";
  for (const std::string& name : EntryNames(dir.get())) {
    struct stat device;
    if (stat((labels + name).c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
        device.st_rdev == root.st_dev) {
      return UnescapeUdevName(name);
    }
  }
  return "";
}

bool RestoreDataDir(const std::string& dataPath) {
  const std::string target = WithoutTrailingSlash(OSPath(dataPath));
  if (WithoutTrailingSlash(GetCurrentDirectoryStr()) == target) return true;
  return chdir(target.c_str()) == 0;
}

std::string CompanyDirectoryKey(const std::string& directory) {
  std::string key = Trim(directory);
  for (char& c : key)
    if (c == '\\') c = '/';
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return UpperCase(key);
}

std::string NameInCurrentCompany(const std::string& stored, const std::string& currentDir,
                                 const std::function<bool(const std::string&)>& isCompanyFolder) {
  const std::string current = CompanyDirectoryKey(currentDir);
  if (current.empty()) return stored;
  // The folders of the name, nearest first: "/a/b/c.pdf" gives "/a/b", then "/a".
  for (size_t end = stored.find_last_of("/\\"); end != std::string::npos && end > 0;
       end = stored.find_last_of("/\\", end - 1)) {
    const std::string folder = stored.substr(0, end);
    if (CompanyDirectoryKey(folder) == current) return stored;
    if (!isCompanyFolder(folder)) continue;
    const char separator = currentDir.find('\\') != std::string::npos ? '\\' : '/';
    std::string rest = stored.substr(end + 1);
    std::replace_if(rest.begin(), rest.end(), [](char c) { return c == '/' || c == '\\'; }, separator);
    std::string dir = currentDir;
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return dir + separator + rest;
  }
  return stored;
}

std::string FileNameInCapitals(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, base) + UpperCase(path.substr(base));
}

}  // namespace tb
