// The company's imports, backup and restore meeting a full company disk, through their window on
// the scripted front end: each refuses in its own words, then says that the disk is full and what
// to do, says what of the work stays, puts the window back for another try and writes the whole
// error into the error list; none lets the engine's error escape its button.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "company/backup.h"
#include "company/backupops.h"
#include "app/forms/screens.h"
#include "app/forms/testing/fulldisk.h"
#include "app/forms/testing/fullfolder.h"
#include "app/helpers/modulecodes.h"
#include "company/impgirules.h"
#include "company/impzk.h"
#include "company/impzkmig.h"
#include "company/testing/gifixture.h"
#include "company/testing/migrationsource.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

class ImportOnAFullDiskTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    disk_ = std::make_unique<TFullFolder>(Company().DataDir());
    SettingsBlock[slot::DataChanged] = Variant(false);
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Company().Exec("delete from glac; delete from gltran; delete from gltran2; delete from impgi");
    Company().Exec("insert into glac (glcode, glname, gltype) values ('BANK', 'Bank', 'BS'); insert into glac "
                   "(glcode, glname, gltype) values ('SALES', 'Sales', 'PL')");
    Company().Exec("update prefer set entrydate1='2024-01-01', entrydate2='2024-12-31', impgifile=''");
    Company().Exec("delete from batch where module='GT'; insert into batch (batchid, module, description) values "
                   "('GIB', 'GT', 'GI postings')");
    RegisterScreen("TfrmReports", [](int32_t) {});
    Ui().ClearMessages();
  }
  void TearDown() override {
    ClearScreens();
    disk_.reset();
    TCompanyTest::TearDown();
  }
  void Enter(TCustomEdit& field, const std::string& text, TControl& next) {
    field.SetText("");
    Ui().Type(field, text);
    Ui().Focus(next);
  }
  void ImportGi(TfrmImpzkdata& f, const std::string& file) {
    Enter(f.edtFilename, file, f.edtYes);
    Ui().Type(f.edtYes, "YES");
    ASSERT_TRUE(f.cmdOK.Enabled());
    EXPECT_NO_THROW(Ui().Click(f.cmdOK)) << "nothing escapes the button";
  }
  std::string GiRows() {
    return Company().Scalar("select count(*) from impgi") + "/" + Company().Scalar("select sum(amount) from impgi");
  }

  TTestTempDir source_;
  std::unique_ptr<TFullFolder> disk_;
};

TEST_F(ImportOnAFullDiskTest, AGiFileThatCannotBeStoredIsRefusedAndTheEarlierImportStays) {
  testing_company::WriteGiFile(source_ / "first.db", {{.Amount = 10, .Dr = "BANK", .Cr = "SALES"}});
  testing_company::WriteGiFile(source_ / "second.db", {{.Amount = 20, .Dr = "BANK", .Cr = "SALES"},
                                                       {.Amount = 30, .Dr = "BANK", .Cr = "SALES"}});
  TfrmImpzkdata f;
  f.SetTag(code::ImportDataFromGeneralInsuranceProgram);
  f.Show();
  ImportGi(f, source_ / "first.db");
  ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{GiSummaryText(0)});
  const std::string before = GiRows();
  ASSERT_EQ(before, "1/10");
  Ui().ClearMessages();

  disk_->Fill();
  ImportGi(f, source_ / "second.db");
  disk_->Free();
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  RecordProperty("message", Ui().LastMessage().Text);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  disk_->ExpectRefusal(Ui().LastMessage().Text, SGiNotImported);
  EXPECT_EQ(GiRows(), before) << "the working table is as it was";
  // The window is back for another try, its status no longer the running one.
  EXPECT_EQ(f.staBar.Panel(0).Text, "");
  EXPECT_TRUE(f.Enabled());
  EXPECT_TRUE(f.cmdCancel.Enabled());
  EXPECT_EQ(f.edtYes.Text(), "");
  EXPECT_EQ(f.ActiveControl(), &f.edtFilename);
  EXPECT_EQ(f.grdData.RowCount(), 1);
  EXPECT_FALSE(SettingsBlock[slot::DataChanged].AsBoolean());

  // With room made the same file goes in.
  Ui().ClearMessages();
  ImportGi(f, source_ / "second.db");
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{GiSummaryText(0)});
  EXPECT_EQ(GiRows(), "2/50");
}

TEST_F(ImportOnAFullDiskTest, AMigrationThatCannotBeStoredNamesItsStepTheCauseAndChangesNothing) {
  testing_company::WriteMigrationSource(source_.Path(), false, [this](const std::string& sql) { Company().Exec(sql); });
  const std::string areas = Company().Scalar("select count(*) from area");
  TfrmImpzkdata f;
  f.SetTag(code::ImportDataFromEarlierProduct);
  f.Show();
  Enter(f.dirEdit, source_.Path(), f.edtYes);
  Ui().Type(f.edtYes, "YES");
  ASSERT_TRUE(f.cmdOK.Enabled());
  disk_->Fill();
  EXPECT_NO_THROW(Ui().Click(f.cmdOK));
  disk_->Free();
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  const std::string told = Ui().LastMessage().Text;
  RecordProperty("message", told);
  EXPECT_TRUE(told.starts_with(std::string(SMigrationNotCompleted) + "\r\nThe import stopped at \"")) << told;
  EXPECT_NE(told.find("\": Error writing to the table or backup file '"), std::string::npos) << told;
  EXPECT_NE(told.find("free some space on that disk"), std::string::npos) << told;
  EXPECT_NE(told.find("Nothing was changed"), std::string::npos) << told;
  EXPECT_EQ(told.find("TABRA"), std::string::npos) << told;
  EXPECT_NE(disk_->ErrorList().find("Engine error: 9218\r\n"), std::string::npos) << disk_->ErrorList();
  EXPECT_EQ(Company().Scalar("select count(*) from area"), areas);
  EXPECT_EQ(f.staBar.Panel(0).Text, "");
  EXPECT_TRUE(f.Enabled());
  EXPECT_FALSE(SettingsBlock[slot::DataChanged].AsBoolean());
}

// The backup window as it stands once Start has run.
struct TBackupWindowEnd {
  std::string Status;    // the status bar's text
  bool Enabled = false;  // the window and its Cancel are back to life
};

// Runs the backup window with that Tag and file name on a disk that `fill` fills and `free`
// frees around the click on Start.
TBackupWindowEnd RunBackupWindow(TScriptedFrontEnd& ui, int32_t tag, const std::string& file, const std::string& yes,
                                 const std::function<void()>& fill, const std::function<void()>& free) {
  TBackupWindowEnd end;
  ui.OnModal("frmBackup", [&](TForm& f) {
    auto& w = static_cast<TfrmBackup&>(f);
    ui.Type(w.edtFilename, file);
    ui.Focus(w.cmdOK);
    if (!yes.empty()) ui.Type(w.edtYes, yes);
    fill();
    EXPECT_NO_THROW(ui.Click(w.cmdOK)) << "nothing escapes the button";
    free();
    end.Status = w.staBar.Panel(0).Text;
    end.Enabled = w.Enabled() && w.cmdCancel.Enabled();
    ui.Click(w.cmdCancel);
  });
  TfrmBackup window;
  window.SetTag(tag);
  window.ShowModal();
  return end;
}

class BackupOnAFullDiskTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    disk_ = std::make_unique<TFullFolder>(Company().DataDir());
  }
  void TearDown() override {
    disk_.reset();
    TCompanyTest::TearDown();
  }
  // Runs the window with that Tag and file name on a full company disk.
  void RunWindow(int32_t tag, const std::string& file, const std::string& yes = "") {
    const TBackupWindowEnd end = RunBackupWindow(
        Ui(), tag, file, yes, [this] { disk_->Fill(); }, [this] { disk_->Free(); });
    status_ = end.Status;
    enabled_ = end.Enabled;
  }
  std::string Note() { return Company().Scalar("select lastbackup from prefer"); }

  std::unique_ptr<TFullFolder> disk_;
  TTestTempDir backups_;
  std::string status_;
  bool enabled_ = false;
};

TEST_F(BackupOnAFullDiskTest, ABackupThatCannotLogItselfWritesNoArchiveAndSaysWhy) {
  SettingsBlock[slot::UserLogOn] = Variant(true);
  const std::string archive = backups_ / "MYBAK.ZIP";
  const int logRows = Company().RowCount("userlog");
  const std::string note = Note();
  RunWindow(kBackupModule, archive);
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  RecordProperty("message", Ui().LastMessage().Text);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  disk_->ExpectRefusal(Ui().LastMessage().Text, SBackupNotCarriedOut);
  EXPECT_FALSE(std::filesystem::exists(archive));
  EXPECT_EQ(Company().RowCount("userlog"), logRows);
  EXPECT_EQ(Note(), note);
  EXPECT_EQ(status_, "Ready");
  EXPECT_TRUE(enabled_);
}

TEST_F(BackupOnAFullDiskTest, ABackupThatCannotNoteItselfSaysItsArchiveWasWritten) {
  SettingsBlock[slot::UserLogOn] = Variant(false);
  const std::string archive = backups_ / "MYBAK.ZIP";
  const std::string note = Note();
  RunWindow(kBackupModule, archive);
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  RecordProperty("message", Ui().LastMessage().Text);
  disk_->ExpectRefusal(Ui().LastMessage().Text, SBackupNotNoted);
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_EQ(Note(), note);
  EXPECT_EQ(status_, "Ready");
  EXPECT_TRUE(enabled_);
}

// The restore writes the archive's files beside the company's through its own file calls, not
// the engine's: the company on a small file system of its own, really filled.
class RestoreOnAFullDiskTest : public TFullDiskCompanyTest {
 protected:
  TTestTempDir backups_;
};

TEST_F(RestoreOnAFullDiskTest, ARestoreWhoseFilesFindNoRoomSaysWhyListsItAndLeavesTheDataAsItWas) {
  Company().Exec("insert into bankname (code, name) values ('ZZ', 'IN THE BACKUP')");
  const std::string archive = backups_ / "MYBAK.ZIP";
  WriteCompanyBackup(Company().DataDir(), archive);
  Company().Exec("update bankname set name='AFTER THE BACKUP' where code='ZZ'");
  const std::string note = Company().Scalar("select lastbackup from prefer");
  Ui().ClearMessages();
  const TBackupWindowEnd end = RunBackupWindow(
      Ui(), kRestoreModule, archive, "YES", [this] { ASSERT_TRUE(Disk().Fill(16 * 1024)); }, [this] { Disk().Free(); });
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  const std::string told = Ui().LastMessage().Text;
  RecordProperty("message", told);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_TRUE(told.starts_with(std::string(SRestoreNotCarriedOut) + "\r\n\r\nError writing to the file '" +
                               Company().DataDir() + "/"))
      << told;
  // The company's file the archive's was to replace, and the company's folder.
  const std::string folder = Company().DataDir().substr(Company().DataDir().rfind('/') + 1);
  EXPECT_NE(told.find("' - the disk holding its folder '" + folder + "' is full.\r\nNothing more can be written "
                      "there until room is made: free some space on that disk"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("restore.tmp"), std::string::npos) << told;
  EXPECT_EQ(told.find("TABRA"), std::string::npos) << told;
  const std::string list = ErrorList();
  EXPECT_NE(list.find("Where: " + std::string(SRestoreNotCarriedOut) + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("No space left on device"), std::string::npos) << list;
  // Nothing of the archive replaced the company's data, and nothing of it is left behind.
  EXPECT_EQ(Company().Scalar("select name from bankname where code='ZZ'"), "AFTER THE BACKUP");
  EXPECT_EQ(Company().Scalar("select lastbackup from prefer"), note);
  EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/restore.tmp"));
  EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/restore.jnl"));
  EXPECT_EQ(end.Status, "Ready");
  EXPECT_TRUE(end.Enabled);
}

}  // namespace
}  // namespace tb
