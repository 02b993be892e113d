// The payroll mapping screens on a real company, through the scripted front end: a mapping
// without processing dates and one with overlapping dates are refused, a period's end month and
// total, the based-on code's rate flags, a second mapping of one employee and code, and the
// list's delete.
#include "claims/paymapd.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "claims/paymap.h"
#include "claims/paymapd2.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

// Gives each test a company with two codes and the right to use the mapping screens. The helpers
// show forms without a modal loop, so a test can go on driving them and reading their state.
class PaymapFormTest : public testing::TClaimWorldTest {
 protected:
  void SetUp() override {
    TClaimWorldTest::SetUp();
    // Module codes are stored between underscores: codes 1 and 2 would give "_1_2_". The base
    // SetUp must run first, as it provides the company these statements change.
    std::string modules = "_";
    for (int32_t c : {PaymapAdd, PaymapChange, PaymapDisplay, PaymapDelete}) modules += std::to_string(c) + "_";
    Company().Exec("update mnpsmain set modules='" + modules + "' where record=" + std::to_string(CurrentUserRecord));
    Company().Exec("insert into idcode (code, \"desc\", ums) values ('BASIC', 'Basic Pay', 'MTH')");
    Company().Exec("insert into idcode (code, \"desc\", ums) values ('OT', 'Overtime', 'HR')");
  }
  // Record and tag must be set before Show, because FirstShow reads both to choose the mode and
  // the mapping.
  std::unique_ptr<TfrmPaymapdet> Open(int32_t code, int32_t record = 0) {
    auto f = TForm::Create<TfrmPaymapdet>();
    f->MappingRecord = record;
    f->SetTag(code);
    f->Show();
    return f;
  }
  // Creates the period form directly, going past the mapping form's own OpenPeriod with its row
  // and access tests.
  std::unique_ptr<TfrmPaymapdet2> OpenPeriod(TfrmPaymapdet& mapping, int32_t code) {
    auto f = TForm::Create<TfrmPaymapdet2>(mapping);
    f->SetTag(code);
    f->Show();
    return f;
  }
  // A field's check runs when focus leaves it, so setting a value alone would not update hints,
  // captions or the OK button.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  // Adds a period from the start for the months through the period form.
  void AddPeriod(TfrmPaymapdet& mapping, const std::string& start, int months) {
    auto p = OpenPeriod(mapping, PaymapAdd);
    p->datStartdate.SetDate(Day(start));
    p->spnNomonth.SetValue(months);
    // The amounts are left as NewPeriod set them, so these defaults must be above zero for the
    // click to add a row.
    Leave(p->spnNomonth, p->edtUnitamt);
    Ui().Click(p->cmdOK);
    // Add mode keeps the form open after saving; clearing the flag lets it close without the
    // discard question.
    p->SetFieldsChanged(false);
    p->Close();
  }
  static void Finish(TfrmPaymapdet& f) {
    f.SetFieldsChanged(false);
    f.Close();
  }
};

TEST_F(PaymapFormTest, APeriodShowsItsEndMonthTotalAndRate) {
  auto f = Open(PaymapAdd);
  auto p = OpenPeriod(*f, PaymapAdd);
  EXPECT_EQ(p->Caption(), "Adding Processing Dates (Count: 1)");
  p->datStartdate.SetDate(Day("2024-01-31"));
  // The second month of a period starting on 31 January is February, and 2024 is a leap year, so
  // the day is cut back to 29.
  p->spnNomonth.SetValue(2);
  Leave(p->spnNomonth, p->edtUnitamt);
  EXPECT_EQ(p->staEnddate.Caption(), "29/02/2024");
  p->spnNomonth.SetValue(12);
  p->edtUnitamt.SetText("100");
  p->edtLastunitamt.SetText("50");
  Leave(p->edtLastunitamt, p->edtPaycode);
  // Eleven months at 100 plus the last one at 50.
  EXPECT_EQ(p->staTotal.Caption(), "1,150.00");
  p->edtUnitamt.SetText("0");
  Leave(p->edtUnitamt, p->edtLastunitamt);
  EXPECT_EQ(p->edtUnitamt.Hint(), "Amount must be more than 0.00");
  EXPECT_FALSE(p->cmdOK.Enabled());
  p->edtUnitamt.SetText("100");
  Leave(p->edtUnitamt, p->edtLastunitamt);
  // The first valid code ticks Daily by itself, as neither rate was chosen before.
  p->edtPaycode.SetText("OT");
  Leave(p->edtPaycode, p->chkComputeonly);
  EXPECT_TRUE(p->chkDaily.Checked());
  Ui().Click(p->chkHourly);  // ticking Hourly clears Daily
  EXPECT_TRUE(p->chkHourly.Checked());
  EXPECT_FALSE(p->chkDaily.Checked());
  p->edtPaycode.SetText("");
  Leave(p->edtPaycode, p->chkComputeonly);
  EXPECT_FALSE(p->chkDaily.Checked());
  EXPECT_FALSE(p->chkHourly.Checked());
  Ui().Click(p->cmdOK);
  // The row is in the mapping form's working copy; nothing has been written to the company's
  // tables.
  EXPECT_EQ(f->Periods().RecordCount(), 1);
  EXPECT_EQ(p->Caption(), "Adding Processing Dates (Count: 2)");
  p->SetFieldsChanged(false);
  p->Close();
  Finish(*f);
}

TEST_F(PaymapFormTest, AMappingNeedsSeparatePeriodsAndAnUnusedPair) {
  auto f = Open(PaymapAdd);
  EXPECT_EQ(f->Caption(), "Adding Employee/Payroll Mapping Data (Count: 1)");
  f->edtEmpcode.SetText("E001");
  Leave(f->edtEmpcode, f->edtPaycode);
  f->edtPaycode.SetText("BASIC");
  Leave(f->edtPaycode, f->edtEmpcode);
  EXPECT_EQ(f->staPayname.Caption(), "Basic Pay");
  EXPECT_EQ(f->staUms.Caption(), "MTH");
  // Employee and code are valid here, so the missing periods are the only ground for refusal.
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoProcessingDates});
  EXPECT_EQ(Company().RowCount("paymap"), 0);

  AddPeriod(*f, "2024-01-01", 12);
  // The first period shows 01/12/2024 as its end, yet its range still takes in 01/01/2025, twelve
  // months after its start. A second period from that day is refused, while one from 02/01/2025 is
  // accepted below.
  AddPeriod(*f, "2025-01-01", 12);
  Ui().ClearMessages();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Processing date 01/01/2025 is entered twice or is "
                                                          "within other processing date ranges"});
  EXPECT_EQ(Company().RowCount("paymap"), 0);
  EXPECT_EQ(Company().RowCount("paymap2"), 0);

  // The second period moves a day on: accepted.
  f->Periods().Last();
  auto p = OpenPeriod(*f, PaymapChange);
  EXPECT_EQ(p->Caption(), "Changing Processing Dates");
  p->datStartdate.SetDate(Day("2025-01-02"));
  Ui().Click(p->cmdOK);
  Ui().ClearMessages();
  Ui().Click(f->cmdOK);
  EXPECT_TRUE(Ui().MessageTexts().empty());
  EXPECT_EQ(Company().RowCount("paymap"), 1);
  EXPECT_EQ(Company().Scalar("select count(*) from paymap2 a join paymap b on (a.maprecno=b.record) where "
                             "b.emprecno=" + std::to_string(emp1_)),
            "2");
  EXPECT_EQ(f->Caption(), "Adding Employee/Payroll Mapping Data (Count: 2)");
  // After the save the form is ready for another mapping, with an empty copy and the count in the
  // caption raised.
  EXPECT_EQ(f->Periods().RecordCount(), 0);

  // The same employee and code again.
  f->edtEmpcode.SetText("E001");
  Leave(f->edtEmpcode, f->edtPaycode);
  f->edtPaycode.SetText("BASIC");
  Leave(f->edtPaycode, f->edtEmpcode);
  // The mark lands on the code because it was the field checked last, and it disables OK.
  EXPECT_EQ(f->edtPaycode.Hint(), SDuplicateMapping);
  EXPECT_FALSE(f->cmdOK.Enabled());
  Finish(*f);

  // Change keeps its own pair; the list deletes the mapping.
  const int32_t rec = std::stoi(Company().Scalar("select record from paymap"));
  auto c = Open(PaymapChange, rec);
  EXPECT_EQ(c->Caption(), "Changing Employee/Payroll Mapping Data");
  // The stored pair is this mapping's own, so it is not reported as a duplicate.
  EXPECT_EQ(c->CheckPaycode(), "");
  EXPECT_EQ(c->Periods().RecordCount(), 2);
  Finish(*c);
  auto d = Open(PaymapDisplay, rec);
  EXPECT_EQ(d->Caption(), "Displaying Employee/Payroll Mapping Data");
  EXPECT_FALSE(d->cmdOK.Visible());
  EXPECT_TRUE(d->cmdDisplay.Visible());
  auto p2 = OpenPeriod(*d, PaymapDisplay);
  EXPECT_EQ(p2->Caption(), "Displaying Processing Dates");
  // The periods are read in start date order, so the form opens on the 2024 one.
  EXPECT_EQ(p2->staEnddate.Caption(), "01/12/2024");
  // Its navigator walks the mapping's periods: each move shows the period it stands on.
  ASSERT_TRUE(p2->dbNav.Visible());
  p2->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(p2->datStartdate.Date(), Day("2025-01-02"));
  EXPECT_EQ(p2->staEnddate.Caption(), "02/12/2025");
  p2->dbNav.UserClickButton(TNavigateBtn::First);
  EXPECT_EQ(p2->staEnddate.Caption(), "01/12/2024");
  p2->Close();
  d->Close();
  auto list = TForm::Create<TfrmPaymap>();
  list->Show();
  Ui().ClearMessages();
  // The answer is queued before the delete, which asks its question during the call.
  Ui().Answer(TModalResult::Yes);
  list->DeleteCurrent();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDeletePayrollMapping});
  EXPECT_EQ(Company().RowCount("paymap"), 0);
  list->Close();
}

}  // namespace
}  // namespace tb::claims
