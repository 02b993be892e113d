/*
 * Runs the expression evaluator end to end: an expression text is parsed and verified, evaluated
 * against a sample row, and the root's value is compared in text form. Table-driven tests go
 * through RunCases and Evaluate; those on errors, hand-built nodes, sub-queries and custom
 * functions call EvaluateExpression themselves and then inspect the tree, the row or what a fake
 * callback recorded. Expected texts are TRUE, FALSE or NULL, quoted strings, and numbers behind a
 * type mark, as in i:2 or f:1. The sub-query routine and the engine's function table and hook are
 * process-wide, so the tests that set them also reset them.
 */
#include "engine/expr/expeval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/expr/testing/expeval_testutil.h"
#include "engine/expr/exptree.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

using evaltest::ParseVerified;
using evaltest::TRow;
using evaltest::ValueText;

// Evaluates a verified text against the row; the value's text, or "ERR code|message|line|col".
std::string Evaluate(const std::string& text, TRow& row, bool condition = true) {
  // Parsing and verification sit inside the try as well, so an engine error from either of them is
  // returned as an ERR text just like an evaluation error. Other exception types pass through and
  // fail the test.
  try {
    TExpTreePtr tree = ParseVerified(text, condition);
    EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
    return ValueText(*tree);
  } catch (const ETabraEngineError& e) {
    return "ERR " + evaltest::ErrorText(e);
  }
}

// One table entry. Condition defaults to true so that predicate tables can leave it out; entries
// expecting a plain value such as i:3 pass false.
struct TCase {
  const char* Text;
  const char* Expected;
  bool Condition = true;  // false: an SQL value expression
};

// Sets Name, Age and Small only. Big and Code stay unset and read as NULL, which the cases below
// rely on: COALESCE(Code, 'x') gives 'x' and AVG(Big) gives NULL.
TRow SampleRow() {
  TRow row;
  row.SetText("Name", "ab");
  row.Set<int32_t>("Age", 1);
  row.Set<int16_t>("Small", 7);
  return row;
}

// Each case gets a fresh row, so nothing recorded or changed by one evaluation reaches the next.
// The expression text is added to a failure to show which entry broke.
void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    TRow row = SampleRow();
    EXPECT_EQ(Evaluate(c.Text, row, c.Condition), c.Expected) << c.Text;
  }
}

// NULL counts as equal to NULL here, so NULL IN (1, NULL) and NULL BETWEEN NULL AND NULL are TRUE,
// and the negated forms are plain opposites that never yield NULL. In 3 IN (1, 2, 3, 1/0) the
// match on the third item ends the search before the division is reached.
TEST(EvaluatePredicates, NullOperandsFollowTwoValuedLogic) {
  RunCases({
      {"'abc' LIKE NULL", "FALSE"},
      {"'abc' NOT LIKE NULL", "TRUE"},
      {"'abc' LIKE 'a%'", "TRUE"},
      {"'abc' LIKE 'a_c'", "TRUE"},
      {"'abc' LIKE 'b%'", "FALSE"},
      {"'a%c' LIKE 'a\\%c' ESCAPE '\\'", "TRUE"},
      {"'abc' LIKE 'a\\%c' ESCAPE '\\'", "FALSE"},
      {"3 IN (1, 2, 3, 1/0)", "TRUE"},
      {"4 IN (1, 2, 3)", "FALSE"},
      {"NULL IN (1, NULL)", "TRUE"},
      {"2 NOT IN (NULL)", "TRUE"},
      {"2 NOT IN (1, 2)", "FALSE"},
      {"Name IN ('x', 'ab')", "TRUE"},
      {"5 BETWEEN 1 AND 10", "TRUE"},
      {"5 BETWEEN 10 AND 1", "FALSE"},
      {"NULL BETWEEN NULL AND NULL", "TRUE"},
      {"5 NOT BETWEEN 1 AND 10", "FALSE"},
      {"11 NOT BETWEEN 1 AND 10", "TRUE"},
  });
}

// The first alternative that qualifies wins: both WHEN 1 branches match Age = 1, yet the result is
// 'a'. A NULL condition in IF counts as false, and a CASE without a match or an ELSE is NULL.
// NULLIF returns its first argument when the two differ, so NULLIF(Big, 5) is NULL because Big
// itself is.
TEST(EvaluateConditionalFunctions, ChooseAndConvertTheRightAlternative) {
  RunCases({
      {"COALESCE(Big, Big)", "NULL", false},
      {"COALESCE(NULL, 2, 3)", "i:2", false},
      {"COALESCE(Big, Age, 3)", "i:1", false},
      {"COALESCE(Name, 'x')", "'ab'", false},
      {"COALESCE(Code, 'x')", "'x'", false},
      {"NULLIF(1, 1)", "NULL", false},
      {"NULLIF(1, 2)", "i:1", false},
      {"NULLIF(Big, Big)", "NULL", false},
      {"NULLIF(Big, 5)", "NULL", false},
      {"CASE WHEN FALSE THEN 1 END", "NULL", false},
      {"CASE Age WHEN 1 THEN 'a' WHEN 1 THEN 'b' END", "'a'", false},
      {"CASE Age WHEN 2 THEN 'a' ELSE 'z' END", "'z'", false},
      {"CASE WHEN Age > 0 THEN Small ELSE 0 END", "i:7", false},
      {"IF(NULL THEN 1 ELSE 2)", "i:2", false},
      {"IF(Age = 1 THEN 'yes' ELSE 'no')", "'yes'", false},
      {"IFNULL(NULL THEN 1 ELSE 2)", "i:1", false},
      {"IFNULL(Age THEN 1 ELSE 2)", "i:2", false},
  });
}

// Text that is no number casts to NULL instead of raising an error. The fraction is cut off, not
// rounded (2.9 becomes 2), and 12 cast to CHAR(5) reads back without padding.
TEST(EvaluateCast, ConvertsOrMakesNull) {
  RunCases({
      {"CAST('12' AS INTEGER)", "i:12", false},
      {"CAST('abc' AS INTEGER)", "NULL", false},
      {"CAST(2.9 AS INTEGER)", "i:2", false},
      {"CAST(12 AS CHAR(5))", "'12'", false},
      {"CAST(Age AS FLOAT)", "f:1", false},
      {"CAST(Big AS INTEGER)", "NULL", false},
  });
}

// The same text form is checked for conditions and for values: Name + 'x' is 'abx' as a value,
// while comparing it with 'abx' as a condition is TRUE.
TEST(EvaluateOperators, ConcatenationAndShortCircuitValues) {
  RunCases({
      {"Name + 'x' = 'abx'", "TRUE"},
      {"Name + 'x'", "'abx'", false},
      {"Age + 2", "i:3", false},
      {"FALSE AND Age = 1", "FALSE"},
      {"TRUE OR Age = 2", "TRUE"},
      {"Age = 1 AND Small = 7", "TRUE"},
      {"NOT (Age = 2)", "TRUE"},
  });
}

// The evaluator accumulates nothing: an aggregate node only takes over its argument's value for
// the current row. That is why COUNT(Small) is 7, the value of Small, and not 1.
TEST(EvaluateAggregates, CopyTheArgumentOfTheCurrentRow) {
  RunCases({
      {"SUM(Age)", "i:1", false},
      {"MAX(Name)", "'ab'", false},
      {"COUNT(Small)", "i:7", false},
      {"AVG(Big)", "NULL", false},
  });
  EXPECT_EQ(AggregateCodeOfName("sum"), FN_SUM);
  EXPECT_EQ(AggregateCodeOfName("RunSum"), FN_RUNSUM);
  EXPECT_EQ(AggregateCodeOfName("COUNT"), FN_COUNT);
  EXPECT_EQ(AggregateCodeOfName("min"), FN_MIN);
  EXPECT_EQ(AggregateCodeOfName("MAX"), FN_MAX);
  EXPECT_EQ(AggregateCodeOfName("avg"), FN_AVG);
  EXPECT_EQ(AggregateCodeOfName("StdDev"), FN_STDDEV);
  // The whole name has to match: a known name with an extra letter is no aggregate, and neither is
  // an empty one.
  EXPECT_EQ(AggregateCodeOfName("SUMS"), 0);
  EXPECT_EQ(AggregateCodeOfName(""), 0);
}

// An integral IF or CASE condition holds when its whole value is non-zero, not only its low 16
// bits.
TEST(EvaluateConditions, WideIntegerConditionsAreReadWhole) {
  TRow row;
  // 65536 is 0x10000, so its low 16 bits are all zero and a 16-bit read would wrongly choose the
  // ELSE value 2.
  row.Set<int32_t>("Age", 65536);
  EXPECT_EQ(Evaluate("IF(Age THEN 1 ELSE 2)", row, false), "i:1");
  // 2^40 has 32 zero low bits, so this case also catches a condition cut down to 32 bits.
  row.Set<int64_t>("Big", int64_t(1) << 40);
  EXPECT_EQ(Evaluate("IF(Big THEN 1 ELSE 2)", row, false), "i:1");
  row.Set<int32_t>("Age", 0);
  EXPECT_EQ(Evaluate("IF(Age THEN 1 ELSE 2)", row, false), "i:2");
}

// Operands that short-circuiting skips are not evaluated: the provider is not called for them.
TEST(EvaluateShortCircuit, SkippedOperandsNeverReachTheProvider) {
  struct TCallCase {
    const char* Text;
    bool Condition;
    std::vector<std::string> Calls;
  };
  const TCallCase cases[] = {
      {"FALSE AND Age = 1", true, {}},
      {"TRUE OR Age = 1", true, {}},
      {"Age = 2 AND Name = 'x'", true, {"Age"}},
      {"Age = 1 OR Name = 'x'", true, {"Age"}},
      {"Age = 2 OR Name = 'x'", true, {"Age", "Name"}},
      {"3 IN (1, 2, 3, Age)", true, {}},
      {"Age IN (1, Small)", true, {"Age"}},
      {"Age BETWEEN 5 AND Small", true, {"Age", "Small"}},
      {"COALESCE(Age, Small)", false, {"Age"}},
      {"COALESCE(Big, Small)", false, {"Big", "Small"}},
      {"CASE WHEN 1 = 1 THEN Age ELSE Small END", false, {"Age"}},
      {"CASE WHEN Age = 5 THEN Name WHEN Small = 7 THEN 'x' ELSE Code END", false,
       {"Age", "Small"}},
      {"IF(Age = 1 THEN Name ELSE Code)", false, {"Age", "Name"}},
      {"IFNULL(Big THEN Name ELSE Code)", false, {"Big", "Name"}},
  };
  // Results are ignored; only the columns requested, in order, matter. With Age = 1 and Small = 7,
  // the two-branch CASE reads Age (not 5), then Small (a match), and returns the constant 'x', so
  // neither Name nor Code is requested. BETWEEN differs from AND: Age BETWEEN 5 AND Small reads
  // Small although 1 is already below 5.
  for (const TCallCase& c : cases) {
    TRow row = SampleRow();
    Evaluate(c.Text, row, c.Condition);
    EXPECT_EQ(row.Calls, c.Calls) << c.Text;
  }
}

TEST(EvaluateColumns, TheContextValueReachesTheProvider) {
  TRow row = SampleRow();
  TExpTreePtr tree = ParseVerified("Age = 1");
  // Only the address matters: the provider must receive this very pointer, whatever it points to.
  int context = 0;
  EvaluateExpression(*tree, &context, &row, 0, &TRow::Provide);
  EXPECT_EQ(row.LastContext, &context);
  EXPECT_EQ(ValueText(*tree), "TRUE");
}

TEST(EvaluateColumns, AColumnWithoutProviderIsAnInternalError) {
  TExpTreePtr tree = ParseVerified("Age = 1");
  try {
    EvaluateExpression(*tree, nullptr, nullptr, 0, nullptr);
    FAIL() << "no error";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(evaltest::ErrorText(e), "11949|Internal error: Column \"Age\" specified illegally|0|0");
  }
}

// A tree that lacks a required operand (one not built by the grammar and verifier) is refused,
// never followed through a nil link.
TEST(EvaluateMalformedTrees, MissingOperandsRaiseInsteadOfCrashing) {
  TExpTreePtr node(new TExpToken);
  node->Kind = EXP_BINARY;
  node->Operator = OP_ADD;
  node->Text = "+";
  EXPECT_THROW(EvaluateExpression(*node, nullptr, nullptr, 0, nullptr), ETabraEngineError);
  // The same childless node is reused as a BETWEEN, which looks for its operands in the argument
  // list instead of the left and right links, so both ways of reaching an operand are covered.
  node->Kind = EXP_EXTENDED;
  node->Operator = OP_BETWEEN;
  EXPECT_THROW(EvaluateExpression(*node, nullptr, nullptr, 0, nullptr), ETabraEngineError);
}

// --- IN with a sub-query ---------------------------------------------------------------------

// The statement behind a sub-query operand, as the statement layer would keep it.
struct TFakeSubQuery {
  int Applied = 0;
  int64_t Count = 0;
  TExpToken* Tested = nullptr;

  // Stands in for the statement layer's routine: counts its calls, remembers which tested value it
  // was offered and returns the preset Count without filtering anything.
  static int64_t Filter(void* statement, TExpToken& inNode) {
    auto& query = *static_cast<TFakeSubQuery*>(statement);
    ++query.Applied;
    query.Tested = inNode.GetArgument(0);
    return query.Count;
  }
};

// Builds by hand the node for a tested value and a sub-query: argument 0 is a 4-byte integer
// constant, argument 1 carries the statement in Owner. The result buffer is sized to 2 bytes for
// the boolean, since no verifier runs here to do it.
TExpTreePtr SubQueryNode(uint8_t op, void* owner) {
  TExpTreePtr node(new TExpToken);
  node->Kind = EXP_EXTENDED;
  node->Operator = op;
  node->DataType = FLD_BOOLEAN;
  node->SetValueSize(2);
  auto* tested = new TExpToken;
  tested->Kind = EXP_CONSTANT;
  tested->DataType = FLD_INTEGER;
  tested->SetValueSize(4);
  node->SetArgument(0, tested);
  auto* subQuery = new TExpToken;
  // The operand is of column kind, yet the tests evaluate it with a nil provider. They pass only
  // because IN (SELECT ...) goes to the registered routine and does not evaluate this node as a
  // column.
  subQuery->Kind = EXP_COLUMN;
  subQuery->Text = "SELECT a FROM t";
  subQuery->Owner = owner;
  node->SetArgument(1, subQuery);
  return node;
}

TEST(EvaluateSubQuery, AnswersFromTheFilteredRecordCount) {
  TFakeSubQuery query;
  TExpTreePtr in = SubQueryNode(OP_IN_SUBQUERY, &query);
  TExpTreePtr notIn = SubQueryNode(OP_NOT_IN_SUBQUERY, &query);
  // Without the statement layer's routine there is nothing to ask.
  EXPECT_THROW(EvaluateExpression(*in, nullptr, nullptr, 0, nullptr), ETabraEngineError);

  // Registered only after the check above, which needs the routine to be absent.
  RegisterSubQueryFilter(&TFakeSubQuery::Filter);
  EvaluateExpression(*in, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(ValueText(*in), "FALSE");
  EXPECT_EQ(query.Tested, in->GetArgument(0));
  // The answer follows the count on each evaluation: 0 rows gave FALSE, 3 rows give TRUE for IN
  // and FALSE for NOT IN.
  query.Count = 3;
  EvaluateExpression(*in, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(ValueText(*in), "TRUE");
  EvaluateExpression(*notIn, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(ValueText(*notIn), "FALSE");
  // Two IN evaluations and one NOT IN; the call that threw before registration never got to the
  // routine.
  EXPECT_EQ(query.Applied, 3);

  // Tested while the routine is still registered, so the error can only come from the missing
  // Owner.
  TExpTreePtr orphan = SubQueryNode(OP_IN_SUBQUERY, nullptr);
  EXPECT_THROW(EvaluateExpression(*orphan, nullptr, nullptr, 0, nullptr), ETabraEngineError);
  // The registration outlives the test, so it is removed for tests that expect no routine.
  RegisterSubQueryFilter(nullptr);
}

// --- Functions that need facilities not built yet ---------------------------------------------

TEST(EvaluateSourceFunctions, WithoutSourceTheyAnswerEmptyWithOneTheyRefuseClearly) {
  TRow row = SampleRow();
  for (const char* text : {"TEXTSEARCH('ab' IN Name)", "TEXTOCCURS('ab' IN Name)"}) {
    TExpTreePtr bound = ParseVerified(text, false, true);
    try {
      // This overload has no parameter for a text search provider, so a searched column that has a
      // source cannot be answered and raises the "not available" error.
      EvaluateExpression(*bound, nullptr, &row, 0, &TRow::Provide);
      // Unlike FAIL, ADD_FAILURE does not leave the test, so the second function is still checked.
      ADD_FAILURE() << text << ": no error";
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_SQLPARSE);
      EXPECT_NE(e.Context().Items.Message.find("is not available"), std::string::npos);
    }
  }
  // With false as the last argument the column gets no source, and the same functions answer FALSE
  // and 0 instead of raising.
  TExpTreePtr search = ParseVerified("TEXTSEARCH('ab' IN Name)", true, false);
  EvaluateExpression(*search, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*search), "FALSE");
  TExpTreePtr occurs = ParseVerified("TEXTOCCURS('ab' IN Name)", false, false);
  EvaluateExpression(*occurs, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*occurs), "i:0");
  // A filter gives LASTAUTOINC no source table: 0.
  TExpTreePtr last = ParseVerified("LASTAUTOINC('customer')", false);
  EvaluateExpression(*last, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*last), "i:0");
  // Any non-nil address will do as the source: with no identity routine registered, the evaluation
  // raises an error.
  int table = 0;
  last->Source = &table;
  EXPECT_THROW(EvaluateExpression(*last, nullptr, &row, 0, &TRow::Provide), ETabraEngineError);
}

// --- Custom functions -------------------------------------------------------------------------

class EvaluateCustomFunction : public ::testing::Test {
protected:
  void SetUp() override {
    // The table and hook belong to the global engine, so both are copied here and put back in
    // TearDown, whatever a test replaced or cleared.
    savedFunctions_ = GetDataEngine().CustomFunctions;
    savedHook_ = GetDataEngine().Hooks.OnCustomFunction;
    Register();
  }
  void TearDown() override {
    GetDataEngine().CustomFunctions = savedFunctions_;
    GetDataEngine().Hooks.OnCustomFunction = savedHook_;
  }

  // Refills the table from empty, so it can be called again in the middle of a test to imitate an
  // engine restart.
  static void Register() {
    std::vector<TCustomFunctionDef>& table = GetDataEngine().CustomFunctions;
    table.clear();
    TCustomFunctionDef twice;
    twice.Name = "Twice";
    twice.ResultType = FLD_INTEGER;
    twice.ParamCount = 1;
    twice.ParamTypes[0] = FLD_INTEGER;
    table.push_back(twice);
    TCustomFunctionDef echo;
    echo.Name = "ECHO3";
    echo.ResultType = FLD_STRING;
    echo.ParamCount = 3;
    for (int i = 0; i < 3; ++i) echo.ParamTypes[i] = FLD_STRING;
    table.push_back(echo);
  }

  // Records every call and answers TWICE with twice its argument.
  void InstallRecordingHook() {
    GetDataEngine().Hooks.OnCustomFunction = [this](const TCustomFunctionCall& call,
                                                   std::vector<uint8_t>& result) {
      Calls.push_back(call.Name);
      // Parameters and definitions are copied so that the tests can examine them after the
      // evaluation has returned.
      Params.assign(call.Params.begin(), call.Params.end());
      Defs.assign(call.ParamDefs.begin(), call.ParamDefs.end());
      // The hook sees the name in upper case, although it is registered as Twice and may be
      // written twice in the expression. For other names it returns false, meaning no result.
      if (call.Name != "TWICE") return false;
      EXPECT_EQ(call.ResultType, FLD_INTEGER);
      int32_t v = 0;
      // A parameter is one indicator byte (1 for a value, 0 for NULL) followed by its data, so an
      // integer takes 5 bytes and its value starts at index 1. For NULL, v stays 0.
      if (Params.size() >= 5 && Params[0] == 1) std::memcpy(&v, &Params[1], 4);
      v *= 2;
      result.resize(4);
      std::memcpy(result.data(), &v, 4);
      return true;
    };
  }

  // Calls grows with each invocation, while Params and Defs hold only the latest one.
  std::vector<std::string> Calls;
  std::vector<uint8_t> Params;
  std::vector<TFieldDefinition> Defs;

private:
  std::vector<TCustomFunctionDef> savedFunctions_;
  std::function<bool(const TCustomFunctionCall&, std::vector<uint8_t>&)> savedHook_;
};

TEST_F(EvaluateCustomFunction, CallsTheHookWithPackedParameters) {
  InstallRecordingHook();
  TRow row = SampleRow();
  row.Set<int32_t>("Age", 21);
  TExpTreePtr tree = ParseVerified("twice(Age)", false);
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*tree), "i:42");
  ASSERT_EQ(Calls, std::vector<std::string>{"TWICE"});
  ASSERT_EQ(Params.size(), 5u);
  EXPECT_EQ(Params[0], 1);
  ASSERT_EQ(Defs.size(), 1u);
  EXPECT_EQ(int16_t(Defs[0].FieldNo), 1);
  EXPECT_EQ(Defs[0].Name.Get(), "_Age_1");
  EXPECT_EQ(Defs[0].DataType, FLD_INTEGER);
  EXPECT_EQ(uint16_t(Defs[0].PhysicalSize), 4);
  // The offset points at the indicator byte, not at the data behind it.
  EXPECT_EQ(uint16_t(Defs[0].Offset), 0);

  // A NULL argument keeps indicator 0.
  row.SetNull("Age");
  // The result is 0 and not NULL: a NULL argument does not prevent the call, and the hook returned
  // a value, twice its default of 0.
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(Params[0], 0);
  EXPECT_EQ(ValueText(*tree), "i:0");
}

TEST_F(EvaluateCustomFunction, BlankTextIsNoValueUnlessFixedChar) {
  InstallRecordingHook();
  TRow row = SampleRow();
  row.SetText("Code", "   ");
  // Covers a blank literal, a blank fixed CHAR column and a literal with trailing blanks.
  // Definitions of column arguments are named after the column and position (_Code_2), others
  // Param_ and the position.
  TExpTreePtr tree = ParseVerified("ECHO3('   ', Code, 'ab  ')", false);
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*tree), "NULL");  // the hook gave no result
  ASSERT_EQ(Defs.size(), 3u);
  EXPECT_EQ(Defs[0].Name.Get(), "Param_1");
  EXPECT_EQ(Defs[1].Name.Get(), "_Code_2");
  EXPECT_EQ(Defs[2].Name.Get(), "Param_3");
  // Each slot is the indicator plus the text size with its zero: the slots start at 0, 5 and 10,
  // and the last one ('ab  ', 5 + 1 bytes) ends the record at 16. Its blanks count towards the
  // size although the stored text is just ab.
  const size_t at0 = Defs[0].Offset, at1 = Defs[1].Offset, at2 = Defs[2].Offset;
  EXPECT_EQ(at0, 0u);
  EXPECT_EQ(at1, at0 + 4 + 1);  // '   ' is 4 bytes with its zero
  EXPECT_EQ(at2, at1 + 4 + 1);  // Code is CHAR(3)
  EXPECT_EQ(Params.size(), at2 + 5 + 1);
  EXPECT_EQ(Params[at0], 0) << "blanks only: no value";
  EXPECT_EQ(Params[at1], 1) << "a fixed CHAR keeps its blanks";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Params[at1 + 1])), "   ");
  EXPECT_EQ(Params[at2], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Params[at2 + 1])), "ab");
}

TEST_F(EvaluateCustomFunction, FailuresAndMissingHookGiveNull) {
  TRow row = SampleRow();
  TExpTreePtr tree = ParseVerified("TWICE(Age)", false);
  GetDataEngine().Hooks.OnCustomFunction = nullptr;
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*tree), "NULL");

  GetDataEngine().Hooks.OnCustomFunction = [](const TCustomFunctionCall&, std::vector<uint8_t>&) -> bool {
    throw std::runtime_error("handler failed");
  };
  // Clears the NULL left by the first evaluation, so that the NULL checked next must come from the
  // throwing hook.
  tree->IsNull = 0;
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*tree), "NULL");
}

// The node caches its definition; the engine's table is emptied and refilled when the engine
// stops and starts, and the cache must not be read from the old table.
TEST_F(EvaluateCustomFunction, ACachedDefinitionSurvivesAReloadedTable) {
  InstallRecordingHook();
  TRow row = SampleRow();
  TExpTreePtr tree = ParseVerified("TWICE(Age)", false);
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*tree), "i:2");
  // Clearing alone keeps the vector's storage; shrink_to_fit asks for its release, so that the
  // refilled table is likely to lie elsewhere and a stale cached pointer would show.
  GetDataEngine().CustomFunctions.clear();
  GetDataEngine().CustomFunctions.shrink_to_fit();
  Register();
  EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*tree), "i:2");
  // The cache must have been renewed to point into the current table, not merely give the right
  // number.
  EXPECT_EQ(tree->CustomFunction, &GetDataEngine().CustomFunctions[0]);

  // A definition that can no longer be found raises an error, unlike a missing or failing hook,
  // which gives NULL.
  GetDataEngine().CustomFunctions.clear();
  EXPECT_THROW(EvaluateExpression(*tree, nullptr, &row, 0, &TRow::Provide), ETabraEngineError);
}

}  // namespace
}  // namespace tb
