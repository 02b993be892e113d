// The typed document: the rows it produces per kind (signs, sides, buckets, discounts, tax,
// cash, D/O), that its general ledger balances and its party rows come to its net amount for
// any lines, and, in a real company, that posting it writes exactly the table rows the posting
// arrays of a document save write, that a credit note reverses its invoice and that unposting
// leaves nothing behind.
#include "app/posting/document.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/stockpost.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::AddItem;
using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;
using testing_posting::QtyOnHand;

// The account numbers are distinct, so an account together with its role identifies a GL row in
// the assertions. kSales, kSales2 and kReturns must stay consecutive (401 to 403), because the
// random test picks a line account as kSales plus 0, 1 or 2.
constexpr int32_t kControl = 201, kSales = 401, kSales2 = 402, kReturns = 403, kGstOut = 301,
                  kGstHeader = 302, kDiscount = 501, kCash = 601, kRounding = 701;
// Line GST and header GST use different codes, so an assertion can tell which of the two filled a
// row's TaxCode.
constexpr int32_t kSr = 3, kHeaderCode = 4;

// Amounts are written in cents to keep them exact: M(10600) is 106.00.
Currency M(int64_t cents) { return Cents(cents); }

// Fills the header but leaves the lines, the header discount, the header GST and the rounding
// empty, so a test sets just what it is about. The accounts are filled for every kind because a
// row whose account is 0 can be left out, which would look like a posting rule.
TDocument Header(TDocumentKind kind, int32_t record, const std::string& number) {
  TDocument doc;
  doc.Kind = kind;
  doc.Record = record;
  doc.Number = number;
  doc.Party = 7;
  doc.PartyName = "AH CHONG'S TRADING";
  doc.Date = 46001;
  doc.OtherRef = "PO-1";
  doc.ControlAccount = kControl;
  doc.CashAccount = kCash;
  doc.DiscountAccount = kDiscount;
  doc.RoundingAccount = kRounding;
  doc.Batch = 5;
  doc.User = 2;
  return doc;
}

// A line of `qty` at `unit`, with GST `tax` under the standard code when not 0.
TDocumentLine Line(int32_t record, int32_t item, int32_t account, int64_t qty, Currency unit,
                   Currency total, Currency tax = {}) {
  // The total is taken as given and is not worked out from quantity, price and GST, so the caller
  // must pass one that already includes the tax and any discount. The line discount is not a
  // parameter: tests set it on the returned line.
  TDocumentLine line;
  line.Record = record;
  line.Item = item;
  line.Account = account;
  line.Qty = Currency::FromInt(qty);
  line.UnitPrice = unit;
  line.Total = total;
  line.Tax = tax;
  // A line without GST keeps tax code 0 and tax account 0, which is why the expected line-account
  // rows of untaxed lines carry code 0.
  if (tax != Currency{}) {
    line.TaxCode = kSr;
    line.TaxAccount = kGstOut;
  }
  return line;
}

// Debit and credit of the GL row of an account and role (the first met).
struct TSides {
  // TaxCode starts at -1 so that a missing row cannot pass for a row of zeros: a row that was
  // posted without tax has code 0. Expected values therefore spell out the 0.
  Currency Debit, Credit, TaxDebit;
  int32_t TaxCode = -1;
  bool operator==(const TSides&) const = default;
};
// GoogleTest uses this operator to print both values when a comparison of TSides fails.
std::ostream& operator<<(std::ostream& os, const TSides& s) {
  return os << "D " << s.Debit.ToDouble() << " C " << s.Credit.ToDouble() << " tax "
            << s.TaxDebit.ToDouble() << " code " << s.TaxCode;
}
// Looks up by role as well as account, because one account can serve two roles, such as a tax
// account that also takes the header GST. With no match it returns the default TSides, whose code
// -1 makes the comparison fail.
TSides SidesOf(const TLedgerRows& rows, TGlRole role, int32_t account) {
  for (const TDocumentGlRow& r : rows.Gl) {
    if (r.Role == role && r.Row.Account == account) {
      return {r.Row.Debit, r.Row.Credit, r.Row.TaxDebit, r.Row.TaxCode};
    }
  }
  return {};
}

// Party rows have a single signed amount: what a credit note or a creditor's invoice credits is a
// negative Debit. Adding up Debit therefore gives the party's whole balance for the document.
Currency PartySum(const TLedgerRows& rows) {
  Currency sum;
  for (const TPartyRow& r : rows.Party) sum += r.Debit;
  return sum;
}

// ---- the kind table -------------------------------------------------------------------------

TEST(DocumentKinds, TheKindTableAgreesWithWhatThePrimitivesDeriveFromTheTrantype) {
  for (const TDocumentKindRule& rule : DocumentKindRules()) {
    SCOPED_TRACE(rule.Trantype);
    // Compares addresses, not contents: the lookup must return the table's own row. This also
    // catches a kind listed twice, as one lookup cannot return both rows.
    EXPECT_EQ(&DocumentKindRule(rule.Kind), &rule);
    if (rule.Stock != TStockFlow::None) {
      // The movement's direction is derived from the trantype when it is posted, not from the
      // rule, so the Stock column of the table has to agree with it. A mismatch would move goods
      // the wrong way without any error.
      EXPECT_EQ(StockMoveFlagsOf(rule.Trantype, Currency::FromInt(1)).isin,
                rule.Stock == TStockFlow::In);
    }
    if (rule.PartyRows != TPartyRows::None) {
      // The reversal finds a kind's party rows in the ledger of its side.
      EXPECT_EQ(InNameList(rule.Trantype, "RT_ARINV_ARCN_ARDN_INV_WCINV"),
                rule.Side == TPartySide::Debtors);
    }
    // The GL rows take their sides from Sign, so a kind with sign 0 has no side to post on, and a
    // kind with a sign must reach the ledger.
    EXPECT_EQ(rule.PostsGl, rule.Sign != 0);
  }
}

// One line of 100.00 + GST 6.00 per kind: who is debited, which way stock goes.
TEST(DocumentKinds, EachKindPostsItsSignsAndSides) {
  // Expected result for one kind. ControlDebit says which side the control account takes, and the
  // line and tax accounts are then checked on the opposite side.
  struct TCase {
    TDocumentKind Kind;
    size_t PartyRows;
    Currency PartyDebit;
    bool ControlDebit;  // the line and tax accounts take the other side
    size_t GlRows;
    size_t StockRows;
  };
  // A creditor's invoice credits the party (-106.00) just as a debtor's credit note does, while a
  // creditor's debit note debits it. A consignment delivery moves stock without owing anything,
  // and a quotation or purchase order produces no rows at all.
  const TCase cases[] = {
      {TDocumentKind::DebtorInvoice, 1, M(10600), true, 3, 1},
      {TDocumentKind::WarrantyBill, 1, M(10600), true, 3, 1},
      {TDocumentKind::DebtorDebitNote, 1, M(10600), true, 3, 1},
      {TDocumentKind::DebtorCreditNote, 1, -M(10600), false, 3, 1},
      {TDocumentKind::CreditorInvoice, 1, -M(10600), false, 3, 1},
      {TDocumentKind::CreditorDebitNote, 1, M(10600), true, 3, 1},
      {TDocumentKind::CreditorCreditNote, 1, -M(10600), false, 3, 1},
      {TDocumentKind::ConsignmentDelivery, 0, {}, false, 0, 1},
      {TDocumentKind::Quotation, 0, {}, false, 0, 0},
      {TDocumentKind::PurchaseOrder, 0, {}, false, 0, 0},
  };
  for (const TCase& c : cases) {
    const TDocumentKindRule& rule = DocumentKindRule(c.Kind);
    SCOPED_TRACE(rule.Trantype + std::string(" sign ") + std::to_string(rule.Sign));
    TDocument doc = Header(c.Kind, 1, "D1");
    // Two units at 50.00 make 100.00, plus 6.00 GST gives the total of 106.00.
    doc.Lines = {Line(1, 11, kSales, 2, M(5000), M(10600), M(600))};
    const TLedgerRows rows = LedgerRowsOf(doc);
    // The sizes are asserted, not just expected, because the lines below index into the rows. A
    // failed ASSERT leaves the whole test, so the kinds after it are not run.
    ASSERT_EQ(rows.Party.size(), c.PartyRows);
    if (c.PartyRows > 0) EXPECT_EQ(rows.Party[0].Debit, c.PartyDebit);
    ASSERT_EQ(rows.Gl.size(), c.GlRows);
    EXPECT_EQ(rows.Stock.size(), c.StockRows);
    EXPECT_EQ(GlImbalance(rows), Currency{});
    for (const TStockRow& s : rows.Stock) EXPECT_EQ(s.Trantype, rule.Trantype);
    // Without GL rows SidesOf would return its "not found" value and the side checks below would
    // fail, so such kinds stop here.
    if (c.GlRows == 0) continue;
    const Currency net = M(10600), line = M(10000), tax = M(600);
    // Values are in the order debit, credit, GST, tax code. The control row shows no GST and code
    // 0, because it carries the header's GST, which is zero here, and not that of the lines.
    const TSides control = c.ControlDebit ? TSides{net, {}, {}, 0} : TSides{{}, net, {}, 0};
    // The GST column stays positive on whichever side the account is posted: 100.00 moves from
    // credit to debit between an invoice and a credit note, but TaxDebit is 6.00 for both.
    const TSides sales =
        c.ControlDebit ? TSides{{}, line, tax, kSr} : TSides{line, {}, tax, kSr};
    const TSides gst = c.ControlDebit ? TSides{{}, tax, tax, kSr} : TSides{tax, {}, tax, kSr};
    EXPECT_EQ(SidesOf(rows, TGlRole::Control, kControl), control);
    EXPECT_EQ(SidesOf(rows, TGlRole::LineAccount, kSales), sales);
    EXPECT_EQ(SidesOf(rows, TGlRole::TaxAccount, kGstOut), gst);
    // The document has no header GST, so the one tax row is that of the lines' tax account.
    ASSERT_EQ(TaxRows(rows).size(), 1u);
    EXPECT_EQ(TaxRows(rows)[0].Account, kGstOut);
  }
}

// ---- the rows of a debtors' invoice ---------------------------------------------------------

TEST(DocumentRows, AnInvoiceOf106OwesTheNetAndCreditsSalesAndGst) {
  TDocument inv = Header(TDocumentKind::DebtorInvoice, 17, "INV00007");
  inv.Lines = {Line(1, 11, kSales, 2, M(5000), M(10600), M(600))};
  const TLedgerRows rows = LedgerRowsOf(inv);
  ASSERT_EQ(rows.Party.size(), 1u);
  // The whole row is compared, so a field that is not set here is expected to keep its default.
  // The second transaction record repeats the document's record (17) on an invoice, whereas a
  // note's party row has 0 there.
  TPartyRow party;
  party.Party = 7;
  party.Date = 46001;
  party.InvoiceRef = "INV00007";
  party.Ref = "PO-1";
  party.Debit = M(10600);
  party.TaxDebit = M(600);
  party.Trantype = "INV";
  party.Tranrecno = 17;
  party.Tranrecno2 = 17;
  party.Batch = 5;
  EXPECT_EQ(rows.Party[0], party);
  ASSERT_EQ(rows.Stock.size(), 1u);
  EXPECT_EQ(rows.Stock[0].Qty, Currency::FromInt(2));
  // The movement carries the GST separately (6.00) next to the total that includes it (106.00).
  // The selling price is per unit and before GST: 100.00 / 2 = 50.00.
  EXPECT_EQ(rows.Stock[0].NetLess, M(600));
  EXPECT_EQ(rows.Stock[0].Net, M(10600));
  EXPECT_EQ(rows.Stock[0].SellPrice, M(5000));
  // The second transaction record of a movement is the line's record, which ties the movement to
  // its line.
  EXPECT_EQ(rows.Stock[0].Tranrecno2, 1);
  ASSERT_EQ(rows.Gl.size(), 3u);
  // Checks the posting order and not merely the set of rows, since rows are later compared with
  // the stored ones position by position.
  EXPECT_EQ(rows.Gl[0].Role, TGlRole::LineAccount);
  EXPECT_EQ(rows.Gl[1].Role, TGlRole::TaxAccount);
  EXPECT_EQ(rows.Gl[2].Role, TGlRole::Control);
  // These columns are the same on every GL row of a document, whatever its role. Tranrecno2 is 0
  // because line amounts are grouped per account and a row need not belong to a single line.
  for (const TDocumentGlRow& r : rows.Gl) {
    EXPECT_EQ(r.Row.Number, "INV00007");
    EXPECT_EQ(r.Row.AddRef, "PO-1");
    EXPECT_EQ(r.Row.ShortDesc, "AH CHONG'S TRADING");
    EXPECT_EQ(r.Row.Trantype, "INV");
    EXPECT_EQ(r.Row.Tranrecno, 17);
    EXPECT_EQ(r.Row.Tranrecno2, 0);
    EXPECT_EQ(r.Row.Batch, 5);
    EXPECT_EQ(r.Row.User, 2);
  }
}

// A 10 % line discount of 10.00 on 100.00 and a header discount of 5.00.
TEST(DocumentRows, NetSalesPostingDecidesWhereTheLineDiscountGoes) {
  struct TCase {
    bool PostNetSales;
    Currency Sales, Discount;
  };
  // Net = 90.00 + 20.00 - 5.00 = 105.00 in both cases. With the setting off, sales are credited
  // 100.00 and 20.00 and the discount account is debited 10.00 + 5.00 = 15.00. With it on, sales
  // take 90.00 and 20.00 and only the header's 5.00 is left as discount.
  for (const TCase& c : {TCase{false, M(10000), M(1500)}, TCase{true, M(9000), M(500)}}) {
    SCOPED_TRACE(c.PostNetSales ? "postnetsales on" : "postnetsales off");
    TDocument inv = Header(TDocumentKind::DebtorInvoice, 1, "INV1");
    inv.PostNetSales = c.PostNetSales;
    inv.HeaderDiscount = M(500);
    inv.Lines = {Line(1, 11, kSales, 1, M(10000), M(9000)),
                 Line(2, 12, kSales2, 4, M(500), M(2000))};
    // The line's total of 90.00 is already reduced by this 10.00. The discount is still needed on
    // the line, because gross posting adds it back to the sales amount.
    inv.Lines[0].Discount = M(1000);
    const TLedgerRows rows = LedgerRowsOf(inv);
    EXPECT_EQ(SidesOf(rows, TGlRole::LineAccount, kSales), (TSides{{}, c.Sales, {}, 0}));
    EXPECT_EQ(SidesOf(rows, TGlRole::LineAccount, kSales2), (TSides{{}, M(2000), {}, 0}));
    EXPECT_EQ(SidesOf(rows, TGlRole::Discount, kDiscount), (TSides{c.Discount, {}, {}, 0}));
    EXPECT_EQ(SidesOf(rows, TGlRole::Control, kControl), (TSides{M(10500), {}, {}, 0}));
    EXPECT_EQ(GlImbalance(rows), Currency{});
    EXPECT_EQ(PartySum(rows), M(10500));
  }
}

TEST(DocumentRows, LinesOfOneAccountShareARowAndANegativeTaxSumGoesToTheOtherSide) {
  TDocument inv = Header(TDocumentKind::DebtorInvoice, 1, "INV1");
  // The amounts add up to 10.00 - 30.00 = -20.00 and the GST to 0.60 - 1.80 = -1.20, so the net is
  // -21.20. Debits are -21.20 + 1.20 = -20.00, which equals the credit of -20.00.
  inv.Lines = {Line(1, 11, kSales, 1, M(1000), M(1060), M(60)),
               Line(2, 12, kSales, 1, -M(3000), -M(3180), -M(180))};
  const TLedgerRows rows = LedgerRowsOf(inv);
  ASSERT_EQ(rows.Gl.size(), 3u);
  // The account's amount keeps its sign on its usual side; the tax sum changes side.
  EXPECT_EQ(SidesOf(rows, TGlRole::LineAccount, kSales), (TSides{{}, -M(2000), -M(120), kSr}));
  EXPECT_EQ(SidesOf(rows, TGlRole::TaxAccount, kGstOut), (TSides{M(120), {}, -M(120), kSr}));
  EXPECT_EQ(SidesOf(rows, TGlRole::Control, kControl), (TSides{-M(2120), {}, {}, 0}));
  EXPECT_EQ(GlImbalance(rows), Currency{});
}

TEST(DocumentRows, ACashSaleDebitsTheCashAccountAndOwesNothing) {
  TDocument inv = Header(TDocumentKind::DebtorInvoice, 1, "CS1");
  inv.CashSale = true;
  inv.HeaderTax = M(60);
  inv.HeaderTaxCode = kHeaderCode;
  inv.HeaderTaxAccount = kGstHeader;
  // Net = 10.02 + 0.60 header GST - 0.02 = 10.60, debited to cash. Rounding down costs the company
  // 0.02, so it is a debit: 10.60 + 0.02 equals the credits of 10.02 + 0.60.
  inv.Rounding = -M(2);
  inv.Lines = {Line(1, 11, kSales, 1, M(1002), M(1002))};
  const TLedgerRows rows = LedgerRowsOf(inv);
  EXPECT_TRUE(rows.Party.empty());
  // The cash row keeps the role Control and just has another account. The cash and rounding rows
  // both show the header's GST and code, although neither posts the tax itself.
  EXPECT_EQ(SidesOf(rows, TGlRole::Control, kCash), (TSides{M(1060), {}, M(60), kHeaderCode}));
  EXPECT_EQ(SidesOf(rows, TGlRole::Rounding, kRounding), (TSides{M(2), {}, M(60), kHeaderCode}));
  EXPECT_EQ(SidesOf(rows, TGlRole::HeaderTax, kGstHeader), (TSides{{}, M(60), M(60), kHeaderCode}));
  EXPECT_EQ(GlImbalance(rows), Currency{});
}

TEST(DocumentRows, ADeliveryOrderMovesStockOnlyAndALineDeliveredBeforeMovesNone) {
  TDocument inv = Header(TDocumentKind::DebtorInvoice, 1, "DO1");
  inv.DeliveryOrder = true;
  inv.Lines = {Line(1, 11, kSales, 1, M(1000), M(1000)), Line(2, 12, kSales, 1, M(1000), M(1000))};
  // A non-empty delivery order number on a line means its goods have already left stock, so a
  // second movement would count them twice. Only the line with item 11 is left to move.
  inv.Lines[1].DeliveryOrder = "DO0001";
  const TLedgerRows rows = LedgerRowsOf(inv);
  EXPECT_TRUE(rows.Party.empty());
  EXPECT_TRUE(rows.Gl.empty());
  ASSERT_EQ(rows.Stock.size(), 1u);
  EXPECT_EQ(rows.Stock[0].Item, 11);
}

TEST(DocumentRows, ACreditNoteOwesPerLineLessTheHeaderDiscountOnItsFirstLine) {
  TDocument cn = Header(TDocumentKind::DebtorCreditNote, 3, "CN00001");
  cn.HeaderDiscount = M(200);
  cn.HeaderTax = M(30);
  cn.HeaderTaxCode = kHeaderCode;
  cn.HeaderTaxAccount = kGstHeader;
  // Net = 53.00 + 10.00 - 2.00 + 0.30 = 61.30. The first party row takes the header amounts, 53.00
  // - 2.00 + 0.30 = 51.30, and the second its plain 10.00, so the rows come to the net without a
  // third row.
  cn.Lines = {Line(1, 11, kReturns, 1, M(5000), M(5300), M(300)),
              Line(2, 12, kReturns, 2, M(500), M(1000))};
  cn.Lines[0].InvoiceRef = "INV00007";
  cn.Lines[1].InvoiceRef = "INV00008";
  const TLedgerRows rows = LedgerRowsOf(cn);
  ASSERT_EQ(rows.Party.size(), 2u);
  // On a note InvoiceRef names the invoice being credited, so that the row can be set against that
  // open item. The note's own number goes to Ref and the other reference to CheckOffRef, unlike an
  // invoice, where they are in InvoiceRef and Ref.
  EXPECT_EQ(rows.Party[0].InvoiceRef, "INV00007");
  EXPECT_EQ(rows.Party[0].Ref, "CN00001");
  EXPECT_EQ(rows.Party[0].CheckOffRef, "PO-1");
  EXPECT_EQ(rows.Party[0].Debit, -(M(5300) - M(200) + M(30)));
  EXPECT_EQ(rows.Party[0].Tranrecno2, 0);
  EXPECT_EQ(rows.Party[1].Debit, -M(1000));
  const TDocumentTotals totals = DocumentTotals(cn);
  EXPECT_EQ(totals.Net, M(6130));
  EXPECT_EQ(PartySum(rows), -totals.Net);
  // Debits are 60.00 returns, 3.00 line GST and 0.30 header GST; credits are 61.30 control and
  // 2.00 discount. Both sides come to 63.30.
  EXPECT_EQ(SidesOf(rows, TGlRole::Control, kControl), (TSides{{}, M(6130), M(30), kHeaderCode}));
  EXPECT_EQ(SidesOf(rows, TGlRole::Discount, kDiscount), (TSides{{}, M(200), M(30), kHeaderCode}));
  EXPECT_EQ(SidesOf(rows, TGlRole::HeaderTax, kGstHeader), (TSides{M(30), {}, M(30), kHeaderCode}));
  EXPECT_EQ(GlImbalance(rows), Currency{});
}

// Random documents of every posting kind: the books balance and the party owes the net.
TEST(DocumentRows, AnyDocumentBalancesAndItsPartyRowsComeToItsNet) {
  // The seed is fixed, so a failing document can be produced again by rerunning the test, and the
  // trace names the seed in the failure message.
  const uint32_t seed = 20261215;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto money = [&](int64_t maxCents) {
    // Gives an amount from -maxCents to +maxCents: for 2000 the remainder runs from 0 to 4000 and
    // the result from -20.00 to 20.00. The cast to a signed type has to come before the
    // subtraction, or small remainders would wrap round to huge values.
    return M(static_cast<int64_t>(rng() % static_cast<uint32_t>(2 * maxCents + 1)) - maxCents);
  };
  for (const TDocumentKindRule& rule : DocumentKindRules()) {
    if (rule.Sign == 0) continue;
    for (int n = 0; n < 300; ++n) {
      TDocument doc = Header(rule.Kind, n + 1, "N" + std::to_string(n));
      doc.PostNetSales = rng() % 2 == 0;
      // Cash sales are tried on kinds with one party row per document, not on notes, whose party
      // rows are tied to the invoices of their lines.
      doc.CashSale = rule.PartyRows == TPartyRows::OnePerDocument && rng() % 4 == 0;
      doc.HeaderDiscount = rng() % 3 == 0 ? money(2000) : Currency{};
      doc.HeaderTax = rng() % 3 == 0 ? money(500) : Currency{};
      doc.HeaderTaxAccount = kGstHeader;
      doc.Rounding = rng() % 3 == 0 ? money(2) : Currency{};
      const int lines = 1 + static_cast<int>(rng() % 5);
      for (int l = 0; l < lines; ++l) {
        // Price, total and GST are drawn independently and need not agree with each other. That is
        // intended: the balance must follow from the totals, GST and discounts alone, for negative
        // amounts as well.
        TDocumentLine line = Line(l + 1, 11 + l, kSales + static_cast<int32_t>(rng() % 3), 1,
                                  money(100000), money(100000), money(6000));
        line.Discount = rng() % 2 == 0 ? money(1000) : Currency{};
        // Half the time the line's GST goes to the account that also takes the header GST, so the
        // balance is tested with one account filling both roles.
        line.TaxAccount = rng() % 2 == 0 ? kGstOut : kGstHeader;
        doc.Lines.push_back(line);
      }
      const TLedgerRows rows = LedgerRowsOf(doc);
      ASSERT_EQ(GlImbalance(rows), Currency{}) << rule.Trantype << " document " << n;
      // Sign turns the net into what the party rows must show: +1 for kinds that debit the party,
      // -1 for those that credit it. A cash sale writes no party row and so owes zero.
      const Currency owed = doc.CashSale ? Currency{} : DocumentTotals(doc).Net * rule.Sign;
      ASSERT_EQ(PartySum(rows), owed) << rule.Trantype << " document " << n;
    }
  }
}

// ---- posted into a real company -------------------------------------------------------------

// The rows of a source in a table, every column but the key, as text, in record order.
using TTableRows = std::vector<std::map<std::string, std::string>>;
// Selecting every column lets the comparison cover columns that neither posting sets itself. The
// table name is joined into the text because SQL parameters can stand for values but not for table
// names.
TTableRows RowsOf(const std::string& table, const std::string& trantype, int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select * from " + table +
                  " where trantype=:cType and tranrecno=:nRecord order by record",
              {{"cType", Variant(trantype)}, {"nRecord", Variant(record)}});
  q->Open();
  TTableRows rows;
  for (; !q->Eof(); q->Next()) {
    std::map<std::string, std::string> row;
    for (int i = 0; i < q->Fields().Count(); ++i) {
      TField* f = q->Fields()[i];
      // The key differs between two postings of the same document, so comparing it would fail for
      // rows that are otherwise equal.
      if (f->FieldName() == "record") continue;
      // NULL gets a text of its own, so a column left NULL by one posting and set to an empty
      // string by the other shows up as a difference.
      row[f->FieldName()] = f->IsNull() ? "<null>" : f->AsString();
    }
    rows.push_back(row);
  }
  return rows;
}

// What a document has left in the company at one moment: its rows in the three tables, and the
// stock on hand of both test items.
struct TPosted {
  TTableRows Gl, Party, Stock;
  Currency QtyA, QtyB;
};

// The posting arrays of a document as the save writes them, by position.
struct TArrays {
  std::vector<TPostingArray> Party, Stock, Gl;
};
// The order and the types of the values are what the GL primitive expects, so a value moved here
// lands in another column. Debit and credit are separate, and the zero after the document's record
// is the second transaction record.
TPostingArray GlArray(const TDocument& d, int32_t account, Currency debit, Currency credit,
                      Currency taxDebit, int32_t taxCode) {
  return {Variant(account), Variant::FromDate(d.Date), Variant(d.Number), Variant(d.OtherRef),
          Variant(d.PartyName), Variant(""), Variant(debit), Variant(credit), Variant(taxDebit),
          Variant(Currency{}), Variant(taxCode), Variant(DocumentKindRule(d.Kind).Trantype),
          Variant(d.Record), Variant(int32_t{0}), Variant(false), Variant(d.Batch),
          Variant(d.User)};
}
// The amount is signed, negative for a credit. The caller picks the references: an invoice passes
// its own number as invref, a note passes the credited or debited invoice there and its own number
// as ref.
TPostingArray PartyArray(const TDocument& d, const std::string& invref, const std::string& ref,
                         const std::string& ckoref, Currency debit, Currency taxDebit,
                         int32_t tranrecno2) {
  return {Variant(d.Party), Variant::FromDate(d.Date), Variant(invref), Variant(ref),
          Variant(ckoref), Variant(Currency{}), Variant(debit), Variant(taxDebit),
          Variant(DocumentKindRule(d.Kind).Trantype), Variant(d.Record), Variant(tranrecno2),
          Variant(false), Variant(d.Batch), Variant("ar")};
}
// The quantity is positive for goods going out and coming in alike, as the trantype decides the
// direction. The date after the document's is the expiry, 0 because the test lines have none.
TPostingArray StockArray(const TDocument& d, int32_t item, int32_t lineRecord, int64_t qty,
                         Currency unit, Currency discount, Currency tax, Currency total,
                         Currency sellPrice) {
  return {Variant(item), Variant(d.Party), Variant::FromDate(d.Date), Variant::FromDate(0),
          Variant(d.Number), Variant(d.PartyName), Variant(Currency{}),
          Variant(Currency::FromInt(qty)), Variant(unit), Variant(discount), Variant(tax),
          Variant(total), Variant(DocumentKindRule(d.Kind).Trantype), Variant(d.Record),
          Variant(lineRecord), Variant(false), Variant(sellPrice), Variant(d.Batch)};
}

class DocumentPostingTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Both items start with 100 on hand, the figure that later tests expect to find again after a
    // credit note or an unposting.
    itemA_ = AddItem("ITEMA", Currency::FromInt(100));
    itemB_ = AddItem("ITEMB", Currency::FromInt(100));
  }

  TPosted Snapshot(const TDocument& d) {
    const std::string type = DocumentKindRule(d.Kind).Trantype;
    return {RowsOf("gledger", type, d.Record), RowsOf("arledger", type, d.Record),
            RowsOf("stokmove", type, d.Record), QtyOnHand(itemA_), QtyOnHand(itemB_)};
  }

  // Counts rows without looking at their amounts, so rows that a cancellation has zeroed still
  // count. A result of 0 therefore means deleted, not merely emptied.
  int RowsLeft(const TDocument& d) {
    const TSqlArgs args = {{"t", Variant(DocumentKindRule(d.Kind).Trantype)},
                           {"r", Variant(d.Record)}};
    return IntOf("select count(*) from gledger where trantype=:t and tranrecno=:r", args) +
           IntOf("select count(*) from arledger where trantype=:t and tranrecno=:r", args) +
           IntOf("select count(*) from stokmove where trantype=:t and tranrecno=:r", args);
  }

  // The cases: a document and the arrays a save writes for it, value by value.
  struct TCase {
    std::string Name;
    TDocument Doc;
    TArrays Arrays;
  };
  // Each case has its own record number. The test leaves its typed rows in the tables, so a number
  // used again under the same trantype would mix the rows of two cases.
  std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    {
      TDocument d = Header(TDocumentKind::DebtorInvoice, 1001, "INV00007");
      d.Lines = {Line(1, itemA_, kSales, 2, M(5000), M(10600), M(600))};
      cases.push_back({"invoice with GST", d,
                       {{PartyArray(d, "INV00007", "PO-1", "", M(10600), M(600), 1001)},
                        {StockArray(d, itemA_, 1, 2, M(5000), {}, M(600), M(10600), M(5000))},
                        {GlArray(d, kSales, {}, M(10000), M(600), kSr),
                         GlArray(d, kGstOut, {}, M(600), M(600), kSr),
                         GlArray(d, kControl, M(10600), {}, {}, 0)}}});
    }
    // The two passes differ in the GL alone: sales of 90.00 or 100.00 and a discount of 5.00 or
    // 15.00. The party still owes 105.00, and the first item's selling price is 90.00 in both, its
    // price after the line discount.
    for (const bool net : {false, true}) {
      TDocument d = Header(TDocumentKind::DebtorInvoice, net ? 1003 : 1002, "INV00008");
      d.PostNetSales = net;
      d.HeaderDiscount = M(500);
      d.Lines = {Line(1, itemA_, kSales, 1, M(10000), M(9000)),
                 Line(2, itemB_, kSales2, 4, M(500), M(2000))};
      d.Lines[0].Discount = M(1000);
      cases.push_back(
          {net ? "discounts, net sales" : "discounts, gross sales", d,
           {{PartyArray(d, "INV00008", "PO-1", "", M(10500), {}, d.Record)},
            {StockArray(d, itemA_, 1, 1, M(10000), M(1000), {}, M(9000), M(9000)),
             StockArray(d, itemB_, 2, 4, M(500), {}, {}, M(2000), M(500))},
            {GlArray(d, kSales, {}, net ? M(9000) : M(10000), {}, 0),
             GlArray(d, kSales2, {}, M(2000), {}, 0), GlArray(d, kControl, M(10500), {}, {}, 0),
             GlArray(d, kDiscount, net ? M(500) : M(1500), {}, {}, 0)}}});
    }
    {
      TDocument d = Header(TDocumentKind::DebtorInvoice, 1004, "CS00001");
      d.CashSale = true;
      d.HeaderTax = M(60);
      d.HeaderTaxCode = kHeaderCode;
      d.HeaderTaxAccount = kGstHeader;
      d.Rounding = -M(2);
      d.Lines = {Line(1, itemA_, kSales, 1, M(1002), M(1002))};
      // The list of party arrays is empty because a cash sale owes nothing. There is no discount
      // row and no tax-account row either, as both amounts are zero.
      cases.push_back({"cash sale, header GST, rounding", d,
                       {{},
                        {StockArray(d, itemA_, 1, 1, M(1002), {}, {}, M(1002), M(1002))},
                        {GlArray(d, kSales, {}, M(1002), {}, 0),
                         GlArray(d, kCash, M(1060), {}, M(60), kHeaderCode),
                         GlArray(d, kRounding, M(2), {}, M(60), kHeaderCode),
                         GlArray(d, kGstHeader, {}, M(60), M(60), kHeaderCode)}}});
    }
    {
      TDocument d = Header(TDocumentKind::DebtorCreditNote, 1005, "CN00001");
      d.HeaderDiscount = M(200);
      d.Lines = {Line(1, itemA_, kReturns, 1, M(5000), M(5300), M(300)),
                 Line(2, itemB_, kReturns, 2, M(500), M(1000))};
      d.Lines[0].InvoiceRef = "INV00007";
      d.Lines[1].InvoiceRef = "INV00008";
      // The first party row is 53.00 - 2.00 = 51.00. The two lines share one returns row of 60.00,
      // which takes its tax code from the first line, and 60.00 + 3.00 equals 61.00 + 2.00. Notes
      // pass no GST on the party rows and no selling price on the movements.
      cases.push_back({"credit note", d,
                       {{PartyArray(d, "INV00007", "CN00001", "PO-1", -M(5100), {}, 0),
                         PartyArray(d, "INV00008", "CN00001", "PO-1", -M(1000), {}, 0)},
                        {StockArray(d, itemA_, 1, 1, M(5000), {}, M(300), M(5300), {}),
                         StockArray(d, itemB_, 2, 2, M(500), {}, {}, M(1000), {})},
                        {GlArray(d, kReturns, M(6000), {}, M(300), kSr),
                         GlArray(d, kGstOut, M(300), {}, M(300), kSr),
                         GlArray(d, kControl, {}, M(6100), {}, 0),
                         GlArray(d, kDiscount, {}, M(200), {}, 0)}}});
    }
    {
      TDocument d = Header(TDocumentKind::DebtorDebitNote, 1006, "DN00001");
      d.Lines = {Line(1, itemA_, kSales, 1, M(2000), M(2120), M(120))};
      d.Lines[0].InvoiceRef = "INV00007";
      // Posts to the GL like an invoice, but its party row is laid out like a credit note's:
      // invoice debited, own number, other reference, no GST and second transaction record 0.
      cases.push_back({"debit note", d,
                       {{PartyArray(d, "INV00007", "DN00001", "PO-1", M(2120), {}, 0)},
                        {StockArray(d, itemA_, 1, 1, M(2000), {}, M(120), M(2120), {})},
                        {GlArray(d, kSales, {}, M(2000), M(120), kSr),
                         GlArray(d, kGstOut, {}, M(120), M(120), kSr),
                         GlArray(d, kControl, M(2120), {}, {}, 0)}}});
    }
    return cases;
  }

  int32_t itemA_ = 0, itemB_ = 0;
};

// Posts each case from the positional arrays, removes it, posts the typed document and compares
// the stored rows. The removal in between matters: both postings must start from the same ledger
// and stock, or open amounts and quantities could differ for reasons other than the rows.
TEST_F(DocumentPostingTest, ATypedDocumentWritesTheRowsOfTheSavesPostingArrays) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const TDocument& d = c.Doc;
    const TPosted before = Snapshot(d);
    // The save's way: one positional array per row.
    InCompanyTransaction(DocumentPostingTables(), [&] {
      for (const TPostingArray& a : c.Arrays.Party) PostArApLedger(a);
      for (const TPostingArray& a : c.Arrays.Stock) PostStockMovement(a);
      for (const TPostingArray& a : c.Arrays.Gl) PostGeneralLedger(a);
    });
    const TPosted byArrays = Snapshot(d);
    // Makes sure that the arrays were really written. Without this, two empty results would
    // compare as equal and the case would prove nothing.
    EXPECT_EQ(byArrays.Gl.size(), c.Arrays.Gl.size());
    EXPECT_EQ(byArrays.Party.size(), c.Arrays.Party.size());
    InCompanyTransaction(DocumentPostingTables(), [&] { UnpostDocument(d.Kind, d.Record, true); });
    EXPECT_EQ(RowsLeft(d), 0);
    EXPECT_EQ(QtyOnHand(itemA_), before.QtyA);
    EXPECT_EQ(QtyOnHand(itemB_), before.QtyB);
    // The typed way.
    InCompanyTransaction(DocumentPostingTables(), [&] { PostDocument(d); });
    const TPosted typed = Snapshot(d);
    // Holds references to the two snapshots, which outlive the loop, so the rows are not copied.
    struct TTable {
      const char* Name;
      const TTableRows& Expected;
      const TTableRows& Actual;
    };
    for (const TTable& t : {TTable{"gledger", byArrays.Gl, typed.Gl},
                            TTable{"arledger", byArrays.Party, typed.Party},
                            TTable{"stokmove", byArrays.Stock, typed.Stock}}) {
      const TTableRows& expected = t.Expected;
      const TTableRows& actual = t.Actual;
      const char* name = t.Name;
      // Stops before the loop below would index past the end of the shorter result.
      ASSERT_EQ(actual.size(), expected.size()) << name;
      for (size_t r = 0; r < expected.size(); ++r) {
        for (const auto& [column, value] : expected[r]) {
          EXPECT_EQ(actual[r].at(column), value) << name << " row " << r + 1 << " " << column;
        }
      }
    }
    EXPECT_EQ(typed.QtyA, byArrays.QtyA);
    EXPECT_EQ(typed.QtyB, byArrays.QtyB);
    // The books of the document balance and the party owes its net amount.
    const TSqlArgs args = {{"t", Variant(DocumentKindRule(d.Kind).Trantype)},
                           {"r", Variant(d.Record)}};
    EXPECT_EQ(MoneyOf("select sum(debit) - sum(credit) from gledger where trantype=:t and "
                      "tranrecno=:r",
                      args),
              Currency{});
    const Currency owed = d.CashSale ? Currency{}
                                     : DocumentTotals(d).Net * DocumentKindRule(d.Kind).Sign;
    // For a cash sale this sums no rows, which is NULL in SQL, and the check counts on MoneyOf
    // giving zero for it.
    EXPECT_EQ(MoneyOf("select sum(debit) from arledger where trantype=:t and tranrecno=:r", args),
              owed);
  }
}

TEST_F(DocumentPostingTest, AccountsComeFromThePreferencesAndTheTaxCodesByKind) {
  // Each preference gets a different number, so an account taken from the wrong column is noticed.
  // The setting postnetsales is False here while the documents below start with true, which shows
  // that it is overwritten.
  Company().Exec(
      "update prefer set defdrctrl=11, defcrctrl=12, defcashsale=13, defcashpur=14, "
      "defdiscallowed=15, defdiscrcv=16, defroundingadj=17, postnetsales=False");
  Company().Exec("insert into taxcode (code, \"desc\", glrecno) values ('TX6', 'Six', 361)");
  // The record number is generated on insert, so it is read back for use as the tax code of the
  // lines.
  const int32_t tx6 = IntOf("select record from taxcode where code='TX6'");
  struct TCase {
    TDocumentKind Kind;
    int32_t Control, Cash, Discount;
  };
  // Control and cash follow the party side (11 and 13 for debtors, 12 and 14 for creditors), but
  // the discount follows the kind. A debtor's invoice uses the allowed account 15 and its credit
  // note the received account 16; for creditors it is the other way round.
  for (const TCase& c : {TCase{TDocumentKind::DebtorInvoice, 11, 13, 15},
                         TCase{TDocumentKind::DebtorCreditNote, 11, 13, 16},
                         TCase{TDocumentKind::DebtorDebitNote, 11, 13, 15},
                         TCase{TDocumentKind::CreditorInvoice, 12, 14, 16},
                         TCase{TDocumentKind::CreditorCreditNote, 12, 14, 15},
                         TCase{TDocumentKind::PurchaseOrder, 12, 14, 16}}) {
    SCOPED_TRACE(DocumentKindRule(c.Kind).Trantype);
    TDocument d = Header(c.Kind, 1, "A1");
    d.PostNetSales = true;
    d.HeaderTaxCode = tx6;
    d.Lines = {Line(1, itemA_, kSales, 1, M(100), M(106), M(6)),
               Line(2, itemB_, kSales, 1, M(100), M(100))};
    // This line starts with kGstOut as its tax account, so finding 361 afterwards proves that the
    // account was looked up from the code and not kept.
    d.Lines[0].TaxCode = tx6;
    d.Lines[1].TaxCode = 999999;  // no such code
    ResolveDocumentAccounts(d);
    EXPECT_EQ(d.ControlAccount, c.Control);
    EXPECT_EQ(d.CashAccount, c.Cash);
    EXPECT_EQ(d.DiscountAccount, c.Discount);
    EXPECT_EQ(d.RoundingAccount, 17);
    EXPECT_FALSE(d.PostNetSales);
    EXPECT_EQ(d.HeaderTaxAccount, 361);
    EXPECT_EQ(d.Lines[0].TaxAccount, 361);
    EXPECT_EQ(d.Lines[1].TaxAccount, 0);
  }
}

TEST_F(DocumentPostingTest, StockMovesByTheLineQuantitiesOutForInvoicesInForCreditNotes) {
  struct TCase {
    TDocumentKind Kind;
    int64_t Delta;  // per unit of the line
  };
  int32_t record = 2000;
  for (const TCase& c : {TCase{TDocumentKind::DebtorInvoice, -1},
                         TCase{TDocumentKind::DebtorDebitNote, -1},
                         TCase{TDocumentKind::DebtorCreditNote, +1},
                         TCase{TDocumentKind::ConsignmentDelivery, -1},
                         TCase{TDocumentKind::Quotation, 0}}) {
    SCOPED_TRACE(DocumentKindRule(c.Kind).Trantype);
    ++record;
    TDocument d = Header(c.Kind, record, "S" + std::to_string(record));
    d.Lines = {Line(1, itemA_, kSales, 3, M(100), M(300)),
               Line(2, itemB_, kSales, 5, M(100), M(500))};
    // The stock is read again for each kind because the movements add up. Item A goes 100, 97, 94,
    // 97, 94 and then stays at 94 for the quotation.
    const Currency a = QtyOnHand(itemA_), b = QtyOnHand(itemB_);
    InCompanyTransaction(DocumentPostingTables(), [&] { PostDocument(d); });
    EXPECT_EQ(QtyOnHand(itemA_), a + Currency::FromInt(3 * c.Delta));
    EXPECT_EQ(QtyOnHand(itemB_), b + Currency::FromInt(5 * c.Delta));
  }
}

TEST_F(DocumentPostingTest, ACreditNoteOfTheWholeInvoiceBringsEveryBalanceBack) {
  TDocument inv = Header(TDocumentKind::DebtorInvoice, 3001, "INV00009");
  inv.Lines = {Line(1, itemA_, kSales, 2, M(5000), M(10600), M(600)),
               Line(2, itemB_, kSales2, 1, M(999), M(999))};
  TDocument cn = Header(TDocumentKind::DebtorCreditNote, 3002, "CN00009");
  // The note reuses the invoice's lines with their sales accounts, not the returns account, so
  // that each GL account can come back to exactly zero.
  cn.Lines = inv.Lines;
  // Without the invoice number the note's rows would not be matched to the invoice, and its open
  // amount could not close.
  for (TDocumentLine& line : cn.Lines) line.InvoiceRef = "INV00009";
  InCompanyTransaction(DocumentPostingTables(), [&] { PostDocument(inv); });
  // The open amount is 106.00 + 9.99 = 115.99. The column name is in quotes because LEFT is an SQL
  // keyword.
  EXPECT_EQ(MoneyOf("select sum(\"left\") from arledger where arprecno=7"), M(11599));
  InCompanyTransaction(DocumentPostingTables(), [&] { PostDocument(cn); });
  for (const int32_t account : {kSales, kSales2, kGstOut, kControl}) {
    EXPECT_EQ(MoneyOf("select sum(debit) - sum(credit) from gledger where glrecno=:a",
                      {{"a", Variant(account)}}),
              Currency{})
        << "account " << account;
  }
  EXPECT_EQ(MoneyOf("select sum(debit) from arledger where arprecno=7"), Currency{});
  EXPECT_EQ(MoneyOf("select sum(\"left\") from arledger where arprecno=7"), Currency{});
  EXPECT_EQ(QtyOnHand(itemA_), Currency::FromInt(100));
  EXPECT_EQ(QtyOnHand(itemB_), Currency::FromInt(100));
}

TEST_F(DocumentPostingTest, UnpostingDeletesEveryRowOrLeavesOnlyZeroedTraces) {
  for (const bool doDelete : {true, false}) {
    SCOPED_TRACE(doDelete ? "delete" : "cancel");
    // The two passes use different records, so the sums by tranrecno below see the rows of one
    // pass only.
    TDocument inv = Header(TDocumentKind::DebtorInvoice, doDelete ? 4001 : 4002, "INV4");
    inv.HeaderDiscount = M(100);
    inv.Lines = {Line(1, itemA_, kSales, 2, M(5000), M(10600), M(600)),
                 Line(2, itemB_, kSales2, 1, M(999), M(999))};
    InCompanyTransaction(DocumentPostingTables(), [&] { PostDocument(inv); });
    const int posted = RowsLeft(inv);
    EXPECT_EQ(posted, 1 + 2 + 5);  // party; two movements; two sales, GST, control, discount
    InCompanyTransaction(DocumentPostingTables(),
                         [&] { UnpostDocument(inv.Kind, inv.Record, doDelete); });
    EXPECT_EQ(RowsLeft(inv), doDelete ? 0 : posted);
    const TSqlArgs r = {{"r", Variant(inv.Record)}};
    // Debit and credit are added here, not subtracted: both sides were 115.99 when posted, so
    // their difference would be zero even if nothing had been unposted.
    EXPECT_EQ(MoneyOf("select sum(debit) + sum(credit) + sum(taxdebit) from gledger where "
                      "tranrecno=:r",
                      r),
              Currency{});
    EXPECT_EQ(MoneyOf("select sum(debit) + sum(\"left\") from arledger where tranrecno=:r", r),
              Currency{});
    EXPECT_EQ(MoneyOf("select sum(qty) + sum(netamt) from stokmove where tranrecno=:r", r),
              Currency{});
    EXPECT_EQ(QtyOnHand(itemA_), Currency::FromInt(100));
    EXPECT_EQ(QtyOnHand(itemB_), Currency::FromInt(100));
  }
}

}  // namespace
}  // namespace tb
