// The order of the turns at the key derivations, step by step: admin-port logins before the main
// port's (with their share bounded while main-port logins wait), clean logins before those with
// recent failures, first come first served within a standing; and the blocking gate: a waiter
// whose wait is given up leaves the line and lets the next one in, also when its turn has come.
#include "server/derivationqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tb {
namespace {

struct TOrderCase {
  const char* Name;
  std::vector<TDerivationTicket> Arrivals;
  size_t Slots;
  // The arrivals' indexes in the order they get a slot; each runs until the end.
  std::vector<size_t> Expected;
};

class DerivationOrderTest : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(DerivationOrderTest, WaitersGetTheirTurnsInOrder) {
  const TOrderCase& c = GetParam();
  TDerivationOrder order;
  std::vector<uint64_t> ids;
  for (const TDerivationTicket& t : c.Arrivals) ids.push_back(order.Add(t));
  std::vector<size_t> turns;
  size_t running = 0;
  size_t adminRunning = 0;
  // Whenever nobody may start, the longest-running derivation ends (first started, first done).
  std::vector<size_t> started;
  size_t finished = 0;
  while (turns.size() < ids.size()) {
    const auto next = order.Next(running, adminRunning, c.Slots);
    if (!next) {
      ASSERT_LT(finished, started.size()) << "nobody may start and nothing runs";
      --running;
      if (c.Arrivals[started[finished]].AdminPort) --adminRunning;
      ++finished;
      continue;
    }
    const size_t index = size_t(std::find(ids.begin(), ids.end(), *next) - ids.begin());
    ASSERT_LT(index, ids.size());
    const bool admin = order.IsAdmin(*next);
    order.Remove(*next);
    ++running;
    if (admin) ++adminRunning;
    started.push_back(index);
    turns.push_back(index);
  }
  EXPECT_EQ(turns, c.Expected);
  EXPECT_EQ(order.Size(), 0u);
}

constexpr TDerivationTicket Main0{false, 0};
constexpr TDerivationTicket Main1{false, 1};
constexpr TDerivationTicket Main2{false, 2};
constexpr TDerivationTicket Main3{false, 3};
constexpr TDerivationTicket Admin0{true, 0};
constexpr TDerivationTicket Admin2{true, 2};

INSTANTIATE_TEST_SUITE_P(
    Cases, DerivationOrderTest,
    ::testing::Values(
        TOrderCase{"FirstComeFirstServedWithinAStanding", {Main1, Main1, Main1}, 1, {0, 1, 2}},
        TOrderCase{"CleanLoginsGoBeforeThoseWithFailures",
                   {Main2, Main3, Main1, Main2, Main0, Main1},
                   1,
                   {4, 2, 5, 0, 3, 1}},
        TOrderCase{"AdminPortLoginsGoBeforeEveryMainPortLogin",
                   {Main0, Main0, Main0, Admin2, Main0},
                   1,
                   {3, 0, 1, 2, 4}},
        // Three slots: the first admin-port login takes one, the second waits behind the main
        // port's while they wait, so a flood on the admin port leaves the main port two slots.
        TOrderCase{"OneAdminPortDerivationAtATimeWhileMainPortLoginsWait",
                   {Main2, Main2, Main2, Admin0, Admin0, Admin0},
                   3,
                   {3, 0, 1, 4, 2, 5}},
        TOrderCase{"AdminPortLoginsTakeFreeSlotsNobodyElseWants",
                   {Admin0, Admin2, Admin0},
                   3,
                   {0, 2, 1}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DerivationOrderTest, NobodyStartsWhileEverySlotIsTaken) {
  TDerivationOrder order;
  (void)order.Add(Admin0);
  EXPECT_FALSE(order.Next(2, 0, 2).has_value());
  EXPECT_TRUE(order.Next(1, 0, 2).has_value());
  TDerivationOrder empty;
  EXPECT_FALSE(empty.Next(0, 0, 2).has_value());
}

// Waits (as an event, bounded against a hang only) until `n` callers wait at the gate.
void AwaitWaiting(TDerivationGate& gate, size_t n) {
  for (int i = 0; i < 60000 && gate.Waiting() != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(gate.Waiting(), n);
}

TEST(DerivationGateTest, AWaitGivenUpLeavesTheLineAndTheNextTakesTheSlot) {
  TDerivationGate gate(1);
  ASSERT_TRUE(gate.Enter({}));  // the one slot, held
  std::atomic<bool> gone = false;
  std::atomic<int> abandoned = -1;
  std::atomic<int> served = -1;
  // The first in line is a client that goes; the one behind it has a worse standing.
  std::thread first([&] {
    abandoned = gate.Enter({Main0, [&] { return gone.load(); }}) ? 1 : 0;
  });
  AwaitWaiting(gate, 1);
  std::thread second([&] {
    served = gate.Enter({Main2, [] { return false; }}) ? 1 : 0;
    if (served == 1) gate.Leave(Main2);
  });
  AwaitWaiting(gate, 2);
  gone = true;
  first.join();
  EXPECT_EQ(abandoned, 0);
  AwaitWaiting(gate, 1);
  gate.Leave({});
  second.join();
  EXPECT_EQ(served, 1);
  EXPECT_EQ(gate.Waiting(), 0u);
}

TEST(DerivationGateTest, AWaiterGoneWhenItsTurnComesTakesNoSlot) {
  TDerivationGate gate(1);
  // Already gone on arrival, with the slot free: no slot taken, so the next caller gets it.
  EXPECT_FALSE(gate.Enter({Main0, [] { return true; }}));
  EXPECT_TRUE(gate.Enter({Main0, [] { return false; }}));
  gate.Leave(Main0);
  EXPECT_EQ(gate.Waiting(), 0u);
}

}  // namespace
}  // namespace tb
