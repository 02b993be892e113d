// Expression tree nodes: one node class for every filter and SQL expression.
//
// Ownership: a node owns its value buffer and its argument vector, never the nodes it links to
// (Left, Right, Arguments, Parent, FoldedFrom). A tree is owned as a whole through its root and
// freed by FreeExpressionTree (exptree.h); hold a root in a TExpTreePtr so that an exception
// frees everything built so far. Destroying one node alone leaves its operands behind.
// A node is used by one thread at a time, the one working on its cursor or statement.
//
// Stream record of one node: a sequence of items, each a 32-bit little-endian length followed by
// that many bytes. TableName, Line, Column and the links are not part of the record.
//
//   ITEM  CONTENT            LENGTH
//      1  Text characters    text length (0 allowed)
//      2  Kind               1
//      3  Operator           1
//      4  OptimizeLevel      1
//      5  ColumnName chars   0..255
//      6  FieldNo            2
//      7  ValueSize          4
//      8  value bytes        ValueSize
//      9  IsNull             1
//     10  PartialLength      4
//     11  CaseInsensitive    1
//     12  Reserved           1
//     13  DataType           1
//     14  SubType            1
//     15  Scale              1
//     16  LeftOffset         4
//     17  RightOffset        4
//     18  argument count     4
//     19  ArgumentsOffset    4
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/enginehooks.h"

namespace tb {

// Node kinds (TExpToken::Kind).
enum : uint8_t {
  EXP_NONE = 0,       // a fresh node before the parser sets its kind
  EXP_UNARY = 1,      // "unary operator": Left
  EXP_BINARY = 2,     // "binary operator": Left, Right
  EXP_COMPARE = 3,    // "compare operator": partial comparison, made only by preparation
  EXP_EXTENDED = 4,   // "extended binary operator": Arguments, [0] the tested value
  EXP_COLUMN = 5,     // "column name"; also a sub-query operand (Owner = its statement)
  EXP_CONSTANT = 6,   // "constant value"
  EXP_KIND7 = 7,      // never produced here
  EXP_FUNCTION = 8,   // "function name": Operator = function code, Arguments
};

// The engine's word for a node kind as used in messages; empty for kinds 0 and 7.
const char* ExpKindWord(uint8_t kind);

// Operator and function codes (TExpToken::Operator). Columns and constants carry 0; codes 1, 2,
// 12..14, 103 and 104 are unused.
enum : uint8_t {
  OP_NONE = 0,
  OP_EQUAL = 3,              // "=", IS NULL; kind 3: prefix form of LIKE
  OP_NOT_EQUAL = 4,          // "<>" or "><", IS NOT NULL; kind 3: prefix form of NOT LIKE
  OP_GREATER = 5,
  OP_LESS = 6,
  OP_GREATER_EQUAL = 7,
  OP_LESS_EQUAL = 8,
  OP_NOT = 9,
  OP_AND = 10,
  OP_OR = 11,
  OP_NEGATE = 15,            // unary "-"
  OP_POSITIVE = 16,          // unary "+"
  OP_ADD = 17,               // "+" and the two-bar concatenation
  OP_SUBTRACT = 18,
  OP_MULTIPLY = 19,
  OP_DIVIDE = 20,
  FN_SUM = 21,
  FN_RUNSUM = 22,
  FN_COUNT = 23,
  FN_MIN = 24,
  FN_MAX = 25,
  FN_AVG = 26,
  FN_STDDEV = 27,
  OP_LIKE = 28,              // [value, pattern, optional escape]
  OP_IN = 29,                // [value, item 1 .. item n]
  OP_IN_SUBQUERY = 30,       // [value, sub-query node]
  FN_UPPER = 31,
  FN_LOWER = 32,
  OP_BETWEEN = 33,           // [value, low, high]
  OP_NOT_BETWEEN = 34,
  OP_NOT_LIKE = 35,
  OP_NOT_IN = 36,
  OP_NOT_IN_SUBQUERY = 37,
  FN_SUBSTRING = 38,
  FN_REPLACE = 39,
  FN_POSITION = 40,
  FN_OCCURS = 41,
  FN_LTRIM = 42,             // also TRIM(LEADING ...)
  FN_RTRIM = 43,             // also TRIM(TRAILING ...)
  FN_ALLTRIM = 44,           // also TRIM(BOTH ...)
  FN_LENGTH = 45,
  FN_LEFT = 46,
  FN_RIGHT = 47,
  FN_REPEAT = 48,
  FN_CONCAT = 49,
  FN_CAST = 50,              // target type in the node's own DataType/SubType
  FN_EXTRACT_YEAR = 51,
  FN_EXTRACT_MONTH = 52,
  FN_EXTRACT_WEEK = 53,
  FN_EXTRACT_DAY = 54,
  FN_EXTRACT_DAYOFWEEK = 55,
  FN_EXTRACT_DAYOFYEAR = 56,
  FN_EXTRACT_HOUR = 57,
  FN_EXTRACT_MINUTE = 58,
  FN_EXTRACT_SECOND = 59,
  FN_EXTRACT_MSECOND = 60,
  FN_YEARSFROMMSECS = 61,
  FN_DAYSFROMMSECS = 62,
  FN_HOURSFROMMSECS = 63,
  FN_MINSFROMMSECS = 64,
  FN_SECSFROMMSECS = 65,
  FN_MSECSFROMMSECS = 66,
  FN_IF = 67,
  FN_COALESCE = 68,
  FN_IFNULL = 69,
  FN_ABS = 70,
  FN_ROUND = 71,
  OP_MOD = 72,               // infix operator (kind 2) or function (kind 8)
  FN_ACOS = 73,
  FN_ASIN = 74,
  FN_ATAN = 75,
  FN_ATAN2 = 76,
  FN_CEILING = 77,
  FN_COS = 78,
  FN_COT = 79,
  FN_DEGREES = 80,
  FN_EXP = 81,
  FN_FLOOR = 82,
  FN_LOG = 83,
  FN_LOG10 = 84,
  FN_PI = 85,
  FN_POWER = 86,
  FN_RADIANS = 87,
  FN_RAND = 88,
  FN_SIGN = 89,
  FN_SIN = 90,
  FN_SQRT = 91,
  FN_TAN = 92,
  FN_TRUNCATE = 93,
  FN_TEXTSEARCH = 94,
  FN_TEXTOCCURS = 95,
  FN_LASTAUTOINC = 96,
  FN_IDENT_CURRENT = 97,
  FN_CUSTOM = 98,            // a custom function registered with the engine; name in Text
  FN_CURRENT_DATE = 99,
  FN_CURRENT_TIME = 100,
  FN_CURRENT_TIMESTAMP = 101,
  FN_CURRENT_GUID = 102,
  FN_NULLIF = 105,
  FN_CASE = 106,             // [WHEN list, THEN list]
  FN_CASE_WHEN = 107,        // one condition per WHEN
  FN_CASE_THEN = 108,        // one result per WHEN, then the ELSE result
};

// Capacity of a value buffer holding any value of 1..1024 bytes.
constexpr uint32_t EXP_VALUE_BLOCK = 1024;
// The least buffer a fitted value (FitValue) gets: every fixed-size value but a BCD's fits.
constexpr uint32_t EXP_FITTED_VALUE_BLOCK = 24;

class TExpToken {
public:
  // Every field zero or nil, no arguments, no value buffer (the first ReserveValue or
  // SetValueSize makes it: a node that never holds a value holds no buffer), ValueSize 0.
  TExpToken();
  ~TExpToken() = default;  // frees the value buffer and the argument vector, not the nodes
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // --- Fields, in declaration order --------------------------------------------------
  std::string Text;            // source text as written (literal with quotes, name, operator)
  uint8_t Kind = EXP_NONE;
  uint8_t Operator = OP_NONE;
  uint8_t OptimizeLevel = 0;   // 0 not optimised, 1 partially, 2 fully
  int32_t EstimatedRows = 0;
  int64_t EstimatedCost = 0;   // estimated bytes to read
  int32_t Depth = 0;           // AND/OR nesting depth
  std::string ColumnName;      // at most 255 characters; "*" for all columns
  int16_t FieldNo = 0;
  std::string TableName;       // at most 255 characters: t in t.c
  void* Source = nullptr;      // cursor or source table resolving a column reference
  void* Owner = nullptr;       // cursor or statement the node was parsed for
  std::unique_ptr<uint8_t[]> Value;  // value buffer, ValueCapacity bytes; nil when freed
  uint32_t ValueCapacity = 0;
  uint8_t IsNull = 0;
  int32_t PartialLength = 0;   // kind 3: characters compared; 0 whole value
  uint8_t CaseInsensitive = 0;
  uint8_t Reserved = 0;        // copied, compared and streamed; never set here
  uint8_t DataType = 0;        // engine field type; 0 untyped (NULL literal, unbound parameter)
  uint8_t SubType = 0;
  int32_t ValueSize = 0;       // meaningful bytes of Value
  uint8_t Scale = 0;           // BCD scale 0..4
  uint32_t Line = 0;           // position of the token the node was made at
  uint32_t Column = 0;
  TExpToken* Parent = nullptr; // set by verification; nil at the root
  TExpToken* Left = nullptr;   // left or only operand (kinds 1, 2, 3)
  TExpToken* Right = nullptr;  // right operand (kinds 2, 3)
  TExpToken* FoldedFrom = nullptr;
  std::vector<TExpToken*> Arguments;  // kinds 4 and 8
  uint32_t LeftOffset = 0;     // stream offsets, written when a tree is streamed
  uint32_t RightOffset = 0;
  uint32_t ArgumentsOffset = 0;
  uint32_t WritePosition = 0;  // while the record is written
  uint32_t ReadPosition = 0;   // while the record is read
  const TCustomFunctionDef* CustomFunction = nullptr;  // cached on first evaluation

  // --- Value buffer --------------------------------------------------------------------
  // 1..1024 bytes: a block of exactly 1024; more: a block of at least `size` (grows only);
  // 0 frees it. New space is zero-filled. Does not change ValueSize.
  void ReserveValue(int32_t size);
  // When `size` differs from ValueSize, or the buffer lacks room for it: reserves for it and
  // stores it.
  void SetValueSize(int32_t size);
  // A value that stays as it is (a literal of the text): a zero-filled buffer of just `size`
  // bytes (at least EXP_FITTED_VALUE_BLOCK) and ValueSize `size`, instead of the usual block,
  // so that a statement of thousands of literals holds their values, not a block each. A later
  // ReserveValue of up to 1024 bytes gives the usual block again.
  void FitValue(int32_t size);
  uint8_t* ValueData() { return Value.get(); }
  const uint8_t* ValueData() const { return Value.get(); }

  // Copies every field of `other` except Line, Column, FoldedFrom and the stream positions;
  // the argument entries are the same nodes, not copies.
  void Assign(const TExpToken& other);
  // Copies only the value part: buffer, IsNull, DataType, SubType, ValueSize, Scale.
  void AssignValue(const TExpToken& other);
  // Structural equality of the two nodes themselves (links and arguments not compared).
  bool SameNode(const TExpToken& other) const;

  // Argument n (from 0), or nil at or past the end.
  TExpToken* GetArgument(size_t n) const { return n < Arguments.size() ? Arguments[n] : nullptr; }
  // Stores `node` at n, first growing the list to n + 1 entries (new entries nil).
  void SetArgument(size_t n, TExpToken* node);

  // How the value is handed to a custom function: strings of more than 512 characters and
  // every BLOB go as a Memo (type 3, subtype 22, 8 bytes: 32-bit length, 32-bit handle of
  // the buffer); anything else with its own type, subtype, size and bytes.
  uint8_t GetParamDataType() const;
  uint8_t GetParamSubType() const;
  int32_t GetParamSize() const;
  // Writes GetParamSize() bytes to `out`. For the Memo form the second 32-bit word is
  // `bufferHandle` (a pointer never goes into a value image; the caller keeps the side table).
  void GetParamValue(uint8_t* out, uint32_t bufferHandle = 0) const;
  // True when the value goes to a custom function in the Memo form.
  bool ParamIsMemo() const;

  // --- Stream record (layout at the top of this file) ----------------------------------
  uint32_t StreamSize() const;
  // Appends the record at `offset`, growing `buffer` to exactly the end of each item;
  // returns the offset behind the record.
  uint32_t WriteToStream(std::vector<uint8_t>& buffer, uint32_t offset);
  // Reads a record at `offset` and returns the offset behind it. Every length is checked
  // against the buffer; a short or inconsistent record raises the engine's stream error.
  uint32_t ReadFromStream(const uint8_t* buffer, size_t bufferSize, uint32_t offset);
};

// Frees a whole tree (exptree.h); used as the owning pointer's deleter.
struct TExpTreeDeleter {
  void operator()(TExpToken* root) const noexcept;
};
// Owner of a whole tree through its root.
using TExpTreePtr = std::unique_ptr<TExpToken, TExpTreeDeleter>;

}  // namespace tb
