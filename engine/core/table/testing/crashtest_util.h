// Test support for commits killed part-way: a committing child process ended by the journal's
// crash hook, the table files of tables "a" and "b" saved and put back byte for byte, and the
// sweep that kills a commit after each of its writes in turn and checks what survives.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/osfile.h"

namespace tb {
namespace coretest {

constexpr int kCrashExit = 222;    // the crash hook ended the committer
constexpr int kChildFailed = 250;  // the committer failed otherwise
inline const char* const kCrashTableFiles[] = {"a.dat", "a.idx", "b.dat", "b.idx"};

using TFiles = std::map<std::string, std::vector<uint8_t>>;

// The table files, with the data headers' time of last write (8 bytes at 63) blanked: the only
// bytes that depend on when a commit ran.
inline TFiles Snapshot(const std::string& dir) {
  TFiles files;
  for (const char* name : kCrashTableFiles) {
    std::vector<uint8_t> bytes = ReadBytes(dir + "/" + name);
    if (std::strstr(name, ".dat") != nullptr && bytes.size() >= 71)
      std::memset(bytes.data() + 63, 0, 8);
    files[name] = std::move(bytes);
  }
  return files;
}

inline void Restore(const std::string& dir, const TFiles& files) {
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

inline int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Commits the database's transaction, ended by the journal's crash hook after `crashAt` writes
// (0: never).
inline void CommitDyingAfter(TDataDirectory& db, int64_t crashAt) {
  JournalCrashHook.ExitCode = kCrashExit;
  JournalCrashHook.Points = 0;
  JournalCrashHook.Countdown = crashAt;
  db.Commit({.End = true});
}

// Forks a process with its own engine state that runs `work` (which ends in CommitDyingAfter).
// It exits with the number of crash points the commit passed, kCrashExit when the hook ended
// it, or kChildFailed.
inline pid_t StartCommitter(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = kChildFailed;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    work();
    code = static_cast<int>(std::min<int64_t>(JournalCrashHook.Points.load(), kChildFailed - 1));
  } catch (...) {
    code = kChildFailed;
  }
  _exit(code);
}

// Forks a process with its own engine state whose files may not grow past `limit` bytes (0: no
// limit; RLIMIT_FSIZE with SIGXFSZ ignored, so that a write past it fails as on a full disk).
// It exits with what `work` returns, or kChildFailed when `work` throws.
inline pid_t StartLimitedChild(rlim_t limit, const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = kChildFailed;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    if (limit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit bytes{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &bytes) != 0) _exit(kChildFailed);
    }
    code = work();
  } catch (...) {
    code = kChildFailed;
  }
  _exit(code);
}

inline int64_t EncodePair(const TPairState& pair) { return (pair.A.IdSum << 32) | pair.B.IdSum; }

// One sweep over a commit of `Points` writes: for a transaction over all tables and one
// restricted to a and b, with and without a reader waiting during the commit, the committer is
// killed after write k = 1..Points. The journal's header, each record, the trailer, then each
// record applied make the points: up to the trailer the journal is incomplete and dropped, from
// it on the commit is replayed. The reader sees both tables wholly before or wholly after; a
// later reader (Recover) finds them as before or as after, and the files byte for byte so.
struct TCrashSweep {
  std::string Dir;
  int Points = 0;
  TFiles Before, After;
  TPairState BeforePair, AfterPair;
  std::function<pid_t(bool restricted, int64_t crashAt)> StartCommitter;
  std::function<TPairState()> Recover;
  // Without a reader the killed commit leaves its journal behind.
  bool JournalLeftWithoutReader = false;
};

inline void SweepCommitCrashes(const TCrashSweep& s) {
  const int records = (s.Points - 2) / 2;
  ASSERT_EQ(s.Points, 2 * records + 2);
  for (const bool restricted : {false, true}) {
    for (const bool reader : {false, true}) {
      for (int k = 1; k <= s.Points; ++k) {
        SCOPED_TRACE(::testing::Message() << "restricted " << restricted << ", reader " << reader
                                          << ", dies after write " << k << " of " << s.Points);
        Restore(s.Dir, s.Before);
        const bool sealed = k >= records + 2;
        // Forked before this process opens anything.
        std::unique_ptr<TDbProcess> waiting;
        if (reader) {
          waiting = std::make_unique<TDbProcess>(s.Dir);
          ASSERT_EQ(waiting->Do("open"), 0);
        }
        const pid_t committer = s.StartCommitter(restricted, k);
        if (waiting) waiting->Send("pair a,b");
        ASSERT_EQ(ExitCodeOf(committer), kCrashExit);
        if (waiting) {
          const int64_t seen = waiting->Answer();
          EXPECT_TRUE(seen == EncodePair(s.BeforePair) || seen == EncodePair(s.AfterPair)) << seen;
          waiting.reset();
        } else if (s.JournalLeftWithoutReader) {
          EXPECT_TRUE(OSFileExists(JournalFileName(s.Dir)));
        }
        const TPairState recovered = s.Recover();
        EXPECT_EQ(recovered, sealed ? s.AfterPair : s.BeforePair);
        EXPECT_FALSE(OSFileExists(JournalFileName(s.Dir)));
        EXPECT_EQ(Snapshot(s.Dir), sealed ? s.After : s.Before);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace coretest
}  // namespace tb
