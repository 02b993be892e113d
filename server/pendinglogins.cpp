#include "server/pendinglogins.h"

#include <algorithm>
#include <utility>

namespace tb {

namespace {

// Whether a count kept since `last` is due for the log: the first ever at once, later ones once
// ReportSeconds have passed.
bool Due(bool& ever, TPendingLogins::TClock::time_point& last,
         TPendingLogins::TClock::time_point now) {
  if (ever && now - last < std::chrono::seconds(TPendingLogins::ReportSeconds)) return false;
  ever = true;
  last = now;
  return true;
}

}  // namespace

TPendingLogins::TAdmission TPendingLogins::Admit(const std::string& address, TClose close,
                                                 TClock::time_point now, int32_t loginsAdmitted) {
  std::lock_guard lock(lock_);
  TAdmission admission;
  const int32_t perAddress = std::max({limits_.PerAddress, loginsAdmitted, 1});
  if (const auto found = addresses_.find(address);
      found != addresses_.end() && found->second.Waiting >= perAddress) {
    TAddress& from = found->second;
    admission.AddressRefused = true;
    ++from.Refused;
    if (Due(from.EverReported, from.Reported, now)) {
      admission.RefusalsToReport = std::exchange(from.Refused, 0);
    }
    return admission;
  }
  if (int32_t(waiting_.size()) >= std::max(limits_.Total, 1)) {
    const auto victim = RoomFor(address);
    if (victim == waiting_.end()) {
      ++fullRefusals_.Count;
      if (Due(fullRefusals_.Ever, fullRefusals_.Last, now)) {
        admission.FullRefusalsToReport = std::exchange(fullRefusals_.Count, 0);
      }
      return admission;
    }
    // Its thread ends on the closed socket and gives its ticket back then.
    admission.DisplacedAddress = victim->Address;
    victim->Close();
    Remove(victim);
    ++displaced_.Count;
    if (Due(displaced_.Ever, displaced_.Last, now)) {
      admission.DisplacedToReport = std::exchange(displaced_.Count, 0);
    }
  }
  ++addresses_[address].Waiting;
  const uint64_t ticket = nextTicket_++;
  waiting_.push_back({ticket, address, std::move(close)});
  byTicket_[ticket] = std::prev(waiting_.end());
  admission.Ticket = ticket;
  return admission;
}

std::list<TPendingLogins::TWaiting>::iterator TPendingLogins::RoomFor(const std::string& address) {
  const auto own = addresses_.find(address);
  const int32_t mine = own == addresses_.end() ? 0 : own->second.Waiting;
  // The oldest connection not being checked of the address that holds the most, the new one's
  // own address first among equals.
  auto best = waiting_.end();
  int32_t most = 0;
  bool bestIsOwn = false;
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->Checking) continue;
    const int32_t held = addresses_.find(it->Address)->second.Waiting;
    const bool isOwn = it->Address == address;
    if (held > most || (held == most && isOwn && !bestIsOwn)) {
      best = it;
      most = held;
      bestIsOwn = isOwn;
    }
  }
  // Another address gives up a place only to one that holds fewer.
  if (best == waiting_.end() || bestIsOwn || most > mine) return best;
  return waiting_.end();
}

bool TPendingLogins::SetChecking(uint64_t ticket, bool checking) {
  if (ticket == 0) return false;
  std::lock_guard lock(lock_);
  const auto it = byTicket_.find(ticket);
  if (it == byTicket_.end()) return false;
  it->second->Checking = checking;
  return true;
}

void TPendingLogins::Leave(uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard lock(lock_);
  const auto it = byTicket_.find(ticket);
  if (it == byTicket_.end()) return;
  Remove(it->second);
}

void TPendingLogins::Remove(std::list<TWaiting>::iterator it) {
  byTicket_.erase(it->Ticket);
  const auto address = addresses_.find(it->Address);
  // An address is kept while it has a connection waiting, and with it the count of its refusals
  // not yet reported; with none waiting it is refused nothing, and its record goes.
  if (address != addresses_.end() && --address->second.Waiting <= 0) addresses_.erase(address);
  waiting_.erase(it);
}

int32_t TPendingLogins::Count() {
  std::lock_guard lock(lock_);
  return int32_t(waiting_.size());
}

int32_t TPendingLogins::CountOf(const std::string& address) {
  std::lock_guard lock(lock_);
  const auto it = addresses_.find(address);
  return it == addresses_.end() ? 0 : it->second.Waiting;
}

}  // namespace tb
