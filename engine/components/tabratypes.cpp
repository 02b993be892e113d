/*
 * Two stateless switch maps translate between the engine's type and subtype codes and the
 * framework's field types. The data type code picks the family first, then the subtype refines it,
 * and an unlisted subtype falls back to the family's plain type. Going out and back can change a
 * type: ftParadoxOle is sent as a BLOB with subtype 0, which reads back as ftBlob.
 */
#include "engine/components/tabratypes.h"

#include "engine/storage/convert/fieldtypes.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// The refinement of the string-like codes (1 string, 9 bytes, 15 variable bytes) by subtype.
TFieldType StringLike(TFieldType plain, uint8_t subType) {
  switch (subType) {
    case FLDSUB_FIXED: return ftFixedChar;
    case FLDSUB_WIDE: return ftWideString;
    case FLDSUB_GUID: return ftGuid;
    default: return plain;
  }
}

// These numbers are BLOB subtypes, a separate range from the data type codes, where 22 means
// ftReference.
TFieldType BlobKind(uint8_t subType) {
  switch (subType) {
    case 22: case 24: case 33: return ftMemo;
    case 26: return ftGraphic;
    default: return ftBlob;
  }
}

}  // namespace

TFieldType EngineToFieldType(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
    case FLD_STRING: return StringLike(ftString, subType);
    case FLD_DATE: return ftDate;
    case FLD_BLOB: return BlobKind(subType);
    case FLD_BOOLEAN: return ftBoolean;
    case FLD_SMALLINT: return ftSmallint;
    case FLD_INTEGER: return subType == FLDSUB_AUTOINC ? ftAutoInc : ftInteger;
    case FLD_FLOAT: return subType == FLDSUB_MONEY ? ftCurrency : ftFloat;
    case FLD_BCD: return ftBCD;
    // A refined subtype hides the byte origin: FLD_BYTES with FLDSUB_FIXED becomes ftFixedChar,
    // which FieldTypeToEngine sends as FLD_STRING.
    case FLD_BYTES: return StringLike(ftBytes, subType);
    case FLD_TIME: return ftTime;
    case FLD_TIMESTAMP: return ftDateTime;
    case FLD_WORD: return ftWord;
    case 13: return ftInteger;
    case FLD_VARBYTES: return StringLike(ftVarBytes, subType);
    // Code 19 is accepted only on the way in; ftLargeint goes back as FLD_LARGEINT.
    case FLD_LARGEINT: case 19: return ftLargeint;
    case 20: return ftADT;
    case 21: return ftArray;
    case 22: return ftReference;
    case 23: return ftDataSet;
    default: return ftUnknown;
  }
}

TFieldType EngineToParamType(uint8_t dataType, uint8_t subType) {
  // Must run before the delegation, which would turn 20 to 23 into ftADT through ftDataSet; from
  // 24 up both give ftUnknown.
  if (dataType >= 20) return ftUnknown;
  return EngineToFieldType(dataType, subType);
}

TEngineTypeCode FieldTypeToEngine(TFieldType type) {
  switch (type) {
    case ftString: return {FLD_STRING, 0};
    case ftFixedChar: return {FLD_STRING, FLDSUB_FIXED};
    case ftWideString: return {FLD_STRING, FLDSUB_WIDE};
    case ftGuid: return {FLD_STRING, FLDSUB_GUID};
    case ftDate: return {FLD_DATE, 0};
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
    case ftOraClob:
      return {FLD_BLOB, 0};
    case ftMemo: case ftFmtMemo: return {FLD_BLOB, FLDSUB_MEMO};
    case ftGraphic: return {FLD_BLOB, FLDSUB_GRAPHIC};
    case ftBoolean: return {FLD_BOOLEAN, 0};
    case ftSmallint: return {FLD_SMALLINT, 0};
    case ftInteger: return {FLD_INTEGER, 0};
    case ftAutoInc: return {FLD_INTEGER, FLDSUB_AUTOINC};
    case ftFloat: return {FLD_FLOAT, 0};
    case ftCurrency: return {FLD_FLOAT, FLDSUB_MONEY};
    case ftBCD: return {FLD_BCD, 0};
    case ftBytes: return {FLD_BYTES, 0};
    case ftTime: return {FLD_TIME, 0};
    case ftDateTime: return {FLD_TIMESTAMP, 0};
    case ftWord: return {FLD_WORD, 0};
    case ftVarBytes: return {FLD_VARBYTES, 0};
    case ftLargeint: return {FLD_LARGEINT, 0};
    // The member defaults make this type 0, subtype 0, which EngineToFieldType maps back to
    // ftUnknown.
    default: return {};
  }
}

}  // namespace tb
