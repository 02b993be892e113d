#include "reports/rtmgen.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr double kPortraitWidth = 190;   // A4 less 10 mm margins
constexpr double kLandscapeWidth = 277;
constexpr double kGroupKeyWidth = 60;  // a group header's key; its footer's "Total For" line at least

struct Column {
  std::string Field, Caption, Mask;
  double Width = 0;
  bool Total = false;
  int XlsCol = 0;
};

struct GroupSpec {
  std::string Key;
  std::vector<std::string> Shown;  // fields printed beside the key in the header
  std::string NewPage;             // expression; empty: no new page
};

struct ListTemplate {
  std::string Orientation, Main, Title, Group;
  std::string FontSize = "9";
  int Line = 0;
  std::vector<Column> Columns;
};

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(text);
  while (std::getline(in, cell, sep)) cells.push_back(cell);
  if (!text.empty() && text.back() == sep) cells.emplace_back();
  return cells;
}

std::string Num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::vector<GroupSpec> ParseGroups(const std::string& cell, const std::string& name) {
  std::vector<GroupSpec> groups;
  if (cell.empty()) return groups;
  for (const std::string& part : Split(cell, ';')) {
    GroupSpec g;
    std::string fields = part;
    if (const size_t sp = part.find(' '); sp != std::string::npos) {
      fields = part.substr(0, sp);
      const std::string rule = part.substr(sp + 1);
      if (rule.rfind("newpage=", 0) != 0 || rule.size() == 8)
        throw std::runtime_error("catalogue: " + name + ": group rule '" + rule +
                                 "' is not newpage=<expression>");
      g.NewPage = rule.substr(8);
    }
    std::vector<std::string> f = Split(fields, '+');
    if (f.empty() || f[0].empty())
      throw std::runtime_error("catalogue: " + name + ": a group needs a key field");
    g.Key = f[0];
    g.Shown.assign(f.begin() + 1, f.end());
    groups.push_back(g);
  }
  return groups;
}

// A title line: the report control row's texts by name, anything else literally.
std::string TitleValue(const std::string& line) {
  // str1, str2, sstr0 ... sstr24: the texts of the report control row.
  const size_t digits = line.starts_with("str") ? 3 : line.starts_with("sstr") ? 4 : 0;
  if (digits > 0 && line.size() > digits &&
      line.find_first_not_of("0123456789", digits) == std::string::npos)
    return "pDbrepctrl." + line;
  return QuotedStr(line);
}

// A caption: '=' and an expression (e.g. ={'Over ' + pDbrepctrl.sstr24}), else literal text.
std::string CaptionValue(const std::string& caption) {
  return !caption.empty() && caption[0] == '=' ? caption.substr(1) : QuotedStr(caption);
}

// What a column prints: a field of the main pipeline, or an expression in braces.
std::string FieldValue(const ListTemplate& t, const Column& c) {
  return c.Field.starts_with("{") ? c.Field : t.Main + "." + c.Field;
}

// The printed width of a column: a gap of kGap mm keeps a right-aligned figure off the text
// of the column after it.
constexpr double kGap = 2;
double Inner(const Column& c) { return c.Width > kGap * 2 ? c.Width - kGap : c.Width; }

// The mask cell "memo": the column is a memo that wraps and stretches its line.
constexpr const char* kMemo = "memo";

bool IsDateMask(const std::string& mask) { return mask.find("yyyy") != std::string::npos; }

std::string Align(const Column& c) {
  return c.Mask.empty() || c.Mask == kMemo || IsDateMask(c.Mask) ? "" : " align=right";
}

// The total texts of a footer or summary band: one per total column, variable prefix + index.
void TotalTexts(std::string& o, const ListTemplate& t, const std::string& prefix, double y) {
  double x = 0;
  int v = 0;
  for (const Column& c : t.Columns) {
    if (c.Total)
      o += "    text x=" + Num(x) + " y=" + Num(y) + " w=" + Num(Inner(c)) +
           " h=5 bold align=right format=" + QuotedStr(c.Mask) + " value=" + prefix +
           std::to_string(v++) + " xlscol=" + std::to_string(c.XlsCol) + "\n";
    x += c.Width;
  }
}

std::string Write(const std::string& name, const ListTemplate& t) {
  const bool landscape = t.Orientation == "landscape";
  const double width = landscape ? kLandscapeWidth : kPortraitWidth;
  double used = 0;
  for (const Column& c : t.Columns) used += c.Width;
  if (used > width + 1e-9)
    throw std::runtime_error("catalogue: " + name + ": columns take " + Num(used) +
                             " mm, the page has " + Num(width) + " mm");
  const std::vector<GroupSpec> groups = ParseGroups(t.Group, name);
  const std::vector<std::string> titles = Split(t.Title.empty() ? "str1" : t.Title, '|');
  if (titles.size() > 2)
    throw std::runtime_error("catalogue: " + name + ": at most two title lines");
  bool totals = false;
  double firstTotal = 0;  // the left edge of the first total column: "Total For" ends before it
  for (const Column& c : t.Columns) {
    if (!totals && !c.Total) firstTotal += c.Width;
    totals |= c.Total;
  }

  std::string o = "#tallobremo-report 1\n";
  o += "report units=mm main=" + t.Main + "\n";
  o += "page paper=A4 orientation=" + t.Orientation + " margins=10,10,10,10\n";
  o += "font default family='Liberation Sans' size=" + t.FontSize + "\n";
  // Sums: tot<i> for the report, g<group>t<i> per group.
  auto sums = [&](const std::string& prefix, const std::string& reset) {
    int v = 0;
    for (const Column& c : t.Columns)
      if (c.Total)
        o += "var " + prefix + std::to_string(v++) + " kind=sum value=" + FieldValue(t, c) +
             " reset=" + reset + "\n";
  };
  sums("tot", "report");
  for (size_t g = 0; g < groups.size(); ++g) sums("g" + std::to_string(g) + "t", "g" + std::to_string(g));

  const double titleY = 7;
  const double captionY = titleY + 6.0 * static_cast<double>(titles.size()) + 3;
  o += "band pageheader height=" + Num(captionY + 7) + "\n";
  o += "  text x=0 y=0 w=" + Num(width - 50) + " h=6 size=12 bold shrink value=pDbrepctrl.coname\n";
  o += "  text x=" + Num(width - 50) +
       " y=0 w=50 h=5 align=right value={'Page: ' + pageno() + ' of ' + pagecount()}\n";
  // The second title line stands below the date, so it takes the page's width (a period in
  // words is long).
  for (size_t i = 0; i < titles.size(); ++i)
    o += "  text x=0 y=" + Num(titleY + 6.0 * static_cast<double>(i)) + " w=" + Num(i == 0 ? width - 50 : width) +
         " h=6 size=" + (i == 0 ? "11 bold" : "9") + " value=" + TitleValue(titles[i]) + "\n";
  o += "  text x=" + Num(width - 50) + " y=" + Num(titleY) +
       " w=50 h=5 align=right value={'Date: ' + formatdate('dd/mm/yyyy', now())}\n";
  double x = 0;
  for (const Column& c : t.Columns) {
    o += "  text x=" + Num(x) + " y=" + Num(captionY) + " w=" + Num(Inner(c)) + " h=5 bold" +
         Align(c) + " value=" + CaptionValue(c.Caption) + "\n";
    x += c.Width;
  }
  o += "  line x=0 y=" + Num(captionY + 6) + " w=" + Num(width) + " h=0\n";
  o += "end\n";

  for (size_t g = 0; g < groups.size(); ++g) {
    const GroupSpec& gs = groups[g];
    const std::string gn = "g" + std::to_string(g);
    o += "group " + gn + " key=" + t.Main + "." + gs.Key +
         (gs.NewPage.empty() ? "" : " newpage=" + gs.NewPage) + "\n";
    o += "  header height=7\n";
    // The key is a code of up to 30 characters (an asset's).
    o += "    text x=0 y=1 w=" + Num(kGroupKeyWidth) + " h=5 bold value=" + t.Main + "." + gs.Key + " xlscol=1\n";
    double hx = kGroupKeyWidth;
    int col = 2;
    for (const std::string& f : gs.Shown) {
      const double w = (width - kGroupKeyWidth) / static_cast<double>(gs.Shown.size());
      o += "    text x=" + Num(hx) + " y=1 w=" + Num(w) + " h=5 bold value=" + t.Main + "." + f +
           " xlscol=" + std::to_string(col++) + "\n";
      hx += w;
    }
    o += "  end\n";
    if (totals) {
      o += "  footer height=8\n";
      o += "    line x=0 y=0.5 w=" + Num(width) + " h=0\n";
      o += "    text x=0 y=1.5 w=" + Num(std::max(kGroupKeyWidth, firstTotal - kGap)) +
           " h=5 bold value={'Total For ' + " + t.Main + "." + gs.Key +
           "} xlscol=1\n";
      TotalTexts(o, t, gn + "t", 1.5);
      o += "  end\n";
    }
    o += "end\n";
  }

  o += "band detail height=5\n";
  x = 0;
  for (const Column& c : t.Columns) {
    if (c.Mask == kMemo)  // long text: wraps and stretches the line
      o += "  memo x=" + Num(x) + " w=" + Num(Inner(c)) + " h=5 stretch value=" + FieldValue(t, c) +
           " xlscol=" + std::to_string(c.XlsCol) + "\n";
    else
      o += "  text x=" + Num(x) + " w=" + Num(Inner(c)) + " h=5" + Align(c) +
           (c.Mask.empty() ? "" : " format=" + QuotedStr(c.Mask)) + " value=" + FieldValue(t, c) +
           " xlscol=" + std::to_string(c.XlsCol) + "\n";
    x += c.Width;
  }
  o += "end\n";
  if (totals) {
    o += "band summary height=9\n";
    o += "  line x=0 y=0.5 w=" + Num(width) + " h=0\n";
    o += "  text x=0 y=2 w=40 h=5 bold value='Grand Total'\n";
    std::string body;
    TotalTexts(body, t, "tot", 2);
    // Summary elements sit one level in.
    std::istringstream lines(body);
    std::string l;
    while (std::getline(lines, l)) o += l.substr(2) + "\n";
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
    const std::vector<std::string> c = Split(line, '\t');
    if (c.size() != 11 || c[0].empty() || c[5].empty())
      throw std::runtime_error("catalogue line " + std::to_string(lineNo) +
                               ": 11 tab-separated cells with a template and a field expected");
    ListTemplate& t = lists[c[0]];
    if (t.Line == 0) t.Line = lineNo;
    if (!c[1].empty()) {
      // "portrait" or "landscape", optionally followed by " size=<points>" for the whole list.
      const size_t sp = c[1].find(" size=");
      t.Orientation = c[1].substr(0, sp);
      if (sp != std::string::npos) t.FontSize = c[1].substr(sp + 6);
    }
    if (!c[2].empty()) t.Main = c[2];
    if (!c[3].empty()) t.Title = c[3];
    if (!c[4].empty()) t.Group = c[4];
    Column col;
    col.Field = c[5];
    col.Caption = c[6];
    // Numbers are read without the locale (a catalogue means "12.5" wherever it is built).
    const auto number = [&](const std::string& text, auto& value) {
      const char* end = text.data() + text.size();
      const auto [ptr, ec] = std::from_chars(text.data(), end, value);
      if (ec != std::errc() || ptr != end)
        throw std::runtime_error("catalogue line " + std::to_string(lineNo) +
                                 ": width and Excel column must be numbers");
    };
    number(c[7], col.Width);
    col.XlsCol = 0;
    if (!c[10].empty()) number(c[10], col.XlsCol);
    col.Mask = c[8];
    col.Total = c[9] == "yes";
    if (col.Total && col.Mask.empty())
      throw std::runtime_error("catalogue line " + std::to_string(lineNo) +
                               ": a total column needs a display mask");
    t.Columns.push_back(col);
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, t] : lists) {
    if (t.Main.empty() || (t.Orientation != "portrait" && t.Orientation != "landscape"))
      throw std::runtime_error("catalogue line " + std::to_string(t.Line) + ": " + name +
                               " needs a main pipeline and an orientation");
    out[name] = Write(name, t);
  }
  return out;
}

}  // namespace tb
