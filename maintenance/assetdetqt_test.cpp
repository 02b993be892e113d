// The asset form rendered by the Qt front end off-screen on a real company: adding assets with
// codes drawn from the category (the caption counting them), an asset taken over with opening
// balances, and the display of a saved asset; each writes its screenshot (TB_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "maintenance/assetdet.h"
#include "platform/qt/testing/answer.h"
#include "maintenance/testing/depnworld.h"
#include "platform/qt/qtfrontend.h"

namespace tb::maintenance {
namespace {

using testing_checks::TextOf;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

class AssetdetQtTest : public testing_maintenance::TDepnWorldTest {
 protected:
  void SetUp() override {
    TDepnWorldTest::SetUp();
    testing_checks::Exec("update prefer set entrydate1='2000-01-01', entrydate2='2030-12-31'");
    shots_.Start();
  }
  void TearDown() override {
    TDepnWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(AssetdetQtTest, AddingTwoAssetsDrawsTheirCodesAndCountsThem) {
  auto f = TForm::Create<TfrmAssetdet>();
  f->SetTag(code::AssetsAdd);
  f->Show();
  EXPECT_EQ(f->Caption(), "Adding Asset Data (Count: 1)");
  f->cboCatrecno.SetText("PLANT");
  f->memName.SetText("Lathe machine\r\nwith stand");
  f->edtPcost.SetValue(Currency::FromInt(12000));
  f->Recalculate();
  // The costs come from the asset ledger outside the opening modes; the life from the category.
  EXPECT_FALSE(f->grpCosts.Enabled());
  EXPECT_EQ(f->edtNomonth.Value(), 60);
  EXPECT_EQ(f->edtDpnmonth.Value(), Currency::FromInt(200));
  EXPECT_TRUE(f->CheckAllFields());
  shots_.Shot(*f, "assetdet_add");
  auto told = qttest::AnswerNext("OK");
  f->cmdOKClick();
  EXPECT_EQ(*told, SCodeAssigned);
  EXPECT_EQ(TextOf("select code from asset where sname='Lathe machinewith stand'"), "PLANT001");
  EXPECT_EQ(f->Caption(), "Adding Asset Data (Count: 2)");
  EXPECT_EQ(f->edtCode.Text(), "");
  f->cboCatrecno.SetText("PLANT");
  f->edtCode.SetText("LATHE2");
  f->cmdOKClick();
  EXPECT_EQ(IntOf("select count(*) from asset"), 2);
  EXPECT_EQ(f->Caption(), "Adding Asset Data (Count: 3)");
  f->Hide();
}

TEST_F(AssetdetQtTest, AnOpeningAssetPostsItsBroughtForwardFigures) {
  auto f = TForm::Create<TfrmAssetdet>();
  f->SetTag(code::AssetsWithOpeningBalancesAdd);
  f->Show();
  EXPECT_EQ(f->Caption(), "Adding Opening Asset Data (Count: 1)");
  EXPECT_TRUE(f->grpCosts.Enabled());
  f->cboCatrecno.SetText("PLANT");
  f->edtCode.SetText("OPEN1");
  f->datPdate.SetDate(EncodeDate(2024, 3, 15));
  f->edtPcost.SetValue(Currency::FromInt(5000));
  f->edtDpnbf.SetValue(Currency::FromInt(1200));
  f->edtNomonthbf.SetValue(24);
  f->Recalculate();
  EXPECT_EQ(f->edtNbv.Value(), Currency::FromInt(3800));
  shots_.Shot(*f, "assetdet_opening");
  f->cmdOKClick();
  const int32_t a = IntOf("select record from asset where code='OPEN1'");
  ASSERT_GT(a, 0);
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a and trantype='OB'", {{"a", Variant(a)}}),
            Currency::FromInt(3800));
  f->Hide();

  auto d = TForm::Create<TfrmAssetdet>(a);
  d->SetTag(code::AssetsWithOpeningBalancesDisplay);
  d->Show();
  EXPECT_EQ(d->Caption(), "Displaying Opening Asset Data");
  EXPECT_EQ(d->edtCode.Text(), "OPEN1");
  EXPECT_FALSE(d->cmdOK.Visible());
  EXPECT_EQ(d->edtTcost.Value(), Currency::FromInt(5000));
  shots_.Shot(*d, "assetdet_display");
  d->Hide();
}

}  // namespace
}  // namespace tb::maintenance
