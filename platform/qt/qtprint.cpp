/*
 * Prints a page set by one of two routes. Print sets up a QPrinter from the first page's size,
 * lets the dialog change the printer and range, then looks at the output format. A PDF goes
 * through PrintToPdf and the report engine's writer; other output, or a PDF asked for as paper,
 * goes through PrintToPaper, which rasterises strips with cairo and paints them onto the printer.
 * Both routes report finished pages to one TPrintProgress and abort when it answers false.
 * Cancelling returns false, while a failure detected here throws EReportError.
 */
#include "platform/qt/qtprint.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/qt/qtconv.h"
#include "platform/report/pagerender.h"
#include "platform/report/pdfdevice.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/strutils.h"

namespace tb::qt {

namespace {

// Paper is rasterised at no more than this; finer adds memory and time but nothing to the eye.
constexpr int kMaxPaperDpi = 600;
// Rows of a page rasterised at a time (a whole A4 page at 600 dpi would take 140 MB).
constexpr int kStripRows = 512;

// The pages from..to (1-based) as a PageSet of their own (the PDF writer takes whole sets).
report::PageSet PageRange(const report::PageSet& pages, int from, int to) {
  // Needs 1 <= from <= to <= the page count. With from 2 and to 4 it copies indices 1 to 3, as the
  // end iterator is exclusive. The fonts go along whole, whatever the range.
  report::PageSet out;
  out.Fonts = pages.Fonts;
  out.Pages.assign(pages.Pages.begin() + (from - 1), pages.Pages.begin() + to);
  return out;
}

// The cancel dialog and the job's own progress: false once either asks to stop.
class TPrintProgress {
 public:
  TPrintProgress(const preview::TPrintJob& job, int total) : job_(job), total_(total) {
    if (!job.ShowCancelDialog) return;
    dialog_ = std::make_unique<QProgressDialog>(Text(1), QStringLiteral("Cancel"), 0, total);
    dialog_->setWindowTitle(ToQ(job.Title));
    dialog_->setWindowModality(Qt::ApplicationModal);
    // Without this QProgressDialog would hold itself back for its default delay, and a short job
    // could end before it showed.
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setProperty(kOwnInput, true);
    dialog_->setValue(0);
    dialog_->show();
    QApplication::processEvents();
  }

  // Takes the number of pages finished so far, while the label names the next one: after page 1 of
  // 3 the gauge is at 1 and the text reads page 2 of 3. The printing loop blocks the event loop,
  // so processEvents is what lets a click on Cancel arrive. After a cancel the job's own callback
  // is not asked.
  bool Printed(int printed) {
    if (dialog_) {
      dialog_->setValue(printed);
      if (printed < total_) dialog_->setLabelText(Text(printed + 1));
      QApplication::processEvents();
      if (dialog_->wasCanceled()) return false;
    }
    return !job_.Progress || job_.Progress(printed);
  }

 private:
  QString Text(int page) const {
    return ToQ("Printing page " + IntToStr(page) + " of " + IntToStr(total_));
  }
  const preview::TPrintJob& job_;
  int total_;
  std::unique_ptr<QProgressDialog> dialog_;
};

bool PrintToPdf(const report::PageSet& pages, const std::string& file, const std::string& title,
                TPrintProgress& progress) {
  report::PdfDevice device(file, title);
  device.BeginJob(pages);
  for (int i = 0; i < pages.PageCount(); ++i) {
    device.Page(i);
    if (!progress.Printed(i + 1)) {
      device.Abort();
      return false;
    }
  }
  device.EndJob();
  return true;
}

// Draws the page with cairo at dpi into strips of an image, each laid onto the printer.
void PaintPage(QPainter& painter, report::PageRenderer& renderer, const report::Page& page,
               int index, double dpi, double devicePerPixel) {
  // Page sizes are in points, 72 to the inch. A width of 595 at 600 dpi gives 4958.3, rounded up
  // to 4959 so that the last partial pixel is kept.
  const double scale = dpi / 72.0;
  const int width = static_cast<int>(std::ceil(page.Width * scale));
  const int height = static_cast<int>(std::ceil(page.Height * scale));
  for (int top = 0; top < height; top += kStripRows) {
    // The last strip takes what remains: 1100 rows are drawn as 512, 512 and 76.
    const int rows = std::min(kStripRows, height - top);
    QImage strip(width, rows, QImage::Format_RGB32);
    strip.fill(Qt::white);
    // Cairo draws straight into the QImage's memory, as both formats hold 32-bit pixels in the
    // same layout. The strip therefore has to outlive the surface.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        strip.bits(), CAIRO_FORMAT_RGB24, width, rows, static_cast<int>(strip.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    // Shifts the page up so that row top falls on the strip's first row. The whole page is
    // rendered for each strip, and cairo drops what lies outside.
    cairo_translate(cr, 0, -top);
    renderer.Render(cr, index, scale);
    // Cairo keeps the first error in its context, so one check covers all the drawing. It is read
    // before the context is destroyed, and the throw waits until both objects are released.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
      throw report::EReportError(std::string("The page could not be drawn: ") +
                                 cairo_status_to_string(status));
    painter.drawImage(QRectF(0, top * devicePerPixel, width * devicePerPixel,
                             rows * devicePerPixel),
                      strip);
  }
}

bool PrintToPaper(QPrinter& printer, const report::PageSet& pages, int from, int to,
                  TPrintProgress& progress) {
  QPainter painter;
  if (!painter.begin(&printer)) throw report::EReportError("The printer could not be started");
  const int resolution = printer.resolution();
  const double dpi = std::min(resolution, kMaxPaperDpi);
  // Printer units per rasterised pixel: a 1200 dpi printer is drawn at 600, giving 2, so the strip
  // at row 512 is placed at 1024.
  const double devicePerPixel = resolution / dpi;
  // The printer makes the copies when it can; otherwise each copy is sent.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  report::PageRenderer renderer(pages);
  int printed = 0;
  for (int copy = 0; copy < copies; ++copy) {
    for (int i = from - 1; i < to; ++i) {
      // Starting the painter has already opened the first page, so a new one is asked for just
      // between pages, including between copies.
      if (printed > 0 && !printer.newPage())
        throw report::EReportError("The printer could not start a new page");
      PaintPage(painter, renderer, pages.Pages[static_cast<size_t>(i)], i, dpi, devicePerPixel);
      ++printed;
      // Counts from 1 within the range: with from = 3 the first index is 2, which gives 1. The
      // count starts again for each copy, matching a total that covers one copy.
      if (!progress.Printed(i - from + 2)) {
        printer.abort();
        painter.end();
        return false;
      }
    }
  }
  if (!painter.end()) throw report::EReportError("The printer could not finish the job");
  return true;
}

}  // namespace

bool TQtPrintSink::Print(const preview::TPrintJob& job) {
  if (!job.Pages || job.Pages->PageCount() == 0) return true;
  const report::PageSet& pages = *job.Pages;
  const int count = pages.PageCount();

  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(ToQ(job.Title));
  printer.setFullPage(true);  // page coordinates from the paper's edge, as the template places
  const report::Page& first = pages.Pages.front();
  // Qt takes the portrait size and the orientation separately, so an 842 by 595 page becomes 595
  // by 842 plus Landscape. The first page decides this for the whole job.
  const bool landscape = first.Width > first.Height;
  const QSizeF portrait = landscape ? QSizeF(first.Height, first.Width)
                                    : QSizeF(first.Width, first.Height);
  printer.setPageSize(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  if (!outputFile_.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQ(outputFile_));
  }

  int from = 1, to = count;
  if (job.ShowPrintDialog) {
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print"));
    dialog.setMinMax(1, count);
    dialog.setProperty(kOwnInput, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Clamping keeps the range valid and never empty: of 5 pages, 4 to 9 becomes 4 to 5, and an
    // end before the start becomes the start.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
      from = std::clamp(printer.fromPage(), 1, count);
      to = std::clamp(printer.toPage(), from, count);
    }
  }

  TPrintProgress progress(job, to - from + 1);
  // Read after the dialog has closed, since the user may have chosen a PDF file there.
  if (printer.outputFormat() == QPrinter::PdfFormat && !asPaper_) {
    const std::string file = FromQ(printer.outputFileName());
    if (from == 1 && to == count) return PrintToPdf(pages, file, job.Title, progress);
    return PrintToPdf(PageRange(pages, from, to), file, job.Title, progress);
  }
  return PrintToPaper(printer, pages, from, to, progress);
}

}  // namespace tb::qt
