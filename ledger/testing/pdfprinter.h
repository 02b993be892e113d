// Test kit: the report engine's printer and screen devices replaced, for as long as it lives, by
// devices writing each job as a PDF file into a folder ("printer-1.pdf", "screen-1.pdf" ...), so
// that a test reads what was printed (pdftotext). FailPrinter makes the next printer jobs fail
// as a jammed printer would (EReportError when the job starts). Not part of the product.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/pdfdevice.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"

namespace tb::ledger::testing {

class TPdfPrinter {
 public:
  explicit TPdfPrinter(std::string folder) : folder_(std::move(folder)) {
    for (auto kind : {report::DeviceKind::Printer, report::DeviceKind::Screen})
      report::RegisterDevice(kind, [this, kind](report::Report&) -> std::unique_ptr<report::IDevice> {
        const bool printer = kind == report::DeviceKind::Printer;
        std::vector<std::string>& files = printer ? PrinterFiles : ScreenFiles;
        const std::string file =
            folder_ + "/" + (printer ? "printer-" : "screen-") + std::to_string(files.size() + 1) + ".pdf";
        return std::make_unique<TDevice>(*this, printer, file);
      });
  }
  ~TPdfPrinter() {
    report::RegisterDevice(report::DeviceKind::Printer, nullptr);
    report::RegisterDevice(report::DeviceKind::Screen, nullptr);
  }
  TPdfPrinter(const TPdfPrinter&) = delete;
  TPdfPrinter& operator=(const TPdfPrinter&) = delete;

  bool FailPrinter = false;
  std::vector<std::string> PrinterFiles, ScreenFiles;  // the jobs written, in order

 private:
  class TDevice : public report::IDevice {
   public:
    TDevice(TPdfPrinter& owner, bool printer, std::string file)
        : owner_(owner), printer_(printer), file_(file), pdf_(std::move(file)) {}
    void BeginJob(const report::PageSet& pages) override {
      if (printer_ && owner_.FailPrinter) throw report::EReportError("The printer is not responding");
      pdf_.BeginJob(pages);
    }
    void Page(int index) override { pdf_.Page(index); }
    void EndJob() override {
      pdf_.EndJob();
      (printer_ ? owner_.PrinterFiles : owner_.ScreenFiles).push_back(file_);
    }
    void Abort() override { pdf_.Abort(); }

   private:
    TPdfPrinter& owner_;
    bool printer_;
    std::string file_;
    report::PdfDevice pdf_;
  };
  std::string folder_;
};

}  // namespace tb::ledger::testing
