// Backup and restore of a company directory as one zip archive: the file work, without windows.
//
// An archive holds the files lying directly in the company's data directory whose names match
// one of eight masks ("*.dat", "*.idx", "*.blb", "*.daf", "*.rtm", "*.ini", "*.chk", "*.jpg"),
// each under its bare name: the three files of every table, the report templates, the settings
// files, "version.chk" and pictures; never the engine's lock file, text files or folders.
//
// Restore replaces the company's files all together or not at all:
//   1. every entry of the archive must be a bare name matching a mask, else nothing is written;
//   2. the company must be free: while another process has the database open (it holds the lock
//      file "tabra.lck" open) or any file to be replaced, nothing is replaced and the files that
//      could not be are counted;
//   3. the entries are extracted, checked against their CRC, into the staging folder
//      "restore.tmp" of the data directory;
//   4. a journal "restore.jnl" naming the files is written and synced: from here on the restore
//      counts as done;
//   5. each staged file is renamed over the company's file, then the journal and the staging
//      folder go.
// A process killed before step 4 leaves the old company whole (the staging folder is dropped by
// the next restore or start); one killed after it leaves a journal that FinishInterruptedRestore
// completes, so the next start sees the new company whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tb {

// The masks of the archive format, in their order.
const std::vector<std::string>& BackupMasks();
// Whether a bare file name matches one of the masks (without regard to case).
bool IsBackupFileName(const std::string& name);

// "ZKBREMODAT_" + yyyy-mm-dd + "_" + the time as hhmmss + ".ZIP".
std::string DefaultBackupName(double now);

// The files of dataDir the archive takes, by mask, then by name.
std::vector<std::string> BackupFileNames(const std::string& dataDir);

// Progress of one file: the file's full path when it starts, then its percentage.
struct TBackupProgress {
  std::function<void(const std::string& path)> FileStarted;
  std::function<void(int percent)> Percent;
};

// Writes the archive (replacing an existing one only when the new one is whole). Returns the
// number of files written. Errors are EZipError.
int WriteCompanyBackup(const std::string& dataDir, const std::string& archivePath,
                       const TBackupProgress& progress = {});

struct TRestoreResult {
  int Restored = 0;  // files replaced or added
  int Skipped = 0;   // files that could not be replaced (held by another process): nothing restored
};

// Restores the archive into dataDir as described above. Refused archives (an entry that is not a
// company file, a damaged entry) raise EZipError with nothing changed; a company in use by
// another process gives Skipped > 0 with nothing changed.
TRestoreResult RestoreCompanyBackup(const std::string& archivePath, const std::string& dataDir,
                                    const TBackupProgress& progress = {});

// Completes a restore that was killed after its journal was written, or drops the staging folder
// of one killed before; does nothing when neither is there. Start-up and every restore call it.
void FinishInterruptedRestore(const std::string& dataDir);

}  // namespace tb
