// Differential test of ordered results and set operations against SQLite on the same rows.
// An ordered result is written to its table once, sorted in memory; set operands keep their
// rows in memory for the merge. These tests hunt for rows lost, repeated or misplaced on the
// way: NULLs at either end, ties, descending and mixed keys, TOP, joins, and set operations
// with NULLs and repeats, both with the rows in memory and spilled to the result tables, and
// with every row hash made to collide, so that only the full comparison of rows tells them
// apart.
//
// Where every selected column takes part in the order, ties are equal lines and the rows are
// compared in order. Where ties differ in other columns, the order of the key column and the
// multiset of rows are compared.
#include <gtest/gtest.h>

#include <map>

#include "engine/sql/sqlresultview.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::Sorted;
using sqlexectest::TLines;

const char* const kTexts[] = {"ab", "abc", "b", "ba", "NULL", "c", "ab"};

// How a case's rows are compared.
enum class TCompare { Multiset, InOrder, FirstColumnInOrder };

struct TCase {
  const char* Engine;
  const char* Sqlite;
  TCompare Compare;
};

// The ways a set operation holds its rows: in memory with the full hash, in memory with every
// row in one of two hash chains (rows told apart by their values alone), spilled to tables.
struct TSetOperationMode {
  const char* Name;
  int64_t MaxRows;
  uint64_t HashMask;
};

const TSetOperationMode kSetOperationModes[] = {
    {"in memory", MaxDigestRows, ~uint64_t(0)},
    {"in memory, every row hash colliding", MaxDigestRows, 1},
    {"spilled", 3, ~uint64_t(0)},
};

TLines FirstColumns(const TLines& lines) {
  TLines firsts;
  for (const std::string& line : lines) firsts.push_back(line.substr(0, line.find('|')));
  return firsts;
}

class TOrderDifferentialTest : public sqlexectest::TSqlTest {
protected:
  // Table "o": k indexed, v and s not; NULLs in every column and many repeated rows.
  void SetUp() override {
    TLines rows;
    sqlite_.Exec("CREATE TABLE o (k INTEGER, v INTEGER, s TEXT)");
    for (int r = 0; r < 500; ++r) {
      const std::string k = r % 9 == 0 ? "NULL" : std::to_string((r * 7) % 11);
      const std::string v = r % 4 == 0 ? "NULL" : std::to_string((r * 5) % 6 - 2);
      const std::string s = kTexts[r % 7];
      rows.push_back(k + "|" + v + "|" + s);
      sqlite_.Exec("INSERT INTO o VALUES (" + k + ", " + v + ", " +
                   (s == "NULL" ? s : "'" + s + "'") + ")");
    }
    MakeTable("o", "k INTEGER IDX, v INTEGER, s VARCHAR(8)", rows);
  }

  void Check(const TCase& c) {
    const TLines expected = sqlite_.Rows(c.Sqlite);
    TLines actual;
    try {
      actual = Rows(c.Engine);
    } catch (const ETabraEngineError& e) {
      ADD_FAILURE() << c.Engine << "\n  " << e.what();
      return;
    }
    switch (c.Compare) {
      case TCompare::InOrder:
        EXPECT_EQ(actual, expected) << c.Engine;
        break;
      case TCompare::FirstColumnInOrder:
        EXPECT_EQ(FirstColumns(actual), FirstColumns(expected)) << c.Engine;
        EXPECT_EQ(Sorted(actual), Sorted(expected)) << c.Engine;
        break;
      case TCompare::Multiset:
        EXPECT_EQ(Sorted(actual), Sorted(expected)) << c.Engine;
        break;
    }
  }

  sqlexectest::TSqlitePeer sqlite_;
};

TEST_F(TOrderDifferentialTest, OrderByWithNullsTiesDescendingSeveralKeysAndTopAgreesWithSqlite) {
  const TCase cases[] = {
      {"SELECT v FROM o ORDER BY v", "SELECT v FROM o ORDER BY v", TCompare::InOrder},
      {"SELECT v, s FROM o ORDER BY v", "SELECT v, s FROM o ORDER BY v",
       TCompare::FirstColumnInOrder},
      {"SELECT v, k FROM o ORDER BY v DESC", "SELECT v, k FROM o ORDER BY v DESC",
       TCompare::FirstColumnInOrder},
      {"SELECT v, s, k FROM o ORDER BY v, s DESC, k",
       "SELECT v, s, k FROM o ORDER BY v, s DESC, k", TCompare::InOrder},
      {"SELECT s, v, k FROM o ORDER BY s DESC, v DESC, k DESC",
       "SELECT s, v, k FROM o ORDER BY s DESC, v DESC, k DESC", TCompare::InOrder},
      {"SELECT k, v FROM o WHERE v >= 0 ORDER BY k DESC, v",
       "SELECT k, v FROM o WHERE v >= 0 ORDER BY k DESC, v", TCompare::InOrder},
      {"SELECT v, k, s FROM o ORDER BY v DESC, k, s TOP 9",
       "SELECT v, k, s FROM o ORDER BY v DESC, k, s LIMIT 9", TCompare::InOrder},
      {"SELECT k, v, s FROM o ORDER BY k, v, s TOP 12",
       "SELECT k, v, s FROM o ORDER BY k, v, s LIMIT 12", TCompare::InOrder},
      {"SELECT v + 1, s FROM o ORDER BY 1, 2", "SELECT v + 1, s FROM o ORDER BY 1, 2",
       TCompare::InOrder},
      // Join keys without NULL: the engine's join matches a NULL key with a NULL key.
      {"SELECT a.v, b.s, b.k FROM o a JOIN o b ON a.k = b.k WHERE a.k >= 8 AND a.v = 1 "
       "ORDER BY b.s, a.v DESC, b.k",
       "SELECT a.v, b.s, b.k FROM o a JOIN o b ON a.k = b.k WHERE a.k >= 8 AND a.v = 1 "
       "ORDER BY b.s, a.v DESC, b.k",
       TCompare::InOrder},
  };
  for (const TCase& c : cases) Check(c);
}

// The rows of an ordered result are stored in their order, so that a walk through the result
// reads its pages one after the other: the physical order is the index order.
TEST_F(TOrderDifferentialTest, AnOrderedResultIsStoredInItsOrder) {
  const char* const statements[] = {"SELECT v, s, k FROM o ORDER BY v, s DESC",
                                    "SELECT s, k FROM o ORDER BY s",
                                    "SELECT k, v FROM o ORDER BY v DESC, k"};
  for (const char* sql : statements) {
    TDataCursor& result = *Run(sql, false, -1);
    const TLines ordered = sqlexectest::CursorRows(result);
    result.SwitchIndex(PHYSICAL_ORDER_SLOT);
    EXPECT_EQ(sqlexectest::CursorRows(result), ordered) << sql;
    EXPECT_EQ(ordered.size(), 500u) << sql;
  }
}

// Set operands hold their rows in memory up to the digest limit and write them to their result
// tables past it; the merge drops repeats through the digests in memory or the result's index.
TEST_F(TOrderDifferentialTest, SetOperationsWithNullsAndRepeatsInMemoryAndSpilledAgreeWithSqlite) {
  const TCase cases[] = {
      {"SELECT k, s FROM o UNION SELECT v, s FROM o",
       "SELECT k, s FROM o UNION SELECT v, s FROM o", TCompare::Multiset},
      {"SELECT k, v FROM o WHERE k < 3 UNION ALL SELECT v, k FROM o WHERE k > 7",
       "SELECT k, v FROM o WHERE k < 3 UNION ALL SELECT v, k FROM o WHERE k > 7",
       TCompare::Multiset},
      {"SELECT v, s FROM o INTERSECT SELECT k, s FROM o",
       "SELECT v, s FROM o INTERSECT SELECT k, s FROM o", TCompare::Multiset},
      {"SELECT k FROM o EXCEPT SELECT v FROM o", "SELECT k FROM o EXCEPT SELECT v FROM o",
       TCompare::Multiset},
      {"SELECT s, v FROM o EXCEPT SELECT s, k FROM o WHERE k > 2",
       "SELECT s, v FROM o EXCEPT SELECT s, k FROM o WHERE k > 2", TCompare::Multiset},
      {"SELECT k FROM o UNION SELECT v FROM o EXCEPT SELECT k FROM o WHERE k > 3",
       "SELECT k FROM o UNION SELECT v FROM o EXCEPT SELECT k FROM o WHERE k > 3",
       TCompare::Multiset},
      {"SELECT v FROM o UNION ALL SELECT k FROM o UNION SELECT v FROM o WHERE v > 0",
       "SELECT v FROM o UNION ALL SELECT k FROM o UNION SELECT v FROM o WHERE v > 0",
       TCompare::Multiset},
      {"SELECT k, s FROM o UNION SELECT v, s FROM o ORDER BY 1 DESC, 2",
       "SELECT k, s FROM o UNION SELECT v, s FROM o ORDER BY 1 DESC, 2", TCompare::InOrder},
      {"SELECT s, k FROM o WHERE k > 5 UNION ALL SELECT s, v FROM o ORDER BY 1, 2",
       "SELECT s, k FROM o WHERE k > 5 UNION ALL SELECT s, v FROM o ORDER BY 1, 2",
       TCompare::InOrder},
  };
  for (const TSetOperationMode& mode : kSetOperationModes) {
    SCOPED_TRACE(mode.Name);
    const TRowMemoryScope limits(mode.MaxRows, mode.HashMask);
    for (const TCase& c : cases) Check(c);
  }
}

// Rows that differ only in a NULL mark, in letter case, in a trailing character or in a value
// that reads the same in another column; many repeats of each.
TEST_F(TOrderDifferentialTest, SetOperationsTellApartRowsThatDifferInOneMarkOrByteUnderAnyHash) {
  sqlite_.Exec("CREATE TABLE n (a INTEGER, b VARCHAR(6), c INTEGER)");
  TLines rows;
  const char* const texts[] = {"ab", "AB", "aB", "abc", "NULL", "ab0", "b"};
  for (int r = 0; r < 420; ++r) {
    const std::string a = r % 5 == 0 ? "NULL" : std::to_string(r % 3);
    const std::string b = texts[r % 7];
    const std::string c = r % 4 == 0 ? "NULL" : std::to_string(r % 2);
    rows.push_back(a + "|" + b + "|" + c);
    sqlite_.Exec("INSERT INTO n VALUES (" + a + ", " + (b == std::string("NULL") ? b : "'" +
                 std::string(b) + "'") + ", " + c + ")");
  }
  MakeTable("n", "a INTEGER, b VARCHAR(6), c INTEGER", rows);
  // The same rows under a primary key: a result that selects it is ordered by it instead of
  // by the source's record IDs.
  sqlite_.Exec("CREATE TABLE p (id INTEGER, a INTEGER, b VARCHAR(6), c INTEGER)");
  sqlite_.Exec("INSERT INTO p SELECT rowid, a, b, c FROM n");
  TLines keyed;
  for (size_t r = 0; r < rows.size(); ++r) keyed.push_back(std::to_string(r + 1) + "|" + rows[r]);
  MakeTable("p", "id INTEGER PK, a INTEGER, b VARCHAR(6), c INTEGER", keyed);
  const char* const statements[] = {
      "SELECT a, b, c FROM n UNION SELECT c, b, a FROM n",
      "SELECT a, b FROM n WHERE c = 1 UNION SELECT a, b FROM n WHERE c = 0",
      "SELECT b, a FROM n INTERSECT SELECT b, c FROM n",
      "SELECT a, c FROM n EXCEPT SELECT c, a FROM n WHERE b = 'ab'",
      "SELECT b FROM n UNION ALL SELECT b FROM n WHERE a = 1 UNION SELECT b FROM n WHERE c = 1",
      "SELECT a, b, c FROM n WHERE a = 2 UNION ALL SELECT a, b, c FROM n WHERE c = 1",
      ("SELECT a, b FROM n UNION SELECT c, b FROM n EXCEPT SELECT a, b FROM n WHERE a = 0 "
       "INTERSECT SELECT c, b FROM n"),
      "SELECT DISTINCT b, a FROM n UNION SELECT b, c FROM n",
      "SELECT a, b, c FROM n UNION SELECT c, b, a FROM n ORDER BY 2, 1 DESC, 3",
      "SELECT id, a, b FROM p WHERE id < 200 UNION SELECT id, c, b FROM p",
      "SELECT id, b FROM p WHERE a = 1 UNION ALL SELECT id, b FROM p WHERE c = 1",
      "SELECT b, id FROM p WHERE a = 1 INTERSECT SELECT b, id FROM p WHERE c = 1",
      "SELECT id, a FROM p EXCEPT SELECT id, c FROM p",
  };
  for (const TSetOperationMode& mode : kSetOperationModes) {
    SCOPED_TRACE(mode.Name);
    const TRowMemoryScope limits(mode.MaxRows, mode.HashMask);
    for (const char* sql : statements) {
      const bool ordered = std::string(sql).find("ORDER BY") != std::string::npos;
      Check({sql, sql, ordered ? TCompare::InOrder : TCompare::Multiset});
    }
  }
}

// The multiset forms, which SQLite lacks, against counts taken from SQLite's operands: INTERSECT
// ALL keeps a row as often as both sides have it, EXCEPT ALL takes one away for each the
// operand has, and a chain goes left to right.
TEST_F(TOrderDifferentialTest, IntersectAllAndExceptAllKeepTheCountsOfEachRow) {
  using TCounts = std::map<std::string, int>;
  auto counts = [&](const std::string& sql) {
    TCounts c;
    for (const std::string& line : sqlite_.Rows(sql)) ++c[line];
    return c;
  };
  auto lines = [](const TCounts& c) {
    TLines out;
    for (const auto& [line, n] : c)
      for (int i = 0; i < n; ++i) out.push_back(line);
    return Sorted(out);
  };
  const std::string left = "SELECT v, s FROM o WHERE k < 6";
  const std::string right = "SELECT k, s FROM o WHERE v >= 0";
  const std::string third = "SELECT v, s FROM o WHERE k > 8";
  TCounts intersect, except, chain;
  const TCounts a = counts(left), b = counts(right), c = counts(third);
  for (const auto& [line, n] : a) {
    const auto found = b.find(line);
    const int theirs = found == b.end() ? 0 : found->second;
    if (std::min(n, theirs) > 0) intersect[line] = std::min(n, theirs);
    if (n - theirs > 0) except[line] = n - theirs;
  }
  chain = except;
  for (const auto& [line, n] : c) chain[line] += n;
  for (const TSetOperationMode& mode : kSetOperationModes) {
    SCOPED_TRACE(mode.Name);
    const TRowMemoryScope limits(mode.MaxRows, mode.HashMask);
    EXPECT_EQ(Sorted(Rows(left + " INTERSECT ALL " + right)), lines(intersect));
    EXPECT_EQ(Sorted(Rows(left + " EXCEPT ALL " + right)), lines(except));
    EXPECT_EQ(Sorted(Rows(left + " EXCEPT ALL " + right + " UNION ALL " + third)), lines(chain));
  }
}

}  // namespace
}  // namespace tb
