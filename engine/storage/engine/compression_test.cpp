/*
 * Drives the process-wide engine object through buffer compression, the default text-index
 * parameters, word splitting and the two text filters. Failures are checked by the engine code
 * they raise, whether they start in zlib or in a hook. Hooks are shared state on that one object,
 * so the fixture saves them before a test and puts them back afterwards. Splitting tests go
 * through a helper that turns the parallel word and number lists into "word=number" strings, which
 * makes list order part of what is compared.
 */
#include "engine/storage/engine/compression.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace {

using testing_support::RaisedCode;

// The factor grows by one every 1000 bytes, so the 97-byte ramp compresses well without being one
// endless repeat. Products wrap to 8 bits: at i = 3000 the value is 90 * 4 = 360, stored as 104.
std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i % 97) * (i / 1000 + 1));
  return v;
}

// Restores the engine's hooks after a test replaced some.
class CompressionTest : public ::testing::Test {
protected:
  void SetUp() override { saved_ = GetDataEngine().Hooks; }
  // Some hooks capture a test's locals by reference. Those locals are gone once the test body
  // returns, so the hooks must be replaced before anything calls the engine again.
  void TearDown() override { GetDataEngine().Hooks = saved_; }
  TEngineHooks saved_;
};

TEST_F(CompressionTest, RoundTripLosesNothingAtAnyLevel) {
  TDataEngine& engine = GetDataEngine();
  const std::vector<uint8_t> input = Sample(200000);
  for (int level : {0, 1, 5, 9}) {
    const std::vector<uint8_t> packed = engine.CompressBuffer(input.data(), input.size(), level);
    // Fatal on failure, because the next check reads packed[0].
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0] & 0x0F, 8) << "zlib stream header (deflate method), level " << level;
    EXPECT_EQ(engine.DecompressBuffer(packed.data(), packed.size()), input) << level;
    // Level 0 stores the bytes uncompressed and adds header, block and checksum bytes, so its
    // output is longer than the input.
    if (level >= 1) {
      EXPECT_LT(packed.size(), input.size()) << level;
    }
  }
}

TEST_F(CompressionTest, EmptyInputGivesStreamOfNothing) {
  TDataEngine& engine = GetDataEngine();
  // A null pointer is accepted with length 0 because ZlibCompress passes zlib the address of a
  // static byte instead.
  const std::vector<uint8_t> packed = engine.CompressBuffer(nullptr, 0, 6);
  EXPECT_FALSE(packed.empty());
  EXPECT_TRUE(engine.DecompressBuffer(packed.data(), packed.size()).empty());
}

TEST_F(CompressionTest, CorruptOrCutStreamsRaiseUncompressError) {
  TDataEngine& engine = GetDataEngine();
  const std::vector<uint8_t> input = Sample(5000);
  const std::vector<uint8_t> packed = engine.CompressBuffer(input.data(), input.size(), 6);
  std::vector<uint8_t> flipped = packed;
  // XOR with a non-zero value is certain to change the byte. The damage shows either as an invalid
  // code while inflating or as an Adler-32 mismatch at the end.
  flipped[packed.size() / 2] ^= 0x5A;
  std::vector<uint8_t> trailing = packed;
  trailing.push_back(0);
  // Each entry fails at its own point. The cut and empty inputs run out before the stream's end,
  // and the garbage fails the header check (0x0102 = 258 is not a multiple of 31). The trailing
  // byte is still unread when the stream ends.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"flipped byte", flipped},
      {"cut in half", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)},
      {"empty", {}},
      {"garbage", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"trailing byte", trailing},
  };
  for (const auto& item : cases) {
    // Named by reference: clang 14 cannot capture a structured binding in a lambda.
    const std::vector<uint8_t>& data = item.second;
    EXPECT_EQ(RaisedCode([&] { engine.DecompressBuffer(data.data(), data.size()); }),
              TABRA_UNCOMPRESS)
        << item.first;
  }
}

// A small stream that inflates to much more than the caller allows is refused while inflating,
// not after the whole output was built.
TEST_F(CompressionTest, OutputAboveTheLimitRaisesUncompressError) {
  TDataEngine& engine = GetDataEngine();
  const std::vector<uint8_t> zeros(1 << 20, 0);
  const std::vector<uint8_t> packed = engine.CompressBuffer(zeros.data(), zeros.size(), 9);
  ASSERT_LT(packed.size(), size_t(4096));
  // The output buffer is capped at 65,537 bytes, one above the limit. Once it is full, the next
  // round throws instead of growing it towards the full 1,048,576.
  EXPECT_EQ(RaisedCode([&] { engine.DecompressBuffer(packed.data(), packed.size(), 65536); }),
            TABRA_UNCOMPRESS);
  // The limit is inclusive: output of exactly that size passes.
  EXPECT_EQ(engine.DecompressBuffer(packed.data(), packed.size(), zeros.size()), zeros);
}

TEST_F(CompressionTest, LevelOutsideRangeRaisesCompressError) {
  const uint8_t byte = 1;
  EXPECT_EQ(RaisedCode([&] { GetDataEngine().CompressBuffer(&byte, 1, 10); }), TABRA_COMPRESS);
  // zlib itself takes -1 as its default level, so this fails only because ZlibCompress checks the
  // range first.
  EXPECT_EQ(RaisedCode([&] { GetDataEngine().CompressBuffer(&byte, 1, -1); }), TABRA_COMPRESS);
}

TEST_F(CompressionTest, HooksReplaceZlibAndTheirFailuresBecomeEngineErrors) {
  TDataEngine& engine = GetDataEngine();
  int levelSeen = -1;
  engine.Hooks.OnCompress = [&](const void* in, size_t n, int level, std::vector<uint8_t>& out) {
    levelSeen = level;
    const auto* p = static_cast<const uint8_t*>(in);
    out.assign(p, p + n);
    // The end mark lets the paired decompress hook tell its own data from other input.
    out.push_back(0xEE);
  };
  engine.Hooks.OnDecompress = [](const void* in, size_t n, std::vector<uint8_t>& out) {
    const auto* p = static_cast<const uint8_t*>(in);
    if (n == 0 || p[n - 1] != 0xEE) throw std::runtime_error("not mine");
    out.assign(p, p + n - 1);
  };
  const std::vector<uint8_t> input = {1, 2, 3};
  const std::vector<uint8_t> packed = engine.CompressBuffer(input.data(), input.size(), 3);
  // The hook gets the level as the caller passed it; the 0 to 9 check belongs to the zlib path.
  EXPECT_EQ(levelSeen, 3);
  EXPECT_EQ(packed, (std::vector<uint8_t>{1, 2, 3, 0xEE}));
  EXPECT_EQ(engine.DecompressBuffer(packed.data(), packed.size()), input);
  // The raw input ends in 3, not 0xEE, so the hook throws and the engine turns that into its own
  // code.
  EXPECT_EQ(RaisedCode([&] { engine.DecompressBuffer(input.data(), input.size()); }),
            TABRA_UNCOMPRESS);
  engine.Hooks.OnCompress = [](const void*, size_t, int, std::vector<uint8_t>&) {
    throw 42;  // not even an exception class
  };
  EXPECT_EQ(RaisedCode([&] { engine.CompressBuffer(input.data(), input.size(), 1); }),
            TABRA_COMPRESS);
}

TEST_F(CompressionTest, DefaultParamsHoldTheStopWordsInOrderAndBothSets) {
  std::vector<std::string> words = {"X"};
  TCharSet space, include;
  GetDataEngine().GetDefaultTextIndexParams(words, space, include);
  ASSERT_EQ(words.size(), 23u);  // appended after the existing entry
  EXPECT_EQ(words[0], "X");
  EXPECT_EQ(words[1], "A");
  // Indexes are one higher than in the default list because of the leading "X": "TO" is default
  // 15.
  EXPECT_EQ(words[16], "TO");
  EXPECT_EQ(words[22], "WILL");
  std::string spaces;
  // Starts at 33 because 1 to 32 are checked separately below; the result comes out in ascending
  // byte order.
  for (int c = 33; c < 256; ++c)
    if (space.test(size_t(c))) spaces.push_back(char(c));
  EXPECT_EQ(spaces, "*+,-./:;<=>\\`");
  for (int c = 1; c <= 32; ++c) EXPECT_TRUE(space.test(size_t(c))) << c;
  EXPECT_FALSE(space.test(0));
  // Digits, upper and lower case letters, the underscore and bytes 128 to 254: 190 in all.
  EXPECT_EQ(include.count(), 10u + 26 + 26 + 1 + 127);
  EXPECT_TRUE(include.test('_'));
  EXPECT_TRUE(include.test(128));
  EXPECT_TRUE(include.test(254));
  EXPECT_FALSE(include.test(255));
  EXPECT_FALSE(include.test('!'));
}

// Words and numbers of a parse as "word=number" in list order.
std::vector<std::string> Parse(const std::string& text, bool wildcard, bool countMode) {
  TCharSet space = DefaultTextIndexSpaceChars(), include = DefaultTextIndexIncludeChars();
  TTextIndexWords words;
  // The included set goes before the separators here, the reverse of GetDefaultTextIndexParams.
  // Both have the same type, so a swap would compile.
  GetDataEngine().ParseTextIndexWords("T", "F", wildcard, countMode, include, space, words, text);
  std::vector<std::string> result;
  for (int i = 0; i < words.Count(); ++i)
    result.push_back(words.Words[i] + "=" + std::to_string(words.Numbers[size_t(i)]));
  return result;
}

TEST_F(CompressionTest, WordSplittingFollowsTheDefaultSets) {
  using V = std::vector<std::string>;
  const std::string long70(70, 'x');
  struct Case {
    const char* name;
    std::string text;
    bool wildcard;
    bool countMode;
    V expected;
  };
  // Expected lists are in the word list's sorted order, not text order. A repeated word keeps its
  // first spelling, hence "Ab=3". Positions are byte offsets of a word's first kept character, so
  // "cd" in "ab cd" gets 3.
  const std::vector<Case> cases = {
      {"comma and hyphen separate, bang is dropped", "Hello, world-wide web!", false, true,
       {"Hello=1", "web=1", "wide=1", "world=1"}},
      {"wildcard keeps the star in the word", "data* x", true, true, {"data*=1", "x=1"}},
      {"without wildcard the star separates", "data*x", false, true, {"data=1", "x=1"}},
      {"dropped characters join the word's pieces", "it's (a)b", false, true,
       {"ab=1", "its=1"}},
      {"long word cut to 60, no second word", long70, false, true,
       {std::string(60, 'x') + "=1"}},
      {"position of the first character", "  abc", false, false, {"abc=2"}},
      {"positions of several words", "ab cd", false, false, {"ab=0", "cd=3"}},
      {"repeats count once per occurrence, case ignored by the list", "Ab ab AB", false, true,
       {"Ab=3"}},
      {"stop words stay: they are the index's business", "the cat", false, true,
       {"cat=1", "the=1"}},
      {"control bytes separate, bytes 128-254 join", "a\tb\x80\xFF", false, true,
       {"a=1", "b\x80=1"}},
      {"empty text", "", false, true, {}},
      {"separators only", " ,;", false, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text, c.wildcard, c.countMode), c.expected) << c.name;
}

TEST_F(CompressionTest, CountStopsAt65535) {
  std::string text;
  for (int i = 0; i < 70000; ++i) text += "ab ";
  // The count stops rising at 65,535, so the last 4,465 occurrences leave it unchanged instead of
  // wrapping it.
  EXPECT_EQ(Parse(text, false, true), std::vector<std::string>{"ab=65535"});
}

TEST_F(CompressionTest, TokenFilterDropsWordsAndFailingFilterKeepsThem) {
  TDataEngine& engine = GetDataEngine();
  std::string tableSeen;
  engine.Hooks.OnTextIndexTokenFilter = [&](const std::string& table, const std::string& field,
                                            const std::string& word, bool& include) {
    // Recorded before the throw below, so the names are seen for the failing word too.
    tableSeen = table + "." + field;
    if (word == "boom") throw std::runtime_error("filter failed");
    include = word != "skip";
  };
  // The filter runs before a word is added, so "skip" never gets an entry, while the exception for
  // "boom" counts as acceptance.
  EXPECT_EQ(Parse("keep skip boom", false, true), (std::vector<std::string>{"boom=1", "keep=1"}));
  EXPECT_EQ(tableSeen, "T.F");
}

TEST_F(CompressionTest, TextFilterReplacesTextAndFailingFilterLeavesIt) {
  TDataEngine& engine = GetDataEngine();
  std::string storage;
  const std::string own = "original";
  // Comparing data pointers shows that without a hook the caller's own bytes come back, uncopied.
  EXPECT_EQ(engine.DoTextIndexFilter("T", "F", own, storage).data(), own.data());
  engine.Hooks.OnTextIndexFilter = [](const std::string&, const std::string&, std::string& t) {
    if (t == "bad") throw std::runtime_error("no");
    t = "[" + t + "]";
  };
  // The returned view points into storage, so storage must outlive it and stay unchanged while it
  // is used.
  const std::string_view filtered = engine.DoTextIndexFilter("T", "F", own, storage);
  EXPECT_EQ(filtered, "[original]");
  EXPECT_NE(filtered.data(), own.data());
  const std::string bad = "bad";
  // The hook works on a copy that reaches storage only after it succeeds, so a throw returns the
  // view of the original text.
  EXPECT_EQ(engine.DoTextIndexFilter("T", "F", bad, storage).data(), bad.data());
}

}  // namespace
}  // namespace tb
