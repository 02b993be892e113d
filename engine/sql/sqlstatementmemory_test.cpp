// What a statement holds in memory, measured on the heap and as the statement estimates it
// (TQueryStatement::EstimatedBytes, which the server bounds a session by): a statement of a
// 64 KB IN list holds its values, not a buffer of a kilobyte for each; an empty statement and a
// prepared one-column SELECT hold what they use. The heap is read as the sanitizer's allocator
// counts it, or else as the C library's does.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <optional>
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
#include "engine/storage/engine/spillfile.h"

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

// A result built where its thread has less room than its rows take (TSpillRoom, the room a
// server session has left under its bound) lies on disk and is counted as a result on disk is;
// a result in memory moved to disk on the owner's word (MoveResultsToDisk) is counted so from
// then on, while a small one stays (on disk it would hold a window no smaller). Either way its
// rows read as those of a result kept in memory, in their order.
TEST_F(SqlStatementMemory, AResultPastItsRoomOrMovedToDiskReadsAsOneInMemoryAndCountsAsOnDisk) {
  sqlexectest::TLines rows;
  for (int i = 1; i <= 12000; ++i)
    rows.push_back(std::to_string(i) + "|name" + std::to_string((i * 7919) % 12000) + "|p");
  MakeTable("many", "Id INTEGER PK, Name VARCHAR(30), Pad CHAR(200)", rows);
  auto sql = [](int rows) {
    return "SELECT Id, Name, Pad FROM many WHERE Id <= " + std::to_string(rows) + " ORDER BY Name";
  };
  auto run = [&](TQueryStatement& statement, int count, int64_t room) {
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(sql(count));
    std::optional<TSpillRoom> scope;
    if (room >= 0) scope.emplace(room);
    TDataCursor* result = statement.Execute();
    EXPECT_NE(result, nullptr);
    return result == nullptr ? sqlexectest::TLines() : sqlexectest::CursorRows(*result);
  };
  TQueryStatement inMemory(&StatementDb());
  const sqlexectest::TLines expected = run(inMemory, 9000, -1);
  ASSERT_EQ(expected.size(), 9000u);
  const int64_t held = inMemory.ResultRowsBytes();
  constexpr int64_t OnDisk = int64_t(1) << 20;  // the window of a result on disk, at most
  ASSERT_GT(held, 2 * OnDisk) << held;
  struct TCase {
    const char* Name;
    int64_t Room;  // -1: none
    bool Moved;    // moved to disk after the run
  };
  const TCase cases[] = {{"no room at all", 0, false},
                         {"room for a quarter of it", held / 4, false},
                         {"built in memory, then moved", -1, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQueryStatement statement(&StatementDb());
    EXPECT_EQ(run(statement, 9000, c.Room), expected);
    if (c.Moved) {
      EXPECT_EQ(statement.ResultRowsBytes(), held);
      EXPECT_TRUE(statement.MoveResultsToDisk());
    }
    // Counted as on disk, with what stayed in memory: within the room, or the result's other
    // files (its index and blobs) where each is no larger than a window.
    EXPECT_LT(statement.ResultRowsBytes(), held);
    EXPECT_LE(statement.ResultRowsBytes(), OnDisk + (c.Moved ? 2 * OnDisk : c.Room));
    EXPECT_EQ(sqlexectest::CursorRows(*statement.GetResultCursor()), expected);
  }
  // A result of a few rows stays in memory when told to move.
  TQueryStatement small(&StatementDb());
  const sqlexectest::TLines few = run(small, 20, -1);
  const int64_t smallBytes = small.ResultRowsBytes();
  EXPECT_LT(smallBytes, OnDisk);
  EXPECT_TRUE(small.MoveResultsToDisk());
  EXPECT_EQ(small.ResultRowsBytes(), smallBytes);
  EXPECT_EQ(sqlexectest::CursorRows(*small.GetResultCursor()), few);
}

}  // namespace
}  // namespace tb
