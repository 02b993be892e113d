// SQL statements of remote clients against the rights of their users: a real server program and
// real client processes. Every statement kind is run by users with no rights, the read right,
// read and insert, and every right on "Sales", against tables of their own database, of another
// configured database named by path (either separator), of a folder outside every database, and
// of the in-memory database; each is allowed or refused as the rights say, nothing outside the
// user's databases is created, changed or deleted, and no error carries a file's text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int Allowed = 0;
constexpr int NoRight = 11288;    // the user lacks the right on that database
constexpr int NotVisible = 11294; // a database (directory) the user may not see
constexpr int Refused = 11308;    // a file name outside the table's database

// Every file under a folder with the digest of its contents: what must not change.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    const std::string bytes = ReadTextFile(e.path().string());
    TMD5Context md5;
    md5.Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const TDigest d = md5.Final();
    files[e.path().filename().string()] = std::string(d.begin(), d.end());
  }
  return files;
}

class StatementAccessTest : public TServerFixture {
protected:
  void SetUp() override {
    TServerFixture::SetUp();
    // Copies of the items table in another database's folder and in a folder of no database.
    for (const char* folder : {"other", "outside"}) {
      fs::create_directories(dir_ / folder);
      for (const auto& e : fs::directory_iterator(SalesDir())) {
        if (e.path().stem() == "items") fs::copy_file(e.path(), fs::path(dir_ / folder) / e.path().filename());
      }
    }
    std::ofstream(fs::path(dir_ / "outside") / "secret.txt") << "TOP-SECRET-LINE,1,2\n";
    EditConfiguration([&](TConfiguration& c) {
      bool failed = false;
      ASSERT_TRUE(c.AddDatabase("Other", "", dir_ / "other", failed));
      ASSERT_TRUE(c.AddUser("nobody", "nobody-pw", "", false, 10));
      ASSERT_TRUE(c.AddUser("clerk", "clerk-pw", "", false, 10));
      ASSERT_TRUE(c.AddDatabaseUser("Sales", "clerk", (1u << RightRead) | (1u << RightInsert)));
    });
    ASSERT_NE(StartServer(), 0);
  }

  std::string Other(char separator) const { return Path("other", separator); }
  std::string Outside(char separator) const { return Path("outside", separator); }
  std::string Sales() const { return SalesDir(); }
  std::string Path(const char* folder, char separator) const {
    std::string p = dir_ / folder;
    if (separator == '\\') std::replace(p.begin(), p.end(), '/', '\\');
    return p + separator;
  }

  // Runs the statements as the user: first on "Sales" (when `onSales`), then on "Memory".
  // The code each ended with, in order.
  std::vector<int> Run(const std::string& login, const std::vector<std::string>& onSales,
                       const std::vector<std::string>& onMemory, std::string* errors = nullptr) {
    std::vector<std::string> steps = {"verbose", "connect", "login=" + login};
    if (!onSales.empty()) steps.push_back("open=Sales");
    for (const std::string& sql : onSales) steps.push_back("exec=" + sql);
    steps.push_back("memory");
    for (const std::string& sql : onMemory) steps.push_back("exec=" + sql);
    const std::vector<std::string> out = Probe(steps);
    std::vector<int> codes;
    for (const std::string& line : out) {
      if (errors != nullptr) *errors += line + "\n";
      if (line.rfind("exec ", 0) != 0) continue;
      codes.push_back(std::stoi(line.substr(5)));
    }
    return codes;
  }

  // The statement kinds against the tables "items" and "made" of the database at `path` (""
  // for the statement's own): SELECT, INSERT ... SELECT (new Ids from `offset` on), UPDATE,
  // DELETE, CREATE TABLE, CREATE INDEX, ALTER, OPTIMIZE, REPAIR, EXPORT, IMPORT, DROP TABLE.
  static std::vector<std::string> Kinds(const std::string& path, int offset = 5000) {
    const std::string items = "\"" + path + "items\"";
    const std::string t = "\"" + path + "made\"";
    return {"SELECT * FROM " + items,
            "INSERT INTO " + items + " (Id, Name) SELECT Id + " + std::to_string(offset) +
                ", Name FROM " + items + " WHERE Id < 3",
            "UPDATE " + items + " SET Amount = 7 WHERE Id = 1",
            "DELETE FROM " + items + " WHERE Id = 2",
            "CREATE TABLE " + t + " (a INTEGER)",
            "CREATE INDEX ByA ON " + t + " (a)",
            "ALTER TABLE " + t + " ADD b" + std::to_string(offset) + " INTEGER",
            "OPTIMIZE TABLE " + t,
            "REPAIR TABLE " + t,
            "EXPORT TABLE " + t + " TO \"made.csv\"",
            "IMPORT TABLE " + t + " FROM \"made.csv\"",
            "DROP TABLE " + t};
  }
};

TEST_F(StatementAccessTest, OnItsOwnDatabaseEachStatementNeedsItsRight) {
  // Every right: every kind runs (the table "made" is made, then dropped at the end).
  std::vector<std::string> kinds = Kinds("", 5000);
  const std::string drop = kinds.back();
  kinds.pop_back();
  EXPECT_EQ(Run("bob:bob-pw", kinds, {}), std::vector<int>(kinds.size(), Allowed));
  // The read right, then read and insert, on the table bob made.
  EXPECT_EQ(Run("reader:reader-pw", Kinds("", 6000), {}),
            (std::vector<int>{Allowed, NoRight, NoRight, NoRight, NoRight, NoRight, NoRight,
                              NoRight, NoRight, Allowed, NoRight, NoRight}));
  EXPECT_EQ(Run("clerk:clerk-pw", Kinds("", 7000), {}),
            (std::vector<int>{Allowed, Allowed, NoRight, NoRight, NoRight, NoRight, NoRight,
                              NoRight, NoRight, Allowed, Allowed, NoRight}));
  EXPECT_EQ(Run("bob:bob-pw", {drop}, {}), std::vector<int>{Allowed});
  // No rights at all: the database does not even open.
  EXPECT_EQ(Probe({"connect", "login=nobody:nobody-pw", "open=Sales"})[2], "open 11294");
}

TEST_F(StatementAccessTest, AnotherDatabaseOrAFolderByPathIsRefusedWithEitherSeparator) {
  const auto other = Snapshot(dir_ / "other");
  const auto outside = Snapshot(dir_ / "outside");
  for (const char* login : {"reader:reader-pw", "clerk:clerk-pw", "bob:bob-pw"}) {
    for (const std::string& path : {Other('/'), Other('\\'), Outside('/'), Outside('\\')}) {
      const std::vector<std::string> kinds = Kinds(path);
      EXPECT_EQ(Run(login, kinds, {}), std::vector<int>(kinds.size(), NotVisible))
          << login << " " << path;
    }
    // A statement on its own table that reads or writes elsewhere.
    const std::vector<std::string> mixed = {
        "INSERT INTO items (Id, Name) SELECT Id + 7000, Name FROM \"" + Other('/') + "items\"",
        "SELECT * FROM items WHERE Id IN (SELECT Id FROM \"" + Outside('\\') + "items\")",
        "SELECT * INTO \"" + Other('/') + "copied\" FROM items",
        "EXPORT TABLE items TO \"" + Outside('/') + "leak.csv\"",
        "EXPORT TABLE items TO \"../outside/leak.csv\"",
        "IMPORT TABLE items FROM \"" + Outside('/') + "secret.txt\"",
        "IMPORT TABLE items FROM \"/etc/passwd\""};
    std::string errors;
    const std::vector<int> codes = Run(login, mixed, {}, &errors);
    // An import needs the insert right before its file is looked at.
    // Without the insert right on its own table, an INSERT or an import is refused for that
    // before anything else is looked at.
    const bool reader = std::string(login).rfind("reader", 0) == 0;
    const int insert = reader ? NoRight : NotVisible;
    const int import = reader ? NoRight : Refused;
    EXPECT_EQ(codes, (std::vector<int>{insert, NotVisible, NotVisible, Refused, Refused, import,
                                       import}))
        << login << "\n" << errors;
    EXPECT_THAT(errors, Not(HasSubstr("TOP-SECRET")));
    EXPECT_THAT(errors, Not(HasSubstr("root:")));
  }
  EXPECT_EQ(Snapshot(dir_ / "other"), other);
  EXPECT_EQ(Snapshot(dir_ / "outside"), outside);
}

TEST_F(StatementAccessTest, TheInMemoryDatabaseReachesNoOtherDatabaseBeyondTheUsersRights) {
  const auto sales = Snapshot(SalesDir());
  const auto other = Snapshot(dir_ / "other");
  const auto outside = Snapshot(dir_ / "outside");
  const std::vector<std::string> memory = {
      "CREATE TABLE scratch (a INTEGER)",
      "SELECT * FROM \"" + Sales() + "/items\"",
      "SELECT * FROM \"" + Other('/') + "items\"",
      "CREATE TABLE \"" + Outside('\\') + "planted\" (a INTEGER)",
      "DROP TABLE \"" + Sales() + "/items\"",
      "SELECT * FROM \"Memory2\\items\"",
      "EXPORT TABLE scratch TO \"" + Outside('/') + "leak.csv\"",
      "DROP TABLE scratch"};
  // No rights anywhere: the in-memory tables only. The read right on Sales: reading it too.
  EXPECT_EQ(Run("nobody:nobody-pw", {}, memory),
            (std::vector<int>{Allowed, NotVisible, NotVisible, NotVisible, NotVisible, NotVisible,
                              Refused, Allowed}));
  EXPECT_EQ(Run("reader:reader-pw", {}, memory),
            (std::vector<int>{Allowed, Allowed, NotVisible, NotVisible, NoRight, NotVisible,
                              Refused, Allowed}));
  EXPECT_EQ(Snapshot(SalesDir()), sales);
  EXPECT_EQ(Snapshot(dir_ / "other"), other);
  EXPECT_EQ(Snapshot(dir_ / "outside"), outside);
  // A user with every right on Sales still drops nothing of another database through "Memory".
  EXPECT_EQ(Run("bob:bob-pw", {}, {"DROP TABLE \"" + Other('\\') + "items\""}),
            std::vector<int>{NotVisible});
  EXPECT_EQ(Snapshot(dir_ / "other"), other);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
