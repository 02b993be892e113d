// Filters, saved results and server procedures through the server: expression filters of 4.10
// and 4.11 clients give the rows a local filter gives, filter handles and received trees are
// checked, a callback filter asks the client about each record, a result is saved as a table
// and read back only with the create right on both databases, and procedures answer their
// results to users who may run them and 11300 to everyone else.
//
// Filters and saved results run against the server program (tabrasrv) with this process as the
// client; procedures need a handler in the server, so they run against a server in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/tabraprocedure.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/engine/tabraeng.h"
#include "engine/expr/expparser.h"
#include "engine/expr/exptree.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "engine/storage/base/engerror.h"
#include "platform/rtl/strutils.h"
#include "server/dataserver.h"
#include "server/testing/servertest_util.h"
#include "server/testing/statementwire.h"

namespace tb {
namespace servertest {
namespace {

constexpr uint32_t ReadRight = 1u << 0;
constexpr uint32_t CreateRight = 1u << 4;

int32_t IdOf(std::string_view record) {
  int32_t id = 0;
  std::memcpy(&id, record.data() + 26, 4);  // header, then field 1's null flag
  return id;
}

class FilterRequestsTest : public TServerFixture {
protected:
  std::unique_ptr<TRemoteSession> Login(const std::string& user, const std::string& password,
                                        int64_t version = RemoteEngineVersion) {
    TRemoteSettings s;
    s.Port = port_;
    s.User = user;
    s.Password = password;
    s.ClientVersion = version;
    auto session = std::make_unique<TRemoteSession>(s);
    session->Connect();
    session->Login();
    return session;
  }

  // Prepares and executes the statement on a new statement object: its handle.
  static uint32_t RunStatement(TRemoteSession& session, uint32_t database, const std::string& sql) {
    const uint32_t statement = CreateStatement(session, database);
    {
      TRemoteSession::TRequest r = session.Begin(REQUEST_PREPARESTMT);
      WritePrepare(r.Message(), statement, sql);
      r.Exchange();
    }
    TRemoteSession::TRequest e = session.Begin(REQUEST_EXECUTESTMT);
    WriteExecute(e.Message(), statement);
    e.Exchange();
    return statement;
  }

  // Every record the cursor shows, from the start, in blocks.
  static std::vector<std::vector<uint8_t>> ReadAll(TRemoteCursor& cursor) {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<TRemoteRecord> got;
    int32_t result = cursor.ReadFirstRecordBlock(50, got);
    for (;;) {
      for (const TRemoteRecord& r : got) rows.push_back(r.Data);
      if (result != 0 || got.empty()) break;
      result = cursor.ReadNextRecordBlock(50, got);
    }
    return rows;
  }

  // The rows of a local cursor on a table of Sales, after `adjust` (a filter, say).
  std::vector<std::vector<uint8_t>> LocalRows(const std::string& table,
                                              const std::function<void(TDataCursor&)>& adjust) {
    TTabraDatabase db;
    db.SetDatabaseName("Local");
    db.SetDirectory(SalesDir());
    db.Open();
    std::vector<std::vector<uint8_t>> rows;
    {
      TDataCursor cursor(*EngineDirectoryOf(db));
      cursor.SetTableName(table);
      cursor.Open();
      if (adjust) adjust(cursor);
      std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0) rows.push_back(record);
    }
    db.Close();
    return rows;
  }

  std::string LocalFiltered(const std::string& text, bool noPartialCompare,
                            bool caseInsensitive) {
    return RowsDigest(LocalRows("items", [&](TDataCursor& cursor) {
      cursor.ActivateFilter(cursor.AddFilter(
          text, {.NoPartialCompare = noPartialCompare, .CaseInsensitive = caseInsensitive}, {},
          nullptr));
    }));
  }

  // Adds database "Archive" and user "maker" (create right on Archive, read on Sales); bob
  // may only read Archive.
  void AddArchive() {
    EditConfiguration([&](TConfiguration& c) {
      AddDatabaseFolder(c, "Archive", "archive");
      ASSERT_TRUE(c.AddUser("maker", "maker-pw", "", false, 10));
      ASSERT_TRUE(c.AddDatabaseUser("Archive", "maker", ReadRight | CreateRight));
      ASSERT_TRUE(c.AddDatabaseUser("Sales", "maker", ReadRight));
      ASSERT_TRUE(c.AddDatabaseUser("Archive", "bob", ReadRight));
    });
  }
};

// --- Expression and callback filters ------------------------------------------------------------

TEST_F(FilterRequestsTest, ExpressionFiltersOfOldAndNewClientsShowTheRowsOfALocalFilter) {
  ASSERT_NE(StartServer(), 0);
  struct TCase {
    const char* Text;
    bool NoPartialCompare;
    bool CaseInsensitive;
    size_t Rows;
  };
  const TCase cases[] = {
      {"Id <= 10", false, false, 10},
      {"Id > 250 AND Amount < 780", false, false, 9},
      {"Name = 'ITEM100*'", false, true, 10},
      {"Name = 'ITEM100*'", false, false, 0},
      {"Name = 'item100*'", true, false, 0},
      {"Name IN ('item1000', 'item1007') OR Id = 3", false, false, 3},
      {"Id < 5 OR Born > CURRENT_DATE", false, false, 4},
  };
  for (const int64_t version : {int64_t(41000), int64_t(41100), RemoteEngineVersion}) {
    auto session = Login("reader", "reader-pw", version);
    TRemoteCursor cursor(*session, session->OpenDatabase("Sales", false));
    cursor.Open("items");
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Text) + " version " + std::to_string(version));
      uint8_t level = 99;
      const int32_t filter =
          cursor.AddExpressionFilter(c.Text, c.NoPartialCompare, c.CaseInsensitive, false, &level);
      EXPECT_NE(filter, 0);
      EXPECT_LE(level, 2);
      cursor.ActivateFilter(filter);
      const auto rows = ReadAll(cursor);
      EXPECT_EQ(rows.size(), c.Rows);
      EXPECT_EQ(RowsDigest(rows), LocalFiltered(c.Text, c.NoPartialCompare, c.CaseInsensitive));
      cursor.DropFilter(filter);
    }
    // A filter on the primary index's field is answered from the index.
    uint8_t level = 0;
    cursor.DropFilter(cursor.AddExpressionFilter("Id = 7", false, false, false, &level));
    EXPECT_EQ(level, FILTER_FULLY_OPTIMIZED);
  }
}

TEST_F(FilterRequestsTest, FilterHandlesAreCheckedAndZeroNamesEveryFilter) {
  ASSERT_NE(StartServer(), 0);
  auto session = Login("reader", "reader-pw");
  const uint32_t sales = session->OpenDatabase("Sales", false);
  TRemoteCursor first(*session, sales);
  TRemoteCursor second(*session, sales);
  first.Open("items");
  second.Open("items");
  const int32_t low = first.AddExpressionFilter("Id <= 100", false, false, false);
  const int32_t fifty = first.AddExpressionFilter("Id < 51", false, false, false);
  // A handle never issued, another cursor's, and a dropped one are refused by the engine.
  EXPECT_EQ(CodeOf([&] { first.ActivateFilter(987654); }), TABRA_NOSUCHFILTER);
  EXPECT_EQ(CodeOf([&] { second.ActivateFilter(low); }), TABRA_NOSUCHFILTER);
  EXPECT_EQ(CodeOf([&] { second.DropFilter(low); }), TABRA_NOSUCHFILTER);
  first.ActivateFilter(0);
  EXPECT_EQ(ReadAll(first).size(), 50u);
  first.DeactivateFilter(fifty);
  EXPECT_EQ(ReadAll(first).size(), 100u);
  first.DropFilter(low);
  EXPECT_EQ(CodeOf([&] { first.DeactivateFilter(low); }), TABRA_NOSUCHFILTER);
  EXPECT_EQ(ReadAll(first).size(), 300u);
  // 0 drops every filter left.
  first.ActivateFilter(fifty);
  EXPECT_EQ(ReadAll(first).size(), 50u);
  first.DropFilter(0);
  EXPECT_EQ(CodeOf([&] { first.ActivateFilter(fifty); }), TABRA_NOSUCHFILTER);
  EXPECT_EQ(ReadAll(first).size(), 300u);
}

TEST_F(FilterRequestsTest, ReceivedTreesThatTheGrammarCannotMakeAreRefused) {
  ASSERT_NE(StartServer(), 0);
  auto session = Login("reader", "reader-pw");
  TRemoteCursor cursor(*session, session->OpenDatabase("Sales", false));
  cursor.Open("items");
  // The tree of "Id = 5" (binary node, column, constant), spoiled by `spoil`, sent raw.
  auto send = [&](const std::function<void(TExpToken& root)>& spoil) {
    TExpressionParser parser(nullptr);
    parser.SetText("Id = 5");
    parser.NextToken();
    TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
    spoil(*tree);
    ExpressionKindsToWire(tree.get());
    std::vector<uint8_t> stream;
    const uint32_t length = StreamExpressionTree(tree.get(), stream);
    return CodeOf([&] {
      TRemoteSession::TRequest r = session->Begin(REQUEST_ADDEXPRFILTER);
      r.Message().WriteValue<uint32_t>(cursor.Handle());
      r.Message().WriteValue<int32_t>(int32_t(length));
      r.Message().WriteParam(stream.data(), length);
      r.Message().WriteFlag(false);
      r.Message().WriteFlag(false);
      r.Message().WriteFlag(false);
      r.Exchange();
    });
  };
  struct TCase {
    const char* Name;
    std::function<void(TExpToken&)> Spoil;
  };
  const TCase cases[] = {
      {"an integer constant of one byte", [](TExpToken& t) { t.Right->SetValueSize(1); }},
      {"a text constant of no bytes",
       [](TExpToken& t) {
         t.Right->DataType = FLD_STRING;
         t.Right->SetValueSize(0);
       }},
      {"a BLOB constant", [](TExpToken& t) { t.Right->DataType = FLD_BLOB; }},
      {"a partial compare node", [](TExpToken& t) { t.Kind = EXP_COMPARE; }},
      {"a node kind the grammar never makes", [](TExpToken& t) { t.Kind = EXP_KIND7; }},
      {"the star column", [](TExpToken& t) { t.Left->ColumnName = "*"; }},
      {"an unknown column", [](TExpToken& t) { t.Left->ColumnName = "Nowhere"; }},
      {"a column with an operand",
       [](TExpToken& t) {
         t.Left->Left = t.Right;
         t.Right = nullptr;
       }},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(send(c.Spoil), TABRA_INVALIDFILTER) << c.Name;
  }
  // A client's field number, sizes and preparation marks are not taken: the server types the
  // tree itself, so a tree that lies about them still filters correctly.
  EXPECT_EQ(send([](TExpToken& t) {
              t.Left->FieldNo = 999;
              t.Left->SetValueSize(4000);
              t.PartialLength = 4000;
              t.OptimizeLevel = 2;
            }),
            0);
  // Bytes that are no tree at all.
  EXPECT_NE(CodeOf([&] {
              TRemoteSession::TRequest r = session->Begin(REQUEST_ADDEXPRFILTER);
              r.Message().WriteValue<uint32_t>(cursor.Handle());
              r.Message().WriteValue<int32_t>(5);
              r.Message().WriteParam("\x07\x00\x00\x00x", 5);
              for (int i = 0; i < 3; ++i) r.Message().WriteFlag(false);
              r.Exchange();
            }),
            0);
  // The connection is still good.
  const int32_t filter = cursor.AddExpressionFilter("Id = 5", false, false, false);
  cursor.ActivateFilter(filter);
  const auto rows = ReadAll(cursor);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(IdOf({reinterpret_cast<const char*>(rows[0].data()), rows[0].size()}), 5);
}

TEST_F(FilterRequestsTest, ACallbackFilterAsksTheClientAboutEachRecord) {
  ASSERT_NE(StartServer(), 0);
  for (const int64_t version : {int64_t(41000), RemoteEngineVersion}) {
    SCOPED_TRACE(version);
    auto session = Login("reader", "reader-pw", version);
    std::atomic<int> asked{0};
    session->OnFilterRecord = [&](std::string_view record, int32_t) {
      ++asked;
      return IdOf(record) % 2 == 0;
    };
    TRemoteCursor cursor(*session, session->OpenDatabase("Sales", false));
    cursor.Open("items");
    const int32_t filter = cursor.AddCallbackFilter(false, false);
    cursor.ActivateFilter(filter);
    EXPECT_GE(asked.load(), ItemRows);
    const auto rows = ReadAll(cursor);
    ASSERT_EQ(rows.size(), size_t(ItemRows / 2));
    for (const auto& r : rows) {
      EXPECT_EQ(IdOf({reinterpret_cast<const char*>(r.data()), r.size()}) % 2, 0);
    }
    // After another session changed the table, a walk record by record still shows only the
    // records the client lets pass.
    auto writer = Login("bob", "bob-pw");
    RunStatement(*writer, writer->OpenDatabase("Sales", false),
                 "UPDATE items SET Amount = Amount + 1 WHERE Id < 100");
    cursor.SetToBegin();
    std::vector<uint8_t> record;
    size_t walked = 0;
    while (cursor.GetNextRecord(record) == 0) {
      ++walked;
      EXPECT_EQ(IdOf({reinterpret_cast<const char*>(record.data()), record.size()}) % 2, 0);
    }
    EXPECT_EQ(walked, size_t(ItemRows / 2));
    // Together with an expression filter: both must pass.
    cursor.ActivateFilter(cursor.AddExpressionFilter("Id <= 20", false, false, false));
    EXPECT_EQ(ReadAll(cursor).size(), 10u);
    cursor.DropFilter(0);
    EXPECT_EQ(ReadAll(cursor).size(), size_t(ItemRows));
  }
}

// While the server waits for the client's answer about a record, the client may still make
// requests (a password hook does); but one that would end the session or the database, or free,
// close or move the cursor being filtered, is refused, and the filtering goes on.
TEST_F(FilterRequestsTest, ARequestMadeWhileTheClientIsAskedLeavesWhatTheAskingRequestUsesAlone) {
  struct TCase {
    uint16_t code;
    bool namesCursor;  // else the database
    int expected;
  };
  const TCase cases[] = {
      {REQUEST_FREECURSOR, true, TABRA_REMOTEINVREQUEST},
      {REQUEST_CLOSECURSOR, true, TABRA_REMOTEINVREQUEST},
      {REQUEST_SETTOBEGIN, true, TABRA_REMOTEINVREQUEST},
      {REQUEST_CLOSEDATADIR, false, TABRA_REMOTEINVREQUEST},
      {REQUEST_LOGOUT, false, TABRA_REMOTEINVREQUEST},
      // What leaves the cursor alone is served.
      {REQUEST_GETTABLENAMES, false, 0},
  };
  ASSERT_NE(StartServer(), 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.code);
    auto session = Login("bob", "bob-pw");
    const uint32_t database = session->OpenDatabase("Sales", false);
    TRemoteCursor cursor(*session, database);
    cursor.Open("items");
    std::optional<int> nested;
    session->OnFilterRecord = [&](std::string_view record, int32_t) {
      if (!nested) {
        nested = CodeOf([&] {
          TRemoteSession::TRequest r = session->Begin(c.code);
          if (c.code != REQUEST_LOGOUT) {
            r.Message().WriteValue<uint32_t>(c.namesCursor ? cursor.Handle() : database);
          }
          r.Exchange();
        });
      }
      return IdOf(record) % 2 == 0;
    };
    cursor.ActivateFilter(cursor.AddCallbackFilter(false, false));
    EXPECT_EQ(nested, c.expected);
    EXPECT_EQ(ReadAll(cursor).size(), size_t(ItemRows / 2));
  }
}

// --- Saving a result ---------------------------------------------------------------------------

class SaveResultTest : public FilterRequestsTest {
protected:
  // Runs the SELECT on a new statement of the database and saves its result: the code.
  uint16_t SaveSelect(TRemoteSession& session, uint32_t database, const std::string& sql,
                      const std::string& targetDatabase, const std::string& table,
                      int* progressCalls = nullptr) {
    return CodeOf([&] {
      const uint32_t statement = RunStatement(session, database, sql);
      TRemoteSession::TRequest s = session.Begin(REQUEST_SAVERESULT);
      s.Message().WriteValue<uint32_t>(statement);
      s.Message().WriteText(targetDatabase);
      s.Message().WriteText(table);
      s.Message().WriteFlag(progressCalls != nullptr);
      TRemoteMessage* reply = &s.Exchange();
      // Progress arrives as callbacks that wait for nothing (the session has read their kind).
      while (reply->Code() == RemoteCallbackCode) {
        const int16_t percent = reply->ReadValue<int16_t>();
        EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
        if (progressCalls != nullptr) ++*progressCalls;
        reply = &s.Continue();
      }
    });
  }

  // The rows of "SELECT * FROM table" read through the server.
  static size_t CountRows(TRemoteSession& session, uint32_t database, const std::string& table) {
    TRemoteCursor cursor(session, database);
    cursor.Open(table);
    return ReadAll(cursor).size();
  }
};

TEST_F(SaveResultTest, ASavedResultIsATableWithTheResultsRows) {
  ASSERT_NE(StartServer(), 0);
  auto bob = Login("bob", "bob-pw");
  const uint32_t sales = bob->OpenDatabase("Sales", false);
  int progress = 0;
  ASSERT_EQ(SaveSelect(*bob, sales, "SELECT Id, Name FROM items WHERE Id <= 20", "Sales",
                       "firsttwenty", &progress),
            0);
  EXPECT_GT(progress, 0);
  EXPECT_EQ(CountRows(*bob, sales, "firsttwenty"), 20u);
  // Read back from the file by another session, the same rows as a local read of it.
  auto reader = Login("reader", "reader-pw");
  TRemoteCursor cursor(*reader, reader->OpenDatabase("Sales", false));
  cursor.Open("firsttwenty");
  const auto rows = ReadAll(cursor);
  EXPECT_EQ(rows.size(), 20u);
  cursor.Close();
  int32_t fields = 0;
  const auto local =
      LocalRows("firsttwenty", [&](TDataCursor& c) { fields = c.GetFieldCount(); });
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(RowsDigest(rows), RowsDigest(local));
  // Into the client's in-memory database, and again over an existing table.
  EXPECT_EQ(SaveSelect(*bob, sales, "SELECT * FROM items WHERE Id > 295", "Memory", "tail"), 0);
  EXPECT_EQ(CountRows(*bob, bob->OpenDatabase("memory", false), "tail"), 5u);
  EXPECT_EQ(SaveSelect(*bob, sales, "SELECT * FROM items WHERE Id > 290", "", "firsttwenty"), 0);
  EXPECT_EQ(CountRows(*bob, sales, "firsttwenty"), 10u);
}

TEST_F(SaveResultTest, SavingNeedsTheCreateRightOnBothDatabases) {
  AddArchive();
  ASSERT_NE(StartServer(), 0);
  struct TCase {
    const char* User;
    const char* Password;
    const char* Target;
    const char* Table;
    uint16_t Code;
  };
  const TCase cases[] = {
      // Read right only on the statement's database.
      {"reader", "reader-pw", "Sales", "copy1", TABRA_REMOTENOTAUTH},
      // Create on the statement's database, read only on the target.
      {"bob", "bob-pw", "Archive", "copy2", TABRA_REMOTENOTAUTH},
      // Create on the target, read only on the statement's database.
      {"maker", "maker-pw", "Archive", "copy3", TABRA_REMOTENOTAUTH},
      // A target that does not exist, and a table name that leaves the database.
      {"bob", "bob-pw", "Nowhere", "copy5", TABRA_REMOTENODB},
      {"bob", "bob-pw", "Sales", "../archive/copy6", TABRA_REMOTEINVREQUEST},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.User) + " to " + c.Target + "/" + c.Table);
    auto session = Login(c.User, c.Password);
    const uint32_t sales = session->OpenDatabase("Sales", false);
    EXPECT_EQ(SaveSelect(*session, sales, "SELECT * FROM items", c.Target, c.Table), c.Code);
  }
  // Nothing was written anywhere.
  for (const char* folder : {"sales", "archive"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / folder)) {
      EXPECT_EQ(entry.path().filename().string().rfind("copy", 0), std::string::npos)
          << entry.path();
    }
  }
  // With the right on both, the same save goes through.
  auto bob = Login("bob", "bob-pw");
  EXPECT_EQ(SaveSelect(*bob, bob->OpenDatabase("Sales", false), "SELECT * FROM items", "Sales",
                       "copy7"),
            0);
}

// --- Server procedures --------------------------------------------------------------------------

class ProcedureTest : public FilterRequestsTest {
protected:
  void TearDown() override {
    server.reset();
    GetEngineHost().ServerEvents.OnServerProcedure = nullptr;
    FilterRequestsTest::TearDown();
  }

  // A server in this process with procedures "Twice" and "Quiet" (bob may run both; reader is
  // listed on "Twice" without the run right and not at all on "Quiet"), and the handler of both.
  void Start() {
    EditConfiguration([](TConfiguration& c) {
      ASSERT_TRUE(c.AddProcedure("Twice", "doubles N, echoes Label"));
      ASSERT_TRUE(c.AddProcedure("Quiet", "no results"));
      ASSERT_TRUE(c.AddProcedureUser("Twice", "bob", 1));
      ASSERT_TRUE(c.AddProcedureUser("Quiet", "bob", 1));
      ASSERT_TRUE(c.AddProcedureUser("Twice", "reader", 0));
    });
    GetEngineHost().ServerEvents.OnServerProcedure = [this](TSessionBase* session,
                                                            const std::string& name) {
      ++ran;
      TServerProcedureCall* call = ServerProcedureCallOf(session);
      if (call == nullptr || !SameText(name, "Twice")) return 0;
      bool abort = false;
      call->Progress("halfway", 50, abort);
      aborted = abort;
      const TProcedureValue* n = call->FindParam("n");
      const TProcedureValue* label = call->FindParam("Label");
      call->AddResult("Twice", FLD_INTEGER).SetInteger(n != nullptr ? 2 * n->Integer() : -1);
      call->AddResult("Echo", FLD_STRING, 20).SetText(label != nullptr ? label->Text() : "");
      call->AddResult("Nothing", FLD_INTEGER);
      return 0;
    };
    TServerSettings settings;
    settings.MainPort = 0;
    settings.AdminPort = 0;
    settings.ConfigFileName = ConfigFile();
    server = std::make_unique<TDataServer>(settings);
    server->StartServer();
    port_ = server->MainPort();
  }

  static TFieldDefinition Definition(const char* name, uint8_t type, uint16_t size) {
    TFieldDefinition d;
    std::memset(&d, 0, sizeof d);
    d.Name.Set(name);
    d.DataType = type;
    d.Size = size;
    CalcFieldPhysicalSize(d);
    return d;
  }

  struct TResult {
    std::string Name;
    uint8_t Type = 0;
    bool IsNull = true;
    std::string Value;
  };

  // Calls the procedure with N (integer) and Label (text): the code and the results.
  uint16_t Call(TRemoteSession& session, const std::string& name, int32_t n,
                const std::string& label, std::vector<TResult>& results) {
    return CodeOf([&] {
      TRemoteSession::TRequest r = session.Begin(REQUEST_PROCEDURE);
      TRemoteMessage& m = r.Message();
      m.WriteText(name);
      m.WriteValue<int16_t>(2);
      const TFieldDefinition number = Definition("N", FLD_INTEGER, 0);
      const TFieldDefinition text = Definition("Label", FLD_STRING, 20);
      m.WriteParam(&number, sizeof number);
      m.WriteParam(&text, sizeof text);
      std::string value(5, '\0');
      value[0] = 1;
      std::memcpy(value.data() + 1, &n, 4);
      m.WriteParam(value);
      std::string word(size_t(text.PhysicalSize) + 1, '\0');
      word[0] = 1;
      std::memcpy(word.data() + 1, label.data(), label.size());
      m.WriteParam(word);
      TRemoteMessage& reply = r.Exchange();
      const int16_t count = reply.ReadValue<int16_t>();
      results.assign(size_t(count), {});
      for (TResult& res : results) {
        TFieldDefinition d;
        reply.ReadParam(&d, sizeof d);
        res.Name = d.Name.Get();
        res.Type = d.DataType;
      }
      for (TResult& res : results) {
        const std::string_view slot = reply.ReadParamView();
        res.IsNull = slot.empty() || slot[0] == 0;
        if (!slot.empty()) res.Value.assign(slot.substr(1));
      }
    });
  }

  std::unique_ptr<TDataServer> server;
  std::atomic<int> ran{0};
  std::atomic<bool> aborted{false};
};

TEST_F(ProcedureTest, AProcedureAnswersItsResultsAndReportsProgress) {
  Start();
  auto bob = Login("bob", "bob-pw");
  std::vector<std::string> progress;
  bob->OnRemoteProcedureProgress = [&](const std::string& status, int percent, bool& abort) {
    progress.push_back(status + " " + std::to_string(percent));
    abort = true;
  };
  std::vector<TResult> results;
  ASSERT_EQ(Call(*bob, "twice", 21, "hello", results), 0);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].Name, "Twice");
  EXPECT_EQ(results[0].Type, FLD_INTEGER);
  ASSERT_EQ(results[0].Value.size(), 4u);
  int32_t twice = 0;
  std::memcpy(&twice, results[0].Value.data(), 4);
  EXPECT_EQ(twice, 42);
  EXPECT_FALSE(results[0].IsNull);
  EXPECT_EQ(results[1].Name, "Echo");
  EXPECT_EQ(results[1].Value.size(), 21u);
  EXPECT_STREQ(results[1].Value.c_str(), "hello");
  EXPECT_EQ(results[2].Name, "Nothing");
  EXPECT_TRUE(results[2].IsNull);
  EXPECT_EQ(progress, std::vector<std::string>{"halfway 50"});
  EXPECT_TRUE(aborted.load());
  // A procedure that gives nothing back answers count 0 alone.
  EXPECT_EQ(Call(*bob, "Quiet", 1, "x", results), 0);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(ran.load(), 2);
}

TEST_F(ProcedureTest, AProcedureTheUserMayNotRunLooksLikeAMissingOne) {
  Start();
  std::vector<TResult> results;
  auto reader = Login("reader", "reader-pw");
  auto bob = Login("bob", "bob-pw");
  EXPECT_EQ(Call(*reader, "Twice", 1, "x", results), 11300);  // an entry without the run right
  EXPECT_EQ(Call(*reader, "Quiet", 1, "x", results), 11300);  // no entry at all
  EXPECT_EQ(Call(*bob, "Nowhere", 1, "x", results), 11300);   // no such procedure
  EXPECT_EQ(ran.load(), 0);
  // The refusals leave the connections usable.
  EXPECT_EQ(Call(*bob, "Twice", 2, "y", results), 0);
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
