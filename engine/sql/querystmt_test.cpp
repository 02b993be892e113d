#include <gtest/gtest.h>

#include <cstring>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::MakeField;
using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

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
  struct TCase {
    const char* Text;
    uint32_t Line, Column;
    const char* Error;
  };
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
  const uint32_t columns[] = {33, 45, 83, 100, 106};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s->ParameterMarkers[i]->Column, columns[i]) << i;
    EXPECT_EQ(s->ParameterMarkers[i]->IsNull, 1);
    EXPECT_EQ(s->ParameterMarkers[i]->DataType, 0);
  }
  // A second Prepare starts again.
  s->Prepare("SELECT a FROM t WHERE a = ?");
  EXPECT_EQ(s->ParameterCount, 1);
}

// A parameter buffer laid out as the query component hands it over: a flag byte at each
// definition's offset, then the value (or, for a BLOB, a 32-bit length and the bytes' address).
struct TParameterBuffer {
  std::vector<TFieldDefinition> Definitions;
  std::vector<const TFieldDefinition*> Pointers;
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(256, 0);

  void Add(const TFieldDefinition& definition, uint16_t offset) {
    Definitions.push_back(definition);
    Definitions.back().Offset = offset;
  }
  const TFieldDefinition* const* Defs() {
    Pointers.clear();
    for (const auto& d : Definitions) Pointers.push_back(&d);
    return Pointers.data();
  }
};

TEST(QueryStatement, BindingGivesMarkersTypesAndValuesInOrder) {
  TFakeDatabase db;
  auto s = Prepared(db, "SELECT a FROM t WHERE a = ? AND b = ?");
  TParameterBuffer p;
  p.Add(MakeField({"p1", FLD_INTEGER}, 1), 0);
  p.Add(MakeField({"p2", FLD_STRING, 10}, 8), 8);
  p.Add(MakeField({"p3", FLD_INTEGER}, 3), 40);
  p.Bytes[0] = 1;
  const int32_t v = 1234;
  std::memcpy(&p.Bytes[1], &v, 4);
  p.Bytes[8] = 1;
  std::memcpy(&p.Bytes[9], "abc", 4);
  p.Bytes[40] = 1;

  // A count of 0 binds nothing: the markers stay NULL.
  s->BindParameters(0, p.Defs(), p.Bytes.data());
  EXPECT_EQ(s->ParameterMarkers[0]->IsNull, 1);
  EXPECT_EQ(s->ParameterMarkers[0]->DataType, 0);

  // Three definitions for two markers: the third is ignored. The high 16 bits of the count
  // are not part of it.
  s->BindParameters(0x10003, p.Defs(), p.Bytes.data());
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

  // A flag byte of 0 is NULL.
  p.Bytes[8] = 0;
  s->BindParameters(2, p.Defs(), p.Bytes.data());
  EXPECT_EQ(s->ParameterMarkers[1]->IsNull, 1);
}

TEST(QueryStatement, BindingBlobsCopiesTheBytesTheBufferPointsAt) {
  TFakeDatabase db;
  auto s = Prepared(db, "SELECT a FROM t WHERE a = ? AND b = ? AND c = ?");
  TParameterBuffer p;
  p.Add(MakeField({"memo", FLD_BLOB, 0, FLDSUB_MEMO}, 1), 0);
  p.Add(MakeField({"blob", FLD_BLOB, 0, FLDSUB_NONE}, 2), 32);
  p.Add(MakeField({"null", FLD_BLOB, 0, FLDSUB_MEMO}, 3), 64);
  const char text[] = "hello";
  const uint8_t* address = reinterpret_cast<const uint8_t*>(text);
  // An empty memo that is present.
  p.Bytes[0] = 1;
  // A 5-byte BLOB.
  p.Bytes[32] = 1;
  const uint32_t length = 5;
  std::memcpy(&p.Bytes[33], &length, 4);
  std::memcpy(&p.Bytes[37], &address, sizeof address);
  p.Bytes[64] = 0;
  s->BindParameters(3, p.Defs(), p.Bytes.data());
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
    EXPECT_EQ(e.Context().Items.Database, "c:\\data");
  }
}

}  // namespace
}  // namespace tb
