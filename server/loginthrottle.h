// Slows down guessing of passwords: each run of failed logins of one user from one client
// address earns a growing delay before that user's next login from that address is checked.
// The first few failures cost nothing (typing errors); then the delay doubles from a quarter of
// a second up to eight seconds, never more, so a user is slowed but never locked out, and the
// same user from another address is not slowed at all. A successful login clears its run; a run
// is forgotten a quarter of an hour after its last failure. The table is bounded: when it is
// full the run with the oldest failure makes room.
//
// Threading: every operation takes the throttle's own lock, held for no I/O and no hashing.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace tb {

class TLoginThrottle {
public:
  using TClock = std::chrono::steady_clock;

  // Failures that cost nothing, the first delay and its ceiling, and how long a run is kept.
  static constexpr int FreeFailures = 3;
  static constexpr int FirstDelayMs = 250;
  static constexpr int MaxDelayMs = 8000;
  static constexpr auto Forget = std::chrono::minutes(15);
  static constexpr size_t MaxEntries = 4096;

  // The wait, in milliseconds, before a login of `user` from `address` is checked.
  int DelayFor(const std::string& address, const std::string& user, TClock::time_point now = TClock::now());
  // Counts a failure, or clears the run on success.
  void Record(const std::string& address, const std::string& user, bool success,
              TClock::time_point now = TClock::now());

private:
  struct TRun {
    int Failures = 0;
    TClock::time_point Last;
  };
  static std::string Key(const std::string& address, const std::string& user);
  std::mutex lock_;
  std::map<std::string, TRun> runs_;
};

}  // namespace tb
