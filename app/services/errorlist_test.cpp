// The error list when its folder refuses it: a folder set full (the file layer's faults, the
// same the engine's tables meet), no room for a new file, a list made read-only, a folder gone.
// The entry goes whole to the second place and the caller learns where; a list that took part
// of an entry before its disk was full is cut back to whole entries; an entry no place could
// take is told as such. The second place is the user's own folder in the temporary directory,
// never one someone else put there. Several processes appending at once keep every entry whole.
#include "app/services/errorlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string MovedText(const std::string& path) {
  return "The details were written to '" + path + "', as the error list in the company's folder could not be written.";
}

class ErrorListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorListFile(List());
    SetFallbackErrorListFile(Fallback());
  }
  void TearDown() override {
    SetOSDirectoryFaults("", {});
    SetErrorListFile("ERROR.LST");
    SetFallbackErrorListFile("");
  }
  std::string List() const { return company_ / "ERROR.LST"; }
  std::string Fallback() const { return temp_ / "ERROR.LST"; }

  TTestTempDir company_;  // the company's folder, where the list lives
  TTestTempDir temp_;     // the second place
};

TEST_F(ErrorListTest, AnEntryTheListTakesStaysThereAndNeedsNoWord) {
  const TErrorListPlace place = AppendErrorReport(std::runtime_error("table glac is damaged"), "Saving");
  EXPECT_EQ(place.Path, List());
  EXPECT_FALSE(place.Moved);
  EXPECT_EQ(ErrorListPlaceText(place), "");
  const std::string list = ReadWhole(List());
  EXPECT_TRUE(list.starts_with("===== ")) << list;
  EXPECT_NE(list.find("\r\nWhere: Saving\r\n"), std::string::npos) << list;
  EXPECT_TRUE(list.ends_with("\r\nMessage: table glac is damaged\r\n")) << list;
  EXPECT_EQ(ReadWhole(Fallback()), "");
}

TEST_F(ErrorListTest, AnEntryTheListsFolderRefusesGoesWholeToTheSecondPlaceAndSaysWhere) {
  // One entry in the list already, that must stay as it is.
  ASSERT_FALSE(AppendErrorNote("Start", "an earlier note").Moved);
  const std::string before = ReadWhole(List());
  const struct {
    const char* Fault;
    std::function<void()> Make;
  } cases[] = {
      {"a folder without a byte left", [&] { SetOSDirectoryFaults(company_.Path(), {.Full = true}); }},
      {"no room for a new file",
       [&] {
         SetErrorListFile(company_ / "NEW.LST");
         SetOSDirectoryFaults(company_.Path(), {.CreateError = ENOSPC});
       }},
      {"a read-only list", [&] { ASSERT_EQ(chmod(List().c_str(), 0444), 0); }},
      {"a folder that is gone", [&] { SetErrorListFile(company_ / "gone/ERROR.LST"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    c.Make();
    const std::string where = std::string("Saving over ") + c.Fault;
    const TErrorListPlace place = AppendErrorReport(std::runtime_error("the disk is full"), where);
    SetOSDirectoryFaults("", {});
    SetErrorListFile(List());
    ASSERT_EQ(chmod(List().c_str(), 0644), 0);
    EXPECT_EQ(place.Path, Fallback());
    EXPECT_TRUE(place.Moved);
    EXPECT_EQ(ErrorListPlaceText(place), MovedText(Fallback()));
    const std::string fallback = ReadWhole(Fallback());
    EXPECT_NE(fallback.find("\r\nWhere: " + where + "\r\nException: "), std::string::npos) << fallback;
    EXPECT_TRUE(fallback.ends_with("\r\nMessage: the disk is full\r\n")) << fallback;
    EXPECT_EQ(ReadWhole(List()), before) << "the list as it was: no part of the entry";
  }
  EXPECT_EQ(Count(ReadWhole(Fallback()), "===== "), std::size(cases));
  EXPECT_FALSE(OSFileExists(company_ / "NEW.LST"));
}

TEST_F(ErrorListTest, AnEntryNoPlaceTakesIsToldAsNotWrittenDown) {
  SetOSDirectoryFaults(company_.Path(), {.Full = true});
  SetFallbackErrorListFile(temp_ / "gone/ERROR.LST");
  const TErrorListPlace place = AppendErrorNote("Closing the year", "nowhere to go");
  EXPECT_EQ(place.Path, "");
  EXPECT_TRUE(place.Moved);
  EXPECT_EQ(ErrorListPlaceText(place),
            "The details could not be written down: neither the error list in the company's folder nor a "
            "second one in the temporary folder could be written.");
  EXPECT_EQ(ReadWhole(List()), "");
}

// Points $TMPDIR at a folder of the test's own while it lives.
class TTempDirectoryAt {
 public:
  explicit TTempDirectoryAt(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    had_ = std::getenv("TMPDIR") != nullptr;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TTempDirectoryAt() {
    if (had_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TTempDirectoryAt(const TTempDirectoryAt&) = delete;
  TTempDirectoryAt& operator=(const TTempDirectoryAt&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(ErrorListTest, TheSecondPlaceIsTheUsersOwnFolderInTheTemporaryDirectoryNeverOneSomeoneElsePutThere) {
  SetFallbackErrorListFile("");
  const TTempDirectoryAt tmp(temp_.Path());
  const std::string folder = temp_ / ("tallobremo-errors-" + std::to_string(geteuid()));
  EXPECT_EQ(FallbackErrorListFile(), folder + "/ERROR.LST");
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "closed to other users";
  SetOSDirectoryFaults(company_.Path(), {.Full = true});
  EXPECT_EQ(AppendErrorNote("Refresh", "to the second place").Path, folder + "/ERROR.LST");
  EXPECT_NE(ReadWhole(folder + "/ERROR.LST").find("Note: to the second place\r\n"), std::string::npos);

  // A link planted under that name (by another user, say): never followed.
  const TTestTempDir other;
  const TTempDirectoryAt planted(other.Path());
  const TTestTempDir target;
  ASSERT_EQ(symlink(target.Path().c_str(), (other / ("tallobremo-errors-" + std::to_string(geteuid()))).c_str()), 0);
  EXPECT_EQ(FallbackErrorListFile(), "");
  const TErrorListPlace place = AppendErrorNote("Refresh", "not through a link");
  EXPECT_EQ(place.Path, "");
  EXPECT_TRUE(place.Moved);
  EXPECT_FALSE(OSFileExists(target / "ERROR.LST"));
}

// Workstations on one company append to one list: entries of several processes at once are
// each whole, none written over another.
TEST_F(ErrorListTest, AppendsOfSeveralProcessesAtOnceKeepEveryEntryWhole) {
  constexpr int kProcesses = 4;
  constexpr int kEntries = 40;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char byte;
      (void)!read(go[0], &byte, 1);  // all start together, when the parent closes its end
      int moved = 0;
      for (int i = 0; i < kEntries; ++i)
        moved += AppendErrorNote("Process " + std::to_string(p), "entry " + std::to_string(i) + std::string(300, 'x'))
                     .Moved;
      _exit(moved);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every entry in the list itself";
  }
  const std::string list = ReadWhole(List());
  EXPECT_EQ(Count(list, "===== "), size_t(kProcesses * kEntries));
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kEntries; ++i) {
      const std::string entry = "\r\nWhere: Process " + std::to_string(p) + "\r\nNote: entry " + std::to_string(i) +
                                std::string(300, 'x') + "\r\n===== ";
      EXPECT_TRUE(Count(list + "===== ", entry) == 1) << "process " << p << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace tb
