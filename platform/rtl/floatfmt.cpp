/*
 * Turns floating-point and scaled integer values into text, and reads text back. Writing has two
 * stages: the value is first cut to a record of decimal digits, exponent and sign, then laid out
 * either in a set style or by a format string. The record reads as 0.Digits x 10^Exponent, with
 * trailing zeros removed and no digits for zero, and the layout code puts zeros back as needed.
 * Reading scans the text, rebuilds it in a plain form and leaves the conversion to
 * std::from_chars. Separators and currency layouts come from the settings passed in.
 */
#include "platform/rtl/floatfmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rtl/numscan.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

// Marks NaN and infinity in a record; finite Extended values have decimal exponents below 5000, so
// the two cannot clash.
constexpr int kSpecialExponent = 32767;
// A decimals value this high leaves only the precision to decide how many digits are kept.
constexpr int kNoDecimalLimit = 9999;

// |x| (finite, non-zero) as 18 significant digits rounded to nearest, ties to even, and the
// exponent e with |x| ~ 0.digits x 10^e.
void EighteenDigits(Extended ax, std::string& digits, int& exponent) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, 17);
  // d.ddddddddddddddddde[+-]x
  digits.assign(1, buf[0]);
  digits.append(buf + 2, buf + 19);
  int e = 0;
  // std::from_chars takes a minus but no plus, so a plus is stepped over. 1234.5 is written with
  // e+03 and gets exponent 4, as 0.12345 x 10^4.
  std::from_chars(buf + 20 + (buf[20] == '+' ? 1 : 0), res.ptr, e);
  exponent = e + 1;
}

// Keeps `keep` leading digits of `digits`, rounding half away from zero on the next digit;
// strips trailing zeros. Adjusts exponent on a carry out of the first digit; an empty result
// means zero (exponent then 0).
std::string CutDigits(const std::string& digits, int& exponent, long keep) {
  // A negative keep leaves the result empty: the first digit is then more than one place below the
  // last kept one, too small to round up.
  std::string result;
  if (keep >= static_cast<long>(digits.size())) {
    result = digits;
  } else if (keep >= 0) {
    result = digits.substr(0, static_cast<size_t>(keep));
    // With keep 0 the first digit alone decides: 0.6 at no decimals has nothing kept, i is -1, and
    // the carry gives "1" with exponent 1.
    if (digits[static_cast<size_t>(keep)] >= '5') {
      long i = keep - 1;
      while (i >= 0 && result[static_cast<size_t>(i)] == '9') result[static_cast<size_t>(i--)] = '0';
      if (i < 0) {
        // Reached when no kept digit could take the carry. "9996" cut to 3 becomes "000", then
        // "1000", and the exponent grows by one; the zeros are stripped below.
        result.insert(result.begin(), '1');
        ++exponent;
      } else {
        ++result[static_cast<size_t>(i)];
      }
    }
  }
  size_t last = result.find_last_not_of('0');
  result.erase(last == std::string::npos ? 0 : last + 1);
  if (result.empty()) exponent = 0;
  return result;
}

long KeepCount(int precision, int exponent, int decimals) {
  long keep = precision;
  // Digits up to the last allowed decimal: 1234.5678 has exponent 4, so 2 decimals keep 6. Small
  // values can make this negative.
  if (decimals < kNoDecimalLimit) keep = std::min<long>(keep, static_cast<long>(exponent) + decimals);
  return keep;
}

std::string Zeros(long n) { return n > 0 ? std::string(static_cast<size_t>(n), '0') : std::string(); }

// Integer digits of a rec (value's integer part), "" when it has none.
std::string IntegerDigits(const TFloatRec& rec) {
  if (rec.Exponent <= 0) return {};
  const long e = rec.Exponent;
  if (static_cast<long>(rec.Digits.size()) >= e) return rec.Digits.substr(0, static_cast<size_t>(e));
  // Digits lost their trailing zeros, so 12000 is "12" with exponent 5 and needs three put back.
  return rec.Digits + Zeros(e - static_cast<long>(rec.Digits.size()));
}

// Decimal digit k (1-based) of a rec.
char DecimalDigit(const TFloatRec& rec, long k) {
  // For 0.005, Digits is "5" and Exponent -2: k 1 and 2 give negative indexes and so '0', k 3
  // gives index 0.
  long idx = static_cast<long>(rec.Exponent) + k - 1;
  if (idx >= 0 && idx < static_cast<long>(rec.Digits.size())) return rec.Digits[static_cast<size_t>(idx)];
  return '0';
}

std::string Grouped(const std::string& intDigits, char separator) {
  if (separator == '\0' || intDigits.size() <= 3) return intDigits;
  std::string out;
  size_t n = intDigits.size();
  for (size_t i = 0; i < n; ++i) {
    out += intDigits[i];
    size_t left = n - 1 - i;
    // left counts digits still to come, so 1234567 gets separators with 6 and 3 left.
    if (left > 0 && left % 3 == 0) out += separator;
  }
  return out;
}

// Writes the magnitude only; the caller adds the sign. Padding never shortens, so a longer
// exponent is written whole.
std::string ExponentDigits(long value, int minDigits) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(s.size()) < minDigits) s.insert(0, Zeros(minDigits - static_cast<long>(s.size())));
  return s;
}

std::string GeneralText(const TFloatRec& rec, int precision, int expDigits, const TFormatSettings& fs) {
  if (rec.Digits.empty()) return "0";
  std::string out = rec.Negative ? "-" : "";
  // 0.0001 has exponent -3 and is written in full; 0.00001 has -4 and becomes 1E-5.
  if (rec.Exponent > precision || rec.Exponent < -3) {
    out += rec.Digits[0];
    if (rec.Digits.size() > 1) {
      out += fs.DecimalSeparator;
      out.append(rec.Digits, 1);
    }
    long e = static_cast<long>(rec.Exponent) - 1;
    out += 'E';
    if (e < 0) out += '-';
    out += ExponentDigits(e, expDigits);
    return out;
  }
  if (rec.Exponent <= 0) {
    out += '0';
    out += fs.DecimalSeparator;
    out += Zeros(-static_cast<long>(rec.Exponent));
    out += rec.Digits;
    return out;
  }
  out += IntegerDigits(rec);
  if (static_cast<long>(rec.Digits.size()) > rec.Exponent) {
    out += fs.DecimalSeparator;
    out.append(rec.Digits, static_cast<size_t>(rec.Exponent));
  }
  return out;
}

std::string ExponentText(const TFloatRec& rec, int precision, int expDigits, const TFormatSettings& fs) {
  // Padding to precision makes mantissa[0] and the append below valid even for zero, whose Digits
  // is empty. It needs a precision of at least 1.
  std::string mantissa = rec.Digits + Zeros(precision - static_cast<long>(rec.Digits.size()));
  std::string out = (rec.Negative && !rec.Digits.empty()) ? "-" : "";
  out += mantissa[0];
  if (precision > 1) {
    out += fs.DecimalSeparator;
    out.append(mantissa, 1, static_cast<size_t>(precision - 1));
  }
  long e = rec.Digits.empty() ? 0 : static_cast<long>(rec.Exponent) - 1;
  out += 'E';
  out += e < 0 ? '-' : '+';
  out += ExponentDigits(e, expDigits);
  return out;
}

// Positive and negative money layouts: '$' the currency string, '1' the number, '-' the sign.
constexpr const char* kPosCurr[4] = {"$1", "1$", "$ 1", "1 $"};
constexpr const char* kNegCurr[16] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                      "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

std::string FixedText(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs) {
  // More integer digits than the precision cannot all be shown, so 1234567 at precision 5 becomes
  // 1.2346E6.
  if (rec.Exponent > precision) return GeneralText(rec, precision, 0, fs);
  std::string intDigits = IntegerDigits(rec);
  if (intDigits.empty()) intDigits = "0";
  std::string number = format == ffFixed ? intDigits : Grouped(intDigits, fs.ThousandSeparator);
  if (digits > 0) {
    number += fs.DecimalSeparator;
    for (long k = 1; k <= digits; ++k) number += DecimalDigit(rec, k);
  }
  // A value that rounded to zero has no digits and gets no minus.
  bool negative = rec.Negative && !rec.Digits.empty();
  if (format != ffCurrency) return negative ? "-" + number : number;
  // Layout numbers past the table fall back to entry 0. With layout 1, "$" and two decimals,
  // -1234.5 gives -$1,234.50 when the separators are "," and ".".
  const char* layout = negative ? kNegCurr[fs.NegCurrFormat < 16 ? fs.NegCurrFormat : 0]
                                : kPosCurr[fs.CurrencyFormat < 4 ? fs.CurrencyFormat : 0];
  std::string out;
  for (const char* p = layout; *p; ++p) {
    if (*p == '$') out += fs.CurrencyString;
    else if (*p == '1') out += number;
    else out += *p;
  }
  return out;
}

}  // namespace

TFloatRec FloatToDecimal(Extended value, int precision, int decimals) {
  TFloatRec rec;
  if (std::isnan(value)) {
    rec.Exponent = kSpecialExponent;
    rec.Digits = "NAN";
    return rec;
  }
  if (std::isinf(value)) {
    rec.Exponent = kSpecialExponent;
    rec.Negative = value < 0;
    rec.Digits = "INF";
    return rec;
  }
  if (value == 0) return rec;
  precision = std::clamp(precision, 1, 18);
  std::string digits;
  int exponent = 0;
  EighteenDigits(std::fabs(value), digits, exponent);
  // KeepCount gets the exponent before CutDigits can raise it on a carry, so the record must take
  // the exponent afterwards.
  rec.Digits = CutDigits(digits, exponent, KeepCount(precision, exponent, decimals));
  rec.Exponent = exponent;
  rec.Negative = !rec.Digits.empty() && value < 0;
  return rec;
}

TFloatRec CurrToDecimal(int64_t tenThousandths, int precision, int decimals) {
  TFloatRec rec;
  if (tenThousandths == 0) return rec;
  precision = std::clamp(precision, 1, 19);
  uint64_t magnitude = tenThousandths < 0 ? 0 - static_cast<uint64_t>(tenThousandths)
                                          : static_cast<uint64_t>(tenThousandths);
  std::string digits = std::to_string(magnitude);
  // Four of the digits are decimals: 12345 stands for 1.2345 with exponent 1, and 5 for 0.0005
  // with exponent -3.
  int exponent = static_cast<int>(digits.size()) - 4;
  rec.Digits = CutDigits(digits, exponent, KeepCount(precision, exponent, decimals));
  rec.Exponent = exponent;
  rec.Negative = !rec.Digits.empty() && tenThousandths < 0;
  return rec;
}

std::string FloatRecToText(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                           const TFormatSettings& fs) {
  if (rec.Exponent == kSpecialExponent) {
    if (rec.Digits == "NAN") return "NAN";
    return rec.Negative ? "-INF" : "INF";
  }
  switch (format) {
    case ffGeneral:
      return GeneralText(rec, precision, std::clamp(digits, 0, 4), fs);
    case ffExponent:
      return ExponentText(rec, precision, std::clamp(digits, 0, 4), fs);
    case ffFixed:
    case ffNumber:
    case ffCurrency:
      return FixedText(rec, format, precision, std::clamp(digits, 0, 18), fs);
  }
  return GeneralText(rec, precision, 0, fs);
}

std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  precision = std::clamp(precision, 1, 18);
  bool limitsDecimals = format == ffFixed || format == ffNumber || format == ffCurrency;
  // Only the fixed styles cut at a decimal place; for the others digits is an exponent width and
  // must not limit the decimals.
  int decimals = limitsDecimals ? std::clamp(digits, 0, 18) : kNoDecimalLimit;
  return FloatRecToText(FloatToDecimal(value, precision, decimals), format, precision, digits, fs);
}

std::string FloatToStr(Extended value, const TFormatSettings& fs) {
  return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

// ---- Format strings -------------------------------------------------------------------------

namespace {

// The sections of a format string, split at ";" outside quotes (at most three).
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      // Only the quote that opened the text closes it, so the other kind can stand inside.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
      if (sections.size() == 3) return sections;
    }
  }
  // Runs even for an empty format, so sections[0] exists for FormatFloat.
  sections.push_back(format.substr(start));
  return sections;
}

// What a section asks for, gathered before it is written. "#,##0.00" gives DigitCount 6,
// DecimalIndex 4, FirstZero 3, LastZero 6 and Thousands set.
struct SectionShape {
  int DigitCount = 0;      // all digit placeholders
  int DecimalIndex = -1;   // placeholders before the decimal point
  int FirstZero = 32767;   // index of the first "0" placeholder
  int LastZero = 0;        // index after the last "0" placeholder
  bool Thousands = false;
  bool Scientific = false;
};

// An "E" without a sign after it is plain text.
bool IsExponentAt(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

SectionShape ScanSection(std::string_view s) {
  SectionShape shape;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    switch (c) {
      case '#':
        ++shape.DigitCount;
        break;
      case '0':
        shape.FirstZero = std::min(shape.FirstZero, shape.DigitCount);
        ++shape.DigitCount;
        shape.LastZero = shape.DigitCount;
        break;
      case '.':
        if (shape.DecimalIndex == -1) shape.DecimalIndex = shape.DigitCount;
        break;
      case ',':
        shape.Thousands = true;
        break;
      case 'E':
      case 'e':
        if (IsExponentAt(s, i)) {
          shape.Scientific = true;
          // Steps over the sign and zeros so that they are not counted as digit placeholders.
          i += 1;
          while (i + 1 < s.size() && s[i + 1] == '0') ++i;
        }
        break;
      case '\'':
      case '"': {
        size_t close = s.find(c, i + 1);
        // An unclosed quote takes the rest of the section and ends the loop.
        i = close == std::string_view::npos ? s.size() : close;
        break;
      }
      default:
        break;
    }
  }
  if (shape.DecimalIndex == -1) shape.DecimalIndex = shape.DigitCount;
  return shape;
}

// Writes one section for a rec already rounded for it.
std::string ApplySection(std::string_view s, const SectionShape& shape, const TFloatRec& rec,
                         const TFormatSettings& fs) {
  const int nInt = shape.DecimalIndex;
  // Minimum digits on each side of the point: "#,##0.00" needs one integer digit and two decimals.
  const int intMandatory = shape.FirstZero < nInt ? nInt - shape.FirstZero : 0;
  const int fracMandatory = std::max(0, shape.LastZero - nInt);
  long shownExponent = 0;
  std::string intText, fracText;
  if (shape.Scientific) {
    if (!rec.Digits.empty()) {
      // The integer placeholders take the first digits and lower the exponent to match: 12345 with
      // "0.00E+00" has digits "123" and exponent 5, so it shows 1.23E+04.
      shownExponent = static_cast<long>(rec.Exponent) - nInt;
      intText = rec.Digits.substr(0, static_cast<size_t>(std::min<long>(nInt, static_cast<long>(rec.Digits.size()))));
      intText += Zeros(nInt - static_cast<long>(intText.size()));
      if (static_cast<long>(rec.Digits.size()) > nInt) fracText = rec.Digits.substr(static_cast<size_t>(nInt));
    }
  } else {
    intText = IntegerDigits(rec);
    if (!rec.Digits.empty()) {
      // Also yields the zeros after the point: 0.05 has exponent -1 and gives "05".
      for (long k = 1; static_cast<long>(rec.Exponent) + k - 1 < static_cast<long>(rec.Digits.size()); ++k)
        fracText += DecimalDigit(rec, k);
    }
  }
  // Leading zeros from the first "0" placeholder on; a zero integer part writes nothing else.
  if (intText.find_first_not_of('0') == std::string::npos) intText.clear();
  if (static_cast<int>(intText.size()) < intMandatory) intText.insert(0, Zeros(intMandatory - static_cast<long>(intText.size())));
  const long fracShown = std::max<long>(static_cast<long>(fracText.size()), fracMandatory);
  const bool thousands = shape.Thousands && !shape.Scientific && fs.ThousandSeparator != '\0';

  std::string out;
  const long intLen = static_cast<long>(intText.size());
  auto putIntChar = [&](long j) {  // j: 0-based index into intText
    out += intText[static_cast<size_t>(j)];
    long place = intLen - j;
    if (thousands && place > 1 && (place - 1) % 3 == 0) out += fs.ThousandSeparator;
  };
  long placeholder = 0;  // digit placeholders met so far
  bool pointWritten = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '#' || c == '0') {
      if (placeholder == 0) {
        // Integer digits with no placeholder of their own go before the first one.
        long firstPlace = nInt > 0 ? nInt : 0;
        // 1234 with "0" writes 1, 2 and 3 here and 4 through the placeholder itself.
        for (long j = 0; j < intLen - firstPlace; ++j) putIntChar(j);
      }
      if (placeholder < nInt) {
        long place = nInt - placeholder;
        long j = intLen - place;
        if (j >= 0) putIntChar(j);
      } else {
        long k = placeholder - nInt + 1;
        if (k <= fracShown) {
          // The point waits for the first decimal digit, so 5 with "0.##" gives 5 and no point.
          if (!pointWritten) {
            out += fs.DecimalSeparator;
            pointWritten = true;
          }
          out += k <= static_cast<long>(fracText.size()) ? fracText[static_cast<size_t>(k - 1)] : '0';
        }
      }
      ++placeholder;
    } else if (c == '.' || c == ',') {
      // Placed by the digits.
    } else if ((c == 'E' || c == 'e') && shape.Scientific && IsExponentAt(s, i)) {
      char sign = s[i + 1];
      i += 1;
      int zeros = 0;
      while (i + 1 < s.size() && s[i + 1] == '0') {
        ++i;
        ++zeros;
      }
      out += c;
      // A minus is written whatever the format's sign; a plus only when the format has one.
      if (shownExponent < 0) out += '-';
      else if (sign == '+') out += '+';
      out += ExponentDigits(shownExponent, std::min(zeros, 4));
    } else if (c == '\'' || c == '"') {
      size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) close = s.size();
      out.append(s.substr(i + 1, close - i - 1));
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

TFloatRec RoundForSection(Extended value, const SectionShape& shape) {
  // Scientific sections count significant digits; others fix the decimals and cap the precision at
  // 15.
  if (shape.Scientific) return FloatToDecimal(value, std::clamp(shape.DigitCount, 1, 18), kNoDecimalLimit);
  return FloatToDecimal(value, 15, shape.DigitCount - shape.DecimalIndex);
}

}  // namespace

std::string FormatFloat(std::string_view format, Extended value, const TFormatSettings& fs) {
  std::vector<std::string_view> sections = SplitSections(format);
  // NaN and infinity must leave here, as the layout code would treat "NAN" and "INF" as digits.
  if (sections[0].empty() || !std::isfinite(value)) return FloatToStrF(value, ffGeneral, 15, 0, fs);
  auto present = [&](size_t i) { return i < sections.size() && !sections[i].empty(); };
  size_t index = value > 0 ? 0 : value < 0 ? 1 : 2;
  if (!present(index)) index = 0;
  SectionShape shape = ScanSection(sections[index]);
  TFloatRec rec = RoundForSection(value, shape);
  // A value that rounds to zero takes the zero section: 0.001 with "0.00;-0.00;zero" gives "zero".
  // Shape and digits are worked out again, since they belong to one section.
  if (rec.Digits.empty() && index != 2 && present(2)) {
    index = 2;
    shape = ScanSection(sections[2]);
    rec = RoundForSection(0, shape);
  }
  std::string out = ApplySection(sections[index], shape, rec, fs);
  // A negative section writes its own sign, so -5 gives (5) with "0;(0)" but -5 with "0".
  if (index == 0 && rec.Negative && !rec.Digits.empty()) out.insert(0, 1, '-');
  return out;
}

// ---- Reading --------------------------------------------------------------------------------

bool TryStrToFloat(std::string_view text, Extended& result, const TFormatSettings& fs) {
  rtl_detail::NumberText n;
  if (!rtl_detail::ScanNumberText(text, fs.DecimalSeparator, true, n)) return false;
  std::string significant;
  int64_t scale = 0;
  n.Normalise(significant, scale);
  if (significant.empty()) {
    result = n.Negative ? -0.0L : 0.0L;
    return true;
  }
  // The value is significant x 10^scale, so "125" with scale -2 is 1.25 and has magnitude 1.
  // Extended ends near 10^4932, so beyond 5000 either way is already out of range.
  const int64_t magnitude = static_cast<int64_t>(significant.size()) + scale;  // decimal exponent
  if (magnitude > 5000) return false;
  if (magnitude < -5000) {
    result = n.Negative ? -0.0L : 0.0L;
    return true;
  }
  std::string canonical = significant + "e" + std::to_string(scale);
  Extended value = 0;
  auto res = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  // The same error covers overflow and underflow; the sign of magnitude tells them apart.
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return false;
    value = 0;  // underflow
  } else if (res.ec != std::errc() || res.ptr != canonical.data() + canonical.size()) {
    return false;
  }
  if (std::isinf(value)) return false;
  result = n.Negative ? -value : value;
  return true;
}

bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs) {
  Extended value;
  if (!TryStrToFloat(text, value, fs)) return false;
  double d = static_cast<double>(value);
  // A value that fits Extended can exceed double; it is refused and result stays untouched.
  if (std::isinf(d)) return false;
  result = d;
  return true;
}

Extended StrToFloat(std::string_view text, const TFormatSettings& fs) {
  Extended value;
  if (!TryStrToFloat(text, value, fs)) throw EConvertError(MessageWithText(SInvalidFloat, std::string(text)));
  return value;
}

}  // namespace tb
