// Column and index definitions of the table component: size rules per type, the option rules
// of index definitions, conversions to and from the platform's definitions, and the index
// look-up by field list.
#include "engine/components/tabradefs.h"

#include <gtest/gtest.h>

#include "platform/db/dberror.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

// An empty result means that nothing was thrown. An exception of another type is not caught here
// and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return {};
}

TEST(TabraFieldDef, SizeRulesPerType) {
  TTabraFieldDefs defs(nullptr);
  TTabraFieldDef* def = defs.AddFieldDef();
  struct TRow {
    TFieldType Type;
    int DefaultSize;
    int Good;
    int Bad;
  };
  // The sizes sit on the limits where there are any: 512 against 513 for strings and bytes, 32
  // against 33 for BCD, and 1 as the lowest for a wide string. For ftInteger 0 is the one size
  // accepted, so 4 is refused.
  for (const TRow& row : {TRow{ftString, 20, 512, 513}, TRow{ftWideString, 20, 1, 600},
                          TRow{ftBytes, 16, 512, 513}, TRow{ftBCD, 4, 32, 33},
                          TRow{ftGuid, 38, 38, 513}, TRow{ftInteger, 0, 0, 4}}) {
    def->SetDataType(row.Type);
    EXPECT_EQ(def->Size(), row.DefaultSize) << FieldTypeName(row.Type);
    EXPECT_EQ(ErrorOf([&] { def->SetSize(row.Good); }), "") << FieldTypeName(row.Type);
    EXPECT_EQ(ErrorOf([&] { def->SetSize(row.Bad); }), "Invalid field size")
        << FieldTypeName(row.Type);
    EXPECT_EQ(def->Size(), row.Bad);  // the refused value stays stored
    EXPECT_EQ(ErrorOf([&] { def->SetSize(0); }), "");  // 0 passes for every type
  }
}

TEST(TabraFieldDefs, AddSetsEveryValueAndRefusesMissingName) {
  TTabraFieldDefs defs(nullptr);
  TTabraFieldDef* def = defs.Add(7, "Code", ftString,
                                 {.Size = 10, .Required = true, .DefaultValue = "'A'",
                                  .MinValue = "'A'", .MaxValue = "'Z'", .Description = "Code",
                                  .CharCase = fcUpperCase, .Compression = 0});
  EXPECT_EQ(def->FieldNo(), 7);
  EXPECT_EQ(def->Size(), 10);
  EXPECT_TRUE(def->Required());
  EXPECT_EQ(def->MaxValue(), "'Z'");
  EXPECT_EQ(def->CharCase(), fcUpperCase);
  EXPECT_EQ(ErrorOf([&] { defs.Add("", ftInteger); }), "Field name missing");
  // The size is checked after the item has been created, named and typed, so this case needs the
  // removal inside Add; the empty name is refused before an item exists.
  EXPECT_EQ(ErrorOf([&] { defs.Add("Bad", ftInteger, {.Size = 4}); }), "Invalid field size");
  EXPECT_EQ(defs.Count(), 1);  // neither refused add left an item
  EXPECT_EQ(defs.Find("CODE"), def);
  EXPECT_EQ(ErrorOf([&] { defs.Find("Nope"); }), "Field 'Nope' not found");
}

TEST(TabraFieldDef, ConvertsToAndFromPlatformDefinitions) {
  TTabraFieldDefs defs(nullptr);
  TFieldDefs platform(nullptr);
  TTabraFieldDef* own = defs.Add(3, "Amt", ftBCD, {.Size = 2, .Required = true,
                                                    .Description = "Amount"});
  TFieldDef* def = platform.AddFieldDef();
  // The conversion to the platform's type is written in TTabraFieldDef::AssignTo, which this call
  // reaches through its source.
  def->Assign(own);
  EXPECT_EQ(def->FieldNo(), 3);
  EXPECT_EQ(def->Name(), "Amt");
  EXPECT_EQ(def->DataType(), ftBCD);
  EXPECT_EQ(def->Size(), 2);
  EXPECT_TRUE(def->Required());
  TTabraFieldDef* back = defs.AddFieldDef();
  // The new name shows that back takes its values from def and not from own, which sits in the
  // same collection.
  def->SetName("Amt2");
  back->Assign(def);
  EXPECT_EQ(back->Name(), "Amt2");
  EXPECT_EQ(back->Description(), "");  // only the platform's five values
  TTabraFieldDefs other(nullptr);
  TTabraFieldDef* copy = other.AddFieldDef();
  copy->Assign(own);  // all eleven values
  EXPECT_EQ(copy->Description(), "Amount");
  EXPECT_EQ(copy->FieldNo(), 3);
}

TEST(TabraIndexDef, OptionRules) {
  TTabraIndexDefs defs(nullptr);
  TTabraIndexDef* def = defs.Add("ByAB", "A;B", {});
  def->SetOptions({ixDescending});
  EXPECT_EQ(def->DescFields(), "A;B");
  // The descending list alone, with empty options, must be enough to set ixDescending through Add.
  TTabraIndexDef* desc = defs.Add("ByC", "C", {}, "C");
  EXPECT_TRUE(desc->Options().Contains(ixDescending));
  TTabraIndexDef* primary = defs.Add("", "Id", {ixPrimary});
  EXPECT_EQ(primary->DisplayName(), "<Primary>");
  primary->SetOptions({ixPrimary, ixExpression});
  EXPECT_EQ(primary->Fields(), "");
  // "Id" is already the stored text, hidden while ixExpression is set, so this checks that an
  // unchanged list still drops the option.
  primary->SetFields("Id");
  EXPECT_FALSE(primary->Options().Contains(ixExpression));
  // Differs from "ByAB" in case alone, so duplicates are found without regard to case.
  EXPECT_EQ(ErrorOf([&] { defs.Add("byab", "X", {}); }), "Duplicate index name 'byab'");
  EXPECT_EQ(ErrorOf([&] { defs.Find("Nope"); }), "Index 'Nope' not found");
}

TEST(TabraIndexDefs, GetIndexForFields) {
  TTabraIndexDefs defs(nullptr);
  TTabraIndexDef* codeDate = defs.Add("ByCodeDate", "Code;Date", {});
  TTabraIndexDef* name = defs.Add("ByName", "Name", {ixCaseInsensitive});
  defs.Add("ByDesc", "Amt", {ixDescending});
  TTabraIndexDef* code = nullptr;
  EXPECT_EQ(defs.GetIndexForFields("code", false), codeDate);  // prefix followed by ";"
  // "Cod" also begins "Code;Date", but the next character is "e" and not ";", so it does not count
  // as a field.
  EXPECT_EQ(defs.GetIndexForFields("Cod", false), nullptr);
  // Comes after ByCodeDate in the collection: a single pass in that order would answer the older
  // index, whose fields begin with Code.
  code = defs.Add("ByCode", "Code", {});
  EXPECT_EQ(defs.GetIndexForFields("CODE", false), code);  // exact pass first
  EXPECT_EQ(defs.GetIndexForFields("Amt", false), nullptr);  // descending never answers
  EXPECT_EQ(defs.GetIndexForFields("Name", true), name);
  EXPECT_EQ(defs.GetIndexForFields("Code", true), nullptr);  // case-sensitive indexes skipped
  EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields("Amt"); }), "No index for fields 'Amt'");
  // Set this late, the hook counts a single look-up; the ones before ran with no hook and used the
  // definitions as they stood.
  int refreshed = 0;
  defs.OnRefresh = [&] { ++refreshed; };
  defs.GetIndexForFields("Code", false);
  EXPECT_EQ(refreshed, 1);
}

}  // namespace
}  // namespace tb
