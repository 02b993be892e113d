// The audit of posted transactions driven as a person would on a real company: the rows of an
// account with their sums and net, rows that are opening balances, the refusals of Change, and
// the sources opened through the screen registry. The source forms live in other business areas,
// so the test registers stand-ins under their names that record how they were opened (Tag,
// the record their browse query stands on, the batch and transaction type of the run) and, for a
// change, alter the posted row as a save would.
#include "ledger/drilldown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/forms/screens.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "engine/components/tabraquery.h"
#include "ledger/testing/glworld.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {
namespace {

using testing::Exec;
using testing::IntOf;
using testing::Money;

struct TOpened {
  std::string Form;
  int32_t Tag = 0;
  int32_t Record = 0;  // of the source's browse query
  std::string TranType;
  std::string BatchId;
  bool DrilldownOpen = false;
};

// Three accounts carry the tests: the bank 310-000 has rows that do not open, sales 500-000 nets
// to a credit, and expenses 600-000 collects the refusals. A general ledger row appears where Post
// writes it; AddTran alone adds none, which is why the bank stays at three rows although every
// journal here credits it.
class DrilldownTest : public testing::TGlWorldTest {
 protected:
  // The base set-up has to run first, because the accounts, batches and debtor used below come
  // from it.
  void SetUp() override {
    TGlWorldTest::SetUp();
    // Rights are one text of module codes, each followed by an underscore. PrintedDocumentsChange
    // is not among those added here, and the refusal test depends on its absence.
    std::string modules = testing::GlRights();
    for (int32_t c : {code::DebtorsInvoicesChange, code::DebtorsInvoicesDisplay, code::StockAdjustmentsChange,
                      code::StockAdjustmentsDisplay})
      modules += std::to_string(c) + "_";
    Exec("update mnpsmain set modules=:m where name='ALI'", {{"m", Variant(modules)}});
    Exec("update prefer set entrydate1='2023-01-01', entrydate2='2024-12-31', fiscalmonth1=1, currentyear=2024");
    // Change compares a row's date with this slot, so JV-OLD of 15/12/2023 falls before it and the
    // 2024 rows do not.
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2024, 1, 1));
    SettingsBlock[slot::GstLockOn] = Variant(false);
    // Becomes the end of the form's default range. With fiscal month 1 and year 2024 from the
    // preferences, the range is 01/01/2024 to 15/03/2024.
    ProgramDate = EncodeDate(2024, 3, 15);

    // Opening balances and postings of other sources: the bank.
    Post(bank_, "OB", EncodeDate(2024, 1, 1), 100000, 0, "GLOB", 0, jan_);
    // The source record 12 is above 0, so it is the type RT alone that keeps this row from
    // opening. The same holds for DEPN below.
    Post(bank_, "OR-9", EncodeDate(2024, 1, 5), 5000, 0, "RT", 12, jan_);
    Post(bank_, "DEP-1", EncodeDate(2024, 1, 31), 0, 2000, "DEPN", 3, jan_);
    // Sales: an invoice credited 800.00 and a journal debited 500.00 (after it).
    invoice_ = AddInvoiceDoc("INV-1", /*printed=*/true);
    Post(sales_, "INV-1", EncodeDate(2024, 2, 1), 0, 80000, "INV", invoice_, jan_);
    journal_ = AddTran("JV-1", jan_, EncodeDate(2024, 2, 20), {{sales_, 50000, 0}, {bank_, 0, 50000}});
    Post(sales_, "JV-1", EncodeDate(2024, 2, 20), 50000, 0, "GLTRAN", journal_, jan_);
    // Expenses: last year's journal, one in the locked batch, one in Chong's batch and a write-off.
    old_ = AddTran("JV-OLD", jan_, EncodeDate(2023, 12, 15), {{expenses_, 1000, 0}, {bank_, 0, 1000}});
    // The batch is the one JV-1 uses and can change in, which leaves the date as the single ground
    // for refusal.
    Post(expenses_, "JV-OLD", EncodeDate(2023, 12, 15), 1000, 0, "GLTRAN", old_, jan_);
    locked_ = AddTran("JV-MAR", mar_, EncodeDate(2024, 2, 2), {{expenses_, 2000, 0}, {bank_, 0, 2000}});
    Post(expenses_, "JV-MAR", EncodeDate(2024, 2, 2), 2000, 0, "GLTRAN", locked_, mar_);
    chongs_ = AddTran("JV-FEB", feb_, EncodeDate(2024, 2, 3), {{expenses_, 3000, 0}, {bank_, 0, 3000}});
    Post(expenses_, "JV-FEB", EncodeDate(2024, 2, 3), 3000, 0, "GLTRAN", chongs_, feb_);
    const int32_t lockedTran = AddTran("JV-LCK", jan_, EncodeDate(2024, 2, 5), {{expenses_, 500, 0}, {bank_, 0, 500}});
    // Locks the transaction and not its batch, so the message for a locked transaction can be told
    // from the one for a locked batch.
    Exec("update gltran set locked=True where record=:r", {{"r", Variant(lockedTran)}});
    Post(expenses_, "JV-LCK", EncodeDate(2024, 2, 5), 500, 0, "GLTRAN", lockedTran, jan_);
    Exec("insert into stokadj (date, tranno, desc, amt, userrecno, batchrecno) values ('2024-02-04', 'SA-1', "
         "'Damaged', 40.00, :u, :b)",
         {{"u", Variant(CurrentUserRecord)}, {"b", Variant(jan_)}});
    // The insert hands back no key, so the highest record is taken as the new row's. This holds as
    // long as nothing else is inserted in between.
    adjustment_ = IntOf("select max(record) from stokadj");
    Post(expenses_, "SA-1", EncodeDate(2024, 2, 4), 4000, 0, "STADJWOFF", adjustment_, jan_);
    // The debtor's side of the invoice.
    PostArApLedger({Variant(debtor_), Variant::FromDate(EncodeDate(2024, 2, 1)), Variant("INV-1"), Variant("INV-1"),
                    Variant(""), Variant(Currency{}), Variant(Money(84800)), Variant(Currency{}), Variant("INV"),
                    Variant(invoice_), Variant(int32_t{0}), Variant(false), Variant(jan_), Variant("ar")});

    for (const char* form : {"TfrmGltrand", "TfrmSalesdet", "TfrmRctdet"}) {
      // The handler keeps `this` and its own copy of the form name, and runs in place of the real
      // form whenever the audit opens that screen.
      RegisterScreen(form, [this, name = std::string(form)](int32_t tag) {
        TOpened o{.Form = name,
                  .Tag = tag,
                  .TranType = SettingsBlock[slot::CurrentTranType].AsString(),
                  .BatchId = SettingsBlock[slot::CurrentBatchId].AsString(),
                  .DrilldownOpen = SettingsBlock[slot::DrilldownOpen].AsBoolean()};
        // The tests open TfrmSalesdet for invoices alone, so qrySales is enough. A credit note
        // would have to be read from qryArcn, as DrillSourceOf has it.
        const char* query = name == "TfrmGltrand" ? "qryGltran" : name == "TfrmRctdet" ? "qryStokadj" : "qrySales";
        // Record stays 0 when the browse query is absent, closed or empty, so a comparison with a
        // real record then fails.
        if (TTabraQuery* q = FindSharedQuery(query); q != nullptr && q->Active() && !q->IsEmpty())
          o.Record = q->FieldByName("record")->AsInteger();
        // Recorded before the hook runs, so the entry shows the state at opening and not what the
        // hook changes.
        opened_.push_back(o);
        if (onOpen_) onOpen_(o);
      });
    }
  }
  void TearDown() override {
    // The registered handlers point at this fixture, so they are replaced by empty ones before it
    // is destroyed.
    for (const char* form : {"TfrmGltrand", "TfrmSalesdet", "TfrmRctdet"}) RegisterScreen(form, {});
    TGlWorldTest::TearDown();
  }

  // Writes one general ledger row. Debit and credit are in cents (80000 is 800.00), and `type`
  // with `tranrecno` is what later leads from the row back to its source.
  void Post(int32_t account, const std::string& ref, TDateTime date, int64_t debit, int64_t credit,
            const std::string& type, int32_t tranrecno, int32_t batch) {
    PostGeneralLedger({Variant(account), Variant::FromDate(date), Variant(ref), Variant(""), Variant(ref + " posted"),
                       Variant(""), Variant(Money(debit)), Variant(Money(credit)), Variant(Currency{}),
                       Variant(Currency{}), Variant(int32_t{0}), Variant(type), Variant(tranrecno),
                       Variant(int32_t{0}), Variant(false), Variant(batch), Variant(CurrentUserRecord)});
  }
  // Adds just the invoice header and returns its record; its ledger rows are posted separately by
  // the caller.
  int32_t AddInvoiceDoc(const std::string& number, bool printed) {
    Exec("insert into sales (invno, date, arprecno, batchrecno, userrecno, printed) values (:n, '2024-02-01', :d, :b, "
         ":u, :p)",
         {{"n", Variant(number)}, {"d", Variant(debtor_)}, {"b", Variant(jan_)}, {"u", Variant(CurrentUserRecord)},
          {"p", Variant(printed)}});
    return IntOf("select max(record) from sales");
  }

  // Shows the form and enters an account code as typing would. The code field must have the focus
  // before the text is set, since moving on to the grid is what triggers the load. The dates stay
  // at the default range.
  std::unique_ptr<TfrmDrilldown> Open(const std::string& glcode) {
    auto f = TForm::Create<TfrmDrilldown>();
    f->Show();
    f->edtGlcode.SetFocus();
    f->edtGlcode.SetText(glcode);
    f->grdGrid.SetFocus();  // leaving the code field loads its rows
    return f;
  }
  // Puts the row cursor on a transaction number. A failed ASSERT returns from this helper only, so
  // the test goes on from whatever row it stood on, with the failure recorded.
  static void Stand(TfrmDrilldown& f, const std::string& tranno) {
    ASSERT_TRUE(f.Rows()->Locate("tranno", Variant(tranno), {})) << tranno;
  }

  int32_t invoice_ = 0, journal_ = 0, old_ = 0, locked_ = 0, chongs_ = 0, adjustment_ = 0;
  std::vector<TOpened> opened_;
  // Optional hook that plays the part of a save inside the source form; empty unless a test sets
  // it.
  std::function<void(const TOpened&)> onOpen_;
};

TEST_F(DrilldownTest, OpeningBalancesReceiptsAndDepreciationRowsCannotBeOpened) {
  // Without the debtors' module its ledger is hidden and the creditors' takes its place.
  DebtorsModuleOn = false;
  // Opened before the form exists, so that closing the form can be seen to leave this look-up open
  // while it closes qryGltype.
  ASSERT_TRUE(OpenQueries("prefer", true));
  auto f = Open("310-000");
  EXPECT_FALSE(f->rdbDl.Visible());
  EXPECT_TRUE(f->rdbCl.Visible());
  EXPECT_LT(f->rdbCl.Left(), f->rdbSl.Left());
  // Equal gaps show that the creditors' button moved into the second place and left no hole where
  // the debtors' was.
  EXPECT_EQ(f->rdbSl.Left() - f->rdbCl.Left(), f->rdbCl.Left() - f->rdbGl.Left());
  ASSERT_EQ(f->Rows()->RecordCount(), 3);
  EXPECT_EQ(f->lblGlname.Caption(), "BANK");
  for (const char* ref : {"OB", "OR-9", "DEP-1"}) {
    Stand(*f, ref);
    EXPECT_TRUE(f->lblOpening.Visible()) << ref;
    EXPECT_EQ(f->lblOpening.Caption(), "* Opening Balance *");
    EXPECT_FALSE(f->cmdChange.Enabled()) << ref;
    EXPECT_FALSE(f->cmdDisplay.Enabled()) << ref;
    // Calls the handler directly, past the disabled button, to show that the handler itself opens
    // nothing for such a row. The argument is true for Change and false for Display.
    f->cmdDisplayClick(false);
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(f->lblRecs.Caption(), "Recs: 3");
  // 1,000.00 + 50.00 - 20.00 = 1,030.00: rows that do not open still count in the sums.
  EXPECT_EQ(f->lblBalance.Caption(), "1,030.00");
  EXPECT_EQ(f->lblBalance.Font().Color, clGreen);
  // The next account of the list by the navigator.
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  // The navigator moves through the account list, which is ordered by code, and the code field and
  // rows follow. Nothing was posted to 400-000.
  EXPECT_EQ(f->edtGlcode.Text(), "400-000");
  EXPECT_EQ(f->lblGlname.Caption(), "CREDITORS CONTROL");
  EXPECT_EQ(f->lblRecs.Caption(), "Recs: 0");
  f->Close();
  EXPECT_FALSE(SettingsBlock[slot::DrilldownOpen].AsBoolean());
  EXPECT_TRUE(FindSharedQuery("qryPrefer")->Active()) << "a look-up open before stays open";
  EXPECT_FALSE(FindSharedQuery("qryGltype")->Active());
  // The row query is shared, so after closing it must carry this plain statement again.
  EXPECT_EQ(Trim(FindSharedQuery("qryDrilldown")->SQLText()),
            "select * from gledger where glrecno=:nRecord and trandate between :dDate1 and :dDate2 order by trandate");
}

TEST_F(DrilldownTest, DebitsOf500AndCreditsOf800ShowMinus300InRedAndTheDebtorsLedgerHidesTheBalance) {
  auto f = Open("500-000");
  EXPECT_TRUE(SettingsBlock[slot::DrilldownOpen].AsBoolean());
  EXPECT_EQ(f->datDate1.Date(), EncodeDate(2024, 1, 1));
  EXPECT_EQ(f->datDate2.Date(), EncodeDate(2024, 3, 15));
  EXPECT_EQ(f->Rows()->RecordCount(), 2);
  EXPECT_EQ(f->lblRecs.Caption(), "Recs: 2");
  EXPECT_EQ(f->lblDebit.Caption(), "500.00");
  EXPECT_EQ(f->lblCredit.Caption(), "800.00");
  // The net is debits less credits: 500.00 - 800.00 = -300.00.
  EXPECT_EQ(f->lblBalance.Caption(), "-300.00");
  EXPECT_EQ(f->lblBalance.Font().Color, clRed);
  EXPECT_TRUE(f->lblBalcap.Visible());
  EXPECT_TRUE(f->cmdChange.Enabled());
  EXPECT_FALSE(f->lblOpening.Visible());

  // A range that leaves the invoice out: only the journal.
  f->datDate1.SetFocus();
  // Falls between the invoice of 1 February and the journal of 20 February, so the 800.00 credit
  // drops out.
  f->datDate1.SetDate(EncodeDate(2024, 2, 10));
  f->grdGrid.SetFocus();
  EXPECT_EQ(f->lblBalance.Caption(), "500.00");
  EXPECT_EQ(f->lblBalance.Font().Color, clGreen);

  // An unknown code empties the rows.
  f->edtGlcode.SetFocus();
  f->edtGlcode.SetText("999-999");
  // Queued ahead of the focus change, because the message appears while the code field is being
  // left.
  Ui().Answer(TModalResult::OK);
  f->grdGrid.SetFocus();
  EXPECT_EQ(Ui().MessageTexts().back(), "Code is not valid");
  EXPECT_FALSE(f->Rows()->Active());
  EXPECT_EQ(f->lblBalance.Caption(), "0.00");

  f->datDate1.SetFocus();
  // Back to the start of the year, otherwise the debtor's row of 1 February would lie outside the
  // range.
  f->datDate1.SetDate(EncodeDate(2024, 1, 1));
  f->grdGrid.SetFocus();
  f->rdbDl.UserClick();
  EXPECT_EQ(f->Ledger(), TDrillLedger::Debtors);
  EXPECT_FALSE(f->lblBalcap.Visible());
  EXPECT_FALSE(f->lblBalance.Visible());
  // The code left from the general ledger is replaced by one from the debtors' list.
  EXPECT_EQ(f->edtGlcode.Text(), "D001");
  EXPECT_EQ(f->lblGlname.Caption(), "AH CHONG TRADING");
  ASSERT_EQ(f->grdGrid.ColumnCount(), 4);
  EXPECT_EQ(f->grdGrid.ColumnCaption(3), "Amount");
  EXPECT_EQ(f->Rows()->RecordCount(), 1);
  // The debtor's row carries 848.00, against the 800.00 posted to sales for the same invoice.
  EXPECT_EQ(f->lblDebit.Caption(), "848.00");
  f->cmdDisplayClick(false);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].Form, "TfrmSalesdet");
  EXPECT_EQ(opened_[0].Tag, code::DebtorsInvoicesDisplay);
  // The debtor's row leads to the same invoice record that the sales row was posted with.
  EXPECT_EQ(opened_[0].Record, invoice_);
}

TEST_F(DrilldownTest, ChangeIsRefusedAsTheSourcesManagerRefusesItWhileDisplayOpens) {
  auto f = Open("600-000");
  f->datDate1.SetFocus();
  // Reaches back far enough to take in JV-OLD of 15 December, which makes five rows with SA-1.
  f->datDate1.SetDate(EncodeDate(2023, 12, 1));
  f->grdGrid.SetFocus();
  ASSERT_EQ(f->Rows()->RecordCount(), 5);
  const struct {
    const char* Tranno;
    std::vector<std::string> Messages;  // the last messages Change shows
  } cases[] = {
      {"JV-OLD", {"Changes not allowed for transactions with dates earlier than 01/01/2024"}},
      {"JV-MAR", {"Changes not allowed for transactions in a LOCKED BATCH"}},
      {"JV-FEB", {"This batch can only be accessed by authorised users or a user with override status"}},
      {"JV-LCK", {"Changes not allowed for LOCKED transactions"}},
  };
  for (const auto& c : cases) {
    Stand(*f, c.Tranno);
    Ui().ClearMessages();
    Ui().Answer(TModalResult::OK);
    f->cmdDisplayClick(true);
    // Compares the whole list, so a second message after the first refusal would fail as well.
    EXPECT_EQ(Ui().MessageTexts(), c.Messages) << c.Tranno;
    EXPECT_TRUE(opened_.empty()) << c.Tranno;
    // Display opens it all the same.
    f->cmdDisplayClick(false);
    ASSERT_EQ(opened_.size(), 1u) << c.Tranno << " " << ::testing::PrintToString(Ui().MessageTexts());
    EXPECT_EQ(opened_[0].Form, "TfrmGltrand");
    EXPECT_EQ(opened_[0].Tag, code::GlTransactionsDisplay);
    EXPECT_EQ(opened_[0].TranType, "DRILLDOWN");
    // Emptied so that the next case can again expect nothing opened after Change and exactly one
    // after Display.
    opened_.clear();
  }
  // DRILLDOWN is the type just while a source is open; afterwards the slot is empty again.
  EXPECT_EQ(SettingsBlock[slot::CurrentTranType].AsString(), "");

  // A printed invoice needs the right to change printed documents, as in the manager.
  f->Close();
  // The new form is created before the assignment destroys the old one, and both work on the same
  // shared queries, hence the Close first.
  f = Open("500-000");
  Stand(*f, "INV-1");
  Ui().ClearMessages();
  Ui().Answer(TModalResult::OK);  // the right is refused
  // A second answer, for the message about printed invoices that follows the refused right.
  Ui().Answer(TModalResult::OK);
  f->cmdDisplayClick(true);
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back(), "Changes not allowed for invoice transactions after they have been printed");
  EXPECT_TRUE(opened_.empty());
  Exec("update mnpsmain set modules=modules+:r where name='ALI'",
       {{"r", Variant(std::to_string(code::PrintedDocumentsChange) + "_")}});
  TTabraQuery* users = FindSharedQuery("qryMnpsmain");  // the rights as the audit opened them
  // The open query still holds the user's row as read before the update. Without reading it again
  // the new right would go unseen and Change would be refused once more.
  users->Close();
  users->Open();
  f->cmdDisplayClick(true);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].Tag, code::DebtorsInvoicesChange);
  EXPECT_EQ(opened_[0].Record, invoice_);
  EXPECT_EQ(opened_[0].BatchId, "JAN");
}

TEST_F(DrilldownTest, AStockAdjustmentRowOpensTheAdjustmentForm) {
  auto f = Open("600-000");
  Stand(*f, "SA-1");
  EXPECT_TRUE(f->cmdDisplay.Enabled());
  EXPECT_FALSE(f->lblOpening.Visible());
  // Kept to compare at the end, because the audit runs its own one-record statement through this
  // shared query.
  const std::string own = FindSharedQuery("qryStokadj")->SQLText();
  f->cmdDisplayClick(false);
  // Change goes through too: the adjustment is dated within the year and sits in a batch this user
  // may change.
  f->cmdDisplayClick(true);
  ASSERT_EQ(opened_.size(), 2u);
  for (const TOpened& o : opened_) {
    EXPECT_EQ(o.Form, "TfrmRctdet");
    EXPECT_EQ(o.Record, adjustment_);
    EXPECT_EQ(o.TranType, "DRILLDOWN");
    EXPECT_EQ(o.BatchId, "JAN");
    EXPECT_TRUE(o.DrilldownOpen);
  }
  EXPECT_EQ(opened_[0].Tag, code::StockAdjustmentsDisplay);
  EXPECT_EQ(opened_[1].Tag, code::StockAdjustmentsChange);
  EXPECT_EQ(FindSharedQuery("qryStokadj")->SQLText(), own);
  EXPECT_FALSE(FindSharedQuery("qryStokadj")->Active());
}

TEST_F(DrilldownTest, AfterAChangeTheRowsAreReloadedOnTheChangedTransaction) {
  auto f = Open("500-000");
  Stand(*f, "JV-1");
  // The stand-in saves the journal as the entry form would: its ledger rows are written again.
  onOpen_ = [this](const TOpened& o) {
    // Removes the journal's old ledger row, so the audit must find the transaction again and
    // cannot rely on the row it stood on.
    UnpostGeneralLedger("GLTRAN", o.Record, true);
    Post(sales_, "JV-1", EncodeDate(2024, 2, 20), 60000, 0, "GLTRAN", o.Record, jan_);
    SettingsBlock[slot::SelectedRecord] = Variant(o.Record);
  };
  f->cmdDisplayClick(true);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].Tag, code::GlTransactionsChange);
  EXPECT_EQ(opened_[0].Record, journal_);
  // JV-1 sorts after INV-1 by date, so standing here shows the row was looked up and not merely
  // the first after the reload.
  EXPECT_EQ(FieldText(*f->Rows(), "tranno"), "JV-1");
  EXPECT_EQ(f->Rows()->FieldByName("debit")->AsCurrency(), Money(60000));
  // The sums are taken afresh: 600.00 - 800.00 = -200.00.
  EXPECT_EQ(f->lblBalance.Caption(), "-200.00");
}

}  // namespace
}  // namespace tb::ledger
