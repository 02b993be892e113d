/*
 * Pins the exact wording of amounts, three-digit numbers and month names in both languages, down
 * to the blanks. The amount tests run tables of cases or single calls through the public
 * functions, covering sign, rounding, skipped groups and the largest group words. The remaining
 * tests check the limits at which the functions raise an error or return an empty text.
 */
#include "app/helpers/amtwords.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// One row of a table: the language text as a caller passes it, the amount, and the whole expected
// wording.
struct WordsCase {
  const char* Language;
  double Amount;
  const char* Expected;
};

TEST(AmountInWordsCases, EnglishAndMalayExamples) {
  // The rows mix language texts on purpose: "Eng" and "ENG" must select English, while "", "bm"
  // and "xyz" must all fall to Malay. 1000005 checks that an empty thousands group leaves no word
  // or extra blank, and 1000000.5 that cents can follow a group word directly.
  const WordsCase cases[] = {
      {"eng", 1234567.89,
       "One Million Two Hundred Thirty Four Thousand Five Hundred Sixty Seven and Sen Eighty "
       "Nine Only"},
      {"mal", 1234.56, "Satu Ribu Dua Ratus Tiga Puluh Empat dan Sen Lima Puluh Enam Sahaja"},
      {"eng", 1000, "One Thousand Only"},
      {"eng", 1000000, "One Million Only"},
      {"eng", 100.10, "One Hundred and Sen Ten Only"},
      {"eng", 0.50, "Zero and Sen Fifty Only"},
      {"eng", 12.05, "Twelve and Sen Five Only"},
      {"eng", -0.50, "Negative and Sen Fifty Only"},
      {"eng", -12, "Negative Twelve Only"},
      {"eng", 0, "Zero Only"},
      {"bm", 0, "Kosong Sahaja"},
      {"bm", 0.01, "Kosong dan Sen Satu Sahaja"},
      {"bm", -7.2, "Negatif Tujuh dan Sen Dua Puluh Sahaja"},
      {"Eng", 100, "One Hundred Only"},
      {"", 100, "Satu Ratus Sahaja"},
      {"xyz", 1000, "Satu Ribu Sahaja"},
      {"ENG", 1000005, "One Million Five Only"},
      {"eng", 1000000.5, "One Million and Sen Fifty Only"},
      {"eng", 2019, "Two Thousand Nineteen Only"},
      {"eng", 110, "One Hundred Ten Only"},
      {"eng", 999999.99,
       "Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine and Sen Ninety Nine Only"},
      {"mal", 11.12, "Sebelas dan Sen Dua Belas Sahaja"},
  };
  for (const WordsCase& c : cases) {
    // Names the failing row, since all rows share one assertion.
    SCOPED_TRACE(testing::Message() << c.Language << " " << c.Amount);
    EXPECT_EQ(AmountInWords(c.Language, c.Amount), c.Expected);
  }
}

// The word for 18 is printed on cheques: it must read "Eighteen".
TEST(AmountInWordsCases, EighteenIsSpelledCorrectly) {
  EXPECT_EQ(AmountInWords("eng", 18), "Eighteen Only");
  // Takes the word through the thousands, the units and the cents in one amount.
  EXPECT_EQ(AmountInWords("eng", 18018.18), "Eighteen Thousand Eighteen and Sen Eighteen Only");
  EXPECT_EQ(AmountInWords("mal", 18), "Lapan Belas Sahaja");
}

// A millions group above 999 once read "Ten Hundred Million".
TEST(AmountInWordsCases, BillionsAndTrillionsHaveTheirOwnWords) {
  // 3000000001000 jumps from trillions to thousands, so two empty groups in a row must vanish, and
  // 999999999999 fills four groups to their highest value. The negative row checks that the sign
  // word comes before the largest group.
  const WordsCase cases[] = {
      {"eng", 1000000000, "One Billion Only"},
      {"mal", 1000000000, "Satu Bilion Sahaja"},
      {"eng", 2500000000.25, "Two Billion Five Hundred Million and Sen Twenty Five Only"},
      {"eng", 1000000000000, "One Trillion Only"},
      {"mal", 3000000001000, "Tiga Trilion Satu Ribu Sahaja"},
      {"eng", 999999999999,
       "Nine Hundred Ninety Nine Billion Nine Hundred Ninety Nine Million Nine Hundred Ninety "
       "Nine Thousand Nine Hundred Ninety Nine Only"},
      {"eng", -1234000000, "Negative One Billion Two Hundred Thirty Four Million Only"},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Language << " " << c.Amount);
    EXPECT_EQ(AmountInWords(c.Language, c.Amount), c.Expected);
  }
}

TEST(AmountInWordsCases, MoreThanTwoDecimalsRoundToWholeSen) {
  // 0.995 as a double lies slightly below the half, yet must round up to a whole unit and leave no
  // cents behind.
  EXPECT_EQ(AmountInWords("eng", 0.995), "One Only");
  // Rounds to zero, so it takes the early return and shows no cents.
  EXPECT_EQ(AmountInWords("eng", 0.004), "Zero Only");
  EXPECT_EQ(AmountInWords("eng", 12.345), "Twelve and Sen Thirty Five Only");
}

TEST(AmountInWordsCases, NonNumbersAndHugeAmountsRaise) {
  EXPECT_THROW(AmountInWords("eng", std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
  EXPECT_THROW(AmountInWords("eng", std::numeric_limits<double>::infinity()), EInvalidOp);
  // Far beyond the money range; the rounding must raise before the whole part is converted to an
  // integer.
  EXPECT_THROW(AmountInWords("eng", 1e16), EInvalidOp);
}

TEST(ThreeDigitWordsCases, WholeNumbersUpTo999) {
  // Zero is an empty text here, unlike the zero wording of AmountInWords.
  EXPECT_EQ(ThreeDigitWords("eng", 0), "");
  EXPECT_EQ(ThreeDigitWords("eng", 7), "Seven");
  EXPECT_EQ(ThreeDigitWords("eng", 20), "Twenty");
  EXPECT_EQ(ThreeDigitWords("eng", 45), "Forty Five");
  EXPECT_EQ(ThreeDigitWords("eng", 300), "Three Hundred");
  EXPECT_EQ(ThreeDigitWords("eng", 999), "Nine Hundred Ninety Nine");
  EXPECT_EQ(ThreeDigitWords("mal", 119), "Satu Ratus Sembilan Belas");
  // Rounds to 45 before the check for a whole number, whereas 12.5 below keeps its half and
  // raises.
  EXPECT_EQ(ThreeDigitWords("eng", 44.999), "Forty Five");
  EXPECT_THROW(ThreeDigitWords("eng", 1000), EConvertError);
  EXPECT_THROW(ThreeDigitWords("eng", -1), EConvertError);
  EXPECT_THROW(ThreeDigitWords("eng", 12.5), EConvertError);
}

TEST(MonthNameCases, BothLanguagesAndOutOfRange) {
  EXPECT_EQ(MonthName(3, "eng"), "March");
  EXPECT_EQ(MonthName(3, "ENG"), "March");
  EXPECT_EQ(MonthName(3, "other"), "Mac");
  // 13 and 0 lie just outside each end of the valid range.
  EXPECT_EQ(MonthName(13, "eng"), "");
  EXPECT_EQ(MonthName(0, "mal"), "");
  const char* english[] = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
  const char* malay[] = {"Januari", "Februari", "Mac",       "April",   "Mei",      "Jun",
                         "Julai",   "Ogos",     "September", "Oktober", "November", "Disember"};
  for (int m = 1; m <= 12; ++m) {
    // Months count from 1 and the arrays from 0, hence m - 1.
    EXPECT_EQ(MonthName(m, "Eng"), english[m - 1]);
    EXPECT_EQ(MonthName(m, "bm"), malay[m - 1]);
  }
}

}  // namespace
}  // namespace tb
