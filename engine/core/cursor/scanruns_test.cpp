// A filter scan reads the data file in long runs past the record cache: it must find exactly
// the records a fetch of each slot through the cache finds. Tables of ~1 KB records span
// several runs with a partial last one; deleted slots, enciphered slots, restricted candidate
// sets, records changed and appended by another cursor while the scan tests records, and a
// transaction's unwritten changes are compared with the slot-by-slot answer, and so are the
// live slots left of a set. A forward walk reading in runs is compared with a fetching walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/testing/filteropt_testutil.h"

namespace tb {
namespace {

enum : int32_t { S_ID = 1, S_QTY, S_PAD, S_FILL };

// About 1 KB a record: 512 KB runs hold ~500 slots.
std::vector<TFieldDefinition> ScanFields() {
  std::vector<TFieldDefinition> fields = {
      filtertest::TestField(S_ID, "Id", FLD_INTEGER, 0, 0, 0),
      filtertest::TestField(S_QTY, "Qty", FLD_INTEGER, 0, 0, 0),
      filtertest::TestField(S_PAD, "Pad", FLD_STRING, 500, 0, 0),
      filtertest::TestField(S_FILL, "Fill", FLD_STRING, 500, 0, 0),
  };
  AssignFieldOffsets(fields);
  return fields;
}

struct TScanCase {
  const char* Name;
  int32_t Rows;
  int32_t DeleteEvery;  // 0: none
  bool Encrypted;
};

class ScanRunsTest : public ::testing::TestWithParam<TScanCase> {
protected:
  void SetUp() override {
    user_ = std::make_unique<coretest::TDbUser>(dir_.Path() + "/");
    CreateScanTable("scan", 0);
  }
  void TearDown() override { user_.reset(); }

  // The case's table: its rows' Qty are (id + qtyShift) % 100.
  void CreateScanTable(const std::string& name, int32_t qtyShift) {
    const std::vector<TFieldDefinition> fields = ScanFields();
    TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
      return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
    };
    TIndexDefinition primary = EmptyIndexDefinition();
    primary.FieldNumbers[0] = S_ID;
    primary.Unique = 1;
    AssignIndexKeySize(primary, true, lookup, 4096, {.Table = name});
    const std::vector<TIndexDefinition> indexes = {primary};
    TTableCreateSettings settings;
    settings.Fields = fields;
    settings.Indexes = indexes;
    settings.Encrypted = GetParam().Encrypted;
    settings.Password = GetParam().Encrypted ? "scanpass" : "";
    Db().ReleaseTable(Db().CreateTable(name, std::string(), settings));
    {
      TDataCursor writer(Db());
      writer.SetTableName(name);
      writer.Open();
      writer.SelectIndex(0);
      for (int32_t id = 1; id <= GetParam().Rows; ++id) Append(writer, id, (id + qtyShift) % 100);
      writer.Close();
    }
    if (GetParam().DeleteEvery > 0)
      filtertest::DeleteEveryNth(Db(), name, S_ID, GetParam().DeleteEvery);
  }

  TDataDirectory& Db() { return user_->Db(); }

  static void Append(TDataCursor& writer, int32_t id, int32_t qty) {
    std::vector<uint8_t> record(size_t(writer.GetRecordSize()), 0);
    writer.InitRecord(record.data());
    writer.SetField(S_ID, record.data(), false, false, &id);
    writer.SetField(S_QTY, record.data(), false, false, &qty);
    const std::string pad = "pad " + std::to_string(id);
    writer.SetField(S_PAD, record.data(), false, false, pad.c_str());
    writer.AppendRecord(record.data());
  }

  // The slots of `candidates` (every slot when empty) whose live record the tree passes,
  // each slot fetched through the record cache and tested by the tree.
  static std::vector<int32_t> SlotBySlot(TDataCursor& cursor, TExpToken* tree,
                                         const std::vector<int32_t>& candidates) {
    const int32_t slots = cursor.GetPhysicalRecordCount();
    TRecordsBitmap scratch;
    scratch.SetSize(uint32_t(slots));
    std::vector<int32_t> passed;
    std::vector<uint8_t> copy(size_t(cursor.GetRecordSize()));
    for (int32_t n = 1; n <= slots; ++n) {
      if (!candidates.empty() && !std::binary_search(candidates.begin(), candidates.end(), n))
        continue;
      TRecord* record = nullptr;
      if (!cursor.FetchRecordBuffer(n, 0, true, record) &&
          !cursor.FetchRecordBuffer(n, 0, true, record))
        throw std::runtime_error("record unreadable");
      const bool live = record->GetStatus() == 0;
      std::memcpy(copy.data(), record->Data(), copy.size());
      cursor.ReleaseRecordBuffer(record);
      if (live && cursor.TestRecord(copy.data(), n, tree, nullptr, scratch)) passed.push_back(n);
    }
    cursor.ReadUnlock();
    return passed;
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
  std::unique_ptr<coretest::TDbUser> user_;
};

// Whole-table and restricted scans, by the record test and by a callback, against the
// slot-by-slot answer.
TEST_P(ScanRunsTest, ScanFindsTheRecordsASlotBySlotFetchFinds) {
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  for (const char* text : {"Qty >= 10 AND Qty < 13", "Id > 0", "Qty = 99 OR Pad = 'pad 7'"}) {
    SCOPED_TRACE(text);
    TFilter* filter = cursor.AddFilter(text, {}, {}, nullptr);
    TExpToken* tree = filter->ExpressionTree;
    const std::vector<int32_t> expected = SlotBySlot(cursor, tree, {});
    EXPECT_FALSE(expected.empty());

    TRecordsBitmap scanned;
    cursor.ScanRecords(scanned, tree, nullptr, FILTER_SET_UNRESTRICTED);
    EXPECT_EQ(filtertest::SlotsOf(scanned), expected);

    TRecordsBitmap scratch;
    scratch.SetSize(uint32_t(cursor.GetPhysicalRecordCount()));
    TDataCursor::TFilterCallback byTree = [&](int32_t, const uint8_t* record, int32_t n) {
      return cursor.TestRecord(record, n, tree, nullptr, scratch);
    };
    TRecordsBitmap called;
    cursor.ScanRecords(called, nullptr, &byTree, FILTER_SET_UNRESTRICTED);
    EXPECT_EQ(filtertest::SlotsOf(called), expected);

    // Candidates: every other slot (dense enough for runs) and a few slots (fetched one by one).
    for (int32_t every : {2, 97}) {
      SCOPED_TRACE(every);
      std::vector<int32_t> candidates;
      TRecordsBitmap restricted;
      restricted.SetSize(uint32_t(cursor.GetPhysicalRecordCount()));
      for (int32_t n = 1; n <= cursor.GetPhysicalRecordCount(); n += every) {
        restricted.SetBit(uint32_t(n));
        candidates.push_back(n);
      }
      cursor.ScanRecords(restricted, tree, nullptr, FILTER_SET_RESTRICTED);
      EXPECT_EQ(filtertest::SlotsOf(restricted), SlotBySlot(cursor, tree, candidates));
    }
    cursor.DropFilter(filter);
  }
}

// Dropping the deleted slots from a set (every slot, every other slot) leaves the live ones.
TEST_P(ScanRunsTest, DeletedSlotsLeaveASetAsASlotBySlotFetchFinds) {
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  TFilter* filter = cursor.AddFilter("Id > 0", {}, {}, nullptr);  // every live record
  const int32_t slots = cursor.GetPhysicalRecordCount();
  for (int32_t every : {1, 2}) {
    SCOPED_TRACE(every);
    TRecordsBitmap set;
    set.SetSize(uint32_t(slots));
    std::vector<int32_t> candidates;
    for (int32_t n = 1; n <= slots; n += every) {
      set.SetBit(uint32_t(n));
      candidates.push_back(n);
    }
    cursor.RemoveDeletedRecords(set);
    EXPECT_EQ(filtertest::SlotsOf(set), SlotBySlot(cursor, filter->ExpressionTree, candidates));
  }
  cursor.DropFilter(filter);
}

// A callback that changes the table while the scan runs: a record further on changed so that
// it passes, and records appended. The changed record is judged by its new contents, as a
// fetch would; the appended slots lie beyond the slots the scan started with.
TEST_P(ScanRunsTest, RecordsChangedAndAppendedDuringTheScanAreSeenAsAFetchSeesThem) {
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  const int32_t slots = cursor.GetPhysicalRecordCount();
  const int32_t lateId = GetParam().Rows - 3;  // in the last run, never deleted by the cases
  ASSERT_TRUE(GetParam().DeleteEvery == 0 || lateId % GetParam().DeleteEvery != 0);
  TDataCursor writer(Db());
  writer.SetTableName("scan");
  writer.Open();
  writer.SelectIndex(0);
  bool changed = false;
  TDataCursor::TFilterCallback passing = [&](int32_t, const uint8_t* record, int32_t) {
    if (!changed) {
      changed = true;
      writer.UpdateFiltered();
      writer.UpdateRangeAndFilter();
      writer.SetToBegin();
      std::vector<uint8_t> buffer(size_t(writer.GetRecordSize()));
      while (writer.GetNextRecord(buffer.data()) == 0) {
        if (filtertest::PartId(writer, buffer.data()) != lateId) continue;
        const int32_t qty = 1000;
        writer.SetField(S_QTY, buffer.data(), false, false, &qty);
        writer.ModifyRecord(buffer.data());
        break;
      }
      for (int32_t id = 0; id < 20; ++id) Append(writer, GetParam().Rows + 1 + id, 1000);
    }
    int32_t qty = 0;
    bool isNull = true;
    cursor.GetField(S_QTY, record, isNull, &qty);
    return !isNull && qty == 1000;
  };
  TRecordsBitmap scanned;
  cursor.ScanRecords(scanned, nullptr, &passing, FILTER_SET_UNRESTRICTED);
  ASSERT_TRUE(changed);
  // The change came while the first slot was tested: every later slot the scan started with
  // is judged by what it holds now (appends fill deleted slots first, then grow the table).
  TFilter* filter = cursor.AddFilter("Qty = 1000", {}, {}, nullptr);
  std::vector<int32_t> expected = SlotBySlot(cursor, filter->ExpressionTree, {});
  cursor.DropFilter(filter);
  std::erase_if(expected, [&](int32_t n) { return n > slots; });
  EXPECT_EQ(filtertest::SlotsOf(scanned), expected);
  const std::vector<int32_t> ids = filtertest::IdsOf(cursor, scanned);
  EXPECT_TRUE(std::find(ids.begin(), ids.end(), lateId) != ids.end());
  if (GetParam().DeleteEvery == 0) EXPECT_EQ(ids, std::vector<int32_t>{lateId});
}

// Inside a transaction the changed records are in the cache only: the scan sees them.
TEST_P(ScanRunsTest, ScanInsideATransactionSeesItsUnwrittenChanges) {
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  cursor.SelectIndex(0);
  Db().StartTransaction(true);
  cursor.UpdateFiltered();
  cursor.UpdateRangeAndFilter();
  cursor.SetToBegin();
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  std::vector<int32_t> changedIds;
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    const int32_t id = filtertest::PartId(cursor, buffer.data());
    if (id % 50 != 1) continue;
    const int32_t qty = 5000;
    cursor.SetField(S_QTY, buffer.data(), false, false, &qty);
    cursor.ModifyRecord(buffer.data());
    changedIds.push_back(id);
  }
  TFilter* filter = cursor.AddFilter("Qty = 5000", {}, {}, nullptr);
  TRecordsBitmap scanned;
  cursor.ScanRecords(scanned, filter->ExpressionTree, nullptr, FILTER_SET_UNRESTRICTED);
  EXPECT_EQ(filtertest::IdsOf(cursor, scanned), changedIds);
  cursor.DropFilter(filter);
  Db().Rollback(true);
}

// A forward walk in physical order: each record the cursor delivers, its slot number first.
// `keepRun`: the walk keeps the run a walk before it left (and leaves its own).
std::vector<std::vector<uint8_t>> WalkForward(TDataCursor& cursor, bool inRuns,
                                              const std::function<void()>& atFirst = {},
                                              bool keepRun = false) {
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  cursor.UpdateFiltered();
  cursor.UpdateRangeAndFilter();
  cursor.SetReadInRuns(inRuns, keepRun);
  cursor.SetToBegin();
  std::vector<std::vector<uint8_t>> walked;
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    if (walked.empty() && atFirst) atFirst();
    std::vector<uint8_t> row(4);
    const int32_t n = cursor.GetRecordNumber();
    std::memcpy(row.data(), &n, 4);
    row.insert(row.end(), buffer.begin(), buffer.end());
    walked.push_back(std::move(row));
  }
  if (!keepRun) cursor.SetReadInRuns(false);
  return walked;
}

// A walk whose records come from runs delivers the records, bytes and slots, a walk fetching
// each through the cache delivers: over deleted slots across run edges, enciphered slots, a
// record changed and another deleted further on by a second cursor after the walk began
// (written at once, or unwritten in this session's open transaction).
TEST_P(ScanRunsTest, WalkInRunsDeliversWhatAFetchingWalkDelivers) {
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  const std::vector<std::vector<uint8_t>> fetched = WalkForward(cursor, false);
  EXPECT_EQ(int32_t(fetched.size()), cursor.GetTableRecordCount());
  EXPECT_EQ(WalkForward(cursor, true), fetched);

  TDataCursor writer(Db());
  writer.SetTableName("scan");
  writer.Open();
  writer.SelectIndex(0);
  int32_t round = 0;
  // Changes the last live record and deletes the one before it, both in the table's last run.
  auto changeLate = [&] {
    ++round;
    writer.UpdateFiltered();
    writer.UpdateRangeAndFilter();
    std::vector<uint8_t> buffer(size_t(writer.GetRecordSize()));
    writer.SetToEnd();
    ASSERT_EQ(writer.GetPriorRecord(buffer.data()), 0);
    const int32_t qty = 1000 + round;
    writer.SetField(S_QTY, buffer.data(), false, false, &qty);
    writer.ModifyRecord(buffer.data());
    ASSERT_EQ(writer.GetPriorRecord(buffer.data()), 0);
    writer.DeleteRecord(buffer.data(), false);
  };
  for (bool transaction : {false, true}) {
    SCOPED_TRACE(transaction);
    if (transaction) Db().StartTransaction(true);
    const std::vector<std::vector<uint8_t>> inRuns = WalkForward(cursor, true, changeLate);
    EXPECT_EQ(inRuns, WalkForward(cursor, false));
    if (transaction) Db().Rollback(true);
  }
  EXPECT_EQ(round, 2);
}

// A reader that walks the table again and again keeps its run between the walks (a joined
// table of a SELECT): each walk delivers what a fetching walk delivers at that time, with
// nothing changed since the walk before, and after records were changed, deleted and appended
// by another cursor between two walks (written at once, or unwritten in this session's open
// transaction, and after its rollback).
TEST_P(ScanRunsTest, WalksAgainOverAKeptRunDeliverWhatAFetchingWalkDelivers) {
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  TDataCursor fetching(Db());
  fetching.SetTableName("scan");
  fetching.Open();
  auto walkAgain = [&] { return WalkForward(cursor, true, {}, true); };
  const std::vector<std::vector<uint8_t>> first = walkAgain();
  EXPECT_EQ(first, WalkForward(fetching, false));
  EXPECT_EQ(walkAgain(), first);

  TDataCursor writer(Db());
  writer.SetTableName("scan");
  writer.Open();
  writer.SelectIndex(0);
  int32_t round = 0;
  // Changes the first and the last live record, deletes the one before the last and appends.
  auto change = [&] {
    ++round;
    writer.UpdateFiltered();
    writer.UpdateRangeAndFilter();
    std::vector<uint8_t> buffer(size_t(writer.GetRecordSize()));
    const int32_t qty = 2000 + round;
    writer.SetToBegin();
    ASSERT_EQ(writer.GetNextRecord(buffer.data()), 0);
    writer.SetField(S_QTY, buffer.data(), false, false, &qty);
    writer.ModifyRecord(buffer.data());
    writer.SetToEnd();
    ASSERT_EQ(writer.GetPriorRecord(buffer.data()), 0);
    writer.SetField(S_QTY, buffer.data(), false, false, &qty);
    writer.ModifyRecord(buffer.data());
    ASSERT_EQ(writer.GetPriorRecord(buffer.data()), 0);
    writer.DeleteRecord(buffer.data(), false);
    Append(writer, 100000 + round, qty);
  };
  for (bool transaction : {false, true}) {
    SCOPED_TRACE(transaction);
    if (transaction) Db().StartTransaction(true);
    change();
    const std::vector<std::vector<uint8_t>> changed = walkAgain();
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, WalkForward(fetching, false));
    EXPECT_EQ(walkAgain(), changed);
    if (transaction) {
      Db().Rollback(true);
      EXPECT_EQ(walkAgain(), WalkForward(fetching, false));
    }
  }
  EXPECT_EQ(round, 2);
  cursor.SetReadInRuns(false);
}

// A kept run belongs to the opening it was read in: the cursor closed and opened on a table
// of the same shape, written in the same steps but with other values, walks that table's
// records.
TEST_P(ScanRunsTest, AKeptRunGoesWithTheCursorsClose) {
  CreateScanTable("twin", 1);
  TDataCursor cursor(Db());
  cursor.SetTableName("scan");
  cursor.Open();
  const std::vector<std::vector<uint8_t>> scan = WalkForward(cursor, true, {}, true);
  cursor.Close();
  cursor.SetTableName("twin");
  cursor.Open();
  TDataCursor fetching(Db());
  fetching.SetTableName("twin");
  fetching.Open();
  const std::vector<std::vector<uint8_t>> twin = WalkForward(fetching, false);
  EXPECT_NE(twin, scan);
  EXPECT_EQ(WalkForward(cursor, true, {}, true), twin);
  cursor.SetReadInRuns(false);
}

const TScanCase kCases[] = {
    {"OneRun", 300, 0, false},
    {"PartialLastRun", 1300, 0, false},
    {"DeletedSlots", 1300, 7, false},
    {"Enciphered", 1300, 7, true},
};

INSTANTIATE_TEST_SUITE_P(Tables, ScanRunsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tb
