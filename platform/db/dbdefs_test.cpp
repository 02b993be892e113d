// Field and index definitions: default sizes, name rules, index choice for a field list.
#include "platform/db/dbdefs.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/db/field.h"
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
  // One definition goes through all the rows, so each SetDataType has to replace the size left by
  // the row before: ftInteger after ftGuid must bring 38 back to 0.
  TFieldDef* def = ds.FieldDefs().AddFieldDef();
  for (const Row& r : rows) {
    def->SetDataType(r.type);
    EXPECT_EQ(def->Size(), r.size) << FieldTypeName(r.type);
  }
}

TEST(FieldDefs, NamesAreRequiredAndUnique) {
  TMemDataSet ds;
  // The dataset needs a name here, because the expected messages carry it as the prefix "tblCust:
  // ".
  ds.SetName("tblCust");
  try {
    ds.FieldDefs().Add("", ftString);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tblCust: Field name missing");
  }
  // A refused Add must leave no half-made definition in the list; the same holds for the duplicate
  // "code" below, where the count stays 1.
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

// Names are found by look-up, not by comparing with every earlier one: what a wide table's
// definitions and fields answer must follow every rename, removal and clearing.
TEST(FieldDefs, NamesAreFoundAfterRenamesRemovalsAndClearing) {
  TMemDataSet ds;
  TFieldDefs& defs = ds.FieldDefs();
  for (int i = 1; i <= 400; ++i) defs.Add("F" + std::to_string(i), ftInteger);
  EXPECT_EQ(defs.IndexOf("f250"), 249);
  EXPECT_EQ(defs.Find("F400")->Name(), "F400");
  EXPECT_THROW(defs.Add("f17", ftInteger), EDatabaseError);

  defs.Items(9)->SetName("G10");
  EXPECT_EQ(defs.IndexOf("F10"), -1);
  EXPECT_EQ(defs.IndexOf("g10"), 9);
  EXPECT_THROW(defs.Items(0)->SetName("g10"), EDatabaseError);
  defs.Add("F10", ftString);  // the old name is free again
  // The list still held 400 items (0 to 399), since the refused "f17" was not kept, so the new F10
  // lands at 400.
  EXPECT_EQ(defs.IndexOf("F10"), 400);

  // Removal shifts the later positions, which a name look-up must not answer from stale data: F6
  // moves from 5 to 4, and with 400 items left the new "f5" lands at 400.
  defs.Delete(4);  // F5
  EXPECT_EQ(defs.IndexOf("F5"), -1);
  EXPECT_EQ(defs.IndexOf("F6"), 4);
  defs.Add("f5", ftInteger);
  EXPECT_EQ(defs.IndexOf("F5"), 400);

  defs.Clear();
  EXPECT_EQ(defs.IndexOf("F1"), -1);
  defs.Add("F1", ftInteger);
  EXPECT_EQ(defs.IndexOf("f1"), 0);

  // A dataset's fields are found the same way.
  TMemDataSet wide;
  for (int i = 1; i <= 300; ++i)
    wide.FieldDefs().Add("F" + std::to_string(i), ftInteger)->CreateField(&wide);
  EXPECT_EQ(wide.FindField("f300")->Index(), 299);
  EXPECT_EQ(wide.FindField("F301"), nullptr);
  TField* field = wide.FindField("F7");
  field->SetFieldName("Seven");
  EXPECT_EQ(wide.FindField("F7"), nullptr);
  EXPECT_EQ(wide.FindField("SEVEN"), field);
  EXPECT_THROW(wide.FindField("F8")->SetFieldName("seven"), EDatabaseError);
  // Deleting a field directly must also take it out of its dataset: "Seven" is gone and F8 moves
  // from 7 to 6, still under its old name because the rename above was refused.
  delete field;
  EXPECT_EQ(wide.FindField("Seven"), nullptr);
  EXPECT_EQ(wide.FindField("F8")->Index(), 6);
}

TEST(FieldDefs, ChangesClearUpdatedAndFireOnUpdate) {
  TMemDataSet ds;
  int updates = 0;
  ds.FieldDefs().OnUpdate = [&](TDefCollection&) { ++updates; };
  ds.FieldDefs().SetUpdated(true);
  ds.FieldDefs().Add("A", ftInteger);
  EXPECT_FALSE(ds.FieldDefs().Updated());
  EXPECT_EQ(updates, 1);  // one bracket, one update
  // Updated is false after the Add, so this call does refresh; it sets Updated again and leaves
  // the first definition with FieldNo 1.
  ds.FieldDefs().Update();  // the dataset refreshes them
  EXPECT_TRUE(ds.FieldDefs().Updated());
  EXPECT_EQ(ds.FieldDefs().Items(0)->FieldNo(), 1);
}

TEST(IndexDefs, GetIndexForFieldsPrefersExactThenPrefixMatches) {
  TMemDataSet ds;
  TIndexDefs defs(&ds);
  // Has the same fields as ByCodeDate and stands before it, so the "code;date" look-up below
  // passes only if descending indexes are skipped.
  defs.Add("ByDesc", "Code;Date", {ixDescending});
  defs.Add("ByCodeDate", "Code;Date", {});
  defs.Add("ByCode", "Code", {ixCaseInsensitive});
  defs.Add("ByExpr", "Upper(Name)", {ixExpression});
  // ByCodeDate comes earlier and begins with "Code;", yet ByCode answers because the exact pass
  // covers all candidates before the prefix pass starts.
  EXPECT_EQ(defs.GetIndexForFields("CODE", false)->Name(), "ByCode");
  EXPECT_EQ(defs.GetIndexForFields("code;date", false)->Name(), "ByCodeDate");
  // A prefix must end at a field boundary: after "Cod" the next character in "Code" is "e", not
  // ";".
  EXPECT_EQ(defs.GetIndexForFields("Cod", false), nullptr);
  EXPECT_EQ(defs.GetIndexForFields("Code", true)->Name(), "ByCode");
  // Only ByCode is a candidate here, and its "Code" is shorter than the list asked for.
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
