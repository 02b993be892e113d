// The bank reconciliation driven as a person would on a real company: the remembered or default
// choices, extraction and marking through the grid and the buttons, the close box writing the
// marks back and logging them, and the statement printed to a PDF file read back with pdftotext.
#include "ledger/bankrec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/data/settings.h"
#include "app/forms/format.h"
#include "app/helpers/filehelp.h"
#include "engine/components/tabraquery.h"
#include "ledger/pbankrec.h"
#include "ledger/testing/glworld.h"
#include "platform/db/field.h"

namespace tb::ledger {
namespace {

using testing::CentsOf;
using testing::Exec;
using testing::IntOf;
using testing::Money;
using testing::TextOf;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class BankrecTest : public testing::TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    std::string modules = testing::GlRights();
    for (int32_t c : {code::BankReconciliation, code::BankReconciliationStatementPrint})
      modules += std::to_string(c) + "_";
    Exec("update mnpsmain set modules=:m where name='ALI'", {{"m", Variant(modules)}});
    Exec("update prefer set defcode4recon='310-000', defdate1recon=NULL, defdate2recon=NULL");
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repBankr.rtm",
                               Company().DataDir() + "/repBankr.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    a_ = Post("CHQ-1", EncodeDate(2026, 3, 2), 0, 30000);
    b_ = Post("DEP-1", EncodeDate(2026, 3, 5), 12000, 0);
    c_ = Post("DEP-2", EncodeDate(2026, 3, 9), 5000, 0);
  }
  int32_t Post(const std::string& ref, TDateTime date, int64_t debit, int64_t credit) {
    PostGeneralLedger({Variant(bank_), Variant::FromDate(date), Variant(ref), Variant(""), Variant(ref), Variant(""),
                       Variant(Money(debit)), Variant(Money(credit)), Variant(Currency{}), Variant(Currency{}),
                       Variant(int32_t{0}), Variant("GLTRAN"), Variant(int32_t{0}), Variant(int32_t{0}),
                       Variant(false), Variant(jan_), Variant(CurrentUserRecord)});
    return IntOf("select max(record) from gledger");
  }
  std::string ClearDateOf(int32_t record) {
    return TextOf("select cleardate from gledger where record=:r", {{"r", Variant(record)}});
  }
  bool ClearedOf(int32_t record) {
    return TextOf("select cleared from gledger where record=:r", {{"r", Variant(record)}}) == "True";
  }
  int32_t a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(BankrecTest, MarksMadeInTheGridAreWrittenWhenTheCloseBoxClosesTheForm) {
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  // No dates remembered: the program date's month.
  EXPECT_EQ(f->datDate1.Date(), EncodeDate(2026, 3, 1));
  EXPECT_EQ(f->datDate2.Date(), EncodeDate(2026, 3, 31));
  EXPECT_EQ(f->edtBankcode.Text(), "310-000");
  EXPECT_EQ(f->Caption(), "Prepare Bank Reconciliation Statement For BANK");
  f->cmdOKClick();
  ASSERT_TRUE(f->Extracted());
  TTabraQuery& w = f->WorkCopy();
  EXPECT_EQ(w.RecordCount(), 3);

  // The first row ticked in the grid, with a clear date typed.
  w.First();
  f->grdGrid.UserToggleCell(0, 5);
  f->grdGrid.UserEditCell(0, 6, "03/03/2026");
  EXPECT_TRUE(w.FieldByName("cleared")->AsBoolean());
  // The second: ticked and dated, then Toggle Clear unticks it and keeps its date.
  f->grdGrid.UserToggleCell(1, 5);
  f->grdGrid.UserEditCell(1, 6, "06/03/2026");
  f->cmdClearClick(f->cmdClear);
  EXPECT_FALSE(w.FieldByName("cleared")->AsBoolean());
  EXPECT_EQ(w.FieldByName("cleardate")->AsDateTime(), EncodeDate(2026, 3, 6));
  // The third: ticked with a date, then unticked by its check box: the date goes.
  f->grdGrid.UserToggleCell(2, 5);
  f->grdGrid.UserEditCell(2, 6, "10/03/2026");
  f->grdGrid.UserToggleCell(2, 5);
  EXPECT_TRUE(w.FieldByName("cleardate")->IsNull());
  EXPECT_EQ(IntOf("select count(*) from gledger where cleared"), 0) << "marks stay in the working copy";

  f->Close();  // the title bar's close box
  EXPECT_TRUE(ClearedOf(a_));
  EXPECT_EQ(ClearDateOf(a_), "03/03/2026");
  EXPECT_FALSE(ClearedOf(b_));
  EXPECT_EQ(ClearDateOf(b_), "06/03/2026");
  EXPECT_FALSE(ClearedOf(c_));
  EXPECT_EQ(ClearDateOf(c_), "");
  EXPECT_EQ(TextOf("select remarks from userlog where action='BANKREC'"), "310-000, Dates: 01/03/2026 To 31/03/2026");
  EXPECT_EQ(IntOf("select count(*) from prefer where defdate1recon='2026-03-01' and defdate2recon='2026-03-31'"), 1);
}

TEST_F(BankrecTest, ClosingWithoutMarksLogsNothingAndUnknownCodesAreRefused) {
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  f->rdgStatus.SetItemIndex(1);  // Cleared: none yet
  Ui().Answer(TModalResult::OK);
  f->cmdOKClick();
  EXPECT_FALSE(f->Extracted());
  f->rdgStatus.SetItemIndex(0);
  f->cmdOKClick();
  f->cmdClearClick(f->cmdClearall);
  f->cmdClearClick(f->cmdUnClearAll);  // back as extracted: nothing to write
  f->Close();
  EXPECT_EQ(IntOf("select count(*) from userlog where action='BANKREC'"), 0);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SBankrecNoRecords});
}

TEST_F(BankrecTest, TheStatementPrintedToAFileShowsTheOutstandingRowsAndTheBookBalance) {
  Exec("update gledger set cleared=True, cleardate='2026-04-02' where record=:r", {{"r", Variant(b_)}});
  Exec("update gledger set cleared=True, cleardate='2026-03-20' where record=:r", {{"r", Variant(c_)}});
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  f->cmdOKClick();
  const std::string pdf = Company().DataDir() + "/BANKREC.PDF";
  Ui().OnModal("frmPbankrec", [&](TForm& form) {
    auto& p = dynamic_cast<TfrmPbankrec&>(form);
    EXPECT_EQ(p.staBank.Caption(), "BANK As At 31/03/2026");
    p.rdgOutput.SetItemIndex(2);
    p.edtFilename.SetText(pdf);
    p.cmdOKClick();
    p.Close();
  });
  f->cmdPrintClick();
  f->Close();
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string text = Capture("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Bank Reconciliation Statement For BANK"), std::string::npos) << text;
  EXPECT_NE(text.find("As At 31/03/2026"), std::string::npos) << text;
  EXPECT_NE(text.find("CHQ-1"), std::string::npos) << text;
  EXPECT_NE(text.find("DEP-1"), std::string::npos) << "cleared after the as-at date: outstanding";
  EXPECT_EQ(text.find("DEP-2"), std::string::npos) << "cleared in the month: not outstanding";
  EXPECT_EQ(IntOf("select int1 from repctrl where reportname='bankrec'"), 2);
  EXPECT_EQ(CentsOf("select float1 from repctrl where reportname='bankrec'"), -30000 + 12000 + 5000);
  EXPECT_EQ(TextOf("select remarks from userlog where action='PRINT'"),
            "310-000, As At 31/03/2026, FILE: " + FileNameInCapitals(pdf)) << "the folder as it is";
}

// The statement's dialog has the format path of every print dialog: the company's format key
// opens the lock, Format is refused without the right to change report formats, and with it
// logs the dialog's own row and opens the designer on the statement's template.
TEST_F(BankrecTest, TheFormatKeyOpensTheLockAndFormatOpensTheDesignerOnTheStatement) {
  Exec("update prefer set key4rep=11");
  ReportDesignUnlocked = false;
  auto f = TForm::Create<TfrmBankrec>();
  f->Show();
  f->cmdOKClick();
  bool designed = false;
  Ui().OnModal("frmPbankrec", [&](TForm& form) {
    auto& p = dynamic_cast<TfrmPbankrec&>(form);
    EXPECT_FALSE(p.cmdFormat.Visible());
    uint16_t key = VK_F1 + 9;  // F10: not this company's key
    Ui().Press(p, key, ssShift);
    EXPECT_FALSE(p.cmdFormat.Visible());
    Ui().OnModal("frmFormat", [&](TForm& lockForm) {
      EXPECT_EQ(lockForm.Caption(), "Report Format Access Control");
      auto& lock = static_cast<TfrmFormat&>(lockForm);
      lock.edtFormatpassword.SetText(ReportDesignCode);
      char enter = '\r';
      lock.FormKeyPress(enter);
    });
    Ui().Press(p, VK_F1 + 10, ssShift);  // F11
    EXPECT_TRUE(ReportDesignUnlocked);
    ASSERT_TRUE(p.cmdFormat.Visible());
    // Without the right to change report formats: refused, nothing logged.
    p.cmdFormatClick();
    EXPECT_EQ(IntOf("select count(*) from userlog where action='CHGBANKREC'"), 0);
    Exec("update mnpsmain set modules=modules || :m where name='ALI'",
         {{"m", Variant(std::to_string(code::ReportFormatsChange) + "_")}});
    Ui().OnModal("frmDesigner", [&](TForm& d) {
      designed = true;
      d.Close();
    });
    p.cmdFormatClick();
    p.Close();
  });
  f->cmdPrintClick();
  f->Close();
  ReportDesignUnlocked = false;
  EXPECT_TRUE(designed);
  EXPECT_EQ(IntOf("select count(*) from userlog where module='Change Bank Recon Format' and action='CHGBANKREC'"), 1);
}

}  // namespace
}  // namespace tb::ledger
