#include "platform/preview/previewdevice.h"

#include <chrono>
#include <filesystem>

#include "platform/preview/printsink.h"
#include "platform/report/device.h"
#include "platform/report/report.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::preview {

namespace {

using Clock = std::chrono::steady_clock;
// How often the window takes its events while pages are laid out (Esc, Cancel, repaints).
constexpr auto kEventInterval = std::chrono::milliseconds(50);

TfrmMyprevue* gActive = nullptr;  // user-interface thread only

// Takes a shown window off the screen without the close events (it is shown again modally, or
// freed).
void HideWindow(TForm& form) {
  if (!form.Visible()) return;
  form.SetVisible(false);
  Application().FrontEnd().HideForm(form);
}

TPrintJob JobOf(const report::Report& report, std::function<bool(int)> progress) {
  TPrintJob job;
  job.Pages = &report.Pages();
  job.Title = PrintTitle(report);
  job.ShowPrintDialog = report.ShowPrintDialog;
  job.ShowCancelDialog = report.ShowCancelDialog;
  job.Progress = std::move(progress);
  return job;
}

class ScreenDevice : public report::IDevice {
 public:
  ScreenDevice(report::Report& report, const TPreviewOptions& options)
      : report_(report), saved_(report.OnProgress) {
    form_ = TForm::Create<TfrmMyprevue>(model_, options);
    before_ = gActive;
    gActive = form_.get();
    model_.SetPrintHandler([this](const TPrintProgress& progress) {
      return RequirePrintSink().Print(JobOf(report_, progress));
    });
    // The layout reports its progress here first: the window shows it and takes Esc / Cancel.
    report_.OnProgress = [this](int records, int pages) { return Progress(records, pages); };
    auto restore = ScopeFail([this] {
      report_.OnProgress = saved_;
      gActive = before_;
    });
    model_.BeginBusy(TViewerBusy::Generating);
    model_.Generating(1);
    form_->Show();
  }

  ~ScreenDevice() override {
    report_.OnProgress = saved_;
    gActive = before_;
    // The window goes with the device; only a cancelled or failed run finds it still showing.
    SwallowError([this] { HideWindow(*form_); });
  }

  void BeginJob(const report::PageSet& pages) override { pages_ = &pages; }
  void Page(int /*index*/) override {}

  void EndJob() override {
    model_.SetPages(pages_);
    model_.EndBusy();
    HideWindow(*form_);
    form_->ShowModal();
  }

  void Abort() override {}

 private:
  bool Progress(int records, int pages) {
    if (saved_ && !saved_(records, pages)) return false;
    if (records >= 0) {
      const Clock::time_point now = Clock::now();
      if (pages != lastPages_ || now - lastEvents_ >= kEventInterval) {
        lastPages_ = pages;
        lastEvents_ = now;
        model_.Generating(pages + 1);  // takes the window's events
      }
    }
    return !model_.CancelRequested();
  }

  report::Report& report_;
  report::ProgressHandler saved_;
  TViewerModel model_;
  std::unique_ptr<TfrmMyprevue> form_;
  TfrmMyprevue* before_ = nullptr;
  const report::PageSet* pages_ = nullptr;
  int lastPages_ = -1;
  Clock::time_point lastEvents_{};
};

class PrinterDevice : public report::IDevice {
 public:
  explicit PrinterDevice(report::Report& report) : report_(report) {}
  void BeginJob(const report::PageSet& /*pages*/) override {}
  void Page(int /*index*/) override {}
  // The pages go out once all are laid out: the print dialog comes first, before any page.
  void EndJob() override { RequirePrintSink().Print(JobOf(report_, nullptr)); }
  void Abort() override {}

 private:
  report::Report& report_;
};

}  // namespace

TfrmMyprevue* ActivePreview() { return gActive; }

std::string PrintTitle(const report::Report& report) {
  if (report.TemplateFile().empty()) return "Report";
  return std::filesystem::path(report.TemplateFile()).stem().string();
}

void RegisterPreviewer(TPreviewOptions options) {
  report::RegisterDevice(report::DeviceKind::Screen, [options](report::Report& r) {
    return std::make_unique<ScreenDevice>(r, options);
  });
  report::RegisterDevice(report::DeviceKind::Printer, [](report::Report& r) {
    return std::make_unique<PrinterDevice>(r);
  });
}

void UnregisterPreviewer() {
  report::RegisterDevice(report::DeviceKind::Screen, nullptr);
  report::RegisterDevice(report::DeviceKind::Printer, nullptr);
}

}  // namespace tb::preview
