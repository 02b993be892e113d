// Names of scratch tables whose files start in memory: taken without scanning the directory,
// yet never the name of a file on disk, and such a table leaves every file on disk as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using coretest::SampleFields;
using coretest::TDbUser;
using coretest::TStartedEngine;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchNameTest : public ::testing::Test {
protected:
  std::string Prefix() const { return TDataEngine::ThreadIdDigits(GetThreadIdValue()); }
  std::string OnDisk(const std::string& name) const { return dir_.Path() + "/" + name; }
  void Leave(const std::string& name, const std::string& bytes) {
    std::ofstream(OnDisk(name), std::ios::binary) << bytes;
  }
  // A scratch result table as a query makes it: created in memory first, released, deleted.
  TDataTable* CreateScratch(const std::string& name) {
    TTableCreateSettings settings;
    settings.Fields = fields_;
    settings.NoSync = true;
    settings.MemoryFirst = true;
    return user_.Db().CreateTable(name, std::string(), settings);
  }

  TStartedEngine engine_{50};
  TTestTempDir dir_;
  TDbUser user_{dir_.Path() + "/"};
  std::vector<TFieldDefinition> fields_ = SampleFields();
};

TEST_F(ScratchNameTest, InMemoryScratchNamesSkipFilesOnDiskAndTablesOfThisProcess) {
  ASSERT_GT(GetSpillLimit(), 0);
  TDataDirectory& db = user_.Db();
  const std::string p = Prefix();
  // Left by a process that died: a data file, and the index file of another name.
  Leave(p + "0.dat", "left data");
  Leave(p + "1.idx", "left index");
  const std::string first = db.GetTempTableName(true);
  EXPECT_EQ(first, p + "1.dat");
  TDataTable* table = CreateScratch(first);
  // Nothing of it reached the disk under its name.
  EXPECT_FALSE(fs::exists(OnDisk(first)));
  // While it lives its name is taken, with or without a look at the disk.
  EXPECT_EQ(db.GetTempTableName(true), p + "2.dat");
  EXPECT_EQ(db.GetTempTableName(false), p + "2.dat");
  db.ReleaseTable(table);
  db.DeleteTable(first, true);
  EXPECT_EQ(ReadAll(OnDisk(p + "0.dat")), "left data");
  EXPECT_EQ(ReadAll(OnDisk(p + "1.idx")), "left index");
  EXPECT_FALSE(fs::exists(OnDisk(p + "1.blb")));
  EXPECT_EQ(db.GetTempTableName(true), p + "1.dat");
}

// Only the files of an in-memory scratch table count as this process's own: a table on disk
// that this process has open is still checked for another process's restructure.
TEST_F(ScratchNameTest, OnlyScratchFilesInMemoryAreKeptInProcess) {
  TDataDirectory& db = user_.Db();
  TDataEngine& engine = GetDataEngine();
  coretest::CreateSampleTable(db, "t");
  TDataTable* open = db.OpenTable("t", std::string(), {});
  EXPECT_FALSE(engine.FileKeptInProcess(OnDisk("t.dat")));
  const std::string name = db.GetTempTableName(true);
  TDataTable* scratch = CreateScratch(name);
  EXPECT_TRUE(engine.FileKeptInProcess(OnDisk(name)));
  db.ReleaseTable(scratch);
  db.DeleteTable(name, true);
  EXPECT_FALSE(engine.FileKeptInProcess(OnDisk(name)));
  db.ReleaseTable(open);
  EXPECT_FALSE(engine.FileKeptInProcess(OnDisk("t.dat")));
}

// A table that will have named files on disk still has its name checked there, in any case of
// the letters.
TEST_F(ScratchNameTest, NamesForFilesOnDiskStillSkipOtherSpellings) {
  const std::string p = Prefix();
  Leave(p + "0.DAT", "upper");
  EXPECT_EQ(user_.Db().GetTempTableName(false), p + "1.dat");
  const int64_t saved = GetSpillLimit();
  SetSpillLimit(0);
  EXPECT_EQ(user_.Db().GetTempTableName(true), p + "1.dat");
  SetSpillLimit(saved);
}

std::atomic<int> fileSyncs{0};

void CountFileSyncs(TOSFileEvent kind, TOSHandle /*handle*/, const std::string& /*path*/) {
  if (kind == TOSFileEvent::Sync) ++fileSyncs;
}

TEST_F(ScratchNameTest, AScratchTableOnDiskIsNeverSyncedADurableOneIs) {
  for (const bool scratch : {true, false}) {
    SCOPED_TRACE(scratch ? "scratch" : "durable");
    TTableCreateSettings settings;
    settings.Fields = fields_;
    settings.NoSync = scratch;
    const std::string name = scratch ? "scratchsync" : "durablesync";
    TDataTable* table = user_.Db().CreateTable(name, std::string(), settings);
    fileSyncs = 0;
    SetOSFileObserver(CountFileSyncs);
    for (int32_t id = 1; id <= 3; ++id) coretest::AppendRecord(*table, id);
    table->FlushBuffers({.ForceDataHeader = true, .ForceDiskFlush = true, .ForceIndexHeader = true});
    table->FlushFiles();
    SetOSFileObserver(nullptr);
    if (scratch) {
      EXPECT_EQ(fileSyncs, 0);
    } else {
      EXPECT_GT(fileSyncs, 0);
    }
    user_.Db().ReleaseTable(table);
    user_.Db().DeleteTable(name, scratch);
  }
}

}  // namespace
}  // namespace tb
