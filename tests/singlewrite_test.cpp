// Single-row writes outside a transaction (SQL INSERT ... VALUES, a cursor's append, edit and
// delete) are all-or-nothing: a writer process killed at any point of its writes, or stopped by
// a full disk, leaves a table that verifies, whose header count, index walks and COUNT(*) agree,
// and that holds every write the writer acknowledged. After a full disk, the same session's next
// write succeeds once there is room.
//
// The table: "t" with an auto-increment primary key, a unique index on a VARCHAR and a
// non-unique one on an integer (recordtest's sample table), ten rows to start with. The writer
// is a forked child with its own engine state; it appends a line to an acknowledgement file
// after each write returns. Kills come from the journal's crash hook (the writer dies right
// after a chosen journal or table write of one of its commits) and from SIGKILL once the writer
// has acknowledged a chosen number of writes; the choices vary with the seed
// (TB_SINGLEWRITE_SEED, else a fixed one), never with time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace recordtest;

constexpr int kSeedRows = 10;
using mainttest::kChildFailed;
using mainttest::StartDying;
using mainttest::kCrashExit;

uint32_t Seed() {
  const char* text = std::getenv("TB_SINGLEWRITE_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 154u;
}

// The kinds of write the writer mixes.
enum class TWrite { SqlInsert, Append, Edit, Delete };

// What the writer acknowledged: the codes of the rows it added and their Qty after its last
// acknowledged edit; the codes it deleted. And the write it had begun and not acknowledged when
// it died (Op 0: none), which may have happened or not.
struct TAcked {
  std::map<std::string, int32_t> Rows;
  std::vector<std::string> Deleted;
  char PendingOp = 0;
  std::string PendingCode;
  int32_t PendingQty = 0;
};

// Lines "I|E|D code qty" (done) and "PI|PE|PD code qty" (begun).
TAcked ReadAcks(const std::string& file) {
  TAcked acked;
  std::ifstream in(file);
  std::string op, code;
  int32_t qty = 0;
  while (in >> op >> code >> qty) {
    if (op[0] == 'P') {
      acked.PendingOp = op[1];
      acked.PendingCode = code;
      acked.PendingQty = qty;
      continue;
    }
    acked.PendingOp = 0;
    if (op == "D") {
      acked.Rows.erase(code);
      acked.Deleted.push_back(code);
    } else {
      acked.Rows[code] = qty;
    }
  }
  return acked;
}

// Runs one SQL statement in the database.
void Sql(TDirectoryStatementDatabase& statements, const std::string& sql) {
  TQueryStatement statement(&statements);
  statement.SetTableResolver(&statements);
  statement.Prepare(sql);
  statement.Execute();
}

// The writer: `count` writes of the kinds `mix` names, chosen by `seed`, each announced by a
// line "PI|PE|PD code qty" before it begins and acknowledged by "I|E|D code qty" once it
// returned, written to `ackFile` (write(2): the lines survive the process's death). Edits and
// deletes take rows this writer appended by cursor or the first rows (their slots are known). `beforeWrite` runs before each write (0-based number) and
// stops the writer when it answers False; `refused`, when given, is told of a write that
// raised an engine error, and the writer goes on (else the error ends it).
struct TWriterHooks {
  std::function<bool(int)> BeforeWrite;
  std::function<void(const ETabraEngineError&)> Refused;
};

void Writer(const std::string& dir, const std::string& ackFile, uint32_t seed, int count,
            const std::vector<TWrite>& mix, const TWriterHooks& hooks = {}) {
  const int ack = ::open(ackFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (ack < 0) throw std::runtime_error("ack file");
  auto acknowledge = [&](const std::string& op, const std::string& code, int32_t qty) {
    const std::string line = op + " " + code + " " + std::to_string(qty) + "\n";
    if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("ack write");
  };
  coretest::TDbUser user(dir);
  TDirectoryStatementDatabase statements(user.Db());
  std::unique_ptr<TDataCursor> cursor = OpenCursor(user.Db(), "t");
  std::mt19937 random(seed);
  // Slots known to hold live rows, with their codes.
  std::vector<std::pair<int32_t, std::string>> known;
  for (int i = 1; i <= kSeedRows; ++i) known.emplace_back(i, "s" + std::to_string(i));
  for (int i = 0; i < count; ++i) {
    if (hooks.BeforeWrite && !hooks.BeforeWrite(i)) break;
    TWrite kind = mix[random() % mix.size()];
    if ((kind == TWrite::Edit || kind == TWrite::Delete) && known.size() < 3)
      kind = TWrite::Append;
    const std::string code = "w" + std::to_string(seed % 1000) + "_" + std::to_string(i);
    const int32_t qty = static_cast<int32_t>(random() % 50);
    try {
    switch (kind) {
      case TWrite::SqlInsert:
        acknowledge("PI", code, qty);
        Sql(statements, "INSERT INTO t (Code, Qty, Name) VALUES ('" + code + "', " +
                            std::to_string(qty) + ", 'sql')");
        acknowledge("I", code, qty);
        break;
      case TWrite::Append:
        acknowledge("PI", code, qty);
        known.emplace_back(AppendItem(*cursor, code, qty, "cursor"), code);
        acknowledge("I", code, qty);
        break;
      case TWrite::Edit: {
        const auto& [slot, edited] = known[random() % known.size()];
        cursor->ReadPhysicalRecord(slot);
        TRecordImage r(*cursor);
        r.LoadCurrent();
        cursor->GetCurrentRecord(r.Data(), true);  // the pessimistic edit's lock
        r.SetInt(kQty, qty + 100);
        acknowledge("PE", edited, qty + 100);
        cursor->ModifyRecord(r.Data(), {.UnlockAfter = true});
        acknowledge("E", edited, qty + 100);
        break;
      }
      case TWrite::Delete: {
        const size_t at = random() % known.size();
        cursor->ReadPhysicalRecord(known[at].first);
        TRecordImage r(*cursor);
        r.LoadCurrent();
        acknowledge("PD", known[at].second, 0);
        cursor->DeleteRecord(r.Data(), false);
        acknowledge("D", known[at].second, 0);
        known.erase(known.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
    }
    } catch (const ETabraEngineError& e) {
      if (!hooks.Refused) throw;
      hooks.Refused(e);
    }
  }
  ::close(ack);
}

// The exit code, or 128 + the signal that ended the process.
// A child forked while another thread of this process held a lock of the sanitizer's allocator
// can hang at its first new thread. Such a child is no result: after a bound far above any
// writer's life it is killed, and the iteration counts as one more kill at an arbitrary point.
constexpr int kHungChild = -2;

int WaitFor(pid_t pid) {
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; (done = waitpid(pid, &status, WNOHANG)) == 0 && waited < 12000; ++waited)
    usleep(10000);
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return kHungChild;
  }
  if (done != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleWriteTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(Db());
    coretest::TDbUser user(Db());
    CreateItemsTable(user.Db(), "t");
    std::unique_ptr<TDataCursor> cursor = OpenCursor(user.Db(), "t");
    for (int i = 1; i <= kSeedRows; ++i) AppendItem(*cursor, "s" + std::to_string(i), i);
  }
  std::string Db() const { return dir_.Path() + "/db"; }
  std::string AckFile() const { return dir_.Path() + "/acks"; }

  // Opens the table in a fresh session of this process (which has never held it open while
  // the writer ran) and checks it: it verifies, the header, every index walk and COUNT(*)
  // agree, every acknowledged row is there with its acknowledged Qty (a row whose later edit
  // was not acknowledged may have either value only when that edit is the one that was cut),
  // and no acknowledged delete came back. Returns the number of rows.
  int32_t CheckTable(const TAcked& acked) {
    coretest::TDbUser user(Db());
    std::unique_ptr<TDataCursor> cursor = OpenCursor(user.Db(), "t");
    EXPECT_EQ(VerifyTable(*cursor), "");
    const int32_t header = cursor->GetTableRecordCount();
    std::map<std::string, int32_t> byPrimary;
    for (int32_t index = 0; index <= 2; ++index) {
      cursor->SelectIndex(index);
      cursor->PositionBeforeFirst();
      TRecordImage r(*cursor);
      int32_t walked = 0;
      while (cursor->GetNextRecord(r.Data()) == TABRA_NONE) {
        ++walked;
        if (index == 0) byPrimary[r.Text(kCode)] = r.Int(kQty);
      }
      EXPECT_EQ(walked, header) << "index " << index;
    }
    cursor.reset();
    TDirectoryStatementDatabase statements(user.Db());
    TQueryStatement count(&statements);
    count.SetTableResolver(&statements);
    count.Prepare("SELECT COUNT(*) FROM t");
    EXPECT_EQ(sqlexectest::CursorRows(*count.Execute()),
              sqlexectest::TLines{std::to_string(header)});
    for (const auto& [code, qty] : acked.Rows) {
      // The write begun and not acknowledged may have gone through.
      const bool pending = acked.PendingCode == code;
      const auto found = byPrimary.find(code);
      if (found == byPrimary.end()) {
        if (!(pending && acked.PendingOp == 'D'))
          ADD_FAILURE() << "acknowledged row " << code << " is missing";
        continue;
      }
      if (found->second != qty && !(pending && acked.PendingOp == 'E' &&
                                    found->second == acked.PendingQty))
        ADD_FAILURE() << code << " has Qty " << found->second << ", acknowledged " << qty;
    }
    for (const std::string& code : acked.Deleted)
      EXPECT_EQ(byPrimary.count(code), 0u) << "deleted row " << code << " came back";
    return header;
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
};

// The write's own transaction keeps the record locks as they were meant to be: a pessimistic
// edit's lock, taken before the write, stays with the edit when the post keeps it and goes when
// the post lets it go; the lock an append or a delete takes for itself goes with the write.
TEST_F(SingleWriteTest, RecordLocksOutliveTheWriteOnlyWhenTheEditKeepsThem) {
  coretest::TDbUser user(Db());
  std::unique_ptr<TDataCursor> cursor = OpenCursor(user.Db(), "t");
  TDataTable& table = *cursor->Table();
  auto edit = [&](int32_t slot, int32_t qty, bool unlockAfter) {
    cursor->ReadPhysicalRecord(slot);
    TRecordImage r(*cursor);
    r.LoadCurrent();
    ASSERT_EQ(cursor->GetCurrentRecord(r.Data(), true), 0);
    ASSERT_TRUE(table.IsRecordLocked(slot));
    r.SetInt(kQty, qty);
    cursor->ModifyRecord(r.Data(), {.UnlockAfter = unlockAfter});
  };
  edit(2, 102, false);
  EXPECT_TRUE(table.IsRecordLocked(2));
  EXPECT_FALSE(table.InTransaction());
  cursor->UnlockRecord(2);
  edit(3, 103, true);
  EXPECT_FALSE(table.IsRecordLocked(3));
  EXPECT_FALSE(table.IsRecordLockRetained(3));
  const int32_t slot = AppendItem(*cursor, "fresh", 7);
  EXPECT_FALSE(table.IsRecordLocked(slot));
  EXPECT_FALSE(table.IsRecordLockRetained(slot));
  cursor->ReadPhysicalRecord(4);
  TRecordImage gone(*cursor);
  gone.LoadCurrent();
  cursor->DeleteRecord(gone.Data(), false);
  EXPECT_FALSE(table.IsRecordLocked(4));
  EXPECT_FALSE(table.IsRecordLockRetained(4));
  EXPECT_EQ(table.LockedRecordNumbers(), std::vector<int32_t>{});
  EXPECT_EQ(VerifyTable(*cursor), "");
}

const std::vector<TWrite> kAllWrites = {TWrite::SqlInsert, TWrite::Append, TWrite::Append,
                                        TWrite::Edit, TWrite::Delete};

// The crash hook ends the writer right after one of its commits' writes (a journal record, the
// trailer, or a table write of the apply), chosen by the seed over the first writes.
TEST_F(SingleWriteTest, AWriterKilledInsideAWriteLeavesTheTableWhole) {
  std::mt19937 random(Seed());
  const std::filesystem::path saved = dir_.Path() + "/saved";
  std::filesystem::copy(Db(), saved, std::filesystem::copy_options::recursive);
  for (int kill = 0; kill < 8; ++kill) {
    std::filesystem::remove_all(Db());
    std::filesystem::copy(saved, Db(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(AckFile());
    const uint32_t seed = static_cast<uint32_t>(random());
    const int64_t crashAt = 1 + static_cast<int64_t>(random() % 300);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", dies after point " << crashAt);
    const pid_t writer =
        StartDying(crashAt, [&] { Writer(Db(), AckFile(), seed, 200, kAllWrites); });
    const int exit = WaitFor(writer);
    if (exit != kHungChild) ASSERT_EQ(exit, kCrashExit);
    const TAcked acked = ReadAcks(AckFile());
    CheckTable(acked);
    if (HasFailure()) return;
  }
}

// SIGKILL once the writer acknowledged a chosen number of writes: the kill lands wherever the
// writer is then, inside a write or between two.
TEST_F(SingleWriteTest, AWriterSigkilledAtAnyMomentLeavesTheTableWhole) {
  std::mt19937 random(Seed() + 1);
  const std::filesystem::path saved = dir_.Path() + "/saved";
  std::filesystem::copy(Db(), saved, std::filesystem::copy_options::recursive);
  for (int kill = 0; kill < 8; ++kill) {
    const uint32_t seed = static_cast<uint32_t>(random());
    const int after = 1 + static_cast<int>(random() % 25);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", killed after ack " << after);
    std::filesystem::remove_all(Db());
    std::filesystem::copy(saved, Db(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(AckFile());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t writer = StartDying(0, [&] {
      ::close(pipeFds[0]);
      Writer(Db(), AckFile(), seed, 100000, kAllWrites, {.BeforeWrite = [&](int i) {
               const char byte = 1;
               if (i > 0 && ::write(pipeFds[1], &byte, 1) != 1) throw std::runtime_error("pipe");
               return true;
             }});
    });
    ::close(pipeFds[1]);
    char byte = 0;
    for (int i = 0; i < after; ++i) ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
    ::kill(writer, SIGKILL);
    ::close(pipeFds[0]);
    EXPECT_EQ(WaitFor(writer), 128 + SIGKILL);
    const TAcked acked = ReadAcks(AckFile());
    EXPECT_GE(acked.Rows.size() + acked.Deleted.size(), 1u);
    CheckTable(acked);
    if (HasFailure()) return;
  }
}

// A full disk: the writer's files may not grow past a limit (RLIMIT_FSIZE, SIGXFSZ ignored: a
// write past it fails as on a full disk). It writes until one is refused, which must be the
// write error, and then either ends at once (a process that goes after the error, writing
// nothing more: what it left is what a fresh process finds) or, with the limit lifted, writes
// three more rows in the same session and cursor. The table afterwards holds every write
// acknowledged and verifies.
TEST_F(SingleWriteTest, AFullDiskRefusesTheWriteAndTheNextOneSucceeds) {
  const auto sizeOf = [&](const char* name) {
    return static_cast<rlim_t>(std::filesystem::file_size(Db() + "/" + name));
  };
  const std::filesystem::path saved = dir_.Path() + "/saved";
  std::filesystem::copy(Db(), saved, std::filesystem::copy_options::recursive);
  for (const TWrite kind : {TWrite::SqlInsert, TWrite::Append}) {
    for (const rlim_t room : {rlim_t{0}, rlim_t{3000}}) {
      for (const bool goOn : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (kind == TWrite::SqlInsert ? "SQL" : "cursor")
                                          << ", room " << room << (goOn ? ", goes on" : ""));
        std::filesystem::remove_all(Db());
        std::filesystem::copy(saved, Db(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(AckFile());
        const std::string result = dir_.Path() + "/result";
        // The index file is the first to reach the limit: the data file, written first, has
        // room for the row that the index cannot take.
        const rlim_t limit = sizeOf("t.idx") + room;
        const pid_t writer = StartDying(0, [&] {
          std::ofstream out(result, std::ios::trunc);
          signal(SIGXFSZ, SIG_IGN);
          rlimit unlimited{};
          getrlimit(RLIMIT_FSIZE, &unlimited);
          rlimit limited = unlimited;
          limited.rlim_cur = limit;
          if (setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit");
          int current = 0;
          int refusedAt = -1;
          Writer(Db(), AckFile(), 7, 2000, {kind},
                 {.BeforeWrite =
                      [&](int i) {
                        current = i;
                        return refusedAt < 0 || i <= refusedAt + 3;
                      },
                  .Refused =
                      [&](const ETabraEngineError& e) {
                        if (refusedAt >= 0) throw e;  // refused with room again
                        out << e.ErrorCode() << "\n" << e.what() << "\n";
                        out.flush();
                        if (!goOn) _exit(0);  // nothing closed, nothing written after
                        refusedAt = current;
                        if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0)
                          throw std::runtime_error("setrlimit");
                      }});
          if (refusedAt < 0) out << "never refused\n";
        });
        const int exit = WaitFor(writer);
        if (exit == kHungChild) continue;
        ASSERT_LT(exit, kChildFailed);
        std::ifstream in(result);
        std::string code, text;
        std::getline(in, code);
        std::getline(in, text);
        EXPECT_EQ(code, std::to_string(TABRA_WRITEERR)) << text;
        EXPECT_TRUE(text.find("full") != std::string::npos ||
                    text.find("limit") != std::string::npos)
            << text;
        const TAcked acked = ReadAcks(AckFile());
        CheckTable(acked);
        if (goOn) EXPECT_GE(acked.Rows.size(), 3u);  // the three rows after the refusal
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace tb
