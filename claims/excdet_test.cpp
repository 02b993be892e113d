// The expense-claim form and its line form on a real company, driven through the scripted front
// end: the lines against the employee's limit (amount, date, account), the save of a claim with
// a drawn number, a claim without lines, and a change that keeps the lines' approvals.
#include "claims/excdet.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/forms/testing/nextentry.h"
#include "app/helpers/modulecodes.h"
#include "claims/excdet2.h"
#include "claims/exlimitrules.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

using testing::Cents;

// Fixture over a test company in which the forms are driven the way a user would, through focus
// changes, clicks and typed text. The helpers leave the returned forms open, so a test can read
// captions, hints and table rows between steps.
class ExcdetTest : public testing::TClaimWorldTest {
 protected:
  void SetUp() override {
    TClaimWorldTest::SetUp();
    // GST is on, so the line form shows its GST amount and tax code fields in these tests.
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::GstLockOn] = Variant(false);
    // The next number is set to 1 with prefix EX and a width of 4, so the first draw gives EX0001.
    // Tests that save a claim under that number rely on this collision.
    Company().Exec("update prefer set autoassignonly=False, exprefix='EX', nextexno=1, exlpad=4, defpaybank=" +
                   std::to_string(bank_));
  }
  // Record 0 stands for a new claim. The record and the tag are set before Show, so the form
  // already knows its claim and mode when it first appears.
  std::unique_ptr<TfrmExcdet> Open(int32_t code, int32_t record = 0) {
    auto f = TForm::Create<TfrmExcdet>();
    f->ClaimRecord = record;
    f->SetTag(code);
    f->Show();
    return f;
  }
  // The line form keeps a reference to the claim form passed here, so it must be destroyed first.
  // Tests get this by declaring it after the claim form, or by resetting it earlier.
  std::unique_ptr<TfrmExcdet2> OpenLine(TfrmExcdet& claim, int32_t code) {
    auto f = TForm::Create<TfrmExcdet2>(claim);
    f->SetTag(code);
    f->Show();
    return f;
  }
  // Focus goes into the field first, so that moving to the next control really leaves it. The
  // tests read a field's hint straight after this, since leaving is what brings its check up to
  // date.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  // An empty transaction number leaves the claim to draw one at save, while a typed one is checked
  // against the employee's other claims as the field is left.
  void Header(TfrmExcdet& f, const char* eno, const char* tranno) {
    f.edtEmpcode.SetText(eno);
    Leave(f.edtEmpcode, f.edtTranno);
    f.edtTranno.SetText(tranno);
    Leave(f.edtTranno, f.edtSdesc);
    f.edtSdesc.SetText("Trip to Penang");
    Leave(f.edtSdesc, f.edtPayglcode);
  }
  // Types the line's account, date and amount, leaving each field.
  void Line(TfrmExcdet2& l, const char* glcode, const std::string& date, const char* amt) {
    l.edtGlcode.SetText(glcode);
    Leave(l.edtGlcode, l.datTrandate);
    l.datTrandate.SetDate(Day(date));
    Leave(l.datTrandate, l.edtAmt);
    l.edtAmt.SetText(amt);
    Leave(l.edtAmt, l.edtGlcode);
  }
};

// The limit is 500.00 and 450.00 is already claimed by another claim, so 50.00 remains. The cases
// step just past one rule at a time: the amount by a cent, the date by a day, then an account with
// no limit.
TEST_F(ExcdetTest, ALineKeepsToTheLimitItsRangeAndItsAccount) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(45000));
  auto f = Open(code::ExpenseClaimsAdd);
  Header(*f, "E001", "");
  auto l = OpenLine(*f, code::ExpenseClaimLinesAdd);
  EXPECT_EQ(l->Caption(), "Adding Expense Claim Details (Count: 1)");
  struct Case {
    const char* glcode;
    const char* date;
    const char* amt;
    TControl* field;
    std::string hint;
  } cases[] = {
      {"09100", "2026-03-01", "50.00", &l->edtAmt, ""},
      {"09100", "2026-03-01", "50.01", &l->edtAmt, SOverLimit},
      {"09100", "2026-07-01", "10.00", &l->datTrandate, SDateOutsideLimit},
      {"09200", "2026-03-01", "10.00", &l->edtGlcode, SNoLimitForCode},
  };
  // One line form serves the whole table, so a case must also clear the hint left by an earlier
  // one. The closing valid line after the loop proves that OK is enabled again.
  for (const Case& c : cases) {
    Line(*l, c.glcode, c.date, c.amt);
    EXPECT_EQ(c.field->Hint(), c.hint) << c.glcode << " " << c.date << " " << c.amt;
  }
  Line(*l, "09100", "2026-03-01", "50.00");
  ASSERT_TRUE(l->cmdOK.Enabled());
  Ui().Click(l->cmdOK);  // no tax code: stored as -1
  EXPECT_EQ(l->Caption(), "Adding Expense Claim Details (Count: 2)");
  l->Close();
  // The line's OK has added it to the claim form's own lines. The tables get it with the claim's
  // OK below.
  ASSERT_EQ(f->Lines().RecordCount(), 1);
  Ui().Click(f->cmdOK);
  // The number drawn skips the one the employee already used.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SClaimNumberAssigned});
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim where tranno='EX0002'"), "1");
  EXPECT_EQ(Company().Scalar("select taxrecno from exclaim2 where amt=50"), "-1");
  EXPECT_EQ(Company().Scalar("select amt from exclaim where tranno='EX0002'"), "50");
  EXPECT_EQ(f->Caption(), "Adding Expense Claims (Count: 2)");
  // After the save the form has moved on to a fresh claim, so the saved line must not carry over
  // into it.
  EXPECT_EQ(f->Lines().RecordCount(), 0);
}

// The next line after a save starts as the first did, also when saved by Save's key from a later
// field: its blank account is marked, but not named under the form.
TEST_F(ExcdetTest, TheNextNewLineAfterASaveLooksLikeTheFirst) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  auto f = Open(code::ExpenseClaimsAdd);
  Header(*f, "E001", "");
  auto l = OpenLine(*f, code::ExpenseClaimLinesAdd);
  Line(*l, "09100", "2026-03-01", "50.00");
  const int height = l->ClientHeight();
  // The height taken before the save is handed over for comparison: if the blank account were
  // named under the form, the form would grow.
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*l, l->cmdOK, l->edtAmt, l->edtGlcode,
                                                  "Adding Expense Claim Details (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(l->IsMarked(l->edtGlcode));
  l->Close();
  EXPECT_EQ(f->Lines().RecordCount(), 1);
  // The claim itself is not saved in this test, so its changed flag is cleared before the form
  // goes away.
  f->SetFieldsChanged(false);
}

// The employee has 350.00 on one claim and 100.00 on this one. The sum of saved lines therefore
// includes the very line being changed, and its old amount has to come out before the new one is
// tested.
TEST_F(ExcdetTest, ChangingASavedLineCountsItsNewAmountInsteadOfItsOld) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(35000));
  const int32_t mine = Claim(emp1_, "EX0002", travel_, "2026-02-02", Cents(10000));
  // The stamps are written straight to the table because the line form has no control for them.
  // Finding the 7 again after the save shows that it travelled through load, edit and store.
  Company().Exec("update exclaim2 set verifiedrecno=7, approvedrecno=7 where exrecno=" + std::to_string(mine));
  auto f = Open(code::ExpenseClaimsChange, mine);
  EXPECT_EQ(f->Caption(), "Changing Expense Claims");
  auto l = OpenLine(*f, code::ExpenseClaimLinesChange);
  l->edtAmt.SetText("150.00");  // 450.00 - 100.00 + 150.00 = 500.00
  Leave(l->edtAmt, l->edtGlcode);
  EXPECT_EQ(l->edtAmt.Hint(), "");
  l->edtAmt.SetText("150.01");
  // 150.01 + 450.00 - 100.00 = 500.01, one cent over the limit.
  Leave(l->edtAmt, l->edtGlcode);
  EXPECT_EQ(l->edtAmt.Hint(), SOverLimit);
  l->edtAmt.SetText("150.00");
  Leave(l->edtAmt, l->edtGlcode);
  Ui().Click(l->cmdOK);
  l.reset();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Company().Scalar("select amt from exclaim where record=" + std::to_string(mine)), "150");
  // The line kept its record and its approvals.
  EXPECT_EQ(Company().Scalar("select approvedrecno from exclaim2 where exrecno=" + std::to_string(mine)), "7");
  EXPECT_EQ(Company().Scalar("select action from userlog where module='Changing Expense Claims'"), "CHANGE");
}

TEST_F(ExcdetTest, TheDisplayedLineWalksTheClaimsLinesWithItsNavigator) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  const int32_t claim = Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(12000));
  // A second line is added by SQL so that there is something to navigate to. It is inserted later
  // than the first and so follows it in record order.
  Company().Exec("insert into exclaim2 (exrecno, glrecno, trandate, \"desc\", amt, taxamt, taxrecno, verifiedrecno, "
                 "approvedrecno, epvrecno) values (" + std::to_string(claim) + ", " + std::to_string(travel_) +
                 ", '2026-02-03', 'Taxi home', 30.00, 0, -1, 0, 0, 0)");
  auto f = Open(code::ExpenseClaimsDisplay, claim);
  ASSERT_EQ(f->Lines().RecordCount(), 2);
  f->Lines().First();
  auto l = OpenLine(*f, code::ExpenseClaimLinesDisplay);
  EXPECT_EQ(l->Caption(), "Displaying Expense Claim Details");
  EXPECT_FALSE(l->cmdOK.Visible());
  EXPECT_EQ(l->cmdCancel.Caption(), "Close");
  ASSERT_TRUE(l->dbNav.Visible());
  EXPECT_EQ(l->memDesc.Text(), "Line");
  EXPECT_EQ(l->edtAmt.Value(), Cents(12000));
  // The move happens on the claim form's lines, and the line form must refill its controls from
  // the line it lands on, hence the checks on description, amount and date.
  l->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(l->memDesc.Text(), "Taxi home");
  EXPECT_EQ(l->edtAmt.Value(), Cents(3000));
  EXPECT_EQ(l->datTrandate.Date(), Day("2026-02-03"));
  l->dbNav.UserClickButton(TNavigateBtn::First);
  EXPECT_EQ(l->memDesc.Text(), "Line");
  l->Close();
  f->Close();
}

TEST_F(ExcdetTest, AChangedClaimKeepsTheLineEndsOfItsRemarksAndOfItsLinesDescription) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  const int32_t mine = Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(10000));
  auto f = Open(code::ExpenseClaimsChange, mine);
  // The blank before the line end and the line end itself are the point: any trimming or
  // conversion on the way to the table or back would change the text.
  f->memRemarks.SetText("Trip to Penang \r\n");
  auto l = OpenLine(*f, code::ExpenseClaimLinesChange);
  l->memDesc.SetText("Taxi both ways\r\n");
  Ui().Click(l->cmdOK);
  l.reset();
  Ui().Click(f->cmdOK);
  const std::string record = std::to_string(mine);
  EXPECT_EQ(Company().Scalar("select remarks from exclaim where record=" + record), "Trip to Penang \r\n");
  EXPECT_EQ(Company().Scalar("select \"desc\" from exclaim2 where exrecno=" + record), "Taxi both ways\r\n");
  // Opened again, the screen shows them as they were typed.
  f.reset();
  // Both forms are created anew, so the text compared below comes from the tables and not from
  // controls that still hold it.
  f = Open(code::ExpenseClaimsChange, mine);
  EXPECT_EQ(f->memRemarks.Text(), "Trip to Penang \r\n");
  l = OpenLine(*f, code::ExpenseClaimLinesChange);
  EXPECT_EQ(l->memDesc.Text(), "Taxi both ways\r\n");
}

TEST_F(ExcdetTest, AClaimWithoutLinesIsRefusedAndAnotherEmployeeMayReuseANumber) {
  Limit(emp2_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(1000));
  auto f = Open(code::ExpenseClaimsAdd);
  Header(*f, "E002", "EX0001");
  // EX0001 belongs to the first employee, and duplicates are looked up by employee and number
  // together, so the second employee gets no hint.
  EXPECT_EQ(f->edtTranno.Hint(), "");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SClaimWithoutDetails});
  // The one claim counted is the one set up at the start, so the refused save wrote no header.
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim"), "1");
  Header(*f, "E001", "EX0001");
  EXPECT_EQ(f->edtTranno.Hint(), SDuplicateClaim);
  f->SetFieldsChanged(false);
}

}  // namespace
}  // namespace tb::claims
