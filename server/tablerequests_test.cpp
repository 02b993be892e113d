// Backup, restore, data header and table-maintenance requests through the real server program:
// the client is this test process speaking the protocol over 127.0.0.1 with the engine's own
// remote session, and every result is read back through the server or from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/remote/remotecursor.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/tabledefcheck.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/files/datafile.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

// Database rights (bit numbers).
constexpr uint32_t Read = 1u << 0, Create = 1u << 4, Maintain = 1u << 8,
                   Backup = 1u << 9, Restore = 1u << 10;

// The records of a stream saved with record headers (mode 1) at the given places, each made an
// added record (record number 0) of a change stream, after the stream's own header.
std::vector<uint8_t> AddedRecords(const std::vector<uint8_t>& stream,
                                  const std::vector<size_t>& picks) {
  // The stream is walked by hand because its records vary in length. Each field descriptor is five
  // fixed bytes plus as many more as its fifth byte says, so a descriptor whose fifth byte is 4
  // moves the position on by 9.
  size_t at = 16 + 8;  // signature and engine version
  uint16_t count = 0;
  std::memcpy(&count, &stream.at(at), 2);
  at += 2;
  std::vector<std::pair<uint8_t, uint16_t>> fields;  // type and stored size
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t size = 0;
    std::memcpy(&size, &stream.at(at + 1), 2);
    fields.emplace_back(stream.at(at), size);
    at += 5 + stream.at(at + 4);
  }
  // Everything up to here is copied unchanged to the front of the result. The records that follow
  // can only be decoded with these field descriptors.
  const size_t header = at;
  // Records have no length of their own in the stream, so the start of each is found by stepping
  // over the values of the one before it.
  std::vector<size_t> starts;
  while (at < stream.size()) {
    starts.push_back(at);
    at += 25;  // record number, record ID, hash, status
    for (const auto& [type, size] : fields) {
      // One byte precedes every field value. When it is zero, no value bytes follow, and stepping
      // over the stored size anyway would misplace all later records.
      if (stream.at(at++) == 0) continue;
      // A blob takes its own 32-bit length from the stream instead of the size in the descriptor.
      // A blob of 10 bytes therefore takes 14 after its flag byte.
      if (type == FLD_BLOB) {
        int32_t length = 0;
        std::memcpy(&length, &stream.at(at), 4);
        at += 4 + size_t(length);
      } else {
        at += size;
      }
    }
  }
  // The end of the stream is added as one more start, so the range from pick to pick + 1 also
  // holds for the last record. A pick past the last record makes at() throw.
  starts.push_back(at);
  std::vector<uint8_t> out(stream.begin(), stream.begin() + std::ptrdiff_t(header));
  for (size_t pick : picks) {
    // The start is kept as an index, not a pointer, because the insert below may move the buffer.
    const size_t first = out.size();
    out.insert(out.end(), stream.begin() + std::ptrdiff_t(starts.at(pick)),
               stream.begin() + std::ptrdiff_t(starts.at(pick + 1)));
    // The record number is the first four bytes of the 25-byte record header. The record ID, hash
    // and status after it stay as they were saved.
    std::memset(&out[first], 0, 4);
  }
  return out;
}

// One logged-in client with one open database.
struct TClient {
  TClient(int port, const std::string& user, const std::string& password,
          int64_t version = RemoteEngineVersion) {
    // The version given here is what the session announces as its client version. The stream load
    // of an old client uses it to get the older request layout.
    TRemoteSettings settings;
    settings.Port = port;
    settings.Timeout = 60;
    settings.ClientVersion = version;
    Session = std::make_unique<TRemoteSession>(settings);
    Session->Connect();
    // A constructor returns no value, so the fatal ASSERT macros cannot be used here. A refused
    // login is recorded as a failure and the test runs on.
    EXPECT_EQ(Session->TryLogin(user, password), 0);
  }
  TRemoteSession& S() { return *Session; }
  void Open(const std::string& name) { Db = S().OpenDatabase(name, false); }
  // A new closed server cursor of the database.
  uint32_t NewCursor() {
    // The request names the database only. The table goes beside the cursor handle in the request
    // that Named sends next.
    TRemoteSession::TRequest r = S().Begin(REQUEST_CREATECURSOR);
    r.Message().WriteValue<uint32_t>(Db);
    return r.Exchange().ReadValue<uint32_t>();
  }
  // Sends the request and reads the no-wait callbacks before its reply as "kind:text". The
  // session has read the kind already; the kinds met here differ by their parameters: progress
  // (2) is one int16, stepped progress (4) a text and an int16, a log line (5) one text.
  TRemoteMessage& Exchange(TRemoteSession::TRequest& r) {
    // A request can be answered by several messages before its real reply. These callbacks expect
    // no answer, so Continue alone fetches the next message, and the loop ends at the first one
    // that is not a callback.
    TRemoteMessage* reply = &r.Exchange();
    while (reply->Code() == RemoteCallbackCode) {
      const std::string first(reply->ReadParamView());
      // The order of the tests matters: a second parameter marks stepped progress, and only then
      // does a lone parameter of two bytes count as an int16. This relies on log lines not being
      // exactly two bytes long.
      if (!reply->AtEnd()) {
        Callbacks.push_back("4:" + first);
      } else if (first.size() == 2) {
        Callbacks.push_back("2:");
      } else {
        Callbacks.push_back("5:" + first);
      }
      reply = &r.Continue();
    }
    return *reply;
  }
  bool Exists(const std::string& table) {
    TRemoteSession::TRequest r = S().Begin(REQUEST_TABLEEXISTS);
    r.Message().WriteValue<uint32_t>(Db);
    r.Message().WriteText(table);
    return r.Exchange().ReadFlag();
  }
  // Requests carrying only a database handle and what `write` adds; the reply's result flag.
  bool DatabaseFlagRequest(uint16_t code, const std::function<void(TRemoteMessage&)>& write) {
    // The database handle goes first, then the parameters from the caller. Callbacks met on the
    // way end up in Callbacks, so a test can check them after the call returns.
    TRemoteSession::TRequest r = S().Begin(code);
    r.Message().WriteValue<uint32_t>(Db);
    write(r.Message());
    return Exchange(r).ReadFlag();
  }
  bool Backup(const std::string& file, const std::vector<std::string>& tables, bool report) {
    // The number of tables precedes their names. The one report argument sets both closing flags,
    // so a test gets progress and log lines together or neither. The description is fixed, and
    // BackupInfo is later expected to return it.
    return DatabaseFlagRequest(REQUEST_BACKUP, [&](TRemoteMessage& m) {
      m.WriteText(file);
      m.WriteText("nightly");
      m.WriteValue<uint8_t>(6);
      m.WriteValue<int32_t>(int32_t(tables.size()));
      for (const std::string& t : tables) m.WriteText(t);
      m.WriteFlag(report);
      m.WriteFlag(report);
    });
  }
  bool Restore(const std::string& file, const std::vector<std::string>& tables) {
    // Unlike Backup, a restore sends no description and has both closing flags set, so callbacks
    // are asked for on every call.
    return DatabaseFlagRequest(REQUEST_RESTORE, [&](TRemoteMessage& m) {
      m.WriteText(file);
      m.WriteValue<int32_t>(int32_t(tables.size()));
      for (const std::string& t : tables) m.WriteText(t);
      m.WriteFlag(true);
      m.WriteFlag(true);
    });
  }
  // "found description table,table".
  std::string BackupInfo(const std::string& file) {
    // The reply is read strictly in order: flag, description, day count, number of tables, names.
    // The day count has to be taken out even when nothing was found, or the table count would be
    // read from the wrong parameter.
    TRemoteSession::TRequest r = S().Begin(REQUEST_BACKUPINFO);
    r.Message().WriteValue<uint32_t>(Db);
    r.Message().WriteText(file);
    TRemoteMessage& reply = r.Exchange();
    const bool found = reply.ReadFlag();
    std::string text = std::to_string(found) + " " + reply.ReadText() + " ";
    // Taken today (a day count well after 2000) when found.
    EXPECT_EQ(reply.ReadValue<double>() > 40000.0, found);
    for (int32_t i = 0, n = reply.ReadValue<int32_t>(); i < n; ++i) {
      text += (i > 0 ? "," : "") + reply.ReadText();
    }
    return text;
  }

  // A request on a closed cursor naming `table`; `write` adds the rest.
  TRemoteMessage& Named(uint16_t code, const std::string& table,
                        const std::function<void(TRemoteMessage&)>& write,
                        std::unique_ptr<TRemoteSession::TRequest>& request) {
    // NewCursor completes a whole exchange of its own, so it has to run before the next request is
    // begun.
    const uint32_t cursor = NewCursor();
    // The request is handed to the caller because the returned reply belongs to it. The caller
    // must keep it alive until the last value has been read.
    request = std::make_unique<TRemoteSession::TRequest>(S().Begin(code));
    request->Message().WriteValue<uint32_t>(cursor);
    request->Message().WriteText(table);
    // An empty std::function throws when it is called, so requests without further parameters have
    // to skip this step.
    if (write) write(request->Message());
    return Exchange(*request);
  }
  void NamedRequest(uint16_t code, const std::string& table,
                    const std::function<void(TRemoteMessage&)>& write = {}) {
    std::unique_ptr<TRemoteSession::TRequest> request;
    Named(code, table, write, request);
  }
  void Create(const std::string& table, const TTableDefinition& d, bool replace) {
    // The position of the replace flag is part of the layout: it stands between the settings
    // blocks and the structure. The server reads by position, so the order of these writes must
    // not change.
    NamedRequest(REQUEST_CREATETABLE, table, [&](TRemoteMessage& m) {
      m.WriteFlag(false);
      WriteSettings(m, d);
      m.WriteFlag(replace);
      WriteStructure(m, d);
    });
  }
  void Alter(const std::string& table, const TTableDefinition& d) {
    // Here the settings come directly after the table name, and the three flags stand between them
    // and the structure, which differs from the order used by Create.
    NamedRequest(REQUEST_ALTERTABLE, table, [&](TRemoteMessage& m) {
      WriteSettings(m, d);
      m.WriteFlag(true);   // no backup files
      m.WriteFlag(true);   // progress
      m.WriteFlag(false);  // no data-lost questions
      WriteStructure(m, d);
    });
  }
  // Table settings block and text-index settings block (the engine's default stop words).
  static void WriteSettings(TRemoteMessage& m, const TTableDefinition& d) {
    m.WriteValue<int32_t>(0);
    m.WriteValue<int16_t>(1);
    m.WriteValue<int16_t>(0);
    m.WriteFlag(false);
    m.WriteText("");
    m.WriteText(d.Description);
    m.WriteValue<int32_t>(4096);
    m.WriteValue<int32_t>(512);
    m.WriteValue<int32_t>(-1);
    // The text-index settings: the definition's stop words and spaces when given, else the
    // engine's defaults (count -1).
    m.WriteValue<int32_t>(d.StopWordsGiven ? int32_t(d.StopWords.size()) : -1);
    // The words are written whatever StopWordsGiven says. A definition that leaves the flag unset
    // must therefore have no StopWords, or words would follow a count of -1.
    for (const std::string& w : d.StopWords) m.WriteText(w);
    m.WriteText(CharSetToString(d.SpaceChars));
    m.WriteText("");
  }
  // The table's text-index settings: "count words|spaces".
  std::string TextIndexParams(const std::string& table) {
    TRemoteCursor cursor(S(), Db);
    cursor.Open(table);
    TRemoteSession::TRequest r = S().Begin(REQUEST_TEXTINDEXPARAMS);
    r.Message().WriteValue<uint32_t>(cursor.Handle());
    TRemoteMessage& reply = r.Exchange();
    const int32_t count = reply.ReadValue<int32_t>();
    std::string text = std::to_string(count);
    for (int32_t i = 0; i < count; ++i) {
      const std::string word = reply.ReadText();
      // Only the first three words go into the result, but every word is read, since the space
      // characters come after the last one. A table with stop words alpha and beta and spaces "-;"
      // gives "2 alpha beta|-;".
      if (i < 3) text += " " + word;
    }
    text += "|" + reply.ReadText();
    reply.ReadText();
    return text;
  }
  static void WriteStructure(TRemoteMessage& m, const TTableDefinition& d) {
    m.WriteValue<int16_t>(int16_t(d.Fields.size()));
    // Field and index definitions travel as raw memory, so both sides must agree on the exact
    // layout and size of these structures.
    for (const TFieldDefinition& f : d.Fields) m.WriteParam(&f, sizeof f);
    m.WriteValue<uint8_t>(d.SecondaryIndexCount);
    // Slot 0 is sent besides the secondary indexes, hence the <= in the condition. With one
    // secondary index the loop sends slots 0 and 1.
    for (int slot = 0; slot <= d.SecondaryIndexCount; ++slot) {
      m.WriteParam(&d.Indexes[size_t(slot)], sizeof(TIndexDefinition));
    }
    // The last slot of the array is sent separately after the used ones, however many secondary
    // indexes there are.
    m.WriteParam(&d.Indexes[INDEX_SLOT_COUNT - 1], sizeof(TIndexDefinition));
  }

  // A request on an open cursor with its bookmark triple; `write` adds the rest.
  TRemoteMessage& OnCursor(TRemoteCursor& cursor, uint16_t code,
                           const std::function<void(TRemoteMessage&)>& write,
                           std::unique_ptr<TRemoteSession::TRequest>& request) {
    request = std::make_unique<TRemoteSession::TRequest>(S().Begin(code));
    TRemoteMessage& m = request->Message();
    m.WriteValue<uint32_t>(cursor.Handle());
    // Emptying and copying a table take no position, so these two requests carry the handle alone
    // before the caller's parameters. Sending the triple would shift everything that follows it.
    if (code != REQUEST_EMPTYTABLE && code != REQUEST_COPYTABLE) {
      m.WriteParam(cursor.Position().Bookmark.data(), cursor.Position().Bookmark.size());
      m.WriteFlag(cursor.Position().Bof);
      m.WriteFlag(cursor.Position().Eof);
    }
    if (write) write(m);
    return Exchange(*request);
  }
  void CursorRequest(TRemoteCursor& cursor, uint16_t code,
                     const std::function<void(TRemoteMessage&)>& write = {}) {
    std::unique_ptr<TRemoteSession::TRequest> request;
    OnCursor(cursor, code, write, request);
  }
  // Import (560) or export (570) of every field, with a header line.
  void Transfer(const std::string& table, uint16_t code, const std::string& file) {
    // The cursor is opened anew for each transfer, and its position goes along with the request
    // through CursorRequest.
    TRemoteCursor cursor(S(), Db);
    cursor.Open(table);
    CursorRequest(cursor, code, [&](TRemoteMessage& m) {
      m.WriteText(file);
      m.WriteValue<uint8_t>(',');
      m.WriteValue<int16_t>(0);
      m.WriteText("yyyy-mm-dd");
      m.WriteText("hh:nn:ss");
      m.WriteFlag(true);
      m.WriteFlag(false);
      m.WriteFlag(true);
    });
  }
  void Copy(const std::string& database, const std::string& table) {
    // The source is items in every case; the arguments name only the target database and table.
    TRemoteCursor cursor(S(), Db);
    cursor.Open("items");
    CursorRequest(cursor, REQUEST_COPYTABLE, [&](TRemoteMessage& m) {
      m.WriteText(database);
      m.WriteText(table);
      m.WriteFlag(true);
      m.WriteFlag(false);
    });
  }
  // Records of the table (as the position block counts them).
  int32_t Count(const std::string& table) {
    // A new cursor is opened for each count, so the number is the one the server reports at this
    // moment and not one kept from an earlier open.
    TRemoteCursor cursor(S(), Db);
    cursor.Open(table);
    return cursor.Position().RecordCount;
  }

  // The table saved to a stream in `mode`.
  std::vector<uint8_t> SaveStream(const std::string& table, uint8_t mode) {
    TRemoteCursor cursor(S(), Db);
    cursor.Open(table);
    std::unique_ptr<TRemoteSession::TRequest> request;
    TRemoteMessage& reply = OnCursor(
        cursor, REQUEST_SAVETOSTREAM,
        [&](TRemoteMessage& m) {
          m.WriteValue<uint8_t>(mode);
          m.WriteFlag(false);
        },
        request);
    // The length is sent apart from the bytes, and the two must agree.
    const int32_t length = reply.ReadValue<int32_t>();
    const std::string_view bytes = reply.ReadParamView();
    EXPECT_EQ(size_t(length), bytes.size());
    // The bytes are copied because the view points into the reply, which goes away with the
    // request when this method returns.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  // Loads `stream` as changes (mode 2) into the table. With `ask` each failing record is a
  // question (the record, the other record, the record size, the operation, a flag and the
  // error) that `answer` answers from the Id of the record and the operation.
  using TAnswer = std::function<uint8_t(int32_t id, int operation)>;
  void LoadChanges(const std::string& table, const std::vector<uint8_t>& stream, bool ask,
                   const TAnswer& answer) {
    // The request is built by hand here instead of through OnCursor, because Exchange passes over
    // callbacks without answering, while a record error waits for an answer.
    TRemoteCursor cursor(S(), Db);
    cursor.Open(table);
    const size_t idAt = size_t(cursor.FieldDefs.at(0).Offset) + 1;  // after the null flag
    TRemoteSession::TRequest r = S().Begin(REQUEST_LOADFROMSTREAM);
    TRemoteMessage& m = r.Message();
    m.WriteValue<uint32_t>(cursor.Handle());
    m.WriteParam(cursor.Position().Bookmark.data(), cursor.Position().Bookmark.size());
    m.WriteFlag(cursor.Position().Bof);
    m.WriteFlag(cursor.Position().Eof);
    m.WriteValue<int32_t>(int32_t(stream.size()));
    m.WriteParam(stream.data(), stream.size());
    m.WriteValue<uint8_t>(2);
    m.WriteFlag(false);
    m.WriteFlag(ask);
    TRemoteMessage* reply = &r.Exchange();
    while (reply->Code() == RemoteCallbackCode) {
      // All parameters of the question are read in the order they were sent, including those that
      // are only checked. Both record images must have the record size of the open table.
      const std::string_view record = reply->ReadParamView();
      EXPECT_EQ(int(record.size()), cursor.RecordSize());
      EXPECT_EQ(int(reply->ReadParamView().size()), cursor.RecordSize());
      EXPECT_EQ(reply->ReadValue<int32_t>(), cursor.RecordSize());
      const int operation = reply->ReadValue<uint8_t>();
      int32_t id = 0;
      // A record too short to hold the Id leaves id at 0 instead of reading past its end.
      if (record.size() >= idAt + 4) std::memcpy(&id, record.data() + idAt, 4);
      const uint8_t action = answer(id, operation);
      // The answer is a message of its own that is sent without waiting for a reply. The outcome
      // arrives on the original request, so reading goes on there with Continue. The answer
      // function runs only for a question, so an empty one will do when ask is false and no
      // question comes.
      TRemoteSession::TRequest response = S().Begin(REQUEST_CALLBACKRESPONSE);
      response.Message().WriteValue<uint8_t>(action);
      response.Send();
      reply = &r.Continue();
    }
  }

  std::unique_ptr<TRemoteSession> Session;
  // Stays 0 until Open has run. Every request that names the database sends this handle, so Open
  // must come first.
  uint32_t Db = 0;
  // Grows over the whole life of the client and is not cleared between requests. A match may
  // therefore stem from an earlier request of the same client.
  std::vector<std::string> Callbacks;
};

// Adds users with chosen rights to the configuration and logs clients in on the Sales database.
// The tests here call AddUser before StartServer.
class TableRequestsTest : public TServerFixture {
protected:
  void AddUser(const std::string& name, uint32_t rights) {
    EditConfiguration([&](TConfiguration& c) {
      // The password is built from the name, and Login relies on the same rule. A failed ASSERT
      // leaves only this lambda, not the test that called AddUser.
      ASSERT_TRUE(c.AddUser(name, name + "-pw", "", false, 10));
      ASSERT_TRUE(c.AddDatabaseUser("Sales", name, rights));
    });
  }
  std::unique_ptr<TClient> Login(const std::string& user, int64_t version = RemoteEngineVersion) {
    auto client = std::make_unique<TClient>(port_, user, user == "bob" ? "bob-pw" : user + "-pw",
                                            version);
    client->Open("Sales");
    return client;
  }
  bool HasCallback(const TClient& c, const std::string& prefix) {
    for (const std::string& s : c.Callbacks) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. A prefix such as "4:" thus matches any callback of that kind, whatever its text.
      if (s.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(TableRequestsTest, BackupNeedsTheBackupRightAndItsInformationTheRestoreRight) {
  AddUser("restorer", Read | Restore);
  AddUser("backer", Read | Backup);
  ASSERT_NE(StartServer(), 0);
  // Taken before any client touches the table, and compared at the end with the content after
  // emptying and restoring.
  const std::string before = LocalRead("");
  auto restorer = Login("restorer");
  EXPECT_EQ(CodeOf([&] { restorer->Backup("night.bkp", {"items"}, false); }), TABRA_REMOTENOTAUTH);
  // The refusal must come before any output, so not even an empty file may be left behind.
  EXPECT_FALSE(std::filesystem::exists(SalesDir() + "/night.bkp"));

  auto backer = Login("backer");
  EXPECT_TRUE(backer->Backup("night.bkp", {"items"}, true));
  EXPECT_TRUE(std::filesystem::exists(SalesDir() + "/night.bkp"));
  EXPECT_TRUE(HasCallback(*backer, "4:items (data)")) << ::testing::PrintToString(backer->Callbacks);
  EXPECT_TRUE(HasCallback(*backer, "5:Backup of database")) << backer->Callbacks.size();
  EXPECT_EQ(CodeOf([&] { backer->BackupInfo("night.bkp"); }), TABRA_REMOTENOTAUTH);
  EXPECT_EQ(CodeOf([&] { backer->Restore("night.bkp", {"items"}); }), TABRA_REMOTENOTAUTH);
  // The parts are the found flag, the description that Backup always sends and the one table
  // saved.
  EXPECT_EQ(restorer->BackupInfo("night.bkp"), "1 nightly items");
  EXPECT_EQ(restorer->BackupInfo("none.bkp").substr(0, 2), "0 ");

  // Emptied, then restored: every row is back.
  auto bob = Login("bob");
  {
    // The block ends the life of this cursor before Count opens one of its own on the same table.
    TRemoteCursor items(bob->S(), bob->Db);
    items.Open("items", true);
    bob->CursorRequest(items, REQUEST_EMPTYTABLE);
  }
  EXPECT_EQ(bob->Count("items"), 0);
  bob.reset();
  // A reader's export does not replace the backup beside the tables.
  auto reader = Login("reader");
  // The file name itself is acceptable, so the code differs from the one for an invalid name. The
  // restore that follows also proves that the backup was left intact.
  EXPECT_EQ(CodeOf([&] { reader->Transfer("items", REQUEST_EXPORTTABLE, "night.bkp"); }),
            TABRA_OSEACCES);
  EXPECT_TRUE(restorer->Restore("night.bkp", {"items"}));
  EXPECT_TRUE(HasCallback(*restorer, "5:Restore of database"));
  EXPECT_EQ(LocalRead(""), before);
}

TEST_F(TableRequestsTest, CreatingOverAnExistingTableWithoutReplaceIs13060) {
  AddUser("creator", Read | Create);
  ASSERT_NE(StartServer(), 0);
  auto reader = Login("reader");
  TTableDefinition d = dsctest::ItemsDefinition();
  d.Description = "Items again";
  EXPECT_EQ(CodeOf([&] { reader->Create("fresh", d, false); }), TABRA_REMOTENOTAUTH);
  auto creator = Login("creator");
  EXPECT_EQ(CodeOf([&] { creator->Create("fresh", d, false); }), 0);
  // The same definition is sent three times: the first call creates the table, this one meets it,
  // and the last succeeds because replace is set. In between, items shows that a table from the
  // fixture is protected in the same way.
  EXPECT_EQ(CodeOf([&] { creator->Create("fresh", d, false); }), 13060);
  EXPECT_EQ(CodeOf([&] { creator->Create("items", d, false); }), 13060);
  EXPECT_EQ(CodeOf([&] { creator->Create("fresh", d, true); }), 0);
  // Read back: the structure and the description as created.
  TRemoteCursor fresh(creator->S(), creator->Db);
  fresh.Open("fresh");
  EXPECT_EQ(fresh.FieldCount(), 6);
  EXPECT_EQ(fresh.FieldDefs.at(1).Name.Get(), "Name");
  ASSERT_EQ(fresh.IndexDefs.size(), 2u);
  EXPECT_EQ(fresh.IndexDefs[1].Name.Get(), "ByName");
  EXPECT_EQ(fresh.Description, "Items again");
  EXPECT_EQ(fresh.Position().RecordCount, 0);
  // The refused create over items must have left its 300 rows alone.
  EXPECT_EQ(LocalRead("").substr(0, 9), "rows=300 ");
}

TEST_F(TableRequestsTest, AlterRenameIndexesAndDeleteRoundTrip) {
  ASSERT_NE(StartServer(), 0);
  auto bob = Login("bob");
  TTableDefinition d = dsctest::ItemsDefinition();
  d.Description = "Shapes";
  bob->Create("shape", d, false);

  // The data header and description of the closed table.
  {
    std::unique_ptr<TRemoteSession::TRequest> request;
    TRemoteMessage& reply = bob->Named(REQUEST_GETDATAHEADER, "shape", {}, request);
    TDataFileHeader header{};
    // A short read would leave part of the header zeroed, so the test stops here rather than
    // compare such values.
    ASSERT_EQ(reply.ReadParam(&header, sizeof header), sizeof header);
    EXPECT_EQ(header.FieldCount, 6);
    EXPECT_EQ(reply.ReadText(), "Shapes");
  }

  // Field Code goes, field Extra comes; Amount is renamed.
  TTableDefinition altered = d;
  altered.Fields.pop_back();
  altered.Fields.push_back(coretest::Field(0, "Extra", FLD_INTEGER));
  // Only the name changes; the field stays third. One field is dropped and one added, so the count
  // remains 6 and Extra takes the last place.
  altered.Fields[2].Name.Set("Total");
  bob->Alter("shape", altered);
  EXPECT_TRUE(HasCallback(*bob, "2:")) << ::testing::PrintToString(bob->Callbacks);
  {
    TRemoteCursor shape(bob->S(), bob->Db);
    shape.Open("shape");
    ASSERT_EQ(shape.FieldCount(), 6);
    EXPECT_EQ(shape.FieldDefs[2].Name.Get(), "Total");
    EXPECT_EQ(shape.FieldDefs[5].Name.Get(), "Extra");
  }

  bob->NamedRequest(REQUEST_RENAMETABLE, "shape",
                    [](TRemoteMessage& m) { m.WriteText("figure"); });
  EXPECT_FALSE(bob->Exists("shape"));
  EXPECT_TRUE(bob->Exists("figure"));

  // Opens a new cursor on every call, so the names come from the server and not from definitions
  // read before the change. The brackets make the unnamed index in slot 0 visible as "[]".
  auto indexNames = [&] {
    TRemoteCursor figure(bob->S(), bob->Db);
    figure.Open("figure");
    std::string names;
    for (const TIndexDefinition& i : figure.IndexDefs) names += "[" + i.Name.Get() + "]";
    return names;
  };
  {
    TRemoteCursor figure(bob->S(), bob->Db);
    figure.Open("figure", true);
    TIndexDefinition byTotal{};
    byTotal.Name.Set("ByTotal");
    // Field numbers count from 1, so 3 means Fields[2], the field just renamed to Total.
    byTotal.FieldNumbers[0] = 3;
    bob->CursorRequest(figure, REQUEST_ADDSECONDARYINDEX, [&](TRemoteMessage& m) {
      m.WriteParam(&byTotal, sizeof byTotal);
      m.WriteFlag(false);
      m.WriteFlag(false);
    });
  }
  EXPECT_EQ(indexNames(), "[][ByName][ByTotal]");
  {
    TRemoteCursor figure(bob->S(), bob->Db);
    figure.Open("figure", true);
    bob->CursorRequest(figure, REQUEST_DELETEINDEX, [](TRemoteMessage& m) { m.WriteText("ByName"); });
  }
  EXPECT_EQ(indexNames(), "[][ByTotal]");
  {
    TRemoteCursor figure(bob->S(), bob->Db);
    figure.Open("figure", true);
    bob->CursorRequest(figure, REQUEST_DELETEALLINDEXES);
  }
  // One unnamed entry is still listed after all indexes are deleted, so the list is not empty.
  EXPECT_EQ(indexNames(), "[]");

  // The text-index settings of the table: the engine's defaults; and those a create gives.
  EXPECT_GT(std::stoi(bob->TextIndexParams("figure")), 10);
  TTableDefinition worded = dsctest::ItemsDefinition();
  worded.StopWordsGiven = true;
  worded.StopWords = {"alpha", "beta"};
  worded.SpaceChars = StringToCharSet("-;");
  bob->Create("worded", worded, false);
  EXPECT_EQ(bob->TextIndexParams("worded"), "2 alpha beta|-;");

  bob->NamedRequest(REQUEST_DELETETABLE, "figure");
  EXPECT_FALSE(bob->Exists("figure"));
}

TEST_F(TableRequestsTest, AnIndexThatWouldDropRecordsAsksTheClientWhoMayStopIt) {
  ASSERT_NE(StartServer(), 0);
  auto bob = Login("bob");
  // Every Born is null: a unique index on it would keep one record of 300.
  TIndexDefinition byBorn{};
  byBorn.Name.Set("ByBorn");
  byBorn.Unique = 1;
  byBorn.FieldNumbers[0] = dsctest::F_BORN;
  auto addIndex = [&](bool dataLost, std::vector<std::string>& questions) {
    TRemoteCursor items(bob->S(), bob->Db);
    items.Open("items", true);
    // The question has to be answered, so the callback loop is written out here instead of going
    // through CursorRequest. Every question is kept as "cause:text" for the checks below.
    TRemoteSession::TRequest r = bob->S().Begin(REQUEST_ADDSECONDARYINDEX);
    TRemoteMessage& m = r.Message();
    m.WriteValue<uint32_t>(items.Handle());
    m.WriteParam(items.Position().Bookmark.data(), items.Position().Bookmark.size());
    m.WriteFlag(items.Position().Bof);
    m.WriteFlag(items.Position().Eof);
    m.WriteParam(&byBorn, sizeof byBorn);
    m.WriteFlag(false);
    m.WriteFlag(dataLost);
    TRemoteMessage* reply = &r.Exchange();
    while (reply->Code() == RemoteCallbackCode) {
      // Data lost: cause, context, continue flag, stop-asking flag; answered "stop".
      const int cause = reply->ReadValue<uint8_t>();
      questions.push_back(std::to_string(cause) + ":" + reply->ReadText());
      TRemoteSession::TRequest answer = bob->S().Begin(REQUEST_CALLBACKRESPONSE);
      answer.Message().WriteFlag(false);
      answer.Message().WriteFlag(true);
      answer.Send();
      reply = &r.Continue();
    }
  };
  std::vector<std::string> questions;
  // Stopping is not an error: the request ends with code 0. Only one question arrives, although
  // 299 of the 300 records would be lost, because the first answer already stops the work.
  EXPECT_EQ(CodeOf([&] { addIndex(true, questions); }), 0);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].substr(0, 2), "1:");
  // Without the question the duplicate fails the index: 9729.
  EXPECT_EQ(CodeOf([&] { addIndex(false, questions); }), TABRA_KEYVIOL);
  // Both calls share the vector, so an unchanged size shows that the second attempt asked nothing.
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(bob->Count("items"), ItemRows);
  TRemoteCursor items(bob->S(), bob->Db);
  items.Open("items");
  // The unnamed index and ByName remain, so neither attempt left a partly built ByBorn behind.
  EXPECT_EQ(items.IndexDefs.size(), 2u);
}

TEST_F(TableRequestsTest, VerifyAndOptimizeNeedTheMaintainRight) {
  AddUser("keeper", Read | Maintain);
  ASSERT_NE(StartServer(), 0);
  auto verify = [](TClient& c) {
    // The request lives only inside this lambda, so the flag is read from the reply before
    // returning.
    std::unique_ptr<TRemoteSession::TRequest> request;
    return c.Named(REQUEST_REPAIRTABLE, "items",
                   [](TRemoteMessage& m) {
                     m.WriteFlag(true);
                     m.WriteFlag(false);
                     m.WriteFlag(true);
                     m.WriteFlag(true);
                     m.WriteFlag(false);
                   },
                   request)
        .ReadFlag();
  };
  auto reader = Login("reader");
  EXPECT_EQ(CodeOf([&] { verify(*reader); }), TABRA_REMOTENOTAUTH);
  auto keeper = Login("keeper");
  EXPECT_TRUE(verify(*keeper));
  EXPECT_TRUE(HasCallback(*keeper, "4:")) << ::testing::PrintToString(keeper->Callbacks);
  keeper->NamedRequest(REQUEST_OPTIMIZETABLE, "items", [](TRemoteMessage& m) {
    m.WriteText("ByName");
    m.WriteFlag(true);
    m.WriteFlag(false);
  });
  // Optimizing must not lose records, so the full count has to remain.
  EXPECT_EQ(keeper->Count("items"), 300);
}

TEST_F(TableRequestsTest, ExportNeedsOnlyTheReadRightImportTheInsertRight) {
  ASSERT_NE(StartServer(), 0);
  auto reader = Login("reader");
  reader->Transfer("items", REQUEST_EXPORTTABLE, "items.txt");
  const std::string text = ReadTextFile(SalesDir() + "/items.txt");
  // One line for each of the 300 rows plus the header line makes 301.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 301);
  EXPECT_EQ(CodeOf([&] { reader->Transfer("items", REQUEST_IMPORTTABLE, "items.txt"); }),
            TABRA_REMOTENOTAUTH);

  auto bob = Login("bob");
  bob->Create("imported", dsctest::ItemsDefinition(), false);
  bob->Transfer("imported", REQUEST_IMPORTTABLE, "items.txt");
  // The header line must not arrive as a record, or the count would be 301.
  EXPECT_EQ(bob->Count("imported"), 300);
}

TEST_F(TableRequestsTest, AnOldClientsLoadFromStreamCarriesNoModeAndLoadsPlainly) {
  ASSERT_NE(StartServer(), 0);
  auto bob = Login("bob");
  const std::vector<uint8_t> stream = bob->SaveStream("items", 0);
  bob->Create("loaded", dsctest::ItemsDefinition(), false);

  // The second client announces the older version while the stream was saved by a current one. The
  // server therefore has to choose the request layout from the version of the session that sends
  // it.
  auto old = Login("bob", 41600);
  {
    TRemoteCursor loaded(old->S(), old->Db);
    loaded.Open("loaded");
    old->CursorRequest(loaded, REQUEST_LOADFROMSTREAM, [&](TRemoteMessage& m) {
      m.WriteValue<int32_t>(int32_t(stream.size()));
      m.WriteParam(stream.data(), stream.size());
      m.WriteFlag(true);  // progress; a 4.16 client sends neither mode nor record-error flag
    });
  }
  EXPECT_EQ(old->Count("loaded"), 300);
  EXPECT_TRUE(HasCallback(*old, "2:"));
}

// A change stream of ten added items (stream records 0 to 9) loaded into a table that already
// holds items 3, 6 and 8: each of those fails with a key violation and is asked about. The
// answers, one letter per question: r = the conflicting record is deleted by another client and
// the record retried, a = abort (the load stops without an error), f = fail (the error stands).
// Whatever the answer, the records loaded before the failing one stay.
TEST_F(TableRequestsTest, AnAbortAnsweredToARecordErrorStopsTheStreamLoadThere) {
  ASSERT_NE(StartServer(), 0);
  auto bob = Login("bob");
  // Mode 1 is needed because AddedRecords depends on the record headers. Both streams below are
  // cut from this one, so their records 3, 6 and 8 are the same items and must collide.
  const std::vector<uint8_t> items = bob->SaveStream("items", 1);
  const std::vector<uint8_t> ten = AddedRecords(items, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const std::vector<uint8_t> taken = AddedRecords(items, {3, 6, 8});
  struct TCase {
    bool ask;
    std::string answers;
    int code;
    int32_t count;
  };
  // The table starts with 3 records. For "ra", items 0 to 2 make 6, item 3 replaces its deleted
  // twin and leaves 6, items 4 and 5 make 8, and the abort at item 6 ends there. "rf" stops at the
  // same place with the same 8 records, but returns the error.
  const std::vector<TCase> cases = {
      {true, "a", 0, 6},       // items 0-2 loaded, then the load ends at item 3
      {true, "ra", 0, 8},      // items 0-5, and 8 from before
      {true, "rra", 0, 9},     // items 0-7, and 8 from before
      {true, "rrr", 0, 10},    // every item
      {true, "rf", TABRA_KEYVIOL, 8},
      {false, "", TABRA_KEYVIOL, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.answers + (c.ask ? " asked" : " not asked"));
    // Replacing the table gives every case the same start, whatever the case before it left
    // behind.
    bob->Create("mirror", dsctest::ItemsDefinition(), true);
    bob->LoadChanges("mirror", taken, false, {});
    ASSERT_EQ(bob->Count("mirror"), 3);
    size_t asked = 0;
    const int code = CodeOf([&] {
      bob->LoadChanges("mirror", ten, c.ask, [&](int32_t id, int operation) -> uint8_t {
        EXPECT_EQ(operation, 0);  // an append
        // A question beyond the listed answers is answered with abort, so the load still ends. The
        // comparison of asked with the number of answers then reports it.
        const char answer = asked < c.answers.size() ? c.answers[asked] : 'a';
        ++asked;
        if (answer == 'r') {
          const std::vector<std::string> out =
              Probe({"connect", "login=bob:bob-pw", "open=Sales",
                     "delblock=mirror:" + std::to_string(id)});
          // The delete must have worked, or the retried record would meet the same key again and
          // the later counts would mean nothing.
          EXPECT_EQ(out.back().rfind("delblock 0 result=0", 0), 0u) << out.back();
          // The codes sent back are 2 for retry, 1 for abort and 0 for fail.
          return 2;
        }
        return answer == 'f' ? 0 : 1;
      });
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(asked, c.answers.size());
    EXPECT_EQ(bob->Count("mirror"), c.count);
  }

  // A change of a record the table lacks (operation 1) answered with abort: one question only.
  bob->Create("mirror", dsctest::ItemsDefinition(), true);
  int changes = 0;
  EXPECT_EQ(CodeOf([&] {
              // This stream still has its original record numbers, so the records count as changes
              // and not as additions. The table is empty, so the first one already fails, and the
              // abort keeps the other 299 from being asked about.
              bob->LoadChanges("mirror", items, true, [&](int32_t, int operation) -> uint8_t {
                EXPECT_EQ(operation, 1);
                ++changes;
                return 1;
              });
            }),
            0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bob->Count("mirror"), 0);
}

TEST_F(TableRequestsTest, CopyingATableNeedsTheCreateRightOnTheTargetToo) {
  EditConfiguration([&](TConfiguration& c) {
    AddDatabaseFolder(c, "Archive", "archive");
    // Bob may read the target database but not create in it, so the refusal has to come from the
    // rights on the target and not from those on Sales.
    ASSERT_TRUE(c.AddDatabaseUser("Archive", "bob", Read));
  });
  ASSERT_NE(StartServer(), 0);
  auto bob = Login("bob");
  EXPECT_EQ(CodeOf([&] { bob->Copy("Archive", "items"); }), TABRA_REMOTENOTAUTH);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "archive/items.dat"));
  // An unknown database is reported with a code of its own, distinct from a missing right.
  EXPECT_EQ(CodeOf([&] { bob->Copy("Nowhere", "items"); }), 11294);
  EXPECT_EQ(CodeOf([&] { bob->Copy("", "items_copy"); }), 0);
  EXPECT_EQ(bob->Count("items_copy"), 300);
  EXPECT_EQ(CodeOf([&] { bob->Copy("memory", "scratch"); }), 0);
  auto reader = Login("reader");
  EXPECT_EQ(CodeOf([&] { reader->Copy("", "stolen"); }), TABRA_REMOTENOTAUTH);
}

TEST_F(TableRequestsTest, FileAndTableNamesCannotLeaveTheirDirectory) {
  // The sub-folder and the link to the parent folder really exist, so names passing through them
  // would lead somewhere. Their refusal among the export and import requests is then not merely
  // due to a missing folder.
  std::filesystem::create_directories(SalesDir() + "/sub");
  std::filesystem::create_symlink(dir_.Path(), SalesDir() + "/out");
  std::filesystem::create_directories(dir_ / "backups");
  ASSERT_NE(StartServer({"BackupDirectory=" + dir_ / "backups"}), 0);
  auto bob = Login("bob");
  // The names cover parent steps with both kinds of slash, absolute and drive paths, too many
  // folders, files belonging to tables in either letter case, the lock file, a missing folder, a
  // link, a control character and a wildcard.
  const std::vector<std::string> attacks = {
      "../x.bkp",  "/tmp/x.bkp", "..\\x.bkp", "a/b/c.bkp", "sub/../../x.bkp", "C:x.bkp",
      "",          "items.dat",  "ITEMS.IDX", "tabra.lck", "missing/x.bkp",   "out/x.bkp",
      "x.bkp\x01", "*.bkp"};
  // Every name goes through all five requests that take a file name, and each must refuse it with
  // the same code, whether it would read or write.
  for (const std::string& name : attacks) {
    EXPECT_EQ(CodeOf([&] { bob->Backup(name, {"items"}, false); }), TABRA_REMOTEINVREQUEST)
        << name;
    EXPECT_EQ(CodeOf([&] { bob->Restore(name, {"items"}); }), TABRA_REMOTEINVREQUEST) << name;
    EXPECT_EQ(CodeOf([&] { bob->BackupInfo(name); }), TABRA_REMOTEINVREQUEST) << name;
    EXPECT_EQ(CodeOf([&] { bob->Transfer("items", REQUEST_EXPORTTABLE, name); }),
              TABRA_REMOTEINVREQUEST)
        << name;
    EXPECT_EQ(CodeOf([&] { bob->Transfer("items", REQUEST_IMPORTTABLE, name); }),
              TABRA_REMOTEINVREQUEST)
        << name;
  }
  // A name that climbed out of the backup directory by one step, or an export that followed the
  // link, would have left its file here.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.bkp"));

  // Backups go to the configured directory, exports beside the tables (one sub-folder allowed).
  EXPECT_TRUE(bob->Backup("ok.bkp", {"items"}, false));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "backups/ok.bkp"));
  EXPECT_FALSE(std::filesystem::exists(SalesDir() + "/ok.bkp"));
  // The sub-folder must exist in the backup directory itself.
  EXPECT_EQ(CodeOf([&] { bob->Backup("sub\\ok.bkp", {"items"}, false); }), TABRA_REMOTEINVREQUEST);
  // A backslash is taken as a folder separator, so the file is looked for below under sub.
  bob->Transfer("items", REQUEST_EXPORTTABLE, "sub\\items.txt");
  EXPECT_TRUE(std::filesystem::exists(SalesDir() + "/sub/items.txt"));

  // Table names carry no path.
  TTableDefinition d = dsctest::ItemsDefinition();
  EXPECT_EQ(CodeOf([&] { bob->Create("../evil", d, false); }), TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOf([&] {
              bob->NamedRequest(REQUEST_RENAMETABLE, "items",
                                [](TRemoteMessage& m) { m.WriteText("../moved"); });
            }),
            TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOf([&] { bob->NamedRequest(REQUEST_DELETETABLE, "/etc/items"); }),
            TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOf([&] { bob->Copy("", "..\\copy"); }), TABRA_REMOTEINVREQUEST);
  // The file name is acceptable here, so the refusal can only come from the table name in the
  // list.
  EXPECT_EQ(CodeOf([&] { bob->Backup("t.bkp", {"../sales/items"}, false); }),
            TABRA_REMOTEINVREQUEST);
  // The refused rename and delete must have left the table in place.
  EXPECT_TRUE(bob->Exists("items"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil.dat"));
}

TEST_F(TableRequestsTest, TheInMemoryDatabaseBacksUpOnlyIntoTheBackupDirectory) {
  ASSERT_NE(StartServer(), 0);
  // Built directly because Login always opens Sales, while this test needs the in-memory database.
  TClient client(port_, "bob", "bob-pw");
  client.Open("memory");
  client.Create("scratch", dsctest::ItemsDefinition(), false);
  // The server was started without a BackupDirectory setting, and a database in memory has no
  // folder of its own. A plain file name that is accepted elsewhere is therefore refused here, and
  // the same holds for the export.
  EXPECT_EQ(CodeOf([&] { client.Backup("mem.bkp", {"scratch"}, false); }),
            TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(CodeOf([&] { client.Transfer("scratch", REQUEST_EXPORTTABLE, "scratch.txt"); }),
            TABRA_REMOTEINVREQUEST);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
