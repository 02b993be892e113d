// Custom SQL function declarations: what the engine object is told, the refusals of faulty
// declarations, and that declarations are fixed while the engine runs.
#include "engine/components/tabrafuncs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components/tabraengine.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::ExpectRefusal;

// The fixture works on the default engine and its own collection, which outlive a test, so
// whatever a test declares or starts must be undone in TearDown.
class TabraFunctionsTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The engine is stopped before the collection is emptied, because its declarations cannot
    // change while it runs.
    engine.SetActive(false);
    functions.Clear();
  }
  TTabraFunction& Declare(const std::string& name, TFieldType result,
                          std::initializer_list<TFieldType> params) {
    // The name goes in before the result type, since the result type belongs to the first function
    // of that name; a second Declare with the same name would act on the earlier one's type.
    TTabraFunction& f = *functions.Add();
    f.SetName(name);
    f.SetResultType(result);
    for (TFieldType p : params) f.Params().Add()->SetDataType(p);
    return f;
  }

  TTabraEngine& engine = DefaultEngine();
  TTabraFunctions& functions = DefaultEngine().Functions();
};

TEST_F(TabraFunctionsTest, DeclarationsCarryEngineTypeCodes) {
  Declare("NOW2", ftDateTime, {});
  Declare("Notes", ftMemo, {ftString, ftInteger, ftGraphic});
  std::vector<TCustomFunctionDef> d;
  // BuildDeclarations answers the number of declarations it appended, which here equals the
  // vector's size because the vector started empty.
  ASSERT_EQ(functions.BuildDeclarations(d), 2);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].Name, "NOW2");
  EXPECT_EQ(d[0].ResultType, 11);
  EXPECT_EQ(d[0].ParamCount, 0);
  EXPECT_EQ(d[1].ResultType, 3);
  // ftMemo as a result and ftGraphic as a parameter both carry the type code 3, so the subtype is
  // needed to tell such kinds apart.
  EXPECT_EQ(d[1].ResultSubType, 22);
  EXPECT_EQ(d[1].ParamCount, 3);
  EXPECT_EQ(d[1].ParamTypes[0], 1);
  EXPECT_EQ(d[1].ParamTypes[1], 6);
  EXPECT_EQ(d[1].ParamTypes[2], 3);
  // Three parameters fill the indexes 0 to 2, so index 3 is the first one left untouched.
  EXPECT_EQ(d[1].ParamTypes[3], 0) << "unused pairs stay zero";
}

TEST_F(TabraFunctionsTest, FaultyDeclarationsAreRefusedByName) {
  struct TCase {
    const char* name;
    TFieldType result;
    int params;
    TFieldType paramType;
    const char* message;
  };
  // Each row is faulty in one respect only: NORESULT has no parameters, NOPARAM has a valid result
  // type, and WIDE has valid types throughout but 65 parameters, one more than allowed.
  const TCase cases[] = {
      {"NORESULT", ftUnknown, 0, ftInteger, "No function result type for function 'NORESULT'"},
      {"NOPARAM", ftInteger, 2, ftUnknown,
       "Function parameter data type missing for function 'NOPARAM'"},
      {"WIDE", ftInteger, 65, ftInteger, "Too many parameters for function 'WIDE' (at most 64)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    functions.Clear();
    // A valid function precedes the faulty one, so that one finished declaration is in the vector
    // when the refusal comes.
    Declare("GOOD", ftInteger, {});
    TTabraFunction& f = Declare(c.name, c.result, {});
    for (int i = 0; i < c.params; ++i) f.Params().Add()->SetDataType(c.paramType);
    std::vector<TCustomFunctionDef> d;
    ExpectRefusal([&] { functions.BuildDeclarations(d); }, c.message);
    EXPECT_EQ(d.size(), 1u) << "what was built stays for the caller";
    // The engine does not start on a faulty declaration.
    ExpectRefusal([&] { engine.SetActive(true); }, c.message);
    // The refused start must leave the engine inactive; otherwise the next round could not clear
    // and redeclare the functions.
    EXPECT_FALSE(engine.Active());
  }
  functions.Clear();
  Declare("SIXTYFOUR", ftInteger, {});
  // This is the other side of the limit: 64 parameters pass where 65 were refused.
  for (int i = 0; i < 64; ++i) functions.Items(0)->Params().Add()->SetDataType(ftSmallint);
  std::vector<TCustomFunctionDef> d;
  EXPECT_EQ(functions.BuildDeclarations(d), 1);
  EXPECT_EQ(d[0].ParamCount, 64);
}

TEST_F(TabraFunctionsTest, TheEngineLoadsTheDeclarationsWhenItStarts) {
  Declare("Twice", ftInteger, {ftInteger});
  engine.SetActive(true);
  ASSERT_EQ(EngineOf(engine).CustomFunctions.size(), 1u);
  EXPECT_EQ(EngineOf(engine).CustomFunctions[0].Name, "Twice");
  engine.SetActive(false);
  // Stopping the engine empties the loaded list, so the next start loads the declarations afresh.
  EXPECT_TRUE(EngineOf(engine).CustomFunctions.empty());
}

TEST_F(TabraFunctionsTest, DeclarationsAreFixedWhileTheEngineIsActive) {
  TTabraFunction& f = Declare("Twice", ftInteger, {ftInteger});
  // A collection without an engine is never fixed, so it can be filled here and serve as the
  // source of the refused assignments below.
  TTabraFunctions copy(nullptr);
  copy.Assign(&functions);
  engine.SetActive(true);
  const std::string active = "Cannot perform this operation when the engine is active";
  ExpectRefusal([&] { f.SetName("TWICE"); }, active);  // a change of case is a change
  ExpectRefusal([&] { f.SetResultType(ftFloat); }, active);
  ExpectRefusal([&] { f.Params().Items(0)->SetDataType(ftFloat); }, active);
  // The copy holds the same declarations, yet assigning parameters, a function or the whole
  // collection is refused without regard to equal content.
  ExpectRefusal([&] { f.SetParams(copy.Items(0)->Params()); }, active);
  ExpectRefusal([&] { f.Assign(copy.Items(0)); }, active);
  ExpectRefusal([&] { engine.SetFunctions(copy); }, active);
  // The stored values are no change.
  f.SetName("Twice");
  // Setting a single property to the value it already has passes even while the engine is active.
  f.SetResultType(ftInteger);
  engine.SetActive(false);
  f.SetName("TWICE");
  EXPECT_EQ(f.Name(), "TWICE");
}

TEST_F(TabraFunctionsTest, FindingFunctionsIgnoresCase) {
  TTabraFunction& f = Declare("Twice", ftInteger, {});
  EXPECT_EQ(functions.FindFunction("TWICE"), &f);
  EXPECT_EQ(functions.FindFunction("thrice"), nullptr);
  // FindFunction answers null for an unknown name, while FunctionByName raises an error that
  // quotes the name as it was asked for.
  ExpectRefusal([&] { functions.FunctionByName("thrice"); }, "Function 'thrice' not found");
  EXPECT_EQ(f.DisplayName(), "Twice");
  // A function without a name is displayed by its class name.
  EXPECT_EQ(functions.Add()->DisplayName(), "TTabraFunction");
}

TEST_F(TabraFunctionsTest, UnnamedFunctionsAreNamedEachForItself) {
  TTabraFunction& a = *functions.Add();
  TTabraFunction& b = *functions.Add();
  // Both names are empty at this point. If equal empty names made the first function the reference
  // of the second, naming b would name a instead, which is why b is named first.
  b.SetName("Second");
  a.SetName("First");
  EXPECT_EQ(a.Name(), "First");
  EXPECT_EQ(b.Name(), "Second");
}

TEST_F(TabraFunctionsTest, AssignCopiesDeclarations) {
  Declare("Twice", ftInteger, {ftInteger, ftString});
  TTabraFunctions copy(nullptr);
  copy.Assign(&functions);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->Name(), "Twice");
  EXPECT_EQ(copy.Items(0)->ResultType(), ftInteger);
  ASSERT_EQ(copy.Items(0)->Params().Count(), 2);
  EXPECT_EQ(copy.Items(0)->Params().Items(1)->DataType(), ftString);
  TTabraFunction& other = *copy.Add();
  // The copy already has a function called Twice, but parameters are held by each function itself,
  // so the new one receives its own two.
  other.Assign(functions.Items(0));
  EXPECT_EQ(other.Params().Count(), 2);
}

}  // namespace
}  // namespace tb
