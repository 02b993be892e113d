// Function calls of TExpressionParser: the built-in forms, CASE, TRUE/FALSE/NULL and the
// custom functions registered with the engine.
#include <cstring>

#include "engine/expr/expfunctions.h"
#include "engine/expr/expparser.h"
#include "engine/expr/exptree.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {

// The words are only the text of the error message; the test itself is left to AcceptSeparator, so
// a comma passes wherever the keyword would.
void TExpressionParser::ExpectSeparator(const char* keyword, const char* words) {
  if (!AcceptSeparator(keyword)) RaiseExpected(words);
}

// Moves on only when the separator is there. On false the current token is untouched, which lets
// callers use this for optional parts, such as FOR in a substring call or TO in a rounding call.
bool TExpressionParser::AcceptSeparator(const char* keyword) {
  if (!IsKeyword(keyword) && TokenKind != ',') return false;
  NextToken();
  return true;
}

// The current token is an identifier naming a built-in function or constant.
TExpTreePtr TExpressionParser::ParseFunction(uint8_t options) {
  // The lookup result is dereferenced without a test, so callers must already know that the
  // current token names an entry of the function table.
  const TFunctionDef& def = *FindFunction(GetTokenText());
  using F = TFunctionForm;
  if (def.Form == F::Aggregate && !(options & AllowAggregates)) ErrorInvalidExpression();
  SaveTokenPosition();

  // Constants take no parentheses, so they are finished here and return before any of the call
  // handling below.
  if (def.Form == F::Constant) {
    TExpTreePtr node = NewNode(EXP_CONSTANT, OP_NONE);
    if (def.ParseType == FLD_BOOLEAN) {
      node->DataType = FLD_BOOLEAN;
      node->SetValueSize(2);
      // The word has to be tested before NextToken below, while it is still the current token.
      // TRUE is stored as a two-byte 1, FALSE as a two-byte 0.
      const uint16_t value = IsKeyword("TRUE") ? 1 : 0;
      std::memcpy(node->ValueData(), &value, 2);
    } else {
      // A constant whose table type is not boolean is a NULL: only the flag is set, and the type
      // stays as NewNode left it.
      node->IsNull = 1;
    }
    NextToken();
    return node;
  }

  TExpTreePtr node = NewNode(EXP_FUNCTION, def.Code);
  // A zero type or size in the table means that it is not fixed by the function's name; the node
  // then keeps what NewNode gave it.
  if (def.ParseType != 0) node->DataType = def.ParseType;
  if (def.ParseSize != 0) node->SetValueSize(def.ParseSize);
  if (def.Form == F::Case) {
    // The two lists carry the position and text of CASE.
    AddArgument(*node, NewNode(EXP_FUNCTION, FN_CASE_WHEN));
    AddArgument(*node, NewNode(EXP_FUNCTION, FN_CASE_THEN));
  }
  // The name is skipped only now, because the nodes above are made while it is still the current
  // token.
  NextToken();
  // The star permission is not passed down to ordinary arguments. COUNT adds it again for its own
  // argument, so in ABS(COUNT(*)) the outer call drops the flag and COUNT restores it.
  const uint8_t sub = options & ~AllowStar;
  TExpToken& call = *node;

  switch (def.Form) {
    case F::Aggregate:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(def.Code == FN_COUNT ? (options | AllowStar) : sub));
      ExpectToken(')');
      break;
    case F::OneSimple:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::TwoSimple:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      // Keyword and error words come from the function's table entry, so functions of this form
      // share the code and differ only in their separator.
      ExpectSeparator(def.Keyword, def.Words);
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::Substring:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectSeparator("FROM", "FROM or ,");
      AddArgument(call, ParseSimpleExpression(sub));
      // The length is optional: the call ends up with two arguments or three, and the argument
      // count is what tells the forms apart.
      if (AcceptSeparator("FOR")) AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::Replace:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectSeparator("WITH", "WITH or ,");
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectSeparator("IN", "IN or ,");
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::Cast:
      ExpectToken('(');
      AddArgument(call, ParseExpression(sub));
      ExpectSeparator("AS", "AS or ,");
      // The target type does not go through AddArgument here; ParseDataType is handed the call
      // node itself.
      ParseDataType(call, sub, false);
      ExpectToken(')');
      break;
    case F::Trim:
      ExpectToken('(');
      // The word chooses the operator, replacing the code that the node was created with. The
      // argument order is then what to trim first, the source text second.
      if (IsKeyword("LEADING"))
        call.Operator = FN_LTRIM;
      else if (IsKeyword("TRAILING"))
        call.Operator = FN_RTRIM;
      else if (IsKeyword("BOTH"))
        call.Operator = FN_ALLTRIM;
      else
        RaiseExpected("LEADING, TRAILING, or BOTH");
      NextToken();
      AddArgument(call, ParseFactor(sub));
      ExpectSeparator("FROM", "FROM or ,");
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::TrimShort: {
      // LTRIM(x) is TRIM(LEADING ' ' FROM x), and so on.
      TExpTreePtr blank = NewNode(EXP_CONSTANT, OP_NONE);
      blank->Text = " ";
      blank->DataType = FLD_STRING;
      // Two bytes: the blank and its terminating zero.
      blank->SetValueSize(2);
      blank->ValueData()[0] = ' ';
      blank->ValueData()[1] = 0;
      // Added before the source is parsed, so that it becomes argument 0 and the source argument
      // 1, the same order as in the long TRIM form.
      AddArgument(call, std::move(blank));
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    }
    case F::Extract: {
      ExpectToken('(');
      // Only an identifier is looked up; any other token counts as part 0, which means no such
      // part.
      const uint8_t part = TokenKind == TK_IDENTIFIER ? FindExtractPart(GetTokenText()) : 0;
      if (part == 0) RaiseExpected(kExtractPartWords);
      // The part becomes the node's operator instead of an argument, so the call has a single
      // argument, the source.
      call.Operator = part;
      NextToken();
      ExpectSeparator("FROM", "FROM or ,");
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    }
    case F::RoundTo:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      if (AcceptSeparator("TO")) AddArgument(call, ParseFactor(sub));
      ExpectToken(')');
      break;
    case F::CommaPair:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      // Unlike the forms using ExpectSeparator, this one has no keyword spelling: only a comma
      // separates the two arguments.
      ExpectToken(',');
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::NoArguments:
      // The parentheses may be left out, but once opened they must be closed at once.
      if (AcceptToken('(')) ExpectToken(')');
      break;
    case F::Rand:
      // The bare name and the name with empty parentheses both give a call without arguments.
      // RANGE is a filler word: with or without it, the expression that follows becomes the one
      // argument.
      if (!AcceptToken('(')) break;
      if (AcceptToken(')')) break;
      if (IsKeyword("RANGE")) NextToken();
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectToken(')');
      break;
    case F::If:
    case F::IfNull: {
      // IF's alternatives may be conditions and keep the caller's AllowStar.
      const uint8_t argumentOptions = def.Form == F::If ? (options | AllowPredicates) : sub;
      ExpectToken('(');
      AddArgument(call, ParseExpression(argumentOptions));
      ExpectSeparator("THEN", "THEN or ,");
      AddArgument(call, ParseExpression(argumentOptions));
      ExpectSeparator("ELSE", "ELSE or ,");
      AddArgument(call, ParseExpression(argumentOptions));
      ExpectToken(')');
      break;
    }
    case F::NullIf:
      ExpectToken('(');
      AddArgument(call, ParseExpression(sub));
      ExpectToken(',');
      AddArgument(call, ParseExpression(sub));
      ExpectToken(')');
      break;
    case F::Coalesce:
      ExpectToken('(');
      // The body runs before the first comma test, so at least one argument is required.
      do {
        AddArgument(call, ParseExpression(sub));
      } while (AcceptToken(','));
      ExpectToken(')');
      break;
    case F::Case:
      // ParseCase takes over the node and records its depths itself. Leaving the switch instead
      // would return a pointer that has been moved from.
      return ParseCase(std::move(node), sub);
    case F::SimpleInFactor:
      ExpectToken('(');
      AddArgument(call, ParseSimpleExpression(sub));
      ExpectSeparator("IN", "IN or ,");
      AddArgument(call, ParseFactor(sub));
      ExpectToken(')');
      break;
    case F::OneFactor:
      ExpectToken('(');
      AddArgument(call, ParseFactor(sub));
      ExpectToken(')');
      break;
    case F::Constant:
      break;
  }
  // Comes last, when the arguments are attached.
  NoteDepth(call);
  return node;
}

// CASE [operand] WHEN v THEN r { WHEN v THEN r } [ELSE r] END, the CASE word already skipped
// into `node` with its two lists. A simple CASE compares a fresh copy of the operand with each WHEN value.
TExpTreePtr TExpressionParser::ParseCase(TExpTreePtr node, uint8_t options) {
  // The lists run in parallel. CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END gives the conditions x =
  // 1 and x = 2, and the results 'a', 'b' and NULL. There is one result more than there are
  // conditions, and the last is the ELSE.
  TExpToken& whens = *node->Arguments[0];
  TExpToken& thens = *node->Arguments[1];
  TExpTreePtr operand;
  // Anything other than WHEN after CASE makes it a simple CASE. The operand stays outside the
  // tree; only its copies go in.
  if (!IsKeyword("WHEN")) operand = ParseExpression(options);
  CheckKeyword("WHEN");
  NextToken();
  for (;;) {
    TExpTreePtr value = ParseExpression(options);
    if (operand) {
      TExpTreePtr compare = NewNode(EXP_BINARY, OP_EQUAL);
      compare->Text = "=";
      compare->DataType = FLD_BOOLEAN;
      TExpTreePtr copy = CopyExpressionTree(operand.get());
      // The copy is a new node, so the operand's recorded depth is carried over to it, or 1 if
      // none was recorded. This has to precede NoteDepth for the comparison above it.
      depth_[copy.get()] = depth_.count(operand.get()) ? depth_[operand.get()] : 1;
      // Left and Right are plain pointers, so release hands both subtrees over to the comparison
      // node.
      compare->Left = copy.release();
      compare->Right = value.release();
      NoteDepth(*compare);
      AddArgument(whens, std::move(compare));
    } else {
      AddArgument(whens, std::move(value));
    }
    CheckKeyword("THEN");
    NextToken();
    AddArgument(thens, ParseExpression(options));
    if (!IsKeyword("WHEN")) break;
    NextToken();
  }
  if (IsKeyword("ELSE")) {
    NextToken();
    AddArgument(thens, ParseExpression(options));
  } else {
    // A missing ELSE is filled in with NULL, which keeps the last result the default in either
    // case.
    AddArgument(thens, NewNullConstant("NULL"));
  }
  CheckKeyword("END");
  NextToken();
  // Bottom up: the two lists first, then the node that holds them.
  NoteDepth(whens);
  NoteDepth(thens);
  NoteDepth(*node);
  return node;
}

// The definition fixes the number of arguments exactly. Even a function without parameters needs
// its parentheses, unlike the built-in forms where they are optional.
TExpTreePtr TExpressionParser::ParseCustomFunction(const TCustomFunctionDef& def,
                                                   uint8_t options) {
  SaveTokenPosition();
  TExpTreePtr node = NewNode(EXP_FUNCTION, FN_CUSTOM);
  node->DataType = def.ResultType;
  node->SubType = def.ResultSubType;
  // The size follows from the declared result type, set just above, and not from the arguments.
  node->SetValueSize(DefaultValueSize(def.ResultType, def.ResultSubType));
  const uint8_t sub = options & ~AllowStar;
  const uint8_t count = def.ParamCount;
  NextToken();
  ExpectToken('(');
  for (uint8_t i = 0; i < count; ++i) {
    if (i > 0) ExpectToken(',');
    AddArgument(*node, ParseExpression(sub));
  }
  ExpectToken(')');
  NoteDepth(*node);
  return node;
}

}  // namespace tb
