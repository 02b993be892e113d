// The server program's bounds on what one client may make it hold, with real server processes
// and this test process as the client over 127.0.0.1 (and other loopback addresses): the cursors
// and statements of a session, and connections that have not logged in (their time to log in,
// however they send, and their number per address and in all, which floods of them from one
// address or many do not turn against the real clients of other addresses). Every wait is for
// an event: a reply, a closed connection, a log line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/remote/remotemessage.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/tcpsocket.h"
#include "engine/sql/testing/longstatement.h"
#include "server/basethread.h"
#include "server/dataserver.h"
#include "server/testing/abandonedlogin.h"
#include "server/testing/servertest_util.h"
#include "server/testing/statementwire.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Bounds the waits for a log line against a hang only.
constexpr int LogPolls = 6000;

class ServerBoundsTest : public TServerFixture {
protected:
  // Waits until the server's log holds `text` (false when it never came).
  bool WaitForLog(const std::string& text) {
    for (int i = 0; i < LogPolls; ++i) {
      if (ReadTextFile(LogFile()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // A session of the reader (the read right only), logged in, with "Sales" opened (`db`).
  std::unique_ptr<TRemoteSession> Reader(uint32_t& db) {
    TRemoteSettings settings;
    settings.Port = port_;
    settings.Timeout = 120;
    auto session = std::make_unique<TRemoteSession>(settings);
    session->Connect();
    EXPECT_EQ(session->TryLogin("reader", "reader-pw"), 0);
    db = session->OpenDatabase("Sales", false);
    return session;
  }
  // Users log in at once, each its own client process from 127.0.0.1, as an office behind one
  // address does at the start of a day: every one logs in and reads the server's name. The
  // processes are started first and then released together; the seconds from the release to
  // the last login are printed (a figure, not a check).
  void ExpectABurstOfLoginsAllGetIn(int users) {
    std::vector<std::unique_ptr<TChildProcess>> clients;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < users; ++i) {
      clients.push_back(StartClient({"wait", "verbose", "connect", "login=clerk:clerk-pw",
                                     "servername"}));
    }
    const auto released = std::chrono::steady_clock::now();
    for (auto& client : clients) client->WriteLine("go");
    int in = 0;
    for (int i = 0; i < users; ++i) {
      const auto out = clients[size_t(i)]->ReadAll(120000);
      EXPECT_EQ(clients[size_t(i)]->Wait(60000), 0) << i;
      ASSERT_EQ(out.size(), 4u) << i;
      EXPECT_EQ(out[1].rfind("connect 0", 0), 0u) << i << ": " << out[1];
      EXPECT_EQ(out[2], "login 0") << i;
      EXPECT_EQ(out[3], "servername 0 ZIZADE") << i;
      if (out[2] == "login 0") ++in;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
    const double starting = std::chrono::duration<double>(released - started).count();
    std::printf("%d of %d logged in; the last within %.1f s of the release (%.1f s to start the "
                "processes before it)\n",
                in, users, seconds, starting);
    RecordProperty("last_login_seconds", std::to_string(seconds));
    // Nothing of the users' address was refused or closed for its time.
    std::istringstream lines(ReadTextFile(LogFile()));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("address=127.0.0.1 ") == std::string::npos &&
          !line.ends_with("address=127.0.0.1")) {
        continue;
      }
      EXPECT_THAT(line, Not(HasSubstr(SPendingAddressFull)));
      EXPECT_THAT(line, Not(HasSubstr(SNoLoginInTime)));
    }
  }
  // A user of the production password cost (as the server makes its own), who may be logged in
  // `limit` times at once.
  void AddClerk(int limit) {
    SetPasswordHashCost(ProductionPasswordHashCost());
    EditConfiguration([&](TConfiguration& c) {
      ASSERT_TRUE(c.AddUser("clerk", "clerk-pw", "", false, uint16_t(limit)));
    });
    SetPasswordHashCost(CheapestPasswordHashCost());
  }

  // A connection to the main port that has sent nothing.
  std::unique_ptr<TTcpSocket> Open() {
    auto socket = std::make_unique<TTcpSocket>();
    EXPECT_TRUE(socket->Connect("127.0.0.1", port_, 10000));
    return socket;
  }
  // The same from the loopback address `from`.
  std::unique_ptr<TTcpSocket> OpenFrom(const std::string& from) {
    auto socket = ConnectFrom(from, port_);
    EXPECT_NE(socket, nullptr) << from;
    return socket;
  }
  // Sends a connect on the connection: the reply's code, or -1 when the server closed it.
  static int ConnectOn(TTcpSocket& socket) {
    const TRemoteMessage connect = ConnectMessage("bounds");
    if (!socket.SendAll(connect.Bytes().data(), connect.Bytes().size())) return -1;
    TRemoteMessage reply;
    if (reply.Receive(socket, 120000, DefaultMaxMessageSize) != 1) return -1;
    reply.Unpack(nullptr, DefaultMaxMessageSize);
    return int(reply.Code());
  }
  // Whether the server closed the connection (its end of the stream arrives; a server sends
  // nothing unasked on a connection that has not connected). The bound guards against a hang.
  static bool ClosedByServer(TTcpSocket& socket) {
    if (!socket.WaitReadable(120000)) return false;
    uint8_t byte = 0;
    return socket.Receive(&byte, 1) <= 0;
  }
};

TEST_F(ServerBoundsTest, ASessionAtItsBoundOfCursorsAndStatementsIsRefusedAndTheLogToldOnce) {
  constexpr int Limit = 6;
  ASSERT_NE(StartServer({"SessionObjectLimit=" + std::to_string(Limit)}), 0);
  // A user with the read right only may create them as well as any other.
  uint32_t db = 0;
  const auto reader = Reader(db);
  TRemoteSession& session = *reader;
  auto newCursor = [&] {
    TRemoteSession::TRequest r = session.Begin(REQUEST_CREATECURSOR);
    r.Message().WriteValue<uint32_t>(db);
    return r.Exchange().ReadValue<uint32_t>();
  };
  auto freeCursor = [&](uint32_t cursor) {
    TRemoteSession::TRequest r = session.Begin(REQUEST_FREECURSOR);
    r.Message().WriteValue<uint32_t>(cursor);
    r.Exchange();
  };
  // Half cursors, half statements, one of them with its result.
  std::vector<uint32_t> cursors;
  for (int i = 0; i < Limit / 2; ++i) cursors.push_back(newCursor());
  std::vector<uint32_t> statements;
  for (int i = 0; i < Limit - Limit / 2; ++i) statements.push_back(CreateStatement(session, db));
  {
    TRemoteSession::TRequest r = session.Begin(REQUEST_PREPARESTMT);
    WritePrepare(r.Message(), statements[0], "SELECT Id FROM items");
    r.Exchange();
  }
  {
    TRemoteSession::TRequest r = session.Begin(REQUEST_EXECUTESTMT);
    WriteExecute(r.Message(), statements[0]);
    r.Exchange();
  }
  constexpr int Refusals = 20;
  for (int i = 0; i < Refusals / 2; ++i) {
    EXPECT_EQ(CodeOf([&] { newCursor(); }), TABRA_REMOTESESSIONOBJECTS) << i;
    EXPECT_EQ(CodeOf([&] { CreateStatement(session, db); }), TABRA_REMOTESESSIONOBJECTS) << i;
  }
  // The refusal names the bound and the way out of it, not a want of memory.
  try {
    newCursor();
    ADD_FAILURE() << "not refused";
  } catch (const ETabraEngineError& e) {
    EXPECT_STREQ(e.what(), ("TABRA Engine Error # 11274 The session holds as many cursors and "
                            "statements as it may (" + std::to_string(Limit) +
                            "): free some before opening more").c_str());
  }
  // The session works on, and what it gives back it may make again.
  EXPECT_EQ(session.GetServerNameText(), "ZIZADE");
  freeCursor(cursors.back());
  cursors.back() = newCursor();
  EXPECT_EQ(CodeOf([&] { newCursor(); }), TABRA_REMOTESESSIONOBJECTS);
  // Its objects count while it waits for a reconnect, and after it.
  session.Disconnect();
  session.Reconnect();
  EXPECT_EQ(CodeOf([&] { CreateStatement(session, db); }), TABRA_REMOTESESSIONOBJECTS);
  // The refusals were logged together, not one entry each (the entries' interval is a minute;
  // only a machine that took that long per refusal would write more of them).
  ASSERT_TRUE(WaitForLog(SSessionObjectLimit));
  const std::string log = ReadTextFile(LogFile());
  EXPECT_THAT(log, HasSubstr(std::string(SSessionObjectLimit) + " (" + std::to_string(Limit) +
                             "); 1 refused since the last entry"));
  EXPECT_GE(Occurrences(log, SSessionObjectLimit), 1u);
  EXPECT_LT(Occurrences(log, SSessionObjectLimit), size_t(Refusals));
  EXPECT_THAT(log, Not(HasSubstr("# 11274")));
  // Another session of the same user has room of its own.
  uint32_t otherDb = 0;
  const auto other = Reader(otherDb);
  EXPECT_NE(CreateStatement(*other, otherDb), 0u);
}

TEST_F(ServerBoundsTest, ASessionBeyondItsMemoryLimitIsRefusedWithTheLimitNamedAndGoesOnOnceItFreesStatements) {
  // A limit of its own, far below the default: the figure is the setting's.
  constexpr int64_t LimitKb = 12288;
  ASSERT_NE(StartServer({"SessionMemoryLimit=" + std::to_string(LimitKb)}), 0);
  uint32_t db = 0;
  const auto reader = Reader(db);
  TRemoteSession& session = *reader;
  const std::string sql = sqlexectest::LongInStatement();
  // The text, the error it raised (0: prepared).
  auto prepare = [&](TRemoteSession& on, uint32_t statement, const std::string& text) {
    try {
      TRemoteSession::TRequest r = on.Begin(REQUEST_PREPARESTMT);
      WritePrepare(r.Message(), statement, text);
      r.Exchange();
      return std::string();
    } catch (const ETabraEngineError& e) {
      return std::to_string(e.ErrorCode()) + " " + e.ContextMessage() + " | " + e.what();
    }
  };
  const std::string refusal = std::to_string(TABRA_REMOTESESSIONMEMORY) + " " +
                              std::to_string(LimitKb) +
                              " | TABRA Engine Error # 11275 The session's memory limit of " +
                              std::to_string(LimitKb) + " KB would be exceeded";
  // Statements of a read-only user, each prepared with 64 KB of text, until one is refused.
  std::vector<uint32_t> prepared;
  uint32_t refused = 0;
  for (int i = 0; i < 64 && refused == 0; ++i) {
    const uint32_t statement = CreateStatement(session, db);
    const std::string outcome = prepare(session, statement, sql);
    if (outcome.empty()) prepared.push_back(statement);
    else if (outcome == refusal) refused = statement;
    else FAIL() << outcome;
  }
  ASSERT_NE(refused, 0u) << "never refused";
  ASSERT_GE(prepared.size(), 1u);
  // Refused again while nothing was freed: the refused statement holds no text.
  EXPECT_EQ(prepare(session, refused, sql), refusal);
  // The session works on; a statement freed makes room for the refused one.
  EXPECT_EQ(session.GetServerNameText(), "ZIZADE");
  {
    TRemoteSession::TRequest r = session.Begin(REQUEST_FREESTMT);
    r.Message().WriteValue<uint32_t>(prepared.back());
    r.Exchange();
  }
  EXPECT_EQ(prepare(session, refused, sql), "");
  {
    TRemoteSession::TRequest r = session.Begin(REQUEST_EXECUTESTMT);
    WriteExecute(r.Message(), refused);
    r.Exchange();
  }
  // Another session of the same user is unharmed: it has room of its own.
  uint32_t otherDb = 0;
  const auto other = Reader(otherDb);
  EXPECT_EQ(prepare(*other, CreateStatement(*other, otherDb), sql), "");
  // The log names the bound, not an engine error per refusal.
  ASSERT_TRUE(WaitForLog(SSessionMemoryLimit));
  const std::string log = ReadTextFile(LogFile());
  EXPECT_THAT(log, HasSubstr(std::string(SSessionMemoryLimit) + " (" + std::to_string(LimitKb) +
                             " KB); 1 refused since the last entry"));
  EXPECT_THAT(log, Not(HasSubstr("# 11275")));
}

TEST_F(ServerBoundsTest, AConnectionTricklingItsFirstRequestIsClosedAtTheLoginDeadlineWhileARealLoginIsAnswered) {
  ASSERT_NE(StartServer({"LoginTimeout=2"}), 0);
  // A connect request as long as a connection without a login may send, a byte at a time, a
  // byte every 100 ms: ninety seconds of bytes, each of which the old wait took for a sign of
  // life, far beyond the time to log in.
  TRemoteMessage slow;
  slow.WriteValue<int64_t>(RemoteEngineVersion);
  slow.WriteFlag(false);
  slow.WriteText("trickle");
  slow.WriteValue<uint32_t>(0);
  slow.WriteParam(std::string(850, 'x'));
  slow.Pack(REQUEST_CONNECTPARAMS, 0, RemoteEngineVersion, nullptr);
  const std::vector<uint8_t> bytes = slow.Bytes();
  ASSERT_LE(bytes.size(), PreLoginMaxMessageSize);
  constexpr int Tricklers = 6;
  std::atomic<int> started = 0;
  std::vector<size_t> sent(Tricklers, 0);
  std::vector<int> closed(Tricklers, 0);
  std::vector<std::thread> tricklers;
  for (int t = 0; t < Tricklers; ++t) {
    tricklers.emplace_back([&, t] {
      TTcpSocket socket;
      if (!socket.Connect("127.0.0.1", port_, 10000)) return;
      while (sent[size_t(t)] < bytes.size()) {
        if (!socket.SendAll(&bytes[sent[size_t(t)]], 1)) {
          closed[size_t(t)] = 1;  // reset by the server
          break;
        }
        if (++sent[size_t(t)] == 2) ++started;
        // The pause between two bytes is a wait for the server's close.
        if (socket.WaitReadable(100)) {
          uint8_t byte = 0;
          closed[size_t(t)] = socket.Receive(&byte, 1) <= 0 ? 1 : 0;
          break;
        }
      }
      if (sent[size_t(t)] < 2) ++started;
    });
  }
  while (started < Tricklers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A real client logs in meanwhile.
  const auto out = Probe({"connect", "login=bob:bob-pw", "servername"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[2], "servername 0 ZIZADE");
  for (std::thread& t : tricklers) t.join();
  for (int t = 0; t < Tricklers; ++t) {
    EXPECT_EQ(closed[size_t(t)], 1) << t;
    EXPECT_LT(sent[size_t(t)], bytes.size()) << t << ": the whole request went out";
  }
  EXPECT_TRUE(WaitForLog(SNoLoginInTime));
}

TEST_F(ServerBoundsTest, ANewConnectionBeyondItsAddressesBoundOfConnectionsWaitingToLogInIsRefusedAtOnceAndToldWhy) {
  // The bound of an address is never below the logins the server still admits: two of them.
  EditConfiguration([](TConfiguration& c) {
    TConfigSettings s = c.GetSettings();
    s.ConnectionLimit = 2;
    c.ModifySettings(s);
  });
  // No connection here runs out of its time to log in: only the bound closes one.
  ASSERT_NE(StartServer({"PendingLoginAddressLimit=2", "LoginTimeout=3600"}), 0);
  auto first = Open();
  auto second = Open();
  auto third = Open();
  // The refusal answers the connect request the client sends first, then the connection closes.
  EXPECT_EQ(ConnectOn(*third), TABRA_REMOTEMAXCONNECT);
  EXPECT_TRUE(ClosedByServer(*third));
  ASSERT_TRUE(WaitForLog(std::string(SPendingAddressFull) + " (1 since the last entry)"));
  // A client process is told why, not that its connection was lost.
  const auto refused = Probe({"verbose", "connect"});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0],
            "connect 11282 msg=TABRA Engine Error # 11282 A connection to the database server at "
            "'127.0.0.1' cannot be established, the server refused it because too many "
            "connections from this address are waiting to log in");
  // The two that were there are served.
  EXPECT_EQ(ConnectOn(*first), 0);
  EXPECT_EQ(ConnectOn(*second), 0);
  // One of them gone, its place is free for a real client, which logs in.
  second->Close();
  std::vector<std::string> out;
  for (int i = 0; i < 600; ++i) {
    out = Probe({"connect", "login=bob:bob-pw"});
    if (out.size() == 2 && out[1] == "login 0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], "login 0");
}

TEST_F(ServerBoundsTest, ANewConnectionBeyondTheBoundOfAllWaitingToLogInClosesTheOldest) {
  ASSERT_NE(StartServer({"PendingLoginLimit=2", "LoginTimeout=3600"}), 0);
  auto oldest = Open();
  auto next = Open();
  auto newest = Open();
  EXPECT_TRUE(ClosedByServer(*oldest));
  ASSERT_TRUE(WaitForLog(SPendingDisplaced));
  EXPECT_EQ(ConnectOn(*newest), 0);
  // A real client, the newest in turn, logs in; a logged-in connection waits no more and is
  // closed for nobody.
  const auto out = Probe({"connect", "login=bob:bob-pw", "servername"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_TRUE(ClosedByServer(*next));
  TRemoteSettings settings;
  settings.Port = port_;
  settings.Timeout = 120;
  TRemoteSession in(settings);
  in.Connect();
  ASSERT_EQ(in.TryLogin("bob", "bob-pw"), 0);
  for (int i = 0; i < 3; ++i) {
    auto stranger = Open();
    EXPECT_EQ(ConnectOn(*stranger), 0);
  }
  EXPECT_EQ(in.GetServerNameText(), "ZIZADE");
}

TEST_F(ServerBoundsTest,
       AFloodFromOneAddressClosesItsOwnConnectionsAndNeverAWaitingClientOfAnother) {
  constexpr int Total = 4;
  EditConfiguration(
      [](TConfiguration& c) { ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 5)); });
  ASSERT_NE(StartServer({"PendingLoginLimit=" + std::to_string(Total), "LoginTimeout=3600"}), 0);
  // A real client has connected and not logged in yet: the oldest of those waiting.
  TRemoteSettings settings;
  settings.Port = port_;
  settings.Timeout = 120;
  TRemoteSession real(settings);
  real.Connect();
  // A stranger opens connections from another address, each connected and kept.
  constexpr int Flood = 12;
  std::vector<std::unique_ptr<TTcpSocket>> flood;
  for (int i = 0; i < Flood; ++i) {
    flood.push_back(OpenFrom("127.0.0.2"));
    ASSERT_NE(flood.back(), nullptr);
    EXPECT_EQ(ConnectOn(*flood.back()), 0) << i;
  }
  // Each beyond the bound closed the stranger's own oldest: all but the last three of its own.
  for (int i = 0; i < Flood - (Total - 1); ++i) EXPECT_TRUE(ClosedByServer(*flood[size_t(i)])) << i;
  ASSERT_TRUE(WaitForLog(std::string(SPendingDisplaced) +
                         " (1 since the last entry) address=127.0.0.2"));
  // Each closed one says it was cut, and left no session: the real client and the last three
  // of the stranger's are the connected ones.
  ASSERT_TRUE(WaitForLog(std::string("Connection closed") + SClosedForRoom + " address=127.0.0.2"));
  const auto admin =
      Admin({"connect", "login=root:root-pw", "untilconnected=" + std::to_string(Total)});
  EXPECT_EQ(admin.back(), "untilconnected 0 " + std::to_string(Total));
  // The real client's connection is still there, and logs in.
  EXPECT_EQ(real.TryLogin("bob", "bob-pw"), 0);
  EXPECT_EQ(real.GetServerNameText(), "ZIZADE");
  // On the connection it made first: it was never closed under it.
  const std::string log = ReadTextFile(LogFile());
  EXPECT_EQ(Occurrences(log, "Connection accepted address=127.0.0.1 "), 1u);
  EXPECT_THAT(log, Not(HasSubstr("Re-connection")));
}

TEST_F(ServerBoundsTest, ALoginBeingCheckedIsNotClosedWhileConnectionsFromManyAddressesArrive) {
  ASSERT_NE(StartServer({"PendingLoginLimit=2", "LoginTimeout=3600"}), 0);
  // Wrong passwords of bob from this address earn its next login a delay of a second, spent in
  // its check (250 and 500 ms for the fifth and sixth of them).
  std::vector<std::string> wrong = {"connect"};
  for (int i = 0; i < 6; ++i) wrong.push_back("login=bob:wrong" + std::to_string(i));
  const auto refused = Probe(wrong);
  ASSERT_EQ(refused.size(), wrong.size());
  EXPECT_EQ(refused.back(), "login 11287");
  auto real = StartClient({"connect", "login=bob:bob-pw", "servername"});
  ASSERT_TRUE(WaitForLog("Login delayed 1000 ms after repeated failures of user [bob]"));
  // From here until its answer the login is being checked: connections from an address each,
  // every one connected and kept, arrive meanwhile and make room among themselves only.
  constexpr int Flood = 8;
  std::vector<std::unique_ptr<TTcpSocket>> flood;
  for (int i = 0; i < Flood; ++i) {
    flood.push_back(OpenFrom("127.0.1." + std::to_string(i + 1)));
    ASSERT_NE(flood.back(), nullptr);
    (void)ConnectOn(*flood.back());  // answered, or closed for a newer one already
  }
  const auto out = real->ReadAll(120000);
  EXPECT_EQ(real->Wait(60000), 0);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[2], "servername 0 ZIZADE");
  for (int i = 0; i + 2 < Flood; ++i) EXPECT_TRUE(ClosedByServer(*flood[size_t(i)])) << i;
  const std::string log = ReadTextFile(LogFile());
  EXPECT_THAT(log, HasSubstr(SPendingDisplaced));
  EXPECT_THAT(log, Not(HasSubstr(SLoginCut)));
  EXPECT_THAT(log, Not(HasSubstr(SLoginGoneWhileChecked)));
}

// The server's limit on logged-in connections (100) lets them all in; neither the bound on an
// address's connections waiting to log in nor the time to log in cuts them, while their logins
// wait their turns at the key derivations.
TEST_F(ServerBoundsTest, AHundredRealLoginsAtOnceFromOneAddressAllGetInAtDefaultSettings) {
  constexpr int Users = 100;
  AddClerk(Users);
  ASSERT_NE(StartServer(), 0);
  ExpectABurstOfLoginsAllGetIn(Users);
}

// The same burst while a stranger at another address keeps opening connections that never log
// in, as many as it is let: the stranger stays at its bound, and the burst all gets in.
TEST_F(ServerBoundsTest, AHundredRealLoginsAtOnceFromOneAddressAllGetInBesideAFloodFromAnother) {
  constexpr int Users = 100;
  AddClerk(Users);
  ASSERT_NE(StartServer(), 0);
  std::atomic<bool> done = false;
  std::atomic<int> refused = 0;
  std::atomic<int> opened = 0;
  std::thread flood([&] {
    std::vector<std::unique_ptr<TTcpSocket>> held;
    while (!done) {
      auto socket = ConnectFrom("127.0.0.2", port_);
      if (socket == nullptr) continue;
      ++opened;
      const TRemoteMessage connect = ConnectMessage("stranger");
      if (!socket->SendAll(connect.Bytes().data(), connect.Bytes().size())) continue;
      TRemoteMessage reply;
      if (reply.Receive(*socket, 120000, DefaultMaxMessageSize) != 1) continue;
      reply.Unpack(nullptr, DefaultMaxMessageSize);
      if (reply.Code() == TABRA_REMOTEMAXCONNECT) {
        ++refused;
        // At its bound: it tries again once one of its own was closed (its time to log in).
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      held.push_back(std::move(socket));
    }
  });
  // The stranger is at its bound before the burst comes.
  while (refused == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ExpectABurstOfLoginsAllGetIn(Users);
  done = true;
  flood.join();
  std::printf("the stranger opened %d connections, %d of them refused\n", opened.load(),
              refused.load());
  EXPECT_GT(refused.load(), 0);
}

// The time to log in ends with the login's arrival: the wait for its check after that is the
// server's (here the delay that earlier wrong passwords of the user from this address earned,
// two seconds, twice the time to log in), and the login is checked and answered.
TEST_F(ServerBoundsTest, ALoginThatArrivedInTimeIsCheckedHoweverLongItWaitsForItsTurn) {
  ASSERT_NE(StartServer({"LoginTimeout=1"}), 0);
  for (int i = 0; i < 7; ++i) {
    const auto refused = Probe({"connect", "login=bob:wrong" + std::to_string(i)});
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[1], "login 11287") << i;
  }
  const auto out = Probe({"connect", "login=bob:bob-pw", "servername"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[2], "servername 0 ZIZADE");
  // (The wrong passwords' connections, refused, ran out of their time afterwards.)
  const std::string log = ReadTextFile(LogFile());
  const size_t delayed = log.find("Login delayed 2000 ms after repeated failures of user [bob]");
  ASSERT_NE(delayed, std::string::npos);
  EXPECT_THAT(log.substr(delayed), Not(HasSubstr(SNoLoginInTime)));
}

// A client whose connection went before it logged in (cut while its login waited, say) has no
// session on the server to take up: it does not try (each try would be refused, and counted
// against its address as a guess is), it is told the connection was lost and connects afresh.
TEST_F(ServerBoundsTest, AClientThatLostItsConnectionBeforeLoggingInConnectsAfreshInsteadOfReconnecting) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "drop", "servername", "login=bob:bob-pw", "connect",
                          "login=bob:bob-pw", "servername"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[2], "servername 11276");
  EXPECT_EQ(out[3], "login 11276");
  EXPECT_EQ(out[4].rfind("connect 0", 0), 0u) << out[4];
  EXPECT_EQ(out[5], "login 0");
  EXPECT_EQ(out[6], "servername 0 ZIZADE");
  EXPECT_THAT(ReadTextFile(LogFile()), Not(HasSubstr("Re-connection")));
}

}  // namespace
}  // namespace servertest
}  // namespace tb
