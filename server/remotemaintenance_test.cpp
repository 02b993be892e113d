// Backup, backup information and restore of a database, and the repair, upgrade, optimisation,
// copy, restructuring and index build of a table, asked through a remote session of the real
// server program: each runs on the server (its files show it, a second client sees it), its
// progress, log lines and data-lost questions reach this process, and a user without the right
// is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "engine/sql/altertable.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/sql/upgradetable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/files/indexdef.h"
#include "platform/rtl/cleanup.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

using TLines = std::vector<std::string>;

// Matches a whole line exactly, so it suits lines whose full text is known beforehand, such as
// "Backup of table items completed".
bool Has(const TLines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// Tests for a prefix: `rfind(start, 0)` can match only at position 0, and gives 0 when it does. It
// serves log lines that end in a time, which differs from run to run. With no lines at all the
// answer is false.
bool AnyStartsWith(const TLines& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// Helpers for the tests below. They find a session by its name, so a test must have called
// `ConnectSession` for that name first. `WithSales` lends the engine database to a callback, while
// `TableOf`, `RowsSeenBy` and `Run` work through components.
class RemoteMaintenanceTest : public TRemoteSessionsFixture {
protected:
  // Runs `work` on the engine database of the session's "Sales" database component.
  static void WithSales(TTabraSession& session, const std::function<void(TDataDirectory&)>& work) {
    TTabraDatabase& database = session.OpenDatabase("Sales");
    // Closes the database on every way out of `work`, an exception included. A failed `ASSERT_`
    // inside the callback returns from the callback alone, so the database is closed and the test
    // goes on with the checks after `WithSales`.
    auto release = ScopeExit([&] { session.CloseDatabase(database); });
    work(*EngineDirectoryOf(database));
  }
  // A table component of the named session on a table of "Sales", closed.
  static std::unique_ptr<TTabraTable> TableOf(const std::string& session,
                                              const std::string& table = "items") {
    auto t = std::make_unique<TTabraTable>();
    t->SetSessionName(session);
    t->SetDatabaseName("Sales");
    t->SetTableName(table);
    return t;
  }
  // The records a second client's table component counts in the named table.
  static int32_t RowsSeenBy(const std::string& session, const std::string& table = "items") {
    // A fresh component is opened for each count and destroyed on return. The count therefore
    // comes from a new open, not from a cursor held since before the maintenance.
    auto t = TableOf(session, table);
    t->Open();
    return t->RecordCount();
  }
  static void Run(const std::string& session, const std::string& sql) {
    TTabraQuery q;
    q.SetSessionName(session);
    q.SetDatabaseName("Sales");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  bool ServerHas(const std::string& file) const {
    return std::filesystem::exists(SalesDir() + "/" + file);
  }
};

// A closed cursor set for maintenance of the table.
std::unique_ptr<TDataCursor> MaintenanceCursor(TDataDirectory& db,
                                               const std::string& table = "items") {
  // The cursor is built on `db`, so it must not outlive the `WithSales` callback that lent it.
  // `Exclusive` is set while the cursor is still closed.
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName(table);
  cursor->Exclusive = true;
  return cursor;
}

TEST_F(RemoteMaintenanceTest, ABackupItsInformationAndARestoreRunOnTheServerAndReportHere) {
  auto far = ConnectSession("Far");
  auto near = ConnectSession("Near");
  TLines log;
  TLines steps;
  WithSales(*far, [&](TDataDirectory& db) {
    db.SetOnBackupLog([&](TDataDirectory&, const std::string& m) { log.push_back(m); });
    db.SetOnBackupProgress([&](TDataDirectory&, const std::string& step, int percent) {
      // Step name and percentage are joined into one string, so step "items (data)" at 100 is
      // looked up below as "items (data) 100".
      steps.push_back(step + " " + std::to_string(percent));
    });
    ASSERT_TRUE(db.Backup("nightly.bkp", "Nightly", {"items"}, 6));
  });
  EXPECT_TRUE(ServerHas("nightly.bkp"));
  EXPECT_TRUE(AnyStartsWith(log, "Backup of database Sales started at "));
  EXPECT_TRUE(AnyStartsWith(log, "Backup of database Sales completed at "));
  EXPECT_TRUE(Has(log, "Backup of table items completed"));
  EXPECT_TRUE(Has(steps, "items (data) 100"));
  EXPECT_TRUE(Has(steps, "items (indexes) 100"));

  // The second client reads the header of the server's file.
  WithSales(*near, [&](TDataDirectory& db) {
    std::string description;
    // Starts at zero, so the check that it is greater shows that the call filled it in.
    TDateTime taken = 0;
    TLines tables;
    EXPECT_TRUE(db.GetBackupInfo("nightly.bkp", description, taken, tables));
    EXPECT_EQ(description, "Nightly");
    EXPECT_GT(taken, 0);
    EXPECT_EQ(tables, TLines{"items"});
    // A file that does not exist gives a plain false; an exception here would fail the test.
    EXPECT_FALSE(db.GetBackupInfo("missing.bkp", description, taken, tables));
  });

  // What the second client deleted comes back with the restore, for it to see.
  Run("Near", "delete from items where Id > 100");
  EXPECT_EQ(RowsSeenBy("Near"), 100);
  // Both lists are emptied so that the checks after the restore can't be met by lines left from
  // the backup.
  log.clear();
  steps.clear();
  WithSales(*far, [&](TDataDirectory& db) {
    // The handlers are set again because this `WithSales` opens the database anew.
    db.SetOnBackupLog([&](TDataDirectory&, const std::string& m) { log.push_back(m); });
    db.SetOnBackupProgress([&](TDataDirectory&, const std::string& step, int percent) {
      steps.push_back(step + " " + std::to_string(percent));
    });
    ASSERT_TRUE(db.Restore("nightly.bkp", {"items"}));
  });
  EXPECT_TRUE(AnyStartsWith(log, "Restore of database Sales completed at "));
  EXPECT_FALSE(steps.empty());
  EXPECT_EQ(RowsSeenBy("Near"), ItemRows);
}

TEST_F(RemoteMaintenanceTest, ARepairAnUpgradeAnOptimisationAndACopyRunOnTheServer) {
  auto far = ConnectSession("Far");
  auto near = ConnectSession("Near");
  // Deleted records the repair brings back, for the second client to see again.
  Run("Near", "delete from items where Id <= 10");
  ASSERT_EQ(RowsSeenBy("Near"), ItemRows - 10);
  WithSales(*far, [&](TDataDirectory& db) {
    auto cursor = MaintenanceCursor(db);
    TLines log;
    TLines steps;
    // Called before the verification, the repair and the upgrade, so that each has its handlers
    // whether or not the one before left them in place.
    const auto listen = [&] {
      cursor->OnLog = [&](const std::string& line) { log.push_back(line); };
      cursor->OnSteppedProgress = [&](const std::string& step, int32_t percent) {
        steps.push_back(step + " " + std::to_string(percent));
      };
    };
    listen();
    EXPECT_TRUE(RepairTable(*cursor, {.VerifyOnly = true}));
    EXPECT_TRUE(AnyStartsWith(log, "Verification of table items started at "));
    EXPECT_FALSE(steps.empty());
    log.clear();
    listen();
    // The result isn't checked here. The proof is the later count from "Near": `ItemRows - 10`
    // before the repair, `ItemRows` after it.
    RepairTable(*cursor, {.RecoverDeleted = true});
    EXPECT_TRUE(AnyStartsWith(log, "Repair of table items started at "));

    log.clear();
    listen();
    UpgradeTable(*cursor, 0, 0);
    EXPECT_TRUE(
        Has(log, "items is already at the highest table version of 4.00, upgrade aborted"));

    std::vector<int32_t> percents;
    cursor->OnProgress = [&](int32_t percent) { percents.push_back(percent); };
    OptimizeTable(*cursor, "ByName", false);
    // An assertion that leaves the callback, since `back()` on an empty vector is undefined.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
  });
  EXPECT_EQ(RowsSeenBy("Near"), ItemRows);
  EXPECT_TRUE(ServerHas("items.dbk"));
  EXPECT_TRUE(ServerHas("items.ibk"));

  // The copy is made by the server, from its cursor on the table.
  WithSales(*far, [&](TDataDirectory& db) {
    // Unlike the maintenance cursor above, this one is opened before use and doesn't ask for
    // exclusive access.
    TDataCursor cursor(db);
    cursor.SetTableName("items");
    cursor.Open();
    std::vector<int32_t> percents;
    cursor.OnProgress = [&](int32_t percent) { percents.push_back(percent); };
    CopyTable(cursor, "", "itemscopy", true);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Into a database of this computer the server cannot copy.
    std::filesystem::create_directories(dir_ / "here");
    TTabraDatabase here;
    here.SetDatabaseName("Here");
    here.SetDirectory(dir_ / "here");
    here.Open();
    // This overload takes the target as an engine database, here one opened from a local directory
    // and not through the session. `CodeOf` turns the raised error into its code for the
    // comparison.
    EXPECT_EQ(CodeOf([&] { CopyTable(cursor, *EngineDirectoryOf(here), "itemscopy", false); }),
              TABRA_REMOTENODB);
    here.Close();
  });
  EXPECT_TRUE(ServerHas("itemscopy.dat"));
  EXPECT_EQ(RowsSeenBy("Near", "itemscopy"), ItemRows);
}

TEST_F(RemoteMaintenanceTest, AUserWithoutTheRightIsRefusedEachOperation) {
  auto reader = ConnectSession("Reader", "reader", "reader-pw");
  WithSales(*reader, [&](TDataDirectory& db) {
    TLines log;
    db.SetOnBackupLog([&](TDataDirectory&, const std::string& m) { log.push_back(m); });
    // Backup and restore never raise: the refusal is their log line.
    EXPECT_FALSE(db.Backup("nightly.bkp", "", {"items"}, 0));
    EXPECT_FALSE(db.Restore("nightly.bkp", {"items"}));
    // Must hold before `log[0]` and `log[1]` are read. Exactly two lines also means that each
    // refused call logged its error and nothing else, with no "started" line before it.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& [line, start] :
         {std::pair{log[0], "Error during backup of database Sales - "},
          std::pair{log[1], "Error during restore of database Sales - "}}) {
      EXPECT_EQ(line.rfind(start, 0), 0u) << line;
      // Searched for anywhere in the line, because this text follows the prefix checked just
      // above.
      EXPECT_NE(line.find("# 11288 The user 'reader' is not authorized"), std::string::npos)
          << line;
    }
    std::string description;
    TDateTime taken = 0;
    TLines tables;
    EXPECT_FALSE(db.GetBackupInfo("nightly.bkp", description, taken, tables));

    auto cursor = MaintenanceCursor(db);
    EXPECT_EQ(CodeOf([&] { RepairTable(*cursor, {.VerifyOnly = true}); }), TABRA_REMOTENOTAUTH);
    EXPECT_EQ(CodeOf([&] { RepairTable(*cursor, {}); }), TABRA_REMOTENOTAUTH);
    EXPECT_EQ(CodeOf([&] { UpgradeTable(*cursor, 0, 0); }), TABRA_REMOTENOTAUTH);
    EXPECT_EQ(CodeOf([&] { OptimizeTable(*cursor, "", true); }), TABRA_REMOTENOTAUTH);
    // The copy needs an open cursor. This user may open the table, so the refusal that follows
    // comes from the copy and not from the open.
    TDataCursor open(db);
    open.SetTableName("items");
    open.Open();
    EXPECT_EQ(CodeOf([&] { CopyTable(open, "", "itemscopy", false); }), TABRA_REMOTENOTAUTH);
  });
  // The refusals must also leave no trace on the server: no backup file, no "items.dbk" from a
  // repair or optimisation, no copied table.
  EXPECT_FALSE(ServerHas("nightly.bkp"));
  EXPECT_FALSE(ServerHas("items.dbk"));
  EXPECT_FALSE(ServerHas("itemscopy.dat"));
}

TEST_F(RemoteMaintenanceTest, ARestructuringReportsProgressAndAsksAboutTheDroppedColumnHere) {
  auto far = ConnectSession("Far");
  auto near = ConnectSession("Near");
  auto items = TableOf("Far");
  // Loads the table's present definitions into the component. `AlterTable` below restructures to
  // whatever they then hold, so deleting one entry drops that column.
  items->InitTableFieldDefs();
  items->UpdateIndexDefs();
  // Positions count from zero, so 5 is the sixth field. The assertion stops the test before a
  // wrong column is deleted, should the order of the fields change.
  ASSERT_EQ(items->FieldDefs().Items(5)->Name(), "Code");
  items->FieldDefs().Delete(5);
  std::vector<int32_t> percents;
  items->OnAlterProgress = [&](TDataSet&, int32_t percent) { percents.push_back(percent); };
  std::vector<std::pair<TDataLossCause, std::string>> questions;
  items->OnDataLost = [&](TDataSet&, TDataLossCause cause, const std::string& context,
                         bool& doContinue, bool& stopAsking) {
    questions.emplace_back(cause, context);
    doContinue = true;
    stopAsking = true;  // once for the whole table, not once per record
  };
  items->AlterTable();
  // Compares the whole list, so a second question, or one with another cause or context, fails the
  // test too.
  EXPECT_EQ(questions, (std::vector<std::pair<TDataLossCause, std::string>>{
                           {dlFieldDeletion, "Code"}}));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(ServerHas("items.dbk"));
  auto theirs = TableOf("Near");
  theirs->Open();
  // The second client sees six fields less the dropped one, with every record kept.
  EXPECT_EQ(theirs->FieldCount(), 5);
  EXPECT_EQ(theirs->RecordCount(), ItemRows);
}

TEST_F(RemoteMaintenanceTest, TableStatementsOfAQueryReportToItsEventsHere) {
  auto far = ConnectSession("Far");
  auto near = ConnectSession("Near");
  TTabraQuery q;
  q.SetSessionName("Far");
  q.SetDatabaseName("Sales");
  TLines log;
  q.OnVerifyLog = [&](TDataSet&, const std::string& line) { log.push_back(line); };
  std::vector<std::pair<TDataLossCause, std::string>> questions;
  // The last parameter, the flag to stop asking, is left unnamed and untouched: refusing to
  // continue is enough to end the questions after the first.
  q.OnDataLost = [&](TDataSet&, TDataLossCause cause, const std::string& context,
                     bool& doContinue, bool&) {
    questions.emplace_back(cause, context);
    doContinue = false;
  };
  q.SetSQLText("VERIFY TABLE items");
  q.ExecSQL();
  EXPECT_TRUE(AnyStartsWith(log, "Verification of table items started at "));
  // Asked once: the answer stops the restructuring, and the table stays as it was.
  q.SetSQLText("ALTER TABLE items DROP Code");
  q.ExecSQL();
  EXPECT_EQ(questions, (std::vector<std::pair<TDataLossCause, std::string>>{
                           {dlFieldDeletion, "Code"}}));
  // The restructuring that goes through in the test above leaves this file behind; one that is
  // stopped must not.
  EXPECT_FALSE(ServerHas("items.dbk"));
  auto theirs = TableOf("Near");
  theirs->Open();
  EXPECT_EQ(theirs->FieldCount(), 6);
}

TEST_F(RemoteMaintenanceTest, AUniqueIndexOverDuplicatesAsksHereAndAStopLeavesTheTable) {
  auto far = ConnectSession("Far");
  auto near = ConnectSession("Near");
  // The name repeats one already in the table, so a unique index on it meets one duplicate. The
  // table now holds `ItemRows + 1` records.
  Run("Near", "insert into items (Id, Name) values (301, 'item1007')");
  // Value-initialised, so all entries of `FieldNumbers` after the first are zero and the index
  // covers the name field alone.
  TIndexDefinition byName{};
  byName.Name.Set("UniqueName");
  byName.FieldNumbers[0] = dsctest::F_NAME;
  byName.Unique = 1;
  const auto indexesSeenByNear = [&] {
    auto theirs = TableOf("Near");
    theirs->UpdateIndexDefs();
    return theirs->IndexDefs().Count();
  };
  const int before = indexesSeenByNear();
  // The order matters. Stopping first leaves both the duplicate and the old index count, so the
  // second pass starts from the same state. Going on first would remove the duplicate, and the
  // other pass would have nothing to ask about.
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn ? "go on" : "stop");
    std::vector<int32_t> causes;
    std::vector<int32_t> percents;
    WithSales(*far, [&](TDataDirectory& db) {
      auto cursor = MaintenanceCursor(db);
      cursor->Open();
      cursor->OnProgress = [&](int32_t percent) { percents.push_back(percent); };
      // The cursor's event has its flags in another order than the component's `OnDataLost` above:
      // here the decision to continue is the last parameter, and the one before it is left alone.
      cursor->OnDataLost = [&](int32_t cause, const std::string& context, bool&,
                               bool& doContinue) {
        causes.push_back(cause);
        EXPECT_NE(context, "");
        doContinue = goOn;
      };
      cursor->AddSecondaryIndex(byName, false, false, false);
      EXPECT_EQ(cursor->IndexExists("UniqueName"), goOn);
    });
    // One duplicate record, so one question, whichever answer is given.
    EXPECT_EQ(causes, std::vector<int32_t>{1});
    EXPECT_FALSE(percents.empty());
    // With `before` at n, the stopped pass must still show n indexes to the second client, and the
    // pass that goes on n + 1.
    EXPECT_EQ(indexesSeenByNear(), before + (goOn ? 1 : 0));
    // Going on drops the duplicate with the index built.
    EXPECT_EQ(RowsSeenBy("Near"), goOn ? ItemRows : ItemRows + 1);
  }
}

}  // namespace
}  // namespace servertest
}  // namespace tb
