// Template: a report's layout, read from the template file (templatedoc.h) and checked.
//
// Statements of a template, top level in any order (each at most once unless said):
//   report units=mm|in|pt passes=1|2 main=<pipeline>
//   page paper=A4|A5|A3|Letter|Legal|custom width= height= orientation=portrait|landscape
//        margins=<left>,<top>,<right>,<bottom>
//   font <name> family='…' size=<points> bold italic underline        (several; "default")
//   var <name> kind=sum|count|min|max|running value=<expr> reset=report|page|<group>
//       start=<expr>                        (several; running: start value at each reset)
//   band title|pageheader|detail|summary|pagefooter height= visible= name=
//        columns= colwidth=  (detail)   atbottom (summary)
//   group <name> key=<expr> newpage=<expr> resetpageno keepwithdetail=yes|no   (several; the
//        first is the outermost) holding "header height= reprint visible= name=" and
//        "footer height= atbottom visible= name=" blocks
// Inside bands, one element a line: a kind (text, memo, line, rect, or one registered in
// elementkind.h) and its attributes: name x y w h visible font family size bold italic
// underline color, and per kind value format align stretch xlscol xlsnumber (text, memo),
// shrink (text), width (line, rect), fill (rect).
//
// A text with shrink keeps its font while its text fits the box's width; a longer one prints
// in the largest smaller size that fits, down to kShrinkMinimumSize (below that it is cut at
// the box like any text).
//
// Lengths are in the report's units (millimetres by default) and become points here.
// Expression attributes (value, visible, key, newpage, start) are expressions when bare or
// braced and constant texts when quoted.
//
// A Template owns its syntax tree (Doc, written back by ToText) and the checked model built from
// it; the model is rebuilt by Compile after Doc changes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/pagemodel.h"
#include "platform/report/reportexpr.h"
#include "platform/report/templatedoc.h"

namespace tb::report {

// The smallest size in points a shrinking text is printed in.
inline constexpr double kShrinkMinimumSize = 8;

enum class VarKind : uint8_t { Sum, Count, Min, Max, Running };

// What a registered kind keeps of its element beyond the common fields, made by its Compile
// (a chart's series, which C++ reaches through the element's name: chart.h).
struct ElementData {
  virtual ~ElementData() = default;
};

struct Element {
  std::string Kind;  // "text", "memo", "line", "rect", or a registered kind
  std::string Name;
  double X = 0, Y = 0, W = 0, H = 0;  // points, within the band
  FontSpec Font;
  Align Alignment = Align::Left;
  Rgb Color = 0;
  std::string Format;
  Expr Value;
  Expr Visible;  // empty: always
  bool Stretch = false;
  bool Wrap = false;  // memos wrap
  bool Shrink = false;  // a single-line text smaller when it does not fit its width
  int XlsCol = 0;
  bool XlsNumber = false;
  double LineWidth = 0.5;
  bool Filled = false;
  Rgb Fill = 0xFFFFFF;
  std::vector<Attr> Attrs;  // as read, for registered kinds
  // Expressions a registered kind reads (filled by its Compile, bound with the rest).
  std::map<std::string, Expr, std::less<>> KindExprs;
  std::shared_ptr<ElementData> Data;
  int Line = 0;
};

struct Band {
  BandKind Kind = BandKind::Detail;
  std::string Name;   // the band's handle for C++ handlers
  double Height = 0;  // points
  Expr Visible;
  bool Reprint = false;   // group header: again at the top of each page of the group
  bool AtBottom = false;  // group footer, summary: at the bottom of the page's body
  int Columns = 1;        // detail: instances across, then down
  double ColumnWidth = 0; // points; 0 = the body's width / Columns
  int Group = -1;         // group header / footer: index in Template::Groups
  std::vector<Element> Elements;
  int Line = 0;
};

struct Group {
  std::string Name;
  Expr Key;
  Expr NewPage;  // empty: never
  bool ResetPageNo = false;
  bool KeepWithDetail = true;
  std::unique_ptr<Band> Header, Footer;
  int Line = 0;
};

struct Variable {
  std::string Name;
  VarKind Kind = VarKind::Sum;
  Expr Value;
  Expr Start;
  int ResetGroup = -1;     // index in Groups, or -1
  bool ResetPage = false;  // reset at each new page
  int Line = 0;
};

struct PageSetup {
  double Width = 595.2756, Height = 841.8898;  // points, as printed (after orientation)
  bool Landscape = false;
  double Left = 28.3465, Top = 28.3465, Right = 28.3465, Bottom = 28.3465;
};

class Template {
 public:
  Template() = default;
  Template(Template&&) = default;
  Template& operator=(Template&&) = default;

  // Reads and checks the text; ETemplateError with the line on any fault.
  static Template FromText(std::string_view utf8);
  // Reads the file (name without regard to case through the OS layer): "Report file <PATH> not
  // found", "Report file <PATH> is not valid: line n: …".
  static Template LoadFile(const std::string& path);
  // The text of Doc (load then save is byte-identical for a file the writer made).
  std::string ToText() const { return WriteTemplateText(Doc); }
  // Writes ToText() to the file, replacing it whole (a failure leaves the old file as it was).
  void SaveFile(const std::string& path) const;
  // Rebuilds the model below from Doc; ETemplateError with the line on any fault.
  void Compile();

  TemplateDoc Doc;

  // The checked model.
  std::string Units = "mm";
  int Passes = 1;
  std::string MainPipeline;  // empty: the report's own
  PageSetup Page;
  FontSpec DefaultFont;
  std::vector<Variable> Variables;
  std::vector<Group> Groups;
  std::unique_ptr<Band> Title, PageHeader, Detail, Summary, PageFooter;

  // Every band (top-level and group bands), in file order.
  std::vector<Band*> AllBands() const;
  // By name (case-insensitive); null when none.
  Band* FindBand(std::string_view name) const;
  Element* FindElement(std::string_view name) const;
};

}  // namespace tb::report
