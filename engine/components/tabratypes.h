// The types the engine components share with their users, and the map between the engine's data
// type codes (with their subtypes) and the dataset
// framework's field types, both ways.
//
// Engine to framework decides which field class a column of a cursor becomes; framework to
// engine decides how a query parameter of a given field type is handed to a statement. The two
// are not inverses: several framework types share one engine type (ftBlob, ftParadoxOle, ...
// are all binary BLOBs), and a few engine codes (ADT, array, reference, dataset) have
// framework types but no engine parameter form.
//
// This header and the components' public headers beside it are the engine's front door: code
// above the engine sees the engine only through them (scripts/check_includes.sh). They include
// the dataset framework (platform/db), the runtime (platform/rtl), each other and, here alone,
// the engine's error: business code tells engine failures apart by ETabraEngineError's code.
// Every other engine type is only named here; the components' sources, the SQL glue and tests
// reach the engine objects behind a component through engine/components/internal/.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/base/engerror.h"
#include "platform/db/dbtypes.h"

namespace tb {

// Engine objects behind the components; complete only behind the front door.
class TDataCursor;
class TDataSession;
class TDataDirectory;
class TDataEngine;
class TEngineHost;
class TCipherContext;
class TFilter;
class TQueryStatement;
struct TCustomFunctionDef;
struct TFieldDefinition;
struct TStatementParam;
struct TTableDefinition;
// Engine value kinds the components' interfaces name (defined with the engine objects).
enum TDataLossCause : int32_t;
enum TLockProtocol : uint8_t;
enum TEngineType : int;

// The most fields one index holds (the engine's limit; checked against it where both are seen).
inline constexpr int32_t TABRA_MAX_INDEX_FIELDS = 128;

// A component bound to a session by name (databases, and the database-bound datasets): an
// auto-session hands its derived name to every such component of its owner.
class ISessionNamed {
public:
  virtual const std::string& SessionName() const = 0;
  virtual void SetSessionName(const std::string& value) = 0;

protected:
  ~ISessionNamed() = default;
};

// A dataset attached to a database: the database's disconnect calls Disconnect on each (it
// closes the dataset and lets go of the database). A dataset that is no such client is closed
// and unregistered.
class ITabraDatabaseClient {
public:
  virtual void Disconnect() = 0;

protected:
  ~ITabraDatabaseClient() = default;
};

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
