// Test support of the server: a data directory with the "items" table filled with rows whose
// names sort apart from their ids, a configuration file made with the real configuration code,
// the server program started on free ports, and client processes (remoteprobe) run to the end.
//
// The configuration: user "bob" (password "bob-pw") with all rights on database "Sales" (the
// items directory), user "reader" (password "reader-pw") with the read right only, the default
// administrator with the default password, and the settings given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/engine/tabraeng.h"
#include "engine/remote/remotehook.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "platform/os/testtempdir.h"
#include "server/configuration.h"
#include "server/passwordhash.h"
#include "server/testing/childprocess.h"
#include "server/testing/rowdigest.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace servertest {

constexpr int32_t ItemRows = 300;

// 0 when the step succeeded, else the engine error it raised.
inline int CodeOf(const std::function<void()>& step) { return testing_support::RaisedCode(step); }

inline std::string ReadTextFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The "items" table in `salesDir`, made: ItemRows records, Amount = 3 x Id.
inline void MakeItemsIn(const std::string& salesDir) {
  std::filesystem::create_directories(salesDir);
  TTabraDatabase db;
  db.SetDatabaseName("Setup");
  db.SetDirectory(salesDir);
  db.Open();
  dsctest::CreateItemsTable(*EngineDirectoryOf(db), "items");
  std::string sql;
  for (int32_t i = 1; i <= ItemRows; ++i) {
    // Names sort in another order than ids: 7 and 300 share no factor.
    const int32_t key = (i * 7) % ItemRows;
    sql += "insert into items (Id, Name, Amount) values (" + std::to_string(i) + ", 'item" +
           std::to_string(1000 + key) + "', " + std::to_string(i * 3) + ");";
  }
  sql.pop_back();
  TTabraQuery q;
  q.SetDatabaseName("Setup");
  q.SetSQLText(sql);
  q.ExecSQL();
  db.Close();
}

// The fixture: engine active, "sales" directory with items, configuration file written.
// The users this process makes get the cheapest password hashes: a login here checks who may do
// what, not the cost of a guess (the server checks each hash with the cost it names, and makes
// its own users and the unknown user's hash at the production cost).
class TServerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetPasswordHashCost(CheapestPasswordHashCost());
    DefaultEngine().SetActive(true);
    CopyStartingFiles();
  }
  void TearDown() override {
    server_.reset();
    DefaultEngine().SetActive(false);
    SetPasswordHashCost(ProductionPasswordHashCost());
  }

  std::string SalesDir() const { return dir_ / "sales"; }
  std::string ConfigFile() const { return dir_ / "zizade.scf"; }
  std::string LogFile() const { return dir_ / "server.log"; }

  void MakeItems() { MakeItemsIn(SalesDir()); }

  // The configuration file as the tests want it; `adjust` changes the settings.
  template <class F>
  void WriteConfiguration(F adjust) {
    WriteConfigurationAt(ConfigFile(), SalesDir(), dir_ / "work", adjust);
  }

  // The configuration file `file` over the items directory `salesDir`, with the work directory
  // `workDir`; `adjust` changes the settings.
  template <class F>
  static void WriteConfigurationAt(const std::string& file, const std::string& salesDir,
                                   const std::string& workDir, F adjust) {
    std::filesystem::remove(file);
    TConfiguration c(nullptr);
    c.SetFileName(file);
    ASSERT_TRUE(c.LoadFromFile());
    bool failed = false;
    ASSERT_TRUE(c.AddDatabase("Sales", "", salesDir, failed));
    ASSERT_TRUE(c.AddUser("bob", "bob-pw", "", false, 10));
    ASSERT_TRUE(c.AddUser("reader", "reader-pw", "", false, 10));
    ASSERT_TRUE(c.AddDatabaseUser("Sales", "bob", AllDatabaseRights));
    ASSERT_TRUE(c.AddDatabaseUser("Sales", "reader", 1));
    TConfigSettings s = c.GetSettings();
    s.WorkDirectory = workDir;
    adjust(s);
    c.ModifySettings(s);
  }

  // What every test starts from, the items directory and the configuration file (MakeItems,
  // WriteConfiguration), is made once per program in a directory of its own: the items take
  // hundreds of inserts and each user of the configuration a password hash. Each
  // test gets copies of its own, the configuration pointed at its own directories.
  void CopyStartingFiles() {
    static TTestTempDir origin;
    static std::once_flag made;
    std::call_once(made, [] {
      MakeItemsIn(origin / "sales");
      WriteConfigurationAt(origin / "zizade.scf", origin / "sales", origin / "work",
                           [](TConfigSettings&) {});
    });
    const std::filesystem::path sales = SalesDir();
    std::filesystem::create_directories(sales);
    for (const auto& entry : std::filesystem::directory_iterator(origin / "sales")) {
      std::filesystem::copy_file(entry.path(), sales / entry.path().filename());
    }
    std::filesystem::copy_file(origin / "zizade.scf", ConfigFile());
    EditConfiguration([&](TConfiguration& c) {
      bool failed = false;
      ASSERT_TRUE(c.ModifyDatabase("Sales", "", SalesDir(), failed));
      TConfigSettings s = c.GetSettings();
      s.WorkDirectory = dir_ / "work";
      c.ModifySettings(s);
    });
  }

  // Changes the configuration file: `edit` gets it loaded; each change is saved as it is made.
  template <class F>
  void EditConfiguration(F edit) {
    TConfiguration c(nullptr);
    c.SetFileName(ConfigFile());
    ASSERT_TRUE(c.LoadFromFile());
    edit(c);
  }

  // Adds database `name` over the folder `folder` of the test directory, made here.
  void AddDatabaseFolder(TConfiguration& c, const std::string& name, const std::string& folder) {
    std::filesystem::create_directories(dir_ / folder);
    bool failed = false;
    ASSERT_TRUE(c.AddDatabase(name, "", dir_ / folder, failed));
  }

  // Starts the server program; its port, or 0 when it did not start.
  int StartServer(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"MainPort=0", "AdminPort=0", "ConfigFileName=" + ConfigFile(),
                                     "LockFileName=tabra.lck"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<TChildProcess>(TB_TABRASRV, args, LogFile());
    const auto main = server_->ReadLine(60000);
    const auto admin = server_->ReadLine(60000);
    if (!main || !admin || main->rfind("main port ", 0) != 0) return 0;
    port_ = std::stoi(main->substr(10));
    if (admin->rfind("admin port ", 0) == 0) adminPort_ = std::stoi(admin->substr(11));
    return port_;
  }

  // An active session component of that name pointed at the started server, logged in as the
  // user (the remote layer installed: InstallRemoteSessions).
  std::unique_ptr<TTabraSession> ConnectSession(const std::string& name,
                                                const std::string& user = "bob",
                                                const std::string& password = "bob-pw") {
    auto session = std::make_unique<TTabraSession>();
    session->SetSessionName(name);
    session->SetSessionType(stRemote);
    TTabraSession::TRemoteSettings remote;
    remote.Port = port_;
    remote.User = user;
    remote.Password = password;
    remote.EncryptionPassword = "quorvantile";  // the server's default key
    session->SetRemoteSettings(remote);
    session->SetActive(true);
    return session;
  }

  // Stops the server program: its exit status.
  int StopServer() {
    server_->Signal(SIGTERM);
    const int status = server_->Wait(60000);
    server_.reset();
    return status;
  }

  // A client process on the main port, left running: its lines are read as they come.
  std::unique_ptr<TChildProcess> StartClient(std::vector<std::string> steps) {
    steps.insert(steps.begin(), std::to_string(port_));
    return std::make_unique<TChildProcess>(TB_REMOTEPROBE, steps);
  }

  // Reads the client's lines up to and including `line` (false when it never came; the bound
  // guards against a hang only).
  static bool ReadUpTo(TChildProcess& client, const std::string& line) {
    std::optional<std::string> got;
    while ((got = client.ReadLine(120000)) && *got != line) {
    }
    return got.has_value();
  }

  // Runs a client process to its end: its output lines. `port` 0: the main port.
  std::vector<std::string> Probe(const std::vector<std::string>& steps, int port = 0) {
    std::vector<std::string> args = {std::to_string(port != 0 ? port : port_)};
    args.insert(args.end(), steps.begin(), steps.end());
    TChildProcess probe(TB_REMOTEPROBE, args);
    std::vector<std::string> lines = probe.ReadAll(120000);
    EXPECT_EQ(probe.Wait(60000), 0);
    return lines;
  }

  // Runs a client process on the admin port, encrypted as that port requires: the "encrypt"
  // step's line comes first.
  std::vector<std::string> Admin(std::vector<std::string> steps) {
    steps.insert(steps.begin(), "encrypt");
    return Probe(steps, adminPort_);
  }

  // The local read of the same table: "rows=N digest=D" as the probe prints it.
  std::string LocalRead(const std::string& index, bool backward = false) {
    TTabraDatabase db;
    db.SetDatabaseName("Local");
    db.SetDirectory(SalesDir());
    db.Open();
    TDataCursor cursor(*EngineDirectoryOf(db));
    cursor.SetTableName("items");
    cursor.Open();
    if (!index.empty()) cursor.SetIndexName(index);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
    if (backward) {
      cursor.SetToEnd();
      while (cursor.GetPriorRecord(record.data()) == 0) rows.insert(rows.begin(), record);
    } else {
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0) rows.push_back(record);
    }
    cursor.Close();
    db.Close();
    return RowsDigest(rows);
  }

  TTestTempDir dir_;
  std::unique_ptr<TChildProcess> server_;
  int port_ = 0;
  int adminPort_ = 0;
};

// The fixture with the server started and session components able to reach it
// (ConnectSession).
class TRemoteSessionsFixture : public TServerFixture {
protected:
  void SetUp() override {
    TServerFixture::SetUp();
    ASSERT_NE(StartServer(), 0);
    InstallRemoteSessions();
  }
  void TearDown() override {
    TTabraSession::RemoteConnector = nullptr;
    TServerFixture::TearDown();
  }
};

}  // namespace servertest
}  // namespace tb
