// The server program against clients that do not play fair, with real client processes: the
// built-in administrator password opens nothing on either port but its own change, a user read
// and sent back keeps its password, wrong passwords of others and connections that never log in
// keep no real client out, an unknown user is refused with the same work as a known one, the shipped
// secrets are warned of at every start, a flood of logins takes the memory of a few key derivations
// only, logins whose clients have gone are not checked, and a connection that has not logged in
// may send nothing larger than a login.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/remote/remotemessage.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/tcpsocket.h"
#include "server/dataserver.h"
#include "server/passwordhash.h"
#include "server/testing/abandonedlogin.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ServerSecurityTest : public TServerFixture {
protected:
  // A client process left running with `steps`; its lines are read by the caller.
  std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& steps) {
    std::vector<std::string> args = {std::to_string(port_)};
    args.insert(args.end(), steps.begin(), steps.end());
    return std::make_unique<TChildProcess>(TB_REMOTEPROBE, args);
  }
};

TEST_F(ServerSecurityTest, AFreshServersAdministratorDoesNothingOnTheAdminPortButChangeItsPassword) {
  std::filesystem::remove(ConfigFile());
  ASSERT_NE(StartServer(), 0);
  const auto out = Admin({"connect", "login=Admin:QRTvelp", "adduser=eve:eve-pw",
                          "adddb=Evil:" + SalesDir(), "usertrip=Admin", "servername",
                          "changepw=Admin:N3w-secret", "adduser=eve:eve-pw"});
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[2], "login 0");
  EXPECT_EQ(out[3], "adduser 11287");
  EXPECT_EQ(out[4], "adddb 11287");
  EXPECT_EQ(out[5], "usertrip 11287");
  EXPECT_EQ(out[6], "servername 0 ZIZADE");
  EXPECT_EQ(out[7], "changepw 0");
  EXPECT_EQ(out[8], "adduser 0");
  // The new password is kept; the built-in one opens nothing any more.
  EXPECT_EQ(Admin({"connect", "login=Admin:QRTvelp"})[2], "login 11287");
  EXPECT_EQ(Probe({"connect", "login=eve:eve-pw"})[1], "login 0");
}

TEST_F(ServerSecurityTest, AUserReadAndSentBackKeepsItsPassword) {
  EditConfiguration([](TConfiguration& c) { ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 5)); });
  ASSERT_NE(StartServer(), 0);
  const auto out = Admin({"connect", "login=root:root-pw", "usertrip=bob"});
  EXPECT_EQ(out[3], "usertrip 0");
  const auto client = Probe({"connect", "login=bob:", "login=bob:bob-pw"});
  EXPECT_EQ(client[1], "login 11287");
  EXPECT_EQ(client[2], "login 0");
}

TEST_F(ServerSecurityTest, WrongPasswordsOfOthersLeaveARealLoginServedAndAreSlowedDown) {
  // The delays the guesses earn add up: on a busy machine an attacker's second guess can come
  // after the default time a connection gets to log in, and the server would close it. That limit
  // is not what this test is about, so it is set far above any delay.
  ASSERT_NE(StartServer({"LoginTimeout=3600"}), 0);
  std::vector<std::string> guesses = {"connect"};
  for (int i = 0; i < 2; ++i) guesses.push_back("login=reader:guess" + std::to_string(i));
  std::vector<std::unique_ptr<TChildProcess>> attackers;
  for (int i = 0; i < 16; ++i) attackers.push_back(Start(guesses));
  // The real client logs in and reads while the guesses go on.
  const auto started = std::chrono::steady_clock::now();
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "read=items::50"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("real_login_read_seconds", std::to_string(seconds));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[3], "read 0 " + LocalRead(""));
  for (auto& a : attackers) {
    const auto lines = a->ReadAll(120000);
    EXPECT_EQ(a->Wait(60000), 0);
    ASSERT_EQ(lines.size(), guesses.size());
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "login 11287");
  }
  // The guesses earned delays, and the user was not locked out by them.
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr("after repeated failures of user [reader]"));
  EXPECT_EQ(Probe({"connect", "login=reader:reader-pw"})[1], "login 0");
}

TEST_F(ServerSecurityTest, AConnectionThatDoesNotLogInInTimeIsClosed) {
  ASSERT_NE(StartServer({"LoginTimeout=1"}), 0);
  // The client tries to log in only once the server has said it closed the connection (the
  // bound is against a hang only).
  auto idle = Start({"connect", "wait", "login=bob:bob-pw"});
  const auto connected = idle->ReadLine(60000);
  ASSERT_TRUE(connected.has_value());
  EXPECT_EQ(connected->rfind("connect 0", 0), 0u) << *connected;
  for (int i = 0; i < 6000 && ReadTextFile(LogFile()).find(SNoLoginInTime) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr(SNoLoginInTime));
  idle->WriteLine("");
  const auto rest = idle->ReadAll(120000);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back().rfind("login", 0), 0u) << rest.back();
  EXPECT_NE(rest.back(), "login 0");
  // Once logged in, the idle time-out of the configuration holds instead.
  const auto busy = Probe({"connect", "login=bob:bob-pw", "sleep=2500", "servername"});
  EXPECT_EQ(busy[3], "servername 0 ZIZADE");
}

TEST_F(ServerSecurityTest, ConnectionsThatNeverLogInKeepNoSlotFromARealClient) {
  WriteConfiguration([](TConfigSettings& s) { s.ConnectionLimit = 4; });
  ASSERT_NE(StartServer(), 0);
  std::vector<std::unique_ptr<TChildProcess>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(Start({"connect", "wait"}));
    const auto line = idle.back()->ReadLine(60000);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->rfind("connect 0", 0), 0u) << *line;
  }
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "read=items::50"});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].rfind("connect 0", 0), 0u) << out[0];
  EXPECT_EQ(out[3], "read 0 " + LocalRead(""));
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr(SDisplacedBeforeLogin));
  for (auto& p : idle) p->WriteLine("");
}

TEST_F(ServerSecurityTest, EveryStartWarnsOfTheShippedSecretsStillInUse) {
  ASSERT_NE(StartServer(), 0);
  EXPECT_EQ(StopServer(), 0);
  const std::string shipped = ReadTextFile(LogFile());
  EXPECT_THAT(shipped, HasSubstr(SShippedEncryptionPassword));
  EXPECT_THAT(shipped, HasSubstr(SShippedConfigPassword));
  EXPECT_THAT(shipped, HasSubstr(SShippedAdminPassword));
  std::filesystem::remove(LogFile());
  EditConfiguration([](TConfiguration& c) { ASSERT_TRUE(c.SetPasswordOfUser("Admin", "0wn-pass")); });
  ASSERT_NE(StartServer({"EncryptionPassword=own-key-0f-this-site"}), 0);
  EXPECT_EQ(StopServer(), 0);
  const std::string own = ReadTextFile(LogFile());
  EXPECT_THAT(own, Not(HasSubstr(SShippedEncryptionPassword)));
  EXPECT_THAT(own, Not(HasSubstr(SShippedAdminPassword)));
}

TEST_F(ServerSecurityTest, RefusingAnUnknownUserRunsTheSameKeyDerivationAsRefusingAKnownOne) {
  // Through the server program: a wrong password of a known user and any password of an
  // unknown one are refused alike.
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:not-the-password", "login=ghost0:not-the-password"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], "login 11287");
  EXPECT_EQ(out[2], "login 11287");
  // The work behind each refusal, counted on the server's own configuration with its users
  // hashed as the server hashes them: exactly one key derivation each, with the cost parameters
  // every stored password is hashed with, so the time a refusal takes tells nothing about whether
  // the user exists.
  SetPasswordHashCost(ProductionPasswordHashCost());
  EditConfiguration([](TConfiguration& c) {
    for (const char* user : {"bob", "reader", "Admin"}) {
      ASSERT_TRUE(c.SetPasswordOfUser(user, std::string(user) + "-pw")) << user;
    }
  });
  std::vector<std::string> derived;
  ObservePasswordDerivations([&](std::string_view parameters) { derived.emplace_back(parameters); });
  struct TStopObserving {
    ~TStopObserving() { ObservePasswordDerivations({}); }
  } stop;
  const std::string usual = PasswordHashParameters(HashPassword("any password"));
  ASSERT_TRUE(derived.empty()) << "hashing is not checking";
  ASSERT_FALSE(usual.empty());
  EditConfiguration([&](TConfiguration& c) {
    const std::vector<std::string> users = {"bob", "reader", "Admin", "ghost0", "GHOST1", "ghost-" + std::string(40, 'x')};
    for (const std::string& user : users) {
      derived.clear();
      EXPECT_EQ(c.CheckLogin(user, "not-the-password"), TLoginResult::Rejected) << user;
      EXPECT_EQ(derived, std::vector<std::string>{usual}) << user;
    }
  });
}

TEST_F(ServerSecurityTest, ALoginFloodTakesTheMemoryOfAFewKeyDerivationsAndARealUserStillLogsIn) {
  // Each refusal of these unknown users runs a key derivation at the production cost (64 MiB);
  // each flooder guesses a user of its own, too few times to earn a delay.
  ASSERT_NE(StartServer({"LoginTimeout=3600"}), 0);
  constexpr int Flooders = 32;
  constexpr int Guesses = 1;
  std::vector<std::unique_ptr<TChildProcess>> flood;
  for (int i = 0; i < Flooders; ++i) {
    std::vector<std::string> steps = {"connect", "wait"};
    for (int g = 0; g < Guesses; ++g) steps.push_back("login=ghost" + std::to_string(i) + ":guess");
    flood.push_back(Start(steps));
  }
  for (auto& f : flood) {
    const auto line = f->ReadLine(120000);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->rfind("connect 0", 0), 0u) << *line;
  }
  // Every flooder guesses at once, and the real user comes in the middle of it.
  for (auto& f : flood) f->WriteLine("");
  const auto out = Probe({"connect", "login=bob:bob-pw", "servername"});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[2], "servername 0 ZIZADE");
  // Each flooder's lines: its wait, then one refusal per guess.
  for (auto& f : flood) {
    const auto lines = f->ReadAll(300000);
    EXPECT_EQ(f->Wait(60000), 0);
    ASSERT_EQ(lines.size(), size_t(1 + Guesses)) << ::testing::PrintToString(lines);
    for (size_t g = 1; g < lines.size(); ++g) EXPECT_EQ(lines[g], "login 11287");
  }
  // Derivations that all ran at once would take 32 x 64 MiB; a few at a time stay far below
  // this bound, which leaves room for the instrumented build's own memory.
  const int64_t peakKb = server_->StatusKb("VmHWM");
  RecordProperty("server_peak_rss_kb", std::to_string(peakKb));
  ASSERT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 600 * 1024);
}

TEST_F(ServerSecurityTest, ARequestLargerThanALoginBeforeTheLoginClosesTheConnection) {
  ASSERT_NE(StartServer(), 0);
  const std::string bulk(size_t(2) << 20, 'x');
  // Sends the message with `code` on the connection: the reply's code, or -1 when the server
  // closed the connection without one.
  auto exchange = [](TTcpSocket& socket, TRemoteMessage& message, uint16_t code) {
    message.Pack(code, 0, RemoteEngineVersion, nullptr);
    (void)socket.SendAll(message.Bytes().data(), message.Bytes().size());  // cut off when closed
    TRemoteMessage reply;
    if (reply.Receive(socket, 60000, DefaultMaxMessageSize) != 1) return -1;
    reply.Unpack(nullptr, DefaultMaxMessageSize);
    return int(reply.Code());
  };
  auto open = [&] {
    auto socket = std::make_unique<TTcpSocket>();
    EXPECT_TRUE(socket->Connect("127.0.0.1", port_, 5000));
    return socket;
  };
  {
    auto socket = open();
    TRemoteMessage large;
    large.WriteParam(bulk);
    EXPECT_EQ(exchange(*socket, large, REQUEST_GETSERVERNAME), -1) << "before the connect";
  }
  {
    auto socket = open();
    TRemoteMessage connect;
    connect.WriteValue<int64_t>(RemoteEngineVersion);
    connect.WriteFlag(false);
    connect.WriteText("large-login");
    connect.WriteValue<uint32_t>(1);
    ASSERT_EQ(exchange(*socket, connect, REQUEST_CONNECTPARAMS), 0);
    TRemoteMessage large;
    large.WriteValue<int32_t>(int32_t(bulk.size()));
    large.WriteParam(bulk);
    EXPECT_EQ(exchange(*socket, large, REQUEST_LOGIN), -1) << "after the connect";
  }
  // Logged in, the same request is served.
  TRemoteSettings settings;
  settings.Port = port_;
  TRemoteSession session(settings);
  session.Connect();
  ASSERT_EQ(session.TryLogin("bob", "bob-pw"), 0);
  TRemoteSession::TRequest request = session.Begin(REQUEST_GETSERVERNAME);
  request.Message().WriteParam(bulk);
  EXPECT_EQ(request.Exchange().ReadText(), "ZIZADE");
}

TEST_F(ServerSecurityTest, LoginsWhoseClientHasGoneAreNotCheckedAndHoldNoRealLoginUp) {
  ASSERT_NE(StartServer(), 0);
  // Clients that send a login of an unknown user (a key derivation at the production cost) and
  // close the connection without waiting for the answer.
  constexpr int Clients = 4;
  constexpr int Each = 12;
  const TRemoteMessage connect = ConnectMessage("abandoner");
  const TRemoteMessage login = LoginMessage("ghost", "guess");
  std::atomic<int> sent = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < Clients; ++i) {
    clients.emplace_back([&] {
      for (int k = 0; k < Each; ++k) {
        if (SendAbandonedLogin(port_, connect, login, true)) ++sent;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  ASSERT_EQ(sent, Clients * Each);
  // A real user and an administrator right after them are answered.
  const auto user = Probe({"connect", "login=bob:bob-pw", "servername"});
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user[1], "login 0");
  EXPECT_EQ(user[2], "servername 0 ZIZADE");
  const auto admin = Admin({"connect", "login=Admin:QRTvelp", "servername"});
  ASSERT_EQ(admin.size(), 4u);
  EXPECT_EQ(admin[2], "login 0");
  // Each abandoned login was dropped before its check, none was checked and refused.
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  std::string log;
  for (int i = 0; i < 6000; ++i) {
    log = ReadTextFile(LogFile());
    if (count(log, SLoginAbandoned) + count(log, "Invalid login") >= size_t(sent)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(count(log, SLoginAbandoned), size_t(sent));
  EXPECT_EQ(count(log, "Invalid login"), 0u);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
