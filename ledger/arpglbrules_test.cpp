// The invoice-application rules as tables: auto apply settles invoices in order, each in full,
// the last taking the rest, on both sides; ticking, typing and selecting all keep the total; the
// status text and its colour follow the remaining amount; the field checks give their messages.
#include "ledger/arpglbrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

// Raw currency units are ten-thousandths, so a cent is 100 of them and C(-30000) is -300.00.
Currency C(int64_t cents) { return Currency::FromRaw(cents * 100); }

// Builds unticked rows with no pay, named INV1, INV2 and so on. The date only has to differ from
// 0, because SelectAll treats a row without a date differently.
std::vector<TSeleRow> Rows(std::initializer_list<int64_t> balances) {
  std::vector<TSeleRow> rows;
  int n = 0;
  for (int64_t b : balances) rows.push_back({"INV" + std::to_string(++n), 46000, C(b), C(0), false});
  return rows;
}

// Each case starts from unticked rows with zero pay, so the pays and ticks found afterwards come
// from the one AutoApply call. The any field is its expected return value.
TEST(AutoApplyTest, SettlesInvoicesInOrderEachInFullTheLastTakingTheRest) {
  struct Case {
    const char* name;
    bool debtors;
    std::vector<int64_t> balances;
    int64_t remaining;
    std::vector<int64_t> pays;
    std::vector<bool> ticked;
    int64_t total;
    bool any;
  };
  // In the creditors' case 250.00 meets -100.00 first, pays 100.00 and leaves 150.00, which the
  // -400.00 invoice takes whole. In the last case both invoices are settled for -30.00 in total
  // and the other -70.00 finds no row, which still returns true.
  const Case cases[] = {
      {"receipt over three debtors' invoices", true, {30000, 50000, 40000}, -100000,
       {-30000, -50000, -20000}, {true, true, true}, -100000, true},
      {"receipt stopping before the last invoice", true, {30000, 50000, 40000}, -50000,
       {-30000, -20000, 0}, {true, true, false}, -50000, true},
      {"creditors' payment", false, {-10000, -40000}, 25000, {10000, 15000}, {true, true}, 25000, true},
      {"nothing to apply", true, {30000}, 0, {0}, {false}, 0, false},
      {"no open invoices", true, {}, -5000, {}, {}, 0, false},
      {"receipt larger than every invoice", true, {1000, 2000}, -10000, {-1000, -2000}, {true, true},
       -3000, true},
  };
  for (const Case& c : cases) {
    // Puts the case's name into the message of a failed check.
    SCOPED_TRACE(c.name);
    std::vector<TSeleRow> rows;
    for (int64_t b : c.balances) rows.push_back({"I", 46000, C(b), C(0), false});
    Currency total;
    EXPECT_EQ(AutoApply(rows, C(c.remaining), c.debtors, total), c.any);
    EXPECT_EQ(total, C(c.total));
    // pays and ticked are read by the row's index, so a new case needs one entry in each for every
    // balance.
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].Pay, C(c.pays[i])) << "row " << i;
      EXPECT_EQ(rows[i].Selected, c.ticked[i]) << "row " << i;
    }
  }
}

// The amount equals the first balance exactly, so the run stops at row 0. Row 2 was ticked
// beforehand to show that it loses its tick but not its pay.
TEST(AutoApplyTest, RowsAfterTheStopAreUnticked) {
  std::vector<TSeleRow> rows = Rows({30000, 50000, 40000});
  rows[2].Selected = true;
  rows[2].Pay = C(-100);
  Currency total;
  ASSERT_TRUE(AutoApply(rows, C(-30000), true, total));
  EXPECT_FALSE(rows[1].Selected);
  EXPECT_FALSE(rows[2].Selected);
  EXPECT_EQ(rows[2].Pay, C(-100));  // left as it was
  EXPECT_EQ(total, C(-30000));
}

TEST(SelectionTest, TickingTypingAndSelectingAllKeepTheTotal) {
  std::vector<TSeleRow> rows = Rows({30000, 50000});
  Currency total;
  // The row has no pay yet, so ticking takes its balance of 300.00 with the sign turned.
  ToggleRow(rows[0], true, total);
  EXPECT_EQ(rows[0].Pay, C(-30000));
  EXPECT_EQ(total, C(-30000));
  ToggleRow(rows[0], false, total);
  EXPECT_EQ(rows[0].Pay, C(0));
  EXPECT_EQ(total, C(0));

  // Row 0 was unticked and has no pay left, so the typed -12.34 is the whole sum.
  EXPECT_EQ(TypePay(rows, 1, C(-1234)), C(-1234));
  EXPECT_TRUE(rows[1].Selected);
  // The assignment inside the call sets the total to -12.34 first, so that unticking the row has
  // something to subtract.
  ToggleRow(rows[1], false, total = C(-1234));
  EXPECT_EQ(TypePay(rows, 1, C(0)), C(0));
  EXPECT_FALSE(rows[1].Selected);

  rows.push_back({"NEW", 0, C(0), C(-700), true});  // added without a date keeps its pay
  // -300.00 and -500.00 from the balances plus the kept -7.00 make -807.00.
  EXPECT_EQ(SelectAll(rows, true), C(-80700));
  EXPECT_EQ(SelectAll(rows, false), C(0));
  // The pay survives Un-Select All, yet the total is 0 because the row is no longer ticked.
  EXPECT_EQ(rows[2].Pay, C(-700));
  EXPECT_EQ(TickedTotal(rows), C(0));
}

TEST(AppliedTotalsTest, StatusTextAndColourFollowTheRemainingAmount) {
  const TAppliedTotals open = AppliedTotals(C(-100000), {C(-30000), C(-50000)});
  EXPECT_EQ(open.Text, "Amount To Apply: -1,000.00, Amount Applied: -800.00, Remaining: -200.00");
  EXPECT_FALSE(open.Balanced);
  // A single cent left over is enough to be out of balance.
  const TAppliedTotals cent = AppliedTotals(C(100), {C(99)});
  EXPECT_FALSE(cent.Balanced);
  EXPECT_EQ(cent.Text, "Amount To Apply: 1.00, Amount Applied: 0.99, Remaining: 0.01");
  EXPECT_TRUE(AppliedTotals(C(125000), {C(125000)}).Balanced);
  // With nothing to apply and no applications, nothing remains, which counts as balanced.
  EXPECT_TRUE(AppliedTotals(C(0), {}).Balanced);
}

TEST(ApplicationChecksTest, MessagesOfTheFields) {
  EXPECT_EQ(InvoiceNumberMessage("  "), "Invoice number cannot be blank");
  EXPECT_EQ(InvoiceNumberMessage("INV1"), "");
  EXPECT_EQ(AppliedAmountMessage(C(0)), "Amount cannot be zero");
  EXPECT_EQ(AppliedAmountMessage(C(-1)), "");
  EXPECT_EQ(AddedInvoiceMessage("", false, false), "Invoice number cannot be blank");
  // Either flag alone is enough to refuse the reference.
  EXPECT_EQ(AddedInvoiceMessage("INV1", true, false), SInvoiceNumberPresent);
  EXPECT_EQ(AddedInvoiceMessage("INV1", false, true), SInvoiceNumberPresent);
  EXPECT_EQ(AddedInvoiceMessage("INV1", false, false), "");
  EXPECT_EQ(AddedAmountMessage(C(0)), "Invoice amount cannot be zero");
  EXPECT_EQ(ApplicationCaption(true, 2), "Adding Invoice Application (Count: 2)");
  EXPECT_EQ(ApplicationCaption(false, 2), "Changing Invoice Application ");
  EXPECT_EQ(LineIdOfFilter("gltranrecno2=-4711"), -4711);
  // The key is found in any letter case, and a blank before the number is skipped.
  EXPECT_EQ(LineIdOfFilter("GLTRANRECNO2= 15"), 15);
  EXPECT_EQ(LineIdOfFilter(""), 0);
}

}  // namespace
}  // namespace tb::ledger
