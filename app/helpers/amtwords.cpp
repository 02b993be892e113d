/*
 * Turns a money amount into printed words by looking numbers up in one of two constant word
 * tables, English or Malay. The amount is rounded first, then split into groups of three digits
 * from trillions down, all worded by the same helper, and the cents go through the public
 * three-digit function at the end. The blanks between words are shared out between the tables and
 * the code, so changing an entry or an append can double or lose one.
 */
#include "app/helpers/amtwords.h"

#include <array>
#include <cmath>

#include "app/helpers/rounding.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// One language's words. Ones[n] for 1..19 and Tens[t] for 10 x t (2..9); index 0 unused.
struct TVocabulary {
  std::array<const char*, 20> Ones;
  std::array<const char*, 10> Tens;
  const char* Hundred;
  // Group words, largest first, each with its leading blank.
  std::array<const char*, 4> Groups;  // trillions, billions, millions, thousands
  const char* Negative;
  // Ends in a blank because the cents words follow it; ZeroAmount has none, since Ending brings
  // its own.
  const char* BelowOne;
  const char* ZeroAmount;
  const char* BeforeCents;
  const char* Cents;
  const char* Ending;
  std::array<const char*, 12> Months;
};

// These texts are printed on cheques and vouchers; keep them byte for byte.
constexpr TVocabulary kEnglish = {
    {"",         "One",     "Two",     "Three",     "Four",     "Five",    "Six",
     "Seven",    "Eight",   "Nine",    "Ten",       "Eleven",   "Twelve",  "Thirteen",
     "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"},
    {"", "Ten", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"},
    " Hundred",
    {" Trillion", " Billion", " Million", " Thousand"},
    "Negative ",
    "Zero ",
    "Zero",
    "and",
    " Sen ",
    " Only",
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
};

constexpr TVocabulary kMalay = {
    {"",           "Satu",       "Dua",         "Tiga",        "Empat",
     "Lima",       "Enam",       "Tujuh",       "Lapan",       "Sembilan",
     "Sepuluh",    "Sebelas",    "Dua Belas",   "Tiga Belas",  "Empat Belas",
     "Lima Belas", "Enam Belas", "Tujuh Belas", "Lapan Belas", "Sembilan Belas"},
    {"", "Sepuluh", "Dua Puluh", "Tiga Puluh", "Empat Puluh", "Lima Puluh", "Enam Puluh",
     "Tujuh Puluh", "Lapan Puluh", "Sembilan Puluh"},
    " Ratus",
    {" Trilion", " Bilion", " Juta", " Ribu"},
    "Negatif ",
    "Kosong ",
    "Kosong",
    "dan",
    " Sen ",
    " Sahaja",
    {"Januari", "Februari", "Mac", "April", "Mei", "Jun", "Julai", "Ogos", "September", "Oktober",
     "November", "Disember"},
};

const TVocabulary& VocabularyOf(std::string_view language) {
  return SameText(language, "eng") ? kEnglish : kMalay;
}

// Expects n from 0 to 999 and gives an empty text for 0. 345 takes Ones[3] and Hundred, leaves 45,
// then Tens[4] and Ones[5]: "Three Hundred Forty Five".
std::string WordsUnderThousand(const TVocabulary& v, int n) {
  std::string text;
  if (n > 99) {
    int h = n / 100;
    text += v.Ones[h];
    text += v.Hundred;
    n -= 100 * h;
    if (n > 0) text += ' ';
  }
  if (n > 0 && n < 20) text += v.Ones[n];
  if (n > 19) {
    text += v.Tens[n / 10];
    if (int u = n % 10; u != 0) {
      text += ' ';
      text += v.Ones[u];
    }
  }
  return text;
}

}  // namespace

std::string ThreeDigitWords(std::string_view language, double n) {
  // 44.999 becomes 45 and passes, while 12.5 stays as it is and is refused below.
  const double rounded = RoundAmount(2, false, n);
  if (!(rounded >= 0 && rounded <= 999) || rounded != std::trunc(rounded))
    throw EConvertError(MessageWithText("'%s' is not a whole number from 0 to 999",
                                        FloatToStr(n, DefaultFormatSettings())));
  return WordsUnderThousand(VocabularyOf(language), static_cast<int>(rounded));
}

std::string AmountInWords(std::string_view language, double amount) {
  const TVocabulary& v = VocabularyOf(language);
  // Rounding first keeps the cents whole; it also raises for NaN, infinities and amounts
  // beyond the money range, so the whole part below always fits.
  double x = RoundAmount(2, false, amount);
  // Tested after rounding, so -0.004 reads as plain zero and never gets the word for negative.
  if (x == 0) return std::string(v.ZeroAmount) + v.Ending;

  std::string text;
  if (x < 0) {
    text = v.Negative;
    x = -x;
  } else if (std::trunc(x) == 0) {
    text = v.BelowOne;
  }
  const double wholePart = std::trunc(x);
  const double fraction = x - wholePart;  // exact
  int64_t rest = static_cast<int64_t>(wholePart);

  static constexpr int64_t kGroupSizes[] = {1'000'000'000'000, 1'000'000'000, 1'000'000, 1'000, 1};
  for (size_t i = 0; i < std::size(kGroupSizes); ++i) {
    const int64_t size = kGroupSizes[i];
    // An empty group is left out with its word: 1000005 goes from the millions straight to the
    // units.
    if (size > rest) continue;
    // Stays below 1000, as WordsUnderThousand needs: the larger groups are already taken off and
    // the money range bounds the trillions.
    const int64_t group = rest / size;
    text += WordsUnderThousand(v, static_cast<int>(group));
    if (i < v.Groups.size()) text += v.Groups[i];
    rest -= group * size;
    // The blank is added only when a smaller group or cents follow, because Ending starts with its
    // own.
    if (rest > 0 || fraction > 0) text += ' ';
  }

  if (fraction > 0) {
    text += v.BeforeCents;
    text += v.Cents;
    // A double holds a fraction like .89 only approximately, so the product can fall just beside
    // 89; the rounding in ThreeDigitWords brings it back to the whole number.
    text += ThreeDigitWords(language, static_cast<double>(static_cast<Extended>(fraction) * 100));
  }
  text += v.Ending;
  return text;
}

std::string MonthName(int32_t month, std::string_view language) {
  // Refused before the subtraction below, where month 0 would become a huge index.
  if (month < 1 || month > 12) return {};
  return VocabularyOf(language).Months[static_cast<size_t>(month - 1)];
}

}  // namespace tb
