// The employee list and form and the income/deduction code list and form rendered by the Qt
// front end off-screen on a real company; each writes its screenshot for a person to look at.
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "claims/empbrow.h"
#include "claims/empdet.h"
#include "claims/iddet.h"
#include "claims/testing/claimworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::claims {
namespace {

class EmpbrowQtTest : public qttest::TScreenshotTest<testing::TClaimWorldTest> {};

TEST_F(EmpbrowQtTest, EmployeesAndIncomeDeductionCodes) {
  Company().Exec("update employee set eposition='Technician', ejoin='2024-02-01', eadd1='12 Jalan Mawar', "
                 "enewicno='800101-14-5678', ebasic=3200 where eno='E001'");
  Company().Exec("insert into idcode (code, \"desc\", ums) values ('BASIC', 'Basic Pay', 'MTH')");
  Company().Exec("insert into idcode (code, \"desc\", ums, isincome) values ('ADV', 'Salary Advance', 'EACH', False)");
  {
    auto f = TForm::Create<TfrmEmpbrow>();
    f->Show();
    EXPECT_EQ(f->grdList.RowCount(), 2);
    shots_.Shot(*f, "empbrow");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmEmpdet>(TEntryMode::Change, emp1_);
    f->SetTag(code::EmployeeDataManage);
    f->Show();
    EXPECT_EQ(f->Caption(), "Changing Employee Data");
    EXPECT_EQ(f->edtEname.Text(), "Tan Ah Kow");
    EXPECT_EQ(f->edtEnewicno.Text(), "800101-14-5678");
    shots_.Shot(*f, "empdet_change");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmIdbrow>();
    f->Show();
    EXPECT_EQ(f->grdList.RowCount(), 2);
    shots_.Shot(*f, "idbrow");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmIddet>(TEntryMode::Add, 0);
    f->SetTag(code::IncomeAndDeductionCodesManage);
    f->Show();
    EXPECT_EQ(f->Caption(), "Adding Income/Deduction Code Data (Count: 1)");
    shots_.Shot(*f, "iddet_add");
    f->SetFieldsChanged(false);
    f->Close();
  }
}

}  // namespace
}  // namespace tb::claims
