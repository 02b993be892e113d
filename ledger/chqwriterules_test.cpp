// The layout of a cheque's texts and the checks of cheque writing, one table per rule.
#include "ledger/chqwriterules.h"

#include <gtest/gtest.h>

#include "app/helpers/amtwords.h"
#include "ledger/taxdetrules.h"

namespace tb::ledger {
namespace {

TEST(ChqWriteRules, APayeeThatFitsStandsAloneOnTheSecondLine) {
  const std::string fifty(50, 'P');
  // The limit is inclusive: fifty characters at width 50 stay whole, and the fifty-first sends the
  // payee to two lines with "Z" alone on the second.
  const struct {
    std::string Payee;
    int32_t Width;
    TChequeLines Lines;
  } cases[] = {
      {"AH CHONG", 50, {"", "** AH CHONG **"}},
      {fifty, 50, {"", "** " + fifty + " **"}},
      {fifty + "Z", 50, {"** " + fifty, "Z **"}},
      {"ABCDEF", 4, {"** ABCD", "EF **"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPayee(c.Payee, c.Width), c.Lines) << c.Payee << " / " << c.Width;
}

TEST(ChqWriteRules, TheWordsAreCutAtTheWidthEvenInsideAWord) {
  const std::string words = AmountInWords("eng", 1500.25);
  // The width is taken from the words themselves, so both sides of the limit are tested without
  // fixing the wording: at the exact length nothing is cut, one less moves the last character
  // down.
  const int32_t exact = static_cast<int32_t>(words.size());
  EXPECT_EQ(SplitWords(words, exact), (TChequeLines{"** " + words + " **", ""}));
  EXPECT_EQ(SplitWords(words, exact - 1),
            (TChequeLines{"** " + words.substr(0, words.size() - 1), words.substr(words.size() - 1) + " **"}));
  // The blank counts towards the width: "One Th" is six characters.
  EXPECT_EQ(SplitWords("One Thousand Only", 6), (TChequeLines{"** One Th", "ousand Only **"}));
  EXPECT_EQ(AmountWordLines(Currency::FromInt(12), 70), (TChequeLines{"** Twelve Only **", ""}));
}

TEST(ChqWriteRules, TheLeafTexts) {
  // Currency holds ten-thousandths, so raw 12345000 is 1,234.50.
  EXPECT_EQ(ChequeAmountText(Currency::FromRaw(12345000)), "** 1,234.50 **");
  EXPECT_EQ(ChequeDateDigits(EncodeDate(2026, 3, 5)), "050326");
  EXPECT_EQ(SpacedChequeNo("000123"), "0 0 0 1 2 3");
  // Eleven digits remain without the dash and blank, so four zeros are put in front to reach 15.
  EXPECT_EQ(SpacedAccountNo("5141-2345 678"), "0 0 0 0 5 1 4 1 2 3 4 5 6 7 8");
  EXPECT_EQ(ChequeReference("MBB ", "000007"), "MBB 000007");
}

TEST(ChqWriteRules, TheFieldChecks) {
  // Blank text gets its own message, ahead of the six-digit rule; lengths of five and seven and a
  // letter in the last place fail that rule.
  const struct {
    const char* Text;
    const char* Message;
  } numbers[] = {{"", SFieldBlank}, {"  ", SFieldBlank}, {"12345", SChequeNoSixDigits},
                 {"12345a", SChequeNoSixDigits}, {"1234567", SChequeNoSixDigits}, {"000001", ""}};
  for (const auto& c : numbers) EXPECT_EQ(NextChequeNoMessage(c.Text), c.Message) << "'" << c.Text << "'";
  EXPECT_EQ(ManualAmountMessage(Currency()), SAmountNotPositive);
  EXPECT_EQ(ManualAmountMessage(Currency::FromInt(-1)), SAmountNotPositive);
  // Raw 100 is 0.01, one cent, and is already enough.
  EXPECT_EQ(ManualAmountMessage(Currency::FromRaw(100)), "");
  const TDateTime lock = EncodeDate(2026, 2, 28);
  // The lock date itself is refused and the day after is the first accepted; with the lock off the
  // same date passes.
  EXPECT_EQ(ChequeDateMessage(lock, true, lock), "Date must be after the last GST ending tax period of 28/02/2026");
  EXPECT_EQ(ChequeDateMessage(EncodeDate(2026, 3, 1), true, lock), "");
  EXPECT_EQ(ChequeDateMessage(lock, false, lock), "");
  EXPECT_EQ(CountText(2, 5), "2/5");
  // A negative result means short: 100 less 150 is -50.
  EXPECT_EQ(ExcessOrShort(Currency::FromInt(100), Currency::FromInt(150)), Currency::FromInt(-50));
}

}  // namespace
}  // namespace tb::ledger
