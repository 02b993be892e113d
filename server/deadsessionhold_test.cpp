// A client whose connection is gone keeps its session on the server for a reconnect, and the
// session keeps its tables open. An operation that needs a table alone (a verification, an
// optimisation, a restructuring, an exclusive open) does not wait for that session to expire:
// the cursors of sessions without a connection on the table are closed, their SQL statements on
// it forget their prepared text (which closes their results and the cursors they kept), and the
// operation goes on. An ordinary open refused because such a session holds the table
// exclusively has it let go and is made, and so is every other request that reads a table's
// header or files (a data header, a backup, an export); a copy or saved result into a table
// needs it alone. A database opened to keep its tables open lets go of the table too. A table a
// connected client holds is refused as ever, and a backup refused so says which table and why.
// A client that comes back is told, for each cursor or statement closed so, that it was closed
// while its connection was lost; its others go on. Waits are on the server's count of connected
// sessions, asked on the admin port; every bound is a guard against a hang only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int HangGuardMs = 120000;

class DeadSessionHoldTest : public TServerFixture {
protected:
  void SetUp() override {
    TServerFixture::SetUp();
    EditConfiguration(
        [](TConfiguration& c) { ASSERT_TRUE(c.AddUser("root", "root-pw", "", true, 10)); });
    ASSERT_NE(StartServer(), 0);
    ASSERT_NE(adminPort_, 0);
  }

  // Waits until the server counts `count` connected client sessions.
  void WaitUntilConnected(int count) {
    const auto out =
        Admin({"connect", "login=root:root-pw", "untilconnected=" + std::to_string(count)});
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), "untilconnected 0 " + std::to_string(count));
  }

  // A client holding a cursor on items, killed; returned once the server has seen it go.
  void KillAHolder() { KillAHolder("login=bob:bob-pw", "hold=items", "hold 0"); }

  // A client of `login` that did `hold` on Sales (answered `held`), killed.
  void KillAHolder(const std::string& login, const std::string& hold, const std::string& held) {
    KillAHolder({login, "open=Sales", hold}, held);
  }

  // A client that ran `steps` after its connect (the last answered `held`), killed.
  void KillAHolder(const std::vector<std::string>& steps, const std::string& held) {
    std::vector<std::string> args = {"connect"};
    args.insert(args.end(), steps.begin(), steps.end());
    args.push_back("wait");
    auto holder = StartClient(args);
    ASSERT_TRUE(ReadUpTo(*holder, held));
    holder->Signal(SIGKILL);
    holder->Wait(HangGuardMs);
    WaitUntilConnected(0);
  }

  // One step of another client on Sales: its line.
  std::string Step(const std::string& step, const std::string& login = "login=bob:bob-pw") {
    const auto out = Probe({"connect", login, "open=Sales", step});
    return out.size() == 4 ? out[3] : "no answer";
  }

  // The records are all there, read by primary index and through a statement.
  void ExpectItemsWhole() {
    EXPECT_EQ(Step("amount=items:5"), "amount 0 value=15");
    EXPECT_THAT(Step("read=items::40"), StartsWith("read 0 rows=300 "));
    EXPECT_THAT(Step("select=SELECT Id FROM items"), StartsWith("select 0 rows=300 "));
  }
};

TEST_F(DeadSessionHoldTest, AKilledClientsCursorDoesNotKeepOthersFromATableAlone) {
  struct TCase {
    std::string step;
    std::string answer;  // the start of the step's line
  };
  const TCase cases[] = {
      {"verify=items", "verify 0 result=1"},
      {"exec=VERIFY TABLE items", "exec 0"},
      {"optimize=items", "optimize 0"},
      {"exec=OPTIMIZE TABLE items", "exec 0"},
      {"exec=ALTER TABLE items ADD extra INTEGER", "exec 0"},
      {"excl=items", "excl 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step);
    KillAHolder();
    EXPECT_THAT(Step(c.step), StartsWith(c.answer));
  }
  // The records are all there.
  EXPECT_EQ(Step("amount=items:5"), "amount 0 value=15");
  EXPECT_THAT(Step("read=items::40"), StartsWith("read 0 rows=300 "));
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Table [items] closed for work that needs it alone, connection lost"));
}

TEST_F(DeadSessionHoldTest, ATableAConnectedClientHoldsIsStillRefused) {
  KillAHolder();
  // A cursor held open, and a table its database keeps open after the cursor closed.
  const std::vector<std::string> holds[] = {{"open=Sales", "hold=items", "hold 0"},
                                            {"openkeep=Sales", "opencur=items", "opencur 0"}};
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold[1]);
    auto live = StartClient({"connect", "login=bob:bob-pw", hold[0], hold[1], "wait"});
    ASSERT_TRUE(ReadUpTo(*live, hold[2]));
    EXPECT_EQ(Step("verify=items"), "verify 11013");
    EXPECT_THAT(Step("exec=OPTIMIZE TABLE items"), StartsWith("exec 11013"));
    EXPECT_EQ(Step("excl=items"), "excl 11013");
    // Once it has let go, the table is had alone.
    live->WriteLine("");
    EXPECT_EQ(live->Wait(HangGuardMs), 0);
    WaitUntilConnected(0);
    EXPECT_EQ(Step("verify=items"), "verify 0 result=1");
  }
}

TEST_F(DeadSessionHoldTest, AReconnectedClientIsToldItsCursorWasClosedAndKeepsTheOthers) {
  const auto made = Probe({"connect", "login=bob:bob-pw", "open=Sales",
                           "exec=CREATE TABLE notes (Id INTEGER)",
                           "exec=INSERT INTO notes (Id) VALUES (1)"});
  ASSERT_EQ(made.size(), 5u);
  ASSERT_THAT(made[4], StartsWith("exec 0"));
  auto client = StartClient({"verbose", "connect", "login=bob:bob-pw", "open=Sales", "hold=items",
                        "hold=notes", "drop", "wait", "reconnect", "heldrows=items",
                        "heldrows=notes", "heldrows=items", "read=items::40"});
  ASSERT_TRUE(ReadUpTo(*client, "drop 0"));
  WaitUntilConnected(0);
  EXPECT_EQ(Step("verify=items"), "verify 0 result=1");
  client->WriteLine("");
  const auto rest = client->ReadAll(HangGuardMs);
  EXPECT_EQ(client->Wait(HangGuardMs), 0);
  ASSERT_EQ(rest.size(), 6u);
  EXPECT_EQ(rest[0], "wait 0");
  EXPECT_EQ(rest[1], "reconnect 0");
  // Told each time, until it opens the table again.
  for (const std::string& line : {rest[2], rest[4]}) {
    EXPECT_THAT(line, StartsWith("heldrows 11279 msg="));
    EXPECT_THAT(line, HasSubstr("The table 'items' was closed while the connection to the "
                                "server was lost"));
  }
  EXPECT_EQ(rest[3], "heldrows 0 rows=1");
  EXPECT_THAT(rest[5], StartsWith("read 0 rows=300 "));
}

// A statement holds the tables it reads from its preparation on (a canned result keeps its
// source's cursors; a data change keeps the cursor it writes through), whether it ran, and
// whether its client was reading the result when it was killed.
TEST_F(DeadSessionHoldTest, AKilledClientsStatementDoesNotKeepOthersFromATableAlone) {
  struct TCase {
    std::string hold, held;  // the killed client's statement step and its line
    std::string step, answer;
  };
  const std::string select = "SELECT Id FROM items";
  const std::string update = "UPDATE items SET Amount = Amount + 0 WHERE Id = 1";
  const TCase cases[] = {
      {"keepsql=" + select, "keepsql 0", "verify=items", "verify 0 result=1"},
      {"keepsql=" + select, "keepsql 0", "exec=ALTER TABLE items ADD extra1 INTEGER", "exec 0"},
      {"keepexec=" + select, "keepexec 0", "exec=VERIFY TABLE items", "exec 0"},
      {"keepexec=" + select, "keepexec 0", "exec=ALTER TABLE items ADD extra2 INTEGER", "exec 0"},
      {"keepreading=" + select, "keepreading 0 rows=40", "optimize=items", "optimize 0"},
      {"keepreading=" + select, "keepreading 0 rows=40",
       "exec=ALTER TABLE items ADD extra3 INTEGER", "exec 0"},
      {"keepexec=" + update, "keepexec 0", "excl=items", "excl 0"},
      {"keepexec=" + update, "keepexec 0", "exec=ALTER TABLE items ADD extra4 INTEGER", "exec 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.hold + " then " + c.step);
    KillAHolder("login=bob:bob-pw", c.hold, c.held);
    EXPECT_THAT(Step(c.step), StartsWith(c.answer));
  }
  ExpectItemsWhole();
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Table [items] closed for work that needs it alone, connection lost"));
}

TEST_F(DeadSessionHoldTest, AStatementOfAConnectedClientStillKeepsATableAlone) {
  auto live = StartClient({"connect", "login=bob:bob-pw", "open=Sales",
                           "keepreading=SELECT Id FROM items", "wait"});
  ASSERT_TRUE(ReadUpTo(*live, "keepreading 0 rows=40"));
  EXPECT_EQ(Step("verify=items"), "verify 11013");
  EXPECT_THAT(Step("exec=ALTER TABLE items ADD extra INTEGER"), StartsWith("exec 11013"));
  live->WriteLine("");
  EXPECT_EQ(live->Wait(HangGuardMs), 0);
}

TEST_F(DeadSessionHoldTest, AReconnectedClientIsToldItsStatementWasClosed) {
  auto client = StartClient({"verbose", "connect", "login=bob:bob-pw", "open=Sales",
                             "keepreading=SELECT Id FROM items", "drop", "wait", "reconnect",
                             "keptrows", "keptexec", "keepexec=SELECT Id FROM items",
                             "keptrows"});
  ASSERT_TRUE(ReadUpTo(*client, "drop 0"));
  WaitUntilConnected(0);
  EXPECT_THAT(Step("exec=ALTER TABLE items ADD extra INTEGER"), StartsWith("exec 0"));
  client->WriteLine("");
  const auto rest = client->ReadAll(HangGuardMs);
  EXPECT_EQ(client->Wait(HangGuardMs), 0);
  ASSERT_EQ(rest.size(), 6u);
  EXPECT_EQ(rest[0], "wait 0");
  EXPECT_EQ(rest[1], "reconnect 0");
  // Its result and the statement itself, until it prepares it again.
  for (const std::string& line : {rest[2], rest[3]}) {
    EXPECT_THAT(line, HasSubstr(" 11279 msg="));
    EXPECT_THAT(line, HasSubstr("The table 'items' was closed while the connection to the "
                                "server was lost"));
  }
  EXPECT_THAT(rest[2], StartsWith("keptrows "));
  EXPECT_THAT(rest[3], StartsWith("keptexec "));
  EXPECT_EQ(rest[4], "keepexec 0");
  EXPECT_EQ(rest[5], "keptrows 0 rows=300");
}

// A killed client's exclusive open keeps nobody out: an ordinary open refused for it has the
// session let go of the table and is made. A user with the read right alone may open a table
// exclusively, as any user who may open it.
TEST_F(DeadSessionHoldTest, AKilledClientsExclusiveOpenDoesNotKeepOthersOut) {
  struct TCase {
    std::string holder;  // the killed client's login
    std::string login, step, answer;
  };
  const std::string reader = "login=reader:reader-pw";
  const std::string bob = "login=bob:bob-pw";
  const TCase cases[] = {
      {bob, reader, "read=items::40", "read 0 rows=300 "},
      {reader, reader, "select=SELECT Id FROM items", "select 0 rows=300 "},
      {bob, bob, "opencur=items", "opencur 0"},
      {reader, bob, "exec=UPDATE items SET Amount = Amount + 0 WHERE Id = 1", "exec 0 rows=1"},
      {bob, bob, "verify=items", "verify 0 result=1"},
      {reader, bob, "exec=ALTER TABLE items ADD extra INTEGER", "exec 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.holder + " holds, then " + c.login + " " + c.step);
    KillAHolder(c.holder, "exclhold=items", "exclhold 0");
    EXPECT_THAT(Step(c.step, c.login), StartsWith(c.answer));
  }
  ExpectItemsWhole();
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Table [items] closed for another user's open of it, connection lost"));
}

TEST_F(DeadSessionHoldTest, AConnectedClientsExclusiveOpenStillKeepsOthersOut) {
  auto live = StartClient({"connect", "login=reader:reader-pw", "open=Sales", "exclhold=items",
                           "wait"});
  ASSERT_TRUE(ReadUpTo(*live, "exclhold 0"));
  EXPECT_EQ(Step("read=items::40"), "read 11013");
  EXPECT_THAT(Step("select=SELECT Id FROM items"), StartsWith("select 11013"));
  live->WriteLine("");
  EXPECT_EQ(live->Wait(HangGuardMs), 0);
  WaitUntilConnected(0);
  EXPECT_THAT(Step("read=items::40"), StartsWith("read 0 rows=300 "));
}

TEST_F(DeadSessionHoldTest, AReconnectedClientIsToldItsExclusiveOpenWasClosed) {
  auto client = StartClient({"verbose", "connect", "login=bob:bob-pw", "open=Sales",
                             "exclhold=items", "drop", "wait", "reconnect", "heldrows=items",
                             "read=items::40"});
  ASSERT_TRUE(ReadUpTo(*client, "drop 0"));
  WaitUntilConnected(0);
  EXPECT_THAT(Step("read=items::40", "login=reader:reader-pw"), StartsWith("read 0 rows=300 "));
  client->WriteLine("");
  const auto rest = client->ReadAll(HangGuardMs);
  EXPECT_EQ(client->Wait(HangGuardMs), 0);
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[1], "reconnect 0");
  EXPECT_THAT(rest[2], StartsWith("heldrows 11279 msg="));
  EXPECT_THAT(rest[2], HasSubstr("The table 'items' was closed while the connection to the "
                                 "server was lost"));
  EXPECT_THAT(rest[3], StartsWith("read 0 rows=300 "));
}

// A database opened to keep its tables open keeps a table's object once the cursors and
// statements on it are gone: a killed client's kept table keeps nobody from the table alone,
// whether the client had closed its cursor itself or left a cursor or statement open.
TEST_F(DeadSessionHoldTest, AKilledClientsKeptTableDoesNotKeepOthersFromATableAlone) {
  struct TCase {
    std::string hold, held;  // the killed client's step on the database kept open, its line
    std::string step, answer;
  };
  const std::string select = "SELECT Id FROM items";
  const TCase cases[] = {
      {"opencur=items", "opencur 0", "exec=VERIFY TABLE items", "exec 0"},
      {"opencur=items", "opencur 0", "exec=OPTIMIZE TABLE items", "exec 0"},
      {"opencur=items", "opencur 0", "excl=items", "excl 0"},
      {"keepsql=" + select, "keepsql 0", "exec=VERIFY TABLE items", "exec 0"},
      {"keepexec=" + select, "keepexec 0", "optimize=items", "optimize 0"},
      {"hold=items", "hold 0", "excl=items", "excl 0"},
      {"opencur=items", "opencur 0", "exec=EXPORT TABLE items EXCLUSIVE TO \"items.csv\"",
       "exec 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.hold + " then " + c.step);
    KillAHolder({"login=bob:bob-pw", "openkeep=Sales", c.hold}, c.held);
    EXPECT_THAT(Step(c.step), StartsWith(c.answer));
  }
  ExpectItemsWhole();
}

// The requests that read a table's header or files or replace a table, made by nobody else's
// ordinary open: a killed client's exclusive open keeps none of them out.
TEST_F(DeadSessionHoldTest, AKilledClientsExclusiveOpenDoesNotKeepTheOtherTableRequestsOut) {
  // A second table for the backup, and a copy of items to copy and save back into it.
  const auto made =
      Probe({"connect", "login=bob:bob-pw", "open=Sales", "exec=CREATE TABLE notes (Id INTEGER)",
             "exec=INSERT INTO notes (Id) VALUES (1)", "copyto=items:spare"});
  ASSERT_EQ(made.size(), 6u);
  ASSERT_EQ(made[5], "copyto 0");
  struct TCase {
    std::string hold, held;  // the killed client's step and its line
    std::string step, answer;
  };
  const std::string exclusive = "exclhold=items";
  const TCase cases[] = {
      {exclusive, "exclhold 0", "header=items", "header 0 records=300"},
      {exclusive, "exclhold 0", "backup=both.bkp:notes,items", "backup 0 done=1"},
      {exclusive, "exclhold 0", "copyto=spare:items", "copyto 0"},
      {exclusive, "exclhold 0", "saveto=items:SELECT * FROM spare", "saveto 0"},
      {exclusive, "exclhold 0", "exec=EXPORT TABLE items TO \"items.csv\"", "exec 0"},
      // A table replaced needs it alone: an ordinary open is let go of too.
      {"hold=items", "hold 0", "exec=SELECT * INTO items FROM spare", "exec 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.hold + " then " + c.step);
    KillAHolder("login=bob:bob-pw", c.hold, c.held);
    EXPECT_THAT(Step(c.step), StartsWith(c.answer));
  }
  EXPECT_THAT(Step("read=items::40"), StartsWith("read 0 rows=300 "));
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Table [items] closed for another user's open of it, connection lost"));
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Table [items] closed for work that needs it alone, connection lost"));
}

// A backup that cannot copy a table answers why, naming the table, and says so in the log;
// the backup file is not left behind.
TEST_F(DeadSessionHoldTest, ABackupThatCannotCopyATableSaysWhichAndWhy) {
  ASSERT_THAT(Step("exec=CREATE TABLE notes (Id INTEGER)"), StartsWith("exec 0"));
  auto live = StartClient(
      {"connect", "login=reader:reader-pw", "open=Sales", "exclhold=items", "wait"});
  ASSERT_TRUE(ReadUpTo(*live, "exclhold 0"));
  const auto out = Probe(
      {"verbose", "connect", "login=bob:bob-pw", "open=Sales", "backup=both.bkp:notes,items"});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_THAT(out[3], StartsWith("backup 11013 msg="));
  EXPECT_THAT(out[3], HasSubstr("'items'"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(SalesDir()) / "both.bkp"));
  EXPECT_THAT(ReadTextFile(LogFile()),
              HasSubstr("Backup of database [Sales] into [both.bkp] failed at table [items]: "
                        "TABRA Engine Error # 11013"));
  live->WriteLine("");
  EXPECT_EQ(live->Wait(HangGuardMs), 0);
  WaitUntilConnected(0);
  EXPECT_EQ(Step("backup=both.bkp:notes,items"), "backup 0 done=1");
}

}  // namespace
}  // namespace servertest
}  // namespace tb
