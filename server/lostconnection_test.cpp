// A client whose connection is lost in the middle of a transaction: the server rolls the
// transaction back and gives its locks back at once, so that other clients' saves go on; a
// request of a dead client that waits for a lock never takes it; a stopping server waits for no
// lock; and a client that reconnects is told that its transaction is gone. The sessions here
// live for the default dead-session lifetime (12 hours): nothing is left to the sweep. Every
// bound is a guard against a hang only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/serverthread.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;

constexpr int HangGuardMs = 120000;
const char* const RolledBackEntry = "Transaction rolled back on database [Sales], connection lost";

class LostConnectionTest : public TServerFixture {
protected:
  std::unique_ptr<TChildProcess> Client(std::vector<std::string> steps) {
    steps.insert(steps.begin(), std::to_string(port_));
    return std::make_unique<TChildProcess>(TB_REMOTEPROBE, steps);
  }

  // Reads the client's lines up to and including `line` (false when it never came).
  static bool ReadUpTo(TChildProcess& client, const std::string& line) {
    std::optional<std::string> got;
    while ((got = client.ReadLine(HangGuardMs)) && *got != line) {
    }
    return got.has_value();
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
  // A change the client makes before it ends the lost transaction is not saved on its own.
  EXPECT_THAT(out[7], HasSubstr("updblock 11279 msg="));
  EXPECT_THAT(out[7], HasSubstr(SLostTransaction));
  // Its commit is refused, not a success that saved nothing; a rollback is what happened.
  EXPECT_THAT(out[8], HasSubstr("commit0 11279 msg="));
  EXPECT_THAT(out[8], HasSubstr(SLostTransaction));
  EXPECT_EQ(out[9], "rollback 0");
  EXPECT_EQ(out[10], "start 0");
  EXPECT_EQ(out[11], "updblock 0 result=0");
  EXPECT_EQ(out[12], "commit0 0");
  EXPECT_THAT(ReadTextFile(LogFile()), HasSubstr(RolledBackEntry));
}

}  // namespace
}  // namespace servertest
}  // namespace tb
