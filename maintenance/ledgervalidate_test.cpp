// The validation of the ledgers on a real company: a sound company gives no fault, each seeded
// fault gives exactly its `valerror` rows and verdicts, cancelled transactions are not examined,
// and the run's log tells each step's outcome.
#include "maintenance/ledgervalidate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/testing/companyfixture.h"
#include "engine/components/tabraquery.h"
#include "maintenance/testing/validworld.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;

// One `valerror` row; Record -1 stands for the record the seed returned.
struct TErrorRow {
  // Holds `trantype`, a code for the kind of record or check that failed; faults of a whole ledger
  // use 'MISC' with record 0 instead of a transaction's code.
  std::string Trantype;
  int32_t Record;
  std::string Ref, Message;
  // Compares member by member, so comparing two vectors of rows also checks their number and
  // order.
  bool operator==(const TErrorRow&) const = default;
};
// Googletest prints a value through its stream operator, so a failed comparison shows the rows as
// text rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const TErrorRow& r) {
  return os << "{" << r.Trantype << ", " << r.Record << ", '" << r.Ref << "', '" << r.Message << "'}";
}

// Reads the whole table, without a filter, so that an unexpected extra row fails a test just as a
// missing one does. Ordering by the table's own `record` gives the rows a fixed order, on which
// the cases that expect two rows depend.
std::vector<TErrorRow> ErrorRows() {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from valerror order by record");
  q->Open();
  std::vector<TErrorRow> rows;
  for (; !q->Eof(); q->Next()) {
    rows.push_back({q->FieldByName("trantype")->AsString(), q->FieldByName("tranrecno")->AsInteger(),
                    q->FieldByName("ref")->AsString(), q->FieldByName("errmsg")->AsString()});
  }
  return rows;
}

// The table name is joined into the statement because a parameter can stand for a value but not
// for a table; the record number is bound as one.
std::string Verdict(const std::string& table, int32_t record) {
  return TextOf("select valerror from " + table + " where record=:n", {{"n", Variant(record)}});
}

class LedgerValidateTest : public TCompanyTest {
 protected:
  // The base class goes first, since the sound company is written into the database that its
  // set-up provides. EachSeededFaultGivesExactlyItsRows calls this again for each of its cases.
  void SetUp() override {
    TCompanyTest::SetUp();
    world = MakeSoundCompany();
  }
  // Runs with all the modules on. The last argument is the one for which the rebuild dialog passes
  // whether a rebuild ran just before. The result is true when faults were found, not when the run
  // succeeded.
  bool Validate() { return ValidateLedgers(log, AllOn(), false); }

  TWorld world;
  TRecordedLog log;
};

// Starts from leftovers of an earlier run, one error row and one old tax code verdict, to prove
// that validation clears both before it examines anything.
TEST_F(LedgerValidateTest, ASoundCompanyHasNoFaultAndEveryStepEndsDone) {
  Exec("insert into valerror (trantype, tranrecno, ref, errmsg) values ('GLTRAN', 1, 'X', 'Old')");
  Exec("update taxcode set valerror='OLD'");
  EXPECT_FALSE(Validate());
  EXPECT_EQ(TextOf("select valerror from taxcode"), "");
  EXPECT_EQ(ErrorRows(), std::vector<TErrorRow>{});
  EXPECT_EQ(log.ErrorList, 0);
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_EQ(log.Lines.front(), "Clearing validation messages...Done");
  for (const std::string& line : log.Lines) {
    // A step that found faults ends in "Done (Errors encountered)" or the like, so testing the end
    // of the line also rules out such a suffix.
    EXPECT_TRUE(line.ends_with("...Done")) << line;
  }
  EXPECT_EQ(log.Statuses, std::vector<std::string>{"Validating..."});
  // The earlier verdicts of the documents and transactions are gone.
  EXPECT_EQ(Verdict("sales", world.Invoice), "");
  EXPECT_EQ(Verdict("gltran", world.Journal), "");
  EXPECT_EQ(Verdict("gltran2", world.JournalLines[0]), "");
  // Lines are checked by count instead of one by one: a single line left with a message makes the
  // count differ from 0.
  EXPECT_EQ(TextOf("select count(*) from salesdet where valerror<>''"), "0");
}

// One case of the table: what to break and exactly what must be reported. In `Rows`, record -1
// becomes the seed's result, and record 0 becomes the world's journal when the type is GLTRAN; on
// any other type 0 is meant literally.
struct TFault {
  const char* Name;
  // Seeds the fault; the record the expected rows call -1.
  std::function<int32_t(TWorld&)> Seed;
  std::vector<TErrorRow> Rows;
  // A verdict column to check: table, record (-1: the seed's), message.
  std::vector<std::tuple<std::string, int32_t, std::string>> Verdicts = {};
};

// The table is built once and shared. Its seeds capture nothing and get the world as an argument,
// so they work on whichever company was built last. A seed must break one rule and keep the others
// intact, because the test compares the complete list of errors. Amounts given to AddGlTransaction
// and AddGlRow are in hundredths, 10000 being 100.00, while those written directly in SQL are in
// whole units.
const std::vector<TFault>& Faults() {
  static const std::vector<TFault> faults = {
      {"an invoice outside every batch of its module",
       [](TWorld& w) {
         // The batch exists but is the general ledger's, so this invoice counts as orphaned even
         // though its batch number leads to a record. The orphan check reports it under 'SALES',
         // while the check of the invoice itself in the next case uses 'INV'.
         Exec("update sales set batchrecno=:b where record=:n",
              {{"b", Variant(w.GlBatch)}, {"n", Variant(w.Invoice)}});
         return w.Invoice;
       },
       {{"SALES", -1, "INV-1", "Orphaned transaction found"}}},
      {"a broken invoice",
       [](TWorld& w) {
         // No debtor has record 999. The batch is left as it was, so the invoice is not reported
         // as orphaned too.
         Exec("update sales set arprecno=999 where record=:n", {{"n", Variant(w.Invoice)}});
         return w.Invoice;
       },
       {{"INV", -1, "INV-1", "Debtor's code is not valid"}},
       {{"sales", -1, "Debtor's code is not valid"}}},
      {"a journal dated outside its batch",
       [](TWorld& w) {
         // Only the journal's own date moves, to 15 April 2026; its batch keeps its dates.
         Exec("update gltran set trandate=:d where record=:n",
              {{"d", Variant::FromDate(EncodeDate(2026, 4, 15))}, {"n", Variant(w.Journal)}});
         return w.Journal;
       },
       {{"GLTRAN", -1, "JV-1", "Date is not within the allowed batch dates"}},
       {{"gltran", -1, "Date is not within the allowed batch dates"}}},
      {"two journals of one number",
       [](TWorld& w) {
         // Reuses the number of the world's journal, with zero amounts so that the pair differs in
         // nothing that the balance checks would report. Both transactions are reported, the older
         // one first.
         return AddGlTransaction(w.GlBatch, "JV-1", 0, {{w.Bank, 0, 0}});
       },
       {{"GLTRAN", 0, "JV-1", "Duplicate transaction number found"},
        {"GLTRAN", -1, "JV-1", "Duplicate transaction number found"}}},
      {"debits and credits that differ",
       [](TWorld& w) {
         // Debits are 100.00 and credits 90.00. The expected list has no fault for the ledger
         // totals, which are checked on the ledger rows and not on these transaction lines.
         return AddGlTransaction(w.GlBatch, "JV-2", 10000, {{w.Bank, 10000, 0}, {w.Sales, 0, 9000}});
       },
       {{"GLTRAN", -1, "JV-2", "Debits and credits do not match"}}},
      {"the second of three lines without an account",
       [](TWorld& w) {
         // The amounts still balance, 100.00 against 50.00 plus 50.00, which leaves the account
         // number 0 as the one fault. The transaction's row gives just the general message;
         // LineVerdictsNameTheFailingLineOnly checks the text on the line.
         return AddGlTransaction(w.GlBatch, "JV-3", 10000,
                                 {{w.Bank, 10000, 0}, {0, 0, 5000}, {w.Sales, 0, 5000}});
       },
       {{"GLTRAN", -1, "JV-3", "Errors found in body section"}},
       {{"gltran", -1, "Errors found in body section"}}},
      {"a debtors' control line without applications",
       [](TWorld& w) {
         // A line on the debtors' control account must be backed by invoice applications, and this
         // one has none although the entry balances.
         return AddGlTransaction(w.GlBatch, "JV-4", 10000, {{w.Bank, 10000, 0}, {w.Dl, 0, 10000}});
       },
       {{"GLTRAN", -1, "JV-4", "Errors found in body section"}}},
      {"a creditors' control line without applications",
       [](TWorld& w) {
         // The mirror image of the case before: the creditors' control account is debited, again
         // without any application.
         return AddGlTransaction(w.GlBatch, "JV-5", 10000, {{w.Cl, 10000, 0}, {w.Bank, 0, 10000}});
       },
       {{"GLTRAN", -1, "JV-5", "Errors found in body section"}}},
      {"applications that do not match the line",
       [](TWorld& w) {
         // AddGlTransaction fills this with the records of its lines in the order given, so
         // `lines[1]` below is the line on the debtors' control account.
         std::vector<int32_t> lines;
         const int32_t rec = AddGlTransaction(w.GlBatch, "JV-6", 10000,
                                              {{w.Bank, 10000, 0}, {w.Dl, 0, 10000}}, &lines);
         // Applies 90 to the invoice while the line is for 100.00, a gap of 10.00. The mismatch
         // produces its own row and then the general one for the body.
         Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, amt, debtor) values "
              "(:g, :l, :d, 'INV-1', 90, True)",
              {{"g", Variant(rec)}, {"l", Variant(lines[1])}, {"d", Variant(w.Debtor)}});
         // Takes the same 90 off the debtors' ledger, in `debit` and `left` alike, so that the
         // comparison of those two columns stays clean.
         Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", discamt, trantype, "
              "tranrecno, tranrecno2) values (:d, :t, 'INV-1', -90, -90, 0, 'GLTRAN', :g, :l)",
              {{"d", Variant(w.Debtor)}, {"t", Variant::FromDate(Day(20))}, {"g", Variant(rec)},
               {"l", Variant(lines[1])}});
         // Posts 90.00 to the general ledger as well. The control account then falls by as much as
         // the debtors' ledger, and the bank side keeps total debits equal to credits; without
         // these two rows the ledger checks would add faults of their own.
         AddGlRow(w.Bank, 9000, 0, "GLTRAN", rec);
         AddGlRow(w.Dl, 0, 9000, "GLTRAN", rec);
         return rec;
       },
       {{"GLTRAN", -1, "JV-6", "Invoice application(s) do not match"},
        {"GLTRAN", -1, "JV-6", "Errors found in body section"}}},
      {"an asset line whose amount differs from the asset ledger",
       [](TWorld& w) {
         // The asset needs a category, and the category needs a provision account, so both are
         // made before the line can refer to an asset.
         Exec("insert into assetcat (code, name, dprovrecno) values ('MV', 'Vehicles', :p)",
              {{"p", Variant(w.Provision)}});
         Exec("insert into asset (catrecno, code, name) values (:c, 'CAR1', 'Car')",
              {{"c", Variant(IntOf("select record from assetcat where code='MV'"))}});
         std::vector<int32_t> lines;
         const int32_t rec = AddGlTransaction(w.GlBatch, "JV-7", 10000,
                                              {{w.Asset, 10000, 0}, {w.Bank, 0, 10000}}, &lines);
         const int32_t car = IntOf("select record from asset where code='CAR1'");
         Exec("update gltran2 set farecno=:a where record=:l",
              {{"a", Variant(car)}, {"l", Variant(lines[0])}});
         // The asset ledger gets 80 for a line of 100.00. The row carries the transaction's
         // record, which makes this a wrong amount and not a missing entry.
         Exec("insert into aledger (farecno, trandate, debit, trantype, tranrecno, ob) values "
              "(:a, :d, 80, 'GLTRAN', :g, False)",
              {{"a", Variant(car)}, {"d", Variant::FromDate(Day(15))}, {"g", Variant(rec)}});
         return rec;
       },
       {{"GLTRAN", -1, "JV-7", "Errors found in body section"}}},
      {"a creditors' consignment receipt sold and returned beyond its quantity",
       [](TWorld& w) {
         Exec("insert into csncrct (arprecno, date, tranno, cancelled, valerror) values (:c, :d, "
              "'CR-1', False, '')",
              {{"c", Variant(w.Creditor)}, {"d", Variant::FromDate(Day(15))}});
         const int32_t rec = IntOf("select record from csncrct where tranno='CR-1'");
         // Of 10 received, 8 are sold and 4 returned: 12 in all, 2 more than there were.
         Exec("insert into csncrct2 (salerecno, stkrecno, qty, qtysold, qtyretn) values (:r, :s, 10, "
              "8, 4)",
              {{"r", Variant(rec)}, {"s", Variant(w.Item)}});
         return rec;
       },
       {{"CSNCRCT", -1, "CR-1", "Errors found in body section"}},
       {{"csncrct", -1, "Errors found in body section"}}},
      {"a debtors' consignment sale of an unknown debtor",
       [](TWorld&) {
         Exec("insert into csnsale (arprecno, date, tranno, cancelled) values (999, :d, 'CS-1', "
              "False)",
              {{"d", Variant::FromDate(Day(15))}});
         return IntOf("select record from csnsale where tranno='CS-1'");
       },
       {{"CSNS", -1, "CS-1", "Debtor's code is not valid"}},
       {{"csnsale", -1, "Debtor's code is not valid"}}},
      {"a tax code on an unknown account",
       [](TWorld&) {
         // The error list gets one summary row of type MISC with record 0, and the tax code itself
         // carries the verdict that tells which one is wrong.
         Exec("insert into taxcode (code, rate, glrecno, isflatrate) values ('ZR', 0, 999, False)");
         return IntOf("select record from taxcode where code='ZR'");
       },
       {{"MISC", 0, "", "Invalid GL code(s) found in GST code table"}},
       {{"taxcode", -1, "Invalid GL code"}}},
      {"a tax code of a rate the company does not charge",
       [](TWorld& w) {
         // Changes the rate of the world's existing code and leaves its account alone, so that the
         // rate is what fails.
         Exec("update taxcode set rate=7 where record=:n", {{"n", Variant(w.Tax)}});
         return w.Tax;
       },
       {{"MISC", 0, "", "Invalid rate(s) found in GST code table"}},
       {{"taxcode", -1, "Rate is not valid"}}},
      {"a debtors' ledger whose amounts left differ from its debits",
       [](TWorld& w) {
         // The ledger held 100.00, as the next case's message shows. Debit becomes 1,000.00 and
         // the amount left 950.00, hence the difference of 50.00.
         Exec("update arledger set debit=1000, \"left\"=950");
         // The two ledger updates follow the invoice up from 100.00 to 1,000.00: the control
         // account is set to the new figure and sales gain the missing 900. Otherwise the control
         // account and the ledger totals would be reported too.
         Exec("update gledger set debit=1000 where glrecno=:d and trantype='INV'", {{"d", Variant(w.Dl)}});
         Exec("update gledger set credit=credit+900 where glrecno=:s and trantype='INV'",
              {{"s", Variant(w.Sales)}});
         return 0;
       },
       {{"MISC", 0, "",
         "DLgr: The DEBIT field is 1,000.00 while the LEFT field is 950.00. Difference is 50.00."}}},
      {"a debtors' ledger that differs from its control account",
       [](TWorld& w) {
         // Raises the control account by 20.00 to 120.00 while the debtors' ledger stays at
         // 100.00. The difference is ledger less control, hence -20.00; the bank row keeps the
         // general ledger balanced.
         AddGlRow(w.Dl, 2000, 0, "GLTRAN", 0);
         AddGlRow(w.Bank, 0, 2000, "GLTRAN", 0);
         return 0;
       },
       {{"MISC", 0, "",
         "DLgr amount is 100.00 while the DControl amount is 120.00. Difference is -20.00"}}},
      {"stock on hand that differs from the movements",
       [](TWorld& w) {
         // Touches the summary quantity and adds no movement: 8 by the movements against 13 on
         // hand.
         Exec("update stokdat set qtyonhand=qtyonhand+5 where record=:n", {{"n", Variant(w.Item)}});
         return 0;
       },
       {{"MISC", 0, "",
         "The stock movement quantity is 8.00 while the summary quantity is 13.00. Difference is "
         "5.00"}}},
      {"three items whose prefix and non-stock flag disagree",
       [](TWorld&) {
         // A code starting with "!" and the non-stock flag must go together. The first two items
         // have the prefix without the flag and the third has the flag without the prefix, which
         // makes 3; the last has both and is not counted.
         testing_posting::AddItem("!NOTE");
         testing_posting::AddItem("!TEXT");
         testing_posting::AddItem("SERVICE", {}, true);
         testing_posting::AddItem("!FINE", {}, true);
         return 0;
       },
       {{"MISC", 0, "", "3 stock codes with \"!\" code prefix and non-stock flag mismatches"}}},
      {"one item whose prefix and non-stock flag disagree",
       [](TWorld&) {
         // A single mismatch checks the singular wording, "1 stock code".
         testing_posting::AddItem("SERVICE", {}, true);
         return 0;
       },
       {{"MISC", 0, "", "1 stock code with \"!\" code prefix and non-stock flag mismatches"}}},
      {"an opening stock row without a date",
       [](TWorld&) {
         // The error row carries the reference but record 0, so the row at fault is found by the
         // verdict on `stokob`, which is checked with the record returned here.
         Exec("update stokob set trandate=null");
         return IntOf("select record from stokob");
       },
       {{"MISC", 0, "OB1", "Date cannot be blank"}},
       {{"stokob", -1, "Date cannot be blank"}}},
      {"an opening stock movement the table does not list",
       [](TWorld& w) {
         // Adds an opening movement of 5 that has no row in `stokob`: 2 movements against 1 row,
         // and 15 against 10 in quantity. Count and quantity are reported separately.
         Exec("insert into stokmove (stkrecno, trandate, ref, qty, isin, ob, trantype) values (:s, "
              ":d, 'OB2', 5, True, True, 'OB')",
              {{"s", Variant(w.Item)}, {"d", Variant::FromDate(Day(1))}});
         // Raises the quantity on hand by the same 5, so that the summary still agrees with the
         // movements.
         Exec("update stokdat set qtyonhand=qtyonhand+5 where record=:n", {{"n", Variant(w.Item)}});
         return 0;
       },
       {{"MISC", 0, "",
         "There is a difference in the opening balance transaction count (1). Stock movement is 2 "
         "while table is 1."},
        {"MISC", 0, "",
         "There is a difference in the opening balance quantity (5.00). Stock movement is 15.00 "
         "while table is 10.00."}}},
      {"GL opening balances that do not balance",
       [](TWorld& w) {
         // Openings of 100.00 debit and 60.00 credit differ by 40.00. They also count in the
         // ledger as a whole, where 350.00 on both sides becomes 450.00 and 410.00, so one seed
         // gives two rows.
         AddGlRow(w.Bank, 10000, 0, "GLOB", 0, true);
         AddGlRow(w.Re, 0, 6000, "GLOB", 0, true);
         return 0;
       },
       {{"MISC", 0, "", "GL debit and credit opening balances are different by 40.00"},
        {"MISC", 0, "",
         "The DEBIT field is 450.00 while the CREDIT field is 410.00. Difference is 40.00."}}},
      {"debtors' openings that differ from the control account's",
       [](TWorld& w) {
         // Debtors' openings come to 70 here, against 50.00 on the control account below: 50 less
         // 70 gives the reported -20.00.
         Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", discamt, trantype, "
              "ob) values (:d, :t, 'B/F', 70, 70, 0, 'OB', True)",
              {{"d", Variant(w.Debtor)}, {"t", Variant::FromDate(Day(1))}});
         AddGlRow(w.Dl, 5000, 0, "GLOB", 0, true);
         AddGlRow(w.Re, 0, 5000, "GLOB", 0, true);
         // An ordinary entry of 20.00 closes the gap for the full balances. The control account
         // and the debtors' ledger have then both risen by 70, which leaves the openings as the
         // one difference.
         AddGlRow(w.Dl, 2000, 0, "GLTRAN", 0);
         AddGlRow(w.Re, 0, 2000, "GLTRAN", 0);
         return 0;
       },
       {{"MISC", 0, "", "Debtors' control in GL and ledger opening balance is different by -20.00"}}},
      {"a general ledger whose debits and credits differ",
       [](TWorld& w) {
         // A debit of 10.00 without its credit turns 350.00 on both sides into 360.00 against
         // 350.00.
         AddGlRow(w.Bank, 1000, 0, "X1", 0);
         return 0;
       },
       {{"MISC", 0, "",
         "The DEBIT field is 360.00 while the CREDIT field is 350.00. Difference is 10.00."}}},
  };
  return faults;
}

// Runs the cases in one test body, rebuilding the company before each of them.
TEST_F(LedgerValidateTest, EachSeededFaultGivesExactlyItsRows) {
  for (const TFault& fault : Faults()) {
    // Adds the case's name to any failure below, which would otherwise not tell which entry of the
    // table failed.
    SCOPED_TRACE(fault.Name);
    // Each case on a sound company of its own.
    TearDown();
    SetUp();
    const int32_t record = fault.Seed(world);
    // The set-up renews the world but not the log, which still holds the previous case's lines and
    // counts.
    log = TRecordedLog{};
    EXPECT_TRUE(Validate());
    std::vector<TErrorRow> expected = fault.Rows;
    // Works on a copy, since the table is shared and constant and the record is known only after
    // seeding.
    for (TErrorRow& row : expected) {
      if (row.Record == -1) row.Record = record;
    }
    std::vector<TErrorRow> found = ErrorRows();
    // Duplicates name both transactions: the first one's record is the journal's.
    for (TErrorRow& row : expected) {
      // Limited to GLTRAN because MISC rows really do have record 0.
      if (row.Record == 0 && row.Trantype == "GLTRAN") row.Record = world.Journal;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(log.ErrorList, 1);
    for (const auto& [table, rec, message] : fault.Verdicts) {
      EXPECT_EQ(Verdict(table, rec == -1 ? record : rec), message) << table;
    }
  }
}

// Puts several broken transactions into one company and checks the text on the lines themselves,
// including the empty verdicts of the good lines beside a bad one.
TEST_F(LedgerValidateTest, LineVerdictsNameTheFailingLineOnly) {
  std::vector<int32_t> lines;
  AddGlTransaction(world.GlBatch, "JV-3", 10000,
                   {{world.Bank, 10000, 0}, {0, 0, 5000}, {world.Sales, 0, 5000}}, &lines);
  std::vector<int32_t> dl;
  AddGlTransaction(world.GlBatch, "JV-4", 10000, {{world.Bank, 10000, 0}, {world.Cl, 0, 10000}}, &dl);
  Exec("insert into csncrct (arprecno, date, tranno, cancelled) values (:c, :d, 'CR-1', False)",
       {{"c", Variant(world.Creditor)}, {"d", Variant::FromDate(Day(15))}});
  const int32_t receipt = IntOf("select record from csncrct where tranno='CR-1'");
  Exec("insert into csncrct2 (salerecno, stkrecno, qty, qtysold, qtyretn) values (:r, :s, 10, 8, 4)",
       {{"r", Variant(receipt)}, {"s", Variant(world.Item)}});
  EXPECT_TRUE(Validate());
  EXPECT_EQ(Verdict("gltran2", lines[0]), "");
  EXPECT_EQ(Verdict("gltran2", lines[1]), "GL code is not present");
  EXPECT_EQ(Verdict("gltran2", lines[2]), "");
  EXPECT_EQ(Verdict("gltran2", dl[1]), "No invoice applications found for CL account");
  // The column holds 50 characters, so the stored text stops at "quantity c" and the final "by 2"
  // is not checked here.
  EXPECT_EQ(TextOf("select valerror from csncrct2 where salerecno=:r", {{"r", Variant(receipt)}}),
            std::string("Quantity sold and returned is more than quantity consigned by 2").substr(0, 50))
      << "cut to the column";
}

// Follows one line through three runs: no asset ledger entry, an entry of 80 against 100.00, and a
// matching entry. The last run also shows that a verdict from an earlier run disappears once its
// cause is gone.
TEST_F(LedgerValidateTest, AnAssetLineMissingFromTheAssetLedgerSaysSo) {
  Exec("insert into assetcat (code, name, dprovrecno) values ('MV', 'Vehicles', :p)",
       {{"p", Variant(world.Provision)}});
  Exec("insert into asset (catrecno, code, name) values (:c, 'CAR1', 'Car')",
       {{"c", Variant(IntOf("select record from assetcat where code='MV'"))}});
  const int32_t car = IntOf("select record from asset where code='CAR1'");
  std::vector<int32_t> lines;
  const int32_t rec = AddGlTransaction(world.GlBatch, "JV-7", 10000,
                                       {{world.Asset, 10000, 0}, {world.Bank, 0, 10000}}, &lines);
  Exec("update gltran2 set farecno=:a where record=:l", {{"a", Variant(car)}, {"l", Variant(lines[0])}});
  EXPECT_TRUE(Validate());
  EXPECT_EQ(Verdict("gltran2", lines[0]), "GL transaction is not in asset ledger");
  Exec("insert into aledger (farecno, trandate, debit, trantype, tranrecno, ob) values (:a, :d, 80, "
       "'GLTRAN', :g, False)",
       {{"a", Variant(car)}, {"d", Variant::FromDate(Day(15))}, {"g", Variant(rec)}});
  EXPECT_TRUE(Validate());
  EXPECT_EQ(Verdict("gltran2", lines[0]),
            "GL transaction amount is not the same as in asset")
      << "cut to the column";
  // Brings the entry up to the line's 100.00, after which the run finds nothing.
  Exec("update aledger set debit=100");
  EXPECT_FALSE(Validate());
  EXPECT_EQ(Verdict("gltran2", lines[0]), "");
}

// Cancels records that are plainly faulty, with a blank number, no lines or the unknown account
// 999, and expects silence. The 'OLD' texts must still go, so the clearing covers cancelled
// records while the examination passes them over.
TEST_F(LedgerValidateTest, CancelledTransactionsAreNotExaminedAndEndWithoutAVerdict) {
  const int32_t rec = AddGlTransaction(world.GlBatch, "", 10000, {});
  Exec("update gltran set cancelled=True where record=:n", {{"n", Variant(rec)}});
  Exec("update sales set cancelled=True, arprecno=999, valerror='OLD'");
  Exec("insert into csncrct (arprecno, date, tranno, cancelled, valerror) values (999, :d, '', "
       "True, 'OLD')",
       {{"d", Variant::FromDate(Day(15))}});
  EXPECT_FALSE(Validate());
  EXPECT_EQ(ErrorRows(), std::vector<TErrorRow>{});
  EXPECT_EQ(Verdict("gltran", rec), "");
  EXPECT_EQ(Verdict("sales", world.Invoice), "");
  EXPECT_EQ(TextOf("select valerror from csncrct"), "");
}

// Makes three steps fail in different ways and leaves one in between to pass, to show that an
// outcome belongs to its own step.
TEST_F(LedgerValidateTest, TheLogTellsEachStepsOutcome) {
  Exec("update sales set batchrecno=:b", {{"b", Variant(world.GlBatch)}});
  // The two bad opening rows differ in kind: this one has a date but an unknown item, the next a
  // known item but no date. Together they give the count of 2 in the log.
  Exec("insert into stokob (stkrecno, trandate, ref, qty) values (999, :d, 'OB2', 0)",
       {{"d", Variant::FromDate(Day(1))}});
  Exec("insert into stokob (stkrecno, ref, qty) values (:s, 'OB3', 0)", {{"s", Variant(world.Item)}});
  AddGlRow(world.Bank, 1000, 0, "X1", 0);
  EXPECT_TRUE(Validate());
  EXPECT_EQ(log.LineStarting("Checking for orphaned debtors' invoice"),
            "Checking for orphaned debtors' invoice transactions...Done (Errors encountered)");
  EXPECT_EQ(log.LineStarting("Checking for orphaned general ledger"),
            "Checking for orphaned general ledger transactions...Done");
  // This step tells how many errors it met, where the others checked here just say that there were
  // some.
  EXPECT_EQ(log.LineStarting("Validating opening stock balances..."),
            "Validating opening stock balances...Done (2 errors encountered)");
  EXPECT_EQ(log.LineStarting("Validating general ledger..."),
            "Validating general ledger...Done (Errors encountered)");
  // A ledger difference is written as a line of its own after the step's "Done", so it is the last
  // line when the general ledger closes the run.
  EXPECT_EQ(log.Lines.back(),
            "<ERROR> The DEBIT field is 360.00 while the CREDIT field is 350.00. Difference is 10.00.");
}

// Seeds the same misplaced invoice as the first fault case, then turns the debtors' module off:
// the fault goes unreported and neither debtors' step appears in the log.
TEST_F(LedgerValidateTest, SwitchedOffModulesAreNotChecked) {
  Exec("update sales set batchrecno=:b", {{"b", Variant(world.GlBatch)}});
  TValidationSwitches on = AllOn();
  on.Dl = false;
  EXPECT_FALSE(ValidateLedgers(log, on, true));
  // With the last argument true, the run opens its log with an empty line, setting it apart from
  // the lines of a rebuild before it.
  EXPECT_EQ(log.Lines.front(), "");
  // LineStarting gives an empty string when no line begins with the text.
  EXPECT_EQ(log.LineStarting("Checking for orphaned debtors' invoice"), "");
  EXPECT_EQ(log.LineStarting("Validating debtors' ledger"), "");
}

}  // namespace
}  // namespace tb::maintenance
