/*
 * Writes stop words and character sets through WriteTextParamChain, reads them back with
 * ReadTextParamChain and compares the two, looking at raw page bytes where the layout matters. The
 * pages live in TMemoryPages, which keeps them between calls, so a test can inspect or damage one
 * after the write and before the read. TPageEnv supplies the geometry, 1,024-byte pages with 1,011
 * stream bytes each, and the index file that raises the corruption error. Pin counts are compared
 * with zero after failing calls too, because the stream must hand back its page when it raises.
 */
#include "engine/storage/files/textparamchain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/files/indexpage.h"
#include "engine/storage/files/testing/indexpagetest_util.h"

namespace tb {
namespace {

using namespace pagetest;

constexpr uint16_t kCorrupt = 8965;

// The pages of an index file as the chain stream reaches them, kept in memory; counts pins so
// that every page taken is seen handed back.
class TMemoryPages final : public TTextParamPages {
public:
  // The pages are built over the index file in env, so env must outlive this object; the tests
  // declare it first.
  explicit TMemoryPages(TPageEnv& env) : env_(env) {}
  // A missing page raises before the pin is counted, so a failed fetch leaves nothing to release.
  TPage* FetchPage(int32_t n) override {
    auto it = Pages.find(n);
    if (it == Pages.end()) env_.File->RaiseCorrupt();
    ++Pinned;
    return it->second.get();
  }
  TPage* AllocatePage() override {
    ++Allocated;
    TPage* page = Add(PAGE_ROOT_BRANCH);  // cleared for slot 31, as the free list gives it
    ++Pinned;
    return page;
  }
  void ReleasePage(TPage* page) override {
    // The stream releases its current page before it takes another, and that page is still null
    // the first time; counting it would drive Pinned below zero.
    if (page != nullptr) --Pinned;
  }
  TPage* Add(uint8_t kind) {
    // Numbers start at 1 because 0 ends a chain. Size plus one stays unique only while no page is
    // erased from the map.
    const int32_t n = static_cast<int32_t>(Pages.size()) + 1;
    auto page = env_.NewPage(68, false, KEY_COMPRESS_BOTH, kind, true);
    page->SetNumber(n);
    if (kind == PAGE_DATA) page->SetDataPageSize();
    Pages[n] = std::move(page);
    return Pages[n].get();
  }
  TPage& At(int32_t n) { return *Pages.at(n); }
  // The page numbers of the chain from `first` on.
  std::vector<int32_t> Chain(int32_t first) {
    std::vector<int32_t> chain;
    // The size bound ends the walk when the links form a loop.
    for (int32_t n = first; n != 0 && chain.size() < Pages.size(); n = At(n).GetNextPage())
      chain.push_back(n);
    return chain;
  }

  std::map<int32_t, std::unique_ptr<TTestPage>> Pages;
  int Pinned = 0;
  int Allocated = 0;

private:
  TPageEnv& env_;
};

TTextParamContent Content(std::vector<std::string> words, const std::string& spaces = " ,",
                          const std::string& includes = "_") {
  TTextParamContent c;
  c.StopWords = std::move(words);
  // The cast keeps characters above 127 positive where char is signed; a negative one would turn
  // into a huge set index.
  for (char ch : spaces) c.SpaceChars.set(static_cast<unsigned char>(ch));
  for (char ch : includes) c.IncludeChars.set(static_cast<unsigned char>(ch));
  return c;
}

void ExpectSame(const TTextParamContent& a, const TTextParamContent& b) {
  EXPECT_EQ(a.StopWords, b.StopWords);
  EXPECT_EQ(a.SpaceChars, b.SpaceChars);
  EXPECT_EQ(a.IncludeChars, b.IncludeChars);
}

int32_t IntAt(TPage& page, int32_t offset) {
  int32_t v;
  // Lengths follow words of varying size and can sit at unaligned offsets such as 781, so the
  // bytes are copied out.
  std::memcpy(&v, page.Data() + offset, sizeof v);
  return v;
}

TEST(TextParamChainTest, EmptyStopWordListStillWritesItsCountAndBothSets) {
  TPageEnv env;
  TMemoryPages pages(env);
  const TTextParamContent content = Content({});
  const int32_t first = WriteTextParamChain(pages, 0, content);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(pages.Pinned, 0);
  TPage& page = pages.At(1);
  EXPECT_TRUE(page.IsDataPage());
  EXPECT_TRUE(page.Modified);
  // The 76 bytes are the count (4) and two sets of 4 + 32. Blank is 32, bit 0 of byte 4, giving
  // 01; comma is 44, bit 4 of byte 5, giving 10; underscore is 95, bit 7 of byte 11, giving 80.
  EXPECT_EQ(ToHex(page.Data(), 76),
            ToHex(Hex("00000000 20000000"
                      "00000000 01100000 00000000 00000000 00000000 00000000 00000000 00000000"
                      "20000000"
                      "00000000 00000000 00000080 00000000 00000000 00000000 00000000 00000000")
                      .data(),
                  76));
  ExpectSame(ReadTextParamChain(pages, first), content);
  EXPECT_EQ(pages.Pinned, 0);
}

TEST(TextParamChainTest, ItemsNeverStraddlePagesAndALengthMayStayBehindItsWord) {
  TPageEnv env;  // U = 1,011
  TMemoryPages pages(env);
  // Page 1: count (4) + 3 x (4 + 255) + (4 + 226) ends exactly at U. Page 2: 3 x (4 + 255),
  // then a length at 777 whose 231 bytes no longer fit: the word opens page 3.
  std::vector<std::string> words;
  for (int i = 0; i < 3; ++i) words.push_back(std::string(255, static_cast<char>('a' + i)));
  words.push_back(std::string(226, 'd'));
  for (int i = 0; i < 3; ++i) words.push_back(std::string(255, static_cast<char>('e' + i)));
  words.push_back(std::string(231, 'h'));
  const TTextParamContent content = Content(words);
  const int32_t first = WriteTextParamChain(pages, 0, content);
  ASSERT_EQ(pages.Chain(first), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(IntAt(pages.At(1), 0), 8);
  // 781 is 4 + 3 x 259. The word behind this length runs from 785 to 1,010, the last usable byte.
  EXPECT_EQ(IntAt(pages.At(1), 781), 226);
  EXPECT_EQ(pages.At(1).Data()[1010], 'd');
  EXPECT_EQ(IntAt(pages.At(2), 0), 255);  // the length after a page filled to the last byte
  EXPECT_EQ(IntAt(pages.At(2), 777), 231);
  EXPECT_EQ(pages.At(3).Data()[0], 'h');
  EXPECT_EQ(IntAt(pages.At(3), 231), 32);  // the space set follows the word
  ExpectSame(ReadTextParamChain(pages, first), content);
  EXPECT_EQ(pages.Pinned, 0);
}

TEST(TextParamChainTest, ShorterRewriteKeepsTheOldPagesLinkedAndTheNextWriteReusesThem) {
  TPageEnv env;
  TMemoryPages pages(env);
  std::vector<std::string> many;
  // The words and their lengths take 3,715 bytes, the count and sets 76 more: 3,791 in all, which
  // is above three pages of 1,011.
  for (int i = 0; i < 150; ++i) many.push_back("word" + std::to_string(i) + std::string(i % 30, 'x'));
  const int32_t first = WriteTextParamChain(pages, 0, Content(many));
  const std::vector<int32_t> chain = pages.Chain(first);
  ASSERT_GE(chain.size(), 4u);
  ExpectSame(ReadTextParamChain(pages, first), Content(many));

  const int allocated = pages.Allocated;
  // The reader stops after the counted words and the two sets, not at the end of the chain, so the
  // old pages linked behind them are not read.
  EXPECT_EQ(WriteTextParamChain(pages, first, Content({"the", "and"}, "\t")), first);
  EXPECT_EQ(pages.Chain(first), chain);
  ExpectSame(ReadTextParamChain(pages, first), Content({"the", "and"}, "\t"));
  many.push_back("one more");
  EXPECT_EQ(WriteTextParamChain(pages, first, Content(many)), first);
  EXPECT_EQ(pages.Allocated, allocated);  // nothing new: the old pages took it
  ExpectSame(ReadTextParamChain(pages, first), Content(many));
  EXPECT_EQ(pages.Pinned, 0);
}

TEST(TextParamChainTest, WordsLongerThanAShortStringAreCutTo255) {
  TPageEnv env;
  TMemoryPages pages(env);
  const int32_t first = WriteTextParamChain(pages, 0, Content({std::string(300, 'w'), "b"}));
  const TTextParamContent back = ReadTextParamChain(pages, first);
  ASSERT_EQ(back.StopWords.size(), 2u);
  EXPECT_EQ(back.StopWords[0], std::string(255, 'w'));
  EXPECT_EQ(back.StopWords[1], "b");
}

TEST(TextParamChainTest, WriterNeverOverwritesATreePageLinkedFromTheChain) {
  TPageEnv env;
  TMemoryPages pages(env);
  const int32_t first = WriteTextParamChain(pages, 0, Content({"a"}));
  TPage* leaf = pages.Add(PAGE_LEAF);
  // Clears any mark left from building the page, so that the check below sees only what the writer
  // does.
  leaf->Modified = false;
  pages.At(first).SetNextPage(leaf->Number());
  // 100 x (4 + 40) bytes overrun the first page and force the writer along the link. The stream
  // checks the kind of a page before marking it modified, so the leaf stays as it was.
  std::vector<std::string> many(100, std::string(40, 'z'));
  EXPECT_EQ(RaisedCode([&] { WriteTextParamChain(pages, first, Content(many)); }), kCorrupt);
  EXPECT_EQ(leaf->GetKind(), PAGE_LEAF);
  EXPECT_FALSE(leaf->Modified);
  EXPECT_EQ(pages.Pinned, 0);
}

// A two-page chain of 60 words, then one change that breaks it.
struct TBrokenChain {
  const char* Name;
  int32_t Page;
  int32_t Offset;  // into the page's data; -1: the page's next link; -2: the page's kind
  int32_t Value;
};

TEST(TextParamChainTest, BrokenChainsRaiseIndexCorruption) {
  // Offset 0 holds the stop-word count and offset 4 the first word's length. 1,012 is one above
  // the usable size, and 9 names no page of a two-page chain.
  const TBrokenChain cases[] = {
      {"negative stop-word count", 1, 0, -1},
      {"stop-word count beyond what the chain holds", 1, 0, INT32_MAX},
      {"negative word length", 1, 4, -3},
      {"word length beyond the usable size", 1, 4, 1012},
      {"missing next page", 1, -1, 0},
      {"next page that does not exist", 1, -1, 9},
      {"next page of another kind", 2, -2, PAGE_LEAF},
      {"chain coming back to its first page", 1, -1, 1},
      {"first page not a data page", 1, -2, PAGE_ROOT_LEAF},
  };
  for (const TBrokenChain& c : cases) {
    SCOPED_TRACE(c.Name);
    TPageEnv env;
    TMemoryPages pages(env);
    std::vector<std::string> words;
    // The stream takes 4 + 60 x 24 + 72 = 1,516 bytes, more than one page and less than two.
    for (int i = 0; i < 60; ++i) words.push_back(std::string(20, static_cast<char>('A' + i % 26)));
    const int32_t first = WriteTextParamChain(pages, 0, Content(words));
    ASSERT_EQ(pages.Chain(first).size(), 2u);
    TPage& page = pages.At(c.Page);
    if (c.Offset == -1) {
      page.SetNextPage(c.Value);
    } else if (c.Offset == -2) {
      page.SetKind(static_cast<uint8_t>(c.Value));
    } else {
      std::memcpy(page.Data() + c.Offset, &c.Value, sizeof c.Value);
    }
    std::string text;
    EXPECT_EQ(RaisedCode([&] { ReadTextParamChain(pages, first); }, &text), kCorrupt);
    EXPECT_EQ(text, "Index page buffers corrupt in the table 'items'");
    EXPECT_EQ(pages.Pinned, 0);
  }
}

TEST(TextParamChainTest, SetLongerThanItsThirtyTwoBytesIsCorrupt) {
  TPageEnv env;
  TMemoryPages pages(env);
  const int32_t first = WriteTextParamChain(pages, 0, Content({}));
  // 33 passes the general test against the 1,011 usable bytes and fails only on the set's own
  // limit of 32.
  int32_t bad = 33;
  std::memcpy(pages.At(first).Data() + 4, &bad, sizeof bad);
  EXPECT_EQ(RaisedCode([&] { ReadTextParamChain(pages, first); }), kCorrupt);
  // A shorter set is read as far as it goes.
  bad = 1;
  std::memcpy(pages.At(first).Data() + 4, &bad, sizeof bad);
  pages.At(first).Data()[8] = 0x81;
  // The include set's length and bytes (4 + 32) start at 40 and must directly follow the space
  // set, now one byte long, at 9. Source and target overlap, hence memmove.
  std::memmove(pages.At(first).Data() + 9, pages.At(first).Data() + 40, 36);
  const TTextParamContent back = ReadTextParamChain(pages, first);
  EXPECT_EQ(back.SpaceChars.count(), 2u);
  EXPECT_TRUE(back.SpaceChars.test(0) && back.SpaceChars.test(7));
  EXPECT_TRUE(back.IncludeChars.test('_'));
}

}  // namespace
}  // namespace tb
