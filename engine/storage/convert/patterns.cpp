#include "engine/storage/convert/patterns.h"

#include <string>
#include <vector>

#include "platform/os/ostext.h"

namespace tb {

bool LikeMatch(uint32_t locale, std::string_view text, std::string_view pattern, char escape) {
  // NUL-terminated copies: the character primitives look at the byte after a lead byte.
  const std::string t(text), p(pattern);
  const uint16_t language = uint16_t(locale & 0xFFFF);
  const bool multiByte = language != 0;
  auto step = [multiByte](const std::string& s, size_t i) {
    return size_t(StepChar(multiByte, s.c_str() + i) - s.c_str());
  };

  size_t ti = 0, pi = 0;
  bool haveRestart = false;
  size_t restartText = 0, restartPattern = 0;
  for (;;) {
    bool matched = false;
    if (p.size() - pi == 1 && p[pi] == '%') return true;
    if (ti >= t.size()) {
      while (pi < p.size() && p[pi] == '%') ++pi;
      if (pi >= p.size()) return true;
    } else if (pi < p.size()) {
      size_t pc = pi;
      bool literal = false;
      if (escape != 0 && p[pi] == escape) {
        pc = pi + 1;
        literal = true;
      }
      if (pc < p.size()) {
        if (!literal && p[pc] == '%') {
          haveRestart = true;
          restartText = ti;
          restartPattern = pc;
          pi = pc + 1;
          continue;
        }
        if ((!literal && p[pc] == '_') ||
            CompareMBChar(language, p.c_str() + pc, t.c_str() + ti) == 0) {
          ti = step(t, ti);
          pi = step(p, pc);
          matched = true;
        }
      }
    }
    if (matched) continue;
    // Mismatch: let the last "%" swallow one more character of the text. A restart point at the
    // end of the text has nothing left to give; every restart moves it on by one character, so
    // the scan always ends.
    if (!haveRestart || restartText >= t.size()) return false;
    haveRestart = false;
    pi = restartPattern;
    ti = step(t, restartText);
  }
}

int CompareWildcardChar(unsigned char a, unsigned char b, bool caseSensitive) {
  if (!caseSensitive) {
    a = AnsiUpperChar(a);
    b = AnsiUpperChar(b);
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

bool WildcardMatch(std::string_view text, std::string_view pattern, bool sqlStyle,
                   bool caseSensitive, std::string_view escape) {
  const char anyRun = sqlStyle ? '%' : '*';
  const size_t n = text.size(), m = pattern.size();
  // match(i, j): does text[i..] match pattern[j..]? Computed bottom-up, one row of text
  // positions at a time, so that patterns with many runs cannot take exponential time.
  // A text exhausted matches a pattern rest made only of "any run" characters.
  std::vector<char> next(m + 1), row(m + 1);
  {
    bool onlyRuns = true;
    for (size_t j = m + 1; j-- > 0;) {
      if (j < m && pattern[j] != anyRun) onlyRuns = false;
      next[j] = onlyRuns;
    }
  }
  if (n == 0) return next[0];
  for (size_t i = n; i-- > 0;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    for (size_t j = m + 1; j-- > 0;) {
      const std::string_view rest = pattern.substr(j);
      bool result;
      if (rest.size() == 1 && rest[0] == anyRun) {
        result = true;
      } else if (rest.empty()) {
        result = false;
      } else if (!escape.empty() && rest.size() >= 2 && rest.substr(0, escape.size()) == escape) {
        result = CompareWildcardChar(static_cast<unsigned char>(rest[1]), c, caseSensitive) == 0 &&
                 next[j + 2];
      } else if (rest[0] == anyRun) {
        result = row[j + 1] || next[j];
      } else if (sqlStyle && rest[0] == '_') {
        result = next[j + 1];
      } else {
        result = CompareWildcardChar(static_cast<unsigned char>(rest[0]), c, caseSensitive) == 0 &&
                 next[j + 1];
      }
      row[j] = result;
    }
    next.swap(row);
  }
  return next[0];
}

}  // namespace tb
