// Test kit: the cells of a workbook's first sheet read back by an independent reader
// (openpyxl of Debian's Python), as the spreadsheet program would see them.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/testing/reporttest.h"

namespace tb::report::testing {

struct XlsxCell {
  int Row = 0, Col = 0;  // 1-based
  char Type = 's';       // 'n' number, 's' text, 'd' date (a number shown as a date), 'b' boolean
  std::string Value;     // numbers as Python's repr, dates yyyy-mm-dd, texts UTF-8
  std::string Format;    // the number format
  bool Bold = false;
};

// Every non-empty cell of the first sheet, row by row. cellsOnly skips formats and fonts (fast
// for big sheets).
inline std::vector<XlsxCell> ReadXlsxCells(const std::string& path, bool cellsOnly = false) {
  static const char* kScript = R"(
import sys, openpyxl
fast = sys.argv[2] == '1'
wb = openpyxl.load_workbook(sys.argv[1], read_only=fast)
ws = wb.worksheets[0]
out = sys.stdout
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if v is None:
            continue
        if c.is_date:
            t, s = 'd', v.date().isoformat()
        elif isinstance(v, bool):
            t, s = 'b', str(v)
        elif isinstance(v, (int, float)):
            t, s = 'n', repr(float(v))
        else:
            t, s = 's', str(v).replace('\t', ' ').replace('\n', '\\n')
        fmt = '' if fast else c.number_format
        bold = '0' if fast else ('1' if c.font and c.font.b else '0')
        out.write('%d\t%d\t%s\t%s\t%s\t%s\n' % (c.row, c.column, t, s, fmt, bold))
)";
  std::istringstream in(RunTool("/usr/bin/python3 -c " + Quote(kScript) + " " + Quote(path) + " " +
                                (cellsOnly ? "1" : "0")));
  std::vector<XlsxCell> cells;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cols(line);
    std::string part;
    while (std::getline(cols, part, '\t')) f.push_back(part);
    if (f.size() < 6) f.resize(6);
    cells.push_back(XlsxCell{std::stoi(f[0]), std::stoi(f[1]), f[2].empty() ? 's' : f[2][0], f[3],
                             f[4], f[5] == "1"});
  }
  return cells;
}

// Column widths as stored (column letter -> width in characters).
inline std::map<std::string, double> ReadXlsxWidths(const std::string& path) {
  static const char* kScript = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for k, d in sorted(ws.column_dimensions.items()):
    if d.width:
        print('%s\t%r' % (k, d.width))
)";
  std::istringstream in(RunTool("/usr/bin/python3 -c " + Quote(kScript) + " " + Quote(path)));
  std::map<std::string, double> widths;
  std::string letter;
  double w = 0;
  while (in >> letter >> w) widths[letter] = w;
  return widths;
}

}  // namespace tb::report::testing
