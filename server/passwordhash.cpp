#include "server/passwordhash.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tb {

namespace {

void InitSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The password library could not be initialised");
}

constexpr TPasswordHashCost productionCost{crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_MEMLIMIT_INTERACTIVE};
std::mutex costLock;
TPasswordHashCost hashCost = productionCost;

// The turns at the key derivations: the slots taken, and the waiters in their order of arrival.
class TDerivationGate {
public:
  // Waits until this caller is first in line and a slot is free, and takes it: true. False when
  // `stopped` said so while waiting (asked every tenth of a second).
  bool Enter(const std::function<bool()>& stopped) {
    std::unique_lock lock(lock_);
    const uint64_t me = nextWaiter_++;
    waiting_.push_back(me);
    while (waiting_.front() != me || running_ >= PasswordDerivationSlots()) {
      if (stopped && stopped()) {
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), me));
        changed_.notify_all();
        return false;
      }
      if (stopped) {
        changed_.wait_for(lock, std::chrono::milliseconds(100));
      } else {
        changed_.wait(lock);
      }
    }
    waiting_.pop_front();
    ++running_;
    // The next in line may fit into another free slot.
    changed_.notify_all();
    return true;
  }
  void Leave() {
    std::lock_guard lock(lock_);
    --running_;
    changed_.notify_all();
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  size_t running_ = 0;
  uint64_t nextWaiter_ = 0;
  std::deque<uint64_t> waiting_;
};

TDerivationGate& DerivationGate() {
  static TDerivationGate gate;
  return gate;
}

// One derivation's turn, held for its scope.
class TDerivationTurn {
public:
  explicit TDerivationTurn(const std::function<bool()>& stopped = {})
      : granted_(DerivationGate().Enter(stopped)) {}
  ~TDerivationTurn() {
    if (granted_) DerivationGate().Leave();
  }
  TDerivationTurn(const TDerivationTurn&) = delete;
  TDerivationTurn& operator=(const TDerivationTurn&) = delete;
  bool Granted() const { return granted_; }

private:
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
    std::lock_guard lock(costLock);
    cost = hashCost;
  }
  return HashWith(password, cost);
}

bool VerifyPassword(const std::string& stored, const std::string& password,
                    const std::function<bool()>& stopped) {
  InitSodium();
  if (!IsPasswordHash(stored)) return false;
  const TDerivationTurn turn(stopped);
  if (!turn.Granted()) return false;
  NoteDerivation(stored);
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

const std::string& UnknownUserHash() {
  static const std::string hash = [] {
    InitSodium();
    unsigned char noise[32];
    randombytes_buf(noise, sizeof noise);
    return HashWith(std::string(reinterpret_cast<const char*>(noise), sizeof noise),
                    productionCost);
  }();
  return hash;
}

std::string PasswordHashParameters(const std::string& stored) {
  // "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>": everything before the fourth '$'.
  size_t end = 0;
  for (int i = 0; i < 4 && end != std::string::npos; ++i) end = stored.find('$', end + (i ? 1 : 0));
  return stored.substr(0, end);
}

void ObservePasswordDerivations(std::function<void(std::string_view parameters)> observer) {
  std::lock_guard lock(observerLock);
  derivationObserver = std::move(observer);
}

bool IsPasswordHash(const std::string& stored) {
  return stored.rfind(crypto_pwhash_STRPREFIX, 0) == 0 ||
         stored.rfind("$argon2i$", 0) == 0;
}

}  // namespace tb
