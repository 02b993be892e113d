// TViewerModel: what the report preview shows, without any window: the laid-out pages, the
// current page, the zoom, the page area's size and scroll positions, the busy state while pages
// are generated or printed, the status text, and the events a preview form follows.
//
// Geometry is in screen pixels at kScreenDpi; 100 % shows a point as 96/72 pixels. The page
// stands in a scroll range that is the page plus kPageGap pixels on every side; a page smaller
// than the area is centred in it. Paint draws the area (background, the page with its border)
// with the engine's one page renderer, so the screen shows what the PDF and the printer get.
//
// Typical use (the preview form):
//   model.OnPageChange = [&] { pageField.SetText(IntToStr(model.CurrentPage())); };
//   model.SetPageAreaSize(viewer.Width(), viewer.Height());
//   model.SetPages(&report.Pages());
//   model.NextPage(); model.SetZoomPercentage(150);
//
// Busy: BeginBusy(Generating) ... EndBusy() around the layout of the pages (the screen device);
// Print runs the print handler busy in the Printing state. Cancel asks the running work to stop
// (CancelRequested; the work's progress callback reads it); outside the busy state it does
// nothing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/report/pagemodel.h"

namespace tb::report {
class PageRenderer;
}

namespace tb::preview {

enum class TZoomSetting : uint8_t { WholePage, PageWidth, HundredPercent, Percentage };
enum class TViewerBusy : uint8_t { Idle, Generating, Printing };

// Called with the number of pages printed so far; false stops the printing.
using TPrintProgress = std::function<bool(int printed)>;
// Prints the pages (dialogs, printer); false when the user cancelled.
using TPrintHandler = std::function<bool(const TPrintProgress& progress)>;

class TViewerModel {
 public:
  static constexpr double kScreenDpi = 96;
  static constexpr int kPageGap = 10;
  static constexpr int kMinPercent = 1;
  static constexpr int kMaxPercent = 999;

  TViewerModel();
  ~TViewerModel();
  TViewerModel(const TViewerModel&) = delete;
  TViewerModel& operator=(const TViewerModel&) = delete;

  // --- Pages (borrowed; null: none yet). The first page becomes current.
  void SetPages(const report::PageSet* pages);
  const report::PageSet* Pages() const { return pages_; }
  int PageCount() const;
  // 1-based; 0 while there are no pages.
  int CurrentPage() const { return current_; }
  void FirstPage();
  void PriorPage();
  void NextPage();
  void LastPage();
  // Goes to page n, kept within 1..PageCount.
  void GotoPage(int n);

  // --- Zoom
  TZoomSetting ZoomSetting() const { return zoom_; }
  void SetZoomSetting(TZoomSetting setting);
  // The percentage shown (also for the whole-page and page-width settings).
  int ZoomPercentage() const;
  // Zoom to a percentage (kept within kMinPercent..kMaxPercent); the setting becomes Percentage.
  void SetZoomPercentage(int percent);
  // Pixels per point at the current zoom.
  double Scale() const;

  // --- Page area (the part of the window the page is drawn in) and its scroll bars
  void SetPageAreaSize(int width, int height);
  int PageAreaWidth() const { return areaW_; }
  int PageAreaHeight() const { return areaH_; }
  // The current page at the current zoom, in pixels.
  int PageWidthPx() const;
  int PageHeightPx() const;
  int HorzMax() const;
  int VertMax() const;
  int HorzPosition() const { return horz_; }
  int VertPosition() const { return vert_; }
  // Kept within 0..Max.
  void SetHorzPosition(int pos);
  void SetVertPosition(int pos);
  // Where the page's top-left corner stands in the page area.
  int PageLeft() const;
  int PageTop() const;
  // Draws the page area (PageAreaWidth x PageAreaHeight pixels from cr's origin): background
  // 0xRRGGBB, the current page with its border.
  void Paint(cairo_t* cr, uint32_t background);

  // --- Busy state, cancel, printing
  TViewerBusy Busy() const { return busy_; }
  bool IsBusy() const { return busy_ != TViewerBusy::Idle; }
  void BeginBusy(TViewerBusy kind);
  void EndBusy();
  void Cancel();
  bool CancelRequested() const { return cancel_; }
  void SetPrintHandler(TPrintHandler handler) { printHandler_ = std::move(handler); }
  // Prints through the handler (busy meanwhile); false when nothing was printed (no pages, busy,
  // cancelled). A failure of the handler propagates.
  bool Print();
  // Progress of a generation: the status tells the pages laid out so far.
  void Generating(int pages);

  // --- Status
  const std::string& StatusText() const { return status_; }

  // --- Events
  std::function<void()> OnPageChange;        // current page or zoom percentage changed
  std::function<void()> OnPrintStateChange;  // busy state changed
  std::function<void()> OnStatusChange;      // status text changed
  std::function<void()> OnRepaint;           // anything drawn changed (page, zoom, scroll, size)
  // Lets events through while work runs on this thread (the preview form: process messages).
  std::function<void()> OnIdle;

 private:
  double FitPercent(bool wholePage) const;
  void Changed(bool pageOrZoom);
  void SetStatus(std::string text);
  void PageStatus();
  void ClampScroll();
  const report::Page* Current() const;

  const report::PageSet* pages_ = nullptr;
  std::unique_ptr<report::PageRenderer> renderer_;
  int current_ = 0;
  TZoomSetting zoom_ = TZoomSetting::PageWidth;
  int percent_ = 100;
  int areaW_ = 0, areaH_ = 0;
  int horz_ = 0, vert_ = 0;
  int lastPercent_ = 0, lastPage_ = 0;
  TViewerBusy busy_ = TViewerBusy::Idle;
  bool cancel_ = false;
  std::string status_;
  TPrintHandler printHandler_;
};

}  // namespace tb::preview
