// Scheduled events on a clock the test controls: when each run kind is due, what LastRun a
// completed run leaves, and the server running a due event once on its own thread however often
// the check comes while it runs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/engine/tabraeng.h"
#include "platform/rtl/datetime.h"
#include "server/dataserver.h"
#include "server/scheduledevents.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

// The sum works because the whole part of a date-time is the day and the fraction is the time of
// day.
double At(int year, int month, int day, int hour, int minute, int second = 0) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

// An event allowed all year 2026 from `from` to `to` o'clock, every day and month.
TConfigEvent Event(uint8_t kind, double from, double to, uint16_t interval = 1) {
  TConfigEvent e;
  e.Name = "Nightly";
  e.RunKind = kind;
  e.StartDate = EncodeDate(2026, 1, 1);
  e.EndDate = EncodeDate(2026, 12, 31);
  // Both bounds are fractions of a day as EncodeTime returns them, not hour numbers; 0 is
  // midnight.
  e.StartTime = from;
  e.EndTime = to;
  e.Interval = interval;
  e.Days.fill(1);
  e.Months.fill(1);
  return e;
}

TEST(ScheduledEventDue, ADailyWindowRunsAtItsStartAndRecordsTheStartAsLastRun) {
  TConfigEvent e = Event(rkDaily, EncodeTime(2, 0, 0, 0), EncodeTime(3, 0, 0, 0));
  EXPECT_FALSE(IsEventDue(e, At(2026, 3, 10, 1, 59, 59)));
  const double started = At(2026, 3, 10, 2, 0, 30);
  ASSERT_TRUE(IsEventDue(e, started));
  e.LastRun = PendingRunOf(e, started);
  EXPECT_DOUBLE_EQ(e.LastRun, At(2026, 3, 10, 2, 0));
  // Not at the next check, nor later that night; at 02:00 the next day.
  EXPECT_FALSE(IsEventDue(e, At(2026, 3, 10, 2, 1, 30)));
  // Still inside the window, so here only the LastRun of 02:00 holds the event back: 59 minutes 59
  // seconds make 0 whole days.
  EXPECT_FALSE(IsEventDue(e, At(2026, 3, 10, 2, 59, 59)));
  EXPECT_FALSE(IsEventDue(e, At(2026, 3, 11, 1, 59, 59)));
  // Exactly 86,400,000 ms after the recorded 02:00, which is 1 whole day. Had 02:00:30 been
  // recorded, the event would not be due for another 30 seconds.
  EXPECT_TRUE(IsEventDue(e, At(2026, 3, 11, 2, 0)));
  // A run started before the window's time of day counts for the day before.
  EXPECT_DOUBLE_EQ(PendingRunOf(e, At(2026, 3, 10, 1, 0)), At(2026, 3, 9, 2, 0));
}

TEST(ScheduledEventDue, AnHourlyIntervalOfTwoCountsWholeHoursFromTheRun) {
  // The window spans the day to its last millisecond, so the results below depend on the interval
  // alone.
  TConfigEvent e = Event(rkHourly, 0, EncodeTime(23, 59, 59, 999), 2);
  const double started = At(2026, 5, 4, 10, 0, 20);
  ASSERT_TRUE(IsEventDue(e, started));
  e.LastRun = PendingRunOf(e, started);
  EXPECT_DOUBLE_EQ(e.LastRun, started);
  EXPECT_FALSE(IsEventDue(e, At(2026, 5, 4, 11, 59, 0)));
  // From 10:00:20 this is 7,199,000 ms, which truncates to 1 hour; one second later it is
  // 7,200,000 ms, the 2 hours asked for.
  EXPECT_FALSE(IsEventDue(e, At(2026, 5, 4, 12, 0, 19)));
  EXPECT_TRUE(IsEventDue(e, At(2026, 5, 4, 12, 0, 20)));
}

TEST(ScheduledEventDue, ScheduleCasesThatMustNotRun) {
  struct TCase {
    const char* Name;
    TConfigEvent Event;
    double Now;
  };
  // At 23:30 the time is past the end of 01:00, and at 00:30 it is before the start of 23:00, so
  // neither side of midnight passes.
  TConfigEvent overMidnight = Event(rkDaily, EncodeTime(23, 0, 0, 0), EncodeTime(1, 0, 0, 0));
  // Event leaves MonthDay alone, so this case rests on its default, which has to lie outside 1 to
  // 36.
  TConfigEvent monthDayZero = Event(rkMonthly, 0, EncodeTime(23, 59, 0, 0));
  TConfigEvent ended = Event(rkDaily, 0, EncodeTime(23, 59, 0, 0));
  // An end date of 0 is taken as day 0, not as "no end", so every later day lies beyond it.
  ended.EndDate = 0;
  TConfigEvent weekly = Event(rkWeekly, 0, EncodeTime(23, 59, 0, 0));
  // The array starts at Sunday, so indexes 1 and 4 are the two days set.
  weekly.Days = {0, 1, 0, 0, 1, 0, 0};  // Monday and Thursday
  // Thursday noon is three and a half days later, 0 whole weeks, so the allowed weekday does not
  // help; the next Monday at 00:00 is exactly 7 days later and counts as 1.
  weekly.LastRun = At(2026, 3, 2, 0, 0);  // a Monday
  TConfigEvent unknownKind = Event(9, 0, EncodeTime(23, 59, 0, 0));
  TConfigEvent onceDone = Event(rkOnce, 0, EncodeTime(23, 59, 0, 0));
  onceDone.LastRun = At(2026, 1, 5, 0, 0);
  const TCase cases[] = {
      {"window over midnight, late", overMidnight, At(2026, 3, 10, 23, 30)},
      {"window over midnight, early", overMidnight, At(2026, 3, 11, 0, 30)},
      {"month day 0", monthDayZero, At(2026, 3, 2, 12, 0)},
      {"end date 0", ended, At(2026, 3, 2, 12, 0)},
      {"weekly, Thursday of the same week", weekly, At(2026, 3, 5, 12, 0)},
      {"unknown kind", unknownKind, At(2026, 3, 2, 12, 0)},
      {"once, after its run", onceDone, At(2026, 3, 2, 12, 0)},
  };
  for (const TCase& c : cases) EXPECT_FALSE(IsEventDue(c.Event, c.Now)) << c.Name;
  // The weekly event comes back on the next Monday.
  EXPECT_TRUE(IsEventDue(weekly, At(2026, 3, 9, 0, 0)));
}

TEST(ScheduledEventDue, MonthDay32WithWeekday2RunsOnTheFirstMondayOnly) {
  TConfigEvent e = Event(rkMonthly, 0, EncodeTime(23, 59, 0, 0));
  e.MonthDay = 32;
  e.Weekday = 2;
  int firstMondays = 0;
  for (double day = EncodeDate(2026, 1, 1); day <= EncodeDate(2026, 12, 31); day += 1) {
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    // The expected answer is worked out from the calendar alone, without the occurrence arithmetic
    // under test.
    const bool firstMonday = DayOfWeek(day) == 2 && d <= 7;
    EXPECT_EQ(IsEventDue(e, day + EncodeTime(12, 0, 0, 0)), firstMonday) << m << "/" << d;
    firstMondays += firstMonday;
  }
  // Guards the loop against agreeing on nothing: if no day ever counted as a first Monday, both
  // sides would be false throughout.
  EXPECT_EQ(firstMondays, 12);
  // The last Monday (36): 30 March 2026, not the 23rd.
  e.MonthDay = 36;
  EXPECT_TRUE(IsEventDue(e, At(2026, 3, 30, 12, 0)));
  EXPECT_FALSE(IsEventDue(e, At(2026, 3, 23, 12, 0)));
}

// Holds a server in the test process whose clock is the member `now`, so a test moves time by
// assigning to it. The event handler is set on the engine host, outside the server, and therefore
// has to be cleared after each test.
class ScheduledEventServerTest : public TServerFixture {
protected:
  // The server is destroyed before the handler it calls is cleared. The clearing keeps a handler
  // that captured one test's locals from reaching the next test.
  void TearDown() override {
    server.reset();
    GetEngineHost().ServerEvents.OnServerScheduledEvent = nullptr;
    TServerFixture::TearDown();
  }
  void Start() {
    TServerSettings settings;
    settings.MainPort = 0;
    settings.AdminPort = 0;
    settings.ConfigFileName = ConfigFile();
    server = std::make_unique<TDataServer>(settings);
    server->Clock = [this] { return now.load(); };
    ASSERT_TRUE(server->Configuration().AddEvent(
        Event(rkDaily, EncodeTime(2, 0, 0, 0), EncodeTime(3, 0, 0, 0))));
  }
  double LastRun() {
    // The -1 tells a missing server from an event that has never completed a run, whose LastRun is
    // 0.
    if (!server) return -1;
    TConfigEvent e;
    EXPECT_TRUE(server->Configuration().GetEvent("Nightly", e));
    return e.LastRun;
  }

  // Half a minute into the window, so that a recorded 02:00 can be told from the actual start. It
  // is atomic because the clock may be read on another thread.
  std::atomic<double> now{At(2026, 3, 10, 2, 0, 30)};
  std::unique_ptr<TDataServer> server;
};

TEST_F(ScheduledEventServerTest, ADueEventRunsOnceWhileRunningAndRecordsItsLastRun) {
  std::mutex lock;
  std::condition_variable wake;
  bool release = false;
  std::atomic<int> calls{0};
  // Blocks the run until the test sets `release`, which keeps the event running while further
  // checks are made. Returning true is what counts as completed.
  GetEngineHost().ServerEvents.OnServerScheduledEvent = [&](const std::string& name) {
    ++calls;
    std::unique_lock l(lock);
    // The predicate covers a release that comes before this wait begins; a bare wait would miss
    // that notification and hang.
    wake.wait(l, [&] { return release; });
    return name == "Nightly";
  };
  Start();
  server->CheckScheduledEvents();
  // Marked running before its thread got anywhere: later checks start nothing more.
  server->CheckScheduledEvents();
  EXPECT_FALSE(server->RunScheduledEvent("Nightly"));
  EXPECT_EQ(server->RunningEventThreads(), 1);
  {
    std::lock_guard l(lock);
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(server->WaitForEventThreads(30000));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_DOUBLE_EQ(LastRun(), At(2026, 3, 10, 2, 0));
  // The next check that minute finds it done; the next night's runs it again.
  server->CheckScheduledEvents();
  EXPECT_EQ(server->RunningEventThreads(), 0);
  // `release` stays true, so the second run passes through the handler without blocking.
  now = At(2026, 3, 11, 2, 0, 10);
  server->CheckScheduledEvents();
  ASSERT_TRUE(server->WaitForEventThreads(30000));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_DOUBLE_EQ(LastRun(), At(2026, 3, 11, 2, 0));
}

// The clock never moves here: each check finds the event due again only because the run before it
// left LastRun at 0. The first and third runs return false, and the second throws.
TEST_F(ScheduledEventServerTest, AnIncompleteOrFailedRunLeavesLastRunAndIsDueAgain) {
  std::atomic<int> calls{0};
  GetEngineHost().ServerEvents.OnServerScheduledEvent = [&](const std::string&) -> bool {
    if (++calls == 2) throw std::runtime_error("disk full");
    return false;
  };
  std::mutex logLock;
  std::vector<std::string> log;
  GetEngineHost().ServerEvents.OnServerLogEvent = [&](const TServerLogRecord& r) {
    std::lock_guard l(logLock);
    log.push_back(ReadLogRecord(r).Message);
  };
  Start();
  for (int i = 0; i < 3; ++i) {
    server->CheckScheduledEvents();
    ASSERT_TRUE(server->WaitForEventThreads(30000));
  }
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(LastRun(), 0);
  server.reset();  // the log entries are all in
  // This handler refers to `log` and `logLock`, so it has to go before those locals do.
  GetEngineHost().ServerEvents.OnServerLogEvent = nullptr;
  const std::vector<std::string> expected = {
      "Scheduled event Nightly started", "Scheduled event Nightly did not complete",
      "Scheduled event Nightly started", "Scheduled event Nightly error [disk full]",
      "Scheduled event Nightly started", "Scheduled event Nightly did not complete"};
  std::vector<std::string> events;
  for (const std::string& m : log) {
    // A search from the end limited to position 0 is a prefix test; the server's other log entries
    // are dropped.
    if (m.rfind("Scheduled event", 0) == 0) events.push_back(m);
  }
  // The order can be compared exactly because each run was waited for before the next check.
  EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
