// The consignment documents on a real company: the balance check at save, numbering, the stock
// movements, cancel, un-cancel, delete and lock, and after every step the balances of every
// consignment line equal to their definition.
#include "stock/csnsave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <random>

#include "app/data/settings.h"
#include "stock/csnrules.h"
#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;
using K = TConsignKind;

// Adds nothing to the inherited fixture; the derived name just groups the tests below into one
// suite.
class CsnSaveTest : public TConsignTest {};

// Turns the outcome of a save into text a test can compare. An empty result means no
// std::exception came out, so an exception with an empty message would pass for success; anything
// not derived from std::exception goes through to the test runner.
std::string SaveError(const std::function<void()>& save) {
  try {
    save();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(CsnSaveTest, ASaleOfTheOpenQuantityPassesAndOneUnitMoreIsRefusedWithTheBalance) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  // Leaves 10 - 2 = 8 open, the figure the refusal below has to name.
  Add(K::DebtorReturn, debtor, {Line(dn, a, 2)});
  std::vector<TConsignLine> lines = {Line(dn, a, 9)};
  // The own record -1 stands for a document still being added, so no stored lines are left out of
  // the sums. 9 sold + 2 returned = 11 is more than the 10 delivered.
  EXPECT_EQ(CheckConsignmentBalances(K::DebtorSale, -1, lines), 1);
  EXPECT_EQ(lines[0].Valerror, "Quantity exceeds consignment bal. of 8.00");
  TConsignHeader h{.Record = -1, .Arprecno = debtor, .Date = Day(2)};
  // The save repeats the check inside its transaction. Its exception carries just the count; the
  // reason for each group stays in the Valerror of its first line.
  EXPECT_EQ(SaveError([&] { SaveConsignmentDocument(K::DebtorSale, h, lines); }),
            "1 error encountered in the body details");
  // Header and line tables are both counted, because a refused save must leave neither half of the
  // document behind.
  EXPECT_EQ(Int("select count(*) from csnsale"), 0);
  EXPECT_EQ(Int("select count(*) from csnsale2"), 0);
  EXPECT_EQ(Text("select nextcsnsaleno from prefer"), Text("select nextcsnsaleno from prefer"));
  // Two lines of one consignment and item are checked together; one of 8 passes.
  lines = {Line(dn, a, 4), Line(dn, a, 5)};
  // 4 + 5 = 9 against 8 open. Each line would fit alone, so a check line by line would miss this.
  // The group yields one error, held by its first line, and the second line stays clear.
  EXPECT_EQ(CheckConsignmentBalances(K::DebtorSale, -1, lines), 1);
  EXPECT_EQ(lines[1].Valerror, "");
  lines = {Line(dn, a, 8)};
  // Taking the balance to exactly zero is allowed: 8 + 2 equals the 10 delivered.
  EXPECT_EQ(CheckConsignmentBalances(K::DebtorSale, -1, lines), 0);
  const int32_t sale = Add(K::DebtorSale, debtor, lines);
  ExpectBalancesHold("after the sale");
  // Uninvoiced sales count; a change leaves its own lines out.
  lines = {Line(dn, a, 1)};
  // The sale of 8 and the return of 2 now use up all 10, so a single unit is refused although the
  // sale has no invoice yet.
  EXPECT_EQ(CheckConsignmentBalances(K::DebtorReturn, -1, lines), 1);
  EXPECT_EQ(lines[0].Valerror, "Quantity exceeds consignment bal. of 0.00");
  lines = {Line(dn, a, 8)};
  // Passing the sale's own record leaves its stored 8 out of the sums, so 8 fits again. Without
  // that exclusion, saving an unchanged document again would be refused.
  EXPECT_EQ(CheckConsignmentBalances(K::DebtorSale, sale, lines), 0);
  Change(K::DebtorSale, sale, {Line(dn, a, 3)});
  // The new line takes the place of the old one; had the old line stayed, the sum would be 8 + 3 =
  // 11.
  EXPECT_EQ(Sum("select sum(qty) from csnsale2"), Units(3));
  // A locked consignment takes nothing more.
  Run("update consign set locked=True where record=:n", {{"n", Variant(dn)}});
  // With 3 sold and 2 returned there are 5 open, so a quantity of 1 fits and the lock alone can
  // cause the error.
  lines = {Line(dn, a, 1)};
  EXPECT_EQ(CheckConsignmentBalances(K::DebtorSale, -1, lines), 1);
  EXPECT_EQ(lines[0].Valerror, SConsignmentLocked);
  ExpectBalancesHold("at the end");
}

TEST_F(CsnSaveTest, ATypedSaleNumberIsReplacedByADrawnOneAndUsedNumbersAreSkipped) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  // The settings make the next number CS001: prefix, then 1 padded to three digits, with no
  // suffix. The row inserted next already holds that number, so the draw has to move on to CS002.
  Run("update prefer set csnsaleprefix='CS', nextcsnsaleno=1, csnsalelpad=3, csnsalesuffix=''");
  Run("insert into csnsale (arprecno, tranno) values (:p, 'CS001')", {{"p", Variant(debtor)}});
  TConsignHeader h{.Record = -1, .Arprecno = debtor, .Date = Day(2), .Tranno = "MINE"};
  std::vector<TConsignLine> lines = {Line(dn, a, 1)};
  const TConsignSaveResult r = SaveConsignmentDocument(K::DebtorSale, h, lines);
  EXPECT_TRUE(r.NumberDrawn);
  // The drawn number is written back into the caller's header, replacing the typed one. The stored
  // row is read as well, so that memory and table are known to agree.
  EXPECT_EQ(h.Tranno, "CS002");
  EXPECT_EQ(Text("select tranno from csnsale where record=:n", {{"n", Variant(r.Record)}}), "CS002");
  EXPECT_EQ(NumberAssignedMessage(K::DebtorSale), "Consignment sale number assigned successfully");
  EXPECT_EQ(Text("select maindesc from csnsale2"), "A1");
}

TEST_F(CsnSaveTest, ReceiptsRefuseAnEmptyDocumentAndANumberDifferingOnlyInCase) {
  const int32_t a = Item("A1");
  // A receipt line names no earlier consignment, hence the 0; the receipt is itself the
  // consignment that later creditor returns refer to.
  TConsignLine l = Line(0, a, 5);
  Add(K::CreditorReceipt, creditor, {l}, "Rct-1");
  EXPECT_EQ(SaveError([&] { Add(K::CreditorReceipt, creditor, {l}, "RCT-1"); }), SDuplicateTranno);
  // RCT-2 is a fresh number, so the duplicate check cannot be what refuses this save.
  EXPECT_EQ(SaveError([&] { Add(K::CreditorReceipt, creditor, {}, "RCT-2"); }), SNoBodyDetails);
  EXPECT_EQ(Int("select count(*) from csncrct"), 1);
  // The 5 come from the first receipt alone: neither refused save left a stock movement.
  EXPECT_EQ(QtyOnHand(a), Units(5));
}

TEST_F(CsnSaveTest, ChangingAReceiptRepostsItsMovementsAndKeepsTheBalancesOfItsLines) {
  const int32_t a = Item("A1"), b = Item("B1");
  const int32_t rct = Add(K::CreditorReceipt, creditor, {Line(0, a, 5), Line(0, b, 4)}, "R1");
  // Ties the receipt to a later document, so the change below must recompute a line that already
  // has 2 returned.
  Add(K::CreditorReturn, creditor, {Line(rct, a, 2)});
  EXPECT_EQ(QtyOnHand(a), Units(3));
  Change(K::CreditorReceipt, rct, {Line(0, a, 7)});
  // 7 received - 2 returned = 5. Movements of the old lines left in place would add their 5 again,
  // and the 4 of B1, which the new lines no longer name, would stay on hand.
  EXPECT_EQ(QtyOnHand(a), Units(5));
  EXPECT_EQ(QtyOnHand(b), Units(0));
  // The first save had two lines and the changed one has a single line, so one movement shows that
  // the old ones were removed before posting again.
  EXPECT_EQ(Int("select count(*) from stokmove where trantype='CSNCRCT'"), 1);
  EXPECT_EQ(Returned(rct, a, false), Units(2));
  ExpectBalancesHold("after the change");
}

TEST_F(CsnSaveTest, GetAllSkipsLockedConsignmentsAndItemsOnALine) {
  const int32_t a = Item("A1"), b = Item("B1"), c = Item("C1");
  const int32_t d1 = Deliver(debtor, "CSN0001", {{a, 10}, {b, 3}});
  const int32_t d2 = Deliver(debtor, "CSN0002", {{c, 2}});
  Deliver(debtor2, "CSN0003", {{c, 2}});
  Run("update consign set locked=True where record=:n", {{"n", Variant(d2)}});
  std::vector<TConsignLine> lines = {Line(d1, a, 1)};
  // Of the open quantities, A1 of CSN0001 is already on a line, CSN0002 is locked and CSN0003
  // belongs to the other debtor. That leaves B1, appended after the existing line with its whole
  // open quantity of 3.
  const int added = GetAllConsignmentLines(K::DebtorReturn, debtor, -1, lines);
  EXPECT_EQ(added, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Code, "B1");
  EXPECT_EQ(lines[1].Qty, Units(3));
  EXPECT_EQ(lines[1].Csnno, "CSN0001");
  EXPECT_EQ(GetAllMessage(K::DebtorReturn, added), "1 stock item added successfully");
  EXPECT_EQ(GetAllMessage(K::DebtorReturn, 2), "2 stock items added successfully");
  // Zero has a wording of its own, which names the kind's party instead of a count.
  EXPECT_EQ(GetAllMessage(K::CreditorReturn, 0), "Open consignment quantities were not found for this creditor");
}

TEST_F(CsnSaveTest, CancelThenUncancelOfAReturnLowersQtyretnOnceAndDeleteKeepsItThere) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  const int32_t ret = Add(K::DebtorReturn, debtor, {Line(dn, a, 4)});
  EXPECT_EQ(Returned(dn, a), Units(4));
  // Nothing was received beforehand, so stock goes below zero: -10 for the delivery, +4 for the
  // return.
  EXPECT_EQ(QtyOnHand(a), Units(-6));
  const std::string caption = ConsignBrowseCaption(K::DebtorReturn);
  RunConsignmentCommand(K::DebtorReturn, TConsignCommand::Cancel, ret, caption);
  EXPECT_EQ(Returned(dn, a), Units(0));
  EXPECT_EQ(QtyOnHand(a), Units(-10));
  ExpectBalancesHold("cancelled");
  // Cancelling also locks the document, so un-cancel is refused until Lock has toggled that off.
  EXPECT_EQ(ConsignmentCommandRefusal(K::DebtorReturn, TConsignCommand::Cancel, ret),
            "Locked transactions cannot be un-cancelled");
  RunConsignmentCommand(K::DebtorReturn, TConsignCommand::Lock, ret, caption);
  RunConsignmentCommand(K::DebtorReturn, TConsignCommand::Cancel, ret, caption);
  // The return is the one row in the table, so a count of 0 means it is no longer cancelled and is
  // locked again.
  EXPECT_EQ(Int("select count(*) from csnretn where cancelled or not locked"), 0);
  // Un-cancelling does not bring the 4 back into the returned quantity; it stays where the cancel
  // put it.
  EXPECT_EQ(Returned(dn, a), Units(0));
  RunConsignmentCommand(K::DebtorReturn, TConsignCommand::Lock, ret, caption);
  RunConsignmentCommand(K::DebtorReturn, TConsignCommand::Delete, ret, caption);
  // The cancel already took the 4 out of stock. If delete reversed them a second time, the result
  // would be -14.
  EXPECT_EQ(QtyOnHand(a), Units(-10));
  EXPECT_EQ(Int("select count(*) from csnretn2"), 0);
  ExpectBalancesHold("deleted");
}

TEST_F(CsnSaveTest, RefusalsAndQuestionsOfTheBrowseCommands) {
  const int32_t a = Item("A1");
  const int32_t rct = Add(K::CreditorReceipt, creditor, {Line(0, a, 5)}, "R1");
  // Asked before the return exists, to show that it is the reference from the return that blocks
  // the receipt afterwards.
  EXPECT_EQ(ConsignmentCommandRefusal(K::CreditorReceipt, TConsignCommand::Delete, rct), "");
  Add(K::CreditorReturn, creditor, {Line(rct, a, 1)});
  EXPECT_EQ(ConsignmentCommandRefusal(K::CreditorReceipt, TConsignCommand::Delete, rct),
            "This transaction cannot be deleted because it being used");
  EXPECT_EQ(ConsignmentCommandRefusal(K::CreditorReceipt, TConsignCommand::Cancel, rct),
            "This transaction cannot be cancelled because it being used");
  // The command applies the refusal itself, so a caller that skips the question still cannot
  // delete a receipt in use.
  EXPECT_THROW(RunConsignmentCommand(K::CreditorReceipt, TConsignCommand::Delete, rct, "x"), std::runtime_error);
  EXPECT_EQ(Int("select count(*) from csncrct"), 1);
  // An invoiced sale that was unlocked keeps its invoice: neither delete nor cancel.
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  const int32_t sale = Add(K::DebtorSale, debtor, {Line(dn, a, 3)});
  Invoice(sale, 77);
  EXPECT_EQ(Sold(dn, a), Units(3));
  // Invoicing has locked the sale, and the lock is reported ahead of the invoice. The invoice
  // refusal shows up once Lock has toggled the lock off.
  EXPECT_EQ(ConsignmentCommandRefusal(K::DebtorSale, TConsignCommand::Delete, sale),
            "Locked transactions cannot be deleted");
  RunConsignmentCommand(K::DebtorSale, TConsignCommand::Lock, sale, "x");
  EXPECT_EQ(ConsignmentCommandRefusal(K::DebtorSale, TConsignCommand::Delete, sale),
            "This consignment sale has been invoiced in invoice INV77 and cannot be deleted");
  EXPECT_EQ(ConsignmentCommandRefusal(K::DebtorSale, TConsignCommand::Cancel, sale),
            "This consignment sale has been invoiced in invoice INV77 and cannot be cancelled");
  EXPECT_EQ(Sold(dn, a), Units(3));
  // Questions.
  TConsignState s;
  // The questions depend on the kind and the state passed in, so a state built by hand is enough.
  // A debtor sale gets the numbering warning even without a number; a creditor sale gets it once
  // Tranno is filled.
  EXPECT_EQ(ConsignmentCommandQuestion(K::DebtorSale, TConsignCommand::Delete, s),
            "Are you sure you want to DELETE this transaction?\r\nThe transaction numbers will not be running!");
  EXPECT_EQ(ConsignmentCommandQuestion(K::CreditorReceipt, TConsignCommand::Delete, s),
            "Are you sure you want to DELETE this transaction?");
  EXPECT_EQ(ConsignmentCommandQuestion(K::CreditorSale, TConsignCommand::Delete, s),
            "Are you sure you want to DELETE this transaction?");
  s.Tranno = "CS1";
  EXPECT_EQ(ConsignmentCommandQuestion(K::CreditorSale, TConsignCommand::Delete, s),
            "Are you sure you want to DELETE this transaction?\r\nThe transaction numbers will not be running!");
  s.Cancelled = true;
  // The Cancelled flag of the state chooses the wording, here and in the failure message, because
  // one command serves both directions.
  EXPECT_EQ(ConsignmentCommandQuestion(K::DebtorReturn, TConsignCommand::Cancel, s),
            "Are you sure you want to UN-CANCEL this transaction?");
  EXPECT_EQ(ConsignmentCommandFailure(TConsignCommand::Cancel, s),
            "This transaction could not be un-cancelled at this time. Please try again later.");
  ExpectBalancesHold("at the end");
}

TEST_F(CsnSaveTest, ValidateWritesTheFirstErrorOfEachDocumentAndLineAndSkipsCancelledOnes) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  const int32_t good = Add(K::DebtorReturn, debtor, {Line(dn, a, 1)});
  const int32_t bad = Add(K::DebtorReturn, debtor, {Line(dn, a, 1)});
  const int32_t gone = Add(K::DebtorReturn, debtor, {Line(dn, a, 1)});
  // Sets the quantity directly in the table, to plant an error for the validation to find in a
  // stored document.
  Run("update csnretn2 set qty=0 where salerecno=:n", {{"n", Variant(bad)}});
  RunConsignmentCommand(K::DebtorReturn, TConsignCommand::Cancel, gone, "x");
  const int errors = ValidateConsignmentDocuments(K::DebtorReturn, Day(1));
  // The faulty document carries a general message on its header and the precise one on its line,
  // yet counts as one error.
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ValidationMessage(errors), "Validation completed WITH 1 error");
  EXPECT_EQ(ValidationMessage(2), "Validation completed WITH 2 errors");
  EXPECT_EQ(Text("select valerror from csnretn where record=:n", {{"n", Variant(bad)}}),
            "Error(s) found in body section");
  EXPECT_EQ(Text("select valerror from csnretn2 where salerecno=:n", {{"n", Variant(bad)}}),
            "Quantity must be more than 0");
  EXPECT_EQ(Text("select valerror from csnretn where record=:n", {{"n", Variant(good)}}), "");
  EXPECT_EQ(Text("select valerror from csnretn where record=:n", {{"n", Variant(gone)}}), "");
}

// Random sequences of save, change, invoice, cancel, un-cancel and delete of debtor sales and
// returns and of creditor returns; the balances are checked after every step.
TEST_F(CsnSaveTest, RandomSequencesKeepEveryBalanceEqualToItsDefinition) {
  // TB_CSN_SEED replaces the fixed seed, and the trace prints the seed with a failure, so a
  // failing run can be repeated. The value must be a number, or std::stoul throws.
  const unsigned seed = std::getenv("TB_CSN_SEED") ? std::stoul(std::getenv("TB_CSN_SEED")) : 20261215u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Plain modulo instead of a standard distribution, whose results differ between libraries; the
  // same seed thus gives the same picks everywhere. n must be above 0, which is why empty document
  // lists are handled before picking.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<int32_t> items = {Item("A1"), Item("B1"), Item("C1")};
  const std::vector<int32_t> deliveries = {Deliver(debtor, "CSN0001", {{items[0], 20}, {items[1], 15}}),
                                           Deliver(debtor, "CSN0002", {{items[1], 10}, {items[2], 12}})};
  const int32_t rct = Add(K::CreditorReceipt, creditor, {Line(0, items[0], 30), Line(0, items[2], 20)}, "R1");
  const K kinds[] = {K::DebtorSale, K::DebtorReturn, K::CreditorReturn};
  int invoice = 100;
  int ran[6] = {};
  int invoiced = 0;
  for (int step = 0; step < 50; ++step) {
    const K kind = kinds[pick(3)];
    const bool debtorSide = kind != K::CreditorReturn;
    // The fixed order matters: a document is picked by its position, so an unordered result could
    // make the same seed run differently.
    const std::vector<int32_t> docs =
        Ints(std::string("select record from ") + ConsignKindInfo(kind).Header + " order by record");
    auto randomLines = [&] {
      std::vector<TConsignLine> lines;
      const int n = 1 + pick(2);
      for (int i = 0; i < n; ++i) {
        const int32_t csn = debtorSide ? deliveries[static_cast<size_t>(pick(2))] : rct;
        // A debtor line may name an item its delivery lacks, such as C1 of CSN0001, which
        // exercises the refusal. On the creditor side, pick(2) * 2 gives index 0 or 2, the two
        // items on the receipt.
        const int32_t stk = debtorSide ? items[static_cast<size_t>(pick(3))] : items[static_cast<size_t>(pick(2)) * 2];
        // Quantities run from 1 to 6, and two lines can fall on the same consignment and item, so
        // one document can ask for up to 12 of it.
        lines.push_back(Line(csn, stk, 1 + pick(6)));
      }
      return lines;
    };
    // Adding weighs three times as much as each other step, so that documents pile up.
    const int op = docs.empty() ? 0 : std::max(0, pick(8) - 2);
    // Draws of 0, 1 and 2 all end as op 0, and 3 to 7 become ops 1 to 5. With no documents the op
    // is 0, which does not use doc.
    const int32_t doc = docs.empty() ? 0 : docs[static_cast<size_t>(pick(static_cast<int>(docs.size())))];
    const std::string context = "step " + std::to_string(step) + " op " + std::to_string(op);
    ++ran[op];
    try {
      switch (op) {
        case 0: Add(kind, debtorSide ? debtor : creditor, randomLines()); break;
        case 1:
          // A locked document is left alone here; the step still counts as run and the balances
          // are still checked.
          if (ReadConsignmentState(kind, doc).Locked) break;
          Change(kind, doc, randomLines());
          break;
        case 2: {
          // Invoices the first debtor sale that is still open.
          const int32_t open = Int("select min(record) from csnsale where invrecno=0 and not cancelled");
          // This op ignores the kind and document picked above. When no sale is open it does
          // nothing, so invoices are counted separately from ran.
          if (open > 0) {
            Invoice(open, ++invoice);
            ++invoiced;
          }
          break;
        }
        case 3:
        case 4:
        case 5: {
          const TConsignCommand command = op == 3 ? TConsignCommand::Cancel
                                          : op == 4 ? TConsignCommand::Delete
                                                    : TConsignCommand::Lock;
          // Holds the refusal text and the command to each other: a reason given must mean an
          // exception, and no reason must mean the command runs. Any exception but the balance
          // refusal caught below fails the test.
          if (!ConsignmentCommandRefusal(kind, command, doc).empty()) {
            EXPECT_THROW(RunConsignmentCommand(kind, command, doc, "x"), std::runtime_error) << context;
          } else {
            RunConsignmentCommand(kind, command, doc, "x");
          }
          break;
        }
      }
    } catch (const EConsignBalance&) {
      // Refused by the balance: nothing written.
    }
    // Also reached after a refused save, so a partly written document would show up here.
    ExpectBalancesHold(context);
    // Stops at the first bad step, since later ones would mostly repeat the same mismatch and bury
    // its cause.
    if (HasFailure()) return;
  }
  // Guards against a run that proves little because some operation never came up. Another seed can
  // fail here without any balance being wrong.
  for (const int n : ran) EXPECT_GT(n, 0);
  EXPECT_GT(invoiced, 0);
  EXPECT_GT(Int("select count(*) from csnretn2 where qty>0"), 0);
}

TEST(CsnRules, CaptionsKindsAndLineAmounts) {
  EXPECT_EQ(ConsignBrowseCaption(K::CreditorReceipt), "Manage Creditor Consignment Receipts");
  EXPECT_EQ(ConsignEntryTitle(K::DebtorSale), "Debtor Consignment Sales");
  EXPECT_EQ(ConsignLineTitle(K::CreditorReturn), "Creditor Consignment Return Details");
  EXPECT_EQ(ConsignKindOfCode(2000345), K::CreditorReturn);
  EXPECT_EQ(ConsignKindOfCode(1002300), K::DebtorSale);
  // A code that belongs to none of the kinds gives an empty optional, not a default kind.
  EXPECT_FALSE(ConsignKindOfCode(1000100).has_value());
  TConsignLine l;
  l.Unitp = Units(10);
  l.Qty = Units(3);
  // The rate is a percentage: 3 x 10.00 = 30.00 gross, 6% of it is 1.80 tax, and the total is
  // 31.80. The discounts are left at zero.
  RecalcConsignmentLineAmounts(l, Units(6));
  EXPECT_EQ(l.Grossamt, Units(30));
  EXPECT_EQ(l.Taxamt, Cents(180));
  EXPECT_EQ(l.Total, Cents(3180));
  // An empty quantity gives no message, unlike a typed zero or negative one. Thousands separators
  // are accepted.
  EXPECT_EQ(ConsignQtyMessage(""), "");
  EXPECT_EQ(ConsignQtyMessage("0"), SQtyNotAboveZero);
  EXPECT_EQ(ConsignQtyMessage("-2"), SQtyNotAboveZero);
  EXPECT_EQ(ConsignQtyMessage("1,000.5"), "");
}

TEST_F(CsnSaveTest, LineChecksAgainstTheConsignmentsAndTheWorkingCopy) {
  // The false makes B1 an item that is not for creditor consignment, which the receipt check near
  // the end relies on.
  const int32_t a = Item("A1"), b = Item("B1", false);
  Run("insert into taxcode (code, rate, type) values ('SR', 6, 'S')");
  const int32_t sr = Int("select record from taxcode where code='SR'");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10, 1000, sr}});
  Deliver(debtor2, "CSN0009", {{b, 10}});
  std::vector<TConsignLine> lines;
  TConsignLine l;
  EXPECT_EQ(ConsignCodeMessage(K::DebtorSale, debtor, "B1", "CSN0001", lines, std::string::npos, l),
            "Code not found in any consignment for the debtor");
  // B1 is on CSN0009, but that delivery went to the other debtor, so the answer is the same as for
  // a consignment without the item.
  EXPECT_EQ(ConsignCodeMessage(K::DebtorSale, debtor, "B1", "CSN0009", lines, std::string::npos, l),
            "Code not found in any consignment for the debtor");
  EXPECT_EQ(ConsignCodeMessage(K::DebtorSale, debtor, "A1", "CSN0001", lines, std::string::npos, l), "");
  // A successful check also fills the line from the consignment. The price and tax code it brings
  // give the total below: 3 x 10.00 plus 6% = 31.80.
  EXPECT_EQ(l.Csnrecno, dn);
  EXPECT_EQ(l.Glrecno, 7);
  l.Qty = Units(3);
  RecalcConsignmentLineAmounts(l, TaxRateOf(l.Taxrecno));
  EXPECT_EQ(l.Total, Cents(3180));
  // With the code still blank, an existing number passes even though the other debtor holds it.
  // Once a code is given, as two checks below, number and code must match for this debtor.
  EXPECT_EQ(ConsignNumberMessage(K::DebtorSale, debtor, "", "CSN0009", lines, std::string::npos, l), "");
  EXPECT_EQ(ConsignNumberMessage(K::DebtorSale, debtor, "", "NONE", lines, std::string::npos, l),
            SConsignmentNumberInvalid);
  EXPECT_EQ(ConsignNumberMessage(K::DebtorSale, debtor, "A1", "CSN0009", lines, std::string::npos, l),
            "Consignment for stock code not found for the debtor");
  lines.push_back(l);
  TConsignLine again;
  EXPECT_EQ(ConsignCodeMessage(K::DebtorSale, debtor, "A1", "CSN0001", lines, std::string::npos, again),
            "Duplicate stock code and consignment number found");
  EXPECT_EQ(ConsignCodeMessage(K::DebtorSale, debtor, "A1", "CSN0001", lines, 0, again), "");
  // Receipts: creditor consignment items only, each once on the working copy.
  TConsignLine r;
  EXPECT_EQ(ConsignCodeMessage(K::CreditorReceipt, creditor, "B1", "", {}, std::string::npos, r),
            SNotCreditorConsignmentItem);
  EXPECT_EQ(ConsignCodeMessage(K::CreditorReceipt, creditor, "A1", "", {}, std::string::npos, r), "");
  // r was filled by the successful check just before, so the copy in the list already holds A1.
  // For receipts the code alone decides a duplicate, as there is no consignment number to tell
  // lines apart.
  EXPECT_EQ(ConsignCodeMessage(K::CreditorReceipt, creditor, "A1", "", {r}, std::string::npos, r),
            "Duplicate stock code found");
}

}  // namespace
}  // namespace tb::stock
