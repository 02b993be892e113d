// Reading the columns the checks use from a dataset row: a missing column is a program fault and
// raises the platform's "Field '%s' not found"; money is Currency and compared at two decimals.
// And the one way a verdict is shown in the row a browse stands on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/helpers/rounding.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"

namespace tb::checks {

inline TField& F(const TDataSet& ds, std::string_view name) { return *ds.FieldByName(name); }
inline std::string Text(const TDataSet& ds, std::string_view name) {
  return Trim(F(ds, name).AsString());
}
inline int32_t Int(const TDataSet& ds, std::string_view name) { return F(ds, name).AsInteger(); }
inline Currency Money(const TDataSet& ds, std::string_view name) { return F(ds, name).AsCurrency(); }
inline Currency Round2(Currency c) {
  return Currency::FromExtended(RoundAmount(2, false, c.ToDouble()));
}

// The verdict, once stored by the caller's statement, is shown in the browse row too, so a grid
// on the browse shows it without a reopen (the column's width cuts it as the table does); a
// browse that cannot be changed only has it stored.
inline void SetVerdictInRow(TDataSet& row, const std::string& message) {
  if (!row.CanModify()) return;
  row.Edit();
  F(row, "valerror").SetAsString(message);
  row.Post();
}

}  // namespace tb::checks
