/*
 * Pins the field sizes, the byte layout of definitions and record headers, the record arithmetic
 * and the accepted constant texts. Two parameterized tables run one check over many types and
 * texts, while single tests cover the images and offsets. The Field helper builds definitions with
 * their physical size already derived, which the size and offset tests rely on. Expected offsets
 * and sizes are mostly written as plain numbers, so a changed constant or member order shows up as
 * a failure instead of moving the expectation along with it.
 */
#include "engine/storage/convert/fieldtypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tb {
namespace {

// Starts from an all-zero definition, so members not set here, such as Calculated and Offset, are
// 0. The physical size is computed last because it depends on the three values assigned before it.
TFieldDefinition Field(uint8_t type, uint16_t size = 0, uint8_t subType = 0) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.DataType = type;
  d.SubType = subType;
  d.Size = size;
  CalcFieldPhysicalSize(d);
  return d;
}

// --- Stored, value-buffer and key sizes of every type ------------------------------------------

struct SizeCase {
  // Becomes the last part of the generated test name, so it must be unique in the table and hold
  // only letters, digits or underscores.
  const char* name;
  uint8_t type;
  uint8_t subType;
  uint16_t size;
  int physical;
  // Expected DefaultValueSize, which depends on type and subtype but not on the declared size: a
  // varchar of 20 and one of 512 both expect 513.
  int valueBuffer;
  // Expected FieldKeySize; in this table it differs from the physical size only for BCD, 8 against
  // 34.
  int key;
};

class FieldSizeTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FieldSizeTable, StoredValueAndKeySizesFollowTheTypeTable) {
  const SizeCase& c = GetParam();
  // Field takes the declared size before the subtype, the reverse of their order in SizeCase. Both
  // are integers, so a swap would compile without an error.
  const TFieldDefinition d = Field(c.type, c.size, c.subType);
  EXPECT_EQ(d.PhysicalSize, c.physical) << c.name;
  EXPECT_EQ(DefaultValueSize(c.type, c.subType), c.valueBuffer) << c.name;
  EXPECT_EQ(FieldKeySize(d), c.key) << c.name;
}

// The last three rows use codes outside the known types: their stored and key sizes stay at the
// declared size, while the value buffer is 0 because FixedTypeSize falls to its default.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldSizeTable,
    ::testing::Values(SizeCase{"varchar20", FLD_STRING, 0, 20, 21, 513, 21},
                      SizeCase{"widechar20", FLD_STRING, FLDSUB_WIDE, 20, 41, 256, 41},
                      SizeCase{"char1", FLD_STRING, FLDSUB_FIXED, 1, 2, 513, 2},
                      SizeCase{"guid", FLD_STRING, FLDSUB_GUID, 38, 39, 39, 39},
                      SizeCase{"varchar512", FLD_STRING, 0, 512, 513, 513, 513},
                      SizeCase{"date", FLD_DATE, 0, 0, 4, 4, 4},
                      SizeCase{"blob", FLD_BLOB, 0, 0, 8, 513, 8},
                      SizeCase{"memo", FLD_BLOB, FLDSUB_MEMO, 0, 8, 513, 8},
                      SizeCase{"boolean", FLD_BOOLEAN, 0, 0, 2, 2, 2},
                      SizeCase{"smallint", FLD_SMALLINT, 0, 0, 2, 2, 2},
                      SizeCase{"integer", FLD_INTEGER, 0, 0, 4, 4, 4},
                      SizeCase{"autoinc", FLD_INTEGER, FLDSUB_AUTOINC, 0, 4, 4, 4},
                      SizeCase{"float", FLD_FLOAT, 0, 0, 8, 8, 8},
                      SizeCase{"money", FLD_FLOAT, FLDSUB_MONEY, 0, 8, 8, 8},
                      SizeCase{"bcdKeyedAsCurrency", FLD_BCD, 0, 0, 34, 34, 8},
                      SizeCase{"bytes", FLD_BYTES, 0, 100, 100, 513, 100},
                      SizeCase{"time", FLD_TIME, 0, 0, 4, 4, 4},
                      SizeCase{"timestamp", FLD_TIMESTAMP, 0, 0, 8, 8, 8},
                      SizeCase{"word", FLD_WORD, 0, 0, 2, 2, 2},
                      SizeCase{"varbytes", FLD_VARBYTES, 0, 7, 7, 513, 7},
                      SizeCase{"largeint", FLD_LARGEINT, 0, 0, 8, 8, 8},
                      SizeCase{"unproducedCode13KeepsSize", 13, 0, 7, 7, 0, 7},
                      SizeCase{"unproducedCode19KeepsSize", 19, 0, 3, 3, 0, 3},
                      SizeCase{"unknownType0", FLD_UNKNOWN, 0, 5, 5, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// BCD has declared decimals but no declared length, so it counts as a type without a size, just as
// an integer does.
TEST(FieldTypes, DeclaredSizeLimitsOfSizedTypes) {
  EXPECT_EQ(MaxFieldSize(FLD_STRING, 0), 512);
  EXPECT_EQ(MaxFieldSize(FLD_STRING, FLDSUB_WIDE), 256);
  EXPECT_EQ(MaxFieldSize(FLD_BYTES, 0), 512);
  EXPECT_EQ(MaxFieldSize(FLD_VARBYTES, 0), 512);
  EXPECT_EQ(MaxFieldSize(FLD_INTEGER, 0), 0);
  EXPECT_FALSE(FieldTypeHasSize(FLD_BCD));
}

TEST(FieldTypes, CopyFieldScaleCopiesDeclaredDecimals) {
  TFieldDefinition d = Field(FLD_BCD);
  d.Scale = 4;
  // Field has already run CalcFieldPhysicalSize, which leaves PhysicalScale alone; the 4 gets
  // there only through this call.
  CopyFieldScale(d);
  EXPECT_EQ(d.PhysicalScale, 4);
}

// --- The 768-byte image ---------------------------------------------------------------------------

uint16_t U16At(const uint8_t* p, size_t offset) { return uint16_t(p[offset] | (p[offset + 1] << 8)); }
// Each byte is widened to unsigned before its shift. Left as a promoted int, a top byte of 0x80 or
// more, such as the 0xA1 used below, would not fit after a shift by 24.
uint32_t U32At(const uint8_t* p, size_t offset) {
  return uint32_t(p[offset]) | (uint32_t(p[offset + 1]) << 8) | (uint32_t(p[offset + 2]) << 16) |
         (uint32_t(p[offset + 3]) << 24);
}
// Takes the length byte as it stands, with no limit to the slot, so the image must hold a
// well-formed short string at this offset.
std::string ShortAt(const uint8_t* p, size_t offset) {
  return std::string(reinterpret_cast<const char*>(p + offset + 1), p[offset]);
}

// Multi-byte values have differing bytes, so a swapped byte order or a shifted member changes what
// is read back. For example, 0x0102 must appear as 0x02 at offset 0 and 0x01 at offset 1.
TEST(FieldDefinitionImage, EveryMemberLandsAtItsFileOffset) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = 0x0102;
  d.Name.Set("CustomerName");
  d.Description.Set("Name of the customer");
  d.DataType = FLD_STRING;
  d.SubType = FLDSUB_FIXED;
  d.Size = 0x0140;
  d.Scale = 0x07;
  d.PhysicalSize = 0x0141;
  d.PhysicalScale = 0x08;
  d.Offset = 0x1234;
  d.Required = 1;
  d.CharCase = FLDCASE_UPPER;
  d.MinValue.Set("A");
  d.MaxValue.Set("ZZ");
  d.DefaultValue.Set("none");
  d.Compression = 9;
  d.Calculated = 1;
  d.Expression = 0xA1B2C3D4;
  d.Hidden = 1;
  d.Origin.Set("orders.name");
  d.OriginFieldNo = 0x0304;
  d.Position = 0x0506;
  // WorkArea is a plain byte array, so the short string is built by hand: the length 4, then the
  // four characters without a terminator.
  d.WorkArea[0] = 4;
  std::memcpy(d.WorkArea + 1, "Data", 4);
  // Index 176 is the last byte of the array and of the whole image: 591 + 176 = 767.
  d.WorkArea[176] = 0xEE;

  uint8_t image[768];
  std::memcpy(image, &d, sizeof image);
  EXPECT_EQ(U16At(image, 0), 0x0102);
  EXPECT_EQ(ShortAt(image, 2), "CustomerName");
  EXPECT_EQ(ShortAt(image, 63), "Name of the customer");
  EXPECT_EQ(image[164], FLD_STRING);
  EXPECT_EQ(image[165], FLDSUB_FIXED);
  EXPECT_EQ(U16At(image, 166), 0x0140);
  EXPECT_EQ(image[168], 0x07);
  EXPECT_EQ(U16At(image, 169), 0x0141);
  EXPECT_EQ(image[171], 0x08);
  EXPECT_EQ(U16At(image, 172), 0x1234);
  EXPECT_EQ(image[174], 1);
  EXPECT_EQ(image[175], 2);
  EXPECT_EQ(ShortAt(image, 176), "A");
  EXPECT_EQ(ShortAt(image, 277), "ZZ");
  EXPECT_EQ(ShortAt(image, 378), "none");
  EXPECT_EQ(image[479], 9);
  EXPECT_EQ(image[480], 1);
  EXPECT_EQ(U32At(image, 481), 0xA1B2C3D4u);
  EXPECT_EQ(image[485], 1);
  EXPECT_EQ(ShortAt(image, 486), "orders.name");
  EXPECT_EQ(U16At(image, 587), 0x0304);
  EXPECT_EQ(U16At(image, 589), 0x0506);
  EXPECT_EQ(ShortAt(image, 591), "Data");
  EXPECT_EQ(image[767], 0xEE);
}

TEST(FieldDefinitionImage, ImageReadBackGivesTheSameDefinition) {
  // Bytes left at zero serve as the high halves of the 16-bit values: 2 at offset 169 with 0 at
  // 170 reads as a PhysicalSize of 2.
  uint8_t image[768] = {};
  image[0] = 0xFF;  // field number -1
  image[1] = 0xFF;
  image[2] = 3;
  std::memcpy(image + 3, "Qty", 3);
  image[164] = FLD_WORD;
  image[169] = 2;
  image[172] = 25;
  TFieldDefinition d;
  std::memcpy(&d, image, sizeof d);
  EXPECT_EQ(d.FieldNo, -1);
  EXPECT_EQ(d.Name.Get(), "Qty");
  EXPECT_EQ(d.DataType, FLD_WORD);
  EXPECT_EQ(d.PhysicalSize, 2);
  EXPECT_EQ(d.Offset, 25);
}

TEST(FieldDefinitionImage, CorruptLengthByteNeverReadsPastTheSlot) {
  TFieldDefinition d = EmptyFieldDefinition();
  // Filling every character lets the check tell a read limited to 60 from a longer one, since the
  // bytes after the slot are zero and not 'x'.
  std::memset(d.Name.Chars, 'x', sizeof d.Name.Chars);
  d.Name.Length = 255;  // a damaged file claims 255 characters in a 60-character slot
  EXPECT_EQ(d.Name.Get(), std::string(60, 'x'));
}

TEST(FieldDefinitionImage, LongTextsAreCutToTheSlotAndTheRestZeroed) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.Description.Set(std::string(150, 'd'));
  EXPECT_EQ(d.Description.Length, 100);
  // The shorter text is set over 100 old characters on purpose. If Set wrote only the new ones,
  // index 2 would still hold 'd' and stale text would stay in the image.
  d.Description.Set("ab");
  EXPECT_EQ(d.Description.Get(), "ab");
  EXPECT_EQ(d.Description.Chars[2], 0);
  EXPECT_EQ(d.Description.Chars[99], 0);
}

// --- Record header and pseudo fields ----------------------------------------------------------------

TEST(RecordHeader, TwentyFiveBytesAtTheirOffsets) {
  TRecordHeader h{};
  h.Status = RECORD_FREE;
  h.SlotLink = 0x11223344;
  h.RecordID = 0x55667788;
  // Sixteen different values, 0xA0 to 0xAF, make a digest that is shifted or reordered by even one
  // byte visible.
  for (int i = 0; i < 16; ++i) h.RecordHash[i] = uint8_t(0xA0 + i);
  uint8_t image[25];
  std::memcpy(image, &h, sizeof image);
  EXPECT_EQ(image[0], 1);
  EXPECT_EQ(U32At(image, 1), 0x11223344u);
  EXPECT_EQ(U32At(image, 5), 0x55667788u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(image[9 + i], 0xA0 + i);
}

TEST(PseudoFields, RecordIDAndRecordHashPointAtTheHeader) {
  const TFieldDefinition id = RecordIDDefinition();
  EXPECT_EQ(id.FieldNo, -1);
  EXPECT_EQ(id.Name.Get(), "RecordID");
  EXPECT_EQ(id.DataType, FLD_INTEGER);
  EXPECT_EQ(id.PhysicalSize, 4);
  EXPECT_EQ(id.Offset, 5);
  const TFieldDefinition hash = RecordHashDefinition();
  EXPECT_EQ(hash.FieldNo, -2);
  EXPECT_EQ(hash.Name.Get(), "RecordHash");
  EXPECT_EQ(hash.DataType, FLD_BYTES);
  EXPECT_EQ(hash.SubType, 100);
  EXPECT_EQ(hash.Size, 16);
  EXPECT_EQ(hash.PhysicalSize, 16);
  EXPECT_EQ(hash.Offset, 9);
}

// --- Record size and offsets --------------------------------------------------------------------------

TEST(RecordSize, OneIntegerFieldRoundsThirtyUpToThirtyTwo) {
  // 25 + 4 + 1 = 30 rounds up to 32. The Boolean adds 2 + 1, and 33 rounds up to 40.
  std::vector<TFieldDefinition> defs = {Field(FLD_INTEGER)};
  EXPECT_EQ(CalcRecordSize(defs), 32);
  defs.push_back(Field(FLD_BOOLEAN));
  EXPECT_EQ(CalcRecordSize(defs), 40);
}

// Each offset is the previous one plus the physical size plus 1: 25 + 22 = 47, 47 + 5 = 52, 52 +
// 35 = 87.
TEST(RecordSize, OffsetsRunFromTwentyFiveWithANullFlagEach) {
  std::vector<TFieldDefinition> defs = {Field(FLD_STRING, 20), Field(FLD_INTEGER),
                                        Field(FLD_BCD), Field(FLD_DATE)};
  EXPECT_EQ(AssignFieldOffsets(defs), 96);  // 25 + 22 + 5 + 35 + 5 = 92
  EXPECT_EQ(defs[0].Offset, 25);
  EXPECT_EQ(defs[1].Offset, 47);
  EXPECT_EQ(defs[2].Offset, 52);
  EXPECT_EQ(defs[3].Offset, 87);
}

TEST(RecordSize, CalculatedColumnsTakeNoRoomAndKeepTheirOffsets) {
  std::vector<TFieldDefinition> defs = {Field(FLD_INTEGER), Field(FLD_STRING, 100),
                                        Field(FLD_INTEGER)};
  defs[1].Calculated = 1;
  // An arbitrary marker that the running offset cannot produce here, so finding it afterwards
  // proves the calculated field was skipped and not rewritten.
  defs[1].Offset = 999;
  EXPECT_EQ(CalcRecordSize(defs), 40);  // 25 + 5 + 5 = 35
  EXPECT_EQ(AssignFieldOffsets(defs), 40);
  EXPECT_EQ(defs[1].Offset, 999);
  EXPECT_EQ(defs[2].Offset, 30);
}

// Both lists end at 40, one rounded up from 33 and one already there. Rounding that always moved
// to the next multiple would give 48 for the second.
TEST(RecordSize, ExactMultipleOfEightIsKept) {
  std::vector<TFieldDefinition> defs = {Field(FLD_STRING, 6)};  // 25 + 8 = 33
  EXPECT_EQ(CalcRecordSize(defs), 40);
  defs[0] = Field(FLD_STRING, 13);  // 25 + 15 = 40
  EXPECT_EQ(CalcRecordSize(defs), 40);
}

// With the header the sum is 65,817, rounded up to 65,824. The total is returned whole and not
// wrapped to 16 bits, which is what lets a caller compare it with the limit.
TEST(RecordSize, TooManyWideFieldsReachTheLimitTheCallerRefuses) {
  std::vector<TFieldDefinition> defs(128, Field(FLD_STRING, 512));  // 128 x 514 = 65,792
  EXPECT_GE(CalcRecordSize(defs), MAX_RECORD_SIZE);
}

// --- Valid field constants ---------------------------------------------------------------------------

struct ConstantCase {
  // Converted to std::string at the call, so a text ends at its first zero byte and cannot contain
  // one.
  const char* text;
  uint8_t type;
  bool valid;
};

class FieldConstantTable : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(FieldConstantTable, AcceptsExactlyTheConstantsOfTheType) {
  const ConstantCase& c = GetParam();
  // The type is cast to int for the message because a uint8_t would be streamed as a character.
  EXPECT_EQ(IsValidFieldConstant(c.text, c.type), c.valid)
      << "'" << c.text << "' for type " << int(c.type);
}

// Several rows sit at or past a limit: 70000 is too large for both 16-bit types but fits an
// integer, and 9223372036854775807 is the largest signed 64-bit value, so one more is refused.
// 2004-02-30 has the right form but names no real day.
INSTANTIATE_TEST_SUITE_P(
    Constants, FieldConstantTable,
    ::testing::Values(
        // Empty is valid for every type, BLOBs take nothing else.
        ConstantCase{"", FLD_BLOB, true}, ConstantCase{"", FLD_DATE, true},
        ConstantCase{"", FLD_WORD, true}, ConstantCase{"", FLD_UNKNOWN, true},
        ConstantCase{"x", FLD_BLOB, false}, ConstantCase{"0", FLD_BLOB, false},
        // Strings and byte types take anything.
        ConstantCase{"any text", FLD_STRING, true}, ConstantCase{"\x01\xFF", FLD_BYTES, true},
        ConstantCase{"zz", FLD_VARBYTES, true},
        // The CURRENT_ keywords.
        ConstantCase{"CURRENT_DATE", FLD_DATE, true}, ConstantCase{"current_date", FLD_DATE, true},
        ConstantCase{"Current_Date", FLD_TIMESTAMP, true},
        ConstantCase{"CURRENT_DATE", FLD_TIME, false},
        ConstantCase{"CURRENT_TIME", FLD_TIME, true},
        ConstantCase{"CURRENT_TIME", FLD_TIMESTAMP, true},
        ConstantCase{"CURRENT_TIMESTAMP", FLD_TIMESTAMP, true},
        ConstantCase{"CURRENT_TIMESTAMP", FLD_DATE, false},
        // Engine date and time texts.
        ConstantCase{"2004-06-30", FLD_DATE, true}, ConstantCase{"2004-6-3", FLD_DATE, true},
        ConstantCase{"2004/06/30", FLD_DATE, false}, ConstantCase{"2004-02-30", FLD_DATE, false},
        ConstantCase{"10:30", FLD_TIME, true}, ConstantCase{"25:00", FLD_TIME, false},
        ConstantCase{"2004-06-30 10:30", FLD_TIMESTAMP, true},
        ConstantCase{"2004-06-30", FLD_TIMESTAMP, true},
        ConstantCase{"10:30", FLD_TIMESTAMP, true},
        ConstantCase{"30/06/2004", FLD_TIMESTAMP, false},
        // Numbers within their ranges.
        ConstantCase{"70000", FLD_SMALLINT, false}, ConstantCase{"70000", FLD_WORD, false},
        ConstantCase{"70000", FLD_INTEGER, true}, ConstantCase{"-1", FLD_WORD, false},
        ConstantCase{"-32768", FLD_SMALLINT, true},
        ConstantCase{"9223372036854775807", FLD_LARGEINT, true},
        ConstantCase{"9223372036854775808", FLD_LARGEINT, false},
        ConstantCase{"1.5", FLD_FLOAT, true}, ConstantCase{"1,5", FLD_FLOAT, false},
        ConstantCase{"12.3456", FLD_BCD, true}, ConstantCase{"abc", FLD_BCD, false},
        ConstantCase{"true", FLD_BOOLEAN, true}, ConstantCase{"FALSE", FLD_BOOLEAN, true},
        ConstantCase{"yes", FLD_BOOLEAN, false},
        // Codes the engine does not produce take anything.
        ConstantCase{"whatever", 13, true}, ConstantCase{"whatever", 19, true}));

}  // namespace
}  // namespace tb
