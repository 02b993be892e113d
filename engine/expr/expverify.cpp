/*
 * Type-checks an expression tree and fills in the result type, subtype, size and scale of its
 * operators and functions. Verify starts VerifyNode at the root, which hands each node to the step
 * for its kind; that step verifies operands or arguments first, checks their types against type
 * sets and derives the node's own type from them. String literals beside a date, time or timestamp
 * become stored values before the check. Where a condition is wanted, WrapCondition rewrites a
 * bare truth value in place into a comparison with TRUE, guided by the Parent links the walk sets.
 * A violation raises an engine error with a source position, and later steps rely on the checks
 * before them.
 */
#include "engine/expr/expverify.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "engine/expr/exptree.h"
#include "engine/storage/convert/fieldconv.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// A type word of the messages and the type (and, where it matters, the subtype) it stands for.
struct TTypeWord {
  const char* Word;
  uint8_t DataType;
  int16_t SubType;  // -1: named whatever subtypes the set holds
};

// In the order a type list names them.
constexpr TTypeWord kTypeWords[] = {
    {"FixedChar", FLD_STRING, FLDSUB_FIXED}, {"GUID", FLD_STRING, FLDSUB_GUID},
    {"String", FLD_STRING, FLDSUB_NONE},     {"Bytes", FLD_BYTES, -1},
    {"VarBytes", FLD_VARBYTES, -1},          {"Boolean", FLD_BOOLEAN, -1},
    {"SmallInt", FLD_SMALLINT, -1},          {"Word", FLD_WORD, -1},
    {"AutoInc", FLD_INTEGER, FLDSUB_AUTOINC}, {"Integer", FLD_INTEGER, FLDSUB_NONE},
    {"LargeInt", FLD_LARGEINT, -1},          {"Currency", FLD_FLOAT, FLDSUB_MONEY},
    {"Float", FLD_FLOAT, FLDSUB_NONE},       {"BCD", FLD_BCD, -1},
    {"Date", FLD_DATE, -1},                  {"Time", FLD_TIME, -1},
    {"Timestamp", FLD_TIMESTAMP, -1},        {"Memo", FLD_BLOB, FLDSUB_MEMO},
    {"Graphic", FLD_BLOB, FLDSUB_GRAPHIC},   {"BLOB", FLD_BLOB, FLDSUB_NONE},
};

// Sets written out in place by the operand rules.
constexpr TTypeSet tsStringRight{{FLD_STRING}, {FLDSUB_NONE, FLDSUB_FIXED, FLDSUB_GUID}};
// Used by CheckStringRight when the right operand is not a String, so that its error message
// offers Memo next to the String kinds.
constexpr TTypeSet tsStringOrMemo{{FLD_STRING, FLD_BLOB},
                                  {FLDSUB_NONE, FLDSUB_MEMO, FLDSUB_FIXED, FLDSUB_GUID}};
constexpr TTypeSet tsMemoOnly{{FLD_BLOB}, {FLDSUB_MEMO}};
// A Date and a Timestamp may be compared with each other, while a Time goes only with a Time.
constexpr TTypeSet tsDateOrTimestamp{{FLD_DATE, FLD_TIMESTAMP}, {FLDSUB_NONE}};
constexpr TTypeSet tsTimeOnly{{FLD_TIME}, {FLDSUB_NONE}};
// What may stand to the right of an integer in an equality test. Boolean is included here but not
// in the sets used for arithmetic on integers.
constexpr TTypeSet tsIntegerPartner{
    {FLD_BOOLEAN, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD, FLD_WORD, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC}};
constexpr TTypeSet tsBytesPartner{{FLD_BYTES, FLD_VARBYTES}, {FLDSUB_NONE}};
// An integer may have a date, time or timestamp added to it; BinaryResultType then gives the sum
// the date-time type, so 5 + D is a Date when D is one.
constexpr TTypeSet tsAddToInteger{{FLD_DATE, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD,
                                   FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_LARGEINT},
                                  {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC}};
// Only whole numbers or another Date can be taken from a Date; Float and BCD are left out. The two
// sets below follow the same pattern for Time and Timestamp.
constexpr TTypeSet tsDateMinus{{FLD_DATE, FLD_SMALLINT, FLD_INTEGER, FLD_WORD, FLD_LARGEINT},
                               {FLDSUB_NONE, FLDSUB_AUTOINC}};
constexpr TTypeSet tsTimeMinus{{FLD_SMALLINT, FLD_INTEGER, FLD_TIME, FLD_WORD, FLD_LARGEINT},
                               {FLDSUB_NONE, FLDSUB_AUTOINC}};
constexpr TTypeSet tsTimestampMinus{
    {FLD_DATE, FLD_SMALLINT, FLD_INTEGER, FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_AUTOINC}};
constexpr TTypeSet tsCastToDate{{FLD_STRING, FLD_DATE, FLD_BYTES, FLD_TIMESTAMP, FLD_VARBYTES},
                                {FLDSUB_NONE, FLDSUB_FIXED}};
// Dates and times are absent, so casting a Date column to Integer is refused. Text and bytes are
// admitted by type alone; whether their content is a number is not looked at here.
constexpr TTypeSet tsCastToNumber{{FLD_STRING, FLD_BOOLEAN, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT,
                                   FLD_BCD, FLD_BYTES, FLD_WORD, FLD_VARBYTES, FLD_LARGEINT},
                                  {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC, FLDSUB_FIXED}};
constexpr TTypeSet tsCastToTime{{FLD_STRING, FLD_BYTES, FLD_TIME, FLD_TIMESTAMP, FLD_VARBYTES},
                                {FLDSUB_NONE, FLDSUB_FIXED}};
constexpr TTypeSet tsCastToTimestamp{
    {FLD_STRING, FLD_DATE, FLD_BYTES, FLD_TIME, FLD_TIMESTAMP, FLD_VARBYTES},
    {FLDSUB_NONE, FLDSUB_FIXED}};

// What one argument of a function with a fixed result type must be.
enum class TArgumentRule : uint8_t { None, Text, Numeric, DatePart };

// The functions whose arguments each follow one rule and whose result type does not depend on
// them: a row per function, checked argument by argument in order.
struct TFixedResultFunction {
  uint8_t Code;
  // Rules for arguments 0 and 1. None means that the argument is neither required nor
  // type-checked, so surplus arguments pass this table unnoticed.
  TArgumentRule Arguments[2];
  uint8_t ResultType;
  int32_t ResultSize;
};

constexpr TArgumentRule kNoArgument = TArgumentRule::None;
constexpr TArgumentRule kText = TArgumentRule::Text;
constexpr TArgumentRule kNumeric = TArgumentRule::Numeric;
constexpr TArgumentRule kDatePart = TArgumentRule::DatePart;

// VerifyFunction looks here before its switch and returns on a match, so a function listed here
// never reaches a case label there. Adding a row is enough for a function that fits the pattern;
// one whose type depends on its arguments belongs in the switch.
constexpr TFixedResultFunction kFixedResultFunctions[] = {
    {FN_STDDEV, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_COUNT, {kNoArgument, kNoArgument}, FLD_INTEGER, 4},
    {FN_LENGTH, {kText, kNoArgument}, FLD_INTEGER, 4},
    {FN_POSITION, {kText, kText}, FLD_INTEGER, 4},
    {FN_OCCURS, {kText, kText}, FLD_INTEGER, 4},
    {FN_EXTRACT_YEAR, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_MONTH, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_WEEK, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_DAY, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_DAYOFWEEK, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_DAYOFYEAR, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_HOUR, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_MINUTE, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_SECOND, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_EXTRACT_MSECOND, {kDatePart, kNoArgument}, FLD_INTEGER, 4},
    {FN_YEARSFROMMSECS, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_DAYSFROMMSECS, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_HOURSFROMMSECS, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_MINSFROMMSECS, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_SECSFROMMSECS, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_MSECSFROMMSECS, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_SIGN, {kNumeric, kNoArgument}, FLD_INTEGER, 4},
    {FN_ACOS, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_ASIN, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_ATAN, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_COS, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_COT, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_DEGREES, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_EXP, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_LOG, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_LOG10, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_RADIANS, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_SIN, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_SQRT, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_TAN, {kNumeric, kNoArgument}, FLD_FLOAT, 8},
    {FN_ATAN2, {kNumeric, kNumeric}, FLD_FLOAT, 8},
    {FN_POWER, {kNumeric, kNumeric}, FLD_FLOAT, 8},
    {FN_CEILING, {kNumeric, kNoArgument}, FLD_LARGEINT, 8},
    {FN_FLOOR, {kNumeric, kNoArgument}, FLD_LARGEINT, 8},
    {FN_PI, {kNoArgument, kNoArgument}, FLD_FLOAT, 8},
};

// Nil means that the function has no row, and VerifyFunction goes on to its switch.
const TFixedResultFunction* FindFixedResultFunction(uint8_t code) {
  for (const TFixedResultFunction& row : kFixedResultFunctions)
    if (row.Code == code) return &row;
  return nullptr;
}

// Upper limit for the length given to a String or byte cast. For a String the terminating zero
// comes on top, so the stored size can reach 513.
constexpr int32_t kMaxCastLength = 512;
constexpr const char* kLengthMessage =
    "Length argument must be greater than 0 and less than or equal to 512";
constexpr const char* kScaleMessage =
    "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0";

// LargeInt is left out on purpose of the result rules: two operands that pass here give an
// Integer, while a LargeInt among them gives a LargeInt.
bool IsInt(uint8_t t) { return t == FLD_SMALLINT || t == FLD_INTEGER || t == FLD_WORD; }
bool IsIntOrLarge(uint8_t t) { return IsInt(t) || t == FLD_LARGEINT; }
bool IsDateTimeCode(uint8_t t) { return t == FLD_DATE || t == FLD_TIME || t == FLD_TIMESTAMP; }
bool IsTextOrBlob(uint8_t t) { return t == FLD_STRING || t == FLD_BLOB; }
// True only for a literal NULL. A column that may hold NULL does not count, and a nil node gives
// false.
bool IsNullConstant(const TExpToken* node) {
  return node != nullptr && node->Kind == EXP_CONSTANT && node->IsNull != 0;
}

// "a, b, or c": the words joined by ", " with "or " after the last ", " when there are two or
// more.
std::string JoinWords(const std::vector<const char*>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // Two words give "a, or b", three give "a, b, or c", and a single word stands alone.
    if (i > 0) text += words.size() > 1 && i + 1 == words.size() ? ", or " : ", ";
    text += words[i];
  }
  return text;
}

// Stores a result type and size; the value buffer follows the size (exptoken.h), so a size is
// kept within what a 32-bit size can say.
void SetResult(TExpToken& node, uint8_t type, uint8_t subType, int64_t size, uint8_t scale) {
  node.DataType = type;
  node.SubType = subType;
  // Callers add and multiply sizes in 64 bits, so the sum of two large sizes arrives here intact
  // and is cut to the 32-bit maximum instead of wrapping to a negative number. A negative size
  // becomes 0.
  node.SetValueSize(int32_t(std::clamp<int64_t>(size, 0, std::numeric_limits<int32_t>::max())));
  node.Scale = scale;
}

// "from [n]": the argument's type, subtype (a BLOB gives a Memo), size, and scale 0.
void TakeFrom(TExpToken& node, const TExpToken& argument) {
  // The callers have already refused any BLOB that is not a Memo, so naming the result a Memo
  // loses nothing. A String keeps its own subtype, for instance FixedChar.
  const uint8_t subType = argument.DataType == FLD_BLOB ? uint8_t(FLDSUB_MEMO) : argument.SubType;
  SetResult(node, argument.DataType, subType, argument.ValueSize, 0);
}

// Unlike TakeFrom, this keeps the subtype as it is and carries the scale over, which BCD results
// need.
void TakeAll(TExpToken& node, const TExpToken& from) {
  SetResult(node, from.DataType, from.SubType, from.ValueSize, from.Scale);
}

// The text of a String constant: its bytes up to the first zero within ValueSize.
std::string ConstantText(const TExpToken& node) {
  if (!node.ValueData() || node.ValueSize <= 0) return {};
  // The declared size may exceed what the buffer really holds, so the scan for the zero is bounded
  // by the smaller of the two.
  const size_t limit = std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  return std::string(p, strnlen(p, limit));
}

// The integer a length, scale or count argument holds: SmallInt, Word, Integer, or the low 32
// bits of a LargeInt; 0 for any other type. Only constants hold a value at verification.
int32_t IntegerValueOf(const TExpToken& node) {
  const uint8_t* p = node.ValueData();
  if (!p) return 0;
  // The value bytes are copied out with memcpy because the buffer need not be aligned for the
  // integer type.
  switch (node.DataType) {
    case FLD_SMALLINT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case FLD_WORD: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case FLD_INTEGER:
    case FLD_LARGEINT: {
      // Reads the first four bytes in both cases. For a LargeInt these are the low half on a
      // little-endian machine, so 4294967297 reads as 1.
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0;
  }
}

// Converts a String constant's text, as the engine's fixed form of a date (2), time (10) or
// timestamp (11), into that type's stored value. False, the node untouched, when it is not one.
bool StoreEngineText(TExpToken& node, uint8_t dataType) {
  const std::string text = ConstantText(node);
  // Longer text cannot be one of the fixed forms. Stopping one short of the buffer size also keeps
  // a zero behind the copied text, because the buffer starts out zeroed.
  if (text.size() >= FIELD_TEXT_BUFFER_SIZE) return false;
  char buffer[FIELD_TEXT_BUFFER_SIZE] = {};
  std::memcpy(buffer, text.data(), text.size());
  // The conversion overwrites the local buffer, not the node. That is what lets
  // VerifyExtractArgument try one type after another on the same literal.
  if (!EngineTextToStoredValue(buffer, dataType)) return false;
  const int32_t size = dataType == FLD_TIMESTAMP ? 8 : 4;
  node.ReserveValue(size);
  node.ValueSize = size;
  // Clears the whole capacity, not just the 4 or 8 bytes used, so that no rest of the old text
  // stays behind the new value.
  std::memset(node.ValueData(), 0, node.ValueCapacity);
  std::memcpy(node.ValueData(), buffer, size);
  node.DataType = dataType;
  return true;
}

// Result type of "*" for the numeric types.
uint8_t ProductType(uint8_t a, uint8_t b) {
  // The order of the tests ranks the types. SmallInt times Word is Integer, Integer times LargeInt
  // is LargeInt, and Float beats BCD, so BCD times Float gives Float. Sums and differences of
  // numbers use the same ranking.
  if (IsInt(a) && IsInt(b)) return FLD_INTEGER;
  if (IsIntOrLarge(a) && IsIntOrLarge(b)) return FLD_LARGEINT;
  if (a == FLD_FLOAT || b == FLD_FLOAT) return FLD_FLOAT;
  if (a == FLD_BCD || b == FLD_BCD) return FLD_BCD;
  return a;
}

// Result type of a binary operator for operand types the operand checks admitted. An untyped
// operand (NULL) takes the type of the other one; two untyped operands give an untyped result.
uint8_t BinaryResultType(uint8_t op, uint8_t a, uint8_t b) {
  // Comparisons and the logical operators are answered first, so they are Boolean even when both
  // operands are untyped.
  switch (op) {
    case OP_EQUAL: case OP_NOT_EQUAL: case OP_GREATER: case OP_LESS: case OP_GREATER_EQUAL:
    case OP_LESS_EQUAL: case OP_AND: case OP_OR:
      return FLD_BOOLEAN;
    default: break;
  }
  // The second line sees the result of the first. NULL + Integer makes both types Integer; if both
  // are still unknown afterwards, there was no typed operand at all.
  if (a == FLD_UNKNOWN) a = b;
  if (b == FLD_UNKNOWN) b = a;
  if (a == FLD_UNKNOWN) return FLD_UNKNOWN;
  switch (op) {
    case OP_ADD:
      if (a == FLD_STRING && b == FLD_STRING) return FLD_STRING;
      // Two Strings were handled above, so at least one operand is a BLOB here and the joined text
      // becomes a BLOB.
      if (IsTextOrBlob(a) && IsTextOrBlob(b)) return FLD_BLOB;
      // A date, time or timestamp on either side decides the type: D + 5 and 5 + D are both of D's
      // type.
      if (IsDateTimeCode(a)) return a;
      if (IsDateTimeCode(b)) return b;
      return ProductType(a, b);
    case OP_SUBTRACT:
      // Two Dates give an Integer difference, while a Date minus a whole number stays a Date.
      // Since NULL has taken the other operand's type above, a Date minus NULL counts as Date
      // minus Date.
      if (a == FLD_DATE) return b == FLD_DATE ? FLD_INTEGER : FLD_DATE;
      if (a == FLD_TIME) return b == FLD_TIME ? FLD_INTEGER : FLD_TIME;
      // A Timestamp minus any date-time type is a Float; minus a number it stays a Timestamp.
      if (a == FLD_TIMESTAMP) return IsDateTimeCode(b) ? FLD_FLOAT : FLD_TIMESTAMP;
      return ProductType(a, b);
    case OP_MULTIPLY:
      return ProductType(a, b);
    case OP_DIVIDE:
      // Dividing integers gives a Float, so 7 / 2 keeps its fraction.
      if (IsIntOrLarge(a) && IsIntOrLarge(b)) return FLD_FLOAT;
      // BCD survives a division only when the other side is not a Float: BCD / Integer is BCD, BCD
      // / Float is Float.
      if ((a == FLD_BCD && b != FLD_FLOAT) || (b == FLD_BCD && a != FLD_FLOAT)) return FLD_BCD;
      return FLD_FLOAT;
    case OP_MOD:
      // Only two operands of at most Integer width give an Integer; a LargeInt on either side
      // widens the remainder's type.
      return IsInt(a) && IsInt(b) ? FLD_INTEGER : FLD_LARGEINT;
    default:
      return FLD_UNKNOWN;
  }
}

// Value size of an operator's result by its type; -1 for a type sized otherwise.
int32_t ResultTypeSize(uint8_t type) {
  // Callers that need a real size turn the -1 into 0, or keep the size the node already has.
  // String and the byte types end up there because their size depends on the operands or on a
  // length argument.
  switch (type) {
    case FLD_DATE: case FLD_INTEGER: case FLD_TIME: return 4;
    case FLD_BLOB: case FLD_FLOAT: case FLD_TIMESTAMP: case FLD_LARGEINT: return 8;
    case FLD_BOOLEAN: case FLD_SMALLINT: case FLD_WORD: return 2;
    case FLD_BCD: return 34;
    default: return -1;
  }
}

// The engine's custom function of that name (ignoring case), or nil.
const TCustomFunctionDef* FindCustomFunctionDef(const std::string& name) {
  // The returned pointer leads into the engine's own list, so it is good only as long as that list
  // is not changed. With equal names the first entry wins.
  for (const TCustomFunctionDef& def : GetDataEngine().CustomFunctions)
    if (AnsiSameText(def.Name, name)) return &def;
  return nullptr;
}

// Takes back one level of depth when VerifyNode is left, whether by return or by an exception.
struct TDepthGuard {
  int& depth;
  ~TDepthGuard() { --depth; }
};

}  // namespace

// The set's types and subtypes are tested separately, so a word appears when its type and its
// subtype both occur in the set, even if they were meant for different types. tsDateOrTimestamp
// reads "NULL, Date, or Timestamp expression".
std::string TypeListText(const TTypeSet& set) {
  std::vector<const char*> words;
  for (const TTypeWord& w : kTypeWords)
    if (set.HasType(w.DataType) && (w.SubType < 0 || set.HasSubType(uint8_t(w.SubType))))
      words.push_back(w.Word);
  // NULL is named first in every list, also where the check at hand was told to refuse it.
  std::string text = "NULL";
  if (!words.empty()) text += ", " + JoinWords(words);
  return text + " expression";
}

bool IsCaseFunction(const TExpToken& node) {
  return node.Kind == EXP_FUNCTION && (node.Operator == FN_UPPER || node.Operator == FN_LOWER);
}

bool IsCaseFunctionOfColumn(const TExpToken& node) {
  return IsCaseFunction(node) && node.Arguments.size() == 1 && node.Arguments[0] != nullptr &&
         node.Arguments[0]->Kind == EXP_COLUMN;
}

bool IsTextSearchFunction(const TExpToken& node) {
  return node.Kind == EXP_FUNCTION && node.Operator == FN_TEXTSEARCH;
}

// Finds the node at which an error about a whole operand is reported. Only the operands of
// operators are followed; a predicate or function counts as a single node with its own position.
// For a + b the operator itself is not a candidate, and the position of b is taken.
const TExpToken& LastPositionOf(const TExpToken& node) {
  // In-order over the operands of operators, so that on equal positions the right-most wins.
  // Bounded, so that a tree sharing or looping back on its nodes cannot hold it forever.
  constexpr size_t kMaxSteps = size_t(1) << 20;
  const TExpToken* best = nullptr;
  std::vector<const TExpToken*> pending{&node};
  for (size_t steps = 0; !pending.empty() && steps < kMaxSteps; ++steps) {
    const TExpToken* n = pending.back();
    pending.pop_back();
    const bool binary = n->Kind == EXP_BINARY || n->Kind == EXP_COMPARE;
    if ((n->Kind == EXP_UNARY && n->Left) || (binary && (n->Left || n->Right))) {
      // The right operand is pushed first so that the left one is popped first, which gives the
      // left-to-right order that the tie rule below depends on.
      if (binary && n->Right) pending.push_back(n->Right);
      if (n->Left) pending.push_back(n->Left);
      continue;
    }
    // Using >= for the column lets a later node replace an earlier one at the same position.
    if (!best || n->Line > best->Line || (n->Line == best->Line && n->Column >= best->Column))
      best = n;
  }
  // Nothing was collected only if the step limit ran out before a leaf was reached; the node
  // itself then serves as the position.
  return best ? *best : node;
}

// --- Errors ----------------------------------------------------------------------------------

void TExpressionVerifier::RaiseErrorAt(uint32_t line, uint32_t column,
                                       const std::string& message) {
  // The context is appended before the cut to 255 bytes, so with a long message it is the context
  // that gets shortened. Line and column are passed separately and survive the cut.
  std::string text = message + " in " + ContextText;
  if (text.size() > 255) text.resize(255);
  GetDataEngine().RaiseError(ParseErrorCode,
                             {.Database = DatabaseName, .Table = TableName, .Message = text},
                             int32_t(line), int32_t(column));
}

// Reports at the node's own position and quotes its Text. RaiseNodeError instead goes to the last
// position inside the operand, for messages about a whole expression.
void TExpressionVerifier::RaiseExpected(const TExpToken& node, const std::string& what) {
  RaiseErrorAt(node.Line, node.Column, "Expected " + what + " but instead found " + node.Text);
}

void TExpressionVerifier::RaiseNodeError(const TExpToken& node, const std::string& message) {
  const TExpToken& at = LastPositionOf(node);
  RaiseErrorAt(at.Line, at.Column, message);
}

void TExpressionVerifier::RaiseInvalid(const TExpToken& node) {
  RaiseErrorAt(node.Line, node.Column, "Invalid expression " + node.Text + " found ");
}

// Builds the expectation from node kinds, for places where the form matters and not the type, such
// as a function that accepts only a column.
void TExpressionVerifier::RaiseKindError(const TExpToken& node,
                                         std::initializer_list<uint8_t> kinds) {
  std::vector<const char*> words;
  for (uint8_t kind : kinds) words.push_back(ExpKindWord(kind));
  RaiseExpected(node, JoinWords(words));
}

// Raises for a missing argument and for a nil slot alike, which is why callers use the returned
// reference without testing it. The error is placed at the function or predicate, as there is no
// argument to point to.
TExpToken& TExpressionVerifier::RequiredArgument(const TExpToken& node, size_t n) {
  TExpToken* argument = node.GetArgument(n);
  if (!argument) RaiseInvalid(node);
  return *argument;
}

// --- Single checks ---------------------------------------------------------------------------

void TExpressionVerifier::CheckType(const TExpToken& node, const TTypeSet& set, bool allowNull) {
  // The set is asked first. An untyped node, such as a literal NULL, that the set does not hold
  // passes only if the caller allows it.
  if (set.Holds(node.DataType, node.SubType)) return;
  if (allowNull && node.DataType == FLD_UNKNOWN) return;
  RaiseExpected(node, TypeListText(set));
}

// Text means a String of any listed subtype or a Memo. Anything that is not a String is measured
// against the Memo set, so for an Integer argument the message reads "Expected NULL, Memo
// expression but instead found ...".
void TExpressionVerifier::CheckTextType(const TExpToken& node, bool allowNull) {
  if (node.DataType == FLD_STRING)
    CheckType(node, tsStringRight, allowNull);
  else
    CheckType(node, tsMemoOnly, allowNull);
}

void TExpressionVerifier::CheckBlobType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsBlob, allowNull);
}
void TExpressionVerifier::CheckIntegerType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsIntegral, allowNull);
}
void TExpressionVerifier::CheckNumericType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsNumeric, allowNull);
}
void TExpressionVerifier::CheckConditionType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsCondition, allowNull);
}
void TExpressionVerifier::CheckMinMaxType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsMinMax, allowNull);
}
void TExpressionVerifier::CheckAverageType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsAverageable, allowNull);
}
void TExpressionVerifier::CheckDateTimeType(const TExpToken& node, bool allowNull) {
  CheckType(node, tsDateTime, allowNull);
}

void TExpressionVerifier::CheckColumnName(const TExpToken& node) {
  if (node.Kind != EXP_COLUMN) RaiseKindError(node, {EXP_COLUMN});
}
void TExpressionVerifier::CheckConstantValue(const TExpToken& node) {
  if (node.Kind != EXP_CONSTANT) RaiseKindError(node, {EXP_CONSTANT});
}
void TExpressionVerifier::CheckColumnOrConstant(const TExpToken& node) {
  if (node.Kind != EXP_COLUMN && node.Kind != EXP_CONSTANT)
    RaiseKindError(node, {EXP_COLUMN, EXP_CONSTANT});
}

// Shared by equality, ordering and "+" when the left operand is text. The String case is split off
// so that a String with an unsuitable subtype is answered with the String kinds only.
void TExpressionVerifier::CheckStringRight(const TExpToken& left, const TExpToken& right,
                                           bool allowNull) {
  // A BLOB or Graphic compares with nothing typed: only IS [NOT] NULL passes.
  if (left.DataType == FLD_BLOB && left.SubType != FLDSUB_MEMO)
    CheckType(right, tsEmpty, allowNull);
  else if (right.DataType == FLD_STRING)
    CheckType(right, tsStringRight, allowNull);
  else
    CheckType(right, tsStringOrMemo, allowNull);
}

// The left operand selects the set for the right one, so the rule is not symmetrical. Callers run
// ConvertDateTimeConstant first; otherwise D = '2024-02-29' would be refused here, with a String
// beside a Date.
void TExpressionVerifier::CheckEqualOperands(const TExpToken& left, const TExpToken& right,
                                             bool allowNull) {
  CheckType(left, tsComparable, allowNull);
  switch (left.DataType) {
    case FLD_STRING: case FLD_BLOB: CheckStringRight(left, right, allowNull); break;
    case FLD_DATE: case FLD_TIMESTAMP: CheckType(right, tsDateOrTimestamp, allowNull); break;
    case FLD_TIME: CheckType(right, tsTimeOnly, allowNull); break;
    case FLD_BOOLEAN: CheckType(right, tsCondition, allowNull); break;
    case FLD_SMALLINT: case FLD_INTEGER: case FLD_WORD: case FLD_LARGEINT:
      CheckType(right, tsIntegerPartner, allowNull);
      break;
    case FLD_FLOAT: case FLD_BCD: CheckType(right, tsNumeric, allowNull); break;
    case FLD_BYTES: case FLD_VARBYTES: CheckType(right, tsBytesPartner, allowNull); break;
    default: break;  // untyped: the right operand is not checked
  }
}

// Used where values stand in for one another, as alternatives of one result or as an argument for
// a declared parameter, and are not compared. A plain BLOB may therefore meet another BLOB here,
// while CheckStringRight refuses that pair. Types other than BLOB follow the equality rules.
void TExpressionVerifier::CheckCompatible(const TExpToken& left, const TExpToken& right,
                                          bool allowNull) {
  if (left.DataType == FLD_BLOB) {
    CheckType(left, tsComparable, allowNull);
    if (left.SubType != FLDSUB_MEMO)
      CheckType(right, tsBlob, allowNull);
    else if (right.DataType == FLD_STRING)
      CheckType(right, tsStringRight, allowNull);
    else
      CheckType(right, tsMemoOnly, allowNull);
    return;
  }
  CheckEqualOperands(left, right, allowNull);
}

// Expects both operands to be present, verified and with date literals converted; VerifyBinary
// sees to that. It only accepts or refuses, and BinaryResultType relies on the combinations
// refused here.
void TExpressionVerifier::CheckBinaryOperands(const TExpToken& node, bool allowNull) {
  const TExpToken& left = *node.Left;
  const TExpToken& right = *node.Right;
  const uint8_t type = left.DataType;
  switch (node.Operator) {
    case OP_EQUAL: case OP_NOT_EQUAL:
      CheckEqualOperands(left, right, allowNull);
      return;
    case OP_GREATER: case OP_LESS: case OP_GREATER_EQUAL: case OP_LESS_EQUAL:
      CheckType(left, tsOrderable, allowNull);
      // Ordering needs its own chain because it is narrower than equality: an integer is ordered
      // only against the numeric set, while it may be tested for equality with a Boolean.
      if (IsTextOrBlob(type))
        CheckStringRight(left, right, allowNull);
      else if (type == FLD_DATE || type == FLD_TIMESTAMP)
        CheckType(right, tsDateOrTimestamp, allowNull);
      else if (type == FLD_TIME)
        CheckType(right, tsTimeOnly, allowNull);
      else if (tsNumeric.HasType(type))
        CheckType(right, tsNumeric, allowNull);
      return;  // Bytes and VarBytes: the right operand is not checked
    case OP_AND: case OP_OR:
      CheckType(left, tsBoolean, allowNull);
      if (type == FLD_BOOLEAN) CheckType(right, tsBoolean, allowNull);
      return;
    case OP_ADD:
      CheckType(left, tsAdditive, allowNull);
      if (IsTextOrBlob(type))
        CheckStringRight(left, right, allowNull);
      else if (IsDateTimeCode(type))
        CheckType(right, tsIntegral, allowNull);
      else if (IsIntOrLarge(type))
        CheckType(right, tsAddToInteger, allowNull);
      else if (type == FLD_FLOAT || type == FLD_BCD)
        CheckType(right, tsNumeric, allowNull);
      return;
    case OP_SUBTRACT:
      CheckType(left, tsSubtractive, allowNull);
      if (type == FLD_DATE)
        CheckType(right, tsDateMinus, allowNull);
      else if (type == FLD_TIME)
        CheckType(right, tsTimeMinus, allowNull);
      else if (type == FLD_TIMESTAMP)
        CheckType(right, tsTimestampMinus, allowNull);
      else if (type != FLD_UNKNOWN)
        CheckType(right, tsNumeric, allowNull);
      return;
    case OP_MULTIPLY: case OP_DIVIDE:
      CheckType(left, tsNumeric, allowNull);
      if (type != FLD_UNKNOWN) CheckType(right, tsNumeric, allowNull);
      return;
    case OP_MOD:
      CheckType(left, tsIntegral, allowNull);
      if (type != FLD_UNKNOWN) CheckType(right, tsIntegral, allowNull);
      return;
    default:
      RaiseInvalid(node);
  }
}

void TExpressionVerifier::CheckCastSource(const TExpToken& node, bool allowNull) {
  // For a CAST the node's DataType is the target type, set before verification, so this tests
  // whether the target is allowed at all. The switch below then picks the source types that this
  // target accepts.
  CheckType(node, tsCastable, allowNull);
  const TExpToken& source = RequiredArgument(node, 0);
  switch (node.DataType) {
    case FLD_DATE: CheckType(source, tsCastToDate, allowNull); break;
    case FLD_BOOLEAN: case FLD_SMALLINT: case FLD_INTEGER: case FLD_FLOAT: case FLD_BCD:
    case FLD_WORD: case FLD_LARGEINT:
      CheckType(source, tsCastToNumber, allowNull);
      break;
    case FLD_TIME: CheckType(source, tsCastToTime, allowNull); break;
    case FLD_TIMESTAMP: CheckType(source, tsCastToTimestamp, allowNull); break;
    default: break;  // String, BLOB, Bytes and VarBytes take anything
  }
}

// --- Typing steps ----------------------------------------------------------------------------

void TExpressionVerifier::ConvertDateTimeConstant(const TExpToken& typed, TExpToken& other) {
  // Acts only on a String literal that faces a date-time operand. Callers invoke it in both
  // directions; at most one of the two calls converts, since a converted literal is no longer a
  // String and its partner never was one. Columns and computed strings are left alone and fail the
  // type check later.
  if (!IsDateTimeCode(typed.DataType) || other.Kind != EXP_CONSTANT ||
      other.DataType != FLD_STRING)
    return;
  // The literal must fit the partner's exact type, so a text that does not read as a Time raises
  // here, at the literal, when its partner is a Time.
  if (!StoreEngineText(other, typed.DataType)) RaiseExpected(other, TypeListText(tsDateTime));
  other.Scale = typed.Scale;
}

// Settles size and scale for a CAST. Argument 0 is the source, argument 1 an optional length and
// argument 2 an optional scale. The type and subtype stay as they are; the value size and scale
// are what changes.
void TExpressionVerifier::SetTypeSize(TExpToken& node) {
  const TExpToken* source = node.GetArgument(0);
  const TExpToken* length = node.GetArgument(1);
  const int64_t sourceSize = source ? source->ValueSize : 10;
  int64_t size = node.ValueSize;
  uint8_t scale = 0;
  switch (node.DataType) {
    case FLD_STRING:
      if (node.SubType == FLDSUB_GUID) {
        size = 39;
      } else if (length) {
        CheckType(*length, tsIntegral, false);
        const int64_t n = IntegerValueOf(*length);
        // For the wide subtype a character counts twice against the limit, so at most 256
        // characters are allowed where other Strings may have 512.
        const int64_t room = node.SubType == FLDSUB_WIDE ? 2 * n : n;
        if (room < 1 || room > kMaxCastLength) RaiseNodeError(node, kLengthMessage);
        // Adds the terminating zero: a length of 20 gives a size of 21. The limit was tested
        // without it.
        size = n + 1;
      } else {
        size = sourceSize;
      }
      break;
    case FLD_BYTES: case FLD_VARBYTES:
      if (length) {
        CheckType(*length, tsIntegral, false);
        size = IntegerValueOf(*length);
      } else {
        size = sourceSize;
      }
      // Applies to the size inherited from the source as well, so casting a source larger than 512
      // to bytes without a length is refused. No byte is added for a zero here.
      if (size < 1 || size > kMaxCastLength) RaiseNodeError(node, kLengthMessage);
      break;
    case FLD_BCD:
      size = 34;
      // A scale is taken only when both the length and the scale are given; otherwise it stays 0.
      if (length && node.GetArgument(2)) {
        const TExpToken& scaleArgument = *node.GetArgument(2);
        CheckType(scaleArgument, tsIntegral, false);
        scale = uint8_t(IntegerValueOf(scaleArgument));
        if (scale > 4) RaiseNodeError(scaleArgument, kScaleMessage);
      }
      break;
    case FLD_BLOB:
      // Without a source argument the node keeps the size it had.
      if (source) size = source->ValueSize;
      break;
    default:
      if (ResultTypeSize(node.DataType) >= 0) size = ResultTypeSize(node.DataType);
      break;
  }
  SetResult(node, node.DataType, node.SubType, size, scale);
}

// Turns a bare truth value in a condition into an explicit comparison: Active AND Age > 1 becomes
// Active = TRUE AND Age > 1. The node is changed in place and its old content moves to a new left
// child, so pointers and references to it held by the parent or by a caller stay valid.
void TExpressionVerifier::WrapCondition(TExpToken& node, bool asCondition) {
  if (!asCondition || !tsCondition.HasType(node.DataType)) return;
  const TExpToken* parent = node.Parent;
  // The flag is passed down through every operand and argument, so the parent decides whether this
  // spot is a condition: the root, or directly under NOT, AND or OR. Below "=" or inside a
  // function call the value stays bare, which also keeps the comparison built here from being
  // wrapped again.
  if (parent && parent->Operator != OP_NOT && parent->Operator != OP_AND &&
      parent->Operator != OP_OR)
    return;
  // Both new nodes exist before the node changes, so a failed allocation leaves it whole.
  auto self = std::make_unique<TExpToken>();
  auto truth = std::make_unique<TExpToken>();
  self->Assign(node);
  // Assign does not carry the position and FoldedFrom over, so they are set by hand; without them
  // an error about the moved node would have no position.
  self->Line = node.Line;
  self->Column = node.Column;
  self->FoldedFrom = node.FoldedFrom;
  self->Parent = &node;
  // The children were linked to the old node and now hang under the new one, so their Parent links
  // have to follow.
  for (TExpToken* operand : {self->Left, self->Right})
    if (operand) operand->Parent = self.get();
  for (TExpToken* argument : self->Arguments)
    if (argument) argument->Parent = self.get();

  truth->Kind = EXP_CONSTANT;
  truth->Text = "TRUE";
  truth->DataType = FLD_BOOLEAN;
  truth->SetValueSize(2);
  truth->ValueData()[0] = 1;
  truth->Owner = node.Owner;
  truth->Line = node.Line;
  truth->Column = node.Column;
  truth->Parent = &node;

  // The node itself becomes the comparison; what made it a column, constant or call moved.
  node.Kind = EXP_BINARY;
  node.Operator = OP_EQUAL;
  node.Text = "=";
  node.ColumnName.clear();
  node.TableName.clear();
  node.FieldNo = 0;
  node.Source = nullptr;
  node.CustomFunction = nullptr;
  node.FoldedFrom = nullptr;
  node.IsNull = 0;
  node.PartialLength = 0;
  node.CaseInsensitive = 0;
  // Only drops the links. The argument nodes are still reachable through the new left child, and
  // freeing them here would leave it with dangling pointers.
  node.Arguments.clear();
  SetResult(node, FLD_BOOLEAN, 0, 2, 0);
  std::memset(node.ValueData(), 0, 2);
  // From here on the tree holds both new nodes, and freeing it through its root frees them as
  // well.
  node.Left = self.release();
  node.Right = truth.release();
}

// --- The walk --------------------------------------------------------------------------------

void TExpressionVerifier::Verify(TExpToken& root, bool asCondition, bool allowNull) {
  // Each run starts at depth 0 with no parent for the root, and WrapCondition treats a node
  // without a parent as a condition of its own.
  depth_ = 0;
  VerifyNode(root, nullptr, asCondition, allowNull);
}

void TExpressionVerifier::VerifyNode(TExpToken& node, TExpToken* parent, bool asCondition,
                                     bool allowNull) {
  // Set up before the count is raised, so the step is undone even when the depth check itself
  // raises the error.
  TDepthGuard guard{depth_};
  if (++depth_ > kMaxVerifyDepth)
    RaiseErrorAt(node.Line, node.Column, "Expression too complex");
  // Must be set before the kind's step runs, because WrapCondition reads it to tell whether the
  // node stands in a condition.
  node.Parent = parent;
  switch (node.Kind) {
    case EXP_UNARY: VerifyUnary(node, asCondition, allowNull); break;
    case EXP_BINARY: VerifyBinary(node, asCondition, allowNull); break;
    case EXP_EXTENDED: VerifyPredicate(node, asCondition, allowNull); break;
    case EXP_COLUMN: VerifyColumn(node, asCondition); break;
    case EXP_CONSTANT: WrapCondition(node, asCondition); break;
    case EXP_FUNCTION: VerifyFunction(node, asCondition, allowNull); break;
    default: break;  // kinds 0, 3 and 7 stay as they are
  }
}

void TExpressionVerifier::VerifyUnary(TExpToken& node, bool asCondition, bool allowNull) {
  if (!node.Left) RaiseInvalid(node);
  TExpToken& operand = *node.Left;
  // The operand may have become a comparison with TRUE in this call. NOT Active thus reaches the
  // Boolean check below as NOT (Active = TRUE), and the reference still points to the right node.
  VerifyNode(operand, &node, asCondition, allowNull);
  switch (node.Operator) {
    case OP_NOT:
      CheckType(operand, tsBoolean, allowNull);
      SetResult(node, FLD_BOOLEAN, 0, operand.ValueSize, operand.Scale);
      break;
    case OP_NEGATE: case OP_POSITIVE:
      CheckType(operand, tsNumeric, allowNull);
      TakeAll(node, operand);
      break;
    default:
      RaiseInvalid(node);
  }
}

// The order matters: operands first, so that their types are known; then the literals, so that the
// check sees a Date and not a String; then the check; and only then the result type.
void TExpressionVerifier::VerifyBinary(TExpToken& node, bool asCondition, bool allowNull) {
  if (!node.Left || !node.Right) RaiseInvalid(node);
  TExpToken& left = *node.Left;
  TExpToken& right = *node.Right;
  VerifyNode(left, &node, asCondition, allowNull);
  VerifyNode(right, &node, asCondition, allowNull);
  ConvertDateTimeConstant(left, right);
  ConvertDateTimeConstant(right, left);
  CheckBinaryOperands(node, allowNull);

  const uint8_t type = BinaryResultType(node.Operator, left.DataType, right.DataType);
  uint8_t subType = 0;
  // A range test on the operator codes, so it depends on the arithmetic operators lying between
  // OP_ADD and OP_DIVIDE.
  const bool arithmetic = node.Operator >= OP_ADD && node.Operator <= OP_DIVIDE;
  // Currency is not a type of its own but a Float with the money subtype. One such operand is
  // enough to make the arithmetic result a Currency, so Price * 2 stays one.
  auto isCurrency = [](const TExpToken& n) {
    return n.DataType == FLD_FLOAT && n.SubType == FLDSUB_MONEY;
  };
  if (node.Operator == OP_ADD && (left.DataType == FLD_BLOB || right.DataType == FLD_BLOB))
    subType = FLDSUB_MEMO;
  else if (arithmetic && (isCurrency(left) || isCurrency(right)))
    subType = FLDSUB_MONEY;

  int64_t size = 0;
  uint8_t scale = 0;
  if (node.Operator == OP_ADD && IsTextOrBlob(left.DataType) && IsTextOrBlob(right.DataType)) {
    // Both sizes include a terminating zero and the joined text needs just one: sizes 11 and 6
    // give 16.
    size = int64_t(left.ValueSize) + right.ValueSize - 1;
  } else if (type == FLD_STRING) {
    // Reached for a String joined with an untyped operand, as in Name || NULL. The result is a
    // String, but the sum above requires text on both sides, so the larger size is taken.
    size = std::max(uint16_t(left.ValueSize), uint16_t(right.ValueSize));
  } else {
    // An untyped result has no size of its own, and its -1 becomes 0.
    size = std::max(ResultTypeSize(type), 0);
    // The larger scale wins: operands with scales 2 and 4 give 4.
    if (type == FLD_BCD) scale = std::max(left.Scale, right.Scale);
  }
  SetResult(node, type, subType, size, scale);
}

void TExpressionVerifier::VerifyPredicate(TExpToken& node, bool asCondition, bool allowNull) {
  const size_t count = node.Arguments.size();
  switch (node.Operator) {
    case OP_LIKE: case OP_NOT_LIKE: {
      // The value, the pattern and an optional escape text; any other number of arguments is
      // refused before one of them is touched.
      if (count < 2 || count > 3) RaiseInvalid(node);
      for (size_t i = 0; i < count; ++i)
        VerifyNode(RequiredArgument(node, i), &node, asCondition, allowNull);
      for (size_t i = 0; i < count; ++i) CheckTextType(*node.Arguments[i], allowNull);
      break;
    }
    case OP_IN: case OP_NOT_IN: case OP_BETWEEN: case OP_NOT_BETWEEN: case OP_IN_SUBQUERY:
    case OP_NOT_IN_SUBQUERY: {
      const bool between = node.Operator == OP_BETWEEN || node.Operator == OP_NOT_BETWEEN;
      const bool subQuery = node.Operator == OP_IN_SUBQUERY || node.Operator == OP_NOT_IN_SUBQUERY;
      // Argument 0 is the value tested. BETWEEN needs exactly two bounds behind it, the sub-query
      // form exactly one node, and a plain list at least one item.
      if (count < 2 || (between && count != 3) || (subQuery && count != 2)) RaiseInvalid(node);
      TExpToken& tested = RequiredArgument(node, 0);
      VerifyNode(tested, &node, asCondition, allowNull);
      for (size_t i = 1; i < count; ++i) {
        TExpToken& item = RequiredArgument(node, i);
        VerifyNode(item, &node, asCondition, allowNull);
        // Repeated for each item because the tested value may be the literal. In '2024-02-29' IN
        // (D, '2024-03-01') the first item turns the tested literal into a Date, and the second
        // item is then converted to match it.
        ConvertDateTimeConstant(tested, item);
        ConvertDateTimeConstant(item, tested);
        CheckEqualOperands(tested, item, allowNull);
      }
      break;
    }
    default:
      RaiseInvalid(node);
  }
  // The result is already a truth value from a comparison, so it is not wrapped with "= TRUE" as a
  // column or a function call would be.
  SetResult(node, FLD_BOOLEAN, 0, 2, 0);
}

void TExpressionVerifier::VerifyColumn(TExpToken& node, bool asCondition) {
  // The star of COUNT(*) names no column, and without a resolver nothing can be looked up; in both
  // cases the node keeps the type it has.
  if (node.ColumnName != "*" && resolver_) {
    TResolvedColumn column;
    if (!resolver_->ResolveColumn(node, column)) RaiseKindError(node, {EXP_COLUMN});
    node.FieldNo = column.FieldNo;
    node.Source = column.Source;
    SetResult(node, column.DataType, column.SubType, column.ValueSize, column.Scale);
  }
  // Has to follow the lookup, since wrapping depends on the column's data type.
  WrapCondition(node, asCondition);
}

// Gives one type to a function that returns one of several arguments, those from first up to but
// not including end. Missing positions at the end are cut off, and a nil slot within the range
// raises an error.
void TExpressionVerifier::ResolveAlternatives(TExpToken& node, const char* name, size_t first,
                                              size_t end, bool asCondition) {
  end = std::min(end, node.Arguments.size());
  bool allNull = true;
  // Passes over the whole range even after a non-NULL value is found, because RequiredArgument
  // also refuses nil slots. The loops below dereference the arguments without testing them.
  for (size_t i = first; i < end; ++i)
    if (!IsNullConstant(&RequiredArgument(node, i))) allNull = false;
  if (allNull)
    RaiseNodeError(first < end ? *node.Arguments[first] : node,
                   std::string("At least one of the ") + name +
                       " expression arguments must be a non-NULL value");
  for (size_t i = first + 1; i < end; ++i) {
    TExpToken& earlier = *node.Arguments[i - 1];
    TExpToken& later = *node.Arguments[i];
    // Neighbours are compared in pairs, so a literal takes its date type from the argument next to
    // it. NULL is accepted as an alternative here whatever the caller allows elsewhere, since one
    // typed value is already assured.
    ConvertDateTimeConstant(earlier, later);
    ConvertDateTimeConstant(later, earlier);
    CheckCompatible(earlier, later, true);
  }
  // The widest alternative wins; among equal sizes the larger scale.
  const TExpToken* result = node.Arguments[first];
  for (size_t i = first + 1; i < end; ++i) {
    const TExpToken* candidate = node.Arguments[i];
    if (candidate->ValueSize > result->ValueSize || candidate->Scale > result->Scale)
      result = candidate;
  }
  TakeAll(node, *result);
  WrapCondition(node, asCondition);
}

// Runs after the arguments have been verified and the result has been typed, so the extra slot
// takes no part in either. On a second run the walk meets the slot as a node of kind 0, which
// VerifyNode leaves alone.
void TExpressionVerifier::SetNullIfScratch(TExpToken& node) {
  // Argument 2 is the Boolean the evaluator compares the two values into. A second
  // verification reuses the scratch node it finds there.
  TExpToken* scratch = node.GetArgument(2);
  if (scratch && (scratch->Kind != EXP_NONE || scratch->Left || scratch->Right ||
                  !scratch->Arguments.empty())) {
    // A slot holding anything other than an empty scratch node is discarded. Freeing also sets the
    // local pointer to nil, which leads into the allocation below; the slot is cleared separately
    // so that it does not keep the freed address.
    FreeExpressionTree(scratch);
    node.Arguments[2] = nullptr;
  }
  if (!scratch) {
    auto fresh = std::make_unique<TExpToken>();
    // The smart pointer gives the node up only after it is stored, so it is freed if storing it
    // fails.
    node.SetArgument(2, fresh.get());
    scratch = fresh.release();
  }
  scratch->Parent = &node;
  scratch->Line = node.Line;
  scratch->Column = node.Column;
  SetResult(*scratch, FLD_BOOLEAN, 0, 2, 0);
}

void TExpressionVerifier::VerifyExtractArgument(TExpToken& argument, bool allowNull) {
  // A literal is tried as a date, a time and a timestamp, each on the text as written.
  if (argument.Kind == EXP_CONSTANT && argument.DataType == FLD_STRING &&
      (StoreEngineText(argument, FLD_DATE) || StoreEngineText(argument, FLD_TIME) ||
       StoreEngineText(argument, FLD_TIMESTAMP)))
    argument.Scale = 0;
  // A literal that matched none of the three forms is still a String and is refused here.
  CheckType(argument, tsDateTime, allowNull);
}

// The result is an Integer whether or not the table can be found. The caller has already checked
// that argument 0 is a text constant, so the table name can be read during verification.
void TExpressionVerifier::VerifyTableFunction(TExpToken& node) {
  SetResult(node, FLD_INTEGER, 0, 4, 0);
  // A node that already has its source keeps it, so verifying again does not add the table twice.
  // Outside an SQL statement no table is added.
  if (node.Source || !resolver_ || !resolver_->IsSqlStatement()) return;
  node.Source = resolver_->AddFunctionSourceTable(ConstantText(RequiredArgument(node, 0)));
  if (!node.Source)
    RaiseErrorAt(node.Line, node.Column, "Source table for " + node.Text + " is not available");
}

// Arguments are checked against the registered declaration. The result type is not set here;
// wrapping goes by the type the node already carries.
void TExpressionVerifier::VerifyCustomFunction(TExpToken& node, bool asCondition,
                                               bool allowNull) {
  const TCustomFunctionDef* def = FindCustomFunctionDef(node.Text);
  if (!def) RaiseKindError(node, {EXP_FUNCTION});
  // Keeps the index within the parameter arrays even if the declaration claims more parameters
  // than the maximum.
  const size_t declared = std::min<size_t>(def->ParamCount, MaxFunctionParams);
  for (size_t i = 0; i < declared; ++i) {
    TExpToken& argument = RequiredArgument(node, i);
    VerifyNode(argument, &node, asCondition, allowNull);
    // A temporary node that stands for the declared parameter as the left side of the
    // compatibility check. It borrows the argument's position, so that an error about the declared
    // type itself also points to the call.
    TExpToken parameter;
    parameter.DataType = def->ParamTypes[i];
    parameter.SubType = def->ParamSubTypes[i];
    parameter.Line = argument.Line;
    parameter.Column = argument.Column;
    CheckCompatible(parameter, argument, allowNull);
  }
  // Arguments beyond the declared ones are verified for their own sake but have no type to match,
  // and nil slots among them are skipped.
  for (size_t i = declared; i < node.Arguments.size(); ++i)
    if (node.Arguments[i]) VerifyNode(*node.Arguments[i], &node, asCondition, allowNull);
  WrapCondition(node, asCondition);
}

// Verifies the arguments, then types the call by the table of fixed results or, failing that, by
// the switch. Custom functions leave at once because their own step verifies the arguments, which
// would otherwise be walked twice.
void TExpressionVerifier::VerifyFunction(TExpToken& node, bool asCondition, bool allowNull) {
  if (node.Operator == FN_CUSTOM) {
    VerifyCustomFunction(node, asCondition, allowNull);
    return;
  }
  for (TExpToken* argument : node.Arguments)
    if (argument) VerifyNode(*argument, &node, asCondition, allowNull);

  // The two ways to reach an argument: the first raises an error when it is missing, the second
  // may give nil and has to be tested.
  auto arg = [&](size_t n) -> TExpToken& { return RequiredArgument(node, n); };
  auto optional = [&](size_t n) { return node.GetArgument(n); };
  if (const TFixedResultFunction* fixed = FindFixedResultFunction(node.Operator)) {
    for (size_t i = 0; i < std::size(fixed->Arguments); ++i) {
      switch (fixed->Arguments[i]) {
        case TArgumentRule::None: break;
        case TArgumentRule::Text: CheckTextType(arg(i), allowNull); break;
        case TArgumentRule::Numeric: CheckType(arg(i), tsNumeric, allowNull); break;
        case TArgumentRule::DatePart: VerifyExtractArgument(arg(i), allowNull); break;
      }
    }
    SetResult(node, fixed->ResultType, 0, fixed->ResultSize, 0);
    return;
  }
  switch (node.Operator) {
    case FN_SUM: case FN_RUNSUM: case FN_AVG: {
      const TExpToken& a = arg(0);
      CheckType(a, node.Operator == FN_AVG ? tsAverageable : tsNumeric, allowNull);
      // Small types are widened: SmallInt and Word give Integer, and Integer gives LargeInt. An
      // untyped argument gives a Float, and other types keep their type, size and scale. AVG
      // differs only in the set it accepts.
      if (a.DataType == FLD_SMALLINT || a.DataType == FLD_WORD)
        SetResult(node, FLD_INTEGER, 0, 4, 0);
      else if (a.DataType == FLD_INTEGER)
        SetResult(node, FLD_LARGEINT, 0, 8, 0);
      else if (a.DataType == FLD_UNKNOWN)
        SetResult(node, FLD_FLOAT, 0, 8, 0);
      else
        TakeAll(node, a);
      break;
    }
    case FN_MIN: case FN_MAX: {
      const TExpToken& a = arg(0);
      CheckType(a, tsMinMax, allowNull);
      if (a.DataType == FLD_UNKNOWN)
        SetResult(node, FLD_FLOAT, 0, 8, 0);
      else
        SetResult(node, a.DataType, a.SubType == FLDSUB_AUTOINC ? 0 : a.SubType, a.ValueSize,
                  a.Scale);
      break;
    }
    case FN_UPPER: case FN_LOWER:
      CheckTextType(arg(0), allowNull);
      TakeFrom(node, arg(0));
      break;
    case FN_SUBSTRING:
      CheckTextType(arg(0), allowNull);
      CheckType(arg(1), tsIntegral, allowNull);
      if (optional(2)) CheckType(*optional(2), tsIntegral, allowNull);
      // The part cannot be longer than the whole, so the size of the source text is enough
      // whatever the start and length turn out to be.
      TakeFrom(node, arg(0));
      break;
    case FN_REPLACE:
      for (size_t i = 0; i < 3; ++i) CheckTextType(arg(i), allowNull);
      // The result takes its type and size from the third argument.
      TakeFrom(node, arg(2));
      break;
    case FN_LTRIM: case FN_RTRIM: case FN_ALLTRIM:
      CheckTextType(arg(0), allowNull);
      CheckTextType(arg(1), allowNull);
      // The text to trim is argument 1; argument 0 holds the characters to remove, as in TRIM(BOTH
      // ' ',s).
      TakeFrom(node, arg(1));
      break;
    case FN_LEFT: case FN_RIGHT: case FN_REPEAT: {
      const TExpToken& text = arg(0);
      const TExpToken& count = arg(1);
      CheckTextType(text, allowNull);
      CheckType(count, tsIntegral, allowNull);
      TakeFrom(node, text);
      if (node.Operator == FN_REPEAT && count.Kind == EXP_CONSTANT) {
        // A negative count repeats nothing. A result beyond a 32-bit size is refused here as
        // evaluation refuses it, rather than clamped and reserved (2 GB for one node).
        const int64_t n = std::max(IntegerValueOf(count), 0);
        // The size without its zero is repeated, and a single zero is added back: a size of 4
        // repeated 3 times gives 3 * 3 + 1 = 10. A count of 0 leaves 1, an empty text. A count
        // that is not a constant keeps the size of the text itself.
        const int64_t size = (int64_t(text.ValueSize) - 1) * n + 1;
        if (size >= std::numeric_limits<int32_t>::max()) throw EIntOverflow();
        SetResult(node, node.DataType, node.SubType, size, 0);
      }
      break;
    }
    case FN_CONCAT: {
      const TExpToken& a = arg(0);
      const TExpToken& b = arg(1);
      CheckTextType(a, allowNull);
      CheckTextType(b, allowNull);
      const bool blob = a.DataType == FLD_BLOB || b.DataType == FLD_BLOB;
      // Uses the result rule of "+", so CONCAT(a, b) and a || b get the same type, and counts the
      // terminating zero once.
      SetResult(node, BinaryResultType(OP_ADD, a.DataType, b.DataType), blob ? FLDSUB_MEMO : 0,
                int64_t(a.ValueSize) + b.ValueSize - 1, 0);
      break;
    }
    case FN_CAST:
      // A literal NULL can be cast to any type, even where NULL is not allowed elsewhere. A
      // missing source is not a NULL constant, so it goes into the check and raises there.
      if (!IsNullConstant(optional(0))) CheckCastSource(node, allowNull);
      SetTypeSize(node);
      WrapCondition(node, asCondition);
      break;
    case FN_IF:
      CheckType(arg(0), tsCondition, allowNull);
      // Argument 0 is the condition and has no influence on the type; the result is one of
      // arguments 1 and 2.
      ResolveAlternatives(node, "IF", 1, 3, asCondition);
      break;
    case FN_COALESCE:
      ResolveAlternatives(node, "COALESCE", 0, node.Arguments.size(), asCondition);
      break;
    case FN_IFNULL:
      ResolveAlternatives(node, "IFNULL", 1, 3, asCondition);
      break;
    case FN_NULLIF:
      ResolveAlternatives(node, "NULLIF", 0, 2, asCondition);
      SetNullIfScratch(node);
      break;
    case FN_ABS: case FN_ROUND: case FN_TRUNCATE:
      CheckType(arg(0), tsNumeric, allowNull);
      if (node.Operator != FN_ABS && optional(1))
        CheckType(*optional(1), tsIntegral, allowNull);
      TakeAll(node, arg(0));
      break;
    // The function form of MOD carries the operator's own code, so function and operator codes
    // must not overlap in meaning.
    case OP_MOD: {
      const TExpToken& a = arg(0);
      const TExpToken& b = arg(1);
      CheckType(a, tsIntegral, allowNull);
      CheckType(b, tsIntegral, allowNull);
      const uint8_t type = BinaryResultType(OP_MOD, a.DataType, b.DataType);
      SetResult(node, type, 0, std::max(ResultTypeSize(type), 0), 0);
      break;
    }
    case FN_RAND:
      if (optional(0)) CheckType(*optional(0), tsIntegral, allowNull);
      SetResult(node, FLD_FLOAT, 0, 8, 0);
      break;
    case FN_TEXTSEARCH: case FN_TEXTOCCURS:
      CheckTextType(arg(0), allowNull);
      CheckTextType(arg(1), allowNull);
      // A text of the right type is not enough: the second argument must be the column itself, not
      // an expression over it.
      CheckColumnName(arg(1));
      if (node.Operator == FN_TEXTSEARCH) {
        SetResult(node, FLD_BOOLEAN, 0, 2, 0);
        WrapCondition(node, asCondition);
      } else {
        SetResult(node, FLD_INTEGER, 0, 4, 0);
      }
      break;
    case FN_LASTAUTOINC: case FN_IDENT_CURRENT:
      CheckTextType(arg(0), allowNull);
      // The name must be a constant because VerifyTableFunction reads its value now, before any
      // row is evaluated.
      CheckConstantValue(arg(0));
      VerifyTableFunction(node);
      break;
    case FN_CASE: {
      RequiredArgument(node, 0);
      // Argument 1 is the list of results, itself a function node. The loop at the top has already
      // typed it through ResolveAlternatives, so CASE just takes over its type.
      TakeAll(node, arg(1));
      WrapCondition(node, asCondition);
      break;
    }
    case FN_CASE_WHEN:
      for (size_t i = 0; i < node.Arguments.size(); ++i)
        CheckType(arg(i), tsCondition, allowNull);
      break;
    case FN_CASE_THEN:
      ResolveAlternatives(node, "CASE..THEN", 0, node.Arguments.size(), asCondition);
      break;
    case FN_CURRENT_DATE: case FN_CURRENT_TIME: case FN_CURRENT_TIMESTAMP:
    case FN_CURRENT_GUID:
      break;  // typed by the grammar
    default:
      RaiseInvalid(node);
  }
}

}  // namespace tb
