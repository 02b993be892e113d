/*
 * Turns a barcode element into filled rectangles in two steps. Compile checks the attributes and
 * leaves the value expression and the symbology in the element; Emit evaluates the expression,
 * lets zint encode the text and scales the bars to the element's box. The kind has no fields, so
 * all that Emit needs must travel in the element or its scope.
 */
#include "platform/report/barcode.h"

#include <zint.h>

#include <array>

#include "platform/report/reporterror.h"
#include "platform/report/template.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

struct BarcodeData final : ElementData {
  int Symbology = BARCODE_CODE128;
};

// Frees the symbol, and the vector zint hangs on it, on every way out of Emit, including the
// throws.
struct SymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

class BarcodeKind final : public IElementKind {
 public:
  std::string_view Name() const override { return "barcode"; }
  bool Accepts(std::string_view a) const override {
    return SameText(a, "value") || SameText(a, "type");
  }

  void Compile(Element& e) const override {
    auto data = std::make_shared<BarcodeData>();
    for (const auto& a : e.Attrs) {
      if (SameText(a.Key, "type")) {
        if (SameText(a.Value, "code128")) data->Symbology = BARCODE_CODE128;
        else if (SameText(a.Value, "ean13")) data->Symbology = BARCODE_EANX;
        else throw ETemplateError(e.Line, "'type' must be one of code128, ean13, not '" + a.Value + "'");
      } else if (SameText(a.Key, "value")) {
        if (a.Form == AttrForm::Flag) throw ETemplateError(e.Line, "'value' needs a value");
        // Quoted text is taken literally, anything else is parsed as an expression: 'x' encodes x
        // itself, while bc.ean is evaluated at each Emit.
        e.Value = a.Form == AttrForm::Quoted ? Expr::Literal(Variant(a.Value)) : Expr::Parse(a.Value, e.Line);
      }
    }
    // Checked after the loop, because the attribute may be absent altogether.
    if (e.Value.Empty()) throw ETemplateError(e.Line, "a barcode needs a value");
    if (e.W <= 0 || e.H <= 0) throw ETemplateError(e.Line, "a barcode needs a width and a height");
    e.Data = std::move(data);
  }

  void Emit(const Element& e, double x, double y, IElementScope& scope,
            std::vector<Primitive>& out) const override {
    std::string text = FormatValue(scope.Evaluate(e.Value), "", scope.Settings());
    if (text.empty()) return;
    // The unchecked cast relies on Compile having stored a BarcodeData here.
    const auto& data = static_cast<const BarcodeData&>(*e.Data);
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) throw EReportError("Out of memory drawing a barcode");
    symbol->symbology = data.Symbology;
    symbol->input_mode = DATA_MODE;  // Windows-1252 bytes as they are (Latin-1 for Code 128)
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    int rc = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<int>(text.size()));
    // Codes below ZINT_ERROR are success or warnings, so drawing goes on; the check below then
    // covers a failure of either call.
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (rc >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0 || symbol->vector->height <= 0)
      throw ETemplateError(e.Line, "the barcode cannot show '" + text + "': " + symbol->errtxt);
    // Each axis has its own scale. A vector 200 wide in a box 50 wide gives 0.25, so a bar at 40
    // with width 4 lands at x + 10 and is 1 wide.
    double sx = e.W / symbol->vector->width;
    double sy = e.H / symbol->vector->height;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
      out.emplace_back(RectRun{x + r->x * sx, y + r->y * sy, r->width * sx, r->height * sy, 0,
                               e.Color, true, e.Color});
  }
};

}  // namespace

std::unique_ptr<IElementKind> NewBarcodeKind() { return std::make_unique<BarcodeKind>(); }

}  // namespace tb::report
