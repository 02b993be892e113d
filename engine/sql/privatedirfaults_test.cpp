// The engine's scratch files where the private directory is not an ordinary local folder: a
// file system without unnamed files (a killed process's named scratch files and lock-file
// images are removed by whoever next opens the folder, never those of a running process), a
// full folder (the errors name the file and say that the disk is full), and a transaction
// whose spill cannot be written (told once, bounded, then refused with nothing applied). What
// the caller is told is the error's text itself (what() and the engine's error text: what the
// program shows and logs), and it says that the disk is full and what became of the work. The
// folder's faults come from the file layer's directory faults; processes are real children
// killed at an event of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sql/sqlresultview.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using sqlexectest::Lines;
using sqlexectest::TLines;

constexpr int kRows = 3000;

std::string Row(int id) {
  return std::to_string(id) + "|C" + std::to_string((id * 7919) % 10007) + "|" +
         std::to_string(id % 97) + "|note of row " + std::to_string(id);
}

// The names of a directory's entries, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Those of them that start with `prefix` and hold `part`.
std::vector<std::string> EntriesLike(const std::string& dir, const std::string& prefix,
                                     const std::string& part = {}) {
  std::vector<std::string> names;
  for (const std::string& name : Entries(dir))
    if (name.rfind(prefix, 0) == 0 && name.find(part) != std::string::npos) names.push_back(name);
  return names;
}

// The file of an open descriptor, or "".
std::string PathOf(TOSHandle handle) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(handle), error).string();
}

// In a child: the file whose writes end the process, by name part.
const char* gKillOnWriteTo = "";
void KillOnWrite(TOSFileEvent event, TOSHandle handle, const std::string&) {
  if (event == TOSFileEvent::Write && PathOf(handle).find(gKillOnWriteTo) != std::string::npos)
    raise(SIGKILL);
}

class PrivateDirFaults : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TSqlTest::SetUp();
    TDataEngine& engine = GetDataEngine();
    saved_ = {engine.MaxTableDataBufferSize, engine.MaxTableIndexBufferSize, GetSpillLimit(),
              GetSortRunBytes()};
    // Caches of a few dozen records and a handful of index pages.
    engine.MaxTableDataBufferSize = 16384;
    engine.MaxTableIndexBufferSize = 32768;
    const char* columns =
        "id INTEGER PK, code VARCHAR(10) IDX, amount INTEGER IDX, note VARCHAR(100)";
    TLines rows;
    for (int id = 1; id <= kRows; ++id) rows.push_back(Row(id));
    MakeTable("src", columns, rows);
    MakeTable("t", columns, {});
    Rows("INSERT INTO t SELECT * FROM src WHERE id <= 50");
  }
  void TearDown() override {
    SetOSDirectoryFaults("", {});
    SetOSFileObserver(nullptr);
    GetDataEngine().Hooks.OnWarning = nullptr;
    TDataEngine& engine = GetDataEngine();
    engine.MaxTableDataBufferSize = saved_.DataSize;
    engine.MaxTableIndexBufferSize = saved_.IndexSize;
    SetSpillLimit(saved_.Spill);
    SetSortRunBytes(saved_.SortRun);
    TSqlTest::TearDown();
  }
  std::string Private() const { return Dir() + "/private"; }
  TDataTable* Table(const std::string& name) {
    int index = 0;
    return Db().FindTable(name, index) ? Db().Table(size_t(index)) : nullptr;
  }
  // The error `sql` raises: "code text", or "" when it succeeds. The text is checked against
  // what() too: what every caller shows.
  std::string Failure(const std::string& sql) {
    try {
      Rows(sql);
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(std::string(e.what()),
                "TABRA Engine Error # " + std::to_string(e.ErrorCode()) + " " + e.ErrorText());
      return std::to_string(e.ErrorCode()) + " " + e.ErrorText();
    }
    return "";
  }

  // Forks a process of its own (engine restarted) with a session whose private directory is
  // `privateDir`, on this test's database, that runs `sqls` with `observer` watching its file
  // calls: the observer ends it with SIGKILL at the event it waits for. True when it was so
  // killed.
  bool KilledChild(const std::string& privateDir, const std::string& database,
                   const std::vector<std::string>& sqls, const char* killOnWriteTo) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        TDataEngine& engine = GetDataEngine();
        engine.Stop();
        engine.Start(engine.LockFileName);
        gKillOnWriteTo = killOnWriteTo;
        SetOSFileObserver(&KillOnWrite);
        auto* session = static_cast<TDataSession*>(
            engine.AddSession(std::make_unique<TDataSession>(engine)));
        session->SetPrivateDir(privateDir + "/");
        TDataDirectory* db = session->OpenDatabase("Data", database + "/", false, false, false);
        TDirectoryStatementDatabase statements(*db);
        for (const std::string& sql : sqls) {
          TQueryStatement statement(&statements);
          statement.SetTableResolver(&statements);
          statement.Prepare(sql);
          statement.Execute();
        }
      } catch (const std::exception& e) {
        fprintf(stderr, "child process: %s\n", e.what());
      }
      _exit(1);  // never killed: the event did not come
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  struct {
    int32_t DataSize, IndexSize;
    int64_t Spill;
    size_t SortRun;
  } saved_{};
};

// Where the private directory has no unnamed files, a process killed while it spills its
// transaction leaves its named spill file; the next session that opens the folder removes it,
// and leaves alone the files of processes that still run.
TEST_F(PrivateDirFaults, AKilledProcessesSpillIsRemovedByTheNextOpenOfTheFolder) {
  const std::string shared = Dir() + "/work";  // a server's work directory, say
  fs::create_directories(shared);
  SetOSDirectoryFaults(shared, {.NoUnnamedFiles = true});
  SetSpillLimit(0);
  // A running process's scratch file (this one's parent: the test runner's) is never touched.
  const std::string living = "txspill-" + std::to_string(getppid()) + "-7.tmp";
  { std::FILE* f = std::fopen((shared + "/" + living).c_str(), "w"); std::fclose(f); }

  // Each killed child leaves its spill, named by its owner; the next child's session on the
  // folder removes the one before.
  const std::vector<std::string> sqls = {"START TRANSACTION",
                                         "INSERT INTO t SELECT * FROM src WHERE id > 1000"};
  std::vector<std::string> left;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(KilledChild(shared, Dir(), sqls, "/txspill-"));
    std::vector<std::string> now = EntriesLike(shared, "txspill-");
    std::erase(now, living);
    ASSERT_EQ(now.size(), 1u) << ::testing::PrintToString(Entries(shared));
    EXPECT_EQ(std::find(now.begin(), now.end(), left.empty() ? "" : left[0]), now.end());
    left = now;
  }
  EXPECT_EQ(Entries(shared).size(), 2u) << ::testing::PrintToString(Entries(shared));

  // The next session on that folder: a statement that builds its result there.
  Session().SetPrivateDir(shared + "/");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE amount = 5"), Lines({"1"}));
  EXPECT_EQ(EntriesLike(shared, "txspill-"), std::vector<std::string>{living});

  // Its own spill there is named too, and goes with its transaction.
  Rows("START TRANSACTION");
  Rows("INSERT INTO t SELECT * FROM src WHERE id > 1000");
  ASSERT_GT(Table("t")->DataFile().SpilledCount(), 0u);
  EXPECT_EQ(EntriesLike(shared, "txspill-" + std::to_string(getpid()) + "-").size(), 2u);
  Rows("COMMIT");
  EXPECT_EQ(EntriesLike(shared, "txspill-"), std::vector<std::string>{living});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), Lines({std::to_string(50 + kRows - 1000).c_str()}));
}

// A process killed while it makes a database's lock file leaves the file's image; the next
// process that opens the database removes it.
TEST_F(PrivateDirFaults, AKilledProcessesLockFileImageIsRemovedByTheNextOpen) {
  const std::string db = Dir() + "/fresh";
  fs::create_directories(db + "/private");
  const std::string image = "." + GetDataEngine().LockFileName + ".";
  ASSERT_TRUE(KilledChild(db + "/private", db, {"CREATE TABLE x (id INTEGER)"}, image.c_str()));
  ASSERT_EQ(EntriesLike(db, image, ".new").size(), 1u) << ::testing::PrintToString(Entries(db));
  EXPECT_TRUE(EntriesLike(db, GetDataEngine().LockFileName).empty());

  sqlexectest::TLines none;
  TDataDirectory* other = Session().OpenDatabase("Fresh", db + "/", false, false, false);
  {
    TDirectoryStatementDatabase statements(*other);
    TQueryStatement statement(&statements);
    statement.SetTableResolver(&statements);
    statement.Prepare("CREATE TABLE x (id INTEGER)");
    statement.Execute();
  }
  Session().CloseDatabase(other);
  EXPECT_TRUE(EntriesLike(db, image, ".new").empty()) << ::testing::PrintToString(Entries(db));
}

// A full private directory: what a statement that builds a result is told names the file it
// could not write (or the folder, for a file without a name) and says that the disk holding it
// is full.
TEST_F(PrivateDirFaults, AFullPrivateDirectoryIsToldAsAFullDisk) {
  SetOSDirectoryFaults(Private(), {.Full = true});
  const std::string sqls[] = {
      "SELECT amount, COUNT(*) FROM src GROUP BY amount",
      "SELECT * FROM src ORDER BY note",
  };
  // Full before the folder has its lock file; full once it has one, with results that leave
  // memory; and with results in memory whose sort writes runs there (a file without a name).
  // The folder's lock file by its own name (not the image it is made from), the results by
  // theirs, the sort runs by the folder.
  const std::string inFolder = " - the disk holding its folder 'private' is full";
  const struct {
    const char* Name;
    int64_t SpillLimit;
    size_t SortRunBytes;
    std::string Named;  // the start of the name
    std::string Cause;
  } cases[] = {
      {"no lock file", GetSpillLimit(), GetSortRunBytes(),
       Private() + "/" + GetDataEngine().LockFileName + "'", inFolder},
      {"results on disk", 16 * 1024, GetSortRunBytes(), Private() + "/", inFolder},
      {"sort runs", GetSpillLimit(), 64 * 1024, Private() + "/'",
       " - the disk holding it is full"}};
  const size_t runBytes = saved_.SortRun;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetSpillLimit(c.SpillLimit);
    SetSortRunBytes(c.SortRunBytes);
    for (const std::string& sql : sqls) {
      if (c.SortRunBytes != runBytes && sql.find("ORDER BY") == std::string::npos) continue;
      SCOPED_TRACE(sql);
      const std::string error = Failure(sql);
      EXPECT_EQ(error.rfind("9218 Error writing to the table or backup file '" + c.Named, 0), 0u)
          << error;
      EXPECT_TRUE(error.ends_with(c.Cause)) << error;
    }
    // The folder's lock file made, with room, for the cases after the first.
    SetOSDirectoryFaults("", {});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM src WHERE amount = 5").size(), 1u);
    SetOSDirectoryFaults(Private(), {.Full = true});
  }
  // With room again the same statements work.
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM src WHERE amount = 5").size(), 1u);
}

// A transaction whose spill cannot be written keeps its changes in memory, says so once, and
// past a few times its budget is refused with nothing of it applied.
TEST_F(PrivateDirFaults, ATransactionThatCannotSpillIsToldOnceBoundedAndRefusedWhole) {
  std::vector<std::string> warnings;
  GetDataEngine().Hooks.OnWarning = [&](const std::string& text) { warnings.push_back(text); };
  SetSpillLimit(64 * 1024);
  const TLines before = TableRows("t");
  // The private directory's lock file is made while there is room: the folder fills after.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE amount = 5"), Lines({"1"}));
  SetOSDirectoryFaults(Private(), {.Full = true});

  // Within the bound: the transaction goes on in memory, and is told once.
  Rows("START TRANSACTION");
  Rows("INSERT INTO t SELECT * FROM src WHERE id BETWEEN 1001 AND 1300");
  TBufferedFile& data = Table("t")->DataFile();
  ASSERT_TRUE(data.SpillFailed() || Table("t")->IndexFile().SpillFailed());
  ASSERT_LT(int64_t(data.BufferCount()), data.SpillFallbackLimit());
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings[0].find(Private()), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("the disk is full"), std::string::npos) << warnings[0];
  const size_t told = warnings.size();
  EXPECT_EQ(told, 1u);  // once for the transaction, however many of its files had to spill

  // Past it: refused, naming the full folder, and to be rolled back; its commit is refused too,
  // applies nothing and ends it; the table is as it was.
  const std::string refused = "9218 Error writing to the table or backup file '" + Private() +
                              "' - the disk holding it is full; the transaction ";
  const std::string beforeCommit =
      refused + "is too large to keep in memory and must be rolled back";
  const std::string atCommit = refused +
                               "was too large to keep in memory: nothing of it was applied and "
                               "it has ended";
  std::string error = Failure("INSERT INTO t SELECT * FROM src WHERE id > 1300");
  EXPECT_EQ(error, beforeCommit);
  EXPECT_EQ(warnings.size(), told);
  EXPECT_EQ(Failure("INSERT INTO t SELECT * FROM src WHERE id = 1301"), beforeCommit);
  error = Failure("COMMIT");
  EXPECT_EQ(error, atCommit);
  EXPECT_EQ(Failure("ROLLBACK").rfind("11950 SQL execution error - No transaction in progress", 0),
            0u);
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(TableRows("t"), before);

  // The same ended by a rollback.
  SetOSDirectoryFaults(Private(), {.Full = true});
  Rows("START TRANSACTION");
  error = Failure("INSERT INTO t SELECT * FROM src WHERE id > 1000");
  EXPECT_EQ(error, beforeCommit);
  Rows("ROLLBACK");
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(TableRows("t"), before);

  // The next transaction, with room, spills and commits as ever.
  Rows("START TRANSACTION");
  Rows("INSERT INTO t SELECT * FROM src WHERE id > 1000");
  EXPECT_FALSE(Table("t")->DataFile().SpillFailed());
  EXPECT_GT(Table("t")->DataFile().SpilledCount(), 0u);
  Rows("COMMIT");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), Lines({std::to_string(50 + kRows - 1000).c_str()}));
}

// The company's own folder full at COMMIT: the journal cannot be written there. The caller is
// told that the disk holding the company's folder is full; nothing of the transaction was
// applied and none is left.
TEST_F(PrivateDirFaults, AFullCompanyFolderAtCommitIsToldAsAFullDisk) {
  const TLines before = TableRows("t");
  Rows("START TRANSACTION");
  Rows("INSERT INTO t SELECT * FROM src WHERE id BETWEEN 1001 AND 1100");
  SetOSDirectoryFaults(Dir(), {.Full = true});
  const std::string error = Failure("COMMIT");
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(error.rfind("9218 Error writing to the table or backup file '" + Dir() + "/", 0), 0u)
      << error;
  const std::string folder = fs::path(Dir()).filename();
  EXPECT_TRUE(error.ends_with(" - the disk holding its folder '" + folder + "' is full")) << error;
  EXPECT_EQ(Failure("ROLLBACK").rfind("11950 SQL execution error - No transaction in progress", 0),
            0u);
  EXPECT_EQ(TableRows("t"), before);
  // With room again the same commit goes through.
  Rows("START TRANSACTION");
  Rows("INSERT INTO t SELECT * FROM src WHERE id BETWEEN 1001 AND 1100");
  Rows("COMMIT");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), Lines({"150"}));
}

}  // namespace
}  // namespace tb
