// Slows down guessing of passwords: each run of failed logins of one user from one client
// address earns a growing delay before that user's next login from that address is checked.
// The first few failures cost nothing (typing errors); then the delay doubles from a quarter of
// a second up to eight seconds, never more, so a user is slowed but never locked out, and the
// same user from another address is not slowed at all. A successful login clears its run; a run
// is forgotten a quarter of an hour after its last failure. The table is bounded: when it is
// full the run with the oldest failure makes room.
//
// It also tells where a login stands in the queue of key derivations (Standing): whether its
// client address had failures (of any user) and whether its user had failures (from any
// address) in that quarter of an hour. A user's successful login clears the user's failures; an
// address's stay, since one address may serve a guesser and a real user alike. Both tables are
// bounded the same way.
//
// Failed reconnects (a session handle that names no session of that client) are guesses too:
// each address's run of them earns the same delays before its next refusal goes out, and each
// counts as a failure of the address. A reconnect that finds its session is never delayed, and
// clears nothing: the guesser may share the address with the real client.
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
  // 0 when neither the address nor the user had recent failures, 1 when one of them had, 2 when
  // both had (TDerivationTicket::Standing).
  int Standing(const std::string& address, const std::string& user,
               TClock::time_point now = TClock::now());
  // The wait, in milliseconds, before the refusal of a reconnect from `address` goes out, for
  // the failed reconnects it had before.
  int ReconnectDelayFor(const std::string& address, TClock::time_point now = TClock::now());
  void RecordFailedReconnect(const std::string& address, TClock::time_point now = TClock::now());

private:
  struct TRun {
    int Failures = 0;
    TClock::time_point Last;
  };
  using TRuns = std::map<std::string, TRun>;
  static std::string Key(const std::string& address, const std::string& user);
  // The delay a run under `key` earned (a forgotten run is dropped).
  static int DelayOf(TRuns& runs, const std::string& key, TClock::time_point now);
  // Counts a failure under `key`, making room in a full table first.
  static void CountFailure(TRuns& runs, const std::string& key, TClock::time_point now);
  // Whether `key` had a failure that is not forgotten yet (a forgotten one is dropped).
  static bool RecentlyFailed(TRuns& runs, const std::string& key, TClock::time_point now);
  std::mutex lock_;
  TRuns runs_;       // per address and user
  TRuns addresses_;  // per address
  TRuns users_;      // per user
  TRuns reconnects_; // failed reconnects per address
};

}  // namespace tb
