// Enciphered texts of the company tables (the company name, some preference fields): a text and
// a passphrase give a printable record, and back.
//
// Record, before the text form, bytes in order:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       16    salt: random bytes drawn anew for every encryption
//   16      n     the plain text's n bytes enciphered (AES-256, CBCx chaining; no padding)
//   16 + n  16    check value of the cipher after the message (cbcx.h)
//
// The key is KDFx (Whirlpool) over the passphrase's bytes with the salt as seed, 32 bytes from
// index 1. The stored text is the record in MIME Base64 (platform/crypto/base64.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

constexpr size_t TextCipherSaltSize = 16;
constexpr size_t TextCipherCheckSize = 16;
// Length of the record of an empty text: salt and check value.
constexpr size_t TextCipherFixedSize = TextCipherSaltSize + TextCipherCheckSize;

using TTextCipherSalt = std::array<uint8_t, TextCipherSaltSize>;

// The plain text enciphered under a fresh random salt: two calls never give the same text.
std::string EncryptText(std::string_view plain, std::string_view passphrase);
// The same under the given salt (for records that must be reproduced exactly).
std::string EncryptTextWithSalt(std::string_view plain, std::string_view passphrase,
                                const TTextCipherSalt& salt);
// The plain text, or "" when the check value does not match (wrong passphrase, damaged record)
// or the record is shorter than its fixed part. A text that is no Base64 raises ECryptoError.
std::string DecryptText(std::string_view text, std::string_view passphrase);
// The same, telling an enciphered empty text (its check value holds: "") from a text that is no
// record of this passphrase (no value): a check value that does not match, or a record shorter
// than its fixed part. A text that is no Base64 raises ECryptoError.
std::optional<std::string> DecryptCheckedText(std::string_view text, std::string_view passphrase);

}  // namespace tb
