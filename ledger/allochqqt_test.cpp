// The cheque-number allocation dialog rendered by the Qt front end off-screen on a real company:
// a range allocated over a list that already holds one of its numbers, and a refused range.
#include <QDialog>
#include <QWidget>
#include <gtest/gtest.h>

#include "ledger/allochq.h"
#include "ledger/testing/glworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class AllochqQtTest : public qttest::TScreenshotTest<testing::TGlWorldTest> {};

TEST_F(AllochqQtTest, AllocatesOnlyNumbersNotListed) {
  TChequeList list = {{.ChequeNo = "000005", .Stored = true}};
  auto f = TForm::Create<TfrmAllochq>(list);
  f->Show();
  f->edtEnding.SetText("000010");
  qttest::WhenDialog([](QDialog& d) {
    d.accept();
  });
  f->cmdOKClick();
  EXPECT_EQ(f->AddedTotal(), 9);
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(testing::TextOf("select remarks from userlog where module='Add Cheques'"), "000001 To 000010, 9 Added");
  shots_.Shot(*f, "allochq_allocated");

  f->edtStarting.SetText("000000");
  f->edtEnding.SetText("12345");
  f->cmdOKClick();  // refused: nothing more allocated
  EXPECT_EQ(list.size(), 10u);
  EXPECT_FALSE(f->cmdOK.Enabled());
  shots_.Shot(*f, "allochq_refused");
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
