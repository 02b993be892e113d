// Expense claims without a window: the checks of a claim line against the employee's expense
// limit, the claim-number draw, and the save of a claim with its lines.
//
// The save keeps each line's record: lines still on the claim are updated in place (so their
// verification, approval and payment link stay), removed lines are deleted and new ones added;
// the header, its lines, its total and its user-log row are one transaction, so a failure leaves
// the claim as it was.
//
// User-interface thread (or a modal job's worker); data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

inline constexpr const char* SNoLimitForCode = "Code is not defined in the expense limits table";
inline constexpr const char* SDateOutsideLimit = "Date is not within the expense limit's date range";
inline constexpr const char* SOverLimit = "This amount claimed plus any previous claims exceeds the limit for the expense code";
inline constexpr const char* STaxAmountNegative = "Amount must be more than or equal 0.00";
inline constexpr const char* STaxGlNotValid = "GL code associated with tax code is not valid";
inline constexpr const char* SClaimWithoutDetails = "Expense claim cannot be saved without details";
inline constexpr const char* SDuplicateClaim = "Duplicate employee and transaction number combination found";
inline constexpr const char* SControlPayCode = "Debtors'/creditors' control codes cannot be used here";
inline constexpr const char* SClaimNumberAssigned = "Transaction number successfully auto-assigned";
inline constexpr const char* SClaimNotSaved = "This expense claim could not be saved at this time. Please try again later.";

// The employee's limit on one account.
struct TExpenseLimit {
  int32_t Record = 0;
  TDateTime Start = 0;
  TDateTime End = 0;
  Currency Amount;
};
std::optional<TExpenseLimit> FindExpenseLimit(int32_t emprecno, int32_t glrecno);
// Every saved line of every claim of the employee on the account, whatever its date or state.
Currency ClaimedOnAccount(int32_t emprecno, int32_t glrecno);

// A line's account: blank, unknown, of a refused type, or without a limit for the employee.
std::string LineAccountMessage(std::string_view code, bool found, std::string_view gltype, bool hasLimit);
// A line's date: blank, refused by the entry-date rule, or outside the limit's range (also
// when there is no limit).
std::string LineDateMessage(TDateTime date, const std::string& entryMessage, const std::optional<TExpenseLimit>& limit);
// A line's amount A against limit L with U already claimed, of which O is this line's saved
// amount: A must be more than 0 and A + U - O not more than L (L is 0 without a limit).
std::string LineAmountMessage(Currency amount, Currency used, Currency before, Currency limit);
std::string TaxAmountMessage(Currency taxamt);
// The pay account: blank, unknown, or a debtors'/creditors' control account.
std::string PayAccountMessage(std::string_view code, bool found, std::string_view gltype);

// The claim of that employee with that number other than `except` (0 when none).
int32_t ClaimRecordOf(int32_t emprecno, const std::string& tranno, int32_t except);
// Draws "EX" numbers until one the employee has not used.
std::string DrawClaimNumber(int32_t emprecno);

struct TClaimLine {
  int32_t Record = 0;  // 0: not saved yet
  int32_t Glrecno = 0;
  TDateTime Trandate = 0;
  std::string Desc;
  Currency Amount;
  Currency Taxamt;
  int32_t Taxrecno = -1;
  int32_t Verifiedrecno = 0;
  TDateTime Verifieddate = 0;
  int32_t Approvedrecno = 0;
  TDateTime Approveddate = 0;
  int32_t Epvrecno = 0;
};
struct TClaim {
  int32_t Record = 0;  // 0: a new claim
  int32_t Emprecno = 0;
  std::string Tranno;  // empty on a new claim: drawn at save
  TDateTime Trandate = 0;
  std::string Sdesc;
  std::string Remarks;
  bool Locked = false;
  int32_t Payglrecno = 0;
  std::string Paytype = "PV";
  std::vector<TClaimLine> Lines;
};
// The lines of a saved claim, in record order.
std::vector<TClaimLine> ClaimLinesOf(int32_t exrecno);
// The total of the lines, each rounded to 2 decimals.
Currency ClaimTotal(const std::vector<TClaimLine>& lines);
// Writes the claim (lines whose account is not resolved are dropped); fills in the record, the
// number drawn and the saved lines' records. Errors pass on with nothing written; a claim
// without lines raises with SClaimWithoutDetails. Log: module, "ADD"/"CHANGE",
// "<employee code>, <claim number>".
void StoreClaim(TClaim& claim, const std::string& module, const std::string& employeeCode);

}  // namespace tb::claims
