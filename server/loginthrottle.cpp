/*
 * Keeps failure counts in four tables under one lock. A caller asks for the delay, does the
 * waiting itself, and then records the outcome; asking counts nothing. The private helpers expect
 * lock_ to be held already, and it is not recursive.
 */
#include "server/loginthrottle.h"

#include <algorithm>

#include "platform/rtl/strutils.h"

namespace tb {

std::string TLoginThrottle::Key(const std::string& address, const std::string& user) {
  // User names compare without regard to case, as the configuration finds them.
  return address + '\n' + UpperCase(user);
}

int TLoginThrottle::DelayOf(TRuns& runs, const std::string& key, TClock::time_point now) {
  const auto it = runs.find(key);
  if (it == runs.end()) return 0;
  if (now - it->second.Last > Forget) {
    runs.erase(it);
    return 0;
  }
  const int over = it->second.Failures - FreeFailures;
  if (over <= 0) return 0;
  int delay = FirstDelayMs;
  // Five failures are two over the free three, so 250 doubles once to 500; nine give 8000.
  // Stopping at the ceiling also keeps a long run from overflowing int.
  for (int i = 1; i < over && delay < MaxDelayMs; ++i) delay *= 2;
  return std::min(delay, MaxDelayMs);
}

int TLoginThrottle::DelayFor(const std::string& address, const std::string& user,
                             TClock::time_point now) {
  std::lock_guard lock(lock_);
  return DelayOf(runs_, Key(address, user), now);
}

int TLoginThrottle::ReconnectDelayFor(const std::string& address, TClock::time_point now) {
  std::lock_guard lock(lock_);
  return DelayOf(reconnects_, address, now);
}

void TLoginThrottle::RecordFailedReconnect(const std::string& address, TClock::time_point now) {
  std::lock_guard lock(lock_);
  CountFailure(reconnects_, address, now);
  CountFailure(addresses_, address, now);
}

void TLoginThrottle::CountFailure(TRuns& runs, const std::string& key, TClock::time_point now) {
  // Only a new key evicts, so a known one never pushes out another run. The search for the oldest
  // walks the whole table.
  if (runs.size() >= MaxEntries && runs.find(key) == runs.end()) {
    const auto oldest = std::min_element(
        runs.begin(), runs.end(),
        [](const auto& a, const auto& b) { return a.second.Last < b.second.Last; });
    runs.erase(oldest);
  }
  TRun& run = runs[key];
  if (run.Failures > 0 && now - run.Last > Forget) run.Failures = 0;
  ++run.Failures;
  run.Last = now;
}

// An entry exists only after a counted failure, so finding a fresh one is enough.
bool TLoginThrottle::RecentlyFailed(TRuns& runs, const std::string& key, TClock::time_point now) {
  const auto it = runs.find(key);
  if (it == runs.end()) return false;
  if (now - it->second.Last > Forget) {
    runs.erase(it);
    return false;
  }
  return true;
}

void TLoginThrottle::Record(const std::string& address, const std::string& user, bool success,
                            TClock::time_point now) {
  std::lock_guard lock(lock_);
  const std::string key = Key(address, user);
  // Runs of the same user from other addresses stay in runs_ and keep their delays.
  if (success) {
    runs_.erase(key);
    users_.erase(UpperCase(user));
    return;
  }
  CountFailure(runs_, key, now);
  CountFailure(addresses_, address, now);
  CountFailure(users_, UpperCase(user), now);
}

int TLoginThrottle::Standing(const std::string& address, const std::string& user,
                             TClock::time_point now) {
  std::lock_guard lock(lock_);
  return int(RecentlyFailed(addresses_, address, now)) +
         int(RecentlyFailed(users_, UpperCase(user), now));
}

}  // namespace tb
