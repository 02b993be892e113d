/*
 * Reads and checks the text of financial-statement formats, and supplies the small rules and the
 * starting text for editing them. A text is split into lines, and each line is cut at its comment
 * and classed by its first characters; content lines are further broken into terms, operators and
 * target. CheckFormatText drives the rest: it reads the options from the whole text, asks the
 * definition or contents rules for a message on each line, then compares the accounts used with
 * the expected ones. Nothing is kept between calls, but the expected accounts must arrive sorted,
 * as they are searched by bisection.
 */
#include "statements/formedrules.h"

#include <algorithm>
#include <map>

#include "app/services/entrydate.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"

namespace tb::statements {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// The first occurrence of what, removed (found without regard to case when anyCase).
bool RemoveFirst(std::string& s, const std::string& what, bool anyCase) {
  // The position is found in the capitals copy but erased from s itself, so both must have the
  // same length.
  const std::string hay = anyCase ? UpperCase(s) : s;
  const auto at = hay.find(anyCase ? UpperCase(what) : what);
  if (at == std::string::npos) return false;
  s.erase(at, what.size());
  return true;
}

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives only "a", because the loop stops once
// start reaches the end of the text.
std::vector<std::string> FormatLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string JoinFormatLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The raw line is not trimmed, so an indented "//" line is no comment line here, yet
// LineWithoutComment still reduces it to "".
bool IsCommentLine(const std::string& raw) { return StartsWith(raw, "//"); }

std::string LineWithoutComment(const std::string& raw) {
  const auto at = raw.find("//");
  return Trim(at == std::string::npos ? raw : raw.substr(0, at));
}

bool IsHeaderLine(const std::string& raw, bool anyCase) {
  return anyCase ? StartsWithText(raw, "@header") : StartsWith(raw, "@header");
}

bool IsContentsLine(const std::string& raw, bool anyCase) {
  return anyCase ? StartsWithText(raw, "@contents") : StartsWith(raw, "@contents");
}

// Compares the whole line, so callers pass it trimmed and without its comment.
bool IsUnderlineLine(const std::string& line) { return SameText(line, "V") || SameText(line, "V2"); }

// "1:CYM 2:LYM" puts "CYM" at index 0 and "LYM" at index 1. Only the first "n:" counts here;
// DefinitionLineMessage refuses a repeated one.
std::array<std::string, 6> ColumnCodesOf(const std::string& line) {
  std::array<std::string, 6> codes;
  for (int n = 1; n <= 6; ++n) {
    const auto at = line.find(std::to_string(n) + ":");
    if (at != std::string::npos) codes[size_t(n - 1)] = line.substr(at + 2, 3);
  }
  return codes;
}

// An empty term would be found as well, but SplitContentLine does not store empty terms.
bool IsStockTerm(const std::string& term) {
  return std::string("+OS_-OS_-CS_+CS").find(UpperCase(term)) != std::string::npos;
}

bool IsTotalTerm(const std::string& term) { return StartsWith(term, "*T"); }

// An empty string fails, which is what makes a bare "*T" or ".DW" an error.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Scans once from left to right. "01250 ^~ 11900 ^+ INPTAX >*T3 @-" gives the terms 01250, 11900
// and INPTAX, the operators "~" and "+", the target "*T3" and Negate. With operators written
// between terms, Operators[i] therefore stands between Terms[i] and Terms[i + 1], and the range
// checks rely on that pairing.
TContentLine SplitContentLine(const std::string& line) {
  TContentLine out;
  std::string rest = line;
  // The markers go before the scan, or they would be collected as terms.
  out.Negate = RemoveFirst(rest, "@-", false);
  // "@desc" must be tried first: "@D" would match the start of "@DESC" and leave "ESC" behind as a
  // term.
  out.Desc = RemoveFirst(rest, "@desc", true) || RemoveFirst(rest, "@D", false);
  std::string term;
  const auto endTerm = [&] {
    // Terms after the tenth are dropped without a message, and repeated blanks add nothing.
    if (!term.empty() && out.Terms.size() < 10) out.Terms.push_back(term);
    term.clear();
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '"') {
      endTerm();
      const auto close = rest.find('"', i + 1);
      const std::string quoted = rest.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      // Only the first quoted text is kept. Later ones are skipped, so their words do not turn
      // into terms either.
      if (!out.HasQuote) out.HasQuote = true, out.Quoted = quoted;
      // A quote that is never closed takes the rest of the line.
      if (close == std::string::npos) break;
      i = close;
    } else if (c == '^') {
      endTerm();
      // A "^" at the end of the line stores "", which ContentLineMessage then refuses as a scope
      // value.
      if (out.Operators.size() < 10) out.Operators.push_back(i + 1 < rest.size() ? std::string(1, rest[i + 1]) : "");
      ++i;
    } else if (c == '>') {
      endTerm();
      // The target ends at a blank, not at a tab. If there are several targets, the last one wins.
      const auto blank = rest.find(' ', i + 1);
      out.HasTarget = true;
      out.Target = rest.substr(i + 1, blank == std::string::npos ? std::string::npos : blank - i - 1);
      if (blank == std::string::npos) break;
      i = blank;
    } else if (c == ' ' || c == '\t') {
      endTerm();
    } else {
      term += c;
    }
  }
  // Stores a term that runs up to the end of the line.
  endTerm();
  return out;
}

// A name runs to the next blank, so tokens must be separated by blanks: "\DAY\YEAR" is read as one
// name and refused. Text without a backslash is valid.
bool DateTokensValid(const std::string& text) {
  static const std::string kNames = "DAY2_MONTHW2_MONTHWC2_MONTHF2_YEAR2_FSCM2";
  for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1)) {
    const auto end = text.find(' ', at + 1);
    const std::string name = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (kNames.find(name) == std::string::npos) return false;
  }
  return true;
}

std::string ReplaceDateTokens(const std::string& text, TDateTime date, TDateTime second, int fiscalMonth1,
                              int currentYear) {
  std::string s = text;
  const auto replace = [&](TDateTime d, const std::string& suffix) {
    int y = 0, m = 0, dd = 0;
    DecodeDate(d, y, m, dd);
    const std::string month = kMonthNames[m - 1];
    // "\MONTHWC" must come before "\MONTHW", its own beginning; the other way round, "\MONTHWC" in
    // March would become "MarchC".
    const std::pair<std::string, std::string> tokens[] = {
        {"\\DAY", std::to_string(dd)},
        {"\\MONTHWC", UpperCase(month)},
        {"\\MONTHW", month},
        {"\\MONTHF", std::to_string(m)},
        {"\\YEAR", std::to_string(y)},
        {"\\FSCM", FiscalPeriodOfDate(fiscalMonth1, currentYear, d)},
    };
    for (const auto& [token, value] : tokens) s = StringReplace(s, token + suffix, value, rfReplaceAll);
  };
  // The tokens ending in "2" go first. Otherwise "\DAY" would match inside "\DAY2" and leave the
  // statement's day followed by a stray 2.
  replace(second, "2");
  replace(date, "");
  return s;
}

// The result follows the order of this list, not that of gltype: "PL, BS" gives BS and then PL.
std::vector<std::string> ExpectedGlTypes(const std::string& gltype) {
  std::vector<std::string> types;
  for (const char* t : {"DL", "CL", "BS", "PL", "RE", "AL"}) {
    if (gltype.find(t) != std::string::npos) types.emplace_back(t);
  }
  if (types.empty()) types = {"DL", "CL", "BS", "PL", "RE", "AL"};
  return types;
}

// The tests run from the most specific form to the most general, and the first that fits decides
// the message. What is left at the end must be a column line.
std::string DefinitionLineMessage(const std::string& raw, bool dRules, const TCheckChart& chart) {
  const std::string line = LineWithoutComment(raw);
  if (line.empty()) return "";
  // Only two-character lines are looked up as commands; longer ones such as ".RH", ".DW9" and
  // ".1Year" go on to the tests below.
  if (line.size() == 2 && line[0] == '.') {
    static const std::set<std::string> kCommands = {".Z", ".B", ".M", ".D", ".G", ".#"};
    return kCommands.count(line) ? "" : SNotDefinitionCommand;
  }
  if (StartsWith(line, ".RH")) return DateTokensValid(line.substr(3)) ? "" : SMonthYearCodes;
  if (StartsWith(line, ".DW")) {
    const std::string digits = line.substr(3);
    int32_t width = 0;
    // The digits test comes first, so signs and inner blanks are refused before conversion. ".DW9"
    // and ".DW15" pass, ".DW16" does not.
    return AllDigits(digits) && TryStrToInt(digits, width) && width >= 9 && width <= 15 ? "" : SDigitsWidth;
  }
  // Only the character after the dot is checked; the rest is heading text, as in ".1To-Date".
  if (line[0] == '.') return line.size() > 1 && std::string("123456").find(line[1]) != std::string::npos ? "" : SColumnsRange;
  if (StartsWith(line, "@REF")) return chart.Glcodes.count(Trim(line.substr(4))) ? "" : SReferenceCode;
  // Column 1 is required, while columns 2 to 6 may be absent.
  if (line.find("1:") == std::string::npos) return SDefinitionControl;
  static const std::string kCodes = "CCM_CYM_CLM_LCM_CCB_CYB_CPR_LYM";
  const auto codes = ColumnCodesOf(line);
  for (int n = 1; n <= 6; ++n) {
    const std::string key = std::to_string(n) + ":";
    const auto first = line.find(key);
    if (first == std::string::npos) continue;
    if (line.find(key, first + 1) != std::string::npos) return SColumnCodes;
    if (kCodes.find(codes[size_t(n - 1)]) == std::string::npos) return SColumnCodes;
  }
  if (dRules) {
    for (const auto& code : codes) {
      if (!code.empty() && code != "CCM" && code != "CYM") return " !(Column code " + code + " cannot be used with .D)";
    }
  }
  return "";
}

// Returns the first fault found, checking terms, then operators, range starts and target.
// CheckFormatText collects accounts only from lines that pass here, so each collected term is
// known to the chart.
std::string ContentLineMessage(const std::string& raw, bool dRules, bool compare, const TCheckChart& chart) {
  const std::string line = LineWithoutComment(raw);
  if (line.empty()) return "";
  if (line.size() == 2 && line[0] == '.') return SameText(line, ".P") || SameText(line, ".T") ? "" : SNotPageCommand;
  // Underline lines must leave here, or "V" would be looked up as an account.
  if (line[0] == '.' || IsUnderlineLine(line)) return "";
  const TContentLine content = SplitContentLine(line);
  for (const auto& term : content.Terms) {
    if (IsStockTerm(term)) {
      if (dRules) return SStockWithD;
    } else if (IsTotalTerm(term)) {
      if (!AllDigits(term.substr(2))) return STotalDigit;
    } else if (!chart.Glcodes.count(term)) {
      return " !(Glcode " + term + " is not valid";
    }
  }
  for (const auto& op : content.Operators) {
    if (op != "+" && op != "-" && op != "~") return SScopeValues;
  }
  if (compare) {
    // Range starts: the term before each "~" must be an expected account.
    for (size_t i = 0; i < content.Operators.size(); ++i) {
      // Terms[i] is the left end of the range; the size test covers a line with more operators
      // than terms.
      if (content.Operators[i] != "~" || i >= content.Terms.size()) continue;
      const std::string& from = content.Terms[i];
      if (!std::binary_search(chart.Expected.begin(), chart.Expected.end(), from))
        return " !(GL code " + from + " is not valid)";
    }
  }
  // Only targets that begin with "*T" are checked; other targets pass as written.
  if (content.HasTarget && IsTotalTerm(content.Target) && !AllDigits(content.Target.substr(2))) return STotalDigit;
  return "";
}

TCheckResult CheckFormatText(const std::string& text, const TCheckChart& chart) {
  const auto raws = FormatLines(text);
  // Earlier marks removed from every line first.
  std::vector<std::string> lines;
  bool markRemoved = false;
  for (const auto& raw : raws) {
    std::string line = raw;
    // Undoes an earlier check: "@error>09999 @desc !(Glcode 09999 is not valid" becomes "09999
    // @desc" again, so marks do not pile up.
    if (StartsWithText(line, "@error>")) line.erase(0, 7), markRemoved = true;
    const auto mark = line.find("!(");
    if (mark != std::string::npos) line = TrimRight(line.substr(0, mark)), markRemoved = true;
    lines.push_back(line);
  }
  TCheckResult result;
  bool dRules = false, compare = true;
  // The options are gathered before any line is checked, so ".D" or ".G" also governs the lines
  // above it. A commented "//.M" has no effect.
  for (const auto& line : lines) {
    if (IsCommentLine(line)) continue;
    const std::string bare = LineWithoutComment(line);
    if (bare == ".D") dRules = true;
    if (bare == ".G") compare = false;
    if (bare == ".M") result.MarkMode = true;
  }
  // used / extra of every code met, in code order.
  std::map<std::string, bool> used, extra;
  for (const auto& code : chart.Expected) used[code] = false;
  const auto isExpected = [&](const std::string& code) {
    return std::binary_search(chart.Expected.begin(), chart.Expected.end(), code);
  };
  bool contents = false, marked = false;
  std::vector<std::string> checked;
  for (const auto& line : lines) {
    // Old listings are dropped, as fresh ones are built below.
    if (StartsWith(line, "//*")) continue;
    if (IsCommentLine(line) || Trim(line).empty() || IsHeaderLine(line, false)) {
      checked.push_back(line);
      continue;
    }
    // Only the first "@contents" switches the rules; a second one is checked as a content line.
    if (!contents && IsContentsLine(line, false)) {
      contents = true;
      checked.push_back(line);
      continue;
    }
    const std::string message = contents ? ContentLineMessage(line, dRules, compare, chart)
                                         : DefinitionLineMessage(line, dRules, chart);
    if (!message.empty()) {
      ++result.Errors;
      marked = true;
      checked.push_back("@error>" + TrimRight(line) + message);
      // A faulty line does not count its accounts as used, so an expected account found only there
      // is also reported missing.
      continue;
    }
    checked.push_back(line);
    const std::string bare = LineWithoutComment(line);
    if (!contents || !compare || bare.empty() || bare[0] == '.' || IsUnderlineLine(bare)) continue;
    const TContentLine content = SplitContentLine(bare);
    for (const auto& term : content.Terms) {
      if (IsStockTerm(term) || IsTotalTerm(term)) continue;
      used[term] = true;
      if (!isExpected(term)) extra[term] = true;
    }
    for (size_t i = 0; i < content.Operators.size(); ++i) {
      if (content.Operators[i] != "~" || i + 1 >= content.Terms.size()) continue;
      const std::string& from = content.Terms[i];
      const std::string& to = content.Terms[i + 1];
      // Marks each expected account from one end of the range to the other, both included, in
      // string order. The upper end need not be expected itself, but then the term loop above has
      // already listed it as extra.
      for (auto it = std::lower_bound(chart.Expected.begin(), chart.Expected.end(), from);
           it != chart.Expected.end() && *it <= to; ++it) {
        used[*it] = true;
        extra.erase(*it);
      }
    }
  }
  std::vector<std::string> listings;
  if (compare) {
    std::vector<std::string> missing;
    for (const auto& code : chart.Expected) {
      if (!used[code]) missing.push_back(code);
    }
    // Missing accounts count only under ".M", and as one error however many there are. Extra
    // accounts count as one error even without ".M".
    if (result.MarkMode && !missing.empty()) {
      ++result.Errors;
      listings.push_back(SMissingCodesHeader);
      for (const auto& code : missing) listings.push_back("//* " + code);
    }
    if (!extra.empty()) {
      ++result.Errors;
      listings.push_back(SExtraCodesHeader);
      for (const auto& [code, flag] : extra) listings.push_back("//* " + code);
    }
  }
  if (result.MarkMode && compare && (markRemoved || marked || !listings.empty())) {
    listings.insert(listings.end(), checked.begin(), checked.end());
    result.Text = JoinFormatLines(listings);
    result.Store = true;
  } else {
    std::vector<std::string> kept;
    for (const auto& raw : raws) {
      if (!StartsWith(raw, "//*")) kept.push_back(raw);
    }
    result.Text = JoinFormatLines(kept);
    // A text with no lines left is not stored.
    result.Store = !kept.empty();
  }
  return result;
}

std::string CheckCompletedMessage(int errors, bool markMode) {
  std::string message = "Check completed. " + std::to_string(errors) + (errors == 1 ? " error" : " errors") + " encountered.";
  if (errors > 0 && !markMode) message += " Insert/Enable .M to show errors within the format file";
  return message;
}

// Strips the permitted parts and refuses whatever remains. "BS, PL" leaves nothing; "BS;PL" leaves
// ";".
std::string GlTypesMessage(const std::string& text) {
  std::string rest = StringReplace(text, " ", "", rfReplaceAll);
  for (const char* t : {"BS", "PL", "RE", "DL", "CL", ","}) rest = StringReplace(rest, t, "", rfReplaceAll);
  return rest.empty() ? "" : SGlTypesInvalid;
}

std::string FormatNameMessage(const std::string& name, bool adding, int found, int32_t first, int32_t own) {
  if (Trim(name).empty()) return SFormatFieldBlank;
  // When adding, any row of that name is a duplicate. When changing, a single row passes only if
  // it is the format's own record.
  if (found == 0 || (!adding && found == 1 && first == own)) return "";
  return SFormatDuplicateName;
}

std::string FormatLineNumbers(const std::string& content) {
  std::string numbers;
  // Counts with FormatLines, so a final line break gets no number of its own.
  const size_t n = FormatLines(content).size();
  for (size_t i = 1; i <= n; ++i) numbers += std::to_string(i) + "\r\n";
  return numbers;
}

// ".M" starts commented out, so a check of the new format only reports its errors until the user
// enables it.
std::string DefaultFormatText(TDateTime programDate, const std::string& realname) {
  const std::vector<std::string> lines = {
      "// Report format: Balance Sheet",
      "// Date Created:  " + FormatDateTime("dd/mm/yyyy", programDate, DefaultFormatSettings()),
      "// Created by:    " + realname,
      "// Modified:",
      "1:CYM",
      ".RHBalance Sheet",
      ".RHAs At \\DAY \\MONTHWC \\YEAR",
      ".DW9",
      ".1Year",
      ".1To-Date",
      ".1RM",
      "// Report control",
      ".Z",
      ".B",
      "//.M",
      "// Start of contents",
      "@contents",
      "@headerCURRENT ASSETS",
      "",
      "01000 @desc >*T1",
      "01050 @desc >*T1",
      "01100 @desc >*T1",
      "v",
      "*T1",
      "//.P",
      ".T",
      "",
      "01150 @desc >*T2",
      "v",
      "*T2 >*T1",
      "v",
      "*T1",
      "v2",
      "",
      "01200 @desc >*T3 @-",
      "01250 ^~ 11900 ^+ INPTAX ^+ DL ^+ CL ^+ OUTTAX \"Profit/(Loss) For The Period\" >*T3 @-",
      "v",
      "*T3 @-",
      "v2",
  };
  std::string text;
  // The break goes before each line except the first, so unlike JoinFormatLines the text ends
  // without one.
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

}  // namespace tb::statements
