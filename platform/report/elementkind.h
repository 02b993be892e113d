// Kinds of report elements beyond text and memo, and the registry through which images,
// barcodes, charts and sub-reports are added.
//
// A kind names the attributes it takes beyond the common ones (name x y w h visible font family
// size bold italic underline color), checks an element once when the template is compiled, and
// draws it at its place on the page. Its height is its box: only memos stretch. line, rect,
// barcode (barcode.h), chart (chart.h) and image (imageelement.h) are registered by the engine
// itself.
//
// Register kinds at start-up, before templates are read; the registry is not locked.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/report/pagemodel.h"
#include "platform/rtl/formatsettings.h"

namespace tb::report {

struct Element;
class Expr;

// What a kind may use while its element is drawn.
class IElementScope {
 public:
  virtual Variant Evaluate(const Expr& expr) = 0;
  virtual const TFormatSettings& Settings() const = 0;
  // The PageSet's index of a font, for the TextRuns a kind draws (charts).
  virtual int FontIndex(const FontSpec& font) = 0;

 protected:
  ~IElementScope() = default;
};

class IElementKind {
 public:
  virtual ~IElementKind() = default;
  virtual std::string_view Name() const = 0;
  virtual bool Accepts(std::string_view attribute) const = 0;
  // Reads the kind's own attributes from element.Attrs (raise ETemplateError with element.Line).
  virtual void Compile(Element& element) const = 0;
  // Adds the element's primitives, its box's top-left corner at (x, y) on the page.
  virtual void Emit(const Element& element, double x, double y, IElementScope& scope,
                    std::vector<Primitive>& out) const = 0;
};

// Reads a colour "#RRGGBB"; false for any other text. Kinds read their colour attributes with it.
bool ParseColor(std::string_view text, Rgb& color);

// Adds a kind (replacing one of the same name).
void RegisterElementKind(std::unique_ptr<IElementKind> kind);
// The kind of that name, null when none. "text" and "memo" are not in the registry.
const IElementKind* FindElementKind(std::string_view name);

}  // namespace tb::report
