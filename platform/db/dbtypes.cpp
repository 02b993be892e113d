/*
 * Answers two questions about a field type: its name for messages, read from a table by ordinal,
 * and whether it is a BLOB type.
 */
#include "platform/db/dbtypes.h"

#include <cstddef>

namespace tb {

const char* FieldTypeName(TFieldType t) {
  static constexpr const char* kNames[] = {
      "Unknown",    "String",    "SmallInt",   "Integer",    "Word",      "Boolean",
      "Float",      "Currency",  "BCD",        "Date",       "Time",      "DateTime",
      "Bytes",      "VarBytes",  "AutoInc",    "Blob",       "Memo",      "Graphic",
      "FmtMemo",    "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",   "FixedChar",
      "WideString", "LargeInt",  "ADT",        "Array",      "Reference", "DataSet",
      "OraBlob",    "OraClob",   "Variant",    "Interface",  "IDispatch", "Guid",
      "TimeStamp",  "FMTBcd",    "FixedWideChar", "WideMemo"};
  // Checks the count only (40 names for ordinals 0 to 39), so the names must be kept in the order
  // of the enumeration by hand.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<std::size_t>(ftWideMemo) + 1);
  return kNames[static_cast<std::size_t>(t)];
}

bool IsBlobType(TFieldType t) {
  switch (t) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
      return true;
    // A new BLOB type counts as an ordinary one until it is listed above.
    default:
      return false;
  }
}

}  // namespace tb
