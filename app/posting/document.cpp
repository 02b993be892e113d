#include "app/posting/document.h"

#include <algorithm>
#include <stdexcept>

#include "app/helpers/rounding.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/preparedsql.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"

namespace tb {

namespace {

using K = TDocumentKind;
using P = TPartyRows;
using S = TStockFlow;
constexpr TPartySide kAr = TPartySide::Debtors;
constexpr TPartySide kAp = TPartySide::Creditors;

// kind, trantype, side, party rows, sign, stock, GL, discount received, selling price
const std::vector<TDocumentKindRule> kKinds = {
    {K::DebtorInvoice, "INV", kAr, P::OnePerDocument, +1, S::Out, true, false, true},
    {K::WarrantyBill, "WCINV", kAr, P::OnePerDocument, +1, S::Out, true, false, false},
    {K::DebtorDebitNote, "ARDN", kAr, P::OnePerLine, +1, S::Out, true, false, false},
    {K::DebtorCreditNote, "ARCN", kAr, P::OnePerLine, -1, S::In, true, true, false},
    {K::CreditorInvoice, "APINV", kAp, P::OnePerDocument, -1, S::In, true, true, false},
    {K::CreditorDebitNote, "APDN", kAp, P::OnePerLine, +1, S::Out, true, false, false},
    {K::CreditorCreditNote, "APCN", kAp, P::OnePerLine, -1, S::In, true, false, false},
    {K::ConsignmentDelivery, "CSN", kAr, P::None, 0, S::Out, false, false, true},
    {K::Quotation, "INV", kAr, P::None, 0, S::None, false, false, false},
    {K::PurchaseOrder, "INV", kAp, P::None, 0, S::None, false, true, false},
};

// Sums per account in the order the accounts are first met; a new bucket keeps the tax code of
// its first line.
struct TBucket {
  int32_t Account = 0;
  Currency Amount;
  Currency Tax;
  int32_t TaxCode = 0;
};
TBucket& BucketOf(std::vector<TBucket>& buckets, int32_t account, int32_t taxCode) {
  auto it = std::find_if(buckets.begin(), buckets.end(),
                         [&](const TBucket& b) { return b.Account == account; });
  if (it != buckets.end()) return *it;
  buckets.push_back({account, {}, {}, taxCode});
  return buckets.back();
}

// The values every GL row of the document shares.
TGlRow GlRowOf(const TDocument& doc, const TDocumentKindRule& kind) {
  TGlRow row;
  row.Date = doc.Date;
  row.Number = doc.Number;
  row.AddRef = doc.OtherRef;
  row.ShortDesc = doc.PartyName;
  row.Trantype = kind.Trantype;
  row.Tranrecno = doc.Record;
  row.Batch = doc.Batch;
  row.User = doc.User;
  return row;
}

// An amount on the control side (debit for a kind that debits the party) or the line side.
void PutOnSide(TGlRow& row, Currency amount, bool controlSide, int8_t sign) {
  const bool debit = controlSide == (sign > 0);
  (debit ? row.Debit : row.Credit) = amount;
}

void AddPartyRows(const TDocument& doc, const TDocumentKindRule& kind,
                  const TDocumentTotals& totals, TLedgerRows& rows) {
  const Currency sign = Currency::FromInt(kind.Sign);
  TPartyRow base;
  base.Side = kind.Side;
  base.Party = doc.Party;
  base.Date = doc.Date;
  base.Trantype = kind.Trantype;
  base.Tranrecno = doc.Record;
  base.Batch = doc.Batch;
  if (kind.PartyRows == TPartyRows::OnePerDocument && !doc.CashSale) {
    TPartyRow row = base;
    row.InvoiceRef = doc.Number;
    row.Ref = doc.OtherRef;
    row.Debit = totals.Net * sign;
    row.TaxDebit = (totals.LineTax + doc.HeaderTax) * sign;
    row.Tranrecno2 = doc.Record;
    rows.Party.push_back(row);
  } else if (kind.PartyRows == TPartyRows::OnePerLine) {
    // A note settles the invoices its lines name. The header discount comes off the first line
    // and the header GST (and a rounding, which the entry form gives only invoices) goes onto
    // it, so that the rows sum to the net amount the control account takes and the party
    // ledger stays equal to its control account.
    for (size_t i = 0; i < doc.Lines.size(); ++i) {
      const TDocumentLine& line = doc.Lines[i];
      TPartyRow row = base;
      row.InvoiceRef = line.InvoiceRef;
      row.Ref = doc.Number;
      row.CheckOffRef = doc.OtherRef;
      const Currency header =
          i == 0 ? doc.HeaderTax + doc.Rounding - doc.HeaderDiscount : Currency{};
      row.Debit = (line.Total + header) * sign;
      rows.Party.push_back(row);
    }
  }
}

void AddStockRows(const TDocument& doc, const TDocumentKindRule& kind, TLedgerRows& rows) {
  for (const TDocumentLine& line : doc.Lines) {
    if (!line.DeliveryOrder.empty()) continue;
    TStockRow row;
    row.Item = line.Item;
    row.Party = doc.Party;
    row.Date = doc.Date;
    row.Expiry = line.Expiry;
    row.Ref = doc.Number;
    row.Desc = doc.PartyName;
    row.Qty = line.Qty;
    row.UnitAmount = line.UnitPrice;
    row.Discount = line.TypedDiscount + line.Discount;
    row.NetLess = line.Tax;
    row.Net = line.Total;
    row.Trantype = kind.Trantype;
    row.Tranrecno = doc.Record;
    row.Tranrecno2 = line.Record;
    row.Batch = doc.Batch;
    if (kind.SellingPrice) {
      // The unit price before GST; a line of quantity 0 gets 1 (0 when its amount is 0 too).
      const double beforeGst = (line.Total - line.Tax).ToDouble();
      row.SellPrice =
          Currency::FromExtended(RoundAmount(2, false, SafeRatio(line.Qty.ToDouble(), beforeGst)));
    }
    rows.Stock.push_back(row);
  }
}

void AddGlRows(const TDocument& doc, const TDocumentKindRule& kind, const TDocumentTotals& totals,
               TLedgerRows& rows) {
  std::vector<TBucket> lineBuckets;
  std::vector<TBucket> taxBuckets;
  for (const TDocumentLine& line : doc.Lines) {
    // Without net-sales posting the line account takes the amount before the line discount and
    // the discount account takes the discount.
    const Currency discount = doc.PostNetSales ? Currency{} : line.Discount;
    TBucket& bucket = BucketOf(lineBuckets, line.Account, line.TaxCode);
    bucket.Amount += line.Total - line.Tax + discount;
    bucket.Tax += line.Tax;
    if (line.TaxCode != 0) BucketOf(taxBuckets, line.TaxAccount, line.TaxCode).Tax += line.Tax;
  }
  const TGlRow base = GlRowOf(doc, kind);
  auto add = [&](TGlRole role, int32_t account, Currency amount, bool controlSide,
                 Currency taxDebit, int32_t taxCode) {
    TGlRow row = base;
    row.Account = account;
    PutOnSide(row, amount, controlSide, kind.Sign);
    row.TaxDebit = taxDebit;
    row.TaxCode = taxCode;
    rows.Gl.push_back({role, row});
  };
  for (const TBucket& b : lineBuckets) {
    // A negative line amount keeps its sign on the line side.
    if (b.Account > 0 && b.Amount != Currency{}) {
      add(TGlRole::LineAccount, b.Account, b.Amount, false, b.Tax, b.TaxCode);
    }
  }
  for (const TBucket& b : taxBuckets) {
    if (b.Account <= 0 || b.Tax == Currency{}) continue;
    const bool negative = b.Tax < Currency{};
    add(TGlRole::TaxAccount, b.Account, negative ? -b.Tax : b.Tax, negative, b.Tax, b.TaxCode);
  }
  add(TGlRole::Control, doc.CashSale ? doc.CashAccount : doc.ControlAccount, totals.Net, true,
      doc.HeaderTax, doc.HeaderTaxCode);
  // The discount and header-GST rows are written whenever their amount is not 0 (a negative
  // one keeps its sign on its side), so that the rows balance for any document; the entry form
  // never makes either negative.
  const Currency discount = doc.HeaderDiscount + totals.LineDiscount;
  if (discount != Currency{}) {
    add(TGlRole::Discount, doc.DiscountAccount, discount, true, doc.HeaderTax, doc.HeaderTaxCode);
  }
  if (doc.Rounding != Currency{}) {
    // Rounding is part of the net amount, so it sits opposite the control row: a positive
    // rounding of an invoice is a credit, a negative one a debit of its absolute value.
    const bool negative = doc.Rounding < Currency{};
    add(TGlRole::Rounding, doc.RoundingAccount, negative ? -doc.Rounding : doc.Rounding, negative,
        doc.HeaderTax, doc.HeaderTaxCode);
  }
  if (doc.HeaderTax != Currency{}) {
    add(TGlRole::HeaderTax, doc.HeaderTaxAccount, doc.HeaderTax, false, doc.HeaderTax,
        doc.HeaderTaxCode);
  }
}

}  // namespace

const std::vector<TDocumentKindRule>& DocumentKindRules() { return kKinds; }

const TDocumentKindRule& DocumentKindRule(TDocumentKind kind) {
  for (const TDocumentKindRule& rule : kKinds) {
    if (rule.Kind == kind) return rule;
  }
  throw std::invalid_argument("DocumentKindRule: unknown document kind");
}

TDocumentTotals DocumentTotals(const TDocument& doc) {
  TDocumentTotals t;
  Currency lines;
  for (const TDocumentLine& line : doc.Lines) {
    lines += line.Total;
    t.LineTax += line.Tax;
    if (!doc.PostNetSales) t.LineDiscount += line.Discount;
  }
  t.Net = lines - doc.HeaderDiscount + doc.HeaderTax + doc.Rounding;
  return t;
}

TLedgerRows LedgerRowsOf(const TDocument& doc) {
  const TDocumentKindRule& kind = DocumentKindRule(doc.Kind);
  const TDocumentTotals totals = DocumentTotals(doc);
  TLedgerRows rows;
  // A D/O for future supply moves stock and posts nothing else.
  const bool posts = kind.Sign != 0 && !doc.DeliveryOrder;
  if (posts) AddPartyRows(doc, kind, totals, rows);
  if (kind.Stock != TStockFlow::None) AddStockRows(doc, kind, rows);
  if (posts && kind.PostsGl) AddGlRows(doc, kind, totals, rows);
  return rows;
}

Currency GlImbalance(const TLedgerRows& rows) {
  Currency balance;
  for (const TDocumentGlRow& r : rows.Gl) balance += r.Row.Debit - r.Row.Credit;
  return balance;
}

std::vector<TGlRow> TaxRows(const TLedgerRows& rows) {
  std::vector<TGlRow> tax;
  for (const TDocumentGlRow& r : rows.Gl) {
    if (r.Role == TGlRole::TaxAccount || r.Role == TGlRole::HeaderTax) tax.push_back(r.Row);
  }
  return tax;
}

void PostLedgerRows(const TLedgerRows& rows) {
  for (const TPartyRow& row : rows.Party) PostPartyRow(row);
  for (const TStockRow& row : rows.Stock) PostStockRow(row);
  if (!rows.Stock.empty()) MarkStockCostRefresh();
  for (const TDocumentGlRow& row : rows.Gl) PostGlRow(row.Row);
}

void PostDocument(const TDocument& doc) { PostLedgerRows(LedgerRowsOf(doc)); }

void UnpostDocument(TDocumentKind kind, int32_t record, bool doDelete) {
  const TDocumentKindRule& rule = DocumentKindRule(kind);
  if (rule.Stock != TStockFlow::None) UnpostStockMovements(rule.Trantype, record, doDelete);
  if (rule.PartyRows != TPartyRows::None) {
    UnpostArApLedger({Variant(rule.Trantype), Variant(record), Variant(int32_t{0}),
                      Variant(doDelete)});
  }
  if (rule.PostsGl) UnpostGeneralLedger(rule.Trantype, record, doDelete);
}

void ResolveDocumentAccounts(TDocument& doc) {
  const TDocumentKindRule& kind = DocumentKindRule(doc.Kind);
  const bool debtors = kind.Side == TPartySide::Debtors;
  // Prepared once: a rebuild or a posting run resolves thousands of documents. Only the columns
  // read: the settings row is hundreds of columns wide, and a result of all of them costs a field
  // object each at every open.
  TTabraQuery& prefer = PreparedSql(
      "select defdrctrl, defcrctrl, defcashsale, defcashpur, defdiscrcv, defdiscallowed, "
      "defroundingadj, postnetsales from prefer");
  prefer.Open();
  auto account = [&](const char* column) {
    return prefer.Eof() ? 0 : prefer.FieldByName(column)->AsInteger();
  };
  doc.ControlAccount = account(debtors ? "defdrctrl" : "defcrctrl");
  doc.CashAccount = account(debtors ? "defcashsale" : "defcashpur");
  doc.DiscountAccount = account(kind.DiscountReceived ? "defdiscrcv" : "defdiscallowed");
  doc.RoundingAccount = account("defroundingadj");
  doc.PostNetSales = !prefer.Eof() && prefer.FieldByName("postnetsales")->AsBoolean();
  prefer.Close();
  auto taxAccount = [&](int32_t code) {
    if (code == 0) return int32_t{0};
    TTabraQuery& taxes = PreparedSql("select glrecno from taxcode where record=:nRecord", {{"nRecord", Variant(code)}});
    taxes.Open();
    const int32_t glrecno = taxes.Eof() ? int32_t{0} : taxes.Fields()[0]->AsInteger();
    taxes.Close();
    return glrecno;
  };
  doc.HeaderTaxAccount = taxAccount(doc.HeaderTaxCode);
  for (TDocumentLine& line : doc.Lines) line.TaxAccount = taxAccount(line.TaxCode);
}

const std::vector<std::string>& DocumentPostingTables() {
  static const std::vector<std::string> tables = {
      "gledger", "arledger", "apledger", "stokmove", "stokdat",
      "salesdet", "wcbill2", "apinv2", "prefer"};
  return tables;
}

}  // namespace tb
