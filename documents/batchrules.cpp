/*
 * Decides what the batch screens say and offer, from plain values passed in by the caller. The
 * check functions return the first message that applies, or an empty string when the value is
 * right, so the order of their tests is the order of precedence. Nothing here reads the database
 * or keeps state; duplicates and entry-date messages are worked out by the caller and handed in.
 */
#include "documents/batchrules.h"

#include <string_view>

#include "app/helpers/datehelp.h"
#include "app/helpers/fieldmessages.h"
#include "app/helpers/modulecodes.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

// Consignment has its own switch and does not depend on debtorsOn. With all three off, the list
// still holds GT and SA.
std::vector<std::string> BatchModuleEntries(bool debtorsOn, bool consignmentOn, bool creditorsOn) {
  std::vector<std::string> entries = {"GT - General Ledger Transactions"};
  if (debtorsOn) {
    entries.insert(entries.end(),
                   {"DI - Debtors' Invoices", "DC - Debtors' Credit Notes", "DD - Debtors' Debit Notes"});
  }
  if (consignmentOn) entries.push_back("DN - Debtors' Consignment");
  if (creditorsOn) {
    entries.insert(entries.end(),
                   {"CI - Creditors' Invoices", "CC - Creditors' Credit Notes", "CD - Creditors' Debit Notes"});
  }
  entries.push_back("SA - Stock Adjustments");
  return entries;
}

// The match is exact and case-sensitive. DN and SA have no row in the table, so they take the
// stock adjustment code, as does an unknown module.
int32_t BatchListCode(const std::string& module) {
  static const struct {
    std::string_view Module;
    int32_t Code;
  } kCodes[] = {{"GT", code::GlTransactionListPrint},     {"DI", code::SalesInvoiceListPrint},
                {"DC", code::DebtorsCreditNoteListPrint}, {"DD", code::DebtorsDebitNoteListPrint},
                {"CI", code::CreditorsInvoiceListPrint},  {"CC", code::CreditorsCreditNoteListPrint},
                {"CD", code::CreditorsDebitNoteListPrint}};
  for (const auto& c : kCodes) {
    if (c.Module == module) return c.Code;
  }
  return code::StockAdjustmentListPrint;
}

// The argument is the present state and the question names the opposite action: true gives
// "UNLOCK", false gives "LOCK".
std::string BatchLockQuestion(bool locked) {
  return std::string("Are you sure you want to ") + (locked ? "UN" : "") + "LOCK this batch?";
}

std::string BatchHideQuestion(bool hidden) {
  return std::string("Are you sure you want to ") + (hidden ? "UN" : "") + "HIDE this batch?";
}

std::string BatchRowStyle(bool locked, bool hidden) {
  // Both flags must be tested together first, or a locked and hidden row would take the plain
  // locked style.
  if (locked && hidden) return "BlackOnOrange";
  if (locked) return "YellowOnBlack";
  if (hidden) return "BlackOnRed";
  return {};
}

std::string BatchIdMessage(const std::string& batchId, bool duplicate) {
  // An ID of spaces alone counts as blank, and blank is reported ahead of a duplicate.
  if (Trim(batchId).empty()) return "Code cannot be blank";
  if (duplicate) return "Duplicate batch ID found";
  return {};
}

std::string DescriptionMessage(const std::string& description) {
  return Trim(description).empty() ? SFieldBlank : std::string();
}

std::string OwnerMessage(const std::string& owner) {
  return Trim(owner).empty() ? "User must be selected" : std::string();
}

// Equal dates pass, so a batch may last one day. The comparison is skipped while the other date is
// blank, and the entry-date message shows when the order is right.
std::string StartDateMessage(bool blank, TDateTime start, bool endBlank, TDateTime end, const std::string& entryMessage) {
  if (blank) return "Date cannot be blank";
  if (!endBlank && start > end) return "Starting date must be earlier than or equal to the ending date";
  return entryMessage;
}

std::string EndDateMessage(bool blank, TDateTime end, bool startBlank, TDateTime start, const std::string& entryMessage) {
  if (blank) return "Date cannot be blank";
  if (!startBlank && end < start) return "Ending date must be later than or equal to the starting date";
  return entryMessage;
}

// A program date of 15 May 2026 gives 1 May to 31 May 2026; the description keeps its placeholder
// from the struct.
TBatchDefaults DefaultBatch(TDateTime programDate) {
  TBatchDefaults d;
  d.Start = FirstOfMonth(programDate);
  d.End = EndOfMonth(programDate);
  return d;
}

}  // namespace tb::documents
