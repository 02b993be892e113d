// GL opening balances without a window: the three status panels of the opening-balance form (the
// GL lines balance; each control account equals its party opening items), whether Save may run,
// the default amount of a new line, the checks of the opening date and of a GL opening line, and
// the form's caption.
//
// A check takes values and returns its message, "" when the value is right. Amounts are compared
// after rounding to two decimals, as the ledgers store them.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/savetx.h"
#include "app/helpers/fieldmessages.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

// --- Messages
inline constexpr const char* SObNotSaved = SOpeningBalancesNotSaved;
inline constexpr const char* SObSaved = "Opening balances saved successfully";
inline constexpr const char* SObLineNotSaved = SDataNotSaved;
inline constexpr const char* SObDiscardQuestion =
    "One or more records were updated. Are you sure you want to discard these changes?";
inline constexpr const char* SObLineDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";
inline constexpr const char* SObDeleteQuestion = "Are you sure you want to delete this opening balance transaction?";
inline constexpr const char* SObDateBlank = "Date cannot be blank";
inline constexpr const char* SObDateLate = "Date cannot be later than the first fiscal date";
inline constexpr const char* SObCodeBlank = "Blank code not allowed";
inline constexpr const char* SObCodeInvalid = "Code is not valid";
inline constexpr const char* SObCodeTwice = "GL code already entered";
inline constexpr const char* SObDebtorsOff =
    "Debtors' control code cannot be entered because the debtors' modules are not present";
inline constexpr const char* SObCreditorsOff =
    "Creditors' control code cannot be entered because the creditors' modules are not present";
inline constexpr const char* SObFieldBlank = SFieldBlank;
inline constexpr const char* SObAmountZero = "Amount cannot be zero";
inline constexpr const char* SObDefaultText = "Opening Balance";
inline constexpr const char* SObNewTranno = "*B/F*";

// The question before a line is deleted: a control account's line warns that its party opening
// items go with it.
std::string ObDeleteQuestion(std::string_view gltype);

// --- Panels
enum class TPanelShade : uint8_t { Green, Yellow, Grey };

struct TObPanel {
  std::string Text;
  TPanelShade Shade = TPanelShade::Grey;
  bool operator==(const TObPanel&) const = default;
};

// An amount rounded to two decimals.
Currency RoundedAmount(Currency amount);
// The number format of the panels and captions: thousands separators, two decimals.
std::string AmountText(Currency amount);

// Rounded debits minus rounded credits: what a new line must carry (negated) to balance.
Currency GlImbalance(Currency debits, Currency credits);
// "GL DR=GL CR" on green; else "GL DR>: 100.00" (debits lead) or "GL CR>: -100.00" on yellow.
TObPanel GlBalancePanel(Currency imbalance);

// The control check of one side ("DL" debtors, "CL" creditors): the control account's opening
// amount (0 when none) against the sum of the side's opening items.
TObPanel ControlPanel(std::string_view side, Currency controlAmount, Currency itemsTotal, bool hasItems);

// Save runs only while the GL panel is green and each control panel is green or grey, and the
// opening date is right.
bool ObSaveAllowed(const TObPanel& gl, const TObPanel& debtors, const TObPanel& creditors, bool dateRight);

// The amount a new GL opening line starts with: the negated imbalance, or 1.00 on a balanced set.
Currency NewObLineAmount(Currency imbalance);

// "01/mm/yyyy" of the fiscal year's first month.
TDateTime ObDefaultDate(int32_t fiscalMonth, int32_t currentYear);
// The opening date: blank, or later than the first fiscal date, is refused.
std::string ObDateMessage(bool blank, TDateTime date, TDateTime fiscalYearStart);

// "Manage General Ledger" + the ledgers on + " Opening Balances".
std::string GlobCaption(bool debtorsOn, bool creditorsOn);

// --- The GL opening line
// The code check on what the account look-up found: blank, unknown, a control account whose
// ledger is off, or an account already listed (other than the line being changed).
struct TObCodeCase {
  std::string Code;        // as typed
  bool Found = false;      // an account of that code exists
  std::string Gltype;      // its type
  bool DebtorsOn = true, CreditorsOn = true;
  std::vector<std::string> Listed;  // the codes already entered
  bool Changing = false;
  std::string OwnCode;     // changing: the code the line had when the form opened
};
std::string ObCodeMessage(const TObCodeCase& c);
// Tran. Ref. and Short Desc.
std::string ObTextMessage(std::string_view text);
// An amount reading as 0 ("", "-", "0.00") is refused.
std::string ObAmountMessage(std::string_view text);
// The full description left empty: the short description, or "Opening Balance".
std::string ObFullDescription(std::string_view full, std::string_view shortDesc);
// A typed amount (commas allowed) as money, rounded to two decimals.
Currency ObAmountOfText(std::string_view text);

}  // namespace tb::ledger
