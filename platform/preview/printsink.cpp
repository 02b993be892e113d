/*
 * Holds the one installed sink as a borrowed pointer; requiring it while none is set throws
 * instead of returning null.
 */
#include "platform/preview/printsink.h"

#include "platform/report/reporterror.h"

namespace tb::preview {

namespace {
IPrintSink* gSink = nullptr;  // user-interface thread only
}

void SetPrintSink(IPrintSink* sink) { gSink = sink; }
IPrintSink* PrintSink() { return gSink; }

IPrintSink& RequirePrintSink() {
  if (!gSink) throw report::EReportError("No printer is installed");
  return *gSink;
}

}  // namespace tb::preview
