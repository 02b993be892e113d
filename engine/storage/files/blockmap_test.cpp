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

}  // namespace
}  // namespace tb
