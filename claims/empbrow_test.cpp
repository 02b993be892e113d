// The employee list and the income/deduction code list on a real company, driven through the
// scripted front end: an employee added through its list is offered by the expense-limit and
// claim forms; a duplicate number is refused; an employee in use is kept; the display navigator
// walks the list; the income/deduction codes are added, changed and deleted through theirs.
#include "claims/empbrow.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/empdet.h"
#include "claims/excdet.h"
#include "claims/exlimitd.h"
#include "claims/iddet.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

using testing::Cents;

class EmpbrowTest : public testing::TClaimWorldTest {
 protected:
  // The base set-up comes first because it makes the company that is updated here. The loop leaves
  // an underscore on both sides of each code: codes 12 and 7 would give "_12_7_".
  void SetUp() override {
    TClaimWorldTest::SetUp();
    std::string modules = "_";
    for (int32_t c : {code::EmployeeDataManage, code::IncomeAndDeductionCodesManage, code::ExpenseLimitsAdd,
                      code::ExpenseClaimsAdd})
      modules += std::to_string(c) + "_";
    Company().Exec("update mnpsmain set modules='" + modules + "' where record=" + std::to_string(CurrentUserRecord));
  }
  // Setting the text alone does not leave the field, so focus is put on it and then moved on,
  // which runs the checks tied to leaving it.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
};

TEST_F(EmpbrowTest, AnEmployeeAddedThroughItsListIsOfferedByTheLimitAndClaimForms) {
  auto f = TForm::Create<TfrmEmpbrow>();
  f->SetTag(code::EmployeeDataManage);
  f->Show();
  EXPECT_EQ(f->Caption(), "Manage Employee Data");
  // The claim world starts with two employees, E001 and E002.
  EXPECT_EQ(f->grdList.RowCount(), 2);
  for (TButton* b : {&f->cmdAdd, &f->cmdChange, &f->cmdDisplay, &f->cmdDelete}) EXPECT_TRUE(b->Visible()) << b->Name();
  // The handler has to be registered before the click, because the click runs the modal form to
  // its end before it returns.
  Ui().OnModal("frmEmpdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmEmpdet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Employee Data (Count: 1)");
    EXPECT_FALSE(d.cmdOK.Enabled()) << "a blank number";
    // E001 is already taken, so leaving the field must mark it as a duplicate.
    d.edtEno.SetText("E001");
    Leave(d.edtEno, d.edtEname);
    EXPECT_EQ(d.edtEno.Hint(), SDuplicateCode);
    // Typed in lower case on purpose: the edit turns it into E003, which is what the queries below
    // look for.
    d.edtEno.SetText("e003");
    Leave(d.edtEno, d.edtEname);
    d.edtEname.SetText("Muthu Samy");
    Leave(d.edtEname, d.edtEposition);
    d.edtEposition.SetText("Driver");
    d.datEjoin.SetDate(Day("2026-02-01"));
    ASSERT_TRUE(d.cmdOK.Enabled());
    Ui().Click(d.cmdOK);
    // OK saves the row but keeps the form open for the next employee, with the count raised and
    // the number blank. The test therefore has to end it with Cancel, after dropping the changed
    // flag.
    EXPECT_EQ(d.Caption(), "Adding Employee Data (Count: 2)");
    EXPECT_EQ(d.edtEno.Text(), "");
    d.SetFieldsChanged(false);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  // An empty list proves that neither the save nor the Cancel brought up a message.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Company().Scalar("select ename || '/' || eposition from employee where eno='E003'"), "Muthu Samy/Driver");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Add Employee Data'"), "E003");
  EXPECT_EQ(f->grdList.RowCount(), 3);
  EXPECT_EQ(f->ListQuery().FieldByName("eno")->AsString(), "E003") << "the list stands on the new employee";
  f->Close();

  // The expense-limit and claim forms find the new employee by its number.
  {
    auto limit = TForm::Create<TfrmExlimitdet>();
    limit->SetTag(code::ExpenseLimitsAdd);
    limit->Show();
    limit->edtEmpcode.SetText("E003");
    // Leaving the employee field is what fills in the name beside it, so the caption can be
    // checked only after this.
    Leave(limit->edtEmpcode, limit->edtGlcode);
    EXPECT_FALSE(limit->IsMarked(limit->edtEmpcode)) << limit->edtEmpcode.Hint();
    EXPECT_EQ(limit->staEmpname.Caption(), "Muthu Samy");
    limit->SetFieldsChanged(false);
    limit->Close();
  }
  {
    auto claim = TForm::Create<TfrmExcdet>();
    claim->SetTag(code::ExpenseClaimsAdd);
    claim->Show();
    claim->edtEmpcode.SetText("E003");
    Leave(claim->edtEmpcode, claim->edtTranno);
    EXPECT_EQ(claim->CheckEmpcode(), "");
    EXPECT_EQ(claim->staEmpname.Caption(), "Muthu Samy");
    claim->SetFieldsChanged(false);
    claim->Close();
  }
}

TEST_F(EmpbrowTest, ChangeKeepsTheNumberDisplayWalksTheListAndAnEmployeeInUseIsKept) {
  // This limit puts E001 in use, which the refused delete further down depends on; E002 is left
  // unused so that it can be deleted.
  Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  auto f = TForm::Create<TfrmEmpbrow>();
  f->Show();
  // Change, Display and Delete act on the row the list stands on, so the test places the list
  // before each click.
  ASSERT_TRUE(f->ListQuery().Locate("eno", Variant("E002"), {}));
  Ui().OnModal("frmEmpdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmEmpdet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Employee Data");
    // The uniqueness check must leave out the record being changed, or no employee could be saved
    // under an unchanged number.
    EXPECT_TRUE(d.cmdOK.Enabled()) << "its own number is no duplicate";
    EXPECT_FALSE(d.dbNav.Visible());
    d.edtEname.SetText("Siti Aminah Binti Ali");
    Ui().Click(d.cmdOK);
  });
  Ui().Click(f->cmdChange);
  EXPECT_EQ(Company().Scalar("select ename from employee where eno='E002'"), "Siti Aminah Binti Ali");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Change Employee Data'"), "E002");

  // Starting from E001 matters: the list is ordered by number, so Next reaches E002 and First
  // comes back.
  ASSERT_TRUE(f->ListQuery().Locate("eno", Variant("E001"), {}));
  Ui().OnModal("frmEmpdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmEmpdet&>(form);
    EXPECT_EQ(d.Caption(), "Displaying Employee Data");
    EXPECT_TRUE(d.dbNav.Visible());
    EXPECT_FALSE(d.cmdOK.Visible());
    EXPECT_EQ(d.edtEno.Text(), "E001");
    d.dbNav.UserClickButton(TNavigateBtn::Next);
    EXPECT_EQ(d.edtEno.Text(), "E002");
    EXPECT_EQ(d.edtEname.Text(), "Siti Aminah Binti Ali");
    d.dbNav.UserClickButton(TNavigateBtn::First);
    EXPECT_EQ(d.edtEno.Text(), "E001");
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdDisplay);

  // The navigator in the display form moved this same query, so the row is chosen again rather
  // than assumed.
  ASSERT_TRUE(f->ListQuery().Locate("eno", Variant("E001"), {}));
  // No answer is queued, because the refusal comes before the question whether to delete.
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts().back(), "This employee code cannot be deleted currently because it is being used");
  EXPECT_EQ(Company().Scalar("select count(*) from employee"), "2");
  ASSERT_TRUE(f->ListQuery().Locate("eno", Variant("E002"), {}));
  // The answer is queued ahead of the click, since the question is asked while the click is still
  // running. The count then falls from 2 to 1.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Company().Scalar("select count(*) from employee"), "1");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Employee'"), "E002");
}

TEST_F(EmpbrowTest, IncomeAndDeductionCodesAreAddedChangedAndDeletedThroughTheirList) {
  auto f = TForm::Create<TfrmIdbrow>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Manage Income And Deduction Codes");
  EXPECT_EQ(f->grdList.RowCount(), 0);
  Ui().OnModal("frmIddet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmIddet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Income/Deduction Code Data (Count: 1)");
    // A new code starts with the unit EACH and the income box ticked, so the test needs to fill in
    // only the code and description.
    EXPECT_EQ(d.edtUms.Text(), "EACH");
    EXPECT_TRUE(d.chkIsincome.Checked());
    d.edtCode.SetText("ot");
    Leave(d.edtCode, d.edtDesc);
    d.edtDesc.SetText("Overtime");
    Leave(d.edtDesc, d.edtUms);
    // Unticked so that the saved row differs from a default one; the count below finds it by `not
    // ispcb and isincome`.
    d.chkIspcb.SetChecked(false);
    Ui().Click(d.cmdOK);
    // The first OK has already stored OT and the form is still open, so the same code typed again
    // must now be a duplicate.
    d.edtCode.SetText("OT");
    Leave(d.edtCode, d.edtDesc);
    EXPECT_EQ(d.edtCode.Hint(), SDuplicateCode);
    d.SetFieldsChanged(false);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(Company().Scalar("select code || ' ' || \"desc\" || ' ' || ums from idcode"), "OT Overtime EACH");
  EXPECT_EQ(Company().Scalar("select count(*) from idcode where not ispcb and isincome"), "1");
  Ui().OnModal("frmIddet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmIddet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Income/Deduction Code Data");
    EXPECT_FALSE(d.chkIspcb.Checked());
    d.chkIsincome.SetChecked(false);
    Ui().Click(d.cmdOK);
  });
  // The list holds a single row, so there is no need to locate it first.
  Ui().Click(f->cmdChange);
  // A logical column comes back from Scalar as text, hence the comparison with "False".
  EXPECT_EQ(Company().Scalar("select isincome from idcode"), "False");
  Ui().Answer(TModalResult::Yes);
  // No payroll mapping names this code, so the delete goes on to its question and takes the queued
  // Yes.
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Company().Scalar("select count(*) from idcode"), "0");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Income/Deduction Code'"), "OT");
}

}  // namespace
}  // namespace tb::claims
