/*
 * Keeps a timer registered with the application for its whole life and reports real changes of its
 * settings to the front end, if there is one.
 */
#include "platform/ui/timer.h"

#include "platform/ui/application.h"

namespace tb {

TTimer::TTimer(std::string name) : TUiComponent(std::move(name)) { Application().AddTimer(this); }

TTimer::~TTimer() {
  Application().RemoveTimer(this);
  if (Application().HasFrontEnd()) Application().FrontEnd().TimerDestroyed(*this);
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (Application().HasFrontEnd()) Application().FrontEnd().TimerChanged(*this);
}

void TTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  if (Application().HasFrontEnd()) Application().FrontEnd().TimerChanged(*this);
}

void TTimer::Fire() {
  // Checked again here, so a late tick of a disabled timer does nothing.
  if (Active()) OnTimer(*this);
}

}  // namespace tb
