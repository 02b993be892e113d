// Query parameters: splitting scripts into statements with "?" markers, parameters of the same
// name acting as one, typed setters, the engine form handed to a statement (NULL for blank
// strings, memo BLOBs for long ones, fixed-width blanks kept), the way back, old form streams,
// and the refusals.
#include "engine/components/tabraparams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/components/testing/datasettest_util.h"
#include "platform/db/params.h"
#include "platform/rtl/bcd.h"
#include "engine/components/internal/tabrainternal.h"
#include "engine/sql/querystmt.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {
namespace {

using dsctest::RefusalOf;

// Builds into a new vector, so nothing of an earlier build can show in the result; the rebuild
// test uses it as its yardstick. A refusal by BuildStatementParams leaves through here as an
// exception, which is why the refusal tests can wrap this call.
std::vector<TStatementParam> ValuesOf(const TTabraParams& params) {
  std::vector<TStatementParam> out;
  params.BuildStatementParams(out);
  return out;
}

// Copies the bytes instead of casting the pointer, because the value sits in a string with no
// alignment promised for T. A wrong size is reported but does not stop the test, so the copy is
// limited to the smaller size and bytes that are not there stay zero.
template <typename T>
T ValueAs(const TStatementParam& p) {
  T v{};
  EXPECT_EQ(p.Value.size(), sizeof v);
  std::memcpy(&v, p.Value.data(), std::min(sizeof v, p.Value.size()));
  return v;
}

// Values of the names as engine events hand them over: definitions over one value buffer (no
// BLOBs among them), each a flag byte and then the value.
void LoadAsEngineEvent(TTabraParams& into, const std::vector<std::string>& names,
                       const std::vector<TStatementParam>& values) {
  std::vector<TFieldDefinition> defs;
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < values.size(); ++i) {
    TFieldDefinition d = EmptyFieldDefinition();
    d.Name.Set(names[i]);
    d.DataType = values[i].DataType;
    d.SubType = values[i].SubType;
    // Taken before the flag byte is appended, so Offset points at the flag and the value starts
    // one byte later. A 16-bit value followed by another parameter gives offsets 0 and 3, so
    // values may lie at odd addresses. Offset has 16 bits, which limits the whole buffer to what
    // they can address.
    d.Offset = uint16_t(buffer.size());
    d.PhysicalSize = uint16_t(values[i].Value.size());
    d.PhysicalScale = uint16_t(values[i].Scale);
    buffer.push_back(values[i].IsNull ? 0 : 1);
    buffer.insert(buffer.end(), values[i].Value.begin(), values[i].Value.end());
    defs.push_back(d);
  }
  std::vector<const TFieldDefinition*> pointers;
  // The addresses are collected only once defs is complete: a push_back that grows the vector
  // would move the definitions and leave earlier pointers dangling.
  for (const TFieldDefinition& d : defs) pointers.push_back(&d);
  into.LoadDescriptors(uint32_t(defs.size()), pointers.data(), buffer.data());
}

// Reads the items themselves. Items() would go through the parameter reference and give the first
// item's spelling for a later one, such as "a" for a second reference written ":A".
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
  // Colons inside quoted text, bracketed names and both kinds of comment stay as they are. A name
  // after the colon may be quoted or bracketed, and a doubled quote inside it counts as one. In
  // the last row the colon without a name becomes a marker but adds no item, so two markers stand
  // against one name.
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
  // ParseSQL moves the position it is given, so each case needs its own; a reused one would start
  // the next text where the last one ended.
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
  // The create flag empties the list on each call, so it holds the references of the latest
  // statement and not those of the whole script.
  EXPECT_EQ(NamesOf(params), (std::vector<std::string>{"x"}));
  EXPECT_EQ(pos.StartLine, 2);
  EXPECT_EQ(pos.StartColumn, 1);
  // Three statements on one line: each starts at its own column.
  EXPECT_EQ(params.ParseSQL(script, pos, true), "select 1");
  EXPECT_EQ(pos.StartLine, 2);
  EXPECT_EQ(pos.StartColumn, 19);
  EXPECT_EQ(params.ParseSQL(script, pos, true), "select 2");
  EXPECT_EQ(pos.StartColumn, 28);
  // At the end of the script the position is one past the last character: 51 characters give 52.
  EXPECT_EQ(pos.Position, static_cast<int32_t>(script.size()) + 1);
}

TEST(ParamsTest, ANameUsedTwiceIsOneParameterWithTwoMarkers) {
  TTabraParams params;
  TScriptPosition pos;
  params.ParseSQL("select * from t where a = :a or b = :A", pos, true);
  ASSERT_EQ(params.Count(), 2);
  // Stored in the first item only. The second, spelled ":A", finds it through its reference
  // because names match without regard to case, so both markers send 7.
  params.ParamByName("a")->SetAsInteger(7);
  const std::vector<TStatementParam> d = ValuesOf(params);
  ASSERT_EQ(d.size(), 2u);
  for (const TStatementParam& v : d) {
    EXPECT_EQ(v.DataType, FLD_INTEGER);
    EXPECT_FALSE(v.IsNull);
    EXPECT_EQ(ValueAs<int32_t>(v), 7);
  }
  EXPECT_EQ(params.Items(1), params.RawItems(0));  // by position: through the reference
}

TEST(ParamsTest, StringsAreSentTrimmedBlankOnesAsNullLongOnesAsMemos) {
  TTabraParams params;
  params.CreateParam(ftUnknown, "empty")->SetAsString("");
  params.CreateParam(ftUnknown, "blank")->SetAsString("   ");
  params.CreateParam(ftUnknown, "trail")->SetAsString("ab  ");
  params.CreateParam(ftUnknown, "fixed")->SetAsString("x");
  // SetAsString has made the type ftString, so it is changed here, which clears "x". The value
  // must then go in through SetValue, which keeps a known type; another SetAsString would turn it
  // back to ftString and the blanks would be trimmed.
  params.ParamByName("fixed")->SetDataType(ftFixedChar);
  params.ParamByName("fixed")->SetValue(Variant("cd  "));
  params.CreateParam(ftUnknown, "long")->SetAsString(std::string(600, 'z'));
  const std::vector<TStatementParam> d = ValuesOf(params);
  // Reads up to the first zero byte, so it shows the text without its terminator; the size is
  // checked separately.
  auto text = [&](int i) { return std::string(d[size_t(i)].Value.c_str()); };
  EXPECT_TRUE(d[0].IsNull);
  EXPECT_TRUE(d[1].IsNull);
  EXPECT_FALSE(d[2].IsNull);
  EXPECT_EQ(text(2), "ab");
  EXPECT_EQ(d[2].Value.size(), 3u) << "the text and its zero byte";
  EXPECT_FALSE(d[3].IsNull);
  EXPECT_EQ(text(3), "cd  ");
  EXPECT_EQ(d[3].SubType, FLDSUB_FIXED);
  const TStatementParam& memo = d[4];
  EXPECT_EQ(memo.DataType, FLD_BLOB);
  EXPECT_EQ(memo.SubType, FLDSUB_MEMO);
  // 600 characters exceed MAX_PARAM_STRING (512), and the BLOB form has no zero byte, so the value
  // is exactly the 600 bytes.
  EXPECT_EQ(memo.Value, std::string(600, 'z'));
}

TEST(ParamsTest, TypedValuesTakeTheirEngineLayouts) {
  TTabraParams params;
  params.CreateParam(ftUnknown, "s")->SetAsSmallInt(-3);
  params.CreateParam(ftUnknown, "b")->SetAsBoolean(true);
  // Needs more than 32 bits, so a path that narrowed the value would lose it entirely.
  params.CreateParam(ftUnknown, "l")->SetAsLargeInt(int64_t{1} << 40);
  params.CreateParam(ftUnknown, "f")->SetAsFloat(2.5);
  params.CreateParam(ftUnknown, "c")->SetAsBCD(Currency::FromRaw(123456));
  params.CreateParam(ftUnknown, "d")->SetAsDate(EncodeDate(2024, 2, 29));
  params.CreateParam(ftUnknown, "t")->SetAsTime(EncodeTime(13, 30, 0, 5));
  params.CreateParam(ftUnknown, "dt")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(1, 0, 0, 0));
  const std::vector<TStatementParam> d = ValuesOf(params);
  // Both tables run parallel to the order in which the parameters were created above; a new
  // parameter needs an entry at the same place in each, and a larger loop bound.
  const uint8_t types[] = {FLD_SMALLINT, FLD_BOOLEAN, FLD_LARGEINT, FLD_FLOAT,
                           FLD_BCD,      FLD_DATE,    FLD_TIME,     FLD_TIMESTAMP};
  const size_t sizes[] = {2, 2, 8, 8, 34, 4, 4, 8};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(d[i].DataType, types[i]) << i;
    EXPECT_EQ(d[i].Value.size(), sizes[i]) << i;
  }
  EXPECT_EQ(d[4].Scale, 4);
  // And back: the engine's values as a parameter list.
  TTabraParams back;
  LoadAsEngineEvent(back, NamesOf(params), d);
  ASSERT_EQ(back.Count(), 8);
  EXPECT_EQ(back.ParamByName("s")->AsInteger(), -3);
  EXPECT_TRUE(back.ParamByName("b")->AsBoolean());
  EXPECT_EQ(back.ParamByName("l")->AsLargeInt(), int64_t{1} << 40);
  EXPECT_EQ(back.ParamByName("f")->AsFloat(), 2.5);
  EXPECT_EQ(back.ParamByName("c")->AsCurrency(), Currency::FromRaw(123456));
  EXPECT_EQ(back.ParamByName("d")->AsDateTime(), EncodeDate(2024, 2, 29));
  // The type is checked as well as the value, since a date read back as ftDateTime would give the
  // same AsDateTime.
  EXPECT_EQ(back.ParamByName("d")->DataType(), ftDate);
  EXPECT_EQ(back.ParamByName("t")->AsDateTime(), EncodeTime(13, 30, 0, 5));
  EXPECT_EQ(back.ParamByName("dt")->AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(1, 0, 0, 0));
}

// A query builds its values into the same storage on every execution: whatever the previous
// build left (a BCD scale, a longer list, a memo), the result must be the one a fresh build
// gives.
TEST(ParamsTest, RebuildingIntoUsedValuesGivesWhatAFreshBuildGives) {
  TTabraParams params;
  params.CreateParam(ftUnknown, "a")->SetAsBCD(Currency::FromRaw(50000));
  params.CreateParam(ftUnknown, "b")->SetAsString(std::string(600, 'm'));
  params.CreateParam(ftUnknown, "c")->SetAsInteger(1);
  std::vector<TStatementParam> reused;
  params.BuildStatementParams(reused);
  ASSERT_EQ(reused.size(), 3u);
  // The list shrinks from three to two while reused still holds three values, so the build has to
  // drop the surplus one. The two changes below replace a BCD of scale 4 by an integer and a memo
  // by a short string, so old Scale and SubType must not survive either.
  params.Delete(2);
  params.ParamByName("a")->SetAsInteger(9);
  params.ParamByName("b")->SetAsString("short");
  params.BuildStatementParams(reused);
  const std::vector<TStatementParam> fresh = ValuesOf(params);
  // Must stop the test on a mismatch, because the loop indexes both vectors by the size of one.
  ASSERT_EQ(reused.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(reused[i].DataType, fresh[i].DataType) << i;
    EXPECT_EQ(reused[i].SubType, fresh[i].SubType) << i;
    EXPECT_EQ(reused[i].Scale, fresh[i].Scale) << i;
    EXPECT_EQ(reused[i].IsNull, fresh[i].IsNull) << i;
    EXPECT_EQ(reused[i].Value, fresh[i].Value) << i;
  }
}

TEST(ParamsTest, ChangingTheDataTypeClearsTheValueAndSendsNull) {
  TTabraParams params;
  TTabraParam* p = params.CreateParam(ftUnknown, "n");
  p->SetAsString("12");
  p->SetDataType(ftInteger);
  EXPECT_TRUE(p->IsNull());
  const std::vector<TStatementParam> d = ValuesOf(params);
  // A NULL still carries its engine type, taken from DataType, although there is no value to
  // derive it from.
  EXPECT_EQ(d[0].DataType, FLD_INTEGER);
  EXPECT_TRUE(d[0].IsNull);
}

TEST(ParamsTest, RefusalsNameTheParameterAndTheComponent) {
  TComponent owner;
  owner.SetName("qryOrders");
  TTabraParams params(&owner);
  params.CreateParam(ftUnknown, "known");
  EXPECT_EQ(RefusalOf([&] { params.ParamByName("missing"); }),
            "qryOrders: Parameter 'missing' not found");
  EXPECT_EQ(RefusalOf([&] { ValuesOf(params); }),
            "qryOrders: No parameter type for parameter 'known'");
  // A type that is set but has no engine counterpart is refused with the same text as ftUnknown.
  params.ParamByName("known")->SetDataType(ftVariant);
  EXPECT_EQ(RefusalOf([&] { ValuesOf(params); }),
            "qryOrders: No parameter type for parameter 'known'");
}

TEST(ParamsTest, MoreParametersThanAStatementTakesAreRefused) {
  TTabraParams params;
  std::string sql = "select * from t where a in (";
  // The bound is inclusive, giving p0 to p1024, one more than allowed. The names differ so that
  // each item is its own reference.
  for (int i = 0; i <= MAX_QUERY_PARAMS; ++i) sql += (i ? ",:p" : ":p") + std::to_string(i);
  sql += ")";
  TScriptPosition pos;
  params.ParseSQL(sql, pos, true);
  ASSERT_EQ(params.Count(), MAX_QUERY_PARAMS + 1);
  // Every item gets a type, so that a missing one cannot be the reason for the refusal. Parsing
  // accepts the long list; the limit applies when the values are built.
  for (int i = 0; i < params.Count(); ++i) params.RawItems(i)->SetAsInteger(i);
  EXPECT_EQ(RefusalOf([&] { ValuesOf(params); }), STooManyParameters);
  params.Delete(params.Count() - 1);
  EXPECT_EQ(ValuesOf(params).size(), size_t(MAX_QUERY_PARAMS));
}

TEST(ParamsTest, ValuesGettersAndAssignment) {
  TTabraParams a, b;
  a.CreateParam(ftUnknown, "x")->SetAsBoolean(true);
  // The type is still ftUnknown, so SetValue derives ftLargeint from the 64-bit integer and sets
  // Bound.
  a.CreateParam(ftUnknown, "y")->SetValue(Variant(int64_t{5}));
  EXPECT_EQ(a.ParamByName("x")->AsString(), "True");
  EXPECT_EQ(a.ParamByName("y")->DataType(), ftLargeint);
  EXPECT_TRUE(a.ParamByName("y")->Bound());
  TTabraParam* cleared = a.CreateParam(ftString, "z");
  EXPECT_EQ(cleared->AsInteger(), 0);
  EXPECT_EQ(cleared->AsString(), "");
  b.CreateParam(ftUnknown, "y");
  // Only "y" exists in b and receives 5; "x" and "z" are passed over without being added, so the
  // counts stay 3 and 1 and the lists differ.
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
  // Writing left the position at the end, and ReadBinaryData reads from where the stream stands.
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
  // The ten bytes kept are the count, the first name's length and two of its four characters, so
  // the data ends inside the name.
  TTabraParams broken;
  EXPECT_THROW(broken.ReadBinaryData(cut), std::exception);
}

}  // namespace
}  // namespace tb
