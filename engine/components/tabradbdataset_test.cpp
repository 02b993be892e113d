// Database-bound datasets through the real session and database components: attaching to and
// releasing a database, temporary databases made for a directory name, use counts, names, the
// database flags, engine reports passed to the dataset's events, and provider transactions.
#include "engine/components/tabradbdataset.h"

#include <gtest/gtest.h>

#include "engine/components/tabrasession.h"
#include "engine/components/testing/datasettest_util.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::RefusalOf;

// A table component in miniature: its cursor opens TableName in the attached database.
class TTestDBTable : public TTabraDBDataSet {
 public:
  explicit TTestDBTable(std::string table = "items")
      : TTabraDBDataSet(nullptr), table_(std::move(table)) {}
  // Runs while the overrides of this class are still in place; once the base destructor starts, a
  // virtual call no longer reaches them.
  ~TTestDBTable() override { Destroying(); }
  using TTabraDataSet::AttachReports;
  using TTabraDataSet::DetachReports;
  using TTabraDataSet::ExportToText;
  using TTabraDataSet::ImportFromText;
  using TTabraDataSet::LoadTableFromStream;
  using TTabraDataSet::SaveTableToStream;

  void ImportTable(const std::string&, char, bool, const std::vector<std::string>&,
                   const std::string&, const std::string&, char) override {}
  void ExportTable(const std::string&, char, bool, const std::vector<std::string>&,
                   const std::string&, const std::string&, char) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}

 protected:
  // Needs an attached database, since Database() is dereferenced without a check. The cursor is
  // opened before OwnHandle takes it over, so when Open throws, the unique_ptr frees the cursor
  // and the dataset never gets a half-opened one.
  TDataCursor* CreateHandle() override {
    auto c = std::make_unique<TDataCursor>(*EngineDirectoryOf(*Database()));
    c->SetTableName(table_);
    c->Open();
    return OwnHandle(std::move(c));
  }

 private:
  std::string table_;
};

class DBDataSetTest : public dsctest::TItemsDirectoryTest {
 protected:
  // The directory as a database name: a path, so the session makes a temporary database.
  std::string PathName() const {
    // Turned into the form in which the dataset stores a database name, so that it also matches in
    // FindDatabase: "/tmp/items" becomes "\tmp\items".
    std::string name = dir_.Path();
    for (char& c : name)
      if (c == '/') c = '\\';
    return name;
  }
};

// KeepConnections has to be off here: a session that keeps its connections would hold the
// temporary database past Close, and the last look-up would still find it.
TEST_F(DBDataSetTest, ANameWithoutADatabaseComponentGetsATemporaryOne) {
  DefaultSession().SetKeepConnections(false);
  TTestDBTable t;
  t.SetDatabaseName(dir_.Path());
  EXPECT_EQ(t.DatabaseName(), PathName());  // "/" is stored as "\"
  t.Open();
  ASSERT_NE(t.Database(), nullptr);
  EXPECT_TRUE(t.Database()->Temporary());
  EXPECT_EQ(DefaultSession().FindDatabase(PathName()), t.Database());
  // Flag n is bit n of the value, so 1 means that flag 0, the open cursor's, is set and no other
  // hold exists.
  EXPECT_EQ(t.DBFlags(), 1);
  t.Close();
  EXPECT_EQ(t.Database(), nullptr);
  EXPECT_EQ(DefaultSession().FindDatabase(PathName()), nullptr);  // freed with its last use
}

// Closing the last dataset leaves the temporary database connected, and DropConnections is what
// ends it. The pointer in kept must not be used after that call, so the final check looks the name
// up again.
TEST_F(DBDataSetTest, KeepConnectionsKeepsATemporaryDatabaseUntilDropped) {
  DefaultSession().SetKeepConnections(true);
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  t.Open();
  t.Close();
  TTabraDatabase* kept = DefaultSession().FindDatabase(PathName());
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Connected());
  DefaultSession().DropConnections();
  EXPECT_EQ(DefaultSession().FindDatabase(PathName()), nullptr);
}

// The database is declared before both datasets and so outlives them, as locals are destroyed in
// reverse order. The use count goes 2, 1, 0, and the connection ends at 0 because KeepConnection
// was switched off.
TEST_F(DBDataSetTest, TwoDatasetsShareOneDatabaseAndItsUseCount) {
  TTabraDatabase db;
  db.SetDatabaseName("Books");
  db.SetDirectory(dir_.Path());
  db.SetKeepConnection(false);
  TTestDBTable a, b;
  a.SetDatabaseName("Books");
  b.SetDatabaseName("Books");
  a.Open();
  b.Open();
  EXPECT_EQ(a.Database(), &db);
  EXPECT_EQ(db.UseCount(), 2);
  EXPECT_EQ(db.DataSetCount(), 2);
  a.Close();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.UseCount(), 1);
  EXPECT_TRUE(b.Active());
  b.Close();
  EXPECT_EQ(db.UseCount(), 0);
  EXPECT_FALSE(db.Connected());  // no KeepConnection: closed with its last use
}

TEST_F(DBDataSetTest, DisconnectingTheDatabaseClosesItsDatasets) {
  TTabraDatabase db;
  db.SetDatabaseName("Books");
  db.SetDirectory(dir_.Path());
  TTestDBTable t;
  t.SetDatabaseName("Books");
  t.Open();
  db.Close();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.Database(), nullptr);
}

// Two separate guards are checked. An open cursor blocks both names with the dataset message; a
// hold without a cursor blocks the database name with the database message. Once the last hold is
// gone the name can change.
TEST_F(DBDataSetTest, NamesAreRefusedWhileOpenOrAttached) {
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  t.Open();
  EXPECT_EQ(RefusalOf([&] { t.SetDatabaseName("Other"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(RefusalOf([&] { t.SetSessionName("Other"); }),
            "Cannot perform this operation on an open dataset");
  t.Close();
  // Attached for another reason (a provider transaction): the database name stays.
  t.PSStartTransaction();
  EXPECT_EQ(RefusalOf([&] { t.SetDatabaseName("Other"); }),
            "Cannot perform this operation on an open database");
  t.PSEndTransaction(false);
  t.SetDatabaseName("Other");
  EXPECT_EQ(t.DatabaseName(), "Other");
}

// A database that names an unknown session falls back to the default one without an error. The
// name is looked up again when a dataset of that session opens, which moves the database over and
// activates the session.
TEST_F(DBDataSetTest, ADatabaseMadeBeforeItsSessionJoinsItWhenADatasetNeedsIt) {
  TTabraDatabase db;
  db.SetSessionName("Late");
  db.SetDatabaseName("LateBooks");
  db.SetDirectory(dir_.Path());
  EXPECT_EQ(db.Session(), &DefaultSession());  // "Late" does not exist yet
  TTabraSession late;
  late.SetSessionName("Late");
  TTestDBTable t;
  t.SetSessionName("Late");
  t.SetDatabaseName("LateBooks");
  t.Open();
  EXPECT_EQ(t.Database(), &db);
  EXPECT_EQ(db.Session(), &late);
  EXPECT_TRUE(late.Active());
  t.Close();
  // Locals go in reverse order, so late is destroyed before db. Closing here ends the connection
  // while its session still exists.
  db.Close();
}

// The setters accept the unknown name; the refusal comes from Open, when the session is needed.
// The flag must be back at 0 afterwards, or the dataset would count as attached to a database it
// never got.
TEST_F(DBDataSetTest, AnUnknownSessionIsRefusedAndLeavesTheFlagClear) {
  TTestDBTable t;
  t.SetSessionName("NoSuchSession");
  t.SetDatabaseName(PathName());
  EXPECT_EQ(RefusalOf([&] { t.Open(); }), "Session name 'NoSuchSession' is not valid");
  EXPECT_EQ(t.DBFlags(), 0);
  EXPECT_FALSE(t.Active());
}

// The first flag set attaches the database and the last one cleared releases it. The flag value
// runs 0, 8 (flag 3), 8 again, 40 (flags 3 and 5), 32, 0, and each call answers whether its own
// bit was set before.
TEST_F(DBDataSetTest, SetDBFlagAnswersThePreviousValue) {
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  EXPECT_FALSE(t.SetDBFlag(3, true));
  ASSERT_NE(t.Database(), nullptr);
  EXPECT_TRUE(t.SetDBFlag(3, true));
  EXPECT_FALSE(t.SetDBFlag(5, true));
  EXPECT_TRUE(t.SetDBFlag(3, false));
  EXPECT_NE(t.Database(), nullptr);  // flag 5 still holds it
  EXPECT_TRUE(t.SetDBFlag(5, false));
  EXPECT_EQ(t.Database(), nullptr);
  EXPECT_FALSE(t.SetDBFlag(5, false));
}

// Each round is followed by Refresh, so the count comes from the table and not from records the
// dataset still holds: 0 after the rollback of Id 1, then 1 after the commit of Id 2.
TEST_F(DBDataSetTest, ProviderTransactionsCommitOrRollBackThroughTheDatabase) {
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  t.Open();
  EXPECT_FALSE(t.PSInTransaction());
  t.PSStartTransaction();
  EXPECT_TRUE(t.PSInTransaction());
  t.Append();
  t.FieldByName("Id")->SetAsInteger(1);
  t.Post();
  t.PSEndTransaction(false);
  EXPECT_FALSE(t.PSInTransaction());
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 0);
  t.PSStartTransaction();
  t.Append();
  t.FieldByName("Id")->SetAsInteger(2);
  t.Post();
  t.PSEndTransaction(true);
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.DBFlags(), 1);  // only the open cursor's flag is left
}

// The dataset stays closed while the statements run, so each call has to attach the database for
// itself. The answer is the number of rows affected: one inserted, then one updated, because the
// table holds that single row.
TEST_F(DBDataSetTest, ProviderStatementsRunOnTheDatabaseWithTheirParameters) {
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  TParams params;
  params.CreateParam(ftInteger, "id")->SetValue(Variant(7));
  params.CreateParam(ftString, "name")->SetValue(Variant(std::string("seven")));
  EXPECT_EQ(t.PSExecuteStatement("insert into items (Id, Name) values (:id, :name)", &params), 1);
  EXPECT_EQ(t.PSExecuteStatement("update items set Amount = 2.5", nullptr), 1);
  EXPECT_EQ(t.DBFlags(), 0);  // the statement's hold on the database is given back
  // A failing statement gives the hold back too, and a flag held before stays.
  t.SetDBFlag(3, true);
  EXPECT_THROW(t.PSExecuteStatement("update nosuchtable set x = 1", nullptr), EDatabaseError);
  EXPECT_EQ(t.DBFlags(), 1 << 3);
  t.SetDBFlag(3, false);
  t.Open();
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("Name")->AsString(), "seven");
  EXPECT_EQ(t.FieldByName("Amount")->AsFloat(), 2.5);
}

// Ids 100, 200 and 300 share the name "same", while the other 297 names are distinct. A unique
// index on Name can keep one of the three, so two rows are lost and 300 - 2 = 298 remain.
TEST_F(DBDataSetTest, EngineReportsReachTheDatasetsEvents) {
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  t.Open();
  for (int32_t id = 1; id <= 300; ++id) {
    t.Append();
    t.FieldByName("Id")->SetAsInteger(id);
    t.FieldByName("Name")->SetAsString(id % 100 == 0 ? "same" : "n" + std::to_string(id));
    t.Post();
  }
  TDataDirectory& dir = *EngineDirectoryOf(*t.Database());
  t.Close();
  t.SetDBFlag(2, true);  // keep the database while the table is restructured
  std::vector<int> percents;
  std::vector<std::string> lost;
  t.OnIndexProgress = [&](TDataSet&, int percent) { percents.push_back(percent); };
  t.OnDataLost = [&](TDataSet&, TDataLossCause cause, const std::string& context,
                     bool& doContinue, bool&) {
    EXPECT_EQ(cause, dlKeyViolation);
    lost.push_back(context);
    doContinue = true;
  };
  {
    // The cursor has its own scope so that it is gone before flag 2 is cleared, as it works in the
    // directory of the database that the flag holds.
    TDataCursor c(dir);
    c.SetTableName("items");
    c.Exclusive = true;
    c.Open();
    t.AttachReports(c, erIndex);
    TIndexDefinition def = EmptyIndexDefinition();
    def.Name.Set("UniqueName");
    def.Unique = 1;
    def.FieldNumbers[0] = dsctest::F_NAME;
    def.FieldCount = 1;
    c.AddSecondaryIndex(def, false, false, false);
    TTestDBTable::DetachReports(c);
    EXPECT_EQ(c.GetTableRecordCount(), 298);  // two duplicates of "same" removed
  }
  t.SetDBFlag(2, false);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // Equal neighbours pass: the progress may repeat a percentage but must not go back.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_FALSE(lost.empty());
}

// The names hold a comma and double quotes, such as name, "7", so the text form has to bring
// quotes back unchanged. Amount is half the Id, which gives 3.5 for Id 7.
TEST_F(DBDataSetTest, TextAndStreamTransfersRoundTripWithTheirProgress) {
  TTestDBTable t;
  t.SetDatabaseName(PathName());
  t.Open();
  for (int32_t id = 1; id <= 50; ++id) {
    t.Append();
    t.FieldByName("Id")->SetAsInteger(id);
    t.FieldByName("Name")->SetAsString("name, \"" + std::to_string(id) + "\"");
    t.FieldByName("Amount")->SetAsFloat(id * 0.5);
    t.Post();
  }
  TDataDirectory& dir = *EngineDirectoryOf(*t.Database());
  dsctest::CreateItemsTable(dir, "copy");
  TTestDBTable copy("copy");
  copy.SetDatabaseName(PathName());
  copy.Open();

  std::vector<int> exported, imported;
  t.OnExportProgress = [&](TDataSet&, int p) { exported.push_back(p); };
  copy.OnImportProgress = [&](TDataSet&, int p) { imported.push_back(p); };
  const std::string file = dir_.Path() + "/items.txt";
  t.ExportToText(*CursorOf(t), file, ';', true, {"Id", "Name", "Amount"}, "yyyy-mm-dd", "hh:nn",
                 '.');
  EXPECT_EQ(RefusalOf([&] {
              EXPECT_EQ(dsctest::EngineCodeOf([&] {
                          t.ExportToText(*CursorOf(t), file + "2", ';', true, {"Nope"}, "", "", '.');
                        }),
                        TABRA_OUTOFRANGE);
            }),
            "");
  copy.ImportFromText(*CursorOf(copy), file, ';', true, {}, "yyyy-mm-dd", "hh:nn", '.');
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(exported.back(), 100);
  ASSERT_FALSE(imported.empty());
  EXPECT_EQ(imported.back(), 100);
  EXPECT_EQ(copy.RecordCount(), 50);  // the active dataset re-read its records
  ASSERT_TRUE(copy.Locate("Id", Variant(7), {}));
  EXPECT_EQ(copy.FieldByName("Name")->AsString(), "name, \"7\"");
  EXPECT_DOUBLE_EQ(copy.FieldByName("Amount")->AsFloat(), 3.5);

  // A table stream of the records, loaded into an empty table of the same structure.
  TMemoryStream stream(std::string(10, 'x'));  // emptied before the table is written
  // No seek stands between this call and the load below, so the two must agree on the stream
  // position by themselves.
  t.SaveTableToStream(*CursorOf(t), stream);
  dsctest::CreateItemsTable(dir, "copy2");
  TTestDBTable copy2("copy2");
  copy2.SetDatabaseName(PathName());
  copy2.Open();
  copy2.LoadTableFromStream(*CursorOf(copy2), stream);
  EXPECT_EQ(copy2.RecordCount(), 50);
  ASSERT_TRUE(copy2.Locate("Id", Variant(50), {}));
  EXPECT_EQ(copy2.FieldByName("Name")->AsString(), "name, \"50\"");
}

}  // namespace
}  // namespace tb
