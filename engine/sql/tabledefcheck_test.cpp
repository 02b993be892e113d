// Every refusal of the definition checks, as a table of definition -> code and message, and the
// normalisations a definition gets on its way to the files.
#include "engine/sql/tabledefcheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

TFieldDefinition MakeField(int16_t number, const std::string& name, uint8_t type,
                           uint16_t size = 0, uint8_t subType = 0) {
  // Starts from the empty definition, so compression and the computed mark stay 0 unless a case
  // sets them; CheckTableSettings would refuse an INTEGER that had either.
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = number;
  d.Name.Set(name);
  d.DataType = type;
  d.SubType = subType;
  d.Size = size;
  return d;
}

void SetIndexFields(TIndexDefinition& def, std::initializer_list<uint16_t> numbers) {
  int i = 0;
  // Writes from entry 0 and leaves the entries behind the list alone, so a shorter list over a
  // longer one would keep the old tail. The base definition's lists hold one field, which avoids
  // that.
  for (uint16_t n : numbers) def.FieldNumbers[i++] = n;
}

// Id INTEGER, Name VARCHAR(20), Note MEMO; primary on Id, "ByName" on Name.
TTableDefinition BaseDefinition() {
  // Passes the checks as it stands, so that a refusal comes from the change a case makes to it.
  // Page size 4096, block size 512 and locale 0 are the definition's own defaults.
  TTableDefinition d;
  d.Fields = {MakeField(1, "Id", FLD_INTEGER), MakeField(2, "Name", FLD_STRING, 20),
              MakeField(3, "Note", FLD_BLOB, 0, FLDSUB_MEMO)};
  SetIndexFields(d.Indexes[0], {1});
  d.Indexes[1].Name.Set("ByName");
  SetIndexFields(d.Indexes[1], {2});
  // Apart from the full-text slot, the index checks look only at slots up to this count; a case
  // that fills slot 2 has to raise it.
  d.SecondaryIndexCount = 1;
  return d;
}

const TErrorItems kWhere{.Database = "/data", .Table = "items"};

// `Change` spoils a fresh base definition; `Code` and `Message` are what the first failing check
// must raise. `Case` only labels failures.
struct TRefusal {
  const char* Case;
  std::function<void(TTableDefinition&)> Change;
  uint16_t Code;
  const char* Message;
};

class TableDefCheck : public ::testing::TestWithParam<TRefusal> {};

TEST_P(TableDefCheck, RefusesWithCodeAndMessage) {
  const TRefusal& row = GetParam();
  TTableDefinition d = BaseDefinition();
  row.Change(d);
  // An engine error is the expected way out. If the checks return, FAIL records the case as
  // accepted and leaves the test; an exception of another type is not caught here and fails the
  // test through the framework.
  try {
    CheckTableSettings(d, kWhere);
    FAIL() << row.Case << ": accepted";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), row.Code) << row.Case;
    EXPECT_EQ(e.ErrorText(), row.Message) << row.Case;
  }
}

// The rows roughly follow the order of the checks. Since the first error found is the one raised,
// a change must get past every check that comes before the one it aims at.
const TRefusal kRefusals[] = {
    {"encrypted without password", [](TTableDefinition& d) { d.Encrypted = true; d.Password = "  "; },
     10015, "Password provided for the table 'items' is invalid"},
    {"password of 129 characters",
     [](TTableDefinition& d) { d.Encrypted = true; d.Password = std::string(129, 'p'); }, 10015,
     "Password provided for the table 'items' is invalid"},
    {"unknown locale", [](TTableDefinition& d) { d.LocaleID = 0x7FFFFFFF; }, 15878,
     "The locale support for the table 'items' is not available or installed"},
    {"no fields", [](TTableDefinition& d) { d.Fields.clear(); }, 9492,
     "Maximum or minimum limits on number of fields exceeded in the table 'items'"},
    {"1025 fields",
     [](TTableDefinition& d) {
       // Three base fields and the numbers 4 to 1025 make 3 + 1022 = 1025 fields, one over the
       // limit.
       for (int16_t i = 4; i <= 1025; ++i)
         d.Fields.push_back(MakeField(i, "F" + std::to_string(i), FLD_INTEGER));
     },
     9492, "Maximum or minimum limits on number of fields exceeded in the table 'items'"},
    {"page size 16392 (16385 rounded)",
     [](TTableDefinition& d) { d.IndexPageSize = RoundUpTo8(16385); }, 9487,
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of "
     "fields in an index exceeded in the table 'items'"},
    {"31 secondary indexes", [](TTableDefinition& d) { d.SecondaryIndexCount = 31; }, 9487,
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of "
     "fields in an index exceeded in the table 'items'"},
    {"BLOB block 56", [](TTableDefinition& d) { d.BlobBlockSize = 56; }, 9498,
     "Too many BLOB fields or invalid BLOB block size specified for the table 'items'"},
    {"BLOB block 65544", [](TTableDefinition& d) { d.BlobBlockSize = 65544; }, 9498,
     "Too many BLOB fields or invalid BLOB block size specified for the table 'items'"},
    {"blank name", [](TTableDefinition& d) { d.Fields[1].Name.Set("   "); }, 10038,
     "Invalid or duplicate field name '' specified for the table 'items'"},
    {"recordid with blanks", [](TTableDefinition& d) { d.Fields[1].Name.Set(" recordid "); },
     10038, "Invalid or duplicate field name 'recordid' specified for the table 'items'"},
    {"RecordHash", [](TTableDefinition& d) { d.Fields[1].Name.Set("RECORDHASH"); }, 10038,
     "Invalid or duplicate field name 'RECORDHASH' specified for the table 'items'"},
    {"name starting with a digit", [](TTableDefinition& d) { d.Fields[1].Name.Set("9lives"); },
     10038, "Invalid or duplicate field name '9lives' specified for the table 'items'"},
    // Each field is compared with all others, so the first of a pair is the one named.
    {"names differing in case", [](TTableDefinition& d) { d.Fields[1].Name.Set("ID"); }, 10038,
     "Invalid or duplicate field name 'Id' specified for the table 'items'"},
    {"duplicate field number", [](TTableDefinition& d) { d.Fields[1].FieldNo = 1; }, 10000,
     "Invalid field definition specified for the field 'Id' in the table 'items'"},
    {"type 0", [](TTableDefinition& d) { d.Fields[1].DataType = 0; }, 10000,
     "Invalid field definition specified for the field 'Name' in the table 'items'"},
    {"string of 513", [](TTableDefinition& d) { d.Fields[1].Size = 513; }, 10000,
     "Invalid field definition specified for the field 'Name' in the table 'items'"},
    {"string of 0", [](TTableDefinition& d) { d.Fields[1].Size = 0; }, 10000,
     "Invalid field definition specified for the field 'Name' in the table 'items'"},
    {"wide string of 257",
     [](TTableDefinition& d) { d.Fields[1].SubType = FLDSUB_WIDE; d.Fields[1].Size = 257; },
     10000, "Invalid field definition specified for the field 'Name' in the table 'items'"},
    {"bad integer default", [](TTableDefinition& d) { d.Fields[0].DefaultValue.Set("abc"); },
     10006,
     "Invalid default expression or min/max constraint specified for the field 'Id' in the table "
     "'items'"},
    {"bad date minimum", [](TTableDefinition& d) { d.Fields[0].DataType = FLD_DATE; d.Fields[0].MinValue.Set("tomorrow"); },
     10006,
     "Invalid default expression or min/max constraint specified for the field 'Id' in the table "
     "'items'"},
    {"compressed integer", [](TTableDefinition& d) { d.Fields[0].Compression = 5; }, 10000,
     "Invalid field definition specified for the field 'Id' in the table 'items'"},
    {"BLOB compression 10", [](TTableDefinition& d) { d.Fields[2].Compression = 10; }, 10000,
     "Invalid field definition specified for the field 'Note' in the table 'items'"},
    {"computed column", [](TTableDefinition& d) { d.Fields[0].Calculated = 1; }, 10000,
     "Invalid field definition specified for the field 'Id' in the table 'items'"},
    {"index name starting with a digit", [](TTableDefinition& d) { d.Indexes[1].Name.Set("1st"); },
     10022, "Invalid secondary index name '1st' specified for the table 'items'"},
    {"empty index name", [](TTableDefinition& d) { d.Indexes[1].Name.Set(""); }, 10022,
     "Invalid secondary index name '' specified for the table 'items'"},
    {"duplicate index name",
     [](TTableDefinition& d) {
       // Trimmed and compared without regard to letter case, this equals "ByName". Field 1 is a
       // valid key, so the name is the only thing wrong with the slot.
       d.Indexes[2].Name.Set(" byname ");
       SetIndexFields(d.Indexes[2], {1});
       d.SecondaryIndexCount = 2;
     },
     10027, "The secondary index 'byname' already exists for the table 'items'"},
    {"unknown index field", [](TTableDefinition& d) { SetIndexFields(d.Indexes[1], {7}); }, 10023,
     "Invalid field number '7' specified in the index 'ByName' for the table 'items'"},
    {"gap in the field list", [](TTableDefinition& d) { SetIndexFields(d.Indexes[0], {1, 0, 2}); },
     10023, "Invalid field number '0' specified in the index 'Primary' for the table 'items'"},
    {"BLOB key field", [](TTableDefinition& d) { SetIndexFields(d.Indexes[1], {3}); }, 12292,
     "Invalid field 'Note' specified for the index 'ByName' in the table 'items'"},
    {"key of 338 at page 1024",
     [](TTableDefinition& d) {
       // The limit at this page size is (1024 - 13) / 3 = 337, so 338 bytes are one too many; a
       // size of 335 gives exactly 337 and is accepted further down.
       d.IndexPageSize = 1024;
       d.Fields[1].Size = 336;  // 337 stored + 1 flag byte
     },
     10026, "Invalid key size specified in the index 'ByName' for the table 'items'"},
    {"primary key over the limit",
     [](TTableDefinition& d) {
       d.IndexPageSize = 1024;
       d.Fields[1].Size = 400;
       // The key is 401 + 1 = 402 bytes. ByName keys the same field and breaks the limit too, but
       // slot 0 is checked first, so the error names the primary index.
       SetIndexFields(d.Indexes[0], {2});
     },
     10026, "Invalid key size specified in the index 'Primary' for the table 'items'"},
    {"full-text over an integer", [](TTableDefinition& d) { SetIndexFields(d.Indexes[31], {1}); },
     12292, "Invalid field 'Id' specified for the index 'Sys Text' in the table 'items'"},
    {"full-text over an unknown field",
     [](TTableDefinition& d) { SetIndexFields(d.Indexes[31], {9}); }, 10023,
     "Invalid field number '9' specified in the index 'Sys Text' for the table 'items'"},
};

// Each row becomes a test of its own, numbered and not named, hence the `Case` text in the failure
// messages.
INSTANTIATE_TEST_SUITE_P(Refusals, TableDefCheck, ::testing::ValuesIn(kRefusals));

TEST(TableDefCheckNormalises, NamesSizesOffsetsAndDefaultIndexes) {
  TTableDefinition d = BaseDefinition();
  d.Fields[1].Name.Set(std::string(70, 'n'));
  // A size on a type that takes none is set to 0, not refused.
  d.Fields.push_back(MakeField(4, "Flag", FLD_BOOLEAN, 10));
  d.Fields.push_back(MakeField(5, "Amt", FLD_BCD, 0));
  // Decimals are kept for BCD only: the 2 here survives, the 3 on the INTEGER below is reset to 0.
  d.Fields[4].Scale = 2;
  d.Fields[0].Scale = 3;
  d.Indexes[0] = EmptyIndexDefinition();  // no field: the default RecordID index
  // The memo is allowed in the full-text list although an ordinary index refuses it as a BLOB.
  SetIndexFields(d.Indexes[31], {2, 3});
  CheckTableSettings(d, kWhere);
  EXPECT_EQ(d.Fields[1].Name.Get(), std::string(60, 'n'));
  EXPECT_EQ(d.Fields[3].Size, 0);
  EXPECT_EQ(d.Fields[3].PhysicalSize, 2);
  EXPECT_EQ(d.Fields[0].Scale, 0);
  EXPECT_EQ(d.Fields[4].PhysicalScale, 2);
  EXPECT_EQ(d.Fields[4].PhysicalSize, 34);
  EXPECT_EQ(d.Fields[0].Offset, 25);
  EXPECT_EQ(d.Fields[1].Offset, 30);   // 25 + 4 + 1
  EXPECT_EQ(d.Fields[2].Offset, 52);   // 30 + 21 + 1
  // The default index is unique, so its 5 bytes get no record ID suffix.
  EXPECT_EQ(d.Indexes[0].KeySize, 5);
  EXPECT_EQ(d.Indexes[0].FieldNumbers[0], INDEX_FIELD_RECORDID);
  EXPECT_EQ(d.Indexes[0].Unique, 1);
  // VARCHAR(20) stores 21 bytes and the key adds 1, which makes the 22.
  EXPECT_EQ(d.Indexes[1].KeySize, 22 + 4);  // not unique: the record ID makes keys unique
  EXPECT_EQ(d.Indexes[31].Name.Get(), "Sys Text");
  EXPECT_EQ(d.Indexes[31].KeySize, 68);
  EXPECT_EQ(d.Indexes[31].Compression, 3);
  EXPECT_EQ(d.Indexes[31].FullText, 1);
  EXPECT_EQ(d.Indexes[31].FieldCount, 2);
}

TEST(TableDefCheckNormalises, PageSizeRoundedUpAndLargestKeyAccepted) {
  TTableDefinition d = BaseDefinition();
  d.IndexPageSize = RoundUpTo8(1020);
  EXPECT_EQ(d.IndexPageSize, 1024);
  d.Fields[1].Size = 335;  // 336 stored + 1 = 337, exactly (1024 - 13) / 3
  CheckTableSettings(d, kWhere);
  // 337 passes the limit and the suffix is added afterwards: 337 + 4 = 341.
  EXPECT_EQ(d.Indexes[1].KeySize, 341);
}

TEST(TableDefCheckNormalises, ComputedColumnsAllowedForResultCursors) {
  std::vector<TFieldDefinition> fields = {MakeField(1, "A", FLD_INTEGER),
                                          MakeField(2, "B", FLD_INTEGER)};
  fields[1].Calculated = 1;
  // A value the offset assignment would not produce here; finding it again afterwards shows that
  // the field was passed over.
  fields[1].Offset = 999;
  // Both flags are set: offsets are assigned, and the computed column, which CheckTableSettings
  // would refuse with 10000, is let through.
  CheckFieldDefs(fields, true, true, kWhere);
  EXPECT_EQ(fields[0].Offset, 25);
  EXPECT_EQ(fields[1].Offset, 999);  // computed columns are placed by the cursor
}

TEST(ChooseIndexPageSize, LargestKeyPicksThePage) {
  struct TRow {
    uint16_t NameSize;
    bool Unique;
    int32_t Expected;
  };
  // The key has size + 2 bytes, and 4 more when not unique: 202, 256, 260, 300 and 513. 256 still
  // fits the smallest page, 260 needs the next, and 513 is one past the 512 of the middle one.
  for (const TRow& row : {TRow{200, true, 4096}, TRow{254, true, 4096}, TRow{254, false, 8192},
                          TRow{298, true, 8192}, TRow{511, true, 16384}}) {
    std::vector<TFieldDefinition> fields = {MakeField(1, "Name", FLD_STRING, row.NameSize)};
    // Fills in the stored sizes before the keys are measured, in the order CheckTableSettings
    // uses.
    CheckFieldDefs(fields, true, true, kWhere);
    // Slot 0 stays without fields and counts as the 5-byte default index, so the name index in
    // slot 1 decides the result.
    std::array<TIndexDefinition, 2> indexes = {EmptyIndexDefinition(), EmptyIndexDefinition()};
    SetIndexFields(indexes[1], {1});
    indexes[1].Unique = row.Unique ? 1 : 0;
    EXPECT_EQ(ChooseIndexPageSize(fields, indexes, 1), row.Expected) << row.NameSize;
  }
  // No index field at all: the default RecordID index, the smallest page.
  std::vector<TFieldDefinition> one = {MakeField(1, "A", FLD_INTEGER)};
  std::array<TIndexDefinition, 1> primary = {EmptyIndexDefinition()};
  // The field did not go through CheckFieldDefs, which makes no difference: the default index keys
  // the record ID, so no field is looked up.
  EXPECT_EQ(ChooseIndexPageSize(one, primary, 0), 4096);
}

}  // namespace
}  // namespace tb
