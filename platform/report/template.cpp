/*
 * Turns a parsed template into the typed page, fonts, variables, groups and bands that a report
 * works from, and loads and saves template files. Compile clears the earlier result and lets a
 * Compiler pass over the statements several times, since later kinds refer to earlier ones. An
 * AttrReader wraps each statement, converts its attributes and at the end refuses those nobody
 * asked for. Faults are thrown as ETemplateError with the statement's line, and LoadFile ties them
 * to the file's path. The lookups at the end walk the compiled bands.
 */
#include "platform/report/template.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <set>

#include "platform/os/osfile.h"
#include "platform/report/elementkind.h"
#include "platform/report/memofill.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

// 25.4 mm make an inch of 72 points, so a sheet 210 mm wide is about 595.3 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// Reads a statement's attributes by name, each at most once; Finish refuses any left unread.
class AttrReader {
 public:
  // Keeps a reference to the statement, which must outlive the reader. Keys are compared in lower
  // case, so "Width" and "WIDTH" on one statement count as the same attribute given twice.
  AttrReader(const Statement& s, double unit) : s_(s), unit_(unit) {
    std::set<std::string> seen;
    for (const auto& a : s.Attrs)
      if (!seen.insert(LowerCase(a.Key)).second) Fail("attribute '" + a.Key + "' given twice");
  }

  // Marks the attribute as read, which is what Finish checks. An attribute looked at through Find
  // or Has alone stays unread and would be refused.
  const Attr* Take(std::string_view key) {
    const Attr* a = s_.Find(key);
    if (a) used_.insert(LowerCase(key));
    return a;
  }
  bool Has(std::string_view key) const { return s_.Find(key) != nullptr; }
  std::string Text(std::string_view key, const std::string& def = {}) {
    const Attr* a = Take(key);
    if (!a) return def;
    // A flag is an attribute without a value; it is refused here, whereas Bool takes it as true.
    if (a->Form == AttrForm::Flag) Fail("'" + std::string(key) + "' needs a value");
    return a->Value;
  }
  double Number(std::string_view key, double def, double lo, double hi) {
    const Attr* a = Take(key);
    // The default is returned as it is, without the range check.
    if (!a) return def;
    return ParseNumber(a->Value, key, lo, hi);
  }
  double ParseNumber(const std::string& text, std::string_view key, double lo, double hi) const {
    double v = 0;
    TFormatSettings fs;
    // The range test is phrased as a negated "inside", so a NaN, for which both comparisons are
    // false, is refused too.
    if (!TryStrToFloat(text, v, fs) || !(v >= lo && v <= hi))
      Fail("'" + std::string(key) + "' must be a number from " + FloatToStr(lo, fs) + " to " +
           FloatToStr(hi, fs) + ", not '" + text + "'");
    return v;
  }
  // A length in the report's units, as points.
  double Length(std::string_view key, double defPoints) {
    const Attr* a = Take(key);
    if (!a) return defPoints;
    // The range applies to the number as written, before conversion: with millimetres, 10 gives
    // about 28.35 points. The default, by contrast, is already in points and is not converted.
    return ParseNumber(a->Value, key, 0, 10000) * unit_;
  }
  int Int(std::string_view key, int def, int lo, int hi) {
    // Number has checked the range on the double, so the cast, which drops any fraction, cannot
    // overflow.
    return static_cast<int>(Number(key, def, lo, hi));
  }
  bool Bool(std::string_view key, bool def) {
    const Attr* a = Take(key);
    if (!a) return def;
    if (a->Form == AttrForm::Flag) return true;
    if (SameText(a->Value, "yes") || SameText(a->Value, "true")) return true;
    if (SameText(a->Value, "no") || SameText(a->Value, "false")) return false;
    Fail("'" + std::string(key) + "' must be yes or no, not '" + a->Value + "'");
  }
  // Bare or braced: an expression; quoted: a constant text.
  Expr Expression(std::string_view key) {
    // An absent attribute gives an empty Expr, not an error; where one is mandatory the caller
    // tests Has first. Parsing gets the statement's line, so a syntax fault in the expression
    // points into the template.
    const Attr* a = Take(key);
    if (!a) return Expr();
    if (a->Form == AttrForm::Flag) Fail("'" + std::string(key) + "' needs a value");
    if (a->Form == AttrForm::Quoted) return Expr::Literal(Variant(a->Value));
    return Expr::Parse(a->Value, s_.Line);
  }
  // An expression, or yes / no as constants (newpage=yes).
  Expr Condition(std::string_view key) {
    // Uses Find at first, because an attribute that turns out to be an ordinary expression is left
    // for Expression to take. "no" yields the same empty Expr as leaving the attribute out. A
    // quoted "yes" is not treated as a constant condition but stays a text.
    const Attr* a = s_.Find(key);
    if (a && a->Form != AttrForm::Quoted) {
      if (a->Form == AttrForm::Flag || SameText(a->Value, "yes")) {
        Take(key);
        return Expr::Literal(Variant(true));
      }
      if (SameText(a->Value, "no")) {
        Take(key);
        return Expr();
      }
    }
    return Expression(key);
  }
  // Returns the position in names, which callers cast straight to an enum or use as an index. The
  // default is such a position too.
  template <size_t N>
  int Choice(std::string_view key, const std::array<std::string_view, N>& names, int def) {
    const Attr* a = Take(key);
    if (!a) return def;
    for (size_t i = 0; i < N; ++i)
      if (SameText(a->Value, names[i])) return static_cast<int>(i);
    std::string list;
    for (auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    Fail("'" + std::string(key) + "' must be one of " + list + ", not '" + a->Value + "'");
  }
  Rgb Color(std::string_view key, Rgb def) {
    std::string t = Text(key);
    // An empty value counts as not given and yields the default.
    if (t.empty()) return def;
    Rgb color = 0;
    if (!ParseColor(t, color))
      Fail("'" + std::string(key) + "' must be a colour #RRGGBB, not '" + t + "'");
    return color;
  }
  // Every attribute not read is unknown to this statement (accept: a kind's own attributes).
  template <typename Accept>
  void Finish(Accept accept) const {
    // Call this after the last read, since whatever has not been taken by then is reported as
    // unknown. The accept function is asked just about those leftovers.
    for (const auto& a : s_.Attrs)
      if (!used_.count(LowerCase(a.Key)) && !accept(a.Key))
        Fail("unknown attribute '" + a.Key + "' of '" + s_.Keyword + "'");
  }
  void Finish() const { Finish([](std::string_view) { return false; }); }
  [[noreturn]] void Fail(const std::string& what) const { throw ETemplateError(s_.Line, what); }

 private:
  const Statement& s_;
  double unit_;
  std::set<std::string> used_;
};

// The position is cast to Align, so this order must follow that enum.
constexpr std::array<std::string_view, 3> kAlignNames = {"left", "center", "right"};
// The position is cast to VarKind, so a new kind has to stand at the same place here and in the
// enum.
constexpr std::array<std::string_view, 5> kVarKinds = {"sum", "count", "min", "max", "running"};
constexpr std::array<std::string_view, 2> kOrientations = {"portrait", "landscape"};
constexpr std::array<std::string_view, 3> kUnits = {"mm", "in", "pt"};

// Sizes are stored upright, narrower than high; ReadPage swaps them for landscape.
struct Paper {
  std::string_view Name;
  double WidthMm, HeightMm;
};
constexpr std::array kPapers = {Paper{"A4", 210, 297}, Paper{"A5", 148, 210}, Paper{"A3", 297, 420},
                                Paper{"Letter", 215.9, 279.4}, Paper{"Legal", 215.9, 355.6}};

// The font's present values serve as defaults, so a statement changes just what it names: size=14
// alone keeps family and style.
void ReadFont(AttrReader& r, FontSpec& font) {
  font.Family = r.Text("family", font.Family);
  font.Size = r.Number("size", font.Size, 1, 400);
  font.Bold = r.Bool("bold", font.Bold);
  font.Italic = r.Bool("italic", font.Italic);
  font.Underline = r.Bool("underline", font.Underline);
}

// Works for a single Run and writes straight into the template, while the unit and the named fonts
// live here and vanish with it.
class Compiler {
 public:
  explicit Compiler(Template& t) : t_(t) {}

  // The order of the passes carries the dependencies. "report" sets the unit that page margins and
  // lengths need, fonts must be known before an element names one, and groups before a variable
  // resets at one. Unknown statements are refused in the last pass, so a fault inside a known
  // statement of an earlier pass is reported first, even if it stands further down.
  void Run() {
    // Settings first, wherever they stand, so that lengths and fonts apply to every band.
    for (const auto& s : t_.Doc.Statements) {
      if (s.Keyword == "report") Once(s, seenReport_), ReadReport(s);
    }
    for (const auto& s : t_.Doc.Statements) {
      if (s.Keyword == "page") Once(s, seenPage_), ReadPage(s);
      else if (s.Keyword == "font") ReadFontStatement(s);
    }
    for (const auto& s : t_.Doc.Statements)
      if (s.Keyword == "group") ReadGroup(s);
    for (const auto& s : t_.Doc.Statements) {
      if (s.Keyword == "band") ReadBand(s);
      else if (s.Keyword == "var") ReadVar(s);
      else if (s.Keyword != "report" && s.Keyword != "page" && s.Keyword != "font" &&
               s.Keyword != "group")
        throw ETemplateError(s.Line, "unknown statement '" + s.Keyword + "'");
    }
  }

 private:
  // Serves the statements allowed once; a second one is refused before its attributes are read.
  static void Once(const Statement& s, bool& seen) {
    if (seen) throw ETemplateError(s.Line, "'" + s.Keyword + "' given twice");
    seen = true;
  }

  void ReadReport(const Statement& s) {
    // The unit is still being decided, hence the factor 1; nothing read here is a length.
    AttrReader r(s, 1);
    t_.Units = std::string(kUnits[static_cast<size_t>(r.Choice("units", kUnits, 0))]);
    // Points per unit: about 2.83 for mm, 72 for in, 1 for pt.
    unit_ = t_.Units == "mm" ? kPointsPerMm : t_.Units == "in" ? 72.0 : 1.0;
    t_.Passes = r.Int("passes", 1, 1, 2);
    t_.MainPipeline = r.Text("main");
    r.Finish();
  }

  void ReadPage(const Statement& s) {
    AttrReader r(s, unit_);
    std::string paper = r.Text("paper", "A4");
    PageSetup& p = t_.Page;
    if (SameText(paper, "custom")) {
      // Tested with Has so that a forgotten size gets its own message. On a named paper width and
      // height are not read at all, and Finish refuses them there.
      if (!r.Has("width") || !r.Has("height")) r.Fail("a custom paper needs width and height");
      p.Width = r.Length("width", 0);
      p.Height = r.Length("height", 0);
      // 36 points are half an inch, the same minimum that the margins must leave free below.
      if (p.Width < 36 || p.Height < 36) r.Fail("the paper is too small");
    } else {
      bool found = false;
      for (const auto& k : kPapers)
        if (SameText(paper, k.Name)) {
          // Table sizes are always millimetres, so they use the fixed factor and not the report's
          // unit.
          p.Width = k.WidthMm * kPointsPerMm;
          p.Height = k.HeightMm * kPointsPerMm;
          found = true;
        }
      if (!found) r.Fail("unknown paper '" + paper + "'");
    }
    // A custom paper is taken as measured unless an orientation is given (a cheque is wider
    // than high); a named paper turns to the orientation, portrait by default.
    bool turn = !SameText(paper, "custom") || r.Has("orientation");
    // Provisional: it holds the orientation asked for, which steers the two swaps below.
    p.Landscape = r.Choice("orientation", kOrientations, 0) == 1;
    if (turn && p.Landscape && p.Width < p.Height) std::swap(p.Width, p.Height);
    if (turn && !p.Landscape && p.Width > p.Height) std::swap(p.Width, p.Height);
    // Set again from the final size. A custom 200 x 90 mm paper without an orientation is not
    // turned and ends up as landscape, although the choice above defaulted to portrait.
    p.Landscape = p.Width > p.Height;
    if (const Attr* m = r.Take("margins")) {
      std::vector<double> v;
      std::string_view rest = m->Value;
      while (true) {
        size_t comma = rest.find(',');
        // With no comma left, substr takes the whole rest, so the last length is stored before the
        // loop ends. "10,20,10,20" gives four entries.
        v.push_back(r.ParseNumber(std::string(rest.substr(0, comma)), "margins", 0, 10000) * unit_);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (v.size() != 4) r.Fail("'margins' needs four lengths: left, top, right, bottom");
      p.Left = v[0], p.Top = v[1], p.Right = v[2], p.Bottom = v[3];
    }
    // Also reached when no margins were given, so the default ones are checked against a small
    // paper too. On A4 upright, about 595.3 points wide, left and right together must stay below
    // about 559.3.
    if (p.Left + p.Right >= p.Width - 36 || p.Top + p.Bottom >= p.Height - 36)
      r.Fail("the margins leave no room on the page");
    r.Finish();
  }

  void ReadFontStatement(const Statement& s) {
    AttrReader r(s, unit_);
    // Starts from the default font as it stands at this point, so a font written after "font
    // default" inherits from it and one written before does not.
    FontSpec f = t_.DefaultFont;
    ReadFont(r, f);
    r.Finish();
    // The default font is also entered in fonts_ under its name, so a second "font default" is
    // caught as a duplicate and an element may ask for it by name.
    if (SameText(s.Name, "default")) t_.DefaultFont = f;
    for (auto& [name, font] : fonts_)
      if (SameText(name, s.Name)) throw ETemplateError(s.Line, "font '" + s.Name + "' given twice");
    fonts_.emplace_back(s.Name, f);
  }

  void ReadVar(const Statement& s) {
    AttrReader r(s, unit_);
    Variable v;
    v.Name = s.Name;
    v.Line = s.Line;
    v.Kind = static_cast<VarKind>(r.Choice("kind", kVarKinds, 0));
    // Counting can do without a value; the other kinds have nothing to work on without one.
    if (!r.Has("value") && v.Kind != VarKind::Count) r.Fail("'var' needs a value");
    v.Value = r.Expression("value");
    v.Start = r.Expression("start");
    std::string reset = r.Text("reset", "report");
    // "page" and "report" are tried before group names, so a group with one of these names cannot
    // be chosen as the place to reset.
    if (SameText(reset, "page")) v.ResetPage = true;
    else if (!SameText(reset, "report")) {
      // Needs the groups in t_.Groups already, which is why Run reads them in an earlier pass.
      v.ResetGroup = GroupIndex(reset);
      if (v.ResetGroup < 0) r.Fail("unknown group '" + reset + "' to reset at");
    }
    r.Finish();
    for (const auto& other : t_.Variables)
      if (SameText(other.Name, v.Name)) r.Fail("variable '" + v.Name + "' given twice");
    t_.Variables.push_back(std::move(v));
  }

  // Positions follow the order of the group statements. They are kept in ResetGroup and in a
  // band's Group, so the vector must not be reordered after compiling.
  int GroupIndex(std::string_view name) const {
    for (size_t i = 0; i < t_.Groups.size(); ++i)
      if (SameText(t_.Groups[i].Name, name)) return static_cast<int>(i);
    return -1;
  }

  void ReadGroup(const Statement& s) {
    AttrReader r(s, unit_);
    if (GroupIndex(s.Name) >= 0) r.Fail("group '" + s.Name + "' given twice");
    Group g;
    g.Name = s.Name;
    g.Line = s.Line;
    if (!r.Has("key")) r.Fail("'group' needs a key");
    g.Key = r.Expression("key");
    g.NewPage = r.Condition("newpage");
    g.ResetPageNo = r.Bool("resetpageno", false);
    g.KeepWithDetail = r.Bool("keepwithdetail", true);
    r.Finish();
    // The group is appended at the very end, so the present size is the position it will get, and
    // its bands can store that already.
    int index = static_cast<int>(t_.Groups.size());
    for (const auto& child : s.Children) {
      if (child.Keyword != "header" && child.Keyword != "footer")
        throw ETemplateError(child.Line, "a group holds only 'header' and 'footer', not '" +
                                             child.Keyword + "'");
      bool header = child.Keyword == "header";
      auto& slot = header ? g.Header : g.Footer;
      if (slot) throw ETemplateError(child.Line, "'" + child.Keyword + "' given twice");
      // The default band name joins group and keyword, for instance "customer.header" for a group
      // customer, so FindBand can tell the headers of several groups apart.
      slot = ReadBandBody(child, header ? BandKind::GroupHeader : BandKind::GroupFooter,
                          g.Name + "." + child.Keyword);
      slot->Group = index;
    }
    t_.Groups.push_back(std::move(g));
  }

  void ReadBand(const Statement& s) {
    struct Slot {
      std::string_view Name;
      BandKind Kind;
      // A pointer to the member of Template that receives the band, so one loop covers the five
      // kinds and detects a duplicate by the member being set already.
      std::unique_ptr<Band> Template::*Member;
    };
    static const std::array<Slot, 5> slots = {{
        {"title", BandKind::Title, &Template::Title},
        {"pageheader", BandKind::PageHeader, &Template::PageHeader},
        {"detail", BandKind::Detail, &Template::Detail},
        {"summary", BandKind::Summary, &Template::Summary},
        {"pagefooter", BandKind::PageFooter, &Template::PageFooter}}};
    for (const auto& slot : slots)
      if (SameText(s.Name, slot.Name)) {
        auto& member = t_.*slot.Member;
        if (member) throw ETemplateError(s.Line, "band '" + s.Name + "' given twice");
        member = ReadBandBody(s, slot.Kind, std::string(slot.Name));
        return;
      }
    throw ETemplateError(s.Line, "unknown band '" + s.Name +
                                     "' (title, pageheader, detail, summary, pagefooter)");
  }

  // Shared by plain bands and group headers and footers. Attributes that belong to certain kinds
  // are read for those kinds alone, so "reprint" on a detail band stays unread and Finish refuses
  // it as unknown.
  std::unique_ptr<Band> ReadBandBody(const Statement& s, BandKind kind, const std::string& name) {
    AttrReader r(s, unit_);
    auto b = std::make_unique<Band>();
    b->Kind = kind;
    b->Line = s.Line;
    b->Name = r.Text("name", name);
    b->Height = r.Length("height", 0);
    b->Visible = r.Expression("visible");
    if (kind == BandKind::GroupHeader) b->Reprint = r.Bool("reprint", false);
    if (kind == BandKind::GroupFooter || kind == BandKind::Summary)
      b->AtBottom = r.Bool("atbottom", false);
    if (kind == BandKind::Detail) {
      b->Columns = r.Int("columns", 1, 1, 50);
      b->ColumnWidth = r.Length("colwidth", 0);
    }
    r.Finish();
    // Elements are read in template order, after the band's own attributes have been checked.
    for (const auto& child : s.Children) b->Elements.push_back(ReadElement(child));
    return b;
  }

  Element ReadElement(const Statement& s) {
    AttrReader r(s, unit_);
    Element e;
    e.Kind = s.Keyword;
    e.Line = s.Line;
    // The raw attributes are copied along because the handler of a special kind, and the memo
    // fills, get the element alone and not the statement.
    e.Attrs = s.Attrs;
    bool isText = e.Kind == "text" || e.Kind == "memo";
    // text and memo are handled here; other keywords must belong to a registered element kind,
    // which brings its own attributes.
    const IElementKind* kind = isText ? nullptr : FindElementKind(e.Kind);
    if (!isText && !kind) r.Fail("unknown element '" + e.Kind + "'");
    e.Name = r.Text("name");
    std::string fontName = r.Text("font");
    // The font is layered: first the default, then the named one replaces it whole, then single
    // attributes such as bold override that.
    e.Font = t_.DefaultFont;
    if (!fontName.empty()) {
      bool found = false;
      for (const auto& [name, font] : fonts_)
        if (SameText(name, fontName)) e.Font = font, found = true;
      if (!found) r.Fail("unknown font '" + fontName + "'");
    }
    ReadFont(r, e.Font);
    e.Color = r.Color("color", 0);
    e.X = r.Length("x", 0);
    e.Y = r.Length("y", 0);
    e.W = r.Length("w", 0);
    // Must follow ReadFont, because the default height of a text is 1.2 times its final font size:
    // 10 points give a height of 12.
    e.H = r.Length("h", isText ? e.Font.Size * 1.2 : 0);
    e.Visible = r.Expression("visible");
    if (isText) {
      e.Value = r.Expression("value");
      e.Format = r.Text("format");
      e.Alignment = static_cast<Align>(r.Choice("align", kAlignNames, 0));
      e.Stretch = r.Bool("stretch", false);
      e.Wrap = e.Kind == "memo";
      e.Shrink = r.Bool("shrink", false);
      e.XlsCol = r.Int("xlscol", 0, 0, 16384);
      e.XlsNumber = r.Bool("xlsnumber", false);
      // W is 0 when no width was given, so a memo without one is refused here instead of being
      // wrapped at zero.
      if (e.Wrap && e.W <= 0) r.Fail("a memo needs a width");
      if (e.Stretch && !e.Wrap) r.Fail("only a memo stretches");
      if (e.Shrink && (e.Wrap || e.W <= 0)) r.Fail("only a text with a width shrinks");
      // Fill attributes are let through for a memo; on a plain text they remain unknown and are
      // refused.
      r.Finish([&e](std::string_view key) { return e.Wrap && IsMemoFillAttribute(key); });
      if (e.Wrap) CompileMemoFills(e);
    } else {
      r.Finish([kind](std::string_view key) { return kind->Accepts(key); });
      // Comes after Finish, so the handler compiles attributes it has accepted itself.
      kind->Compile(e);
    }
    return e;
  }

  Template& t_;
  // Millimetres hold for a template without a "report" statement, matching the "mm" that Compile
  // puts into Units.
  double unit_ = kPointsPerMm;
  bool seenReport_ = false, seenPage_ = false;
  // Named fonts in the order of their statements, searched without regard to case;
  // ReadFontStatement keeps the names unique.
  std::vector<std::pair<std::string, FontSpec>> fonts_;
};

}  // namespace

// Resets each setting first, so it can run again after Doc has changed without tripping over bands
// or groups of the last run as duplicates. Bands, groups and variables from before are destroyed,
// and pointers to them become invalid. If a statement is refused, the template stays partly
// filled.
void Template::Compile() {
  Units = "mm";
  Passes = 1;
  MainPipeline.clear();
  Page = PageSetup();
  DefaultFont = FontSpec();
  Variables.clear();
  Groups.clear();
  Title.reset(), PageHeader.reset(), Detail.reset(), Summary.reset(), PageFooter.reset();
  Compiler(*this).Run();
}

Template Template::FromText(std::string_view utf8) {
  Template t;
  t.Doc = ParseTemplateText(utf8);
  t.Compile();
  return t;
}

Template Template::LoadFile(const std::string& path) {
  std::string text;
  {
    TOSHandle h = OSOpenFile(path, true, false, false, false);
    // ReportFileNotFound must not return, since the code below uses the handle.
    if (h == INVALID_OS_HANDLE) ReportFileNotFound(path);
    int64_t size = OSFileSize(h);
    // The limit of 16 MiB also makes sure the size fits the 32-bit count that the read takes.
    if (size < 0 || size > 16 * 1024 * 1024) {
      OSCloseFile(h);
      throw EReportError("Report file " + std::string(path) + " cannot be read");
    }
    text.resize(static_cast<size_t>(size));
    // An empty file skips the read and goes on as an empty text. Reading fewer bytes than the size
    // counts as a failure, checked once the handle is closed.
    int32_t got = size ? OSReadAt(h, text.data(), static_cast<int32_t>(size), 0) : 0;
    OSCloseFile(h);
    if (got != size) throw EReportError("Report file " + std::string(path) + " cannot be read");
  }
  try {
    return FromText(text);
  } catch (const ETemplateError& e) {
    // Adds the path to a fault that knows just its line. It has to throw, as nothing is returned
    // after it.
    ReportFileInvalid(path, e);
  }
}

void Template::SaveFile(const std::string& path) const {
  std::string text = ToText();
  // Written beside the file and renamed over it: a failure leaves the old template whole.
  std::string target = OSPath(path);
  // The process id keeps two programs saving the same template from writing to one temporary file.
  // Being in the same directory, the rename stays within one file system and replaces the target
  // in one step.
  std::string temp = target + ".tmp" + std::to_string(::getpid());
  TOSHandle h = OSCreateFile(temp, false, false);
  if (h == INVALID_OS_HANDLE) throw EReportError("Cannot create file " + path);
  // Flushed before the rename, so the new name cannot come to stand for data that has not reached
  // the disk.
  bool ok = OSWriteAt(h, text.data(), static_cast<int32_t>(text.size()), 0) ==
                static_cast<int32_t>(text.size()) &&
            OSFlush(h);
  // OSCloseFile stands first so that the handle is closed even when writing has failed.
  ok = OSCloseFile(h) && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    throw EReportError("Cannot write file " + path);
  }
  // Makes the rename itself durable, since the directory entry is written separately from the
  // file's data.
  OSFlushDirectory(target);
}

// Lists the bands as they nest: headers in group order, footers in reverse. For groups A and B
// that is A header, B header, detail, B footer, A footer, with title and page header before,
// summary and page footer after. The pointers still belong to the template and allow changes even
// though the method is const.
std::vector<Band*> Template::AllBands() const {
  std::vector<Band*> out;
  for (auto* b : {Title.get(), PageHeader.get()})
    if (b) out.push_back(b);
  for (const auto& g : Groups)
    if (g.Header) out.push_back(g.Header.get());
  if (Detail) out.push_back(Detail.get());
  for (auto it = Groups.rbegin(); it != Groups.rend(); ++it)
    if (it->Footer) out.push_back(it->Footer.get());
  for (auto* b : {Summary.get(), PageFooter.get()})
    if (b) out.push_back(b);
  return out;
}

// Names are not checked for duplicates when compiling, so the first band in the order of AllBands
// wins.
Band* Template::FindBand(std::string_view name) const {
  for (Band* b : AllBands())
    if (SameText(b->Name, name)) return b;
  return nullptr;
}

// Elements without a name are passed over, so an empty name finds nothing. The result points into
// a band's vector and is valid until that vector changes or the template is compiled again.
Element* Template::FindElement(std::string_view name) const {
  for (Band* b : AllBands())
    for (auto& e : b->Elements)
      if (!e.Name.empty() && SameText(e.Name, name)) return &e;
  return nullptr;
}

}  // namespace tb::report
