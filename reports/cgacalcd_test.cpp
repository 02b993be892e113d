// The capital goods adjustment on a real company: the computation over the intervals, the
// interval dates and labels, the checks, the save in one transaction (a save killed halfway in a
// separate process leaves the old rows), and the entry form through the screen kit.
#include "reports/cgacalcd.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "app/data/testing/probeprocess.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/companysqltest.h"
#include "platform/ui/scripted.h"
#include "reports/cgacalc.h"
#include "reports/gstsub.h"

namespace tb {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// A company with exactly two assets, one on each side of the interval rule: Building has ten
// intervals and Machine five. Tests name them by record in SQL and by code (BLD01, MAC01) in the
// form.
class Cga : public TCompanySqlTest {
 protected:
  void SetUp() override {
    TCompanySqlTest::SetUp();
    // The tests that open the list write this user's modules field, so the record has to exist in
    // mnpsmain.
    CurrentUserRecord = Int("select min(record) from mnpsmain");
    SettingsBlock[slot::UserLogOn] = Variant(false);
    // Referring rows go first: cgacalc names an asset and asset names a category, so no row points
    // at a deleted one in between.
    Run("delete from cgacalc; delete from asset; delete from assetcat");
    Run("insert into assetcat (code, name, assettype) values ('LB', 'Buildings', 'B'); "
        "insert into assetcat (code, name, assettype) values ('OT', 'Machines', 'O')");
    Building = AddAsset("BLD01", "Factory", "LB");
    Machine = AddAsset("MAC01", "Lathe", "OT");
  }
  // Finds the category by its code, so the category has to be inserted first, and reads the new
  // record back by the asset code, which must therefore be unique within a test.
  int32_t AddAsset(const std::string& code, const std::string& name, const std::string& cat) {
    const int32_t category = Int("select record from assetcat where code=:c", {{"c", Variant(cat)}});
    Run("insert into asset (catrecno, code, sname) values (:c, :a, :n)",
        {{"c", Variant(category)}, {"a", Variant(code)}, {"n", Variant(name)}});
    return Int("select record from asset where code=:a", {{"a", Variant(code)}});
  }
  int Rows(int32_t asset) { return Int("select count(*) from cgacalc where assrecno=:a", {{"a", Variant(asset)}}); }
  // An entry with zero amounts whose first interval runs from 1 April 2024 to 31 March 2025.
  // LandBuilding is set before SetCgaIntervals because the labels of intervals 6 to 10 depend on
  // it.
  TCgaEntry Entry(int32_t asset, bool landBuilding) {
    TCgaEntry e;
    e.Asset = asset;
    e.LandBuilding = landBuilding;
    e.Date1 = D(2024, 4, 1);
    e.Date2 = D(2025, 3, 31);
    SetCgaIntervals(e);
    return e;
  }
  int32_t Building = 0, Machine = 0;
};

// The default entry is not land and building, so N is 5. Interval 1 claims 1000 x 80 % = 800 and
// sets the baseline at 80. Interval 2 then differs by 60 - 80 = -20 points, and 1000 x -20 % / 5
// gives -40; interval 3 differs by -10 points and gives -20.
TEST(CgaRules, TheThreeIntervalVectorToTheSen) {
  TCgaEntry e;
  e.Intervals[0].Intaxin = 1000;
  e.Intervals[0].Pe = 80;
  e.Intervals[1].Pe = 60;
  e.Intervals[2].Pe = 70;
  RecalcCga(e);
  // The letters stand for the claimed tax (C), tax to be adjusted (A), baseline (B), adjustment
  // percentage (G) and amount (M), in the order in which the expected rows list them.
  struct Row {
    double C, A, B, G, M;
  };
  const Row expected[] = {{800, 0, 80, 0, 0}, {0, 1000, 80, -20, -40}, {0, 1000, 80, -10, -20}};
  for (size_t b = 0; b < 3; ++b) {
    const TCgaInterval& v = e.Intervals[b];
    EXPECT_DOUBLE_EQ(v.Intaxcl, expected[b].C) << b + 1;
    EXPECT_DOUBLE_EQ(v.Intaxadj, expected[b].A) << b + 1;
    EXPECT_DOUBLE_EQ(v.Cgabase, expected[b].B) << b + 1;
    EXPECT_DOUBLE_EQ(v.Cgaprct, expected[b].G) << b + 1;
    EXPECT_DOUBLE_EQ(v.Cgaamt, expected[b].M) << b + 1;
  }
  EXPECT_DOUBLE_EQ(CgaTotals(e).Intaxcl, 800);
  // Intervals 4 and 5 at 0 % adjust 80 % of the 1000.00 over 5 intervals each: -160.00.
  EXPECT_DOUBLE_EQ(e.Intervals[3].Cgaamt, -160);
  // The sum over intervals 2 to 5: -40 - 20 - 160 - 160.
  EXPECT_DOUBLE_EQ(CgaTotals(e).Cgaamt, -380);
  // No input tax before an interval from the third on: baseline 0, the whole PE adjusts nothing.
  TCgaEntry none;
  none.Intervals[0].Pe = 50;
  none.Intervals[2].Pe = 70;
  RecalcCga(none);
  EXPECT_DOUBLE_EQ(none.Intervals[2].Cgabase, 0);
  EXPECT_DOUBLE_EQ(none.Intervals[2].Cgaprct, 70);
  EXPECT_DOUBLE_EQ(none.Intervals[2].Cgaamt, 0);
  // Intervals 6 to 10 of an asset that is not land and building stay 0 whatever is typed.
  TCgaEntry other;
  // Index 6 is interval 7, the second one beyond the five of an ordinary asset.
  other.Intervals[6].Intaxin = 500;
  other.Intervals[6].Pe = 90;
  RecalcCga(other);
  EXPECT_DOUBLE_EQ(other.Intervals[6].Intaxcl, 0);
  other.LandBuilding = true;
  RecalcCga(other);
  // Setting the flag is enough to bring the interval in: 500 x 90 % = 450. The first recalculation
  // zeroed the derived values but left the typed ones, or there would be nothing to compute from
  // here.
  EXPECT_DOUBLE_EQ(other.Intervals[6].Intaxcl, 450);
}

TEST(CgaRules, IntervalsDatesLabelsAndChecks) {
  EXPECT_EQ(CgaIntervalCount(true), 10);
  EXPECT_EQ(CgaIntervalCount(false), 5);
  EXPECT_TRUE(IsLandAndBuildingType("L"));
  EXPECT_TRUE(IsLandAndBuildingType("B"));
  EXPECT_FALSE(IsLandAndBuildingType("D"));
  EXPECT_FALSE(IsLandAndBuildingType("O"));
  EXPECT_FALSE(IsLandAndBuildingType(""));
  TCgaEntry e;
  e.Date1 = D(2024, 4, 1);
  e.Date2 = D(2025, 3, 31);
  SetCgaIntervals(e);
  EXPECT_EQ(e.Intervals[0].Words, "(04/24 - 03/25)");
  EXPECT_EQ(e.Intervals[1].Date1, D(2025, 4, 1));
  EXPECT_EQ(e.Intervals[1].Date2, D(2026, 3, 31));
  // Interval 6 gets no label while the flag is off. SetCgaIntervals has to run again after the
  // flag changes, as it does below.
  EXPECT_EQ(e.Intervals[5].Words, "");
  e.LandBuilding = true;
  SetCgaIntervals(e);
  // Interval 10 starts nine years after the first: April 2024 becomes April 2033.
  EXPECT_EQ(e.Intervals[9].Words, "(04/33 - 03/34)");
  // A first interval ending on 29 February.
  e.Date1 = D(2023, 3, 1);
  e.Date2 = D(2024, 2, 29);
  SetCgaIntervals(e);
  EXPECT_EQ(e.Intervals[1].Date1, D(2024, 3, 1));
  // 2025 has no 29 February, so the interval ends on the 28th and still joins up with a next one
  // starting on 1 March.
  EXPECT_EQ(e.Intervals[1].Date2, D(2025, 2, 28));
  EXPECT_EQ(CgaValueMessage(100.01, true), SCgaOver100);
  // The limit itself is allowed, and the next check shows that an amount has no upper limit.
  EXPECT_EQ(CgaValueMessage(100, true), "");
  EXPECT_EQ(CgaValueMessage(100.01, false), "");
  EXPECT_EQ(CgaValueMessage(-0.01, false), SCgaNegative);
}

// Goes through the stored side of one asset: first save, repeated save, code checks, load and
// delete. The row counts show that a save writes N rows, not always ten, and that saving again
// does not add to them.
TEST_F(Cga, SavesNRowsOnceAndRefusesADuplicate) {
  TCgaEntry building = Entry(Building, true);
  building.Intervals[0].Intaxin = 600;
  building.Intervals[0].Pe = 100;
  RecalcCga(building);
  SaveCga(building);
  EXPECT_EQ(Rows(Building), 10);
  // The column name is quoted because interval is a reserved word in SQL.
  EXPECT_EQ(Text("select intwords from cgacalc where assrecno=:a and \"interval\"=10", {{"a", Variant(Building)}}),
            "(04/33 - 03/34)");
  EXPECT_EQ(Sum("select intaxcl from cgacalc where assrecno=:a and \"interval\"=1", {{"a", Variant(Building)}}),
            Currency::FromInt(600));
  // Saved again: replaced, not added to.
  SaveCga(building);
  EXPECT_EQ(Rows(Building), 10);
  SaveCga(Entry(Machine, false));
  EXPECT_EQ(Rows(Machine), 5);
  // The codes: blank, unknown, an asset that already has rows (adding only).
  EXPECT_EQ(CgaCodeMessage("", true), SGstSubFieldBlank);
  EXPECT_EQ(CgaCodeMessage("NONE", true), SCgaCodeInvalid);
  EXPECT_EQ(CgaCodeMessage("BLD01", true), SCgaDuplicate);
  EXPECT_EQ(CgaCodeMessage("BLD01", false), "");
  // A code with a quote is a value, never SQL.
  EXPECT_EQ(CgaCodeMessage("X' or '1'='1", true), SCgaCodeInvalid);
  // The date passed matters for an asset without rows; this one has rows, so its stored values are
  // expected back.
  const TCgaEntry loaded = LoadCga(Building, D(2024, 1, 1));
  EXPECT_EQ(loaded.Code, "BLD01");
  EXPECT_TRUE(loaded.LandBuilding);
  EXPECT_DOUBLE_EQ(loaded.Intervals[0].Intaxcl, 600);
  DeleteCga(Building);
  EXPECT_EQ(Rows(Building), 0);
}

TEST_F(Cga, ASaveKilledHalfwayLeavesTheOldRowsWhole) {
  TCgaEntry e = Entry(Building, true);
  // Ten intervals of 100 store a total of 1000, a figure that would show a partly replaced set of
  // rows.
  for (TCgaInterval& v : e.Intervals) v.Intaxin = 100;
  RecalcCga(e);
  SaveCga(e);
  const Currency before = Sum("select sum(intaxin) from cgacalc where assrecno=:a", {{"a", Variant(Building)}});
  {
    // The children run without the parent's test settings.
    TProbeProcess other({"/usr/bin/env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u",
                         "GTEST_OUTPUT", "-u", "GTEST_FILTER", TB_GAF_PROBE, Company().DataDir(),
                         Company().ProgramDir(), "cga", "BLD01"});
    // Waiting for this line puts the kill after the other process has announced its save. Without
    // the wait it could die before reaching the save, and the test would prove nothing.
    EXPECT_EQ(other.ReadLine(), "saving");
    other.Kill();
  }
  // The count shows that no row was lost or added, and the sum that the amounts are still the old
  // ones; either check alone could miss a mixture of old and new rows.
  EXPECT_EQ(Rows(Building), 10);
  EXPECT_EQ(Sum("select sum(intaxin) from cgacalc where assrecno=:a", {{"a", Variant(Building)}}), before);
  // A save that runs to its end changes them.
  SaveCga(LoadCga(Building, D(2024, 1, 1)));
  EXPECT_EQ(Rows(Building), 10);
}

// Follows one form through three additions without reopening it. The checks run as the focus
// leaves a field, so the test types into a field and then moves on before it looks at the result.
TEST_F(Cga, TheFormAddsTwoAssetsAndRefusesAPercentageOver100) {
  ProgramDate = D(2024, 4, 1);
  auto form = TForm::Create<TfrmCgacalcd>();
  form->SetTag(code::CapitalGoodsAdjustmentsAdd);
  form->Show();
  EXPECT_EQ(form->Caption(), "Adding Capital Goods Adjustment Data (Count: 1)");
  Ui().Type(form->edtCode, "MAC01");
  Ui().Focus(form->datDate1);
  EXPECT_EQ(form->staSname.Caption(), "Lathe");
  // A machine has five intervals, so the sixth cannot be typed into once the code is known.
  EXPECT_TRUE(form->Intaxin(6).ReadOnly());
  form->datDate2.SetDate(D(2025, 3, 31));
  Ui().Focus(form->Intaxin(1));
  Ui().Type(form->Intaxin(1), "1,000");
  Ui().Focus(form->Pe(1));
  // The text is put into the amount format as the field is left: "1,000" becomes "1,000.00".
  EXPECT_EQ(form->Intaxin(1).Text(), "1,000.00");
  Ui().Type(form->Pe(1), "100.01");
  Ui().Focus(form->Pe(2));
  EXPECT_EQ(form->Pe(1).Hint(), SCgaOver100);
  // One wrong field is enough to block the save; its message is kept as the hint of that field.
  EXPECT_FALSE(form->cmdOK.Enabled());
  form->Pe(1).SetText("80");
  // The focus goes into the field and out again, because SetText alone does not run the check that
  // clears the error.
  Ui().Focus(form->Pe(1));
  Ui().Focus(form->Pe(2));
  EXPECT_TRUE(form->cmdOK.Enabled());
  EXPECT_TRUE(form->RecalcPending());
  // OK is clicked while a recalculation is still pending. The 800 found below (1000 x 80 %) shows
  // that the save works out the derived values first, although the recalculation button was never
  // used.
  form->cmdOKClick();
  EXPECT_EQ(Rows(Machine), 5);
  EXPECT_EQ(Sum("select intaxcl from cgacalc where assrecno=:a and \"interval\"=1", {{"a", Variant(Machine)}}),
            Currency::FromInt(800));
  EXPECT_EQ(form->Caption(), "Adding Capital Goods Adjustment Data (Count: 2)");
  // The same asset again is a duplicate.
  Ui().Type(form->edtCode, "MAC01");
  Ui().Focus(form->datDate1);
  EXPECT_EQ(form->edtCode.Hint(), SCgaDuplicate);
  form->edtCode.SetText("BLD01");
  Ui().Focus(form->edtCode);
  Ui().Focus(form->datDate1);
  // With the building's code accepted, the same form opens intervals 6 to 10 again.
  EXPECT_FALSE(form->Intaxin(6).ReadOnly());
  form->cmdOKClick();
  EXPECT_EQ(Rows(Building), 10);
  EXPECT_EQ(form->Caption(), "Adding Capital Goods Adjustment Data (Count: 3)");
  form->Hide();
}

TEST_F(Cga, TheListShowsAssetsWithRowsAndDeletesOneWhole) {
  SaveCga(Entry(Building, true));
  SaveCga(Entry(Machine, false));
  Run("update mnpsmain set modules='_4000920_' where record=:r", {{"r", Variant(CurrentUserRecord)}});
  auto list = TForm::Create<TfrmCgacalc>();
  list->SetTag(code::CapitalGoodsAdjustmentCgaDataManage);
  list->Show();
  EXPECT_EQ(list->Caption(), "Manage Capital Goods Adjustment (CGA) Data");
  EXPECT_EQ(list->CurrentKey(), Building);  // BLD01 before MAC01
  // The answer is prepared beforehand, because DeleteCurrent asks its question before it returns.
  Ui().Answer(TModalResult::Yes);
  list->DeleteCurrent();
  EXPECT_EQ(Ui().LastMessage().Text, SCgaDelete);
  EXPECT_EQ(Rows(Building), 0);
  EXPECT_EQ(Rows(Machine), 5);
  // With the first asset gone the list stands on the remaining one. The current key is an asset
  // record, so one delete takes the ten rows of the building together.
  EXPECT_EQ(list->CurrentKey(), Machine);
  list->Hide();
}

TEST_F(Cga, TheDisplayedAssetWalksTheListWithItsNavigator) {
  SaveCga(Entry(Building, true));
  SaveCga(Entry(Machine, false));
  Run("update mnpsmain set modules=:m where record=:r",
      {{"m", Variant("_" + std::to_string(code::CapitalGoodsAdjustmentsDisplay) + "_")},
       {"r", Variant(CurrentUserRecord)}});
  auto list = TForm::Create<TfrmCgacalc>();
  list->SetTag(code::CapitalGoodsAdjustmentCgaDataManage);
  list->Show();
  // The expectations inside the handler count only if it runs; without this flag the test would
  // pass even if the form never opened.
  bool shown = false;
  // Registered before OpenDetail, which shows the form modally: the handler does its work while
  // that call is still running, and Close lets it return.
  Ui().OnModal("frmCgacalcd", [&](TForm& f) {
    auto& form = dynamic_cast<TfrmCgacalcd&>(f);
    shown = true;
    EXPECT_EQ(form.Caption(), "Displaying Capital Goods Adjustment Data");
    ASSERT_TRUE(form.dbNav.Visible());
    EXPECT_EQ(form.edtCode.Text(), "BLD01");
    // BLD01 comes before MAC01 in the list, so Next and Prior go there and back, and the form has
    // to load the asset again at each move.
    form.dbNav.UserClickButton(TNavigateBtn::Next);
    EXPECT_EQ(form.edtCode.Text(), "MAC01");
    EXPECT_EQ(form.staSname.Caption(), "Lathe");
    form.dbNav.UserClickButton(TNavigateBtn::Prior);
    EXPECT_EQ(form.edtCode.Text(), "BLD01");
    form.Close();
  });
  list->OpenDetail(TEntryMode::Display);
  EXPECT_TRUE(shown);
  list->Hide();
}

// Two workstations on one company open the same asset's CGA for change: this one types the input
// tax of interval 1; the other one (a real second process) runs the statement and commits; then
// this one saves.
TEST_F(Cga, AnAdjustmentChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's ("#": the machine's record)
    const char* Message;  // "" for none: saved
    int Intaxin1, Pe2;    // as stored after the save
  } cases[] = {
      {"an interval", "update cgacalc set pe=50 where assrecno=# and \"interval\"=2", SRecordChangedElsewhere, 0,
       50},
      {"deleted", "delete from cgacalc where assrecno=#", SRecordDeletedElsewhere, 0, 0},
      {"another asset's", "update cgacalc set pe=50 where assrecno<>#", "", 500, 0},
  };
  ProgramDate = D(2024, 4, 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Run("delete from cgacalc");
    SaveCga(Entry(Machine, false));
    // Gives the third case rows to change; without them its update would affect nothing.
    SaveCga(Entry(Building, true));
    // The messages are compared as a whole list below, so those of the previous case have to go.
    Ui().ClearMessages();
    auto form = TForm::Create<TfrmCgacalcd>(Machine);
    form->SetTag(code::CapitalGoodsAdjustmentsChange);
    form->Show();
    ASSERT_EQ(form->edtCode.Text(), "MAC01");
    Ui().Focus(form->Intaxin(1));
    Ui().Type(form->Intaxin(1), "500");
    Ui().Focus(form->Pe(1));
    std::string sql = c.Sql;
    // Replaces the first "#" only; each statement has exactly one.
    sql.replace(sql.find('#'), 1, std::to_string(Machine));
    // The order makes the conflict: the form has already loaded its rows and holds a typed amount,
    // and it has not saved yet.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    ASSERT_TRUE(form->cmdOK.Enabled());
    form->cmdOKClick();
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    const TSqlArgs machine = {{"a", Variant(Machine)}};
    EXPECT_EQ(Sum("select intaxin from cgacalc where assrecno=:a and \"interval\"=1", machine),
              Currency::FromInt(c.Intaxin1));
    EXPECT_EQ(Sum("select pe from cgacalc where assrecno=:a and \"interval\"=2", machine), Currency::FromInt(c.Pe2));
    if (message == SRecordChangedElsewhere) {
      // After the refusal the form shows the other workstation's 50.00, and the 500 typed here is
      // gone, so the user starts again from the stored state.
      EXPECT_EQ(form->Pe(2).Text(), "50.00") << "the adjustment as stored";
      EXPECT_EQ(form->Intaxin(1).Text(), "0.00");
      EXPECT_FALSE(form->FieldsChanged());
    }
    // The form may still be open after OK, and the changed mark is dropped before hiding it so
    // that no edit counts as unsaved.
    if (form->Visible()) {
      form->SetFieldsChanged(false);
      form->Hide();
    }
  }
}

}  // namespace
}  // namespace tb
