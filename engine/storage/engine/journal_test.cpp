#include "engine/storage/engine/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TBytes Filled(size_t n, uint8_t seed) {
  TBytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + i / 7);
  return v;
}

// One write (or truncate) of the commit the tests make: two files, writes inside, beyond the
// end (a hole), a truncate and a write after it.
struct TOp {
  const char* File;
  int64_t Offset;
  size_t Count;  // 0: truncate at Offset
  uint8_t Seed;
};

const TOp kOps[] = {
    {"a.dat", 100, 64, 0x11},   {"b.idx", 0, 32, 0x22},     {"a.dat", 1200, 50, 0x33},
    {"b.idx", 500, 0, 0},       {"b.idx", 480, 40, 0x44},   {"a.dat", 0, 16, 0x55},
};
constexpr int64_t kRecords = std::size(kOps);
// Crash points of the commit: the journal's header, its records and its trailer, then one
// table-file write per record.
constexpr int64_t kTrailerPoint = 1 + kRecords + 1;
constexpr int64_t kPoints = kTrailerPoint + kRecords;

TBytes OldA() { return Filled(1000, 0xA0); }
TBytes OldB() { return Filled(800, 0xB0); }

// The files after the commit, made without the engine.
void ApplyOps(TBytes& a, TBytes& b) {
  for (const TOp& op : kOps) {
    TBytes& f = std::strcmp(op.File, "a.dat") == 0 ? a : b;
    const auto offset = static_cast<size_t>(op.Offset);
    if (op.Count == 0) {
      f.resize(offset);
      continue;
    }
    if (f.size() < offset + op.Count) f.resize(offset + op.Count, 0);
    const TBytes data = Filled(op.Count, op.Seed);
    std::copy(data.begin(), data.end(), f.begin() + static_cast<ptrdiff_t>(offset));
  }
}

// Runs fn in a forked child and returns its exit code (-1 when it did not exit normally). The
// child ends with _exit: no destructor or leak check of the parent's copy runs there.
int RunChild(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int code = 3;
    try {
      code = fn();
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    TDataEngine& e = GetDataEngine();
    savedWait_ = e.TableTransLockWaitTime;
    savedRetries_ = e.TableTransLockRetryCount;
    savedLockName_ = e.LockFileName;
    WriteBytes(dir_ / "a.dat", OldA());
    WriteBytes(dir_ / "b.idx", OldB());
    newA_ = OldA();
    newB_ = OldB();
    ApplyOps(newA_, newB_);
  }
  void TearDown() override {
    TDataEngine& e = GetDataEngine();
    e.TableTransLockWaitTime = savedWait_;
    e.TableTransLockRetryCount = savedRetries_;
    e.LockFileName = savedLockName_;
    JournalCrashHook.Countdown = 0;
  }

  std::string Dir() const { return dir_.Path(); }
  std::string JournalPath() const { return dir_ / "tabra.jnl"; }
  bool JournalExists() const { return access(JournalPath().c_str(), F_OK) == 0; }

  // Both files and the journal of one commit.
  struct TCommit {
    std::unique_ptr<TEngineFile> A = std::make_unique<TEngineFile>();
    std::unique_ptr<TEngineFile> B = std::make_unique<TEngineFile>();
    std::unique_ptr<TWriteJournal> Journal;
  };
  // Opens both files and starts a journal that both are redirected to.
  void OpenCommit(TCommit& c) {
    c.A->FileName = dir_ / "a.dat";
    c.B->FileName = dir_ / "b.idx";
    c.A->Open();
    c.B->Open();
    c.Journal = std::make_unique<TWriteJournal>(Dir(), false);
    c.Journal->Redirect(*c.A);
    c.Journal->Redirect(*c.B);
  }
  // OpenCommit, then every write of kOps. The journal is left open (neither sealed nor
  // applied).
  void StartCommit(TCommit& c) {
    OpenCommit(c);
    for (const TOp& op : kOps) {
      TEngineFile& f = std::strcmp(op.File, "a.dat") == 0 ? *c.A : *c.B;
      const TBytes data = Filled(op.Count, op.Seed);
      TFileSectionGuard guard(f);
      ASSERT_EQ(f.Seek(0, op.Offset), op.Offset);
      f.Write(op.Count > 0 ? data.data() : nullptr, static_cast<int32_t>(op.Count));
    }
  }
  // The whole commit in a child that is killed at crash point k (0: never). Returns the exit
  // code: the crash hook's when it was killed, 0 when the commit finished.
  int CommitInChild(int64_t k) {
    return RunChild([&] {
      JournalCrashHook.Countdown = k;
      TCommit c;
      StartCommit(c);
      c.Journal->Commit();
      return 0;
    });
  }
  // Both files as they were before the commit, or both as after it.
  void ExpectFiles(bool committed) const {
    EXPECT_EQ(ReadBytes(dir_ / "a.dat"), committed ? newA_ : OldA());
    EXPECT_EQ(ReadBytes(dir_ / "b.idx"), committed ? newB_ : OldB());
  }
  // The journal a writer leaves when it dies right after sealing.
  TBytes CompleteJournal() {
    EXPECT_EQ(CommitInChild(kTrailerPoint), JournalCrashHook.ExitCode);
    TBytes image = ReadBytes(JournalPath());
    WriteBytes(dir_ / "a.dat", OldA());
    WriteBytes(dir_ / "b.idx", OldB());
    return image;
  }
  void SetShortWait() {
    GetDataEngine().TableTransLockWaitTime = 1;
    GetDataEngine().TableTransLockRetryCount = 20;
  }

  TTestTempDir dir_;
  TBytes newA_, newB_;
  uint16_t savedWait_ = 0, savedRetries_ = 0;
  std::string savedLockName_;
};

TEST_F(JournalTest, JournalNameFollowsTheLockFileName) {
  EXPECT_EQ(OSPath(JournalFileName(Dir())), JournalPath());
  GetDataEngine().LockFileName = "Other.LCK";
  EXPECT_EQ(OSPath(JournalFileName(Dir())), dir_ / "other.jnl");
}

TEST_F(JournalTest, RedirectLeavesFilesUntouchedUntilApply) {
  TCommit c;
  StartCommit(c);
  ExpectFiles(false);
  // Reads and sizes still show the files as they were; the position moved past each write.
  uint8_t head[16];
  ASSERT_EQ(c.A->Seek(0, 0), 0);
  c.A->Read(head, sizeof head);
  EXPECT_TRUE(std::equal(head, head + sizeof head, OldA().begin()));
  EXPECT_EQ(c.A->GetFileSize(), 1000);
  EXPECT_EQ(c.Journal->RecordCount(), kRecords);
  c.Journal->Seal();
  ExpectFiles(false);
  EXPECT_EQ(c.A->Journal, nullptr);
  c.Journal->Apply();
  ExpectFiles(true);
  EXPECT_FALSE(JournalExists());
  EXPECT_FALSE(c.Journal->Active());
}

TEST_F(JournalTest, AbandonedCommitDeletesItsJournalAndTouchesNothing) {
  {
    TCommit c;
    StartCommit(c);
    EXPECT_TRUE(JournalExists());
  }
  EXPECT_FALSE(JournalExists());
  ExpectFiles(false);
}

TEST_F(JournalTest, SealedButUnappliedJournalIsReplayedByRecovery) {
  {
    TCommit c;
    StartCommit(c);
    c.Journal->Seal();
  }
  ExpectFiles(false);
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Replayed);
  ExpectFiles(true);
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::None);
}

TEST_F(JournalTest, RedirectedFileDestroyedBeforeApplyIsWrittenByName) {
  TCommit c;
  StartCommit(c);
  c.B.reset();
  c.Journal->Commit();
  ExpectFiles(true);
}

TEST_F(JournalTest, FileOutsideTheJournalDirectoryIsRefused) {
  TTestTempDir other;
  WriteBytes(other / "c.dat", OldA());
  TEngineFile f;
  f.FileName = other / "c.dat";
  f.Open();
  TWriteJournal journal(Dir(), false);
  try {
    journal.Redirect(f);
    FAIL() << "redirected a file of another directory";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_WRITEERR);
  }
  EXPECT_EQ(f.Journal, nullptr);
}

TEST_F(JournalTest, WriteToAReadOnlyFileIsRefusedAtOnceNotAtApply) {
  TEngineFile f;
  f.FileName = dir_ / "a.dat";
  f.ReadOnly = true;
  f.Open();
  TWriteJournal journal(Dir(), false);
  journal.Redirect(f);
  try {
    f.Write("x", 1);
    ADD_FAILURE() << "a read-only file took a write";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_WRITEERR);
  }
  EXPECT_EQ(journal.RecordCount(), 0);
}

TEST_F(JournalTest, InMemoryJournalIsANoOp) {
  TEngineFile f;
  f.FileName = "journaltest-memory.dat";
  f.InMemory = true;
  f.CreateFile();
  TWriteJournal journal(Dir(), true);
  EXPECT_FALSE(journal.Active());
  journal.Redirect(f);
  EXPECT_EQ(f.Journal, nullptr);
  const TBytes data = Filled(10, 1);
  f.Write(data.data(), 10);
  EXPECT_EQ(f.GetFileSize(), 10);
  journal.Commit();
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(RecoverJournal(Dir(), true), TJournalRecovery::None);
  f.Close();
  f.DeleteFile();
}

// The writer is killed after every write it makes, into the journal and then into the files;
// recovery must leave both files old (killed before the seal) or both new (after it).
TEST_F(JournalTest, KillAtEveryWritePointLeavesBothFilesOldOrBothNew) {
  ASSERT_EQ(CommitInChild(0), 0);
  ExpectFiles(true);
  for (int64_t k = 1; k <= kPoints + 1; ++k) {
    SCOPED_TRACE("crash point " + std::to_string(k));
    WriteBytes(dir_ / "a.dat", OldA());
    WriteBytes(dir_ / "b.idx", OldB());
    const int code = CommitInChild(k);
    const bool sealed = k >= kTrailerPoint;
    if (k > kPoints) {
      ASSERT_EQ(code, 0);
      EXPECT_FALSE(JournalExists());
      ExpectFiles(true);
      continue;
    }
    ASSERT_EQ(code, JournalCrashHook.ExitCode);
    ASSERT_TRUE(JournalExists());
    if (!sealed) ExpectFiles(false);  // nothing reaches a file before the seal
    EXPECT_EQ(RecoverJournal(Dir(), false),
              sealed ? TJournalRecovery::Replayed : TJournalRecovery::Dropped);
    EXPECT_FALSE(JournalExists());
    ExpectFiles(sealed);
  }
}

// A commit much larger than one write of the journal: its records go out in several writes
// and a replay reads them back in several windows, all or nothing as before.
TEST_F(JournalTest, ALargeCommitIsWrittenAndReplayedInPiecesAndStaysAllOrNothing) {
  constexpr int32_t kWrites = 3000;  // 200 bytes each: about 700 KB of journal
  constexpr int32_t kSize = 200;
  auto record = [](int32_t i) { return Filled(kSize, static_cast<uint8_t>(i * 7 + 1)); };
  TBytes committed = OldA();
  committed.resize(size_t(kWrites) * kSize);
  for (int32_t i = 0; i < kWrites; ++i) {
    const TBytes data = record(i);
    std::copy(data.begin(), data.end(), committed.begin() + ptrdiff_t(i) * kSize);
  }
  auto commit = [&](int64_t k) {
    return RunChild([&] {
      JournalCrashHook.Countdown = k;
      TEngineFile a;
      a.FileName = dir_ / "a.dat";
      a.Open();
      TWriteJournal journal(Dir(), false);
      journal.Redirect(a);
      for (int32_t i = 0; i < kWrites; ++i) {
        const TBytes data = record(i);
        TFileSectionGuard guard(a);
        a.Seek(0, int64_t(i) * kSize);
        a.Write(data.data(), kSize);
      }
      journal.Commit();
      return 0;
    });
  };
  const int64_t trailer = 1 + kWrites + 1;
  for (const int64_t k : {int64_t(kWrites / 2), trailer, trailer + 5, int64_t(0)}) {
    SCOPED_TRACE("crash point " + std::to_string(k));
    WriteBytes(dir_ / "a.dat", OldA());
    const int code = commit(k);
    if (k == 0) {
      ASSERT_EQ(code, 0);
      EXPECT_FALSE(JournalExists());
    } else {
      ASSERT_EQ(code, JournalCrashHook.ExitCode);
      EXPECT_EQ(RecoverJournal(Dir(), false),
                k >= trailer ? TJournalRecovery::Replayed : TJournalRecovery::Dropped);
    }
    EXPECT_EQ(ReadBytes(dir_ / "a.dat"), k == 0 || k >= trailer ? committed : OldA());
  }
}

// Recovery itself may die while replaying; the journal stays and the next recovery finishes.
TEST_F(JournalTest, KilledRecoveryIsFinishedByTheNextOne) {
  const TBytes journal = CompleteJournal();
  for (int64_t k = 1; k <= kRecords; ++k) {
    SCOPED_TRACE("crash point " + std::to_string(k));
    WriteBytes(JournalPath(), journal);
    WriteBytes(dir_ / "a.dat", OldA());
    WriteBytes(dir_ / "b.idx", OldB());
    ASSERT_EQ(RunChild([&] {
                JournalCrashHook.Countdown = k;
                RecoverJournal(Dir(), false);
                return 0;
              }),
              JournalCrashHook.ExitCode);
    ASSERT_TRUE(JournalExists());
    EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Replayed);
    ExpectFiles(true);
  }
}

TEST_F(JournalTest, NextWriterFinishesALeftoverJournalFirst) {
  ASSERT_EQ(CommitInChild(kTrailerPoint + 2), JournalCrashHook.ExitCode);
  // The next commit starts from the leftover's result: redone here on top of it, it changes
  // nothing more (every write puts the same bytes in the same place).
  ASSERT_EQ(CommitInChild(0), 0);
  EXPECT_FALSE(JournalExists());
  ExpectFiles(true);
}

TEST_F(JournalTest, LiveWritersJournalIsLeftAlone) {
  SetShortWait();
  TBytes held;
  {
    THoldingChild writer([&] {
      auto* c = new TCommit;  // kept to the end of the child, which never returns
      StartCommit(*c);
      return !::testing::Test::HasFailure();
    });
    ASSERT_TRUE(writer.SetupOk());
    held = ReadBytes(JournalPath());
    EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Held);
    EXPECT_EQ(ReadBytes(JournalPath()), held);
    ExpectFiles(false);
    // Nor can another writer take the directory's journal from it.
    try {
      TWriteJournal second(Dir(), false);
      ADD_FAILURE() << "a second journal was created";
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_TRANSLOCK);
    }
    EXPECT_EQ(ReadBytes(JournalPath()), held);
  }
  // The writer died (the child exited without committing): now its journal is dropped.
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Dropped);
  ExpectFiles(false);
}

// A journal held by someone else may be a recovery replaying tables nobody has locked, so a
// reader waits until it goes rather than reading at once.
TEST_F(JournalTest, RecoveryWaitsForAHeldJournalToGo) {
  GetDataEngine().TableTransLockWaitTime = 1;
  GetDataEngine().TableTransLockRetryCount = 30000;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    int code = 1;
    try {
      TCommit c;
      StartCommit(c);
      const char byte = 1;
      if (write(ready[1], &byte, 1) == 1) {
        usleep(50 * 1000);  // lets the parent start waiting; the outcome does not depend on it
        c.Journal->Commit();
        code = 0;
      }
    } catch (...) {
      code = 1;  // the parent sees the failure in the exit code
    }
    _exit(code);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::None);
  ExpectFiles(true);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(JournalTest, ReplayOfAMissingFileFailsAndKeepsTheJournal) {
  const TBytes journal = CompleteJournal();
  WriteBytes(JournalPath(), journal);
  ASSERT_EQ(unlink((dir_ / "b.idx").c_str()), 0);
  try {
    RecoverJournal(Dir(), false);
    ADD_FAILURE() << "replayed into a missing file";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_OSENOENT);
  }
  EXPECT_EQ(ReadBytes(JournalPath()), journal);
  WriteBytes(dir_ / "b.idx", OldB());
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Replayed);
  ExpectFiles(true);
}

// --- Damaged journals --------------------------------------------------------------------

class TMemorySource final : public TJournalSource {
public:
  explicit TMemorySource(const TBytes& bytes) : bytes_(bytes) {}
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(void* buffer, int32_t count, int64_t offset) override {
    if (count < 0 || offset < 0 || offset > Size() - count) {
      ADD_FAILURE() << "read outside the journal: " << offset << "+" << count;
      return false;
    }
    std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(count));
    return true;
  }

private:
  const TBytes& bytes_;
};

bool Parses(const TBytes& image) {
  TMemorySource source(image);
  std::vector<TWriteJournal::TEntry> entries;
  return ParseJournal(source, entries);
}

TEST_F(JournalTest, CompleteJournalListsEveryRecordInOrder) {
  const TBytes image = CompleteJournal();
  TMemorySource source(image);
  std::vector<TWriteJournal::TEntry> entries;
  ASSERT_TRUE(ParseJournal(source, entries));
  ASSERT_EQ(entries.size(), std::size(kOps));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Name, kOps[i].File);
    EXPECT_EQ(entries[i].Offset, kOps[i].Offset);
    EXPECT_EQ(entries[i].Count, static_cast<int32_t>(kOps[i].Count));
    const TBytes data = Filled(kOps[i].Count, kOps[i].Seed);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + entries[i].DataOffset));
  }
}

TEST_F(JournalTest, EveryCutAndEveryFlippedByteMakesTheJournalIncomplete) {
  const TBytes image = CompleteJournal();
  ASSERT_TRUE(Parses(image));
  for (size_t length = 0; length < image.size(); ++length)
    EXPECT_FALSE(Parses(TBytes(image.begin(), image.begin() + static_cast<ptrdiff_t>(length))))
        << "cut at " << length;
  for (size_t i = 0; i < image.size(); ++i) {
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
      TBytes damaged = image;
      damaged[i] ^= mask;
      EXPECT_FALSE(Parses(damaged)) << "byte " << i << " ^ " << int(mask);
    }
  }
  TBytes longer = image;
  longer.push_back(0);
  EXPECT_FALSE(Parses(longer));
}

// One record of a journal made by hand, following the documented layout (independently of
// the writer), with correct checksums unless told otherwise.
struct TRawRecord {
  uint32_t Kind;
  std::string Name;
  int64_t Offset;
  int32_t Count;      // as written in the record
  size_t DataBytes;   // as present in the file
};

// Version 2 digests the header and each record's 24-byte header and name; version 1 every byte
// before the trailer. `alterData`: the data of every record is changed after its CRC was taken
// for the digest, and the CRC stored is the one of the changed data (self-consistent records
// that the digest must refuse).
TBytes BuildJournal(const std::vector<TRawRecord>& records, int64_t claimedRecords = -1,
                    uint8_t version = 2, bool alterData = false) {
  TBytes v = {'T', 'a', 'b', 'r', 'a', 'J', 'n', 'l', version, 0, 0, 0, 0, 0, 0, 0};
  TMD5Context headers, whole;  // the digests of versions 2 and 1, over the unaltered records
  headers.Update(v.data(), v.size());
  whole.Update(v.data(), v.size());
  auto put = [&v](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
  };
  for (const TRawRecord& r : records) {
    const size_t start = v.size();
    const auto nameLength = static_cast<uint32_t>(r.Name.size());
    put(&r.Kind, 4);
    put(&nameLength, 4);
    put(&r.Offset, 8);
    put(&r.Count, 4);
    uLong crc = crc32(0, v.data() + start, 20);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(r.Name.data()), nameLength);
    const TBytes data = Filled(r.DataBytes, 0x5A);
    // (zlib answers a null buffer with its initial value, whatever the crc passed in.)
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    const auto crc32bits = static_cast<uint32_t>(crc);
    put(&crc32bits, 4);
    put(r.Name.data(), r.Name.size());
    headers.Update(v.data() + start, v.size() - start);
    whole.Update(v.data() + start, v.size() - start);
    whole.Update(data.data(), data.size());
    if (alterData && !data.empty()) {
      const TBytes other = Filled(data.size(), 0xA5);
      uLong altered = crc32(0, v.data() + start, 20);
      altered = crc32(altered, reinterpret_cast<const Bytef*>(r.Name.data()), nameLength);
      altered = crc32(altered, other.data(), static_cast<uInt>(other.size()));
      const auto alteredBits = static_cast<uint32_t>(altered);
      std::memcpy(v.data() + start + 20, &alteredBits, 4);
      put(other.data(), other.size());
    } else {
      put(data.data(), data.size());
    }
  }
  const auto trailerAt = static_cast<int64_t>(v.size());
  const TDigest digest = version == 1 ? whole.Final() : headers.Final();
  const uint32_t trailerKind = 3, zero = 0;
  const int64_t count = claimedRecords >= 0 ? claimedRecords : static_cast<int64_t>(records.size());
  put(&trailerKind, 4);
  put(&zero, 4);
  put(&count, 8);
  put(&trailerAt, 8);
  put(digest.data(), digest.size());
  return v;
}

TEST_F(JournalTest, HandMadeJournalOfTheDocumentedLayoutParses) {
  for (uint8_t version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    EXPECT_TRUE(Parses(BuildJournal({}, -1, version)));
    EXPECT_TRUE(Parses(BuildJournal({{1, "a.dat", 7, 3, 3}, {2, "b.idx", 9, 0, 0}}, -1, version)));
    EXPECT_FALSE(Parses(BuildJournal({{1, "a.dat", 7, 3, 3}}, 2, version)));
    EXPECT_FALSE(Parses(BuildJournal({{1, "a.dat", 7, 3, 3}}, 0, version)));
  }
  EXPECT_FALSE(Parses(BuildJournal({{1, "a.dat", 7, 3, 3}}, -1, 3)));
}

// A record whose data and CRC were both replaced checks out on its own: the digest over the
// records' headers (which hold the CRCs) must refuse it, in either version.
TEST_F(JournalTest, RecordWithReplacedDataAndMatchingCrcIsRefusedByTheDigest) {
  for (uint8_t version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    EXPECT_FALSE(Parses(BuildJournal({{1, "a.dat", 7, 3, 3}}, -1, version, true)));
    EXPECT_FALSE(Parses(
        BuildJournal({{2, "b.idx", 9, 0, 0}, {1, "a.dat", 0, 4096, 4096}}, -1, version, true)));
  }
}

// A journal an earlier build left behind when it died after sealing (digest over every byte)
// still finishes its commit; the same journal with a record's data replaced is dropped.
TEST_F(JournalTest, LeftoverJournalOfTheEarlierLayoutIsStillReplayed) {
  WriteBytes(JournalPath(), BuildJournal({{1, "a.dat", 7, 3, 3}}, -1, 1, true));
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Dropped);
  ExpectFiles(false);
  WriteBytes(JournalPath(), BuildJournal({{1, "a.dat", 7, 3, 3}}, -1, 1));
  EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Replayed);
  TBytes expected = OldA();
  const TBytes data = Filled(3, 0x5A);
  std::copy(data.begin(), data.end(), expected.begin() + 7);
  EXPECT_EQ(ReadBytes(Dir() + "/a.dat"), expected);
  EXPECT_FALSE(JournalExists());
}

// Checksums are right in every case: only the record's own checks can refuse it, and no
// length may be used before it is checked against the file.
TEST_F(JournalTest, BadLengthsAndNamesAreRefusedEvenWithValidChecksums) {
  const TRawRecord cases[] = {
      {1, "a.dat", 0, 0x7FFFFFFF, 10},  // data far beyond the trailer
      {1, "a.dat", 0, 11, 10},          // one byte beyond
      {1, std::string(256, 'n'), 0, 1, 1},
      {1, "", 0, 1, 1},
      {1, "a.dat", -1, 1, 1},
      {1, "a.dat", INT64_MAX, 1, 1},    // end beyond 2^63 - 1
      {1, "a.dat", 0, -5, 0},
      {1, "a.dat", 0, 0, 0},            // a write of nothing
      {2, "a.dat", 0, 3, 3},            // a truncate with data
      {7, "a.dat", 0, 1, 1},            // unknown kind
      {1, "../a.dat", 0, 1, 1},         // names that leave the directory
      {1, "sub/a.dat", 0, 1, 1},
      {1, "sub\\a.dat", 0, 1, 1},
      {1, "c:a.dat", 0, 1, 1},
      {1, "..", 0, 1, 1},
      {1, ".", 0, 1, 1},
      {1, std::string("a\0b", 3), 0, 1, 1},
  };
  for (const TRawRecord& c : cases) {
    EXPECT_FALSE(Parses(BuildJournal({c}))) << c.Kind << " '" << c.Name << "' " << c.Offset
                                             << " " << c.Count << " " << c.DataBytes;
  }
  EXPECT_TRUE(Parses(BuildJournal({{1, "a.dat", INT64_MAX - 1, 1, 1}})));
}

TEST_F(JournalTest, DamagedJournalOnDiskIsDroppedAndTouchesNothing) {
  const TBytes image = CompleteJournal();
  TBytes flipped = image;
  flipped[image.size() / 2] ^= 0x10;
  const TBytes damaged[] = {
      TBytes(),
      TBytes(image.begin(), image.begin() + 20),
      TBytes(image.begin(), image.end() - 1),
      flipped,
      BuildJournal({{1, "../a.dat", 0, 4, 4}}),
      TBytes(1 << 20, 0xFF),
  };
  for (const TBytes& bytes : damaged) {
    SCOPED_TRACE("size " + std::to_string(bytes.size()));
    WriteBytes(JournalPath(), bytes);
    EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Dropped);
    EXPECT_FALSE(JournalExists());
    ExpectFiles(false);
  }
}

// Records whose bytes the writer builds in place are the records RecordWrite makes of the same
// bytes, byte for byte; a record begun and abandoned leaves nothing in the journal, and the
// journal replays to the same files either way.
TEST_F(JournalTest, RecordsBuiltInPlaceEqualCopiedRecordsAndAnAbandonedOneLeavesNoTrace) {
  // How each write of kOps is made: 0 copied, 1 built in place, 2 built in place after an
  // abandoned record of another size.
  const std::vector<std::vector<int>> ways = {
      {0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 1}, {2, 1, 2, 0, 2, 2}, {1, 0, 2, 0, 0, 1}};
  TBytes reference;
  for (const std::vector<int>& way : ways) {
    SCOPED_TRACE(testing::PrintToString(way));
    WriteBytes(dir_ / "a.dat", OldA());
    WriteBytes(dir_ / "b.idx", OldB());
    {
      TCommit c;
      OpenCommit(c);
      for (size_t i = 0; i < std::size(kOps); ++i) {
        const TOp& op = kOps[i];
        TEngineFile& f = std::strcmp(op.File, "a.dat") == 0 ? *c.A : *c.B;
        const TBytes data = Filled(op.Count, op.Seed);
        TFileSectionGuard guard(f);
        ASSERT_EQ(f.Seek(0, op.Offset), op.Offset);
        if (way[i] == 0 || op.Count == 0) {
          f.Write(op.Count > 0 ? data.data() : nullptr, static_cast<int32_t>(op.Count));
          continue;
        }
        if (way[i] == 2) {
          uint8_t* dropped = c.Journal->BeginWrite(f, 5000);
          std::memset(dropped, 0x5A, 5000);
          c.Journal->AbortWrite();
          EXPECT_EQ(f.Seek(1, 0), op.Offset);  // the position did not move
        }
        uint8_t* room = c.Journal->BeginWrite(f, static_cast<int32_t>(op.Count));
        std::memcpy(room, data.data(), data.size());
        c.Journal->FinishWrite();
        EXPECT_EQ(f.Seek(1, 0), op.Offset + static_cast<int64_t>(op.Count));
      }
      EXPECT_EQ(c.Journal->RecordCount(), kRecords);
      c.Journal->Seal();
    }
    const TBytes journal = ReadBytes(JournalPath());
    if (reference.empty())
      reference = journal;
    else
      EXPECT_EQ(journal, reference);
    EXPECT_EQ(RecoverJournal(Dir(), false), TJournalRecovery::Replayed);
    ExpectFiles(true);
  }
  EXPECT_FALSE(reference.empty());
}

using testing_support::RaisedCode;

// A record cannot be begun while another is open, nor the journal sealed over one, and a
// record begun empty is refused: each is the writer's fault, reported before anything is
// written.
TEST_F(JournalTest, RecordBuiltInPlaceIsOneAtATimeAndNeverEmpty) {
  TEngineFile file;
  file.FileName = dir_ / "a.dat";
  file.Open();
  TWriteJournal journal(Dir(), false);
  journal.Redirect(file);
  EXPECT_EQ(RaisedCode([&] { journal.BeginWrite(file, 0); }), TABRA_WRITEERR);
  journal.BeginWrite(file, 10);
  EXPECT_EQ(RaisedCode([&] { journal.BeginWrite(file, 10); }), TABRA_WRITEERR);
  const uint8_t byte = 1;
  EXPECT_EQ(RaisedCode([&] { journal.RecordWrite(file, &byte, 1); }), TABRA_WRITEERR);
  EXPECT_EQ(RaisedCode([&] { journal.Seal(); }), TABRA_WRITEERR);
  journal.AbortWrite();
  EXPECT_EQ(journal.RecordCount(), 0);
  journal.RecordWrite(file, &byte, 1);
  journal.Commit();
  TBytes expected = OldA();
  expected[0] = 1;
  EXPECT_EQ(ReadBytes(dir_ / "a.dat"), expected);
}

}  // namespace
}  // namespace tb
