/*
 * Drives index changes through TDataCursor on real tables in a test directory and checks the
 * trees, the records and the bytes of the index file afterwards. OpenItems fills a table through
 * one cursor and hands back a second, on which a test adds, removes or switches indexes. Success
 * is judged by walking the trees against the records, failure by comparing the file with a
 * snapshot taken earlier. Such a snapshot sees just what has reached the disk, so the tests flush
 * the table before taking it. The duplicates tests also script the data-lost callback, whose
 * answers decide whether a build goes on, removes records or is undone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/indextree_testutil.h"
#include "engine/core/index/btree.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"
#include "platform/rtl/bcd.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::CreateSampleTable;
using coretest::RaisedCode;
using coretest::RaisedText;
using indextest::ExpectIndexHoldsEveryRecord;

constexpr uint16_t kId = 1;    // Id INTEGER
constexpr uint16_t kNote = 2;  // Note VARCHAR(20): "record <id>"

// Field numbers go in as listed, which is the key order: {kNote, kId} gives FieldNumbers 2, 1 and
// FieldCount 2. The list must fit into FieldNumbers. The key size is not worked out here:
// AddPrimaryIndex and AddSecondaryIndex do that themselves, while a test that hands the definition
// straight to the index file or to SetIndexDef has to call AssignIndexKeySize first.
TIndexDefinition IndexDef(const std::string& name, bool unique,
                          std::initializer_list<uint16_t> fields) {
  TIndexDefinition d = EmptyIndexDefinition();
  d.Name.Set(name);
  d.Unique = unique ? 1 : 0;
  int i = 0;
  for (const uint16_t f : fields) d.FieldNumbers[i++] = f;
  d.FieldCount = static_cast<uint8_t>(i);
  return d;
}

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened reads as
// an empty string, not as an error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CursorIndexesTest : public coretest::TDatabaseTest {
protected:
  std::string IndexPath() const { return dir_ / "items.idx"; }
  // Where the copy of the index file would lie, beside the table. Its absence after a call shows
  // that no copy was made or that it was dropped again.
  std::string BackupPath() const { return dir_ / "items.ibk"; }

  // The sample table "items" holding records of these Ids (in slot order), opened by a cursor
  // (exclusively unless told).
  std::unique_ptr<TDataCursor> OpenItems(const std::vector<int32_t>& ids, bool exclusive = true,
                                         bool readOnly = false) {
    CreateSampleTable(Db(), "items");
    // With no Ids the writer is skipped altogether, so the table keeps the state in which it was
    // created.
    if (!ids.empty()) {
      TDataCursor writer(Db());
      writer.SetTableName("items");
      writer.Exclusive = true;
      writer.Open();
      std::vector<uint8_t> record(size_t(writer.GetRecordSize()));
      for (int32_t id : ids) {
        writer.InitRecord(record.data());
        writer.SetField(kId, record.data(), false, false, &id);
        const std::string note = "record " + std::to_string(id);
        writer.SetField(kNote, record.data(), false, false, note.c_str());
        writer.AppendRecord(record.data(), {.ComputeHash = true});
      }
      // The writer holds the table exclusively, so it has to let go before the cursor under test
      // opens the same table, possibly shared or read-only.
      writer.Close();
    }
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName("items");
    cursor->Exclusive = exclusive;
    cursor->ReadOnly = readOnly;
    cursor->Open();
    return cursor;
  }

  // The Ids of the live records, slot order.
  static std::vector<int32_t> LiveIds(TDataCursor& cursor) {
    std::vector<int32_t> ids;
    const int32_t slots = cursor.Table()->DataFile().GetLastBufferNumber();
    for (int32_t n = 1; n <= slots; ++n) {
      TRecord* record = nullptr;
      EXPECT_TRUE(cursor.FetchRecordBuffer(n, 1, true, record));
      // A removed record leaves a free slot with a status other than 0, which is passed over. With
      // slot 3 free, the slots of {1, 2, 2, 3} give {1, 2, 3}. The Id is copied out before the
      // buffer is released, since the cache may reuse it afterwards.
      if (record->GetStatus() == 0) {
        int32_t id = 0;
        std::memcpy(&id, record->Data() + 26, 4);
        ids.push_back(id);
      }
      cursor.ReleaseRecordBuffer(record);
    }
    return ids;
  }
};

// --- Building trees ------------------------------------------------------------------------------

TEST_F(CursorIndexesTest, AddedSecondaryIndexesHoldEveryRecordInAVerifiedTree) {
  struct Case {
    const char* name;
    bool unique;
    std::initializer_list<uint16_t> fields;
  };
  const Case cases[] = {{"ById", true, {kId}},
                        {"ByNote", false, {kNote}},
                        {"ByNoteId", true, {kNote, kId}}};
  // 37 and 700 have no common factor, so the 700 Ids are all different and the unique indexes meet
  // no duplicate. They come as 0, 37, 74 and so on up to 666, then wrap to 3, so slot order is not
  // key order and the build really has to sort.
  std::vector<int32_t> ids;
  // Enough records for trees of several levels at the smallest keys.
  for (int32_t i = 0; i < 700; ++i) ids.push_back((i * 37) % 700);
  auto cursor = OpenItems(ids);
  int32_t slot = 0;
  for (const Case& c : cases) {
    cursor->AddSecondaryIndex(IndexDef(c.name, c.unique, c.fields), false, false, false);
    // A new secondary index takes the slot after the last one, so the slot number and the index
    // count rise together.
    ++slot;
    EXPECT_EQ(cursor->GetIndexCount(), slot);
    EXPECT_TRUE(cursor->IndexExists(c.name));
    EXPECT_EQ(cursor->GetIndexDef(slot).Unique, c.unique ? 1 : 0);
    EXPECT_EQ(cursor->GetIndexDef(slot).FieldCount, c.fields.size());
    // Holds on both ways through AddIndex: a build in its own transaction makes no copy, and one
    // that did make a copy deletes it on success.
    EXPECT_FALSE(std::filesystem::exists(BackupPath()));
  }
  EXPECT_EQ(cursor->GetTableRecordCount(), 700);
  for (int32_t s = 0; s <= 3; ++s) ExpectIndexHoldsEveryRecord(*cursor, s);
  // AddIndex goes through physical order while it builds, then selects the index that was active
  // before the call, here the primary.
  EXPECT_EQ(cursor->ActiveIndex(), 0);
}

TEST_F(CursorIndexesTest, NonUniqueKeySizeCountsTheRecordIdSuffix) {
  auto cursor = OpenItems({1, 2});
  cursor->AddSecondaryIndex(IndexDef("U", true, {kId}), false, false, false);
  cursor->AddSecondaryIndex(IndexDef("N", false, {kId}), false, false, false);
  // Both indexes key the same field, so the 4 bytes of difference are the record number alone. It
  // is part of the key of a non-unique index, where it tells records with equal field values
  // apart.
  EXPECT_EQ(cursor->GetIndexDef(2).KeySize, cursor->GetIndexDef(1).KeySize + 4);
  EXPECT_EQ(cursor->GetIndexDef(1).FieldCount, 1);
}

// Without records there are no keys to gather, yet the outcome counts as completed. The definition
// is therefore committed and the index exists with nothing in it, instead of being rolled back as
// a stopped build would be.
TEST_F(CursorIndexesTest, AddedIndexOnAnEmptyTableHasAnEmptyTree) {
  auto cursor = OpenItems({});
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
}

TEST_F(CursorIndexesTest, ProgressRisesToAHundredOnce) {
  std::vector<int32_t> ids(250);
  for (int32_t i = 0; i < 250; ++i) ids[size_t(i)] = i;
  auto cursor = OpenItems(ids);
  std::vector<int32_t> reported;
  // Set after the table is filled, so the numbers collected come from the index build alone. The
  // percentage is cut to a whole number: slot 5 of 250 is 2, slot 250 is 100.
  cursor->OnProgress = [&](int32_t p) { reported.push_back(p); };
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), 100);
  // The build closes with a report of 100 unless its last step already gave that number. Without
  // that condition a progress step that lands on 100 would be followed by a second 100.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), 100), 1);
}

TEST_F(CursorIndexesTest, AddedPrimaryIndexReplacesTheDefaultAndFreesItsPages) {
  std::vector<int32_t> ids;
  // Ids fall from 1000 to 601 as the slots rise, so the new key order is the reverse of the
  // default index's record order.
  for (int32_t i = 0; i < 400; ++i) ids.push_back(1000 - i);
  auto cursor = OpenItems(ids);
  const TIndexFile& file = cursor->Table()->IndexFile();
  ASSERT_NE(file.GetRootPage(0), 0);
  // The page number the file would hand out next. If it were 10, pages 1 to 9 would be taken, and
  // a second tree of nine pages on top would move it to 19, which is 2 * 10 - 1. Staying below
  // that bound shows that freed pages were used again.
  const int32_t pagesBefore = file.Header().NextPage;
  cursor->AddPrimaryIndex(IndexDef("", true, {kId}), false, false, false);
  EXPECT_FALSE(cursor->HasDefaultPrimaryIndex());
  EXPECT_EQ(cursor->GetIndexDef(0).FieldNumbers[0], kId);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
  // The new tree took the default tree's pages instead of growing the file for all of its own.
  EXPECT_LT(file.Header().NextPage, 2 * pagesBefore - 1);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
}

TEST_F(CursorIndexesTest, SecondPrimaryIndexIsADefinitionErrorThatChangesNothing) {
  auto cursor = OpenItems({3, 1, 2});
  cursor->AddPrimaryIndex(IndexDef("", true, {kId}), false, false, false);
  // The first index has to be on disk before the snapshot, or pages written later on its behalf
  // would look like a change made by the refused call.
  cursor->Table()->FlushBuffers();
  const std::string before = FileBytes(IndexPath());
  // Slot 0 no longer holds the default index here, so AddIndex does not free its pages before
  // adding the definition. The tree of the first primary index must come through the refusal
  // whole.
  EXPECT_EQ(RaisedCode([&] {
              cursor->AddPrimaryIndex(IndexDef("", true, {kNote}), false, false, false);
            }),
            9993);
  EXPECT_EQ(FileBytes(IndexPath()), before);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
  EXPECT_EQ(cursor->GetIndexDef(0).FieldNumbers[0], kId);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
}

// --- Preconditions -------------------------------------------------------------------------------

TEST_F(CursorIndexesTest, KeySizeBeyondAThirdOfAPageOrWithoutFieldsIs10026BeforeAnythingIsWritten) {
  auto cursor = OpenItems({1, 2});
  TIndexDefinition wide = IndexDef("Wide", true, {});
  // Repeating one VARCHAR(20) field is enough, as the length of the whole key is what counts.
  for (int i = 0; i < MAX_INDEX_FIELDS; ++i) wide.FieldNumbers[i] = kNote;
  wide.FieldCount = MAX_INDEX_FIELDS;
  struct Case {
    bool primary;
    TIndexDefinition def;
    // The name the message must give the index. A primary index is reported as 'Primary' even
    // though the definition passed in carries the name Wide.
    const char* named;
  } cases[] = {{false, wide, "'Wide'"},
               {false, IndexDef("Empty", true, {}), "'Empty'"},
               {true, wide, "'Primary'"}};
  for (const Case& c : cases) {
    const std::string text = RaisedText([&] {
      if (c.primary)
        cursor->AddPrimaryIndex(c.def, false, false, false);
      else
        cursor->AddSecondaryIndex(c.def, false, false, false);
    });
    EXPECT_NE(text.find("Invalid key size specified in the index " + std::string(c.named) +
                        " for the table 'items'"),
              std::string::npos)
        << text;
    // AssignIndexKeySize runs ahead of the backup, the transaction and the new definition, so its
    // error leaves nothing to undo. The three cases can share one cursor for that reason.
    EXPECT_EQ(cursor->GetIndexCount(), 0);
    EXPECT_TRUE(cursor->HasDefaultPrimaryIndex());
    EXPECT_FALSE(std::filesystem::exists(BackupPath()));
  }
}

TEST_F(CursorIndexesTest, ChangingIndexesNeedsAnExclusiveCursor10253) {
  auto cursor = OpenItems({1}, false);
  // No index ById exists in this table, yet DeleteIndex must fail with the same code as the
  // others: the exclusive check comes before the name is looked up.
  const std::function<void()> calls[] = {
      [&] { cursor->AddPrimaryIndex(IndexDef("", true, {kId}), false, false, false); },
      [&] { cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false); },
      [&] { cursor->DeleteIndex("ById"); },
      [&] { cursor->DeleteAllIndexes(); }};
  for (const auto& call : calls) EXPECT_EQ(RaisedCode(call), 10253);
  EXPECT_NE(RaisedText(calls[1]).find("The table 'items' must be opened exclusively"),
            std::string::npos);
  EXPECT_EQ(cursor->GetIndexCount(), 0);
}

TEST_F(CursorIndexesTest, ChangingIndexesNeedsAWritableCursor11013) {
  // Opened exclusively as well as read-only, so that the exclusive check passes and the refusal
  // comes from the check for writing.
  auto cursor = OpenItems({1}, true, true);
  const std::function<void()> calls[] = {
      [&] { cursor->AddPrimaryIndex(IndexDef("", true, {kId}), false, false, false); },
      [&] { cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false); },
      [&] { cursor->DeleteIndex(""); },
      [&] { cursor->DeleteAllIndexes(); }};
  for (const auto& call : calls) EXPECT_EQ(RaisedCode(call), 11013);
  EXPECT_NE(RaisedText(calls[1]).find("Access denied to table or backup file 'items'"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
}

// --- Deleting indexes ----------------------------------------------------------------------------

TEST_F(CursorIndexesTest, DeleteIndexFreesTheTreeAndMovesLaterIndexesDown) {
  auto cursor = OpenItems({5, 3, 9, 1, 7});
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  cursor->AddSecondaryIndex(IndexDef("ByNote", false, {kNote}), false, false, false);
  // Root page of ByNote while it is in slot 2. Finding the same page under slot 1 later proves
  // that the definition moved down with its tree and that nothing was built again.
  const int32_t noteRoot = cursor->Table()->IndexFile().GetRootPage(2);
  EXPECT_EQ(cursor->Table()->IndexFile().Header().FreePage, 0);
  // Trimmed and without regard to case.
  cursor->DeleteIndex("  byid ");
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_FALSE(cursor->IndexExists("ById"));
  EXPECT_EQ(cursor->GetIndexDef(1).Name.Get(), "ByNote");
  EXPECT_EQ(cursor->Table()->IndexFile().GetRootPage(1), noteRoot);
  // The free page list was empty before the call. It now starts at a page that the tree of ById
  // gave back, ready for the next tree to take.
  EXPECT_NE(cursor->Table()->IndexFile().Header().FreePage, 0);
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
}

TEST_F(CursorIndexesTest, DeleteIndexOfAnUnknownNameIs10022AndChangesNothing) {
  auto cursor = OpenItems({1, 2});
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  cursor->Table()->FlushBuffers();
  const std::string before = FileBytes(IndexPath());
  // A copy, so that the comparison below is against the definition as it was before the call and
  // not against the live one.
  const TIndexDefinition def = cursor->GetIndexDef(1);
  EXPECT_NE(RaisedText([&] { cursor->DeleteIndex("Nope"); })
                .find("Invalid secondary index name 'Nope' specified for the table 'items'"),
            std::string::npos);
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_EQ(std::memcmp(&cursor->GetIndexDef(1), &def, sizeof def), 0);
  cursor->Table()->FlushBuffers();
  EXPECT_EQ(FileBytes(IndexPath()), before);
}

TEST_F(CursorIndexesTest, DeleteAllIndexesLeavesTheDefaultPrimaryRebuiltOverRecordIds) {
  auto cursor = OpenItems({40, 10, 30, 20});
  cursor->AddPrimaryIndex(IndexDef("", true, {kNote}), false, false, false);
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  cursor->AddSecondaryIndex(IndexDef("ByNote", false, {kNote}), false, false, false);
  // Slots are removed from the highest down to 0, so the numbers of those still to go do not
  // shift. Slot 0 comes last, and taking away its own definition makes RemoveIndex build the
  // default index again.
  cursor->DeleteAllIndexes();
  EXPECT_TRUE(cursor->HasDefaultPrimaryIndex());
  EXPECT_EQ(cursor->GetIndexCount(), 0);
  EXPECT_EQ(cursor->GetTableRecordCount(), 4);
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  // The default index keys the record ID and not a field of the table, which tells it from the
  // index over Note that was in slot 0 before.
  EXPECT_EQ(cursor->KeyDesc().Field(0).FieldNo, INDEX_FIELD_RECORDID);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
}

// When slot 0 holds the default index, RemoveIndex neither frees its pages nor builds it again, so
// the existing tree has to be intact afterwards.
TEST_F(CursorIndexesTest, DeletingTheDefaultPrimaryIndexLeavesIt) {
  auto cursor = OpenItems({1, 2, 3});
  cursor->DeleteIndex("");
  EXPECT_TRUE(cursor->HasDefaultPrimaryIndex());
  ExpectIndexHoldsEveryRecord(*cursor, 0);
}

TEST_F(CursorIndexesTest, RemovingTheActiveIndexFollowsItsSlot) {
  auto cursor = OpenItems({1, 2, 3});
  for (const char* name : {"A", "B", "C"})
    cursor->AddSecondaryIndex(IndexDef(name, false, {kId}), false, false, false);
  // A, B and C are in slots 1 to 3 with C active. Removing slot 1 moves C to 3 - 1 = 2, and the
  // cursor follows it. Removing slot 2 then takes the active index itself, so the cursor falls
  // back to the primary in slot 0, and B is left in slot 1.
  cursor->SelectIndex(3);
  cursor->RemoveIndex(1, true, true);
  EXPECT_EQ(cursor->ActiveIndex(), 2);
  EXPECT_EQ(cursor->KeyDesc().IndexName(), "C");
  cursor->RemoveIndex(2, true, true);
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
}

// --- Duplicates of a new unique index ----------------------------------------------------------

struct TDataLostCalls {
  int Calls = 0;
  std::vector<int32_t> Causes;
  std::vector<std::string> Texts;
  // The answers Watch gives are read at the time of each call, so a test sets them before it
  // starts the build.
  bool Continue = true;
  bool StopAsking = false;
  // Whether the copy of the index file existed during the last call, that is, in the middle of the
  // build, when it can no longer be checked from outside.
  bool BackupSeen = false;
};

class CursorIndexDuplicatesTest : public CursorIndexesTest {
protected:
  // The callback holds a reference to `calls` and writes to it, so `calls` must outlive any build
  // the cursor runs.
  void Watch(TDataCursor& cursor, TDataLostCalls& calls) {
    cursor.OnDataLost = [this, &c = calls](int32_t cause, const std::string& text,
                                           bool& stopAsking, bool& doContinue) {
      ++c.Calls;
      c.Causes.push_back(cause);
      c.Texts.push_back(text);
      c.BackupSeen = std::filesystem::exists(BackupPath());
      stopAsking = c.StopAsking;
      doContinue = c.Continue;
    };
  }
};

TEST_F(CursorIndexDuplicatesTest, AgreedDuplicateIsRemovedOnceTheIndexIsBuilt) {
  auto cursor = OpenItems({1, 2, 2, 3});
  TDataLostCalls calls;
  Watch(*cursor, calls);
  // Removing duplicates was not agreed beforehand, so the sorted build gives up when it finds one,
  // having written nothing. The build then goes record by record and asks at slot 3, the second
  // record with Id 2. That record leaves the table once the tree is complete.
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  ASSERT_EQ(calls.Calls, 1);
  EXPECT_EQ(calls.Causes[0], 1);
  EXPECT_NE(calls.Texts[0].find("Duplicate key found in the index 'ById' of the table 'items'"),
            std::string::npos)
      << calls.Texts[0];
  // The build runs as a transaction of the table: the index file stays as it was until the
  // commit, so no copy of it is made.
  EXPECT_FALSE(calls.BackupSeen);
  EXPECT_EQ(LiveIds(*cursor), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(cursor->GetTableRecordCount(), 3);
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
}

TEST_F(CursorIndexDuplicatesTest, DroppedDuplicatesAreRemovedWithoutAsking) {
  auto cursor = OpenItems({1, 2, 2, 3});
  // Gives the table one more index, so that the removal of a record has a key to take out of a
  // secondary index as well as out of the primary.
  cursor->AddSecondaryIndex(IndexDef("ByNote", false, {kNote}), false, false, false);
  TDataLostCalls calls;
  Watch(*cursor, calls);
  // With dropDuplicates set, the sorted build hands over the duplicates itself. The callback is
  // set just to show that nobody is asked.
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), true, false, false);
  EXPECT_EQ(calls.Calls, 0);
  EXPECT_EQ(LiveIds(*cursor), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(cursor->GetTableRecordCount(), 3);
  // The removed record's keys left the other indexes too.
  for (int32_t slot = 0; slot <= 2; ++slot) ExpectIndexHoldsEveryRecord(*cursor, slot);
}

TEST_F(CursorIndexDuplicatesTest, StopAskingRemovesLaterDuplicatesWithoutAnotherCall) {
  auto cursor = OpenItems({1, 1, 1, 2, 2});
  TDataLostCalls calls;
  calls.StopAsking = true;
  Watch(*cursor, calls);
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  // Slots 2, 3 and 5 hold the duplicates. The question comes at slot 2, and its answer also covers
  // slots 3 and 5, which are collected without a call.
  EXPECT_EQ(calls.Calls, 1);
  EXPECT_EQ(LiveIds(*cursor), (std::vector<int32_t>{1, 2}));
  ExpectIndexHoldsEveryRecord(*cursor, 0);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
}

// A stop used to restore the index file while the duplicates already removed stayed removed,
// their keys left behind in the restored indexes.
TEST_F(CursorIndexDuplicatesTest, StopRestoresTheIndexFileAndRemovesNothing) {
  auto cursor = OpenItems({1, 1, 2, 2, 3});
  cursor->AddSecondaryIndex(IndexDef("ByNote", false, {kNote}), false, false, false);
  cursor->Table()->FlushBuffers();
  const std::string before = FileBytes(IndexPath());
  // The first duplicate is agreed to, the second stops the build.
  TDataLostCalls calls;
  cursor->OnDataLost = [&](int32_t, const std::string&, bool&, bool& doContinue) {
    // Slot 2 gets a yes and slot 4 a stop. The yes must have no effect in the end, because slot 2
    // was merely noted for removal when the build stopped.
    doContinue = ++calls.Calls < 2;
  };
  // A stop chosen by the callback is not an error: the call returns normally, and just the state
  // of the table shows that no index was added. The pages of the default primary index had already
  // been freed for the new tree, so undoing the build has to bring those back too.
  cursor->AddPrimaryIndex(IndexDef("", true, {kId}), false, false, false);
  EXPECT_EQ(calls.Calls, 2);
  EXPECT_EQ(FileBytes(IndexPath()), before);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
  EXPECT_TRUE(cursor->HasDefaultPrimaryIndex());
  EXPECT_EQ(cursor->GetIndexCount(), 1);
  EXPECT_EQ(LiveIds(*cursor), (std::vector<int32_t>{1, 1, 2, 2, 3}));
  EXPECT_EQ(cursor->GetTableRecordCount(), 5);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  // The definition in slot 0 was replaced and then restored under the same number. The cursor must
  // describe the restored one, or it would go on building keys over Id for a tree of record IDs.
  EXPECT_EQ(cursor->KeyDesc().Field(0).FieldNo, INDEX_FIELD_RECORDID);
}

TEST_F(CursorIndexDuplicatesTest, WithoutCallbackADuplicateFailsWith9729AndRestores) {
  auto cursor = OpenItems({4, 4, 5});
  cursor->Table()->FlushBuffers();
  const std::string before = FileBytes(IndexPath());
  const std::string text = RaisedText(
      [&] { cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false); });
  EXPECT_NE(text.find("Duplicate key found in the index 'ById' of the table 'items'"),
            std::string::npos)
      << text;
  // The error is held back until the index file has been put right and is raised after that, so a
  // caller who catches it finds the table as it was before the call.
  EXPECT_EQ(FileBytes(IndexPath()), before);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
  EXPECT_EQ(cursor->GetIndexCount(), 0);
  EXPECT_FALSE(cursor->IndexExists("ById"));
  EXPECT_EQ(LiveIds(*cursor), (std::vector<int32_t>{4, 4, 5}));
  ExpectIndexHoldsEveryRecord(*cursor, 0);
}

// A record whose key cannot be built (an amount beyond the key's currency range) is no
// duplicate: without anybody to ask it stays in the table without a key, and the build goes on.
TEST_F(CursorIndexDuplicatesTest, WithoutCallbackAnUnkeyableRecordStaysAndTheBuildCarriesOn) {
  std::vector<TFieldDefinition> fields = {coretest::Field(1, "Id", FLD_INTEGER),
                                          coretest::Field(2, "Amount", FLD_BCD)};
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  Db().ReleaseTable(Db().CreateTable("amounts", std::string(), settings));
  TDataCursor cursor(Db());
  cursor.SetTableName("amounts");
  cursor.Exclusive = true;
  cursor.Open();
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  for (int32_t id : {1, 2, 3}) {
    TBcd amount;  // 12.00, or 32 nines for record 2
    if (id == 2) {
      amount.Precision = 32;
      // Packed decimals hold two digits in a byte, so 16 bytes of 0x99 make the 32 nines.
      std::memset(amount.Fraction, 0x99, 16);
    } else {
      amount.Precision = 4;
      amount.SignSpecialPlaces = 2;
      amount.Fraction[0] = 0x12;
    }
    cursor.InitRecord(record.data());
    cursor.SetField(1, record.data(), false, false, &id);
    cursor.SetField(2, record.data(), false, false, &amount);
    cursor.AppendRecord(record.data(), {.ComputeHash = true});
  }
  // The sorted build gives up at record 2, and the second build meets the same error there. As it
  // is not a duplicate and nobody can be asked, the record is passed over and slot 3 still gets
  // its key.
  cursor.AddSecondaryIndex(IndexDef("ByAmount", false, {2}), false, false, false);
  EXPECT_EQ(cursor.GetIndexCount(), 1);
  EXPECT_EQ(cursor.GetTableRecordCount(), 3);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "amounts.ibk"));
  // BuildKey and KeyDesc work on the active index, so ByAmount has to be selected before the tree
  // is opened and the keys are made.
  cursor.SelectIndex(1);
  TIndexTree tree(*cursor.Table(), 1, cursor.KeyDesc());
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  // Records 1 and 3 are looked up one at a time, because a check that expects a key for every
  // record would fail on record 2. Both hold 12.00, which a non-unique index accepts.
  for (int32_t n : {1, 3}) {
    TRecord* stored = nullptr;
    ASSERT_TRUE(cursor.FetchRecordBuffer(n, 1, true, stored));
    cursor.BuildKey(stored->Data(), key.data());
    cursor.ReleaseRecordBuffer(stored);
    EXPECT_TRUE(tree.VerifyIndexKey(key.data(), n)) << "record " << n;
  }
  cursor.SelectIndex(0);
}

// --- The active index ----------------------------------------------------------------------------

// The deferred tree of a unique index over Id, built from the keys the appends collected:
// keys that came in ascending order go in as they are, any other order is sorted, and an equal
// key next to another or further on is a duplicate, whatever order the rest came in.
TEST_F(CursorIndexesTest, DeferredUniqueTreeIsSortedAndRefusesDuplicatesInAnyOrder) {
  struct TCase {
    std::vector<int32_t> Ids;
    bool Duplicate;
  };
  // An equal neighbour already fails the test for strictly ascending keys, so {1, 2, 2, 3} is
  // sorted and searched like an unordered list. In {3, 1, 2, 1} the two 1s are apart and become
  // neighbours through the sort.
  const TCase cases[] = {
      {{1, 2, 3, 4, 5}, false}, {{5, 4, 3, 2, 1}, false}, {{1, 3, 2, 5, 4}, false},
      {{7}, false},             {{1, 2, 2, 3}, true},     {{1, 2, 3, 3}, true},
      {{3, 1, 2, 1}, true},     {{4, 4}, true},
  };
  int32_t tables = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Ids));
    const std::string name = "deferred" + std::to_string(++tables);
    CreateSampleTable(Db(), name);
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName(name);
    cursor->Exclusive = true;
    cursor->Open();
    cursor->AddPrimaryIndex(IndexDef("", true, {kId}), false, false, false);
    // An index added to an empty table has no root page yet, so the deferred build starts without
    // a tree, as it needs to.
    ASSERT_EQ(cursor->Table()->IndexFile().GetRootPage(0), 0);
    cursor->SelectIndex(0);
    // Bit n stands for slot n, so 1 defers the primary index alone. The collected keys need the
    // description of that same slot, which is why it is selected first. They are used just when
    // their number equals the record count, otherwise the tree is built from the records.
    cursor->DeferredIndexes = 1u;
    cursor->DeferredKeys = std::make_shared<TSortedKeys>(cursor->KeyDesc());
    cursor->SelectIndex(PHYSICAL_ORDER_SLOT);
    std::vector<uint8_t> record(size_t(cursor->GetRecordSize()));
    for (int32_t id : c.Ids) {
      cursor->InitRecord(record.data());
      cursor->SetField(kId, record.data(), false, false, &id);
      cursor->AppendRecord(record.data(), {});
    }
    if (c.Duplicate) {
      EXPECT_EQ(RaisedCode([&] { cursor->BuildDeferredIndexes(); }), TABRA_KEYVIOL);
      // The duplicate is found before any page is written, so the index still has no tree.
      EXPECT_EQ(cursor->Table()->IndexFile().GetRootPage(0), 0);
    } else {
      cursor->BuildDeferredIndexes();
      ExpectIndexHoldsEveryRecord(*cursor, 0);
    }
    cursor->Close();
  }
}

TEST_F(CursorIndexesTest, SwitchAndSetIndexNameChangeTheActiveIndex) {
  auto cursor = OpenItems({3, 1, 2});
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  cursor->AddSecondaryIndex(IndexDef("ByNote", false, {kNote}), false, false, false);
  cursor->SwitchIndex(2);
  EXPECT_EQ(cursor->ActiveIndex(), 2);
  // Names are compared without regard to case, so this finds ById in slot 1.
  cursor->SetIndexName("BYID");
  EXPECT_EQ(cursor->ActiveIndex(), 1);
  cursor->SetIndexName("");
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  // Untrimmed: a name with blanks is another name.
  EXPECT_EQ(RaisedCode([&] { cursor->SetIndexName(" ById"); }), 10022);
  // An unknown name is refused before the range is cleared or another index selected, so the
  // cursor stays where it was.
  EXPECT_EQ(cursor->ActiveIndex(), 0);
  cursor->SwitchIndex(PHYSICAL_ORDER_SLOT);
  EXPECT_TRUE(cursor->IsPhysicalOrder());
}

TEST_F(CursorIndexesTest, SetIndexNameOfTheActiveIndexKeepsPositionAndRange) {
  auto cursor = OpenItems({3, 1, 2});
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  cursor->SetIndexName("ById");
  // Flags that any repositioning would recompute: the range marker and the position.
  cursor->RangeActive = true;
  cursor->Ordinal = 2;
  cursor->Entry = 2;
  // Both calls return before they touch anything: SetIndexName because the active index already
  // has this name, SwitchIndex because slot 1 is already active.
  cursor->SetIndexName("byid");
  cursor->SwitchIndex(1);
  EXPECT_TRUE(cursor->RangeActive);
  EXPECT_EQ(cursor->Ordinal, 2);
  EXPECT_EQ(cursor->Entry, 2);
  // The counterpart: a real change of index clears the range, which shows that the marker would
  // not have survived above if either call had gone through.
  cursor->SetIndexName("");
  EXPECT_FALSE(cursor->RangeActive);
}

TEST_F(CursorIndexesTest, SetIndexDefReloadsTheActiveKeyDescription) {
  auto cursor = OpenItems({});
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  cursor->SelectIndex(1);
  TIndexDefinition renamed = cursor->GetIndexDef(1);
  renamed.Name.Set("Renamed");
  // Both ways of replacing a definition load the key description again when the slot is the active
  // one. Otherwise the cursor would go on making keys by the old definition.
  cursor->UpdateIndexDef(1, renamed);
  EXPECT_EQ(cursor->KeyDesc().IndexName(), "Renamed");
  EXPECT_TRUE(cursor->IndexExists("renamed"));
  TIndexDefinition byNote = IndexDef("ByNote", true, {kNote});
  // SetIndexDef stores the definition as given, so the key size has to be worked out beforehand.
  AssignIndexKeySize(byNote, false,
                     [&](int32_t n) { return cursor->Table()->GetFieldByNumber(n); },
                     cursor->GetIndexPageSize(), {});
  cursor->SetIndexDef(1, byNote);
  EXPECT_EQ(cursor->KeyDesc().IndexName(), "ByNote");
  EXPECT_EQ(cursor->KeyDesc().Field(0).FieldNo, kNote);
  EXPECT_EQ(cursor->KeyDesc().GetKeySize(), byNote.KeySize);
  cursor->SetIndexCount(0);
  EXPECT_EQ(cursor->GetIndexCount(), 0);
  EXPECT_FALSE(cursor->IndexExists("ByNote"));
}

// --- Recovery and backup ------------------------------------------------------------------------

TEST_F(CursorIndexesTest, OpeningATableWhoseIndexFileIsLostRebuildsTheDefaultIndexes) {
  {
    auto cursor = OpenItems({7, 8, 9});
    cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
    cursor->Close();
  }
  // The first cursor has closed the table by now, so the next Open has to find the file gone and
  // cannot go on with an image kept in memory.
  ASSERT_TRUE(std::filesystem::remove(IndexPath()));
  TDataCursor cursor(Db());
  cursor.SetTableName("items");
  cursor.Exclusive = true;
  cursor.Open();
  EXPECT_FALSE(cursor.Table()->IndexFileRecreated());
  EXPECT_TRUE(cursor.HasDefaultPrimaryIndex());
  // The definition of ById was stored in the lost file and cannot be derived from the records, so
  // just the default indexes come back.
  EXPECT_EQ(cursor.GetIndexCount(), 0);
  EXPECT_EQ(cursor.GetTableRecordCount(), 3);
  // The range runs over all the records, from 1 to the record count of 3.
  EXPECT_EQ(cursor.RangeLast, 3);
  EXPECT_EQ(cursor.GetIndexDef(TEXT_INDEX_SLOT).Name.Get(), TEXT_INDEX_NAME);
  EXPECT_EQ(cursor.GetIndexDef(TEXT_INDEX_SLOT).KeySize, TEXT_INDEX_KEY_SIZE);
  ExpectIndexHoldsEveryRecord(cursor, 0);
}

TEST_F(CursorIndexesTest, RebuildPrimaryIndexRecountsAndKeysEveryLiveRecord) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 300; ++i) ids.push_back(i);
  auto cursor = OpenItems(ids);
  cursor->AddSecondaryIndex(IndexDef("ById", true, {kId}), false, false, false);
  // A free slot among the records.
  TRecord* cached = nullptr;
  ASSERT_TRUE(cursor->FetchRecordBuffer(8, 0, true, cached));
  // RemoveRecord gets a copy of its own, since the cached buffer has to be released first and may
  // then be used for another record.
  std::vector<uint8_t> removed(cached->Data(), cached->Data() + cursor->GetTableRecordSize());
  cursor->ReleaseRecordBuffer(cached);
  // The second argument names an index slot to leave out. -1 matches none, so the record's keys go
  // from both indexes.
  cursor->RemoveRecord(removed.data(), -1);
  cursor->SelectIndex(0);
  // The rebuild inserts keys into whatever tree slot 0 has, so the old pages are freed and the
  // root set to 0 first. Keys of the old tree would otherwise still be there when the same records
  // are keyed again.
  cursor->FreeIndexPages(cursor->GetIndexRootPage());
  cursor->SetIndexRootPage(0);
  // Wrong on purpose: the rebuild must count the live records itself, 300 less the one removed,
  // and not adjust the number it finds.
  cursor->SetTableRecordCount(99);
  cursor->RebuildPrimaryIndex();
  EXPECT_TRUE(cursor->IsPhysicalOrder());
  EXPECT_EQ(cursor->GetTableRecordCount(), 299);
  ExpectIndexHoldsEveryRecord(*cursor, 0);
  ExpectIndexHoldsEveryRecord(*cursor, 1);
}

TEST_F(CursorIndexesTest, IndexBackupIsRestoredOrDroppedOnRequest) {
  auto cursor = OpenItems({1, 2});
  cursor->Table()->FlushBuffers();
  const std::string before = FileBytes(IndexPath());
  cursor->BackupIndexFile(Db());
  EXPECT_EQ(FileBytes(BackupPath()), before);
  // Changes after the copy, the file grown by new pages, all undone.
  TIndexDefinition x = IndexDef("X", false, {kId});
  AssignIndexKeySize(x, false, [&](int32_t n) { return cursor->Table()->GetFieldByNumber(n); },
                     cursor->GetIndexPageSize(), {});
  // Goes straight to the index file, past AddSecondaryIndex, so that no transaction or backup of
  // its own gets between the copy above and its return below.
  cursor->Table()->IndexFile().AddSecondaryIndexDef(x);
  cursor->SelectIndex(1);
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  for (int32_t i = 0; i < 300; ++i) {
    std::memset(key.data(), 0, key.size());
    key[0] = 1;
    // The counter makes the 300 keys differ. They all point to record 1 and match no real field
    // value, which does not matter here, as they just have to fill pages.
    std::memcpy(key.data() + 1, &i, 4);
    cursor->InsertKey(key.data(), 1);
  }
  // Puts the new pages into the file, so that there is something on disk for the copy to undo.
  cursor->Table()->FlushBuffers();
  ASSERT_GT(FileBytes(IndexPath()).size(), before.size());
  cursor->SelectIndex(0);
  cursor->FinishIndexBackup(Db(), false, true);
  // Putting the copy back changes the file alone. The buffers, the header and the definitions in
  // memory still describe the grown index until they are read again, so the reload has to come
  // after it.
  cursor->ReloadTableBuffers(
      {.Shrink = true, .ReReadHeaders = true, .ReReadIndexDefinitions = true});
  EXPECT_EQ(FileBytes(IndexPath()), before);
  EXPECT_FALSE(std::filesystem::exists(BackupPath()));
  EXPECT_EQ(cursor->GetIndexCount(), 0);
  ExpectIndexHoldsEveryRecord(*cursor, 0);

  // Kept in another database's directory: moved beside the table.
  TTestTempDir other;
  TDataDirectory* elsewhere =
      user_.Session().OpenDatabase("Other", other.Path() + "/", false, false, false);
  cursor->BackupIndexFile(*elsewhere);
  EXPECT_TRUE(std::filesystem::exists(other / "items.ibk"));
  // Keeps the current index file and the copy as well. The copy cannot stay in the other
  // directory, so it ends up beside the table, with the same bytes, since nothing was changed
  // after the restore.
  cursor->FinishIndexBackup(*elsewhere, true, false);
  EXPECT_FALSE(std::filesystem::exists(other / "items.ibk"));
  EXPECT_EQ(FileBytes(BackupPath()), before);
}

}  // namespace
}  // namespace tb
