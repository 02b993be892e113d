// What a spilling transaction leaves for whoever runs the process: a spill that cannot be
// written is told once per transaction, however many tables and files meet the full folder,
// with a bound that reads in a unit that shows it; the process makes no scratch directory of
// its own in the system's temporary folder while its session has a private directory; and a
// killed process's scratch directory there is removed by the next open of a database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"
#include "engine/storage/files/bufferedfile.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using sqlexectest::Lines;
using sqlexectest::TLines;

constexpr int kRows = 3000;

std::string Row(int id) {
  return std::to_string(id) + "|C" + std::to_string((id * 7919) % 10007) + "|" +
         std::to_string(id % 97) + "|memo of row " + std::to_string(id) + std::string(150, 'm');
}

// The entries of `dir` whose names start with `prefix`.
std::vector<std::string> EntriesLike(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// $TMPDIR set to a folder of its own for the scope, so that what the process makes in its
// system temporary folder (and what its sweeps remove) is this test's alone.
class TOwnTempFolder {
public:
  TOwnTempFolder() : path_(dir_.Path() + "/") {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", dir_.Path().c_str(), 1);
  }
  ~TOwnTempFolder() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TOwnTempFolder(const TOwnTempFolder&) = delete;
  TOwnTempFolder& operator=(const TOwnTempFolder&) = delete;
  const std::string& Path() const { return path_; }

private:
  TTestTempDir dir_;
  std::string path_;
  std::optional<std::string> saved_;
};

class SpillNotice : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TSqlTest::SetUp();
    TDataEngine& engine = GetDataEngine();
    saved_ = {engine.MaxTableDataBufferSize, engine.MaxTableIndexBufferSize, GetSpillLimit()};
    // Caches of a few dozen records and a handful of index pages: a bound well below 1 MB.
    engine.MaxTableDataBufferSize = 16384;
    engine.MaxTableIndexBufferSize = 32768;
    SetSpillLimit(64 * 1024);
    const char* columns = "id INTEGER PK, code VARCHAR(10) IDX, amount INTEGER IDX, note MEMO";
    TLines rows;
    for (int id = 1; id <= kRows; ++id) rows.push_back(Row(id));
    MakeTable("src", columns, rows);
    MakeTable("t", columns, {});
    MakeTable("u", columns, {});
  }
  void TearDown() override {
    SetOSDirectoryFaults("", {});
    GetDataEngine().Hooks.OnWarning = nullptr;
    TDataEngine& engine = GetDataEngine();
    engine.MaxTableDataBufferSize = saved_.DataSize;
    engine.MaxTableIndexBufferSize = saved_.IndexSize;
    SetSpillLimit(saved_.Spill);
    TSqlTest::TearDown();
  }
  std::string Private() const { return Dir() + "/private"; }
  TDataTable* Table(const std::string& name) {
    int index = 0;
    return Db().FindTable(name, index) ? Db().Table(size_t(index)) : nullptr;
  }
  // The files of table `name` whose transaction's spill could not be written.
  int FailedFiles(const std::string& name) {
    TDataTable* table = Table(name);
    if (table == nullptr) return 0;
    return int(table->DataFile().SpillFailed()) + int(table->IndexFile().SpillFailed()) +
           int(table->BlobFile().SpillFailed());
  }

  struct {
    int32_t DataSize, IndexSize;
    int64_t Spill;
  } saved_{};
};

TEST(SpillBoundText, KilobytesBelowAMegabyteAndMegabytesFromOne) {
  const struct {
    int64_t Bytes;
    const char* Text;
  } cases[] = {{0, "0 KB"},          {1, "1 KB"},          {1024, "1 KB"},
               {1025, "2 KB"},       {278528, "272 KB"},   {1048575, "1024 KB"},
               {1048576, "1 MB"},    {5767168, "5 MB"},    {int64_t{64} << 20, "64 MB"}};
  for (const auto& c : cases) EXPECT_EQ(SpillBoundText(c.Bytes), c.Text) << c.Bytes;
}

// Two tables of one transaction, each with a data, an index and a BLOB file that cannot spill
// to the full private directory: one warning line, whose bound reads in kilobytes; the next
// transaction that meets the full folder is told again, once.
TEST_F(SpillNotice, AFailedSpillIsToldOncePerTransactionInAUnitThatShowsTheBound) {
  std::vector<std::string> warnings;
  GetDataEngine().Hooks.OnWarning = [&](const std::string& text) { warnings.push_back(text); };
  // The private directory's lock file is made while there is room: the folder fills after.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM src WHERE amount = 5").size(), 1u);
  SetOSDirectoryFaults(Private(), {.Full = true});
  SetSpillLimit(16 * 1024);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    Rows("START TRANSACTION");
    Rows("INSERT INTO t SELECT * FROM src WHERE id BETWEEN 1001 AND 1250");
    Rows("INSERT INTO u SELECT * FROM src WHERE id BETWEEN 2001 AND 2250");
    ASSERT_GE(FailedFiles("t") + FailedFiles("u"), 3) << "more than one file met the full folder";
    ASSERT_GE(FailedFiles("u"), 1);
    ASSERT_EQ(warnings.size(), size_t(round)) << ::testing::PrintToString(warnings);
    const std::string& told = warnings.back();
    EXPECT_NE(told.find(Private() + ": "), std::string::npos) << told;
    EXPECT_TRUE(std::regex_search(told, std::regex("up to [1-9][0-9]* KB\\b"))) << told;
    Rows("ROLLBACK");
  }
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), Lines({"0"}));
}

// A session with a private directory of its own spills a transaction and a large result there;
// nothing of the process appears in the system's temporary folder.
TEST_F(SpillNotice, NoProcessDirectoryIsMadeWhereTheSessionHasItsOwn) {
  TOwnTempFolder temp;
  SetSpillLimit(16 * 1024);
  Rows("START TRANSACTION");
  Rows("INSERT INTO t SELECT * FROM src WHERE id > 1000");
  ASSERT_GT(Table("t")->DataFile().SpilledCount(), 0u);
  Rows("COMMIT");
  EXPECT_EQ(Rows("SELECT id, code FROM t ORDER BY code").size(), size_t(kRows - 1000));
  EXPECT_EQ(Rows("SELECT code, COUNT(*) FROM src GROUP BY code").size(), size_t(kRows));
  EXPECT_TRUE(EntriesLike(temp.Path(), "tallobremo-").empty())
      << ::testing::PrintToString(EntriesLike(temp.Path(), ""));
}

// A process killed after it made its scratch directory leaves it empty in the system's
// temporary folder; the next open of a database removes it, and leaves a running process's.
TEST_F(SpillNotice, AKilledProcessesDirectoryIsRemovedByTheNextOpen) {
  TOwnTempFolder temp;
  const std::string living = "tallobremo-" + std::to_string(getppid());
  fs::create_directory(temp.Path() + living);
  const pid_t child = fork();
  if (child == 0) {
    const bool made = !GetProcessTempDirectory().empty();
    if (made) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::string dead = "tallobremo-" + std::to_string(child);
  ASSERT_TRUE(fs::is_directory(temp.Path() + dead));
  EXPECT_TRUE(fs::is_empty(temp.Path() + dead));

  const std::string fresh = Dir() + "/fresh";
  fs::create_directories(fresh);
  TDataDirectory* other = Session().OpenDatabase("Fresh", fresh + "/", false, false, false);
  Session().CloseDatabase(other);
  EXPECT_EQ(EntriesLike(temp.Path(), "tallobremo-"), std::vector<std::string>{living});
}

}  // namespace
}  // namespace tb
