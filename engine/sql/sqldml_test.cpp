/*
 * Prepares INSERT, UPDATE and DELETE texts against a fake database and checks either the statement
 * model they produce or the exact error they raise. The grammar tests prepare without tables, so
 * columns stay as written. The binding tests first call AddTables and pass true, so names are
 * resolved, "*" is expanded and values take column types. Error tests are tables of texts and
 * expected strings that CheckErrors compares in full, position included. Nothing is executed here;
 * the checks stop at what Prepare leaves in the query.
 */
#include <gtest/gtest.h>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

// One malformed statement and its expected error. Error leaves out the "ERR " prefix, which
// CheckErrors adds before comparing.
struct TErrorCase {
  const char* Text;
  std::string Error;  // "code|message|line|column"
};

// Builds the expected string for error code 11949, which the grammar and binding cases share.
// E("Missing )", 1, 24) gives "11949|Missing )|1|24". Line and column count from 1, and an error
// at the end of the text lies one past its last character.
std::string E(const std::string& message, int line, int column) {
  return "11949|" + message + "|" + IntToStr(line) + "|" + IntToStr(column);
}

// Runs every case even after a mismatch, because EXPECT_EQ does not stop the test; the statement
// text is streamed so that a failing row can be found. withTables must be true for cases that
// depend on column names, types or counts, since those are only checked against real tables.
void CheckErrors(TFakeDatabase& db, const TErrorCase* cases, size_t count, bool withTables) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(PrepareError(db, cases[i].Text, withTables), "ERR " + cases[i].Error)
        << cases[i].Text;
}

// t(a integer, b char(10), c date), u(k integer, a integer), m(id integer, note memo).
void AddTables(TFakeDatabase& db) {
  // The column order matters: the binding tests expect field numbers 1, 2 and 3 for a, b and c,
  // and the length 10 of b shows up there as Size 11.
  db.AddTable("t", {{"a", FLD_INTEGER}, {"b", FLD_STRING, 10, FLDSUB_FIXED}, {"c", FLD_DATE}});
  // Column a exists in both t and u, so tests can show which table a qualifier selects, while k
  // exists only in u.
  db.AddTable("u", {{"k", FLD_INTEGER}, {"a", FLD_INTEGER}});
  // The memo column is a BLOB by type, which is what sets UpdatesBlob for an INSERT into it.
  db.AddTable("m", {{"id", FLD_INTEGER}, {"note", FLD_BLOB, 0, FLDSUB_MEMO}});
}

// Joins the target columns with commas, each with its qualifier when it has one: "(a, t.b)" gives
// "a,t.b" before binding. Binding rewrites both parts, so the same helper shows the resolved names
// when tables are present.
std::string FieldNames(const TDataQuery& query) {
  std::string names;
  for (const auto& field : query.UpdateFields)
    names += (names.empty() ? "" : ",") +
             (field->TableQualifier.empty() ? "" : field->TableQualifier + ".") +
             field->ColumnName;
  return names;
}

// Joins the values as they were written, not as they evaluate. ItemText is the text marked around
// each expression, so blanks inside a value remain and those between values do not: "(?, ? + 1)"
// gives "?,? + 1".
std::string ValueTexts(const TDataQuery& query) {
  std::string texts;
  for (const auto& value : query.UpdateValues)
    texts += (texts.empty() ? "" : ",") + value->ItemText;
  return texts;
}

// Covers each form the INSERT grammar accepts: with and without a column list, parameters,
// correlation names, and plain or parenthesised source queries.
TEST(InsertGrammar, ColumnListsValuesAndSourceQueriesFillTheModel) {
  TFakeDatabase db;
  {
    auto s = Prepared(db, "insert into t values (1, 'a')");
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(s->StatementKind, TStatementKind::Insert);
    EXPECT_TRUE(q.RequestLive);
    ASSERT_EQ(q.SourceTables.size(), 1u);
    EXPECT_EQ(q.SourceTables[0]->TableNumber, 1);
    EXPECT_EQ(q.SourceTables[0]->TableName, "t");
    // Without tables the single "*" field made for a missing column list is left unexpanded,
    // although two values were given.
    EXPECT_EQ(FieldNames(q), "*");
    EXPECT_EQ(ValueTexts(q), "1,'a'");
    EXPECT_EQ(s->TableName, "t");
  }
  {
    auto s = Prepared(db, "INSERT INTO t (a, t.b) VALUES (?, ? + 1)");
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(FieldNames(q), "a,t.b");
    EXPECT_EQ(q.UpdateFields[1]->ItemText, "t.b");
    EXPECT_EQ(ValueTexts(q), "?,? + 1");
    EXPECT_EQ(s->ParameterCount, 2);
  }
  {
    auto s = Prepared(db, "insert into t x exclusive (a) values (1)");
    const TSourceTable& t = *s->Query->SourceTables[0];
    // The correlation name comes before EXCLUSIVE. That word is among the stop words of the target
    // table, so it is read as the option and never as a name.
    EXPECT_EQ(t.CorrelationName, "x");
    EXPECT_TRUE(t.Exclusive);
  }
  {
    auto s = Prepared(db, "insert into \"\\memory\\w\" as v values (1)");
    const TSourceTable& t = *s->Query->SourceTables[0];
    // The database part was written in lower case as "memory", yet the model holds the spelling
    // "Memory".
    EXPECT_EQ(t.DatabaseName, "Memory");
    EXPECT_EQ(t.CorrelationName, "v");
  }
  {
    // The COMMIT clause belongs to the INSERT, not to its SELECT, whose table keeps its name.
    auto s = Prepared(db, "insert into t select * from \"\\Memory\\w\" commit interval 50");
    const TDataQuery& q = *s->Query;
    // ASSERT rather than EXPECT, because the next line indexes the first sub-query and must not
    // run on an empty list.
    ASSERT_EQ(q.SubQueries.size(), 1u);
    const TDataQuery& source = *q.SubQueries[0];
    EXPECT_EQ(source.SubQueryRole, TSubQueryRole::InsertSource);
    EXPECT_TRUE(source.RequestLive);
    EXPECT_EQ(source.SourceTables[0]->CorrelationName, "w");
    EXPECT_EQ(q.CommitInterval, 50);
    // Recorded apart from the number itself because execution replaces CommitInterval with a
    // computed default when no interval was written.
    EXPECT_TRUE(q.CommitIntervalGiven);
    EXPECT_FALSE(q.Flush);
    EXPECT_EQ(FieldNames(q), "*");
  }
  {
    // The parenthesised source query is accepted with its closing parenthesis.
    auto s = Prepared(db, "insert into t (select a from u) commit flush");
    // An opening parenthesis followed by SELECT starts the source query instead of a column list.
    // Its closing parenthesis is read after the nested parse and before COMMIT, which is why the
    // flush below still lands on the INSERT.
    EXPECT_EQ(s->Query->SubQueries.size(), 1u);
    EXPECT_TRUE(s->Query->Flush);
  }
}

TEST(InsertGrammar, MalformedInsertReportsMessageAndPosition) {
  TFakeDatabase db;
  const std::string ins = " in INSERT SQL statement";
  // A word that is not a stop word is taken as a correlation name, which moves some errors to the
  // right. In "insert into t delete from u" the name is "delete", so the complaint is about "from"
  // at column 22; in "select a from u x y" the name is x and y at column 33 is left over.
  const TErrorCase cases[] = {
      {"insert t values (1)", E("Expected INTO but instead found t" + ins, 1, 8)},
      {"insert into", E("Missing table name" + ins, 1, 12)},
      {"insert into t as 'x' values (1)", E("Expected table correlation name but instead found 'x'" + ins, 1, 18)},
      {"insert into t (1) values (1)", E("Expected column name but instead found 1" + ins, 1, 16)},
      {"insert into t (a + 1) values (1)", E("Expected ) but instead found +" + ins, 1, 18)},
      {"insert into t (a values (1)", E("Expected ) but instead found values" + ins, 1, 18)},
      {"insert into t (a) (1)", E("Expected VALUES or SELECT but instead found (" + ins, 1, 19)},
      {"insert into t (a)", E("Missing VALUES or SELECT" + ins, 1, 18)},
      {"insert into t values 1", E("Expected ( but instead found 1" + ins, 1, 22)},
      {"insert into t values (1", E("Missing )" + ins, 1, 24)},
      {"insert into t values (a.b)", E("Invalid expression . found " + ins, 1, 24)},
      {"insert into t values (1 in (select a from u))", E("Invalid expression select found " + ins, 1, 29)},
      {"insert into t values (1) commit", E("Missing INTERVAL and/or FLUSH" + ins, 1, 32)},
      {"insert into t values (1) commit now", E("Expected INTERVAL and/or FLUSH but instead found now" + ins, 1, 33)},
      {"insert into t values (1) commit interval x", E("Expected Integer but instead found x" + ins, 1, 42)},
      {"insert into t values (1) commit interval 1.5", E("Expected Integer but instead found 1.5" + ins, 1, 42)},
      {"insert into t values (1) nojoinoptimize", E("Expected end of statement but instead found nojoinoptimize" + ins, 1, 26)},
      // After the source query, messages carry the nested statement's name.
      {"insert into t (select a from u", E("Missing ) in SELECT SQL statement", 1, 31)},
      {"insert into t select a from u x y", E("Expected end of statement but instead found y in SELECT SQL statement", 1, 33)},
      {"insert into t delete from u", E("Expected VALUES or SELECT but instead found from" + ins, 1, 22)},
  };
  // No tables are needed, since these errors are raised while parsing, before any column is looked
  // up.
  CheckErrors(db, cases, std::size(cases), false);
}

// Covers the SET list, the FROM list that repeats the UPDATE table, the options after WHERE and a
// sub-query in WHERE.
TEST(UpdateGrammar, SetListFromListAndOptionsFillTheModel) {
  TFakeDatabase db;
  {
    auto s = Prepared(db, "update t set a = 1, b = ? where c = 2");
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(s->StatementKind, TStatementKind::Update);
    EXPECT_EQ(FieldNames(q), "a,b");
    EXPECT_EQ(ValueTexts(q), "1,?");
    EXPECT_TRUE(q.HasWhere);
    EXPECT_FALSE(q.HasJoins);
    EXPECT_EQ(q.SourceTables.size(), 1u);
  }
  {
    auto s = Prepared(db,
                      "update t x set x.a = u.a from t x, u where x.k = u.k commit interval 10 "
                      "flush nojoinoptimize joinoptimizecosts");
    const TDataQuery& q = *s->Query;
    // FROM names t x and u, but the first entry only repeats the UPDATE table and adds no source
    // table. The target therefore stays number 1 and u becomes number 2.
    ASSERT_EQ(q.SourceTables.size(), 2u);
    EXPECT_EQ(q.SourceTables[0]->CorrelationName, "x");
    EXPECT_EQ(q.SourceTables[1]->TableName, "u");
    EXPECT_EQ(q.SourceTables[1]->TableNumber, 2);
    EXPECT_TRUE(q.HasJoins);
    EXPECT_EQ(q.CommitInterval, 10);
    EXPECT_TRUE(q.Flush);
    EXPECT_TRUE(q.NoJoinOptimize);
    EXPECT_TRUE(q.JoinOptimizeCosts);
  }
  {
    // EXCLUSIVE in the first FROM entry marks the UPDATE table; the join adds table 2.
    auto s = Prepared(db, "update t set a = 1 from (\"c:\\data\\T.dat\" exclusive left join u on t.a = u.a)");
    const TDataQuery& q = *s->Query;
    // The first FROM entry is compared by bare table name without regard to case, so
    // "c:\data\T.dat" matches t and does not count as another table.
    ASSERT_EQ(q.SourceTables.size(), 2u);
    EXPECT_TRUE(q.SourceTables[0]->Exclusive);
    ASSERT_EQ(q.JoinExpressions.size(), 1u);
    EXPECT_EQ(q.JoinExpressions[0]->JoinKind, TJoinKind::LeftOuter);
    // No comma separates tables here, so the flag has to come from the JOIN itself.
    EXPECT_TRUE(q.HasJoins);
  }
  {
    auto s = Prepared(db, "update t set a = 1 where a in (select k from u)");
    // Sub-queries are allowed in WHERE but not in SET values; the malformed cases show "set a =
    // (select k from u)" failing at k.
    EXPECT_EQ(s->Query->SubQueries.size(), 1u);
  }
}

TEST(UpdateGrammar, MalformedUpdateReportsMessageAndPosition) {
  TFakeDatabase db;
  const std::string upd = " in UPDATE SQL statement";
  // A duplicate name is reported at the first table of the pair: "from t, u, u" points at column
  // 28, the earlier u, and "from t, t" at column 8, the UPDATE table itself. The first t in FROM
  // is no duplicate because it adds no source table. The last case fixes the option order: COMMIT
  // must come before NOJOINOPTIMIZE.
  const TErrorCase cases[] = {
      {"update 'x' set a = 1", E("Expected table name but instead found 'x'" + upd, 1, 8)},
      {"update t a = 1", E("Expected SET but instead found =" + upd, 1, 12)},
      {"update t set a 1", E("Expected = but instead found 1" + upd, 1, 16)},
      {"update t set a =", E("Missing expression" + upd, 1, 17)},
      {"update t set 'a' = 1", E("Expected column name but instead found 'a'" + upd, 1, 14)},
      {"update t set a = 1 from v", E("Expected UPDATE table name but instead found v" + upd, 1, 25)},
      {"update t set a = 1 from t x", E("Expected UPDATE table correlation name but instead found x" + upd, 1, 27)},
      {"update t y set a = 1 from t as x", E("Expected UPDATE table correlation name but instead found x" + upd, 1, 32)},
      {"update t set a = 1 from t as 'x'", E("Expected table correlation name but instead found 'x'" + upd, 1, 30)},
      {"update t set a = 1 from t, t", E("Duplicate table or table correlation name t" + upd, 1, 8)},
      {"update t set a = 1 from t, u, u", E("Duplicate table or table correlation name u" + upd, 1, 28)},
      {"update t set a = 1 where a in (1", E("Missing )" + upd, 1, 33)},
      {"update t set a = (select k from u)", E("Expected ) but instead found k" + upd, 1, 26)},
      {"update t set a = 1 nojoinoptimize commit flush", E("Expected end of statement but instead found commit" + upd, 1, 35)},
  };
  CheckErrors(db, cases, std::size(cases), false);
}

// Covers DELETE with COMMIT alone, with all its options in order, and with a FROM list mixing
// commas, parentheses and joins.
TEST(DeleteGrammar, FromListWhereAndCommitClauseFillTheModel) {
  TFakeDatabase db;
  {
    auto s = Prepared(db, "delete from t commit flush");
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(s->StatementKind, TStatementKind::Delete);
    EXPECT_TRUE(q.Flush);
    // FLUSH without INTERVAL must not look like a given interval, or execution would skip its
    // default.
    EXPECT_FALSE(q.CommitIntervalGiven);
    // COMMIT is a stop word after a FROM table, so t keeps its own name as the correlation name.
    EXPECT_EQ(q.SourceTables[0]->CorrelationName, "t");
  }
  {
    auto s = Prepared(db, "delete from t commit interval 100 flush nojoinoptimize");
    EXPECT_EQ(s->Query->CommitInterval, 100);
    EXPECT_TRUE(s->Query->Flush);
    EXPECT_TRUE(s->Query->NoJoinOptimize);
  }
  {
    auto s = Prepared(db, "delete from a x exclusive, (b inner join c on b.k = c.k) where x.k = b.k");
    const TDataQuery& q = *s->Query;
    ASSERT_EQ(q.SourceTables.size(), 3u);
    EXPECT_TRUE(q.SourceTables[0]->Exclusive);
    // Tables are numbered in the order written, through the parentheses: a is 1, b is 2 and c is
    // 3.
    EXPECT_EQ(q.SourceTables[2]->TableNumber, 3);
    EXPECT_TRUE(q.HasJoins);
    EXPECT_TRUE(q.HasWhere);
    // Only the INNER JOIN adds a join expression; the comma between a and the parenthesis just
    // sets HasJoins.
    EXPECT_EQ(q.JoinExpressions.size(), 1u);
  }
  {
    // JOINOPTIMIZECOSTS may stand where a correlation name does.
    auto s = Prepared(db, "delete from t joinoptimizecosts");
    // The stop words after a FROM table include NOJOINOPTIMIZE but not this one, so directly after
    // a table it is read as a name. Any clause in between, such as WHERE, leaves it an option.
    EXPECT_EQ(s->Query->SourceTables[0]->CorrelationName, "joinoptimizecosts");
  }
}

TEST(DeleteGrammar, MalformedDeleteReportsMessageAndPosition) {
  TFakeDatabase db;
  const std::string del = " in DELETE SQL statement";
  const TErrorCase cases[] = {
      {"delete t", E("Expected FROM but instead found t" + del, 1, 8)},
      {"delete from", E("Missing table name" + del, 1, 12)},
      {"delete from t where", E("Missing expression" + del, 1, 20)},
      {"delete from a x, b x", E("Duplicate table or table correlation name x" + del, 1, 13)},
      {"delete from t nojoinoptimize commit interval 100",
       E("Expected end of statement but instead found commit" + del, 1, 30)},
      {"delete from (a left join b on a.k = b.k", E("Missing )" + del, 1, 40)},
      {"delete from a full outer join b", E("Expected end of statement but instead found outer" + del, 1, 20)},
      {"delete from t where a = 1 commit interval", E("Missing Integer" + del, 1, 42)},
      {"DELETE  FROM t WHERE\r\n  a = ? ORDER BY a", E("Expected end of statement but instead found ORDER" + del, 2, 9)},
  };
  CheckErrors(db, cases, std::size(cases), false);
}

TEST(DataChangeBinding, StarExpandsToTheTargetColumnsInFieldOrder) {
  TFakeDatabase db;
  AddTables(db);
  auto s = Prepared(db, "insert into t values (1, 'x', '2024-01-31')", true);
  const TDataQuery& q = *s->Query;
  // One field per column of t replaces the "*", each qualified with the target's correlation name,
  // here the table name.
  EXPECT_EQ(FieldNames(q), "t.a,t.b,t.c");
  ASSERT_EQ(q.UpdateFields.size(), 3u);
  const TUpdateField& c = *q.UpdateFields[2];
  EXPECT_EQ(c.FieldNumber, 3);
  EXPECT_EQ(c.DataType, FLD_DATE);
  EXPECT_EQ(c.SourceTable, q.DriverTable());
  EXPECT_EQ(c.Expression->Column, 15u);  // at the "*" the fields stand for: VALUES
  // The ten characters of b plus one byte for the terminator.
  EXPECT_EQ(q.UpdateFields[1]->Size, 11);
  // The date written as a string became a date constant for its column.
  EXPECT_EQ(q.UpdateValues[2]->Expression->DataType, FLD_DATE);
  EXPECT_FALSE(q.UpdatesBlob);
}

TEST(DataChangeBinding, NamedColumnsTakeTheStoredNameNumberAndType) {
  TFakeDatabase db;
  AddTables(db);
  // Mixed case and a partly qualified list show that binding replaces what was written: B becomes
  // x.b and x.A becomes x.a, with the names as stored in the table.
  auto s = Prepared(db, "update T x set B = 'y', x.A = u.k from t x, u where x.a = u.a", true);
  const TDataQuery& q = *s->Query;
  EXPECT_EQ(FieldNames(q), "x.b,x.a");
  EXPECT_EQ(q.UpdateFields[0]->FieldNumber, 2);
  EXPECT_EQ(q.UpdateFields[0]->DataType, FLD_STRING);
  EXPECT_EQ(q.UpdateFields[0]->Expression->FieldNo, 2);
  EXPECT_EQ(q.UpdateValues[1]->Expression->DataType, FLD_INTEGER);

  auto blob = Prepared(db, "insert into m (note) values ('text')", true);
  EXPECT_TRUE(blob->Query->UpdatesBlob);

  // The values of INSERT ... SELECT are the source query's visible result columns.
  auto select = Prepared(db, "insert into t (a) select k from u", true);
  // No VALUES were written, so this entry was made by binding from the one visible column of the
  // SELECT.
  ASSERT_EQ(select->Query->UpdateValues.size(), 1u);
  EXPECT_EQ(select->Query->UpdateValues[0]->Expression->DataType, FLD_INTEGER);
  // This is the number of the result column, the one execution uses to find the value in the rows
  // of the SELECT.
  EXPECT_EQ(select->Query->UpdateValues[0]->Expression->FieldNo, 1);
}

TEST(DataChangeBinding, ColumnCountsAndTargetRulesGiveTheirMessages) {
  TFakeDatabase db;
  AddTables(db);
  const std::string count = "The number of columns must match match the number of values";
  // The counts are compared after "*" is expanded, so "insert into t values (1, 'a')" sets three
  // fields against two values, and all three carry column 15. In the UPDATE cases both u.a and the
  // bare k resolve to a column of u, which exists but may not be assigned, so they get the target
  // rule instead of the unknown-column message.
  const TErrorCase cases[] = {
      // Fewer values than fields: at the first field without a value.
      {"insert into t values (1, 'a')", E(count + " in INSERT SQL statement", 1, 15)},
      {"insert into t (a, b) values (1)", E(count + " in INSERT SQL statement", 1, 19)},
      // More values than fields: at the last field.
      {"insert into t (a) values (1, 2)", E(count + " in INSERT SQL statement", 1, 16)},
      {"insert into t values (1, 'a', '2024-01-01', 4)", E(count + " in INSERT SQL statement", 1, 15)},
      // The source query's name stays in the messages after it.
      {"insert into t select k, a from u", E(count + " in SELECT SQL statement", 1, 15)},
      {"insert into t (zz) values (1)", E("Expected column name but instead found zz in INSERT SQL statement", 1, 16)},
      {"insert into t (u.a) values (1)", E("Expected column name but instead found u.a in INSERT SQL statement", 1, 16)},
      {"insert into t (recordid) values (1)", E("Expected column name but instead found recordid in INSERT SQL statement", 1, 16)},
      {"update t set u.a = 1 from t, u",
       E("Only columns from the table being updated can be assigned a value in UPDATE SQL statement", 1, 14)},
      {"update t set k = 1 from t, u",
       E("Only columns from the table being updated can be assigned a value in UPDATE SQL statement", 1, 14)},
      {"update t set a = 1 where zz = 1", E("Expected column name but instead found zz in UPDATE SQL statement", 1, 26)},
      {"delete from t, u where t.a = u.zz", E("Expected column name but instead found u.zz in DELETE SQL statement", 1, 30)},
      {"update t set c = 'no date'",
       E("Expected NULL, Date, Time, or Timestamp expression but instead found 'no date' in UPDATE SQL statement", 1, 18)},
  };
  CheckErrors(db, cases, std::size(cases), true);
  // A missing table is the table's own error at Prepare.
  EXPECT_EQ(PrepareError(db, "delete from nothere", true).substr(0, 9), "ERR 11010");
}

TEST(DataChangeBinding, WithoutTablesOnlyNamedColumnsAreCounted) {
  TFakeDatabase db;
  // An empty result means Prepare succeeded. Without the table the number of columns behind "*" is
  // unknown, so three values cannot be called too many or too few.
  EXPECT_EQ(PrepareError(db, "insert into t values (1, 2, 3)", false), "");
  EXPECT_EQ(PrepareError(db, "insert into t select * from u", false), "");
  // A written column list can be counted without the table: b at column 19 is the first field
  // without a value.
  EXPECT_EQ(PrepareError(db, "insert into t (a, b) values (1)", false),
            "ERR " + E("The number of columns must match match the number of values in INSERT SQL statement", 1, 19));
}

}  // namespace
}  // namespace tb
