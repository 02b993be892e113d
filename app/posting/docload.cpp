/*
 * Rebuilds a posted document from its stored header and lines. DocumentTablesOf gives the tables
 * for the kind, the small readers turn columns into values, and LoadDocument fills the header,
 * then the party name, then the lines. Accounts are resolved last, because that step needs the tax
 * codes of the header and of every line already in place.
 */
#include "app/posting/docload.h"

#include "app/data/settings.h"
#include "app/posting/preparedsql.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The kinds share one loading routine though their tables may differ in columns, so this reader
// and those below treat a missing column like a null one and return zero, false or empty text.
Currency MoneyOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f == nullptr || f->IsNull() ? Currency{} : f->AsCurrency();
}
int32_t IntOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}
bool BoolOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}
std::string TextOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}
TDateTime DateOf(TTabraQuery& q, const char* name) {
  TField* f = q.FindField(name);
  return f == nullptr || f->IsNull() ? TDateTime{0} : f->AsDateTime();
}

}  // namespace

TDocumentTables DocumentTablesOf(TDocumentKind kind) {
  switch (kind) {
    case TDocumentKind::DebtorInvoice: return {"sales", "salesdet"};
    case TDocumentKind::WarrantyBill: return {"wcbill", "wcbill2"};
    case TDocumentKind::DebtorDebitNote: return {"ardn", "ardn2"};
    case TDocumentKind::DebtorCreditNote: return {"arcn", "arcn2"};
    case TDocumentKind::CreditorInvoice: return {"apinv", "apinv2"};
    case TDocumentKind::CreditorDebitNote: return {"apdn", "apdn2"};
    case TDocumentKind::CreditorCreditNote: return {"apcn", "apcn2"};
    case TDocumentKind::ConsignmentDelivery: return {"consign", "consign2"};
    // These kinds leave the switch and get empty names, which LoadDocument takes as nothing to
    // load.
    case TDocumentKind::Quotation:
    case TDocumentKind::PurchaseOrder: break;
  }
  return {"", ""};
}

std::optional<TDocument> LoadDocument(TDocumentKind kind, int32_t record) {
  const TDocumentTables tables = DocumentTablesOf(kind);
  if (*tables.Header == '\0') return std::nullopt;
  const TDocumentKindRule& rule = DocumentKindRule(kind);
  TDocument doc;
  // Prepared once per text: the ledger rebuild and the posting of created invoices read
  // thousands of documents in a row.
  TTabraQuery* h = &PreparedSql(std::string("select * from ") + tables.Header + " where record=:nRecord",
                                {{"nRecord", Variant(record)}});
  h->Open();
  // Closes the header query on every way out, including the early return for a missing record and
  // an exception. The header stays open while the party and the lines are read through other
  // queries.
  auto closeHeader = ScopeExit([h] { h->Close(); });
  if (h->Eof()) return std::nullopt;
  doc.Kind = kind;
  doc.Record = record;
  doc.Number = TextOf(*h, "invno");
  doc.Party = IntOf(*h, "arprecno");
  doc.Date = DateOf(*h, "date");
  doc.OtherRef = TextOf(*h, "othrref");
  doc.CashSale = BoolOf(*h, "cashsale");
  const bool lineDo =
      kind == TDocumentKind::DebtorInvoice || kind == TDocumentKind::ConsignmentDelivery;
  // The header's do4supp is read as a flag for the whole document, while the lines' do4supp is
  // read as text; a line with text there gets no stock row.
  doc.DeliveryOrder = lineDo && BoolOf(*h, "do4supp");
  // Both header discounts count as one from here on: 5.00 in discamt and 2.50 in cdiscamt give
  // 7.50.
  doc.HeaderDiscount = MoneyOf(*h, "discamt") + MoneyOf(*h, "cdiscamt");
  doc.HeaderTax = MoneyOf(*h, "htaxamt");
  doc.HeaderTaxCode = IntOf(*h, "taxrecno");
  doc.Rounding = MoneyOf(*h, "roundamt");
  doc.Batch = IntOf(*h, "batchrecno");
  // The control account the save posted to; a header without one takes the company's default.
  const int32_t control = IntOf(*h, "ctrlrecno");
  // The rows are posted under the user running the load, not one read from the stored document.
  doc.User = CurrentUserRecord;
  if (doc.Party != 0) {
    TTabraQuery& p = PreparedSql(std::string("select arpname from ") +
                                     (rule.Side == TPartySide::Debtors ? "ardata" : "apdata") +
                                     " where record=:nRecord",
                                 {{"nRecord", Variant(doc.Party)}});
    p.Open();
    if (!p.Eof()) doc.PartyName = p.Fields()[0]->AsString();
    p.Close();
  }
  // Record order matters for notes: AddPartyRows puts the header discount, tax and rounding on the
  // first line.
  TTabraQuery* q = &PreparedSql(std::string("select * from ") + tables.Lines +
                                    " where salerecno=:nRecord order by record",
                                {{"nRecord", Variant(record)}});
  q->Open();
  auto closeLines = ScopeExit([q] { q->Close(); });
  const bool note = rule.PartyRows == TPartyRows::OnePerLine;
  for (; !q->Eof(); q->Next()) {
    TDocumentLine l;
    l.Record = IntOf(*q, "record");
    l.Item = IntOf(*q, "stkrecno");
    l.Account = IntOf(*q, "glrecno");
    l.Qty = MoneyOf(*q, "qty");
    l.UnitPrice = MoneyOf(*q, "unitp");
    // The two line discounts stay apart because the stock row takes their sum, while the general
    // ledger uses only Discount.
    l.TypedDiscount = MoneyOf(*q, "discamt");
    l.Discount = MoneyOf(*q, "cdiscamt");
    l.Tax = MoneyOf(*q, "taxamt");
    l.TaxCode = IntOf(*q, "taxrecno");
    l.Total = MoneyOf(*q, "total");
    l.Expiry = DateOf(*q, "expdate");
    if (lineDo) l.DeliveryOrder = Trim(TextOf(*q, "do4supp"));
    // Only kinds with one party row per line settle the invoices their lines name, so other kinds
    // leave InvoiceRef empty.
    if (note) l.InvoiceRef = TextOf(*q, "invno");
    doc.Lines.push_back(std::move(l));
  }
  ResolveDocumentAccounts(doc);
  // A default changed in the preferences since the save moves no stored document to another
  // control account.
  if (control >= 1) doc.ControlAccount = control;
  return doc;
}

}  // namespace tb
