// What the filter code of a cursor shares about evaluating expressions over its records: the
// errors it raises for the cursor's table, and the column-value provider it hands to the
// expression layer.
#pragma once

#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/expr/expeval.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

[[noreturn]] inline void RaiseFilterError(const TDataCursor& cursor, uint16_t code,
                                          const std::string& message = {}) {
  GetDataEngine().RaiseError(code, {.Database = cursor.GetDatabaseName(),
                                    .Table = cursor.GetDisplayTableName(),
                                    .Message = message});
}

// The expression layer's column-value provider: the provider object is the cursor, the context
// the record buffer.
inline void SupplyFilterColumn(void* cursor, void* record, TExpToken& column) {
  static_cast<TDataCursor*>(cursor)->SupplyColumnValue(static_cast<const uint8_t*>(record),
                                                       column);
}

// What an evaluation over the cursor's records is given besides the record (its Context).
inline TEvalContext FilterEvalContext(TDataCursor& cursor) {
  TEvalContext eval;
  eval.ProviderObject = &cursor;
  eval.Locale = cursor.GetLocaleID();
  eval.Provider = &SupplyFilterColumn;
  eval.TextSearch = &TDataCursor::SearchCursorColumn;
  return eval;
}

// Arithmetic and conversion failures of an evaluation (also while constants are folded) are
// filter errors of the table.
template <class F>
auto MapEvaluationErrors(const TDataCursor& cursor, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const EMathError& e) {
    RaiseFilterError(cursor, TABRA_INVALIDFILTER, e.what());
  } catch (const EConvertError& e) {
    RaiseFilterError(cursor, TABRA_INVALIDFILTER, e.what());
  }
}

}  // namespace tb
