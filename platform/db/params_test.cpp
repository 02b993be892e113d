// Parameters: typed setters and getters, value kinds giving the type, lists by name.
#include "platform/db/params.h"

#include <gtest/gtest.h>

#include "platform/db/testing/memdataset.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// One parameter goes through the rows in turn, so each setter must also replace the type and value
// left by the row before. The values probe the ranges: 65535 needs more than a signed 16-bit
// integer, 1 << 40 more than 32 bits, and raw Currency counts ten-thousandths, so 12345 reads as
// 1.2345.
TEST(Params, TypedSettersSetTypeAndValue) {
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "x");
  struct Row {
    void (*set)(TParam&);
    TFieldType type;
    const char* text;
  } const rows[] = {
      {[](TParam& q) { q.SetAsString("abc"); }, ftString, "abc"},
      {[](TParam& q) { q.SetAsInteger(-7); }, ftInteger, "-7"},
      {[](TParam& q) { q.SetAsSmallInt(3); }, ftSmallint, "3"},
      {[](TParam& q) { q.SetAsWord(65535); }, ftWord, "65535"},
      {[](TParam& q) { q.SetAsLargeInt(int64_t(1) << 40); }, ftLargeint, "1099511627776"},
      {[](TParam& q) { q.SetAsFloat(2.5); }, ftFloat, "2.5"},
      {[](TParam& q) { q.SetAsCurrency(Currency::FromRaw(12345)); }, ftCurrency, "1.2345"},
      {[](TParam& q) { q.SetAsBCD(Currency::FromRaw(10000)); }, ftBCD, "1"},
      {[](TParam& q) { q.SetAsBoolean(true); }, ftBoolean, "True"},
      {[](TParam& q) { q.SetAsDate(EncodeDate(2024, 3, 1)); }, ftDate, "01/03/2024"},
      {[](TParam& q) { q.SetAsDateTime(EncodeDate(2024, 3, 1) + 0.5); }, ftDateTime,
       "01/03/2024 12:00:00"},
      {[](TParam& q) { q.SetAsMemo("long text"); }, ftMemo, "long text"},
  };
  for (const Row& r : rows) {
    r.set(*p);
    EXPECT_EQ(p->DataType(), r.type);
    EXPECT_EQ(p->AsString(), r.text);
    EXPECT_TRUE(p->Bound());
    EXPECT_FALSE(p->IsNull());
  }
  p->SetDataType(ftInteger);  // clears the value
  EXPECT_TRUE(p->IsNull());
  // The type is still ftInteger, yet the getters give their defaults because they test for null
  // before converting.
  EXPECT_EQ(p->AsInteger(), 0);
  EXPECT_EQ(p->AsString(), "");
  EXPECT_FALSE(p->AsBoolean());
}

TEST(Params, AnUntypedParameterTakesItsTypeFromTheValue) {
  struct Row {
    Variant value;
    TFieldType type;
  } const rows[] = {{int16_t(1), ftSmallint}, {1, ftInteger}, {int64_t(1), ftLargeint},
                    {1.5, ftFloat}, {Currency::FromInt(1), ftBCD},
                    {Variant::FromDate(1), ftDateTime}, {"s", ftString}, {true, ftBoolean},
                    {Variant::Null(), ftUnknown}};
  for (const Row& r : rows) {
    // A new parameter for each row, since a type once learned from a value is not changed by the
    // next one. The Null row has no kind to learn from and stays ftUnknown.
    TParams params;
    TParam* p = params.AddParam();
    p->SetValue(r.value);
    EXPECT_EQ(p->DataType(), r.type) << VarToStr(r.value);
  }
}

TEST(Params, ByNameWithTheOwnersNameInFront) {
  testing::TMemDataSet query;
  query.SetName("qryStock");
  TParams& params = query.Params();
  params.CreateParam(ftString, "Code")->SetAsString("A1");
  EXPECT_EQ(params.ParamByName("CODE")->AsString(), "A1");
  try {
    params.ParamByName("Qty");
    // Reached only if ParamByName returns instead of throwing.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "qryStock: Parameter 'Qty' not found");
  }
  TParams copy;
  copy.CreateParam(ftString, "code");
  copy.CreateParam(ftInteger, "other");
  // Matches "code" with "Code"; "other" has no counterpart in params and stays null.
  copy.AssignValues(params);
  EXPECT_EQ(copy.Items(0)->AsString(), "A1");
  EXPECT_TRUE(copy.Items(1)->IsNull());
  // The counts differ, 2 against 1, which settles the comparison before any item is looked at.
  EXPECT_FALSE(copy.IsEqual(params));
  TParams same;
  same.Assign(&params);
  EXPECT_TRUE(same.IsEqual(params));
}

TEST(Params, FieldsFillParametersAndParametersFillFields) {
  testing::TMemDataSet ds;
  ds.FieldDefs().Add("Code", ftFixedChar, 4);
  ds.FieldDefs().Add("Qty", ftInteger);
  ds.Open();
  ds.AppendRecord({"AB", 5});
  TParams params;
  TParam* code = params.CreateParam(ftUnknown, "Code");
  TParam* qty = params.CreateParam(ftUnknown, "Qty");
  // SetValue marks it bound, so SetFromDataSet passes over it and 9 survives although the field
  // holds 5.
  qty->SetAsInteger(9);  // bound: kept
  params.SetFromDataSet(ds);
  EXPECT_EQ(code->DataType(), ftFixedChar);
  EXPECT_EQ(code->AsString(), "AB");
  EXPECT_EQ(qty->AsInteger(), 9);
  // The field can be written only in an edit state. Post then stores the record, so the last check
  // sees 9 in place of 5.
  ds.Edit();
  qty->AssignToField(*ds.FieldByName("Qty"));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Qty")->AsInteger(), 9);
}

}  // namespace
}  // namespace tb
