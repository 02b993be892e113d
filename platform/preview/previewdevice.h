// The report engine's screen and printer devices over the preview window and the installed
// print sink.
//
// RegisterPreviewer installs the program's preview (TfrmMyprevue) as the engine's screen device
// and the print sink as its printer device, replacing earlier ones; UnregisterPreviewer removes
// both (reports sent to the screen or printer then raise "No screen device is installed").
//
// A report sent to the screen: the preview window shows at once, busy, while the pages are laid
// out ("Generating page n"; Esc or Cancel stops the report, which then prints nothing); then it
// runs modally over the pages and is freed when it closes. Its print button prints the same
// pages through the print sink with the report's dialog flags.
// A report sent to the printer goes to the print sink once laid out.
#pragma once

#include <functional>

#include "platform/preview/myprevue.h"

namespace tb::report {
class Report;
}

namespace tb::preview {

void RegisterPreviewer(TPreviewOptions options = {});
void UnregisterPreviewer();

// The preview window of the report now sent to the screen (null when none is open).
TfrmMyprevue* ActivePreview();

// The document name of a report in the print queue: its template file's name, else "Report".
std::string PrintTitle(const report::Report& report);

}  // namespace tb::preview
