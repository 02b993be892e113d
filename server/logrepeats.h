// Keeps a flood of connections that never log in from flooding the server's log. Entries that
// carry a client address and no logged-in user (connections accepted, refused or closed before a
// login, logins refused, abandoned or delayed) are counted per address and per line (category,
// kind and message) over an interval: the first FreeLines of a line in an interval are written
// as they come, the rest only counted, and once the interval is over one summary entry tells
// how many more there were. An interval ends at the next entry of that line after it, or at the
// server's periodic look (Due), so a flood that stops is summarised all the same.
//
// A flood from many addresses (a fresh one for each connection) would still get FreeLines of each
// line per address. So only FreeAddresses new addresses get lines of their own in each interval;
// past that rate, the entries of an address without lines of its own go to lines shared by every
// such address (the first FreeLines of each written in full with their own address, as any), and
// their summary tells how many more there were and from how many addresses. Addresses that have
// lines keep them; the rate starts afresh with each interval.
//
// The table is bounded as the login throttle's are: when it is full, the line whose interval
// began first makes room, its summary given first, so no count is lost.
//
// Threading: none of its own; the server calls it under its log lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "server/serverlog.h"

namespace tb {

class TLogRepeats {
public:
  using TClock = std::chrono::steady_clock;

  // Entries of one line from one address written in full in each interval.
  static constexpr int FreeLines = 10;
  static constexpr size_t MaxEntries = 4096;
  // New addresses with lines of their own in an interval.
  static constexpr int32_t FreeAddresses = 20;

  // An interval's entries that were counted and not written.
  struct TSummary {
    TLogCategory Category = lcInformation;
    TLogEventKind Kind = leRequestError;
    std::string Address;  // empty for a line shared by many addresses
    std::string Message;  // the line's own message
    int64_t Count = 0;
    int64_t Seconds = 0;  // from the interval's first entry to its end
    // A shared line: the addresses its counted entries came from (MaxEntries at most, and
    // MoreAddresses set when there were more).
    int64_t Addresses = 0;
    bool MoreAddresses = false;
  };

  explicit TLogRepeats(std::chrono::milliseconds interval,
                       int32_t freeAddresses = FreeAddresses)
      : interval_(interval), freeAddresses_(freeAddresses) {}

  // Whether this entry is written; when not, it is counted. Summaries of intervals that end
  // with it, and of lines that made room, are appended to `due` (to be written before it).
  bool Admit(const std::string& address, TLogCategory category, TLogEventKind kind,
             const std::string& message, TClock::time_point now, std::vector<TSummary>& due);
  // The summaries of every interval over by `now` (every interval, when `all`: the server
  // stopping); lines with nothing more to tell are forgotten.
  std::vector<TSummary> Due(TClock::time_point now, bool all = false);
  std::chrono::milliseconds Interval() const { return interval_; }
  size_t Size() const { return lines_.size(); }

  // The summary's message: the count first, so that a long line is what gets cut.
  static std::string SummaryText(const TSummary& summary);

private:
  // The address of a shared line (no entry has an empty address).
  static inline const std::string Shared;
  using TKey = std::tuple<std::string, uint8_t, uint8_t, std::string>;
  struct TLine {
    TClock::time_point Start;  // the interval's first entry
    int Written = 0;
    int64_t Counted = 0;
    // A shared line: the addresses of its counted entries, MaxEntries at most.
    std::set<std::string> Addresses;
    bool MoreAddresses = false;
  };
  static TSummary SummaryOf(const TKey& key, const TLine& line, TClock::time_point now);
  // The address an entry of `address` is counted under: its own, or Shared past the rate of new
  // addresses.
  const std::string& LineAddress(const std::string& address, TClock::time_point now);
  // Takes a line out, keeping the count of lines of its address.
  std::map<TKey, TLine>::iterator Erase(std::map<TKey, TLine>::iterator it);

  std::chrono::milliseconds interval_;
  int32_t freeAddresses_;
  std::map<TKey, TLine> lines_;
  std::map<std::string, int32_t> owners_;  // addresses with lines of their own: how many
  TClock::time_point newAddressesStart_{};  // the interval of the count below
  int32_t newAddresses_ = 0;
};

}  // namespace tb
