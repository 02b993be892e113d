/*
 * Splits a number text into sign, digit strings and exponent in one pass from left to right,
 * without converting it to a binary value, so no precision is lost here. Normalise then reduces
 * the digits to a whole number and a power of ten.
 */
#include "platform/rtl/numscan.h"

namespace tb::rtl_detail {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// "00012.50" joins to "0001250", which trims to "125" with one trailing zero; the scale is 0 - 2 +
// 1 = -1, so 125 x 10^-1 = 12.5.
void NumberText::Normalise(std::string& significant, int64_t& scale) const {
  std::string all = IntDigits + FracDigits;
  size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) {
    significant.clear();
    scale = 0;
    return;
  }
  size_t last = all.find_last_not_of('0');
  significant = all.substr(first, last - first + 1);
  int64_t trailingZeros = static_cast<int64_t>(all.size() - 1 - last);
  scale = Exponent - static_cast<int64_t>(FracDigits.size()) + trailingZeros;
}

bool ScanNumberText(std::string_view text, char decimalSeparator, bool allowExponent,
                    NumberText& out) {
  // Filled locally so that out stays unchanged on every false return.
  NumberText n;
  size_t i = 0, len = text.size();
  while (i < len && text[i] == ' ') ++i;
  if (i < len && (text[i] == '+' || text[i] == '-')) n.Negative = text[i++] == '-';
  while (i < len && IsDigit(text[i])) n.IntDigits += text[i++];
  if (i < len && text[i] == decimalSeparator) {
    ++i;
    while (i < len && IsDigit(text[i])) n.FracDigits += text[i++];
  }
  if (n.IntDigits.empty() && n.FracDigits.empty()) return false;
  if (allowExponent && i < len && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= len || !IsDigit(text[i])) return false;
    int64_t e = 0;
    while (i < len && IsDigit(text[i])) {
      // Stops growing long before int64_t could overflow, while the loop still consumes the
      // remaining digits so that a very long exponent stays valid text.
      if (e < 100000000) e = e * 10 + (text[i] - '0');
      ++i;
    }
    if (e > 100000000) e = 100000000;
    n.Exponent = negative ? -e : e;
    n.HasExponent = true;
  }
  while (i < len && text[i] == ' ') ++i;
  if (i != len) return false;
  out = std::move(n);
  return true;
}

}  // namespace tb::rtl_detail
