// The creditors' consignment sale jobs rendered by the Qt front end off-screen; the test writes
// their screenshots (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "stock/getcsncsale.h"
#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class GetcsncsaleQtTest : public qttest::TScreenshotTest<TConsignTest> {};

TEST_F(GetcsncsaleQtTest, ExtractionAndNumberingForms) {
  for (const bool assign : {false, true}) {
    auto f = TForm::Create<TfrmGetcsncsale>(assign);
    f->Show();
    if (assign) f->edtYes.SetText("YES");
    EXPECT_TRUE(f->cmdOK.Enabled());
    shots_.Shot(*f, assign ? "assigncsnc" : "getcsncsale");
    f->Close();
  }
}

}  // namespace
}  // namespace tb::stock
