// The dialogs of the front-end interface as Qt dialogs: message boxes with the kind's icon,
// buttons in the classic order and the default button; the input box; file and directory
// pickers. Each runs modally (its own event loop) and converts text at the boundary.
//
// Buttons and editors carry object names ("Yes", "No", "OK", "Cancel", "Abort", "Retry",
// "Ignore"; "value" for the input box's editor) so that tests can find them.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/frontend.h"

namespace tb::qt {

TModalResult RunMessageDialog(const TMessageRequest& request);
std::optional<std::string> RunInputDialog(const TInputRequest& request);
std::optional<TFileDialogResult> RunFileDialog(const TFileDialogRequest& request);
std::optional<std::string> RunDirectoryDialog(const TDirectoryRequest& request);

// "desc|*.a;*.b|desc2|*.c" as Qt name filters ("desc (*.a *.b)", "desc2 (*.c)").
struct TQtFilter {
  std::string Description;
  std::string Patterns;  // space-separated
};
std::vector<TQtFilter> SplitFilter(const std::string& filter);

}  // namespace tb::qt
