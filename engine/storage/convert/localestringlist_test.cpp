/*
 * Tests the sorted text list and the pairwise list comparison under locale 0 and English. The
 * cases check the index a search leaves as well as its result, since a failed search must give the
 * insertion place. Accented Windows-1252 letters bring out the difference between the locales:
 * byte order puts them after Z, while English compares them equal to their plain letters.
 */
#include "engine/storage/convert/localestringlist.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

constexpr uint32_t English = 0x0409;

// The locale is set before the first Add, so each item goes straight to its place in that order.
TLocaleStringList ListOf(uint32_t locale, std::initializer_list<const char*> items) {
  TLocaleStringList list;
  list.SetLocaleID(locale);
  for (const char* item : items) list.Add(item);
  return list;
}

TEST(NewListIsSortedIgnoresCaseDuplicatesAndHasLocaleZero, LocaleZero) {
  TLocaleStringList list;
  EXPECT_EQ(list.GetLocaleID(), 0u);
  EXPECT_EQ(list.Add("b"), 0);
  // A goes in before b, which moves to index 1.
  EXPECT_EQ(list.Add("A"), 0);
  EXPECT_EQ(list.Add("c"), 2);
  EXPECT_EQ(list.Add("a"), 0);  // equal to "A" ignoring case: nothing added
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"A", "b", "c"}));
  int index = -1;
  EXPECT_TRUE(list.Find("B", index));
  EXPECT_EQ(index, 1);
  // bb falls between b and c, hence insertion index 2.
  EXPECT_FALSE(list.Find("bb", index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(list.Find("0", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.IndexOf("C"), 2);
  EXPECT_EQ(list.IndexOf("d"), -1);
  list.Delete(0);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"b", "c"}));
}

TEST(OrderFollowsTheListLocale, LocaleZeroAgainstEnglish) {
  // Locale 0 orders the Windows-1252 upper-case bytes: accented letters after Z.
  const TLocaleStringList bytes = ListOf(0, {"zebra", "\xE9t\xE9", "etre"});
  // The byte E9 becomes C9 in upper case, above 5A for Z.
  EXPECT_EQ(bytes.Items(), (std::vector<std::string>{"etre", "zebra", "\xE9t\xE9"}));
  const TLocaleStringList english = ListOf(English, {"zebra", "\xE9t\xE9", "etre"});
  EXPECT_EQ(english.Items(), (std::vector<std::string>{"\xE9t\xE9", "etre", "zebra"}));
  int index;
  EXPECT_TRUE(english.Find("ETE", index));  // accents and case are ignored under a locale
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(bytes.Find("ETE", index));
}

TEST(SetLocaleIdResortsSoSearchesStayCorrect, LocaleZeroToEnglish) {
  TLocaleStringList list = ListOf(0, {"zebra", "\xE9t\xE9", "etre"});
  list.SetLocaleID(English);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"\xE9t\xE9", "etre", "zebra"}));
  // Without the new sort zebra would still stand at index 1, where locale 0 put it.
  EXPECT_EQ(list.IndexOf("ZEBRA"), 2);
}

TEST(FindPatternTreatsATrailingStarAsAPrefix, BothLocales) {
  for (uint32_t locale : {0u, English}) {
    const TLocaleStringList list = ListOf(locale, {"abc*", "x"});
    int index = -1;
    EXPECT_TRUE(list.FindPattern("ABCDEF", index)) << locale;
    EXPECT_EQ(index, 0);
    // Find gives the star no special meaning, so the whole item has to match.
    EXPECT_FALSE(list.Find("ABCDEF", index)) << locale;
    EXPECT_TRUE(list.FindPattern("abc", index)) << locale;
    EXPECT_FALSE(list.FindPattern("ab", index)) << locale;  // shorter than the prefix
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.FindPattern("X", index)) << locale;
    // The prefix abc compares below X, so the search moves on to the second item.
    EXPECT_EQ(index, 1);
  }
}

TEST(FindPartialGivesTheFirstMatchFromTheLowerIndex, BothLocales) {
  for (uint32_t locale : {0u, English}) {
    const TLocaleStringList list = ListOf(locale, {"abc", "abd", "b"});
    int lower = 0;
    EXPECT_TRUE(list.FindPartial("ab", lower, 2)) << locale;
    EXPECT_EQ(lower, 0);
    // Starting at 1 leaves abc out, so abd is the first match although both begin with ab.
    lower = 1;
    EXPECT_TRUE(list.FindPartial("AB", lower, 2)) << locale;
    EXPECT_EQ(lower, 1);
    lower = 0;
    EXPECT_FALSE(list.FindPartial("ac", lower, 2)) << locale;
    EXPECT_EQ(lower, 2);
    lower = 0;
    EXPECT_TRUE(list.FindPartial("abx", lower, 2)) << locale;
    EXPECT_EQ(lower, 0);
    lower = 0;
    EXPECT_TRUE(list.FindPartial("bz", lower, 1)) << locale;
    EXPECT_EQ(lower, 2);
  }
}

TEST(SameLocaleStringListsComparesPairsUnderTheLocale, Table) {
  const std::vector<std::string> a = {"\xC9t\xE9", "x"}, b = {"ete", "X"}, c = {"ete"};
  EXPECT_TRUE(SameLocaleStringLists(English, &a, &b));
  // Under locale 0 the upper-case bytes C9 and 45 already differ in the first pair.
  EXPECT_FALSE(SameLocaleStringLists(0, &a, &b));
  EXPECT_TRUE(SameLocaleStringLists(0, &b, &b));
  // Two items against one: the sizes decide before a text is compared.
  EXPECT_FALSE(SameLocaleStringLists(English, &a, &c));
  EXPECT_FALSE(SameLocaleStringLists(0, &a, nullptr));
  EXPECT_FALSE(SameLocaleStringLists(0, nullptr, &a));
  EXPECT_TRUE(SameLocaleStringLists(0, nullptr, nullptr));
}

}  // namespace
}  // namespace tb
