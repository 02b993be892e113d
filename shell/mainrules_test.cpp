// The main window's window-free rules as tables of cases: the last-backup indicator on both sides
// of its colour boundaries and for stamps that are missing, pre-1900 or in the future; the
// caption's ampersand; the fiscal start; the sample-reminder rules and their case-sensitivity.
#include "shell/mainrules.h"

#include <gtest/gtest.h>

#include "platform/rtl/rtlerror.h"

namespace tb::shell {
namespace {

// A fixed day, so no expected text depends on the clock. It is a whole-day value; cases add a
// fraction where they check that a time part is dropped.
const TDateTime kToday = EncodeDate(2024, 3, 10);

struct TIndicatorCase {
  const char* Name;
  TBackupStamp Stamp;
  const char* Text;
  TColor Font;
  const char* Banner;
};

TEST(LastBackupIndicatorTest, AgeClassTextAndColoursFollowTheDaysSinceTheBackup) {
  // The time shown comes from the stamp's hour and minute, not from the fraction of its date:
  // kToday + 0.9 would be 21:36, yet the text reads 2:30PM. The future row has a day difference of
  // -2, which is below 7 and still red, so the yellow range needs a lower bound as well as an
  // upper one. Hour 0 stays 0 in the text, while noon reads 12:00PM.
  const TIndicatorCase cases[] = {
      {"today 09:05", {kToday, 9, 5}, "TODAY AT 9:05AM", clLime, "#00FF00"},
      {"today, time of day ignored", {kToday + 0.9, 14, 30}, "TODAY AT 2:30PM", clLime, "#00FF00"},
      {"yesterday noon", {kToday - 1, 12, 0}, "YESTERDAY AT 12:00PM", clYellow, "#FDD604"},
      {"6 days", {kToday - 6, 8, 0}, "6 DAYS AGO AT 8:00AM", clYellow, "#FDD604"},
      {"7 days", {kToday - 7, 8, 0}, "7 DAYS AGO AT 8:00AM", clRed, "#FF0000"},
      {"never", {}, "UNKNOWN", clRed, "#FF0000"},
      {"before 1900", {EncodeDate(1899, 12, 31), 1, 1}, "UNKNOWN", clRed, "#FF0000"},
      {"two days in the future", {kToday + 2, 10, 0}, "-2 DAYS AGO AT 10:00AM", clRed, "#FF0000"},
      {"no time part", {kToday, std::nullopt, std::nullopt}, "TODAY AT ", clLime, "#00FF00"},
      {"midnight", {kToday - 2, 0, 0}, "2 DAYS AGO AT 0:00AM", clYellow, "#FDD604"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBackupIndicator got = LastBackupIndicator(c.Stamp, kToday);
    EXPECT_EQ(got.Text, c.Text);
    EXPECT_EQ(got.StatusText, std::string("LAST BACKUP DONE: ") + c.Text);
    EXPECT_EQ(got.FontColor, c.Font);
    EXPECT_EQ(got.BannerColor, c.Banner);
  }
}

// Looks for fragments rather than the whole HTML, so the markup between them may change; the last
// fragment ties BannerColor and Text to the same font tag.
TEST(LastBackupIndicatorTest, BannerShowsTheIndicatorInItsColour) {
  const auto ind = LastBackupIndicator({kToday, 9, 5}, kToday);
  const std::string html = BackupBannerHtml(ind);
  EXPECT_NE(html.find("#0080C0"), std::string::npos);
  EXPECT_NE(html.find("<B>LAST BACKUP</B>: "), std::string::npos);
  EXPECT_NE(html.find("color=\"#00FF00\" face=\"Arial\" size=\"30\">TODAY AT 9:05AM</FONT>"),
            std::string::npos);
}

// The company name is upper-cased and blanks around the version are dropped. An empty name leaves
// "TALLO BREMO 1 - ", of which trimming takes the last blank.
TEST(MainCaptionTest, DoubledAmpersandOfTheCompanyNameIsShownOnce) {
  EXPECT_EQ(MainCaption("TALLO BREMO", "2024.07.16", "A && B SDN BHD"),
            "TALLO BREMO 2024.07.16 - A & B SDN BHD");
  EXPECT_EQ(MainCaption("TALLO BREMO", " 2024.07.16 ", "Sample Company"),
            "TALLO BREMO 2024.07.16 - SAMPLE COMPANY");
  // Only the first doubled ampersand is undone.
  EXPECT_EQ(MainCaption("TALLO BREMO", "1", "a && b && c"), "TALLO BREMO 1 - A & B && C");
  EXPECT_EQ(MainCaption("TALLO BREMO", "1", ""), "TALLO BREMO 1 -");
}

// Month 7 and "2024" read as 01/07/2024, which is 1 July. Months 0 and 13 and an empty or
// non-numeric year give an empty optional, not an exception.
TEST(FiscalYearStartTest, MonthAndYearFormTheFirstDayOrNothing) {
  EXPECT_EQ(FiscalYearStart(7, "2024"), EncodeDate(2024, 7, 1));
  EXPECT_EQ(FiscalYearStart(1, "2025"), EncodeDate(2025, 1, 1));
  EXPECT_EQ(FiscalYearStart(13, "2024"), std::nullopt);
  EXPECT_EQ(FiscalYearStart(0, "2024"), std::nullopt);
  EXPECT_EQ(FiscalYearStart(7, ""), std::nullopt);
  EXPECT_EQ(FiscalYearStart(7, "20x4"), std::nullopt);
}

TEST(ReminderRuleTest, RulesDateTheSampleRemindersFromToday) {
  using K = TReminderChange::TKind;
  struct {
    const char* Rule;
    K Kind;
    TDateTime Expiry;
  } const cases[] = {
      {"due7", K::SetExpiry, EncodeDate(2024, 3, 17)},
      {"past3", K::SetExpiry, EncodeDate(2024, 3, 7)},
      {"today", K::SetExpiry, kToday},
      {"arc", K::Retain, 0},
      {"", K::None, 0},
      {"Due7", K::None, 0},   // the prefixes are case-sensitive
      {"today ", K::None, 0}, // whole-text rules
      {"arch", K::None, 0},
      {"other", K::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rule);
    // Half a day is added so that a rule keeping the time would fail: "due7" must give 17 March
    // exactly, not noon of that day.
    const auto got = ReminderRuleChange(c.Rule, kToday + 0.5);
    EXPECT_EQ(got.Kind, c.Kind);
    // The date counts only with SetExpiry; the 0 in the other rows is a filler.
    if (c.Kind == K::SetExpiry) EXPECT_EQ(got.ExpiryDate, c.Expiry);
  }
}

// Here the prefix matches but the rest ("x", or nothing) is no number, whereas "Due7" above
// matches no prefix and changes nothing.
TEST(ReminderRuleTest, DueWithoutAWholeNumberIsAConversionError) {
  EXPECT_THROW(ReminderRuleChange("duex", kToday), EConvertError);
  EXPECT_THROW(ReminderRuleChange("past", kToday), EConvertError);
}

TEST(SplitVersionTest, PartsBetweenTheFirstTwoDotsAndTheRest) {
  const auto a = SplitVersion("2024.07.16");
  EXPECT_EQ(a.First, "2024");
  EXPECT_EQ(a.Second, "07");
  EXPECT_EQ(a.Third, "16");
  const auto b = SplitVersion("1.2.3.4");
  EXPECT_EQ(b.Third, "34");
  const auto c = SplitVersion("7");
  EXPECT_EQ(c.First, "7");
  EXPECT_EQ(c.Second, "");
}

TEST(DefaultChartTest, FourteenAccountsAndLinksToThem) {
  // Asserted, not expected: indexing a span past its end is undefined, so the test must stop here
  // when the size is wrong.
  ASSERT_EQ(DefaultChartOfAccounts().size(), 14u);
  EXPECT_STREQ(DefaultChartOfAccounts()[13].Glcode, "PLAC");
  EXPECT_STREQ(DefaultChartOfAccounts()[13].Gltype, "RE");
  ASSERT_EQ(DefaultAccountLinks().size(), 14u);
  EXPECT_STREQ(DefaultAccountLinks()[11].PreferColumn, "defdrctrl");
  EXPECT_STREQ(DefaultAccountLinks()[11].SecondCode, "DL");
}

}  // namespace
}  // namespace tb::shell
