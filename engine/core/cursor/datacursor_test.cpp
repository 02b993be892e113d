/*
 * Drives a database cursor against real tables in a temporary directory and checks what callers
 * see: values, flags, header data and the numeric codes of raised errors. Tests typically create a
 * table through the fixture's database, name it on a closed cursor, set mode flags such as
 * read-only or exclusive, open it and then read, write or close. Mode flags go in before the open,
 * because the open acts on them. Some tests write the data file byte by byte or bring in a second
 * session on the same directory, to reach states one session would not produce. The last part
 * compares a cursor that opens without reading against one positioned before its first record at
 * the open, running the same steps on both.
 */
#include "engine/core/cursor/datacursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::Field;
using coretest::RaisedCode;
using coretest::RaisedText;
using coretest::TDbUser;

// Name VARCHAR(20), Code CHAR(10), Flag BOOLEAN, Qty INTEGER, Upper VARCHAR(10) upper-cased.
void CreateTypesTable(TDataDirectory& db, const std::string& name) {
  // Five fields numbered 1 to 5 in the order of their positions; the tests address them by these
  // numbers, so a new field belongs at the end.
  std::vector<TFieldDefinition> fields = {
      Field(1, "Name", FLD_STRING, 20),        Field(2, "Code", FLD_STRING, 10, FLDSUB_FIXED),
      Field(3, "Flag", FLD_BOOLEAN, 0),        Field(4, "Qty", FLD_INTEGER, 0),
      Field(5, "Upper", FLD_STRING, 10, 0, 2)};
  // Runs before the copy into the settings: the assignment takes the vector as it stands, so
  // offsets filled in later would not reach the table.
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  // The versions, counter and two sizes set here are read back literally in
  // HeaderValuesAnswerOpenAndClosedAlike; change both places together.
  settings.UserMajorVersion = 3;
  settings.UserMinorVersion = 7;
  settings.LastAutoInc = 41;
  settings.IndexPageSize = 8192;
  settings.BlobBlockSize = 1024;
  TDataTable* table = db.CreateTable(name, std::string(), settings);
  // The table handed out by the creation is given back at once, so a test starts without this hold
  // on it and can ask a cursor for header values while the table is closed.
  db.ReleaseTable(table);
}

class DataCursorTest : public coretest::TDatabaseTest {
protected:
  // The cursor comes back closed, which leaves the caller room to set ReadOnly, Exclusive or
  // SourceCursor before Open. As a local of the test body it is destroyed before the fixture, so
  // the database still exists at that moment.
  std::unique_ptr<TDataCursor> NewCursor(const std::string& table) {
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName(table);
    return cursor;
  }
};

TEST_F(DataCursorTest, TableNameLosesPathAndDataExtensionAndIsCutTo60) {
  TDataCursor cursor(Db());
  struct Case {
    std::string given, stored;
  } cases[] = {
      {"c:\\data\\Customer.dat", "Customer"},
      {"/srv/books/ledger.DAT", "ledger"},
      {"plain", "plain"},
      {"notes.txt", "notes.txt"},
      {std::string(70, 'x'), std::string(60, 'x')},
  };
  // One closed cursor takes the names in turn. Only a .dat ending is dropped, in either case, so
  // notes.txt stays whole, and 70 characters come back as 60.
  for (const Case& c : cases) {
    cursor.SetTableName(c.given);
    EXPECT_EQ(cursor.TableName(), c.stored) << c.given;
  }
  // With no display name set, the table name answers, still the one left by the last case above. A
  // display name set explicitly loses its path and extension in the same way.
  EXPECT_EQ(cursor.GetDisplayTableName(), std::string(60, 'x'));
  cursor.SetDisplayTableName("d:\\copy\\Shown.dat");
  EXPECT_EQ(cursor.GetDisplayTableName(), "Shown");
}

TEST_F(DataCursorTest, CursorLeftOpenWhenItsDatabaseGoesIsClosedAndFreedOnceByItsOwner) {
  CreateTypesTable(Db(), "types");
  // Declared outside the inner block so that it outlives the session and database it was opened
  // on.
  std::unique_ptr<TDataCursor> cursor;
  {
    TDbUser other(Db().Path());
    cursor = std::make_unique<TDataCursor>(other.Db());
    cursor->SetTableName("types");
    cursor->Open();
    EXPECT_EQ(other.Db().CursorCount(), 1u);
  }
  // Nothing here called Close: the end of the database did, and the cursor must know it, or its
  // destructor would reach into a database that is gone.
  EXPECT_FALSE(cursor->IsOpen());
  cursor.reset();  // the owner's free: the only one, and it touches nothing of the database
}

TEST_F(DataCursorTest, RenamingAnOpenCursorRaises10031ButTheSameNameIsAccepted) {
  CreateSampleTable(Db(), "items");
  auto cursor = NewCursor("items");
  cursor->Open();
  // The comparison is made on the stripped name: items.dat becomes items, which is the present
  // name, so an open cursor has nothing to refuse.
  EXPECT_NO_THROW(cursor->SetTableName("items.dat"));
  EXPECT_EQ(RaisedCode([&] { cursor->SetTableName("other"); }), 10031);
  EXPECT_NE(RaisedText([&] { cursor->CheckClosed(); }).find("The table 'items' is already in use"),
            std::string::npos);
  // The display name does not select the table, so it may change while the cursor is open.
  EXPECT_NO_THROW(cursor->SetDisplayTableName("shown"));
  cursor->Close();
  EXPECT_NO_THROW(cursor->CheckClosed());
  // No table called other was created. Naming a cursor does not look for the table; a missing one
  // shows only at Open.
  cursor->SetTableName("other");
  EXPECT_EQ(cursor->TableName(), "other");
}

TEST_F(DataCursorTest, ReadOnlyCursorRefusesWritesAndExclusiveOneLocksOutOthers) {
  CreateSampleTable(Db(), "items");
  auto reader = NewCursor("items");
  reader->ReadOnly = true;
  reader->Open();
  EXPECT_TRUE(reader->IsOpen());
  EXPECT_EQ(RaisedCode([&] { reader->CheckWritable(); }), 11013);
  // A shared cursor fails the exclusive check with its own code, distinct from the one for a
  // refused write.
  EXPECT_EQ(RaisedCode([&] { reader->CheckExclusive(); }), 10253);
  // The reader lets go of the table first, so the exclusive open below finds no other cursor on
  // it.
  reader->Close();

  auto owner = NewCursor("items");
  owner->Exclusive = true;
  owner->Open();
  EXPECT_NO_THROW(owner->CheckWritable());
  EXPECT_NO_THROW(owner->CheckExclusive());
  EXPECT_EQ(owner->Table()->LockSlot(), nullptr);  // no lock-file activity
  auto other = NewCursor("items");
  // Both cursors belong to the same session and database, so exclusive use holds between cursors
  // of one session and not just between sessions.
  EXPECT_EQ(RaisedCode([&] { other->Open(); }), 11013);
  EXPECT_FALSE(other->IsOpen());
  owner->Close();
  // A refused open leaves the cursor usable: the same object opens once the owner has closed.
  EXPECT_NO_THROW(other->Open());
}

TEST_F(DataCursorTest, FailedOpenLeavesTheCursorClosedAndCloseTwiceIsHarmless) {
  auto cursor = NewCursor("missing");
  // The exact code is left open; what matters is that something is raised and that the queries
  // below answer with closed values, null and 0, instead of raising.
  EXPECT_NE(RaisedCode([&] { cursor->Open(); }), 0);
  EXPECT_FALSE(cursor->IsOpen());
  EXPECT_EQ(cursor->CurrentRecord(), nullptr);
  EXPECT_EQ(cursor->GetFieldCount(), 0);
  cursor->Close();
  cursor->Close();
}

TEST_F(DataCursorTest, ACursorOfARemoteSessionIsRefusedAsItsSessionIs) {
  CreateSampleTable(Db(), "items");
  auto cursor = NewCursor("items");
  // The session turns remote after the cursor was made and named, so the refusal has to come from
  // a check made at the open, not at construction.
  Db().Session().SetRemote(true);
  EXPECT_EQ(RaisedCode([&] { cursor->Open(); }), 11280);
  Db().Session().SetRemote(false);
  EXPECT_FALSE(cursor->IsOpen());
  EXPECT_NO_THROW(cursor->Open());
}

TEST_F(DataCursorTest, FieldCopiesCarryOriginAndLookupsRaise9985) {
  CreateTypesTable(Db(), "types");
  auto cursor = NewCursor("types");
  cursor->Open();
  ASSERT_EQ(cursor->GetFieldCount(), 5);
  // Positions count from 1, so 2 is Code. An origin is written as table name, dot, field name.
  EXPECT_EQ(cursor->GetFieldDefByPosition(2)->Name.Get(), "Code");
  EXPECT_EQ(cursor->GetFieldDefByPosition(1)->Origin.Get(), "types.Name");
  // The origin database of a local session is the database's directory; the table's own
  // definitions keep a zeroed working area.
  EXPECT_EQ(GetOriginDatabase(*cursor->GetFieldDefByPosition(1)), Db().Path().substr(0, 100));
  EXPECT_EQ(GetOriginDatabase(*cursor->GetTableFieldDefByPosition(1)), "");
  // Lookups by name ignore case.
  EXPECT_EQ(cursor->FieldDefByName("qTY")->FieldNo, 4);
  EXPECT_TRUE(cursor->FieldExists("FLAG"));
  EXPECT_FALSE(cursor->FieldExists("Nope"));
  EXPECT_EQ(cursor->GetSourceFieldDef("Qty")->FieldNo, 4);
  // The pseudo fields have negative numbers, -1 for RecordID and -2 for RecordHash. They are found
  // among the table's fields but are not part of the field count of 5.
  EXPECT_EQ(cursor->FindTableFieldDef("RecordID")->FieldNo, -1);
  EXPECT_EQ(cursor->GetTableFieldPosition("RecordHash"), -2);
  // Just outside the valid range 1 to 5 on either side. The message must quote the position asked
  // for, so the caller can tell which lookup failed.
  for (int32_t bad : {0, 6}) {
    const std::string text = RaisedText([&] { cursor->GetFieldDefByPosition(bad); });
    EXPECT_NE(text.find("'" + std::to_string(bad) + "'"), std::string::npos) << text;
    EXPECT_EQ(RaisedCode([&] { cursor->GetFieldDefByPosition(bad); }), 9985);
  }
  EXPECT_EQ(RaisedCode([&] { cursor->FieldDefByName("Nope"); }), 9985);
  EXPECT_EQ(RaisedCode([&] { cursor->FindFieldDefByNumber(9); }), 9985);
  cursor->FieldNumberMode = true;
  EXPECT_EQ(cursor->GetFieldDef(4)->Name.Get(), "Qty");
}

TEST_F(DataCursorTest, FieldValuesFollowTheStorageRules) {
  CreateTypesTable(Db(), "types");
  auto cursor = NewCursor("types");
  cursor->Open();
  // All values below go through this one buffer, and the record is not saved to the table, so each
  // step tests only the conversion between caller and buffer.
  uint8_t* rec = cursor->NewRecord()->Data();
  char text[64] = {};
  bool isNull = true;

  // VARCHAR loses its trailing blanks on the way in, unlike the CHAR field further down.
  cursor->SetField(1, rec, false, false, "Smith   ");
  cursor->GetField(1, rec, isNull, text);
  EXPECT_FALSE(isNull);
  EXPECT_STREQ(text, "Smith");

  // The 21 bytes are 20 characters and a terminator, so the text ends at t, the twentieth letter.
  cursor->SetField(1, rec, false, false, "abcdefghijklmnopqrstuvwxyz1234");  // 30 into 21
  cursor->GetField(1, rec, isNull, text);
  EXPECT_STREQ(text, "abcdefghijklmnopqrst");

  cursor->SetField(2, rec, false, false, "AB   ");  // CHAR keeps its blanks
  // Clears the 20 letters left by the previous read, so that the comparison sees only what this
  // read delivers.
  std::memset(text, 0, sizeof text);
  cursor->GetField(2, rec, isNull, text);
  EXPECT_STREQ(text, "AB   ");

  cursor->SetField(1, rec, false, false, "");  // empty text is null, value zeroed
  // Filled with a visible character so that the zero checked below can only come from GetField,
  // which must clear the caller's buffer for a null and not leave it as it was.
  std::memset(text, 'x', sizeof text);
  cursor->GetField(1, rec, isNull, text);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(text[0], 0);

  cursor->SetField(5, rec, false, false, "mixed Case");
  cursor->GetField(5, rec, isNull, text);
  EXPECT_STREQ(text, "MIXED CASE");

  // A boolean travels as a 16-bit value; the 2 given here comes back as 1.
  const uint16_t two = 2;
  uint16_t flag = 0;
  cursor->SetField(3, rec, false, false, &two);
  cursor->GetField(3, rec, isNull, &flag);
  EXPECT_EQ(flag, 1);

  const int32_t qty = -17;
  int32_t back = 0;
  cursor->SetField(4, rec, false, false, &qty);
  cursor->GetField(4, rec, isNull, &back);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(back, -17);
  // A null pointer in place of a value makes the field null. The read then has to overwrite the
  // -17 still in back with 0.
  cursor->SetField(4, rec, false, false, nullptr);
  cursor->GetField(4, rec, isNull, &back);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(back, 0);

  // The pseudo fields read from the header, never null, and are not written.
  TDataCursor::SetBufferRecordID(rec, 77);
  int32_t id = 0;
  cursor->GetTableField(-1, rec, isNull, &id);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(id, 77);
  const int32_t other = 5;
  cursor->SetTableField(-1, rec, false, &other);
  EXPECT_EQ(TDataCursor::GetBufferRecordID(rec), 77);
}

TEST_F(DataCursorTest, HeaderValuesAnswerOpenAndClosedAlike) {
  CreateTypesTable(Db(), "types");
  auto cursor = NewCursor("types");
  // The same expectations run before and after the open: closed, the values have to come from the
  // file's header, open, from the loaded table. The state is only a label for failures.
  auto check = [&](const char* state) {
    EXPECT_EQ(cursor->GetLastAutoInc(), 41) << state;
    EXPECT_EQ(cursor->GetUserMajorVersion(), 3) << state;
    EXPECT_EQ(cursor->GetUserMinorVersion(), 7) << state;
    EXPECT_EQ(cursor->GetIndexPageSize(), 8192) << state;
    // An index page gives 13 bytes to its own use, so 8192 leaves 8179 for data.
    EXPECT_EQ(cursor->GetIndexPageDataSize(), 8192 - 13) << state;
    EXPECT_EQ(cursor->GetBlobBlockSize(), 1024) << state;
    // A blob block gives up 18 bytes, so 1024 leaves 1006. That is the boundary tested next: 1006
    // bytes fit in one block, 1007 need a second.
    EXPECT_EQ(cursor->GetBlobBlockDataSize(), 1024 - 18) << state;
    EXPECT_EQ(cursor->BlobBlocksNeeded(1006), 1) << state;
    EXPECT_EQ(cursor->BlobBlocksNeeded(1007), 2) << state;
    EXPECT_EQ(cursor->GetLocaleID(), 0u) << state;
  };
  check("closed");
  cursor->Open();
  check("open");
  EXPECT_EQ(cursor->GetTableFieldCount(), 5);
  EXPECT_EQ(cursor->GetBlobFieldCount(), 0);
  EXPECT_EQ(cursor->GetRecordSize(), cursor->GetTableRecordSize());
  // Drawing a number counts at once: the last record number is the one just handed out, though no
  // record was written with it.
  const int32_t id = cursor->NextRecordID();
  EXPECT_EQ(cursor->GetLastRecordID(), id);
  cursor->Close();
}

TEST_F(DataCursorTest, EncryptedHeaderNamesThePasswordOrRaises10498) {
  std::vector<TFieldDefinition> fields = coretest::SampleFields();
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Encrypted = true;
  settings.Password = "secret";
  Db().ReleaseTable(Db().CreateTable("locked", std::string(), settings));
  TDataFileHeader header;
  std::string password;
  auto cursor = NewCursor("locked");
  cursor->GetDataHeader(header, password);  // closed: the session holds the password
  EXPECT_EQ(password, "secret");
  cursor->Open();
  cursor->GetDataHeader(header, password);
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(header.Encrypted, 1);
  cursor->Close();

  // A second session on the same directory that has not been given the password, so the first
  // session's knowledge cannot help it.
  TDbUser stranger(dir_.Path() + "/");
  TDataCursor other(stranger.Db());
  other.SetTableName("locked");
  EXPECT_EQ(RaisedCode([&] { other.GetDataHeader(header, password); }), 10498);
  int asked = 0;
  // The handler supplies the password to the session and returns true to have the header tried
  // again. The count shows that one question is enough.
  stranger.Session().OnPassword = [&](TDataSession& s) {
    ++asked;
    s.AddPassword("secret");
    return true;
  };
  other.GetDataHeader(header, password);
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(asked, 1);
}

TEST_F(DataCursorTest, ClosedHeaderOfAForeignFileRaises12036) {
  CreateSampleTable(Db(), "items");
  {
    std::FILE* f = std::fopen((dir_.Path() + "/items.dat").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Byte 8 holds the format version, as the older header built in the next test also shows. The
    // r+b mode changes that one byte in place and keeps the rest of the table.
    std::fseek(f, 8, SEEK_SET);
    std::fputc(99, f);
    std::fclose(f);
  }
  auto cursor = NewCursor("items");
  // The cursor is not opened: asking a closed one for a header value reads the file, and the
  // version is checked there too.
  EXPECT_EQ(RaisedCode([&] { cursor->GetLastAutoInc(); }), 12036);
}

// A table of an older format: its 127-byte header is read converted, the file stays as it is.
TEST_F(DataCursorTest, ClosedHeaderOfAnOlderFormatIsConverted) {
  std::vector<uint8_t> legacy(512, 0);
  // Copies raw bytes because the older header is packed: values start at odd offsets such as 9 and
  // 13, where a typed pointer would be misaligned.
  auto put = [&](size_t offset, const void* value, size_t size) {
    std::memcpy(legacy.data() + offset, value, size);
  };
  const int32_t blockSize = 500, freeSlot = 7, slots = 12, lastId = 345, nextBlob = 9;
  const uint16_t recordSize = 60, fields = 3, blobFields = 1, lang = 0x0409, sort = 2;
  const uint16_t major = 4, minor = 5;
  put(4, &blockSize, 4);
  legacy[8] = 3;
  put(9, &freeSlot, 4);
  put(13, &slots, 4);
  put(17, &lastId, 4);
  put(21, &recordSize, 2);
  put(23, &fields, 2);
  put(25, &blobFields, 2);
  // The description is stored with its length first: 5 in byte 35, then the five letters from byte
  // 36, without a terminator.
  legacy[35] = 5;
  std::memcpy(legacy.data() + 36, "Stock", 5);
  put(103, &lang, 2);
  put(105, &sort, 2);
  put(107, &major, 2);
  put(109, &minor, 2);
  put(112, &nextBlob, 4);
  {
    std::FILE* f = std::fopen((dir_.Path() + "/old.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(legacy.data(), 1, legacy.size(), f);
    std::fclose(f);
  }
  // Only the data file exists and the cursor stays closed throughout, so whatever it answers comes
  // from reading and converting that header.
  auto cursor = NewCursor("old");
  TDataFileHeader header;
  std::string password;
  cursor->GetDataHeader(header, password);
  EXPECT_EQ(header.Version, 3);
  // The bytes written above contain no index page size, so 4096 is supplied by the conversion.
  // Likewise the last auto-increment value is taken from the last record number, 345.
  EXPECT_EQ(int32_t(header.IndexPageSize), 4096);
  EXPECT_EQ(int32_t(header.LastRecordID), 345);
  EXPECT_EQ(int32_t(header.LastAutoInc), 345);
  EXPECT_EQ(int32_t(header.BlobBlockSize), 500);
  EXPECT_EQ(int32_t(header.FirstFreeSlot), 7);
  EXPECT_EQ(int32_t(header.NextSlot), 12);
  EXPECT_EQ(int32_t(header.RecordCount), 0);
  EXPECT_EQ(int(header.RecordSize), 60);
  EXPECT_EQ(int32_t(header.LastBlobID), 9);
  EXPECT_EQ(header.Description.Get(), "Stock");
  // Two 16-bit values become one: the sort, 2, in the upper half and the language, 0x0409, in the
  // lower, giving 0x00020409.
  EXPECT_EQ(uint32_t(header.LocaleID), 0x00020409u);
  EXPECT_EQ(int(header.UserMajorVersion), 4);
  EXPECT_EQ(int(header.UserMinorVersion), 5);
  // The older header brings no digest of its own here; the converted one carries the engine's.
  EXPECT_EQ(std::memcmp(header.SignatureDigest, GetDataEngine().SignatureDigest.data(), 16), 0);
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(cursor->GetIndexPageSize(), 4096);
  // Version 7 is no format of this engine.
  legacy[8] = 7;
  {
    std::FILE* f = std::fopen((dir_.Path() + "/old.dat").c_str(), "wb");
    std::fwrite(legacy.data(), 1, legacy.size(), f);
    std::fclose(f);
  }
  // The same closed cursor read this file successfully a moment ago. It must read it again and not
  // answer from memory, or the new version byte would go unnoticed.
  EXPECT_EQ(RaisedCode([&] { cursor->GetDataHeader(header, password); }), 12036);
}

TEST_F(DataCursorTest, RecordCountAndPhysicalReadsSeeRecordsWrittenThroughTheTable) {
  CreateSampleTable(Db(), "items");
  TDataTable& table = user_.Table("items");
  // Records 10, 20 and 30 go into slots 1 to 3 in that order, which is why the loop below can
  // expect slot * 10.
  for (int32_t id = 1; id <= 3; ++id) AppendRecord(table, id * 10);
  auto cursor = NewCursor("items");
  cursor->SourceCursor = true;  // physical order: these records carry no index keys
  cursor->Open();
  EXPECT_EQ(cursor->GetRecordCount(), 3);
  EXPECT_EQ(cursor->GetTableRecordCount(), 3);
  EXPECT_TRUE(cursor->IsPhysicalOrder());
  for (int32_t slot = 1; slot <= 3; ++slot) {
    cursor->ReadPhysicalRecord(slot);
    const uint8_t* rec = cursor->GetRecordBuffer();
    EXPECT_EQ(TDataCursor::GetBufferRecordNumber(rec), slot);
    int32_t value = 0;
    bool isNull = true;
    cursor->GetField(1, rec, isNull, &value);
    EXPECT_EQ(value, slot * 10);
    char note[32] = {};
    cursor->GetField(2, rec, isNull, note);
    EXPECT_EQ(std::string(note), "record " + std::to_string(slot * 10));
    EXPECT_EQ(cursor->GetRecordNumber(), slot);
  }
  // Set by hand to a recognisable state: reading slot 0 must empty the buffer without touching the
  // flag.
  cursor->BOF = true;
  cursor->ReadPhysicalRecord(0);  // cleared, flags unchanged
  EXPECT_EQ(TDataCursor::GetBufferRecordID(cursor->GetRecordBuffer()), 0);
  EXPECT_TRUE(cursor->BOF);
  // Reading slot 0 emptied the buffer but left the position at slot 3, so the record can be
  // fetched again.
  cursor->ReadCurrentRecord(1);  // position 3 from the last read
  int32_t value = 0;
  bool isNull = true;
  cursor->GetField(1, cursor->GetRecordBuffer(), isNull, &value);
  EXPECT_EQ(value, 30);
  cursor->Filtered = false;  // counted by its range bounds
  cursor->RangeFirst = 3;
  cursor->RangeLast = 2;  // a range whose start is past its end
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  EXPECT_EQ(cursor->GetRecNo(), 0);
  // The cursor closes before the fixture's user gives up the same table, which was held since the
  // records were appended.
  cursor->Close();
  user_.CloseTable("items");
}

TEST_F(DataCursorTest, CallbacksRunWithTheirOwnerAndNothingHappensWithoutThem) {
  TDataCursor cursor(Db());
  // No callbacks are set yet, so these calls must return quietly instead of calling an empty
  // target.
  cursor.DoProgress(10);
  // Start values are the opposite of what the handler sets, so the checks at the end prove that
  // its answers travel back through the references.
  bool stop = false, go = true;
  cursor.DoDataLost(1, "dup", stop, go);
  std::vector<std::string> seen;
  cursor.OnProgress = [&](int32_t p) { seen.push_back("p" + std::to_string(p)); };
  cursor.OnLog = [&](const std::string& t) { seen.push_back(t); };
  cursor.OnDataLost = [&](int32_t cause, const std::string& c, bool& s, bool& g) {
    seen.push_back(c + std::to_string(cause));
    s = true;
    g = false;
  };
  cursor.DoProgress(50);
  cursor.DoLog("checked");
  cursor.DoDataLost(1, "dup", stop, go);
  EXPECT_EQ(seen, (std::vector<std::string>{"p50", "checked", "dup1"}));
  EXPECT_TRUE(stop);
  EXPECT_FALSE(go);
  // Starts at 9, a value neither outcome gives: without a callback the action must be reset to 0,
  // with one it is the callback's 2.
  int32_t action = 9;
  cursor.DoErrorCallback(1, nullptr, action, false, false, nullptr, nullptr);
  EXPECT_EQ(action, 0);
  cursor.SetErrorCallback([](int32_t, int32_t, int32_t& a, bool, bool, std::exception_ptr,
                             uint8_t*, uint8_t*) { a = 2; });
  cursor.DoErrorCallback(1, nullptr, action, false, false, nullptr, nullptr);
  EXPECT_EQ(action, 2);
}

// The parameter becomes the cursor's Exclusive flag, so the test runs once shared and once
// exclusive.
class DataCursorTextParamsTest : public DataCursorTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(DataCursorTextParamsTest, FullTextSettingsSurviveCloseAndReopen) {
  CreateSampleTable(Db(), "items");
  auto cursor = NewCursor("items");
  cursor->Exclusive = GetParam();
  cursor->Open();
  // Without stored settings: the engine's defaults.
  EXPECT_EQ(cursor->GetTextIndexStopWords().Count(), 22);
  std::vector<std::string> words;
  for (int i = 0; i < 400; ++i) words.push_back("word" + std::to_string(1000 + i));
  TCharSet spaces, includes;
  spaces.set(' ');
  includes.set('#');
  cursor->SetTextIndexParams(&words, spaces, includes);
  // The settings reach the files at the close, not at the call that sets them, so closing and
  // reopening is what tests the storage.
  cursor->Close();
  cursor->Open();
  EXPECT_EQ(cursor->GetTextIndexStopWords().Items(), words);
  EXPECT_EQ(cursor->GetTextIndexSpaceChars(), spaces);
  EXPECT_EQ(cursor->GetTextIndexIncludeChars(), includes);
  // Closing first matters in the exclusive run, where the second session could not open the table
  // otherwise.
  cursor->Close();
  // Another session reads them from the files.
  TDbUser second(dir_.Path() + "/");
  TDataCursor reader(second.Db());
  reader.SetTableName("items");
  reader.Open();
  EXPECT_EQ(reader.GetTextIndexStopWords().Items(), words);
}

INSTANTIATE_TEST_SUITE_P(SharedAndExclusive, DataCursorTextParamsTest, ::testing::Bool());

TEST_F(DataCursorTest, ReadOnlyCursorCannotWriteFullTextSettings) {
  CreateSampleTable(Db(), "items");
  auto cursor = NewCursor("items");
  cursor->ReadOnly = true;
  cursor->Open();
  TCharSet none;
  // Accepted without complaint even on a read-only cursor; the refusal comes at the close, when
  // the settings would be written. The cursor must end up closed although Close raised.
  cursor->SetTextIndexParams(nullptr, none, none);
  EXPECT_EQ(RaisedCode([&] { cursor->Close(); }), 11013);
  EXPECT_FALSE(cursor->IsOpen());
}

// A page given back to the free list is the next one taken, for any index of the table.
TEST_F(DataCursorTest, FreedIndexPageIsTheNextAllocated) {
  CreateSampleTable(Db(), "items");
  auto cursor = NewCursor("items");
  cursor->Exclusive = true;
  cursor->Open();
  TPage* first = cursor->AllocateIndexPage();
  // Taken before the page is freed and released, since the pointer is not to be used after that.
  const int32_t number = first->Number();
  cursor->FreeIndexPage(*first);
  cursor->ReleaseIndexPage(first);
  EXPECT_EQ(cursor->GetFreeIndexPage(), number);
  // A page for text settings is requested through another method than the one freed above, yet it
  // comes from the same free list.
  TPage* again = cursor->AllocateTextParamPage();
  EXPECT_EQ(again->Number(), number);
  cursor->ReleaseIndexPage(again);
  // No settings chain was written: there is no first settings page.
  TPage* root = nullptr;
  EXPECT_FALSE(cursor->FetchTextParamRootPage(root));
  EXPECT_EQ(root, nullptr);
}

// A statement's source cursor opens before its first record without reading it; whatever is
// done first (a read either way, a search, a filter, another writer's records) must answer as
// a cursor positioned before its first record at the open does. A switch of index before the
// first read is the one difference: with no record read there is none to stay on, and the
// cursor stays before the first record in the new order (one positioned at the open would
// stand on the record it read, wherever the new order puts it).
class SourceOpenTest : public cursortest::TCursorTest {
protected:
  std::unique_ptr<TDataCursor> OpenSource(bool positionAtOpen) {
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName("items");
    cursor->SourceCursor = true;
    cursor->Open();
    // Gives the reference cursor, placed before its first record; without this call the cursor
    // keeps whatever the open alone left it with.
    if (positionAtOpen) cursor->SetToBegin();
    return cursor;
  }
};

// The answers of steps run one after another, joined by " | ". The operands of one expression
// may be evaluated in any order, so a line of steps is never written as a + " | " + b.
std::string InOrder(TDataCursor& c,
                    std::initializer_list<std::function<std::string(TDataCursor&)>> steps) {
  std::string out;
  bool first = true;
  for (const auto& step : steps) {
    out += (first ? "" : " | ") + step(c);
    first = false;
  }
  return out;
}

TEST_F(SourceOpenTest, SourceCursorOpenedWithoutReadingAnswersAsOnePositionedAtTheOpen) {
  using cursortest::INDEX_BY_GRP;
  using cursortest::ItemId;
  // Physical order 10, 40, 20, 30; by Grp 40, 30, 20, 10.
  for (auto [id, grp] : {std::pair{10, 4}, {40, 1}, {20, 3}, {30, 2}}) Add(id, grp);
  // Each step answers a line: return codes, ids, flags.
  using TSteps = std::function<std::string(TDataCursor&)>;
  // The ids read to the end either way, then the code that ended the walk.
  auto walk = [](TDataCursor& c, bool forward) {
    std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
    std::string out;
    int32_t code = 0;
    // Any non-zero code ends the walk and becomes part of the answer, so an unexpected error shows
    // as a difference and not as a short list. The normal ends are 8706 forwards and 8705
    // backwards.
    while ((code = forward ? c.GetNextRecord(buffer.data()) : c.GetPriorRecord(buffer.data())) ==
           0)
      out += std::to_string(ItemId(c, buffer.data())) + " ";
    return out + "end " + std::to_string(code);
  };
  auto next = [&](TDataCursor& c) { return walk(c, true); };
  auto prior = [&](TDataCursor& c) { return walk(c, false); };
  auto flags = [](TDataCursor& c) {
    return std::string(c.BOF ? "B" : "-") + (c.EOF_ ? "E" : "-") + " " +
           std::to_string(c.GetRecordCount());
  };
  auto current = [](TDataCursor& c) {
    std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
    return std::to_string(c.GetCurrentRecord(buffer.data(), false));
  };
  auto find = [](TDataCursor& c, int32_t id) {
    // Only the id is given a meaningful value, so the callers switch to index 0, which orders by
    // id, before they search.
    const std::vector<uint8_t> record = cursortest::ItemRecord(c, {id, 0, {}});
    std::vector<uint8_t> out(size_t(c.GetRecordSize()));
    return c.FindKey(false, record.data(), out.data(), 0, true, 1) ? "found" : "missed";
  };
  struct Case {
    const char* name;
    TSteps steps;
    const char* expected = nullptr;  // else what the cursor positioned at the open answers
  } cases[] = {
      {"next", [&](TDataCursor& c) { return InOrder(c, {flags, next, flags}); }},
      {"prior first", [&](TDataCursor& c) { return InOrder(c, {prior, next}); }},
      {"current first", [&](TDataCursor& c) { return InOrder(c, {current, next}); }},
      {"end then prior", [&](TDataCursor& c) {
         c.SetToEnd();
         return prior(c);
       }},
      {"switch index", [&](TDataCursor& c) {
         // Written out because the reference would differ: it has read record 10, first physically
         // but last by Grp, and would stay on it. Without a record read, the walk starts at 40.
         // Having run off the end, the backward walk begins with 10 again.
         c.SwitchIndex(INDEX_BY_GRP);
         return InOrder(c, {flags, next, prior});
       },
       "B- 4 | 40 30 20 10 end 8706 | 10 20 30 40 end 8705"},
      {"switch index then back", [&](TDataCursor& c) {
         c.SwitchIndex(INDEX_BY_GRP);
         c.SwitchIndex(0);
         c.SwitchIndex(INDEX_BY_GRP);
         const std::string byGrp = next(c);
         c.SwitchIndex(0);
         // The walk by Grp has run to its end, so the position must be reset before the other
         // order can be read in full.
         c.SetToBegin();
         return byGrp + " | " + next(c);
       },
       "40 30 20 10 end 8706 | 10 20 30 40 end 8706"},
      {"search then next", [&](TDataCursor& c) {
         c.SwitchIndex(0);
         const std::string found = find(c, 20);
         return found + " | " + next(c);
       }},
      {"search then switch index", [&](TDataCursor& c) {
         c.SwitchIndex(0);
         const std::string found = find(c, 20);
         // Record 20 is followed by 30 in id order but by 10 in Grp order, so the walk after the
         // switch shows which order is in force.
         c.SwitchIndex(INDEX_BY_GRP);  // stays on the record found
         return found + " | " + InOrder(c, {flags, next});
       }},
      {"record number", [&](TDataCursor& c) {
         c.SwitchIndex(0);
         const bool set = c.SetToRecNo(3);
         return std::to_string(set) + " | " + next(c);
       }},
      {"filter", [&](TDataCursor& c) {
         // Grp > 1 drops record 40 and keeps 10, 20 and 30.
         c.ActivateFilter(c.AddFilter("Grp > 1", {}, nullptr, nullptr));
         return InOrder(c, {flags, next});
       }},
      {"another writer first", [&](TDataCursor& c) {
         // The record is added after the open, so a cursor that has not read yet must still
         // deliver it as the reference does.
         Add(5, 9);
         const std::string all = next(c);
         // The steps run twice, once for each cursor, so the added record has to go again or the
         // second run would start from different data.
         Remove(5);
         return all;
       }},
  };
  for (const Case& test : cases) {
    std::string expected = test.expected != nullptr ? test.expected : "";
    // The reference cursor is a temporary and is gone at the end of this statement, so the two
    // cursors are not open together.
    if (test.expected == nullptr) expected = test.steps(*OpenSource(true));
    auto lazy = OpenSource(false);
    EXPECT_EQ(test.steps(*lazy), expected) << test.name;
  }
}

// A cursor that walks its indexes in turn keeps each one's description apart (its cache makes
// a slot's entry at the slot's first load) and starts afresh when opened again.
TEST_F(SourceOpenTest, IndexSwitchedBackAndForthWalksEachInItsOwnOrder) {
  using cursortest::INDEX_BY_GRP;
  for (auto [id, grp] : {std::pair{10, 4}, {40, 1}, {20, 3}, {30, 2}}) Add(id, grp);
  TDataCursor& c = Open(0);
  // The first round loads each index's description; the later rounds must find it unchanged after
  // the other index was in use.
  for (int round = 0; round < 3; ++round) {
    c.SwitchIndex(INDEX_BY_GRP);
    // Needed after every switch, because a switch keeps the current position and the previous walk
    // ended at the far end.
    c.SetToBegin();
    EXPECT_EQ(NextIds(c), (std::vector<int32_t>{40, 30, 20, 10})) << round;
    c.SwitchIndex(0);
    c.SetToBegin();
    EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30, 40})) << round;
  }
  c.Close();
  c.Open();
  // No positioning call here: a freshly opened cursor must start before its first record by
  // itself, with nothing left of the walks before the close.
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30, 40}));
}

}  // namespace
}  // namespace tb
