/*
 * Decides the opening-balance rules from plain values, keeping no state between calls. Rounded
 * totals become an imbalance or a control difference, these become shaded panels, and the shades
 * together with the date check decide whether Save may run. The line checks return a message or an
 * empty string, so a caller needs only to test for empty.
 */
#include "ledger/globrules.h"

#include <algorithm>

#include "app/helpers/rounding.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

std::string ObDeleteQuestion(std::string_view gltype) {
  const std::string type = Trim(std::string(gltype));
  if (type == "DL" || type == "CL")
    return std::string("WARNING! Opening balances for ") + (type == "DL" ? "debtors" : "creditors") +
           " will also be deleted.\nAre you sure you want to delete this opening balance?";
  return SObDeleteQuestion;
}

Currency RoundedAmount(Currency amount) { return FloatToCurr(RoundAmount(2, false, amount.ToDouble())); }

std::string AmountText(Currency amount) {
  return FormatFloat("#,0.00", RoundedAmount(amount).ToExtended(), DefaultFormatSettings());
}

// Each side is rounded before subtracting: 100.004 against 99.996 gives 0.00, where rounding the
// raw difference would give 0.01.
Currency GlImbalance(Currency debits, Currency credits) { return RoundedAmount(debits) - RoundedAmount(credits); }

TObPanel GlBalancePanel(Currency imbalance) {
  if (imbalance == Currency()) return {"GL DR=GL CR", TPanelShade::Green};
  return {std::string("GL ") + (imbalance > Currency() ? "DR>" : "CR>") + ": " + AmountText(imbalance),
          TPanelShade::Yellow};
}

TObPanel ControlPanel(std::string_view side, Currency controlAmount, Currency itemsTotal, bool hasItems) {
  const std::string s(side);
  // Grey needs both a zero control amount and no items; items that add up to zero go on to the
  // comparison and turn green.
  if (controlAmount == Currency() && !hasItems) return {"No " + s + " OB", TPanelShade::Grey};
  if (RoundedAmount(itemsTotal) != RoundedAmount(controlAmount))
    return {s + " Diff: " + AmountText(controlAmount - itemsTotal), TPanelShade::Yellow};
  return {s + " OB=GL Ctrl", TPanelShade::Green};
}

bool ObSaveAllowed(const TObPanel& gl, const TObPanel& debtors, const TObPanel& creditors, bool dateRight) {
  // The GL panel must be green, but a grey control panel passes, as a side without opening
  // balances has nothing to differ.
  return dateRight && gl.Shade == TPanelShade::Green && debtors.Shade != TPanelShade::Yellow &&
         creditors.Shade != TPanelShade::Yellow;
}

Currency NewObLineAmount(Currency imbalance) {
  return imbalance == Currency() ? Currency::FromInt(1) : -imbalance;
}

TDateTime ObDefaultDate(int32_t fiscalMonth, int32_t currentYear) {
  TDateTime d = 0;
  // A month outside 1 to 12 is pulled to the nearest end, so 0 means January and 13 December; a
  // year that cannot be encoded gives 0.
  if (!TryEncodeDate(currentYear, std::clamp(fiscalMonth, 1, 12), 1, d)) return 0;
  return d;
}

std::string ObDateMessage(bool blank, TDateTime date, TDateTime fiscalYearStart) {
  if (blank) return SObDateBlank;
  if (date > fiscalYearStart) return SObDateLate;
  return {};
}

std::string GlobCaption(bool debtorsOn, bool creditorsOn) {
  std::string caption = "Manage General Ledger";
  if (debtorsOn && creditorsOn)
    caption += ", Debtors' and Creditors'";
  else if (debtorsOn)
    caption += " And Debtors'";
  else if (creditorsOn)
    caption += " And Creditors'";
  return caption + " Opening Balances";
}

// The first failing test gives the message, so an unknown code is refused before its type is
// looked at.
std::string ObCodeMessage(const TObCodeCase& c) {
  const std::string code = Trim(c.Code);
  if (code.empty()) return SObCodeBlank;
  if (!c.Found) return SObCodeInvalid;
  const std::string type = Trim(c.Gltype);
  if (type == "DL" && !c.DebtorsOn) return SObDebtorsOff;
  if (type == "CL" && !c.CreditorsOn) return SObCreditorsOff;
  const bool listed = std::find(c.Listed.begin(), c.Listed.end(), code) != c.Listed.end();
  if (listed && !(c.Changing && code == Trim(c.OwnCode))) return SObCodeTwice;
  return {};
}

std::string ObTextMessage(std::string_view text) {
  return Trim(std::string(text)).empty() ? SObFieldBlank : "";
}

std::string ObAmountMessage(std::string_view text) {
  return RoundAmount(2, false, SafeStrToFloat(text)) == 0 ? SObAmountZero : "";
}

std::string ObFullDescription(std::string_view full, std::string_view shortDesc) {
  // Trimming serves only the test for blank; the text itself is returned with its spaces.
  if (!Trim(std::string(full)).empty()) return std::string(full);
  if (!Trim(std::string(shortDesc)).empty()) return std::string(shortDesc);
  return SObDefaultText;
}

Currency ObAmountOfText(std::string_view text) { return FloatToCurr(RoundAmount(2, false, SafeStrToFloat(text))); }

}  // namespace tb::ledger
