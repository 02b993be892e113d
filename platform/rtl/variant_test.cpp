// Variant conversions: every kind into every scalar kind, with the failures the runtime raises.
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// What a conversion must do: give a value, fail as impossible for that kind or text, or fail
// because the number does not fit.
enum class Outcome { Value, Cast, Overflow };

// Expected result of one conversion; value counts only when outcome is Value, and the table test
// ignores it for the two failures.
struct Expect {
  Outcome outcome = Outcome::Value;
  Variant value;
};
// The argument's C++ type picks the Variant kind, so V(0) expects an Integer and V(0.0) a Double.
// The casts in the table matter, because values of different kinds never compare equal.
Expect V(Variant v) { return {Outcome::Value, std::move(v)}; }
const Expect kCast{Outcome::Cast, {}};
const Expect kOver{Outcome::Overflow, {}};

// The order is the column order of Row::expect. A new target needs a new column in each row and a
// larger bound in both the array and the loop.
constexpr TVarType kTargets[] = {varSmallint, varInteger, varInt64,   varDouble,
                                 varCurrency, varDate,    varBoolean, varString};

// One source value with its expected result for each target kind.
struct Row {
  const char* name;
  Variant source;
  Expect expect[8];  // in the order of kTargets
};

Variant Date(double d) { return Variant::FromDate(d); }
// Takes ten-thousandths, so Cur(25000) is 2.5.
Variant Cur(int64_t raw) { return Variant(Currency::FromRaw(raw)); }

TEST(VariantConversion, EveryKindIntoEveryScalarKind) {
  // Day 45352 plus half a day. The half makes a rounding tie, which goes to the even 45352, and
  // the time of day that is not zero makes the text carry a time.
  const double march1noon = EncodeDate(2024, 3, 1) + 0.5;
  // The values sit where the rules show: 2.5 and 1.5 both round to 2, 70000 is above the Smallint
  // limit of 32767, and 5000000000 is above the Integer limit of 2147483647.
  const Row rows[] = {
      {"Empty", Variant(),
       {V(int16_t(0)), V(0), V(int64_t(0)), V(0.0), V(Currency{}), V(Date(0)), V(false), V("")}},
      {"Null", Variant::Null(), {kCast, kCast, kCast, kCast, kCast, kCast, kCast, kCast}},
      {"Smallint", Variant(int16_t(-5)),
       {V(int16_t(-5)), V(-5), V(int64_t(-5)), V(-5.0), V(Cur(-50000)), V(Date(-5)), V(true),
        V("-5")}},
      {"Integer", Variant(70000),
       {kOver, V(70000), V(int64_t(70000)), V(70000.0), V(Cur(700000000)), V(Date(70000)),
        V(true), V("70000")}},
      {"Int64", Variant(int64_t(5000000000)),
       {kOver, kOver, V(int64_t(5000000000)), V(5e9), V(Cur(50000000000000)), V(Date(5e9)),
        V(true), V("5000000000")}},
      {"Double", Variant(2.5),
       {V(int16_t(2)), V(2), V(int64_t(2)), V(2.5), V(Cur(25000)), V(Date(2.5)), V(true),
        V("2.5")}},
      {"Double huge", Variant(1e300),
       {kOver, kOver, kOver, V(1e300), kOver, V(Date(1e300)), V(true), V("1E300")}},
      {"Currency", Cur(15000),
       {V(int16_t(2)), V(2), V(int64_t(2)), V(1.5), V(Cur(15000)), V(Date(1.5)), V(true),
        V("1.5")}},
      {"Date", Date(march1noon),
       {kOver, V(45352), V(int64_t(45352)), V(march1noon), V(Cur(453525000)), V(Date(march1noon)),
        V(true), V("01/03/2024 12:00:00")}},
      {"Boolean", Variant(true),
       {V(int16_t(-1)), V(-1), V(int64_t(-1)), V(-1.0), V(Cur(-10000)), V(Date(-1)), V(true),
        V("True")}},
      {"String number", Variant("12.5"),
       {V(int16_t(12)), V(12), V(int64_t(12)), V(12.5), V(Cur(125000)), V(Date(12.5)), V(true),
        V("12.5")}},
      {"String text", Variant("abc"),
       {kCast, kCast, kCast, kCast, kCast, kCast, kCast, V("abc")}},
      {"Array", Variant::ArrayOf({1, "x"}),
       {kCast, kCast, kCast, kCast, kCast, kCast, kCast, kCast}},
  };
  for (const Row& row : rows) {
    for (int t = 0; t < 8; ++t) {
      // Names the source and target in a failure message, since all the conversions share the same
      // assertions.
      SCOPED_TRACE(std::string(row.name) + " -> " + VarTypeAsText(kTargets[t]));
      const Expect& e = row.expect[t];
      switch (e.outcome) {
        case Outcome::Value:
          // Compares kind as well as value, so a right number in the wrong kind fails too.
          EXPECT_EQ(row.source.AsType(kTargets[t]), e.value)
              << VarToStr(row.source.AsType(kTargets[t]));
          break;
        case Outcome::Cast:
          EXPECT_THROW(row.source.AsType(kTargets[t]), EVariantTypeCastError);
          break;
        case Outcome::Overflow:
          EXPECT_THROW(row.source.AsType(kTargets[t]), EVariantOverflowError);
          break;
      }
    }
  }
}

TEST(VariantConversion, FailureTextsNameBothKinds) {
  try {
    (void)Variant("abc").AsInteger();
    // Reached only when nothing was raised; without it a conversion that wrongly succeeds would
    // pass the test.
    FAIL();
  } catch (const EVariantTypeCastError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Integer)");
  }
  try {
    (void)Variant(70000).AsSmallint();
    FAIL();
  } catch (const EVariantOverflowError& e) {
    EXPECT_STREQ(e.what(),
                 "Arithmetic overflow converting variant of type (Integer) into type (Smallint)");
  }
}

TEST(VariantConversion, DateTextFollowsTheGivenShortDateFormat) {
  // A copy, so the defaults used further down keep their own date format.
  TFormatSettings iso = DefaultFormatSettings();
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.DateSeparator = '-';
  Variant d = Variant::FromDate(EncodeDate(2024, 3, 1));
  EXPECT_EQ(d.AsString(iso), "2024-03-01");
  EXPECT_EQ(d.AsString(), "01/03/2024");
  EXPECT_EQ(Variant("2024-03-01").AsDateTime(iso), EncodeDate(2024, 3, 1));
  // A time of day on day 0 is written as a time alone.
  EXPECT_EQ(Variant::FromDate(0.75).AsString(), "18:00:00");
}

TEST(VariantConversion, TextNumbersUseTheGivenDecimalSeparator) {
  TFormatSettings comma = DefaultFormatSettings();
  comma.DecimalSeparator = ',';
  EXPECT_EQ(Variant("2,5").AsDouble(comma), 2.5);
  EXPECT_EQ(Variant(2.5).AsString(comma), "2,5");
  // The default separator is not a comma, so the same text is refused instead of being read in
  // part.
  EXPECT_THROW((void)Variant("2,5").AsDouble(), EVariantTypeCastError);
}

TEST(VariantConversion, BooleanTextsAndNumbers) {
  // Spaces around the word are ignored.
  EXPECT_TRUE(Variant(" true ").AsBoolean());
  EXPECT_FALSE(Variant("FALSE").AsBoolean());
  EXPECT_TRUE(Variant("-1").AsBoolean());
  // A Boolean word also reads as a number, with True as -1.
  EXPECT_EQ(Variant("True").AsInteger(), -1);
  EXPECT_FALSE(Variant(0.0).AsBoolean());
}

TEST(VariantArray, HoldsOrderedValuesAndRefusesBadIndexes) {
  // Each item becomes a Variant through its own constructor, so one array mixes String, Integer,
  // Currency and Null.
  Variant row = Variant::ArrayOf({"GL", 17, Currency::FromInt(5), Variant::Null()});
  ASSERT_EQ(row.ArrayCount(), 4);
  EXPECT_EQ(row[0].AsString(), "GL");
  EXPECT_EQ(row[1].AsInteger(), 17);
  EXPECT_TRUE(row[3].IsNull());
  // Writes through the reference that the non-const index operator returns, replacing the element
  // in place.
  row[1] = 18;
  EXPECT_EQ(row[1], Variant(18));
  EXPECT_THROW((void)row[4], EVariantBadIndexError);
  // A scalar counts as having no elements, so even index 0 is out of bounds.
  EXPECT_THROW((void)Variant(1)[0], EVariantBadIndexError);
  // Copying duplicates the elements; changing the copy must leave the source at "GL".
  Variant copy = row;
  copy[0] = "AR";
  EXPECT_EQ(row[0].AsString(), "GL");
}

TEST(VariantKinds, ConstructorsPickTheKind) {
  EXPECT_EQ(Variant(uint16_t(65535)).VarType(), varInteger);
  // The kind follows the width of the type, not the value: an unsigned 32-bit number goes to Int64
  // even when it is small.
  EXPECT_EQ(Variant(uint32_t(4000000000u)).VarType(), varInt64);
  EXPECT_EQ(Variant(int16_t(1)).VarType(), varSmallint);
  EXPECT_EQ(Variant("x").VarType(), varString);
  EXPECT_TRUE(Variant().IsNullOrEmpty());
  EXPECT_TRUE(Variant::Null().IsNullOrEmpty());
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_NE(Variant(1), Variant(int64_t(1)));
}

}  // namespace
}  // namespace tb
