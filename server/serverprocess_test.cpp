// The server program with real client processes on 127.0.0.1: a remote session reads the same
// rows as a local one, sessions are refused and resumed by the rules, the default administrator
// is held to a password change, and an unreadable configuration gives the defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/osinfo.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;

class ServerProcessTest : public TServerFixture {};

TEST_F(ServerProcessTest, ARemoteSessionReadsTheSameRowsAsALocalSession) {
  ASSERT_NE(StartServer(), 0);
  // The probe answers with one line per step, so out[i] belongs to step i. The number ending each
  // read differs (7, 5, 0, 64), but the rows and digest must match the local read regardless.
  const std::vector<std::string> out =
      Probe({"connect", "login=bob:bob-pw", "open=Sales", "read=items::7", "read=items:ByName:5",
             "read=items:ByName:0", "readback=items:ByName:9", "compress=6", "read=items::64"});
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[0].rfind("connect 0 handle=", 0), 0u) << out[0];
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[2], "open 0");
  const std::string primary = LocalRead("");
  const std::string byName = LocalRead("ByName");
  // Without this, a server that ignored the index could pass: the two orders must give different
  // results for the comparisons below to mean anything.
  EXPECT_NE(primary, byName);
  EXPECT_THAT(primary, HasSubstr("rows=300 "));
  EXPECT_EQ(out[3], "read 0 " + primary);
  EXPECT_EQ(out[4], "read 0 " + byName);
  EXPECT_EQ(out[5], "read 0 " + byName);
  EXPECT_EQ(out[6], "readback 0 " + LocalRead("ByName", true));
  // out[7], the answer to the compress step, is not checked; this read after it shows that the
  // connection still delivers the same rows.
  EXPECT_EQ(out[8], "read 0 " + primary);
  EXPECT_EQ(StopServer(), 0);
  const std::string log = ReadTextFile(LogFile());
  EXPECT_THAT(log, HasSubstr("Connection accepted"));
  EXPECT_THAT(log, HasSubstr("Login user=bob"));
}

TEST_F(ServerProcessTest, AnEncryptedCompressedConnectionReadsTheSameRows) {
  ASSERT_NE(StartServer({"EncryptedOnly=1"}), 0);
  // Encryption and compression are set before the connect, so they take the first two lines of
  // output and the login answer moves to out[3].
  const auto out = Probe({"encrypt", "compress=6", "connect", "login=bob:bob-pw", "open=Sales",
                          "read=items:ByName:50"});
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[3], "login 0");
  EXPECT_EQ(out[5], "read 0 " + LocalRead("ByName"));
  // The same server refuses a plain connection.
  EXPECT_EQ(Probe({"connect"}), std::vector<std::string>{"connect 11277"});
}

TEST_F(ServerProcessTest, ARemoteCursorFindsRecordsByKey) {
  ASSERT_NE(StartServer(), 0);
  // Tries the first, a middle and the last of the 300 ids, then 301, one past the end. A missing
  // key is reported as success (code 0) with found=0, not as an error.
  const auto out = Probe({"connect", "login=reader:reader-pw", "open=Sales", "find=items:1",
                          "find=items:150", "find=items:300", "find=items:301"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3], "find 0 found=1 id=1");
  EXPECT_EQ(out[4], "find 0 found=1 id=150");
  EXPECT_EQ(out[5], "find 0 found=1 id=300");
  EXPECT_EQ(out[6], "find 0 found=0 id=0");
}

TEST_F(ServerProcessTest, AnEncryptedTableAsksTheClientForItsPasswordThroughACallback) {
  {
    // The table is made locally in the directory of the Sales database, so the server finds it
    // there under Sales. It is opened exclusively and must be closed again before the server
    // starts using it.
    TTabraDatabase db;
    db.SetDatabaseName("Secret");
    db.SetDirectory(SalesDir());
    db.Open();
    TDataCursor c(*EngineDirectoryOf(db));
    c.SetTableName("secret");
    c.Exclusive = true;
    TTableDefinition d = dsctest::ItemsDefinition();
    d.Encrypted = true;
    d.Password = "open-sesame";
    CreateTable(c, d, true);
    db.Close();
  }
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "read=secret::10",
                          "askpw=open-sesame", "read=secret::10"});
  ASSERT_EQ(out.size(), 6u);
  // The first read runs before the probe has been given a password, and any code but 0 passes. The
  // same read after askpw must succeed.
  EXPECT_NE(out[3].rfind("read 0", 0), 0u) << out[3];
  // No record was ever added to the table, hence rows=0.
  EXPECT_EQ(out[5], "read 0 rows=0 digest=d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(ServerProcessTest, TheStartEntryNamesAllAddressesAndThePort) {
  ASSERT_NE(StartServer({"MainPort=12005"}), 0);
  EXPECT_EQ(port_, 12005);
  EXPECT_EQ(StopServer(), 0);
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Starting server on all addresses and port 12005"));
}

TEST_F(ServerProcessTest, AnOldClientVersionIsRefusedAndItsConnectionClosed) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"version=30000", "connect", "servername"});
  ASSERT_EQ(out.size(), 3u);
  // The version step prints a line of its own, so the connect answer is out[1].
  EXPECT_EQ(out[1], "connect 11286");
  // The next request finds the connection gone and no session to resume.
  EXPECT_EQ(out[2].rfind("servername 112", 0), 0u) << out[2];
  // 30000 is refused and 40100 accepted, so the lowest version allowed lies between them; the test
  // does not pin it down further.
  const auto ok = Probe({"version=40100", "connect"});
  EXPECT_EQ(ok[1].rfind("connect 0", 0), 0u) << ok[1];
}

TEST_F(ServerProcessTest, AWrongPasswordIsRefusedAndTheConnectionStaysUsable) {
  ASSERT_NE(StartServer(), 0);
  // BOB-PW differs from the real password in case alone, so passwords are case-sensitive. The
  // unknown user gets the same code as the wrong password, and the third login succeeds on the
  // same connection.
  const auto out = Probe({"connect", "login=bob:BOB-PW", "login=nobody:x", "login=bob:bob-pw",
                          "servername"});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1], "login 11287");
  EXPECT_EQ(out[2], "login 11287");
  EXPECT_EQ(out[3], "login 0");
  EXPECT_EQ(out[4], "servername 0 ZIZADE");
}

TEST_F(ServerProcessTest, RequestsBeforeConnectOrLoginAndCallbackAnswersOutsideACallbackAre11308) {
  ASSERT_NE(StartServer(), 0);
  // The raw requests are sent after a successful login, so their refusal is not for want of one.
  // The last servername shows that a refused request leaves both connection and login intact.
  const auto out = Probe({"connect", "servername", "login=bob:bob-pw", "raw=780", "raw=770",
                          "raw=4242", "servername"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[1], "servername 11308");
  EXPECT_EQ(out[3], "raw 11308");
  EXPECT_EQ(out[4], "raw 11308");
  EXPECT_EQ(out[5], "raw 11308");
  EXPECT_EQ(out[6], "servername 0 ZIZADE");
}

TEST_F(ServerProcessTest, ASessionIsResumedOnlyByTheProcessThatMadeIt) {
  ASSERT_NE(StartServer(), 0);
  // The first process stops at its wait step until a line is written to it, which keeps its
  // session connected while the other processes try to take it.
  TChildProcess first(TB_REMOTEPROBE, {std::to_string(port_), "connect", "login=bob:bob-pw",
                                       "wait", "drop", "reconnect", "servername"});
  const auto connected = first.ReadLine();
  ASSERT_TRUE(connected.has_value());
  ASSERT_EQ(connected->rfind("connect 0 handle=", 0), 0u);
  // The prefix "connect 0 handle=" is 17 characters long; the handle is what follows.
  const std::string handle = connected->substr(17);
  EXPECT_EQ(first.ReadLine(), "login 0");
  // Another process (another identity) cannot take the session, connected or not.
  auto other = Probe({"resume=" + handle});
  EXPECT_EQ(other, std::vector<std::string>{"resume 11280"});
  // Nor can a process that claims the first one's identity but runs another thread.
  const std::string identity = GetComputerNameStr() + std::to_string(first.Pid());
  other = Probe({"client=" + identity, "resume=" + handle});
  EXPECT_EQ(other, (std::vector<std::string>{"client 0", "resume 11280"}));
  first.WriteLine("go");
  EXPECT_EQ(first.ReadLine(), "wait 0");
  EXPECT_EQ(first.ReadLine(), "drop 0");
  EXPECT_EQ(first.ReadLine(), "reconnect 0");
  // There is no login step after the reconnect: the answer shows that the resumed session kept its
  // login.
  EXPECT_EQ(first.ReadLine(), "servername 0 ZIZADE");
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr("Re-connection accepted"));
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr("Re-connection rejected, session not found"));
}

TEST_F(ServerProcessTest, TheDefaultAdministratorMustChangeItsPasswordFirst) {
  ASSERT_NE(StartServer(), 0);
  // The login itself succeeds, but opening a database is refused until the password has been
  // changed. The second open works on the same connection without logging in again.
  const auto out = Probe({"connect", "login=Admin:QRTvelp", "open=Sales",
                          "changepw=Admin:Better-0ne", "open=Sales"});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1], "login 0");
  EXPECT_EQ(out[2], "open 11287");
  EXPECT_EQ(out[3], "changepw 0");
  EXPECT_EQ(out[4], "open 0");
  // The change is in the file: the old password no longer opens anything.
  EXPECT_EQ(Probe({"connect", "login=Admin:QRTvelp"})[1], "login 11287");
}

TEST_F(ServerProcessTest, AUserWithoutTheReadRightSeesNoDatabaseAndCannotOpenIt) {
  WriteConfiguration([](TConfigSettings&) {});
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=reader:reader-pw", "open=Sales", "open=Nowhere"});
  EXPECT_EQ(out[2], "open 0");
  EXPECT_EQ(out[3], "open 11294");
}

TEST_F(ServerProcessTest, AnUnreadableConfigurationStartsTheServerOnTheDefaults) {
  std::string bytes = ReadTextFile(ConfigFile());
  // XOR with a non-zero value is certain to change the byte, and the file keeps its length.
  bytes[bytes.size() / 2] ^= 0x5A;
  // The temporary stream is flushed and closed at the end of this statement, so the damaged file
  // is complete before the server starts and reads it.
  std::ofstream(ConfigFile(), std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_NE(StartServer(), 0);
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr(SConfigurationDamaged));
  // The defaults: no user of the damaged file, the administrator held to a password change.
  EXPECT_EQ(Probe({"connect", "login=bob:bob-pw"})[1], "login 11287");
  const auto admin = Probe({"connect", "login=Admin:QRTvelp", "open=Sales"});
  EXPECT_EQ(admin[1], "login 0");
  EXPECT_EQ(admin[2], "open 11287");
  // The server is stopped before the file is compared, so a rewrite during shutdown would be
  // caught as well.
  EXPECT_EQ(StopServer(), 0);
  // The file is left as it was for its owner to look at.
  EXPECT_EQ(ReadTextFile(ConfigFile()), bytes);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
