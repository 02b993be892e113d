// The asset categories' list and the fixed assets' opening balances on a real company, driven
// through the scripted front end: a category added through its list, displayed with the
// navigator walking the list, and kept while assets use it; an asset taken over through the
// opening-balance list shows its cost, depreciation brought forward and book value in the
// register, and the depreciation run charges it from there.
#include "maintenance/acatbrow.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "maintenance/acatdet.h"
#include "maintenance/assetbrow.h"
#include "maintenance/assetdet.h"
#include "maintenance/compdpnrules.h"
#include "maintenance/testing/depnworld.h"
#include "platform/db/field.h"

namespace tb::maintenance {
namespace {

using testing_checks::Exec;
using testing_checks::TextOf;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

// Gives both tests a user who holds the category and asset module codes, on top of the
// depreciation world. The category test types through Leave so that field exits run as they do for
// a user.
class AcatbrowTest : public testing_maintenance::TDepnWorldTest {
 protected:
  void SetUp() override {
    TDepnWorldTest::SetUp();
    // The dates used below, from January 2024 to January 2026, all lie inside this entry range.
    Exec("update prefer set entrydate1='2000-01-01', entrydate2='2030-12-31'");
    // Codes are joined with an underscore on both sides, so 12 and 112 would give _12_112_ and the
    // shorter code cannot be taken for part of the longer one.
    std::string modules = "_";
    for (int32_t c : {code::AssetCategoriesAdd, code::AssetCategoriesChange, code::AssetCategoriesDisplay,
                      code::AssetCategoriesManage, code::AssetsWithOpeningBalancesAdd, code::AssetsDisplay})
      modules += std::to_string(c) + "_";
    Exec("update mnpsmain set modules=:m where record=:r", {{"m", Variant(modules)}, {"r", Variant(CurrentUserRecord)}});
    // A failure the front end reports fails the test instead of passing unseen.
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  // Focusing the field first makes the step to the next one a real exit, which is what runs
  // handlers such as the rate's OnExit.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  // Reads the row the list's query stands on, so the result depends on the last Locate or on where
  // the list put itself after a form closed.
  static std::string Row(TBrowseForm& f, const char* field) { return f.ListQuery().FieldByName(field)->AsString(); }
};

TEST_F(AcatbrowTest, ACategoryIsAddedDisplayedWithTheNavigatorAndKeptWhileAssetsUseIt) {
  AddCategory("VEHICLE", 25);
  AddOpeningAsset("VAN1", 40000, EncodeDate(2024, 1, 10));  // a PLANT asset
  auto f = TForm::Create<TfrmAcatbrow>();
  f->SetTag(code::AssetCategoriesManage);
  f->Show();
  EXPECT_EQ(f->Caption(), "Manage Asset Categories");
  EXPECT_EQ(f->grdList.RowCount(), 2);
  for (TButton* b : {&f->cmdAdd, &f->cmdChange, &f->cmdDisplay, &f->cmdDelete}) EXPECT_TRUE(b->Visible()) << b->Name();

  // The handler must be in place before the click on Add, because the form runs modally inside
  // that click and is finished when it returns.
  Ui().OnModal("frmAcatdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmAcatdet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Fixed Asset Category Data (Count: 1)");
    d.edtCode.SetText("COMPUTER");
    Leave(d.edtCode, d.edtName);
    d.edtName.SetText("Computers");
    Leave(d.edtName, d.edtDepnrate);
    // A rate above zero makes the depreciation and provision accounts required, so both are filled
    // in before Save can be enabled.
    d.edtDepnrate.SetText("40");
    Leave(d.edtDepnrate, d.edtDepncode);
    d.edtDepncode.SetText("6100");
    Leave(d.edtDepncode, d.edtProvcode);
    // The provision account has to be of financial category AD and the asset account below of type
    // AL, or their checks refuse them.
    d.edtProvcode.SetText("1510");
    Leave(d.edtProvcode, d.edtAssetcode);
    d.edtAssetcode.SetText("1500");
    Leave(d.edtAssetcode, d.spnCatnextno);
    ASSERT_TRUE(d.cmdOK.Enabled()) << d.edtAssetcode.Hint() << d.edtProvcode.Hint();
    Ui().Click(d.cmdOK);
    // The form stays open after an add and moves on to the next entry, so the count goes from 1 to
    // 2.
    EXPECT_EQ(d.Caption(), "Adding Fixed Asset Category Data (Count: 2)");
    // The next entry is not wanted: with the changed mark cleared, Cancel can close without the
    // discard question.
    d.SetFieldsChanged(false);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(TextOf("select name from assetcat where code='COMPUTER'"), "Computers");
  EXPECT_EQ(f->grdList.RowCount(), 3);
  EXPECT_EQ(Row(*f, "code"), "COMPUTER") << "the list stands on the new category";

  // Display walks the categories in the list's order, from the row it was opened on.
  ASSERT_TRUE(f->ListQuery().Locate("code", Variant("COMPUTER"), {}));
  Ui().OnModal("frmAcatdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmAcatdet&>(form);
    EXPECT_EQ(d.Caption(), "Displaying Fixed Asset Category Data");
    EXPECT_TRUE(d.dbNav.Visible());
    EXPECT_EQ(d.edtCode.Text(), "COMPUTER");
    d.dbNav.UserClickButton(TNavigateBtn::Next);
    // Code order is COMPUTER, PLANT, VEHICLE, so two steps forward reach the last row; each step
    // reloads the fields through the form's LoadRow.
    EXPECT_EQ(d.edtCode.Text(), "PLANT");
    d.dbNav.UserClickButton(TNavigateBtn::Next);
    EXPECT_EQ(d.edtCode.Text(), "VEHICLE");
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdDisplay);

  // Change opens the row the list stands on.
  ASSERT_TRUE(f->ListQuery().Locate("code", Variant("VEHICLE"), {}));
  Ui().OnModal("frmAcatdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmAcatdet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Fixed Asset Category Data");
    EXPECT_EQ(d.edtCode.Text(), "VEHICLE");
    d.edtName.SetText("Motor Vehicles");
    Leave(d.edtName, d.edtDepnrate);
    // A change closes its form after the save, so no Cancel follows here.
    Ui().Click(d.cmdOK);
  });
  Ui().Click(f->cmdChange);
  EXPECT_EQ(TextOf("select name from assetcat where code='VEHICLE'"), "Motor Vehicles");

  // VAN1 belongs to PLANT, so the delete is refused and the row stays.
  ASSERT_TRUE(f->ListQuery().Locate("code", Variant("PLANT"), {}));
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts().back(), "This asset category code cannot be deleted currently because it is being used");
  ASSERT_TRUE(f->ListQuery().Locate("code", Variant("COMPUTER"), {}));
  // The answer is set before the click because the question is asked inside it.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(IntOf("select count(*) from assetcat"), 2);
  EXPECT_EQ(TextOf("select remarks from userlog where module='Delete Asset Category'"), "COMPUTER");
  f->Close();
}

// Follows one asset from the opening-balance list into the register and through a month's run. Its
// figures fit together: 6,000 over 60 months is 100 a month, and 24 months gone make the 2,400
// brought forward.
TEST_F(AcatbrowTest, AnAssetBroughtForwardShowsItsFiguresInTheRegisterAndDepreciatesFromThere) {
  auto ob = TForm::Create<TfrmAssetbrow>(code::FixedAssetOpeningBalancesManage);
  ob->Show();
  EXPECT_EQ(ob->Caption(), "Fixed Asset Opening Balances");
  Ui().OnModal("frmAssetdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmAssetdet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Opening Asset Data (Count: 1)");
    EXPECT_TRUE(d.grpCosts.Enabled()) << "the cost fields are open in the opening-balance mode";
    d.cboCatrecno.SetText("PLANT");
    d.edtCode.SetText("LATHE1");
    d.datPdate.SetDate(EncodeDate(2024, 1, 1));
    d.edtPcost.SetValue(Currency::FromInt(6000));
    d.edtDpnbf.SetValue(Currency::FromInt(2400));
    d.edtNomonthbf.SetValue(24);
    d.edtNomonth.SetValue(60);
    // The values were set in code, without leaving the fields, so the book value is worked out by
    // a direct call: 6,000 - 2,400 = 3,600.
    d.Recalculate();
    EXPECT_EQ(d.edtNbv.Value(), Currency::FromInt(3600));
    d.cmdOKClick();
    d.SetFieldsChanged(false);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(ob->cmdAdd);
  EXPECT_EQ(ob->grdList.RowCount(), 1);
  EXPECT_EQ(Row(*ob, "code"), "LATHE1");
  ob->Close();

  const int32_t a = IntOf("select record from asset where code='LATHE1'");
  // The queries below are keyed on this record, so the test stops here when the asset was not
  // saved.
  ASSERT_GT(a, 0);
  auto reg = TForm::Create<TfrmAssetbrow>(code::AssetsManage);
  reg->Show();
  ASSERT_TRUE(reg->ListQuery().Locate("code", Variant("LATHE1"), {}));
  EXPECT_EQ(reg->ListQuery().FieldByName("tcost")->AsCurrency(), Currency::FromInt(6000));
  EXPECT_EQ(reg->ListQuery().FieldByName("tdepn")->AsCurrency(), Currency::FromInt(2400));
  EXPECT_EQ(reg->ListQuery().FieldByName("nbv")->AsCurrency(), Currency::FromInt(3600));
  reg->Close();
  // The opening entry carries the net book value of 3,600 into the asset's ledger, not the cost of
  // 6,000.
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a and trantype='OB'", {{"a", Variant(a)}}),
            Currency::FromInt(3600));

  // The month's run charges the asset from its brought-forward figures: 6,000 over 60 months.
  RunDepreciation({.Start = EncodeDate(2026, 1, 1), .End = EncodeDate(2026, 1, 31)});
  EXPECT_EQ(MoneyOf("select dpncurr from asset where record=:a", {{"a", Variant(a)}}), Currency::FromInt(100));
  // A newly opened register shows the figures after the run: 2,400 + 100 = 2,500 depreciation and
  // 6,000 - 2,500 = 3,500 book value.
  auto after = TForm::Create<TfrmAssetbrow>(code::AssetsManage);
  after->Show();
  ASSERT_TRUE(after->ListQuery().Locate("code", Variant("LATHE1"), {}));
  EXPECT_EQ(after->ListQuery().FieldByName("tdepn")->AsCurrency(), Currency::FromInt(2500));
  EXPECT_EQ(after->ListQuery().FieldByName("nbv")->AsCurrency(), Currency::FromInt(3500));
  after->Close();
  // Without the OB filter the sum takes in the run's charge as well, which lowers it from 3,600 to
  // 3,500 and keeps it equal to the register's book value.
  EXPECT_EQ(MoneyOf("select sum(debit) from aledger where farecno=:a", {{"a", Variant(a)}}), Currency::FromInt(3500));
  ExpectBooksAgree("after the run");
}

}  // namespace
}  // namespace tb::maintenance
