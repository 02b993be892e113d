// The one renderer of the page model: draws a page of a PageSet onto any cairo surface. The PDF
// device draws on a PDF surface at scale 1 (points); the preview draws into an image surface at
// its zoom (scale = pixels per point); a printer sink at printer resolution. Texts use the
// engine's private fonts (reportfonts.h) with the same unhinted metrics at every scale, so lines
// break alike everywhere.
//
// The renderer keeps a Pango font description per font of the PageSet; the PageSet must stay
// alive and keep its fonts while the renderer is used. Not thread-safe (one per thread).
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/report/pagemodel.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace tb::report {

class PageRenderer {
 public:
  explicit PageRenderer(const PageSet& pages);
  ~PageRenderer();
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  // Draws page index (0-based) with its top-left corner at cr's current origin, one point
  // becoming scale device units; paints the paper white first when paper is set. cr's state is
  // left as it was.
  void Render(cairo_t* cr, int index, double scale, bool paper = true);

 private:
  PangoFontDescription* Font(int index);
  const PageSet& pages_;
  std::vector<PangoFontDescription*> fonts_;
};

}  // namespace tb::report
