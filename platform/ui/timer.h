// TTimer: OnTimer on the user-interface thread every Interval milliseconds while Enabled.
//
// The timer registers with the application while it exists; the front end is told of every
// change (TFrontEnd::TimerChanged) and schedules it: the Qt front end with a real timer, the
// scripted one on its own clock that tests advance (no wall-clock waits in tests).
#pragma once

#include <string>

#include "platform/ui/control.h"

namespace tb {

class TTimer : public TUiComponent {
 public:
  explicit TTimer(std::string name = {});
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int Interval() const { return interval_; }  // milliseconds; 0 stops the timer
  void SetInterval(int ms);
  // Enabled with a positive interval and a handler.
  bool Active() const { return enabled_ && interval_ > 0 && bool(OnTimer); }

  TNotifyEvent OnTimer;
  // The front end calls this when the interval has passed.
  void Fire();

 private:
  bool enabled_ = true;
  int interval_ = 1000;
};

}  // namespace tb
