/*
 * Keeps the preview's page, zoom and scroll state consistent and draws the page area from it. Page
 * sizes and scroll ranges are worked out afresh from the current page, zoom and area, so the
 * stored scroll positions have to be clamped again whenever one of these changes. Changes then
 * pass through one notifier that raises the page event before the repaint. Work runs on the
 * calling thread and learns of a cancel through a flag that its progress callback reads.
 */
#include "platform/preview/viewermodel.h"

#include <algorithm>
#include <cmath>

#include "platform/report/pagerender.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb::preview {

namespace {

constexpr double kPixelsPerPoint = TViewerModel::kScreenDpi / 72.0;

void SetRgb(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

}  // namespace

TViewerModel::TViewerModel() = default;
// Defined here because the header only forward-declares PageRenderer, and unique_ptr needs the
// complete type to delete it.
TViewerModel::~TViewerModel() = default;

void TViewerModel::SetPages(const report::PageSet* pages) {
  renderer_.reset();
  pages_ = pages;
  if (pages_) renderer_ = std::make_unique<report::PageRenderer>(*pages_);
  current_ = PageCount() > 0 ? 1 : 0;
  horz_ = vert_ = 0;
  Changed(true);
  // While busy the status line belongs to the running work; EndBusy writes the page status
  // afterwards.
  if (!IsBusy()) PageStatus();
}

int TViewerModel::PageCount() const { return pages_ ? pages_->PageCount() : 0; }

const report::Page* TViewerModel::Current() const {
  if (current_ < 1 || current_ > PageCount()) return nullptr;
  return &pages_->Pages[static_cast<size_t>(current_ - 1)];
}

void TViewerModel::FirstPage() { GotoPage(1); }
void TViewerModel::PriorPage() { GotoPage(current_ - 1); }
void TViewerModel::NextPage() { GotoPage(current_ + 1); }
void TViewerModel::LastPage() { GotoPage(PageCount()); }

void TViewerModel::GotoPage(int n) {
  if (PageCount() == 0) return;
  n = std::clamp(n, 1, PageCount());
  // Returning before the scroll reset keeps the reader's place, for example when PriorPage on page
  // 1 asks for page 0.
  if (n == current_) return;
  current_ = n;
  vert_ = 0;  // a new page is shown from its top
  ClampScroll();
  Changed(true);
  if (!IsBusy()) PageStatus();
}

void TViewerModel::SetZoomSetting(TZoomSetting setting) {
  zoom_ = setting;
  // A later switch to Percentage then goes on from 100; the two fitted settings leave the last
  // chosen percentage in place.
  if (setting == TZoomSetting::HundredPercent) percent_ = 100;
  ClampScroll();
  Changed(true);
}

double TViewerModel::FitPercent(bool wholePage) const {
  const report::Page* p = Current();
  if (!p || p->Width <= 0 || p->Height <= 0) return 100;
  // A page 600 points wide is 800 pixels at 100 %. In an area 800 wide, 780 pixels remain between
  // the gaps, which gives 97.5.
  const double byWidth = (areaW_ - 2 * kPageGap) / (p->Width * kPixelsPerPoint) * 100;
  if (!wholePage) return byWidth;
  const double byHeight = (areaH_ - 2 * kPageGap) / (p->Height * kPixelsPerPoint) * 100;
  return std::min(byWidth, byHeight);
}

int TViewerModel::ZoomPercentage() const {
  switch (zoom_) {
    case TZoomSetting::WholePage:
    case TZoomSetting::PageWidth: {
      // Rounding down keeps the fitted page free of a scroll range: 97.5 becomes 97, so 776 + 20
      // pixels fit in 800, while 98 would need 804. An area of zero size gives a negative fit,
      // which the clamp lifts to kMinPercent.
      const double fit = std::floor(FitPercent(zoom_ == TZoomSetting::WholePage));
      return std::clamp(static_cast<int>(fit), kMinPercent, kMaxPercent);
    }
    case TZoomSetting::HundredPercent: return 100;
    case TZoomSetting::Percentage: break;
  }
  return percent_;
}

void TViewerModel::SetZoomPercentage(int percent) {
  percent_ = std::clamp(percent, kMinPercent, kMaxPercent);
  zoom_ = TZoomSetting::Percentage;
  ClampScroll();
  Changed(true);
}

double TViewerModel::Scale() const { return ZoomPercentage() / 100.0 * kPixelsPerPoint; }

void TViewerModel::SetPageAreaSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == areaW_ && height == areaH_) return;
  areaW_ = width;
  areaH_ = height;
  ClampScroll();
  Changed(true);
}

int TViewerModel::PageWidthPx() const {
  const report::Page* p = Current();
  return p ? static_cast<int>(std::lround(p->Width * Scale())) : 0;
}

int TViewerModel::PageHeightPx() const {
  const report::Page* p = Current();
  return p ? static_cast<int>(std::lround(p->Height * Scale())) : 0;
}

int TViewerModel::HorzMax() const { return std::max(0, PageWidthPx() + 2 * kPageGap - areaW_); }
int TViewerModel::VertMax() const { return std::max(0, PageHeightPx() + 2 * kPageGap - areaH_); }

void TViewerModel::SetHorzPosition(int pos) {
  pos = std::clamp(pos, 0, HorzMax());
  if (pos == horz_) return;
  horz_ = pos;
  Changed(false);
}

void TViewerModel::SetVertPosition(int pos) {
  pos = std::clamp(pos, 0, VertMax());
  if (pos == vert_) return;
  vert_ = pos;
  Changed(false);
}

void TViewerModel::ClampScroll() {
  horz_ = std::clamp(horz_, 0, HorzMax());
  vert_ = std::clamp(vert_, 0, VertMax());
}

int TViewerModel::PageLeft() const {
  const int w = PageWidthPx();
  // The test matches HorzMax() == 0, so a page is either centred or scrolled. At the far end of
  // the range the right edge stands kPageGap pixels inside the area.
  return w + 2 * kPageGap <= areaW_ ? (areaW_ - w) / 2 : kPageGap - horz_;
}

int TViewerModel::PageTop() const {
  const int h = PageHeightPx();
  return h + 2 * kPageGap <= areaH_ ? (areaH_ - h) / 2 : kPageGap - vert_;
}

void TViewerModel::Paint(cairo_t* cr, uint32_t background) {
  // The save and restore pair keeps the clip and the translation below from leaking into the
  // caller's context.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, areaW_, areaH_);
  cairo_clip(cr);
  SetRgb(cr, background);
  cairo_paint(cr);
  if (Current() && renderer_) {
    const double x = PageLeft(), y = PageTop();
    const double w = PageWidthPx(), h = PageHeightPx();
    // A shadow and a border set the white paper off any background.
    SetRgb(cr, 0x505050);
    cairo_rectangle(cr, x + 3, y + 3, w, h);
    cairo_fill(cr);
    cairo_translate(cr, x, y);
    renderer_->Render(cr, current_ - 1, Scale());
    SetRgb(cr, 0x404040);
    cairo_set_line_width(cr, 1);
    // Half-pixel offsets put the one-pixel line on whole pixels just outside the paper.
    cairo_rectangle(cr, -0.5, -0.5, w + 1, h + 1);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void TViewerModel::BeginBusy(TViewerBusy kind) {
  // A cancel left from earlier work must not stop the new one.
  cancel_ = false;
  busy_ = kind;
  if (OnPrintStateChange) OnPrintStateChange();
}

void TViewerModel::EndBusy() {
  if (busy_ == TViewerBusy::Idle) return;
  busy_ = TViewerBusy::Idle;
  if (OnPrintStateChange) OnPrintStateChange();
  // The flag is cleared last, so the state handler above can still read CancelRequested.
  if (cancel_ && PageCount() > 0) {
    SetStatus("Printing cancelled");
  } else {
    PageStatus();
  }
  cancel_ = false;
}

void TViewerModel::Cancel() {
  if (IsBusy()) cancel_ = true;
}

void TViewerModel::Generating(int pages) {
  SetStatus("Generating page " + IntToStr(std::max(pages, 1)));
  if (OnIdle) OnIdle();
}

bool TViewerModel::Print() {
  if (IsBusy() || PageCount() == 0 || !printHandler_) return false;
  BeginBusy(TViewerBusy::Printing);
  // Also ends the busy state when the handler throws. It runs after the return value is computed,
  // so the final test of cancel_ still sees the request.
  auto idle = ScopeExit([&] { EndBusy(); });
  const int count = PageCount();
  SetStatus("Printing page 1 of " + IntToStr(count));
  return printHandler_([this, count](int printed) {
    // After page 2 of 5 this announces page 3; after the last page the text stays.
    if (printed < count) SetStatus("Printing page " + IntToStr(printed + 1) + " of " + IntToStr(count));
    if (OnIdle) OnIdle();
    return !cancel_;
  }) && !cancel_;
}

void TViewerModel::SetStatus(std::string text) {
  if (text == status_) return;
  status_ = std::move(text);
  if (OnStatusChange) OnStatusChange();
}

void TViewerModel::PageStatus() {
  SetStatus(PageCount() == 0 ? std::string()
                             : "Page " + IntToStr(current_) + " of " + IntToStr(PageCount()));
}

void TViewerModel::Changed(bool pageOrZoom) {
  if (pageOrZoom) {
    const int percent = ZoomPercentage();
    // Resizing the area without altering the percentage therefore only repaints. The last values
    // are stored before the event, so a handler that changes the model again does not get the same
    // change twice.
    if (percent != lastPercent_ || current_ != lastPage_) {
      lastPercent_ = percent;
      lastPage_ = current_;
      if (OnPageChange) OnPageChange();
    }
  }
  if (OnRepaint) OnRepaint();
}

}  // namespace tb::preview
