// The summary of repeated log lines: a line's first entries of an interval written, the rest
// counted and told once the interval is over (at the line's next entry or at the periodic look),
// addresses and lines apart, past a rate of new addresses their entries together, and a bounded
// table that loses no count when it makes room.
#include "server/logrepeats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

using TClock = TLogRepeats::TClock;
using namespace std::chrono_literals;

// Entries of one line until `count` went in: how many were written.
int Feed(TLogRepeats& r, const std::string& address, const std::string& message, int count,
         TClock::time_point at, std::vector<TLogRepeats::TSummary>& due) {
  int written = 0;
  for (int i = 0; i < count; ++i) {
    if (r.Admit(address, lcWarning, leDisconnect, message, at, due)) ++written;
  }
  return written;
}

TEST(LogRepeatsTest, AnIntervalWritesItsFirstLinesAndCountsTheRestForItsSummary) {
  TLogRepeats r(60s);
  const TClock::time_point t0 = TClock::now();
  std::vector<TLogRepeats::TSummary> due;
  EXPECT_EQ(Feed(r, "10.0.0.1", "Connection closed", 250, t0, due), TLogRepeats::FreeLines);
  // Another address, another message, another kind: lines of their own.
  EXPECT_EQ(Feed(r, "10.0.0.2", "Connection closed", 3, t0, due), 3);
  EXPECT_EQ(Feed(r, "10.0.0.1", "Connection accepted", 3, t0, due), 3);
  EXPECT_TRUE(r.Admit("10.0.0.1", lcInformation, leDisconnect, "Connection closed", t0, due));
  EXPECT_TRUE(due.empty());
  EXPECT_TRUE(r.Due(t0 + 59s).empty());
  // The line's next entry after its interval: the summary first, and a fresh interval.
  EXPECT_TRUE(r.Admit("10.0.0.1", lcWarning, leDisconnect, "Connection closed", t0 + 61s, due));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].Address, "10.0.0.1");
  EXPECT_EQ(due[0].Category, lcWarning);
  EXPECT_EQ(due[0].Kind, leDisconnect);
  EXPECT_EQ(due[0].Count, 250 - TLogRepeats::FreeLines);
  EXPECT_EQ(due[0].Seconds, 61);
  EXPECT_EQ(TLogRepeats::SummaryText(due[0]),
            "Repeated 240 more times from this address in 61 s, not logged one by one: "
            "Connection closed");
  // The periodic look tells what a flood that stopped left counted, and forgets quiet lines.
  due.clear();
  EXPECT_EQ(Feed(r, "10.0.0.1", "Connection closed", 20, t0 + 61s, due), TLogRepeats::FreeLines - 1);
  const std::vector<TLogRepeats::TSummary> later = r.Due(t0 + 200s);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].Count, 20 + 1 - TLogRepeats::FreeLines);
  EXPECT_EQ(r.Size(), 0u);
}

TEST(LogRepeatsTest, AFullTableMakesRoomWithTheOldestLineAndLosesNoCount) {
  // Every address new in the interval gets lines of its own here.
  TLogRepeats r(3600s, 2 * int32_t(TLogRepeats::MaxEntries));
  const TClock::time_point t0 = TClock::now();
  std::vector<TLogRepeats::TSummary> due;
  Feed(r, "10.9.9.9", "Invalid login", TLogRepeats::FreeLines + 5, t0, due);
  for (size_t i = 0; i + 1 < TLogRepeats::MaxEntries; ++i) {
    Feed(r, "10.1." + std::to_string(i), "Invalid login", 1, t0 + 1s, due);
  }
  EXPECT_TRUE(due.empty());
  EXPECT_EQ(r.Size(), TLogRepeats::MaxEntries);
  // One more address: the oldest line goes, with its summary.
  EXPECT_TRUE(r.Admit("10.2.0.0", lcWarning, leDisconnect, "Invalid login", t0 + 2s, due));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].Address, "10.9.9.9");
  EXPECT_EQ(due[0].Count, 5);
  EXPECT_EQ(r.Size(), TLogRepeats::MaxEntries);
  // At the end, every line with a count is told whatever its interval.
  Feed(r, "10.2.0.0", "Invalid login", 2 * TLogRepeats::FreeLines, t0 + 3s, due);
  const std::vector<TLogRepeats::TSummary> last = r.Due(t0 + 4s, true);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].Address, "10.2.0.0");
  EXPECT_EQ(last[0].Count, TLogRepeats::FreeLines + 1);
}

TEST(LogRepeatsTest, PastTheRateOfNewAddressesTheirEntriesAreSummarisedTogetherAndNoCountIsLost) {
  TLogRepeats r(60s);
  const TClock::time_point t0 = TClock::now();
  std::vector<TLogRepeats::TSummary> due;
  // A fresh address for each entry: the first FreeAddresses get lines of their own, the others
  // share one, of which the first FreeLines are written.
  constexpr int Addresses = 100;
  int written = 0;
  for (int a = 0; a < Addresses; ++a) {
    written += Feed(r, "10.3.0." + std::to_string(a), "Connection accepted", 1, t0 + 1s, due);
  }
  EXPECT_EQ(written, TLogRepeats::FreeAddresses + TLogRepeats::FreeLines);
  // An address with lines of its own keeps them; one without goes on sharing.
  EXPECT_TRUE(r.Admit("10.3.0.0", lcWarning, leDisconnect, "Connection closed", t0 + 2s, due));
  EXPECT_FALSE(r.Admit("10.3.0.50", lcWarning, leDisconnect, "Connection accepted", t0 + 2s, due));
  EXPECT_TRUE(due.empty());
  const std::vector<TLogRepeats::TSummary> summaries = r.Due(t0 + 61s);
  ASSERT_EQ(summaries.size(), 1u);
  const int counted = Addresses - TLogRepeats::FreeAddresses - TLogRepeats::FreeLines;
  EXPECT_EQ(summaries[0].Address, "");
  EXPECT_EQ(summaries[0].Count, counted + 1);
  EXPECT_EQ(summaries[0].Addresses, counted);
  EXPECT_EQ(TLogRepeats::SummaryText(summaries[0]),
            "Repeated " + std::to_string(counted + 1) + " more times from " +
                std::to_string(counted) +
                " addresses in 60 s, not logged one by one: Connection accepted");
  // The next interval gives new addresses lines of their own again.
  EXPECT_TRUE(r.Admit("10.4.0.1", lcWarning, leDisconnect, "Connection accepted", t0 + 62s, due));
  EXPECT_EQ(r.Due(t0 + 200s, true).size(), 0u);
  EXPECT_EQ(r.Size(), 0u);
}

}  // namespace
}  // namespace tb
