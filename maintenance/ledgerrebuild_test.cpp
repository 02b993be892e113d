// The rebuild of the ledgers on a real company: a mixed set of sources (opening stock, a creditors'
// invoice, a debtors' invoice with GST and a header discount, a credit note, a receipt applied to
// the invoice, a transaction with two bank lines of which one is cleared, a stock adjustment, an
// asset purchase and its depreciation, an external row) is posted through the routines the saves
// use; the ledgers are then damaged and rebuilt, and every ledger must come back to what the
// postings produced, checked by its rows and by its balances.
#include "maintenance/ledgerrebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/probeprocess.h"
#include "app/posting/adjpost.h"
#include "app/posting/assetpost.h"
#include "app/posting/consignpost.h"
#include "app/posting/costrefresh.h"
#include "app/posting/csninvpost.h"
#include "app/posting/expaypost.h"
#include "app/posting/document.h"
#include "app/posting/glwrite.h"
#include "app/posting/rctpost.h"
#include "app/posting/stockpost.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "maintenance/rebuildrules.h"
#include "maintenance/testing/closeworld.h"
#include "maintenance/testing/rebuildworld.h"
#include "maintenance/testing/validworld.h"
#include "platform/db/field.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;
using testing_posting::MoneyOf;

class LedgerRebuildTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    w = MakeSoundCompany();
    for (const char* table : {"sales", "salesdet", "gltran", "gltran2", "gledger", "arledger",
                              "stokmove", "stokob", "arpgl"}) {
      Exec(std::string("delete from ") + table);
    }
    Exec("update stokdat set qtyonhand=0");
    Purchases = AddAccount("600-000", "PL");
    Discount = AddAccount("610-000", "PL");
    Depreciation = AddAccount("620-000", "PL");
    Exec("update prefer set defdrctrl=:dl, defcrctrl=:cl, defdiscallowed=:d, defdiscrcv=:d, "
         "defroundingadj=:d, defcashsale=:b, defcashpur=:b, postnetsales=False, stkcostmethod='FIFO'",
         {{"dl", Variant(w.Dl)}, {"cl", Variant(w.Cl)}, {"d", Variant(Discount)}, {"b", Variant(w.Bank)}});
    CreditorBatch = IntOf("select record from batch where module='CI'");
    CreditBatch = IntOf("select record from batch where module='DC'");
    AdjustmentBatch = IntOf("select record from batch where module='SA'");
  }

  // A document: its header and lines written as the save writes them, then posted as the save
  // posts them (the typed document with the accounts resolved from the company).
  int32_t AddDocument(TDocument doc, const std::string& header, const std::string& lines) {
    return testing_maintenance::AddDocument(w, std::move(doc), header, lines);
  }

  int32_t AddAsset() {
    Exec("insert into assetcat (code, name, depnrecno, dprovrecno, assetrecno) values ('PC', 'PCs', :d, :p, :a)",
         {{"d", Variant(Depreciation)}, {"p", Variant(w.Provision)}, {"a", Variant(w.Asset)}});
    Exec("insert into asset (catrecno, code, name) values (:c, 'PC1', 'Computer')",
         {{"c", Variant(IntOf("select record from assetcat where code='PC'"))}});
    return IntOf("select record from asset where code='PC1'");
  }

  // A GL transaction through the writer the GL transaction save uses; asset lines also post their
  // asset row as the asset transactions do (the depreciation account's own line excepted).
  int32_t AddGl(const std::string& number, TDateTime date, std::vector<TGlLine> lines) {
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
    for (const TGlLine& l : tx.Lines) {
      if (l.AssetRecord < 1 || l.Account == Depreciation) continue;
      PostAssetLedger({Variant(l.AssetRecord), Variant(l.AssetTranRecord), Variant::FromDate(date),
                       Variant(number), Variant(std::string()), Variant(l.Desc),
                       Variant(tx.Desc), Variant(l.Debit - l.Credit), Variant(std::string("GLTRAN")),
                       Variant(record), Variant(int32_t{-1}), Variant(false)});
    }
    return record;
  }

  // Posts the mixed set; the costs recomputed as the cost refresh leaves them.
  void PostMixedSources() {
    // Opening stock: 10 at 1.00.
    Exec("insert into stokob (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt) values (:s, :d, 'OB1', "
         "'Opening', 10, 1, 10)",
         {{"s", Variant(w.Item)}, {"d", Variant::FromDate(Day(1))}});
    PostOpeningStockLine({.Item = w.Item, .Date = Day(1), .Ref = "OB1", .Desc = "Opening",
                          .Qty = Cents(1000), .UnitAmt = Cents(100), .NetAmt = Cents(1000)});
    // Bought: 10 at 2.00.
    TDocument pi;
    pi.Kind = TDocumentKind::CreditorInvoice;
    pi.Number = "PI-1";
    pi.Party = w.Creditor;
    pi.Date = Day(2);
    pi.Batch = CreditorBatch;
    pi.Lines = {{.Item = w.Item, .Account = Purchases, .Qty = Cents(1000), .UnitPrice = Cents(200),
                 .Total = Cents(2000)}};
    AddDocument(pi, "apinv", "apinv2");
    // Sold: 15 on two lines of one sales account, GST 6%, header discount 2.00.
    TDocument inv;
    inv.Kind = TDocumentKind::DebtorInvoice;
    inv.Number = "INV-9";
    inv.Party = w.Debtor;
    inv.Date = Day(3);
    inv.HeaderDiscount = Cents(200);
    inv.Batch = w.InvoiceBatch;
    inv.Lines = {{.Item = w.Item, .Account = w.Sales, .Qty = Cents(500), .UnitPrice = Cents(500),
                  .Tax = Cents(150), .TaxCode = w.Tax, .Total = Cents(2650)},
                 {.Item = w.Item, .Account = w.Sales, .Qty = Cents(1000), .UnitPrice = Cents(500),
                  .Tax = Cents(300), .TaxCode = w.Tax, .Total = Cents(5300)}};
    Invoice = AddDocument(inv, "sales", "salesdet");
    // One returned.
    TDocument cn;
    cn.Kind = TDocumentKind::DebtorCreditNote;
    cn.Number = "CN-1";
    cn.Party = w.Debtor;
    cn.Date = Day(4);
    cn.Batch = CreditBatch;
    cn.Lines = {{.Item = w.Item, .Account = w.Sales, .Qty = Cents(100), .UnitPrice = Cents(500),
                 .Tax = Cents(30), .TaxCode = w.Tax, .Total = Cents(530), .InvoiceRef = "INV-9"}};
    AddDocument(cn, "arcn", "arcn2");
    // A receipt of 50.00 applied to the invoice.
    TGlLine bankIn{.Account = w.Bank, .Debit = Cents(5000)};
    TGlLine control{.Account = w.Dl, .Credit = Cents(5000)};
    control.Applications = {{.Side = TPartySide::Debtors, .Party = w.Debtor, .InvoiceRef = "INV-9",
                             .InvoiceAmount = Cents(7500), .Amount = Cents(-5000)}};
    AddGl("OR-1", Day(5), {bankIn, control});
    // Two bank lines of one transaction; only the first is cleared at the bank.
    TwoLines = AddGl("JV-2", Day(6), {{.Account = w.Bank, .Debit = Cents(1000)},
                                      {.Account = w.Bank, .Debit = Cents(1000)},
                                      {.Account = w.Sales, .Credit = Cents(2000)}});
    MarkBankLine("min", Day(20));
    // A stock adjustment: 2 written down, 3 more found at 3.00.
    Exec("insert into stokadj (date, tranno, \"desc\", cancelled, batchrecno) values (:d, 'SA-1', 'Count', "
         "False, :b)",
         {{"d", Variant::FromDate(Day(7))}, {"b", Variant(AdjustmentBatch)}});
    const int32_t adj = LastAutoIncRecord("stokadj");
    for (const auto& [qty, unit, inc] : std::vector<std::tuple<int, int, bool>>{{2, 0, false}, {3, 300, true}}) {
      Exec("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt, isincqty, isdecqty, iswriteoff) "
           "values (:t, :s, :q, :u, :n, :i, :dq, False)",
           {{"t", Variant(adj)}, {"s", Variant(w.Item)}, {"q", Variant(qty)}, {"u", Variant(Cents(unit))},
            {"n", Variant(Cents(unit * qty))}, {"i", Variant(inc)}, {"dq", Variant(!inc)}});
      PostAdjustmentMovement({.Item = w.Item, .Date = Day(7), .Ref = "SA-1", .Desc = "Count",
                              .Qty = static_cast<double>(qty), .UnitAmt = unit / 100.0,
                              .NetAmt = unit * qty / 100.0, .IsIncQty = inc, .IsDecQty = !inc,
                              .Tranrecno = adj, .Tranrecno2 = LastAutoIncRecord("stokadj2"),
                              .Batch = AdjustmentBatch});
    }
    // An asset bought and depreciated.
    Asset = AddAsset();
    AddGl("JV-3", Day(8), {{.Account = w.Asset, .Debit = Cents(12000), .AssetRecord = Asset},
                           {.Account = w.Bank, .Credit = Cents(12000)}});
    AddGl("JV-4", Day(9), {{.Account = Depreciation, .Debit = Cents(1000), .AssetRecord = Asset},
                           {.Account = w.Provision, .Credit = Cents(1000), .AssetRecord = Asset}});
    // An external row, cleared, and one that is an opening balance.
    AddGlRow(w.Bank, 700, 0, "XYZ", 0);
    AddGlRow(w.Sales, 0, 700, "XYZ", 0, true);
    Exec("update gledger set cleared=True where trantype='XYZ' and not ob");
    RecomputeStockCosts(true, nullptr);
  }

  // Clears the first ("min") or last ("max") bank line of the two-line transaction.
  void MarkBankLine(const std::string& which, TDateTime date) {
    const int32_t record = IntOf("select " + which + "(record) from gledger where tranrecno=:t and trantype='GLTRAN' "
                                 "and glrecno=:b",
                                 {{"t", Variant(TwoLines)}, {"b", Variant(w.Bank)}});
    Exec("update gledger set cleared=True, cleardate=:d where record=:r",
         {{"d", Variant::FromDate(date)}, {"r", Variant(record)}});
  }

  // Rows deleted, rows added, remaining amounts and quantities changed.
  void Damage() {
    Exec("delete from gledger where record=:r", {{"r", Variant(IntOf("select min(record) from gledger where trantype='INV'"))}});
    Exec("delete from gledger where trantype='GLTRAN' and glrecno=:b and tranrecno=:t and not cleared",
         {{"b", Variant(w.Bank)}, {"t", Variant(TwoLines)}});
    AddGlRow(w.Sales, 12345, 0, "INV", 77);
    Exec("update arledger set \"left\"=0");
    Exec("insert into apledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno) values (:p, :d, "
         "'BOGUS', 5, 5, 'APINV', 99)",
         {{"p", Variant(w.Creditor)}, {"d", Variant::FromDate(Day(3))}});
    Exec("update stokdat set qtyonhand=99, currcost=1");
    Exec("delete from stokmove where trantype='STOB'");
    Exec("delete from aledger");
  }

  void Rebuild() {
    TRecordedLog log;
    RebuildLedgers(log, AllOn());
    Log = log;
  }

  TWorld w;
  int32_t Purchases = 0, Discount = 0, Depreciation = 0;
  int32_t CreditorBatch = 0, CreditBatch = 0, AdjustmentBatch = 0;
  int32_t Invoice = 0, TwoLines = 0, Asset = 0;
  TRecordedLog Log;
};

TEST_F(LedgerRebuildTest, DamagedLedgersComeBackToWhatTheSavesPosted) {
  PostMixedSources();
  const TLedgerSets before = LedgerSets();
  ASSERT_GT(before.Gl.size(), 15u);
  Damage();
  ASSERT_NE(LedgerSets(), before);

  Rebuild();
  const TLedgerSets after = LedgerSets();
  EXPECT_EQ(after.Gl, before.Gl);
  EXPECT_EQ(after.Ar, before.Ar);
  EXPECT_EQ(after.Ap, before.Ap);
  EXPECT_EQ(after.Stock, before.Stock);
  EXPECT_EQ(after.Items, before.Items);
  EXPECT_EQ(after.Assets, before.Assets);

  // The balances: the general ledger (external rows aside) sums to 0, each control account equals
  // its party ledger, the stock quantity is what the movements say.
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger where not trantype like 'X%'"), Cents(0));
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger where glrecno=:g", {{"g", Variant(w.Dl)}}),
            MoneyOf("select sum(debit) from arledger"));
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger where glrecno=:g", {{"g", Variant(w.Cl)}}),
            MoneyOf("select sum(debit) from apledger"));
  EXPECT_EQ(MoneyOf("select sum(\"left\") from arledger"), Cents(7750 - 530 - 5000));
  // 10 opening + 10 bought - 15 sold + 1 returned - 2 + 3.
  EXPECT_EQ(MoneyOf("select qtyonhand from stokdat where record=:s", {{"s", Variant(w.Item)}}), Cents(700));
}

// Creditors' consignment goods received, partly returned, and a cancelled receipt: their stock
// movements and the balance columns of the receipt lines come back from the documents.
TEST_F(LedgerRebuildTest, ConsignmentReceiptsAndReturnsArePostedAgain) {
  auto receipt = [&](const std::string& no, bool cancelled, const std::string& qty) {
    Exec("insert into csncrct (arprecno, date, tranno, cancelled) values (:p, :d, :no, :c)",
         {{"p", Variant(w.Creditor)}, {"d", Variant::FromDate(Day(4))}, {"no", Variant(no)},
          {"c", Variant(cancelled)}});
    const int32_t record = LastAutoIncRecord("csncrct");
    Exec("insert into csncrct2 (salerecno, stkrecno, qty) values (:r, :s, " + qty + ")",
         {{"r", Variant(record)}, {"s", Variant(w.Item)}});
    if (!cancelled) PostConsignmentMovements(TConsignKind::CreditorReceipt, record);
    return record;
  };
  const int32_t received = receipt("CR-1", false, "10");
  receipt("CR-2", true, "50");
  Exec("insert into csncret (arprecno, date, tranno) values (:p, :d, 'CRR-1')",
       {{"p", Variant(w.Creditor)}, {"d", Variant::FromDate(Day(6))}});
  const int32_t returned = LastAutoIncRecord("csncret");
  Exec("insert into csncret2 (salerecno, stkrecno, qty, csnrecno) values (:r, :s, 3, :c)",
       {{"r", Variant(returned)}, {"s", Variant(w.Item)}, {"c", Variant(received)}});
  PostConsignmentMovements(TConsignKind::CreditorReturn, returned);
  RecomputeAllConsignmentBalances();
  const TLedgerSets before = LedgerSets();
  ASSERT_EQ(IntOf("select count(*) from stokmove where trantype in ('CSNCRCT', 'CSNCR')"), 2);

  Exec("delete from stokmove where trantype='CSNCRCT'");
  Exec("update csncrct2 set qtyretn=0, qtysold=5");
  Exec("update stokdat set qtyonhand=0");
  Rebuild();
  EXPECT_EQ(LedgerSets(), before);
  EXPECT_EQ(MoneyOf("select qtyretn from csncrct2 where salerecno=:r", {{"r", Variant(received)}}), Cents(300));
  EXPECT_EQ(MoneyOf("select qtysold from csncrct2 where salerecno=:r", {{"r", Variant(received)}}), Cents(0));
  // Received 10, returned 3: the item holds 7 (the cancelled receipt moves nothing).
  EXPECT_EQ(MoneyOf("select qtyonhand from stokdat where record=:s", {{"s", Variant(w.Item)}}), Cents(700));
}

// Stock receipts: the movements of a stored receipt come back from its lines (a cancelled one
// moves nothing); a receipt movement whose receipt is not stored (imported) stays as it is.
TEST_F(LedgerRebuildTest, StockReceiptsArePostedAgainFromTheirLines) {
  auto receipt = [&](const std::string& no, bool cancelled, const std::string& qty) {
    Exec("insert into stokrct (arprecno, date, tranno, \"desc\", cancelled) values (:p, :d, :no, 'To site', :c)",
         {{"p", Variant(w.Debtor)}, {"d", Variant::FromDate(Day(4))}, {"no", Variant(no)}, {"c", Variant(cancelled)}});
    const int32_t record = LastAutoIncRecord("stokrct");
    Exec("insert into stokrct2 (tranrecno, stkrecno, qty, unitamt, netamt) values (:r, :s, " + qty + ", 2, " + qty +
             "*2)",
         {{"r", Variant(record)}, {"s", Variant(w.Item)}});
    PostStockReceipt(record);
    return record;
  };
  const int32_t given = receipt("SR-1", false, "4");
  receipt("SR-2", true, "50");
  Exec("insert into stokmove (stkrecno, trandate, ref, qty, isin, ob, trantype, tranrecno) values (:s, :d, 'OLD-1', "
       "1, False, False, 'STRCT', 99999)",
       {{"s", Variant(w.Item)}, {"d", Variant::FromDate(Day(2))}});
  ASSERT_EQ(IntOf("select count(*) from stokmove where trantype='STRCT'"), 2);
  Exec("delete from stokmove where trantype='STRCT' and tranrecno=:r", {{"r", Variant(given)}});
  Exec("update stokdat set qtyonhand=0");
  Rebuild();
  // The receipt's movement as its save posts it (its amounts are the cost refresh's, as every
  // issue's after a rebuild).
  const TSqlArgs args = {{"r", Variant(given)}, {"s", Variant(w.Item)}, {"p", Variant(w.Debtor)}};
  EXPECT_EQ(IntOf("select count(*) from stokmove where trantype='STRCT' and tranrecno=:r", {{"r", Variant(given)}}), 1);
  EXPECT_EQ(IntOf("select count(*) from stokmove where trantype='STRCT' and tranrecno=:r and not isin and "
                  "stkrecno=:s and arprecno=:p and ref='SR-1' and qty=4 and tranrecno2>0",
                  args),
            1);
  EXPECT_EQ(IntOf("select count(*) from stokmove where ref='OLD-1'"), 1) << "the imported movement stays";
  EXPECT_EQ(IntOf("select count(*) from stokmove where ref='SR-2'"), 0) << "the cancelled receipt moves nothing";
}

// An invoice generated from a consignment sale: its "CSNS" movements bring the goods back from the
// customer's consignment stock before its "INV" movements issue them. A rebuild posts both again
// from the invoice; an uninvoiced sale moves nothing.
TEST_F(LedgerRebuildTest, InvoicesFromConsignmentSalesPostTheirReturnMovementsAgain) {
  const int32_t dnBatch = AddBatch("DN1", "DN");
  TDocument dn;
  dn.Kind = TDocumentKind::ConsignmentDelivery;
  dn.Number = "DN-1";
  dn.Party = w.Debtor;
  dn.Date = Day(2);
  dn.Batch = dnBatch;
  dn.Lines = {{.Item = w.Item, .Account = w.Sales, .Qty = Cents(1000), .UnitPrice = Cents(500),
               .Total = Cents(5000)}};
  const int32_t delivery = AddDocument(dn, "consign", "consign2");
  // Two consignment sales of the delivery: CS-1 (2 and 3) is invoiced, CS-2 (1) is not.
  auto sale = [&](const std::string& no, const std::vector<int>& qtys) {
    Exec("insert into csnsale (arprecno, date, tranno) values (:p, :d, :no)",
         {{"p", Variant(w.Debtor)}, {"d", Variant::FromDate(Day(3))}, {"no", Variant(no)}});
    const int32_t record = LastAutoIncRecord("csnsale");
    std::vector<int32_t> lines;
    for (const int qty : qtys) {
      Exec("insert into csnsale2 (salerecno, stkrecno, qty, unitp, total, csnrecno) values (:r, :s, :q, 5, :t, :c)",
           {{"r", Variant(record)}, {"s", Variant(w.Item)}, {"q", Variant(qty)}, {"t", Variant(5 * qty)},
            {"c", Variant(delivery)}});
      lines.push_back(LastAutoIncRecord("csnsale2"));
    }
    return std::pair{record, lines};
  };
  const auto [invoiced, saleLines] = sale("CS-1", {2, 3});
  sale("CS-2", {1});
  // The invoice as the generation leaves it: its lines name the sale lines, the sale its invoice.
  TDocument inv;
  inv.Kind = TDocumentKind::DebtorInvoice;
  inv.Number = "INV-20";
  inv.Party = w.Debtor;
  inv.Date = Day(5);
  inv.Batch = w.InvoiceBatch;
  for (const int qty : {2, 3}) {
    inv.Lines.push_back({.Item = w.Item, .Account = w.Sales, .Qty = Cents(100 * qty), .UnitPrice = Cents(500),
                         .Total = Cents(500 * qty)});
  }
  const int32_t invoice = AddDocument(inv, "sales", "salesdet");
  Exec("update sales set fromcsn=True where record=:r", {{"r", Variant(invoice)}});
  Exec("update csnsale set invno='INV-20', invrecno=:i, locked=True where record=:r",
       {{"i", Variant(invoice)}, {"r", Variant(invoiced)}});
  const std::vector<int32_t> invoiceLines = [&] {
    std::vector<int32_t> records;
    auto q = NewQuery();
    SetQuerySql(*q, "select record from salesdet where salerecno=:i order by record", {{"i", Variant(invoice)}});
    q->Open();
    for (; !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
    return records;
  }();
  ASSERT_EQ(invoiceLines.size(), 2u);
  for (size_t i = 0; i < invoiceLines.size(); ++i) {
    Exec("update salesdet set csnsalerecno=:c where record=:r",
         {{"c", Variant(saleLines[i])}, {"r", Variant(invoiceLines[i])}});
  }
  ASSERT_EQ(PostConsignmentSaleReturns(invoice), 2);
  RecomputeAllConsignmentBalances();
  RecomputeStockCosts(true, nullptr);
  const TLedgerSets before = LedgerSets();
  ASSERT_EQ(IntOf("select count(*) from stokmove where trantype='CSNS' and ref='CS-1' and tranrecno=:i",
                  {{"i", Variant(invoice)}}),
            2);

  Exec("delete from stokmove where trantype in ('CSNS', 'INV')");
  Exec("update stokdat set qtyonhand=42");
  Exec("update consign2 set qtysold=0");
  Rebuild();
  EXPECT_EQ(LedgerSets(), before);
  // Delivered 10 out to the customer, 5 back and invoiced: the stock ledger nets to -10.
  EXPECT_EQ(MoneyOf("select sum(if(isin,qty,-qty)) from stokmove where stkrecno=:s", {{"s", Variant(w.Item)}}),
            Cents(-1000));
  EXPECT_EQ(MoneyOf("select qtyonhand from stokdat where record=:s", {{"s", Variant(w.Item)}}), Cents(-1000));
  // The uninvoiced sale counts as nothing sold.
  EXPECT_EQ(MoneyOf("select qtysold from consign2 where salerecno=:d", {{"d", Variant(delivery)}}), Cents(500));
  TRecordedLog check;
  // The stock quantities agree with the movements (the test's documents carry no gross amounts,
  // so their net checks are not asked here).
  ValidateLedgers(check, AllOn(), true);
  EXPECT_EQ(check.LineStarting("Validating stock ledger quantities"),
            "Validating stock ledger quantities against summary...Done");
}

// A closing that removed the year's transactions leaves their asset rows: a rebuild keeps them,
// and the asset register says what it said before.
TEST_F(LedgerRebuildTest, AssetRowsOfTransactionsAClosingRemovedStay) {
  PostMixedSources();
  const std::vector<std::string> assets = SortedRowsOf("aledger");
  const std::vector<std::string> register_ = SortedRowsOf("asset");
  ASSERT_EQ(assets.size(), 2u);
  // The closing up to day 9: its brought-forward row dated the day after, the transactions gone.
  Exec("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, ob) values (:g, :d, '*BFOB*', 0, 0, "
       "'GLOB', True)",
       {{"g", Variant(w.Bank)}, {"d", Variant::FromDate(Day(10))}});
  Exec("delete from gltran2 where gltranrecno in (select record from gltran where trandate<=:d)",
       {{"d", Variant::FromDate(Day(9))}});
  Exec("delete from gltran where trandate<=:d", {{"d", Variant::FromDate(Day(9))}});
  Rebuild();
  EXPECT_EQ(SortedRowsOf("aledger"), assets);
  EXPECT_EQ(SortedRowsOf("asset"), register_);
}

TEST_F(LedgerRebuildTest, ARebuildOfSoundLedgersChangesNothing) {
  PostMixedSources();
  const TLedgerSets before = LedgerSets();
  Rebuild();
  EXPECT_EQ(LedgerSets(), before);
  Rebuild();
  EXPECT_EQ(LedgerSets(), before) << "a second rebuild gives the same ledgers";
}

TEST_F(LedgerRebuildTest, DocumentsKeepTheControlAccountsTheyWereSavedWith) {
  PostMixedSources();
  const TLedgerSets before = LedgerSets();
  // The preferences name other control accounts from now on.
  Exec("update prefer set defdrctrl=:dl, defcrctrl=:cl",
       {{"dl", Variant(AddAccount("301-000", "DL"))}, {"cl", Variant(AddAccount("401-000", "CL"))}});
  Rebuild();
  EXPECT_EQ(LedgerSets().Gl, before.Gl) << RowDifference(before.Gl, LedgerSets().Gl);
}

TEST_F(LedgerRebuildTest, CostsMarksAndAssetRowsFollowTheRules) {
  PostMixedSources();
  Exec("update gledger set cleared=False, cleardate=null where cleared and trantype='GLTRAN'");
  MarkBankLine("max", Day(21));
  Rebuild();
  // FIFO: 10 at 1.00 and 10 at 2.00, 15 issued on one invoice (two lines: 5 at 1.00, then 5 at
  // 1.00 and 5 at 2.00).
  EXPECT_EQ(MoneyOf("select sum(netamt) from stokmove where trantype='INV'"), Cents(2000));
  // Of the two bank lines of one transaction only one is cleared again.
  EXPECT_EQ(IntOf("select count(*) from gledger where cleared and trantype='GLTRAN' and tranrecno=:t",
                  {{"t", Variant(TwoLines)}}),
            1);
  EXPECT_EQ(IntOf("select count(*) from gledger where cleared and trantype='XYZ'"), 1) << "external mark kept";
  // The depreciation transaction gives one asset row, from the provision line.
  EXPECT_EQ(IntOf("select count(*) from aledger where farecno=:a", {{"a", Variant(Asset)}}), 2);
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a", {{"a", Variant(Asset)}}), Cents(11000));
}

TEST_F(LedgerRebuildTest, RemovalKeepsOpeningAndExternalRowsAndDropsThoseOfMissingParties) {
  PostMixedSources();
  Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno) values (:p, :d, "
       "'OB-1', 30, 30, 'OB', 0)",
       {{"p", Variant(w.Debtor)}, {"d", Variant::FromDate(Day(1))}});
  Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno) values (999, :d, "
       "'OB-2', 40, 40, 'OB', 0)",
       {{"d", Variant::FromDate(Day(1))}});
  AddGlRow(9999, 500, 0, "OB", 0, true);  // an opening row on an account that is gone
  AddGlRow(w.Bank, 300, 0, "AROB", 0, true);
  Rebuild();
  EXPECT_EQ(IntOf("select count(*) from arledger where trantype='OB'"), 1) << "the deleted debtor's row goes";
  EXPECT_EQ(IntOf("select count(*) from gledger where glrecno=9999"), 0);
  EXPECT_EQ(IntOf("select count(*) from gledger where trantype='AROB'"), 0);
  EXPECT_EQ(IntOf("select count(*) from gledger where trantype='XYZ'"), 2);
  EXPECT_FALSE(Log.LineStarting("AROB/APOB rows removed from account record").empty());
}

TEST_F(LedgerRebuildTest, OrphansMoveToTheLowestBatchOrStayWhenTheModuleHasNone) {
  PostMixedSources();
  const int32_t second = AddBatch("DI2", "DI");
  Exec("update sales set batchrecno=12345");
  Exec("update arcn set batchrecno=12345");
  Exec("delete from batch where module='DC'");
  Rebuild();
  EXPECT_EQ(IntOf("select batchrecno from sales where record=:r", {{"r", Variant(Invoice)}}), w.InvoiceBatch);
  EXPECT_LT(w.InvoiceBatch, second);
  EXPECT_EQ(IntOf("select count(*) from arcn"), 1) << "no batch of the module: nothing deleted";
  EXPECT_EQ(IntOf("select count(*) from arledger where trantype='ARCN'"), 1) << "and still posted";
  EXPECT_EQ(Log.LineStarting("Checking for and fixing orphaned debtors' credit note transactions..."),
            "Checking for and fixing orphaned debtors' credit note transactions...Done (no batch of the module: "
            "orphans kept)");
}

TEST_F(LedgerRebuildTest, AFailureLeavesTheLedgersAsTheyWere) {
  PostMixedSources();
  const TLedgerSets before = LedgerSets();
  // A line whose GST names a tax code without an account cannot be posted again.
  Exec("update gltran2 set taxrecno=9999, taxdebit=1 where record=:r",
       {{"r", Variant(IntOf("select min(record) from gltran2"))}});
  EXPECT_THROW(Rebuild(), std::exception);
  EXPECT_EQ(LedgerSets(), before);
}

// Expense-claim payments post again once numbered; an unnumbered or cancelled one posts nothing.
TEST_F(LedgerRebuildTest, NumberedExpensePaymentsArePostedAgain) {
  const auto payment = [&](const std::string& no, bool assigned, bool cancelled) {
    Exec("insert into expay (trantype, trandate, tranno, \"desc\", amt, trannoassigned, cancelled) values ('EPV', :d, "
         ":no, 'Claims', 120, :a, :c)",
         {{"d", Variant::FromDate(Day(10))}, {"no", Variant(no)}, {"a", Variant(assigned)}, {"c", Variant(cancelled)}});
    const int32_t record = LastAutoIncRecord("expay");
    for (const auto& [account, debit, credit] :
         std::vector<std::tuple<int32_t, int, int>>{{Purchases, 120, 0}, {w.Bank, 0, 120}}) {
      Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:g, :a, 'Taxi', :dr, :cr)",
           {{"g", Variant(record)}, {"a", Variant(account)}, {"dr", Variant(debit)}, {"cr", Variant(credit)}});
    }
    return record;
  };
  const int32_t paid = payment("EP-1", true, false);
  payment("", false, false);
  payment("EP-2", true, true);
  InCompanyTransaction(ExpensePaymentPostingTables(), [&] { PostExpensePayment(paid); });
  const TLedgerSets before = LedgerSets();
  ASSERT_EQ(IntOf("select count(*) from gledger where trantype='EXPAY'"), 2);
  Exec("delete from gledger where trantype='EXPAY'");
  Rebuild();
  EXPECT_EQ(LedgerSets(), before);
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger where trantype='EXPAY' and tranrecno=:t",
                    {{"t", Variant(paid)}}),
            Cents(0));
}

// Another workstation's rebuild killed (SIGKILL) early and late in its run: each time the
// ledgers are either wholly as damaged or wholly rebuilt, and a rebuild afterwards gives what an
// uninterrupted one gives.
TEST_F(LedgerRebuildTest, ARebuildKilledAnywhereLeavesTheLedgersAsTheyWereOrWhole) {
  PostMixedSources();
  const TLedgerSets sound = LedgerSets();
  Damage();
  const TLedgerSets damaged = LedgerSets();
  const auto probe = [&] {
    return std::make_unique<TProbeProcess>(
        std::vector<std::string>{TB_REBUILD_PROBE, Company().DataDir(), Company().ProgramDir()});
  };
  // One whole run in the other process times the kill points.
  using TClock = std::chrono::steady_clock;
  TClock::duration whole{};
  {
    auto run = probe();
    ASSERT_EQ(run->ReadLine(), "ready");
    const auto started = TClock::now();
    ASSERT_EQ(run->ReadLine(), "rebuilt");
    whole = TClock::now() - started;
    ASSERT_EQ(run->Wait(), 0);
  }
  ASSERT_EQ(LedgerSets(), sound) << "the other process rebuilt as this one does";
  std::set<std::string> outcomes;
  for (const int eighths : {2, 5}) {
    if (LedgerSets() != damaged) Damage();
    ASSERT_EQ(LedgerSets(), damaged);
    auto run = probe();
    ASSERT_EQ(run->ReadLine(), "ready");
    std::this_thread::sleep_for(whole * eighths / 8);
    run->Kill();
    const TLedgerSets after = LedgerSets();
    EXPECT_TRUE(after == damaged || after == sound) << "killed at " << eighths << "/8 of the run";
    outcomes.insert(after == sound ? "rebuilt" : "as before");
  }
  std::cout << "outcomes of the killed runs:";
  for (const std::string& o : outcomes) std::cout << " " << o;
  std::cout << "\n";
  Rebuild();
  EXPECT_EQ(LedgerSets(), sound);
}

TEST(ClearedRowMatch, OneSavedMarkGoesToOneRowOfTheSameAmounts) {
  const TSavedClearedRow saved{"GLTRAN", 5, 7, Currency::FromInt(10), Currency{}, 0};
  EXPECT_EQ(MatchClearedRow(saved, {{1, Currency::FromInt(10), {}, true}, {2, Currency::FromInt(10), {}, false}}),
            2);
  EXPECT_EQ(MatchClearedRow(saved, {{1, Currency::FromInt(11), {}, false}}), std::nullopt);
}

}  // namespace
}  // namespace tb::maintenance
