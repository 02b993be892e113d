// Cancel, Uncancel and Delete of a document of the transaction manager, apart from the window.
//
//  - Cancel keeps the document, marked cancelled and locked, with zero amounts: its party rows
//    are deleted (every open item they touched is recomputed), its stock movements and GL rows
//    stay with zero amounts (quantities on hand restored), its lines and header amounts are
//    zeroed, its printed flags and its link to a quotation or purchase order are cleared (the
//    quotation or order is free again). A quotation or purchase order only takes the two marks.
//  - Uncancel only clears the cancelled mark: nothing is posted again.
//  - Delete reverses everything the document posted, as Cancel does but deleting the rows, then
//    deletes its lines and header. An invoice created from items to invoice posted nothing: only
//    its lines and header go. The number is not given back to the numbering.
//
// The refusals come first, each rule in the fixed order, as one message (empty: go on); the
// writes then run in one transaction on "MyData" with their user-log row, and a failure rolls
// everything back and throws ERefusal with the command's message.
//
// User-interface thread (the default session).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/checks/docchange.h"
#include "app/checks/dockinds.h"
#include "app/forms/savetx.h"

namespace tb::documents {

inline constexpr const char* SNotCancelled =
    "This transaction cannot be cancelled at this time. Please try again later.";
inline constexpr const char* SNotUncancelled =
    "This transaction's cancelled status cannot be removed at this time. Please try again later.";
inline constexpr const char* SNotDeleted = "This transaction could not be deleted at this time. Please try again later.";

// The list row of a document as the commands read it.
struct TDocRow {
  int32_t Record = 0;
  std::string Number;  // invno (tranno of a stock adjustment, ref of a created invoice)
  int32_t Party = 0;   // arprecno
  bool FromConsignment = false;  // fromcsn: a debtors' invoice of consignment sales
  TDocFacts Facts;
};

// The questions.
std::string CancelQuestion(const TDocKindRow& kind);
std::string UncancelQuestion(const TDocKindRow& kind);
std::string DeleteQuestion(const TDocKindRow& kind);

// Cancel and Uncancel: the first refusal, empty when the command may go on. The right to change
// a printed document's cancellation (ctx.HasRight) is asked only when that rule is reached.
std::string CancelRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx);
// Delete: the same for deletion, the number's use by a note of the same party included.
std::string DeleteRefusal(const TDocKindRow& kind, const TDocRow& doc, const TChangeContext& ctx);
// A debtors' or creditors' invoice is in use when a credit-note or debit-note line of the same
// party names its number (cancelled notes too), or, for an invoice of consignment sales, when a
// consignment sale refers to it.
bool InvoiceNumberInUse(const TDocKindRow& kind, const TDocRow& doc);

// The tables the commands write.
std::vector<std::string> DocCommandTables(const TDocKindRow& kind);

// The writes of each command inside the caller's transaction (errors pass on); logModule is the
// manager's caption. Uncancel raises EChangedElsewhere when another workstation deleted the
// document, writing nothing.
void CancelDocumentRows(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule);
void UncancelDocumentRows(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule);
// Everything but the user-log row (the manager's delete writes it).
void DeleteDocumentRows(const TDocKindRow& kind, const TDocRow& doc);

// Each command in its own transaction; on failure rolled back and ERefusal with the command's
// fixed message (the failure's own text is for no user).
void CancelDocument(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule);
void UncancelDocument(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule);
void DeleteDocument(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule);

}  // namespace tb::documents
