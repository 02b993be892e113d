// Exceptions of the runtime layer and the texts they carry.
//
// EConvertError: a text did not convert (numbers, dates, times, BCD) or a date or time could not
// be encoded. EMathError and its kinds: a floating-point or Currency operation left its range
// (the conditions the floating-point unit reported as overflow, invalid operation or division by
// zero). All derive from std::runtime_error; what() is the message, byte for byte.
#pragma once

#include <stdexcept>
#include <string>

namespace tb {

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

class EMathError : public std::runtime_error {
 public:
  explicit EMathError(const std::string& message) : std::runtime_error(message) {}
};

// Result too large: Currency arithmetic or conversion outside the signed 64-bit range of
// ten-thousandths, a float result beyond the double or extended range.
class EOverflow : public EMathError {
 public:
  explicit EOverflow(const std::string& message = "Floating point overflow")
      : EMathError(message) {}
};

// An operation without a defined result (NaN operand, conversion of NaN or infinity to an integer).
class EInvalidOp : public EMathError {
 public:
  explicit EInvalidOp(const std::string& message = "Invalid floating point operation")
      : EMathError(message) {}
};

class EZeroDivide : public EMathError {
 public:
  explicit EZeroDivide(const std::string& message = "Floating point division by zero")
      : EMathError(message) {}
};

// An integer result outside the range of its 16-, 32- or 64-bit type: expression arithmetic
// never wraps.
class EIntOverflow : public EMathError {
 public:
  explicit EIntOverflow(const std::string& message = "Integer overflow") : EMathError(message) {}
};

// Message templates ("%s" is the offending text, quoted whole).
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidBcd = "'%s' is not a valid BCD value";
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* SInvalidTimeStamp = "'%d.%d' is not a valid timestamp";
inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* STimeEncodeError = "Invalid argument to time encode";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";

// The template with its one "%s" replaced by text (no other directive is interpreted).
std::string MessageWithText(const char* messageTemplate, const std::string& text);

}  // namespace tb
