// Ordered results, set operations and new indexes over enough rows for trees of several levels:
// the order (equal keys in the order their rows came), the rows kept, and index trees that the
// repair checks accept. The small cases and the comparison with SQLite are in the differential
// tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/index/btree.h"
#include "engine/core/table/datatable.h"
#include "engine/sql/sqlresultview.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::TLines;

constexpr int32_t kRows = 3000;

int32_t Scrambled(int32_t id) { return int32_t((int64_t(id) * 7919) % 97); }

struct TTieRow;

class ResultOrder : public sqlexectest::TSqlTest {
protected:
  // numbers(id, w): w repeats, so that most keys have ties.
  void MakeNumbers(const std::string& name, int32_t from, int32_t to) {
    TLines rows;
    for (int32_t id = from; id <= to; ++id)
      rows.push_back(std::to_string(id) + "|" + std::to_string(Scrambled(id)));
    MakeTable(name, "id INTEGER, w INTEGER", rows);
  }

  // Table "ties" of TieRows (sqlorder_test's rows with ties and NULLs), which it returns.
  std::vector<TTieRow> MakeTieTable();

  // The result's primary index passes the repair checks over its whole tree.
  static void ExpectPrimaryTreeSound(TDataCursor& result) {
    const int32_t previous = result.ActiveIndex();
    result.SelectIndex(0);
    TIndexTree tree(*result.Table(), 0, result.KeyDesc());
    EXPECT_TRUE(tree.VerifyIndexPage(tree.GetRootPage(), nullptr, result.GetRecordCount()));
    result.SelectIndex(previous);
  }
};

TEST_F(ResultOrder, OrderByKeepsEqualKeysInSourceOrderAndBuildsASoundIndex) {
  MakeNumbers("numbers", 1, kRows);
  std::multimap<int32_t, int32_t> expected;  // equal keys keep their insertion order
  for (int32_t id = 1; id <= kRows; ++id) expected.emplace(Scrambled(id), id);
  TLines lines;
  for (const auto& [w, id] : expected) lines.push_back(std::to_string(id) + "|" + std::to_string(w));
  // Executed twice: the second run starts from the emptied result of the first.
  Run("SELECT id, w FROM numbers ORDER BY w", false, -1);
  for (int run = 0; run < 2; ++run) {
    TDataCursor* result = Statement().Execute();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(sqlexectest::CursorRows(*result), lines);
    ExpectPrimaryTreeSound(*result);
  }
  // Descending, and with TOP, which keeps its rows through the index as it fills. Equal keys
  // still come in source order.
  std::vector<std::pair<int32_t, int32_t>> rows(expected.begin(), expected.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  TLines descending;
  for (const auto& [w, id] : rows) descending.push_back(std::to_string(id) + "|" + std::to_string(w));
  EXPECT_EQ(Rows("SELECT id, w FROM numbers ORDER BY w DESC"), descending);
  EXPECT_EQ(Rows("SELECT id, w FROM numbers ORDER BY w DESC TOP 5"),
            TLines(descending.begin(), descending.begin() + 5));
}

// The sort's run budget for the life of the object.
class TSortRunBudget {
public:
  explicit TSortRunBudget(size_t bytes) : saved_(GetSortRunBytes()) { SetSortRunBytes(bytes); }
  ~TSortRunBudget() { SetSortRunBytes(saved_); }
  TSortRunBudget(const TSortRunBudget&) = delete;
  TSortRunBudget& operator=(const TSortRunBudget&) = delete;

private:
  size_t saved_;
};

// The visible columns of each row from the last to the first, read backwards.
TLines RowsBackwards(TDataCursor& cursor) {
  TLines rows;
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  cursor.SetToEnd();
  while (cursor.GetPriorRecord(record.data()) == 0) {
    std::string line;
    for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
      const TFieldDefinition& def = *cursor.GetFieldDefByPosition(p);
      if (def.Hidden) continue;
      line += (line.empty() ? "" : "|") + sqlexectest::FieldText(cursor, def, record.data());
    }
    rows.push_back(line);
  }
  return rows;
}

// A result larger than the sort's budget is sorted run by run and the runs merged: the rows
// come out in key order whatever the budget, equal keys in the order their rows came (across
// the borders of the runs too), read forwards or backwards, and the index passes the checks.
TEST_F(ResultOrder, ResultsSortedInRunsMergeInKeyOrderKeepingEqualKeysInSourceOrder) {
  MakeNumbers("numbers", 1, kRows);
  std::vector<std::pair<int32_t, int32_t>> byW;  // (w, id), equal w in id order
  for (int32_t id = 1; id <= kRows; ++id) byW.emplace_back(Scrambled(id), id);
  std::stable_sort(byW.begin(), byW.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto byWDesc = byW;
  std::stable_sort(byWDesc.begin(), byWDesc.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  const auto lines = [](const std::vector<std::pair<int32_t, int32_t>>& rows) {
    TLines out;
    for (const auto& [w, id] : rows) out.push_back(std::to_string(id) + "|" + std::to_string(w));
    return out;
  };
  const struct {
    const char* Sql;
    TLines Expected;
  } kCases[] = {{"SELECT id, w FROM numbers ORDER BY w", lines(byW)},
                {"SELECT id, w FROM numbers ORDER BY w DESC", lines(byWDesc)}};
  // One run; runs of some 200 rows; one row a run.
  const struct {
    size_t Bytes;
    bool Runs;
  } kBudgets[] = {{DefaultSortRunBytes, false}, {16 * 1024, true}, {1, true}};
  for (const auto& budget : kBudgets) {
    SCOPED_TRACE(budget.Bytes);
    const TSortRunBudget scope(budget.Bytes);
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.Sql);
      const uint64_t runsBefore = SortRunsWritten();
      TDataCursor* result = Run(c.Sql, false, -1);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(SortRunsWritten() > runsBefore, budget.Runs);
      EXPECT_EQ(sqlexectest::CursorRows(*result), c.Expected);
      EXPECT_EQ(RowsBackwards(*result), TLines(c.Expected.rbegin(), c.Expected.rend()));
      ExpectPrimaryTreeSound(*result);
    }
  }
}

// Rows of (id, w, s) with many ties and NULLs, compared as the engine orders them: NULL
// before every value ascending (after every value descending), equal keys in arrival order.
struct TTieRow {
  int32_t Id;
  std::optional<int32_t> W;
  std::optional<std::string> S;
};

std::vector<TTieRow> TieRows() {
  std::vector<TTieRow> rows;
  for (int32_t id = 1; id <= kRows; ++id) {
    TTieRow row{id, Scrambled(id) % 23, "k" + std::to_string(Scrambled(id * 3) % 7)};
    if (id % 41 == 0) row.W.reset();
    if (id % 53 == 0) row.S.reset();
    rows.push_back(row);
  }
  return rows;
}

template <class T>
int CompareNullable(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a || !b) return int(a.has_value()) - int(b.has_value());
  return *a < *b ? -1 : *b < *a ? 1 : 0;
}

std::string NullableText(const std::optional<int32_t>& v) { return v ? std::to_string(*v) : "NULL"; }
std::string NullableText(const std::optional<std::string>& v) { return v ? *v : "NULL"; }

std::string TieLine(const TTieRow& row) {
  return std::to_string(row.Id) + "|" + NullableText(row.W) + "|" + NullableText(row.S);
}

std::vector<TTieRow> ResultOrder::MakeTieTable() {
  const std::vector<TTieRow> rows = TieRows();
  TLines source;
  for (const TTieRow& row : rows) source.push_back(TieLine(row));
  MakeTable("ties", "id INTEGER, w INTEGER, s VARCHAR(10)", source);
  return rows;
}

// One ORDER BY of the tie rows: its SQL, and the comparison of two rows under it (< 0: first).
struct TTieOrder {
  const char* OrderBy;
  std::function<int(const TTieRow&, const TTieRow&)> Compare;
};

const std::vector<TTieOrder>& TieOrders() {
  static const std::vector<TTieOrder> orders = {
      {"w", [](const TTieRow& a, const TTieRow& b) { return CompareNullable(a.W, b.W); }},
      {"s, w DESC",
       [](const TTieRow& a, const TTieRow& b) {
         const int c = CompareNullable(a.S, b.S);
         return c != 0 ? c : -CompareNullable(a.W, b.W);
       }},
      {"s DESC, w",
       [](const TTieRow& a, const TTieRow& b) {
         const int c = -CompareNullable(a.S, b.S);
         return c != 0 ? c : CompareNullable(a.W, b.W);
       }}};
  return orders;
}

// `rows` stably sorted under `order`.
std::vector<TTieRow> StableSorted(std::vector<TTieRow> rows, const TTieOrder& order) {
  std::stable_sort(rows.begin(), rows.end(), [&](const TTieRow& a, const TTieRow& b) {
    return order.Compare(a, b) < 0;
  });
  return rows;
}

// TOP n over an order no index gives keeps the first n rows of the stable order: of the rows
// tied at the cut, those that came first. Checked at every cut against a plain stable sort, with
// the sort in one run, cut down in memory (a budget of some 600 rows: TOP 1 and 130), in runs of
// some hundred rows cut to the first n, and a row a run.
TEST_F(ResultOrder, TopOverAnUnindexedOrderKeepsTheFirstRowsOfTheStableOrder) {
  const std::vector<TTieRow> rows = MakeTieTable();
  const size_t kTops[] = {0, 1, 130, 2999, 4000};
  for (const size_t budget :
       {DefaultSortRunBytes, size_t(64 * 1024), size_t(16 * 1024), size_t(1)}) {
    SCOPED_TRACE(budget);
    const TSortRunBudget scope(budget);
    for (const TTieOrder& order : TieOrders()) {
      TLines sorted;
      for (const TTieRow& row : StableSorted(rows, order)) sorted.push_back(TieLine(row));
      for (const size_t top : kTops) {
        const std::string sql = std::string("SELECT id, w, s FROM ties ORDER BY ") +
                                order.OrderBy + " TOP " + std::to_string(top);
        SCOPED_TRACE(sql);
        TDataCursor* result = Run(sql, false, -1);
        ASSERT_NE(result, nullptr);
        const TLines expected(sorted.begin(), sorted.begin() + ptrdiff_t(std::min(top, sorted.size())));
        EXPECT_EQ(sqlexectest::CursorRows(*result), expected);
        EXPECT_EQ(RowsBackwards(*result), TLines(expected.rbegin(), expected.rend()));
        if (top > 0) ExpectPrimaryTreeSound(*result);
      }
    }
  }
  // Executed again, a prepared statement starts from its emptied result.
  TDataCursor* result = Run("SELECT id, w, s FROM ties ORDER BY s DESC, w TOP 130", false, -1);
  ASSERT_NE(result, nullptr);
  const TLines first = sqlexectest::CursorRows(*result);
  result = Statement().Execute();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(sqlexectest::CursorRows(*result), first);
  EXPECT_EQ(first.size(), 130u);
}

// DISTINCT with ORDER BY: each distinct row once, in the ORDER BY order, rows equal under it in
// the order their first copies came. Checked against the first copies stably sorted, with and
// without TOP, with the rows in memory and with the digest index taking over part way, the
// sort in one run or in many.
TEST_F(ResultOrder, DistinctWithOrderByKeepsFirstCopiesInStableOrder) {
  const std::vector<TTieRow> rows = MakeTieTable();
  // The first copy of each distinct (w, s), in arrival order.
  std::vector<TTieRow> firsts;
  std::set<std::string> seen;
  for (const TTieRow& row : rows)
    if (seen.insert(NullableText(row.W) + "|" + NullableText(row.S)).second) firsts.push_back(row);
  for (const int64_t inMemory : {MaxDigestRows, int64_t(40)}) {
    const TRowMemoryScope memory(inMemory, RowHashMask);
    for (const size_t budget : {DefaultSortRunBytes, size_t(512)}) {
      SCOPED_TRACE(std::to_string(inMemory) + " rows in memory, budget " + std::to_string(budget));
      const TSortRunBudget scope(budget);
      for (const TTieOrder& order : TieOrders()) {
        TLines expected;
        for (const TTieRow& row : StableSorted(firsts, order))
          expected.push_back(NullableText(row.W) + "|" + NullableText(row.S));
        const std::string sql =
            std::string("SELECT DISTINCT w, s FROM ties ORDER BY ") + order.OrderBy;
        SCOPED_TRACE(sql);
        TDataCursor* result = Run(sql, false, -1);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(sqlexectest::CursorRows(*result), expected);
        EXPECT_EQ(RowsBackwards(*result), TLines(expected.rbegin(), expected.rend()));
        ExpectPrimaryTreeSound(*result);
        EXPECT_EQ(Rows(sql + " TOP 9"), TLines(expected.begin(), expected.begin() + 9));
        // Executed again, the prepared statement starts from its emptied result.
        result = Statement().Execute();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(sqlexectest::CursorRows(*result), TLines(expected.begin(), expected.begin() + 9));
      }
    }
  }
}

// DISTINCT with TOP over an order an index of the table gives: the first n distinct rows of
// that order, as over an order no index gives.
TEST_F(ResultOrder, DistinctTopOverAnIndexedOrderKeepsTheFirstRows) {
  TLines source;
  for (int32_t id = 1; id <= 300; ++id)
    source.push_back(std::to_string(id) + "|" + std::to_string(Scrambled(id) % 23));
  MakeTable("indexed", "id INTEGER, w INTEGER IDX", source);
  MakeTable("plain", "id INTEGER, w INTEGER", source);
  for (const char* table : {"indexed", "plain"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Rows(std::string("SELECT DISTINCT w FROM ") + table + " ORDER BY w TOP 3"),
              TLines({"0", "1", "2"}));
    EXPECT_EQ(Rows(std::string("SELECT DISTINCT w FROM ") + table + " ORDER BY w DESC TOP 2"),
              TLines({"22", "21"}));
  }
}

TEST_F(ResultOrder, UnionKeepsTheFirstOfEqualRowsInOrder) {
  // Rows repeat inside each operand and across them.
  TLines left, right;
  for (int32_t i = 0; i < kRows; ++i) left.push_back(std::to_string(i % 1700) + "|1");
  for (int32_t i = 0; i < kRows; ++i) right.push_back(std::to_string(1000 + i % 2100) + "|1");
  MakeTable("l", "id INTEGER, w INTEGER", left);
  MakeTable("r", "id INTEGER, w INTEGER", right);
  TLines expected;
  std::set<std::string> seen;
  for (const TLines* rows : {&left, &right})
    for (const std::string& row : *rows)
      if (seen.insert(row).second) expected.push_back(row);
  EXPECT_EQ(Rows("SELECT id, w FROM l UNION SELECT id, w FROM r"), expected);
  EXPECT_EQ(Rows("SELECT id, w FROM l UNION SELECT id, w FROM r UNION SELECT id, w FROM l"),
            expected);
  EXPECT_EQ(Rows("SELECT id FROM l EXCEPT SELECT id FROM r").size(), 1000u);
}

TEST_F(ResultOrder, CreatedIndexesVerifyCleanAndUniqueDuplicatesStillFail) {
  MakeNumbers("numbers", 1, kRows);
  EXPECT_EQ(Error("CREATE INDEX ByW ON numbers (w)"), "");
  EXPECT_EQ(Error("CREATE UNIQUE INDEX ById ON numbers (id)"), "");
  EXPECT_EQ(Error("CREATE UNIQUE INDEX ByWUnique ON numbers (w)").substr(0, 5), "9729 ");
  {
    // Every index tree, the new ones and the default primary, passes the repair checks.
    TDataCursor cursor(Db());
    cursor.SetTableName("numbers");
    cursor.Exclusive = true;
    cursor.Open();
    EXPECT_EQ(cursor.GetIndexCount(), 2);
    for (int32_t slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
      cursor.SelectIndex(slot);
      TIndexTree tree(*cursor.Table(), slot, cursor.KeyDesc());
      EXPECT_TRUE(tree.VerifyIndexPage(tree.GetRootPage(), nullptr, kRows)) << slot;
    }
    cursor.Close();
  }
  TLines byW = Rows("SELECT w FROM numbers WHERE w >= 0 ORDER BY w");
  EXPECT_EQ(byW.size(), size_t(kRows));
  EXPECT_TRUE(std::is_sorted(byW.begin(), byW.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  }));
}

}  // namespace
}  // namespace tb
