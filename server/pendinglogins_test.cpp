#include "server/pendinglogins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

using TClock = TPendingLogins::TClock;

// A list whose connections note their close in `closed`.
struct TList {
  explicit TList(TPendingLoginLimits limits) : Pending(limits) {}
  TPendingLogins Pending;
  std::vector<std::string> Closed;
  TClock::time_point Now = TClock::time_point(std::chrono::hours(1));
  TPendingLogins::TAdmission Admit(const std::string& address, const std::string& name) {
    return Pending.Admit(address, [this, name] { Closed.push_back(name); }, Now);
  }
};

TEST(PendingLoginsTest, ANewConnectionBeyondItsAddressesBoundIsRefusedAndOthersAreNot) {
  TList list({.Total = 10, .PerAddress = 2});
  EXPECT_NE(list.Admit("10.0.0.1", "a1").Ticket, 0u);
  EXPECT_NE(list.Admit("10.0.0.1", "a2").Ticket, 0u);
  const auto refused = list.Admit("10.0.0.1", "a3");
  EXPECT_EQ(refused.Ticket, 0u);
  EXPECT_EQ(refused.RefusalsToReport, 1);
  EXPECT_NE(list.Admit("10.0.0.2", "b1").Ticket, 0u);
  EXPECT_TRUE(list.Closed.empty()) << "a refused connection is the caller's to close";
  EXPECT_EQ(list.Pending.CountOf("10.0.0.1"), 2);
  EXPECT_EQ(list.Pending.Count(), 3);
}

// An office behind one address logs in at once: its address may hold as many waiting as the
// server still lets in, when that is more than its bound; never fewer than the bound.
TEST(PendingLoginsTest, AnAddressMayHoldAsManyWaitingAsTheServerStillAdmitsLogins) {
  const struct {
    int32_t LoginsAdmitted;
    int32_t Held;
  } cases[] = {{0, 2}, {1, 2}, {5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LoginsAdmitted);
    TList list({.Total = 10, .PerAddress = 2});
    auto admit = [&](const std::string& address) {
      return list.Pending.Admit(address, [] {}, list.Now, c.LoginsAdmitted);
    };
    for (int32_t i = 0; i < c.Held; ++i) EXPECT_NE(admit("10.0.0.1").Ticket, 0u) << i;
    const auto refused = admit("10.0.0.1");
    EXPECT_EQ(refused.Ticket, 0u);
    EXPECT_TRUE(refused.AddressRefused);
    EXPECT_EQ(list.Pending.CountOf("10.0.0.1"), c.Held);
  }
  // A refusal with every place taken is not the address's.
  TList full({.Total = 1, .PerAddress = 5});
  const uint64_t only = full.Admit("10.0.0.1", "a").Ticket;
  ASSERT_TRUE(full.Pending.SetChecking(only, true));
  const auto refused = full.Admit("10.0.0.2", "b");
  EXPECT_EQ(refused.Ticket, 0u);
  EXPECT_FALSE(refused.AddressRefused);
}

TEST(PendingLoginsTest, BeyondTheTotalTheOldestIsClosedAndItsPlaceGoesToTheNewOne) {
  TList list({.Total = 3, .PerAddress = 3});
  const uint64_t a = list.Admit("10.0.0.1", "a").Ticket;
  const uint64_t b = list.Admit("10.0.0.2", "b").Ticket;
  list.Admit("10.0.0.3", "c");
  const auto d = list.Admit("10.0.0.4", "d");
  ASSERT_NE(d.Ticket, 0u);
  EXPECT_EQ(list.Closed, std::vector<std::string>{"a"});
  EXPECT_EQ(d.DisplacedAddress, "10.0.0.1");
  EXPECT_EQ(d.DisplacedToReport, 1);
  EXPECT_EQ(list.Pending.Count(), 3);
  EXPECT_EQ(list.Pending.CountOf("10.0.0.1"), 0);
  // The closed one gives its ticket back as its thread ends: nothing changes any more.
  list.Pending.Leave(a);
  EXPECT_EQ(list.Pending.Count(), 3);
  // A connection that logged in leaves; the next new one needs no room.
  list.Pending.Leave(b);
  list.Pending.Leave(b);
  EXPECT_EQ(list.Pending.Count(), 2);
  EXPECT_NE(list.Admit("10.0.0.5", "e").Ticket, 0u);
  EXPECT_EQ(list.Closed, std::vector<std::string>{"a"});
  // The next beyond the total closes the oldest still waiting, c.
  list.Admit("10.0.0.6", "f");
  EXPECT_EQ(list.Closed, (std::vector<std::string>{"a", "c"}));
}

TEST(PendingLoginsTest, AnAddressThatLeftGetsItsPlacesBack) {
  TList list({.Total = 10, .PerAddress = 1});
  const uint64_t first = list.Admit("10.0.0.1", "a").Ticket;
  EXPECT_EQ(list.Admit("10.0.0.1", "b").Ticket, 0u);
  list.Pending.Leave(first);
  EXPECT_NE(list.Admit("10.0.0.1", "c").Ticket, 0u);
}

TEST(PendingLoginsTest, RefusalsAndClosesAreReportedOnceAnIntervalWithTheirCount) {
  TList list({.Total = 2, .PerAddress = 1});
  list.Admit("10.0.0.1", "a");
  struct TStep {
    int AfterSeconds;
    int32_t Expected;
  };
  // The first refusal at once, then the ones of the next interval together.
  const std::vector<TStep> refusals = {{0, 1}, {1, 0}, {2, 0}, {3, 0},
                                       {TPendingLogins::ReportSeconds, 4}, {0, 0}};
  for (const TStep& step : refusals) {
    list.Now += std::chrono::seconds(step.AfterSeconds);
    EXPECT_EQ(list.Admit("10.0.0.1", "x").RefusalsToReport, step.Expected) << step.AfterSeconds;
  }
  // Closes for room likewise, over every address.
  list.Admit("10.0.0.2", "b");
  EXPECT_EQ(list.Admit("10.0.0.3", "c").DisplacedToReport, 1);
  EXPECT_EQ(list.Admit("10.0.0.4", "d").DisplacedToReport, 0);
  list.Now += std::chrono::seconds(TPendingLogins::ReportSeconds);
  EXPECT_EQ(list.Admit("10.0.0.5", "e").DisplacedToReport, 2);
  EXPECT_EQ(list.Closed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(PendingLoginsTest, AFloodFromOneAddressClosesItsOwnOldestAndNeverAnotherAddresssConnection) {
  TList list({.Total = 4, .PerAddress = 10});
  ASSERT_NE(list.Admit("10.0.0.1", "real").Ticket, 0u);
  for (int i = 0; i < 12; ++i) {
    const auto flood = list.Admit("10.0.0.2", "f" + std::to_string(i));
    ASSERT_NE(flood.Ticket, 0u) << i;
    if (i >= 3) EXPECT_EQ(flood.DisplacedAddress, "10.0.0.2") << i;
  }
  // The flood's first nine made room for its own later ones; the real client kept its place.
  ASSERT_EQ(list.Closed.size(), 9u);
  for (size_t i = 0; i < list.Closed.size(); ++i) {
    EXPECT_EQ(list.Closed[i], "f" + std::to_string(i));
  }
  EXPECT_EQ(list.Pending.CountOf("10.0.0.1"), 1);
  EXPECT_EQ(list.Pending.CountOf("10.0.0.2"), 3);
}

TEST(PendingLoginsTest, BeyondTheTotalTheAddressHoldingTheMostGivesUpItsOldest) {
  TList list({.Total = 5, .PerAddress = 10});
  list.Admit("10.0.0.1", "a1");
  list.Admit("10.0.0.2", "b1");
  list.Admit("10.0.0.2", "b2");
  list.Admit("10.0.0.3", "c1");
  list.Admit("10.0.0.2", "b3");
  // A newcomer takes the oldest of the address holding three, not the older a1 or c1.
  EXPECT_EQ(list.Admit("10.0.0.4", "d1").DisplacedAddress, "10.0.0.2");
  EXPECT_EQ(list.Closed, std::vector<std::string>{"b1"});
  // Then every address holds one or two: the one holding two gives up its oldest.
  list.Admit("10.0.0.5", "e1");
  EXPECT_EQ(list.Closed, (std::vector<std::string>{"b1", "b2"}));
  // All hold one: an address that holds one already gives up its own, a newcomer the oldest.
  EXPECT_EQ(list.Admit("10.0.0.3", "c2").DisplacedAddress, "10.0.0.3");
  EXPECT_EQ(list.Closed, (std::vector<std::string>{"b1", "b2", "c1"}));
  list.Admit("10.0.0.6", "f1");
  EXPECT_EQ(list.Closed, (std::vector<std::string>{"b1", "b2", "c1", "a1"}));
}

TEST(PendingLoginsTest, AConnectionWhoseLoginIsBeingCheckedIsNeverClosedForRoom) {
  TList list({.Total = 2, .PerAddress = 10});
  const uint64_t real = list.Admit("10.0.0.1", "real").Ticket;
  ASSERT_TRUE(list.Pending.SetChecking(real, true));
  // Newcomers from many addresses close one another, never the one being checked.
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(list.Admit("10.1.0." + std::to_string(i), "n" + std::to_string(i)).Ticket, 0u);
  }
  EXPECT_EQ(list.Closed, (std::vector<std::string>{"n0", "n1", "n2", "n3"}));
  const uint64_t second = list.Admit("10.0.0.2", "second").Ticket;
  ASSERT_NE(second, 0u);
  EXPECT_EQ(list.Closed.back(), "n4");
  // With every place held by a check, a newcomer is refused and nobody is closed, also one of
  // an address whose own connection is being checked.
  ASSERT_TRUE(list.Pending.SetChecking(second, true));
  const auto refused = list.Admit("10.0.0.3", "refused");
  EXPECT_EQ(refused.Ticket, 0u);
  EXPECT_EQ(refused.FullRefusalsToReport, 1);
  const auto again = list.Admit("10.0.0.1", "again");
  EXPECT_EQ(again.Ticket, 0u);
  EXPECT_EQ(again.FullRefusalsToReport, 0) << "told with the next report";
  EXPECT_EQ(list.Closed.size(), 5u);
  list.Now += std::chrono::seconds(TPendingLogins::ReportSeconds);
  EXPECT_EQ(list.Admit("10.0.0.3", "later").FullRefusalsToReport, 2);
  // A check that ended (refused) leaves the connection to be closed for room again.
  ASSERT_TRUE(list.Pending.SetChecking(real, false));
  EXPECT_EQ(list.Admit("10.0.0.3", "late").DisplacedAddress, "10.0.0.1");
  EXPECT_EQ(list.Closed.back(), "real");
  EXPECT_FALSE(list.Pending.SetChecking(real, true)) << "a closed connection's ticket is gone";
}

}  // namespace
}  // namespace tb
