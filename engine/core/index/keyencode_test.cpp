/*
 * Checks the key encoders in two ways. Literal vectors, compared as hex text, pin the exact bytes
 * of chosen values, while property tests sort many values and require the bytewise order of
 * neighbouring keys to match. Encoders of one plain value are called through Encoded; stored field
 * bytes go through EncodeTypedKeyValue, wrapped by BcdKey and StringKey, and the last test enters
 * through a field definition. The random tests use fixed seeds and share no state with each other.
 */
#include "engine/core/index/keyencode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"
#include "platform/rtl/bcd.h"

namespace tb {
namespace {

using TBytes = std::vector<uint8_t>;

std::string Hex(const TBytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// memcmp compares bytes as unsigned, which is the order the keys are built for. It promises only
// the sign of its result, so that is reduced to -1, 0 or 1 for comparing with an expected value.
// Only the common length is compared, so both keys should have the same width.
int ByteOrder(const TBytes& a, const TBytes& b) {
  const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return (r > 0) - (r < 0);
}

// T is deduced from the encoder and from the value and both must agree, hence casts such as
// int32_t(-1) at the calls. The encoder sees only a pointer, so width must be at least the number
// of bytes it writes.
template <class T>
TBytes Encoded(void (*encode)(T, uint8_t*), T value, size_t width) {
  TBytes key(width);
  encode(value, key.data());
  return key;
}

TEST(KeyEncoding, FixedVectorsAreTheDocumentedBytes) {
  struct Case {
    const char* name;
    TBytes key;
    const char* hex;
  };
  // 15000 ten-thousandths are 1.5; 15000 is 0x3A98, and inverting the top bit of the eight-byte
  // form puts 80 in front.
  const Currency onePointFive = Currency::FromRaw(15000);
  const Case cases[] = {
      {"int32 -1", Encoded(EncodeInt32Key, int32_t(-1), 4), "7F FF FF FF"},
      {"int32 0", Encoded(EncodeInt32Key, int32_t(0), 4), "80 00 00 00"},
      {"int32 1", Encoded(EncodeInt32Key, int32_t(1), 4), "80 00 00 01"},
      {"float -1", Encoded(EncodeFloatKey, -1.0, 8), "40 0F FF FF FF FF FF FF"},
      {"float 0", Encoded(EncodeFloatKey, 0.0, 8), "80 00 00 00 00 00 00 00"},
      {"float -0", Encoded(EncodeFloatKey, -0.0, 8), "80 00 00 00 00 00 00 00"},
      {"float 1", Encoded(EncodeFloatKey, 1.0, 8), "BF F0 00 00 00 00 00 00"},
      {"word 65535", Encoded(EncodeWordKey, uint16_t(65535), 2), "FF FF"},
      {"word 1", Encoded(EncodeWordKey, uint16_t(1), 2), "00 01"},
      {"smallint -32768", Encoded(EncodeSmallIntKey, int16_t(-32768), 2), "00 00"},
      {"smallint 32767", Encoded(EncodeSmallIntKey, int16_t(32767), 2), "FF FF"},
      {"int64 min", Encoded(EncodeInt64Key, std::numeric_limits<int64_t>::min(), 8),
       "00 00 00 00 00 00 00 00"},
      {"int64 -1", Encoded(EncodeInt64Key, int64_t(-1), 8), "7F FF FF FF FF FF FF FF"},
      {"currency 1.5", Encoded(EncodeCurrencyKey, onePointFive, 8), "80 00 00 00 00 00 3A 98"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.key), c.hex) << c.name;
}

// Sorting values by value and sorting their keys bytewise must give the same order, with equal
// keys exactly for equal values.
template <class T>
void ExpectOrderPreserved(std::vector<T> values, const std::function<TBytes(T)>& encode,
                          const std::function<bool(T, T)>& less, const std::string& what) {
  SCOPED_TRACE(what);
  std::sort(values.begin(), values.end(), less);
  // Checking neighbours is enough, because byte order is transitive. After the sort a pair is
  // either ascending or equal, so the expected result is -1 or 0 and never 1.
  for (size_t i = 1; i < values.size(); ++i) {
    const int expected = less(values[i - 1], values[i]) ? -1 : 0;
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its next type.
    ASSERT_EQ(ByteOrder(encode(values[i - 1]), encode(values[i])), expected)
        << "at " << i << ": " << Hex(encode(values[i - 1])) << " / " << Hex(encode(values[i]));
  }
}

template <class T>
std::vector<T> RandomIntegers(std::mt19937_64& random, std::vector<T> extremes) {
  // Drawing as int64_t serves all the tested types, since the limits of each fit in it and the
  // cast back to T loses nothing.
  std::uniform_int_distribution<int64_t> any(std::numeric_limits<T>::min(),
                                             std::numeric_limits<T>::max());
  // Full-range draws rarely land near zero or repeat in the wider types. This narrow range crosses
  // the sign change often and yields duplicates, which exercise the equal-keys case of
  // ExpectOrderPreserved.
  std::uniform_int_distribution<int64_t> small(-300, 300);
  for (int i = 0; i < 2000; ++i) {
    extremes.push_back(static_cast<T>(any(random)));
    const int64_t near = small(random);
    // For uint16_t a negative draw is dropped here; the cast would otherwise wrap -1 to 65535.
    if (near >= int64_t(std::numeric_limits<T>::min()) &&
        near <= int64_t(std::numeric_limits<T>::max()))
      extremes.push_back(static_cast<T>(near));
  }
  return extremes;
}

TEST(KeyEncoding, IntegerKeysSortAsTheirValues) {
  std::mt19937_64 random(1201);
  ExpectOrderPreserved<int32_t>(
      RandomIntegers<int32_t>(random, {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1,
                                       INT32_MAX}),
      [](int32_t v) { return Encoded(EncodeInt32Key, v, 4); }, std::less<int32_t>(), "int32");
  ExpectOrderPreserved<int16_t>(
      RandomIntegers<int16_t>(random, {INT16_MIN, -1, 0, 1, INT16_MAX}),
      [](int16_t v) { return Encoded(EncodeSmallIntKey, v, 2); }, std::less<int16_t>(),
      "int16");
  ExpectOrderPreserved<uint16_t>(
      RandomIntegers<uint16_t>(random, {0, 1, 255, 256, 65535}),
      [](uint16_t v) { return Encoded(EncodeWordKey, v, 2); }, std::less<uint16_t>(), "word");
  ExpectOrderPreserved<int64_t>(
      RandomIntegers<int64_t>(random, {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX}),
      [](int64_t v) { return Encoded(EncodeInt64Key, v, 8); }, std::less<int64_t>(), "int64");
}

TEST(KeyEncoding, FloatKeysSortAsTheirValuesWithBothZerosEqual) {
  std::mt19937_64 random(1202);
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The list steps through the edges of each magnitude class on both sides of zero. std::less
  // holds -0.0 and 0.0 equal, so their keys must be identical. NaN is left out because it has no
  // place in the ordering std::sort needs.
  std::vector<double> values = {-inf,
                                -std::numeric_limits<double>::max(),
                                -1.0,
                                -std::numeric_limits<double>::min(),
                                -std::numeric_limits<double>::denorm_min(),
                                -0.0,
                                0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                1.0,
                                std::numeric_limits<double>::max(),
                                inf};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  // Scaling by a random power of two spreads the magnitudes over many exponents instead of
  // crowding them just below 1; with at most 2^300 the results stay finite.
  for (int i = 0; i < 4000; ++i) values.push_back(std::ldexp(unit(random), exponent(random)));
  ExpectOrderPreserved<double>(
      values, [](double v) { return Encoded(EncodeFloatKey, v, 8); }, std::less<double>(),
      "double");
}

TEST(KeyEncoding, NaNIsEncodedInvertedAsAValueThatIsNotAtLeastZero) {
  // Negation flips the sign bit of the NaN. The two assertions below confirm the signs first,
  // because the expected positions depend on them.
  const double negativeNaN = -std::numeric_limits<double>::quiet_NaN();
  const double positiveNaN = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(std::signbit(negativeNaN));
  ASSERT_FALSE(std::signbit(positiveNaN));
  const TBytes lowestValue = Encoded(EncodeFloatKey, -std::numeric_limits<double>::infinity(), 8);
  const TBytes negative = Encoded(EncodeFloatKey, negativeNaN, 8);
  const TBytes positive = Encoded(EncodeFloatKey, positiveNaN, 8);
  // The sign-set NaN (the usual 0/0) sorts before every number; the other inverts to a byte
  // form just above zero's, among the encodings of the positive subnormals.
  EXPECT_LT(ByteOrder(negative, lowestValue), 0);
  // The quiet NaN is 7F F8 followed by zeros, and inverting all eight bytes gives 80 07 FF and so
  // on.
  EXPECT_EQ(Hex(positive), "80 07 FF FF FF FF FF FF");
  EXPECT_GT(ByteOrder(positive, Encoded(EncodeFloatKey, 0.0, 8)), 0);
}

// A helper that returns a value cannot use ASSERT, so a failed conversion marks the test as failed
// but still returns bcd.
TBcd BcdOf(Currency c, int precision, int decimals) {
  TBcd bcd;
  EXPECT_TRUE(CurrToBCD(c, bcd, precision, decimals));
  return bcd;
}

// The TBcd object's own memory is passed as the 34 stored bytes. The key is 8 bytes all the same,
// since a BCD is keyed through its Currency value.
TBytes BcdKey(const TBcd& bcd) {
  TBytes key(8);
  EncodeTypedKeyValue(FLD_BCD, 0, 34, reinterpret_cast<const uint8_t*>(&bcd), key.data(), 0,
                      false);
  return key;
}

TEST(KeyEncoding, BcdKeysSortAsTheirValuesWhateverTheirPrecision) {
  std::mt19937_64 random(1203);
  std::uniform_int_distribution<int64_t> amount(-99999999999, 99999999999);
  struct Value {
    Currency c;
    TBcd bcd;
  };
  std::vector<Value> values;
  // Pairs of precision and decimals, used in turn, so that sorted neighbours often differ in shape
  // and their keys must compare by value alone.
  const int shapes[][2] = {{32, 4}, {20, 2}, {12, 4}, {18, 0}};
  for (int i = 0; i < 1500; ++i) {
    const auto& shape = shapes[i % 4];
    Currency c = Currency::FromRaw(amount(random));
    // Round to the shape's decimals so the stored value is exactly c.
    int64_t unit = 1;
    // With 2 decimals the loop runs twice and unit is 100 ten-thousandths; with 0 decimals it is
    // 10000, and with 4 it stays 1.
    for (int d = shape[1]; d < 4; ++d) unit *= 10;
    // The remainder takes the sign of the dividend, so both signs are cut towards zero: with unit
    // 100, -12345 has remainder -45 and becomes -12300.
    c.Value -= c.Value % unit;
    values.push_back({c, BcdOf(c, shape[0], shape[1])});
  }
  ExpectOrderPreserved<Value>(
      values, [](Value v) { return BcdKey(v.bcd); },
      [](Value a, Value b) { return a.c.Value < b.c.Value; }, "BCD");
  EXPECT_EQ(Hex(BcdKey(BcdOf(Currency::FromRaw(15000), 10, 1))), "80 00 00 00 00 00 3A 98");
  EXPECT_EQ(Hex(BcdKey(TBcd{})), "80 00 00 00 00 00 00 00");  // precision 0 counts 0
}

TEST(KeyEncoding, FixedTypesReadTheirStoredLittleEndianValue) {
  struct Case {
    uint8_t type;
    TBytes stored;
    const char* hex;
  };
  // Numeric rows show the byte reversal, with the top bit inverted for signed types: 00 5C 26 05
  // is read as 05265C00 and keyed as 85 26 5C 00. The two byte types keep their stored order.
  const Case cases[] = {
      {FLD_DATE, {0x01, 0x00, 0x00, 0x00}, "80 00 00 01"},
      {FLD_TIME, {0x00, 0x5C, 0x26, 0x05}, "85 26 5C 00"},
      {FLD_INTEGER, {0xFE, 0xFF, 0xFF, 0xFF}, "7F FF FF FE"},
      {FLD_SMALLINT, {0x00, 0x80}, "00 00"},
      {FLD_BOOLEAN, {0x01, 0x00}, "00 01"},
      {FLD_WORD, {0x34, 0x12}, "12 34"},
      {FLD_LARGEINT, {1, 0, 0, 0, 0, 0, 0, 0}, "80 00 00 00 00 00 00 01"},
      {FLD_FLOAT, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "BF F0 00 00 00 00 00 00"},
      {FLD_TIMESTAMP, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, "40 0F FF FF FF FF FF FF"},
      {FLD_BYTES, {0xFF, 0x00, 0x7F}, "FF 00 7F"},
      {FLD_VARBYTES, {0x02, 0x00, 0xAB, 0xCD}, "02 00 AB CD"},
  };
  for (const Case& c : cases) {
    // The 0xEE fill exposes any byte the encoder leaves unwritten, which a zeroed buffer would
    // hide. Sizing the key by the stored bytes suits these types only because their two widths are
    // equal; BCD is not among them.
    TBytes key(c.stored.size(), 0xEE);
    EncodeTypedKeyValue(c.type, 0, int32_t(c.stored.size()), c.stored.data(), key.data(), 0,
                        false);
    EXPECT_EQ(Hex(key), c.hex) << "type " << int(c.type);
  }
}

TBytes StringKey(const TBytes& stored, uint8_t subType, uint32_t locale, bool caseInsensitive) {
  TBytes key(stored.size(), 0xEE);
  EncodeTypedKeyValue(FLD_STRING, subType, int32_t(stored.size()), stored.data(), key.data(),
                      locale, caseInsensitive);
  return key;
}

// Text shorter than size is followed by zeros; text of size bytes or more fills the field and
// leaves no terminator.
TBytes Stored(const std::string& text, size_t size) {
  TBytes stored(size, 0);
  std::memcpy(stored.data(), text.data(), std::min(text.size(), size));
  return stored;
}

TEST(KeyEncoding, StringsKeepBytesToTheirTerminatorAndUpperCaseWhenCaseInsensitive) {
  // Bytes after the terminator are whatever the record held; the key has zeros there.
  TBytes dirty = Stored(std::string("abc\0xyz", 7), 8);
  EXPECT_EQ(Hex(StringKey(dirty, FLDSUB_NONE, 0, false)), "61 62 63 00 00 00 00 00");
  EXPECT_EQ(Hex(StringKey(dirty, FLDSUB_NONE, 0, true)), "41 42 43 00 00 00 00 00");
  // Windows-1252 letters beyond ASCII follow the locale's case map.
  EXPECT_EQ(StringKey(Stored("\xE9t\xE9", 6), FLDSUB_FIXED, 0, true),
            StringKey(Stored("\xC9T\xC9", 6), FLDSUB_FIXED, 0, false));
  // The literals are split after \xDF because a hex escape would otherwise take the following
  // letter E as another digit.
  EXPECT_EQ(StringKey(Stored("stra\xDF" "e", 8), FLDSUB_NONE, 0x0407, true),
            StringKey(Stored("STRA\xDF" "E", 8), FLDSUB_NONE, 0x0407, true));
  // A value filling its whole width (no terminator) is kept whole.
  EXPECT_EQ(Hex(StringKey(Stored("abcd", 4), FLDSUB_NONE, 0, false)), "61 62 63 64");
  // Case-sensitive keys keep the case.
  EXPECT_NE(StringKey(Stored("abc", 4), FLDSUB_NONE, 0, false),
            StringKey(Stored("ABC", 4), FLDSUB_NONE, 0, false));
}

// Writes each code unit low byte first into a field of 2 * characters + 1 bytes, the odd last byte
// staying zero. The count is in UTF-16 code units, so a character beyond U+FFFF uses two.
TBytes Wide(const std::u16string& text, size_t characters) {
  TBytes stored(2 * characters + 1, 0);
  for (size_t i = 0; i < text.size() && i < characters; ++i) {
    stored[2 * i] = uint8_t(text[i] & 0xFF);
    stored[2 * i + 1] = uint8_t(text[i] >> 8);
  }
  return stored;
}

TEST(KeyEncoding, WideStringsAreNotCutAtTheZeroByteInsideTheirFirstCharacter) {
  TBytes ab = Wide(u"AB", 4), ac = Wide(u"AC", 4);
  EXPECT_EQ(Hex(StringKey(ab, FLDSUB_WIDE, 0, false)), "41 00 42 00 00 00 00 00 00");
  EXPECT_NE(StringKey(ab, FLDSUB_WIDE, 0, false), StringKey(ac, FLDSUB_WIDE, 0, false));
  // U+0161 has a nonzero high byte, so mapping case byte by byte would not give U+0160. The text
  // also fills all four characters, leaving no zero code unit to stop at.
  EXPECT_EQ(StringKey(Wide(u"ab\u00e9\u0161", 4), FLDSUB_WIDE, 0, true),
            StringKey(Wide(u"AB\u00c9\u0160", 4), FLDSUB_WIDE, 0, false));
  // Garbage after the terminating code unit does not reach the key.
  TBytes dirty = Wide(u"A", 4);
  // Byte 4 is the low half of the third code unit, past the zero unit in bytes 2 and 3. Byte 8 is
  // the odd last byte, which belongs to no code unit; both must come out as zero.
  dirty[4] = 0x55;
  dirty[8] = 0x66;
  EXPECT_EQ(Hex(StringKey(dirty, FLDSUB_WIDE, 0, false)), "41 00 00 00 00 00 00 00 00");
}

// Wide text is upper-cased under the table's locale, not by a mapping that ignores it.
TEST(KeyEncoding, CaseInsensitiveWideKeysUpperCaseUnderTheTablesLocale) {
  const uint32_t english = 0x0409, turkish = 0x041F;
  EXPECT_EQ(StringKey(Wide(u"i", 3), FLDSUB_WIDE, english, true),
            StringKey(Wide(u"I", 3), FLDSUB_WIDE, 0, false));
  // The same letter as above now yields the dotted capital U+0130, so the result must depend on
  // the locale passed in.
  EXPECT_EQ(StringKey(Wide(u"i", 3), FLDSUB_WIDE, turkish, true),
            StringKey(Wide(u"\u0130", 3), FLDSUB_WIDE, 0, false));
  // Full mappings grow the text; the key keeps what fits the field's characters.
  EXPECT_EQ(StringKey(Wide(u"stra\u00dfe", 7), FLDSUB_WIDE, english, true),
            StringKey(Wide(u"STRASSE", 7), FLDSUB_WIDE, 0, false));
  // Two U+00DF become four S, of which three fit.
  EXPECT_EQ(StringKey(Wide(u"\u00df\u00df", 3), FLDSUB_WIDE, english, true),
            StringKey(Wide(u"SSS", 3), FLDSUB_WIDE, 0, false));
  // A cut never leaves half of a surrogate pair: U+10428 upper-cases to U+10400.
  EXPECT_EQ(StringKey(Wide(u"\u00df\U00010428", 3), FLDSUB_WIDE, english, true),
            StringKey(Wide(u"SS", 3), FLDSUB_WIDE, 0, false));
}

TEST(KeyEncoding, EncodeKeyValueTakesTypeAndSizeFromTheDefinition) {
  TFieldDefinition field = EmptyFieldDefinition();
  field.DataType = FLD_STRING;
  field.Size = 5;
  // The physical size must be computed before encoding, as it sets the key width: Size 5 leads to
  // the six key bytes expected below, with no 0xEE left over.
  CalcFieldPhysicalSize(field);
  TBytes stored = Stored("Hi", 6), key(6, 0xEE);
  EncodeKeyValue(field, stored.data(), key.data(), 0, true);
  EXPECT_EQ(Hex(key), "48 49 00 00 00 00");
}

}  // namespace
}  // namespace tb
