// The query component on real tables: scripts, preparation, ExecSQL and Open, summed
// RowsAffected, OnQueryError's actions, transactions of a script, parameters across SQL changes
// and from a master data source, SaveToTable and the sticky ReadOnly.
#include "engine/components/tabraquery.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/components/tabrasession.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/storage/base/engerror.h"
#include "platform/os/osnames.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::RefusalOf;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.SetDatabaseName("Work");
    db_.SetDirectory(dir_.Path());
    db_.Open();
    dsctest::CreateItemsTable(*EngineDirectoryOf(db_), "items");
    dsctest::CreateItemsTable(*EngineDirectoryOf(db_), "plain");
    Run("insert into items (Id, Name, Amount) values (1, 'one', 10);"
        "insert into items (Id, Name, Amount) values (2, 'two', 20);"
        "insert into items (Id, Name, Amount) values (3, 'three', 30);"
        "insert into plain (Id, Name) values (7, 'seven');"
        "insert into plain (Id, Name) values (8, 'eight')");
  }
  void TearDown() override {
    query_.reset();
    db_.Close();
    DefaultEngine().SetActive(false);
  }
  TTabraQuery& Q() {
    if (!query_) {
      query_ = std::make_unique<TTabraQuery>();
      query_->SetDatabaseName("Work");
    }
    return *query_;
  }
  int32_t Run(const std::string& sql) {
    TTabraQuery q;
    q.SetDatabaseName("Work");
    q.SetSQLText(sql);
    q.ExecSQL();
    return q.RowsAffected();
  }
  int32_t Count(const std::string& table) {
    TTabraQuery q;
    q.SetDatabaseName("Work");
    q.SetSQLText("select * from " + table);
    q.Open();
    return q.RecordCount();
  }
  std::string Names(const std::string& sql) {
    TTabraQuery q;
    q.SetDatabaseName("Work");
    q.SetSQLText(sql);
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += q.FieldByName("Name")->AsString() + ";";
    return out;
  }

  TTestTempDir dir_;
  TTabraDatabase db_;
  std::unique_ptr<TTabraQuery> query_;
};

TEST_F(QueryTest, AScriptOfTwoSelectsShowsTheLastAndDescribesTheFirstAgain) {
  TTabraQuery& q = Q();
  q.SetSQLText("select * from items where Id > :low;\r\nselect * from plain where Id > :low");
  ASSERT_EQ(q.ParamCount(), 1);
  q.ParamByName("low")->SetAsInteger(7);
  q.Open();
  // The value of "low" reached the second statement too.
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("Name")->AsString(), "eight");
  EXPECT_EQ(q.RowsAffected(), 1);  // no items above 7, one plain row
  ASSERT_EQ(q.ParamCount(), 1);
  EXPECT_EQ(q.StatementText(), "select * from items where Id > ?\r\n");
  EXPECT_EQ(q.ParamByName("low")->AsInteger(), 7);
}

TEST_F(QueryTest, ExecSQLSumsRowsAffectedAndOpenOfAScriptWithoutResultFails) {
  TTabraQuery& q = Q();
  q.SetSQLText("update items set Amount = 1 where Id <= 2;\nupdate plain set Amount = 2");
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 4);
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());  // the open flag lowered unprepares without an explicit Prepare
  EXPECT_EQ(q.Database(), nullptr);
  EXPECT_EQ(RefusalOf([&] { q.Open(); }), SErrorCreatingHandle);
  EXPECT_EQ(q.RowsAffected(), 4);  // both updates ran again before the refusal
  EXPECT_FALSE(q.Active());
}

TEST_F(QueryTest, ExecSQLOfASelectLeavesTheQueryOpen) {
  TTabraQuery& q = Q();
  q.SetSQLText("delete from plain where Id = 7; select * from plain");
  q.ExecSQL();
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(RefusalOf([&] { q.ExecSQL(); }), "Cannot perform this operation on an open dataset");
  q.Close();
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.DBFlags(), 0);
}

TEST_F(QueryTest, EmptySQLHasNoStatement) {
  TTabraQuery& q = Q();
  EXPECT_EQ(RefusalOf([&] { q.Open(); }), SNoSQLStatement);
  EXPECT_EQ(RefusalOf([&] { q.ExecSQL(); }), SNoSQLStatement);
  EXPECT_EQ(q.DBFlags(), 0);
}

TEST_F(QueryTest, ABlankTextGetsTheEnginesCodedError) {
  // A blank text and a script of empty statements reach the engine's parser, whose refusal
  // carries its error code (a bare "No SQL statement available" has none).
  for (const char* text : {"  \r\n", ";", " ; ;\r\n;"}) {
    TTabraQuery& q = Q();
    q.SetSQLText(text);
    int code = 0;
    try {
      q.Prepare();
    } catch (const ETabraEngineError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, TABRA_SQLPARSE) << text;
    EXPECT_EQ(q.DBFlags(), 0) << text;  // the failed Prepare let go of its flag
    code = 0;
    try {
      q.ExecSQL();
    } catch (const ETabraEngineError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, TABRA_SQLPARSE) << text;
  }
}

TEST_F(QueryTest, EmptyStatementsOfAScriptAreSkippedAndTheRestRuns) {
  const struct {
    const char* Sql;
    int32_t Rows;
  } cases[] = {
      {";update items set Amount = 5 where Id = 1", 1},
      {"; ;\r\nupdate items set Amount = 6 where Id = 1;;update plain set Amount = 6", 3},
      {"update items set Amount = 7 where Id <= 2;;\r\n;"
       "update plain set Amount = 7 where Id = 8;",
       3},
  };
  for (const auto& c : cases) {
    TTabraQuery q;
    q.SetDatabaseName("Work");
    q.SetSQLText(c.Sql);
    EXPECT_FALSE(Trim(q.StatementText()).empty()) << c.Sql;
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), c.Rows) << c.Sql;
  }
  EXPECT_EQ(Names("select * from plain where Amount = 7"), "eight;");
  // A leading empty statement before a SELECT still leaves the query open on its result.
  TTabraQuery& q = Q();
  q.SetSQLText(";\r\n;select * from items where Id = 2");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("Name")->AsString(), "two");
}

TEST_F(QueryTest, ExplicitPrepareOutlivesCloseAndSQLChangeUnprepares) {
  TTabraQuery& q = Q();
  q.SetSQLText("select * from items");
  q.Prepare();
  EXPECT_TRUE(q.Prepared());
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(RefusalOf([&] { q.SetPrepared(false); }),
            "Cannot perform this operation on an open dataset");
  q.Close();
  EXPECT_TRUE(q.Prepared());
  q.Open();
  // The same text changes nothing; another text closes and unprepares.
  q.SetSQLText("select * from items");
  EXPECT_TRUE(q.Active());
  q.SetSQLText("select * from plain");
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
  EXPECT_EQ(q.DBFlags(), 0);
}

TEST_F(QueryTest, ChangingSQLKeepsValuesOfParametersOfTheSameName) {
  TTabraQuery& q = Q();
  q.SetSQLText("select * from items where Id = :a");
  q.ParamByName("a")->SetAsInteger(2);
  q.SetSQLText("select * from items where Id = :a or Name = :b");
  ASSERT_EQ(q.ParamCount(), 2);
  EXPECT_EQ(q.ParamByName("a")->AsInteger(), 2);
  EXPECT_EQ(q.ParamByName("a")->DataType(), ftInteger);
  EXPECT_TRUE(q.ParamByName("b")->IsNull());
  EXPECT_EQ(q.ParamByName("b")->DataType(), ftUnknown);
  // b has no type: refused at execution.
  EXPECT_EQ(RefusalOf([&] { q.Open(); }), "No parameter type for parameter 'b'");
  q.ParamByName("b")->SetAsString("three");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
}

// A prepared statement run many times takes each run's values and types, not the first run's.
TEST_F(QueryTest, APreparedStatementRunAgainTakesEachRunsValuesAndTypes) {
  TTabraQuery& q = Q();
  q.SetSQLText("insert into plain (Id, Name) values (:id, :name)");
  q.Prepare();
  struct Row {
    int32_t Id;
    const char* Name;
    bool AsFloat;
  };
  const Row rows[] = {{20, "a rather long name", false}, {21, "b", true}, {22, "", false}};
  for (const Row& row : rows) {
    if (row.AsFloat) q.ParamByName("id")->SetAsFloat(row.Id);
    else q.ParamByName("id")->SetAsInteger(row.Id);
    q.ParamByName("name")->SetAsString(row.Name);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
  }
  EXPECT_EQ(Names("select * from plain where Id >= 20 order by Id"),
            "a rather long name;b;;");  // a blank string goes as NULL
}

// Three inserts, the second failing on a duplicate key of Id 2 unless its parameter changes.
struct TErrorCase {
  TAbortAction Action;
  std::string Expected;  // names of items after the run
  bool Aborted;
};

TEST_F(QueryTest, OnQueryErrorContinuesRetriesOrAborts) {
  const TErrorCase cases[] = {
      {aaContinue, "one;two;three;ten;twelve;", false},
      {aaRetry, "one;two;three;ten;eleven;twelve;", false},
      {aaAbort, "one;two;three;ten;", true},
  };
  for (const TErrorCase& c : cases) {
    Run("delete from items where Id >= 10");
    TTabraQuery& q = Q();
    q.SetSQLText(
        "insert into items (Id, Name) values (10, 'ten');\r\n"
        "insert into items (Id, Name) values (:id, 'eleven');\r\n"
        "insert into items (Id, Name) values (12, 'twelve')");
    ASSERT_EQ(q.ParamCount(), 0);  // the first statement has none
    int calls = 0;
    int after = 0;
    q.OnQueryError = [&](TDataSet&, const std::exception& e, TAbortAction& action) {
      ++calls;
      EXPECT_NE(std::string(e.what()).find("9729"), std::string::npos) << e.what();
      action = c.Action;
      // The handler changes the value the retried statement runs with.
      q.ParamByName("id")->SetAsInteger(11);
    };
    q.AfterExecute = [&](TDataSet&) { ++after; };
    q.OnGetParams = [&](TDataSet&) {
      if (q.ParamByName("id")->IsNull()) q.ParamByName("id")->SetAsInteger(2);
    };
    bool aborted = false;
    try {
      q.ExecSQL();
    } catch (const EAbort&) {
      aborted = true;
    }
    EXPECT_EQ(aborted, c.Aborted);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(after, c.Aborted ? 1 : c.Action == aaRetry ? 4 : 3);
    EXPECT_EQ(Names("select * from items order by Id"), c.Expected);
    EXPECT_EQ(q.ParamCount(), 0);  // back on the first statement
    query_.reset();
  }
}

TEST_F(QueryTest, AFailureAfterTheScriptsStartTransactionRollsItBack) {
  TTabraQuery& q = Q();
  q.SetSQLText(
      "start transaction; insert into items (Id, Name) values (20, 'twenty');"
      "insert into items (Id, Name) values (1, 'dup')");
  EXPECT_THROW(q.ExecSQL(), ETabraEngineError);
  EXPECT_FALSE(db_.InTransaction());
  EXPECT_EQ(Count("items"), 3);
  // After the script's COMMIT the failure leaves the committed rows.
  q.SetSQLText(
      "start transaction; insert into items (Id, Name) values (20, 'twenty'); commit;"
      "insert into items (Id, Name) values (1, 'dup')");
  EXPECT_THROW(q.ExecSQL(), ETabraEngineError);
  EXPECT_EQ(Count("items"), 4);
}

TEST_F(QueryTest, AReadOnlyResultLeavesReadOnlySetUntilSetBack) {
  dsctest::CreateItemsTable(*EngineDirectoryOf(db_), "ro");
  Run("insert into ro (Id, Name) values (1, 'one')");
  auto setReadOnly = [&](bool readOnly) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      if (entry.path().stem() == "ro") SetFileReadOnlyState(entry.path().string(), readOnly);
  };
  TTabraQuery& q = Q();
  q.SetSQLText("select * from ro");
  q.Open();  // canned: a writable copy
  EXPECT_TRUE(q.CanModify());
  EXPECT_FALSE(q.ReadOnly());
  q.Close();
  // A live result on files that cannot be written is read-only.
  setReadOnly(true);
  q.SetRequestLive(true);
  q.Open();
  EXPECT_TRUE(q.ReadOnly());
  EXPECT_FALSE(q.CanModify());
  EXPECT_EQ(RefusalOf([&] { q.SetReadOnly(false); }),
            "Cannot perform this operation on an open dataset");
  q.Close();
  setReadOnly(false);
  q.Open();
  EXPECT_FALSE(q.CanModify());  // sticky, though this result could be written
  q.Close();
  q.SetReadOnly(false);
  q.Open();
  ASSERT_TRUE(q.CanModify());
  q.Edit();
  q.FieldByName("Name")->SetAsString("uno");
  q.Post();
  q.Close();
  EXPECT_EQ(Names("select * from ro"), "uno;");
}

TEST_F(QueryTest, SaveToTableCopiesTheOpenResult) {
  TTabraQuery& q = Q();
  q.SaveToTable("", "copy");  // closed and unprepared: nothing
  q.SetSQLText("select Id, Name from items where Id >= 2");
  q.Open();
  int progress = 0;
  q.OnSaveProgress = [&](TDataSet&, int) { ++progress; };
  q.SaveToTable("Work", "copy");
  EXPECT_GT(progress, 0);
  EXPECT_EQ(Names("select * from copy order by Id"), "two;three;");
  EXPECT_FALSE(q.Eof());  // the query still reads its result
  EXPECT_EQ(q.FieldByName("Name")->AsString(), "two");
  // A folder path as the database name.
  q.SaveToTable(dir_.Path(), "copy2");
  EXPECT_EQ(Count("copy2"), 2);
}

TEST_F(QueryTest, ParametersFollowTheMasterDataSource) {
  TTabraQuery master;
  master.SetDatabaseName("Work");
  master.SetSQLText("select Id, Name from items order by Id");
  TDataSource source(nullptr);
  source.SetDataSet(&master);
  TTabraQuery& q = Q();
  q.SetSQLText("select * from items where Id > :Id");
  q.SetDataSource(&source);
  EXPECT_EQ(RefusalOf([&] { master.SetSQLText("x"); master.SetSQLText("select * from items");
                              TDataSource back(nullptr); back.SetDataSet(&q);
                              master.SetDataSource(&back); }),
            SQueryCircularLink);
  master.SetSQLText("select Id, Name from items order by Id");
  master.Open();
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);  // above 1
  EXPECT_FALSE(q.ParamByName("Id")->Bound());
  master.Next();
  EXPECT_EQ(q.RecordCount(), 1);  // re-run: above 2
  std::vector<TField*> masterFields, detailFields;
  q.GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], master.FieldByName("Id"));
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(detailFields[0], q.FieldByName("Id"));
  // A bound parameter keeps its own value.
  q.Close();
  q.ParamByName("Id")->SetAsInteger(0);
  q.Open();
  EXPECT_EQ(q.RecordCount(), 3);
  // A parameter without a master field of its name.
  q.Close();
  q.SetSQLText("select * from items where Id > :Missing");
  EXPECT_EQ(RefusalOf([&] { q.Open(); }), "Field 'Missing' not found");
  q.SetDataSource(nullptr);
}

TEST_F(QueryTest, PlanTextAndTransfersOnTheOpenResult) {
  TTabraQuery& q = Q();
  q.SetSQLText("select * from items where Id = 2");
  q.SetGeneratePlan(true);
  q.Open();
  EXPECT_FALSE(q.Plan().empty());
  q.Close();
  TMemoryStream stream;
  EXPECT_EQ(RefusalOf([&] { q.SaveToStream(stream); }),
            "Cannot perform this operation on a closed dataset");
}

}  // namespace
}  // namespace tb
