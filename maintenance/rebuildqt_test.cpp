// The Validate/Rebuild Ledgers form rendered by the Qt front end off-screen on a real company,
// before a run, after a validation that found errors and after a rebuild. Writes rebuild_idle.png,
// rebuild_errors.png and rebuild_done.png for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "maintenance/rebuild.h"
#include "maintenance/testing/validworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;

class RebuildQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    world = MakeSoundCompany();
  }
  void TearDown() override {
    shots_.Stop();
    TCompanyTest::TearDown();
  }
  TWorld world;
  qttest::TScreenshots shots_;
};

TEST_F(RebuildQtTest, TheFormBeforeARun) {
  shots_.Start();
  auto f = TForm::Create<TfrmRebuild>();
  f->Show();
  EXPECT_NE(shots_.FrontEnd().WidgetOf(f->memLog), nullptr);
  EXPECT_LE(f->grpOption.Top() + f->grpOption.Height(), f->pnlLog.Top()) << "the options sit above the log";
  shots_.Shot(*f, "rebuild_idle");
  f->Close();
}

TEST_F(RebuildQtTest, TheFormAfterAValidationWithErrors) {
  AddGlRow(world.Bank, 1000, 0, "X1", 0);
  Exec("update sales set batchrecno=:b", {{"b", Variant(world.GlBatch)}});
  // The run goes through the scripted front end (its message box answered), the picture
  // through Qt.
  auto f = TForm::Create<TfrmRebuild>();
  f->Show();
  Ui().Click(f->cmdOK);
  Ui().WaitForWorker(f->trdSub);
  ASSERT_EQ(Ui().MessageTexts().size(), 1u);
  EXPECT_TRUE(f->cmdError.Enabled());
  f->Hide();
  shots_.Start();
  f->Show();
  shots_.Shot(*f, "rebuild_errors");
  f->Close();
}

TEST_F(RebuildQtTest, TheFormAfterARebuild) {
  auto f = TForm::Create<TfrmRebuild>();
  f->Show();
  Ui().Click(f->rdbRebuildval);
  Ui().Click(f->cmdOK);
  Ui().WaitForWorker(f->trdSub);
  ASSERT_TRUE(f->RunFinished());
  f->Hide();
  shots_.Start();
  f->Show();
  shots_.Shot(*f, "rebuild_done");
  f->Close();
}

}  // namespace
}  // namespace tb::maintenance
