/*
 * Tests the database directory: which tables it lists, which table objects it keeps, and how its
 * locks and transactions behave towards other sessions and processes. Part of the tests run twice,
 * once against a disk directory and once against the in-memory database, and must give the same
 * results both ways. The transaction tests pair a database in this process with one driven by text
 * commands in a second process, since isolation shows only from outside the writer. Records are
 * appended with chosen ids and read back as a count and an id sum, so a wrong sum tells which
 * change was lost or leaked. Fixtures start the engine before anything that uses it.
 */
#include "engine/core/table/datadirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::ErrorOf;
using coretest::ReadState;
using coretest::TDbProcess;
using coretest::TDbUser;
using coretest::TStartedEngine;

// The vector is taken by value, so the sort works on a copy and the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// GetTableNames fills the vector in an order the tests do not rely on; sorting lets them compare
// whole lists.
std::vector<std::string> TableNames(TDataDirectory& db) {
  std::vector<std::string> names;
  db.GetTableNames(names);
  return Sorted(names);
}

// --- Tables of a database, on disk and in memory ---------------------------------------------

class DatabaseTest : public ::testing::TestWithParam<bool> {
protected:
  // The suite's parameter: true runs the test on the in-memory database, false on the temporary
  // directory.
  bool InMemory() const { return GetParam(); }
  // The database under test: the test's directory, or "Memory".
  TDataDirectory& Db(TDbUser& user) { return user.Db(); }
  std::unique_ptr<TDbUser> NewUser() {
    return InMemory() ? std::make_unique<TDbUser>("", "Memory")
                      : std::make_unique<TDbUser>(dir_.Path());
  }

  // Members are destroyed in reverse order, so the engine, declared first, outlives the directory.
  // Each test's user is a local and is gone before both.
  TStartedEngine engine_{3};
  TTestTempDir dir_;
};

// Names are listed in lower case and without extension, whatever was passed in: "Alpha" comes back
// as "alpha" and "beta.dat" as "beta".
TEST_P(DatabaseTest, CreatedRenamedAndDeletedTablesAreListed) {
  auto user = NewUser();
  TDataDirectory& db = user->Db();
  EXPECT_EQ(db.IsMemory(), InMemory());
  EXPECT_TRUE(TableNames(db).empty());
  CreateSampleTable(db, "Alpha");
  CreateSampleTable(db, "beta.dat");
  EXPECT_EQ(TableNames(db), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(db.TableExists("ALPHA", false, false));
  EXPECT_FALSE(db.TableExists("alpha", true, false));  // no object: closed

  // A null target database means the table stays in this one under its new name.
  db.RenameTable("alpha", nullptr, "gamma");
  EXPECT_EQ(TableNames(db), (std::vector<std::string>{"beta", "gamma"}));
  db.DeleteTable("beta");
  EXPECT_EQ(TableNames(db), (std::vector<std::string>{"gamma"}));
  // Appending to and reading from the renamed table shows that its files moved together, not just
  // its entry in the list.
  AppendRecord(user->Table("gamma"), 4);
  EXPECT_EQ(ReadState(user->Table("gamma")).IdSum, 4);
}

TEST_P(DatabaseTest, TablesInUseRefuseCreateRenameAndDelete) {
  auto user = NewUser();
  TDataDirectory& db = user->Db();
  CreateSampleTable(db, "t");
  // The returned table is not needed; the call matters because it leaves "t" open, which is what
  // makes the three operations below fail.
  user->Table("t");
  EXPECT_TRUE(db.TableExists("t", true, false));
  const std::vector<TFieldDefinition> fields = coretest::SampleFields();
  TTableCreateSettings settings;
  settings.Fields = fields;
  EXPECT_EQ(ErrorOf([&] { db.CreateTable("t", "", settings); }), -TABRA_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { db.RenameTable("t", nullptr, "u"); }), -TABRA_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { db.DeleteTable("t"); }), -TABRA_OSEACCES);
  user->CloseTable("t");
  // The same delete now succeeds, so the refusals above came from the open table and from nothing
  // else.
  EXPECT_EQ(ErrorOf([&] { db.DeleteTable("t"); }), 0);
  EXPECT_TRUE(TableNames(db).empty());
}

TEST_P(DatabaseTest, TemporaryNamesSkipTablesThatExist) {
  auto user = NewUser();
  TDataDirectory& db = user->Db();
  // Temporary names start with the digits of the calling thread's id, so the expected names must
  // be built from this thread's own id.
  const std::string prefix = TDataEngine::ThreadIdDigits(GetThreadIdValue());
  EXPECT_EQ(db.GetTempTableName(), prefix + "0.dat");
  CreateSampleTable(db, prefix + "0");
  CreateSampleTable(db, prefix + "2");
  // The lowest free number is taken, not the one after the highest: with 0 and 2 in use the answer
  // is 1, and once 1 exists as well it is 3. Asking for a name does not create the table, so the
  // test has to do that itself.
  EXPECT_EQ(db.GetTempTableName(), prefix + "1.dat");
  CreateSampleTable(db, prefix + "1");
  EXPECT_EQ(db.GetTempTableName(), prefix + "3.dat");
}

TEST_P(DatabaseTest, KeptTableStaysOpenAndIsClosedBeforeItIsDeleted) {
  auto user = NewUser();
  TDataDirectory& db = user->Db();
  CreateSampleTable(db, "t");
  db.KeepTablesOpen = true;
  TDataTable* t = db.OpenTable("t", "", {});
  // With KeepTablesOpen set, releasing the last user leaves the object in the list, still open but
  // with no references.
  db.ReleaseTable(t);
  ASSERT_EQ(db.TableCount(), 1u);
  EXPECT_TRUE(db.Table(0)->IsOpened());
  EXPECT_EQ(db.Table(0)->OpenReferences(), 0);
  // A kept object does not count as a user here: the delete closes it and goes ahead, where a
  // table with a real user would be refused.
  db.DeleteTable("t");
  EXPECT_EQ(db.TableCount(), 0u);
  EXPECT_TRUE(TableNames(db).empty());
}

// A kept object without users goes on request (an exclusive open of the table is then had); one
// a cursor uses stays, and a table without an object has none to let go.
TEST_P(DatabaseTest, KeptTableWithoutUsersIsReleasedOnRequest) {
  auto user = NewUser();
  TDataDirectory& db = user->Db();
  CreateSampleTable(db, "t");
  db.KeepTablesOpen = true;
  TDataTable* t = db.OpenTable("t", "", {});
  // Refused while t still has its user; the object may go only after the release below.
  EXPECT_FALSE(db.ReleaseKeptTable("t"));
  db.ReleaseTable(t);
  ASSERT_EQ(db.TableCount(), 1u);
  // Even without users, the kept object holds the table open as shared, so an exclusive open fails
  // until it is let go.
  EXPECT_EQ(ErrorOf([&] { db.OpenTable("t", "", {.Exclusive = true}); }), -TABRA_OSEACCES);
  EXPECT_TRUE(db.ReleaseKeptTable("T"));
  EXPECT_EQ(db.TableCount(), 0u);
  EXPECT_FALSE(db.ReleaseKeptTable("t"));
  TDataTable* alone = db.OpenTable("t", "", {.Exclusive = true});
  EXPECT_TRUE(alone->Exclusive);
  // KeepTablesOpen is still set, yet the exclusively opened object does not stay behind after its
  // release: the count drops to zero.
  db.ReleaseTable(alone);
  EXPECT_EQ(db.TableCount(), 0u);
}

// A table deleted while no object holds it loses the same files as one whose kept object is
// closed first (data, index and BLOB file; as a scratch table, a BLOB file that only a listed
// file object could have is not looked for on disk), and a missing table is refused both ways.
TEST_P(DatabaseTest, TableDeletedWithNoObjectLosesTheFilesAKeptOneLoses) {
  auto user = NewUser();
  TDataDirectory& db = user->Db();
  TDataEngine& engine = GetDataEngine();
  const std::vector<std::string> extensions = {engine.TableDataExtension,
                                               engine.TableIndexExtension,
                                               engine.TableBlobExtension};
  // Reports which of the table's files exist, in the order data, index, BLOB. A result of {false,
  // false, true} would mean that only the BLOB file was left.
  const auto remaining = [&] {
    std::vector<bool> left;
    for (const std::string& extension : extensions)
      left.push_back(engine.FileExists(db.Path() + "t" + extension, db.IsMemory()));
    return left;
  };
  for (const bool withBlob : {false, true})
    for (const bool scratch : {false, true}) {
      // Holds two results per combination: left[0] from the delete with no object, left[1] from
      // the delete with a kept one.
      std::vector<std::vector<bool>> left;
      for (const bool kept : {false, true}) {
        SCOPED_TRACE(testing::Message() << "blob " << withBlob << " scratch " << scratch
                                        << " kept " << kept);
        std::vector<TFieldDefinition> fields = {coretest::Field(1, "Id", FLD_INTEGER),
                                                coretest::Field(2, "Note", FLD_STRING, 20)};
        if (withBlob) fields.push_back(coretest::Field(3, "Notes", FLD_BLOB));
        // Must come after the last field is added, because the offsets depend on the complete
        // field list.
        AssignFieldOffsets(fields);
        TTableCreateSettings settings;
        settings.Fields = fields;
        // CreateTable hands back an open table. KeepTablesOpen is off at this point in every pass,
        // so the release drops the object and the table starts out closed.
        db.ReleaseTable(db.CreateTable("t", "", settings));
        ASSERT_EQ(remaining(), (std::vector<bool>{true, true, withBlob}));
        db.KeepTablesOpen = kept;
        // Opening and releasing with KeepTablesOpen on is what produces a kept object without
        // users; the count check below confirms which of the two cases is being run.
        if (kept) db.ReleaseTable(db.OpenTable("t", "", {}));
        ASSERT_EQ(db.TableCount(), kept ? 1u : 0u);
        EXPECT_EQ(ErrorOf([&] { db.DeleteTable("t.dat", scratch); }), 0);
        db.KeepTablesOpen = false;
        EXPECT_EQ(db.TableCount(), 0u);
        EXPECT_TRUE(TableNames(db).empty());
        left.push_back(remaining());
        // Only an ordinary delete must leave nothing behind. A scratch delete may leave the BLOB
        // file, so for it just the equality of both ways is checked after the loop.
        if (!scratch) EXPECT_EQ(left.back(), (std::vector<bool>{false, false, false}));
        EXPECT_EQ(ErrorOf([&] { db.DeleteTable("t", scratch); }), -TABRA_OSENOENT);
        // Clears a BLOB file that a scratch delete may have left; otherwise it would still be
        // there in the next pass and spoil the check that a table without BLOB fields has no such
        // file.
        engine.DeleteFile(db.Path() + "t" + engine.TableBlobExtension, db.IsMemory(), true);
      }
      EXPECT_EQ(left[0], left[1]) << "blob " << withBlob << " scratch " << scratch;
    }
}

// Bool() yields false and then true, so each test appears once with the suffix Disk and once with
// Memory.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, DatabaseTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// --- Table objects -------------------------------------------------------------------------------

class TableObjectTest : public ::testing::Test {
protected:
  TStartedEngine engine_{3};
  TTestTempDir dir_;
};

TEST_F(TableObjectTest, ObjectsStaySortedAndFindTableGivesTheInsertionPoint) {
  TDbUser user(dir_.Path());
  TDataDirectory& db = user.Db();
  // The tables are created and opened out of order, so the sorted positions b = 0, d = 1, f = 2
  // cannot come from the order of opening.
  for (const char* name : {"d", "b", "f"}) CreateSampleTable(db, name);
  for (const char* name : {"d", "b", "f"}) user.Table(name);
  struct TCase {
    const char* Name;
    bool Found;
    int Index;
  } cases[] = {{"a", false, 0}, {"B", true, 0},  {"c", false, 1}, {" d.DAT ", true, 1},
               {"e", false, 2}, {"f", true, 2},  {"g", false, 3}};
  // On a hit the index is the object's position; on a miss it is where the name would be inserted.
  // "c" falls between b and d and gives 1, while "g" gives 3, one past the last object. Case,
  // surrounding blanks and the extension do not matter. Starting from -1 shows that a miss sets
  // the index too.
  for (const TCase& c : cases) {
    int index = -1;
    EXPECT_EQ(db.FindTable(c.Name, index), c.Found) << c.Name;
    EXPECT_EQ(index, c.Index) << c.Name;
  }
  // One object per table, however its name is written.
  EXPECT_EQ(db.OpenTable("D.dat", "", {}), &user.Table("d"));
  // One count belongs to the user's open table and one to the direct OpenTable call. Asking the
  // user for "d" a second time adds none, since it returns the table it already has open.
  EXPECT_EQ(db.Table(1)->CursorCount, 2);
}

TEST_F(TableObjectTest, ExclusiveOpensConflictWithSharedOnes) {
  TDbUser user(dir_.Path());
  TDataDirectory& db = user.Db();
  CreateSampleTable(db, "t");
  TDataTable* shared = db.OpenTable("t", "", {});
  EXPECT_EQ(ErrorOf([&] { db.OpenTable("t", "", {.Exclusive = true}); }), -TABRA_OSEACCES);
  db.ReleaseTable(shared);
  EXPECT_EQ(db.TableCount(), 0u);
  TDataTable* exclusive = db.OpenTable("t", "", {.Exclusive = true});
  // An exclusively opened table has no lock slot, as no one else can share it; code that works
  // with LockSlot() has to expect null.
  EXPECT_EQ(exclusive->LockSlot(), nullptr);
  EXPECT_EQ(ErrorOf([&] { db.OpenTable("t", "", {}); }), -TABRA_OSEACCES);
  // An uncounted open takes the object as it is.
  EXPECT_EQ(db.OpenTable("t", "", {.Exclusive = true, .Uncounted = true}), exclusive);
  // One release is enough after two successful opens, because the uncounted one added no
  // reference.
  db.ReleaseTable(exclusive);
}

TEST_F(TableObjectTest, ReleasingAnotherDatabasesTableIsRefused) {
  TTestTempDir other;
  TDbUser user(dir_.Path());
  TDbUser stranger(other.Path());
  CreateSampleTable(stranger.Db(), "t");
  // The table is valid and open, but it is listed in the stranger's database. ReleaseTable must
  // look in its own list and report "not found" rather than touch the foreign object.
  TDataTable& foreign = stranger.Table("t");
  EXPECT_EQ(ErrorOf([&] { user.Db().ReleaseTable(&foreign); }),
            -TABRA_OSENOENT);
}

TEST_F(TableObjectTest, TableRenamedIntoAnotherDatabaseMovesItsFiles) {
  TTestTempDir other;
  TDbUser user(dir_.Path());
  TDbUser target(other.Path());
  CreateSampleTable(user.Db(), "t");
  AppendRecord(user.Table("t"), 9);
  // The table has to be closed before the rename, which refuses tables in use.
  user.CloseTable("t");
  user.Db().RenameTable("t", &target.Db(), "moved");
  EXPECT_TRUE(TableNames(user.Db()).empty());
  EXPECT_EQ(TableNames(target.Db()), std::vector<std::string>{"moved"});
  EXPECT_EQ(ReadState(target.Table("moved")).IdSum, 9);
}

TEST_F(TableObjectTest, DatabaseWithReadOnlyLockFileRefusesMaintenanceAndTransactions) {
  {
    // This user exists to create the table and the lock file; its scope ends before the file is
    // made read-only, so the next user meets the read-only state when it opens the database.
    TDbUser setup(dir_.Path());
    CreateSampleTable(setup.Db(), "t");
  }
  const std::string lockFile = dir_.Path() + "/tabra.lck";
  ASSERT_TRUE(SetFileReadOnlyState(lockFile, true));
  {
    TDbUser user(dir_.Path());
    TDataDirectory& db = user.Db();
    EXPECT_TRUE(db.NoLocks());
    const std::vector<TFieldDefinition> fields = coretest::SampleFields();
    TTableCreateSettings settings;
    settings.Fields = fields;
    EXPECT_EQ(ErrorOf([&] { db.CreateTable("u", "", settings); }), -TABRA_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { db.RenameTable("t", nullptr, "u"); }), -TABRA_OSEACCES);
    EXPECT_EQ(ErrorOf([&] { db.DeleteTable("t"); }), -TABRA_OSEACCES);
    // Unlike create, rename and delete, starting a transaction raises no error here; it quietly
    // starts none. Callers must ask InTransaction() to know.
    db.StartTransaction(false);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_TRUE(user.Table("t").ReadOnly);
  }
  ASSERT_TRUE(SetFileReadOnlyState(lockFile, false));
}

// A statement registered with a database, which frees it when it goes.
class TRegisteredStatement : public TSafeObject {
public:
  TRegisteredStatement(TDataDirectory& db, int& freed) : db_(db), freed_(freed) {
    db_.AddStatement(this);
  }
  // Unregisters itself even when the database is the one freeing it, so the database must destroy
  // its statements while its statement list can still be changed.
  ~TRegisteredStatement() override {
    db_.RemoveStatement(this);
    ++freed_;
  }

private:
  TDataDirectory& db_;
  int& freed_;
};

// A cursor as the database sees it: owned by its creator, only told when the database goes.
class TRegisteredCursor : public TDatabaseClient {
public:
  explicit TRegisteredCursor(TDataDirectory& db) : db_(&db) { db_->AddCursor(this); }
  // Unregisters only while the database still exists; after DatabaseClosing the pointer is null
  // and nothing is touched.
  ~TRegisteredCursor() {
    if (db_ != nullptr) db_->RemoveCursor(this);
  }
  void DatabaseClosing() noexcept override { db_ = nullptr; }
  bool Detached() const { return db_ == nullptr; }

private:
  TDataDirectory* db_;
};

TEST_F(TableObjectTest, ClosingTheDatabaseFreesItsStatementsAndCutsItsCursorsLoose) {
  int freed = 0;
  TDataSession session(GetDataEngine());
  TDataDirectory* db = session.OpenDatabase("Data", dir_.Path(), false, false, false);
  // No delete follows: the database takes over the registered statement, and the counter shows
  // that it was freed exactly once.
  new TRegisteredStatement(*db, freed);
  TRegisteredCursor kept(*db);
  {
    // A cursor that ends before the database removes itself, which is why one cursor is counted
    // below and not two.
    TRegisteredCursor gone(*db);
  }
  EXPECT_EQ(db->StatementCount(), 1u);
  EXPECT_EQ(db->CursorCount(), 1u);
  // The use count was 1, so this close destroys the database instead of just lowering the count.
  session.CloseDatabase(db);
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(kept.Detached());  // and its owner still frees it, once
}

TEST_F(TableObjectTest, InMemoryTablesAreSharedBySessionsOfTheProcess) {
  TDbUser one("", "Memory");
  // The name is matched without regard to case, so both users reach the same in-memory tables.
  TDbUser two("", "memory");
  CreateSampleTable(one.Db(), "scratch");
  AppendRecord(one.Table("scratch"), 5);
  EXPECT_EQ(TableNames(two.Db()), std::vector<std::string>{"scratch"});
  EXPECT_EQ(ReadState(two.Table("scratch")).IdSum, 5);
}

// --- Transactions between processes --------------------------------------------------------------

class TransactionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The other process first, before this one opens any file.
    other_ = std::make_unique<TDbProcess>(dir_.Path());
    user_ = std::make_unique<TDbUser>(dir_.Path());
    CreateSampleTable(Db(), "a");
    CreateSampleTable(Db(), "b");
    ASSERT_EQ(other_->Do("open"), 0);
  }
  void TearDown() override {
    user_.reset();
    other_.reset();
  }
  TDataDirectory& Db() { return user_->Db(); }
  TDataTable& Table(const std::string& name) { return user_->Table(name); }

  TStartedEngine engine_{3};
  TTestTempDir dir_;
  // Do() sends a command and returns a number: a count or sum for queries, 0 for a command that
  // succeeded, or a negative engine error.
  std::unique_ptr<TDbProcess> other_;
  std::unique_ptr<TDbUser> user_;
};

TEST_F(TransactionTest, ChangesAreInvisibleToAnotherProcessUntilCommit) {
  Table("a");
  Table("b");
  Db().StartTransaction(false);
  ASSERT_TRUE(Db().InTransaction());
  EXPECT_FALSE(Db().Restricted());
  AppendRecord(Table("a"), 1);
  AppendRecord(Table("b"), 2);
  AppendRecord(Table("b"), 3);
  // 2 + 3 = 5 here, while the other process still counts no records in either table.
  EXPECT_EQ(ReadState(Table("b")).IdSum, 5);  // this session sees its own changes
  EXPECT_EQ(other_->Do("count a"), 0);
  EXPECT_EQ(other_->Do("count b"), 0);
  Db().Commit({.End = true});
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(other_->Do("sum a"), 1);
  EXPECT_EQ(other_->Do("sum b"), 5);
  // The journal exists just for the commit; a finished commit must not leave it behind.
  EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
}

TEST_F(TransactionTest, RolledBackChangesAreGoneEverywhere) {
  // Written outside any transaction, so this record must survive the rollback: the count goes from
  // 2 back to 1 and the sum stays 10.
  AppendRecord(Table("a"), 10);
  Db().StartTransaction(false, {"a"});
  AppendRecord(Table("a"), 1);
  EXPECT_EQ(ReadState(Table("a")).Count, 2);
  Db().Rollback();
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(ReadState(Table("a")).Count, 1);
  EXPECT_EQ(ReadState(Table("a")).IdSum, 10);
  EXPECT_EQ(other_->Do("sum a"), 10);
  // The transaction byte is free again.
  EXPECT_EQ(other_->Do("append a 2"), 0);
}

TEST_F(TransactionTest, TableOpenedAfterAnUnrestrictedStartJoins) {
  Db().StartTransaction(false);
  TDataTable& b = Table("b");
  EXPECT_TRUE(b.InTransaction());
  AppendRecord(b, 3);
  EXPECT_EQ(other_->Do("count b"), 0);
  Db().Commit({.End = true});
  // The same table object remains usable after the commit; it only leaves the transaction.
  EXPECT_FALSE(b.InTransaction());
  EXPECT_EQ(other_->Do("sum b"), 3);
}

TEST_F(TransactionTest, TableOpenedAfterARestrictedStartStaysOut) {
  Db().StartTransaction(false, {"a"});
  EXPECT_TRUE(Db().Restricted());
  TDataTable& b = Table("b");
  EXPECT_FALSE(b.InTransaction());
  AppendRecord(b, 3);
  // The record is visible at once, although a transaction is still open on "a".
  EXPECT_EQ(other_->Do("sum b"), 3);
  Db().Rollback();
}

TEST_F(TransactionTest, RestrictedTransactionLeavesOtherTablesWritable) {
  Db().StartTransaction(false, {"a"});
  EXPECT_EQ(other_->Do("retries 3"), 0);
  EXPECT_EQ(other_->Do("append b 1"), 0);
  EXPECT_EQ(other_->Do("append a 1"), -TABRA_WRITELOCK);
  Db().Commit({.End = true});
  EXPECT_EQ(other_->Do("append a 1"), 0);
}

TEST_F(TransactionTest, UnrestrictedTransactionBlocksEveryWriter) {
  // This test opens neither table itself, yet both are refused to the other process: an
  // unrestricted start locks the whole database and not just the open tables.
  Db().StartTransaction(false);
  EXPECT_EQ(other_->Do("retries 3"), 0);
  EXPECT_EQ(other_->Do("append a 1"), -TABRA_WRITELOCK);
  EXPECT_EQ(other_->Do("append b 1"), -TABRA_WRITELOCK);
  Db().Rollback();
  EXPECT_EQ(other_->Do("append b 1"), 0);
}

TEST_F(TransactionTest, CommitWithoutEndKeepsTheLocksAndRollbackDropsOnlyLaterChanges) {
  Db().StartTransaction(false, {"a"});
  AppendRecord(Table("a"), 1);
  // Without End the changes are written and become visible to others, but the transaction and its
  // locks go on. The later rollback therefore drops record 2 and keeps record 1.
  Db().Commit({});
  EXPECT_TRUE(Db().InTransaction());
  EXPECT_EQ(other_->Do("sum a"), 1);
  EXPECT_EQ(other_->Do("retries 3"), 0);
  EXPECT_EQ(other_->Do("append a 5"), -TABRA_WRITELOCK);
  AppendRecord(Table("a"), 2);
  Db().Rollback();
  EXPECT_EQ(ReadState(Table("a")).IdSum, 1);
  EXPECT_EQ(other_->Do("sum a"), 1);
  EXPECT_EQ(other_->Do("append a 5"), 0);
}

TEST_F(TransactionTest, TableListedTwiceIsLockedOnceAndCommittedOnce) {
  Db().StartTransaction(false, {"a", "A.dat"});
  // Both spellings stay in the list but point to the same object, so locking, committing and
  // unlocking must each skip the repeat.
  ASSERT_EQ(Db().TransactionTables().size(), 2u);
  EXPECT_EQ(Db().TransactionTables()[0], Db().TransactionTables()[1]);
  AppendRecord(Table("a"), 4);
  Db().Commit({.End = true});
  EXPECT_EQ(other_->Do("count a"), 1);
  EXPECT_EQ(other_->Do("append a 1"), 0);
}

TEST_F(TransactionTest, StartFailingOnOneTableReleasesTheOthers) {
  // Slots in the order of first opening: a is 1, b is 2, so a is locked first.
  EXPECT_EQ(other_->Do("count a"), 0);
  // The other process now holds the transaction lock on "b", so the start below gets "a" and then
  // fails on "b".
  EXPECT_EQ(other_->Do("start b"), 0);
  engine_.SetRetries(3);
  EXPECT_EQ(ErrorOf([&] { Db().StartTransaction(false, {"a", "b"}); }), -TABRA_TRANSLOCK);
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(Db().TableCount(), 0u);  // the uncounted objects went again
  // a's byte was released: the other process can take it.
  EXPECT_EQ(other_->Do("rollback"), 0);
  EXPECT_EQ(other_->Do("start a"), 0);
  EXPECT_EQ(other_->Do("rollback"), 0);
}

TEST_F(TransactionTest, TransactionOfTheOtherProcessIsInvisibleHereUntilItCommits) {
  Table("a");
  EXPECT_EQ(other_->Do("start"), 0);
  EXPECT_EQ(other_->Do("append a 6"), 0);
  EXPECT_EQ(ReadState(Table("a")).Count, 0);
  EXPECT_EQ(other_->Do("commit"), 0);
  // The table was opened before the other process committed; it must notice the change and read
  // fresh data without being reopened.
  EXPECT_EQ(ReadState(Table("a")).IdSum, 6);
}

TEST_F(TransactionTest, CommitThatCannotWriteItsJournalRollsBackAndChangesNoFile) {
  Db().StartTransaction(false, {"a"});
  AppendRecord(Table("a"), 1);
  // A directory where the journal goes: the journal cannot be made.
  const std::string journal = dir_.Path() + "/tabra.jnl";
  // The directory takes the journal's name, so creating the file fails before any table file is
  // written.
  ASSERT_EQ(mkdir(journal.c_str(), 0700), 0);
  EXPECT_NE(ErrorOf([&] { Db().Commit({.End = true}); }), 0);
  ASSERT_EQ(rmdir(journal.c_str()), 0);
  // Part of the changes went to the journal and are no longer marked in the caches: a second
  // commit would write the rest alone. The transaction is gone instead, and all its locks.
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(ReadState(Table("a")).Count, 0);
  EXPECT_EQ(other_->Do("count a"), 0);
  EXPECT_EQ(other_->Do("append a 2"), 0);
  Db().Commit({.End = true});  // no transaction: nothing
  // The sum is 2, not 3: record 1 from the failed commit reached the file neither then nor through
  // the empty commit above.
  EXPECT_EQ(other_->Do("sum a"), 2);
}

TEST_F(TransactionTest, ClosingTheDatabaseRollsBackItsTransaction) {
  Db().StartTransaction(false);
  AppendRecord(Table("a"), 1);
  // Destroys the database with the transaction still open; closing counts as a rollback and must
  // free the locks as well.
  user_.reset();
  EXPECT_EQ(other_->Do("count a"), 0);
  EXPECT_EQ(other_->Do("append a 2"), 0);
}

// Two lock managers of one directory; the first counts its hook's calls and fails them on
// demand with a read error.
struct THookedLocks {
  explicit THookedLocks(const std::string& path)
      : First(path, false, path, nullptr), Second(path, false, path, nullptr) {
    First.Open();
    Second.Open();
    // Set after both managers are open, so only locks taken by the tests are counted. The hook
    // captures this object's address, so the struct must not be copied or moved.
    First.OnLockObtained = [this] {
      // Counted before the error is raised, so a failing call is included in Calls.
      ++Calls;
      if (Fail) GetDataEngine().RaiseError(TABRA_READERR);
    };
  }
  TDataDirectoryLocks First;
  TDataDirectoryLocks Second;
  int Calls = 0;
  bool Fail = false;
};

TEST_F(TableObjectTest, LockManagerCallsItsHookAfterEveryLockAndUndoesTheLockWhenItFails) {
  THookedLocks locks(dir_.Path());
  TDataTableLocks* slot = locks.First.GetTableLocks("t");
  TDataTableLocks* other = locks.Second.GetTableLocks("t");
  slot->ReadLock();
  slot->ReadUnlock();
  slot->WriteLock(true);
  slot->WriteUnlock(true);
  slot->TransLock();
  slot->TransUnlock();
  locks.First.TransLockAll();
  locks.First.TransUnlockAll();
  locks.First.WriteLockAll();
  locks.First.WriteUnlockAll();
  // One call each for the read, write and transaction lock on the slot, and one each for the two
  // locks on all tables; the unlocks add none.
  EXPECT_EQ(locks.Calls, 5);

  // A failing hook takes back the lock it was called for: the other manager gets each at once.
  locks.Fail = true;
  EXPECT_EQ(ErrorOf([&] { slot->WriteLock(true); }), -TABRA_READERR);
  EXPECT_EQ(slot->LockFlags(), 0);
  EXPECT_EQ(ErrorOf([&] { other->WriteLock(true); }), 0);
  other->WriteUnlock(true);
  EXPECT_EQ(ErrorOf([&] { slot->ReadLock(); }), -TABRA_READERR);
  EXPECT_EQ(ErrorOf([&] { locks.First.TransLockAll(); }), -TABRA_READERR);
  // This would fail if the first manager's TransLockAll had kept its lock after its hook raised
  // the error.
  EXPECT_EQ(ErrorOf([&] { other->TransLock(); }), 0);
  other->TransUnlock();
  EXPECT_EQ(slot->LockFlags(), 0);
}

// A run of locks (a commit's write ranges) looks once, when its taker says the run is complete;
// a failing look gives back what the taker hands it to undo, and the next lock looks again.
TEST_F(TableObjectTest, ARunOfLocksCallsTheHookOnceWhenItsTakerAsks) {
  THookedLocks locks(dir_.Path());
  std::vector<TDataTableLocks*> slots;
  for (const char* name : {"a", "b", "c"}) slots.push_back(locks.First.GetTableLocks(name));
  // Serves both outcomes: it is the undo action handed over for a failing look, and the normal
  // release after a successful one.
  auto releaseAll = [&] {
    for (TDataTableLocks* slot : slots) slot->WriteUnlock(false);
  };
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing look" : "look");
    locks.Calls = 0;
    locks.Fail = failing;
    {
      // While this object lives, obtained locks do not call the hook, hence no calls after three
      // write locks. Its scope ends before the look is asked for.
      const TDataDirectoryLocks::TLockRun run(locks.First);
      for (TDataTableLocks* slot : slots) slot->WriteLock(false);
      EXPECT_EQ(locks.Calls, 0);
    }
    // One hook call covers all three locks. If it fails, releaseAll runs before the error reaches
    // the caller, so no slot still has its write lock afterwards.
    EXPECT_EQ(ErrorOf([&] { locks.First.LockObtainedElsewhere(releaseAll); }),
              failing ? -TABRA_READERR : 0);
    EXPECT_EQ(locks.Calls, 1);
    for (TDataTableLocks* slot : slots) EXPECT_EQ(slot->HasWriteLock(), !failing);
    if (failing) {
      // Given back: the other manager gets each range at once.
      for (const char* name : {"a", "b", "c"}) {
        TDataTableLocks* other = locks.Second.GetTableLocks(name);
        EXPECT_EQ(ErrorOf([&] { other->WriteLock(false); }), 0) << name;
        other->WriteUnlock(false);
      }
    } else {
      // The locks are still held after a successful look; without this release the failing pass
      // would start with locks already taken.
      releaseAll();
    }
  }
  // Past the run every lock looks for itself again.
  locks.Fail = false;
  locks.Calls = 0;
  slots[0]->WriteLock(false);
  slots[0]->WriteUnlock(false);
  EXPECT_EQ(locks.Calls, 1);
}

TEST_F(TableObjectTest, InMemoryTransactionsHideChangesFromOtherSessionsUntilCommit) {
  TDbUser one("", "Memory");
  TDbUser two("", "Memory");
  CreateSampleTable(one.Db(), "m");
  // Opened before the unrestricted start, so the table takes part from the beginning; the second
  // half uses a start restricted to "m" instead.
  one.Table("m");
  one.Db().StartTransaction(false);
  AppendRecord(one.Table("m"), 3);
  EXPECT_EQ(ReadState(two.Table("m")).Count, 0);
  one.Db().Commit({.End = true});
  EXPECT_EQ(ReadState(two.Table("m")).IdSum, 3);
  one.Db().StartTransaction(false, {"m"});
  AppendRecord(one.Table("m"), 4);
  one.Db().Rollback();
  // The rollback drops only record 4. The sum is 3 for the session that wrote it and for the other
  // one, although they share the same in-memory table.
  EXPECT_EQ(ReadState(one.Table("m")).IdSum, 3);
  EXPECT_EQ(ReadState(two.Table("m")).IdSum, 3);
}

}  // namespace
}  // namespace tb
