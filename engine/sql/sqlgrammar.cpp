// Statement dispatch and the clause readers every statement kind shares: table names, source
// table entries with their correlation names, join lists and the end of a statement.
//
// The grammar drives the statement's TExpressionParser token by token. Keywords are identifiers
// compared without regard to case; a keyword in quotes or brackets is a name. Every failure is
// engine error 11949 with the offending token's line and column.
#include <algorithm>

#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr const char* kStatementContext = "SQL statement";

// Deepest chain of nested queries (IN sub-queries inside IN sub-queries) the grammar accepts;
// deeper text is refused before the recursion can exhaust the stack.
constexpr int kMaxQueryNesting = 64;

struct TKindWord {
  const char* First;
  const char* Second;  // nil: the first keyword alone
  TStatementKind Kind;
};

// Statement kinds by their keywords, second words in the order they are tried.
constexpr TKindWord kKindWords[] = {
    {"SELECT", nullptr, TStatementKind::Select},
    {"INSERT", nullptr, TStatementKind::Insert},
    {"UPDATE", nullptr, TStatementKind::Update},
    {"DELETE", nullptr, TStatementKind::Delete},
    {"CREATE", "TABLE", TStatementKind::CreateTable},
    {"CREATE", "INDEX", TStatementKind::CreateIndex},
    {"CREATE", "UNIQUE", TStatementKind::CreateIndex},
    {"CREATE", "NOCASE", TStatementKind::CreateIndex},
    {"ALTER", "TABLE", TStatementKind::AlterTable},
    {"EMPTY", "TABLE", TStatementKind::EmptyTable},
    {"OPTIMIZE", "TABLE", TStatementKind::OptimizeTable},
    {"EXPORT", "TABLE", TStatementKind::ExportTable},
    {"IMPORT", "TABLE", TStatementKind::ImportTable},
    {"VERIFY", "TABLE", TStatementKind::VerifyTable},
    {"REPAIR", "TABLE", TStatementKind::RepairTable},
    {"UPGRADE", "TABLE", TStatementKind::UpgradeTable},
    {"DROP", "TABLE", TStatementKind::DropTable},
    {"DROP", "INDEX", TStatementKind::DropIndex},
    {"RENAME", "TABLE", TStatementKind::RenameTable},
    {"START", "TRANSACTION", TStatementKind::StartTransaction},
    {"ROLLBACK", nullptr, TStatementKind::Rollback},
    {"COMMIT", nullptr, TStatementKind::Commit},
};

// What may follow a first keyword that needs a second one.
const char* SecondWordsExpected(std::string_view first) {
  if (SameText(first, "CREATE")) return "TABLE, INDEX, UNIQUE, or NOCASE";
  if (SameText(first, "DROP")) return "TABLE or INDEX";
  if (SameText(first, "START")) return "TRANSACTION";
  return "TABLE";
}

int QueryDepth(const TDataQuery* query) {
  int depth = 0;
  for (; query != nullptr; query = query->ParentQuery) ++depth;
  return depth;
}

}  // namespace

void TDataQuery::ParseStatement(TDataQuery* parent) {
  if (ResultProduced) return;
  ParentQuery = parent;
  TExpressionParser& parser = *Statement->Parser;
  if (QueryDepth(this) > kMaxQueryNesting)
    parser.RaiseParseError("Expression too complex", parser.TokenLine(), parser.TokenColumn());

  // Dispatch messages name the statement "SQL statement" whatever was parsed before.
  auto raiseDispatch = [&](const std::string& what) {
    Statement->SetStatementName(kStatementContext);
    parser.RaiseExpected(what);
  };

  if (parser.IsTokenType('(')) {
    parser.NextToken();
    parser.MarkStatementStart();
    parser.MarkTextStart();
    Parenthesised = true;
    if (!parser.IsKeyword("SELECT")) raiseDispatch("SELECT");
    StatementKind = TStatementKind::Select;
  } else {
    parser.MarkStatementStart();
    parser.MarkTextStart();
    // Set operands and the source query of INSERT ... SELECT are SELECTs; any other statement
    // there would be parsed into a query that nothing executes.
    if (parent != nullptr && !parser.IsKeyword("SELECT")) raiseDispatch("SELECT");
    const TKindWord* match = nullptr;
    for (const TKindWord& entry : kKindWords)
      if (parser.IsKeyword(entry.First)) {
        match = &entry;
        break;
      }
    if (match == nullptr)
      raiseDispatch(
          "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, "
          "EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT");
    if (match->Second != nullptr) {
      const std::string first = parser.TokenValue();
      parser.NextToken();
      match = nullptr;
      for (const TKindWord& entry : kKindWords)
        if (entry.Second != nullptr && SameText(first, entry.First) &&
            parser.IsKeyword(entry.Second)) {
          match = &entry;
          break;
        }
      if (match == nullptr) raiseDispatch(SecondWordsExpected(first));
      if (parser.IsKeyword("UNIQUE")) IndexUnique = true;
      if (parser.IsKeyword("NOCASE")) IndexNoCase = true;
    }
    StatementKind = match->Kind;
  }
  parser.NextToken();
  Statement->SetStatementName(AnsiUpperCase(parser.GetMarkedText()) + " SQL statement");

  switch (StatementKind) {
    case TStatementKind::Select: ParseSelect(); break;
    case TStatementKind::Insert: ParseInsert(); break;
    case TStatementKind::Update: ParseUpdate(); break;
    case TStatementKind::Delete: ParseDelete(); break;
    case TStatementKind::CreateTable: ParseCreateTable(); break;
    case TStatementKind::AlterTable: ParseAlterTable(); break;
    case TStatementKind::CreateIndex: ParseCreateIndex(); break;
    case TStatementKind::StartTransaction:
    case TStatementKind::Rollback:
    case TStatementKind::Commit: ParseTransactionStatement(); break;
    default: ParseTableStatement(); break;
  }
  StatementText = parser.GetStatementText();
}

std::string TDataQuery::ParseTableName() {
  TExpressionParser& parser = *Statement->Parser;
  if (!parser.IsNameToken()) parser.RaiseExpected("table name");
  std::string name = parser.TokenValue();
  parser.NextToken();
  if (parser.IsTokenType('\\')) {
    parser.NextToken();
    if (!parser.IsNameToken()) parser.RaiseExpected("table name");
    name += "\\" + parser.TokenValue();
    parser.NextToken();
  }
  return name;
}

TSourceTable* TDataQuery::ParseSourceTable(std::initializer_list<std::string_view> stopWords) {
  TExpressionParser& parser = *Statement->Parser;
  auto table = std::make_unique<TSourceTable>(this);
  table->TableNumber = static_cast<int16_t>(std::min<size_t>(SourceTables.size() + 1, 32767));
  table->Line = parser.TokenLine();
  table->Column = parser.TokenColumn();
  table->SetTableName(ParseTableName());

  if (parser.IsKeyword("AS")) {
    parser.NextToken();
    if (!parser.IsNameToken()) parser.RaiseExpected("table correlation name");
    table->SetCorrelationName(parser.TokenValue());
    parser.NextToken();
  } else if (parser.IsNameToken()) {
    const bool stop = std::any_of(stopWords.begin(), stopWords.end(),
                                  [&](std::string_view word) { return parser.IsKeyword(word); });
    if (!stop) {
      table->SetCorrelationName(parser.TokenValue());
      parser.NextToken();
    }
  }
  if (parser.IsKeyword("EXCLUSIVE")) {
    table->Exclusive = true;
    parser.NextToken();
  }
  CheckDuplicateCorrelation(*table);
  SourceTables.push_back(std::move(table));
  return SourceTables.back().get();
}

void TDataQuery::CheckDuplicateCorrelation(const TSourceTable& table) {
  for (const auto& other : SourceTables)
    if (CompareTextShort(other->CorrelationName, table.CorrelationName) == 0)
      Statement->Verifier->RaiseErrorAt(
          other->Line, other->Column,
          "Duplicate table or table correlation name " + table.CorrelationName);
}

void TDataQuery::ParseJoinList(int& openParens) {
  TExpressionParser& parser = *Statement->Parser;
  auto isJoinWord = [&] {
    return parser.IsKeyword("JOIN") || parser.IsKeyword("INNER") || parser.IsKeyword("LEFT") ||
           parser.IsKeyword("RIGHT");
  };
  if (!isJoinWord()) return;
  while (isJoinWord()) {
    TJoinKind kind = TJoinKind::Inner;
    if (parser.IsKeyword("LEFT") || parser.IsKeyword("RIGHT")) {
      kind = parser.IsKeyword("LEFT") ? TJoinKind::LeftOuter : TJoinKind::RightOuter;
      parser.NextToken();
      if (parser.IsKeyword("OUTER")) parser.NextToken();
    } else if (parser.IsKeyword("INNER")) {
      parser.NextToken();
    }
    parser.CheckKeyword("JOIN");
    parser.NextToken();
    HasJoins = true;

    TSourceTable* joined = ParseSourceTable({"EXCLUSIVE", "ON"});
    parser.CheckKeyword("ON");
    parser.NextToken();
    auto join = std::make_unique<TJoinExpression>(this);
    join->JoinKind = kind;
    join->JoinedTable = joined;
    join->Condition = parser.ParseExpression(AllowPredicates | AllowParameters |
                                             AllowQualifiedNames);
    JoinExpressions.push_back(std::move(join));

    while (parser.IsTokenType(')') && openParens > 0) {
      parser.NextToken();
      --openParens;
    }
  }
  // FULL OUTER JOIN is not part of the dialect.
  if (parser.IsKeyword("FULL")) parser.ErrorInvalidExpression();
  if (openParens > 0) parser.RaiseExpected(")");
}

void TDataQuery::ParseEndOfStatement() {
  TExpressionParser& parser = *Statement->Parser;
  // The ";" ends the statement; what follows it belongs to the next statement of a script and
  // is not scanned.
  if (parser.IsTokenType(';') || parser.IsTokenType(TK_END)) return;
  parser.RaiseExpected("end of statement");
}

}  // namespace tb
