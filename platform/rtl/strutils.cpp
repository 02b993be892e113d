/*
 * Implements the 1-based byte-string helpers, the integer readers and writers, and a Format that
 * ignores locale. Case mapping is byte for byte, so a mapped text keeps its length and positions;
 * comparison and case-blind replacement build on that. The integer readers all go through
 * ParseInteger, which reports failure as false, and the StrTo and Def forms turn that into an
 * exception or a default. Format walks its pattern once, takes arguments in order and throws
 * EConvertError at the first directive it cannot serve.
 */
#include "platform/rtl/strutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/os/ostext.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

// The cast matters where char is signed: without it bytes 128..255 would be negative and count as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char AnsiUpper(char c) { return static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c))); }

// Both sides pass through map before comparing, so the caller chooses the case rule. Bytes compare
// unsigned, and a common prefix leaves the decision to the lengths: "ab" against "a" gives 1.
int CompareBytes(std::string_view a, std::string_view b, char (*map)(char)) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(map(a[i]));
    int y = static_cast<unsigned char>(map(b[i]));
    if (x != y) return x - y;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

char Same(char c) { return c; }

}  // namespace

std::string Trim(std::string_view s) {
  // The second loop stops at b, so a text of blanks only ends with b == e and yields "" instead of
  // a negative length.
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiUpper(c);
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c)));
  return r;
}

int CompareStr(std::string_view a, std::string_view b) { return CompareBytes(a, b, Same); }
int CompareText(std::string_view a, std::string_view b) { return CompareBytes(a, b, AsciiUpper); }
bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }
bool AnsiSameText(std::string_view a, std::string_view b) {
  // The length test settles unequal texts without mapping a byte; it cannot reject a match, since
  // the map never changes a length.
  return a.size() == b.size() && CompareBytes(a, b, AnsiUpper) == 0;
}

std::string Copy(std::string_view s, int64_t index, int64_t count) {
  if (index < 1) index = 1;
  const int64_t len = static_cast<int64_t>(s.size());
  if (index > len || count <= 0) return {};
  // Limiting count to what remains avoids computing index + count, which could overflow for a
  // count of INT64_MAX. For "abc", index 2 and count 10, the limit is 3 - 2 + 1 = 2.
  count = std::min(count, len - index + 1);
  return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

int64_t Pos(std::string_view sub, std::string_view s) { return PosEx(sub, s, 1); }

int64_t PosEx(std::string_view sub, std::string_view s, int64_t offset) {
  // An empty s also ends here, because offset 1 is already greater than its length 0.
  if (sub.empty() || offset < 1 || offset > static_cast<int64_t>(s.size())) return 0;
  size_t at = s.find(sub, static_cast<size_t>(offset - 1));
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

void Delete(std::string& s, int64_t index, int64_t count) {
  const int64_t len = static_cast<int64_t>(s.size());
  // Unlike Copy, an index below 1 is not raised to 1; the call leaves s as it was.
  if (index < 1 || index > len || count <= 0) return;
  count = std::min(count, len - index + 1);
  s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

void Insert(std::string_view source, std::string& s, int64_t index) {
  if (index < 1) index = 1;
  const int64_t len = static_cast<int64_t>(s.size());
  // Position len + 1 is just behind the last byte, so inserting there appends.
  if (index > len + 1) index = len + 1;
  s.insert(static_cast<size_t>(index - 1), source);
}

std::string StringOfChar(char c, int64_t count) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

namespace {
// std::to_chars writes lower-case digits and no terminator, so the string ends at r.ptr and is
// upper-cased afterwards. A 64-bit value needs at most 16 digits, which buf holds.
std::string HexDigits(uint64_t v, int digits) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, r.ptr);
  for (char& c : s) c = AsciiUpper(c);
  // The size is compared as an int so that a digits of 0 or -1 adds no padding; Format passes -1
  // when no precision was given.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// Reads the integer text into a magnitude; hex texts may use every bit of `bits`.
bool ParseInteger(std::string_view s, int bits, int64_t& result) {
  // Only spaces are skipped, and only in front. A tab, or a blank behind the digits, fails the
  // digit tests below.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  // The index steps past either sign, but only '-' sets the flag. A second sign is then rejected
  // as a non-digit.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Texts with no digits left stop here: "", "-", "$" and "0x".
  if (i >= s.size()) return false;
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask separately.
  const uint64_t fullMask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  uint64_t v = 0;
  if (hex) {
    for (; i < s.size(); ++i) {
      char c = s[i];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      // Tested before the shift, so no set bit is lost. At 32 bits the bound is 0x0FFFFFFF:
      // "$1FFFFFFFF" reaches 0x1FFFFFFF after eight digits and fails on the ninth. Leading zeros
      // do not count against the width.
      if (v > (fullMask >> 4)) return false;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
    // The bits as the two's complement of the width.
    int64_t signedValue = bits == 64 ? static_cast<int64_t>(v)
                                     : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    // The sign applies after the bits are read as two's complement, so "-$10" is -16. Negating as
    // unsigned avoids signed overflow at the lowest value.
    result = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(signedValue)) : signedValue;
    // Negation can leave the 32-bit range: "-$80000000" becomes +2147483648 and is wrapped back to
    // -2147483648 here.
    if (bits == 32) result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(result)));
    return true;
  }
  // The negative side reaches one further: at 32 bits the limit is 2147483647, or 2147483648 after
  // a minus.
  const uint64_t limit = (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Same as testing v * 10 + d > limit, but without overflowing. With v = 214748364 and limit
    // 2147483647, digit 7 gives a bound of 214748364 and passes; digit 8 gives 214748363 and
    // fails.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // The unsigned subtraction lets the magnitude 2^63 become INT64_MIN without a signed overflow.
  result = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// Being [[noreturn]], it lets StrToInt and StrToInt64 return v knowing it was set.
[[noreturn]] void InvalidInteger(std::string_view s) {
  throw EConvertError(MessageWithText(SInvalidInteger, std::string(s)));
}
}  // namespace

std::string IntToHex(int32_t value, int digits) {
  // Going through uint32_t keeps a negative value at eight digits; widening it directly would
  // extend the sign to sixteen.
  return HexDigits(static_cast<uint32_t>(value), digits);
}
std::string IntToHex(int64_t value, int digits) {
  return HexDigits(static_cast<uint64_t>(value), digits);
}

bool TryStrToInt(std::string_view s, int32_t& result) {
  // Parsing into a local leaves the caller's result untouched on failure.
  int64_t v;
  if (!ParseInteger(s, 32, v)) return false;
  result = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(std::string_view s, int64_t& result) { return ParseInteger(s, 64, result); }

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) InvalidInteger(s);
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) InvalidInteger(s);
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t defaultValue) {
  int32_t v;
  return TryStrToInt(s, v) ? v : defaultValue;
}

int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : defaultValue;
}

std::string QuotedStr(std::string_view s) {
  std::string r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  r += '\'';
  return r;
}

std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags) {
  // An empty pattern would match at every position without moving from forward, so rfReplaceAll
  // would loop forever.
  if (oldPattern.empty()) return std::string(s);
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // The search runs on the folded copy while the output is taken from s at the same offsets, so
  // text between matches keeps its own case.
  std::string searchIn = ignoreCase ? AnsiUpperCase(s) : std::string(s);
  std::string pattern = ignoreCase ? AnsiUpperCase(oldPattern) : std::string(oldPattern);
  std::string out;
  size_t from = 0;
  while (from <= s.size()) {
    size_t at = searchIn.find(pattern, from);
    if (at == std::string::npos) break;
    out.append(s.substr(from, at - from));
    out.append(newPattern);
    // Continuing behind the match rules out overlaps and never looks at inserted text, so a
    // replacement containing the pattern cannot loop. "aaa" with "aa" -> "b" gives "ba".
    from = at + pattern.size();
    if ((flags & rfReplaceAll) == 0) break;
  }
  out.append(s.substr(std::min(from, s.size())));
  return out;
}

// ---- Format ---------------------------------------------------------------------------------

namespace {

[[noreturn]] void BadFormat(std::string_view format) {
  throw EConvertError(MessageWithText(SInvalidFormat, std::string(format)));
}

// Hands back the 64 bits in v either way; isUnsigned tells the caller how to read them. Floating
// values and text give false.
bool IntegerArg(const FormatArg& a, int64_t& v, bool& isUnsigned) {
  if (auto p = std::get_if<int64_t>(&a.value())) {
    v = *p;
    isUnsigned = false;
    return true;
  }
  if (auto p = std::get_if<uint64_t>(&a.value())) {
    v = static_cast<int64_t>(*p);
    isUnsigned = true;
    return true;
  }
  return false;
}

bool FloatArg(const FormatArg& a, long double& v) {
  if (auto p = std::get_if<long double>(&a.value())) {
    v = *p;
    return true;
  }
  int64_t i;
  bool isUnsigned;
  if (!IntegerArg(a, i, isUnsigned)) return false;
  // An unsigned argument must go back to uint64_t first, or values from 2^63 up would turn
  // negative.
  v = isUnsigned ? static_cast<long double>(static_cast<uint64_t>(i)) : static_cast<long double>(i);
  return true;
}

}  // namespace

// Arguments are consumed strictly in order, one per directive, and "%%" takes none. Surplus
// arguments are ignored.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  static const TFormatSettings kPlain = [] {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    return fs;
  }();
  std::string out;
  const FormatArg* next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone '%' at the end of the pattern has no directive to read and throws.
    if (++i >= format.size()) BadFormat(format);
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    if (format[i] == '-') {
      left = true;
      ++i;
    }
    // A precision of -1 means none was given, which differs from a "." without digits, which means
    // 0.
    int width = 0, precision = -1;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') precision = precision * 10 + (format[i++] - '0');
    }
    // Tests both that a type letter is left and that an argument remains, before either is read.
    if (i >= format.size() || next == args.end()) BadFormat(format);
    const FormatArg& arg = *next++;
    std::string text;
    int64_t iv;
    bool isUnsigned;
    long double fv;
    // Type letters match in either case, so "%D" works as "%d".
    switch (AsciiLower(format[i])) {
      case 'd':
        if (!IntegerArg(arg, iv, isUnsigned)) BadFormat(format);
        {
          bool negative = !isUnsigned && iv < 0;
          // Taking the magnitude in unsigned arithmetic gives INT64_MIN its correct
          // 9223372036854775808.
          uint64_t mag = negative ? 0 - static_cast<uint64_t>(iv) : static_cast<uint64_t>(iv);
          text = std::to_string(mag);
          if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
          // The sign goes on after the zero padding, so "%.3d" of -5 is "-005" and the minus does
          // not count as a digit.
          if (negative) text.insert(0, 1, '-');
        }
        break;
      case 'u':
        if (!IntegerArg(arg, iv, isUnsigned)) BadFormat(format);
        // A negative signed argument shows its two's complement: -1 prints as
        // 18446744073709551615.
        text = std::to_string(static_cast<uint64_t>(iv));
        if (precision > static_cast<int>(text.size())) text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
        break;
      case 'x':
        if (!IntegerArg(arg, iv, isUnsigned)) BadFormat(format);
        text = HexDigits(static_cast<uint64_t>(iv), precision);
        break;
      case 'f':
        if (!FloatArg(arg, fv)) BadFormat(format);
        text = FloatToStrF(fv, ffFixed, 18, precision < 0 ? 2 : precision, kPlain);
        break;
      case 'g':
        if (!FloatArg(arg, fv)) BadFormat(format);
        text = FloatToStrF(fv, ffGeneral, precision < 0 ? 15 : precision, 0, kPlain);
        break;
      case 's': {
        auto p = std::get_if<std::string_view>(&arg.value());
        if (!p) BadFormat(format);
        // substr shortens the count to the text's length, so a precision beyond the end is
        // harmless.
        text = std::string(precision >= 0 ? p->substr(0, static_cast<size_t>(precision)) : *p);
        break;
      }
      default:
        BadFormat(format);
    }
    // The width is a minimum; longer text is never cut.
    if (static_cast<int>(text.size()) < width) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

}  // namespace tb
