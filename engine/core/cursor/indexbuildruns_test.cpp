// Adding an index gathers the keys from the data file in long runs of slots past the record
// cache. Tables of ~1 KB records span several runs with a partial last one; the trees built
// must hold exactly the live records' keys, in the index's order: duplicates spread across the
// run boundaries, text keys equal over their first 24 bytes, descending and case-insensitive
// keys, a compound unique key, on tables with deleted slots, enciphered slots, and records the
// building cursor appended just before the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/filteropt_testutil.h"
#include "engine/core/cursor/testing/indextree_testutil.h"

namespace tb {
namespace {

enum : int32_t { B_ID = 1, B_GRP, B_NAME, B_PAD, B_FILL };

// About 1 KB a record: a 512 KB run holds ~500 slots.
std::vector<TFieldDefinition> BuildFields() {
  std::vector<TFieldDefinition> fields = {
      filtertest::TestField(B_ID, "Id", FLD_INTEGER, 0, 0, 0),
      filtertest::TestField(B_GRP, "Grp", FLD_INTEGER, 0, 0, 0),
      filtertest::TestField(B_NAME, "Name", FLD_STRING, 40, 0, 0),
      filtertest::TestField(B_PAD, "Pad", FLD_STRING, 480, 0, 0),
      filtertest::TestField(B_FILL, "Fill", FLD_STRING, 480, 0, 0),
  };
  AssignFieldOffsets(fields);
  return fields;
}

struct TTableCase {
  const char* Name;
  int32_t Rows;
  int32_t DeleteEvery;  // 0: none
  bool Encrypted;
  int32_t Unwritten;  // rows the building cursor appends right before its build
};

TIndexDefinition Index(const char* name, std::vector<uint16_t> fields, bool unique = false,
                       bool descending = false, bool caseInsensitive = false) {
  TIndexDefinition d = EmptyIndexDefinition();
  d.Name.Set(name);
  d.Unique = unique ? 1 : 0;
  d.Descending = descending ? 1 : 0;
  d.CaseInsensitive = caseInsensitive ? 1 : 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    d.FieldNumbers[i] = fields[i];
    d.DescendingFields[i] = descending ? 1 : 0;
  }
  d.FieldCount = uint8_t(fields.size());
  return d;
}

class IndexBuildRunsTest : public ::testing::TestWithParam<TTableCase> {
protected:
  void SetUp() override {
    user_ = std::make_unique<coretest::TDbUser>(dir_.Path() + "/");
    const std::vector<TFieldDefinition> fields = BuildFields();
    TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
      return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
    };
    TIndexDefinition primary = EmptyIndexDefinition();
    primary.FieldNumbers[0] = B_ID;
    primary.Unique = 1;
    AssignIndexKeySize(primary, true, lookup, 4096, {.Table = "build"});
    TTableCreateSettings settings;
    settings.Fields = fields;
    const std::vector<TIndexDefinition> indexes = {primary};
    settings.Indexes = indexes;
    settings.Encrypted = GetParam().Encrypted;
    settings.Password = GetParam().Encrypted ? "buildpass" : "";
    Db().ReleaseTable(Db().CreateTable("build", std::string(), settings));
    {
      TDataCursor writer(Db());
      writer.SetTableName("build");
      writer.Open();
      for (int32_t id = 1; id <= GetParam().Rows; ++id) Append(writer, id);
      writer.Close();
    }
    if (GetParam().DeleteEvery > 0)
      filtertest::DeleteEveryNth(Db(), "build", B_ID, GetParam().DeleteEvery);
  }
  void TearDown() override { user_.reset(); }

  TDataDirectory& Db() { return user_->Db(); }

  // Names agree on their first 24 bytes and differ in letter case by the id's parity; the
  // digits are reversed so that the name order is not the slot order.
  static void Append(TDataCursor& writer, int32_t id) {
    std::vector<uint8_t> record(size_t(writer.GetRecordSize()), 0);
    writer.InitRecord(record.data());
    const int32_t grp = id % 7;
    std::string digits = std::to_string(100000 + id);
    digits.assign(digits.rbegin(), digits.rend());
    const std::string name =
        (id % 2 == 0 ? "customer account number " : "CUSTOMER ACCOUNT NUMBER ") + digits;
    writer.SetField(B_ID, record.data(), false, false, &id);
    writer.SetField(B_GRP, record.data(), false, false, &grp);
    writer.SetField(B_NAME, record.data(), false, false, name.c_str());
    const std::string pad = "pad " + std::to_string(id);
    writer.SetField(B_PAD, record.data(), false, false, pad.c_str());
    writer.AppendRecord(record.data());
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
  std::unique_ptr<coretest::TDbUser> user_;
};

TEST_P(IndexBuildRunsTest, AddedIndexesHoldEveryLiveRecordInTheirOrder) {
  TDataCursor cursor(Db());
  cursor.SetTableName("build");
  cursor.Exclusive = true;
  cursor.Open();
  for (int32_t i = 1; i <= GetParam().Unwritten; ++i) Append(cursor, GetParam().Rows + i);
  const TIndexDefinition indexes[] = {
      Index("ByGrp", {B_GRP}),
      Index("ByName", {B_NAME}),
      Index("ByNameDesc", {B_NAME}, false, true),
      Index("ByNameNoCase", {B_NAME}, false, false, true),
      Index("ByGrpName", {B_GRP, B_NAME}, true),
  };
  int32_t slot = 0;
  for (const TIndexDefinition& index : indexes) {
    SCOPED_TRACE(index.Name.Get());
    cursor.AddSecondaryIndex(index, false, false, false);
    ++slot;
    indextest::ExpectIndexHoldsEveryRecord(cursor, slot);
  }
}

const TTableCase kTables[] = {
    {"Plain", 1300, 0, false, 0},
    {"DeletedSlots", 1300, 3, false, 0},
    {"Encrypted", 1300, 5, true, 0},
    {"AppendedByTheBuilder", 1100, 0, false, 250},
};

INSTANTIATE_TEST_SUITE_P(Tables, IndexBuildRunsTest, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tb
