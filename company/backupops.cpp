#include "company/backupops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/os/osfile.h"
#include "platform/os/osnames.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/zip/ziparchive.h"

namespace tb {

namespace {

constexpr const char* kStagingFolder = "restore.tmp";
constexpr const char* kJournal = "restore.jnl";
constexpr const char* kJournalEnd = "END";

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

bool MatchesMask(const std::string& upperName, const std::string& mask) {
  // Every mask is "*.ext".
  const std::string ext = UpperCase(mask.substr(1));
  return upperName.size() > ext.size() && upperName.compare(upperName.size() - ext.size(), ext.size(), ext) == 0;
}

// Plain files directly in a folder (no dot files).
std::vector<std::string> PlainFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    if (::stat(Join(folder, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The staging folder with everything in it, half-written extractions (dot files) included.
void RemoveFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : names) ::unlink(Join(folder, name).c_str());
  ::rmdir(folder.c_str());
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The name a restored file takes: the spelling of the company's file that it replaces (names
// compare without regard to case), else the entry's own.
std::string TargetName(const std::vector<std::string>& existing, const std::string& entry) {
  for (const std::string& name : existing)
    if (SameText(name, entry)) return name;
  return entry;
}

// The journal: one line per file, then "END". Incomplete journals (no "END") are ignored.
bool ReadJournal(const std::string& path, std::vector<std::string>& names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == kJournalEnd) return true;
    names.push_back(line);
  }
  return false;
}

void WriteJournal(const std::string& dataDir, const std::vector<std::string>& names) {
  const std::string temp = Join(dataDir, std::string(kJournal) + ".new");
  // The system's error of the failed step (a full disk, say), for whoever tells the user why.
  const auto refused = [&](int err) {
    return EZipError("Cannot write the restore journal in " + dataDir + (err != 0 ? ": " + std::string(std::strerror(err)) : ""),
                     Join(dataDir, kJournal), err);
  };
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& n : names) out << n << "\n";
    out << kJournalEnd << "\n";
    out.flush();
    if (!out) {
      const int err = errno;
      throw refused(err);
    }
  }
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fdatasync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    throw refused(err);
  }
  ::close(fd);
  if (::rename(temp.c_str(), Join(dataDir, kJournal).c_str()) != 0) {
    const int err = errno;
    throw refused(err);
  }
  SyncFolder(dataDir);
}

// Moves the staged files named by the journal over the company's files, then drops the journal
// and the staging folder. Safe to repeat: a file already moved is no longer staged.
void ApplyJournal(const std::string& dataDir, const std::vector<std::string>& names) {
  const std::string staging = Join(dataDir, kStagingFolder);
  const std::vector<std::string> existing = PlainFiles(dataDir);
  for (const std::string& entry : names) {
    const std::string staged = Join(staging, entry);
    struct stat st {};
    if (::stat(staged.c_str(), &st) != 0) continue;
    const std::string target = Join(dataDir, TargetName(existing, entry));
    if (::rename(staged.c_str(), target.c_str()) != 0) {
      const int err = errno;
      throw EZipError("Cannot restore " + target + ": " + std::string(std::strerror(err)), target, err);
    }
  }
  SyncFolder(dataDir);
  ::unlink(Join(dataDir, kJournal).c_str());
  SyncFolder(dataDir);
  RemoveFolder(staging);
}

// Extracts the entry into the staging folder. A file the system refuses there is told as the
// company's file the entry was to replace: the staging folder is the restore's own, on the same
// disk, and the user knows the company's folder.
void StageEntry(TZipReader& reader, const TZipEntry& entry, const std::string& staging, const std::string& dataDir) {
  try {
    reader.ExtractEntry(entry, staging);
  } catch (const EZipError& refused) {
    if (refused.code().value() == 0) throw;
    throw EZipError(refused.what(), Join(dataDir, entry.Name), refused.code().value());
  }
}

}  // namespace

const std::vector<std::string>& BackupMasks() {
  static const std::vector<std::string> masks = {"*.dat", "*.idx", "*.blb", "*.daf",
                                                 "*.rtm", "*.ini", "*.chk", "*.jpg"};
  return masks;
}

bool IsBackupFileName(const std::string& name) {
  if (!IsBareEntryName(name)) return false;
  const std::string upper = UpperCase(name);
  return std::any_of(BackupMasks().begin(), BackupMasks().end(),
                     [&](const std::string& m) { return MatchesMask(upper, m); });
}

std::string DefaultBackupName(double now) {
  const TFormatSettings& fs = DefaultFormatSettings();
  std::string time = FormatDateTime("hh:nn:ss", now, fs);
  time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
  return "ZKBREMODAT_" + FormatDateTime("yyyy-mm-dd", now, fs) + "_" + time + ".ZIP";
}

std::vector<std::string> BackupFileNames(const std::string& dataDir) {
  const std::vector<std::string> all = PlainFiles(OSPath(dataDir));
  std::vector<std::string> names;
  for (const std::string& mask : BackupMasks())
    for (const std::string& name : all)
      if (MatchesMask(UpperCase(name), mask) && IsBareEntryName(name) &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  return names;
}

int WriteCompanyBackup(const std::string& dataDir, const std::string& archivePath, const TBackupProgress& progress) {
  const std::string dir = OSPath(dataDir);
  const std::vector<std::string> names = BackupFileNames(dataDir);
  // An archive of that name in another letter case is replaced, not joined by a second one.
  TZipWriter writer(ResolveExistingPath(OSPath(archivePath)));
  for (const std::string& name : names) writer.AddFile(name, Join(dir, name));
  // libzip writes the files one after the other at commit: the started file follows the share of
  // the archive done, weighted by size.
  std::vector<std::pair<double, std::string>> starts;
  double total = 0;
  for (const std::string& name : names) {
    struct stat st {};
    ::stat(Join(dir, name).c_str(), &st);
    starts.emplace_back(total, name);
    total += static_cast<double>(st.st_size);
  }
  size_t next = 0;
  writer.Commit([&](double fraction) {
    const double done = fraction * total;
    while (next < starts.size() && starts[next].first <= done) {
      if (progress.FileStarted) progress.FileStarted(Join(dataDir, starts[next].second));
      ++next;
    }
    if (progress.Percent) progress.Percent(static_cast<int>(fraction * 100));
    return true;
  });
  for (; next < starts.size(); ++next)
    if (progress.FileStarted) progress.FileStarted(Join(dataDir, starts[next].second));
  return static_cast<int>(names.size());
}

void FinishInterruptedRestore(const std::string& dataDir) {
  const std::string dir = OSPath(dataDir);
  std::vector<std::string> names;
  if (ReadJournal(Join(dir, kJournal), names)) {
    ApplyJournal(dir, names);
    return;
  }
  ::unlink(Join(dir, kJournal).c_str());
  ::unlink(Join(dir, std::string(kJournal) + ".new").c_str());
  RemoveFolder(Join(dir, kStagingFolder));
}

TRestoreResult RestoreCompanyBackup(const std::string& archivePath, const std::string& dataDir,
                                    const TBackupProgress& progress) {
  const std::string dir = OSPath(dataDir);
  FinishInterruptedRestore(dataDir);
  TZipReader reader(ResolveExistingPath(OSPath(archivePath)));
  for (const TZipEntry& e : reader.Entries())
    if (!IsBackupFileName(e.Name))
      throw EZipError("The archive " + archivePath + " holds \"" + e.Name +
                      "\", which is not a company data file: nothing was restored");

  TRestoreResult result;
  // The company must be free: the lock file is held by every process that has the database open,
  // and each file to be replaced by whoever has that table open. The handles stay open until the
  // files are replaced, so nobody can open the old files meanwhile.
  std::vector<TOSHandle> held;
  auto release = [&] {
    for (const TOSHandle h : held) OSCloseFile(h);
    held.clear();
  };
  const std::vector<std::string> existing = PlainFiles(dir);
  std::vector<std::string> candidates = {"tabra.lck"};
  for (const TZipEntry& e : reader.Entries()) candidates.push_back(e.Name);
  for (const std::string& name : candidates) {
    const std::string path = Join(dir, TargetName(existing, name));
    if (!OSFileExists(path)) continue;
    const TOSHandle h = OSOpenFile(path, false, true, false, false);
    if (h == INVALID_OS_HANDLE) {
      ++result.Skipped;
      continue;
    }
    held.push_back(h);
  }
  if (result.Skipped > 0) {
    release();
    return result;
  }

  const std::string staging = Join(dir, kStagingFolder);
  try {
    RemoveFolder(staging);
    if (::mkdir(staging.c_str(), 0755) != 0) {
      const int err = errno;
      throw EZipError("Cannot create the folder " + staging + ": " + std::strerror(err), staging, err);
    }
    std::vector<std::string> names;
    for (const TZipEntry& e : reader.Entries()) {
      if (progress.FileStarted) progress.FileStarted(Join(dataDir, e.Name));
      StageEntry(reader, e, staging, dir);
      if (progress.Percent) progress.Percent(100);
      names.push_back(e.Name);
    }
    SyncFolder(staging);
    WriteJournal(dir, names);
    ApplyJournal(dir, names);
    result.Restored = static_cast<int>(names.size());
  } catch (...) {
    release();
    // Before the journal the company is untouched: drop what was staged. After it, the journal
    // stays for FinishInterruptedRestore.
    struct stat st {};
    if (::stat(Join(dir, kJournal).c_str(), &st) != 0) RemoveFolder(staging);
    throw;
  }
  release();
  return result;
}

}  // namespace tb
