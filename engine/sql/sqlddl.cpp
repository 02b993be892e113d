// The grammar of CREATE TABLE, ALTER TABLE and CREATE INDEX: column definitions with their
// attributes, index clauses, the table options and the ALTER TABLE actions. The clauses are
// recorded as TCreateField and TCreateIndex records; turning them into field and index
// definitions is the statement's preparation (sqlddlprepare.cpp).
#include <cstring>

#include "engine/expr/exptree.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlwords.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/convert/textutil.h"

namespace tb {

namespace {

// --- Column definitions ------------------------------------------------------------------

// A column name: a single factor with no permissions that must be a plain column name.
TExpTreePtr ParseColumnName(TQueryStatement& statement) {
  TExpTreePtr node = statement.Parser->ParseFactor(0);
  statement.Verifier->CheckColumnName(*node);
  return node;
}

// The data type after a column name, stored on the name node and copied into the field with its
// declared length or scale. Answers false when the type is optional and none was written.
bool ParseColumnType(TQueryStatement& statement, TExpToken& node, TCreateField& field,
                     bool required) {
  // When an optional type is missing, the field is left as it was: a REDEFINE that writes no type
  // leaves DataType and the lengths untouched.
  if (!statement.Parser->ParseDataType(node, 0, !required)) return false;
  // The lengths below are read from ValueSize, so the size has to be set on the node before they
  // are copied.
  statement.Verifier->SetTypeSize(node);
  field.DataType = node.DataType;
  field.SubType = node.SubType;
  // ParseAlterColumn can call this twice on one field, once per name; clearing both values keeps a
  // length or scale of the first type from surviving into the second.
  field.Length = 0;
  field.Scale = 0;
  switch (node.DataType) {
    // ValueSize of a string is one more than the declared length: CHAR(12) has 13 here and stores
    // 12. The byte types have no such extra byte, so BYTES(8) stores 8.
    case FLD_STRING: field.Length = int16_t(node.ValueSize - 1); break;
    case FLD_BYTES:
    case FLD_VARBYTES: field.Length = int16_t(node.ValueSize); break;
    case FLD_BCD: field.Scale = node.Scale; break;
    default: break;
  }
  return true;
}

// A copy of a column's name node without its type arguments, for an index on that column.
TExpTreePtr CopyNameNode(const TExpToken& name) {
  // The field keeps its own node, on which ParseDataType has already stored the type. The index
  // column needs a separate node with its own owner, holding just the names and the position of
  // the column.
  TExpTreePtr copy(new TExpToken);
  copy->Kind = EXP_COLUMN;
  copy->Text = name.Text;
  copy->ColumnName = name.ColumnName;
  copy->TableName = name.TableName;
  copy->Owner = name.Owner;
  copy->Line = name.Line;
  copy->Column = name.Column;
  return copy;
}

// A constant of DEFAULT, MIN or MAX, as text: CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP,
// CURRENT_GUID, TRUE, FALSE, a string (without its quotes), a number, or a sign followed by any
// one token.
std::string ParseConstantText(TExpressionParser& parser, const char* what) {
  static constexpr const char* kWords[] = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                           "CURRENT_GUID", "TRUE",         "FALSE"};
  std::string text;
  if (parser.IsTokenType('-') || parser.IsTokenType('+')) {
    // The sign and the token after it are joined without a blank, so both "-1" and "- 1" give
    // "-1".
    text = parser.GetTokenText();
    parser.NextToken();
    text += parser.TokenValue();
  } else if (parser.IsStringToken() || parser.IsTokenType(TK_INTEGER) ||
             parser.IsTokenType(TK_NUMBER)) {
    text = parser.TokenValue();
  } else {
    bool known = false;
    for (const char* word : kWords) known = known || parser.IsKeyword(word);
    // The error is raised before anything is consumed, so it names the token that stood in place
    // of the constant.
    if (!known) parser.RaiseExpected(what);
    // The text is kept as the user typed it, not in the spelling of the word list: DEFAULT False
    // is stored as "False". The word is not evaluated here either, so CURRENT_DATE stays a word.
    text = parser.TokenValue();
  }
  // Each branch above stops with the last token of the constant still current; this one step moves
  // past it.
  parser.NextToken();
  return ShortText(text);
}

// The column attributes, each optional, only in this order. PRIMARY KEY and UNIQUE add an index
// clause on the column.
void ParseColumnAttributes(TDataQuery& query, TExpressionParser& parser, TCreateField& field) {
  // Each attribute is looked for once, in this order. In "a integer default 1 not null" the NOT
  // comes too late: it stays unread, and CREATE TABLE then fails where it expects the closing
  // parenthesis. The Given flags tell an attribute that was written from one left at its initial
  // value, which matters when a REDEFINE must leave unwritten attributes alone.
  if (AcceptKeyword(parser, "DESCRIPTION")) {
    // The token is taken whatever its type, so an unquoted single word works as a description too.
    field.Description = ShortText(parser.TokenValue());
    field.DescriptionGiven = true;
    parser.NextToken();
  }
  if (AcceptKeyword(parser, "NOT")) {
    ReadKeyword(parser, "NULL");
    field.Required = true;
    field.NullabilityGiven = true;
  } else if (AcceptKeyword(parser, "NULLABLE")) {
    field.Required = false;
    field.NullabilityGiven = true;
  }
  if (parser.IsKeyword("PRIMARY") || parser.IsKeyword("UNIQUE")) {
    auto index = std::make_unique<TCreateIndex>(&query);
    // The position is taken before the keyword is consumed, so the clause points at PRIMARY or
    // UNIQUE and not at the column.
    index->Line = parser.TokenLine();
    index->Column = parser.TokenColumn();
    if (AcceptKeyword(parser, "PRIMARY")) {
      ReadKeyword(parser, "KEY");
    } else {
      // The enclosing test leaves UNIQUE as the only possible word here, so it is skipped without
      // another check.
      parser.NextToken();
      index->Unique = true;
      // A column-level UNIQUE names its index after the column: "a integer unique" gives a unique
      // index called "a". PRIMARY KEY leaves both the name and the Unique flag as they were.
      index->IndexName = ShortText(field.ColumnName);
    }
    auto column = std::make_unique<TCreateIndexField>(&query);
    column->ColumnName = field.ColumnName;
    column->ItemText = ShortText(field.ColumnName);
    if (field.NameNode) column->Expression = CopyNameNode(*field.NameNode);
    index->Fields.push_back(std::move(column));
    // Clauses are appended in the order they are written, which decides their slots: in "a integer
    // unique, b integer primary key" the index on a comes first.
    query.CreateIndexes.push_back(std::move(index));
  }
  if (AcceptKeyword(parser, "DEFAULT")) {
    field.DefaultText = ParseConstantText(parser, "default expression");
    field.DefaultGiven = true;
  }
  if (AcceptKeyword(parser, "MIN") || AcceptKeyword(parser, "MINIMUM")) {
    field.MinimumText = ParseConstantText(parser, "minimum expression");
    field.MinimumGiven = true;
  }
  if (AcceptKeyword(parser, "MAX") || AcceptKeyword(parser, "MAXIMUM")) {
    field.MaximumText = ParseConstantText(parser, "maximum expression");
    field.MaximumGiven = true;
  }
  if (AcceptKeyword(parser, "CHARCASE")) {
    if (AcceptKeyword(parser, "UPPER"))
      field.CharCase = FLDCASE_UPPER;
    else if (AcceptKeyword(parser, "LOWER"))
      field.CharCase = FLDCASE_LOWER;
    else if (AcceptKeyword(parser, "NOCHANGE"))
      field.CharCase = FLDCASE_UNCHANGED;
    else
      parser.RaiseExpected("UPPER, LOWER, or NOCHANGE");
    field.CharCaseGiven = true;
  }
  if (AcceptKeyword(parser, "COMPRESS")) {
    // The limits match the uint8_t that receives the value; 256 is refused by the reader instead
    // of wrapping to 0.
    field.CompressionLevel = uint8_t(ReadIntegerLiteral(parser, 0, 255));
    field.CompressionGiven = true;
  }
}

// --- Index clauses -----------------------------------------------------------------------

// "(" column [ASC | ASCENDING | DESC | DESCENDING], ... ")"; the TEXT INDEX may list none.
void ParseIndexColumns(TQueryStatement& statement, TCreateIndex& index, bool allowEmpty) {
  TExpressionParser& parser = *statement.Parser;
  parser.ExpectToken('(');
  // An empty list is accepted only directly after the opening parenthesis. After a comma a column
  // name is required, for the text index as well.
  if (allowEmpty && parser.AcceptToken(')')) return;
  do {
    parser.MarkTextStart();
    TExpTreePtr node = ParseColumnName(statement);
    auto column = std::make_unique<TCreateIndexField>(index.Query);
    // The name is read from the node here because the node is moved into the column record two
    // statements further on.
    column->ColumnName = ShortText(node->ColumnName);
    // The text is taken before the direction is read, so "b desc" has the item text "b".
    column->ItemText = ShortText(parser.GetMarkedText());
    column->Expression = std::move(node);
    // Ascending is what a column gets without a word, so ASC and ASCENDING are consumed and change
    // nothing.
    if (AcceptKeyword(parser, "DESC") || AcceptKeyword(parser, "DESCENDING"))
      column->Descending = true;
    else if (!AcceptKeyword(parser, "ASC"))
      AcceptKeyword(parser, "ASCENDING");
    index.Fields.push_back(std::move(column));
  } while (parser.AcceptToken(','));
  parser.ExpectToken(')');
}

// COMPRESS FULL | DUPBYTE | TRAILBYTE | NONE.
void ParseIndexCompression(TExpressionParser& parser, TCreateIndex& index) {
  // Without the clause the record keeps the compression it was created with.
  if (!AcceptKeyword(parser, "COMPRESS")) return;
  if (AcceptKeyword(parser, "FULL"))
    index.Compression = INDEXCOMP_FULL;
  else if (AcceptKeyword(parser, "DUPBYTE"))
    index.Compression = INDEXCOMP_DUPBYTE;
  else if (AcceptKeyword(parser, "TRAILBYTE"))
    index.Compression = INDEXCOMP_TRAILBYTE;
  else if (AcceptKeyword(parser, "NONE"))
    index.Compression = INDEXCOMP_NONE;
  else
    parser.RaiseExpected("FULL, DUPBYTE, TRAILBYTE, or NONE");
}

// ALTER TABLE uses the same test after ADD or REDEFINE to choose between a key action and a column
// action, so a word added here can no longer start a column name there.
bool StartsIndexClause(const TExpressionParser& parser) {
  return parser.IsKeyword("CONSTRAINT") || parser.IsKeyword("PRIMARY") ||
         parser.IsKeyword("UNIQUE") || parser.IsKeyword("NOCASE");
}

// [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY "(" columns ")" [COMPRESS ...], positioned at
// its first word. The constraint name is not kept.
std::unique_ptr<TCreateIndex> ParseIndexClause(TDataQuery& query) {
  TExpressionParser& parser = *query.Statement->Parser;
  auto index = std::make_unique<TCreateIndex>(&query);
  index->Line = parser.TokenLine();
  index->Column = parser.TokenColumn();
  // Any one token is skipped as the name, whatever its type.
  if (AcceptKeyword(parser, "CONSTRAINT")) parser.NextToken();
  // UNIQUE has to stand before NOCASE; the other way round, UNIQUE is met where PRIMARY is
  // required. Neither word replaces PRIMARY KEY, so "unique (a)" is an error.
  if (AcceptKeyword(parser, "UNIQUE")) index->Unique = true;
  if (AcceptKeyword(parser, "NOCASE")) index->NoCase = true;
  ReadKeyword(parser, "PRIMARY");
  ReadKeyword(parser, "KEY");
  ParseIndexColumns(*query.Statement, *index, false);
  ParseIndexCompression(parser, *index);
  return index;
}

// --- Table options -----------------------------------------------------------------------

// The text of a STOP WORDS, SPACE CHARS or INCLUDE CHARS value: string constants (quoted strings
// and #nnn characters) joined by "+" or "||", cut to 255 characters.
void FoldConstantText(TExpressionVerifier& verifier, const TExpToken& node, std::string& text) {
  if (node.Kind == EXP_BINARY && node.Operator == OP_ADD && node.Left && node.Right) {
    // The left side goes first so that the pieces keep their written order: 'and' + ' the' folds
    // to "and the".
    FoldConstantText(verifier, *node.Left, text);
    FoldConstantText(verifier, *node.Right, text);
    return;
  }
  // Each leaf must be a text constant of its own, so a column name among the pieces is reported at
  // its own position.
  verifier.CheckConstantValue(node);
  verifier.CheckTextType(node, false);
  // A null or empty constant adds nothing and is not an error.
  if (node.IsNull || node.ValueData() == nullptr || node.ValueSize <= 0) return;
  const char* chars = reinterpret_cast<const char*>(node.ValueData());
  // Copying stops at the first zero byte or after ValueSize bytes, whichever comes first, so a
  // terminator counted in the size does not get into the text.
  text.append(chars, strnlen(chars, size_t(node.ValueSize)));
  if (text.size() > MAX_SHORT_TEXT) text.resize(MAX_SHORT_TEXT);
}

std::string ParseTextSetting(TQueryStatement& statement) {
  TExpTreePtr value = statement.Parser->ParseSimpleExpression(0);
  TExpressionVerifier& verifier = *statement.Verifier;
  // The value stands alone: nothing of a statement's tables takes part in it.
  TColumnResolver* const resolver = verifier.ColumnResolver();
  verifier.SetColumnResolver(nullptr);
  try {
    verifier.Verify(*value, false, true);
  } catch (...) {
    // Verify can throw, and the statement's resolver has to be back in place on that path too;
    // otherwise later column names would be verified without it.
    verifier.SetColumnResolver(resolver);
    throw;
  }
  verifier.SetColumnResolver(resolver);
  std::string text;
  FoldConstantText(verifier, *value, text);
  return text;
}

// TEXT INDEX, DESCRIPTION, INDEX PAGE SIZE and BLOB BLOCK SIZE: the options before LOCALE.
void ParseLeadingTableOptions(TDataQuery& query) {
  TExpressionParser& parser = *query.Statement->Parser;
  // STOP WORDS, SPACE CHARS and INCLUDE CHARS are looked for only inside this branch and in this
  // order. Without TEXT INDEX they stay unread and the caller's check for the end of the clause
  // list rejects them.
  if (parser.IsKeyword("TEXT")) {
    auto index = std::make_unique<TCreateIndex>(&query);
    index->Line = parser.TokenLine();
    index->Column = parser.TokenColumn();
    parser.NextToken();
    ReadKeyword(parser, "INDEX");
    ParseIndexColumns(*query.Statement, *index, true);
    query.TextIndex = std::move(index);
    if (AcceptKeyword(parser, "STOP")) {
      ReadKeyword(parser, "WORDS");
      // The folded text is split at blanks, so one constant can hold several words: "and the"
      // becomes two entries.
      SplitTextToList(ParseTextSetting(*query.Statement), " ", query.TextStopWords);
      query.StopWordsGiven = true;
    }
    if (AcceptKeyword(parser, "SPACE")) {
      ReadKeyword(parser, "CHARS");
      query.TextSpaceChars = StringToCharSet(ParseTextSetting(*query.Statement));
      query.SpaceCharsGiven = true;
    }
    if (AcceptKeyword(parser, "INCLUDE")) {
      ReadKeyword(parser, "CHARS");
      query.TextIncludeChars = StringToCharSet(ParseTextSetting(*query.Statement));
      query.IncludeCharsGiven = true;
    }
  }
  if (AcceptKeyword(parser, "DESCRIPTION")) {
    query.Description = ShortText(parser.TokenValue());
    query.DescriptionGiven = true;
    parser.NextToken();
  }
  // This INDEX can only begin INDEX PAGE SIZE, because a TEXT INDEX clause has consumed its own
  // INDEX above.
  if (AcceptKeyword(parser, "INDEX")) {
    ReadKeyword(parser, "PAGE");
    ReadKeyword(parser, "SIZE");
    query.IndexPageSize = uint32_t(ReadIntegerLiteral(parser, 0));
    query.IndexPageSizeGiven = true;
  }
  if (AcceptKeyword(parser, "BLOB")) {
    ReadKeyword(parser, "BLOCK");
    ReadKeyword(parser, "SIZE");
    query.BlobBlockSize = uint32_t(ReadIntegerLiteral(parser, 0));
    query.BlobBlockSizeGiven = true;
  }
}

// USER MAJOR|MINOR VERSION (up to twice), LAST AUTOINC and, for ALTER TABLE, NOBACKUP: the
// options after ENCRYPTED WITH.
void ParseTrailingTableOptions(TDataQuery& query, bool alter) {
  TExpressionParser& parser = *query.Statement->Parser;
  // Two rounds allow MAJOR and MINOR in either order. The same one written twice is accepted and
  // the later value stays; a third USER is left for the caller to reject.
  for (int clause = 0; clause < 2 && AcceptKeyword(parser, "USER"); ++clause) {
    if (AcceptKeyword(parser, "MAJOR")) {
      ReadKeyword(parser, "VERSION");
      query.UserMajorVersion = int16_t(ReadIntegerLiteral(parser, 0, 65535));
      query.UserMajorVersionGiven = true;
    } else if (AcceptKeyword(parser, "MINOR")) {
      ReadKeyword(parser, "VERSION");
      query.UserMinorVersion = uint16_t(ReadIntegerLiteral(parser, 0, 65535));
      query.UserMinorVersionGiven = true;
    } else {
      parser.RaiseExpected("MAJOR or MINOR");
    }
  }
  if (AcceptKeyword(parser, "LAST")) {
    ReadKeyword(parser, "AUTOINC");
    query.LastAutoInc = ReadIntegerLiteral(parser);
    // LAST AUTOINC sets no Given flag of its own; it asks for the restructure directly, so an
    // ALTER TABLE with nothing but this option still rebuilds the table.
    query.RestructureNeeded = true;
  }
  // For CREATE TABLE the word stays unread, and the closing parenthesis expected next turns it
  // into an error.
  if (alter && AcceptKeyword(parser, "NOBACKUP")) query.NoBackup = true;
}

// --- ALTER TABLE actions -----------------------------------------------------------------

// Words after REDEFINE's column (and type) that do not start a new column name.
bool EndsRedefineNames(const TExpressionParser& parser) {
  // The new name of a REDEFINE is optional, so the next token decides: "redefine a code" renames,
  // "redefine amt at 7" does not. A word that may follow the column has to be in this list, or it
  // would be read as the new name.
  static constexpr const char* kWords[] = {
      "AT",      "DESCRIPTION", "NOT",      "NULLABLE", "DEFAULT", "MIN",     "MINIMUM", "MAX",
      "MAXIMUM", "CHARCASE",    "COMPRESS", "TEXT",     "STOP",    "SPACE",   "INCLUDE", "INDEX",
      "BLOB",    "LOCALE",      "ENCRYPTED", "USER",    "LAST",    "NOBACKUP"};
  if (parser.IsTokenType(TK_END) || parser.IsTokenType(';') || parser.IsTokenType(','))
    return true;
  for (const char* word : kWords)
    if (parser.IsKeyword(word)) return true;
  return false;
}

void ParseAlterColumn(TDataQuery& query, bool add) {
  TQueryStatement& statement = *query.Statement;
  TExpressionParser& parser = *statement.Parser;
  AcceptKeyword(parser, "COLUMN");
  auto field = std::make_unique<TCreateField>(&query);
  field->AddColumn = add;
  field->RedefineColumn = !add;
  // ADD takes IF NOT EXISTS and REDEFINE takes IF EXISTS; the opposite form fails at the first
  // word that does not fit.
  if (AcceptKeyword(parser, "IF")) {
    if (add) {
      ReadKeyword(parser, "NOT");
      field->IfNotExistsFlag = true;
    } else {
      field->IfExistsFlag = true;
    }
    ReadKeyword(parser, "EXISTS");
  }
  parser.MarkTextStart();
  field->NameNode = ParseColumnName(statement);
  field->ColumnName = ShortText(field->NameNode->ColumnName);
  // ADD must have a type here, while REDEFINE may leave it out to keep the existing one.
  ParseColumnType(statement, *field->NameNode, *field, add);
  if (!add && !EndsRedefineNames(parser)) {
    field->NewNameNode = ParseColumnName(statement);
    field->NewColumnName = ShortText(field->NewNameNode->ColumnName);
    // The type may follow either name. When both have one, the second overwrites the first, since
    // both calls write to the same field.
    ParseColumnType(statement, *field->NewNameNode, *field, false);
  }
  // The marked text covers the names and types but not AT or the attributes, which are read after
  // it.
  field->ItemText = ShortText(parser.GetMarkedText());
  if (!parser.IsTokenType(',')) {
    // AT has to come before the attributes; once an attribute has been read, AT is no longer
    // recognised.
    if (AcceptKeyword(parser, "AT"))
      field->Position = uint16_t(ReadIntegerLiteral(parser, 0, 65535));
    ParseColumnAttributes(query, parser, *field);
  }
  query.CreateFields.push_back(std::move(field));
}

void ParseAlterDrop(TDataQuery& query) {
  TQueryStatement& statement = *query.Statement;
  TExpressionParser& parser = *statement.Parser;
  // UNIQUE and NOCASE are not accepted for a drop. A constraint name may be written but is
  // skipped, so the record says only that the primary key goes.
  if (parser.IsKeyword("CONSTRAINT") || parser.IsKeyword("PRIMARY")) {
    auto index = std::make_unique<TCreateIndex>(&query);
    index->Line = parser.TokenLine();
    index->Column = parser.TokenColumn();
    if (AcceptKeyword(parser, "CONSTRAINT")) parser.NextToken();
    ReadKeyword(parser, "PRIMARY");
    ReadKeyword(parser, "KEY");
    index->DropIndex = true;
    query.CreateIndexes.push_back(std::move(index));
    return;
  }
  AcceptKeyword(parser, "COLUMN");
  auto field = std::make_unique<TCreateField>(&query);
  field->DropColumn = true;
  if (AcceptKeyword(parser, "IF")) {
    ReadKeyword(parser, "EXISTS");
    field->IfExistsFlag = true;
  }
  parser.MarkTextStart();
  field->NameNode = ParseColumnName(statement);
  field->ColumnName = ShortText(field->NameNode->ColumnName);
  // A type written after the dropped column means nothing.
  parser.ParseDataType(*field->NameNode, 0, true);
  field->ItemText = ShortText(parser.GetMarkedText());
  query.CreateFields.push_back(std::move(field));
}

}  // namespace

// Reads the whole statement in one fixed order: columns, at most one key clause, leading options,
// locale, encryption, trailing options. All of these stand inside the parentheses, and apart from
// the comma between columns no separator is required. A part out of order therefore ends at the
// check for the closing parenthesis.
void TDataQuery::ParseCreateTable() {
  TExpressionParser& parser = *Statement->Parser;
  if (AcceptKeyword(parser, "IF")) {
    ReadKeyword(parser, "NOT");
    ReadKeyword(parser, "EXISTS");
    IfNotExists = true;
  }
  TargetTableName = ParseTableName();
  parser.ExpectToken('(');

  // Column definitions, up to ")" or a word that starts the index clause or a table option.
  auto endsColumns = [&] {
    static constexpr const char* kWords[] = {"CONSTRAINT", "PRIMARY", "UNIQUE",    "NOCASE",
                                             "TEXT",       "DESCRIPTION", "BLOB",  "LOCALE",
                                             "ENCRYPTED",  "USER"};
    if (parser.IsTokenType(')')) return true;
    for (const char* word : kWords)
      if (parser.IsKeyword(word)) return true;
    return false;
  };
  // The stop words are tested before each column because a comma may lead to a key clause: in "(a
  // integer, primary key (a))" the loop ends at PRIMARY.
  while (!endsColumns()) {
    auto field = std::make_unique<TCreateField>(this);
    parser.MarkTextStart();
    field->NameNode = ParseColumnName(*Statement);
    field->ColumnName = ShortText(field->NameNode->ColumnName);
    ParseColumnType(*Statement, *field->NameNode, *field, true);
    field->ItemText = ShortText(parser.GetMarkedText());
    ParseColumnAttributes(*this, parser, *field);
    CreateFields.push_back(std::move(field));
    // Without a comma the columns are over, which allows "(a integer text index (a))". Anything
    // that fits no later clause, as b in "(a integer b integer)", is reported at the closing
    // parenthesis check.
    if (!parser.AcceptToken(',')) break;
  }

  // This clause is appended after those the column attributes have added, so it is the first index
  // only when no column declared one.
  if (StartsIndexClause(parser)) CreateIndexes.push_back(ParseIndexClause(*this));
  ParseLeadingTableOptions(*this);
  if (parser.IsKeyword("LOCALE")) ParseLocale();
  if (parser.IsKeyword("ENCRYPTED")) ParseEncryption();
  ParseTrailingTableOptions(*this, false);
  parser.ExpectToken(')');
  ParseEndOfStatement();
}

void TDataQuery::ParseAlterTable() {
  TExpressionParser& parser = *Statement->Parser;
  if (AcceptKeyword(parser, "IF")) {
    ReadKeyword(parser, "EXISTS");
    IfExists = true;
  }
  TargetTableName = ParseTableName();

  // A comma has to be followed by another action word. After "add y integer, foo" the loop stops
  // at foo, no option matches it, and the end-of-statement check reports it.
  while (parser.IsKeyword("ADD") || parser.IsKeyword("REDEFINE") || parser.IsKeyword("DROP")) {
    if (AcceptKeyword(parser, "DROP")) {
      ParseAlterDrop(*this);
    } else {
      // The choice is saved before the word is consumed, because both kinds of action need it
      // afterwards.
      const bool add = parser.IsKeyword("ADD");
      parser.NextToken();
      if (StartsIndexClause(parser)) {
        std::unique_ptr<TCreateIndex> index = ParseIndexClause(*this);
        index->AddIndex = add;
        index->RedefineIndex = !add;
        CreateIndexes.push_back(std::move(index));
      } else {
        ParseAlterColumn(*this, add);
      }
    }
    if (!parser.AcceptToken(',')) break;
  }

  ParseLeadingTableOptions(*this);
  if (parser.IsKeyword("LOCALE")) ParseLocale();
  if (parser.IsKeyword("ENCRYPTED")) ParseEncryption();
  ParseTrailingTableOptions(*this, true);
  ParseEndOfStatement();
}

void TDataQuery::ParseCreateIndex() {
  TExpressionParser& parser = *Statement->Parser;
  // CREATE UNIQUE and CREATE NOCASE were read by the dispatch; INDEX follows them.
  if (AcceptKeyword(parser, "UNIQUE")) IndexUnique = true;
  if (AcceptKeyword(parser, "NOCASE")) IndexNoCase = true;
  // After a plain CREATE INDEX the word INDEX is already consumed. It is still to come only when
  // UNIQUE or NOCASE stood before it, whether the dispatch or the two lines above read them.
  if (IndexUnique || IndexNoCase) ReadKeyword(parser, "INDEX");
  if (AcceptKeyword(parser, "IF")) {
    ReadKeyword(parser, "NOT");
    ReadKeyword(parser, "EXISTS");
    IfNotExists = true;
  }
  auto index = std::make_unique<TCreateIndex>(this);
  // The recorded position is that of the index name, since the words before it have been consumed.
  index->Line = parser.TokenLine();
  index->Column = parser.TokenColumn();
  index->IndexName = ShortText(ReadNameValue(parser, "index name"));
  index->Unique = IndexUnique;
  index->NoCase = IndexNoCase;
  ReadKeyword(parser, "ON");
  TargetTableName = ParseTableName();
  ParseIndexColumns(*Statement, *index, false);
  ParseIndexCompression(parser, *index);
  CreateIndexes.push_back(std::move(index));
  ParseEndOfStatement();
}

}  // namespace tb
