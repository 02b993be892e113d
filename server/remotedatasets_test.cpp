// Table and query components on remote session components, against the real server program:
// opening, navigating, bookmarks, indexes, locating, ranges and filters through the server;
// inserting, editing and deleting records that another client then sees; transactions; BLOB
// values; queries with parameter values of each kind and their results saved as tables; imports
// and exports of files here, table streams, emptying a table and adding and deleting its indexes
// on the server; and the server's refusals as the engine errors they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraparams.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "engine/remote/remotehook.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/files/indexdef.h"
#include "platform/db/classes.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

// Runs table and query components against a live server and checks the outcome from several sides:
// the session that acted, another session, and the table files opened directly. A test connects a
// session under a name first, because tables, queries and cursors then reach the server through
// that name or session. The expected values rest on how the items table is filled: ids run from 1
// to 300, Amount is three times the id, and the name is computed from the id. Where the way
// records travel matters, a test reads the session's RequestCount before and after a step and
// bounds the difference.
class RemoteDataSetsTest : public TRemoteSessionsFixture {
protected:
  // An active remote session component of that name logged in as the user.
  std::unique_ptr<TTabraSession> Connect(const std::string& name, const std::string& user = "bob",
                                         const std::string& password = "bob-pw") {
    // The caller has to keep the returned session. The datasets built by Items and Query hold no
    // pointer given to them here, just the session's name.
    return ConnectSession(name, user, password);
  }
  // The items table of the server's "Sales" database through the named session, open.
  static std::unique_ptr<TTabraTable> Items(const std::string& session,
                                            const std::string& index = {}) {
    auto table = std::make_unique<TTabraTable>();
    table->SetSessionName(session);
    table->SetDatabaseName("Sales");
    table->SetTableName("items");
    // The index is chosen before Open, so the first record shown is already the first of that
    // order. With the default the records come in id order. If the server refuses the open, the
    // exception passes through and the unique_ptr frees the table, which lets a test wrap the
    // whole call in CodeOf.
    table->SetIndexName(index);
    table->Open();
    return table;
  }
  // A query of the named session on the "Sales" database.
  static std::unique_ptr<TTabraQuery> Query(const std::string& sql, bool live = false,
                                            const std::string& session = "Far") {
    // The query is handed back neither opened nor executed, so the caller can still set parameters
    // or a filter and then choose Open for a result or ExecSQL for a statement. The default
    // session name means a test has to have connected "Far" before it leaves that argument out.
    auto q = std::make_unique<TTabraQuery>();
    q->SetSessionName(session);
    q->SetDatabaseName("Sales");
    q->SetRequestLive(live);
    q->SetSQLText(sql);
    return q;
  }
  // Runs `work` on an engine cursor of the named session's "Sales" database over the items
  // table, opened (exclusively when asked) and closed again afterwards.
  static void WithItemsCursor(TTabraSession& session, bool exclusive,
                              const std::function<void(TDataCursor&)>& work) {
    TTabraDatabase& database = session.OpenDatabase("Sales");
    // Declared before the cursor, so it runs after the cursor is destroyed: locals go in reverse
    // order. The database is thus given back last, also when Open or the work throws.
    auto release = ScopeExit([&] { session.CloseDatabase(database); });
    TDataCursor cursor(*EngineDirectoryOf(database));
    cursor.SetTableName("items");
    // Has to be set before Open, which is where the table is taken exclusively or refused because
    // somebody else has it open.
    cursor.Exclusive = exclusive;
    cursor.Open();
    work(cursor);
  }
  // Runs `work` on the items table as its files hold it, read here without the server.
  void WithLocalItems(const std::function<void(TTabraTable&)>& work) {
    TTabraDatabase db;
    db.SetDatabaseName("Local");
    db.SetDirectory(SalesDir());
    db.Open();
    {
      // The inner block ends the table's life before the database is closed below.
      TTabraTable items;
      items.SetDatabaseName("Local");
      items.SetTableName("items");
      // The table is passed unopened, so the work can choose an index first and has to call Open
      // itself.
      work(items);
    }
    db.Close();
  }
  // A file of this computer outside the server's directories, with the lines given.
  std::string HereFile(const std::string& name, const std::vector<std::string>& lines = {}) {
    std::filesystem::create_directories(dir_ / "here");
    const std::string file = dir_ / ("here/" + name);
    // Without lines no file is made and just the path comes back, which is what an export target
    // needs. The directory is created in both cases.
    if (!lines.empty()) {
      // Binary mode keeps the line ends as written. In text mode Windows would turn the "\n" of
      // "\r\n" into another pair.
      std::ofstream out(file, std::ios::binary);
      for (const std::string& line : lines) out << line << "\r\n";
    }
    return file;
  }
  static int32_t Id(TDataSet& data) { return data.FieldByName("Id")->AsInteger(); }
  // Each record a dataset shows, first to last and then last to first: its sequence number,
  // id and name.
  static std::vector<std::string> Walk(TDataSet& data) {
    std::vector<std::string> seen;
    const auto see = [&] {
      // The sequence number is part of the text, so two walks compare equal only when the record
      // positions agree as well as the contents.
      seen.push_back(std::to_string(data.RecNo()) + " " + std::to_string(Id(data)) + " " +
                     data.FieldByName("Name")->AsString());
    };
    for (data.First(); !data.Eof(); data.Next()) see();
    // The way back adds the same records again in reverse, so n records give 2n entries: 300
    // records make 600.
    for (data.Last(); !data.Bof(); data.Prior()) see();
    return seen;
  }
  static std::string Name(TDataSet& data) { return data.FieldByName("Name")->AsString(); }
  // The ids of the records the dataset shows, first to last.
  static std::vector<int32_t> Ids(TDataSet& data) {
    std::vector<int32_t> ids;
    // This moves the dataset and leaves it past the last record. A caller that needs a certain
    // record afterwards has to go to it again.
    for (data.First(); !data.Eof(); data.Next()) ids.push_back(Id(data));
    return ids;
  }
};

TEST_F(RemoteDataSetsTest, ATableReadsNavigatesAndChoosesIndexesThroughTheServer) {
  auto session = Connect("Far");
  auto items = Items("Far");
  EXPECT_EQ(items->RecordCount(), ItemRows);
  EXPECT_EQ(items->FieldCount(), 6);
  EXPECT_EQ(Id(*items), 1);
  items->Next();
  EXPECT_EQ(Id(*items), 2);
  EXPECT_EQ(items->RecNo(), 2);
  items->Last();
  EXPECT_EQ(Id(*items), ItemRows);
  EXPECT_EQ(items->RecNo(), ItemRows);
  items->Prior();
  EXPECT_EQ(Id(*items), ItemRows - 1);
  // Taken on id 299. The jump to record 10 moves away from it, so the return below can only come
  // from the bookmark.
  const TBookmark mark = items->GetBookmark();
  items->SetRecNo(10);
  EXPECT_EQ(Id(*items), 10);
  items->GotoBookmark(mark);
  EXPECT_EQ(Id(*items), ItemRows - 1);
  std::vector<int32_t> expected;
  for (int32_t i = 1; i <= ItemRows; ++i) expected.push_back(i);
  EXPECT_EQ(Ids(*items), expected);

  // Names sort in another order than ids: the secondary index gives the name order.
  items->SetIndexName("ByName");
  // The id walk above left the table at its end, so the check goes to the first record instead of
  // relying on where the index change puts the cursor.
  items->First();
  EXPECT_EQ(Name(*items), "item1000");
  items->Next();
  EXPECT_EQ(Name(*items), "item1001");
  // Starts empty, which sorts before any name, so the first comparison holds. Strictly rising
  // names are possible because 7 and 300 share no factor: the 300 ids give 300 different names.
  std::string previous;
  int rows = 0;
  for (items->First(); !items->Eof(); items->Next(), ++rows) {
    EXPECT_LT(previous, Name(*items));
    previous = Name(*items);
  }
  EXPECT_EQ(rows, ItemRows);
}

TEST_F(RemoteDataSetsTest, LocateFindKeyRangesAndFiltersRunOnTheServer) {
  auto session = Connect("Far");
  auto items = Items("Far");
  // Id i has the name item(1000 + 7i mod 300).
  ASSERT_TRUE(items->Locate("Name", Variant(std::string("item1021")), {}));
  // 1000 + 7 * 3 = 1021, so the name belongs to id 3.
  EXPECT_EQ(Id(*items), 3);
  EXPECT_FALSE(items->Locate("Name", Variant(std::string("nothing")), {}));
  // A search that finds nothing leaves the cursor on the record it had.
  EXPECT_EQ(Id(*items), 3);
  // FindKey looks in the active index, which is the id order here. For id 250, 7 * 250 = 1750, and
  // 1750 mod 300 = 250, hence item1250.
  ASSERT_TRUE(items->FindKey({Variant(int32_t{250})}));
  EXPECT_EQ(Name(*items), "item1250");

  // Between SetRangeStart and ApplyRange the field assignments fill the two ends of the range and
  // do not edit the current record. SetRangeEnd switches from the lower end to the upper one, so
  // the order of these calls matters.
  items->SetRangeStart();
  items->FieldByName("Id")->SetAsInteger(11);
  items->SetRangeEnd();
  items->FieldByName("Id")->SetAsInteger(15);
  items->ApplyRange();
  // Both ends belong to the range: 11 to 15 are five records.
  EXPECT_EQ(items->RecordCount(), 5);
  EXPECT_EQ(Ids(*items), (std::vector<int32_t>{11, 12, 13, 14, 15}));
  items->CancelRange();
  EXPECT_EQ(items->RecordCount(), ItemRows);

  items->SetFilter("Amount > 870");
  items->SetFiltered(true);
  // Amount is three times the id. Id 290 has exactly 870 and is left out by the strict comparison;
  // 291 has 873 and is the first one in.
  EXPECT_EQ(Ids(*items), (std::vector<int32_t>{291, 292, 293, 294, 295, 296, 297, 298, 299, 300}));
  items->SetFiltered(false);
  EXPECT_EQ(Ids(*items).size(), size_t(ItemRows));
}

TEST_F(RemoteDataSetsTest, InsertEditAndDeleteReachTheTableAndAnotherClientSeesThem) {
  auto first = Connect("First");
  auto second = Connect("Second");
  auto mine = Items("First");
  auto theirs = Items("Second");

  mine->Append();
  mine->FieldByName("Id")->SetAsInteger(ItemRows + 1);
  mine->FieldByName("Name")->SetAsString("brand new");
  mine->FieldByName("Amount")->SetAsFloat(12.5);
  mine->Post();
  EXPECT_EQ(Id(*mine), ItemRows + 1);
  EXPECT_EQ(mine->RecordCount(), ItemRows + 1);

  // The other session opened its table before the record was added, so it refreshes before its
  // count is checked.
  theirs->Refresh();
  EXPECT_EQ(theirs->RecordCount(), ItemRows + 1);
  ASSERT_TRUE(theirs->Locate("Id", Variant(ItemRows + 1), {}));
  EXPECT_EQ(Name(*theirs), "brand new");
  EXPECT_EQ(theirs->FieldByName("Amount")->AsFloat(), 12.5);

  // The other client changes a record this one shows: a refresh shows the change.
  ASSERT_TRUE(mine->Locate("Id", Variant(5), {}));
  ASSERT_TRUE(theirs->Locate("Id", Variant(5), {}));
  theirs->Edit();
  theirs->FieldByName("Name")->SetAsString("changed there");
  theirs->Post();
  mine->Refresh();
  // The refresh reads new contents but stays on the record: the cursor is still on id 5.
  EXPECT_EQ(Id(*mine), 5);
  EXPECT_EQ(Name(*mine), "changed there");

  ASSERT_TRUE(mine->Locate("Id", Variant(ItemRows + 1), {}));
  mine->Delete();
  EXPECT_EQ(mine->RecordCount(), ItemRows);
  theirs->Refresh();
  EXPECT_FALSE(theirs->Locate("Id", Variant(ItemRows + 1), {}));
  EXPECT_EQ(theirs->RecordCount(), ItemRows);

  // The files hold what the clients did.
  mine->Close();
  theirs->Close();
  TTabraDatabase local;
  // The table below finds this database by its name. Neither component is given a session name, so
  // what they show comes from the directory itself and not from a remote session.
  local.SetDatabaseName("LocalCheck");
  local.SetDirectory(SalesDir());
  // Declared after the database, so it is destroyed before it.
  TTabraTable check;
  check.SetDatabaseName("LocalCheck");
  check.SetTableName("items");
  check.Open();
  EXPECT_EQ(check.RecordCount(), ItemRows);
  ASSERT_TRUE(check.Locate("Id", Variant(5), {}));
  EXPECT_EQ(Name(check), "changed there");
}

TEST_F(RemoteDataSetsTest, ATransactionOfTheDatabaseCommitsOrRollsBackOnTheServer) {
  auto session = Connect("Far");
  auto items = Items("Far");
  // The transaction has to be begun on the database component this table is open through; a post
  // by the table then belongs to it.
  TTabraDatabase& database = *items->Database();
  database.StartTransaction();
  EXPECT_TRUE(database.InTransaction());
  items->Append();
  items->FieldByName("Id")->SetAsInteger(ItemRows + 1);
  items->Post();
  EXPECT_EQ(items->RecordCount(), ItemRows + 1);
  database.Rollback();
  EXPECT_FALSE(database.InTransaction());
  // The table was showing the added record when the rollback came, so it is refreshed before the
  // count is trusted to be 300 again.
  items->Refresh();
  EXPECT_EQ(items->RecordCount(), ItemRows);
  EXPECT_FALSE(items->Locate("Id", Variant(ItemRows + 1), {}));

  // This transaction is begun for a list of tables, which has to hold the one written to below.
  database.StartTransaction({"items"});
  items->Append();
  items->FieldByName("Id")->SetAsInteger(ItemRows + 2);
  items->Post();
  database.Commit();
  // Connected after the commit, so this client holds nothing from before it and can find the
  // record only if it was stored.
  auto other = Connect("Other");
  auto theirs = Items("Other");
  EXPECT_TRUE(theirs->Locate("Id", Variant(ItemRows + 2), {}));
}

TEST_F(RemoteDataSetsTest, BlobValuesAreWrittenAndReadThroughTheServer) {
  auto session = Connect("Far");
  auto items = Items("Far");
  // Longer than 65535 bytes, so a length kept in 16 bits could not describe it.
  const std::string longText(70000, 'n');
  ASSERT_TRUE(items->Locate("Id", Variant(7), {}));
  items->Edit();
  items->FieldByName("Note")->SetAsString(longText);
  items->Post();
  // An insert carrying a BLOB is tried beside the edit above, since the new record has no earlier
  // value to replace.
  items->Append();
  items->FieldByName("Id")->SetAsInteger(ItemRows + 1);
  items->FieldByName("Note")->SetAsString("a short note");
  items->Post();

  auto other = Connect("Other");
  auto theirs = Items("Other");
  ASSERT_TRUE(theirs->Locate("Id", Variant(7), {}));
  EXPECT_EQ(theirs->FieldByName("Note")->AsString(), longText);
  ASSERT_TRUE(theirs->Locate("Id", Variant(ItemRows + 1), {}));
  EXPECT_EQ(theirs->FieldByName("Note")->AsString(), "a short note");
  // Id 8 was not written to. Its empty note shows that the long value for id 7 did not end up on
  // the neighbouring record.
  ASSERT_TRUE(theirs->Locate("Id", Variant(8), {}));
  EXPECT_TRUE(theirs->FieldByName("Note")->IsNull());
  // Emptied through one client, the value is gone for the other.
  ASSERT_TRUE(theirs->Locate("Id", Variant(7), {}));
  theirs->Edit();
  // Clear makes the field null, which is what the other client checks for, rather than storing a
  // text of length zero.
  theirs->FieldByName("Note")->Clear();
  theirs->Post();
  items->Refresh();
  ASSERT_TRUE(items->Locate("Id", Variant(7), {}));
  EXPECT_TRUE(items->FieldByName("Note")->IsNull());
}

TEST_F(RemoteDataSetsTest, TheServersRefusalsAreTheEngineErrorsTheyAre) {
  auto session = Connect("Far");
  auto items = Items("Far");
  items->Append();
  items->FieldByName("Id")->SetAsInteger(1);
  EXPECT_EQ(CodeOf([&] { items->Post(); }), TABRA_KEYVIOL);
  // The refused Post leaves the new record pending in the dataset. Cancel drops it, so the count
  // below is that of the stored records.
  items->Cancel();
  EXPECT_EQ(items->RecordCount(), ItemRows);

  // A database the user has no access to, and a user who may only read.
  TTabraTable elsewhere;
  elsewhere.SetSessionName("Far");
  elsewhere.SetDatabaseName("Nowhere");
  elsewhere.SetTableName("items");
  // Setting the names asks nothing of the server in this test's terms; the refusal is expected
  // when the table is opened.
  EXPECT_EQ(CodeOf([&] { elsewhere.Open(); }), TABRA_REMOTENODB);
  auto reader = Connect("Reader", "reader", "reader-pw");
  auto read = Items("Reader");
  EXPECT_EQ(read->RecordCount(), ItemRows);
  // Opening and counting work for this user, and the missing right already shows in the open
  // table, before any write is tried.
  EXPECT_FALSE(read->CanModify());
}

TEST_F(RemoteDataSetsTest, AnExportWritesHereTheRecordsTheServerSendsInBlocks) {
  auto session = Connect("Far");
  // The session underneath the component. Its counter covers all requests of this client, so it is
  // read right before and right after the step being measured.
  const TRemoteSession& wire = *RemoteSessionOf(*session);
  auto items = Items("Far", "ByName");
  const std::string remote = HereFile("remote.txt");
  const uint64_t before = wire.RequestCount();
  items->ExportTable(remote, ';', true, {"Id", "Name", "Amount"}, "", "", ',');
  // The records came a block at a time, not one per request.
  RecordProperty("requests", std::to_string(wire.RequestCount() - before));
  // One request per record would need at least 300, so a bound of 20 can only be met by reading
  // several records at a time.
  EXPECT_LT(wire.RequestCount() - before, uint64_t{20});
  // The records the dataset shows, where it showed them, after the export's walk.
  EXPECT_EQ(items->RecordCount(), ItemRows);

  const std::string local = HereFile("local.txt");
  // The same export with the same arguments, but from the files directly. It gives a text to
  // compare the remote one with in full, including order and quoting.
  WithLocalItems([&](TTabraTable& here) {
    here.SetIndexName("ByName");
    here.Open();
    here.ExportTable(local, ';', true, {"Id", "Name", "Amount"}, "", "", ',');
  });
  const std::string text = ReadTextFile(remote);
  EXPECT_EQ(text, ReadTextFile(local));
  // Id i is named item(1000 + 7i mod 300): item1000 is id 300, item1001 id 43.
  const std::string first = "Id;Name;Amount\r\n300;\"item1000\";900\r\n43;\"item1001\";129\r\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  // One line end for the header line and one for each of the 300 records: 301.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), ItemRows + 1);
}

TEST_F(RemoteDataSetsTest, AnImportReadsAFileHereAndTheServerAddsItsRecordsInBlocks) {
  auto session = Connect("Far");
  const TRemoteSession& wire = *RemoteSessionOf(*session);
  auto items = Items("Far");
  constexpr int32_t Added = 2000;
  // The lines carry ids 301 to 2300. The first one reads 301,"new 301",301.5, so the name and the
  // amount can both be worked out from the id.
  std::vector<std::string> lines;
  for (int32_t i = ItemRows + 1; i <= ItemRows + Added; ++i)
    lines.push_back(std::to_string(i) + ",\"new " + std::to_string(i) + "\"," +
                    std::to_string(i) + ".5");
  const std::string file = HereFile("in.txt", lines);
  const uint64_t before = wire.RequestCount();
  items->ImportTable(file, ',', false, {"Id", "Name", "Amount"}, "", "", '.');
  RecordProperty("requests", std::to_string(wire.RequestCount() - before));
  // Fewer than 40 requests for 2000 records means more than 50 records to a request on average.
  EXPECT_LT(wire.RequestCount() - before, uint64_t{40});
  EXPECT_EQ(items->RecordCount(), ItemRows + Added);

  auto other = Connect("Other");
  auto theirs = Items("Other");
  EXPECT_EQ(theirs->RecordCount(), ItemRows + Added);
  ASSERT_TRUE(theirs->Locate("Id", Variant(int32_t{1234}), {}));
  EXPECT_EQ(Name(*theirs), "new 1234");
  EXPECT_EQ(theirs->FieldByName("Amount")->AsFloat(), 1234.5);
  theirs->Close();
  // The remote table stays open in the first session meanwhile, so the local one opens the files
  // beside it.
  WithLocalItems([&](TTabraTable& here) {
    here.Open();
    EXPECT_EQ(here.RecordCount(), ItemRows + Added);
  });

  // A bad value stops the import at its line; the lines before it stay. A key the table has
  // already is the server's refusal.
  const int32_t next = ItemRows + Added + 1;
  // Ids 2301 and 2302 are good, the third line has a letter where the integer id belongs, and 2304
  // follows it to show that nothing after the bad line is taken.
  const std::string bad = HereFile("bad.txt", {std::to_string(next) + ",a,1",
                                               std::to_string(next + 1) + ",b,2", "x,c,3",
                                               std::to_string(next + 3) + ",d,4"});
  EXPECT_EQ(CodeOf([&] { items->ImportTable(bad, ',', false, {"Id", "Name", "Amount"}, "", "",
                                            '.'); }),
            TABRA_IMPORTERROR);
  // Id 2311 is new and is stored. Id 5 exists already, so the refusal comes from the key and not
  // from reading the file.
  const std::string again = HereFile("again.txt", {std::to_string(next + 10) + ",e,5", "5,f,6"});
  EXPECT_EQ(CodeOf([&] { items->ImportTable(again, ',', false, {"Id", "Name", "Amount"}, "", "",
                                            '.'); }),
            TABRA_KEYVIOL);
  theirs->Open();
  for (const int32_t id : {next, next + 1, next + 10}) {
    EXPECT_TRUE(theirs->Locate("Id", Variant(id), {})) << id;
  }
  EXPECT_FALSE(theirs->Locate("Id", Variant(next + 3), {}));
  ASSERT_TRUE(theirs->Locate("Id", Variant(int32_t{5}), {}));
  // 1000 + 7 * 5 = 1035: the record still has its first name, so the refused line did not
  // overwrite it.
  EXPECT_EQ(Name(*theirs), "item1035");
  // The three are 2301 and 2302 from the first file and 2311 from the second, which makes 2303
  // records.
  EXPECT_EQ(theirs->RecordCount(), ItemRows + Added + 3);
}

TEST_F(RemoteDataSetsTest, AQueryResultIsSavedAsATableByTheServer) {
  auto session = Connect("Far");
  auto q = Query("select Id, Name from items where Id <= 10 order by Name");
  q->Open();
  // The result is saved twice from the one open query, so the first save must leave it usable for
  // the second.
  q->SaveToTable("Sales", "tenitems");
  q->SaveToTable("", "again");
  auto other = Connect("Other");
  for (const char* name : {"tenitems", "again"}) {
    SCOPED_TRACE(name);
    // Both tables are looked for in the server's Sales directory, which shows where the save took
    // place.
    EXPECT_TRUE(std::filesystem::exists(SalesDir() + "/" + name + ".dat"));
    TTabraTable theirs;
    theirs.SetSessionName("Other");
    theirs.SetDatabaseName("Sales");
    theirs.SetTableName(name);
    theirs.Open();
    EXPECT_EQ(theirs.RecordCount(), 10);
    EXPECT_EQ(theirs.FieldCount(), 2);
  }
  // A user who may only read is refused by the server.
  auto reader = Connect("Reader", "reader", "reader-pw");
  auto read = Query("select Id from items", false, "Reader");
  // Reading is allowed to this user, so the query opens. That leaves the save as the one step that
  // can be refused.
  read->Open();
  EXPECT_EQ(CodeOf([&] { read->SaveToTable("Sales", "mine"); }), TABRA_REMOTENOTAUTH);
  // The refusal has to come before anything is created: no file of that name may be left behind.
  EXPECT_FALSE(std::filesystem::exists(SalesDir() + "/mine.dat"));
}

TEST_F(RemoteDataSetsTest, AStreamSavedHereIsLoadedOnTheServerInOneExchange) {
  auto session = Connect("Far");
  const TRemoteSession& wire = *RemoteSessionOf(*session);
  auto items = Items("Far");
  // Recorded before the table is emptied, with positions and in both directions, to compare with
  // what the stream brings back.
  const std::vector<std::string> shown = Walk(*items);
  TMemoryStream stream;
  items->SaveToStream(stream);
  // Emptying needs the table exclusively, so this session's own open table has to be closed first.
  items->Close();
  WithItemsCursor(*session, true, [](TDataCursor& cursor) { EmptyTable(cursor); });
  items->Open();
  // Shows that the table really is empty, so the records found later can only come from the
  // stream.
  EXPECT_EQ(items->RecordCount(), 0);
  const uint64_t before = wire.RequestCount();
  // The stream is passed on as SaveToStream left it, with no rewinding in between.
  items->LoadFromStream(stream);
  RecordProperty("requests", std::to_string(wire.RequestCount() - before));
  // The bound lies far below the 300 records loaded, so they cannot have been sent one per
  // request.
  EXPECT_LT(wire.RequestCount() - before, uint64_t{10});

  auto other = Connect("Other");
  auto theirs = Items("Other");
  EXPECT_EQ(Walk(*theirs), shown);
}

TEST_F(RemoteDataSetsTest, IndexesAreAddedAndDeletedAndATableEmptiedOnTheServer) {
  auto session = Connect("Far");
  auto other = Connect("Other");
  WithItemsCursor(*session, true, [&](TDataCursor& cursor) {
    // Held exclusively here: another client cannot open the table.
    EXPECT_NE(CodeOf([&] { Items("Other"); }), 0);
    // The braces clear the whole definition, so the field slots not filled below hold zero and not
    // leftover bytes.
    TIndexDefinition byAmount{};
    byAmount.Name.Set("ByAmount");
    byAmount.FieldNumbers[0] = dsctest::F_AMOUNT;
    // The descending order is set for the index and for its first field. With Amount being three
    // times the id, id 300 then comes first and 299 second, as the checks further down expect.
    byAmount.Descending = 1;
    byAmount.DescendingFields[0] = 1;
    cursor.AddSecondaryIndex(byAmount, false, false, false);
    // The new index and ByName. The primary index is not in this count.
    EXPECT_EQ(cursor.GetIndexCount(), 2);
    EXPECT_TRUE(cursor.IndexExists("ByAmount"));
    cursor.DeleteIndex("ByName");
    EXPECT_EQ(cursor.GetIndexCount(), 1);
    // The name is gone after the first deletion. CodeOf catches the exception, so the cursor is
    // still open and usable for the lines that follow.
    EXPECT_EQ(CodeOf([&] { cursor.DeleteIndex("ByName"); }), TABRA_INVALIDINDEXNAME);
    // Switching to the new index and counting all 300 records shows that it was filled from the
    // existing data.
    cursor.SetIndexName("ByAmount");
    EXPECT_EQ(cursor.GetRecordCount(), ItemRows);
  });
  {
    // The surrounding block ends this table's life, so it does not stand in the way of the
    // exclusive opens that follow.
    auto theirs = Items("Other", "ByAmount");
    EXPECT_EQ(Id(*theirs), ItemRows);
    theirs->Next();
    EXPECT_EQ(Id(*theirs), ItemRows - 1);
    theirs->Close();
    // The name is set while the table is closed. The error for the deleted index comes when the
    // table is opened.
    theirs->SetIndexName("ByName");
    EXPECT_EQ(CodeOf([&] { theirs->Open(); }), TABRA_INVALIDINDEXNAME);
  }
  WithLocalItems([&](TTabraTable& here) {
    here.SetIndexName("ByAmount");
    here.Open();
    EXPECT_EQ(Id(here), ItemRows);
    here.UpdateIndexDefs();
    // ByAmount and the primary index. These definitions include the primary one, while the
    // cursor's own count for the same state was 1.
    EXPECT_EQ(here.IndexDefs().Count(), 2);
  });

  // The refusals: a cursor not held exclusively, a user who may only read, a table in use.
  WithItemsCursor(*session, false, [&](TDataCursor& cursor) {
    // The table is open, but shared. Both operations are refused with the code for missing
    // exclusive access, and the records stay.
    EXPECT_EQ(CodeOf([&] { EmptyTable(cursor); }), TABRA_NEEDEXCLACCESS);
    EXPECT_EQ(CodeOf([&] { cursor.DeleteAllIndexes(); }), TABRA_NEEDEXCLACCESS);
  });
  auto reader = Connect("Reader", "reader", "reader-pw");
  const auto readerTries = [&] {
    WithItemsCursor(*reader, true, [&](TDataCursor& cursor) {
      // The inner CodeOf calls take the two refusals, so they do not leave the lambda.
      EXPECT_EQ(CodeOf([&] { EmptyTable(cursor); }), TABRA_OSEACCES);
      EXPECT_EQ(CodeOf([&] { cursor.DeleteIndex("ByAmount"); }), TABRA_OSEACCES);
    });
  };
  // Zero means the reader got the table exclusively and reached the end of the work. The refusals
  // inside therefore concern the changes themselves and not the opening.
  EXPECT_EQ(CodeOf(readerTries), 0);
  {
    auto theirs = Items("Other");
    // The other client's open table blocks the exclusive open, so the empty work is not reached.
    // The check asks just for some error and does not fix its code.
    EXPECT_NE(CodeOf([&] { WithItemsCursor(*session, true, [](TDataCursor&) {}); }), 0);
  }
  WithLocalItems([&](TTabraTable& here) {
    here.Open();
    // None of the refused attempts above may have removed a record.
    EXPECT_EQ(here.RecordCount(), ItemRows);
  });

  WithItemsCursor(*session, true, [&](TDataCursor& cursor) {
    // The indexes are deleted while the records are still there, and the table is emptied
    // afterwards in the same exclusive opening.
    cursor.DeleteAllIndexes();
    EXPECT_EQ(cursor.GetIndexCount(), 0);
    EmptyTable(cursor);
    EXPECT_EQ(cursor.GetRecordCount(), 0);
  });
  auto theirs = Items("Other");
  EXPECT_EQ(theirs->RecordCount(), 0);
  theirs->Close();
  theirs->SetIndexName("ByAmount");
  EXPECT_EQ(CodeOf([&] { theirs->Open(); }), TABRA_INVALIDINDEXNAME);
  WithLocalItems([&](TTabraTable& here) {
    here.Open();
    EXPECT_EQ(here.RecordCount(), 0);
  });
}

TEST_F(RemoteDataSetsTest, ATableIsCreatedAlteredAndDeletedOnTheServer) {
  auto session = Connect("Far");
  TTabraTable assets;
  assets.SetSessionName("Far");
  assets.SetDatabaseName("Sales");
  assets.SetTableName("assets");
  // The fields are told apart later by position: Code is item 0 and Cost is item 1.
  assets.FieldDefs().Add("Code", ftString, {.Size = 8, .Required = true});
  assets.FieldDefs().Add("Cost", ftCurrency, {.Description = "Cost price"});
  assets.IndexDefs().Add("", "Code", TIndexOptions{ixPrimary, ixUnique});
  assets.CreateTable({.Description = "Asset ledger"});
  EXPECT_TRUE(std::filesystem::exists(SalesDir() + "/assets.dat"));
  // Creating does not replace an existing table. The second call is refused, and the record added
  // below goes into the first one.
  EXPECT_EQ(CodeOf([&] { assets.CreateTable(); }), TABRA_TABLEEXISTS);
  assets.Open();
  assets.Append();
  assets.FieldByName("Code")->SetAsString("PC1");
  assets.FieldByName("Cost")->SetAsFloat(1500);
  assets.Post();
  // Closed before its structure is changed below.
  assets.Close();

  // Reads the definitions back from the stored table, so the changes start from what is really
  // there. The count is asserted because item 1 is used right after.
  assets.InitTableFieldDefs();
  ASSERT_EQ(assets.FieldDefs().Count(), 2);
  EXPECT_EQ(assets.FieldDefs().Items(1)->Description(), "Cost price");
  assets.FieldDefs().Items(1)->SetDescription("Purchase cost");
  // Code and Cost keep the numbers read from the table, while Place gets 0 because it continues no
  // stored field. After AlterTable the old values are still there and Place is null.
  assets.FieldDefs().Add("Place", ftString, {.Size = 12})->SetFieldNo(0);
  assets.AlterTable();
  auto other = Connect("Other");
  TTabraTable theirs;
  theirs.SetSessionName("Other");
  theirs.SetDatabaseName("Sales");
  theirs.SetTableName("assets");
  theirs.Open();
  EXPECT_EQ(theirs.FieldByName("Code")->AsString(), "PC1");
  EXPECT_EQ(theirs.FieldByName("Cost")->AsFloat(), 1500);
  EXPECT_TRUE(theirs.FieldByName("Place")->IsNull());
  theirs.Close();
  // Asked of another session's closed table, so the description has to come from the stored table
  // and not from the definitions edited above.
  theirs.InitTableFieldDefs();
  EXPECT_EQ(theirs.FieldDefs().Items(1)->Description(), "Purchase cost");

  // A user without the right is refused by the server.
  auto reader = Connect("Reader", "reader", "reader-pw");
  TTabraTable readers;
  readers.SetSessionName("Reader");
  readers.SetDatabaseName("Sales");
  readers.SetTableName("assets");
  EXPECT_NE(CodeOf([&] { readers.DeleteTable(); }), 0);
  // The refused deletion must leave the table in place, and the user who may not delete it can
  // still ask whether it exists.
  EXPECT_TRUE(readers.Exists());

  assets.DeleteTable();
  EXPECT_FALSE(assets.Exists());
  EXPECT_FALSE(std::filesystem::exists(SalesDir() + "/assets.dat"));
}

TEST_F(RemoteDataSetsTest, ACallbackFilterHereChoosesAmongTheRecordsTheServerTests) {
  auto session = Connect("Far");
  auto items = Items("Far");
  int asked = 0;
  items->SetOnFilterRecord([&](TDataSet& data, bool& accept) {
    ++asked;
    accept = Id(data) % 50 == 0;
  });
  items->SetFiltered(true);
  EXPECT_EQ(Ids(*items), (std::vector<int32_t>{50, 100, 150, 200, 250, 300}));
  // Each of the 300 records has to be put to the callback at least once. The number is a lower
  // bound, since moving and counting may ask about a record again.
  EXPECT_GE(asked, ItemRows);
  // The count respects the callback too: 300 / 50 = 6 records are accepted.
  EXPECT_EQ(items->RecordCount(), 6);
  // With an expression filter of the server beside it, and read in blocks.
  items->SetFilter("Amount > 400");
  // Both conditions have to hold. Id 100 has Amount 300 and drops out, while 150 has 450 and
  // stays.
  EXPECT_EQ(Ids(*items), (std::vector<int32_t>{150, 200, 250, 300}));
  items->SetBlockReadSize(3);
  // Four records, walked forwards and backwards, give eight entries.
  EXPECT_EQ(Walk(*items).size(), size_t(8));
  items->SetBlockReadSize(0);
  items->SetFiltered(false);
  EXPECT_EQ(items->RecordCount(), ItemRows);
  // A query result's records are asked about the same way.
  auto select = Query("select * from items where Id <= 20");
  // Set before Open, so the filter applies from the first record. The SQL condition leaves ids 1
  // to 20 and the callback keeps those above 17.
  select->SetOnFilterRecord([&](TDataSet& data, bool& accept) { accept = Id(data) > 17; });
  select->SetFiltered(true);
  select->Open();
  EXPECT_EQ(Ids(*select), (std::vector<int32_t>{18, 19, 20}));
}

TEST_F(RemoteDataSetsTest, ATablePasswordIsAskedForHereAndKeptByTheServer) {
  auto session = Connect("Far");
  // The session has to know the password before the table is encrypted, because the INSERT after
  // that already works on the encrypted table.
  session->AddPassword("pw");
  Query("create table vault (Id integer, Name varchar(20), primary key (Id))")->ExecSQL();
  Query("alter table vault encrypted with 'pw'")->ExecSQL();
  Query("insert into vault (Id, Name) values (1, 'hidden')")->ExecSQL();

  auto other = Connect("Other");
  TTabraTable vault;
  vault.SetSessionName("Other");
  vault.SetDatabaseName("Sales");
  vault.SetTableName("vault");
  // This session has neither the password nor a handler to ask for it, so the open fails at once.
  EXPECT_EQ(CodeOf([&] { vault.Open(); }), TABRA_NOTSUFFTABLERIGHTS);
  int asked = 0;
  other->OnPassword = [&](TTabraSession& sender, bool& retry) {
    ++asked;
    sender.AddPassword("pw");
    // Setting retry makes the open try again, now with the password just added. The counter below
    // shows that one question was enough.
    retry = true;
  };
  vault.Open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(vault.FieldByName("Name")->AsString(), "hidden");
  vault.Close();
  // Known now: not asked again.
  vault.Open();
  EXPECT_EQ(asked, 1);
  vault.Close();
  // The handler refers to the local counter, so it is taken off the session once the test is done
  // with it.
  other->OnPassword = nullptr;
  other->RemoveAllPasswords();
  auto third = Connect("Third");
  // A wrong password added and removed again must not spoil the right one that follows.
  third->AddPassword("wrong");
  third->RemovePassword("wrong");
  third->AddPassword("pw");
  TTabraTable mine;
  mine.SetSessionName("Third");
  mine.SetDatabaseName("Sales");
  mine.SetTableName("vault");
  // No handler is set on this session, so the open has to succeed with the password it was given
  // beforehand.
  mine.Open();
  EXPECT_EQ(mine.FieldByName("Name")->AsString(), "hidden");
}

TEST_F(RemoteDataSetsTest, AQueryRunsOnTheServerAndItsResultIsReadHere) {
  auto session = Connect("Far");
  const auto query = [](const std::string& sql, bool live = false) { return Query(sql, live); };
  auto select = query("select Id, Name from items where Amount > 870 order by Id desc");
  select->Open();
  EXPECT_EQ(select->RecordCount(), 10);
  EXPECT_EQ(select->FieldCount(), 2);
  EXPECT_EQ(Ids(*select),
            (std::vector<int32_t>{300, 299, 298, 297, 296, 295, 294, 293, 292, 291}));
  ASSERT_TRUE(select->Locate("Id", Variant(295), {}));
  // 7 * 295 = 2065, and 2065 mod 300 = 265, hence item1265. Locate works on the result although it
  // is sorted downwards by id.
  EXPECT_EQ(Name(*select), "item1265");

  auto update = query("update items set Name = 'renamed' where Id <= 3");
  update->ExecSQL();
  // The count comes back with the statement: ids 1, 2 and 3.
  EXPECT_EQ(update->RowsAffected(), 3);
  auto items = Items("Far");
  ASSERT_TRUE(items->Locate("Id", Variant(2), {}));
  EXPECT_EQ(Name(*items), "renamed");

  // A live result of the whole table is the table itself: a change through it is stored.
  auto live = query("select * from items where Id = 9", true);
  live->Open();
  ASSERT_EQ(live->RecordCount(), 1);
  live->Edit();
  live->FieldByName("Name")->SetAsString("through the result");
  live->Post();
  items->Refresh();
  ASSERT_TRUE(items->Locate("Id", Variant(9), {}));
  EXPECT_EQ(Name(*items), "through the result");

  auto bad = query("select from where");
  // Giving the query its text did not raise anything; the parse error is reported when the query
  // is opened.
  EXPECT_EQ(CodeOf([&] { bad->Open(); }), TABRA_SQLPARSE);
}

TEST_F(RemoteDataSetsTest, ParameterValuesOfEachKindTravelWithTheQuery) {
  auto session = Connect("Far");
  Query("create table kinds (Id integer, S varchar(20), F float, C money, D date, B boolean, "
        "M memo, X blob, primary key (Id))")
      ->ExecSQL();
  const std::string longMemo(70000, 'm');
  // The length is given because the value begins with a zero byte, at which a plain literal would
  // end. Three control bytes, six letters and the last byte make ten.
  const std::string bytes("\0\1\2binary\xff", 10);
  const TDateTime day = EncodeDate(2026, 2, 28);
  auto insert = Query("insert into kinds (Id, S, F, C, D, B, M, X) "
                      "values (:id, :s, :f, :c, :d, :b, :m, :x)");
  insert->ParamByName("id")->SetAsInteger(1);
  insert->ParamByName("s")->SetAsString("Kuala Lumpur");
  insert->ParamByName("f")->SetAsFloat(2.75);
  // The raw number counts ten-thousandths, which keeps the money value exact: 1234500 / 10000 =
  // 123.45.
  insert->ParamByName("c")->SetAsCurrency(Currency::FromRaw(1234500));  // 123.45
  insert->ParamByName("d")->SetAsDate(day);
  insert->ParamByName("b")->SetAsBoolean(true);
  insert->ParamByName("m")->SetAsMemo(longMemo);
  insert->ParamByName("x")->SetAsBlob(bytes);
  insert->ExecSQL();
  EXPECT_EQ(insert->RowsAffected(), 1);
  // The same statement again, with every value but the key null.
  insert->ParamByName("id")->SetAsInteger(2);
  // Without this the parameters would still hold the first row's values, and the second row would
  // be a copy under another key.
  for (const char* name : {"s", "f", "c", "d", "b", "m", "x"}) insert->ParamByName(name)->Clear();
  insert->ExecSQL();
  EXPECT_EQ(insert->RowsAffected(), 1);

  auto kinds = std::make_unique<TTabraTable>();
  kinds->SetSessionName("Far");
  kinds->SetDatabaseName("Sales");
  kinds->SetTableName("kinds");
  kinds->Open();
  ASSERT_EQ(kinds->RecordCount(), 2);
  ASSERT_TRUE(kinds->Locate("Id", Variant(1), {}));
  EXPECT_EQ(kinds->FieldByName("S")->AsString(), "Kuala Lumpur");
  EXPECT_EQ(kinds->FieldByName("F")->AsFloat(), 2.75);
  EXPECT_EQ(kinds->FieldByName("C")->AsFloat(), 123.45);
  EXPECT_EQ(kinds->FieldByName("D")->AsDateTime(), day);
  EXPECT_TRUE(kinds->FieldByName("B")->AsBoolean());
  EXPECT_EQ(kinds->FieldByName("M")->AsString(), longMemo);
  // Compares the full length, so a value cut at its leading zero byte would fail here.
  EXPECT_EQ(kinds->FieldByName("X")->AsString(), bytes);
  ASSERT_TRUE(kinds->Locate("Id", Variant(2), {}));
  for (const char* name : {"S", "F", "C", "D", "B", "M", "X"})
    EXPECT_TRUE(kinds->FieldByName(name)->IsNull()) << name;

  // A SELECT finds the row by each kind of value; one that matches nothing finds none.
  struct Case {
    // A condition with the one parameter v, the setter that gives it a value of a certain type,
    // and the number of rows expected.
    const char* Where;
    std::function<void(TTabraParam&)> Set;
    int32_t Rows;
  };
  // Row 2 is null in all fields but the key, and a comparison with null is not true. So F > 2.5
  // finds just row 1, and B = false finds nothing.
  const std::vector<Case> cases = {
      {"S = :v", [](TTabraParam& p) { p.SetAsString("Kuala Lumpur"); }, 1},
      {"S = :v", [](TTabraParam& p) { p.SetAsString("Ipoh"); }, 0},
      {"Id = :v", [](TTabraParam& p) { p.SetAsInteger(2); }, 1},
      {"F > :v", [](TTabraParam& p) { p.SetAsFloat(2.5); }, 1},
      {"F > :v", [](TTabraParam& p) { p.SetAsFloat(3.0); }, 0},
      {"C = :v", [](TTabraParam& p) { p.SetAsCurrency(Currency::FromRaw(1234500)); }, 1},
      {"D = :v", [](TTabraParam& p) { p.SetAsDate(EncodeDate(2026, 2, 28)); }, 1},
      {"D < :v", [](TTabraParam& p) { p.SetAsDate(EncodeDate(2026, 2, 28)); }, 0},
      {"B = :v", [](TTabraParam& p) { p.SetAsBoolean(true); }, 1},
      {"B = :v", [](TTabraParam& p) { p.SetAsBoolean(false); }, 0},
  };
  for (const Case& c : cases) {
    auto select = Query(std::string("select Id from kinds where ") + c.Where);
    c.Set(*select->ParamByName("v"));
    select->Open();
    EXPECT_EQ(select->RecordCount(), c.Rows) << c.Where;
    // The Id case matches row 2 and the other matching cases row 1. Cases without rows are
    // skipped, as they have no record to read.
    if (c.Rows == 1 && std::string(c.Where) != "Id = :v") EXPECT_EQ(Id(*select), 1) << c.Where;
  }

  // Opened again with another value, a query shows the rows of that value.
  auto above = Query("select Id from items where Amount > :low order by Id");
  above->ParamByName("low")->SetAsInteger(870);
  above->Open();
  EXPECT_EQ(above->RecordCount(), 10);
  above->Close();
  // The parameter changes its type between the openings, from integer to float, while the
  // statement stays the same. 298 * 3 = 894 is the first amount above 893.5.
  above->ParamByName("low")->SetAsFloat(893.5);
  above->Open();
  EXPECT_EQ(Ids(*above), (std::vector<int32_t>{298, 299, 300}));

  // An UPDATE takes its new values and its condition from parameters.
  auto update = Query("update kinds set S = :s, C = :c, B = :b where Id = :id");
  update->ParamByName("s")->SetAsString("Johor Bahru");
  update->ParamByName("c")->SetAsCurrency(Currency::FromRaw(5000));  // 0.5
  update->ParamByName("b")->SetAsBoolean(false);
  update->ParamByName("id")->SetAsInteger(2);
  update->ExecSQL();
  EXPECT_EQ(update->RowsAffected(), 1);
  kinds->Refresh();
  ASSERT_TRUE(kinds->Locate("Id", Variant(2), {}));
  EXPECT_EQ(kinds->FieldByName("S")->AsString(), "Johor Bahru");
  EXPECT_EQ(kinds->FieldByName("C")->AsFloat(), 0.5);
  // Null and false are told apart: the field must hold a value, and that value must be false.
  EXPECT_FALSE(kinds->FieldByName("B")->IsNull());
  EXPECT_FALSE(kinds->FieldByName("B")->AsBoolean());
  // The UPDATE does not name D, so it stays null as inserted.
  EXPECT_TRUE(kinds->FieldByName("D")->IsNull());

  // A live result chosen by a parameter: a change through it is stored.
  auto live = Query("select * from items where Id = :id", true);
  live->ParamByName("id")->SetAsInteger(12);
  live->Open();
  ASSERT_EQ(live->RecordCount(), 1);
  EXPECT_EQ(Id(*live), 12);
  live->Edit();
  live->FieldByName("Name")->SetAsString("chosen by a parameter");
  live->Post();
  auto items = Items("Far");
  ASSERT_TRUE(items->Locate("Id", Variant(12), {}));
  EXPECT_EQ(Name(*items), "chosen by a parameter");

  // A DELETE whose condition is a parameter.
  auto remove = Query("delete from kinds where S = :s");
  remove->ParamByName("s")->SetAsString("Johor Bahru");
  remove->ExecSQL();
  EXPECT_EQ(remove->RowsAffected(), 1);
  kinds->Refresh();
  // The row with id 1 is left, since its text is still "Kuala Lumpur".
  EXPECT_EQ(kinds->RecordCount(), 1);
}

TEST_F(RemoteDataSetsTest, BlockReadsShowWhatSingleStepsShowWithARequestPerBlock) {
  auto session = Connect("Far");
  const TRemoteSession& wire = *RemoteSessionOf(*session);
  constexpr int BlockSize = 20;
  struct Case {
    const char* What;
    std::function<std::unique_ptr<TDataSet>()> Open;
    // Zero means the case gives no count. Its rows are then checked just by comparing the two
    // walks and by the minimum below.
    size_t Rows;
  };
  const auto table = [](const std::string& index, const std::function<void(TTabraTable&)>& set) {
    // Captures by value, since the index name and the setter are parameters whose originals are
    // gone by the time the opener runs.
    return [=]() -> std::unique_ptr<TDataSet> {
      std::unique_ptr<TTabraTable> items = Items("Far", index);
      if (set) set(*items);
      return items;
    };
  };
  const Case cases[] = {
      {"the table by id", table("", nullptr), ItemRows},
      {"the table by name", table("ByName", nullptr), ItemRows},
      {"a range", table("", [](TTabraTable& t) {
         t.SetRangeStart();
         t.FieldByName("Id")->SetAsInteger(11);
         t.SetRangeEnd();
         // Ids 11 to 150 with both ends included: 140 records.
         t.FieldByName("Id")->SetAsInteger(150);
         t.ApplyRange();
       }), 140},
      {"a filter", table("", [](TTabraTable& t) {
         t.SetFilter("Amount > 600");
         t.SetFiltered(true);
       }), 0},
      {"a query result", [] {
         auto q = Query("select Id, Name from items where Id > 100 order by Name");
         q->Open();
         return std::unique_ptr<TDataSet>(std::move(q));
       }, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<TDataSet> single = c.Open();
    // Read after the dataset is open, so the requests for opening do not count.
    uint64_t before = wire.RequestCount();
    const std::vector<std::string> stepped = Walk(*single);
    const uint64_t singleRequests = wire.RequestCount() - before;
    // Walk lists each record twice, once in each direction.
    const size_t rows = stepped.size() / 2;
    if (c.Rows != 0) EXPECT_EQ(rows, c.Rows);
    // With no more rows than one block holds, the comparison of request counts would prove little.
    ASSERT_GT(rows, size_t(BlockSize));
    // Read singly, each step costs at least one request, in both directions.
    EXPECT_GE(singleRequests, 2 * rows);

    std::unique_ptr<TDataSet> block = c.Open();
    block->SetBlockReadSize(BlockSize);
    before = wire.RequestCount();
    // Equal texts mean the same records, order and sequence numbers, forwards and backwards,
    // across the block borders.
    EXPECT_EQ(Walk(*block), stepped);
    const uint64_t blockRequests = wire.RequestCount() - before;
    // Each way: one request to stand at the end, one per block, and the one that finds the end.
    EXPECT_LE(blockRequests, 2 * (rows / BlockSize + 3)) << singleRequests;
  }
}

TEST_F(RemoteDataSetsTest, RecordsReadAheadShowAsReadUntilARefreshOrAWrite) {
  auto first = Connect("Far");
  auto second = Connect("Second");
  const TRemoteSession& wire = *RemoteSessionOf(*first);
  auto mine = Items("Far");
  auto theirs = Items("Second");
  // An assertion that fails in here ends just the lambda; the test itself goes on and fails at its
  // later checks.
  const auto rename = [&](int32_t id, const std::string& name) {
    ASSERT_TRUE(theirs->Locate("Id", Variant(id), {}));
    theirs->Edit();
    theirs->FieldByName("Name")->SetAsString(name);
    theirs->Post();
  };
  // Steps forward only, so the id wanted has to be at or after the current record. If it is not
  // found, the assertion reports the record the table stopped on.
  const auto moveTo = [&](int32_t id) {
    while (!mine->Eof() && Id(*mine) != id) mine->Next();
    ASSERT_EQ(Id(*mine), id);
  };

  mine->SetBlockReadSize(10);
  mine->First();  // ids 1 to 10 in one block
  ASSERT_TRUE(theirs->Locate("Id", Variant(5), {}));
  // Kept before the rename, as this is the value the first session already holds in its block.
  const std::string asRead = Name(*theirs);
  rename(5, "changed after its read");
  // The counter belongs to the first session, so the other client's search and edit do not show in
  // it.
  uint64_t before = wire.RequestCount();
  moveTo(5);
  EXPECT_EQ(Name(*mine), asRead);
  // No request was made, so the four steps were served from the block read before.
  EXPECT_EQ(wire.RequestCount(), before);
  moveTo(11);  // ids 11 to 20 in the next block
  // The step from id 10 to 11 leaves the first block and costs exactly one request, which brings
  // the next ten records.
  EXPECT_EQ(wire.RequestCount(), before + 1);
  moveTo(20);
  EXPECT_EQ(wire.RequestCount(), before + 1);

  // A refresh reads again.
  mine->Refresh();
  mine->First();
  moveTo(5);
  EXPECT_EQ(Name(*mine), "changed after its read");

  // A write of this session drops what was read ahead: the steps after it read again.
  moveTo(11);  // ids 12 to 20 wait
  before = wire.RequestCount();
  // Query uses the "Far" session by default, the same one the table is read through. That makes it
  // this session's own write, unlike the rename by the other client.
  auto update = Query("update items set Name = 'renamed here' where Id = 13");
  update->ExecSQL();
  const uint64_t afterWrite = wire.RequestCount();
  EXPECT_GT(afterWrite, before);
  moveTo(13);
  EXPECT_EQ(Name(*mine), "renamed here");
  // The steps to 12 and 13 share one request: the waiting records were dropped, and one new block
  // replaced them.
  EXPECT_EQ(wire.RequestCount(), afterWrite + 1);
}

TEST_F(RemoteDataSetsTest, TransactionStatementsOfAQueryAreTheDatabasesTransaction) {
  auto session = Connect("Far");
  auto items = Items("Far");
  TTabraDatabase& database = *items->Database();
  // Each statement runs in a query of its own, which is gone afterwards. The transaction therefore
  // has to belong to the database and not to the query that began it.
  const auto run = [](const std::string& sql) { Query(sql)->ExecSQL(); };
  const auto insert = [&](int32_t id) {
    run("insert into items (Id, Name) values (" + std::to_string(id) + ", 'in a transaction')");
  };
  run("start transaction");
  EXPECT_TRUE(database.InTransaction());
  insert(ItemRows + 1);
  run("rollback");
  EXPECT_FALSE(database.InTransaction());
  items->Refresh();
  EXPECT_EQ(items->RecordCount(), ItemRows);

  // Begun by a statement and ended by the database, and the other way round.
  run("start transaction");
  EXPECT_TRUE(database.InTransaction());
  insert(ItemRows + 2);
  // Ends through the component what a statement began, so both have to see the same transaction
  // state.
  database.Commit();
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  insert(ItemRows + 3);
  run("commit work");
  EXPECT_FALSE(database.InTransaction());
  // The transaction has ended already, so a further commit is an error, and the check below shows
  // that it does not leave one open.
  EXPECT_EQ(CodeOf([&] { run("commit"); }), TABRA_SQLEXEC);
  EXPECT_FALSE(database.InTransaction());
  database.StartTransaction();
  insert(ItemRows + 4);
  run("rollback work");
  EXPECT_FALSE(database.InTransaction());

  auto other = Connect("Other");
  auto theirs = Items("Other");
  // Ids 302 and 303 were committed, while 301 and 304 were rolled back: 300 + 2 = 302 records.
  EXPECT_EQ(theirs->RecordCount(), ItemRows + 2);
  EXPECT_TRUE(theirs->Locate("Id", Variant(ItemRows + 2), {}));
  EXPECT_TRUE(theirs->Locate("Id", Variant(ItemRows + 3), {}));
}

}  // namespace
}  // namespace servertest
}  // namespace tb
