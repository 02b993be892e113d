// Table streams: the three modes round-trip, a stream loads into a compatible table of another
// shape, and a damaged stream (bad signature, cut anywhere, random bytes) gives 11312 with its
// text and never reads beyond the buffer.
#include "engine/sql/tablestream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/sql/testing/tablemaint_testutil.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

using namespace mainttest;

// Save and Load each open and close a cursor of their own, so the tests carry records from one
// table to another only as a byte vector.
class TableStream : public coretest::TDatabaseTest {
protected:
  void Create(const std::string& table, int32_t rows, size_t noteSize = 700) {
    CreateTable(*MakeCursor(Db(), table), SampleDefinition(), false);
    if (rows > 0) AddRows(Db(), table, SampleRows(1, rows, noteSize));
  }
  std::vector<uint8_t> Save(const std::string& table, int32_t mode) {
    auto c = MakeCursor(Db(), table, false);
    c->Open();
    std::vector<uint8_t> bytes = SaveToStream(*c, mode);
    c->Close();
    return bytes;
  }
  void Load(const std::string& table, const std::vector<uint8_t>& bytes, int32_t mode,
            size_t length = SIZE_MAX) {
    auto c = MakeCursor(Db(), table, false);
    c->Open();
    // Runs also when LoadFromStream throws, so a refused load leaves no open cursor behind when
    // the test reads the table afterwards.
    auto close = ScopeExit([&] { c->Close(); });
    // A copy of exactly the given length, so that the sanitizer sees any read beyond it.
    const size_t n = std::min(length, bytes.size());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(n, 1)]);
    if (n > 0) std::memcpy(exact.get(), bytes.data(), n);
    LoadFromStream(*c, exact.get(), n, mode);
  }
  // Returns the error's message, or an empty string when the load succeeds. A search for the
  // expected text then finds nothing and the calling test fails. An exception of another kind
  // passes through and fails the test too.
  std::string LoadError(const std::string& table, const std::vector<uint8_t>& bytes, int32_t mode,
                        size_t length = SIZE_MAX) {
    try {
      Load(table, bytes, mode, length);
    } catch (const ETabraEngineError& e) {
      EXPECT_TRUE(e.ErrorCode() == TABRA_LOADSTREAMERROR || e.ErrorCode() == TABRA_OUTOFRANGE)
          << e.what();
      return e.what();
    }
    return {};
  }
};

TEST_F(TableStream, EmptyTableInModeZeroIsHeaderAndFieldsOnly) {
  Create("t", 0);
  const std::vector<uint8_t> bytes = Save("t", 0);
  size_t entries = 0;
  // Besides its name, an entry takes 5 bytes: type 1, stored size 2, decimals 1, name length 1.
  // The five names have 19 letters, so the entries take 25 + 19 = 44 bytes, and with the 26 before
  // them the stream has 70.
  for (const char* name : {"Id", "Name", "Note", "Day", "Amount"}) entries += 5 + strlen(name);
  EXPECT_EQ(bytes.size(), 26 + entries);
  int64_t version = 0;
  // The version follows the 16-byte signature.
  std::memcpy(&version, bytes.data() + 16, 8);
  EXPECT_EQ(version, 42600);
}

TEST_F(TableStream, ModesZeroAndOneRoundTrip) {
  Create("t", 25);
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const std::string target = "u" + std::to_string(mode);
    Create(target, 0);
    Load(target, Save("t", mode), mode);
    EXPECT_EQ(ReadRows(Db(), target), SampleRows(1, 25, 700));
    EXPECT_TRUE(Verify(Db(), target).Result) << Verify(Db(), target).Text();
  }
  // Mode 1 keeps record IDs: rows written in reverse carry IDs 25 down to 1 by Id.
  Create("r", 0);
  std::vector<TSampleRow> reversed = SampleRows(1, 25, 700);
  std::reverse(reversed.begin(), reversed.end());
  AddRows(Db(), "r", reversed);
  // A plain copy appends the records in the order the cursor walks them, so Id 1 goes in first and
  // gets record ID 1. In the source it was appended last, as number 25, and mode 1 carries that
  // over.
  for (int32_t mode : {0, 1}) {
    const std::string target = "k" + std::to_string(mode);
    Create(target, 0);
    Load(target, Save("r", mode), mode);
    auto c = MakeCursor(Db(), target, false);
    c->Open();
    std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
    c->SetToBegin();
    ASSERT_EQ(c->GetNextRecord(rec.data()), TABRA_NONE);
    EXPECT_EQ(TDataCursor::GetBufferRecordID(rec.data()), mode == 1 ? 25 : 1) << mode;
    c->Close();
  }
}

TEST_F(TableStream, ModeTwoAppliesTheDeletedSlots) {
  Create("t", 6);
  // The server's copy: the same records, then record 2 deleted there.
  Create("copy", 0);
  // Mode 1, because changes are applied by slot: the copy must hold each record under the same
  // number and ID as the source.
  Load("copy", Save("t", 1), 1);
  {
    auto c = MakeCursor(Db(), "t");
    c->Open();
    std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
    c->SetToBegin();
    // Two steps from the beginning leave record 2 in the buffer, the one to delete.
    c->GetNextRecord(rec.data());
    c->GetNextRecord(rec.data());
    c->DeleteRecord(rec.data(), false);
    c->Close();
  }
  // Taken after the delete, so the stream carries the slot whose status is no longer 0.
  const std::vector<uint8_t> changes = Save("t", 2);
  Load("copy", changes, 2);
  std::vector<TSampleRow> expected = SampleRows(1, 6, 700);
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(ReadRows(Db(), "copy"), expected);
}

TEST_F(TableStream, LoadsIntoALongerStringFieldByName) {
  Create("t", 3);
  TTableDefinition wider;
  TFieldDefinition name = EmptyFieldDefinition();
  name.FieldNo = 1;
  // Differs from the source's "Name" in case and stands first instead of second, so a match by
  // position or exact spelling would fail.
  name.Name.Set("NAME");
  name.DataType = FLD_STRING;
  name.Size = 60;
  TFieldDefinition id = EmptyFieldDefinition();
  id.FieldNo = 2;
  id.Name.Set("Id");
  id.DataType = FLD_LARGEINT;
  wider.Fields = {name, id};
  CreateTable(*MakeCursor(Db(), "u"), wider, false);
  auto c = MakeCursor(Db(), "t", false);
  c->Open();
  // Only the two fields that "u" has go into the stream; a field name missing from the target
  // refuses the load.
  std::vector<TFieldDefinition> two = {*c->FieldDefByName("Id"), *c->FieldDefByName("Name")};
  c->SetFieldDescriptors(2, two.data());
  const std::vector<uint8_t> bytes = SaveToStream(*c, 0);
  c->Close();
  Load("u", bytes, 0);
  auto u = MakeCursor(Db(), "u", false);
  u->Open();
  std::vector<uint8_t> rec(size_t(u->GetRecordSize()));
  u->SetToBegin();
  ASSERT_EQ(u->GetNextRecord(rec.data()), TABRA_NONE);
  char text[64] = {};
  int64_t value = 0;
  bool isNull = true;
  // Field numbers are those of "u": 1 is the name, 2 the Id, now read as a 64-bit value.
  u->GetField(1, rec.data(), isNull, text);
  u->GetField(2, rec.data(), isNull, &value);
  EXPECT_EQ(std::string(text), SampleRow(1).Name);
  EXPECT_EQ(value, 1);
  u->Close();
}

TEST_F(TableStream, BadSignatureUnknownFieldAndOldVersionSizes) {
  Create("t", 2);
  Create("u", 0);
  std::vector<uint8_t> bytes = Save("t", 0);
  std::vector<uint8_t> bad = bytes;
  // Flipping all bits of one signature byte guarantees a different digest.
  bad[3] ^= 0xFF;
  EXPECT_NE(LoadError("u", bad, 0).find("Invalid signature in stream data"), std::string::npos);
  std::vector<uint8_t> unknown = bytes;
  // Skips the 26 bytes before the entries and the 5 before the name, which lands on the first
  // letter of the first field.
  unknown[26 + 5] = 'X';  // "Id" becomes "Xd"
  EXPECT_NE(LoadError("u", unknown, 0).find("Xd"), std::string::npos);
  // Both streams were refused before a record was added.
  EXPECT_TRUE(ReadRows(Db(), "u").empty());
  // A version 4.01 stream stores sizes in one byte.
  std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 26);
  // Below 40200, so the loader takes one byte for each stored size. The signature copied from the
  // valid stream still holds.
  const int64_t v401 = 40100;
  std::memcpy(old.data() + 16, &v401, 8);
  // The field count, low byte first: one field.
  old[24] = 1;
  old[25] = 0;
  const uint8_t entry[] = {FLD_INTEGER, 4, 0, 2, 'I', 'd'};
  old.insert(old.end(), std::begin(entry), std::end(entry));
  // The present flag, then 42 in the four bytes the entry declares. Mode 0 puts no slot, ID, hash
  // or status before it.
  const uint8_t value[] = {1, 42, 0, 0, 0};
  old.insert(old.end(), std::begin(value), std::end(value));
  Load("u", old, 0);
  ASSERT_EQ(ReadRows(Db(), "u").size(), 1u);
  EXPECT_EQ(ReadRows(Db(), "u")[0].Id, 42);
}

TEST_F(TableStream, EveryCutGivesItsMessageAndKeepsEarlierRecords) {
  Create("t", 3, 600);
  const std::vector<uint8_t> bytes = Save("t", 1);
  Create("empty", 0);
  const size_t headerSize = Save("empty", 1).size();  // a stream without records is whole
  for (size_t cut = 1; cut < bytes.size(); cut += 23) {
    // The cuts run 1, 24, 47, 70, and 70 is exactly the header's size: that stream would load
    // without an error. A cut at the end of a record would be whole as well, so another step or
    // note size must keep clear of those places.
    if (cut == headerSize) continue;
    SCOPED_TRACE(cut);
    const std::string target = "c" + std::to_string(cut);
    Create(target, 0);
    const std::string message = LoadError(target, bytes, 1, cut);
    EXPECT_NE(message.find("in stream data"), std::string::npos) << message;
  }
  Create("blob", 0);
  // Cut inside the last record's BLOB value.
  EXPECT_NE(LoadError("blob", bytes, 1, bytes.size() - 40)
                .find("Invalid BLOB data value in stream data"),
            std::string::npos);
  // The third record is the incomplete one; the two before it stay.
  EXPECT_EQ(ReadRows(Db(), "blob").size(), 2u);
}

TEST_F(TableStream, RandomDamageNeverCrashes) {
  Create("t", 4, 300);
  const std::vector<uint8_t> bytes = Save("t", 1);
  // The fixed seed repeats the same damage in every run, so a failing round can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> damaged = bytes;
    // Offsets start at 26, leaving signature, version and field count intact: the load gets past
    // them and the damage meets the code that reads entries and records.
    for (int i = 0; i < 4; ++i)
      damaged[26 + random() % (damaged.size() - 26)] = uint8_t(random());
    const std::string target = "r" + std::to_string(round);
    Create(target, 0);
    try {
      // The stream was saved in mode 1, so modes 0 and 2 also read it with the wrong layout or
      // meaning. A load that succeeds is accepted too.
      Load(target, damaged, int32_t(round % 3));
    } catch (const ETabraEngineError&) {
      // Refused: what the test asks is that it never crashes or reads beyond the buffer.
    }
  }
}

}  // namespace
}  // namespace tb
