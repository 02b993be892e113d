// The login throttle: free failures, a doubling delay up to its ceiling, a success clearing the
// run, other addresses and users untouched, runs forgotten after their time, a bounded table.
#include "server/loginthrottle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

using TClock = TLoginThrottle::TClock;

TEST(LoginThrottleTest, DelaysDoubleAfterTheFreeFailuresUpToTheCeiling) {
  TLoginThrottle t;
  const TClock::time_point now = TClock::now();
  std::vector<int> delays;
  for (int i = 0; i < 10; ++i) {
    delays.push_back(t.DelayFor("10.0.0.1", "bob", now));
    t.Record("10.0.0.1", "bob", false, now);
  }
  EXPECT_EQ(delays, (std::vector<int>{0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 8000}));
  t.Record("10.0.0.1", "bob", false, now);
  EXPECT_EQ(t.DelayFor("10.0.0.1", "BOB", now), TLoginThrottle::MaxDelayMs);
  // Another address, another user: no delay. A success clears the run.
  EXPECT_EQ(t.DelayFor("10.0.0.2", "bob", now), 0);
  EXPECT_EQ(t.DelayFor("10.0.0.1", "alice", now), 0);
  t.Record("10.0.0.1", "bob", true, now);
  EXPECT_EQ(t.DelayFor("10.0.0.1", "bob", now), 0);
}

TEST(LoginThrottleTest, ARunIsForgottenAfterItsTimeAndTheTableStaysBounded) {
  TLoginThrottle t;
  const TClock::time_point now = TClock::now();
  for (int i = 0; i < 6; ++i) t.Record("10.0.0.1", "bob", false, now);
  EXPECT_GT(t.DelayFor("10.0.0.1", "bob", now), 0);
  EXPECT_EQ(t.DelayFor("10.0.0.1", "bob", now + TLoginThrottle::Forget + std::chrono::seconds(1)), 0);
  // Many addresses: the oldest runs make room, the newest stay.
  for (size_t i = 0; i < TLoginThrottle::MaxEntries + 10; ++i) {
    for (int k = 0; k < 5; ++k) {
      t.Record("10.1." + std::to_string(i), "bob", false, now + std::chrono::milliseconds(i));
    }
  }
  EXPECT_EQ(t.DelayFor("10.1.0", "bob", now), 0);
  EXPECT_GT(t.DelayFor("10.1." + std::to_string(TLoginThrottle::MaxEntries + 9), "bob", now), 0);
}

TEST(LoginThrottleTest, StandingCountsRecentFailuresOfTheAddressAndOfTheUser) {
  TLoginThrottle t;
  const TClock::time_point now = TClock::now();
  EXPECT_EQ(t.Standing("10.0.0.1", "bob", now), 0);
  t.Record("10.0.0.1", "mallory", false, now);
  // The address failed (for another user), the user failed (from another address), both.
  EXPECT_EQ(t.Standing("10.0.0.1", "bob", now), 1);
  EXPECT_EQ(t.Standing("10.0.0.2", "MALLORY", now), 1);
  EXPECT_EQ(t.Standing("10.0.0.1", "mallory", now), 2);
  EXPECT_EQ(t.Standing("10.0.0.2", "bob", now), 0);
  // The user's success clears the user's failures; the address's stay.
  t.Record("10.0.0.3", "mallory", true, now);
  EXPECT_EQ(t.Standing("10.0.0.2", "mallory", now), 0);
  EXPECT_EQ(t.Standing("10.0.0.1", "mallory", now), 1);
  // Failures are forgotten after their time.
  const TClock::time_point later = now + TLoginThrottle::Forget + std::chrono::seconds(1);
  EXPECT_EQ(t.Standing("10.0.0.1", "bob", later), 0);
}

TEST(LoginThrottleTest, FailedReconnectsEarnTheDelaysOfFailedLoginsAndCountAgainstTheAddress) {
  TLoginThrottle t;
  const TClock::time_point now = TClock::now();
  std::vector<int> delays;
  for (int i = 0; i < 10; ++i) {
    delays.push_back(t.ReconnectDelayFor("10.0.0.1", now));
    t.RecordFailedReconnect("10.0.0.1", now);
  }
  EXPECT_EQ(delays, (std::vector<int>{0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 8000}));
  // Another address is not slowed; the guessing address's logins stand further back, but its
  // users' logins earn no delay of their own.
  EXPECT_EQ(t.ReconnectDelayFor("10.0.0.2", now), 0);
  EXPECT_EQ(t.Standing("10.0.0.1", "bob", now), 1);
  EXPECT_EQ(t.DelayFor("10.0.0.1", "bob", now), 0);
  // A successful login of the address clears nothing of the guesses.
  t.Record("10.0.0.1", "bob", true, now);
  EXPECT_EQ(t.ReconnectDelayFor("10.0.0.1", now), TLoginThrottle::MaxDelayMs);
  EXPECT_EQ(t.ReconnectDelayFor("10.0.0.1", now + TLoginThrottle::Forget + std::chrono::seconds(1)), 0);
}

}  // namespace
}  // namespace tb
