// Key compression of leaf pages: the packed forms byte by byte, round trips of random key sets,
// the packed size kept on insertion and deletion, and corrupt packed pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/files/indexpage.h"
#include "engine/storage/files/testing/indexpagetest_util.h"

namespace tb {
namespace {

using namespace pagetest;
using TKey = std::vector<uint8_t>;

// The error code the tests expect from both directions: loading a damaged image and packing a page
// that cannot be written.
constexpr uint16_t kCorrupt = 8965;

// --- Reference counts, written from the format's rules -------------------------------------------

int32_t RefLeading(const TKey& a, const TKey& b) {
  // The bound is the length of `a` alone, so `b` must be at least as long; the keys of one page
  // all have the same size. Stopping at 254 means that 255 never appears as a valid count, which
  // the corrupt cases rely on.
  int32_t n = 0;
  while (n < static_cast<int32_t>(a.size()) && n < 254 && a[n] == b[n]) ++n;
  return n;
}

// Counts the zeros that can be left out at the end of a key without touching bytes already covered
// by `leading`. For 01 41 43 00 00 00 with 2 leading bytes the span is 4 and the result 3. In a
// non-unique key the last 4 bytes are the record-ID suffix, so counting starts just before it: 01
// 42 00 00 00 80 00 01 00 with 1 leading byte gives 3.
int32_t RefTrailing(const TKey& key, bool unique, int32_t leading) {
  const int32_t k = static_cast<int32_t>(key.size());
  int32_t last = k - 1, span = k - leading;
  if (!unique) {
    // With fewer than 5 bytes left after the shared ones, no field byte remains in front of the
    // 4-byte suffix, so there is nothing to count. A 9-byte key with 8 shared bytes ends here.
    if (k - leading < 5) return 0;
    last = k - 5;
    span = k - leading - 4;
  }
  int32_t n = 0;
  while (n < span && n < 254 && key[last - n] == 0) ++n;
  return n;
}

// Sums the entry sizes the format prescribes, as an independent check on the size the page keeps
// itself. The constant 5 is one count byte plus the 4-byte pointer; mode 3 has two count bytes,
// hence 6. Fixture 0 gives 11 + 8 + 9 = 28, the 1C00 in its header. Any mode other than 1 to 3
// yields 0.
int64_t RefPackedSize(const std::vector<TKey>& keys, bool unique, uint8_t mode) {
  int64_t sum = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const int32_t k = static_cast<int32_t>(keys[i].size());
    // The first key has no predecessor within the page, so it shares nothing. Entries depend on
    // their neighbour, which is why the keys must be passed in page order.
    const int32_t l = i == 0 ? 0 : RefLeading(keys[i - 1], keys[i]);
    if (mode == 1) sum += k - l + 5;
    if (mode == 2) sum += k - RefTrailing(keys[i], unique, 0) + 5;
    // The trailing count is taken after the leading one, so that both never claim the same byte: a
    // run of zeros shared with the previous key counts as leading only.
    if (mode == 3) sum += k - l - RefTrailing(keys[i], unique, l) + 6;
  }
  return sum;
}

// Key size, uniqueness and mode are not part of the image, so the caller has to pass the values
// the page was packed with. The kind given here is provisional: loading replaces it with the one
// in the image's first byte.
std::unique_ptr<TTestPage> LoadedFrom(TPageEnv& env, const std::vector<uint8_t>& image,
                                      uint16_t keySize, bool unique, uint8_t mode) {
  auto page = env.NewPage(keySize, unique, mode, PAGE_LEAF);
  page->LoadFromImage(image.data());
  return page;
}

// Pads the written-out bytes with zeros to a whole page, since LoadFromImage gets only a pointer
// and the image must be as long as the page.
std::vector<uint8_t> Page(const std::string& hex, int32_t pageSize = 1024) {
  std::vector<uint8_t> image = Hex(hex);
  image.resize(static_cast<size_t>(pageSize), 0);
  return image;
}

// --- The packed forms, byte by byte -------------------------------------------------------------

struct TFixture {
  const char* Name;
  uint16_t KeySize;
  bool Unique;
  uint8_t Mode;
  std::vector<const char*> Keys;  // ascending, with record numbers 1, 2, 3
  std::vector<int32_t> Records;
  const char* Image;  // header and packed entries
};

// Other tests pick fixtures by position (0, 1, 3 and 4) and patch their images at fixed offsets,
// so new fixtures belong at the end and existing bytes must not shift.
const std::vector<TFixture>& Fixtures() {
  static const std::vector<TFixture> fixtures = {
      {"mode 1, unique",
       6,
       true,
       1,
       {"01 41 42 43 00 00", "01 41 42 44 00 00", "01 41 43 00 00 00"},
       {1, 2, 3},
       "03 0300 00000000 00000000 1C00"
       "00 014142430000 01000000"
       "03 440000 02000000"
       "02 43000000 03000000"},
      {"mode 2, unique: trailing zeros of the whole key",
       6,
       true,
       2,
       {"01 41 42 43 00 00", "01 41 42 44 00 00", "01 41 43 00 00 00"},
       {1, 2, 3},
       "03 0300 00000000 00000000 1A00"
       "02 01414243 01000000"
       "02 01414244 02000000"
       "03 014143 03000000"},
      {"mode 2, non-unique: zeros before the record-ID suffix",
       9,
       false,
       2,
       {"01 41 42 00 00 80 00 00 05", "01 41 42 00 00 80 00 00 07", "01 42 00 00 00 80 00 01 00"},
       {5, 7, 1},
       "03 0300 00000000 00000000 2300"
       "02 014142 80000005 05000000"
       "02 014142 80000007 07000000"
       "03 0142 80000100 01000000"},
      {"mode 3, unique",
       6,
       true,
       3,
       {"01 41 42 43 00 00", "01 41 42 44 00 00", "01 41 43 00 00 00"},
       {1, 2, 3},
       "03 0300 00000000 00000000 1800"
       "00 02 01414243 01000000"
       "03 02 44 02000000"
       "02 03 43 03000000"},
      {"mode 3, non-unique: fewer than 5 bytes after the shared ones keep no suffix apart",
       9,
       false,
       3,
       {"01 41 42 00 00 80 00 00 05", "01 41 42 00 00 80 00 00 07", "01 42 00 00 00 80 00 01 00"},
       {5, 7, 1},
       "03 0300 00000000 00000000 1F00"
       "00 02 014142 80000005 05000000"
       "08 00 07 07000000"
       "01 03 42 80000100 01000000"},
  };
  return fixtures;
}

// Checks packing and loading separately against the same written-out image. A round trip alone
// would miss a mistake made the same way in both directions.
TEST(KeyCompressionTest, EachModePacksItsLeafByteForByte) {
  for (const TFixture& f : Fixtures()) {
    SCOPED_TRACE(f.Name);
    TPageEnv env;
    auto page = env.NewPage(f.KeySize, f.Unique, f.Mode, PAGE_ROOT_LEAF);
    for (size_t i = 0; i < f.Keys.size(); ++i) AppendEntry(*page, Hex(f.Keys[i]), f.Records[i]);
    const std::vector<uint8_t> expected = Hex(f.Image);
    // The packed size leaves out the 13 header bytes, so it equals the length of the entries
    // alone.
    EXPECT_EQ(page->GetPackedSize(), expected.size() - 13);
    const std::vector<uint8_t> image = ImageOf(*page);
    EXPECT_EQ(ToHex(image.data(), expected.size()), ToHex(expected.data(), expected.size()));
    // Nothing may follow the last packed entry but zeros, up to the end of the page.
    for (size_t i = expected.size(); i < image.size(); ++i) ASSERT_EQ(image[i], 0) << i;

    // And back, from the fixture itself.
    auto back = LoadedFrom(env, Page(f.Image), f.KeySize, f.Unique, f.Mode);
    ASSERT_EQ(back->GetCount(), f.Keys.size());
    EXPECT_EQ(back->GetPackedSize(), expected.size() - 13);
    for (int32_t n = 1; n <= back->GetCount(); ++n) {
      EXPECT_EQ(KeyOf(*back, n), Hex(f.Keys[static_cast<size_t>(n - 1)])) << n;
      EXPECT_EQ(back->GetEntryPointer(n), f.Records[static_cast<size_t>(n - 1)]) << n;
      EXPECT_EQ(back->GetLeadingCount(n), page->GetLeadingCount(n)) << n;
      EXPECT_EQ(back->GetTrailingCount(n), page->GetTrailingCount(n)) << n;
    }
  }
}

// Leading compression ignores the border between fields and suffix: the two keys share 8 bytes, 3
// of them in the suffix, so the second entry keeps only 07. The sizes are 1 + 9 + 4 = 14 and 1 + 1
// + 4 = 6, together 20 (14 00 in the header), and with 13 header bytes the 33 compared here.
TEST(KeyCompressionTest, NonUniqueKeyEqualInItsFieldsStoresOnlyTheDifferingSuffixBytes) {
  TPageEnv env;
  auto page = env.NewPage(9, false, KEY_COMPRESS_LEADING, PAGE_LEAF);
  AppendEntry(*page, Hex("01 41 42 00 00 80 00 00 05"), 5);
  AppendEntry(*page, Hex("01 41 42 00 00 80 00 00 07"), 7);
  EXPECT_GE(page->GetLeadingCount(2), 9 - 4);
  EXPECT_EQ(ImageHead(*page, 33), "02 02 00 00 00 00 00 00 00 00 00 14 00 "
                                  "00 01 41 42 00 00 80 00 00 05 05 00 00 00 "
                                  "08 07 07 00 00 00");
}

// Mode 3 reads the first entry as if its leading count were 0, whatever byte is stored, and
// restores the whole key. Mode 1 differs: there a non-zero count in the first entry is corruption,
// as one of the corrupt cases checks.
TEST(KeyCompressionTest, FirstEntryOfMode3IgnoresItsStoredLeadingCount) {
  const TFixture& f = Fixtures()[4];
  std::vector<uint8_t> image = Page(f.Image);
  // Byte 13 is the first one after the header, the leading count of entry 1.
  image[13] = 5;
  TPageEnv env;
  auto page = LoadedFrom(env, image, 9, false, KEY_COMPRESS_BOTH);
  EXPECT_EQ(KeyOf(*page, 1), Hex(f.Keys[0]));
  EXPECT_EQ(page->GetLeadingCount(1), 0);
}

// --- Random key sets -----------------------------------------------------------------------------

// Ascending distinct keys that share prefixes, end in zero runs, include the all-zero key, and
// (non-unique) carry a record-ID suffix that may itself end in zeros.
std::vector<TKey> RandomKeys(std::mt19937& rng, int32_t k, bool unique, size_t count) {
  // In a non-unique key the last 4 bytes are reserved for the suffix, so such a key needs a size
  // of at least 4.
  const int32_t fields = unique ? k : k - 4;
  std::vector<TKey> prefixes;
  for (int i = 0; i < 4; ++i) {
    TKey p(static_cast<size_t>(std::uniform_int_distribution<int32_t>(0, fields)(rng)));
    for (auto& b : p) b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 256);
    prefixes.push_back(p);
  }
  std::set<TKey> keys;
  size_t attempts = 0;
  // The attempt limit ends the loop when short keys run out of distinct values; one-byte keys have
  // only 256. The result can therefore hold fewer than `count` keys.
  while (keys.size() < count && ++attempts < count * 20) {
    TKey key(static_cast<size_t>(k), 0);
    if (rng() % 16 != 0) {  // else the all-zero key
      const TKey& p = prefixes[rng() % prefixes.size()];
      std::copy(p.begin(), p.end(), key.begin());
      // When `end` falls inside the prefix nothing is added and the key stays prefix plus zeros,
      // which produces the long zero runs.
      const int32_t end = std::uniform_int_distribution<int32_t>(0, fields)(rng);
      for (int32_t i = static_cast<int32_t>(p.size()); i < end; ++i)
        key[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng() % 256);
    }
    if (!unique) {
      // One draw in three shifts the ID by 8 bits, so its lowest byte is zero. Those zeros belong
      // to the suffix and must not be counted as trailing.
      const uint32_t id = rng() % 3 == 0 ? (rng() % 64) << 8 : rng() % 100000;
      // The ID is written high byte first with the top bit set, so that memcmp orders suffixes by
      // ID: 256 becomes 80 00 01 00.
      key[static_cast<size_t>(k - 4)] = static_cast<uint8_t>(0x80 | (id >> 24));
      key[static_cast<size_t>(k - 3)] = static_cast<uint8_t>(id >> 16);
      key[static_cast<size_t>(k - 2)] = static_cast<uint8_t>(id >> 8);
      key[static_cast<size_t>(k - 1)] = static_cast<uint8_t>(id);
    }
    keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

// Returns how many entries sort before the key, which is the position to insert behind: 0 for an
// empty page or a new smallest key. The entries must already be in ascending order.
int32_t InsertPosition(const TPage& page, const TKey& key) {
  int32_t p = 0;
  while (p < page.GetCount() &&
         std::memcmp(page.GetEntryKey(p + 1), key.data(), key.size()) < 0)
    ++p;
  return p;
}

std::vector<TKey> KeysOf(const TPage& page) {
  std::vector<TKey> keys;
  for (int32_t n = 1; n <= page.GetCount(); ++n) keys.push_back(KeyOf(page, n));
  return keys;
}

// KeySize is the full size including the 4-byte suffix of non-unique keys, so {1024, 6, false}
// leaves 2 bytes for the fields.
struct TRandomCase {
  int32_t PageSize;
  uint16_t KeySize;
  bool Unique;
};

const TRandomCase kRandomCases[] = {
    {1024, 2, true},    {1024, 5, true},    {1024, 6, false},     {1024, 9, true},
    {1024, 9, false},   {1024, 40, true},   {1024, 40, false},    {1024, 300, true},
    {1024, 300, false}, {1024, 337, true},  {1024, 337, false},   {16384, 68, false},
    {16384, 600, true}, {16384, 4106, true}, {16384, 4106, false},
};

TEST(KeyCompressionTest, RandomKeySetsSurvivePackingInEveryMode) {
  // The fixed seed makes each run draw the same keys, so a failure can be repeated. Changing the
  // cases or the order of draws changes all later key sets.
  std::mt19937 rng(20240611);
  int capped = 0;  // entries whose leading or trailing count met the 254 cap
  for (const TRandomCase& c : kRandomCases) {
    for (uint8_t mode = 0; mode <= 3; ++mode) {
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("page " + std::to_string(c.PageSize) + " K " + std::to_string(c.KeySize) +
                     (c.Unique ? " unique" : " non-unique") + " mode " + std::to_string(mode));
        TPageEnv env(c.PageSize);
        auto page = env.NewPage(c.KeySize, c.Unique, mode, PAGE_ROOT_LEAF);
        // More keys than the page can take in any mode.
        const size_t wanted = std::min<size_t>(3000, 8 * env.Usable() / c.KeySize + 50);
        std::vector<TKey> pool = RandomKeys(rng, c.KeySize, c.Unique, wanted);
        std::shuffle(pool.begin(), pool.end(), rng);
        // Insert in random order until the page is full; now and then delete one.
        int32_t record = 0;
        for (const TKey& key : pool) {
          int32_t p = InsertPosition(*page, key);
          // InsertEntry takes `p` as the position to insert behind and must leave the new entry's
          // number in it, since the calls below use it as a 1-based entry number.
          page->InsertEntry(key.data(), p);
          page->SetEntryPointer(p, ++record);
          // The counts of an entry depend on its predecessor, and its own key affects its
          // successor. The update therefore runs once the entry is in place, and before the
          // overfull check, which goes by the packed size on compressed leaves.
          page->UpdateEntryCompression(p, true);
          if (page->IsOverfull()) {
            // Taking an entry out needs the reverse order: the update with `false` must come while
            // the entry is still there, then the deletion. Otherwise its bytes would stay in the
            // packed size.
            page->UpdateEntryCompression(p, false);
            page->DeleteEntry(p);
            break;
          }
          if (rng() % 5 == 0) {
            int32_t d = static_cast<int32_t>(rng() % page->GetCount()) + 1;
            page->UpdateEntryCompression(d, false);
            page->DeleteEntry(d);
          }
        }
        ASSERT_GT(page->GetCount(), 0);
        EXPECT_LT(page->GetCount(), pool.size());  // the page was filled up
        const std::vector<TKey> keys = KeysOf(*page);
        ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        // The packed size kept on the way is the one the rules give, entry for entry.
        const int64_t expected = mode == 0 ? 0 : RefPackedSize(keys, c.Unique, mode);
        EXPECT_EQ(page->GetPackedSize(), expected);
        EXPECT_LE(page->GetPackedSize(), env.Usable());
        // A full recount must arrive at the value kept step by step, otherwise the updates on
        // insertion and deletion have drifted.
        const uint16_t kept = page->GetPackedSize();
        page->RecalcPackedSize();
        EXPECT_EQ(page->GetPackedSize(), kept);

        const std::vector<uint8_t> image = ImageOf(*page);
        auto back = LoadedFrom(env, image, c.KeySize, c.Unique, mode);
        ASSERT_EQ(back->GetCount(), page->GetCount());
        EXPECT_EQ(back->GetPackedSize(), kept);
        for (int32_t n = 1; n <= back->GetCount(); ++n) {
          ASSERT_EQ(KeyOf(*back, n), keys[static_cast<size_t>(n - 1)]) << n;
          ASSERT_EQ(back->GetEntryPointer(n), page->GetEntryPointer(n)) << n;
          ASSERT_EQ(back->GetLeadingCount(n), page->GetLeadingCount(n)) << n;
          ASSERT_EQ(back->GetTrailingCount(n), page->GetTrailingCount(n)) << n;
          capped += back->GetLeadingCount(n) == 254 || back->GetTrailingCount(n) == 254;
        }
        // Packing the loaded page again must give the same image, which also covers the kind and
        // the header.
        EXPECT_EQ(ImageOf(*back), image);
      }
    }
  }
  // Guards the test itself: without a count of 254 the cap would go unchecked. Only keys of 300
  // bytes and more can reach it, for instance the all-zero unique key in mode 2.
  EXPECT_GT(capped, 0);
}

TEST(KeyCompressionTest, CompressedLeafIsFullOnlyWhenItsPackedSizePassesTheUsableSize) {
  TPageEnv env;
  auto page = env.NewPage(6, true, KEY_COMPRESS_TRAILING, PAGE_LEAF);
  // 141 keys of 7 packed bytes (4 zeros left out) and 3 of 8: exactly U = 1,011 bytes.
  for (int i = 1; i <= 141; ++i) AppendEntry(*page, {1, static_cast<uint8_t>(i), 0, 0, 0, 0}, i);
  for (int i = 1; i <= 3; ++i) AppendEntry(*page, {1, 142, static_cast<uint8_t>(i), 0, 0, 0}, i);
  EXPECT_EQ(page->GetPackedSize(), 1011);
  // Uncompressed, an entry takes 6 + 4 bytes, so 101 would fit; the page holds 144.
  EXPECT_GT(page->GetCount(), page->GetCapacity());  // more than uncompressed entries fit
  EXPECT_FALSE(page->IsOverfull());
  const std::vector<uint8_t> image = ImageOf(*page);
  EXPECT_EQ(LoadedFrom(env, image, 6, true, KEY_COMPRESS_TRAILING)->GetCount(), 144);

  // 8F is 143, so the key sorts last. It adds 1 + 3 + 4 = 8 bytes, making 1,019 against 1,011
  // usable. The page in memory accepts this and reports itself overfull; only packing it raises
  // the error.
  AppendEntry(*page, Hex("01 8F 01 00 00 00"), 145);
  EXPECT_TRUE(page->IsOverfull());
  EXPECT_EQ(RaisedCode([&] { ImageOf(*page); }), kCorrupt);
}

TEST(KeyCompressionTest, SplitRightHalfLosesItsLeadingCompressionAndBothHalvesRecount) {
  for (uint8_t mode : {KEY_COMPRESS_LEADING, KEY_COMPRESS_BOTH}) {
    TPageEnv env;
    auto left = env.NewPage(9, false, mode, PAGE_ROOT_LEAF);
    std::vector<TKey> keys;
    for (int i = 0; i < 20; ++i) {
      // Four keys in a row share their first 8 bytes, and neighbouring groups share 2. Entry 11 (i
      // = 10) lies inside a group, so the split separates it from a predecessor it shares 8 bytes
      // with.
      keys.push_back({1, 0x41, static_cast<uint8_t>(0x40 + i / 4), 0, 0, 0x80, 0, 0,
                      static_cast<uint8_t>(i)});
      AppendEntry(*left, keys.back(), i + 1);
    }
    auto right = env.NewPage(9, false, mode, PAGE_LEAF);
    left->SetKind(PAGE_LEAF);
    right->InsertEntries(0, left->GetEntry(11), 10);
    left->DeleteEntries(11, 10);
    EXPECT_GT(right->GetLeadingCount(1), 0);  // still as it was behind entry 10
    left->RecalcPackedSize();
    // Entry 1 has lost its predecessor, so its counts are renewed first and the total is taken
    // afterwards. The left half keeps its first entry and needs only the recount. In mode 1 both
    // halves come to 80 bytes; with the old count of 8 the right one would be 8 short.
    right->UpdateEntryCompression(1, true);
    right->RecalcPackedSize();
    EXPECT_EQ(right->GetLeadingCount(1), 0);
    if (mode == KEY_COMPRESS_BOTH) {
      // With 8 shared bytes only one byte was left and no zeros could be counted. Now that nothing
      // is shared, the two zeros before the suffix are.
      EXPECT_EQ(right->GetTrailingCount(1), 2);
    }
    const std::vector<TKey> lk(keys.begin(), keys.begin() + 10), rk(keys.begin() + 10, keys.end());
    EXPECT_EQ(left->GetPackedSize(), RefPackedSize(lk, false, mode));
    EXPECT_EQ(right->GetPackedSize(), RefPackedSize(rk, false, mode));
    EXPECT_EQ(KeysOf(*LoadedFrom(env, ImageOf(*right), 9, false, mode)), rk);
  }
}

// Sets counts higher than the keys justify and expects packing to check them against the key
// bytes. Taken as they stand, a leading count of 5 on entry 3 would restore its third byte from
// entry 2 as 42 instead of 43.
TEST(KeyCompressionTest, StaleCountsCostCompressionNeverTheKey) {
  TPageEnv env;
  auto page = env.NewPage(6, true, KEY_COMPRESS_BOTH, PAGE_LEAF);
  const TFixture& f = Fixtures()[3];
  for (size_t i = 0; i < f.Keys.size(); ++i) AppendEntry(*page, Hex(f.Keys[i]), f.Records[i]);
  page->SetLeadingCount(3, 5);   // shares only 2 bytes with entry 2
  page->SetTrailingCount(2, 4);  // ends in only 2 zeros
  page->SetLeadingCount(1, 3);   // the first entry has nothing to share with
  const std::vector<uint8_t> image = ImageOf(*page);
  auto back = LoadedFrom(env, image, 6, true, KEY_COMPRESS_BOTH);
  for (int32_t n = 1; n <= 3; ++n)
    EXPECT_EQ(KeyOf(*back, n), Hex(f.Keys[static_cast<size_t>(n - 1)])) << n;
  // The excessive counts are cut back to what really holds, so the image comes to the same 24
  // packed bytes as the fixture.
  EXPECT_EQ(back->GetPackedSize(), Hex(f.Image).size() - 13);
}

// --- Corrupt packed pages --------------------------------------------------------------------------

struct TCorruptCase {
  const char* Name;
  int Fixture;  // index into Fixtures(); -1 the uncompressed leaf below, -2 the branch below
  // Counted from the start of the page: 0 is the kind, 1 the entry count, 11 the packed size, 13
  // the first entry. In fixture 4 the entries start at 13, 26 and 33 and end before 44; in mode 3
  // each begins with its leading and trailing count.
  size_t Offset;
  std::vector<uint8_t> Bytes;
};

TEST(KeyCompressionTest, CorruptPackedPagesRaiseIndexCorruptionAndStayEmpty) {
  const char* plainLeaf = "03 0200 00000000 00000000 0000 0180000001 01000000 0180000002 02000000";
  const char* branch = "01 0200 00000000 00000000 0000 0180000001 07000000 03000000"
                       "0180000009 08000000 2C010000";
  // The values sit just past a limit where there is one. F4 03 is 1,012 against 1,011 usable
  // bytes; fixture 4 has 31 packed bytes, so 30 and 32 are both wrong. Its third entry has 9 - 1 -
  // 4 = 4 bytes before the suffix, so 5 zeros reach into it. With 5-byte keys a leaf holds 1,011 /
  // 9 = 112 entries and a branch 1,011 / 13 = 77.
  const TCorruptCase cases[] = {
      {"kind beyond the data page", 4, 0, {5}},
      {"count beyond the packed entries", 4, 1, {4, 0}},
      {"count of 65,535", 4, 1, {0xFF, 0xFF}},
      {"count short of the packed entries", 4, 1, {2, 0}},
      {"packed size beyond U", 4, 11, {0xF4, 0x03}},
      {"packed size short of the entries", 4, 11, {30, 0}},
      {"packed size beyond the entries", 4, 11, {32, 0}},
      {"leading count beyond the key", 4, 26, {10}},
      {"leading count of 255", 4, 26, {255}},
      {"trailing zeros of a key without its suffix apart", 4, 27, {1}},
      {"trailing zeros into the suffix", 4, 34, {5}},
      {"trailing count of 255", 4, 14, {255}},
      {"mode 1: the first entry shares bytes", 0, 13, {1}},
      {"mode 2: trailing zeros beyond the key", 1, 13, {7}},
      {"uncompressed leaf: more entries than fit", -1, 1, {113, 0}},
      {"uncompressed leaf: a packed size", -1, 11, {1, 0}},
      {"branch: more entries than fit", -2, 1, {78, 0}},
      {"branch: a packed size", -2, 11, {26, 0}},
  };
  for (const TCorruptCase& c : cases) {
    SCOPED_TRACE(c.Name);
    uint16_t k = 5;
    bool unique = true;
    uint8_t mode = KEY_COMPRESS_NONE;
    std::vector<uint8_t> image;
    if (c.Fixture >= 0) {
      const TFixture& f = Fixtures()[static_cast<size_t>(c.Fixture)];
      k = f.KeySize;
      unique = f.Unique;
      mode = f.Mode;
      image = Page(f.Image);
    } else {
      image = Page(c.Fixture == -1 ? plainLeaf : branch);
    }
    TPageEnv env;
    auto page = env.NewPage(k, unique, mode, PAGE_LEAF);
    // Loading the intact image first proves that the patch alone causes the error, and fills the
    // page, so that the count of 0 at the end shows the failed load dropped the old entries.
    page->LoadFromImage(image.data());  // the unchanged page is sound
    ASSERT_GT(page->GetCount(), 0);
    std::copy(c.Bytes.begin(), c.Bytes.end(), image.begin() + static_cast<ptrdiff_t>(c.Offset));
    std::string text;
    EXPECT_EQ(RaisedCode([&] { page->LoadFromImage(image.data()); }, &text), kCorrupt);
    EXPECT_EQ(text, "Index page buffers corrupt in the table 'items'");
    EXPECT_EQ(page->GetCount(), 0);
  }
}

// The mode matters only once there are entries to read or write: an empty page loads under mode 7,
// while loading or packing entries raises the error. Appending in memory still works and leaves
// the packed size at 0.
TEST(KeyCompressionTest, UnknownCompressionModeIsCorruptOnLeavesWithEntries) {
  TPageEnv env;
  auto page = env.NewPage(6, true, 7, PAGE_LEAF);
  EXPECT_EQ(RaisedCode([&] { page->LoadFromImage(Page(Fixtures()[0].Image).data()); }), kCorrupt);
  page->LoadFromImage(Page("02 0000 00000000 00000000 0000").data());  // empty: nothing to read
  AppendEntry(*page, Hex("01 00 00 00 00 01"), 1);
  EXPECT_EQ(page->GetPackedSize(), 0);
  EXPECT_EQ(RaisedCode([&] { ImageOf(*page); }), kCorrupt);
}


// --- Uncompressed pages: every key size against the format's plain forms ----------------------

// The image a plain page must have, built from the format's rule: header, then each entry's
// key, pointer and (branch) key count, the rest of the page zero.
std::vector<uint8_t> RefPlainImage(uint8_t kind, const std::vector<TKey>& keys,
                                   const std::vector<int32_t>& pointers,
                                   const std::vector<int32_t>& counts, int32_t pageSize) {
  std::vector<uint8_t> image(static_cast<size_t>(pageSize), 0);
  image[0] = kind;
  const auto count = static_cast<uint16_t>(keys.size());
  // Copies the count in the machine's own byte order, which matches the format on little-endian
  // machines. The packed size at offset 11 stays zero, as plain pages require.
  std::memcpy(&image[1], &count, 2);
  size_t at = PAGE_HEADER_SIZE;
  const bool branch = kind == PAGE_BRANCH || kind == PAGE_ROOT_BRANCH;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::memcpy(&image[at], keys[i].data(), keys[i].size());
    at += keys[i].size();
    std::memcpy(&image[at], &pointers[i], 4);
    at += 4;
    if (branch) {
      std::memcpy(&image[at], &counts[i], 4);
      at += 4;
    }
  }
  return image;
}

TEST(KeyCompressionTest, PlainPagesOfEveryKeySizeMatchTheirFormAndReloadIntoUsedBuffers) {
  std::mt19937 rng(7);
  TPageEnv env(1024);
  for (const uint8_t kind : {PAGE_LEAF, PAGE_ROOT_LEAF, PAGE_BRANCH, PAGE_ROOT_BRANCH}) {
    const bool branch = kind == PAGE_BRANCH || kind == PAGE_ROOT_BRANCH;
    for (uint16_t k = 1; k <= 70; ++k) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " K " + std::to_string(k));
      auto page = env.NewPage(k, false, KEY_COMPRESS_NONE, kind);
      // Passing `true` for unique, although the page is non-unique, yields keys without a suffix;
      // this is what allows sizes below 4.
      std::vector<TKey> keys = RandomKeys(rng, k, true, static_cast<size_t>(page->GetCapacity()));
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      std::vector<int32_t> pointers, counts;
      for (size_t i = 0; i < keys.size(); ++i) {
        // Any 32-bit pattern will do, negative values included, because the pointer must be stored
        // unchanged.
        pointers.push_back(static_cast<int32_t>(rng()));
        counts.push_back(branch ? static_cast<int32_t>(rng() % 100000) : 0);
        AppendEntry(*page, keys[i], pointers.back(), counts.back());
      }
      const std::vector<uint8_t> image = ImageOf(*page);
      ASSERT_EQ(image, RefPlainImage(kind, keys, pointers, counts, 1024));

      // A buffer that held entries of another page (every byte non-zero) loads this one with
      // nothing of the old entries left: keys, pointers and counts as stored, leading and
      // trailing counts zero.
      auto used = env.NewPage(k, false, KEY_COMPRESS_NONE, kind);
      std::vector<uint8_t> dirty(static_cast<size_t>(page->GetCapacity()) * (k + 10u), 0xA5);
      // Fills the buffer to capacity, then overwrites each entry from its start with k + 10 bytes
      // of A5. The keys are all equal, which does no harm as they are replaced before anything
      // reads them in order.
      for (int32_t n = 1; n <= page->GetCapacity(); ++n) {
        int32_t p = n - 1;
        used->InsertEntry(dirty.data(), p);
        std::memset(used->GetEntry(n), 0xA5, k + 10u);
      }
      used->LoadFromImage(image.data());
      ASSERT_EQ(used->GetCount(), keys.size());
      for (int32_t n = 1; n <= used->GetCount(); ++n) {
        const auto i = static_cast<size_t>(n - 1);
        ASSERT_EQ(KeyOf(*used, n), keys[i]) << n;
        ASSERT_EQ(used->GetEntryPointer(n), pointers[i]) << n;
        // A leaf image stores no key count, so loading has to set it: each leaf entry counts as 1,
        // and the A5 bytes must not show through.
        ASSERT_EQ(used->GetEntryCount(n), branch ? counts[i] : 1) << n;
        ASSERT_EQ(used->GetLeadingCount(n), 0) << n;
        ASSERT_EQ(used->GetTrailingCount(n), 0) << n;
      }
      EXPECT_EQ(ImageOf(*used), image);
    }
  }
}

}  // namespace
}  // namespace tb
