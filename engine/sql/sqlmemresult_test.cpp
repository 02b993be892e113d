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

#include "engine/core/table/datatable.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"
#include "engine/storage/files/datafile.h"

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

// Whether data files made in a scope move records straight to and from a result's memory
// (DirectRecordTransfers) or through the table's cache.
class TDirectRecords {
public:
  explicit TDirectRecords(bool on) : saved_(DirectRecordTransfers) { DirectRecordTransfers = on; }
  ~TDirectRecords() { DirectRecordTransfers = saved_; }
  TDirectRecords(const TDirectRecords&) = delete;
  TDirectRecords& operator=(const TDirectRecords&) = delete;

private:
  bool saved_;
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
    "SELECT id, name, note FROM t WHERE k < 5 ORDER BY name ENCRYPTED WITH 'secret'",
};

TEST_F(SqlMemoryResult, EveryResultKindShowsTheSameRowsOnDiskInMemoryAndSpilled) {
  for (const char* sql : kStatements) {
    SCOPED_TRACE(sql);
    TRun disk, memory, cached, spilled;
    {
      TSpillLimit limit(0);
      disk = RunKept(sql);
    }
    memory = RunKept(sql);
    {
      // The records through the table's cache, as on disk.
      TDirectRecords off(false);
      cached = RunKept(sql);
    }
    {
      TSpillLimit limit(64 * 1024);
      spilled = RunKept(sql);
    }
    EXPECT_EQ(cached.Rows, disk.Rows);
    EXPECT_EQ(cached.Positions, disk.Positions);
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
    // A file keeps at most one 64 KB page in memory before it moves, and a window no larger
    // once on disk; a result has up to three files, and a set operation keeps an operand's
    // table beside it.
    EXPECT_LE(spilled.MemoryHeld, 6 * 64 * 1024);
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

// A result edited through its cursor while in memory: rows changed, deleted (their slots going
// to the free list) and added (taking the freed slots first, then growing the file past the
// limit in the spilled case), read back after each round. Records moved straight to and from
// memory must give what the table's cache gives and what a result on disk gives.
TEST_F(SqlMemoryResult, AResultEditedInMemoryReadsBackAsOnDisk) {
  struct TMode {
    const char* Name;
    int64_t Limit;  // -1: the process's limit; -2: between the data file's size after the fill
                    // and its size after the edits
    bool Direct;
  };
  const TMode modes[] = {{"disk", 0, true},
                         {"memory", -1, true},
                         {"memory through the cache", -1, false},
                         {"spilled while edited", -2, true}};
  std::vector<TLines> first;
  int64_t filled = 0, edited = 0;  // the data file's end in memory after the fill, the edits
  for (const TMode& mode : modes) {
    SCOPED_TRACE(mode.Name);
    const int64_t bytes = mode.Limit == -1 ? GetSpillLimit()
                          : mode.Limit == -2 ? (filled + edited) / 2
                                             : mode.Limit;
    TSpillLimit limit(bytes);
    TDirectRecords direct(mode.Direct);
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare("SELECT id, name, note FROM t WHERE k < 3 ORDER BY name");
    TDataCursor& result = *statement.Execute();
    std::vector<uint8_t> record(size_t(result.GetRecordSize()));
    std::vector<TLines> seen;
    // Whether the result's data file has moved to disk.
    const auto dataSpilled = [&] {
      auto* spill = dynamic_cast<TSpillFile*>(result.Table()->DataFile().File());
      return spill != nullptr && spill->Spilled();
    };
    if (mode.Limit == -1 && mode.Direct) filled = result.GetDataFileSize();
    EXPECT_FALSE(dataSpilled());
    for (int round = 0; round < 3; ++round) {
      // In physical order a change or deletion moves no other row.
      result.SwitchIndex(PHYSICAL_ORDER_SLOT);
      result.SetToBegin();
      for (int i = 0; result.GetNextRecord(record.data()) == 0; ++i) {
        if ((i + round) % 11 == 0) {
          result.DeleteRecord(record.data(), false);
        } else if ((i + round) % 5 == 0) {
          ASSERT_EQ(result.GetCurrentRecord(record.data(), true), 0);
          const std::string name = "changed " + std::to_string(round) + " " + std::to_string(i);
          result.SetField(2, record.data(), false, false, name.c_str());
          result.ModifyRecord(record.data(), {});
        }
      }
      for (int i = 0; i < 150; ++i) {
        result.InitRecord(record.data());
        const int32_t id = 100000 + round * 1000 + i;
        const std::string name = "added " + std::to_string(id) + std::string(100, 'a');
        result.SetField(1, record.data(), false, false, &id);
        result.SetField(2, record.data(), false, false, name.c_str());
        result.AppendRecord(record.data());
      }
      result.SwitchIndex(PRIMARY_INDEX_SLOT);
      seen.push_back(CursorRows(result));
      seen.push_back(Positions(result));
    }
    if (mode.Limit == -1 && mode.Direct) edited = result.GetDataFileSize();
    // Records past the limit wait in the cache; the flush moves the file to disk.
    result.FlushBuffers({.Force = true, .DataWritten = true});
    EXPECT_EQ(dataSpilled(), mode.Limit == -2);
    seen.push_back(CursorRows(result));
    EXPECT_EQ(Entries(PrivateDir()).empty(), mode.Limit != 0);
    if (first.empty()) {
      first = seen;
    } else {
      ASSERT_EQ(seen.size(), first.size());
      for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], first[i]) << "round " << i / 2;
    }
  }
  // Rows went and came, and the file grew past what it held after the fill.
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[6], first[4]);
  const size_t filledRows = RowsWithK(0) + RowsWithK(1) + RowsWithK(2);
  EXPECT_GT(first[4].size(), filledRows);
  EXPECT_LT(first[4].size(), filledRows + 450);
  EXPECT_GT(edited, filled);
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
