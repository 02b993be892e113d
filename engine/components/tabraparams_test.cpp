// Query parameters: splitting scripts into statements with "?" markers, parameters of the same
// name acting as one, typed setters, the engine form handed to a statement (NULL for blank
// strings, memo BLOBs for long ones, fixed-width blanks kept), the way back, old form streams,
// and the refusals.
#include "engine/components/tabraparams.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/components/testing/datasettest_util.h"
#include "platform/db/params.h"
#include "platform/rtl/bcd.h"
#include "engine/components/internal/tabrainternal.h"
#include "engine/components/internal/tabraparambuf.h"

namespace tb {
namespace {

using dsctest::RefusalOf;

std::vector<std::string> NamesOf(const TTabraParams& p) {
  std::vector<std::string> out;
  for (int i = 0; i < p.Count(); ++i) out.push_back(p.RawItems(i)->Name());
  return out;
}

TEST(ParamsParseTest, ReferencesBecomeMarkersInOrder) {
  struct Case {
    const char* Sql;
    const char* Text;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {"select * from t where a = :a or b = :a", "select * from t where a = ? or b = ?",
       {"a", "a"}},
      {"select ':x' from t where c = :y", "select ':x' from t where c = ?", {"y"}},
      {"select \":q\" from [t:z] where c = :\"my name\" and d = :[my name]",
       "select \":q\" from [t:z] where c = ? and d = ?", {"my name", "my name"}},
      {"select 'it''s :no' from t where e=:e1$@!", "select 'it''s :no' from t where e=?",
       {"e1$@!"}},
      {"select a -- :c1\nfrom t /* :c2 */ where a = :p", "select a -- :c1\nfrom t /* :c2 */ where a = ?",
       {"p"}},
      {"update t set a = : where b = :\"x\"\"y\"", "update t set a = ? where b = ?", {"x\"y"}},
  };
  for (const Case& c : cases) {
    TTabraParams params;
    TScriptPosition pos;
    EXPECT_EQ(params.ParseSQL(c.Sql, pos, true), c.Text) << c.Sql;
    EXPECT_EQ(NamesOf(params), c.Names) << c.Sql;
  }
}

TEST(ParamsParseTest, ScriptsSplitAtSemicolonsWithEachStatementsStartPosition) {
  TTabraParams params;
  TScriptPosition pos;
  const std::string script = "delete from a;\r\nselect :x from b; select 1;select 2";
  EXPECT_EQ(params.ParseSQL(script, pos, true), "delete from a\r\n");
  EXPECT_EQ(pos.StartLine, 1);
  EXPECT_EQ(pos.StartColumn, 1);
  EXPECT_EQ(pos.Line, 2);
  EXPECT_EQ(pos.Column, 1);
  EXPECT_EQ(params.ParseSQL(script, pos, true), "select ? from b ");
  EXPECT_EQ(NamesOf(params), (std::vector<std::string>{"x"}));
  EXPECT_EQ(pos.StartLine, 2);
  EXPECT_EQ(pos.StartColumn, 1);
  // Three statements on one line: each starts at its own column.
  EXPECT_EQ(params.ParseSQL(script, pos, true), "select 1");
  EXPECT_EQ(pos.StartLine, 2);
  EXPECT_EQ(pos.StartColumn, 19);
  EXPECT_EQ(params.ParseSQL(script, pos, true), "select 2");
  EXPECT_EQ(pos.StartColumn, 28);
  EXPECT_EQ(pos.Position, static_cast<int32_t>(script.size()) + 1);
}

TEST(ParamsTest, ANameUsedTwiceIsOneParameterWithTwoMarkers) {
  TTabraParams params;
  TScriptPosition pos;
  params.ParseSQL("select * from t where a = :a or b = :A", pos, true);
  ASSERT_EQ(params.Count(), 2);
  params.ParamByName("a")->SetAsInteger(7);
  const TParamDescriptors d = params.BuildDescriptors();
  ASSERT_EQ(d.Count(), 2u);
  for (const TFieldDefinition& def : d.Definitions) {
    EXPECT_EQ(def.DataType, FLD_INTEGER);
    EXPECT_EQ(d.Buffer[def.Offset], 1);
    int32_t v = 0;
    std::memcpy(&v, &d.Buffer[def.Offset + 1u], 4);
    EXPECT_EQ(v, 7);
  }
  EXPECT_EQ(params.Items(1), params.RawItems(0));  // by position: through the reference
}

TEST(ParamsTest, StringsAreSentTrimmedBlankOnesAsNullLongOnesAsMemos) {
  TTabraParams params;
  params.CreateParam(ftUnknown, "empty")->SetAsString("");
  params.CreateParam(ftUnknown, "blank")->SetAsString("   ");
  params.CreateParam(ftUnknown, "trail")->SetAsString("ab  ");
  params.CreateParam(ftUnknown, "fixed")->SetAsString("x");
  params.ParamByName("fixed")->SetDataType(ftFixedChar);
  params.ParamByName("fixed")->SetValue(Variant("cd  "));
  params.CreateParam(ftUnknown, "long")->SetAsString(std::string(600, 'z'));
  const TParamDescriptors d = params.BuildDescriptors();
  auto text = [&](int i) {
    const TFieldDefinition& def = d.Definitions[size_t(i)];
    return std::string(reinterpret_cast<const char*>(&d.Buffer[def.Offset + 1u]));
  };
  auto flag = [&](int i) { return d.Buffer[d.Definitions[size_t(i)].Offset]; };
  EXPECT_EQ(flag(0), 0);
  EXPECT_EQ(flag(1), 0);
  EXPECT_EQ(flag(2), 1);
  EXPECT_EQ(text(2), "ab");
  EXPECT_EQ(d.Definitions[2].PhysicalSize, 3);
  EXPECT_EQ(flag(3), 1);
  EXPECT_EQ(text(3), "cd  ");
  EXPECT_EQ(d.Definitions[3].SubType, FLDSUB_FIXED);
  const TFieldDefinition& memo = d.Definitions[4];
  EXPECT_EQ(memo.DataType, FLD_BLOB);
  EXPECT_EQ(memo.SubType, FLDSUB_MEMO);
  uint32_t length = 0;
  const char* bytes = nullptr;
  std::memcpy(&length, &d.Buffer[memo.Offset + 1u], 4);
  std::memcpy(&bytes, &d.Buffer[memo.Offset + 5u], sizeof bytes);
  EXPECT_EQ(std::string(bytes, length), std::string(600, 'z'));
}

TEST(ParamsTest, TypedValuesTakeTheirEngineLayouts) {
  TTabraParams params;
  params.CreateParam(ftUnknown, "s")->SetAsSmallInt(-3);
  params.CreateParam(ftUnknown, "b")->SetAsBoolean(true);
  params.CreateParam(ftUnknown, "l")->SetAsLargeInt(int64_t{1} << 40);
  params.CreateParam(ftUnknown, "f")->SetAsFloat(2.5);
  params.CreateParam(ftUnknown, "c")->SetAsBCD(Currency::FromRaw(123456));
  params.CreateParam(ftUnknown, "d")->SetAsDate(EncodeDate(2024, 2, 29));
  params.CreateParam(ftUnknown, "t")->SetAsTime(EncodeTime(13, 30, 0, 5));
  params.CreateParam(ftUnknown, "dt")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(1, 0, 0, 0));
  const TParamDescriptors d = params.BuildDescriptors();
  const uint8_t types[] = {FLD_SMALLINT, FLD_BOOLEAN, FLD_LARGEINT, FLD_FLOAT,
                           FLD_BCD,      FLD_DATE,    FLD_TIME,     FLD_TIMESTAMP};
  const uint16_t sizes[] = {2, 2, 8, 8, 34, 4, 4, 8};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(d.Definitions[i].DataType, types[i]) << i;
    EXPECT_EQ(d.Definitions[i].PhysicalSize, sizes[i]) << i;
  }
  EXPECT_EQ(d.Definitions[4].PhysicalScale, 4);
  // And back: the engine's values as a parameter list.
  TTabraParams back;
  back.LoadDescriptors(d.Count(), d.Pointers.data(), d.Buffer.data());
  ASSERT_EQ(back.Count(), 8);
  EXPECT_EQ(back.ParamByName("s")->AsInteger(), -3);
  EXPECT_TRUE(back.ParamByName("b")->AsBoolean());
  EXPECT_EQ(back.ParamByName("l")->AsLargeInt(), int64_t{1} << 40);
  EXPECT_EQ(back.ParamByName("f")->AsFloat(), 2.5);
  EXPECT_EQ(back.ParamByName("c")->AsCurrency(), Currency::FromRaw(123456));
  EXPECT_EQ(back.ParamByName("d")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(back.ParamByName("d")->DataType(), ftDate);
  EXPECT_EQ(back.ParamByName("t")->AsDateTime(), EncodeTime(13, 30, 0, 5));
  EXPECT_EQ(back.ParamByName("dt")->AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(1, 0, 0, 0));
}

// A query builds its descriptors into the same storage on every execution: whatever the
// previous build left (a BCD scale, a longer list, a memo copy), the result must be the one a
// fresh build gives.
TEST(ParamsTest, RebuildingIntoUsedDescriptorsGivesWhatAFreshBuildGives) {
  TTabraParams params;
  params.CreateParam(ftUnknown, "a")->SetAsBCD(Currency::FromRaw(50000));
  params.CreateParam(ftUnknown, "b")->SetAsString(std::string(600, 'm'));
  params.CreateParam(ftUnknown, "c")->SetAsInteger(1);
  TParamDescriptors reused;
  params.BuildDescriptors(reused);
  ASSERT_EQ(reused.Count(), 3u);
  params.Delete(2);
  params.ParamByName("a")->SetAsInteger(9);
  params.ParamByName("b")->SetAsString("short");
  params.BuildDescriptors(reused);
  const TParamDescriptors fresh = params.BuildDescriptors();
  ASSERT_EQ(reused.Count(), fresh.Count());
  EXPECT_TRUE(reused.BlobCopies.empty());
  EXPECT_EQ(reused.Buffer, fresh.Buffer);
  for (size_t i = 0; i < fresh.Definitions.size(); ++i) {
    EXPECT_EQ(reused.Pointers[i], &reused.Definitions[i]);
    EXPECT_EQ(std::memcmp(&reused.Definitions[i], &fresh.Definitions[i], sizeof(TFieldDefinition)),
              0)
        << i;
  }
}

TEST(ParamsTest, ChangingTheDataTypeClearsTheValueAndSendsNull) {
  TTabraParams params;
  TTabraParam* p = params.CreateParam(ftUnknown, "n");
  p->SetAsString("12");
  p->SetDataType(ftInteger);
  EXPECT_TRUE(p->IsNull());
  const TParamDescriptors d = params.BuildDescriptors();
  EXPECT_EQ(d.Definitions[0].DataType, FLD_INTEGER);
  EXPECT_EQ(d.Buffer[d.Definitions[0].Offset], 0);
}

TEST(ParamsTest, RefusalsNameTheParameterAndTheComponent) {
  TComponent owner;
  owner.SetName("qryOrders");
  TTabraParams params(&owner);
  params.CreateParam(ftUnknown, "known");
  EXPECT_EQ(RefusalOf([&] { params.ParamByName("missing"); }),
            "qryOrders: Parameter 'missing' not found");
  EXPECT_EQ(RefusalOf([&] { params.BuildDescriptors(); }),
            "qryOrders: No parameter type for parameter 'known'");
  params.ParamByName("known")->SetDataType(ftVariant);
  EXPECT_EQ(RefusalOf([&] { params.BuildDescriptors(); }),
            "qryOrders: No parameter type for parameter 'known'");
}

TEST(ParamsTest, MoreParametersThanAStatementTakesAreRefused) {
  TTabraParams params;
  std::string sql = "select * from t where a in (";
  for (int i = 0; i <= MAX_QUERY_PARAMS; ++i) sql += (i ? ",:p" : ":p") + std::to_string(i);
  sql += ")";
  TScriptPosition pos;
  params.ParseSQL(sql, pos, true);
  ASSERT_EQ(params.Count(), MAX_QUERY_PARAMS + 1);
  for (int i = 0; i < params.Count(); ++i) params.RawItems(i)->SetAsInteger(i);
  EXPECT_EQ(RefusalOf([&] { params.BuildDescriptors(); }), STooManyParameters);
  params.Delete(params.Count() - 1);
  EXPECT_EQ(params.BuildDescriptors().Count(), uint32_t(MAX_QUERY_PARAMS));
}

TEST(ParamsTest, ValuesGettersAndAssignment) {
  TTabraParams a, b;
  a.CreateParam(ftUnknown, "x")->SetAsBoolean(true);
  a.CreateParam(ftUnknown, "y")->SetValue(Variant(int64_t{5}));
  EXPECT_EQ(a.ParamByName("x")->AsString(), "True");
  EXPECT_EQ(a.ParamByName("y")->DataType(), ftLargeint);
  EXPECT_TRUE(a.ParamByName("y")->Bound());
  TTabraParam* cleared = a.CreateParam(ftString, "z");
  EXPECT_EQ(cleared->AsInteger(), 0);
  EXPECT_EQ(cleared->AsString(), "");
  b.CreateParam(ftUnknown, "y");
  b.AssignValues(a);
  EXPECT_EQ(b.ParamByName("y")->AsInteger(), 5);
  EXPECT_FALSE(a.IsEqual(b));
  TTabraParams c;
  c.Assign(&a);
  EXPECT_TRUE(a.IsEqual(c));
  // To and from the framework's parameter.
  TParams platform;
  TParam* q = platform.AddParam();
  q->Assign(a.ParamByName("y"));
  EXPECT_EQ(q->Name(), "y");
  EXPECT_EQ(q->AsInteger(), 5);
}

TEST(ParamsTest, OldFormStreamsAreRead) {
  TMemoryStream s;
  auto putInt = [&](int32_t v) { s.WriteBuffer(&v, 4); };
  auto putByte = [&](uint8_t v) { s.WriteBuffer(&v, 1); };
  putInt(2);
  putInt(4);
  s.WriteBuffer("code", 4);
  putByte(static_cast<uint8_t>(ftInteger));
  putInt(4);
  putInt(42);
  putByte(0);  // not null
  putByte(1);  // bound
  putInt(4);
  s.WriteBuffer("memo", 4);
  putByte(static_cast<uint8_t>(ftMemo));
  putInt(3);
  s.WriteBuffer("abc", 3);
  putByte(0);
  putByte(0);
  s.SetPosition(0);
  TTabraParams params;
  params.ReadBinaryData(s);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params.ParamByName("code")->AsInteger(), 42);
  EXPECT_TRUE(params.ParamByName("code")->Bound());
  EXPECT_EQ(params.ParamByName("memo")->AsString(), "abc");
  EXPECT_EQ(params.ParamByName("memo")->DataType(), ftMemo);
  // A cut stream is refused, not read past its end.
  TMemoryStream cut(std::string(s.Bytes(), 0, 10));
  TTabraParams broken;
  EXPECT_THROW(broken.ReadBinaryData(cut), std::exception);
}

}  // namespace
}  // namespace tb
