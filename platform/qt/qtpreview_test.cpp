// The report preview and printing on the Qt front end, off-screen: a 30-page report paged by
// keys and buttons, zoomed by the percentage field, scrolled by the wheel, with the page count in
// the status bar and a screenshot at page width; Esc while the pages are laid out cancels;
// printing to a PDF-mode printer gives the same text as the PDF device, the print dialog's
// Cancel prints nothing, the paper path draws the pages as images, and the preview's print
// button reaches the front end's printer.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/os/testtempdir.h"
#include "platform/preview/previewdevice.h"
#include "platform/preview/printsink.h"
#include "platform/preview/testing/pagedreport.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qtprint.h"
#include "platform/qt/qttest_util.h"
#include "platform/report/pdfdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {
namespace {

using preview::ActivePreview;
using preview::TfrmMyprevue;
using preview::testing::TPagedReport;
namespace rt = report::testing;

// Runs fn on the preview once it runs modally (its pages laid out), from inside its event loop.
void WhenPreviewShows(std::function<void(TfrmMyprevue&)> fn) {
  // Start this before the blocking Print() call: the timer can fire only while events are being
  // processed, and the preview's modal loop is what processes them. With qApp as its parent, the
  // timer is freed with the application even if no preview appears.
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, fn = std::move(fn)] {
    TfrmMyprevue* f = ActivePreview();
    // All three conditions are needed, because a tick can also arrive while the pages are still
    // being laid out, when the preview exists but is busy. A tick that comes too early just waits
    // for the next one, 5 ms later.
    if (!f || !f->Modal() || f->PreviewViewer().IsBusy()) return;
    // The timer stops before fn runs, as fn processes events itself and another tick would run it
    // a second time. It is deleted later rather than at once because this lambda is still running
    // from its signal.
    poll->stop();
    poll->deleteLater();
    fn(*f);
  });
  poll->start();
}

// Sends a wheel event to the middle of the viewport. The delta is in Qt's eighths of a degree, so
// 120 is one notch of 15 degrees, and a negative value turns toward the user. sendEvent delivers
// it before returning, so the caller can check the result straight away.
void Wheel(QWidget* viewport, int delta) {
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent ev(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &ev);
}

// The front end is a member, so it is built before SetUp registers the previewer and destroyed
// after TearDown has removed it. The registered callback captures this, so it must not stay
// registered once the fixture is gone.
class QtPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { preview::RegisterPreviewer({false, [this] { ++printed; }}); }
  void TearDown() override { preview::UnregisterPreviewer(); }
  TQtFrontEnd fe;
  TTestTempDir dir;
  int printed = 0;
};

// Print() blocks while the preview is open, so the checks are made inside the callback, and ran
// proves that the callback was reached. The steps build on each other: each starts from the page,
// zoom and scroll position that the one before left behind.
TEST_F(QtPreviewTest, ThirtyPagesPagedZoomedAndScrolledWithTheCountInTheStatusAndAScreenshot) {
  TPagedReport r(30);
  r.Report.SetDevice(report::DeviceKind::Screen);
  bool ran = false;
  WhenPreviewShows([&](TfrmMyprevue& f) {
    ran = true;
    QWidget* window = fe.WidgetOf(f);
    auto* area = qobject_cast<QAbstractScrollArea*>(fe.WidgetOf(f.ppViewer1));
    ASSERT_TRUE(window && area);
    // Lets pending resize and layout events through first, so that the model's page area and the
    // viewport are compared at their final sizes.
    QApplication::processEvents();
    preview::TViewerModel& m = f.PreviewViewer();
    EXPECT_EQ(m.PageCount(), 30);
    EXPECT_EQ(m.PageAreaWidth(), area->viewport()->width()) << "the model knows the real area";
    EXPECT_EQ(m.ZoomSetting(), preview::TZoomSetting::PageWidth);
    EXPECT_EQ(m.HorzMax(), 0);
    EXPECT_EQ(f.StatusBar->SimpleText(), "Page 1 of 30");
    EXPECT_EQ(qt::FromQ(window->windowTitle()), "Print Preview");

    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(m.CurrentPage(), 30);
    EXPECT_EQ(f.StatusBar->SimpleText(), "Page 30 of 30");
    QTest::mouseClick(fe.WidgetOf(f.spbPreviewPrior), Qt::LeftButton);
    EXPECT_EQ(m.CurrentPage(), 29);
    QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(m.CurrentPage(), 1);
    auto* pageField = qobject_cast<QLineEdit*>(fe.WidgetOf(f.mskPreviewPage));
    ASSERT_TRUE(pageField);
    // The field is emptied through its component, then Home puts the cursor at the start, since
    // the click leaves it wherever the mouse landed. Without this the digits could land in the
    // middle of the field.
    f.mskPreviewPage.SetText("");
    QTest::mouseClick(pageField, Qt::LeftButton);
    QTest::keyClick(pageField, Qt::Key_Home);
    qttest::TypeText(pageField, QStringLiteral("12"));
    QTest::keyClick(pageField, Qt::Key_Return);
    EXPECT_EQ(m.CurrentPage(), 12);
    // Just the first two characters are compared, so whatever the field holds after the number
    // does not matter.
    EXPECT_EQ(qt::FromQ(pageField->text()).substr(0, 2), "12");

    // One notch toward the user scrolls 24 pixels down; the scroll bar follows.
    m.SetVertPosition(100);
    Wheel(area->viewport(), -120);
    EXPECT_EQ(m.VertPosition(), 124);
    EXPECT_EQ(area->verticalScrollBar()->value(), 124);
    // The opposite direction to the wheel check: here the Qt scroll bar is moved and the model has
    // to follow.
    area->verticalScrollBar()->setValue(40);
    EXPECT_EQ(m.VertPosition(), 40) << "the scroll bar moves the page";

    auto* percent = qobject_cast<QLineEdit*>(fe.WidgetOf(f.mskPreviewPercentage));
    ASSERT_TRUE(percent);
    QTest::mouseClick(percent, Qt::LeftButton);
    QTest::keyClick(percent, Qt::Key_Home);
    qttest::TypeText(percent, QStringLiteral("150"));
    QTest::keyClick(percent, Qt::Key_Return);
    EXPECT_EQ(m.ZoomPercentage(), 150);
    // A typed percentage belongs to none of the zoom buttons, so none is down. The click on the
    // page width button further on brings one down again.
    EXPECT_EQ(f.ZoomButtonDown(), nullptr);
    QApplication::processEvents();
    EXPECT_GT(m.HorzMax(), 0) << "150 % is wider than the window";

    QTest::mouseClick(fe.WidgetOf(f.spbPreviewWidth), Qt::LeftButton);
    // Goes back to page 1 after the scrolling above, so that the sampled point near the page's top
    // edge is in view for the screenshot.
    QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(f.ZoomButtonDown(), &f.spbPreviewWidth);
    const std::string shot = qttest::ScreenshotPath("report_preview_page_width");
    fe.SaveScreenshot(f, shot);
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // The paper shows white in the middle of the page area.
    const QPoint mid = area->viewport()->mapTo(window, QPoint(m.PageLeft() + 30, m.PageTop() + 5));
    // The sampled point is 30 pixels right of and 5 below the page's top left corner, converted
    // from viewport to window coordinates before it is looked up in the image.
    EXPECT_EQ(image.pixelColor(mid), QColor(Qt::white));

    // Closing the preview ends its modal loop; until then Print() below does not return.
    QTest::mouseClick(fe.WidgetOf(f.spbPreviewClose), Qt::LeftButton);
  });
  EXPECT_TRUE(r.Report.Print());
  EXPECT_TRUE(ran);
  EXPECT_EQ(ActivePreview(), nullptr);
}

// Esc is pressed from inside the progress callback, while the report is still producing pages. The
// callback itself returns true throughout, so the false result of Print() has to come from the
// key.
TEST_F(QtPreviewTest, EscWhileThePagesAreLaidOutCancelsTheReportAndCloseReadsCancel) {
  TPagedReport r(40, 30);
  r.Report.SetDevice(report::DeviceKind::Screen);
  QString caption;
  bool pressed = false;
  r.Report.OnProgress = [&](int records, int pages) {
    TfrmMyprevue* f = ActivePreview();
    // The pressed flag keeps the key to a single press even if progress is reported more than once
    // at three pages.
    if (records >= 0 && pages == 3 && !pressed && f) {
      pressed = true;
      QApplication::processEvents();
      if (auto* close = qobject_cast<QPushButton*>(fe.WidgetOf(f->spbPreviewClose)))
        caption = close->text();
      QTest::keyClick(fe.WidgetOf(*f), Qt::Key_Escape);
    }
    return true;
  };
  EXPECT_FALSE(r.Report.Print());
  EXPECT_TRUE(pressed);
  EXPECT_EQ(caption, QStringLiteral("Cancel"));
  EXPECT_EQ(ActivePreview(), nullptr);
}

// The same page set goes to a PdfDevice directly and through the sink, and the extracted text
// lines are compared rather than the bytes, since the sink also passes a job title to its device.
TEST_F(QtPreviewTest, PrintingToAPdfModePrinterGivesTheSameTextAsThePdfDevice) {
  TPagedReport r(3, 12);
  ASSERT_TRUE(r.Report.Generate());
  const std::string direct = dir / "direct.pdf";
  {
    // The inner block destroys the device before the file is read back. Page takes indices from 0,
    // between BeginJob and EndJob.
    report::PdfDevice device(direct);
    device.BeginJob(r.Report.Pages());
    for (int i = 0; i < 3; ++i) device.Page(i);
    device.EndJob();
  }
  qt::TQtPrintSink sink;
  const std::string printedPdf = dir / "printed.pdf";
  sink.SetOutputFile(printedPdf);
  preview::TPrintJob job;
  job.Pages = &r.Report.Pages();
  job.Title = "ledger";
  job.ShowPrintDialog = false;
  job.ShowCancelDialog = true;
  std::vector<int> progress;
  job.Progress = [&](int n) {
    progress.push_back(n);
    return true;
  };
  ASSERT_TRUE(sink.Print(job));
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(rt::PdfInfo(printedPdf, "Pages"), "3");
  const auto lines = rt::PdfLines(printedPdf);
  EXPECT_EQ(lines, rt::PdfLines(direct));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("General Ledger Listing"), std::string::npos);

  // Cancelled after the first page: no file is left.
  const std::string cancelled = dir / "cancelled.pdf";
  sink.SetOutputFile(cancelled);
  // Returns false at n = 1, so the job stops when its first page has been reported, and the sink
  // aborts the PDF.
  job.Progress = [](int n) { return n < 1; };
  EXPECT_FALSE(sink.Print(job));
  EXPECT_FALSE(std::filesystem::exists(cancelled));
}

TEST_F(QtPreviewTest, ThePrintDialogShowsWhenAskedItsCancelPrintsNothingItsOkPrints) {
  TPagedReport r(2, 5);
  ASSERT_TRUE(r.Report.Generate());
  qt::TQtPrintSink sink;
  const std::string pdf = dir / "dialog.pdf";
  sink.SetOutputFile(pdf);
  preview::TPrintJob job;
  job.Pages = &r.Report.Pages();
  job.Title = "ledger";
  job.ShowPrintDialog = true;
  job.ShowCancelDialog = false;
  bool shown = false;
  // The handler has to be set up before Print(), which blocks inside the dialog until something
  // answers it.
  qttest::WhenDialog([&](QDialog& d) {
    shown = true;
    d.reject();
  });
  EXPECT_FALSE(sink.Print(job));
  EXPECT_TRUE(shown);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  qttest::WhenDialog([](QDialog& d) { d.accept(); });
  EXPECT_TRUE(sink.Print(job));
  EXPECT_EQ(rt::PdfInfo(pdf, "Pages"), "2");
}

// With asPaper the printer still writes a PDF, but the sink takes its paper route, so rasterising
// and page breaks can be checked on a file.
TEST_F(QtPreviewTest, PaperGetsEachPageDrawnAsAnImageAtThePrintersResolution) {
  TPagedReport r(2, 12);
  ASSERT_TRUE(r.Report.Generate());
  qt::TQtPrintSink sink;
  const std::string paper = dir / "paper.pdf";
  sink.SetOutputFile(paper, /*asPaper=*/true);
  preview::TPrintJob job;
  job.Pages = &r.Report.Pages();
  job.Title = "ledger";
  job.ShowPrintDialog = false;
  job.ShowCancelDialog = false;
  ASSERT_TRUE(sink.Print(job));
  EXPECT_EQ(rt::PdfInfo(paper, "Pages"), "2");
  EXPECT_NE(rt::PdfInfo(paper, "Page size").find("595"), std::string::npos)
      << rt::PdfInfo(paper, "Page size");
  const std::string png = dir / "paper";
  // With -singlefile, pdftoppm adds just the extension and no page number, which is why the name
  // passed has no .png while the one loaded has.
  rt::RunTool("pdftoppm -png -r 40 -f 1 -l 1 -singlefile " + rt::Quote(paper) + " " +
              rt::Quote(png));
  QImage image(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(image.isNull());
  // The page is a picture with no text to extract, so the test counts dark pixels instead. A blank
  // page would give none.
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++dark;
  EXPECT_GT(dark, 100) << "the page's text and rules reach the paper";
}

TEST_F(QtPreviewTest, ThePreviewsPrintButtonPrintsThroughTheFrontEndsPrinter) {
  ASSERT_NE(preview::PrintSink(), nullptr) << "the Qt front end installs its printer";
  qt::TQtPrintSink sink;
  const std::string pdf = dir / "from_preview.pdf";
  sink.SetOutputFile(pdf);
  // The front end's own sink is remembered so that it can be put back after the test's sink has
  // taken its place.
  preview::IPrintSink* frontEnds = preview::PrintSink();
  preview::SetPrintSink(&sink);
  TPagedReport r(5, 10);
  r.Report.SetDevice(report::DeviceKind::Screen);
  r.Report.ShowPrintDialog = false;
  r.Report.ShowCancelDialog = false;
  WhenPreviewShows([&](TfrmMyprevue& f) {
    // The click prints from within the preview, then Esc closes it. The pages are already laid out
    // by now, so Esc does not cancel the report and Print() returns true.
    QTest::mouseClick(fe.WidgetOf(f.spbPreviewPrint), Qt::LeftButton);
    QTest::keyClick(fe.WidgetOf(f), Qt::Key_Escape);
  });
  EXPECT_TRUE(r.Report.Print());
  // Has to happen before the local sink goes out of scope, or the global pointer would be left
  // dangling.
  preview::SetPrintSink(frontEnds);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(rt::PdfInfo(pdf, "Pages"), "5");
}

}  // namespace
}  // namespace tb
