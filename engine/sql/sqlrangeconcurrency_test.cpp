// A SELECT over an index range while another process inserts and deletes rows in that range,
// each batch in a transaction of its own: every result is one committed state, whole. The
// other process only ever commits "no batch" or "one whole batch" of rows, so a result holding
// part of a batch, rows of two batches, or fewer of the rows that never change, read something
// no commit wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>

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
  const char* const statements[] = {
      "SELECT id, k, grp FROM t WHERE k BETWEEN 100 AND 199",
      "SELECT id, k, grp FROM t WHERE k >= 100 AND k < 200 AND grp >= 0",
  };
  int reads = 0, withBatch = 0;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(writer, &status, WNOHANG)) == 0 && reads < 2000) {
    const std::string sql = statements[reads % 2];
    std::map<std::string, int> groups;  // grp -> rows
    for (const std::string& row : Rows(sql)) ++groups[sqlexectest::SplitText(row, '|')[2]];
    ++reads;
    ASSERT_EQ(groups["0"], fixedInRange) << sql << " read " << reads;
    groups.erase("0");
    ASSERT_LE(groups.size(), 1u) << sql << ": rows of two batches at once";
    if (!groups.empty()) {
      ASSERT_EQ(groups.begin()->second, kBatchRows)
          << sql << ": part of batch " << groups.begin()->first;
      ++withBatch;
    }
  }
  if (done == 0) ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(reads, 10);
  RecordProperty("ReadsWithABatch", withBatch);
}

}  // namespace
}  // namespace tb
