// A rebuild that meets a full company disk, on a small file system of the test's own: the run's
// message keeps its words and the step, then says that the disk holding the company's folder is
// full and what to do; the error list has the whole error; once there is room, the validation
// finds the ledgers sound (no step left anything half written).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/forms/testing/fulldisk.h"
#include "app/helpers/modulecodes.h"
#include "maintenance/maintenancescreens.h"
#include "maintenance/rebuild.h"
#include "maintenance/testing/validworld.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;

class RebuildOnAFullDiskTest : public TFullDiskCompanyTest {
 protected:
  void SetUp() override {
    TFullDiskCompanyTest::SetUp();
    if (IsSkipped()) return;
    world_ = MakeSoundCompany();
    ClearScreens();
    RegisterMaintenanceScreens();
    Ui().ClearMessages();
  }
  void TearDown() override {
    ClearScreens();
    TFullDiskCompanyTest::TearDown();
  }
  // Runs the form from Start with the rebuild chosen (or the validation alone) and closes it.
  bool Run(bool rebuild) {
    bool finished = false;
    Ui().OnModal("frmRebuild", [&](TForm& form) {
      auto& f = static_cast<TfrmRebuild&>(form);
      if (rebuild) Ui().Click(f.rdbRebuildval);
      Ui().Click(f.cmdOK);
      Ui().WaitForWorker(f.trdSub);
      finished = f.RunFinished();
      Ui().Click(f.cmdCancel);
    });
    RunScreen("TfrmRebuild", code::ValidateRebuildLedgers);
    return finished;
  }

  TWorld world_;
};

TEST_F(RebuildOnAFullDiskTest, TheRunsMessageNamesTheFullDiskAndTheErrorListHasIt) {
  ASSERT_TRUE(Disk().Fill(40 * 1024)) << "40 KB left, as a bookkeeper met it";
  EXPECT_FALSE(Run(true));
  ASSERT_EQ(Ui().Messages().size(), 1u) << "no summary";
  const TRecordedMessage& told = Ui().LastMessage();
  RecordProperty("message", told.Text);
  EXPECT_EQ(told.Kind, TMsgDlgType::Error);
  EXPECT_TRUE(told.Text.starts_with(std::string(SRunNotCompleted) + " The step \"")) << told.Text;
  EXPECT_NE(told.Text.find(std::string("\" failed:\r\n") + SProcessNotCarriedOut +
                           "\r\n\r\nError writing to the table or backup file '"),
            std::string::npos)
      << told.Text;
  EXPECT_NE(told.Text.find("' - the disk holding its folder 'co' is full.\r\n"), std::string::npos) << told.Text;
  EXPECT_NE(told.Text.find("free some space on that disk"), std::string::npos) << told.Text;

  const std::string list = ErrorList();
  EXPECT_NE(list.find(std::string("Where: ") + SProcessNotCarriedOut + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("' - the disk holding its folder 'co' is full\r\n"), std::string::npos) << list;

  // With room made, the validation finds nothing: no step left its work half written.
  Disk().Free();
  Ui().ClearMessages();
  EXPECT_TRUE(Run(false));
  ASSERT_FALSE(Ui().Messages().empty());
  EXPECT_TRUE(Ui().Messages().back().Text.starts_with("Validation process completed without errors"))
      << Ui().Messages().back().Text;
}

}  // namespace
}  // namespace tb::maintenance
