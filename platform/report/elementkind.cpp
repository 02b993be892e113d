/*
 * Implements the line and rectangle kinds, the colour reader, and the registry that maps a kind's
 * name to its object. A kind works in two steps: Compile turns attribute texts into fields of the
 * element once, and Emit later reads those fields to add primitives. The registry is created with
 * the built-in kinds on first use and is shared by registration and lookup.
 */
#include "platform/report/elementkind.h"

#include <map>
#include <string>

#include "platform/report/barcode.h"
#include "platform/report/chart.h"
#include "platform/report/imageelement.h"
#include "platform/report/reporterror.h"
#include "platform/report/template.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

// The pen width attribute "width" in points (lines and rectangles share it).
double PenWidth(const Element& e, double def) {
  // The first "width" found decides, and def applies when there is none.
  for (const auto& a : e.Attrs)
    if (SameText(a.Key, "width")) {
      double v = 0;
      // The range is tested as a negated "inside", so a NaN, which fails every comparison, is
      // rejected too.
      if (!TryStrToFloat(a.Value, v, DefaultFormatSettings()) || !(v >= 0 && v <= 72))
        throw ETemplateError(e.Line, "'width' must be a pen width from 0 to 72 points");
      return v;
    }
  return def;
}

// A straight line from (x, y) to (x + w, y + h): h=0 draws across, w=0 down.
class LineKind final : public IElementKind {
 public:
  std::string_view Name() const override { return "line"; }
  bool Accepts(std::string_view a) const override { return SameText(a, "width"); }
  void Compile(Element& e) const override { e.LineWidth = PenWidth(e, 0.5); }
  void Emit(const Element& e, double x, double y, IElementScope&,
            std::vector<Primitive>& out) const override {
    out.emplace_back(LineRun{x, y, x + e.W, y + e.H, e.LineWidth, e.Color});
  }
};

// A rectangle outlined with "width" (0: none) and filled with "fill" (#RRGGBB) when given.
class RectKind final : public IElementKind {
 public:
  std::string_view Name() const override { return "rect"; }
  bool Accepts(std::string_view a) const override { return SameText(a, "width") || SameText(a, "fill"); }
  void Compile(Element& e) const override {
    e.LineWidth = PenWidth(e, 0.5);
    for (const auto& a : e.Attrs)
      if (SameText(a.Key, "fill")) {
        if (!ParseColor(a.Value, e.Fill))
          throw ETemplateError(e.Line, "'fill' must be a colour #RRGGBB, not '" + a.Value + "'");
        // A separate flag is needed because a fill of 0 is a real colour, black.
        e.Filled = true;
      }
  }
  void Emit(const Element& e, double x, double y, IElementScope&,
            std::vector<Primitive>& out) const override {
    out.emplace_back(RectRun{x, y, e.W, e.H, e.LineWidth, e.Color, e.Filled, e.Fill});
  }
};

using Registry = std::map<std::string, std::unique_ptr<IElementKind>, std::less<>>;

// A function-local static is built at the first call, so registering from another file's static
// initialiser does not depend on initialisation order, and the built-ins are in place before any
// replacement.
Registry& Kinds() {
  static Registry registry = [] {
    Registry r;
    r["line"] = std::make_unique<LineKind>();
    r["rect"] = std::make_unique<RectKind>();
    r["barcode"] = NewBarcodeKind();
    r["chart"] = NewChartKind();
    r["image"] = NewImageKind();
    return r;
  }();
  return registry;
}

}  // namespace

// Needs '#' and exactly six hex digits in either case; color is left untouched on failure.
bool ParseColor(std::string_view text, Rgb& color) {
  if (text.size() != 7 || text[0] != '#') return false;
  Rgb v = 0;
  for (char c : text.substr(1)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "1A" goes 1, then 1 * 16 + 10 = 26.
    v = v * 16 + static_cast<Rgb>(digit);
  }
  color = v;
  return true;
}

void RegisterElementKind(std::unique_ptr<IElementKind> kind) {
  // The name is copied first because the kind is moved away on the next line.
  std::string name(kind->Name());
  // Replacing a kind destroys the old object, so pointers FindElementKind gave out for it become
  // invalid.
  Kinds()[name] = std::move(kind);
}

// The match is case-sensitive, unlike attribute names. The registry keeps ownership of the result.
const IElementKind* FindElementKind(std::string_view name) {
  auto& kinds = Kinds();
  auto it = kinds.find(name);
  return it == kinds.end() ? nullptr : it->second.get();
}

}  // namespace tb::report
