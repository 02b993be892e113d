// A reply lost in the network, after the server did what the request asked: a request that
// may change data is not sent again (it would be done twice), and its caller is told that the
// connection was lost after sending and the request may or may not have been carried out; a
// read is sent again on a new connection and answers as if nothing happened. The loss is made by
// a relay between the client process and the server that lets the request through and closes
// both sides when the reply starts to come. Every bound is a guard against a hang only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/remote/remotesession.h"
#include "server/serverthread.h"
#include "server/testing/droprelay.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::StartsWith;

constexpr int HangGuardMs = 120000;
const std::vector<std::string> LoggedIn = {"verbose", "connect", "login=bob:bob-pw",
                                           "open=Sales"};

std::string StepName(const std::string& step) { return step.substr(0, step.find('=')); }

class LostReplyTest : public TServerFixture {
protected:
  void SetUp() override {
    TServerFixture::SetUp();
    // An administrator, to cut a session from its connection on the admin port.
    EditConfiguration(
        [](TConfiguration& c) { ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 1)); });
    ASSERT_NE(StartServer(), 0);
    relay_ = std::make_unique<TDropRelay>(port_);
  }
  void TearDown() override {
    relay_.reset();
    TServerFixture::TearDown();
  }

  // The lines of `steps` run after logging in and opening Sales, on the relay or the server
  // itself: one per step.
  std::vector<std::string> Run(const std::vector<std::string>& steps, bool throughRelay) {
    std::vector<std::string> all = LoggedIn;
    all.insert(all.end(), steps.begin(), steps.end());
    std::vector<std::string> out = Probe(all, throughRelay ? relay_->Port() : port_);
    EXPECT_EQ(out.size(), all.size() - 1);
    if (out.size() < 3) return {};
    EXPECT_THAT(out[0], StartsWith("connect 0"));
    EXPECT_EQ(out[1], "login 0");
    EXPECT_EQ(out[2], "open 0");
    return std::vector<std::string>(out.begin() + 3, out.end());
  }

  static std::string OutcomeUnknown(const std::string& step) {
    return StepName(step) + " 11278 msg=TABRA Engine Error # 11278 " +
           GetErrorMessage(TABRA_REMOTEOUTCOMEUNKNOWN, {.Items = {.Server = "127.0.0.1"}});
  }

  // A walk's lost block: its own words under the same code.
  static std::string ReadLost(const std::string& step) {
    return StepName(step) + " 11278 msg=TABRA Engine Error # 11278 " +
           GetErrorMessage(TABRA_REMOTEOUTCOMEUNKNOWN,
                           {.Items = {.Server = "127.0.0.1"},
                            .Text = Format(SLostBlockRead, {"127.0.0.1"})});
  }

  std::unique_ptr<TDropRelay> relay_;
};

// Each change whose reply is lost was made once: the caller learns that its outcome is unknown
// (never a "no transaction" for a commit that committed), the session goes on on a new
// connection, and a fresh connection sees the change once.
TEST_F(LostReplyTest, AChangeWhoseReplyIsLostIsDoneOnceAndItsOutcomeCalledUnknown) {
  struct TCase {
    std::vector<std::string> before;  // steps that succeed first
    std::string lost;                 // the step whose reply is lost
    uint16_t code;                    // its request, and how many of that code come before
    int nth;
    std::string check;                // a read of what it changed
    std::string checked;              // how that read starts
  };
  const TCase cases[] = {
      {{}, "exec=UPDATE items SET Amount = Amount + 1 WHERE Id = 16", REQUEST_EXECUTESTMT, 1,
       "amount=items:16", "amount 0 value=49"},
      {{}, "exec=INSERT INTO notes (x) VALUES (7)", REQUEST_EXECUTESTMT, 1,
       "select=SELECT * FROM notes", "select 0 rows=1 "},
      {{"exec=START TRANSACTION", "exec=UPDATE items SET Amount = Amount + 1 WHERE Id = 17"},
       "exec=COMMIT", REQUEST_EXECUTESTMT, 3, "amount=items:17", "amount 0 value=52"},
      {{"start", "updblock=items:18:500"}, "commit0", REQUEST_COMMITTRANS, 1, "amount=items:18",
       "amount 0 value=500"},
      {{}, "addblock=items:1001", REQUEST_ADDRECORDBLOCK, 1, "find=items:1001",
       "find 0 found=1 id=1001"},
  };
  // A table without a key, where a second insert would simply be a second row.
  ASSERT_EQ(Run({"exec=CREATE TABLE notes (x INTEGER)"}, false),
            (std::vector<std::string>{"exec 0 rows=0"}));
  int dropped = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.lost);
    relay_->DropReplyTo(c.code, c.nth);
    std::vector<std::string> steps = c.before;
    steps.push_back(c.lost);
    steps.push_back(c.check);
    const std::vector<std::string> out = Run(steps, true);
    ASSERT_EQ(out.size(), steps.size());
    for (size_t i = 0; i < c.before.size(); ++i) {
      EXPECT_THAT(out[i], StartsWith(StepName(c.before[i]) + " 0"));
    }
    EXPECT_EQ(out[c.before.size()], OutcomeUnknown(c.lost));
    // The next request of the session reconnects.
    EXPECT_THAT(out.back(), StartsWith(c.checked));
    EXPECT_EQ(relay_->Dropped(), ++dropped);
    const std::vector<std::string> fresh = Run({c.check}, false);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_THAT(fresh[0], StartsWith(c.checked));
  }
}

// A read whose reply is lost is sent again on a new connection and answers what it answers
// without the loss: a block read from the start, a SELECT, a key search. The next block of a
// walk is not: the server's cursor moved on with the lost one, and the walk would skip its
// records; its caller is told that the read was lost, not that something may have been done.
TEST_F(LostReplyTest, AReadWhoseReplyIsLostIsSentAgain) {
  struct TCase {
    std::string step;
    uint16_t code;
  };
  const TCase cases[] = {
      {"read=items::40", REQUEST_READFIRSTRECORDBLOCK},
      {"select=SELECT * FROM items WHERE Id <= 20", REQUEST_EXECUTESTMT},
      {"find=items:16", REQUEST_FIND},
  };
  int dropped = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step);
    const std::vector<std::string> direct = Run({c.step}, false);
    ASSERT_EQ(direct.size(), 1u);
    ASSERT_THAT(direct[0], StartsWith(StepName(c.step) + " 0 "));
    relay_->DropReplyTo(c.code);
    EXPECT_EQ(Run({c.step}, true), direct);
    EXPECT_EQ(relay_->Dropped(), ++dropped);
  }
  const std::vector<std::string> walk = Run({"read=items::40"}, false);
  ASSERT_EQ(walk.size(), 1u);
  relay_->DropReplyTo(REQUEST_READNEXTRECORDBLOCK);
  EXPECT_EQ(Run({"read=items::40", "read=items::40"}, true),
            (std::vector<std::string>{ReadLost("read"), walk[0]}));
  EXPECT_EQ(relay_->Dropped(), ++dropped);
}

// A change lost inside a transaction: the server rolled the transaction back with the lost
// connection, and the commit that follows is told so with the server's own error (its code and
// its words), not an unknown error that wraps them; nothing of the transaction was saved.
TEST_F(LostReplyTest, ACommitAfterALostChangeIsRefusedInTheServersOwnWords) {
  relay_->DropReplyTo(REQUEST_UPDATERECORDBLOCK);
  EXPECT_EQ(Run({"start", "updblock=items:9:50", "commit0", "rollback", "amount=items:9"}, true),
            (std::vector<std::string>{
                "start 0", OutcomeUnknown("updblock"),
                std::string("commit0 11279 msg=TABRA Engine Error # 11279 ") + SLostTransaction,
                "rollback 0", "amount 0 value=27"}));
  EXPECT_EQ(relay_->Dropped(), 1);
}

// A connection the server closed while the client was idle (an administrator cut it, or the idle
// time-out) is not mistaken for a lost reply: the change sent next (a transaction's start, the
// first request of its step) goes out on a new connection and succeeds.
TEST_F(LostReplyTest, AChangeAfterTheServerClosedAnIdleConnectionGoesThrough) {
  std::vector<std::string> steps = {std::to_string(port_), "connect", "login=bob:bob-pw",
                                    "open=Sales", "wait", "start", "updblock=items:20:77",
                                    "commit0", "amount=items:20"};
  TChildProcess client(TB_REMOTEPROBE, steps);
  const std::optional<std::string> connected = client.ReadLine(HangGuardMs);
  ASSERT_TRUE(connected.has_value());
  ASSERT_THAT(*connected, StartsWith("connect 0 handle="));
  const std::string handle = connected->substr(std::string("connect 0 handle=").size());
  EXPECT_EQ(client.ReadLine(HangGuardMs), "login 0");
  EXPECT_EQ(client.ReadLine(HangGuardMs), "open 0");
  EXPECT_EQ(Admin({"connect", "login=root:root-pw", "detach=" + handle}).back(),
            "detach 0 detached=1");
  client.WriteLine("");
  EXPECT_EQ(client.ReadAll(HangGuardMs),
            (std::vector<std::string>{"wait 0", "start 0", "updblock 0 result=0", "commit0 0",
                                      "amount 0 value=77"}));
  EXPECT_EQ(client.Wait(HangGuardMs), 0);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
