/*
 * Pins down what the ostext.h functions return for Windows-1252 text, one byte per character.
 * Several tests walk a table and stream the failing row into the message, so a new case is a new
 * row. Comparisons take two paths: locale 0 orders raw bytes, while a language such as 0x0409 uses
 * a collator, and the same two strings can get opposite signs. The locale number arithmetic is
 * checked at compile time.
 */
#include "platform/os/ostext.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tb {
namespace {

constexpr uint32_t kEnUs = 0x0409;

// The primary language fills the low 10 bits and the sublanguage sits above them: 0x01 << 10 |
// 0x09 is 0x0409, and 0x0809 splits into 0x09 and 0x02.
static_assert(MakeLocaleId(0x0409, 1) == 0x00010409);
static_assert(MakeLanguageId(0x09, 0x01) == 0x0409);
static_assert(PrimaryLanguageId(0x0809) == 0x09 && SubLanguageId(0x0809) == 0x02);

// The pairs are not all 0x20 apart, so plain arithmetic cannot replace the map: 0x9A to 0x8A is
// 0x10, and 0xFF less 0x20 would be 0xDF, a letter that must map to itself.
TEST(OSTextTest, Windows1252CaseMap) {
  struct TCase {
    unsigned char Lower, Upper;
  } const pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE9, 0xC9}, {0xE0, 0xC0}, {0xFE, 0xDE},
                     {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const TCase& c : pairs) {
    EXPECT_EQ(AnsiUpperChar(c.Lower), c.Upper) << int(c.Lower);
    EXPECT_EQ(AnsiLowerChar(c.Upper), c.Lower) << int(c.Upper);
  }
  // Bytes without a case partner in the code page map to themselves.
  for (unsigned char c : {0xF7, 0xD7, 0xDF, 0xB5, 0x83, 0x31, 0x40, 0x00})
    EXPECT_EQ(AnsiUpperChar(c), c) << int(c);
  for (unsigned char c : {0xF7, 0xD7, 0xDF, 0x5B}) EXPECT_EQ(AnsiLowerChar(c), c) << int(c);
}

// Bytes count as unsigned, so 0x80 sorts above 0x7F. A null left side gives 1 in either direction,
// even against another null.
TEST(OSTextTest, CompareBytesEdgeCases) {
  struct TCase {
    const char* Left;
    const char* Right;
    size_t Count;
    bool Descending;
    int Expected;
  } const cases[] = {
      {"abc", "abc", 3, false, 0},   {"abc", "abc", 3, true, 0},
      {"abc", "abd", 3, false, -1},  {"abc", "abd", 3, true, 1},
      {"abc", "abd", 2, false, 0},   {"\x80", "\x7F", 1, false, 1},
      {nullptr, "abc", 3, false, 1}, {nullptr, nullptr, 3, true, 1},
      {"x", "y", 0, false, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CompareBytes(c.Left, c.Right, c.Count, c.Descending), c.Expected)
        << (c.Left ? c.Left : "nil") << " " << c.Right << " " << c.Count;
}

struct TCompareCase {
  uint32_t Locale;
  const char* S1;
  const char* S2;
  bool IgnoreCase;
  // 0 compares the whole strings; with 2, "abX" equals "abY".
  size_t Length;
  int Expected;
};

// As bytes 'B' (0x42) comes before 'a' (0x61); with case ignored or a collator in charge it comes
// after. At 0x0409 case still decides between strings that differ in nothing else but accents.
TEST(OSTextTest, LocaleCompareStrTable) {
  const TCompareCase cases[] = {
      // Locale 0: bytes, the terminator of s1 taking part.
      {0, "ab", "abc", false, 0, -1},
      {0, "abc", "ab", false, 0, 1},
      {0, "abc", "abc", false, 0, 0},
      {0, "B", "a", false, 0, -1},
      {0, "B", "a", true, 0, 1},
      {0, "ABC", "abc", true, 0, 0},
      {0, "\xC9T\xC9", "\xE9t\xE9", true, 0, 0},
      {0, "abX", "abY", false, 2, 0},
      // A collator: letters sort alphabetically before case, accents are ignored.
      {kEnUs, "B", "a", false, 0, 1},
      {kEnUs, "apple", "Zebra", false, 0, -1},
      {kEnUs, "a", "A", false, 0, -1},
      {kEnUs, "a", "A", true, 0, 0},
      {kEnUs, "r\xE9sum\xE9", "resume", false, 0, 0},
      {kEnUs, "R\xC9SUM\xC9", "resume", true, 0, 0},
      {kEnUs, "R\xC9SUM\xC9", "resume", false, 0, 1},
      {kEnUs, "co-op", "coop", false, 0, -1},
      {kEnUs, "ab", "abc", false, 0, -1},
      {kEnUs, "abX", "abY", false, 2, 0},
      {kEnUs, "\x8A", "s", true, 0, 0},  // S caron
  };
  for (const TCompareCase& c : cases) {
    EXPECT_EQ(LocaleCompareStr(c.Locale, c.S1, c.S2, c.IgnoreCase, c.Length), c.Expected)
        << std::hex << c.Locale << " '" << c.S1 << "' '" << c.S2 << "' ignoreCase "
        << c.IgnoreCase << " length " << c.Length;
  }
}

TEST(OSTextTest, CompareCharUsesTheLocale) {
  EXPECT_EQ(CompareChar(0, 'B', 'a'), -1);
  EXPECT_EQ(CompareChar(kEnUs, 'B', 'a'), 1);
  EXPECT_EQ(CompareChar(kEnUs, 0xE9, 'e'), 0);  // non-spacing marks ignored
  EXPECT_NE(CompareChar(kEnUs, 'E', 'e'), 0);   // case is not
  EXPECT_EQ(CompareMBChar(0x0409, "bx", "ay"), 1);
  EXPECT_EQ(CompareMBChar(0, "Bx", "ay"), -1);
}

// text + 2 is the terminator; stepping from it must return the same pointer, so that a scanning
// loop cannot run past the string.
TEST(OSTextTest, StepCharStopsAtTheTerminator) {
  const char text[] = "ab";
  EXPECT_EQ(StepChar(true, text), text + 1);
  EXPECT_EQ(StepChar(false, text + 1), text + 2);
  EXPECT_EQ(StepChar(true, text + 2), text + 2);
}

TEST(OSTextTest, CompareTextShortIgnoresCase) {
  EXPECT_EQ(CompareTextShort("Customer", "CUSTOMER"), 0);
  EXPECT_EQ(CompareTextShort("abc", "ABD"), -1);
  EXPECT_EQ(CompareTextShort("abc", "AB"), 1);
  EXPECT_EQ(CompareTextShort("\xE9t\xE9", "\xC9T\xC9"), 0);
}

// The result must keep one byte per character: 0xDF stays as it is instead of growing to "SS", and
// 0xB5 stays because its capital is outside the code page.
TEST(OSTextTest, CaseMappingKeepsTheCodePage) {
  struct TCase {
    uint32_t Locale;
    bool Upper;
    const char* Text;
    const char* Expected;
  } const cases[] = {
      {0, true, "\xE9t\xE9 \xFF\x9A\xDF", "\xC9T\xC9 \x9F\x8A\xDF"},
      {0, false, "ABC \xC9\x9F", "abc \xE9\xFF"},
      {kEnUs, true, "\xE9t\xE9 \xFF\x9A\xDF\xB5", "\xC9T\xC9 \x9F\x8A\xDF\xB5"},
      {kEnUs, false, "ABC \xC9\x9F", "abc \xE9\xFF"},
      // Turkish dotted capital I and dotless i are not in the code page: plain I and i.
      {0x041F, true, "fi\xFE", "FI\xDE"},
      {0x041F, false, "FIX", "fix"},
  };
  for (const TCase& c : cases) {
    std::string text = c.Text;
    if (c.Upper)
      LocaleUpperCase(c.Locale, text);
    else
      LocaleLowerCase(c.Locale, text);
    EXPECT_EQ(text, c.Expected) << std::hex << c.Locale << " " << c.Text;
  }
}

// Locale 0 counts as not installed, although the comparisons accept it as plain byte order.
TEST(OSTextTest, LocalesKnownToTheCollationLibraryAreInstalled) {
  for (uint32_t id : {0x0409u, 0x0809u, 0x043Eu, 0x0804u, 0x0404u, 0x0407u, 0x040Cu, 0x0C0Au,
                      0x0410u, 0x0413u, 0x0416u, 0x0419u, 0x0411u, 0x0412u, 0x041Eu, 0x0421u,
                      0x041Du, 0x0406u, 0x0414u, 0x040Bu, 0x0415u, 0x0405u, 0x040Eu, 0x041Fu,
                      0x0408u}) {
    EXPECT_TRUE(IsLocaleInstalled(id)) << std::hex << id;
  }
  EXPECT_EQ(IcuLocaleName(0x043E), "ms_MY");
  EXPECT_FALSE(IsLocaleInstalled(0));
  EXPECT_FALSE(IsLocaleInstalled(0x1234));
  EXPECT_EQ(IcuLocaleName(0x1234), "");
}

TEST(OSTextTest, CollationFromManyThreadsAgrees) {
  std::vector<std::thread> threads;
  // Sized before the threads start and written one slot per thread, so the counters need no lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        if (LocaleCompareStr(kEnUs, "r\xE9sum\xE9", "resume", false, 0) != 0) ++failures[t];
        if (LocaleCompareStr(0x0407, "a", "B", true, 0) != -1) ++failures[t];
      }
    });
  }
  // The counters are final only after the joins, and destroying a thread that is still joinable
  // would end the program.
  for (std::thread& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace tb
