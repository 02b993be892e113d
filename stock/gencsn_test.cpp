// The invoice generation form through the scripted front end: the field checks and the
// confirmation, a run that closes the form, an empty selection and a refusal that keep it open,
// and a close refused while the run lasts.
#include "stock/gencsn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/data/settings.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "stock/stockscreens.h"
#include "stock/testing/gencsnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class GencsnFormTest : public TGencsnTest {
 protected:
  void SetUp() override {
    TGencsnTest::SetUp();
    ClearScreens();
    RegisterStockScreens();
    Ui().ClearMessages();
    a_ = Item("A1");
    // The sales in the tests draw on this delivery, whose record they pass along as dn_.
    dn_ = Deliver(debtor, "CSN1", {{a_, 30}});
  }
  void TearDown() override {
    ClearScreens();
    TGencsnTest::TearDown();
  }
  // Opens the form; script runs while it is shown.
  void Open(const std::function<void(TfrmGencsn&)>& script) {
    // The script must be in place before RunScreen, because the form is shown modally and
    // RunScreen returns only once it has closed.
    Ui().OnModal("frmGencsn", [&](TForm& form) { script(static_cast<TfrmGencsn&>(form)); });
    RunScreen("TfrmGencsn", code::GenerateInvoicesFromDebtorsConsignmentSales);
  }
  // Criteria inside the batch of the world, confirmed.
  void Fill(TfrmGencsn& f) {
    f.datDate1.SetDate(Day(1));
    f.datDate2.SetDate(Day(28));
    f.datInvdate.SetDate(Day(5));
    // Runs the checks on the new dates, so marks left by earlier values are gone before the
    // confirmation is typed.
    f.CheckAllFields();
    f.edtYes.SetText("YES");
  }
  int32_t a_ = 0, dn_ = 0;
};

TEST_F(GencsnFormTest, ChecksConfirmationAndARunThatClosesTheForm) {
  Sell(debtor, "CS1", {{dn_, a_, 1, 1002}});
  Sell(debtor, "CS2", {{dn_, a_, 2, 1003}});
  bool closedByRun = false;
  Open([&](TfrmGencsn& f) {
    EXPECT_EQ(f.Caption(), "Generate Invoices From Consignment Sales");
    EXPECT_EQ(f.InvoiceBatchRecord(), batch);
    // Typed first, so that a disabled OK button below can only come from the dates.
    f.edtYes.SetText("YES");
    f.datDate1.SetDate(Day(10));
    f.datDate2.SetDate(Day(2));
    f.CheckAllFields();
    EXPECT_TRUE(f.IsMarked(f.datDate1));
    EXPECT_FALSE(f.cmdOK.Enabled());
    f.datInvdate.SetDate(Day(29));
    f.CheckAllFields();
    EXPECT_TRUE(f.IsMarked(f.datInvdate));
    Fill(f);
    EXPECT_FALSE(f.IsMarked(f.datInvdate));
    EXPECT_TRUE(f.cmdOK.Enabled());
    f.edtYes.SetText("YE");
    EXPECT_FALSE(f.cmdOK.Enabled());
    f.edtYes.SetText("YES");
    Ui().Click(f.cmdOK);
    Ui().WaitForWorker(f.trdSub);
    EXPECT_EQ(f.LastCount(), 2);
    // Copied to a local outside the script, because the form no longer exists when Open returns.
    closedByRun = f.ModalResult() != TModalResult::None;
  });
  EXPECT_TRUE(closedByRun);
  EXPECT_EQ(Ui().LastMessage().Text, "2 invoices generated");
  EXPECT_EQ(Count("sales"), 2);
  // Debits and credits over all postings must cancel out, whatever accounts they went to.
  EXPECT_EQ(Sum("select sum(debit-credit) from gledger"), Currency{});
}

TEST_F(GencsnFormTest, AnEmptySelectionAndARefusalKeepTheFormOpenWithTheConfirmationEmptied) {
  // 1002 is not a multiple of five, so this sale needs rounding. Without that the second run would
  // not look at the rounding account and would succeed.
  Sell(debtor, "CS1", {{dn_, a_, 1, 1002}});
  Open([&](TfrmGencsn& f) {
    Fill(f);
    // With the ending code empty the range runs from "X" to "zz", which leaves out the debtor of
    // the sale.
    f.edtArpcode1.SetText("X");
    Ui().Click(f.cmdOK);
    Ui().WaitForWorker(f.trdSub);
    EXPECT_EQ(Ui().LastMessage().Text, SNoMatchingCsnSales);
    EXPECT_EQ(f.edtYes.Text(), "");
    EXPECT_TRUE(f.Visible());
    f.edtArpcode1.SetText("");
    Run("update prefer set defroundingadj=0");
    // The warning emptied the confirmation, so it has to be typed again before OK can be clicked.
    f.edtYes.SetText("YES");
    Ui().Click(f.cmdOK);
    Ui().WaitForWorker(f.trdSub);
    EXPECT_EQ(Ui().LastMessage().Text, "The default rounding adjustment account in the preferences is not a valid GL account");
    EXPECT_TRUE(f.Visible());
    f.Close();
  });
  EXPECT_EQ(Count("sales"), 0);
  // The refusal comes before the transaction starts, so no invoice number has been drawn.
  EXPECT_EQ(Int("select nextinvno from prefer"), 1);
}

TEST_F(GencsnFormTest, ClosingWhileTheRunLastsIsRefused) {
  Sell(debtor, "CS1", {{dn_, a_, 1, 1000}});
  Open([&](TfrmGencsn& f) {
    Fill(f);
    // Atomic because the worker and the user-interface thread both use them.
    std::atomic<bool> reached{false}, release{false};
    // Holds the worker after its first invoice, with the transaction still open, until the test
    // has tried to close the form.
    f.AfterInvoice = [&](int32_t) {
      reached.store(true);
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Ui().Click(f.cmdOK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // a hang guard only
    while (!reached.load() && std::chrono::steady_clock::now() < until) Ui().ProcessMessages();
    ASSERT_TRUE(reached.load());
    EXPECT_FALSE(f.CloseQuery());
    EXPECT_FALSE(f.cmdCancel.Enabled());
    // Must come before WaitForWorker; otherwise the worker would spin in the hook and the wait
    // would not end.
    release.store(true);
    Ui().WaitForWorker(f.trdSub);
    EXPECT_EQ(f.LastCount(), 1);
  });
  EXPECT_EQ(Ui().LastMessage().Text, "1 invoice generated");
}

}  // namespace
}  // namespace tb::stock
