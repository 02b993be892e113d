// TfrmBackup: the window that backs the current company up into one zip archive (Tag 3000005)
// or restores it from one (Tag 3000010). The archive work is backupops.h; this window asks for
// the file, guards the run and reports it.
//
// Both runs need the company to themselves: while another workstation has the company open the
// run is refused before anything is touched. A backup writes `prefer.lastbackup` and
// `lastbackupdate`; a restore never does (the restored preferences say when their backup was
// made). A restore replaces every file or none and says which it was.
#pragma once

#include <functional>
#include <string>

#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr int32_t kBackupModule = code::BackupDataFiles;
inline constexpr int32_t kRestoreModule = code::RestoreDataFiles;

// The file name as the window completes it when the field is left: an empty name gets the
// default archive name, ".ZIP" is appended when the name holds none, the name part is upper-cased
// (folders keep their case: they are the system's) and a bare name goes into backupDir.
std::string CompleteBackupFileName(const std::string& typed, const std::string& backupDir, double now);

// True when another process has the company open (it holds the engine's lock file).
bool CompanyInUseByOthers(const std::string& dataDir);
// This workstation lets go of the company (every database of the data module on it, every kept
// connection), then checks that no other process holds it: false, after showing SCompanyInUse,
// when one does. The hourglass shows while it lets go; the refusal is shown before the company
// opens again. The runs that need the company to themselves start here.
bool TakeCompanyForExclusiveUse();

// The window's status while it makes sure of that.
inline constexpr const char* SCheckingCompanyFree = "Checking that no one else is using the company...";
inline constexpr const char* SCompanyInUse =
    "Someone else is using this company's data files. Make sure that no one else is using TALLO BREMO and try "
    "again.";

// The file-name edit of the window: its browse button is noted before the dialog runs.
// The last line of a backup's log and of its completion message: where the archive went.
inline constexpr const char* SBackupFileIs = "Backup file: ";
// A restore refused by the archive (not a backup, an entry outside the directory) or stopped by
// the file system before anything was replaced.
inline constexpr const char* SRestoreNotCarriedOut =
    "The restore could not be carried out.\nYour data files have not been changed.";

// A backup or restore stopped by a failure of the company's tables or of a file (a full disk, say):
// before the archive was written or the files replaced, and after (the run's note in the user log
// or the preferences could not be written).
inline constexpr const char* SBackupNotCarriedOut =
    "The backup could not be carried out at this time. Please try again later. No backup file was written.";
inline constexpr const char* SBackupNotNoted =
    "The backup file was written, but it could not be noted as the company's last backup.";
inline constexpr const char* SRestoreNotNoted =
    "The data files were restored, but the restore could not be noted in the company's data.";

class TBrowseFileEdit : public TFileNameEdit {
 public:
  using TFileNameEdit::TFileNameEdit;
  std::function<void()> OnBrowse;
  void UserButtonClick() override {
    if (OnBrowse) OnBrowse();
    TFileNameEdit::UserButtonClick();
  }
};

class TfrmBackup : public TForm {
 public:
  TfrmBackup();

  TMemo memMessage;
  TMemo memStatus;
  TLabel lblBackupdir;
  TEdit edtBackupdir;
  TLabel lblBackup;
  TBrowseFileEdit edtFilename;
  TLabel lblWarning;
  TLabel lblYes;
  TEdit edtYes;
  TButton cmdOK;
  TButton cmdCancel;
  TStatusBar staBar;
  TProgressBar gauPrg;

  void FormShow();
  void FormClose();
  void FormKeyPress(char& key);
  void edtFilenameExit();
  // Completes the name as leaving the field does; false (after the warning) when it is unusable.
  bool CheckFilename();
  void edtYesChange();
  void cmdOKClick();
  void cmdCancelClick();

  bool IsRestore() const { return Tag() == kRestoreModule; }

 private:
  void AddLine(const std::string& text);
  void AppendToLastLine(const std::string& text);
  void TrimUserLog();
  // The run itself; true when it ended normally.
  bool Run();

  bool firstShow_ = true;
  bool browseUsed_ = false;
  // Whether the running backup has written its archive, or the running restore replaced the files.
  bool filesDone_ = false;
  std::string keptWarning_;
};

}  // namespace tb
