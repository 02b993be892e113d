// GST bad-debt records without a window: the record's values, the defaults of a new one, the
// figures taken from the debtors' ledger, the field checks and the save.
//
// A record notes, for one invoice of one debtor, a claim of relief for the GST already paid on an
// invoice that has not been (fully) paid, or the recovery of such relief once a payment came in
// later. The records post nothing to any ledger.
//
// The checks take values and return their message, "" when right. The ledger reading, the
// look-ups and the save use the company database ("MyData") with bound values; the save runs
// inside the caller's transaction (SaveInTransaction over BdebtSaveTables()).
// User-interface thread (the database functions); the pure functions any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {

inline constexpr const char* SBdebtTitle = "Bad Debts";
inline constexpr const char* SBdebtsCaption = "Manage Bad Debts";
inline constexpr const char* SBdebtNewInvref = "*Change Me*";
inline constexpr const char* SBdebtDefaultTaxCode = "AJS";
inline constexpr const char* SBdebtDeleteLog = "Delete Bad Debts";
inline constexpr const char* SBdebtDiscard = "Record appears to have been changed. Do you wish to discard changes?";
inline constexpr const char* SBdebtDuplicate = "Duplicate invoice number for debtor code found";
inline constexpr const char* SBdebtNotInvoice = "Transaction is not an invoice or debit note";
inline constexpr const char* SBdebtTaxNotSelectable = "Code is valid but selection is not allowed";
inline constexpr const char* SBdebtBeforeInvoice = "Date cannot be earlier than the invoice date";
inline constexpr const char* SBdebtAfterLater = "Date must be earlier than or equal to the later date";
inline constexpr const char* SBdebtBeforePrior = "Date must be later than or equal to the prior date";
inline constexpr const char* SBdebtReceiptBeforeInvoice = "Receipt date must be later than the invoice date";
inline constexpr const char* SBdebtAmountNotPositive = "Amount must be more than 0.00";
inline constexpr const char* SBdebtAmountNegative = "Amount cannot be negative";
inline constexpr const char* SBdebtGstAboveInvoice = "GST paid cannot be more than the invoice amount";
inline constexpr const char* SBdebtPaidAboveInvoice = "Payment received cannot be more than the invoice amount";
inline constexpr const char* SBdebtClaimAboveGst = "GST claimed cannot be more than the GST paid";
inline constexpr const char* SBdebtRecoveryAboveGst = "GST recovered cannot be more than the GST paid";
inline constexpr const char* SBdebtNoOutstanding = "GST cannot be claimed if there is no outstanding amount";
inline constexpr const char* SBdebtClaimAboveMax =
    "GST claimed cannot be more than the GST paid for the outstanding amount";

// One bad-debt record as the entry form edits it. A date of 0 is empty.
struct TBdebtRecord {
  int32_t Record = 0;
  bool Claim = true;
  std::string Arpcode, Arpname;
  std::string Invref;
  TDateTime Invdate = 0;
  Currency Invamt, Gstpaid, Invpaid, Invbal, Gstclaimed;
  TDateTime Taxperiodpaid1 = 0, Taxperiodpaid2 = 0, Rcvdate = 0, Taxperiodclaim1 = 0;
  int32_t Invage = 0;
  std::string Taxcode, Taxdesc;
};

// The company's GST return length in months and GST fraction (the rate x 0.01, two decimals).
struct TBdebtPrefer {
  int32_t RetnMonths = 1;
  Currency GstFraction;
};
TBdebtPrefer ReadBdebtPrefer();

// A new record: a claim on the first debtor for "*Change Me*" of 1.00 with the GST of 1.00,
// dated the program date, in the GST period holding it, under the tax code "AJS" (or the first
// tax code when there is none).
TBdebtRecord NewBdebtRecord(TDateTime programDate, Currency gstFraction);
// A stored record with its debtor's and tax code's codes and names; std::runtime_error when gone.
TBdebtRecord LoadBdebtRecord(int32_t record);

// --- Look-ups (bound values)
// The debtor's record and name; nullopt for an unknown code.
struct TBdebtDebtor {
  int32_t Record = 0;
  std::string Name;
};
std::optional<TBdebtDebtor> FindBdebtDebtor(std::string_view code);
// The tax code's check and its description (empty when unknown).
struct TBdebtTaxCode {
  std::string Message;
  std::string Desc;
};
TBdebtTaxCode CheckBdebtTaxCode(std::string_view code);
// "Duplicate invoice number for debtor code found" when another record (in add mode any record)
// has the debtor and the invoice number.
std::string BdebtDuplicateMessage(int32_t arprecno, std::string_view invref, int32_t record, bool adding);

// --- The debtors' ledger
struct TBdebtLedgerRow {
  TDateTime Trandate = 0;
  Currency Debit;
  std::string Trantype;
  int32_t Tranrecno = 0;
};
// The ledger rows of an invoice number summed: the earliest date (from the program date down),
// the net total, the positive debits (the invoice total, their documents noted) and the others
// (the payments, without their sign).
struct TBdebtLedgerSums {
  bool Found = false;
  TDateTime Earliest = 0;
  Currency Net, Invoice, Payments;
  std::vector<TBdebtLedgerRow> Documents;  // the rows of positive debits
};
TBdebtLedgerSums SumBdebtLedger(const std::vector<TBdebtLedgerRow>& rows, TDateTime programDate);
// The sums with the GST of the noted invoices and debit notes; Message "Transaction is not an
// invoice or debit note" when a noted row is of another kind.
struct TBdebtLedger {
  TBdebtLedgerSums Sums;
  Currency Gstpaid;
  std::string Message;
};
TBdebtLedger ReadBdebtLedger(int32_t arprecno, std::string_view invref, TDateTime programDate);
// Puts the ledger's figures into the record being added or changed. The age counts the whole
// months from the earliest date to today, the rule the age field's own check applies.
void FillBdebtFromLedger(TBdebtRecord& r, const TBdebtLedger& ledger, TDateTime programDate, TDateTime today);

// --- Figures and periods
// The most GST that may be claimed: the GST paid in proportion of the outstanding part of the
// invoice, rounded to cents; 0 for an invoice amount of 0.
Currency MaxGstClaimable(Currency gstpaid, Currency invamt, Currency invpaid);
// The taxable period after an invoice date: from the first day of the next month to the last day
// of the month (retnMonths - 1) months later.
struct TBdebtPeriod {
  TDateTime First = 0, Last = 0;
};
TBdebtPeriod BdebtPeriodAfter(TDateTime invdate, int32_t retnMonths);
// The layout rules of a claim or recovery being added or changed: a claim has no receipt date; a
// recovery has no outstanding amount nor age and, with payments, a receipt date (the program date
// when empty).
void ApplyClaimOrRecovery(TBdebtRecord& r, TDateTime programDate);

// --- Field checks (dates: 0 is empty; invdate 0 also while the invoice date is marked wrong)
std::string BdebtInvamtMessage(Currency invamt);
std::string BdebtGstpaidMessage(Currency gstpaid, Currency invamt);
std::string BdebtInvpaidMessage(Currency invpaid, Currency invamt);
std::string BdebtGstclaimedMessage(bool claim, Currency gstclaimed, Currency invamt, Currency gstpaid, Currency invpaid,
                                   Currency invbal);
std::string BdebtPaid1Message(TDateTime paid1, TDateTime invdate, TDateTime paid2);
std::string BdebtPaid2Message(TDateTime paid1, TDateTime paid2);
std::string BdebtRcvdateMessage(TDateTime rcvdate, Currency invpaid, TDateTime invdate);
// The age against the whole months from the invoice date to today.
std::string BdebtInvageMessage(int32_t invage, TDateTime invdate, TDateTime today);

// --- Save
// The tables a save writes.
const std::vector<std::string>& BdebtSaveTables();
// Writes the record (insert when adding, else update by its record) with its user-log row
// (module logModule, action "ADD" or "CHANGE", remarks debtor code + ", " + invoice number);
// the debtor and tax code are resolved from their codes. Returns the record saved. Runs in the
// caller's transaction; raises on any failure.
int32_t SaveBdebtRecord(const TBdebtRecord& r, bool adding, const std::string& logModule);

}  // namespace tb::documents
