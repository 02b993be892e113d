/*
 * Runs both matchers over tables of text, pattern and expected answer, then over inputs that would
 * stall a matcher which tries every split. The LIKE table is used twice, with locale 0 and with
 * English, so its rows must have the same answer under both; accents are tested apart. The
 * wildcard rows carry their own style, case and escape settings.
 */
#include "engine/storage/convert/patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

struct LikeCase {
  const char *text, *pattern;
  // A value of 0 means that the pattern has no escape character, so a backslash would be ordinary.
  char escape;
  bool expected;
};

// "aXa" fails "%a_" because the first "a" leaves one character over after "_" and the last "a"
// leaves none for it; "aXaY" succeeds from its second "a".
const LikeCase LikeCases[] = {
    {"x", "x%%", 0, true},
    {"x", "x%", 0, true},
    {"", "%", 0, true},
    {"", "", 0, true},
    {"", "_", 0, false},
    {"x", "x_", 0, false},
    {"50%", "50\\%", '\\', true},
    {"500", "50\\%", '\\', false},
    {"a_b", "a\\_b", '\\', true},
    {"axb", "a\\_b", '\\', false},
    {"a\\b", "a\\\\b", '\\', true},
    {"abc", "a%c", 0, true},
    {"abcbc", "a%bc", 0, true},
    {"abcbd", "a%bc", 0, false},
    {"aXa", "%a_", 0, false},
    {"aXaY", "%a_", 0, true},
    {"Abc", "abc", 0, false},  // case-sensitive
    {"abc", "%", 0, true},
    {"abc", "___", 0, true},
    {"abc", "__", 0, false},
    {"abc", "%%b%%", 0, true},
    {"mississippi", "%iss%pi", 0, true},
    {"mississippi", "%iss%ppx", 0, false},
    {"abc", "abc\\", '\\', false},  // a dangling escape matches nothing
};

TEST(LikeMatchPercentUnderscoreAndEscape, LocaleZero) {
  for (const LikeCase& c : LikeCases)
    EXPECT_EQ(LikeMatch(0, c.text, c.pattern, c.escape), c.expected)
        << c.text << " LIKE " << c.pattern;
}

TEST(LikeMatchPercentUnderscoreAndEscape, EnglishLocale) {
  for (const LikeCase& c : LikeCases)
    EXPECT_EQ(LikeMatch(0x0409, c.text, c.pattern, c.escape), c.expected)
        << c.text << " LIKE " << c.pattern;
}

TEST(LikeMatchWithALocaleIgnoresAccentsButNotCase, EnglishLocale) {
  // Byte E9 is an accented "e" in Windows-1252. The English locale ignores the accent, locale 0
  // does not.
  EXPECT_TRUE(LikeMatch(0x0409, "caf\xE9", "cafe", 0));
  EXPECT_FALSE(LikeMatch(0, "caf\xE9", "cafe", 0));
  EXPECT_FALSE(LikeMatch(0x0409, "CAFE", "cafe", 0));
}

TEST(LikeMatchTakesNoExponentialTime, ManyPercents) {
  const std::string text(200, 'a');
  // The text has no "b", so every way of spreading the runs fails. LikeMatch retries only from the
  // latest "%", which keeps the work within text times pattern.
  EXPECT_FALSE(LikeMatch(0, text, "%a%a%a%a%a%a%a%a%a%a%a%a%b", 0));
}

struct WildcardCase {
  const char *text, *pattern;
  bool sqlStyle, caseSensitive;
  // An empty string switches escaping off, so a backslash or "!" then stands for itself.
  const char* escape;
  bool expected;
};

// The same text and pattern appear under both styles to show that "_" and "%" are special only in
// SQL style and "*" only in the other. The last row holds bytes above 127, which must be folded as
// unsigned characters.
TEST(WildcardMatchStarAndSqlStyles, Table) {
  const WildcardCase cases[] = {
      {"Customer.dat", "*.DAT", false, false, "", true},
      {"Customer.dat", "*.DAT", false, true, "", false},
      {"Customer.dat", "c_stomer.dat", true, false, "", true},
      {"Customer.dat", "c_stomer.dat", false, false, "", false},
      {"Customer.dat", "%.dat", true, false, "", true},
      {"Customer.dat", "%.dat", false, false, "", false},
      {"a*b", "a*b", true, true, "", true},  // "*" is ordinary in SQL style
      {"axb", "a*b", true, true, "", false},
      {"anything", "*", false, true, "", true},
      {"", "*", false, true, "", true},
      {"", "", false, true, "", true},
      {"", "a", false, true, "", false},
      {"abc", "", false, true, "", false},
      {"abc", "abc**", false, true, "", true},
      {"", "**", false, true, "", true},
      {"abc", "a*c", false, true, "", true},
      {"ac", "a*c", false, true, "", true},
      {"ab", "a*c", false, true, "", false},
      {"a*c", "a\\*c", false, true, "\\", true},
      {"abc", "a\\*c", false, true, "\\", false},
      {"a%c", "a!%c", true, true, "!", true},
      {"axc", "a!%c", true, true, "!", false},
      {"\xC9T\xC9", "\xE9t\xE9", false, false, "", true},  // Windows-1252 case map
  };
  for (const WildcardCase& c : cases)
    EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.sqlStyle, c.caseSensitive, c.escape), c.expected)
        << c.text << " ~ " << c.pattern << " sql=" << c.sqlStyle;
}

TEST(WildcardMatchTakesNoExponentialTime, ManyStars) {
  const std::string text(250, 'a');
  // The final "b" cannot match, so a recursive matcher would try all splits before giving up; the
  // table filled by WildcardMatch visits each pair of positions once. The second pattern differs
  // only in its end and must succeed.
  EXPECT_FALSE(WildcardMatch(text, "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false, true, ""));
  EXPECT_TRUE(WildcardMatch(text, "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*", false, true, ""));
}

}  // namespace
}  // namespace tb
