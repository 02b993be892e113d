// The layout of a confirmed batch run's dialog (a posting, a clearing, a global change): the
// blocks stacked, the command buttons in a row at the bottom right with "&Start" and "Close"
// (the cancel button) among them, and under the row a status bar as wide as the form, its first
// panel the status text ("Ready"), its second the gauge (0 of 100).
//
// User-interface thread only; the controls are the form's.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/form.h"

namespace tb {

// Under a dialog whose button row stands at the bottom (LayoutDialog): the buttons keep their
// place when the form is resized, the form grows by one control height and the status bar stands
// in it, as wide as the form. Its panels are the caller's.
void PlaceStatusBarUnder(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& buttons,
                         TStatusBar& status);

// The status bar placed under the buttons as PlaceStatusBarUnder does, its first panel the
// status text `text`, its second the gauge (0 of 100), each half the form's width.
void AddStatusBarUnder(TForm& form, const TFieldGrid& grid, const std::vector<TButton*>& buttons,
                       TStatusBar& status, const std::string& text = "Ready");

void LayoutRunDialog(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& blocks,
                     const std::vector<TButton*>& buttons, TButton& start, TButton& close, TStatusBar& status);

}  // namespace tb
