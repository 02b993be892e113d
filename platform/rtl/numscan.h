// Internal to platform/rtl: the shape of a number text, shared by the float, Currency and BCD
// readers so that all three accept exactly the same texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb::rtl_detail {

struct NumberText {
  bool Negative = false;
  std::string IntDigits;   // digits before the separator, as written
  std::string FracDigits;  // digits after the separator, as written
  int64_t Exponent = 0;    // the value after E, clamped to +/-100,000,000
  bool HasExponent = false;

  // Digits without leading and trailing zeros and the power of ten that scales them:
  // value = Significant x 10^Scale. Significant is empty for zero.
  void Normalise(std::string& significant, int64_t& scale) const;
};

// [spaces][+|-]digits[sep digits][(E|e)[+|-]digits][spaces] with at least one mantissa digit;
// the exponent only when allowExponent. False for any other text.
bool ScanNumberText(std::string_view text, char decimalSeparator, bool allowExponent,
                    NumberText& out);

}  // namespace tb::rtl_detail
