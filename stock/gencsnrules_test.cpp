// Invoices from debtors' consignment sales on a real company: rounding, numbering, the checks
// before the run, the rollback of a failed run and the balances of random runs.
#include "stock/gencsnrules.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "app/data/settings.h"
#include "app/data/testing/probeprocess.h"
#include "stock/testing/gencsnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Gives the tests below their own suite name; the fixture's behaviour is TGencsnTest's, unchanged.
class GencsnTest : public TGencsnTest {};

// Without a name the numbers are dropped too, so the first case is empty although it has a phone
// number. The bracket appears when at least one number is given.
TEST(GencsnText, AttentionAndResultTexts) {
  EXPECT_EQ(AttentionText("", "03-1234", ""), "");
  EXPECT_EQ(AttentionText("MR TAN", "", ""), "MR TAN");
  EXPECT_EQ(AttentionText("MR TAN", "03-1234", ""), "MR TAN ( Tel: 03-1234)");
  EXPECT_EQ(AttentionText("MR TAN", "", "03-9"), "MR TAN ( Fax: 03-9)");
  EXPECT_EQ(AttentionText("MR TAN", "1", "2"), "MR TAN ( Tel: 1 Fax: 2)");
  EXPECT_EQ(InvoicesGeneratedMessage(1), "1 invoice generated");
  EXPECT_EQ(InvoicesGeneratedMessage(3), "3 invoices generated");
}

TEST_F(GencsnTest, TotalsRoundToFiveSenOnTheRoundingAccountAndUsedNumbersAreSkipped) {
  const int32_t a = Item("A1");
  // 30 delivered is more than enough: the sales below take 1 + 1 + 1 + 2 = 5.
  const int32_t dn = Deliver(debtor, "CSN1", {{a, 30}});
  // The name and phone are set before the run because the invoice's attn line is expected to be
  // built from them.
  Run("update ardata set arpcp='MR TAN', arptel1='03-1234' where record=:n", {{"n", Variant(debtor)}});
  struct TCase {
    int64_t Cents;
    int64_t Net;
    int64_t RoundDebit, RoundCredit;
  };
  // Amounts in sen. 1002 goes down to 1000, and the missing 2 are debited to the rounding account,
  // so that 1000 + 2 matches the 1002 sold. 1003 goes up to 1005 with a credit of 2. 1005 is
  // already a multiple of five.
  const TCase cases[] = {{1002, 1000, 2, 0}, {1003, 1005, 0, 2}, {1005, 1005, 0, 0}};
  for (const TCase& c : cases) Sell(debtor, "CS" + std::to_string(c.Cents), {{dn, a, 1, c.Cents}});
  // Another debtor's invoice already holds I0002, the number the run would reach second.
  Run("insert into sales (invno, arprecno) values ('I0002', :p)", {{"p", Variant(debtor2)}});
  SettingsBlock[slot::UserLogOn] = Variant(true);
  EXPECT_EQ(GenerateConsignmentInvoices(Criteria()), 3);
  EXPECT_EQ(Int("select count(*) from userlog where action='GENERATE' and remarks='3 invoices generated'"), 1);
  // Three invoices move the counter from 1 to 5, not 4, because the taken number 2 is passed over
  // as well.
  EXPECT_EQ(Int("select nextinvno from prefer"), 5);
  int i = 0;
  // The numbers stand in the order of cases, so i pairs them up; this relies on the run invoicing
  // the sales in the order they were entered.
  for (const std::string number : {"I0001", "I0003", "I0004"}) {
    const TCase& c = cases[i++];
    const int32_t inv = Int("select record from sales where invno=:c", {{"c", Variant(number)}});
    ASSERT_GT(inv, 0) << number;
    EXPECT_EQ(InvoiceOf("netamt", inv), Cents(c.Net)) << number;
    // The rounding is signed: -2, +2 and 0 sen for the three cases.
    EXPECT_EQ(InvoiceOf("roundamt", inv), Cents(c.Net - c.Cents)) << number;
    EXPECT_EQ(Text("select attn from sales where record=:n", {{"n", Variant(inv)}}), "MR TAN ( Tel: 03-1234)");
    EXPECT_EQ(Num("select date from sales where record=:n", {{"n", Variant(inv)}}), Day(5));
    const TSqlArgs r = {{"n", Variant(inv)}, {"g", Variant(rounding)}};
    EXPECT_EQ(Sum("select sum(debit) from gledger where tranrecno=:n and trantype='INV' and glrecno=:g", r),
              Cents(c.RoundDebit));
    EXPECT_EQ(Sum("select sum(credit) from gledger where tranrecno=:n and trantype='INV' and glrecno=:g", r),
              Cents(c.RoundCredit));
    // A sale that needs no rounding gets no rounding row at all, rather than one with zero
    // amounts, which the two sums above could not tell apart.
    EXPECT_EQ(Int("select count(*) from gledger where tranrecno=:n and trantype='INV' and glrecno=:g", r),
              c.RoundDebit + c.RoundCredit > 0 ? 1 : 0);
    EXPECT_EQ(GlImbalanceOf(inv), Currency{});
    // The debtor owes the rounded amount, not the total of the sale.
    EXPECT_EQ(Sum("select sum(debit) from arledger where trantype='INV' and tranrecno=:n", {{"n", Variant(inv)}}),
              Cents(c.Net));
    EXPECT_EQ(Num("select min(trandate) from gledger where tranrecno=:n and trantype='INV'", {{"n", Variant(inv)}}),
              Day(5));
  }
  // One more sale gives one invoice.
  Sell(debtor, "CS9", {{dn, a, 2, 500}});
  // A result of 1 also shows that the three sales invoiced before are not picked up again.
  EXPECT_EQ(GenerateConsignmentInvoices(Criteria()), 1);
  EXPECT_EQ(Int("select count(*) from userlog where action='GENERATE' and remarks='1 invoice generated'"), 1);
  EXPECT_EQ(Sold(dn, a), Units(5));
  ExpectBalancesHold("after generating");
}

TEST_F(GencsnTest, MissingAccountsAndBadDatesAreRefusedBeforeAnythingIsWritten) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN1", {{a, 30}});
  // The last figure is 6 sen of tax, which gives the run a tax posting and so a use for the tax
  // code's account.
  Sell(debtor, "CS1", {{dn, a, 1, 1002, 6}});
  // Returns the text of the refusal, or an empty string when the run went through. It calls the
  // real job, so an empty result means that invoices may have been written.
  const auto refusal = [&](const TGencsnCriteria& c) -> std::string {
    try {
      GenerateConsignmentInvoices(c);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  struct TCase {
    std::string Setup, Message;
  };
  // Both 0 and a number such as 999 must be refused, so a check for zero alone would not pass.
  const std::vector<TCase> cases = {
      {"update prefer set defsales=0", "The default sales account in the preferences is not a valid GL account"},
      {"update prefer set defdrctrl=999", "The default debtors' control account in the preferences is not a valid GL account"},
      {"update prefer set defroundingadj=0",
       "The default rounding adjustment account in the preferences is not a valid GL account"},
      {"update taxcode set glrecno=0 where code='TSR'", "Tax code TSR has no valid GST account"},
  };
  for (const TCase& c : cases) {
    // Puts the accounts right again before each case, so that one setting is wrong at a time and
    // the message can come from no earlier case.
    Run("update prefer set defsales=:s, defdrctrl=:c, defroundingadj=:r",
        {{"s", Variant(sales)}, {"c", Variant(control)}, {"r", Variant(rounding)}});
    Run("update taxcode set glrecno=:g where code='TSR'", {{"g", Variant(gst)}});
    Run(c.Setup);
    EXPECT_EQ(refusal(Criteria()), c.Message);
    EXPECT_EQ(Count("sales"), 0) << c.Setup;
    EXPECT_EQ(Count("gledger"), 0) << c.Setup;
    EXPECT_EQ(Int("select nextinvno from prefer"), 1) << c.Setup;
  }
  // The last case left TSR without an account. With the accounts valid again, the date is the one
  // thing wrong in the runs that follow.
  Run("update taxcode set glrecno=:g where code='TSR'", {{"g", Variant(gst)}});
  Run("update prefer set defroundingadj=:r", {{"r", Variant(rounding)}});
  // Day 29 is one day past the end of the batch's range.
  EXPECT_EQ(refusal(Criteria(29)), "Invoice date is not within the batch's date range of 01/01/2026 and 28/01/2026");
  SettingsBlock[slot::GstLockOn] = Variant(true);
  // The lock ends on day 10, so day 9 is refused although it lies within the batch's range.
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(Day(10));
  EXPECT_EQ(refusal(Criteria(9)), "Date must be after the last GST ending tax period of 10/01/2026");
  // With the lock off, the run on day 11 has the batch's range to satisfy and goes through with
  // one invoice.
  SettingsBlock[slot::GstLockOn] = Variant(false);
  EXPECT_EQ(Count("sales"), 0);
  EXPECT_EQ(refusal(Criteria(11)), "");
  EXPECT_EQ(Count("sales"), 1);
}

TEST_F(GencsnTest, AFailureOnTheLastSaleRollsBackTheRunAndAnEmptySelectionWritesNothing) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN1", {{a, 30}});
  TGencsnCriteria none = Criteria();
  // This debtor range selects none of the sales: the result is 0 both while there are no sales and
  // once three exist.
  none.Debtor1 = "X";
  EXPECT_EQ(GenerateConsignmentInvoices(none), 0);
  for (int i = 0; i < 3; ++i) Sell(debtor, "CS" + std::to_string(i), {{dn, a, 2, 1000, 60}});
  EXPECT_EQ(GenerateConsignmentInvoices(none), 0);
  EXPECT_EQ(Int("select nextinvno from prefer"), 1);
  const Currency onHand = QtyOnHand(a);
  TGencsnRun failing;
  // The hook gets the count of invoices made so far, starting at 1. Throwing at 3 means that two
  // invoices are complete and the third is written when the run fails, so the rollback has work to
  // undo.
  failing.AfterInvoice = [](int32_t n) {
    if (n == 3) throw std::runtime_error("injected");
  };
  EXPECT_THROW(GenerateConsignmentInvoices(Criteria(), failing), std::runtime_error);
  EXPECT_EQ(Count("sales"), 0);
  EXPECT_EQ(Count("salesdet"), 0);
  EXPECT_EQ(Count("gledger"), 0);
  EXPECT_EQ(Count("arledger"), 0);
  // The delivery's own CSN movements came before the run and stay; a row of another type could
  // only be left over from the failed run.
  EXPECT_EQ(Int("select count(*) from stokmove where trantype<>'CSN'"), 0);
  // A sale still locked or linked to an invoice would be lost to the next run.
  EXPECT_EQ(Int("select count(*) from csnsale where locked or invrecno>0"), 0);
  EXPECT_EQ(Int("select nextinvno from prefer"), 1);
  EXPECT_EQ(Sold(dn, a), Currency{});
  EXPECT_EQ(QtyOnHand(a), onHand);
  // The same sales go through afterwards and take numbers 1 to 3, so the failed run leaves no gap.
  EXPECT_EQ(GenerateConsignmentInvoices(Criteria()), 3);
  EXPECT_EQ(Int("select nextinvno from prefer"), 4);
}

TEST_F(GencsnTest, RandomRunsBalanceLedgersAndKeepQuantitiesOnHand) {
  // A fixed seed repeats the same data on the same standard library; the distributions may draw
  // differently on another one.
  const unsigned seed = 20261215;
  std::cout << "seed " << seed << std::endl;
  std::mt19937 rng(seed);
  const int32_t items[] = {Item("A1"), Item("A2"), Item("A3")};
  // 500 of each item cannot run out: 12 sales of at most 4 lines of at most 5 units take 240 at
  // the most.
  const int32_t dn1 = Deliver(debtor, "CSN1", {{items[0], 500}, {items[1], 500}, {items[2], 500}});
  const int32_t dn2 = Deliver(debtor2, "CSN2", {{items[0], 500}, {items[1], 500}, {items[2], 500}});
  std::vector<Currency> onHand;
  for (const int32_t i : items) onHand.push_back(QtyOnHand(i));
  // The ranges include the edges on purpose: a sale without lines and a line with quantity 0.
  std::uniform_int_distribution<int> lines(0, 4), pick(0, 2), qty(0, 5), cents(1, 99999), taxed(0, 1);
  for (int s = 0; s < 12; ++s) {
    const bool first = pick(rng) != 0;
    std::vector<TSold> sold;
    for (int l = lines(rng); l > 0; --l) {
      const int64_t unit = cents(rng);
      const int64_t q = qty(rng);
      // Tax is 6 percent, rounded half up to the sen: 3 at 333 is 999, and (5994 + 50) / 100 gives
      // 60. The values in the braces are evaluated left to right, so the order of the random draws
      // is fixed.
      sold.push_back({first ? dn1 : dn2, items[pick(rng)], q, unit, taxed(rng) ? (q * unit * 6 + 50) / 100 : 0});
    }
    Sell(first ? debtor : debtor2, "CS" + std::to_string(s), sold);
  }
  const Currency soldQty = Sum("select sum(qty) from csnsale2");
  // A sale without lines counts too: twelve sales give twelve invoices.
  EXPECT_EQ(GenerateConsignmentInvoices(Criteria()), 12);
  auto q = NewQuery();
  SetQuerySql(*q, "select record, invno, invrecno, locked from csnsale");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    const int32_t inv = q->FieldByName("invrecno")->AsInteger();
    const int32_t sale = q->FieldByName("record")->AsInteger();
    ASSERT_GT(inv, 0) << "seed " << seed;
    EXPECT_TRUE(q->FieldByName("locked")->AsBoolean());
    EXPECT_EQ(q->FieldByName("invno")->AsString(),
              Text("select invno from sales where record=:n", {{"n", Variant(inv)}}));
    EXPECT_EQ(GlImbalanceOf(inv), Currency{}) << "seed " << seed << " sale " << sale;
    // The sale's total plus the signed rounding is what the debtor's ledger and the control
    // account must both show.
    const Currency s = Sum("select sum(total) from csnsale2 where salerecno=:n", {{"n", Variant(sale)}});
    const Currency r = InvoiceOf("roundamt", inv);
    EXPECT_EQ(Sum("select sum(debit) from arledger where trantype='INV' and tranrecno=:n", {{"n", Variant(inv)}}),
              s + r)
        << "seed " << seed;
    EXPECT_EQ(Sum("select sum(debit) from gledger where trantype='INV' and tranrecno=:n and glrecno=:c",
                  {{"n", Variant(inv)}, {"c", Variant(control)}}),
              s + r);
  }
  EXPECT_EQ(Sum("select sum(debit-credit) from gledger"), Currency{});
  // Invoicing raises the quantity sold on the delivery but must not take the goods out of stock a
  // second time.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(QtyOnHand(items[i]), onHand[i]) << "seed " << seed;
  EXPECT_EQ(Sum("select sum(qtysold) from consign2"), soldQty);
  ExpectBalancesHold("seed " + std::to_string(seed));
}

TEST_F(GencsnTest, AProcessKilledBeforeItsCommitLeavesNoInvoiceAndTheCounterAsItWas) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN1", {{a, 30}});
  for (int i = 0; i < 3; ++i) Sell(debtor, "CS" + std::to_string(i), {{dn, a, 2, 1003, 60}});
  const Currency onHand = QtyOnHand(a);
  {
    // A second process runs the job on this company's folder. The date travels as a whole day
    // number, and the block ends the child object before the tables are read.
    TProbeProcess child({TB_CSN_PROBE, Company().DataDir(), Company().ProgramDir(), "gencsn", std::to_string(batch),
                         std::to_string(static_cast<int64_t>(Day(6)))});
    // The kill must wait for this line: it shows that the child has reached its stopping point, so
    // the run is cut off midway and not before it began.
    ASSERT_EQ(child.ReadLine(), "holding");
    child.Kill();
  }
  EXPECT_EQ(Count("sales"), 0);
  EXPECT_EQ(Count("salesdet"), 0);
  EXPECT_EQ(Count("gledger"), 0);
  EXPECT_EQ(Count("arledger"), 0);
  EXPECT_EQ(Int("select count(*) from csnsale where locked or invrecno>0"), 0);
  EXPECT_EQ(Int("select nextinvno from prefer"), 1);
  EXPECT_EQ(QtyOnHand(a), onHand);
  // The dead process must leave nothing behind that blocks a new run over the same three sales.
  EXPECT_EQ(GenerateConsignmentInvoices(Criteria()), 3);
  EXPECT_EQ(Sum("select sum(debit-credit) from gledger"), Currency{});
  ExpectBalancesHold("after the kill and a new run");
}

}  // namespace
}  // namespace tb::stock
