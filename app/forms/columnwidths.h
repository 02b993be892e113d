// The edits of a field set take no more characters than their columns keep: a text typed past a
// column's width would be cut when stored, without a word to the user. Each single-line edit
// bound to a text column of the table gets the column's width as its maximum length; an edit
// given a maximum of its own keeps it, and memos, numbers and dates are left alone.
//
//   fields.Add("Company &ID:", edtCocode, "cocode");
//   LimitToColumnWidths(fields, "prefer");
#pragma once

#include <string_view>

#include "platform/ui/fieldrows.h"

namespace tb {

// `table` is a company or shipped table by name; an unknown table or column limits nothing.
void LimitToColumnWidths(const TFieldSet& fields, std::string_view table);

}  // namespace tb
