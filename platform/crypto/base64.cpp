#include "platform/crypto/base64.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/crypto/cryptoerror.h"

namespace tb {

namespace {

// The library works on int lengths: encode and decode in slices far below that limit.
constexpr size_t kBytesPerSlice = 3 * 1024 * 1024;  // a multiple of 3: no padding in between
constexpr size_t kCharsPerSlice = kBytesPerSlice / 3 * 4;

std::string EncodePlain(std::span<const uint8_t> data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (size_t pos = 0; pos < data.size(); pos += kBytesPerSlice) {
    const size_t n = std::min(kBytesPerSlice, data.size() - pos);
    std::string slice((n + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(slice.data()),
                                        data.data() + pos, static_cast<int>(n));
    out.append(slice.data(), static_cast<size_t>(written));
  }
  return out;
}

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The text without its line breaks, checked character by character: the library's decoder
// would skip blanks and trailing junk that a stored record must not carry.
std::string Unwrapped(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (!InAlphabet(c) && c != '=') throw ECryptoError(SInvalidBase64);
    plain.push_back(c);
  }
  if (plain.size() % 4 != 0) throw ECryptoError(SInvalidBase64);
  const size_t firstPad = plain.find('=');
  if (firstPad != std::string::npos) {
    const size_t pads = plain.size() - firstPad;
    if (pads > 2 || plain.find_first_not_of('=', firstPad) != std::string::npos) {
      throw ECryptoError(SInvalidBase64);
    }
  }
  return plain;
}

}  // namespace

std::string EncodeMimeBase64(std::span<const uint8_t> data) {
  const std::string plain = EncodePlain(data);
  std::string out;
  out.reserve(plain.size() + plain.size() / MimeBase64LineLength * 2);
  for (size_t pos = 0; pos < plain.size(); pos += MimeBase64LineLength) {
    if (pos > 0) out += "\r\n";
    out.append(plain, pos, MimeBase64LineLength);
  }
  return out;
}

std::vector<uint8_t> DecodeMimeBase64(std::string_view text) {
  const std::string plain = Unwrapped(text);
  std::vector<uint8_t> out;
  out.reserve(plain.size() / 4 * 3);
  for (size_t pos = 0; pos < plain.size(); pos += kCharsPerSlice) {
    const size_t n = std::min(kCharsPerSlice, plain.size() - pos);
    std::vector<uint8_t> slice(n / 4 * 3 + 1);
    const int got = EVP_DecodeBlock(slice.data(),
                                    reinterpret_cast<const unsigned char*>(plain.data() + pos),
                                    static_cast<int>(n));
    if (got < 0) throw ECryptoError(SInvalidBase64);
    out.insert(out.end(), slice.begin(), slice.begin() + got);
  }
  // The decoder writes a zero byte for every "=" of the padding: drop them.
  size_t pads = 0;
  while (pads < plain.size() && plain[plain.size() - 1 - pads] == '=') ++pads;
  out.resize(out.size() - pads);
  return out;
}

}  // namespace tb
