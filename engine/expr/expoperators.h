// The operators of the expression language, computed on operand nodes whose values are already
// evaluated: NOT, unary "-" and "+"; the comparisons; AND and OR; "+", "-", "*", "/", MOD and
// string concatenation; and the partial (prefix) string comparison of kind-3 nodes.
//
// The verifier has checked the operand types and set the result node's DataType, size and
// scale; these routines trust it and write the value in the form of that type into the result
// node's own buffer (nothing is allocated on the common paths). A pair of types without a rule,
// and an operator code not listed, leave the result untouched.
//
// NULL and two-valued logic. A comparison never gives NULL: NULL = NULL holds, NULL <> x holds
// when exactly one side is NULL, ">" and "<" with a NULL side are false, ">=" and "<=" hold
// when both sides are NULL. The left operand of an ordering comparison that is a string (String
// or BLOB) is compared as it stands, a NULL string being empty. AND, OR and NOT read the
// operands' values as they are (a NULL Boolean holds 0, so acts as FALSE). Arithmetic with a
// NULL operand gives a NULL result (IsNull 1 and zero bytes over ValueSize), except that
// strings concatenate whatever their IsNull. Division and MOD by zero give NULL too (IsNull 1,
// the buffer as it was). No routine clears IsNull: the evaluator does that first.
//
// Numbers. Integers are SmallInt, Word, Integer (and AutoInc) and LargeInt; two integers
// compare exactly. Floats compute in extended precision and are stored as doubles. BCD values
// are used as their scaled value (times 10,000, BcdToCurrency) and results are rounded to a
// 64-bit scaled value half to even and written with CurrencyToBcd at the larger scale of the BCD
// operands. A result outside its type's range raises instead of wrapping: EIntOverflow for an
// integer result (and a negated Word other than 0), EOverflow for a BCD or a Float result,
// EInvalidOp for a NaN result. These reach the caller of the evaluation unchanged.
//
// Booleans are written as 0 or all bits set and, when the result node's type is Boolean,
// normalised to 0 or 1 as the last step, also when the routine ends in an error.
#pragma once

#include <cstdint>

#include "engine/expr/exptoken.h"

namespace tb {

// NOT (9), unary "-" (15), unary "+" (16). `result` must not be `operand`.
void ApplyUnaryOperator(uint8_t op, const TExpToken& operand, TExpToken& result);

// "=", "<>", ">", "<", ">=", "<=" (3..8), AND (10), OR (11), "+" (17), "-" (18), "*" (19),
// "/" (20), MOD (72). Strings compare under `locale` (LocaleCompareStr, case-sensitive, whole
// strings, trailing blanks counting). `result` must be neither operand; for "+" on strings its
// ValueSize must already hold both texts (left ValueSize + right ValueSize - 1).
void ApplyBinaryOperator(uint8_t op, const TExpToken& left, const TExpToken& right,
                         uint32_t locale, TExpToken& result);

// The partial comparison of a kind-3 node: "=" (3) or "<>" (4) of two strings over the first
// `node.PartialLength` characters (whole strings for 0), ignoring case when
// `node.CaseInsensitive` is 1, under `locale`. A left text shorter than the prefix does not
// match it. NULL rules as for "=" and "<>". The Boolean result goes into `node`.
void ComparePartialString(uint8_t op, TExpToken& node, uint32_t locale, const TExpToken& left,
                          const TExpToken& right);

}  // namespace tb
