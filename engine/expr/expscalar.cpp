// The dispatch of the built-in scalar functions to their groups, and the value helpers the groups
// share (expscalarimpl.h).
#include "engine/expr/expscalar.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/expr/expscalarimpl.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

// Offers a function node to the string, date and numeric groups in turn and stops at the first
// that answers true. The numeric answer is dropped, so a code none of them knows passes through
// silently. Arguments are found, evaluated and read through the helpers below, and results go
// through SetResultSize, which makes room before ValueSize changes, so a failed size leaves the
// old one standing.
void EvaluateScalarFunction(TExpToken& node, const TEvalContext& eval) {
  if (scalar::EvaluateStringFunction(node, eval)) return;
  if (scalar::EvaluateDateFunction(node, eval)) return;
  scalar::EvaluateNumericFunction(node, eval);
}

namespace scalar {

TExpToken& ArgumentOf(const TExpToken& node, size_t n) {
  TExpToken* argument = node.GetArgument(n);
  if (argument == nullptr)
    GetDataEngine().RaiseError(TABRA_SQLPARSE,
                               {.Message = "Internal error: Invalid expression " + node.Text}, 0, 0);
  return *argument;
}

TExpToken& EvaluatedArgument(TExpToken& node, size_t n, const TEvalContext& eval) {
  TExpToken& argument = ArgumentOf(node, n);
  EvaluateExpression(argument, eval);
  return argument;
}

std::string_view TextOf(const TExpToken& node) {
  if (node.ValueData() == nullptr || node.ValueSize <= 0) return {};
  // A ValueSize of 10 over a 6-byte buffer reads at most 6 bytes. The view points into the node's
  // buffer, so it must not be kept across a later write to that node.
  const size_t limit = std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  return std::string_view(p, strnlen(p, limit));
}

uint8_t* Room(TExpToken& node, size_t size) {
  if (size > size_t(INT32_MAX)) throw EIntOverflow();
  // Without a buffer even size 0 asks for one byte, so an empty result still gets a buffer.
  if (node.ValueData() == nullptr || node.ValueCapacity < size)
    node.ReserveValue(int32_t(std::max<size_t>(size, 1)));
  return node.ValueData();
}

uint8_t* SetResultSize(TExpToken& node, int64_t size) {
  if (size < 0 || size > INT32_MAX) throw EIntOverflow();
  uint8_t* p = Room(node, size_t(size));
  node.ValueSize = int32_t(size);
  return p;
}

void WriteNull(TExpToken& node) {
  node.IsNull = 1;
  const size_t size = size_t(std::max(node.ValueSize, 0));
  if (size > 0) std::memset(Room(node, size), 0, size);
}

void WriteInteger(TExpToken& node, int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  WriteValue<int32_t>(node, int32_t(v));
}

}  // namespace scalar
}  // namespace tb
