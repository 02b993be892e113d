// Byte-string helpers of the runtime, on Windows-1252 text in std::string.
//
// Positions are 1-based as in the original program; 0 means "not found". Blanks are the bytes
// 0..32 for the trim family. Plain case functions touch only A-Z/a-z; the Ansi ones use the fixed
// Windows-1252 case map of platform/os/ostext.h. Nothing here depends on a locale.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tb {

// Without leading and/or trailing bytes <= ' '.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ASCII letters only.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Windows-1252 case map (e acute <-> E acute, etc.; y-diaeresis/sharp s as the map says).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// Bytewise: the difference of the first differing bytes (unsigned), else of the lengths.
int CompareStr(std::string_view a, std::string_view b);
// As CompareStr after ASCII upper-casing of both.
int CompareText(std::string_view a, std::string_view b);
// CompareText(a, b) == 0.
bool SameText(std::string_view a, std::string_view b);
// Equal under the Windows-1252 case map.
bool AnsiSameText(std::string_view a, std::string_view b);

// Up to count bytes from 1-based index. index < 1 counts as 1 (count unchanged), index past
// the end or count <= 0 give "", count past the end stops at the end.
std::string Copy(std::string_view s, int64_t index, int64_t count);
// 1-based position of the first sub in s; 0 when absent or sub is empty.
int64_t Pos(std::string_view sub, std::string_view s);
// As Pos, searching from 1-based offset; 0 when offset < 1 or offset > length of s.
int64_t PosEx(std::string_view sub, std::string_view s, int64_t offset = 1);
// Removes up to count bytes from 1-based index; nothing when index is outside 1..length or
// count <= 0.
void Delete(std::string& s, int64_t index, int64_t count);
// Inserts source before 1-based index; index < 1 counts as 1, past the end appends.
void Insert(std::string_view source, std::string& s, int64_t index);
// count copies of c; "" for count <= 0.
std::string StringOfChar(char c, int64_t count);

// Decimal text with "-" for negatives.
std::string IntToStr(int64_t value);
// Upper-case hex of the two's complement (32 bits for int32_t, 64 for int64_t), padded with
// zeros to at least `digits` digits: IntToHex(255, 4) = "00FF", IntToHex(-1, 2) = "FFFFFFFF".
std::string IntToHex(int32_t value, int digits);
std::string IntToHex(int64_t value, int digits);
// [spaces][+|-] then decimal digits, or "$", "0x" or "0X" and hex digits (hex may fill all
// bits: "$FFFFFFFF" is -1); nothing after. False when the text is malformed or the value out
// of range (decimal outside the signed range, hex beyond 8 / 16 digits' worth).
bool TryStrToInt(std::string_view s, int32_t& result);
bool TryStrToInt64(std::string_view s, int64_t& result);
// EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t defaultValue);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);

// s between single quotes, each quote inside doubled: it's -> 'it''s'.
std::string QuotedStr(std::string_view s);

enum TReplaceFlags : uint8_t { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
inline TReplaceFlags operator|(TReplaceFlags a, TReplaceFlags b) {
  return TReplaceFlags(uint8_t(a) | uint8_t(b));
}
// Replaces the first (or, with rfReplaceAll, every non-overlapping, left to right) occurrence of
// oldPattern; rfIgnoreCase matches under the Windows-1252 case map. An empty oldPattern
// replaces nothing.
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags);

// One argument of Format: an integer, an unsigned integer, a floating value or text. Text is
// viewed, not copied: it must outlive the Format call (a temporary in the call is fine).
class FormatArg {
 public:
  using Value = std::variant<int64_t, uint64_t, long double, std::string_view>;
  template <std::signed_integral T>
  FormatArg(T v) : value_(int64_t(v)) {}
  template <std::unsigned_integral T>
  FormatArg(T v) : value_(uint64_t(v)) {}
  template <std::floating_point T>
  FormatArg(T v) : value_(static_cast<long double>(v)) {}
  FormatArg(std::string_view s) : value_(s) {}
  FormatArg(const char* s) : value_(std::string_view(s)) {}
  FormatArg(const std::string& s) : value_(std::string_view(s)) {}
  const Value& value() const { return value_; }

 private:
  Value value_;
};
// Message formatting without locale. Directives: %[-][width][.prec]type with type
//  d  signed integer (prec = minimum digits, zero-padded)     u  unsigned integer
//  x  upper-case hex of an integer (two's complement, 64 bits; prec = minimum digits)
//  f  fixed with prec decimals (default 2), "." decimal point   g  general, as FloatToStr
//  s  text (prec = maximum bytes)                              %% a percent sign
// width pads with blanks on the left, or on the right with "-". Integers are also accepted for
// f and g. EConvertError "Format '%s' invalid or incompatible with argument" for an unknown
// directive, a missing argument or an argument of the wrong kind.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace tb
