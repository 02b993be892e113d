/*
 * Turns a text into a printable record and back. Encryption joins the salt, the enciphered body
 * and the check value, then encodes them as Base64. Decryption splits the decoded record by the
 * fixed sizes, derives the key again from the passphrase and the stored salt, and gives the text
 * back only when the check value agrees.
 */
#include "app/helpers/textcipher.h"

#include <openssl/crypto.h>

#include <span>
#include <vector>

#include "platform/crypto/aes256.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/cbcx.h"
#include "platform/crypto/kdfx.h"
#include "platform/crypto/randombytes.h"

namespace tb {

namespace {

// The record reserves this many bytes for the cipher's check value; differing sizes would shift
// the split in DecryptCheckedText.
static_assert(TextCipherCheckSize == CbcxCheckSize);

constexpr uint32_t kKeyIndex = 1;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The cipher keyed from the passphrase and the salt.
TCbcxCipher MakeCipher(std::string_view passphrase, std::span<const uint8_t> salt) {
  return TCbcxCipher(KDFx(Bytes(passphrase), salt, TAes256::KeySize, kKeyIndex));
}

}  // namespace

std::string EncryptTextWithSalt(std::string_view plain, std::string_view passphrase,
                                const TTextCipherSalt& salt) {
  TCbcxCipher cipher = MakeCipher(passphrase, salt);
  const std::vector<uint8_t> body = cipher.Encode(Bytes(plain));
  std::vector<uint8_t> record;
  record.reserve(TextCipherFixedSize + body.size());
  record.insert(record.end(), salt.begin(), salt.end());
  record.insert(record.end(), body.begin(), body.end());
  // Read only after Encode, because the check value depends on the message that has passed through
  // the cipher.
  record.insert(record.end(), cipher.CheckValue().begin(), cipher.CheckValue().end());
  return EncodeMimeBase64(record);
}

std::string EncryptText(std::string_view plain, std::string_view passphrase) {
  TTextCipherSalt salt;
  RandomBytes(salt);
  return EncryptTextWithSalt(plain, passphrase, salt);
}

std::string DecryptText(std::string_view text, std::string_view passphrase) {
  return DecryptCheckedText(text, passphrase).value_or("");
}

std::optional<std::string> DecryptCheckedText(std::string_view text, std::string_view passphrase) {
  const std::vector<uint8_t> record = DecodeMimeBase64(text);
  // A record without room for salt and check value holds no message: reading its parts would
  // run outside it.
  if (record.size() < TextCipherFixedSize) return std::nullopt;
  const std::span<const uint8_t> all(record);
  // Cannot wrap below zero after the size check: a 37-byte record leaves 5 body bytes, a 32-byte
  // one leaves none.
  const size_t n = record.size() - TextCipherFixedSize;
  const auto salt = all.first(TextCipherSaltSize);
  const auto body = all.subspan(TextCipherSaltSize, n);
  const auto stored = all.last(TextCipherCheckSize);

  TCbcxCipher cipher = MakeCipher(passphrase, salt);
  const std::vector<uint8_t> plain = cipher.Decode(body);
  // Needs Decode to have run over the whole body. The comparison takes the same time wherever the
  // bytes differ, and a mismatch discards the deciphered bytes.
  if (CRYPTO_memcmp(cipher.CheckValue().data(), stored.data(), TextCipherCheckSize) != 0) return std::nullopt;
  return std::string(plain.begin(), plain.end());
}

}  // namespace tb
