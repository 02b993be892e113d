/*
 * Cuts, pads, searches, splits and replaces text held in byte strings, without any state between
 * calls. Signed counts and positions are checked before they are converted to unsigned sizes, and
 * empty search texts are handled before any loop depends on them. Splitting is built on
 * CutAtSeparator, and replacing sizes its result through CountOccurrences. Most routines return
 * new strings; the trim functions and CutAtSeparator change the caller's string.
 */
#include "engine/storage/convert/textutil.h"

#include <algorithm>

namespace tb {

std::string RepeatStr(std::string_view s, int n) {
  std::string result;
  // This must come before the cast below, which would turn a negative count into a huge size.
  if (n <= 0) return result;
  result.reserve(s.size() * size_t(n));
  for (int i = 0; i < n; ++i) result.append(s);
  return result;
}

std::string PadLeftChar(std::string_view s, int width, char c) {
  std::string result;
  // The comparison also protects the subtraction from wrapping: "7" at width 3 gets 3 - 1 = 2
  // characters in front.
  if (width > 0 && s.size() < size_t(width)) result.assign(size_t(width) - s.size(), c);
  result.append(s);
  return result;
}

std::string LeftChars(std::string_view s, int n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, size_t(n)));
}

std::string RightChars(std::string_view s, int n) {
  if (n <= 0) return {};
  // Limiting the count to the length keeps the start position below from wrapping under zero.
  size_t count = std::min(size_t(n), s.size());
  return std::string(s.substr(s.size() - count));
}

std::string MidChars(std::string_view s, int start, int n) {
  // Like the platform's Copy: a start before 1 counts from 1, one beyond the end gives nothing.
  if (start < 1) start = 1;
  // substr throws for a start beyond the end, so that case leaves here. With "abcdef", start 5 and
  // n 10, the call below becomes substr(4, 10) and gives "ef".
  if (n <= 0 || size_t(start) > s.size()) return {};
  return std::string(s.substr(size_t(start) - 1, size_t(n)));
}

int PosStr(std::string_view sub, std::string_view s) {
  // find would report an empty text at index 0, which would come out as position 1 instead of
  // absent.
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

int LastPos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  size_t p = s.rfind(sub);
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

std::string CutAtSeparator(std::string& text, std::string_view separator) {
  // An empty separator counts as not found. Otherwise it would match at index 0 and remove
  // nothing, and the loop in SplitTextToList would never end.
  size_t p = separator.empty() ? std::string::npos : text.find(separator);
  std::string head;
  if (p == std::string::npos) {
    // Swapping with the empty `head` hands over the text and empties the caller's string in one
    // step.
    head.swap(text);
  } else {
    head = text.substr(0, p);
    text.erase(0, p + separator.size());
  }
  return head;
}

void SplitTextToList(std::string_view text, std::string_view separator,
                     std::vector<std::string>& list) {
  // The list is cleared before `text` is copied, so neither view may point into strings that the
  // list holds.
  list.clear();
  std::string rest(text);
  while (!rest.empty()) list.push_back(CutAtSeparator(rest, separator));
}

namespace {

// Reduces each pair of `quote` to one, pairs taken from the end.
std::string ReducePairs(std::string s, char quote) {
  // `i` is the length of the part still to be examined, and erasing at its end leaves everything
  // before it in place. For three quotes, i = 3 erases the last one, the two decrements bring i to
  // 1, and two quotes remain.
  for (size_t i = s.size(); i >= 2; --i) {
    if (s[i - 1] == quote && s[i - 2] == quote) {
      s.erase(i - 1, 1);
      --i;  // the kept quote of the pair is not paired again
    }
  }
  return s;
}

}  // namespace

std::string UnquoteText(char quote, std::string_view s) {
  std::string result(s);
  if (quote != '"') result = ReducePairs(std::move(result), '\'');
  if (quote != '\'') result = ReducePairs(std::move(result), '"');
  return result;
}

std::string RemoveLineBreaks(std::string_view s) {
  std::string result;
  result.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') result.push_back(c);
  return result;
}

void TrimLeadingChar(std::string& s, char c) {
  // Counts first and erases once, so the remaining text is moved a single time.
  size_t n = 0;
  while (n < s.size() && s[n] == c) ++n;
  s.erase(0, n);
}

void TrimTrailingChar(std::string& s, char c) {
  while (!s.empty() && s.back() == c) s.pop_back();
}

void TrimChar(std::string& s, char c) {
  TrimLeadingChar(s, c);
  TrimTrailingChar(s, c);
}

std::string CopyChars(std::string_view source, size_t n) {
  return std::string(source.substr(0, n));
}

std::string RightCharsOf(std::string_view s, size_t n) {
  return std::string(s.substr(s.size() - std::min(n, s.size())));
}

// Differs from RepeatStr only for counts below 1, where that function gives an empty text.
std::string RepeatChars(std::string_view s, int n) { return RepeatStr(s, n < 1 ? 1 : n); }

int PosOfChars(std::string_view sub, std::string_view s) { return PosStr(sub, s); }

int CountOccurrences(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  int count = 0;
  // Stepping by the whole length of `sub` prevents overlaps: "aa" in "aaaaa" matches at 0 and 2,
  // and the search from 4 finds nothing.
  for (size_t p = s.find(sub); p != std::string_view::npos; p = s.find(sub, p + sub.size()))
    ++count;
  return count;
}

size_t ReplacedLength(std::string_view oldText, std::string_view newText, std::string_view s) {
  size_t count = size_t(CountOccurrences(oldText, s));
  // Matches do not overlap, so together they are never longer than `s` and the subtraction cannot
  // wrap. Replacing "aa" by "b" in "aaaaa" gives 5 - 4 + 2 = 3.
  return s.size() - count * oldText.size() + count * newText.size();
}

std::string ReplaceAllChars(std::string_view oldText, std::string_view newText,
                            std::string_view s) {
  // An empty `oldText` must leave here, because `from` would never advance in the loop below.
  if (oldText.empty() || oldText == newText) return std::string(s);
  std::string result;
  result.reserve(ReplacedLength(oldText, newText, s));
  size_t from = 0;
  // `from` marks the end of the last match in `s`. The search runs over the source and not the
  // result, so inserted text is never matched again and replacing "a" by "aa" ends.
  for (size_t p = s.find(oldText); p != std::string_view::npos; p = s.find(oldText, from)) {
    result.append(s.substr(from, p - from));
    result.append(newText);
    from = p + oldText.size();
  }
  result.append(s.substr(from));
  return result;
}

}  // namespace tb
