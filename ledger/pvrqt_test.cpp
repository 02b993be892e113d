// The voucher and receipt print dialog rendered by the Qt front end off-screen on a real company,
// with a receipt range and file output chosen. Writes its screenshot (TB_SCREENSHOT_DIR) for a
// person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "ledger/pvr.h"
#include "ledger/testing/pvrworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class PvrQtTest : public qttest::TScreenshotTest<testing::TPvrWorldTest> {};

TEST_F(PvrQtTest, TheDialogWithAReceiptRangeAndFileOutput) {
  auto f = TForm::Create<TfrmPvr>();
  f->SetTag(code::VouchersAndReceiptsPrint);
  f->Show();
  f->rdbReceipt.SetChecked(true);
  f->edtStarting.SetText("OR001");
  f->edtEnding.SetText("OR009");
  f->rdbFile.SetChecked(true);
  shots_.Shot(*f, "pvr");
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
