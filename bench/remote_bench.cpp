// Reads by key through the database server on loopback against the same reads through local
// sessions: 1, 8 and 32 concurrent clients, each looking up 10,000 records of a 10,000-row table
// by its primary key in a scattered order. Reports records per second; the local runs give the
// ratio.
//
// The server runs in this process (its listener and connection threads are the real ones); each
// client is its own remote session with its own connection and server session.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "platform/os/testtempdir.h"
#include "server/configuration.h"
#include "server/dataserver.h"

namespace tb {
namespace {

// Measures one keyed lookup loop along two paths to the same table files. World() builds the
// shared setup on first use: it creates and fills the table, prepares the configuration and starts
// the server. Both benchmarks open their cursors before the timed loop, then give each thread a
// cursor of its own. Both build their search records with Search and KeyAt, so the rates differ by
// the path taken and not by the keys asked for.
constexpr int32_t Rows = 10000;
// Equal to Rows so that KeyAt covers the table: 7919 shares no factor with 10000, so 10,000 steps
// visit every key once. Client 0 reads 1, 7920, 5839; client 1 reads 2, 7921, 5840. More reads
// would repeat keys, and a row count divisible by 7919 would leave rows unread.
constexpr int32_t ReadsPerClient = 10000;

// The key a client reads at step i: every row once, scattered.
int32_t KeyAt(int32_t client, int32_t i) { return 1 + int32_t((int64_t(i) * 7919 + client) % Rows); }

struct TWorld {
  TTestTempDir Dir;
  std::unique_ptr<TDataServer> Server;
  std::vector<uint8_t> SearchTemplate;  // a record with only the key field's slot to fill
  uint16_t KeyOffset = 0;

  // The order matters: the table is filled and the local database closed before the server starts,
  // and the server is given the same configuration file name that config works on.
  TWorld() {
    DefaultEngine().SetActive(true);
    const std::string sales = Dir / "sales";
    std::filesystem::create_directories(sales);
    {
      TTabraDatabase db;
      db.SetDatabaseName("BenchSetup");
      db.SetDirectory(sales);
      db.Open();
      dsctest::CreateItemsTable(*EngineDirectoryOf(db), "items");
      std::string sql;
      for (int32_t i = 1; i <= Rows; ++i) {
        sql += "insert into items (Id, Name, Amount) values (" + std::to_string(i) + ", 'n" +
               std::to_string(i) + "', " + std::to_string(i) + ");";
      }
      // Drops the semicolon after the last insert, so that the script does not end in an empty
      // statement.
      sql.pop_back();
      TTabraQuery q;
      q.SetDatabaseName("BenchSetup");
      q.SetSQLText(sql);
      q.ExecSQL();
      TDataCursor c(*EngineDirectoryOf(db));
      c.SetTableName("items");
      c.Open();
      SearchTemplate.assign(size_t(c.GetRecordSize()), 0);
      // Taken from the open table, so that Search follows the real record layout instead of
      // assuming one.
      KeyOffset = c.GetTableFieldDefByPosition(1)->Offset;
      c.Close();
      db.Close();
    }
    TConfiguration config(nullptr);
    config.SetFileName(Dir / "bench.scf");
    config.LoadFromFile();
    bool failed = false;
    config.AddDatabase("Sales", "", sales, failed);
    config.AddUser("bench", "bench-pw", "", false, 1000);
    config.AddDatabaseUser("Sales", "bench", 1);
    TConfigSettings s = config.GetSettings();
    s.ConnectionLimit = 1000;
    config.ModifySettings(s);
    TServerSettings settings;
    // Port 0 lets the system pick a free port; clients ask MainPort() for the one chosen, so they
    // can connect only after StartServer.
    settings.MainPort = 0;
    settings.AdminPort = 0;
    settings.ConfigFileName = Dir / "bench.scf";
    Server = std::make_unique<TDataServer>(settings);
    Server->StartServer();
  }

  std::vector<uint8_t> Search(int32_t key) const {
    std::vector<uint8_t> r = SearchTemplate;
    // The slot is one byte set to 1, then the four bytes of the key in the machine's own order;
    // memcpy copes with a position that need not be aligned. Working on a copy of the template
    // lets threads call this at the same time.
    r[KeyOffset] = 1;
    std::memcpy(&r[size_t(KeyOffset) + 1], &key, 4);
    return r;
  }
};

TWorld& World() {
  // Built once by the first caller and never deleted, so the server and its directory remain for
  // the benchmarks that run later.
  static TWorld* world = new TWorld();
  return *world;
}

// One remote client: connected, logged in, with its cursor open.
struct TRemoteClient {
  // Declared before Cursor, so it is destroyed after the cursor that was built on it.
  std::unique_ptr<TRemoteSession> Session;
  std::unique_ptr<TRemoteCursor> Cursor;
  explicit TRemoteClient(int n) {
    TRemoteSettings s;
    s.Port = World().Server->MainPort();
    s.ClientName = "bench" + std::to_string(n);
    Session = std::make_unique<TRemoteSession>(s);
    Session->Connect();
    if (Session->TryLogin("bench", "bench-pw") != 0) throw std::runtime_error("login refused");
    const uint32_t db = Session->OpenDatabase("Sales", false);
    Cursor = std::make_unique<TRemoteCursor>(*Session, db);
    Cursor->Open("items");
  }
};

void BM_RemoteReadByKey(benchmark::State& state) {
  const int clients = int(state.range(0));
  std::vector<std::unique_ptr<TRemoteClient>> pool;
  for (int c = 0; c < clients; ++c) pool.push_back(std::make_unique<TRemoteClient>(c));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      // c is captured by value because the loop changes it; the rest can go by reference since the
      // joins below finish before those objects do.
      threads.emplace_back([&, c] {
        std::vector<uint8_t> record;
        for (int32_t i = 0; i < ReadsPerClient; ++i) {
          if (!pool[size_t(c)]->Cursor->FindKey(World().Search(KeyAt(c, i)), 1, false, &record)) {
            // An exception that leaves a thread's function ends the process, so a missing key
            // cannot pass as a fast read.
            throw std::runtime_error("key not found");
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  // The value is the work of one iteration; the library multiplies it by the iteration count and
  // divides by the time. 8 clients give 80,000 records per iteration.
  state.counters["records/s"] = benchmark::Counter(double(clients) * ReadsPerClient,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LocalReadByKey(benchmark::State& state) {
  const int clients = int(state.range(0));
  TWorld& world = World();
  TDataEngine& engine = GetDataEngine();
  struct TLocal {
    TDataSession* Session;
    TDataDirectory* Db;
    std::unique_ptr<TDataCursor> Cursor;
  };
  std::vector<TLocal> pool;
  for (int c = 0; c < clients; ++c) {
    // The engine is handed ownership of the session; the pool keeps a plain pointer, valid until
    // FreeSession below.
    auto* s = static_cast<TDataSession*>(engine.AddSession(std::make_unique<TDataSession>(engine)));
    TDataDirectory* db = s->OpenDatabase("Sales", world.Dir / "sales", true, true, false);
    auto cursor = std::make_unique<TDataCursor>(*db);
    cursor->SetTableName("items");
    cursor->Open();
    pool.push_back({s, db, std::move(cursor)});
  }
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        std::vector<uint8_t> record(world.SearchTemplate.size());
        for (int32_t i = 0; i < ReadsPerClient; ++i) {
          const std::vector<uint8_t> search = world.Search(KeyAt(c, i));
          if (!pool[size_t(c)].Cursor->FindKey(false, search.data(), record.data(), 0, false, 1)) {
            throw std::runtime_error("key not found");
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  for (TLocal& l : pool) {
    // Undone in the reverse order of opening: the cursor was built on the database, and the
    // database was opened by the session.
    l.Cursor.reset();
    l.Session->CloseDatabase(l.Db);
    engine.FreeSession(l.Session);
  }
  state.counters["records/s"] = benchmark::Counter(double(clients) * ReadsPerClient,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Real time is needed because the main thread mostly waits in join: its own processor time would
// leave out the work of the client threads.
BENCHMARK(BM_RemoteReadByKey)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalReadByKey)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb
