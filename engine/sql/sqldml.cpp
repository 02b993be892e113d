// The grammar of INSERT, UPDATE and DELETE: target table, column list and values, SET
// assignments, the FROM list of UPDATE and DELETE with its joins, WHERE, and the COMMIT clause
// with NOJOINOPTIMIZE and JOINOPTIMIZECOSTS. Binding the target columns to the table is done when
// the statement is prepared (sqldmlprepare.cpp).
#include "engine/expr/exptree.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlwords.h"
#include "platform/os/ostext.h"

namespace tb {

namespace {

constexpr uint8_t kColumnOptions = AllowQualifiedNames;
constexpr uint8_t kInsertValueOptions = AllowPredicates | AllowParameters;
constexpr uint8_t kSetValueOptions = AllowPredicates | AllowParameters | AllowQualifiedNames;
constexpr uint8_t kWhereOptions =
    AllowPredicates | AllowParameters | AllowSubQueries | AllowQualifiedNames;

// Words after a FROM table of UPDATE and DELETE that are never its correlation name.
#define TB_CHANGE_FROM_STOP_WORDS \
  "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE"

// COMMIT [INTERVAL n [FLUSH] | FLUSH], after INSERT, UPDATE and DELETE.
void ParseCommitClause(TDataQuery& query, TExpressionParser& parser) {
  if (!AcceptKeyword(parser, "COMMIT")) return;
  if (AcceptKeyword(parser, "INTERVAL")) {
    query.CommitInterval = ReadIntegerLiteral(parser);
    query.CommitIntervalGiven = true;
    if (AcceptKeyword(parser, "FLUSH")) query.Flush = true;
  } else if (AcceptKeyword(parser, "FLUSH")) {
    query.Flush = true;
  } else {
    parser.RaiseExpected("INTERVAL and/or FLUSH");
  }
}

// NOJOINOPTIMIZE and JOINOPTIMIZECOSTS of UPDATE and DELETE, in this order.
void ParseJoinOptions(TDataQuery& query, TExpressionParser& parser) {
  if (AcceptKeyword(parser, "NOJOINOPTIMIZE")) query.NoJoinOptimize = true;
  if (AcceptKeyword(parser, "JOINOPTIMIZECOSTS")) query.JoinOptimizeCosts = true;
}

// A target column of INSERT or SET: a single factor that must be a column name, optionally
// qualified.
std::unique_ptr<TUpdateField> ParseUpdateColumn(TDataQuery& query, TExpressionParser& parser,
                                                TExpressionVerifier& verifier) {
  parser.MarkTextStart();
  TExpTreePtr node = parser.ParseFactor(kColumnOptions);
  verifier.CheckColumnName(*node);
  auto field = std::make_unique<TUpdateField>(&query);
  field->ItemText = ShortText(parser.GetMarkedText());
  field->TableQualifier = ShortText(node->TableName);
  field->ColumnName = ShortText(node->ColumnName);
  field->Expression = std::move(node);
  return field;
}

std::unique_ptr<TUpdateValue> ParseUpdateValue(TDataQuery& query, TExpressionParser& parser,
                                               uint8_t options) {
  parser.MarkTextStart();
  auto value = std::make_unique<TUpdateValue>(&query);
  value->Expression = parser.ParseExpression(options);
  value->ItemText = ShortText(parser.GetMarkedText());
  return value;
}

// The first FROM entry of UPDATE names the UPDATE table again: same bare table name, same
// correlation name when one is written; EXCLUSIVE there applies to the UPDATE table. It adds no
// source table, so no other table can clash with its name.
void ParseUpdateFromTarget(TDataQuery& query, TExpressionParser& parser, TSourceTable& target) {
  const uint32_t line = parser.TokenLine();
  const uint32_t column = parser.TokenColumn();
  const std::string written = query.ParseTableName();
  TSourceTable named(&query);
  named.SetTableName(written);
  if (CompareTextShort(named.TableName, target.TableName) != 0)
    parser.RaiseParseError("Expected UPDATE table name but instead found " + written, line,
                           column);

  bool correlationWritten = false;
  if (AcceptKeyword(parser, "AS")) {
    if (!parser.IsNameToken()) parser.RaiseExpected("table correlation name");
    correlationWritten = true;
  } else if (parser.IsNameToken()) {
    correlationWritten = true;
    for (const char* word : {TB_CHANGE_FROM_STOP_WORDS})
      if (parser.IsKeyword(word)) correlationWritten = false;
  }
  if (correlationWritten) {
    if (CompareTextShort(parser.TokenValue(), target.CorrelationName) != 0)
      parser.RaiseExpected("UPDATE table correlation name");
    parser.NextToken();
  }
  if (AcceptKeyword(parser, "EXCLUSIVE")) target.Exclusive = true;
}

}  // namespace

void TDataQuery::ParseInsert() {
  TExpressionParser& parser = *Statement->Parser;
  TExpressionVerifier& verifier = *Statement->Verifier;

  ReadKeyword(parser, "INTO");
  // One table only: the duplicate check never fires, and the target is table number 1.
  ParseSourceTable({"EXCLUSIVE", "VALUES", "SELECT"});

  // Column list; without one a single "*" field stands for every visible column of the target.
  const bool opened = parser.AcceptToken('(');
  // INSERT INTO t (SELECT ...): a parenthesised source query without a column list; its closing
  // parenthesis is read after the query.
  const bool parenthesisedSelect = opened && parser.IsKeyword("SELECT");
  if (opened && !parenthesisedSelect) {
    do {
      UpdateFields.push_back(ParseUpdateColumn(*this, parser, verifier));
    } while (parser.AcceptToken(','));
    parser.ExpectToken(')');
  } else {
    parser.SaveTokenPosition();
    TExpTreePtr star = parser.NewToken();
    star->Kind = EXP_COLUMN;
    star->Text = "*";
    star->ColumnName = "*";
    auto field = std::make_unique<TUpdateField>(this);
    field->ItemText = "*";
    field->ColumnName = "*";
    field->Expression = std::move(star);
    UpdateFields.push_back(std::move(field));
  }

  if (!parenthesisedSelect && AcceptKeyword(parser, "VALUES")) {
    parser.ExpectToken('(');
    do {
      UpdateValues.push_back(ParseUpdateValue(*this, parser, kInsertValueOptions));
    } while (parser.AcceptToken(','));
    parser.ExpectToken(')');
  } else {
    if (!parser.IsKeyword("SELECT")) parser.RaiseExpected("VALUES or SELECT");
    auto source = std::make_unique<TDataQuery>(Statement);
    source->RequestLive = true;
    source->SubQueryRole = TSubQueryRole::InsertSource;
    TDataQuery* added = AddSubQuery(std::move(source));
    parser.CurrentQuery = added;
    try {
      added->ParseStatement(this);
    } catch (...) {
      parser.CurrentQuery = this;
      throw;
    }
    parser.CurrentQuery = this;
    if (parenthesisedSelect) parser.ExpectToken(')');
  }

  ParseCommitClause(*this, parser);
  ParseEndOfStatement();
}

void TDataQuery::ParseUpdate() {
  TExpressionParser& parser = *Statement->Parser;
  TExpressionVerifier& verifier = *Statement->Verifier;

  TSourceTable& target = *ParseSourceTable({"EXCLUSIVE", "SET"});

  ReadKeyword(parser, "SET");
  do {
    UpdateFields.push_back(ParseUpdateColumn(*this, parser, verifier));
    parser.ExpectToken('=');
    UpdateValues.push_back(ParseUpdateValue(*this, parser, kSetValueOptions));
  } while (parser.AcceptToken(','));

  if (AcceptKeyword(parser, "FROM")) {
    int openParens = 0;
    bool first = true;
    for (;;) {
      while (parser.AcceptToken('(')) ++openParens;
      if (first) {
        ParseUpdateFromTarget(*this, parser, target);
        first = false;
      } else {
        ParseSourceTable({TB_CHANGE_FROM_STOP_WORDS});
      }
      ParseJoinList(openParens);
      if (!parser.AcceptToken(',')) break;
      HasJoins = true;
    }
  }

  if (AcceptKeyword(parser, "WHERE")) {
    WhereExpression = parser.ParseExpression(kWhereOptions);
    HasWhere = true;
  }
  ParseCommitClause(*this, parser);
  ParseJoinOptions(*this, parser);
  ParseEndOfStatement();
}

void TDataQuery::ParseDelete() {
  TExpressionParser& parser = *Statement->Parser;

  ReadKeyword(parser, "FROM");
  int openParens = 0;
  for (;;) {
    while (parser.AcceptToken('(')) ++openParens;
    ParseSourceTable({TB_CHANGE_FROM_STOP_WORDS});
    ParseJoinList(openParens);
    if (!parser.AcceptToken(',')) break;
    HasJoins = true;
  }

  if (AcceptKeyword(parser, "WHERE")) {
    WhereExpression = parser.ParseExpression(kWhereOptions);
    HasWhere = true;
  }
  ParseCommitClause(*this, parser);
  ParseJoinOptions(*this, parser);
  ParseEndOfStatement();
}

}  // namespace tb
