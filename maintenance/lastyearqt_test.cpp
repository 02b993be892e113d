// The last year's balances form rendered by the Qt front end off-screen on a real company: a code
// moves to its account (an unknown one to the first), Change and Save write the 25 balances and
// log them, Cancel writes nothing. Writes lastyear.png.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "maintenance/lastyear.h"
#include "maintenance/testing/validworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;
using testing_posting::MoneyOf;

class LastyearQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    SettingsBlock[slot::UserLogOn] = Variant(true);
    w = MakeSoundCompany();
    shots_.Start();
  }
  void TearDown() override {
    shots_.Stop();
    TCompanyTest::TearDown();
  }
  Currency Last(int32_t account, int n) {
    return MoneyOf("select glast" + std::to_string(n) + " from glac where record=:r", {{"r", Variant(account)}});
  }
  TWorld w;
  qttest::TScreenshots shots_;
};

TEST_F(LastyearQtTest, ChangeSaveAndCancel) {
  auto f = TForm::Create<TfrmLastyear>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Manage Last Year's Balances");
  f->edtGlcode.SetText("NOSUCH");
  f->LookupCode();
  EXPECT_EQ(f->edtGlcode.Text(), "150-000") << "the first account";
  f->edtGlcode.SetText("310-000");
  f->LookupCode();
  EXPECT_EQ(f->Record(), w.Bank);
  EXPECT_FALSE(f->edtGlast[3]->Enabled());
  EXPECT_FALSE(f->cmdOK.Enabled());

  f->cmdChangeClick();
  EXPECT_TRUE(f->Editing());
  EXPECT_EQ(f->cmdCancel.Caption(), "Cancel");
  f->edtGlast[3]->SetText("1,234.56");
  f->edtGlast[0]->SetText("10");
  shots_.Shot(*f, "lastyear");
  f->cmdOKClick();
  EXPECT_FALSE(f->Editing());
  EXPECT_EQ(Last(w.Bank, 3), Currency::FromRaw(12345600));
  EXPECT_EQ(Last(w.Bank, 0), Currency::FromRaw(100000));
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CHANGE' and remarks='310-000'"), 1);

  f->cmdChangeClick();
  f->edtGlast[3]->SetText("99");
  f->cmdCancelClick();
  EXPECT_FALSE(f->Editing());
  EXPECT_EQ(Last(w.Bank, 3), Currency::FromRaw(12345600)) << "Cancel writes nothing";
  EXPECT_EQ(f->edtGlast[3]->Value(), Currency::FromRaw(12345600));
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CHANGE'"), 1);
  f->Close();
}

}  // namespace
}  // namespace tb::maintenance
