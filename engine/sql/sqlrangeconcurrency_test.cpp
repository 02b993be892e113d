// A SELECT over an index range while another process inserts and deletes rows in that range,
// each batch in a transaction of its own: every result is one committed state, whole. The
// other process only ever commits "no batch" or "one whole batch" of rows, so a result holding
// part of a batch, rows of two batches, or fewer of the rows that never change, read something
// no commit wrote.
#include <gtest/gtest.h>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"

namespace tb {
namespace {

constexpr int kBatchRows = 40;
constexpr int kBatches = 120;
constexpr int kFixedRows = 3000;  // grp 0; every third one has k in the range read

// The writer process: batch b inserts kBatchRows rows of group b with k in 100..199 in one
// transaction, then deletes them in another. Exits 0 when all committed.
pid_t StartWriter(const std::string& directory) {
  return sqlexectest::StartStatementProcess(directory, [](sqlexectest::TChildStatements& child) {
    auto start = child.Prepare("START TRANSACTION");
    auto insert = child.Prepare("INSERT INTO t (id, k, grp) VALUES (?, ?, ?)");
    auto remove = child.Prepare("DELETE FROM t WHERE grp = ?");
    auto commit = child.Prepare("COMMIT");
    for (int b = 1; b <= kBatches; ++b) {
      start->Execute();
      for (int r = 0; r < kBatchRows; ++r)
        sqlexectest::ExecuteWithIntegers(*insert, {100000 + r, 100 + r * 2, b});
      commit->Execute();
      start->Execute();
      sqlexectest::ExecuteWithIntegers(*remove, {b});
      if (remove->RowsAffected != kBatchRows) return false;
      commit->Execute();
    }
    return true;
  });
}

class SqlRangeConcurrency : public sqlexectest::TSqlTest {};

TEST_F(SqlRangeConcurrency, ASelectOverARangeAnotherProcessChangesSeesEachCommitWhole) {
  sqlexectest::TLines rows;
  int fixedInRange = 0;
  for (int i = 1; i <= kFixedRows; ++i) {
    const int k = i % 3 == 0 ? 100 + i % 100 : 1000 + i;
    fixedInRange += k <= 199 ? 1 : 0;
    rows.push_back(std::to_string(i) + "|" + std::to_string(k) + "|0");
  }
  MakeTable("t", "id INTEGER, k INTEGER IDX, grp INTEGER", rows);
  GetDataEngine().TableReadLockRetryCount = GetDataEngine().TableWriteLockRetryCount = 60000;

  const pid_t writer = StartWriter(Dir() + "/");
  int withBatch = 0;
  const int reads = sqlexectest::ReadWhileWriterCommits(
      writer,
      {"SELECT id, k, grp FROM t WHERE k BETWEEN 100 AND 199",
       "SELECT id, k, grp FROM t WHERE k >= 100 AND k < 200 AND grp >= 0"},
      [&](const std::string& sql) { return Rows(sql); }, 2, fixedInRange, kBatchRows, 2000,
      withBatch);
  EXPECT_GT(reads, 10);
  RecordProperty("ReadsWithABatch", withBatch);
}

}  // namespace
}  // namespace tb
