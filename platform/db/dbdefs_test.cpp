// Field and index definitions: default sizes, name rules, index choice for a field list.
#include "platform/db/dbdefs.h"

#include <gtest/gtest.h>

#include "platform/db/testing/memdataset.h"

namespace tb {
namespace {

using testing::TMemDataSet;

TEST(FieldDefs, DataTypeGivesItsDefaultSize) {
  TMemDataSet ds;
  struct Row {
    TFieldType type;
    int size;
  } const rows[] = {{ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20}, {ftBytes, 16},
                    {ftVarBytes, 16}, {ftBCD, 4}, {ftArray, 10}, {ftGuid, 38}, {ftInteger, 0},
                    {ftMemo, 0}};
  TFieldDef* def = ds.FieldDefs().AddFieldDef();
  for (const Row& r : rows) {
    def->SetDataType(r.type);
    EXPECT_EQ(def->Size(), r.size) << FieldTypeName(r.type);
  }
}

TEST(FieldDefs, NamesAreRequiredAndUnique) {
  TMemDataSet ds;
  ds.SetName("tblCust");
  try {
    ds.FieldDefs().Add("", ftString);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tblCust: Field name missing");
  }
  EXPECT_EQ(ds.FieldDefs().Count(), 0);
  ds.FieldDefs().Add("Code", ftString, 10, true);
  EXPECT_TRUE(ds.FieldDefs().Find("CODE")->Required());
  EXPECT_THROW(ds.FieldDefs().Add("code", ftInteger), EDatabaseError);
  EXPECT_EQ(ds.FieldDefs().Count(), 1);
  try {
    ds.FieldDefs().Find("Name");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tblCust: Field 'Name' not found");
  }
}

TEST(FieldDefs, ChangesClearUpdatedAndFireOnUpdate) {
  TMemDataSet ds;
  int updates = 0;
  ds.FieldDefs().OnUpdate = [&](TDefCollection&) { ++updates; };
  ds.FieldDefs().SetUpdated(true);
  ds.FieldDefs().Add("A", ftInteger);
  EXPECT_FALSE(ds.FieldDefs().Updated());
  EXPECT_EQ(updates, 1);  // one bracket, one update
  ds.FieldDefs().Update();  // the dataset refreshes them
  EXPECT_TRUE(ds.FieldDefs().Updated());
  EXPECT_EQ(ds.FieldDefs().Items(0)->FieldNo(), 1);
}

TEST(IndexDefs, GetIndexForFieldsPrefersExactThenPrefixMatches) {
  TMemDataSet ds;
  TIndexDefs defs(&ds);
  defs.Add("ByDesc", "Code;Date", {ixDescending});
  defs.Add("ByCodeDate", "Code;Date", {});
  defs.Add("ByCode", "Code", {ixCaseInsensitive});
  defs.Add("ByExpr", "Upper(Name)", {ixExpression});
  EXPECT_EQ(defs.GetIndexForFields("CODE", false)->Name(), "ByCode");
  EXPECT_EQ(defs.GetIndexForFields("code;date", false)->Name(), "ByCodeDate");
  EXPECT_EQ(defs.GetIndexForFields("Cod", false), nullptr);
  EXPECT_EQ(defs.GetIndexForFields("Code", true)->Name(), "ByCode");
  EXPECT_EQ(defs.GetIndexForFields("Code;Date", true), nullptr);
  EXPECT_EQ(defs.GetIndexForFields("Upper(Name)", false), nullptr);
  defs.Items(2)->SetOptions({});
  defs.Items(2)->SetFields("Other");
  EXPECT_EQ(defs.GetIndexForFields("Code", false)->Name(), "ByCodeDate");  // prefix pass
  EXPECT_THROW(defs.FindIndexForFields("Name"), EDatabaseError);
  EXPECT_THROW(defs.Add("bycode", "X", {}), EDatabaseError);
  EXPECT_THROW(defs.Find("Nope"), EDatabaseError);
}

}  // namespace
}  // namespace tb
