// Canned results live in memory while small and move to a nameless disk file past the spill
// limit. What a result shows must not depend on where its bytes are: every statement kind is
// run with its result on disk from the start (limit 0), in memory, and spilled part-way, and
// must give the same rows. Besides: a small result puts nothing into the private directory, a
// spilled one nothing with a name; an encrypted result is encrypted on disk too; a result's
// memory goes with it; a killed process leaves nothing behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using sqlexectest::CursorRows;
using sqlexectest::TLines;

// Sets the process-wide spill limit for a scope.
class TSpillLimit {
public:
  explicit TSpillLimit(int64_t bytes) : saved_(GetSpillLimit()) { SetSpillLimit(bytes); }
  ~TSpillLimit() { SetSpillLimit(saved_); }
  TSpillLimit(const TSpillLimit&) = delete;
  TSpillLimit& operator=(const TSpillLimit&) = delete;

private:
  int64_t saved_;
};

// Names in a directory but its lock file (which the directory's database keeps there).
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != GetDataEngine().LockFileName)
      names.push_back(entry.path().string());
  return names;
}

// The bytes of every file this process has open in `dir` that has no name there: the spilled
// results (they are reachable through the process's descriptors only).
std::vector<std::string> NamelessFiles(const std::string& dir) {
  std::vector<std::string> contents;
  const std::string prefix = fs::canonical(dir).string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (ec || target.compare(0, prefix.size(), prefix) != 0) continue;
    if (target.find(" (deleted)") == std::string::npos) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, size_t(n));
    close(fd);
    contents.push_back(bytes);
  }
  return contents;
}

// Each row's record number, physical number and bookmark, in the cursor's order.
TLines Positions(TDataCursor& cursor) {
  TLines positions;
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  std::vector<uint8_t> bookmark(size_t(cursor.GetBookmarkSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    cursor.GetBookmark(bookmark.data());
    std::string line = IntToStr(cursor.GetRecNo()) + " " + IntToStr(cursor.GetRecordNumber());
    for (uint8_t byte : bookmark) line += " " + IntToStr(byte);
    positions.push_back(line);
  }
  return positions;
}

class SqlMemoryResult : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    sqlexectest::TLines rows;
    for (int i = 1; i <= kRows; ++i) {
      const std::string name = "row" + std::to_string(i * 7919 % kRows) + std::string(120, 'n');
      const std::string note = "note " + std::to_string(i) + " " + std::string(i % 700, 'm');
      rows.push_back(std::to_string(i) + "|" + std::to_string(i % 13) + "|" + name + "|" +
                     note + "|" + std::to_string(i % 97) + ".25");
    }
    MakeTable("t", "id INTEGER PK, k INTEGER IDX, name VARCHAR(160), note MEMO, amt FLOAT", rows);
    MakeTable("u", "id INTEGER PK, k INTEGER", {"1|1", "5|2", "900|3", "100000|4"});
  }
  std::string PrivateDir() const { return Dir() + "/private"; }

  // The rows of `sql` with the result's bytes kept as the current limit says; the private
  // directory and the nameless files are looked at while the result is open.
  struct TRun {
    TLines Rows;
    TLines Positions;
    std::string DisplayName;
    size_t NamedFiles = 0;      // entries of the private directory while the result was open
    size_t NamelessFiles = 0;   // spilled files while the result was open
    int64_t MemoryHeld = 0;     // bytes of memory the open result held
  };
  TRun RunKept(const std::string& sql) {
    const int64_t before = TSpillFile::MemoryInUse();
    TRun run;
    {
      TQueryStatement statement(&StatementDb());
      statement.SetTableResolver(&StatementDb());
      statement.Prepare(sql);
      TDataCursor* result = statement.Execute();
      EXPECT_NE(result, nullptr) << sql;
      if (result == nullptr) return run;
      run.Rows = CursorRows(*result);
      run.Positions = Positions(*result);
      run.DisplayName = result->GetDisplayTableName();
      EXPECT_EQ(run.DisplayName, "query (" + result->TableName() + ")") << sql;
      run.NamedFiles = Entries(PrivateDir()).size();
      run.NamelessFiles = NamelessFiles(PrivateDir()).size();
      run.MemoryHeld = TSpillFile::MemoryInUse() - before;
    }
    // Freed with its statement: no file, no memory.
    EXPECT_EQ(Entries(PrivateDir()), std::vector<std::string>{}) << sql;
    EXPECT_TRUE(NamelessFiles(PrivateDir()).empty()) << sql;
    EXPECT_EQ(TSpillFile::MemoryInUse(), before) << sql;
    return run;
  }

  static constexpr int kRows = 3000;
  // Rows of t whose k is `k`.
  static size_t RowsWithK(int k) {
    size_t n = 0;
    for (int i = 1; i <= kRows; ++i) n += i % 13 == k ? 1 : 0;
    return n;
  }
};

// Each kind of canned result (rows, record numbers, bookmarks, display name): plain, ordered, indexed look-up, DISTINCT, grouped (with the
// hidden columns of AVG), the set operations, a join, TOP, BLOB columns, computed columns.
const char* const kStatements[] = {
    "SELECT id, name, amt FROM t WHERE amt > 10",
    "SELECT id, name, note FROM t ORDER BY name DESC, id",
    "SELECT id, name FROM t WHERE k = 3",
    "SELECT DISTINCT k, amt FROM t",
    "SELECT k, COUNT(*), AVG(amt), SUM(id), MAX(name) FROM t GROUP BY k",
    "SELECT id, name FROM t WHERE k < 6 UNION SELECT id, name FROM t WHERE k > 3",
    "SELECT id, k FROM t UNION ALL SELECT id, k FROM u",
    "SELECT id FROM t INTERSECT SELECT id FROM u",
    "SELECT id, name FROM t EXCEPT SELECT id, name FROM t WHERE k = 1",
    "SELECT t.id, t.note, u.k FROM t JOIN u ON t.id = u.id",
    "SELECT id, note, amt FROM t ORDER BY amt DESC, id TOP 700",
    "SELECT id, UPPER(name) AS shout, 2 * amt AS twice FROM t WHERE id IN (SELECT id FROM t WHERE k = 5)",
};

TEST_F(SqlMemoryResult, EveryResultKindShowsTheSameRowsOnDiskInMemoryAndSpilled) {
  for (const char* sql : kStatements) {
    SCOPED_TRACE(sql);
    TRun disk, memory, spilled;
    {
      TSpillLimit limit(0);
      disk = RunKept(sql);
    }
    memory = RunKept(sql);
    {
      TSpillLimit limit(64 * 1024);
      spilled = RunKept(sql);
    }
    ASSERT_FALSE(disk.Rows.empty());
    // On disk from the start the result's files have names; otherwise never.
    EXPECT_GT(disk.NamedFiles, 0u);
    EXPECT_EQ(disk.MemoryHeld, 0);
    EXPECT_EQ(memory.Rows, disk.Rows);
    EXPECT_EQ(memory.Positions, disk.Positions);
    EXPECT_EQ(spilled.Positions, disk.Positions);
    EXPECT_EQ(memory.DisplayName, disk.DisplayName);
    EXPECT_EQ(memory.NamedFiles, 0u);
    EXPECT_EQ(memory.NamelessFiles, 0u);
    EXPECT_GT(memory.MemoryHeld, 0);
    EXPECT_EQ(spilled.Rows, disk.Rows);
    EXPECT_EQ(spilled.NamedFiles, 0u);
    // A file keeps at most one 64 KB page in memory before it moves; a result has up to three
    // files, and a set operation keeps an operand's table beside it.
    EXPECT_LE(spilled.MemoryHeld, 6 * 64 * 1024);
    if (memory.MemoryHeld > 6 * 64 * 1024) EXPECT_GT(spilled.NamelessFiles, 0u);
  }
}

// A result large enough to spill in the middle of its fill, with BLOBs: read back whole, in
// order, through its index and by record number, and its bytes are on disk.
TEST_F(SqlMemoryResult, AResultCrossingTheLimitWhileFillingReadsBackWholeAndInOrder) {
  TLines expected;
  for (int i = kRows; i >= 1; --i) {
    const std::string note = "note " + std::to_string(i) + " " + std::string(i % 700, 'm');
    expected.push_back(std::to_string(i) + "|" + note);
  }
  TSpillLimit limit(100 * 1000);
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare("SELECT id, note FROM t ORDER BY id DESC");
  TDataCursor& result = *statement.Execute();
  EXPECT_EQ(CursorRows(result), expected);
  EXPECT_EQ(result.GetRecordCount(), kRows);
  const std::vector<std::string> spilled = NamelessFiles(PrivateDir());
  ASSERT_FALSE(spilled.empty());
  bool blobOnDisk = false;
  // An early row's BLOB: written to memory first, then moved (later ones may still wait in
  // the table's cache).
  for (const std::string& bytes : spilled)
    blobOnDisk = blobOnDisk || bytes.find("note 7 " + std::string(7, 'm')) != std::string::npos;
  EXPECT_TRUE(blobOnDisk);
  EXPECT_EQ(Entries(PrivateDir()), std::vector<std::string>{});
}

// An encrypted result that spills is encrypted on disk as it would have been from the start;
// the same result unencrypted shows its text there (so the search would find it).
TEST_F(SqlMemoryResult, AnEncryptedResultStaysEncryptedWhenItSpills) {
  TSpillLimit limit(16 * 1024);
  struct TCase {
    const char* Sql;
    bool Encrypted;
  };
  const TCase cases[] = {
      {"SELECT id, name, note FROM t WHERE id <= 400 ORDER BY id", false},
      {"SELECT id, name, note FROM t WHERE id <= 400 ORDER BY id ENCRYPTED WITH 'secret'", true},
  };
  const std::string nameText = "row" + std::to_string(399 * 7919 % kRows) + "nnnn";
  // An early row's BLOB, in the file before it spilled (later ones may still be cached).
  const std::string memoText = "note 20 " + std::string(20, 'm');
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(c.Sql);
    TDataCursor& result = *statement.Execute();
    const TLines rows = CursorRows(result);
    ASSERT_EQ(rows.size(), 400u);
    EXPECT_EQ(rows[398], "399|" + nameText + std::string(116, 'n') + "|note 399 " +
                             std::string(399, 'm'));
    const std::vector<std::string> spilled = NamelessFiles(PrivateDir());
    ASSERT_FALSE(spilled.empty());
    bool plainSeen = false;
    for (const std::string& bytes : spilled)
      plainSeen = plainSeen || bytes.find(memoText) != std::string::npos;
    EXPECT_EQ(plainSeen, !c.Encrypted);
  }
}

// Saved to a table, an in-memory result gives a real table with its rows; and a result keeps
// what it showed when its source table changes afterwards.
TEST_F(SqlMemoryResult, AnInMemoryResultSavesToATableAndOutlivesChangesToItsSource) {
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare("SELECT id, name, note FROM t WHERE k = 4 ORDER BY name");
  TDataCursor& result = *statement.Execute();
  const TLines rows = CursorRows(result);
  ASSERT_EQ(rows.size(), RowsWithK(4));
  EXPECT_EQ(Entries(PrivateDir()), std::vector<std::string>{});

  statement.SaveToTable(Db(), "saved", false);
  EXPECT_TRUE(fs::exists(Dir() + "/saved.dat"));
  EXPECT_EQ(sqlexectest::Sorted(TableRows("saved")), sqlexectest::Sorted(rows));

  EXPECT_EQ(sqlexectest::TSqlTest::Rows("DELETE FROM t WHERE k = 4"), TLines{});
  EXPECT_EQ(sqlexectest::TSqlTest::Rows("SELECT COUNT(*) FROM t WHERE k = 4"), TLines{"0"});
  EXPECT_EQ(CursorRows(result), rows);
}

// Executed again and again, a prepared statement frees each result's memory: nothing grows.
// The amount is compared exactly after every execution, so one page kept by each would show.
TEST_F(SqlMemoryResult, TenThousandExecutionsHoldTheMemoryOfOneResult) {
  const int64_t before = TSpillFile::MemoryInUse();
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare("SELECT id, name FROM t WHERE id = 5");
  ASSERT_EQ(CursorRows(*statement.Execute()).size(), 1u);
  const int64_t one = TSpillFile::MemoryInUse() - before;
  EXPECT_GT(one, 0);
  for (int i = 0; i < 10000; ++i) {
    statement.Execute();
    ASSERT_EQ(TSpillFile::MemoryInUse() - before, one) << i;
  }
  EXPECT_EQ(Entries(PrivateDir()), std::vector<std::string>{});
}

// A process killed while its spilled result is open leaves nothing in its private directory.
TEST_F(SqlMemoryResult, AKilledProcessLeavesNoResultFileBehind) {
  const std::string childDir = Dir() + "/childprivate";
  fs::create_directories(childDir);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    char state = 'n';
    try {
      // A process of its own: the engine restarted, a session with its private directory.
      TDataEngine& engine = GetDataEngine();
      engine.Stop();
      engine.Start(engine.LockFileName);
      SetSpillLimit(16 * 1024);
      auto* session = static_cast<TDataSession*>(
          engine.AddSession(std::make_unique<TDataSession>(engine)));
      session->SetPrivateDir(childDir + "/");
      TDataDirectory* database = session->OpenDatabase("Data", Dir() + "/", false, false, false);
      TDirectoryStatementDatabase statements(*database);
      TQueryStatement statement(&statements);
      statement.SetTableResolver(&statements);
      statement.Prepare("SELECT id, note FROM t ORDER BY id DESC");
      const size_t rows = CursorRows(*statement.Execute()).size();
      if (rows == size_t(kRows) && !NamelessFiles(childDir).empty()) state = 'y';
      if (write(ready[1], &state, 1) != 1) _exit(2);
      pause();
    } catch (const std::exception& e) {
      fprintf(stderr, "child process: %s\n", e.what());
    }
    if (state == 'n' && write(ready[1], &state, 1) != 1) _exit(2);
    _exit(1);
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  EXPECT_EQ(state, 'y');
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(Entries(childDir).empty());
}

}  // namespace
}  // namespace tb
