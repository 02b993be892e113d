// The asset category form rendered by the Qt front end off-screen on a real
// company: adding (with the account fields' marks following the rate), the
// quick add from the asset form, and the display of a saved category; each
// writes its screenshot (TB_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include "app/checks/testing/checkstest.h"
#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/testing/nextentry.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/postingtest.h"
#include "engine/components/tabratable.h"
#include "maintenance/acatdet.h"
#include "maintenance/testing/assetworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::maintenance {
namespace {

using testing_posting::IntOf;

// Runs the form on the asset world with screenshots on, and puts the quick-add globals back after
// each test.
class AcatdetQtTest : public testing_maintenance::TAssetWorldTest {
protected:
  void SetUp() override {
    TAssetWorldTest::SetUp();
    shots_.Start();
  }
  void TearDown() override {
    // These globals outlive a test; left set, the next form opened for adding would start as a
    // quick add.
    AddFromEntry = false;
    NewCodeName.clear();
    TAssetWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

// Walks an add through the rule that ties accounts to the rate: at 0 the depreciation and
// provision accounts may be blank, at 20 they may not.
TEST_F(AcatdetQtTest, AddingARateMakesTheBlankAccountsRequired) {
  auto f = TForm::Create<TfrmAcatdet>();
  f->SetTag(code::AssetCategoriesAdd);
  f->Show();
  EXPECT_EQ(f->Caption(), "Adding Fixed Asset Category Data (Count: 1)");
  EXPECT_EQ(f->edtCode.Text(), "NEW CODE");
  // Rate 0: only the asset account is required.
  EXPECT_FALSE(f->IsMarked(f->edtDepncode));
  EXPECT_FALSE(f->IsMarked(f->edtProvcode));
  EXPECT_TRUE(f->IsMarked(f->edtAssetcode));
  f->edtCode.SetText("PLANT");
  f->edtName.SetText("Plant and Machinery");
  f->edtAssetcode.SetText("1500");
  // Setting the value does not run the rate's OnExit, so the focus moves into the field and out
  // again to have the two accounts checked anew.
  f->edtDepnrate.SetValue(Currency::FromInt(20));
  f->edtDepnrate.SetFocus();
  f->edtName.SetFocus(); // leaves the rate
  EXPECT_TRUE(f->IsMarked(f->edtDepncode));
  EXPECT_TRUE(f->IsMarked(f->edtProvcode));
  // Two required accounts are still blank, which keeps Save disabled although the code, name and
  // asset account are filled in.
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtDepncode.SetText("6100");
  f->edtProvcode.SetText("1510");
  // Besides giving its verdict, this run of the checks fills the name boxes, which the next line
  // relies on.
  EXPECT_TRUE(f->CheckAllFields());
  EXPECT_EQ(f->edtProvname.Text(), "Accumulated Depreciation");
  shots_.Shot(*f, "acatdet_add");
  f->cmdOKClick();
  EXPECT_EQ(IntOf("select count(*) from assetcat where code='PLANT'"), 1);
  // The form is still open and ready for the second category, with its defaults loaded again.
  EXPECT_EQ(f->Caption(), "Adding Fixed Asset Category Data (Count: 2)");
  EXPECT_EQ(f->edtCode.Text(), "NEW CODE");
  f->Hide();
}

// The next category after a save starts as the first did, also when saved by Save's key from a
// later field: its blank asset account marked, but not named under the form.
TEST_F(AcatdetQtTest, TheNextNewCategoryAfterASaveLooksLikeTheFirst) {
  auto f = TForm::Create<TfrmAcatdet>();
  f->SetTag(code::AssetCategoriesAdd);
  f->Show();
  // Taken before any input, so the helper gets the height of an untouched form.
  const int height = f->ClientHeight();
  f->edtCode.SetText("PLANT");
  f->edtName.SetText("Plant and Machinery");
  f->edtAssetcode.SetFocus();
  f->edtAssetcode.SetText("1500");
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->edtCatprefix, f->edtCode,
                                                  "Adding Fixed Asset Category Data (Count: 2)", height);
  EXPECT_EQ(IntOf("select count(*) from assetcat where code='PLANT'"), 1);
  EXPECT_EQ(f->edtCode.Text(), "NEW CODE");
  // The new entry has no asset account, and that one is required even at rate 0.
  EXPECT_TRUE(f->IsMarked(f->edtAssetcode));
  shots_.Shot(*f, "acatdet_next");
  // The user's own refusal is still named once the field is left wrong.
  f->edtAssetcode.SetFocus();
  // Leaving the blank account is what brings its message up; the mark alone did not.
  f->edtCatprefix.SetFocus();
  EXPECT_EQ(formtest::FieldMessageShown(*f), "Asset: " + f->edtAssetcode.Hint());
  f->Hide();
}

// The rate stays at 0, so the asset account is the only one that has to be filled in before the
// save.
TEST_F(AcatdetQtTest, AQuickAddStartsWithTheTypedTextAndClosesAfterOneSave) {
  AddFromEntry = true;
  NewCodeName = "Plant";
  auto f = TForm::Create<TfrmAcatdet>();
  f->SetTag(code::AssetCategoriesAdd);
  f->Show();
  EXPECT_EQ(f->edtCode.Text(), "PLANT");
  EXPECT_EQ(f->edtName.Text(), "Plant");
  f->edtAssetcode.SetText("1500");
  f->cmdOKClick();
  EXPECT_EQ(IntOf("select count(*) from assetcat where code='PLANT'"), 1);
  // The opener of a quick add can pick up the new category through this slot, so it must hold the
  // record of the row just written.
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(),
            IntOf("select record from assetcat where code='PLANT'"));
  // Nothing closed the form here but the save itself, which ends a quick add after one category.
  EXPECT_FALSE(f->Visible());
}

// The row is written straight into the database, so what the form shows comes from loading alone
// and not from an earlier entry.
TEST_F(AcatdetQtTest, TheDisplayShowsTheCategoryWithItsAccounts) {
  testing_checks::Exec("insert into assetcat (code, name, depnrate, depnrated, "
                       "depnrecno, dprovrecno, assetrecno, "
                       "catprefix, catnextno, catlpad, assettype) values "
                       "('MOTOR', 'Motor Vehicles', 20, "
                       "'2026-01-01', :d, :p, :a, 'MV', 7, 4, 'O')",
                       {{"d", Variant(Account("6100"))},
                        {"p", Variant(Account("1510"))},
                        {"a", Variant(Account("1500"))}});
  // The caller stands the shared category table on the row.
  TTabraTable *cats = dtaMod->FindTable("tblAssetcat");
  ASSERT_NE(cats, nullptr);
  // The test opens the table itself, so the form finds it active, leaves its position alone and
  // does not close it; the test closes it at the end.
  OpenOneTable(true, false, *cats, "code");
  ASSERT_TRUE(cats->Locate("code", Variant("MOTOR"), TLocateOptions()));
  auto f = TForm::Create<TfrmAcatdet>();
  f->SetTag(code::AssetCategoriesDisplay);
  f->Show();
  EXPECT_EQ(f->Caption(), "Displaying Fixed Asset Category Data");
  EXPECT_EQ(f->edtCode.Text(), "MOTOR");
  EXPECT_EQ(f->edtDepncode.Text(), "6100");
  // The category row holds only the account's record number; the name is looked up from the ledger
  // account during the load.
  EXPECT_EQ(f->edtAssetname.Text(), "Plant and Machinery");
  EXPECT_EQ(f->spnCatnextno.Value(), 7);
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_EQ(f->cmdCancel.Caption(), "Close");
  shots_.Shot(*f, "acatdet_display");
  f->Hide();
  // The form goes first, which detaches its navigator before the table under it is closed.
  f.reset();
  OpenOneTable(false, false, *cats, "");
}

// Saves a change with the code untouched, which must neither be refused as a duplicate nor add a
// second row.
TEST_F(AcatdetQtTest, AChangeKeepsTheCodeOfItsOwnRowAndClosesAfterTheSave) {
  testing_checks::Exec("insert into assetcat (code, name, depnrate, "
                       "assetrecno) values ('MOTOR', 'Motor', 0, :a)",
                       {{"a", Variant(Account("1500"))}});
  TTabraTable *cats = dtaMod->FindTable("tblAssetcat");
  ASSERT_NE(cats, nullptr);
  OpenOneTable(true, false, *cats, "code");
  ASSERT_TRUE(cats->Locate("code", Variant("MOTOR"), TLocateOptions()));
  {
    auto f = TForm::Create<TfrmAcatdet>();
    f->SetTag(code::AssetCategoriesChange);
    f->Show();
    EXPECT_EQ(f->Caption(), "Changing Fixed Asset Category Data");
    // The duplicate check does find MOTOR in the table, but under the form's own record, and so
    // accepts it.
    EXPECT_TRUE(f->CheckAllFields());
    f->edtName.SetText("Motor Vehicles");
    f->cmdOKClick();
    EXPECT_FALSE(f->Visible());
  }
  OpenOneTable(false, false, *cats, "");
  // Still one row: the save updated the category instead of inserting another.
  EXPECT_EQ(IntOf("select count(*) from assetcat"), 1);
  EXPECT_EQ(
      testing_checks::TextOf("select name from assetcat where code='MOTOR'"),
      "Motor Vehicles");
  // The save leaves one log row, with the category's code as its remark.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='CHANGE' and "
                  "remarks='MOTOR'"),
            1);
}

} // namespace
} // namespace tb::maintenance
