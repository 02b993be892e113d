// Verification of saved documents: the one rule set that decides whether a debtors' or
// creditors' document, a stock receipt or a stock adjustment is sound, and the validation-error
// rows it leaves behind.
//
// A verdict lives in three places: the document's own `valerror` column (empty when it passed),
// each line's `valerror` column, and one row of the table `valerror` for every document that
// failed. The caller's error counter grows by one per failing line and one more per failing
// document (or per failing total comparison); the caller reports it.
//
// VerifyDocument serves the transaction manager: the header is a row of its browse result and
// the verdicts are written back with statements. VerifyDocumentOnRebuild serves the ledger
// rebuild: header and lines are the data module's table objects, edited and posted in place, and
// the document's date must lie inside its batch (unless CompanyVariantFlag is set).
//
// A run over many documents (the transaction manager's Validate) passes one TVerifyRun to every
// call: each record the documents name (a GL account, stock item, salesman, payment type, ...) is
// then looked up once per run instead of once per document or line, and the statements that read
// the lines and store the verdicts are prepared once. The run assumes that the tables it looks up
// do not change while it lasts (a verification writes only verdicts). Without a run every call
// looks up afresh.
//
// Both run in the caller's transaction on "MyData"; engine errors pass on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tb {

class TDataSet;
class TTabraTable;

// The kinds the rules know. The priced kinds are the first seven.
enum class TDocKind {
  Invoice,       // sales / salesdet, "INV"
  Consignment,   // consign / consign2, "CSN"
  ArCreditNote,  // arcn / arcn2, "ARCN"
  ArDebitNote,   // ardn / ardn2, "ARDN"
  ApInvoice,     // apinv / apinv2, "APINV"
  ApCreditNote,  // apcn / apcn2, "APCN"
  ApDebitNote,   // apdn / apdn2, "APDN"
  StockReceipt,  // stokrct / stokrct2, "STKRCT"
  StockAdjust,   // stokadj / stokadj2, "STKADJ"
};

// The lookups and prepared statements shared by the documents of one verification run.
// User-interface thread only; create it inside the caller's transaction (or work scope) and free
// it before that ends.
class TVerifyRun {
 public:
  TVerifyRun();
  ~TVerifyRun();
  TVerifyRun(const TVerifyRun&) = delete;
  TVerifyRun& operator=(const TVerifyRun&) = delete;

  struct TState;
  TState& State() { return *state_; }

  // A run over the invoices made from items to invoice, before they are posted: their number
  // "!?" (which everywhere else marks a document that is not one yet and is skipped) is taken,
  // so that Post To posts nothing a check would refuse.
  bool TakeCreatedInvoices = false;

  // What the rebuild's verification hands each of its writes to (a verdict edited into a row, a
  // row of valerror), a caller grouping them in transactions; none: each is written at once.
  // Only writes that are due reach it: a verdict the row holds already is no write.
  std::function<void(const std::function<void()>& write)> Writes;
  void Write(const std::function<void()>& write) const {
    if (Writes) {
      Writes(write);
    } else {
      write();
    }
  }

 private:
  std::unique_ptr<TState> state_;
};

// The document of that kind the header dataset stands on is checked (the party dataset holds
// the debtors or creditors with `record` and `arpcode`); kindText is the kind as the caller
// names it ("invoice", "debtors' credit note", ...), shown proper-cased in messages.
void VerifyDocument(TDataSet& party, TDataSet& header, int32_t& errors,
                    const std::string& kindText, TDocKind kind, bool debtorSide);
void VerifyDocument(TDataSet& party, TDataSet& header, int32_t& errors,
                    const std::string& kindText, TDocKind kind, bool debtorSide, TVerifyRun& run);
void VerifyDocumentOnRebuild(TDataSet& party, TTabraTable& header, TTabraTable& lines,
                             int32_t& errors, const std::string& kindText, TDocKind kind,
                             bool debtorSide);
// The same sharing the run's lookups and statements with the other documents of a walk; a
// verdict the row already holds is not written again.
void VerifyDocumentOnRebuild(TDataSet& party, TTabraTable& header, TTabraTable& lines,
                             int32_t& errors, const std::string& kindText, TDocKind kind,
                             bool debtorSide, TVerifyRun& run);

// Writes one row of `valerror` (the kind in upper case).
void AddValidationError(const std::string& kind, int32_t record, const std::string& reference,
                        const std::string& message);

}  // namespace tb
