#include "engine/storage/files/blockmap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tb {
namespace {

// Every insert and erase of a long random run, checked against an ordered map: removals must
// keep every entry that probed past the removed one reachable.
TEST(BlockMapTest, FindsWhatARandomRunOfInsertsAndErasesLeft) {
  TBlockMap<int> map;
  std::map<int32_t, int*> expected;
  std::vector<int> values(64);
  std::mt19937 random(5);
  for (int step = 0; step < 200000; ++step) {
    // Few distinct numbers, so that entries collide and erases hit clusters.
    const auto n = static_cast<int32_t>(random() % 3000 + 1);
    if (random() % 3 != 0 && expected.count(n) == 0) {
      int* value = &values[size_t(n) % values.size()];
      map.Insert(n, value);
      expected[n] = value;
    } else {
      map.Erase(n);
      expected.erase(n);
    }
    if (step % 997 == 0) {
      for (int32_t k = 1; k <= 3000; ++k) {
        auto it = expected.find(k);
        ASSERT_EQ(map.Find(k), it == expected.end() ? nullptr : it->second) << k;
      }
    }
    ASSERT_EQ(map.Size(), expected.size());
  }
  map.Clear();
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_EQ(map.Find(1), nullptr);
}

// A map that held a large transaction's blocks is cleared for the few a commit keeps: they are
// filed again, without a failure, into a table that has become small, and nothing else is found.
TEST(BlockMapTest, ClearingALargeMapForAFewEntriesFilesThemAgain) {
  TBlockMap<int> map;
  int value = 0;
  map.Reserve(200'000);
  for (int32_t n = 1; n <= 200'000; ++n) map.Insert(n, &value);
  for (const size_t room : {size_t{0}, size_t{1}, size_t{40}, size_t{150'000}}) {
    SCOPED_TRACE(room);
    map.Clear(room);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(7), nullptr);
    for (size_t i = 0; i < room; ++i) map.Insert(int32_t(i * 37 + 3), &value);
    ASSERT_EQ(map.Size(), room);
    for (size_t i = 0; i < room; ++i) ASSERT_EQ(map.Find(int32_t(i * 37 + 3)), &value) << i;
    EXPECT_EQ(map.Find(int32_t(room * 37 + 3)), nullptr);
    EXPECT_EQ(map.Find(2), nullptr);
    // Removals in the table made small find the entries to move by where they now belong.
    for (size_t i = 0; i < room; i += 2) map.Erase(int32_t(i * 37 + 3));
    for (size_t i = 0; i < room; ++i)
      ASSERT_EQ(map.Find(int32_t(i * 37 + 3)), i % 2 == 0 ? nullptr : &value) << i;
    for (size_t i = 0; i < room; i += 2) map.Insert(int32_t(i * 37 + 3), &value);
  }
}

TEST(BlockMapTest, NumbersFarApartAreFoundAndNeighboursAreNot) {
  TBlockMap<int> map;
  int value = 0;
  EXPECT_EQ(map.Find(7), nullptr);  // never reserved
  map.Erase(7);
  map.Reserve(100);
  for (int32_t n = 1; n <= 100; ++n) map.Insert(n * 4096, &value);  // a stride of big numbers
  for (int32_t n = 1; n <= 100; ++n) EXPECT_EQ(map.Find(n * 4096), &value);
  EXPECT_EQ(map.Find(4095), nullptr);
  EXPECT_EQ(map.Size(), 100u);
}

// The numbers a file caches come in runs, at strides and near the largest block number; each
// pattern is filled, half erased (every other one, then the rest checked) and refilled.
TEST(BlockMapTest, RunsStridesAndLargeNumbersSurviveInsertsAndErases) {
  struct TPattern {
    int32_t First;
    int32_t Step;
    int32_t Count;
  };
  const TPattern patterns[] = {{1, 1, 5000},     {1, 8, 3000},       {3, 7, 3000},
                               {8, 64, 2000},    {1, 4096, 500},     {2147483647 - 4000, 1, 4000},
                               {5, 1, 1}};
  for (const TPattern& p : patterns) {
    TBlockMap<int> map;
    int value = 0;
    auto number = [&](int32_t i) { return p.First + i * p.Step; };
    for (int32_t i = 0; i < p.Count; ++i) map.Insert(number(i), &value);
    for (int32_t i = 0; i < p.Count; i += 2) map.Erase(number(i));
    for (int32_t i = 0; i < p.Count; ++i)
      ASSERT_EQ(map.Find(number(i)), i % 2 == 0 ? nullptr : &value) << p.First << "+" << i;
    for (int32_t i = 0; i < p.Count; i += 2) map.Insert(number(i), &value);
    for (int32_t i = 0; i < p.Count; ++i) ASSERT_EQ(map.Find(number(i)), &value);
    if (p.Step > 1) {
      EXPECT_EQ(map.Find(p.First + 1), nullptr);
    }
    EXPECT_EQ(map.Size(), static_cast<size_t>(p.Count));
  }
}

}  // namespace
}  // namespace tb
