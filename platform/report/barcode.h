// The barcode element: the value of an expression drawn as bars through zint, as filled
// rectangles (vectors: sharp at any zoom and in the PDF), stretched to the element's box with
// the symbology's quiet zones inside it.
//
//   barcode x=10 y=5 w=50 h=15 value=pDbbarcode.code                 Code 128
//   barcode x=10 y=5 w=40 h=20 value=pDbbarcode.ean type=ean13       EAN-13 (12 digits, or 13
//                                                                    with a right check digit)
//
// The bars are drawn in the element's color (black by default); no human-readable line is drawn
// (a text element below the bars prints it in the report's fonts). An empty value draws nothing;
// a value the symbology cannot encode stops the report with an ETemplateError naming the line,
// the value and zint's reason.
#pragma once

#include <memory>

#include "platform/report/elementkind.h"

namespace tb::report {

std::unique_ptr<IElementKind> NewBarcodeKind();

}  // namespace tb::report
