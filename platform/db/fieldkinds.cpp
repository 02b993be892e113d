/*
 * Converts typed values to and from the raw bytes of a dataset record, one class per storage
 * format, and picks the class for a field type. Readers fetch the stored form with GetData, whose
 * false result stands for null, and then convert it. Writers convert and range-check first, and
 * most setters of a class funnel into one method that calls SetData. BLOB fields go through
 * streams made by the dataset instead, so they need an attached, open dataset. Texts depend on the
 * field's FormatSettings and on the formats, limits and flags held in the field, while DataType
 * steers the date-time and BLOB branches.
 */
#include "platform/db/fieldkinds.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/db/dataset.h"
#include "platform/os/cp1252.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Callers use this as a guard with no return after it. ParseInteger, for one, would go on to
// return 0 if this came back, so it has to throw.
[[noreturn]] void InvalidValue(const char* kind, const std::string& text, const TField& f) {
  throw EDatabaseError("'" + text + "' is not a valid " + kind + " value for field '" +
                       f.DisplayName() + "'");
}

// Takes the value and limits as finished text, so integer and floating-point fields can share one
// message while each formats its own numbers.
[[noreturn]] void RangeError(const std::string& value, const TField& f, const std::string& lo,
                             const std::string& hi) {
  throw EDatabaseError(value + " is not a valid value for field '" + f.DisplayName() +
                       "'. The allowed range is " + lo + " to " + hi);
}

// Single route from fractional values to whole numbers: double and Currency both widen to Extended
// on the way in. A value that can't be represented in 64 bits becomes a database error naming the
// field, not a wrapped number.
int64_t RoundToInt64(const TField& f, Extended x) {
  int64_t v = 0;
  if (!TryRoundToInt64(x, v)) throw EDatabaseError("Invalid value for field '" + f.DisplayName() + "'");
  return v;
}

// Text with a numeric field's format: DisplayFormat for display text, EditFormat for edit text
// (DisplayFormat when there is none).
const std::string& NumberFormat(const TNumericField& f, bool displayText) {
  // The condition groups as (displayText || no EditFormat). The result refers to the string inside
  // the field, so it must not be kept across a change of the format.
  return displayText || f.EditFormat().empty() ? f.DisplayFormat() : f.EditFormat();
}

// Empty (or blank) text clears a field; True when it did.
bool ClearedByEmptyText(TField& f, const std::string& text) {
  // Text made up of blanks counts as empty. A true result means the work is finished, so the
  // caller must not go on to parse the text.
  if (!Trim(text).empty()) return false;
  f.Clear();
  return true;
}

// Null / Empty clear the field and text goes through SetAsString; True when handled, False
// when the caller converts the value to its own kind.
bool SetNullOrText(TField& f, const Variant& v) {
  // Text takes the field's own virtual SetAsString, so it is parsed and reported exactly like
  // typed input. In a number field a variant holding "" therefore ends up clearing the field, just
  // as Null does.
  if (v.IsNullOrEmpty()) f.Clear();
  else if (v.VarType() == varString) f.SetAsString(v.AsString());
  else return false;
  return true;
}

// Blanks around the number are ignored for parsing, but the error quotes the text as it was given:
// " 42 " yields 42, while "12x" raises "'12x' is not a valid integer value for field ...".
int64_t ParseInteger(const TField& f, const std::string& text) {
  int64_t v = 0;
  if (!TryStrToInt64(Trim(text), v)) InvalidValue("integer", text, f);
  return v;
}

}  // namespace

// ---------------------------------------------------------------- strings

TStringField::TStringField(TComponent* owner) : TField(owner) {
  // Virtual calls made while this constructor runs resolve to TStringField, so derived size rules
  // such as TGuidField's exact 38 don't apply to the 20 set here. Derived classes that need
  // another size set it in their own constructor.
  SetDataType(ftString);
  SetSize(20);
}

void TStringField::CheckTypeSize(int value) const {
  if (value < 0 || value > 8192) DatabaseError(SInvalidFieldSize, DataSet());
}

std::string TStringField::AsString() const {
  // One byte more than Size, for the terminating zero. This must agree with DataSize, since
  // GetData fills the buffer without being told its length.
  const size_t n = static_cast<size_t>(Size()) + 1;
  char small[256];
  std::string big;
  char* buf = small;
  // Sizes up to 255 (256 bytes with the terminator) use the stack buffer; from 256 on the text is
  // read into a heap string. This keeps the common short read free of an extra allocation.
  if (n > sizeof small) {
    big.resize(n);
    buf = big.data();
  }
  if (!GetData(buf)) return std::string();
  // The search for the zero stops after Size bytes, so a stored text that fills the whole field
  // without a terminator is still read within the buffer.
  return std::string(buf, strnlen(buf, n - 1));
}

void TStringField::SetAsString(const std::string& value) {
  const size_t size = static_cast<size_t>(Size());
  // Starts as all zeros, so the copy needs no explicit terminator and leaves no stale bytes behind
  // it. With Size 5, "abcdefg" is stored as "abcde" plus a zero. Empty text is written as zeros
  // here and is not turned into a Clear, unlike in the number fields.
  std::string buf(size + 1, '\0');
  std::memcpy(buf.data(), value.data(), std::min(value.size(), size));
  SetData(buf.data());
}

// This and the conversions below go through the virtual AsString and SetAsString, not the record
// buffer. That lets TWideStringField inherit them although its stored characters are two bytes
// wide.
int32_t TStringField::AsInteger() const { return StrToInt(AsString()); }
void TStringField::SetAsInteger(int32_t value) { SetAsString(IntToStr(value)); }
int64_t TStringField::AsLargeInt() const { return StrToInt64(AsString()); }
void TStringField::SetAsLargeInt(int64_t value) { SetAsString(IntToStr(value)); }
double TStringField::AsFloat() const {
  return static_cast<double>(StrToFloat(AsString(), FormatSettings()));
}
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value, FormatSettings())); }
Currency TStringField::AsCurrency() const { return StrToCurr(AsString(), FormatSettings()); }
void TStringField::SetAsCurrency(Currency value) {
  SetAsString(CurrToStr(value, FormatSettings()));
}
TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString(), FormatSettings()); }
void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateTimeToStr(value, FormatSettings()));
}

bool TStringField::AsBoolean() const {
  std::string s = AsString();
  // Looks at the first character alone, without trimming: "yes" and "Tuesday" are true, while "1"
  // and " T" are false.
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

Variant TStringField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TStringField::SetAsVariant(const Variant& value) {
  // Null has to be caught before the conversion to text, because SetAsString stores a value even
  // for empty text.
  if (value.IsNullOrEmpty()) Clear();
  else SetAsString(value.AsString(FormatSettings()));
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  SetSize(38);
}

void TGuidField::CheckTypeSize(int value) const {
  if (value != 38) DatabaseError(SInvalidFieldSize, DataSet());
}

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftWideString);
}

std::u16string TWideStringField::AsWideString() const {
  // Counts UTF-16 units, not bytes: Size 20 gives 21 units, the 42 bytes that DataSize reports.
  const size_t n = static_cast<size_t>(Size()) + 1;
  std::u16string buf(n, u'\0');
  if (!GetData(buf.data())) return std::u16string();
  // Stops at the first zero unit or after Size units, whichever comes first, so the last unit of
  // the buffer is treated as terminator whatever it holds.
  size_t len = 0;
  while (len + 1 < n && buf[len] != u'\0') ++len;
  buf.resize(len);
  return buf;
}

void TWideStringField::SetAsWideString(const std::u16string& value) {
  const size_t size = static_cast<size_t>(Size());
  std::u16string buf(size + 1, u'\0');
  // Cuts by UTF-16 units, so Size limits units and not bytes. The zero-filled buffer supplies the
  // terminator.
  std::copy_n(value.begin(), std::min(value.size(), size), buf.begin());
  SetData(buf.data());
}

std::string TWideStringField::AsString() const { return Utf16ToCp1252(AsWideString()); }
void TWideStringField::SetAsString(const std::string& value) {
  SetAsWideString(Cp1252ToUtf16(value));
}

// ---------------------------------------------------------------- numbers

TNumericField::TNumericField(TComponent* owner) : TField(owner) { SetAlignment(taRightJustify); }

void TNumericField::SetDisplayFormat(const std::string& value) {
  displayFormat_ = value;
  // Controls already showing the old format have to be told to redraw; with no open dataset there
  // is nothing on show. SetEditFormat sends no such event.
  if (DataSet() != nullptr && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange);
}

void TNumericField::SetEditFormat(const std::string& value) { editFormat_ = value; }

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) { SetDataType(ftInteger); }

bool TIntegerField::ReadInt(int32_t& value) const { return GetData(&value); }
void TIntegerField::WriteInt(int32_t value) { SetData(&value); }

// The limits come in as parameters because two layers use this: the field's own limits in
// SetAsLargeInt, and the storage width in the WriteInt of the narrower classes.
void TIntegerField::CheckRange(int64_t value, int64_t lo, int64_t hi) const {
  if (value < lo || value > hi) RangeError(IntToStr(value), *this, IntToStr(lo), IntToStr(hi));
}

int32_t TIntegerField::AsInteger() const {
  int32_t v = 0;
  // Null reads as 0 here. Code that must tell null from a stored 0 has to use IsNull, AsVariant or
  // AsString.
  return ReadInt(v) ? v : 0;
}

// Widened to 64 bits so that every integer setter passes the one range check in SetAsLargeInt.
void TIntegerField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

void TIntegerField::SetAsLargeInt(int64_t value) {
  // As soon as either limit is nonzero, both apply: minimum -10 with the maximum left at 0 accepts
  // -10 to 0. With both at 0 the full 32-bit range is the limit. Either way the value fits 32 bits
  // before the cast below.
  if (minValue_ != 0 || maxValue_ != 0) CheckRange(value, minValue_, maxValue_);
  else CheckRange(value, INT32_MIN, INT32_MAX);
  WriteInt(static_cast<int32_t>(value));
}

void TIntegerField::SetAsFloat(double value) { SetAsLargeInt(RoundToInt64(*this, value)); }

Currency TIntegerField::AsCurrency() const { return Currency::FromInt(AsInteger()); }

void TIntegerField::SetAsCurrency(Currency value) {
  SetAsLargeInt(RoundToInt64(*this, value.ToExtended()));
}

std::string TIntegerField::AsString() const {
  int32_t v = 0;
  return ReadInt(v) ? IntToStr(v) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
  // The order matters: empty text must clear the field before ParseInteger sees it, as the parser
  // would have no number to return.
  if (!ClearedByEmptyText(*this, value)) SetAsLargeInt(ParseInteger(*this, value));
}

Variant TIntegerField::AsVariant() const {
  int32_t v = 0;
  return ReadInt(v) ? Variant(v) : Variant::Null();
}

void TIntegerField::SetAsVariant(const Variant& value) {
  if (!SetNullOrText(*this, value)) SetAsLargeInt(value.AsInt64(FormatSettings()));
}

std::string TIntegerField::GetTextOf(bool displayText) const {
  int32_t v = 0;
  // Null is answered before any format is applied, so an empty field shows as blank and not as a
  // formatted 0.
  if (!ReadInt(v)) return std::string();
  const std::string& fmt = NumberFormat(*this, displayText);
  return fmt.empty() ? IntToStr(v) : FormatFloat(fmt, v, FormatSettings());
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
}

// Reads into a variable of the stored width and then widens it. Handing the caller's 32-bit
// variable to GetData would leave half of it unset, as the record holds two bytes.
bool TSmallintField::ReadInt(int32_t& value) const {
  int16_t v = 0;
  if (!GetData(&v)) return false;
  value = v;
  return true;
}

void TSmallintField::WriteInt(int32_t value) {
  // Second check, after the one in SetAsLargeInt. With no limits set, 70000 passes the 32-bit
  // check there and is refused here with the range -32768 to 32767, before the cast could wrap it.
  CheckRange(value, INT16_MIN, INT16_MAX);
  int16_t v = static_cast<int16_t>(value);
  SetData(&v);
}

Variant TSmallintField::AsVariant() const {
  int32_t v = 0;
  // Narrowed again so that the variant carries the 16-bit type of the field.
  return ReadInt(v) ? Variant(static_cast<int16_t>(v)) : Variant::Null();
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftWord); }

bool TWordField::ReadInt(int32_t& value) const {
  uint16_t v = 0;
  if (!GetData(&v)) return false;
  // Widening from an unsigned type keeps the upper half positive: a stored 40000 reads as 40000,
  // not as -25536.
  value = v;
  return true;
}

void TWordField::WriteInt(int32_t value) {
  // Refuses negatives as well as values above 65535, even when the field's own limits let them
  // through.
  CheckRange(value, 0, UINT16_MAX);
  uint16_t v = static_cast<uint16_t>(value);
  SetData(&v);
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftLargeint);
}

int64_t TLargeintField::AsLargeInt() const {
  int64_t v = 0;
  return GetData(&v) ? v : 0;
}

void TLargeintField::SetAsLargeInt(int64_t value) { SetData(&value); }

int32_t TLargeintField::AsInteger() const {
  int64_t v = AsLargeInt();
  // Refuses instead of cutting: 3000000000 is a valid stored value but has no 32-bit form, so
  // callers that may meet such values should use AsLargeInt.
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(v);
}

void TLargeintField::SetAsFloat(double value) { SetAsLargeInt(RoundToInt64(*this, value)); }

Currency TLargeintField::AsCurrency() const { return Currency::FromInt(AsLargeInt()); }

void TLargeintField::SetAsCurrency(Currency value) {
  SetAsLargeInt(RoundToInt64(*this, value.ToExtended()));
}

std::string TLargeintField::AsString() const {
  int64_t v = 0;
  return GetData(&v) ? IntToStr(v) : std::string();
}

void TLargeintField::SetAsString(const std::string& value) {
  if (!ClearedByEmptyText(*this, value)) SetAsLargeInt(ParseInteger(*this, value));
}

Variant TLargeintField::AsVariant() const {
  int64_t v = 0;
  return GetData(&v) ? Variant(v) : Variant::Null();
}

void TLargeintField::SetAsVariant(const Variant& value) {
  if (!SetNullOrText(*this, value)) SetAsLargeInt(value.AsInt64(FormatSettings()));
}

std::string TLargeintField::GetTextOf(bool displayText) const {
  int64_t v = 0;
  if (!GetData(&v)) return std::string();
  const std::string& fmt = NumberFormat(*this, displayText);
  return fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<Extended>(v), FormatSettings());
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { SetDataType(ftFloat); }

double TFloatField::AsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double value) {
  // The limits are off while both are 0; once one is nonzero both are enforced, ends included.
  // Setters for text, integers, Currency and Boolean arrive here too, so they obey the same
  // limits.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
    const TFormatSettings& fs = FormatSettings();
    RangeError(FloatToStr(value, fs), *this, FloatToStr(minValue_, fs), FloatToStr(maxValue_, fs));
  }
  SetData(&value);
}

int32_t TFloatField::AsInteger() const {
  // Two kinds of failure are possible: 1e30 doesn't fit 64 bits and raises a database error from
  // RoundToInt64, while 3e9 gets through the rounding and raises EIntOverflow below.
  int64_t v = RoundToInt64(*this, AsFloat());
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(v);
}

int64_t TFloatField::AsLargeInt() const { return RoundToInt64(*this, AsFloat()); }

Currency TFloatField::AsCurrency() const { return FloatToCurr(AsFloat()); }

std::string TFloatField::AsString() const {
  double v = 0;
  return GetData(&v) ? FloatToStr(v, FormatSettings()) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
  if (ClearedByEmptyText(*this, value)) return;
  double v = 0;
  // Parsed with the field's FormatSettings, so the accepted decimal separator is the one AsString
  // writes. The error quotes the untrimmed text.
  if (!TryStrToFloat(Trim(value), v, FormatSettings())) InvalidValue("floating point", value, *this);
  SetAsFloat(v);
}

Variant TFloatField::AsVariant() const {
  double v = 0;
  if (!GetData(&v)) return Variant::Null();
  // A money field hands out a Currency variant although it stores a double, so arithmetic on the
  // variant works with four fixed decimals.
  if (currency_) return Variant(FloatToCurr(v));
  return Variant(v);
}

void TFloatField::SetAsVariant(const Variant& value) {
  if (!SetNullOrText(*this, value)) SetAsFloat(value.AsDouble(FormatSettings()));
}

std::string TFloatField::GetTextOf(bool displayText) const {
  double v = 0;
  if (!GetData(&v)) return std::string();
  const TFormatSettings& fs = FormatSettings();
  const std::string& fmt = NumberFormat(*this, displayText);
  // An explicit format wins over the money form. Without one, display text uses ffCurrency, and
  // edit text uses ffFixed to leave out the currency symbol: with two decimals and a point as
  // separator, 1234.5 is edited as 1234.50.
  if (!fmt.empty()) return FormatFloat(fmt, v, fs);
  if (currency_)
    return FloatToStrF(v, displayText ? ffCurrency : ffFixed, precision_, fs.CurrencyDecimals, fs);
  return FloatToStrF(v, ffGeneral, precision_, 0, fs);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  // The flag, not the data type, is what switches AsVariant and GetTextOf to their money forms.
  SetCurrency(true);
}

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  // Four decimals match what Currency can hold, and nearly all accessors of this class pass
  // through Currency.
  SetSize(4);
}

void TBCDField::CheckTypeSize(int value) const {
  if (value < 0 || value > 32) DatabaseError(SInvalidFieldSize, DataSet());
}

// Hands over the stored decimal directly, unlike the other readers, which go through Currency.
// Digits beyond Currency's four decimals or its range can be had here.
TBcd TBCDField::AsBCD() const {
  TBcd b;
  if (!GetData(&b)) return TBcd{};
  return b;
}

void TBCDField::SetAsBCD(const TBcd& value) { SetData(&value); }

Currency TBCDField::AsCurrency() const {
  TBcd b;
  if (!GetData(&b)) return Currency{};
  Currency c;
  // A stored decimal may lie outside what Currency can represent. That raises an error here, and
  // so also in the text, integer, float and variant readers built on this method.
  if (!BCDToCurr(b, c)) throw EDatabaseError("Invalid value for field '" + DisplayName() + "'");
  return c;
}

void TBCDField::SetAsCurrency(Currency value) {
  TBcd b;
  // The number of decimals can't exceed the total number of digits, hence the smaller of the two:
  // Size 2 with precision 32 gives 2 decimals, and Size 4 with precision 3 gives 3.
  if (!CurrToBCD(value, b, precision_, std::min(Size(), precision_)))
    throw EDatabaseError("Invalid value for field '" + DisplayName() + "'");
  SetData(&b);
}

int32_t TBCDField::AsInteger() const {
  int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(v);
}

int64_t TBCDField::AsLargeInt() const { return RoundToInt64(*this, AsCurrency().ToExtended()); }

std::string TBCDField::AsString() const {
  TBcd b;
  // This read serves as the null test, since AsCurrency returns a plain default for null; the
  // value itself is then fetched again through AsCurrency.
  if (!GetData(&b)) return std::string();
  return CurrToStr(AsCurrency(), FormatSettings());
}

void TBCDField::SetAsString(const std::string& value) {
  if (ClearedByEmptyText(*this, value)) return;
  Currency c;
  if (!TryStrToCurr(Trim(value), c, FormatSettings())) InvalidValue("floating point", value, *this);
  SetAsCurrency(c);
}

Variant TBCDField::AsVariant() const {
  TBcd b;
  if (!GetData(&b)) return Variant::Null();
  return Variant(AsCurrency());
}

void TBCDField::SetAsVariant(const Variant& value) {
  if (!SetNullOrText(*this, value)) SetAsCurrency(value.AsCurrency(FormatSettings()));
}

std::string TBCDField::GetTextOf(bool displayText) const {
  TBcd b;
  if (!GetData(&b)) return std::string();
  Currency c = AsCurrency();
  const TFormatSettings& fs = FormatSettings();
  const std::string& fmt = NumberFormat(*this, displayText);
  if (!fmt.empty()) return FormatFloat(fmt, c.ToExtended(), fs);
  if (currency_) return CurrToStrF(c, displayText ? ffCurrency : ffFixed, fs.CurrencyDecimals, fs);
  return CurrToStr(c, fs);
}

// ---------------------------------------------------------------- Boolean

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

void TBooleanField::SetDisplayValues(const std::string& value) {
  displayValues_ = value;
  if (value.empty()) {
    trueText_ = "True";
    falseText_ = "False";
  } else {
    size_t p = value.find(';');
    // The first semicolon splits the pair: "yes;no" has it at index 3 and gives "yes" and "no".
    // Without one, the whole string is the true text and the false text is empty.
    trueText_ = value.substr(0, p);
    falseText_ = p == std::string::npos ? std::string() : value.substr(p + 1);
  }
  if (DataSet() != nullptr && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange);
}

bool TBooleanField::AsBoolean() const {
  // The stored form is a 16-bit integer in which any nonzero value counts as true; SetAsBoolean
  // writes 1.
  int16_t v = 0;
  return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  int16_t v = value ? 1 : 0;
  SetData(&v);
}

std::string TBooleanField::AsString() const {
  int16_t v = 0;
  if (!GetData(&v)) return std::string();
  return v != 0 ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  auto isPrefixOf = [&](const std::string& full) {
    // The length test comes first so that longer input such as "Truest" can't match. Empty input
    // would be a prefix of everything, which is why it is handled above.
    return value.size() <= full.size() && SameText(value, full.substr(0, value.size()));
  };
  // The false text is tried first, so input that begins both texts selects false: with "on;off",
  // "o" means false and "on" means true. An empty false text matches nothing, as the input has at
  // least one character here.
  if (isPrefixOf(falseText_)) SetAsBoolean(false);
  else if (isPrefixOf(trueText_)) SetAsBoolean(true);
  else throw EDatabaseError("'" + value + "' is not a valid boolean value for field '" +
                            DisplayName() + "'");
}

Variant TBooleanField::AsVariant() const {
  int16_t v = 0;
  if (!GetData(&v)) return Variant::Null();
  return Variant(v != 0);
}

void TBooleanField::SetAsVariant(const Variant& value) {
  if (!SetNullOrText(*this, value)) SetAsBoolean(value.AsBoolean());
}

// ---------------------------------------------------------------- dates and times

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { SetDataType(ftDateTime); }

void TDateTimeField::SetDisplayFormat(const std::string& value) {
  displayFormat_ = value;
  if (DataSet() != nullptr && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange);
}

TDateTime TDateTimeField::AsDateTime() const {
  // The stored form depends on the data type: a 32-bit day number for dates, 32-bit milliseconds
  // since midnight for times, and a double counting milliseconds for everything else.
  // SetAsDateTime must keep to the same three layouts, and DataSize in each class to their widths.
  switch (DataType()) {
    case ftDate: {
      int32_t day = 0;
      if (!GetData(&day)) return 0;
      return TimeStampToDateTime(TTimeStamp{0, day});
    }
    case ftTime: {
      int32_t ms = 0;
      if (!GetData(&ms)) return 0;
      // DateDelta is the day number that converts to day 0 of TDateTime, so the result is just the
      // fraction of a day: 21600000 ms reads as 0.25, or 6:00.
      return TimeStampToDateTime(TTimeStamp{ms, DateDelta});
    }
    default: {
      double ms = 0;
      if (!GetData(&ms)) return 0;
      return TimeStampToDateTime(MSecsToTimeStamp(static_cast<int64_t>(ms)));
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  // Splits the value into day and milliseconds once; a date field then stores the day and drops
  // the time, and a time field does the reverse.
  TTimeStamp ts = DateTimeToTimeStamp(value);
  switch (DataType()) {
    case ftDate:
      SetData(&ts.Date);
      break;
    case ftTime:
      SetData(&ts.Time);
      break;
    default: {
      double ms = static_cast<double>(TimeStampToMSecs(ts));
      SetData(&ms);
    }
  }
}

// Uses the edit form, so a DisplayFormat, which may leave out parts of the value, doesn't affect
// the text that code reads.
std::string TDateTimeField::AsString() const { return IsNull() ? std::string() : GetTextOf(false); }

void TDateTimeField::SetAsString(const std::string& value) {
  if (ClearedByEmptyText(*this, value)) return;
  const TFormatSettings& fs = FormatSettings();
  // Each type expects the text that GetTextOf(false) gives for it, so edited text can be written
  // back: a date alone, a time alone, or both.
  switch (DataType()) {
    case ftDate: SetAsDateTime(StrToDate(value, fs)); break;
    case ftTime: SetAsDateTime(StrToTime(value, fs)); break;
    default: SetAsDateTime(StrToDateTime(value, fs)); break;
  }
}

Variant TDateTimeField::AsVariant() const {
  // AsDateTime returns 0 for null, which is also a real date-time value, so null has to be
  // recognised first.
  if (IsNull()) return Variant::Null();
  return Variant::FromDate(AsDateTime());
}

void TDateTimeField::SetAsVariant(const Variant& value) {
  if (!SetNullOrText(*this, value)) SetAsDateTime(value.AsDateTime(FormatSettings()));
}

std::string TDateTimeField::GetTextOf(bool displayText) const {
  if (IsNull()) return std::string();
  const TFormatSettings& fs = FormatSettings();
  TDateTime v = AsDateTime();
  // DisplayFormat applies to display text alone. Edit text falls through to the plain forms, which
  // SetAsString can parse.
  if (displayText && !displayFormat_.empty()) return FormatDateTime(displayFormat_, v, fs);
  switch (DataType()) {
    case ftDate: return FormatDateTime(fs.ShortDateFormat, v, fs);
    case ftTime: return FormatDateTime(fs.LongTimeFormat, v, fs);
    default: return DateTimeToStr(v, fs);
  }
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftTime); }
TSQLTimeStampField::TSQLTimeStampField(TComponent* owner) : TDateTimeField(owner) {
  SetDataType(ftTimeStamp);
}

// ---------------------------------------------------------------- bytes

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}

void TBinaryField::CheckTypeSize(int value) const {
  if (value < 1 || value > 8192) DatabaseError(SInvalidFieldSize, DataSet());
}

Variant TBinaryField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsBytes());
}

void TBinaryField::SetAsVariant(const Variant& value) {
  if (value.IsNullOrEmpty()) Clear();
  else SetAsBytes(value.AsString());
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftBytes);
  SetSize(16);
}

std::string TBytesField::AsBytes() const {
  // Returns all Size bytes including padding, so the length originally written is lost: 3 bytes
  // stored in a field of 16 come back as 16. TVarBytesField keeps the length.
  std::string buf(static_cast<size_t>(Size()), '\0');
  if (!GetData(buf.data())) return std::string();
  return buf;
}

void TBytesField::SetAsBytes(std::string_view value) {
  std::string buf(static_cast<size_t>(Size()), '\0');
  std::memcpy(buf.data(), value.data(), std::min(value.size(), buf.size()));
  SetData(buf.data());
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftVarBytes);
  SetSize(16);
}

std::string TVarBytesField::AsBytes() const {
  // The value is preceded by a two-byte length, which DataSize counts as well.
  std::string buf(static_cast<size_t>(Size()) + 2, '\0');
  if (!GetData(buf.data())) return std::string();
  uint16_t len = 0;
  std::memcpy(&len, buf.data(), 2);
  // The length comes from the record, so it is held to Size: a stored 40 in a field of Size 16
  // reads as 16 bytes.
  len = static_cast<uint16_t>(std::min<int>(len, Size()));
  return buf.substr(2, len);
}

void TVarBytesField::SetAsBytes(std::string_view value) {
  std::string buf(static_cast<size_t>(Size()) + 2, '\0');
  // The value is cut before its length is recorded, so prefix and data agree. With Size 16, three
  // bytes make an 18-byte buffer: the length 3, the data at offsets 2 to 4, then zeros.
  uint16_t len = static_cast<uint16_t>(std::min<size_t>(value.size(), static_cast<size_t>(Size())));
  std::memcpy(buf.data(), &len, 2);
  std::memcpy(buf.data() + 2, value.data(), len);
  SetData(buf.data());
}

// ---------------------------------------------------------------- BLOBs

namespace {
// The dataset creates the streams, so a missing one must be ruled out before asking whether it is
// open. Every BLOB read, write, size query and Clear starts here.
TDataSet& BlobDataSet(const TField& f) {
  if (f.DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, f.DisplayName());
  if (!f.DataSet()->Active()) DatabaseError(SDataSetClosed, f.DataSet());
  return *f.DataSet();
}
}  // namespace

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }

std::string TBlobField::AsBytes() const {
  // The const_cast is there because CreateBlobStream takes a non-const field; the stream is opened
  // for reading.
  auto stream = BlobDataSet(*this).CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream->ReadAll();
}

void TBlobField::SetAsBytes(std::string_view value) {
  auto stream = BlobDataSet(*this).CreateBlobStream(this, bmWrite);
  stream->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

// Opening a stream for writing and dropping it with nothing written leaves a BLOB of length 0,
// which counts as null.
void TBlobField::Clear() { BlobDataSet(*this).CreateBlobStream(this, bmWrite); }

int64_t TBlobField::BlobSize() const {
  return BlobDataSet(*this).CreateBlobStream(const_cast<TBlobField*>(this), bmRead)->Size();
}

void TBlobField::LoadFromStream(TStream& stream) { SetAsBytes(stream.ReadAll()); }

// Reads the whole BLOB into memory before writing, so the cost grows with its size; LoadFromStream
// does the same in the other direction.
void TBlobField::SaveToStream(TStream& stream) const {
  std::string bytes = AsBytes();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

Variant TBlobField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  // Goes through the virtual AsString, so a wide memo delivers converted text here and not its
  // UTF-16 bytes. SetAsVariant relies on SetAsString in the same way.
  return Variant(AsString());
}

void TBlobField::SetAsVariant(const Variant& value) {
  if (value.IsNullOrEmpty()) Clear();
  else SetAsString(value.AsString(FormatSettings()));
}

std::string TBlobField::GetTextOf(bool displayText) const {
  // Edit text is the real content, while display text is a short marker, so a grid doesn't have to
  // load the BLOB contents for each cell. The capitals tell filled from null: "(MEMO)" against
  // "(memo)".
  if (!displayText) return AsString();
  std::string name = DataType() == ftMemo || DataType() == ftWideMemo || DataType() == ftFmtMemo
                         ? "MEMO"
                         : DataType() == ftGraphic ? "GRAPHIC" : "BLOB";
  return "(" + (IsNull() ? LowerCase(name) : name) + ")";
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }
TWideMemoField::TWideMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftWideMemo); }

std::string TWideMemoField::AsString() const {
  std::string bytes = AsBytes();
  // Whole two-byte units are counted, so a stray last byte is dropped: 5 bytes give 2 characters.
  // The bytes are copied and not reinterpreted in place because a byte string needn't be aligned
  // for 16-bit access.
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return Utf16ToCp1252(wide);
}

void TWideMemoField::SetAsString(const std::string& value) {
  std::u16string wide = Cp1252ToUtf16(value);
  // The view covers bytes, hence twice the number of units: "ab" is written as 4 bytes, with no
  // terminator. It points into the local string, which outlives the call.
  SetAsBytes(std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
}

// ---------------------------------------------------------------- classes by type

namespace {
template <typename F>
TField* Make(TComponent* owner) {
  return new F(owner);
}
// The type is a template parameter, not an argument, so that each instance has the plain
// one-argument signature of TFieldClass. It is set after construction because the class's
// constructor puts in its own default.
template <typename F, TFieldType T>
TField* MakeTyped(TComponent* owner) {
  auto* f = new F(owner);
  f->SetBlobType(T);
  return f;
}
TField* MakeFixedChar(TComponent* owner) {
  auto* f = new TStringField(owner);
  f->SetFixedChar(true);
  return f;
}
}  // namespace

// Returns a maker function instead of a field, and null for types without a class, so callers must
// test the result before calling it. A new field type needs a case here, or it falls to the null
// default.
TFieldClass DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString: return Make<TStringField>;
    case ftFixedChar: return MakeFixedChar;
    case ftGuid: return Make<TGuidField>;
    case ftWideString: case ftFixedWideChar: return Make<TWideStringField>;
    case ftSmallint: return Make<TSmallintField>;
    case ftInteger: return Make<TIntegerField>;
    case ftWord: return Make<TWordField>;
    case ftAutoInc: return Make<TAutoIncField>;
    case ftLargeint: return Make<TLargeintField>;
    case ftBoolean: return Make<TBooleanField>;
    case ftFloat: return Make<TFloatField>;
    case ftCurrency: return Make<TCurrencyField>;
    case ftBCD: return Make<TBCDField>;
    case ftDate: return Make<TDateField>;
    case ftTime: return Make<TTimeField>;
    case ftDateTime: return Make<TDateTimeField>;
    case ftTimeStamp: return Make<TSQLTimeStampField>;
    case ftBytes: return Make<TBytesField>;
    case ftVarBytes: return Make<TVarBytesField>;
    case ftBlob: return Make<TBlobField>;
    case ftMemo: return Make<TMemoField>;
    // Formatted memos and the special BLOB kinds below share a general class and differ just in
    // the data type they report, which is why they use MakeTyped.
    case ftFmtMemo: return MakeTyped<TMemoField, ftFmtMemo>;
    case ftGraphic: return Make<TGraphicField>;
    case ftWideMemo: return Make<TWideMemoField>;
    case ftParadoxOle: return MakeTyped<TBlobField, ftParadoxOle>;
    case ftDBaseOle: return MakeTyped<TBlobField, ftDBaseOle>;
    case ftTypedBinary: return MakeTyped<TBlobField, ftTypedBinary>;
    case ftOraBlob: return MakeTyped<TBlobField, ftOraBlob>;
    case ftOraClob: return MakeTyped<TBlobField, ftOraClob>;
    default: return nullptr;
  }
}

}  // namespace tb
