/*
 * Prepares CREATE TABLE, ALTER TABLE and CREATE INDEX statements against a fake database and
 * compares the resulting definitions, options or errors with expected values. Valid statements go
 * through Prepared; the tests then read the parsed clauses in CreateFields and CreateIndexes and
 * the definitions built from them in NewFieldDefs and NewIndexDefs. Malformed statements go
 * through PrepareError, whose whole text is matched in the tables of cases, position included. The
 * ALTER TABLE and CREATE INDEX tests first fill a TDefinitionDatabase through AddDefinitionTables,
 * because their results depend on the columns, indexes and settings a table already has.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

// One malformed statement and its expected error. Error leaves out the "ERR " that PrepareError
// puts in front; CheckErrors adds it.
struct TErrorCase {
  const char* Text;
  std::string Error;  // "code|message|line|column"
};

std::string E(const std::string& message, int line, int column) {
  return "11949|" + message + "|" + IntToStr(line) + "|" + IntToStr(column);
}

// A database whose tables also carry index definitions and table settings.
class TDefinitionDatabase : public TFakeDatabase {
public:
  std::map<std::string, TSourceTableInfo> Settings;  // key: upper-case name

  // The base class supplies the columns given to AddTable; a matching Settings entry supplies
  // everything else. A table without an entry keeps the base description.
  void DescribeTable(const TSourceTable& table, TSourceTableInfo& info) override {
    TFakeDatabase::DescribeTable(table, info);
    auto found = Settings.find(UpperCase(table.TableName));
    if (found == Settings.end()) return;
    // The assignment below overwrites the whole record, so the columns are set aside first and put
    // back after it. Fields stored in a Settings entry are therefore ignored.
    std::vector<TFieldDefinition> fields = std::move(info.Fields);
    info = found->second;
    info.Fields = std::move(fields);
  }
};

// Runs through the whole table even after a mismatch, and prints the statement that failed.
// withTables has to be true when the expected error depends on existing columns or indexes.
void CheckErrors(TFakeDatabase& db, const TErrorCase* cases, size_t count, bool withTables) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(PrepareError(db, cases[i].Text, withTables), "ERR " + cases[i].Error)
        << cases[i].Text;
}

// Writes the columns in their new order with their field numbers. Order and number are separate:
// "z:4,a:1" means that z stands first but carries number 4.
std::string FieldList(const TDataQuery& query) {
  std::string list;
  for (const TFieldDefinition& field : query.NewFieldDefs)
    list += (list.empty() ? "" : ",") + field.Name.Get() + ":" + IntToStr(field.FieldNo);
  return list;
}

// Writes the field numbers of an index in key order, with "d" after a descending one: "2d,1" is
// field 2 descending, then field 1.
std::string IndexFields(const TIndexDefinition& index) {
  std::string list;
  for (int i = 0; i < index.FieldCount; ++i)
    list += (i ? "," : "") + IntToStr(index.FieldNumbers[i]) +
            (index.DescendingFields[i] ? "d" : "");
  return list;
}

TEST(CreateTableGrammar, ColumnsIndexesAndOptionsBecomeDefinitions) {
  TFakeDatabase db;
  {
    auto s = Prepared(db, "create table \"\\memory\\x\" (tablename char(12))");
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(s->StatementKind, TStatementKind::CreateTable);
    // The table name is the last part of the quoted path.
    EXPECT_EQ(s->TableName, "x");
    ASSERT_EQ(q.NewFieldDefs.size(), 1u);
    const TFieldDefinition& f = q.NewFieldDefs[0];
    EXPECT_EQ(f.Name.Get(), "tablename");
    EXPECT_EQ(f.DataType, FLD_STRING);
    EXPECT_EQ(f.SubType, FLDSUB_FIXED);
    EXPECT_EQ(f.Size, 12);
    EXPECT_EQ(f.FieldNo, 1);
    // Without a key clause, slot zero still gets a unique index on the single field number 65535,
    // the number the CREATE INDEX test below gets for recordid.
    EXPECT_EQ(IndexFields(q.NewIndexDefs[0]), "65535");
    EXPECT_EQ(q.NewIndexDefs[0].Unique, 1);
    EXPECT_EQ(q.NewIndexDefs[TEXT_INDEX_SLOT].FieldCount, 0);
    // The text slot stays unmarked without a TEXT INDEX clause; an empty clause, tested further
    // down, sets FullText to 1.
    EXPECT_EQ(q.NewIndexDefs[TEXT_INDEX_SLOT].FullText, 0);
    EXPECT_EQ(q.NewIndexDefCount, 0);
  }
  {
    // Table options stand inside the parentheses without a comma.
    auto s = Prepared(db, "create table t (a integer, b char(10), primary key (a) description 'T' index page size 8192)");
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(IndexFields(q.NewIndexDefs[0]), "1");
    EXPECT_EQ(q.Description, "T");
    EXPECT_TRUE(q.DescriptionGiven);
    EXPECT_EQ(q.IndexPageSize, 8192u);
    EXPECT_TRUE(q.IndexPageSizeGiven);
  }
  {
    // The column-level UNIQUE comes first and so takes the primary slot.
    auto s = Prepared(db, "create table t (a integer unique, b integer primary key)");
    const TDataQuery& q = *s->Query;
    // The slots follow the order of the clauses and not their kind: the UNIQUE index named "a" is
    // in slot zero, and the unnamed PRIMARY KEY on b comes after it.
    EXPECT_EQ(q.NewIndexDefs[0].Name.Get(), "a");
    EXPECT_EQ(q.NewIndexDefs[0].Unique, 1);
    EXPECT_EQ(IndexFields(q.NewIndexDefs[0]), "1");
    EXPECT_EQ(q.NewIndexDefs[1].Name.Get(), "");
    EXPECT_EQ(IndexFields(q.NewIndexDefs[1]), "2");
    // The count leaves out slot zero: two indexes give 1 here, and the table without any clause
    // gave 0.
    EXPECT_EQ(q.NewIndexDefCount, 1);
    EXPECT_EQ(q.CreateIndexes[1]->Column, 45u);  // at PRIMARY
  }
  {
    auto s = Prepared(db,
                      "create table t (a integer, b char(5), constraint pk unique nocase primary key "
                      "(b desc, a asc, recordhash descending) compress full)");
    const TIndexDefinition& p = s->Query->NewIndexDefs[0];
    EXPECT_EQ(p.Unique, 1);
    EXPECT_EQ(p.CaseInsensitive, 1);
    EXPECT_EQ(p.Compression, INDEXCOMP_FULL);
    // The index as a whole is marked descending as soon as some of its columns are; the per-column
    // flags tell which.
    EXPECT_EQ(p.Descending, 1);
    // The numbers follow the key clause and not the column list: b is field 2, a is field 1, and
    // recordhash has the number 65534 although the table declares no such column.
    EXPECT_EQ(IndexFields(p), "2d,1,65534d");
  }
}

// One statement covers the attributes and types; the entries of f follow the order of its columns,
// from f[0] for code to f[11] for lc. Adding a column in the middle shifts the checks after it.
TEST(CreateTableGrammar, ColumnAttributesAreKeptAsWritten) {
  TFakeDatabase db;
  auto s = Prepared(db,
                    "create table t (code varchar(20) description 'Code' not null default 'NONE' "
                    "min 'A' max 'Z' charcase upper, amt decimal(12,2) nullable default -1 "
                    "minimum +0.5 maximum 99.99, pic blob compress 6, g guid, w widechar(10), "
                    "bt bytes(8), vb varbytes(3), d date default current_date, f boolean default "
                    "False charcase nochange, n autoinc, i integer identity, lc char(3) charcase lower)");
  const TDataQuery& q = *s->Query;
  ASSERT_EQ(q.NewFieldDefs.size(), 12u);
  const TFieldDefinition* f = q.NewFieldDefs.data();
  EXPECT_EQ(f[0].Description.Get(), "Code");
  EXPECT_EQ(f[0].Required, 1);
  EXPECT_EQ(f[0].DefaultValue.Get(), "NONE");
  EXPECT_EQ(f[0].MinValue.Get(), "A");
  EXPECT_EQ(f[0].MaxValue.Get(), "Z");
  EXPECT_EQ(f[0].CharCase, FLDCASE_UPPER);
  EXPECT_EQ(f[0].Size, 20);
  // The item text ends with the type; description and the other attributes are not part of it.
  EXPECT_EQ(q.CreateFields[0]->ItemText, "code varchar(20)");
  EXPECT_EQ(f[1].DataType, FLD_BCD);
  EXPECT_EQ(f[1].Scale, 2);
  // A decimal keeps its scale and no length, so the size stays 0.
  EXPECT_EQ(f[1].Size, 0);
  EXPECT_EQ(f[1].Required, 0);
  // The flag tells an explicit NULLABLE from a column that says nothing, although Required is 0 in
  // both.
  EXPECT_TRUE(q.CreateFields[1]->NullabilityGiven);
  EXPECT_EQ(f[1].DefaultValue.Get(), "-1");
  EXPECT_EQ(f[1].MinValue.Get(), "+0.5");
  EXPECT_EQ(f[1].MaxValue.Get(), "99.99");
  EXPECT_EQ(f[2].DataType, FLD_BLOB);
  EXPECT_EQ(f[2].Compression, 6);
  EXPECT_EQ(f[3].SubType, FLDSUB_GUID);
  // GUID is written without a length, so its size of 38 does not come from the statement.
  EXPECT_EQ(f[3].Size, 38);
  EXPECT_EQ(f[4].SubType, FLDSUB_WIDE);
  EXPECT_EQ(f[4].Size, 10);
  EXPECT_EQ(f[5].DataType, FLD_BYTES);
  EXPECT_EQ(f[5].Size, 8);
  EXPECT_EQ(f[6].DataType, FLD_VARBYTES);
  EXPECT_EQ(f[6].Size, 3);
  // Keyword constants are stored as words in the case they were typed and are not evaluated during
  // preparation.
  EXPECT_EQ(f[7].DefaultValue.Get(), "current_date");
  EXPECT_EQ(f[8].DefaultValue.Get(), "False");
  // NOCHANGE has to leave a trace of its own, so the flag is checked here.
  EXPECT_TRUE(q.CreateFields[8]->CharCaseGiven);
  EXPECT_EQ(f[9].SubType, FLDSUB_AUTOINC);
  // IDENTITY ends in the same subtype as AUTOINC on the line before.
  EXPECT_EQ(f[10].SubType, FLDSUB_AUTOINC);
  EXPECT_EQ(f[11].CharCase, FLDCASE_LOWER);
}

// Puts the options into one statement in the order the parser needs. The two USER clauses are
// deliberately MINOR before MAJOR, the pair that may be swapped.
TEST(CreateTableGrammar, TextIndexAndTableOptionsInTheirOrder) {
  TFakeDatabase db;
  auto s = Prepared(db,
                    "create table if not exists t (a varchar(40), b memo, text index (a, b) "
                    "stop words 'and' + ' the' space chars ' ' || #9 include chars '_' description "
                    "Notes index page size 1024 blob block size 1024 locale code 0 encrypted with "
                    "'pw' user minor version 3 user major version 2 last autoinc 100)");
  const TDataQuery& q = *s->Query;
  EXPECT_TRUE(q.IfNotExists);
  const TIndexDefinition& text = q.NewIndexDefs[TEXT_INDEX_SLOT];
  // The grammar of TEXT INDEX has no place for a name or a COMPRESS clause, so this name and the
  // compression below are supplied by the preparation.
  EXPECT_EQ(text.Name.Get(), "Sys Text");
  EXPECT_EQ(text.FullText, 1);
  EXPECT_EQ(text.Compression, 3);
  EXPECT_EQ(text.Unique, 0);
  EXPECT_EQ(IndexFields(text), "1,2");
  // The blank inside ' the' is what separates the two words: the constants fold to "and the"
  // before the split.
  EXPECT_EQ(q.TextStopWords, (std::vector<std::string>{"and", "the"}));
  EXPECT_TRUE(q.StopWordsGiven);
  EXPECT_TRUE(q.TextSpaceChars.test(' ') && q.TextSpaceChars.test(9));
  // The count shows that the set holds the blank and character 9 and nothing else, so the written
  // characters replace any default set.
  EXPECT_EQ(q.TextSpaceChars.count(), 2u);
  EXPECT_TRUE(q.TextIncludeChars.test('_'));
  // The description is written without quotes here, which is accepted for a single word.
  EXPECT_EQ(q.Description, "Notes");
  EXPECT_EQ(q.IndexPageSize, 1024u);
  EXPECT_EQ(q.BlobBlockSize, 1024u);
  EXPECT_TRUE(q.BlobBlockSizeGiven);
  EXPECT_TRUE(q.LocaleGiven);
  EXPECT_TRUE(q.Encrypted);
  EXPECT_EQ(q.Password, "pw");
  EXPECT_EQ(q.UserMajorVersion, 2);
  EXPECT_EQ(q.UserMinorVersion, 3);
  EXPECT_TRUE(q.UserMajorVersionGiven && q.UserMinorVersionGiven);
  EXPECT_EQ(q.LastAutoInc, 100);
  EXPECT_TRUE(q.RestructureNeeded);

  // The text index may list no columns, and it needs no comma after the column definition. It
  // still counts as a text index although it covers no field.
  auto empty = Prepared(db, "create table t (a integer text index ())");
  EXPECT_TRUE(empty->Query->TextIndex != nullptr);
  EXPECT_EQ(empty->Query->NewIndexDefs[TEXT_INDEX_SLOT].FullText, 1);
}

TEST(CreateTableGrammar, MalformedCreateTableReportsMessageAndPosition) {
  TFakeDatabase db;
  const std::string ct = " in CREATE TABLE SQL statement";
  // Columns count from 1 and normally point at the unexpected token: in "create table t (a)" the
  // missing type is reported at the parenthesis, column 18. When the text simply ends, the
  // position is one past its last character, as column 26 for a text of 25. A bad CHAR length is
  // reported at the column name, a bad DECIMAL scale at the scale itself.
  const TErrorCase cases[] = {
      {"create table if t (a integer)", E("Expected NOT but instead found t" + ct, 1, 17)},
      {"create table if not t (a integer)", E("Expected EXISTS but instead found t" + ct, 1, 21)},
      {"create table t a integer", E("Expected ( but instead found a" + ct, 1, 16)},
      {"create table t (a)", E("Expected SQL data type but instead found )" + ct, 1, 18)},
      {"create table t (a text)", E("Expected SQL data type but instead found text" + ct, 1, 19)},
      {"create table t ('a' integer)", E("Expected column name but instead found 'a'" + ct, 1, 17)},
      {"create table t (t.a integer)", E("Invalid expression . found " + ct, 1, 18)},
      {"create table t (a char(0))",
       E("Length argument must be greater than 0 and less than or equal to 512" + ct, 1, 17)},
      {"create table t (a char)", E("Expected ( but instead found )" + ct, 1, 23)},
      {"create table t (a decimal(12,5))",
       E("Scale argument must be an integer less than or equal to 4 but greater than or equal to 0" + ct, 1, 30)},
      {"create table t (a integer", E("Missing )" + ct, 1, 26)},
      {"create table t (a integer b integer)", E("Expected ) but instead found b" + ct, 1, 27)},
      {"create table t (a integer not nul)", E("Expected NULL but instead found nul" + ct, 1, 31)},
      {"create table t (a integer primary)", E("Expected KEY but instead found )" + ct, 1, 34)},
      {"create table t (a integer default x)", E("Expected default expression but instead found x" + ct, 1, 35)},
      {"create table t (a integer min (1))", E("Expected minimum expression but instead found (" + ct, 1, 31)},
      {"create table t (a integer maximum ?)", E("Expected maximum expression but instead found ?" + ct, 1, 35)},
      {"create table t (a integer charcase mixed)", E("Expected UPPER, LOWER, or NOCHANGE but instead found mixed" + ct, 1, 36)},
      {"create table t (a blob compress high)", E("Expected Integer but instead found high" + ct, 1, 33)},
      {"create table t (a blob compress 256)", E("Expected Integer but instead found 256" + ct, 1, 33)},
      {"create table t (a integer, unique (a))", E("Expected PRIMARY but instead found (" + ct, 1, 35)},
      {"create table t (a integer, primary (a))", E("Expected KEY but instead found (" + ct, 1, 36)},
      {"create table t (a integer, primary key a)", E("Expected ( but instead found a" + ct, 1, 40)},
      {"create table t (a integer, primary key ())", E("Expected expression but instead found )" + ct, 1, 41)},
      {"create table t (a integer, primary key (a) compress some)",
       E("Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found some" + ct, 1, 53)},
      {"create table t (a integer text (a))", E("Expected INDEX but instead found (" + ct, 1, 32)},
      {"create table t (a integer text index (a) stop wrds 'x')", E("Expected WORDS but instead found wrds" + ct, 1, 47)},
      {"create table t (a integer text index (a) space 'x')", E("Expected CHARS but instead found 'x'" + ct, 1, 48)},
      {"create table t (a integer text index (a) stop words a)",
       E("Expected constant value but instead found a" + ct, 1, 53)},
      {"create table t (a integer index size 10)", E("Expected PAGE but instead found size" + ct, 1, 33)},
      {"create table t (a integer blob block size 'x')", E("Expected Integer but instead found 'x'" + ct, 1, 43)},
      {"create table t (a integer user version 1)", E("Expected MAJOR or MINOR but instead found version" + ct, 1, 32)},
      {"create table t (a integer user major 1)", E("Expected VERSION but instead found 1" + ct, 1, 38)},
      {"create table t (a integer last autoinc)", E("Expected Integer but instead found )" + ct, 1, 39)},
      {"create table t (a integer nobackup)", E("Expected ) but instead found nobackup" + ct, 1, 27)},
      {"create table t (a integer) nobackup", E("Expected end of statement but instead found nobackup" + ct, 1, 28)},
      // Preparation: index columns must name columns of the new table.
      {"create table t (a integer, primary key (z))", E("Expected column name but instead found z" + ct, 1, 41)},
      {"create table t (a integer text index (a, zz))", E("Expected column name but instead found zz" + ct, 1, 42)},
  };
  // No existing tables are needed: the two unknown index columns at the end are checked against
  // the columns of the new table.
  CheckErrors(db, cases, std::size(cases), false);
}

TEST(CreateTableGrammar, LimitsOfFieldsAndIndexesAreTheTableErrors) {
  TFakeDatabase db;
  std::string columns;
  // The names run from c0 to c1024, so no duplicate name can cause the error in place of the
  // column count.
  for (int i = 0; i < 1025; ++i) columns += (i ? ", c" : "c") + IntToStr(i) + " integer";
  // Nine characters cover "ERR 9492|", so just the code is compared and the message is free to
  // change.
  EXPECT_EQ(PrepareError(db, "create table big (" + columns + ")", false).substr(0, 9), "ERR 9492|");
  std::string indexed;
  // Each UNIQUE adds an index. The first takes slot zero, so the other 31 have to fit into the
  // slots after it, and that fails with 9487.
  for (int i = 0; i < 32; ++i) indexed += (i ? ", c" : "c") + IntToStr(i) + " integer unique";
  EXPECT_EQ(PrepareError(db, "create table big (" + indexed + ")", false).substr(0, 9), "ERR 9487|");
}

// t(a integer, x integer, amt float) with a default primary index and settings of its own;
// k(code char(10), name char(30)) with a primary index on code.
void AddDefinitionTables(TDefinitionDatabase& db) {
  db.AddTable("t", {{"a", FLD_INTEGER}, {"x", FLD_INTEGER}, {"amt", FLD_FLOAT}});
  // The key has to be upper case because DescribeTable looks the table up by its upper-case name;
  // with "t" the settings would be ignored.
  TSourceTableInfo& t = db.Settings["T"];
  t.IndexPageSize = 8192;
  t.BlobBlockSize = 2048;
  t.Description = "Old";
  t.UserMajorVersion = 4;
  t.UserMinorVersion = 7;
  t.Encrypted = true;
  t.Password = "secret";
  t.LocaleId = 0;
  // IndexCount does not include slot zero, so 1 stands for "byx" in slot 1, which indexes field 2,
  // the column x.
  t.IndexCount = 1;
  t.Indexes[1].Name.Set("byx");
  t.Indexes[1].FieldCount = 1;
  t.Indexes[1].FieldNumbers[0] = 2;
  db.AddTable("k", {{"code", FLD_STRING, 10}, {"name", FLD_STRING, 30}});
  TSourceTableInfo& k = db.Settings["K"];
  // Filling slot zero gives k a real primary index, whereas t keeps the default one. The tests for
  // ADD PRIMARY KEY depend on this difference.
  k.Indexes[0].FieldCount = 1;
  k.Indexes[0].FieldNumbers[0] = 1;
}

TEST(AlterTableGrammar, ColumnActionsBuildTheNewDefinitions) {
  TDefinitionDatabase db;
  AddDefinitionTables(db);
  // Fields is the expected result in the form of FieldList; Restructure tells whether the
  // statement changes the table at all.
  struct TCase {
    const char* Text;
    const char* Fields;
    bool Restructure;
  };
  // A column keeps its number when it moves or gets a new name, and a number is not given out
  // twice: dropping x and adding it again yields x:4, and the second q gets 5 because the first
  // used 4. Positions past the end mean the last place, so "amt at 7" leaves amt where it is and
  // needs no restructure. Actions build on each other: "redefine code at 3" finds the name given
  // by the action before it.
  const TCase cases[] = {
      {"alter table t add if not exists x integer default 0", "a:1,x:2,amt:3", false},
      {"alter table t add column y char(5) default 'N'", "a:1,x:2,amt:3,y:4", true},
      {"alter table t add z char(5) at 1", "z:4,a:1,x:2,amt:3", true},
      {"alter table t add z char(5) at 4", "a:1,x:2,amt:3,z:4", true},
      {"alter table t add z char(5) at 99", "a:1,x:2,amt:3,z:4", true},
      {"alter table t drop x, add x integer", "a:1,amt:3,x:4", true},
      {"alter table t drop column if exists nope", "a:1,x:2,amt:3", false},
      {"alter table t redefine if exists nope integer", "a:1,x:2,amt:3", false},
      {"alter table t redefine a code", "code:1,x:2,amt:3", true},
      {"alter table t redefine a code char(4), redefine code at 3", "x:2,amt:3,code:1", true},
      {"alter table t redefine amt at 7", "a:1,x:2,amt:3", false},
      {"alter table t redefine amt at 3", "a:1,x:2,amt:3", false},
      {"alter table t redefine amt at 1", "amt:3,a:1,x:2", true},
      {"alter table t add q integer, drop q, add q integer", "a:1,x:2,amt:3,q:5", true},
      {"alter table t redefine x nullable", "a:1,x:2,amt:3", true},
      {"alter table t last autoinc 5", "a:1,x:2,amt:3", true},
  };
  for (const TCase& c : cases) {
    // Each case starts again from the table as AddDefinitionTables describes it, so the cases can
    // be reordered freely.
    auto s = Prepared(db, c.Text, true);
    EXPECT_EQ(FieldList(*s->Query), c.Fields) << c.Text;
    // An action skipped by its IF clause leaves the flag false, and so does a move to the place
    // the column already has.
    EXPECT_EQ(s->Query->RestructureNeeded, c.Restructure) << c.Text;
  }
}

TEST(AlterTableGrammar, RedefineKeepsTheFieldNumberAndReplacesWhatIsWritten) {
  TDefinitionDatabase db;
  AddDefinitionTables(db);
  auto s = Prepared(db,
                    "alter table t redefine amt decimal(12,2) description 'Amount' not null "
                    "default 0.00 charcase upper compress 0",
                    true);
  const TDataQuery& q = *s->Query;
  // amt is the third column and is not moved, so it stays at index 2 with number 3 although its
  // type changes.
  const TFieldDefinition& amt = q.NewFieldDefs[2];
  EXPECT_EQ(amt.FieldNo, 3);
  EXPECT_EQ(amt.DataType, FLD_BCD);
  EXPECT_EQ(amt.Scale, 2);
  EXPECT_EQ(amt.PhysicalSize, 34);
  EXPECT_EQ(amt.DefaultValue.Get(), "0.00");
  EXPECT_EQ(amt.Description.Get(), "Amount");
  EXPECT_EQ(amt.Required, 1);
  // The parsed clause does not contain a number; the preparation fills it in, and this links the
  // old column with its new definition.
  EXPECT_EQ(q.CreateFields[0]->FieldNumber, 3);
  EXPECT_TRUE(q.RestructureNeeded);
  // Options not written are the table's own; the indexes are carried over.
  EXPECT_EQ(q.IndexPageSize, 8192u);
  EXPECT_EQ(q.BlobBlockSize, 2048u);
  EXPECT_EQ(q.Description, "Old");
  EXPECT_EQ(q.UserMajorVersion, 4);
  EXPECT_EQ(q.UserMinorVersion, 7);
  EXPECT_TRUE(q.Encrypted);
  EXPECT_EQ(q.Password, "secret");
  EXPECT_EQ(q.NewIndexDefCount, 1);
  EXPECT_EQ(q.NewIndexDefs[1].Name.Get(), "byx");
  // The default primary index of t is carried over as well, next to "byx" in slot 1.
  EXPECT_EQ(IndexFields(q.NewIndexDefs[0]), "65535");

  // An ALTER TABLE may consist of options alone. NOBACKUP has to stand last, since nothing is read
  // after it.
  auto options = Prepared(db, "alter table t description 'New' index page size 4096 nobackup", true);
  EXPECT_EQ(options->Query->Description, "New");
  EXPECT_EQ(options->Query->IndexPageSize, 4096u);
  EXPECT_TRUE(options->Query->NoBackup);
  // No column or index action is present, so here the new options alone are enough to ask for a
  // restructure.
  EXPECT_TRUE(options->Query->RestructureNeeded);
}

TEST(AlterTableGrammar, PrimaryIndexActionsWorkOnSlotZero) {
  TDefinitionDatabase db;
  AddDefinitionTables(db);
  // t has just the default primary index, which ADD may replace without a drop.
  auto add = Prepared(db, "alter table t add primary key (a, x desc) compress dupbyte", true);
  EXPECT_EQ(IndexFields(add->Query->NewIndexDefs[0]), "1,2d");
  EXPECT_EQ(add->Query->NewIndexDefs[0].Compression, INDEXCOMP_DUPBYTE);
  EXPECT_TRUE(add->Query->RestructureNeeded);

  // k already has a primary key, so ADD alone would be refused; it is accepted because the drop
  // before it takes effect first. Field 2 is name.
  auto again = Prepared(db, "alter table k drop primary key, add primary key (name)", true);
  EXPECT_EQ(IndexFields(again->Query->NewIndexDefs[0]), "2");

  // The constraint name is skipped by the parser, so "pk" need not match anything in k. After the
  // drop, slot zero goes back to the default index.
  auto dropped = Prepared(db, "alter table k drop constraint pk primary key", true);
  EXPECT_EQ(IndexFields(dropped->Query->NewIndexDefs[0]), "65535");

  // REDEFINE replaces an existing key in one step, without a drop, and also changes its case
  // setting.
  auto redefined = Prepared(db, "alter table k redefine unique nocase primary key (name, code)", true);
  EXPECT_EQ(IndexFields(redefined->Query->NewIndexDefs[0]), "2,1");
  EXPECT_EQ(redefined->Query->NewIndexDefs[0].CaseInsensitive, 1);

  // The text index has its own slot, so adding one does not need any action on the primary key of
  // k.
  auto text = Prepared(db, "alter table k text index (name)", true);
  EXPECT_EQ(IndexFields(text->Query->NewIndexDefs[TEXT_INDEX_SLOT]), "2");
  EXPECT_TRUE(text->Query->RestructureNeeded);
}

TEST(AlterTableGrammar, MalformedAlterTableReportsMessageAndPosition) {
  TDefinitionDatabase db;
  AddDefinitionTables(db);
  const std::string at = " in ALTER TABLE SQL statement";
  // The names are compared without regard to case, yet the message repeats what was typed, hence
  // both x and X. An earlier action counts: after "drop x" the name x is unknown to the REDEFINE
  // that follows. In "redefine a b c" the b is read as the new name, so the error is at c.
  const TErrorCase cases[] = {
      {"alter table t add x integer", E("Duplicate x column not allowed" + at, 1, 19)},
      {"alter table t add X integer", E("Duplicate X column not allowed" + at, 1, 19)},
      {"alter table t redefine nope integer", E("Expected column name but instead found nope" + at, 1, 24)},
      {"alter table t drop nope", E("Expected column name but instead found nope" + at, 1, 20)},
      {"alter table t drop x, redefine x integer", E("Expected column name but instead found x" + at, 1, 32)},
      {"alter table k add primary key (name)",
       E("Cannot REDEFINE an existing primary index using the ADD keyword" + at, 1, 19)},
      {"alter table t add primary key (zz)", E("Expected column name but instead found zz" + at, 1, 32)},
      {"alter table if not exists t add y integer", E("Expected EXISTS but instead found not" + at, 1, 16)},
      {"alter table t add", E("Missing expression" + at, 1, 18)},
      {"alter table t add y", E("Missing SQL data type" + at, 1, 20)},
      {"alter table t add if exists y integer", E("Expected NOT but instead found exists" + at, 1, 22)},
      {"alter table t redefine if not exists y", E("Expected EXISTS but instead found not" + at, 1, 27)},
      {"alter table t add y integer at x", E("Expected Integer but instead found x" + at, 1, 32)},
      {"alter table t add y integer, foo", E("Expected end of statement but instead found foo" + at, 1, 30)},
      {"alter table t redefine a b c", E("Expected end of statement but instead found c" + at, 1, 28)},
      {"alter table t redefine a 'b'", E("Expected column name but instead found 'b'" + at, 1, 26)},
      {"alter table t drop constraint c primary", E("Missing KEY" + at, 1, 40)},
      {"alter table t nobackup description 'x'", E("Expected end of statement but instead found description" + at, 1, 24)},
  };
  CheckErrors(db, cases, std::size(cases), true);
  // The missing table has a code of its own, and ten characters cover "ERR 11010|".
  EXPECT_EQ(PrepareError(db, "alter table nothere add y integer", true).substr(0, 10), "ERR 11010|");
  // IF EXISTS turns the missing table into no error at all, which PrepareError reports as an empty
  // text.
  EXPECT_EQ(PrepareError(db, "alter table if exists nothere add y integer", true), "");
  // Without tables the clauses are only parsed.
  auto s = Prepared(db, "alter table t add x integer", false);
  // The same statement is a duplicate-column error in the cases above; here x is not looked up,
  // and no definitions are built.
  EXPECT_TRUE(s->Query->NewFieldDefs.empty());
}

TEST(CreateIndexGrammar, IndexClauseAndTableBecomeOneDefinition) {
  TDefinitionDatabase db;
  AddDefinitionTables(db);
  {
    auto s = Prepared(db, "create index if not exists byamt on t (amt) compress trailbyte", true);
    const TDataQuery& q = *s->Query;
    EXPECT_EQ(s->StatementKind, TStatementKind::CreateIndex);
    EXPECT_TRUE(q.IfNotExists);
    EXPECT_EQ(q.TargetTableName, "t");
    EXPECT_EQ(s->TableName, "t");
    // For CREATE INDEX the one new definition is in slot zero of the list. It is not a primary
    // index there, unlike slot zero after CREATE TABLE.
    const TIndexDefinition& d = q.NewIndexDefs[0];
    EXPECT_EQ(d.Name.Get(), "byamt");
    // amt is the third column of t, so its number comes from the existing table and not from the
    // statement.
    EXPECT_EQ(IndexFields(d), "3");
    EXPECT_EQ(d.Unique, 0);
    EXPECT_EQ(d.Compression, INDEXCOMP_TRAILBYTE);
  }
  {
    auto s = Prepared(db, "create unique nocase index i on t (a desc, recordid)", true);
    const TDataQuery& q = *s->Query;
    EXPECT_TRUE(q.IndexUnique);
    EXPECT_TRUE(q.IndexNoCase);
    const TIndexDefinition& d = q.NewIndexDefs[0];
    EXPECT_EQ(d.Unique, 1);
    EXPECT_EQ(d.CaseInsensitive, 1);
    EXPECT_EQ(d.Descending, 1);
    // a is field 1 and descending; recordid is accepted although t does not list it, and gets
    // 65535.
    EXPECT_EQ(IndexFields(d), "1d,65535");
  }
  {
    // The table is not looked up here, so the path need not exist, and the parsed clause is read
    // instead of a prepared definition. The brackets allow a blank in the name and are not part of
    // it.
    auto s = Prepared(db, "create nocase index [my index] on \"c:\\data\\t\" (x)", false);
    EXPECT_FALSE(s->Query->IndexUnique);
    EXPECT_TRUE(s->Query->CreateIndexes[0]->NoCase);
    EXPECT_EQ(s->Query->CreateIndexes[0]->IndexName, "my index");
  }
}

TEST(CreateIndexGrammar, MalformedCreateIndexReportsMessageAndPosition) {
  TDefinitionDatabase db;
  AddDefinitionTables(db);
  // The end of each message repeats the first two words of the statement, so "create unique
  // nocase" still reports CREATE UNIQUE. In "create unique index on t (a)" the missing name makes
  // "on" the index name, and the error is at t, where ON was expected. A name in single quotes is
  // refused, although one in brackets is accepted above.
  const TErrorCase cases[] = {
      {"create unique index on t (a)", E("Expected ON but instead found t in CREATE UNIQUE SQL statement", 1, 24)},
      {"create nocase i on t (a)", E("Expected INDEX but instead found i in CREATE NOCASE SQL statement", 1, 15)},
      {"create unique nocase i on t (a)", E("Expected INDEX but instead found i in CREATE UNIQUE SQL statement", 1, 22)},
      {"create index 'i' on t (a)", E("Expected index name but instead found 'i' in CREATE INDEX SQL statement", 1, 14)},
      {"create index if exists i on t (a)", E("Expected NOT but instead found exists in CREATE INDEX SQL statement", 1, 17)},
      {"create index i t (a)", E("Expected ON but instead found t in CREATE INDEX SQL statement", 1, 16)},
      {"create index i on t a", E("Expected ( but instead found a in CREATE INDEX SQL statement", 1, 21)},
      {"create index i on t (a) compress", E("Missing FULL, DUPBYTE, TRAILBYTE, or NONE in CREATE INDEX SQL statement", 1, 33)},
      {"create index i on t (a) unique", E("Expected end of statement but instead found unique in CREATE INDEX SQL statement", 1, 25)},
      {"create index i on t (zz)", E("Expected column name but instead found zz in CREATE INDEX SQL statement", 1, 22)},
  };
  CheckErrors(db, cases, std::size(cases), true);
  // The index clause is valid, so the error can come only from the table that does not exist.
  EXPECT_EQ(PrepareError(db, "create index i on nothere (a)", true).substr(0, 10), "ERR 11010|");
}

}  // namespace
}  // namespace tb
