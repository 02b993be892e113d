/*
 * Turns a test's short invoice into a debtor invoice document and posts or reverses it through the
 * document posting calls. PostInvoice wraps the posting in a company transaction; PostInvoiceRows
 * and UnpostInvoiceRows start none themselves, so the caller provides it.
 */
#include "app/posting/testing/postdocs.h"

#include <chrono>
#include <thread>

#include "app/services/sqlrun.h"
#include "engine/components/tabratypes.h"

namespace tb::testing_posting {

TDocument DocumentOf(const TInvoice& inv) {
  TDocument doc;
  doc.Kind = TDocumentKind::DebtorInvoice;
  doc.Record = inv.Record;
  doc.Number = inv.Number;
  doc.Party = inv.Party;
  doc.PartyName = "TEST DEBTOR";
  doc.Date = inv.Date;
  doc.ControlAccount = inv.ControlAccount;
  doc.User = 1;
  for (size_t i = 0; i < inv.Lines.size(); ++i) {
    TDocumentLine line;
    line.Record = static_cast<int32_t>(i + 1);
    line.Item = inv.Lines[i].Item;
    line.Account = inv.SalesAccount;
    line.Qty = inv.Lines[i].Qty;
    line.Total = inv.Lines[i].Amount;
    doc.Lines.push_back(line);
  }
  return doc;
}

const std::vector<std::string>& InvoiceTables() { return DocumentPostingTables(); }

void PostInvoiceRows(const TInvoice& inv) { PostDocument(DocumentOf(inv)); }

void UnpostInvoiceRows(int32_t record, bool doDelete) {
  UnpostDocument(TDocumentKind::DebtorInvoice, record, doDelete);
}

void PostInvoice(const TInvoice& invoice, int attempts) {
  for (int attempt = 1;; ++attempt) {
    try {
      InCompanyTransaction(InvoiceTables(), [&] { PostInvoiceRows(invoice); });
      return;
    } catch (const ETabraEngineError& e) {
      // Only lock errors are tried again; others leave at once. With attempts at 3 the waits are 5
      // ms and 10 ms, and a third lock error is passed on. Each try runs a new transaction.
      const bool locked = e.ErrorCode() == kTableLockedCode || e.ErrorCode() == kRecordLockedCode;
      if (!locked || attempt >= attempts) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    }
  }
}

}  // namespace tb::testing_posting
