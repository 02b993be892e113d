// TPageViewer: the page area of the report preview as a component. It shows a TViewerModel
// (the front end draws the model's Paint into its window and follows its scroll positions) and
// takes what the user does there: the mouse wheel, the scroll bars and the area's size.
#pragma once

#include <functional>
#include <string>

#include "platform/preview/viewermodel.h"
#include "platform/ui/control.h"

namespace tb::preview {

// delta: the wheel's turn, 120 per notch, positive away from the user.
using TMouseWheelEvent = std::function<void(TUiComponent& sender, int delta)>;

class TPageViewer : public TControl {
 public:
  // model is borrowed and outlives the viewer.
  TPageViewer(TWinControl* parent, std::string name, TViewerModel& model);
  ~TPageViewer() override;
  TControlKind Kind() const override { return TControlKind::PageViewer; }
  TViewerModel& Model() const { return model_; }

  // The wheel; without a handler the page scrolls by delta / 5 pixels.
  TMouseWheelEvent OnMouseWheel;

  // --- What the user did (front ends call these)
  void UserMouseWheel(int delta);
  // The scroll bars were moved.
  void UserScroll(int horzPosition, int vertPosition);
  // The front end's drawing area (inside its scroll bars) got this size. Until a front end
  // tells one, the area is the component's own size (SyncPageArea).
  void UserPageAreaSize(int width, int height);
  // Gives the model the component's size when no front end told its own.
  void SyncPageArea();

 private:
  TViewerModel& model_;
  bool frontEndArea_ = false;
};

}  // namespace tb::preview
