/*
 * Checks the engine utilities through their public functions, with fixed values where the result
 * is exact and with bounds or text patterns where it depends on the clock or on random data. The
 * rounding cases run from a table, one test per row. The buffer test is a single sequence in which
 * each resize starts from the block and capacity left by the one before, so its steps can't be
 * reordered.
 */
#include "engine/storage/base/engineutil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

namespace tb {
namespace {

TEST(TickDiff, OneWrapOfTheCounterStillGivesTheElapsedTime) {
  EXPECT_EQ(TickDiff(UINT32_MAX - 295, 200), 496u);  // 296 ms before the wrap, 200 after
  EXPECT_EQ(TickDiff(1000, 1500), 500u);
  EXPECT_EQ(TickDiff(UINT32_MAX, 0), 1u);
  EXPECT_EQ(TickDiff(7, 7), 0u);
}

TEST(TickDiff, CounterReadingsMoveForward) {
  const uint32_t first = GetTicks();
  const uint32_t second = GetTicks();
  // The difference is unsigned, so a counter that stepped back by 1 ms would show as 4294967295
  // and fail the bound.
  EXPECT_LT(TickDiff(first, second), 60000u);
}

TEST(UtcNow, AgreesWithTheSystemClock) {
  // Day 25569 is 1970-01-01 in TDateTime, and a day has 86400 seconds, which gives Unix time.
  const double unixSeconds = (UtcNow() - 25569.0) * 86400.0;
  EXPECT_NEAR(unixSeconds, double(std::time(nullptr)), 5.0);
}

struct MultipleCase {
  int32_t value, unit, expected;
};
class RoundUpToMultipleTable : public ::testing::TestWithParam<MultipleCase> {};
TEST_P(RoundUpToMultipleTable, NextMultipleUnlessAlreadyOne) {
  const MultipleCase& c = GetParam();
  EXPECT_EQ(RoundUpToMultiple(c.value, c.unit), c.expected) << c.value << " " << c.unit;
}
// The -13 row pins truncating division, which yields 0 rather than -8; the INT32_MIN row would
// overflow in a 32-bit remainder.
INSTANTIATE_TEST_SUITE_P(Cases, RoundUpToMultipleTable,
                         ::testing::Values(MultipleCase{13, 8, 16}, MultipleCase{16, 8, 16},
                                           MultipleCase{0, 8, 0}, MultipleCase{1, 8, 8},
                                           MultipleCase{33, 8, 40}, MultipleCase{-13, 8, 0},
                                           MultipleCase{INT32_MIN, -1, INT32_MIN},
                                           MultipleCase{65534, 8, 65536}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NewGuidText, ThirtyEightCharactersInBracesWithUpperCaseHex) {
  for (int i = 0; i < 20; ++i) {
    const std::string g = NewGuidText();
    ASSERT_EQ(g.size(), 38u) << g;
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    for (size_t p = 1; p < 37; ++p) {
      // Groups of 8, 4, 4 and 4 digits after the opening brace put the hyphens at 9, 14, 19 and
      // 24.
      if (p == 9 || p == 14 || p == 19 || p == 24) {
        EXPECT_EQ(g[p], '-') << g;
      } else {
        // isxdigit also accepts a to f, so lower case is ruled out separately.
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(g[p])) &&
                    !std::islower(static_cast<unsigned char>(g[p])))
            << g;
      }
    }
    EXPECT_EQ(g[15], '4') << g;  // a random GUID
    // Index 20 opens the fourth group, whose two fixed top bits leave just these four digits.
    EXPECT_NE(std::string("89AB").find(g[20]), std::string::npos) << g;
  }
}

TEST(NewGuidText, EveryCallGivesANewValue) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(NewGuidText());
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(ResizeBuffer, GrowsWithZerosKeepsOrShrinksAndFrees) {
  uint8_t* block = nullptr;
  int32_t capacity = 0;
  ResizeBuffer(100, block, capacity, false);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(capacity, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(block[i], 0);
  // A nonzero pattern lets the later checks tell kept bytes from newly zeroed ones.
  std::memset(block, 0xAB, 100);

  // Growing keeps the old bytes and zeroes the new ones.
  ResizeBuffer(200, block, capacity, false);
  EXPECT_EQ(capacity, 200);
  EXPECT_EQ(block[99], 0xAB);
  for (int i = 100; i < 200; ++i) EXPECT_EQ(block[i], 0) << i;

  // Smaller without shrink: nothing happens.
  uint8_t* before = block;
  ResizeBuffer(50, block, capacity, false);
  EXPECT_EQ(block, before);
  EXPECT_EQ(capacity, 200);

  // With shrink: capacity follows, the kept bytes stay.
  ResizeBuffer(50, block, capacity, true);
  EXPECT_EQ(capacity, 50);
  EXPECT_EQ(block[49], 0xAB);

  // Size 0 frees the block even though shrink is false.
  ResizeBuffer(0, block, capacity, false);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(capacity, 0);
  ResizeBuffer(-5, block, capacity, true);  // nothing to free
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(capacity, 0);
}

}  // namespace
}  // namespace tb
