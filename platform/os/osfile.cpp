// File handles with sharing modes, byte-range locks and positioned transfers.
//
// Sharing: every handle holds flock(LOCK_SH) on its open file description; whoever needs the
// file alone (exclusive open, create over an existing file, delete, rename) takes LOCK_EX, and
// neither ever waits. A name is opened first and locked second, so after taking the lock the
// handle is checked to still be the file the name names: a file deleted or renamed in between
// is let go and the name tried again.
//
// Access: a handle asked for reading only still gets a read-write descriptor when the system
// grants one, so that its range locks can be write locks; such handles are remembered here and
// writes through them are refused as the system would refuse them. Where only a read-only
// descriptor is possible the range locks fall back to read locks, which still exclude every
// write lock (all read-write handles) but not each other.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/oserrno.h"
#include "platform/os/osfile.h"
#include "platform/os/osnames.h"

namespace tb {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// Attempts at a name that keeps being replaced while it is being opened.
constexpr int kOpenAttempts = 64;

// Descriptors opened for reading only on request: writes through them fail. Indexed by
// descriptor; guarded by gHandleMutex.
std::mutex gHandleMutex;
std::vector<bool> gReadOnlyHandles;

void MarkReadOnlyHandle(int fd, bool readOnly) {
  std::lock_guard<std::mutex> guard(gHandleMutex);
  if (static_cast<size_t>(fd) >= gReadOnlyHandles.size()) {
    if (!readOnly) return;
    gReadOnlyHandles.resize(static_cast<size_t>(fd) + 1, false);
  }
  gReadOnlyHandles[static_cast<size_t>(fd)] = readOnly;
}

bool IsReadOnlyHandle(int fd) {
  std::lock_guard<std::mutex> guard(gHandleMutex);
  return static_cast<size_t>(fd) < gReadOnlyHandles.size() &&
         gReadOnlyHandles[static_cast<size_t>(fd)];
}

std::atomic<TOSFileObserver> gObserver{nullptr};

bool FailWith(uint32_t code) {
  SetOSError(code);
  return false;
}

// The directory faults of tests (SetOSDirectoryFaults): the flag is all that a call pays for
// them while none is set.
std::atomic<bool> gFaultsSet{false};
std::mutex gFaultMutex;
std::string gFaultDirectory;  // resolved, without a trailing "/"
TOSDirectoryFaults gFaults;

std::string ResolvedDirectory(const std::string& dir) {
  char* resolved = realpath(dir.c_str(), nullptr);
  if (resolved == nullptr) return dir;
  std::string text = resolved;
  free(resolved);
  return text;
}

// The faults set on directory `dir` (a Linux path); none for any other.
TOSDirectoryFaults FaultsOf(const std::string& dir) {
  if (!gFaultsSet.load(std::memory_order_relaxed)) return {};
  const std::string resolved = ResolvedDirectory(dir);
  std::lock_guard<std::mutex> guard(gFaultMutex);
  return resolved == gFaultDirectory ? gFaults : TOSDirectoryFaults{};
}

// False, with the full disk's error, when the file of `handle` lies in a directory set full and
// would grow past its present end to `end`.
bool RoomToGrow(TOSHandle handle, int64_t end) {
  if (!gFaultsSet.load(std::memory_order_relaxed)) return true;
  char target[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  const ssize_t length = readlink(self.c_str(), target, sizeof target - 1);
  if (length <= 0) return true;
  const std::string path(target, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || !FaultsOf(path.substr(0, slash)).Full) return true;
  struct stat st;
  if (fstat(handle, &st) != 0 || end <= st.st_size) return true;
  return SetErrnoError(ENOSPC);
}

// open(O_CREAT | O_EXCL) of `path`, or -1 with errno set to the create fault of its directory
// (SetOSDirectoryFaults) when the name is new there.
int OpenNewFile(const std::string& path) {
  if (gFaultsSet.load(std::memory_order_relaxed)) {
    const int fault = FaultsOf(DirectoryOf(path)).CreateError;
    if (fault != 0 && access(path.c_str(), F_OK) != 0) {
      errno = fault;
      return -1;
    }
  }
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}

bool CheckHandle(TOSHandle handle) {
  if (handle < 0) return FailWith(ERROR_INVALID_HANDLE);
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Descriptor access tried first, and the one tried when the first is refused (-1: none).
struct TAccess {
  int First;
  int Fallback;
};

// Opens the plain file `path` and takes the share lock `lockOp` without waiting; returns the
// descriptor (its status in `st`) once it is the file the name still names, or -1 with the
// last error set (a sharing violation when the lock is held elsewhere).
int OpenShared(const std::string& path, TAccess access, int lockOp, struct stat& st,
               int* granted = nullptr) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // Non-blocking so that a FIFO of that name cannot hang the open; cleared below.
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = open(path.c_str(), access.First | common);
    int used = access.First;
    if (fd < 0 && access.Fallback != -1 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd = open(path.c_str(), access.Fallback | common);
      used = access.Fallback;
    }
    if (fd < 0) {
      SetErrnoError(errno, path);
      return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      SetOSError(ERROR_ACCESS_DENIED);
      return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (flock(fd, lockOp | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      if (err == EWOULDBLOCK)
        SetOSError(ERROR_SHARING_VIOLATION);
      else
        SetErrnoError(err, path);
      return -1;
    }
    struct stat named;
    if (stat(path.c_str(), &named) == 0 && SameFile(st, named)) {
      if (granted != nullptr) *granted = used;
      return fd;
    }
    close(fd);
  }
  SetOSError(ERROR_SHARING_VIOLATION);
  return -1;
}

bool ValidRange(int64_t length, int64_t offset) {
  if (length < 0 || offset < 0) return false;
  return length == 0 || offset <= std::numeric_limits<int64_t>::max() - (length - 1);
}

bool SetRangeLock(TOSHandle handle, int64_t length, int64_t offset, short type) {
  if (!CheckHandle(handle)) return false;
  if (!ValidRange(length, offset)) return FailWith(ERROR_INVALID_PARAMETER);
  // An empty range covers no byte, so there is nothing to lock or unlock (fcntl would read a
  // length of 0 as "to the end of the file and beyond").
  if (length == 0) return true;
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  range.l_len = length;
  if (fcntl(handle, F_OFD_SETLK, &range) == 0) return true;
  int err = errno;
  if (err == EBADF && type == F_WRLCK && fcntl(handle, F_GETFL) != -1) {
    // A descriptor that could only be opened for reading cannot hold a write lock.
    range.l_type = F_RDLCK;
    if (fcntl(handle, F_OFD_SETLK, &range) == 0) return true;
    err = errno;
  }
  if (err == EAGAIN || err == EACCES) return FailWith(ERROR_LOCK_VIOLATION);
  return SetErrnoError(err);
}

// Renames without ever replacing `to`; link and unlink where the file system cannot.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err != EINVAL && err != ENOSYS) return SetErrnoError(err, to);
  if (link(from.c_str(), to.c_str()) != 0) return SetErrnoError(errno, to);
  if (unlink(from.c_str()) != 0) {
    err = errno;
    unlink(to.c_str());
    return SetErrnoError(err, from);
  }
  return true;
}

}  // namespace

TOSHandle OSOpenFile(const std::string& name, bool readOnly, bool exclusive, bool /*temporary*/,
                     bool /*hidden*/) {
  std::string path = ResolveExistingPath(OSPath(name));
  TAccess access = readOnly ? TAccess{O_RDWR, O_RDONLY} : TAccess{O_RDWR, -1};
  struct stat st;
  int fd = OpenShared(path, access, exclusive ? LOCK_EX : LOCK_SH, st);
  if (fd < 0) return INVALID_OS_HANDLE;
  // The read-only attribute holds for every user, root included.
  if (!readOnly && (st.st_mode & kWriteBits) == 0) {
    close(fd);
    SetOSError(ERROR_ACCESS_DENIED);
    return INVALID_OS_HANDLE;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  MarkReadOnlyHandle(fd, readOnly);
  return fd;
}

TOSHandle OSOpenFileAsAllowed(const std::string& name, bool exclusive, bool& readOnly,
                              bool& readOnlyAttribute) {
  // The name as written is tried first; only a name that is missing is looked for in another
  // letter case.
  const std::string path = OSPath(name);
  const int lockOp = exclusive ? LOCK_EX : LOCK_SH;
  const TAccess access{O_RDWR, O_RDONLY};
  struct stat st;
  int granted = O_RDWR;
  int fd = OpenShared(path, access, lockOp, st, &granted);
  if (fd < 0 && GetOSError() == ERROR_FILE_NOT_FOUND) {
    const std::string resolved = ResolveExistingPath(path);
    if (resolved != path) fd = OpenShared(resolved, access, lockOp, st, &granted);
  }
  if (fd < 0) return INVALID_OS_HANDLE;
  readOnlyAttribute = (st.st_mode & kWriteBits) == 0;
  readOnly = readOnly || readOnlyAttribute || granted != O_RDWR;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  MarkReadOnlyHandle(fd, readOnly);
  return fd;
}

TOSHandle OSCreateFile(const std::string& name, bool temporary, bool /*hidden*/) {
  std::string path = ResolveExistingPath(OSPath(name));
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = OpenNewFile(path);
    if (fd >= 0) {
      struct stat st, named;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another handle opened the new file first; it is that handle's file now.
        close(fd);
        SetOSError(ERROR_SHARING_VIOLATION);
        return INVALID_OS_HANDLE;
      }
      if (fstat(fd, &st) != 0 || stat(path.c_str(), &named) != 0 || !SameFile(st, named)) {
        close(fd);
        continue;
      }
      // A temporary file goes with its process: its name need not survive a crash.
      if (!temporary && !FlushDirectoryOf(path)) {
        close(fd);
        return INVALID_OS_HANDLE;
      }
      posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      MarkReadOnlyHandle(fd, false);
      return fd;
    }
    if (errno != EEXIST) {
      SetErrnoError(errno, path);
      return INVALID_OS_HANDLE;
    }
    // Over an existing file: it must be writable and open nowhere else.
    struct stat st;
    fd = OpenShared(path, TAccess{O_RDWR, -1}, LOCK_EX, st);
    if (fd < 0) {
      if (GetOSError() == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile: create it
      return INVALID_OS_HANDLE;
    }
    if ((st.st_mode & kWriteBits) == 0) {
      close(fd);
      SetOSError(ERROR_ACCESS_DENIED);
      return INVALID_OS_HANDLE;
    }
    if (ftruncate(fd, 0) != 0) {
      int err = errno;
      close(fd);
      SetErrnoError(err, path);
      return INVALID_OS_HANDLE;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    MarkReadOnlyHandle(fd, false);
    return fd;
  }
  SetOSError(ERROR_SHARING_VIOLATION);
  return INVALID_OS_HANDLE;
}

void SetOSFileObserver(TOSFileObserver observer) { gObserver.store(observer); }

void SetOSDirectoryFaults(const std::string& directory, TOSDirectoryFaults faults) {
  std::lock_guard<std::mutex> guard(gFaultMutex);
  std::string dir = directory.empty() ? std::string() : ResolvedDirectory(OSPath(directory));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  gFaultDirectory = dir;
  gFaults = faults;
  gFaultsSet.store(!dir.empty() &&
                   (faults.NoUnnamedFiles || faults.Full || faults.CreateError != 0));
}

void NotifyOSFileEvent(TOSFileEvent event, TOSHandle handle, const std::string& path) {
  if (const TOSFileObserver observer = gObserver.load(std::memory_order_relaxed))
    observer(event, handle, path);
}

TOSHandle OSCreateNewFile(const std::string& name, bool syncDirectory) {
  return CreateNewFileAt(ResolveExistingPath(OSPath(name)), syncDirectory);
}

TOSHandle CreateNewFileAt(const std::string& path, bool syncDirectory) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = OpenNewFile(path);
    if (fd < 0) {
      SetErrnoError(errno, path);
      return INVALID_OS_HANDLE;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Another handle opened the new file first; it is that handle's file now.
      close(fd);
      SetOSError(ERROR_SHARING_VIOLATION);
      return INVALID_OS_HANDLE;
    }
    struct stat st, named;
    if (fstat(fd, &st) != 0 || stat(path.c_str(), &named) != 0 || !SameFile(st, named)) {
      close(fd);  // removed by that other handle meanwhile: create it again
      continue;
    }
    if (syncDirectory && !FlushDirectoryOf(path)) {
      close(fd);
      return INVALID_OS_HANDLE;
    }
    MarkReadOnlyHandle(fd, false);
    NotifyOSFileEvent(TOSFileEvent::Create, fd, path);
    return fd;
  }
  SetOSError(ERROR_SHARING_VIOLATION);
  return INVALID_OS_HANDLE;
}

TOSHandle OSCreateUnnamedFile(const std::string& name) {
  const std::string dir = DirectoryOf(OSPath(name));
  const TOSDirectoryFaults faults = FaultsOf(dir);
  if (faults.NoUnnamedFiles || faults.CreateError != 0) {
    SetErrnoError(faults.NoUnnamedFiles ? EOPNOTSUPP : faults.CreateError, dir);
    return INVALID_OS_HANDLE;
  }
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetErrnoError(errno, dir);
    return INVALID_OS_HANDLE;
  }
  // The same sharing as a file created by name: once named, others open it only after this
  // handle closes.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    SetErrnoError(errno, dir);
    close(fd);
    return INVALID_OS_HANDLE;
  }
  MarkReadOnlyHandle(fd, false);
  return fd;
}

bool OSLinkUnnamedFile(TOSHandle handle, const std::string& name) {
  if (!CheckHandle(handle)) return false;
  const std::string path = OSPath(name);
  // Names compare without regard to case: a file that differs only by case is that file.
  struct stat st;
  if (stat(ResolveExistingPath(path).c_str(), &st) == 0) return FailWith(ERROR_ALREADY_EXISTS);
  if (fdatasync(handle) != 0) return SetErrnoError(errno, path);
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    return SetErrnoError(errno, path);
  }
  return true;
}

void ForgetHandleMarks(int fd) { MarkReadOnlyHandle(fd, false); }

bool OSCloseFile(TOSHandle handle) {
  if (!CheckHandle(handle)) return false;
  MarkReadOnlyHandle(handle, false);
  if (close(handle) != 0 && errno != EINTR) return SetErrnoError(errno);
  return true;
}

bool DeleteOSFile(const std::string& name, bool syncDirectory) {
  std::string path = ResolveExistingPath(OSPath(name));
  struct stat st;
  int fd = OpenShared(path, TAccess{O_RDONLY, O_WRONLY}, LOCK_EX, st);
  if (fd < 0) return false;
  if ((st.st_mode & kWriteBits) == 0) {
    close(fd);
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // Unlinked while the exclusive lock is held, so no handle can be opened on it meanwhile.
  bool ok = unlink(path.c_str()) == 0 || SetErrnoError(errno, path);
  close(fd);
  return ok && (!syncDirectory || FlushDirectoryOf(path));
}

bool OSDeleteOpenFile(TOSHandle handle, const std::string& name, bool syncDirectory) {
  if (!CheckHandle(handle)) return false;
  std::string path = OSPath(name);
  // Already exclusive for a created or exclusively opened handle, so this changes nothing
  // there; a shared handle gets the file alone only when no other handle is open.
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return FailWith(ERROR_SHARING_VIOLATION);
    return SetErrnoError(errno, path);
  }
  struct stat st, named;
  if (fstat(handle, &st) != 0) return SetErrnoError(errno);
  // The name as spelt is looked at once; only a name missing so is sought in another case.
  bool found = stat(path.c_str(), &named) == 0;
  if (!found && errno == ENOENT) {
    std::string existing = ResolveExistingPath(path);
    if (existing != path) {
      path = std::move(existing);
      found = stat(path.c_str(), &named) == 0;
    }
  }
  if (!found || !SameFile(st, named)) return FailWith(ERROR_FILE_NOT_FOUND);
  if ((st.st_mode & kWriteBits) == 0) return FailWith(ERROR_ACCESS_DENIED);
  if (unlink(path.c_str()) != 0) return SetErrnoError(errno, path);
  NotifyOSFileEvent(TOSFileEvent::Delete, handle, path);
  return !syncDirectory || FlushDirectoryOf(path);
}

bool OSRenameFile(const std::string& oldName, const std::string& newName, bool syncDirectory) {
  std::string from = ResolveExistingPath(OSPath(oldName));
  std::string to = OSPath(newName);
  struct stat st;
  int fd = OpenShared(from, TAccess{O_RDONLY, O_WRONLY}, LOCK_EX, st);
  if (fd < 0) return false;
  // Names compare without regard to case: a target that differs from an existing file only by
  // case is that file, and is never replaced (a change of case of the file itself is allowed).
  struct stat target;
  std::string existing = ResolveExistingPath(to);
  bool ok = true;
  if (stat(existing.c_str(), &target) == 0 && !(existing != to && SameFile(st, target)))
    ok = FailWith(ERROR_ALREADY_EXISTS);
  ok = ok && RenameNoReplace(from, to);
  close(fd);
  if (!ok) return false;
  if (!syncDirectory) return true;
  if (!FlushDirectoryOf(to)) return false;
  return DirectoryOf(from) == DirectoryOf(to) || FlushDirectoryOf(from);
}

bool OSLockRegion(TOSHandle handle, int64_t length, int64_t offset) {
  return SetRangeLock(handle, length, offset, F_WRLCK);
}

bool OSUnlockRegion(TOSHandle handle, int64_t length, int64_t offset) {
  return SetRangeLock(handle, length, offset, F_UNLCK);
}

int32_t OSReadAt(TOSHandle handle, void* buffer, int32_t count, int64_t offset) {
  if (!CheckHandle(handle)) return -1;
  if (count < 0 || offset < 0 || (count > 0 && buffer == nullptr)) {
    SetOSError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  int32_t done = 0;
  while (done < count) {
    ssize_t n = pread(handle, static_cast<char*>(buffer) + done, size_t(count - done),
                      offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrnoError(errno);
      return done > 0 ? done : -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t OSWriteAt(TOSHandle handle, const void* buffer, int32_t count, int64_t offset) {
  if (!CheckHandle(handle)) return -1;
  if (count < 0 || offset < 0 || (count > 0 && buffer == nullptr)) {
    SetOSError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (IsReadOnlyHandle(handle)) {
    SetOSError(ERROR_ACCESS_DENIED);
    return -1;
  }
  if (!RoomToGrow(handle, offset + count)) return -1;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(handle, static_cast<const char*>(buffer) + done, size_t(count - done),
                       offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrnoError(errno);
      return done > 0 ? done : -1;
    }
    done += static_cast<int32_t>(n);
  }
  NotifyOSFileEvent(TOSFileEvent::Write, handle, std::string());
  return done;
}

int64_t OSFileSize(TOSHandle handle) {
  if (!CheckHandle(handle)) return -1;
  struct stat st;
  if (fstat(handle, &st) != 0) {
    SetErrnoError(errno);
    return -1;
  }
  return st.st_size;
}

bool OSTruncate(TOSHandle handle, int64_t size) {
  if (!CheckHandle(handle)) return false;
  if (size < 0) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsReadOnlyHandle(handle)) return FailWith(ERROR_ACCESS_DENIED);
  if (!RoomToGrow(handle, size)) return false;
  if (ftruncate(handle, size) != 0) return SetErrnoError(errno);
  NotifyOSFileEvent(TOSFileEvent::Truncate, handle, std::string());
  return true;
}

bool OSFlush(TOSHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (fdatasync(handle) != 0) return SetErrnoError(errno);
  NotifyOSFileEvent(TOSFileEvent::Sync, handle, std::string());
  return true;
}

bool OSSyncFileSystem(TOSHandle handle) {
  if (!CheckHandle(handle)) return false;
  if (syncfs(handle) != 0) return SetErrnoError(errno);
  NotifyOSFileEvent(TOSFileEvent::SyncFileSystem, handle, std::string());
  return true;
}

bool OSIsLocalFileSystem(TOSHandle handle) {
  struct statfs fs;
  if (fstatfs(handle, &fs) != 0) return true;
  // File systems whose files another machine serves, or a user-space process: a syncfs there
  // need not reach every file's server.
  constexpr long kRemote[] = {
      NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, static_cast<long>(0xFF534D42) /* CIFS */,
      static_cast<long>(0xFE534D42) /* SMB2 */, 0x65735546 /* FUSE */, V9FS_MAGIC,
      CEPH_SUPER_MAGIC, AFS_SUPER_MAGIC, 0x6B414653 /* kernel AFS */, CODA_SUPER_MAGIC,
      NCP_SUPER_MAGIC, 0x0BD00BD0 /* Lustre */, 0x01161970 /* GFS2 */, 0x7461636F /* OCFS2 */};
  const long type = static_cast<long>(fs.f_type);
  return std::find(std::begin(kRemote), std::end(kRemote), type) == std::end(kRemote);
}

bool OSReserve(TOSHandle handle, int64_t size, int64_t current) {
  if (!CheckHandle(handle)) return false;
  if (size < 0) return FailWith(ERROR_INVALID_PARAMETER);
  if (IsReadOnlyHandle(handle)) return FailWith(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (current >= 0) {
    st.st_size = current;
  } else if (fstat(handle, &st) != 0) {
    return SetErrnoError(errno);
  }
  if (st.st_size >= size) return true;
  if (!RoomToGrow(handle, size)) return false;
  int result = fallocate(handle, 0, st.st_size, size - st.st_size);
  if (result != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
    // No allocation without writing here: the zeros are written instead.
    static const char zeros[1 << 16] = {};
    result = 0;
    for (int64_t at = st.st_size; at < size && result == 0;) {
      const size_t piece = static_cast<size_t>(std::min<int64_t>(size - at, sizeof zeros));
      const ssize_t n = pwrite(handle, zeros, piece, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = -1;
        if (n == 0) errno = ENOSPC;
      } else {
        at += n;
      }
    }
  }
  if (result != 0) {
    const int err = errno;
    // What was allocated or written goes again: the file keeps its size.
    if (ftruncate(handle, st.st_size) != 0) {}
    return SetErrnoError(err);
  }
  NotifyOSFileEvent(TOSFileEvent::Reserve, handle, std::string());
  return true;
}

}  // namespace tb
