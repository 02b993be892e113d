// A full disk on the server, told to the client: a sort whose runs cannot be written, a
// transaction whose spill cannot be written (refused before its commit and at it), and the
// company's folder full at the commit. The client's error text says that the disk is full,
// names the server's file or folder by its bare name (a folder by its own last part, never the
// nothing after its separator, never the server's path) and says what became of the
// transaction; the server's log has the whole path.
//
// Two servers: one in this process, its folders made full by the file layer's directory
// faults, with small sort runs and spill budgets so that a few thousand rows reach them; and
// the server program on a small file system of its own (a tmpfs in a mount namespace of its
// own, where the machine allows one without privileges; skipped where it does not), filled
// while the client works.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/core/engine/tabraeng.h"
#include "engine/remote/remotehook.h"
#include "engine/sql/sqlresultview.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"
#include "platform/rtl/cleanup.h"
#include "server/dataserver.h"
#include "server/serverlog.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 3200;

// Tables "src" (kRows rows) and "t" (its first 50, with two secondary indexes) in `dir`, made
// through a database of this process before the server serves the folder.
void MakeSourceTables(const std::string& dir) {
  TTabraDatabase db;
  db.SetDatabaseName("SetupSource");
  db.SetDirectory(dir);
  db.Open();
  const std::string columns =
      " (id INTEGER, code VARCHAR(10), amount INTEGER, note VARCHAR(100), PRIMARY KEY (id))";
  std::string sql = "CREATE TABLE src" + columns + ";CREATE TABLE t" + columns +
                    ";CREATE INDEX bycode ON t (code);CREATE INDEX byamount ON t (amount)";
  // Fifty rows, then doubled until there are kRows: a statement per row would take long.
  int rows = 50;
  for (int id = 1; id <= rows; ++id) {
    sql += ";INSERT INTO src (id, code, amount, note) VALUES (" + std::to_string(id) + ", 'C" +
           std::to_string((id * 7919) % 10007) + "', " + std::to_string(id % 97) +
           ", 'note of row " + std::to_string(id) + "')";
  }
  for (; rows < kRows; rows *= 2) {
    sql += ";INSERT INTO src SELECT id + " + std::to_string(rows) + ", code, amount + " +
           std::to_string(rows) + ", note FROM src";
  }
  sql += ";INSERT INTO t SELECT * FROM src WHERE id <= 50";
  TTabraQuery q;
  q.SetDatabaseName("SetupSource");
  q.SetSQLText(sql);
  q.ExecSQL();
  db.Close();
}

class ServerDiskFullTest : public TServerFixture {
protected:
  void TearDown() override {
    database_.reset();
    far_.reset();
    TTabraSession::RemoteConnector = nullptr;
    inProcess_.reset();
    SetOSDirectoryFaults("", {});
    GetEngineHost().ServerEvents.OnServerLogEvent = nullptr;
    TServerFixture::TearDown();
  }

  // The client: a session on the server and its database component "FarSales" over database
  // `database` there.
  void ConnectClient(const std::string& database = "Sales") {
    InstallRemoteSessions();
    far_ = ConnectSession("Far");
    database_ = std::make_unique<TTabraDatabase>();
    database_->SetSessionName("Far");
    database_->SetDatabaseName("FarSales");
    database_->SetRemoteDatabase(database);
    database_->Open();
  }

  // What the client is told when it runs `sql`: "code text" (the text checked against what()),
  // or "" when it succeeds.
  std::string Failure(const std::string& sql) {
    TTabraQuery q;
    q.SetSessionName("Far");
    q.SetDatabaseName("FarSales");
    q.SetSQLText(sql);
    try {
      if (sql.rfind("SELECT", 0) == 0) {
        q.Open();
        q.Close();
      } else {
        q.ExecSQL();
      }
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(std::string(e.what()),
                "TABRA Engine Error # " + std::to_string(e.ErrorCode()) + " " + e.ErrorText());
      return std::to_string(e.ErrorCode()) + " " + e.ErrorText();
    }
    return "";
  }
  void Run(const std::string& sql) { ASSERT_EQ(Failure(sql), "") << sql; }
  std::string Count(const std::string& table) {
    TTabraQuery q;
    q.SetSessionName("Far");
    q.SetDatabaseName("FarSales");
    q.SetSQLText("SELECT COUNT(*) AS n FROM " + table);
    q.Open();
    const std::string n = q.FieldByName("n")->AsString();
    q.Close();
    return n;
  }

  // The server in this process over the fixture's configuration; its log kept.
  void StartInProcess() {
    WriteConfiguration([](TConfigSettings&) {});
    GetEngineHost().ServerEvents.OnServerLogEvent = [this](const TServerLogRecord& r) {
      std::lock_guard lock(logLock_);
      log_.push_back(ReadLogRecord(r).Message);
    };
    TServerSettings settings;
    settings.MainPort = 0;
    settings.AdminPort = 0;
    settings.ConfigFileName = ConfigFile();
    inProcess_ = std::make_unique<TDataServer>(settings);
    inProcess_->StartServer();
    port_ = inProcess_->MainPort();
  }
  bool Logged(const std::string& text) {
    std::lock_guard lock(logLock_);
    for (const std::string& line : log_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string WorkDir() const { return dir_ / "work"; }

  std::unique_ptr<TDataServer> inProcess_;
  std::unique_ptr<TTabraSession> far_;
  std::unique_ptr<TTabraDatabase> database_;
  std::mutex logLock_;
  std::vector<std::string> log_;
};

// The start of the client's text of a write error on the server's `name`, up to its cause.
std::string WriteErrorOn(const std::string& name) {
  return "9218 Error writing to the table or backup file '" + name +
         "' on the database server at '";
}

// Checks that `error` is a write error on the server's `name` whose text ends with `cause`.
void ExpectWriteError(const std::string& error, const std::string& name,
                      const std::string& cause) {
  EXPECT_EQ(error.rfind(WriteErrorOn(name), 0), 0u) << error;
  EXPECT_TRUE(error.ends_with("' - " + cause)) << error;
  EXPECT_EQ(error.find('/'), std::string::npos) << error;  // no path of the server
}

class InProcessServerDiskFull : public ServerDiskFullTest {
protected:
  void SetUp() override {
    ServerDiskFullTest::SetUp();
    TDataEngine& engine = GetDataEngine();
    saved_ = {engine.MaxTableDataBufferSize, engine.MaxTableIndexBufferSize, GetSpillLimit(),
              GetSortRunBytes()};
    // Caches of a few dozen records and a handful of index pages, small sort runs.
    engine.MaxTableDataBufferSize = 16384;
    engine.MaxTableIndexBufferSize = 32768;
    SetSortRunBytes(64 * 1024);
    MakeSourceTables(SalesDir());
    StartInProcess();
    ConnectClient();
    // The private folder's lock file made while there is room: the folder fills after.
    ASSERT_EQ(Failure("SELECT amount, COUNT(*) FROM src GROUP BY amount"), "");
  }
  void TearDown() override {
    ServerDiskFullTest::TearDown();
    TDataEngine& engine = GetDataEngine();
    engine.MaxTableDataBufferSize = saved_.DataSize;
    engine.MaxTableIndexBufferSize = saved_.IndexSize;
    SetSpillLimit(saved_.Spill);
    SetSortRunBytes(saved_.SortRun);
  }

  struct {
    int32_t DataSize, IndexSize;
    int64_t Spill;
    size_t SortRun;
  } saved_{};
};

// A large ORDER BY on a full server folder: its runs have no name, and the folder is named by
// its own last part.
TEST_F(InProcessServerDiskFull, ASortOnAFullServerFolderNamesTheFolder) {
  SetOSDirectoryFaults(WorkDir(), {.Full = true});
  ExpectWriteError(Failure("SELECT * FROM src ORDER BY note"), "work",
                   "the disk holding it is full");
  // The server's user reads the whole path.
  EXPECT_TRUE(Logged("Error writing to the table or backup file '" + WorkDir() +
                     "/' - the disk holding it is full"));
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(Failure("SELECT * FROM src ORDER BY note"), "");
}

// A transaction whose spill cannot be written, past its bound: refused and to be rolled back
// before its commit; at its commit refused with nothing of it applied and no transaction left.
TEST_F(InProcessServerDiskFull, ARefusedSpillSaysWhatBecameOfTheTransaction) {
  SetSpillLimit(64 * 1024);
  SetOSDirectoryFaults(WorkDir(), {.Full = true});
  Run("START TRANSACTION");
  const std::string cause = "the disk holding it is full; the transaction ";
  ExpectWriteError(Failure("INSERT INTO t SELECT * FROM src WHERE id > 1000"), "work",
                   cause + "is too large to keep in memory and must be rolled back");
  ExpectWriteError(Failure("COMMIT"), "work",
                   cause + "was too large to keep in memory: nothing of it was applied and it "
                           "has ended");
  EXPECT_EQ(Failure("ROLLBACK").rfind("11950 SQL execution error - No transaction in progress", 0),
            0u);
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(Count("t"), "50");
}

// The company's folder full at the commit: the journal there cannot be written.
TEST_F(InProcessServerDiskFull, AFullCompanyFolderAtCommitNamesTheFolder) {
  Run("START TRANSACTION");
  Run("INSERT INTO t SELECT * FROM src WHERE id BETWEEN 1001 AND 1100");
  SetOSDirectoryFaults(SalesDir(), {.Full = true});
  const std::string error = Failure("COMMIT");
  EXPECT_EQ(error.rfind("9218 Error writing to the table or backup file '", 0), 0u) << error;
  EXPECT_NE(error.find("' on the database server at '"), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with("' - the disk holding its folder 'sales' is full")) << error;
  EXPECT_EQ(error.find('/'), std::string::npos) << error;
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(Failure("ROLLBACK").rfind("11950 SQL execution error - No transaction in progress", 0),
            0u);
  EXPECT_EQ(Count("t"), "50");
}

// A single-row INSERT outside a transaction on a full company folder: refused as a full disk
// with the table whole (the row's data, keys and header go through the commit journal, which
// cannot be written); with room again the same session's next INSERT succeeds, and every index
// and the count agree.
TEST_F(InProcessServerDiskFull, ASingleRowInsertOnAFullCompanyFolderLeavesTheTableWhole) {
  SetOSDirectoryFaults(SalesDir(), {.Full = true});
  const std::string error =
      Failure("INSERT INTO t (id, code, amount, note) VALUES (5001, 'N5001', 3, 'refused')");
  EXPECT_EQ(error.rfind("9218 Error writing to the table or backup file '", 0), 0u) << error;
  EXPECT_TRUE(error.ends_with("' - the disk holding its folder 'sales' is full")) << error;
  SetOSDirectoryFaults("", {});
  Run("INSERT INTO t (id, code, amount, note) VALUES (5002, 'N5002', 4, 'taken')");
  EXPECT_EQ(Count("t"), "51");
  EXPECT_EQ(Count("t WHERE code >= ''"), "51");
  EXPECT_EQ(Count("t WHERE amount >= 0"), "51");
  EXPECT_EQ(Count("t WHERE id >= 0"), "51");
  EXPECT_EQ(Count("t WHERE id = 5001"), "0");
  EXPECT_EQ(Count("t WHERE id = 5002"), "1");
}

// --- The server program on a small file system ----------------------------------------------

// Whether this machine lets a process mount a tmpfs in namespaces of its own.
bool PrivateTmpfsAllowed(const std::string& at) {
  fs::create_directories(at);
  const std::string command = "/usr/bin/unshare -Urm /bin/sh -c 'mount -t tmpfs -o size=64k "
                              "tmpfs \"" + at + "\"' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

class ServerProgramDiskFull : public ServerDiskFullTest {
protected:
  // The server program in namespaces of its own, with a tmpfs at disk/ holding its work folder
  // (disk/work) and the database "Full" (disk/co, a copy of the items directory). 0 when it
  // did not start.
  int StartOnSmallDisk() {
    const std::string disk = dir_ / "disk";
    fs::create_directories(disk + "/work");
    fs::create_directories(disk + "/co");
    EditConfiguration([&](TConfiguration& c) {
      bool failed = false;
      EXPECT_TRUE(c.AddDatabase("Full", "", disk + "/co", failed));
      EXPECT_TRUE(c.AddDatabaseUser("Full", "bob", AllDatabaseRights));
      TConfigSettings s = c.GetSettings();
      s.WorkDirectory = disk + "/work";
      c.ModifySettings(s);
    });
    const std::string script = "mount -t tmpfs -o size=4m tmpfs \"$1\" && mkdir \"$1/work\" "
                               "\"$1/co\" && cp \"$2\"/* \"$1/co/\" && shift 2 && exec \"$@\"";
    std::vector<std::string> args = {"-Urm", "/bin/sh", "-c", script, "sh", disk, SalesDir(),
                                     TB_TABRASRV, "MainPort=0", "AdminPort=0",
                                     "ConfigFileName=" + ConfigFile(), "LockFileName=tabra.lck"};
    server_ = std::make_unique<TChildProcess>("/usr/bin/unshare", args, LogFile());
    const auto main = server_->ReadLine(60000);
    const auto admin = server_->ReadLine(60000);
    if (!main || !admin || main->rfind("main port ", 0) != 0) return 0;
    port_ = std::stoi(main->substr(10));
    return port_;
  }
  // The server's view of its disk folder: its mount namespace is not this process's.
  std::string ServerDisk() const {
    return "/proc/" + std::to_string(server_->Pid()) + "/root" + (dir_ / "disk");
  }
  // Fills the server's disk to its last block (false when it cannot be reached from here).
  bool FillServerDisk() {
    std::ofstream filler(ServerDisk() + "/filler", std::ios::binary);
    if (!filler) return false;
    const std::string block(4096, 'f');
    while (filler.write(block.data(), std::streamsize(block.size()))) filler.flush();
    return true;
  }
};

TEST_F(ServerProgramDiskFull, AFullServerDiskIsToldToTheClientWithTheFolderItHolds) {
  if (!PrivateTmpfsAllowed(dir_ / "probe")) GTEST_SKIP() << "no tmpfs in a namespace of its own";
  ASSERT_NE(StartOnSmallDisk(), 0) << ReadTextFile(LogFile());
  ConnectClient("Full");
  // A transaction with changes to commit, made while there is room.
  Run("START TRANSACTION");
  Run("INSERT INTO items (Id, Name, Amount) VALUES (1001, 'late', 3)");
  if (!FillServerDisk()) GTEST_SKIP() << "the server's file system cannot be reached from here";
  auto room = ScopeExit([&] { fs::remove(ServerDisk() + "/filler"); });

  // A statement that builds its result in the server's work folder, whose lock file cannot be
  // made: told as the lock file's, in the folder a user knows.
  ExpectWriteError(Failure("SELECT * FROM items ORDER BY Name"), "tabra.lck",
                   "the disk holding its folder 'work' is full");
  // The company's folder full at the commit.
  ExpectWriteError(Failure("COMMIT"), "tabra.jnl", "the disk holding its folder 'co' is full");
  EXPECT_EQ(Failure("ROLLBACK").rfind("11950 SQL execution error - No transaction in progress", 0),
            0u);

  // With room again: nothing of the transaction was applied.
  fs::remove(ServerDisk() + "/filler");
  EXPECT_EQ(Count("items"), std::to_string(ItemRows));
  // The server's own log names the whole path.
  const std::string log = ReadTextFile(LogFile());
  EXPECT_NE(log.find("Error writing to the table or backup file '" + (dir_ / "disk") +
                     "/co/tabra.jnl' - the disk holding its folder 'co' is full"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace servertest
}  // namespace tb
