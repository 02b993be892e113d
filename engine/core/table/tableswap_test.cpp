// The swap journal as the next opener meets it: a journal left before the seal is rolled back
// (the work files go), a sealed one rolled forward from wherever its writer died, a journal
// held by a live swap refuses the open with 11013, and a journal that names anything outside
// its directory is never followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/tableswap.h"
#include "engine/core/table/testing/coretest_util.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::ReadState;
using coretest::TDbUser;

class TableSwapTest : public ::testing::Test {
protected:
  void SetUp() override {
    TDbUser user(Dir());
    CreateSampleTable(user.Db(), "t");
    CreateSampleTable(user.Db(), "w");
    for (int32_t id : {1, 2}) AppendRecord(user.Table("t"), id);
    for (int32_t id : {10, 20, 30}) AppendRecord(user.Table("w"), id);
  }
  std::string Dir() const { return dir_.Path() + "/"; }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(dir_.Path() + "/" + name);
  }
  int64_t IdSumOfT() {
    TDbUser user(Dir());
    return ReadState(user.Table("t")).IdSum;
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
};

TEST_F(TableSwapTest, UnsealedSwapIsRolledBackSealedOneRolledForward) {
  {
    TDbUser user(Dir());
    TTableSwap swap(user.Db(), "w", "t", true);
    EXPECT_TRUE(Exists("t.swj"));
    // A second swap of the same table, or an open of it, waits for this one.
    EXPECT_EQ(coretest::RaisedCode([&] { TTableSwap again(user.Db(), "w", "t", true); }),
              TABRA_OSEACCES);
    TDbUser other(Dir());
    EXPECT_EQ(coretest::RaisedCode([&] { other.Table("t"); }), TABRA_OSEACCES);
  }  // given up before the seal: the work table goes, the table stays
  EXPECT_FALSE(Exists("t.swj"));
  EXPECT_FALSE(Exists("w.dat"));
  EXPECT_EQ(IdSumOfT(), 3);

  TDbUser setup(Dir());
  CreateSampleTable(setup.Db(), "w");
  for (int32_t id : {10, 20, 30}) AppendRecord(setup.Table("w"), id);
  setup.CloseTable("w");
  TTableSwap swap(setup.Db(), "w", "t", true);
  swap.Seal();
  swap.Swap();
  EXPECT_FALSE(Exists("t.swj"));
  EXPECT_TRUE(Exists("t.dbk"));
  EXPECT_EQ(IdSumOfT(), 60);
}

TEST_F(TableSwapTest, JournalNamingFilesElsewhereIsNeverFollowed) {
  // A sealed journal whose work table lies outside the directory.
  const std::string victim = dir_.Path() + "/outside";
  std::filesystem::create_directories(victim);
  std::ofstream(victim + "/x.dat") << "keep me";
  {
    std::string image("TBSWAP\x01\x00", 8);
    image += '\x01';  // sealed
    image += '\x00';
    const std::string work = "../outside/x", target = "t";
    image += static_cast<char>(work.size());
    image += '\x00';
    image += work;
    image += static_cast<char>(target.size());
    image += '\x00';
    image += target;
    image += std::string(16, '\x00');
    std::ofstream(dir_.Path() + "/t.swj", std::ios::binary) << image;
  }
  // Taken for an incomplete journal: dropped, nothing it names touched.
  EXPECT_EQ(IdSumOfT(), 3);
  EXPECT_FALSE(Exists("t.swj"));
  EXPECT_TRUE(std::filesystem::exists(victim + "/x.dat"));
}

}  // namespace
}  // namespace tb
