/*
 * Converts text between Windows-1252 and UTF-8 with ICU, going through UTF-16. Each thread opens
 * its own pair of converters on its first call and keeps them until it ends. Both public functions
 * pick source and target from that pair and leave the work to Convert.
 */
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

// The two converters of this thread (a converter must not be shared between threads).
struct TConverters {
  TConverter Cp1252 = OpenConverter("windows-1252");
  TConverter Utf8 = OpenConverter("UTF-8");
  TConverters() {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(Cp1252.get(), "?", 1, &status);
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(Utf8.get(), "?", 1, &status);
  }
};

TConverters& Converters() {
  thread_local TConverters converters;
  return converters;
}

// Converts through UTF-16 with '?' for every character the target cannot hold.
std::string Convert(UConverter* source, UConverter* target, std::string_view text) {
  if (text.empty()) return {};
  // The converters are reused, so state left by an earlier text is cleared first.
  ucnv_reset(source);
  ucnv_reset(target);
  UErrorCode status = U_ZERO_ERROR;
  // Neither source encoding yields more than one UTF-16 unit per byte, so this size suffices.
  std::vector<UChar> wide(text.size() * 2 + 2);
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(source, wide.data(), int32_t(wide.size()), text.data(),
                                  int32_t(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("Text conversion failed");
  // A UTF-16 unit needs at most three bytes in UTF-8: the euro sign is byte 0x80, then one unit,
  // then three bytes.
  std::string out(size_t(n) * 4 + 4, '\0');
  status = U_ZERO_ERROR;
  const int32_t m = ucnv_fromUChars(target, out.data(), int32_t(out.size()), wide.data(), n,
                                    &status);
  if (U_FAILURE(status)) throw std::runtime_error("Text conversion failed");
  out.resize(size_t(m));
  return out;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  TConverters& c = Converters();
  return Convert(c.Cp1252.get(), c.Utf8.get(), text);
}

std::string Utf8ToCp1252(std::string_view text) {
  TConverters& c = Converters();
  return Convert(c.Utf8.get(), c.Cp1252.get(), text);
}

}  // namespace tb
