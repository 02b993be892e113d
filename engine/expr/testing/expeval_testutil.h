// Test helpers of evaluation and preparation: a table of columns to resolve against, a row that
// supplies column values through the column-value provider (counting its calls), parsing and
// verifying a text, and a compact text of a node's value. Included by the *_test.cpp files only.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/expr/expeval.h"
#include "engine/expr/expparser.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/testing/exptest_util.h"
#include "engine/expr/expverify.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/strutils.h"

namespace tb::evaltest {

struct TColumnSpec {
  const char* Name;
  uint8_t Type;
  uint8_t SubType;
  int32_t Size;
  uint8_t Scale;
};

inline constexpr TColumnSpec kColumns[] = {
    {"Name", FLD_STRING, 0, 21, 0},   {"Code", FLD_STRING, FLDSUB_FIXED, 4, 0},
    {"Age", FLD_INTEGER, 0, 4, 0},    {"Small", FLD_SMALLINT, 0, 2, 0},
    {"W", FLD_WORD, 0, 2, 0},         {"Big", FLD_LARGEINT, 0, 8, 0},
    {"F", FLD_FLOAT, 0, 8, 0},        {"Paid", FLD_BOOLEAN, 0, 2, 0},
    {"D", FLD_DATE, 0, 4, 0},         {"Stamp", FLD_TIMESTAMP, 0, 8, 0},
    {"Amt", FLD_BCD, 0, 34, 2},
};

inline int kCursorTag;  // the address stands for the cursor that supplies the columns

// Resolves the columns above; `withSource` false leaves every column without a source.
class TTestResolver : public TColumnResolver {
public:
  explicit TTestResolver(bool withSource = true) : withSource_(withSource) {}
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      const TColumnSpec& c = kColumns[i];
      if (!SameText(c.Name, column.ColumnName)) continue;
      result.FieldNo = int16_t(i + 1);
      result.DataType = c.Type;
      result.SubType = c.SubType;
      result.ValueSize = c.Size;
      result.Scale = c.Scale;
      result.Source = withSource_ ? &kCursorTag : nullptr;
      return true;
    }
    return false;
  }

private:
  bool withSource_;
};

// The current row: column values by name (missing ones NULL), and the provider's calls.
class TRow {
public:
  void SetNull(const std::string& name) { values_.erase(UpperCase(name)); }
  void SetText(const std::string& name, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    values_[UpperCase(name)] = bytes;
  }
  template <class T>
  void Set(const std::string& name, T value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    values_[UpperCase(name)] = bytes;
  }
  void SetBcd(const std::string& name, int64_t scaled, uint8_t scale) {
    TBcd bcd;
    CurrencyToBcd(scale, bcd, Currency::FromRaw(scaled));
    Set(name, bcd);
  }

  // The column-value provider: `object` is the row.
  static void Provide(void* object, void* context, TExpToken& column) {
    TRow& row = *static_cast<TRow*>(object);
    row.Calls.push_back(column.ColumnName);
    row.LastContext = context;
    std::memset(column.ValueData(), 0, column.ValueCapacity);
    auto found = row.values_.find(UpperCase(column.ColumnName));
    if (found == row.values_.end()) {
      column.IsNull = 1;
      return;
    }
    column.IsNull = 0;
    const size_t n = std::min<size_t>(found->second.size(), column.ValueCapacity);
    std::memcpy(column.ValueData(), found->second.data(), n);
  }

  std::vector<std::string> Calls;
  void* LastContext = nullptr;

private:
  std::map<std::string, std::vector<uint8_t>> values_;
};

inline constexpr uint8_t kFilterOptions = AllowPredicates;
inline constexpr uint8_t kSqlOptions = AllowAggregates | AllowStar | AllowPredicates |
                                       AllowParameters | AllowQualifiedNames;

// Parses and verifies `text` (as a filter condition, or as an SQL value expression); raises the
// parse or verification error.
inline TExpTreePtr ParseVerified(const std::string& text, bool condition = true,
                                 bool withSource = true) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, !condition);
  parser.SetText(text);
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(condition ? kFilterOptions : kSqlOptions);
  EXPECT_EQ(parser.TokenKind, TK_END) << text;
  TTestResolver resolver(withSource);
  TExpressionVerifier verifier(nullptr);
  verifier.ParseErrorCode = parser.ParseErrorCode;
  verifier.ContextText = parser.ContextText;
  verifier.SetColumnResolver(&resolver);
  verifier.Verify(*tree, condition, true);
  return tree;
}

// A node's value: NULL, 'text', TRUE/FALSE, i:n (SmallInt, Integer, Word, LargeInt alike),
// f:x, bcd:n (scaled by 10,000), d:day, ts:msecs.
inline std::string ValueText(const TExpToken& node) {
  if (node.IsNull) return "NULL";
  const uint8_t* v = node.ValueData();
  switch (node.DataType) {
    case FLD_STRING:
    case FLD_BLOB:
      return "'" + std::string(reinterpret_cast<const char*>(v),
                               strnlen(reinterpret_cast<const char*>(v),
                                       std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity))) +
             "'";
    case FLD_BOOLEAN: {
      uint16_t b;
      std::memcpy(&b, v, 2);
      return b == 1 ? "TRUE" : b == 0 ? "FALSE" : "bool:" + IntToStr(b);
    }
    case FLD_SMALLINT: { int16_t x; std::memcpy(&x, v, 2); return "i:" + IntToStr(x); }
    case FLD_WORD: { uint16_t x; std::memcpy(&x, v, 2); return "i:" + IntToStr(x); }
    case FLD_INTEGER: { int32_t x; std::memcpy(&x, v, 4); return "i:" + IntToStr(x); }
    case FLD_LARGEINT: { int64_t x; std::memcpy(&x, v, 8); return "i:" + IntToStr(x); }
    case FLD_DATE: { int32_t x; std::memcpy(&x, v, 4); return "d:" + IntToStr(x); }
    case FLD_FLOAT:
    case FLD_TIMESTAMP: {
      double x;
      std::memcpy(&x, v, 8);
      char buffer[64];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
      return (node.DataType == FLD_FLOAT ? "f:" : "ts:") + std::string(buffer, end);
    }
    case FLD_BCD: {
      TBcd bcd;
      std::memcpy(&bcd, v, sizeof bcd);
      return "bcd:" + IntToStr(BcdToCurrency(bcd).Value);
    }
    default:
      return "type" + IntToStr(node.DataType);
  }
}

// "code|message|line|column" of an engine error.
inline std::string ErrorText(const ETabraEngineError& e) { return exptest::ErrorParts(e); }

}  // namespace tb::evaltest
