// CREATE TABLE, ALTER TABLE and CREATE INDEX executed on real tables: what each clause leaves in
// the table's definitions, the IF [NOT] EXISTS forms doing nothing twice, field numbers kept or
// newly given, and the records surviving an ALTER.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/sql/altertable.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

// Fixture that reads a table's structure back as text, so that a test can compare it with expected
// lines. Each helper opens a cursor of its own and closes it before returning: the statements
// under test need the table exclusively, and a cursor left open would make the next one refuse.
class SqlDdlExec : public sqlexectest::TSqlTest {
protected:
  // "name:type:size:scale:number" per field, in position order.
  TLines Fields(const std::string& table, TDataDirectory* db = nullptr) {
    TDataCursor cursor(db != nullptr ? *db : Db());
    cursor.SetTableName(table);
    cursor.Open();
    TLines lines;
    for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p) {
      const TFieldDefinition& f = *cursor.GetTableFieldDefByPosition(p);
      // For example, amt as decimal(12,2) reads "amt:8:0:2:3": the scale 2 shows, the size is 0
      // and the precision 12 does not appear.
      lines.push_back(std::string(f.Name.Get()) + ":" + std::to_string(f.DataType) + ":" +
                      std::to_string(f.Size) + ":" + std::to_string(f.Scale) + ":" +
                      std::to_string(f.FieldNo));
    }
    cursor.Close();
    return lines;
  }
  // Per slot 0..count (and "T" for the text index): "name u|n c|- fields" with field numbers,
  // a trailing "d" on a descending one.
  TLines Indexes(const std::string& table) {
    TDataCursor cursor(Db());
    cursor.SetTableName(table);
    cursor.Open();
    TLines lines;
    const auto describe = [&](const TIndexDefinition& d) {
      // The primary index in these tests has no name, so its line starts with a blank: " u- 2d" is
      // a nameless, unique, case-sensitive index on field 2, descending.
      std::string text = std::string(d.Name.Get()) + " " + (d.Unique ? "u" : "n") +
                         (d.CaseInsensitive ? "c" : "-");
      for (int32_t e = 0; e < d.FieldCount; ++e)
        text +=
            " " + std::to_string(int16_t(d.FieldNumbers[e])) + (d.DescendingFields[e] ? "d" : "");
      return text;
    };
    // Slot 0 is the primary index and the count covers secondary ones only, hence the inclusive
    // bound: two secondary indexes give slots 0, 1 and 2.
    for (int32_t slot = 0; slot <= cursor.GetIndexCount(); ++slot)
      lines.push_back(describe(cursor.GetIndexDef(slot)));
    // The text index sits in a slot outside that range. Its line is added even when no text index
    // was declared, and then lists no fields.
    lines.push_back("T " + describe(cursor.GetIndexDef(TEXT_INDEX_SLOT)));
    cursor.Close();
    return lines;
  }
  TLines TableRows(const std::string& name) {
    TDataCursor cursor(Db());
    cursor.SetTableName(name);
    cursor.Open();
    TLines rows = sqlexectest::CursorRows(cursor);
    cursor.Close();
    return rows;
  }
};

TEST_F(SqlDdlExec, CreateTableClauses) {
  struct TCase {
    const char* Sql;
    TLines Fields;
    TLines Indexes;
  } cases[] = {
      {"create table t1 (a integer, b char(10), primary key (a) description 'T' "
       "index page size 8192)",
       {"a:6:0:0:1", "b:1:10:0:2"},
       {" u- 1", "T Sys Text n-"}},
      {"create table t3 (a varchar(20) description 'the a' not null default 'x', "
       "n decimal(12,2), unique nocase primary key (a desc, n) text index (a))",
       {"a:1:20:0:1", "n:8:0:2:2"},
       {" uc 1d 2", "T Sys Text n- 1"}},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(Error(c.Sql), "") << c.Sql;
    // "create table " is 13 characters long, so this takes the name only while each statement
    // starts exactly so and names its table with two characters.
    const std::string name = std::string(c.Sql).substr(13, 2);
    EXPECT_EQ(Fields(name), c.Fields) << c.Sql;
    EXPECT_EQ(Indexes(name), c.Indexes) << c.Sql;
  }
  // Relies on t1 still being there from the first case. Only the error number is compared, not the
  // text after it.
  EXPECT_EQ(Error("create table t1 (z integer)").substr(0, 5), "13060");
  // The column's UNIQUE comes first and takes the primary slot; the nameless PRIMARY KEY then
  // lands in a secondary slot, where a name is required.
  EXPECT_EQ(Error("create table t2 (a integer unique, b integer primary key)"), "10022 ");
  // The definitions outlast the failed execution and are read before the next Error call runs
  // another statement. The count is 1 although two slots are filled, because it leaves out the
  // primary slot.
  const TDataQuery& prepared = *Statement().Query;
  EXPECT_EQ(std::string(prepared.NewIndexDefs[0].Name.Get()), "a");
  EXPECT_EQ(prepared.NewIndexDefs[1].FieldNumbers[0], 2);
  EXPECT_EQ(prepared.NewIndexDefCount, 1);
  // The existing table ends the statement before its definition is used, so z must not show up in
  // the fields.
  EXPECT_EQ(Error("create table if not exists t1 (z integer)"), "");
  EXPECT_EQ(Fields("t1"), Lines({"a:6:0:0:1", "b:1:10:0:2"}));
}

TEST_F(SqlDdlExec, CreateTableInTheMemoryDatabase) {
  ASSERT_EQ(Error("create table \"\\memory\\x\" (tablename char(12))"), "");
  // The statement releases the database it opened for its target, so the test opens the memory
  // database itself to find the table.
  TDataDirectory* memory = Session().OpenDatabase("Memory", "", false, false, false);
  EXPECT_EQ(Fields("x", memory), Lines({"tablename:1:12:0:1"}));
  Session().CloseDatabase(memory);
}

// Starts each test with a table t of four fields, a primary key on id and two records.
class SqlAlterExec : public SqlDdlExec {
protected:
  void SetUp() override {
    ASSERT_EQ(Error("create table t (id integer, x integer, amt float, y char(5), "
                    "primary key (id))"),
              "");
    AppendRows("t", {"1|10|1.5|a", "2|20|2.5|b"});
  }
};

TEST_F(SqlAlterExec, ColumnActions) {
  struct TCase {
    const char* Sql;
    const char* Error;
    TLines Fields;
  } cases[] = {
      {"alter table t add if not exists x integer default 0",
       "",
       {"id:6:0:0:1", "x:6:0:0:2", "amt:7:0:0:3", "y:1:5:0:4"}},
      {"alter table t add x integer default 0",
       "11949 Duplicate x column not allowed in ALTER TABLE SQL statement",
       {"id:6:0:0:1", "x:6:0:0:2", "amt:7:0:0:3", "y:1:5:0:4"}},
      // After a restructure the fields are numbered by position.
      {"alter table t redefine amt decimal(12,2) default 0.00",
       "",
       {"id:6:0:0:1", "x:6:0:0:2", "amt:8:0:2:3", "y:1:5:0:4"}},
      {"alter table t add z char(5) at 1",
       "",
       {"z:1:5:0:1", "id:6:0:0:2", "x:6:0:0:3", "amt:8:0:2:4", "y:1:5:0:5"}},
      {"alter table t add w char(2) at 99, drop z,",
       "",
       {"id:6:0:0:1", "x:6:0:0:2", "amt:8:0:2:3", "y:1:5:0:4", "w:1:2:0:5"}},
      {"alter table t drop y, add y integer",
       "",
       {"id:6:0:0:1", "x:6:0:0:2", "amt:8:0:2:3", "w:1:2:0:4", "y:6:0:0:5"}},
      {"alter table if exists nosuch add q integer",
       "",
       {"id:6:0:0:1", "x:6:0:0:2", "amt:8:0:2:3", "w:1:2:0:4", "y:6:0:0:5"}},
  };
  // The cases build on each other, so their order matters: each one alters the table the previous
  // one left. Position 1 pushes id from 1 to 2, while position 99 is past the end and simply puts
  // w last, at 5 once z is gone.
  for (const TCase& c : cases) {
    EXPECT_EQ(Error(c.Sql), c.Error) << c.Sql;
    EXPECT_EQ(Fields("t"), c.Fields) << c.Sql;
  }
  // The records came through every restructure; the re-added y is empty.
  EXPECT_EQ(TableRows("t"), Lines({"1|10|1.5|NULL|NULL", "2|20|2.5|NULL|NULL"}));
}

TEST_F(SqlAlterExec, LastAutoIncAndDescriptionRewriteTheHeaderOnly) {
  EXPECT_EQ(Error("alter table t description 'items' last autoinc 100"), "");
  TDataCursor cursor(Db());
  cursor.SetTableName("t");
  cursor.Open();
  EXPECT_EQ(cursor.GetLastAutoInc(), 100);
  EXPECT_EQ(cursor.GetDescription(), "items");
  cursor.Close();
  // The statement does not ask to go without a backup, so a restructure would have left this file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/t.dbk"));  // no restructure
}

// Both columns exist, so no action remains and the statement ends before altering anything.
// Comparing bytes would also reveal a rewritten header.
TEST_F(SqlAlterExec, NothingToDoLeavesTheFilesAlone) {
  const std::vector<uint8_t> before = coretest::ReadBytes(Dir() + "/t.dat");
  EXPECT_EQ(Error("alter table t add if not exists x integer, add if not exists id integer"), "");
  EXPECT_EQ(coretest::ReadBytes(Dir() + "/t.dat"), before);
}

TEST_F(SqlAlterExec, IndexActionsAndCreateIndex) {
  EXPECT_EQ(Error("alter table t add primary key (x)"),
            "11949 Cannot REDEFINE an existing primary index using the ADD keyword in ALTER "
            "TABLE SQL statement");
  // Dropping and adding in one statement gets past the refusal above; x is field 2, hence "2d".
  EXPECT_EQ(Error("alter table t drop primary key, add primary key (x desc)"), "");
  EXPECT_EQ(Indexes("t"), Lines({" u- 2d", "T Sys Text n-"}));
  // The second run finds byamt and returns before the table is opened exclusively.
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(Error("create index if not exists byamt on t (amt)"), "") << run;
  EXPECT_EQ(Error("create unique nocase index i on t (y desc)"), "");
  EXPECT_EQ(Indexes("t"), Lines({" u- 2d", "byamt n- 3", "i uc 4d", "T Sys Text n-"}));
  EXPECT_EQ(Error("create index byamt on t (amt)").substr(0, 5), "10027");
}

TEST_F(SqlAlterExec, DataLostCallbackOfTheStatement) {
  // Declared before the statement so that it outlives the callback, which holds a reference to it.
  struct TAnswers {
    std::vector<int32_t> Causes;
  } answers;
  TQueryStatement statement(&StatementDb());
  // With a resolver set, Prepare can take the definitions from t, and execution does not prepare
  // the statement again.
  statement.SetTableResolver(&StatementDb());
  // Here the continue flag comes before the stop flag, while the cursor's own callback has them
  // the other way round; AttachCallbacks swaps them. Mixing them up would go unnoticed here, since
  // both answers are false.
  statement.DataLostCallback = [&answers](int32_t cause, const std::string&, bool& continueOn,
                                          bool& stopAsking) {
    answers.Causes.push_back(cause);
    continueOn = false;
    stopAsking = false;
  };
  statement.Prepare("alter table t drop y");
  statement.Execute();
  // One call for the one dropped column; the refusal ends the ALTER without an exception and
  // leaves y in place.
  EXPECT_EQ(answers.Causes, std::vector<int32_t>{dlFieldDeletion});
  EXPECT_EQ(Fields("t"), Lines({"id:6:0:0:1", "x:6:0:0:2", "amt:7:0:0:3", "y:1:5:0:4"}));
}

}  // namespace
}  // namespace tb
