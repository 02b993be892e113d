// Expense limits without a window: the checks of the limit form and of the global change, the
// amount an employee has used of a limit, whether a limit is in use, and the writes (one limit,
// its deletion, the global change of dates and amounts), each in one transaction with its
// user-log row.
//
// A check takes values and returns its message, "" when the value is right.
//
// The data functions run on "MyData" with bound values; user-interface thread (or a modal job's
// worker).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/helpers/fieldmessages.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

inline constexpr const char* SCodeNotValid = "Code is not valid";
inline constexpr const char* SExpenseCodeKind = "Expense code cannot be an asset, debtors' or creditors' control code";
inline constexpr const char* SDuplicateLimit = "Duplicate employee and expense code combination found";
inline constexpr const char* SDateBlank = "Date cannot be blank";
inline constexpr const char* SEndBeforeStart = "Ending date must be later than or equal to the starting date";
inline constexpr const char* SStartAfterEnd = "Starting date must be earlier than or equal to the ending date";
inline constexpr const char* SAmountNotPositive = "Amount must be more than 0.00";
inline constexpr const char* SLimitInUse = "This expense limit cannot be deleted currently because it is being used";
inline constexpr const char* SDeleteLimitQuestion = "Are you sure you want to delete this expense limit?";
inline constexpr const char* SExpenseCodeNotValid = "Expense code is not valid";
inline constexpr const char* SExpenseCodeNoLimit = "Expense code is not in the expense limits table";

// The account types an expense code may not have ("AL_DL_CL").
bool IsAssetOrControlType(std::string_view gltype);

// An employee or account code of a limit: blank, unknown (found false), or an account of a
// refused type (accounts only; pass an empty type for employees).
std::string LimitCodeMessage(std::string_view code, bool found, std::string_view gltype);
// The pair must be unique: in add mode any limit found, in change mode one other than this one.
std::string DuplicateLimitMessage(bool adding, int32_t foundRecord, int32_t editedRecord);
// The two dates of a range, checked from the side the user left (startSide: the start date);
// a zero date is blank. entryMessage: what the entry-date rule said of the date left ("" when
// it passed).
std::string RangeDateMessage(TDateTime date, const std::string& entryMessage, TDateTime start, TDateTime end,
                             bool startSide);
std::string LimitAmountMessage(Currency amount);

// The records of an employee by number and of an account by code (0 when none), and the type
// of the account ("" when none).
int32_t EmployeeRecordOf(const std::string& eno);
int32_t AccountRecordOf(const std::string& glcode);
// The employee number and the GL code of a record ("" for none), trimmed.
std::string EmployeeCodeOf(int32_t emprecno);
std::string AccountCodeOf(int32_t glrecno);
std::string AccountTypeOf(int32_t glrecno);
// The limit of that employee and account (0 when none).
int32_t LimitRecordOf(int32_t emprecno, int32_t glrecno);

// What the employee's claim lines on the account dated within the range add up to, whatever
// their state.
Currency LimitUsedAmount(int32_t emprecno, int32_t glrecno, TDateTime start, TDateTime end);
// Whether any claim line of the employee uses the account, whatever its date.
bool LimitInUse(int32_t emprecno, int32_t glrecno);

// One limit as the form saves it (record 0: a new one). The row and its user-log row (module
// the form's caption, "ADD"/"CHANGE", "<employee code>, <account code>") are one transaction;
// the saved record is returned. Errors pass on with nothing written.
struct TLimitRow {
  int32_t Record = 0;
  int32_t Emprecno = 0;
  int32_t Glrecno = 0;
  TDateTime Start = 0;
  TDateTime End = 0;
  Currency Amount;
};
int32_t StoreLimit(const TLimitRow& row, const std::string& module, const std::string& remarks);
// Deletes the limit with its user-log row ("Delete Expense Limit", "DELETE") in one transaction.
void DeleteLimit(int32_t record, const std::string& remarks);

// The global change: dates, amount or both, of every limit (glrecno 0) or of the limits on one
// account; one statement with its user-log row in one transaction. Returns the rows changed.
enum class TLimitChange { DatesOnly, AmountOnly, Both };
struct TGlobalLimitChange {
  TLimitChange What = TLimitChange::DatesOnly;
  int32_t Glrecno = 0;
  std::string Glcode;  // as typed, "" for every account
  TDateTime Start = 0;
  TDateTime End = 0;
  Currency Amount;
  std::string AmountText;  // the limit as typed, for the log
};
int32_t ChangeLimitsGlobally(const TGlobalLimitChange& change, const std::string& module);
// "1 record updated", "3 records updated".
std::string RecordsUpdatedText(int32_t rows);
// The log row's action and remarks of a global change.
std::string GlobalChangeAction(TLimitChange what);
std::string GlobalChangeRemarks(const TGlobalLimitChange& change);

}  // namespace tb::claims
