/*
 * Decides whether a document may be cancelled or deleted, and carries out cancel, uncancel and
 * delete in the database. The refusal functions answer with a message or an empty string; the
 * functions that write do not ask them again, so a caller has to do so first. Cancel and delete
 * meet in Reverse, which for consignment sales reads the document's line rows and so must run
 * before those are zeroed or removed. The public commands wrap the row-writing functions in one
 * transaction and turn a failure into the command's own message.
 */
#include "documents/doccancel.h"

#include <algorithm>

#include "app/data/settings.h"
#include "app/forms/loadedrows.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "platform/rtl/cleanup.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/stockpost.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "documents/rctdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {

namespace {

using Id = TDocKindId;

// Drops the time of day, so dates compare by whole days: 100.75 and 100.25 both become 100.
int64_t Day(TDateTime d) { return static_cast<int64_t>(static_cast<double>(d)); }

// These kinds skip Reverse and the fiscal-year rule, and a cancel merely marks their header.
bool PostsNothing(const TDocKindRow& kind) { return kind.Id == Id::Quotation || kind.Id == Id::PurchaseOrder; }
bool StockAdjustment(const TDocKindRow& kind) { return kind.Id == Id::StockAdjustment; }
bool DebtorInvoice(const TDocKindRow& kind) { return kind.Id == Id::DebtorInvoice; }
// The kinds whose party rows live in arledger or apledger.
bool HasPartyRows(const TDocKindRow& kind) {
  return !PostsNothing(kind) && !StockAdjustment(kind) && kind.Id != Id::Consignment;
}

// The lock date itself is still locked: with a lock to 31 March, a document of 31 March at any
// hour is refused and one of 1 April passes.
bool GstLocked(const TDocFacts& doc, const TChangeContext& ctx) {
  return ctx.GstLockOn && Day(doc.Date) <= Day(ctx.GstLockDate);
}
// The first day of the fiscal year is already allowed; the day before it is not, unless
// previous-year updates are switched on.
bool BeforeFiscalYear(const TDocFacts& doc, const TChangeContext& ctx) {
  return !ctx.AllowPrevYearUpdates && Day(doc.Date) < Day(ctx.FiscalYearStart);
}
// An unset callback counts as no permission, so a context that leaves it empty refuses the kinds
// whose owner is checked.
bool MayOverride(const TChangeContext& ctx, int32_t owner) { return ctx.MayOverride && ctx.MayOverride(owner); }

// Names the column that ties a line row to its header, which differs for stock adjustments.
std::string LineKey(const TDocKindRow& kind) { return StockAdjustment(kind) ? "tranrecno" : "salerecno"; }

bool Exists(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return !q->Eof();
}

// A DI of consignment sales gives the sold quantities back to its consignments.
void ReturnConsignmentQty(const TDocRow& doc) {
  struct TLine {
    int32_t Consignment, Item;
    Currency Qty;
  };
  // The lines are collected first and the query goes out of scope before the updates start, so no
  // read is open on salesdet while consign2 is written.
  std::vector<TLine> lines;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select csnrecno, stkrecno, qty from salesdet where salerecno=:nTranrecno",
                {{"nTranrecno", Variant(doc.Record)}});
    q->Open();
    for (; !q->Eof(); q->Next()) {
      lines.push_back({q->Fields()[0]->AsInteger(), q->Fields()[1]->AsInteger(), q->Fields()[2]->AsCurrency()});
    }
  }
  for (const TLine& l : lines) {
    // Each line takes off its own quantity: with 5 sold on the consignment and a line of 2,
    // qtysold becomes 3. The quantity comes from salesdet as stored now, so after the lines are
    // zeroed this would give back nothing.
    RunSql("update consign2 set qtysold=qtysold-:nQty where salerecno=:nCsn and stkrecno=:nStk",
           {{"nQty", Variant(l.Qty)}, {"nCsn", Variant(l.Consignment)}, {"nStk", Variant(l.Item)}});
  }
}

// Removes what the document posted: its party rows always deleted (the open items recomputed),
// its stock movements and GL rows deleted or zeroed.
void Reverse(const TDocKindRow& kind, const TDocRow& doc, bool doDelete) {
  const std::string type(kind.TranType);
  if (HasPartyRows(kind)) {
    UnpostArApLedger({Variant(type), Variant(doc.Record), Variant(int32_t{0}), Variant(true)});
  }
  // The flag counts for a debtors' invoice alone; on another kind it is ignored.
  const bool fromCsn = DebtorInvoice(kind) && doc.FromConsignment;
  if (fromCsn) ReturnConsignmentQty(doc);
  if (StockAdjustment(kind)) {
    // An adjustment's movements may be stored under any of several kinds, so each is undone for
    // this record. There is no GL step for adjustments, hence the return.
    for (const std::string& k : StoredMovementKinds()) UnpostStockMovements(k, doc.Record, doDelete);
    return;
  }
  // Consignments have stock movements to undo but neither party rows nor GL rows here, and they
  // use a fixed movement type instead of the kind's TranType.
  if (kind.Id == Id::Consignment) {
    UnpostStockMovements("CSN", doc.Record, doDelete);
    return;
  }
  // Both unposting calls below run with the shared slot set to this document's flag. The guard
  // puts the old value back even when one of them throws, so the flag does not leak into whatever
  // uses the settings next.
  const Variant before = SettingsBlock[slot::FromConsignment];
  SettingsBlock[slot::FromConsignment] = Variant(fromCsn);
  auto restore = ScopeExit([&] { SettingsBlock[slot::FromConsignment] = before; });
  UnpostStockMovements(type, doc.Record, doDelete);
  UnpostGeneralLedger(type, doc.Record, doDelete);
}

}  // namespace

std::string CancelQuestion(const TDocKindRow& kind) {
  return "Are you sure you want to CANCEL this " + std::string(kind.Noun) + "?";
}
std::string UncancelQuestion(const TDocKindRow& kind) {
  return "This " + std::string(kind.Noun) +
         " data is currently CANCELLED. Are you sure you want to REMOVE the cancelled status?";
}
std::string DeleteQuestion(const TDocKindRow& kind) {
  return "Are you sure you want to DELETE this " + std::string(kind.Noun) + "?\r\nThe transaction numbers will not be running!";
}

// The order of the tests decides which message a user sees when several rules apply, so moving one
// changes behaviour. A GST-locked document from before the fiscal year, for example, reports the
// GST lock.
std::string CancelRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx) {
  const std::string noun(kind.Noun);
  if (doc.Locked) return "Cancellation status changes not allowed for LOCKED " + noun + " transactions";
  // The right is looked up last, after the printed flag and the general permission; a missing
  // HasRight callback refuses.
  if (doc.Printed && !ctx.ChangeAfterPrint && !(ctx.HasRight && ctx.HasRight(code::PrintedDocumentsCancel))) {
    return "Cancellation status changes not allowed for " + noun + " transactions after they have been printed";
  }
  if (kind.OwnerChecked && !MayOverride(ctx, doc.Owner)) {
    return "You are not authorised to change the cancellation status of this transaction if you are not the "
           "user-in-charge or have override status";
  }
  if (GstLocked(doc, ctx)) return "Cancellation status changes not allowed for GST locked transactions";
  // Quotations and purchase orders escape the fiscal-year limit but not the GST lock above.
  if (!PostsNothing(kind) && BeforeFiscalYear(doc, ctx)) {
    return "Cancellation status changes not allowed for transactions with dates earlier than " +
           DmyText(ctx.FiscalYearStart);
  }
  if (kind.Id == Id::Consignment && doc.InUse) {
    return "Cancellations not allowed for consignment deliveries with sold or returned items";
  }
  return {};
}

bool InvoiceNumberInUse(const TDocKindRow& kind, const TDocRow& doc) {
  const bool debtors = kind.Id == Id::DebtorInvoice;
  if (!debtors && kind.Id != Id::CreditorInvoice) return false;
  // Number and party are bound as parameters, so a number containing an apostrophe needs no
  // escaping.
  const TSqlArgs args = {{"cInvno", Variant(doc.Number)}, {"nParty", Variant(doc.Party)}};
  // Each name gives two tables: arcn holds the note headers with the party, arcn2 the lines with
  // the invoice number. Cancelled notes still match because cancelling leaves invno on the lines,
  // and the query does not look at the cancelled mark.
  for (const char* note : debtors ? std::vector<const char*>{"arcn", "ardn"} : std::vector<const char*>{"apcn", "apdn"}) {
    const std::string n(note);
    if (Exists("select record from " + n + "2 where invno=:cInvno and salerecno in (select record from " + n +
                   " where arprecno=:nParty)",
               args)) {
      return true;
    }
  }
  return debtors && doc.FromConsignment && CheckInUse(doc.Record, "sales");
}

// The order differs from CancelRefusal: the date rules come before the printed rule, and the owner
// is checked after the links to other documents.
std::string DeleteRefusal(const TDocKindRow& kind, const TDocRow& row, const TChangeContext& ctx) {
  const std::string noun(kind.Noun);
  const TDocFacts& doc = row.Facts;
  if (doc.Locked) return "Deletions not allowed for LOCKED " + noun + " transactions";
  // Both ends of the entry range are allowed, compared by whole days.
  if (Day(doc.Date) < Day(ctx.EntryFrom) || Day(doc.Date) > Day(ctx.EntryTo)) {
    return "Deletions not allowed for " + noun + " transactions outside the allowed date range";
  }
  if (!PostsNothing(kind) && BeforeFiscalYear(doc, ctx)) {
    return "Deletions not allowed for transactions with dates earlier than " + DmyText(ctx.FiscalYearStart);
  }
  if (doc.Printed && !ctx.ChangeAfterPrint && !(ctx.HasRight && ctx.HasRight(code::PrintedDocumentsDelete))) {
    return "Deletions not allowed for " + noun + " transactions after they have been printed";
  }
  // A quotation or purchase order that an invoice has taken over must stay as long as TakenOverBy
  // names that invoice.
  if (PostsNothing(kind) && !doc.TakenOverBy.empty()) {
    return "This " + noun + " number is linked to invoice " + doc.TakenOverBy + " and cannot be deleted";
  }
  if (InvoiceNumberInUse(kind, row)) {
    return "This " + noun + " number is currently in use by another module and cannot be deleted";
  }
  if (kind.OwnerChecked && !MayOverride(ctx, doc.Owner)) {
    return "You are not authorised to delete this transaction if you are not the user-in-charge or have override "
           "status";
  }
  if (GstLocked(doc, ctx)) return "Deletions not allowed for GST locked transactions";
  if (kind.Id == Id::Consignment && doc.InUse) {
    return "Deletions not allowed for consignment deliveries with sold or returned items";
  }
  return {};
}

std::vector<std::string> DocCommandTables(const TDocKindRow& kind) {
  std::vector<std::string> tables = {"arledger", "apledger", "gledger", "stokmove", "stokdat", "prefer",
                                     "userlog",  "consign2", "salesdet", "apinv2"};
  // The kind's own tables are added unless already listed; salesdet, for instance, is in the fixed
  // list and would otherwise appear twice.
  for (std::string_view t : {kind.HeaderTable, kind.LineTable}) {
    if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.emplace_back(t);
  }
  return tables;
}

void CancelDocumentRows(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule) {
  // A document another workstation deleted meanwhile has nothing left to cancel: its postings
  // went with it (undoing them again would return its consignment quantities twice).
  if (StoredRowOf(std::string(kind.HeaderTable), doc.Record).empty()) throw EChangedElsewhere(true);
  // Written inside the same transaction, so a failure further down takes the log row back as well.
  WriteUserLog(logModule + ": Cancel Transaction", "CANCEL", doc.Number);
  const std::string header(kind.HeaderTable), lines(kind.LineTable);
  const TSqlArgs byRecord = {{"nRecord", Variant(doc.Record)}};
  if (PostsNothing(kind)) {
    RunSql("update " + header + " set cancelled=True, locked=True where record=:nRecord", byRecord);
    return;
  }
  // Party rows first: the open items they settled are recomputed from what is left.
  Reverse(kind, doc, false);
  // Adjustments have their own amount columns and key column, so the general statements below do
  // not fit them.
  if (StockAdjustment(kind)) {
    RunSql("update stokadj2 set qty=0.00, unitamt=0.00, netamt=0.00 where tranrecno=:nRecord ", byRecord);
    RunSql("update stokadj set amt=0.00, cancelled=True, locked=True, printed=False where record=:nRecord",
           byRecord);
    MarkStockCostRefresh();
    return;
  }
  // This has to follow Reverse, which reads the quantities that are cleared here.
  RunSql("update " + lines +
             " set qty=0.00, unitp=0.00, grossamt=0.00, discamt=0.00, discprct=0.00, cdiscamt=0.00, taxamt=0.00, "
             "\"total\"=0.00 where salerecno=:nRecord ",
         byRecord);
  // The column list depends on the kind: debtors' invoices and consignments also clear roundamt
  // and qtrecno, creditors' invoices porecno. A credit note gets neither addition.
  const bool withQuote = DebtorInvoice(kind) || kind.Id == Id::Consignment;
  RunSql("update " + header +
             " set grossamt=0.00, discamt=0.00, discprct=0.00, cdiscamt=0.00, taxamt=0.00, htaxamt=0.00, "
             "taxrecno=0, netamt=0.00, " +
             (withQuote ? "roundamt=0.00, " : "") + "invprinted=False, doprinted=False, printed=False, " +
             (withQuote ? "qtrecno=0, " : "") + (kind.Id == Id::CreditorInvoice ? "porecno=0, " : "") +
             "cancelled=True, locked=True where record=:nRecord ",
         byRecord);
}

void UncancelDocumentRows(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule) {
  // The locked mark and the zero amounts set by the cancel stay, so further commands are refused
  // until the document is unlocked.
  SetStoredFlag(std::string(kind.HeaderTable), "cancelled", false, doc.Record);
  WriteUserLog(logModule + ": Remove Cancellation", "UNCANCEL", doc.Number);
}

void DeleteDocumentRows(const TDocKindRow& kind, const TDocRow& doc) {
  // An invoice created from items to invoice, a quotation or a purchase order posted nothing.
  if (!PostsNothing(kind) && kind.Id != Id::CreatedInvoice) Reverse(kind, doc, true);
  const TSqlArgs byRecord = {{"nTranrecno", Variant(doc.Record)}};
  // Lines go before their header, and both after Reverse, which may still need the lines.
  RunSql("delete from " + std::string(kind.LineTable) + " where " + LineKey(kind) + "=:nTranrecno; ", byRecord);
  RunSql("delete from " + std::string(kind.HeaderTable) + " where record=:nTranrecno", byRecord);
  if (StockAdjustment(kind)) MarkStockCostRefresh();
}

namespace {

// Runs the work inside a company work scope and one transaction on the kind's tables. The
// exception is caught outside both, so the scope has already ended when the refusal is thrown.
template <typename F>
void InOwnTransaction(const TDocKindRow& kind, const char* refusal, F&& work) {
  try {
    TCompanyWorkScope scope;
    InCompanyTransaction(DocCommandTables(kind), work);
  } catch (const std::exception& e) {
    throw RefusalOf(e, refusal);
  }
}

}  // namespace

void CancelDocument(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule) {
  InOwnTransaction(kind, SNotCancelled, [&] { CancelDocumentRows(kind, doc, logModule); });
}
void UncancelDocument(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule) {
  InOwnTransaction(kind, SNotUncancelled, [&] { UncancelDocumentRows(kind, doc, logModule); });
}
void DeleteDocument(const TDocKindRow& kind, const TDocRow& doc, const std::string& logModule) {
  // DeleteDocumentRows leaves the log row to its caller, so it is added here within the same
  // transaction. The number comes from the passed row because the stored header is gone by then.
  InOwnTransaction(kind, SNotDeleted, [&] {
    DeleteDocumentRows(kind, doc);
    WriteUserLog(logModule + ": Delete Transaction", "DELETE", doc.Number);
  });
}

}  // namespace tb::documents
