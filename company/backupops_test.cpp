// Backup and restore of a company directory with real files, archives and processes: the archive
// holds exactly the company's files and restores them byte for byte; a hostile archive writes
// nothing; a company in use is left alone; a restore killed at any moment leaves either the old
// or the new company whole.
#include "company/backupops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"
#include "platform/zip/ziparchive.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Every plain file of a folder with its bytes (no sub-folders).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadAll(e.path().string());
  return out;
}

class BackupOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = root_ / "data";
    fs::create_directories(data_);
    // A company: table files, a template, settings, the version file and a picture, plus what a
    // backup must leave out.
    for (const char* name : {"glac.dat", "glac.idx", "glac.blb", "sales.dat", "sales.idx", "sales.blb",
                             "REPINV.RTM", "rmdcfg.ini", "version.chk", "logo.jpg", "old.daf"}) {
      std::string bytes;
      for (int i = 0; i < 3000; ++i) bytes += static_cast<char>((i * 31 + name[0]) % 256);
      WriteAll(data_ + "/" + name, bytes + name);
    }
    WriteAll(data_ + "/tabra.lck", "lock");
    WriteAll(data_ + "/notes.txt", "text");
    fs::create_directories(data_ + "/pdf2email");
    WriteAll(data_ + "/pdf2email/x.dat", "in a folder");
  }
  TTestTempDir root_;
  std::string data_;
};

TEST_F(BackupOpsTest, NamesAndMasks) {
  // 16 July 2024 10:30:45.
  EXPECT_EQ(DefaultBackupName(45489.0 + (10 * 3600 + 30 * 60 + 45) / 86400.0), "ZKBREMODAT_2024-07-16_103045.ZIP");
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"glac.dat", true}, {"GLAC.IDX", true}, {"x.Blb", true}, {"a.daf", true}, {"REPINV.RTM", true},
               {"rmdcfg.ini", true}, {"version.chk", true}, {"logo.jpg", true}, {"tabra.lck", false},
               {"notes.txt", false}, {"logo.jpeg", false}, {".dat", false}, {"../x.dat", false}, {"a/b.dat", false}};
  for (const auto& c : cases) EXPECT_EQ(IsBackupFileName(c.name), c.taken) << c.name;
  const auto names = BackupFileNames(data_);
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "glac.dat");  // by mask first: every .dat before any .idx
  EXPECT_EQ(names[2], "glac.idx");
}

TEST_F(BackupOpsTest, ArchiveHoldsTheCompanyAndRestoresItByteForByte) {
  const std::string archive = root_ / "MYBAK.ZIP";
  std::vector<std::string> started;
  EXPECT_EQ(WriteCompanyBackup(data_, archive, {.FileStarted = [&](const std::string& p) { started.push_back(p); }}),
            11);
  EXPECT_EQ(started.size(), 11u);
  EXPECT_EQ(std::system(("unzip -tq " + archive + " >/dev/null").c_str()), 0);
  {
    TZipReader r(archive);
    for (const auto& e : r.Entries()) {
      EXPECT_TRUE(IsBackupFileName(e.Name)) << e.Name;
      EXPECT_NE(e.Name, "tabra.lck");
    }
  }
  const auto before = Snapshot(data_);
  // The company changes after the backup: a table rewritten, a new template.
  WriteAll(data_ + "/glac.dat", "changed");
  WriteAll(data_ + "/REPNEW.RTM", "new");
  const TRestoreResult r = RestoreCompanyBackup(archive, data_);
  EXPECT_EQ(r.Restored, 11);
  EXPECT_EQ(r.Skipped, 0);
  auto after = Snapshot(data_);
  EXPECT_EQ(after.erase("REPNEW.RTM"), 1u);  // a file the archive does not hold stays
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(data_ + "/restore.tmp"));
  EXPECT_FALSE(fs::exists(data_ + "/restore.jnl"));
}

TEST_F(BackupOpsTest, RestoredNamesKeepTheSpellingOfTheCompanysFiles) {
  const std::string archive = root_ / "UPPER.ZIP";
  {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char kData[] = "from windows";
    zip_file_add(z, "GLAC.DAT", zip_source_buffer(z, kData, sizeof kData - 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  RestoreCompanyBackup(archive, data_);
  EXPECT_EQ(ReadAll(data_ + "/glac.dat"), "from windows");
  EXPECT_FALSE(fs::exists(data_ + "/GLAC.DAT"));
}

TEST_F(BackupOpsTest, HostileArchiveWritesNothing) {
  const auto before = Snapshot(data_);
  for (const char* bad : {"../evil.dat", "/tmp/evil.dat", "sub/evil.dat", "evil.sh", "tabra.lck"}) {
    const std::string archive = root_ / "evil.zip";
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char kData[] = "payload";
    zip_file_add(z, "glac.dat", zip_source_buffer(z, kData, sizeof kData - 1, 0), 0);
    zip_file_add(z, bad, zip_source_buffer(z, kData, sizeof kData - 1, 0), ZIP_FL_ENC_RAW);
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_THROW(RestoreCompanyBackup(archive, data_), EZipError) << bad;
    EXPECT_EQ(Snapshot(data_), before) << bad;
    EXPECT_FALSE(fs::exists(root_ / "evil.dat")) << bad;
  }
}

TEST_F(BackupOpsTest, CompanyInUseByAnotherProcessIsLeftAsItWas) {
  const std::string archive = root_ / "B.ZIP";
  WriteCompanyBackup(data_, archive);
  WriteAll(data_ + "/glac.dat", "changed");
  const auto before = Snapshot(data_);
  // Another workstation has the table open (the operating-system layer's sharing).
  THoldingChild other([&] { return OSOpenFile(data_ + "/sales.dat", true, false, false, false) != INVALID_OS_HANDLE; });
  const TRestoreResult r = RestoreCompanyBackup(archive, data_);
  EXPECT_EQ(r.Restored, 0);
  EXPECT_EQ(r.Skipped, 1);
  EXPECT_EQ(Snapshot(data_), before);
}

// A restore is killed at a random moment, many times: afterwards (and after the next start's
// FinishInterruptedRestore) the company is wholly the old one or wholly the archive's.
TEST_F(BackupOpsTest, RestoreKilledAtAnyMomentLeavesOneWholeCompany) {
  // Bigger files so that a kill can land inside the extraction.
  for (const char* name : {"glac.dat", "sales.dat"}) {
    std::string big(2 << 20, 'n');
    WriteAll(data_ + "/" + name, big + name);
  }
  const std::string archive = root_ / "NEW.ZIP";
  WriteCompanyBackup(data_, archive);
  const auto fresh = Snapshot(data_);
  // The old company: every file of the archive different.
  for (const auto& [name, bytes] : fresh)
    if (IsBackupFileName(name)) WriteAll(data_ + "/" + name, "old " + name);
  const auto old = Snapshot(data_);
  // How long a whole restore takes here, so that the kills spread over all of it.
  const auto t0 = std::chrono::steady_clock::now();
  RestoreCompanyBackup(archive, data_);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  int sawOld = 0, sawNew = 0;
  for (int run = 0; run < 12; ++run) {
    for (const auto& [name, bytes] : old) WriteAll(data_ + "/" + name, bytes);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        RestoreCompanyBackup(archive, data_);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    ::usleep(static_cast<useconds_t>(whole.count() * run / 10));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Killed, or finished: a restore that failed on its own (a leftover of the previous kill in
    // its way) is a fault too.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "run " << run;
    FinishInterruptedRestore(data_);
    auto now = Snapshot(data_);
    if (now == old) {
      ++sawOld;
    } else {
      EXPECT_EQ(now, fresh) << "run " << run << ": a company of mixed files";
      ++sawNew;
    }
  }
  EXPECT_EQ(sawOld + sawNew, 12);
}

}  // namespace
}  // namespace tb
