/*
 * Turns template text into a tree of statements and writes such a tree back as text. Reading
 * converts UTF-8 to Windows-1252 and goes line by line: a LineReader takes each line apart, while
 * a stack of open blocks decides which list a statement joins. Comments and blank lines wait in a
 * pending list until the next statement, 'end' or end of text takes them. Writing walks the tree
 * recursively and converts back at the end. Both directions share the block keywords and
 * BracedEnd, so a syntax change must fit both or written text no longer reads back to the same
 * tree.
 */
#include "platform/report/templatedoc.h"

#include <array>

#include "platform/os/cp1252.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

// Entries must be lower case, because the parser lowers a keyword before looking it up and the
// comparison is exact. A keyword listed here is pushed as an open block by the reader and gets an
// "end" from the writer.
constexpr std::array kBlockKeywords = {std::string_view("group"), std::string_view("header"),
                                       std::string_view("footer"), std::string_view("band")};
constexpr std::array kNamedKeywords = {std::string_view("font"), std::string_view("group"),
                                       std::string_view("band"), std::string_view("var")};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Any other character ends a word: in "font my$x" the name is "my", and ReadAttr then fails on the
// '$'.
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// Index just past the brace that closes the one at text[start], or npos: braces nest, quoted
// text ('' a quote) is skipped whole.
size_t BracedEnd(std::string_view text, size_t start) {
  int depth = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    // A doubled quote needs no case of its own: 'It''s' passes as two quoted texts side by side,
    // and braces in either are not counted.
    if (c == '\'') {
      ++i;
      while (i < text.size() && text[i] != '\'') ++i;
      if (i >= text.size()) return std::string_view::npos;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

class LineReader {
 public:
  // Holds only a view, so the text must outlive the reader.
  LineReader(std::string_view text, int line) : text_(text), line_(line) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool AtComment() const { return !AtEnd() && text_[pos_] == '#'; }
  std::string Rest() { std::string r(text_.substr(pos_)); pos_ = text_.size(); return r; }
  // A trailing comment with the blanks that separate it from the statement.
  std::string Trailing() {
    // Steps back over blanks already skipped, so the gap before a comment survives a load and
    // save.
    size_t start = pos_;
    while (start > 0 && IsBlank(text_[start - 1])) --start;
    // A comment touching its statement ("end#x") is kept one blank away, as it is written.
    std::string r = start == pos_ ? " " : "";
    r += text_.substr(start);
    pos_ = text_.size();
    return r;
  }

  std::string Word() {
    size_t start = pos_;
    while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // One attribute or flag at the current position.
  Attr ReadAttr() {
    Attr a;
    a.Key = Word();
    // Callers make sure the line is not at its end, so there is a character here to show.
    if (a.Key.empty()) Fail("unexpected character '" + std::string(1, text_[pos_]) + "'");
    if (AtEnd() || IsBlank(text_[pos_])) {
      a.Form = AttrForm::Flag;
      return a;
    }
    if (text_[pos_] != '=') Fail("unexpected character '" + std::string(1, text_[pos_]) + "'");
    ++pos_;
    // An empty value has to be written as key='', which is also how WriteAttr puts it out.
    if (AtEnd() || IsBlank(text_[pos_])) Fail("value missing after '" + a.Key + "='");
    char c = text_[pos_];
    if (c == '\'') {
      a.Form = AttrForm::Quoted;
      ++pos_;
      for (;;) {
        if (AtEnd()) Fail("quoted value of '" + a.Key + "' not closed");
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            a.Value += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        a.Value += text_[pos_++];
      }
    } else if (c == '{') {
      a.Form = AttrForm::Braced;
      size_t end = BracedEnd(text_, pos_);
      if (end == std::string_view::npos) Fail("braces of '" + a.Key + "' not balanced");
      // Drops the outer braces: for "{a}" at position 0, end is 3 and one character from position
      // 1 is taken.
      a.Value = std::string(text_.substr(pos_ + 1, end - pos_ - 2));
      pos_ = end;
    } else {
      a.Form = AttrForm::Bare;
      // Only a blank ends a bare value, so the '#' in fill=#EEEEEE belongs to the value and starts
      // no comment.
      size_t start = pos_;
      while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
      a.Value = std::string(text_.substr(start, pos_ - start));
    }
    if (!AtEnd() && !IsBlank(text_[pos_])) Fail("blank expected after the value of '" + a.Key + "'");
    return a;
  }

  [[noreturn]] void Fail(const std::string& what) const { throw ETemplateError(line_, what); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_;
};

// Only the first character matters for quotes and braces, because ReadAttr picks the form from it;
// an empty value would read as missing.
bool CanBeBare(std::string_view v) {
  if (v.empty() || v[0] == '\'' || v[0] == '{') return false;
  for (char c : v)
    if (IsBlank(c)) return false;
  return true;
}

void CheckOneLine(std::string_view v) {
  if (v.find_first_of("\r\n") != std::string_view::npos)
    throw EReportError("A template value cannot span lines: " + std::string(v.substr(0, 40)));
}

void WriteAttr(std::string& out, const Attr& a) {
  out += ' ';
  out += a.Key;
  if (a.Form == AttrForm::Flag) return;
  CheckOneLine(a.Value);
  out += '=';
  AttrForm form = a.Form;
  if (form == AttrForm::Bare && !CanBeBare(a.Value)) form = AttrForm::Quoted;
  if (form == AttrForm::Braced) {
    std::string braced = "{" + a.Value + "}";
    // The value must not close its own brace early: "a} {b" becomes "{a} {b}", which ends at 3
    // instead of 7 and is refused.
    if (BracedEnd(braced, 0) != braced.size())
      throw EReportError("Braces not balanced in the value of '" + a.Key + "'");
    out += braced;
  } else if (form == AttrForm::Quoted) {
    out += '\'';
    for (char c : a.Value) {
      if (c == '\'') out += '\'';
      out += c;
    }
    out += '\'';
  } else {
    out += a.Value;
  }
}

void WriteComments(std::string& out, const std::vector<std::string>& comments, int depth) {
  for (const auto& c : comments) {
    CheckOneLine(c);
    // Blank lines get no indentation.
    if (!c.empty()) out.append(static_cast<size_t>(depth) * 2, ' ') += c;
    out += '\n';
  }
}

void WriteTrailing(std::string& out, const std::string& trailing) {
  if (trailing.empty()) return;
  CheckOneLine(trailing);
  // A comment set from code may lack its leading blank; after an attribute the reader would refuse
  // it or take it into the value.
  if (!IsBlank(trailing[0])) out += ' ';
  out += trailing;
}

void WriteStatement(std::string& out, const Statement& s, int depth) {
  WriteComments(out, s.Comments, depth);
  out.append(static_cast<size_t>(depth) * 2, ' ') += s.Keyword;
  if (!s.Name.empty()) out += ' ' + s.Name;
  for (const auto& a : s.Attrs) WriteAttr(out, a);
  WriteTrailing(out, s.Trailing);
  out += '\n';
  if (!IsBlockKeyword(s.Keyword)) return;
  for (const auto& child : s.Children) WriteStatement(out, child, depth + 1);
  WriteComments(out, s.EndComments, depth + 1);
  out.append(static_cast<size_t>(depth) * 2, ' ') += "end";
  WriteTrailing(out, s.EndTrailing);
  out += '\n';
}

}  // namespace

bool IsBlockKeyword(std::string_view keyword) {
  for (auto k : kBlockKeywords)
    if (k == keyword) return true;
  return false;
}

bool IsNamedKeyword(std::string_view keyword) {
  for (auto k : kNamedKeywords)
    if (k == keyword) return true;
  return false;
}

// Line is left out, so the same content compares equal wherever it stands in the text.
bool Statement::operator==(const Statement& other) const {
  return Keyword == other.Keyword && Name == other.Name && Attrs == other.Attrs &&
         Children == other.Children && Comments == other.Comments && Trailing == other.Trailing &&
         EndComments == other.EndComments && EndTrailing == other.EndTrailing;
}

const Attr* Statement::Find(std::string_view key) const {
  // The first match wins. The pointer leads into Attrs and is lost when that vector grows.
  for (const auto& a : Attrs)
    if (SameText(a.Key, key)) return &a;
  return nullptr;
}

TemplateDoc ParseTemplateText(std::string_view utf8) {
  std::string text = Utf8ToCp1252(utf8);
  TemplateDoc doc;
  // These pointers stay valid because new statements go only into the innermost open block's
  // Children; a list holding an open block does not grow until that block is popped.
  std::vector<Statement*> open;  // blocks not yet ended, innermost last
  std::vector<std::string> pending;
  size_t pos = 0;
  int line = 0;
  bool sawMagic = false;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view raw(text.data() + pos, eol - pos);
    pos = eol + 1;
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // A line ends only at LF or CR LF; a lone CR would not survive writing the line back.
    if (raw.find('\r') != std::string_view::npos)
      throw ETemplateError(line, "a carriage return inside the line");
    if (line == 1) {
      std::string magic(kTemplateMagic);
      if (raw.substr(0, magic.size()) != magic)
        throw ETemplateError(1, "the first line must be '" + magic + " " +
                                    std::to_string(kTemplateVersion) + "'");
      std::string_view version = raw.substr(magic.size());
      // The comparison is exact, so even a blank after the version number is refused.
      if (version != " " + std::to_string(kTemplateVersion))
        throw ETemplateError(1, "unsupported template version '" + Trim(version) + "'");
      sawMagic = true;
      continue;
    }
    LineReader r(raw, line);
    r.SkipBlanks();
    if (r.AtEnd()) {
      pending.emplace_back();
      continue;
    }
    if (r.AtComment()) {
      pending.push_back(r.Rest());
      continue;
    }
    std::string keyword = r.Word();
    if (keyword.empty()) r.Fail("keyword expected");
    keyword = LowerCase(keyword);
    if (keyword == "end") {
      if (open.empty()) r.Fail("'end' without a block to close");
      r.SkipBlanks();
      if (!r.AtEnd() && !r.AtComment()) r.Fail("nothing may follow 'end'");
      Statement* block = open.back();
      block->EndComments = std::move(pending);
      // A moved-from vector has no guaranteed content, so it is cleared before reuse.
      pending.clear();
      if (r.AtComment()) block->EndTrailing = r.Trailing();
      open.pop_back();
      continue;
    }
    Statement s;
    s.Keyword = keyword;
    s.Line = line;
    s.Comments = std::move(pending);
    pending.clear();
    r.SkipBlanks();
    if (IsNamedKeyword(keyword)) {
      if (r.AtEnd() || r.AtComment()) r.Fail("'" + keyword + "' needs a name");
      s.Name = r.Word();
      if (s.Name.empty()) r.Fail("'" + keyword + "' needs a name");
      r.SkipBlanks();
    }
    while (!r.AtEnd() && !r.AtComment()) {
      s.Attrs.push_back(r.ReadAttr());
      r.SkipBlanks();
    }
    if (r.AtComment()) s.Trailing = r.Trailing();
    auto& siblings = open.empty() ? doc.Statements : open.back()->Children;
    siblings.push_back(std::move(s));
    // The address is taken after the push, which may have moved the list's elements; s is already
    // moved from, hence the test on keyword.
    if (IsBlockKeyword(keyword)) open.push_back(&siblings.back());
  }
  if (!sawMagic) throw ETemplateError(1, "the file is empty");
  // The error carries the last line read, while its message names the line that opened the
  // innermost block.
  if (!open.empty())
    throw ETemplateError(line, "'end' missing for the '" + open.back()->Keyword +
                                   "' of line " + std::to_string(open.back()->Line));
  doc.EndComments = std::move(pending);
  return doc;
}

std::string WriteTemplateText(const TemplateDoc& doc) {
  std::string out(kTemplateMagic);
  out += ' ' + std::to_string(kTemplateVersion) + '\n';
  for (const auto& s : doc.Statements) WriteStatement(out, s, 0);
  WriteComments(out, doc.EndComments, 0);
  return Cp1252ToUtf8(out);
}

}  // namespace tb::report
