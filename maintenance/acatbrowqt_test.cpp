// The asset categories' list and the fixed assets' opening-balance list rendered by the Qt front
// end off-screen on a real company; each writes its screenshot for a person to look at.
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "maintenance/acatbrow.h"
#include "maintenance/assetbrow.h"
#include "maintenance/testing/depnworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::maintenance {
namespace {

class AcatbrowQtTest : public qttest::TScreenshotTest<testing_maintenance::TDepnWorldTest> {};

TEST_F(AcatbrowQtTest, CategoriesAndOpeningBalanceAssets) {
  AddCategory("VEHICLE", 25);
  AddOpeningAsset("LATHE1", 6000, EncodeDate(2024, 1, 1), 2400, 60);
  {
    auto f = TForm::Create<TfrmAcatbrow>();
    f->Show();
    EXPECT_EQ(f->grdList.RowCount(), 2);
    shots_.Shot(*f, "acatbrow");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmAssetbrow>(code::FixedAssetOpeningBalancesManage);
    f->Show();
    EXPECT_EQ(f->grdList.RowCount(), 1);
    shots_.Shot(*f, "assetbrow_opening");
    f->Close();
  }
}

}  // namespace
}  // namespace tb::maintenance
