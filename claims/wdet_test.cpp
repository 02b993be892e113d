// The warranty data form on a real company, through the scripted front end: a new warranty's
// dates, the refusal of duplicate and out-of-range limits, a reference number held by another
// warranty, and the save of a warranty with its limits.
#include "claims/wdet.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/testing/billworld.h"
#include "claims/wdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {
namespace {

class WdetFormTest : public testing::TBillWorldTest {
 protected:
  void SetUp() override {
    TBillWorldTest::SetUp();
    std::string modules = "_";
    for (int32_t c : {code::WarrantyLimitsAdd, code::WarrantyLimitsChange, code::WarrantyLimitsDelete})
      modules += std::to_string(c) + "_";
    Company().Exec("update mnpsmain set modules='" + modules + "' where record=" + std::to_string(CurrentUserRecord));
  }
  std::unique_ptr<TfrmWdet> Open(int32_t tag, int32_t record = 0) {
    auto f = TForm::Create<TfrmWdet>();
    f->WarrantyRecord = record;
    f->SetTag(tag);
    f->Show();
    return f;
  }
  static void AddLimit(TfrmWdet& f, const std::string& code, TDateTime end) {
    f.AddLimit();
    f.edtStkcode2.SetText(code);
    f.datEnddate2.SetDate(end);
    f.LeaveEditor();
  }
  static void Finish(TfrmWdet& f) {
    f.SetFieldsChanged(false);
    f.Close();
  }
};

TEST_F(WdetFormTest, ANewWarrantyIsSavedWithItsLimitsOnlyWhenTheyAreRight) {
  auto f = Open(code::WarrantiesAdd);
  EXPECT_EQ(f->Caption(), "Adding Warranty Data (Count: 1)");
  const TWarrantyDates dates = NewWarrantyDates(Date());
  EXPECT_EQ(f->datPdate.Date(), dates.Purchase);
  EXPECT_EQ(f->datEnddate.Date(), dates.End);
  EXPECT_FALSE(f->cmdOK.Enabled());  // blank reference, codes, invoice and dealer
  // A limit entered before the warranty's own fields stays in the list; a wrong one is dropped.
  AddLimit(*f, "PUMP", dates.End);
  AddLimit(*f, "NOSUCH", dates.End);
  EXPECT_EQ(f->Limits().RecordCount(), 1);
  f->Limits().Delete();
  f->datPdate.SetDate(Day("2026-01-01"));
  f->datEnddate.SetDate(Day("2026-12-31"));
  f->edtWno.SetText("W100");
  f->edtArpcode.SetText("D001");
  EXPECT_EQ(f->staArpname.Caption(), "Ah Chong Trading");
  f->edtStkcode.SetText("PUMP");
  f->edtInvoice.SetText("INV9");
  f->edtDealer.SetText("Kedai Ah Seng");
  EXPECT_TRUE(f->CheckAllFields());

  AddLimit(*f, "PUMP", Day("2026-06-30"));
  AddLimit(*f, "PUMP", Day("2026-12-31"));
  EXPECT_EQ(f->Limits().RecordCount(), 2);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"One or more duplicate stock code errors encountered in warranty limits"});
  EXPECT_EQ(f->pgcPages.ActivePage(), &f->tabLimits);
  EXPECT_EQ(Company().RowCount("warranty"), 0);

  // The second limit moves to the valve and past the warranty's end: refused at once by its field,
  // then (written straight into the list) by Save, which marks the row.
  Ui().ClearMessages();
  f->Limits().Last();
  f->ChangeLimit();
  ASSERT_TRUE(f->EditorOpen());
  f->edtStkcode2.SetText("VALVE");
  f->datEnddate2.SetDate(Day("2027-01-31"));
  EXPECT_EQ(f->CheckEnddate2(),
            "Ending warranty limit date must be between the purchase date and ending warranty date, both inclusive");
  f->datEnddate2.SetDate(Day("2026-12-31"));
  f->LeaveEditor();
  f->Limits().Edit();
  f->Limits().FieldByName("enddate")->SetValue(Variant::FromDate(Day("2027-01-31")));
  f->Limits().Post();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"One or more out-of-range date errors encountered in warranty limits"});
  f->Limits().Last();
  EXPECT_TRUE(f->Limits().FieldByName("error")->AsBoolean());
  EXPECT_EQ(Company().RowCount("warranty"), 0);

  f->Limits().Edit();
  f->Limits().FieldByName("enddate")->SetValue(Variant::FromDate(Day("2026-12-31")));
  f->Limits().Post();
  Ui().ClearMessages();
  Ui().Click(f->cmdOK);
  EXPECT_TRUE(Ui().MessageTexts().empty());
  EXPECT_EQ(Company().Scalar("select count(*) from wperiod a join warranty b on (a.wrecno=b.record) where "
                             "b.wno='W100' and b.arprecno=" + std::to_string(debtor1_)),
            "2");
  EXPECT_EQ(f->Caption(), "Adding Warranty Data (Count: 2)");
  EXPECT_EQ(f->Limits().RecordCount(), 0);
  f->edtWno.SetText("W100");
  EXPECT_EQ(f->CheckWno(), "Duplicate warranty reference found");
  Finish(*f);
}

TEST_F(WdetFormTest, ChangeKeepsItsOwnNumberAndCanDropTheLastLimit) {
  const int32_t w = Warranty("W001", debtor1_);
  Warranty("W002", debtor2_);
  Company().Exec("update warranty set invoice='I1', dealer='D'");
  Period(w, pump_, "2", "45", "2026-12-31");
  auto f = Open(code::WarrantiesChange, w);
  EXPECT_EQ(f->Caption(), "Changing Warranty Data");
  EXPECT_EQ(f->edtArpcode.Text(), "D001");
  EXPECT_EQ(f->CheckWno(), "");
  f->edtWno.SetText("W002");
  EXPECT_EQ(f->CheckWno(), "Duplicate warranty reference found");
  f->edtWno.SetText("W001");
  f->MarkField(f->edtWno, f->CheckWno());
  ASSERT_EQ(f->Limits().RecordCount(), 1);
  Ui().Answer(TModalResult::Yes);
  f->DeleteLimit();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDeleteWarrantyLimit});
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Company().RowCount("wperiod"), 0);
  EXPECT_EQ(Company().RowCount("warranty"), 2);

  auto d = Open(code::WarrantiesDisplay, w);
  EXPECT_EQ(d->Caption(), "Displaying Warranty Data");
  EXPECT_FALSE(d->cmdOK.Visible());
  EXPECT_EQ(d->cmdCancel.Caption(), "Close");
  EXPECT_FALSE(d->cmdAdd.Enabled());
  d->Close();
}

}  // namespace
}  // namespace tb::claims
