/*
 * Checks the small conversion helpers against tables of inputs and expected results. The functions
 * keep no state between calls, so the tests are independent and can run in any order. The
 * character classes are compared over all 256 byte values, the others at their edges.
 */
#include "engine/storage/convert/charsets.h"

#include <gtest/gtest.h>

#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/planwords.h"

namespace tb {
namespace {

TEST(IncWrapToOneNeverGivesZeroOrNegative, Table) {
  // Only INT32_MAX is special; -1 simply counts up to 0.
  const std::pair<int32_t, int32_t> cases[] = {
      {INT32_MAX, 1}, {0, 1}, {-5, -4}, {1, 2}, {INT32_MAX - 1, INT32_MAX}, {-1, 0}};
  for (auto [n, expected] : cases) EXPECT_EQ(IncWrapToOne(n), expected) << n;
}

TEST(BitsTakeTheBitNumberModulo32, Table) {
  EXPECT_TRUE(IsBitSet(0x1, 0));
  EXPECT_TRUE(IsBitSet(0x1, 32));
  EXPECT_TRUE(IsBitSet(0x80000000u, 31));
  EXPECT_FALSE(IsBitSet(0x80000000u, 30));
  // 33 mod 32 is 1, so bit 1 is set and the result is 0x2.
  EXPECT_EQ(SetBitState(0, 33, true), 0x2u);
  EXPECT_EQ(SetBitState(0xFFFFFFFFu, 31, false), 0x7FFFFFFFu);
  EXPECT_EQ(SetBitState(0x4, 2, true), 0x4u);
}

TEST(CharSetToStringSkipsCharacterZero, Table) {
  TCharSet set;
  set.set(0);
  set.set('B');
  set.set('A');
  EXPECT_EQ(CharSetToString(set), "AB");
  // The repeated z collapses to one bit, and the output follows byte order: Y (0x59), a (0x61), z
  // (0x7A), then 0xFF.
  EXPECT_EQ(CharSetToString(StringToCharSet("zzaY\xFF")), "Yaz\xFF");
  EXPECT_EQ(CharSetToString(StringToCharSet("")), "");
  // The explicit length 3 keeps the embedded zero; the literal alone would end after the a.
  EXPECT_TRUE(StringToCharSet(std::string("a\0b", 3)).test(0));
}

TEST(IdentifierClassesDecideByByteValue, AllBytes) {
  // An int counter, because an 8-bit one would wrap to 0 and never reach 256.
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    const bool high = c >= 128 && c <= 254;
    EXPECT_EQ(IsIdentStartChar(uint8_t(c)), letter || c == '_' || high) << c;
    EXPECT_EQ(IsDigitChar(uint8_t(c)), digit) << c;
    EXPECT_EQ(IsIdentChar(uint8_t(c)), letter || digit || c == '_' || high) << c;
    EXPECT_EQ(IsIdentSymbolChar(uint8_t(c)), c == '!' || c == '$' || c == '@') << c;
    EXPECT_EQ(IsTextIndexSpaceSymbol(uint8_t(c)),
              std::string_view("*+,-./:;<=>\\`").find(char(c)) != std::string_view::npos && c != 0)
        << c;
  }
}

TEST(PlanWordsOutsideTheirCodesAreEmpty, Table) {
  EXPECT_EQ(OptimizationLevelText(0), "UN-OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(1), "PARTIALLY-OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(2), "OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(3), "");
  EXPECT_EQ(JoinTypeText(0), "CARTESIAN JOIN");
  EXPECT_EQ(JoinTypeText(2), "LEFT OUTER JOIN");
  EXPECT_EQ(JoinTypeText(-1), "");
  // Code 0 has no word here, unlike the two tables above, where 0 is the first entry.
  EXPECT_EQ(SetOperationText(0), "");
  EXPECT_EQ(SetOperationText(1), "UNION");
  EXPECT_EQ(SetOperationText(4), "INTERSECT ALL");
  EXPECT_EQ(SetOperationText(6), "EXCEPT ALL");
  EXPECT_EQ(SetOperationText(7), "");
}

}  // namespace
}  // namespace tb
