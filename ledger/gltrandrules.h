// The GL transaction form's rules that need no window: the side of a line, the totals and the
// difference that keep Save disabled, the tax-code clash of one account, the header date and
// reference checks, the captions, and the identifiers of new lines. Pure functions except the
// identifier counter (one per session, in the settings slot NewGlLineCounter). Tested as tables
// (gltrandrules_test.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/entrydate.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

inline constexpr const char* SDuplicateTaxCodes = "Different Tax Codes Used For Same GL Code";
inline constexpr const char* SMaxBodyLines = "The maximum number of body lines is 200";
inline constexpr const char* SDefaultGlNotValid = "Additions are not allowed while default GL code is not valid";
inline constexpr const char* SRefBlank = "Transaction reference cannot be blank";
inline constexpr const char* SRefDuplicateGl = "Duplicate transaction number found in GL transaction table";
inline constexpr const char* SRefDuplicateExpay = "Duplicate transaction number found in expense claim payment table";
inline constexpr const char* SDescBlank = "Description cannot be blank";
inline constexpr const char* SAddrefWithCheque = "Field cannot be entered if cheque printing is required";
inline constexpr int kMaxGlLines = 200;

// The amounts of one line as the totals see them.
struct TGlLineAmounts {
  int32_t Glrecno = 0;
  int32_t Taxrecno = 0;
  double Debit = 0;
  double Credit = 0;
  double Gst = 0;       // taxdebit, whichever the side
  bool IsDebit = false;
};

// On the debit side: a debit above 0; else the credit side when the debit is not 0 (negative) or
// the credit is not 0; else (GST only) the line's isdebit flag decides.
bool OnDebitSide(const TGlLineAmounts& line);

struct TGlTotals {
  double Debit = 0;       // debits plus the GST of debit-side lines
  double Credit = 0;      // credits plus the GST of credit-side lines
  double Difference = 0;  // rounded debit total minus rounded credit total
  bool DuplicateTax = false;  // one account used with two tax codes
  // Save may be enabled (with no header field failing).
  bool Balanced() const { return Difference == 0 && !DuplicateTax; }
};
TGlTotals GlTotals(const std::vector<TGlLineAmounts>& lines);

// "Difference: 1,250.00" / "Difference: -80.50"; "" for a zero difference (the label hides).
std::string DifferenceText(double difference);

// The first failing date rule, in order: entry range, batch range, GST lock, fiscal-year start.
std::string GlDateMessage(TDateTime date, const TEntryDateFacts& rules);

// The reference check. gltranOthers: rows of gltran with the reference other than the transaction
// itself (in add mode every row); expayRows: rows of expay with it.
std::string GlReferenceMessage(bool changing, const std::string& reference, int gltranOthers, int expayRows);

// The "PVC" column shows for the source documents PC and PV.
bool PvcColumnShown(std::string_view sourceDocument);

// The form's caption: "Adding GL Transactions (Count: 2)", "Displaying Asset Transactions",
// "Changing GL Transactions (Batch ID: JAN)" from the audit screen.
std::string GltrandCaption(std::string_view modeWord, bool expensePayment, const std::string& currentTranType,
                           const std::string& batchId, bool adding, int count);

// The delete and discard questions of the form.
std::string LineDeleteQuestion(bool expensePayment);
std::string TransactionDiscardQuestion(bool expensePayment);

// The next identifier of a new line (or the provisional number of a new transaction): strictly
// negative, and lower than every identifier handed out before in this session, so it never
// meets 0 or the record of a stored line. The counter lives in the settings slot NewGlLineCounter.
int32_t TakeNewGlLineId();

}  // namespace tb::ledger
