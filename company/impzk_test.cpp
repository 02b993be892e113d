// The import window in both its modes on a real company through the scripted front end: the
// migration refuses a directory without GICLASS.DAT, logs each step and ends with its message
// (a failed step names itself and leaves the company for no rebuild); the general-insurance mode
// checks its file, validates the rows, opens the list of imported data and posts them.
#include "company/impzk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "company/impgirules.h"
#include "company/impzkmig.h"
#include "company/testing/gifixture.h"
#include "company/testing/migrationsource.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using testing_company::TFixtureRow;

// Clears DataChanged, so a later true must come from the window, and turns the user log on, since
// the tests look for its entries. The message list starts empty because it is compared as a whole.
class ImportDataWindowTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    SettingsBlock[slot::DataChanged] = Variant(false);
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Ui().ClearMessages();
  }
  void TearDown() override {
    // Registered screens can hold a callback into the test object, so they are removed while that
    // object still exists.
    ClearScreens();
    TCompanyTest::TearDown();
  }
  // The field is emptied first so that the typed text stands alone. Moving the focus to `next` is
  // what fires the exit handler and with it the check.
  void Enter(TCustomEdit& field, const std::string& text, TControl& next) {
    field.SetText("");
    Ui().Type(field, text);
    Ui().Focus(next);
  }
  TTestTempDir source_;
};

// Takes one window from a refused directory to a finished run, so it also shows that correcting
// the field clears its mark.
TEST_F(ImportDataWindowTest, MigrationRefusesADirectoryWithoutGiclassAndLogsEachStepToItsEndMessage) {
  testing_company::WriteMigrationSource(source_.Path(), false, [this](const std::string& sql) { Company().Exec(sql); });
  TTestTempDir bare;
  // The directory exists and holds a source file, so the refusal is due to the absent GICLASS.DAT
  // and not to a missing or empty directory.
  std::ofstream(bare / "PREFER.DAT") << "";
  CurrentUserName = "BOB";
  TfrmImpzkdata f;
  // Set before Show, because the first showing lays out the window by this value.
  f.SetTag(code::ImportDataFromEarlierProduct);
  f.Show();
  EXPECT_EQ(f.Caption(), SMigrationCaption);
  EXPECT_FALSE(f.edtFilename.Visible());
  EXPECT_FALSE(f.cmdPost.Visible());
  Enter(f.dirEdit, bare.Path(), f.edtYes);
  EXPECT_EQ(f.dirEdit.Hint(), SMigrationNoGiclass);
  EXPECT_EQ(f.edtCompany.Text(), "");
  Ui().Type(f.edtYes, "YES");
  EXPECT_FALSE(f.cmdOK.Enabled()) << "a wrong directory keeps Import disabled";
  Enter(f.dirEdit, source_.Path(), f.edtYes);
  EXPECT_EQ(f.dirEdit.Hint(), "");
  EXPECT_EQ(f.dirEdit.Text(), source_.Path()) << "folders keep their case";
  EXPECT_EQ(f.edtCompany.Text(), CompanyDisplayName);
  // YES was typed while the directory was still wrong and is not typed again: leaving the
  // corrected field is enough to enable Import.
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMigrationCompleted});
  const std::vector<std::string> log = f.memStatus.Lines();
  // Three lines go beyond the steps: "Preparing tables...Done" at the front, and the blank and
  // completion lines at the end. With N steps they fill indexes 1 to N, so size - 3 is the last
  // step.
  ASSERT_EQ(log.size(), MigrationStepTexts().size() + 3);
  EXPECT_EQ(log.front(), "Preparing tables...Done");
  EXPECT_EQ(log[1], "Removing and importing area codes...Done");
  EXPECT_EQ(log[log.size() - 3], "Removing and importing opening creditor balances...Done");
  EXPECT_EQ(log[log.size() - 2], "");
  EXPECT_EQ(log.back(), "Import completed.");
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean()) << "the main window rebuilds next";
  EXPECT_FALSE(f.Visible()) << "a completed migration closes the window";
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where action='IMPORT' and module='" +
                             std::string(SMigrationCaption) + "'"),
            "1");
  // Saved by the close handler, so this also shows that closing after a run stores the directory.
  EXPECT_EQ(Company().Scalar("select impzkdir from prefer"), source_.Path());
}

TEST_F(ImportDataWindowTest, AFailedMigrationNamesItsStepAndAsksForNoRebuild) {
  testing_company::WriteMigrationSource(source_.Path(), false, [this](const std::string& sql) { Company().Exec(sql); });
  // Dropping a column makes the debtor-invoice step fail while the directory itself still passes
  // its check, so the run starts and breaks off part way.
  Company().Exec("alter table \"" + source_.Path() + "/arinv\" drop remarks");
  const std::string areas = Company().Scalar("select count(*) from area");
  TfrmImpzkdata f;
  f.SetTag(code::ImportDataFromEarlierProduct);
  f.Show();
  Enter(f.dirEdit, source_.Path(), f.edtYes);
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  ASSERT_EQ(Ui().Messages().size(), 1u);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_NE(Ui().LastMessage().Text.find("debtor invoices"), std::string::npos) << Ui().LastMessage().Text;
  EXPECT_FALSE(SettingsBlock[slot::DataChanged].AsBoolean());
  // Area codes are the first step in the log, well before the failing one, so an unchanged count
  // agrees with the message that nothing was changed.
  EXPECT_EQ(Company().Scalar("select count(*) from area"), areas);
  EXPECT_TRUE(f.Visible());
  // The directory is still valid here; it is the cleared YES that keeps Import disabled.
  EXPECT_EQ(f.edtYes.Text(), "");
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_TRUE(f.cmdCancel.Enabled());
}

// Builds a small ledger of known content, so that row counts and sums after posting can be
// compared exactly.
class GiWindowTest : public ImportDataWindowTest {
 protected:
  void SetUp() override {
    ImportDataWindowTest::SetUp();
    Company().Exec("delete from glac; delete from gltran; delete from gltran2; delete from impgi");
    // BANK and SALES are ordinary accounts; DL1 has type DL and serves as the control account that
    // validation refuses.
    Company().Exec("insert into glac (glcode, glname, gltype) values ('BANK', 'Bank', 'BS'); insert into glac "
                   "(glcode, glname, gltype) values ('SALES', 'Sales', 'PL'); insert into glac (glcode, glname, "
                   "gltype) values ('DL1', 'Debtors', 'DL')");
    // The blank file name makes the window open with its file field marked, which the first checks
    // rely on.
    Company().Exec("update prefer set entrydate1='2024-01-01', entrydate2='2024-12-31', impgifile=''");
    // With a single GT batch, the window must choose GIB by default.
    Company().Exec("delete from batch where module='GT'; insert into batch (batchid, module, description) values "
                   "('GIB', 'GT', 'GI postings')");
    // Stands in for the report screen and notes the code it was opened with, so List can be
    // checked without a report.
    RegisterScreen("TfrmReports", [this](int32_t tag) { reports_.push_back(tag); });
  }
  std::vector<int32_t> reports_;
};

// Follows one file through check, import, list, a declined posting and a confirmed one, in the
// order a user would.
TEST_F(GiWindowTest, TheFileIsCheckedValidatedListedAndPosted) {
  // The first two rows are valid and the third debits the control account DL1, which gives exactly
  // one error. Each row has both sides, so the totals agree.
  testing_company::WriteGiFile(source_ / "gi.db", {{.Amount = 10, .Dr = "BANK", .Cr = "SALES", .Desc = "Premium"},
                                                   {.Amount = 20, .Dr = "BANK", .Cr = "SALES"},
                                                   {.Amount = 5, .Dr = "DL1", .Cr = "SALES"}});
  // The file exists, so its refusal can only concern the format.
  std::ofstream(source_ / "gi.txt") << "x";
  TfrmImpzkdata f;
  f.SetTag(code::ImportDataFromGeneralInsuranceProgram);
  f.Show();
  EXPECT_EQ(f.Caption(), SGiCaption);
  EXPECT_FALSE(f.dirEdit.Visible());
  EXPECT_EQ(f.edtFilename.Hint(), SGiFileBlank);
  EXPECT_EQ(f.cboBatch.Text(), "GIB");
  EXPECT_EQ(f.edtBatchDesc.Text(), "GI postings");
  EXPECT_TRUE(f.edtImpid.Text().starts_with("G"));
  EXPECT_EQ(f.edtImpidState.Text(), SImportIdNew);
  EXPECT_FALSE(f.cmdList.Enabled());
  Enter(f.edtFilename, source_ / "gi.txt", f.edtYes);
  EXPECT_EQ(f.edtFilename.Hint(), SGiFileFormat);
  Enter(f.edtFilename, source_ / "gi.db", f.edtYes);
  EXPECT_EQ(f.edtFilename.Text(), source_ / "GI.DB") << "the file name shown in capitals";
  EXPECT_EQ(f.edtFilename.Hint(), "");
  Enter(f.edtImpid, "g1", f.edtYes);
  EXPECT_EQ(f.edtImpid.Text(), "G1");
  Ui().Type(f.edtYes, "YES");
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  // One error gives the singular wording and a warning, not an information box.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Validation completed. 1 error encountered."});
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(f.memStatus.Lines(),
            (std::vector<std::string>{"Preparing tables...Done", "Importing GIS data...Done", "Validating GIS data...Done"}));
  EXPECT_EQ(f.pgcMain.ActivePage(), &f.tabData);
  EXPECT_EQ(f.grdData.RowCount(), 3);
  // Records count from 0, so 2 is the third row, the one with DL1.
  EXPECT_EQ(f.grdData.RecordValue(2, "error"), "Control account not allowed");
  EXPECT_EQ(f.grdData.RecordValue(0, "drglname"), "Bank");
  EXPECT_FALSE(f.lblMismatch.Visible());
  // The row in error does not block posting, because the totals agree.
  EXPECT_TRUE(f.cmdPost.Enabled());
  // An import alone changes only the working table and asks for no rebuild; the posting further
  // down does.
  EXPECT_FALSE(SettingsBlock[slot::DataChanged].AsBoolean());
  Ui().Click(f.cmdList);
  EXPECT_EQ(reports_, std::vector<int32_t>{code::ListOfImportedGiDataPrint});

  Ui().ClearMessages();
  // Declining must leave the ledger untouched and the window open, so that the same rows can be
  // posted next.
  Ui().Answer(TModalResult::No);
  Ui().Click(f.cmdPost);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{GiPostQuestion(1)});
  EXPECT_EQ(Ui().LastMessage().Default, TModalResult::No);
  EXPECT_EQ(Company().Scalar("select count(*) from gltran"), "0");
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f.cmdPost);
  EXPECT_EQ(Ui().MessageTexts().back(), SGiPostCompleted);
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
  EXPECT_FALSE(f.Visible());
  // Of the three rows, those of 10 and 20 are posted under the ID typed as "g1"; the one of 5 is
  // not.
  EXPECT_EQ(Company().Scalar("select count(*) from gltran where impgid='G1'"), "2") << "the row in error is left out";
  EXPECT_EQ(Company().Scalar("select sum(debit)-sum(credit) from gltran2"), "0");
  EXPECT_EQ(Company().Scalar("select impgifile from prefer"), source_ / "GI.DB");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='IMPORT' and module='" + std::string(SGiCaption) +
                             "'"),
            source_ / "GI.DB");
}

TEST_F(GiWindowTest, DifferingTotalsBlockPostingAndAnEmptyFileImportsNothing) {
  // A journal row with a debit of 10 and no credit account gives totals of 10.00 and 0.00. The
  // blank side also counts as the one row in error.
  testing_company::WriteGiFile(source_ / "one.db", {{.Type = "Journal", .Amount = 10, .Dr = "BANK"}});
  testing_company::WriteGiFile(source_ / "none.db", {});
  TfrmImpzkdata f;
  f.SetTag(code::ImportDataFromGeneralInsuranceProgram);
  f.Show();
  Enter(f.edtFilename, source_ / "one.db", f.edtYes);
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{"The total for debits is 10.00 while the total for credits is 0.00",
                                      "Validation completed. 1 error encountered."}));
  EXPECT_TRUE(f.lblMismatch.Visible());
  EXPECT_FALSE(f.cmdPost.Enabled());
  // Rows that cannot be posted can still be listed, so the user can look for the difference.
  EXPECT_TRUE(f.cmdList.Enabled());
  Ui().ClearMessages();
  Enter(f.edtFilename, source_ / "none.db", f.edtYes);
  // Typed again because the first run cleared it.
  Ui().Type(f.edtYes, "YES");
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGiNoRecords});
  // The mismatch of the first file is gone by now; both buttons are off because the table holds no
  // rows.
  EXPECT_FALSE(f.cmdPost.Enabled());
  EXPECT_FALSE(f.cmdList.Enabled());
  // Enter moves on; Escape in the file field closes the window.
  Ui().Focus(f.edtFilename);
  Ui().Press(f.edtFilename, VK_RETURN);
  // The company-name field is hidden in this mode, so the batch list comes next after the file.
  EXPECT_EQ(f.ActiveControl(), &f.cboBatch);
  Ui().Press(f.edtFilename, VK_ESCAPE);
  EXPECT_FALSE(f.Visible());
}

}  // namespace
}  // namespace tb
