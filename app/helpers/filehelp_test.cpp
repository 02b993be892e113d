/*
 * Runs the file and folder helpers against real files in a temporary directory of each test's own.
 * Small functions build files and folders there, the helper under test acts on them, and the disk
 * is then read back to see what went and what stayed. The deletion tests share one tree with links
 * to a folder beside it, which has to survive every call. The temporary-name tests draw names in
 * bulk, first in one process and then in four forked ones. The tests of path text at the end need
 * no files and run from tables.
 */
#include "app/helpers/filehelp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

// The file holds one byte. An ASSERT that fails here ends only this function, not the test that
// called it.
void Touch(const std::string& path, mode_t mode = 0644) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, "x", 1), 1);
  close(fd);
  // open() reduces the mode by the umask and ignores it for a file that already exists, so the
  // exact mode is set again.
  chmod(path.c_str(), mode);
}

void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// lstat does not follow a final link: a link counts as there even when its target is gone, and as
// gone once removed though its target remains.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class FileHelpTest : public ::testing::Test {
 protected:
  TTestTempDir dir_;
  std::string Path(const std::string& name) const { return dir_ / name; }
};

TEST_F(FileHelpTest, FileExistsUnquotedDropsEveryQuote) {
  Touch(Path("my file.txt"));
  EXPECT_TRUE(FileExistsUnquoted("\"" + Path("my file.txt") + "\""));
  // Quotes inside the name go too, not just an enclosing pair: my "file".txt is looked up as my
  // file.txt.
  EXPECT_TRUE(FileExistsUnquoted(Path("my \"file\".txt")));
  EXPECT_FALSE(FileExistsUnquoted("\"" + Path("other.txt") + "\""));
}

TEST_F(FileHelpTest, CanCreateFileLeavesNothingBehind) {
  Touch(Path("there.txt"));
  EXPECT_TRUE(CanCreateFile(Path("there.txt")));
  EXPECT_TRUE(CanCreateFile(Path("new.txt")));
  EXPECT_FALSE(Exists(Path("new.txt")));
  EXPECT_FALSE(CanCreateFile(Path("missing/new.txt")));
}

// A folder tree with a link out of it at every level the deletion reaches.
class DeleteFilesTest : public FileHelpTest {
 protected:
  // "outside" lies beside "f", not in it, so victim.dat can be lost only if a deletion goes
  // through a link.
  void SetUp() override {
    MakeDir(Path("outside"));
    Touch(Path("outside/victim.dat"));
    MakeDir(Path("f"));
    Touch(Path("f/a.dat"));
    Touch(Path("f/B.DAT"));
    Touch(Path("f/.hidden.dat"));
    Touch(Path("f/ro.dat"), 0444);
    Touch(Path("f/keep.txt"));
    // Of the two links at this level, link.dat matches "*.dat" and linkdir does not, so a masked
    // deletion must take one and leave the other.
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("f/linkdir").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside/victim.dat").c_str(), Path("f/link.dat").c_str()), 0);
    MakeDir(Path("f/sub"));
    Touch(Path("f/sub/x.dat"));
    Touch(Path("f/sub/y.txt"));
    MakeDir(Path("f/sub2"));
    Touch(Path("f/sub2/z.dat"));
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("f/sub2/deeplink").c_str()), 0);
    MakeDir(Path("f/locked"));
    Touch(Path("f/locked/w.dat"));
    // Comes after w.dat is made, since a folder without write permission takes no new entries from
    // an ordinary user. For the same reason its files can't be removed until the deletion makes it
    // writable.
    chmod(Path("f/locked").c_str(), 0555);
  }
};

TEST_F(DeleteFilesTest, MaskWithRecurseKeepsFoldersHoldingOtherFiles) {
  // The engine's "\" ends the folder here, while the other tests use "/". The lower-case mask also
  // has to find B.DAT.
  EXPECT_TRUE(DeleteFiles(Path("f") + "\\", "*.dat", true));
  for (const char* gone : {"f/a.dat", "f/B.DAT", "f/.hidden.dat", "f/ro.dat", "f/link.dat",
                           "f/sub/x.dat", "f/locked/w.dat"}) {
    EXPECT_FALSE(Exists(Path(gone))) << gone;
  }
  // sub stays because of y.txt, and sub2 because its link does not match, though z.dat is gone.
  // Neither makes the result False.
  for (const char* kept : {"f/keep.txt", "f/linkdir", "f/sub/y.txt", "f/sub2/deeplink",
                           "outside/victim.dat"}) {
    EXPECT_TRUE(Exists(Path(kept))) << kept;
  }
  EXPECT_FALSE(Exists(Path("f/locked")));  // emptied, so removed
}

TEST_F(DeleteFilesTest, EverythingGoesButNothingBehindALink) {
  EXPECT_TRUE(DeleteFiles(Path("f/"), "*.*", true));
  // The folder passed in is emptied but not removed; only its subfolders go.
  EXPECT_TRUE(Exists(Path("f")));
  EXPECT_FALSE(Exists(Path("f/keep.txt")));
  EXPECT_FALSE(Exists(Path("f/linkdir")));  // the link itself is a name that matches
  EXPECT_FALSE(Exists(Path("f/sub")));
  EXPECT_FALSE(Exists(Path("f/sub2")));
  EXPECT_TRUE(Exists(Path("outside/victim.dat")));
}

TEST_F(DeleteFilesTest, WithoutRecurseSubfoldersAreLeftAlone) {
  EXPECT_TRUE(DeleteFiles(Path("f/"), "*.dat", false));
  EXPECT_FALSE(Exists(Path("f/a.dat")));
  EXPECT_TRUE(Exists(Path("f/sub/x.dat")));
}

TEST_F(DeleteFilesTest, FileHeldOpenSurvivesAndIsReported) {
  const TOSHandle held = OSOpenFile(Path("f/a.dat"), true, false, false, false);
  ASSERT_NE(held, INVALID_OS_HANDLE);
  // One file that can't be deleted makes the result False, yet B.DAT, which nobody holds, is gone
  // all the same. The handle has to stay open until these checks are done.
  EXPECT_FALSE(DeleteFiles(Path("f/"), "*.dat", false));
  EXPECT_TRUE(Exists(Path("f/a.dat")));
  EXPECT_FALSE(Exists(Path("f/B.DAT")));
  OSCloseFile(held);
}

TEST_F(DeleteFilesTest, DeleteFolderRemovesTheTreeButNotWhatLinksPointTo) {
  EXPECT_TRUE(DeleteFolder(Path("f")));
  EXPECT_FALSE(Exists(Path("f")));
  EXPECT_TRUE(Exists(Path("outside/victim.dat")));
}

TEST_F(FileHelpTest, TheFileSystemRootIsNeverEmptied) {
  // A mask that matches nothing and no recursion: harmless even if the refusal failed.
  EXPECT_FALSE(DeleteFiles("A:\\", "tb-never-matches-*.xyz", false));
  // Drive A: is not mapped in this test, so both spellings name the root. Having nothing to match
  // would give True, so False shows the refusal.
  EXPECT_FALSE(DeleteFiles("/", "tb-never-matches-*.xyz", false));
}

TEST_F(FileHelpTest, DeleteFolderOfNothingIsTrueAndOfALinkRemovesTheLink) {
  EXPECT_TRUE(DeleteFolder(Path("never")));
  MakeDir(Path("target"));
  Touch(Path("target/t.dat"));
  ASSERT_EQ(symlink(Path("target").c_str(), Path("alias").c_str()), 0);
  // With a "/" at the end the system resolves a link to the folder behind it, so the separator
  // must not keep the link itself from being the thing removed.
  EXPECT_TRUE(DeleteFolder(Path("alias") + "/"));
  EXPECT_FALSE(Exists(Path("alias")));
  EXPECT_TRUE(Exists(Path("target/t.dat")));
}

TEST_F(FileHelpTest, MakeTempFileNameLeavesNoFile) {
  const std::string name = MakeTempFileName(dir_.Path(), "ncx", 1);
  // Three characters of prefix, nine digits and four of ".tmp" make 16; the first character after
  // the prefix that is no digit is therefore the dot at index 12.
  ASSERT_EQ(name.size(), 16u) << name;
  EXPECT_EQ(name.substr(0, 3), "ncx");
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 3), 12u) << name;
  EXPECT_EQ(name.substr(12), ".tmp");
  EXPECT_FALSE(Exists(Path(name)));

  const std::string full = MakeTempFileName(dir_.Path() + "/", "nc", 0);
  EXPECT_EQ(full.rfind(dir_.Path() + "/nc", 0), 0u) << full;
  EXPECT_FALSE(Exists(full));

  // Only a nameOnly of exactly 1 gives the bare name, so 2 gives the full path, here in the
  // process's private directory.
  const std::string own = MakeTempFileName("", "tb", 2);
  EXPECT_EQ(own.rfind(GetProcessTempDirectory() + "tb", 0), 0u) << own;

  EXPECT_EQ(MakeTempFileName(Path("missing"), "nc", 1), "");
}

// Rounds of eleven names, as a workstation's start asks for them.
constexpr int kTempRounds = 200;
constexpr int kTempNamesARound = 11;

std::vector<std::string> TempNameRounds(const std::string& folder, int rounds) {
  std::vector<std::string> names;
  for (int i = 0; i < rounds * kTempNamesARound; ++i) {
    names.push_back(MakeTempFileName(folder, "nc", 1));
  }
  return names;
}

TEST_F(FileHelpTest, MakeTempFileNameNeverRepeatsANameInOneProcess) {
  const std::vector<std::string> names = TempNameRounds(dir_.Path(), kTempRounds);
  const std::set<std::string> distinct(names.begin(), names.end());
  // Each file is deleted before the next name is asked for, so looking at the folder could not
  // prevent a repeat among these 2200 names.
  EXPECT_EQ(distinct.size(), names.size());
  // A single failed call would add one "" and still leave all the names distinct, so it is looked
  // for separately.
  EXPECT_EQ(distinct.count(""), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(FileHelpTest, MakeTempFileNameNeverRepeatsANameBetweenProcessesInOneFolder) {
  constexpr int kProcesses = 4;
  constexpr int kRoundsEach = kTempRounds / kProcesses;
  // The children wait at a gate until all are started, then ask for names at the same time,
  // each writing its names to a file of its own outside the folder.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  MakeDir(Path("shared"));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its copy of the write end would wait for itself, as the read below ends
      // only when no process has that end open.
      close(gate[1]);
      char byte;
      // Nothing is ever written to the pipe: read blocks until the parent closes its write end,
      // then returns 0.
      while (read(gate[0], &byte, 1) > 0) {}
      std::ofstream out(Path("names" + std::to_string(p)));
      for (const std::string& name : TempNameRounds(Path("shared"), kRoundsEach)) {
        out << name << "\n";
      }
      // Closed before the stream is tested, so that a failed last write shows in the exit status;
      // _exit itself flushes nothing and does not unwind the child's copy of the test.
      out.close();
      _exit(out ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  for (const pid_t pid : children) {
    int status = 0;
    // The name files are read only after every child has ended, so they are complete by then.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::set<std::string> distinct;
  size_t total = 0;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(Path("names" + std::to_string(p)));
    for (std::string line; std::getline(in, line); ++total) {
      EXPECT_FALSE(line.empty());
      distinct.insert(line);
    }
  }
  // 4 processes x 50 rounds x 11 names = 2200 lines; a child that wrote too few would otherwise go
  // unnoticed.
  EXPECT_EQ(total, size_t(kProcesses * kRoundsEach * kTempNamesARound));
  EXPECT_EQ(distinct.size(), total);
  EXPECT_TRUE(std::filesystem::is_empty(Path("shared")));
}

TEST_F(FileHelpTest, FileTimeStampIsThePackedStampOfTheMatchingFile) {
  Touch(Path("stamp.dat"));
  Touch(Path("other.txt"));
  // The access time is left as it is and the modification time goes back three days, so the date
  // half of the stamp differs from that of other.txt.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3 * 24 * 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("stamp.dat").c_str(), times, 0), 0);
  const int32_t expected = GetFileAgeDos(Path("stamp.dat"));
  // 0 is also the answer for no match, so an expected value of 0 would prove nothing below.
  ASSERT_GT(expected, 0);
  EXPECT_NE(expected, GetFileAgeDos(Path("other.txt")));
  EXPECT_EQ(FileTimeStamp(Path("stamp.dat")), expected);
  EXPECT_EQ(FileTimeStamp(Path("STAMP.*")), expected);
  EXPECT_EQ(FileTimeStamp(Path("*.none")), 0);
}

TEST_F(FileHelpTest, DrivesAndLabels) {
  EXPECT_FALSE(IsDriveNotReady(0));
  EXPECT_FALSE(IsDriveNotReady(3));  // C: maps to the root by default
  SetDriveRoot('Q', Path("no-such-drive"));
  // Q is the 17th letter, and its root is a folder that does not exist. 27 lies past Z, which is
  // 26.
  EXPECT_TRUE(IsDriveNotReady(17));
  EXPECT_TRUE(IsDriveNotReady(27));
  EXPECT_EQ(GetVolumeLabel('Q'), "");
}

TEST_F(FileHelpTest, RestoreDataDirGoesBack) {
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const std::string saved = GetCurrentDirectoryStr();
  MakeDir(Path("data"));
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_TRUE(RestoreDataDir(Path("data")));
  EXPECT_EQ(GetCurrentDirectoryStr(), Path("data"));
  EXPECT_TRUE(RestoreDataDir(Path("data") + "/"));
  EXPECT_FALSE(RestoreDataDir(Path("missing")));
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST(FileNameInCapitalsTest, OnlyTheFilesOwnNameChangesCase) {
  // Only the part after the last separator changes, so "My Data" keeps its case; a path ending in
  // a separator has no such part and comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/out/sales.pdf", "/home/u/out/SALES.PDF"},
      {"C:\\My Data\\list.xls", "C:\\My Data\\LIST.XLS"},
      {"report.pdf", "REPORT.PDF"},
      {"/home/u/out/", "/home/u/out/"},
      {"", ""}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(FileNameInCapitals(path), expected) << path;
}

TEST(CompanyDirectoryKeyTest, SeparatorsTrailingSeparatorsAndCaseDoNotCount) {
  // Blanks around the name are dropped as well, and "/" alone keeps its separator, as it would
  // otherwise become empty.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/co1", "/HOME/ANN/CO1"},     {"/home/ann/co1/", "/HOME/ANN/CO1"},
      {"\\HOME\\ANN\\CO1", "/HOME/ANN/CO1"}, {"\\HOME\\ANN\\CO1\\", "/HOME/ANN/CO1"},
      {" /home/ann/co1 ", "/HOME/ANN/CO1"},   {"/", "/"},
  };
  for (const auto& [dir, key] : cases) EXPECT_EQ(CompanyDirectoryKey(dir), key) << dir;
}

TEST(NameInCurrentCompanyTest, ANameInAnotherCompanysFolderMovesIntoThisCompanysFolder) {
  // Companies: /data/Acme, /data/Bravo (this one), /data/Acme/Nested; /data/Acme/Out is none.
  const auto isCompany = [](const std::string& folder) {
    const std::string key = CompanyDirectoryKey(folder);
    return key == "/DATA/ACME" || key == "/DATA/BRAVO" || key == "/DATA/ACME/NESTED" || key == "C:/OLD/ACME";
  };
  // In /data/Acme/Out/TB2.PDF the nearest company folder is Acme, so Out/TB2.PDF is carried over
  // to Bravo. In /data/Acme/Nested/TB2.PDF it is Nested, so only TB2.PDF is. With no current
  // directory the name stays as kept.
  const struct {
    const char* stored;
    const char* current;
    const char* proposed;
  } cases[] = {
      {"/data/Acme/TB2.PDF", "/data/Bravo", "/data/Bravo/TB2.PDF"},
      {"/data/Acme/Out/TB2.PDF", "/data/Bravo", "/data/Bravo/Out/TB2.PDF"},
      {"/DATA/ACME/TB2.PDF", "/data/Bravo/", "/data/Bravo/TB2.PDF"},  // the folder's case is ours
      {"C:\\OLD\\ACME\\Sub\\tb.pdf", "/data/Bravo", "/data/Bravo/Sub/tb.pdf"},
      {"/data/Acme/Nested/TB2.PDF", "/data/Bravo", "/data/Bravo/TB2.PDF"},
      {"/data/Acme/Nested/TB2.PDF", "/data/Acme/Nested", "/data/Acme/Nested/TB2.PDF"},
      {"/data/Acme/TB2.PDF", "/data/Acme/Nested", "/data/Acme/Nested/TB2.PDF"},
      {"/data/bravo/TB2.PDF", "/data/Bravo", "/data/bravo/TB2.PDF"},  // this company's: as kept
      {"/home/ann/reports/TB2.PDF", "/data/Bravo", "/home/ann/reports/TB2.PDF"},
      {"TB2.PDF", "/data/Bravo", "TB2.PDF"},
      {"/data/Acme/TB2.PDF", "", "/data/Acme/TB2.PDF"},
      {"", "/data/Bravo", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameInCurrentCompany(c.stored, c.current, isCompany), c.proposed) << c.stored << " in " << c.current;
}

}  // namespace
}  // namespace tb
