// How the program waits for a table or record another workstation holds, and what it tells.
//
// The engine tries a refused lock again every few milliseconds, up to its retry count (about a
// hundred seconds, more on a busy computer). The program ends every lock wait of its own after
// a bound in time instead, the same on every computer: 30 seconds unless the setting
// TALLOBREMO_LOCK_WAIT_MS says otherwise (milliseconds). That is long enough for another
// workstation's ordinary save to finish (a commit holds its tables while it writes and syncs
// them, usually well under a second, a few seconds on a slow or busy disk) and short enough
// that nobody sits before a frozen screen wondering whether the program hangs. The engine's
// own retry count still ends a wait first when it is shorter.
//
// A wait on the user-interface thread that goes on for more than 2 seconds (half the bound
// when the bound is shorter than 4 seconds) shows the hourglass and a small notice,
// SWaitingForWorkstation, in the front end's busy window, until the wait ends. The notice is
// painted at once and takes no input: nothing the user does runs while the program waits.
// Waits on other threads (the long jobs' workers) show nothing of their own; their screens stay
// live and show their own progress.
//
// A lock that could not be had within the bound reaches the user in words, never with the
// engine's code: a save shows the screen's own refusal ("... could not be saved at this time.
// Please try again later.", savetx.h), and anything else that could not read what it needed
// (opening a screen, a look-up) shows SDataInUse. Such a refusal passes by itself once the other
// workstation lets go, so it goes into no error list.
//
// Typical use: one object for the life of the program, made once the engine is configured.
//
//   TLockWaitNotice lockWaits;   // installs itself as the process's lock-wait listener
#pragma once

#include <chrono>
#include <exception>

#include "engine/components/tabraengine.h"
#include "platform/ui/uitypes.h"

namespace tb {

inline constexpr const char* SWaitingForWorkstation =
    "Waiting for another workstation to finish with the data needed...";
inline constexpr const char* SDataInUse =
    "The data needed is in use at another workstation and could not be read at this time. Please "
    "try again later.";

// The setting of the bound, and its value when the setting is absent or not a number.
inline constexpr const char* kLockWaitSetting = "TALLOBREMO_LOCK_WAIT_MS";
inline constexpr std::chrono::milliseconds kDefaultLockWait{30000};
inline constexpr std::chrono::milliseconds kLockWaitNoticeAfter{2000};

// True for the engine's refusal of a lock another workstation holds (table, lock-file and record
// locks, and their releases): 10221-10230, 10241, 10258.
bool IsLockRefusal(const std::exception& failure);
bool IsLockRefusal(const std::exception_ptr& failure);

// The process's lock-wait listener for as long as it lives (one at a time). Its calls come on
// whichever thread waits; only the user-interface thread's touch the screen, and only that
// thread reads or writes the notice's members.
class TLockWaitNotice final : public TTabraLockWaitListener {
 public:
  // Reads the setting and installs itself.
  TLockWaitNotice();
  // Removes itself; no lock wait may be going on.
  ~TLockWaitNotice() override;
  TLockWaitNotice(const TLockWaitNotice&) = delete;
  TLockWaitNotice& operator=(const TLockWaitNotice&) = delete;

  std::chrono::milliseconds Bound() const { return bound_; }
  std::chrono::milliseconds NoticeAfter() const { return noticeAfter_; }

  bool Waiting(std::chrono::milliseconds waited) override;
  void WaitEnded() noexcept override;

 private:
  void Show();
  void Hide();

  const std::chrono::milliseconds bound_;
  const std::chrono::milliseconds noticeAfter_;
  bool shown_ = false;       // the notice is up (user-interface thread only)
  int busyWindow_ = 0;       // its busy window's handle (handles start at 1), 0: none
  TCursor cursorBefore_ = TCursor::Default;  // put back when the notice goes
};

}  // namespace tb
