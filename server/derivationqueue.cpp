#include "server/derivationqueue.h"

#include <algorithm>
#include <chrono>

namespace tb {

uint64_t TDerivationOrder::Add(TDerivationTicket ticket) {
  ticket.Standing = std::clamp(ticket.Standing, 0, 3);
  const uint64_t waiter = next_++;
  waiters_[waiter] = ticket;
  (ticket.AdminPort ? admin_ : main_)[{ticket.Standing, waiter}] = waiter;
  return waiter;
}

void TDerivationOrder::Remove(uint64_t waiter) {
  const auto it = waiters_.find(waiter);
  if (it == waiters_.end()) return;
  (it->second.AdminPort ? admin_ : main_).erase({it->second.Standing, waiter});
  waiters_.erase(it);
}

std::optional<uint64_t> TDerivationOrder::Next(size_t running, size_t adminRunning,
                                               size_t slots) const {
  if (running >= slots) return std::nullopt;
  if (!admin_.empty() && (adminRunning < AdminShare || main_.empty())) {
    return admin_.begin()->second;
  }
  if (!main_.empty()) return main_.begin()->second;
  return std::nullopt;
}

bool TDerivationOrder::IsAdmin(uint64_t waiter) const {
  const auto it = waiters_.find(waiter);
  return it != waiters_.end() && it->second.AdminPort;
}

bool TDerivationGate::Enter(const TDerivationWait& wait) {
  std::unique_lock lock(lock_);
  const uint64_t me = order_.Add(wait.Ticket);
  const bool admin = order_.IsAdmin(me);
  for (;;) {
    const bool myTurn = order_.Next(running_, adminRunning_, slots_) == me;
    // A waiter that is no longer wanted gives up its place, also when its turn has just come:
    // the slot goes to the next in line instead of to work nobody waits for.
    if (wait.Stopped && wait.Stopped()) {
      order_.Remove(me);
      changed_.notify_all();
      return false;
    }
    if (myTurn) break;
    if (wait.Stopped) {
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    } else {
      changed_.wait(lock);
    }
  }
  order_.Remove(me);
  ++running_;
  if (admin) ++adminRunning_;
  // The next in line may fit into another free slot.
  changed_.notify_all();
  return true;
}

void TDerivationGate::Leave(const TDerivationTicket& ticket) {
  std::lock_guard lock(lock_);
  --running_;
  if (ticket.AdminPort) --adminRunning_;
  changed_.notify_all();
}

size_t TDerivationGate::Waiting() {
  std::lock_guard lock(lock_);
  return order_.Size();
}

}  // namespace tb
