/*
 * Backs up a company's data folder into one zip archive, or restores it from one, in a window
 * whose Tag picks the mode. Start completes the file name, asks before overwriting, frees the
 * company from every user and then calls Run, which leaves the zip work to WriteCompanyBackup or
 * RestoreCompanyBackup and notes the archive in prefer. Run reports a refused or incomplete
 * restore itself and returns false; other failures reach cmdOKClick as exceptions. There
 * filesDone_ decides whether the user hears that nothing was done or that only the note failed.
 */
#include "company/backup.h"

#include <exception>
#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/filehelp.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "company/backupops.h"
#include "engine/components/tabrasession.h"
#include "platform/os/osfile.h"
#include "platform/os/osnames.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "platform/zip/ziparchive.h"

namespace tb {

namespace {

// In this format nn stands for minutes, since mm is the month: 5 March 2026 at 14:07:09 gives
// 05/03/2026 14:07:09.
std::string Stamp(TDateTime t) { return FormatDateTime("dd/mm/yyyy hh:nn:ss", t, DefaultFormatSettings()); }

// Either kind of slash at the end of dir is accepted and not doubled; without one a forward slash
// is put in. An empty dir leaves the name as it is.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

bool HasFolder(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

std::string Plural(int n, const std::string& one, const std::string& many) { return n == 1 ? one : many; }

}  // namespace

// Tries the name as typed first, then its capital form, then whatever spelling of that the disk
// holds. With backupDir /bak, "daily" is looked up as /bak/daily.ZIP, then as /bak/DAILY.ZIP; if
// the disk has /bak/Daily.zip, that name is returned, and if it has none, /bak/DAILY.ZIP is.
std::string CompleteBackupFileName(const std::string& typed, const std::string& backupDir, double now) {
  std::string name = Trim(typed);
  if (name.empty()) name = DefaultBackupName(now);
  // The name part in capitals; folders are the system's and keep their case.
  const size_t slash = name.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string typedFile = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string file = UpperCase(typedFile);
  // The search runs on the capital copy, so "daily.zip" counts as having its ending. Both
  // spellings get the ending together, because each is looked up on its own below.
  if (file.find(".ZIP") == std::string::npos) {
    file += ".ZIP";
    typedFile += ".ZIP";
  }
  const auto complete = [&](const std::string& f) {
    const std::string n = folder + f;
    return HasFolder(n) ? n : JoinPath(backupDir, n);
  };
  // Names compare without regard to case: a file already there under the name as typed, or under
  // another spelling of it, is that file, so it is overwritten or restored, never doubled.
  const std::string asTyped = complete(typedFile);
  if (OSFileExistsExact(asTyped)) return asTyped;
  name = complete(file);
  const std::string onDisk = ResolveExistingPath(OSPath(name));
  if (onDisk == OSPath(name) || !OSFileExistsExact(onDisk)) return name;
  const size_t nameSlash = name.find_last_of("/\\");
  // Only the file part is taken from the disk; the folder stays as completed above. Without a
  // slash in the name, npos + 1 wraps to 0 and the folder part is empty.
  return name.substr(0, nameSlash + 1) + onDisk.substr(onDisk.find_last_of('/') + 1);
}

// No lock file means that nobody is in. Otherwise the file is opened as a probe, and any failure
// to open it counts as in use. The handle is closed at once, so that the probe does not hold the
// file itself. Call it after this program has let go of the company, or its own hold may be taken
// for another's.
bool CompanyInUseByOthers(const std::string& dataDir) {
  const std::string lockFile = JoinPath(dataDir, "tabra.lck");
  if (!OSFileExists(lockFile)) return false;
  const TOSHandle h = OSOpenFile(lockFile, false, true, false, false);
  if (h == INVALID_OS_HANDLE) return true;
  OSCloseFile(h);
  return false;
}

// On true the databases stay closed, and the caller must open dbaData again when its work ends,
// whether well or badly. On false dbaData has been opened again here.
bool TakeCompanyForExclusiveUse() {
  {
    // Letting go may wait on the other workstations' locks: the hourglass says so.
    TCursorGuard hourglass(TCursor::HourGlass);
    if (dtaTemp != nullptr)
      for (TTabraDatabase* db : {&dtaTemp->dbaData, &dtaTemp->dbaMain, &dtaTemp->dbaTempdata}) db->Close();
    DefaultSession().DropConnections();
    if (!CompanyInUseByOthers(DataPath)) return true;
  }
  // Said at once; opening the company again waits on the workstation that is in it.
  MessageDlg(SCompanyInUse, TMsgDlgType::Warning, mbOK);
  if (dtaTemp != nullptr) {
    TCursorGuard hourglass(TCursor::HourGlass);
    dtaTemp->dbaData.Open();
  }
  return false;
}

TfrmBackup::TfrmBackup()
    : TForm("frmBackup"),
      memMessage(this, "memMessage"),
      memStatus(this, "memStatus"),
      lblBackupdir(this, "lblBackupdir"),
      edtBackupdir(this, "edtBackupdir"),
      lblBackup(this, "lblBackup"),
      edtFilename(this, "edtFilename"),
      lblWarning(this, "lblWarning"),
      lblYes(this, "lblYes"),
      edtYes(this, "edtYes"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar"),
      gauPrg(this, "gauPrg") {
  SetCaption("Backup Data Files");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(520, 402);
  SetKeyPreview(true);

  memMessage.SetBounds(8, 8, 504, 60);
  memMessage.SetWordWrap(true);
  memMessage.SetReadOnly(true);
  memMessage.SetLines({"This module backs up your data files to the destination file of your choice. To ensure ",
                       "currency of data, it is recommended that daily backups be carried out on alternate ",
                       "sets of rewritable CD/DVDs, removable hard disks or USB drives."});
  memMessage.SetTabStop(false);
  memStatus.SetBounds(8, 76, 504, 166);
  memStatus.SetReadOnly(true);
  memStatus.SetTabStop(false);
  lblBackupdir.SetBounds(8, 254, 130, 16);
  lblBackupdir.SetCaption("Backup Directory:");
  edtBackupdir.SetBounds(140, 250, 372, 22);
  edtBackupdir.SetReadOnly(true);
  edtBackupdir.SetTabStop(false);
  lblBackup.SetBounds(8, 282, 130, 16);
  lblBackup.SetCaption("&Backup File Name:");
  lblBackup.SetFocusControl(&edtFilename);
  edtFilename.SetBounds(140, 278, 372, 22);
  edtFilename.Filter = "Compressed files (*.zip)|*.ZIP";
  edtFilename.DialogTitle = "Select Backup File Name";
  edtFilename.SaveDialog = true;
  edtFilename.SetTabOrder(0);
  lblWarning.SetBounds(8, 308, 504, 18);
  lblWarning.SetAlignment(taCenter);
  lblWarning.SetCaption("Make sure that no one else is using TALLO BREMO");
  lblWarning.SetColor(clSilver);
  lblWarning.SetFont({.Bold = true, .Color = clRed});
  lblYes.SetBounds(8, 336, 260, 16);
  lblYes.SetCaption("Type &YES to Confirm the Restore Process:");
  lblYes.SetFocusControl(&edtYes);
  lblYes.SetVisible(false);
  edtYes.SetBounds(270, 332, 60, 22);
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetVisible(false);
  cmdOK.SetBounds(344, 332, 80, 26);
  cmdOK.SetCaption("&Start");
  cmdCancel.SetBounds(432, 332, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  staBar.SetBounds(0, 380, 520, 22);
  staBar.SetPanels({{.Text = "Ready", .Width = 260}, {.Text = "", .Width = 260}});
  // The second panel runs from 260 to 520 and is 22 high; the bar, 256 wide from 262 and 18 high
  // from 382, ends at 518 and 400, which leaves a margin of 2 on each side.
  staBar.SetGaugePanel(1);
  gauPrg.SetBounds(262, 382, 256, 18);

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  edtFilename.OnExit = [this](TUiComponent&) { edtFilenameExit(); };
  // Raised before the file dialog runs; edtFilenameExit reads the flag and calls RestoreDataDir
  // once after the dialog has been used.
  edtFilename.OnBrowse = [this] { browseUsed_ = true; };
  edtYes.OnChange = [this](TUiComponent&) { edtYesChange(); };
  memMessage.OnEnter = [this](TUiComponent&) { edtFilename.SetFocus(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
}

// The constructor builds the window as a backup; the first show turns it into a restore when the
// Tag says so. Later shows only set the focus, so a name already typed is kept. An empty backup
// directory in prefer falls back to the data folder, and a restore is offered the last archive
// noted, or the default name when there is none.
void TfrmBackup::FormShow() {
  if (firstShow_) {
    auto q = NewQuery();
    q->SetSQLText("select backupdir, lastbackup from prefer");
    q->Open();
    std::string backupDir = q->Eof() ? "" : Trim(q->FieldByName("backupdir")->AsString());
    const std::string lastBackup = q->Eof() ? "" : q->FieldByName("lastbackup")->AsString();
    q->Close();
    edtBackupdir.SetText(backupDir.empty() ? DataPath : backupDir);
    if (IsRestore()) edtFilename.SetText(lastBackup);
    if (Trim(edtFilename.Text()).empty()) edtFilename.SetText(DefaultBackupName(Now()));
    firstShow_ = false;
    edtFilename.InitialDir = edtBackupdir.Text();
    if (IsRestore()) {
      edtFilename.SaveDialog = false;
      SetCaption("Restore Data Files");
      lblWarning.SetCaption("* WARNING * Do not interrupt the restore process!");
      lblYes.SetVisible(true);
      edtYes.SetVisible(true);
      // Start stays off until edtYesChange sees YES typed in full.
      cmdOK.SetEnabled(false);
      memMessage.SetColor(clYellow);
      memMessage.SetLines({"This module restores your data from the source file of your choice. Do not use this "
                           "module unless you are sure that you really want to replace your existing data files. "
                           "You may perform the restore process if your files are damaged, for example."});
    } else {
      // Cleared when the window opens and set again only at the end of a completed backup, so
      // leaving early leaves it false.
      SettingsBlock[slot::ResetBackupDone] = Variant(false);
      edtYes.SetText("YES");
    }
  }
  edtFilename.SetFocus();
}

void TfrmBackup::FormClose() { RestoreDataDir(DataPath); }

void TfrmBackup::FormKeyPress(char& key) {
  if (key != '\r') return;
  // The key is used up here, so that the control does not act on Enter as well as losing the
  // focus.
  key = 0;
  SelectNext(true);
}

void TfrmBackup::edtYesChange() { cmdOK.SetEnabled(edtYes.Text() == "YES"); }

void TfrmBackup::cmdCancelClick() { SetModalResult(TModalResult::Cancel); }

void TfrmBackup::edtFilenameExit() {
  if (browseUsed_) {
    RestoreDataDir(DataPath);
    browseUsed_ = false;
  }
  // The result can be ignored, because cmdOKClick checks the name again before anything runs.
  CheckFilename();
}

bool TfrmBackup::CheckFilename() {
  const std::string name = CompleteBackupFileName(edtFilename.Text(), edtBackupdir.Text(), Now());
  // A backup needs a name that can be created. A restore only reads, so an existing archive is
  // accepted even where nothing can be created, on a read-only disk for instance.
  if (!CanCreateFile(name) && !(IsRestore() && OSFileExists(name))) {
    MessageDlg("File name " + name + " is not valid", TMsgDlgType::Warning, mbOK);
    edtFilename.SetFocus();
    return false;
  }
  // Shown before the search for the file, so that the user sees the full name that was looked for.
  edtFilename.SetText(name);
  if (IsRestore() && !OSFileExists(name)) {
    MessageDlg("File " + name + " not found", TMsgDlgType::Warning, mbOK);
    edtFilename.SetFocus();
    return false;
  }
  return true;
}

void TfrmBackup::AddLine(const std::string& text) {
  auto lines = memStatus.Lines();
  lines.push_back(text);
  memStatus.SetLines(lines);
}

void TfrmBackup::AppendToLastLine(const std::string& text) {
  auto lines = memStatus.Lines();
  if (lines.empty()) lines.emplace_back();
  lines.back() += text;
  memStatus.SetLines(lines);
}

// Keeps the newest MaxLogLines rows of the user log.
void TfrmBackup::TrimUserLog() {
  const int keep = SettingsBlock[slot::MaxLogLines].AsInteger();
  // Zero or less means no limit, and the log is left alone.
  if (keep <= 0) return;
  auto q = NewQuery();
  q->SetSQLText("select record from userlog order by record desc");
  q->Open();
  int n = 0;
  int32_t oldestKept = 0;
  // Walks from the highest record down and remembers the last row that is kept. With a limit of 3
  // and records 10, 9, 7, 4, 2 it stops at 7 with rows left over, and everything below 7 goes.
  // Counting rows instead of subtracting numbers keeps this right when there are gaps.
  for (; !q->Eof() && n < keep; q->Next(), ++n) oldestKept = q->FieldByName("record")->AsInteger();
  const bool more = !q->Eof();
  q->Close();
  // No row beyond the limit means nothing to delete; this also covers an empty log, where
  // oldestKept is still 0.
  if (!more) return;
  auto del = NewQuery();
  SetQuerySql(*del, "delete from userlog where record<:nRecord", {{"nRecord", Variant(oldestKept)}});
  del->ExecSQL();
}

void TfrmBackup::cmdOKClick() {
  // Start's accelerator and Enter run this without leaving the name field: the name is completed
  // here as well, so the archive goes into the folder shown and never where the program stands.
  if (!CheckFilename()) return;
  const std::string fileName = edtFilename.Text();
  // Only a backup can overwrite the file, so only a backup asks, and No is the default answer.
  if (!IsRestore() && OSFileExists(fileName) &&
      MessageBox("File " + fileName + " exists. Overwrite?", "Confirmation", TMsgDlgType::Confirmation,
                 mbYes | mbNo, TModalResult::No) != TModalResult::Yes) {
    edtFilename.SetFocus();
    return;
  }
  staBar.SetPanelText(0, SCheckingCompanyFree);
  if (!TakeCompanyForExclusiveUse()) {
    staBar.SetPanelText(0, "Ready");
    edtFilename.SetFocus();
    return;
  }
  bool ended = false;
  // Reset for each run, or a second run in the same window that fails early would claim that its
  // files were done.
  filesDone_ = false;
  try {
    ended = Run();
  } catch (const std::exception&) {
    // Whatever happened, the window comes back to life before the failure is told.
    const std::exception_ptr failure = std::current_exception();
    gauPrg.SetPosition(0);
    staBar.SetPanelText(0, "Ready");
    SetEnabled(true);
    lblWarning.SetCaption(keptWarning_);
    edtFilename.SetEnabled(true);
    edtYes.SetEnabled(true);
    edtYes.SetText("");
    // Set after the text is cleared, because edtYesChange turns Start off for anything but YES. A
    // backup can be tried again at once, while a restore needs YES typed anew.
    cmdOK.SetEnabled(!IsRestore());
    cmdCancel.SetEnabled(true);
    Application().SetCursor(TCursor::Default);
    // The company was closed before the run, so the program needs it open again before it goes on.
    if (dtaTemp != nullptr) dtaTemp->dbaData.Open();
    const char* refusal = IsRestore() ? (filesDone_ ? SRestoreNotNoted : SRestoreNotCarriedOut)
                                      : (filesDone_ ? SBackupNotNoted : SBackupNotCarriedOut);
    ShowFailure(failure, ERefusal(refusal, {"edtFilename"}, TMsgDlgType::Error), this);
    return;
  }
  gauPrg.SetPosition(0);
  staBar.SetPanelText(0, "Ready");
  edtFilename.SetEnabled(true);
  edtYes.SetEnabled(true);
  cmdOK.SetEnabled(true);
  cmdCancel.SetEnabled(true);
  // A finished restore asks for YES again before the next one; a backup keeps the hidden YES that
  // FormShow gave it.
  edtYes.SetText(IsRestore() ? "" : "YES");
  lblWarning.SetCaption(keptWarning_);
  SetEnabled(true);
  Application().SetCursor(TCursor::Default);
  // Run has already told the user why the restore was refused or incomplete.
  if (!ended) return;
  // A backup opened from another form hands its success back by closing with OK; otherwise the
  // window stays, so that the log can be read.
  if (!IsRestore() && OpenedFromForm) {
    SetModalResult(TModalResult::OK);
    return;
  }
  cmdCancel.SetCaption("Close");
  cmdCancel.SetFocus();
}

// Returns true only when the files are done and noted. The window is locked during the work;
// cmdOKClick unlocks it again on each way out, including an exception.
bool TfrmBackup::Run() {
  const bool restore = IsRestore();
  const std::string fileName = edtFilename.Text();
  Application().SetCursor(TCursor::HourGlass);
  memStatus.SetLines({std::string(restore ? "Restore" : "Backup") + " Started At " + Stamp(Now())});
  edtYes.SetEnabled(false);
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  staBar.SetPanelText(0, restore ? "Restoring Data Files" : "Backing Up Data Files");
  // Kept before the caption is replaced, so that cmdOKClick can put the old text back.
  keptWarning_ = lblWarning.Caption();
  lblWarning.SetCaption(restore ? "* WARNING * Do not interrupt the restore process!"
                                : "* WARNING * Do not interrupt the backup process!");
  SetEnabled(false);

  TBackupProgress progress;
  progress.FileStarted = [this](const std::string& path) {
    gauPrg.SetPosition(0);
    AddLine("Processing " + path + " ...");
  };
  progress.Percent = [this](int percent) { gauPrg.SetPosition(percent); };

  int processed = 0;
  if (!restore) {
    AddLine("Deleting Temporary Files ... ");
    // Done before the archive is written, so that these files are gone from the folder by then.
    for (const char* mask : {"nc*.dat", "nc*.idx", "nc*.blb", "nc*.tmp"}) DeleteFiles(DataPath, mask, false);
    AppendToLastLine("Done");
    AddLine("Cleaning Up User Logs ... ");
    TrimUserLog();
    AppendToLastLine("Done");
    WriteUserLog("Backup Data", "BACKUP", fileName);
    // The log work above uses the company's tables, so the database is closed and its connections
    // are dropped once more before the files are read.
    if (dtaTemp != nullptr) dtaTemp->dbaData.Close();
    DefaultSession().DropConnections();
    if (OSFileExists(fileName)) AddLine("Deleting Backup File ...");
    processed = WriteCompanyBackup(DataPath, fileName, progress);
    // From here on a failure, such as the update of prefer below, is told as a backup that was
    // written but not noted.
    filesDone_ = true;
    SettingsBlock[slot::BackupDone] = Variant(true);
  } else {
    TRestoreResult result;
    try {
      result = RestoreCompanyBackup(fileName, DataPath, progress);
    } catch (const EZipError&) {
      // Refused before the files were replaced: the user is told that nothing changed, and, where
      // the system refused a file for a cause the user must put right (the company's disk full,
      // say), that cause and what to do, listed in the error list. A damaged archive's own text
      // names paths and library errors: for no user.
      const std::exception_ptr failure = std::current_exception();
      if (dtaTemp != nullptr) dtaTemp->dbaData.Open();
      Application().SetCursor(TCursor::Default);
      SetEnabled(true);
      ShowFailure(failure, ERefusal(SRestoreNotCarriedOut, {}, TMsgDlgType::Error));
      return false;
    }
    // Files were left out, so the run ends here without a log entry or a note in prefer, and
    // filesDone_ stays false.
    if (result.Skipped > 0) {
      if (dtaTemp != nullptr) dtaTemp->dbaData.Open();
      Application().SetCursor(TCursor::Default);
      SetEnabled(true);
      MessageDlg("Restore process NOT COMPLETE! " + std::to_string(result.Skipped) +
                     Plural(result.Skipped, " data file was not restored.", " data files were not restored.") +
                     "\n" +
                     Plural(result.Skipped, "It is probably because someone has the file opened.",
                            "It is probably because someone has the files opened.") +
                     "\nPlease fix the problem and perform the restore again.",
                 TMsgDlgType::Error, mbOK);
      return false;
    }
    processed = result.Restored;
    filesDone_ = true;
    // Written after the files are replaced, so that the entry goes into the restored company's
    // log; an earlier one would be replaced along with the old files.
    WriteUserLog("Restore Data", "RESTORE", fileName);
  }

  staBar.SetPanelText(0, restore ? "Restore Completed" : "Backup Completed");
  AddLine(std::to_string(processed) + " Files Processed.");
  AddLine(std::string(restore ? "Restore" : "Backup") + " Completed At " + Stamp(Now()));
  // Both modes note the archive and the time: after a restore the indicator shows the archive
  // the company now stands on.
  RunSql("update prefer set lastbackup=:cFile, lastbackupdate=:dDate",
         {{"cFile", Variant(fileName)}, {"dDate", Variant::FromDate(Now())}});
  Application().SetCursor(TCursor::Default);
  SetEnabled(true);
  gauPrg.SetPosition(100);
  if (!restore) {
    AddLine(std::string(SBackupFileIs) + fileName);
    MessageDlg("Backup of " + std::to_string(processed) + Plural(processed, " data file", " data files") +
                   " completed successfully\n" + SBackupFileIs + fileName,
               TMsgDlgType::Information, mbOK);
    SettingsBlock[slot::ResetBackupDone] = Variant(true);
  } else {
    MessageDlg("Restore of " + std::to_string(processed) + " data files completed successfully",
               TMsgDlgType::Information, mbOK);
  }
  if (dtaTemp != nullptr) {
    // Closed first, so that the opening starts afresh on the files that are now in the folder,
    // which after a restore are not the ones used before.
    dtaTemp->dbaData.Close();
    dtaTemp->dbaData.Open();
  }
  return true;
}

}  // namespace tb
