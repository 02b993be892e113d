// SQL statements through the real server program and a real client: the prepare reply of a
// SELECT describes the result cursor the client then reads by its handle, a running statement
// reports to the client through callbacks and stops when the client aborts it, the engine
// component in server mode serves clients while it is active, and VERIFY or REPAIR of a table
// that cannot be read fails, locally and through the server alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabraengine.h"
#include "engine/expr/exptree.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotehook.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/remotestatement.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/files/datafile.h"
#include "platform/rtl/cleanup.h"
#include "server/componentserver.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class StatementRequestsTest : public TServerFixture {
protected:
  void Connect(int port = 0) {
    TRemoteSettings settings;
    settings.Port = port != 0 ? port : port_;
    settings.Timeout = 60;
    Session = std::make_unique<TRemoteSession>(settings);
    Session->Connect();
    ASSERT_EQ(Session->TryLogin("bob", "bob-pw"), 0);
    Db = Session->OpenDatabase("Sales", false);
  }

  // Every record the cursor handle shows, read in blocks from the first.
  std::vector<std::vector<uint8_t>> ReadAll(uint32_t cursor) {
    std::vector<std::vector<uint8_t>> rows;
    uint16_t code = REQUEST_READFIRSTRECORDBLOCK;
    for (;;) {
      TRemoteSession::TRequest b = Session->Begin(code);
      b.Message().WriteValue<uint32_t>(cursor);
      b.Message().WriteValue<int32_t>(100);
      TRemoteMessage& got = b.Exchange();
      const int16_t status = got.ReadValue<int16_t>();
      TRemotePosition position;
      ReadRemotePosition(got, position);
      const int32_t n = got.ReadValue<int32_t>();
      const std::string_view bytes = got.ReadParamView();
      const size_t size = n > 0 ? bytes.size() / size_t(n) : 0;
      for (int32_t i = 0; i < n; ++i) {
        rows.emplace_back(bytes.begin() + std::ptrdiff_t(size_t(i) * size),
                          bytes.begin() + std::ptrdiff_t(size_t(i + 1) * size));
      }
      if (status != 0 || n == 0) break;
      code = REQUEST_READNEXTRECORDBLOCK;
    }
    return rows;
  }

  // The sum of the Amount column as the server has it now.
  int64_t AmountTotal() {
    TRemoteStatement s(*Session, Db);
    const TRemotePrepared& p = s.Prepare("SELECT SUM(Amount) AS Total FROM items");
    s.Execute();
    const std::vector<std::vector<uint8_t>> rows = ReadAll(p.Result->Handle);
    EXPECT_EQ(rows.size(), 1u);
    const TFieldDefinition& def = p.Result->Table->FieldDefs.at(0);
    double total = 0;
    if (!rows.empty()) std::memcpy(&total, rows[0].data() + def.Offset + 1, sizeof total);
    return int64_t(total);
  }

  static std::vector<std::string> FieldNames(const std::vector<TFieldDefinition>& defs) {
    std::vector<std::string> names;
    for (const TFieldDefinition& d : defs) names.push_back(d.Name.Get());
    return names;
  }

  std::unique_ptr<TRemoteSession> Session;
  uint32_t Db = 0;
};

TEST_F(StatementRequestsTest, ThePrepareReplyOfACannedSelectDescribesTheResultTheClientReads) {
  ASSERT_NE(StartServer(), 0);
  Connect();
  TRemoteStatement s(*Session, Db);
  const TRemotePrepared& p = s.Prepare("SELECT Id, Name FROM items WHERE Id <= 40 ORDER BY Name");
  EXPECT_EQ(p.Kind, 1);
  EXPECT_FALSE(p.ResultLive);
  ASSERT_TRUE(p.Result.has_value());
  const TRemoteResultCursor& c = *p.Result;
  EXPECT_NE(c.Handle, 0u);
  EXPECT_TRUE(c.ResultCursor);
  EXPECT_TRUE(c.CannedResult);
  EXPECT_TRUE(c.TemporaryTable);
  ASSERT_TRUE(c.Table.has_value());
  EXPECT_THAT(FieldNames(c.Table->FieldDefs), ElementsAre("Id", "Name"));
  EXPECT_FALSE(c.Table->ReadOnly);  // a canned result is the client's own
  EXPECT_EQ(c.Position.RecordCount, 0);  // not run yet
  EXPECT_EQ(p.TargetTable, "");
  const TRemoteExecuted e = s.Execute();
  EXPECT_EQ(e.RowsAffected, 40);
  ASSERT_TRUE(e.Position.has_value());
  EXPECT_EQ(e.Position->RecordCount, 40);
  // The handle of the prepare reply reads the rows, one record of the described size each.
  const std::vector<std::vector<uint8_t>> rows = ReadAll(c.Handle);
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(int32_t(rows[0].size()), c.Table->DataHeader.RecordSize);
}

TEST_F(StatementRequestsTest, ThePrepareReplyOfALiveSelectNamesItsDatabaseAndItsOwnColumns) {
  ASSERT_NE(StartServer(), 0);
  Connect();
  {
    // Every column: the table's own description, no field definitions of the result.
    TRemoteStatement s(*Session, Db);
    const TRemotePrepared& p = s.Prepare("SELECT * FROM items", true);
    ASSERT_TRUE(p.ResultLive);
    ASSERT_TRUE(p.Result.has_value());
    EXPECT_EQ(p.Result->DatabaseName, "Sales");
    EXPECT_EQ(p.Result->DatabaseHandle, Db);
    EXPECT_FALSE(p.Result->CannedResult);
    ASSERT_TRUE(p.Result->Table.has_value());
    EXPECT_EQ(p.Result->Table->FieldDefs.size(), 6u);
    EXPECT_EQ(p.Result->Position.RecordCount, ItemRows);
    EXPECT_TRUE(p.Result->FieldDefs.empty());
    EXPECT_EQ(s.Execute().RowsAffected, ItemRows);
    EXPECT_EQ(ReadAll(p.Result->Handle).size(), size_t(ItemRows));
  }
  // With a cursor of the session on the table already open, the table is not described again;
  // a live result of chosen columns brings its own definitions, a computed one its expression.
  TRemoteCursor open(*Session, Db);
  open.Open("items");
  TRemoteStatement s(*Session, Db);
  const TRemotePrepared& p =
      s.Prepare("SELECT Id, Amount * 2 AS Twice FROM items WHERE Id > 290", true);
  ASSERT_TRUE(p.ResultLive);
  ASSERT_TRUE(p.Result.has_value());
  EXPECT_FALSE(p.Result->Table.has_value());
  EXPECT_THAT(FieldNames(p.Result->FieldDefs), ElementsAre("Id", "Twice"));
  ASSERT_EQ(p.Result->Expressions.size(), 2u);
  EXPECT_TRUE(p.Result->Expressions[0].empty());
  TExpToken* tree = nullptr;
  const std::vector<uint8_t>& stream = p.Result->Expressions[1];
  ASSERT_EQ(UnstreamExpressionTree(stream.data(), stream.size(), tree), stream.size());
  ExpressionKindsFromWire(tree);
  EXPECT_EQ(ExpressionToText(tree), "Amount * 2");
  FreeExpressionTree(tree);
  EXPECT_EQ(s.Execute().RowsAffected, 10);
}

TEST_F(StatementRequestsTest, ALongUpdateReportsProgressAndAnAbortFromTheClientStopsIt) {
  ASSERT_NE(StartServer(), 0);
  Connect();
  const int64_t before = AmountTotal();
  {
    // Aborted at the first report: nothing changes.
    TRemoteStatement s(*Session, Db);
    s.Prepare("UPDATE items SET Amount = Amount + 1");
    int reports = 0;
    s.OnQueryProgress = [&](int32_t, bool& abort) {
      ++reports;
      abort = true;
    };
    const TRemoteExecuted e = s.Execute();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(e.RowsAffected, 0);
  }
  EXPECT_EQ(AmountTotal(), before);
  // Run to its end: rising percentages up to 100, every row changed.
  TRemoteStatement s(*Session, Db);
  EXPECT_EQ(s.Prepare("UPDATE items SET Amount = Amount + 1").Kind, 3);
  std::vector<int32_t> percents;
  s.OnQueryProgress = [&](int32_t percent, bool&) { percents.push_back(percent); };
  EXPECT_EQ(s.Execute().RowsAffected, ItemRows);
  ASSERT_GE(percents.size(), 3u);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(AmountTotal(), before + ItemRows);
}

TEST_F(StatementRequestsTest, TableStatementsReportProgressStepsAndLogLinesToTheClient) {
  ASSERT_NE(StartServer(), 0);
  Connect();
  {
    TRemoteStatement s(*Session, Db);
    s.Prepare("OPTIMIZE TABLE items");
    std::vector<int32_t> percents;
    s.OnProgress = [&](int32_t percent) { percents.push_back(percent); };
    s.Execute();
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
  }
  TRemoteStatement s(*Session, Db);
  s.Prepare("REPAIR TABLE items");
  std::vector<std::string> steps;
  std::vector<std::string> lines;
  s.OnSteppedProgress = [&](const std::string& step, int32_t) { steps.push_back(step); };
  s.OnLog = [&](const std::string& text) { lines.push_back(text); };
  s.Execute();
  EXPECT_FALSE(steps.empty());
  EXPECT_FALSE(lines.empty());
  // Without hooks the same statement sends no callback at all.
  TRemoteStatement quiet(*Session, Db);
  quiet.Prepare("REPAIR TABLE items");
  quiet.Execute();
}

TEST_F(StatementRequestsTest, StartTransactionAnswersTheTablesItNames) {
  ASSERT_NE(StartServer(), 0);
  Connect();
  {
    TRemoteStatement s(*Session, Db);
    s.Prepare("START TRANSACTION WITH items");
    EXPECT_THAT(s.Execute().TransactionTables, ElementsAre("items"));
    TRemoteStatement r(*Session, Db);
    r.Prepare("ROLLBACK");
    r.Execute();
  }
  TRemoteStatement s(*Session, Db);
  s.Prepare("START TRANSACTION");
  EXPECT_TRUE(s.Execute().TransactionTables.empty());
  TRemoteStatement r(*Session, Db);
  r.Prepare("ROLLBACK");
  r.Execute();
}

TEST_F(StatementRequestsTest, TheEngineComponentInServerModeServesClientsWhileActive) {
  TTabraEngine& engine = DefaultEngine();
  engine.SetActive(false);
  const TTabraEngine::TServerSettings kept = engine.ServerSettings();
  TTabraEngine::TServerSettings settings = kept;
  settings.Name = "LEDGERS";
  settings.MainPort = 0;
  settings.AdminPort = 0;
  settings.ConfigFileName = ConfigFile();
  settings.ConfigPassword = DefaultConfigPassword;
  settings.EncryptionPassword = DefaultConfigPassword;
  engine.SetServerSettings(settings);
  engine.SetEngineType(etServer);
  engine.SetActive(true);
  auto* running = dynamic_cast<TComponentServer*>(engine.RunningServer());
  ASSERT_NE(running, nullptr);
  const int port = running->Server().MainPort();
  Connect(port);
  EXPECT_EQ(Session->GetServerNameText(), "LEDGERS");
  {
    TRemoteStatement s(*Session, Db);
    EXPECT_EQ(s.Prepare("SELECT * FROM items").Kind, 1);
    EXPECT_EQ(s.Execute().RowsAffected, ItemRows);
  }
  Session.reset();
  // Made inactive, the component stops its server: nobody connects any more.
  engine.SetActive(false);
  EXPECT_EQ(engine.RunningServer(), nullptr);
  TRemoteSettings late;
  late.Port = port;
  TRemoteSession refused(late);
  EXPECT_THROW(refused.Connect(), ETabraEngineError);
  engine.SetEngineType(etClient);
  engine.SetServerSettings(kept);
  engine.SetActive(true);
}

TEST_F(StatementRequestsTest, VerifyAndRepairOfATableThatCannotBeReadFailLocallyAndThroughTheServer) {
  const std::string file = SalesDir() + "/items.dat";
  const std::string sound = ReadTextFile(file);
  // The first field definition zeroed: no repair can tell what the field was, and no read gets
  // through the table afterwards.
  auto damage = [&] {
    std::string damaged = sound;
    std::fill_n(damaged.begin() + DATA_HEADER_SIZE, 256, '\0');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
  };
  // The statement through a query component of the session on the database: its error.
  auto run = [&](const std::string& session, const std::string& database, const std::string& sql) {
    damage();
    auto restore = ScopeExit([&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << sound; });
    TTabraQuery q;
    q.SetSessionName(session);
    q.SetDatabaseName(database);
    q.SetSQLText(sql);
    try {
      q.ExecSQL();
    } catch (const ETabraEngineError& e) {
      return std::to_string(e.ErrorCode()) + " " + e.ContextMessage();
    }
    return std::string("success");
  };
  const char* statements[] = {"VERIFY TABLE items", "REPAIR TABLE items FORCEINDEXREBUILD"};
  {
    TTabraDatabase local;
    local.SetDatabaseName("Near");
    local.SetDirectory(SalesDir());
    local.Open();
    for (const char* sql : statements) {
      EXPECT_THAT(run("", "Near", sql), StartsWith("11950 Table items cannot be read: ")) << sql;
    }
    local.Close();
  }
  ASSERT_NE(StartServer(), 0);
  InstallRemoteSessions();
  auto uninstall = ScopeExit([] { TTabraSession::RemoteConnector = nullptr; });
  auto far = ConnectSession("Far");
  for (const char* sql : statements) {
    EXPECT_THAT(run("Far", "Sales", sql), StartsWith("11950 Table items cannot be read: ")) << sql;
  }
}

}  // namespace
}  // namespace servertest
}  // namespace tb
