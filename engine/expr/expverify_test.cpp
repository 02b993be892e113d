/*
 * Checks how the expression verifier types, rewrites and refuses expression trees. Most tests hand
 * a text to one helper, which parses it, verifies the tree against a fixed column table, and
 * returns the tree with any engine error flattened to a string. The table-driven tests then
 * compare either the root's type, the error text with its position, or the printed shape of the
 * rewritten tree. Where the parser cannot produce the wanted tree, or state must change between
 * parsing and verifying, the test builds the tree or runs the steps itself. Custom functions live
 * in the global data engine, so their fixture registers them before parsing and clears them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/expr/expparser.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/testing/exptest_util.h"
#include "engine/expr/exptree.h"
#include "engine/expr/expverify.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

using exptest::ErrorParts;
using exptest::Shape;

// The columns every test resolves against: one per type the typing rules tell apart.
struct TColumnSpec {
  const char* Name;
  uint8_t Type;
  uint8_t SubType;
  // For strings the size counts one byte more than the text: a cast to VARCHAR(10) is expected to
  // give 11, so a size of 21 here means 20 characters.
  int32_t Size;
  uint8_t Scale;
};

// The order matters, because the resolver turns an entry's index into its field number: ID is the
// eleventh entry and Total the fifteenth, and two tests expect exactly 11 and 15. Append new
// columns at the end, or those numbers have to change too.
constexpr TColumnSpec kColumns[] = {
    {"Name", 1, 0, 21, 0},    {"Code", 1, 31, 11, 0},   {"Code20", 1, 31, 21, 0},
    {"Guid", 1, 50, 39, 0},   {"Wide", 1, 32, 21, 0},   {"Notes", 3, 22, 8, 0},
    {"Pic", 3, 26, 8, 0},     {"Data", 3, 0, 8, 0},     {"Paid", 4, 0, 2, 0},
    {"Qty", 5, 0, 2, 0},      {"ID", 6, 29, 4, 0},      {"Units", 6, 0, 4, 0},
    {"Amount", 7, 0, 8, 0},   {"Price", 7, 21, 8, 0},   {"Total", 8, 0, 34, 2},
    {"Raw", 9, 0, 16, 0},     {"VRaw", 15, 0, 16, 0},   {"Invoice", 2, 0, 4, 0},
    {"At", 10, 0, 4, 0},      {"Stamp", 11, 0, 8, 0},   {"Flags", 12, 0, 2, 0},
    {"Big", 18, 0, 8, 0},
};

int kSourceTag;  // the address stands for the cursor that supplies the columns

// Stands in for a cursor and also records how it was asked, so a test can pass its own instance
// and afterwards see how many lookups the verifier made and with which qualifier.
class TTestResolver : public TColumnResolver {
public:
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    // Counted before the search, so a lookup that finds nothing is recorded as well.
    ++Calls;
    // The qualifier is only recorded and never compared, so c.Total finds the same column as
    // Total.
    LastTableName = column.TableName;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      const TColumnSpec& c = kColumns[i];
      if (!SameText(c.Name, column.ColumnName)) continue;
      // Field numbers start at 1: Total sits at index 14 and gets 15.
      result.FieldNo = int16_t(i + 1);
      result.DataType = c.Type;
      result.SubType = c.SubType;
      result.ValueSize = c.Size;
      result.Scale = c.Scale;
      result.Source = &kSourceTag;
      return true;
    }
    // The result is left untouched here. The verifier turns this answer into "Expected column name
    // but instead found Nobody", placed at the column's own position.
    return false;
  }
  int Calls = 0;
  std::string LastTableName;
};

// An SQL statement's resolver; with `opens` it gives LASTAUTOINC a source table.
class TSqlResolver : public TTestResolver {
public:
  explicit TSqlResolver(bool opens) : opens_(opens) {}
  bool IsSqlStatement() const override { return true; }
  void* AddFunctionSourceTable(const std::string& tableName) override {
    // Without `opens` the call falls through to the base class, which leads to the "Source table
    // for LASTAUTOINC is not available" error that one test expects.
    if (!opens_) return TColumnResolver::AddFunctionSourceTable(tableName);
    Tables.push_back(tableName);
    // The address of the list serves as the source pointer. It differs from &kSourceTag, so a test
    // can tell a function's source from a column's, but it is the same for each table that is
    // added.
    return &Tables;
  }
  // Holds one entry per request in the order they came, which shows both the visiting order and
  // whether a second verification asks again.
  std::vector<std::string> Tables;

private:
  bool opens_;
};

// A filter text is parsed without aggregates, the star, parameters or qualified names. Texts such
// as COUNT(*) or c.Total therefore have to go through the SQL options below.
constexpr uint8_t kFilterOptions = AllowPredicates;
constexpr uint8_t kSqlOptions = AllowAggregates | AllowStar | AllowPredicates | AllowParameters |
                                AllowQualifiedNames;

// The tree is kept after a failed verification too, so test Error before trusting the types in it.
// An empty Error means that Verify returned normally.
struct TRun {
  TExpTreePtr Tree;
  std::string Error;  // "code|message|line|column" when verification failed
};

// Parses `text` as a filter (or as SQL) and verifies it.
TRun VerifyText(const std::string& text, bool asCondition = true, bool sql = false,
         TColumnResolver* resolver = nullptr) {
  // Used when the caller passes no resolver. It dies with this function, which is fine for the
  // returned tree: its nodes keep only &kSourceTag as their source, and that object is static.
  TTestResolver fallback;
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, sql);
  parser.SetText(text);
  // Loads the first token; ParseExpression starts from the current token and not from the
  // beginning of the text.
  parser.NextToken();
  TRun run;
  run.Tree = parser.ParseExpression(sql ? kSqlOptions : kFilterOptions);
  // Guards the test data itself. If the parser stopped early, only a prefix of the text would be
  // verified and a wrong case could pass unnoticed.
  EXPECT_EQ(parser.TokenKind, TK_END) << text;
  TExpressionVerifier verifier(nullptr);
  // The verifier gets the parser's error settings, so both report alike: filters fail with 10051
  // and "in filter expression", SQL texts with 11949 and "in SQL statement". The expected strings
  // in the tables below depend on this.
  verifier.ParseErrorCode = parser.ParseErrorCode;
  verifier.TableName = parser.TableName;
  verifier.DatabaseName = parser.DatabaseName;
  verifier.ContextText = parser.ContextText;
  verifier.SetColumnResolver(resolver ? resolver : &fallback);
  // Only engine errors become text. Any other exception leaves this function, and the REPEAT
  // overflow test relies on that to see EIntOverflow.
  try {
    verifier.Verify(*run.Tree, asCondition, true);
  } catch (const ETabraEngineError& e) {
    run.Error = ErrorParts(e);
  }
  return run;
}

// "type/subtype/size/scale" of a node.
std::string TypeOf(const TExpToken* node) {
  // A missing node gives a readable mismatch in the test output instead of a crash.
  if (!node) return "nil";
  return IntToStr(node->DataType) + "/" + IntToStr(node->SubType) + "/" +
         IntToStr(node->ValueSize) + "/" + IntToStr(node->Scale);
}

// The root's type after verification as an expression (no condition rewrite), or the error.
std::string ResultOf(const std::string& text, bool sql = true) {
  // SQL is the default here, so the expected errors carry 11949. The "ERR " prefix keeps an error
  // from ever being mistaken for a type string.
  TRun run = VerifyText(text, false, sql);
  return run.Error.empty() ? TypeOf(run.Tree.get()) : "ERR " + run.Error;
}

// The error of verifying a filter, or "ok".
std::string FilterError(const std::string& text, bool asCondition = true) {
  TRun run = VerifyText(text, asCondition);
  return run.Error.empty() ? "ok" : run.Error;
}

// What Expected means depends on the loop that reads it: a type or an "ERR" text for CheckResults,
// an error or "ok" for CheckFilterErrors, a printed tree in the rewrite test, and an argument's
// type in the EXTRACT test.
struct TCase {
  const char* Text;
  const char* Expected;
};

void CheckResults(std::initializer_list<TCase> cases) {
  // A failed row does not stop the loop, and the streamed text tells which row it was.
  for (const TCase& c : cases) EXPECT_EQ(ResultOf(c.Text), c.Expected) << c.Text;
}

void CheckFilterErrors(std::initializer_list<TCase> cases) {
  // Verifies with the condition rewrite switched on, so a bare Boolean or integer operand of AND,
  // OR or NOT is accepted in these rows.
  for (const TCase& c : cases) EXPECT_EQ(FilterError(c.Text), c.Expected) << c.Text;
}

// Every node below `node` names its operand-holder as Parent.
void ExpectParentLinks(const TExpToken* node) {
  if (!node) return;
  for (const TExpToken* child : {node->Left, node->Right}) {
    // A side can be missing, as the right side is for a unary operator, and an argument slot can
    // be null as well.
    if (!child) continue;
    EXPECT_EQ(child->Parent, node) << child->Text;
    ExpectParentLinks(child);
  }
  for (const TExpToken* child : node->Arguments) {
    if (!child) continue;
    EXPECT_EQ(child->Parent, node) << child->Text;
    ExpectParentLinks(child);
  }
}

// Computes the expected day number through the runtime library's calendar, so the date tests need
// no hard-coded day counts.
int32_t DayNumber(int year, int month, int day) {
  return DateTimeToTimeStamp(EncodeDate(year, month, day)).Date;
}

// --- Type lists --------------------------------------------------------------------------

TEST(ExpressionVerifier, TypeListsNameTheWordsOfBothSets) {
  // The wording rule under test: NULL comes first, two names are joined by a comma alone ("NULL,
  // Boolean"), and from three names on the last is introduced by "or" ("NULL, Date, Time, or
  // Timestamp"). An empty set still yields "NULL expression".
  const struct {
    const TTypeSet* Set;
    const char* Text;
  } cases[] = {
      {&tsNumeric, "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
                   "expression"},
      {&tsDateTime, "NULL, Date, Time, or Timestamp expression"},
      {&tsBoolean, "NULL, Boolean expression"},
      {&tsEmpty, "NULL expression"},
      {&tsBlob, "NULL, Memo, Graphic, or BLOB expression"},
      {&tsIntegral, "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression"},
      {&tsCondition, "NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression"},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeListText(*c.Set), c.Text);
}

// --- Result types of operators ---------------------------------------------------------------

TEST(ExpressionVerifier, DateAndTimeArithmeticResultTypes) {
  // Adding or subtracting a whole number keeps the date, time or timestamp type, on whichever side
  // of a plus the number stands. A difference of two dates or of two times is an Integer (6). As
  // soon as a Stamp is the left side of a difference with another moment, the result is a Float
  // (7), even when the right side is a plain date or time.
  CheckResults({
      {"Invoice - Invoice", "6/0/4/0"},
      {"Invoice + 1", "2/0/4/0"},
      {"1 + Invoice", "2/0/4/0"},
      {"Invoice - Qty", "2/0/4/0"},
      {"Invoice + Big", "2/0/4/0"},
      {"At - At", "6/0/4/0"},
      {"At + 1", "10/0/4/0"},
      {"Flags + At", "10/0/4/0"},
      {"At - Units", "10/0/4/0"},
      {"Stamp - Stamp", "7/0/8/0"},
      {"Stamp - Invoice", "7/0/8/0"},
      {"Stamp - At", "7/0/8/0"},
      {"Stamp - 1", "11/0/8/0"},
      {"1 + Stamp", "11/0/8/0"},
  });
}

TEST(ExpressionVerifier, NumericArithmeticResultTypes) {
  // Binary arithmetic widens 2-byte integers to Integer (6), and one LargeInt operand makes the
  // result LargeInt (18). BCD (8) wins over integers but gives way to Float (7). Dividing integers
  // yields Float, while Total / Qty stays BCD. The currency subtype 21 survives arithmetic,
  // whereas the AutoInc subtype 29 is dropped, as in ID + 1. Unary minus does not widen: -Qty
  // stays 5/0/2/0.
  CheckResults({
      {"Qty * Qty", "6/0/4/0"},
      {"Qty * Flags", "6/0/4/0"},
      {"Qty * Big", "18/0/8/0"},
      {"Big * Units", "18/0/8/0"},
      {"Qty * Amount", "7/0/8/0"},
      {"Qty * Total", "8/0/34/2"},
      {"Total * Amount", "7/0/8/0"},
      {"Price * 2", "7/21/8/0"},
      {"Qty / Qty", "7/0/8/0"},
      {"Big / Units", "7/0/8/0"},
      {"Total / Qty", "8/0/34/2"},
      {"Qty / Total", "8/0/34/2"},
      {"Amount / Total", "7/0/8/0"},
      {"Price / Total", "7/21/8/0"},
      {"Qty + Amount", "7/0/8/0"},
      {"Price - 1", "7/21/8/0"},
      {"ID + 1", "6/0/4/0"},
      {"Total + Total", "8/0/34/2"},
      {"Qty MOD 2", "6/0/4/0"},
      {"Big MOD 2", "18/0/8/0"},
      {"-Qty", "5/0/2/0"},
      {"-Price", "7/21/8/0"},
      {"+Total", "8/0/34/2"},
      {"NOT Paid", "4/0/2/0"},
      {"Qty = 1", "4/0/2/0"},
      {"Name <> 'x'", "4/0/2/0"},
      {"Paid AND Qty > 1", "4/0/2/0"},
  });
}

TEST(ExpressionVerifier, PredicatesAreBooleans) {
  // The operands may mix sizes and numeric kinds, such as 1 and 2.5 in one list or BCD and
  // currency as bounds, and the result is still the 2-byte Boolean.
  CheckResults({
      {"Name LIKE 'a%'", "4/0/2/0"},
      {"Notes NOT LIKE 'a!%' ESCAPE '!'", "4/0/2/0"},
      {"Qty BETWEEN 1 AND Big", "4/0/2/0"},
      {"Amount NOT BETWEEN Total AND Price", "4/0/2/0"},
      {"Code IN ('a', Guid, Name)", "4/0/2/0"},
      {"Units NOT IN (1, 2.5)", "4/0/2/0"},
      {"Name IS NULL", "4/0/2/0"},
  });
}

// An IN (SELECT ...) operand resolves through its sub-query statement (its Owner).
class TSubQueryResolver : public TColumnResolver {
public:
  explicit TSubQueryResolver(uint8_t resultType) : resultType_(resultType) {}
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    // Succeeds only when the token arrives with its Owner intact, so a verifier that asked with
    // some other token would fail the test.
    if (column.Owner != &kSourceTag) return false;
    result.DataType = resultType_;
    // Only type and size are filled in. The sizes match the usual ones: 21 for a string of 20
    // characters and 4 for an integer.
    result.ValueSize = resultType_ == FLD_STRING ? 21 : 4;
    return true;
  }

private:
  uint8_t resultType_;
};

TEST(ExpressionVerifier, InSubQueryComparesWithTheSubQueryResultColumn) {
  // The same tree is tried twice. An Integer result column can be compared with the tested 7, a
  // String one cannot, and the try block below sorts out which outcome belongs to which round.
  for (uint8_t resultType : {FLD_INTEGER, FLD_STRING}) {
    TExpTreePtr root(new TExpToken);
    root->Kind = EXP_EXTENDED;
    root->Operator = OP_NOT_IN_SUBQUERY;
    root->Text = "NOT IN";
    auto* tested = new TExpToken;
    // Each node is linked as soon as it is created, so the root's owner already covers it while
    // its fields are being filled.
    root->Arguments.push_back(tested);
    tested->Kind = EXP_CONSTANT;
    tested->Text = "7";
    tested->DataType = FLD_INTEGER;
    // Gives the constant its Integer size without writing a value; this test looks at types only.
    tested->SetValueSize(4);
    auto* subQuery = new TExpToken;
    root->Arguments.push_back(subQuery);
    subQuery->Kind = EXP_COLUMN;
    // This text is what the error message quotes after "instead found", and the line and column
    // set below become its "|1|14".
    subQuery->Text = "SELECT Name FROM t";
    subQuery->Owner = &kSourceTag;
    subQuery->Line = 1;
    subQuery->Column = 14;
    TSubQueryResolver resolver(resultType);
    TExpressionVerifier verifier(nullptr);
    verifier.ParseErrorCode = TABRA_SQLPARSE;
    verifier.ContextText = "SQL statement";
    verifier.SetColumnResolver(&resolver);
    try {
      verifier.Verify(*root, true, true);
      // Reached only when Verify did not throw, so it fails if the String round is accepted. The
      // check at the start of the handler does the reverse for the Integer round.
      EXPECT_EQ(resultType, FLD_INTEGER);
      EXPECT_EQ(TypeOf(root.get()), "4/0/2/0");
      EXPECT_EQ(subQuery->Parent, root.get());
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(resultType, FLD_STRING);
      EXPECT_EQ(ErrorParts(e),
                "11949|Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
                "Currency, Float, or BCD expression but instead found SELECT Name FROM t in SQL "
                "statement|1|14");
    }
  }
}

TEST(ExpressionVerifier, ConcatenationSizesAddUp) {
  // The sizes are added and one of the two extra bytes is taken off: Name + Code is 21 + 11 - 1 =
  // 31, and 'ab' with size 3 gives 21 + 3 - 1 = 23. A memo on either side makes the result a memo,
  // with 21 + 8 - 1 = 28.
  CheckResults({
      {"Name + Code", "1/0/31/0"},
      {"Name || 'ab'", "1/0/23/0"},
      {"Name + Notes", "3/22/28/0"},
      {"Notes + Name", "3/22/28/0"},
      {"Notes + Notes", "3/22/15/0"},
      {"CONCAT(Name, Code)", "1/0/31/0"},
      {"CONCAT(Name WITH Notes)", "3/22/28/0"},
  });
}

TEST(ExpressionVerifier, UntypedOperandTakesTheOtherOperandsType) {
  // The NULL first takes the other side's type and then the usual rule applies. NULL - Invoice
  // therefore counts as date minus date and gives an Integer, and Qty * NULL widens as Qty * Qty
  // does. With NULL on both sides there is no type to take, so arithmetic stays 0/0/0/0, while a
  // comparison is Boolean all the same.
  CheckResults({
      {"Name + NULL", "1/0/21/0"},
      {"Qty * NULL", "6/0/4/0"},
      {"NULL - Invoice", "6/0/4/0"},
      {"NULL + NULL", "0/0/0/0"},
      {"NULL = NULL", "4/0/2/0"},
  });
}

// --- Result types of functions ---------------------------------------------------------------

TEST(ExpressionVerifier, AggregateResultTypes) {
  // SUM widens to leave room for the total: 2-byte integers become Integer and 4-byte ones
  // LargeInt. MIN and MAX keep type and size but drop the AutoInc subtype, so MAX(ID) is 6/0. A
  // bare NULL makes SUM and MIN a Float. The accepted sets differ too: AVG takes dates where SUM
  // does not, and MAX takes strings but no memos.
  CheckResults({
      {"SUM(Units)", "18/0/8/0"},
      {"SUM(ID)", "18/0/8/0"},
      {"SUM(Qty)", "6/0/4/0"},
      {"SUM(Flags)", "6/0/4/0"},
      {"SUM(Big)", "18/0/8/0"},
      {"SUM(Amount)", "7/0/8/0"},
      {"RUNSUM(Price)", "7/21/8/0"},
      {"SUM(Total)", "8/0/34/2"},
      {"SUM(NULL)", "7/0/8/0"},
      {"AVG(Qty)", "6/0/4/0"},
      {"AVG(Invoice)", "2/0/4/0"},
      {"STDDEV(Qty)", "7/0/8/0"},
      {"COUNT(*)", "6/0/4/0"},
      {"COUNT(Name)", "6/0/4/0"},
      {"MAX(ID)", "6/0/4/0"},
      {"MIN(Code)", "1/31/11/0"},
      {"MAX(Total)", "8/0/34/2"},
      {"MIN(NULL)", "7/0/8/0"},
      {"SUM(Name)", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, "
                    "Currency, Float, or BCD expression but instead found Name in SQL "
                    "statement|1|5"},
      {"AVG(Paid)", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, "
                    "Currency, Float, BCD, Date, Time, or Timestamp expression but instead "
                    "found Paid in SQL statement|1|5"},
      {"MAX(Notes)", "ERR 11949|Expected NULL, FixedChar, GUID, String, SmallInt, Word, "
                     "AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
                     "Timestamp expression but instead found Notes in SQL statement|1|5"},
  });
}

TEST(ExpressionVerifier, StringFunctionResultTypes) {
  // Functions that return part of a text keep the size of their source as an upper bound. REPEAT
  // with a constant count is computed as (size - 1) * count + 1, so 'ab' three times is 2 * 3 + 1
  // = 7 and zero times is 1; with any other count the source size stays. The expected list in an
  // error depends on the operand: a wide string gets the plain string types, a number gets the
  // memo list.
  CheckResults({
      {"UPPER(Code)", "1/31/11/0"},
      {"LOWER(Notes)", "3/22/8/0"},
      {"SUBSTRING(Name FROM 2 FOR 3)", "1/0/21/0"},
      {"SUBSTRING(Name, Qty)", "1/0/21/0"},
      {"REPLACE('a' WITH 'b' IN Code)", "1/31/11/0"},
      {"POSITION('a' IN Name)", "6/0/4/0"},
      {"OCCURS('a', Notes)", "6/0/4/0"},
      {"TRIM(BOTH 'x' FROM Code)", "1/31/11/0"},
      {"ALLTRIM(Notes)", "3/22/8/0"},
      {"LTRIM(Guid)", "1/50/39/0"},
      {"LENGTH(Name)", "6/0/4/0"},
      {"LEFT(Name, 3)", "1/0/21/0"},
      {"RIGHT(Code FOR Big)", "1/31/11/0"},
      {"REPEAT('ab', 3)", "1/0/7/0"},
      {"REPEAT('ab' FOR 0)", "1/0/1/0"},
      {"REPEAT('ab', -2)", "1/0/3/0"},  // -2 is an operator, not a constant,
      {"REPEAT(Name, Qty)", "1/0/21/0"},
      {"UPPER(Qty)", "ERR 11949|Expected NULL, Memo expression but instead found Qty in SQL "
                     "statement|1|7"},
      {"UPPER(Wide)", "ERR 11949|Expected NULL, FixedChar, GUID, or String expression "
                      "but instead found Wide in SQL statement|1|7"},
      {"LEFT(Name, 'x')", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, or "
                          "LargeInt expression but instead found 'x' in SQL statement|1|12"},
  });
}

// A constant count whose result would pass a 32-bit size is refused at verification, as
// evaluation refuses it, instead of reserving a 2 GB value buffer for the node.
TEST(ExpressionVerifier, RepeatBeyondA32BitSizeIsRefusedWithoutReservingIt) {
  // The size would be 2 * 2000000000 + 1 = 4000000001, beyond 2147483647. The exception is not an
  // engine error, so VerifyText lets it through to this check.
  EXPECT_THROW(VerifyText("REPEAT('ab' FOR 2000000000)", false), EIntOverflow);
  TRun fits = VerifyText("REPEAT('ab' FOR 1000)", false);
  ASSERT_TRUE(fits.Error.empty()) << fits.Error;
  // 2 * 1000 + 1, by the same formula that overflows above.
  EXPECT_EQ(fits.Tree->ValueSize, 2001);
}

TEST(ExpressionVerifier, NumericAndDateFunctionResultTypes) {
  // ABS, ROUND and TRUNC keep their argument's type, so ABS(Qty) stays a 2-byte integer, whereas
  // MOD widens as the operator does. CEILING and FLOOR give LargeInt even for a BCD argument. The
  // number of places for ROUND has to be integral, so 1.5 is refused at its own position.
  CheckResults({
      {"EXTRACT(YEAR FROM Invoice)", "6/0/4/0"},
      {"EXTRACT(HOUR FROM Stamp)", "6/0/4/0"},
      {"HOURSFROMMSECS(Big)", "6/0/4/0"},
      {"ABS(Price)", "7/21/8/0"},
      {"ABS(Qty)", "5/0/2/0"},
      {"ROUND(Total, 1)", "8/0/34/2"},
      {"TRUNC(Amount TO 2)", "7/0/8/0"},
      {"MOD(Qty, Flags)", "6/0/4/0"},
      {"MOD(Big, 3)", "18/0/8/0"},
      {"SQRT(Qty)", "7/0/8/0"},
      {"COT(Total)", "7/0/8/0"},
      {"ATAN2(1, 2)", "7/0/8/0"},
      {"POWER(2 TO 3)", "7/0/8/0"},
      {"CEILING(Amount)", "18/0/8/0"},
      {"FLOOR(Total)", "18/0/8/0"},
      {"PI", "7/0/8/0"},
      {"RAND", "7/0/8/0"},
      {"RAND(RANGE 10)", "7/0/8/0"},
      {"SIGN(Amount)", "6/0/4/0"},
      {"CURRENT_DATE", "2/0/4/0"},
      {"CURRENT_TIMESTAMP()", "11/0/8/0"},
      {"TEXTSEARCH('abc' IN Notes)", "4/0/2/0"},
      {"TEXTOCCURS('a' IN Name)", "6/0/4/0"},
      {"ROUND(Amount, 1.5)", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, or "
                             "LargeInt expression but instead found 1.5 in SQL statement|1|15"},
      {"MOD(Amount, 2)", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, or "
                         "LargeInt expression but instead found Amount in SQL statement|1|5"},
      {"SIGN(Name)", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, "
                     "Currency, Float, or BCD expression but instead found Name in SQL "
                     "statement|1|6"},
  });
}

TEST(ExpressionVerifier, AlternativesTakeTheWidestArgument) {
  // The order of the arguments does not affect the size: Code and Code20 give 21 either way round.
  // The result also differs from arithmetic, since IF with Total and Amount stays BCD while Total
  // * Amount is Float. In a CASE the THEN values decide, so 'a' with size 2 and 'bcd' with size 4
  // give 4. When the alternatives are NULL throughout, the error points at the first of them, not
  // at the condition before it: column 10 in IF(Paid, NULL, NULL).
  CheckResults({
      {"COALESCE(Code, Code20)", "1/31/21/0"},
      {"COALESCE(Code20, Code)", "1/31/21/0"},
      {"COALESCE(NULL, Amount)", "7/0/8/0"},
      {"COALESCE(Qty, Units, Big)", "18/0/8/0"},
      {"IF(Paid, Qty, Big)", "18/0/8/0"},
      {"IF(Paid THEN Code ELSE Code20)", "1/31/21/0"},
      {"IF(Qty > 1, Total, Amount)", "8/0/34/2"},
      {"IFNULL(Qty, 1, 2)", "6/0/4/0"},
      {"NULLIF(Qty, 0)", "6/0/4/0"},
      {"CASE WHEN Paid THEN Code ELSE Code20 END", "1/31/21/0"},
      {"CASE Qty WHEN 1 THEN 'a' WHEN 2 THEN 'bcd' END", "1/0/4/0"},
      {"COALESCE(NULL, NULL)", "ERR 11949|At least one of the COALESCE expression arguments "
                               "must be a non-NULL value in SQL statement|1|10"},
      {"IF(Paid, NULL, NULL)", "ERR 11949|At least one of the IF expression arguments must be "
                               "a non-NULL value in SQL statement|1|10"},
      {"IFNULL(Qty, '', NULL)", "ERR 11949|At least one of the IFNULL expression arguments "
                                "must be a non-NULL value in SQL statement|1|13"},
      {"CASE WHEN Paid THEN NULL END", "ERR 11949|At least one of the CASE..THEN expression "
                                       "arguments must be a non-NULL value in SQL "
                                       "statement|1|21"},
      {"COALESCE(Name, Qty)", "ERR 11949|Expected NULL, FixedChar, GUID, String, Memo, or BLOB "
                              "expression but instead found Qty in SQL statement|1|16"},
      {"COALESCE(Notes, Qty)", "ERR 11949|Expected NULL, Memo expression but instead found "
                               "Qty in SQL statement|1|17"},
      {"COALESCE(Data, Name)", "ERR 11949|Expected NULL, Memo, Graphic, or BLOB expression but "
                               "instead found Name in SQL statement|1|16"},
      {"CASE WHEN Name THEN 1 END", "ERR 11949|Expected NULL, Boolean, SmallInt, Word, "
                                    "AutoInc, Integer, or LargeInt expression but instead found "
                                    "Name in SQL statement|1|11"},
      {"IF(Amount, 1, 2)", "ERR 11949|Expected NULL, Boolean, SmallInt, Word, AutoInc, "
                           "Integer, or LargeInt expression but instead found Amount in SQL "
                           "statement|1|4"},
  });
}

TEST(ExpressionVerifier, NullIfGetsOneBooleanScratchArgumentAlsoWhenVerifiedTwice) {
  // The text has two arguments; the third is added by the verifier, typed as Boolean and linked to
  // the function like a written one.
  TRun run = VerifyText("NULLIF(Qty, 0)", false);
  ASSERT_EQ(run.Error, "");
  TExpToken& root = *run.Tree;
  // Has to stop the test on failure, because the lines below index the third argument.
  ASSERT_EQ(root.Arguments.size(), 3u);
  EXPECT_EQ(TypeOf(root.Arguments[2]), "4/0/2/0");
  EXPECT_EQ(root.Arguments[2]->Parent, &root);
  TExpToken* scratch = root.Arguments[2];
  TTestResolver resolver;
  // A fresh verifier remembers nothing of the first pass, so it can only recognise the extra
  // argument from the tree itself.
  TExpressionVerifier verifier(nullptr);
  verifier.SetColumnResolver(&resolver);
  verifier.Verify(root, false, true);
  ASSERT_EQ(root.Arguments.size(), 3u);
  // The same node has to be there, not merely the same count: the second pass may neither append
  // another one nor replace it.
  EXPECT_EQ(root.Arguments[2], scratch);
}

// --- CAST ------------------------------------------------------------------------------------

TEST(ExpressionVerifier, CastTargetSizes) {
  // Text lengths gain one byte, so CHAR(512) becomes 513, but BYTES(16) and VARBINARY(512) keep
  // the stated length. DECIMAL takes 34 bytes whatever its precision, with the scale from the
  // second argument or 0 without one. FLOAT(10,2) ignores both numbers. A cast to MEMO carries the
  // size of its source, here 21 from Name.
  CheckResults({
      {"CAST(Qty AS CHAR(512))", "1/31/513/0"},
      {"CAST(Qty AS CHAR(1))", "1/31/2/0"},
      {"CAST(Name AS VARCHAR(10))", "1/0/11/0"},
      {"CAST(Qty AS DECIMAL(10,2))", "8/0/34/2"},
      {"CAST(Qty AS DECIMAL(10,4))", "8/0/34/4"},
      {"CAST(Name AS NUMERIC)", "8/0/34/0"},
      {"CAST(Qty AS INTEGER IDENTITY)", "6/29/4/0"},
      {"CAST(Qty AS INT)", "6/0/4/0"},
      {"CAST(Name AS GUID)", "1/50/39/0"},
      {"CAST(Name AS BYTES(16))", "9/0/16/0"},
      {"CAST(Name AS VARBINARY(512))", "15/0/512/0"},
      {"CAST(Stamp AS DATE)", "2/0/4/0"},
      {"CAST(Name AS TIME)", "10/0/4/0"},
      {"CAST(Invoice AS TIMESTAMP)", "11/0/8/0"},
      {"CAST(Notes AS BLOB)", "3/0/8/0"},
      {"CAST(Name AS MEMO)", "3/22/21/0"},
      {"CAST(Qty AS FLOAT(10,2))", "7/0/8/0"},
      {"CAST(Qty AS MONEY)", "7/21/8/0"},
      {"CAST(Name AS BOOLEAN)", "4/0/2/0"},
      {"CAST(Big AS SMALLINT)", "5/0/2/0"},
      {"CAST(Qty AS WORD)", "12/0/2/0"},
      {"CAST(Qty AS LARGEINT)", "18/0/8/0"},
      {"CAST(Invoice AS VARCHAR(20))", "1/0/21/0"},
      {"CAST(NULL AS WIDECHAR(10))", "1/32/11/0"},
      {"CAST('' AS DATE)", "2/0/4/0"},
  });
}

TEST(ExpressionVerifier, CastRulesAndLimits) {
  // Expected when the target type itself cannot be produced. Unlike the other source checks, this
  // message names the CAST node and its position instead of the argument.
  const std::string castable =
      "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, "
      "AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, "
      "or BLOB expression but instead found CAST in SQL statement";
  // A length has to be a constant from 1 to 512, and a breach is reported at the CAST itself
  // (1|1), also when a column stands in its place. A length of the wrong type is reported at the
  // argument instead, as with '5' at column 18, and so is a scale outside 0 to 4. The last rows
  // show that the accepted source types depend on the target: a time can be made from a timestamp
  // but not from a date.
  CheckResults({
      {"CAST(Qty AS CHAR(0))", "ERR 11949|Length argument must be greater than 0 and less than "
                               "or equal to 512 in SQL statement|1|1"},
      {"CAST(Qty AS CHAR(513))", "ERR 11949|Length argument must be greater than 0 and less "
                                 "than or equal to 512 in SQL statement|1|1"},
      {"CAST(Qty AS VARCHAR(65536))", "ERR 11949|Length argument must be greater than 0 and less "
                                   "than or equal to 512 in SQL statement|1|1"},
      {"CAST(Qty AS BYTES(513))", "ERR 11949|Length argument must be greater than 0 and less "
                                  "than or equal to 512 in SQL statement|1|1"},
      {"CAST(Qty AS CHAR(Qty))", "ERR 11949|Length argument must be greater than 0 and less "
                                 "than or equal to 512 in SQL statement|1|1"},
      {"CAST(Qty AS CHAR('5'))", "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, "
                                 "or LargeInt expression but instead found '5' in SQL "
                                 "statement|1|18"},
      {"CAST(Qty AS DECIMAL(10,5))", "ERR 11949|Scale argument must be an integer less than or "
                                     "equal to 4 but greater than or equal to 0 in SQL "
                                     "statement|1|24"},
      {"CAST(Qty AS DECIMAL(10, 255))", "ERR 11949|Scale argument must be an integer less "
                                        "than or equal to 4 but greater than or equal to 0 in "
                                        "SQL statement|1|25"},
      {"CAST(Invoice AS TIME)", "ERR 11949|Expected NULL, FixedChar, String, Bytes, VarBytes, "
                                "Time, or Timestamp expression but instead found Invoice in SQL "
                                "statement|1|6"},
      {"CAST(At AS DATE)", "ERR 11949|Expected NULL, FixedChar, String, Bytes, VarBytes, Date, "
                           "or Timestamp expression but instead found At in SQL statement|1|6"},
      {"CAST(Invoice AS INTEGER)", "ERR 11949|Expected NULL, FixedChar, String, Bytes, "
                                   "VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
                                   "LargeInt, Currency, Float, or BCD expression but instead "
                                   "found Invoice in SQL statement|1|6"},
      {"CAST(Notes AS INTEGER)", "ERR 11949|Expected NULL, FixedChar, String, Bytes, VarBytes, "
                                 "Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
                                 "Currency, Float, or BCD expression but instead found Notes in "
                                 "SQL statement|1|6"},
  });
  // The text above has fewer than 255 characters, so the cut leaves it whole. The same target is
  // accepted for a NULL source in the test before this one.
  EXPECT_EQ(ResultOf("CAST(Name AS WIDECHAR(10))"),
            "ERR 11949|" + castable.substr(0, 255) + "|1|1");
}

// --- Operand checks and messages -------------------------------------------------------------

TEST(ExpressionVerifier, OperandTypeErrorsNameTheOffendingNodeAndItsPosition) {
  // As a rule the left operand sets the expected types and the right one is blamed, but a left
  // operand that cannot take part at all is named itself, as in Paid + 1. A text that is no valid
  // date, such as month 13, stays a string and fails as one. Children are typed before their
  // parents, so in '2004-06-30' + 1 the literal is still a string when the plus is checked, and
  // the 1 is refused. The row with a line break shows that columns restart on each line. A bare
  // Amount passes, because Verify does not demand a Boolean root.
  CheckFilterErrors({
      {"Name + 1", "10051|Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but "
                   "instead found 1 in filter expression|1|8"},
      {"Invoice = '2004-13-01'", "10051|Expected NULL, Date, Time, or Timestamp expression but "
                                 "instead found '2004-13-01' in filter expression|1|11"},
      {"Data = 'x'", "10051|Expected NULL expression but instead found 'x' in filter "
                     "expression|1|8"},
      {"Pic <> Data", "10051|Expected NULL expression but instead found Data in filter "
                      "expression|1|8"},
      {"Invoice - Stamp", "10051|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or "
                          "Date expression but instead found Stamp in filter expression|1|11"},
      {"Stamp + Amount", "10051|Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt "
                         "expression but instead found Amount in filter expression|1|9"},
      {"Qty + 'a' = 1", "10051|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, "
                        "Currency, Float, BCD, Date, Time, or Timestamp expression but instead "
                        "found 'a' in filter expression|1|7"},
      {"Paid + 1 = 2", "10051|Expected NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, "
                       "Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, "
                       "or BLOB expression but instead found Paid in filter expression|1|1"},
      {"Raw = Name", "10051|Expected NULL, Bytes, or VarBytes expression but instead found Name "
                     "in filter expression|1|7"},
      {"Paid = Name", "10051|Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or "
                      "LargeInt expression but instead found Name in filter expression|1|8"},
      {"At = Invoice", "10051|Expected NULL, Time expression but instead found Invoice in "
                       "filter expression|1|6"},
      {"Qty IN (1, 'a')", "10051|Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, "
                          "LargeInt, Currency, Float, or BCD expression but instead found 'a' "
                          "in filter expression|1|12"},
      {"Invoice BETWEEN '2004-01-01' AND 'x'", "10051|Expected NULL, Date, Time, or Timestamp "
                                               "expression but instead found 'x' in filter "
                                               "expression|1|34"},
      {"Qty LIKE 'a%'", "10051|Expected NULL, Memo expression but instead found Qty in filter "
                        "expression|1|1"},
      {"Name LIKE 'a%' ESCAPE 1", "10051|Expected NULL, Memo expression but instead found 1 in "
                                  "filter expression|1|23"},
      {"Amount * Name > 1", "10051|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, "
                            "Currency, Float, or BCD expression but instead found Name in "
                            "filter expression|1|10"},
      {"Nobody = 1", "10051|Expected column name but instead found Nobody in filter "
                     "expression|1|1"},
      {"[No body] = 1", "10051|Expected column name but instead found [No body] in filter "
                        "expression|1|1"},
      {"TEXTSEARCH('a' IN 'b')", "10051|Expected column name but instead found 'b' in filter "
                                 "expression|1|19"},
      {"LASTAUTOINC(Name) > 0", "10051|Expected constant value but instead found Name in "
                                "filter expression|1|13"},
      {"EXTRACT(YEAR FROM Name) = 1", "10051|Expected NULL, Date, Time, or Timestamp "
                                      "expression but instead found Name in filter "
                                      "expression|1|19"},
      {"EXTRACT(DAY FROM 'soon') = 1", "10051|Expected NULL, Date, Time, or Timestamp "
                                       "expression but instead found 'soon' in filter "
                                       "expression|1|18"},
      {"Qty = 1 AND\r\n  Name + 1 = 'a'", "10051|Expected NULL, FixedChar, GUID, String, "
                                          "Memo, or BLOB expression but instead found 1 in "
                                          "filter expression|2|10"},
      {"Invoice = '2004-06-30' + 1", "10051|Expected NULL, FixedChar, GUID, String, Memo, or "
                                     "BLOB expression but instead found 1 in filter "
                                     "expression|1|26"},
      {"Amount", "ok"},
      {"Qty > 1 AND Name LIKE 'A%'", "ok"},
      {"Notes = 'x' AND Notes > Name", "ok"},
      {"Code = Guid AND Name = Notes", "ok"},
      {"Raw = VRaw AND Raw > Qty", "ok"},
      {"Qty = Price AND Paid = Big AND Total = Qty", "ok"},
      {"Data IS NULL AND Pic IS NOT NULL", "ok"},
      {"Invoice = Stamp AND Stamp >= Invoice", "ok"},
  });
}

TEST(ExpressionVerifier, WithoutConditionRewriteBareValuesAreNotBooleans) {
  // NOT and AND accept nothing but Booleans. With the rewrite on, Qty has already become a
  // comparison with TRUE by the time they are checked, which is why the last two lines pass.
  EXPECT_EQ(FilterError("NOT Qty", false),
            "10051|Expected NULL, Boolean expression but instead found Qty in filter "
            "expression|1|5");
  EXPECT_EQ(FilterError("Qty AND Paid", false),
            "10051|Expected NULL, Boolean expression but instead found Qty in filter "
            "expression|1|1");
  EXPECT_EQ(FilterError("Paid AND Qty", false),
            "10051|Expected NULL, Boolean expression but instead found Qty in filter "
            "expression|1|10");
  EXPECT_EQ(FilterError("NOT Qty"), "ok");
  EXPECT_EQ(FilterError("Paid AND Qty"), "ok");
}

TEST(ExpressionVerifier, NullPassesOnlyWhenAllowed) {
  // CheckType is called directly on a token made by hand, so the code, context and position in the
  // message are exactly those set here.
  TExpressionVerifier verifier(nullptr);
  verifier.ContextText = "SQL statement";
  verifier.ParseErrorCode = TABRA_SQLPARSE;
  TExpToken null;
  null.Kind = EXP_CONSTANT;
  null.IsNull = 1;
  null.Text = "NULL";
  null.Line = 3;
  null.Column = 7;
  EXPECT_NO_THROW(verifier.CheckType(null, tsBoolean, true));
  try {
    // The NULL is refused although the message still lists NULL among the expected types: the list
    // text does not depend on the flag.
    verifier.CheckType(null, tsBoolean, false);
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(ErrorParts(e),
              "11949|Expected NULL, Boolean expression but instead found NULL in SQL "
              "statement|3|7");
  }
  try {
    // A default token has neither text nor position, hence the double space after "found" and the
    // 0|0. The temporary lives until the call is over, which is as long as the verifier needs it.
    verifier.CheckColumnOrConstant(*std::make_unique<TExpToken>());
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(ErrorParts(e),
              "11949|Expected column name, or constant value but instead found  in SQL "
              "statement|0|0");
  }
}

TEST(ExpressionVerifier, FilterErrorCarriesTableAndDatabase) {
  // Makes sure that the text really fails before the steps are repeated by hand. They are repeated
  // because TRun keeps only the flattened error and not the exception with its table and database.
  TRun run = VerifyText("Name + 1");
  ASSERT_NE(run.Error, "");
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("Name + 1");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(kFilterOptions);
  TTestResolver resolver;
  TExpressionVerifier verifier(nullptr);
  verifier.ParseErrorCode = TABRA_INVALIDFILTER;
  // These names appear in no expression; the verifier has to copy them from its own fields into
  // the error's context.
  verifier.TableName = "customer";
  verifier.DatabaseName = "db";
  verifier.ContextText = "filter expression";
  verifier.SetColumnResolver(&resolver);
  try {
    verifier.Verify(*tree, true, true);
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_INVALIDFILTER);
    EXPECT_EQ(e.Context().Items.Table, "customer");
    EXPECT_EQ(e.Context().Items.Database, "db");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(e.what()).rfind("TABRA Engine Error # 10051 ", 0), 0u) << e.what();
  }
}

// --- Condition rewrite -----------------------------------------------------------------------

TEST(ExpressionVerifier, BareBooleanAndIntegralConditionsCompareWithTrue) {
  // Shapes are printed operator first, functions as a number with their arguments in brackets, and
  // constants with a letter for their type, so b:1 is TRUE. Only operands in condition position
  // are rewritten: the root and what stands under AND, OR and NOT. The Paid inside IF(Paid, Qty,
  // 0) stays bare, an existing comparison is left alone, and neither a Float column nor the
  // arithmetic in Qty + 1 is compared with TRUE.
  const TCase cases[] = {
      {"Paid", "(= Paid b:1)"},
      {"NOT Paid", "(NOT (= Paid b:1))"},
      {"Units", "(= Units b:1)"},
      {"Paid AND Qty", "(AND (= Paid b:1) (= Qty b:1))"},
      {"Paid OR Qty > 1", "(OR (= Paid b:1) (> Qty i:1))"},
      {"NOT (Flags OR Big)", "(NOT (OR (= Flags b:1) (= Big b:1)))"},
      {"TRUE", "(= b:1 b:1)"},
      {"CAST(Name AS BOOLEAN)", "(= 50[Name] b:1)"},
      {"IF(Paid, Qty, 0)", "(= 67[Paid Qty i:0] b:1)"},
      {"COALESCE(Qty, 1) AND IFNULL(Paid, Paid, TRUE)",
       "(AND (= 68[Qty i:1] b:1) (= 69[Paid Paid b:1] b:1))"},
      {"TEXTSEARCH('a' IN Notes)", "(= 94[s'a' Notes] b:1)"},
      {"CASE WHEN Paid THEN TRUE ELSE FALSE END", "(= 106[107[Paid] 108[b:1 b:0]] b:1)"},
      {"Qty > 1", "(> Qty i:1)"},
      {"Amount", "Amount"},
      {"Qty + 1", "(+ Qty i:1)"},
      {"UPPER(Name) = 'A'", "(= 31[Name] s'A')"},
  };
  for (const TCase& c : cases) {
    TRun run = VerifyText(c.Text, true);
    EXPECT_EQ(run.Error, "") << c.Text;
    EXPECT_EQ(Shape(run.Tree.get()), c.Expected) << c.Text;
    ExpectParentLinks(run.Tree.get());
    // The rewrite changes the root in place, so the pointer held by the run still owns the whole
    // tree and the root has no parent.
    EXPECT_EQ(run.Tree->Parent, nullptr);
  }
  TRun plain = VerifyText("Paid", false);
  EXPECT_EQ(Shape(plain.Tree.get()), "Paid");
}

TEST(ExpressionVerifier, RewrittenNodeIsABooleanComparisonWithTheColumnMovedLeft) {
  TRun run = VerifyText("ID", true);
  // The node object that was the column is now the comparison, and the column's data sits in a new
  // node on its left. The checks below therefore look at both: nothing of the column may linger in
  // the root, and nothing may be lost in the copy.
  ASSERT_EQ(run.Error, "");
  const TExpToken& root = *run.Tree;
  EXPECT_EQ(root.Kind, EXP_BINARY);
  EXPECT_EQ(root.Operator, OP_EQUAL);
  EXPECT_EQ(root.Text, "=");
  // The AutoInc subtype stays with the column: the comparison is a plain Boolean.
  EXPECT_EQ(TypeOf(&root), "4/0/2/0");
  EXPECT_TRUE(root.ColumnName.empty());
  EXPECT_EQ(root.Source, nullptr);
  EXPECT_EQ(root.Line, 1u);
  EXPECT_EQ(root.Column, 1u);
  ASSERT_NE(root.Left, nullptr);
  EXPECT_EQ(root.Left->Kind, EXP_COLUMN);
  EXPECT_EQ(root.Left->ColumnName, "ID");
  // ID is the eleventh entry of kColumns.
  EXPECT_EQ(root.Left->FieldNo, 11);
  EXPECT_EQ(root.Left->Source, &kSourceTag);
  EXPECT_EQ(TypeOf(root.Left), "6/29/4/0");
  EXPECT_EQ(root.Left->Column, 1u);
  ASSERT_NE(root.Right, nullptr);
  EXPECT_EQ(root.Right->Kind, EXP_CONSTANT);
  EXPECT_EQ(root.Right->Text, "TRUE");
  EXPECT_EQ(TypeOf(root.Right), "4/0/2/0");
  uint16_t truth = 0;
  // A Boolean value takes two bytes, so it is copied into a 16-bit integer; TRUE is stored as 1.
  std::memcpy(&truth, root.Right->ValueData(), 2);
  EXPECT_EQ(truth, 1);

  // The filter's own check of the root passes.
  TExpressionVerifier verifier(nullptr);
  // Passes with NULL disallowed, which a bare ID column could not do since it is an Integer.
  EXPECT_NO_THROW(verifier.CheckType(root, tsBoolean, false));

  // A rewritten function keeps its arguments, which now hang under the moved copy.
  TRun cast = VerifyText("CAST(Qty AS INTEGER)", true);
  ASSERT_EQ(cast.Error, "");
  ExpectParentLinks(cast.Tree.get());
  // When the function moves to the left side its arguments have to be pointed at the new node,
  // otherwise their Parent would still be the comparison.
  EXPECT_EQ(cast.Tree->Left->Arguments[0]->Parent, cast.Tree->Left);
}

// --- Date and time literals ------------------------------------------------------------------

TEST(ExpressionVerifier, DateAndTimeLiteralsBecomeConstantsOfTheColumnsType) {
  // Times are counted in milliseconds since midnight: 10:30 is 10 * 3600000 + 30 * 60000 =
  // 37800000, and 10:30:15.250 PM is 22:30:15.250 or 81015250. A timestamp is the day number times
  // 86400000 plus that count, so one without a time part is an exact multiple.
  const struct {
    const char* Text;
    bool LeftSide;        // the literal is the comparison's left operand
    const char* Type;     // of the converted literal
    int64_t Value;        // day number, milliseconds, or timestamp milliseconds
  } cases[] = {
      {"Invoice < '2004-06-30'", false, "2/0/4/0", DayNumber(2004, 6, 30)},
      {"'2004-6-3' = Invoice", true, "2/0/4/0", DayNumber(2004, 6, 3)},
      {"At = '10:30'", false, "10/0/4/0", 37800000},
      {"At > '10:30:15.250 PM'", false, "10/0/4/0", 81015250},
      {"Stamp > '2004-06-30 10:30'", false, "11/0/8/0",
       int64_t(DayNumber(2004, 6, 30)) * 86400000 + 37800000},
      {"Stamp >= '2004-06-30'", false, "11/0/8/0", int64_t(DayNumber(2004, 6, 30)) * 86400000},
  };
  for (const auto& c : cases) {
    TRun run = VerifyText(c.Text, true);
    ASSERT_EQ(run.Error, "") << c.Text;
    const TExpToken* literal = c.LeftSide ? run.Tree->Left : run.Tree->Right;
    EXPECT_EQ(TypeOf(literal), c.Type) << c.Text;
    EXPECT_EQ(literal->Kind, EXP_CONSTANT);
    int64_t value = 0;
    // Timestamps are stored as an 8-byte floating-point number, dates and times as a 4-byte
    // integer. The buffer has to be read with the matching type before the two can be compared as
    // one kind of value.
    if (literal->DataType == 11) {
      double ms;
      std::memcpy(&ms, literal->ValueData(), 8);
      value = int64_t(ms);
    } else {
      int32_t v;
      std::memcpy(&v, literal->ValueData(), 4);
      value = v;
    }
    EXPECT_EQ(value, c.Value) << c.Text;
  }
}

TEST(ExpressionVerifier, DateLiteralsInListsAlternativesAndArithmetic) {
  TRun in = VerifyText("Invoice IN ('2004-01-01', '2004-01-02')", true);
  ASSERT_EQ(in.Error, "");
  // Argument 0 is the tested column, so the list entries start at 1. Each of them is converted,
  // not just the first.
  EXPECT_EQ(TypeOf(in.Tree->Arguments[1]), "2/0/4/0");
  EXPECT_EQ(TypeOf(in.Tree->Arguments[2]), "2/0/4/0");

  TRun coalesce = VerifyText("COALESCE(Stamp, '2004-01-01 08:00') > Stamp", true);
  ASSERT_EQ(coalesce.Error, "");
  // Inside COALESCE the literal takes the type of the other alternative, before the comparison
  // around it is looked at.
  EXPECT_EQ(TypeOf(coalesce.Tree->Left->Arguments[1]), "11/0/8/0");

  TRun sum = VerifyText("Invoice + 1 = '2004-01-02'", true);
  ASSERT_EQ(sum.Error, "");
  // The other side need not be a column: Invoice + 1 is a date expression, and that is enough to
  // convert the literal.
  EXPECT_EQ(TypeOf(sum.Tree->Right), "2/0/4/0");

  // A date text does not fit a time column, so it stays a string and the comparison fails with the
  // general date and time list.
  EXPECT_EQ(FilterError("At = '2004-06-30'"),
            "10051|Expected NULL, Date, Time, or Timestamp expression but instead found "
            "'2004-06-30' in filter expression|1|6");
  // A literal never becomes a date against another literal or a string column.
  TRun strings = VerifyText("Name = '2004-06-30'", true);
  // Ten characters and the extra byte make 11; type 1 shows that it is still a string.
  EXPECT_EQ(TypeOf(strings.Tree->Right), "1/0/11/0");
}

TEST(ExpressionVerifier, ExtractConvertsItsLiteralToADateATimeOrATimestamp) {
  // EXTRACT has no second operand from which a type could be taken, so the form of the text
  // decides: a time alone, a date with a time, or a date alone.
  const TCase cases[] = {
      {"EXTRACT(HOUR FROM '10:30')", "10/0/4/0"},
      {"EXTRACT(YEAR FROM '2004-06-30 10:30')", "11/0/8/0"},
      {"EXTRACT(YEAR FROM '2004-06-30')", "2/0/4/0"},
  };
  for (const TCase& c : cases) {
    TRun run = VerifyText(c.Text, false, true);
    ASSERT_EQ(run.Error, "") << c.Text;
    EXPECT_EQ(TypeOf(run.Tree.get()), "6/0/4/0");
    EXPECT_EQ(TypeOf(run.Tree->Arguments[0]), c.Expected) << c.Text;
  }
}

// --- Resolver, LASTAUTOINC and custom functions ----------------------------------------------

TEST(ExpressionVerifier, ResolverSeesQualifierAndFillsTheNode) {
  TTestResolver resolver;
  TRun run = VerifyText("c.Total > 1 AND COUNT(*) > 0", false, true, &resolver);
  ASSERT_EQ(run.Error, "");
  EXPECT_EQ(resolver.Calls, 1);  // never for "*"
  EXPECT_EQ(resolver.LastTableName, "c");
  // From the root AND to the greater-than comparison and on to the column. No rewrite is asked
  // for, so the parsed shape is unchanged.
  const TExpToken& total = *run.Tree->Left->Left;
  EXPECT_EQ(total.FieldNo, 15);
  EXPECT_EQ(total.Source, &kSourceTag);
  EXPECT_EQ(TypeOf(&total), "8/0/34/2");
}

TEST(ExpressionVerifier, WithoutResolverColumnsStayUntyped) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("Anything = 1 AND Other > 'x'");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(kFilterOptions);
  // No resolver is set, so column names are not looked up. The untyped columns then pass the
  // operand checks as a NULL would, and the comparisons still become Boolean.
  TExpressionVerifier verifier(nullptr);
  EXPECT_NO_THROW(verifier.Verify(*tree, true, true));
  EXPECT_EQ(tree->Left->Left->DataType, 0);
  EXPECT_EQ(TypeOf(tree.get()), "4/0/2/0");
}

TEST(ExpressionVerifier, LastAutoIncInAFilterHasNoSourceTable) {
  for (const char* text : {"LASTAUTOINC('customer') > 0", "IDENT_CURRENT('customer') > 0"}) {
    TRun run = VerifyText(text, true);
    ASSERT_EQ(run.Error, "") << text;
    EXPECT_EQ(TypeOf(run.Tree->Left), "6/0/4/0");
    // The resolver used for filters does not override IsSqlStatement, so no source table is
    // requested and the pointer stays null.
    EXPECT_EQ(run.Tree->Left->Source, nullptr);
  }
}

TEST(ExpressionVerifier, LastAutoIncInSqlIsRefusedUntilTheStatementOpensSourceTables) {
  TSqlResolver refusing(false);
  TRun refused = VerifyText("LASTAUTOINC('customer') + 1", false, true, &refusing);
  EXPECT_EQ(refused.Error,
            "11949|Source table for LASTAUTOINC is not available in SQL statement|1|1");

  TSqlResolver opening(true);
  TRun run = VerifyText("IDENT_CURRENT('orders') + LASTAUTOINC('c:\\data\\items')", false, true,
                 &opening);
  ASSERT_EQ(run.Error, "");
  // The left operand is visited first, and the path reaches the resolver exactly as it was written
  // in the literal.
  EXPECT_EQ(opening.Tables, (std::vector<std::string>{"orders", "c:\\data\\items"}));
  EXPECT_EQ(run.Tree->Left->Source, &opening.Tables);
  // A second verification keeps the source tables it made.
  TExpressionVerifier verifier(nullptr);
  verifier.SetColumnResolver(&opening);
  verifier.Verify(*run.Tree, false, true);
  EXPECT_EQ(opening.Tables.size(), 2u);
}

// The functions must be registered before a text is parsed, since the parser looks up the names.
// The list belongs to the shared engine, which is why it is emptied after each test.
class CustomFunctionVerify : public ::testing::Test {
protected:
  void SetUp() override {
    // TaxOf returns a Float and takes a Float and a string; IsOk below returns a Boolean and takes
    // an Integer.
    TCustomFunctionDef tax;
    tax.Name = "TaxOf";
    tax.ResultType = 7;
    tax.ParamCount = 2;
    tax.ParamTypes[0] = 7;
    tax.ParamTypes[1] = 1;
    TCustomFunctionDef ok;
    ok.Name = "IsOk";
    ok.ResultType = 4;
    ok.ParamCount = 1;
    ok.ParamTypes[0] = 6;
    // Replaces the whole list, so nothing registered earlier can influence these tests.
    GetDataEngine().CustomFunctions = {tax, ok};
  }
  void TearDown() override { GetDataEngine().CustomFunctions.clear(); }
};

TEST_F(CustomFunctionVerify, ArgumentsAreCheckedAgainstTheDeclaredParameters) {
  // Parameters are checked by family and not by exact type: a Float parameter takes Qty * 2, a
  // string parameter takes a memo, and NULL fits too. The name is matched without regard to case.
  EXPECT_EQ(ResultOf("TAXOF(Amount, Name)"), "7/0/8/0");
  EXPECT_EQ(ResultOf("taxof(Qty * 2, Notes)"), "7/0/8/0");
  EXPECT_EQ(ResultOf("TaxOf(NULL, Code)"), "7/0/8/0");
  EXPECT_EQ(ResultOf("TaxOf(Name, Name)"),
            "ERR 11949|Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, "
            "Float, or BCD expression but instead found Name in SQL statement|1|7");
  EXPECT_EQ(ResultOf("TaxOf(1, Qty)"),
            "ERR 11949|Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but "
            "instead found Qty in SQL statement|1|10");
  TRun run = VerifyText("IsOk(Qty) AND IsOk(1)", true);
  ASSERT_EQ(run.Error, "");
  // A custom function with a Boolean result is compared with TRUE in condition position just like
  // a built-in one.
  EXPECT_EQ(Shape(run.Tree.get()), "(AND (= 98[Qty] b:1) (= 98[i:1] b:1))");
}

TEST_F(CustomFunctionVerify, AFunctionUnregisteredAfterParsingIsRefused) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  parser.SetText("1 + TaxOf(1, 'a')");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(kSqlOptions);
  // Has to come after parsing, while the function was still known, and before Verify. The tree
  // then holds a call that the engine can no longer look up.
  GetDataEngine().CustomFunctions.clear();
  TExpressionVerifier verifier(nullptr);
  verifier.ParseErrorCode = TABRA_SQLPARSE;
  verifier.ContextText = "SQL statement";
  try {
    verifier.Verify(*tree, false, true);
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(ErrorParts(e),
              "11949|Expected function name but instead found TaxOf in SQL statement|1|5");
  }
}

// --- Helpers for the preparation and optimisation layers -------------------------------------

TEST(ExpressionVerifier, CaseAndTextSearchFunctionTests) {
  TRun upper = VerifyText(
      "UPPER(Name) = 'A' AND LOWER(Name || 'x') = 'b' AND TEXTSEARCH('a' IN Notes)");
  ASSERT_EQ(upper.Error, "");
  // The parse is (A AND B) AND C, so two steps to the left lead to the first comparison and a
  // third one to UPPER.
  const TExpToken* first = upper.Tree->Left->Left->Left;
  const TExpToken* second = upper.Tree->Left->Right->Left;
  // TEXTSEARCH stands one level deeper than it was written, because the condition rewrite wrapped
  // it in a comparison with TRUE. Without the rewrite this path would lead to its operand side,
  // which a function does not have.
  const TExpToken* search = upper.Tree->Right->Left;
  EXPECT_TRUE(IsCaseFunction(*first));
  EXPECT_TRUE(IsCaseFunctionOfColumn(*first));
  EXPECT_TRUE(IsCaseFunction(*second));
  // LOWER works on a concatenation here, so it is a case function but not one applied directly to
  // a column.
  EXPECT_FALSE(IsCaseFunctionOfColumn(*second));
  EXPECT_FALSE(IsCaseFunction(*search));
  EXPECT_TRUE(IsTextSearchFunction(*search));
  EXPECT_FALSE(IsTextSearchFunction(*first));
}

TEST(ExpressionVerifier, LastPositionIsTheRightMostOperandToken) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("a + (b *\n   c) - -d");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(kFilterOptions);
  // The search passes through the unary minus to its operand, so the answer is the token d and not
  // an operator.
  const TExpToken& last = LastPositionOf(*tree);
  EXPECT_EQ(last.ColumnName, "d");
  EXPECT_EQ(last.Line, 2u);
  // For the left subtree alone the last token is c, although it was written inside parentheses and
  // on the second line.
  EXPECT_EQ(LastPositionOf(*tree->Left).ColumnName, "c");
  // Equal positions: the right operand's node.
  TExpToken left, right, op;
  op.Kind = EXP_BINARY;
  op.Left = &left;
  op.Right = &right;
  EXPECT_EQ(&LastPositionOf(op), &right);
}

// --- Malformed trees -------------------------------------------------------------------------

// Builds a node of the given shape; the tree owns it once linked.
TExpToken* NewNode(uint8_t kind, uint8_t op, const char* text, uint32_t column) {
  TExpToken* node = new TExpToken;
  node->Kind = kind;
  node->Operator = op;
  node->Text = text;
  node->Line = 1;
  node->Column = column;
  return node;
}

std::string VerifyTree(TExpToken* root) {
  // Takes ownership at once, so the tree is freed whether Verify returns or throws. The caller
  // must not touch the root afterwards.
  TExpTreePtr owner(root);
  TExpressionVerifier verifier(nullptr);
  verifier.ParseErrorCode = TABRA_INVALIDFILTER;
  verifier.ContextText = "filter expression";
  try {
    verifier.Verify(*owner, true, true);
    return "ok";
  } catch (const ETabraEngineError& e) {
    return ErrorParts(e);
  }
}

TEST(ExpressionVerifier, MalformedTreesAreRefusedWithPositions) {
  {
    // An AND without its right side. In these messages the part after "found" is empty, hence the
    // two spaces, and the position is that of the damaged node itself.
    TExpToken* root = NewNode(EXP_BINARY, OP_AND, "AND", 5);
    root->Left = NewNode(EXP_CONSTANT, 0, "TRUE", 1);
    EXPECT_EQ(VerifyTree(root), "10051|Invalid expression AND found  in filter expression|1|5");
  }
  {
    // The operand is present, but 0 is not an operator that a unary node can have.
    TExpToken* root = NewNode(EXP_UNARY, 0, "?", 3);
    root->Left = NewNode(EXP_CONSTANT, 0, "1", 4);
    EXPECT_EQ(VerifyTree(root), "10051|Invalid expression ? found  in filter expression|1|3");
  }
  {
    // 50 is the number under which CAST is printed as a function in the rewrite test; as a binary
    // operator it has to be refused even though both operands are there.
    TExpToken* root = NewNode(EXP_BINARY, 50, "CAST", 2);
    root->Left = NewNode(EXP_CONSTANT, 0, "1", 1);
    root->Right = NewNode(EXP_CONSTANT, 0, "2", 7);
    EXPECT_EQ(VerifyTree(root), "10051|Invalid expression CAST found  in filter expression|1|2");
  }
  // A function without any argument, where UPPER needs one.
  EXPECT_EQ(VerifyTree(NewNode(EXP_FUNCTION, FN_UPPER, "UPPER", 9)),
            "10051|Invalid expression UPPER found  in filter expression|1|9");
  EXPECT_EQ(VerifyTree(NewNode(EXP_FUNCTION, 103, "X", 9)),
            "10051|Invalid expression X found  in filter expression|1|9");
  {
    TExpToken* root = NewNode(EXP_FUNCTION, FN_SUBSTRING, "SUBSTRING", 1);
    root->SetArgument(1, NewNode(EXP_CONSTANT, 0, "1", 12));  // argument 0 left nil
    EXPECT_EQ(VerifyTree(root),
              "10051|Invalid expression SUBSTRING found  in filter expression|1|1");
  }
  {
    TExpToken* root = NewNode(EXP_EXTENDED, OP_BETWEEN, "BETWEEN", 3);
    // BETWEEN needs the tested value and two bounds, so two arguments are one too few.
    root->Arguments = {NewNode(EXP_CONSTANT, 0, "1", 1), NewNode(EXP_CONSTANT, 0, "2", 11)};
    EXPECT_EQ(VerifyTree(root),
              "10051|Invalid expression BETWEEN found  in filter expression|1|3");
  }
  {
    TExpToken* root = NewNode(EXP_FUNCTION, FN_CASE, "CASE", 1);
    // The CASE has a single argument and that one is empty, so neither conditions nor results are
    // there to be typed.
    root->Arguments = {NewNode(EXP_FUNCTION, FN_CASE_WHEN, "CASE", 1)};
    EXPECT_EQ(VerifyTree(root), "10051|Invalid expression CASE found  in filter expression|1|1");
  }
  // Kinds the verifier does not type stay as they are.
  EXPECT_EQ(VerifyTree(NewNode(EXP_COMPARE, OP_EQUAL, "=", 1)), "ok");
  EXPECT_EQ(VerifyTree(NewNode(EXP_NONE, 0, "", 1)), "ok");
}

TEST(ExpressionVerifier, CyclicTreeIsRefusedNotFollowedForever) {
  TExpToken* root = NewNode(EXP_UNARY, OP_NOT, "NOT", 4);
  // The node is its own operand, so a walk that only followed Left would never end. The verifier
  // is expected to give up with an error at a position it can still name.
  root->Left = root;
  TExpressionVerifier verifier(nullptr);
  verifier.ContextText = "filter expression";
  try {
    verifier.Verify(*root, true, true);
    ADD_FAILURE();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(ErrorParts(e), "10051|Expression too complex in filter expression|1|4");
  }
  // The search for the last position must come to an end on the same loop, and it answers with the
  // node itself.
  EXPECT_EQ(&LastPositionOf(*root), root);
  // Opens the loop before the node is deleted, so that nothing following Left can come back to it.
  // The node was not given to an owning pointer, and so it is deleted by hand.
  root->Left = nullptr;
  delete root;
}

TEST(ExpressionVerifier, DeepTreesVerifyOrAreRefusedWithoutOverflow) {
  // The deepest chain the grammar accepts.
  std::string chain = "Qty";
  // Builds 1900 additions, which nest to the left, so the first Qty ends up at the very bottom of
  // the tree.
  for (int i = 0; i < 1900; ++i) chain += " + Qty";
  TRun parsed = VerifyText(chain + " > 1", true);
  EXPECT_EQ(parsed.Error, "");
  // The type does not grow with the depth: the first addition already gives an Integer, and adding
  // another Qty to it keeps that.
  EXPECT_EQ(TypeOf(parsed.Tree->Left), "6/0/4/0");

  // Hand-built, deeper than any parsed tree: refused.
  TExpToken* root = NewNode(EXP_UNARY, OP_NOT, "NOT", 1);
  TExpToken* tail = root;
  for (int i = 0; i < 5000; ++i) {
    tail->Left = NewNode(EXP_UNARY, OP_NOT, "NOT", uint32_t(i + 2));
    // Following the tail keeps the building iterative, so the test itself needs no deep recursion.
    tail = tail->Left;
  }
  tail->Left = NewNode(EXP_CONSTANT, 0, "TRUE", 1);
  // Typing the constant as Boolean makes it a valid operand of NOT, which leaves the depth as the
  // only reason for a refusal.
  tail->Left->DataType = FLD_BOOLEAN;
  // The 28 characters cover the code and the message up to "complex". The position after them
  // depends on where the depth limit is met, so it is left out of the comparison.
  EXPECT_EQ(VerifyTree(root).substr(0, 28), "10051|Expression too complex");
}

}  // namespace
}  // namespace tb
