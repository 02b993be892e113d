// A database in a folder with a long path: every file the engine makes there (a table's data,
// index and BLOB files, the lock file, a commit's journal) is made under its whole name, however
// long the folder's path, up to what the system takes; a path the system refuses as too long is
// told as such, never as a refused access, and leaves no file under another name. Folders are
// real nested directories of the test's temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/storage/base/engerror.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Every name under `folder`, relative to it, files and folders, sorted.
std::vector<std::string> NamesUnder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The error text `work` raises ("code text"), or "" when it succeeds.
template <class F>
std::string FailureOf(F&& work) {
  try {
    work();
  } catch (const ETabraEngineError& e) {
    return std::to_string(e.ErrorCode()) + " " + e.ErrorText();
  }
  return "";
}

class LongFolder : public ::testing::TestWithParam<size_t> {
protected:
  void TearDown() override {
    query_.reset();
    db_.reset();
    DefaultEngine().SetActive(false);
  }
  void OpenIn(const std::string& folder) {
    db_ = std::make_unique<TTabraDatabase>();
    db_->SetDatabaseName("Deep");
    db_->SetDirectory(folder);
    db_->Open();
  }
  void Run(const std::string& sql) { db_->Execute(sql); }
  std::string Rows(const std::string& sql) {
    TTabraQuery q;
    q.SetDatabaseName("Deep");
    q.SetSQLText(sql);
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      out += q.FieldByName("id")->AsString() + "|" +
             std::to_string(q.FieldByName("note")->AsString().size()) + ";";
    }
    return out;
  }

  TTestTempDir dir_;
  std::unique_ptr<TTabraDatabase> db_;
  std::unique_ptr<TTabraQuery> query_;
};

// Tables of a 12- and a 16-character name with an index and BLOBs, written in a transaction
// (through the journal), read back, and the folder holding exactly their files and the lock file.
TEST_P(LongFolder, TablesIndexesBlobsAndCommitsKeepTheirWholeNames) {
  const std::string folder = MakeFolderOfLength(dir_.Path(), GetParam());
  ASSERT_EQ(folder.size(), GetParam());
  OpenIn(folder);
  for (const std::string name : {"abcdefghijkl", "abcdefghijklmnop"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(FailureOf([&] { Run("CREATE TABLE " + name + " (id INTEGER, note MEMO)"); }), "");
    ASSERT_EQ(FailureOf([&] { Run("CREATE INDEX byid ON " + name + " (id)"); }), "");
    db_->StartTransaction();
    Run("INSERT INTO " + name + " VALUES (1, '" + std::string(3000, 'x') + "')");
    Run("INSERT INTO " + name + " VALUES (2, 'two')");
    db_->Commit();
    EXPECT_EQ(Rows("SELECT id, note FROM " + name + " ORDER BY id"), "1|3000;2|3;");
  }
  EXPECT_EQ(NamesUnder(folder),
            (std::vector<std::string>{"abcdefghijkl.blb", "abcdefghijkl.dat", "abcdefghijkl.idx",
                                      "abcdefghijklmnop.blb", "abcdefghijklmnop.dat",
                                      "abcdefghijklmnop.idx", "tabra.lck"}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongFolder, ::testing::Values(240, 250, 300, 4000),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// Folders just short of the system's limit for a path: one where the lock file cannot be made
// (the database is refused at its opening) and one where it can but a table's files cannot (the
// CREATE TABLE is refused). Each is told as a path too long, and no file is left anywhere.
TEST(LongFolderLimit, APathLongerThanTheSystemTakesIsToldSoAndMakesNoFile) {
  TTestTempDir dir;
  const std::string table(40, 't');
  const struct {
    size_t Spare;        // characters left below PATH_MAX
    bool OpenRefused;    // the lock file's path is too long already
  } cases[] = {{5, true}, {40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Spare);
    const std::string base = dir.Path() + "/" + std::to_string(c.Spare);
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    const std::string folder = MakeFolderOfLength(base, PATH_MAX - c.Spare);
    TTabraDatabase db;
    db.SetDatabaseName("Deep");
    db.SetDirectory(folder);
    const std::string opening = FailureOf([&] { db.Open(); });
    const std::string creation =
        c.OpenRefused ? "" : FailureOf([&] { db.Execute("CREATE TABLE " + table + " (id INTEGER)"); });
    const std::string& failure = c.OpenRefused ? opening : creation;
    EXPECT_EQ(opening.empty(), !c.OpenRefused) << opening;
    // The opening meets the system's refusal itself (11047); a table's files are written
    // where the first of them is made (9218). Either way the cause is the path's length.
    const std::string start = c.OpenRefused
        ? "11047 An unknown operating system error 36 occurred with the table or backup file '"
        : "9218 Error writing to the table or backup file '";
    EXPECT_EQ(failure.substr(0, start.size()), start) << failure;
    EXPECT_EQ(failure.substr(failure.size() - 45), "' - its path is longer than the system allows")
        << failure;
    EXPECT_NE(failure.find(c.OpenRefused ? "/tabra.lck'" : "/" + table + "."), std::string::npos)
        << failure;
    EXPECT_EQ(NamesUnder(folder),
              c.OpenRefused ? std::vector<std::string>() : std::vector<std::string>{"tabra.lck"});
    if (!c.OpenRefused) EXPECT_EQ(FailureOf([&] { db.Execute("CREATE TABLE abcdefghijkl (id INTEGER)"); }), "");
    db.Close();
  }
  DefaultEngine().SetActive(false);
}

}  // namespace
}  // namespace tb
