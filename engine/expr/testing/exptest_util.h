// Test helpers of the expression layer: parsing a text as a filter or as SQL, a compact text
// form of a tree's shape, and the parts of a parse error. Included by the *_test.cpp files only.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/expr/expparser.h"
#include "engine/storage/base/engerror.h"
#include "platform/rtl/strutils.h"

namespace tb::exptest {

// A parser set up as a cursor's filter parser (10051, table "customer") or as an SQL statement
// front end's (11949).
inline void SetUpParser(TExpressionParser& parser, bool sql) {
  parser.ParseErrorCode = sql ? 11949 : 10051;
  parser.TableName = sql ? "" : "customer";
  parser.DatabaseName = "db";
  parser.ContextText = sql ? "SQL statement" : "filter expression";
}

// Operator symbols of the shape form.
inline std::string OpName(uint8_t op) {
  switch (op) {
    case 3: return "=";
    case 4: return "<>";
    case 5: return ">";
    case 6: return "<";
    case 7: return ">=";
    case 8: return "<=";
    case 9: return "NOT";
    case 10: return "AND";
    case 11: return "OR";
    case 15: return "neg";
    case 16: return "pos";
    case 17: return "+";
    case 18: return "-";
    case 19: return "*";
    case 20: return "/";
    case 72: return "MOD";
    default: return "op" + IntToStr(op);
  }
}

// Columns as their name (t.c when qualified), constants as s'text', i:n, L:n, f:x, b:n, NULL,
// NULLs (a NULL string) or ? (untyped NULL with empty text), unary and binary operators as
// (op operands), predicates and functions as code[arguments].
inline std::string Shape(const TExpToken* node) {
  if (node == nullptr) return "nil";
  switch (node->Kind) {
    case EXP_COLUMN:
      return node->TableName.empty() ? node->ColumnName : node->TableName + "." + node->ColumnName;
    case EXP_CONSTANT: {
      const uint8_t* v = node->ValueData();
      if (node->IsNull) return node->DataType == 1 ? "NULLs" : "NULL";
      switch (node->DataType) {
        case 1: return "s'" + std::string(reinterpret_cast<const char*>(v)) + "'";
        case 4: { uint16_t b; std::memcpy(&b, v, 2); return "b:" + IntToStr(b); }
        case 6: { int32_t i; std::memcpy(&i, v, 4); return "i:" + IntToStr(i); }
        case 18: { int64_t i; std::memcpy(&i, v, 8); return "L:" + IntToStr(i); }
        case 7: { double d; std::memcpy(&d, v, 8); return "f:" + Format("%g", {d}); }
        default: return "const?";
      }
    }
    case EXP_UNARY: return "(" + OpName(node->Operator) + " " + Shape(node->Left) + ")";
    case EXP_BINARY:
      return "(" + OpName(node->Operator) + " " + Shape(node->Left) + " " + Shape(node->Right) +
             ")";
    default: {
      std::string s = IntToStr(node->Operator) + "[";
      for (size_t i = 0; i < node->Arguments.size(); ++i)
        s += (i ? " " : "") + Shape(node->Arguments[i]);
      return s + "]";
    }
  }
}

// The parts of a parse error: "code|message|line|column", the message being the parser's own
// (without the engine's prefix and table).
inline std::string ErrorParts(const ETabraEngineError& e) {
  return IntToStr(e.ErrorCode()) + "|" + e.Context().Items.Message + "|" +
         IntToStr(e.Context().Line) + "|" + IntToStr(e.Context().Column);
}

// Parses `text` as a whole expression and returns the shape, or "ERR code|message|line|column".
// With `rest`, a text left after the expression is reported as " ...rest:<token>".
inline std::string Parse(const std::string& text, uint8_t options = AllowPredicates,
                         bool sql = false) {
  TExpressionParser parser(nullptr);
  SetUpParser(parser, sql);
  try {
    parser.SetText(text);
    parser.NextToken();
    TExpTreePtr tree = parser.ParseExpression(options);
    std::string shape = Shape(tree.get());
    if (parser.TokenKind != TK_END) shape += " ...rest:" + parser.GetTokenText();
    return shape;
  } catch (const ETabraEngineError& e) {
    return "ERR " + ErrorParts(e);
  }
}

}  // namespace tb::exptest
