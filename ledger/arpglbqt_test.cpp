// The invoice-application screens rendered by the Qt front end off-screen on a real company: the
// open-invoice selection after an auto apply, the application list (yellow while something
// remains), and one application being typed. Each test writes its screenshot for a person to
// look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpglb.h"
#include "ledger/arpgldet.h"
#include "ledger/seleinv.h"
#include "ledger/testing/applworld.h"
#include "platform/db/field.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

using testing_posting::Cents;

class ArpglbQtTest : public qttest::TScreenshotTest<testing::TApplWorldTest> {};

TEST_F(ArpglbQtTest, SelectionListAndApplications) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "INV-0001", Cents(30000));
  StoreInvoice(TPartySide::Debtors, d1, "INV-0002", Cents(50000));
  StoreInvoice(TPartySide::Debtors, d1, "INV-0003", Cents(40000), "2026-04-28");
  SetSide(true, Cents(-100000));
  {
    auto s = TForm::Create<TfrmSeleinv>();
    s->SetTag(d1);
    s->Show();
    s->cmdAutoApplyClick();
    shots_.Shot(*s, "seleinv_autoapplied");
    s->cmdOKClick();
  }
  {
    // A creditor's: what is owed shows as an amount, as a debtor's does.
    const int32_t c1 = Creditor("C001");
    StoreInvoice(TPartySide::Creditors, c1, "PINV-77", Cents(-67500));
    SetSide(false, Cents(67500));
    auto s = TForm::Create<TfrmSeleinv>();
    s->SetTag(c1);
    s->Show();
    EXPECT_EQ(s->grdGrid.CellText(0, 2), "675.00");
    shots_.Shot(*s, "seleinv_creditor");
    s->cmdAutoApplyClick();
    s->cmdOKClick();
    // The application list shows the invoice's amount as the selection did.
    auto list = TForm::Create<TfrmArpglb>();
    list->Show();
    EXPECT_EQ(list->grdGrid.CellText(0, 3), "675.00");
    shots_.Shot(*list, "arpglb_creditor");
    list->Close();
    SetSide(true, Cents(-100000));
  }
  // One row short of the amount: the status shows on yellow.
  TTabraQuery& list = List(true);
  list.Last();
  list.Delete();
  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  EXPECT_FALSE(f->Totals().Balanced);
  shots_.Shot(*f, "arpglb_remaining");

  auto d = TForm::Create<TfrmArpgldet>();
  d->SetTag(code::InvoiceApplicationsAdd);
  d->Show();
  shots_.Shot(*d, "arpgldet_add");
  d->SetFieldsChanged(false);
  d->Close();
  SetSide(true, Cents(-80000));
  f->ShowAppliedTotals();
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
