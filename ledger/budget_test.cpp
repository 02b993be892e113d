// The budget form on a real company, driven through the scripted front end: growth and
// increment fills, copying last year's amounts as shown, non-numeric amounts refused, and the
// save of all 24 months in one statement with its one log row.
#include "ledger/budget.h"

#include <gtest/gtest.h>

#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "ledger/testing/obworld.h"

namespace tb::ledger {
namespace {

class BudgetTest : public testing::TObWorldTest {
 protected:
  std::unique_ptr<TfrmBudget> Open() {
    auto f = TForm::Create<TfrmBudget>();
    f->Show();
    return f;
  }
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  void LoadAccount(TfrmBudget& f, const std::string& code) {
    f.edtGlcode.SetText(code);
    Leave(f.edtGlcode, f.edtWamtone);
  }
  std::string Stored(const std::string& column) {
    return Company().Scalar("select " + column + " from glac where glcode='07000'");
  }
};

TEST_F(BudgetTest, GrowthCompoundsFromTheStartAndSaveWritesEveryMonth) {
  auto f = Open();
  EXPECT_EQ(f->lblWpage.Caption(), "First Fiscal: 4, Current Year: 2026");
  EXPECT_FALSE(f->cmdGrowth.Enabled());
  LoadAccount(*f, "07000");
  EXPECT_EQ(f->lblGlname.Caption(), "Sales - Product A");
  ASSERT_TRUE(f->cmdGrowth.Enabled());
  f->edtWamtone.SetText("1000");
  f->edtWamtvar.SetText("10");
  Ui().Click(f->cmdGrowth);
  const char* expected[] = {"1000.00", "1100.00", "1210.00", "1331.00", "1464.10"};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(f->edtWamt[n]->Text(), expected[n]) << "month " << n + 1;
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Stored("glb1"), "1000");
  EXPECT_EQ(Stored("glb4"), "1331");
  EXPECT_NE(Stored("glb24"), "0");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Manage Budget'"), "1");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Manage Budget' and action='CHANGE'"), "07000");
  EXPECT_FALSE(f->Loaded());
  EXPECT_FALSE(f->cmdGrowth.Enabled());
}

TEST_F(BudgetTest, AnIncrementOf25From500Reaches1075InMonth24) {
  auto f = Open();
  LoadAccount(*f, "07000");
  f->edtWamtone.SetText("500");
  f->edtWamtvar.SetText("25");
  Ui().Click(f->cmdIncr);
  EXPECT_EQ(f->edtWamt[1]->Text(), "525.00");
  EXPECT_EQ(f->edtWamt[23]->Text(), "1075.00");
}

TEST_F(BudgetTest, LastYearsAmountIsCopiedAsShown) {
  Company().Exec("update glac set glast1=12345.67 where glcode='10650'");
  auto f = Open();
  LoadAccount(*f, "07000");
  f->edtGlcode2.SetText("10650");
  Leave(f->edtGlcode2, f->edtQamtvar);
  Ui().Click(f->cmdSwitch);
  EXPECT_EQ(f->lblQpage.Caption(), "Last Year");
  EXPECT_EQ(f->edtQamt[0]->Text(), "12,345.67");
  Leave(*f->edtQamt[0], *f->edtQamt[1]);  // tabbing through keeps it
  EXPECT_EQ(f->edtQamt[0]->Text(), "12,345.67");
  Ui().Click(f->cmdShown);
  EXPECT_EQ(f->edtWamt[0]->Text(), "12345.67");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Stored("glb1"), "12345.67");
  Ui().Click(f->cmdSwitch);
  EXPECT_EQ(f->lblQpage.Caption(), "Budget");
  Ui().Click(f->cmdSwitch);
  EXPECT_EQ(f->lblQpage.Caption(), "Current Year");
}

TEST_F(BudgetTest, AThousandsSeparatorInAWorkingAmountIsRefusedAndEmptyIsZero) {
  auto f = Open();
  LoadAccount(*f, "07000");
  f->edtWamt[2]->SetText("1,000");
  Leave(*f->edtWamt[2], *f->edtWamt[3]);
  EXPECT_EQ(f->edtWamt[2]->Hint(), SBudgetNonNumeric);
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtWamt[2]->SetText("");
  Leave(*f->edtWamt[2], *f->edtWamt[3]);
  EXPECT_EQ(f->edtWamt[2]->Text(), "0.00");
  EXPECT_TRUE(f->cmdOK.Enabled());
  f->edtGlcode.SetText("NOSUCH");
  Leave(f->edtGlcode, f->edtWamtone);
  EXPECT_EQ(f->edtGlcode.Hint(), SBudgetCodeInvalid);
  EXPECT_FALSE(f->Loaded());
}

// Two workstations on one company load the same account's budget: this one types month 1; the
// other one (a real second process) runs the statement and commits; then this one saves.
TEST_F(BudgetTest, ABudgetChangedAtAnotherWorkstationAfterItWasLoadedIsNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    const char* Glb1;     // as stored after the save
    const char* Glb5;
  } cases[] = {
      {"month 5 of its budget", "update glac set glb5=777 where glcode='07000'", SRecordChangedElsewhere, "0", "777"},
      // The account's name is not the budget's: no change of the other's is lost.
      {"its name", "update glac set glname='Sales - A' where glcode='07000'", "", "900", "0"},
      // (An account deleted meanwhile fails its code's check before anything is saved.)
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Company().Exec("update glac set glb1=0, glb5=0, glname='Sales - Product A' where glcode='07000'; "
                   "delete from userlog");
    Ui().ClearMessages();
    auto f = Open();
    LoadAccount(*f, "07000");
    ASSERT_TRUE(f->Loaded());
    f->edtWamt[0]->SetText("900");
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f->cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(Stored("glb1"), c.Glb1);
    EXPECT_EQ(Stored("glb5"), c.Glb5);
    EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Manage Budget'"), message.empty() ? "1" : "0");
    if (message.empty()) {
      EXPECT_FALSE(f->Loaded());
      f->SetFieldsChanged(false);
      continue;
    }
    // The account stays loaded as stored; typed again over it, the month saves and the other's
    // month 5 stays.
    ASSERT_TRUE(f->Loaded());
    EXPECT_FALSE(f->FieldsChanged());
    EXPECT_EQ(f->edtWamt[0]->Text(), "0.00");
    EXPECT_EQ(f->edtWamt[4]->Text(), "777.00");
    Ui().ClearMessages();
    f->edtWamt[0]->SetText("900");
    Ui().Click(f->cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(Stored("glb1"), "900");
    EXPECT_EQ(Stored("glb5"), "777");
    f->SetFieldsChanged(false);
  }
}

}  // namespace
}  // namespace tb::ledger
