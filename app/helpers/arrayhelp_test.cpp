/*
 * Checks that fills stop at the smaller of the high index and the array's end, and that each
 * search keeps its own base, direction and letter-case rule. Small local arrays are used, with
 * elements beyond the high index left in place to show they are not touched or found.
 */
#include "app/helpers/arrayhelp.h"

#include <gtest/gtest.h>

#include <vector>

namespace tb {
namespace {

TEST(FixedArrays, FillsStopAtTheHighIndexAndTheArrayEnd) {
  int32_t ints[4] = {1, 2, 3, 4};
  FillIntArray(ints, 1, 9);
  EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{9, 9, 3, 4}));
  FillIntArray(ints, 100, 0);  // a high index beyond the array touches nothing outside it
  EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  // A negative high index fills nothing, so the zeros from the previous call stay.
  FillIntArray(ints, -1, 5);
  EXPECT_EQ(ints[0], 0);

  TIntPair pairs[2] = {};
  FillIntPairArray(pairs, 1, 7);
  EXPECT_EQ(pairs[1], (TIntPair{7, 7}));

  std::string texts[3];
  FillTextArray(texts, 2, "x");
  EXPECT_EQ(texts[2], "x");
  SetTextArray(texts, 0, "y");
  EXPECT_EQ(texts[0], "y");
  EXPECT_EQ(texts[1], "x");

  char chars[3] = {'a', 'b', 'c'};
  FillCharArray(chars, 2, '-');
  EXPECT_EQ(std::string(chars, 3), "---");
}

TEST(FixedArrays, SearchesGiveFirstOrLastAndTheirBase) {
  const std::string texts[] = {"Apple", "pear", "apple", "Fig"};
  EXPECT_EQ(TextArrayPos("apple", texts, 3, false), 3);
  // Ignoring case, "Apple" at the front matches first; the exact search above passes it by and
  // finds position 3.
  EXPECT_EQ(TextArrayPos("apple", texts, 3, true), 1);
  EXPECT_EQ(TextArrayPos("kiwi", texts, 3, true), 0);
  EXPECT_EQ(TextArrayPos("Fig", texts, 2, false), 0);  // beyond the high index
  EXPECT_EQ(TextArrayIndex("apple", texts, 3, true), 0);
  EXPECT_EQ(TextArrayIndex("APPLE", texts, 3, false), -1);
  EXPECT_EQ(IndexOfText(texts, 3, "apple"), 2);
  EXPECT_EQ(IndexOfText(texts, 3, "APPLE"), -1);

  const std::string repeated[] = {"a", "b", "a"};
  // The same array and text give 2 here and 0 below, because IndexOfText searches from the end.
  EXPECT_EQ(IndexOfText(repeated, 2, "a"), 2);
  EXPECT_EQ(TextArrayIndex("a", repeated, 2, false), 0);

  const int32_t ints[] = {5, 7, 5};
  EXPECT_EQ(IndexOfInt(5, ints, 2), 0);
  // 7 is in the array, but past the high index of 0.
  EXPECT_EQ(IndexOfInt(7, ints, 0), -1);
  EXPECT_EQ(IndexOfInt(9, ints, 2), -1);
}

}  // namespace
}  // namespace tb
