/*
 * Fills "&word" placeholders in a memo's text with values. Attributes named fill.word are compiled
 * into the element's KindExprs under the key "&word", and that leading "&" is how the later steps
 * tell them from other entries. Compiling has to come before filling, which only reads those
 * entries.
 */
#include "platform/report/memofill.h"

#include <algorithm>
#include <vector>

#include "platform/report/elementkind.h"
#include "platform/report/reporterror.h"
#include "platform/report/template.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

constexpr std::string_view kPrefix = "fill.";

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool IsMemoFillAttribute(std::string_view key) {
  // A bare "fill." names no word and does not count.
  return key.size() > kPrefix.size() && SameText(key.substr(0, kPrefix.size()), kPrefix);
}

void CompileMemoFills(Element& e) {
  for (const auto& a : e.Attrs) {
    if (!IsMemoFillAttribute(a.Key)) continue;
    std::string word = a.Key.substr(kPrefix.size());
    // The placeholder search ends a word by the same byte test, so a name with other characters
    // would not fit it.
    if (!std::all_of(word.begin(), word.end(), IsWordByte))
      throw ETemplateError(e.Line, "'" + a.Key + "' must name a word of letters and digits");
    if (a.Form == AttrForm::Flag) throw ETemplateError(e.Line, "'" + a.Key + "' needs a value");
    // The word keeps its case as typed, and a repeated one replaces the earlier expression.
    e.KindExprs["&" + word] = a.Form == AttrForm::Quoted ? Expr::Literal(Variant(a.Value))
                                                         : Expr::Parse(a.Value, e.Line);
  }
}

bool HasMemoFills(const Element& e) {
  return std::any_of(e.KindExprs.begin(), e.KindExprs.end(),
                     [](const auto& kv) { return !kv.first.empty() && kv.first[0] == '&'; });
}

std::string FillMemoPlaceholders(std::string text, const Element& e, IElementScope& scope) {
  std::vector<const std::pair<const std::string, Expr>*> fills;
  for (const auto& kv : e.KindExprs)
    if (!kv.first.empty() && kv.first[0] == '&') fills.push_back(&kv);
  // Longer words go first; those of equal length keep their KindExprs order.
  std::stable_sort(fills.begin(), fills.end(),
                   [](auto* a, auto* b) { return a->first.size() > b->first.size(); });
  for (const auto* fill : fills) {
    const std::string& word = fill->first;
    // An expression whose placeholder is absent is not evaluated.
    if (text.find(word) == std::string::npos) continue;
    std::string value = FormatValue(scope.Evaluate(fill->second), "", scope.Settings());
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, from)) {
      size_t end = at + word.size();
      out.append(text, from, at - from);
      // With a fill for "no", the text "&no1 &no" keeps "&no1" and replaces only the second.
      if (end < text.size() && IsWordByte(text[end])) out += word;  // part of a longer word
      else out += value;
      // Searching resumes in the old text, so this pass does not rescan the value just inserted.
      from = end;
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

}  // namespace tb::report
