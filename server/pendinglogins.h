// The connections of one listener whose user has not logged in yet, bounded per client address
// and in all by one rule. Each holds a thread and a socket while it waits, and a stranger may
// open them without a password: the bounds keep a flood of them from taking the server, and
// from keeping the real users of other addresses out.
//
// A new connection from an address that has PerAddress waiting already is refused (the caller
// closes it at once), unless the server would still let in more logins than that (the caller
// says how many, Admit's loginsAdmitted): an office, or a terminal server, behind one address
// logs its users in at once, and the bound must not cut such a burst below what the server's
// limit on logged-in connections admits. Past Total, a waiting connection is closed to make room for the new one,
// taken from the address that holds the most of them (the new one's own address first among
// equals; the oldest of that address): connections that hold their place by sending nothing, or
// a byte now and then, go first, and an address only ever loses a place to an address that holds
// fewer, so a flood from one address closes its own connections and never another's, while
// floods from many addresses close the oldest of them. When no address holds more than the new
// one's, and its own have nothing to give, the new one is refused instead.
//
// A connection whose login is being checked (Checking, from the login request until its answer)
// is never closed to make room: the real user whose password is being checked keeps its place
// whatever arrives meanwhile. It still counts against its address and the total.
//
// Refusals and closes are counted for the log, which hears of them at most once per address (or
// over every address) and ReportSeconds (a flood must not become a flood of log entries).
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
    // Refused because its address is at its bound (else, refused: every place taken).
    bool AddressRefused = false;
    // Refused, its address at its bound: the refusals of this address to report now, 0 when
    // they were reported lately.
    int32_t RefusalsToReport = 0;
    // Refused, every place taken and none to be closed for it (every address holds no more than
    // this one's, or what they hold is being checked): such refusals of every address to report
    // now, 0 when they were reported lately.
    int32_t FullRefusalsToReport = 0;
    // Admitted: the address of the connection closed for room, or empty.
    std::string DisplacedAddress;
    // Connections closed for room to report now, 0 when they were reported lately.
    int32_t DisplacedToReport = 0;
  };

  explicit TPendingLogins(TPendingLoginLimits limits) : limits_(limits) {}
  TPendingLogins(const TPendingLogins&) = delete;
  TPendingLogins& operator=(const TPendingLogins&) = delete;

  // `loginsAdmitted`: the logins the server would still let in; an address may hold that many
  // waiting when it is above PerAddress.
  TAdmission Admit(const std::string& address, TClose close, TClock::time_point now = TClock::now(),
                   int32_t loginsAdmitted = 0);
  // The connection's login is being checked (or no longer is): while it is, the connection is
  // not closed for room. False when the ticket was given up already (the connection was closed
  // for room, or left).
  bool SetChecking(uint64_t ticket, bool checking);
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
    bool Checking = false;
  };
  struct TAddress {
    int32_t Waiting = 0;
    int32_t Refused = 0;  // not yet reported
    bool EverReported = false;
    TClock::time_point Reported{};
  };
  // A count reported at most once per ReportSeconds.
  struct TReported {
    int32_t Count = 0;  // not yet reported
    bool Ever = false;
    TClock::time_point Last{};
  };
  // The waiting connection to close for a new one from `address`, or end (lock held).
  std::list<TWaiting>::iterator RoomFor(const std::string& address);
  // Takes the connection out of the list and its address's count (lock held).
  void Remove(std::list<TWaiting>::iterator it);

  const TPendingLoginLimits limits_;
  std::mutex lock_;
  std::list<TWaiting> waiting_;  // oldest first
  std::unordered_map<uint64_t, std::list<TWaiting>::iterator> byTicket_;
  std::unordered_map<std::string, TAddress> addresses_;  // addresses with a waiting connection
  uint64_t nextTicket_ = 1;
  TReported displaced_;
  TReported fullRefusals_;
};

}  // namespace tb
