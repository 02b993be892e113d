// Result rows go into a result held in memory a run at a time (TDataCursor::AppendRecords)
// instead of one append each. What is stored must not depend on it: each statement below is run
// with its rows appended in runs and one by one straight into the result's memory, and the bytes
// of every slot must be the same; against results filled one by one through the table's cache,
// filled past the memory limit (the run refused there, the rest one by one) and on disk, the rows,
// their positions (record number, slot, bookmark), the header's counters and the session's last
// auto-increment value must agree. The results are a few runs long, with sort keys repeated,
// descending and mixed directions, NULLs, an auto-increment column, joins, set operations and an
// encrypted result.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/sql/sqlresultview.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"
#include "engine/storage/files/datafile.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

using sqlexectest::CursorRows;
using sqlexectest::TLines;

// How a result is filled: in runs (the engine's way for a result in memory), one by one
// straight into memory, one by one through the cache, crossing the memory limit part way, or on
// disk from the start. Only the first two write every slot the same way: a slot still in the
// cache when it is read back is stamped there with its own number and written so.
struct TFill {
  const char* Name;
  int64_t Limit;  // -1: the process's limit
  bool Direct;
  bool Runs;
};
const TFill kFills[] = {{"runs", -1, true, true},
                        {"one by one into memory", -1, true, false},
                        {"one by one through the cache", -1, false, true},
                        {"crossing the limit", 96 * 1024, true, true},
                        {"disk", 0, true, true}};

// A fill's settings for the life of the object.
class TFillScope {
public:
  explicit TFillScope(const TFill& fill)
      : limit_(GetSpillLimit()),
        direct_(DirectRecordTransfers, fill.Direct),
        runs_(AppendRecordRuns, fill.Runs) {
    if (fill.Limit != -1) SetSpillLimit(fill.Limit);
  }
  ~TFillScope() { SetSpillLimit(limit_); }
  TFillScope(const TFillScope&) = delete;
  TFillScope& operator=(const TFillScope&) = delete;

private:
  int64_t limit_;
  TValueRestore<bool> direct_;
  TValueRestore<bool> runs_;
};

// What a result holds, for comparison between fills.
struct TStored {
  TLines Rows;
  TLines Positions;
  TLines Counters;
  std::string Slots;  // the data file's bytes after its header
  int32_t SessionAutoInc = 0;
};

TLines Positions(TDataCursor& cursor) {
  TLines positions;
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  std::vector<uint8_t> bookmark(size_t(cursor.GetBookmarkSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    cursor.GetBookmark(bookmark.data());
    std::string line = IntToStr(cursor.GetRecNo()) + " " + IntToStr(cursor.GetRecordNumber()) +
                       " " + IntToStr(TDataCursor::GetBufferRecordNumber(record.data()));
    for (uint8_t byte : bookmark) line += " " + IntToStr(byte);
    positions.push_back(line);
  }
  return positions;
}

TStored Stored(TDataCursor& result) {
  TStored stored;
  stored.Rows = CursorRows(result);
  stored.Positions = Positions(result);
  result.FlushBuffers({.Force = true, .DataWritten = true});
  TDataFile& file = result.Table()->DataFile();
  const TDataFileHeader& header = file.Header();
  stored.Counters = {"free " + IntToStr(header.FirstFreeSlot),
                     "next " + IntToStr(header.NextSlot),
                     "count " + IntToStr(header.RecordCount),
                     "id " + IntToStr(header.LastRecordID),
                     "autoinc " + IntToStr(header.LastAutoInc)};
  const int64_t size = file.GetFileSize();
  if (size > DATA_HEADER_SIZE) {
    stored.Slots.resize(size_t(size - DATA_HEADER_SIZE));
    file.Seek(0, DATA_HEADER_SIZE);
    file.Read(stored.Slots.data(), int32_t(stored.Slots.size()));
  }
  return stored;
}

void ExpectSame(const TStored& got, const TStored& want, bool sameBytes) {
  EXPECT_EQ(got.Rows, want.Rows);
  EXPECT_EQ(got.Positions, want.Positions);
  EXPECT_EQ(got.Counters, want.Counters);
  EXPECT_EQ(got.SessionAutoInc, want.SessionAutoInc);
  if (!sameBytes) return;
  size_t at = 0;
  while (at < got.Slots.size() && at < want.Slots.size() && got.Slots[at] == want.Slots[at]) ++at;
  EXPECT_TRUE(got.Slots == want.Slots) << "the stored bytes differ from offset " << at << " of "
                                       << got.Slots.size() << " / " << want.Slots.size();
}

class SqlResultRuns : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TLines rows;
    for (int i = 1; i <= kRows; ++i) {
      const int k = i * 7919 % 17;
      const std::string key = i % 29 == 0 ? "NULL" : std::to_string(k);
      const std::string name = i % 31 == 0 ? "NULL" : "name " + std::to_string(i * 104729 % 211);
      rows.push_back(std::to_string(i) + "|NULL|" + key + "|" + name + "|" +
                     std::to_string(i % 97) + ".5");
    }
    MakeTable("s", "id INTEGER PK, seq AUTOINC, k INTEGER, name VARCHAR(24), amt FLOAT", rows);
    MakeTable("u", "k INTEGER PK, label VARCHAR(10)", {"1|one", "2|two", "5|five", "16|last"});
  }

  TStored Run(const std::string& sql) {
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(sql);
    TDataCursor* result = statement.Execute();
    EXPECT_NE(result, nullptr) << sql;
    if (result == nullptr) return {};
    TStored stored = Stored(*result);
    stored.SessionAutoInc = Session().LastAutoInc;
    return stored;
  }

  // 6,000 rows of some 70 bytes: several runs of 64 KB.
  static constexpr int kRows = 6000;
};

const char* const kStatements[] = {
    "SELECT id, seq, k, name FROM s ORDER BY k",
    "SELECT id, k, name, amt FROM s ORDER BY k DESC, name",
    "SELECT name, k, id FROM s ORDER BY name DESC, k DESC",
    "SELECT seq, name, amt FROM s WHERE amt > 20",
    "SELECT s.id, s.name, u.label FROM s JOIN u ON s.k = u.k",
    "SELECT s.id, u.label FROM s LEFT OUTER JOIN u ON s.k = u.k ORDER BY u.label, s.id DESC",
    "SELECT id, k FROM s WHERE k < 9 UNION SELECT id, k FROM s WHERE k > 4",
    "SELECT k, name FROM s UNION ALL SELECT k, label FROM u ORDER BY k DESC",
    "SELECT DISTINCT k, name FROM s",
    "SELECT id, k, name FROM s WHERE k <> 3 ORDER BY k, id ENCRYPTED WITH 'secret'",
};

// Set operations past the rows kept in memory: the rows go into the result with their digests
// (found again by them in the merge) and the digest index is searched.
const char* const kDigestStatements[] = {
    "SELECT id, k FROM s WHERE k < 9 UNION SELECT id, k FROM s WHERE k > 4",
    "SELECT k, name FROM s WHERE k < 12 EXCEPT SELECT k, name FROM s WHERE id > 3000",
    "SELECT DISTINCT k, name FROM s",
};

TEST_F(SqlResultRuns, ResultsFilledInRunsStoreWhatOneByOneAppendsStore) {
  std::vector<std::pair<const char*, bool>> statements;
  for (const char* sql : kStatements) statements.emplace_back(sql, false);
  for (const char* sql : kDigestStatements) statements.emplace_back(sql, true);
  for (const auto& [sql, fewRowsInMemory] : statements) {
    SCOPED_TRACE(sql);
    TRowMemoryScope memory(fewRowsInMemory ? 100 : MaxDigestRows, RowHashMask);
    std::vector<TStored> results;
    for (const TFill& fill : kFills) {
      SCOPED_TRACE(fill.Name);
      const TFillScope scope(fill);
      results.push_back(Run(sql));
      if (results.size() > 1) ExpectSame(results.back(), results.front(), results.size() == 2);
    }
    ASSERT_GT(results.front().Rows.size(), 300u);
  }
}

// A result filled in runs, then edited through its cursor (rows deleted, changed, and appended
// again, the appends taking the freed slots first): walked in its order and by slot after each
// round, it must show what a result filled any other way shows after the same edits.
TEST_F(SqlResultRuns, AResultFilledInRunsAndEditedWalksAsOneFilledOneByOne) {
  std::vector<TLines> first;
  for (const TFill& fill : kFills) {
    SCOPED_TRACE(fill.Name);
    const TFillScope scope(fill);
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare("SELECT id, k, name FROM s WHERE amt < 60 ORDER BY name DESC, id");
    TDataCursor& result = *statement.Execute();
    std::vector<uint8_t> record(size_t(result.GetRecordSize()));
    std::vector<TLines> seen;
    for (int round = 0; round < 2; ++round) {
      result.SwitchIndex(PHYSICAL_ORDER_SLOT);
      result.SetToBegin();
      for (int i = 0; result.GetNextRecord(record.data()) == 0; ++i) {
        if ((i + round) % 9 == 0) {
          result.DeleteRecord(record.data(), false);
        } else if ((i + round) % 4 == 0) {
          ASSERT_EQ(result.GetCurrentRecord(record.data(), true), 0);
          const std::string name = "edited " + std::to_string(round) + " " + std::to_string(i);
          result.SetField(3, record.data(), false, false, name.c_str());
          result.ModifyRecord(record.data(), {});
        }
      }
      // More rows than the freed slots, appended together.
      const int added = 1500;
      std::vector<uint8_t> rows(size_t(added) * record.size());
      for (int i = 0; i < added; ++i) {
        uint8_t* row = rows.data() + size_t(i) * record.size();
        result.InitRecord(row);
        const int32_t id = 50000 + round * 10000 + i;
        const int32_t k = i % 5;
        const std::string name = "added " + std::to_string(i % 37);
        result.SetField(1, row, false, false, &id);
        result.SetField(2, row, false, false, &k);
        result.SetField(3, row, false, false, name.c_str());
      }
      result.AppendRecords(rows.data(), added, {});
      result.SwitchIndex(PRIMARY_INDEX_SLOT);
      seen.push_back(CursorRows(result));
      seen.push_back(Positions(result));
      result.SwitchIndex(PHYSICAL_ORDER_SLOT);
      seen.push_back(CursorRows(result));
    }
    const TStored stored = Stored(result);
    seen.push_back(stored.Counters);
    if (first.empty()) {
      first = seen;
    } else {
      ASSERT_EQ(seen.size(), first.size());
      for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], first[i]) << "walk " << i;
    }
  }
  ASSERT_EQ(first.size(), 7u);
  EXPECT_GT(first[0].size(), 1500u);
}

}  // namespace
}  // namespace tb
