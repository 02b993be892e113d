#include "engine/core/lock/tablelocks.h"

#include <gtest/gtest.h>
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

#include "engine/core/lock/lockfile.h"
#include "engine/core/lock/testing/coretest_base.h"
#include "engine/storage/base/lockwait.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using coretest::ReadBytes;

// Engine settings the tests change, restored afterwards.
struct TLockSettings {
  uint16_t ReadWait, ReadRetries, WriteWait, WriteRetries, TransWait, TransRetries;
  bool LargeFileSupport;
  std::string LockFileName;

  static TLockSettings Save(const TDataEngine& e) {
    return {e.TableReadLockWaitTime, e.TableReadLockRetryCount, e.TableWriteLockWaitTime,
            e.TableWriteLockRetryCount, e.TableTransLockWaitTime, e.TableTransLockRetryCount,
            e.LargeFileSupport, e.LockFileName};
  }
  void Restore(TDataEngine& e) const {
    e.TableReadLockWaitTime = ReadWait;
    e.TableReadLockRetryCount = ReadRetries;
    e.TableWriteLockWaitTime = WriteWait;
    e.TableWriteLockRetryCount = WriteRetries;
    e.TableTransLockWaitTime = TransWait;
    e.TableTransLockRetryCount = TransRetries;
    e.LargeFileSupport = LargeFileSupport;
    e.LockFileName = LockFileName;
  }
};

// Every lock wait is short and gives up after `retries` further attempts.
void SetRetries(TDataEngine& e, uint16_t retries) {
  e.TableReadLockWaitTime = e.TableWriteLockWaitTime = e.TableTransLockWaitTime = 1;
  e.TableReadLockRetryCount = e.TableWriteLockRetryCount = e.TableTransLockRetryCount = retries;
}

// The tables of a directory, as the database object lists them: its data files in listing order.
TDataDirectoryLocks::TTableNameLister DataFilesOf(const std::string& dir) {
  return [dir](std::vector<std::string>& names) {
    GetDataEngine().GetFileList(false, dir + "/*" + GetDataEngine().TableDataExtension, names,
                                false);
  };
}

TDataDirectoryLocks::TTableNameLister Names(std::vector<std::string> list) {
  return [list](std::vector<std::string>& names) { names = list; };
}

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of a directory, hidden ones included, sorted.
std::vector<std::string> AllEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int32_t CounterOf(const std::vector<uint8_t>& file) {
  int32_t counter = 0;
  if (file.size() >= 4) std::memcpy(&counter, file.data(), 4);
  return counter;
}

std::vector<std::string> NamesOf(const std::vector<uint8_t>& file) {
  std::vector<std::string> names;
  int32_t length = 0;
  if (file.size() < 8) return names;
  std::memcpy(&length, file.data() + 4, 4);
  EXPECT_EQ(file.size(), static_cast<size_t>(4 + length));
  EXPECT_TRUE(DecodeLockFileNames(file.data() + 8, file.size() - 8, names));
  return names;
}

// A separate process with its own engine state and lock manager on one directory, driven by
// text commands. Each answer is a result >= 0 (a boolean as 0 or 1, a slot number, a counter)
// or minus the engine error code.
class TLockProcess final : public coretest::TCommandProcess {
public:
  TLockProcess(std::string dir, TDataDirectoryLocks::TTableNameLister lister,
               uint16_t retries = 2)
      : dir_(std::move(dir)), lister_(std::move(lister)), retries_(retries) {
    Start();
  }

protected:
  int64_t Run(const std::string& text) override {
    std::unique_ptr<TDataDirectoryLocks>& m = manager_;
    std::istringstream in(text);
    std::string op, table;
    int flag = 0;
    in >> op >> table >> flag;
    if (op == "open") {
      // This process's own engine state: its own seed for the random read bytes.
      GetDataEngine().Start(GetDataEngine().LockFileName);
      SetRetries(GetDataEngine(), retries_);
      m = std::make_unique<TDataDirectoryLocks>(dir_, false, dir_, lister_);
      m->Open();
      return 0;
    }
    if (op == "close") {
      m.reset();
      return 0;
    }
    if (op == "nolocks") return m->NoLocks() ? 1 : 0;
    if (op == "counter") return m->ChangeCounter();
    if (op == "transall") return m->TransLockAll(), 0;
    if (op == "transunlockall") return m->TransUnlockAll(), 0;
    if (op == "writeall") return m->WriteLockAll(), 0;
    if (op == "writeunlockall") return m->WriteUnlockAll(), 0;
    if (op == "lockdir") return m->WriteLockDirectory(), 0;
    if (op == "unlockdir") return m->WriteUnlockDirectory(), 0;
    TDataTableLocks* slot = m->GetTableLocks(table);
    if (op == "slot") return slot->SlotNumber();
    if (op == "read") return slot->ReadLock() ? 1 : 0;
    if (op == "readunlock") return slot->ReadUnlock(), 0;
    if (op == "write") return slot->WriteLock(flag != 0) ? 1 : 0;
    if (op == "writeunlock") return slot->WriteUnlock(flag != 0), 0;
    if (op == "trans") return slot->TransLock() ? 1 : 0;
    if (op == "transunlock") return slot->TransUnlock(), 0;
    throw std::invalid_argument("unknown command " + op);
  }
  void Finish() override { manager_.reset(); }

private:
  std::string dir_;
  TDataDirectoryLocks::TTableNameLister lister_;
  uint16_t retries_;
  std::unique_ptr<TDataDirectoryLocks> manager_;  // the child's
};

class TableLocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = TLockSettings::Save(engine);
    engine.LargeFileSupport = false;
    engine.Start("tabra.lck");
    SetRetries(engine, 2);
  }
  void TearDown() override {
    engine.Stop();
    saved_.Restore(engine);
  }

  std::unique_ptr<TDataDirectoryLocks> OpenManager(TDataDirectoryLocks::TTableNameLister lister,
                                                   bool inMemory = false) {
    const std::string path = inMemory ? std::string() : dir.Path();
    auto m = std::make_unique<TDataDirectoryLocks>(path, inMemory, inMemory ? "Memory" : path,
                                                   std::move(lister));
    m->Open();
    return m;
  }
  void MakeTables(const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteBytes(dir / (name + ".dat"), {0});
  }
  std::string LockFile() const { return dir / "tabra.lck"; }

  TDataEngine& engine = GetDataEngine();
  TTestTempDir dir;
  TLockSettings saved_{};
};

// --- The file -------------------------------------------------------------------------------

TEST(LockFileImageTest, ReaderRefusesEntriesRunningPastTheBytesRead) {
  struct TCase {
    std::vector<uint8_t> Bytes;
    bool Valid;
    size_t Names;
  } cases[] = {
      {{}, true, 0},
      {{0}, true, 1},                      // an empty name is a name
      {{1, 'a', 2, 'b', 'c'}, true, 2},
      {{3, 'a', 'b'}, false, 0},           // the last name is cut off
      {{1, 'a', 200}, false, 1},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(DecodeLockFileNames(c.Bytes.data(), c.Bytes.size(), names), c.Valid);
    EXPECT_EQ(names.size(), c.Names);
  }
  std::vector<uint8_t> tooMany(kMaxLockFileSlots + 1, 0);
  std::vector<std::string> names;
  EXPECT_FALSE(DecodeLockFileNames(tooMany.data(), tooMany.size(), names));
  EXPECT_FALSE(ValidLockFileLength(3));
  EXPECT_FALSE(ValidLockFileLength(kMaxLockFileLength + 1));
  EXPECT_TRUE(ValidLockFileLength(4));
}

TEST(LockFileImageTest, ImageIsCounterLengthAndNamesInSlotOrder) {
  const std::vector<uint8_t> image = EncodeLockFile(7, {"ab", "", "c"});
  const std::vector<uint8_t> expected = {7, 0, 0, 0, 10, 0, 0, 0, 2, 'a', 'b', 0, 1, 'c'};
  EXPECT_EQ(image, expected);
}

TEST_F(TableLocksTest, RegionsFollowTheEngineLayoutAtBothTops) {
  struct TCase {
    bool Large;
    int64_t Directory, Trans1, AllTrans, Table1, AllTables;
  } cases[] = {
      {false, 0xFFFF0000, 0xFFFEFFFF, 0xFFFEF000, 0xFFFEF000 - 65535, 0xEFFF0000},
      {true, 9'223'372'036'854'710'272, 9'223'372'036'854'710'271, 9'223'372'036'854'706'176,
       9'223'372'036'854'706'176 - 65535, 9'223'372'036'854'706'176 - 268'431'360},
  };
  for (const TCase& c : cases) {
    engine.LargeFileSupport = c.Large;
    engine.Start("tabra.lck");
    EXPECT_EQ(DirectoryLockRegion(engine).Start, c.Directory);
    EXPECT_EQ(DirectoryLockRegion(engine).Length, 65535);
    EXPECT_EQ(TransByteRegion(engine, 1).Start, c.Trans1);
    EXPECT_EQ(TransByteRegion(engine, 4096).Start, c.AllTrans);
    EXPECT_EQ(AllTransBytesRegion(engine).Start, c.AllTrans);
    EXPECT_EQ(AllTransBytesRegion(engine).Length, 4096);
    EXPECT_EQ(TableLockRegion(engine, 1).Start, c.Table1);
    EXPECT_EQ(TableLockRegion(engine, 4096).Start, c.AllTables);
    EXPECT_EQ(AllTablesLockRegion(engine).Start, c.AllTables);
    EXPECT_EQ(AllTablesLockRegion(engine).Length, 268'431'360);

    // The top of the 63-bit space locks like the top of the 32-bit one.
    auto a = OpenManager(Names({"t"}));
    auto b = OpenManager(Names({"t"}));
    EXPECT_TRUE(a->GetTableLocks("t")->ReadLock());
    EXPECT_EQ(RaisedCode([&] { b->GetTableLocks("t")->WriteLock(true); }), TABRA_WRITELOCK);
    a->GetTableLocks("t")->ReadUnlock();
    EXPECT_TRUE(b->GetTableLocks("t")->WriteLock(true));
  }
}

TEST_F(TableLocksTest, FirstOpenCreatesLockFileWithOneSlotPerTableAndCounterOne) {
  MakeTables({"alpha", "beta", "gamma"});
  std::vector<std::string> tables;
  DataFilesOf(dir.Path())(tables);
  ASSERT_EQ(tables.size(), 3u);

  TLockProcess other(dir.Path(), Names({"unused"}));
  auto m = OpenManager(DataFilesOf(dir.Path()));
  EXPECT_FALSE(m->NoLocks());
  EXPECT_EQ(m->ChangeCounter(), 1);
  const std::vector<uint8_t> file = ReadBytes(LockFile());
  EXPECT_EQ(CounterOf(file), 1);
  EXPECT_EQ(NamesOf(file), tables);
  ASSERT_EQ(m->SlotCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m->Slot(i)->SlotNumber(), i + 1);
    EXPECT_EQ(m->Slot(i)->TableName(), tables[static_cast<size_t>(i)]);
  }
  // Nothing but the lock file is left in the directory by its creation.
  EXPECT_EQ(AllEntries(dir.Path()),
            (std::vector<std::string>{"alpha.dat", "beta.dat", "gamma.dat", "tabra.lck"}));

  // A second database object elsewhere reads the file: same slots, file unchanged.
  ASSERT_EQ(other.Do("open"), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(other.Do("slot " + tables[static_cast<size_t>(i)]), i + 1);
  EXPECT_EQ(other.Do("counter"), 1);
  EXPECT_EQ(ReadBytes(LockFile()), file);
}

TEST_F(TableLocksTest, TableOpenedLaterIsAppendedAndSeenByAnotherProcess) {
  TLockProcess other(dir.Path(), Names({}));
  auto m = OpenManager(Names({"a", "b"}));
  ASSERT_EQ(other.Do("open"), 0);
  EXPECT_EQ(other.Do("counter"), 1);

  TDataTableLocks* added = m->GetTableLocks("NewTable");
  EXPECT_EQ(added->SlotNumber(), 3);
  EXPECT_EQ(m->ChangeCounter(), 2);
  EXPECT_EQ(m->GetTableLocks("newtable"), added);  // no second slot for another case
  EXPECT_EQ(m->GetTableLocks("B")->SlotNumber(), 2);
  EXPECT_EQ(m->IndexOfTable("NEWTABLE"), 2);
  EXPECT_EQ(m->IndexOfTable("missing"), -1);

  EXPECT_EQ(other.Do("slot NEWTABLE"), 3);
  EXPECT_EQ(other.Do("counter"), 2);
  const std::vector<uint8_t> file = ReadBytes(LockFile());
  EXPECT_EQ(CounterOf(file), 2);
  EXPECT_EQ(NamesOf(file), (std::vector<std::string>{"a", "b", "NewTable"}));
}

TEST_F(TableLocksTest, ChangeCounterAfterLargestValueWrapsToOne) {
  WriteBytes(LockFile(), EncodeLockFile(INT32_MAX, {"a"}));
  auto m = OpenManager(Names({"ignored"}));
  EXPECT_EQ(m->ChangeCounter(), INT32_MAX);
  EXPECT_EQ(m->SlotCount(), 1);
  EXPECT_EQ(m->GetTableLocks("b")->SlotNumber(), 2);
  EXPECT_EQ(m->ChangeCounter(), 1);
  EXPECT_EQ(CounterOf(ReadBytes(LockFile())), 1);
  // A second manager that read the old value sees the change.
  auto again = OpenManager(Names({}));
  EXPECT_EQ(again->IndexOfTable("b"), 1);
}

TEST_F(TableLocksTest, Slot4096IsAddedAndThe4097thNameRaises9480) {
  std::vector<std::string> names;
  for (int i = 1; i <= 4095; ++i) names.push_back("t" + std::to_string(i));
  auto m = OpenManager(Names(names));
  ASSERT_EQ(m->SlotCount(), 4095);
  EXPECT_EQ(m->GetTableLocks("last")->SlotNumber(), 4096);
  const std::vector<uint8_t> full = ReadBytes(LockFile());

  try {
    m->GetTableLocks("oneTooMany");
    FAIL() << "a 4,097th slot was added";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_DATABASEFULL);
    EXPECT_EQ(e.ErrorText(),
              "The database '" + dir.Path() + "' is full and cannot contain any more tables");
  }
  EXPECT_EQ(m->SlotCount(), 4096);
  EXPECT_EQ(ReadBytes(LockFile()), full);
  // The lock-file range was released: another manager can still look tables up.
  auto other = OpenManager(Names({}));
  EXPECT_EQ(other->GetTableLocks("LAST")->SlotNumber(), 4096);
  EXPECT_EQ(RaisedCode([&] { other->GetTableLocks("another"); }), TABRA_DATABASEFULL);
}

// A name this manager knows keeps its slot without the slot table being read again; a name it
// does not know is still looked up in the file under the lock-file range, so that slots other
// processes appended are found and never handed out twice.
TEST_F(TableLocksTest, KnownNamesKeepTheirSlotsAndNewNamesStillReadTheFile) {
  auto m = OpenManager(Names({"a", "b"}));
  TLockProcess other(dir.Path(), Names({}));
  ASSERT_EQ(other.Do("open"), 0);
  TDataTableLocks* a = m->GetTableLocks("a");
  ASSERT_EQ(a->SlotNumber(), 1);
  ASSERT_EQ(other.Do("lockdir"), 0);
  EXPECT_EQ(m->GetTableLocks("A"), a);  // answered while the slot table is held elsewhere
  EXPECT_EQ(m->GetTableLocks("b")->SlotNumber(), 2);
  ASSERT_EQ(other.Do("unlockdir"), 0);
  EXPECT_EQ(other.Do("slot fromother"), 3);
  EXPECT_EQ(m->GetTableLocks("FromOther")->SlotNumber(), 3);
  EXPECT_EQ(m->GetTableLocks("c")->SlotNumber(), 4);
  EXPECT_EQ(other.Do("slot C"), 4);
  EXPECT_EQ(NamesOf(ReadBytes(LockFile())),
            (std::vector<std::string>{"a", "b", "fromother", "c"}));
}

TEST_F(TableLocksTest, CorruptLockFileIsReportedNotTrusted) {
  struct TCase {
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {{5, 0, 0, 0, 0x00, 0xCA, 0x9A, 0x3B}},      // L of a billion bytes
      {{5, 0, 0, 0, 9, 0, 0, 0, 8, 'a', 'b', 'c', 'd'}},  // a name running past L
      {{5, 0, 0, 0, 9, 0, 0, 0, 4, 'a'}},                 // file shorter than L says
      {{5, 0, 0}},                                 // cut inside the counter
  };
  for (const TCase& c : cases) {
    WriteBytes(LockFile(), c.Bytes);
    auto m = OpenManager(Names({"x"}));
    EXPECT_FALSE(m->NoLocks());  // locking stays on; the lookup reports the damage
    EXPECT_EQ(RaisedCode([&] { m->GetTableLocks("x"); }), TABRA_READERR);
    EXPECT_EQ(ReadBytes(LockFile()), c.Bytes);  // never rewritten over
    m.reset();
  }
}

// --- Read and write locks between processes --------------------------------------------------

TEST_F(TableLocksTest, ReadersOfSeveralProcessesHoldTheTableAtOnceAndKeepWritersOut) {
  std::vector<std::unique_ptr<TLockProcess>> readers;
  for (int i = 0; i < 3; ++i)
    readers.push_back(std::make_unique<TLockProcess>(dir.Path(), Names({"t"})));
  auto m = OpenManager(Names({"t"}));
  for (auto& r : readers) {
    ASSERT_EQ(r->Do("open"), 0);
    EXPECT_EQ(r->Do("read t"), 1);
  }
  TDataTableLocks* t = m->GetTableLocks("t");
  EXPECT_TRUE(t->ReadLock());
  t->ReadUnlock();

  // The writer gives up with its retries spent, and gives back the transaction byte it took.
  try {
    t->WriteLock(true);
    FAIL() << "write lock granted over readers";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_WRITELOCK);
    EXPECT_EQ(e.ErrorText(), "Cannot write lock the table 't'");
    EXPECT_EQ(e.Context().Items.Database, dir.Path());
  }
  EXPECT_EQ(t->LockFlags(), 0);
  EXPECT_EQ(readers[0]->Do("trans t"), 1);
  EXPECT_EQ(readers[0]->Do("transunlock t"), 0);

  // With no retries a busy lock fails at the first attempt.
  engine.TableWriteLockRetryCount = 0;
  EXPECT_EQ(RaisedCode([&] { t->WriteLock(false); }), TABRA_WRITELOCK);

  // Once every reader has left, the writer gets the table.
  for (auto& r : readers) EXPECT_EQ(r->Do("readunlock t"), 0);
  EXPECT_TRUE(t->WriteLock(true));
  EXPECT_TRUE(t->HasWriteLock() && t->HasTransLock());
  EXPECT_EQ(readers[1]->Do("read t"), -TABRA_READLOCK);
  t->WriteUnlock(true);
  EXPECT_EQ(t->LockFlags(), 0);
  EXPECT_EQ(readers[1]->Do("read t"), 1);
}

TEST_F(TableLocksTest, ReaderIsBlockedByWriterOfAnotherProcessUntilItLeaves) {
  TLockProcess writer(dir.Path(), Names({"t", "u"}));
  auto m = OpenManager(Names({"t", "u"}));
  ASSERT_EQ(writer.Do("open"), 0);
  EXPECT_EQ(writer.Do("write t 1"), 1);

  TDataTableLocks* t = m->GetTableLocks("t");
  try {
    t->ReadLock();
    FAIL() << "read lock granted under a writer";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_READLOCK);
    EXPECT_EQ(e.ErrorText(), "Cannot read lock the table 't'");
  }
  EXPECT_FALSE(t->HasReadLock());
  EXPECT_EQ(RaisedCode([&] { t->TransLock(); }), TABRA_TRANSLOCK);
  EXPECT_TRUE(m->GetTableLocks("u")->ReadLock());  // other tables are not touched
  m->GetTableLocks("u")->ReadUnlock();

  EXPECT_EQ(writer.Do("writeunlock t 1"), 0);
  EXPECT_TRUE(t->ReadLock());
  t->ReadUnlock();
  EXPECT_TRUE(t->TransLock());
}

TEST_F(TableLocksTest, ATryForTheReadLockUnderAnotherProcessesWriterIsRefusedHoldingNothing) {
  TLockProcess writer(dir.Path(), Names({"t"}));
  auto m = OpenManager(Names({"t"}));
  ASSERT_EQ(writer.Do("open"), 0);
  EXPECT_EQ(writer.Do("write t 1"), 1);
  TDataTableLocks* t = m->GetTableLocks("t");
  EXPECT_FALSE(t->TryReadLock());  // refused, not raised
  EXPECT_EQ(t->LockFlags(), 0);
  EXPECT_EQ(writer.Do("writeunlock t 1"), 0);
  EXPECT_TRUE(t->TryReadLock());
  EXPECT_EQ(t->LockFlags(), TDataTableLocks::lfReadLock);
  EXPECT_FALSE(t->TryReadLock());  // held already: nothing more taken
  EXPECT_EQ(writer.Do("write t 1"), -TABRA_WRITELOCK);  // the reader keeps the writer out
  t->ReadUnlock();
  EXPECT_EQ(t->LockFlags(), 0);
  EXPECT_EQ(writer.Do("write t 1"), 1);
}

TEST_F(TableLocksTest, ReadLockAskedWhileSlotHoldsAnotherLockDoesNothing) {
  auto m = OpenManager(Names({"t"}));
  TDataTableLocks* t = m->GetTableLocks("t");
  EXPECT_TRUE(t->WriteLock(true));
  EXPECT_FALSE(t->ReadLock());
  t->ReadUnlock();  // nothing to release
  EXPECT_EQ(t->LockFlags(), TDataTableLocks::lfWriteLock | TDataTableLocks::lfTransLock);
  EXPECT_FALSE(t->WriteLock(true));  // already held
  t->WriteUnlock(false);
  EXPECT_EQ(t->LockFlags(), TDataTableLocks::lfTransLock);
  EXPECT_FALSE(t->ReadLock());
  EXPECT_FALSE(t->TransLock());
  t->TransUnlock();
  EXPECT_TRUE(t->ReadLock());
  EXPECT_EQ(t->LockFlags(), TDataTableLocks::lfReadLock);
}

// --- Transactions -----------------------------------------------------------------------------

TEST_F(TableLocksTest, TransactionBytesKeepOtherWritersOutButNotReaders) {
  TLockProcess other(dir.Path(), Names({"a", "b"}));
  auto m = OpenManager(Names({"a", "b"}));
  ASSERT_EQ(other.Do("open"), 0);
  TDataTableLocks* a = m->GetTableLocks("a");
  TDataTableLocks* b = m->GetTableLocks("b");

  // A restricted transaction on a: writers of a wait, b stays writable, readers read.
  EXPECT_TRUE(a->TransLock());
  EXPECT_FALSE(a->TransLock());
  EXPECT_EQ(other.Do("write a 1"), -TABRA_WRITELOCK);
  EXPECT_EQ(other.Do("write b 1"), 1);
  EXPECT_EQ(other.Do("writeunlock b 1"), 0);
  EXPECT_EQ(other.Do("read a"), 1);
  EXPECT_EQ(other.Do("readunlock a"), 0);
  EXPECT_EQ(other.Do("transall"), -TABRA_TRANSLOCK);

  // Its commit takes the range without the byte: nothing new taken, so False.
  EXPECT_FALSE(a->WriteLock(false));
  EXPECT_TRUE(a->HasWriteLock());
  EXPECT_EQ(other.Do("read a"), -TABRA_READLOCK);
  a->WriteUnlock(false);
  EXPECT_TRUE(a->HasTransLock());
  a->TransUnlock();
  EXPECT_EQ(a->LockFlags(), 0);

  // An unrestricted transaction: every byte at once, every writer kept out.
  m->TransLockAll();
  EXPECT_TRUE(a->HasTransLock() && b->HasTransLock());
  EXPECT_EQ(other.Do("write b 1"), -TABRA_WRITELOCK);
  EXPECT_EQ(other.Do("trans a"), -TABRA_TRANSLOCK);
  EXPECT_EQ(other.Do("read b"), 1);
  EXPECT_EQ(RaisedCode([&] { m->WriteLockAll(); }), TABRA_TRANSLOCK);  // a reader is in
  EXPECT_EQ(other.Do("readunlock b"), 0);

  // Its commit: every table range while writing.
  m->WriteLockAll();
  EXPECT_TRUE(a->HasWriteLock() && b->HasWriteLock());
  EXPECT_EQ(other.Do("read a"), -TABRA_READLOCK);
  // A slot appended meanwhile carries neither database-wide bit until the table marks it.
  TDataTableLocks* c = m->GetTableLocks("c");
  EXPECT_EQ(c->LockFlags(), 0);
  c->SetTransLockFlag(true);
  m->WriteUnlockAll();
  EXPECT_FALSE(a->HasWriteLock() || b->HasWriteLock());
  EXPECT_EQ(other.Do("read a"), 1);
  EXPECT_EQ(other.Do("readunlock a"), 0);
  m->TransUnlockAll();
  EXPECT_EQ(a->LockFlags() | b->LockFlags() | c->LockFlags(), 0);
  EXPECT_EQ(other.Do("write b 1"), 1);
  EXPECT_EQ(other.Do("writeunlock b 1"), 0);

  // Another process's transaction on one table keeps this one's TransLockAll out.
  EXPECT_EQ(other.Do("trans b"), 1);
  try {
    m->TransLockAll();
    FAIL() << "all transaction bytes granted over another transaction";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_TRANSLOCK);
    EXPECT_EQ(e.ErrorText(), "Transaction cannot lock the database '" + dir.Path() + "'");
  }
  EXPECT_FALSE(a->HasTransLock());
}

// --- Sessions of one process ------------------------------------------------------------------

class TableLocksSessionsTest : public TableLocksTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TableLocksSessionsTest, TwoManagersOfOneProcessExcludeEachOtherLikeTwoProcesses) {
  const bool inMemory = GetParam();
  auto first = OpenManager(Names({"t"}), inMemory);
  auto second = OpenManager(Names({"t"}), inMemory);
  EXPECT_FALSE(first->NoLocks() || second->NoLocks());
  TDataTableLocks* a = first->GetTableLocks("t");
  TDataTableLocks* b = second->GetTableLocks("t");
  EXPECT_EQ(a->SlotNumber(), b->SlotNumber());

  EXPECT_TRUE(a->ReadLock());
  EXPECT_TRUE(b->ReadLock());
  b->ReadUnlock();
  EXPECT_EQ(RaisedCode([&] { b->WriteLock(true); }), TABRA_WRITELOCK);
  EXPECT_FALSE(b->HasTransLock());
  a->ReadUnlock();
  EXPECT_TRUE(b->WriteLock(true));
  EXPECT_EQ(RaisedCode([&] { a->ReadLock(); }), TABRA_READLOCK);
  EXPECT_EQ(RaisedCode([&] { a->TransLock(); }), TABRA_TRANSLOCK);
  EXPECT_EQ(RaisedCode([&] { first->TransLockAll(); }), TABRA_TRANSLOCK);

  // A slot added by one session is found by the other under the same number.
  EXPECT_EQ(first->GetTableLocks("u")->SlotNumber(), 2);
  EXPECT_EQ(second->GetTableLocks("U")->SlotNumber(), 2);

  // A session that goes away gives back what it held.
  second.reset();
  EXPECT_TRUE(a->WriteLock(true));
  a->WriteUnlock(true);
  first->TransLockAll();
  first->WriteLockAll();
  first.reset();
  auto third = OpenManager(Names({}), inMemory);
  EXPECT_TRUE(third->GetTableLocks("t")->WriteLock(true));
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, TableLocksSessionsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InMemory" : "OnDisk"; });

TEST_F(TableLocksTest, InMemoryLockFileIsAnInMemoryFileWithTheSameLayout) {
  auto m = OpenManager(Names({"x", "y"}), true);
  EXPECT_FALSE(OSFileExists(LockFile()));
  EXPECT_TRUE(engine.FileExists("tabra.lck", true));
  EXPECT_EQ(m->ChangeCounter(), 1);
  EXPECT_EQ(m->GetTableLocks("z")->SlotNumber(), 3);
  TEngineFile file;
  file.FileName = "tabra.lck";
  file.InMemory = true;
  file.Open();
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetFileSize()));
  file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(bytes, EncodeLockFile(2, {"x", "y", "z"}));
}

// --- Without locks ----------------------------------------------------------------------------

TEST_F(TableLocksTest, ReadOnlyLockFileMeansNoLocking) {
  TLockProcess writer(dir.Path(), Names({"t"}));
  auto creator = OpenManager(Names({"t"}));
  creator.reset();
  const std::vector<uint8_t> before = ReadBytes(LockFile());
  ASSERT_EQ(writer.Do("open"), 0);
  EXPECT_EQ(writer.Do("write t 1"), 1);
  ASSERT_TRUE(SetFileReadOnlyState(LockFile(), true));

  auto m = OpenManager(Names({"t"}));
  EXPECT_TRUE(m->NoLocks());
  TDataTableLocks* t = m->GetTableLocks("t");
  EXPECT_TRUE(t->ReadLock());  // granted at once under another process's writer
  t->ReadUnlock();
  EXPECT_TRUE(t->WriteLock(true));
  t->WriteUnlock(true);
  m->TransLockAll();
  m->WriteLockAll();
  m->WriteUnlockAll();
  m->TransUnlockAll();
  // Slots come from memory; the file is neither read nor written.
  EXPECT_EQ(m->GetTableLocks("new")->SlotNumber(), 2);
  EXPECT_EQ(m->IndexOfTable("new"), 1);
  EXPECT_EQ(ReadBytes(LockFile()), before);
  EXPECT_EQ(writer.Do("nolocks"), 0);
  ASSERT_TRUE(SetFileReadOnlyState(LockFile(), false));
}

// --- Creating and keeping the lock file ---------------------------------------------------------

TEST_F(TableLocksTest, ProcessesCreatingTheLockFileAtOnceAllUseOneFile) {
  // Each process lists the tables in another order and is slow about it, so that several of
  // them find no lock file and build one; only one file may come out of it.
  const std::vector<std::string> tables = {"a", "b", "c", "d"};
  std::vector<std::unique_ptr<TLockProcess>> processes;
  for (size_t k = 0; k < 4; ++k) {
    std::vector<std::string> order = tables;
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end());
    processes.push_back(std::make_unique<TLockProcess>(
        dir.Path(), [order](std::vector<std::string>& names) {
          SleepMilliseconds(20);
          names = order;
        }));
  }
  for (auto& p : processes) p->Send("open");
  for (auto& p : processes) ASSERT_EQ(p->Answer(), 0);

  const std::vector<std::string> inFile = NamesOf(ReadBytes(LockFile()));
  ASSERT_EQ(inFile.size(), tables.size());
  EXPECT_EQ(CounterOf(ReadBytes(LockFile())), 1);
  for (auto& p : processes) {
    for (size_t i = 0; i < inFile.size(); ++i)
      EXPECT_EQ(p->Do("slot " + inFile[i]), static_cast<int32_t>(i + 1));
  }
  // Same slot, same lock: the processes really exclude each other.
  EXPECT_EQ(processes[0]->Do("write c 1"), 1);
  for (size_t k = 1; k < processes.size(); ++k)
    EXPECT_EQ(processes[k]->Do("read c"), -TABRA_READLOCK);
  EXPECT_EQ(AllEntries(dir.Path()), std::vector<std::string>{"tabra.lck"});
}

TEST_F(TableLocksTest, LockFileInUseIsNeitherDeletedNorReplaced) {
  TLockProcess holder(dir.Path(), Names({"t"}));
  ASSERT_EQ(holder.Do("open"), 0);
  EXPECT_EQ(holder.Do("write t 1"), 1);
  const std::vector<uint8_t> before = ReadBytes(LockFile());

  // The stale-file reset of another workstation, or anything else, cannot take it away.
  EXPECT_LT(engine.DeleteFile(LockFile(), false), 0);
  ASSERT_TRUE(OSFileExists(LockFile()));
  auto m = OpenManager(Names({"other", "order"}));
  EXPECT_EQ(ReadBytes(LockFile()), before);
  EXPECT_EQ(m->GetTableLocks("t")->SlotNumber(), 1);
  EXPECT_EQ(RaisedCode([&] { m->GetTableLocks("t")->ReadLock(); }), TABRA_READLOCK);

  // Once nobody uses it, it may go, and the next open makes a new one.
  m.reset();
  EXPECT_EQ(holder.Do("close"), 0);
  EXPECT_EQ(engine.DeleteFile(LockFile(), false), 0);
  auto fresh = OpenManager(Names({"x"}));
  EXPECT_EQ(fresh->ChangeCounter(), 1);
  EXPECT_EQ(NamesOf(ReadBytes(LockFile())), std::vector<std::string>{"x"});
}

TEST_F(TableLocksTest, DirectoryThatCannotHoldALockFileRunsWithoutLocks) {
  auto m = std::make_unique<TDataDirectoryLocks>(dir / "missing", false, dir / "missing",
                                                 Names({"t"}));
  m->Open();
  EXPECT_TRUE(m->NoLocks());
  EXPECT_EQ(m->GetTableLocks("t")->SlotNumber(), 1);
  EXPECT_TRUE(m->GetTableLocks("t")->ReadLock());
  EXPECT_FALSE(OSFileExists(dir / "missing/tabra.lck"));
}

TEST_F(TableLocksTest, AWatchedWaitGivesUpWhenItsOwnerIsGoneAndAFreeLockIsStillTaken) {
  // Waits that would run for a long time: only the watch ends them.
  engine.TableTransLockRetryCount = 32768;
  auto holder = OpenManager(Names({"a"}));
  auto waiter = OpenManager(Names({"a"}));
  ASSERT_TRUE(holder->GetTableLocks("a")->TransLock());
  TDataTableLocks* a = waiter->GetTableLocks("a");
  int asked = 0;
  {
    // The owner goes while the third retry is due.
    TLockWaitWatch watch([&] { return ++asked == 3; });
    EXPECT_EQ(RaisedCode([&] { a->TransLock(); }), TABRA_TRANSLOCK);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(a->HasTransLock());
  }
  holder->GetTableLocks("a")->TransUnlock();
  // Once the lock is free the first attempt takes it, gone or not: only waiting is given up.
  asked = 0;
  TLockWaitWatch gone([&] { return ++asked > 0; });
  EXPECT_TRUE(a->TransLock());
  EXPECT_EQ(asked, 0);
  a->TransUnlock();
}

// A listener that ends each wait at the n-th time it hears of it, recording what it heard.
class TCountingListener final : public TLockWaitListener {
public:
  explicit TCountingListener(int endAt) : endAt_(endAt) { SetLockWaitListener(this); }
  ~TCountingListener() override { SetLockWaitListener(nullptr); }
  bool Waiting(std::chrono::milliseconds) override {
    inWait_ = true;
    return ++heard == endAt_;
  }
  void WaitEnded() noexcept override {
    EXPECT_TRUE(inWait_) << "the end of a wait it never heard of";
    inWait_ = false;
    ++ended;
  }
  int heard = 0;
  int ended = 0;

private:
  int endAt_;
  bool inWait_ = false;  // heard of a wait whose end it has not heard yet
};

TEST_F(TableLocksTest, TheProcessListenerEndsALongWaitAndHearsOfItsEndButNotOfALockFreeAtOnce) {
  engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount = 32768;
  auto holder = OpenManager(Names({"a"}));
  auto waiter = OpenManager(Names({"a"}));
  TDataTableLocks* a = waiter->GetTableLocks("a");
  TCountingListener listener(4);
  // Only the listener ends these waits: the read byte against a write lock, the range against
  // a read lock.
  holder->GetTableLocks("a")->WriteLock(false);
  ASSERT_TRUE(holder->GetTableLocks("a")->HasWriteLock());
  EXPECT_EQ(RaisedCode([&] { a->ReadLock(); }), TABRA_READLOCK);
  EXPECT_EQ(listener.heard, 4);
  EXPECT_EQ(listener.ended, 1);
  EXPECT_FALSE(a->HasReadLock());
  holder->GetTableLocks("a")->WriteUnlock(false);
  ASSERT_TRUE(holder->GetTableLocks("a")->ReadLock());
  listener.heard = 0;
  EXPECT_EQ(RaisedCode([&] { a->WriteLock(false); }), TABRA_WRITELOCK);
  EXPECT_EQ(listener.heard, 4);
  EXPECT_EQ(listener.ended, 2);
  holder->GetTableLocks("a")->ReadUnlock();
  // Free at the first attempt: nothing to hear.
  listener.heard = 0;
  EXPECT_TRUE(a->ReadLock());
  EXPECT_EQ(listener.heard, 0);
  EXPECT_EQ(listener.ended, 2);
  a->ReadUnlock();
}

}  // namespace
}  // namespace tb
