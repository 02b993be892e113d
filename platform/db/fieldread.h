#pragma once

// A field of a data set's current record read leniently: a missing or null field reads as false,
// 0 or ""; text comes trimmed. For the screens and rules that read optional columns of a list.

#include <string>
#include <string_view>

namespace tb {

class TDataSet;

bool FieldFlag(const TDataSet& ds, std::string_view name);
double FieldNumber(const TDataSet& ds, std::string_view name);
std::string FieldText(const TDataSet& ds, std::string_view name);

}  // namespace tb
