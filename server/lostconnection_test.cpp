// A client whose connection is lost: the server rolls its transaction back and gives back
// every lock it held (an edit's record, a table, a semaphore) at once, so that other clients'
// saves go on; a request of a dead client that waits for a lock never takes it; a stopping
// server waits for no lock; a client that reconnects is told that its transaction is gone, and
// its post of an edit whose lock went is checked again, and its writes under a table lock that
// went are refused; one refused because its user is at the connection limit is told so. The
// sessions here live for the default dead-session lifetime (12 hours): nothing is left to the
// sweep. Every bound is a guard against a hang only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/serverthread.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;

constexpr int HangGuardMs = 120000;
const char* const RolledBackEntry = "Transaction rolled back on database [Sales], connection lost";
const char* const ReleasedEntry = "Locks released on database [Sales], connection lost";

class LostConnectionTest : public TServerFixture {
protected:
  std::unique_ptr<TChildProcess> Client(std::vector<std::string> steps) {
    return StartClient(std::move(steps));
  }

  // Waits until the server log holds `count` entries saying a lost connection's locks were
  // given back (false when they never came).
  bool WaitForReleases(size_t count) {
    for (int i = 0; i < 6000; ++i) {
      const std::string log = ReadTextFile(LogFile());
      size_t found = 0;
      for (size_t at = log.find(ReleasedEntry); at != std::string::npos;
           at = log.find(ReleasedEntry, at + 1)) {
        ++found;
      }
      if (found >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A client whose start request has gone out (to wait for a holder's transaction).
  std::unique_ptr<TChildProcess> StartSent() {
    auto client = Client({"connect", "login=bob:bob-pw", "open=Sales", "sendstart"});
    EXPECT_TRUE(ReadUpTo(*client, "sendstart sent"));
    return client;
  }

  // Another client's transaction that changes record `id` and commits.
  void ExpectATransactionCommits(int id, int amount) {
    const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "start",
                            "updblock=items:" + std::to_string(id) + ":" + std::to_string(amount),
                            "commit0"});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[3], "start 0");
    EXPECT_EQ(out[4], "updblock 0 result=0");
    EXPECT_EQ(out[5], "commit0 0");
  }

  // A client that holds a transaction with a change of record `id` until told to go on, then
  // commits.
  std::unique_ptr<TChildProcess> Holder(int id) {
    auto holder = Client({"connect", "login=bob:bob-pw", "open=Sales", "start",
                          "updblock=items:" + std::to_string(id) + ":1", "wait", "commit0"});
    EXPECT_TRUE(ReadUpTo(*holder, "updblock 0 result=0"));
    return holder;
  }
};

TEST_F(LostConnectionTest, AClientKilledInATransactionLetsAnotherUpdateTheSameRows) {
  ASSERT_NE(StartServer(), 0);
  auto victim = Holder(5);
  victim->Signal(SIGKILL);
  victim->Wait(HangGuardMs);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales",
                          "exec=UPDATE items SET Amount = 222 WHERE Id = 5"});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3], "exec 0 rows=1");
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr(RolledBackEntry));
  // And in a transaction of its own.
  ExpectATransactionCommits(5, 333);
}

TEST_F(LostConnectionTest, AQueuedRequestOfAKilledClientDoesNotTakeTheLock) {
  ASSERT_NE(StartServer(), 0);
  auto holder = Holder(7);
  // The second client's start waits for the holder's transaction; it is killed meanwhile, and
  // the holder commits right after.
  auto victim = StartSent();
  victim->Signal(SIGKILL);
  victim->Wait(HangGuardMs);
  holder->WriteLine("");
  EXPECT_TRUE(ReadUpTo(*holder, "commit0 0"));
  EXPECT_EQ(holder->Wait(HangGuardMs), 0);
  // The killed client's start does not become the next holder, for nobody.
  ExpectATransactionCommits(7, 9);
}

TEST_F(LostConnectionTest, AStopEndsTheWaitOfARequestForALock) {
  ASSERT_NE(StartServer(), 0);
  auto holder = Holder(11);
  auto waiter = StartSent();
  server_->Signal(SIGTERM);
  EXPECT_EQ(server_->Wait(HangGuardMs / 2), 0);
  server_.reset();
}

TEST_F(LostConnectionTest, AReconnectedClientIsToldItsTransactionWasRolledBack) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"verbose", "connect", "login=bob:bob-pw", "open=Sales", "start",
                          "updblock=items:9:50", "drop", "reconnect", "updblock=items:9:60",
                          "commit0", "rollback", "start", "updblock=items:9:70", "commit0"});
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[5], "drop 0");
  EXPECT_EQ(out[6], "reconnect 0");
  // A change the client makes before it ends the lost transaction is not saved on its own; it
  // is told so in the server's words.
  const std::string told = std::string(" 11279 msg=TABRA Engine Error # 11279 ") + SLostTransaction;
  EXPECT_EQ(out[7], "updblock" + told);
  // Its commit is refused, not a success that saved nothing; a rollback is what happened.
  EXPECT_EQ(out[8], "commit0" + told);
  EXPECT_EQ(out[9], "rollback 0");
  EXPECT_EQ(out[10], "start 0");
  EXPECT_EQ(out[11], "updblock 0 result=0");
  EXPECT_EQ(out[12], "commit0 0");
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr(RolledBackEntry));
}

// Each lock a client holds outside a transaction is free for another client once the holder is
// killed: the taker asks without waiting (no lock retries), so a lock still held would refuse it.
TEST_F(LostConnectionTest, AKilledClientsLocksAreFreeForOthersAtOnce) {
  struct TCase {
    std::vector<std::string> hold;
    std::string held;
    std::vector<std::string> take;
    std::vector<std::string> taken;
  };
  const TCase cases[] = {
      {{"edit=items:5"},
       "edit 0 result=0",
       {"edit=items:5", "post=777", "amount=items:5"},
       {"edit 0 result=0", "post 0", "amount 0 value=777"}},
      {{"locktable=items"}, "locktable 0", {"locktable=items"}, {"locktable 0"}},
      {{"sem=items:3"}, "sem 0 taken=1", {"sem=items:3"}, {"sem 0 taken=1"}},
  };
  ASSERT_NE(StartServer(), 0);
  size_t killed = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.held);
    std::vector<std::string> hold = {"connect", "login=bob:bob-pw", "open=Sales"};
    hold.insert(hold.end(), c.hold.begin(), c.hold.end());
    hold.push_back("wait");
    auto holder = Client(hold);
    ASSERT_TRUE(ReadUpTo(*holder, c.held));
    holder->Signal(SIGKILL);
    holder->Wait(HangGuardMs);
    ASSERT_TRUE(WaitForReleases(++killed));
    std::vector<std::string> take = {"connect", "login=bob:bob-pw", "open=Sales", "lockretries=0"};
    take.insert(take.end(), c.take.begin(), c.take.end());
    const auto out = Probe(take);
    ASSERT_EQ(out.size(), take.size());
    EXPECT_EQ(std::vector<std::string>(out.begin() + 4, out.end()), c.taken);
  }
}

// A client whose connection drops in the middle of an edit, and that comes back to post it: the
// post is refused when another client changed the record meanwhile (whose change stays), and
// goes through when nobody did.
TEST_F(LostConnectionTest, AReconnectedEditorsPostIsCheckedAgainstChangesMadeMeanwhile) {
  struct TCase {
    bool changedMeanwhile;
    std::string post;
    std::string amount;
  };
  const TCase cases[] = {
      {true, "post 8708", "amount 0 value=777"},
      {false, "post 0", "amount 0 value=555"},
  };
  ASSERT_NE(StartServer(), 0);
  size_t dropped = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.post);
    auto editor = Client({"connect", "login=bob:bob-pw", "open=Sales", "edit=items:9", "drop",
                          "wait", "reconnect", "post=555", "amount=items:9"});
    ASSERT_TRUE(ReadUpTo(*editor, "drop 0"));
    ASSERT_TRUE(WaitForReleases(++dropped));
    if (c.changedMeanwhile) {
      const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "lockretries=0",
                              "updblock=items:9:777"});
      ASSERT_EQ(out.size(), 5u);
      EXPECT_EQ(out[4], "updblock 0 result=0");
    }
    editor->WriteLine("");
    const auto rest = editor->ReadAll(HangGuardMs);
    EXPECT_EQ(rest, (std::vector<std::string>{"wait 0", "reconnect 0", c.post, c.amount}));
    EXPECT_EQ(editor->Wait(HangGuardMs), 0);
  }
}


// A client that held the table lock (to number its records, say) when its connection dropped:
// another client may take the lock meanwhile, so after the reconnect every write the client
// makes on the table as if it still held the lock is refused with the table-lock error, until
// it unlocks the table (or closes its last cursor on it); then it writes as anyone does. Its
// INSERT, UPDATE and DELETE statements on the table are refused alike; its reads go on.
TEST_F(LostConnectionTest, AReconnectedClientsWritesUnderATableLockGivenBackAreRefused) {
  ASSERT_NE(StartServer(), 0);
  auto client = Client({"connect", "login=bob:bob-pw", "open=Sales", "locktable=items", "drop",
                        "wait", "reconnect", "append=items:1001", "addblock=items:1002",
                        "updblock=items:9:5", "delblock=items:10", "putblob=items:11:x",
                        "exec=INSERT INTO items (Id) VALUES (1005)",
                        "exec=UPDATE items SET Amount = 5 WHERE Id = 9",
                        "exec=DELETE FROM items WHERE Id = 10",
                        "exec=SELECT Id FROM items WHERE Id = 9", "unlocktable",
                        "append=items:1003", "exec=UPDATE items SET Amount = 6 WHERE Id = 12",
                        "locktable=items", "drop", "wait", "reconnect",
                        "exec=DELETE FROM items WHERE Id = 12", "release", "append=items:1004",
                        "exec=DELETE FROM items WHERE Id = 12", "amount=items:9",
                        "find=items:1001", "find=items:1002", "find=items:1004",
                        "find=items:1005", "find=items:10"});
  ASSERT_TRUE(ReadUpTo(*client, "drop 0"));
  ASSERT_TRUE(WaitForReleases(1));
  // The lock is another client's to take meanwhile.
  const auto other = Probe({"connect", "login=bob:bob-pw", "open=Sales", "lockretries=0",
                            "locktable=items", "append=items:2001"});
  ASSERT_EQ(other.size(), 6u);
  EXPECT_EQ(other[4], "locktable 0");
  EXPECT_EQ(other[5], "append 0 count=300");
  client->WriteLine("");
  std::vector<std::string> lines;
  for (std::optional<std::string> line; (line = client->ReadLine(HangGuardMs));) {
    lines.push_back(*line);
    if (*line == "drop 0") break;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"wait 0", "reconnect 0", "append 10241",
                                             "addblock 10241", "updblock 10241",
                                             "delblock 10241", "putblob 10241", "exec 10241",
                                             "exec 10241", "exec 10241", "exec 0 rows=1",
                                             "unlocktable 0", "append 0 count=301",
                                             "exec 0 rows=1", "locktable 0", "drop 0"}));
  // The reconnect waits for the dropped connection to let go, its locks given back.
  client->WriteLine("");
  EXPECT_EQ(client->ReadAll(HangGuardMs),
            (std::vector<std::string>{"wait 0", "reconnect 0", "exec 10241", "release 0",
                                      "append 0 count=302", "exec 0 rows=1", "amount 0 value=27",
                                      "find 0 found=0 id=0", "find 0 found=0 id=0",
                                      "find 0 found=1 id=1004", "find 0 found=0 id=0",
                                      "find 0 found=1 id=10"}));
  EXPECT_EQ(client->Wait(HangGuardMs), 0);
}

// A client that comes back while another connection of its user took the user's only one is
// refused with the connection-limit error and its message, not left with a dropped connection;
// on the admin port as on the main one.
TEST_F(LostConnectionTest, AReconnectRefusedAtTheUserConnectionLimitIsToldWhy) {
  struct TCase {
    bool admin;
    std::string login;
  };
  const TCase cases[] = {{false, "login=bob:bob-pw"}, {true, "login=root:root-pw"}};
  EditConfiguration([](TConfiguration& c) {
    ASSERT_TRUE(c.ModifyUser("bob", "", "", false, 1));
    ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 1));
  });
  ASSERT_NE(StartServer(), 0);
  ASSERT_NE(adminPort_, 0);
  const std::string refused =
      GetErrorMessage(TABRA_REMOTEMAXCONNECT, {.Items = {.Server = "127.0.0.1"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.login);
    auto client = [&](std::vector<std::string> steps) {
      // The admin port takes encrypted connections only.
      if (c.admin) steps.insert(steps.begin(), "encrypt");
      steps.insert(steps.begin(), std::to_string(c.admin ? adminPort_ : port_));
      return std::make_unique<TChildProcess>(TB_REMOTEPROBE, steps);
    };
    auto comer = client({"verbose", "connect", c.login, "drop", "wait", "reconnect"});
    ASSERT_TRUE(ReadUpTo(*comer, "drop 0"));
    // The user's connection is free again once the server has seen the drop; until then
    // another login is refused, and tried again.
    std::unique_ptr<TChildProcess> taker;
    for (int attempt = 0; attempt < 1000 && taker == nullptr; ++attempt) {
      auto candidate = client({"connect", c.login, "wait"});
      std::optional<std::string> line;
      while ((line = candidate->ReadLine(HangGuardMs)) && line->rfind("login ", 0) != 0) {
      }
      ASSERT_TRUE(line.has_value());
      if (*line == "login 0") {
        taker = std::move(candidate);
      } else {
        ASSERT_EQ(*line, "login 11282");
        candidate->WriteLine("");
        EXPECT_EQ(candidate->Wait(HangGuardMs), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    ASSERT_NE(taker, nullptr);
    comer->WriteLine("");
    const auto rest = comer->ReadAll(HangGuardMs);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], "wait 0");
    EXPECT_THAT(rest[1], HasSubstr("reconnect 11282 msg="));
    EXPECT_THAT(rest[1], HasSubstr(refused));
    EXPECT_EQ(comer->Wait(HangGuardMs), 0);
    taker->WriteLine("");
    EXPECT_EQ(taker->Wait(HangGuardMs), 0);
  }
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Connection rejected, max user connections reached"));
}

}  // namespace
}  // namespace servertest
}  // namespace tb
