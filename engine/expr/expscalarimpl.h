// What the three groups of built-in scalar functions (expstrfuncs.cpp, expdatefuncs.cpp,
// expnumfuncs.cpp) share: their entry points, which EvaluateScalarFunction (expscalar.h) calls in
// turn, and the readers and writers of node values they all use. Included by those files only.
//
// Every writer works in the node's own value buffer and allocates only when the result needs more
// room than the buffer has, so a function evaluated row after row reuses its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/expr/expeval.h"
#include "engine/expr/exptoken.h"

namespace tb::scalar {

// Each computes `node` when its Operator belongs to the group and returns true; false (node
// untouched) for any other code.
bool EvaluateStringFunction(TExpToken& node, const TEvalContext& eval);
bool EvaluateDateFunction(TExpToken& node, const TEvalContext& eval);
bool EvaluateNumericFunction(TExpToken& node, const TEvalContext& eval);

// Argument n of the node. A tree without it was not built by the grammar: engine error 11949
// "Internal error: Invalid expression " and the node's text, at line 0, column 0.
TExpToken& ArgumentOf(const TExpToken& node, size_t n);
// ArgumentOf, evaluated for the current row.
TExpToken& EvaluatedArgument(TExpToken& node, size_t n, const TEvalContext& eval);

// A text value: its bytes up to the first zero within ValueSize (and within the buffer). A NULL
// text reads as what its buffer holds, the empty string for every NULL the expression layer makes.
std::string_view TextOf(const TExpToken& node);

// The value buffer holds at least `size` bytes; returns it. Never shrinks the buffer.
uint8_t* Room(TExpToken& node, size_t size);
// ValueSize := size with room for it. A size beyond the 32-bit ValueSize raises EIntOverflow.
uint8_t* SetResultSize(TExpToken& node, int64_t size);
// The node is NULL: IsNull 1 and zero bytes over its ValueSize.
void WriteNull(TExpToken& node);

template <class T>
T ReadValue(const TExpToken& node) {
  T v{};
  if (node.ValueData() && node.ValueCapacity >= sizeof v) std::memcpy(&v, node.ValueData(), sizeof v);
  return v;
}
// The value of type T as the node's whole value (ValueSize := sizeof(T)).
template <class T>
void WriteValue(TExpToken& node, T v) {
  std::memcpy(SetResultSize(node, sizeof v), &v, sizeof v);
}
// An Integer result; outside the 32-bit range EIntOverflow.
void WriteInteger(TExpToken& node, int64_t v);

}  // namespace tb::scalar
