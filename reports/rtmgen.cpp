#include "reports/rtmgen.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace tb {

namespace {

struct Column {
  std::string Field, Caption, Mask;
  double Width = 0;
  bool Total = false;
  int XlsCol = 0;
};

struct ListTemplate {
  std::string Orientation, Main, Title, Group;
  std::vector<Column> Columns;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  if (!line.empty() && line.back() == '\t') cells.emplace_back();
  return cells;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string Num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string Write(const ListTemplate& t) {
  const bool landscape = t.Orientation == "landscape";
  const double width = landscape ? 277 : 190;
  const std::string title = t.Title == "str1" ? "pDbrepctrl.str1" : Quote(t.Title);
  std::string o = "#tallobremo-report 1\n";
  o += "report units=mm main=" + t.Main + "\n";
  o += "page paper=A4 orientation=" + t.Orientation + " margins=10,10,10,10\n";
  o += "font default family='Liberation Sans' size=9\n";
  bool totals = false;
  for (const Column& c : t.Columns) totals |= c.Total;
  int v = 0;
  for (const Column& c : t.Columns)
    if (c.Total) {
      o += "var tot" + std::to_string(v) + " kind=sum value=" + t.Main + "." + c.Field +
           " reset=report\n";
      ++v;
    }
  o += "band pageheader height=24\n";
  o += "  text x=0 y=0 w=" + Num(width - 50) + " h=6 size=12 bold value=pDbprefer.coname\n";
  o += "  text x=" + Num(width - 50) + " y=0 w=50 h=5 align=right value={'Page: ' + pageno() + ' of ' + pagecount()}\n";
  o += "  text x=0 y=7 w=" + Num(width - 50) + " h=6 size=11 bold value=" + title + "\n";
  o += "  text x=" + Num(width - 50) + " y=7 w=50 h=5 align=right value={'Date: ' + formatdate('dd/mm/yyyy', now())}\n";
  double x = 0;
  for (const Column& c : t.Columns) {
    o += "  text x=" + Num(x) + " y=17 w=" + Num(c.Width) + " h=5 bold" +
         (c.Mask.empty() ? "" : " align=right") + " value=" + Quote(c.Caption) + "\n";
    x += c.Width;
  }
  o += "  line x=0 y=23 w=" + Num(width) + " h=0\n";
  o += "end\n";
  o += "band detail height=5\n";
  x = 0;
  for (const Column& c : t.Columns) {
    o += "  text x=" + Num(x) + " w=" + Num(c.Width) + " h=5" +
         (c.Mask.empty() ? "" : " align=right format=" + Quote(c.Mask)) + " value=" + t.Main +
         "." + c.Field + " xlscol=" + std::to_string(c.XlsCol) + "\n";
    x += c.Width;
  }
  o += "end\n";
  if (totals) {
    o += "band summary height=7\n  text x=0 y=1 w=40 h=5 bold value='Total'\n";
    x = 0;
    v = 0;
    for (const Column& c : t.Columns) {
      if (c.Total)
        o += "  text x=" + Num(x) + " y=1 w=" + Num(c.Width) + " h=5 bold align=right format=" +
             Quote(c.Mask) + " value=tot" + std::to_string(v++) + " xlscol=" +
             std::to_string(c.XlsCol) + "\n";
      x += c.Width;
    }
    o += "end\n";
  }
  return o;
}

}  // namespace

std::map<std::string, std::string> GenerateListTemplates(const std::string& catalogue) {
  std::map<std::string, ListTemplate> lists;
  std::istringstream in(catalogue);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> c = SplitTabs(line);
    if (c.size() != 11 || c[0].empty() || c[5].empty())
      throw std::runtime_error("catalogue line " + std::to_string(lineNo) +
                               ": 11 tab-separated cells with a template and a field expected");
    ListTemplate& t = lists[c[0]];
    if (!c[1].empty()) t.Orientation = c[1];
    if (!c[2].empty()) t.Main = c[2];
    if (!c[3].empty()) t.Title = c[3];
    if (!c[4].empty()) t.Group = c[4];
    Column col;
    col.Field = c[5];
    col.Caption = c[6];
    try {
      col.Width = std::stod(c[7]);
      col.XlsCol = c[10].empty() ? 0 : std::stoi(c[10]);
    } catch (const std::exception&) {
      throw std::runtime_error("catalogue line " + std::to_string(lineNo) +
                               ": width and Excel column must be numbers");
    }
    col.Mask = c[8];
    col.Total = c[9] == "yes";
    t.Columns.push_back(col);
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, t] : lists) {
    if (t.Main.empty() || (t.Orientation != "portrait" && t.Orientation != "landscape"))
      throw std::runtime_error("catalogue: " + name + " needs a main pipeline and an orientation");
    out[name] = Write(t);
  }
  return out;
}

}  // namespace tb
