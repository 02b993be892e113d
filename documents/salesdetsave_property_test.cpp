// Random sequences of document saves (add and change of every posting kind), cancels, uncancels
// and deletes, with the ledgers' invariants checked after every step. The seed is fixed (set
// TB_PROPERTY_SEED to try another) and printed with any failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "app/posting/arappost.h"
#include "documents/doccancel.h"
#include "documents/salesdetsave.h"
#include "documents/testing/saleworld.h"

namespace tb::documents {
namespace {

using Id = TDocKindId;

// Keeps a model of the saved documents beside the database: each operation below draws its choices
// from one generator, calls the production routine and then updates docs_. Check rebuilds the
// expected ledgers from that model alone. An operation that changes the database without updating
// docs_ would therefore show up as a false failure.
class SalesdetPropertyTest : public testing_documents::TSaleWorldTest {
 protected:
  // Input holds what the last successful save was given, so Check can take its amounts as posted.
  // Cancelled is set once and not cleared again, not even by Uncancel.
  struct TDoc {
    Id Kind;
    TSalesdetSaveInput Input;
    TSalesdetSaveResult Saved;
    bool Cancelled = false;
  };

  std::mt19937 rng_;
  // Any hands out pointers into this vector, so they must not be kept across a push_back or an
  // erase.
  std::vector<TDoc> docs_;
  // A member rather than a loop variable because it also makes document numbers unique: step 12
  // yields "S12" for an added document and "R12" for a renumbered one.
  int step_ = 0;

  // The range is 0 to n - 1, so n must be at least 1; callers picking from a list return early or
  // take another path when it is empty.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  static bool Debtors(Id id) { return DocKind(id).DebtorSide; }
  static bool Typed(Id id) { return id == Id::CreditorInvoice || id == Id::CreditorCredit; }
  static bool Note(Id id) {
    return id == Id::DebtorCredit || id == Id::DebtorDebit || id == Id::CreditorCredit || id == Id::CreditorDebit;
  }

  // An invoice number of the side for a note's line: mostly one that exists.
  std::string InvoiceRef(bool debtors) {
    std::vector<std::string> numbers;
    for (const TDoc& d : docs_) {
      if ((d.Kind == Id::DebtorInvoice && debtors) || (d.Kind == Id::CreditorInvoice && !debtors)) {
        numbers.push_back(d.Saved.Number);
      }
    }
    // With no invoice on that side yet, the first test decides and no chance is drawn. The "OLD0"
    // to "OLD2" references name invoices that docs_ does not hold, so notes against unknown
    // invoices are covered too. Cancelled invoices stay among the candidates.
    if (numbers.empty() || Chance(15)) return "OLD" + std::to_string(Pick(3));
    return numbers[static_cast<size_t>(Pick(static_cast<int>(numbers.size())))];
  }

  // Redraws party, lines, discounts, tax and flags but leaves the number, mode and record alone,
  // which lets Add and Change share it. Retotal has to come last, because Check compares the
  // ledgers with the Net of this input.
  void Fill(TSalesdetSaveInput& in, Id id) {
    const bool debtors = Debtors(id);
    in.Header.PartyCode = debtors ? (Chance(50) ? "D001" : "D002") : (Chance(50) ? "C001" : "C002");
    in.Lines.clear();
    const int lines = 1 + Pick(3);
    const std::vector<int32_t> items = {items_[0], items_[1], items_[2], bangItem_, nonStock_};
    for (int i = 0; i < lines; ++i) {
      TLineSpec s;
      s.Item = items[static_cast<size_t>(Pick(static_cast<int>(items.size())))];
      s.Account = Chance(50) ? sales_ : (debtors ? otherSales_ : purchases_);
      s.Qty = Currency::FromInt(1 + Pick(5));
      s.UnitPrice = Currency::FromRaw((100 + Pick(20000)) * 100);  // 1.00 to 200.99
      s.DiscPercent = Chance(30) ? Currency::FromInt(10) : Currency{};
      s.TaxCode = Chance(60) ? (debtors ? sr_ : tx_) : 0;
      if (Note(id)) s.InvoiceRef = InvoiceRef(debtors);
      in.Lines.push_back(LineOf(s));
    }
    // A discount of 1.00 to 5.00 can exceed a single cheap line, for example 1.00 less 5.00, which
    // is how a negative invoice arises.
    in.HeaderDiscount = Chance(25) ? Currency::FromInt(1 + Pick(5)) : Currency{};
    in.Header.DiscountAmount = in.HeaderDiscount;
    // The draw gives 0.00 to 2.99. A drawn zero counts as no header tax, so the tax code on the
    // next line is set from the amount and not from the chance.
    in.HeaderTax = Chance(15) ? Currency::FromRaw(Pick(300) * 100) : Currency{};
    in.Header.TaxCode = in.HeaderTax == Currency{} ? 0 : (debtors ? sr_ : tx_);
    // Pick(9) - 4 runs from -4 to 4, so the rounding lies between -0.04 and 0.04.
    in.Rounding = id == Id::DebtorInvoice && Chance(20) ? Currency::FromRaw((Pick(9) - 4) * 100) : Currency{};
    in.Header.CashSale = (id == Id::DebtorInvoice || id == Id::CreditorInvoice) && Chance(15);
    in.Header.Do4Supp = (id == Id::DebtorInvoice || id == Id::Consignment) && Chance(10);
    Retotal(in);
  }

  void Add() {
    // The debtors' invoice is listed twice, giving it two chances in ten, so that notes more often
    // find an invoice to refer to.
    const Id kinds[] = {Id::DebtorInvoice, Id::DebtorInvoice, Id::DebtorCredit, Id::DebtorDebit, Id::CreditorInvoice,
                        Id::CreditorCredit, Id::CreditorDebit, Id::Consignment, Id::Quotation, Id::PurchaseOrder};
    const Id id = kinds[Pick(static_cast<int>(std::size(kinds)))];
    TDoc d{id, DocumentOf(id, Debtors(id) ? "D001" : "C001", {}, Typed(id) ? "S" + std::to_string(step_) : ""), {}};
    Fill(d.Input, id);
    try {
      d.Saved = SaveSalesDocument(d.Input);
    } catch (const ERefusal&) {
      return;  // a negative invoice: refused, nothing written
    }
    // The stored input is turned into a change of the same record, so a later Change saves over
    // this document instead of adding another.
    d.Input.Header.Number = d.Saved.Number;
    d.Input.Mode = TSalesdetMode::Changing;
    d.Input.Record = d.Saved.Record;
    docs_.push_back(std::move(d));
  }

  // Returns null when no document is in the wanted state; otherwise the pointer is good until
  // docs_ next grows or shrinks.
  TDoc* Any(bool cancelled) {
    std::vector<TDoc*> pool;
    for (TDoc& d : docs_) {
      if (d.Cancelled == cancelled) pool.push_back(&d);
    }
    return pool.empty() ? nullptr : pool[static_cast<size_t>(Pick(static_cast<int>(pool.size())))];
  }

  // Works on a copy: if the save is refused, neither Saved nor Input is assigned and the model
  // still matches the database. In three cases out of ten the contents are not redrawn, which
  // tests saving the same document over itself.
  void Change() {
    TDoc* d = Any(false);
    if (d == nullptr) return;
    TSalesdetSaveInput in = d->Input;
    if (Chance(70)) Fill(in, d->Kind);
    if (Chance(20)) in.Header.Number = "R" + std::to_string(step_);
    try {
      d->Saved = SaveSalesDocument(in);
      d->Input = in;
    } catch (const ERefusal&) {
    }
  }

  TDocRow RowOf(const TDoc& d) {
    TDocRow row;
    row.Record = d.Saved.Record;
    row.Number = d.Saved.Number;
    // The party is read from the stored header, because the model holds the party's code and not
    // its record.
    row.Party = Int("select arprecno from " + std::string(DocKind(d.Kind).HeaderTable) + " where record=:n",
                    {{"n", Variant(d.Saved.Record)}});
    row.Facts.Date = EncodeDate(2026, 3, 2);
    return row;
  }

  void Cancel() {
    TDoc* d = Any(false);
    if (d == nullptr) return;
    CancelDocument(DocKind(d->Kind), RowOf(*d), "Manage");
    d->Cancelled = true;
  }
  void Uncancel() {
    TDoc* d = Any(true);
    if (d == nullptr) return;
    // The flag stays set, so the same document may be drawn for uncancelling again.
    UncancelDocument(DocKind(d->Kind), RowOf(*d), "Manage");
    // Still locked with zero amounts: it stays out of the balances and is never changed again.
  }
  void Delete() {
    if (docs_.empty()) return;
    const size_t i = static_cast<size_t>(Pick(static_cast<int>(docs_.size())));
    const TDocKindRow& kind = DocKind(docs_[i].Kind);
    // An invoice whose number is in use is left alone, in the database and in docs_ alike.
    if (InvoiceNumberInUse(kind, RowOf(docs_[i]))) return;
    DeleteDocument(kind, RowOf(docs_[i]), "Manage");
    docs_.erase(docs_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // The invariants of the ledgers.
  void Check() {
    SCOPED_TRACE("step " + std::to_string(step_));
    ASSERT_EQ(GlTotal(), Currency{});
    // Party ledgers against the live documents and the control accounts.
    std::map<std::pair<bool, int32_t>, Currency> expected;
    std::map<int32_t, Currency> qty;
    for (const TDoc& d : docs_) {
      if (d.Cancelled) continue;
      const TDocumentKindRule& rule = DocumentKindRule(PostingKindOf(d.Kind, false));
      const bool debtors = Debtors(d.Kind);
      const int32_t party = debtors ? Debtor(d.Input.Header.PartyCode) : Creditor(d.Input.Header.PartyCode);
      // No party amount is expected for a kind without party rows, for a Do4Supp document, or for
      // a cash sale of a kind with one row per document. Stock is still counted for these below.
      if (rule.PartyRows != TPartyRows::None && !d.Input.Header.Do4Supp &&
          !(rule.PartyRows == TPartyRows::OnePerDocument && d.Input.Header.CashSale)) {
        // The key holds the side as well as the record, so a debtor and a creditor with the same
        // record number stay apart.
        expected[{debtors, party}] += d.Input.Net * Currency::FromInt(rule.Sign);
      }
      if (rule.Stock == TStockFlow::None) continue;
      for (const TSalesLine& l : d.Input.Lines) {
        const int32_t item = l.Item;
        if (item == bangItem_ || item == nonStock_) continue;
        const Currency q = l.Qty;
        // Starting from 100, an outgoing line of 3 and an incoming line of 5 give -3 + 5 = 2, so
        // 102 is expected on hand.
        qty[item] += rule.Stock == TStockFlow::In ? q : -q;
      }
    }
    Currency ar, ap;
    for (bool debtors : {true, false}) {
      for (const char* code : {"1", "2"}) {
        const int32_t party = debtors ? Debtor(std::string("D00") + code) : Creditor(std::string("C00") + code);
        const Currency balance = PartyBalance(debtors, party);
        // Indexing the map yields zero for a party without live documents, so parties that should
        // have no balance are checked as well.
        EXPECT_EQ(balance, expected[std::make_pair(debtors, party)]) << (debtors ? "debtor " : "creditor ") << code;
        (debtors ? ar : ap) += balance;
      }
    }
    EXPECT_EQ(GlBalance(drCtrl_), ar);
    EXPECT_EQ(GlBalance(crCtrl_), ap);
    for (int32_t item : items_) {
      EXPECT_EQ(QtyOnHand(item), Currency::FromInt(100) + qty[item]) << "item " << item;
      // The second check compares the quantity with the movement rows themselves, so a quantity
      // and a movement that drift apart are told from a wrong posting.
      const Currency moved =
          Sum("select sum(qty) from stokmove where stkrecno=:n and isin=True", {{"n", Variant(item)}}) -
          Sum("select sum(qty) from stokmove where stkrecno=:n and isin=False", {{"n", Variant(item)}});
      EXPECT_EQ(QtyOnHand(item), Currency::FromInt(100) + moved) << "item " << item;
    }
    for (int32_t item : {bangItem_, nonStock_}) EXPECT_EQ(QtyOnHand(item), Currency::FromInt(100));
    // What is left of every invoice group is what the recomputation gives.
    for (const char* side : {"arledger", "apledger"}) {
      auto groups = NewQuery();
      SetQuerySql(*groups, std::string("select arprecno, invref, sum(debit), sum(\"left\") from ") + side +
                               " group by arprecno, invref");
      groups->Open();
      for (; !groups->Eof(); groups->Next()) {
        std::vector<TLedgerGroupRow> rows;
        auto q = NewQuery();
        SetQuerySql(*q,
                    std::string("select record, trantype, debit, trandate from ") + side +
                        " where arprecno=:n and invref=:c order by trandate",
                    {{"n", Variant(groups->Fields()[0]->AsInteger())}, {"c", Variant(groups->Fields()[1]->AsString())}});
        q->Open();
        for (; !q->Eof(); q->Next()) {
          rows.push_back({q->Fields()[0]->AsInteger(), q->Fields()[1]->AsString(), q->Fields()[2]->AsCurrency()});
        }
        // The rows go in by date, as the query orders them. When the result names no record,
        // nothing may be left in the group and zero is expected.
        const TInvoiceLeft left = InvoiceLeftOf(rows, std::string(side) == "apledger");
        EXPECT_EQ(groups->Fields()[3]->AsCurrency(), left.Record ? left.Left : Currency{})
            << side << " " << groups->Fields()[1]->AsString();
      }
    }
  }
};

TEST_F(SalesdetPropertyTest, TheLedgersBalanceWhateverTheSequence) {
  const char* env = std::getenv("TB_PROPERTY_SEED");
  // Text that does not start with a number is read by strtoul as 0 and so becomes seed 0.
  const uint32_t seed = env != nullptr ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261215u;
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TB_PROPERTY_SEED)");
  rng_.seed(seed);
  const int steps = 60;
  for (step_ = 0; step_ < steps && !HasFatalFailure(); ++step_) {
    // Out of 100 draws about 45 add, 25 change, 10 cancel, 5 uncancel and 15 delete, so the set of
    // documents tends to grow.
    const int op = Pick(100);
    if (op < 45) Add();
    else if (op < 70) Change();
    else if (op < 80) Cancel();
    else if (op < 85) Uncancel();
    else Delete();
    Check();
    // An EXPECT failure is not fatal and the loop condition would miss it; stopping here keeps
    // later steps from burying the first one that broke.
    if (HasFailure()) break;
  }
  // Cancelling or deleting everything brings every balance back.
  for (TDoc& d : docs_) {
    if (!d.Cancelled && Chance(50)) {
      CancelDocument(DocKind(d.Kind), RowOf(d), "Manage");
      d.Cancelled = true;
    }
  }
  while (!docs_.empty()) {
    const TDoc& d = docs_.back();
    const TDocKindRow& kind = DocKind(d.Kind);
    // A cancelled document is just dropped from the model, its rows staying in the database. An
    // invoice still in use is cancelled instead of deleted. The reference d ends with pop_back, so
    // it must not be used after it.
    if (d.Cancelled || InvoiceNumberInUse(kind, RowOf(d))) {
      if (!d.Cancelled) CancelDocument(kind, RowOf(d), "Manage");
      docs_.pop_back();
      continue;
    }
    DeleteDocument(kind, RowOf(d), "Manage");
    docs_.pop_back();
  }
  // Cancelled documents were not deleted, so the general ledger is tested by its sum, while the
  // party ledgers must have no rows at all.
  EXPECT_EQ(Sum("select sum(debit+credit) from gledger"), Currency{});
  EXPECT_EQ(Rows("arledger") + Rows("apledger"), 0);
  for (int32_t item : items_) EXPECT_EQ(QtyOnHand(item), Currency::FromInt(100));
}

}  // namespace
}  // namespace tb::documents
