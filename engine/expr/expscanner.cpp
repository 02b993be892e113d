// The scanner half of TExpressionParser: tokens, positions, comments and the error forms.
#include <algorithm>

#include "engine/expr/expparser.h"
#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/textutil.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Cuts expression text into tokens on demand and reports errors at their line and column. SetText
// copies the text with a terminating zero but reads nothing; each NextToken then skips blanks and
// comments, notes where the token starts and leaves position_ just behind it. The text accessors
// cut between those marks, so their answers change with the next token. SaveTokenPosition keeps
// one earlier place, which NewToken and the errors raised "at saved" use. Messages end in
// RaiseParseError, which cuts them to this many bytes.
constexpr size_t kMaxMessage = 255;

bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

}  // namespace

TExpressionParser::TExpressionParser(void* owner) : Owner(owner), CurrentQuery(owner) {}

void TExpressionParser::SetText(std::string_view text, uint32_t firstLine, uint32_t firstColumn) {
  ClearText();
  text_.reserve(text.size() + 1);
  text_.assign(text.data(), text.size());
  text_.push_back('\0');
  line_ = firstLine;
  savedLine_ = firstLine;
  // The first column counts for the first line only, since Advance sets the base back to 1 at a
  // line break. It lets positions refer to a larger text that this one was taken from.
  columnBase_ = firstColumn;
  tokenLine_ = firstLine;
  tokenColumn_ = firstColumn;
  tokenColumnBase_ = firstColumn;
  savedColumnBase_ = firstColumn;
  savedColumn_ = firstColumn;
}

void TExpressionParser::ClearText() {
  text_.clear();
  text_.shrink_to_fit();
  position_ = tokenStart_ = savedTokenStart_ = tokenEnd_ = 0;
  statementStart_ = spanStart_ = lastTokenEnd_ = 0;
  line_ = savedLine_ = 1;
  lineStart_ = savedLineStart_ = 0;
  columnBase_ = savedColumnBase_ = savedColumn_ = 1;
  tokenLine_ = tokenColumn_ = tokenColumnBase_ = 1;
  TokenKind = TK_END;
  nesting_ = 0;
  depth_.clear();
  nodesMade_ = 0;
}

uint32_t TExpressionParser::ColumnAt(size_t pos) const {
  // With base 10 and lineStart_ 0, offset 4 is column 14; on a later line that starts at offset
  // 20, offset 23 is column 4.
  return uint32_t(pos - lineStart_) + columnBase_;
}

// Moves over one character; a line break (LF, CR, or CR LF counted once) starts a new line.
// Never moves past the terminating zero.
void TExpressionParser::Advance() {
  if (position_ + 1 >= text_.size()) return;
  const char c = text_[position_++];
  if (c == '\r' && At(position_) == '\n') ++position_;
  if (c == '\n' || c == '\r') {
    ++line_;
    columnBase_ = 1;
    lineStart_ = position_;
  }
}

void TExpressionParser::SkipBlanksAndComments() {
  for (;;) {
    while (At(position_) >= 1 && At(position_) <= ' ') Advance();
    const char c = At(position_);
    // The comment stops before its line break, so plain increments are enough here; the next round
    // passes the break through Advance, which counts the line.
    if (c == '-' && At(position_ + 1) == '-') {
      while (!IsLineEnd(At(position_))) ++position_;
      continue;
    }
    if (c == '/' && At(position_ + 1) == '*') {
      position_ += 2;
      for (;;) {
        const char d = At(position_);
        if (d == '\0') break;
        if (d == '*' && At(position_ + 1) == '/') break;
        Advance();
      }
      if (At(position_) == '\0') {
        // The previous token is still current: its text runs to the end of the text.
        RaiseExpectedChar('/');
      }
      position_ += 2;
      continue;
    }
    return;
  }
}

// A 'string', "name" or [name]: up to the closing character on the same line. Doubled quotes
// (not brackets) stand for one and scanning goes on behind the pair.
void TExpressionParser::ScanQuoted(char close, int kind) {
  size_t pos = position_ + 1;
  for (;;) {
    const char c = At(pos);
    if (IsLineEnd(c)) {
      // The token's end and kind are set before raising so that GetTokenText can quote what was
      // read. The column is that of the last character before the line end: 'ab without its
      // closing quote, starting at column 1, reports column 3.
      position_ = pos;
      tokenEnd_ = pos;
      TokenKind = kind;
      const uint32_t column = ColumnAt(pos - 1);
      const std::string what(1, close);
      RaiseParseError("Expected " + what + " but instead found " + GetTokenText(), line_, column);
    }
    if (c == close) {
      if (close != ']' && At(pos + 1) == close) {
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    ++pos;
  }
  position_ = pos;
  tokenEnd_ = pos;
  TokenKind = kind;
}

int TExpressionParser::NextToken() {
  // Taken before blanks are skipped, this is the end of the previous token, so GetStatementText
  // and GetMarkedText leave out the blanks and comments that follow it.
  lastTokenEnd_ = position_;
  SkipBlanksAndComments();
  tokenStart_ = position_;
  tokenLine_ = line_;
  tokenColumn_ = ColumnAt(position_);
  tokenColumnBase_ = columnBase_;
  const unsigned char c = static_cast<unsigned char>(At(position_));
  if (IsIdentStartChar(c)) {
    ++position_;
    while (IsIdentChar(static_cast<unsigned char>(At(position_))) ||
           IsIdentSymbolChar(static_cast<unsigned char>(At(position_))))
      ++position_;
    TokenKind = TK_IDENTIFIER;
  } else if (c == '#') {
    // A # without digits is still a TK_CHARACTER token; the digits are not checked here.
    ++position_;
    while (IsDigitChar(static_cast<unsigned char>(At(position_)))) ++position_;
    TokenKind = TK_CHARACTER;
  } else if (c == '\'') {
    ScanQuoted('\'', TK_STRING);
  } else if (c == '"') {
    ScanQuoted('"', TK_QUOTED_NAME);
  } else if (c == '[') {
    ScanQuoted(']', TK_BRACKETED);
  } else if (IsDigitChar(c) ||
             (c == '.' && IsDigitChar(static_cast<unsigned char>(At(position_ + 1))))) {
    // 12 is an integer; 1.5, 2e10, 1.5E-3, 1e and 1.2.3 are numbers; 12-3 is three tokens. A
    // number that starts with "." ends at a second ".".
    const bool leadingDot = c == '.';
    // The text .5.2 gives two numbers, .5 and .2, while 1.5.2 stays one token.
    TokenKind = leadingDot ? TK_NUMBER : TK_INTEGER;
    ++position_;
    while (IsDigitChar(static_cast<unsigned char>(At(position_)))) ++position_;
    // For 12 the loop ends at once and the kind stays TK_INTEGER; one more accepted character
    // makes it TK_NUMBER. Looking back one character is within the text because at least one has
    // been taken already.
    for (;;) {
      const char d = At(position_);
      const char before = At(position_ - 1);
      const bool sign = (d == '+' || d == '-') && (before == 'E' || before == 'e');
      if (IsDigitChar(static_cast<unsigned char>(d)) || (d == '.' && !leadingDot) || d == 'E' ||
          d == 'e' || sign) {
        ++position_;
        TokenKind = TK_NUMBER;
        continue;
      }
      break;
    }
  } else if (c == '\0') {
    // position_ stays on the zero, so further calls keep answering TK_END.
    TokenKind = TK_END;
  } else {
    ++position_;
    // A single character is its own kind, as an unsigned value; CheckTokenType casts in the same
    // way so that bytes above 127 compare equal.
    TokenKind = c;
  }
  return TokenKind;
}

std::string TExpressionParser::TokenValue() const {
  switch (TokenKind) {
    case TK_BRACKETED:
    case TK_STRING:
    case TK_QUOTED_NAME: {
      const size_t first = tokenStart_ + 1;
      // Drops the closing character: for [ab] at offset 0 first is 1, tokenEnd_ 4 and last 3,
      // which leaves ab. Doubled quotes are still in the text at this point and are left to
      // UnquoteText.
      const size_t last = tokenEnd_ > first ? tokenEnd_ - 1 : first;
      const std::string_view inner(text_.data() + first, last - first);
      return UnquoteText(TokenKind == TK_STRING ? '\'' : '\0', inner);
    }
    default: {
      // The token's bytes as GetTokenText gives them, unquoted straight from the text.
      if (position_ <= tokenStart_ || tokenStart_ >= text_.size()) return {};
      return UnquoteText('\0', std::string_view(text_).substr(tokenStart_, position_ - tokenStart_));
    }
  }
}

std::string TExpressionParser::GetTokenText() const {
  if (position_ <= tokenStart_ || tokenStart_ >= text_.size()) return {};
  return text_.substr(tokenStart_, position_ - tokenStart_);
}

// Runs from the saved token through the current one, with whatever lies between: saved at a with b
// current, "a + b" comes back whole. Reading one more token makes the result longer.
std::string TExpressionParser::GetSavedText() const {
  if (position_ <= savedTokenStart_ || savedTokenStart_ >= text_.size()) return {};
  return text_.substr(savedTokenStart_, position_ - savedTokenStart_);
}

bool TExpressionParser::IsNameToken() const {
  return TokenKind == TK_IDENTIFIER || TokenKind == TK_BRACKETED || TokenKind == TK_QUOTED_NAME;
}

bool TExpressionParser::IsKeyword(std::string_view word) const {
  // A quoted or bracketed name does not match, so [select] can serve as a name where select would
  // be a keyword.
  if (TokenKind != TK_IDENTIFIER) return false;
  return AnsiSameText(std::string_view(text_).substr(tokenStart_, position_ - tokenStart_), word);
}

bool TExpressionParser::AcceptToken(int kind) {
  if (TokenKind != kind) return false;
  NextToken();
  return true;
}

void TExpressionParser::CheckTokenType(char c) {
  if (TokenKind != static_cast<unsigned char>(c)) RaiseExpectedChar(c);
}

void TExpressionParser::ExpectToken(char c) {
  CheckTokenType(c);
  NextToken();
}

// Unlike ExpectToken, leaves the keyword as the current token; the caller moves on itself.
void TExpressionParser::CheckKeyword(const char* word) {
  if (!IsKeyword(word)) RaiseExpected(word);
}

// There is one saved place, so a second call replaces the first. Call it while the wanted token is
// still current.
void TExpressionParser::SaveTokenPosition() {
  savedTokenStart_ = tokenStart_;
  savedLine_ = tokenLine_;
  savedLineStart_ = lineStart_;
  savedColumnBase_ = tokenColumnBase_;
  savedColumn_ = tokenColumn_;
}

std::string TExpressionParser::GetStatementText() const {
  // The current token is left out: in "a + b ;" with ; current and the start at 0, lastTokenEnd_
  // is 5 and the result is "a + b".
  if (lastTokenEnd_ <= statementStart_) return {};
  return text_.substr(statementStart_, lastTokenEnd_ - statementStart_);
}

std::string TExpressionParser::GetMarkedText() const {
  if (lastTokenEnd_ <= spanStart_) return {};
  return RemoveLineBreaks(std::string_view(text_).substr(spanStart_, lastTokenEnd_ - spanStart_));
}

std::string TExpressionParser::GetText() const {
  return text_.empty() ? std::string() : text_.substr(0, text_.size() - 1);
}

void TExpressionParser::ForgetNodeDepths() {
  // Swapping with an empty map also gives back the table's memory, which clear() may keep.
  std::unordered_map<const TExpToken*, uint32_t>().swap(depth_);
}

TExpTreePtr TExpressionParser::NewToken() {
  TExpTreePtr node(new TExpToken);
  // The node's text reaches to the end of the current token, so the moment of creation decides how
  // much of the source it shows.
  node->Text = GetSavedText();
  node->Line = savedLine_;
  node->Column = savedColumn_;
  node->Owner = CurrentQuery;
  // The key is a bare address that does not own the node. Assigning, rather than inserting, resets
  // an entry left by a freed node whose address is used again.
  depth_[node.get()] = 1;
  ++nodesMade_;
  return node;
}

void TExpressionParser::RaiseParseError(const std::string& message, uint32_t line,
                                        uint32_t column) {
  std::string full = message + " in " + ContextText;
  // The cut takes the end of the message, so a long token text pushes out the context first.
  if (full.size() > kMaxMessage) full.resize(kMaxMessage);
  GetDataEngine().RaiseError(ParseErrorCode,
                             {.Database = DatabaseName, .Table = TableName, .Message = full},
                             int32_t(line), int32_t(column));
}

void TExpressionParser::RaiseExpected(const std::string& what, bool atSaved) {
  const std::string message = TokenKind == TK_END
                                  ? "Missing " + what
                                  : "Expected " + what + " but instead found " +
                                        (atSaved ? GetSavedText() : GetTokenText());
  // Relies on RaiseParseError not returning; otherwise the error would be raised again at the
  // current token.
  if (atSaved) RaiseParseError(message, savedLine_, savedColumn_);
  RaiseParseError(message, tokenLine_, tokenColumn_);
}

void TExpressionParser::RaiseExpectedChar(char c) {
  const std::string what(1, c);
  if (TokenKind == TK_END || IsLineEnd(At(tokenStart_)))
    RaiseParseError("Missing " + what, tokenLine_, tokenColumn_);
  RaiseParseError("Expected " + what + " but instead found " + GetTokenText(), tokenLine_,
                  tokenColumn_);
}

void TExpressionParser::ErrorInvalidExpression(bool atSaved) {
  if (atSaved)
    RaiseParseError("Invalid expression " + GetSavedText() + " found ", savedLine_, savedColumn_);
  RaiseParseError("Invalid expression " + GetTokenText() + " found ", tokenLine_, tokenColumn_);
}

void TExpressionParser::RejectStar(const TExpToken* node) {
  // A null node passes. The error uses the saved position rather than the node's own Line and
  // Column, so check before another SaveTokenPosition.
  if (node != nullptr && node->Kind == EXP_COLUMN && node->ColumnName == "*")
    ErrorInvalidExpression(true);
}

}  // namespace tb
