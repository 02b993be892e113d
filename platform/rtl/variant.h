// Variant: the runtime's dynamically typed value.
//
// Kinds: Empty (unassigned), Null, SmallInt (16-bit), Integer (32-bit), Int64, Double, Currency,
// Date (a TDateTime), Boolean, String (Windows-1252 bytes) and Array (an ordered list of
// Variants; the posting arrays of the ledger primitives are one).
//
// Conversions follow the runtime's rules:
//  - Empty reads as 0, 0.0, '' , False and date 0; Null does not convert to any scalar (the
//    conversion error below), except that VarToStr gives ''.
//  - Boolean True is -1 as a number, False 0; as text "True" / "False". A number converts to
//    Boolean as "not zero"; a text converts when it is "True" / "False" (any case) or a number.
//  - Double, Currency and Date to an integer kind round half to even; a value outside the
//    target's range raises EVariantOverflowError.
//  - Text to a number, Currency or date reads with the explicit TFormatSettings given (the
//    decimal separator, the short date format's order); a number, Currency or date to text
//    writes with it (FloatToStr, CurrToStr, DateTimeToStr: the short date format, and the long
//    time format when the time of day is not zero).
//  - A failed conversion raises EVariantTypeCastError "Could not convert variant of type
//    (String) into type (Integer)"; arrays convert to no scalar kind and no scalar to an array.
// A Variant is a value: copying copies arrays element by element.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

enum class TVarType : uint8_t {
  varEmpty,
  varNull,
  varSmallint,
  varInteger,
  varInt64,
  varDouble,
  varCurrency,
  varDate,
  varBoolean,
  varString,
  varArray,
};
using enum TVarType;

// Base of the variant failures; what() is the whole message.
class EVariantError : public std::runtime_error {
 public:
  explicit EVariantError(const std::string& message) : std::runtime_error(message) {}
};
// "Could not convert variant of type (%s) into type (%s)".
class EVariantTypeCastError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
// "Arithmetic overflow converting variant of type (%s) into type (%s)".
class EVariantOverflowError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
// "Variant or safe array index out of bounds".
class EVariantBadIndexError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

class Variant {
 public:
  // Empty.
  Variant() = default;
  Variant(int16_t v) : type_(varSmallint), int_(v) {}
  Variant(int32_t v) : type_(varInteger), int_(v) {}
  Variant(int64_t v) : type_(varInt64), int_(v) {}
  Variant(double v) : type_(varDouble), float_(v) {}
  Variant(Currency v) : type_(varCurrency), int_(v.Value) {}
  Variant(bool v) : type_(varBoolean), int_(v ? 1 : 0) {}
  Variant(std::string v) : type_(varString), text_(std::move(v)) {}
  Variant(std::string_view v) : type_(varString), text_(v) {}
  Variant(const char* v) : type_(varString), text_(v) {}
  // Any other integral type goes to the smallest kind of Integer / Int64 that holds it.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, int16_t> && !std::same_as<T, int32_t> &&
             !std::same_as<T, int64_t>)
  Variant(T v) : Variant(Widen(v)) {}

  static Variant Null() { return Variant(varNull); }
  static Variant FromDate(TDateTime v) {
    Variant r(varDate);
    r.float_ = v;
    return r;
  }
  // An array holding the given values in order.
  static Variant ArrayOf(std::vector<Variant> items);
  static Variant ArrayOf(std::initializer_list<Variant> items) {
    return ArrayOf(std::vector<Variant>(items));
  }

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  // Null or Empty: the "no value" test of the data-access code.
  bool IsNullOrEmpty() const { return type_ == varNull || type_ == varEmpty; }
  bool IsArray() const { return type_ == varArray; }

  // The conversions described at the top. The texts' format settings are explicit.
  int16_t AsSmallint(const TFormatSettings& fs = DefaultFormatSettings()) const;
  int32_t AsInteger(const TFormatSettings& fs = DefaultFormatSettings()) const;
  int64_t AsInt64(const TFormatSettings& fs = DefaultFormatSettings()) const;
  double AsDouble(const TFormatSettings& fs = DefaultFormatSettings()) const;
  Currency AsCurrency(const TFormatSettings& fs = DefaultFormatSettings()) const;
  TDateTime AsDateTime(const TFormatSettings& fs = DefaultFormatSettings()) const;
  bool AsBoolean(const TFormatSettings& fs = DefaultFormatSettings()) const;
  std::string AsString(const TFormatSettings& fs = DefaultFormatSettings()) const;
  // The value converted to another kind (varEmpty and varNull give those values, varArray
  // only from an array); the errors as above.
  Variant AsType(TVarType target, const TFormatSettings& fs = DefaultFormatSettings()) const;

  // Array access: element count (0 for a scalar), element i (EVariantBadIndexError outside
  // 0..count-1 or on a scalar), and the elements as a list.
  int ArrayCount() const { return type_ == varArray ? static_cast<int>(items_.size()) : 0; }
  const Variant& operator[](int i) const;
  Variant& operator[](int i);
  const std::vector<Variant>& Items() const { return items_; }

  // Exact equality of kind and value (arrays element by element); used by tests and by code
  // that compares stored parameter values. Mixed kinds compare unequal.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  explicit Variant(TVarType t) : type_(t) {}
  template <typename T>
  static Variant Widen(T v) {
    if constexpr (std::is_signed_v<T> && sizeof(T) < 4) return Variant(static_cast<int32_t>(v));
    else if constexpr (!std::is_signed_v<T> && sizeof(T) < 4) return Variant(static_cast<int32_t>(v));
    else return Variant(static_cast<int64_t>(v));
  }
  [[noreturn]] void CastError(TVarType target) const;
  [[noreturn]] void OverflowError(TVarType target) const;
  int64_t IntegerIn(int64_t lo, int64_t hi, TVarType target, const TFormatSettings& fs) const;

  TVarType type_ = varEmpty;
  int64_t int_ = 0;       // SmallInt, Integer, Int64, Boolean (0/1), Currency (ten-thousandths)
  double float_ = 0;      // Double, Date
  std::string text_;      // String
  std::vector<Variant> items_;  // Array
};

// The runtime's name of a kind: "Empty", "Null", "Smallint", "Integer", "Int64", "Double",
// "Currency", "Date", "Boolean", "String", "Array".
const char* VarTypeAsText(TVarType t);
// Text of a value; Null and Empty give '' (no error).
std::string VarToStr(const Variant& v, const TFormatSettings& fs = DefaultFormatSettings());

}  // namespace tb
