// IPrintSink: where printed pages go. The front end installs its sink (the Qt front end prints
// through the system's printers; tests install the scripted sink of testing/scriptedprint.h,
// which records the jobs). The report's printer device and the preview's print button both
// print through the sink installed.
#pragma once

#include <functional>
#include <string>

#include "platform/report/pagemodel.h"

namespace tb::preview {

struct TPrintJob {
  const report::PageSet* Pages = nullptr;  // borrowed for the call
  std::string Title;                       // the document's name in the print queue
  bool ShowPrintDialog = true;             // choose printer, pages and copies first
  bool ShowCancelDialog = true;            // a dialog with a Cancel button while printing
  // Pages printed so far (1..); false stops the printing. May be empty.
  std::function<bool(int printed)> Progress;
};

class IPrintSink {
 public:
  virtual ~IPrintSink() = default;
  // Prints the job; false when the user cancelled (the print dialog or while printing). A
  // printer that fails raises EReportError.
  virtual bool Print(const TPrintJob& job) = 0;
};

// Installs the sink (null removes it); the caller keeps it alive while installed.
void SetPrintSink(IPrintSink* sink);
IPrintSink* PrintSink();
// The installed sink; raises EReportError "No printer is installed" when none is.
IPrintSink& RequirePrintSink();

}  // namespace tb::preview
