// The grammar half of TExpressionParser: precedence levels, comparisons and predicates,
// primaries, sub-queries and SQL data type names. Function calls are in expcalls.cpp.
//
// Every operation holds what it has built in a TExpTreePtr until it hands the tree back, so an
// error raised anywhere frees the partial tree.
#include <algorithm>
#include <cstring>

#include "engine/expr/expfunctions.h"
#include "engine/expr/expparser.h"
#include "engine/expr/exptree.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/convert/textformat.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Counted in bytes of the std::string and applied to table and column names alike.
constexpr size_t kMaxNameLength = 255;

// A longer name is shortened without an error, so two names that differ only after the first 255
// bytes become the same name.
std::string CutName(std::string name) {
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

// Keeps the nesting of primaries within bounds for the duration of one ParseFactor.
class TNestingGuard {
public:
  // The count goes up on entry and down in the destructor, which also runs when a parse error is
  // thrown, so the parser's counter is back at its old value after a failed expression.
  explicit TNestingGuard(int& nesting) : nesting_(nesting) { ++nesting_; }
  ~TNestingGuard() { --nesting_; }
  // A copy would run the destructor a second time and lower the counter once too often.
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
  int& nesting_;
};

}  // namespace

// The parse methods call SaveTokenPosition before they ask for a node, and do so before NextToken
// moves past the token the node stands for.
TExpTreePtr TExpressionParser::NewNode(uint8_t kind, uint8_t op) {
  TExpTreePtr node = NewToken();
  node->Kind = kind;
  node->Operator = op;
  return node;
}

// Leaves the data type as NewToken set it; the IsNull flag is what makes the constant a NULL.
TExpTreePtr TExpressionParser::NewNullConstant(const char* text) {
  TExpTreePtr node = NewNode(EXP_CONSTANT, OP_NONE);
  node->Text = text;
  node->IsNull = 1;
  return node;
}

// Must run after a node has all its children, since it computes the depth from theirs. For a + b +
// c the leaves count 1, a + b gets 2 and the whole gets 3. Operator chains are built by loops and
// not by recursion, so the nesting limit in ParseFactor does not see them and this check has to.
void TExpressionParser::NoteDepth(TExpToken& node) {
  auto depthOf = [this](const TExpToken* child) -> uint32_t {
    if (child == nullptr) return 0;
    auto found = depth_.find(child);
    // Leaves are never recorded, so a child that is absent from the map counts as depth 1.
    return found == depth_.end() ? 1 : found->second;
  };
  uint32_t deepest = std::max(depthOf(node.Left), depthOf(node.Right));
  for (const TExpToken* argument : node.Arguments) deepest = std::max(deepest, depthOf(argument));
  depth_[&node] = deepest + 1;
  if (deepest + 1 > kMaxTreeDepth)
    RaiseParseError("Expression too complex", node.Line, node.Column);
}

void TExpressionParser::AddArgument(TExpToken& node, TExpTreePtr argument) {
  // The empty slot is made first, so that if growing the list throws, the argument is still owned
  // by its smart pointer and gets freed. After that, release and the assignment cannot fail.
  node.Arguments.emplace_back(nullptr);
  node.Arguments.back() = argument.release();
}

// --- Precedence levels ------------------------------------------------------------------

// Builds `left` <op> <operand> with the operator as the current token.
TExpTreePtr TExpressionParser::ParseBinaryRight(TExpTreePtr left, uint8_t op, uint8_t options,
                                                TExpTreePtr (TExpressionParser::*operand)(uint8_t)) {
  // The left side was parsed with the caller's options and may be a bare star, which is acceptable
  // only when no operator follows it.
  RejectStar(left.get());
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_BINARY, op);
  // Has to be noted before NextToken, which replaces TokenKind.
  const bool concatenation = TokenKind == '|';
  NextToken();
  // The concatenation operator arrives as two separate '|' tokens. The second is required here,
  // and the saved text is taken while it is still current so that it covers both.
  if (concatenation) {
    CheckTokenType('|');
    node->Text = GetSavedText();
    NextToken();
  }
  // Reads the type from left, so it must stay ahead of the release on the next line, which empties
  // that pointer.
  node->DataType = (op == OP_AND || op == OP_OR) ? uint8_t(FLD_BOOLEAN) : left->DataType;
  node->Left = left.release();
  // By now the node owns the left side, so an error in the right operand frees both. The star
  // permission is dropped because a star cannot be an operand.
  node->Right = (this->*operand)(options & ~AllowStar).release();
  NoteDepth(*node);
  return node;
}

// The lowest precedence level; each level parses its operands with the next tighter one. The loop
// makes equal operators group to the left, and a OR b AND c becomes a OR (b AND c).
TExpTreePtr TExpressionParser::ParseExpression(uint8_t options) {
  TExpTreePtr tree = ParseAndTerm(options);
  while (IsKeyword("OR"))
    tree = ParseBinaryRight(std::move(tree), OP_OR, options, &TExpressionParser::ParseAndTerm);
  return tree;
}

TExpTreePtr TExpressionParser::ParseAndTerm(uint8_t options) {
  TExpTreePtr tree = ParseNot(options);
  while (IsKeyword("AND"))
    tree = ParseBinaryRight(std::move(tree), OP_AND, options, &TExpressionParser::ParseNot);
  return tree;
}

TExpTreePtr TExpressionParser::ParseNot(uint8_t options) {
  if (!IsKeyword("NOT")) return ParseComparison(options);
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_UNARY, OP_NOT);
  node->DataType = FLD_BOOLEAN;
  NextToken();
  // The operand is a whole comparison, so NOT a = b negates the result of a = b and not a alone.
  node->Left = ParseComparison(options & ~AllowStar).release();
  NoteDepth(*node);
  return node;
}

TExpTreePtr TExpressionParser::ParseSimpleExpression(uint8_t options) {
  TExpTreePtr tree = ParseTerm(options);
  // Looping instead of recursing on the right gives left grouping: a - b - c is (a - b) - c. The
  // '|' of a concatenation shares OP_ADD and its precedence with '+'.
  for (;;) {
    if (TokenKind == '+' || TokenKind == '|')
      tree = ParseBinaryRight(std::move(tree), OP_ADD, options, &TExpressionParser::ParseTerm);
    else if (TokenKind == '-')
      tree = ParseBinaryRight(std::move(tree), OP_SUBTRACT, options, &TExpressionParser::ParseTerm);
    else
      return tree;
  }
}

TExpTreePtr TExpressionParser::ParseTerm(uint8_t options) {
  TExpTreePtr tree = ParseSigned(options);
  for (;;) {
    uint8_t op;
    if (TokenKind == '*')
      op = OP_MULTIPLY;
    else if (TokenKind == '/')
      op = OP_DIVIDE;
    else if (IsKeyword("MOD"))
      op = OP_MOD;
    else
      return tree;
    // MOD counts as an operator only here, after an operand. At the start of a factor the same
    // word is found by FindFunction and parsed as a call.
    tree = ParseBinaryRight(std::move(tree), op, options, &TExpressionParser::ParseSigned);
  }
}

TExpTreePtr TExpressionParser::ParseSigned(uint8_t options) {
  if (TokenKind != '+' && TokenKind != '-') return ParseFactor(options);
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_UNARY, TokenKind == '-' ? OP_NEGATE : OP_POSITIVE);
  NextToken();
  // Only one sign may precede a factor, so - -5 is refused, yet a - -5 parses because the first
  // minus is the binary operator and the second belongs to its operand.
  if (TokenKind == '+' || TokenKind == '-') RaiseExpected("expression");
  // The sign covers a single factor and is not folded into a literal: -2147483648 is a negation of
  // 2147483648, which is already too large for INTEGER and so becomes LARGEINT.
  TExpTreePtr factor = ParseFactor(options & ~AllowStar);
  node->Text += factor->Text;
  node->DataType = factor->DataType;
  node->Left = factor.release();
  NoteDepth(*node);
  return node;
}

// --- Comparisons and predicates ---------------------------------------------------------

TExpTreePtr TExpressionParser::ParseComparison(uint8_t options) {
  // Takes at most one comparison. In a = b = c the second '=' is left as the current token for the
  // caller, which has to reject it or deal with it.
  TExpTreePtr left = ParseSimpleExpression(options);
  uint8_t op;
  switch (TokenKind) {
    case '=': op = OP_EQUAL; break;
    case '<': op = OP_LESS; break;
    case '>': op = OP_GREATER; break;
    case TK_IDENTIFIER:
      if (IsKeyword("NOT") || IsKeyword("LIKE") || IsKeyword("BETWEEN") || IsKeyword("IN") ||
          IsKeyword("IS"))
        return ParsePredicate(std::move(left), options);
      // Words such as AND, THEN or AS end the operand here and are left for the caller to read.
      return left;
    default: return left;
  }
  RejectStar(left.get());
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_BINARY, op);
  node->DataType = FLD_BOOLEAN;
  NextToken();
  // "<>", "><", "<=" and ">=" may have blanks or comments between their characters; the node's
  // text then spans them.
  if (op != OP_EQUAL) {
    uint8_t second = OP_NONE;
    if (op == OP_LESS && TokenKind == '>') second = OP_NOT_EQUAL;
    if (op == OP_LESS && TokenKind == '=') second = OP_LESS_EQUAL;
    if (op == OP_GREATER && TokenKind == '<') second = OP_NOT_EQUAL;
    if (op == OP_GREATER && TokenKind == '=') second = OP_GREATER_EQUAL;
    // Without a matching second character the operator stays '<' or '>' and the current token
    // already starts the right operand. With one, the text must be taken before NextToken moves
    // on.
    if (second != OP_NONE) {
      node->Operator = second;
      node->Text = GetSavedText();
      NextToken();
    }
  }
  node->Left = left.release();
  node->Right = ParseSimpleExpression(options & ~AllowStar).release();
  NoteDepth(*node);
  return node;
}

// [NOT] LIKE / BETWEEN / IN, and IS [NOT] NULL, with the keyword as the current token.
TExpTreePtr TExpressionParser::ParsePredicate(TExpTreePtr left, uint8_t options) {
  const uint8_t operandOptions = options & ~AllowStar;
  RejectStar(left.get());
  SaveTokenPosition();
  if (IsKeyword("IS")) {
    NextToken();
    if (!(options & AllowPredicates)) ErrorInvalidExpression(true);
    // IS NULL has no operator of its own: it becomes a binary equality, and IS NOT NULL an
    // inequality, whose right side is a NULL constant.
    uint8_t op = OP_EQUAL;
    if (!IsKeyword("NULL")) {
      if (!IsKeyword("NOT")) RaiseExpected("NULL or NOT");
      NextToken();
      CheckKeyword("NULL");
      op = OP_NOT_EQUAL;
    }
    TExpTreePtr node = NewNode(EXP_BINARY, op);
    node->DataType = FLD_BOOLEAN;
    NextToken();
    node->Left = left.release();
    node->Right = NewNullConstant("").release();
    NoteDepth(*node);
    return node;
  }
  bool negated = false;
  if (IsKeyword("NOT")) {
    NextToken();
    if (!(options & AllowPredicates)) ErrorInvalidExpression(true);
    // After an operand NOT can only introduce one of these three predicates; prefix NOT is handled
    // in ParseNot.
    if (!IsKeyword("LIKE") && !IsKeyword("BETWEEN") && !IsKeyword("IN"))
      RaiseExpected("expression");
    negated = true;
  } else if (!(options & AllowPredicates)) {
    ErrorInvalidExpression();
  }
  TExpTreePtr node = NewNode(EXP_EXTENDED, OP_NONE);
  node->DataType = FLD_BOOLEAN;
  // Argument 0 is the tested value in all three predicates; patterns, bounds and list items follow
  // from index 1.
  AddArgument(*node, std::move(left));
  if (IsKeyword("LIKE")) {
    node->Operator = negated ? OP_NOT_LIKE : OP_LIKE;
    NextToken();
    AddArgument(*node, ParseSimpleExpression(operandOptions));
    // The escape is an optional third argument, so the argument count tells whether one was given.
    if (IsKeyword("ESCAPE")) {
      NextToken();
      AddArgument(*node, ParseFactor(operandOptions));
    }
  } else if (IsKeyword("BETWEEN")) {
    node->Operator = negated ? OP_NOT_BETWEEN : OP_BETWEEN;
    NextToken();
    // The bounds are simple expressions, which stop at AND. In x BETWEEN 1 AND 5 AND y the first
    // AND separates the bounds, and the second is left for ParseAndTerm.
    AddArgument(*node, ParseSimpleExpression(operandOptions));
    CheckKeyword("AND");
    NextToken();
    AddArgument(*node, ParseSimpleExpression(operandOptions));
  } else {
    node->Operator = negated ? OP_NOT_IN : OP_IN;
    NextToken();
    node = ParseInList(std::move(node), operandOptions, negated);
  }
  NoteDepth(*node);
  return node;
}

// "(" items ")" or "(" SELECT ... ")" after IN.
TExpTreePtr TExpressionParser::ParseInList(TExpTreePtr node, uint8_t options, bool negated) {
  ExpectToken('(');
  if (!IsKeyword("SELECT")) {
    // At least one item is needed: for an empty list, ParseFactor meets ')' and raises the error.
    do {
      AddArgument(*node, ParseSimpleExpression(options));
    } while (AcceptToken(','));
    ExpectToken(')');
    return node;
  }
  if (!(options & AllowSubQueries)) ErrorInvalidExpression();
  node->Operator = negated ? OP_NOT_IN_SUBQUERY : OP_IN_SUBQUERY;
  SaveTokenPosition();
  TExpTreePtr subQuery = NewNode(EXP_COLUMN, OP_NONE);
  // CurrentQuery is still the enclosing query at this point, so it is passed as the parent of the
  // new one.
  void* statement = StatementLink ? StatementLink->CreateSubQuery(CurrentQuery) : nullptr;
  // Until the statement layer provides sub-query statements there is nothing to parse them
  // with; the SELECT is refused at its own position.
  if (statement == nullptr) RaiseParseError("Sub-query not available", tokenLine_, tokenColumn_);
  subQuery->Owner = statement;
  void* const outer = CurrentQuery;
  // While the sub-query is parsed, it is the current query, so an IN nested inside it gets the
  // right parent. The outer value is restored on the normal path and on an error.
  CurrentQuery = statement;
  try {
    // The statement layer reads on through this same parser and its token stream, and must stop at
    // the closing parenthesis that is checked below.
    subQuery->Text = StatementLink->ParseSubQuery(*this, statement, outer);
  } catch (...) {
    CurrentQuery = outer;
    throw;
  }
  CurrentQuery = outer;
  AddArgument(*node, std::move(subQuery));
  ExpectToken(')');
  return node;
}

// --- Primaries --------------------------------------------------------------------------

TExpTreePtr TExpressionParser::ParseFactor(uint8_t options) {
  TNestingGuard guard(nesting_);
  // Limits the recursion itself. A pair of parentheses re-enters this method but adds no node, so
  // NoteDepth would not notice deep parentheses.
  if (nesting_ > kMaxNesting) RaiseParseError("Expression too complex", tokenLine_, tokenColumn_);
  switch (TokenKind) {
    case TK_IDENTIFIER: {
      // The order decides who owns a name: built-in functions first, then custom functions, then
      // columns. A column called Left must therefore be bracketed or quoted, which skips this
      // case.
      if (FindFunction(GetTokenText()) != nullptr) return ParseFunction(options);
      const std::string name = GetTokenText();
      for (const TCustomFunctionDef& def : GetDataEngine().CustomFunctions)
        if (AnsiSameText(def.Name, name)) return ParseCustomFunction(def, options);
      return ParseColumnReference(options);
    }
    case TK_BRACKETED:
    case TK_QUOTED_NAME:
      return ParseColumnReference(options);
    case TK_STRING:
    case TK_CHARACTER:
    case TK_INTEGER:
    case TK_NUMBER:
      return ParseLiteral();
    case '(': {
      NextToken();
      // Parentheses leave no node behind; the shape of the tree alone keeps the grouping.
      TExpTreePtr inner = ParseExpression(options & ~AllowStar);
      ExpectToken(')');
      return inner;
    }
    case '*': {
      if (!(options & AllowStar)) ErrorInvalidExpression();
      SaveTokenPosition();
      TExpTreePtr node = NewNode(EXP_COLUMN, OP_NONE);
      node->ColumnName = "*";
      NextToken();
      return node;
    }
    case '?': {
      if (!(options & AllowParameters)) ErrorInvalidExpression();
      SaveTokenPosition();
      TExpTreePtr node = NewNode(EXP_CONSTANT, OP_NONE);
      node->IsNull = 1;
      // The link receives a plain pointer while the tree keeps ownership. Without a link the
      // parameter simply remains a NULL constant.
      if (StatementLink) StatementLink->AddParameter(node.get());
      NextToken();
      return node;
    }
    default:
      RaiseExpected("expression");
  }
}

TExpTreePtr TExpressionParser::ParseColumnReference(uint8_t options) {
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_COLUMN, OP_NONE);
  // Kept untrimmed and uncut, because if a dot follows, this turns out to be the table part and is
  // processed differently.
  const std::string first = TokenValue();
  node->ColumnName = CutName(Trim(first));
  NextToken();
  // At most one qualifier is read; a further dot stays the current token for the caller.
  if (TokenKind != '.') return node;
  if (!(options & AllowQualifiedNames)) ErrorInvalidExpression();
  NextToken();
  if (TokenKind == '*') {
    if (!(options & AllowStar)) ErrorInvalidExpression();
  } else if (!IsNameToken()) {
    RaiseExpected("identifier");
  }
  node->Text = GetSavedText();
  // The cut comes after the extraction, so a long first part is not shortened before its table
  // name has been taken from it.
  node->TableName = CutName(ExtractBareFileName(first, GetDataEngine().TableDataExtension));
  node->ColumnName = CutName(Trim(TokenValue()));
  NextToken();
  return node;
}

TExpTreePtr TExpressionParser::ParseLiteral() {
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_CONSTANT, OP_NONE);
  switch (TokenKind) {
    case TK_STRING: {
      const std::string value = TokenValue();
      node->DataType = FLD_STRING;
      // One byte more than the text, for the terminating zero: 'abc' takes 4 bytes, with the zero
      // at index 3.
      node->FitValue(int32_t(value.size() + 1));
      if (!value.empty()) std::memcpy(node->ValueData(), value.data(), value.size());
      node->ValueData()[value.size()] = 0;
      node->IsNull = value.empty() ? 1 : 0;  // '' is the NULL string
      break;
    }
    case TK_CHARACTER: {
      const std::string digits = GetTokenText().substr(1);
      int code = 0;
      for (char d : digits) {
        code = code * 10 + (d - '0');
        // Leaving the loop as soon as the value passes 255 keeps a long digit string from
        // overflowing the int: 2560 stops at 256 and is refused below.
        if (code > 255) break;
      }
      if (digits.empty() || code > 255) RaiseExpected("character constant");
      node->DataType = FLD_STRING;
      node->FitValue(2);
      node->ValueData()[0] = uint8_t(code);
      node->ValueData()[1] = 0;
      break;
    }
    default: {
      const std::string text = GetTokenText();
      int32_t integer = 0;
      int64_t large = 0;
      double real = 0;
      // The narrowest type that fits wins: 2147483647 is INTEGER, 2147483648 is LARGEINT, and a
      // whole number beyond 64 bits falls through to FLOAT.
      if (TokenKind == TK_INTEGER && TryStrToInt(text, integer)) {
        node->DataType = FLD_INTEGER;
        node->FitValue(4);
        std::memcpy(node->ValueData(), &integer, 4);
      } else if (TokenKind == TK_INTEGER && TryStrToInt64(text, large)) {
        node->DataType = FLD_LARGEINT;
        node->FitValue(8);
        std::memcpy(node->ValueData(), &large, 8);
      } else if (TryStrToFloat(text, real, EngineFormatSettings())) {
        node->DataType = FLD_FLOAT;
        node->FitValue(8);
        std::memcpy(node->ValueData(), &real, 8);
      } else {
        RaiseExpected("numeric expression");
      }
      break;
    }
  }
  NextToken();
  return node;
}

// --- SQL data types ---------------------------------------------------------------------

bool TExpressionParser::ParseDataType(TExpToken& node, uint8_t options, bool optional) {
  const TSqlTypeDef* def = TokenKind == TK_IDENTIFIER ? FindSqlType(GetTokenText()) : nullptr;
  if (def == nullptr) {
    // Nothing has been consumed or changed yet, so after false the caller can go on with the same
    // token and node.
    if (optional) return false;
    RaiseExpected("SQL data type");
  }
  const uint8_t argumentOptions = options & ~AllowStar;
  node.DataType = def->DataType;
  if (def->SubType >= 0) node.SubType = uint8_t(def->SubType);
  NextToken();
  if (def->TakesIdentity && IsKeyword("IDENTITY")) {
    node.SubType = FLDSUB_AUTOINC;
    NextToken();
  }
  switch (def->Arguments) {
    case TTypeArguments::None:
      break;
    case TTypeArguments::OptionalPrecisionScale:
      // The parentheses may be left out, but once opened they need both values: DECIMAL(10) fails
      // at the expected comma.
      if (TokenKind != '(') break;
      NextToken();
      // Arguments start at index 1 in both forms, leaving index 0 free for the caller.
      node.SetArgument(1, ParseFactor(argumentOptions).release());
      ExpectToken(',');
      node.SetArgument(2, ParseFactor(argumentOptions).release());
      ExpectToken(')');
      break;
    case TTypeArguments::RequiredLength:
      ExpectToken('(');
      node.SetArgument(1, ParseFactor(argumentOptions).release());
      ExpectToken(')');
      break;
  }
  return true;
}

}  // namespace tb
