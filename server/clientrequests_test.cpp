// Client requests beyond reading, through the real server program and client processes: the
// in-memory database, transactions, batch reads at the end of a table, single-record and block
// writes with the rights they need, BLOB reads and writes, SQL statements, and table names that
// try to leave their database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

// A probe run answers one line for each step, in order. After connect, login and open, which take
// out[0] to out[2], the first step of interest is therefore out[3]; adding a step shifts the
// indexes that follow.
class ClientRequestsTest : public TServerFixture {
protected:
  // User "editor" (password "editor-pw") with the read and update rights on Sales only.
  void AddEditor() {
    // A failed ASSERT here leaves only this helper, not the test that called it. The test calls it
    // before StartServer, so that the user is already set up when the server starts.
    TConfiguration c(nullptr);
    c.SetFileName(ConfigFile());
    ASSERT_TRUE(c.LoadFromFile());
    ASSERT_TRUE(c.AddUser("editor", "editor-pw", "", false, 10));
    // The mask is 5, bits 0 and 2. The bits left out are why this user's appends and deletes are
    // refused.
    ASSERT_TRUE(c.AddDatabaseUser("Sales", "editor", (1u << 0) | (1u << 2)));
  }

  // The rows of a SELECT run locally, as the probe prints them.
  std::string LocalSelect(const std::string& sql) {
    // Reads the Sales directory from the test process itself, without going through the server,
    // which gives an independent result to compare a remote SELECT with.
    TTabraDatabase db;
    db.SetDatabaseName("Local");
    db.SetDirectory(SalesDir());
    db.Open();
    std::vector<std::vector<uint8_t>> rows;
    {
      // The inner block makes the statement go before the database is closed. Within it, the
      // statement is destroyed before the directory object it points to, being declared after it.
      TDirectoryStatementDatabase files(*EngineDirectoryOf(db));
      TQueryStatement s(&files);
      s.SetTableResolver(&files);
      s.Prepare(sql);
      TDataCursor* c = s.Execute();
      std::vector<uint8_t> record(size_t(c->GetRecordSize()));
      c->SetToBegin();
      while (c->GetNextRecord(record.data()) == 0) rows.push_back(record);
    }
    db.Close();
    return RowsDigest(rows);
  }
};

// The same table name is asked for twice: absent while the in-memory database is current, present
// once Sales is open. The second number of the answer is the found flag. An unknown database name
// is answered 11294.
TEST_F(ClientRequestsTest, MemoryInAnyCaseOpensTheClientsOwnInMemoryDatabase) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=reader:reader-pw", "memory", "exists=items",
                          "open=Sales", "exists=items", "open=Nowhere"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[2], "memory 0");
  EXPECT_EQ(out[3], "exists 0 0");
  EXPECT_EQ(out[5], "exists 0 1");
  EXPECT_EQ(out[6], "open 11294");
}

TEST_F(ClientRequestsTest, ACommitWithEndFlagZeroStillEndsTheTransaction) {
  ASSERT_NE(StartServer(), 0);
  // A child process instead of a plain probe run, because this session must stay connected at its
  // "wait" step while a second one works on the same tables.
  TChildProcess first(TB_REMOTEPROBE, {std::to_string(port_), "connect", "login=bob:bob-pw",
                                       "open=Sales", "start", "commit0", "wait", "logout"});
  // Reading these five answers makes sure the commit is done before the other session starts its
  // transaction. Only the start of each line is compared, as the connect answer may carry more.
  for (const char* line : {"connect", "login 0", "open 0", "start 0", "commit0 0"}) {
    const auto got = first.ReadLine();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->rfind(line, 0), 0u) << *got;
  }
  // The first session still stands; its tables are free again for another transaction.
  const auto other = Probe({"connect", "login=bob:bob-pw", "open=Sales", "start", "append=items:900",
                            "commit0"});
  EXPECT_EQ(other[3], "start 0");
  EXPECT_EQ(other[4].rfind("append 0", 0), 0u) << other[4];
  EXPECT_EQ(other[5], "commit0 0");
  // Releases the "wait" step, so the first session goes on to log out and its process can end with
  // 0.
  first.WriteLine("go");
  EXPECT_EQ(first.Wait(), 0);
}

// The end of the table takes an entry of its own. From 290 of 300 records, a batch of 20 gives ten
// records and one end entry, so 11; from 300 it gives the end entry alone, even for a batch of
// one. Three records from the start fill the batch before the end is met, so the result is 0.
TEST_F(ClientRequestsTest, BatchReadsAtTheEndAnswerOneEntryWithTheEndStatus) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=reader:reader-pw", "open=Sales",
                          "nextat=items:300:1", "nextat=items:300:20", "nextat=items:290:20",
                          "nextat=items:0:3", "open2=items"});
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[3], "nextat 0 entries=1 result=8706 eof=1");
  EXPECT_EQ(out[4], "nextat 0 entries=1 result=8706 eof=1");
  EXPECT_EQ(out[5], "nextat 0 entries=11 result=8706 eof=1");
  EXPECT_EQ(out[6], "nextat 0 entries=3 result=0 eof=0");
  // The second cursor of the session on the table gets no description: the client, counting
  // the same way, reads its reply without one.
  EXPECT_EQ(out[7].rfind("open2 0", 0), 0u) << out[7];
}

TEST_F(ClientRequestsTest, EachWriteNeedsItsRight) {
  AddEditor();
  ASSERT_NE(StartServer(), 0);
  // With read and update rights, the append and both the block add and block delete are refused
  // with 11288, while the block update and the BLOB write pass: storing a BLOB counts as an update
  // of its record.
  const auto editor = Probe({"connect", "login=editor:editor-pw", "open=Sales", "append=items:700",
                             "addblock=items:701", "delblock=items:5", "updblock=items:5:1.5",
                             "putblob=items:6:x"});
  ASSERT_EQ(editor.size(), 8u);
  EXPECT_EQ(editor[3], "append 11288");
  EXPECT_EQ(editor[4], "addblock 11288");
  EXPECT_EQ(editor[5], "delblock 11288");
  EXPECT_EQ(editor[6], "updblock 0 result=0");
  EXPECT_EQ(editor[7], "putblob 0");
  // The reader aims at the values the editor has just written, records 5 and 6, so that a write
  // let through by mistake would replace them and show in the check below.
  const auto reader = Probe({"connect", "login=reader:reader-pw", "open=Sales",
                             "updblock=items:5:2.5", "putblob=items:6:y",
                             "exec=UPDATE items SET Amount = 3 WHERE Id = 7",
                             "exec=DELETE FROM items WHERE Id = 7"});
  ASSERT_EQ(reader.size(), 7u);
  EXPECT_EQ(reader[3], "updblock 11288");
  EXPECT_EQ(reader[4], "putblob 11288");
  EXPECT_EQ(reader[5], "exec 11288");
  EXPECT_EQ(reader[6], "exec 11288");
  // Nothing the reader tried reached the table.
  const auto check = Probe({"connect", "login=bob:bob-pw", "open=Sales",
                            "exec=UPDATE items SET Amount = 0 WHERE Amount = 1.5",
                            "getblob=items:6:0:10", "select=SELECT * FROM items WHERE Id = 7"});
  // One row still has Amount 1.5: the editor's update was stored and the reader's 2.5 did not
  // replace it.
  EXPECT_EQ(check[3], "exec 0 rows=1");
  EXPECT_EQ(check[4], "getblob 0 size=1 got=1 text=x");
  EXPECT_EQ(check[5], "select 0 " + LocalSelect("SELECT * FROM items WHERE Id = 7"));
  // The comparison above would also hold if both sides returned no rows; this shows that record 7
  // was not deleted.
  EXPECT_THAT(check[5], ::testing::HasSubstr("rows=1 "));
}

// The counts trace the table: 300 records, 301 after the add, 300 after the delete. The final
// UPDATE finds exactly one row with 12.5, which shows that the block update changed a single
// record.
TEST_F(ClientRequestsTest, BlockWritesAddUpdateAndDeleteByBookmark) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "addblock=items:500",
                          "updblock=items:500:12.5", "delblock=items:17",
                          "exec=UPDATE items SET Amount = 1 WHERE Amount = 12.5"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3], "addblock 0 result=0 count=301");
  EXPECT_EQ(out[4], "updblock 0 result=0");
  EXPECT_EQ(out[5], "delblock 0 result=0 count=300");
  EXPECT_EQ(out[6], "exec 0 rows=1");
}

// "hello" has five bytes. Offset 5 is its end and gives nothing, without an error; offset 1 with
// length 3 gives "ell"; offset 3 with length 99 is cut to the two bytes left. A record without a
// BLOB reads as size 0.
TEST_F(ClientRequestsTest, ABlobReadAtItsLengthGivesNothing) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "putblob=items:9:hello",
                          "getblob=items:9:5:10", "getblob=items:9:1:3", "getblob=items:9:3:99",
                          "getblob=items:10:0:5"});
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[3], "putblob 0");
  EXPECT_EQ(out[4], "getblob 0 size=5 got=0 text=");
  EXPECT_EQ(out[5], "getblob 0 size=5 got=3 text=ell");
  EXPECT_EQ(out[6], "getblob 0 size=5 got=2 text=lo");
  EXPECT_EQ(out[7], "getblob 0 size=0 got=0 text=");
  // Stored: another session reads it from the file.
  const auto again = Probe({"connect", "login=bob:bob-pw", "open=Sales", "getblob=items:9:1:3"});
  EXPECT_EQ(again[3], "getblob 0 size=5 got=3 text=ell");
}

// The single "?" is the one parameter counted. For the SELECT only the kind is compared, since its
// answer goes on with more; the misspelt keyword fails at prepare with 11949.
TEST_F(ClientRequestsTest, PreparingAnUpdateGivesItsKindAndTableOnly) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales",
                          "prepare=UPDATE items SET Amount = 2 WHERE Id = ?",
                          "prepare=SELECT Id FROM items", "prepare=SELEC nothing"});
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[3], "prepare 0 kind=3 live=0 params=1 table=items");
  EXPECT_EQ(out[4].rfind("prepare 0 kind=1 ", 0), 0u) << out[4];
  EXPECT_EQ(out[5], "prepare 11949");
}

TEST_F(ClientRequestsTest, ARemoteSelectReturnsTheRowsOfALocalOne) {
  ASSERT_NE(StartServer(), 0);
  // One statement each for a full read, a filter with an order on another column, an aggregate,
  // and a result without rows.
  const std::vector<std::string> statements = {
      "SELECT * FROM items",
      "SELECT Id, Name FROM items WHERE Id > 250 ORDER BY Name",
      "SELECT COUNT(*), SUM(Amount) FROM items",
      "SELECT * FROM items WHERE Id = 0",
  };
  std::vector<std::string> steps = {"connect", "login=reader:reader-pw", "open=Sales"};
  for (const std::string& sql : statements) steps.push_back("select=" + sql);
  const auto out = Probe(steps);
  ASSERT_EQ(out.size(), steps.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    // Three steps come before the statements, so statement i is answered at 3 + i.
    EXPECT_EQ(out[3 + i], "select 0 " + LocalSelect(statements[i])) << statements[i];
  }
}

// Going up a folder is refused with either separator, and so is an absolute path. The plain name
// at the end still opens, so the refusals leave the session usable.
TEST_F(ClientRequestsTest, TableNamesCannotLeaveTheirDatabase) {
  std::filesystem::create_directories(dir_ / "other");
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "opencur=../sales/items",
                          "opencur=/etc/passwd", "exists=..\\sales\\items", "opencur=items"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3], "opencur 11308");
  EXPECT_EQ(out[4], "opencur 11308");
  EXPECT_EQ(out[5], "exists 11308");
  EXPECT_EQ(out[6], "opencur 0");
}

// A failed locate is no error: it answers 0 with found=0 and id=0. Both ends of a range are
// included, so 10 to 19 gives ten rows, and 295 to 400 stops at the last record, 300, giving six.
TEST_F(ClientRequestsTest, LocateAndRangeWorkOnTheServerCursor) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=reader:reader-pw", "open=Sales", "locate=items:77",
                          "locate=items:999", "range=items:10:19", "range=items:295:400"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3], "locate 0 found=1 id=77");
  EXPECT_EQ(out[4], "locate 0 found=0 id=0");
  EXPECT_EQ(out[5], "range 0 rows=10");
  EXPECT_EQ(out[6], "range 0 rows=6");
}

TEST_F(ClientRequestsTest, DeletingInMemoryTablesTouchesOnlyTheSessionsOwn) {
  ASSERT_NE(StartServer(), 0);
  TChildProcess alpha(TB_REMOTEPROBE,
                      {std::to_string(port_), "client=alpha", "connect", "login=bob:bob-pw",
                       "memory", "exec=CREATE TABLE scratch (x INTEGER)", "exists=scratch", "wait",
                       "exists=scratch", "delmem=", "exists=scratch"});
  // Waits until the table exists in alpha's database; otherwise beta could run its deletes before
  // there was anything to lose.
  for (const char* line : {"client 0", "connect 0", "login 0", "memory 0", "exec 0", "exists 0 1"}) {
    const auto got = alpha.ReadLine();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->rfind(line, 0), 0u) << *got;
  }
  // Another client naming alpha's in-memory database deletes only its own tables.
  const auto beta = Probe({"client=beta", "connect", "login=bob:bob-pw", "delmem=alpha",
                           "delmem=../sales"});
  // Both deletes answer 0 whether or not they found tables, so these lines alone prove nothing;
  // alpha's own "exists" after "go" and the check of items on disk do.
  EXPECT_EQ(beta[3], "delmem 0");
  EXPECT_EQ(beta[4], "delmem 0");
  alpha.WriteLine("go");
  EXPECT_EQ(alpha.ReadLine(), "wait 0");
  EXPECT_EQ(alpha.ReadLine(), "exists 0 1");
  // With an empty name the delete works on alpha's own database, and the table is gone afterwards.
  EXPECT_EQ(alpha.ReadLine(), "delmem 0");
  EXPECT_EQ(alpha.ReadLine(), "exists 0 0");
  EXPECT_EQ(alpha.Wait(), 0);
  // The database directory on disk is untouched.
  EXPECT_EQ(Probe({"connect", "login=bob:bob-pw", "open=Sales", "exists=items"})[3], "exists 0 1");
}

// A client of another user that announces the same identity gets an in-memory database of its
// own: it neither sees nor deletes the first client's in-memory tables.
TEST_F(ClientRequestsTest, AnotherUsersClientWithTheSameIdentityDoesNotReachItsInMemoryTables) {
  ASSERT_NE(StartServer(), 0);
  TChildProcess alpha(TB_REMOTEPROBE,
                      {std::to_string(port_), "client=alpha", "connect", "login=bob:bob-pw",
                       "memory", "exec=CREATE TABLE scratch (x INTEGER)", "wait", "tables"});
  for (const char* line : {"client 0", "connect 0", "login 0", "memory 0", "exec 0"}) {
    const auto got = alpha.ReadLine();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->rfind(line, 0), 0u) << *got;
  }
  // The reader logs in under the client identity "alpha" while bob's session is still waiting. Its
  // table list is empty, and its delete answers 0 without reaching bob's table, as bob's list
  // below shows.
  const auto other = Probe({"client=alpha", "connect", "login=reader:reader-pw", "memory",
                            "tables", "delmem=alpha"});
  ASSERT_EQ(other.size(), 6u);
  EXPECT_EQ(other[4], "tables 0");
  EXPECT_EQ(other[5], "delmem 0");
  alpha.WriteLine("go");
  EXPECT_EQ(alpha.ReadLine(), "wait 0");
  EXPECT_EQ(alpha.ReadLine(), "tables 0 scratch");
  EXPECT_EQ(alpha.Wait(), 0);
}

// The answer gives the number of tables named, then their names: "1:items", or "0:" when the
// statement names none. The COMMIT ends the first transaction before the second START.
TEST_F(ClientRequestsTest, StartTransactionInSqlAnswersTheTablesItNames) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales",
                          "exec=START TRANSACTION WITH items", "exec=COMMIT",
                          "exec=START TRANSACTION", "exec=ROLLBACK"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3], "exec 0 rows=0 tables=1:items");
  EXPECT_EQ(out[4], "exec 0 rows=0");
  EXPECT_EQ(out[5], "exec 0 rows=0 tables=0:");
}

}  // namespace
}  // namespace servertest
}  // namespace tb
