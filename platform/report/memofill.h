// Memo placeholders: words of a memo's text such as "&odamt" (the reminder letters' stored body
// text) filled from the data as the memo prints.
//
//   memo x=0 y=40 w=180 h=5 stretch value=pDbprefer.rmdtext1
//        fill.odamt={format('#,0.00', pDbrmd.odamt)} fill.odbydays=pDbrepctrl.int1
//
// Each attribute fill.<word> is an expression; every "&<word>" of the text (case-sensitive, as
// the letter editor checks them; not when a letter, digit or "_" follows, so "&odamt" never
// fills part of "&odamtx") is replaced by its value as a template shows it. Longer words are
// filled first. A memo without fill attributes prints its text as it stands.
#pragma once

#include <string>
#include <string_view>

namespace tb::report {

struct Element;
class IElementScope;

// True for an attribute "fill.<word>" that a memo takes.
bool IsMemoFillAttribute(std::string_view key);
// Reads the memo's fill attributes into element.KindExprs ("&" + word); ETemplateError with
// the element's line for a fill without a word or value.
void CompileMemoFills(Element& element);
// True when the element has placeholders to fill.
bool HasMemoFills(const Element& element);
// The text with the element's placeholders filled.
std::string FillMemoPlaceholders(std::string text, const Element& element, IElementScope& scope);

}  // namespace tb::report
