// Files that find no room, and what the caller is told: a copy of a table whose destination
// fills names the copy, not its sound source, and says that the disk holding its folder is full;
// a file that cannot be created for want of an inode (CREATE TABLE, a commit's journal, a copy,
// an optimisation's work table, a backup) is told as a write that found the disk full; an error
// the engine has no code of its own for carries the system's error number; a folder path too
// long for the text loses its middle and keeps the cause; paths show one separator, the
// system's. Nothing half made is left behind. The text is checked as what() and the engine's
// error text give it (what the program shows and logs). The folders' faults come from the file
// layer's directory faults; the last test meets the same on a real file system without inodes
// (a small tmpfs in a mount namespace of a child's own), where the machine allows one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using sqlexectest::Lines;
using sqlexectest::TLines;

constexpr int kRows = 2000;

// "code text" of the engine error `work` raises, or "" when it succeeds; what() must be the
// text after its prefix.
template <class F>
std::string FailureOf(F&& work) {
  try {
    work();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(std::string(e.what()),
              "TABRA Engine Error # " + std::to_string(e.ErrorCode()) + " " + e.ErrorText());
    return std::to_string(e.ErrorCode()) + " " + e.ErrorText();
  }
  return "";
}

// The names of a folder's plain files, sorted.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The engine name of a path written with "\" separators, as business code writes them.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string FullDiskCause(const std::string& folder) {
  return "' - the disk holding its folder '" + fs::path(folder).filename().string() + "' is full";
}

class NoRoom : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TSqlTest::SetUp();
    TLines rows;
    for (int id = 1; id <= kRows; ++id)
      rows.push_back(std::to_string(id) + "|C" + std::to_string(id * 7919 % 10007) +
                     "|note of row " + std::to_string(id) + std::string(100, 'n'));
    MakeTable("src", "id INTEGER PK, code VARCHAR(10) IDX, note VARCHAR(200)", rows);
    fs::create_directories(Dest());
    // The destination's lock file is made while there is room: the folder fills after.
    ASSERT_EQ(Copy(Dest(), "first"), "");
  }
  void TearDown() override {
    SetOSDirectoryFaults("", {});
    TSqlTest::TearDown();
  }
  std::string Dest() const { return Dir() + "/dest"; }

  std::string Failure(const std::string& sql) {
    return FailureOf([&] { Rows(sql); });
  }
  // Copies table src into table `name` of the database in `folder`.
  std::string Copy(const std::string& folder, const std::string& name) {
    TDataCursor cursor(Db());
    cursor.SetTableName("src");
    cursor.Open();
    auto close = ScopeExit([&] { cursor.Close(); });
    return FailureOf([&] { CopyTable(cursor, folder, name, true); });
  }
  // Runs `sql` on a database of this session in `folder`; its opening is the first failure
  // there may be (its lock file).
  std::string FailureIn(const std::string& folder, const std::string& sql) {
    return FailureOf([&] {
      TDataDirectory* db = Session().OpenDatabase("", folder, false, true, false);
      auto close = ScopeExit([&] { Session().CloseDatabase(db); });
      TDirectoryStatementDatabase statements(*db);
      TQueryStatement statement(&statements);
      statement.SetTableResolver(&statements);
      statement.Prepare(sql);
      statement.Execute();
    });
  }
};

// A copy into a folder that fills: the error names the copy, the file that could not be
// written, and keeps its cause; the source is untouched and nothing of the copy is left.
TEST_F(NoRoom, ACopyWhoseDestinationFillsNamesTheCopyAndSaysTheDiskIsFull) {
  const TLines source = TableRows("src");
  const std::vector<std::string> before = FilesIn(Dest());
  SetOSDirectoryFaults(Dest(), {.Full = true});
  EXPECT_EQ(Copy(Dest(), "copy"),
            "9218 Error writing to the table or backup file 'copy" + FullDiskCause(Dest()));
  // The folder written the way business code writes it is the same folder.
  EXPECT_EQ(Copy(Backslashed(Dest()), "copy"),
            "9218 Error writing to the table or backup file 'copy" + FullDiskCause(Dest()));
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(FilesIn(Dest()), before);
  EXPECT_EQ(TableRows("src"), source);
  EXPECT_EQ(Copy(Dest(), "copy"), "");
}

// No inode left in the database's folder: every file that cannot be made is told as a write
// that found the disk full, named as the user knows it; nothing is left half made, and with
// room the same work succeeds.
TEST_F(NoRoom, AFileThatCannotBeCreatedIsToldAsAFullDisk) {
  const std::string cause = FullDiskCause(Dir());
  const std::string writing = "9218 Error writing to the table or backup file '";
  std::vector<std::string> backupLog;
  Db().SetOnBackupLog([&](TDataDirectory&, const std::string& line) { backupLog.push_back(line); });
  struct TCase {
    const char* What;
    std::function<std::string()> Run;
    std::string Start;  // the text up to the cause
  } const cases[] = {
      {"CREATE TABLE", [&] { return Failure("CREATE TABLE n (id INTEGER, PRIMARY KEY (id))"); },
       writing + Dir() + "/n."},
      {"the commit's journal",
       [&] {
         Rows("START TRANSACTION");
         Rows("INSERT INTO src (id, code) VALUES (5001, 'late')");
         return Failure("COMMIT");
       },
       writing + Dir() + "/"},
      {"OPTIMIZE TABLE", [&] { return Failure("OPTIMIZE TABLE src"); }, writing + "src"},
      {"a copy", [&] { return Copy(Dir(), "copy"); }, writing + "copy"},
      {"a backup",
       [&] {
         EXPECT_FALSE(Db().Backup(Dir() + "/nightly.bkp", "", {"src"}, 1));
         return backupLog.empty() ? std::string() : backupLog.back();
       },
       "Error during backup of database " + Db().GetDatabaseName() +
           " - TABRA Engine Error # 9218 Error writing to the table or backup file '" + Dir() +
           "/nightly.bkp"},
  };
  const TLines source = TableRows("src");
  const std::vector<std::string> before = FilesIn(Dir());
  for (const int noRoom : {ENOSPC, EDQUOT}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (noRoom == ENOSPC ? " ENOSPC" : " EDQUOT"));
      SetOSDirectoryFaults(Dir(), {.CreateError = noRoom});
      const std::string error = c.Run();
      SetOSDirectoryFaults("", {});
      EXPECT_TRUE(error.starts_with(c.Start)) << error;
      EXPECT_TRUE(error.ends_with(cause)) << error;
      EXPECT_EQ(FilesIn(Dir()), before);
      EXPECT_EQ(TableRows("src"), source);
    }
  }
  EXPECT_EQ(Failure("CREATE TABLE n (id INTEGER, PRIMARY KEY (id))"), "");
  EXPECT_EQ(Copy(Dir(), "copy"), "");
  EXPECT_TRUE(Db().Backup(Dir() + "/nightly.bkp", "", {"src"}, 1));
}

// A database folder without an inode for its lock file: the first statement there is told that
// the disk holding the folder is full, naming the lock file, with "/" for every separator.
TEST_F(NoRoom, ALockFileThatCannotBeMadeIsToldAsAFullDisk) {
  const std::string fresh = Dir() + "/fresh";
  fs::create_directories(fresh);
  SetOSDirectoryFaults(fresh, {.CreateError = ENOSPC});
  const std::string error = FailureIn(Backslashed(fresh) + "\\", "CREATE TABLE n (id INTEGER)");
  EXPECT_EQ(error, "9218 Error writing to the table or backup file '" + fresh + "/" +
                       GetDataEngine().LockFileName + FullDiskCause(fresh));
  EXPECT_TRUE(FilesIn(fresh).empty());
}

// A system error without a code of its own: the text carries the system's number (EIO is 5),
// and so does the error's OS-error field.
TEST_F(NoRoom, AnUnknownSystemErrorCarriesTheSystemsNumber) {
  SetOSDirectoryFaults(Dir(), {.CreateError = EIO});
  int osError = -1;
  try {
    Rows("CREATE TABLE n (id INTEGER)");
  } catch (const ETabraEngineError& e) {
    osError = e.OSErrorCode();
    EXPECT_EQ(e.ErrorText(),
              "An unknown operating system error 5 occurred with the table or backup file '" +
                  Dir() + "/n.dat'");
  }
  EXPECT_EQ(osError, EIO);
  EXPECT_EQ(Copy(Dir(), "copy"),
            "11047 An unknown operating system error 5 occurred with the table or backup file "
            "'copy'");
}

// A database folder whose path is longer than the text has room for, named with "\"
// separators: the text shows "/" only, keeps the start of the path and the file, and ends with
// the cause.
TEST_F(NoRoom, AFolderPathTooLongForTheTextKeepsTheCause) {
  std::string folder = Dir();
  for (const char part : {'a', 'b', 'c'}) folder += "/" + std::string(60, part);
  fs::create_directories(folder);
  ASSERT_EQ(FailureIn(Backslashed(folder) + "\\", "CREATE TABLE first (id INTEGER)"), "");
  SetOSDirectoryFaults(folder, {.CreateError = ENOSPC});
  const std::string error =
      FailureIn(Backslashed(folder) + "\\", "CREATE TABLE n (id INTEGER, PRIMARY KEY (id))");
  EXPECT_EQ(error.size(), 5 + 254u) << error;
  EXPECT_TRUE(error.starts_with("9218 Error writing to the table or backup file '" +
                                Dir().substr(0, 40)))
      << error;
  EXPECT_NE(error.find(".../n."), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(" - the disk holding its folder '" + std::string(60, 'c') +
                              "' is full"))
      << error;
  EXPECT_EQ(error.find('\\'), std::string::npos) << error;
}

// --- A real file system without inodes ---------------------------------------------------------

class NoInodes : public ::testing::Test {
protected:
  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
};

// In a child with a mount namespace of its own: a 1 MB tmpfs of few inodes at `at`, or the
// reason there is none.
std::string MountWithFewInodes(const std::string& at) {
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("no mount namespace: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts cannot be made private: ") + std::strerror(errno);
  if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m,nr_inodes=64") != 0)
    return std::string("no tmpfs: ") + std::strerror(errno);
  return "";
}

// Tables and a database made while there are inodes; then every inode taken: CREATE TABLE and
// a commit (its journal) are told as a full disk naming the folder.
TEST_F(NoInodes, ACreateOnAFileSystemWithoutInodesIsToldAsAFullDisk) {
  const std::string mountPoint = dir_ / "fs";
  const std::string result = dir_ / "result";
  fs::create_directories(mountPoint);
  const pid_t child = mainttest::StartDying(0, [&] {
    std::ofstream out(result, std::ios::trunc);
    const std::string refused = MountWithFewInodes(mountPoint);
    if (!refused.empty()) {
      out << "SKIP " << refused << "\n";
      return;
    }
    const std::string db = mountPoint + "/co";
    mainttest::RunSql(db, "CREATE TABLE t (id INTEGER, PRIMARY KEY (id))");
    for (int n = 0;; ++n) {
      const std::string filler = mountPoint + "/filler" + std::to_string(n);
      const int fd = open(filler.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) break;
      close(fd);
    }
    out << FailureOf([&] { mainttest::RunSql(db, "CREATE TABLE n (id INTEGER)"); }) << "\n";
    out << FailureOf([&] {
      mainttest::RunSqls(db, {"START TRANSACTION", "INSERT INTO t VALUES (1)", "COMMIT"});
    }) << "\n";
  });
  const int code = mainttest::ExitCodeOf(child);
  ASSERT_TRUE(code >= 0 && code < mainttest::kChildFailed) << code;
  std::ifstream in(result);
  std::string created, committed;
  std::getline(in, created);
  if (created.starts_with("SKIP ")) GTEST_SKIP() << created.substr(5);
  std::getline(in, committed);
  const std::string start = "9218 Error writing to the table or backup file '" + mountPoint + "/co/";
  const std::string cause = "' - the disk holding its folder 'co' is full";
  EXPECT_TRUE(created.starts_with(start + "n.")) << created;
  EXPECT_TRUE(created.ends_with(cause)) << created;
  EXPECT_TRUE(committed.starts_with(start)) << committed;
  EXPECT_TRUE(committed.ends_with(cause)) << committed;
}

}  // namespace
}  // namespace tb
