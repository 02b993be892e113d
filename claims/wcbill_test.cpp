// The claim billing manager and the generation form on a real company, driven through the
// scripted front end: a generation run, Assign with its question and message, the refusals and
// an expense validation error that blocks every assignment.
#include "claims/wcbill.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/genwcb.h"
#include "claims/testing/billworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

// The tests call the form's commands directly and click only in the generation form, so a
// command's own access check still applies: one whose code is not granted in SetUp would stop
// there.
class WcbillFormTest : public testing::TBillWorldTest {
 protected:
  void SetUp() override {
    TBillWorldTest::SetUp();
    std::string modules = "_";
    for (int32_t c : {code::WarrantyClaimInvoicesManage, code::GenerateWarrantyClaimInvoices,
                      code::AssignNumbersToWarrantyClaimInvoices, code::WarrantyClaimInvoicesCancel,
                      code::WarrantyClaimInvoicesLock, code::WarrantyClaimInvoicesDelete,
                      code::ExpenseClaimPaymentsManage, code::GenerateExpenseClaimPayments,
                      code::AssignNumbersToExpenseClaimPayments})
      modules += std::to_string(c) + "_";
    Company().Exec("update mnpsmain set modules='" + modules + "' where record=" + std::to_string(CurrentUserRecord));
    // The program date lies at the end of the year, after the dates of all claims made in these
    // tests.
    ProgramDate = Day("2026-12-31");
  }
  std::unique_ptr<TfrmWcbill> Open(int32_t tag) {
    auto f = TForm::Create<TfrmWcbill>(tag);
    f->Show();
    return f;
  }
  // Generate through the form, typing YES and starting.
  void RunGeneration(int32_t tag, bool limit = false) {
    auto g = TForm::Create<TfrmGenwcbill>(tag);
    g->Show();
    if (limit) g->chkLimit.SetChecked(true);
    // OK stays disabled until the word is typed, and lower case is accepted. The run empties the
    // box again, so a second run on the open form needs the word anew.
    EXPECT_FALSE(g->cmdOK.Enabled());
    Ui().Type(g->edtYes, "yes");
    ASSERT_TRUE(g->cmdOK.Enabled());
    Ui().Click(g->cmdOK);
    EXPECT_EQ(g->edtYes.Text(), "");
    EXPECT_TRUE(g->Visible());  // the form stays open
    g->Close();
  }
  std::string LastMessage() { return Ui().MessageTexts().empty() ? "" : Ui().MessageTexts().back(); }
};

TEST_F(WcbillFormTest, GenerateAssignAndCancelAWarrantyInvoice) {
  const int32_t w = Warranty("W001", debtor1_);
  // Two claims on one warranty are expected to end up on a single invoice.
  WClaim(w, pump_, "WC1", "2026-02-01", "30");
  WClaim(w, valve_, "WC2", "2026-02-02", "20");
  auto f = Open(code::WarrantyClaimInvoicesManage);
  EXPECT_EQ(f->Caption(), "Manage Warranty Claim Invoices");
  // Nothing has been generated yet, so Assign warns before it reaches its question and no answer
  // is queued.
  f->Assign();
  EXPECT_EQ(LastMessage(), "No unassigned warranty claim invoices available");
  RunGeneration(code::GenerateWarrantyClaimInvoices);
  EXPECT_EQ(LastMessage(), "Generation process completed. 1 invoice created.");
  // The invoice was made through another form, so this list must be reloaded to have a current
  // row. It was empty before, hence no key to return to.
  f->ReloadAndLocate(0);
  f->Lock();
  EXPECT_EQ(LastMessage(), "Unassigned invoice data cannot be locked");
  Ui().Answer(TModalResult::Yes);
  f->Assign();
  EXPECT_EQ(LastMessage(), "1 warranty claim invoice number assigned successfully");
  EXPECT_EQ(Company().Scalar("select invno from wcbill"), "INV0001");
  // Debits less credits come to zero, so the assignment has posted a balanced entry.
  EXPECT_EQ(Company().Scalar("select sum(debit)-sum(credit) from gledger"), "0");
  Ui().Answer(TModalResult::Yes);
  f->CancelDocument();
  EXPECT_EQ(Company().Scalar("select cancelled from wcbill"), "True");
  EXPECT_EQ(Company().RowCount("arledger"), 0);
  // Cancelling also leaves the invoice locked, which is why a second attempt is refused as locked
  // rather than as cancelled.
  f->CancelDocument();
  EXPECT_EQ(LastMessage(), "Cancellations not allowed for locked invoice data");
}

TEST_F(WcbillFormTest, AnExpenseValidationErrorBlocksEveryAssignment) {
  // Claims of two employees give two payments, so one can be spoiled while the other stays valid.
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(15000));
  Claim(emp2_, "EX2", meals_, "2026-03-01", Cents(2000));
  // Approval is written straight to the lines, because generation takes approved claims only.
  Company().Exec("update exclaim2 set approvedrecno=1");
  auto f = Open(code::ExpenseClaimPaymentsManage);
  EXPECT_EQ(f->Caption(), "Manage Expense Claim Payments");
  RunGeneration(code::GenerateExpenseClaimPayments);
  EXPECT_EQ(LastMessage(), "Generation process completed. 2 payments created. (If payments are not being "
                           "generated, check that claims have been approved)");
  // An empty description on one payment is the single validation error. The column name is quoted
  // because DESC is an SQL keyword.
  const std::string first = Company().Scalar("select min(record) from expay");
  Company().Exec("update expay set \"desc\"='' where record=" + first);
  f->Assign();
  EXPECT_EQ(LastMessage(), "Validation completed WITH 1 error");
  // Zero shows that the valid payment was held back together with the faulty one.
  EXPECT_EQ(Company().Scalar("select count(*) from expay where trannoassigned"), "0");
  Company().Exec("update expay set \"desc\"='Expense Claims Payment'");
  Ui().Answer(TModalResult::Yes);
  f->Assign();
  EXPECT_EQ(LastMessage(), "2 expense claim payment numbers assigned successfully");
  EXPECT_EQ(Company().Scalar("select sum(debit)-sum(credit) from gledger where trantype='EXPAY'"), "0");
  // Four ledger rows stand for the two payments.
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trantype='EXPAY'"), "4");
}

}  // namespace
}  // namespace tb::claims
