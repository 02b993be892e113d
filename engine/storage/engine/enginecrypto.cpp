// The engine's cipher operations: each step runs the application's hook when one is set and the
// built-in Blowfish in CBC mode otherwise. A buffer is always one independent CBC message: the
// context is reset after every buffer, whether or not a step failed, so the next buffer never
// inherits a half-finished chain.
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "engine/storage/base/cipher.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/definitionmemo.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// The built-in cipher context. Owned by whoever called CryptoInit (one per password object);
// it carries chaining state, so one thread at a time.
class TBlowfishCipherContext final : public TCipherContext {
public:
  TBlowfishCipherContext(const void* key, size_t keyLength) { BlowfishInit(State, key, keyLength); }
  size_t Size() const override { return sizeof(TBlowfishContext); }

  TBlowfishContext State{};
};

// A context made by an OnCryptoInit hook reaches the built-in steps only when the application
// set that hook without the block and reset hooks; that is a programming error, not bad data.
TBlowfishContext& BuiltIn(TCipherContext& context) {
  auto* blowfish = dynamic_cast<TBlowfishCipherContext*>(&context);
  if (blowfish == nullptr)
    throw std::logic_error("cipher context was not made by the built-in cipher; "
                           "set the block and reset hooks together with OnCryptoInit");
  return blowfish->State;
}

template <typename Step>
void ProcessBuffer(TDataEngine& engine, TCipherContext& context, void* buffer, int64_t length,
                   Step step) {
  // A negative length counts as no bytes at all; the tail after the last whole block is left.
  const int64_t blocks = length > 0 ? length / 8 : 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  try {
    for (int64_t i = 0; i < blocks; ++i) step(context, bytes + 8 * i);
  } catch (...) {
    engine.CryptoReset(context);
    throw;
  }
  engine.CryptoReset(context);
}

}  // namespace

std::unique_ptr<TCipherContext> TDataEngine::CryptoInit(const void* key, size_t keyLength) {
  if (CryptoHooks.OnCryptoInit) {
    std::unique_ptr<TCipherContext> context = CryptoHooks.OnCryptoInit(key, keyLength);
    if (!context) throw std::logic_error("OnCryptoInit returned no cipher context");
    return context;
  }
  return std::make_unique<TBlowfishCipherContext>(key, keyLength);
}

void TDataEngine::EncryptBuffer(TCipherContext& context, void* buffer, int64_t length) {
  ProcessBuffer(*this, context, buffer, length,
                [this](TCipherContext& c, uint8_t* block) { EncryptBlock(c, block); });
}

void TDataEngine::DecryptBuffer(TCipherContext& context, void* buffer, int64_t length) {
  ProcessBuffer(*this, context, buffer, length,
                [this](TCipherContext& c, uint8_t* block) { DecryptBlock(c, block); });
}

void TDataEngine::EncryptBlock(TCipherContext& context, uint8_t block[8]) {
  if (CryptoHooks.OnEncryptBlock)
    CryptoHooks.OnEncryptBlock(context, block);
  else
    BlowfishEncryptCBC(BuiltIn(context), block);
}

void TDataEngine::DecryptBlock(TCipherContext& context, uint8_t block[8]) {
  if (CryptoHooks.OnDecryptBlock)
    CryptoHooks.OnDecryptBlock(context, block);
  else
    BlowfishDecryptCBC(BuiltIn(context), block);
}

void TDataEngine::CryptoReset(TCipherContext& context) {
  if (CryptoHooks.OnCryptoReset)
    CryptoHooks.OnCryptoReset(context);
  else
    BlowfishResetCBC(BuiltIn(context));
}

}  // namespace tb

// --- Definitions areas -------------------------------------------------------------------------

namespace tb {

namespace {

// Areas decrypted before, by key fingerprint and stored bytes. Bounded: emptied when full (a
// company's headers fit many times over).
struct TDefinitionMemo {
  std::mutex Guard;
  std::unordered_map<std::string, std::string> Plain;
  size_t Bytes = 0;
};

constexpr size_t kMemoLimit = 32u << 20;
constexpr size_t kFingerprintSize = 16;

TDefinitionMemo& Memo() {
  static TDefinitionMemo memo;
  return memo;
}

}  // namespace

void DecryptDefinitionArea(TDataEngine& engine, TCipherContext& context, uint8_t* area,
                           size_t size) {
  const TCryptoHooks& hooks = engine.CryptoHooks;
  if (size == 0) return;
  if (hooks.OnCryptoInit || hooks.OnEncryptBlock || hooks.OnDecryptBlock || hooks.OnCryptoReset) {
    engine.DecryptBuffer(context, area, static_cast<int64_t>(size));
    return;
  }
  // The key is known by what it makes of a block of zeros: two keys that encrypt it alike
  // decrypt alike for every purpose here (a chance collision of 128 bits is not one).
  // The key is built in one string per thread (an area is hundreds of KB; a fresh string per
  // look-up would be allocated and faulted in every time), taken out of its slot while in use.
  thread_local std::string scratch;
  std::string key = std::move(scratch);
  auto giveBack = ScopeExit([&] {
    key.clear();
    scratch = std::move(key);
  });
  key.assign(kFingerprintSize, '\0');
  engine.EncryptBuffer(context, key.data(), static_cast<int64_t>(key.size()));
  key.append(reinterpret_cast<const char*>(area), size);
  {
    std::lock_guard<std::mutex> hold(Memo().Guard);
    const auto found = Memo().Plain.find(key);
    if (found != Memo().Plain.end()) {
      std::memcpy(area, found->second.data(), size);
      return;
    }
  }
  engine.DecryptBuffer(context, area, static_cast<int64_t>(size));
  std::lock_guard<std::mutex> hold(Memo().Guard);
  TDefinitionMemo& memo = Memo();
  if (memo.Bytes + 2 * key.size() > kMemoLimit) {
    memo.Plain.clear();
    memo.Bytes = 0;
  }
  const size_t added = key.size() + size;
  if (memo.Plain.emplace(key, std::string(reinterpret_cast<const char*>(area), size))
          .second)
    memo.Bytes += added;
}

}  // namespace tb
