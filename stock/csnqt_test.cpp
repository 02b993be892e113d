// The consignment browse, entry form and line form rendered by the Qt front end off-screen on a
// real company with a delivery, a sale and a return. Each test writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "stock/csn.h"
#include "stock/csndet.h"
#include "stock/csndet2.h"
#include "stock/csnrules.h"
#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;
using K = TConsignKind;

// Runs the consignment forms on a company where a debtor has 10 of PEN-RED on consignment, with 3
// sold and 1 returned, which leaves 6, and 5 of PEN-BLUE with 2 sold, which leaves 3.
class CsnQtTest : public TConsignTest {
 protected:
  void SetUp() override {
    TConsignTest::SetUp();
    CurrentUserRecord = Int("select min(record) from mnpsmain");
    Run("insert into taxcode (code, rate, type) values ('SR', 6, 'S')");
    // The tax code's record number is read back because the delivery lines below refer to the code
    // by record, so the insert has to run first.
    const int32_t sr = Int("select record from taxcode where code='SR'");
    a_ = Item("PEN-RED");
    b_ = Item("PEN-BLUE");
    Run("update stokdat set name='Red ballpoint pen' where record=:n", {{"n", Variant(a_)}});
    dn_ = Deliver(debtor, "CSN0001", {{a_, 10, 1000, sr}, {b_, 5, 250, sr}});
    // The record number kept here is the one the change test opens. The lines name dn_, so the
    // delivery has to be stored before the sale and the return.
    sale_ = Add(K::DebtorSale, debtor, {Line(dn_, a_, 3, "CSN0001"), Line(dn_, b_, 2, "CSN0001")});
    Add(K::DebtorReturn, debtor, {Line(dn_, a_, 1, "CSN0001")});
    Run("update csnsale set valerror='Error(s) found in body section' where record<>:n", {{"n", Variant(sale_)}});
    shots_.Start();
  }
  void TearDown() override {
    TConsignTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
  int32_t a_ = 0, b_ = 0, dn_ = 0, sale_ = 0;
};

TEST_F(CsnQtTest, DebtorSalesBrowseEntryAndLine) {
  auto browse = TForm::Create<TfrmCsn>(code::DebtorsConsignmentSalesManage);
  browse->Show();
  EXPECT_EQ(browse->Caption(), "Manage Debtor Consignment Sales");
  EXPECT_EQ(browse->ListQuery().RecordCount(), 1);
  // The expected date is worked out from today's year, so the test does not depend on when it
  // runs.
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  EXPECT_EQ(browse->datDate.Date(), EncodeDate(year, 1, 1));  // the first opening of the kind
  shots_.Shot(*browse, "csn_debtor_sales");

  auto entry = TForm::Create<TfrmCsndet>(K::DebtorSale, sale_);
  entry->SetTag(code::DebtorsConsignmentSalesChange);
  entry->Show();
  EXPECT_EQ(entry->Caption(), "Changing Debtor Consignment Sales");
  EXPECT_EQ(entry->Lines().RecordCount(), 2);
  shots_.Shot(*entry, "csndet_debtor_sale_change");

  // The line form works on the entry form it is given, so entry has to outlive it and is closed
  // after it.
  auto line = TForm::Create<TfrmCsndet2>(*entry);
  line->SetTag(code::DebtorsConsignmentSalesLinesChange);
  line->Show();
  EXPECT_EQ(line->Caption(), "Changing Debtor Consignment Sale Details");
  shots_.Shot(*line, "csndet2_debtor_sale_change");
  line->Close();
  entry->SetFieldsChanged(false);
  entry->Close();
  // The new date has to be in place before the form closes, because a second browse of the same
  // kind is then expected to open with it.
  browse->datDate.SetDate(Day(2));
  browse->ApplyFilter();
  browse->Close();
  auto again = TForm::Create<TfrmCsn>(code::DebtorsConsignmentSalesManage);
  again->Show();
  EXPECT_EQ(again->datDate.Date(), Day(2));  // the date used last
  again->Close();
}

TEST_F(CsnQtTest, ReceiptEntryAddingAndItsLineRefusingADuplicate) {
  // Record 0 opens the form for a document that is not stored yet.
  auto entry = TForm::Create<TfrmCsndet>(K::CreditorReceipt, 0);
  entry->SetTag(code::CreditorsConsignmentReceiptsAdd);
  entry->Show();
  EXPECT_EQ(entry->Caption(), "Adding Creditor Consignment Receipts (Count: 1)");
  EXPECT_TRUE(entry->IsMarked(entry->edtTranno));  // an empty receipt number is refused at once
  entry->edtArpcode.SetText("C001");
  // The test calls the check itself and hands its message to MarkField, rather than relying on
  // SetText to do so.
  entry->MarkField(entry->edtArpcode, entry->CheckParty());
  auto line = TForm::Create<TfrmCsndet2>(*entry);
  line->SetTag(code::CreditorsConsignmentReceiptsLinesAdd);
  line->Show();
  line->edtCode.SetText("PEN-RED");
  line->MarkField(line->edtCode, line->CheckCode());
  // OK puts the line into the entry form's working copy and leaves the line form open for the next
  // one, hence one line in the entry and a count of 2 in the caption.
  line->cmdOKClick();
  EXPECT_EQ(entry->Lines().RecordCount(), 1);
  EXPECT_EQ(line->Caption(), "Adding Creditor Consignment Receipt Details (Count: 2)");
  line->edtCode.SetText("PEN-RED");
  line->MarkField(line->edtCode, line->CheckCode());
  // The message names the stock code alone, since a receipt line is compared by item and not by
  // consignment number.
  EXPECT_EQ(line->CheckCode(), "Duplicate stock code found");
  shots_.Shot(*line, "csndet2_receipt_duplicate");
  line->SetFieldsChanged(false);
  line->Close();
  shots_.Shot(*entry, "csndet_receipt_add");
  entry->SetFieldsChanged(false);
  entry->Close();
}

TEST_F(CsnQtTest, CreditorReturnsBrowse) {
  // The receipt comes first because the return's line refers to it by record. The receipt's own
  // line draws on no consignment, hence the 0.
  const int32_t rct = Add(K::CreditorReceipt, creditor, {Line(0, a_, 5)}, "RCT-001");
  Add(K::CreditorReturn, creditor, {Line(rct, a_, 2)});
  auto browse = TForm::Create<TfrmCsn>(code::CreditorsConsignmentReturnsManage);
  browse->Show();
  EXPECT_EQ(browse->ListQuery().RecordCount(), 1);
  EXPECT_TRUE(browse->cmdPrint.Visible());
  EXPECT_FALSE(browse->cmdGeninv.Visible());
  shots_.Shot(*browse, "csn_creditor_returns");
  browse->Close();
}

}  // namespace
}  // namespace tb::stock
