// Cleanup guards: each runs exactly when it promises, and the error reported is the one that
// says what went wrong, never one raised while cleaning up after it.
#include "platform/rtl/cleanup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tb {
namespace {

// A type unrelated to std::logic_error, so that EXPECT_THROW can tell the cleanup's error from the
// work's.
struct TCleanupFailed : std::runtime_error {
  TCleanupFailed() : std::runtime_error("cleanup") {}
};

TEST(CleanupTest, ScopeExitRunsOnBothWaysOut) {
  int runs = 0;
  { auto guard = ScopeExit([&] { ++runs; }); }
  EXPECT_EQ(runs, 1);
  // Here the guard is destroyed during unwinding, the path on which its step runs inside
  // SwallowError.
  EXPECT_THROW(
      {
        auto guard = ScopeExit([&] { ++runs; });
        throw std::logic_error("work");
      },
      std::logic_error);
  EXPECT_EQ(runs, 2);
}

TEST(CleanupTest, ScopeExitReportsItsOwnErrorOnlyWhenNothingElseFailed) {
  EXPECT_THROW({ auto guard = ScopeExit([] { throw TCleanupFailed(); }); }, TCleanupFailed);
  // Both the step and the work throw. If the step's error left the destructor during unwinding,
  // the program would terminate.
  EXPECT_THROW(
      {
        auto guard = ScopeExit([] { throw TCleanupFailed(); });
        throw std::logic_error("work");
      },
      std::logic_error);
}

TEST(CleanupTest, ScopeFailRunsOnlyWhenLeftByAnError) {
  int runs = 0;
  { auto guard = ScopeFail([&] { ++runs; }); }
  EXPECT_EQ(runs, 0);
  EXPECT_THROW(
      {
        auto guard = ScopeFail([&] {
          // Counted before the throw, so the total proves that the step ran although its error
          // vanished.
          ++runs;
          throw TCleanupFailed();  // dropped: the work's error goes on
        });
        throw std::logic_error("work");
      },
      std::logic_error);
  EXPECT_EQ(runs, 1);
}

TEST(CleanupTest, DismissedGuardsDoNotRun) {
  int runs = 0;
  {
    auto exit = ScopeExit([&] { ++runs; });
    exit.Dismiss();
  }
  // Covers the failure guard too, which would run here because the scope is left by an error.
  EXPECT_THROW(
      {
        auto fail = ScopeFail([&] { ++runs; });
        fail.Dismiss();
        throw std::logic_error("work");
      },
      std::logic_error);
  EXPECT_EQ(runs, 0);
}

TEST(CleanupTest, GuardInsideCatchSeesOnlyItsOwnScope) {
  // An error already being handled is not one that leaves the guard's scope.
  int runs = 0;
  // Once the handler is entered the exception no longer counts as uncaught, so the guard sees the
  // same count at its start and end and stays idle.
  try {
    throw std::logic_error("outer");
  } catch (const std::logic_error&) {
    { auto guard = ScopeFail([&] { ++runs; }); }
  }
  EXPECT_EQ(runs, 0);
}

TEST(CleanupTest, ValueRestorePutsTheOldValueBack) {
  bool flag = false;
  std::string text = "old";
  // Uses both forms: keepFlag assigns a new value at once, keepText only saves the old one. Both
  // must restore while the error unwinds.
  EXPECT_THROW(
      {
        TValueRestore keepFlag(flag, true);
        TValueRestore keepText(text);
        EXPECT_TRUE(flag);
        text = "new";
        throw std::logic_error("work");
      },
      std::logic_error);
  EXPECT_FALSE(flag);
  EXPECT_EQ(text, "old");
}

TEST(CleanupTest, FirstErrorRunsEveryStepAndReportsTheFirstFailure) {
  TFirstError errors;
  int runs = 0;
  errors.Run([&] { ++runs; });
  EXPECT_FALSE(errors.Failed());
  // With nothing kept, Rethrow simply returns.
  EXPECT_NO_THROW(errors.Rethrow());
  errors.Run([&] {
    ++runs;
    throw std::logic_error("first");
  });
  errors.Run([&] {
    ++runs;
    throw TCleanupFailed();
  });
  // An error handed over directly obeys the same rule: the first one stays. It runs no step, so
  // runs is 3.
  errors.Keep(std::make_exception_ptr(TCleanupFailed()));
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(errors.Failed());
  EXPECT_THROW(errors.Rethrow(), std::logic_error);
}

TEST(CleanupTest, SwallowErrorDropsAnyError) {
  bool ran = false;
  SwallowError([&] {
    ran = true;
    // An int, not a std::exception, shows that errors of any type are caught.
    throw 42;
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tb
