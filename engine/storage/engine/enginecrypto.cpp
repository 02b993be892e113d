// The engine's cipher operations: each step runs the application's hook when one is set and the
// built-in Blowfish in CBC mode otherwise. A buffer is always one independent CBC message: the
// context is reset after every buffer, whether or not a step failed, so the next buffer never
// inherits a half-finished chain.
#include <stdexcept>

#include "engine/storage/base/cipher.h"
#include "engine/storage/engine/dataengine.h"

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
