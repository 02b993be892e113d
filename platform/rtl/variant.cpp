/*
 * Converts a tagged value between its types. The tag type_ decides which field counts: int_ holds
 * integers, Booleans and raw Currency ten-thousandths, float_ holds doubles and dates, text_
 * strings and items_ arrays. Each As method switches on the tag, and AsType picks the method for a
 * target and wraps its result in a new Variant. A value with no conversion ends in CastError and
 * one out of range in OverflowError; both always throw, so code after them is not reached.
 */
#include "platform/rtl/variant.h"

#include <cmath>

#include "platform/rtl/datefmt.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Indexed directly by the TVarType value, so the order here must follow the enumerators.
constexpr const char* kTypeNames[] = {"Empty",    "Null", "Smallint", "Integer", "Int64", "Double",
                                      "Currency", "Date", "Boolean",  "String",  "Array"};

// Currency ten-thousandths to whole units, halves to even.
int64_t RoundCurrencyUnits(int64_t raw) {
  // Division truncates toward zero and r keeps the sign of raw, so the correction moves away from
  // zero. 25000 gives q = 2 with an exact half and stays 2; 35000 gives 3 and becomes 4; -15000
  // gives -1 and becomes -2.
  int64_t q = raw / Currency::Scale;
  int64_t r = raw % Currency::Scale;
  int64_t twice = 2 * (r < 0 ? -r : r);
  if (twice > Currency::Scale || (twice == Currency::Scale && (q % 2) != 0)) q += raw < 0 ? -1 : 1;
  return q;
}

}  // namespace

const char* VarTypeAsText(TVarType t) { return kTypeNames[static_cast<int>(t)]; }

Variant Variant::ArrayOf(std::vector<Variant> items) {
  Variant r(varArray);
  // The vector arrives by value and is moved on, so the elements are not copied a second time.
  r.items_ = std::move(items);
  return r;
}

void Variant::CastError(TVarType target) const {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") +
                              VarTypeAsText(type_) + ") into type (" + VarTypeAsText(target) +
                              ")");
}

void Variant::OverflowError(TVarType target) const {
  throw EVariantOverflowError(std::string("Arithmetic overflow converting variant of type (") +
                              VarTypeAsText(type_) + ") into type (" + VarTypeAsText(target) +
                              ")");
}

// Shared by the three integer conversions. Most cases only set v and leave the range test to the
// end; target serves just to name the type in an error.
int64_t Variant::IntegerIn(int64_t lo, int64_t hi, TVarType target,
                           const TFormatSettings& fs) const {
  int64_t v = 0;
  switch (type_) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varInt64:
      v = int_;
      break;
    case varBoolean:
      // True counts as -1 in every numeric conversion here, not as 1.
      v = int_ != 0 ? -1 : 0;
      break;
    case varCurrency:
      v = RoundCurrencyUnits(int_);
      break;
    case varDouble:
    case varDate:
      if (!TryRoundToInt64(static_cast<Extended>(float_), v)) OverflowError(target);
      break;
    case varString: {
      Extended x = 0;
      // The order matters: integer text, including hex such as "$FF", is read directly, then text
      // that needs rounding, and the words True and False come last.
      if (TryStrToInt64(text_, v)) break;
      if (TryStrToFloat(text_, x, fs)) {
        if (!TryRoundToInt64(x, v)) OverflowError(target);
        break;
      }
      if (SameText(Trim(text_), "True")) { v = -1; break; }
      if (SameText(Trim(text_), "False")) { v = 0; break; }
      CastError(target);
    }
    case varNull:
    case varArray:
      CastError(target);
  }
  // A stored Integer of 40000 fails here for Smallint, whose upper limit is 32767.
  if (v < lo || v > hi) OverflowError(target);
  return v;
}

int16_t Variant::AsSmallint(const TFormatSettings& fs) const {
  // The cast loses nothing, because IntegerIn has already held the value to these bounds.
  return static_cast<int16_t>(IntegerIn(INT16_MIN, INT16_MAX, varSmallint, fs));
}

int32_t Variant::AsInteger(const TFormatSettings& fs) const {
  return static_cast<int32_t>(IntegerIn(INT32_MIN, INT32_MAX, varInteger, fs));
}

int64_t Variant::AsInt64(const TFormatSettings& fs) const {
  return IntegerIn(INT64_MIN, INT64_MAX, varInt64, fs);
}

double Variant::AsDouble(const TFormatSettings& fs) const {
  switch (type_) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varInt64:
      return static_cast<double>(int_);
    case varBoolean:
      return int_ != 0 ? -1 : 0;
    case varCurrency:
      return Currency::FromRaw(int_).ToDouble();
    case varDouble:
    case varDate:
      return float_;
    case varString: {
      double d = 0;
      if (TryStrToFloat(text_, d, fs)) return d;
      if (SameText(Trim(text_), "True")) return -1;
      if (SameText(Trim(text_), "False")) return 0;
      CastError(varDouble);
    }
    case varNull:
    case varArray:
      break;
  }
  CastError(varDouble);
}

Currency Variant::AsCurrency(const TFormatSettings& fs) const {
  // An EMathError raised while building the Currency is reported as a variant overflow naming both
  // types. The final CastError stands outside the try, so its exception does not pass through this
  // handler.
  try {
    switch (type_) {
      case varEmpty:
        return Currency{};
      case varSmallint:
      case varInteger:
      case varInt64:
        return Currency::FromInt(int_);
      case varBoolean:
        return Currency::FromInt(int_ != 0 ? -1 : 0);
      case varCurrency:
        return Currency::FromRaw(int_);
      case varDouble:
      case varDate:
        return Currency::FromExtended(float_);
      case varString: {
        Currency c;
        if (TryStrToCurr(text_, c, fs)) return c;
        if (SameText(Trim(text_), "True")) return Currency::FromInt(-1);
        if (SameText(Trim(text_), "False")) return Currency{};
        // Leaves the switch for the CastError at the end, as Null and arrays do.
        break;
      }
      case varNull:
      case varArray:
        break;
    }
  } catch (const EMathError&) {
    OverflowError(varCurrency);
  }
  CastError(varCurrency);
}

TDateTime Variant::AsDateTime(const TFormatSettings& fs) const {
  switch (type_) {
    case varString: {
      TDateTime d = 0;
      // Date and time text is tried first, then a plain number taken as the date value itself. The
      // words True and False are not accepted here, unlike in AsDouble.
      if (TryStrToDateTime(text_, d, fs)) return d;
      double x = 0;
      if (TryStrToFloat(text_, x, fs)) return x;
      CastError(varDate);
    }
    case varNull:
    case varArray:
      // Handled here rather than through AsDouble so that the error names Date as the target.
      CastError(varDate);
    default:
      return AsDouble(fs);
  }
}

bool Variant::AsBoolean(const TFormatSettings& fs) const {
  switch (type_) {
    case varEmpty:
      return false;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varBoolean:
    case varCurrency:
      // Tests the stored integer without scaling, so a Currency of 0.0001 (raw 1) is already true.
      return int_ != 0;
    case varDouble:
    case varDate:
      return float_ != 0;
    case varString: {
      std::string t = Trim(text_);
      if (SameText(t, "True")) return true;
      if (SameText(t, "False")) return false;
      double d = 0;
      // Any other text must read as a number, and non-zero means true: "0.5" gives true, "0"
      // false.
      if (TryStrToFloat(t, d, fs)) return d != 0;
      CastError(varBoolean);
    }
    case varNull:
    case varArray:
      break;
  }
  CastError(varBoolean);
}

std::string Variant::AsString(const TFormatSettings& fs) const {
  switch (type_) {
    case varEmpty:
      return std::string();
    case varSmallint:
    case varInteger:
    case varInt64:
      return IntToStr(int_);
    case varBoolean:
      return int_ != 0 ? "True" : "False";
    case varCurrency:
      return CurrToStr(Currency::FromRaw(int_), fs);
    case varDouble:
      return FloatToStr(float_, fs);
    case varDate:
      // A moment of day 0 is a time of day alone.
      if (std::trunc(float_) == 0 && float_ != 0) return TimeToStr(float_, fs);
      // Exactly 0 and values at least one day from it arrive here; 0.5 and -0.25 both truncate to
      // 0 and were written as times above.
      return DateTimeToStr(float_, fs);
    case varString:
      return text_;
    case varNull:
    case varArray:
      break;
  }
  CastError(varString);
}

Variant Variant::AsType(TVarType target, const TFormatSettings& fs) const {
  // Returns a copy without converting. This is the one way an array or Null passes through as
  // itself; any other value fails for the Array target.
  if (target == type_) return *this;
  switch (target) {
    case varEmpty:
      // Targets Empty and Null drop the value, whatever it was, without an error.
      return Variant();
    case varNull:
      return Null();
    case varSmallint:
      return Variant(AsSmallint(fs));
    case varInteger:
      return Variant(AsInteger(fs));
    case varInt64:
      return Variant(AsInt64(fs));
    case varDouble:
      return Variant(AsDouble(fs));
    case varCurrency:
      return Variant(AsCurrency(fs));
    case varDate:
      return FromDate(AsDateTime(fs));
    case varBoolean:
      return Variant(AsBoolean(fs));
    case varString:
      return Variant(AsString(fs));
    case varArray:
      break;
  }
  CastError(target);
}

const Variant& Variant::operator[](int i) const {
  // The negative test has to come before the cast to size_t, which would turn -1 into a huge
  // index.
  if (type_ != varArray || i < 0 || i >= ArrayCount())
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
  return items_[static_cast<size_t>(i)];
}

Variant& Variant::operator[](int i) {
  if (type_ != varArray || i < 0 || i >= ArrayCount())
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
  // The caller gets the element itself, so assigning through the reference changes this array.
  return items_[static_cast<size_t>(i)];
}

bool operator==(const Variant& a, const Variant& b) {
  // No conversion takes place: an Integer 1 and a Double 1.0 are unequal.
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case varDouble:
    case varDate:
      return a.float_ == b.float_;
    case varString:
      return a.text_ == b.text_;
    case varArray:
      // Compares lengths and then element by element through this same operator, so nested arrays
      // work too.
      return a.items_ == b.items_;
    default:
      return a.int_ == b.int_;
  }
}

std::string VarToStr(const Variant& v, const TFormatSettings& fs) {
  // Null gives "" here, whereas AsString would throw for it.
  if (v.IsNullOrEmpty()) return std::string();
  return v.AsString(fs);
}

}  // namespace tb
