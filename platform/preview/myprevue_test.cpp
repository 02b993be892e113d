// The preview window on the scripted front end: the wheel, the percentage field, Esc and Cancel
// while pages are generated or printed, the print button's record and job, the search button's
// place, paging a 30-page report by keys and buttons, the page field's bad number, and the
// printer device handing the report to the print sink with the report's dialog flags.
#include "platform/preview/myprevue.h"

#include <gtest/gtest.h>

#include "platform/preview/previewdevice.h"
#include "platform/preview/testing/pagedreport.h"
#include "platform/preview/testing/scriptedprint.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/scripted.h"

namespace tb::preview {
namespace {

using testing::TPagedReport;
using testing::TScriptedPrintSink;

// Registering puts the preview and printer devices in place before a report prints. The handler
// passed in captures the fixture, so TearDown has to unregister it before the fixture goes.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    RegisterPreviewer({false, [this] { ++previewPrinted; }});
  }
  void TearDown() override { UnregisterPreviewer(); }

  // Sends the report to the screen; script runs on the modal preview.
  bool Preview(TPagedReport& r, std::function<void(TfrmMyprevue&)> script) {
    r.Report.SetDevice(report::DeviceKind::Screen);
    // Queued before Print, which runs the modal window and the script inside the call. Scripts can
    // capture a test's locals by reference because they finish before Print returns; each ends by
    // closing the window.
    fe.OnModal("frmMyprevue", [script = std::move(script)](TForm& f) {
      script(dynamic_cast<TfrmMyprevue&>(f));
    });
    return r.Report.Print();
  }

  TScriptedFrontEnd fe;
  TScriptedPrintSink sink;
  int previewPrinted = 0;
};

// The position moves by -delta / 5, cut towards zero: -120 gives 24, -100 gives 20 and -7 gives 1.
TEST_F(PreviewTest, OneWheelNotchMovesTwentyFourPixelsAndDeltaHundredTwenty) {
  TPagedReport r(3);
  ASSERT_TRUE(Preview(r, [&](TfrmMyprevue& f) {
    TViewerModel& m = f.PreviewViewer();
    struct Case {
      int delta, moved;
    } cases[] = {{-120, 24}, {120, -24}, {-100, 20}, {100, -20}, {-7, 1}};
    for (const Case& c : cases) {
      // Starting at 200 leaves room to scroll up; from 0 the limit at the top would hide the
      // movement.
      m.SetVertPosition(200);
      f.ppViewer1.UserMouseWheel(c.delta);
      EXPECT_EQ(m.VertPosition() - 200, c.moved) << "delta " << c.delta;
    }
    fe.Click(f.spbPreviewClose);
  }));
}

TEST_F(PreviewTest, TypedPercentageZoomsAndReleasesTheZoomButtonsABlankCountsAsHundred) {
  TPagedReport r(2);
  ASSERT_TRUE(Preview(r, [&](TfrmMyprevue& f) {
    TViewerModel& m = f.PreviewViewer();
    EXPECT_EQ(m.ZoomSetting(), TZoomSetting::PageWidth) << "opens at page width";
    EXPECT_EQ(f.ZoomButtonDown(), &f.spbPreviewWidth);
    // The carriage return commits the number; the digits alone do not touch the zoom.
    fe.Type(f.mskPreviewPercentage, "150\r");
    EXPECT_EQ(m.ZoomPercentage(), 150);
    EXPECT_EQ(m.ZoomSetting(), TZoomSetting::Percentage);
    EXPECT_EQ(f.ZoomButtonDown(), nullptr);
    EXPECT_EQ(f.mskPreviewPercentage.EditText(), "150");
    fe.Click(f.spbPreviewWhole);
    EXPECT_EQ(f.ZoomButtonDown(), &f.spbPreviewWhole);
    EXPECT_EQ(f.mskPreviewPercentage.EditText(), IntToStr(m.ZoomPercentage()));
    f.mskPreviewPercentage.SetText("");
    fe.Type(f.mskPreviewPercentage, "\r");
    EXPECT_EQ(m.ZoomPercentage(), 100) << "no number counts as 100";
    EXPECT_EQ(f.ZoomButtonDown(), nullptr);
    fe.Click(f.spbPreviewClose);
  }));
}

TEST_F(PreviewTest, EscWhileGeneratingCancelsTheReportAndCloseReadsCancel) {
  TPagedReport r(40);
  std::string captionWhileBusy, statusWhileBusy;
  bool pressed = false;
  // The pressed flag sends Esc a single time, at page 2 of 40. The handler still returns true to
  // let the report go on, so it is the Esc that makes Print return false.
  r.Report.OnProgress = [&](int records, int pages) -> bool {
    if (records >= 0 && pages == 2 && !pressed) {
      pressed = true;
      EXPECT_EQ(fe.ShownForms().size(), 1u) << "the preview shows while pages are laid out";
      // EXPECT_EQ does not stop the test, and back() on an empty list would be undefined.
      if (fe.ShownForms().empty()) return false;
      auto& f = dynamic_cast<TfrmMyprevue&>(*fe.ShownForms().back());
      captionWhileBusy = f.spbPreviewClose.Caption();
      statusWhileBusy = f.StatusBar->SimpleText();
      EXPECT_FALSE(f.mskPreviewPage.Enabled());
      // Goes through FormKeyDown to CloseClick, which finds the model busy and cancels.
      fe.Press(f, VK_ESCAPE);
    }
    return true;
  };
  r.Report.SetDevice(report::DeviceKind::Screen);
  EXPECT_FALSE(r.Report.Print()) << "cancelled: no preview runs (no modal script was queued)";
  EXPECT_TRUE(pressed);
  EXPECT_EQ(captionWhileBusy, "Cancel");
  // rfind limited to position 0 is a starts-with test, so the page number may vary.
  EXPECT_EQ(statusWhileBusy.rfind("Generating page ", 0), 0u) << statusWhileBusy;
  EXPECT_TRUE(r.Report.OnProgress) << "the caller's progress handler is back";
}

TEST_F(PreviewTest, PrintingRecordsPreviewPrintedAndSendsTheJobCancelDuringPrintStopsIt) {
  TPagedReport r(4);
  r.Report.ShowPrintDialog = true;
  r.Report.ShowCancelDialog = false;
  sink.AnswerPrintDialog(2);
  ASSERT_TRUE(Preview(r, [&](TfrmMyprevue& f) {
    fe.Click(f.spbPreviewPrint);
    EXPECT_EQ(previewPrinted, 1);
    ASSERT_EQ(sink.Jobs().size(), 1u);
    const auto& job = sink.Jobs()[0];
    EXPECT_EQ(job.Pages, 4);
    EXPECT_EQ(job.PagesPrinted, 4);
    EXPECT_EQ(job.Copies, 2);
    EXPECT_TRUE(job.PrintDialogShown);
    EXPECT_FALSE(job.CancelDialogShown);
    EXPECT_EQ(job.Title, "Report");
    // A second print, cancelled from the Close button (which reads "Cancel") after page 2.
    sink.OnPage = [&](int printed) {
      EXPECT_EQ(f.spbPreviewClose.Caption(), "Cancel");
      if (printed == 2) fe.Click(f.spbPreviewClose);
    };
    // The count below reaches 2 although this job stops after 2 of its 4 pages, because the click
    // is recorded before printing starts.
    fe.Click(f.spbPreviewPrint);
    // The handler refers to this window and must be gone before the window is.
    sink.OnPage = nullptr;
    EXPECT_EQ(previewPrinted, 2);
    ASSERT_EQ(sink.Jobs().size(), 2u);
    EXPECT_TRUE(sink.Jobs()[1].Cancelled);
    EXPECT_EQ(sink.Jobs()[1].PagesPrinted, 2);
    EXPECT_TRUE(f.Visible()) << "Cancel while printing does not close the window";
    EXPECT_EQ(f.spbPreviewClose.Caption(), "Close");
    EXPECT_EQ(f.StatusBar->SimpleText(), "Printing cancelled");
    fe.Click(f.spbPreviewClose);
  }));
}

// Builds the window directly instead of through a modal preview, so both settings run on one
// generated report. The panel belongs at 4 + 54 + 2 = 60 without the search button and at 60 + 54
// + 2 = 116 with it.
TEST_F(PreviewTest, WithoutTheSearchSettingTheSearchButtonIsHiddenAndTheButtonsMoveLeft) {
  TPagedReport r(1);
  ASSERT_TRUE(r.Report.Generate());
  for (bool search : {false, true}) {
    // Declared before the form so that it is destroyed after it: the form's destructor still
    // writes to the model.
    TViewerModel model;
    model.SetPages(&r.Report.Pages());
    auto f = TForm::Create<TfrmMyprevue>(model, TPreviewOptions{search, nullptr});
    f->Show();
    EXPECT_EQ(f->spbAutoSearch.Visible(), search);
    EXPECT_EQ(f->pnlStandardButtons.Left(),
              search ? f->spbAutoSearch.Left() + f->spbAutoSearch.Width() + 2
                     : f->spbAutoSearch.Left());
    EXPECT_EQ(f->Caption(), "Print Preview");
    EXPECT_EQ(f->spbPreviewNext.Hint(), "Next Page");
    EXPECT_EQ(f->spbPreviewClose.Width(), fe.TextWidth("Close", f->spbPreviewClose.Font()) + 30);
    f->Close();
  }
}

TEST_F(PreviewTest, ThirtyPagesPageByButtonsKeysAndPageFieldWithTheCountInTheStatus) {
  TPagedReport r(30);
  ASSERT_TRUE(Preview(r, [&](TfrmMyprevue& f) {
    TViewerModel& m = f.PreviewViewer();
    EXPECT_EQ(m.PageCount(), 30);
    EXPECT_EQ(f.StatusBar->SimpleText(), "Page 1 of 30");
    // The steps build on each other: each starts from the page the one before it left, so
    // inserting or moving one can shift the expected numbers that follow.
    struct Step {
      std::function<void()> act;
      int page;
    } steps[] = {
        {[&] { fe.Click(f.spbPreviewNext); }, 2},
        {[&] { fe.Click(f.spbPreviewLast); }, 30},
        {[&] { fe.Click(f.spbPreviewPrior); }, 29},
        {[&] { fe.Press(f, VK_HOME, ssCtrl); }, 1},
        {[&] { fe.Press(f, VK_NEXT, ssCtrl); }, 2},
        {[&] { fe.Press(f, VK_END, ssCtrl); }, 30},
        {[&] { fe.Press(f, VK_PRIOR, ssCtrl); }, 29},
        {[&] { fe.Press(f, VK_HOME); }, 29},  // Home without Ctrl does nothing
        {[&] { fe.Click(f.spbPreviewFirst); }, 1},
        {[&] {
           // Clearing the field first keeps the typed 17 from mixing with the page number already
           // there.
           f.mskPreviewPage.SetText("");
           fe.Type(f.mskPreviewPage, "17\r");
         },
         17},
    };
    for (const Step& s : steps) {
      s.act();
      EXPECT_EQ(m.CurrentPage(), s.page);
      EXPECT_EQ(f.mskPreviewPage.EditText(), IntToStr(s.page));
      EXPECT_EQ(f.StatusBar->SimpleText(), "Page " + IntToStr(s.page) + " of 30");
    }
    // Page Down scrolls by the height of the page area, Up back.
    m.SetZoomSetting(TZoomSetting::HundredPercent);
    fe.Press(f, VK_NEXT);
    // The model stops at VertMax: with an area of 500 and a maximum of 300, Page Down lands on
    // 300. Up then asks for 300 - 500 = -200 and is held at 0.
    EXPECT_EQ(m.VertPosition(), std::min(m.PageAreaHeight(), m.VertMax()));
    fe.Press(f, VK_UP);
    EXPECT_EQ(m.VertPosition(), 0);
    // An empty page field is a bad number for the general error handling; the window stays.
    f.mskPreviewPage.SetText("");
    // The exception from StrToInt leaves through Type before GotoPage is called, so the page is
    // still 17 below.
    EXPECT_ANY_THROW(fe.Type(f.mskPreviewPage, "\r"));
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(m.CurrentPage(), 17);
    fe.Press(f, VK_ESCAPE);  // not busy: Esc closes
  }));
  // Shows that the queued modal script was used, so the checks inside it did run.
  EXPECT_TRUE(fe.AllAnswersUsed());
}

// No modal script is queued because no preview opens: the sink gets the job straight from the
// printer device.
TEST_F(PreviewTest, PrinterDeviceHandsTheLaidOutReportToThePrintSinkWithItsDialogFlags) {
  TPagedReport r(3);
  r.Report.SetDevice(report::DeviceKind::Printer);
  r.Report.ShowPrintDialog = false;
  r.Report.ShowCancelDialog = true;
  ASSERT_TRUE(r.Report.Print());
  ASSERT_EQ(sink.Jobs().size(), 1u);
  EXPECT_EQ(sink.Jobs()[0].Pages, 3);
  EXPECT_EQ(sink.Jobs()[0].Copies, 1);
  EXPECT_FALSE(sink.Jobs()[0].PrintDialogShown);
  EXPECT_TRUE(sink.Jobs()[0].CancelDialogShown);
  EXPECT_EQ(sink.Jobs()[0].FirstTexts[2], "General Ledger Listing");
  EXPECT_EQ(previewPrinted, 0) << "only the preview's button records a preview print";
  // Unregistering takes the printer device away too, so printing the same report now throws.
  // TearDown unregisters once more, so a repeated call has to be harmless.
  UnregisterPreviewer();
  EXPECT_THROW(r.Report.Print(), report::EReportError);
}

}  // namespace
}  // namespace tb::preview
