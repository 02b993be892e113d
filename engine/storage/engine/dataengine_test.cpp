/*
 * Checks the engine object through its public interface, mostly on an engine built inside the
 * test, so that settings, file tables and sessions start fresh each time. File tests create or
 * open a name, receive a positive handle and a file object, and give both back to CloseFile; a
 * negative result is an engine code with its sign turned. Start is called where the lock layout,
 * the custom functions or the effects of Stop matter, since the file tables and sessions also work
 * on an inactive engine. Error tests set the thread's system error, let SetLastOSError record it
 * and then raise, because raising takes the record and resets it. That record is static and per
 * thread, so it is shared by the engines of one thread and outlives each of them.
 */
#include "engine/storage/engine/dataengine.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/engine/enginefile.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory per test, removed afterwards.
class TempDir {
public:
  // Falls back to /tmp when TMPDIR is unset or empty. mkdtemp replaces the six X characters inside
  // tmpl itself, so tmpl holds the real directory name once the call has succeeded; on failure
  // path_ stays empty.
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                       "/dataengine_test.XXXXXX";
    path_ = mkdtemp(tmpl.data()) != nullptr ? tmpl : "";
  }
  // The empty check keeps a failed mkdtemp from reaching remove_all. The error_code overload
  // reports a failed removal through ec instead of throwing out of the destructor.
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Runs `body`, which must raise an engine error, and returns that error.
template <class F>
ETabraEngineError CatchEngineError(F body) {
  // Catches engine errors alone: an exception of another type passes through to the test.
  try {
    body();
  } catch (const ETabraEngineError& e) {
    return e;
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, so an error made from an
  // empty context is returned and the caller's further checks still have an object to read.
  ADD_FAILURE() << "no engine error raised";
  return ETabraEngineError(TErrorContext{});
}

// --- Settings and signature -----------------------------------------------------------------

TEST(DataEngineSettings, NewEngineHasTheDocumentedDefaults) {
  // Looks at an engine that was never started, so these are the values a program finds before it
  // changes settings. The extension pairs copy the strings, and the loop compares each with its
  // expected text.
  TDataEngine e;
  EXPECT_FALSE(e.Active);
  EXPECT_FALSE(e.ServerMode);
  EXPECT_FALSE(e.LargeFileSupport);
  EXPECT_FALSE(e.CreateTempTablesInDatabase);
  EXPECT_EQ(e.LockFileName, "tabra.lck");
  const std::pair<std::string, const char*> extensions[] = {
      {e.TableDataExtension, ".dat"},        {e.TableIndexExtension, ".idx"},
      {e.TableBlobExtension, ".blb"},        {e.TableDataBackupExtension, ".dbk"},
      {e.TableIndexBackupExtension, ".ibk"}, {e.TableBlobBackupExtension, ".bbk"},
      {e.TableDataUpgradeExtension, ".dup"}, {e.TableIndexUpgradeExtension, ".iup"},
      {e.TableBlobUpgradeExtension, ".bup"}, {e.TableDataTempExtension, ".dat"},
      {e.TableIndexTempExtension, ".idx"},   {e.TableBlobTempExtension, ".blb"}};
  for (const auto& [value, expected] : extensions) EXPECT_EQ(value, expected);
  EXPECT_EQ(e.MaxTableDataBufferSize, 32768);
  EXPECT_EQ(e.MaxTableDataBufferCount, 8192);
  EXPECT_EQ(e.MaxTableIndexBufferSize, 65536);
  EXPECT_EQ(e.MaxTableIndexBufferCount, 8192);
  EXPECT_EQ(e.MaxTableBlobBufferSize, 32768);
  EXPECT_EQ(e.MaxTableBlobBufferCount, 8192);
  EXPECT_EQ(e.TableReadLockWaitTime, 3);
  EXPECT_EQ(e.TableReadLockRetryCount, 32768);
  EXPECT_EQ(e.TableWriteLockWaitTime, 3);
  EXPECT_EQ(e.TableWriteLockRetryCount, 32768);
  EXPECT_EQ(e.TableTransLockWaitTime, 3);
  EXPECT_EQ(e.TableTransLockRetryCount, 32768);
  EXPECT_EQ(e.TableMaxReadLockCount, 100);
  EXPECT_EQ(e.TableFilterIndexThreshhold, 1);
  EXPECT_TRUE(e.CustomFunctions.empty());
  EXPECT_EQ(e.SessionCount(), 0u);
}

// SetEngineSignature must recompute SignatureDigest and leave DefaultSignatureDigest alone. The
// two are equal until a program sets its own signature, and differ afterwards.
TEST(DataEngineSettings, SignatureDigestFollowsTheSignatureButDefaultDigestStays) {
  TDataEngine e;
  EXPECT_EQ(e.EngineSignature, TDataEngine::DefaultSignature);
  EXPECT_EQ(e.SignatureDigest, MD5DigestString(TDataEngine::DefaultSignature));
  EXPECT_EQ(e.DefaultSignatureDigest, e.SignatureDigest);
  e.SetEngineSignature("our own signature");
  EXPECT_EQ(e.SignatureDigest, MD5DigestString("our own signature"));
  EXPECT_EQ(e.DefaultSignatureDigest, MD5DigestString(TDataEngine::DefaultSignature));
}

// The version byte is the index into the expected texts, 0 to 6. Beyond that range the text is
// empty rather than an error, checked just past the end (7) and at the largest byte (255).
TEST(DataEngineSettings, TableVersionTexts) {
  const char* expected[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  for (uint8_t v = 0; v <= 6; ++v) {
    EXPECT_EQ(TDataEngine::TableVersionText(v), expected[v]);
    EXPECT_TRUE(TDataEngine::IsValidTableVersion(v));
  }
  EXPECT_EQ(TDataEngine::TableVersionText(7), "");
  EXPECT_EQ(TDataEngine::TableVersionText(255), "");
  EXPECT_FALSE(TDataEngine::IsValidTableVersion(7));
}

// --- Start and stop ---------------------------------------------------------------------------

struct TLayoutCase {
  // Input of the case; the remaining fields are what Start must compute from it.
  bool LargeFileSupport;
  int64_t MaxFileSize;
  int32_t MaxRecordCount;
  // Expected for both LockRegionTop and RecordLockTop, which coincide.
  int64_t Top;
  int64_t TransLockBase;
  int64_t TableLockBase;
  int64_t SemaphoreLockBase;
};

// The bases are counted down from the top. Without large files the top is 0xFFFFFFFF: less 65,535
// gives TransLockBase 0xFFFF0000, less a further 4,096 gives TableLockBase 0xFFFEF000, and the top
// less the 200,000,000 record locks gives SemaphoreLockBase 4,094,967,295. Large file support
// moves the top to the largest signed 64-bit value and applies the same steps with 1,000,000,000
// records.
TEST(DataEngineStart, LockLayoutWithAndWithoutLargeFileSupport) {
  const TLayoutCase cases[] = {
      {false, 4'000'000'000, 200'000'000, 0xFFFFFFFF, 0xFFFF0000, 0xFFFEF000, 4'094'967'295},
      {true, 128'000'000'000, 1'000'000'000, 0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFF0000,
       0x7FFFFFFFFFFEF000, 0x7FFFFFFFFFFFFFFF - 1'000'000'000},
  };
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.LargeFileSupport);
    TDataEngine e;
    // Has to be set before Start, which derives the limits and the layout from it.
    e.LargeFileSupport = c.LargeFileSupport;
    e.Start("other.lck");
    EXPECT_TRUE(e.Active);
    EXPECT_EQ(e.LockFileName, "other.lck");
    EXPECT_FALSE(e.IsWindows95);
    EXPECT_EQ(e.MaxFileSize, c.MaxFileSize);
    EXPECT_EQ(e.MaxRecordCount, c.MaxRecordCount);
    EXPECT_EQ(e.LockRegionTop, c.Top);
    EXPECT_EQ(e.RecordLockTop, c.Top);
    EXPECT_EQ(e.DirectoryLockSize, 65535);
    EXPECT_EQ(e.TableSlotCount, 4096);
    EXPECT_EQ(e.TableReadLockSize, 65535);
    EXPECT_EQ(e.TableLockSize, 65535);
    // 4,096 table slots of 65,535 bytes each: 4,096 * 65,535 = 268,431,360.
    EXPECT_EQ(e.AllTablesLockSize, 268'431'360);
    EXPECT_EQ(e.RecordLockSize, c.MaxRecordCount);
    EXPECT_EQ(e.TransLockBase, c.TransLockBase);
    EXPECT_EQ(e.TableLockBase, c.TableLockBase);
    EXPECT_EQ(e.SemaphoreLockBase, c.SemaphoreLockBase);
    EXPECT_EQ(e.MaxSemaphores, 1024);
    // The range of the lowest table slot (4,096).
    EXPECT_EQ(e.TableLockBase - 4096 * e.TableLockSize, c.TableLockBase - 268'431'360);
    e.Stop();
    EXPECT_FALSE(e.Active);
  }
  TDataEngine e;
  e.Start("tabra.lck");
  // The same lower end as a plain number, without large files: 0xFFFEF000 - 0x0FFFF000 =
  // 0xEFFF0000.
  EXPECT_EQ(e.TableLockBase - 4096 * e.TableLockSize, 0xEFFF0000);
}

// The refusal must leave nothing behind that blocks a later start: once ServerMode is off, the
// same object starts normally.
TEST(DataEngineStart, ServerModeIsRefusedAndTheEngineStaysInactive) {
  TDataEngine e;
  e.ServerMode = true;
  ETabraEngineError error = CatchEngineError([&] { e.Start("tabra.lck"); });
  EXPECT_EQ(error.ErrorCode(), TABRA_REMOTEINVREQUEST);
  EXPECT_FALSE(e.Active);
  e.ServerMode = false;
  e.Start("tabra.lck");
  EXPECT_TRUE(e.Active);
}

TEST(DataEngineStart, CustomFunctionsLoadOnStartAndGoOnStop) {
  TDataEngine e;
  size_t toldLimit = 0;
  // The hook fills the engine's table through the reference and is told how many entries it may
  // add. It must be in place before Start, which is when the loading happens.
  e.Hooks.OnLoadCustomFunctions = [&](std::vector<TCustomFunctionDef>& table, size_t limit) {
    toldLimit = limit;
    table.push_back({.Name = "DOUBLEIT", .ResultType = 4, .ParamCount = 1});
  };
  e.Start("tabra.lck");
  EXPECT_EQ(toldLimit, 1023u);
  ASSERT_EQ(e.CustomFunctions.size(), 1u);
  EXPECT_EQ(e.CustomFunctions[0].Name, "DOUBLEIT");
  e.Stop();
  EXPECT_TRUE(e.CustomFunctions.empty());
}

// The loader adds one entry and then throws. Start has to let that exception through unchanged,
// stay inactive and empty the table, or a later lookup would find a function from a load that did
// not finish.
TEST(DataEngineStart, FailingFunctionLoaderLeavesNoHalfLoadedTable) {
  TDataEngine e;
  e.Hooks.OnLoadCustomFunctions = [](std::vector<TCustomFunctionDef>& table, size_t) {
    table.push_back({.Name = "FIRST", .ResultType = 4});
    throw std::runtime_error("incomplete");
  };
  EXPECT_THROW(e.Start("tabra.lck"), std::runtime_error);
  EXPECT_FALSE(e.Active);
  EXPECT_TRUE(e.CustomFunctions.empty());
}

// --- Sessions ---------------------------------------------------------------------------------

class TLoggingSession : public TSessionBase {
public:
  // Keeps a reference to the log, so the vector must outlive the session. The tests declare it
  // ahead of the engine, because the engine's destructor frees sessions that are still listed.
  TLoggingSession(int id, std::vector<int>& log) : id_(id), log_(log) {}
  // Writing the id on destruction turns the log into the exact order in which sessions were freed.
  ~TLoggingSession() override { log_.push_back(id_); }

private:
  int id_;
  std::vector<int>& log_;
};

// Of sessions 1 to 4, 3 and then 1 are freed singly. That leaves 2 and 4, which FreeSessions frees
// from the end, so the log reads 3, 1, 4, 2.
TEST(DataEngineSessions, AddFreeAndFreeAllLastFirst) {
  std::vector<int> freed;
  TDataEngine e;
  TSessionBase* s1 = e.AddSession(std::make_unique<TLoggingSession>(1, freed));
  e.AddSession(std::make_unique<TLoggingSession>(2, freed));
  TSessionBase* s3 = e.AddSession(std::make_unique<TLoggingSession>(3, freed));
  e.AddSession(std::make_unique<TLoggingSession>(4, freed));
  EXPECT_EQ(e.SessionCount(), 4u);
  e.FreeSession(s3);
  EXPECT_EQ(freed, std::vector<int>{3});
  e.FreeSession(s3);  // no longer in the list: nothing
  // Lives on the stack and was never added, so FreeSession must not delete it. Its own destructor
  // logs 99 when the test ends, after the last comparison.
  TLoggingSession stranger(99, freed);
  e.FreeSession(&stranger);
  EXPECT_EQ(e.SessionCount(), 3u);
  e.FreeSession(s1);
  e.FreeSessions();
  EXPECT_EQ(freed, (std::vector<int>{3, 1, 4, 2}));
  EXPECT_EQ(e.SessionCount(), 0u);
}

// Stop leaves sessions alone; the engine's destructor frees them. The inner block ends the
// engine's life while the log can still be read.
TEST(DataEngineSessions, SessionsOutliveStopAndGoWithTheEngine) {
  std::vector<int> freed;
  {
    TDataEngine e;
    e.Start("tabra.lck");
    e.AddSession(std::make_unique<TLoggingSession>(1, freed));
    e.Stop();
    EXPECT_EQ(e.SessionCount(), 1u);
    EXPECT_TRUE(freed.empty());
  }
  EXPECT_EQ(freed, std::vector<int>{1});
}

// --- Shared file table: in memory -------------------------------------------------------------

struct TOpenResult {
  // A positive handle id, or a negative engine code when the open failed.
  int32_t Handle;
  TBaseFile* File;
  // Goes into OpenFile as the wish of the caller and comes back as what the open settled on.
  bool ReadOnly;
  bool Forced;
};

// Opens a file and gathers OpenFile's results in one value. File starts as null, so a test can
// tell that a failed open left it untouched. The flags are positional: in-memory, exclusive,
// read-only, temporary.
TOpenResult Open(TDataEngine& e, const std::string& name, bool inMemory, bool exclusive,
                 bool readOnly = false, bool temporary = false) {
  TOpenResult r{0, nullptr, readOnly, false};
  r.Handle = e.OpenFile(name, {.InMemory = inMemory, .Temporary = temporary, .Exclusive = exclusive},
                        r.ReadOnly, r.Forced, r.File);
  return r;
}

// A name is matched after trimming and without regard to case, so differently written names lead
// to the same object, each open getting a handle of its own.
TEST(DataEngineMemoryFiles, OneObjectPerNameWhateverCaseOrSurroundingBlanks) {
  TDataEngine e;
  TBaseFile* created = nullptr;
  int32_t h1 = e.CreateFile("Memory\\Customer.dat", {.InMemory = true}, created);
  ASSERT_GT(h1, 0);
  ASSERT_NE(created, nullptr);
  // CreateFile takes the file exclusively although the options did not ask for it.
  EXPECT_TRUE(created->Exclusive);
  // The creator holds it exclusively.
  EXPECT_EQ(Open(e, "  memory\\CUSTOMER.DAT ", true, false).Handle, -11013);
  // Ends the creator's exclusive hold. The in-memory object stays in the table with no handles,
  // which is why the opens below still find it and why `created` may be used further.
  EXPECT_EQ(e.CloseFile(created, true, h1), 0);

  TOpenResult a = Open(e, "  memory\\CUSTOMER.DAT ", true, false);
  TOpenResult b = Open(e, "MEMORY\\customer.dat", true, false);
  ASSERT_GT(a.Handle, 0);
  ASSERT_GT(b.Handle, 0);
  EXPECT_NE(a.Handle, b.Handle);
  EXPECT_EQ(a.File, created);
  EXPECT_EQ(b.File, created);
  EXPECT_EQ(created->HandleCount(), 2);
  EXPECT_TRUE(e.FileExists("memory\\customer.DAT", true));
  // Disk files and in-memory files are separate tables; a name in one is unknown to the other.
  EXPECT_FALSE(e.FileExists("memory\\customer.DAT", false));
  EXPECT_EQ(e.CloseFile(created, true, a.Handle), 0);
  EXPECT_EQ(e.CloseFile(created, true, b.Handle), 0);
  EXPECT_EQ(e.CloseFile(created, true, b.Handle), -11010);  // no open handle left
}

// Exclusive use conflicts in both directions: an exclusive open or a create fails while a shared
// handle exists, and a shared open fails while an exclusive handle exists. The closes in between
// matter, as each half needs a file without handles to begin with.
TEST(DataEngineMemoryFiles, ExclusiveConflictsAreAccessDenied) {
  TDataEngine e;
  TBaseFile* f = nullptr;
  int32_t h = e.CreateFile("mem\\t.dat", {.InMemory = true}, f);
  ASSERT_GT(h, 0);
  ASSERT_EQ(e.CloseFile(f, true, h), 0);

  TOpenResult shared = Open(e, "mem\\t.dat", true, false);
  ASSERT_GT(shared.Handle, 0);
  EXPECT_EQ(Open(e, "mem\\t.dat", true, true).Handle, -11013);
  TBaseFile* again = nullptr;
  EXPECT_EQ(e.CreateFile("mem\\t.dat", {.InMemory = true}, again), -11013);
  // A refused create hands out no object, not even the one already listed under the name.
  EXPECT_EQ(again, nullptr);
  ASSERT_EQ(e.CloseFile(f, true, shared.Handle), 0);

  TOpenResult exclusive = Open(e, "mem\\t.dat", true, true);
  ASSERT_GT(exclusive.Handle, 0);
  EXPECT_EQ(Open(e, "mem\\t.dat", true, false).Handle, -11013);
  ASSERT_EQ(e.CloseFile(f, true, exclusive.Handle), 0);
}

// An in-memory file lives in the table, not in its handles. It goes by DeleteFile, which is
// refused while a handle is open, or by Stop.
TEST(DataEngineMemoryFiles, ClosedFileKeepsItsContentsUntilDeletedOrStopped) {
  TDataEngine e;
  TBaseFile* f = nullptr;
  int32_t h = e.CreateFile("mem\\keep.dat", {.InMemory = true}, f);
  ASSERT_GT(h, 0);
  ASSERT_EQ(f->Write(h, "hello", 5), 5);
  ASSERT_EQ(e.CloseFile(f, true, h), 0);

  TOpenResult r = Open(e, "mem\\keep.dat", true, false);
  ASSERT_GT(r.Handle, 0);
  EXPECT_EQ(r.File, f);
  char buffer[8] = {};
  // Eight bytes are asked for and the five that exist are returned. A new handle reads from the
  // start of the file, and the zeroed buffer ends the text after them.
  EXPECT_EQ(r.File->Read(r.Handle, buffer, 8), 5);
  EXPECT_EQ(std::string(buffer), "hello");
  EXPECT_EQ(e.DeleteFile("mem\\keep.dat", true), -11013);  // open
  ASSERT_EQ(e.CloseFile(r.File, true, r.Handle), 0);
  EXPECT_EQ(e.DeleteFile("mem\\keep.dat", true), 0);
  EXPECT_FALSE(e.FileExists("mem\\keep.dat", true));
  EXPECT_EQ(Open(e, "mem\\keep.dat", true, false).Handle, -11010);
  EXPECT_EQ(e.DeleteFile("mem\\keep.dat", true), -11010);

  h = e.CreateFile("mem\\gone.dat", {.InMemory = true}, f);
  ASSERT_GT(h, 0);
  ASSERT_EQ(e.CloseFile(f, true, h), 0);
  // Stop frees the in-memory files, including one created before Start.
  e.Start("tabra.lck");
  e.Stop();
  EXPECT_FALSE(e.FileExists("mem\\gone.dat", true));
}

TEST(DataEngineMemoryFiles, TemporaryFileGoesWithItsLastHandle) {
  TDataEngine e;
  TBaseFile* f = nullptr;
  int32_t h = e.CreateFile("mem\\scratch.dat", {.InMemory = true, .Temporary = true}, f);
  ASSERT_GT(h, 0);
  ASSERT_EQ(e.CloseFile(f, true, h), 0);
  EXPECT_FALSE(e.FileExists("mem\\scratch.dat", true));

  // Opened temporary by its first opener, it lasts until the last of two handles closes.
  h = e.CreateFile("mem\\scratch2.dat", {.InMemory = true}, f);
  ASSERT_EQ(e.CloseFile(f, true, h), 0);
  // The last argument makes this opener a temporary one. The flag then belongs to the file: the
  // second open does not ask for it, yet the file still goes when that second handle closes.
  TOpenResult first = Open(e, "mem\\scratch2.dat", true, false, false, true);
  TOpenResult second = Open(e, "mem\\scratch2.dat", true, false);
  ASSERT_GT(first.Handle, 0);
  ASSERT_GT(second.Handle, 0);
  ASSERT_EQ(e.CloseFile(f, true, first.Handle), 0);
  EXPECT_TRUE(e.FileExists("mem\\scratch2.dat", true));
  ASSERT_EQ(e.CloseFile(f, true, second.Handle), 0);
  EXPECT_FALSE(e.FileExists("mem\\scratch2.dat", true));
}

// A rename needs a source without handles and a target name that is not in the table, so it cannot
// replace another in-memory file. The refusals are tried one by one before the rename that
// succeeds.
TEST(DataEngineMemoryFiles, RenameOntoAKnownNameOrOfAnOpenFileIsAccessDenied) {
  TDataEngine e;
  TBaseFile* a = nullptr;
  TBaseFile* b = nullptr;
  int32_t ha = e.CreateFile("mem\\a.dat", {.InMemory = true}, a);
  int32_t hb = e.CreateFile("mem\\b.dat", {.InMemory = true}, b);
  ASSERT_GT(ha, 0);
  ASSERT_GT(hb, 0);
  ASSERT_EQ(e.CloseFile(b, true, hb), 0);
  // b itself is closed here, so the refusal comes from the target name, which matches a in spite
  // of its case.
  EXPECT_EQ(e.RenameFile("mem\\b.dat", true, "MEM\\A.DAT"), -11013);  // known name, open
  EXPECT_EQ(e.RenameFile("mem\\a.dat", true, "mem\\z.dat"), -11013);  // a is open
  ASSERT_EQ(e.CloseFile(a, true, ha), 0);
  EXPECT_EQ(e.RenameFile("mem\\b.dat", true, "mem\\a.dat"), -11013);  // known, closed
  EXPECT_EQ(e.RenameFile("mem\\none.dat", true, "mem\\c.dat"), -11010);

  // A rename moves the object to its new place in the sorted list.
  ASSERT_EQ(e.RenameFile("mem\\a.dat", true, "mem\\c.dat"), 0);
  // The object keeps its identity and takes the new name, so the pointer from the create stays
  // valid.
  EXPECT_EQ(a->Name(), "mem\\c.dat");
  int index = -1;
  EXPECT_TRUE(e.FindFile("mem\\b.dat", true, index));
  // The list was a, b. With a renamed to c it must be b, c; had the object kept its old place, a
  // search in a sorted list could miss it.
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(e.FindFile("mem\\c.dat", true, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(e.FindFile("mem\\a.dat", true, index));
}

// When a name is absent, index receives the place where it would have to be inserted to keep the
// list sorted; for an empty list that is 0.
TEST(DataEngineMemoryFiles, FindFileGivesTheInsertionPointWhenAbsent) {
  TDataEngine e;
  int index = -1;
  EXPECT_FALSE(e.FindFile("x", true, index));
  EXPECT_EQ(index, 0);
  // Created out of order on purpose: the table must hold b, d, f. The absent names then fall
  // before, between and after them, at 0, 1, 2 and 3.
  for (const char* name : {"d", "b", "f"}) {
    TBaseFile* f = nullptr;
    int32_t h = e.CreateFile(name, {.InMemory = true}, f);
    ASSERT_GT(h, 0);
    ASSERT_EQ(e.CloseFile(f, true, h), 0);
  }
  const std::pair<const char*, int> absent[] = {{"a", 0}, {"c", 1}, {"e", 2}, {"g", 3}};
  for (const auto& [name, expected] : absent) {
    EXPECT_FALSE(e.FindFile(name, true, index)) << name;
    EXPECT_EQ(index, expected) << name;
  }
  // Found names give their own position: d is second, so 1, and the blanks and the capital letter
  // make no difference.
  EXPECT_TRUE(e.FindFile(" D ", true, index));
  EXPECT_EQ(index, 1);
}

TEST(DataEngineMemoryFiles, FileListMatchesTheMaskAndDropsDirectoryAndExtension) {
  TDataEngine e;
  for (const char* name : {"Memory\\Customer.dat", "Memory\\customer.idx", "Memory\\orders.DAT",
                           "Other\\stock.dat"}) {
    TBaseFile* f = nullptr;
    int32_t h = e.CreateFile(name, {.InMemory = true}, f);
    ASSERT_GT(h, 0);
    ASSERT_EQ(e.CloseFile(f, true, h), 0);
  }
  // The leftover entry shows that GetFileList replaces what the vector held instead of adding to
  // it.
  std::vector<std::string> list{"stale entry"};
  e.GetFileList(true, "memory\\*.dat", list, false);
  // The mask ignores case, so orders.DAT matches *.dat, while the result keeps the spelling the
  // file was created with. The order is that of the sorted table, so no sorting is needed before
  // comparing.
  EXPECT_EQ(list, (std::vector<std::string>{"Customer", "orders"}));
  // A slash in the mask matches the backslash in the stored names.
  e.GetFileList(true, "memory/*.dat", list, true);
  EXPECT_EQ(list, (std::vector<std::string>{"Customer.dat", "orders.DAT"}));
}

// --- Shared file table: on disk ---------------------------------------------------------------

TEST(DataEngineDiskFiles, OpenersShareOneObjectAndTheLastCloseDropsIt) {
  TempDir dir;
  TDataEngine e;
  const std::string name = dir / "table.dat";
  TBaseFile* f = nullptr;
  int32_t h = e.CreateFile(name, {}, f);
  ASSERT_GT(h, 0);
  // For a disk file the last close removes the object from the table, so f must not be used after
  // this line. An in-memory file would keep its object here.
  ASSERT_EQ(e.CloseFile(f, false, h), 0);
  int index;
  EXPECT_FALSE(e.FindFile(name, false, index));  // a closed disk file leaves the table
  EXPECT_TRUE(e.FileExists(name, false));        // but exists on disk
  EXPECT_TRUE(fs::exists(name));

  TOpenResult a = Open(e, name, false, false);
  TOpenResult b = Open(e, " " + name + " ", false, false);
  ASSERT_GT(a.Handle, 0);
  ASSERT_GT(b.Handle, 0);
  EXPECT_EQ(a.File, b.File);
  EXPECT_FALSE(a.ReadOnly);
  ASSERT_EQ(e.CloseFile(a.File, false, a.Handle), 0);
  // One of the two handles is still open, so the object has to remain listed.
  EXPECT_TRUE(e.FindFile(name, false, index));
  ASSERT_EQ(e.CloseFile(b.File, false, b.Handle), 0);
  EXPECT_FALSE(e.FindFile(name, false, index));
}

// Conflicts between handles of this process are answered from the table before the disk is asked.
// Removing the name from the directory proves it: an answer taken from the disk would be -11010
// instead of -11013.
TEST(DataEngineDiskFiles, ExclusiveConflictsAreDecidedWithoutTheOperatingSystem) {
  TempDir dir;
  TDataEngine e;
  const std::string name = dir / "t.dat";
  // The stream is a temporary, closed at the end of the statement, so the file exists on disk
  // before the engine opens it.
  std::ofstream(name) << "x";
  TOpenResult shared = Open(e, name, false, false);
  ASSERT_GT(shared.Handle, 0);
  // With the file gone from disk, only the table can answer: the conflict, not "missing".
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_EQ(Open(e, name, false, true).Handle, -11013);
  TBaseFile* created = nullptr;
  EXPECT_EQ(e.CreateFile(name, {}, created), -11013);
  EXPECT_EQ(e.DeleteFile(name, false), -11013);
  EXPECT_EQ(e.RenameFile(name, false, dir / "u.dat"), -11013);
  ASSERT_EQ(e.CloseFile(shared.File, false, shared.Handle), 0);

  // The name was unlinked above and an open does not create files, so it must be made anew for the
  // exclusive half.
  std::ofstream(name) << "x";
  TOpenResult exclusive = Open(e, name, false, true);
  ASSERT_GT(exclusive.Handle, 0);
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_EQ(Open(e, name, false, false).Handle, -11013);
  ASSERT_EQ(e.CloseFile(exclusive.File, false, exclusive.Handle), 0);
}

// A failed open must not leave an entry behind, or the table would list a file that does not
// exist.
TEST(DataEngineDiskFiles, MissingFileIsNotFoundAndLeavesNoObject) {
  TempDir dir;
  TDataEngine e;
  TOpenResult r = Open(e, dir / "none.dat", false, false);
  EXPECT_EQ(r.Handle, -11010);
  EXPECT_EQ(r.File, nullptr);
  int index;
  EXPECT_FALSE(e.FindFile(dir / "none.dat", false, index));
  EXPECT_FALSE(e.FileExists(dir / "none.dat", false));
  EXPECT_FALSE(e.FileExists(dir.path(), false));  // a directory is no file
}

TEST(DataEngineDiskFiles, TemporaryFileIsDeletedOnLastClose) {
  TempDir dir;
  TDataEngine e;
  const std::string name = dir / "work.dat";
  TBaseFile* f = nullptr;
  int32_t h = e.CreateFile(name, {.Temporary = true}, f);
  ASSERT_GT(h, 0);
  // The name is visible on disk while the handle is open; the deletion belongs to the last close.
  EXPECT_TRUE(fs::exists(name));
  ASSERT_EQ(e.CloseFile(f, false, h), 0);
  EXPECT_FALSE(fs::exists(name));
}

// The files are made outside the engine and were never in its table, so rename and delete work on
// the directory itself. A missing source gives -11010, as it does for in-memory files.
TEST(DataEngineDiskFiles, RenameAndDeleteOfFilesNobodyHasOpen) {
  TempDir dir;
  TDataEngine e;
  std::ofstream(dir / "a.dat") << "x";
  EXPECT_EQ(e.RenameFile(dir / "a.dat", false, dir / "b.dat"), 0);
  EXPECT_FALSE(fs::exists(dir / "a.dat"));
  EXPECT_TRUE(fs::exists(dir / "b.dat"));
  EXPECT_EQ(e.RenameFile(dir / "a.dat", false, dir / "c.dat"), -11010);
  EXPECT_EQ(e.DeleteFile(dir / "b.dat", false), 0);
  EXPECT_FALSE(fs::exists(dir / "b.dat"));
  EXPECT_EQ(e.DeleteFile(dir / "b.dat", false), -11010);
}

TEST(DataEngineDiskFiles, FileListComesFromTheDirectory) {
  TempDir dir;
  TDataEngine e;
  for (const char* name : {"one.dat", "two.dat", "two.idx"}) std::ofstream(dir / name) << "x";
  std::vector<std::string> list;
  e.GetFileList(false, dir / "*.dat", list, false);
  // The order of directory entries is unspecified, unlike that of the in-memory table, so the
  // result is sorted before comparing.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));
}

TEST(DataEngineDiskFiles, StopFreesOpenDiskFileObjects) {
  TempDir dir;
  TDataEngine e;
  e.Start("tabra.lck");
  TBaseFile* f = nullptr;
  // The handle is not kept: the test leaves it open for Stop to deal with. Stop frees the object,
  // so f must not be used afterwards.
  ASSERT_GT(e.CreateFile(dir / "t.dat", {}, f), 0);
  e.Stop();
  int index;
  EXPECT_FALSE(e.FindFile(dir / "t.dat", false, index));
  // The operating-system file was closed: it can be opened exclusively again.
  TOpenResult r = Open(e, dir / "t.dat", false, true);
  ASSERT_GT(r.Handle, 0);
  EXPECT_EQ(e.CloseFile(r.File, false, r.Handle), 0);
}

// --- Unique file names ------------------------------------------------------------------------

TEST(DataEngineUniqueNames, ThreadIdGivesAtMostFiveDigits) {
  // Shorter numbers are not padded, longer ones keep their leading digits and a minus sign is
  // dropped.
  EXPECT_EQ(TDataEngine::ThreadIdDigits(1234), "1234");
  EXPECT_EQ(TDataEngine::ThreadIdDigits(987654), "98765");
  EXPECT_EQ(TDataEngine::ThreadIdDigits(-987654), "98765");
  EXPECT_EQ(TDataEngine::ThreadIdDigits(0), "0");
}

TEST(DataEngineUniqueNames, FirstFreeNumberAfterTheThreadDigits) {
  TDataEngine e;
  // The name depends on the calling thread, so the expected digits are worked out at run time. For
  // digits 12345 the first candidate is C:\T\123450.dat.
  const std::string digits = TDataEngine::ThreadIdDigits(GetThreadIdValue());
  EXPECT_EQ(e.GetUniqueFileName("C:\\T", ".dat", true), "C:\\T\\" + digits + "0.dat");
  EXPECT_EQ(e.GetUniqueFileName("C:\\T\\", ".dat", true), "C:\\T\\" + digits + "0.dat");
  TBaseFile* f = nullptr;
  int32_t h = e.CreateFile("c:\\t\\" + digits + "0.dat", {.InMemory = true}, f);
  ASSERT_GT(h, 0);
  // Number 0 was taken under a name in lower case, which still counts as the same file, so the
  // next candidate is 1.
  EXPECT_EQ(e.GetUniqueFileName("C:\\T", ".dat", true), "C:\\T\\" + digits + "1.dat");

  TempDir dir;
  std::ofstream(dir / (digits + "0.tmp")) << "x";
  std::ofstream(dir / (digits + "1.tmp")) << "x";
  // Looks on disk this time, where 0 and 1 exist, so 2 is the first free number. The slash at the
  // end already serves as a separator and no backslash is added.
  std::string name = e.GetUniqueFileName(dir.path() + "/", ".tmp", false);
  EXPECT_EQ(name, dir.path() + "/" + digits + "2.tmp");
}

// --- Errors -----------------------------------------------------------------------------------

TEST(DataEngineErrors, RaiseRecordsItemsAndPosition) {
  TDataEngine e;
  ETabraEngineError error = CatchEngineError(
      [&] { e.RaiseError(TABRA_KEYVIOL, {.Table = "customer", .Index = "byname"}); });
  // what() puts the product prefix and the code in front; ErrorText() is the sentence alone.
  EXPECT_STREQ(error.what(), "TABRA Engine Error # 9729 Duplicate key found in the index "
                             "'byname' of the table 'customer'");
  error = CatchEngineError(
      [&] { e.RaiseError(TABRA_SQLPARSE, {.Message = "Expected FROM"}, 3, 12); });
  EXPECT_EQ(error.ErrorText(), "SQL parsing error - Expected FROM at line 3, column 12");
  EXPECT_EQ(error.Context().Line, 3);
  EXPECT_EQ(error.Context().Column, 12);
}

TEST(DataEngineErrors, ItemsAreCutTo255Characters) {
  TDataEngine e;
  ETabraEngineError error =
      CatchEngineError([&] { e.RaiseError(TABRA_TABLEOPEN, {.Table = std::string(300, 't')}); });
  // A text without a directory part is simply cut at 255 characters.
  EXPECT_EQ(error.Context().Items.Table, std::string(255, 't'));
  // A path keeps its start and the file it names.
  const std::string path = "/data/" + std::string(300, 'f') + "/gl.dat";
  error = CatchEngineError([&] { e.RaiseError(TABRA_OSENOENT, {.Table = path}); });
  // The path has 6 + 300 + 7 = 313 characters. Its first 245, three dots and the 7 of "/gl.dat"
  // make exactly 255.
  EXPECT_EQ(error.Context().Items.Table, path.substr(0, 245) + ".../gl.dat");
}

TEST(DataEngineErrors, OSErrorIsReportedOnceThenReset) {
  TDataEngine e;
  SetOSError(ERROR_FILE_NOT_FOUND);
  // The code is returned as a positive number, ready for RaiseError; the file methods return the
  // same code negated.
  EXPECT_EQ(e.SetLastOSError(), 11010);
  EXPECT_EQ(TDataEngine::LastOSError, 11010);
  ETabraEngineError first =
      CatchEngineError([&] { e.RaiseError(TABRA_OSENOENT, {.Table = "x.dat"}); });
  // The error carries the errno value, not the classic number that was set. Raising it also resets
  // the thread's record, so the second error below reports 0.
  EXPECT_EQ(first.Context().OSError, ENOENT);
  EXPECT_EQ(TDataEngine::LastOSError, 0);
  ETabraEngineError second =
      CatchEngineError([&] { e.RaiseError(TABRA_OSUNKNOWN, {.Table = "x.dat"}); });
  EXPECT_EQ(second.Context().OSError, 0);
  EXPECT_EQ(second.ErrorText(),
            "An unknown operating system error 0 occurred with the table or backup file 'x.dat'");
}

// An unknown operating system error names the system's number in its text however it is made:
// raised after a failed call, raised with nothing behind it, made from a context holding only
// the system's error, its text built from such a context, raised again under another name, or
// carrying the number as its message item (a server's error as its client raises it). The
// message item holds the number too, so that it travels with the error.
TEST(DataEngineErrors, AnUnknownSystemErrorNamesItsNumberHoweverItIsMade) {
  TDataEngine e;
  TErrorContext onlyOSError;
  onlyOSError.Code = TABRA_OSUNKNOWN;
  onlyOSError.OSError = EIO;
  onlyOSError.Items.Table = "x.dat";
  // Starts from the context above but moves the number out of OSError into the message item, as an
  // error looks that arrives with its text item alone.
  TErrorContext numberItem = onlyOSError;
  numberItem.OSError = 0;
  numberItem.Items.Message = "13";
  const struct {
    const char* Way;
    // A function rather than a finished error, so that each error is made inside the loop, in the
    // order of the table. The second case depends on that order: it expects 0 because raising the
    // first case used up the recorded system error.
    std::function<ETabraEngineError()> Made;
    const char* Number;
  } cases[] = {
      {"raised after a failed call", [&] {
         SetOSError(ERROR_ERRNO_BASE + EIO);
         e.SetLastOSError();
         return CatchEngineError([&] { e.RaiseError(TABRA_OSUNKNOWN, {.Table = "x.dat"}); });
       }, "5"},
      {"raised with no failed call behind it", [&] {
         return CatchEngineError([&] { e.RaiseError(TABRA_OSUNKNOWN, {.Table = "x.dat"}); });
       }, "0"},
      {"made from a context holding only the system's error",
       [&] { return ETabraEngineError(onlyOSError); }, "5"},
      {"raised again under another name", [&] {
         return CatchEngineError([&] { e.RaiseRenamed(ETabraEngineError(onlyOSError), "db", "x.dat"); });
       }, "5"},
      {"made with the number as its message item",
       [&] { return ETabraEngineError(numberItem); }, "13"},
      {"raised with the number as its message item", [&] {
         return CatchEngineError([&] { e.RaiseError(TABRA_OSUNKNOWN, {.Table = "x.dat", .Message = "13"}); });
       }, "13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    const ETabraEngineError error = c.Made();
    const std::string text = std::string("An unknown operating system error ") + c.Number +
                             " occurred with the table or backup file 'x.dat'";
    EXPECT_EQ(error.ErrorCode(), TABRA_OSUNKNOWN);
    EXPECT_EQ(error.ErrorText(), text);
    EXPECT_EQ(std::string(error.what()), "TABRA Engine Error # 11047 " + text);
    // Checks the message item as well as the text, since the item is what goes along when the
    // error is passed on.
    EXPECT_EQ(error.ContextMessage(), c.Number);
  }
  // The text of a context built by hand, before any error is made of it.
  EXPECT_EQ(GetErrorMessage(TABRA_OSUNKNOWN, onlyOSError),
            "An unknown operating system error 5 occurred with the table or backup file 'x.dat'");
}

// A write that failed for want of room says so, whoever raised it: the error's text ends with
// the cause, naming a file's folder by its last part. A write error of another cause, or one
// raised after the full disk's error was told already, keeps the code's own words.
TEST(DataEngineErrors, AWriteErrorAfterAFullDiskSaysThatTheDiskIsFull) {
  TDataEngine e;
  const struct {
    // A table name with a separator at its end stands for a folder, and the wording changes with
    // it: "the disk holding it" for a folder, "its folder 'co'" for a file. Reaching the size
    // limit has a wording of its own, and other causes add nothing.
    uint32_t OSError;
    const char* Table;
    const char* Text;
  } cases[] = {
      {ERROR_ERRNO_BASE + ENOSPC, "/data/co/gl.dat",
       "Error writing to the table or backup file '/data/co/gl.dat' - the disk holding its "
       "folder 'co' is full"},
      {ERROR_ERRNO_BASE + EDQUOT, "/tmp/tallobremo-7/",
       "Error writing to the table or backup file '/tmp/tallobremo-7/' - the disk holding it is "
       "full"},
      {ERROR_ERRNO_BASE + EFBIG, "gl.dat",
       "Error writing to the table or backup file 'gl.dat' - the file reached the size limit "
       "this process may write"},
      {ERROR_ERRNO_BASE + EFBIG, "/tmp/tallobremo-7/",
       "Error writing to the table or backup file '/tmp/tallobremo-7/' - a file in it reached "
       "the size limit this process may write"},
      {ERROR_ERRNO_BASE + EIO, "/data/co/gl.dat",
       "Error writing to the table or backup file '/data/co/gl.dat'"},
      {ERROR_ACCESS_DENIED, "/data/co/gl.dat",
       "Error writing to the table or backup file '/data/co/gl.dat'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    SetOSError(c.OSError);
    e.SetLastOSError();
    ETabraEngineError error =
        CatchEngineError([&] { e.RaiseError(TABRA_WRITEERR, {.Table = c.Table}); });
    EXPECT_EQ(error.ErrorText(), c.Text);
    EXPECT_EQ(std::string(error.what()), std::string("TABRA Engine Error # 9218 ") + c.Text);
    // Told once: the next write error has no system error behind it.
    SetOSError(ERROR_SUCCESS);
    // Raised through RaiseWriteError this time, which must give the plain text as well when no
    // system error is recorded.
    error = CatchEngineError([&] { e.RaiseWriteError(c.Table); });
    EXPECT_EQ(error.ErrorText(), "Error writing to the table or backup file '" +
                                     std::string(c.Table) + "'");
  }
  // Only write errors tell it; a cause given by the raiser is kept.
  SetOSError(ERROR_ERRNO_BASE + ENOSPC);
  e.SetLastOSError();
  ETabraEngineError read =
      CatchEngineError([&] { e.RaiseError(TABRA_READERR, {.Table = "/data/co/gl.dat"}); });
  EXPECT_EQ(read.ErrorText(), "Error reading from the table or backup file '/data/co/gl.dat'");
  // The read error above took the recorded system error, so it is recorded again. Otherwise the
  // raiser's own message would have no full-disk cause to win against.
  e.SetLastOSError();
  ETabraEngineError given = CatchEngineError(
      [&] { e.RaiseError(TABRA_WRITEERR, {.Table = "/data/co/", .Message = "no room"}); });
  EXPECT_EQ(given.ErrorText(), "Error writing to the table or backup file '/data/co/' - no room");
}

// A failed system call is told by the code it maps to: no room for a file (a create without an
// inode, a write past the disk, the quota or the size limit) as a write error saying why; an
// error without a code of its own with the system's number, in its text and its OS-error field.
TEST(DataEngineErrors, AFailedSystemCallIsToldByItsCodeItsCauseAndTheSystemsNumber) {
  TDataEngine e;
  // The separators are mixed on purpose: the texts must show the path with slashes throughout and
  // still find 'co' as the folder of the file.
  const std::string file = "/data\\co\\tabra.jnl";
  // The last error as the file layer leaves it: its classic number where it has one.
  const auto errnoError = [](int err) { return ERROR_ERRNO_BASE + static_cast<uint32_t>(err); };
  const struct {
    uint32_t OSError;
    // What OSErrorCode() must return. For a classic number it is the matching errno:
    // ERROR_INVALID_PARAMETER comes back as EINVAL, which is also the 22 in the text.
    int Errno;
    uint16_t Code;
    std::string Text;
  } cases[] = {
      {errnoError(ENOSPC), ENOSPC, TABRA_WRITEERR,
       "Error writing to the table or backup file '/data/co/tabra.jnl' - the disk holding its "
       "folder 'co' is full"},
      {errnoError(EDQUOT), EDQUOT, TABRA_WRITEERR,
       "Error writing to the table or backup file '/data/co/tabra.jnl' - the disk holding its "
       "folder 'co' is full"},
      {errnoError(EFBIG), EFBIG, TABRA_WRITEERR,
       "Error writing to the table or backup file '/data/co/tabra.jnl' - the file reached the "
       "size limit this process may write"},
      {errnoError(EIO), EIO, TABRA_OSUNKNOWN,
       "An unknown operating system error 5 occurred with the table or backup file "
       "'/data/co/tabra.jnl'"},
      {ERROR_INVALID_PARAMETER, EINVAL, TABRA_OSUNKNOWN,
       "An unknown operating system error 22 occurred with the table or backup file "
       "'/data/co/tabra.jnl'"},
      {ERROR_FILE_NOT_FOUND, ENOENT, TABRA_OSENOENT,
       "Table or backup file '/data/co/tabra.jnl' does not exist"},
      {ERROR_ACCESS_DENIED, EACCES, TABRA_OSEACCES,
       "Access denied to table or backup file '/data/co/tabra.jnl'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    SetOSError(c.OSError);
    // The code to raise is taken from the mapping itself, as a caller does after a failed call.
    // Here it is 9218 when there is no room, and 11047 for an error without a code of its own.
    const auto code = static_cast<uint16_t>(e.SetLastOSError());
    EXPECT_EQ(code, c.Code);
    ETabraEngineError error = CatchEngineError([&] { e.RaiseError(code, {.Table = file}); });
    EXPECT_EQ(error.ErrorCode(), c.Code);
    EXPECT_EQ(error.ErrorText(), c.Text);
    EXPECT_EQ(std::string(error.what()),
              "TABRA Engine Error # " + std::to_string(c.Code) + " " + c.Text);
    EXPECT_EQ(error.OSErrorCode(), c.Errno);
  }
  // Without a system error behind it the number is 0.
  ETabraEngineError none =
      CatchEngineError([&] { e.RaiseError(TABRA_OSUNKNOWN, {.Table = "x.dat"}); });
  EXPECT_EQ(none.ErrorText(),
            "An unknown operating system error 0 occurred with the table or backup file 'x.dat'");
}

// Raised again naming another file, an error keeps its code, cause and system error.
TEST(DataEngineErrors, AnErrorRaisedAgainUnderAnotherNameKeepsItsCause) {
  TDataEngine e;
  // Covers a cause kept as words in the message item (ENOSPC) and one kept as a number there
  // (EIO).
  for (const int err : {ENOSPC, EIO}) {
    SetOSError(ERROR_ERRNO_BASE + static_cast<uint32_t>(err));
    const auto code = static_cast<uint16_t>(e.SetLastOSError());
    const ETabraEngineError first = CatchEngineError(
        [&] { e.RaiseError(code, {.Database = "w", .Table = "/data/dest/272000.idx"}); });
    const ETabraEngineError again =
        CatchEngineError([&] { e.RaiseRenamed(first, "dest", "copy"); });
    EXPECT_EQ(again.ErrorCode(), first.ErrorCode());
    // The first raise already reset the thread's record, so this number can come only from the
    // error handed to RaiseRenamed.
    EXPECT_EQ(again.OSErrorCode(), err);
    EXPECT_EQ(again.ContextDatabaseName(), "dest");
    EXPECT_EQ(again.ContextTableName(), "copy");
    EXPECT_EQ(again.ContextMessage(), first.ContextMessage());
  }
  const ETabraEngineError full = CatchEngineError([&] {
    SetOSError(ERROR_ERRNO_BASE + ENOSPC);
    e.SetLastOSError();
    e.RaiseWriteError("/data/dest/272000.idx");
  });
  // The cause is worded when the error is first raised and then kept, so it still names the folder
  // 'dest' of the first file although the error now names 'copy'.
  EXPECT_EQ(CatchEngineError([&] { e.RaiseRenamed(full, "", "copy"); }).ErrorText(),
            "Error writing to the table or backup file 'copy' - the disk holding its folder "
            "'dest' is full");
}

// Checked in both directions: an error recorded by another thread must not show up in this
// thread's error, and one recorded here must neither be reported nor reset by a raise in another
// thread.
TEST(DataEngineErrors, AnotherThreadsOSErrorDoesNotLeakIntoThisThreadsError) {
  TDataEngine e;
  // Tests run one after another on this thread, so a code left by an earlier one is cleared first.
  TDataEngine::LastOSError = 0;
  std::thread other([&] {
    SetOSError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(e.SetLastOSError(), 11013);
  });
  other.join();
  EXPECT_EQ(TDataEngine::LastOSError, 0);
  ETabraEngineError error = CatchEngineError([&] { e.RaiseError(TABRA_READERR, {.Table = "t"}); });
  EXPECT_EQ(error.Context().OSError, 0);

  SetOSError(ERROR_FILE_NOT_FOUND);
  e.SetLastOSError();
  // Starts at -1, so a 0 at the end proves that the handler ran and found no system error.
  int32_t seenByOther = -1;
  std::thread raiser([&] {
    // The error has to be caught inside the thread; an exception leaving a thread's function ends
    // the process.
    try {
      e.RaiseError(TABRA_WRITEERR, {.Table = "t"});
    } catch (const ETabraEngineError& err) {
      seenByOther = err.Context().OSError;
    }
  });
  raiser.join();
  EXPECT_EQ(seenByOther, 0);
  EXPECT_EQ(TDataEngine::LastOSError, 11010);  // still this thread's, for its next error
  // The code recorded above was not raised by this thread, so nothing has reset it yet.
  TDataEngine::LastOSError = 0;
}

// Four threads raise 500 errors each on one engine. Every error carries values unique to its
// thread and round, so a context shared between threads would show as a mismatch.
TEST(DataEngineErrors, ThreadsRaisingAtOnceNeverMixTheirContexts) {
  TDataEngine e;
  // Counted atomically because the threads add to it at the same time; it is compared once, after
  // they have been joined.
  std::atomic<int> mixed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      const std::string table = "table" + std::to_string(t);
      const std::string index = "index" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        try {
          // Thread number and round travel as line and column, so even two errors of the same
          // thread can be told apart.
          e.RaiseError(TABRA_KEYVIOL, {.Table = table, .Index = index}, t, i);
        } catch (const ETabraEngineError& err) {
          const TErrorContext& c = err.Context();
          if (c.Items.Table != table || c.Items.Index != index || c.Line != t || c.Column != i ||
              err.ErrorText() != "Duplicate key found in the index '" + index +
                                     "' of the table '" + table + "'") {
            ++mixed;
          }
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mixed.load(), 0);
}

TEST(DataEngineProcess, GetDataEngineIsOneObjectWithItsLocales) {
  TDataEngine& a = GetDataEngine();
  TDataEngine* b = nullptr;
  // Asks from a second thread, and joins it before b is read, so the pointer is written by then.
  // Both threads must get the same object.
  std::thread([&] { b = &GetDataEngine(); }).join();
  EXPECT_EQ(&a, b);
  // The locales are there without a call to Start, as they are loaded when the object is made.
  ASSERT_FALSE(a.Locales.empty());
}

}  // namespace
}  // namespace tb
