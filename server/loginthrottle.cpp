#include "server/loginthrottle.h"

#include <algorithm>

#include "platform/rtl/strutils.h"

namespace tb {

std::string TLoginThrottle::Key(const std::string& address, const std::string& user) {
  // User names compare without regard to case, as the configuration finds them.
  return address + '\n' + UpperCase(user);
}

int TLoginThrottle::DelayFor(const std::string& address, const std::string& user,
                             TClock::time_point now) {
  std::lock_guard lock(lock_);
  const auto it = runs_.find(Key(address, user));
  if (it == runs_.end()) return 0;
  if (now - it->second.Last > Forget) {
    runs_.erase(it);
    return 0;
  }
  const int over = it->second.Failures - FreeFailures;
  if (over <= 0) return 0;
  int delay = FirstDelayMs;
  for (int i = 1; i < over && delay < MaxDelayMs; ++i) delay *= 2;
  return std::min(delay, MaxDelayMs);
}

void TLoginThrottle::Record(const std::string& address, const std::string& user, bool success,
                            TClock::time_point now) {
  std::lock_guard lock(lock_);
  const std::string key = Key(address, user);
  if (success) {
    runs_.erase(key);
    return;
  }
  if (runs_.size() >= MaxEntries && runs_.find(key) == runs_.end()) {
    const auto oldest = std::min_element(runs_.begin(), runs_.end(), [](const auto& a, const auto& b) {
      return a.second.Last < b.second.Last;
    });
    runs_.erase(oldest);
  }
  TRun& run = runs_[key];
  if (run.Failures > 0 && now - run.Last > Forget) run.Failures = 0;
  ++run.Failures;
  run.Last = now;
}

}  // namespace tb
