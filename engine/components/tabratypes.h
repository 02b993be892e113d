// The map between the engine's data type codes (with their subtypes) and the dataset
// framework's field types, both ways.
//
// Engine to framework decides which field class a column of a cursor becomes; framework to
// engine decides how a query parameter of a given field type is handed to a statement. The two
// are not inverses: several framework types share one engine type (ftBlob, ftParadoxOle, ...
// are all binary BLOBs), and a few engine codes (ADT, array, reference, dataset) have
// framework types but no engine parameter form.
#pragma once

#include <cstdint>

#include "platform/db/dbtypes.h"

namespace tb {

// The framework type of an engine column: code 1 string (subtype 31 ftFixedChar, 32
// ftWideString, 50 ftGuid), 2 ftDate, 3 ftBlob (subtypes 22, 24, 33 ftMemo, 26 ftGraphic),
// 4 ftBoolean, 5 ftSmallint, 6 ftInteger (29 ftAutoInc), 7 ftFloat (21 ftCurrency), 8 ftBCD,
// 9 ftBytes and 15 ftVarBytes (string subtypes as for code 1), 10 ftTime, 11 ftDateTime,
// 12 ftWord, 13 ftInteger, 18 and 19 ftLargeint, 20..23 ftADT, ftArray, ftReference,
// ftDataSet; 0, 14, 16, 17 and 24 or above ftUnknown.
TFieldType EngineToFieldType(uint8_t dataType, uint8_t subType);

// The same for values handed back by the engine as parameters: codes 20..23 have no parameter
// form and give ftUnknown.
TFieldType EngineToParamType(uint8_t dataType, uint8_t subType);

// The engine type and subtype a parameter of that framework type is sent as; type 0 for
// ftUnknown and every type without an engine form (ftVariant, ftInterface, ftIDispatch,
// ftTimeStamp, ftFMTBcd, ftCursor, ftADT, ... ).
struct TEngineTypeCode {
  uint8_t DataType = 0;
  uint8_t SubType = 0;
};
TEngineTypeCode FieldTypeToEngine(TFieldType type);

}  // namespace tb
