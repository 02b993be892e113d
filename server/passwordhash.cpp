/*
 * Makes and checks libsodium password hashes, letting only a few of these memory-heavy derivations
 * run at once. Hashing and verifying both initialise the library, then take a turn at one
 * process-wide gate and hold it until the derivation ends. The cost for new hashes and the
 * observer are shared state, each under its own mutex, while a check takes its cost from the
 * stored text.
 */
#include "server/passwordhash.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tb {

namespace {

void InitSodium() {
  // Runs once per process, and a failure is remembered, so later calls throw too. sodium_init
  // answers 1 when already initialised, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The password library could not be initialised");
}

constexpr TPasswordHashCost productionCost{crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_MEMLIMIT_INTERACTIVE};
std::mutex costLock;
TPasswordHashCost hashCost = productionCost;

TDerivationGate& DerivationGate() {
  static TDerivationGate gate(PasswordDerivationSlots());
  return gate;
}

// One derivation's turn, held for its scope.
class TDerivationTurn {
public:
  explicit TDerivationTurn(const TDerivationWait& wait = {})
      : ticket_(wait.Ticket), granted_(DerivationGate().Enter(wait)) {}
  ~TDerivationTurn() {
    // A wait that was given up holds no slot, so it has none to return.
    if (granted_) DerivationGate().Leave(ticket_);
  }
  TDerivationTurn(const TDerivationTurn&) = delete;
  TDerivationTurn& operator=(const TDerivationTurn&) = delete;
  bool Granted() const { return granted_; }

private:
  TDerivationTicket ticket_;
  bool granted_;
};

std::string HashWith(const std::string& password, TPasswordHashCost cost) {
  InitSodium();
  const TDerivationTurn turn;
  char out[crypto_pwhash_STRBYTES] = {};
  if (crypto_pwhash_str(out, password.data(), password.size(), cost.Passes, cost.MemoryBytes) !=
      0) {
    throw std::runtime_error("Out of memory while hashing a password");
  }
  return out;
}

std::mutex observerLock;
std::function<void(std::string_view)> derivationObserver;

void NoteDerivation(const std::string& stored) {
  std::lock_guard lock(observerLock);
  if (derivationObserver) derivationObserver(PasswordHashParameters(stored));
}

}  // namespace

size_t PasswordDerivationSlots() {
  // hardware_concurrency may answer 0 when the count is unknown, which becomes 2; 8 cores become
  // 3.
  static const size_t slots = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 3);
  return slots;
}

TPasswordHashCost ProductionPasswordHashCost() { return productionCost; }

TPasswordHashCost CheapestPasswordHashCost() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void SetPasswordHashCost(TPasswordHashCost cost) {
  std::lock_guard lock(costLock);
  hashCost = cost;
}

std::string HashPassword(const std::string& password) {
  TPasswordHashCost cost;
  {
    // Copied in its own scope, so the lock is not held during the wait and the derivation.
    std::lock_guard lock(costLock);
    cost = hashCost;
  }
  return HashWith(password, cost);
}

bool VerifyPassword(const std::string& stored, const std::string& password,
                    const TDerivationWait& wait, bool* checked) {
  InitSodium();
  // Set before the format test: text that is no hash counts as checked and wrong.
  if (checked != nullptr) *checked = true;
  if (!IsPasswordHash(stored)) return false;
  const TDerivationTurn turn(wait);
  if (!turn.Granted()) {
    if (checked != nullptr) *checked = false;
    return false;
  }
  // The observer runs under observerLock, so it must not call ObservePasswordDerivations itself.
  NoteDerivation(stored);
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

const std::string& UnknownUserHash() {
  static const std::string hash = [] {
    InitSodium();
    unsigned char noise[32];
    randombytes_buf(noise, sizeof noise);
    // Uses productionCost, so SetPasswordHashCost does not affect it. The explicit length keeps
    // zero bytes in the noise.
    return HashWith(std::string(reinterpret_cast<const char*>(noise), sizeof noise),
                    productionCost);
  }();
  return hash;
}

std::string PasswordHashParameters(const std::string& stored) {
  // "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>": everything before the fourth '$'.
  size_t end = 0;
  // In the example the finds stop at 0, 9, 14 and 30, giving the first 30 characters. With fewer
  // than four '$' end becomes npos and the whole text is returned.
  for (int i = 0; i < 4 && end != std::string::npos; ++i) end = stored.find('$', end + (i ? 1 : 0));
  return stored.substr(0, end);
}

void ObservePasswordDerivations(std::function<void(std::string_view parameters)> observer) {
  std::lock_guard lock(observerLock);
  derivationObserver = std::move(observer);
}

bool IsPasswordHash(const std::string& stored) {
  // rfind from position 0 can match only at the start, so this tests the prefix alone.
  return stored.rfind(crypto_pwhash_STRPREFIX, 0) == 0 ||
         stored.rfind("$argon2i$", 0) == 0;
}

}  // namespace tb
