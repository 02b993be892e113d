/*
 * Lets four processes add to one counter at the same time and checks that no addition is lost. The
 * test makes a one-row table and forks the workers, each of which restarts the engine and opens
 * its own session. A worker adds 1 in each of 1,000 transactions, so 4 x 1000 must end as 4000
 * once the parent has waited for all four.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include "engine/sql/testing/sqlexec_testutil.h"
namespace tb {
namespace {
class ZzDebug : public sqlexectest::TSqlTest {};
pid_t Worker(const std::string& dir) {
  pid_t pid = fork(); if (pid) return pid;
  int code = 1; int retries = 0;
  try {
    TDataEngine& engine = GetDataEngine();
    engine.Stop();  // the parent's open files are not this process's to share
    engine.Start(engine.LockFileName);
    engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount = engine.TableTransLockRetryCount = 60000;
    auto* session = static_cast<TDataSession*>(engine.AddSession(std::make_unique<TDataSession>(engine)));
    TDataDirectory* db = session->OpenDatabase("Data", dir, false, false, false);
    TDataCursor c(*db); c.SetTableName("counter"); c.FieldNumberMode = true; c.Open();
    std::vector<uint8_t> rec(size_t(c.GetRecordSize()));
    // An engine error rolls the transaction back, and the --i cancels the loop's step, so the same
    // round runs again.
    for (int i = 0; i < 1000; ++i) {
      db->StartTransaction(false);
      try {
        c.SetToBegin(); if (c.GetNextRecord(rec.data()) != 0) throw std::runtime_error("none");
        c.GetCurrentRecord(rec.data(), true);
        int32_t n = 0; bool isNull = false; c.GetField(2, rec.data(), isNull, &n); ++n;
        c.SetField(2, rec.data(), false, false, &n);
        c.ModifyRecord(rec.data(), {.UnlockAfter = true});
      } catch (const ETabraEngineError& e) { db->Rollback(); ++retries; --i; continue; }
      db->Commit({.End = true});
    }
    code = 0;
  } catch (const std::exception& e) { fprintf(stderr, "w %s\n", e.what()); }
  fprintf(stderr, "retries %d\n", retries);
  // Ends the child at once, so it neither returns into the test nor runs the exit handlers
  // inherited from the parent.
  _exit(code);
}
TEST_F(ZzDebug, PlainCursors) {
  MakeTable("counter", "id INTEGER PK, n INTEGER", {"1|0"});
  std::vector<pid_t> w; for (int i = 0; i < 4; ++i) w.push_back(Worker(Dir() + "/"));
  for (pid_t p : w) { int st; waitpid(p, &st, 0); }
  TDataCursor cursor(Db()); cursor.SetTableName("counter"); cursor.FieldNumberMode = true; cursor.Open();
  EXPECT_EQ(sqlexectest::CursorRows(cursor), sqlexectest::Lines({"1|4000"}));
}
}
}
