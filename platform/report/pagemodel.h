// The page model: what a laid-out report is, independent of any device.
//
// Every position and size is in points (1/72 inch) from the page's top-left corner. Texts are
// Windows-1252, converted once per run when a device draws them. Fonts are interned in the
// PageSet and named by index. Besides the drawn primitives each page keeps, when the generator
// is asked for it, the band stream: per printed band instance the values of its elements with
// their types, formatted texts, left edges and spreadsheet columns, which a spreadsheet device
// reads instead of the drawing.
//
// Barcodes and charts are drawn as LineRun / RectRun / PathRun / TextRun vectors, an image as an
// ImageRun holding its decoded pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/variant.h"

namespace tb::report {

enum class Align : uint8_t { Left, Center, Right };

enum class BandKind : uint8_t { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

// 0xRRGGBB.
using Rgb = uint32_t;

struct FontSpec {
  std::string Family = "Liberation Sans";
  double Size = 9;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const FontSpec&) const = default;
};

// A text in its box. Single-line texts are not wrapped, align within W and are cut at the box's
// left and right edges (W = 0: no box, left-aligned, never cut); wrapped ones break lines at W.
// The first line's top is at Y.
struct TextRun {
  double X = 0, Y = 0, W = 0, H = 0;
  int Font = 0;
  Align Alignment = Align::Left;
  bool Wrap = false;
  Rgb Color = 0;
  std::string Text;
};

struct LineRun {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  double Width = 0.5;
  Rgb Color = 0;
};

struct RectRun {
  double X = 0, Y = 0, W = 0, H = 0;
  double LineWidth = 0.5;  // 0: no outline
  Rgb Stroke = 0;
  bool Filled = false;
  Rgb Fill = 0xFFFFFF;
};

// A closed or open polyline (chart series, barcode bars), filled or stroked.
struct PathRun {
  std::vector<double> Points;  // x0, y0, x1, y1, ...
  bool Closed = false;
  bool Filled = false;
  double Width = 0.5;
  Rgb Color = 0;
};

// Decoded pixels: cairo's ARGB32 (premultiplied alpha, native byte order), row by row without
// padding. Shared by every page that shows the same picture.
struct ImageData {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Argb;
};

// A picture scaled into its box.
struct ImageRun {
  double X = 0, Y = 0, W = 0, H = 0;
  std::shared_ptr<const ImageData> Image;
};

using Primitive = std::variant<TextRun, LineRun, RectRun, PathRun, ImageRun>;

// One element's value in a printed band instance (the band stream).
struct BandCell {
  std::string Element;  // the element's name, may be empty
  Variant Value;        // typed value (Null for labels' absent values)
  std::string Text;     // as printed
  std::string Format;   // the element's display mask
  double X = 0;         // left edge in points
  double Y = 0;         // top edge on the page in points (cells of one line share it)
  double W = 0;         // width of the element's box in points
  int XlsCol = 0;       // spreadsheet column (1-based), 0 when the template gives none
  bool XlsNumber = false;
  bool Bold = false;
};

struct BandRecord {
  BandKind Kind = BandKind::Detail;
  std::string Name;  // the band's or group's name
  std::vector<BandCell> Cells;
  bool Repeated = false;  // a group header printed again at the top of a page (not a new group)
};

struct Page {
  double Width = 0, Height = 0;
  int Document = 0;        // 0-based: pages between page-number resets form a document
  int PageInDocument = 1;  // 1-based
  std::vector<Primitive> Items;
  std::vector<BandRecord> Bands;  // only when the band stream was asked for
};

struct PageSet {
  std::vector<FontSpec> Fonts;
  std::vector<Page> Pages;
  // Index of font in Fonts, added when new.
  int FontIndex(const FontSpec& font);
  int PageCount() const { return static_cast<int>(Pages.size()); }
};

}  // namespace tb::report
