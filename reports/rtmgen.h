// The list templates' generator: the catalogue (reports/templates/catalog.tsv, tab-separated,
// '#' comments) gives per template its orientation, main pipeline, title lines, groups and its
// columns (field, caption, width in mm, display mask, total yes/no, Excel column).
//
// Cells of a template's first row:
//   title   up to two lines separated by '|'; "str1", "str2" or "sstr<n>" prints that text of
//           the report control row (pDbrepctrl), anything else prints as it stands.
//   orientation  "portrait" or "landscape", optionally followed by " size=<points>" (the font
//           of the whole list; 9 when not given).
//   field   a field of the main pipeline, or an expression in braces
//           ({if(pDbrepctrl.bool2, pDbglgr.desc, pDbglgr.sdesc)}).
//   mask    a display mask ('#,0.00;-#,0.00', 'dd/mm/yyyy'), or "memo" for a long text that
//           wraps and stretches its line.
//   caption  literal text, or '=' and an expression (={'Over ' + pDbrepctrl.sstr24}).
//   group   the groups, outer first, separated by ';'. Each is a key field, optionally followed
//           by '+' and more fields shown beside it in the group header, and by a space and
//           "newpage=<expression>" (a new page per group when the expression holds, e.g.
//           newpage=pDbrepctrl.bool1). Every group has a footer with the totals of its group.
//
// Each template gets the company name, the title, date and page in its page header, the
// captions under them, one detail line per record, group headers and footers, and a summary of
// the totals. The output is deterministic: the same catalogue gives the same bytes.
#pragma once

#include <map>
#include <string>

namespace tb {

// Template file name (lower case) -> template text. Raises std::runtime_error naming the line
// for a faulty catalogue row, and the template whose columns do not fit across its page.
std::map<std::string, std::string> GenerateListTemplates(const std::string& catalogue);

}  // namespace tb
