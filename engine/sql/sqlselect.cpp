// The SELECT grammar: select list, INTO, FROM with joins, WHERE, GROUP BY, HAVING, ORDER BY, the
// trailing options and the set operations. It fills the query's records as it reads; the checks
// that need the tables or the result columns are made when the query is prepared.
#include <charconv>
#include <cstring>

#include "engine/expr/exptree.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/storage/convert/textutil.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"

namespace tb {

namespace {

// Relies on the aggregate operator codes lying together between FN_SUM and FN_STDDEV. A new
// aggregate needs a code in that range and a case in AggregateKindOf, or it is recognised here but
// gets the kind None.
bool IsAggregateNode(const TExpToken& node) {
  return node.Kind == EXP_FUNCTION && node.Operator >= FN_SUM && node.Operator <= FN_STDDEV;
}

TAggregateKind AggregateKindOf(uint8_t op) {
  switch (op) {
    case FN_SUM: return TAggregateKind::Sum;
    case FN_RUNSUM: return TAggregateKind::RunSum;
    case FN_MIN: return TAggregateKind::Min;
    case FN_MAX: return TAggregateKind::Max;
    case FN_AVG: return TAggregateKind::Avg;
    case FN_STDDEV: return TAggregateKind::StdDev;
    case FN_COUNT: return TAggregateKind::Count;
    default: return TAggregateKind::None;
  }
}

// Searches both operands and the function arguments at any depth. Null counts as no aggregate, so
// callers can pass an absent child or argument unchecked.
bool ContainsAggregate(const TExpToken* node) {
  if (node == nullptr) return false;
  if (IsAggregateNode(*node)) return true;
  if (ContainsAggregate(node->Left) || ContainsAggregate(node->Right)) return true;
  for (const TExpToken* argument : node->Arguments)
    if (ContainsAggregate(argument)) return true;
  return false;
}

// The value of an integer constant node (a 32- or 64-bit literal), clamped to 0..32767 so that
// an out-of-range column number fails the column-number check rather than wrapping.
int16_t ColumnNumberOf(const TExpToken& node) {
  // Stays 0 for a node of any other type. A literal 40000 comes out as 32767 and -3 as 0.
  int64_t value = 0;
  if (node.DataType == FLD_INTEGER) {
    int32_t v;
    std::memcpy(&v, node.ValueData(), sizeof v);
    value = v;
  } else if (node.DataType == FLD_LARGEINT) {
    std::memcpy(&value, node.ValueData(), sizeof value);
  }
  if (value < 0) return 0;
  return static_cast<int16_t>(value > 32767 ? 32767 : value);
}

// Words after a FROM table of SELECT that are never its correlation name.
#define TB_SELECT_FROM_STOP_WORDS                                                          \
  "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING", "TOP", \
      "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT"

}  // namespace

// Reads the clauses in one fixed order, testing for each optional one by its keyword. A set
// operand leaves ORDER BY and further set operators unread, so the query that started the chain
// takes them: in A union B except C, both B and C become operands of A, applied in the order
// written.
void TDataQuery::ParseSelect() {
  TExpressionParser& parser = *Statement->Parser;
  // True for the statement's outermost query. Sub-queries and set operands may not have INTO, and
  // they leave the token after them to their caller instead of requiring the end of the statement.
  const bool ownQuery = this == Statement->Query.get();

  // The form "select @@identity" arrives as two '@' tokens and a word. It has no select list or
  // FROM, so it returns before any of those are read.
  if (parser.IsTokenType('@')) {
    parser.NextToken();
    parser.ExpectToken('@');
    parser.CheckKeyword("IDENTITY");
    parser.NextToken();
    SelectIdentity = true;
    ParseEndOfStatement();
    return;
  }
  if (parser.IsKeyword("ALL"))
    parser.NextToken();
  else if (parser.IsKeyword("DISTINCT")) {
    Distinct = true;
    parser.NextToken();
  }

  do {
    ParseSelectItem();
  } while (parser.AcceptToken(','));
  // Each test excludes one look-alike: count(*) also carries the column name "*" but has an
  // aggregate kind, and t.* has a qualifier. A star beside other items does not count either.
  if (ResultFields.size() == 1) {
    const TResultField& only = *ResultFields.front();
    SelectStar = only.AggregateKind == TAggregateKind::None && only.ColumnName == "*" &&
                 only.TableQualifier.empty();
  }

  if (parser.IsKeyword("INTO")) {
    if (!ownQuery) parser.ErrorInvalidExpression();
    parser.NextToken();
    TargetTableName = ParseTableName();
  }

  parser.CheckKeyword("FROM");
  parser.NextToken();
  ParseFromList();

  if (parser.IsKeyword("WHERE")) {
    parser.NextToken();
    // Aggregates are not allowed here, since WHERE picks rows before they are grouped. HAVING
    // below allows them, but neither parameters nor sub-queries.
    WhereExpression = parser.ParseExpression(AllowPredicates | AllowParameters |
                                             AllowSubQueries | AllowQualifiedNames);
    HasWhere = true;
  }
  if (parser.IsKeyword("GROUP")) {
    parser.NextToken();
    parser.CheckKeyword("BY");
    parser.NextToken();
    ParseOrderOrGroupItems(false);
    HasGroupBy = true;
  }
  if (parser.IsKeyword("HAVING")) {
    parser.NextToken();
    HavingExpression =
        parser.ParseExpression(AllowAggregates | AllowPredicates | AllowQualifiedNames);
    HasHaving = true;
    HavingWritten = true;
  }
  bool orderByWritten = false;
  if (SetOperation == TSetOperation::None && parser.IsKeyword("ORDER")) {
    ParseOrderOrGroupItems(true);
    orderByWritten = true;
  }
  ParseTrailingOptions();
  // Closed before set operators are looked for, so options written inside the parentheses belong
  // to this query alone and not to the combined result.
  if (Parenthesised) parser.ExpectToken(')');

  // A query that wrote its own ORDER BY looks for no set operators; a UNION after it is left
  // unread for what follows.
  if (SetOperation == TSetOperation::None && !orderByWritten) {
    ParseSetOperations();
    if (!SetQueries.empty()) {
      // They order and limit the combined result.
      if (parser.IsKeyword("ORDER")) ParseOrderOrGroupItems(true);
      ParseTrailingOptions();
    }
  }
  if (SubQueryRole == TSubQueryRole::In && !HasOrderBy) AddImplicitOrderBy();
  if (ownQuery) ParseEndOfStatement();
}

// Sorts an item by the root of its expression: a bare column, an aggregate, an expression with
// aggregates somewhere inside, or a plain computed value. The field takes ownership of the tree at
// the end, after the branches have read it.
void TDataQuery::ParseSelectItem() {
  TExpressionParser& parser = *Statement->Parser;
  TExpressionVerifier& verifier = *Statement->Verifier;
  // Noted before parsing moves on, so that an error about aggregates can point at the start of the
  // item.
  const uint32_t line = parser.TokenLine();
  const uint32_t column = parser.TokenColumn();
  parser.MarkTextStart();
  TExpTreePtr expression = parser.ParseExpression(AllowAggregates | AllowStar |
                                                  AllowPredicates | AllowQualifiedNames);
  auto field = std::make_unique<TResultField>(this);
  // Taken before the alias is read, so "price * 2 as p" keeps the text "price * 2".
  field->ColumnText = ShortText(parser.GetMarkedText());

  if (parser.IsKeyword("AS")) {
    parser.NextToken();
    field->AliasNode = parser.ParseFactor(AllowQualifiedNames);
  } else if (parser.IsNameToken() && !parser.IsKeyword("INTO") && !parser.IsKeyword("FROM")) {
    // AS may be left out, and then INTO and FROM must be ruled out, or "select id from t" would
    // take FROM as the alias of id.
    field->AliasNode = parser.ParseFactor(AllowQualifiedNames);
  }
  if (field->AliasNode) {
    // ParseFactor accepts more than a name, so a constant or a qualified name such as t.x has to
    // be rejected here.
    const TExpToken& alias = *field->AliasNode;
    if (alias.Kind != EXP_COLUMN || !alias.TableName.empty())
      verifier.RaiseExpected(alias, "column name");
  }

  const TExpToken& root = *expression;
  if (root.Kind == EXP_COLUMN) {
    field->TableQualifier = ShortText(root.TableName);
    field->SetColumnName(root.ColumnName);
  } else if (IsAggregateNode(root)) {
    SetUpAggregate(*field, root, line, column);
  } else if (ContainsAggregate(&root)) {
    // For sum(a) / count(*) this adds two hidden columns, one for each aggregate, while the
    // visible item becomes a computed column over them.
    CollectHiddenAggregates(root, line, column);
    field->Computed = true;
    field->HasAggregateInside = true;
    HasComputedColumns = true;
    HasAggregateExpressions = true;
  } else {
    field->Computed = true;
    HasComputedColumns = true;
  }
  // Applied after the branches above, because SetUpAggregate clears ResultName when the argument
  // is a column and would wipe out the alias.
  if (field->AliasNode) {
    field->ResultName = ShortText(field->AliasNode->ColumnName);
    field->DefaultName = false;
  }
  field->Expression = std::move(expression);
  ResultFields.push_back(std::move(field));
}

// An aggregate applied to anything, as a select item or as a hidden aggregate column.
void TDataQuery::SetUpAggregate(TResultField& field, const TExpToken& aggregate, uint32_t line,
                                uint32_t column) {
  field.AggregateKind = AggregateKindOf(aggregate.Operator);
  if (field.AggregateKind == TAggregateKind::RunSum) HasRunSum = true;
  if (field.AggregateKind == TAggregateKind::Avg) HasAvg = true;
  if (field.AggregateKind == TAggregateKind::StdDev) HasStdDev = true;
  const TExpToken* argument = aggregate.GetArgument(0);
  // Rejects sum(max(x)). An aggregate with no argument passes, as a null node contains none.
  if (ContainsAggregate(argument))
    Statement->Verifier->RaiseErrorAt(line, column, "Invalid nesting of aggregate functions");
  // A column argument lends the field its name and qualifier, so sum(a) refers to column a
  // directly. Anything else, such as sum(a * b), has to be computed before it can be aggregated.
  if (argument != nullptr && argument->Kind == EXP_COLUMN) {
    field.TableQualifier = ShortText(argument->TableName);
    field.SetColumnName(argument->ColumnName);
    field.ResultName.clear();
    field.CountsAllRows =
        field.AggregateKind == TAggregateKind::Count && argument->ColumnName == "*";
  } else {
    field.Computed = true;
    HasComputedColumns = true;
  }
}

// Every aggregate inside an expression item becomes a hidden aggregate column of its own; a
// column outside the aggregates has no single value per group.
void TDataQuery::CollectHiddenAggregates(const TExpToken& node, uint32_t line, uint32_t column) {
  // Returning here keeps the walk out of the aggregate's argument, so the column in sum(a) + 1 is
  // accepted while b in sum(a) + b is reported. Repeats are not merged: sum(a) + sum(a) gives two
  // hidden columns.
  if (IsAggregateNode(node)) {
    auto hidden = std::make_unique<TResultField>(this);
    hidden->HiddenAggregate = true;
    SetUpAggregate(*hidden, node, line, column);
    hidden->ColumnText = ShortText(RemoveLineBreaks(node.Text));
    // A copy, because the visible item keeps the original tree and each field owns its own.
    hidden->Expression = CopyExpressionTree(&node);
    HiddenResultFields.push_back(std::move(hidden));
    return;
  }
  if (node.Kind == EXP_COLUMN)
    Statement->Verifier->RaiseErrorAt(node.Line, node.Column,
                                      "Invalid use of non-aggregated column in expression");
  if (node.Left != nullptr) CollectHiddenAggregates(*node.Left, line, column);
  if (node.Right != nullptr) CollectHiddenAggregates(*node.Right, line, column);
  for (const TExpToken* argument : node.Arguments)
    if (argument != nullptr) CollectHiddenAggregates(*argument, line, column);
}

void TDataQuery::ParseFromList() {
  TExpressionParser& parser = *Statement->Parser;
  // Declared outside the loop, so parentheses opened before one table still count when the next is
  // read.
  int openParens = 0;
  for (;;) {
    while (parser.AcceptToken('(')) ++openParens;
    // In INSERT ... SELECT a COMMIT may follow the source table, and without the extra stop word
    // it would be read as that table's correlation name.
    if (SubQueryRole == TSubQueryRole::InsertSource)
      ParseSourceTable({TB_SELECT_FROM_STOP_WORDS, "COMMIT"});
    else
      ParseSourceTable({TB_SELECT_FROM_STOP_WORDS});
    ParseJoinList(openParens);
    if (!parser.AcceptToken(',')) break;
    // A comma between tables counts as a join, just as a written JOIN does.
    HasJoins = true;
  }
}

// GROUP BY items (after BY) or ORDER BY ... (at ORDER): single factors naming a column or an
// integer select-list position.
void TDataQuery::ParseOrderOrGroupItems(bool orderBy) {
  TExpressionParser& parser = *Statement->Parser;
  TExpressionVerifier& verifier = *Statement->Verifier;
  if (orderBy) {
    parser.NextToken();
    parser.CheckKeyword("BY");
    parser.NextToken();
  }
  auto& items = orderBy ? OrderByFields : GroupByFields;
  do {
    parser.MarkTextStart();
    TExpTreePtr node = parser.ParseFactor(AllowQualifiedNames);
    verifier.CheckColumnOrConstant(*node);
    auto item = std::make_unique<TOrderByField>(this);
    // "order by 2" stores ColumnNumber 2 and no name, while "order by t.name" stores the name and
    // qualifier. Whether either matches a result column is not checked here.
    if (node->Kind == EXP_CONSTANT) {
      verifier.CheckIntegerType(*node, false);
      item->ColumnNumber = ColumnNumberOf(*node);
    } else {
      item->TableQualifier = ShortText(node->TableName);
      item->ColumnName = ShortText(node->ColumnName);
    }
    item->ItemText = ShortText(parser.GetMarkedText());
    item->Expression = std::move(node);
    // A direction belongs to ORDER BY; after a GROUP BY item the word is left unread.
    if (orderBy) {
      if (parser.IsKeyword("ASC") || parser.IsKeyword("ASCENDING")) {
        parser.NextToken();
      } else if (parser.IsKeyword("DESC") || parser.IsKeyword("DESCENDING")) {
        item->Descending = true;
        parser.NextToken();
      }
    }
    items.push_back(std::move(item));
  } while (parser.AcceptToken(','));
  if (orderBy) {
    // Read once after the whole list, so it covers all the items and cannot be given for one of
    // them.
    if (parser.IsKeyword("NOCASE")) {
      OrderByNoCase = true;
      parser.NextToken();
    }
    HasOrderBy = true;
  }
}

// TOP, LOCALE, ENCRYPTED WITH, NOJOINOPTIMIZE, JOINOPTIMIZECOSTS: each optional, only in this
// order.
void TDataQuery::ParseTrailingOptions() {
  TExpressionParser& parser = *Statement->Parser;
  if (parser.IsKeyword("TOP")) {
    parser.NextToken();
    const std::string digits = parser.GetTokenText();
    int32_t count = 0;
    // The token must be an integer, fit in 32 bits and be consumed to its last character, so
    // 3000000000 is refused rather than wrapped. The text is held in a named string because end
    // points into it.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (!parser.IsTokenType(TK_INTEGER) || error != std::errc() ||
        end != digits.data() + digits.size())
      parser.RaiseExpected("Integer");
    TopCount = count;
    parser.NextToken();
  }
  if (parser.IsKeyword("LOCALE")) ParseLocale();
  if (parser.IsKeyword("ENCRYPTED")) ParseEncryption();
  if (parser.IsKeyword("NOJOINOPTIMIZE")) {
    NoJoinOptimize = true;
    parser.NextToken();
  }
  if (parser.IsKeyword("JOINOPTIMIZECOSTS")) {
    JoinOptimizeCosts = true;
    parser.NextToken();
  }
}

void TDataQuery::ParseLocale() {
  TExpressionParser& parser = *Statement->Parser;
  parser.NextToken();
  if (parser.IsKeyword("CODE")) {
    parser.NextToken();
    const std::string digits = parser.GetTokenText();
    // Unsigned, so the full 32-bit range can be read before IsValidLocaleId decides. LOCALE CODE
    // takes such a number, and LOCALE alone takes a name that the engine must know.
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (!parser.IsTokenType(TK_INTEGER) || error != std::errc() ||
        end != digits.data() + digits.size() || !IsValidLocaleId(id))
      parser.RaiseExpected("locale code");
    LocaleId = id;
  } else {
    const TDataEngine& engine = GetDataEngine();
    if (!parser.IsNameToken() || !LocaleNameExists(engine, parser.TokenValue()))
      parser.RaiseExpected("locale constant");
    LocaleId = LocaleIdOfName(engine, parser.TokenValue());
  }
  LocaleGiven = true;
  parser.NextToken();
}

void TDataQuery::ParseEncryption() {
  TExpressionParser& parser = *Statement->Parser;
  parser.NextToken();
  parser.CheckKeyword("WITH");
  parser.NextToken();
  if (!parser.IsStringToken()) parser.RaiseExpected("String");
  Password = ShortText(parser.TokenValue());
  // An empty password turns encryption off, yet EncryptionGiven is still set, so an explicit
  // clause can be told from none at all.
  Encrypted = !Password.empty();
  EncryptionGiven = true;
  parser.NextToken();
}

// Collects operands until no set operator follows. Each is parsed as a query of its own and stops
// before the next operator, which this loop then reads.
void TDataQuery::ParseSetOperations() {
  TExpressionParser& parser = *Statement->Parser;
  for (;;) {
    TSetOperation operation;
    if (parser.IsKeyword("UNION"))
      operation = TSetOperation::Union;
    else if (parser.IsKeyword("INTERSECT"))
      operation = TSetOperation::Intersect;
    else if (parser.IsKeyword("EXCEPT"))
      operation = TSetOperation::Except;
    else
      return;
    parser.NextToken();
    if (parser.IsKeyword("ALL")) {
      // ALL switches to the variant that keeps repeats. DISTINCT is accepted but changes nothing,
      // as it is already the default.
      operation = operation == TSetOperation::Union       ? TSetOperation::UnionAll
                  : operation == TSetOperation::Intersect ? TSetOperation::IntersectAll
                                                          : TSetOperation::ExceptAll;
      parser.NextToken();
    } else if (parser.IsKeyword("DISTINCT")) {
      parser.NextToken();
    }
    auto operand = std::make_unique<TDataQuery>(Statement);
    operand->RequestLive = true;
    // Must be set before the operand is parsed, since ParseSelect checks it to decide whether
    // ORDER BY and later set operators are its own to read.
    operand->SetOperation = operation;
    TDataQuery* added = AddSetQuery(std::move(operand));
    // The parser must work on behalf of the operand while reading it, and return to this query on
    // both paths, even when a syntax error is thrown.
    parser.CurrentQuery = added;
    try {
      added->ParseStatement(this);
    } catch (...) {
      parser.CurrentQuery = this;
      throw;
    }
    parser.CurrentQuery = this;
  }
}

// An IN sub-query's rows are found by its first column: without an ORDER BY of its own it is
// ordered by that column.
void TDataQuery::AddImplicitOrderBy() {
  auto item = std::make_unique<TOrderByField>(this);
  item->ItemText = "1";
  item->ColumnNumber = 1;
  // Builds by hand the constant node that parsing "order by 1" would give, so later steps can
  // treat both alike. The value's size is set to 4 bytes before the copy, which needs that room.
  TExpTreePtr one(new TExpToken);
  one->Kind = EXP_CONSTANT;
  one->Text = "1";
  one->Owner = this;
  one->DataType = FLD_INTEGER;
  one->SetValueSize(4);
  const int32_t value = 1;
  std::memcpy(one->ValueData(), &value, sizeof value);
  item->Expression = std::move(one);
  OrderByFields.push_back(std::move(item));
  HasOrderBy = true;
  // Tells this ordering from one the user wrote, since HasOrderBy is now true for both.
  ImplicitOrderBy = true;
}

}  // namespace tb
