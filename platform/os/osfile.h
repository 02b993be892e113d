// Files, byte-range locks, sharing and the mapping of system errors to engine errors.
//
// The engine was built against a file system with sharing modes and handle-owned byte-range
// locks; this layer gives Linux the same behaviour:
//
// * Sharing. Every open handle holds a shared flock() on the file; an exclusive open, a
//   create over an existing file, a delete and a rename need the exclusive flock and fail
//   with ERROR_SHARING_VIOLATION when any other handle (of this process or another) is open.
//   flock() locks belong to the open file description, so two handles of one process exclude
//   each other like two processes do, and they never interfere with the fcntl range locks.
// * Range locks. OSLockRegion takes an open-file-description lock (F_OFD_SETLK), exclusive,
//   never waiting, at any 64-bit offset including beyond the end of the file. Conflicts
//   between handles of one process are found by the file object's own range list (the engine
//   keeps one per file object), not here. A handle opened for reading gets a read-write
//   descriptor whenever the system allows (writes through it are still refused), so its locks
//   are write locks too; where only a read-only descriptor can be had, its locks are read
//   locks, which exclude every read-write handle's locks but not another such handle's.
//   Handles are not meant to cross fork(): a child's copy keeps the parent's locks alive.
// * Read-only attribute. A file without any write permission bit is "read-only": it opens for
//   reading only even where the process could write it (root), and write opens fail with
//   ERROR_ACCESS_DENIED.
// * Names. Engine names may carry "\" separators and a drive letter; OSPath turns them into a
//   Linux path. An existing name that is not found (open, create over, delete, rename,
//   attributes) falls back to a case-insensitive match of its last component in its
//   directory, so tables copied from elsewhere open; a rename target that matches another
//   file that way already exists.
// * Errors. Failures leave a thread-local last error in the classic numbering (2 file not
//   found, 3 path not found, 4 too many open files, 5 access denied, 6 invalid handle,
//   8 not enough memory, 15 invalid drive, 17 not same device, 32 sharing violation,
//   33 lock violation, 87 invalid parameter, 183 already exists; EPERM, EROFS and EISDIR count
//   as access denied; other errno values as 10000 + errno) for OSErrorToEngineError;
//   OSErrorNumber gives the errno back for messages.
//
// None of these functions throws on a system failure: each reports it through its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

using TOSHandle = int;
constexpr TOSHandle INVALID_OS_HANDLE = -1;

// Classic system error numbers used by the engine's error mapping.
enum : uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_OUTOFMEMORY = 14,
  ERROR_INVALID_DRIVE = 15,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_NETWORK_ACCESS_DENIED = 65,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_ERRNO_BASE = 10000,
};

// Last error of the calling thread, and setting it (also used by callers that fail on their
// own terms and want the mapping to say so).
uint32_t GetOSError();
void SetOSError(uint32_t code);

// Whether a last error says that there is no room for a file: no free block or inode (ENOSPC),
// the user's quota spent (EDQUOT), or a file past the process's file-size limit (EFBIG).
bool IsDiskFullError(uint32_t osError);
// Whether it is the last of those: the file reached the size limit the process runs under
// (RLIMIT_FSIZE), whatever room the disk has.
bool IsFileSizeLimitError(uint32_t osError);
// Whether a last error says that a path is longer than the system takes (ENAMETOOLONG): the whole
// path past PATH_MAX, or one name in it past NAME_MAX.
bool IsNameTooLongError(uint32_t osError);
// A short text of a last error for messages and logs: "the disk is full" for a full disk, "the
// file reached the size limit this process may write" for the size limit, else the system's
// text of the error.
std::string OSErrorText(uint32_t osError);
// The system's error number (errno) a last error stands for: the errno itself for the numbers
// above ERROR_ERRNO_BASE, the errno a classic number was made from (ENOENT for 2, EACCES for 5,
// EINVAL for 87, EAGAIN for a refused range lock...), 0 for ERROR_SUCCESS.
int OSErrorNumber(uint32_t osError);

// Engine error code for a system error: 9218 (a write error) when there is no room for a file
// (IsDiskFullError: a write, a reservation or the creation of a file), 11010, 11012, 11013,
// 11014, 11016, 11023, 11025, or 11047 for anything else.
int32_t OSErrorToEngineError(uint32_t osError);

// Drive letters of engine names map to directories; by default every drive maps to "/".
void SetDriveRoot(char driveLetter, const std::string& directory);
// Linux path of an engine name: "\" becomes "/", a leading "X:" is replaced by the drive's root.
// Directory parts keep their case.
std::string OSPath(const std::string& name);

// True when a plain file (not a directory) of that name exists.
bool OSFileExists(const std::string& name);
// The same for exactly that spelling, without looking for the name in another letter case: one
// system call, for names the engine itself always writes with one spelling.
bool OSFileExistsExact(const std::string& name);
// Last-write time in local time packed as DOS date (high 16 bits) and time (low 16 bits);
// -1 when missing, a directory, or not convertible.
int32_t GetFileAgeDos(const std::string& name);
// 1 read-only, 0 writable; -1 (last error := 2) when the attributes cannot be read.
int GetFileReadOnlyState(const std::string& name);
// Sets or clears the read-only attribute (all write permission bits).
bool SetFileReadOnlyState(const std::string& name, bool readOnly);

// Opens an existing plain file. Temporary and hidden have no effect on Linux beyond being
// accepted.
TOSHandle OSOpenFile(const std::string& name, bool readOnly, bool exclusive, bool temporary,
                     bool hidden);
// Opens an existing plain file for reading and writing where it allows writing, otherwise for
// reading (as OSOpenFile with readOnly): `readOnly` asks for reading only and tells whether
// the handle may write; `readOnlyAttribute` tells whether the file has the read-only
// attribute. No look-up of the name before the open: its status comes from the descriptor.
TOSHandle OSOpenFileAsAllowed(const std::string& name, bool exclusive, bool& readOnly,
                              bool& readOnlyAttribute);
// Creates a file, truncating an existing one (access denied when it has the read-only
// attribute); read and write access, exclusive sharing. The directory is synced unless the
// file is temporary (a file of this process only, gone with it).
TOSHandle OSCreateFile(const std::string& name, bool temporary, bool hidden);
// Creates a file that must not exist yet: fails with ERROR_ALREADY_EXISTS when one of that name
// (or of a name differing only by case) exists, never truncating it. Read and write access,
// exclusive sharing. For files whose existing copy must survive (a journal left by a crash).
// The directory is synced unless `syncDirectory` is false: for a file whose name only has to
// be durable later, when its creator syncs the directory (OSFlushDirectory) or the whole file
// system (OSSyncFileSystem).
TOSHandle OSCreateNewFile(const std::string& name, bool syncDirectory = true);
bool OSCloseFile(TOSHandle handle);
// A new file in the directory of `name` that has no name yet: no other handle can see it
// until OSLinkUnnamedFile gives it `name`, and it vanishes if the process ends first. Read and
// write access. INVALID_OS_HANDLE when the file system cannot make such a file; the caller then
// creates the file by name.
TOSHandle OSCreateUnnamedFile(const std::string& name);
// Syncs the contents of a file of OSCreateUnnamedFile to disk, then gives it `name` (exclusive
// sharing from then on): a crash leaves either no file of that name or the whole synced file.
// Fails with ERROR_ALREADY_EXISTS when that name (or one differing only by case) exists. The
// directory entry is not synced: OSFlushDirectory, once for all the files of one change.
bool OSLinkUnnamedFile(TOSHandle handle, const std::string& name);
// Fails with a sharing violation while any handle of the file is open, and with access denied
// for a file with the read-only attribute. The directory is synced unless `syncDirectory` is
// false: for a scratch file of this process, whose removal need not survive a crash.
bool DeleteOSFile(const std::string& name, bool syncDirectory = true);
// Deletes the file that `handle` has open under `name` while the handle keeps it: the handle
// must hold the file alone (created, or opened exclusively), so no other handle can open it
// between the check and the removal. The handle stays open; the caller closes it. Fails with a
// sharing violation while another handle is open, with ERROR_FILE_NOT_FOUND when the name no
// longer names the handle's file, and with access denied for the read-only attribute. The
// directory is synced unless `syncDirectory` is false: for a file whose coming back after a
// crash does no harm.
bool OSDeleteOpenFile(TOSHandle handle, const std::string& name, bool syncDirectory = true);
// Never replaces an existing target (ERROR_ALREADY_EXISTS); fails with a sharing violation
// while any handle of the source is open. The directories are synced unless `syncDirectory` is
// false: for a file whose name need not survive a crash.
bool OSRenameFile(const std::string& oldName, const std::string& newName,
                  bool syncDirectory = true);

// Byte-range locks: exclusive, non-waiting, allowed beyond the end of the file; a refusal
// leaves ERROR_LOCK_VIOLATION. Offsets and lengths are non-negative and the last byte must not
// pass 2^63 - 1 (ERROR_INVALID_PARAMETER). A length of 0 covers no byte and always succeeds.
// Unlocking a range this handle does not hold succeeds (the caller's range list knows).
bool OSLockRegion(TOSHandle handle, int64_t length, int64_t offset);
bool OSUnlockRegion(TOSHandle handle, int64_t length, int64_t offset);

// Positioned transfers (the caller keeps the position). Bytes transferred, or -1 on failure.
// Writing or truncating through a handle opened for reading fails with ERROR_ACCESS_DENIED.
int32_t OSReadAt(TOSHandle handle, void* buffer, int32_t count, int64_t offset);
int32_t OSWriteAt(TOSHandle handle, const void* buffer, int32_t count, int64_t offset);
// Size of the open file, or -1.
int64_t OSFileSize(TOSHandle handle);
// Sets the end of the file at `size`.
bool OSTruncate(TOSHandle handle, int64_t size);
// fdatasync of the file.
bool OSFlush(TOSHandle handle);
// syncfs of the file system that holds the open file: every file, name and size on it reaches
// the disk in one call (the kernel reports a write-back error of any of them).
bool OSSyncFileSystem(TOSHandle handle);
// False when the open file lies on a network or user-space file system (NFS, SMB/CIFS, FUSE,
// 9P, Ceph, AFS, Lustre and the like), where one syncfs cannot be trusted to reach the server
// for every file; true for a local disk's file system. True when it cannot be told.
bool OSIsLocalFileSystem(TOSHandle handle);
// Makes room for the file to grow to `size` bytes (allocated blocks, so that writes below that
// size never fail for lack of space); the file's size becomes `size` and the bytes added read
// as zeros. Nothing when the file is already that large. Fails as a write past the room or the
// process's file-size limit would (a full disk), leaving the file's size where it was.
// `current`: the file's size as the caller has just read it under locks that keep every other
// writer out (no second look), or -1 to read it here.
bool OSReserve(TOSHandle handle, int64_t size, int64_t current = -1);
// fsync of the directory holding `name`. OSCreateFile, OSRenameFile and DeleteOSFile already
// sync the directories they change; this is for callers that change a directory otherwise.
bool OSFlushDirectory(const std::string& name);

// What a file call did, for a test that checks the order in which a commit writes and syncs:
// reported after each successful call, with the handle it went through (-1 for calls by name)
// and the Linux path of calls by name (empty for calls through a handle).
enum class TOSFileEvent : uint8_t {
  Create,          // OSCreateNewFile: handle and path
  Write,           // OSWriteAt
  Truncate,        // OSTruncate
  Reserve,         // OSReserve
  Sync,            // OSFlush
  SyncDirectory,   // a directory synced: path of the directory
  SyncFileSystem,  // OSSyncFileSystem
  Delete,          // OSDeleteOpenFile: handle and path
};
using TOSFileObserver = void (*)(TOSFileEvent event, TOSHandle handle, const std::string& path);
// One observer for the process (nullptr: none); set by tests only, before the calls it watches.
void SetOSFileObserver(TOSFileObserver observer);
// Reports an event to the observer, if any (for the other units of this layer).
void NotifyOSFileEvent(TOSFileEvent event, TOSHandle handle, const std::string& path);

// Faults of one directory, set by tests only, to meet on any disk what some file systems and a
// full disk do: `NoUnnamedFiles` refuses OSCreateUnnamedFile there (as a network share or an
// older file system does); `Full` fails every write, reservation and truncation that would take
// a file of that directory past its present end with the full disk's error (ERRNO_BASE +
// ENOSPC), as a disk without a free block does; `CreateError`, an errno, fails with it every
// creation of a new file there (OSCreateFile of a missing name, OSCreateNewFile,
// OSCreateUnnamedFile), as the system does: ENOSPC where no inode is left, EDQUOT, or any other
// (EIO) for an error the engine has no code of its own for. A file that exists is opened,
// truncated and written as usual. The directory is matched by its resolved path; empty: no
// faults. Inherited by a forked child.
struct TOSDirectoryFaults {
  bool NoUnnamedFiles = false;
  bool Full = false;
  int CreateError = 0;
};
void SetOSDirectoryFaults(const std::string& directory, TOSDirectoryFaults faults);

// Names (no path) of the plain files matching `pattern` ("dir/*.dat"; "*" and "?" in the last
// component, matched without regard to case), without extension unless asked. Hidden
// (dot) files and directories are not listed.
void ListFiles(std::vector<std::string>& list, const std::string& pattern, bool withExtension);

}  // namespace tb
