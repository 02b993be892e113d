// Cheque-writing banks without a window: the checks of the bank form and the allocation dialog,
// and the bank's list of cheque numbers as the form edits it (allocate a range, delete one number
// or a range) before Save writes it.
//
// A cheque number is exactly six digits as text, "000001" to "999999"; ranges compare as text,
// which for six digits is numeric order. The list holds each number once: allocation skips the
// numbers already listed, so a number is never allocated twice to a bank.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/gltrand2rules.h"
#include "ledger/taxdetrules.h"

namespace tb::ledger {

// --- Messages
inline constexpr const char* SChequeNoDigits = "Field must contain only 6 digits";
inline constexpr const char* SChequeNoZero = "Field must contain a value";
inline constexpr const char* SEndingBeforeStarting = "Ending number must be more than or equal to the starting number";
inline constexpr const char* SStartingAfterEnding = "Starting number must be less than or equal to the ending number";
inline constexpr const char* SRangeZero = "Cheque number cannot be 000000";
inline constexpr const char* SRangeReversed =
    "Ending cheque number is not equal to or later than the starting cheque number";
inline constexpr const char* SBankFormatReserved =
    "BANK is a reserved word and cannot be used for the cheque format field";
inline constexpr const char* SBankAcnoInvalid = "Bank account number can only contain dashes, spaces and numbers";
inline constexpr const char* SDebtorsControlRefused = "Debtors' control code not allowed";
inline constexpr const char* SCreditorsControlRefused = "Creditors' control code not allowed";
inline constexpr const char* SBankGlChoiceRefused =
    "GL code cannot be an asset, debtors' or creditors' control code";
inline constexpr const char* SDeleteChequeQuestion = "Are you sure you want to delete this allocated cheque number?";
inline constexpr const char* SDeleteChequeRangeQuestion =
    "Are you sure you want to delete this range of allocated cheque numbers?";
inline constexpr const char* SCwbankNotSaved = SRecordNotSaved;
inline constexpr const char* SNoChequeNo = "000000";

// One allocated number as the form lists it. Stored: read from `cwchq` when the form opened.
struct TChequeNo {
  std::string ChequeNo;
  bool Used = false;
  int32_t CwlogRecno = 0;
  bool Stored = false;
};
using TChequeList = std::vector<TChequeNo>;

// --- Allocation dialog
// A range field: blank, not six digits, or 000000 is refused.
std::string ChequeNoMessage(std::string_view text);
// The order of a range: the message for the ending field (ending=true) or the starting field.
std::string RangeOrderMessage(std::string_view start, std::string_view end, bool endingField);
// Appends every number from start to end not yet listed (unused), keeps the list in number
// order and returns how many were added. Both ends must have passed ChequeNoMessage.
int32_t AllocateChequeNumbers(TChequeList& list, std::string_view start, std::string_view end);
// "9 cheque numbers added", "1 cheque number added".
std::string AllocatedMessage(int32_t added);
// The user-log remarks of an allocation: "000001 To 000010, 9 Added".
std::string AllocatedRemarks(std::string_view start, std::string_view end, int32_t added);

// --- Deleting
// A range field left with anything but six digits becomes "000000".
std::string RangeFieldValue(std::string_view text);
std::string DeleteRangeMessage(std::string_view start, std::string_view end);
// Removes every listed number from start to end inclusive, used ones included; how many.
int32_t DeleteChequeRange(TChequeList& list, std::string_view start, std::string_view end);
// Removes one number; false when it was not listed.
bool DeleteChequeNo(TChequeList& list, std::string_view chequeNo);
int32_t UnusedCount(const TChequeList& list);

// --- Bank form checks
// The GL code of a bank: blank, unknown, a control account (gltype DL/CL) or one held by
// another bank (found: the banks on that account) is refused.
std::string BankGlCodeMessage(std::string_view glcode, bool accountFound, std::string_view gltype, bool adding,
                              const std::vector<int32_t>& found, int32_t editedRecord);
// A chosen account in the look-up: asset or control accounts are refused.
std::string BankGlChoiceMessage(std::string_view gltype);
// Bank name, address, prefix: not blank.
std::string BankFieldMessage(std::string_view text);
std::string BankAcnoMessage(std::string_view acno);
// The cheque format (already upper case): not blank, not BANK.
std::string ChequeFormatMessage(std::string_view format);
// A width field: empty becomes 50.
int32_t WidthOfText(std::string_view text);

}  // namespace tb::ledger
