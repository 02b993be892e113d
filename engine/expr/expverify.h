// The expression verifier: types a tree built by the grammar before it is prepared and
// evaluated.
//
// Walking from the root, it lets the owner resolve every column reference (expresolver.h),
// checks each operand's node kind and data type against what its operator or function accepts,
// gives every operator and function node its result DataType, SubType, ValueSize and Scale,
// turns date and time literals written as strings into date and time constants, and, for
// conditions, rewrites a bare Boolean or integral value into "value = TRUE". Every failure is
// the engine error ParseErrorCode (10051 for filters, 11949 for SQL) with a message ending in
// " in " ContextText, the line and column of the offending node, TableName and DatabaseName.
//
// Verification changes the tree in place: types, sizes, Parent links, converted constants,
// rewritten conditions, NULLIF's scratch node and, for SQL, the source tables of LASTAUTOINC.
// The tree stays its caller's, also when an error leaves it partly verified; every node the
// verifier adds is linked into the tree and freed with it. The verifier keeps no state between
// calls. Used by one thread at a time, the one working with its owner; no locks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/expr/expresolver.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {

// A set of data types and a set of subtypes (each a code 0..255). A node passes when its
// DataType is in the first and its SubType in the second.
struct TTypeSet {
  uint64_t Types[4] = {};
  uint64_t SubTypes[4] = {};

  constexpr TTypeSet() = default;
  constexpr TTypeSet(std::initializer_list<uint8_t> types,
                     std::initializer_list<uint8_t> subTypes) {
    for (uint8_t t : types) Types[t >> 6] |= uint64_t(1) << (t & 63);
    for (uint8_t s : subTypes) SubTypes[s >> 6] |= uint64_t(1) << (s & 63);
  }
  constexpr bool HasType(uint8_t t) const { return (Types[t >> 6] >> (t & 63)) & 1; }
  constexpr bool HasSubType(uint8_t s) const { return (SubTypes[s >> 6] >> (s & 63)) & 1; }
  constexpr bool Holds(uint8_t type, uint8_t subType) const {
    return HasType(type) && HasSubType(subType);
  }
};

// The named sets of the typing rules.
inline constexpr TTypeSet tsComparable{
    {FLD_STRING, FLD_DATE, FLD_BLOB, FLD_BOOLEAN, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD,
     FLD_BYTES, FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_VARBYTES, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_MEMO, FLDSUB_GRAPHIC, FLDSUB_AUTOINC, FLDSUB_FIXED,
     FLDSUB_GUID}};
inline constexpr TTypeSet tsOrderable{
    {FLD_STRING, FLD_DATE, FLD_BLOB, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD, FLD_BYTES,
     FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_VARBYTES, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_MEMO, FLDSUB_AUTOINC, FLDSUB_FIXED, FLDSUB_GUID}};
inline constexpr TTypeSet tsAdditive{
    {FLD_STRING, FLD_DATE, FLD_BLOB, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD, FLD_TIME,
     FLD_TIMESTAMP, FLD_WORD, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_MEMO, FLDSUB_AUTOINC, FLDSUB_FIXED, FLDSUB_GUID}};
inline constexpr TTypeSet tsSubtractive{{FLD_DATE, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD,
                                         FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_LARGEINT},
                                        {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC}};
inline constexpr TTypeSet tsNumeric{
    {FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD, FLD_WORD, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC}};
inline constexpr TTypeSet tsIntegral{{FLD_SMALLINT, FLD_INTEGER, FLD_WORD, FLD_LARGEINT},
                                     {FLDSUB_NONE, FLDSUB_AUTOINC}};
inline constexpr TTypeSet tsCondition{
    {FLD_BOOLEAN, FLD_SMALLINT, FLD_INTEGER, FLD_WORD, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_AUTOINC}};
inline constexpr TTypeSet tsBoolean{{FLD_BOOLEAN}, {FLDSUB_NONE}};
inline constexpr TTypeSet tsDateTime{{FLD_DATE, FLD_TIME, FLD_TIMESTAMP}, {FLDSUB_NONE}};
inline constexpr TTypeSet tsMinMax{
    {FLD_STRING, FLD_DATE, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD, FLD_TIME, FLD_TIMESTAMP,
     FLD_WORD, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC, FLDSUB_FIXED, FLDSUB_GUID}};
inline constexpr TTypeSet tsAverageable{{FLD_DATE, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD,
                                         FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_LARGEINT},
                                        {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_AUTOINC}};
inline constexpr TTypeSet tsBlob{{FLD_BLOB}, {FLDSUB_NONE, FLDSUB_MEMO, FLDSUB_GRAPHIC}};
inline constexpr TTypeSet tsCastable{
    {FLD_STRING, FLD_DATE, FLD_BLOB, FLD_BOOLEAN, FLD_SMALLINT, FLD_INTEGER, FLD_FLOAT, FLD_BCD,
     FLD_BYTES, FLD_TIME, FLD_TIMESTAMP, FLD_WORD, FLD_VARBYTES, FLD_LARGEINT},
    {FLDSUB_NONE, FLDSUB_MONEY, FLDSUB_MEMO, FLDSUB_GRAPHIC, FLDSUB_AUTOINC, FLDSUB_FIXED,
     FLDSUB_GUID}};
inline constexpr TTypeSet tsEmpty{};

// The type list of a type error: "NULL", then ", " and each type word the set names in the
// fixed word order, "or " after the last ", " when two or more words are named, and
// " expression": "NULL, Date, Time, or Timestamp expression"; "NULL expression" for none.
std::string TypeListText(const TTypeSet& set);

// The node is a kind-8 UPPER or LOWER call.
bool IsCaseFunction(const TExpToken& node);
// The same with exactly one argument, a column reference.
bool IsCaseFunctionOfColumn(const TExpToken& node);
// The node is a kind-8 TEXTSEARCH call.
bool IsTextSearchFunction(const TExpToken& node);

class TExpressionVerifier {
public:
  explicit TExpressionVerifier(void* owner) : Owner(owner) {}
  virtual ~TExpressionVerifier() = default;
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  // --- Set by the owner before each use ---------------------------------------------------
  void* Owner = nullptr;                       // the cursor or SQL statement front end
  uint16_t ParseErrorCode = TABRA_INVALIDFILTER;  // 10051 filters, 11949 SQL
  std::string DatabaseName;                    // reported with errors
  std::string TableName;                       // the filtered table; empty for SQL
  std::string ContextText;                     // "filter expression" or "SQL statement"

  // Nil: column references are left untyped (only the grammar's checks apply).
  void SetColumnResolver(TColumnResolver* resolver) { resolver_ = resolver; }
  TColumnResolver* ColumnResolver() const { return resolver_; }

  // Verifies the whole tree. `asCondition` rewrites bare Boolean and integral values at the
  // root and under NOT, AND and OR into comparisons with TRUE; `allowNull` lets an untyped node
  // (a NULL literal or an unbound parameter) pass every type check. Filters pass both and then
  // require the root to be Boolean.
  void Verify(TExpToken& root, bool asCondition, bool allowNull);

  // --- Single checks (also called by the SQL layer) -----------------------------------------
  // Passes when the node's type and subtype are in the set, or `allowNull` holds and the node
  // is untyped; raises the type error otherwise.
  void CheckType(const TExpToken& node, const TTypeSet& set, bool allowNull);
  // Left must be Comparable; right by the "=" rules for the left one's type (a Memo left takes
  // a String or a Memo, a BLOB or Graphic left a Blob).
  void CheckCompatible(const TExpToken& left, const TExpToken& right, bool allowNull);
  // A String of subtype 0, 31 or 50, or a Memo.
  void CheckTextType(const TExpToken& node, bool allowNull);
  void CheckBlobType(const TExpToken& node, bool allowNull);
  void CheckIntegerType(const TExpToken& node, bool allowNull);
  void CheckNumericType(const TExpToken& node, bool allowNull);
  void CheckConditionType(const TExpToken& node, bool allowNull);
  void CheckMinMaxType(const TExpToken& node, bool allowNull);
  void CheckAverageType(const TExpToken& node, bool allowNull);
  void CheckDateTimeType(const TExpToken& node, bool allowNull);
  // Kind checks: a column reference; a constant; either. Raise the kind error.
  void CheckColumnName(const TExpToken& node);
  void CheckConstantValue(const TExpToken& node);
  void CheckColumnOrConstant(const TExpToken& node);
  // The CAST node's own type must be Castable and argument 0 convertible to it.
  void CheckCastSource(const TExpToken& node, bool allowNull);

  // --- Errors (never return) ----------------------------------------------------------------
  // "Expected " what " but instead found " node.Text " in " ContextText, at the node.
  [[noreturn]] void RaiseExpected(const TExpToken& node, const std::string& what);
  // message " in " ContextText, at the position given.
  [[noreturn]] void RaiseErrorAt(uint32_t line, uint32_t column, const std::string& message);
  // RaiseErrorAt at the node's right-most position (LastPositionOf).
  [[noreturn]] void RaiseNodeError(const TExpToken& node, const std::string& message);

  // --- Typing steps -------------------------------------------------------------------------
  // Sizes a CAST node for its target type (its own DataType and SubType) from its length,
  // precision and scale arguments; raises the length and scale errors.
  void SetTypeSize(TExpToken& node);
  // When `typed` is a Date, Time or Timestamp and `other` a String constant: converts the
  // constant's text in place with the engine's fixed text forms; raises the DateTime type
  // error naming the constant when the text is not one.
  void ConvertDateTimeConstant(const TExpToken& typed, TExpToken& other);
  // With `asCondition`, a Boolean or integral node at the root or under NOT, AND or OR becomes
  // "node = TRUE" in place: the node's former self moves to a new Left, Right is a new TRUE.
  void WrapCondition(TExpToken& node, bool asCondition);

private:
  void VerifyNode(TExpToken& node, TExpToken* parent, bool asCondition, bool allowNull);
  void VerifyUnary(TExpToken& node, bool asCondition, bool allowNull);
  void VerifyBinary(TExpToken& node, bool asCondition, bool allowNull);
  void VerifyPredicate(TExpToken& node, bool asCondition, bool allowNull);
  void VerifyColumn(TExpToken& node, bool asCondition);
  void VerifyFunction(TExpToken& node, bool asCondition, bool allowNull);
  void VerifyCustomFunction(TExpToken& node, bool asCondition, bool allowNull);
  void VerifyTableFunction(TExpToken& node);
  void VerifyExtractArgument(TExpToken& argument, bool allowNull);
  void SetNullIfScratch(TExpToken& node);
  // The "=" row of the binary operand checks, left operand first.
  void CheckEqualOperands(const TExpToken& left, const TExpToken& right, bool allowNull);
  // The right operand of "=", "<", "+" when the left one is a String or a BLOB.
  void CheckStringRight(const TExpToken& left, const TExpToken& right, bool allowNull);
  void CheckBinaryOperands(const TExpToken& node, bool allowNull);
  // Arguments [first, end) are alternative results named `name` (IF, COALESCE, CASE..THEN ...).
  void ResolveAlternatives(TExpToken& node, const char* name, size_t first, size_t end,
                           bool asCondition);
  // Argument n, which the node's shape requires; a missing one is the invalid-expression error.
  TExpToken& RequiredArgument(const TExpToken& node, size_t n);
  [[noreturn]] void RaiseInvalid(const TExpToken& node);
  [[noreturn]] void RaiseKindError(const TExpToken& node, std::initializer_list<uint8_t> kinds);

  TColumnResolver* resolver_ = nullptr;
  int depth_ = 0;  // nesting of VerifyNode within the current Verify
};

// Deepest nesting VerifyNode walks; a deeper (or cyclic) tree is refused, never overflowing the
// stack. Above the grammar's own limit, so every parsed tree fits, with room for rewrites.
inline constexpr int kMaxVerifyDepth = 2500;

// The node whose position is the last (by line, then column) among the node and, through the
// operands of unary, binary and compare operators, its operands; on equal positions the
// right-most. Errors that concern a whole operand are placed there.
const TExpToken& LastPositionOf(const TExpToken& node);

}  // namespace tb
