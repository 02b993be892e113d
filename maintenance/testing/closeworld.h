// A company for the year-end closing's tests: the sound company of the validation's tests with its
// first fiscal month April and its current year 2025 (so a year closes on 31/03/2026), its
// documents and GL transactions written and posted as their saves do, and a random set of them
// for the invariant tests. Also the balances a closing must keep. Not part of the product.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/posting/document.h"
#include "app/posting/glwrite.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "maintenance/testing/validworld.h"
#include "platform/db/field.h"

namespace tb::testing_maintenance {

inline TDateTime ClosingDay() { return EncodeDate(2026, 3, 31); }

struct TCloseWorld : TWorld {
  int32_t Purchases = 0, Expense = 0, Item2 = 0, Debtor2 = 0, Creditor2 = 0;
  int32_t CreditorBatch = 0;
};

// A document: its header and lines written as the save writes them, then posted as the save posts
// them (the typed document with the accounts resolved from the company).
inline int32_t AddDocument(const TWorld& w, TDocument doc, const std::string& header, const std::string& lines) {
  const bool debtors = DocumentKindRule(doc.Kind).Side == TPartySide::Debtors;
  Exec("insert into " + header +
           " (arprecno, invno, date, othrref, ctrlrecno, discamt, cdiscamt, htaxamt, taxrecno, netamt, "
           "cancelled, batchrecno, payrecno, sprecno) values (:p, :no, :d, :o, :c, :h, 0, 0, 0, :net, False, :b, "
           ":pay, :sp)",
       {{"p", Variant(doc.Party)}, {"c", Variant(debtors ? w.Dl : w.Cl)}, {"no", Variant(doc.Number)},
        {"d", Variant::FromDate(doc.Date)}, {"o", Variant(doc.OtherRef)}, {"h", Variant(doc.HeaderDiscount)},
        {"net", Variant(DocumentTotals(doc).Net)}, {"b", Variant(doc.Batch)},
        {"pay", Variant(IntOf("select record from paytype where code='CASH'"))},
        {"sp", Variant(IntOf("select record from sp where code='S1'"))}});
  doc.Record = LastAutoIncRecord(header);
  for (TDocumentLine& l : doc.Lines) {
    Exec("insert into " + lines +
             " (salerecno, stkrecno, glrecno, qty, unitp, discamt, cdiscamt, taxamt, taxrecno, total, "
             "invno, maindesc, adddesc) values (:s, :k, :g, :q, :u, 0, :cd, :t, :tc, :tot, :inv, 'Item', 'Item')",
         {{"s", Variant(doc.Record)}, {"k", Variant(l.Item)}, {"g", Variant(l.Account)}, {"q", Variant(l.Qty)},
          {"u", Variant(l.UnitPrice)}, {"cd", Variant(l.Discount)}, {"t", Variant(l.Tax)},
          {"tc", Variant(l.TaxCode)}, {"tot", Variant(l.Total)}, {"inv", Variant(l.InvoiceRef)}});
    l.Record = LastAutoIncRecord(lines);
  }
  doc.PartyName = TextOf(std::string("select arpname from ") + (debtors ? "ardata" : "apdata") + " where record=:n",
                         {{"n", Variant(doc.Party)}});
  doc.User = CurrentUserRecord;
  ResolveDocumentAccounts(doc);
  PostDocument(doc);
  return doc.Record;
}

// A GL transaction through the writer the GL transaction save uses.
inline int32_t AddGl(const TWorld& w, const std::string& number, TDateTime date, std::vector<TGlLine> lines) {
  TGlTransaction tx;
  tx.Trantype = "JV";
  tx.Date = date;
  tx.Number = number;
  tx.Desc = "Entry " + number;
  tx.User = CurrentUserRecord;
  tx.Batch = w.GlBatch;
  tx.Lines = std::move(lines);
  int32_t record = 0;
  InCompanyTransaction(GlWriteTables(), [&] { record = WriteGlTransaction(tx).Record; });
  return record;
}

// The sound company emptied of its postings, with the closing's preferences, a second item,
// debtor and creditor, and opening stock of 100 at 2.00 for each item on 01/04/2025.
inline TCloseWorld MakeClosingCompany() {
  TCloseWorld w;
  static_cast<TWorld&>(w) = MakeSoundCompany();
  for (const char* table : {"sales", "salesdet", "gltran", "gltran2", "gledger", "arledger", "apledger",
                            "stokmove", "stokob", "arpgl", "cwlog"}) {
    Exec(std::string("delete from ") + table);
  }
  Exec("update stokdat set qtyonhand=0");
  w.Purchases = AddAccount("600-000", "PL");
  w.Expense = AddAccount("610-000", "PL");
  Exec("update prefer set defdrctrl=:dl, defcrctrl=:cl, defsales=:s, defpurchases=:p, defdiscallowed=:e, "
       "defdiscrcv=:e, defroundingadj=:e, defcashsale=:b, defcashpur=:b, defrcvbank=:b, defpaybank=:b, "
       "postnetsales=False, stkcostmethod='FIFO', fiscalmonth1=4, currentyear=2025, entrydate1=:e1, "
       "entrydate2=:e2",
       {{"dl", Variant(w.Dl)}, {"cl", Variant(w.Cl)}, {"s", Variant(w.Sales)}, {"p", Variant(w.Purchases)},
        {"e", Variant(w.Expense)}, {"b", Variant(w.Bank)}, {"e1", Variant::FromDate(EncodeDate(2025, 4, 1))},
        {"e2", Variant::FromDate(EncodeDate(2027, 3, 31))}});
  Exec("update batch set startdate=:a, enddate=:b",
       {{"a", Variant::FromDate(EncodeDate(2023, 1, 1))}, {"b", Variant::FromDate(EncodeDate(2027, 12, 31))}});
  w.CreditorBatch = IntOf("select record from batch where module='CI'");
  w.Item2 = testing_posting::AddItem("ITEM2");
  Exec("insert into ardata (arpcode, arpname) values ('D002', 'KEDAI RUNCIT')");
  w.Debtor2 = IntOf("select record from ardata where arpcode='D002'");
  Exec("insert into apdata (arpcode, arpname) values ('C002', 'PEMBEKAL JAYA')");
  w.Creditor2 = IntOf("select record from apdata where arpcode='C002'");
  for (int32_t item : {w.Item, w.Item2}) {
    Exec("insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt) values (:s, :d, 'OB1', "
         "'Opening', 100, 2, 200)",
         {{"s", Variant(item)}, {"d", Variant::FromDate(EncodeDate(2025, 4, 1))}});
    PostOpeningStockLine({.Item = item, .Date = EncodeDate(2025, 4, 1), .Ref = "OB1", .Desc = "Opening",
                          .Qty = Cents(10000), .UnitAmt = Cents(200), .NetAmt = Cents(20000)});
  }
  return w;
}

// Random debtors' and creditors' invoices (bought at the opening cost, so every cost stays 2.00)
// and journals between the bank and the profit and loss accounts, dated from 02/04/2025 to
// 30/06/2026: most in the year that closes on 31/03/2026, some after it.
inline void AddRandomSources(const TCloseWorld& w, uint32_t seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const TDateTime first = EncodeDate(2025, 4, 2);
  const int span = static_cast<int>(EncodeDate(2026, 6, 30) - first);
  for (int i = 0; i < count; ++i) {
    const TDateTime date = first + pick(0, span);
    const std::string number = std::to_string(i + 1);
    switch (pick(0, 2)) {
      case 0: {
        TDocument doc;
        doc.Kind = TDocumentKind::DebtorInvoice;
        doc.Number = "INV-" + number;
        doc.Party = pick(0, 1) == 0 ? w.Debtor : w.Debtor2;
        doc.Date = date;
        doc.Batch = w.InvoiceBatch;
        const int64_t qty = pick(1, 3), price = pick(3, 40);
        doc.Lines = {{.Item = pick(0, 1) == 0 ? w.Item : w.Item2, .Account = w.Sales, .Qty = Cents(qty * 100),
                      .UnitPrice = Cents(price * 100), .Total = Cents(qty * price * 100)}};
        AddDocument(w, doc, "sales", "salesdet");
        break;
      }
      case 1: {
        TDocument doc;
        doc.Kind = TDocumentKind::CreditorInvoice;
        doc.Number = "PI-" + number;
        doc.Party = pick(0, 1) == 0 ? w.Creditor : w.Creditor2;
        doc.Date = date;
        doc.Batch = w.CreditorBatch;
        const int64_t qty = pick(1, 5);
        doc.Lines = {{.Item = pick(0, 1) == 0 ? w.Item : w.Item2, .Account = w.Purchases, .Qty = Cents(qty * 100),
                      .UnitPrice = Cents(200), .Total = Cents(qty * 200)}};
        AddDocument(w, doc, "apinv", "apinv2");
        break;
      }
      default: {
        const int64_t amount = pick(100, 90000);  // cents
        const int32_t other = pick(0, 1) == 0 ? w.Sales : w.Expense;
        AddGl(w, "JV-" + number, date,
              {{.Account = w.Bank, .Debit = Cents(amount)}, {.Account = other, .Credit = Cents(amount)}});
        break;
      }
    }
  }
}

// The sums a closing must keep, by record.
struct TBooks {
  std::map<int32_t, Currency> Accounts;     // every row
  std::map<int32_t, Currency> AccountsToD;  // rows dated up to the closing date
  std::map<int32_t, Currency> Parties;      // debtors' and creditors' ledgers (creditors negated records)
  std::map<int32_t, Currency> Qty, Value, OnHand;
};

inline TBooks BooksOf(TDateTime closing) {
  TBooks b;
  auto each = [](const std::string& sql, const TSqlArgs& args, auto fn) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    for (q->Open(); !q->Eof(); q->Next()) fn(*q);
  };
  each("select glrecno, trandate, debit, credit from gledger", {}, [&](TTabraQuery& q) {
    const int32_t a = q.FieldByName("glrecno")->AsInteger();
    const Currency net = q.FieldByName("debit")->AsCurrency() - q.FieldByName("credit")->AsCurrency();
    b.Accounts[a] += net;
    if (q.FieldByName("trandate")->AsDateTime() <= closing) b.AccountsToD[a] += net;
  });
  each("select arprecno, debit from arledger", {}, [&](TTabraQuery& q) {
    b.Parties[q.FieldByName("arprecno")->AsInteger()] += q.FieldByName("debit")->AsCurrency();
  });
  each("select arprecno, debit from apledger", {}, [&](TTabraQuery& q) {
    b.Parties[-q.FieldByName("arprecno")->AsInteger()] += q.FieldByName("debit")->AsCurrency();
  });
  each("select stkrecno, qty, netamt, isin from stokmove", {}, [&](TTabraQuery& q) {
    const int32_t item = q.FieldByName("stkrecno")->AsInteger();
    const bool in = q.FieldByName("isin")->AsBoolean();
    b.Qty[item] += in ? q.FieldByName("qty")->AsCurrency() : -q.FieldByName("qty")->AsCurrency();
    b.Value[item] += in ? q.FieldByName("netamt")->AsCurrency() : -q.FieldByName("netamt")->AsCurrency();
  });
  each("select record, qtyonhand from stokdat", {}, [&](TTabraQuery& q) {
    b.OnHand[q.FieldByName("record")->AsInteger()] = q.FieldByName("qtyonhand")->AsCurrency();
  });
  // Zero sums say nothing: an account or party may lose its rows to a closing.
  for (auto* m : {&b.Accounts, &b.AccountsToD, &b.Parties, &b.Qty, &b.Value}) {
    std::erase_if(*m, [](const auto& kv) { return kv.second == Currency{}; });
  }
  return b;
}

}  // namespace tb::testing_maintenance
