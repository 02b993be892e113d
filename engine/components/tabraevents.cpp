// The engine component's events for the engine object's call-outs: cipher, compression and
// full-text filtering. Each setter stores the event and installs (or, for an empty one, removes)
// the dispatcher in the engine object, which otherwise runs its built-in behaviour.
#include <utility>

#include "engine/components/tabraengine.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

// Goes through the setters so that the stored event and the dispatcher in the engine object
// disappear together. Clearing the members alone would leave dispatchers that call empty
// functions. Events that are not assigned are skipped, so their hooks are left untouched.
void TTabraEngine::ClearEvents() {
  if (onCryptoInit_) SetOnCryptoInit(nullptr);
  if (onEncryptBlock_) SetOnEncryptBlock(nullptr);
  if (onDecryptBlock_) SetOnDecryptBlock(nullptr);
  if (onCryptoReset_) SetOnCryptoReset(nullptr);
  if (onCompress_) SetOnCompress(nullptr);
  if (onDecompress_) SetOnDecompress(nullptr);
  if (onTextIndexFilter_) SetOnTextIndexFilter(nullptr);
  if (onTextIndexTokenFilter_) SetOnTextIndexTokenFilter(nullptr);
}

// The dispatcher holds a pointer to this component and reads the stored event at each call, so the
// component must outlive the installed hook.
void TTabraEngine::SetOnCryptoInit(TCryptoInitEvent event) {
  onCryptoInit_ = std::move(event);
  auto& hook = Engine().CryptoHooks.OnCryptoInit;
  if (!onCryptoInit_) {
    hook = nullptr;
    return;
  }
  // Turns the event's output parameter into the return value the hook needs. The event hands over
  // ownership through context; if it assigns nothing, the engine object receives null.
  hook = [this](const void* key, size_t keyLength) {
    std::unique_ptr<TCipherContext> context;
    onCryptoInit_(*this, key, keyLength, context);
    return context;
  };
}

void TTabraEngine::SetOnEncryptBlock(TCryptoBlockEvent event) {
  onEncryptBlock_ = std::move(event);
  auto& hook = Engine().CryptoHooks.OnEncryptBlock;
  // Emptied first, so an empty event leaves no dispatcher behind and a new one simply replaces the
  // old.
  hook = nullptr;
  if (onEncryptBlock_) {
    // The event changes the eight bytes in place; nothing is returned.
    hook = [this](TCipherContext& data, uint8_t block[8]) { onEncryptBlock_(*this, data, block); };
  }
}

void TTabraEngine::SetOnDecryptBlock(TCryptoBlockEvent event) {
  onDecryptBlock_ = std::move(event);
  auto& hook = Engine().CryptoHooks.OnDecryptBlock;
  hook = nullptr;
  if (onDecryptBlock_) {
    hook = [this](TCipherContext& data, uint8_t block[8]) { onDecryptBlock_(*this, data, block); };
  }
}

void TTabraEngine::SetOnCryptoReset(TCryptoResetEvent event) {
  onCryptoReset_ = std::move(event);
  auto& hook = Engine().CryptoHooks.OnCryptoReset;
  hook = nullptr;
  if (onCryptoReset_) hook = [this](TCipherContext& data) { onCryptoReset_(*this, data); };
}

void TTabraEngine::SetOnCompress(TCompressEvent event) {
  onCompress_ = std::move(event);
  auto& hook = Engine().Hooks.OnCompress;
  hook = nullptr;
  if (onCompress_) {
    // The result travels through output, which is passed on by reference, so the event has to fill
    // it itself.
    hook = [this](const void* input, size_t length, int level, std::vector<uint8_t>& output) {
      onCompress_(*this, input, length, level, output);
    };
  }
}

void TTabraEngine::SetOnDecompress(TDecompressEvent event) {
  onDecompress_ = std::move(event);
  auto& hook = Engine().Hooks.OnDecompress;
  hook = nullptr;
  if (onDecompress_) {
    hook = [this](const void* input, size_t length, std::vector<uint8_t>& output) {
      onDecompress_(*this, input, length, output);
    };
  }
}

void TTabraEngine::SetOnTextIndexFilter(TTextIndexFilterEvent event) {
  onTextIndexFilter_ = std::move(event);
  auto& hook = Engine().Hooks.OnTextIndexFilter;
  hook = nullptr;
  if (onTextIndexFilter_) {
    // The text is passed by reference, so the event's edits reach the engine object directly.
    hook = [this](const std::string& table, const std::string& field, std::string& text) {
      onTextIndexFilter_(*this, table, field, text);
    };
  }
}

void TTabraEngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event) {
  onTextIndexTokenFilter_ = std::move(event);
  auto& hook = Engine().Hooks.OnTextIndexTokenFilter;
  hook = nullptr;
  if (onTextIndexTokenFilter_) {
    // The event answers by writing include. If it does not touch it, the value set by the caller
    // stands.
    hook = [this](const std::string& table, const std::string& field, const std::string& word,
                  bool& include) { onTextIndexTokenFilter_(*this, table, field, word, include); };
  }
}

}  // namespace tb
