// The order of the writes and syncs of a commit, as the OS layer sees them, for each way of
// making the files durable: the journal (its bytes and its name) is on disk before any table
// file is touched, every table file the commit wrote is durable before the journal is
// removed, the removal is synced before the commit returns, and nothing else is synced.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::TDbUser;
using coretest::TStartedEngine;

struct TEvent {
  TOSFileEvent Kind;
  std::string Path;  // the file (or directory) it concerns
};

std::mutex eventsMutex;
std::vector<TEvent> events;  // guarded by eventsMutex

std::string PathOfHandle(TOSHandle handle) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void Record(TOSFileEvent kind, TOSHandle handle, const std::string& path) {
  const std::lock_guard<std::mutex> guard(eventsMutex);
  events.push_back({kind, path.empty() ? PathOfHandle(handle) : path});
}

bool IsSync(TOSFileEvent kind) {
  return kind == TOSFileEvent::Sync || kind == TOSFileEvent::SyncDirectory ||
         kind == TOSFileEvent::SyncFileSystem;
}

class CommitOrderTest : public ::testing::TestWithParam<TCommitSync> {
protected:
  void SetUp() override {
    GetDataEngine().CommitSync = GetParam();
    dir_ = std::filesystem::canonical(tmp_.Path()).string();
    TDbUser setup(dir_);
    CreateSampleTable(setup.Db(), "a");
    CreateSampleTable(setup.Db(), "b");
  }
  void TearDown() override {
    SetOSFileObserver(nullptr);
    GetDataEngine().CommitSync = TCommitSync::PerFile;
  }
  // The events of one commit over both tables (two records each, their index headers too).
  std::vector<TEvent> Commit() {
    TDbUser user(dir_);
    user.Table("a");
    user.Table("b");
    user.Db().StartTransaction(false);
    for (int32_t id : {1, 2}) {
      AppendRecord(user.Table("a"), id);
      AppendRecord(user.Table("b"), id * 10);
    }
    user.Table("a").FlushBuffers({.ForceIndexHeader = true});
    user.Table("b").FlushBuffers({.ForceIndexHeader = true});
    {
      const std::lock_guard<std::mutex> guard(eventsMutex);
      events.clear();
    }
    SetOSFileObserver(&Record);
    user.Db().Commit({.End = true});
    SetOSFileObserver(nullptr);
    const std::lock_guard<std::mutex> guard(eventsMutex);
    return events;
  }

  TStartedEngine engine_;
  TTestTempDir tmp_;
  std::string dir_;
};

TEST_P(CommitOrderTest, TheJournalIsDurableBeforeTheTablesAndTheTablesBeforeItGoes) {
  const std::vector<TEvent> seen = Commit();
  const std::string journal = dir_ + "/tabra.jnl";
  const bool fileSystem = GetParam() == TCommitSync::FileSystem;
  auto find = [&](size_t from, auto&& match) {
    for (size_t i = from; i < seen.size(); ++i)
      if (match(seen[i])) return i;
    return seen.size();
  };
  auto isTable = [&](const TEvent& e) {
    return e.Path.rfind(dir_ + "/", 0) == 0 &&
           (e.Path.ends_with(".dat") || e.Path.ends_with(".idx") || e.Path.ends_with(".blb"));
  };
  auto changesTable = [&](const TEvent& e) {
    return isTable(e) && (e.Kind == TOSFileEvent::Write || e.Kind == TOSFileEvent::Truncate ||
                          e.Kind == TOSFileEvent::Reserve);
  };

  const size_t created = find(0, [&](const TEvent& e) { return e.Kind == TOSFileEvent::Create; });
  ASSERT_LT(created, seen.size());
  EXPECT_EQ(seen[created].Path, journal);
  size_t lastJournalWrite = created;
  for (size_t i = created; i < seen.size(); ++i)
    if (seen[i].Kind == TOSFileEvent::Write && seen[i].Path == journal) lastJournalWrite = i;
  const size_t firstTable = find(0, changesTable);
  ASSERT_LT(firstTable, seen.size());
  ASSERT_GT(firstTable, lastJournalWrite);

  // The commit point: the journal's bytes and its directory entry, before any table changes.
  const auto syncedBetween = [&](size_t from, size_t to, TOSFileEvent kind,
                                 const std::string& path) {
    for (size_t i = from; i < to; ++i)
      if (seen[i].Kind == kind && (path.empty() || seen[i].Path == path)) return true;
    return false;
  };
  if (fileSystem) {
    EXPECT_TRUE(syncedBetween(lastJournalWrite, firstTable, TOSFileEvent::SyncFileSystem, ""));
  } else {
    EXPECT_TRUE(syncedBetween(lastJournalWrite, firstTable, TOSFileEvent::Sync, journal));
    EXPECT_TRUE(syncedBetween(lastJournalWrite, firstTable, TOSFileEvent::SyncDirectory, dir_));
  }
  // Nothing was synced before the journal was complete: no directory sync at its creation.
  for (size_t i = 0; i <= lastJournalWrite; ++i) EXPECT_FALSE(IsSync(seen[i].Kind)) << i;

  // Every table file written is durable before the journal is removed.
  const size_t removed = find(firstTable, [&](const TEvent& e) {
    return e.Kind == TOSFileEvent::Delete && e.Path == journal;
  });
  ASSERT_LT(removed, seen.size());
  std::vector<std::string> written;
  size_t lastTable = firstTable;
  for (size_t i = firstTable; i < removed; ++i) {
    if (!changesTable(seen[i])) continue;
    lastTable = i;
    if (std::find(written.begin(), written.end(), seen[i].Path) == written.end())
      written.push_back(seen[i].Path);
  }
  EXPECT_EQ(find(removed, changesTable), seen.size()) << "a table written after the removal";
  EXPECT_GE(written.size(), 4u);
  if (fileSystem) {
    EXPECT_TRUE(syncedBetween(lastTable, removed, TOSFileEvent::SyncFileSystem, ""));
  } else {
    for (const std::string& file : written) {
      size_t lastWrite = firstTable;
      for (size_t i = firstTable; i < removed; ++i)
        if (changesTable(seen[i]) && seen[i].Path == file) lastWrite = i;
      EXPECT_TRUE(syncedBetween(lastWrite, removed, TOSFileEvent::Sync, file)) << file;
    }
  }
  // The removal reaches the disk before the commit returns: a journal that came back after a
  // power loss would replay over whatever another process writes next.
  EXPECT_TRUE(syncedBetween(removed, seen.size(), TOSFileEvent::SyncDirectory, dir_));

  // The syncs, and no others: the journal, its directory entry, the tables, the removal.
  const auto syncs = static_cast<size_t>(
      std::count_if(seen.begin(), seen.end(), [](const TEvent& e) { return IsSync(e.Kind); }));
  EXPECT_EQ(syncs, fileSystem ? 3u : written.size() + 3u);
}

INSTANTIATE_TEST_SUITE_P(Modes, CommitOrderTest,
                         ::testing::Values(TCommitSync::PerFile, TCommitSync::FileSystem),
                         [](const auto& info) {
                           return info.param == TCommitSync::PerFile ? "PerFile" : "FileSystem";
                         });

}  // namespace
}  // namespace tb
