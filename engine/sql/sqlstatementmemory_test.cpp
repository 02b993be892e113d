// What a statement holds in memory, measured on the heap and as the statement estimates it
// (TQueryStatement::EstimatedBytes, which the server bounds a session by): a statement of a
// 64 KB IN list holds its values, not a buffer of a kilobyte for each; an empty statement and a
// prepared one-column SELECT hold what they use. The heap is read as the sanitizer's allocator
// counts it, or else as the C library's does.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TB_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_HEAP_FROM_SANITIZER 1
#endif
#endif
#ifdef TB_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

#include "engine/sql/testing/longstatement.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

int64_t HeapInUse() {
#ifdef TB_HEAP_FROM_SANITIZER
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return int64_t(m.uordblks + m.hblkhd);
#endif
}

using sqlexectest::LongInStatement;

class SqlStatementMemory : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    sqlexectest::TLines rows;
    for (int i = 1; i <= 300; ++i) rows.push_back(std::to_string(i) + "|item" + std::to_string(i));
    MakeTable("items", "Id INTEGER PK, Name VARCHAR(30)", rows);
  }

  struct TFootprint {
    int64_t Heap = 0;       // per statement, measured
    int64_t Estimate = 0;   // per statement, EstimatedBytes
  };
  // Makes `count` statements of `sql` (none: left empty), run when `run`.
  TFootprint Measure(const std::string& sql, int count, bool run = false) {
    std::vector<std::unique_ptr<TQueryStatement>> statements;
    statements.reserve(size_t(count));
    const int64_t before = HeapInUse();
    for (int i = 0; i < count; ++i) {
      auto statement = std::make_unique<TQueryStatement>(&StatementDb());
      statement->SetTableResolver(&StatementDb());
      if (!sql.empty()) statement->Prepare(sql);
      if (run) statement->Execute();
      statements.push_back(std::move(statement));
    }
    TFootprint f;
    f.Heap = (HeapInUse() - before) / count;
    for (const auto& statement : statements) f.Estimate += statement->EstimatedBytes();
    f.Estimate /= count;
    return f;
  }
};

TEST_F(SqlStatementMemory, APreparedStatementOfA64KBInListHoldsItsValuesNotABlockEach) {
  const std::string sql = LongInStatement();
  const TFootprint f = Measure(sql, 8);
  // 11,000 values and more: a kilobyte each was 15 MB a statement.
  EXPECT_LT(f.Heap, int64_t(5) << 20) << f.Heap;
  // The estimate the server bounds a session by is not far below what the heap holds.
  EXPECT_GE(f.Estimate, f.Heap * 3 / 4) << f.Estimate << " " << f.Heap;
  EXPECT_LE(f.Estimate, f.Heap * 3) << f.Estimate << " " << f.Heap;
}

TEST_F(SqlStatementMemory, AnEmptyStatementAndAPreparedOneColumnSelectHoldWhatTheyUse) {
  const TFootprint empty = Measure("", 200);
  // The query's 32 index slots of CREATE TABLE (24 KB) are made only when one is defined.
  EXPECT_LT(empty.Heap, 4096) << empty.Heap;
  EXPECT_GE(empty.Estimate, empty.Heap / 2);
  const TFootprint select = Measure("SELECT Id FROM items", 100);
  // The empty result's files hold what their headers take, not a 64 KB page each (the
  // statement held 245 KB before).
  EXPECT_LT(select.Heap, 160 * 1024) << select.Heap;
  EXPECT_GE(select.Estimate, select.Heap / 2) << select.Estimate << " " << select.Heap;
  const TFootprint sorted = Measure("SELECT * FROM items ORDER BY Name DESC", 50, true);
  EXPECT_GE(sorted.Estimate, sorted.Heap / 2) << sorted.Estimate << " " << sorted.Heap;
}

TEST_F(SqlStatementMemory, AStatementPreparedAgainOrForgottenNoLongerCountsTheOldText) {
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare(LongInStatement());
  const int64_t large = statement.EstimatedBytes();
  statement.Prepare("SELECT Id FROM items");
  EXPECT_LT(statement.EstimatedBytes() * 10, large);
  statement.ForgetPreparedStatement();
  EXPECT_LT(statement.EstimatedBytes(), 64 * 1024);
}

}  // namespace
}  // namespace tb
