// Record blocks on a local cursor, as the server runs them: short tables end the block with
// 8706 (8705 going backward), blocks hand records back in table order with their bookmarks, and
// consecutive blocks continue where the last one stopped.
#include "server/recordblocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/storage/base/engerror.h"
#include "platform/os/testtempdir.h"
#include "server/dataserver.h"

namespace tb {
namespace {

// Gives each test a fresh table of four records whose names run against their Ids, so that
// physical order (1, 2, 3, 4) and name order (4, 3, 2, 1) cannot be mistaken for each other.
class RecordBlocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    db_.SetDatabaseName("Blocks");
    db_.SetDirectory(dir_.Path());
    db_.Open();
    dsctest::CreateItemsTable(*EngineDirectoryOf(db_), "items");
    TTabraQuery q;
    q.SetDatabaseName("Blocks");
    q.SetSQLText(
        "insert into items (Id, Name) values (1, 'd');insert into items (Id, Name) values (2, "
        "'c');insert into items (Id, Name) values (3, 'b');insert into items (Id, Name) values "
        "(4, 'a')");
    q.ExecSQL();
    cursor_ = std::make_unique<TDataCursor>(*EngineDirectoryOf(db_));
    cursor_->SetTableName("items");
    cursor_->Open();
  }
  void TearDown() override {
    // The cursor was built on the database's directory, so it goes before the database closes.
    cursor_.reset();
    db_.Close();
    DefaultEngine().SetActive(false);
  }
  // The Id of each record of the block.
  std::vector<int32_t> Ids(const TRecordBlock& block) const {
    std::vector<int32_t> ids;
    const size_t size = RecordBytes(*cursor_);
    const uint16_t offset = cursor_->GetTableFieldDefByPosition(dsctest::F_ID)->Offset;
    for (int32_t i = 0; i < block.Count; ++i) {
      int32_t id;
      // The value starts one byte into the field, after its null flag, and is copied out because
      // it may be unaligned.
      std::memcpy(&id, &block.Records[size_t(i) * size + offset + 1], 4);
      ids.push_back(id);
    }
    return ids;
  }

  // Members are destroyed in reverse order, so the directory object outlives the database and the
  // cursor that use it.
  TTestTempDir dir_;
  TTabraDatabase db_;
  std::unique_ptr<TDataCursor> cursor_;
};

// The fifth pass of the loop meets the end, which sets the status but leaves the four records
// already read in place. The array sizes show that the room reserved for ten does not count as
// content.
TEST_F(RecordBlocksTest, ABlockOfTenFromFourRecordsGivesFourAndTheEnd) {
  TRecordBlock block;
  EXPECT_EQ(ReadFirstRecordBlock(*cursor_, 10, block), TABRA_EOF);
  EXPECT_EQ(block.Count, 4);
  EXPECT_EQ(Ids(block), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(block.Records.size(), 4 * RecordBytes(*cursor_));
  EXPECT_EQ(block.Bookmarks.size(), 4 * BookmarkBytes(*cursor_));
}

TEST_F(RecordBlocksTest, BlocksContinueWhereTheLastStoppedInEitherDirection) {
  cursor_->SetIndexName("ByName");
  TRecordBlock block;
  // The status is 0 although one record remains: the loop stops at the third without looking
  // further.
  EXPECT_EQ(ReadFirstRecordBlock(*cursor_, 3, block), 0);
  EXPECT_EQ(Ids(block), (std::vector<int32_t>{4, 3, 2}));
  // The cursor still stands on Id 2, so the next move reaches Id 1 and the one after it the end.
  EXPECT_EQ(ReadNextRecordBlock(*cursor_, 3, block), TABRA_EOF);
  EXPECT_EQ(Ids(block), (std::vector<int32_t>{1}));
  // Backward blocks come back in table order too.
  EXPECT_EQ(ReadLastRecordBlock(*cursor_, 2, block), 0);
  EXPECT_EQ(Ids(block), (std::vector<int32_t>{2, 1}));
  // The last block read Id 1 and then Id 2 and stopped there. This one reads 3, then 4, then meets
  // the beginning, and the swap hands back 4, 3.
  EXPECT_EQ(ReadPriorRecordBlock(*cursor_, 5, block), TABRA_BOF);
  EXPECT_EQ(Ids(block), (std::vector<int32_t>{4, 3}));
}

// The extension is matched without regard to case and comes back in lower case, while a different
// one is kept and added to. No fixture is needed, as no database is opened.
TEST(ServerConfigFileNameTest, TheFileGetsTheConfigurationExtensionUnlessItHasIt) {
  EXPECT_EQ(ServerConfigFileName("custom"), "custom.scf");
  EXPECT_EQ(ServerConfigFileName("custom.scf"), "custom.scf");
  EXPECT_EQ(ServerConfigFileName("custom.SCF"), "custom.scf");
  EXPECT_EQ(ServerConfigFileName("custom.ini"), "custom.ini.scf");
  EXPECT_EQ(ServerConfigFileName(""), "zizade.scf");
}

}  // namespace
}  // namespace tb
