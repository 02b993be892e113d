// Unpredictable bytes from the cipher library's strong generator, for salts and nonces. Not the
// runtime's Random (platform/rtl/random.h), whose sequence anyone can repeat.
#pragma once

#include <cstdint>
#include <span>

namespace tb {

void RandomBytes(std::span<uint8_t> out);

}  // namespace tb
