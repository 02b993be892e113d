/*
 * Converts 34-byte packed decimal records to and from Currency and text, and compares them by
 * value. Reading goes through ReadBcd, which checks the record and reduces it to a Decimal without
 * padding zeros, so the conversions and BcdCompare need not care how a record was scaled. Writing
 * goes the other way: CurrToBCD and TryStrToBcd build a plain digit string, check that it fits,
 * and let WriteDigits pack it. No state is kept between calls.
 */
#include "platform/rtl/bcd.h"

#include <cstring>

#include "platform/rtl/numscan.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

// The value of a record as decimal parts: integer digits without leading zeros, decimals
// without trailing zeros, and the sign of a non-zero value. False for a malformed record.
struct Decimal {
  bool Negative = false;
  std::string Int;
  std::string Frac;
};

// Precision is checked before any digit is read, because BcdDigit indexes Fraction without a
// bound. `out` is assigned only at the end, so a malformed record leaves it as it was.
bool ReadBcd(const TBcd& b, Decimal& out) {
  if (b.Precision > 32) return false;
  std::string digits;
  for (int i = 0; i < b.Precision; ++i) {
    int d = BcdDigit(b, i);
    if (d > 9) return false;
    digits += static_cast<char>('0' + d);
  }
  int places = BcdPlaces(b);
  // Places may exceed the digit count; without these zeros the split below would wrap around. One
  // digit 5 with Places 2 becomes "05", which is 0.05.
  if (places > static_cast<int>(digits.size())) digits.insert(0, static_cast<size_t>(places) - digits.size(), '0');
  Decimal dec;
  dec.Int = digits.substr(0, digits.size() - static_cast<size_t>(places));
  dec.Frac = digits.substr(digits.size() - static_cast<size_t>(places));
  dec.Int.erase(0, dec.Int.find_first_not_of('0') == std::string::npos ? dec.Int.size()
                                                                        : dec.Int.find_first_not_of('0'));
  // "2300" keeps "23"; an empty or all-zero fraction becomes empty.
  size_t last = dec.Frac.find_last_not_of('0');
  dec.Frac.erase(last == std::string::npos ? 0 : last + 1);
  dec.Negative = BcdIsNegative(b) && !(dec.Int.empty() && dec.Frac.empty());
  out = std::move(dec);
  return true;
}

// Packs at most 32 digits, which the caller must have checked. Clearing first matters because
// nibbles are ORed in: "123" gives 0x12, 0x30 and then zeros.
void WriteDigits(TBcd& b, const std::string& digits) {
  std::memset(b.Fraction, 0, sizeof b.Fraction);
  for (size_t i = 0; i < digits.size(); ++i) {
    uint8_t d = static_cast<uint8_t>(digits[i] - '0');
    b.Fraction[i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
}

// Compares magnitudes of two decimals.
int CompareMagnitude(const Decimal& a, const Decimal& b) {
  // Without leading zeros the longer integer part is the larger one; equal lengths make text order
  // numeric order.
  if (a.Int.size() != b.Int.size()) return a.Int.size() < b.Int.size() ? -1 : 1;
  int c = a.Int.compare(b.Int);
  if (c != 0) return c < 0 ? -1 : 1;
  c = a.Frac.compare(b.Frac);  // no trailing zeros, so lexical order is numeric order
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

bool CurrToBCD(Currency c, TBcd& bcd, int precision, int decimals) {
  bcd = TBcd{};
  if (precision < 1 || precision > 32 || decimals < 0 || decimals > 63 || decimals > precision)
    return false;
  int64_t v = c.Value;
  if (decimals < 4) {
    int64_t divisor = 1;
    for (int i = decimals; i < 4; ++i) divisor *= 10;
    // Division truncates toward zero, so r has the sign of v and a round-up moves away from zero.
    // For -10150 at 2 decimals q is -101 and r is -50: a tie with q odd, giving -102.
    int64_t q = v / divisor, r = v % divisor;
    int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > divisor || (twice == divisor && (q & 1) != 0)) q += v < 0 ? -1 : 1;
    v = q;
  }
  // Negating as unsigned also works for INT64_MIN, whose magnitude does not fit in int64_t.
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = magnitude == 0 ? std::string() : std::to_string(magnitude);
  if (!digits.empty() && decimals > 4) digits.append(static_cast<size_t>(decimals - 4), '0');
  // Only significant digits count here: 123.45 at 2 decimals is "12345" and needs a precision of
  // 5.
  if (static_cast<int>(digits.size()) > precision) return false;
  digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  bcd.Precision = static_cast<uint8_t>(precision);
  // The sign is taken after rounding, so a small negative value that rounded to zero carries none.
  bcd.SignSpecialPlaces = static_cast<uint8_t>(decimals | (v < 0 ? 0x80 : 0));
  WriteDigits(bcd, digits);
  return true;
}

bool BCDToCurr(const TBcd& bcd, Currency& result) {
  if (bcd.Precision == 0) {
    result = Currency{};
    return true;
  }
  Decimal dec;
  if (!ReadBcd(bcd, dec)) return false;
  std::string frac = dec.Frac;
  bool roundUp = false;
  if (frac.size() > 4) {
    // Half to even on the digits after the fourth decimal (Frac has no trailing zeros).
    int first = frac[4] - '0';
    bool more = frac.size() > 5;
    int lastKept = frac[3] - '0';
    // The carry is added to the whole number later, so it can run into the integer part: 0.99995
    // keeps "9999" and becomes 10000, which is 1.
    roundUp = first > 5 || (first == 5 && (more || (lastKept & 1) != 0));
    frac.resize(4);
  }
  frac.append(4 - frac.size(), '0');
  std::string all = dec.Int + frac;
  // Nineteen digits stay below 10^19, so neither the loop nor the added carry can overflow
  // uint64_t.
  if (all.size() > 19) return false;
  uint64_t magnitude = 0;
  for (char ch : all) magnitude = magnitude * 10 + static_cast<uint64_t>(ch - '0');
  if (roundUp) ++magnitude;
  // The negative side reaches one further, to 2^63.
  const uint64_t limit = dec.Negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (magnitude > limit) return false;
  result = Currency::FromRaw(dec.Negative ? static_cast<int64_t>(0 - magnitude)
                                          : static_cast<int64_t>(magnitude));
  return true;
}

std::string BcdToStr(const TBcd& bcd, const TFormatSettings& fs) {
  Decimal dec;
  if (!ReadBcd(bcd, dec)) throw EConvertError("Invalid BCD value");
  std::string out = dec.Negative ? "-" : "";
  out += dec.Int.empty() ? "0" : dec.Int;
  if (!dec.Frac.empty()) {
    out += fs.DecimalSeparator;
    out += dec.Frac;
  }
  return out;
}

bool TryStrToBcd(std::string_view text, TBcd& result, const TFormatSettings& fs) {
  rtl_detail::NumberText n;
  if (!rtl_detail::ScanNumberText(text, fs.DecimalSeparator, false, n)) return false;
  std::string intDigits = n.IntDigits;
  size_t first = intDigits.find_first_not_of('0');
  // Only integer zeros go; those after the point are counted in Places. "007.05" becomes "705"
  // with 2 places.
  intDigits.erase(0, first == std::string::npos ? intDigits.size() : first);
  std::string digits = intDigits + n.FracDigits;
  if (digits.empty()) digits = "0";
  if (digits.size() > 32 || n.FracDigits.size() > 63) return false;
  bool nonZero = digits.find_first_not_of('0') != std::string::npos;
  TBcd b;
  b.Precision = static_cast<uint8_t>(digits.size());
  b.SignSpecialPlaces = static_cast<uint8_t>(n.FracDigits.size() | (n.Negative && nonZero ? 0x80 : 0));
  WriteDigits(b, digits);
  result = b;
  return true;
}

TBcd StrToBcd(std::string_view text, const TFormatSettings& fs) {
  TBcd b;
  if (!TryStrToBcd(text, b, fs)) throw EConvertError(MessageWithText(SInvalidBcd, std::string(text)));
  return b;
}

int BcdCompare(const TBcd& a, const TBcd& b) {
  Decimal x, y;
  if (!ReadBcd(a, x) || !ReadBcd(b, y)) throw EConvertError("Invalid BCD value");
  // ReadBcd never reports zero as negative, so -0 and 0 do not part here.
  if (x.Negative != y.Negative) return x.Negative ? -1 : 1;
  int m = CompareMagnitude(x, y);
  // For two negatives the larger magnitude is the smaller value: -2 against -3 has m = -1 and
  // returns 1.
  return x.Negative ? -m : m;
}

}  // namespace tb
