// The server program against clients that do not play fair, with real client processes: the
// built-in administrator password opens nothing on either port but its own change, a user read
// and sent back keeps its password, wrong passwords of others and connections that never log in
// keep no real client out, an unknown user is refused with the same work as a known one, the shipped
// secrets are warned of at every start, a flood of logins takes the memory of a few key derivations
// only, logins whose clients have gone are not checked, and a connection that has not logged in
// may send nothing larger than a login.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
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
#include "server/loginthrottle.h"
#include "server/logrepeats.h"
#include "server/passwordhash.h"
#include "server/testing/abandonedlogin.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The entries of `message` written in full: log lines whose message (after "<category> kind
// <n>: ") begins with it.
size_t FullLines(const std::string& log, const std::string& message) {
  size_t n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && line.compare(colon + 2, message.size(), message) == 0) ++n;
  }
  return n;
}

// The entries of `message` the log tells of: those written in full and those its summaries of
// repeated lines count.
size_t LoggedTimes(const std::string& log, const std::string& message) {
  const std::regex summary("Repeated ([0-9]+) more times from (this address|(more than )?[0-9]+ "
                           "address(es)?) in [0-9]+ s, not logged one by one: (.*)");
  size_t full = 0;
  size_t counted = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, summary)) {
      if (m[5].str().rfind(message, 0) == 0) counted += std::stoul(m[1].str());
    } else if (line.find(message) != std::string::npos) {
      ++full;
    }
  }
  return full + counted;
}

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
  constexpr int Limit = 4;
  WriteConfiguration([](TConfigSettings& s) { s.ConnectionLimit = Limit; });
  ASSERT_NE(StartServer(), 0);
  // Three times the connection limit connect and never log in: they do not count against it.
  std::vector<std::unique_ptr<TChildProcess>> idle;
  for (int i = 0; i < 3 * Limit; ++i) {
    idle.push_back(Start({"connect", "wait"}));
    const auto line = idle.back()->ReadLine(60000);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->rfind("connect 0", 0), 0u) << *line;
  }
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "read=items::50"});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].rfind("connect 0", 0), 0u) << out[0];
  EXPECT_EQ(out[3], "read 0 " + LocalRead(""));
  // Logged-in connections do, up to the limit: a login beyond it is refused on its connection,
  // and a new connection with the limit reached at once.
  TRemoteSettings settings;
  settings.Port = port_;
  settings.Timeout = 120;
  std::vector<std::unique_ptr<TRemoteSession>> in;
  for (int i = 0; i < Limit; ++i) {
    in.push_back(std::make_unique<TRemoteSession>(settings));
    in.back()->Connect();
  }
  for (int i = 0; i + 1 < Limit; ++i) ASSERT_EQ(in[size_t(i)]->TryLogin("bob", "bob-pw"), 0) << i;
  TRemoteSession late(settings);
  late.Connect();
  ASSERT_EQ(in.back()->TryLogin("bob", "bob-pw"), 0);
  EXPECT_EQ(late.TryLogin("bob", "bob-pw"), TABRA_REMOTEMAXCONNECT);
  TRemoteSession beyond(settings);
  EXPECT_EQ(CodeOf([&] { beyond.Connect(); }), TABRA_REMOTEMAXCONNECT);
  // None of those waiting was closed for them.
  const std::string log = ReadTextFile(LogFile());
  EXPECT_THAT(log, HasSubstr(SLoginConnectionLimit));
  EXPECT_THAT(log, Not(HasSubstr(SPendingDisplaced)));
  for (auto& p : idle) {
    p->WriteLine("");
    EXPECT_EQ(p->Wait(60000), 0);
  }
  // One that logged in gives its place back: the one refused logs in now.
  // The client sends its logout without waiting for an answer: the server frees the place once
  // it has handled it, so the refused one tries until the place is free.
  in.back()->Logout();
  int answer = TABRA_REMOTEMAXCONNECT;
  for (int tries = 0; tries < 600 && answer == TABRA_REMOTEMAXCONNECT; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = late.TryLogin("bob", "bob-pw");
  }
  EXPECT_EQ(answer, 0);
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
  // Repeated lines are summarised every second, so that every abandoned login is told of soon.
  ASSERT_NE(StartServer({"LogRepeatInterval=1"}), 0);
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
  std::string log;
  for (int i = 0; i < 6000; ++i) {
    log = ReadTextFile(LogFile());
    if (LoggedTimes(log, SLoginAbandoned) + LoggedTimes(log, "Invalid login") >= size_t(sent)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(LoggedTimes(log, SLoginAbandoned), size_t(sent));
  EXPECT_EQ(LoggedTimes(log, "Invalid login"), 0u);
}

TEST_F(ServerSecurityTest, ConnectionsThatNeverLogInAreLoggedInFullUpToTheirShareThenSummarised) {
  EditConfiguration([](TConfiguration& c) { ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 5)); });
  // One interval for the whole test: its summaries are written when the server stops.
  ASSERT_NE(StartServer({"LogRepeatInterval=3600"}), 0);
  constexpr int Abandoned = 3 * TLogRepeats::FreeLines;
  const TRemoteMessage connect = ConnectMessage("abandoner");
  const TRemoteMessage login = LoginMessage("ghost", "guess");
  for (int i = 0; i < Abandoned; ++i) ASSERT_TRUE(SendAbandonedLogin(port_, connect, login, true));
  // Every connection was made (its connect answered) before this: once none is connected, each
  // has written, or counted, its lines.
  const auto admin = Admin({"connect", "login=root:root-pw", "untilconnected=0"});
  ASSERT_EQ(admin.back(), "untilconnected 0 0");
  const std::string during = ReadTextFile(LogFile());
  for (const char* line : {"Connection accepted", SLoginAbandoned, "Connection closed"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(FullLines(during, line), size_t(TLogRepeats::FreeLines));
  }
  EXPECT_THAT(during, Not(HasSubstr("more times from this address")));
  // Stopping tells the rest, and nothing is lost.
  ASSERT_EQ(StopServer(), 0);
  const std::string after = ReadTextFile(LogFile());
  EXPECT_THAT(after, HasSubstr("Repeated " + std::to_string(Abandoned - TLogRepeats::FreeLines) +
                               " more times from this address in "));
  for (const char* line : {"Connection accepted", "Connection closed"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(FullLines(after, line), size_t(TLogRepeats::FreeLines));
    EXPECT_EQ(LoggedTimes(after, line), size_t(Abandoned));
  }
  // (A login can be lost with its connection, when the client's end is reset before the server
  // read it: then its connection is only closed.)
  EXPECT_EQ(FullLines(after, SLoginAbandoned), size_t(TLogRepeats::FreeLines));
  EXPECT_LE(LoggedTimes(after, SLoginAbandoned), size_t(Abandoned));
}

TEST_F(ServerSecurityTest, ConnectionsFromManyNewAddressesAreLoggedInFullUpToARateThenTogether) {
  EditConfiguration([](TConfiguration& c) { ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 5)); });
  // One interval for the whole test: its summaries are written when the server stops.
  ASSERT_NE(StartServer({"LogRepeatInterval=3600"}), 0);
  // A fresh address for each connection, each connected and gone.
  constexpr int Addresses = 2 * TLogRepeats::FreeAddresses + 2 * TLogRepeats::FreeLines;
  for (int i = 0; i < Addresses; ++i) {
    auto socket = ConnectFrom("127.0.2." + std::to_string(i + 1), port_);
    ASSERT_NE(socket, nullptr) << i;
    const TRemoteMessage connect = ConnectMessage("many");
    ASSERT_TRUE(socket->SendAll(connect.Bytes().data(), connect.Bytes().size()));
    TRemoteMessage reply;
    ASSERT_EQ(reply.Receive(*socket, 120000, DefaultMaxMessageSize), 1) << i;
  }
  const auto admin = Admin({"connect", "login=root:root-pw", "untilconnected=0"});
  ASSERT_EQ(admin.back(), "untilconnected 0 0");
  // The first addresses' lines in full, then the first of the others' together.
  const size_t full = size_t(TLogRepeats::FreeAddresses + TLogRepeats::FreeLines);
  const std::string during = ReadTextFile(LogFile());
  for (const char* line : {"Connection accepted", "Connection closed"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(FullLines(during, line), full);
  }
  // Stopping tells the rest, from how many addresses, and nothing is lost.
  ASSERT_EQ(StopServer(), 0);
  const std::string after = ReadTextFile(LogFile());
  const int counted = Addresses - int(full);
  for (const char* line : {"Connection accepted", "Connection closed"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(FullLines(after, line), full);
    EXPECT_EQ(LoggedTimes(after, line), size_t(Addresses));
    EXPECT_THAT(after, HasSubstr("Repeated " + std::to_string(counted) + " more times from " +
                                 std::to_string(counted) + " addresses in "));
  }
}

TEST_F(ServerSecurityTest, EveryServerDrawsItsOwnSessionHandles) {
  // The handles of a few sessions of two servers started alike.
  auto handles = [&] {
    std::vector<uint32_t> made;
    for (int i = 0; i < 4; ++i) {
      TRemoteSettings settings;
      settings.Port = port_;
      TRemoteSession session(settings);
      session.Connect();
      made.push_back(session.SessionHandle());
    }
    return made;
  };
  ASSERT_NE(StartServer(), 0);
  const std::vector<uint32_t> first = handles();
  ASSERT_EQ(StopServer(), 0);
  ASSERT_NE(StartServer(), 0);
  const std::vector<uint32_t> second = handles();
  std::set<uint32_t> all(first.begin(), first.end());
  all.insert(second.begin(), second.end());
  EXPECT_EQ(all.size(), first.size() + second.size()) << ::testing::PrintToString(all);
  // Not a slot and a generation that count up from the start: the high bits are in use.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](uint32_t h) { return h >= (1u << 20); }))
      << ::testing::PrintToString(all);
}

TEST_F(ServerSecurityTest, AReconnectWithAGuessedHandleIsRefusedAndSlowedDownLikeAWrongPassword) {
  ASSERT_NE(StartServer({"LoginTimeout=3600"}), 0);
  // The client under attack, and a guesser that knows everything of it but its session handle:
  // its identity, its thread value (both made on this thread) and its address.
  TRemoteSettings settings;
  settings.Port = port_;
  settings.ClientName = "victim";
  TRemoteSession victim(settings);
  victim.Connect();
  ASSERT_EQ(victim.TryLogin("bob", "bob-pw"), 0);
  const uint32_t handle = victim.SessionHandle();
  TRemoteSession guesser(settings);
  TRemoteSettings adminSettings = settings;
  adminSettings.Port = adminPort_;
  adminSettings.Encryption = true;
  TRemoteSession adminGuesser(adminSettings);
  // Neighbours of the handle, the first handles of a slot-and-generation scheme, and the same on
  // the admin port, which counts against the same address.
  const std::vector<uint32_t> guesses = {handle ^ 1u, handle + 1, handle - 1, 1, 2, 0x00100001u};
  for (const uint32_t guess : guesses) {
    ASSERT_NE(guess, handle);
    EXPECT_EQ(CodeOf([&] { guesser.Resume(guess); }), TABRA_REMOTECONNECT) << guess;
  }
  EXPECT_EQ(CodeOf([&] { adminGuesser.Resume(handle ^ 2u); }), TABRA_REMOTECONNECT);
  // Past the free failures, each refusal waited out its delay first, and said so.
  const size_t delayed = guesses.size() + 1 - TLoginThrottle::FreeFailures - 1;
  std::string log;
  for (int i = 0; i < 6000 && CountOf(log, SReconnectRefusalDelayed) < delayed; ++i) {
    log = ReadTextFile(LogFile());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(CountOf(log, SReconnectRefusalDelayed), delayed);
  EXPECT_THAT(log, HasSubstr(std::string(SReconnectRefusalDelayed) + "250 ms"));
  EXPECT_EQ(CountOf(log, "Re-connection accepted"), 0u);
  // The victim's session was never taken: it goes on, and after losing its connection it takes
  // its session up again from the same address without being held up.
  EXPECT_EQ(victim.GetServerNameText(), "ZIZADE");
  victim.Disconnect();
  EXPECT_EQ(victim.GetServerNameText(), "ZIZADE");
  EXPECT_EQ(victim.SessionHandle(), handle);
  log = ReadTextFile(LogFile());
  EXPECT_EQ(CountOf(log, "Re-connection accepted"), 1u);
  EXPECT_EQ(CountOf(log, SReconnectRefusalDelayed), delayed);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
