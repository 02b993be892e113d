// Statements over two tables while another process changes both in one transaction each time,
// touching them in the order opposite to the statements' own: no statement waits forever or
// fails on a lock, and every result is one committed state of both tables, whole. The writer
// only ever commits "no batch" or "one whole batch" (rows in both tables), so a result with
// part of a batch, rows of two batches, or fewer of the rows that never change, read the two
// tables at different moments.
#include <gtest/gtest.h>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"

namespace tb {
namespace {

constexpr int kBatchRows = 30;
constexpr int kBatches = 100;
constexpr int kFixedRows = 400;
constexpr int kBatchIds = 100000;  // batch rows take ids from here

// The writer process: batch g inserts kBatchRows rows of group g into b and then into a in one
// transaction, then deletes them from b and then from a in another. Exits 0 when all committed.
pid_t StartWriter(const std::string& directory) {
  return sqlexectest::StartStatementProcess(directory, [](sqlexectest::TChildStatements& child) {
    auto start = child.Prepare("START TRANSACTION");
    auto insertB = child.Prepare("INSERT INTO b (id, aid, grp) VALUES (?, ?, ?)");
    auto insertA = child.Prepare("INSERT INTO a (id, grp) VALUES (?, ?)");
    auto removeB = child.Prepare("DELETE FROM b WHERE grp = ?");
    auto removeA = child.Prepare("DELETE FROM a WHERE grp = ?");
    auto commit = child.Prepare("COMMIT");
    for (int g = 1; g <= kBatches; ++g) {
      start->Execute();
      for (int r = 0; r < kBatchRows; ++r)
        sqlexectest::ExecuteWithIntegers(*insertB, {kBatchIds + r, kBatchIds + r, g});
      for (int r = 0; r < kBatchRows; ++r)
        sqlexectest::ExecuteWithIntegers(*insertA, {kBatchIds + r, g});
      commit->Execute();
      start->Execute();
      sqlexectest::ExecuteWithIntegers(*removeB, {g});
      if (removeB->RowsAffected != kBatchRows) return false;
      sqlexectest::ExecuteWithIntegers(*removeA, {g});
      if (removeA->RowsAffected != kBatchRows) return false;
      commit->Execute();
    }
    return true;
  });
}

class SqlJoinConcurrency : public sqlexectest::TJoinedTablesTest {
protected:
  // Runs `statements` in turn while the writer process commits its batches. Each statement
  // returns (a.id, group) pairs, one per matching a row; the group column is taken from the
  // table the statement reads last, so that a row seen in one table and not yet (or no longer)
  // in the other shows.
  void ReadWhileTheWriterCommits(const std::vector<std::string>& statements) {
    MakeJoinedTables(kFixedRows);
    GetDataEngine().TableReadLockRetryCount = GetDataEngine().TableWriteLockRetryCount = 60000;

    const pid_t writer = StartWriter(Dir() + "/");
    int withBatch = 0;
    const int reads = sqlexectest::ReadWhileWriterCommits(
        writer, statements, [&](const std::string& sql) { return Rows(sql); }, 1, kFixedRows,
        kBatchRows, 3000, withBatch);
    EXPECT_GT(reads, 10);
    RecordProperty("ReadsWithABatch", withBatch);
  }
};

TEST_F(SqlJoinConcurrency, StatementsOverTwoTablesAWriterChangesInTheOtherOrderSeeEachCommitWhole) {
  ReadWhileTheWriterCommits(
      {"SELECT a.id, b.grp FROM a JOIN b ON a.id = b.aid",
       "SELECT b.aid, a.grp FROM b JOIN a ON b.aid = a.id",
       "SELECT id, grp FROM a WHERE id IN (SELECT aid FROM b)",
       "SELECT a.id, b.grp FROM a LEFT OUTER JOIN b ON a.id = b.aid WHERE a.grp >= 0"});
}

// The same statements writing INTO a working table, as the reports' data steps do: the table
// holds one committed state of both tables, whole.
TEST_F(SqlJoinConcurrency, SelectIntoOverTwoTablesAWriterChangesSeesEachCommitWhole) {
  ReadWhileTheWriterCommits(
      {"SELECT a.id, b.grp INTO work FROM a JOIN b ON a.id = b.aid",
       "SELECT b.aid, a.grp INTO work FROM b JOIN a ON b.aid = a.id",
       "SELECT id, grp INTO work FROM a WHERE id IN (SELECT aid FROM b)",
       "SELECT a.id, b.grp INTO work FROM a LEFT OUTER JOIN b ON a.id = b.aid WHERE a.grp >= 0"});
}

}  // namespace
}  // namespace tb
