/*
 * Runs table cursors against a second cursor of the same session and against another process, and
 * checks who gets a lock, when foreign writes are noticed and when changes reach the disk. The
 * fixture builds one table with the Ids 1 to 3, and cursors of this process work on it through a
 * shared table object. The other process is driven by text commands that answer a result or a
 * negated error code, so it sees just what locks and files show. Change detection is observed by
 * spoiling a byte in a cursor's record buffer and looking whether a re-read has replaced it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::RaisedCode;
using coretest::RaisedText;
using coretest::TDbProcess;
using coretest::TDbUser;
using coretest::TStartedEngine;

// Changes the Id of a stored record in the table's cache, as a post does before its flush.
void SetCachedId(TDataTable& table, int32_t slot, int32_t id) {
  // The Id takes bytes 26 to 29 of the record. A failing ASSERT_TRUE leaves this helper alone, and
  // the calling test runs on.
  TRecord* record = nullptr;
  ASSERT_TRUE(table.GetRecordBuffer(nullptr, slot, 0, false, record));
  std::memcpy(record->Data() + 26, &id, 4);
  record->Modified = true;
  table.ReleaseRecordBuffer(record);
}

// The update counter at the start of a file on disk.
uint32_t DiskCounter(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  // Stays 0 when the file cannot be opened, so a wrong path shows up as a counter of 0.
  uint32_t counter = 0;
  in.read(reinterpret_cast<char*>(&counter), 4);
  return counter;
}

class CursorLocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The other process first, before this one opens any file.
    other_ = std::make_unique<TDbProcess>(dir_.Path());
    user_ = std::make_unique<TDbUser>(dir_.Path());
    CreateSampleTable(Db(), "items");
    for (int32_t id = 1; id <= 3; ++id) AppendRecord(user_->Table("items"), id);
    // Opened after the three appends, so the other process starts from a table that already holds
    // them.
    ASSERT_EQ(other_->Do("open"), 0);
    ASSERT_EQ(other_->Do("lockretries 0"), 0);
  }
  void TearDown() override {
    // The cursors were built on the directory reached through user_, so they must go before it.
    cursors_.clear();
    other_.reset();
    user_.reset();
  }

  TDataDirectory& Db() { return user_->Db(); }
  TDataSession& Session() { return user_->Session(); }
  // The cursor lives on the heap, so the returned reference stays valid when a later call makes
  // the vector grow.
  TDataCursor& NewCursor(bool exclusive = false) {
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName("items");
    cursor->Exclusive = exclusive;
    // Physical order: the sample records are written without index keys.
    cursor->SourceCursor = true;
    cursor->Open();
    cursors_.push_back(std::move(cursor));
    return *cursors_.back();
  }
  // A mark in the cursor's current record buffer (the Note field's flag byte), which goes when
  // a reposition reads the current record again.
  static void Mark(TDataCursor& cursor) { cursor.GetRecordBuffer()[30] = 0x7F; }
  // Infers the re-read from the missing mark, so it tells something only after Mark and while the
  // stored byte is not 0x7F itself.
  static bool Repositioned(const TDataCursor& cursor) {
    return cursor.GetRecordBuffer()[30] != 0x7F;
  }

  // Declared first and so destroyed last: the engine and the directory outlive the users and
  // cursors even if SetUp stops halfway.
  TStartedEngine engine_{50};
  TTestTempDir dir_;
  std::unique_ptr<TDbProcess> other_;
  std::unique_ptr<TDbUser> user_;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

TEST_F(CursorLocksTest, RecordLockedThroughOneCursorRefusesSecondCursorAndOtherProcess) {
  TDataCursor& a = NewCursor();
  TDataCursor& b = NewCursor();
  a.ReadPhysicalRecord(2);
  a.LockRecord(0);  // the current record
  // Drops the read lock that LockRecord leaves behind; the record lock itself stays, as the next
  // check shows.
  a.ReadUnlock();
  EXPECT_TRUE(a.IsRecordLocked());
  b.ReadPhysicalRecord(2);
  EXPECT_TRUE(b.IsRecordLocked());  // the session's table object holds it for both
  // Same process: refused at once whatever the retries.
  for (uint8_t retries : {uint8_t(0), uint8_t(15)}) {
    Session().SetLockRetryCount(retries);
    EXPECT_EQ(RaisedCode([&] { b.LockRecord(2); }), 10258);
  }
  EXPECT_NE(RaisedText([&] { b.LockRecord(2); }).find("Cannot lock record in the table 'items'"),
            std::string::npos);
  // The other process reports the same refusal as a negative number, here 10258 as -10258.
  EXPECT_EQ(other_->Do("lock items 2"), -10258);
  EXPECT_EQ(other_->Do("lock items 3"), 0);  // only that record is taken
  EXPECT_EQ(other_->Do("unlock items 3"), 0);

  a.UnlockRecord(2);
  EXPECT_FALSE(a.IsRecordLocked());
  // Releasing a lock that is no longer held raises 10242 instead of passing silently.
  EXPECT_EQ(RaisedCode([&] { a.UnlockRecord(2); }), 10242);
  EXPECT_EQ(other_->Do("lock items 2"), 0);
  EXPECT_EQ(other_->Do("unlock items 2"), 0);
  b.LockRecord(2);
  b.ReadUnlock();
  b.UnlockRecord(2);
}

TEST_F(CursorLocksTest, RecordHeldByOtherProcessIsRefusedWhenRetriesAreExhausted) {
  TDataCursor& a = NewCursor();
  ASSERT_EQ(other_->Do("lock items 1"), 0);
  // A short wait keeps the case with three retries quick.
  Session().SetLockWaitTime(1);
  for (uint8_t retries : {uint8_t(0), uint8_t(3)}) {
    Session().SetLockRetryCount(retries);
    EXPECT_EQ(RaisedCode([&] { a.LockRecord(1); }), 10258) << int(retries);
    // A refused attempt must leave no trace in the table object, or the record would look locked
    // here while the other process holds it.
    EXPECT_FALSE(a.Table()->IsRecordLocked(1));
  }
  ASSERT_EQ(other_->Do("unlock items 1"), 0);
  Session().SetLockRetryCount(0);
  // RaisedCode gives 0 when nothing was raised, so this attempt got the lock.
  EXPECT_EQ(RaisedCode([&] { a.LockRecord(1); }), 0);
  a.ReadUnlock();
  a.UnlockRecord(1);
}

TEST_F(CursorLocksTest, NoCurrentRecordCannotBeLocked) {
  TDataCursor& a = NewCursor();
  a.RecordNumber = 0;  // physical order, no current record
  EXPECT_EQ(RaisedCode([&] { a.LockRecord(0); }), 10258);
  EXPECT_FALSE(a.IsRecordLocked());
}

TEST_F(CursorLocksTest, TableLockExcludesOtherCursorsRecordLocksAndOtherProcess) {
  TDataCursor& a = NewCursor();
  TDataCursor& b = NewCursor();
  a.LockTable();
  EXPECT_EQ(RaisedCode([&] { b.LockTable(); }), 10241);
  EXPECT_NE(RaisedText([&] { b.LockTable(); }).find("Cannot lock the table 'items'"),
            std::string::npos);
  EXPECT_NO_THROW(b.LockRecord(1));  // the table lock covers every record already
  EXPECT_EQ(other_->Do("lock items 1"), -10258);
  a.UnlockTable();
  EXPECT_EQ(RaisedCode([&] { a.UnlockTable(); }), 10242);
  // Record 1 stays locked by the other process on purpose: it is what blocks the table lock below.
  EXPECT_EQ(other_->Do("lock items 1"), 0);

  // A record held by another process keeps the table lock out after the retries.
  Session().SetLockRetryCount(2);
  Session().SetLockWaitTime(1);
  EXPECT_EQ(RaisedCode([&] { a.LockTable(); }), 10241);
  ASSERT_EQ(other_->Do("unlock items 1"), 0);
  // A record locked through this table object keeps it out at once.
  a.LockRecord(3);
  a.ReadUnlock();
  EXPECT_EQ(RaisedCode([&] { b.LockTable(); }), 10241);
  a.UnlockRecord(3);
  EXPECT_NO_THROW(b.LockTable());
  b.UnlockTable();
}

TEST_F(CursorLocksTest, SemaphoresOutsideTheirRangeAreRefused) {
  TDataCursor& a = NewCursor();
  // Valid numbers run from 1 to 1024. Both neighbours, 0 and 1025, are answered with false, not
  // with an exception.
  EXPECT_FALSE(a.LockSemaphore(0));
  EXPECT_FALSE(a.LockSemaphore(1025));
  EXPECT_TRUE(a.LockSemaphore(1024));
  EXPECT_TRUE(a.UnlockSemaphore(1024));
  EXPECT_FALSE(a.UnlockSemaphore(-1));
}

TEST_F(CursorLocksTest, LazyDetectionMissesOtherProcessUntilRefresh) {
  TDataCursor& a = NewCursor();
  const uint32_t before = a.DataCounter;
  ASSERT_EQ(other_->Do("append items 10"), 0);
  Mark(a);
  a.CheckForChanges();  // counters only: the other process is not looked at
  // Pairs with CheckForChanges, which may leave the read lock held; SetToBookmark uses the same
  // pairing.
  a.ReadUnlock();
  EXPECT_FALSE(Repositioned(a));
  EXPECT_EQ(a.GetTableRecordCount(), 3);
  EXPECT_EQ(a.GetRecordCount(), 3);
  a.Refresh();
  EXPECT_TRUE(Repositioned(a));
  EXPECT_EQ(a.GetRecordCount(), 4);
  EXPECT_NE(a.DataCounter, before);
  // Refresh brings the cursor's counter level with the table's, which is why TableChanged is false
  // afterwards.
  EXPECT_EQ(a.DataCounter, a.Table()->GetDataUpdateCount());
  EXPECT_EQ(a.GetTableRecordCount(), 4);
  EXPECT_FALSE(a.TableChanged());
}

TEST_F(CursorLocksTest, StrictDetectionNoticesOtherProcessAtTheStartOfEveryRead) {
  Session().SetStrictChangeDetection(true);
  TDataCursor& a = NewCursor();
  Mark(a);
  a.CheckForChanges();
  a.ReadUnlock();
  // Nothing was written yet, so the mark survives; this shows that the later re-read comes from
  // the append and not from the check itself.
  EXPECT_FALSE(Repositioned(a));
  ASSERT_EQ(other_->Do("append items 10"), 0);
  a.CheckForChanges();
  a.ReadUnlock();
  EXPECT_TRUE(Repositioned(a));
  EXPECT_EQ(a.GetTableRecordCount(), 4);
  EXPECT_EQ(a.GetRecordCount(), 4);
  // An active callback filter may answer differently any time: every read refreshes.
  a.CallbackFilterActive = true;
  Mark(a);
  a.CheckForChanges();
  a.ReadUnlock();
  EXPECT_TRUE(Repositioned(a));
}

// Each way of locking must pick up a foreign append as it takes the lock, since working on old
// data under a fresh lock would overwrite the other process's changes.
TEST_F(CursorLocksTest, LocksNoticeOtherProcessWrites) {
  TDataCursor& a = NewCursor();
  struct Case {
    const char* name;
    std::function<void()> lock, unlock;
  } cases[] = {
      {"write", [&] { a.WriteLock(); }, [&] { a.WriteUnlock(); }},
      {"record", [&] { a.LockRecord(2); }, [&] { a.ReadUnlock(), a.UnlockRecord(2); }},
      {"table", [&] { a.LockTable(); }, [&] { a.UnlockTable(); }},
  };
  int32_t id = 20;
  for (const Case& c : cases) {
    ASSERT_EQ(other_->Do("append items " + std::to_string(++id)), 0);
    Mark(a);
    c.lock();
    c.unlock();
    EXPECT_TRUE(Repositioned(a)) << c.name;
    EXPECT_FALSE(a.TableChanged()) << c.name;
  }
  // The loop appended the Ids 21, 22 and 23, so 3 + 3 = 6 records.
  EXPECT_EQ(a.GetTableRecordCount(), 6);
}

TEST_F(CursorLocksTest, OtherCursorsWriteIsSeenUnlessRefreshIsSuspended) {
  TDataCursor& a = NewCursor();
  TDataCursor& b = NewCursor();
  b.SuspendRefresh = true;
  a.WriteLock();
  SetCachedId(*a.Table(), 1, 100);
  a.FlushBuffers({.DataWritten = true});
  a.WriteUnlock();
  EXPECT_FALSE(a.TableChanged());  // its own write is no foreign change
  // Suspending holds back the refresh, not the detection: the change is still reported.
  EXPECT_TRUE(b.TableChanged());
  Mark(b);
  b.CheckForChanges();
  EXPECT_FALSE(Repositioned(b));
  b.SuspendRefresh = false;
  // The mark from before is still in place, so its loss here is due to ending the suspension.
  b.CheckForChanges();
  EXPECT_TRUE(Repositioned(b));
  EXPECT_FALSE(b.TableChanged());
}

TEST_F(CursorLocksTest, FlushWritesOutsideTransactionsAndNothingInside) {
  TDataCursor& a = NewCursor();
  a.WriteLock();
  SetCachedId(*a.Table(), 1, 100);
  a.FlushBuffers({.DataWritten = true});
  a.WriteUnlock();
  // Ids 100 + 2 + 3 = 105, read by the other process, so the flush has left this process's cache.
  EXPECT_EQ(other_->Do("sum items"), 105);

  Db().StartTransaction(false);
  SetCachedId(*a.Table(), 2, 200);
  a.FlushBuffers({.DataWritten = true});
  EXPECT_EQ(other_->Do("sum items"), 105);
  a.FlushBuffers({.Force = true,
                  .TrimCaches = true,
                  .BlobsWritten = true,
                  .IndexWritten = true,
                  .DataWritten = true});  // forced: still nothing before the commit
  EXPECT_EQ(other_->Do("sum items"), 105);
  Db().Commit({.End = true});
  // The commit releases the second change: 100 + 200 + 3 = 303.
  EXPECT_EQ(other_->Do("sum items"), 303);
}

TEST_F(CursorLocksTest, ExclusiveCursorTakesNoLocksAndWritesOnlyWhenForced) {
  // Both processes give up their shared use of the table first, so that it can be opened
  // exclusively.
  user_->CloseTable("items");
  ASSERT_EQ(other_->Do("close"), 0);
  TDataCursor& a = NewCursor(true);
  // Under exclusive use the lock calls succeed without registering a lock, as the checks after
  // them show. The semaphore range still applies.
  EXPECT_NO_THROW(a.LockRecord(1));
  EXPECT_FALSE(a.Table()->IsRecordLocked(1));
  EXPECT_NO_THROW(a.LockTable());
  EXPECT_FALSE(a.Table()->IsTableLocked());
  EXPECT_TRUE(a.LockSemaphore(7));
  EXPECT_FALSE(a.LockSemaphore(0));
  a.ReadPhysicalRecord(1);
  EXPECT_FALSE(a.IsRecordLocked());
  EXPECT_FALSE(a.TableChanged());

  const std::string dataFile = dir_ / "items.dat";
  const uint32_t onDisk = DiskCounter(dataFile);
  SetCachedId(*a.Table(), 1, 100);
  a.FlushBuffers({.DataWritten = true});
  // Without Force the flush raises the counter in memory and leaves the file alone, so the two
  // differ until the forced flush below.
  EXPECT_EQ(DiskCounter(dataFile), onDisk);
  EXPECT_NE(a.Table()->GetDataUpdateCount(), onDisk);  // only marked
  EXPECT_EQ(a.DataCounter, a.Table()->GetDataUpdateCount());
  a.FlushBuffers({.Force = true, .DataWritten = true});
  EXPECT_EQ(DiskCounter(dataFile), a.Table()->GetDataUpdateCount());
  EXPECT_NE(DiskCounter(dataFile), onDisk);
  EXPECT_NO_THROW(a.FlushOSBuffers());
}

TEST_F(CursorLocksTest, TableSizeIsTheSumOfItsFilesAndZeroWhenClosed) {
  TDataCursor& a = NewCursor();
  EXPECT_GT(a.GetDataFileSize(), 0);
  EXPECT_GT(a.GetIndexFileSize(), 0);
  // The sample table has no blob data on disk, so the total below is the sum of two sizes.
  EXPECT_EQ(a.GetBlobFileSize(), 0);
  EXPECT_EQ(a.GetTableSize(), a.GetDataFileSize() + a.GetIndexFileSize());
  // Dropping the buffers and reading the headers again must give the same three records.
  a.ReloadTableBuffers({.Shrink = true, .ReReadHeaders = true});
  EXPECT_EQ(a.GetTableRecordCount(), 3);
  a.Close();
  EXPECT_EQ(a.GetTableSize(), 0);
}

}  // namespace
}  // namespace tb
