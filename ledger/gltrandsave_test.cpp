// The GL transaction save from the form's edit buffers, checked by balances and rows: the checks
// refuse with their messages and write nothing; a save numbers a blank reference from the type's
// series, posts every line and its applications, and a change rewrites the transaction; a
// failure after numbering leaves no row and the counter where it was.
#include "ledger/gltrandsave.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/posting/testing/glworld.h"

namespace tb::ledger {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

// These names are used twice: SetUp creates the tables under them and Input hands them to the
// save. Rows added with AddApplicationRow reach the save only while both uses name the same table.
constexpr const char* kDr = "gltestdr";
constexpr const char* kCr = "gltestcr";

// Tests build an input with Input and LineRow, put applications into the tables named above, run
// the save and then query the stored rows. Application rows live in the tables and not in the
// input, so they have to be added before SaveGlTransaction is called.
class GlTrandSaveTest : public testing_posting::TGlWorldTest {
 protected:
  // The base fixture is set up first, then both application tables are made without rows. A test
  // that adds none therefore saves with empty applications on both sides.
  void SetUp() override {
    TGlWorldTest::SetUp();
    MakeApplicationTable(kDr, TPartySide::Debtors);
    MakeApplicationTable(kCr, TPartySide::Creditors);
  }
  // Prepares an add with fixed header values and no lines. Leaving tranno out keeps Number blank,
  // which makes the save draw a number from the type's series; a change test must also set Tag and
  // Header.Record.
  TGlTrandSaveInput Input(const std::string& type, const std::string& tranno = {}) {
    TGlTrandSaveInput in;
    in.Tag = code::GlTransactionsAdd;
    in.Header = {.Trantype = type,
                 .Date = EncodeDate(2026, 5, 20),
                 .Number = tranno,
                 .AddRef = "CHQ 1",
                 .Desc = "Receipt",
                 .Batch = Batch,
                 .BatchNo = 1};
    in.DebtorApplicationsTable = kDr;
    in.CreditorApplicationsTable = kCr;
    return in;
  }
  // Amounts are in cents, so 10000 is 100.00, and the side not used is passed as 0. A negative id
  // stands for a new line; a change passes the record the earlier save returned.
  TGlTrandLine LineRow(int32_t id, const std::string& glcode, int64_t debit, int64_t credit) {
    return {.Id = id, .Line = {.Account = Account(glcode), .Debit = Cents(debit), .Credit = Cents(credit)}};
  }
  // The refusal's message, or "" when the save went through.
  std::string Refusal(const TGlTrandSaveInput& in, std::string* warning = nullptr) {
    // Only ERefusal is turned into a message. Another exception leaves the helper and fails the
    // test, so a broken write cannot be mistaken for a refusal.
    try {
      SaveGlTransaction(in);
    } catch (const ERefusal& e) {
      if (warning != nullptr) *warning = e.Warning;
      return e.what();
    }
    return "";
  }
};

// The line amounts alone do not balance: 100.00 debit against 106.00 credit. The 6.00 of GST on
// the expense line closes the gap, so GlSum reaches zero only if the save posts that GST as well.
TEST_F(GlTrandSaveTest, LinesBalancingOnlyAfterGstSaveWithTheGstRowOnTheTaxAccount) {
  TGlTrandSaveInput in = Input("3", "JV-GST");
  TGlTrandLine expense = LineRow(-1, "6000", 10000, 0);
  expense.Line.TaxCode = Tax;
  expense.Line.TaxDebit = Cents(600);
  in.Lines = {expense, LineRow(-2, "1000", 0, 10600)};
  const TGlTrandSaveResult r = SaveGlTransaction(in);
  EXPECT_EQ(GlSum(), Cents(0));
  EXPECT_EQ(MoneyOf("select debit from gledger where glrecno=:a", {{"a", Variant(Account("7000"))}}),
            Cents(600));
  // The transaction's amount includes the GST: 100.00 + 6.00 = 106.00, and the result must report
  // the same figure as the stored row.
  EXPECT_EQ(MoneyOf("select amt from gltran where record=:r", {{"r", Variant(r.Record)}}), Cents(10600));
  EXPECT_EQ(r.Amount, Cents(10600));
  EXPECT_FALSE(r.NumberAssigned);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='ADD'"), 1);
}

// The cases share one database, so the loop resets what an earlier case put there. A case that
// sets up more than its own fault could be stopped by a different check and show the wrong
// message.
TEST_F(GlTrandSaveTest, ChecksRefuseWithTheirMessagesAndWriteNothing) {
  const int32_t c1 = Creditor("C001");
  struct Case {
    std::string name;
    std::function<void(TGlTrandSaveInput&)> build;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no lines", [](TGlTrandSaveInput&) {},
       "Transaction cannot be saved if there are no details"},
      {"debtors' line without applications",
       [&](TGlTrandSaveInput& in) {
         // The lines balance at 50.00, and kDr holds no rows. The credit to the debtors' control
         // account 3000 thus has applications of 0.00 against it, which is the mismatch this case
         // needs.
         in.Lines = {LineRow(-1, "1000", 5000, 0), LineRow(-2, "3000", 0, 5000)};
       },
       "Amounts for invoice application(s) and debtors' control account not equal"},
      {"creditors' applications short by 0.01",
       [&](TGlTrandSaveInput& in) {
         in.Lines = {LineRow(-1, "4000", 25000, 0), LineRow(-2, "1000", 0, 25000)};
         // The row carries the id of the first line, -1, which debits the creditors' control
         // account with 250.00. Applying 249.99 leaves a difference of one cent, showing that the
         // comparison has no tolerance.
         AddApplicationRow(kCr, -1, c1, "PI-1", Cents(24999));
       },
       "Amounts for invoice application(s) and creditors' control account not equal"},
      {"cheque printing without a cheque bank",
       [&](TGlTrandSaveInput& in) {
         // The payee is filled in so that the lack of a cheque bank is the only thing left to
         // refuse; cwbank was emptied before this case was built.
         in.Header.PrnChq = true;
         in.Header.Payee = "Cahaya";
         in.Lines = {LineRow(-1, "6000", 5000, 0), LineRow(-2, "1000", 0, 5000)};
       },
       "Cheque printing is enabled for this transaction but there are no related bank accounts "
       "available"},
      {"cheque printing with a blank payee",
       [&](TGlTrandSaveInput& in) {
         // Account 1000 becomes a cheque bank's account and is credited by the second line, so the
         // bank condition is met. Payee stays blank because Input does not set it.
         Company().Exec("insert into cwbank (bankname, glrecno) values ('Maybank', " +
                        std::to_string(Account("1000")) + ")");
         in.Header.PrnChq = true;
         in.Lines = {LineRow(-1, "6000", 5000, 0), LineRow(-2, "1000", 0, 5000)};
       },
       "Cheque printing is enabled for this transaction but the payee field is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Remade for each case because the creditors' case leaves its 249.99 row behind, and the
    // cwbank rows are removed for the same reason. Both must happen before build, which adds the
    // rows its own case needs.
    MakeApplicationTable(kCr, TPartySide::Creditors);
    Company().Exec("delete from cwbank");
    // The number is left blank on purpose: if a number were drawn before a check refused, the
    // nextjvno test below would show the moved counter.
    TGlTrandSaveInput in = Input("3");
    c.build(in);
    EXPECT_EQ(Refusal(in), c.message);
    EXPECT_EQ(IntOf("select count(*) from gltran"), 0);
    EXPECT_EQ(IntOf("select count(*) from gledger"), 0);
    EXPECT_EQ(IntOf("select nextjvno from prefer"), 1);
  }
}

// The accepted counterpart of the two cheque refusals: a payee is given, and the line crediting
// 50.00 to account 1000 matches the bank inserted here.
TEST_F(GlTrandSaveTest, ChequePrintingSavesWhenALineCreditsAChequeBanksAccount) {
  Company().Exec("insert into cwbank (bankname, glrecno) values ('Maybank', " +
                 std::to_string(Account("1000")) + ")");
  TGlTrandSaveInput in = Input("2", "PV-CHQ");
  in.Header.PrnChq = true;
  in.Header.Payee = "Cahaya Supplies";
  in.Lines = {LineRow(-1, "6000", 5000, 0), LineRow(-2, "1000", 0, 5000)};
  const TGlTrandSaveResult r = SaveGlTransaction(in);
  EXPECT_TRUE(IntOf("select count(*) from gltran where prnchq and record=:r", {{"r", Variant(r.Record)}}) == 1);
}

// Two applications of 60.00 and 40.00 share one control line of 100.00. The ids -7 and -8 differ
// from the lines' positions, so the rows can only be matched by identifier.
TEST_F(GlTrandSaveTest, ApplicationsOfSixtyAndFortyOnADebitOfAHundredWriteTwoRowsEach) {
  const int32_t d1 = Debtor("D001");
  TGlTrandSaveInput in = Input("3", "JV-APP");
  in.Lines = {LineRow(-7, "3000", 10000, 0), LineRow(-8, "5000", 0, 10000)};
  AddApplicationRow(kDr, -7, d1, "DN-1", Cents(6000));
  AddApplicationRow(kDr, -7, d1, "DN-2", Cents(4000));
  const TGlTrandSaveResult r = SaveGlTransaction(in);
  ASSERT_EQ(r.LineRecords.size(), 2u);
  EXPECT_EQ(r.LineRecords[0].first, -7);
  // The stored line's record replaces the form's temporary -7. The queries below use it because
  // the application and ledger rows refer to the saved line.
  const int32_t line = r.LineRecords[0].second;
  EXPECT_EQ(IntOf("select count(*) from arpgl where gltranrecno2=:l and debtor", {{"l", Variant(line)}}), 2);
  EXPECT_EQ(IntOf("select count(*) from arledger where trantype='GLTRAN' and tranrecno2=:l",
                  {{"l", Variant(line)}}),
            2);
  // Neither DN-1 nor DN-2 was stored beforehand. Positive applications on a debit line therefore
  // leave 60.00 and 40.00 open, and together they must equal the balance of control account 3000.
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "DN-1"), Cents(6000));
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "DN-2"), Cents(4000));
  EXPECT_EQ(PartyBalance(TPartySide::Debtors, d1), AccountBalance("3000"));
  EXPECT_EQ(GlSum(), Cents(0));
}

TEST_F(GlTrandSaveTest, PettyCashVoucherMarks) {
  // Two marks: the warning and the error, focus on the grid.
  TGlTrandSaveInput two = Input("1", "PC-2");
  // The debit of 50.00 equals the credits of 30.00 and 20.00, so the two voucher marks are the
  // only reason for a refusal.
  two.Lines = {LineRow(-1, "6000", 5000, 0), LineRow(-2, "1000", 0, 3000), LineRow(-3, "1000", 0, 2000)};
  two.Lines[1].Line.PvcPrint = true;
  two.Lines[2].Line.PvcPrint = true;
  std::string warning;
  // The refusal carries two texts: what() gives the general error, while the specific reason is in
  // Warning. Checking only the first would not show which rule was broken.
  EXPECT_EQ(Refusal(two, &warning),
            "An error has occurred that prevents this transaction from being saved. Please contact "
            "technical support.");
  EXPECT_EQ(warning,
            "You cannot have more than one credit item designated for printing in the petty cash voucher");
  EXPECT_EQ(IntOf("select count(*) from gltran"), 0);

  // None: the first credit line is marked.
  TGlTrandSaveInput none = Input("1", "PC-0");
  none.Lines = {LineRow(-1, "6000", 5000, 0), LineRow(-2, "1000", 0, 3000), LineRow(-3, "1000", 0, 2000)};
  const TGlTrandSaveResult r = SaveGlTransaction(none);
  // The index counts from zero within the input lines: 0 is the debit, so the first credit is 1.
  // The stored mark must sit on that same line's record, which the last check confirms through
  // LineRecords.
  EXPECT_EQ(r.PvcMarkedLine, 1);
  EXPECT_EQ(IntOf("select count(*) from gltran2 where pvcprint"), 1);
  EXPECT_EQ(IntOf("select record from gltran2 where pvcprint"), r.LineRecords[1].second);
}

TEST_F(GlTrandSaveTest, ABlankReferenceIsNumberedSkippingNumbersHeldByTransactionsAndPayments) {
  // One number is taken in gltran and the next in expay, so both tables must be consulted to
  // arrive at OR0003. The counter then stands at 4, past the skipped numbers as well as the one
  // used.
  Company().Exec("insert into gltran (tranno, trantype) values ('OR0001', '5'); "
                 "insert into expay (tranno) values ('OR0002')");
  TGlTrandSaveInput in = Input("5");
  in.Lines = {LineRow(-1, "1000", 5000, 0), LineRow(-2, "5000", 0, 5000)};
  const TGlTrandSaveResult r = SaveGlTransaction(in);
  EXPECT_TRUE(r.NumberAssigned);
  EXPECT_EQ(r.Reference, "OR0003");
  EXPECT_EQ(Company().Scalar("select tranno from gltran where record=" + std::to_string(r.Record)), "OR0003");
  EXPECT_EQ(IntOf("select nextrctno from prefer"), 4);
  EXPECT_EQ(Company().Scalar("select tranno from gledger top 1"), "OR0003");
}

// The change moves the receipt from INV-A to INV-B and lowers it from 300.00 to 200.00. The old
// effects must be undone before the new ones count, or both invoices would show wrong balances.
TEST_F(GlTrandSaveTest, AChangeRewritesEveryRowWithNewLineRecordsAndClearsPrinted) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "INV-A", Cents(30000));
  StoreInvoice(TPartySide::Debtors, d1, "INV-B", Cents(50000));
  TGlTrandSaveInput in = Input("5", "OR-CHG");
  in.Lines = {LineRow(-1, "1000", 30000, 0), LineRow(-2, "3000", 0, 30000)};
  // An application on a credit line is entered as a negative amount: -300.00 against the 300.00
  // credit, which brings INV-A down to zero.
  AddApplicationRow(kDr, -2, d1, "INV-A", Cents(-30000));
  const TGlTrandSaveResult first = SaveGlTransaction(in);
  ASSERT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-A"), Cents(0));
  // Sets the flag by hand so that the later count of printed rows can show the change clearing it;
  // otherwise the check would pass without proving anything.
  Company().Exec("update gltran set printed=True");

  // The form reloads the lines with their records and the applications with them.
  MakeApplicationTable(kDr, TPartySide::Debtors);
  // The second application is keyed by the stored record, and the change line below uses the same
  // id. After the save this record is out of date, since the line is written anew under another
  // one.
  const int32_t oldControl = first.LineRecords[1].second;
  AddApplicationRow(kDr, oldControl, d1, "INV-B", Cents(-20000));
  TGlTrandSaveInput change = Input("5", "OR-CHG");
  change.Tag = code::GlTransactionsChange;
  change.Header.Record = first.Record;
  change.Lines = {LineRow(first.LineRecords[0].second, "1000", 20000, 0),
                  LineRow(oldControl, "3000", 0, 20000)};
  const TGlTrandSaveResult second = SaveGlTransaction(change);
  EXPECT_EQ(second.Record, first.Record);
  EXPECT_NE(second.LineRecords[1].second, oldControl);
  EXPECT_EQ(IntOf("select count(*) from gltran2"), 2);
  EXPECT_EQ(IntOf("select count(*) from gltran where printed"), 0);
  EXPECT_EQ(IntOf("select count(*) from gledger"), 2);
  EXPECT_EQ(GlSum(), Cents(0));
  // INV-A is back at its full 300.00, and INV-B is 500.00 - 200.00 = 300.00. The debtor's balance
  // is their sum, 600.00.
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-A"), Cents(30000));
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-B"), Cents(30000));
  EXPECT_EQ(PartyBalance(TPartySide::Debtors, d1), Cents(60000));
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CHANGE'"), 1);
}

// An asset transaction saved through the form reaches the asset ledger and the register at once,
// as the rebuild would post it: one row per asset line (none for the depreciation account's line
// of a depreciation), replaced on a change, and the assets of both versions recomputed.
TEST_F(GlTrandSaveTest, AssetLinesPostTheAssetLedgerAndTheRegisterFollows) {
  // Existing asset rows are removed so that the unfiltered aledger counts and the lookups by code
  // see only what this test creates.
  Company().Exec("delete from asset; delete from assetcat; delete from aledger; delete from atrntype");
  Company().Exec(
      "insert into glac (glcode, glname, gltype) values ('1500', 'Plant', 'BS'); "
      "insert into glac (glcode, glname, gltype) values ('1510', 'Accumulated Depreciation', 'BS'); "
      "insert into glac (glcode, glname, gltype) values ('6100', 'Depreciation', 'PL'); "
      "insert into atrntype (code, name) values ('NEW', 'New'); "
      "insert into atrntype (code, name) values ('DEPN', 'Depreciation')");
  // The category ties the three accounts to their roles: 6100 for the depreciation charge, 1510
  // for the provision and 1500 for the asset cost. The asset lines below post to these same
  // accounts.
  Company().Exec("insert into assetcat (code, name, depnrecno, dprovrecno, assetrecno) values ('PLANT', 'Plant', " +
                 std::to_string(Account("6100")) + ", " + std::to_string(Account("1510")) + ", " +
                 std::to_string(Account("1500")) + ")");
  const int32_t cat = IntOf("select record from assetcat where code='PLANT'");
  for (const char* code : {"A1", "A2"})
    Company().Exec("insert into asset (catrecno, code, name) values (" + std::to_string(cat) + ", '" + code + "', '" +
                   code + "')");
  const int32_t a1 = IntOf("select record from asset where code='A1'");
  const int32_t a2 = IntOf("select record from asset where code='A2'");
  const int32_t bought = IntOf("select record from atrntype where code='NEW'");
  const int32_t depn = IntOf("select record from atrntype where code='DEPN'");
  // Extends LineRow with the asset and its transaction type. The bank lines use plain LineRow, so
  // they name no asset and add no asset ledger row.
  auto assetLine = [&](int32_t id, const std::string& glcode, int64_t debit, int64_t credit, int32_t asset,
                       int32_t type) {
    TGlTrandLine row = LineRow(id, glcode, debit, credit);
    row.Line.AssetRecord = asset;
    row.Line.AssetTranRecord = type;
    return row;
  };
  auto cost = [&](int32_t asset) { return MoneyOf("select pcost from asset where record=" + std::to_string(asset)); };

  TGlTrandSaveInput in = Input("3", "JV-ASSET");
  in.Lines = {assetLine(-1, "1500", 1200000, 0, a1, bought), LineRow(-2, "1000", 0, 1200000)};
  const TGlTrandSaveResult first = SaveGlTransaction(in);
  EXPECT_EQ(IntOf("select count(*) from aledger where trantype='GLTRAN' and tranrecno=" + std::to_string(first.Record)), 1);
  EXPECT_EQ(MoneyOf("select debit from aledger where farecno=" + std::to_string(a1)), Cents(1200000));
  EXPECT_EQ(cost(a1), Cents(1200000));

  // Changed to the other asset at a lower cost: one row, on A2; A1 back to nothing.
  TGlTrandSaveInput change = Input("3", "JV-ASSET");
  change.Tag = code::GlTransactionsChange;
  change.Header.Record = first.Record;
  change.Lines = {assetLine(first.LineRecords[0].second, "1500", 1000000, 0, a2, bought),
                  LineRow(first.LineRecords[1].second, "1000", 0, 1000000)};
  SaveGlTransaction(change);
  EXPECT_EQ(IntOf("select count(*) from aledger"), 1);
  // A1 is no longer named on any line, yet its cost must fall from 12,000.00 to zero. This fails
  // if only the assets in the new version are recomputed.
  EXPECT_EQ(cost(a1), Cents(0));
  EXPECT_EQ(cost(a2), Cents(1000000));

  // A depreciation names the asset on both lines; the provision line carries it.
  TGlTrandSaveInput charge = Input("3", "JV-DEPN");
  charge.Lines = {assetLine(-1, "6100", 20000, 0, a2, depn), assetLine(-2, "1510", 0, 20000, a2, depn)};
  SaveGlTransaction(charge);
  // One row is A2's purchase and the other its depreciation. A third would mean that the charge
  // line on 6100 had been posted to the asset ledger too.
  EXPECT_EQ(IntOf("select count(*) from aledger where farecno=" + std::to_string(a2)), 2);
  // The provision line's credit of 200.00 is held as a debit of -200.00 in the asset ledger, while
  // the register's dpncurr shows it as a positive 200.00.
  EXPECT_EQ(MoneyOf("select debit from aledger where fatrnrecno=" + std::to_string(depn)), Cents(-20000));
  EXPECT_EQ(MoneyOf("select dpncurr from asset where record=" + std::to_string(a2)), Cents(20000));
  EXPECT_EQ(GlSum(), Cents(0));
}

// The lines balance and carry no applications, so the Tag alone causes the exception. It is
// std::invalid_argument and not ERefusal, and it comes before a gltran row is written.
TEST_F(GlTrandSaveTest, AnExpenseClaimPaymentIsNotWrittenIntoTheGlTables) {
  TGlTrandSaveInput in = Input("3", "EX-1");
  in.Tag = code::ExpenseClaimPaymentsChange;
  in.Lines = {LineRow(-1, "6000", 5000, 0), LineRow(-2, "1000", 0, 5000)};
  EXPECT_THROW(SaveGlTransaction(in), std::invalid_argument);
  EXPECT_EQ(IntOf("select count(*) from gltran"), 0);
}

TEST_F(GlTrandSaveTest, AFailureAfterNumberingLeavesNothingAndTheCounterUnchanged) {
  TGlTrandSaveInput in = Input("3");
  // With its 6.00 of GST the line matches the credit of 106.00, so the amounts give no cause to
  // fail; the missing tax code does.
  TGlTrandLine bad = LineRow(-1, "6000", 10000, 0);
  bad.Line.TaxDebit = Cents(600);  // GST without a tax code: the write fails
  in.Lines = {bad, LineRow(-2, "1000", 0, 10600)};
  // The ERefusal handler must stand before the std::exception one, since handlers are tried in
  // order and the general one could otherwise take a refusal as the expected failure.
  try {
    SaveGlTransaction(in);
    ADD_FAILURE() << "the save went through";
  } catch (const ERefusal&) {
    ADD_FAILURE() << "a failure is no refusal";
  } catch (const std::exception&) {
    // Passes on as it is, for the form's one save path to show its fixed message.
  }
  EXPECT_EQ(IntOf("select count(*) from gltran"), 0);
  EXPECT_EQ(IntOf("select count(*) from gltran2"), 0);
  EXPECT_EQ(IntOf("select count(*) from gledger"), 0);
  // The blank reference made the save draw a number, so a counter still at 1 shows that the
  // numbering was rolled back together with the rows.
  EXPECT_EQ(IntOf("select nextjvno from prefer"), 1);
}

}  // namespace
}  // namespace tb::ledger
