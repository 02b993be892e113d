// The grammar of the statements that act on a whole table or index (EMPTY, OPTIMIZE, EXPORT,
// IMPORT, VERIFY, REPAIR, UPGRADE, DROP and RENAME TABLE, DROP INDEX) and of the transaction
// statements (START TRANSACTION, ROLLBACK, COMMIT). Their only preparation is resolving the
// target table's name, which the statement front end does.
#include "engine/expr/exptree.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlwords.h"

namespace tb {

namespace {

// A one-character setting of DELIMITER and DECIMAL: a single factor that must be a string
// constant (a quoted string or a #nnn character); its first character, 0 for an empty string.
char ParseCharacterSetting(TQueryStatement& statement) {
  static constexpr TTypeSet kStringConstant{{FLD_STRING}, {FLDSUB_NONE}};
  TExpTreePtr node = statement.Parser->ParseFactor(0);
  statement.Verifier->CheckType(*node, kStringConstant, false);
  statement.Verifier->CheckConstantValue(*node);
  if (node->IsNull || node->ValueSize <= 0 || node->ValueData() == nullptr) return '\0';
  return static_cast<char>(node->ValueData()[0]);
}

std::string ParseFormatString(TExpressionParser& parser, const char* what) {
  if (!parser.IsStringToken()) parser.RaiseExpected(what);
  std::string value = ShortText(parser.TokenValue());
  parser.NextToken();
  return value;
}

// The options of EXPORT and IMPORT, each optional, only in this order.
void ParseTransferOptions(TDataQuery& query) {
  TQueryStatement& statement = *query.Statement;
  TExpressionParser& parser = *statement.Parser;
  if (AcceptKeyword(parser, "DELIMITER")) query.Delimiter = ParseCharacterSetting(statement);
  if (AcceptKeyword(parser, "WITH")) {
    ReadKeyword(parser, "HEADERS");
    query.WithHeaders = true;
  }
  if (AcceptKeyword(parser, "COLUMNS")) {
    query.TransferColumns = std::make_unique<std::vector<std::string>>();
    parser.ExpectToken('(');
    do {
      query.TransferColumns->push_back(ShortText(ReadNameValue(parser, "column name")));
    } while (parser.AcceptToken(','));
    parser.ExpectToken(')');
  }
  if (AcceptKeyword(parser, "DATE"))
    query.DateFormat = ParseFormatString(parser, "date format string");
  if (AcceptKeyword(parser, "TIME"))
    query.TimeFormat = ParseFormatString(parser, "time format string");
  if (AcceptKeyword(parser, "DECIMAL")) query.DecimalSeparator = ParseCharacterSetting(statement);
}

// A file name is a name token; a single-quoted string is not one.
std::string ParseFileName(TExpressionParser& parser) {
  return ShortText(ReadNameValue(parser, "file name"));
}

}  // namespace

void TDataQuery::ParseTableStatement() {
  TExpressionParser& parser = *Statement->Parser;
  if (AcceptKeyword(parser, "IF")) {
    ReadKeyword(parser, "EXISTS");
    IfExists = true;
  }
  TargetTableName = ParseTableName();

  switch (StatementKind) {
    case TStatementKind::OptimizeTable:
      if (AcceptKeyword(parser, "ON")) IndexName = ShortText(ReadNameValue(parser, "index name"));
      if (AcceptKeyword(parser, "NOBACKUP")) NoBackup = true;
      break;
    case TStatementKind::ExportTable:
    case TStatementKind::ImportTable: {
      const bool exporting = StatementKind == TStatementKind::ExportTable;
      if (AcceptKeyword(parser, "EXCLUSIVE")) TransferExclusive = true;
      ReadKeyword(parser, exporting ? "TO" : "FROM");
      FileName = ParseFileName(parser);
      ParseTransferOptions(*this);
      break;
    }
    case TStatementKind::RepairTable:
      if (AcceptKeyword(parser, "FORCEINDEXREBUILD")) ForceIndexRebuild = true;
      break;
    case TStatementKind::RenameTable:
      ReadKeyword(parser, "TO");
      NewTableName = ShortText(ParseTableName());
      break;
    case TStatementKind::DropIndex:
      if (parser.AcceptToken('.')) IndexName = ShortText(ReadNameValue(parser, "index name"));
      break;
    default:
      break;
  }
  ParseEndOfStatement();
}

void TDataQuery::ParseTransactionStatement() {
  TExpressionParser& parser = *Statement->Parser;
  switch (StatementKind) {
    case TStatementKind::StartTransaction:
      if (AcceptKeyword(parser, "WITH")) {
        TransactionTables = std::make_unique<std::vector<std::string>>();
        do {
          TransactionTables->push_back(ParseTableName());
        } while (parser.AcceptToken(','));
      }
      break;
    case TStatementKind::Rollback:
      AcceptKeyword(parser, "WORK");
      break;
    default:  // COMMIT
      AcceptKeyword(parser, "WORK");
      if (AcceptKeyword(parser, "FLUSH")) Flush = true;
      break;
  }
  ParseEndOfStatement();
}

}  // namespace tb
