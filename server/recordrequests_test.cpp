// Records written through the real server program: whichever request writes them (append,
// block add, modify, block update, a remote dataset's insert), they verify clean; a record
// image whose BLOB field names a value the server did not hand out for it is refused, and the
// table stays readable for every user.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/tabrasession.h"
#include "engine/core/cursor/blobbuffer.h"
#include "engine/components/tabratable.h"
#include "engine/remote/remotecursor.h"
#include "engine/remote/remotehook.h"
#include "engine/remote/remotesession.h"
#include "engine/remote/remotestatement.h"
#include "engine/sql/tablerepair.h"
#include "platform/rtl/cleanup.h"
#include "server/testing/idrecord.h"
#include "server/testing/servertest_util.h"

namespace tb {
namespace servertest {
namespace {

// The table position of the items' memo field "Note".
constexpr int16_t NotePosition = 5;

class RecordRequestsTest : public TServerFixture {
protected:
  // The complaints of a verify of the items table as its files hold it (none when sound).
  std::vector<std::string> VerifyComplaints() {
    TTabraDatabase db;
    db.SetDatabaseName("Check");
    db.SetDirectory(SalesDir());
    db.Open();
    std::vector<std::string> complaints;
    {
      TDataCursor cursor(*EngineDirectoryOf(db));
      cursor.SetTableName("items");
      cursor.Exclusive = true;
      cursor.OnLog = [&complaints](const std::string& line) {
        if (line.rfind("Verification of table ", 0) != 0) complaints.push_back(line);
      };
      RepairTable(cursor, {.VerifyOnly = true});
    }
    db.Close();
    return complaints;
  }

  // A session of this process on the server, logged in as bob.
  std::unique_ptr<TRemoteSession> Client() {
    TRemoteSettings settings;
    settings.Port = port_;
    settings.User = "bob";
    settings.Password = "bob-pw";
    auto session = std::make_unique<TRemoteSession>(settings);
    session->Connect();
    session->Login();
    return session;
  }

  // The memo slot of a record image: not-null flag, reference, BLOB ID.
  static void SetNote(const TRemoteCursor& cursor, std::vector<uint8_t>& record,
                      int32_t reference, int32_t blobID = 0) {
    const TFieldDefinition& def = cursor.FieldDefs.at(size_t(NotePosition) - 1);
    record[def.Offset] = 1;
    std::memcpy(&record[size_t(def.Offset) + 1], &reference, 4);
    std::memcpy(&record[size_t(def.Offset) + 5], &blobID, 4);
  }
  static int32_t NoteReference(const TRemoteCursor& cursor, const std::vector<uint8_t>& record) {
    int32_t reference = 0;
    const TFieldDefinition& def = cursor.FieldDefs.at(size_t(NotePosition) - 1);
    std::memcpy(&reference, &record[size_t(def.Offset) + 1], 4);
    return reference;
  }

  // The code a request on the cursor ends with: the cursor's handle, then what `write` adds.
  static int CursorRequest(TRemoteSession& session, uint16_t code, const TRemoteCursor& cursor,
                           const std::function<void(TRemoteMessage&)>& write) {
    return CodeOf([&] {
      TRemoteSession::TRequest r = session.Begin(code);
      r.Message().WriteValue<uint32_t>(cursor.Handle());
      write(r.Message());
      r.Exchange();
    });
  }

  // The record with the Id (the cursor stands on it).
  static std::vector<uint8_t> FindId(TRemoteCursor& cursor, int32_t id) {
    std::vector<uint8_t> record;
    EXPECT_TRUE(cursor.FindKey(IdRecord(cursor, id), 1, false, &record)) << id;
    return record;
  }

  // The record with the Id, its memo opened for writing on the server: the image refers to it.
  static std::vector<uint8_t> OpenNote(TRemoteCursor& cursor, int32_t id) {
    std::vector<uint8_t> record = FindId(cursor, id);
    std::vector<uint8_t> contents;
    cursor.OpenBlob(NotePosition, record, BlobModeReadWrite, true, contents);
    return record;
  }

  // Writes `text` into the server's buffer the record's memo refers to (request 680), as no
  // client of this engine does.
  static void PutNote(TRemoteSession& session, TRemoteCursor& cursor,
                      const std::vector<uint8_t>& record, const std::string& text) {
    TRemoteSession::TRequest r = session.Begin(REQUEST_PUTBLOB);
    TRemoteMessage& m = r.Message();
    m.WriteValue<uint32_t>(cursor.Handle());
    m.WriteValue<int16_t>(NotePosition);
    m.WriteParam(record.data(), record.size());
    m.WriteValue<int32_t>(0);
    m.WriteValue<int32_t>(int32_t(text.size()));
    m.WriteParam(text);
    m.WriteFlag(true);
    r.Exchange();
  }
};

TEST_F(RecordRequestsTest, RecordsWrittenThroughEveryRequestVerifyClean) {
  ASSERT_NE(StartServer(), 0);
  const auto out = Probe({"connect", "login=bob:bob-pw", "open=Sales", "append=items:901",
                          "addblock=items:902", "putblob=items:10:a note written later",
                          "updblock=items:11:4.5"});
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3].rfind("append 0", 0), 0u) << out[3];
  EXPECT_EQ(out[4].rfind("addblock 0 result=0", 0), 0u) << out[4];
  EXPECT_EQ(out[5], "putblob 0");
  EXPECT_EQ(out[6], "updblock 0 result=0");
  // A remote dataset's insert, with a memo, goes through the same requests.
  InstallRemoteSessions();
  {
    auto session = ConnectSession("Far");
    TTabraTable items;
    items.SetSessionName("Far");
    items.SetDatabaseName("Sales");
    items.SetTableName("items");
    items.Open();
    items.Append();
    items.FieldByName("Id")->SetAsInteger(903);
    items.FieldByName("Name")->SetAsString("inserted far away");
    items.FieldByName("Note")->SetAsString("a note of the insert");
    items.Post();
    items.Close();
  }
  TTabraSession::RemoteConnector = nullptr;
  ASSERT_EQ(StopServer(), 0);
  EXPECT_EQ(VerifyComplaints(), std::vector<std::string>{});
}

TEST_F(RecordRequestsTest, ABlobReferenceTheServerDidNotHandOutIsRefusedAndNeverStored) {
  ASSERT_NE(StartServer(), 0);
  // Record 5 holds a memo whose chain a planted reference could reach.
  ASSERT_EQ(Probe({"connect", "login=bob:bob-pw", "open=Sales", "putblob=items:5:kept"})[3],
            "putblob 0");
  const std::string note = "rewritten by its owner";
  {
    auto session = Client();
    TRemoteCursor cursor(*session, session->OpenDatabase("Sales", false));
    cursor.Open("items");
    struct TCase {
      const char* Name;
      std::function<void()> Write;
    };
    const TCase cases[] = {
        {"an append naming a made-up block",
         [&] {
           std::vector<uint8_t> record = IdRecord(cursor, 950);
           SetNote(cursor, record, 0x12345);
           cursor.AppendRecord(record, true);
         }},
        {"an append naming a buffer nobody opened",
         [&] {
           std::vector<uint8_t> record = IdRecord(cursor, 951);
           SetNote(cursor, record, -0x7777);
           cursor.AppendRecord(record, true);
         }},
        {"a modify naming a made-up block",
         [&] {
           std::vector<uint8_t> record = FindId(cursor, 7);
           ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
           SetNote(cursor, record, 0x12345, 7);
           auto cancel = ScopeExit([&] { cursor.CancelRecord(); });
           cursor.ModifyRecord(record, true, true);
         }},
        {"an append naming the open value of another record",
         [&] {
           const std::vector<uint8_t> five = OpenNote(cursor, 5);
           std::vector<uint8_t> record = IdRecord(cursor, 952);
           SetNote(cursor, record, NoteReference(cursor, five));
           cursor.AppendRecord(record, true);
         }},
        {"an append while another record's value is changed in its buffer",
         [&] {
           const std::vector<uint8_t> five = OpenNote(cursor, 5);
           PutNote(*session, cursor, five, "overwritten");
           cursor.AppendRecord(IdRecord(cursor, 953), true);
         }},
    };
    for (const TCase& c : cases) {
      EXPECT_EQ(CodeOf(c.Write), TABRA_INVALIDBLOBHANDLE) << c.Name;
      cursor.FreeAllBlobs(true);
    }
    // Nothing of them reached the table: another user reads every memo, record 5's as it was.
    const auto reader = Probe({"connect", "login=reader:reader-pw", "open=Sales",
                               "select=SELECT Id, Note FROM items", "getblob=items:5:0:20"});
    ASSERT_EQ(reader.size(), 5u);
    EXPECT_EQ(reader[3].rfind("select 0 rows=300 ", 0), 0u) << reader[3];
    EXPECT_EQ(reader[4], "getblob 0 size=4 got=4 text=kept");
    // The session's own writes that name what the server handed out still go through.
    std::vector<uint8_t> five = FindId(cursor, 5);
    ASSERT_EQ(cursor.GetCurrentRecord(five, true), 0);
    std::vector<uint8_t> contents;
    cursor.OpenBlob(NotePosition, five, BlobModeReadWrite, true, contents);
    cursor.ModifyRecord(five, true, true, {{NoteReference(cursor, five), note}});
    cursor.FreeAllBlobs(true);
  }
  EXPECT_EQ(Probe({"connect", "login=reader:reader-pw", "open=Sales", "getblob=items:5:0:40"})[3],
            "getblob 0 size=22 got=22 text=" + note);
  ASSERT_EQ(StopServer(), 0);
  EXPECT_EQ(VerifyComplaints(), std::vector<std::string>{});
}

// The second cursor of a positioning on another cursor must be an open cursor of the same
// table: the server builds the first cursor's key from the second's current record.
TEST_F(RecordRequestsTest, PositioningOnACursorOfNoTableOrAnotherTableIsRefused) {
  ASSERT_NE(StartServer(), 0);
  auto session = Client();
  const uint32_t database = session->OpenDatabase("Sales", false);
  {
    TRemoteStatement create(*session, database);
    create.Prepare("CREATE TABLE small (Id INTEGER)");
    create.Execute();
  }
  TRemoteCursor items(*session, database);
  items.Open("items");
  FindId(items, 7);
  TRemoteCursor same(*session, database);
  same.Open("items");
  FindId(same, 9);
  TRemoteCursor unopened(*session, database);
  TRemoteCursor small(*session, database);
  small.Open("small");
  auto setToCursor = [&](TRemoteCursor& other) {
    return CodeOf([&] {
      TRemoteSession::TRequest r = session->Begin(REQUEST_SETTOCURSOR);
      for (TRemoteCursor* c : {&items, &other}) {
        const TRemotePosition& p = c->Position();
        r.Message().WriteValue<uint32_t>(c->Handle());
        r.Message().WriteParam(p.Bookmark.data(), p.Bookmark.size());
        r.Message().WriteFlag(p.Bof);
        r.Message().WriteFlag(p.Eof);
      }
      r.Exchange();
    });
  };
  EXPECT_EQ(setToCursor(unopened), TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(setToCursor(small), TABRA_REMOTEINVREQUEST);
  EXPECT_EQ(setToCursor(same), 0);
  // The server is still there for the session.
  FindId(items, 11);
}

// A block request names how many records it carries: one that names more than it carries is
// refused before the server sets room aside for them (tens of millions on a cursor never
// opened took that many bookmarks' room, a quarter of a gigabyte, for each such request).
TEST_F(RecordRequestsTest, ABlockRequestNamingMoreRecordsThanItCarriesIsRefused) {
  ASSERT_NE(StartServer(), 0);
  auto session = Client();
  const uint32_t database = session->OpenDatabase("Sales", false);
  TRemoteCursor unopened(*session, database);
  TRemoteCursor items(*session, database);
  items.Open("items");
  const std::vector<uint8_t> record = FindId(items, 7);
  for (const uint16_t code : {REQUEST_REFRESHRECORDBLOCK, REQUEST_DELETERECORDBLOCK}) {
    SCOPED_TRACE(code);
    for (const TRemoteCursor* cursor : {&unopened, &items}) {
      for (const int32_t count : {60000000, 2}) {
        EXPECT_EQ(CursorRequest(*session, code, *cursor,
                                [&](TRemoteMessage& m) {
                                  m.WriteValue<int32_t>(count);
                                  // One record, and no bookmark.
                                  m.WriteParam(record.data(),
                                               cursor == &items ? record.size() : 0);
                                  m.WriteParam(record.data(), 0);
                                }),
                  TABRA_REMOTEINVREQUEST);
      }
    }
  }
  // The cursor still reads.
  EXPECT_EQ(FindId(items, 7), record);
  const int64_t peakKb = server_->StatusKb("VmHWM");
  RecordProperty("server_peak_rss_kb", std::to_string(peakKb));
  EXPECT_LT(peakKb, 200 * 1024);
}

// A request on a cursor's records or position needs the cursor open: on one never opened, or
// closed, it is refused like a stale handle (each of these ended the server).
TEST_F(RecordRequestsTest, ARecordRequestOnACursorThatIsNotOpenIsRefused) {
  ASSERT_NE(StartServer(), 0);
  auto session = Client();
  const uint32_t database = session->OpenDatabase("Sales", false);
  TRemoteCursor unopened(*session, database);
  TRemoteCursor closed(*session, database);
  closed.Open("items");
  closed.Close();
  for (const uint16_t code :
       {REQUEST_SETTOBEGIN, REQUEST_SETTOEND, REQUEST_SETTORECNO, REQUEST_GETCURRECORD,
        REQUEST_CLONECURRECORD, REQUEST_SETTOBOOKMARK, REQUEST_SAVETOSTREAM,
        REQUEST_READBOOKMARKRECORDBLOCK, REQUEST_ADDRECORDBLOCK, REQUEST_UPDATERECORDBLOCK}) {
    SCOPED_TRACE(code);
    for (const TRemoteCursor* cursor : {&unopened, &closed}) {
      // Every parameter after the handle empty: zeros, empty records, bookmarks and texts.
      EXPECT_EQ(CursorRequest(*session, code, *cursor,
                              [](TRemoteMessage& m) {
                                for (int i = 0; i < 12; ++i) m.WriteParam(nullptr, 0);
                              }),
                TABRA_REMOTEINVREQUEST);
    }
  }
  TRemoteCursor items(*session, database);
  items.Open("items");
  FindId(items, 5);
}

}  // namespace
}  // namespace servertest
}  // namespace tb
