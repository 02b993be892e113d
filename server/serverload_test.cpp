// Load through the server: 32 client processes move amounts between the records of one table in
// transactions for a bounded time while one client now and then is killed in the middle of its
// work. Every move takes as much from one record as it gives to another, so the total must stay
// exact, and the table must verify afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablerepair.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

constexpr int Clients = 32;
constexpr int RunSeconds = 12;
constexpr int Kills = 3;

class ServerLoadTest : public TServerFixture {};

TEST_F(ServerLoadTest, TransfersFromManyClientsKeepTheTotalExactAndTheTableSound) {
  // Killed clients' sessions (and their transactions) are swept within seconds.
  WriteConfiguration([](TConfigSettings& s) {
    s.SweepInterval = 1;
    s.DeadSessionLifetime = 2;
    s.ConnectionLimit = 200;
  });
  {
    // One user for all clients, allowed as many connections as there are clients.
    TConfiguration c(nullptr);
    c.SetFileName(ConfigFile());
    ASSERT_TRUE(c.LoadFromFile());
    ASSERT_TRUE(c.AddUser("loader", "loader-pw", "", false, 2 * Clients));
    ASSERT_TRUE(c.AddDatabaseUser("Sales", "loader", AllDatabaseRights));
  }
  ASSERT_NE(StartServer(), 0);
  std::vector<std::unique_ptr<TChildProcess>> clients;
  for (int i = 0; i < Clients; ++i) {
    clients.push_back(std::make_unique<TChildProcess>(
        TB_REMOTEPROBE,
        std::vector<std::string>{std::to_string(port_), "connect", "login=loader:loader-pw",
                                 "open=Sales", "transfer=items:" + std::to_string(RunSeconds) + ":" +
                                     std::to_string(1000 + i)},
        dir_ / ("client" + std::to_string(i) + ".err")));
  }
  // One client killed every few seconds, in the middle of whatever it does.
  for (int k = 0; k < Kills; ++k) {
    std::this_thread::sleep_for(std::chrono::seconds(RunSeconds / (Kills + 1)));
    clients[size_t(k * 7)]->Signal(SIGKILL);
  }
  int finished = 0;
  int64_t moves = 0;
  for (int i = 0; i < Clients; ++i) {
    const std::vector<std::string> lines = clients[size_t(i)]->ReadAll(180000);
    const int status = clients[size_t(i)]->Wait(60000);
    if (i % 7 == 0 && i / 7 < Kills) continue;  // killed
    EXPECT_EQ(status, 0) << "client " << i;
    ASSERT_EQ(lines.size(), 4u) << "client " << i;
    ASSERT_EQ(lines[3].rfind("transfer 0 done=", 0), 0u)
        << lines[3] << " " << ReadTextFile(dir_ / ("client" + std::to_string(i) + ".err"));

    moves += std::stoll(lines[3].substr(16));
    ++finished;
  }
  EXPECT_EQ(finished, Clients - Kills);
  EXPECT_GT(moves, 0);
  RecordProperty("moves", std::to_string(moves));
  EXPECT_EQ(StopServer(), 0);

  TTabraDatabase db;
  db.SetDatabaseName("Check");
  db.SetDirectory(SalesDir());
  db.Open();
  {
    TDirectoryStatementDatabase files(*EngineDirectoryOf(db));
    TQueryStatement s(&files);
    s.SetTableResolver(&files);
    s.Prepare("SELECT Id, Amount FROM items");
    TDataCursor* c = s.Execute();
    std::vector<uint8_t> record(size_t(c->GetRecordSize()));
    double total = 0;
    int rows = 0;
    c->SetToBegin();
    while (c->GetNextRecord(record.data()) == 0) {
      bool isNull = true;
      double amount = 0;
      c->GetField(2, record.data(), isNull, &amount);
      total += amount;
      ++rows;
    }
    EXPECT_EQ(rows, ItemRows);
    // Amounts start at 3 x Id: 3 x (1 + ... + 300).
    EXPECT_EQ(total, 3.0 * ItemRows * (ItemRows + 1) / 2);
  }
  TDataCursor verify(*EngineDirectoryOf(db));
  verify.SetTableName("items");
  verify.Exclusive = true;
  EXPECT_TRUE(RepairTable(verify, {.VerifyOnly = true}));
  db.Close();
}

}  // namespace
}  // namespace servertest
}  // namespace tb
