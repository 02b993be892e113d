/*
 * Substitutes a text for the first "%s" of a message template; a template without one comes back
 * unchanged.
 */
#include "platform/rtl/rtlerror.h"

#include <cstring>

namespace tb {

std::string MessageWithText(const char* messageTemplate, const std::string& text) {
  std::string result(messageTemplate);
  size_t at = result.find("%s");
  if (at != std::string::npos) result.replace(at, 2, text);
  return result;
}

}  // namespace tb
