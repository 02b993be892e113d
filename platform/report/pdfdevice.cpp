/*
 * Runs a job through one cairo surface: BeginJob opens it, Page draws onto it, and EndJob finishes
 * it and moves the file into place. The surface, context and renderer exist between those calls,
 * and a non-empty temp_ marks a file that Abort still has to delete.
 */
#include "platform/report/pdfdevice.h"

#include <cairo-pdf.h>
#include <unistd.h>

#include <cstdio>

#include "platform/os/cp1252.h"
#include "platform/os/osfile.h"
#include "platform/report/pagerender.h"
#include "platform/report/reporterror.h"

namespace tb::report {

PdfDevice::PdfDevice(std::string outputFile, std::string title)
    : output_(OSPath(outputFile)), title_(std::move(title)) {}

PdfDevice::~PdfDevice() { Abort(); }

void PdfDevice::BeginJob(const PageSet& pages) {
  if (output_.empty()) throw EReportError("No output file is given for the PDF");
  pages_ = &pages;
  // The process id keeps two processes printing to the same output apart.
  temp_ = output_ + ".tmp" + std::to_string(::getpid());
  // Without pages the surface starts as A4; otherwise the first size is provisional, as Page sets
  // its own.
  double w = pages.Pages.empty() ? 595.2756 : pages.Pages[0].Width;
  double h = pages.Pages.empty() ? 841.8898 : pages.Pages[0].Height;
  surface_ = cairo_pdf_surface_create(temp_.c_str(), w, h);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    Close();
    throw EReportError("Cannot create file " + output_);
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "TALLO BREMO");
  if (!title_.empty())
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, Cp1252ToUtf8(title_).c_str());
  cr_ = cairo_create(surface_);
  renderer_ = std::make_unique<PageRenderer>(pages);
}

void PdfDevice::Page(int index) {
  const auto& page = pages_->Pages.at(static_cast<size_t>(index));
  // The size has to be set before anything is drawn on the page.
  cairo_pdf_surface_set_size(surface_, page.Width, page.Height);
  renderer_->Render(cr_, index, 1.0, false);
  cairo_show_page(cr_);
}

void PdfDevice::EndJob() {
  if (!surface_) {
    // No pages at all: cairo writes none, so a job always has BeginJob; nothing to do.
    return;
  }
  cairo_destroy(cr_);
  cr_ = nullptr;
  // Finishing writes out the rest of the file, so the status is read after it and before the
  // surface is destroyed.
  cairo_surface_finish(surface_);
  cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  renderer_.reset();
  if (status != CAIRO_STATUS_SUCCESS || std::rename(temp_.c_str(), output_.c_str()) != 0) {
    std::remove(temp_.c_str());
    throw EReportError("Cannot write file " + output_);
  }
  temp_.clear();
}

void PdfDevice::Close() {
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  if (surface_) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  renderer_.reset();
}

// After a successful EndJob temp_ is empty, so the destructor's call deletes nothing.
void PdfDevice::Abort() {
  Close();
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace tb::report
