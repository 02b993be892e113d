// The year-end closing, the stock bring-forward and the cheque-log trimming on a real company:
// the closing period's dates, the retained-earnings refusals, what each closing mode leaves, the
// bring-forward's opening rows, a failure that must leave everything as it was, and the books
// before and after a closing followed by the rebuild, over random companies.
#include "maintenance/closeglrules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "app/data/testing/heldrow.h"
#include "maintenance/ledgerrebuild.h"
#include "maintenance/testing/closeworld.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;
using testing_posting::MoneyOf;

// Each test gets a fresh company from SetUp; the tests share only helpers, never rows.
class CloseglTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Several tests count userlog rows, so the switch is on before any closing, bring-forward or
    // trimming runs.
    SettingsBlock[slot::UserLogOn] = Variant(true);
    w = MakeClosingCompany();
  }
  // The four flags that remove unused codes are left at their defaults; a test that wants codes
  // removed sets them on the returned options.
  TClosingOptions Closing(bool keep) {
    TClosingOptions o;
    o.Date = ClosingDay();
    o.KeepData = keep;
    o.Module = "Year-End Closing";
    return o;
  }
  TCloseWorld w;
  // Handed to the closings, the bring-forwards, the trimming and the rebuilds, which ask for a
  // log. No test here reads it back: what they check about logging is the userlog table.
  TRecordedLog log;
};

// The year passed is the one in which the period begins: month 4 of 2023 runs from 01/04/2023 to
// 31/03/2024.
TEST(ClosingPeriod, FirstFiscalMonthAndTheDatesItAllows) {
  const TClosingPeriod p = ClosingPeriodOf(4, 2023);
  EXPECT_EQ(p.First, EncodeDate(2023, 4, 1));
  EXPECT_EQ(p.End, EncodeDate(2024, 3, 31));
  // The cases sit on both edges of the period. Its first day is refused and its last day accepted,
  // so the allowed dates are First < date <= End.
  const struct {
    TDateTime Date;
    bool Valid;
  } cases[] = {{EncodeDate(2023, 4, 1), false}, {EncodeDate(2023, 4, 2), true},
               {EncodeDate(2024, 3, 31), true}, {EncodeDate(2024, 4, 1), false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidClosingDate(c.Date, p), c.Valid) << c.Date;
  // With January as first month the period ends in the same calendar year; with a later first
  // month it ends in the next one.
  EXPECT_EQ(ClosingPeriodOf(1, 2024).End, EncodeDate(2024, 12, 31));
}

// Only a count of exactly 1 takes the singular, and 0 has a sentence of its own.
TEST(ChequeLog, Messages) {
  EXPECT_EQ(ChequeLogMessage(0), "No records found within criteria requested");
  EXPECT_EQ(ChequeLogMessage(1), "1 record removed successfully");
  EXPECT_EQ(ChequeLogMessage(2), "2 records removed successfully");
}

// Goes through one, two and no RE accounts in that order. The first two states are put to the
// lookup alone, the last to a whole closing.
TEST_F(CloseglTest, TheRetainedEarningsAccountMustBeOneAndOnlyOne) {
  EXPECT_EQ(RetainedEarningsAccount(), w.Re);
  AddAccount("201-000", "RE");
  try {
    RetainedEarningsAccount();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "There can only be one RE account type in the GL codes table");
  }
  // Removes both RE accounts, the company's own and the one added above, so the closing finds
  // none.
  Exec("delete from glac where gltype='RE'");
  try {
    CloseYear(Closing(true), log);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "There must be one RE account type in the GL codes table");
  }
  // The year moves on only in a closing that goes through, so 2025 shows that the refusal left the
  // preferences alone.
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2025) << "nothing written";
}

// In this mode rows change account instead of being deleted: the row count stays, no row up to the
// closing day names a PL account any more, and their net amount turns up on RE.
TEST_F(CloseglTest, KeepingTheDataMovesTheProfitAndLossRowsToRetainedEarnings) {
  AddRandomSources(w, 7, 8);
  const int32_t rows = IntOf("select count(*) from gledger");
  // Must be read before the closing, because afterwards the same rows carry the RE account and
  // this query would find none of them.
  const Currency pl = MoneyOf("select sum(debit-credit) from gledger a, glac b where a.glrecno=b.record and "
                              "b.gltype='PL' and a.trandate<=:d",
                              {{"d", Variant::FromDate(ClosingDay())}});
  CloseYear(Closing(true), log);
  EXPECT_EQ(IntOf("select count(*) from gledger"), rows) << "nothing deleted";
  EXPECT_EQ(IntOf("select count(*) from gledger a, glac b where a.glrecno=b.record and b.gltype='PL' and "
                  "a.trandate<=:d",
                  {{"d", Variant::FromDate(ClosingDay())}}),
            0);
  // The sum has no date limit, so it equals the PL total only if RE had no balance before the
  // closing and got nothing else from it.
  EXPECT_EQ(MoneyOf("select sum(debit-credit) from gledger where glrecno=:r", {{"r", Variant(w.Re)}}), pl);
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2026);
  // With the data kept, the closed year stays open for entry: the range starts on 01/04/2025, the
  // first day of that year, and ends two years after the new year's start of 01/04/2026, on
  // 31/03/2028.
  EXPECT_EQ(IntOf("select count(*) from prefer where entrydate1=:d and entrydate2=:e and lastclosedate=:c",
                    {{"d", Variant::FromDate(EncodeDate(2025, 4, 1))}, {"e", Variant::FromDate(EncodeDate(2028, 3, 31))},
                     {"c", Variant::FromDate(ClosingDay())}}),
            1);
  // The settings held in memory must move on together with the prefer row, or code reading
  // SettingsBlock would go on working in the closed year.
  EXPECT_EQ(SettingsBlock[slot::FiscalYearStart].AsDateTime(), EncodeDate(2026, 4, 1));
}

TEST_F(CloseglTest, RemovingTheDataLeavesBroughtForwardRowsOnly) {
  // The fiscal-month vector: first month 4 of 2023 closes on 31/03/2024.
  Exec("update prefer set currentyear=2023");
  const TDateTime d = EncodeDate(2024, 3, 31);
  TDocument inv;
  inv.Kind = TDocumentKind::DebtorInvoice;
  inv.Number = "INV-1";
  inv.Party = w.Debtor;
  inv.Date = EncodeDate(2024, 3, 1);
  inv.Batch = w.InvoiceBatch;
  // One unit at 50.00: Cents(100) is a quantity of 1.00. This is the whole of the debtor's balance
  // and 50.00 of the year's profit.
  inv.Lines = {{.Item = w.Item, .Account = w.Sales, .Qty = Cents(100), .UnitPrice = Cents(5000), .Total = Cents(5000)}};
  AddDocument(w, inv, "sales", "salesdet");
  // Crediting the expense account adds 10.00 to the profit, which with the invoice's 50.00 makes
  // the 60.00 expected on RE below.
  AddGl(w, "JV-1", EncodeDate(2024, 2, 1), {{.Account = w.Bank, .Debit = Cents(1000)}, {.Account = w.Expense, .Credit = Cents(1000)}});
  // Dated after the closing date, so it must survive: it is the single gltran row counted below,
  // and its 7.00 must not enter the brought-forward bank figure of 10.00.
  AddGl(w, "JV-2", EncodeDate(2024, 4, 2), {{.Account = w.Bank, .Debit = Cents(700)}, {.Account = w.Sales, .Credit = Cents(700)}});
  // Neither of these two debtors is named by any document; they differ in the leading "!", which
  // alone must save the first from removal.
  Exec("insert into ardata (arpcode, arpname) values ('!KEEP', 'Kept')");
  Exec("insert into ardata (arpcode, arpname) values ('GONE', 'Unused')");
  const int32_t unusedGl = AddAccount("999-000", "BS");
  TClosingOptions o = Closing(false);
  o.Date = d;
  o.RemoveGlCodes = o.RemoveDebtorCodes = o.RemoveCreditorCodes = o.RemoveStockCodes = true;
  CloseYear(o, log);

  const TSqlArgs upToD = {{"d", Variant::FromDate(d)}};
  EXPECT_EQ(IntOf("select count(*) from gledger where trandate<=:d", upToD), 0);
  // No date condition is needed here, as the only sales document is the invoice dated before the
  // closing.
  EXPECT_EQ(IntOf("select count(*) from sales"), 0);
  EXPECT_EQ(IntOf("select count(*) from gltran where trandate<=:d", upToD), 0);
  EXPECT_EQ(IntOf("select count(*) from gltran"), 1);
  // Bank 10.00 + 50.00 debtors, RE the year's profit 60.00; each on one "*BFOB*" row of D + 1.
  const TSqlArgs bf = {{"d", Variant::FromDate(d + 1)}};
  EXPECT_EQ(IntOf("select count(*) from gledger where tranno='*BFOB*' and trantype='GLOB' and ob and trandate=:d", bf),
            3);
  EXPECT_EQ(MoneyOf("select sum(debit) from gledger where tranno='*BFOB*' and glrecno=:a", {{"a", Variant(w.Bank)}}),
            Cents(1000));
  EXPECT_EQ(MoneyOf("select sum(credit) from gledger where tranno='*BFOB*' and glrecno=:a", {{"a", Variant(w.Re)}}),
            Cents(6000));
  EXPECT_EQ(IntOf("select count(*) from gledger where tranno='*BFOB*' and tranrecno=:r",
                  {{"r", Variant(IntOf("select min(record) from gledger where tranno='*BFOB*'"))}}),
            3) << "the rows share the first one's record";
  // The invoice's ledger row is replaced by one opening row that still shows the 50.00 owed. The
  // column name left is quoted because it is an SQL keyword.
  EXPECT_EQ(IntOf("select count(*) from arledger"), 1);
  EXPECT_EQ(MoneyOf("select \"left\" from arledger where invref='B/Forward' and trantype='OB' and ob and trandate=:d",
                    bf),
            Cents(5000));
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2024);
  // With the data removed, the entry range starts on the day after the closing, 01/04/2024, where
  // the mode that keeps the data starts it a year earlier.
  EXPECT_EQ(IntOf("select count(*) from prefer where entrydate1=:a and entrydate2=:b and lastclosedate=:c",
                    {{"a", Variant::FromDate(EncodeDate(2024, 4, 1))}, {"b", Variant::FromDate(EncodeDate(2026, 3, 31))},
                     {"c", Variant::FromDate(d)}}),
            1);
  // Unused codes go; "!" codes, the default accounts and codes still named stay.
  EXPECT_EQ(IntOf("select count(*) from glac where record=:r", {{"r", Variant(unusedGl)}}), 0);
  EXPECT_EQ(IntOf("select count(*) from ardata where arpcode='GONE'"), 0);
  EXPECT_EQ(IntOf("select count(*) from ardata where arpcode='!KEEP'"), 1);
  EXPECT_EQ(IntOf("select count(*) from glac where record=:a or record=:b or record=:c",
                  {{"a", Variant(w.Purchases)}, {"b", Variant(w.Expense)}, {"c", Variant(w.Cl)}}),
            3);
  EXPECT_EQ(IntOf("select count(*) from glac where record=:r", {{"r", Variant(w.Gst)}}), 1) << "its tax code names it";
  // The stock came forward as well, logged.
  EXPECT_EQ(IntOf("select count(*) from stokmove where trandate<=:d", upToD), 0);
  // A closing that removes data brings the stock forward itself, so one call leaves both log
  // entries, once each.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CLOSEGL'"), 1);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='BFSTOCK'"), 1);
}

TEST_F(CloseglTest, TheStockComesForwardAsOneOpeningRowPerItem) {
  const TDateTime d = ClosingDay();
  const int32_t item3 = testing_posting::AddItem("ITEM3");
  // The company may come with movements of its own; clearing them lets the counts below be exact.
  Exec("delete from stokmove");
  // Quantity and value are passed as positive figures and the direction is carried by isin and
  // isissue alone. The date falls before the closing day, so these rows are all due to be brought
  // forward.
  auto move = [&](int32_t item, int qty, int64_t cents, bool in) {
    Exec("insert into stokmove (stkrecno, trandate, ref, qty, netamt, isin, isissue, trantype) values (:s, :d, 'M', "
         ":q, :n, :in, :out, 'INV')",
         {{"s", Variant(item)}, {"d", Variant::FromDate(EncodeDate(2026, 1, 10))}, {"q", Variant(int32_t{qty})},
          {"n", Variant(Cents(cents))}, {"in", Variant(in)}, {"out", Variant(!in)}});
  };
  // Ten in for 100.00 and four out for 40.00 leave 6 units worth 60.00, hence the unit amount of
  // 10.00 expected below.
  move(w.Item, 10, 10000, true);
  move(w.Item, 4, 4000, false);
  move(w.Item2, 3, 900, true);
  move(w.Item2, 3, 600, false);  // net 0 units: no row, whatever the value
  move(item3, 5, 2500, false);   // net -5
  Exec("update stokdat set rfshcost=False");  // the costs are current: the values come forward as they are
  Exec("insert into stokadj (date, tranno) values (:d, 'SA-1')", {{"d", Variant::FromDate(d)}});
  // Takes the highest record as SA-1's, so it has to run before SA-2 is inserted. The line must
  // disappear together with its adjustment.
  Exec("insert into stokadj2 (tranrecno, stkrecno, qty) values (:t, :s, 1)",
       {{"t", Variant(IntOf("select max(record) from stokadj"))}, {"s", Variant(w.Item)}});
  // One day past the bring-forward date, so it has to stay.
  Exec("insert into stokadj (date, tranno) values (:d, 'SA-2')", {{"d", Variant::FromDate(d + 1)}});

  BringForwardStock(d, "Bring Forward Stock Ledger", log);

  // One row each for ITEM1's six units and ITEM3's minus five; the item with no units left gets
  // none.
  EXPECT_EQ(IntOf("select count(*) from stokmove"), 2);
  const TSqlArgs one = {{"s", Variant(w.Item)}, {"d", Variant::FromDate(d + 1)}};
  EXPECT_EQ(IntOf("select count(*) from stokmove where stkrecno=:s and ref='*B/F*' and \"desc\"='Brought Forward' "
                  "and trantype='STOB' and ob and isin and isreceipt and not isissue and trandate=:d",
                  one),
            1);
  // MoneyOf reads the quantity as an amount with two decimals, so 6 units compare equal to
  // Cents(600).
  EXPECT_EQ(MoneyOf("select qty from stokmove where stkrecno=:s and trandate=:d", one), Cents(600));
  EXPECT_EQ(MoneyOf("select unitamt from stokmove where stkrecno=:s and trandate=:d", one), Cents(1000));
  EXPECT_EQ(MoneyOf("select netamt from stokmove where stkrecno=:s and trandate=:d", one), Cents(6000));
  EXPECT_EQ(IntOf("select count(*) from stokmove where stkrecno=:s", {{"s", Variant(w.Item2)}}), 0);
  const TSqlArgs three = {{"s", Variant(item3)}};
  // A negative stock comes forward as an issue with positive figures: minus 5 units become an
  // issue of 5 worth 25.00.
  EXPECT_EQ(IntOf("select count(*) from stokmove where stkrecno=:s and isissue and not isin", three), 1);
  EXPECT_EQ(MoneyOf("select qty from stokmove where stkrecno=:s", three), Cents(500));
  EXPECT_EQ(MoneyOf("select netamt from stokmove where stkrecno=:s", three), Cents(2500));
  // The opening stock is the opening movements, with no expiry dates.
  EXPECT_EQ(IntOf("select count(*) from stokob"), 2);
  EXPECT_EQ(IntOf("select count(*) from stokob a, stokmove b where a.stkrecno=b.stkrecno and a.qty=b.qty and "
                  "a.netamt=b.netamt and a.trandate=b.trandate and b.ob and a.expdate is null"),
            2);
  EXPECT_EQ(IntOf("select count(*) from stokadj"), 1);
  EXPECT_EQ(TextOf("select tranno from stokadj"), "SA-2");
  EXPECT_EQ(IntOf("select count(*) from stokadj2"), 0);
}

// An issue carries what the invoice charged until the stock costs are refreshed; the item comes
// forward at its cost all the same.
TEST_F(CloseglTest, AnItemWhoseCostsAreStaleComesForwardAtItsCost) {
  const TDateTime d = ClosingDay();
  Exec("delete from stokmove");
  // Unlike the helper of the previous test, this one also fills unitamt, isreceipt and the source
  // type. The division works on whole cents, so the total should be a multiple of the quantity:
  // 10000 / 10 = 1000.
  auto move = [&](int qty, int64_t cents, bool in) {
    Exec("insert into stokmove (stkrecno, trandate, ref, qty, unitamt, netamt, isin, isreceipt, isissue, trantype) "
         "values (:s, :d, 'M', :q, :u, :n, :in, :in, :out, :t)",
         {{"s", Variant(w.Item)}, {"d", Variant::FromDate(EncodeDate(2026, 1, 10))}, {"q", Variant(int32_t{qty})},
          {"u", Variant(Cents(cents / qty))}, {"n", Variant(Cents(cents))}, {"in", Variant(in)},
          {"out", Variant(!in)}, {"t", Variant(std::string(in ? "APINV" : "INV"))}});
  };
  move(10, 10000, true);   // ten bought at 10.00
  move(4, 40000, false);   // four sold at 100.00, not yet costed
  Exec("update stokdat set rfshcost=True where record=:s", {{"s", Variant(w.Item)}});

  BringForwardStock(d, "Bring Forward Stock Ledger", log);

  const TSqlArgs one = {{"s", Variant(w.Item)}};
  EXPECT_EQ(MoneyOf("select qty from stokmove where stkrecno=:s and ref='*B/F*'", one), Cents(600));
  // Taking the rows as they stand would give 100.00 - 400.00 = -300.00 for six units. Costing the
  // issue at 10.00 a unit gives 100.00 - 40.00 = 60.00.
  EXPECT_EQ(MoneyOf("select netamt from stokmove where stkrecno=:s and ref='*B/F*'", one), Cents(6000));
  EXPECT_EQ(MoneyOf("select unitamt from stokmove where stkrecno=:s and ref='*B/F*'", one), Cents(1000));
  EXPECT_EQ(MoneyOf("select netamt from stokob where stkrecno=:s", one), Cents(6000));
}

TEST_F(CloseglTest, TheChequeLogLosesTheRowsUpToTheDate) {
  for (int day : {1, 2, 5}) {
    Exec("insert into cwlog (tranno, payee, chqdate) values ('PV', 'X', :d)",
         {{"d", Variant::FromDate(EncodeDate(2026, 3, day))}});
  }
  // Each call works on what the one before it left: the day before the first cheque removes
  // nothing, the cheque's own day removes it, and the month's end takes the other two.
  EXPECT_EQ(RemoveChequeLog(EncodeDate(2026, 2, 28), "Remove Cheque Writing History Log", log), 0);
  EXPECT_EQ(RemoveChequeLog(EncodeDate(2026, 3, 1), "Remove Cheque Writing History Log", log), 1);
  EXPECT_EQ(RemoveChequeLog(EncodeDate(2026, 3, 31), "Remove Cheque Writing History Log", log), 2);
  // Three entries for three calls: a call that removes no row is logged as well.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='REMCWLOG'"), 3);
}

TEST_F(CloseglTest, AFailureMidClosingLeavesEveryTableAsItWas) {
  AddRandomSources(w, 11, 6);
  const TBooks before = BooksOf(ClosingDay());
  const int32_t rows = IntOf("select count(*) from gledger");
  // The documents are counted separately because a removing closing deletes them too, and balances
  // alone would not show that they had gone.
  const int32_t documents = IntOf("select count(*) from sales") + IntOf("select count(*) from apinv");
  {
    // Another workstation holds the preferences: the closing fails when it moves the year on,
    // after the ledgers were already brought forward.
    THeldRow held(Company().DataDir(), "prefer", IntOf("select record from prefer"));
    EXPECT_ANY_THROW(CloseYear(Closing(false), log));
  }
  // Read outside the block above, once the held row has gone out of scope.
  const TBooks after = BooksOf(ClosingDay());
  EXPECT_EQ(after.Accounts, before.Accounts);
  EXPECT_EQ(after.AccountsToD, before.AccountsToD);
  EXPECT_EQ(after.Parties, before.Parties);
  EXPECT_EQ(after.Qty, before.Qty);
  EXPECT_EQ(IntOf("select count(*) from gledger"), rows);
  EXPECT_EQ(IntOf("select count(*) from sales") + IntOf("select count(*) from apinv"), documents);
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2025);
  // A log entry would claim a closing that did not happen, so it must be missing along with the
  // rest.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CLOSEGL'"), 0);
}

// --- The books over a closing followed by the rebuild ------------------------------------------

enum class TRun { KeepData, RemoveData, StockOnly };

// Works out from the books before a run what they must be after it. A closing takes from each PL
// account its part up to the closing day and gives the sum to RE: an account at 500.00, of which
// 300.00 falls up to that day, must end at 200.00 and RE gain 300.00. A stock bring-forward alone
// must change no account.
void ExpectBooksKept(const TBooks& before, const TBooks& after, const TCloseWorld& w, TRun run) {
  const std::vector<int32_t> pl = {w.Sales, w.Purchases, w.Expense};
  auto isPl = [&](int32_t a) { return std::find(pl.begin(), pl.end(), a) != pl.end(); };
  Currency profit;
  for (const auto& [a, v] : before.AccountsToD) {
    if (isPl(a)) profit += v;
  }
  for (const auto& [a, v] : before.Accounts) {
    Currency expected = v;
    if (run != TRun::StockOnly && isPl(a)) {
      // An account may be missing from either map; here and below that counts as a zero balance.
      expected = v - (before.AccountsToD.contains(a) ? before.AccountsToD.at(a) : Currency{});
    }
    // RE is the one account that grows, so it is judged on its own further down.
    if (run != TRun::StockOnly && a == w.Re) continue;
    EXPECT_EQ(after.Accounts.contains(a) ? after.Accounts.at(a) : Currency{}, expected) << "account " << a;
  }
  if (run != TRun::StockOnly) {
    // Looked up outside the loop because RE may have no entry at all before the first closing, and
    // the loop would then never reach it.
    const Currency re = before.Accounts.contains(w.Re) ? before.Accounts.at(w.Re) : Currency{};
    EXPECT_EQ(after.Accounts.contains(w.Re) ? after.Accounts.at(w.Re) : Currency{}, re + profit) << "RE";
    // Stricter than a zero balance: the account must have no entry up to the closing day.
    for (int32_t a : pl) EXPECT_FALSE(after.AccountsToD.contains(a)) << "PL account " << a << " up to D";
  }
  // What the parties owe and the stock's quantities, values and on-hand figures must be the same
  // in all three modes.
  EXPECT_EQ(after.Parties, before.Parties);
  EXPECT_EQ(after.Qty, before.Qty);
  EXPECT_EQ(after.Value, before.Value);
  EXPECT_EQ(after.OnHand, before.OnHand);
}

TEST_F(CloseglTest, TheBooksSayTheSameAfterAClosingAndItsRebuild) {
  // Fixed so that a failure can be repeated, and printed so that the output names the company that
  // failed.
  const uint32_t seed = 20261215;
  std::cout << "seed " << seed << "\n";
  AddRandomSources(w, seed, 8);
  const TValidationSwitches on = AllOn();
  RebuildLedgers(log, on);  // what a rebuild makes of the company is the measure
  // The runs build on one another in the same company. RemoveData comes last because it deletes
  // the documents up to the closing day, which would leave the other two little to work on.
  for (const TRun run : {TRun::KeepData, TRun::StockOnly, TRun::RemoveData}) {
    SCOPED_TRACE(static_cast<int>(run));
    // Taken anew in each round, since the previous run has already changed the accounts.
    const TBooks before = BooksOf(ClosingDay());
    if (run == TRun::StockOnly) {
      BringForwardStock(ClosingDay(), "Bring Forward Stock Ledger", log);
    } else {
      CloseYear(Closing(run == TRun::KeepData), log);
      Exec("update prefer set currentyear=2025");  // the next run closes the same year again
    }
    RebuildLedgers(log, on);
    ExpectBooksKept(before, BooksOf(ClosingDay()), w, run);
  }
}

}  // namespace
}  // namespace tb::maintenance

