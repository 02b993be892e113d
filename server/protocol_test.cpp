// The connection thread and the session rules against a server in this process, spoken to with
// raw messages: no reply to a ping, idle clients dropped, damaged and oversized messages, the
// unencrypted first exchange, refusals by encryption and address, the log entries they write,
// and the client's own in-memory database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/components/tabrasession.h"
#include "engine/remote/remotehook.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/tcpsocket.h"
#include "engine/storage/engine/dataengine.h"
#include "server/dataserver.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;

class ProtocolTest : public TServerFixture {
protected:
  void TearDown() override {
    server.reset();
    GetEngineHost().ServerEvents.OnServerLogEvent = nullptr;
    TServerFixture::TearDown();
  }

  // Starts a server in this process with the fixture's configuration adjusted.
  template <class F>
  void Start(F adjust, bool encryptedOnly = false, size_t maxMessage = DefaultMaxMessageSize) {
    WriteConfiguration(adjust);
    GetEngineHost().ServerEvents.OnServerLogEvent = [this](const TServerLogRecord& r) {
      std::lock_guard lock(logLock_);
      log_.push_back(ReadLogRecord(r));
    };
    TServerSettings settings;
    settings.MainPort = 0;
    settings.AdminPort = 0;
    settings.ConfigFileName = ConfigFile();
    settings.EncryptedOnly = encryptedOnly;
    settings.MaxMessageSize = maxMessage;
    server = std::make_unique<TDataServer>(settings);
    server->StartServer();
    port_ = server->MainPort();
  }
  void Start() {
    Start([](TConfigSettings&) {});
  }

  std::unique_ptr<TTcpSocket> Open() {
    auto s = std::make_unique<TTcpSocket>();
    EXPECT_TRUE(s->Connect("127.0.0.1", port_, 5000));
    return s;
  }
  static void Send(TTcpSocket& s, TRemoteMessage& m, uint16_t code, TCipherContext* cipher = nullptr) {
    m.Pack(code, 0, 42600, cipher);
    ASSERT_TRUE(s.SendAll(m.Bytes().data(), m.Bytes().size()));
  }
  // The next reply, or code 65535 when the connection closed (or, against a hang, none came
  // within a minute).
  static uint16_t Receive(TTcpSocket& s, TRemoteMessage& reply, TCipherContext* cipher = nullptr) {
    if (reply.Receive(s, 60000, DefaultMaxMessageSize) != 1) return 65535;
    reply.Unpack(cipher, DefaultMaxMessageSize);
    return reply.Code();
  }
  static TRemoteMessage Connect(bool encrypted = false, int64_t version = 42600) {
    TRemoteMessage m;
    m.WriteValue<int64_t>(version);
    m.WriteFlag(encrypted);
    m.WriteText("protocol-test");
    m.WriteValue<uint32_t>(7);
    return m;
  }
  bool Logged(const std::string& text) {
    std::lock_guard lock(logLock_);
    for (const TLogRecordView& v : log_) {
      if (v.Message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<TDataServer> server;
  std::mutex logLock_;
  std::vector<TLogRecordView> log_;
};

// What the engine warns of while a server runs (a transaction's spill that cannot be written)
// is a warning of the server's log; the server gone, the engine's own hook is back.
TEST_F(ProtocolTest, EngineWarningsGoToTheServerLog) {
  Start();
  GetDataEngine().Warn("the changes of a transaction cannot leave memory");
  {
    std::lock_guard lock(logLock_);
    const auto entry = std::find_if(log_.begin(), log_.end(), [](const TLogRecordView& v) {
      return v.Message == "the changes of a transaction cannot leave memory";
    });
    ASSERT_NE(entry, log_.end());
    EXPECT_EQ(entry->Category, lcWarning);
  }
  server.reset();
  EXPECT_FALSE(GetDataEngine().Hooks.OnWarning);
}

TEST_F(ProtocolTest, APingGetsNoReplyEvenBeforeConnect) {
  Start();
  auto s = Open();
  TRemoteMessage ping;
  Send(*s, ping, REQUEST_PING);
  TRemoteMessage name;
  Send(*s, name, REQUEST_GETSERVERNAME);
  TRemoteMessage reply;
  // The first reply is the one to the second request: 11308, no session yet.
  EXPECT_EQ(Receive(*s, reply), TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(reply.Bytes().size() % 8, 0u);
}

TEST_F(ProtocolTest, ASilentClientIsDroppedAfterTheIdleTimeout) {
  Start([](TConfigSettings& s) { s.IdleTimeout = 1; });
  auto s = Open();
  // Closed from the other end: readable, and the read finds the end of the stream. The wait is
  // a guard against a hang, far beyond the time-out.
  ASSERT_TRUE(s->WaitReadable(60000));
  uint8_t byte;
  EXPECT_EQ(s->Receive(&byte, 1), 0);
}

TEST_F(ProtocolTest, AParameterCutShortGives15002AndTheConnectionStays) {
  Start();
  auto s = Open();
  TRemoteMessage m = Connect();
  m.Pack(REQUEST_CONNECTPARAMS, 0, 42600, nullptr);
  // The client text claims 200 bytes where 13 follow.
  std::vector<uint8_t> bytes = m.Bytes();
  const int32_t claim = 200;
  std::memcpy(bytes.data() + 27 + 12 + 5, &claim, 4);
  ASSERT_TRUE(s->SendAll(bytes.data(), bytes.size()));
  TRemoteMessage reply;
  EXPECT_EQ(Receive(*s, reply), TABRA_UNCOMPRESS);
  TRemoteMessage again = Connect();
  Send(*s, again, REQUEST_CONNECTPARAMS);
  EXPECT_EQ(Receive(*s, reply), 0);
}

TEST_F(ProtocolTest, AMessageOverTheCapOrWithAForeignDigestClosesTheConnection) {
  Start([](TConfigSettings&) {}, false, 4096);
  auto s = Open();
  TRemoteMessage big;
  big.WriteParam(std::string(8000, 'x'));
  Send(*s, big, REQUEST_CONNECTPARAMS);
  TRemoteMessage reply;
  EXPECT_EQ(Receive(*s, reply), 65535);
  auto t = Open();
  TRemoteMessage m = Connect();
  m.Pack(REQUEST_CONNECTPARAMS, 0, 42600, nullptr);
  m.Bytes()[0] ^= 0xFF;
  ASSERT_TRUE(t->SendAll(m.Bytes().data(), m.Bytes().size()));
  EXPECT_EQ(Receive(*t, reply), 65535);
}

TEST_F(ProtocolTest, TheConnectExchangeTravelsPlainAndTheNextRequestEnciphered) {
  Start([](TConfigSettings&) {}, true);
  auto s = Open();
  TRemoteMessage plainConnect = Connect(false);
  Send(*s, plainConnect, REQUEST_CONNECTPARAMS);
  TRemoteMessage reply;
  EXPECT_EQ(Receive(*s, reply), TABRA_REMOTEENCRYPTREQ);
  EXPECT_TRUE(Logged("Connection rejected, encrypted connection required"));

  auto t = Open();
  TRemoteMessage connect = Connect(true);
  Send(*t, connect, REQUEST_CONNECTPARAMS);
  ASSERT_EQ(Receive(*t, reply), 0);
  std::unique_ptr<TCipherContext> cipher = server->MakeConnectionCipher();
  TRemoteMessage name;
  Send(*t, name, REQUEST_GETSERVERNAME, cipher.get());
  // Before login: refused, in an enciphered reply.
  EXPECT_EQ(Receive(*t, reply, cipher.get()), TABRA_REMOTEINVREQUEST);
}

TEST_F(ProtocolTest, ABlockedAddressIsRefusedAndLogged) {
  Start([](TConfigSettings& s) {
    s.AllowedAddresses = {"127.0.0.*"};
    s.BlockedAddresses = {"127.0.0.1"};
  });
  auto s = Open();
  TRemoteMessage connect = Connect();
  Send(*s, connect, REQUEST_CONNECTPARAMS);
  TRemoteMessage reply;
  EXPECT_EQ(Receive(*s, reply), TABRA_REMOTEADDRESSBLOCK);
  EXPECT_EQ(Receive(*s, reply), 65535);  // closed after the reply
  std::lock_guard lock(logLock_);
  const auto entry = std::find_if(log_.begin(), log_.end(), [](const TLogRecordView& v) {
    return v.Message == "Connection rejected, address is blocked";
  });
  ASSERT_NE(entry, log_.end());
  const TLogRecordView& v = *entry;
  EXPECT_EQ(int(v.Category), int(lcWarning));
  EXPECT_EQ(int(v.EventKind), int(leAddressBlocked));
  EXPECT_EQ(v.ClientAddress, "127.0.0.1");
  EXPECT_EQ(v.ClientVersion, 42600);
  EXPECT_EQ(v.RequestCode, 0);
  EXPECT_EQ(v.RequestName, "REQUEST_CONNECTPARAMS");
}

TEST_F(ProtocolTest, TwoClientsOpeningMemoryGetDifferentDatabases) {
  Start();
  {
    // A table in the in-memory database of client "alpha" (of user bob) only.
    TDataEngine& engine = GetDataEngine();
    auto* session = static_cast<TDataSession*>(
        engine.AddSession(std::make_unique<TDataSession>(engine)));
    TDataDirectory* memory = session->OpenDatabase("Memory", "BOB\\alpha", true, true, false);
    dsctest::CreateItemsTable(*memory, "onlyalpha");
    session->CloseDatabase(memory);
    engine.FreeSession(session);
  }
  const auto alpha = Probe({"client=alpha", "connect", "login=bob:bob-pw", "open=Memory", "tables"});
  const auto beta = Probe({"client=beta", "connect", "login=bob:bob-pw", "open=memory", "tables"});
  EXPECT_EQ(alpha.back(), "tables 0 onlyalpha");
  EXPECT_EQ(beta.back(), "tables 0");
}

TEST_F(ProtocolTest, ARemoteSessionComponentConnectsLogsInAndOutThroughTheServer) {
  Start();
  TTabraSession component;
  component.SetSessionName("RemoteComponent");
  component.SetSessionType(stRemote);
  TTabraSession::TRemoteSettings remote;
  remote.Port = port_;
  remote.User = "bob";
  remote.Password = "bob-pw";
  remote.EncryptionPassword = "quorvantile";  // the server's default key
  component.SetRemoteSettings(remote);
  // Without the remote layer installed: the connection error, as before.
  TTabraSession::RemoteConnector = nullptr;
  EXPECT_THROW(component.SetActive(true), ETabraEngineError);
  InstallRemoteSessions();
  component.SetActive(true);
  ASSERT_NE(RemoteSessionOf(component), nullptr);
  EXPECT_EQ(RemoteSessionOf(component)->GetServerNameText(), "ZIZADE");
  EXPECT_EQ(server->GetSessionCount(), 1);
  component.SetActive(false);
  // The logout is served on the server's thread; a wait for it, bounded against a hang only.
  for (int i = 0; i < 3000 && server->GetSessionCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->GetSessionCount(), 0);
  remote.Password = "wrong";
  component.SetRemoteSettings(remote);
  try {
    component.SetActive(true);
    FAIL() << "a wrong password was accepted";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_REMOTEINVLOGIN);
  }
  EXPECT_FALSE(component.Active());
  TTabraSession::RemoteConnector = nullptr;
}

TEST_F(ProtocolTest, TheSweepKeepsTheOldestDeadSessionsUpToTheLimit) {
  Start([](TConfigSettings& s) {
    s.DeadSessionLimit = 2;
    s.SweepInterval = 3600;  // swept by the test, not the timer
  });
  // Three clients log in and lose their connections without a logout: A, B, C in that order.
  std::vector<std::string> handles;
  for (const char* name : {"a", "b", "c"}) {
    const auto out = Probe({std::string("client=") + name, "connect", "login=bob:bob-pw", "drop"});
    ASSERT_EQ(out.size(), 4u);
    handles.push_back(out[1].substr(out[1].find('=') + 1));
  }
  // Each connection is closed by the server once the client has gone; a wait for it, bounded
  // against a hang only.
  for (int i = 0; i < 3000 && server->GetConnectedSessionCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(server->GetSessionCount(), 3);
  server->RemoveDeadSessions();
  ASSERT_EQ(server->GetSessionCount(), 2);
  std::vector<std::string> kept;
  for (int32_t position = 1; position <= 2; ++position) {
    uint32_t id = 0;
    double created = 0, last = 0;
    std::string user, address, lastAddress;
    bool encrypted = false;
    ASSERT_TRUE(server->GetSessionInfo(position, id, created, last, user, address, encrypted,
                                       lastAddress));
    kept.push_back(std::to_string(id));
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(address, "");
    EXPECT_EQ(lastAddress, "127.0.0.1");
  }
  EXPECT_EQ(kept, (std::vector<std::string>{handles[0], handles[1]}));
  uint32_t id;
  double d1, d2;
  std::string t1, t2, t3;
  bool e;
  EXPECT_FALSE(server->GetSessionInfo(0, id, d1, d2, t1, t2, e, t3));
  EXPECT_FALSE(server->GetSessionInfo(3, id, d1, d2, t1, t2, e, t3));
  EXPECT_TRUE(Logged("Dead session removed"));
}

TEST_F(ProtocolTest, TheSweepRemovesADeadSessionOlderThanItsLifetime) {
  Start([](TConfigSettings& s) {
    s.DeadSessionLifetime = 1;
    s.SweepInterval = 3600;  // swept by the test, not the timer
  });
  ASSERT_EQ(Probe({"connect", "login=bob:bob-pw", "drop"}).size(), 3u);
  // The connection is closed by the server once the client has gone; a guard against a hang.
  for (int i = 0; i < 3000 && server->GetConnectedSessionCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(server->GetSessionCount(), 1);
  // Past its lifetime (at least, however slow the machine): swept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  server->RemoveDeadSessions();
  EXPECT_EQ(server->GetSessionCount(), 0);
  EXPECT_TRUE(Logged("Dead session removed"));
}

TEST_F(ProtocolTest, TheUptimeCountsTheSecondsSinceTheStart) {
  Start();
  // At least this long, however slow the machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_GE(server->GetUptime(), 1);
}

TEST_F(ProtocolTest, StoppingTheServerEndsItsConnectionsAndLogsTheStop) {
  Start();
  auto s = Open();
  TRemoteMessage connect = Connect();
  Send(*s, connect, REQUEST_CONNECTPARAMS);
  TRemoteMessage reply;
  ASSERT_EQ(Receive(*s, reply), 0);
  EXPECT_EQ(server->GetSessionCount(), 1);
  server->StopServer();
  EXPECT_EQ(Receive(*s, reply), 65535);
  EXPECT_EQ(server->GetSessionCount(), 0);  // not logged in: freed with its connection
  EXPECT_EQ(server->GetUptime(), -1);
  EXPECT_TRUE(Logged("Stopping server on all addresses and port 0"));
  EXPECT_TRUE(Logged("Connection closed"));
}

}  // namespace
}  // namespace servertest
}  // namespace tb
