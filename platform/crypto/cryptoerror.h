// The one exception of the cipher layer: a primitive refused its input (a text that is no Base64,
// a key of the wrong length) or the cipher library failed. what() is the message.
#pragma once

#include <stdexcept>
#include <string>

namespace tb {

class ECryptoError : public std::runtime_error {
 public:
  explicit ECryptoError(const std::string& message) : std::runtime_error(message) {}
};

// Messages of this layer.
inline constexpr const char* SInvalidBase64 = "Invalid Base64 text";
inline constexpr const char* SCipherLibraryFailed = "Cipher library failure: %s";

}  // namespace tb
