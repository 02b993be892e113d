// The PDF device: each page of the PageSet drawn by the page renderer on a cairo PDF surface of
// the page's size, texts as real text (pdftotext reads them) in embedded, subset fonts.
//
// The file is written beside the output under a temporary name and renamed over the output at
// EndJob, so a cancelled or failed run leaves an earlier file of that name as it was. The
// output name goes through the OS layer's path mapping ("\" and drive letters).
#pragma once

#include <memory>
#include <string>

#include "platform/report/device.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace tb::report {

class PageRenderer;

class PdfDevice final : public IDevice {
 public:
  // title: the document's title in the file's information (Windows-1252).
  explicit PdfDevice(std::string outputFile, std::string title = {});
  ~PdfDevice() override;

  void BeginJob(const PageSet& pages) override;
  void Page(int index) override;
  void EndJob() override;
  void Abort() override;

 private:
  void Close();
  std::string output_;
  std::string temp_;
  std::string title_;
  const PageSet* pages_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<PageRenderer> renderer_;
};

}  // namespace tb::report
