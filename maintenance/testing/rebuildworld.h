// Random companies for the rebuild's property tests: the sound company of the validation's tests
// emptied of its postings, with a second sales account, an expense account, two debtors, two
// creditors, two items, an asset category and the asset transaction types, and then a random mix
// of sources written as their saves write them and posted through the routines the saves use:
// debtors' invoices (cash sales among them), credit and debit notes with GST and line and header
// discounts, creditors' invoices and notes, warranty-claim bills, GL transactions with GST lines,
// tax-only lines, long descriptions and invoice applications, expense-claim payments, stock
// adjustments, opening stock, asset purchases and the depreciation run. Also the ledgers as
// comparable row sets and random damage to them. Not part of the product.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/posting/adjpost.h"
#include "app/posting/assetpost.h"
#include "app/posting/costrefresh.h"
#include "app/posting/docload.h"
#include "app/posting/document.h"
#include "app/posting/expaypost.h"
#include "app/posting/glwrite.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "maintenance/compdpnrules.h"
#include "maintenance/testing/validworld.h"
#include "platform/db/field.h"

namespace tb::testing_maintenance {

// The rows of a table as texts without their record and user columns (and those of skip), sorted.
inline std::vector<std::string> SortedRowsOf(const std::string& table, const std::vector<std::string>& skip = {}) {
  // The query has no order by, so the rows come back in whatever order the engine gives. They are
  // turned into texts first and sorted at the end, which makes two snapshots comparable however
  // the rows were inserted.
  auto q = NewQuery();
  SetQuerySql(*q, "select * from " + table);
  q->Open();
  std::vector<std::string> rows;
  for (; !q->Eof(); q->Next()) {
    std::string row;
    for (TField* f : q->Fields()) {
      const std::string name = f->FieldName();
      // Names are compared exactly, so an entry of skip must be spelt and cased as FieldName()
      // returns it or the column stays in the text.
      if (name == "record" || name == "userrecno" || std::find(skip.begin(), skip.end(), name) != skip.end())
        continue;
      // A null is written as "<null>" so that it differs from an empty string. A ledger column
      // that changes from one to the other therefore counts as a difference.
      row += name + "=" + (f->IsNull() ? std::string("<null>") : f->AsString()) + " ";
    }
    rows.push_back(row);
  }
  // RowDifference depends on this order as well, because std::set_difference needs both of its
  // ranges sorted.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Every ledger a rebuild rewrites, with the items' quantities and costs.
struct TLedgerSets {
  // Equality goes through these vectors in turn, so a duplicated ledger row makes two sets unequal
  // even though the distinct rows are the same.
  std::vector<std::string> Gl, Ar, Ap, Stock, Items, Assets;
  bool operator==(const TLedgerSets&) const = default;
};
inline TLedgerSets LedgerSets() {
  // The refresh column rfshcost is left out of the items, so two states that differ in nothing
  // else compare equal.
  return {SortedRowsOf("gledger"), SortedRowsOf("arledger"), SortedRowsOf("apledger"), SortedRowsOf("stokmove"),
          SortedRowsOf("stokdat", {"rfshcost"}), SortedRowsOf("aledger")};
}

// The rows of a that b lacks and of b that a lacks, for a failure's message (at most a few).
inline std::string RowDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Duplicates are counted, not merged: a row that stands twice in a and once in b is reported
  // once as "before only". Both arguments must be sorted as SortedRowsOf leaves them.
  std::vector<std::string> onlyA, onlyB;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
  std::string text;
  for (size_t i = 0; i < onlyA.size() && i < 4; ++i) text += "\n  before only: " + onlyA[i];
  for (size_t i = 0; i < onlyB.size() && i < 4; ++i) text += "\n  after only:  " + onlyB[i];
  return text;
}

// An insert of the columns the table has (the document tables differ in their columns).
inline void InsertRow(const std::string& table, const std::vector<std::pair<std::string, Variant>>& columns) {
  // The column names of a table are read once and kept for the life of the process. A column added
  // to the table after its first InsertRow would not be noticed.
  static std::map<std::string, std::set<std::string>> known;
  std::set<std::string>& fields = known[table];
  if (fields.empty()) {
    // An empty set means that the table has not been looked at yet. The condition 1=2 selects no
    // rows, yet the opened query still has its field list.
    auto probe = NewQuery();
    SetQuerySql(*probe, "select * from " + table + " where 1=2");
    probe->Open();
    for (TField* f : probe->Fields()) fields.insert(f->FieldName());
  }
  std::string names, values;
  TSqlArgs args;
  for (const auto& [name, value] : columns) {
    // A column that the table lacks is dropped without an error. This lets WriteDocument use one
    // list for all document tables, but a misspelt name also disappears silently and the column
    // gets its default.
    if (!fields.contains(name)) continue;
    // Column names are quoted because some, such as date, are SQL keywords. The columns date and
    // invno give "date", "invno" in the first list and :date, :invno in the second, and the
    // arguments are added in step with them.
    names += (names.empty() ? "" : ", ") + ("\"" + name + "\"");
    values += (values.empty() ? ":" : ", :") + name;
    args.emplace_back(name, value);
  }
  Exec("insert into " + table + " (" + names + ") values (" + values + ")", args);
}

struct TRandomWorld : TWorld {
  // These records are zero until MakeRandomCompany has filled them in. A default-constructed world
  // must not be handed to TRandomSources.
  int32_t Sales2 = 0, Expense = 0, Purchases = 0, Discount = 0, Depreciation = 0;
  int32_t Debtor2 = 0, Creditor2 = 0, Item2 = 0, Service = 0;
  int32_t Category = 0, NewType = 0;
  // Filled by AssetPurchase while sources are posted. Post runs the depreciation only when
  // something is in it.
  std::vector<int32_t> Assets;
  bool PostNetSales = false;
};

// The sound company emptied of every source and posting, with what the random sources need.
inline TRandomWorld MakeRandomCompany(bool postNetSales) {
  TRandomWorld w;
  // This first sweep removes what an earlier random company left in the same database, before the
  // sound company is built on top. The second sweep then takes away the sources and postings that
  // the sound company brings with it.
  for (const char* table :
       {"sales", "salesdet", "arcn", "arcn2", "ardn", "ardn2", "apinv", "apinv2", "apcn", "apcn2", "apdn", "apdn2",
        "wcbill", "wcbill2", "gltran", "gltran2", "arpgl", "stokadj", "stokadj2", "expay", "expay2", "aledger", "asset",
        "assetcat", "atrntype", "valerror", "consign", "consign2", "stokrct", "userlog"}) {
    Exec(std::string("delete from ") + table);
  }
  // Assigning through the base reference replaces only the TWorld part of w. The additional
  // accounts, parties and items are set afterwards, because they are added to the company that
  // this call creates.
  static_cast<TWorld&>(w) = MakeSoundCompany();
  for (const char* table : {"sales", "salesdet", "gltran", "gltran2", "gledger", "arledger", "stokmove", "stokob"}) {
    Exec(std::string("delete from ") + table);
  }
  w.Sales2 = AddAccount("510-000", "PL");
  w.Purchases = AddAccount("600-000", "PL");
  w.Expense = AddAccount("605-000", "PL");
  w.Discount = AddAccount("610-000", "PL");
  w.Depreciation = AddAccount("620-000", "PL");
  w.PostNetSales = postNetSales;
  // The posting routines take their accounts from these defaults. One discount account serves
  // discounts allowed, discounts received and rounding, and the bank account serves cash sales,
  // cash purchases, receipts and payments, so amounts of different origin meet in the same
  // account.
  Exec("update prefer set defdrctrl=:dl, defcrctrl=:cl, defsales=:s, defpurchases=:p, defdiscallowed=:d, "
       "defdiscrcv=:d, defroundingadj=:d, defcashsale=:b, defcashpur=:b, defrcvbank=:b, defpaybank=:b, "
       "postnetsales=:net, stkcostmethod='FIFO'",
       {{"dl", Variant(w.Dl)}, {"cl", Variant(w.Cl)}, {"s", Variant(w.Sales)}, {"p", Variant(w.Purchases)},
        {"d", Variant(w.Discount)}, {"b", Variant(w.Bank)}, {"net", Variant(postNetSales)}});
  // The stock movements have just been deleted, so the quantities have to start from zero to agree
  // with them. Post then builds them up again from the opening stock.
  Exec("update stokdat set qtyonhand=0");
  w.Item2 = testing_posting::AddItem("ITEM2");
  w.Service = testing_posting::AddItem("!SERVICE", {}, true);
  Exec("insert into ardata (arpcode, arpname) values ('D002', 'KEDAI RUNCIT')");
  w.Debtor2 = IntOf("select record from ardata where arpcode='D002'");
  Exec("insert into apdata (arpcode, arpname) values ('C002', 'PEMBEKAL JAYA')");
  w.Creditor2 = IntOf("select record from apdata where arpcode='C002'");
  // The code doubles as the name. AssetPurchase uses the record of NEW for its purchase lines.
  for (const char* code : {"OB", "NEW", "ADD", "SALE", "DEPN"}) {
    Exec("insert into atrntype (code, name) values (:c, :c)", {{"c", Variant(code)}});
  }
  w.NewType = IntOf("select record from atrntype where code='NEW'");
  // Provision and Asset come from the sound company, and the depreciation account is the one added
  // above. Gl tells depreciation lines from purchases by that account, so the category and
  // w.Depreciation must stay the same.
  Exec("insert into assetcat (code, name, depnrate, depnrated, odepnrate, depnrecno, dprovrecno, assetrecno, "
       "catprefix, catnextno, catlpad) values ('PC', 'PCs', 20, '2000-01-01', 20, :d, :p, :a, 'PC', 1, 3)",
       {{"d", Variant(w.Depreciation)}, {"p", Variant(w.Provision)}, {"a", Variant(w.Asset)}});
  w.Category = IntOf("select record from assetcat where code='PC'");
  return w;
}

// The header and lines as the document save writes them; the lines' records filled in.
inline void WriteDocument(const TRandomWorld& w, TDocument& doc, const std::string& header, const std::string& lines,
                        bool assigned = true) {
  const TDocumentTotals totals = DocumentTotals(doc);
  // The header's gross is the sum of the lines after their discounts and before tax. Two units at
  // 5.00 with 1.00 off and 0.54 tax have a total of 9.54, which adds 9.00 to gross and 0.54 to
  // tax.
  Currency gross, tax;
  for (const TDocumentLine& l : doc.Lines) {
    gross += l.Total - l.Tax;  // after the line discounts
    tax += l.Tax;
  }
  // The side of the document decides the control account in the header and, further down, the
  // table in which the party's name is looked up.
  const bool debtors = DocumentKindRule(doc.Kind).Side == TPartySide::Debtors;
  InsertRow(header, {{"arprecno", Variant(doc.Party)},
                     {"invno", Variant(doc.Number)},
                     {"date", Variant::FromDate(doc.Date)},
                     {"othrref", Variant(doc.OtherRef)},
                     {"ctrlrecno", Variant(debtors ? w.Dl : w.Cl)},
                     {"cashsale", Variant(doc.CashSale)},
                     {"grossamt", Variant(gross)},
                     {"discamt", Variant(doc.HeaderDiscount)},
                     {"discprct", Variant(0)},
                     {"cdiscamt", Variant(Currency{})},
                     {"taxamt", Variant(tax)},
                     {"htaxamt", Variant(Currency{})},
                     {"taxrecno", Variant(0)},
                     {"roundamt", Variant(Currency{})},
                     {"netamt", Variant(totals.Net)},
                     {"cancelled", Variant(false)},
                     {"locked", Variant(false)},
                     {"batchrecno", Variant(doc.Batch)},
                     {"invnoassigned", Variant(assigned)},
                     {"payrecno", Variant(IntOf("select record from paytype where code='CASH'"))},
                     {"sprecno", Variant(IntOf("select record from sp where code='S1'"))}});
  // The record must be read straight after the header's insert and before the lines, since they
  // point to it through salerecno.
  doc.Record = LastAutoIncRecord(header);
  for (TDocumentLine& l : doc.Lines) {
    // Unlike the header, a line stores its gross before the discount. For the line with total
    // 9.54, tax 0.54 and discount 1.00 that is 10.00.
    InsertRow(lines, {{"salerecno", Variant(doc.Record)},
                      {"stkrecno", Variant(l.Item)},
                      {"glrecno", Variant(l.Account)},
                      {"qty", Variant(l.Qty)},
                      {"unitp", Variant(l.UnitPrice)},
                      {"grossamt", Variant(l.Total - l.Tax + l.Discount)},
                      {"discamt", Variant(l.TypedDiscount)},
                      {"discprct", Variant(0)},
                      {"cdiscamt", Variant(l.Discount)},
                      {"taxamt", Variant(l.Tax)},
                      {"taxrecno", Variant(l.TaxCode)},
                      {"total", Variant(l.Total)},
                      {"invno", Variant(l.InvoiceRef)},
                      {"invdate", Variant::FromDate(doc.Date)},
                      {"maindesc", Variant(std::string("Item"))},
                      {"remarks", Variant(std::string("Adjusted"))},
                      {"adddesc", Variant(std::string("Item"))}});
    l.Record = LastAutoIncRecord(lines);
  }
  // The name and the user are not written by this function. They complete the document in memory,
  // so that it can be posted directly without being loaded again.
  doc.PartyName = TextOf(std::string("select arpname from ") + (debtors ? "ardata" : "apdata") + " where record=:n",
                         {{"n", Variant(doc.Party)}});
  doc.User = CurrentUserRecord;
}

// Posted as the document save posts it: the accounts resolved from the company, in one transaction.
inline void PostSavedDocument(TDocument& doc) {
  // The document must have been through WriteDocument first, because its header and line records
  // are set there. The accounts have to be resolved before PostDocument, and both steps work on
  // the same doc.
  InCompanyTransaction(DocumentPostingTables(), [&] {
    ResolveDocumentAccounts(doc);
    PostDocument(doc);
  });
}

// Writes and posts random sources, as their saves do.
class TRandomSources {
 public:
  // The world is held by reference: it must outlive this object, and the assets bought are added
  // to the caller's copy. A seed repeats its sources only with the same standard library, because
  // shuffle and uniform_int_distribution are not fixed by the language standard.
  TRandomSources(TRandomWorld& w, uint32_t seed) : w_(w), rng_(seed) {}

  // count sources, dated through March 2026; the depreciation of the month runs last.
  void Post(int count) {
    // Both items get their opening stock before anything else, so that later issues have
    // quantities and costs to draw on.
    for (const int32_t item : {w_.Item, w_.Item2}) OpeningStock(item);
    // Every kind once in a random order, then at random.
    std::vector<int> order(14);
    // The numbers 0 to 13 are the cases of the switch below. With a count under 14 the loop ends
    // inside this shuffled list and some kinds are not posted at all.
    for (int k = 0; k < 14; ++k) order[static_cast<size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), rng_);
    for (int i = 0; i < count; ++i) {
      // Three of the fourteen numbers lead to a debtors' invoice, which makes invoices the most
      // frequent kind and gives notes and receipts something to refer to.
      switch (i < 14 ? order[static_cast<size_t>(i)] : Pick(0, 13)) {
        case 0:
        case 1:
        case 2: DebtorDocument(TDocumentKind::DebtorInvoice); break;
        case 3: DebtorDocument(TDocumentKind::DebtorCreditNote); break;
        case 4: DebtorDocument(TDocumentKind::DebtorDebitNote); break;
        case 5: CreditorDocument(TDocumentKind::CreditorInvoice); break;
        case 6:
          CreditorDocument(Pick(0, 1) == 0 ? TDocumentKind::CreditorCreditNote : TDocumentKind::CreditorDebitNote);
          break;
        case 7: Receipt(); break;
        case 8: Payment(); break;
        case 9: Journal(); break;
        case 10: Adjustment(); break;
        case 11: ExpensePayment(); break;
        case 12: WarrantyBill(); break;
        default: AssetPurchase(); break;
      }
    }
    // Depreciation needs an asset to work on, and it runs after the loop so that the purchases of
    // the month are already posted.
    if (!w_.Assets.empty()) {
      maintenance::RunDepreciation({.Start = EncodeDate(2026, 3, 1), .End = EncodeDate(2026, 3, 31), .BatchId = "GT1"});
    }
    // Costs are recomputed once all movements exist. LedgerSets compares the items' costs, so a
    // snapshot taken before this step would not show the final ones.
    RecomputeStockCosts(true, nullptr);
  }

 private:
  // What later notes, receipts and payments need to know of an invoice that was not settled in
  // cash.
  struct TOpenInvoice {
    int32_t Party;
    std::string Number;
    TDateTime Date;
    int64_t Net;  // cents
  };

  // Both ends are included, and lo must not be greater than hi. Each call advances the generator,
  // so adding or removing one changes all sources that follow for the same seed.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Starts at day 2 because the opening stock and the assets' purchase dates are on day 1.
  TDateTime Date() { return Day(Pick(2, 28)); }
  // One counter serves all prefixes, so a number's serial part is not used twice in a run: INV-1
  // may be followed by CN-2.
  std::string Number(const std::string& prefix) { return prefix + "-" + std::to_string(++serial_); }
  // Six per cent of an amount in cents, with halves rounded up: 25 gives (150 + 50) / 100 = 2,
  // while 8 gives 98 / 100 = 0. The rounding is meant for amounts of zero or more.
  static int64_t Tax(int64_t cents) { return (cents * 6 + 50) / 100; }

  // Random lines: items or none, two sales accounts (so lines share one), GST and discounts.
  std::vector<TDocumentLine> Lines(const std::vector<int32_t>& accounts, bool tax, const std::string& invoiceRef) {
    std::vector<TDocumentLine> lines;
    const int n = Pick(1, 3);
    for (int i = 0; i < n; ++i) {
      // Quantities are whole units, and prices run from 0.50 to 30.00 in steps of 0.50. The sums
      // stay in integer cents until they are stored.
      const int64_t qty = Pick(1, 4), price = Pick(1, 60) * 50;  // price in cents
      // About one line in three has a discount of up to 1.00, which can exceed a line of 0.50. It
      // is therefore capped at the gross wherever it is used: one unit at 50 with a discount of 80
      // takes off 50 and leaves a total of 0.
      const int64_t discount = Pick(0, 2) == 0 ? Pick(1, 100) : 0;
      const int64_t gross = qty * price;
      // Tax is worked out on the amount after the discount. A net of 8 cents or less rounds to no
      // tax, and the line then carries no tax code either.
      const int64_t gst = tax && Pick(0, 1) == 0 ? Tax(gross - std::min(discount, gross)) : 0;
      TDocumentLine l;
      const int item = Pick(0, 3);
      // Half of the lines use Item, a quarter Item2 and a quarter Service.
      l.Item = item == 0 ? w_.Service : (item == 1 ? w_.Item2 : w_.Item);
      // With two accounts to choose from, a document of three lines always has at least two lines
      // on the same account.
      l.Account = accounts[static_cast<size_t>(Pick(0, static_cast<int>(accounts.size()) - 1))];
      // Quantities are held in the same fixed-point type as money, so 3 units are written as
      // Cents(300).
      l.Qty = Cents(qty * 100);
      l.UnitPrice = Cents(price);
      l.TypedDiscount = Cents(std::min(discount, gross));
      l.Discount = l.TypedDiscount;
      l.Tax = Cents(gst);
      l.TaxCode = gst > 0 ? w_.Tax : 0;
      l.Total = Cents(gross - std::min(discount, gross) + gst);
      l.InvoiceRef = invoiceRef;
      lines.push_back(l);
    }
    return lines;
  }

  void DebtorDocument(TDocumentKind kind) {
    TDocument doc;
    doc.Kind = kind;
    doc.Party = Pick(0, 1) == 0 ? w_.Debtor : w_.Debtor2;
    doc.Date = Date();
    doc.OtherRef = Pick(0, 1) == 0 ? "PO-" + std::to_string(Pick(1, 99)) : std::string();
    std::string ref;
    const char* header = "sales";
    const char* lines = "salesdet";
    std::string prefix = "INV";
    if (kind == TDocumentKind::DebtorInvoice) {
      doc.Batch = w_.InvoiceBatch;
      // One invoice in five is a cash sale. It is kept out of debtorInvoices_ below, so no receipt
      // or note is applied to it.
      doc.CashSale = Pick(0, 4) == 0;
    } else {
      const bool credit = kind == TDocumentKind::DebtorCreditNote;
      header = credit ? "arcn" : "ardn";
      lines = credit ? "arcn2" : "ardn2";
      prefix = credit ? "CN" : "DN";
      doc.Batch = IntOf("select record from batch where module=:m",
                        {{"m", Variant(std::string(credit ? "DC" : "DD"))}});
      // An invoice of the party, or one that is not in the ledger.
      ref = "INV-OLD";
      // Each invoice of the party replaces the reference with a chance of one half, so later
      // invoices are favoured. With two of them the last is taken half the time, the first a
      // quarter, and INV-OLD remains for the other quarter.
      for (const TOpenInvoice& inv : debtorInvoices_) {
        if (inv.Party == doc.Party && Pick(0, 1) == 0) ref = inv.Number;
      }
    }
    doc.Number = Number(prefix);
    doc.Lines = Lines({w_.Sales, w_.Sales2}, true, ref);
    // The sum of the line totals in cents. Value counts hundredths of a cent, hence the division:
    // 9.54 is held as 95400 and gives 954.
    const int64_t sum = [&] {
      int64_t s = 0;
      for (const TDocumentLine& l : doc.Lines) s += l.Total.Value / 100;
      return s;
    }();
    // The header discount is at most 2.00 and is given only when the lines come to more than that,
    // so it stays below their sum.
    if (Pick(0, 2) == 0 && sum > 200) doc.HeaderDiscount = Cents(Pick(1, 200));
    WriteDocument(w_, doc, header, lines);
    PostSavedDocument(doc);
    // The invoice is remembered only after it has been posted, with the net from DocumentTotals,
    // which is the limit for one receipt.
    if (kind == TDocumentKind::DebtorInvoice && !doc.CashSale) {
      debtorInvoices_.push_back({doc.Party, doc.Number, doc.Date, DocumentTotals(doc).Net.Value / 100});
    }
  }

  // Follows DebtorDocument, but with purchase and expense accounts, one cash purchase in six, and
  // neither a header discount nor an other reference.
  void CreditorDocument(TDocumentKind kind) {
    TDocument doc;
    doc.Kind = kind;
    doc.Party = Pick(0, 1) == 0 ? w_.Creditor : w_.Creditor2;
    doc.Date = Date();
    const char* header = "apinv";
    const char* lines = "apinv2";
    std::string prefix = "PI";
    std::string ref;
    if (kind == TDocumentKind::CreditorInvoice) {
      doc.Batch = IntOf("select record from batch where module='CI'");
      doc.CashSale = Pick(0, 5) == 0;
    } else {
      const bool credit = kind == TDocumentKind::CreditorCreditNote;
      header = credit ? "apcn" : "apdn";
      lines = credit ? "apcn2" : "apdn2";
      prefix = credit ? "PCN" : "PDN";
      doc.Batch = IntOf("select record from batch where module=:m",
                        {{"m", Variant(std::string(credit ? "CC" : "CD"))}});
      ref = "PI-OLD";
      // The same choice as for debtors: later invoices of the party are favoured, and PI-OLD
      // remains when none is picked.
      for (const TOpenInvoice& inv : creditorInvoices_) {
        if (inv.Party == doc.Party && Pick(0, 1) == 0) ref = inv.Number;
      }
    }
    doc.Number = Number(prefix);
    doc.Lines = Lines({w_.Purchases, w_.Expense}, true, ref);
    WriteDocument(w_, doc, header, lines);
    PostSavedDocument(doc);
    if (kind == TDocumentKind::CreditorInvoice && !doc.CashSale) {
      creditorInvoices_.push_back({doc.Party, doc.Number, doc.Date, DocumentTotals(doc).Net.Value / 100});
    }
  }

  // A warranty-claim bill, posted when its number is assigned as the billing manager posts it.
  void WarrantyBill() {
    TDocument doc;
    doc.Kind = TDocumentKind::WarrantyBill;
    doc.Party = w_.Debtor2;
    doc.Date = Date();
    // One bill in four stays without a number. It is written to the tables but not posted, so a
    // rebuild meets a source that has no ledger rows.
    const bool assigned = Pick(0, 3) != 0;
    doc.Number = assigned ? Number("WC") : std::string();
    doc.Lines = Lines({w_.Sales}, false, "");
    // The items drawn by Lines are replaced before the bill is written, so warranty bills always
    // use the service item.
    for (TDocumentLine& l : doc.Lines) l.Item = w_.Service;
    WriteDocument(w_, doc, "wcbill", "wcbill2", assigned);
    if (!assigned) return;
    InCompanyTransaction(DocumentPostingTables(), [&] {
      // The bill is loaded back from its tables, so what is posted is what was stored and not the
      // document in memory. Nothing is posted if it cannot be loaded.
      if (std::optional<TDocument> stored = LoadDocument(TDocumentKind::WarrantyBill, doc.Record)) {
        PostDocument(*stored);
      }
    });
  }

  std::string Description() {
    // A quarter of the descriptions are empty, a quarter are long with a line break inside, and
    // the rest are short.
    switch (Pick(0, 3)) {
      case 0: return {};
      case 1: return "Settlement\r\nof the account of the month of March, part " + std::to_string(Pick(1, 9));
      default: return "Line " + std::to_string(Pick(1, 99));
    }
  }

  // Writes one GL transaction and returns its record. The lines are taken by value because missing
  // descriptions are filled in here. The caller must pass lines that balance, tax included.
  int32_t Gl(const std::string& prefix, std::vector<TGlLine> lines) {
    TGlTransaction tx;
    tx.Trantype = "JV";
    tx.Date = Date();
    tx.Number = Number(prefix);
    tx.Desc = "Entry " + tx.Number;
    tx.User = CurrentUserRecord;
    tx.Batch = w_.GlBatch;
    for (TGlLine& l : lines) {
      // The drawn text can itself be empty, so lines without a description still reach the
      // posting.
      if (l.Desc.empty()) l.Desc = Description();
    }
    tx.Lines = std::move(lines);
    int32_t record = 0;
    InCompanyTransaction(GlWriteTables(), [&] { record = WriteGlTransaction(tx).Record; });
    // Asset lines post their asset rows as the asset transactions do.
    for (const TGlLine& l : tx.Lines) {
      // Only lines that name an asset get an asset row, and lines on the depreciation account are
      // passed over. The loop runs after the write because the asset row carries the transaction's
      // record.
      if (l.AssetRecord < 1 || l.Account == w_.Depreciation) continue;
      PostAssetLedger({Variant(l.AssetRecord), Variant(l.AssetTranRecord), Variant::FromDate(tx.Date),
                       Variant(tx.Number), Variant(tx.AddRef), Variant(l.Desc),
                       Variant(tx.Desc.empty() ? l.Desc : tx.Desc), Variant(l.Debit - l.Credit),
                       Variant(std::string("GLTRAN")), Variant(record), Variant(int32_t{-1}), Variant(false)});
    }
    return record;
  }

  // A receipt applied to one open debtors' invoice (or, with none, a cash receipt).
  void Receipt() {
    // When the shuffled order puts a receipt before the first open invoice, a journal takes its
    // place.
    if (debtorInvoices_.empty()) return Journal();
    const TOpenInvoice& inv =
        debtorInvoices_[static_cast<size_t>(Pick(0, static_cast<int>(debtorInvoices_.size()) - 1))];
    // The invoice stays in the list with its full net, so several receipts can fall on it and
    // together exceed it. The lower bound of 1 keeps the range valid for an invoice whose net is
    // 0.
    const int64_t amount = Pick(1, static_cast<int>(std::max<int64_t>(1, inv.Net)));
    TGlLine bank{.Account = w_.Bank, .Debit = Cents(amount)};
    TGlLine control{.Account = w_.Dl, .Credit = Cents(amount)};
    // The invoice amount is positive and the applied amount negative. A receipt of 4.00 on an
    // invoice of 9.54 debits the bank 4.00, credits the control account 4.00 and applies -4.00 to
    // 9.54.
    control.Applications = {{.Side = TPartySide::Debtors, .Party = inv.Party, .InvoiceRef = inv.Number,
                             .InvoiceDate = inv.Date, .InvoiceAmount = Cents(inv.Net), .Amount = Cents(-amount)}};
    Gl("OR", {bank, control});
  }

  // A payment applied to one open creditors' invoice.
  void Payment() {
    if (creditorInvoices_.empty()) return Journal();
    const TOpenInvoice& inv =
        creditorInvoices_[static_cast<size_t>(Pick(0, static_cast<int>(creditorInvoices_.size()) - 1))];
    const int64_t amount = Pick(1, static_cast<int>(std::max<int64_t>(1, inv.Net)));
    TGlLine control{.Account = w_.Cl, .Debit = Cents(amount)};
    // The signs are the reverse of a receipt's: paying 5.00 on an invoice of 20.00 applies 5.00 to
    // -20.00.
    control.Applications = {{.Side = TPartySide::Creditors, .Party = inv.Party, .InvoiceRef = inv.Number,
                             .InvoiceDate = inv.Date, .InvoiceAmount = Cents(-inv.Net), .Amount = Cents(amount)}};
    Gl("PV", {control, {.Account = w_.Bank, .Credit = Cents(amount)}});
  }

  // An expense with GST, sometimes a tax-only line beside it.
  void Journal() {
    // An amount of 100.00 has 6.00 tax, so the bank is credited 106.00. With a tax-only line of
    // 0.50 beside it the credit becomes 106.50, which keeps the entry in balance.
    const int64_t amount = Pick(100, 50000);
    const int64_t gst = Tax(amount);
    std::vector<TGlLine> lines = {
        {.Account = w_.Expense, .Debit = Cents(amount), .TaxCode = w_.Tax, .TaxDebit = Cents(gst)}};
    int64_t total = amount + gst;
    if (Pick(0, 2) == 0) {
      const int64_t extra = Pick(1, 500);
      // The line has tax but no debit or credit amount of its own, so IsDebit states its side.
      lines.push_back({.Account = w_.Expense, .TaxCode = w_.Tax, .TaxDebit = Cents(extra), .IsDebit = true});
      total += extra;
    }
    lines.push_back({.Account = w_.Bank, .Credit = Cents(total)});
    Gl("JV", lines);
  }

  void OpeningStock(int32_t item) {
    // The source row in stokob and the movement posted below are made from the same figures and
    // must stay alike, because a rebuild has only the source to go by. Ten units at 1.50 give a
    // net of 15.00 in both.
    const int64_t qty = Pick(5, 30), unit = Pick(50, 400);
    Exec("insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt) values (:s, :d, 'OB1', "
         "'Opening', :q, :u, :n)",
         {{"s", Variant(item)}, {"d", Variant::FromDate(Day(1))}, {"q", Variant(Cents(qty * 100))},
          {"u", Variant(Cents(unit))}, {"n", Variant(Cents(qty * unit))}});
    PostOpeningStockLine({.Item = item, .Date = Day(1), .Ref = "OB1", .Desc = "Opening", .Qty = Cents(qty * 100),
                          .UnitAmt = Cents(unit), .NetAmt = Cents(qty * unit)});
  }

  void Adjustment() {
    const int32_t batch = IntOf("select record from batch where module='SA'");
    const TDateTime date = Date();
    const std::string number = Number("SA");
    Exec("insert into stokadj (date, tranno, \"desc\", cancelled, batchrecno) values (:d, :no, 'Count', False, :b)",
         {{"d", Variant::FromDate(date)}, {"no", Variant(number)}, {"b", Variant(batch)}});
    // Read before the lines are inserted, as they and their movements refer to it.
    const int32_t adj = LastAutoIncRecord("stokadj");
    // The first adjustment has a line of each kind.
    const bool first = !adjusted_;
    adjusted_ = true;
    const int n = first ? 3 : Pick(1, 2);
    for (int i = 0; i < n; ++i) {
      const int kind = first ? i : Pick(0, 2);
      const int32_t item = Pick(0, 1) == 0 ? w_.Item : w_.Item2;
      const int qty = Pick(1, 5);
      // Only an increase brings a cost with it; decreases and write-offs are entered with a unit
      // and net amount of zero.
      const int unit = kind == 0 ? Pick(50, 500) : 0;
      Exec("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt, isincqty, isdecqty, iswriteoff) "
           "values (:t, :s, :q, :u, :n, :i, :dq, :w)",
           {{"t", Variant(adj)}, {"s", Variant(item)}, {"q", Variant(qty)}, {"u", Variant(Cents(unit))},
            {"n", Variant(Cents(int64_t{unit} * qty))}, {"i", Variant(kind == 0)}, {"dq", Variant(kind == 1)},
            {"w", Variant(kind == 2)}});
      // The movement takes its figures as doubles, while the row above stores them as currency: 3
      // units at 250 cents are 2.5 and 7.5 here. The line's record is asked for directly after its
      // insert.
      PostAdjustmentMovement({.Item = item, .Date = date, .Ref = number, .Desc = "Count",
                              .Qty = static_cast<double>(qty), .UnitAmt = unit / 100.0, .NetAmt = unit * qty / 100.0,
                              .IsIncQty = kind == 0, .IsDecQty = kind == 1, .IsWriteOff = kind == 2, .Tranrecno = adj,
                              .Tranrecno2 = LastAutoIncRecord("stokadj2"), .Batch = batch});
    }
  }

  // An expense-claim payment: numbered ones post, as the billing manager's assignment posts them.
  void ExpensePayment() {
    // One claim in four has no number and is stored without being posted. Number is not called for
    // it, so the serial does not move.
    const bool assigned = Pick(0, 3) != 0;
    const int64_t amount = Pick(100, 20000);
    Exec("insert into expay (trantype, trandate, tranno, \"desc\", amt, trannoassigned, cancelled) values ('EPV', :d, "
         ":no, 'Claims', :a, :as, False)",
         {{"d", Variant::FromDate(Date())}, {"no", Variant(assigned ? Number("EP") : std::string())},
          {"a", Variant(Cents(amount))}, {"as", Variant(assigned)}});
    const int32_t record = LastAutoIncRecord("expay");
    // Two lines of the same amount, the expense in debit and the bank in credit, so the payment
    // balances.
    for (const auto& [account, debit, credit] :
         std::vector<std::tuple<int32_t, int64_t, int64_t>>{{w_.Expense, amount, 0}, {w_.Bank, 0, amount}}) {
      Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:g, :a, :ds, :dr, :cr)",
           {{"g", Variant(record)}, {"a", Variant(account)}, {"ds", Variant(Description())},
            {"dr", Variant(Cents(debit))}, {"cr", Variant(Cents(credit))}});
    }
    // Posting gets nothing but the record, so the header and both lines must be in the tables by
    // now.
    if (assigned) InCompanyTransaction(ExpensePaymentPostingTables(), [&] { PostExpensePayment(record); });
  }

  void AssetPurchase() {
    // At most two assets are bought; after that a journal is posted instead.
    if (w_.Assets.size() >= 2) return Journal();
    const std::string code = "PC" + std::to_string(w_.Assets.size() + 1);
    Exec("insert into asset (catrecno, code, name, pdate, keyindate, nomonth) values (:c, :code, 'Computer', :d, :d, "
         "36)",
         {{"c", Variant(w_.Category)}, {"code", Variant(code)}, {"d", Variant::FromDate(Day(1))}});
    const int32_t asset = IntOf("select record from asset where code=:c", {{"c", Variant(code)}});
    w_.Assets.push_back(asset);
    const int64_t cost = Pick(100, 5000) * 100;
    // The asset and its transaction type on the debit line make Gl write the asset ledger row as
    // well. The cost is a whole amount between 100.00 and 5000.00.
    Gl("JV", {{.Account = w_.Asset, .Debit = Cents(cost), .AssetRecord = asset, .AssetTranRecord = w_.NewType},
              {.Account = w_.Bank, .Credit = Cents(cost)}});
  }

  TRandomWorld& w_;
  std::mt19937 rng_;
  int serial_ = 0;
  bool adjusted_ = false;
  std::vector<TOpenInvoice> debtorInvoices_, creditorInvoices_;
};

// Damage: random rows of every ledger deleted, rows added, remaining amounts, quantities and
// costs changed. Opening-balance and external rows are left alone (a rebuild keeps them).
inline void DamageAtRandom(uint32_t seed, const TRandomWorld& w) {
  // The damage has a generator of its own, so it can be varied while the sources stay the same.
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct TTable {
    const char* Name;
    // An SQL condition that is placed inside "where not (...)" below.
    const char* Kept;  // rows not touched
  };
  for (const TTable& t : {TTable{"gledger", "ob or trantype like 'X%'"}, TTable{"arledger", "trantype='OB'"},
                          TTable{"apledger", "trantype='OB'"}, TTable{"stokmove", "trantype='STRCT'"},
                          TTable{"aledger", "ob"}}) {
    std::vector<int32_t> records;
    auto q = NewQuery();
    // The order by gives the shuffle a fixed starting order, so the same seed on the same data
    // deletes the same rows.
    SetQuerySql(*q, std::string("select record from ") + t.Name + " where not (" + t.Kept + ") order by record");
    for (q->Open(); !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
    std::shuffle(records.begin(), records.end(), rng);
    // At least one row goes and at most a quarter of them: with 10 rows one or two, with 3 rows
    // exactly one. An empty table loses none.
    const size_t gone =
        records.empty() ? 0 : static_cast<size_t>(pick(1, std::max(1, static_cast<int>(records.size()) / 4)));
    for (size_t i = 0; i < gone && i < records.size(); ++i) {
      Exec(std::string("delete from ") + t.Name + " where record=:r", {{"r", Variant(records[i])}});
    }
  }
  // The false rows are added after the deletions, so none of them can be deleted again.
  AddGlRow(w.Sales, pick(1, 99999), 0, "INV", pick(1, 500));
  AddGlRow(w.Bank, 0, pick(1, 99999), "GLTRAN", pick(1, 500));
  // The reference BOGUS cannot match a number made by TRandomSources, because those have a prefix,
  // a hyphen and a serial.
  Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno) values (:p, :d, "
       "'BOGUS', 5, 5, 'ARINV', 99)",
       {{"p", Variant(w.Debtor)}, {"d", Variant::FromDate(Day(3))}});
  // Creditors' invoices are negative in their ledger, so this one has -5 where the debtor's has 5.
  Exec("insert into apledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno) values (:p, :d, "
       "'BOGUS', -5, -5, 'APINV', 99)",
       {{"p", Variant(w.Creditor)}, {"d", Variant::FromDate(Day(3))}});
  Exec("insert into stokmove (stkrecno, trandate, ref, qty, isin, ob, trantype) values (:s, :d, 'X1', 3, True, False, "
       "'INV')",
       {{"s", Variant(w.Item)}, {"d", Variant::FromDate(Day(4))}});
  // Shifts the remaining amount of all the debtor's rows by the same sum, including the row just
  // added.
  Exec("update arledger set \"left\"=\"left\"+:x where arprecno=:p",
       {{"x", Variant(pick(1, 999))}, {"p", Variant(w.Debtor)}});
  Exec("update apledger set \"left\"=0");
  // Changes every item at once: the quantities rise by one common figure and all current costs
  // become the same number from 1 to 9.
  Exec("update stokdat set qtyonhand=qtyonhand+:q, currcost=:c",
       {{"q", Variant(pick(1, 50))}, {"c", Variant(pick(1, 9))}});
}

}  // namespace tb::testing_maintenance
