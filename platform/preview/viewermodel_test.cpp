// The viewer model: zoom settings fitted to the page area, scroll ranges that hold the page and
// its margin, paging kept within the report, the status of pages, generation and printing, and
// a print that is cancelled reported as not printed.
#include "platform/preview/viewermodel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/preview/testing/pagedreport.h"

namespace tb::preview {
namespace {

// Five groups of ten lines, one page each, shown in an area of 800 x 600. The report is declared
// before the model that borrows its pages, so it is destroyed after it.
class ViewerModelTest : public ::testing::Test {
 protected:
  ViewerModelTest() : report_(5, 10) {
    EXPECT_TRUE(report_.Report.Generate());
    model_.SetPageAreaSize(800, 600);
    model_.SetPages(&report_.Report.Pages());
  }
  testing::TPagedReport report_;
  TViewerModel model_;
};

TEST_F(ViewerModelTest, ZoomSettingsFitThePageToTheAreaAndPercentagesStayInRange) {
  // A4 is about 794 x 1123 pixels at 100 %. With 20 pixels taken off for the gaps, the expected
  // percentages are 98 for the page width and 51 for the whole page, where the height is the
  // tighter limit.
  const double pageW = report_.Report.Pages().Pages[0].Width * 96 / 72;  // at 100 %
  const double pageH = report_.Report.Pages().Pages[0].Height * 96 / 72;
  struct Case {
    TZoomSetting setting;
    int percent;
  } cases[] = {
      {TZoomSetting::PageWidth, int(std::floor((800 - 20) / pageW * 100))},
      {TZoomSetting::WholePage, int(std::floor((600 - 20) / pageH * 100))},
      {TZoomSetting::HundredPercent, 100},
  };
  for (const Case& c : cases) {
    model_.SetZoomSetting(c.setting);
    EXPECT_EQ(model_.ZoomPercentage(), c.percent);
  }
  model_.SetZoomSetting(TZoomSetting::PageWidth);
  // At 98 % the page is about 778 pixels wide, and with both gaps it still fits in 800.
  EXPECT_EQ(model_.HorzMax(), 0) << "page width needs no horizontal scrolling";
  EXPECT_GT(model_.VertMax(), 0);
  model_.SetZoomPercentage(5000);
  EXPECT_EQ(model_.ZoomPercentage(), TViewerModel::kMaxPercent);
  model_.SetZoomPercentage(0);
  EXPECT_EQ(model_.ZoomPercentage(), TViewerModel::kMinPercent);
  EXPECT_EQ(model_.ZoomSetting(), TZoomSetting::Percentage);
}

TEST_F(ViewerModelTest, ScrollPositionsStayWithinThePageAndANewPageStartsAtItsTop) {
  model_.SetZoomSetting(TZoomSetting::HundredPercent);
  model_.SetVertPosition(100000);
  EXPECT_EQ(model_.VertPosition(), model_.VertMax());
  // The gaps above and below add 20 pixels: 1123 + 20 - 600 leaves a range of 543.
  EXPECT_EQ(model_.VertMax(), model_.PageHeightPx() + 20 - 600);
  model_.SetHorzPosition(-5);
  EXPECT_EQ(model_.HorzPosition(), 0);
  model_.NextPage();
  EXPECT_EQ(model_.VertPosition(), 0);
  // At 100 % the page is taller than the area, so it is not centred and its top stands one gap
  // down.
  EXPECT_EQ(model_.PageTop(), TViewerModel::kPageGap);
  // A page smaller than the area stands in its middle.
  model_.SetZoomSetting(TZoomSetting::WholePage);
  EXPECT_EQ(model_.PageLeft(), (800 - model_.PageWidthPx()) / 2);
}

TEST_F(ViewerModelTest, PagingStaysWithinTheReportAndTheStatusCountsPages) {
  int changes = 0;
  // Set after the fixture has loaded the pages, so the event of that first change is not counted.
  model_.OnPageChange = [&] { ++changes; };
  EXPECT_EQ(model_.StatusText(), "Page 1 of 5");
  model_.PriorPage();
  EXPECT_EQ(model_.CurrentPage(), 1);
  EXPECT_EQ(changes, 0) << "no change, no event";
  model_.LastPage();
  model_.NextPage();
  EXPECT_EQ(model_.CurrentPage(), 5);
  model_.GotoPage(3);
  model_.GotoPage(99);
  EXPECT_EQ(model_.CurrentPage(), 5);
  model_.GotoPage(-1);
  EXPECT_EQ(model_.CurrentPage(), 1);
  // The four moves are 1 to 5, 5 to 3, 3 to 5 and 5 to 1; PriorPage on the first page and NextPage
  // on the last raise nothing.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(model_.StatusText(), "Page 1 of 5");
}

TEST_F(ViewerModelTest, APrintCancelledMidwayIsNotPrintedAndTheBusyStateEnds) {
  std::vector<std::string> states;
  model_.OnPrintStateChange = [&] { states.push_back(model_.IsBusy() ? "busy" : "idle"); };
  std::vector<int> printed;
  model_.SetPrintHandler([&](const TPrintProgress& progress) {
    for (int i = 1; i <= 5; ++i) {
      printed.push_back(i);
      // The cancel comes before page 2 is reported, so progress(2) is the first call to return
      // false and page 3 is never reached. The handler still returns true, and Print has to turn
      // that into false.
      if (i == 2) model_.Cancel();
      if (!progress(i)) return true;  // the sink stops; what it says does not hide the cancel
    }
    return true;
  });
  EXPECT_FALSE(model_.Print());
  EXPECT_EQ(printed, (std::vector<int>{1, 2}));
  EXPECT_EQ(states, (std::vector<std::string>{"busy", "idle"}));
  EXPECT_EQ(model_.StatusText(), "Printing cancelled");
  // The second job succeeds only if BeginBusy cleared the earlier cancel.
  model_.SetPrintHandler([&](const TPrintProgress& progress) { return progress(5); });
  EXPECT_TRUE(model_.Print());
  EXPECT_EQ(model_.StatusText(), "Page 1 of 5");
  model_.Cancel();  // nothing runs: nothing to cancel
  EXPECT_FALSE(model_.CancelRequested());
}

TEST_F(ViewerModelTest, PaintShowsThePaperOnTheBackgroundAndTheTextInk) {
  model_.SetZoomSetting(TZoomSetting::HundredPercent);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
  cairo_t* cr = cairo_create(s);
  model_.Paint(cr, 0xA0A0A0);
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  auto pixel = [&](int x, int y) {
    // RGB24 keeps each pixel in 32 bits with the top byte unused, hence the mask.
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  };
  // The page starts 10 pixels in from both edges, so this point lies in the gap.
  EXPECT_EQ(pixel(2, 2), 0xA0A0A0u) << "background outside the page";
  EXPECT_EQ(pixel(model_.PageLeft() + 5, model_.PageTop() + 5), 0xFFFFFFu) << "paper";
  int dark = 0;
  // Starting 40 pixels in from the left edge, and at the paper's top row, leaves the dark border
  // out of the count. The report's 12 mm margin is about 45 pixels, so its texts begin inside the
  // range.
  for (int y = model_.PageTop(); y < 600; ++y)
    for (int x = model_.PageLeft() + 40; x < model_.PageLeft() + 400; ++x)
      if ((pixel(x, y) & 0xFF) < 0x60) ++dark;
  EXPECT_GT(dark, 500) << "the texts of the page are drawn";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace tb::preview
