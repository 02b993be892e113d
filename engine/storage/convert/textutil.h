// Small text helpers shared by the engine: pieces of texts, positions, separators, quotes, and the
// building blocks of the expression evaluator's string functions.
//
// Texts are Windows-1252 bytes; positions are 1-based with 0 meaning "absent", as in the engine's
// expression language. Every routine takes views and returns new strings, so no caller has to
// size a destination buffer; none of them fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

// --- Pieces and positions -------------------------------------------------------------------
// s written n times; empty for n <= 0.
std::string RepeatStr(std::string_view s, int n);
// c prepended until the length reaches width; longer texts unchanged.
std::string PadLeftChar(std::string_view s, int width, char c);
// The first n, the last n (at most the whole text), and n from the 1-based start; a count or
// start outside the text gives what lies inside it (possibly empty).
std::string LeftChars(std::string_view s, int n);
std::string RightChars(std::string_view s, int n);
std::string MidChars(std::string_view s, int start, int n);
// 1-based position of the first, or of the last, occurrence of sub; 0 when absent or sub empty.
int PosStr(std::string_view sub, std::string_view s);
int LastPos(std::string_view sub, std::string_view s);

// --- Separators and quotes ------------------------------------------------------------------
// Returns the part of `text` before the first separator and leaves the part after it in `text`;
// without a separator returns the whole text and leaves `text` empty.
std::string CutAtSeparator(std::string& text, std::string_view separator);
// Clears `list`, then adds the parts of CutAtSeparator until the text is empty: "a,,b" gives three
// items, a trailing separator no empty last item, an empty text no item.
void SplitTextToList(std::string_view text, std::string_view separator,
                     std::vector<std::string>& list);
// Reduces every pair of quote characters to one, pairs taken from the end towards the start.
// quote '\'' or '"' reduces that kind only; any other character reduces both kinds.
std::string UnquoteText(char quote, std::string_view s);
// s without any CR or LF.
std::string RemoveLineBreaks(std::string_view s);

// --- Evaluator building blocks --------------------------------------------------------------
// Remove every leading, every trailing, or both (leading first) occurrences of c, in place.
void TrimLeadingChar(std::string& s, char c);
void TrimTrailingChar(std::string& s, char c);
void TrimChar(std::string& s, char c);
// At most n characters of source.
std::string CopyChars(std::string_view source, size_t n);
// The last n characters; n larger than the length gives the whole text.
std::string RightCharsOf(std::string_view s, size_t n);
// s written n times; n <= 1 writes it once.
std::string RepeatChars(std::string_view s, int n);
// 1-based position of sub in s; 0 when absent or sub empty. Engine text is single-byte, so the
// search is bytewise.
int PosOfChars(std::string_view sub, std::string_view s);
// Non-overlapping occurrences of sub in s, each search continuing behind the previous match;
// 0 for an empty sub.
int CountOccurrences(std::string_view sub, std::string_view s);
// Length of s after ReplaceAllChars(oldText, newText, s).
size_t ReplacedLength(std::string_view oldText, std::string_view newText, std::string_view s);
// s with every non-overlapping occurrence of oldText, scanned left to right, replaced by newText;
// an empty oldText replaces nothing.
std::string ReplaceAllChars(std::string_view oldText, std::string_view newText, std::string_view s);

}  // namespace tb
