/*
 * Stacks a run dialog's blocks and buttons, then adds a strip at the bottom for the status bar.
 * LayoutDialog must come first, because the strip starts at the client height it leaves.
 */
#include "app/forms/runlayout.h"

namespace tb {

void LayoutRunDialog(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& blocks,
                     const std::vector<TButton*>& buttons, TButton& start, TButton& close, TStatusBar& status) {
  start.SetCaption("&Start");
  close.SetCaption("Close");
  close.SetCancel(true);
  close.SetModalResult(TModalResult::Cancel);
  LayoutDialog(form, grid, blocks, std::vector<TControl*>(buttons.begin(), buttons.end()));
  AddStatusBarUnder(form, grid, buttons, status);
}

void PlaceStatusBarUnder(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& buttons,
                         TStatusBar& status) {
  // Anchored to the top before the form grows, the buttons stay put instead of moving down into
  // the new strip. With a height of 300 and a control height of 24, the form becomes 324 and the
  // bar starts at 300.
  for (TControl* b : buttons) b->SetAnchors(akRight | akTop);
  const int top = form.ClientHeight();
  form.SetClientSize(form.ClientWidth(), top + grid.ControlHeight);
  status.SetBounds(0, top, form.ClientWidth(), grid.ControlHeight);
}

void AddStatusBarUnder(TForm& form, const TFieldGrid& grid, const std::vector<TButton*>& buttons,
                       TStatusBar& status, const std::string& text) {
  PlaceStatusBarUnder(form, grid, std::vector<TControl*>(buttons.begin(), buttons.end()), status);
  status.SetPanels({{.Width = form.ClientWidth() / 2}, {.Width = form.ClientWidth() / 2}});
  status.SetGaugePanel(1);
  status.SetGauge(0, 100);
  status.SetPanelText(0, text);
}

}  // namespace tb
