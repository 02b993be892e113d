// The turns at the password key derivations. Each derivation takes the memory of its hash for as
// long as it runs, so only a few run at once (the slots); the others wait here for their turn
// before any of that memory is taken.
//
// The order is fair to the users a flood of guesses would otherwise hold up:
// - a login on the admin port goes before every login on the main port, so administrators are
//   never held up by the clients' logins; while main-port logins wait, at most one admin-port
//   derivation runs at a time, so a flood on the admin port cannot take every slot either;
// - within a port, a login goes before those with more reasons for doubt: recent failures of its
//   client address, recent failures of its user name (TLoginThrottle::Standing), an earlier
//   failure on its own connection; one with none of them goes first. A guesser that tries name
//   after name on one connection so goes behind a real user of the same address;
// - within the same standing, first come first served.
// A connection checks one login at a time, so it never has more than one turn waiting: the
// waiters ahead of a clean login are at most the other connections of the same standing.
//
// TDerivationOrder is only the order (no lock, no waiting), so that it can be checked step by
// step; TDerivationGate is the blocking gate built on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace tb {

// Who asks for a turn: the port its login came on and its standing, the number of reasons for
// doubt (0 to 3: recent failures of its address, of its user, an earlier one on its connection).
struct TDerivationTicket {
  bool AdminPort = false;
  int Standing = 0;
};

// A wait for a turn: the ticket and what ends the wait early (asked about ten times a second
// while waiting, and once more when the turn comes, before any work; empty: waits for ever).
struct TDerivationWait {
  TDerivationTicket Ticket;
  std::function<bool()> Stopped;
};

class TDerivationOrder {
public:
  // Admin-port derivations that may run at once while main-port logins wait.
  static constexpr size_t AdminShare = 1;

  // Puts a waiter in line: its number, for Next and Remove.
  uint64_t Add(TDerivationTicket ticket);
  void Remove(uint64_t waiter);
  // The waiter whose turn it is when `running` derivations run, `adminRunning` of them for the
  // admin port, with `slots` slots; nothing when every slot is taken or nobody waits.
  std::optional<uint64_t> Next(size_t running, size_t adminRunning, size_t slots) const;
  bool IsAdmin(uint64_t waiter) const;
  size_t Size() const { return waiters_.size(); }

private:
  // Ordered by standing, then arrival; one map per port.
  using TKey = std::tuple<int, uint64_t>;
  std::map<TKey, uint64_t> admin_;
  std::map<TKey, uint64_t> main_;
  std::map<uint64_t, TDerivationTicket> waiters_;
  uint64_t next_ = 0;
};

class TDerivationGate {
public:
  explicit TDerivationGate(size_t slots) : slots_(slots) {}

  // Waits for this caller's turn and takes a slot: true. False when `wait.Stopped` said so
  // while waiting or when the turn came; the place in line is then given up.
  bool Enter(const TDerivationWait& wait);
  // Gives the slot taken by Enter back.
  void Leave(const TDerivationTicket& ticket);
  size_t Waiting();

private:
  std::mutex lock_;
  std::condition_variable changed_;
  const size_t slots_;
  size_t running_ = 0;
  size_t adminRunning_ = 0;
  TDerivationOrder order_;
};

}  // namespace tb
