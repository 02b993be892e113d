// Cheque writing without a window: how a cheque's texts are laid out on the leaf (payee and
// amount in words over two lines, the date digits, the spaced-out cheque and account numbers),
// the reference stamped on a paid transaction, the field checks of the writing dialog and of a
// manual item, and the figures the dialog shows.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

// --- Messages
inline constexpr const char* SChequeNoSixDigits = "Cheque number must contain 6 digits";
inline constexpr const char* SBankNotForCheques = "Bank account is not valid for cheque printing";
inline constexpr const char* SCodeNotValid = "Code not valid";
inline constexpr const char* SAmountNotPositive = "Amount must be more than zero";
inline constexpr const char* SNothingToWrite = "No transactions available/selected for cheque writing";
inline constexpr const char* SWriteChecklist =
    "Have you checked that the bank code, next cheque number, bank balance and date choice are correct?";
inline constexpr const char* SNoUnusedCheques =
    "There are no more unused cheque numbers available to write cheques for";
inline constexpr const char* SDeleteManualQuestion = "Are you sure you want to delete this transaction?";
inline constexpr const char* SUnableToCreateFile = "Unable to create file ";
// A cheque whose payment another workstation wrote meanwhile: nothing of it was written.
inline constexpr const char* SPaymentAlreadyWritten =
    "A cheque has already been written for this transaction on another workstation";
inline constexpr const char* SChequeNotWritten = "The cheque was not written: ";

// Two printed lines of one text.
struct TChequeLines {
  std::string First, Second;
  bool operator==(const TChequeLines&) const = default;
};

// The payee over two lines of `width` characters: a payee that fits stands alone on the second
// line ("** " + payee + " **"); a longer one fills the first line and the rest goes to the second.
TChequeLines SplitPayee(std::string_view payee, int32_t width);
// The amount in words over two lines: words that fit stand alone on the first line; longer ones
// are cut at `width` characters, even inside a word.
TChequeLines SplitWords(std::string_view words, int32_t width);
// The English words of the amount (no currency word) split at `width`.
TChequeLines AmountWordLines(Currency amount, int32_t width);
// "** 1,234.50 **".
std::string ChequeAmountText(Currency amount);
// The six date digits of the boxes: day, month, last two of the year ("150326").
std::string ChequeDateDigits(TDateTime date);
// The cheque number with a blank after each character, trimmed ("0 0 0 0 0 1").
std::string SpacedChequeNo(std::string_view chequeNo);
// The account number without blanks and dashes, left-padded with "0" to 15 characters and spaced
// out as the cheque number.
std::string SpacedAccountNo(std::string_view bankacno);
// What is stamped on a paid transaction and logged: prefix, one blank, number ("MBB 000001").
std::string ChequeReference(std::string_view prefix, std::string_view chequeNo);

// --- Field checks ("" when right)
// The next cheque number of the writing dialog: not blank, exactly six digits.
std::string NextChequeNoMessage(std::string_view text);
// The amount of a manual item: above zero.
std::string ManualAmountMessage(Currency amount);
// A cheque or item date while the GST lock is on: after the lock date.
std::string ChequeDateMessage(TDateTime date, bool gstLockOn, TDateTime gstLockDate);

// --- Figures
// "Ex./Short": the balance less what the manual items still to write will pay.
Currency ExcessOrShort(Currency balance, Currency toPay);
// "Count": "marked/all".
std::string CountText(int32_t marked, int32_t all);

}  // namespace tb::ledger
