#include "app/forms/lockwaitnotice.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "engine/components/tabratypes.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

constexpr uint16_t kLockRefusalCodes[] = {
    TABRA_LOCKREADLOCK, TABRA_LOCKREADUNLOCK, TABRA_LOCKWRITELOCK, TABRA_LOCKWRITEUNLOCK,
    TABRA_READLOCK,     TABRA_READUNLOCK,     TABRA_WRITELOCK,     TABRA_WRITEUNLOCK,
    TABRA_TRANSLOCK,    TABRA_TRANSUNLOCK,    TABRA_LOCKED,        TABRA_RECLOCKFAILED,
};

std::chrono::milliseconds BoundSetting() {
  const char* value = std::getenv(kLockWaitSetting);
  if (value == nullptr || *value == '\0') return kDefaultLockWait;
  int64_t ms = 0;
  const char* end = value + std::strlen(value);
  const auto [last, error] = std::from_chars(value, end, ms);
  if (error != std::errc() || last != end || ms < 0) return kDefaultLockWait;
  return std::chrono::milliseconds(ms);
}

}  // namespace

bool IsLockRefusal(const std::exception& failure) {
  const auto* engine = dynamic_cast<const ETabraEngineError*>(&failure);
  return engine != nullptr && std::find(std::begin(kLockRefusalCodes), std::end(kLockRefusalCodes),
                                        engine->ErrorCode()) != std::end(kLockRefusalCodes);
}

bool IsLockRefusal(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return IsLockRefusal(e);
  } catch (...) {
    return false;  // not the engine's: no lock refusal
  }
}

TLockWaitNotice::TLockWaitNotice()
    : bound_(BoundSetting()), noticeAfter_(std::min(kLockWaitNoticeAfter, bound_ / 2)) {
  SetTabraLockWaitListener(this);
}

TLockWaitNotice::~TLockWaitNotice() { SetTabraLockWaitListener(nullptr); }

bool TLockWaitNotice::Waiting(std::chrono::milliseconds waited) {
  // A wait that reached the notice's time shows it, even when it ends at this same call.
  if (waited >= noticeAfter_ && Application().IsUiThread() && !shown_) Show();
  return waited >= bound_;
}

void TLockWaitNotice::WaitEnded() noexcept {
  if (Application().IsUiThread() && shown_) Hide();
}

void TLockWaitNotice::Show() {
  shown_ = true;
  if (!Application().HasFrontEnd()) return;
  // Painted at once; no event is processed, so nothing the user does runs inside the wait. A
  // notice that cannot be shown does not end the wait.
  cursorBefore_ = Application().Cursor();
  SwallowError([&] {
    Application().SetCursor(TCursor::HourGlass);
    busyWindow_ = Application().FrontEnd().ShowBusyWindow(SWaitingForWorkstation);
  });
}

void TLockWaitNotice::Hide() {
  shown_ = false;
  if (!Application().HasFrontEnd()) return;
  if (busyWindow_ != 0) SwallowError([&] { Application().FrontEnd().CloseBusyWindow(busyWindow_); });
  busyWindow_ = 0;
  SwallowError([&] { Application().SetCursor(cursorBefore_); });
}

}  // namespace tb
