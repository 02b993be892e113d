/*
 * Ties a template, the pipelines and an output device into one run. Generate loads the template,
 * gathers the run's inputs in a GenerateContext and lays out the pages; Print does the same and
 * then feeds the pages to a device made by a registered factory. Names of functions, bands and
 * elements are upper-cased when stored. Template errors found while binding or generating pass
 * through TemplateFault, which turns them into report errors.
 */
#include "platform/report/report.h"

#include "platform/report/generator.h"
#include "platform/report/pdfdevice.h"
#include "platform/report/reporterror.h"
#include "platform/report/xlsxdevice.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

// Built on first use, so RegisterDevice may be called during static initialisation. The PDF and
// Excel factories are there from the start; other kinds have to be registered.
std::map<DeviceKind, DeviceFactory>& Devices() {
  static std::map<DeviceKind, DeviceFactory> devices = [] {
    std::map<DeviceKind, DeviceFactory> d;
    d[DeviceKind::PDFFile] = [](Report& r) {
      return std::make_unique<PdfDevice>(r.OutputFile());
    };
    d[DeviceKind::ExcelFile] = [](Report& r) {
      return std::make_unique<XlsxDevice>(r.OutputFile(), r.FormatSettings);
    };
    return d;
  }();
  return devices;
}

// Indexed by the value of DeviceKind, so the order must match the enum.
constexpr const char* kDeviceNames[] = {"screen", "printer", "PDF", "Excel"};

}  // namespace

void RegisterDevice(DeviceKind kind, DeviceFactory factory) { Devices()[kind] = std::move(factory); }

Report::Report() = default;
Report::~Report() = default;

void Report::SetTemplate(Template t) {
  template_ = std::make_unique<Template>(std::move(t));
  fromFile_ = false;
  templateFile_.clear();
}

Template& Report::GetTemplate() {
  if (!template_) LoadTemplate();
  return *template_;
}

// A template from a file is read again on each run, so edits to the file take effect; one set in
// memory is kept as it is.
void Report::LoadTemplate() {
  if (!fromFile_ || templateFile_.empty()) {
    if (!template_) throw EReportError("The report has no template");
    return;
  }
  template_ = std::make_unique<Template>(Template::LoadFile(templateFile_));
}

// Ends in a throw in either case, which is why Generate needs no return after its catch.
void Report::TemplateFault(const ETemplateError& e) const {
  if (fromFile_) ReportFileInvalid(templateFile_, e);
  throw EReportError("Report template is not valid: " + std::string(e.what()), e.Line());
}

void Report::RegisterHostFunction(const std::string& name, HostFunction fn) {
  hosts_[UpperCase(name)] = std::move(fn);
}

// An empty handler removes the one set before.
void Report::SetBeforeGenerate(const std::string& bandName, BandHandler handler) {
  if (handler) handlers_[UpperCase(bandName)] = std::move(handler);
  else handlers_.erase(UpperCase(bandName));
}

void Report::SetElementVisible(const std::string& name, bool visible) {
  overrides_[UpperCase(name)].Visible = visible;
}

void Report::SetElementText(const std::string& name, std::string text) {
  overrides_[UpperCase(name)].Text = std::move(text);
}

// Drops the pages and element overrides; handlers, host functions and the template stay.
void Report::Reset() {
  pages_ = PageSet();
  overrides_.clear();
}

// Needs a loaded template, whose own main pipeline wins over the report's. The context points into
// this Report, so it must not outlive it.
GenerateContext Report::Context(bool recordBands) {
  Template& t = *template_;
  std::string mainName = t.MainPipeline.empty() ? mainPipeline_ : t.MainPipeline;
  if (mainName.empty()) throw EReportError("The report has no main pipeline");
  Pipeline* main = pipelines_ ? pipelines_->Find(mainName) : nullptr;
  if (!main) throw EReportError("Pipeline " + mainName + " is not registered");
  GenerateContext c;
  c.Pipelines = pipelines_;
  c.Main = main;
  c.Settings = &FormatSettings;
  c.RecordBands = recordBands;
  c.Progress = OnProgress;
  c.Hosts = &hosts_;
  c.Handlers = &handlers_;
  c.Overrides = &overrides_;
  return c;
}

void Report::Validate() {
  LoadTemplate();
  GenerateContext c = Context(false);
  try {
    // Binds names and expressions without laying out a page.
    BindTemplate(*template_, c);
  } catch (const ETemplateError& e) {
    TemplateFault(e);
  }
}

bool Report::Generate(bool recordBands) {
  LoadTemplate();
  GenerateContext c = Context(recordBands);
  try {
    // Laid out in a local set, so a cancelled or failed run leaves the earlier pages in place.
    PageSet pages;
    if (!GeneratePages(*template_, c, pages)) return false;
    pages_ = std::move(pages);
    return true;
  } catch (const ETemplateError& e) {
    TemplateFault(e);
  }
}

bool Report::Print() {
  auto& devices = Devices();
  auto it = devices.find(device_);
  if (it == devices.end() || !it->second)
    throw EReportError(std::string("No ") + kDeviceNames[static_cast<int>(device_)] +
                       " device is installed");
  // Made before generating, because the device decides whether bands are recorded.
  std::unique_ptr<IDevice> device = it->second(*this);
  if (!Generate(device->WantsBands())) return false;
  device->BeginJob(pages_);
  bool done = false;
  // Covers early returns and exceptions from here on. If BeginJob itself throws, cleaning up is
  // left to the device's destructor, as PdfDevice does.
  auto abort = ScopeExit([&] {
    if (!done) device->Abort();
  });
  for (int i = 0; i < pages_.PageCount(); ++i) {
    device->Page(i);
    if (device->WantsBands())
      for (const auto& band : pages_.Pages[static_cast<size_t>(i)].Bands) device->Band(band);
    // A false answer cancels the job between pages, and the guard above aborts the device.
    if (OnProgress && !OnProgress(-1, i + 1)) return false;
  }
  device->EndJob();
  done = true;
  return true;
}

}  // namespace tb::report
