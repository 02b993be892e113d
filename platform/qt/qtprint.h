// TQtPrintSink: printing through the system's printers. The print dialog (printer, pages,
// copies) and a cancel dialog (a gauge with a Cancel button) each show when the job asks.
// Paper gets each page drawn by the report engine's cairo renderer at the printer's resolution
// (at most 600 dpi), in strips, onto the QPrinter. Output to a PDF file (a file chosen in the
// print dialog, or SetOutputFile) is written by the engine's PDF writer instead, so the file
// holds the same real text as the PDF device's.
//
// The Qt front end makes one and installs it as the print sink for its lifetime. This header
// includes no Qt header.
#pragma once

#include <string>

#include "platform/preview/printsink.h"

namespace tb::qt {

class TQtPrintSink : public preview::IPrintSink {
 public:
  // Every job to this PDF file (empty: the printer the dialog or the system chooses). With
  // asPaper the pages are drawn into the file as they are onto paper (images at the printer's
  // resolution), which lets the paper path be checked without a printer.
  void SetOutputFile(std::string path, bool asPaper = false) {
    outputFile_ = std::move(path);
    asPaper_ = asPaper;
  }
  bool Print(const preview::TPrintJob& job) override;

 private:
  std::string outputFile_;
  bool asPaper_ = false;
};

}  // namespace tb::qt
