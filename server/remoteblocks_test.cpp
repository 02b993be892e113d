// Record blocks of a remote cursor through the real server program: reads from a record number
// and from a bookmark, and the block refresh, add, update and delete, with two clients of the
// same database seeing and refusing each other's changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using dsctest::F_AMOUNT;
using dsctest::F_ID;
using dsctest::F_NOTE;

// One logged-in client with the items table open on one cursor.
struct TItemsClient {
  explicit TItemsClient(int port) {
    TRemoteSettings settings;
    settings.Port = port;
    settings.Timeout = 60;
    Session = std::make_unique<TRemoteSession>(settings);
    Session->Connect();
    EXPECT_EQ(Session->TryLogin("bob", "bob-pw"), 0);
    Database = Session->OpenDatabase("Sales", false);
    Cursor = std::make_unique<TRemoteCursor>(*Session, Database);
    Cursor->Open("items");
  }
  const TFieldDefinition& Def(int32_t field) const {
    return Cursor->FieldDefs.at(size_t(field) - 1);
  }
  int32_t Id(const std::vector<uint8_t>& record) const {
    const TFieldDefinition& def = Def(F_ID);
    if (record.at(size_t(def.Offset)) == 0) return 0;  // null: a cleared record
    int32_t id = 0;
    std::memcpy(&id, &record[size_t(def.Offset) + 1], 4);
    return id;
  }
  double Amount(const std::vector<uint8_t>& record) const {
    double amount = 0;
    std::memcpy(&amount, &record.at(size_t(Def(F_AMOUNT).Offset) + 1), 8);
    return amount;
  }
  void SetAmount(std::vector<uint8_t>& record, double amount) const {
    record.at(size_t(Def(F_AMOUNT).Offset)) = 1;
    std::memcpy(&record[size_t(Def(F_AMOUNT).Offset) + 1], &amount, 8);
  }
  std::vector<int32_t> Ids(const std::vector<TRemoteRecord>& records) const {
    std::vector<int32_t> ids;
    for (const TRemoteRecord& r : records) ids.push_back(Id(r.Data));
    return ids;
  }
  // The first `n` records in key order.
  std::vector<TRemoteRecord> First(int32_t n) {
    std::vector<TRemoteRecord> records;
    EXPECT_EQ(Cursor->ReadFirstRecordBlock(n, records), 0);
    return records;
  }

  std::unique_ptr<TRemoteSession> Session;
  uint32_t Database = 0;
  std::unique_ptr<TRemoteCursor> Cursor;
};

class RemoteBlocksTest : public TServerFixture {};

TEST_F(RemoteBlocksTest, BlocksReadFromARecordNumberOrABookmark) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  TItemsClient a(port);
  std::vector<TRemoteRecord> got;

  // Near the end the block is short and says so.
  EXPECT_EQ(a.Cursor->ReadAbsoluteRecordBlock(ItemRows - 2, 10, got), TABRA_EOF);
  EXPECT_EQ(a.Ids(got), (std::vector<int32_t>{ItemRows - 2, ItemRows - 1, ItemRows}));
  EXPECT_EQ(a.Cursor->ReadAbsoluteRecordBlock(150, 2, got), 0);
  EXPECT_EQ(a.Ids(got), (std::vector<int32_t>{150, 151}));
  {
    // The server describes the table to the session's first cursor on it only; a second one
    // reads with the same description.
    TRemoteCursor second(*a.Session, a.Database);
    second.Open("items");
    EXPECT_EQ(second.FieldDefs.size(), a.Cursor->FieldDefs.size());
    EXPECT_EQ(second.ReadAbsoluteRecordBlock(7, 2, got), 0);
    EXPECT_EQ(a.Ids(got), (std::vector<int32_t>{7, 8}));
  }

  const std::vector<uint8_t> ten = a.First(10).back().Bookmark;
  struct TCase {
    int32_t Offset;
    bool Back;
    std::vector<int32_t> Ids;
  };
  for (const TCase& c : {TCase{0, false, {10, 11, 12}}, TCase{2, true, {12, 13, 14}},
                         TCase{2, false, {12, 13, 14}}}) {
    EXPECT_EQ(a.Cursor->ReadBookmarkRecordBlock(ten, c.Offset, c.Back, 3, got), 0);
    EXPECT_EQ(a.Ids(got), c.Ids) << c.Offset;
    // Read back, the cursor stands on the bookmark's record again; otherwise after the block.
    EXPECT_EQ(a.Cursor->Position().Bookmark == ten, c.Back) << c.Offset;
  }

  // Another client deletes record 10: once refreshed, its bookmark reads nothing.
  TItemsClient b(port);
  std::vector<TRemoteRecord> first10 = b.First(10);
  EXPECT_EQ(b.Cursor->DeleteRecordBlock({first10.back()}), 0);
  std::vector<TRemoteRecord> shown = {first10.back()};
  a.Cursor->RefreshRecordBlock(shown);
  EXPECT_EQ(a.Id(shown[0].Data), 0);
  EXPECT_EQ(a.Cursor->ReadBookmarkRecordBlock(ten, 0, false, 3, got), TABRA_EOF);
  EXPECT_TRUE(got.empty());
}

TEST_F(RemoteBlocksTest, BlockWritesSeeAndRefuseAnotherClientsChanges) {
  const int port = StartServer();
  ASSERT_NE(port, 0);
  TItemsClient a(port);
  TItemsClient b(port);
  const std::vector<TRemoteRecord> seen = a.First(5);  // what A shows: records 1 to 5
  ASSERT_EQ(a.Ids(seen), (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // B changes record 2 and deletes record 3.
  std::vector<TRemoteRecord> theirs = b.First(5);
  std::vector<uint8_t> values = theirs[1].Data;
  b.SetAmount(values, 77.5);
  ASSERT_EQ(b.Cursor->UpdateRecordBlock(values, theirs[1]), 0);
  EXPECT_EQ(b.Amount(theirs[1].Data), 77.5);
  ASSERT_EQ(b.Cursor->DeleteRecordBlock({theirs[2]}), 0);

  // A's refresh shows both.
  std::vector<TRemoteRecord> fresh = seen;
  a.Cursor->RefreshRecordBlock(fresh);
  EXPECT_EQ(a.Ids(fresh), (std::vector<int32_t>{1, 2, 0, 4, 5}));
  EXPECT_EQ(a.Amount(fresh[1].Data), 77.5);
  EXPECT_EQ(a.Amount(fresh[3].Data), 12.0);

  // A's writes from what it saw before are refused for the records B touched.
  TRemoteRecord stale = seen[1];
  values = stale.Data;
  a.SetAmount(values, 1.0);
  EXPECT_EQ(CodeOf([&] { a.Cursor->UpdateRecordBlock(values, stale); }), TABRA_KEYORRECDELETED);
  EXPECT_EQ(stale.Data, seen[1].Data);
  // A block delete deletes what it can and names the records it could not delete.
  std::vector<int32_t> codes;
  EXPECT_EQ(a.Cursor->DeleteRecordBlock({seen[0], seen[1], seen[2], seen[4]}, &codes),
            TABRA_KEYORRECDELETED);
  EXPECT_EQ(codes, (std::vector<int32_t>{0, TABRA_KEYORRECDELETED, TABRA_KEYORRECDELETED, 0}));

  // A adds a record with a memo; B reads it back, and sees records 1 and 5 deleted, 2 kept.
  std::vector<uint8_t> added(size_t(a.Cursor->RecordSize()), 0);
  const TFieldDefinition& id = a.Def(F_ID);
  added[size_t(id.Offset)] = 1;
  const int32_t newId = 500;
  std::memcpy(&added[size_t(id.Offset) + 1], &newId, 4);
  a.SetAmount(added, 2.25);
  TRemoteRecord stored;
  ASSERT_EQ(a.Cursor->AddRecordBlock(added, stored, {{F_NOTE, "remote memo"}}), 0);
  EXPECT_EQ(a.Id(stored.Data), newId);
  EXPECT_NE(stored.Data.at(size_t(a.Def(F_NOTE).Offset)), 0);
  std::vector<TRemoteRecord> added1 = {stored};
  b.Cursor->RefreshRecordBlock(added1);
  EXPECT_EQ(added1[0].Data, stored.Data);
  std::vector<TRemoteRecord> got;
  ASSERT_EQ(b.Cursor->ReadBookmarkRecordBlock(stored.Bookmark, 0, false, 1, got), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(b.Id(got[0].Data), newId);
  EXPECT_EQ(b.Amount(got[0].Data), 2.25);
  EXPECT_EQ(b.Ids(b.First(3)), (std::vector<int32_t>{2, 4, 6}));
}

}  // namespace
}  // namespace servertest
}  // namespace tb
