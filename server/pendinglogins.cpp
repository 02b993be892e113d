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
                                                 TClock::time_point now) {
  std::lock_guard lock(lock_);
  TAdmission admission;
  TAddress& from = addresses_[address];
  if (from.Waiting >= std::max(limits_.PerAddress, 1)) {
    ++from.Refused;
    if (Due(from.EverReported, from.Reported, now)) admission.RefusalsToReport = std::exchange(from.Refused, 0);
    return admission;
  }
  if (int32_t(waiting_.size()) >= std::max(limits_.Total, 1)) {
    // The oldest goes; its thread ends on the closed socket and gives its ticket back then.
    const auto oldest = waiting_.begin();
    admission.DisplacedAddress = oldest->Address;
    oldest->Close();
    Remove(oldest);
    ++displaced_;
    if (Due(displacedEverReported_, displacedReported_, now)) {
      admission.DisplacedToReport = std::exchange(displaced_, 0);
    }
  }
  // `from` may have gone with the displaced connection's address.
  TAddress& mine = addresses_[address];
  ++mine.Waiting;
  const uint64_t ticket = nextTicket_++;
  waiting_.push_back({ticket, address, std::move(close)});
  byTicket_[ticket] = std::prev(waiting_.end());
  admission.Ticket = ticket;
  return admission;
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
