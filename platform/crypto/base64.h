// MIME Base64 text form of bytes (the alphabet A-Z a-z 0-9 + /, "=" padding).
//
// Line form: the text is cut into lines of 76 characters joined by CR LF; the last line is
// shorter or equal and has no line break after it. Short records (up to 57 bytes) are one line.
// Reading accepts CR and LF anywhere (lines of any length); every other character outside the
// alphabet, a length that is not a multiple of four, and padding anywhere but at the end are
// refused with ECryptoError(SInvalidBase64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

constexpr size_t MimeBase64LineLength = 76;

std::string EncodeMimeBase64(std::span<const uint8_t> data);
std::vector<uint8_t> DecodeMimeBase64(std::string_view text);

}  // namespace tb
