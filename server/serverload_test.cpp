// Load through the server: 32 client processes move amounts between the records of one table in
// transactions while a few clients are killed in the middle of their work. Every move takes as
// much from one record as it gives to another, so the total must stay exact, every client that
// was left alone must have made all its moves, and the table must verify afterwards. The test
// counts work, never time: however slow the machine, each client makes the same moves.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablerepair.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

constexpr int Clients = 32;
constexpr int MovesEach = 2;
constexpr int Kills = 3;
// Guards against a hang only: no step here has to finish within them.
constexpr int HangGuardMs = 600000;

// Clients 0, 7 and 14 move without end until they are killed.
bool IsKilled(int client) { return client % 7 == 0 && client / 7 < Kills; }

class ServerLoadTest : public TServerFixture {};

TEST_F(ServerLoadTest, TransfersFromManyClientsKeepTheTotalExactAndTheTableSound) {
  // Killed clients' transactions are rolled back as their connections end; their sessions stay
  // for the default dead-session lifetime, far beyond this test.
  WriteConfiguration([](TConfigSettings& s) { s.ConnectionLimit = 200; });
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
    const int moves = IsKilled(i) ? 0 : MovesEach;
    clients.push_back(std::make_unique<TChildProcess>(
        TB_REMOTEPROBE,
        std::vector<std::string>{std::to_string(port_), "connect", "login=loader:loader-pw",
                                 "open=Sales", "transfer=items:" + std::to_string(moves) + ":" +
                                     std::to_string(1000 + i)},
        dir_ / ("client" + std::to_string(i) + ".err")));
  }
  // Each client to be killed is killed once it has committed a move, in the middle of whatever
  // it does next, while the others go on.
  for (int k = 0; k < Kills; ++k) {
    TChildProcess& victim = *clients[size_t(k * 7)];
    std::optional<std::string> line;
    while ((line = victim.ReadLine(HangGuardMs)) && *line != "transfer moving") {
    }
    ASSERT_TRUE(line.has_value()) << "client " << k * 7 << " never moved";
    victim.Signal(SIGKILL);
  }
  int finished = 0;
  int64_t moves = 0;
  for (int i = 0; i < Clients; ++i) {
    const std::vector<std::string> lines = clients[size_t(i)]->ReadAll(HangGuardMs);
    const int status = clients[size_t(i)]->Wait(HangGuardMs);
    if (IsKilled(i)) continue;
    EXPECT_EQ(status, 0) << "client " << i;
    ASSERT_EQ(lines.size(), 4u) << "client " << i;
    ASSERT_EQ(lines[3].rfind("transfer 0 done=", 0), 0u)
        << lines[3] << " " << ReadTextFile(dir_ / ("client" + std::to_string(i) + ".err"));

    moves += std::stoll(lines[3].substr(16));
    ++finished;
  }
  EXPECT_EQ(finished, Clients - Kills);
  EXPECT_EQ(moves, int64_t(Clients - Kills) * MovesEach);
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
