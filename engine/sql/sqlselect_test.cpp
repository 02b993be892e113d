/*
 * Checks how SQL text is parsed: which error a malformed statement gives and which records a valid
 * one leaves on its query. Each test creates a TFakeDatabase and feeds statement text to it, then
 * takes one of two main routes. PrepareError turns the outcome into one string, so code, message,
 * line and column are compared at once; Prepared hands back the statement, whose Query tree is
 * then inspected field by field. The dispatch test drives TQueryStatement itself, because it must
 * read the query even after Prepare has thrown. No statement is executed here: the subject is the
 * tree that later steps, such as the set-operation merge, start from.
 */
#include <gtest/gtest.h>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

// Shared by the "Expected ..." and "Missing ..." errors for the first keyword. The comparison is
// on the exact message, so a new statement kind, or another order of the list, has to be repeated
// here word for word.
constexpr const char* kKinds =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

struct TErrorCase {
  const char* Text;
  // A std::string rather than a pointer because E() assembles it at run time; the "ERR " prefix
  // that PrepareError puts in front is added only at the comparison.
  std::string Error;  // "code|message|line|column"
};

// Fixes the error code, since the malformed statements all fail with the same one. E("Missing
// TABLE in SQL statement", 1, 7) gives "11949|Missing TABLE in SQL statement|1|7".
std::string E(const std::string& message, int line, int column) {
  return "11949|" + message + "|" + IntToStr(line) + "|" + IntToStr(column);
}

TEST(SelectGrammar, MalformedStatementsReportMessageAndPosition) {
  // Starts with a space so that it can follow a token directly. Messages that already end in
  // "found " therefore contain two spaces in a row, and the expected text has to keep both. Errors
  // raised before the kind of statement is known end in plain " in SQL statement" instead.
  const std::string sel = " in SELECT SQL statement";
  // Lines and columns count from 1 and normally point at the offending token: in "DROP x" the x is
  // column 6. When something is missing, the position is just past the text, so the six letters of
  // "rename" give column 7. A duplicate table name is reported at the first table of the pair,
  // column 15, but with the spelling of the second, and x and X count as the same name. Some words
  // are accepted earlier than a reader expects: in "select a frm t" frm becomes the result name,
  // so the error falls on t.
  const TErrorCase cases[] = {
      {"SHOW TABLES", E(std::string("Expected ") + kKinds + " but instead found SHOW in SQL statement", 1, 1)},
      {"", E(std::string("Missing ") + kKinds + " in SQL statement", 1, 1)},
      {"  -- only a comment\n", E(std::string("Missing ") + kKinds + " in SQL statement", 2, 1)},
      {"CREATE VIEW v", E("Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement", 1, 8)},
      {"DROP x", E("Expected TABLE or INDEX but instead found x in SQL statement", 1, 6)},
      {"START WORK", E("Expected TRANSACTION but instead found WORK in SQL statement", 1, 7)},
      {"ALTER INDEX", E("Expected TABLE but instead found INDEX in SQL statement", 1, 7)},
      {"rename", E("Missing TABLE in SQL statement", 1, 7)},
      {"(INSERT", E("Expected SELECT but instead found INSERT in SQL statement", 1, 2)},
      {"(SELECT * FROM t", E("Missing )" + sel, 1, 17)},
      {"SELECT TOP 1 * FROM t", E("Expected FROM but instead found 1" + sel, 1, 12)},
      {"SELECT * FROM ardata, ardata", E("Duplicate table or table correlation name ardata" + sel, 1, 15)},
      {"SELECT * FROM a x, b X", E("Duplicate table or table correlation name X" + sel, 1, 15)},
      {"SELECT * FROM a LEFT JOIN b ON a.k = b.k FULL OUTER JOIN c ON a.k = c.k",
       E("Invalid expression FULL found " + sel, 1, 42)},
      {"SELECT * FROM a FULL OUTER JOIN b", E("Expected end of statement but instead found OUTER" + sel, 1, 22)},
      {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
       E("Expected end of statement but instead found UNION" + sel, 1, 28)},
      {"SELECT a FROM t GROUP BY 2.5",
       E("Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 2.5" + sel, 1, 26)},
      {"SELECT a FROM t GROUP BY a + 1", E("Expected end of statement but instead found +" + sel, 1, 28)},
      {"SELECT a FROM t GROUP BY UPPER(a)",
       E("Expected column name, or constant value but instead found UPPER" + sel, 1, 26)},
      {"SELECT a FROM t GROUP a", E("Expected BY but instead found a" + sel, 1, 23)},
      {"SELECT ? FROM t", E("Invalid expression ? found " + sel, 1, 8)},
      {"SELECT a FROM t GROUP BY a HAVING a = ?", E("Invalid expression ? found " + sel, 1, 39)},
      {"SELECT a FROM t WHERE SUM(a) > 1", E("Invalid expression SUM found " + sel, 1, 23)},
      {"SELECT * FROM t TOP x", E("Expected Integer but instead found x" + sel, 1, 21)},
      {"SELECT * FROM t TOP 99999999999", E("Expected Integer but instead found 99999999999" + sel, 1, 21)},
      {"SELECT * FROM t NOJOINOPTIMIZE TOP 1", E("Expected end of statement but instead found TOP" + sel, 1, 32)},
      {"SELECT * FROM t ENCRYPTED 'x'", E("Expected WITH but instead found 'x'" + sel, 1, 27)},
      {"SELECT * FROM t ENCRYPTED WITH pw", E("Expected String but instead found pw" + sel, 1, 32)},
      {"SELECT * FROM t LOCALE nowhere", E("Expected locale constant but instead found nowhere" + sel, 1, 24)},
      {"SELECT * FROM t LOCALE CODE 77777", E("Expected locale code but instead found 77777" + sel, 1, 29)},
      {"SELECT * FROM t AS", E("Missing table correlation name" + sel, 1, 19)},
      {"SELECT * FROM t AS 'x'", E("Expected table correlation name but instead found 'x'" + sel, 1, 20)},
      {"SELECT * FROM", E("Missing table name" + sel, 1, 14)},
      {"SELECT * FROM memory\\", E("Missing table name" + sel, 1, 22)},
      {"SELECT * FROM 't'", E("Expected table name but instead found 't'" + sel, 1, 15)},
      {"SELECT * FROM a JOIN b", E("Missing ON" + sel, 1, 23)},
      {"SELECT * FROM a LEFT b ON x", E("Expected JOIN but instead found b" + sel, 1, 22)},
      {"SELECT * FROM (a JOIN b ON a.x = b.x", E("Missing )" + sel, 1, 37)},
      {"SELECT * FROM ((a JOIN b ON a.x = b.x) WHERE", E("Expected ) but instead found WHERE" + sel, 1, 40)},
      {"SELECT a AS b.c FROM t", E("Expected column name but instead found b.c" + sel, 1, 13)},
      {"SELECT a AS 'x' FROM t", E("Expected column name but instead found 'x'" + sel, 1, 13)},
      {"SELECT SUM(SUM(a)) FROM t", E("Invalid nesting of aggregate functions" + sel, 1, 8)},
      {"SELECT 1 + MAX(COUNT(a)) FROM t", E("Invalid nesting of aggregate functions" + sel, 1, 8)},
      {"SELECT a + SUM(b) FROM t", E("Invalid use of non-aggregated column in expression" + sel, 1, 8)},
      {"SELECT SUM(b) * c FROM t", E("Invalid use of non-aggregated column in expression" + sel, 1, 17)},
      {"SELECT @IDENTITY", E("Expected @ but instead found IDENTITY" + sel, 1, 9)},
      {"SELECT @@x", E("Expected IDENTITY but instead found x" + sel, 1, 10)},
      {"SELECT @@IDENTITY FROM t", E("Expected end of statement but instead found FROM" + sel, 1, 19)},
      {"SELECT a FROM t WHERE b IN (SELECT c INTO x FROM u)", E("Invalid expression INTO found " + sel, 1, 38)},
      {"SELECT a FROM t WHERE b IN (SELECT c FROM u", E("Missing )" + sel, 1, 44)},
      {"SELECT a FROM t JOIN u ON b IN (SELECT c FROM v)", E("Invalid expression SELECT found " + sel, 1, 33)},
      {"SELECT a FROM t UNION INSERT INTO x", E("Expected SELECT but instead found INSERT in SQL statement", 1, 23)},
      {"SELECT a FROM t garbage more", E("Expected end of statement but instead found more" + sel, 1, 25)},
      {"SELECT a FROM t WHERE", E("Missing expression" + sel, 1, 22)},
      {"SELECT a FROM t WHERE a = 'open", E("Expected ' but instead found 'open" + sel, 1, 31)},
      {"SELECT a\nFROM t\n/* open", E("Expected / but instead found t\n/* open" + sel, 2, 6)},
      {"SELECT * FROM t ENCRYPTED WITH 'secret' LOCALE CODE 0",
       E("Expected end of statement but instead found LOCALE" + sel, 1, 41)},
      {"select a frm t", E("Expected FROM but instead found t" + sel, 1, 14)},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u) ORDER BY a DESC, 7 NOCASE TOP -1",
       E("Expected Integer but instead found -" + sel, 1, 76)},
  };
  TFakeDatabase db;
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the statement text is
  // printed because the expected string alone does not identify the case.
  for (const TErrorCase& c : cases)
    EXPECT_EQ(PrepareError(db, c.Text, false), "ERR " + c.Error) << c.Text;
}

TEST(SelectGrammar, WellFormedStatementsPrepare) {
  // These pin down what the grammar tolerates. Parsing stops at the semicolon, so the unclosed
  // quote after it does no harm. TOP may stand before ORDER BY, as here, or after it, as in the
  // clause test further down, but it has to come before NOJOINOPTIMIZE, and LOCALE before
  // ENCRYPTED; the reverse orders are among the malformed cases above.
  const char* texts[] = {
      "SELECT * FROM t",
      "SELECT * FROM t;",
      "SELECT * FROM t; this text belongs to the next statement 'unterminated",
      "(SELECT * FROM t)",
      "SELECT * FROM t TOP 1",
      "SELECT ALL a FROM t",
      "SELECT a, b c, d AS e, [f g], \"h\" FROM t",
      ("SELECT * FROM t TOP 5 LOCALE \"ANSI Standard\" ENCRYPTED WITH 'pw' NOJOINOPTIMIZE "
       "JOINOPTIMIZECOSTS"),
      "SELECT * FROM t LOCALE CODE 0",
      "SELECT * FROM t a EXCLUSIVE, u EXCLUSIVE",
      "SELECT * FROM ((a JOIN b ON a.x = b.x) JOIN c ON b.y = c.y)",
      "SELECT * FROM a RIGHT OUTER JOIN b EXCLUSIVE ON a.x = b.x INNER JOIN c ON c.z = ?",
      "SELECT a FROM t WHERE b IN (SELECT c FROM u WHERE d NOT IN (SELECT e FROM v))",
      "SELECT a FROM t UNION ALL (SELECT b FROM u) EXCEPT SELECT c FROM v TOP 2 ORDER BY 1",
      "SELECT @@IDENTITY",
      "SELECT COUNT(*), SUM(a) * 2 + MAX(b) FROM t",
      "SELECT a FROM t GROUP BY a, 1 HAVING COUNT(*) > 1 ORDER BY a ASCENDING, 1 DESCENDING",
      "SELECT * FROM \"c:\\data\\glac.dat\" g -- comment\n WHERE /* block */ g.x = 1",
  };
  TFakeDatabase db;
  // PrepareError yields no text for a statement that prepares, so a failure here shows the
  // unexpected error next to the statement.
  for (const char* text : texts) EXPECT_EQ(PrepareError(db, text, false), "") << text;
}

TEST(SelectGrammar, SelectListItemsBecomeResultFields) {
  TFakeDatabase db;
  // One item for each shape a select list can have: named with and without AS, aggregate over a
  // column, over all rows and over an expression, qualified star, plain expression, and aggregates
  // buried inside an expression.
  auto s = Prepared(db,
                    "SELECT a.code AS c, name nm, SUM(x), COUNT(*), b.*, qty * price total, "
                    "AVG(qty + 1), RUNSUM(b.v) + STDDEV(w) FROM gltran a, glac b");
  const TDataQuery& q = *s->Query;
  // The star of b.* stays a single field instead of being expanded, and the aggregates inside the
  // last item are kept in a separate list, so eight items give eight fields. ASSERT is needed
  // because the loop below indexes by position.
  ASSERT_EQ(q.ResultFields.size(), 8u);
  struct TItem {
    const char* Qualifier;
    const char* Column;
    const char* ResultName;
    // True when the item was written without a name; ResultName is then still blank.
    bool DefaultName;
    // Depends on the argument as well as on the outer form: AVG(qty + 1) is computed because it
    // aggregates an expression, while SUM(x) is not because it aggregates a bare column.
    bool Computed;
    // Set only when the aggregate is the whole item. The sum of RUNSUM and STDDEV has None here
    // and is recognised through HasAggregateInside instead.
    TAggregateKind Aggregate;
    // The source text without the result name, so "a.code AS c" leaves "a.code".
    const char* Text;
  };
  const TItem want[] = {
      {"a", "code", "c", false, false, TAggregateKind::None, "a.code"},
      {"", "name", "nm", false, false, TAggregateKind::None, "name"},
      {"", "x", "", true, false, TAggregateKind::Sum, "SUM(x)"},
      {"", "*", "", true, false, TAggregateKind::Count, "COUNT(*)"},
      {"b", "*", "", true, false, TAggregateKind::None, "b.*"},
      {"", "", "total", false, true, TAggregateKind::None, "qty * price"},
      {"", "", "", true, true, TAggregateKind::Avg, "AVG(qty + 1)"},
      {"", "", "", true, true, TAggregateKind::None, "RUNSUM(b.v) + STDDEV(w)"},
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    const TResultField& f = *q.ResultFields[i];
    EXPECT_EQ(f.TableQualifier, want[i].Qualifier) << i;
    EXPECT_EQ(f.ColumnName, want[i].Column) << i;
    EXPECT_EQ(f.ResultName, want[i].ResultName) << i;
    EXPECT_EQ(f.DefaultName, want[i].DefaultName) << i;
    EXPECT_EQ(f.Computed, want[i].Computed) << i;
    EXPECT_EQ(f.AggregateKind, want[i].Aggregate) << i;
    EXPECT_EQ(f.ColumnText, want[i].Text) << i;
  }
  EXPECT_TRUE(q.ResultFields[3]->CountsAllRows);
  EXPECT_TRUE(q.ResultFields[7]->HasAggregateInside);
  // Each aggregate inside the last item gets a hidden field of its own, in the order written:
  // RUNSUM(b.v) first, then STDDEV(w). AVG(qty + 1) adds none, since its visible field already
  // carries the aggregate.
  ASSERT_EQ(q.HiddenResultFields.size(), 2u);
  EXPECT_TRUE(q.HiddenResultFields[0]->HiddenAggregate);
  EXPECT_EQ(q.HiddenResultFields[0]->AggregateKind, TAggregateKind::RunSum);
  EXPECT_EQ(q.HiddenResultFields[0]->TableQualifier, "b");
  EXPECT_EQ(q.HiddenResultFields[0]->ColumnName, "v");
  EXPECT_EQ(q.HiddenResultFields[1]->AggregateKind, TAggregateKind::StdDev);
  EXPECT_TRUE(q.HasComputedColumns);
  EXPECT_TRUE(q.HasAggregateExpressions);
  EXPECT_TRUE(q.HasAvg);
  // RUNSUM and STDDEV occur only inside an expression here, so these two flags prove that nested
  // aggregates are counted too.
  EXPECT_TRUE(q.HasRunSum);
  EXPECT_TRUE(q.HasStdDev);
  EXPECT_TRUE(q.HasJoins);
  // SelectStar means that a lone, unqualified star is the entire select list. The qualified t.*
  // and a star followed by another column both leave it false, as the next lines show.
  EXPECT_FALSE(q.SelectStar);
  EXPECT_TRUE(Prepared(db, "SELECT * FROM t")->Query->SelectStar);
  EXPECT_FALSE(Prepared(db, "SELECT t.* FROM t")->Query->SelectStar);
  EXPECT_FALSE(Prepared(db, "SELECT *, a FROM t")->Query->SelectStar);
  EXPECT_TRUE(Prepared(db, "SELECT DISTINCT a FROM t")->Query->Distinct);
}

TEST(SelectGrammar, FromListGivesNumberedTablesAndJoins) {
  TFakeDatabase db;
  // Mixes explicit joins with a comma, since only the joins create join records: six tables but
  // four JoinExpressions, with z belonging to none.
  auto s = Prepared(db,
                    "SELECT * FROM gltran a LEFT JOIN glac b ON (a.glrecno = b.record) "
                    "RIGHT OUTER JOIN tax ON tax.r = a.r INNER JOIN u AS v EXCLUSIVE ON v.x = 1 "
                    "JOIN w ON w.x = 2, z");
  const TDataQuery& q = *s->Query;
  ASSERT_EQ(q.SourceTables.size(), 6u);
  const char* names[] = {"a", "b", "tax", "v", "w", "z"};
  for (size_t i = 0; i < 6; ++i) {
    // Table numbers start at 1 while the vector starts at 0, so the table at index 0 has number 1.
    EXPECT_EQ(q.SourceTables[i]->TableNumber, int16_t(i + 1));
    // A table without an alias is known by its own name, as tax, w and z are; "u AS v" is known as
    // v while its TableName stays u.
    EXPECT_EQ(q.SourceTables[i]->CorrelationName, names[i]);
    EXPECT_EQ(q.SourceTables[i]->DatabaseName, "c:\\data");
  }
  EXPECT_EQ(q.SourceTables[0]->TableName, "gltran");
  EXPECT_EQ(q.SourceTables[3]->TableName, "u");
  EXPECT_TRUE(q.SourceTables[3]->Exclusive);
  EXPECT_EQ(q.SourceTables[1]->Line, 1u);
  // The position is that of the table name, not of its alias: glac starts at column 34, b only at
  // column 39.
  EXPECT_EQ(q.SourceTables[1]->Column, 34u);
  ASSERT_EQ(q.JoinExpressions.size(), 4u);
  const TJoinKind kinds[] = {TJoinKind::LeftOuter, TJoinKind::RightOuter, TJoinKind::Inner,
                             TJoinKind::Inner};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(q.JoinExpressions[i]->JoinKind, kinds[i]);
    // Compared by address: a join refers to the very object held in SourceTables. Because the
    // joins here follow one another from the first table, join i brings in table i + 1.
    EXPECT_EQ(q.JoinExpressions[i]->JoinedTable, q.SourceTables[i + 1].get());
    EXPECT_NE(q.JoinExpressions[i]->Condition, nullptr);
  }
  EXPECT_TRUE(q.HasJoins);
  EXPECT_FALSE(Prepared(db, "SELECT * FROM t")->Query->HasJoins);
  // A comma creates no join record but still sets HasJoins, so an empty JoinExpressions does not
  // mean a single table.
  EXPECT_TRUE(Prepared(db, "SELECT * FROM t, u")->Query->HasJoins);
}

TEST(SelectGrammar, TableNamesResolveToDatabaseAndBareName) {
  struct TCase {
    const char* From;
    const char* Database;
    const char* Table;
    const char* Correlation;
  };
  // The last separator divides database from table: "C:/data/GLAC.DAT" becomes C:\data and GLAC,
  // with slashes turned into backslashes and the letter case kept. The .dat extension is dropped
  // in either case, but another one, as in glac.dbk, remains part of the name. A doubled backslash
  // before the name is collapsed, whereas the pair that opens a server path is kept. The memory
  // database is written "Memory" however it was typed, and a name without a path takes the
  // database's own directory.
  const TCase cases[] = {
      {"\"\\memory\\t1\"", "Memory", "t1", "t1"},
      {"memory\\t1", "Memory", "t1", "t1"},
      {"[MEMORY\\tmp]", "Memory", "tmp", "tmp"},
      {"\"C:/data/GLAC.DAT\"", "C:\\data", "GLAC", "GLAC"},
      {"\"c:\\other\\\\x.dat\" y", "c:\\other", "x", "y"},
      {"\"c:glac\"", "c:", "glac", "glac"},
      {"\"glac.dat\"", "c:\\data", "glac", "glac"},
      {"[glac.dbk]", "c:\\data", "glac.dbk", "glac.dbk"},
      {"\"\\\\server\\share\\ardata\"", "\\\\server\\share", "ardata", "ardata"},
  };
  TFakeDatabase db;
  for (const TCase& c : cases) {
    auto s = Prepared(db, std::string("SELECT * FROM ") + c.From);
    // ASSERT ends the whole test at the first case with a wrong table count, because element 0 is
    // read straight afterwards.
    ASSERT_EQ(s->Query->SourceTables.size(), 1u) << c.From;
    const TSourceTable& t = *s->Query->SourceTables[0];
    EXPECT_EQ(t.DatabaseName, c.Database) << c.From;
    EXPECT_EQ(t.TableName, c.Table) << c.From;
    EXPECT_EQ(t.CorrelationName, c.Correlation) << c.From;
  }
  // From here on a bare table name resolves to the memory database instead of the directory.
  db.Memory = true;
  EXPECT_EQ(Prepared(db, "SELECT * FROM t")->Query->SourceTables[0]->DatabaseName, "Memory");
}

TEST(SelectGrammar, ClausesFillTheirRecords) {
  TFakeDatabase db;
  auto s = Prepared(db,
                    "SELECT DISTINCT a, SUM(b) INTO \"\\Memory\\work1\" FROM t "
                    "WHERE a > 1 GROUP BY a, 2 HAVING SUM(b) > 0 "
                    "ORDER BY t.a DESC, 2, a ASC NOCASE TOP 10 ENCRYPTED WITH ''");
  const TDataQuery& q = *s->Query;
  // The INTO name is stored as written, leading backslash included; unlike a FROM name it is not
  // split into database and table here.
  EXPECT_EQ(q.TargetTableName, "\\Memory\\work1");
  EXPECT_TRUE(q.HasWhere);
  EXPECT_NE(q.WhereExpression, nullptr);
  EXPECT_TRUE(q.HasGroupBy);
  ASSERT_EQ(q.GroupByFields.size(), 2u);
  EXPECT_EQ(q.GroupByFields[0]->ColumnName, "a");
  // Zero marks an item given by name. An item given by position has its number from 1 on, so the
  // second item, "2", yields ColumnNumber 2 and keeps its text.
  EXPECT_EQ(q.GroupByFields[0]->ColumnNumber, 0);
  EXPECT_EQ(q.GroupByFields[1]->ColumnNumber, 2);
  EXPECT_EQ(q.GroupByFields[1]->ItemText, "2");
  EXPECT_TRUE(q.HasHaving);
  EXPECT_TRUE(q.HavingWritten);
  EXPECT_TRUE(q.HasOrderBy);
  // False because the ORDER BY was written by hand; the flag is set when preparation adds one
  // itself, as the IN sub-query test shows.
  EXPECT_FALSE(q.ImplicitOrderBy);
  ASSERT_EQ(q.OrderByFields.size(), 3u);
  EXPECT_EQ(q.OrderByFields[0]->TableQualifier, "t");
  EXPECT_EQ(q.OrderByFields[0]->ColumnName, "a");
  EXPECT_EQ(q.OrderByFields[0]->ItemText, "t.a");
  EXPECT_TRUE(q.OrderByFields[0]->Descending);
  EXPECT_EQ(q.OrderByFields[1]->ColumnNumber, 2);
  EXPECT_FALSE(q.OrderByFields[2]->Descending);
  // NOCASE is recorded once for the whole ORDER BY, although it is written after the last item.
  EXPECT_TRUE(q.OrderByNoCase);
  EXPECT_EQ(q.TopCount, 10);
  EXPECT_TRUE(q.EncryptionGiven);
  EXPECT_FALSE(q.Encrypted);
  // DISTINCT together with GROUP BY is dropped when prepared.
  EXPECT_FALSE(q.Distinct);
  EXPECT_EQ(s->TableName, "");

  auto f = Prepared(db, "SELECT * FROM t LOCALE CODE 0 ENCRYPTED WITH 'secret'");
  // Code 0 is an accepted locale, so a separate flag has to tell that the clause was written.
  EXPECT_TRUE(f->Query->LocaleGiven);
  EXPECT_TRUE(f->Query->Encrypted);
  EXPECT_EQ(f->Query->Password, "secret");
}

TEST(SelectGrammar, SetOperationsBecomeOperandQueries) {
  TFakeDatabase db;
  auto s = Prepared(db,
                    "SELECT a FROM t UNION SELECT b FROM u UNION ALL (SELECT c FROM v TOP 3) "
                    "INTERSECT DISTINCT SELECT d FROM w INTERSECT ALL SELECT e FROM x "
                    "EXCEPT SELECT f FROM y EXCEPT ALL SELECT g FROM z ORDER BY 1 DESC TOP 7");
  const TDataQuery& q = *s->Query;
  // The chain is stored flat: the first SELECT owns the other six in written order, however they
  // are bracketed. That order matters, because MergeSetQueries combines the operands from left to
  // right and reads each one's own SetOperation.
  ASSERT_EQ(q.SetQueries.size(), 6u);
  const TSetOperation ops[] = {TSetOperation::Union,     TSetOperation::UnionAll,
                               TSetOperation::Intersect, TSetOperation::IntersectAll,
                               TSetOperation::Except,    TSetOperation::ExceptAll};
  for (size_t i = 0; i < 6; ++i) {
    const TDataQuery& operand = *q.SetQueries[i];
    EXPECT_EQ(operand.SetOperation, ops[i]);
    EXPECT_EQ(operand.ParentQuery, &q);
    EXPECT_TRUE(operand.RequestLive);
    // The closing ORDER BY belongs to the combined result, so it is recorded on the first query
    // and not on the operand it happens to follow.
    EXPECT_FALSE(operand.HasOrderBy);
    EXPECT_EQ(operand.StatementKind, TStatementKind::Select);
  }
  EXPECT_TRUE(q.SetQueries[1]->Parenthesised);
  // Parentheses keep a TOP with its operand: TOP 3 limits only the SELECT from v, while the
  // unbracketed TOP 7 at the end goes to the first query and is applied after the merge.
  EXPECT_EQ(q.SetQueries[1]->TopCount, 3);
  EXPECT_EQ(q.SetQueries[1]->ResultFields[0]->ColumnName, "c");
  EXPECT_TRUE(q.HasOrderBy);
  EXPECT_TRUE(q.OrderByFields[0]->Descending);
  EXPECT_EQ(q.TopCount, 7);
  // None is what tells the first query apart from its operands, which each name the operation that
  // joins them to the rows before.
  EXPECT_EQ(q.SetOperation, TSetOperation::None);
  EXPECT_EQ(q.StatementText,
            "SELECT g FROM z ORDER BY 1 DESC TOP 7");  // the mark moved to the last operand
}

TEST(SelectGrammar, InSubQueriesParseThroughTheSelectGrammar) {
  TFakeDatabase db;
  auto s = Prepared(db,
                    "SELECT a FROM t WHERE b IN (SELECT c FROM u\r\n WHERE d NOT IN "
                    "(SELECT e FROM v ORDER BY e DESC)) AND f IN (1, 2)");
  const TDataQuery& q = *s->Query;
  // Only the direct child is listed: the SELECT from v hangs under the SELECT from u, and the
  // value list (1, 2) makes no sub-query at all.
  ASSERT_EQ(q.SubQueries.size(), 1u);
  const TDataQuery& sub = *q.SubQueries[0];
  EXPECT_EQ(sub.SubQueryRole, TSubQueryRole::In);
  EXPECT_TRUE(sub.RequestLive);
  EXPECT_EQ(sub.ParentQuery, &q);
  // A sub-query of IN without an ORDER BY is given one on its first column, stored just like a
  // written "ORDER BY 1": text "1", column number 1 and an integer constant as its expression. The
  // nested query has its own ORDER BY e DESC, which is left as it is.
  EXPECT_TRUE(sub.ImplicitOrderBy);
  ASSERT_EQ(sub.OrderByFields.size(), 1u);
  EXPECT_EQ(sub.OrderByFields[0]->ItemText, "1");
  EXPECT_EQ(sub.OrderByFields[0]->ColumnNumber, 1);
  EXPECT_EQ(sub.OrderByFields[0]->Expression->DataType, FLD_INTEGER);
  ASSERT_EQ(sub.SubQueries.size(), 1u);
  const TDataQuery& inner = *sub.SubQueries[0];
  EXPECT_FALSE(inner.ImplicitOrderBy);
  EXPECT_TRUE(inner.OrderByFields[0]->Descending);
  EXPECT_EQ(sub.SourceTables[0]->TableName, "u");
  EXPECT_EQ(inner.SourceTables[0]->TableName, "v");
  // Tables named inside a sub-query stay with that sub-query; the outer query sees only t.
  EXPECT_EQ(q.SourceTables.size(), 1u);
  // The IN node holds the tested value and the sub-query operand, whose owner is the sub-query
  // and whose text is the sub-query's own, line breaks removed.
  const TExpToken* in = q.WhereExpression->Left;
  // The WHERE is an AND of two tests, so its left operand is the first IN, the one with the
  // sub-query.
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Operator, OP_IN_SUBQUERY);
  ASSERT_EQ(in->Arguments.size(), 2u);
  EXPECT_EQ(in->Arguments[1]->Owner, &sub);
  // The statement mark moved to the nested query, and the outer sub-query's last token is
  // the nested one's ")".
  EXPECT_EQ(in->Arguments[1]->Text, "SELECT e FROM v ORDER BY e DESC)");
  // The nested query's own text stops before its closing parenthesis, unlike the operand text
  // checked just above.
  EXPECT_EQ(inner.StatementText, "SELECT e FROM v ORDER BY e DESC");
}

TEST(StatementDispatch, FirstKeywordsChooseTheKindAndTheStatementName) {
  struct TCase {
    const char* Text;
    TStatementKind Kind;
    const char* Name;
  };
  // The name is built from the leading keywords in upper case, however they were typed, and it is
  // what error messages end with. Line breaks are removed without putting a space in their place,
  // hence CREATENOCASE for the statement split over two lines. CREATE INDEX, CREATE UNIQUE and
  // CREATE NOCASE differ in name but share the kind CreateIndex.
  const TCase cases[] = {
      {"SELECT * FROM t", TStatementKind::Select, "SELECT SQL statement"},
      {"insert into t values (1)", TStatementKind::Insert, "INSERT SQL statement"},
      {"UPDATE t SET a = 1", TStatementKind::Update, "UPDATE SQL statement"},
      {"DELETE FROM t", TStatementKind::Delete, "DELETE SQL statement"},
      {"CREATE TABLE t (a INTEGER)", TStatementKind::CreateTable, "CREATE TABLE SQL statement"},
      {"ALTER TABLE t ADD b INTEGER", TStatementKind::AlterTable, "ALTER TABLE SQL statement"},
      {"EMPTY TABLE t", TStatementKind::EmptyTable, "EMPTY TABLE SQL statement"},
      {"OPTIMIZE TABLE t", TStatementKind::OptimizeTable, "OPTIMIZE TABLE SQL statement"},
      {"EXPORT TABLE t TO 'f.csv'", TStatementKind::ExportTable, "EXPORT TABLE SQL statement"},
      {"IMPORT TABLE t FROM 'f.csv'", TStatementKind::ImportTable, "IMPORT TABLE SQL statement"},
      {"VERIFY TABLE t", TStatementKind::VerifyTable, "VERIFY TABLE SQL statement"},
      {"REPAIR TABLE t", TStatementKind::RepairTable, "REPAIR TABLE SQL statement"},
      {"UPGRADE TABLE t", TStatementKind::UpgradeTable, "UPGRADE TABLE SQL statement"},
      {"DROP TABLE t", TStatementKind::DropTable, "DROP TABLE SQL statement"},
      {"RENAME TABLE t TO u", TStatementKind::RenameTable, "RENAME TABLE SQL statement"},
      {"CREATE INDEX i ON t (a)", TStatementKind::CreateIndex, "CREATE INDEX SQL statement"},
      {"create unique index i on t (a)", TStatementKind::CreateIndex,
       "CREATE UNIQUE SQL statement"},
      {"CREATE\r\nNOCASE INDEX i ON t (a)", TStatementKind::CreateIndex,
       "CREATENOCASE SQL statement"},
      {"DROP INDEX t.i", TStatementKind::DropIndex, "DROP INDEX SQL statement"},
      {"START TRANSACTION", TStatementKind::StartTransaction, "START TRANSACTION SQL statement"},
      {"ROLLBACK", TStatementKind::Rollback, "ROLLBACK SQL statement"},
      {"COMMIT", TStatementKind::Commit, "COMMIT SQL statement"},
  };
  TFakeDatabase db;
  for (const TCase& c : cases) {
    // A new statement for each case, so that a kind or name left by the previous one cannot
    // satisfy the checks.
    TQueryStatement s(&db);
    // Only the dispatch is looked at here: the kind's own grammar and preparation may refuse
    // the statement (no tables are described).
    try {
      s.Prepare(c.Text);
    } catch (const ETabraEngineError&) {
    }
    // These reads are valid after an exception because the kind and the name are settled by the
    // first keywords, before the rest of the statement is parsed.
    EXPECT_EQ(s.Query->StatementKind, c.Kind) << c.Text;
    EXPECT_EQ(s.Parser->ContextText, c.Name) << c.Text;
    // Parser and verifier each hold the name, so errors from either stage can end with the same
    // statement description.
    EXPECT_EQ(s.Verifier->ContextText, c.Name) << c.Text;
  }
  TQueryStatement unique(&db);
  try {
    unique.Prepare("CREATE UNIQUE NOCASE INDEX i ON t (a)");
  } catch (const ETabraEngineError&) {
  }
  EXPECT_TRUE(unique.Query->IndexUnique);
  // A second statement object, so that the unique flag set above cannot carry over into the check
  // that it is false.
  TQueryStatement nocase(&db);
  try {
    nocase.Prepare("CREATE NOCASE INDEX i ON t (a)");
  } catch (const ETabraEngineError&) {
  }
  EXPECT_TRUE(nocase.Query->IndexNoCase);
  EXPECT_FALSE(nocase.Query->IndexUnique);
}

TEST(SelectGrammar, NestingTooDeepIsRefusedNotOverflowed) {
  // With the loop below this opens 2001 nested SELECTs and closes none. The depth limit must be
  // hit on the way in; a parser that went on to the end of the text would report a different error
  // or run out of stack.
  std::string text = "SELECT a FROM t WHERE a IN (";
  for (int i = 0; i < 2000; ++i) text += "SELECT a FROM t WHERE a IN (";
  TFakeDatabase db;
  const std::string error = PrepareError(db, text, false);
  // Searching backwards from index 0 can only match at the very start, so this is a prefix test.
  // The line and column after the last bar are left open, since they depend on the depth at which
  // the parser gives up.
  EXPECT_EQ(error.rfind("ERR 11949|Expression too complex in SELECT SQL statement|", 0), 0u)
      << error;
}

}  // namespace
}  // namespace tb
