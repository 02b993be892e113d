// The depreciation run's form rendered by the Qt front end off-screen on a real company: the
// Start button waits for "YES", a run posts and reports its count, and a second run with the
// same end date asks before clearing (No changes nothing). Writes its screenshot.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "maintenance/compdpn.h"
#include "maintenance/compdpnrules.h"
#include "platform/qt/testing/answer.h"
#include "maintenance/testing/depnworld.h"
#include "platform/qt/qtfrontend.h"

namespace tb::maintenance {
namespace {

using testing_posting::IntOf;

class CompdepnQtTest : public testing_maintenance::TDepnFormTest {
 protected:
  void SetUp() override {
    TDepnFormTest::SetUp();
    shots_.Start();
  }
  void TearDown() override {
    TDepnFormTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(CompdepnQtTest, ARunWaitsForYesPostsAndAsksBeforeClearing) {
  AddOpeningAsset("A1", 12000, EncodeDate(2026, 1, 10));
  {
    auto f = TForm::Create<TfrmCompdepn>();
    f->Show();
    EXPECT_EQ(f->Caption(), SCompdepnCaption);
    EXPECT_EQ(f->datStart.Date(), EncodeDate(2026, 5, 1));
    EXPECT_EQ(f->datEnd.Date(), EncodeDate(2026, 5, 31));
    EXPECT_FALSE(f->cboBatch.Visible());
    EXPECT_FALSE(f->cmdOK.Enabled());
    f->edtYes.SetText("YES");
    EXPECT_TRUE(f->cmdOK.Enabled());
    f->datStart.SetDate(EncodeDate(2026, 3, 1));
    shots_.Shot(*f, "compdepn");
    auto told = qttest::AnswerNext("OK");
    f->cmdOKClick();
    EXPECT_EQ(*told, "Computation completed. 1 asset processed.");
    EXPECT_FALSE(f->Visible());
  }
  EXPECT_EQ(IntOf("select count(*) from gltran where compdepn"), 3);
  ExpectBooksAgree("after the run");
  {
    auto f = TForm::Create<TfrmCompdepn>();
    f->Show();
    f->datStart.SetDate(EncodeDate(2026, 5, 1));
    f->edtYes.SetText("YES");
    auto asked = qttest::AnswerNext("No");
    f->cmdOKClick();
    EXPECT_EQ(*asked, RecomputeQuestion(EncodeDate(2026, 5, 31)));
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->edtYes.Text(), "");
    f->Hide();
  }
  EXPECT_EQ(IntOf("select count(*) from gltran where compdepn"), 3);
}

}  // namespace
}  // namespace tb::maintenance
