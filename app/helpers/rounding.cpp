#include "app/helpers/rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/rtl/currency.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/random.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// 10^n in extended precision; exact for every count the program uses.
Extended PowerOfTen(int32_t n) {
  Extended p = 1;
  for (int32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

// v rounded to whole hundreds of ten-thousandths, halves away from zero. Cannot overflow: the
// nearest multiple of 100 inside the int64 range is always reachable.
int64_t RoundCentsInt(int64_t v) {
  int64_t r = v % 100;  // truncating division: r has the sign of v
  v -= r;
  if (r >= 50) v += 100;
  if (r <= -50) v -= 100;
  return v;
}

// The whole number of a value already rounded to no decimals, read as Currency (EOverflow
// beyond its range, as storing it into the fixed-point type did).
Currency WholeToCurrency(const TFloatRec& rec) {
  if (rec.Exponent == 32767) throw EInvalidOp();
  if (rec.Digits.empty() || rec.Exponent <= 0) return Currency{};
  if (rec.Exponent > 18) throw EOverflow();
  std::string text = rec.Digits;
  text.append(static_cast<size_t>(rec.Exponent) - std::min(text.size(), size_t(rec.Exponent)), '0');
  int64_t whole = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (ec != std::errc() || end != text.data() + text.size()) throw EOverflow();
  return Currency::FromInt(rec.Negative ? -whole : whole);
}

}  // namespace

double RoundCents(int64_t v) { return static_cast<double>(RoundCentsInt(v)); }

double RoundAmount(int32_t decimals, bool exact, double x) {
  if (decimals == 2) {
    int64_t v = 0;
    if (!TryRoundToInt64(static_cast<Extended>(x) * 10000, v)) throw EInvalidOp();
    return static_cast<double>(static_cast<Extended>(RoundCentsInt(v)) / 10000);
  }
  if (decimals < 0) decimals = 0;
  const Extended c = PowerOfTen(decimals);
  if (exact) {
    Extended r = RoundHalfEven(c * x);
    if (!std::isfinite(r)) throw EInvalidOp();
    return static_cast<double>(r / c);
  }
  // A five at the next place is pushed up first, so that a value already rounded half up at
  // decimals + 1 places (2.45) carries on upwards (3) instead of landing on 2.
  const Extended f = 5 / PowerOfTen(decimals + 2);
  const Extended shifted = std::trunc(PowerOfTen(decimals + 1) * (x + f));
  if (!std::isfinite(shifted)) throw EInvalidOp();
  if (std::fabs(std::fmod(shifted, Extended(10))) == 5) x = static_cast<double>(x + f);
  Currency whole = WholeToCurrency(FloatToDecimal(c * x, 18, 0));
  return static_cast<double>(whole.ToExtended() / c);
}

double RoundDecimals(int32_t decimals, double x) {
  const Extended scale = PowerOfTen(decimals < 0 ? 0 : decimals);
  return RoundAmount(2, false, static_cast<double>(static_cast<Extended>(x) * scale / scale));
}

double RoundToFiveSen(double x) {
  // Works on the amount's two-decimal text, so every result is the exact two-decimal value a
  // cash total must be. Digits 8 and 9 carry into the next ten sen from that text as well: adding
  // 0.02 or 0.01 to the raw double would give 0.09999999999999999 for 0.09, or 1.3049 for 1.2849.
  const TFormatSettings fs = DefaultFormatSettings();
  const std::string text = FloatToStrF(std::fabs(x), ffFixed, 15, 2, fs);
  const size_t dot = text.find(fs.DecimalSeparator);
  int64_t cents = 0;
  if (dot == std::string::npos || !TryStrToInt64(text.substr(0, dot) + text.substr(dot + 1), cents))
    return x;
  const int64_t lastDigit = cents % 10;
  switch (lastDigit) {
    case 1:
    case 2:
      cents -= lastDigit;
      break;
    case 3:
    case 4:
    case 6:
    case 7:
      cents += 5 - lastDigit;
      break;
    case 8:
    case 9:
      cents += 10 - lastDigit;
      break;
    default:
      return x;  // already on five sen: kept as it is, further digits included
  }
  const double value = static_cast<double>(cents) / 100.0;
  return x < 0 ? -value : value;
}

std::string StripCommas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ',') out += c;
  return out;
}

double SafeStrToFloat(std::string_view text) {
  std::string s = Trim(text);
  if (s.empty() || s == "-") s = "0.00";
  s = StripCommas(s);
  double value = 0;
  if (!TryStrToFloat(s, value, DefaultFormatSettings())) return 0;
  return value;
}

int32_t SafeStrToInt(std::string_view text) {
  std::string s = Trim(text);
  if (size_t dot = s.find('.'); dot != std::string::npos) s.resize(dot);
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 0;
  if (s.empty() || s == "-") s = "0";
  s = StripCommas(s);
  int32_t value = 0;
  if (!TryStrToInt(s, value)) return 0;
  return value;
}

double SafeDivide(double d, double n) {
  if (d == 0) return 0;
  return static_cast<double>(static_cast<Extended>(n) / d);
}

double SafeRatio(double d, double n) {
  if (RoundAmount(2, false, d) != 0) return static_cast<double>(static_cast<Extended>(n) / d);
  return RoundAmount(2, false, n) != 0 ? 1 : 0;
}

std::string IfThenStr(uint8_t flag, std::string_view a, std::string_view b) {
  return std::string(flag == 1 ? a : b);
}
int32_t IfThenInt(uint8_t flag, int32_t a, int32_t b) { return flag == 1 ? a : b; }
double IfThenFloat(uint8_t flag, double a, double b) { return flag == 1 ? a : b; }
int32_t IfThenBoolInt(bool flag, int32_t a, int32_t b) { return flag ? a : b; }
double IfThenBoolFloat(bool flag, double a, double b) { return flag ? a : b; }

std::string IfEmpty(std::string_view text, std::string_view defaultText) {
  return std::string(text.empty() ? defaultText : text);
}

int32_t CenterOffset(int32_t a, int32_t b) { return a / 2 - b / 2; }

int32_t RandomDigits() {
  Randomize();
  std::string digits;
  for (int i = 0; i < 4; ++i) digits += IntToStr(Random(20));
  return StrToInt(digits);
}

std::string RandomDottedText() {
  Randomize();
  std::string text;
  for (int i = 0; i < 4; ++i) text += IntToStr(Random(20)) + ".";
  return text;
}

std::string RandomText(int32_t n, std::string_view alphabet) {
  std::string text;
  if (n <= 0 || alphabet.empty()) return text;
  text.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    text += alphabet[static_cast<size_t>(Random(static_cast<int32_t>(alphabet.size())))];
  return text;
}

}  // namespace tb
