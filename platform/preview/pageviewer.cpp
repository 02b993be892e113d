/*
 * Passes the front end's wheel, scroll bar and size input on to the borrowed model, and turns the
 * model's repaint event into a change notice of the control.
 */
#include "platform/preview/pageviewer.h"

namespace tb::preview {

TPageViewer::TPageViewer(TWinControl* parent, std::string name, TViewerModel& model)
    : TControl(parent, std::move(name)), model_(model) {
  model_.OnRepaint = [this] { Changed(TChange::Value); };
}

TPageViewer::~TPageViewer() { model_.OnRepaint = nullptr; }

void TPageViewer::UserMouseWheel(int delta) {
  if (!Showing() || !Enabled()) return;
  if (OnMouseWheel) {
    OnMouseWheel(*this, delta);
  } else {
    // One notch away from the user (120) moves the view up 24 pixels; the model clamps the result.
    model_.SetVertPosition(model_.VertPosition() - delta / 5);
  }
}

void TPageViewer::UserScroll(int horzPosition, int vertPosition) {
  model_.SetHorzPosition(horzPosition);
  model_.SetVertPosition(vertPosition);
}

void TPageViewer::UserPageAreaSize(int width, int height) {
  frontEndArea_ = true;
  model_.SetPageAreaSize(width, height);
}

void TPageViewer::SyncPageArea() {
  if (!frontEndArea_) model_.SetPageAreaSize(Width(), Height());
}

}  // namespace tb::preview
