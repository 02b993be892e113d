// A rebuild that meets a full company disk, on a small file system of the test's own: the run's
// message keeps its words and the step, then says that the disk holding the company's folder is
// full and what to do; the error list has the whole error; once there is room, the validation
// finds the ledgers sound (no step left anything half written).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/smalldisk.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/errorlist.h"
#include "maintenance/maintenancescreens.h"
#include "maintenance/rebuild.h"
#include "maintenance/testing/validworld.h"
#include "platform/os/testtempdir.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RebuildOnAFullDiskTest : public TCompanyTest {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
    TCompanyTest::SetUp();
    world_ = MakeSoundCompany();
    SetErrorListFile(errorList_);
    ClearScreens();
    RegisterMaintenanceScreens();
    Ui().ClearMessages();
  }
  void TearDown() override {
    SetErrorListFile("ERROR.LST");
    ClearScreens();
    TCompanyTest::TearDown();
  }
  TCompanyOptions Options() const override {
    TCompanyOptions options;
    options.CompanyDirectory = disk_.Path() + "/co";
    return options;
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

  TSmallDisk disk_{"24m"};
  TTestTempDir listDir_;
  const std::string errorList_ = listDir_ / "ERROR.LST";
  TWorld world_;
};

TEST_F(RebuildOnAFullDiskTest, TheRunsMessageNamesTheFullDiskAndTheErrorListHasIt) {
  ASSERT_TRUE(disk_.Fill(40 * 1024)) << "40 KB left, as a bookkeeper met it";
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

  const std::string list = ReadWhole(errorList_);
  EXPECT_NE(list.find(std::string("Where: ") + SProcessNotCarriedOut + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("' - the disk holding its folder 'co' is full\r\n"), std::string::npos) << list;

  // With room made, the validation finds nothing: no step left its work half written.
  disk_.Free();
  Ui().ClearMessages();
  EXPECT_TRUE(Run(false));
  ASSERT_FALSE(Ui().Messages().empty());
  EXPECT_TRUE(Ui().Messages().back().Text.starts_with("Validation process completed without errors"))
      << Ui().Messages().back().Text;
}

}  // namespace
}  // namespace tb::maintenance
