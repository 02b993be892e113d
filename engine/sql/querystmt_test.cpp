/*
 * Checks what a statement holds around execution without running one: its registration with the
 * database, the fields Prepare fills, the markers and the values bound to them, and the errors
 * raised. Statements are built over a TFakeDatabase, mostly through the sqltest helpers, and their
 * public fields are then read directly. Marker tests prepare first, because BindParameters writes
 * into the expression nodes that Prepare collected in ParameterMarkers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

// The database is declared before the statements because their destructors unregister from it. The
// inner scope ends both statements while it can still be inspected.
TEST(QueryStatement, RegistersWithItsDatabaseForItsLifetime) {
  TFakeDatabase db;
  {
    TQueryStatement a(&db);
    TQueryStatement b(&db);
    EXPECT_EQ(db.Statements.size(), 2u);
    EXPECT_TRUE(db.Statements.count(&a));
  }
  EXPECT_TRUE(db.Statements.empty());
}

TEST(QueryStatement, ErrorsOfAStatementInsideAScriptReportScriptPositions) {
  TFakeDatabase db;
  // Line and Column are the script position handed to Prepare; Error is the "|line|column"
  // fragment looked for in the reported text.
  struct TCase {
    const char* Text;
    uint32_t Line, Column;
    const char* Error;
  };
  // On the first line a reported column is the column in the text plus the starting column minus
  // 1. With start 5, the missing condition after the 21 characters ending in WHERE is at 22 + 4 =
  // 26, and the duplicate table is reported at its first mention, 15 + 4 = 19. A CR LF pair counts
  // as one line break.
  const TCase cases[] = {
      // An error in the first token is at the statement's own start.
      {"SHOW", 3, 5, "|3|5"},
      // Later tokens on the first line are offset by the starting column.
      {"SELECT * FROM t WHERE", 3, 5, "|3|26"},
      {"SELECT * FROM ardata, ardata", 3, 5, "|3|19"},
      // Lines after the first count columns from 1.
      {"SELECT *\r\nFROM", 3, 5, "|4|5"},
      {"SELECT a\n  FROM t\n  WHERE x = = 1", 7, 40, "|9|13"},
      {"SELECT a + SUM(b)\nFROM t", 2, 3, "|2|10"},
  };
  for (const TCase& c : cases) {
    const std::string error = PrepareError(db, c.Text, false, c.Line, c.Column);
    EXPECT_NE(error.find(c.Error), std::string::npos) << c.Text << " -> " << error;
    EXPECT_EQ(error.rfind("ERR 11949|", 0), 0u) << error;
  }
}

TEST(QueryStatement, PrepareCopiesKindAndResultFlags) {
  TFakeDatabase db;
  auto s = Prepared(db, "SELECT * FROM glac");
  EXPECT_EQ(s->StatementKind, TStatementKind::Select);
  EXPECT_TRUE(s->SelectStar);
  EXPECT_EQ(s->TableName, "");
  EXPECT_EQ(s->ParameterCount, 0);
  EXPECT_EQ(s->Query->StatementText, "SELECT * FROM glac");

  // Both settings are made before Prepare, which starts from a fresh query, so they must be
  // carried over to that new query.
  TQueryStatement live(&db);
  live.RequestLive = true;
  live.SetMaxRowCount(5);
  live.Prepare("SELECT a FROM t");
  EXPECT_TRUE(live.Query->RequestLive);
  EXPECT_EQ(live.Query->MaxRowCount, 5);
}

TEST(QueryStatement, SetMaxRowCountWithTheSameValueLeavesTheQueryAlone) {
  TFakeDatabase db;
  TQueryStatement s(&db);
  // The statement's own limit is still the default -1, so setting -1 returns early and 42
  // survives; 10 differs and reaches both objects.
  s.Query->MaxRowCount = 42;  // a value only the query holds
  s.SetMaxRowCount(-1);
  EXPECT_EQ(s.Query->MaxRowCount, 42);
  s.SetMaxRowCount(10);
  EXPECT_EQ(s.MaxRowCount, 10);
  EXPECT_EQ(s.Query->MaxRowCount, 10);
}

TEST(QueryStatement, ParameterMarkersAreFoundInTextOrderAcrossSubQueries) {
  TFakeDatabase db;
  auto s = Prepared(db,
                    "SELECT a FROM t JOIN u ON u.k = ? WHERE a = ? AND b IN "
                    "(SELECT c FROM v WHERE d = ?) AND e BETWEEN ? AND ?");
  ASSERT_EQ(s->ParameterCount, 5);
  // The adjacent literals form one line of text, so these are columns in the whole string. The
  // marker at 83 lies inside the subquery, yet takes its place between the outer markers at 45 and
  // 100.
  const uint32_t columns[] = {33, 45, 83, 100, 106};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s->ParameterMarkers[i]->Column, columns[i]) << i;
    EXPECT_EQ(s->ParameterMarkers[i]->IsNull, 1);
    EXPECT_EQ(s->ParameterMarkers[i]->DataType, 0);
  }
  // A second Prepare starts again.
  s->Prepare("SELECT a FROM t WHERE a = ?");
  // Markers that piled up across calls would give 6 here.
  EXPECT_EQ(s->ParameterCount, 1);
}

TEST(QueryStatement, BindingGivesMarkersTypesAndValuesInOrder) {
  TFakeDatabase db;
  auto s = Prepared(db, "SELECT a FROM t WHERE a = ? AND b = ?");
  const int32_t v = 1234;
  std::vector<TStatementParam> p(3);
  p[0] = {.DataType = FLD_INTEGER, .IsNull = false,
          .Value = std::string(reinterpret_cast<const char*>(&v), 4)};
  // The explicit length keeps the padding zeros: 3 letters and 8 zeros make the 11 bytes expected
  // in ValueSize below.
  p[1] = {.DataType = FLD_STRING, .IsNull = false, .Value = std::string("abc\0\0\0\0\0\0\0\0", 11)};
  p[2] = {.DataType = FLD_INTEGER, .IsNull = false, .Value = std::string(4, '\0')};

  // No values bind nothing: the markers stay NULL.
  s->BindParameters({});
  EXPECT_EQ(s->ParameterMarkers[0]->IsNull, 1);
  EXPECT_EQ(s->ParameterMarkers[0]->DataType, 0);

  // Three values for two markers: the third is ignored.
  s->BindParameters(p);
  const TExpToken& first = *s->ParameterMarkers[0];
  EXPECT_EQ(first.IsNull, 0);
  EXPECT_EQ(first.DataType, FLD_INTEGER);
  EXPECT_EQ(first.ValueSize, 4);
  int32_t got;
  std::memcpy(&got, first.ValueData(), 4);
  EXPECT_EQ(got, 1234);
  const TExpToken& second = *s->ParameterMarkers[1];
  EXPECT_EQ(second.DataType, FLD_STRING);
  EXPECT_EQ(second.ValueSize, 11);
  EXPECT_STREQ(reinterpret_cast<const char*>(second.ValueData()), "abc");

  // A null value binds NULL.
  p[1].IsNull = true;
  s->BindParameters(std::span(p).first(2));
  EXPECT_EQ(s->ParameterMarkers[1]->IsNull, 1);
}

// An empty memo stays distinct from NULL: it binds as one zero byte with IsNull 0, while the plain
// BLOB keeps exactly its 5 bytes with nothing appended.
TEST(QueryStatement, BindingBlobsCopiesTheirBytes) {
  TFakeDatabase db;
  auto s = Prepared(db, "SELECT a FROM t WHERE a = ? AND b = ? AND c = ?");
  std::vector<TStatementParam> p(3);
  // An empty memo that is present, a 5-byte BLOB, a NULL memo.
  p[0] = {.DataType = FLD_BLOB, .SubType = FLDSUB_MEMO, .IsNull = false};
  p[1] = {.DataType = FLD_BLOB, .SubType = FLDSUB_NONE, .IsNull = false, .Value = "hello"};
  p[2] = {.DataType = FLD_BLOB, .SubType = FLDSUB_MEMO, .IsNull = true};
  s->BindParameters(p);
  p[1].Value = "xxxxx";  // the marker holds its own copy
  const TExpToken& memo = *s->ParameterMarkers[0];
  EXPECT_EQ(memo.IsNull, 0);
  EXPECT_EQ(memo.ValueSize, 1);
  EXPECT_EQ(memo.ValueData()[0], 0);
  const TExpToken& blob = *s->ParameterMarkers[1];
  EXPECT_EQ(blob.ValueSize, 5);
  EXPECT_EQ(std::memcmp(blob.ValueData(), "hello", 5), 0);
  EXPECT_EQ(s->ParameterMarkers[2]->IsNull, 1);
}

TEST(QueryStatement, ExecutionErrorsCarryTheDatabaseName) {
  TFakeDatabase db;
  TQueryStatement s(&db);
  try {
    s.RaiseExecutionError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11950);
    EXPECT_EQ(e.ErrorText(),
              "SQL execution error - Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    // The database name travels in the error's context and is not part of the message text.
    EXPECT_EQ(e.Context().Items.Database, "c:\\data");
  }
}

}  // namespace
}  // namespace tb
