// The backup window on a real company: file names as the window completes them, a backup that
// trims the user log and records itself in the preferences, a restore that brings the data back
// and leaves the preferences' backup note alone, and runs refused while another workstation uses
// the company.
#include "company/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "company/backupops.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Only the last path part is completed: it is trimmed, put in capitals and given ".ZIP" when it
// has no extension. "old.zip.1" already ends in an extension, so it gains nothing, and both "/"
// and "\" end the folder part, whose spelling is kept.
TEST(BackupFileNameTest, CompletedAsTheWindowDoes) {
  // Day 45489 is 16 July 2024; 10:30:45 is 37845 seconds, added as a fraction of 86400. Of the
  // cases below, the empty name is the one whose result shows this time.
  const double now = 45489.0 + (10 * 3600 + 30 * 60 + 45) / 86400.0;
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"", "/bak/ZKBREMODAT_2024-07-16_103045.ZIP"},
      {"mybak", "/bak/MYBAK.ZIP"},
      {"  mybak.zip ", "/bak/MYBAK.ZIP"},
      {"old.zip.1", "/bak/OLD.ZIP.1"},
      {"/Data/Backups/june", "/Data/Backups/JUNE.ZIP"},
      {"C:\\Backups\\june", "C:\\Backups\\JUNE.ZIP"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteBackupFileName(c.typed, "/bak", now), c.expected) << c.typed;
}

// The folder is read to settle the spelling: a match that differs in case wins over the name in
// capitals, so "SAMPLE-BACKUP1" gives "sample-backup1.zip", while "new-one.zip" matches nothing
// and becomes "NEW-ONE.ZIP".
TEST(BackupFileNameTest, AFileThereInAnotherLetterCaseIsThatFile) {
  TTestTempDir dir;
  std::ofstream(dir / "sample-backup1.zip") << "x";
  // Two files that differ only in case need a case-sensitive file system; elsewhere the second
  // line would overwrite the first.
  std::ofstream(dir / "Both.zip") << "x";
  std::ofstream(dir / "BOTH.ZIP") << "x";
  const struct {
    const char* typed;
    const char* expected;  // in the folder
  } cases[] = {
      {"sample-backup1.zip", "sample-backup1.zip"},
      {"SAMPLE-BACKUP1", "sample-backup1.zip"},
      {"Sample-Backup1.Zip", "sample-backup1.zip"},
      // Both spellings there: the one typed, else the name in capitals.
      {"Both.zip", "Both.zip"},
      {"both", "BOTH.ZIP"},
      {"new-one.zip", "NEW-ONE.ZIP"},
  };
  // A time of 0 will do here because no case leaves the name empty, so no dated name is built.
  for (const auto& c : cases)
    EXPECT_EQ(CompleteBackupFileName(c.typed, dir.Path(), 0), dir / c.expected) << c.typed;
}

class BackupWindowTest : public TCompanyTest {
 protected:
  // Runs the window with that Tag and file name; `before` acts on the shown window first.
  void RunWindow(int32_t tag, const std::string& file, const std::string& yes = "") {
    // The handler has to be in place before ShowModal, which does not return until the window is
    // closed.
    Ui().OnModal("frmBackup", [&](TForm& f) {
      auto& w = static_cast<TfrmBackup&>(f);
      Ui().Type(w.edtFilename, file);
      // Moves the focus out of the name field before the run; the status memo takes it when it is
      // a tab stop, else the OK button.
      Ui().Focus(w.memStatus.TabStop() ? static_cast<TControl&>(w.memStatus) : static_cast<TControl&>(w.cmdOK));
      // The confirmation is typed for restores, which pass "YES"; backup runs leave it empty and
      // skip the field.
      if (!yes.empty()) Ui().Type(w.edtYes, yes);
      Ui().Click(w.cmdOK);
      // Closes the window so that ShowModal returns and the test can look at the outcome.
      Ui().Click(w.cmdCancel);
    });
    TfrmBackup window;
    // The tag chooses between backup and restore, so it is set before the window is shown.
    window.SetTag(tag);
    window.ShowModal();
  }
  TTestTempDir backups_;
};

TEST_F(BackupWindowTest, BackupTrimsTheLogAndRecordsItselfThenRestoreBringsTheDataBack) {
  // 30 rows against a limit of 10 means that 20 must go; the count checked after the backup is 10.
  for (int i = 0; i < 30; ++i) Company().Exec("insert into userlog (module, action) values ('Test', 'T')");
  SettingsBlock[slot::MaxLogLines] = Variant(10);
  // The name matches the "*.dat" mask, so the file would go into the archive if it were still
  // there when the files are listed.
  std::ofstream(Company().DataDir() + "/nc000001.dat") << "scratch";
  // A marker row: its name tells later whether the data is that of the archive or that of the time
  // after it.
  Company().Exec("insert into bankname (code, name) values ('ZZ', 'BEFORE BACKUP')");
  const std::string noteBefore = Company().Scalar("select lastbackupdate from prefer");
  const std::string archive = backups_ / "MYBAK.ZIP";

  RunWindow(kBackupModule, archive);
  ASSERT_TRUE(fs::exists(archive)) << ::testing::PrintToString(Ui().MessageTexts());
  const std::string done = Ui().MessageTexts().back();
  // rfind with position 0 can match only at the start, so this is a "begins with" test.
  EXPECT_EQ(done.rfind("Backup of ", 0), 0u) << done;
  EXPECT_NE(done.find(" data files completed successfully"), std::string::npos);
  EXPECT_FALSE(fs::exists(Company().DataDir() + "/nc000001.dat"));
  // The newest 10 log rows stayed (user logging is off: the backup wrote no row of its own).
  EXPECT_EQ(Company().RowCount("userlog"), 10);
  // The file name in capitals; the folder as the system spells it.
  EXPECT_EQ(Company().Scalar("select lastbackup from prefer"), archive);
  EXPECT_TRUE(SettingsBlock[slot::BackupDone].AsBoolean());
  EXPECT_TRUE(SettingsBlock[slot::ResetBackupDone].AsBoolean());
  EXPECT_NE(Company().Scalar("select lastbackupdate from prefer"), noteBefore);

  Company().Exec("update bankname set name='AFTER BACKUP' where code='ZZ'");
  // A marker the restore has to replace: the note expected afterwards is the archive's path.
  Company().Exec("update prefer set lastbackup='KEEP ME'");
  // Drops the backup's messages, so that the last one read below can only come from the restore.
  Ui().ClearMessages();
  RunWindow(kRestoreModule, archive, "YES");
  EXPECT_EQ(Ui().MessageTexts().back().rfind("Restore of ", 0), 0u) << ::testing::PrintToString(Ui().MessageTexts());
  EXPECT_EQ(Company().Scalar("select name from bankname where code='ZZ'"), "BEFORE BACKUP");
  // The restore notes the archive and its own time over the archive's preferences.
  EXPECT_EQ(Company().Scalar("select lastbackup from prefer"), archive);
  EXPECT_NE(Company().Scalar("select lastbackupdate from prefer"), noteBefore);
}

// Declared here because the next test uses it ahead of its definition.
std::vector<std::string> FilesIn(const std::string& dir);

TEST_F(BackupWindowTest, StartsAcceleratorWritesTheArchiveIntoTheFolderShownAndSaysWhere) {
  // The program stands in the folder it was started in; the company is another one (a switch
  // moves the data, never the working directory).
  TTestTempDir startup;
  // The folder the test was started in may be gone (an earlier case's temporary one).
  std::error_code cwdGone;
  // The overload with an error code does not throw when the current folder no longer exists; the
  // code is looked at again when the folder is put back.
  const fs::path before = fs::current_path(cwdGone);
  // Makes the working directory differ from the data directory: an archive written under its bare
  // name would land here and be found.
  fs::current_path(startup.Path());
  Ui().OnModal("frmBackup", [&](TForm& f) {
    auto& w = static_cast<TfrmBackup&>(f);
    // Compares the folders themselves, not their spelling, so a differently written path to the
    // same folder passes.
    EXPECT_TRUE(fs::equivalent(w.edtBackupdir.Text(), Company().DataDir())) << w.edtBackupdir.Text();
    EXPECT_TRUE(w.edtFilename.Focused());
    EXPECT_EQ(w.edtFilename.Text().find_first_of("/\\"), std::string::npos) << "the proposed name alone";
    Ui().Press(w, 'S', ssAlt);  // "&Start" while the name field still has the focus
    Ui().Press(w, VK_ESCAPE);
  });
  TfrmBackup window;
  window.SetTag(kBackupModule);
  window.ShowModal();
  // Put back ahead of the assertions, since a failed ASSERT leaves the test at once, and before
  // the temporary start-up folder is destroyed.
  fs::current_path(cwdGone ? fs::temp_directory_path() : before);

  EXPECT_TRUE(FilesIn(startup.Path()).empty()) << "nothing in the start-up folder";
  // The proposed name was accepted unseen, so the preferences supply the full path to check.
  const std::string archive = Company().Scalar("select lastbackup from prefer");
  ASSERT_TRUE(fs::exists(archive)) << archive;
  EXPECT_TRUE(fs::equivalent(fs::path(archive).parent_path(), Company().DataDir())) << archive;
  ASSERT_FALSE(Ui().MessageTexts().empty());
  const std::string done = Ui().MessageTexts().back();
  EXPECT_EQ(done.rfind("Backup of ", 0), 0u) << done;
  EXPECT_NE(done.find(std::string("\n") + SBackupFileIs + archive), std::string::npos) << done;
  EXPECT_EQ(window.memStatus.Lines().back(), SBackupFileIs + archive);
}

TEST_F(BackupWindowTest, RunsAreRefusedWhileAnotherWorkstationUsesTheCompany) {
  const std::string lockFile = Company().DataDir() + "/tabra.lck";
  // Creates the lock file when it is missing, so that the other process has something to open; an
  // existing one is left as it is.
  if (!OSFileExists(lockFile)) std::ofstream(lockFile) << "";
  THoldingChild other([&] { return OSOpenFile(lockFile, true, false, false, false) != INVALID_OS_HANDLE; });
  const std::string archive = backups_ / "B.ZIP";
  RunWindow(kBackupModule, archive);
  EXPECT_FALSE(fs::exists(archive));
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back(), SCompanyInUse);
}

TEST_F(BackupWindowTest, WhileAnotherWorkstationIsInItTheWindowSaysItChecksAndRefusesBeforeOpeningAgain) {
  const std::string lockFile = Company().DataDir() + "/tabra.lck";
  if (!OSFileExists(lockFile)) std::ofstream(lockFile) << "";
  THoldingChild other([&] { return OSOpenFile(lockFile, true, false, false, false) != INVALID_OS_HANDLE; });
  TfrmBackup window;
  window.SetTag(kBackupModule);
  std::string status;
  // Starts as true, the value the test rejects, so the test also fails if the refusal is never
  // shown.
  bool openAgain = true;
  TCursor cursor = TCursor::Default;
  // Takes the window's state at the moment the refusal appears; once the window has closed, the
  // status reads "Ready" and the database is connected again.
  Ui().OnMessage = [&](const TRecordedMessage& m) {
    if (m.Text != SCompanyInUse) return;
    status = window.staBar.Panel(0).Text;
    openAgain = dtaTemp->dbaData.Connected();
    cursor = Application().Cursor();
  };
  Ui().OnModal("frmBackup", [&](TForm& f) {
    auto& w = static_cast<TfrmBackup&>(f);
    const std::string archive = backups_ / "B.ZIP";
    Ui().Type(w.edtFilename, archive);
    Ui().Press(w, 'S', ssAlt);
    Ui().Click(w.cmdCancel);
  });
  window.ShowModal();
  // The handler refers to locals of this test, so it is removed before they go out of scope.
  Ui().OnMessage = nullptr;
  EXPECT_EQ(status, SCheckingCompanyFree);
  EXPECT_FALSE(openAgain) << "the refusal waits for nothing";
  EXPECT_EQ(cursor, TCursor::Default) << "the question is asked with the normal cursor";
  EXPECT_TRUE(dtaTemp->dbaData.Connected()) << "the company is open again afterwards";
  EXPECT_EQ(window.staBar.Panel(0).Text, "Ready");
  // The cursor is normal again by the time of the refusal, so only the history can show that the
  // hourglass was up during the check.
  const std::vector<TCursor> cursors = Ui().CursorHistory();
  EXPECT_NE(std::find(cursors.begin(), cursors.end(), TCursor::HourGlass), cursors.end());
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(BackupWindowTest, ABackupOverAFileInAnotherLetterCaseReplacesIt) {
  const std::string lower = backups_ / "sample-backup1.zip";
  RunWindow(kBackupModule, backups_ / "FIRST.ZIP");
  // The window writes new names in capitals, so the lower-case spelling has to be made by a
  // rename.
  fs::rename(backups_ / "FIRST.ZIP", lower);
  const auto firstSize = fs::file_size(lower);
  // Adds a row so that the second archive differs in size from the first, which shows that the
  // file was really rewritten.
  Company().Exec("insert into bankname (code, name) values ('ZZ', 'A LONGER ARCHIVE NOW')");

  Ui().ClearMessages();
  // The answer is set beforehand because the question comes up while RunWindow is still running.
  Ui().Answer(TModalResult::Yes);  // "File ... exists. Overwrite?"
  RunWindow(kBackupModule, lower);
  ASSERT_GE(Ui().MessageTexts().size(), 2u);
  EXPECT_EQ(Ui().MessageTexts()[0], "File " + lower + " exists. Overwrite?");
  // Exactly one file may remain: a second one named "SAMPLE-BACKUP1.ZIP" would mean the old
  // archive was joined, not replaced.
  EXPECT_EQ(FilesIn(backups_.Path()), std::vector<std::string>{"sample-backup1.zip"});
  EXPECT_NE(fs::file_size(lower), firstSize);
  EXPECT_EQ(Company().Scalar("select lastbackup from prefer"), lower);
}

TEST_F(BackupWindowTest, RestoreOpensTheFileAsTypedWhateverItsLetterCase) {
  Company().Exec("insert into bankname (code, name) values ('ZZ', 'IN THE LOWER-CASE FILE')");
  RunWindow(kBackupModule, backups_ / "A.ZIP");
  Company().Exec("update bankname set name='IN THE UPPER-CASE FILE' where code='ZZ'");
  RunWindow(kBackupModule, backups_ / "B.ZIP");
  // The two spellings are made by renaming finished archives: a backup to the second spelling
  // would find the first file and overwrite it.
  fs::rename(backups_ / "A.ZIP", backups_ / "sample-backup1.zip");
  fs::rename(backups_ / "B.ZIP", backups_ / "SAMPLE-BACKUP1.ZIP");
  // "NOW" is in neither archive, so the name read after a restore tells which of the two was
  // opened.
  Company().Exec("update bankname set name='NOW' where code='ZZ'");

  // Both spellings there: the one typed.
  Ui().ClearMessages();
  RunWindow(kRestoreModule, backups_ / "sample-backup1.zip", "YES");
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back().rfind("Restore of ", 0), 0u) << ::testing::PrintToString(Ui().MessageTexts());
  EXPECT_EQ(Company().Scalar("select name from bankname where code='ZZ'"), "IN THE LOWER-CASE FILE");

  // Only the lower-case one there: found under the name in capitals.
  fs::remove(backups_ / "SAMPLE-BACKUP1.ZIP");
  // Sets the marker again; the first restore already left the expected value, and the second would
  // otherwise pass without doing anything.
  Company().Exec("update bankname set name='NOW' where code='ZZ'");
  Ui().ClearMessages();
  RunWindow(kRestoreModule, backups_ / "SAMPLE-BACKUP1", "YES");
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back().rfind("Restore of ", 0), 0u) << ::testing::PrintToString(Ui().MessageTexts());
  EXPECT_EQ(Company().Scalar("select name from bankname where code='ZZ'"), "IN THE LOWER-CASE FILE");
}

TEST_F(BackupWindowTest, TheGaugeIsFullWhenTheRunIsSaidToBeDone) {
  // Each message is paired with the gauge position at the moment it is shown, since a later
  // reading could miss a gauge that fills only after the message.
  std::vector<std::pair<std::string, int64_t>> seen;
  TfrmBackup* shown = nullptr;
  Ui().OnMessage = [&](const TRecordedMessage& m) {
    if (shown != nullptr) seen.emplace_back(m.Text, shown->gauPrg.Position());
  };
  // Backup comes first because the restore reads the G.ZIP it wrote.
  for (const int32_t tag : {kBackupModule, kRestoreModule}) {
    Ui().OnModal("frmBackup", [&](TForm& f) {
      auto& w = static_cast<TfrmBackup&>(f);
      shown = &w;
      Ui().Type(w.edtFilename, backups_ / "G.ZIP");
      Ui().Focus(w.cmdOK);
      if (tag == kRestoreModule) Ui().Type(w.edtYes, "YES");
      Ui().Click(w.cmdOK);
      Ui().Click(w.cmdCancel);
    });
    TfrmBackup window;
    window.SetTag(tag);
    window.ShowModal();
  }
  Ui().OnMessage = nullptr;
  // One message per run: the folder starts empty, so the backup has no overwrite question to ask.
  ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(Ui().MessageTexts());
  EXPECT_EQ(seen[0].first.rfind("Backup of ", 0), 0u) << seen[0].first;
  EXPECT_EQ(seen[0].second, 100);
  EXPECT_EQ(seen[1].first.rfind("Restore of ", 0), 0u) << seen[1].first;
  EXPECT_EQ(seen[1].second, 100);
}

}  // namespace
}  // namespace tb
