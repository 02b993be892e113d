/*
 * Exercises table objects against real files in a temporary directory: opening, creating, caching,
 * locking, transactions, encryption, index recovery and file renaming. A test builds one or two
 * TTableEnv objects, creates a table through a short-lived exclusive object, then opens it shared
 * and works through helpers that imitate a cursor's append, change and read. Where a second
 * process is needed, TTableProcess runs the same helpers in a child and returns each result as a
 * number. Results are checked both in memory and in the raw bytes on disk, since the gap between
 * the two is what caching, flushing and transactions are about. The engine object is shared by all
 * environments of a process, so the fixture starts it before each test and stops it afterwards.
 */
#include "engine/core/table/datatable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/indexrecovery.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::Field;
using coretest::RaisedCode;
using coretest::ReadBytes;

// --- Tables of one shape ---------------------------------------------------------------------

// Id INTEGER (null flag at 25, value at 26..29), Name VARCHAR(20), and with BLOBs a Notes BLOB.
std::vector<TFieldDefinition> SampleFields(bool withBlob) {
  // The order matters: Id must stay the first field, because the helpers read and write its value
  // at the fixed kValueOffset.
  std::vector<TFieldDefinition> fields = {Field(1, "Id", FLD_INTEGER, 0),
                                          Field(2, "Name", FLD_STRING, 20)};
  if (withBlob) fields.push_back(Field(3, "Notes", FLD_BLOB, 0));
  // Offsets are assigned last, once the list is complete, so that an optional Notes field gets one
  // as well.
  AssignFieldOffsets(fields);
  return fields;
}
// Must match the layout AssignFieldOffsets gives Id. A new field in front of it, or a wider null
// flag, would make the helpers overwrite something else.
constexpr int kValueOffset = 26;
// Doubles as a command to SetValue (free the slot) and as an answer from ReadValue (fetch again),
// so no test may store INT32_MIN as a real value.
constexpr int32_t kNoValue = INT32_MIN;
// A record in use has status 0, which AppendRecord sets.
constexpr uint8_t kFreeSlot = 1;

// Reads the counter from the file itself, bypassing the table's caches, so a test can tell a
// flushed change from one still in memory. A file shorter than four bytes gives 0.
uint32_t DiskUpdateCount(const std::string& dataFile) {
  const std::vector<uint8_t> bytes = ReadBytes(dataFile);
  uint32_t counter = 0;
  if (bytes.size() >= 4) std::memcpy(&counter, bytes.data(), 4);
  return counter;
}

// The count occupies bytes 41 to 44, hence the minimum of 45 bytes. A shorter file gives -1, which
// no expected count can match by accident, whereas 0 is a valid count for an empty table.
int32_t DiskRecordCount(const std::string& dataFile) {
  const std::vector<uint8_t> bytes = ReadBytes(dataFile);
  int32_t count = -1;
  if (bytes.size() >= 45) std::memcpy(&count, bytes.data() + 41, 4);
  return count;
}

// One session with one database object on a directory, and the table objects made on it.
struct TTableEnv {
  // Retries and wait time are kept tiny by default so that tests expecting a refused lock fail
  // within milliseconds. Tests about retrying pass their own count.
  explicit TTableEnv(const std::string& dir, uint8_t retries = 1)
      : session(GetDataEngine()) {
    session.SetLockRetryCount(retries);
    session.SetLockWaitTime(1);
    // The database object refers to the session, so it is made here after the session has been set
    // up.
    database = std::make_unique<TDataDirectory>(session, dir + "/", "db");
  }
  // Tables go before the database they were made on, and the database before the session, which is
  // destroyed last as the first declared member.
  ~TTableEnv() {
    tables.clear();
    database.reset();
  }
  // Not copyable: tables and database hold references into this very object.
  TTableEnv(const TTableEnv&) = delete;
  TTableEnv& operator=(const TTableEnv&) = delete;

  // The returned reference stays valid when more tables are added, because the vector holds
  // pointers and only those move when it grows.
  TDataTable& NewTable(const std::string& name) {
    tables.push_back(std::make_unique<TDataTable>(*database, name));
    return *tables.back();
  }
  // A shared table object, opened (counted, headers checked).
  TDataTable& Open(const std::string& name) {
    TDataTable& table = NewTable(name);
    table.Open(false, true);
    return table;
  }

  // Declared first so that it outlives database and tables, which are built on it.
  TDataSession session;
  std::unique_ptr<TDataDirectory> database;
  std::vector<std::unique_ptr<TDataTable>> tables;
};

// Designated initialisers let a test name just the options it changes; the defaults give a plain
// table of two fields without a BLOB file.
struct TCreateOptions {
  bool WithBlob = false;
  bool Encrypted = false;
  std::string Password;
};

// Creates the table's files through an exclusive table object, which is closed again.
void CreateTable(TTableEnv& env, const std::string& name, const TCreateOptions& options = {}) {
  // A local object rather than one from NewTable, so nothing in the environment still refers to
  // the table when a test opens it shared.
  TDataTable table(*env.database, name);
  // Must be set before the files are created and opened, as the object's way of locking depends on
  // it.
  table.Exclusive = true;
  // Kept in a named variable because the settings may refer to the list rather than own it, so it
  // has to live until CreateTable returns.
  const std::vector<TFieldDefinition> fields = SampleFields(options.WithBlob);
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.IndexPageSize = 1024;
  settings.BlobBlockSize = 512;
  settings.Description = "sample";
  settings.Encrypted = options.Encrypted;
  settings.Password = options.Password;
  table.CreateTable(settings);
  table.Close(false, false);
}

// What a cursor does to append a record: outside transactions under the table's write lock,
// then (with flush) the flush every record operation ends with. Returns the slot.
int32_t AppendRecord(TDataTable& table, int32_t value, bool flush = true) {
  // Inside a transaction the table is already protected by the transaction lock, so the write lock
  // is taken only outside one. The answer is remembered so that lock and unlock stay paired.
  const bool locked = !table.InTransaction();
  // Taken before a slot is chosen: the check drops stale caches if another process changed the
  // table, so the free slot and the next record ID come from current headers. In a table of one
  // record that another process has just extended to two, the new slot is 3 and not 2.
  if (locked) table.WriteLockAndCheck();
  TDataFile& data = table.DataFile();
  const int32_t slot = data.GetFreeSlot();
  TRecord* record = nullptr;
  // No cursor is passed, so a miss cannot take a read lock; the write lock or the transaction
  // already covers this access.
  EXPECT_TRUE(table.GetRecordBuffer(nullptr, slot, 0, false, record));
  record->SetStatus(0);
  record->SetSlotNumber(slot);
  record->SetRecordID(data.NextRecordID());
  std::memcpy(record->Data() + kValueOffset, &value, 4);
  // Marks the block for writing. Without it the release would leave the new value in the cache
  // with nothing to tell the flush about it.
  record->Modified = true;
  // Released before the flush, because a modified block that is still in use cannot be written.
  table.ReleaseRecordBuffer(record);
  // Raised before the flush so that the header written with the record already counts it.
  data.IncRecordCount();
  // Inside a transaction this leaves the file untouched; the changes stay in memory until a
  // commit. Passing false leaves them in the cache outside a transaction too, which the closing
  // test relies on.
  if (flush) table.FlushBuffers();
  if (locked) table.WriteUnlock();
  return slot;
}

// Changes a record's value (status := free when value is kNoValue) and flushes.
void SetValue(TDataTable& table, int32_t slot, int32_t value) {
  // The same locking rule as in AppendRecord: the table's write lock is used only when no
  // transaction covers the change.
  const bool locked = !table.InTransaction();
  if (locked) table.WriteLockAndCheck();
  TRecord* record = nullptr;
  EXPECT_TRUE(table.GetRecordBuffer(nullptr, slot, 0, false, record));
  if (value == kNoValue) {
    // Only the status changes here. The table's record count is left alone, so a test that frees a
    // slot adjusts the count itself.
    record->SetStatus(kFreeSlot);
  } else {
    std::memcpy(record->Data() + kValueOffset, &value, 4);
    record->Modified = true;
  }
  table.ReleaseRecordBuffer(record);
  table.FlushBuffers();
  if (locked) table.WriteUnlock();
}

// A cursor as the caches see it: a miss takes the table's read lock and reports a change.
class TTestCursor final : public TBufferCursor {
public:
  explicit TTestCursor(TDataTable& table) : table_(table) {}
  // Called when a block is not in the cache. Returning true tells the fetch that the table changed
  // on disk, so the fetch is abandoned instead of mixing old cached blocks with new ones.
  bool ReadLockOnMiss() override { return table_.ReadLockAndCheck(); }
  // One block at a time, so reading slot 1 never brings slot 2 into the cache. The test of lazily
  // noticed changes depends on that.
  int32_t GetReadAheadCount(int32_t, int) override { return 1; }

private:
  TDataTable& table_;
};

// A record's value as a lazy cursor reads it: kNoValue when the fetch found the table changed
// by another process (the caches were dropped; the caller asks again). The read lock a miss
// took is released at the end, as every cursor read operation ends.
int32_t ReadValue(TDataTable& table, int32_t slot) {
  TTestCursor cursor(table);
  TRecord* record = nullptr;
  int32_t value = kNoValue;
  // A false result leaves record unset, so the value is copied and the buffer released only on
  // success.
  if (table.GetRecordBuffer(&cursor, slot, 1, false, record)) {
    std::memcpy(&value, record->Data() + kValueOffset, 4);
    table.ReleaseRecordBuffer(record);
  }
  // Runs on both paths and also when the block was cached and no lock was taken, so a caller never
  // has to know whether there was a miss.
  table.ReadUnlock();
  return value;
}

// --- Another process -------------------------------------------------------------------------

// A separate process with its own engine, session, database and table object on one table,
// driven by text commands. Each answer is a result >= 0 or minus the engine error code.
class TTableProcess final : public coretest::TCommandProcess {
public:
  // Tests construct the child before their own TTableEnv and send "open" only once the table
  // exists, so both sides start with separate sessions and table objects.
  TTableProcess(std::string dir, std::string table)
      : dir_(std::move(dir)), name_(std::move(table)) {
    Start();
  }

protected:
  int64_t Run(const std::string& text) override {
    std::istringstream in(text);
    std::string op;
    // Numbers missing from a command stay 0, so "check" or "commit" can be sent without arguments.
    int32_t a = 0, b = 0;
    in >> op >> a >> b;
    if (op == "open") {
      // The engine is started anew under the same lock file name, which keeps both processes
      // coordinating through one lock file while they count as different users of it.
      GetDataEngine().Start(GetDataEngine().LockFileName);  // this process's own seed
      env_ = std::make_unique<TTableEnv>(dir_);
      table_ = &env_->Open(name_);
      return 0;
    }
    // Every command except "open" uses this object, so "open" has to come first.
    TDataTable& t = *table_;
    // Answers with the slot the record went to, so "append 200" on a table of one record gives 2.
    if (op == "append") return AppendRecord(t, a);
    // The helper returns nothing, so the comma expression supplies 0 as the success answer; the
    // same form is used for the other commands without a result.
    if (op == "set") return SetValue(t, a, b), 0;
    if (op == "count") return t.DataFile().GetRecordCount();
    // Answers 1 when a change was noticed and 0 otherwise, releasing the read lock in either case.
    if (op == "check") return t.ReadLockAndCheck() ? (t.ReadUnlock(), 1) : (t.ReadUnlock(), 0);
    if (op == "lock") {
      // LockRecord leaves the read lock to its caller. It is released before answering, or the
      // parent's next writer would find the child still reading.
      const bool changed = t.LockRecord(a);
      t.ReadUnlock();
      return changed ? 1 : 0;
    }
    if (op == "unlock") return t.UnlockRecord(a), 0;
    if (op == "unlocklater") {
      // Answers first, then releases the record after a pause: the other process is by then
      // inside its retry loop.
      AnswerNow(0);
      SleepMilliseconds(static_cast<uint32_t>(b));
      // The child is single threaded, so it handles no further command until the pause is over and
      // the record is released.
      t.UnlockRecord(a);
      return 0;
    }
    if (op == "locktable") return t.LockTable() ? 1 : 0;
    if (op == "unlocktable") return t.UnlockTable(), 0;
    if (op == "sem") return t.LockSemaphore(a) ? 1 : 0;
    if (op == "unsem") return t.UnlockSemaphore(a) ? 1 : 0;
    if (op == "start") return t.StartTransaction(true), 0;
    // Ends the transaction as well as writing it, unlike a commit with default options.
    if (op == "commit") return t.Commit({.End = true}), 0;
    throw std::invalid_argument("unknown command " + op);
  }
  // Closes the child's tables and database before the process goes away. table_ points into env_
  // and must not be used after this.
  void Finish() override { env_.reset(); }

private:
  std::string dir_;
  std::string name_;
  // Owned by the child and empty until "open", so the parent's copy of this object never holds a
  // table.
  std::unique_ptr<TTableEnv> env_;  // the child's
  TDataTable* table_ = nullptr;     // env_'s
};

// --- Fixture -----------------------------------------------------------------------------------

class DataTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    TDataEngine& e = GetDataEngine();
    // These settings belong to the shared engine object and would otherwise leak from one test
    // into the next, so they are saved before being changed.
    savedWait_ = e.TableWriteLockWaitTime;
    savedRetries_ = e.TableWriteLockRetryCount;
    e.Start("tabra.lck");
    // A refused lock of the lock file gives up quickly instead of waiting 100 seconds.
    e.TableWriteLockWaitTime = 1;
    e.TableWriteLockRetryCount = 50;
  }
  void TearDown() override {
    TDataEngine& e = GetDataEngine();
    // Runs after the environments of the test body are gone, so no table is still using the engine
    // when it stops.
    e.Stop();
    e.TableWriteLockWaitTime = savedWait_;
    e.TableWriteLockRetryCount = savedRetries_;
  }
  std::string File(const std::string& name) const { return dir / name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

  // A fresh directory for each test, since the fixture is built anew every time; table names need
  // to be unique only within one test.
  TTestTempDir dir;
  uint16_t savedWait_ = 0, savedRetries_ = 0;
};

// --- Opening and creating ----------------------------------------------------------------------

TEST_F(DataTableTest, CreatedFilesHaveLowerCaseNamesAndOpenUnderAnyCase) {
  // The table is created with mixed case and opened in upper case, while the files carry
  // lower-case names on disk. That makes one table reachable under any spelling on a
  // case-sensitive file system.
  TTableEnv env(dir.Path());
  CreateTable(env, "Customers", {.WithBlob = true});
  EXPECT_TRUE(Exists("customers.dat"));
  EXPECT_TRUE(Exists("customers.idx"));
  EXPECT_TRUE(Exists("customers.blb"));
  EXPECT_FALSE(Exists("Customers.dat"));

  TDataTable& table = env.Open("CUSTOMERS");
  EXPECT_TRUE(table.IsOpened());
  EXPECT_EQ(table.OpenReferences(), 1);
  EXPECT_FALSE(table.ReadOnly);
  EXPECT_FALSE(table.IndexFileRecreated());
  // A shared table has a lock slot in the engine, an exclusive or closed one has none. Later tests
  // use it to see which locks are held.
  EXPECT_NE(table.LockSlot(), nullptr);
  EXPECT_EQ(table.DataFile().GetFieldCount(), 3);
  EXPECT_EQ(table.DataFile().GetDescription(), "sample");
  EXPECT_TRUE(table.HasBlobFields());
  EXPECT_EQ(table.IndexFile().GetIndexDef(TEXT_INDEX_SLOT).Name.Get(), "Sys Text");
  EXPECT_TRUE(table.IndexFile().HasDefaultPrimaryIndex());

  // A second counted open only counts; the files close with the last user.
  table.Open(false, true);
  // References go 1, 2, then back to 1 after the first close, which leaves the files open, and to
  // 0 after the second, which closes them.
  EXPECT_EQ(table.OpenReferences(), 2);
  table.Close(false, false);
  EXPECT_TRUE(table.IsOpened());
  table.Close(false, false);
  EXPECT_FALSE(table.IsOpened());
  EXPECT_EQ(table.LockSlot(), nullptr);
}

TEST_F(DataTableTest, DatabaseThatKeepsTablesOpenKeepsTheLastUsersFiles) {
  TTableEnv env(dir.Path());
  CreateTable(env, "items");
  // Has to be set before the last close, since that is when the table decides whether to keep its
  // files.
  env.database->KeepTablesOpen = true;
  TDataTable& table = env.Open("items");
  table.Close(false, false);
  // Open with zero references is a valid state here: the files wait for the next user.
  EXPECT_TRUE(table.IsOpened());
  EXPECT_EQ(table.OpenReferences(), 0);
  table.Close(false, true);  // kept reference: closes now
  EXPECT_FALSE(table.IsOpened());
}

TEST_F(DataTableTest, FailedCreateDeletesTheFilesItCreated) {
  TTableEnv env(dir.Path());
  TDataTable table(*env.database, "broken");
  table.Exclusive = true;
  // The BLOB field is needed to reach the failing step, since a table without one has no BLOB file
  // to make.
  const std::vector<TFieldDefinition> fields = SampleFields(true);
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.IndexPageSize = 1024;
  settings.BlobBlockSize = 7;  // refused when the BLOB file is made, after the other two
  EXPECT_EQ(RaisedCode([&] { table.CreateTable(settings); }), TABRA_BLOBLIMIT);
  // Both files had already been made when the BLOB file was refused. If they stayed behind, a
  // later attempt to create or open the table would meet half a table.
  EXPECT_FALSE(Exists("broken.dat"));
  EXPECT_FALSE(Exists("broken.idx"));
  EXPECT_FALSE(table.IsOpened());
  EXPECT_EQ(table.OpenReferences(), 0);
}

TEST_F(DataTableTest, ClosingAnExclusiveTableWritesItsCachedChangesASharedOneNothing) {
  TTableEnv env(dir.Path());
  CreateTable(env, "excl");
  {
    TDataTable& table = env.NewTable("excl");
    // An exclusive object has no other users to inform, so it may hold changes back until it
    // closes; the test appends without a flush to show it.
    table.Exclusive = true;
    table.Open(false, true);
    EXPECT_EQ(table.LockSlot(), nullptr);
    AppendRecord(table, 11, false);
    // The file still says 0 although the table in memory has one record; after the close it says
    // 1.
    EXPECT_EQ(DiskRecordCount(File("excl.dat")), 0);
    table.Close(false, false);
  }
  EXPECT_EQ(DiskRecordCount(File("excl.dat")), 1);

  TDataTable& shared = env.Open("excl");
  EXPECT_EQ(ReadValue(shared, 1), 11);
  // Changed in the cache without the flush a cursor makes: closing drops it.
  AppendRecord(shared, 12, false);
  // Taken after the append, so equality shows that the close itself wrote nothing.
  const auto before = std::filesystem::file_size(File("excl.dat"));
  shared.Close(false, false);
  EXPECT_EQ(std::filesystem::file_size(File("excl.dat")), before);
  EXPECT_EQ(DiskRecordCount(File("excl.dat")), 1);
}

TEST_F(DataTableTest, FlushOfIndexPagesOnlyStillAdvancesTheDataUpdateCounter) {
  TTableEnv env(dir.Path());
  CreateTable(env, "pages");
  TDataTable& table = env.Open("pages");
  const uint32_t dataBefore = DiskUpdateCount(File("pages.dat"));
  table.WriteLockAndCheck();
  // Only the index cache is touched between the two counter readings; no record and no field of
  // the data header is changed by the test.
  TPage* page = table.IndexFile().AllocatePage(PRIMARY_INDEX_SLOT);
  page->SetKind(PAGE_ROOT_LEAF);
  table.ReleaseIndexPage(page);
  table.FlushBuffers();
  table.WriteUnlock();
  EXPECT_EQ(DiskUpdateCount(File("pages.dat")), dataBefore + 1);
  // The count in memory moves along with the one on disk, so this object does not mistake its own
  // flush for somebody else's change.
  EXPECT_EQ(table.GetDataUpdateCount(), dataBefore + 1);
}

// --- Change detection between processes --------------------------------------------------------

TEST_F(DataTableTest, ChangeByAnotherProcessIsNoticedWhenALockIsTaken) {
  TTableProcess child(dir.Path(), "shared");
  TTableEnv env(dir.Path());
  CreateTable(env, "shared");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("shared");
  AppendRecord(table, 100);
  EXPECT_EQ(ReadValue(table, 1), 100);

  // The child opened the empty table before record 100 was appended, so its headers are out of
  // date until this check.
  ASSERT_EQ(child.Do("check"), 1);  // the child notices this process's append
  ASSERT_EQ(child.Do("append 200"), 2);
  // The child's record is on disk by now, yet this object still counts 1: headers are compared
  // when a lock is taken and not on plain access.
  EXPECT_EQ(table.DataFile().GetRecordCount(), 1);  // nothing noticed without a lock
  EXPECT_TRUE(table.ReadLockAndCheck());
  table.ReadUnlock();
  EXPECT_EQ(table.DataFile().GetRecordCount(), 2);
  EXPECT_EQ(ReadValue(table, 2), 200);
  // The previous check brought the headers up to date, so a change is reported once and not again
  // until the next one.
  EXPECT_FALSE(table.ReadLockAndCheck());  // nothing new
  table.ReadUnlock();
}

TEST_F(DataTableTest, ChangeByAnotherProcessIsNoticedWhenABlockIsReadFromDisk) {
  TTableProcess child(dir.Path(), "lazy");
  TTableEnv env(dir.Path());
  CreateTable(env, "lazy");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("lazy");
  AppendRecord(table, 1);
  AppendRecord(table, 2);
  // Empties the cache that the two appends filled. Otherwise both slots would be served from
  // memory and no miss could happen.
  table.DiscardBuffers();
  EXPECT_EQ(ReadValue(table, 1), 1);  // slot 1 cached, slot 2 not

  ASSERT_EQ(child.Do("set 1 10"), 0);
  ASSERT_EQ(child.Do("set 2 20"), 0);
  EXPECT_EQ(ReadValue(table, 1), 1);  // a cached block is trusted until a miss
  EXPECT_EQ(ReadValue(table, 2), kNoValue);  // the miss found the change: caches dropped
  // Dropping the caches also threw out the old block of slot 1, so both reads now come from disk:
  // first 10, then 20.
  EXPECT_EQ(ReadValue(table, 1), 10);
  EXPECT_EQ(ReadValue(table, 2), 20);
}

TEST_F(DataTableTest, RecordLockAfterAnotherProcessChangedTheTableReportsTheChange) {
  TTableProcess child(dir.Path(), "rl");
  TTableEnv env(dir.Path());
  CreateTable(env, "rl");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("rl");
  AppendRecord(table, 5);
  EXPECT_EQ(ReadValue(table, 1), 5);
  ASSERT_EQ(child.Do("set 1 6"), 0);
  // Returns true because the table changed since this object last looked. Whoever locks a record
  // in order to edit it must fetch it again, or the edit would start from the old value 5 instead
  // of 6.
  EXPECT_TRUE(table.LockRecord(1));
  EXPECT_TRUE(table.LockSlot()->HasReadLock());  // left for the caller
  table.ReadUnlock();
  EXPECT_EQ(ReadValue(table, 1), 6);
  table.UnlockRecord(1);
}

// --- Record locks ----------------------------------------------------------------------------

TEST_F(DataTableTest, RecordLockedTwiceThroughOneObjectFailsAndSecondUnlockFails) {
  TTableEnv env(dir.Path());
  CreateTable(env, "locks");
  TDataTable& table = env.Open("locks");
  // False means that the lock was granted and nothing had changed. Failure is reported by an
  // exception, so the result must not be read as success or refusal.
  EXPECT_FALSE(table.LockRecord(5));
  table.ReadUnlock();
  EXPECT_TRUE(table.IsRecordLocked(5));
  // A lock is not counted per object: a second request for a record it already holds is refused,
  // even for the holder itself.
  EXPECT_EQ(RaisedCode([&] { table.LockRecord(5); }), TABRA_RECLOCKFAILED);
  // Record numbers start at 1 and end at MaxRecordCount. Anything outside fails like a lock held
  // by someone else, and asking whether record 0 is locked simply gives false.
  EXPECT_EQ(RaisedCode([&] { table.LockRecord(0); }), TABRA_RECLOCKFAILED);
  const int32_t beyond = GetDataEngine().MaxRecordCount + 1;  // would be a semaphore's byte
  EXPECT_EQ(RaisedCode([&] { table.LockRecord(beyond); }), TABRA_RECLOCKFAILED);
  table.UnlockRecord(5);
  EXPECT_FALSE(table.IsRecordLocked(5));
  EXPECT_EQ(RaisedCode([&] { table.UnlockRecord(5); }), TABRA_UNLOCKFAILED);
  EXPECT_FALSE(table.IsRecordLocked(0));
}

TEST_F(DataTableTest, RecordLockOfAnotherTableObjectOfThisProcessIsRefused) {
  TTableEnv first(dir.Path());
  // Two environments in one process give two sessions and two table objects on the same files, so
  // the conflict has to be found between objects and not just between processes.
  TTableEnv second(dir.Path());
  CreateTable(first, "two");
  TDataTable& a = first.Open("two");
  TDataTable& b = second.Open("two");
  a.LockRecord(5);
  a.ReadUnlock();
  EXPECT_EQ(RaisedCode([&] { b.LockRecord(5); }), TABRA_RECLOCKFAILED);
  // Unlike a granted lock, a refused one leaves no read lock for the caller to release.
  EXPECT_FALSE(b.LockSlot()->HasReadLock());  // released with the failure
  b.LockRecord(6);  // other records stay free
  b.ReadUnlock();
  a.UnlockRecord(5);
  b.LockRecord(5);
  b.ReadUnlock();
  EXPECT_TRUE(b.IsRecordLocked(5));
  // A record number beyond the initial bitmaps.
  b.LockRecord(100000);
  b.ReadUnlock();
  EXPECT_TRUE(b.IsRecordLocked(100000));
  EXPECT_EQ(RaisedCode([&] { a.LockRecord(100000); }), TABRA_RECLOCKFAILED);
}

TEST_F(DataTableTest, RecordLockOfAnotherProcessIsRefusedUntilReleased) {
  TTableProcess child(dir.Path(), "proc");
  TTableEnv env(dir.Path());
  CreateTable(env, "proc");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("proc");
  // The answer 0 means granted with no change noticed; a refusal would come back as a negative
  // error code.
  ASSERT_EQ(child.Do("lock 7"), 0);
  EXPECT_EQ(RaisedCode([&] { table.LockRecord(7); }), TABRA_RECLOCKFAILED);
  EXPECT_EQ(child.Do("lock 7"), -TABRA_RECLOCKFAILED);  // twice in the child's object too
  EXPECT_EQ(child.Do("unlock 7"), 0);
  // The second unlock fails without harm to later requests: the record is free, and the parent can
  // take it next.
  EXPECT_EQ(child.Do("unlock 7"), -TABRA_UNLOCKFAILED);
  table.LockRecord(7);
  table.ReadUnlock();
  EXPECT_EQ(child.Do("lock 7"), -TABRA_RECLOCKFAILED);
  table.UnlockRecord(7);
  EXPECT_EQ(child.Do("lock 7"), 0);
}

TEST_F(DataTableTest, RefusedRecordLockIsRetriedUntilTheHolderLetsGo) {
  TTableProcess child(dir.Path(), "retry");
  // The largest count a uint8_t holds. Together with the first attempt it gives 256 tries.
  TTableEnv env(dir.Path(), 255);
  CreateTable(env, "retry");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("retry");
  env.session.SetLockWaitTime(20);  // 256 attempts over five seconds
  ASSERT_EQ(child.Do("lock 3"), 0);
  // The answer arrives at once but the lock is held for about 50 more milliseconds. With 20
  // between attempts, the tries at 0, 20 and 40 are refused and one soon after succeeds.
  ASSERT_EQ(child.Do("unlocklater 3 50"), 0);
  // A code of 0 means that nothing was raised, so the caller sees the wait as a plain success.
  EXPECT_EQ(RaisedCode([&] { table.LockRecord(3); }), 0);
  table.ReadUnlock();
  EXPECT_TRUE(table.IsRecordLocked(3));
}

TEST_F(DataTableTest, RecordLockRetriesExhaustedRaiseAndReleaseTheReadLock) {
  TTableProcess child(dir.Path(), "exhaust");
  TTableEnv env(dir.Path(), 0);  // one attempt
  CreateTable(env, "exhaust");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("exhaust");
  ASSERT_EQ(child.Do("lock 4"), 0);
  // No retry and three retries must end in the same state, so locks taken during an attempt may
  // not pile up from one try to the next.
  for (const uint8_t retries : {uint8_t{0}, uint8_t{3}}) {
    env.session.SetLockRetryCount(retries);
    EXPECT_EQ(RaisedCode([&] { table.LockRecord(4); }), TABRA_RECLOCKFAILED) << int{retries};
    EXPECT_FALSE(table.LockSlot()->HasReadLock());
    EXPECT_FALSE(table.IsRecordLocked(4));
    // The child's single record lock also blocks the table lock, which reports a code of its own.
    EXPECT_EQ(RaisedCode([&] { table.LockTable(); }), TABRA_LOCKED) << int{retries};
    EXPECT_FALSE(table.IsTableLocked());
  }
}

// --- Table lock ----------------------------------------------------------------------------

TEST_F(DataTableTest, TableLockIsRefusedWhileThisObjectHoldsARecordLock) {
  TTableEnv env(dir.Path());
  CreateTable(env, "tl");
  TDataTable& table = env.Open("tl");
  table.LockRecord(2);
  table.ReadUnlock();
  // Even the object's own record lock stands in the way, so a holder has to release its records
  // before asking for the whole table.
  EXPECT_EQ(RaisedCode([&] { table.LockTable(); }), TABRA_LOCKED);
  table.UnlockRecord(2);
  EXPECT_FALSE(table.LockTable());
  EXPECT_TRUE(table.IsTableLocked());
  EXPECT_EQ(RaisedCode([&] { table.LockTable(); }), TABRA_LOCKED);
  // The table lock covers every record: a record lock is granted without a byte.
  EXPECT_FALSE(table.LockRecord(9));
  // Since the table lock stands in for it, the record is not entered as locked, and there is
  // nothing to unlock for it later.
  EXPECT_FALSE(table.IsRecordLocked(9));
  table.UnlockTable();
  EXPECT_EQ(RaisedCode([&] { table.UnlockTable(); }), TABRA_UNLOCKFAILED);
}

TEST_F(DataTableTest, TableLockExcludesRecordLocksOfOtherObjectsAndProcesses) {
  TTableProcess child(dir.Path(), "tl2");
  TTableEnv first(dir.Path());
  TTableEnv second(dir.Path());
  CreateTable(first, "tl2");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& a = first.Open("tl2");
  TDataTable& b = second.Open("tl2");
  // One record held by b is enough to keep the table lock from both the other object in this
  // process and the child.
  b.LockRecord(8);
  b.ReadUnlock();
  EXPECT_EQ(RaisedCode([&] { a.LockTable(); }), TABRA_LOCKED);
  EXPECT_EQ(child.Do("locktable"), -TABRA_LOCKED);
  b.UnlockRecord(8);
  EXPECT_EQ(child.Do("locktable"), 0);
  EXPECT_EQ(RaisedCode([&] { a.LockRecord(1); }), TABRA_RECLOCKFAILED);
  EXPECT_EQ(RaisedCode([&] { a.LockTable(); }), TABRA_LOCKED);
  EXPECT_EQ(child.Do("unlocktable"), 0);
  // The same exclusion in the other direction: now this process holds the table and the child is
  // refused a single record.
  a.LockTable();
  EXPECT_EQ(child.Do("lock 1"), -TABRA_RECLOCKFAILED);
  a.UnlockTable();
  EXPECT_EQ(child.Do("lock 1"), 0);
}

// --- Semaphores ------------------------------------------------------------------------------

TEST_F(DataTableTest, SemaphoresOutsideTheirRangeAreRefusedAndHeldOnesExcludeOthers) {
  TTableProcess child(dir.Path(), "sem");
  TTableEnv first(dir.Path());
  TTableEnv second(dir.Path());
  CreateTable(first, "sem");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& a = first.Open("sem");
  TDataTable& b = second.Open("sem");
  // Valid numbers run from 1 to 1024. Those just outside give false rather than raising, for
  // locking and unlocking alike.
  for (const int32_t n : {0, -1, 1025}) {
    EXPECT_FALSE(a.LockSemaphore(n)) << n;
    EXPECT_FALSE(a.UnlockSemaphore(n)) << n;
  }
  EXPECT_TRUE(a.LockSemaphore(1024));
  EXPECT_TRUE(a.LockSemaphore(3));
  EXPECT_TRUE(a.IsSemaphoreLocked(3));
  EXPECT_FALSE(b.LockSemaphore(3));
  // For semaphores the child answers 0 for refused and 1 for granted, the reverse of the record
  // lock commands, where 0 is a success.
  EXPECT_EQ(child.Do("sem 3"), 0);
  EXPECT_EQ(child.Do("sem 4"), 1);
  EXPECT_FALSE(a.LockSemaphore(4));
  // Semaphores and record locks are apart.
  a.LockRecord(3);
  a.ReadUnlock();
  // Semaphore 3 and record 3 are both held at this point, and only the record appears in the list.
  EXPECT_EQ(a.LockedRecordNumbers(), (std::vector<int32_t>{3}));
  EXPECT_TRUE(a.UnlockSemaphore(3));
  EXPECT_FALSE(a.IsSemaphoreLocked(3));
  EXPECT_TRUE(b.LockSemaphore(3));
  // A semaphore another session of the process holds is not this object's to release.
  EXPECT_FALSE(a.UnlockSemaphore(3));
  EXPECT_TRUE(b.IsSemaphoreLocked(3));
  EXPECT_EQ(child.Do("sem 3"), 0);
  // Semaphore 3 was given up and 4 was never granted, so 1024 is what remains of this object's
  // requests.
  EXPECT_EQ(a.HeldSemaphores(), (std::vector<int32_t>{1024}));
  EXPECT_EQ(child.Do("unsem 4"), 1);
  EXPECT_TRUE(a.LockSemaphore(4));
  // Closing releases every semaphore.
  a.UnlockRecord(3);
  a.Close(false, false);
  // The child can take 4 and 1024 only if the close released them. Semaphore 3 is left out because
  // b still holds it.
  EXPECT_EQ(child.Do("sem 4"), 1);
  EXPECT_EQ(child.Do("sem 1024"), 1);
}

// --- Passwords -------------------------------------------------------------------------------

TEST_F(DataTableTest, EncryptedTableNeedsItsPassword) {
  {
    TTableEnv env(dir.Path());
    CreateTable(env, "secret", {.WithBlob = true, .Encrypted = true, .Password = "Opensesame"});
    // Creating an encrypted table also hands its password to the session, which is why the table
    // can be used right away. That session ends with this block, so the next one starts without
    // any password.
    EXPECT_EQ(env.session.PasswordCount(), 1u);
  }
  // The definitions are enciphered on disk: the field name is not there in clear.
  const std::vector<uint8_t> bytes = ReadBytes(File("secret.dat"));
  // The definitions of the three fields take 768 bytes each after a header of 512, so the file
  // must have at least 2816 bytes for the search to cover them.
  ASSERT_GE(bytes.size(), 512u + 3 * 768u);
  const std::string image(bytes.begin(), bytes.end());
  EXPECT_EQ(image.find("Notes"), std::string::npos);

  TTableEnv env(dir.Path());
  env.database->KeepTablesOpen = true;
  TDataTable& table = env.NewTable("secret");
  // With no password and no hook there is nobody to ask, so the open fails at once.
  EXPECT_EQ(RaisedCode([&] { table.Open(false, true); }), TABRA_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(table.IsOpened());  // also where the database keeps tables open
  EXPECT_EQ(table.OpenReferences(), 0);

  // The wrong password, then the hook gives up.
  env.session.AddPassword("opensesame");
  int asked = 0;
  // True asks for another attempt and false gives up. The hook adds no password, so the calls
  // return true, true and false, and the open fails after the third.
  env.session.OnPassword = [&asked](TDataSession&) { return ++asked < 3; };
  EXPECT_EQ(RaisedCode([&] { table.Open(false, true); }), TABRA_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(asked, 3);

  // The hook supplies it.
  env.session.OnPassword = [](TDataSession& session) {
    session.AddPassword("Opensesame");
    return true;
  };
  table.Open(false, true);
  EXPECT_TRUE(table.IsOpened());
  EXPECT_EQ(table.GetPassword(), "Opensesame");
  // The cipher context is there only after a password has been accepted; definitions, index
  // headers and records are all read through it.
  EXPECT_NE(table.GetCipherContext(), nullptr);
  EXPECT_EQ(table.DataFile().GetFieldByPosition(3)->Name.Get(), "Notes");
  EXPECT_EQ(table.IndexFile().GetIndexDef(TEXT_INDEX_SLOT).Name.Get(), "Sys Text");
  AppendRecord(table, 77);
  // Drops caches and headers so that the following read has to decipher the record from disk
  // instead of finding it in memory.
  table.DiscardBuffers({.Shrink = true, .ReReadHeaders = true, .ReReadIndexDefinitions = true});
  EXPECT_EQ(ReadValue(table, 1), 77);
  // Records are enciphered too.
  const std::vector<uint8_t> after = ReadBytes(File("secret.dat"));
  const int32_t value = 77;
  // The search starts at byte 2816, behind header and field definitions, where the records lie.
  // Finding the four plain bytes of 77 there would mean that the record was written unenciphered.
  EXPECT_EQ(std::search(after.begin() + 512 + 3 * 768, after.end(),
                        reinterpret_cast<const uint8_t*>(&value),
                        reinterpret_cast<const uint8_t*>(&value) + 4),
            after.end());
}

// --- Transactions ----------------------------------------------------------------------------

TEST_F(DataTableTest, RollbackRestoresTheTableAsItWasAndReleasesRetainedLocks) {
  TTableEnv env(dir.Path());
  TTableEnv other(dir.Path());
  CreateTable(env, "trans");
  TDataTable& table = env.Open("trans");
  TDataTable& watcher = other.Open("trans");
  AppendRecord(table, 1);
  // Read after the first append and before the transaction, so any write during the transaction
  // would show as a difference.
  const uint32_t counter = DiskUpdateCount(File("trans.dat"));

  table.StartTransaction(true);
  EXPECT_TRUE(table.InRestrictedTransaction());
  EXPECT_TRUE(table.LockSlot()->HasTransLock());
  table.LockRecord(1);
  // LockRecord leaves the read lock even inside a transaction, so it is released here as well.
  table.ReadUnlock();
  SetValue(table, 1, 2);
  AppendRecord(table, 3);
  table.UnlockRecord(1);  // retained: the byte stays locked
  // An unlocked record moves from locked to retained. The object no longer counts as editing it,
  // while others stay shut out until the transaction ends, so they can never build on a value that
  // may yet be rolled back.
  EXPECT_FALSE(table.IsRecordLocked(1));
  EXPECT_TRUE(table.IsRecordLockRetained(1));
  EXPECT_EQ(RaisedCode([&] { watcher.LockRecord(1); }), TABRA_RECLOCKFAILED);
  // Nothing reached the file.
  EXPECT_EQ(DiskUpdateCount(File("trans.dat")), counter);
  EXPECT_EQ(DiskRecordCount(File("trans.dat")), 1);
  // Memory counts the appended record while the file still says 1. The transaction's own reads see
  // the new state and nobody else does.
  EXPECT_EQ(table.DataFile().GetRecordCount(), 2);

  table.Rollback();
  EXPECT_FALSE(table.InTransaction());
  EXPECT_FALSE(table.LockSlot()->HasTransLock());
  EXPECT_FALSE(table.IsRecordLockRetained(1));
  EXPECT_EQ(table.DataFile().GetRecordCount(), 1);
  // The slot of the rolled-back append is given back too, so the next append takes slot 2 again
  // and leaves no gap.
  EXPECT_EQ(table.DataFile().GetLastBufferNumber(), 1);
  EXPECT_EQ(ReadValue(table, 1), 1);
  watcher.LockRecord(1);
  watcher.ReadUnlock();
  // The watcher had opened the table before the first append and has caught up with it by the time
  // its record lock is granted. A change reported now could only come from the rollback.
  EXPECT_FALSE(watcher.ReadLockAndCheck());  // nothing changed on disk
  watcher.ReadUnlock();
}

TEST_F(DataTableTest, ARecordLockedAgainInsideATransactionIsRetainedOnlyOnceItIsUnlocked) {
  TTableEnv env(dir.Path());
  CreateTable(env, "relock");
  TDataTable& table = env.Open("relock");
  AppendRecord(table, 1);
  table.StartTransaction(true);
  // The second round starts with the record retained, so locking it has to clear that mark and
  // unlocking has to set it again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    table.LockRecord(1);
    table.ReadUnlock();
    EXPECT_TRUE(table.IsRecordLocked(1));
    EXPECT_FALSE(table.IsRecordLockRetained(1));
    table.UnlockRecord(1);
    EXPECT_FALSE(table.IsRecordLocked(1));
    EXPECT_TRUE(table.IsRecordLockRetained(1));
  }
  // A record beyond every one locked so far (an appended slot's) comes in locked, not retained.
  table.LockRecord(40);
  table.ReadUnlock();
  EXPECT_TRUE(table.IsRecordLocked(40));
  EXPECT_FALSE(table.IsRecordLockRetained(40));
  // Growing the bookkeeping for record 40 must not disturb the mark of record 1.
  EXPECT_TRUE(table.IsRecordLockRetained(1));
  table.UnlockRecord(40);
  EXPECT_TRUE(table.IsRecordLockRetained(40));
  table.Rollback();
  EXPECT_FALSE(table.IsRecordLockRetained(1));
  EXPECT_FALSE(table.IsRecordLockRetained(40));
}

TEST_F(DataTableTest, CommitWritesTheTransactionAndReleasesRetainedLocksOnlyAtTheEnd) {
  TTableProcess child(dir.Path(), "commit");
  TTableEnv env(dir.Path());
  CreateTable(env, "commit");
  ASSERT_EQ(child.Do("open"), 0);
  TDataTable& table = env.Open("commit");
  AppendRecord(table, 1);

  table.StartTransaction(true);
  table.LockRecord(1);
  table.ReadUnlock();
  SetValue(table, 1, 5);
  table.UnlockRecord(1);
  // Another process's writer waits for the transaction byte and gives up.
  EXPECT_EQ(child.Do("append 9"), -TABRA_WRITELOCK);
  table.Commit({});  // the transaction goes on
  EXPECT_TRUE(table.InTransaction());
  // Keeping the locks after an intermediate commit lets the transaction go on working with the
  // same records without anyone getting in between.
  EXPECT_TRUE(table.IsRecordLockRetained(1));
  EXPECT_EQ(child.Do("check"), 1);  // its first part is on disk
  EXPECT_EQ(child.Do("lock 1"), -TABRA_RECLOCKFAILED);
  AppendRecord(table, 6);
  table.Commit({.End = true});
  EXPECT_FALSE(table.InTransaction());
  EXPECT_FALSE(table.IsRecordLockRetained(1));
  EXPECT_FALSE(table.LockSlot()->HasTransLock());
  // The answer 1 carries both facts: the lock was granted, and the record with value 6 written by
  // the final commit was noticed. The count of 2 that follows comes from headers refreshed by this
  // lock.
  EXPECT_EQ(child.Do("lock 1"), 1);  // granted, and the commit's end noticed
  EXPECT_EQ(child.Do("count"), 2);
  EXPECT_EQ(DiskRecordCount(File("commit.dat")), 2);
}

TEST_F(DataTableTest, CommitThatCannotWriteLeavesTheTransactionForTheRollback) {
  TTableEnv env(dir.Path());
  CreateTable(env, "fail");
  TDataTable& table = env.Open("fail");
  AppendRecord(table, 1);
  table.StartTransaction(true);
  SetValue(table, 1, 2);
  TRecord* pinned = nullptr;  // a modified block still in use cannot be written
  // The modified record is fetched and deliberately not released, which is what makes the commit
  // fail.
  ASSERT_TRUE(table.GetRecordBuffer(nullptr, 1, 0, false, pinned));
  EXPECT_EQ(RaisedCode([&] { table.Commit({.End = true}); }), TABRA_FILECORRUPT);
  EXPECT_TRUE(table.InTransaction());
  // The failed commit gives back the write lock it took but keeps the transaction open, so its
  // changes can still be undone.
  EXPECT_FALSE(table.LockSlot()->HasWriteLock());
  // Has to come before the rollback, which drops the changed blocks and cannot do so while one is
  // in use.
  table.ReleaseRecordBuffer(pinned);
  table.Rollback();
  EXPECT_EQ(ReadValue(table, 1), 1);
  EXPECT_EQ(DiskRecordCount(File("fail.dat")), 1);
}

TEST_F(DataTableTest, TableLockInsideATransactionIsRetainedUntilItEnds) {
  TTableEnv env(dir.Path());
  TTableEnv other(dir.Path());
  CreateTable(env, "tlt");
  TDataTable& table = env.Open("tlt");
  TDataTable& watcher = other.Open("tlt");
  table.StartTransaction(true);
  table.LockTable();
  table.UnlockTable();
  // The table lock follows the rule for record locks: unlocking it inside a transaction turns it
  // into a retained lock that still excludes every other object.
  EXPECT_FALSE(table.IsTableLocked());
  EXPECT_TRUE(table.IsTableLockRetained());
  EXPECT_EQ(RaisedCode([&] { watcher.LockRecord(1); }), TABRA_RECLOCKFAILED);
  table.Commit({.End = true});
  EXPECT_FALSE(table.IsTableLockRetained());
  watcher.LockRecord(1);
  watcher.ReadUnlock();
}

// Past a few dozen record locks a transaction holds their bytes as one lock; its end lets every
// retained record go at once, and keeps a record still locked (not yet unlocked) locked.
TEST_F(DataTableTest, TheEndOfATransactionOfManyRecordLocksFreesEveryRetainedRecordForOthers) {
  // Well past the number at which the separate record bytes are replaced by one lock over them, so
  // the end of the transaction has to take that form apart again.
  constexpr int32_t kRecords = 150;
  constexpr int32_t kStillLocked = 7;
  for (const bool keepOneLocked : {false, true}) {
    SCOPED_TRACE(keepOneLocked ? "one record still locked" : "every record unlocked");
    TTableEnv env(dir.Path());
    TTableEnv other(dir.Path());
    // Each round uses its own table, so files and locks of the first cannot influence the second.
    const std::string name = keepOneLocked ? "manylocks2" : "manylocks1";
    CreateTable(env, name);
    TDataTable& table = env.Open(name);
    TDataTable& watcher = other.Open(name);
    for (int32_t n = 1; n <= kRecords; ++n) AppendRecord(table, n);
    table.StartTransaction(true);
    for (int32_t n = 1; n <= kRecords; ++n) {
      table.LockRecord(n);
      table.ReadUnlock();
      // In the second round record 7 stays locked when the transaction ends, while the other 149
      // are retained.
      if (!keepOneLocked || n != kStillLocked) table.UnlockRecord(n);
    }
    EXPECT_TRUE(table.IsRecordLockRetained(100));
    EXPECT_EQ(RaisedCode([&] { watcher.LockRecord(100); }), TABRA_RECLOCKFAILED);
    table.Commit({.End = true});
    for (int32_t n = 1; n <= kRecords; ++n) ASSERT_FALSE(table.IsRecordLockRetained(n)) << n;
    // Ending the transaction frees retained records only. Record 7 is still being edited, so its
    // lock has to outlive the larger lock that covered it.
    EXPECT_EQ(table.IsRecordLocked(kStillLocked), keepOneLocked);
    // Samples from both ends, both sides of the step from 64 to 65, and the middle. Each is
    // unlocked again so the watcher holds nothing when it asks for record 7.
    for (int32_t n : {1, 64, 65, 100, kRecords}) {
      watcher.LockRecord(n);
      watcher.ReadUnlock();
      watcher.UnlockRecord(n);
    }
    if (keepOneLocked) {
      EXPECT_EQ(RaisedCode([&] { watcher.LockRecord(kStillLocked); }), TABRA_RECLOCKFAILED);
      table.UnlockRecord(kStillLocked);
    }
    watcher.LockRecord(kStillLocked);
    watcher.ReadUnlock();
    watcher.UnlockRecord(kStillLocked);
  }
}

TEST_F(DataTableTest, ChangesWrittenForTheJournalAreTheWholeTableWithItsCounter) {
  TTableEnv env(dir.Path());
  CreateTable(env, "journal", {.WithBlob = true});
  TDataTable& table = env.Open("journal");
  table.StartTransaction(true);
  AppendRecord(table, 4);
  const uint32_t counter = DiskUpdateCount(File("journal.dat"));
  // The caller brackets WriteChanges with the write lock; Commit does this by itself, as the
  // failing commit test shows.
  table.LockSlot()->WriteLock(false);
  // True means that something was written. The second call finds no changes and returns false, so
  // a caller can tell whether a table took part in the commit.
  EXPECT_TRUE(table.WriteChanges(true, false));
  table.LockSlot()->WriteUnlock(false);
  EXPECT_TRUE(table.InTransaction());  // WriteChanges leaves the transaction state alone
  EXPECT_GT(DiskUpdateCount(File("journal.dat")), counter);
  EXPECT_EQ(DiskRecordCount(File("journal.dat")), 1);
  EXPECT_FALSE(table.WriteChanges(false, false));  // nothing left
  // With false the transaction continues, with true it ends and the transaction lock goes. Writing
  // and finishing are separate steps, so several tables can be written before any of them is
  // finished.
  table.FinishCommit(false);
  EXPECT_TRUE(table.InTransaction());
  table.FinishCommit(true);
  EXPECT_FALSE(table.InTransaction());
  EXPECT_FALSE(table.LockSlot()->HasTransLock());
}

// --- A lost index file -----------------------------------------------------------------------

TEST_F(DataTableTest, DeletedIndexFileIsRecreatedAndTheDefaultIndexesRebuilt) {
  TTableEnv env(dir.Path());
  CreateTable(env, "lost");
  {
    TDataTable& table = env.Open("lost");
    table.IndexFile().AddSecondaryIndexDef([] {
      TIndexDefinition d = EmptyIndexDefinition();
      d.Name.Set("ByName");
      d.KeySize = 22 + 4;
      d.FieldCount = 1;
      // Field 2 is Name. This index gives the file something beyond the default ones, which
      // disappears along with the file.
      d.FieldNumbers[0] = 2;
      return d;
    }());
    for (int32_t v = 1; v <= 4; ++v) AppendRecord(table, v * 10);
    SetValue(table, 2, kNoValue);  // a freed slot
    // SetValue changes only the status, so the count is brought from 4 down to 3 here, before it
    // is spoiled on purpose.
    table.DataFile().DecRecordCount();
    table.DataFile().SetRecordCount(99);  // wrong on purpose: the rebuild recounts
    // The headers are forced out because the changed count and the new index definition have to be
    // on disk before the table closes.
    table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    table.Close(false, false);
  }
  ASSERT_TRUE(std::filesystem::remove(File("lost.idx")));

  TDataTable& table = env.Open("Lost");
  // The flag tells the opener that the index file is there but empty and that the indexes must be
  // rebuilt before it is used.
  EXPECT_TRUE(table.IndexFileRecreated());
  EXPECT_TRUE(Exists("lost.idx"));
  EXPECT_EQ(table.IndexFile().GetIndexCount(), 0);

  std::vector<int32_t> slots;
  RecreateDefaultIndexes(table, [&slots](int32_t slot, const TRecord& record) {
    // Holds because the records were appended to a new table in slot order, so record IDs and
    // slots both run from 1 to 4.
    EXPECT_EQ(record.GetRecordID(), slot);
    slots.push_back(slot);
  });
  // Slot 2 was freed and is skipped, so the callback sees the three records in use, in slot order.
  // The same three make up the new count that replaces 99.
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_FALSE(table.IndexFileRecreated());
  EXPECT_EQ(table.DataFile().GetRecordCount(), 3);
  EXPECT_EQ(DiskRecordCount(File("lost.dat")), 3);
  EXPECT_TRUE(table.IndexFile().HasDefaultPrimaryIndex());
  EXPECT_EQ(table.IndexFile().GetIndexDef(TEXT_INDEX_SLOT).Name.Get(), "Sys Text");
  EXPECT_FALSE(table.LockSlot()->HasWriteLock());
  table.Close(false, false);

  // What was written is a sound index file.
  TDataTable& again = env.Open("lost");
  EXPECT_FALSE(again.IndexFileRecreated());
  EXPECT_TRUE(again.IndexFile().HasDefaultPrimaryIndex());
}

TEST_F(DataTableTest, IndexFileTooShortToReadIsRecreatedOtherDamageIsReported) {
  TTableEnv env(dir.Path());
  CreateTable(env, "short");
  // Cuts the file short enough that its header cannot be read, which is treated like a missing
  // file.
  std::filesystem::resize_file(File("short.idx"), 100);
  TDataTable& table = env.Open("short");
  EXPECT_TRUE(table.IndexFileRecreated());
  table.Close(false, false);

  CreateTable(env, "badidx");
  {
    std::fstream f(File("badidx.idx"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8);
    f.put(9);  // a version this engine does not know
  }
  TDataTable& bad = env.NewTable("badidx");
  // A file that can be read but is not understood raises an error instead of being replaced, since
  // recreating it would discard index definitions that may still be of use.
  EXPECT_EQ(RaisedCode([&] { bad.Open(false, true); }), TABRA_BADSIGNATURE);
  EXPECT_FALSE(bad.IsOpened());
}

// --- Files -----------------------------------------------------------------------------------

TEST_F(DataTableTest, RenamedAndDeletedTablesTakeAllTheirFiles) {
  TTableEnv env(dir.Path());
  CreateTable(env, "old", {.WithBlob = true});
  CreateTable(env, "plain");
  {
    TDataTable table(*env.database, "old");
    // The object is not opened before renaming. The extension in the new name is dropped and the
    // rest put in lower case, so "New.dat" leads to new.dat, new.idx and new.blb.
    table.RenameFiles(*env.database, "New.dat", false);
  }
  EXPECT_FALSE(Exists("old.dat"));
  EXPECT_TRUE(Exists("new.dat"));
  EXPECT_TRUE(Exists("new.idx"));
  EXPECT_TRUE(Exists("new.blb"));
  {
    TDataTable table(*env.database, "new");
    // Passing true keeps the name and switches to the backup extensions, one for each of the three
    // files.
    table.RenameFiles(*env.database, "new", true);
  }
  EXPECT_TRUE(Exists("new.dbk"));
  EXPECT_TRUE(Exists("new.ibk"));
  EXPECT_TRUE(Exists("new.bbk"));
  {
    TDataTable table(*env.database, "plain");
    // This table has no BLOB file, so deleting has to cope with a table of two files.
    table.DeleteFiles();
  }
  EXPECT_FALSE(Exists("plain.dat"));
  EXPECT_FALSE(Exists("plain.idx"));
}

TEST_F(DataTableTest, EmptiedTableHasNoRecordsAndOtherProcessesNoticeIt) {
  TTableEnv env(dir.Path());
  TTableEnv other(dir.Path());
  CreateTable(env, "empty", {.WithBlob = true});
  TDataTable& table = env.Open("empty");
  TDataTable& watcher = other.Open("empty");
  AppendRecord(table, 1);
  AppendRecord(table, 2);
  // Brings the watcher up to date with the two appends, so that the change it reports later can
  // only be the emptying.
  EXPECT_TRUE(watcher.ReadLockAndCheck());
  watcher.ReadUnlock();
  table.WriteLockAndCheck();
  table.EmptyTable();
  // The headers are forced out because the caches no longer hold any record block whose writing
  // would carry the new count to disk.
  table.FlushBuffers(
      {.Shrink = true, .ForceDataHeader = true, .ForceBlobHeader = true, .ForceIndexHeader = true});
  table.WriteUnlock();
  EXPECT_EQ(table.DataFile().GetLastBufferNumber(), 0);
  EXPECT_EQ(DiskRecordCount(File("empty.dat")), 0);
  EXPECT_TRUE(watcher.ReadLockAndCheck());
  watcher.ReadUnlock();
  EXPECT_EQ(watcher.DataFile().GetRecordCount(), 0);
}

}  // namespace
}  // namespace tb
