// A company taken over from the earlier product in the running program: the main window's
// command opens the import window, the migration runs to its end message, the window closes,
// and the main window rebuilds the ledgers from the migrated documents and GL transactions and
// validates them without an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "company/impzk.h"
#include "company/impzkmig.h"
#include "company/testing/migrationsource.h"
#include "maintenance/rebuild.h"
#include "platform/os/testtempdir.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb {
namespace {

class MigrationRebuildTest : public shell::TProgramTest {
 protected:
  // The source of the migration tests, made consistent as a company that validates: a retained
  // earnings account, invoices whose lines add up to their amounts, receipts with their own numbers on the bank and
  // sales accounts, and no party opening balances without their GL side (the non-stock item the
  // documents' lines take is the migration's own); the company's batches cover the source's dates.
  void WriteSoundSource() {
    const std::string d = source_.Path();
    const auto exec = [this](const std::string& sql) { Exec(sql); };
    testing_company::WriteMigrationSource(d, false, exec);
    const auto t = [&d](const char* table) { return "\"" + d + "/" + table + "\""; };
    Exec("insert into " + std::string(t("glac")) +
         " (glcode, glname, gltype, finorder, fincategory, glcurr, fadepnrecno) values ('900-000', 'Retained "
         "Earnings', 'RE', 1, 'CP', 0, 0)");
    Exec("update " + t("arinv2") + " set amt=40 where amt=35");
    Exec("update " + t("gltran2") + " set glcoderecno=1 where glcoderecno=3");
    Exec("delete from " + t("arpgl"));
    Exec("update " + t("gltran") + " set vref='OR2', amt=15 where record=2");
    Exec("delete from " + t("arinv") + " where tranno='I002'");
    Exec("update " + t("prefer") + " set defcrctrl=4");
    Exec("delete from " + t("arledger"));
    Exec("delete from " + t("apledger"));
    // The company's batches take the source's year.
    Exec("update batch set startdate='2024-01-01', enddate='2024-12-31'");
  }
  TTestTempDir source_;
};

TEST_F(MigrationRebuildTest, TheEndMessageLeadsToARebuildAndAValidationThatFindsNothing) {
  MakeNewCompany();
  Start();
  AnswerLogin();
  ShowMainWindow();
  ASSERT_TRUE(AccessGranted);
  WriteSoundSource();

  bool imported = false;
  Ui().OnModal("frmImpzkdata", [&](TForm& form) {
    auto& f = static_cast<TfrmImpzkdata&>(form);
    EXPECT_EQ(f.Caption(), SMigrationCaption);
    Ui().Focus(f.dirEdit);
    f.dirEdit.SetText("");
    Ui().Type(f.dirEdit, source_.Path());
    Ui().Focus(f.edtYes);
    Ui().Type(f.edtYes, "YES");
    ASSERT_TRUE(f.cmdOK.Enabled()) << f.dirEdit.Hint();
    Ui().Click(f.cmdOK);
    imported = f.memStatus.Lines().back() == "Import completed.";
    EXPECT_TRUE(f.ModalFinished()) << "the window closes after its message";
  });
  bool rebuilt = false;
  Ui().OnModal("frmRebuild", [&](TForm& form) {
    auto& f = static_cast<maintenance::TfrmRebuild&>(form);
    EXPECT_TRUE(f.rdbRebuildval.Checked()) << "the rebuild followed by validation";
    Ui().AdvanceTime(1000);
    Ui().WaitForWorker(f.trdSub);
    rebuilt = f.RunFinished();
    EXPECT_TRUE(f.ModalFinished());
  });
  Program().MainForm().CommandClick("mnuImpzkdata");
  EXPECT_TRUE(imported);
  EXPECT_TRUE(rebuilt);
  const std::vector<std::string> messages = Ui().MessageTexts();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], SMigrationCompleted);
  EXPECT_NE(messages[1].find("completed without errors"), std::string::npos) << messages[1];
  EXPECT_EQ(Scalar("select count(*) from valerror"), "0");
  for (const std::string& e : Column("select trantype || ' ' || ref || ': ' || errmsg as e from valerror", "e"))
    ADD_FAILURE() << e;
  // The migrated documents were posted again by the rebuild.
  EXPECT_EQ(Scalar("select count(*) from sales"), "2");
  EXPECT_NE(Scalar("select count(*) from gledger where not ob"), "0");
  EXPECT_EQ(Scalar("select sum(debit)-sum(credit) from gledger"), "0");
  EXPECT_FALSE(SettingsBlock[slot::DataChanged].AsBoolean());
  EXPECT_TRUE(AccessGranted) << "the logged-in user was found again";
}

}  // namespace
}  // namespace tb
