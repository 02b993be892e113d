// The connections of one listener whose user has not logged in yet, bounded per client address
// and in all. Each holds a thread and a socket while it waits, and a stranger may open them
// without a password: the bounds keep a flood of them from taking the server.
//
// A new connection from an address that has PerAddress waiting already is refused (the caller
// closes it at once). Past Total, the oldest waiting connection is closed to make room for the
// new one rather than refusing the new one: connections that hold their place by sending
// nothing, or a byte now and then, go first, so an attacker must keep opening connections
// faster than a real client logs in to keep that client out, where refusing new ones would let a
// slow trickle of old connections hold every place for the whole time to log in.
//
// Refusals and closes are counted for the log, which hears of them at most once per address and
// ReportSeconds (a flood must not become a flood of log entries).
//
// Threading: every operation under one lock. A connection's close operation is called under
// that lock, so the connection must Leave before it is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tb {

struct TPendingLoginLimits {
  int32_t Total = 256;
  int32_t PerAddress = 64;
};

class TPendingLogins {
public:
  using TClock = std::chrono::steady_clock;
  // Closes a waiting connection's socket (from the thread that admits another one).
  using TClose = std::function<void()>;
  static constexpr int ReportSeconds = 10;

  struct TAdmission {
    // Names the connection's place for Leave; 0 when it was refused.
    uint64_t Ticket = 0;
    // Refused: the refusals of this address to report now, 0 when they were reported lately.
    int32_t RefusalsToReport = 0;
    // Admitted: the address of the oldest connection, closed for room, or empty.
    std::string DisplacedAddress;
    // Connections closed for room to report now, 0 when they were reported lately.
    int32_t DisplacedToReport = 0;
  };

  explicit TPendingLogins(TPendingLoginLimits limits) : limits_(limits) {}
  TPendingLogins(const TPendingLogins&) = delete;
  TPendingLogins& operator=(const TPendingLogins&) = delete;

  TAdmission Admit(const std::string& address, TClose close, TClock::time_point now = TClock::now());
  // The connection logged in or ended: its place is free. A ticket given up already (or 0) is
  // ignored.
  void Leave(uint64_t ticket);

  int32_t Count();
  int32_t CountOf(const std::string& address);
  const TPendingLoginLimits& Limits() const { return limits_; }

private:
  struct TWaiting {
    uint64_t Ticket = 0;
    std::string Address;
    TClose Close;
  };
  struct TAddress {
    int32_t Waiting = 0;
    int32_t Refused = 0;  // not yet reported
    bool EverReported = false;
    TClock::time_point Reported{};
  };
  // Takes the connection out of the list and its address's count (lock held).
  void Remove(std::list<TWaiting>::iterator it);

  const TPendingLoginLimits limits_;
  std::mutex lock_;
  std::list<TWaiting> waiting_;  // oldest first
  std::unordered_map<uint64_t, std::list<TWaiting>::iterator> byTicket_;
  std::unordered_map<std::string, TAddress> addresses_;  // addresses with a waiting connection
  uint64_t nextTicket_ = 1;
  int32_t displaced_ = 0;  // not yet reported
  bool displacedEverReported_ = false;
  TClock::time_point displacedReported_{};
};

}  // namespace tb
