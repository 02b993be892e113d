// A canned result's table is opened on the files its creation left open, and its first
// execution fills it without emptying it first. Neither may show: every kind of result (BLOB
// columns, hidden system columns, encryption, identity, set operations) must look exactly as
// one that was closed and opened again after its creation — the same rows, record numbers,
// bookmarks, field and index definitions and header — at its first execution and at the next
// ones, saved to a table, read after its source changed, and next to another result of the
// same shape. A result's table and memory go with its statement, however many there were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/spillfile.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexfile.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using sqlexectest::CursorRows;
using sqlexectest::TLines;

// Scratch tables opened as created, or closed and opened again, for a scope.
class TOpenAsCreated {
public:
  explicit TOpenAsCreated(bool enable) { SetScratchTablesOpenAsCreated(enable); }
  ~TOpenAsCreated() { SetScratchTablesOpenAsCreated(true); }
  TOpenAsCreated(const TOpenAsCreated&) = delete;
  TOpenAsCreated& operator=(const TOpenAsCreated&) = delete;
};

std::string Bytes(const void* data, size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

// Everything a result cursor shows of itself and its table, but its name and the header's
// write time: rows in order with their record numbers and bookmarks, the cursor's and the
// table's field definitions, the index definitions, the data header.
struct TResultImage {
  TLines Rows;
  TLines Positions;
  std::vector<std::string> CursorFields;
  std::vector<std::string> TableFields;
  std::vector<std::string> Indexes;
  std::string Header;
  int32_t RecordSize = 0;
  int32_t BookmarkSize = 0;
  // The files' cache limits (buffers and read-ahead), as the table's files were opened.
  std::vector<int32_t> CacheLimits;

  bool operator==(const TResultImage&) const = default;
};

TResultImage ImageOf(TDataCursor& cursor) {
  TResultImage image;
  TDataTable& table = *cursor.Table();
  for (const TBufferedFile* file :
       {static_cast<const TBufferedFile*>(&table.DataFile()),
        static_cast<const TBufferedFile*>(&table.IndexFile()),
        static_cast<const TBufferedFile*>(&table.BlobFile())}) {
    image.CacheLimits.push_back(file->BufferLimit());
    image.CacheLimits.push_back(file->ReadAheadLimit());
  }
  image.Rows = CursorRows(cursor);
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  std::vector<uint8_t> bookmark(size_t(cursor.GetBookmarkSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    cursor.GetBookmark(bookmark.data());
    image.Positions.push_back(IntToStr(cursor.GetRecNo()) + " " +
                              IntToStr(cursor.GetRecordNumber()) + " " +
                              Bytes(bookmark.data(), bookmark.size()));
  }
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p)
    image.CursorFields.push_back(
        Bytes(cursor.GetFieldDefByPosition(p), sizeof(TFieldDefinition)));
  for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p)
    image.TableFields.push_back(
        Bytes(cursor.GetTableFieldDefByPosition(p), sizeof(TFieldDefinition)));
  for (int32_t slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
    const TIndexDefinition def = cursor.GetIndexDef(slot);
    image.Indexes.push_back(Bytes(&def, sizeof def));
  }
  const TIndexDefinition text = cursor.GetIndexDef(TEXT_INDEX_SLOT);
  image.Indexes.push_back(Bytes(&text, sizeof text));
  TDataFileHeader header;
  std::string password;
  cursor.GetDataHeader(header, password);
  header.LastUpdated = 0.0;
  image.Header = Bytes(&header, sizeof header) + "|" + password;
  image.RecordSize = cursor.GetRecordSize();
  image.BookmarkSize = cursor.GetBookmarkSize();
  return image;
}

class SqlResultCreate : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TLines rows;
    for (int i = 1; i <= 400; ++i)
      rows.push_back(std::to_string(i) + "|" + std::to_string(i % 7) + "|name" +
                     std::to_string(i * 37 % 400) + "|note " + std::to_string(i) + " " +
                     std::string(size_t(i % 90), 'm') + "|" + std::to_string(i % 11) + ".5");
    MakeTable("t", "id INTEGER PK, k INTEGER IDX, name VARCHAR(40), note MEMO, amt FLOAT", rows);
    MakeTable("u", "id INTEGER PK, k INTEGER", {"1|1", "5|2", "90|3", "100000|4"});
  }
  std::string PrivateDir() const { return Dir() + "/private"; }
  size_t PrivateEntries() const {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(PrivateDir()))
      n += entry.path().filename() != GetDataEngine().LockFileName ? 1 : 0;
    return n;
  }
  std::unique_ptr<TQueryStatement> Prepared(const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(&StatementDb());
    statement->SetTableResolver(&StatementDb());
    statement->Prepare(sql);
    return statement;
  }
};

// Result kinds: plain, ordered, indexed look-up, DISTINCT, grouped with the hidden columns of
// AVG and STDDEV, the set operations (INTERSECT's hidden mark), BLOB columns, computed columns,
// TOP, an encrypted result and the identity result.
const char* const kShapes[] = {
    "SELECT id, name, amt FROM t WHERE amt > 5",
    "SELECT id, name, note FROM t ORDER BY name DESC, id",
    "SELECT id, k, name FROM t WHERE k = 3",
    "SELECT DISTINCT k, amt FROM t",
    "SELECT k, COUNT(*), AVG(amt), STDDEV(amt), MAX(name) FROM t GROUP BY k",
    "SELECT id, name FROM t WHERE k < 4 UNION SELECT id, name FROM t WHERE k > 2",
    "SELECT id FROM t INTERSECT SELECT id FROM u",
    "SELECT t.id, t.note, u.k FROM t JOIN u ON t.id = u.id",
    "SELECT id, UPPER(name) AS shout, 2 * amt AS twice FROM t WHERE id < 50",
    "SELECT id, note, amt FROM t ORDER BY amt DESC, id TOP 70",
    "SELECT id, name, note FROM t WHERE id <= 60 ORDER BY id ENCRYPTED WITH 'secret'",
    "SELECT id FROM t WHERE id > 1000",
    "SELECT @@IDENTITY",
};

TEST_F(SqlResultCreate, AResultOpenedAsCreatedShowsWhatAReopenedOneShows) {
  for (const char* sql : kShapes) {
    SCOPED_TRACE(sql);
    TResultImage reopened, reopenedAgain;
    {
      TOpenAsCreated off(false);
      auto statement = Prepared(sql);
      reopened = ImageOf(*statement->Execute());
      reopenedAgain = ImageOf(*statement->Execute());
    }
    auto statement = Prepared(sql);
    TDataCursor& result = *statement->Execute();
    EXPECT_EQ(result.GetDisplayTableName(), "query (" + result.TableName() + ")");
    const TResultImage first = ImageOf(result);
    EXPECT_TRUE(first == reopened);
    EXPECT_EQ(first.Rows, reopened.Rows);
    EXPECT_EQ(first.Positions, reopened.Positions);
    EXPECT_EQ(first.CursorFields, reopened.CursorFields);
    EXPECT_EQ(first.TableFields, reopened.TableFields);
    EXPECT_EQ(first.Indexes, reopened.Indexes);
    EXPECT_EQ(first.CacheLimits, reopened.CacheLimits);
    // Executed again, the result is emptied and filled anew: what it showed the first time.
    const TResultImage again = ImageOf(*statement->Execute());
    EXPECT_EQ(again.Rows, first.Rows);
    EXPECT_EQ(again.Positions, first.Positions);
    EXPECT_EQ(again.CursorFields, first.CursorFields);
    EXPECT_TRUE(again == reopenedAgain);
  }
  EXPECT_EQ(PrivateEntries(), 0u);
}

// A result saved to a table gives the same table whichever way it was opened; a result keeps
// its rows when its source changes; two open results of one shape are two tables.
TEST_F(SqlResultCreate, SavedOrReadAfterItsSourceChangedOrBesideItsTwinAResultKeepsItsRows) {
  const std::string sql = "SELECT id, name, note FROM t WHERE k = 4 ORDER BY name";
  {
    TOpenAsCreated off(false);
    auto statement = Prepared(sql);
    statement->Execute();
    statement->SaveToTable(Db(), "savedold", false);
  }
  auto first = Prepared(sql);
  TDataCursor& one = *first->Execute();
  const TLines rows = CursorRows(one);
  ASSERT_EQ(rows.size(), 57u);
  first->SaveToTable(Db(), "savednew", false);
  EXPECT_EQ(TableRows("savednew"), TableRows("savedold"));
  EXPECT_EQ(sqlexectest::Sorted(TableRows("savednew")), sqlexectest::Sorted(rows));

  auto second = Prepared(sql);
  TDataCursor& two = *second->Execute();
  EXPECT_NE(two.TableName(), one.TableName());
  EXPECT_EQ(Rows("DELETE FROM t WHERE k = 4"), TLines{});
  EXPECT_EQ(CursorRows(one), rows);
  EXPECT_EQ(CursorRows(two), rows);
  second.reset();
  EXPECT_EQ(CursorRows(one), rows);
  EXPECT_EQ(CursorRows(*first->Execute()), TLines{});
}

// A result's blocks are dropped unwritten when its statement goes: in memory and on disk, a
// large result leaves no file, and the next result, under the same name, shows its own rows
// only, also when a statement is freed before its result was read or executed at all.
TEST_F(SqlResultCreate, AResultDroppedUnwrittenLeavesNothingForTheNextOfItsName) {
  const int64_t saved = GetSpillLimit();
  for (const int64_t limit : {saved, int64_t{0}}) {
    SetSpillLimit(limit);
    SCOPED_TRACE(testing::Message() << "spill limit " << limit);
    std::string name;
    for (int round = 0; round < 3; ++round) {
      auto statement = Prepared("SELECT id, name, note FROM t WHERE id > 20 ORDER BY name");
      TDataCursor& result = *statement->Execute();
      if (round == 0) name = result.TableName();
      EXPECT_EQ(result.TableName(), name);
      if (round < 2) EXPECT_EQ(CursorRows(result).size(), 380u);
    }
    Prepared("SELECT id FROM t WHERE id > 20");
    auto next = Prepared("SELECT id, name FROM t WHERE id < 4 ORDER BY id");
    TDataCursor& small = *next->Execute();
    EXPECT_EQ(small.TableName(), name);
    EXPECT_EQ(CursorRows(small), (TLines{"1|name37", "2|name74", "3|name111"}));
    next.reset();
    EXPECT_EQ(PrivateEntries(), 0u);
  }
  SetSpillLimit(saved);
}

// Statements prepared and freed one after another, of each shape, leave no table object, file
// or memory behind: the private database holds no table once they are gone.
TEST_F(SqlResultCreate, TenThousandStatementsLeaveNoTableFileOrMemoryBehind) {
  const int64_t before = TSpillFile::MemoryInUse();
  TDataDirectory* results = Session().OpenDatabase(std::string(), Session().GetPrivateDir(),
                                                   false, true, false);
  const size_t tables = results->TableCount();
  for (int i = 0; i < 10000; ++i) {
    const char* sql = i % 3 == 0   ? "SELECT id, k, name FROM t WHERE k = 3"
                      : i % 3 == 1 ? "SELECT id, note FROM t WHERE id = 17"
                                   : "SELECT id, name FROM t WHERE id < 5 ORDER BY name "
                                     "ENCRYPTED WITH 'secret'";
    {
      auto statement = Prepared(sql);
      ASSERT_FALSE(CursorRows(*statement->Execute()).empty()) << i;
    }
    ASSERT_EQ(TSpillFile::MemoryInUse(), before) << i;
    ASSERT_EQ(results->TableCount(), tables) << i;
  }
  Session().CloseDatabase(results);
  EXPECT_EQ(PrivateEntries(), 0u);
  EXPECT_FALSE(Session().HasPassword("secret"));
}

// An encrypted result on disk (no memory limit) goes with its statement like any other: its
// password was lent to its creation only, and the deletion must not need it.
TEST_F(SqlResultCreate, AnEncryptedResultOnDiskLeavesNoFileBehind) {
  const int64_t saved = GetSpillLimit();
  SetSpillLimit(0);
  for (const bool asCreated : {true, false}) {
    TOpenAsCreated mode(asCreated);
    {
      auto statement = Prepared("SELECT id, note FROM t WHERE id < 30 ENCRYPTED WITH 'secret'");
      EXPECT_EQ(CursorRows(*statement->Execute()).size(), 29u);
      EXPECT_GT(PrivateEntries(), 0u);
    }
    EXPECT_EQ(PrivateEntries(), 0u) << asCreated;
  }
  SetSpillLimit(saved);
}

}  // namespace
}  // namespace tb
