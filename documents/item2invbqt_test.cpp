// The items-to-invoice list, the manager of the invoices it created (with "P&ost To") and the
// clearing of invoice data rendered by the Qt front end off-screen on a real company; each writes
// its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "documents/clearsales.h"
#include "documents/item2invb.h"
#include "documents/item2invbrules.h"
#include "documents/rctbrow.h"
#include "documents/salesd2.h"
#include "documents/testing/itemworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

// Seeds four items for three debtors, two of them for D001, so the forms have rows to show and
// creating invoices gives a known count.
class Item2invbQtTest : public testing_documents::TItemWorldTest {
 protected:
  void SetUp() override {
    TItemWorldTest::SetUp();
    Run("update ardata set arpname='SYARIKAT MAJU JAYA SDN BHD' where arpcode='D001'");
    AddItem({.Debtor = "D001", .Qty = "2", .Price = "120", .Consolidate = true});
    AddItem({.Debtor = "D001", .Item = 1, .Price = "45.50", .Recurring = true});
    AddItem({.Debtor = "D002", .Price = "880", .Date = EncodeDate(2026, 3, 4)});
    AddItem({.Debtor = "D003", .Qty = "3", .Price = "15", .Tax = false, .Date = EncodeDate(2026, 3, 6)});
    Run("update item2inv set maindesc='Monthly maintenance fee' where recurring");
    shots_.Start();
  }
  void TearDown() override {
    TItemWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(Item2invbQtTest, TheItemListAndTheCreatedInvoices) {
  {
    auto f = TForm::Create<TfrmItem2invb>();
    f->Show();
    shots_.Shot(*f, "item2invb");
    f->Close();
  }
  // Four items give three invoices because D001's two share one. The check is an ASSERT since the
  // manager opened next is there to show those invoices.
  ASSERT_EQ(CreateInvoicesFromItems(), 3);
  auto m = TForm::Create<TfrmRctbrow>(code::DebtorsInvoicesCreatedFromItemsToInvoiceManage);
  m->Show();
  m->cmdTransferClick();
  m->edtBatchto.SetText("B1");
  m->CheckTarget();
  shots_.Shot(*m, "rctbrow_created_postto");
  // Leaves the transfer mode entered by cmdTransferClick before closing; the target batch is only
  // checked and photographed, and no transfer is started here.
  m->LeaveTransferMode();
  m->Close();
}

TEST_F(Item2invbQtTest, TheLineDialogOnAnItem) {
  Run("update taxcode set type='S' where code='SR'");
  auto list = TForm::Create<TfrmItem2invb>();
  // The list is shown before the dialog and closed after it, so the dialog lives its whole life
  // with the list open.
  list->Show();
  {
    auto d = TForm::Create<TfrmSalesd2>();
    d->SetTag(code::ItemsToInvoiceChange);
    d->Show();
    EXPECT_EQ(d->Caption(), "Changing Items To Invoice");
    shots_.Shot(*d, "salesd2_item2inv");
    // Clears the dialog's changed mark first, so Close does not meet fields marked as edited.
    d->SetFieldsChanged(false);
    d->Close();
  }
  list->Close();
}

TEST_F(Item2invbQtTest, TheClearingForm) {
  auto f = TForm::Create<TfrmClearsales>();
  f->Show();
  // The first picture needs a range in the wrong order, 31 January to 1 January; the dates are
  // then swapped for the second.
  f->datStarting.SetDate(EncodeDate(2020, 1, 31));
  f->datEnding.SetDate(EncodeDate(2020, 1, 1));
  shots_.Shot(*f, "clearsales_wrongorder");
  f->datStarting.SetDate(EncodeDate(2020, 1, 1));
  f->datEnding.SetDate(EncodeDate(2020, 1, 31));
  // The confirmation is typed only for the picture; the form is closed without starting the
  // clearing.
  f->edtYes.SetText("YES");
  shots_.Shot(*f, "clearsales");
  f->Close();
}

}  // namespace
}  // namespace tb::documents
