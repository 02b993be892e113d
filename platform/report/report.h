// TReport-like object of the engine: one report, its template, its pipelines, its device and
// its hooks; Print lays it out and sends it to the device.
//
// Typical use (a report dialog):
//   Report rep;
//   rep.SetPipelines(&container.Pipelines());        // borrowed, outlives rep
//   rep.SetTemplateFile(dataDir + "/repinv.rtm");    // reloaded before every Print
//   rep.SetMainPipeline("pDbOPR");                   // a template's main= wins
//   rep.SetDevice(DeviceKind::PDFFile);
//   rep.SetOutputFile(dataDir + "/INVOICE.PDF");
//   rep.OnProgress = [&](int records, int pages) { gauge(records); return !cancelled; };
//   if (!rep.Print()) ...cancelled, nothing written...
//
// A report may be printed again and again (one PDF per party): each Print reloads the template
// when it comes from a file, walks the data again and replaces Pages(). Reset forgets the pages
// and the element overrides of earlier runs.
//
// Errors: a template that cannot be read or names an unknown field raises EReportError "Report
// file <PATH> is not valid: line n: …" (or "… not found"); a template given in memory raises
// "Report template is not valid: line n: …".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/report/device.h"
#include "platform/report/pagemodel.h"
#include "platform/report/pipeline.h"
#include "platform/report/template.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/variant.h"

namespace tb::report {

enum class DeviceKind : uint8_t { Screen, Printer, PDFFile, ExcelFile };

// A figure a template needs but cannot compute, registered by the owning dialog.
using HostFunction = std::function<Variant(std::span<const Variant> args)>;
// Called before each instance of the named band is laid out (the trend report fills its chart).
using BandHandler = std::function<void(const Band& band)>;
// Records read and pages laid out so far; false cancels. While the laid-out pages go to the
// device, records is -1 and pages counts the pages written.
using ProgressHandler = std::function<bool(int records, int pages)>;

class Report;
struct GenerateContext;
using DeviceFactory = std::function<std::unique_ptr<IDevice>(Report& report)>;

// Installs the device of a kind (the Qt front end registers Screen and Printer); PDFFile and
// ExcelFile are built in. Replaces an earlier registration.
void RegisterDevice(DeviceKind kind, DeviceFactory factory);

// What C++ may change in an element for one run: hide it or replace its text.
struct ElementOverride {
  std::optional<bool> Visible;
  std::optional<std::string> Text;
};

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // --- template ---
  void SetTemplateFile(std::string path) { templateFile_ = std::move(path); fromFile_ = true; }
  const std::string& TemplateFile() const { return templateFile_; }
  // Uses this template instead of a file (tests, the designer's preview).
  void SetTemplate(Template t);
  // The template of the last load (loads it from the file when none yet).
  Template& GetTemplate();

  // --- data ---
  void SetPipelines(PipelineRegistry* registry) { pipelines_ = registry; }
  PipelineRegistry* Pipelines() const { return pipelines_; }
  void SetMainPipeline(std::string name) { mainPipeline_ = std::move(name); }
  const std::string& MainPipeline() const { return mainPipeline_; }

  // --- output ---
  void SetDevice(DeviceKind kind) { device_ = kind; }
  DeviceKind Device() const { return device_; }
  void SetOutputFile(std::string path) { outputFile_ = std::move(path); }
  const std::string& OutputFile() const { return outputFile_; }
  bool ShowPrintDialog = true;
  bool ShowCancelDialog = true;
  bool AllowPrintToFile = false;
  bool AllowPrintToArchive = false;
  // One pass or two: page counts are filled in after the layout either way, so both give the
  // same pages without reading the data twice; kept for the callers that set it.
  int Passes = 1;
  TFormatSettings FormatSettings;

  // --- hooks ---
  void RegisterHostFunction(const std::string& name, HostFunction fn);
  // An empty handler removes the band's handler.
  void SetBeforeGenerate(const std::string& bandName, BandHandler handler);
  ProgressHandler OnProgress;
  // Runtime changes of named elements (kept until Reset).
  void SetElementVisible(const std::string& name, bool visible);
  void SetElementText(const std::string& name, std::string text);

  // --- running ---
  // Lays the report out and sends it to the device; false when cancelled through OnProgress
  // (then no output is written).
  bool Print();
  // Loads the template and binds it to the pipelines, host functions and variables without
  // reading any data (the designer's Check); raises as Print does for a faulty template.
  void Validate();
  // Lays the report out without a device (what Print sends); false when cancelled.
  bool Generate(bool recordBands = false);
  const PageSet& Pages() const { return pages_; }
  // Forgets the pages and the element overrides of earlier runs.
  void Reset();

 private:
  void LoadTemplate();
  GenerateContext Context(bool recordBands);
  [[noreturn]] void TemplateFault(const class ETemplateError& e) const;

  std::string templateFile_;
  bool fromFile_ = false;
  std::unique_ptr<Template> template_;
  PipelineRegistry* pipelines_ = nullptr;
  std::string mainPipeline_;
  DeviceKind device_ = DeviceKind::Screen;
  std::string outputFile_;
  std::map<std::string, HostFunction, std::less<>> hosts_;
  std::map<std::string, BandHandler, std::less<>> handlers_;
  std::map<std::string, ElementOverride, std::less<>> overrides_;
  PageSet pages_;
};

}  // namespace tb::report
