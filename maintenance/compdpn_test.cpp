// The depreciation run's form driven through the scripted front end as a person uses it: the
// dates typed, "YES" typed, Start pressed; what the form shows while it tells the count and after.
#include "maintenance/compdpn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/testing/depnworld.h"

namespace tb::maintenance {
namespace {

using testing_posting::IntOf;

using CompdepnFormTest = testing_maintenance::TDepnFormTest;

TEST_F(CompdepnFormTest, AFinishedRunShowsCompletedWithItsCountAndReadyAfterIt) {
  AddOpeningAsset("A1", 12000, EncodeDate(2026, 1, 10));
  auto f = TForm::Create<TfrmCompdepn>();
  f->Show();
  Ui().Focus(f->datStart);
  f->datStart.SelectAll();
  Ui().Type(f->datStart, "01/03/2026\t");
  Ui().Focus(f->edtYes);
  Ui().Type(f->edtYes, "yes");
  ASSERT_TRUE(f->cmdOK.Enabled());
  struct TSeen {
    std::string Text, Status;
    int64_t Gauge = -1, GaugeMax = -1;
  };
  std::vector<TSeen> seen;
  Ui().OnMessage = [&](const TRecordedMessage& m) {
    seen.push_back({m.Text, f->staMsg.Panel(0).Text, f->staMsg.GaugePosition(), f->staMsg.GaugeMax()});
  };
  Ui().Click(f->cmdOK);
  Ui().OnMessage = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "Computation completed. 1 asset processed.");
  EXPECT_EQ(seen[0].Status, "Completed");
  EXPECT_EQ(seen[0].Gauge, seen[0].GaugeMax) << "the gauge full";
  EXPECT_GT(seen[0].GaugeMax, 0);
  EXPECT_EQ(f->staMsg.Panel(0).Text, "Ready");
  EXPECT_EQ(f->staMsg.GaugePosition(), 0);
  EXPECT_FALSE(f->Visible()) << "the form closes after the run";
  EXPECT_EQ(IntOf("select count(*) from gltran where compdepn"), 3);
}

}  // namespace
}  // namespace tb::maintenance
