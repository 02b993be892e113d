// The field classes, one per type a dataset maps (data formats in field.h).
//
// Text conversions use the field's FormatSettings (its dataset's). Numeric fields show their
// value through DisplayFormat (FormatFloat) and give their edit text through EditFormat, or
// DisplayFormat when there is no EditFormat; without either, the plain number (money fields:
// the money form for display, fixed decimals for editing). Date-time fields show DisplayFormat
// (FormatDateTime); their edit text is the plain form (short date, long time, or both).
// Ownership as for every TField (field.h).
#pragma once

#include <string>

#include "platform/db/field.h"

namespace tb {

// ftString, and ftFixedChar when FixedChar is set. Default size 20.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner);
  std::string ClassName() const override { return "TStringField"; }
  int DataSize() const override { return Size() + 1; }
  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool value) { SetDataType(value ? ftFixedChar : ftString); }
  // The stored text (trailing blanks of a fixed field are kept); '' when null.
  std::string AsString() const override;
  // Cut to Size bytes.
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  bool AsBoolean() const override;  // "T", "Y" (any case) True; "F", "N", '' False
  void SetAsBoolean(bool value) override;  // "T" / "F"
  std::string AsBytes() const override { return AsString(); }
  void SetAsBytes(std::string_view value) override { SetAsString(std::string(value)); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  void CheckTypeSize(int value) const override;  // 1..8192; 0 refused

 protected:
  int DefaultWidth() const override { return Size(); }
};

// ftGuid: a 38-character "{...}" text.
class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* owner);
  std::string ClassName() const override { return "TGuidField"; }
  void CheckTypeSize(int value) const override;  // exactly 38
};

// ftWideString: UTF-16LE text; AsString converts Windows-1252 both ways (unmappable
// characters read as "?").
class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* owner);
  std::string ClassName() const override { return "TWideStringField"; }
  int DataSize() const override { return (Size() + 1) * 2; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::u16string AsWideString() const;
  void SetAsWideString(const std::u16string& value);
};

// Common base of the number fields: right aligned, DisplayFormat / EditFormat.
class TNumericField : public TField {
 public:
  explicit TNumericField(TComponent* owner);
  std::string ClassName() const override { return "TNumericField"; }
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& value);
  const std::string& EditFormat() const { return editFormat_; }
  void SetEditFormat(const std::string& value);

 private:
  std::string displayFormat_;
  std::string editFormat_;
};

// ftInteger; MinValue / MaxValue (both 0 = no check) refuse values outside with
// "%s is not a valid value for field '%s'. The allowed range is %s to %s".
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* owner);
  std::string ClassName() const override { return "TIntegerField"; }
  int DataSize() const override { return 4; }
  int32_t MinValue() const { return minValue_; }
  void SetMinValue(int32_t v) { minValue_ = v; }
  int32_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int32_t v) { maxValue_ = v; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;  // '' clears
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override;
  int64_t AsLargeInt() const override { return AsInteger(); }
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override { return AsInteger(); }
  void SetAsFloat(double value) override;  // rounded half to even
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  bool AsBoolean() const override { return AsInteger() != 0; }
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  std::string GetTextOf(bool displayText) const override;
  // Reads / writes the stored value in the subclass's width.
  virtual bool ReadInt(int32_t& value) const;
  virtual void WriteInt(int32_t value);
  void CheckRange(int64_t value, int64_t lo, int64_t hi) const;

 private:
  int32_t minValue_ = 0;
  int32_t maxValue_ = 0;
};

// ftSmallint: -32768..32767.
class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner);
  std::string ClassName() const override { return "TSmallintField"; }
  int DataSize() const override { return 2; }
  Variant AsVariant() const override;

 protected:
  bool ReadInt(int32_t& value) const override;
  void WriteInt(int32_t value) override;
};

// ftWord: 0..65535.
class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner);
  std::string ClassName() const override { return "TWordField"; }
  int DataSize() const override { return 2; }

 protected:
  bool ReadInt(int32_t& value) const override;
  void WriteInt(int32_t value) override;
};

// ftAutoInc: read-only to the user in the sense of the engine (assigned on post); the field
// itself accepts values.
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner);
  std::string ClassName() const override { return "TAutoIncField"; }
};

// ftLargeint.
class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* owner);
  std::string ClassName() const override { return "TLargeintField"; }
  int DataSize() const override { return 8; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;  // EIntOverflow outside 32 bits
  void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  bool AsBoolean() const override { return AsLargeInt() != 0; }
  void SetAsBoolean(bool value) override { SetAsLargeInt(value ? 1 : 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  std::string GetTextOf(bool displayText) const override;
};

// ftFloat; with Currency set (TCurrencyField) the plain texts are money (ffCurrency).
// Precision: significant digits of the plain text (15).
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* owner);
  std::string ClassName() const override { return "TFloatField"; }
  int DataSize() const override { return 8; }
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool value) { currency_ = value; }
  int Precision() const { return precision_; }
  void SetPrecision(int value) { precision_ = value; }
  double MinValue() const { return minValue_; }
  void SetMinValue(double v) { minValue_ = v; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double v) { maxValue_ = v; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;  // '' clears
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override { SetAsFloat(value.ToDouble()); }
  bool AsBoolean() const override { return AsFloat() != 0; }
  void SetAsBoolean(bool value) override { SetAsFloat(value ? 1 : 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  std::string GetTextOf(bool displayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 15;
  double minValue_ = 0;
  double maxValue_ = 0;
};

// ftCurrency: a TFloatField with Currency set.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner);
  std::string ClassName() const override { return "TCurrencyField"; }
};

// ftBCD: TBcd data; the value as Currency (ten-thousandths). Size: decimals (0..4 meaningful),
// Precision: digits (32).
class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* owner);
  std::string ClassName() const override { return "TBCDField"; }
  int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool value) { currency_ = value; }
  int Precision() const { return precision_; }
  void SetPrecision(int value) { precision_ = value; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t value) override { SetAsCurrency(Currency::FromInt(value)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsCurrency(Currency::FromInt(value)); }
  double AsFloat() const override { return AsCurrency().ToDouble(); }
  void SetAsFloat(double value) override { SetAsCurrency(FloatToCurr(value)); }
  Currency AsCurrency() const override;
  void SetAsCurrency(Currency value) override;
  TBcd AsBCD() const override;
  void SetAsBCD(const TBcd& value) override;
  bool AsBoolean() const override { return AsCurrency().Value != 0; }
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  void CheckTypeSize(int value) const override;  // 0..32

 protected:
  std::string GetTextOf(bool displayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 32;
};

// ftBoolean. DisplayValues "yes;no" names the texts of True and False (default "True;False");
// SetAsString accepts them case-insensitively, or a prefix of them, '' clears.
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner);
  std::string ClassName() const override { return "TBooleanField"; }
  int DataSize() const override { return 2; }
  const std::string& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const std::string& value);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  int32_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int32_t value) override { SetAsBoolean(value != 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  int DefaultWidth() const override { return 5; }

 private:
  std::string displayValues_;
  std::string trueText_ = "True";
  std::string falseText_ = "False";
};

// ftDateTime (and the base of ftDate, ftTime, ftTimeStamp). Plain text: DateTimeToStr for
// date-time, DateToStr for dates, TimeToStr for times; DisplayFormat overrides it.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner);
  std::string ClassName() const override { return "TDateTimeField"; }
  int DataSize() const override { return 8; }
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& value);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;  // StrToDateTime / StrToDate / StrToTime
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  std::string GetTextOf(bool displayText) const override;
  int DefaultWidth() const override { return 18; }

 private:
  std::string displayFormat_;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner);
  std::string ClassName() const override { return "TDateField"; }
  int DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner);
  std::string ClassName() const override { return "TTimeField"; }
  int DataSize() const override { return 4; }
};

// ftTimeStamp: stored as ftDateTime.
class TSQLTimeStampField : public TDateTimeField {
 public:
  explicit TSQLTimeStampField(TComponent* owner);
  std::string ClassName() const override { return "TSQLTimeStampField"; }
};

// ftBytes / ftVarBytes: raw bytes; AsString is the bytes themselves.
class TBinaryField : public TField {
 public:
  explicit TBinaryField(TComponent* owner);
  std::string ClassName() const override { return "TBinaryField"; }
  std::string AsString() const override { return AsBytes(); }
  void SetAsString(const std::string& value) override { SetAsBytes(value); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  void CheckTypeSize(int value) const override;  // 1..8192
};

class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(TComponent* owner);
  std::string ClassName() const override { return "TBytesField"; }
  int DataSize() const override { return Size(); }
  std::string AsBytes() const override;   // Size bytes
  void SetAsBytes(std::string_view value) override;  // cut or zero-padded to Size
};

class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(TComponent* owner);
  std::string ClassName() const override { return "TVarBytesField"; }
  int DataSize() const override { return Size() + 2; }
  std::string AsBytes() const override;
  void SetAsBytes(std::string_view value) override;  // cut to Size
};

// ftBlob and the BLOB kinds: the value moves through the dataset's CreateBlobStream. A BLOB of
// length 0 reads as null.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner);
  std::string ClassName() const override { return "TBlobField"; }
  bool IsBlob() const override { return true; }
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType value) { SetDataType(value); }
  // Bytes of the whole BLOB.
  std::string AsBytes() const override;
  void SetAsBytes(std::string_view value) override;
  std::string AsString() const override { return AsBytes(); }
  void SetAsString(const std::string& value) override { SetAsBytes(value); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
  void Clear() override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  // Length of the BLOB in bytes.
  int64_t BlobSize() const;

 protected:
  // "(BLOB)", "(MEMO)", "(GRAPHIC)" in a grid, lower-case when null ("(memo)").
  std::string GetTextOf(bool displayText) const override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner);
  std::string ClassName() const override { return "TMemoField"; }
};

// ftWideMemo: UTF-16LE bytes in the BLOB; AsString converts from and to Windows-1252.
class TWideMemoField : public TBlobField {
 public:
  explicit TWideMemoField(TComponent* owner);
  std::string ClassName() const override { return "TWideMemoField"; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner);
  std::string ClassName() const override { return "TGraphicField"; }
};

// Makes a field of a type's class owned by owner; null for a type without a field class.
using TFieldClass = TField* (*)(TComponent* owner);
TFieldClass DefaultFieldClass(TFieldType type);

}  // namespace tb
