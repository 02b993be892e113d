// Amounts in words for cheques and vouchers, and month names, in English or Malay.
//
// The language is a text: "eng" in any letter case selects English, any other text Malay.
// Amounts are worded in groups of three digits (trillions, billions, millions, thousands, units)
// followed by the cents as "and Sen ..." and the ending "Only" / "Sahaja":
//   1234567.89 -> "One Million Two Hundred Thirty Four Thousand Five Hundred Sixty Seven and Sen
//                  Eighty Nine Only";  1234.56 (Malay) -> "Satu Ribu Dua Ratus Tiga Puluh Empat
//                  dan Sen Lima Puluh Enam Sahaja";  0 -> "Zero Only";  0.50 -> "Zero and Sen
//                  Fifty Only";  -12 -> "Negative Twelve Only".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// The amount is first rounded to two decimals (RoundAmount), so the cents are always a whole
// number of sen and an amount that rounds to 0 reads "Zero Only". EInvalidOp for NaN,
// infinities and amounts beyond the money range (about 922 trillion), as RoundAmount raises.
std::string AmountInWords(std::string_view language, double amount);
// The words for a whole number 0..999 ("" for 0); n is first rounded to two decimals.
// EConvertError "'%s' is not a whole number from 0 to 999" for anything else.
std::string ThreeDigitWords(std::string_view language, double n);
// "January".."December" / "Januari".."Disember"; "" for a month outside 1..12.
std::string MonthName(int32_t month, std::string_view language);

}  // namespace tb
