// Keeps a flood of connections that never log in from flooding the server's log. Entries that
// carry a client address and no logged-in user (connections accepted, refused or closed before a
// login, logins refused, abandoned or delayed) are counted per address and per line (category,
// kind and message) over an interval: the first FreeLines of a line in an interval are written
// as they come, the rest only counted, and once the interval is over one summary entry tells
// how many more there were. An interval ends at the next entry of that line after it, or at the
// server's periodic look (Due), so a flood that stops is summarised all the same.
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

  // An interval's entries that were counted and not written.
  struct TSummary {
    TLogCategory Category = lcInformation;
    TLogEventKind Kind = leRequestError;
    std::string Address;
    std::string Message;  // the line's own message
    int64_t Count = 0;
    int64_t Seconds = 0;  // from the interval's first entry to its end
  };

  explicit TLogRepeats(std::chrono::milliseconds interval) : interval_(interval) {}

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
  using TKey = std::tuple<std::string, uint8_t, uint8_t, std::string>;
  struct TLine {
    TClock::time_point Start;  // the interval's first entry
    int Written = 0;
    int64_t Counted = 0;
  };
  static TSummary SummaryOf(const TKey& key, const TLine& line, TClock::time_point now);

  std::chrono::milliseconds interval_;
  std::map<TKey, TLine> lines_;
};

}  // namespace tb
