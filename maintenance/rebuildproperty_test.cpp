// The rebuild over random companies: every source kind posted through the routines the saves use,
// then a rebuild must give back every ledger row for row, the validation must find nothing, and
// ledgers damaged at random must come back to the same state. Also the posting rules the rebuild
// reproduces, one case each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/posting/glwrite.h"
#include "app/posting/testing/postingtest.h"
#include "maintenance/ledgerrebuild.h"
#include "maintenance/testing/rebuildworld.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;
using testing_posting::MoneyOf;

// The faults the validation recorded, for a failure's message.
std::string ValidationFaults() {
  std::string text;
  auto q = NewQuery();
  // Ordered by record, so the faults read in the order they were stored.
  SetQuerySql(*q, "select trantype, ref, errmsg, record from valerror order by record");
  q->Open();
  // At most 20 faults are listed, to keep a failure's message readable when damage is widespread.
  // Each begins with a line break, so the text can be appended straight to a sentence.
  for (int n = 0; !q->Eof() && n < 20; q->Next(), ++n) {
    text += "\n  " + q->Fields()[0]->AsString() + " " + q->Fields()[1]->AsString() + ": " + q->Fields()[2]->AsString();
  }
  return text;
}

// Rebuilds with AllOn() and drops the log: the tests here judge a rebuild by the ledgers it
// leaves, not by its lines.
void Rebuild() {
  TRecordedLog log;
  RebuildLedgers(log, AllOn());
}

// True when the validation finds a fault; its lines and rows go to the message.
bool Validate(std::string& message) {
  // The text is added to message, never cleared, and stays untouched when no fault is found. That
  // lets a caller print it after its own words in either case.
  TRecordedLog log;
  const bool faults = ValidateLedgers(log, AllOn(), true);
  if (faults) {
    for (const std::string& line : log.Lines) {
      if (line.find("Errors") != std::string::npos || line.rfind("<ERROR>", 0) == 0) message += "\n  " + line;
    }
    message += ValidationFaults();
    // The first verdict of each document table.
    for (const char* table : {"sales", "arcn", "ardn", "apinv", "apcn", "apdn", "salesdet", "arcn2", "ardn2", "apinv2",
                              "apcn2", "apdn2", "gltran2"}) {
      auto q = NewQuery();
      // Rows with a null verdict drop out as well, since a comparison with null is not true in
      // SQL. One verdict per table is enough to point at the kind of document at fault.
      SetQuerySql(*q, std::string("select valerror, record from ") + table + " where valerror<>''");
      q->Open();
      if (!q->Eof()) message += std::string("\n  ") + table + ": " + q->Fields()[0]->AsString();
    }
  }
  return faults;
}

// Compares the sorted-out sets ledger by ledger with EXPECT, not ASSERT, so one failure shows the
// differences of all six tables. The text in where tells apart the two comparisons a random
// company goes through.
void ExpectSame(const TLedgerSets& before, const TLedgerSets& after, const std::string& where) {
  EXPECT_EQ(before.Gl, after.Gl) << where << ": gledger" << RowDifference(before.Gl, after.Gl);
  EXPECT_EQ(before.Ar, after.Ar) << where << ": arledger" << RowDifference(before.Ar, after.Ar);
  EXPECT_EQ(before.Ap, after.Ap) << where << ": apledger" << RowDifference(before.Ap, after.Ap);
  EXPECT_EQ(before.Stock, after.Stock) << where << ": stokmove" << RowDifference(before.Stock, after.Stock);
  EXPECT_EQ(before.Items, after.Items) << where << ": stokdat" << RowDifference(before.Items, after.Items);
  EXPECT_EQ(before.Assets, after.Assets) << where << ": aledger" << RowDifference(before.Assets, after.Assets);
}

class RebuildPropertyTest : public TCompanyTest {};

TEST_F(RebuildPropertyTest, RandomCompaniesRebuildToTheLedgersTheirSavesPosted) {
  // The seed is fixed so that a failure can be repeated, and the trace names it. Company 0 uses
  // 20261216 and MakeRandomCompany(false), company 1 uses 20261217 and MakeRandomCompany(true);
  // each posts 32 sources.
  constexpr uint32_t kSeed = 20261216;
  constexpr int kCompanies = 2, kSources = 32;
  std::set<std::string> kinds;  // every source kind the companies posted
  for (int c = 0; c < kCompanies; ++c) {
    const uint32_t seed = kSeed + static_cast<uint32_t>(c);
    SCOPED_TRACE("seed " + std::to_string(seed));
    TRandomWorld w = MakeRandomCompany(c % 2 == 1);
    TRandomSources(w, seed).Post(kSources);
    // What the saves posted is the reference for both rebuilds below, so it must be read before
    // the first of them.
    const TLedgerSets posted = LedgerSets();
    // Without a fair number of rows the comparisons would pass on nearly empty ledgers and prove
    // nothing.
    ASSERT_GT(posted.Gl.size(), 40u);
    // Collected before the rebuild, so that the kinds are those the saves posted. Depreciation is
    // recognised in aledger by compdepn, and the query supplies the name 'DEPN' for it.
    for (const char* sql : {"select distinct trantype from gledger", "select distinct trantype from stokmove",
                            "select distinct trantype from arledger", "select distinct trantype from apledger",
                            "select distinct 'DEPN' from aledger where compdepn"}) {
      auto q = NewQuery();
      SetQuerySql(*q, sql);
      for (q->Open(); !q->Eof(); q->Next()) kinds.insert(Trim(q->Fields()[0]->AsString()));
    }
    Rebuild();
    ExpectSame(posted, LedgerSets(), "a rebuild of sound ledgers");
    // The asset table is not among the sets ExpectSame compares, so it is kept separately: taken
    // after the sound rebuild, compared after the damage and second rebuild.
    const std::vector<std::string> register_ = SortedRowsOf("asset");
    std::string faults;
    EXPECT_FALSE(Validate(faults)) << "the rebuilt ledgers validate" << faults;
    // Ends at the first company that fails; damaging ledgers that are already wrong would only
    // bury the first difference.
    if (HasFailure()) return;

    DamageAtRandom(seed, w);
    // Makes sure the damage changed something; otherwise the second rebuild would have nothing to
    // repair and its comparison would say nothing.
    ASSERT_NE(LedgerSets(), posted);
    Rebuild();
    ExpectSame(posted, LedgerSets(), "a rebuild of damaged ledgers");
    EXPECT_EQ(SortedRowsOf("asset"), register_);
    if (HasFailure()) return;
  }
  // The kinds of both companies count together, matched by the start of the stored code: "INV" is
  // not satisfied by a "WCINV" row. A change of seed or of the number of sources can lose a kind,
  // and then this check fails instead of the coverage shrinking unnoticed.
  for (const char* kind : {"INV", "ARCN", "ARDN", "APINV", "APCN", "APDN", "WCINV", "GLTRAN", "EXPAY", "STOB",
                           "STADJINC", "STADJDEC", "STADJWOFF", "DEPN"}) {
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [&](const std::string& k) { return k.rfind(kind, 0) == 0; }))
        << kind << " never posted by the random companies";
  }
}

// --- The posting rules the rebuild reproduces ------------------------------------------------

TDocument Invoice(const TRandomWorld& w, const std::string& number, std::vector<TDocumentLine> lines) {
  // A plain credit sale dated Day(3), without a header discount; callers set HeaderDiscount or
  // CashSale on the result before saving it.
  TDocument doc;
  doc.Kind = TDocumentKind::DebtorInvoice;
  doc.Number = number;
  doc.Party = w.Debtor;
  doc.Date = Day(3);
  doc.Batch = w.InvoiceBatch;
  doc.Lines = std::move(lines);
  return doc;
}

// Amounts are in cents, for a quantity of 1.00. Line(w.Sales, 3000, 100) has a price of 30.00, a
// discount of 1.00 and a total of 29.00. The item stays 0 until save in PostRuleSources fills it
// in.
TDocumentLine Line(int32_t account, int64_t gross, int64_t discount = 0) {
  return {.Item = 0, .Account = account, .Qty = Cents(100), .UnitPrice = Cents(gross),
          .TypedDiscount = Cents(discount), .Discount = Cents(discount), .Total = Cents(gross - discount)};
}

void PostGl(const TRandomWorld& w, const std::string& number, const std::string& desc, std::vector<TGlLine> lines) {
  TGlTransaction tx;
  tx.Trantype = "JV";
  tx.Date = Day(5);
  tx.Number = number;
  tx.Desc = desc;
  tx.User = CurrentUserRecord;
  tx.Batch = w.GlBatch;
  tx.Lines = std::move(lines);
  // The transaction is written inside a company transaction opened on the tables GlWriteTables
  // names, so its rows are stored together or not at all.
  InCompanyTransaction(GlWriteTables(), [&] { WriteGlTransaction(tx); });
}

// The sources of the rules, written and posted as their saves do, in a company that posts gross
// sales (postnetsales False).
void PostRuleSources(TRandomWorld& w) {
  // Takes the document by value because it fills in the lines' items; the caller's copy keeps its
  // 0. With post false the document is stored but gets no ledger rows, which is how the unnumbered
  // invoices are left for the rebuild to pass over.
  auto save = [&](TDocument doc, const char* header, const char* lines, bool post = true) {
    for (TDocumentLine& l : doc.Lines) l.Item = w.Service;
    WriteDocument(w, doc, header, lines);
    if (post) PostSavedDocument(doc);
  };
  // Two lines on one account.
  save(Invoice(w, "INV-1", {Line(w.Sales, 3000), Line(w.Sales, 4500)}), "sales", "salesdet");
  // Line discounts d1 = 1.00 and d2 = 2.50, header discount H = 5.00.
  TDocument discounted = Invoice(w, "INV-2", {Line(w.Sales, 3000, 100), Line(w.Sales2, 4500, 250)});
  // The line totals are 29.00 and 42.50, together 71.50; less the header discount of 5.00 the
  // debtor owes 66.50. With 8.50 on the discount account this balances the gross sales of 30.00
  // and 45.00.
  discounted.HeaderDiscount = Cents(500);
  save(discounted, "sales", "salesdet");
  // A cash sale.
  TDocument cash = Invoice(w, "INV-3", {Line(w.Sales, 2000)});
  // Turns the control posting of 20.00 from the debtors' control account to the bank account and
  // leaves the debtors' ledger without a row.
  cash.CashSale = true;
  save(cash, "sales", "salesdet");
  // A credit note of two lines with a header discount of 3.00.
  TDocument note;
  note.Kind = TDocumentKind::DebtorCreditNote;
  note.Number = "CN-1";
  note.Party = w.Debtor;
  note.Date = Day(4);
  note.Batch = IntOf("select record from batch where module='DC'");
  note.HeaderDiscount = Cents(300);
  note.Lines = {Line(w.Sales, 1000), Line(w.Sales, 2000)};
  // Different invoice references let the checks tell the note's two debtors' rows apart: INV-A
  // takes the whole header discount, 10.00 - 3.00 = 7.00, and INV-B stays at 20.00. Both are
  // expected as negative debits.
  note.Lines[0].InvoiceRef = "INV-A";
  note.Lines[1].InvoiceRef = "INV-B";
  save(note, "arcn", "arcn2");
  // Numbers not (yet) given: never posted.
  for (const char* number : {"!?", ""}) save(Invoice(w, number, {Line(w.Sales, 2000)}), "sales", "salesdet", false);
  // A GST-only line beside its bank line.
  PostGl(w, "JV-1", "GST", {{.Account = w.Expense, .TaxCode = w.Tax, .TaxDebit = Cents(600), .IsDebit = true},
                            {.Account = w.Bank, .Credit = Cents(600)}});
  // A long line description with line breaks.
  PostGl(w, "JV-2", "Rent", {{.Account = w.Expense, .Desc = "Rental of the shop lot\r\nfor March 2026\r\nand the "
                                                           "deposit for April",
                              .Debit = Cents(100)},
                             {.Account = w.Bank, .Credit = Cents(100)}});
}

// One rule as a query and its expected value. The account is a pointer to a member, not a record
// number, because the table of checks is built once, while the record is known only from the world
// of the running test.
struct TRuleCheck {
  const char* Rule;
  std::string Sql;                         // one value; :g binds the account when there is one
  int32_t TRandomWorld::* Account = nullptr;
  // Counts are scaled because every result is read as money: two rows come back as 2.00, written
  // here as 200.
  int64_t Cents = 0;                       // expected value in cents (a count n as n * 100)
};

const std::vector<TRuleCheck>& RuleChecks() {
  static const std::vector<TRuleCheck> checks = {
      {"two lines on one account post one row", "select count(*) from gledger where tranno='INV-1' and glrecno=:g",
       &TRandomWorld::Sales, 100},
      {"two lines on one account post their sum", "select sum(credit) from gledger where tranno='INV-1' and glrecno=:g",
       &TRandomWorld::Sales, 7500},
      {"gross sales: the first account's line before its discount d1",
       "select sum(credit) from gledger where tranno='INV-2' and glrecno=:g", &TRandomWorld::Sales, 3000},
      {"gross sales: the second account's line before its discount d2",
       "select sum(credit) from gledger where tranno='INV-2' and glrecno=:g", &TRandomWorld::Sales2, 4500},
      {"gross sales: the discount account takes H + d1 + d2",
       "select sum(debit) - sum(credit) from gledger where tranno='INV-2' and glrecno=:g", &TRandomWorld::Discount,
       500 + 100 + 250},
      {"gross sales: the debtor owes the net", "select sum(debit) from arledger where invref='INV-2'", nullptr,
       3000 + 4500 - 100 - 250 - 500},
      {"a cash sale posts no debtors' row", "select count(*) from arledger where invref='INV-3'", nullptr, 0},
      {"a cash sale posts nothing to the control account",
       "select count(*) from gledger where tranno='INV-3' and glrecno=:g", &TRandomWorld::Dl, 0},
      {"a cash sale's control posting goes to the cash account",
       "select sum(debit) from gledger where tranno='INV-3' and glrecno=:g", &TRandomWorld::Bank, 2000},
      {"a credit note posts one debtors' row per line", "select count(*) from arledger where ref='CN-1'", nullptr, 200},
      {"a credit note's header discount reduces its first row", "select debit from arledger where invref='INV-A'",
       nullptr, -(1000 - 300)},
      {"a credit note's second row is not reduced", "select debit from arledger where invref='INV-B'", nullptr, -2000},
      {"documents numbered \"!?\" or not numbered post nothing",
       "select count(*) from gledger where tranno='!?' or tranno=''", nullptr, 0},
      {"only the numbered invoices owe", "select count(*) from arledger where trantype='INV'", nullptr, 200},
      {"a GST-only line posts no row on its account", "select count(*) from gledger where tranno='JV-1' and glrecno=:g",
       &TRandomWorld::Expense, 0},
      {"a GST-only line posts its tax row", "select sum(debit) from gledger where tranno='JV-1' and glrecno=:g",
       &TRandomWorld::Gst, 600},
  };
  return checks;
}

class RebuildRulesTest : public TCompanyTest {};

TEST_F(RebuildRulesTest, ARebuildPostsWhatTheSavesPost) {
  TRandomWorld w = MakeRandomCompany(false);
  PostRuleSources(w);
  // Taken before the rebuild, so the comparison shows that it posts as the saves did; the rules
  // are then checked on the rebuilt rows.
  const TLedgerSets posted = LedgerSets();
  Rebuild();
  ExpectSame(posted, LedgerSets(), "the rule sources");
  for (const TRuleCheck& c : RuleChecks()) {
    // The account is bound only for a query that has :g; the others get an empty argument list.
    const TSqlArgs args = c.Account == nullptr ? TSqlArgs{} : TSqlArgs{{"g", Variant(w.*c.Account)}};
    EXPECT_EQ(MoneyOf(c.Sql, args), Cents(c.Cents)) << c.Rule;
  }
  // A line's short description: its first 50 characters, every line break as "; ".
  const std::string expected = "Rental of the shop lot; for March 2026; and the de";
  // Guards the expected text itself: 22 characters, "; ", 14 characters, "; " and the first 10 of
  // the last line make 50, so the cut falls inside "deposit". Each "\r\n" counts as one break.
  ASSERT_EQ(expected.size(), 50u);
  EXPECT_EQ(TextOf("select sdesc from gledger where tranno='JV-2' and glrecno=:g", {{"g", Variant(w.Expense)}}),
            expected);
}

}  // namespace
}  // namespace tb::maintenance
