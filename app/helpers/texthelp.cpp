/*
 * Implements the shared text helpers as plain functions that keep no state and return new strings.
 * Padding, cutting and counting work on bytes, with lengths widened or checked before signed and
 * unsigned values meet. Replacing, trimming and case changes are left to the runtime's string
 * functions. The character tests are built on one shared loop that refuses empty text, and the
 * digits-then-letters test relies on that refusal.
 */
#include "app/helpers/texthelp.h"

#include "platform/rtl/filenames.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

template <typename Pred>
bool AllOf(std::string_view text, Pred pred) {
  // Without this an empty text would pass, since no character fails the test.
  if (text.empty()) return false;
  for (char c : text)
    if (!pred(c)) return false;
  return true;
}

}  // namespace

std::string PadLeft(std::string_view text, int32_t width, std::string_view pad) {
  std::string out(text);
  if (pad.empty() || int64_t(out.size()) >= width) return out;
  std::string front;
  // The count is taken once from the original length, so a pad of several characters is still
  // added once per missing character.
  for (int64_t missing = width - int64_t(out.size()); missing > 0; --missing) front += pad;
  return front + out;
}

std::string PadRight(std::string_view text, int32_t width, std::string_view pad) {
  std::string out(text);
  if (pad.empty()) return out;
  // A width below the length, or a negative one, gives a count of zero or less and the loop adds
  // nothing.
  for (int64_t missing = width - int64_t(text.size()); missing > 0; --missing) out += pad;
  return out;
}

std::string ZeroPad(int64_t value, int32_t width) { return PadLeft(IntToStr(value), width, "0"); }

std::string RepeatText(std::string_view text, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += text;
  return out;
}

std::string Spaces(int32_t n) { return StringOfChar(' ', n); }

std::string RightText(std::string_view text, int32_t n) {
  if (n <= 0) return {};
  // Must come before the subtraction below, which would wrap around for an n above the length.
  if (size_t(n) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - size_t(n)));
}

std::string TailText(std::string_view text, int32_t n) {
  // Differs from RightText for a negative n: TailText("abc", -1) gives "abc", RightText gives "".
  if (n >= 0 && size_t(n) < text.size()) return std::string(text.substr(text.size() - size_t(n)));
  return std::string(text);
}

std::string RemoveFileExt(std::string_view name) {
  // The extension is read from the name as typed, while the search runs over the upper-cased name,
  // so ignoring case is what lets ".tmp" match ".TMP".
  return StringReplace(UpperCase(name), ExtractFileExt(name), "", rfReplaceAll | rfIgnoreCase);
}

bool SameTextNoCase(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

int32_t CountChar(std::string_view text, char c) {
  int32_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

int32_t CountOfText(std::string_view ch, std::string_view text) {
  return ch.size() == 1 ? CountChar(text, ch[0]) : 0;
}

std::string RemoveChars(std::string_view text, std::span<const std::string_view> items) {
  // Items are matched character by character, not as whole texts: {"-", "."} becomes ",-,.,", and
  // an item "ab" would remove every "a" and every "b".
  std::string list = ",";
  for (std::string_view item : items) {
    list += item;
    list += ',';
  }
  std::string out;
  for (char c : text)
    if (list.find(c) == std::string::npos) out += c;
  return out;
}

std::string RemoveChars(std::string_view text, std::initializer_list<std::string_view> items) {
  return RemoveChars(text, std::span<const std::string_view>(items.begin(), items.size()));
}

std::string ProperCaseName(std::string_view text) {
  std::string out = LowerCase(text);
  // Only a blank starts a new word, so "al-amin" becomes "Al-amin".
  for (size_t i = 0; i < out.size(); ++i)
    if (i == 0 || out[i - 1] == ' ') out[i] = UpperCase(std::string_view(&out[i], 1))[0];
  // Runs after the capitalising because it looks for that spelling. The blank in the pattern
  // leaves the word alone at the end of the text.
  out = StringReplace(out, "Bcn ", "BCN ", rfReplaceAll);
  return StringReplace(out, "Gl ", "GL ", rfReplaceAll);
}

std::string SpaceOutText(std::string_view text, int32_t n) {
  std::string out;
  const std::string gap = Spaces(n);
  for (char c : text) {
    out += c;
    out += gap;
  }
  // Trimming drops the gap behind the last character, and blanks at the start of the text with it.
  return Trim(out);
}

std::string UndoubleAmpersand(std::string_view text) {
  return StringReplace(text, "&&", "&", rfNone);
}

std::string StripTags(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    // Each round copies the text before "<" and resumes behind the next ">", so pos only moves
    // forward. In "<<a>b" the first "<" pairs with the only ">", leaving "b".
    size_t open = text.find('<', pos);
    if (open == std::string_view::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, open - pos);
    size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;  // an unclosed tag ends the text
    pos = close + 1;
  }
  return out;
}

bool IsAlnumText(std::string_view text) {
  return AllOf(text, [](char c) { return IsDigit(c) || IsLetter(c); });
}

bool IsAlphaText(std::string_view text) { return AllOf(text, IsLetter); }

bool IsDigitText(std::string_view text) { return AllOf(text, IsDigit); }

bool IsNumberText(std::string_view text) {
  if (text.empty() || text == "-") return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A "-" fails anywhere but at index 0. No digit is demanded, so "." passes.
    if (c == '-' ? i != 0 : !(IsDigit(c) || c == '.')) return false;
  }
  return true;
}

bool IsDigitsThenLetters(std::string_view text) {
  // IsAlnumText must run first: it refuses empty text, which makes reading text[0] valid.
  if (!IsAlnumText(text) || !IsDigit(text[0])) return false;
  bool letterSeen = false;
  for (char c : text) {
    // In "12A3" the "A" sets the flag and the "3" then fails. "123" passes, as no letter is
    // required.
    if (IsLetter(c))
      letterSeen = true;
    else if (letterSeen)
      return false;
  }
  return true;
}

}  // namespace tb
