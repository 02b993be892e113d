// Test helpers of the scalar functions: an expression text parsed as an SQL expression, verified,
// evaluated against a fixed row of columns, and its result written as a short text. Included by
// the *_test.cpp files of the function groups only.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "engine/expr/expeval.h"
#include "engine/expr/expparser.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/testing/exptest_util.h"
#include "engine/expr/exptree.h"
#include "engine/expr/expverify.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/convert/textformat.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb::scalartest {

// The row every test evaluates against: one column per kind of value the functions tell apart.
struct TColumn {
  const char* Name;
  uint8_t Type;
  uint8_t SubType;
  int32_t Size;
  uint8_t Scale;
  bool Null;
  const char* Text;   // String and BLOB values
  int64_t Whole;      // integer types, Date (day number), Time (ms)
  double Real;        // Float, Timestamp (ms)
  int64_t Scaled;     // BCD: ten-thousandths
};

inline constexpr TColumn kRow[] = {
    {"Name", FLD_STRING, 0, 21, 0, false, "abc", 0, 0, 0},
    {"Code", FLD_STRING, FLDSUB_FIXED, 11, 0, false, "ab", 0, 0, 0},
    {"NoName", FLD_STRING, 0, 21, 0, true, "", 0, 0, 0},
    {"Notes", FLD_BLOB, FLDSUB_MEMO, 10, 0, false, "memo text", 0, 0, 0},
    {"Star", FLD_STRING, 0, 2, 0, false, "*", 0, 0, 0},
    {"Units", FLD_INTEGER, 0, 4, 0, false, "", 7, 0, 0},
    {"NoUnits", FLD_INTEGER, 0, 4, 0, true, "", 0, 0, 0},
    {"Qty", FLD_SMALLINT, 0, 2, 0, false, "", -32768, 0, 0},
    {"Flags", FLD_WORD, 0, 2, 0, false, "", 65535, 0, 0},
    {"Big", FLD_LARGEINT, 0, 8, 0, false, "", 6000000000, 0, 0},
    {"Huge", FLD_LARGEINT, 0, 8, 0, false, "", INT64_MIN, 0, 0},
    {"Amount", FLD_FLOAT, 0, 8, 0, false, "", 0, -2.5, 0},
    {"Total", FLD_BCD, 0, 34, 2, false, "", 0, 0, -123400},       // -12.34
    {"Cost", FLD_BCD, 0, 34, 4, false, "", 0, 0, 12345},          // 1.2345
    {"Due", FLD_DATE, 0, 4, 0, false, "", 0, 0, 0},               // set below: 2024-02-29
    {"NoDue", FLD_DATE, 0, 4, 0, true, "", 0, 0, 0},
    {"At", FLD_TIME, 0, 4, 0, false, "", 45296789, 0, 0},          // 12:34:56.789
    {"Stamp", FLD_TIMESTAMP, 0, 8, 0, false, "", 0, 0, 0},         // set below
};

// Day number (0001-01-01 = 1) of a calendar date.
inline int32_t DayOf(int year, int month, int day) {
  return DateTimeToTimeStamp(EncodeDate(year, month, day)).Date;
}

inline int32_t ReadInt32(const TExpToken& node) {
  int32_t v;
  std::memcpy(&v, node.ValueData(), 4);
  return v;
}

// Stands for the cursor that supplies the columns.
inline int kSourceTag = 0;

class TRowResolver : public TColumnResolver {
public:
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    for (size_t i = 0; i < std::size(kRow); ++i) {
      if (!SameText(kRow[i].Name, column.ColumnName)) continue;
      result.FieldNo = int16_t(i + 1);
      result.DataType = kRow[i].Type;
      result.SubType = kRow[i].SubType;
      result.ValueSize = kRow[i].Size;
      result.Scale = kRow[i].Scale;
      result.Source = &kSourceTag;
      return true;
    }
    return false;
  }
  bool IsSqlStatement() const override { return true; }
};

inline int gProviderCalls = 0;

inline void ProvideRow(void*, void*, TExpToken& column) {
  ++gProviderCalls;
  const TColumn& c = kRow[column.FieldNo - 1];
  column.SetValueSize(c.Size);
  uint8_t* p = column.ValueData();
  std::memset(p, 0, size_t(c.Size));
  column.IsNull = c.Null ? 1 : 0;
  if (c.Null) return;
  switch (c.Type) {
    case FLD_STRING: case FLD_BLOB: std::strcpy(reinterpret_cast<char*>(p), c.Text); break;
    case FLD_SMALLINT: case FLD_WORD: { const uint16_t v = uint16_t(c.Whole); std::memcpy(p, &v, 2); break; }
    case FLD_INTEGER: case FLD_TIME: { const int32_t v = int32_t(c.Whole); std::memcpy(p, &v, 4); break; }
    case FLD_LARGEINT: std::memcpy(p, &c.Whole, 8); break;
    case FLD_FLOAT: std::memcpy(p, &c.Real, 8); break;
    case FLD_BCD: { TBcd bcd; CurrencyToBcd(c.Scale, bcd, Currency::FromRaw(c.Scaled)); std::memcpy(p, &bcd, sizeof bcd); break; }
    case FLD_DATE: { const int32_t v = DayOf(2024, 2, 29); std::memcpy(p, &v, 4); break; }
    case FLD_TIMESTAMP: {
      // 2021-01-01 23:59:59.9996: rounds to the next day's midnight.
      const double v = double(DayOf(2021, 1, 1)) * MSecsPerDay + 86399999.6;
      std::memcpy(p, &v, 8);
      break;
    }
    default: break;
  }
}

// The result as text: NULL; s'text' for strings; i:, L:, si:, w: integers; f: floats in the
// general format; bcd:value/scale; d:yyyy-mm-dd; t:ms; ts:ms; b:0/1.
inline std::string ValueText(const TExpToken& node) {
  if (node.IsNull) return "NULL";
  const uint8_t* v = node.ValueData();
  auto read = [&](auto sample) { decltype(sample) x; std::memcpy(&x, v, sizeof x); return x; };
  switch (node.DataType) {
    case FLD_STRING: case FLD_BLOB:
      return "s'" + std::string(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), size_t(node.ValueSize))) + "'";
    case FLD_INTEGER: return "i:" + IntToStr(read(int32_t()));
    case FLD_LARGEINT: return "L:" + IntToStr(read(int64_t()));
    case FLD_SMALLINT: return "si:" + IntToStr(read(int16_t()));
    case FLD_WORD: return "w:" + IntToStr(read(uint16_t()));
    case FLD_BOOLEAN: return "b:" + IntToStr(read(uint16_t()));
    case FLD_FLOAT: return "f:" + FloatToStr(read(double()), EngineFormatSettings());
    case FLD_BCD: {
      TBcd bcd; std::memcpy(&bcd, v, sizeof bcd);
      return "bcd:" + CurrToStr(BcdToCurrency(bcd), EngineFormatSettings()) + "/" + IntToStr(node.Scale);
    }
    case FLD_DATE: {
      int y, m, d;
      DecodeDate(TDateTime(read(int32_t()) - DateDelta), y, m, d);
      return "d:" + Format("%.4d-%.2d-%.2d", {y, m, d});
    }
    case FLD_TIME: return "t:" + IntToStr(read(int32_t()));
    case FLD_TIMESTAMP: return "ts:" + FloatToStr(read(double()), EngineFormatSettings());
    default: return "type" + IntToStr(node.DataType);
  }
}

// Name of a runtime error class, for the "ERR" texts.
inline std::string ErrorClass(const std::exception& e) {
  if (dynamic_cast<const EIntOverflow*>(&e)) return "EIntOverflow";
  if (dynamic_cast<const EInvalidOp*>(&e)) return "EInvalidOp";
  if (dynamic_cast<const EZeroDivide*>(&e)) return "EZeroDivide";
  if (dynamic_cast<const EOverflow*>(&e)) return "EOverflow";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  return "other";
}

struct TEvaluated {
  TExpTreePtr Tree;
  std::string Text;  // ValueText of the root, or "ERR ..." when verifying or evaluating failed
};

// Parses `text` as an SQL expression, verifies it (not as a condition) and evaluates it once.
inline TEvaluated Evaluate(const std::string& text, uint32_t locale = 0) {
  TEvaluated run;
  TRowResolver resolver;
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  try {
    parser.SetText(text);
    parser.NextToken();
    run.Tree = parser.ParseExpression(AllowPredicates | AllowParameters);
    EXPECT_EQ(parser.TokenKind, TK_END) << text;
    TExpressionVerifier verifier(nullptr);
    verifier.ParseErrorCode = parser.ParseErrorCode;
    verifier.ContextText = parser.ContextText;
    verifier.SetColumnResolver(&resolver);
    verifier.Verify(*run.Tree, false, true);
    EvaluateExpression(*run.Tree, nullptr, nullptr, locale, ProvideRow);
    run.Text = ValueText(*run.Tree);
  } catch (const ETabraEngineError& e) {
    run.Text = "ERR " + exptest::ErrorParts(e);
  } catch (const std::exception& e) {
    run.Text = "ERR " + ErrorClass(e);
  }
  return run;
}

inline std::string Eval(const std::string& text) { return Evaluate(text).Text; }

struct TCase {
  const char* Text;
  const char* Expected;
};

// Every case of a table, each reported with its text.
inline void ExpectCases(std::initializer_list<TCase> cases) {
  for (const TCase& c : cases) EXPECT_EQ(Eval(c.Text), c.Expected) << c.Text;
}

}  // namespace tb::scalartest
