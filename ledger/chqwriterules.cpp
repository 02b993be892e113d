/*
 * Builds the strings of a cheque leaf and the messages of the field checks from their arguments
 * alone, with DefaultFormatSettings deciding how amounts and dates are formatted. The two split
 * functions share Width for their cut and add the stars afterwards, so a printed line is longer
 * than the width asked for. The checks answer with an empty string when the value is accepted,
 * which lets a form use the result directly as the field's message.
 */
#include "ledger/chqwriterules.h"

#include <algorithm>

#include "app/checks/docchange.h"
#include "app/helpers/amtwords.h"
#include "app/helpers/texthelp.h"
#include "ledger/taxdetrules.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// A negative width becomes 0 before the conversion; -1 cast directly to size_t would be a huge
// number and any text would seem to fit.
size_t Width(int32_t width) { return static_cast<size_t>(std::max<int32_t>(width, 0)); }

}  // namespace

TChequeLines SplitPayee(std::string_view payee, int32_t width) {
  // Trailing blanks go before measuring, so padding from a fixed-width column cannot push a short
  // payee onto two lines.
  const std::string p = TrimRight(payee);
  if (Width(width) >= p.size()) return {"", "** " + p + " **"};
  return {"** " + p.substr(0, Width(width)), p.substr(Width(width)) + " **"};
}

TChequeLines SplitWords(std::string_view words, int32_t width) {
  const std::string w(words);
  if (w.size() <= Width(width)) return {"** " + w + " **", ""};
  return {"** " + w.substr(0, Width(width)), w.substr(Width(width)) + " **"};
}

TChequeLines AmountWordLines(Currency amount, int32_t width) {
  return SplitWords(AmountInWords("eng", static_cast<double>(amount.ToExtended())), width);
}

std::string ChequeAmountText(Currency amount) {
  return "** " + FormatFloat("#,0.00", amount.ToExtended(), DefaultFormatSettings()) + " **";
}

std::string ChequeDateDigits(TDateTime date) { return FormatDateTime("ddmmyy", date, DefaultFormatSettings()); }

std::string SpacedChequeNo(std::string_view chequeNo) { return SpaceOutText(chequeNo, 1); }

std::string SpacedAccountNo(std::string_view bankacno) {
  std::string digits;
  for (char c : Trim(bankacno))
    if (c != ' ' && c != '-') digits += c;
  // Pads but does not cut: "5141-2345 678" leaves 11 digits and gets four zeros in front, while
  // more than 15 digits stay whole.
  if (digits.size() < 15) digits.insert(0, 15 - digits.size(), '0');
  return SpaceOutText(digits, 1);
}

std::string ChequeReference(std::string_view prefix, std::string_view chequeNo) {
  // The prefix alone is trimmed, so "MBB " still gives one blank before the number.
  return Trim(prefix) + " " + std::string(chequeNo);
}

std::string NextChequeNoMessage(std::string_view text) {
  if (Trim(text).empty()) return SFieldBlank;
  // Size and digits are tested on the untrimmed text: " 12345" has six characters but fails on its
  // blank.
  const bool digits = text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
                        return c >= '0' && c <= '9';
                      });
  return digits ? "" : SChequeNoSixDigits;
}

std::string ManualAmountMessage(Currency amount) { return amount > Currency() ? "" : SAmountNotPositive; }

std::string ChequeDateMessage(TDateTime date, bool gstLockOn, TDateTime gstLockDate) {
  if (!gstLockOn) return "";
  // Drops the time of day, the fraction of a TDateTime, so an afternoon on the lock date still
  // counts as the lock date and is refused.
  const auto day = [](TDateTime d) { return static_cast<int64_t>(static_cast<double>(d)); };
  if (day(date) > day(gstLockDate)) return "";
  return GstLockedDateMessage(gstLockDate);
}

Currency ExcessOrShort(Currency balance, Currency toPay) { return balance - toPay; }

std::string CountText(int32_t marked, int32_t all) { return std::to_string(marked) + "/" + std::to_string(all); }

}  // namespace tb::ledger
