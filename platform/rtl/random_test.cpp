/*
 * Checks the seeded generator: equal seeds give equal sequences, the seed advances by one
 * multiply-and-add step per draw, and a range of zero or less yields 0.
 */
#include "platform/rtl/random.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(RandomSequence, FixedSeedRepeatsTheSequenceWithinRange) {
  SetRandSeed(12345);
  int32_t first[20];
  for (int32_t& v : first) {
    v = Random(20);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 20);
  }
  // Seeding again restarts the sequence, so the twenty stored values must come back in the same
  // order.
  SetRandSeed(12345);
  for (int32_t v : first) EXPECT_EQ(Random(20), v);
}

TEST(RandomSequence, SeedStepsAsTheLinearCongruentialRule) {
  SetRandSeed(0);
  EXPECT_EQ(Random(100), 0);  // seed 1: 1 x 100 >> 32 = 0
  EXPECT_EQ(GetRandSeed(), 1u);
  // The range does not affect the step: 1 x 134775813 + 1 = 134775814.
  Random(10);
  EXPECT_EQ(GetRandSeed(), 134775814u);
  SetRandSeed(0xFFFFFFFFu);
  // seed becomes 0xFFFFFFFF x 134775813 + 1 mod 2^32 = 2^32 - 134775812
  EXPECT_EQ(Random(1000), int32_t((uint64_t(4294967296ull - 134775812ull) * 1000) >> 32));
}

TEST(RandomSequence, NonPositiveRangeGivesZero) {
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

}  // namespace
}  // namespace tb
