// Password storage of the server's users: salted, memory-hard hashes (libsodium's
// crypto_pwhash, Argon2id), never the typed text. A stored text that is not such a hash (a file
// of an older writer) is hashed when it is read, so it is written back hashed.
//
// Each key derivation takes the memory its hash names (64 MiB at the production cost) for as
// long as it runs, so a flood of logins would take that much per connection. At most
// PasswordDerivationSlots() derivations therefore run at once in a process; the others wait their
// turn, in the order of the derivation queue (server/derivationqueue.h), before any of that memory
// is taken. No caller waits for a turn while it holds a lock that a derivation in progress needs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "server/derivationqueue.h"

namespace tb {

// The work of one key derivation: passes over the memory, and the memory in bytes.
struct TPasswordHashCost {
  unsigned long long Passes = 0;
  size_t MemoryBytes = 0;
  bool operator==(const TPasswordHashCost&) const = default;
};
// What every hash is made with unless a program chose otherwise (SetPasswordHashCost).
TPasswordHashCost ProductionPasswordHashCost();
// The least work the algorithm allows.
TPasswordHashCost CheapestPasswordHashCost();
// The cost of the hashes HashPassword makes in this process from now on. The server never
// changes it; a test program whose users' logins are not what it checks makes them cheap. A hash
// names its cost and is always checked with it, so such a user costs little wherever it logs in.
void SetPasswordHashCost(TPasswordHashCost cost);

// The self-describing hash text of a password (at most 127 characters). Throws on failure
// (out of memory).
std::string HashPassword(const std::string& password);
// How many key derivations run at once: about the processor cores, at least 2, at most 3.
size_t PasswordDerivationSlots();

// Whether `password` is the one `stored` was made from (a constant-time comparison). The check
// waits for its turn as `wait` says; a wait given up checks nothing and answers false, and
// `checked` (when given) tells the two falses apart.
bool VerifyPassword(const std::string& stored, const std::string& password,
                    const TDerivationWait& wait = {}, bool* checked = nullptr);
// The hash of a random text made once per process, with the production cost: what a login of an
// unknown user is checked against, so that it costs the same as one of a known user.
const std::string& UnknownUserHash();
// Whether the text is a hash made by HashPassword.
bool IsPasswordHash(const std::string& stored);
// The cost parameters a hash text names (algorithm, version, memory, passes, lanes: the text up
// to its salt), which fix the work of every check against it.
std::string PasswordHashParameters(const std::string& stored);
// Called with the parameters of each key derivation VerifyPassword runs, from the thread that
// runs it (an empty function stops the calls). The work a login costs is counted through it.
void ObservePasswordDerivations(std::function<void(std::string_view parameters)> observer);

}  // namespace tb
