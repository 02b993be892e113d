/*
 * Decides for each entry whether it is written or only counted, and turns the counts into
 * summaries. Admit asks LineAddress which address to count under, then finds, restarts or creates
 * the line in lines_; Due sweeps out lines whose interval is over. Both remove lines through
 * Erase, which keeps owners_ in step with lines_, and LineAddress relies on owners_ to recognise
 * addresses that already have lines.
 */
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
  // Whole seconds, rounded down but at least 1: 61.9 s gives 61, 300 ms gives 1.
  s.Seconds = std::max<int64_t>(
      1, std::chrono::duration_cast<std::chrono::seconds>(now - line.Start).count());
  s.Addresses = int64_t(line.Addresses.size());
  s.MoreAddresses = line.MoreAddresses;
  return s;
}

std::string TLogRepeats::SummaryText(const TSummary& summary) {
  std::string from = "this address";
  if (summary.Address.empty()) {
    from = (summary.MoreAddresses ? "more than " : "") + std::to_string(summary.Addresses) +
           (summary.Addresses == 1 && !summary.MoreAddresses ? " address" : " addresses");
  }
  return "Repeated " + std::to_string(summary.Count) + " more times from " + from + " in " +
         std::to_string(summary.Seconds) + " s, not logged one by one: " + summary.Message;
}

const std::string& TLogRepeats::LineAddress(const std::string& address, TClock::time_point now) {
  if (owners_.contains(address)) return address;
  if (now - newAddressesStart_ >= interval_) {
    newAddressesStart_ = now;
    newAddresses_ = 0;
  }
  // With a limit of 20, the 21st new address gets Shared and the counter stays at 20 until the
  // interval restarts.
  if (newAddresses_ >= freeAddresses_) return Shared;
  ++newAddresses_;
  return address;
}

std::map<TLogRepeats::TKey, TLogRepeats::TLine>::iterator TLogRepeats::Erase(
    std::map<TKey, TLine>::iterator it) {
  // This refers into the map node, so owners_ must be updated before the node is erased.
  const std::string& address = std::get<0>(it->first);
  if (const auto owner = owners_.find(address); owner != owners_.end() && --owner->second <= 0) {
    owners_.erase(owner);
  }
  return lines_.erase(it);
}

bool TLogRepeats::Admit(const std::string& address, TLogCategory category, TLogEventKind kind,
                        const std::string& message, TClock::time_point now,
                        std::vector<TSummary>& due) {
  // Refers to the caller's string or to Shared, not into key, so it stays valid after key is
  // moved.
  const std::string& lineAddress = LineAddress(address, now);
  TKey key{lineAddress, uint8_t(category), uint8_t(kind), message};
  auto it = lines_.find(key);
  if (it == lines_.end()) {
    if (lines_.size() >= MaxEntries) {
      const auto oldest = std::min_element(
          lines_.begin(), lines_.end(),
          [](const auto& a, const auto& b) { return a.second.Start < b.second.Start; });
      // Must come before Erase, which destroys the key and counts it reads.
      if (oldest->second.Counted > 0) due.push_back(SummaryOf(oldest->first, oldest->second, now));
      Erase(oldest);
    }
    it = lines_.emplace(std::move(key), TLine{.Start = now}).first;
    if (&lineAddress != &Shared) ++owners_[lineAddress];
  } else if (now - it->second.Start >= interval_) {
    if (it->second.Counted > 0) due.push_back(SummaryOf(it->first, it->second, now));
    // Written restarts at 0, so the entry that ends an interval is written as the first of the
    // next.
    it->second = TLine{.Start = now};
  }
  TLine& line = it->second;
  if (line.Written < FreeLines) {
    ++line.Written;
    return true;
  }
  ++line.Counted;
  if (&lineAddress == &Shared && !line.MoreAddresses) {
    if (line.Addresses.size() < MaxEntries) {
      line.Addresses.insert(address);
    } else if (!line.Addresses.contains(address)) {
      // Set only by an address not in the full set; a repeat changes nothing but Counted.
      line.MoreAddresses = true;
    }
  }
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
    // Erase returns the following line, so the loop never advances a removed iterator.
    it = Erase(it);
  }
  return due;
}

}  // namespace tb
