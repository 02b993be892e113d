// The database component: name and directory rules, connecting and disconnecting, and
// transactions with their refusals; two processes committing to one folder through database
// components lose nothing.
#include "engine/components/tabradatabase.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/tabraquery.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using recordtest::AppendItem;
using recordtest::CreateItemsTable;
using recordtest::kCode;
using recordtest::OpenCursor;
using recordtest::TRecordImage;

using dsctest::ExpectRefusal;

// Codes of every live record of a table, read through a fresh cursor.
std::multiset<std::string> Codes(TDataDirectory& db, const std::string& table) {
  // A cursor of its own starts from what the directory holds now, whatever position or record
  // buffers the test's own cursors still have.
  auto cursor = OpenCursor(db, table);
  // A multiset keeps duplicates, so a record written twice shows up as a difference instead of
  // vanishing as it would in a set.
  std::multiset<std::string> codes;
  cursor->SetToBegin();
  // One image sized from the cursor serves for all records. The loop below stops at the first
  // non-zero code, whether that is the end of the table or an error.
  TRecordImage r(*cursor);
  while (cursor->GetNextRecord(r.Data()) == 0) codes.insert(r.Text(kCode));
  return codes;
}

// Gives each test a database component named "Books" on a fresh temporary folder. It is handed
// over closed, and tests open it themselves or through OpenWithItems.
class TabraDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    db_ = std::make_unique<TTabraDatabase>();
    // Name and directory must be set before opening, because an open database refuses both.
    db_->SetDatabaseName("Books");
    db_->SetDirectory(dir_.Path());
  }
  void TearDown() override {
    // The component goes before the engine is switched off, so that its close still finds a
    // running engine.
    db_.reset();
    DefaultEngine().SetActive(false);
  }
  // Opens the database and creates the sample table "items" in it.
  TDataDirectory& OpenWithItems() {
    // The reference handed back holds until the database is closed; after that EngineDirectoryOf
    // answers null, and a reopened database must be asked again.
    db_->Open();
    CreateItemsTable(*EngineDirectoryOf(*db_), "items");
    return *EngineDirectoryOf(*db_);
  }

  // Declared before db_ so that it is destroyed after it.
  TTestTempDir dir_;
  std::unique_ptr<TTabraDatabase> db_;
};

TEST_F(TabraDatabaseTest, NamesAndDirectoriesAreNormalised) {
  TTabraDatabase d;
  EXPECT_EQ(d.SessionName(), "Default");
  EXPECT_EQ(d.Session(), &DefaultSession());
  EXPECT_TRUE(d.KeepConnection());
  EXPECT_FALSE(d.KeepTablesOpen());
  // Forward slashes become backslashes and trailing separators go, here both of the two at the
  // end.
  d.SetDirectory("c:/data/company\\\\");
  EXPECT_EQ(d.Directory(), "c:\\data\\company");
  // A remote name loses its leading separator as well: "/far/db/" becomes "far\db".
  d.SetRemoteDatabase("/far/db/");
  EXPECT_EQ(d.RemoteDatabase(), "far\\db");
  // A path is refused as a name. The message already shows backslashes, so the name is normalised
  // before it is checked.
  ExpectRefusal([&] { d.SetDatabaseName("c:/data"); }, "Database name 'c:\\data' is not valid");
  // The temporary flag lifts that rule, and the same path is then accepted as a name.
  d.SetTemporary(true);
  d.SetDatabaseName("c:/data");
  EXPECT_EQ(d.DatabaseName(), "c:\\data");
}

TEST_F(TabraDatabaseTest, ConnectingNeedsAName) {
  TTabraDatabase d;
  ExpectRefusal([&] { d.Open(); }, "Database name is missing");
  // Once the component has a name of its own, the message is prefixed with it.
  d.SetName("dbaNone");
  ExpectRefusal([&] { d.Open(); }, "dbaNone: Database name is missing");
  EXPECT_FALSE(d.Connected());
}

TEST_F(TabraDatabaseTest, ConnectingActivatesTheSessionAndOpensTheDirectory) {
  db_->Open();
  EXPECT_TRUE(db_->Connected());
  EXPECT_TRUE(DefaultSession().Active());
  ASSERT_NE(EngineDirectoryOf(*db_), nullptr);
  EXPECT_EQ(EngineDirectoryOf(*db_)->UseCount, 1);
  // From here on, each setting that decides what the open database is bound to must be refused.
  ExpectRefusal([&] { db_->SetDirectory("elsewhere"); },
                "Cannot perform this operation on an open database");
  ExpectRefusal([&] { db_->SetDatabaseName("Other"); },
                "Cannot perform this operation on an open database");
  // False is the value the property already has, so the refusal does not depend on an actual
  // change.
  ExpectRefusal([&] { db_->SetKeepTablesOpen(false); },
                "Cannot perform this operation on an open database");
  db_->Close();
  EXPECT_EQ(EngineDirectoryOf(*db_), nullptr);
  // Closing must also take the database out of the engine's session, not just mark the component
  // as closed.
  EXPECT_EQ(EngineSessionOf(DefaultSession())->DatabaseCount(), 0u);
}

TEST_F(TabraDatabaseTest, UnknownSessionNameIsRefusedWhenConnecting) {
  // Setting an unknown session name does not throw. The refusal comes from Open, which is when the
  // name has to lead to a session.
  db_->SetSessionName("Nowhere");
  EXPECT_EQ(db_->Session(), &DefaultSession()) << "binding left as it was";
  ExpectRefusal([&] { db_->Open(); }, "Session name 'Nowhere' is not valid");
}

TEST_F(TabraDatabaseTest, DuplicateNamesInASession) {
  TTabraDatabase other;
  // Names are compared without regard to case: "books" collides with the fixture's "Books",
  // although that database is still closed.
  ExpectRefusal([&] { other.SetDatabaseName("books"); }, "Database name 'books' already exists");
  // An unused temporary database of that name gives way to a persistent one.
  TTabraDatabase& temp = DefaultSession().OpenDatabase("Memory");
  // Closing leaves the temporary component registered in the session, which the lookup below
  // confirms. That leftover is what the next name has to replace.
  DefaultSession().CloseDatabase(temp);
  ASSERT_EQ(DefaultSession().FindDatabase("Memory"), &temp);
  other.SetDatabaseName("MEMORY");
  EXPECT_EQ(DefaultSession().FindDatabase("memory"), &other);
  // One in use refuses.
  TTabraSession s;
  // Names are unique per session: "MEMORY" already belongs to `other` in the default session, yet
  // opening "Memory" here succeeds.
  s.SetSessionName("Work");
  s.OpenDatabase("Memory");
  // Bound to the session before it is named, so the name is checked against the databases of
  // "Work".
  TTabraDatabase third(&s);
  ExpectRefusal([&] { third.SetDatabaseName("Memory"); }, "Database name 'Memory' already exists");
}

TEST_F(TabraDatabaseTest, TransactionRefusals) {
  const std::string closed = "Cannot perform this operation on a closed database";
  // On a closed database all three calls give the same message: the open check comes before the
  // one for an active transaction.
  ExpectRefusal([&] { db_->StartTransaction(); }, closed);
  ExpectRefusal([&] { db_->Commit(true); }, closed);
  ExpectRefusal([&] { db_->Rollback(); }, closed);
  db_->Open();
  EXPECT_FALSE(db_->InTransaction());
  ExpectRefusal([&] { db_->Commit(true); }, "Database 'Books' has no active transaction");
  ExpectRefusal([&] { db_->Rollback(); }, "Database 'Books' has no active transaction");
  db_->StartTransaction();
  EXPECT_TRUE(db_->InTransaction());
  // The refused second start must leave the first transaction running, or the rollback after it
  // would be refused.
  ExpectRefusal([&] { db_->StartTransaction(); },
                "Database 'Books' already has an active transaction");
  db_->Rollback();
  EXPECT_FALSE(db_->InTransaction());
}

TEST_F(TabraDatabaseTest, CommitKeepsAndRollbackDropsTheChanges) {
  TDataDirectory& dir = OpenWithItems();
  // One cursor stays open across both transactions, so this also checks that it can go on
  // appending after a commit.
  auto cursor = OpenCursor(dir, "items");
  db_->StartTransaction();
  AppendItem(*cursor, "kept", 1);
  db_->Commit(true);
  db_->StartTransaction();
  AppendItem(*cursor, "dropped", 2);
  db_->Rollback();
  // The writing cursor is let go before Codes opens its own.
  cursor.reset();
  EXPECT_EQ(Codes(dir, "items"), (std::multiset<std::string>{"kept"}));
}

TEST_F(TabraDatabaseTest, RestrictedTransactionCoversOnlyTheNamedTables) {
  TDataDirectory& dir = OpenWithItems();
  CreateItemsTable(dir, "other");
  db_->StartTransaction({"items"});
  // The list given to StartTransaction must reach the directory as a restriction to exactly one
  // table.
  ASSERT_TRUE(dir.Restricted());
  ASSERT_EQ(dir.TransactionTables().size(), 1u);
  auto items = OpenCursor(dir, "items");
  auto other = OpenCursor(dir, "other");
  AppendItem(*items, "in", 1);
  AppendItem(*other, "outside", 1);  // written at once: not in the transaction
  // Rolled back while both cursors are still open, so the rollback has to tell the two tables
  // apart by itself.
  db_->Rollback();
  items.reset();
  other.reset();
  EXPECT_TRUE(Codes(dir, "items").empty());
  EXPECT_EQ(Codes(dir, "other"), (std::multiset<std::string>{"outside"}));
}

TEST_F(TabraDatabaseTest, ClosingADatabaseEndsItsTransactionWithoutKeepingIt) {
  TDataDirectory& dir = OpenWithItems();
  {
    auto cursor = OpenCursor(dir, "items");
    db_->StartTransaction({"items"});
    // The block ends the cursor but not the transaction, so Close meets an active transaction with
    // an unsaved record.
    AppendItem(*cursor, "lost", 1);
  }
  db_->Close();
  db_->Open();
  EXPECT_FALSE(db_->InTransaction());
  // The directory is asked for again, because the reference taken before Close does not outlive
  // it.
  EXPECT_TRUE(Codes(*EngineDirectoryOf(*db_), "items").empty());
}

// The same transaction cases on a folder and on the in-memory database: a commit keeps the
// changes, a rollback takes them back, through the component and through SQL statements.
class TransactionPlaceTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    db_ = std::make_unique<TTabraDatabase>();
    // True runs the test on the in-memory database, which needs no directory; false runs it on the
    // temporary folder.
    if (GetParam()) {
      db_->SetDatabaseName("Memory");
    } else {
      db_->SetDatabaseName("Books");
      db_->SetDirectory(dir_.Path());
    }
    db_->Open();
    // Tables and first row are made outside a transaction, so the tests' rollbacks cannot take
    // them away.
    db_->Execute("CREATE TABLE tx (id INTEGER, code VARCHAR(10))");
    db_->Execute("INSERT INTO tx VALUES (1, 'one')");
    db_->Execute("CREATE TABLE other (id INTEGER)");
  }
  void TearDown() override {
    // A test that stops halfway may leave its transaction open; it is ended before the tables are
    // dropped.
    if (db_->InTransaction()) db_->Rollback();
    // The in-memory database does not live in dir_, so its tables are dropped by statement rather
    // than left to go with the folder.
    db_->Execute("DROP TABLE tx");
    db_->Execute("DROP TABLE other");
    db_.reset();
    DefaultEngine().SetActive(false);
  }
  std::string Codes(const std::string& table = "tx") {
    TTabraQuery q;
    // The query finds the database by name, as an application would, not through a pointer to the
    // component.
    q.SetDatabaseName(db_->DatabaseName());
    q.SetSQLText("SELECT * FROM " + table + " ORDER BY id");
    q.Open();
    std::string out;
    // "other" has no code column, so its rows are shown by id: one row with id 9 gives "9;", and
    // an empty table gives "".
    const std::string column = table == "tx" ? "code" : "id";
    for (q.First(); !q.Eof(); q.Next()) out += q.FieldByName(column)->AsString() + ";";
    return out;
  }

  TTestTempDir dir_;
  std::unique_ptr<TTabraDatabase> db_;
};

TEST_P(TransactionPlaceTest, CommitKeepsAndRollbackTakesBackTheChanges) {
  // The cases run in order on one table, each starting from what the one before left. "one;"
  // becomes "one;two;" with the first commit, the four rollbacks leave it so, the update makes it
  // "uno;two;" and the last delete "uno;". Adding or moving a case changes the expected text of
  // those after it.
  const struct {
    const char* Start;  // nullptr: the component's StartTransaction on every table
    const char* Change;
    const char* End;
    const char* Codes;
  } cases[] = {
      {"START TRANSACTION", "INSERT INTO tx VALUES (2, 'two')", "COMMIT", "one;two;"},
      {"START TRANSACTION", "INSERT INTO tx VALUES (3, 'three')", "ROLLBACK", "one;two;"},
      {"START TRANSACTION", "UPDATE tx SET code = 'uno' WHERE id = 1", "ROLLBACK", "one;two;"},
      {"START TRANSACTION", "DELETE FROM tx WHERE id = 2", "ROLLBACK", "one;two;"},
      {nullptr, "DELETE FROM tx WHERE id = 2", "ROLLBACK", "one;two;"},
      {nullptr, "UPDATE tx SET code = 'uno' WHERE id = 1", "COMMIT", "uno;two;"},
      {"START TRANSACTION", "DELETE FROM tx WHERE id = 2", "COMMIT", "uno;"},
  };
  for (const auto& c : cases) {
    // Starts and ends are mixed on purpose: a transaction begun by a statement may be committed by
    // the component, and one begun by the component rolled back by a statement.
    if (c.Start != nullptr) db_->Execute(c.Start);
    else db_->StartTransaction();
    EXPECT_TRUE(db_->InTransaction()) << c.Change;
    db_->Execute(c.Change);
    if (std::string(c.End) == "COMMIT") db_->Commit(true);
    else db_->Execute(c.End);
    EXPECT_FALSE(db_->InTransaction()) << c.Change;
    EXPECT_EQ(Codes(), c.Codes) << c.Change << " " << c.End;
  }
  // A statement's own COMMIT and ROLLBACK end the transaction too.
  db_->Execute("START TRANSACTION");
  db_->Execute("INSERT INTO tx VALUES (4, 'four')");
  db_->Execute("COMMIT");
  EXPECT_EQ(Codes(), "uno;four;");
  // The component must know that the statement ended the transaction; a state kept separately
  // would let this rollback through.
  ExpectRefusal([&] { db_->Rollback(); },
                "Database '" + db_->DatabaseName() + "' has no active transaction");
}

TEST_P(TransactionPlaceTest, RestrictedTransactionCoversOnlyTheNamedTables) {
  db_->StartTransaction({"tx"});
  db_->Execute("INSERT INTO tx VALUES (5, 'five')");
  // "other" is not in the list, so this row is written at once and survives the rollback below.
  db_->Execute("INSERT INTO other VALUES (9)");
  db_->Rollback();
  EXPECT_EQ(Codes(), "one;");
  EXPECT_EQ(Codes("other"), "9;");
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, TransactionPlaceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

TEST_F(TabraDatabaseTest, ExecuteRunsOneStatementAndAnswersTheRowsAffected) {
  // The database was not opened before; Execute opens it. A statement that changes no rows answers
  // 0.
  EXPECT_EQ(db_->Execute("CREATE TABLE t (a INTEGER)"), 0);
  EXPECT_TRUE(db_->Connected());
  TTabraParams params;
  params.CreateParam(ftInteger, "v")->SetAsInteger(5);
  EXPECT_EQ(db_->Execute("INSERT INTO t VALUES (:v)", &params), 1);
  TTabraQuery query;
  // The select reads the table being inserted into. It must see just the row that was there, 5,
  // and add 6; the answer 1 shows that it does not go on to read its own new rows.
  EXPECT_EQ(db_->Execute("INSERT INTO t SELECT a + 1 FROM t", nullptr, &query), 1);
  EXPECT_EQ(query.DatabaseName(), "Books");
  // Both rows, 5 and 6, are updated, hence 2.
  EXPECT_EQ(db_->Execute("UPDATE t SET a = a * 2"), 2);
}

// --- Work scopes ------------------------------------------------------------------------------

// Whether the directory holds an open object of `table` that nothing uses now.
bool KeptOpen(TDataDirectory& dir, const std::string& table) {
  int index = 0;
  // A table the directory does not hold counts as not kept, and the index means something only
  // when the search succeeds.
  if (!dir.FindTable(table, index)) return false;
  const TDataTable* object = dir.Table(static_cast<size_t>(index));
  // Both halves matter: the object is still open, yet no cursor refers to it, so it is the scope
  // that keeps it.
  return object->IsOpened() && object->OpenReferences() == 0;
}

TEST_F(TabraDatabaseTest, AWorkScopeKeepsItsTablesBetweenStatementsAndGivesThemBackAtItsEnd) {
  EXPECT_EQ(db_->Execute("CREATE TABLE t (a INTEGER)"), 0);
  TDataDirectory& dir = *EngineDirectoryOf(*db_);
  {
    TTabraWorkScope scope(*db_);
    EXPECT_TRUE(scope.Active());
    EXPECT_EQ(db_->Execute("INSERT INTO t VALUES (1)"), 1);
    EXPECT_TRUE(KeptOpen(dir, "t"));
    {
      TTabraWorkScope inner(*db_);  // scopes nest
      EXPECT_EQ(db_->Execute("UPDATE t SET a = a + 1"), 1);
    }
    // The end of the inner scope must not give back what the outer one still holds.
    EXPECT_TRUE(KeptOpen(dir, "t"));
    db_->StartTransaction();
    EXPECT_EQ(db_->Execute("INSERT INTO t VALUES (5)"), 1);
    db_->Commit();
    EXPECT_TRUE(KeptOpen(dir, "t"));
    TTabraQuery query;
    query.SetDatabaseName("Books");
    query.SetSQLText("SELECT a FROM t ORDER BY a");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 2);
    // The query is closed first, so that nothing uses the table when the scope gives it back.
    query.Close();
    scope.End();
    EXPECT_FALSE(scope.Active());
    EXPECT_EQ(dir.TableCount(), 0u);
    scope.End();  // nothing more
  }
  // End ran twice and the destructor after it, yet the count is back at 0 and not below.
  EXPECT_EQ(dir.WorkScopes(), 0);
  EXPECT_EQ(db_->Execute("DELETE FROM t"), 2);
  // Without a scope the table is let go as soon as the statement is done.
  EXPECT_EQ(dir.TableCount(), 0u);
}

TEST_F(TabraDatabaseTest, AWorkScopeEndedByAnExceptionGivesItsTablesBack) {
  EXPECT_EQ(db_->Execute("CREATE TABLE t (a INTEGER)"), 0);
  TDataDirectory& dir = *EngineDirectoryOf(*db_);
  EXPECT_THROW(
      {
        TTabraWorkScope scope(*db_);
        db_->StartTransaction();
        EXPECT_EQ(db_->Execute("INSERT INTO t VALUES (1)"), 1);
        EXPECT_TRUE(dir.InTransaction());
        db_->Execute("INSERT INTO missing VALUES (1)");
      },
      std::exception);
  // The scope's destructor ran while the exception unwound, without a call to End.
  EXPECT_EQ(dir.WorkScopes(), 0);
  // The transaction outlives the scope, with its tables, until the caller ends it.
  EXPECT_TRUE(dir.InTransaction());
  db_->Rollback();
  EXPECT_EQ(dir.TableCount(), 0u);
  // Nothing of this process holds the table: a restructure of it goes ahead at once.
  EXPECT_EQ(db_->Execute("ALTER TABLE t ADD b INTEGER"), 0);
  EXPECT_EQ(db_->Execute("INSERT INTO t VALUES (1, 2)"), 1);
}

TEST_F(TabraDatabaseTest, KeepConnectionFalseClosesAnUnusedDatabase) {
  db_->Open();
  // No dataset uses the database, so switching the property off closes it at once instead of
  // waiting for a last user.
  db_->SetKeepConnection(false);
  EXPECT_FALSE(db_->Connected());
}

// --- Two processes ------------------------------------------------------------------------

constexpr int kWorkers = 2;
// With ten records in each transaction, a worker writes 200 records, and the two together 400.
constexpr int kTransactions = 20;
constexpr int kPerTransaction = 10;

// The code names both writer and number, for example "w1-15", so a lost or doubled record can be
// traced to its transaction.
std::string CodeOf(int worker, int i) { return "w" + std::to_string(worker) + "-" + std::to_string(i); }

// A child process committing its records through its own database component: every other
// transaction restricted to "items", the rest over all open tables. Exits 0 when all committed.
pid_t StartCommitter(const std::string& dir, int worker) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Stays 1 until all commits and the close have succeeded, so an exception on the way reaches the
  // parent as a failure.
  int code = 1;
  try {
    TTabraDatabase db;
    db.SetDatabaseName("Shared");
    db.SetDirectory(dir);
    db.Open();
    auto cursor = OpenCursor(*EngineDirectoryOf(db), "items");
    for (int t = 0; t < kTransactions; ++t) {
      // Together with the commit flag below, t = 0 to 3 already covers all four pairings of
      // restricted or not and flag true or false.
      if (t % 2 == 0) {
        db.StartTransaction({"items"});
      } else {
        db.StartTransaction();
      }
      for (int i = 0; i < kPerTransaction; ++i) {
        // Numbers run on over the transactions: t = 3, i = 4 gives 34, and the last is 199.
        AppendItem(*cursor, CodeOf(worker, t * kPerTransaction + i), worker);
      }
      db.Commit(t % 3 == 0);
    }
    cursor.reset();
    db.Close();
    code = 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "worker %d: %s\n", worker, e.what());
  }
  // Leaves without running the exit handlers and static destructors inherited from the parent, and
  // without returning into the test runner.
  _exit(code);
}

TEST_F(TabraDatabaseTest, TwoProcessesCommittingToOneFolderLoseNothing) {
  OpenWithItems();
  // The children must share no file handle or lock with this process.
  DefaultEngine().SetActive(false);
  std::vector<pid_t> workers;
  // All children are started before the first wait, so that their commits really overlap.
  for (int w = 0; w < kWorkers; ++w) workers.push_back(StartCommitter(dir_.Path(), w));
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status means something only if the child ended by itself, so that is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  db_->Open();
  std::multiset<std::string> expected;
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kTransactions * kPerTransaction; ++i) expected.insert(CodeOf(w, i));
  }
  // Compared as multisets, the result must hold each of the 400 codes exactly once.
  EXPECT_EQ(Codes(*EngineDirectoryOf(*db_), "items"), expected);
}

}  // namespace
}  // namespace tb
