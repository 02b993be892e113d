/*
 * Checks the conversions by a round trip over byte values and by tables of cases, where a failure
 * prints the case's text or name. The inputs cover the code page's own characters, ones it lacks,
 * and broken UTF-8 and UTF-16.
 */
#include "platform/os/cp1252.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(Cp1252, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  // Starts at 1, so the zero byte is not covered.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
}

TEST(Cp1252, ConvertsTheCodePagesOwnCharactersAndReplacesTheRest) {
  struct Case {
    std::string utf8;
    std::string cp1252;
  } cases[] = {
      {"\xE2\x82\xAC", "\x80"},              // euro sign
      {"caf\xC3\xA9", "caf\xE9"},           // e acute
      {"\xC2\x81", "\x81"},                  // an unassigned byte's C1 control
      {"\xE4\xB8\xAD", "?"},                 // a character the code page lacks
      {"\xF0\x9F\x98\x80", "?"},             // outside the BMP: one character, one '?'
      {"a\xC3", "a?"},                       // cut sequence
      {"\xC0\xAF", "??"},                    // overlong form
      {"\xED\xA0\x80", "?"},                 // an encoded surrogate
  };
  // The number of '?' shows how many bytes each refusal consumes: C0 cannot lead, so C0 and AF
  // fail one by one, while ED A0 80 is read whole before its surrogate value is refused.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToCp1252(u"\U0001F600x"), "?x");
  // A high surrogate at the very end, where there is no next unit to look at.
  EXPECT_EQ(Utf16ToCp1252(std::u16string(1, char16_t(0xD800))), "?");
}

TEST(Cp1252, UnstorableCharactersAreTheOnesWithoutAByteEachOnceInOrder) {
  struct Case {
    const char* Name;
    std::string utf8;
    std::string unstorable;
  } cases[] = {
      {"plain text", "Kedai Chen <chen@kedai.my>", ""},
      {"the code page's own letters and signs", "Caf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x80\x94 \xC5\xA0", ""},
      {"two Chinese characters", "Kedai Chen \xE9\x99\x88\xE8\xAE\xB0 <chen@kedai.my>", "\xE9\x99\x88\xE8\xAE\xB0"},
      {"a character met twice is named once", "\xE4\xB8\xAD-\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"outside the BMP", "ok \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a malformed sequence as the replacement character", "a\xC3", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnstorableCharacters(c.utf8), c.unstorable) << c.Name;
}

// The code page letter fails because no continuation byte follows it; the spelt-out U+FFFD passes
// though NextUtf8 returns the same value for it as for an error.
TEST(Cp1252, ValidUtf8IsToldFromCodePageBytes) {
  const struct {
    const char* Name;
    std::string text;
    bool valid;
  } cases[] = {
      {"ASCII", "ACME TRADING", true},
      {"a UTF-8 letter", "Caf\xC3\xA9", true},
      {"the replacement character spelt out", "a\xEF\xBF\xBD", true},
      {"a code page letter", "Caf\xE9", false},
      {"a cut sequence", "a\xC3", false},
      {"a lone continuation byte", "\x81", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.Name;
}

}  // namespace
}  // namespace tb
