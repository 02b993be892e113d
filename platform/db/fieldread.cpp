/*
 * Looks the field up by name on each call and tests for an absent or null field before asking for
 * its value, so a caller needs neither an existence check nor a null test.
 */
#include "platform/db/fieldread.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

bool FieldFlag(const TDataSet& ds, std::string_view name) {
  const TField* f = ds.FindField(name);
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}

double FieldNumber(const TDataSet& ds, std::string_view name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0.0 : f->AsFloat();
}

std::string FieldText(const TDataSet& ds, std::string_view name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? std::string() : Trim(f->AsString());
}

}  // namespace tb
