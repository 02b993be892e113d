// The expression parser: a scanner delivering one token at a time with its line and column, and
// the recursive-descent grammar that builds TExpToken trees for filters and SQL expressions.
//
// One parser belongs to each cursor (for its filters) and to each SQL statement front end, and is
// reused for every new text. The SQL statement parser drives the scanner directly and calls the
// grammar for each expression. Every syntax error is an engine error numbered ParseErrorCode
// (10051 for filters, 11949 for SQL) carrying the offending token's line and column.
//
// Ownership: each grammar operation returns a whole tree owned by the caller (TExpTreePtr); when
// an error is raised, everything built so far is freed before the exception leaves. The parser
// keeps a private zero-terminated copy of its text until the next SetText.
//
// Used by one thread at a time, the one working with its cursor or statement; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/expr/exptoken.h"

namespace tb {

class TExpressionParser;

// Token kinds (TExpressionParser::TokenKind). Any other kind is a one-character token whose kind
// is its character code: "(" 40, ")" 41, "*" 42, "," 44, "." 46, "<" 60, "=" 61, "?" 63 ...
enum : int {
  TK_END = 0,           // end of the text
  TK_IDENTIFIER = 1,    // letter, "_" or byte 128..254, then those, digits, "!", "$", "@"
  TK_BRACKETED = 2,     // [name] on one line
  TK_STRING = 3,        // 'text' on one line, '' inside for a quote
  TK_QUOTED_NAME = 4,   // "name" on one line, "" inside for a double quote
  TK_CHARACTER = 5,     // "#" and digits
  TK_INTEGER = 6,       // digits alone
  TK_NUMBER = 7,        // digits with a fraction or exponent
};

// Parse option bits, fixed by the caller for the clause being parsed. Filters pass
// AllowPredicates alone.
enum : uint8_t {
  AllowAggregates = 1,
  AllowStar = 2,
  AllowPredicates = 4,
  AllowParameters = 8,
  AllowSubQueries = 16,
  AllowQualifiedNames = 32,
};

// What the grammar needs of an SQL statement front end. A filter's parser has none; an SQL
// statement front end installs its own before parsing.
class TExpressionStatementLink {
public:
  virtual ~TExpressionStatementLink() = default;
  // A "?" constant, in order of appearance; the front end's list refers to the node, the tree
  // owns it.
  virtual void AddParameter(TExpToken* parameter) = 0;
  // IN (SELECT ...): creates the sub-query statement for the parser's Owner, registers it under
  // `parent` (which then owns it), asks for a live result and the IN sub-query role, and returns
  // it. Nil means sub-queries cannot be parsed here.
  virtual void* CreateSubQuery(void* parent) = 0;
  // Parses a SELECT from the parser's current token with `parent` as the enclosing statement,
  // leaving the parser on the first token after the statement; returns the statement's text
  // (from its first keyword to the end of its last token, CR and LF removed). Raises 11949 on
  // bad text.
  virtual std::string ParseSubQuery(TExpressionParser& parser, void* subQuery, void* parent) = 0;
};

class TExpressionParser {
public:
  explicit TExpressionParser(void* owner);
  virtual ~TExpressionParser() = default;
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  // --- Set by the owner before each text ----------------------------------------------
  void* Owner = nullptr;               // cursor or SQL statement front end
  uint16_t ParseErrorCode = 10051;     // 11949 for SQL text, 10051 for filters
  std::string DatabaseName;            // reported with errors
  std::string TableName;               // the filtered table; empty for SQL
  std::string ContextText;             // "filter expression" or "SQL statement"
  void* CurrentQuery = nullptr;        // Owner of new nodes; a sub-query's statement meanwhile
  TExpressionStatementLink* StatementLink = nullptr;  // nil for filters

  // --- Scanner ------------------------------------------------------------------------
  // Takes a private copy of `text`; lines count from firstLine, and the first line's first
  // character is at column firstColumn. The caller then calls NextToken.
  void SetText(std::string_view text, uint32_t firstLine = 1, uint32_t firstColumn = 1);
  // The whole text was parsed: the depths noted of its nodes (an entry a node) go.
  void ForgetNodeDepths();
  // The nodes made for the text since SetText, and the bytes of the parser's copy of it.
  size_t NodesMade() const { return nodesMade_; }
  size_t TextBytes() const { return text_.capacity(); }
  void ClearText();
  // Skips blanks and comments, scans one token and returns its kind.
  int NextToken();
  int TokenKind = TK_END;
  // The current token's value: kinds 2, 3, 4 without their enclosing characters, doubled quotes
  // reduced to one.
  std::string TokenValue() const;
  // Raw text from the token start (or the saved token start) to the scan position.
  std::string GetTokenText() const;
  std::string GetSavedText() const;
  bool IsNameToken() const;
  bool IsStringToken() const { return TokenKind == TK_STRING; }
  // An identifier equal to `word`, ignoring case. Keywords are never reserved.
  bool IsKeyword(std::string_view word) const;
  bool IsTokenType(int kind) const { return TokenKind == kind; }
  bool AcceptToken(int kind);
  void CheckTokenType(char c);
  void ExpectToken(char c);
  void CheckKeyword(const char* word);
  void SaveTokenPosition();
  uint32_t TokenLine() const { return tokenLine_; }
  uint32_t TokenColumn() const { return tokenColumn_; }
  uint32_t SavedTokenLine() const { return savedLine_; }
  uint32_t SavedTokenColumn() const { return savedColumn_; }
  void MarkStatementStart() { statementStart_ = tokenStart_; }
  void MarkTextStart() { spanStart_ = tokenStart_; }
  std::string GetStatementText() const;
  std::string GetMarkedText() const;
  std::string GetText() const;
  // A new node: Text the saved text, Line and Column the saved position, Owner CurrentQuery.
  TExpTreePtr NewToken();

  // --- Grammar ------------------------------------------------------------------------
  TExpTreePtr ParseExpression(uint8_t options);
  TExpTreePtr ParseAndTerm(uint8_t options);
  TExpTreePtr ParseNot(uint8_t options);
  TExpTreePtr ParseComparison(uint8_t options);
  TExpTreePtr ParseSimpleExpression(uint8_t options);
  TExpTreePtr ParseTerm(uint8_t options);
  TExpTreePtr ParseSigned(uint8_t options);
  TExpTreePtr ParseFactor(uint8_t options);
  // An SQL data type name into the node's DataType and SubType, with length, precision and
  // scale as arguments 1 and 2. With `optional`, a token that names no type returns false and
  // consumes nothing; otherwise it is the Expected error for "SQL data type".
  bool ParseDataType(TExpToken& node, uint8_t options, bool optional);

  // --- Errors (never return) ------------------------------------------------------------
  [[noreturn]] void RaiseExpected(const std::string& what, bool atSaved = false);
  [[noreturn]] void RaiseExpectedChar(char c);
  [[noreturn]] void ErrorInvalidExpression(bool atSaved = false);
  void RejectStar(const TExpToken* node);
  // The parse error with a message of this parser's own, " in " and the context appended.
  [[noreturn]] void RaiseParseError(const std::string& message, uint32_t line, uint32_t column);

  // Deepest nesting of parentheses and function calls, and deepest tree, the grammar accepts;
  // deeper text is refused so that no later recursive walk can exhaust the stack.
  static constexpr int kMaxNesting = 200;
  static constexpr uint32_t kMaxTreeDepth = 2000;

private:
  char At(size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }
  void Advance();
  void SkipBlanksAndComments();
  void ScanQuoted(char close, int kind);
  uint32_t ColumnAt(size_t pos) const;

  TExpTreePtr NewNode(uint8_t kind, uint8_t op);
  TExpTreePtr NewNullConstant(const char* text);
  // Records a node's depth from its operands' and refuses a tree deeper than kMaxTreeDepth.
  void NoteDepth(TExpToken& node);
  TExpTreePtr ParseBinaryRight(TExpTreePtr left, uint8_t op, uint8_t options,
                               TExpTreePtr (TExpressionParser::*operand)(uint8_t));
  TExpTreePtr ParsePredicate(TExpTreePtr left, uint8_t options);
  TExpTreePtr ParseInList(TExpTreePtr node, uint8_t options, bool negated);
  TExpTreePtr ParseColumnReference(uint8_t options);
  TExpTreePtr ParseLiteral();
  TExpTreePtr ParseFunction(uint8_t options);
  TExpTreePtr ParseCustomFunction(const TCustomFunctionDef& def, uint8_t options);
  TExpTreePtr ParseCase(TExpTreePtr node, uint8_t options);
  // Either the keyword or "," separates two arguments; else the Expected error for `words`.
  void ExpectSeparator(const char* keyword, const char* words);
  bool AcceptSeparator(const char* keyword);
  void AddArgument(TExpToken& node, TExpTreePtr argument);

  std::string text_;            // private copy, zero-terminated; empty when no text is set
  size_t position_ = 0;         // scan position
  size_t tokenStart_ = 0;
  size_t savedTokenStart_ = 0;
  size_t tokenEnd_ = 0;         // behind the closing character of quoted and bracketed tokens
  size_t statementStart_ = 0;
  size_t spanStart_ = 0;
  size_t lastTokenEnd_ = 0;
  uint32_t line_ = 1;
  size_t lineStart_ = 0;
  uint32_t savedLine_ = 1;
  size_t savedLineStart_ = 0;
  uint32_t savedColumnBase_ = 1;
  uint32_t savedColumn_ = 1;
  uint32_t columnBase_ = 1;
  uint32_t tokenLine_ = 1;      // position of the current token, fixed when it was scanned
  uint32_t tokenColumn_ = 1;
  uint32_t tokenColumnBase_ = 1;
  int nesting_ = 0;
  std::unordered_map<const TExpToken*, uint32_t> depth_;  // depth of nodes made for this text
  size_t nodesMade_ = 0;
};

}  // namespace tb
