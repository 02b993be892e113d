/*
 * Keeps the look settings of labels, strips and acts on caption mnemonics, and turns caption
 * markup into a flat list of styled runs. The parser walks the text once, holds the open tags in
 * local state and stamps that state on each stretch of text it emits. Entities are decoded only in
 * text already cut out between tags, so a decoded "<" cannot open a tag. No runs are stored:
 * PlainText parses the caption anew through Runs.
 */
#include "platform/ui/labels.h"

#include <array>

#include "platform/rtl/strutils.h"
#include "platform/ui/form.h"

namespace tb {

void TLabel::SetAlignment(TAlignment a) {
  // Setting the value already held returns early, so Changed is raised only on a real change; the
  // other setters here do the same.
  if (a == alignment_) return;
  alignment_ = a;
  Changed(TChange::Look);
}

void TLabel::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  Changed(TChange::Look);
}

void TLabel::SetWordWrap(bool on) {
  if (on == wordWrap_) return;
  wordWrap_ = on;
  Changed(TChange::Look);
}

void TLabel::SetTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  Changed(TChange::Look);
}

void TLabel::SetBorderStyle(TBevelKind border) {
  if (border == border_) return;
  border_ = border;
  Changed(TChange::Look);
}

std::string TLabel::DisplayText() const { return StripMnemonics(Caption()); }

std::string StripMnemonics(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // A doubled marker yields one literal character and skips its twin: "Sa&ve && go" becomes
      // "Save & go". A lone marker at the very end is dropped.
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

void TLabel::DoMnemonic() {
  if (focusControl_ && focusControl_->CanFocus()) focusControl_->SetFocus();
}

// --- HTML subset ---

namespace {

struct TNamedColor {
  const char* Name;
  TColor Color;
};

constexpr std::array<TNamedColor, 17> kColorNames{{
    {"black", clBlack}, {"maroon", clMaroon}, {"green", clGreen}, {"olive", clOlive},
    {"navy", clNavy},   {"purple", clPurple}, {"teal", clTeal},   {"gray", clGray},
    {"grey", clGray},   {"silver", clSilver}, {"red", clRed},     {"lime", clLime},
    {"yellow", clYellow}, {"blue", clBlue},   {"fuchsia", clFuchsia}, {"aqua", clAqua},
    {"white", clWhite},
}};

// Replaces the listed entities in one pass from left to right and does not rescan its output, so
// "&amp;lt;" gives "&lt;", not "<". Matching is case-sensitive, and an unlisted entity stays as
// written.
std::string DecodeEntities(std::string_view s) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    if (s[i] == '&') {
      for (const auto& [name, ch] : entities) {
        if (s.substr(i, name.size()) == name) {
          out += ch;
          i += name.size();
          done = true;
          break;
        }
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

// Value of attribute name inside a tag body (quotes optional), empty when absent.
std::string Attribute(std::string_view tag, std::string_view name) {
  const std::string lower = LowerCase(tag);
  size_t at = 0;
  while ((at = lower.find(std::string(name), at)) != std::string::npos) {
    // A hit counts only at the start of a word and with "=" after it, so "color" is not found
    // inside "bgcolor=red"; otherwise the search resumes behind the hit.
    const bool startOk = at == 0 || lower[at - 1] == ' ';
    size_t p = at + name.size();
    while (p < lower.size() && lower[p] == ' ') ++p;
    if (!startOk || p >= lower.size() || lower[p] != '=') {
      at = p;
      continue;
    }
    ++p;
    while (p < lower.size() && lower[p] == ' ') ++p;
    if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
      // The value is cut from the original tag, not from the lower-cased copy, so its case
      // survives. A missing end quote takes the rest of the tag.
      const char q = tag[p++];
      const size_t end = tag.find(q, p);
      return std::string(tag.substr(p, end == std::string::npos ? std::string::npos : end - p));
    }
    size_t end = p;
    while (end < tag.size() && tag[end] != ' ') ++end;
    return std::string(tag.substr(p, end - p));
  }
  return {};
}

}  // namespace

TColor HtmlColor(std::string_view text) {
  std::string t = LowerCase(Trim(text));
  if (t.rfind("cl", 0) == 0) t = t.substr(2);
  if (!t.empty() && t[0] == '#' && t.size() == 7) {
    TColor c = 0;
    for (size_t i = 1; i < 7; ++i) {
      const char ch = t[i];
      int v = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : -1;
      if (v < 0) return clDefault;
      // Each digit pushes the earlier ones up four bits, so "#FF7635" builds 0xFF7635.
      c = (c << 4) | TColor(v);
    }
    return c;
  }
  for (const auto& n : kColorNames) {
    if (t == n.Name) return n.Color;
  }
  return clDefault;
}

std::vector<THtmlRun> ParseHtmlSubset(std::string_view html) {
  struct TState {
    int Bold = 0, Italic = 0, Underline = 0;
    std::vector<THtmlRun> Fonts;  // FONT stack: colour, face, size
    TAlignment Align = taLeftJustify;
  } st;
  std::vector<THtmlRun> runs;
  bool pendingBreak = false;
  auto emit = [&](std::string_view text) {
    if (text.empty()) return;
    THtmlRun r;
    r.Text = DecodeEntities(text);
    r.Bold = st.Bold > 0;
    r.Italic = st.Italic > 0;
    r.Underline = st.Underline > 0;
    if (!st.Fonts.empty()) {
      r.Color = st.Fonts.back().Color;
      r.Face = st.Fonts.back().Face;
      r.Size = st.Fonts.back().Size;
    }
    r.Align = st.Align;
    // Break tags only set a flag, so several in a row make one new line, and a break before the
    // first run makes none.
    r.LineBreak = pendingBreak && !runs.empty();
    pendingBreak = false;
    runs.push_back(std::move(r));
  };
  size_t i = 0;
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      emit(html.substr(i));
      break;
    }
    emit(html.substr(i, lt - i));
    const size_t gt = html.find('>', lt);
    if (gt == std::string_view::npos) {
      // A "<" with no ">" after it is kept as ordinary text, up to the end of the caption.
      emit(html.substr(lt));
      break;
    }
    std::string_view body = html.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    const bool closing = !body.empty() && body[0] == '/';
    if (closing) body.remove_prefix(1);
    const size_t sp = body.find(' ');
    const std::string name = UpperCase(body.substr(0, sp));
    if (name == "B") {
      // Counting depth keeps text bold until the outermost tag closes; a surplus closing tag
      // leaves the count at zero.
      st.Bold += closing ? (st.Bold > 0 ? -1 : 0) : 1;
    } else if (name == "I") {
      st.Italic += closing ? (st.Italic > 0 ? -1 : 0) : 1;
    } else if (name == "U") {
      st.Underline += closing ? (st.Underline > 0 ? -1 : 0) : 1;
    } else if (name == "FONT") {
      if (closing) {
        if (!st.Fonts.empty()) st.Fonts.pop_back();
      } else {
        // A nested FONT starts from the enclosing one and overrides only the attributes it has:
        // size 12 inside colour red gives red at 12 points. An entry is pushed even without
        // attributes, so that a closing tag pops its own opening.
        THtmlRun f = st.Fonts.empty() ? THtmlRun{} : st.Fonts.back();
        if (std::string c = Attribute(body, "color"); !c.empty()) f.Color = HtmlColor(c);
        if (std::string face = Attribute(body, "face"); !face.empty()) f.Face = face;
        if (std::string size = Attribute(body, "size"); !size.empty()) {
          f.Size = StrToIntDef(size, f.Size);
        }
        st.Fonts.push_back(f);
      }
    } else if (name == "P") {
      pendingBreak = true;
      if (closing) {
        st.Align = taLeftJustify;
      } else {
        const std::string a = LowerCase(Attribute(body, "align"));
        st.Align = a == "center" ? taCenter
                   : a == "right" ? taRightJustify
                                  : taLeftJustify;
      }
    } else if (name == "BR" || name == "BR/") {
      pendingBreak = true;
    }
  }
  return runs;
}

std::string THtmlLabel::PlainText() const {
  std::string out;
  for (const THtmlRun& r : Runs()) {
    if (r.LineBreak) out += "\r\n";
    out += r.Text;
  }
  return out;
}

}  // namespace tb
