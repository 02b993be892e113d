// IDevice: where a laid-out report goes. The report lays out the whole PageSet first (behind
// its progress and cancel), then drives the device: BeginJob, for each page Page and then Band
// for each band instance printed on it (when WantsBands), EndJob. A device that fails raises
// EReportError; when the run stops after BeginJob (cancel during output, a failure) Abort is
// called instead of EndJob and must leave no partial output behind.
//
// The PDF and spreadsheet devices are built in (pdfdevice.h, xlsxdevice.h). The screen preview
// and the printer are registered by the layers that implement them (report.h: RegisterDevice).
#pragma once

#include "platform/report/pagemodel.h"

namespace tb::report {

class IDevice {
 public:
  virtual ~IDevice() = default;
  // True when the device reads the band stream (the generator records it only then).
  virtual bool WantsBands() const { return false; }
  // pages stays alive and unchanged until EndJob or Abort.
  virtual void BeginJob(const PageSet& pages) = 0;
  virtual void Page(int index) = 0;
  virtual void Band(const BandRecord& band) { (void)band; }
  virtual void EndJob() = 0;
  virtual void Abort() = 0;
};

}  // namespace tb::report
