#include "engine/storage/engine/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace tb {
namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Crc32Test, KnownValuesOfTheZipPolynomial) {
  const std::string_view check = "123456789";
  EXPECT_EQ(Crc32(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  const std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(Crc32(0, zeros.data(), zeros.size()), Crc32ByTable(0, zeros.data(), zeros.size()));
  const std::vector<uint8_t> ones(4096, 0xFF);
  EXPECT_EQ(Crc32(0, ones.data(), ones.size()), Crc32ByTable(0, ones.data(), ones.size()));
}

// Every length around the points where the folding starts, changes step or leaves a tail,
// at every alignment of the start, from a fresh and from a carried value.
TEST(Crc32Test, FoldedValueEqualsTableValueForEveryLengthAndAlignment) {
  const std::vector<uint8_t> bytes = RandomBytes(5000, 7);
  std::mt19937 random(11);
  for (size_t size = 0; size <= 1100; ++size) {
    for (size_t at = 0; at < 16; ++at) {
      const uint32_t seed = (size + at) % 3 == 0 ? 0 : static_cast<uint32_t>(random());
      ASSERT_EQ(Crc32(seed, bytes.data() + at, size), Crc32ByTable(seed, bytes.data() + at, size))
          << "size " << size << " at " << at << " seed " << seed;
    }
  }
  for (size_t size : {4096u, 4097u, 4111u, 4112u, 4160u, 4999u}) {
    EXPECT_EQ(Crc32(0, bytes.data() + 1, size - 1), Crc32ByTable(0, bytes.data() + 1, size - 1));
  }
}

// A value carried across pieces cut anywhere equals the value of the whole, as with zlib: the
// journal computes one record's CRC over its header, name and data in three calls.
TEST(Crc32Test, ValueCarriedAcrossAnyCutEqualsValueOfTheWhole) {
  const std::vector<uint8_t> bytes = RandomBytes(3000, 13);
  const uint32_t whole = Crc32ByTable(0, bytes.data(), bytes.size());
  for (size_t cut = 0; cut <= bytes.size(); cut += 7) {
    const uint32_t first = Crc32(0, bytes.data(), cut);
    EXPECT_EQ(Crc32(first, bytes.data() + cut, bytes.size() - cut), whole) << "cut " << cut;
  }
}

// One changed bit anywhere in a long buffer changes the value (the folded lanes, the merge
// and the tail each see their bytes).
TEST(Crc32Test, OneFlippedBitAnywhereChangesTheValue) {
  std::vector<uint8_t> bytes = RandomBytes(1024 + 37, 17);
  const uint32_t clean = Crc32(0, bytes.data(), bytes.size());
  for (size_t i = 0; i < bytes.size(); i += 5) {
    bytes[i] ^= static_cast<uint8_t>(1u << (i % 8));
    EXPECT_NE(Crc32(0, bytes.data(), bytes.size()), clean) << "byte " << i;
    EXPECT_EQ(Crc32(0, bytes.data(), bytes.size()), Crc32ByTable(0, bytes.data(), bytes.size()));
    bytes[i] ^= static_cast<uint8_t>(1u << (i % 8));
  }
}

}  // namespace
}  // namespace tb
