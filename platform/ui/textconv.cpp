#include "platform/ui/textconv.h"

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tb {

namespace {

using TConverter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

TConverter OpenConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  TConverter c(ucnv_open(name, &status), &ucnv_close);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("Code page converter unavailable: ") + name);
  }
  return c;
}

// Converts through UTF-16 with '?' for every character the target cannot hold.
std::string Convert(const char* from, const char* to, std::string_view text) {
  if (text.empty()) return {};
  TConverter source = OpenConverter(from);
  TConverter target = OpenConverter(to);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(target.get(), "?", 1, &status);
  std::vector<UChar> wide(text.size() * 2 + 2);
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(source.get(), wide.data(), int32_t(wide.size()), text.data(),
                                  int32_t(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("Text conversion failed");
  std::string out(size_t(n) * 4 + 4, '\0');
  status = U_ZERO_ERROR;
  const int32_t m = ucnv_fromUChars(target.get(), out.data(), int32_t(out.size()), wide.data(), n,
                                    &status);
  if (U_FAILURE(status)) throw std::runtime_error("Text conversion failed");
  out.resize(size_t(m));
  return out;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) { return Convert("windows-1252", "UTF-8", text); }

std::string Utf8ToCp1252(std::string_view text) { return Convert("UTF-8", "windows-1252", text); }

}  // namespace tb
