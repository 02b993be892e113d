// A transaction larger than its tables' caches: its oldest changed blocks leave memory for a
// scratch file of the process, and everything the transaction does afterwards (reads, index
// look-ups and ranges, changes and deletions of those rows, the commit, the rollback) sees them
// as if they had stayed cached, while other sessions see none of them until the commit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

constexpr int kCommitted = 50;  // rows 1 .. 50 before the transaction
constexpr int kPending = 3000;  // rows 1001 .. 4000 inserted by it
constexpr const char* kInsertPending = "INSERT INTO t SELECT * FROM src WHERE id > 1000";

std::string Code(int id) {
  // Scattered over the code index, so that the transaction changes pages all over it.
  std::string digits = std::to_string((id * 7919) % 10007);
  return "C" + std::string(5 - digits.size(), '0') + digits;
}

std::string Row(int id) {
  return std::to_string(id) + "|" + Code(id) + "|" + std::to_string(id % 97) + "|note of row " +
         std::to_string(id);
}

class TransactionSpill : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TDataEngine& engine = GetDataEngine();
    saved_ = {engine.MaxTableDataBufferSize, engine.MaxTableDataBufferCount,
              engine.MaxTableIndexBufferSize, engine.MaxTableIndexBufferCount, GetSpillLimit()};
    // Caches of a few dozen records and a handful of index pages, and no room in memory for a
    // transaction beyond them.
    engine.MaxTableDataBufferSize = 16384;
    engine.MaxTableIndexBufferSize = 32768;
    SetSpillLimit(0);
    const char* columns =
        "id INTEGER PK, code VARCHAR(10) IDX, amount INTEGER IDX, note VARCHAR(100)";
    TLines rows;
    for (int id = 1; id <= kCommitted; ++id) rows.push_back(Row(id));
    for (int id = 1001; id < 1001 + kPending; ++id) rows.push_back(Row(id));
    MakeTable("src", columns, rows);
    MakeTable("t", columns, {});
    // Stored by INSERT, as the transaction's rows are, so that a verify finds nothing to mend.
    Rows("INSERT INTO t SELECT * FROM src WHERE id <= " + std::to_string(kCommitted));
  }
  void TearDown() override {
    TDataEngine& engine = GetDataEngine();
    engine.MaxTableDataBufferSize = saved_.DataSize;
    engine.MaxTableDataBufferCount = saved_.DataCount;
    engine.MaxTableIndexBufferSize = saved_.IndexSize;
    engine.MaxTableIndexBufferCount = saved_.IndexCount;
    SetSpillLimit(saved_.Spill);
  }

  // The table object of `name`; nil once the database let it go (its files closed, its
  // spill with them).
  TDataTable* Table(const std::string& name) {
    int index = 0;
    return Db().FindTable(name, index) ? Db().Table(size_t(index)) : nullptr;
  }
  // Blocks of table t that its transaction holds outside memory.
  size_t Spilled() {
    TDataTable* t = Table("t");
    return t == nullptr ? 0 : t->DataFile().SpilledCount() + t->IndexFile().SpilledCount();
  }
  // Scratch files of this process open in the session's private directory: a spill is one,
  // without a name there where the file system allows (as is a query's result that left memory).
  int OpenPrivateFiles() {
    const std::string prefix = std::filesystem::weakly_canonical(Dir() + "/private").string();
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
      if (error || target.rfind(prefix + "/", 0) != 0) continue;
      const std::string file = target.substr(prefix.size() + 1);
      if (file.rfind("#", 0) == 0 || file.rfind("txspill-", 0) == 0) ++count;
    }
    return count;
  }
  // The rows of t as another session of this process sees them.
  TLines OtherSessionRows(const std::string& sql) {
    auto* other = static_cast<TDataSession*>(
        GetDataEngine().AddSession(std::make_unique<TDataSession>(GetDataEngine())));
    TLines rows;
    {
      TDataDirectory* db = other->OpenDatabase("Other", Dir() + "/", false, false, false);
      TDirectoryStatementDatabase statementDb(*db);
      TQueryStatement statement(&statementDb);
      statement.SetTableResolver(&statementDb);
      statement.Prepare(sql);
      if (TDataCursor* result = statement.Execute()) rows = sqlexectest::CursorRows(*result);
    }
    GetDataEngine().FreeSession(other);
    return rows;
  }
  // VERIFY TABLE's log lines; a sound table logs its start and end alone.
  size_t VerifyLines(const std::string& table) {
    // The verify opens the table alone: the last statement's result lets it go first.
    Rows("SELECT COUNT(*) FROM src WHERE id = 1");
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    size_t lines = 0;
    statement.LogCallback = [&](const std::string&) { ++lines; };
    statement.Prepare("VERIFY TABLE " + table);
    statement.Execute();
    return lines;
  }

  struct {
    int32_t DataSize, DataCount, IndexSize, IndexCount;
    int64_t Spill;
  } saved_{};
};

TEST_F(TransactionSpill, ChangesBeyondTheCacheAreSeenInsideCommittedWholeAndHiddenFromOthers) {
  Rows("START TRANSACTION");
  Rows(kInsertPending);
  ASSERT_NE(Table("t"), nullptr);
  ASSERT_GT(Table("t")->DataFile().SpilledCount(), 0u);
  ASSERT_GT(Table("t")->IndexFile().SpilledCount(), 0u);
  EXPECT_EQ(OpenPrivateFiles(), 2);

  // Reads of spilled rows, by position, by key, and over ranges of both secondary indexes.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), Lines({"3050"}));
  EXPECT_EQ(Rows("SELECT * FROM t WHERE id = 1001"), TLines({Row(1001)}));
  EXPECT_EQ(Rows("SELECT id FROM t WHERE code = '" + Code(1500) + "'"), Lines({"1500"}));
  int inRange = 0;
  for (int id = 1; id <= 4000; ++id)
    if ((id <= kCommitted || id > 1000) && Code(id) >= "C01000" && Code(id) < "C02000") ++inRange;
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE code >= 'C01000' AND code < 'C02000'"),
            TLines({std::to_string(inRange)}));
  EXPECT_EQ(Rows("SELECT MIN(id), MAX(id) FROM t WHERE amount = 5"), Lines({"5|3982"}));

  // Changes and deletions of spilled rows, key changes among them.
  Rows("UPDATE t SET note = 'changed' WHERE id BETWEEN 1001 AND 1100");
  Rows("DELETE FROM t WHERE id BETWEEN 1101 AND 1300");
  Rows("UPDATE t SET amount = amount + 1000 WHERE id BETWEEN 2001 AND 2100");
  const TLines inside = {"2850", "100", "100"};
  const auto counts = [](const std::function<TLines(const std::string&)>& rows) {
    return TLines{rows("SELECT COUNT(*) FROM t")[0],
                  rows("SELECT COUNT(*) FROM t WHERE note = 'changed'")[0],
                  rows("SELECT COUNT(*) FROM t WHERE amount >= 1000")[0]};
  };
  const auto mine = [&](const std::string& sql) { return Rows(sql); };
  const auto others = [&](const std::string& sql) { return OtherSessionRows(sql); };
  EXPECT_EQ(counts(mine), inside);

  // Another session reads the files as they were before the transaction.
  EXPECT_EQ(counts(others), Lines({"50", "0", "0"}));

  Rows("COMMIT");
  EXPECT_EQ(Spilled(), 0u);
  EXPECT_EQ(OpenPrivateFiles(), 0);
  EXPECT_EQ(counts(mine), inside);
  EXPECT_EQ(counts(others), inside);
  EXPECT_EQ(OtherSessionRows("SELECT * FROM t WHERE id = 1050"),
            TLines({"1050|" + Code(1050) + "|" + std::to_string(1050 % 97) + "|changed"}));
  EXPECT_EQ(VerifyLines("t"), 2u);
}

TEST_F(TransactionSpill, RollbackLeavesTheTableAsItWasAndNoSpillBehind) {
  const TLines before = TableRows("t");
  Rows("START TRANSACTION");
  Rows(kInsertPending);
  Rows("UPDATE t SET note = 'changed' WHERE id <= 1500");
  Rows("DELETE FROM t WHERE id BETWEEN 2001 AND 2500");
  ASSERT_GT(Spilled(), 0u);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE note = 'changed'"), Lines({"550"}));
  Rows("ROLLBACK");
  EXPECT_EQ(Spilled(), 0u);
  EXPECT_EQ(OpenPrivateFiles(), 0);
  EXPECT_EQ(TableRows("t"), before);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE code >= 'C00000'"), Lines({"50"}));
  EXPECT_EQ(VerifyLines("t"), 2u);
  // The next transaction spills afresh and commits.
  Rows("START TRANSACTION");
  Rows(kInsertPending);
  ASSERT_GT(Spilled(), 0u);
  Rows("COMMIT");
  EXPECT_EQ(OtherSessionRows("SELECT COUNT(*) FROM t"), Lines({"3050"}));
  EXPECT_EQ(VerifyLines("t"), 2u);
}

TEST_F(TransactionSpill, AFullTableSaysWhichFileAndWhichLimit) {
  TDataEngine& engine = GetDataEngine();
  const int64_t saved = engine.MaxFileSize;
  // Room for a few more blocks in the larger of t's files, and none past it.
  const int64_t limit = int64_t(std::max(std::filesystem::file_size(Dir() + "/t.dat"),
                                         std::filesystem::file_size(Dir() + "/t.idx"))) +
                        4000;
  engine.MaxFileSize = limit;
  Rows("START TRANSACTION");
  const std::string error = Error(kInsertPending);
  Rows("ROLLBACK");
  engine.MaxFileSize = saved;
  EXPECT_TRUE(std::regex_search(
      error, std::regex("^9479 .*/t\\.(dat|idx) has reached " + std::to_string(limit) +
                        " bytes, the largest size of a table file$")))
      << error;
  EXPECT_EQ(TableRows("t").size(), size_t(kCommitted));
}

}  // namespace
}  // namespace tb
