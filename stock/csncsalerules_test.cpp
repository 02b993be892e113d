// Creditors' consignment sales on a real company: extraction per invoice line against the open
// receipts, oldest first, and numbering that settles the receipts and the invoices.
#include "stock/csncsalerules.h"

#include <gtest/gtest.h>

#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Adds a second creditor and the numbering settings to the base fixture's company. Its helpers
// insert receipts and invoices straight into the tables, so each test controls exactly which open
// quantities and unprocessed invoices the extraction meets.
class CsncSaleTest : public TConsignTest {
 protected:
  int32_t creditor2 = 0;
  void SetUp() override {
    TConsignTest::SetUp();
    Run("insert into apdata (arpcode, arpname) values ('C002', 'DELIMA')");
    creditor2 = Int("select record from apdata where arpcode='C002'");
    // With these settings the first number is CC001: the prefix, then 1 padded to three digits,
    // and no suffix.
    Run("update prefer set csncsaleprefix='CC', nextcsncsaleno=1, csncsalelpad=3, csncsalesuffix=''");
  }
  // A receipt from the creditor on the day with lines of (item, qty); its record.
  int32_t Receive(int32_t party, int day, const std::vector<std::pair<int32_t, int64_t>>& lines) {
    // The number comes from the day, so day 2 gives R2 and two receipts on one day would share a
    // number.
    Run("insert into csncrct (arprecno, date, tranno) values (:p, :d, :t)",
        {{"p", Variant(party)}, {"d", Variant::FromDate(Day(day))}, {"t", Variant("R" + std::to_string(day))}});
    const int32_t r = LastAutoIncRecord("csncrct");
    for (const auto& [item, qty] : lines) {
      Run("insert into csncrct2 (salerecno, stkrecno, maindesc, qty) values (:s, :k, 'ITEM', :q)",
          {{"s", Variant(r)}, {"k", Variant(item)}, {"q", Variant(Units(qty))}});
    }
    return r;
  }
  // An invoice numbered invno on the day; its record.
  int32_t Invoiced(const std::string& invno, int day, const std::vector<std::pair<int32_t, int64_t>>& lines) {
    // csncproc and fromcsn are left to the table's defaults, which the extraction takes as an
    // invoice still to be handled.
    Run("insert into sales (arprecno, date, invno) values (:p, :d, :i)",
        {{"p", Variant(debtor)}, {"d", Variant::FromDate(Day(day))}, {"i", Variant(invno)}});
    const int32_t r = LastAutoIncRecord("sales");
    for (const auto& [item, qty] : lines) {
      Run("insert into salesdet (salerecno, stkrecno, maindesc, qty) values (:s, :k, 'SOLD', :q)",
          {{"s", Variant(r)}, {"k", Variant(item)}, {"q", Variant(Units(qty))}});
    }
    return r;
  }
  // Reads the balance from the stored columns without summing, so it suits receipts with one line
  // per item.
  Currency Open(int32_t receipt, int32_t item) {
    return Sum("select qty-qtysold-qtyretn from csncrct2 where salerecno=:r and stkrecno=:k",
               {{"r", Variant(receipt)}, {"k", Variant(item)}});
  }
};

TEST_F(CsncSaleTest, EmptyOutcomesAndMessages) {
  EXPECT_EQ(ExtractCreditorConsignmentSales(Day(20)).Refusal, SNoOpenConsignments);
  const int32_t a = Item("A1");
  Receive(creditor, 2, {{a, 5}});
  EXPECT_EQ(ExtractCreditorConsignmentSales(Day(20)).Refusal, SNoConsignmentInvoices);
  // Invoices generated from debtors' consignment sales and lines of other items are not taken.
  Invoiced("I1", 3, {{a, 2}});
  // Without a where clause this marks every invoice present, which is only I1 here. I2 is inserted
  // afterwards, so its item alone has to keep it out.
  Run("update sales set fromcsn=True");
  Invoiced("I2", 3, {{Item("B1", false), 2}});
  EXPECT_EQ(ExtractCreditorConsignmentSales(Day(20)).Refusal, SNoConsignmentInvoices);
  EXPECT_EQ(RecordsAddedMessage(0), "0 Records Added");
  EXPECT_EQ(RecordsAddedMessage(1), "1 Record Added Successfully");
  EXPECT_EQ(RecordsAddedMessage(4), "4 Records Added Successfully");
  EXPECT_EQ(RecordsAssignedMessage(2), "2 Records Assigned Successfully");
}

// Oldest first, I1 and I2 use up the 6 of the first receipt and I3 takes its 4 from the second.
// The receipts belong to different creditors, hence two statements.
TEST_F(CsncSaleTest, SoldTenAgainstSixAndEightGivesSixAndFourAndEachInvoiceIsNamedAndProcessed) {
  const int32_t a = Item("A1");
  const int32_t r1 = Receive(creditor, 2, {{a, 6}});
  const int32_t r2 = Receive(creditor2, 3, {{a, 8}});
  const int32_t i1 = Invoiced("I1", 4, {{a, 3}});
  const int32_t i2 = Invoiced("I2", 5, {{a, 3}});
  const int32_t i3 = Invoiced("I3", 6, {{a, 4}});
  const TCsncExtraction x = ExtractCreditorConsignmentSales(Day(20));
  EXPECT_EQ(x.Refusal, "");
  EXPECT_TRUE(x.Shortages.empty());
  EXPECT_EQ(x.Added, 2);
  EXPECT_EQ(Sum("select sum(qty) from csncsal2 where csnrecno=:r", {{"r", Variant(r1)}}), Units(6));
  EXPECT_EQ(Sum("select sum(qty) from csncsal2 where csnrecno=:r", {{"r", Variant(r2)}}), Units(4));
  for (const int32_t i : {i1, i2, i3}) {
    EXPECT_EQ(Sum("select sum(qty) from csncsal2 where invrecno=:i", {{"i", Variant(i)}}),
              Sum("select sum(qty) from salesdet where salerecno=:i", {{"i", Variant(i)}}));
  }
  EXPECT_EQ(Int("select count(*) from csncsal where tranno='' and date=:d", {{"d", Variant::FromDate(Day(20))}}), 2);
  // A repeated extraction replaces the unnumbered statements.
  EXPECT_EQ(ExtractCreditorConsignmentSales(Day(21)).Added, 2);
  EXPECT_EQ(Int("select count(*) from csncsal"), 2);
  // A taken number is skipped.
  Run("insert into csncsal (arprecno, tranno) values (:p, 'CC001')", {{"p", Variant(creditor)}});
  // The CC001 row just inserted already has a number, so it is not counted.
  EXPECT_EQ(UnassignedCreditorSalesCount(), 2);
  EXPECT_EQ(AssignCreditorSaleNumbers(), 2);
  // The counter would start at CC001, which is in use, so the two statements move on to the next
  // two numbers.
  EXPECT_EQ(Int("select count(*) from csncsal where tranno in ('CC002', 'CC003')"), 2);
  EXPECT_EQ(Open(r1, a), Currency{});
  EXPECT_EQ(Open(r2, a), Units(4));
  EXPECT_EQ(Int("select count(*) from sales where csncproc"), 3);
  // The second receipt still has 4 open, so the refusal is about the invoices: all three are now
  // processed.
  EXPECT_EQ(ExtractCreditorConsignmentSales(Day(22)).Refusal, SNoConsignmentInvoices);
  ExpectBalancesHold("after numbering");
}

// I1 takes 5 of the 7 A1 received, which leaves 2 for the 5 on I2. The shortage is the uncovered
// 3, not the whole line.
TEST_F(CsncSaleTest, AQuantityBeyondTheReceiptsIsReportedAndItsInvoiceStaysUnprocessed) {
  const int32_t a = Item("A1");
  const int32_t b = Item("B1");
  const int32_t r1 = Receive(creditor, 2, {{a, 7}, {b, 9}});
  Invoiced("I1", 4, {{a, 5}});
  const int32_t i2 = Invoiced("I2", 5, {{b, 1}, {a, 5}});
  const TCsncExtraction x = ExtractCreditorConsignmentSales(Day(20));
  ASSERT_EQ(x.Shortages.size(), 1u);
  EXPECT_EQ(ShortageText(x.Shortages[0]),
            "Stock code A1: 3 sold beyond the open consignment receipts (invoice I2 left unprocessed)");
  EXPECT_EQ(x.Added, 1);
  // The B1 line of I2 could be covered, but an invoice is taken whole or not at all, so it gets no
  // statement line either.
  EXPECT_EQ(Int("select count(*) from csncsal2 where invrecno=:i", {{"i", Variant(i2)}}), 0);
  EXPECT_EQ(AssignCreditorSaleNumbers(), 1);
  EXPECT_EQ(Open(r1, a), Units(2));
  EXPECT_EQ(Open(r1, b), Units(9));
  EXPECT_EQ(Int("select count(*) from sales where not csncproc"), 1);
  // A new receipt covers it: the next extraction takes the invoice whole.
  Receive(creditor2, 6, {{a, 3}});
  const TCsncExtraction y = ExtractCreditorConsignmentSales(Day(21));
  EXPECT_TRUE(y.Shortages.empty());
  // The 2 of A1 left on the first receipt, the 3 just received and the 1 of B1 make 6.
  EXPECT_EQ(Sum("select sum(qty) from csncsal2 where invrecno=:i", {{"i", Variant(i2)}}), Units(6));
  EXPECT_EQ(AssignCreditorSaleNumbers(), y.Added);
  EXPECT_EQ(Int("select count(*) from sales where not csncproc"), 0);
  ExpectBalancesHold("after the second numbering");
}

}  // namespace
}  // namespace tb::stock
