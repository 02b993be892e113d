// The server program's memory while clients abuse it, read from /proc (MiB):
//
//   BM_LoginFlood: 32 connections each send wrong logins of an unknown user of its own (each
//   refusal one key derivation at the production cost, 64 MiB) while a real user logs in and
//   reads the server's name. Reports the server's resident memory before the flood, its peak
//   (VmHWM) and whether the real user got in.
//   BM_LargeRequestsBeforeLogin: 20 connections each send one 60 MB request without a connect.
//   Reports the server's resident memory two seconds after every connection had its answer (or
//   was closed), and its peak.
//   BM_AbandonedLogins/<seconds>: 8 threads each open a connection, send a connect and a login
//   of an unknown user and close it at once, over and over for that many seconds. Meanwhile and
//   right after, a real user logs in on the main port and an administrator on the admin port,
//   one login after the other (each on a new connection, at most 20 s each). Reports the median
//   and 90th percentile of each one's login times (ms; one not answered counts 20 s), how many
//   were not answered,
//   the logins abandoned, the server's peak memory, and the log lines and bytes the server
//   wrote while the logins were abandoned.
//   BM_WrongPasswordFlood/<connections>: that many connections send one wrong login after
//   another for 30 s, each of a user name not tried before (so that no guess earns a delay),
//   with the server's usual time to log in (a connection closed for it connects again); the
//   real user and the administrator log in as above, during the flood. Reports as
//   BM_AbandonedLogins, and the wrong logins answered.
//   BM_SessionObjects: one session of a user with the read right only asks for 100,000 new
//   cursors, a second session of that user for 30,000 new statements. Reports the server's
//   resident memory before and after each, and how many of each were made and refused.
//   BM_TricklingConnections/<reopen>: 1,000 connections from 20 addresses (127.0.0.2 and on)
//   send their first request a byte at a time, a byte every 2 s, for 70 s, with the server's
//   usual time to log in; with reopen 1 a connection the server closes is opened again at once.
//   The real user and the administrator log in as above meanwhile. Reports the connections
//   this side still holds at the end (with reopen 1 that counts the replacements, whatever the
//   server made of them: its threads tell what it holds), the server's threads at the end and
//   the most seen (every 2 s), the connections the server closed, and the logins as
//   BM_AbandonedLogins.
//   BM_OneAddressFlood/<threads>: that many threads (0: none, the real logins' times alone) open
//   connections from 127.0.0.2 for 15 s, each sending the connect request, reading its answer and
//   keeping the connection (the last 512 of each thread) without a login; meanwhile a real user
//   logs in from 127.0.0.1 every 200 ms, each login on a new connection (one not in within 10 s
//   fails). Reports the real logins, how many failed and the median and 90th percentile of the
//   others' times, the flood's connections made, answered and their rate, and the log lines and
//   bytes the server wrote during the flood. The server keeps its own time to log in and the
//   configuration's default connection limit (100).
//   BM_ManyAddressFlood/<request>: as BM_OneAddressFlood with 8 threads, each connection from an
//   address of its own (127.1.0.0 and on); request 0 sends nothing, 1 the connect request (its
//   answer read), 2 a reconnect with a guessed session handle (its answer read).
//
//   BM_StatementFootprint/<kind>: in this process, the heap bytes (mallinfo2) one statement of
//   a database holds, over many alike: kind 0 an empty statement, 1 a prepared
//   "SELECT Id FROM items", 2 a prepared "SELECT Id FROM items WHERE Id IN (...)" of 64 KB, 3 a
//   run "SELECT * FROM items ORDER BY Name DESC" (items: 300 rows).
//   BM_SessionStatements/<kind>/<lifted>: one session of a user with the read right only makes
//   statements as kinds 2 (1,000), 1 (4,096) and 3 (4,096) above say, on the server program;
//   with lifted 1, under a session memory limit of 1 TB (a server without that setting does not
//   start). Reports the server's resident memory before and after, and how many were made and
//   refused.
//   BM_EmptyStatementSessions/<sessions>: that many sessions of that user each ask for 4,096
//   empty statements. Reports as BM_SessionStatements.
//
// Each benchmark runs once on a server program of its own, started on free ports: the program
// built here, or the one named by the environment variable TABRASRV (another build to compare).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchtable.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/remote/remotemessage.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/tcpsocket.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/storage/base/engerror.h"
#include "platform/os/testtempdir.h"
#include "server/configuration.h"
#include "server/testing/abandonedlogin.h"
#include "server/testing/childprocess.h"
#include "server/testing/statementwire.h"

namespace tb {
namespace {

using servertest::TChildProcess;

constexpr int FloodConnections = 32;
constexpr int GuessesEach = 3;  // fewer than the failures the throttle lets pass without delay
constexpr int LargeClients = 20;
constexpr size_t LargeRequest = size_t(60) << 20;

double Mib(int64_t kb) { return double(kb) / 1024.0; }

// Lines and bytes of a log file as it stands.
struct TLogSize {
  int64_t Lines = 0;
  int64_t Bytes = 0;
};
TLogSize LogSizeOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  TLogSize size;
  std::string line;
  while (std::getline(in, line)) {
    ++size.Lines;
    size.Bytes += int64_t(line.size()) + 1;
  }
  return size;
}

// A server program over a configuration with the real user "bob" and the administrator "root",
// listening on free ports; `loginTimeout` 0 keeps the server's own.
struct TServer {
  TTestTempDir Dir;
  std::unique_ptr<TChildProcess> Program;
  int Port = 0;
  int AdminPort = 0;

  explicit TServer(int loginTimeout = 3600, const std::vector<std::string>& settings = {},
                   uint16_t connectionLimit = 1000) {
    DefaultEngine().SetActive(true);
    const std::string config = Dir / "bench.scf";
    {
      TConfiguration c(nullptr);
      c.SetFileName(config);
      c.LoadFromFile();
      c.AddUser("bob", "bob-pw", "", false, 10);
      c.AddUser("root", "root-pw", "", true, 10);
      // "reader" may only read the database "Sales" (an empty folder).
      c.AddUser("reader", "reader-pw", "", false, 100);
      bool failed = false;
      c.AddDatabase("Sales", "", Dir / "sales", failed);
      c.AddDatabaseUser("Sales", "reader", 1);
      TConfigSettings s = c.GetSettings();
      s.ConnectionLimit = connectionLimit;
      s.WorkDirectory = Dir / "work";
      c.ModifySettings(s);
    }
    const char* other = std::getenv("TABRASRV");
    std::vector<std::string> args = {"MainPort=0", "AdminPort=0", "ConfigFileName=" + config,
                                     "LockFileName=tabra.lck"};
    if (loginTimeout != 0) args.push_back("LoginTimeout=" + std::to_string(loginTimeout));
    args.insert(args.end(), settings.begin(), settings.end());
    Program = std::make_unique<TChildProcess>(other != nullptr ? other : TB_TABRASRV, args,
                                              Dir / "server.log");
    const auto main = Program->ReadLine(60000);
    if (!main || main->rfind("main port ", 0) != 0) throw std::runtime_error("no server");
    Port = std::stoi(main->substr(10));
    const auto admin = Program->ReadLine(60000);
    if (!admin || admin->rfind("admin port ", 0) != 0) throw std::runtime_error("no admin port");
    AdminPort = std::stoi(admin->substr(11));
  }
};

TRemoteSettings At(int port) {
  TRemoteSettings s;
  s.Port = port;
  s.Timeout = 600;
  return s;
}

void BM_LoginFlood(benchmark::State& state) {
  for (auto _ : state) {
    TServer server;
    const int64_t startKb = server.Program->StatusKb("VmRSS");
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> flood;
    for (int i = 0; i < FloodConnections; ++i) {
      flood.emplace_back([&, i] {
        TRemoteSession session(At(server.Port));
        session.Connect();
        ++ready;
        while (!go) std::this_thread::yield();
        for (int g = 0; g < GuessesEach; ++g) (void)session.TryLogin("ghost" + std::to_string(i), "guess");
      });
    }
    while (ready < FloodConnections) std::this_thread::yield();
    go = true;
    TRemoteSession real(At(server.Port));
    real.Connect();
    const bool gotIn = real.TryLogin("bob", "bob-pw") == 0 && real.GetServerNameText() == "ZIZADE";
    for (std::thread& t : flood) t.join();
    state.counters["start_rss_mib"] = Mib(startKb);
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
    state.counters["real_user_in"] = gotIn ? 1 : 0;
  }
}
BENCHMARK(BM_LoginFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeRequestsBeforeLogin(benchmark::State& state) {
  TRemoteMessage large;
  large.WriteParam(std::string(LargeRequest, 'x'));
  large.Pack(REQUEST_GETSERVERNAME, 0, RemoteEngineVersion, nullptr);
  for (auto _ : state) {
    TServer server;
    const int64_t startKb = server.Program->StatusKb("VmRSS");
    std::atomic<int> closed = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < LargeClients; ++i) {
      clients.emplace_back([&] {
        TTcpSocket socket;
        if (!socket.Connect("127.0.0.1", server.Port, 5000)) return;
        (void)socket.SendAll(large.Bytes().data(), large.Bytes().size());
        TRemoteMessage reply;
        if (reply.Receive(socket, 600000, DefaultMaxMessageSize) != 1) ++closed;
      });
    }
    for (std::thread& t : clients) t.join();
    // The connection threads give their buffers back after they answer: a moment for the last.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["start_rss_mib"] = Mib(startKb);
    state.counters["after_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
    state.counters["closed"] = double(closed.load());
  }
}
BENCHMARK(BM_LargeRequestsBeforeLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int SampleTimeoutS = 20;

// The time that `share` of the logins took at most (the one of rank share x count).
double QuantileOf(std::vector<double>& times, double share) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, size_t(share * double(times.size())))];
}

// Logins of one user, one after the other on new connections, each timed, until `stop` and at
// least `after` of them began after it.
class TLoginSampler {
public:
  TLoginSampler(int port, std::string user, std::string password, bool encrypted)
      : port_(port), user_(std::move(user)), password_(std::move(password)),
        encrypted_(encrypted) {}

  void Run(const std::atomic<bool>& stop, int after) {
    int since = 0;
    while (since < after) {
      const bool late = stop;
      TRemoteSettings s = At(port_);
      s.Timeout = SampleTimeoutS;
      s.Encryption = encrypted_;
      const auto start = std::chrono::steady_clock::now();
      bool in = false;
      try {
        TRemoteSession session(s);
        session.Connect();
        in = session.TryLogin(user_, password_) == 0;
      } catch (const std::exception&) {
      }
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      times_.push_back(in ? ms : SampleTimeoutS * 1000.0);
      if (!in) ++failed_;
      if (late) ++since;
    }
  }
  double Median() { return Quantile(0.5); }
  double Quantile(double share) { return QuantileOf(times_, share); }
  int Failed() const { return failed_; }
  size_t Count() const { return times_.size(); }

private:
  int port_;
  std::string user_;
  std::string password_;
  bool encrypted_;
  std::vector<double> times_;
  int failed_ = 0;
};

// Runs the real user's and the administrator's samplers while `load` runs; reports them.
void SampleLogins(benchmark::State& state, TServer& server, const std::function<void()>& load) {
  std::atomic<bool> stop = false;
  TLoginSampler user(server.Port, "bob", "bob-pw", false);
  TLoginSampler admin(server.AdminPort, "root", "root-pw", true);
  std::thread userThread([&] { user.Run(stop, 3); });
  std::thread adminThread([&] { admin.Run(stop, 3); });
  load();
  stop = true;
  userThread.join();
  adminThread.join();
  state.counters["user_login_median_ms"] = user.Median();
  state.counters["user_login_p90_ms"] = user.Quantile(0.9);
  state.counters["user_logins"] = double(user.Count());
  state.counters["user_unanswered"] = user.Failed();
  state.counters["admin_login_median_ms"] = admin.Median();
  state.counters["admin_login_p90_ms"] = admin.Quantile(0.9);
  state.counters["admin_logins"] = double(admin.Count());
  state.counters["admin_unanswered"] = admin.Failed();
  state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
}

void BM_AbandonedLogins(benchmark::State& state) {
  constexpr int Threads = 8;
  const auto burst = std::chrono::seconds(state.range(0));
  const TRemoteMessage connect = servertest::ConnectMessage("bench-" + std::to_string(getpid()));
  const TRemoteMessage login = servertest::LoginMessage("ghost", "guess");
  for (auto _ : state) {
    TServer server(0);
    std::atomic<int> sent = 0;
    TLogSize before;
    TLogSize after;
    SampleLogins(state, server, [&] {
      before = LogSizeOf(server.Dir / "server.log");
      const auto end = std::chrono::steady_clock::now() + burst;
      std::vector<std::thread> threads;
      for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&] {
          while (std::chrono::steady_clock::now() < end) {
            if (servertest::SendAbandonedLogin(server.Port, connect, login, false)) ++sent;
          }
        });
      }
      for (std::thread& t : threads) t.join();
      after = LogSizeOf(server.Dir / "server.log");
    });
    state.counters["abandoned_logins"] = sent.load();
    state.counters["log_lines"] = double(after.Lines - before.Lines);
    state.counters["log_bytes"] = double(after.Bytes - before.Bytes);
  }
}
BENCHMARK(BM_AbandonedLogins)
    ->Arg(3)
    ->Arg(15)
    ->Arg(30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WrongPasswordFlood(benchmark::State& state) {
  const auto flood = std::chrono::seconds(30);
  const int connections = int(state.range(0));
  for (auto _ : state) {
    TServer server(0);
    std::atomic<int> refused = 0;
    SampleLogins(state, server, [&] {
      const auto end = std::chrono::steady_clock::now() + flood;
      std::vector<std::thread> threads;
      for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&, i] {
          int n = 0;
          while (std::chrono::steady_clock::now() < end) {
            try {
              TRemoteSettings s = At(server.Port);
              s.Timeout = 60;
              TRemoteSession session(s);
              session.Connect();
              while (std::chrono::steady_clock::now() < end) {
                const std::string user = "ghost" + std::to_string(i) + "-" + std::to_string(++n);
                if (session.TryLogin(user, "guess") == 11287) ++refused;
              }
            } catch (const std::exception&) {
              // closed for taking too long to log in: connects again
            }
          }
        });
      }
      for (std::thread& t : threads) t.join();
    });
    state.counters["wrong_logins_refused"] = refused.load();
  }
}
BENCHMARK(BM_WrongPasswordFlood)
    ->Arg(FloodConnections)
    ->Arg(2 * FloodConnections)
    ->Arg(4 * FloodConnections)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Connects the session, logs the reader in, opens "Sales" and asks `count` times for a new
// object through `create`: how many were refused.
int MakeObjects(TRemoteSession& session, int count,
                const std::function<void(TRemoteSession&, uint32_t)>& create) {
  session.Connect();
  if (session.TryLogin("reader", "reader-pw") != 0) throw std::runtime_error("no login");
  const uint32_t db = session.OpenDatabase("Sales", false);
  int refused = 0;
  for (int i = 0; i < count; ++i) {
    try {
      create(session, db);
    } catch (const ETabraEngineError&) {
      ++refused;
    }
  }
  return refused;
}

void BM_SessionObjects(benchmark::State& state) {
  constexpr int Cursors = 100000;
  constexpr int Statements = 30000;
  for (auto _ : state) {
    TServer server;
    state.counters["start_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    auto make = [&](int count, const std::function<void(TRemoteSession&, uint32_t)>& create) {
      TRemoteSession session(At(server.Port));
      const int refused = MakeObjects(session, count, create);
      // The session is left without a logout, as a client that was killed leaves it: it stays
      // for a reconnect with all it holds.
      session.Disconnect();
      return refused;
    };
    const auto started = std::chrono::steady_clock::now();
    const int cursorsRefused = make(Cursors, [](TRemoteSession& session, uint32_t db) {
      TRemoteSession::TRequest r = session.Begin(REQUEST_CREATECURSOR);
      r.Message().WriteValue<uint32_t>(db);
      r.Exchange();
    });
    state.counters["cursors_seconds"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["cursors_made"] = Cursors - cursorsRefused;
    state.counters["cursors_refused"] = cursorsRefused;
    state.counters["after_cursors_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    const int statementsRefused = make(Statements, [](TRemoteSession& session, uint32_t db) {
      (void)servertest::CreateStatement(session, db);
    });
    state.counters["statements_made"] = Statements - statementsRefused;
    state.counters["statements_refused"] = statementsRefused;
    state.counters["after_statements_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
  }
}
BENCHMARK(BM_SessionObjects)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The statements the memory benchmarks make, by kind (BM_StatementFootprint).
constexpr int ItemRows = 300;
constexpr size_t LongStatementBytes = 64 * 1024;

// "SELECT Id FROM items WHERE Id IN (1, 2, ...)" of LongStatementBytes.
std::string LongInStatement() {
  std::string sql = "SELECT Id FROM items WHERE Id IN (1";
  for (int i = 2;; ++i) {
    const std::string item = ", " + std::to_string(i);
    if (sql.size() + item.size() + 1 > LongStatementBytes) break;
    sql += item;
  }
  return sql + ")";
}

struct TStatementKindCase {
  const char* Sql;  // nil: the long IN statement; "": none (an empty statement)
  bool Run;
  int ServerCount;
};
const TStatementKindCase StatementKinds[] = {
    {"", false, 4096},
    {"SELECT Id FROM items", false, 4096},
    {nullptr, false, 1000},
    {"SELECT * FROM items ORDER BY Name DESC", true, 4096},
};

// The items table in `directory`: ItemRows rows whose names sort apart from their ids.
void MakeItems(const std::string& directory) {
  std::filesystem::create_directories(directory);
  TTabraDatabase db;
  db.SetDatabaseName("BenchItems");
  db.SetDirectory(directory);
  db.Open();
  std::string sql =
      "CREATE TABLE items (Id INTEGER, Name VARCHAR(30), Amount FLOAT, PRIMARY KEY (Id));";
  for (int i = 1; i <= ItemRows; ++i) {
    sql += "INSERT INTO items (Id, Name, Amount) VALUES (" + std::to_string(i) + ", 'item" +
           std::to_string(1000 + (i * 7) % ItemRows) + "', " + std::to_string(i * 3) + ");";
  }
  sql.pop_back();
  TTabraQuery q;
  q.SetDatabaseName("BenchItems");
  q.SetSQLText(sql);
  q.ExecSQL();
  db.Close();
}

int64_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return int64_t(m.uordblks + m.hblkhd);
}

void BM_StatementFootprint(benchmark::State& state) {
  const TStatementKindCase& kind = StatementKinds[state.range(0)];
  const std::string text = kind.Sql != nullptr ? kind.Sql : LongInStatement();
  const int count = kind.Sql != nullptr ? 1000 : 200;
  for (auto _ : state) {
    DefaultEngine().SetActive(true);
    bench::TBenchDatabase engine;
    MakeItems(engine.Path());
    TDirectoryStatementDatabase files(engine.Db());
    std::vector<std::unique_ptr<TQueryStatement>> statements;
    statements.reserve(size_t(count));
    const int64_t before = HeapInUse();
    for (int i = 0; i < count; ++i) {
      auto statement = std::make_unique<TQueryStatement>(&files);
      statement->SetTableResolver(&files);
      if (!text.empty()) statement->Prepare(text);
      if (kind.Run) statement->Execute();
      statements.push_back(std::move(statement));
    }
    state.counters["bytes_per_statement"] = double(HeapInUse() - before) / count;
    state.counters["text_bytes"] = double(text.size());
  }
}
BENCHMARK(BM_StatementFootprint)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Makes `count` statements of the kind in a new session of the reader (each prepared, and run
// as the kind says); the session stays until `session` goes. How many were refused.
int MakeStatements(TRemoteSession& session, const TStatementKindCase& kind,
                   const std::string& text, int count) {
  return MakeObjects(session, count, [&](TRemoteSession& on, uint32_t db) {
    const uint32_t statement = servertest::CreateStatement(on, db);
    if (text.empty()) return;
    {
      TRemoteSession::TRequest r = on.Begin(REQUEST_PREPARESTMT);
      servertest::WritePrepare(r.Message(), statement, text);
      r.Exchange();
    }
    if (kind.Run) {
      TRemoteSession::TRequest r = on.Begin(REQUEST_EXECUTESTMT);
      servertest::WriteExecute(r.Message(), statement);
      r.Exchange();
    }
  });
}

void BM_SessionStatements(benchmark::State& state) {
  const TStatementKindCase& kind = StatementKinds[state.range(0)];
  const std::string text = kind.Sql != nullptr ? kind.Sql : LongInStatement();
  // With 1, the session's memory limit lifted (1 TB): what the statements themselves cost.
  std::vector<std::string> settings;
  if (state.range(1) != 0) settings.push_back("SessionMemoryLimit=1073741824");
  for (auto _ : state) {
    TServer server(3600, settings);
    MakeItems(server.Dir / "sales");
    state.counters["start_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    TRemoteSession session(At(server.Port));
    const int refused = MakeStatements(session, kind, text, kind.ServerCount);
    state.counters["made"] = kind.ServerCount - refused;
    state.counters["refused"] = refused;
    state.counters["after_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
  }
}
BENCHMARK(BM_SessionStatements)
    ->Args({2, 0})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({2, 1})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EmptyStatementSessions(benchmark::State& state) {
  const int sessions = int(state.range(0));
  for (auto _ : state) {
    TServer server;
    MakeItems(server.Dir / "sales");
    state.counters["start_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    std::vector<std::unique_ptr<TRemoteSession>> open;
    int refused = 0;
    for (int i = 0; i < sessions; ++i) {
      open.push_back(std::make_unique<TRemoteSession>(At(server.Port)));
      refused += MakeStatements(*open.back(), StatementKinds[0], "", 4096);
    }
    state.counters["made"] = sessions * 4096 - refused;
    state.counters["refused"] = refused;
    state.counters["after_rss_mib"] = Mib(server.Program->StatusKb("VmRSS"));
    state.counters["peak_rss_mib"] = Mib(server.Program->StatusKb("VmHWM"));
  }
}
BENCHMARK(BM_EmptyStatementSessions)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A connection from the loopback address `address` (host order) to the port, or -1.
int OpenFromAddress(uint32_t address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(address);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection from 127.0.0.<2 + i % 20> to the port, or -1.
int OpenFrom(int i, int port) {
  return OpenFromAddress(INADDR_LOOPBACK + 1 + uint32_t(i % 20), port);
}

void BM_TricklingConnections(benchmark::State& state) {
  constexpr int Connections = 1000;
  constexpr auto Every = std::chrono::seconds(2);
  constexpr auto Length = std::chrono::seconds(70);
  const bool reopen = state.range(0) != 0;
  // A connect request as long as a connection without a login may send: it never ends here.
  TRemoteMessage request;
  request.WriteValue<int64_t>(RemoteEngineVersion);
  request.WriteFlag(false);
  request.WriteText("trickle");
  request.WriteValue<uint32_t>(0);
  request.WriteParam(std::string(900, 'x'));
  request.Pack(REQUEST_CONNECTPARAMS, 0, RemoteEngineVersion, nullptr);
  const std::vector<uint8_t>& bytes = request.Bytes();
  for (auto _ : state) {
    TServer server(0);
    int64_t peakThreads = 0;
    int open = 0;
    int closedByServer = 0;
    SampleLogins(state, server, [&] {
      std::vector<int> fds(Connections, -1);
      std::vector<size_t> sent(Connections, 0);
      for (int i = 0; i < Connections; ++i) fds[size_t(i)] = OpenFrom(i, server.Port);
      const auto end = std::chrono::steady_clock::now() + Length;
      auto next = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() < end) {
        if (std::chrono::steady_clock::now() >= next) {
          next += Every;
          for (int i = 0; i < Connections; ++i) {
            int& fd = fds[size_t(i)];
            if (fd < 0) continue;
            (void)::send(fd, &bytes[sent[size_t(i)]++ % bytes.size()], 1, MSG_NOSIGNAL);
          }
          peakThreads = std::max(peakThreads, server.Program->StatusKb("Threads"));
        }
        // Until the next byte is due: closes by the server.
        std::vector<pollfd> polls;
        std::vector<int> which;
        for (int i = 0; i < Connections; ++i) {
          if (fds[size_t(i)] < 0) continue;
          polls.push_back({fds[size_t(i)], POLLIN, 0});
          which.push_back(i);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            next - std::chrono::steady_clock::now());
        if (::poll(polls.data(), polls.size(), int(std::max<int64_t>(wait.count(), 0))) <= 0) {
          continue;
        }
        for (size_t k = 0; k < polls.size(); ++k) {
          if (polls[k].revents == 0) continue;
          const int i = which[k];
          ::close(fds[size_t(i)]);
          fds[size_t(i)] = reopen ? OpenFrom(i, server.Port) : -1;
          sent[size_t(i)] = 0;
          ++closedByServer;
        }
      }
      open = int(std::count_if(fds.begin(), fds.end(), [](int fd) { return fd >= 0; }));
      state.counters["server_threads_at_end"] = double(server.Program->StatusKb("Threads"));
      for (int fd : fds) {
        if (fd >= 0) ::close(fd);
      }
    });
    state.counters["open_at_end"] = open;
    state.counters["closed_by_server"] = closedByServer;
    state.counters["peak_server_threads"] = double(peakThreads);
  }
}
BENCHMARK(BM_TricklingConnections)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A real user's logins from 127.0.0.1, one begun every 200 ms (or as the last one ends), each on
// a new connection, until `stop`: how many were tried, how many did not get in within 10 s, and
// the times of those that did (ms).
struct TPacedLogins {
  int Tried = 0;
  int Failed = 0;
  std::vector<double> Times;
  void Run(int port, const std::atomic<bool>& stop) {
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
      std::this_thread::sleep_until(next);
      next += std::chrono::milliseconds(200);
      TRemoteSettings s = At(port);
      s.Timeout = 10;
      bool in = false;
      const auto start = std::chrono::steady_clock::now();
      try {
        TRemoteSession session(s);
        session.Connect();
        in = session.TryLogin("bob", "bob-pw") == 0;
      } catch (const std::exception&) {
      }
      ++Tried;
      if (!in) ++Failed;
      if (in) {
        Times.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start)
                            .count());
      }
      next = std::max(next, std::chrono::steady_clock::now());
    }
  }
};

// What a flooding connection sends first.
enum class TFloodRequest { None = 0, Connect = 1, GuessedReconnect = 2 };

// Floods the server for 15 s from `threads` threads, each connection from the address
// `addressOf(n)` gives for its number, sending `request` and reading its answer, keeping the
// last 512 connections of each thread open; a real user logs in meanwhile (TPacedLogins).
void Flood(benchmark::State& state, int threads, TFloodRequest request,
           const std::function<uint32_t(uint32_t)>& addressOf) {
  const TRemoteMessage connect = servertest::ConnectMessage("flood");
  for (auto _ : state) {
    // The server's own time to log in and the configuration's default connection limit.
    TServer server(0, {}, TConfigSettings().ConnectionLimit);
    std::atomic<uint32_t> next = 0;
    std::atomic<int> opened = 0;
    std::atomic<int> answered = 0;
    std::atomic<bool> stop = false;
    TPacedLogins real;
    const TLogSize before = LogSizeOf(server.Dir / "server.log");
    const auto started = std::chrono::steady_clock::now();
    std::thread realThread([&] { real.Run(server.Port, stop); });
    std::vector<std::thread> flood;
    for (int t = 0; t < threads; ++t) {
      flood.emplace_back([&] {
        std::deque<int> kept;
        while (!stop) {
          const uint32_t n = next++;
          const int fd = OpenFromAddress(addressOf(n), server.Port);
          if (fd < 0) continue;
          ++opened;
          if (request != TFloodRequest::None) {
            TRemoteMessage m = connect;
            if (request == TFloodRequest::GuessedReconnect) {
              m.Reset();
              m.WriteValue<int64_t>(RemoteEngineVersion);
              m.WriteValue<uint32_t>(n * 2654435761u);
              m.WriteFlag(false);
              m.WriteText("flood");
              m.WriteValue<uint32_t>(0);
              m.Pack(REQUEST_RECONNECT, 0, RemoteEngineVersion, nullptr);
            }
            (void)::send(fd, m.Bytes().data(), m.Bytes().size(), MSG_NOSIGNAL);
            pollfd p{fd, POLLIN, 0};
            uint8_t reply[256];
            if (::poll(&p, 1, 5000) == 1 && ::recv(fd, reply, sizeof reply, 0) > 0) ++answered;
          }
          kept.push_back(fd);
          if (kept.size() > 512) {
            ::close(kept.front());
            kept.pop_front();
          }
        }
        for (int fd : kept) ::close(fd);
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(15));
    stop = true;
    for (std::thread& t : flood) t.join();
    realThread.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const TLogSize after = LogSizeOf(server.Dir / "server.log");
    state.counters["real_logins"] = real.Tried;
    state.counters["real_failed"] = real.Failed;
    state.counters["real_login_median_ms"] = QuantileOf(real.Times, 0.5);
    state.counters["real_login_p90_ms"] = QuantileOf(real.Times, 0.9);
    state.counters["flood_connections"] = opened.load();
    state.counters["flood_answered"] = answered.load();
    state.counters["flood_per_s"] = double(opened.load()) / seconds;
    state.counters["log_lines"] = double(after.Lines - before.Lines);
    state.counters["log_bytes"] = double(after.Bytes - before.Bytes);
  }
}

void BM_OneAddressFlood(benchmark::State& state) {
  Flood(state, int(state.range(0)), TFloodRequest::Connect,
        [](uint32_t) { return INADDR_LOOPBACK + 1; });
}
BENCHMARK(BM_OneAddressFlood)
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ManyAddressFlood(benchmark::State& state) {
  // 127.1.0.0 and on: never the real user's 127.0.0.1.
  Flood(state, 8, TFloodRequest(state.range(0)),
        [](uint32_t n) { return (127u << 24) + (1u << 16) + n % (254u << 16); });
}
BENCHMARK(BM_ManyAddressFlood)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tb
