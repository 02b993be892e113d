// The engine's fonts: a Pango font map over a private fontconfig set-up that sees only the
// program's two font packages, so that the same template lays out alike on every machine.
//
//   fonts-liberation2   Liberation Sans, Serif, Mono; also serving Arial / Helvetica, Times New
//                       Roman / Times and Courier New / Courier (same metrics)
//   fonts-dejavu-core   DejaVu Sans, Serif, Sans Mono; serving Verdana, Tahoma and every family
//                       the set-up does not know
//
// Layout uses unhinted metrics at 72 units per inch (one unit, one point) without rounding glyph
// positions, so a text measures the same for the PDF, a preview at any zoom and a printer.
//
// Everything here runs on the user-interface thread, like the reports themselves; the font map
// is created on first use and lives as long as the process.
#pragma once

#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "platform/report/pagemodel.h"

namespace tb::report {

// The Debian packages whose font directory is missing (empty when both are there).
std::vector<std::string> MissingReportFontPackages();

// The private font map (never null; without the font packages texts fall back to what Pango
// finds in the set-up, i.e. nothing useful, so start-up checks MissingReportFontPackages).
PangoFontMap* ReportFontMap();
// A new Pango context on the font map with the layout settings above (the caller unrefs it).
PangoContext* NewReportPangoContext();
// A Pango font description of a template's font (the caller frees it).
PangoFontDescription* NewFontDescription(const FontSpec& font);

// Height in points of a text (Windows-1252) in that font, wrapped at width points.
double MeasureWrappedText(const std::string& text, const FontSpec& font, double width);
// Width in points of a text (Windows-1252) in that font on one line.
double MeasureTextWidth(const std::string& text, const FontSpec& font);

}  // namespace tb::report
