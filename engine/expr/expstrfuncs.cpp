// The string functions of the expression language, and CURRENT_GUID.
//
// Texts are byte strings ending in a zero byte; positions and lengths count bytes. A NULL text
// argument reads as its value, the empty string. A function whose result text is empty marks the
// result NULL (except where it copies its argument's NULL flag, or is never NULL). Results are
// built in the node's own buffer with ValueSize the exact size of the text and its zero byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/expr/expconvert.h"
#include "engine/expr/expoperators.h"
#include "engine/expr/expscalarimpl.h"
#include "engine/storage/base/engineutil.h"
#include "platform/os/ostext.h"
#include "platform/rtl/rtlerror.h"

namespace tb::scalar {

namespace {

// The result is `text` (which must not lie in the node's own buffer) and its zero byte; an empty
// text is NULL.
void WriteText(TExpToken& node, std::string_view text) {
  uint8_t* out = SetResultSize(node, int64_t(text.size()) + 1);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = 0;
  node.IsNull = text.empty() ? 1 : 0;
}

// The argument's value part (buffer, IsNull, type, size, scale) copied into the node's own
// buffer, which is reused when it is large enough.
void CopyValuePart(TExpToken& node, const TExpToken& argument) {
  const int64_t size = std::max(argument.ValueSize, 0);
  uint8_t* out = SetResultSize(node, size);
  const size_t held =
      argument.ValueData() ? std::min<size_t>(size_t(size), argument.ValueCapacity) : 0;
  if (held > 0) std::memcpy(out, argument.ValueData(), held);
  if (held < size_t(size)) std::memset(out + held, 0, size_t(size) - held);
  node.IsNull = argument.IsNull;
  node.DataType = argument.DataType;
  node.SubType = argument.SubType;
  node.Scale = argument.Scale;
}

// UPPER and LOWER: the argument's value with its text case-mapped in place under the locale.
void ChangeCase(TExpToken& node, const TEvalContext& eval, bool upper) {
  CopyValuePart(node, EvaluatedArgument(node, 0, eval));
  const std::string_view text = TextOf(node);
  if (text.empty()) return;
  std::string mapped(text);
  if (upper)
    LocaleUpperCase(eval.Locale, mapped);
  else
    LocaleLowerCase(eval.Locale, mapped);
  std::memcpy(node.ValueData(), mapped.data(), std::min(mapped.size(), text.size()));
}

void Substring(TExpToken& node, const TEvalContext& eval) {
  const std::string_view s = TextOf(EvaluatedArgument(node, 0, eval));
  const TExpToken& from = EvaluatedArgument(node, 1, eval);
  const int64_t start = std::max<int64_t>(IntegerValueOf(from.DataType, from.ValueData()), 1);
  int64_t count = int64_t(s.size()) - start + 1;
  if (node.GetArgument(2) != nullptr) {
    const TExpToken& limit = EvaluatedArgument(node, 2, eval);
    count = std::min<int64_t>(count, IntegerValueOf(limit.DataType, limit.ValueData()));
  }
  if (count <= 0) return WriteText(node, {});
  WriteText(node, s.substr(size_t(start - 1), size_t(count)));
}

// Non-overlapping occurrences of `what` in `text`, searched left to right; 0 for an empty `what`.
int64_t CountOccurrences(std::string_view what, std::string_view text) {
  if (what.empty()) return 0;
  int64_t count = 0;
  for (size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

void Replace(TExpToken& node, const TEvalContext& eval) {
  const std::string_view s = TextOf(EvaluatedArgument(node, 2, eval));
  const std::string_view with = TextOf(EvaluatedArgument(node, 1, eval));
  const std::string_view what = TextOf(EvaluatedArgument(node, 0, eval));
  const int64_t occurrences = what == with ? 0 : CountOccurrences(what, s);
  if (occurrences == 0) return WriteText(node, s);
  const int64_t length =
      int64_t(s.size()) + occurrences * (int64_t(with.size()) - int64_t(what.size()));
  uint8_t* out = SetResultSize(node, length + 1);
  size_t written = 0;
  size_t from = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, from)) {
    std::memcpy(out + written, s.data() + from, at - from);
    written += at - from;
    if (!with.empty()) std::memcpy(out + written, with.data(), with.size());
    written += with.size();
    from = at + what.size();
  }
  std::memcpy(out + written, s.data() + from, s.size() - from);
  written += s.size() - from;
  out[written] = 0;
  node.IsNull = written == 0 ? 1 : 0;
}

// POSITION and OCCURS: [0] what is sought, [1] where; never NULL.
void Search(TExpToken& node, const TEvalContext& eval, bool count) {
  const std::string_view what = TextOf(EvaluatedArgument(node, 0, eval));
  const TExpToken& where = EvaluatedArgument(node, 1, eval);
  int64_t result = 0;
  if (!where.IsNull) {
    const std::string_view s = TextOf(where);
    if (count) {
      result = CountOccurrences(what, s);
    } else if (!what.empty()) {
      const size_t at = s.find(what);
      result = at == std::string_view::npos ? 0 : int64_t(at) + 1;
    }
  }
  node.IsNull = 0;
  WriteInteger(node, result);
}

// The TRIM family: the text of argument 1 without the leading and/or trailing bytes equal to the
// first byte of argument 0. Argument 0 is evaluated too: it may be any factor, not only the
// constant LTRIM, RTRIM and ALLTRIM supply, and a value never computed is no trimming character.
void Trim(TExpToken& node, const TEvalContext& eval, bool leading, bool trailing) {
  const TExpToken& character = EvaluatedArgument(node, 0, eval);
  const char c = character.ValueData() && character.ValueSize > 0
                     ? char(character.ValueData()[0])
                     : '\0';
  CopyValuePart(node, EvaluatedArgument(node, 1, eval));
  const std::string_view text = TextOf(node);
  size_t first = 0;
  size_t end = text.size();
  if (c != '\0') {
    if (leading)
      while (first < end && text[first] == c) ++first;
    if (trailing)
      while (end > first && text[end - 1] == c) --end;
  }
  const size_t length = end - first;
  uint8_t* p = node.ValueData();
  if (first > 0 && length > 0) std::memmove(p, p + first, length);
  // What followed the text stays zero, so the value holds nothing of the removed bytes.
  const size_t size = std::min<size_t>(size_t(std::max(node.ValueSize, 0)), node.ValueCapacity);
  if (length < size) std::memset(p + length, 0, size - length);
  if (length == 0) node.IsNull = 1;
}

void Length(TExpToken& node, const TEvalContext& eval) {
  const TExpToken& s = EvaluatedArgument(node, 0, eval);
  const int64_t length = s.IsNull ? 0 : int64_t(TextOf(s).size());
  node.IsNull = 0;
  WriteInteger(node, length);
}

// LEFT and RIGHT. The result is sized for the text it holds: a count beyond the text's length
// takes all of it and reserves nothing for the bytes that are not there.
void LeftOrRight(TExpToken& node, const TEvalContext& eval, bool left) {
  const std::string_view s = TextOf(EvaluatedArgument(node, 0, eval));
  const TExpToken& count = EvaluatedArgument(node, 1, eval);
  const size_t n = size_t(std::max(IntegerValueOf(count.DataType, count.ValueData()), 0));
  if (n >= s.size()) return WriteText(node, s);
  WriteText(node, left ? s.substr(0, n) : s.substr(s.size() - n));
}

void Repeat(TExpToken& node, const TEvalContext& eval) {
  const TExpToken& argument = EvaluatedArgument(node, 0, eval);
  const std::string_view s = TextOf(argument);
  const TExpToken& count = EvaluatedArgument(node, 1, eval);
  const int64_t n = std::max(IntegerValueOf(count.DataType, count.ValueData()), 0);
  // Room for n copies of the argument's whole declared width, as the verifier sized the result.
  const int64_t width = std::max<int64_t>(int64_t(argument.ValueSize) - 1, int64_t(s.size()));
  int64_t size;
  if (__builtin_mul_overflow(n, width, &size) || size >= INT32_MAX) throw EIntOverflow();
  uint8_t* out = SetResultSize(node, size + 1);
  size_t written = 0;
  if (!s.empty())
    for (int64_t i = 0; i < n; ++i, written += s.size())
      std::memcpy(out + written, s.data(), s.size());
  std::memset(out + written, 0, size_t(size + 1) - written);
  node.IsNull = written == 0 ? 1 : 0;
}

void Concat(TExpToken& node, const TEvalContext& eval) {
  const TExpToken& a = EvaluatedArgument(node, 0, eval);
  const TExpToken& b = EvaluatedArgument(node, 1, eval);
  SetResultSize(node, std::max<int64_t>(int64_t(a.ValueSize) + b.ValueSize - 1, 1));
  node.Scale = 0;
  ApplyBinaryOperator(OP_ADD, a, b, eval.Locale, node);
}

}  // namespace

bool EvaluateStringFunction(TExpToken& node, const TEvalContext& eval) {
  switch (node.Operator) {
    case FN_UPPER: ChangeCase(node, eval, true); break;
    case FN_LOWER: ChangeCase(node, eval, false); break;
    case FN_SUBSTRING: Substring(node, eval); break;
    case FN_REPLACE: Replace(node, eval); break;
    case FN_POSITION: Search(node, eval, false); break;
    case FN_OCCURS: Search(node, eval, true); break;
    case FN_LTRIM: Trim(node, eval, true, false); break;
    case FN_RTRIM: Trim(node, eval, false, true); break;
    case FN_ALLTRIM: Trim(node, eval, true, true); break;
    case FN_LENGTH: Length(node, eval); break;
    case FN_LEFT: LeftOrRight(node, eval, true); break;
    case FN_RIGHT: LeftOrRight(node, eval, false); break;
    case FN_REPEAT: Repeat(node, eval); break;
    case FN_CONCAT: Concat(node, eval); break;
    case FN_CURRENT_GUID: {
      const std::string guid = NewGuidText();  // 38 characters
      WriteText(node, guid);
      break;
    }
    default:
      return false;
  }
  return true;
}

}  // namespace tb::scalar
