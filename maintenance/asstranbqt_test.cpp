// The asset transaction manager rendered by the Qt front end off-screen on a real company: the
// list of every asset transaction oldest first, the asset and type filter, Change refused for a
// locked transaction, and Delete removing everything the transaction posted. Writes its
// screenshot.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "maintenance/asstranb.h"
#include "maintenance/asstranrules.h"
#include "maintenance/compdpnrules.h"
#include "platform/qt/testing/answer.h"
#include "maintenance/testing/depnworld.h"
#include "platform/qt/qtfrontend.h"

namespace tb::maintenance {
namespace {

using testing_checks::Exec;
using testing_posting::IntOf;

// Fixture holding two opening assets and two monthly depreciation runs. The opening assets do not
// appear in the list; the runs give one transaction per asset and month, so 2 x 2 = 4 rows is the
// figure the first test counts from.
class AsstranbQtTest : public testing_maintenance::TDepnWorldTest {
 protected:
  void SetUp() override {
    TDepnWorldTest::SetUp();
    // The wide date range and the printed override keep those two rules from firing, so the lock
    // is what stops the Change later on.
    Exec("update prefer set entrydate1='2000-01-01', entrydate2='2030-12-31', chgafterprint=True");
    SettingsBlock[slot::GstLockOn] = Variant(false);
    // The module codes are stored in one string with an underscore before, between and after them;
    // the three written here give the current user change, display and delete.
    Exec("update mnpsmain set modules=:m where record=:r",
         {{"m", Variant("_" + std::to_string(code::AssetTransactionsChange) + "_" +
                        std::to_string(code::AssetTransactionsDisplay) + "_" +
                        std::to_string(code::AssetTransactionsDelete) + "_")},
          {"r", Variant(CurrentUserRecord)}});
    a1_ = AddOpeningAsset("A1", 12000, EncodeDate(2025, 1, 10));
    a2_ = AddOpeningAsset("A2", 6000, EncodeDate(2025, 1, 10));
    // February is run before January on purpose: in record order the list would start with 28
    // February, so finding 31 January in front proves the sort by date.
    RunDepreciation({.Start = EncodeDate(2026, 2, 1), .End = EncodeDate(2026, 2, 28)});
    RunDepreciation({.Start = EncodeDate(2026, 1, 1), .End = EncodeDate(2026, 1, 31)});
    shots_.Start();
  }
  void TearDown() override {
    TDepnWorldTest::TearDown();
    shots_.Stop();
  }
  // Reads the list from top to bottom and puts the cursor back on the first row, so the call
  // leaves the oldest transaction selected.
  static std::vector<TDateTime> Dates(TfrmAsstranb& f) {
    std::vector<TDateTime> d;
    TTabraQuery& q = f.ListQuery();
    for (q.First(); !q.Eof(); q.Next()) d.push_back(q.FieldByName("trandate")->AsDateTime());
    q.First();
    return d;
  }
  int32_t a1_ = 0, a2_ = 0;
  qttest::TScreenshots shots_;
};

// The steps share one form and one company, so their order matters: the delete at the end relies
// on the filter being cleared and the lock being lifted before it.
TEST_F(AsstranbQtTest, ListsFiltersRefusesLockedChangesAndDeletes) {
  auto f = TForm::Create<TfrmAsstranb>();
  f->Show();
  EXPECT_EQ(f->Caption(), SAsstranCaption);
  EXPECT_EQ(f->cboAtrntype.Text(), SAllTypes);
  EXPECT_FALSE(f->cmdChange.Enabled());
  f->cmdRefreshClick();
  const std::vector<TDateTime> all = Dates(*f);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all.front(), EncodeDate(2026, 1, 31));
  EXPECT_EQ(all.back(), EncodeDate(2026, 2, 28));
  EXPECT_TRUE(f->cmdChange.Enabled());
  shots_.Shot(*f, "asstranb");

  // Both filters apply together: A2 has one depreciation per month, so 2 of the 4 rows stay.
  f->edtAssetcode.SetText("A2");
  f->cboAtrntype.SetText("DEPN");
  f->cmdRefreshClick();
  EXPECT_EQ(Dates(*f).size(), 2u);
  f->cboAtrntype.SetText("SALE");
  f->cmdRefreshClick();
  EXPECT_EQ(Dates(*f).size(), 0u);
  EXPECT_FALSE(f->cmdDelete.Enabled());
  f->edtAssetcode.SetText("NOSUCH");
  EXPECT_EQ(f->AssetCodeCheck(), SAssetCodeInvalid);
  EXPECT_FALSE(f->cmdRefresh.Enabled());

  // The invalid code has disabled the refresh button, so the field is emptied before the full list
  // is extracted again.
  f->edtAssetcode.SetText("");
  f->cboAtrntype.SetText(SAllTypes);
  f->cmdRefreshClick();
  const int32_t first = f->CurrentKey();
  // The lock is set in the table after the list was extracted, and the Change must still notice
  // it.
  Exec("update gltran set locked=True where record=:r", {{"r", Variant(first)}});
  auto refused = qttest::AnswerNext("OK");
  f->cmdChangeClick(true);
  EXPECT_EQ(*refused, "Changes not allowed for LOCKED transactions");
  // Delete refuses locked transactions as well, so the lock has to go before the next step.
  Exec("update gltran set locked=False where record=:r", {{"r", Variant(first)}});

  auto asked = qttest::AnswerNext("Yes");
  f->cmdDeleteClick();
  EXPECT_EQ(*asked, SDeleteAsstranQuestion);
  EXPECT_EQ(IntOf("select count(*) from gltran where record=:r", {{"r", Variant(first)}}), 0);
  EXPECT_EQ(IntOf("select count(*) from gltran2 where gltranrecno=:r", {{"r", Variant(first)}}), 0);
  EXPECT_EQ(IntOf("select count(*) from gledger where tranrecno=:r", {{"r", Variant(first)}}), 0);
  EXPECT_EQ(IntOf("select count(*) from aledger where trantype='GLTRAN' and tranrecno=:r", {{"r", Variant(first)}}),
            0);
  // The action column holds 10 characters: "DELEASSTRAN" is stored cut.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='DELEASSTRA'"), 1);
  // No refresh is clicked here: the delete itself has to bring the list up to date, from 4 rows to
  // 3.
  EXPECT_EQ(Dates(*f).size(), 3u);
  ExpectBooksAgree("after the delete");
  f->Hide();
}

// Checks the rules on plain structs, without a form. The context leaves ChangeAfterPrint and
// GstLockOn at false, so a printed transaction is refused and the GST rule stays silent until it
// is switched on below.
TEST_F(AsstranbQtTest, TheChangeAndDeleteRules) {
  TAsstranContext ctx{.EntryFrom = EncodeDate(2026, 1, 1), .EntryTo = EncodeDate(2026, 12, 31)};
  const TDateTime d = EncodeDate(2026, 5, 31);
  EXPECT_EQ(AsstranChangeRefusal({.Date = d}, ctx), "");
  EXPECT_EQ(AsstranChangeRefusal({.Date = d, .Cancelled = true}, ctx), "Changes not allowed for CANCELLED transactions");
  EXPECT_EQ(AsstranChangeRefusal({.Date = EncodeDate(2025, 5, 31)}, ctx),
            "Changes not allowed for transactions outside the allowed date range of 01/01/2026 to 31/12/2026");
  EXPECT_EQ(AsstranChangeRefusal({.Date = d, .Printed = true}, ctx),
            "Changes not allowed for transactions after it has been printed");
  EXPECT_EQ(AsstranDeleteRefusal({.Date = d, .Locked = true}, ctx), "Deletions not allowed for locked transactions");
  EXPECT_EQ(AsstranDeleteRefusal({.Date = d, .Printed = true}, ctx),
            "Deletions not allowed for transactions after they have been printed");
  ctx.GstLockOn = true;
  // The lock date equals the transaction date to test the boundary: 31 May is still locked, and 1
  // June would be the first free day.
  ctx.GstLockDate = d;
  EXPECT_EQ(AsstranDeleteRefusal({.Date = d}, ctx), "Deletions not allowed for GST locked transactions");
  EXPECT_EQ(AsstranChangeRefusal({.Date = d}, ctx), "Changes not allowed for GST locked transactions");
}

}  // namespace
}  // namespace tb::maintenance
