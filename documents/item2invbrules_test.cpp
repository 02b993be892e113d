// Items to invoice turned into invoices on a real company: the lines of a debtor's items, one
// unnumbered invoice per debtor in the temporary batch, the check before creating, and Remove
// with the GST lock.
#include "documents/item2invbrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/testing/itemworld.h"

namespace tb::documents {
namespace {

using testing_documents::Money;

// Debtor, account and tax code are fixed, so the stock item alone decides whether two items share
// a key. The total follows from the other amounts: gross 100, discount 10 and tax 5.40 give 95.40.
TItemToInvoice ItemOf(int32_t stock, const char* gross, const char* tax, bool consolidate, const char* qty = "1",
                      const char* price = "0", const char* disc = "0") {
  TItemToInvoice it;
  it.Debtor = 1;
  it.Account = 5;
  it.Item = stock;
  it.TaxCode = 2;
  it.Gross = Money(gross);
  it.ComputedDiscount = Money(disc);
  it.Tax = Money(tax);
  it.Total = Money(gross) - Money(disc) + Money(tax);
  it.Qty = Money(qty);
  it.UnitPrice = Money(price);
  it.Consolidate = consolidate;
  return it;
}

// "150", "5.4": the amount without trailing zeros.
std::string Plain(Currency c) {
  // Value counts ten-thousandths. The sign is taken off first so that the division and remainder
  // work on a non-negative number, and is put back at the end.
  const int64_t v = c.Value < 0 ? -c.Value : c.Value;
  std::string text = std::to_string(v / 10000);
  int64_t frac = v % 10000;
  if (frac != 0) {
    // Adding 10000 and dropping the leading 1 keeps the zeros after the point: a remainder of 500
    // becomes "10500", then "0500", and finally "05".
    std::string digits = std::to_string(frac + 10000).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return c.Value < 0 ? "-" + text : text;
}

// Covers the ways a line can end: the items run out, the key changes, or an item not consolidated
// closes it. In the fourth case the closing item brings quantity 5 and price 10 to a gross of 150,
// and the item after it starts a new line although its key is the same.
TEST(InvoiceLinesOfTest, ConsolidatedItemsOfOneKeyMakeOneLineOthersOneEach) {
  const struct {
    const char* Case;
    std::vector<TItemToInvoice> Items;
    std::vector<std::string> Lines;  // "qty unitp gross tax total" per line
  } cases[] = {
      {"two consolidated, same key",
       {ItemOf(7, "100", "6", true), ItemOf(7, "50", "3", true)},
       {"1 150 150 9 159"}},
      {"two not consolidated",
       {ItemOf(7, "100", "6", false, "2", "50"), ItemOf(7, "50", "3", false, "1", "50")},
       {"2 50 100 6 106", "1 50 50 3 53"}},
      {"consolidated, another stock item",
       {ItemOf(7, "100", "6", true), ItemOf(8, "50", "3", true)},
       {"1 100 100 6 106", "1 50 50 3 53"}},
      {"a consolidated line closed by an item not consolidated",
       {ItemOf(7, "100", "6", true), ItemOf(7, "50", "3", false, "5", "10"), ItemOf(7, "20", "0", true)},
       {"5 10 150 9 159", "1 20 20 0 20"}},
      {"the computed discount comes off the gross",
       {ItemOf(7, "100", "5.40", true, "1", "0", "10")},
       {"1 90 90 5.4 95.4"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const TCreatedLine& l : InvoiceLinesOf(c.Items)) {
      lines.push_back(Plain(l.Qty) + " " + Plain(l.UnitPrice) + " " + Plain(l.Gross) + " " + Plain(l.Tax) + " " +
                      Plain(l.Total));
    }
    // The case name is printed on failure, because the loop would otherwise not tell which row
    // broke.
    EXPECT_EQ(lines, c.Lines) << c.Case;
  }
}

class Item2invbRulesTest : public testing_documents::TItemWorldTest {};

// Follows one run from the items to the stored rows, then runs it again to show that the result is
// replaced. D001 has two consolidated items that must join, while D002 and D003 have one each.
TEST_F(Item2invbRulesTest, CreateMakesOneUnnumberedInvoicePerDebtorInTheTemporaryBatch) {
  AddItem({.Debtor = "D001", .Consolidate = true});
  AddItem({.Debtor = "D001", .Price = "50", .Consolidate = true});
  AddItem({.Debtor = "D002", .Qty = "2"});
  AddItem({.Debtor = "D003", .Item = 1});
  // No temporary batch exists at the start, so the run below has to append it.
  EXPECT_EQ(TempBatch(), 0);
  ASSERT_TRUE(HasItemsToInvoice(false, 0));

  EXPECT_EQ(CreateInvoicesFromItems(), 3);
  EXPECT_EQ(Text("select description from batch where batchid='!!TEMP'"), "Temporary batch for created invoices");
  EXPECT_EQ(Int("select count(*) from sales where invno='!?' and batchrecno=:b", {{"b", Variant(TempBatch())}}), 3);
  // Four items give three lines, as D001's two become one with quantity 1, unit price 150 and net
  // amount 159 including tax.
  EXPECT_EQ(Int("select count(*) from salesdet"), 3);
  const int32_t d1 = Int("select record from sales where arprecno=:a", {{"a", Variant(Debtor("D001"))}});
  EXPECT_EQ(Text("select qty from salesdet where salerecno=:s", {{"s", Variant(d1)}}), "1");
  EXPECT_EQ(Money(Text("select unitp from salesdet where salerecno=:s", {{"s", Variant(d1)}})), Money("150"));
  EXPECT_EQ(Money(Text("select netamt from sales where record=:s", {{"s", Variant(d1)}})), Money("159"));
  EXPECT_EQ(Int("select ctrlrecno from sales where record=:s", {{"s", Variant(d1)}}), drCtrl_);
  EXPECT_EQ(Int("select count(*) from item2inv where not invoiced"), 0);
  EXPECT_EQ(Int("select count(*) from gledger") + Int("select count(*) from arledger") +
                Int("select count(*) from stokmove"),
            0)
      << "created invoices post nothing";
  // Create marked all items, so the check now finds nothing to invoice.
  EXPECT_FALSE(HasItemsToInvoice(false, 0));
  EXPECT_EQ(Text("select module from userlog where action='CREATE'"), "Create Invoices From items To Invoice");

  // A second run replaces the unnumbered invoices instead of adding to them.
  Run("update item2inv set invoiced=False");
  // Still three invoices in one batch: the earlier ones were deleted and the existing batch was
  // found again.
  EXPECT_EQ(CreateInvoicesFromItems(), 3);
  EXPECT_EQ(Int("select count(*) from sales"), 3);
  EXPECT_EQ(Int("select count(*) from batch where batchid='!!TEMP'"), 1);
}

// The two items lie on either side of the boundary: one dated on the lock day, which counts as
// locked, and one dated the day after.
TEST_F(Item2invbRulesTest, TheGstLockKeepsOldItemsOutOfTheCheckAndTheirMarkOnRemove) {
  const TDateTime lock = EncodeDate(2026, 2, 28);
  const int32_t old = AddItem({.Date = EncodeDate(2026, 2, 28)});
  const int32_t recent = AddItem({.Date = EncodeDate(2026, 3, 1)});
  // Marking the recent item leaves the locked one as the only item not invoiced, so the two checks
  // below differ by the lock alone.
  Run("update item2inv set invoiced=True where record=:r", {{"r", Variant(recent)}});
  EXPECT_FALSE(HasItemsToInvoice(true, lock)) << "the only item not invoiced is locked";
  EXPECT_TRUE(HasItemsToInvoice(false, lock));

  // Create itself pays no regard to the lock or the mark, so both items go into this one invoice
  // and both end up marked.
  EXPECT_EQ(CreateInvoicesFromItems(), 1);
  EXPECT_EQ(CreatedInvoiceCount(), 1);
  EXPECT_EQ(RemoveCreatedInvoices(true, lock), 1);
  EXPECT_EQ(CreatedInvoiceCount(), 0);
  EXPECT_EQ(Int("select count(*) from salesdet"), 0);
  // The locked item was unmarked before Create and keeps the mark it got there, while the recent
  // one is cleared and can be invoiced again.
  EXPECT_EQ(Text("select invoiced from item2inv where record=:r", {{"r", Variant(old)}}), "True");
  EXPECT_EQ(Text("select invoiced from item2inv where record=:r", {{"r", Variant(recent)}}), "False");
  EXPECT_EQ(Text("select module from userlog where action='REMOVE'"), "Remove Unposted Created Invoices");
}

// Guards the singular for exactly one invoice against the plural for other counts.
TEST(Item2invbMessagesTest, CountsAreSpelledOut) {
  EXPECT_EQ(InvoicesCreatedMessage(1), "1 invoice created successfully");
  EXPECT_EQ(InvoicesCreatedMessage(3), "3 invoices created successfully");
}

}  // namespace
}  // namespace tb::documents
