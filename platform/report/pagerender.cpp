/*
 * Draws the items of one page in list order, so a later item covers an earlier one. Render scales
 * the context so that item coordinates stay in points, then dispatches on the variant's type. One
 * Pango layout serves the texts of a page, which is why each text sets width, alignment and
 * attributes anew. Font descriptions outlive a single Render call: Font creates them on first use
 * and the destructor frees them.
 */
#include "platform/report/pagerender.h"

#include "platform/os/cp1252.h"
#include "platform/report/reportfonts.h"

namespace tb::report {

namespace {

// Splits 0xRRGGBB into cairo's 0 to 1 channels: 0xE8E8E8 gives 232 / 255, about 0.91, for each.
void SetColor(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// Paints the picture scaled into its box; cairo reads the pixels in place.
void DrawImage(cairo_t* cr, const ImageRun& im) {
  const ImageData* img = im.Image.get();
  // A missing picture or an empty box draws nothing; the checks also keep the scale division below
  // away from zero.
  if (!img || img->Width <= 0 || img->Height <= 0 || im.W <= 0 || im.H <= 0) return;
  // The const_cast only satisfies cairo's signature, as the surface is used purely as a source.
  // Rows have no padding, so the stride is four bytes per pixel.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(img->Argb.data())), CAIRO_FORMAT_ARGB32,
      img->Width, img->Height, img->Width * 4);
  cairo_save(cr);
  cairo_rectangle(cr, im.X, im.Y, im.W, im.H);
  cairo_clip(cr);
  cairo_translate(cr, im.X, im.Y);
  // After this, one user unit is one image pixel: a picture 200 pixels wide in a 50 point box is
  // scaled by 0.25.
  cairo_scale(cr, im.W / img->Width, im.H / img->Height);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

}  // namespace

PageRenderer::PageRenderer(const PageSet& pages) : pages_(pages) {}

PageRenderer::~PageRenderer() {
  for (auto* f : fonts_)
    if (f) pango_font_description_free(f);
}

// The index must be one of the set's font indexes. The cache is resized first because fonts may
// have been added since the last call; the returned description stays owned by the renderer.
PangoFontDescription* PageRenderer::Font(int index) {
  if (fonts_.size() < pages_.Fonts.size()) fonts_.resize(pages_.Fonts.size(), nullptr);
  auto& d = fonts_[static_cast<size_t>(index)];
  if (!d) d = NewFontDescription(pages_.Fonts[static_cast<size_t>(index)]);
  return d;
}

void PageRenderer::Render(cairo_t* cr, int index, double scale, bool paper) {
  // An index out of range throws here, before cr's state has been touched.
  const Page& page = pages_.Pages.at(static_cast<size_t>(index));
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  if (paper) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, page.Width, page.Height);
    cairo_fill(cr);
  }
  PangoContext* ctx = NewReportPangoContext();
  // Comes after cairo_scale, so that Pango sees the transformation the texts will be drawn with.
  pango_cairo_update_context(cr, ctx);
  PangoLayout* layout = pango_layout_new(ctx);
  PangoAttrList* underline = pango_attr_list_new();
  pango_attr_list_insert(underline, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const Primitive& item : page.Items) {
    if (const auto* t = std::get_if<TextRun>(&item)) {
      if (t->Text.empty()) continue;
      std::string utf8 = Cp1252ToUtf8(t->Text);
      pango_layout_set_font_description(layout, Font(t->Font));
      // Passing null clears the underline that an earlier text may have left on the shared layout.
      pango_layout_set_attributes(
          layout, pages_.Fonts[static_cast<size_t>(t->Font)].Underline ? underline : nullptr);
      pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
      double x = t->X;
      bool clip = false;
      if (t->Wrap) {
        // Pango measures in units of 1/1024 point here, so a 50 point box becomes 51200.
        pango_layout_set_width(layout, static_cast<int>(t->W * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, t->Alignment == Align::Right    ? PANGO_ALIGN_RIGHT
                                           : t->Alignment == Align::Center ? PANGO_ALIGN_CENTER
                                                                           : PANGO_ALIGN_LEFT);
      } else {
        // Undoes the width and alignment of an earlier wrapped text. Without a width Pango has no
        // box to align in, so the offset is worked out below from the measured text.
        pango_layout_set_width(layout, -1);
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        if (t->W > 0) {
          PangoRectangle logical;
          pango_layout_get_extents(layout, nullptr, &logical);
          double w = static_cast<double>(logical.width) / PANGO_SCALE;
          // In a 50 point box, right-aligned text 23 points wide starts 27 points in. Text 60
          // points wide starts at -10, so the cut falls on its left side.
          x += t->Alignment == Align::Right    ? t->W - w
               : t->Alignment == Align::Center ? (t->W - w) / 2
                                               : 0;
          // A single-line text wider than its box is cut at the box, as the columns beside it
          // must stay readable.
          clip = w > t->W + 0.01;
        }
      }
      SetColor(cr, t->Color);
      if (clip) {
        cairo_save(cr);
        // Reaches one box height above and below the box, so the cut is felt at the sides: Y=10
        // and H=14 give a clip from -4 to 38.
        cairo_rectangle(cr, t->X, t->Y - t->H, t->W, 3 * t->H);
        cairo_clip(cr);
      }
      cairo_move_to(cr, x, t->Y);
      pango_cairo_show_layout(cr, layout);
      if (clip) cairo_restore(cr);
    } else if (const auto* l = std::get_if<LineRun>(&item)) {
      SetColor(cr, l->Color);
      cairo_set_line_width(cr, l->Width);
      cairo_move_to(cr, l->X1, l->Y1);
      cairo_line_to(cr, l->X2, l->Y2);
      cairo_stroke(cr);
    } else if (const auto* r = std::get_if<RectRun>(&item)) {
      cairo_rectangle(cr, r->X, r->Y, r->W, r->H);
      if (r->Filled) {
        SetColor(cr, r->Fill);
        // Preserving the path lets the outline below reuse it; a plain fill would consume it.
        if (r->LineWidth > 0) cairo_fill_preserve(cr);
        else cairo_fill(cr);
      }
      if (r->LineWidth > 0) {
        SetColor(cr, r->Stroke);
        cairo_set_line_width(cr, r->LineWidth);
        cairo_stroke(cr);
      }
    } else if (const auto* p = std::get_if<PathRun>(&item)) {
      // Fewer than two points make no line.
      if (p->Points.size() < 4) continue;
      cairo_move_to(cr, p->Points[0], p->Points[1]);
      // The bound i + 1 leaves out a last x that has no y.
      for (size_t i = 2; i + 1 < p->Points.size(); i += 2) cairo_line_to(cr, p->Points[i], p->Points[i + 1]);
      if (p->Closed) cairo_close_path(cr);
      SetColor(cr, p->Color);
      if (p->Filled) {
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, p->Width);
        cairo_stroke(cr);
      }
    } else if (const auto* im = std::get_if<ImageRun>(&item)) {
      DrawImage(cr, *im);
    }
  }
  pango_attr_list_unref(underline);
  g_object_unref(layout);
  g_object_unref(ctx);
  cairo_restore(cr);
}

}  // namespace tb::report
