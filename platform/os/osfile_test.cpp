/*
 * Exercises an OS file layer through its handles and last-error codes: byte-range locks, sharing
 * between opens, creation, rename, delete, name lookup, attributes, listing, error mapping and
 * transfers. The fixture gives a test its own directory holding a ten-byte file, and raw helpers
 * prepare or inspect files without going through the layer, so its answers are checked against the
 * real file system. Conflicts are tried between two handles of one process and, with child
 * processes, between two processes. A refused call is usually followed at once by a look at the
 * thread's last error, before another call can replace it.
 */
#include "platform/os/osfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/os/oserrno.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// Writes a file directly through the system, bypassing the layer under test.
void WriteRaw(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failing ASSERT returns from this helper only; the test that called it is marked failed but
  // runs on.
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
}

// Sizes the buffer from the handle and reads it in one call from offset 0, so the file must fit an
// int32_t count. A negative size yields an empty string. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::string ReadAll(TOSHandle handle) {
  int64_t size = OSFileSize(handle);
  std::string content(size_t(std::max<int64_t>(size, 0)), '\0');
  if (size > 0) {
    EXPECT_EQ(OSReadAt(handle, content.data(), int32_t(size), 0), size);
  }
  return content;
}

bool ExistsRaw(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Closes a handle at the end of a scope.
struct THandle {
  // Owned by this object; a negative value means there is nothing to close, so a failed open can
  // be wrapped directly.
  TOSHandle fd;
  explicit THandle(TOSHandle h) : fd(h) {}
  ~THandle() {
    if (fd >= 0) OSCloseFile(fd);
  }
  // Copying is barred because two owners would close the same descriptor, and the second close
  // could hit a number already reused for another file.
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  void Close() {
    if (fd >= 0) OSCloseFile(fd);
    // Marks the handle as closed so that the destructor, or a second Close, does not close it
    // again.
    fd = -1;
  }
};

// gtest builds a new fixture object for each test, so changes to the file do not carry over. dir_
// must stay declared before file_, whose initializer uses it; members are initialized in
// declaration order.
class OSFileTest : public ::testing::Test {
protected:
  TTestTempDir dir_;
  std::string file_ = dir_ / "table.dat";
  void SetUp() override { WriteRaw(file_, "0123456789"); }
};

// ---- byte-range locks ----

struct TLockCase {
  const char* Name;
  int64_t Offset;
  int64_t Length;
};

// The third range covers 0xFFFFFFFE to 0x100000001, so an offset cut to 32 bits would lock the
// wrong bytes. The last one ends, exclusively, exactly at the largest int64_t, the highest end
// that does not overflow.
constexpr TLockCase kLockCases[] = {
    {"at the start", 0, 10},
    {"beyond the end of file", 1000000, 16},
    {"across the 4 GB boundary", 0xFFFFFFFFLL - 1, 4},
    {"at the top of the 64-bit range", 0x7FFFFFFFFFFFFFFELL, 1},
};

// Traditional POSIX record locks belong to the process and would not conflict between these two
// handles. The behaviour required here is that a lock belongs to the handle that took it.
TEST_F(OSFileTest, RangeLockConflictsBetweenTwoHandlesOfOneProcess) {
  for (const TLockCase& c : kLockCases) {
    SCOPED_TRACE(c.Name);
    // The second argument asks for read-only access and the third for an exclusive open, so both
    // handles here are shared and writable. They are opened anew for each case, and closing them
    // drops what the previous case locked.
    THandle a(OSOpenFile(file_, false, false, false, false));
    THandle b(OSOpenFile(file_, false, false, false, false));
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    // The length comes before the offset in these calls, the reverse of the order in TLockCase.
    ASSERT_TRUE(OSLockRegion(a.fd, c.Length, c.Offset));
    // Tries only the last locked byte, for the first case 0 + 10 - 1 = 9, so a lock that came out
    // one byte short would show.
    EXPECT_FALSE(OSLockRegion(b.fd, 1, c.Offset + c.Length - 1));
    EXPECT_EQ(GetOSError(), uint32_t(ERROR_LOCK_VIOLATION));
    EXPECT_FALSE(OSLockRegion(b.fd, c.Length, c.Offset));
    // At offset 0 there is no byte before; -1 would be refused as an invalid offset and say
    // nothing about conflicts.
    if (c.Offset > 0) {
      EXPECT_TRUE(OSLockRegion(b.fd, 1, c.Offset - 1));  // the byte before
    }
    ASSERT_TRUE(OSUnlockRegion(a.fd, c.Length, c.Offset));
    EXPECT_TRUE(OSLockRegion(b.fd, c.Length, c.Offset));
  }
}

TEST_F(OSFileTest, RangeLockIsReleasedWhenItsHandleCloses) {
  THandle a(OSOpenFile(file_, false, false, false, false));
  THandle b(OSOpenFile(file_, false, false, false, false));
  ASSERT_TRUE(OSLockRegion(a.fd, 4, 100));
  ASSERT_FALSE(OSLockRegion(b.fd, 4, 100));
  // No unlock is made first: the close alone has to give the range back, while the other handle
  // stays open.
  a.Close();
  EXPECT_TRUE(OSLockRegion(b.fd, 4, 100));
}

TEST_F(OSFileTest, RangeLockConflictsWithAnotherProcess) {
  for (const TLockCase& c : kLockCases) {
    SCOPED_TRACE(c.Name);
    THandle a(OSOpenFile(file_, false, false, false, false));
    ASSERT_TRUE(OSLockRegion(a.fd, c.Length, c.Offset));
    // Bit 0: the overlapping lock was refused; bit 1: the adjacent range could be locked.
    auto tryInChild = [&] {
      // The child opens the file itself, so the conflict is between two separate opens and not
      // within a handle shared with the parent.
      TOSHandle own = OSOpenFile(file_, false, false, false, false);
      // A value other than 3, so a failed open cannot pass for the two expected bits.
      if (own < 0) return 100;
      int result = 0;
      if (!OSLockRegion(own, c.Length, c.Offset) && GetOSError() == ERROR_LOCK_VIOLATION)
        result |= 1;
      int64_t after = c.Offset + c.Length;
      // For the range at the top, 0x7FFFFFFFFFFFFFFE + 1 is LLONG_MAX, and a one-byte lock there
      // would end past the int64_t range. That attempt is skipped and counted as granted.
      if (after == LLONG_MAX || OSLockRegion(own, 1, after)) result |= 2;
      return result;
    };
    EXPECT_EQ(RunInChild(tryInChild), 3);
    ASSERT_TRUE(OSUnlockRegion(a.fd, c.Length, c.Offset));
    // Only bit 0 matters now: with the parent's lock gone, the overlapping request must no longer
    // be refused.
    EXPECT_EQ(RunInChild(tryInChild) & 1, 0) << "still refused after the unlock";
  }
}

// fcntl refuses a write lock on a descriptor opened only for reading, so a plain mapping to it
// would fail the first lock. The exclusion is checked in both directions, with bytes 50 and 60
// lying beyond the ten-byte file.
TEST_F(OSFileTest, RangeLockOfReadOnlyHandleStillExcludesOthers) {
  THandle reader(OSOpenFile(file_, true, false, false, false));
  THandle writer(OSOpenFile(file_, false, false, false, false));
  ASSERT_GE(reader.fd, 0);
  ASSERT_TRUE(OSLockRegion(reader.fd, 1, 50));
  EXPECT_FALSE(OSLockRegion(writer.fd, 1, 50));
  ASSERT_TRUE(OSLockRegion(writer.fd, 1, 60));
  EXPECT_FALSE(OSLockRegion(reader.fd, 1, 60));
}

TEST_F(OSFileTest, RangeLockRefusesRangesOutsideTheOffsetRange) {
  THandle a(OSOpenFile(file_, false, false, false, false));
  EXPECT_FALSE(OSLockRegion(a.fd, 2, 0x7FFFFFFFFFFFFFFFLL));  // end overflows
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(OSLockRegion(a.fd, 1, -1));
  EXPECT_FALSE(OSLockRegion(a.fd, -1, 0));
  // An invalid handle must be reported as such, not as a bad range: its error translates to 11014,
  // the engine code that ERROR_INVALID_HANDLE has in the mapping test below.
  EXPECT_FALSE(OSLockRegion(INVALID_OS_HANDLE, 1, 0));
  EXPECT_EQ(OSErrorToEngineError(GetOSError()), 11014);
}

// To fcntl a length of 0 means "to the end of the file, however far it grows". The layer must not
// pass that meaning on, so the second handle probes both the starting byte and one far behind it.
TEST_F(OSFileTest, EmptyRangeLocksNothing) {
  THandle a(OSOpenFile(file_, false, false, false, false));
  THandle b(OSOpenFile(file_, false, false, false, false));
  ASSERT_TRUE(OSLockRegion(a.fd, 0, 5));
  EXPECT_TRUE(OSLockRegion(b.fd, 1, 5));
  EXPECT_TRUE(OSLockRegion(b.fd, 1, 1000));
}

// ---- sharing ----

enum class TAction { OpenExclusive, OpenShared, CreateOver, Delete, Rename };

struct TShareCase {
  const char* Name;
  // How the first handle is opened. A shared holder is enough to block the actions that need the
  // file alone; a shared open is blocked only by an exclusive holder.
  bool HolderExclusive;
  TAction Action;
};

constexpr TShareCase kShareCases[] = {
    {"exclusive open of an open file", false, TAction::OpenExclusive},
    {"create over an open file", false, TAction::CreateOver},
    {"delete of an open file", false, TAction::Delete},
    {"rename of an open file", false, TAction::Rename},
    {"shared open of an exclusively open file", true, TAction::OpenShared},
};

// Performs the action; true when it succeeded (handles it opened are closed again).
bool Perform(TAction action, const std::string& file, const std::string& other) {
  TOSHandle h = INVALID_OS_HANDLE;
  switch (action) {
    case TAction::OpenExclusive:
      h = OSOpenFile(file, false, true, false, false);
      break;
    case TAction::OpenShared:
      h = OSOpenFile(file, false, false, false, false);
      break;
    case TAction::CreateOver:
      h = OSCreateFile(file, false, false);
      break;
    case TAction::Delete:
      return DeleteOSFile(file);
    case TAction::Rename:
      // Renames there and back, so that on success the file is under its first name again. The
      // second rename is tried only when the first one worked.
      return OSRenameFile(file, other) && OSRenameFile(other, file);
  }
  if (h < 0) return false;
  // The close may set a last error of its own, so the value left by the open is kept and put back
  // for the caller to read.
  uint32_t error = GetOSError();
  OSCloseFile(h);
  SetOSError(error);
  return true;
}

TEST_F(OSFileTest, SharingViolationWhileAnotherHandleOfThisProcessHoldsTheFile) {
  for (const TShareCase& c : kShareCases) {
    SCOPED_TRACE(c.Name);
    // The successful action at the end of the previous round may have truncated or deleted the
    // file, so each round writes it again.
    WriteRaw(file_, "0123456789");
    THandle holder(OSOpenFile(file_, false, c.HolderExclusive, false, false));
    ASSERT_GE(holder.fd, 0);
    EXPECT_FALSE(Perform(c.Action, file_, dir_ / "other.dat"));
    EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OSErrorToEngineError(GetOSError()), 11013);
    // Matters most for the create case: the refusal has to come before the truncation, or the
    // holder would find its file empty.
    EXPECT_EQ(ReadAll(holder.fd), "0123456789") << "the held file was changed";
    holder.Close();
    EXPECT_TRUE(Perform(c.Action, file_, dir_ / "other.dat")) << GetOSError();
  }
}

TEST_F(OSFileTest, SharingViolationWhileAnotherProcessHoldsTheFile) {
  for (const TShareCase& c : kShareCases) {
    SCOPED_TRACE(c.Name);
    WriteRaw(file_, "0123456789");
    std::string file = file_;
    bool exclusive = c.HolderExclusive;
    // The handle is left open on purpose, since holding it is what keeps the file in use until
    // Release. The captures are copies, so the callback does not depend on the loop's variables.
    THoldingChild holder([file, exclusive] {
      return OSOpenFile(file, false, exclusive, false, false) >= 0;
    });
    ASSERT_TRUE(holder.SetupOk());
    EXPECT_FALSE(Perform(c.Action, file_, dir_ / "other.dat"));
    EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(ExistsRaw(file_));
    holder.Release();
    EXPECT_TRUE(Perform(c.Action, file_, dir_ / "other.dat")) << GetOSError();
  }
}

TEST_F(OSFileTest, SharedOpensCoexistAndReadOnlyOpensShareToo) {
  THandle a(OSOpenFile(file_, false, false, false, false));
  THandle b(OSOpenFile(file_, true, false, false, false));
  THandle c(OSOpenFile(file_, false, false, false, false));
  EXPECT_GE(a.fd, 0);
  EXPECT_GE(b.fd, 0);
  EXPECT_GE(c.fd, 0);
}

TEST_F(OSFileTest, CreateTruncatesAndHoldsTheFileAlone) {
  THandle created(OSCreateFile(file_, false, false));
  ASSERT_GE(created.fd, 0);
  EXPECT_EQ(OSFileSize(created.fd), 0);
  // Even a read-only shared open is refused, so a create holds the file as an exclusive open does.
  EXPECT_LT(OSOpenFile(file_, true, false, false, false), 0);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(OSWriteAt(created.fd, "abc", 3, 0), 3);
}

TEST_F(OSFileTest, CreateMakesANewFileInAnExistingDirectoryOnly) {
  THandle fresh(OSCreateFile(dir_ / "new.dat", false, false));
  EXPECT_GE(fresh.fd, 0);
  EXPECT_TRUE(ExistsRaw(dir_ / "new.dat"));
  EXPECT_LT(OSCreateFile(dir_ / "missing/new.dat", false, false), 0);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_PATH_NOT_FOUND));
}

TEST_F(OSFileTest, UnnamedFileAppearsOnlyWhenLinkedWithItsContents) {
  // The path given here settles the directory; the name itself appears only with the link. Writing
  // before linking means that nobody can find the file under its name without its header.
  THandle unnamed(OSCreateUnnamedFile(dir_ / "late.dat"));
  ASSERT_GE(unnamed.fd, 0);
  EXPECT_EQ(OSWriteAt(unnamed.fd, "header", 6, 0), 6);
  EXPECT_FALSE(ExistsRaw(dir_ / "late.dat"));
  ASSERT_TRUE(OSLinkUnnamedFile(unnamed.fd, dir_ / "late.dat"));
  EXPECT_LT(OSOpenFile(dir_ / "late.dat", true, false, false, false), 0)
      << "held alone by its creator, as a file created by name";
  unnamed.Close();
  THandle opened(OSOpenFile(dir_ / "late.dat", true, false, false, false));
  ASSERT_GE(opened.fd, 0);
  EXPECT_EQ(ReadAll(opened.fd), "header");
}

TEST_F(OSFileTest, UnnamedFileNeverTakesAnExistingName) {
  THandle unnamed(OSCreateUnnamedFile(file_));
  ASSERT_GE(unnamed.fd, 0);
  EXPECT_FALSE(OSLinkUnnamedFile(unnamed.fd, file_));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ALREADY_EXISTS));
  // The directory holds table.dat, so this spelling counts as taken too, although the system
  // itself would see a free name.
  EXPECT_EQ(OSLinkUnnamedFile(unnamed.fd, dir_ / "TABLE.DAT"), false) << "names ignore case";
  THandle opened(OSOpenFile(file_, true, false, false, false));
  ASSERT_GE(opened.fd, 0);
  EXPECT_EQ(ReadAll(opened.fd), "0123456789");
}

TEST_F(OSFileTest, UnnamedFileGoesWithItsHandle) {
  {
    THandle unnamed(OSCreateUnnamedFile(dir_ / "gone.dat"));
    ASSERT_GE(unnamed.fd, 0);
  }
  EXPECT_LT(OSCreateUnnamedFile(dir_ / "missing/gone.dat"), 0);
  size_t entries = 0;
  // Counts which of the two names exist: gone.dat must have vanished with its unlinked handle,
  // which leaves only table.dat, so the sum is 1.
  for (const char* name : {"gone.dat", "table.dat"}) entries += ExistsRaw(dir_ / name) ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

// ---- rename and delete ----

TEST_F(OSFileTest, RenameNeverReplacesAnExistingFile) {
  WriteRaw(dir_ / "target.dat", "keep me");
  EXPECT_FALSE(OSRenameFile(file_, dir_ / "target.dat"));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(OSErrorToEngineError(GetOSError()), 11013);
  // A name that differs only by case is the same name.
  EXPECT_FALSE(OSRenameFile(file_, dir_ / "TARGET.DAT"));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ALREADY_EXISTS));
  THandle target(OSOpenFile(dir_ / "target.dat", true, false, false, false));
  EXPECT_EQ(ReadAll(target.fd), "keep me");
  EXPECT_TRUE(ExistsRaw(file_));
}

TEST_F(OSFileTest, RenameMovesTheFileAndMayChangeItsCase) {
  ASSERT_TRUE(OSRenameFile(file_, dir_ / "moved.dat"));
  EXPECT_FALSE(ExistsRaw(file_));
  // The new name matches the old one when case is ignored, yet it is the same file, so this must
  // not be refused as an existing name.
  ASSERT_TRUE(OSRenameFile(dir_ / "moved.dat", dir_ / "Moved.DAT"));
  EXPECT_TRUE(ExistsRaw(dir_ / "Moved.DAT"));
  EXPECT_FALSE(ExistsRaw(dir_ / "moved.dat"));
}

TEST_F(OSFileTest, RenameOfAMissingFileReportsItMissing) {
  EXPECT_FALSE(OSRenameFile(dir_ / "nothing.dat", dir_ / "x.dat"));
  EXPECT_EQ(OSErrorToEngineError(GetOSError()), 11010);
}

TEST_F(OSFileTest, DeleteRemovesTheFile) {
  for (const bool syncDirectory : {true, false}) {
    WriteRaw(file_, "x");
    EXPECT_TRUE(DeleteOSFile(file_, syncDirectory));
    EXPECT_FALSE(ExistsRaw(file_));
    // The second delete finds nothing, which shows that the first took effect and that a missing
    // file is reported as an error with or without the directory sync.
    EXPECT_FALSE(DeleteOSFile(file_, syncDirectory));
    EXPECT_EQ(GetOSError(), uint32_t(ERROR_FILE_NOT_FOUND));
  }
}

// A scratch file's removal skips only the directory sync: an open handle still refuses it.
TEST_F(OSFileTest, UnsyncedDeleteStillRefusesAnOpenFile) {
  THandle open(OSOpenFile(file_, false, false, false, false));
  ASSERT_GE(open.fd, 0);
  EXPECT_FALSE(DeleteOSFile(file_, false));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(ExistsRaw(file_));
}

TEST_F(OSFileTest, HandleOfADeletedFileIsNotTheNewFileOfThatName) {
  {
    // Opening and closing the old file first gives the layer a chance to remember something about
    // it; anything wrongly kept under that name would show up in the contents read below.
    THandle old(OSOpenFile(file_, false, false, false, false));
    old.Close();
  }
  ASSERT_TRUE(DeleteOSFile(file_));
  WriteRaw(file_, "new");
  THandle h(OSOpenFile(file_, false, false, false, false));
  EXPECT_EQ(ReadAll(h.fd), "new");
}

// ---- names ----

TEST_F(OSFileTest, ExistingNameOpensWithoutRegardToCase) {
  WriteRaw(dir_ / "Customer.DAT", "c");
  THandle h(OSOpenFile(dir_ / "customer.dat", false, false, false, false));
  ASSERT_GE(h.fd, 0);
  EXPECT_EQ(ReadAll(h.fd), "c");
  // The handle has to go before the create further down, which is refused while another handle has
  // the file open.
  h.Close();
  EXPECT_TRUE(OSFileExists(dir_ / "CUSTOMER.dat"));
  // The exact check takes the spelling as it is.
  EXPECT_TRUE(OSFileExistsExact(dir_ / "Customer.DAT"));
  EXPECT_FALSE(OSFileExistsExact(dir_ / "CUSTOMER.dat"));
  EXPECT_GE(GetFileAgeDos(dir_ / "customer.DAT"), 0);
  // Creating over it replaces that file rather than adding a second one.
  THandle created(OSCreateFile(dir_ / "customer.dat", false, false));
  ASSERT_GE(created.fd, 0);
  created.Close();
  // The raw check proves that the create reused Customer.DAT under its old spelling and did not
  // add a lower-case twin.
  EXPECT_FALSE(ExistsRaw(dir_ / "customer.dat"));
  EXPECT_TRUE(DeleteOSFile(dir_ / "CUSTOMER.DAT"));
  EXPECT_FALSE(ExistsRaw(dir_ / "Customer.DAT"));
}

// Without a root set for it, a drive letter is dropped and the path starts at the file-system
// root, so a bare "c:" becomes "/". The case of names is kept, and a server path keeps both
// leading slashes.
TEST(OSPathTest, BackslashesAndDriveLettersBecomeLinuxPaths) {
  struct TCase {
    const char* Name;
    const char* Path;
  } const cases[] = {
      {"data\\ledger\\gl.dat", "data/ledger/gl.dat"},
      {"C:\\Data\\GL.dat", "/Data/GL.dat"},
      {"c:", "/"},
      {"/already/linux", "/already/linux"},
      {"\\\\server\\share", "//server/share"},
  };
  for (const TCase& c : cases) EXPECT_EQ(OSPath(c.Name), c.Path) << c.Name;
}

TEST_F(OSFileTest, DriveLetterMapsToItsRoot) {
  // The letter is set in lower case and used in both cases, so drive letters ignore case. A path
  // without a slash after the colon still gets a separator after the root.
  SetDriveRoot('q', dir_.Path());
  EXPECT_EQ(OSPath("Q:\\table.dat"), dir_ / "table.dat");
  EXPECT_EQ(OSPath("q:table.dat"), dir_ / "table.dat");
  THandle h(OSOpenFile("Q:\\TABLE.DAT", true, false, false, false));
  EXPECT_EQ(ReadAll(h.fd), "0123456789");
  // Takes the mapping back, as the next line checks, so that later tests do not find Q: pointing
  // into this test's directory.
  SetDriveRoot('Q', "");
  EXPECT_EQ(OSPath("Q:\\x"), "/x");
}

// ---- read-only attribute ----

TEST_F(OSFileTest, ReadOnlyAttributeHoldsEvenForRoot) {
  // Root normally passes the system's permission checks, so the layer itself has to look at the
  // attribute and refuse to open for writing, create over or delete the file.
  ASSERT_TRUE(SetFileReadOnlyState(file_, true));
  EXPECT_EQ(GetFileReadOnlyState(file_), 1);
  EXPECT_LT(OSOpenFile(file_, false, false, false, false), 0);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OSErrorToEngineError(GetOSError()), 11013);
  EXPECT_LT(OSCreateFile(file_, false, false), 0);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteOSFile(file_));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ACCESS_DENIED));

  THandle reader(OSOpenFile(file_, true, false, false, false));
  ASSERT_GE(reader.fd, 0);
  EXPECT_EQ(ReadAll(reader.fd), "0123456789");
  // A raw write to a descriptor opened for reading fails with EBADF; callers of the layer are to
  // see access denied instead.
  EXPECT_EQ(OSWriteAt(reader.fd, "x", 1, 0), -1);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(OSTruncate(reader.fd, 0));
  reader.Close();

  ASSERT_TRUE(SetFileReadOnlyState(file_, false));
  EXPECT_EQ(GetFileReadOnlyState(file_), 0);
  THandle writer(OSOpenFile(file_, false, false, false, false));
  EXPECT_EQ(OSWriteAt(writer.fd, "x", 1, 0), 1);
}

TEST_F(OSFileTest, ReadOnlyStateOfAMissingFileIsFileNotFound) {
  // Clears the last error so that a value left from earlier cannot satisfy the check. A missing
  // parent directory is reported here as a missing file, whereas an open tells the two apart.
  SetOSError(0);
  EXPECT_EQ(GetFileReadOnlyState(dir_ / "missing/none.dat"), -1);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OSErrorToEngineError(GetOSError()), 11010);
}

// ---- errors ----

TEST(OSErrorTest, SystemErrorsMapToEngineErrors) {
  // ERROR_ERRNO_BASE plus an errno carries system errors in the same number space as the named
  // codes. The case with code 1 shows a number without a mapping of its own falling back to 11047.
  struct TCase {
    uint32_t OSError;
    int32_t Engine;
  } const cases[] = {
      {ERROR_FILE_NOT_FOUND, 11010},       {ERROR_PATH_NOT_FOUND, 11010},
      {ERROR_TOO_MANY_OPEN_FILES, 11012},  {ERROR_ACCESS_DENIED, 11013},
      {ERROR_SHARING_VIOLATION, 11013},    {ERROR_NETWORK_ACCESS_DENIED, 11013},
      {ERROR_ALREADY_EXISTS, 11013},       {ERROR_INVALID_HANDLE, 11014},
      {ERROR_NOT_ENOUGH_MEMORY, 11016},    {ERROR_OUTOFMEMORY, 11016},
      {ERROR_INVALID_DRIVE, 11023},        {ERROR_NOT_SAME_DEVICE, 11025},
      {ERROR_LOCK_VIOLATION, 11047},       {ERROR_ERRNO_BASE + EIO, 11047},
      {1, 11047},
      // No room for a file, whichever call met it, is a write that failed.
      {ERROR_ERRNO_BASE + ENOSPC, 9218},   {ERROR_ERRNO_BASE + EDQUOT, 9218},
      {ERROR_ERRNO_BASE + EFBIG, 9218},
  };
  for (const TCase& c : cases) EXPECT_EQ(OSErrorToEngineError(c.OSError), c.Engine) << c.OSError;
}

// What a message says of a last error: its errno, and its words where there was no room.
TEST(OSErrorTest, ALastErrorGivesBackTheSystemsNumberAndWords) {
  // Most rows are a round trip from errno to the layer's code and back. The last two start from
  // codes the layer sets itself: on Linux EAGAIN and EWOULDBLOCK are the same number, so only the
  // text tells a locked range from a file in use.
  struct TCase {
    uint32_t OSError;
    int Errno;
    const char* Text;
  } const cases[] = {
      {ERROR_SUCCESS, 0, "no system error"},
      {ErrnoToOSError(ENOENT), ENOENT, "the file is missing"},
      {ErrnoToOSError(EACCES), EACCES, "access denied"},
      {ErrnoToOSError(EINVAL), EINVAL, "invalid parameter"},
      {ErrnoToOSError(EIO), EIO, "Input/output error"},
      {ErrnoToOSError(ENOSPC), ENOSPC, "the disk is full"},
      {ErrnoToOSError(EDQUOT), EDQUOT, "the disk is full"},
      {ErrnoToOSError(EFBIG), EFBIG, "the file reached the size limit this process may write"},
      // Numbers the layer sets on its own, by the call that was refused.
      {ERROR_LOCK_VIOLATION, EAGAIN, "the file is locked"},
      {ERROR_SHARING_VIOLATION, EWOULDBLOCK, "the file is in use"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(OSErrorNumber(c.OSError), c.Errno);
    EXPECT_EQ(OSErrorText(c.OSError), c.Text);
  }
  // EFBIG and ENOSPC both become engine error 9218, so this predicate is what separates a process
  // limit from a full disk.
  EXPECT_TRUE(IsFileSizeLimitError(ErrnoToOSError(EFBIG)));
  EXPECT_FALSE(IsFileSizeLimitError(ErrnoToOSError(ENOSPC)));
}

// A directory's create fault fails every new file there with its errno, as a file system
// without a free inode does; files that exist open and truncate as usual, and other
// directories never see it.
TEST_F(OSFileTest, ACreateFaultFailsEveryNewFileOfItsDirectoryOnly) {
  const std::string other = dir_ / "other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  SetOSDirectoryFaults(dir_.Path(), {.CreateError = ENOSPC});
  const uint32_t noRoom = ERROR_ERRNO_BASE + ENOSPC;
  // Reset before each attempt, so that the error checked comes from that call and not from the one
  // before.
  SetOSError(ERROR_SUCCESS);
  EXPECT_LT(OSCreateFile(dir_ / "new.dat", false, false), 0);
  EXPECT_EQ(GetOSError(), noRoom);
  SetOSError(ERROR_SUCCESS);
  EXPECT_LT(OSCreateNewFile(dir_ / "new.jnl"), 0);
  EXPECT_EQ(GetOSError(), noRoom);
  SetOSError(ERROR_SUCCESS);
  EXPECT_LT(OSCreateUnnamedFile(dir_ / "new.idx"), 0);
  EXPECT_EQ(GetOSError(), noRoom);
  EXPECT_FALSE(ExistsRaw(dir_ / "new.dat") || ExistsRaw(dir_ / "new.jnl"));
  {
    THandle existing(OSCreateFile(file_, false, false));
    EXPECT_GE(existing.fd, 0) << "a create over an existing file needs no inode";
    THandle elsewhere(OSCreateFile(other + "/new.dat", false, false));
    EXPECT_GE(elsewhere.fd, 0);
  }
  // The fault was set by a call and not through the fixture, so it has to be lifted explicitly.
  // The create that follows uses the very name that failed first, which shows that the fault left
  // nothing behind.
  SetOSDirectoryFaults("", {});
  THandle fresh(OSCreateFile(dir_ / "new.dat", false, false));
  EXPECT_GE(fresh.fd, 0);
}

TEST_F(OSFileTest, MissingFileAndMissingDirectoryAreToldApart) {
  EXPECT_LT(OSOpenFile(dir_ / "none.dat", false, false, false, false), 0);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_FILE_NOT_FOUND));
  EXPECT_LT(OSOpenFile(dir_ / "none/none.dat", false, false, false, false), 0);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_PATH_NOT_FOUND));
}

TEST_F(OSFileTest, LastErrorBelongsToTheThread) {
  SetOSError(ERROR_SHARING_VIOLATION);
  // Starts at a value other than 0, so the 0 expected below must come from the new thread, whose
  // last error begins clear. The join makes it safe to read.
  uint32_t seen = 1;
  std::thread([&] { seen = GetOSError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
}

// ---- attributes, age, listing ----

TEST_F(OSFileTest, DirectoryIsNotAFile) {
  ASSERT_EQ(mkdir((dir_ / "sub.dat").c_str(), 0755), 0);
  EXPECT_FALSE(OSFileExists(dir_ / "sub.dat"));
  EXPECT_EQ(GetFileAgeDos(dir_ / "sub.dat"), -1);
  EXPECT_LT(OSOpenFile(dir_ / "sub.dat", true, false, false, false), 0);
  EXPECT_TRUE(OSFileExists(file_));
}

TEST_F(OSFileTest, FileAgeIsLocalTimeInDosForm) {
  struct tm when = {};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;  // March
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  // Leaves it to mktime to decide whether daylight saving applies, so the test holds in any local
  // time zone.
  when.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  // The date word is (2024 - 1980) << 9 | 3 << 5 | 15, with the month counted from 1, unlike
  // tm_mon. The time word stores seconds in units of two, so 31 becomes 15.
  uint32_t expected = ((uint32_t(2024 - 1980) << 9 | 3u << 5 | 15u) << 16) |
                      (13u << 11 | 45u << 5 | 15u);
  EXPECT_EQ(uint32_t(GetFileAgeDos(file_)), expected);
}

TEST_F(OSFileTest, FileOlderThanDosTimesStillExists) {
  // DOS dates start in 1980, so this time has no such form and the age is -1. An existence check
  // must therefore not be built on the age.
  struct timespec times[2] = {{86400, 0}, {86400, 0}};  // 2 January 1970
  ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  EXPECT_EQ(GetFileAgeDos(file_), -1);
  EXPECT_TRUE(OSFileExists(file_));
}

TEST_F(OSFileTest, ListFilesMatchesPlainFilesWithoutRegardToCase) {
  for (const char* name : {"A.dat", "b.DAT", "c.idx", "noext", ".hidden.dat", "dd.data"})
    WriteRaw(dir_ / name, "x");
  ASSERT_EQ(mkdir((dir_ / "sub.dat").c_str(), 0755), 0);
  // Removes the fixture's own table.dat, which would otherwise match several of the patterns.
  std::remove(file_.c_str());
  struct TCase {
    const char* Pattern;
    // Changes only how a name is returned; matching uses the whole name either way. The expected
    // lists also leave out the dot file and the directory sub.dat, and "*.*" includes a name
    // without a dot.
    bool WithExtension;
    std::vector<std::string> Expected;
  } const cases[] = {
      {"*.dat", false, {"A", "b"}},
      {"*.DAT", true, {"A.dat", "b.DAT"}},
      {"?.d*", true, {"A.dat", "b.DAT"}},
      {"*", false, {"A", "b", "c", "dd", "noext"}},
      {"*.*", true, {"A.dat", "b.DAT", "c.idx", "dd.data", "noext"}},
      {"noext", false, {"noext"}},
      {"none.*", false, {}},
  };
  // Begins with a leftover entry, so the call has to replace the list's contents, even when
  // nothing matches.
  std::vector<std::string> list = {"stale"};
  for (const TCase& c : cases) {
    ListFiles(list, dir_.Path() + "\\" + c.Pattern, c.WithExtension);
    std::sort(list.begin(), list.end());  // the directory's own order is unspecified
    EXPECT_EQ(list, c.Expected) << c.Pattern;
  }
}

// ---- transfers ----

TEST_F(OSFileTest, PositionedTransfersExtendAndTruncate) {
  THandle h(OSOpenFile(file_, false, false, false, false));
  // The file is ten bytes long, so writing at 12 leaves a gap at 10 and 11 that must read as
  // zeros, and the size becomes 12 + 2 = 14.
  EXPECT_EQ(OSWriteAt(h.fd, "XY", 2, 12), 2);
  EXPECT_EQ(OSFileSize(h.fd), 14);
  EXPECT_EQ(ReadAll(h.fd), std::string("0123456789\0\0XY", 14));
  char buffer[8];
  // Eight bytes are asked for, but only 14 - 10 = 4 remain. Starting past the end gives 0, which
  // is not an error; a negative count gives -1.
  EXPECT_EQ(OSReadAt(h.fd, buffer, 8, 10), 4);  // short read at the end
  EXPECT_EQ(OSReadAt(h.fd, buffer, 8, 100), 0);
  ASSERT_TRUE(OSTruncate(h.fd, 3));
  EXPECT_EQ(ReadAll(h.fd), "012");
  EXPECT_TRUE(OSFlush(h.fd));
  EXPECT_TRUE(OSFlushDirectory(file_));
  EXPECT_EQ(OSReadAt(h.fd, buffer, -1, 0), -1);
}

// Room made with the size the caller already knows is the room made after the OS's own look:
// the same size and zeros, nothing when the file is that large already, and the known size kept
// when a size limit refuses the room.
TEST_F(OSFileTest, ReserveWithTheKnownSizeActsAsAfterItsOwnLook) {
  struct TCase {
    const char* Name;
    int64_t Current;  // -1: the OS looks
    int64_t Size;
    int64_t Expected;
  };
  for (const TCase& c : {TCase{"looked up, grows", -1, 4096, 4096},
                         TCase{"known, grows", 10, 4096, 4096},
                         TCase{"looked up, already large enough", -1, 5, 10},
                         TCase{"known, already large enough", 10, 5, 10}}) {
    SCOPED_TRACE(c.Name);
    WriteRaw(file_, "0123456789");
    THandle h(OSOpenFile(file_, false, false, false, false));
    ASSERT_TRUE(OSReserve(h.fd, c.Size, c.Current));
    EXPECT_EQ(OSFileSize(h.fd), c.Expected);
    // Growing to 4096 must add 4096 - 10 = 4086 zero bytes after the old contents. When the file
    // is already large enough this adds none, so a reserve must not shrink it.
    EXPECT_EQ(ReadAll(h.fd), std::string("0123456789") +
                                 std::string(static_cast<size_t>(c.Expected - 10), '\0'));
  }
  // Past the process's file-size limit the room is refused and the file keeps the known size.
  WriteRaw(file_, "0123456789");
  const std::string file = file_;
  // Signal handling and resource limits apply to the whole process, so they are changed in a
  // child. Its distinct results show which step failed: 2 the limit, 3 a reserve that was granted,
  // 4 a changed size.
  EXPECT_EQ(RunInChild([&file] {
              // By default SIGXFSZ ends the process when a file would outgrow the limit; ignored,
              // the system call fails with EFBIG and the layer can report it.
              signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{1024, 1024};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
              THandle h(OSOpenFile(file, false, false, false, false));
              if (OSReserve(h.fd, 1 << 20, 10)) return 3;
              return OSFileSize(h.fd) == 10 ? 0 : 4;
            }),
            0);
}

}  // namespace
}  // namespace tb
