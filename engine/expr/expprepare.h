// Expression preparation: before a filter or a WHERE condition is evaluated row after row, it is
// prepared once into an executable copy in which
//   - every column-free operand has been computed once into a constant (folding),
//   - a constant compared with a column has been converted to the column's type, size and scale,
//   - a comparison of a column with a string ending in its only wildcards (Name = 'Sm*',
//     Name LIKE 'Sm%') has become a prefix comparison (a kind-3 node comparing PartialLength
//     characters), and a comparison with nothing but wildcards (Name = '*', Name LIKE '%') a
//     constant TRUE = TRUE (or TRUE <> TRUE for "<>" and NOT LIKE).
// So per-row evaluation does no constant arithmetic, no conversion of constants and, for such
// patterns, no pattern matching.
//
// A constant compared with a column keeps its own type when the column's type cannot hold it
// exactly (a SmallInt column against 100000, an Integer column against 2.5, a Word column against
// -5, a Date column against a timestamp within a day): converting it would clamp or cut the
// value and change which rows match. The comparison then runs on the two types as they are.
//
// The prepared tree shares no node with the input tree; its owner frees it with
// FreeExpressionTree. Preparation evaluates the input tree's column-free nodes, so their value
// buffers change. Errors of folding end the preparation and reach the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/expeval.h"
#include "engine/expr/exptoken.h"

namespace tb {

// The executable copy of a verified tree (rules above); nil for a root of kind 0, 3 or 7.
// Column-free operands are folded with the provider and locale but no context value. Filters
// pass their column reader and their two options; SQL statements pass noPartialCompare true and
// caseInsensitive false. With noPartialCompare a trailing "*" stays part of the compared text;
// with caseInsensitive every "=" or "<>" against a string constant compares ignoring case.
TExpTreePtr PrepareExpressionTree(TExpToken& tree, void* providerObject,
                                  TColumnValueProvider provider, bool noPartialCompare,
                                  bool caseInsensitive, uint32_t locale);

// A new constant (kind 6) holding `operand`'s value for the current row, converted to the type
// of `model` (its DataType, SubType, ValueSize and Scale) with FoldConvertValue unless the value
// is a String or already of the model's type. The value is clamped where the model's type cannot
// hold it. `context` is handed to the provider as the caller's context value.
TExpTreePtr FoldToConstant(const TExpToken& model, TExpToken& operand, void* context,
                           uint32_t locale, TColumnValueProvider provider, void* providerObject);
// The same for a constant that will be compared with `model`: a value the model's type cannot
// hold exactly (clamped, a fraction cut off, a negative SmallInt as a Word, a timestamp within a
// day as a Date) keeps its own type, so that the comparison still selects the right rows.
TExpTreePtr FoldToComparand(const TExpToken& model, TExpToken& operand, void* context,
                            uint32_t locale, TColumnValueProvider provider, void* providerObject);

// The saturating conversion of folding, for the pairs a verified comparison can hold: Date and
// Timestamp, Boolean and the integer types, the integer types, Float and BCD among themselves.
// Numbers lose their fraction toward zero and are clamped to the target's range (setting
// `clamped`); a Word takes a SmallInt's 16 bits as they are; a BCD source is read as its scaled
// value / 10,000; a BCD target is the value times 10,000 rounded half to even at `targetScale`.
// Writes the target's value form to `targetValue` (room for 34 bytes) and returns true; false,
// nothing written, for a pair without a rule. A Float beyond the 64-bit range truncated to a
// LargeInt raises EInvalidOp; a value beyond the BCD range raises EOverflow.
bool FoldConvertValue(uint8_t sourceType, const void* sourceValue, uint8_t targetType,
                      uint8_t targetScale, bool& clamped, void* targetValue);

// Whether `text` has wildcards `wildcard` only at its end (escape 0 for none): 'ab*', 'a**' and,
// with escape "\", 'a\*b*' do; 'a*b', '*a', 'ab\*' and '' do not. A text of nothing but
// wildcards does (unless the escape is the wildcard itself).
bool HasOnlyTrailingWildcard(std::string_view text, char wildcard, char escape);

}  // namespace tb
