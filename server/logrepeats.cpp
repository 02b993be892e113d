#include "server/logrepeats.h"

#include <algorithm>

namespace tb {

TLogRepeats::TSummary TLogRepeats::SummaryOf(const TKey& key, const TLine& line,
                                             TClock::time_point now) {
  TSummary s;
  s.Address = std::get<0>(key);
  s.Category = TLogCategory(std::get<1>(key));
  s.Kind = TLogEventKind(std::get<2>(key));
  s.Message = std::get<3>(key);
  s.Count = line.Counted;
  s.Seconds = std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::seconds>(now - line.Start).count());
  return s;
}

std::string TLogRepeats::SummaryText(const TSummary& summary) {
  return "Repeated " + std::to_string(summary.Count) + " more times from this address in " +
         std::to_string(summary.Seconds) + " s, not logged one by one: " + summary.Message;
}

bool TLogRepeats::Admit(const std::string& address, TLogCategory category, TLogEventKind kind,
                        const std::string& message, TClock::time_point now,
                        std::vector<TSummary>& due) {
  TKey key{address, uint8_t(category), uint8_t(kind), message};
  auto it = lines_.find(key);
  if (it == lines_.end()) {
    if (lines_.size() >= MaxEntries) {
      const auto oldest = std::min_element(
          lines_.begin(), lines_.end(),
          [](const auto& a, const auto& b) { return a.second.Start < b.second.Start; });
      if (oldest->second.Counted > 0) due.push_back(SummaryOf(oldest->first, oldest->second, now));
      lines_.erase(oldest);
    }
    it = lines_.emplace(std::move(key), TLine{.Start = now}).first;
  } else if (now - it->second.Start >= interval_) {
    if (it->second.Counted > 0) due.push_back(SummaryOf(it->first, it->second, now));
    it->second = TLine{.Start = now};
  }
  TLine& line = it->second;
  if (line.Written < FreeLines) {
    ++line.Written;
    return true;
  }
  ++line.Counted;
  return false;
}

std::vector<TLogRepeats::TSummary> TLogRepeats::Due(TClock::time_point now, bool all) {
  std::vector<TSummary> due;
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (!all && now - it->second.Start < interval_) {
      ++it;
      continue;
    }
    if (it->second.Counted > 0) due.push_back(SummaryOf(it->first, it->second, now));
    it = lines_.erase(it);
  }
  return due;
}

}  // namespace tb
