// A company with a debtor, a creditor, stock items and consignment deliveries for the consignment
// tests. The deliveries are written as the document engine leaves them (header, lines, one "CSN"
// movement per line); invoicing a debtor sale is written as the invoice generation leaves it.
// Not part of the product.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/posting/consignpost.h"
#include "app/posting/testing/companysqltest.h"
#include "stock/csnsave.h"
#include "stock/testing/stockworld.h"

namespace tb::stock::testing {

// Gives a test a company with two debtors, a creditor and an open entry period, and the steps to
// drive consignment documents through it. Deliveries come first, since sale and return lines name
// them by record: Item and Deliver write rows directly, while Add and Change go through
// SaveConsignmentDocument. Invoice then turns a saved debtor sale into an invoiced one, which is
// when its quantity starts to count as sold. Sold and Returned read the stored balances, and
// ExpectBalancesHold recomputes them from the document lines to catch any drift. Classes that
// extend SetUp must run this one first, because it fills the party records.
class TConsignTest : public TCompanySqlTest {
 protected:
  int32_t debtor = 0, debtor2 = 0, creditor = 0;

  void SetUp() override {
    TCompanySqlTest::SetUp();
    Run("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG TRADING')");
    Run("insert into ardata (arpcode, arpname) values ('D002', 'BINTANG SDN BHD')");
    Run("insert into apdata (arpcode, arpname) values ('C001', 'CAHAYA SUPPLIES')");
    debtor = Int("select record from ardata where arpcode='D001'");
    debtor2 = Int("select record from ardata where arpcode='D002'");
    creditor = Int("select record from apdata where arpcode='C001'");
    // The period runs a year either side of Day(1), 45658 to 46388, so documents dated on the days
    // the helpers use fall inside it.
    Run("update prefer set entrydate1=:d1, entrydate2=:d2",
        {{"d1", Variant::FromDate(Day(1) - 365)}, {"d2", Variant::FromDate(Day(1) + 365)}});
  }

  // A stock item marked as a creditor consignment item (or not).
  int32_t Item(const std::string& code, bool csnc = true, Currency onHand = {}) {
    const int32_t item = AddItem(code, onHand);
    Run("update stokdat set iscsnc=:l, ums='PCS' where record=:n", {{"l", Variant(csnc)}, {"n", Variant(item)}});
    return item;
  }

  struct TDelivered {
    int32_t Stkrecno;
    int64_t Qty;
    // In hundredths: the default 1000 becomes a unit price of 10.00 through Cents.
    int64_t UnitCents = 1000;
    int32_t Taxrecno = 0;
  };
  // A delivery numbered invno to the party with those lines; its record.
  int32_t Deliver(int32_t party, const std::string& invno, const std::vector<TDelivered>& lines) {
    Run("insert into consign (arprecno, date, invno) values (:p, :d, :c)",
        {{"p", Variant(party)}, {"d", Variant::FromDate(Day(1))}, {"c", Variant(invno)}});
    // Read before the line inserts below, because the lines and their movements all need the
    // header's record.
    const int32_t record = LastAutoIncRecord("consign");
    for (const TDelivered& l : lines) {
      Run("insert into consign2 (salerecno, stkrecno, maindesc, qty, unitp, taxrecno, glrecno, remarks) values "
          "(:s, :k, :m, :q, :u, :t, 7, 'R')",
          {{"s", Variant(record)}, {"k", Variant(l.Stkrecno)},
           {"m", Variant(Text("select name from stokdat where record=:n", {{"n", Variant(l.Stkrecno)}}))},
           {"q", Variant(Units(l.Qty))}, {"u", Variant(Cents(l.UnitCents))}, {"t", Variant(l.Taxrecno)}});
      // The movement carries the delivery's record as its tranrecno and a zero unit amount, so its
      // net is zero too: only the quantity matters here.
      PostMove(l.Stkrecno, "CSN", Units(l.Qty), Currency{}, Day(1), record);
    }
    return record;
  }

  // A debtor sale line or a return line of that consignment.
  TConsignLine Line(int32_t csn, int32_t stk, int64_t qty, const std::string& csnno = "") {
    // Price, tax and amounts keep the defaults of TConsignLine; a test that needs them sets them
    // on the returned line.
    TConsignLine l;
    l.Csnrecno = csn;
    l.Stkrecno = stk;
    l.Maindesc = Text("select name from stokdat where record=:n", {{"n", Variant(stk)}});
    l.Qty = Units(qty);
    l.Csnno = csnno;
    return l;
  }

  // Saves a new document; its record.
  int32_t Add(TConsignKind kind, int32_t party, std::vector<TConsignLine> lines, const std::string& tranno = "") {
    TConsignHeader h;
    // -1 marks a new document; Change passes an existing record instead.
    h.Record = -1;
    h.Arprecno = party;
    // One day after the date Deliver gives its deliveries.
    h.Date = Day(2);
    h.Tranno = tranno;
    return SaveConsignmentDocument(kind, h, lines).Record;
  }
  void Change(TConsignKind kind, int32_t record, std::vector<TConsignLine> lines) {
    TConsignHeader h;
    h.Record = record;
    // The party and the number are read back from the kind's own header table, so a change of
    // lines does not also blank them. The date is not read back: it is set to Day(2), as Add does.
    h.Arprecno = Int(std::string("select arprecno from ") + ConsignKindInfo(kind).Header + " where record=:n",
                     {{"n", Variant(record)}});
    h.Date = Day(2);
    h.Tranno = Text(std::string("select tranno from ") + ConsignKindInfo(kind).Header + " where record=:n",
                    {{"n", Variant(record)}});
    SaveConsignmentDocument(kind, h, lines);
  }

  // What the invoice generation leaves on a debtor sale.
  void Invoice(int32_t sale, int32_t invrecno) {
    // A sale counts as sold only with invrecno above 0, so pass a positive number; 5 also gives
    // the invoice number INV5.
    Run("update csnsale set invrecno=:i, invno=:c, locked=True where record=:n",
        {{"i", Variant(invrecno)}, {"c", Variant("INV" + std::to_string(invrecno))}, {"n", Variant(sale)}});
    // The update above bypasses the save, so the balances must be recomputed here or qtysold would
    // stay at its value from before invoicing. Several lines may name one delivery, hence
    // distinct.
    for (const int32_t c : Ints("select distinct csnrecno from csnsale2 where salerecno=:n", {{"n", Variant(sale)}}))
      RecomputeDeliveryBalances(c);
  }

  // Takes the first column of each row. The list is complete and the query gone before the caller
  // acts on it, so Invoice can update tables while looping.
  static std::vector<int32_t> Ints(const std::string& sql, const TSqlArgs& args = {}) {
    std::vector<int32_t> v;
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->Open();
    for (; !q->Eof(); q->Next()) v.push_back(q->Fields()[0]->AsInteger());
    return v;
  }

  // Here csn is the delivery's record, which its lines hold as salerecno. debtorSide false reads
  // the creditor's receipt lines in csncrct2.
  Currency Sold(int32_t csn, int32_t stk, bool debtorSide = true) {
    return Sum(std::string("select qtysold from ") + (debtorSide ? "consign2" : "csncrct2") +
                   " where salerecno=:c and stkrecno=:k",
               {{"c", Variant(csn)}, {"k", Variant(stk)}});
  }
  Currency Returned(int32_t csn, int32_t stk, bool debtorSide = true) {
    return Sum(std::string("select qtyretn from ") + (debtorSide ? "consign2" : "csncrct2") +
                   " where salerecno=:c and stkrecno=:k",
               {{"c", Variant(csn)}, {"k", Variant(stk)}});
  }

  // Every balance column of every consignment line equals its definition, consign.inuse is True
  // exactly while a line names the delivery, and every item's quantity on hand equals the
  // effect of its movements. A failure names the line.
  void ExpectBalancesHold(const std::string& context) {
    auto lines = NewQuery();
    SetQuerySql(*lines, "select salerecno, stkrecno, qtysold, qtyretn from consign2");
    lines->Open();
    for (; !lines->Eof(); lines->Next()) {
      // Balances are kept per delivery and item, not per line: if one delivery lists an item twice
      // and 3 are sold, both lines must show 3.
      const TSqlArgs key = {{"c", Variant(lines->FieldByName("salerecno")->AsInteger())},
                            {"k", Variant(lines->FieldByName("stkrecno")->AsInteger())}};
      // A saved sale of 4 leaves qtysold at 0 until it has an invoice, then makes it 4.
      EXPECT_EQ(lines->FieldByName("qtysold")->AsCurrency(),
                Sum("select sum(a.qty) from csnsale2 a left join csnsale b on (a.salerecno=b.record) where "
                    "b.invrecno>0 and a.csnrecno=:c and a.stkrecno=:k",
                    key))
          << context;
      // Returns need no invoice, so their lines count without a look at the header.
      EXPECT_EQ(lines->FieldByName("qtyretn")->AsCurrency(),
                Sum("select sum(qty) from csnretn2 where csnrecno=:c and stkrecno=:k", key))
          << context;
    }
    SetQuerySql(*lines, "select salerecno, stkrecno, qtysold, qtyretn from csncrct2");
    lines->Open();
    for (; !lines->Eof(); lines->Next()) {
      const TSqlArgs key = {{"c", Variant(lines->FieldByName("salerecno")->AsInteger())},
                            {"k", Variant(lines->FieldByName("stkrecno")->AsInteger())}};
      // On the creditor side a non-empty tranno, not an invoice record, makes a sale count.
      EXPECT_EQ(lines->FieldByName("qtysold")->AsCurrency(),
                Sum("select sum(a.qty) from csncsal2 a left join csncsal b on (a.salerecno=b.record) where "
                    "b.tranno<>'' and a.csnrecno=:c and a.stkrecno=:k",
                    key))
          << context;
      EXPECT_EQ(lines->FieldByName("qtyretn")->AsCurrency(),
                Sum("select sum(qty) from csncret2 where csnrecno=:c and stkrecno=:k", key))
          << context;
    }
    SetQuerySql(*lines, "select record, inuse from consign");
    lines->Open();
    for (; !lines->Eof(); lines->Next()) {
      const TSqlArgs c = {{"c", Variant(lines->FieldByName("record")->AsInteger())}};
      // Uninvoiced sales count here, unlike in qtysold: a delivery named only by such a sale is in
      // use with nothing sold.
      const bool named = Int("select count(record) from csnsale2 where csnrecno=:c", c) +
                             Int("select count(record) from csnretn2 where csnrecno=:c", c) >
                         0;
      EXPECT_EQ(lines->FieldByName("inuse")->AsBoolean(), named) << context;
    }
    SetQuerySql(*lines, "select record, qtyonhand from stokdat");
    lines->Open();
    for (; !lines->Eof(); lines->Next()) {
      const int32_t item = lines->FieldByName("record")->AsInteger();
      // Starts at zero, so an item without movements must have nothing on hand.
      Currency moved;
      auto m = NewQuery();
      SetQuerySql(*m, "select trantype, isin, qty from stokmove where stkrecno=:n", {{"n", Variant(item)}});
      m->Open();
      // The sign comes from StockQtyEffect, given the movement's type and direction, so the raw
      // quantities must not simply be added up.
      for (; !m->Eof(); m->Next())
        moved = moved + StockQtyEffect(m->FieldByName("trantype")->AsString(), m->FieldByName("isin")->AsBoolean(),
                                       m->FieldByName("qty")->AsCurrency());
      EXPECT_EQ(lines->FieldByName("qtyonhand")->AsCurrency(), moved) << context << " item " << item;
    }
  }
};

}  // namespace tb::stock::testing
