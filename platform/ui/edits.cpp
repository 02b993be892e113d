/*
 * Keeps the text, caret and selection of the edit controls and turns keys into changes to them.
 * Two paths lead to the text: SetText for values set by the program, and Replace for typing and
 * deleting, which also places the caret and marks the edit as modified. The masked, memo, spin and
 * money edits build on the plain edit by overriding its key handling, its character filter or what
 * happens on leaving. The browse edits fill their text from a handler or a dialog.
 */
#include "platform/ui/edits.h"

#include <algorithm>

#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace tb {

namespace {

std::string Cased(std::string s, TEditCharCase c) {
  switch (c) {
    case TEditCharCase::UpperCase: return AnsiUpperCase(s);
    case TEditCharCase::LowerCase: return AnsiLowerCase(s);
    case TEditCharCase::Normal: break;
  }
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A letter is a character whose upper and lower case differ, so accented letters count as far as
// the ANSI case functions know them, and a character without case does not.
bool IsLetter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return AnsiUpperChar(u) != AnsiLowerChar(u);
}

}  // namespace

// --- TCustomEdit ---

void TCustomEdit::SetText(std::string text) {
  // Cased before the comparison, so that setting "abc" over "ABC" in an upper-case edit is no
  // change: the selection stays and OnChange is not raised.
  text = Cased(std::move(text), charCase_);
  if (text == Text()) return;
  TControl::SetText(std::move(text));
  selStart_ = 0;
  selLength_ = 0;
  if (OnChange) OnChange(*this);
}

// The common end of typing, deleting and SetSelText. The text must already be cased. The caret is
// updated even if the text stays the same, but modified_ and OnChange need a real change.
void TCustomEdit::Replace(std::string text, int caret) {
  const bool changed = text != Text();
  if (changed) TControl::SetText(std::move(text));
  // Clamped against the new text, so this has to come after the text is set.
  selStart_ = std::clamp(caret, 0, int(Text().size()));
  selLength_ = 0;
  Changed(TChange::Selection);
  if (changed) {
    // Set before OnChange runs, so that a handler already sees the edit as modified.
    modified_ = true;
    if (OnChange) OnChange(*this);
  }
}

void TCustomEdit::SetCharCase(TEditCharCase c) {
  charCase_ = c;
  // Sets the text again to bring what is already there into the new case.
  SetText(Text());
}

void TCustomEdit::SetReadOnly(bool on) {
  if (on == readOnly_) return;
  readOnly_ = on;
  Changed(TChange::Look);
}

void TCustomEdit::SetPasswordChar(char c) {
  if (c == passwordChar_) return;
  passwordChar_ = c;
  Changed(TChange::Look);
}

void TCustomEdit::SetSelStart(int pos) {
  selStart_ = std::clamp(pos, 0, int(Text().size()));
  // Moving the start drops the selection, so a caller has to set the start first and the length
  // after it.
  selLength_ = 0;
  Changed(TChange::Selection);
}

void TCustomEdit::SetSelLength(int len) {
  // Cut off at the end of the text: in "hello" with start 3, a length of 10 becomes 2.
  selLength_ = std::clamp(len, 0, int(Text().size()) - selStart_);
  Changed(TChange::Selection);
}

void TCustomEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = int(Text().size());
  Changed(TChange::Selection);
}

std::string TCustomEdit::SelText() const {
  return Text().substr(size_t(selStart_), size_t(selLength_));
}

// Replaces the selection, or inserts at the caret if nothing is selected. It does not look at
// readOnly_; TMemo::DoKeyPress checks that before calling.
void TCustomEdit::SetSelText(std::string_view text) {
  std::string t = Text();
  t.replace(size_t(selStart_), size_t(selLength_), Cased(std::string(text), charCase_));
  Replace(std::move(t), selStart_ + int(text.size()));
}

// The filter for typed characters, overridden by the spin and money edits. The character is passed
// by reference, and DoKeyPress inserts whatever the filter leaves in it.
bool TCustomEdit::AcceptChar(char& /*c*/) { return true; }

void TCustomEdit::DoKeyPress(char key) {
  if (readOnly_) return;
  std::string t = Text();
  // Handled before the test for control characters below, which would drop it, as its code is 8.
  if (key == '\b') {
    if (selLength_ > 0) {
      t.erase(size_t(selStart_), size_t(selLength_));
      Replace(std::move(t), selStart_);
    } else if (selStart_ > 0) {
      t.erase(size_t(selStart_ - 1), 1);
      Replace(std::move(t), selStart_ - 1);
    }
    return;
  }
  if (static_cast<unsigned char>(key) < 32) return;
  std::string one = Cased(std::string(1, key), charCase_);
  char c = one[0];
  if (!AcceptChar(c)) return;
  // Overwrite typing: one byte after the caret is selected so the key replaces it.
  int replaced = selLength_;
  if (overwrite_ && !Application().InsertToggled() && replaced == 0 &&
      selStart_ < int(t.size())) {
    replaced = 1;
  }
  t.replace(size_t(selStart_), size_t(replaced), 1, c);
  // Measured on the finished copy, so a full edit still takes a key that replaces a selection. A
  // refused key changes nothing, because t has not been stored yet.
  if (maxLength_ > 0 && int(t.size()) > maxLength_) return;
  Replace(std::move(t), selStart_ + 1);
}

bool TCustomEdit::DoKeyDown(uint16_t key, TShiftState shift) {
  const int n = int(Text().size());
  switch (key) {
    // With a selection, Left goes to its start and Right to its end instead of moving by one.
    // SetSelStart clamps the positions -1 and n + 1.
    case VK_LEFT: SetSelStart(selLength_ > 0 ? selStart_ : selStart_ - 1); return true;
    case VK_RIGHT: SetSelStart(selLength_ > 0 ? selStart_ + selLength_ : selStart_ + 1); return true;
    case VK_HOME: SetSelStart(0); return true;
    case VK_END: SetSelStart(n); return true;
    case 'A':
      if (shift != ssCtrl) return false;
      SelectAll();  // Ctrl+A: the whole text, which the next key typed replaces
      return true;
    case VK_DELETE: {
      // The key counts as handled even when it does nothing here.
      if (readOnly_ || shift != 0) return true;
      std::string t = Text();
      if (selLength_ > 0) {
        t.erase(size_t(selStart_), size_t(selLength_));
      } else if (selStart_ < n) {
        t.erase(size_t(selStart_), 1);
      }
      Replace(std::move(t), selStart_);
      return true;
    }
    default: return false;
  }
}

void TCustomEdit::DoEnter() {
  if (autoSelect_) SelectAll();
}

// --- TMaskEdit ---

namespace {

struct TMaskPos {
  bool Literal = true;
  char Ch = ' ';  // the literal, or the placeholder kind
  TEditCharCase Case = TEditCharCase::Normal;
};

// A parsed mask, with one entry in Pos for each character of the displayed text. TMaskEdit relies
// on this to use a text index as a mask index.
struct TMask {
  std::vector<TMaskPos> Pos;
  bool SaveLiterals = true;
  char Blank = '_';
};

// Splits "template;save;blank". "00/00;0;*" gives five positions with '/' as a literal, leaves the
// literals out of EditText and shows empty places as '*'. Without the later parts, literals are
// saved and the blank is '_'.
TMask ParseMask(std::string_view mask) {
  TMask m;
  std::string_view body = mask;
  const size_t semi = mask.find(';');
  if (semi != std::string_view::npos) {
    body = mask.substr(0, semi);
    std::string_view rest = mask.substr(semi + 1);
    if (!rest.empty()) m.SaveLiterals = rest[0] != '0';
    const size_t semi2 = rest.find(';');
    if (semi2 != std::string_view::npos && semi2 + 1 < rest.size()) m.Blank = rest[semi2 + 1];
  }
  TEditCharCase cs = TEditCharCase::Normal;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // A backslash makes the next character a literal, even one that would otherwise be a
    // placeholder or a case switch.
    if (c == '\\' && i + 1 < body.size()) {
      m.Pos.push_back({true, body[++i], cs});
    } else if (c == '>') {
      cs = TEditCharCase::UpperCase;
    } else if (c == '<') {
      if (i + 1 < body.size() && body[i + 1] == '>') {
        // "<>" ends the forced case, so the '>' must be skipped here or it would switch to upper
        // case.
        ++i;
        cs = TEditCharCase::Normal;
      } else {
        cs = TEditCharCase::LowerCase;
      }
    } else if (c == '!') {
      // Takes up no position in the text.
      continue;
    } else if (std::string_view("09#LlAaCc").find(c) != std::string_view::npos) {
      m.Pos.push_back({false, c, cs});
    } else {
      m.Pos.push_back({true, c, cs});
    }
  }
  return m;
}

// '0' and '9' accept the same characters, as do the upper and lower case of a letter kind; they
// differ only in Required. The default covers 'C' and 'c', which take anything but control
// characters.
bool Fits(char kind, char c) {
  switch (kind) {
    case '0': case '9': return IsDigit(c);
    case '#': return IsDigit(c) || c == '+' || c == '-';
    case 'L': case 'l': return IsLetter(c);
    case 'A': case 'a': return IsLetter(c) || IsDigit(c);
    default: return static_cast<unsigned char>(c) >= 32;
  }
}

bool Required(char kind) { return kind == '0' || kind == 'L' || kind == 'A' || kind == 'C'; }

}  // namespace

void TMaskEdit::SetEditMask(std::string mask) {
  mask_ = std::move(mask);
  // Lays the current text over the new template.
  SetText(Text());
}

void TMaskEdit::SetText(std::string text) {
  if (mask_.empty()) {
    TCustomEdit::SetText(std::move(text));
    return;
  }
  // Lay the text over the template: literals stay, placeholders take the text's characters in
  // order (literals in the text are skipped where they match).
  const TMask m = ParseMask(mask_);
  // With the mask "00/00", both "1234" and "12/34" become "12/34", and "1" becomes "1_/__".
  std::string out;
  size_t ti = 0;
  for (const TMaskPos& p : m.Pos) {
    if (p.Literal) {
      out += p.Ch;
      if (ti < text.size() && text[ti] == p.Ch) ++ti;
      continue;
    }
    char c = m.Blank;
    if (ti < text.size()) {
      const char t = text[ti++];
      // A character that does not fit is used up and leaves a blank, so those after it keep their
      // places: "1x34" becomes "1_/34".
      if (t != ' ' && t != m.Blank && Fits(p.Ch, t)) c = Cased(std::string(1, t), p.Case)[0];
    }
    out += c;
  }
  TCustomEdit::SetText(std::move(out));
}

void TMaskEdit::DoKeyPress(char key) {
  if (mask_.empty() || ReadOnly()) {
    TCustomEdit::DoKeyPress(key);
    return;
  }
  const TMask m = ParseMask(mask_);
  std::string t = Text();
  // The code below indexes t by mask position, so both must have the same length.
  if (t.size() != m.Pos.size()) {
    SetText(t);
    t = Text();
  }
  int p = SelStart();
  if (key == '\b') {
    // Blanks the nearest placeholder to the left and steps over literals: in "12/34" with the
    // caret at 3, the '/' stays, the 2 goes and the caret ends at 1.
    for (int i = p - 1; i >= 0; --i) {
      if (!m.Pos[size_t(i)].Literal) {
        t[size_t(i)] = m.Blank;
        Replace(std::move(t), i);
        return;
      }
    }
    return;
  }
  if (static_cast<unsigned char>(key) < 32) return;
  while (p < int(m.Pos.size()) && m.Pos[size_t(p)].Literal) ++p;
  if (p >= int(m.Pos.size())) return;
  const TMaskPos& pos = m.Pos[size_t(p)];
  if (!Fits(pos.Ch, key)) return;
  t[size_t(p)] = Cased(std::string(1, key), pos.Case)[0];
  // Moves the caret past literals, so that after the second digit of "00/00" it stands behind the
  // '/'.
  int next = p + 1;
  while (next < int(m.Pos.size()) && m.Pos[size_t(next)].Literal) ++next;
  Replace(std::move(t), next);
}

std::string TMaskEdit::EditText() const {
  if (mask_.empty()) return Text();
  const TMask m = ParseMask(mask_);
  std::string out;
  const std::string& t = Text();
  // Blanks are left out and literals kept only if the mask says so: "12/3_" gives "12/3" or "123".
  for (size_t i = 0; i < t.size() && i < m.Pos.size(); ++i) {
    if (m.Pos[i].Literal) {
      if (m.SaveLiterals) out += t[i];
    } else if (t[i] != m.Blank) {
      out += t[i];
    }
  }
  return out;
}

bool TMaskEdit::IsComplete() const {
  if (mask_.empty()) return true;
  const TMask m = ParseMask(mask_);
  const std::string& t = Text();
  for (size_t i = 0; i < m.Pos.size(); ++i) {
    if (m.Pos[i].Literal || !Required(m.Pos[i].Ch)) continue;
    // A text shorter than the mask is incomplete if a required place is missing.
    if (i >= t.size() || t[i] == m.Blank) return false;
  }
  return true;
}

// --- TMemo ---

std::vector<std::string> TMemo::Lines() const {
  // Splits at "\n" and drops a "\r" before it. A line break at the end starts no further line, so
  // "a\r\nb\r\n" gives two lines, but empty lines in between are kept.
  std::vector<std::string> lines;
  const std::string& t = Text();
  if (t.empty()) return lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = t.find('\n', start);
    std::string line = t.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lf == std::string::npos) {
      if (!line.empty()) lines.push_back(std::move(line));
      break;
    }
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::string t;
  // The last line gets a line break too, which Lines does not count as another line.
  for (const std::string& l : lines) t += l + "\r\n";
  SetText(std::move(t));
}

void TMemo::SetWordWrap(bool on) {
  if (on == wordWrap_) return;
  wordWrap_ = on;
  Changed(TChange::Look);
}

void TMemo::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Changed(TChange::Look);
}

int TMemo::CaretLine() const {
  const std::string& t = Text();
  return int(std::count(t.begin(), t.begin() + SelStart(), '\n'));
}

void TMemo::GotoLine(int line) {
  const std::string& t = Text();
  size_t pos = 0;
  size_t lastStart = 0;
  for (int i = 0; i < line; ++i) {
    const size_t lf = t.find('\n', pos);
    if (lf == std::string::npos || lf + 1 >= t.size()) {
      pos = lastStart;
      break;
    }
    pos = lf + 1;
    lastStart = pos;
  }
  SetSelStart(int(pos));
}

void TMemo::DoKeyPress(char key) {
  if (key == '\r') {
    // Inserted directly, since the base class drops control characters such as '\r'.
    if (wantReturns_ && !ReadOnly()) SetSelText("\r\n");
    return;
  }
  TCustomEdit::DoKeyPress(key);
}

// --- TSpinEdit ---

TSpinEdit::TSpinEdit(TWinControl* parent, std::string name) : TCustomEdit(parent, std::move(name)) {
  SetText("0");
}

int64_t TSpinEdit::Clamp(int64_t v) const {
  // A range of 0 to 0 means no limits.
  if (min_ == 0 && max_ == 0) return v;
  // std::clamp needs its lower bound not to exceed the upper; with a reversed range this yields
  // min_.
  return std::clamp(v, min_, std::max(min_, max_));
}

int64_t TSpinEdit::Value() const {
  int64_t v = 0;
  // Empty or unreadable text counts as the lower limit.
  if (!TryStrToInt64(Trim(Text()), v)) return Clamp(min_);
  return Clamp(v);
}

void TSpinEdit::SetValue(int64_t v) { SetText(IntToStr(Clamp(v))); }

void TSpinEdit::SetRange(int64_t min, int64_t max) {
  // The text is left alone; Value applies the new range when read, and DoExit brings the text into
  // line.
  min_ = min;
  max_ = max;
  Changed(TChange::Value);
}

bool TSpinEdit::DoKeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_UP || key == VK_DOWN) {
    if (!ReadOnly()) SetValue(Value() + (key == VK_UP ? increment_ : -increment_));
    return true;
  }
  return TCustomEdit::DoKeyDown(key, shift);
}

void TSpinEdit::DoExit() {
  // Typing is not limited until the edit is left. With a range of 1 to 100, "500" then becomes
  // "100", "007" becomes "7" and an empty edit "1".
  const std::string clamped = IntToStr(Value());
  if (clamped != Text()) SetText(clamped);
}

bool TSpinEdit::AcceptChar(char& c) { return IsDigit(c) || c == '-'; }

// --- TMoneyEdit ---

TMoneyEdit::TMoneyEdit(TWinControl* parent, std::string name)
    : TCustomEdit(parent, std::move(name)) {}

Currency TMoneyEdit::Value() const {
  const TFormatSettings& fs = Application().FormatSettings();
  std::string t;
  for (char c : Text()) {
    // Group separators and spaces are removed before parsing, so that text formatted by SetValue
    // can be read back. Empty or unreadable text gives zero.
    if (c != fs.ThousandSeparator && c != ' ') t += c;
  }
  Currency v{};
  if (t.empty() || !TryStrToCurr(t, v, fs)) return Currency{};
  return v;
}

void TMoneyEdit::SetValue(Currency v) {
  SetText(CurrToStrF(v, ffNumber, decimals_, Application().FormatSettings()));
}

void TMoneyEdit::DoExit() {
  // Formats what was typed, for instance "1234.5" as "1,234.50" with two decimals and English
  // separators. A blank edit stays blank instead of turning into zero.
  if (!Trim(Text()).empty()) SetValue(Value());
}

bool TMoneyEdit::AcceptChar(char& c) {
  const TFormatSettings& fs = Application().FormatSettings();
  return IsDigit(c) || c == '-' || c == fs.DecimalSeparator || c == fs.ThousandSeparator;
}

// --- Browse edits ---

void TButtonEdit::UserButtonClick() {
  if (BeginUserAction() && OnButtonClick) OnButtonClick(*this);
  // Called even when BeginUserAction has returned false, so the two calls stay paired.
  EndUserAction();
}

void TFileNameEdit::UserButtonClick() {
  if (BeginUserAction()) {
    // A handler takes the place of the dialog and has to set the text itself.
    if (OnButtonClick) {
      OnButtonClick(*this);
    } else {
      TFileDialogRequest r;
      r.Kind = SaveDialog ? TFileDialogKind::Save : TFileDialogKind::Open;
      r.Title = DialogTitle;
      r.Filter = Filter;
      r.FilterIndex = FilterIndex;
      r.InitialDir = InitialDir;
      r.FileName = Text();
      r.DefaultExt = DefaultExt;
      // Without a choice, the text and the filter index stay as they are.
      if (auto chosen = Application().FrontEnd().FileDialog(r)) {
        // Stored before the text, so that an OnChange handler sees the filter that belongs to the
        // new name. The next dialog opens with it.
        FilterIndex = chosen->FilterIndex;
        SetText(chosen->FileName);
      }
    }
  }
  EndUserAction();
}

void TDirectoryEdit::UserButtonClick() {
  if (BeginUserAction()) {
    if (OnButtonClick) {
      OnButtonClick(*this);
    } else {
      TDirectoryRequest r;
      r.Caption = DialogTitle;
      r.Root = Root;
      r.Directory = Text();
      // The dialog starts from the current text, which is replaced only if a directory was chosen.
      if (auto chosen = Application().FrontEnd().DirectoryDialog(r)) SetText(*chosen);
    }
  }
  EndUserAction();
}

}  // namespace tb
