// The report preview: one page of a ledger drawn into the page area at 100 % (what the screen
// shows after a zoom or scroll), and a page turn on a 500-page report (the next page and its
// drawing at page width), both through the viewer model's one paint routine the Qt viewer uses.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>

#include "platform/preview/testing/pagedreport.h"
#include "platform/preview/viewermodel.h"

namespace {

using tb::preview::TViewerModel;
using tb::preview::TZoomSetting;

// The page area of a maximised window on a 1366 x 768 screen.
constexpr int kAreaWidth = 1340, kAreaHeight = 660;

tb::preview::testing::TPagedReport& Ledger() {
  static tb::preview::testing::TPagedReport* report = [] {
    auto* r = new tb::preview::testing::TPagedReport(500, 40);
    if (!r->Report.Generate()) std::abort();
    return r;
  }();
  return *report;
}

// A model over the ledger at a zoom, the area the size of a maximised window's.
std::unique_ptr<TViewerModel> Viewer(TZoomSetting zoom) {
  auto model = std::make_unique<TViewerModel>();
  model->SetPageAreaSize(kAreaWidth, kAreaHeight);
  model->SetPages(&Ledger().Report.Pages());
  model->SetZoomSetting(zoom);
  return model;
}

struct TArea {
  TArea() {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kAreaWidth, kAreaHeight);
    cr = cairo_create(surface);
  }
  ~TArea() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void Paint(TViewerModel& model) {
    model.Paint(cr, 0xA0A0A0);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

void BM_PreviewPageAt100Percent(benchmark::State& state) {
  auto model = Viewer(TZoomSetting::HundredPercent);
  TArea area;
  for (auto _ : state) area.Paint(*model);
}
BENCHMARK(BM_PreviewPageAt100Percent)->Unit(benchmark::kMillisecond);

void BM_PreviewPageTurnOn500Pages(benchmark::State& state) {
  auto model = Viewer(TZoomSetting::PageWidth);
  TArea area;
  for (auto _ : state) {
    if (model->CurrentPage() == model->PageCount()) {
      model->FirstPage();
    } else {
      model->NextPage();
    }
    area.Paint(*model);
  }
  state.counters["pages"] = model->PageCount();
}
BENCHMARK(BM_PreviewPageTurnOn500Pages)->Unit(benchmark::kMillisecond);

}  // namespace
