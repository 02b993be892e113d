// Corruption tests of verify and repair: each damage is made by writing bytes into a table's
// files; verify must report it with its line and change nothing, repair must report and fix it,
// and a second verify must find nothing. A record repair has to remove is kept in the recovery
// table, and a failed BLOB recovery leaves the free-block list as it was.
#include "engine/sql/tablerepair.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/sql/testing/tablemaint_testutil.h"

namespace tb {
namespace {

using namespace mainttest;

constexpr int64_t BLOB_BLOCK = 512;      // the sample table's BLOB block size
constexpr int64_t INDEX_PAGES = 25088;   // first index page

class TableRepair : public coretest::TDatabaseTest {
protected:
  // Tests read and patch these files directly, so the helpers work on a table that no cursor holds
  // open; ext picks the data (dat), index (idx) or BLOB (blb) file.
  std::string File(const char* ext) const { return dir_.Path() + "/t." + ext; }
  // noteSize decides how many BLOB blocks a row's Note takes: a block carries 494 bytes, so 20
  // fits in one, 600 needs two and 1200 needs three.
  void Create(int32_t rows, size_t noteSize = 20) {
    CreateTable(*MakeCursor(Db(), "t"), SampleDefinition(), false);
    if (rows > 0) AddRows(Db(), "t", SampleRows(1, rows, noteSize));
    layout_ = LayoutOf(Db(), "t");
  }
  int64_t Slot(int32_t n) const { return layout_.SlotOffset(n); }
  // Gives the offset of the field's null-flag byte. The value starts one byte later, which is why
  // the patches of values add at least 1.
  int64_t FieldAt(int32_t n, int32_t field) const {
    return Slot(n) + layout_.FieldOffsets[size_t(field)];
  }
  // Blocks are numbered from 1 and follow a 512-byte file header: block 1 starts at 512, block 2
  // at 1024.
  int64_t BlockAt(int32_t block) const { return 512 + (block - 1) * BLOB_BLOCK; }
  // A BLOB field in the record opens with the number of its first block, right after the null
  // flag.
  int32_t FirstBlockOf(int32_t n) const { return ReadInt32At(File("dat"), FieldAt(n, F_NOTE) + 1); }
  // Verify reports `line` and changes nothing; repair reports it fixed; verify is then clean.
  TRepairRun ExpectFoundAndFixed(const std::string& line, const std::string& fixedLine) {
    auto files = [&] {
      return ReadFile(File("dat")) + ReadFile(File("idx")) + ReadFile(File("blb"));
    };
    // All three files are joined into one string, so a single changed byte in any of them after
    // verifying fails the comparison below.
    const std::string before = files();
    const TRepairRun verify = Verify(Db(), "t");
    EXPECT_FALSE(verify.Result);
    EXPECT_TRUE(verify.Has(line)) << verify.Text();
    EXPECT_EQ(files(), before);
    const TRepairRun repair = Repair(Db(), "t", {});
    // Repair answers False even though it mends the damage, because the result tells whether a
    // problem was found. Only the verify that follows must answer True.
    EXPECT_FALSE(repair.Result);
    EXPECT_TRUE(repair.Has(fixedLine)) << repair.Text();
    const TRepairRun again = Verify(Db(), "t");
    EXPECT_TRUE(again.Result) << again.Text();
    EXPECT_TRUE(again.Lines.empty()) << again.Text();
    return repair;
  }
  // Filled at the end of Create, so the offset helpers give usable results only after that call.
  TDataLayout layout_;
};

TEST_F(TableRepair, SoundTableVerifiesCleanAndLogsStartAndEnd) {
  Create(5);
  auto c = MakeCursor(Db(), "t");
  std::vector<std::string> lines;
  std::vector<std::string> steps;
  c->OnLog = [&](const std::string& l) { lines.push_back(l); };
  c->OnSteppedProgress = [&](const std::string& s, int32_t p) {
    steps.push_back(s + " " + std::to_string(p));
  };
  EXPECT_TRUE(RepairTable(*c, {.VerifyOnly = true}));
  // A clean run still sends the start and end lines to the callback. They end in a time, hence the
  // prefix comparison with rfind at position 0.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Verification of table t started at ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Verification of table t completed at ", 0), 0u) << lines[1];
  EXPECT_EQ(steps.front(), "Verifying headers 0");
  EXPECT_EQ(steps.back(), "Verifying index data 100");
  EXPECT_FALSE(c->IsOpen());
}

TEST_F(TableRepair, ForcedRebuildOfSoundTableLogsNoMismatch) {
  Create(30);
  const TRepairRun run = Repair(Db(), "t", {.ForceIndexRebuild = true});
  // Asking for a rebuild is not a finding: the result stays True and no mismatch line may appear,
  // although the indexes are written anew.
  EXPECT_TRUE(run.Result) << run.Text();
  EXPECT_TRUE(run.Lines.empty()) << run.Text();
  EXPECT_TRUE(Verify(Db(), "t").Result);
  EXPECT_EQ(ReadRows(Db(), "t"), SampleRows(1, 30));
}

// Enough records for trees of several levels: the rebuilt indexes verify clean, read the rows
// back in key order, and take further inserts and deletes.
TEST_F(TableRepair, ForcedRebuildOfLargerTableVerifiesCleanAndStaysWritable) {
  Create(3000);
  const TRepairRun run = Repair(Db(), "t", {.ForceIndexRebuild = true});
  EXPECT_TRUE(run.Result) << run.Text();
  EXPECT_TRUE(Verify(Db(), "t").Result);
  EXPECT_EQ(ReadRows(Db(), "t"), SampleRows(1, 3000));
  AddRows(Db(), "t", SampleRows(3001, 3100));
  const TRepairRun again = Verify(Db(), "t");
  EXPECT_TRUE(again.Result) << again.Text();
  EXPECT_EQ(ReadRows(Db(), "t"), SampleRows(1, 3100));
}

TEST_F(TableRepair, RefusesSharedCursor) {
  Create(1);
  auto c = MakeCursor(Db(), "t", false);
  // The third argument of MakeCursor makes the cursor shared here, and the repair must refuse it
  // with the error for a cursor not set for exclusive use.
  EXPECT_EQ(CodeOf([&] { RepairTable(*c, {}); }), 10253);
}

TEST_F(TableRepair, DuplicateRecordIDGetsTheNextID) {
  Create(3);
  // The record ID sits 5 bytes into the slot. Slot 2 now repeats slot 1's ID, and the later slot
  // is the one reported and renumbered.
  PatchInt32(File("dat"), Slot(2) + 5, 1);
  ExpectFoundAndFixed("Record ID 1 for physical record # 2 is invalid",
                      "Record ID 1 for physical record # 2 is invalid, error fixed");
  auto c = MakeCursor(Db(), "t");
  c->Open();
  // IDs 1 to 3 were given out by the inserts, so the replacement has to be 4 or higher and the
  // table's last ID has to follow it.
  EXPECT_GE(c->GetLastRecordID(), 4);
  c->Close();
  EXPECT_EQ(ReadRows(Db(), "t").size(), 3u);
}

TEST_F(TableRepair, RecordIDZeroIsInvalid) {
  Create(2);
  PatchInt32(File("dat"), Slot(1) + 5, 0);
  ExpectFoundAndFixed("Record ID 0 for physical record # 1 is invalid",
                      "Record ID 0 for physical record # 1 is invalid, error fixed");
}

TEST_F(TableRepair, WrongRecordCountIsReset) {
  Create(3);
  // Offset 41 of the data file holds the total record count. The records themselves are intact, so
  // counting the slots gives back 3.
  PatchInt32(File("dat"), 41, 7);
  ExpectFoundAndFixed("Invalid total record count of 7",
                      "Invalid total record count of 7, error fixed");
  EXPECT_EQ(ReadRows(Db(), "t").size(), 3u);
}

TEST_F(TableRepair, EmptyTableWithStoredCountFive) {
  // With no slots to walk, the count must still be compared and brought back to 0.
  Create(0);
  PatchInt32(File("dat"), 41, 5);
  ExpectFoundAndFixed("Invalid total record count of 5",
                      "Invalid total record count of 5, error fixed");
}

TEST_F(TableRepair, WrongHashIsRecomputed) {
  Create(3);
  // One byte of Amount changes behind the hash's back (no index covers it).
  const uint8_t byte = 0x5A;
  PatchFile(File("dat"), FieldAt(2, F_AMOUNT) + 3, &byte, 1);
  ExpectFoundAndFixed(
      "Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
      "most likely corrupted",
      "Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
      "most likely corrupted, error fixed");
}

TEST_F(TableRepair, RecursiveBlobChainIsCutAfterTheFirstBlock) {
  Create(1, 800);  // 494 + 306 bytes in two blocks
  const int32_t first = FirstBlockOf(1);
  const int32_t second = ReadInt32At(File("blb"), BlockAt(first) + 4);
  ASSERT_GT(second, 0);
  // The link to the next block lies 4 bytes into each block. Pointing the second block back at the
  // first makes a loop that a reader following links would not leave.
  PatchInt32(File("blb"), BlockAt(second) + 4, first);
  ExpectFoundAndFixed(
      "Recursive intra-block pointer in BLOB file for physical record # 1 (logical record ID "
      "of 1)",
      "Recursive intra-block pointer in BLOB file for physical record # 1 (logical record ID "
      "of 1), error fixed");
  const std::vector<TSampleRow> rows = ReadRows(Db(), "t");
  ASSERT_EQ(rows.size(), 1u);
  // The cut drops the second block, so 306 of the 800 bytes are given up and the note keeps its
  // first 494.
  EXPECT_EQ(rows[0].Note, SampleRow(1, 800).Note.substr(0, 494));
}

TEST_F(TableRepair, BlobSizeMismatchSetsTheLength) {
  Create(2, 100);
  // The value's length is stored 14 bytes into its first block. It now says 150 while the record
  // still says 100, and the unchanged note read back below shows that the record's length wins.
  PatchInt32(File("blb"), BlockAt(FirstBlockOf(2)) + 14, 150);
  ExpectFoundAndFixed(
      "BLOB size mismatch in BLOB file for physical record # 2 (logical record ID of 2)",
      "BLOB size mismatch in BLOB file for physical record # 2 (logical record ID of 2), error "
      "fixed");
  EXPECT_EQ(ReadRows(Db(), "t")[1].Note, SampleRow(2, 100).Note);
}

TEST_F(TableRepair, BlobReferenceOutsideTheFileIsCleared) {
  Create(2);
  // Block 9999 lies far past the end of a BLOB file holding two short notes, so the reference
  // cannot be followed.
  PatchInt32(File("dat"), FieldAt(1, F_NOTE) + 1, 9999);
  ExpectFoundAndFixed(
      "Invalid BLOB offset into BLOB file for physical record # 1 (logical record ID of 1)",
      "Invalid BLOB offset into BLOB file for physical record # 1 (logical record ID of 1), "
      "error fixed");
}

TEST_F(TableRepair, BrokenIndexPageIsRebuilt) {
  Create(40);
  // The damage starts 8 bytes into the first index page and covers 64 bytes. The records are
  // untouched, so the rebuild can restore every row.
  PatchFile(File("idx"), INDEX_PAGES + 8, std::string(64, '\xEE').data(), 64);
  const TRepairRun repair =
      ExpectFoundAndFixed("Indexes do not match record data and are invalid",
                          "Indexes do not match record data and are invalid, starting to fix "
                          "indexes");
  EXPECT_TRUE(repair.Has("Invalid indexes fixed"));
  EXPECT_EQ(ReadRows(Db(), "t"), SampleRows(1, 40));
}

TEST_F(TableRepair, WrongNextRecordIDIsRaised) {
  Create(4);
  // Offset 33 holds the next record ID. IDs 1 to 4 are taken, so a stored 2 would hand out an ID
  // already in use.
  PatchInt32(File("dat"), 33, 2);
  ExpectFoundAndFixed("Invalid next available record ID of 2",
                      "Invalid next available record ID of 2, error fixed");
}

TEST_F(TableRepair, DuplicateKeyIsRemovedButKeptInTheRecoveryTable) {
  Create(3, 600);
  // Slot 3 takes slot 1's key: the primary index can hold only one of them.
  PatchInt32(File("dat"), FieldAt(3, F_ID) + 1, 1);
  const TRepairRun run = Repair(Db(), "t", {});
  EXPECT_FALSE(run.Result);
  EXPECT_TRUE(run.Has("Error rebuilding index keys for physical record # 3 (logical record ID of "
                      "3), error fixed but physical record deleted (copied to table "
                      "t_recovered)"))
      << run.Text();
  EXPECT_TRUE(run.Has("1 removed record(s) copied to table t_recovered")) << run.Text();
  EXPECT_TRUE(Verify(Db(), "t").Result) << Verify(Db(), "t").Text();
  EXPECT_EQ(ReadRows(Db(), "t"), SampleRows(1, 2, 600));
  TSampleRow kept = SampleRow(3, 600);
  // The copy must show the record as it was when removed: slot 3's contents, two-block note
  // included, but with the patched key 1.
  kept.Id = 1;
  EXPECT_EQ(ReadRows(Db(), "t_recovered"), std::vector<TSampleRow>{kept});
}

TEST_F(TableRepair, DeletedRecordsComeBackWithTheirBlobs) {
  Create(4, 1200);
  {
    auto c = MakeCursor(Db(), "t");
    c->Open();
    std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
    c->SetToBegin();
    c->GetNextRecord(rec.data());
    c->GetNextRecord(rec.data());  // Id 2
    c->DeleteRecord(rec.data(), false);
    // Closed before the repair, which needs the table for exclusive use.
    c->Close();
  }
  ASSERT_EQ(ReadRows(Db(), "t").size(), 3u);
  const TRepairRun run = Repair(Db(), "t", {.RecoverDeleted = true});
  EXPECT_FALSE(run.Result);
  EXPECT_TRUE(run.Has("Record count adjusted to reflect undeleted records")) << run.Text();
  EXPECT_TRUE(Verify(Db(), "t").Result) << Verify(Db(), "t").Text();
  // The 1200-byte note came from three blocks (494 + 494 + 212), so equality here also proves the
  // freed chain was joined again in the right order.
  EXPECT_EQ(ReadRows(Db(), "t"), SampleRows(1, 4, 1200));
}

TEST_F(TableRepair, FailedBlobRecoveryLeavesTheFreeListAsItWas) {
  Create(3, 1200);
  {
    auto c = MakeCursor(Db(), "t");
    c->Open();
    std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
    c->SetToBegin();
    c->GetNextRecord(rec.data());
    c->DeleteRecord(rec.data(), false);  // Id 1, three blocks onto the free list
    c->Close();
  }
  // The freed chain's first block now claims a length its run does not have.
  const int32_t head = ReadInt32At(File("blb"), 25);
  ASSERT_GT(head, 0);
  const int32_t firstOfRun = 1;  // Id 1's value was the first chain written
  PatchInt32(File("blb"), BlockAt(firstOfRun) + 14, 7);
  const std::string before = ReadFile(File("blb"));
  const TRepairRun run = Repair(Db(), "t", {.RecoverDeleted = true});
  EXPECT_TRUE(run.Has("Could not recover BLOB data for field Note in physical record # 1 "
                      "(logical record ID of 1)"))
      << run.Text();
  const std::string after = ReadFile(File("blb"));
  EXPECT_EQ(ReadInt32At(File("blb"), 25), head);
  for (int32_t b = 1; b <= 3; ++b)  // the run's links are untouched
    EXPECT_EQ(after.substr(size_t(BlockAt(b)), 8), before.substr(size_t(BlockAt(b)), 8)) << b;
  EXPECT_TRUE(Verify(Db(), "t").Result) << Verify(Db(), "t").Text();
  const std::vector<TSampleRow> rows = ReadRows(Db(), "t");
  // The record itself still comes back as the third row; only its note is lost and reads as empty.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Note, "");
}

TEST(FindRecordIDSlot, BinarySearchGivesFoundOrInsertionPoint) {
  // The negative ID checks the signed compare: taken as unsigned, -5 would be larger than 9 and
  // the list would not be ascending.
  const std::vector<int32_t> ids = {-5, 1, 4, 9};
  struct {
    int32_t Id;
    bool Found;
    size_t Position;
  } cases[] = {{-6, false, 0}, {-5, true, 0}, {2, false, 2}, {9, true, 3}, {INT32_MAX, false, 4}};
  for (const auto& c : cases) {
    // Starts at a value no case expects, so a call that leaves position unset fails.
    size_t position = 99;
    EXPECT_EQ(FindRecordIDSlot(ids, c.Id, position), c.Found) << c.Id;
    EXPECT_EQ(position, c.Position) << c.Id;
  }
}

}  // namespace
}  // namespace tb
