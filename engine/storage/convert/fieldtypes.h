// Field data types, the field definition and the record image.
//
// Field definition: 768 bytes, little-endian, the same image in memory and in the data file
// (the data file stores the 768 bytes as they stand, one per field after its 512-byte header).
//
//   OFFSET SIZE  FIELD            MEANING
//        0    2  FieldNo          1-based position in the table; -1 RecordID, -2 RecordHash
//        2   61  Name             short string, up to 60 characters
//       63  101  Description      short string, up to 100 characters
//      164    1  DataType         type code (FLD_*)
//      165    1  SubType          subtype code (FLDSUB_*)
//      166    2  Size             declared size in characters or bytes; 0 for types without one
//      168    1  Scale            declared decimals (BCD only)
//      169    2  PhysicalSize     bytes of the value in the record (CalcFieldPhysicalSize)
//      171    1  PhysicalScale    copy of Scale (CopyFieldScale)
//      172    2  Offset           record position of the null flag; the value follows at +1
//      174    1  Required         a value must be given
//      175    1  CharCase         0 unchanged, 1 lower case, 2 upper case (string values)
//      176  101  MinValue         short string: constant text
//      277  101  MaxValue         short string: constant text
//      378  101  DefaultValue     short string: constant text
//      479    1  Compression      zlib level 0-9 of a BLOB field; 0 otherwise
//      480    1  Calculated       1: computed column of a result set, no room in a stored record
//      481    4  Expression       handle of a computed column's expression (never a pointer)
//      485    1  Hidden           1: auxiliary result column, hashed as zeros
//      486  101  Origin           short string, cursor copies: "table.field" of the source
//      587    2  OriginFieldNo    cursor copies: source field number
//      589    2  Position         1-based index of the definition, set by every lookup
//      591  177  WorkArea         cursors: origin database name (short string, 101 bytes); else 0
//
// Bytes 481 to 767 are working state: a reader of a data file ignores them.
//
// Record image (a data-file slot or a cursor's record buffer), record size bytes:
//
//   OFFSET SIZE  FIELD            MEANING
//        0    1  Status           0 in use, 1 free slot; other values belong to record operations
//        1    4  SlotLink         free slot: next free slot (0 ends the list); in use: own slot
//        5    4  RecordID         unique in the table
//        9   16  RecordHash       MD5 digest of the record's contents
//       25    *  field slots      per stored field in definition order: null flag (1 = value)
//                                 then PhysicalSize bytes
//        *    *  padding          zeros up to the record size
//
// Record size = 25 + sum of (PhysicalSize + 1) over the fields that are not calculated, rounded
// up to a multiple of 8, and below 65,535. Offsets run from 25, each the previous + size + 1.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "engine/storage/base/shortstring.h"
#include "engine/storage/base/unaligned.h"

namespace tb {

static_assert(std::endian::native == std::endian::little,
              "definition and record images are little-endian and read in place");

// Field data type codes. Codes 13, 14, 16, 17 and 19 and above are never produced; 0 is invalid
// in a stored table.
enum : uint8_t {
  FLD_UNKNOWN = 0,
  FLD_STRING = 1,
  FLD_DATE = 2,
  FLD_BLOB = 3,
  FLD_BOOLEAN = 4,
  FLD_SMALLINT = 5,
  FLD_INTEGER = 6,
  FLD_FLOAT = 7,
  FLD_BCD = 8,
  FLD_BYTES = 9,
  FLD_TIME = 10,
  FLD_TIMESTAMP = 11,
  FLD_WORD = 12,
  FLD_VARBYTES = 15,
  FLD_LARGEINT = 18,
};

// Subtype codes.
enum : uint8_t {
  FLDSUB_NONE = 0,
  FLDSUB_MONEY = 21,       // float
  FLDSUB_MEMO = 22,        // BLOB; 22 to 36 are all BLOB subtypes
  FLDSUB_GRAPHIC = 26,     // BLOB
  FLDSUB_AUTOINC = 29,     // 32-bit integer
  FLDSUB_FIXED = 31,       // string: CHAR
  FLDSUB_WIDE = 32,        // string: UTF-16LE characters
  FLDSUB_GUID = 50,        // string
  FLDSUB_RECORDHASH = 100, // the RecordHash pseudo field
  FLDSUB_BLOB_FIRST = 22,
  FLDSUB_BLOB_LAST = 36,
};

// Character case of string values.
enum : uint8_t { FLDCASE_UNCHANGED = 0, FLDCASE_LOWER = 1, FLDCASE_UPPER = 2 };

// Record status byte.
enum : uint8_t { RECORD_IN_USE = 0, RECORD_FREE = 1 };

// Limits of a table's definitions.
constexpr int32_t FIELD_DEFINITION_SIZE = 768;
constexpr int32_t RECORD_HEADER_SIZE = 25;
constexpr int32_t MAX_FIELD_COUNT = 1024;
constexpr int32_t MAX_BLOB_FIELD_COUNT = 128;
constexpr int32_t MAX_FIELD_NAME_LENGTH = 60;
constexpr int32_t MAX_RECORD_SIZE = 65535;  // exclusive: a record size must stay below it
constexpr int32_t MAX_STRING_FIELD_SIZE = 512;
constexpr int32_t MAX_WIDESTRING_FIELD_SIZE = 256;
constexpr int16_t RECORDID_FIELDNO = -1;
constexpr int16_t RECORDHASH_FIELDNO = -2;

// One field's definition, byte for byte the 768-byte image (layout at the top of this file).
// Every member has alignment 1, so the struct is the image without packing and a definition can
// be copied to and from file bytes with memcpy.
struct TFieldDefinition {
  TUnaligned<int16_t> FieldNo;
  TShortString<60> Name;
  TShortString<100> Description;
  uint8_t DataType;
  uint8_t SubType;
  TUnaligned<uint16_t> Size;
  uint8_t Scale;
  TUnaligned<uint16_t> PhysicalSize;
  uint8_t PhysicalScale;
  TUnaligned<uint16_t> Offset;
  uint8_t Required;
  uint8_t CharCase;
  TShortString<100> MinValue;
  TShortString<100> MaxValue;
  TShortString<100> DefaultValue;
  uint8_t Compression;
  uint8_t Calculated;
  TUnaligned<uint32_t> Expression;
  uint8_t Hidden;
  TShortString<100> Origin;
  TUnaligned<int16_t> OriginFieldNo;
  TUnaligned<uint16_t> Position;
  uint8_t WorkArea[177];
};

// The 25 bytes that open every record image.
struct TRecordHeader {
  uint8_t Status;
  TUnaligned<uint32_t> SlotLink;
  TUnaligned<int32_t> RecordID;
  uint8_t RecordHash[16];
};

static_assert(sizeof(TFieldDefinition) == FIELD_DEFINITION_SIZE && alignof(TFieldDefinition) == 1);
static_assert(std::is_trivially_copyable_v<TFieldDefinition>);
static_assert(sizeof(TRecordHeader) == RECORD_HEADER_SIZE);
static_assert(offsetof(TFieldDefinition, Name) == 2);
static_assert(offsetof(TFieldDefinition, Description) == 63);
static_assert(offsetof(TFieldDefinition, DataType) == 164);
static_assert(offsetof(TFieldDefinition, PhysicalSize) == 169);
static_assert(offsetof(TFieldDefinition, Offset) == 172);
static_assert(offsetof(TFieldDefinition, MinValue) == 176);
static_assert(offsetof(TFieldDefinition, DefaultValue) == 378);
static_assert(offsetof(TFieldDefinition, Compression) == 479);
static_assert(offsetof(TFieldDefinition, Expression) == 481);
static_assert(offsetof(TFieldDefinition, Origin) == 486);
static_assert(offsetof(TFieldDefinition, Position) == 589);
static_assert(offsetof(TFieldDefinition, WorkArea) == 591);
static_assert(offsetof(TRecordHeader, RecordID) == 5);
static_assert(offsetof(TRecordHeader, RecordHash) == 9);

// Bytes of the definition image from which everything is working state.
constexpr size_t FIELD_DEFINITION_WORK_START = offsetof(TFieldDefinition, Expression);

// An all-zero definition.
TFieldDefinition EmptyFieldDefinition();
// The fixed definitions of the two pseudo fields every table has: RecordID (-1, integer,
// 4 bytes at offset 5) and RecordHash (-2, bytes of subtype 100, 16 bytes at offset 9). Their
// offsets point at the value itself; there is no null flag.
TFieldDefinition RecordIDDefinition();
TFieldDefinition RecordHashDefinition();

// PhysicalSize from DataType, SubType and Size: strings size + 1 (2 x size + 1 wide); date,
// integer, time 4; BLOB, float, timestamp, large integer 8; Boolean, small integer, word 2;
// BCD 34; every other type keeps its declared size.
// Stored size of a type whose size is fixed (Date, Integer, Time 4; Boolean, SmallInt, Word 2;
// Float, Timestamp, LargeInt 8; BCD 34); 0 for the types whose size is declared.
int32_t FixedTypeSize(uint8_t dataType);
void CalcFieldPhysicalSize(TFieldDefinition& definition);
// PhysicalScale := Scale.
void CopyFieldScale(TFieldDefinition& definition);
// Bytes an expression value or parameter of the type needs: strings 513 (wide 256, GUID 39);
// BLOB and byte types 513; the fixed types their stored size; 0 for codes the engine does not
// produce (including 0).
int32_t DefaultValueSize(uint8_t dataType, uint8_t subType);
// Bytes of the field's value in an index key: 8 for BCD (keyed as Currency), else PhysicalSize.
int32_t FieldKeySize(const TFieldDefinition& definition);
// True for the types whose declared size is a length (strings, bytes, variable bytes).
bool FieldTypeHasSize(uint8_t dataType);
// Largest declared size of such a type: 256 for wide strings, else 512; 0 for other types.
int32_t MaxFieldSize(uint8_t dataType, uint8_t subType);

// Whether a default, minimum or maximum text is a valid constant of the type. Empty texts,
// strings and byte types always are; a BLOB takes no other text; the date and time types take
// the CURRENT_ keywords (any case) or the engine's fixed text forms; the numeric types and
// Boolean their engine text forms within their range; unknown types anything.
bool IsValidFieldConstant(const std::string& text, uint8_t dataType);

// The record size of a list of definitions with their PhysicalSize set: 25 + (PhysicalSize + 1)
// per field that is not calculated, rounded up to a multiple of 8. The caller refuses a size of
// MAX_RECORD_SIZE or more.
int32_t CalcRecordSize(std::span<const TFieldDefinition> definitions);
// Sets the Offset of each field that is not calculated to the running offset (25, then
// + PhysicalSize + 1 per field) and returns the record size as CalcRecordSize does. Calculated
// fields keep their offsets: the cursor places them beyond the stored record.
int32_t AssignFieldOffsets(std::span<TFieldDefinition> definitions);

}  // namespace tb
