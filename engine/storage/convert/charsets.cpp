/*
 * Converts between text and byte sets; a round trip sorts, dropping repeats and character 0.
 */
#include "engine/storage/convert/charsets.h"

namespace tb {

std::string CharSetToString(const TCharSet& set) {
  std::string result;
  for (int c = 1; c < 256; ++c)
    if (set.test(size_t(c))) result.push_back(char(c));
  return result;
}

TCharSet StringToCharSet(std::string_view text) {
  TCharSet set;
  // Unsigned, so 0xFF sets bit 255 instead of becoming a negative index.
  for (unsigned char c : text) set.set(c);
  return set;
}

}  // namespace tb
