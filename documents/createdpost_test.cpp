// The posting of invoices created from items to invoice, judged by balances on a real company:
// the general ledger balances, the debtors' ledger holds each invoice's amount, stock moves out,
// numbers already taken are skipped, lineless invoices stay unnumbered, and the items are
// settled without touching one recorded after the invoices were made.
#include "documents/createdpost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "documents/item2invbrules.h"
#include "documents/testing/itemworld.h"

namespace tb::documents {
namespace {

using testing_documents::Money;

class CreatedPostTest : public testing_documents::TItemWorldTest {
 protected:
  std::vector<int32_t> CreatedInvoices() {
    std::vector<int32_t> records;
    auto q = NewQuery();
    SetQuerySql(*q, "select record from sales where batchrecno=:b order by record", {{"b", Variant(TempBatch())}});
    q->Open();
    for (; !q->Eof(); q->Next()) records.push_back(q->Fields()[0]->AsInteger());
    return records;
  }
  TCreatedPostResult Post(std::function<void()> fail = {}) {
    TCreatedPosting p{.Invoices = CreatedInvoices(), .TargetBatch = TargetBatch(), .TempBatch = TempBatch()};
    p.FailBeforeItems = std::move(fail);
    TCreatedPostResult r;
    InCompanyTransaction(CreatedPostingTables(), [&] { r = PostCreatedInvoices(p); });
    return r;
  }
};

TEST_F(CreatedPostTest, PostingNumbersEachInvoiceAndItsLedgersBalance) {
  const int32_t kept = AddItem({.Debtor = "D001", .Qty = "2", .Recurring = true});
  AddItem({.Debtor = "D001", .Item = 1, .Price = "40", .Discount = "4"});
  AddItem({.Debtor = "D002", .Item = 0, .Qty = "3", .Price = "10", .Tax = false});
  ASSERT_EQ(CreateInvoicesFromItems(), 2);
  const int32_t later = AddItem({.Debtor = "D003", .Ref = "LATER"});
  // A third created invoice has no lines; INV00001 is an open item already, INV00002 a cash sale.
  Run("insert into sales (arprecno, invno, batchrecno, date) values (:a, '!?', :b, '2026-03-10')",
      {{"a", Variant(Debtor("D003"))}, {"b", Variant(TempBatch())}});
  Run("insert into arledger (arprecno, invref, trantype, debit) values (:a, 'INV00001', 'INV', 1.00)",
      {{"a", Variant(Debtor("D002"))}});
  Run("insert into sales (arprecno, invno, batchrecno, cashsale) values (:a, 'inv00002', :b, True)",
      {{"a", Variant(Debtor("D002"))}, {"b", Variant(TargetBatch())}});

  const TCreatedPostResult r = Post();
  EXPECT_EQ(r.Visited, 3);
  EXPECT_EQ(r.Posted, 2);
  EXPECT_EQ(InvoicesPostedMessage(r.Visited), "3 invoices posted successfully");
  const int32_t d1 = Int("select record from sales where arprecno=:a", {{"a", Variant(Debtor("D001"))}});
  const int32_t d2 = Int("select record from sales where arprecno=:a and not cashsale", {{"a", Variant(Debtor("D002"))}});
  EXPECT_EQ(Text("select invno from sales where record=:r", {{"r", Variant(d1)}}), "INV00003");
  EXPECT_EQ(Text("select invno from sales where record=:r", {{"r", Variant(d2)}}), "INV00004");
  EXPECT_EQ(Text("select invno from sales where arprecno=:a", {{"a", Variant(Debtor("D003"))}}), "!?");
  EXPECT_EQ(Int("select count(*) from sales where batchrecno=:b", {{"b", Variant(TempBatch())}}), 0);
  EXPECT_EQ(Int("select count(*) from sales where batchrecno=:b", {{"b", Variant(TargetBatch())}}), 4);

  // Balances: the ledger, the debtors' ledger against the invoices and the control account.
  EXPECT_EQ(GlTotal(), Currency{});
  const Currency invoiced = Sum("select sum(netamt) from sales where invno like 'INV%' and not cashsale");
  EXPECT_EQ(invoiced, Money("280.16"));  // 2 x 106 + (40 - 4 + 2.16), and 3 x 10 without GST
  EXPECT_EQ(Sum("select sum(debit) from arledger where trantype='INV' and tranrecno>0"), invoiced);
  EXPECT_EQ(GlBalance(drCtrl_), invoiced);
  EXPECT_EQ(Int("select count(*) from arledger where tranrecno>0"), 2);
  EXPECT_EQ(GlBalance(gstOut_), -Money("14.16"));
  EXPECT_EQ(GlBalance(discAllowed_), Money("4"));
  EXPECT_EQ(Int("select count(*) from gledger where glrecno=:g", {{"g", Variant(sales_)}}), 2)
      << "one credit per account and invoice";
  EXPECT_EQ(QtyOnHand(items_[0]), Money("95"));
  EXPECT_EQ(QtyOnHand(items_[1]), Money("99"));
  EXPECT_EQ(Money(Text("select sellprice from stokmove where tranrecno=:r and stkrecno=:s",
                       {{"r", Variant(d2)}, {"s", Variant(items_[0])}})),
            Money("10"));
  EXPECT_EQ(Int("select count(*) from gledger where batchrecno<>:b", {{"b", Variant(TempBatch())}}), 0)
      << "the rows keep the batch they were posted in";

  // Items: the recurring one stays for the next run, the later one is untouched.
  EXPECT_EQ(Int("select count(*) from item2inv"), 2);
  EXPECT_EQ(Text("select invoiced from item2inv where record=:r", {{"r", Variant(kept)}}), "False");
  EXPECT_EQ(Text("select ref from item2inv where record=:r", {{"r", Variant(later)}}), "LATER");
}

TEST_F(CreatedPostTest, AFailureLeavesNumbersRowsBatchAndItemsAsTheyWere) {
  AddItem({.Debtor = "D001"});
  AddItem({.Debtor = "D002", .Recurring = true});
  ASSERT_EQ(CreateInvoicesFromItems(), 2);
  const std::string counter = Text("select nextinvno from prefer");
  EXPECT_THROW(Post([] { throw std::runtime_error("disk full"); }), std::runtime_error);
  EXPECT_EQ(Int("select count(*) from sales where invno='!?' and batchrecno=:b", {{"b", Variant(TempBatch())}}), 2);
  EXPECT_EQ(Int("select count(*) from gledger") + Int("select count(*) from arledger") +
                Int("select count(*) from stokmove"),
            0);
  EXPECT_EQ(Text("select nextinvno from prefer"), counter);
  EXPECT_EQ(Int("select count(*) from item2inv where invoiced"), 2);
  EXPECT_EQ(QtyOnHand(items_[0]), Money("100"));
}

}  // namespace
}  // namespace tb::documents
