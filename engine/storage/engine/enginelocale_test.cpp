/*
 * Checks the locale list against a freshly loaded engine, and the format settings through
 * GetLocaleFormats alone. The list tests share a fixture that calls LoadLocales before each test;
 * the format tests need no engine. Expectations for German and French depend on what the system
 * can collate, so those tests skip themselves where it cannot, while US English is required to be
 * there.
 */
#include "engine/storage/engine/enginelocale.h"

#include <gtest/gtest.h>

#include "engine/storage/engine/dataengine.h"
#include "platform/os/ostext.h"

namespace tb {
namespace {

// Each test gets its own engine, so a test may clear or reload the list without affecting the
// others.
class EngineLocales : public ::testing::Test {
protected:
  void SetUp() override { LoadLocales(engine); }
  TDataEngine engine;
};

TEST_F(EngineLocales, EntryZeroIsAnsiStandardAndTheRestAreSortedByName) {
  ASSERT_GT(engine.Locales.size(), 1u);
  const TDataLocale& first = *engine.Locales[0];
  EXPECT_EQ(first.LocaleId, 0u);
  EXPECT_EQ(first.Name, "ANSI Standard");
  EXPECT_EQ(first.Abbreviation, "ANSI");
  EXPECT_EQ(first.Engine, &engine);
  for (size_t i = 1; i < engine.Locales.size(); ++i) {
    EXPECT_TRUE(IsValidLocaleId(engine.Locales[i]->LocaleId)) << engine.Locales[i]->Name;
    EXPECT_FALSE(engine.Locales[i]->Abbreviation.empty());
    // Entry 0 is placed ahead of the sorted part, so the first pair compared is entries 1 and 2.
    // The strict less-than also rules out two entries with equal names.
    if (i > 1) {
      EXPECT_LT(LocaleCompareStr(0x0409, engine.Locales[i - 1]->Name.c_str(),
                                 engine.Locales[i]->Name.c_str(), false, 0),
                0)
          << engine.Locales[i]->Name;
    }
  }
}

// The count would grow if LoadLocales appended to the existing list instead of clearing it first.
TEST_F(EngineLocales, LoadingTwiceGivesTheSameList) {
  const size_t count = engine.Locales.size();
  LoadLocales(engine);
  EXPECT_EQ(engine.Locales.size(), count);
  ClearLocales(engine);
  EXPECT_TRUE(engine.Locales.empty());
}

TEST_F(EngineLocales, LookupsByIdAndName) {
  struct Case {
    uint32_t id;
    const char *name, *abbreviation;
  };
  const Case cases[] = {
      {0x0409, "English (United States)", "ENU"},
      {0x043E, "Malay (Malaysia)", "MSL"},
      {0x0407, "German (Germany)", "DEU"},
      {0x00010407, "German (German Phone Book)", "DEP"},
  };
  for (const Case& c : cases) {
    if (!IsLocaleInstalled(c.id)) continue;  // the system cannot collate it: not offered
    const TDataLocale& entry = FindLocaleEntry(engine, c.id);
    EXPECT_EQ(entry.Name, c.name);
    EXPECT_EQ(entry.Abbreviation, c.abbreviation);
    EXPECT_TRUE(LocaleNameExists(engine, c.name));
    std::string upper = c.name;
    // The cast to uint8_t keeps bytes from 0x80 up from turning negative where char is signed.
    for (char& ch : upper) ch = char(AnsiUpperChar(uint8_t(ch)));
    EXPECT_EQ(LocaleIdOfName(engine, upper), c.id);
  }
  // The loop skips ids that are not installed; this makes sure at least the US English case really
  // ran.
  ASSERT_TRUE(IsLocaleInstalled(0x0409));
}

TEST_F(EngineLocales, UnknownNamesAndIdsFallBackToEntryZero) {
  EXPECT_EQ(LocaleIdOfName(engine, "ansi standard"), 0u);
  EXPECT_TRUE(LocaleNameExists(engine, "ansi standard"));
  // Gives 0 just as "ansi standard" does, which is why each id check is paired with
  // LocaleNameExists.
  EXPECT_EQ(LocaleIdOfName(engine, "Klingon (Qo'noS)"), 0u);
  EXPECT_FALSE(LocaleNameExists(engine, "Klingon (Qo'noS)"));
  EXPECT_EQ(FindLocaleEntry(engine, 0x7777).LocaleId, 0u);
  // Compares addresses: the fallback must be the list's own entry, not a copy.
  EXPECT_EQ(&FindLocaleEntry(engine, 0x7777), engine.Locales[0].get());
  EXPECT_TRUE(IsValidLocaleId(0));
  EXPECT_TRUE(IsValidLocaleId(0x0409));
  EXPECT_FALSE(IsValidLocaleId(0x7777));
}

// These values differ in places from the defaults ReadLocaleFormats starts with, such as '-'
// against '/' for dates and 2 currency decimals against 0, so they show that id 0 takes its own
// path.
TEST(LocaleFormats, LocaleZeroIsFixed) {
  const TFormatSettings fs = GetLocaleFormats(0);
  EXPECT_EQ(fs.CurrencyString, "");
  EXPECT_EQ(fs.CurrencyFormat, 0);
  EXPECT_EQ(fs.NegCurrFormat, 0);
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  EXPECT_EQ(fs.DateSeparator, '-');
  EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(fs.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.TimeAMString, "AM");
  EXPECT_EQ(fs.TimePMString, "PM");
  EXPECT_EQ(fs.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(fs.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(fs.ShortMonthNames[0], "Jan");
  EXPECT_EQ(fs.LongMonthNames[11], "December");
  EXPECT_EQ(fs.ShortDayNames[0], "Sun");
  EXPECT_EQ(fs.LongDayNames[6], "Saturday");
  // A second call must give an equal value, with nothing carried over from the first.
  EXPECT_EQ(GetLocaleFormats(0), fs);
}

TEST(LocaleFormats, EnglishUnitedStates) {
  const TFormatSettings fs = GetLocaleFormats(0x0409);
  EXPECT_EQ(fs.CurrencyString, "$");
  EXPECT_EQ(fs.CurrencyFormat, 0);
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  // Most values here equal the presets of ReadLocaleFormats. The preset for decimals is 0, so a 2
  // shows that ICU's currency format was read.
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(fs.LongMonthNames[0], "January");
  EXPECT_EQ(fs.LongDayNames[0], "Sunday");
  EXPECT_EQ(fs.ShortDayNames[1], "Mon");
}

TEST(LocaleFormats, GermanGermany) {
  if (!IsLocaleInstalled(0x0407)) GTEST_SKIP() << "no German collation on this system";
  const TFormatSettings fs = GetLocaleFormats(0x0407);
  EXPECT_EQ(fs.CurrencyString, "\x80");  // the euro sign of Windows-1252
  EXPECT_EQ(fs.CurrencyFormat, 3);       // "1 $"
  // With no negative part in the pattern, "-" is put before "N $", and "-N $" stands at index 8 of
  // the negative shapes.
  EXPECT_EQ(fs.NegCurrFormat, 8);        // "-1 $"
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ThousandSeparator, '.');
  EXPECT_EQ(fs.DateSeparator, '.');
  // A 24-hour pattern with two hour letters gives "hh" and no AMPM suffix.
  EXPECT_EQ(fs.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(fs.LongTimeFormat, "hh:mm:ss");
  // 0xE4 is the a-umlaut in Windows-1252: names are stored in that code page, not in UTF-8.
  EXPECT_EQ(fs.LongMonthNames[2], "M\xE4rz");
  EXPECT_EQ(fs.LongDayNames[0], "Sonntag");
}

TEST(LocaleFormats, FrenchGroupsDigitsWithANoBreakSpace) {
  if (!IsLocaleInstalled(0x040C)) GTEST_SKIP() << "no French collation on this system";
  const TFormatSettings fs = GetLocaleFormats(0x040C);
  EXPECT_EQ(fs.DecimalSeparator, ',');
  // Whether ICU groups with U+202F or U+00A0, SetSeparator ends at the same byte, 0xA0.
  EXPECT_EQ(fs.ThousandSeparator, '\xA0');
}

}  // namespace
}  // namespace tb
