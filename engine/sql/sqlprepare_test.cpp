/*
 * Runs SELECT texts through preparation against a fake database of two tables and checks either
 * the exact error or the resulting model. Refused statements are compared as one formatted string
 * holding code, message, line and column, so a change in wording or in the reported position fails
 * a test. Accepted ones are either expected to give an empty error or are kept as prepared
 * statements, whose result columns, flags and clause bindings are then read. The fixture's tables
 * share some column names on purpose of the naming and lookup cases.
 */
#include <gtest/gtest.h>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

class PrepareSelect : public ::testing::Test {
protected:
  void SetUp() override {
    // Field order matters, since the tests check source field numbers and the order of "*". Both
    // tables have record and amount, which makes the second of each clash when they are expanded
    // together.
    db.AddTable("glac", {{"record", FLD_INTEGER, 0, FLDSUB_AUTOINC},
                         {"code", FLD_STRING, 10},
                         {"name", FLD_STRING, 60},
                         {"notes", FLD_BLOB, 0, FLDSUB_MEMO},
                         {"amount", FLD_FLOAT}});
    db.AddTable("gltran", {{"record", FLD_INTEGER}, {"glrecno", FLD_INTEGER},
                           {"amount", FLD_FLOAT}, {"ref", FLD_STRING, 20}});
  }
  std::string Error(const std::string& text) { return PrepareError(db, text, true); }
  TFakeDatabase db;
};

// Builds the full error text expected for a refused SELECT. Line and column count from 1, so the
// first item after "SELECT " is at column 8.
std::string E(const std::string& message, int line, int column) {
  return "ERR 11949|" + message + " in SELECT SQL statement|" + IntToStr(line) + "|" +
         IntToStr(column);
}

TEST_F(PrepareSelect, ClauseChecksRefuseWhatTheResultCannotServe) {
  struct TCase {
    const char* Text;
    std::string Error;
  };
  // The position belongs to the offending item, not to its clause. For the HAVING case it is
  // column 51, the 0 that ends the comparison; for the UNION with too many columns it is 42, the
  // operand's surplus name.
  const TCase cases[] = {
      {"SELECT SUM(amount) FROM glac HAVING SUM(amount) > 0",
       E("A GROUP BY clause must exist in order to use the HAVING clause", 1, 51)},
      {"SELECT code FROM glac ORDER BY 2", E("Expected column number but instead found 2", 1, 32)},
      {"SELECT code FROM glac ORDER BY name", E("Expected column name but instead found name", 1, 32)},
      {"SELECT code FROM glac ORDER BY x.code", E("Expected column name but instead found x.code", 1, 32)},
      {"SELECT code, notes FROM glac ORDER BY 2", E("Invalid ORDER BY BLOB column number", 1, 39)},
      {"SELECT code, notes FROM glac ORDER BY notes", E("Invalid ORDER BY BLOB column name", 1, 39)},
      {"SELECT code FROM glac GROUP BY 3", E("Expected column number but instead found 3", 1, 32)},
      {"SELECT code FROM glac GROUP BY name", E("Expected column name but instead found name", 1, 32)},
      {"SELECT notes FROM glac GROUP BY notes", E("Invalid GROUP BY BLOB column name", 1, 33)},
      {"SELECT notes FROM glac GROUP BY 1", E("Invalid GROUP BY BLOB column number", 1, 33)},
      {"SELECT DISTINCT code, notes FROM glac", E("Invalid DISTINCT BLOB column", 1, 23)},
      {"SELECT code, SUM(amount) FROM glac", E("Invalid use of aggregate function(s), the necessary GROUP BY clause is missing", 1, 14)},
      {"SELECT * AS everything FROM glac", E("Invalid use of column correlation name everything", 1, 8)},
      {"SELECT x.* FROM glac", E("Expected column name but instead found x.*", 1, 8)},
      {"SELECT nothing FROM glac", E("Expected column name but instead found nothing", 1, 8)},
      {"SELECT g.code FROM glac a", E("Expected column name but instead found g.code", 1, 8)},
      {"SELECT NULL FROM glac", E("Invalid column expression", 1, 8)},
      {"SELECT code FROM glac WHERE nothing = 1", E("Expected column name but instead found nothing", 1, 29)},
      {"SELECT code FROM glac WHERE code IN (SELECT code, name FROM glac)",
       E("The number of columns in an IN sub-query cannot be more than 1", 1, 51)},
      {"SELECT code FROM glac UNION SELECT code, name FROM glac",
       E("The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match", 1, 42)},
      {"SELECT notes FROM glac UNION SELECT notes FROM glac",
       E("You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on queries containing BLOB columns", 1, 8)},
      {"SELECT code FROM glac a JOIN gltran t ON t.nothing = a.record",
       E("Expected column name but instead found t.nothing", 1, 42)},
  };
  // The text is printed on failure because all cases share this one assertion.
  for (const TCase& c : cases) EXPECT_EQ(Error(c.Text), c.Error) << c.Text;
}

TEST_F(PrepareSelect, HavingWithoutGroupByFailsEvenWithoutTables) {
  // The last argument differs from the fixture's true: the table does not exist, yet the HAVING
  // error is the one expected, since that check needs no table.
  EXPECT_EQ(PrepareError(db, "SELECT SUM(x) FROM nowhere HAVING SUM(x) > 0", false),
            E("A GROUP BY clause must exist in order to use the HAVING clause", 1, 44));
}

TEST_F(PrepareSelect, WellFormedQueriesPrepare) {
  // Several texts are the accepted neighbours of refused ones: BLOB columns pass with UNION ALL,
  // and the DISTINCT over notes passes because the written GROUP BY cancels it before the BLOB
  // check.
  const char* texts[] = {
      "SELECT code FROM glac ORDER BY 1 DESC",
      "SELECT code AS c FROM glac ORDER BY c",
      "SELECT g.code FROM glac g ORDER BY g.code",
      "SELECT code FROM glac g ORDER BY g.code",
      "SELECT code, SUM(amount) FROM glac GROUP BY code HAVING SUM(amount) > 0",
      "SELECT code, SUM(amount) FROM glac GROUP BY 1",
      "SELECT DISTINCT code FROM glac",
      "SELECT DISTINCT notes, code FROM glac GROUP BY code",  // DISTINCT dropped with GROUP BY
      ("SELECT a.code, t.amount FROM glac a LEFT JOIN gltran t ON t.glrecno = a.record "
       "WHERE t.ref LIKE 'INV%' AND a.amount > ?"),
      "SELECT code FROM glac WHERE code IN (SELECT ref FROM gltran WHERE amount > 0)",
      "SELECT code FROM glac UNION ALL SELECT ref FROM gltran ORDER BY 1",
      "SELECT notes FROM glac UNION ALL SELECT notes FROM glac",
      "SELECT RecordID, code FROM glac",
      "SELECT COUNT(*) FROM glac",
      "SELECT @@IDENTITY",
  };
  for (const char* text : texts) EXPECT_EQ(Error(text), "") << text;
}

TEST_F(PrepareSelect, InSubQueryOperandTakesTheSubQueryColumnType) {
  // ref is a string, record an integer: the IN predicate compares them.
  EXPECT_EQ(Error("SELECT code FROM glac WHERE record IN (SELECT ref FROM gltran)").rfind(
                "ERR 11949|Expected ", 0),
            0u);
}

TEST_F(PrepareSelect, MissingTableRaisesTheOpeningError) {
  const std::string error = Error("SELECT * FROM nowhere");
  // The code differs from the 11949 of the SELECT checks: the failure comes from reaching the
  // table, before "*" is expanded.
  EXPECT_EQ(error.rfind("ERR 11010|", 0), 0u) << error;
}

TEST_F(PrepareSelect, StarExpandsToEveryTableColumnInFromOrder) {
  auto s = Prepared(db, "SELECT * FROM glac a, gltran", true);
  // Refers into the statement held by s, so s must stay alive for the rest of the test.
  const TDataQuery& q = *s->Query;
  // Five columns of glac and four of gltran. This is an ASSERT because the lines below index the
  // vector.
  ASSERT_EQ(q.ResultFields.size(), 9u);
  const char* names[] = {"record", "code",   "name",    "notes", "amount",
                         "record_1", "glrecno", "amount_1", "ref"};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(q.ResultFields[i]->ResultName, names[i]) << i;
    EXPECT_EQ(q.ResultFields[i]->ResultFieldNumber, int16_t(i + 1));
  }
  EXPECT_EQ(q.ResultFields[1]->TableQualifier, "a");
  EXPECT_EQ(q.ResultFields[1]->SourceTable, q.SourceTables[0].get());
  // code is the second field of glac, and field numbers start at 1.
  EXPECT_EQ(q.ResultFields[1]->SourceFieldNumber, 2);
  EXPECT_EQ(q.ResultFields[1]->ResultDataType, FLD_STRING);
  // Ten characters and the terminator.
  EXPECT_EQ(q.ResultFields[1]->ResultSize, 11);
  // Index 6 is glrecno, behind glac's five columns and gltran's record.
  EXPECT_EQ(q.ResultFields[6]->SourceTable, q.SourceTables[1].get());
  EXPECT_TRUE(q.UpdatesBlob);
  EXPECT_TRUE(q.HasPlainColumns);
  // Each table is described once and in FROM order, even though many columns come from it.
  EXPECT_EQ(db.Described, (std::vector<std::string>{"c:\\data|glac", "c:\\data|gltran"}));
}

TEST_F(PrepareSelect, ResultColumnsAreNamedTypedAndFlagged) {
  auto s = Prepared(db,
                    "SELECT code, SUM(amount), COUNT(*), amount * 2, MAX(amount + 1), "
                    "'' AS blank, code AS RecordID, AVG(amount) / 2 FROM glac GROUP BY code",
                    true);
  const TDataQuery& q = *s->Query;
  // Eight items and the hidden AVG of the last one.
  ASSERT_EQ(q.ResultFields.size(), 9u);
  // Two names show the clash rule: the alias RecordID is reserved and gets "_1", and so does the
  // second unnamed expression. The hidden average stands last, behind all written items.
  const char* names[] = {"code",         "Sum Of amount", "Count Of *",
                         "Expression",   "Max Of Expr",   "blank",
                         "RecordID_1",   "Expression_1",  "Average Of amount"};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(q.ResultFields[i]->ResultName, names[i]) << i;
  EXPECT_EQ(q.ResultFields[1]->AggregateKind, TAggregateKind::Sum);
  // The source type is that of the argument amount, not of the SUM call.
  EXPECT_EQ(q.ResultFields[1]->SourceDataType, FLD_FLOAT);
  EXPECT_EQ(q.ResultFields[2]->ResultDataType, FLD_INTEGER);
  // COUNT(*) names no field, so its source falls back to the driver table.
  EXPECT_EQ(q.ResultFields[2]->SourceTable, q.SourceTables[0].get());
  EXPECT_EQ(q.ResultFields[5]->ResultSize, 513);  // '' becomes 512 characters
  EXPECT_TRUE(q.ResultFields[8]->HiddenAggregate);
  EXPECT_TRUE(q.HasAggregateColumns);
  // Plain and aggregate columns may stand together here because the query has a GROUP BY.
  EXPECT_TRUE(q.HasPlainColumns);
  EXPECT_TRUE(q.HiddenResultFields.empty());
}

TEST_F(PrepareSelect, OrderAndGroupItemsAreBoundToResultColumns) {
  auto s = Prepared(db,
                    "SELECT name, code AS c FROM glac GROUP BY c, name ORDER BY glac.code, 1",
                    true);
  const TDataQuery& q = *s->Query;
  // c is found by its alias as the second column, and name by its own name as the first.
  EXPECT_EQ(q.GroupByFields[0]->ColumnNumber, 2);
  EXPECT_EQ(q.GroupByFields[1]->ColumnNumber, 1);
  // glac.code fits the second column although that one is renamed to c: the underlying column name
  // and the source table are matched as well.
  EXPECT_EQ(q.OrderByFields[0]->ColumnNumber, 2);
  EXPECT_EQ(q.OrderByFields[1]->ColumnNumber, 1);
}

TEST_F(PrepareSelect, AggregatesAloneMakeASingleGroup) {
  auto s = Prepared(db, "SELECT SUM(amount), COUNT(*) FROM glac", true);
  EXPECT_TRUE(s->Query->SingleGroup);
  // Set without any GROUP BY in the text, as a result of the single group.
  EXPECT_TRUE(s->Query->HasGroupBy);
  auto t = Prepared(db, "SELECT LASTAUTOINC('gltran') FROM glac", true);
  // The table named inside the function is kept apart from the FROM tables.
  ASSERT_EQ(t->Query->IdentityTables.size(), 1u);
  EXPECT_EQ(t->Query->IdentityTables[0]->TableName, "gltran");
}

TEST_F(PrepareSelect, LocaleComesFromTheDriverTableUnlessGiven) {
  auto s = Prepared(db, "SELECT code FROM glac LOCALE CODE 0", true);
  // A written locale of 0 equals an unset value, so the separate flag is what shows that it was
  // given.
  EXPECT_TRUE(s->Query->LocaleGiven);
  EXPECT_EQ(s->Query->LocaleId, 0u);
}

}  // namespace
}  // namespace tb
