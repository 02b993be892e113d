/*
 * Checks index pages at three levels: the stored byte image, entry operations in memory, and the
 * trip through the file cache to disk and back. The page tests build a page in a TPageEnv, fill it
 * through AppendEntry or the entry methods, then compare its image with literal bytes or load that
 * image into a second page. Entries are numbered from 1, and position 0 stands for "before the
 * first". The file tests write a page, flush and close, then reopen the same file so that the page
 * has to be decoded from disk.
 */
#include "engine/storage/files/indexpage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/testing/indexpagetest_util.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace pagetest;

// Expected from damaged page images and from entry numbers a page does not hold. It differs from
// 8961, which the header and definition rules raise.
constexpr uint16_t kCorrupt = 8965;

// True as well when from is at or past the end, since there is then nothing left to test.
bool TailIsZero(const std::vector<uint8_t>& image, size_t from) {
  for (size_t i = from; i < image.size(); ++i)
    if (image[i] != 0) return false;
  return true;
}

// --- On-disk form ------------------------------------------------------------------------------

TEST(IndexPageTest, BranchPageIsStoredUncompressedWithChildAndKeyCount) {
  TPageEnv env;
  // Compression 3 concerns leaves only.
  auto page = env.NewPage(5, true, KEY_COMPRESS_BOTH, PAGE_ROOT_BRANCH);
  AppendEntry(*page, Hex("01 80 00 00 01"), 7, 3);
  AppendEntry(*page, Hex("01 80 00 00 09"), 8, 300);
  // The packed size is kept for compressed leaves; on other pages it must be 0, and UnpackEntries
  // refuses a plain page with any other value.
  EXPECT_EQ(page->GetPackedSize(), 0);
  const std::vector<uint8_t> image = ImageOf(*page);
  // The 13 header bytes are kind (1), count (2), prior page (4), next page (4) and packed size
  // (2), little-endian. Each entry then takes 5 key bytes + 4 for the child + 4 for the key count
  // = 13, so two take 26. The count 300 is 0x012C, stored as 2C 01.
  EXPECT_EQ(ToHex(image.data(), 13 + 26),
            ToHex(Hex("00 0200 00000000 00000000 0000"
                      "0180000001 07000000 03000000"
                      "0180000009 08000000 2C010000")
                      .data(),
                  13 + 26));
  EXPECT_TRUE(TailIsZero(image, 13 + 26));

  // Created as a leaf on purpose: the kind must come from the image, and has to be known before
  // the entries are unpacked, because it decides their form.
  auto back = env.NewPage(5, true, KEY_COMPRESS_BOTH, PAGE_LEAF);
  back->LoadFromImage(image.data());
  ASSERT_EQ(back->GetCount(), 2);
  EXPECT_EQ(back->GetKind(), PAGE_ROOT_BRANCH);
  EXPECT_EQ(KeyOf(*back, 2), Hex("01 80 00 00 09"));
  EXPECT_EQ(back->GetEntryPointer(2), 8);
  EXPECT_EQ(back->GetEntryCount(1), 3);
  EXPECT_EQ(back->GetEntryCount(2), 300);
  EXPECT_FALSE(back->Modified);
}

TEST(IndexPageTest, FullTextBranchStoresNoKeyCounts) {
  TPageEnv env;
  auto page = env.NewPage(6, false, KEY_COMPRESS_BOTH, PAGE_BRANCH, true);
  page->SetPriorPage(2);
  page->SetNextPage(10);
  AppendEntry(*page, Hex("01 00 02 41 42 00"), 5, 99);  // the count is not kept
  EXPECT_EQ(page->GetEntryCount(1), 0);
  // 13 header bytes + 6 key bytes + 4 child bytes = 23. A counting branch would need 4 more for
  // the key count.
  EXPECT_EQ(ImageHead(*page, 23),
            "01 01 00 02 00 00 00 0A 00 00 00 00 00 01 00 02 41 42 00 05 00 00 00");
}

TEST(IndexPageTest, UncompressedLeafIsKeyAndRecordNumber) {
  TPageEnv env;
  auto page = env.NewPage(5, true, KEY_COMPRESS_NONE, PAGE_ROOT_LEAF);
  AppendEntry(*page, Hex("01 80 00 00 01"), 1);
  AppendEntry(*page, Hex("01 80 00 00 02"), 0x01020304);
  // Two entries of 5 + 4 bytes after the header give 13 + 18 = 31. The record number 0x01020304
  // shows the byte order, coming out as 04 03 02 01.
  EXPECT_EQ(ImageHead(*page, 31),
            "03 02 00 00 00 00 00 00 00 00 00 00 00 "
            "01 80 00 00 01 01 00 00 00 01 80 00 00 02 04 03 02 01");
}

TEST(IndexPageTest, EmptyTreePageStoresOnlyItsHeader) {
  TPageEnv env;
  auto page = env.NewPage(9, false, KEY_COMPRESS_LEADING, PAGE_ROOT_LEAF);
  page->SetNextPage(4);
  const std::vector<uint8_t> image = ImageOf(*page);
  // With no entries PackEntries returns 0 before it looks at the compression mode, so even a
  // compressed leaf has packed size 0 here.
  EXPECT_EQ(ToHex(image.data(), 13), "03 00 00 00 00 00 00 04 00 00 00 00 00");
  EXPECT_TRUE(TailIsZero(image, 13));
  auto back = env.NewPage(9, false, KEY_COMPRESS_LEADING, PAGE_LEAF);
  back->LoadFromImage(image.data());
  EXPECT_EQ(back->GetCount(), 0);
  EXPECT_EQ(back->GetNextPage(), 4);
}

TEST(IndexPageTest, DataPageCarriesItsBytesUntouchedWhateverItsCount) {
  TPageEnv env;
  auto page = env.NewPage(68, false, KEY_COMPRESS_BOTH, PAGE_DATA, true);
  page->SetDataPageSize();
  page->SetCount(3);  // means nothing on a data page
  // Fills the whole usable area with a changing pattern, starting 01, 0E (0 * 13 + 1, then 1 * 13
  // + 1), so that shifted or cut-off data would show.
  for (int32_t i = 0; i < env.Usable(); ++i) page->Data()[i] = static_cast<uint8_t>(i * 13 + 1);
  const std::vector<uint8_t> image = ImageOf(*page);
  EXPECT_EQ(ToHex(image.data(), 15), "04 03 00 00 00 00 00 00 00 00 00 00 00 01 0E");
  auto back = env.NewPage(68, false, KEY_COMPRESS_BOTH, PAGE_LEAF, true);
  back->LoadFromImage(image.data());
  ASSERT_TRUE(back->IsDataPage());
  EXPECT_EQ(std::memcmp(back->Data(), image.data() + 13, static_cast<size_t>(env.Usable())), 0);
  // A data page has no entries, so asking for one must raise even though the header count of 3
  // would admit number 1.
  EXPECT_EQ(RaisedCode([&] { back->GetEntryKey(1); }), kCorrupt);
}

// --- Entries -----------------------------------------------------------------------------------

TEST(IndexPageTest, InsertAndDeleteMoveEntriesAndAdjustThePosition) {
  TPageEnv env;
  auto page = env.NewPage(2, true, KEY_COMPRESS_NONE, PAGE_LEAF);
  // InsertEntry places the key after position p and moves p to the new entry. 0 therefore means in
  // front of everything, and p equal to the count means append.
  int32_t p = 0;
  page->InsertEntry(Hex("01 05").data(), p);  // into an empty page
  EXPECT_EQ(p, 1);
  page->SetEntryPointer(p, 50);
  p = 0;
  page->InsertEntry(Hex("01 02").data(), p);  // before the first
  EXPECT_EQ(p, 1);
  page->SetEntryPointer(p, 20);
  p = 2;
  page->InsertEntry(Hex("01 09").data(), p);  // after the last
  EXPECT_EQ(p, 3);
  page->SetEntryPointer(p, 90);
  p = 1;
  page->InsertEntry(Hex("01 03").data(), p);  // in the middle
  EXPECT_EQ(p, 2);
  EXPECT_EQ(page->GetEntryPointer(p), 0);  // the caller sets it
  page->SetEntryPointer(p, 30);
  ASSERT_EQ(page->GetCount(), 4);
  const std::vector<int32_t> pointers{20, 30, 50, 90};
  for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(page->GetEntryPointer(n), pointers[n - 1]) << n;
  EXPECT_EQ(KeyOf(*page, 4), Hex("01 09"));

  // Deleting 2 of 20, 30, 50, 90 leaves p at 2, which now names the entry that moved up, 50.
  p = 2;
  page->DeleteEntry(p);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(page->GetEntryPointer(2), 50);
  p = 3;
  page->DeleteEntry(p);  // the last: the position drops to the new count
  EXPECT_EQ(p, 2);
  EXPECT_EQ(page->GetCount(), 2);
  p = 1;
  page->DeleteEntry(p);
  p = 1;
  page->DeleteEntry(p);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(page->GetCount(), 0);
}

TEST(IndexPageTest, EntryNumbersOutsideThePageAreCorruptionNotStrayReads) {
  TPageEnv env;
  auto page = env.NewPage(5, true, KEY_COMPRESS_NONE, PAGE_BRANCH);
  // On an empty page the pointer and count ask for nothing.
  EXPECT_EQ(page->GetEntryPointer(1), 0);
  EXPECT_EQ(page->GetEntryCount(1), 0);
  // On an empty page this is silently ignored and must not create an entry, as the count still
  // being 0 confirms.
  page->SetEntryPointer(1, 5);
  EXPECT_EQ(page->GetCount(), 0);
  AppendEntry(*page, Hex("01 00 00 00 01"), 3, 1);
  std::string text;
  EXPECT_EQ(RaisedCode([&] { page->GetEntryKey(2); }, &text), kCorrupt);
  EXPECT_EQ(text, "Index page buffers corrupt in the table 'items'");
  EXPECT_EQ(RaisedCode([&] { page->GetEntryPointer(0); }), kCorrupt);
  EXPECT_EQ(RaisedCode([&] { page->SetEntryKey(Hex("00 00 00 00 00").data(), -1); }), kCorrupt);
  // With one entry the valid insert positions are 0 and 1. Position 2 would leave a gap.
  int32_t p = 2;
  EXPECT_EQ(RaisedCode([&] { page->InsertEntry(Hex("01 00 00 00 02").data(), p); }), kCorrupt);
  p = 0;
  EXPECT_EQ(RaisedCode([&] { page->DeleteEntry(p); }), kCorrupt);
  // The start is valid but the run is not: two entries from number 1 reach past the single one
  // there.
  EXPECT_EQ(RaisedCode([&] { page->DeleteEntries(1, 2); }), kCorrupt);
  // The refused calls must have left the page as it was.
  EXPECT_EQ(page->GetCount(), 1);
}

TEST(IndexPageTest, KeyCountsLiveOnBranchesOfCountingIndexesOnly) {
  TPageEnv env;
  auto branch = env.NewPage(3, true, KEY_COMPRESS_NONE, PAGE_BRANCH);
  AppendEntry(*branch, Hex("01 00 01"), 11, 4);
  AppendEntry(*branch, Hex("01 00 05"), 12, 6);
  AppendEntry(*branch, Hex("01 00 09"), 13, 5);
  branch->IncEntryCount(2);
  branch->DecEntryCount(3);
  EXPECT_EQ(branch->GetEntryCount(2), 7);
  EXPECT_EQ(branch->GetEntryCount(3), 4);
  EXPECT_EQ(branch->GetSubtreeCount(), 15);
  // The counts are now 4, 7 and 4, so the sums in front of entries 1 to 3 are 0, 4 and 11. Numbers
  // past the last entry give the full 15 instead of raising.
  const std::vector<int32_t> before{0, 0, 4, 11, 15, 15};  // n = 0 .. 5
  for (int32_t n = 0; n <= 5; ++n) EXPECT_EQ(branch->GetCountBefore(n), before[n]) << n;
  // A count changed marks the page, and touches nothing of its own entry but the count.
  branch->Modified = false;
  branch->IncEntryCount(1);
  EXPECT_TRUE(branch->Modified);
  EXPECT_EQ(branch->GetEntryCount(1), 5);
  EXPECT_EQ(branch->GetEntryPointer(1), 11);
  EXPECT_EQ(branch->GetEntryPointer(2), 12);
  EXPECT_EQ(branch->GetEntryCount(2), 7);
  EXPECT_EQ(RaisedCode([&] { branch->IncEntryCount(4); }), kCorrupt);
  EXPECT_EQ(branch->GetSubtreeCount(), 16);

  auto leaf = env.NewPage(3, true, KEY_COMPRESS_NONE, PAGE_LEAF);
  AppendEntry(*leaf, Hex("01 00 01"), 1, 9);
  AppendEntry(*leaf, Hex("01 00 02"), 2);
  // Setting or raising a count on a leaf has no effect: each leaf entry stands for exactly one
  // key, so the subtree count is the entry count, 2.
  leaf->SetEntryCount(1, 9);
  leaf->IncEntryCount(1);
  EXPECT_EQ(leaf->GetEntryCount(1), 1);
  EXPECT_EQ(leaf->GetSubtreeCount(), 2);
  EXPECT_EQ(leaf->GetCountBefore(2), 1);

  auto text = env.NewPage(3, false, KEY_COMPRESS_NONE, PAGE_BRANCH, true);
  AppendEntry(*text, Hex("01 00 01"), 1, 9);
  text->IncEntryCount(1);
  EXPECT_EQ(text->GetEntryCount(1), 0);
}

TEST(IndexPageTest, SubtreeCountsBeyondThirtyTwoBitsAreCorrupt) {
  TPageEnv env;
  auto branch = env.NewPage(1, true, KEY_COMPRESS_NONE, PAGE_BRANCH);
  AppendEntry(*branch, Hex("01"), 1, INT32_MAX);
  AppendEntry(*branch, Hex("02"), 2, 1);
  // The sum in front of entry 2 is INT32_MAX and still fits; adding entry 2's single key goes one
  // beyond, and must raise rather than wrap to a negative count.
  EXPECT_EQ(branch->GetCountBefore(2), INT32_MAX);
  EXPECT_EQ(RaisedCode([&] { branch->GetSubtreeCount(); }), kCorrupt);
}

TEST(IndexPageTest, SettersMarkThePageModifiedOnlyWhenTheyChangeSomething) {
  TPageEnv env;
  auto page = env.NewPage(2, true, KEY_COMPRESS_NONE, PAGE_LEAF);
  page->Modified = false;
  // Each setter is given the value the page already has, so none may mark it and cause a needless
  // write.
  page->SetKind(PAGE_LEAF);
  page->SetCount(0);
  page->SetPriorPage(0);
  page->SetNextPage(0);
  EXPECT_FALSE(page->Modified);
  page->SetNextPage(3);
  EXPECT_TRUE(page->Modified);
  page->Modified = false;
  page->SetCount(2);  // new entries come in zeroed
  EXPECT_TRUE(page->Modified);
  EXPECT_EQ(KeyOf(*page, 2), Hex("00 00"));
  EXPECT_EQ(page->GetEntryPointer(2), 0);
}

TEST(IndexPageTest, InsertingAKeyTakenFromTheSamePageSurvivesTheBufferGrowing) {
  TPageEnv env;
  auto page = env.NewPage(300, true, KEY_COMPRESS_NONE, PAGE_LEAF);
  std::vector<uint8_t> key(300, 0x41);
  AppendEntry(*page, key, 1);
  // Enough copies to make the entry buffer grow under the key being copied.
  for (int i = 0; i < 40; ++i) {
    int32_t p = page->GetCount();
    // The key pointer leads into the page's own entry buffer. If growing moved that buffer before
    // the key was copied, the new entry would be filled from released memory.
    page->InsertEntry(page->GetEntryKey(1), p);
  }
  for (int32_t n = 1; n <= page->GetCount(); ++n) ASSERT_EQ(KeyOf(*page, n), key) << n;
}

TEST(IndexPageTest, BlocksOfEntriesMoveBetweenPagesWhole) {
  TPageEnv env;
  auto from = env.NewPage(2, true, KEY_COMPRESS_NONE, PAGE_BRANCH);
  auto to = env.NewPage(2, true, KEY_COMPRESS_NONE, PAGE_BRANCH);
  for (int i = 1; i <= 6; ++i) AppendEntry(*from, {1, static_cast<uint8_t>(i)}, 100 + i, i);
  AppendEntry(*to, {1, 9}, 109, 9);
  // The source pointer leads into the other page's buffer, so the block has to be copied before
  // DeleteEntries shifts or drops those entries.
  to->InsertEntries(0, from->GetEntry(4), 3);  // entries 4..6 in front of 9
  from->DeleteEntries(4, 3);
  EXPECT_EQ(from->GetCount(), 3);
  ASSERT_EQ(to->GetCount(), 4);
  EXPECT_EQ(KeyOf(*to, 1), Hex("01 04"));
  EXPECT_EQ(to->GetEntryPointer(3), 106);
  EXPECT_EQ(to->GetEntryCount(4), 9);
  EXPECT_EQ(to->GetSubtreeCount(), 4 + 5 + 6 + 9);
}

TEST(IndexPageTest, AssignCopiesEntriesHeaderAndKeyDescription) {
  TPageEnv env;
  auto page = env.NewPage(9, false, KEY_COMPRESS_BOTH, PAGE_LEAF);
  page->SetNumber(17);
  page->SetPriorPage(3);
  for (int i = 1; i <= 50; ++i) {
    std::vector<uint8_t> key = Hex("01 41 42 00 00 80 00 00 00");
    key[8] = static_cast<uint8_t>(i);  // the record-ID suffix keeps the keys apart
    AppendEntry(*page, key, i);
  }
  // Cleared without an index slot, so the key size and compression checked below can have come
  // from Assign alone.
  TTestPage copy(*env.File);
  copy.Clear(NO_INDEX_SLOT);
  copy.Assign(*page);
  EXPECT_EQ(copy.Number(), 17);
  EXPECT_EQ(copy.GetPriorPage(), 3);
  EXPECT_EQ(copy.GetCount(), 50);
  // By the leaf format, the first key leaves out 2 zeros before its suffix: 2 + 9 - 2 + 4 = 13
  // bytes. Each later key shares 8 bytes with the one before and takes 2 + 9 - 8 + 4 = 7. Together
  // that is 13 + 49 * 7 = 356.
  EXPECT_EQ(copy.GetPackedSize(), page->GetPackedSize());
  EXPECT_EQ(copy.KeyDescription().KeySize, 9);
  EXPECT_EQ(copy.KeyDescription().Compression, KEY_COMPRESS_BOTH);
  for (int32_t n = 1; n <= 50; ++n) ASSERT_EQ(KeyOf(copy, n), KeyOf(*page, n)) << n;
  EXPECT_EQ(ImageOf(copy), ImageOf(*page));
}

// --- Capacity ----------------------------------------------------------------------------------

struct TCapacityCase {
  int32_t PageSize;
  uint8_t Kind;
  uint16_t KeySize;
  bool FullText;
  int32_t Capacity;
};

TEST(IndexPageTest, CapacityIsUsableSizeOverThePlainEntrySize) {
  // Usable size is the page size less 13, and the division rounds down. A 5-byte branch key in a
  // 1024-byte page takes 13 bytes: 77 entries use 1001 of 1011, a 78th would need 1014. A 337-byte
  // leaf key takes 341, and three would need 1023, so 2 fit.
  const TCapacityCase cases[] = {
      {1024, PAGE_BRANCH, 5, false, 1011 / 13},        {1024, PAGE_ROOT_BRANCH, 68, true, 1011 / 72},
      {1024, PAGE_BRANCH, 68, false, 1011 / 76},       {1024, PAGE_LEAF, 5, false, 1011 / 9},
      {1024, PAGE_ROOT_LEAF, 68, true, 1011 / 72},     {1024, PAGE_BRANCH, 337, false, 2},
      {16384, PAGE_BRANCH, 4106, false, 3},            {16384, PAGE_LEAF, 4106, false, 3},
      {8192, PAGE_LEAF, 40, false, 8179 / 44},      {1024, PAGE_LEAF, 337, false, 2},
  };
  for (const TCapacityCase& c : cases) {
    TPageEnv env(c.PageSize);
    auto page = env.NewPage(c.KeySize, true, KEY_COMPRESS_NONE, c.Kind, c.FullText);
    EXPECT_EQ(page->GetCapacity(), c.Capacity) << c.PageSize << " " << c.KeySize;
    // Full to capacity it is written and read back; one more entry is over-full.
    for (int32_t i = 0; i < c.Capacity; ++i) {
      std::vector<uint8_t> key(c.KeySize, 0);
      key[0] = 1;
      key[c.KeySize - 1] = static_cast<uint8_t>(i);
      AppendEntry(*page, key, i + 1, 1);
    }
    EXPECT_FALSE(page->IsOverfull());
    const std::vector<uint8_t> image = ImageOf(*page);
    auto back = env.NewPage(c.KeySize, true, KEY_COMPRESS_NONE, PAGE_LEAF, c.FullText);
    back->LoadFromImage(image.data());
    EXPECT_EQ(back->GetCount(), c.Capacity);
    // Memory may hold more entries than the page can store; the limit shows in IsOverfull and is
    // enforced when the image is built.
    AppendEntry(*page, std::vector<uint8_t>(c.KeySize, 0xFF), 0, 1);
    EXPECT_TRUE(page->IsOverfull());
    EXPECT_EQ(RaisedCode([&] { ImageOf(*page); }), kCorrupt);
  }
}

// --- Through the cache and the file -------------------------------------------------------------

class IndexPageFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = GetDataEngine().MaxFileSize;
    GetDataEngine().MaxFileSize = 4'000'000'000;
    table_.PageSize = 1024;
  }
  void TearDown() override {
    file_.reset();
    GetDataEngine().MaxFileSize = saved_;
  }
  // Closes out the previous file object first, so a reference from an earlier call is dead after
  // this one. With create set it writes a new file whose text slot describes 9-byte, non-unique
  // keys with both compressions; otherwise it reads the file as the last call left it.
  TIndexFile& Open(bool create) {
    file_.reset();
    file_ = std::make_unique<TIndexFile>(table_);
    file_->FileName = dir_ / "items.idx";
    if (!create) {
      file_->Open();
      return *file_;
    }
    file_->CreateFile();
    TIndexDefinition def = EmptyIndexDefinition();
    def.KeySize = 9;
    def.Unique = 1;
    def.FieldCount = 1;
    def.FieldNumbers[0] = INDEX_FIELD_RECORDID;
    file_->SetIndexDef(PRIMARY_INDEX_SLOT, DefaultPrimaryIndexDefinition());
    def.Unique = 0;
    def.Compression = KEY_COMPRESS_BOTH;
    file_->SetIndexDef(TEXT_INDEX_SLOT, def);
    file_->WriteHeader(true);
    file_->WriteDefinitions(true);
    return *file_;
  }
  // Gives nullptr when GetBuffer reports failure, while errors raised on the way pass through to
  // the caller. A page obtained here has to be handed back with ReleaseBuffer.
  TPage* Fetch(TIndexFile& f, int32_t n) {
    TBuffer* b = nullptr;
    if (!f.GetBuffer(nullptr, TEXT_INDEX_SLOT, b, 0, false, n)) return nullptr;
    return static_cast<TPage*>(b);
  }

  TTestTempDir dir_;
  TPageTable table_;
  // Declared after table_, from which it is constructed, so that it is destroyed first.
  std::unique_ptr<TIndexFile> file_;
  int64_t saved_ = 0;
};

TEST_F(IndexPageFileTest, EncryptedCompressedLeafComesBackFromTheFileEntryForEntry) {
  // Must be set before Open, which builds the file object on this table; the reopened file uses
  // the same cipher.
  table_.Cipher = GetDataEngine().CryptoInit("secret", 6);
  TIndexFile& f = Open(true);
  TPage* page = f.AllocatePage(TEXT_INDEX_SLOT);
  page->SetKind(PAGE_ROOT_LEAF);
  std::vector<std::vector<uint8_t>> keys;
  for (int i = 0; i < 60; ++i) {
    std::vector<uint8_t> key = Hex("01 57 4F 00 00 80 00 00 00");
    // Changes every 7 keys, so the leaf mixes long shared prefixes with short ones: 8 shared bytes
    // inside a group, 2 at the start of a new group, where 2 zeros before the suffix are left out
    // too.
    key[2] = static_cast<uint8_t>(0x40 + i / 7);
    key[8] = static_cast<uint8_t>(i);
    keys.push_back(key);
    AppendEntry(*page, key, i + 1);
  }
  // Read before the release, after which the page belongs to the cache again.
  const uint16_t packed = page->GetPackedSize();
  f.ReleaseBuffer(page);
  f.FlushBuffers(false);
  f.WriteHeader(false);
  f.Close();

  TIndexFile& g = Open(false);
  TPage* back = Fetch(g, 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetKind(), PAGE_ROOT_LEAF);
  EXPECT_EQ(back->GetPackedSize(), packed);
  ASSERT_EQ(back->GetCount(), 60);
  for (int32_t n = 1; n <= 60; ++n) {
    ASSERT_EQ(KeyOf(*back, n), keys[static_cast<size_t>(n - 1)]) << n;
    ASSERT_EQ(back->GetEntryPointer(n), n);
  }
  g.ReleaseBuffer(back);
}

TEST_F(IndexPageFileTest, CorruptPageOnDiskFailsEveryFetchInsteadOfPassingForEmpty) {
  TIndexFile& f = Open(true);
  TPage* page = f.AllocatePage(TEXT_INDEX_SLOT);
  page->SetKind(PAGE_ROOT_LEAF);
  AppendEntry(*page, Hex("01 41 00 00 00 80 00 00 01"), 1);
  f.ReleaseBuffer(page);
  f.FlushBuffers(false);
  f.WriteHeader(false);
  f.Close();
  {
    // A packed size far beyond what the entry takes.
    std::fstream raw(dir_ / "items.idx", std::ios::in | std::ios::out | std::ios::binary);
    // The packed size follows kind, count and the two page links: 1 + 2 + 4 + 4 = 11. The entry
    // really takes 2 + 9 - 3 + 4 = 12 bytes; the header will now claim 255. That still fits the
    // page, so it is the final comparison in UnpackEntries, bytes used against bytes claimed, that
    // raises.
    raw.seekp(INDEX_PAGES_OFFSET + 11);
    raw.write("\xFF\x00", 2);
  }
  TIndexFile& g = Open(false);
  EXPECT_EQ(RaisedCode([&] { Fetch(g, 1); }), kCorrupt);
  // The second fetch must fail as the first did: a half-loaded buffer left in the cache would be
  // found here and taken for a good page.
  EXPECT_EQ(RaisedCode([&] { Fetch(g, 1); }), kCorrupt);
  EXPECT_EQ(g.BufferCount(), 0u);
}

}  // namespace
}  // namespace tb
