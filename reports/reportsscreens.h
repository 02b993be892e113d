// The reports area's screens and report producers, registered once at start-up (and by tests) so
// that the main window's commands and the report selection dialog find them by name or code.
// User-interface thread.
#pragma once

namespace tb {

void RegisterReportScreens();

}  // namespace tb
