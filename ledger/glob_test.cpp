// The GL opening balances and their line form on a real company, driven through the scripted
// front end: the three panels, the new line's amount, the code checks, deleting the control
// line with its party items, the opening date, and the save judged by the books.
#include "ledger/glob.h"

#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/data/testing/othersql.h"
#include "app/forms/screens.h"
#include "app/forms/testing/nextentry.h"
#include "app/services/moduleaccess.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/globdet.h"
#include "ledger/testing/obworld.h"

namespace tb::ledger {
namespace {

class GlobTest : public testing::TObWorldTest {
 protected:
  std::unique_ptr<TfrmGlob> Open() {
    auto f = TForm::Create<TfrmGlob>();
    f->Show();
    return f;
  }
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  // An Add run of the line form: the code and amount typed, saved, then closed.
  void AddLine(TfrmGlob& f, const std::string& code, const std::string& amount, std::string* defaultAmount = nullptr) {
    Ui().OnModal("frmGlobdet", [&, code, amount, defaultAmount](TForm& form) {
      auto& d = static_cast<TfrmGlobdet&>(form);
      if (defaultAmount != nullptr) *defaultAmount = d.edtAmt.Text();
      d.edtGlcode.SetText(code);
      Leave(d.edtGlcode, d.edtTranno);
      if (!amount.empty()) d.edtAmt.SetText(amount);
      Ui().Click(d.cmdOK);
      Ui().Click(d.cmdCancel);
    });
    Ui().Click(f.cmdAdd);
  }
};

TEST_F(GlobTest, UnbalancedLinesShowWhichSideLeadsAndSaveStaysOff) {
  StoreGl("01100", 1000, 0);
  StoreGl("06050", 0, 900);
  auto f = Open();
  EXPECT_EQ(f->Caption(), "Manage General Ledger, Debtors' and Creditors' Opening Balances");
  EXPECT_EQ(f->staBar.Panel(1).Text, "GL DR>: 100.00");
  EXPECT_EQ(f->staBar.Panel(1).Color, clYellow);
  EXPECT_EQ(f->staBar.Panel(2).Text, "No DL OB");
  EXPECT_EQ(f->staBar.Panel(2).Color, clSilver);
  EXPECT_EQ(f->staBar.Panel(3).Text, "No CL OB");
  EXPECT_FALSE(f->cmdOK.Enabled());
  EXPECT_EQ(f->grdGrid.FooterText(2), "1,000.00");
  EXPECT_EQ(f->datObdate.Text(), "01/04/2026");
}

TEST_F(GlobTest, ANewLineTakesTheAmountThatBalancesTheSet) {
  StoreGl("01100", 1000, 0);
  StoreGl("06050", 0, 750);
  auto f = Open();
  std::string proposed;
  AddLine(*f, "04000", "", &proposed);
  EXPECT_EQ(proposed, "-250.00");
  EXPECT_EQ(f->staBar.Panel(1).Text, "GL DR=GL CR");
  EXPECT_EQ(f->staBar.Panel(1).Color, clLime);
  EXPECT_TRUE(f->cmdOK.Enabled());
  EXPECT_EQ(f->Lines().FieldByName("glcode")->AsString(), "04000");  // the grid stands on the saved line
  EXPECT_EQ(f->Lines().FieldByName("credit")->AsCurrency(), ObAmountOfText("250"));
  AddLine(*f, "10650", "", &proposed);
  EXPECT_EQ(proposed, "1.00");
  EXPECT_TRUE(f->FieldsChanged());
  Ui().Answer(TModalResult::Yes);  // discard
  f->Close();
  EXPECT_EQ(Company().Scalar("select count(*) from gledger"), "2");
}

// The next line after a save starts as the first did, also when saved by Save's key from a
// later field: its blank code marked but not named under the form.
TEST_F(GlobTest, TheNextNewLineAfterASaveLooksLikeTheFirst) {
  StoreGl("01100", 1000, 0);
  auto f = Open();
  Ui().OnModal("frmGlobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmGlobdet&>(form);
    const int height = d.ClientHeight();
    EXPECT_TRUE(d.IsMarked(d.edtGlcode));
    EXPECT_EQ(formtest::FieldMessageShown(d), "");
    Ui().Focus(d.edtGlcode);
    d.edtGlcode.SetText("04000");
    Leave(d.edtGlcode, d.edtTranno);
    formtest::SaveByKeyFromAndExpectAQuietNextEntry(d, d.cmdOK, d.edtAmt, d.edtGlcode,
                                                    "Adding GL Opening Balances (Count: 2)", height);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(d.edtGlcode.Text(), "");
    EXPECT_TRUE(d.IsMarked(d.edtGlcode));
    // The user's own refusal is still named once the field is left wrong.
    Leave(d.edtGlcode, d.edtTranno);
    EXPECT_EQ(formtest::FieldMessageShown(d), "Code (F2): " + d.edtGlcode.Hint());
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(f->Lines().FieldByName("glcode")->AsString(), "04000");
  Ui().Answer(TModalResult::Yes);  // discard
  f->Close();
}

TEST_F(GlobTest, AnAccountHoldsOneOpeningLineAndAControlAccountNeedsItsLedger) {
  StoreGl("01100", 1000, 0);
  StoreGl("06050", 0, 1000);
  auto f = Open();
  Ui().OnModal("frmGlobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmGlobdet&>(form);
    d.edtGlcode.SetText("01100");
    Leave(d.edtGlcode, d.edtTranno);
    EXPECT_EQ(d.edtGlcode.Hint(), SObCodeTwice);
    EXPECT_FALSE(d.cmdOK.Enabled());
    DebtorsModuleOn = false;
    d.edtGlcode.SetText("DL");
    Leave(d.edtGlcode, d.edtTranno);
    EXPECT_EQ(d.edtGlcode.Hint(), SObDebtorsOff);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  DebtorsModuleOn = true;
  ASSERT_TRUE(f->Lines().Locate("glcode", Variant(std::string("01100")), {}));
  Ui().OnModal("frmGlobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmGlobdet&>(form);
    EXPECT_EQ(d.Caption(), "Changing GL Opening Balances");
    Leave(d.edtGlcode, d.edtTranno);
    EXPECT_FALSE(d.IsMarked(d.edtGlcode));
    d.edtAmt.SetText("0");
    Leave(d.edtAmt, d.edtGlcode);
    EXPECT_EQ(d.edtAmt.Hint(), SObAmountZero);
    d.edtAmt.SetText("1200");
    Leave(d.edtAmt, d.edtGlcode);
    Ui().Click(d.cmdOK);  // closes after a change
  });
  Ui().Click(f->cmdChange);
  EXPECT_EQ(f->staBar.Panel(1).Text, "GL DR>: 200.00");
}

// "&FAOB" opens the asset list of the maintenance area, by name, in its opening-balance mode,
// after the access check of that mode.
TEST_F(GlobTest, FaobOpensTheAssetListInItsOpeningBalanceModeAfterTheAccessCheck) {
  std::vector<int32_t> opened;
  RegisterScreen(kAssetOpeningForm, [&opened](int32_t tag) { opened.push_back(tag); });
  auto f = Open();
  EXPECT_EQ(f->cmdFaob.Caption(), "&FAOB");
  EXPECT_TRUE(f->cmdFaob.Visible());
  Ui().Click(f->cmdFaob);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoModuleAccess});
  EXPECT_TRUE(opened.empty());
  Company().Exec("update mnpsmain set modules=modules || '" + std::to_string(code::FixedAssetOpeningBalancesManage) +
                 "_' where record=" + std::to_string(CurrentUserRecord));
  Ui().Click(f->cmdFaob);
  EXPECT_EQ(opened, std::vector<int32_t>{code::FixedAssetOpeningBalancesManage});
  ClearScreens();
}

TEST_F(GlobTest, TheControlPanelComparesTheDebtorsItemsWithTheirAccount) {
  StoreGl("DL", 5000, 0);
  StoreGl("06050", 0, 5000);
  StoreItem("arledger", Party("ardata", "D001"), "INV-1", 3000);
  StoreItem("arledger", Party("ardata", "D002"), "INV-2", 1800);
  auto f = Open();
  EXPECT_EQ(f->staBar.Panel(2).Text, "DL Diff: 200.00");
  EXPECT_EQ(f->staBar.Panel(2).Color, clYellow);
  EXPECT_FALSE(f->cmdOK.Enabled());
  EXPECT_TRUE(f->cmdArob.Enabled());
  EXPECT_FALSE(f->cmdApob.Enabled());
}

TEST_F(GlobTest, DeletingTheDebtorsControlLineEmptiesTheDebtorsItemsAfterTheWarning) {
  StoreGl("DL", 4800, 0);
  StoreGl("06050", 0, 4800);
  StoreItem("arledger", Party("ardata", "D001"), "INV-1", 3000);
  StoreItem("arledger", Party("ardata", "D002"), "INV-2", 1800);
  auto f = Open();
  EXPECT_EQ(f->staBar.Panel(2).Text, "DL OB=GL Ctrl");
  ASSERT_TRUE(f->Lines().Locate("glcode", Variant(std::string("DL")), {}));
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().LastMessage().Text, ObDeleteQuestion("DL"));
  EXPECT_TRUE(FindSharedQuery("qryArob")->IsEmpty());
  EXPECT_EQ(f->staBar.Panel(2).Text, "No DL OB");
  EXPECT_EQ(f->staBar.Panel(1).Text, "GL CR>: -4,800.00");
  Ui().Answer(TModalResult::Yes);
  f->Close();
  EXPECT_EQ(Ui().LastMessage().Text, SObDiscardQuestion);
  EXPECT_EQ(Company().Scalar("select count(*) from arledger where ob"), "2");  // nothing written
}

TEST_F(GlobTest, AnOpeningDateAfterTheFiscalStartIsRefused) {
  auto f = Open();
  EXPECT_TRUE(f->cmdOK.Enabled());  // nothing at all balances
  f->datObdate.SetDate(EncodeDate(2026, 4, 2));
  Leave(f->datObdate, f->grdGrid);
  EXPECT_EQ(f->datObdate.Hint(), SObDateLate);
  EXPECT_EQ(f->datObdate.Color(), clYellow);
  EXPECT_FALSE(f->cmdOK.Enabled());
}

TEST_F(GlobTest, SaveReplacesTheOpeningBooksWhichThenBalance) {
  StoreGl("DL", 4800, 0);
  StoreGl("CL", 0, 300);
  StoreGl("06050", 0, 4000);
  StoreItem("arledger", Party("ardata", "D001"), "INV-1", 4800);
  StoreItem("apledger", Party("apdata", "C001"), "SUP-1", -300);
  auto f = Open();
  AddLine(*f, "01100", "", nullptr);  // -500.00 balances the set
  f->datObdate.SetDate(EncodeDate(2026, 3, 31));
  Leave(f->datObdate, f->grdGrid);
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().LastMessage().Text, SObSaved);
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger where ob"), 0);
  EXPECT_EQ(Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype='DL'"),
            Cents("select sum(debit) from arledger where ob"));
  EXPECT_EQ(Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype='CL'"),
            Cents("select sum(debit) from apledger where ob"));
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trandate='2026-03-31' and trantype='GLOB'"), "4");
  EXPECT_EQ(Company().Scalar("select trandate from arledger where invref='INV-1'"), "10/02/2026");
}

// Two workstations on one company open the opening balances: this one adds a line to its working
// set; the other one (a real second process) runs the statement and commits; then this one saves.
// The save replaces every opening row, so a change of what it writes refuses it.
TEST_F(GlobTest, OpeningRowsChangedAtAnotherWorkstationAfterTheyWereReadAreNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;  // the other workstation's
    bool Refused;
  } cases[] = {
      {"a GL opening row", "update gledger set sdesc='Theirs' where ob and credit=4000", true},
      {"a debtor's opening item", "update arledger set ref='THEIRS' where invref='INV-1'", true},
      // A receipt applied to the opening invoice: the save recomputes what is outstanding.
      {"an opening invoice's outstanding amount", "update arledger set \"left\"=800 where invref='INV-1'", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Company().Exec("delete from gledger; delete from arledger; delete from apledger");
    StoreGl("DL", 4800, 0);
    StoreGl("CL", 0, 300);
    StoreGl("06050", 0, 4000);
    StoreItem("arledger", Party("ardata", "D001"), "INV-1", 4800);
    StoreItem("apledger", Party("apdata", "C001"), "SUP-1", -300);
    Ui().ClearMessages();
    auto f = Open();
    AddLine(*f, "01100", "", nullptr);  // -500.00 balances the set
    f->datObdate.SetDate(EncodeDate(2026, 3, 31));
    Leave(f->datObdate, f->grdGrid);
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    ASSERT_TRUE(f->cmdOK.Enabled());
    Ui().Click(f->cmdOK);
    if (!c.Refused) {
      EXPECT_EQ(Ui().LastMessage().Text, SObSaved);
      EXPECT_EQ(Company().Scalar("select count(*) from gledger where ob"), "4");
      continue;
    }
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordChangedElsewhere});
    EXPECT_EQ(Company().Scalar("select count(*) from gledger where ob"), "3") << "nothing of this save was written";
    EXPECT_EQ(Company().Scalar("select count(*) from gledger where sdesc='Theirs' or sdesc='Opening Balance'"), "3");
    // The sets as stored are read again: the line added is gone; saved now, the other's change stays.
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Lines().RecordCount(), 3);
    EXPECT_FALSE(f->FieldsChanged());
    f->Close();
  }
}

}  // namespace
}  // namespace tb::ledger
