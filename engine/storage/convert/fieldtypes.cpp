/*
 * Derives the sizes of table fields and lays them out in a record. FixedTypeSize feeds both the
 * stored sizes and the value-buffer sizes. CalcFieldPhysicalSize writes its result into the
 * definition, and key sizes, record sizes and offsets are then read from there, so it has to run
 * before them and again after a change of type, subtype or declared size. The functions keep no
 * state between calls. Constant texts are checked separately, by type alone.
 */
#include "engine/storage/convert/fieldtypes.h"

#include <cstring>

#include "engine/storage/base/engineutil.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/os/ostext.h"

namespace tb {

TFieldDefinition EmptyFieldDefinition() {
  TFieldDefinition d;
  // Zeroing the whole object gives each short string length 0 and clears its unused text bytes, so
  // no leftover stack bytes end up in an image that is copied byte for byte.
  std::memset(&d, 0, sizeof d);
  return d;
}

TFieldDefinition RecordIDDefinition() {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = RECORDID_FIELDNO;
  d.Name.Set("RecordID");
  d.DataType = FLD_INTEGER;
  d.PhysicalSize = 4;
  d.Offset = offsetof(TRecordHeader, RecordID);
  return d;
}

TFieldDefinition RecordHashDefinition() {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = RECORDHASH_FIELDNO;
  d.Name.Set("RecordHash");
  d.DataType = FLD_BYTES;
  d.SubType = FLDSUB_RECORDHASH;
  // The two sizes agree because byte types are stored at their declared size, without the extra
  // byte a string has.
  d.Size = 16;
  d.PhysicalSize = 16;
  d.Offset = offsetof(TRecordHeader, RecordHash);
  return d;
}

int32_t FixedTypeSize(uint8_t dataType) {
  switch (dataType) {
    case FLD_DATE:
    case FLD_INTEGER:
    case FLD_TIME:
      return 4;
    case FLD_BOOLEAN:
    case FLD_SMALLINT:
    case FLD_WORD:
      return 2;
    case FLD_FLOAT:
    case FLD_TIMESTAMP:
    case FLD_LARGEINT:
      return 8;
    case FLD_BCD:
      return 34;
    default:
      return 0;
  }
}

void CalcFieldPhysicalSize(TFieldDefinition& definition) {
  const uint16_t size = definition.Size;
  uint16_t physical = size;
  // A nonzero fixed size wins whatever Size holds; zero passes on to the string, BLOB and
  // declared-size cases. A declared size of 20 gives 2 x 20 + 1 = 41 for a wide string and 21 for
  // a plain one.
  if (const int32_t fixed = FixedTypeSize(definition.DataType)) {
    physical = static_cast<uint16_t>(fixed);
  } else if (definition.DataType == FLD_STRING) {
    // Declared sizes are held to 512 (256 wide) where definitions are checked.
    physical = static_cast<uint16_t>(
        (definition.SubType == FLDSUB_WIDE ? 2u * size : uint32_t{size}) + 1u);
  } else if (definition.DataType == FLD_BLOB) {
    physical = 8;
  }
  definition.PhysicalSize = physical;
}

void CopyFieldScale(TFieldDefinition& definition) { definition.PhysicalScale = definition.Scale; }

int32_t DefaultValueSize(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
    case FLD_STRING:
      if (subType == FLDSUB_WIDE) return 256;
      if (subType == FLDSUB_GUID) return 39;
      return 513;
    case FLD_BLOB:
    case FLD_BYTES:
    case FLD_VARBYTES:
      return 513;
    default:
      return FixedTypeSize(dataType);
  }
}

int32_t FieldKeySize(const TFieldDefinition& definition) {
  if (definition.DataType == FLD_BCD) return 8;
  return definition.PhysicalSize;
}

bool FieldTypeHasSize(uint8_t dataType) {
  return dataType == FLD_STRING || dataType == FLD_BYTES || dataType == FLD_VARBYTES;
}

int32_t MaxFieldSize(uint8_t dataType, uint8_t subType) {
  if (!FieldTypeHasSize(dataType)) return 0;
  return dataType == FLD_STRING && subType == FLDSUB_WIDE ? MAX_WIDESTRING_FIELD_SIZE
                                                          : MAX_STRING_FIELD_SIZE;
}

namespace {

bool SameKeyword(const std::string& text, const char* keyword) {
  return CompareTextShort(text, keyword) == 0;
}

}  // namespace

bool IsValidFieldConstant(const std::string& text, uint8_t dataType) {
  // Empty text is accepted before the switch, so the BLOB case below refuses only texts that hold
  // something.
  if (dataType == FLD_STRING || dataType == FLD_BYTES || dataType == FLD_VARBYTES ||
      text.empty())
    return true;
  switch (dataType) {
    case FLD_BLOB:
      return false;
    case FLD_DATE:
      return SameKeyword(text, "CURRENT_DATE") || IsValidEngineDateText(text);
    case FLD_TIME:
      return SameKeyword(text, "CURRENT_TIME") || IsValidEngineTimeText(text);
    case FLD_TIMESTAMP:
      return SameKeyword(text, "CURRENT_TIMESTAMP") || SameKeyword(text, "CURRENT_DATE") ||
             SameKeyword(text, "CURRENT_TIME") || IsValidEngineDateText(text) ||
             IsValidEngineTimeStampText(text) || IsValidEngineTimeText(text);
    case FLD_BOOLEAN:
      return IsValidEngineBooleanText(text);
    case FLD_SMALLINT:
      return IsValidSmallIntText(text);
    case FLD_INTEGER:
      return IsValidIntegerText(text);
    case FLD_FLOAT:
      return IsValidEngineFloatText(text);
    case FLD_BCD:
      return IsValidEngineBcdText(text);
    case FLD_WORD:
      return IsValidWordText(text);
    case FLD_LARGEINT:
      return IsValidLargeIntText(text);
    default:
      return true;
  }
}

int32_t CalcRecordSize(std::span<const TFieldDefinition> definitions) {
  int32_t size = RECORD_HEADER_SIZE;
  // The extra byte is the field's null flag. An integer and a Boolean field give 25 + 5 + 3 = 33,
  // rounded up to 40.
  for (const TFieldDefinition& d : definitions)
    if (!d.Calculated) size += int32_t{d.PhysicalSize} + 1;
  return RoundUpToMultiple(size, 8);
}

// Has to skip the same fields and add the same amounts as CalcRecordSize, or the two record sizes
// would differ. The running offset is 32 bits wide and is narrowed only when stored, which keeps
// its value as long as it is below 65,536.
int32_t AssignFieldOffsets(std::span<TFieldDefinition> definitions) {
  int32_t offset = RECORD_HEADER_SIZE;
  for (TFieldDefinition& d : definitions) {
    if (d.Calculated) continue;
    d.Offset = static_cast<uint16_t>(offset);
    offset += int32_t{d.PhysicalSize} + 1;
  }
  return RoundUpToMultiple(offset, 8);
}

}  // namespace tb
