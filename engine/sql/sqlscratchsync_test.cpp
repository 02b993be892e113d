// Work tables that no crash need keep (scratchtables.h): making one by SELECT INTO or CREATE
// TABLE, replacing it, filling it by INSERT ... SELECT, changing and deleting its rows, copying
// a result over it and dropping it sync nothing to the disk, and leave the rows any table would.
// The same statements on a table not so marked still sync as a durable table must.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/engine/scratchtables.h"
#include "platform/os/osfile.h"

namespace tb {
namespace {

using sqlexectest::TLines;

std::atomic<int> syncs{0};

void CountSyncs(TOSFileEvent event, TOSHandle /*handle*/, const std::string& /*path*/) {
  if (event == TOSFileEvent::Sync || event == TOSFileEvent::SyncDirectory ||
      event == TOSFileEvent::SyncFileSystem)
    ++syncs;
}

class SqlScratchSync : public sqlexectest::TSqlTest {
public:
  void RunSql(const std::string& sql) { Run(sql, false, -1); }
  // A result of src copied over `table`, as a report saves a result into its work table.
  void CopyOver(const std::string& table) {
    LetGo();
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare("select * from src where id > 10");
    statement.Execute();
    statement.SaveToTable(Db(), table, false);
  }

  // The last statement gives its tables back (its successor reads src alone).
  void LetGo() { Run("select id from src where id = 0", false, -1); }
  TLines RowsOf(const std::string& sql) {
    const TLines rows = Rows(sql);
    LetGo();
    return rows;
  }

protected:
  void SetUp() override {
    TLines rows;
    for (int i = 1; i <= 40; ++i) rows.push_back(std::to_string(i) + "|n" + std::to_string(i));
    MakeTable("src", "id INTEGER PK, name VARCHAR(10)", rows);
    SetScratchTable("work", true);
  }
  void TearDown() override {
    SetOSFileObserver(nullptr);
    SetScratchTable("work", false);
  }
  // The syncs that `step` makes.
  int SyncsOf(const std::function<void()>& step) {
    syncs = 0;
    SetOSFileObserver(CountSyncs);
    step();
    SetOSFileObserver(nullptr);
    return syncs;
  }
};

struct TStep {
  const char* what;
  std::function<void(SqlScratchSync&, const std::string&)> run;
};

TEST_F(SqlScratchSync, AWorkTableIsMadeFilledReplacedAndDroppedWithoutASyncADurableOneIsSynced) {
  const auto sql = [](const std::string& text) {
    return [text](SqlScratchSync& test, const std::string& table) {
      std::string s = text;
      s.replace(s.find("T@"), 2, table);
      test.RunSql(s);
    };
  };
  const std::vector<TStep> steps = {
      {"select into, new", sql("select id, name into T@ from src where id <= 10")},
      {"select into, replacing", sql("select id, name into T@ from src where id <= 20")},
      {"insert select", sql("insert into T@ (id, name) select id + 100, name from src")},
      {"update", sql("update T@ set name = 'x' where id > 130")},
      {"delete", sql("delete from T@ where id > 135")},
      {"a result copied over it",
       [](SqlScratchSync& test, const std::string& table) { test.CopyOver(table); }},
      {"drop", sql("drop table T@")},
      {"create table", sql("create table T@ (id integer, name varchar(10))")},
  };
  for (const bool scratch : {true, false}) {
    const std::string table = scratch ? "work" : "durable";
    SCOPED_TRACE(table);
    for (const TStep& step : steps) {
      SCOPED_TRACE(step.what);
      int made = 0;
      ASSERT_NO_THROW(made = SyncsOf([&] { step.run(*this, table); }));
      if (scratch) EXPECT_EQ(made, 0);
      else EXPECT_GT(made, 0);
      if (std::string(step.what) == "delete")
        EXPECT_EQ(RowsOf("select count(*), min(id), max(id) from " + table), TLines{"55|1|135"});
      if (std::string(step.what) == "a result copied over it")
        EXPECT_EQ(RowsOf("select count(*), min(id), max(id) from " + table), TLines{"30|11|40"});
    }
    EXPECT_EQ(RowsOf("select count(*) from " + table), TLines{"0"});
  }
}

}  // namespace
}  // namespace tb
