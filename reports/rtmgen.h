// The list templates' generator: the catalogue (reports/templates/catalog.tsv, tab-separated,
// '#' comments) gives per template its orientation, main pipeline, title (a literal, or "str1"
// for the report control row's description), an optional group field, and its columns (field,
// caption, width in mm, display mask, total yes/no, Excel column). Each template gets the
// company name, the title, date and page in its page header, the captions under them, one
// detail line per record, group headers and footers with totals, and a summary of the totals.
// The output is deterministic: the same catalogue gives the same bytes.
#pragma once

#include <map>
#include <string>

namespace tb {

// Template file name (lower case) -> template text. Raises std::runtime_error naming the line
// for a faulty catalogue row.
std::map<std::string, std::string> GenerateListTemplates(const std::string& catalogue);

}  // namespace tb
