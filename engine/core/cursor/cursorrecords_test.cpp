/*
 * Exercises the writes of a table cursor (append, post, delete, clone and the edits before them)
 * on real tables in a temporary directory. A test fills or loads a record image, hands it to the
 * cursor, then reads the slot back to compare values, record ID, hash and lock state. Refused
 * writes are told apart by their numeric code and must leave the record count, counters, locks and
 * position as they were; many tests finish with a check of the whole table. Trigger and error
 * hooks are shared by the process, so the fixture clears them. The last tests drive a second
 * process with text commands, where locks and outdated copies cross a process border.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/recordhooks.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using coretest::RaisedText;
using coretest::TDbUser;
using coretest::TStartedEngine;
using recordtest::AppendItem;
using recordtest::CreateItemsTable;
using recordtest::Field;
using recordtest::FillItem;
using recordtest::TCursorProcess;
using recordtest::TRecordImage;
using recordtest::VerifyTable;
using recordtest::kCode;
using recordtest::kId;
using recordtest::kName;
using recordtest::kQty;

// Reduces a date to the whole day count in which the tests read and write date fields, so a stored
// date can be compared as a plain int32_t without its time part.
int32_t DayNumber(TDateTime value) { return DateTimeToTimeStamp(value).Date; }

// The hooks the tests set are the process's; every test leaves them empty.
struct THookReset {
  // The hooks hold lambdas that capture locals of the test body by reference. If one stayed set, a
  // write of a later test would call into variables that no longer exist.
  ~THookReset() {
    GetDataEngine().Hooks.OnTrigger = nullptr;
    GetDataEngine().Hooks.OnRecordError = nullptr;
  }
};

// Gives each test its own directory, user and "items" table. Cursors opened through NewCursor
// belong to the fixture, so a test keeps only references to them and must not use one after
// cursors_ is cleared.
class RecordOpsTest : public ::testing::Test {
protected:
  // The table has to exist before a test opens a cursor on it. With the retry count at 0, a test
  // that runs into a held lock gets its refusal from the first attempt instead of waiting through
  // repeats.
  void SetUp() override {
    user_ = std::make_unique<TDbUser>(dir_.Path());
    CreateItemsTable(Db(), "items");
    Session().SetLockRetryCount(0);
    Session().SetLockWaitTime(1);
  }
  // Cursors go before the user because they were opened on that user's directory object and
  // session; the other order would leave them pointing at destroyed ones.
  void TearDown() override {
    cursors_.clear();
    user_.reset();
  }

  TDataDirectory& Db() { return user_->Db(); }
  TDataSession& Session() { return user_->Session(); }
  // The vector holds pointers, so a returned reference stays valid when a later call makes the
  // vector grow. Tests rely on this when they open two cursors and go on using the first.
  TDataCursor& NewCursor(const std::string& table = "items", bool exclusive = false) {
    cursors_.push_back(recordtest::OpenCursor(Db(), table, exclusive));
    return *cursors_.back();
  }
  // Stands the cursor on the slot and starts an edit of it, as the dataset's Edit does.
  static int32_t Edit(TDataCursor& cursor, TRecordImage& r, int32_t slot) {
    // The image must be loaded before the edit starts, because GetCurrentRecord with true checks
    // it against the stored record. The result is 0 when the edit has begun; a held lock or an
    // outdated image raises an error instead, which callers catch with RaisedCode.
    cursor.ReadPhysicalRecord(slot);
    r.LoadCurrent();
    return cursor.GetCurrentRecord(r.Data(), true);
  }
  // The stored record of a slot, as a fresh read sees it.
  static TRecordImage Stored(TDataCursor& cursor, int32_t slot) {
    // This read moves the cursor to the slot and leaves it there. A test that checks the cursor's
    // position must therefore look at it before calling this, or stand the cursor on its record
    // again afterwards.
    cursor.ReadPhysicalRecord(slot);
    TRecordImage r(cursor);
    r.LoadCurrent();
    return r;
  }

  // Members are destroyed in reverse order, so the engine goes last. The hook reset, declared
  // after it, still finds the engine when it clears the hooks, and the directory outlives the user
  // and the cursors that have files in it.
  TStartedEngine engine_{50};
  THookReset hookReset_;
  TTestTempDir dir_;
  std::unique_ptr<TDbUser> user_;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

// --- Record buffers ---------------------------------------------------------------------------

TEST_F(RecordOpsTest, InitRecordStoresEveryTypesDefaultAndLeavesOthersNull) {
  // One field for each type that takes a text default, with a second one where a keyword such as
  // CURRENT_DATE stands in for a fixed value. Field 16 is the one expected to stay null.
  std::vector<TFieldDefinition> fields = {
      Field(1, "S", FLD_STRING, 10),        Field(2, "G", FLD_STRING, 38),
      Field(3, "D", FLD_DATE, 0),           Field(4, "Today", FLD_DATE, 0),
      Field(5, "B", FLD_BOOLEAN, 0),        Field(6, "SI", FLD_SMALLINT, 0),
      Field(7, "W", FLD_WORD, 0),           Field(8, "I", FLD_INTEGER, 0),
      Field(9, "F", FLD_FLOAT, 0),          Field(10, "N", FLD_BCD, 0),
      Field(11, "T", FLD_TIME, 0),          Field(12, "TS", FLD_TIMESTAMP, 0),
      Field(13, "TOfDay", FLD_TIMESTAMP, 0), Field(14, "L", FLD_LARGEINT, 0),
      Field(15, "A", FLD_INTEGER, 0, FLDSUB_AUTOINC), Field(16, "X", FLD_INTEGER, 0)};
  // The scale is set before the offsets are assigned and the table is created, so the default
  // 12.34 is stored with two decimals.
  fields[9].Scale = 2;
  CopyFieldScale(fields[9]);
  const char* defaults[] = {"abc  ",      "current_guid", "2004-06-30",      "CURRENT_DATE",
                            "true",       "-7",           "65535",           "123456",
                            "2.5",        "12.34",        "10:30:15.250",    "2004-06-30 10:30",
                            "Current_Time", "9000000000", "5",               ""};
  for (size_t i = 0; i < fields.size(); ++i) fields[i].DefaultValue.Set(defaults[i]);
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  // CreateTable hands back a table object that the caller has to release. It is not needed here,
  // since the cursor opens the table by its name.
  Db().ReleaseTable(Db().CreateTable("defaults", std::string(), settings));
  TDataCursor& c = NewCursor("defaults");
  ASSERT_TRUE(c.HasDefaults());

  // The day is taken before and after the record is initialized. If midnight passes in between,
  // CURRENT_DATE may match either one, and the check below accepts both.
  const int32_t before = DayNumber(Date());
  TRecordImage r(c);  // InitRecord
  const int32_t after = DayNumber(Date());
  // Reads a field into a variable of the sample's type. GetField is given a bare pointer and no
  // size, so the sample must have the type the field is stored as: uint16_t for a boolean, int32_t
  // for a date, double for a timestamp. A smaller one would be written past its end.
  auto value = [&](int32_t field, auto sample) {
    bool isNull = true;
    decltype(sample) v{};
    c.GetField(field, r.Data(), isNull, &v);
    EXPECT_FALSE(isNull) << field;
    return v;
  };
  // The default was given with two trailing blanks; the value reads back without them.
  EXPECT_EQ(r.Text(1), "abc");
  const std::string guid = r.Text(2);
  // A GUID in text form has 32 hex digits and 4 hyphens, and the two braces bring it to 38, which
  // is also the declared length of the field.
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_EQ(value(3, int32_t()), DayNumber(EncodeDate(2004, 6, 30)));
  const int32_t today = value(4, int32_t());
  EXPECT_TRUE(today == before || today == after) << today;
  EXPECT_EQ(value(5, uint16_t()), 1);
  EXPECT_EQ(value(6, int16_t()), -7);
  EXPECT_EQ(value(7, uint16_t()), 65535);
  EXPECT_EQ(value(8, int32_t()), 123456);
  EXPECT_EQ(value(9, double()), 2.5);
  TBcd bcd;
  bool isNull = true;
  c.GetField(10, r.Data(), isNull, &bcd);
  EXPECT_FALSE(isNull);
  // Currency keeps four decimals in its raw integer, so 12.34 is 123400.
  EXPECT_EQ(BcdToCurrency(bcd), Currency::FromRaw(123400));
  // A time is stored as milliseconds since midnight: 10:30:15.250 is 37815 seconds, hence
  // 37815250.
  EXPECT_EQ(value(11, int32_t()), ((10 * 60 + 30) * 60 + 15) * 1000 + 250);
  // A timestamp is the day number times 86400000 plus the milliseconds of the day, here 630
  // minutes or 37800000.
  EXPECT_EQ(value(12, double()),
            double(DayNumber(EncodeDate(2004, 6, 30))) * 86400000.0 + (10 * 60 + 30) * 60000.0);
  // The time of day on day 0 of the date-time scale.
  const double ofDay = value(13, double());
  EXPECT_GE(ofDay, double(DateDelta) * 86400000.0);
  EXPECT_LT(ofDay, double(DateDelta + 1) * 86400000.0);
  // The value does not fit in 32 bits, so a conversion through int32_t on the way would show here.
  EXPECT_EQ(value(14, int64_t()), 9000000000LL);
  EXPECT_EQ(value(15, int32_t()), 5);
  EXPECT_TRUE(r.IsNull(16));

  // An auto-increment field with a default keeps it: only null fields draw a value.
  c.AppendRecord(r.Data(), {.ComputeHash = true});
  EXPECT_EQ(Stored(c, 1).Int(15), 5);
  // Two new records get two new GUIDs.
  TRecordImage other(c);
  EXPECT_NE(other.Text(2), guid);
}

TEST_F(RecordOpsTest, ClearRecordZeroFillsTheWholeImage) {
  TDataCursor& c = NewCursor();
  // The buffer starts with a non-zero pattern so that a byte the call skips, in the header or in
  // the padding, makes the comparison fail.
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()), 0xAB);
  c.ClearRecord(buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0));
}

// --- Appends ----------------------------------------------------------------------------------

TEST_F(RecordOpsTest, AppendDrawsAutoIncValuesAndRecordIDsAndRaisesTheHeader) {
  TDataCursor& c = NewCursor();
  // AppendItem returns the slot it wrote. In an empty table the slots are handed out as 1, 2, 3,
  // so slot, Id and record ID agree for these three records and can be checked against one number.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(AppendItem(c, "C" + std::to_string(i), i), i);
  for (int32_t slot = 1; slot <= 3; ++slot) {
    const TRecordImage r = Stored(c, slot);
    EXPECT_EQ(r.Int(kId), slot);
    EXPECT_EQ(r.RecordID(), slot);
  }
  EXPECT_EQ(c.GetLastAutoInc(), 3);
  EXPECT_EQ(c.GetLastRecordID(), 3);
  // The session carries the last value as well as the table header, and both have to move
  // together.
  EXPECT_EQ(Session().LastAutoInc, 3);

  // Kept values raise the header to a larger value only.
  for (int32_t kept : {10, 5}) {
    // The first pass lifts the counter from 3 to 10; the second stores 5 and must leave it at 10.
    // If a smaller kept value lowered the counter, later appends would draw numbers that are
    // already in use.
    TRecordImage r(c);
    FillItem(r, "K" + std::to_string(kept), 0);
    r.SetInt(kId, kept);
    c.AppendRecord(r.Data(), {.KeepAutoIncValues = true, .ComputeHash = true});
    EXPECT_EQ(c.GetLastAutoInc(), 10);
    EXPECT_EQ(Session().LastAutoInc, 10);
  }
  const int32_t slot = AppendItem(c, "next", 0);
  // Id and record ID part here. The Id goes on from the kept 10 to 11, while the record ID counts
  // records, and this is the sixth one.
  EXPECT_EQ(Stored(c, slot).Int(kId), 11);
  EXPECT_EQ(Stored(c, slot).RecordID(), 6);
  // VerifyTable returns the text of what it found wrong, so an empty text is the passing result.
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordOpsTest, AppendStoresZeroInTheLinkBytesUnlessAskedToKeepThem) {
  TDataCursor& c = NewCursor();
  TRecordImage r(c);
  FillItem(r, "A", 1);
  TDataCursor::SetBufferRecordNumber(r.Data(), 77);
  c.AppendRecord(r.Data(), {.ComputeHash = true});
  EXPECT_EQ(r.Slot(), 1);  // the caller's record learns its slot
  TRecord* stored = nullptr;
  // Takes the stored record from the table itself and not from the cursor's copy. A buffer
  // obtained this way must go back through ReleaseRecordBuffer, as is done before the next one is
  // fetched into the same pointer.
  ASSERT_TRUE(c.Table()->GetRecordBuffer(nullptr, 1, 0, false, stored));
  EXPECT_EQ(TDataCursor::GetBufferRecordNumber(stored->Data()), 0);
  c.Table()->ReleaseRecordBuffer(stored);

  TRecordImage kept(c);
  FillItem(kept, "B", 1);
  TDataCursor::SetBufferRecordNumber(kept.Data(), 77);
  c.AppendRecord(kept.Data(), {.KeepRecordNumber = true, .ComputeHash = true});
  ASSERT_TRUE(c.Table()->GetRecordBuffer(nullptr, 2, 0, false, stored));
  EXPECT_EQ(TDataCursor::GetBufferRecordNumber(stored->Data()), 77);
  c.Table()->ReleaseRecordBuffer(stored);
}

TEST_F(RecordOpsTest, RecordIDsAndAutoIncValuesGoOnFromOneAfterMaxInt) {
  TDataCursor& c = NewCursor();
  // The two counters are changed under the write lock and flushed before it is given up, so the
  // appends that follow start from INT32_MAX - 1 in the header.
  c.WriteLock();
  c.SetLastRecordID(INT32_MAX - 1);
  c.SetLastAutoInc(INT32_MAX - 1);
  c.FlushBuffers({.DataWritten = true});
  c.WriteUnlock();
  // The first append takes INT32_MAX, the next starts again at 1. Neither zero nor a negative
  // number may appear, as a plain increment past the limit would give.
  const int32_t expected[] = {INT32_MAX, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    const int32_t slot = AppendItem(c, "W" + std::to_string(i), i);
    const TRecordImage r = Stored(c, slot);
    EXPECT_EQ(r.RecordID(), expected[i]) << i;
    EXPECT_EQ(r.Int(kId), expected[i]) << i;
  }
  // After the wrap the counter is no longer the largest value in the table: slot 1 still holds
  // 2147483647 while the header says 3.
  EXPECT_EQ(c.GetLastRecordID(), 3);
  EXPECT_EQ(c.GetLastAutoInc(), 3);
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordOpsTest, KeepRecordIDsLeavesTheCallersRecordID) {
  TDataCursor& c = NewCursor();
  // With this flag the append takes the ID from the caller's buffer and raises the header to it,
  // as the last check shows: the counter ends at 500 and not at 1.
  c.KeepRecordIDs = true;
  TRecordImage r(c);
  FillItem(r, "A", 1);
  TDataCursor::SetBufferRecordID(r.Data(), 500);
  c.AppendRecord(r.Data(), {.ComputeHash = true});
  EXPECT_EQ(Stored(c, 1).RecordID(), 500);
  EXPECT_EQ(c.GetLastRecordID(), 500);
}

// --- Constraints ------------------------------------------------------------------------------

// Qty INTEGER 0..100, Name VARCHAR(10) required, Code VARCHAR(10) "B".."M",
// Day DATE from 2000-01-01, Flag BOOLEAN at most False.
void CreateChecksTable(TDataDirectory& db) {
  // Each column takes a different path through the check: an integer with both limits, a required
  // string, a string range, a date with only a minimum and a boolean with only a maximum.
  std::vector<TFieldDefinition> fields = {Field(1, "Qty", FLD_INTEGER, 0),
                                          Field(2, "Name", FLD_STRING, 10),
                                          Field(3, "Code", FLD_STRING, 10),
                                          Field(4, "Day", FLD_DATE, 0),
                                          Field(5, "Flag", FLD_BOOLEAN, 0)};
  // fields[n] holds field number n + 1. Limits are given as text whatever the type of the field,
  // and are compared as that type, not as text.
  fields[0].MinValue.Set("0");
  fields[0].MaxValue.Set("100");
  fields[1].Required = 1;
  fields[2].MinValue.Set("B");
  fields[2].MaxValue.Set("M");
  fields[3].MinValue.Set("2000-01-01");
  fields[4].MaxValue.Set("False");
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  db.ReleaseTable(db.CreateTable("checks", std::string(), settings));
}

// One change to an otherwise valid record and the outcome it must have. Code 0 means the append
// goes through; otherwise code and field name tell which message is expected.
struct TConstraintCase {
  const char* name;
  std::function<void(TRecordImage&)> change;
  int code;
  const char* field;
};

TEST_F(RecordOpsTest, ConstraintViolationsNameFieldAndTableAndWriteNothing) {
  CreateChecksTable(Db());
  TDataCursor& c = NewCursor("checks");
  ASSERT_TRUE(c.HasConstraints());
  // Puts every field inside its limits before a case makes its change, so a refusal can only come
  // from the field that the case touched.
  auto valid = [](TRecordImage& r) {
    r.SetInt(1, 5);
    r.SetText(2, "n");
    r.SetText(3, "C");
    r.SetInt(4, DayNumber(EncodeDate(2004, 1, 1)));
    const uint16_t no = 0;
    r.SetInt(5, no);
  };
  const uint16_t yes = 1;
  // Nulls differ by type. A null integer skips the range check, but a null string is compared as
  // an empty one, which sorts below "B" and gives 9730. An empty string in a required field counts
  // as null, so Name gives 9732 whether it is nulled or set to "".
  const TConstraintCase cases[] = {
      {"valid", [](TRecordImage&) {}, 0, ""},
      {"null integer is not checked", [](TRecordImage& r) { r.SetNull(1); }, 0, ""},
      {"required null", [](TRecordImage& r) { r.SetNull(2); }, 9732, "Name"},
      {"required empty string is null", [](TRecordImage& r) { r.SetText(2, ""); }, 9732, "Name"},
      {"below minimum", [](TRecordImage& r) { r.SetInt(1, -1); }, 9730, "Qty"},
      {"above maximum", [](TRecordImage& r) { r.SetInt(1, 101); }, 9731, "Qty"},
      {"at both limits", [](TRecordImage& r) { r.SetInt(1, 100); }, 0, ""},
      {"null string checked as empty", [](TRecordImage& r) { r.SetNull(3); }, 9730, "Code"},
      {"string above maximum", [](TRecordImage& r) { r.SetText(3, "Z"); }, 9731, "Code"},
      {"date below minimum",
       [](TRecordImage& r) { r.SetInt(4, DayNumber(EncodeDate(1999, 12, 31))); }, 9730, "Day"},
      {"boolean above maximum",
       [](TRecordImage& r) { r.SetInt(5, yes); }, 9731, "Flag"},
  };
  int32_t appended = 0;
  for (const TConstraintCase& k : cases) {
    SCOPED_TRACE(k.name);
    TRecordImage r(c);
    valid(r);
    k.change(r);
    // Taken before the attempt because a refused append must not use up a record ID.
    const int32_t lastID = c.GetLastRecordID();
    const std::string text =
        RaisedText([&] { c.AppendRecord(r.Data(), {.ComputeHash = true}); });
    if (k.code == 0) {
      EXPECT_EQ(text, "");
      ++appended;
      continue;
    }
    // The append reported the text; this runs the same check alone on the same record and compares
    // the code, so both ways of reaching the check have to agree.
    EXPECT_EQ(RaisedCode([&] { c.CheckConstraints(r.Data()); }), k.code);
    const std::string field = k.field;
    const std::string expected =
        k.code == 9732 ? "A value must be provided for the field '" + field +
                             "' in the table 'checks'"
        : k.code == 9730 ? "The value for the field '" + field +
                               "' in the table 'checks' is below the minimum allowable value"
                         : "The value for the field '" + field +
                               "' in the table 'checks' is above the maximum allowable value";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(c.GetTableRecordCount(), appended);
    EXPECT_EQ(c.GetLastRecordID(), lastID);
    // Nothing is deleted in this test, so the slots in use are 1 to appended and the refused
    // record would have gone to appended + 1. A lock left there would show that the check ran too
    // late or did not clean up.
    EXPECT_FALSE(c.Table()->IsRecordLocked(appended + 1));
  }
  EXPECT_EQ(VerifyTable(c), "");
}

// One call of CheckConstraintValue. In kind, 1 tests the constant as a minimum and 2 as a maximum;
// a value equal to the constant satisfies either.
struct TValueCase {
  const char* name;
  uint8_t type;
  const char* constant;
  int32_t kind;
  std::vector<uint8_t> value;
  bool satisfied;
};

// Copies a value's memory as it stands, in the byte order of the machine, which is how the check
// reads a field value. T has to be a type that can be copied with memcpy.
template <class T>
std::vector<uint8_t> Bytes(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// The + 1 takes the terminating zero along, so an empty text gives one zero byte and not an empty
// vector.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + strlen(s) + 1); }

// The raw amount has four decimals, whatever the scale: 123400 with scale 2 becomes the BCD value
// 12.34.
std::vector<uint8_t> Money(int64_t raw, uint8_t scale) {
  TBcd bcd;
  CurrencyToBcd(scale, bcd, Currency::FromRaw(raw));
  return Bytes(bcd);
}

TEST_F(RecordOpsTest, ConstraintValuesCompareAsTheirType) {
  TDataCursor& c = NewCursor();
  const double day2004 = double(DayNumber(EncodeDate(2004, 6, 30))) * 86400000.0;
  // Several cases would turn out the other way under a wrong comparison. 65535 against a maximum
  // of 100 would pass if it were read as a signed word, that is as -1. "a" is above "B" only when
  // case counts, since its character code is 97 against 66. The bytes case has an empty value
  // against a minimum of "zz", which would fail if it were compared at all.
  const TValueCase cases[] = {
      {"string case-sensitive, lower above upper", FLD_STRING, "B", 2, Text("a"), false},
      {"string equal meets minimum", FLD_STRING, "abc", 1, Text("abc"), true},
      {"empty string below minimum", FLD_STRING, "a", 1, Text(""), false},
      {"word compares unsigned", FLD_WORD, "100", 2, Bytes(uint16_t(65535)), false},
      {"smallint negative below", FLD_SMALLINT, "-5", 1, Bytes(int16_t(-6)), false},
      {"integer at minimum", FLD_INTEGER, "-5", 1, Bytes(int32_t(-5)), true},
      {"largeint above", FLD_LARGEINT, "9000000000", 2, Bytes(int64_t(9000000001)), false},
      {"float below", FLD_FLOAT, "2.5", 1, Bytes(2.4999), false},
      {"bcd at maximum", FLD_BCD, "12.34", 2, Money(123400, 2), true},
      {"bcd above maximum", FLD_BCD, "12.34", 2, Money(123500, 2), false},
      {"date below", FLD_DATE, "2004-06-30", 1, Bytes(DayNumber(EncodeDate(2004, 6, 29))),
       false},
      {"time of day above", FLD_TIME, "10:30", 2, Bytes(int32_t(10 * 3600000 + 30 * 60000 + 1)),
       false},
      {"timestamp at minimum", FLD_TIMESTAMP, "2004-06-30", 1, Bytes(day2004), true},
      {"timestamp below", FLD_TIMESTAMP, "2004-06-30 00:00:01", 1, Bytes(day2004), false},
      {"boolean false meets minimum false", FLD_BOOLEAN, "False", 1, Bytes(uint16_t(0)), true},
      {"boolean true meets minimum false", FLD_BOOLEAN, "False", 1, Bytes(uint16_t(1)), true},
      {"boolean false below minimum true", FLD_BOOLEAN, "True", 1, Bytes(uint16_t(0)), false},
      {"boolean true above maximum false", FLD_BOOLEAN, "False", 2, Bytes(uint16_t(1)), false},
      {"boolean true meets maximum true", FLD_BOOLEAN, "True", 2, Bytes(uint16_t(1)), true},
      {"bytes are not compared", FLD_BYTES, "zz", 1, Text(""), true},
  };
  for (const TValueCase& k : cases) {
    std::vector<uint8_t> value = k.value;
    // Pads each value with zeros to 64 bytes, so the check can read a whole field width from a
    // value that is only one or two bytes long without leaving the vector.
    value.resize(64, 0);
    EXPECT_EQ(c.CheckConstraintValue(k.constant, k.kind, k.type, value.data()), k.satisfied)
        << k.name;
  }
}

// --- Unique keys ------------------------------------------------------------------------------

TEST_F(RecordOpsTest, DuplicateKeyNamesTheIndexOrPrimaryAndWritesNothing) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1);
  // The hash of the record that is already there is kept, to show later that the refused appends
  // did not touch it.
  const TDigest hashBefore = Stored(c, 1).Hash();
  TRecordImage sameCode(c);
  FillItem(sameCode, "A", 2);
  EXPECT_NE(RaisedText([&] { c.AppendRecord(sameCode.Data(), {.ComputeHash = true}); })
                .find("Duplicate key found in the index 'ByCode' of the table 'items'"),
            std::string::npos);
  TRecordImage sameId(c);
  FillItem(sameId, "B", 2);
  // This record has a new Code but an Id that is taken, so of the two unique indexes only the
  // primary one can refuse it.
  sameId.SetInt(kId, 1);
  EXPECT_NE(RaisedText([&] {
              c.AppendRecord(sameId.Data(), {.KeepAutoIncValues = true, .ComputeHash = true});
            }).find("Duplicate key found in the index 'Primary' of the table 'items'"),
            std::string::npos);
  EXPECT_EQ(RaisedCode([&] {
              c.AppendRecord(sameId.Data(), {.KeepAutoIncValues = true, .ComputeHash = true});
            }),
            9729);
  // Nothing of the refused records reached the table; the non-unique index takes any key.
  EXPECT_EQ(c.GetTableRecordCount(), 1);
  EXPECT_EQ(c.GetLastAutoInc(), 1);
  EXPECT_EQ(c.GetLastRecordID(), 1);
  EXPECT_EQ(Stored(c, 1).Hash(), hashBefore);
  // The append gets slot 2, so the refused ones used up no slot. It also takes the code "B" that
  // the refused sameId carried, which works only if no key of that record stayed behind in ByCode.
  EXPECT_EQ(AppendItem(c, "B", 1), 2);
  EXPECT_EQ(VerifyTable(c), "");
}

// An append refused after it took the write lock, its slot and the slot's lock (a duplicate key)
// gives all of them back and puts the cursor's position back, inside and outside a transaction.
TEST_F(RecordOpsTest, AppendRefusedHalfWayGivesBackItsLocksAndPosition) {
  // The second round runs on the same table, so it uses codes of its own (T1 to T3), and its first
  // slot is whatever the table hands out next.
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
    TDataCursor& c = NewCursor();
    if (inTransaction) Db().StartTransaction(false);
    const int32_t first = AppendItem(c, inTransaction ? "T1" : "A1", 1);
    // The last argument asks for a repositioning append, which puts the cursor on this record.
    // That gives the refused append below a known position to come back to.
    AppendItem(c, inTransaction ? "T2" : "A2", 2, "item", true);
    const int32_t count = c.GetTableRecordCount();
    const int32_t standing = c.CurrentRecord()->Number();
    TRecordImage duplicate(c);
    FillItem(duplicate, inTransaction ? "T1" : "A1", 3);
    // Reposition is set on purpose: a successful append would move the cursor, so the check that
    // it still stands on the same record covers the way back after a failure.
    EXPECT_EQ(RaisedCode([&] {
                c.AppendRecord(duplicate.Data(),
                               {.Reposition = true, .ComputeHash = true});
              }),
              9729);
    EXPECT_EQ(c.CurrentRecord()->Number(), standing);
    EXPECT_FALSE(c.IsRecordLocked());
    // Another cursor of the session writes at once: no write lock was left behind.
    TDataCursor& other = NewCursor();
    const int32_t next = AppendItem(other, inTransaction ? "T3" : "A3", 4);
    // The new record may not land on the slot of the first one; with the count going up by exactly
    // one, this shows that the refused append neither took nor freed a slot that was in use.
    EXPECT_NE(next, first);
    if (inTransaction) Db().Commit({.End = true});
    EXPECT_EQ(c.GetTableRecordCount(), count + 1);
    EXPECT_EQ(Stored(c, first).Text(kCode), inTransaction ? "T1" : "A1");
    EXPECT_EQ(VerifyTable(c), "");
  }
}

// --- Record hash ------------------------------------------------------------------------------

TEST_F(RecordOpsTest, RecordHashZeroesBlobAndHiddenSlots) {
  std::vector<TFieldDefinition> fields = {Field(1, "Id", FLD_INTEGER, 0),
                                          Field(2, "Memo", FLD_BLOB, 0, FLDSUB_MEMO),
                                          Field(3, "Note", FLD_STRING, 10)};
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  Db().ReleaseTable(Db().CreateTable("docs", std::string(), settings));
  const size_t memo = fields[1].Offset;
  // A slot in the record is one flag byte followed by the value. PhysicalSize counts only the
  // value, so the whole slot is one byte longer; the same holds for the end of the last field
  // below.
  const size_t memoSlot = size_t(fields[1].PhysicalSize) + 1;

  auto hashOf = [](TDataCursor& c, const std::vector<uint8_t>& image) {
    TDigest d;
    c.ComputeRecordHash(image.data(), d);
    return d;
  };
  // The expected digest covers everything after the record header. The header, which carries the
  // record's own bookkeeping, stays out of it.
  auto md5After = [](const std::vector<uint8_t>& image) {
    return MD5DigestBuffer(image.data() + RECORD_HEADER_SIZE, image.size() - RECORD_HEADER_SIZE);
  };

  TDataCursor& docs = NewCursor("docs");
  std::vector<uint8_t> image(size_t(docs.GetRecordSize()), 0);
  // A pattern instead of zeros: a BLOB slot or padding byte that the hash took in by mistake
  // changes the digest, which it could not do if the image were zero there anyway.
  for (size_t i = RECORD_HEADER_SIZE; i < image.size(); ++i) image[i] = uint8_t(i * 7);
  std::vector<uint8_t> zeroed = image;
  std::memset(zeroed.data() + memo, 0, memoSlot);
  // Padding after the last field hashes as zeros too: only field slots are copied.
  const size_t end = size_t(fields[2].Offset) + fields[2].PhysicalSize + 1;
  std::memset(zeroed.data() + end, 0, zeroed.size() - end);
  EXPECT_EQ(hashOf(docs, image), md5After(zeroed));
  std::vector<uint8_t> otherBlob = image;
  otherBlob[memo + 2] ^= 0xFF;  // a BLOB written elsewhere
  EXPECT_EQ(hashOf(docs, otherBlob), hashOf(docs, image));
  std::vector<uint8_t> otherNote = image;
  otherNote[size_t(fields[2].Offset) + 1] ^= 0xFF;
  EXPECT_NE(hashOf(docs, otherNote), hashOf(docs, image));

  // A table without BLOB fields hashes the image as it stands; a result cursor leaves out its
  // hidden fields.
  TDataCursor& items = NewCursor();
  std::vector<uint8_t> item(size_t(items.GetRecordSize()), 0);
  // The header is filled here too, while md5After skips it. The match below therefore also shows
  // that header bytes have no part in the hash.
  for (size_t i = 0; i < item.size(); ++i) item[i] = uint8_t(i * 13 + 1);
  EXPECT_EQ(hashOf(items, item), md5After(item));
  // Set only after the plain case was checked on the same cursor and image, so the two results
  // differ by nothing but the hidden field.
  items.ResultCursor = true;
  items.GetFieldDefByPosition(kName)->Hidden = 1;
  std::vector<uint8_t> otherName = item;
  otherName[size_t(items.GetFieldDefByPosition(kName)->Offset) + 3] ^= 0xFF;
  EXPECT_EQ(hashOf(items, otherName), hashOf(items, item));
  // With Name hidden its slot hashes as zeros, so the digest is no longer that of the image as it
  // stands.
  EXPECT_NE(hashOf(items, item), md5After(item));
}

TEST_F(RecordOpsTest, StoredRecordCarriesItsHashUnlessAppendedWithoutOne) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1);
  // The hash is computed again from the record as read back, not from the caller's image, since
  // the append fills in the Id and the record ID on the way.
  TRecordImage r = Stored(c, 1);
  TDigest d;
  c.ComputeRecordHash(r.Data(), d);
  EXPECT_EQ(r.Hash(), d);
  EXPECT_NE(d, TDigest{});
  TRecordImage loaded(c);
  FillItem(loaded, "B", 2);
  c.AppendRecord(loaded.Data());
  EXPECT_EQ(Stored(c, 2).Hash(), TDigest{});
}

// --- Triggers and the record-error hook --------------------------------------------------------

struct TTriggerSeen {
  // What one trigger call showed. The quantities are copied out during the call, because the call
  // passes pointers to record buffers that the following writes fill anew. The defaulted
  // comparison lets a test check a whole sequence of calls at once.
  int Kind;
  int32_t RecordNo;
  int32_t OldQty;
  int32_t NewQty;
  bool Local;
  std::string Table;
  bool operator==(const TTriggerSeen&) const = default;
};

TEST_F(RecordOpsTest, TriggersRunBeforeAndAfterEveryWriteInLocalContext) {
  TDataCursor& c = NewCursor();
  std::vector<TTriggerSeen> seen;
  // The value starts one byte after the field's offset, behind its null flag.
  const int32_t qtyAt = c.GetFieldDefByPosition(kQty)->Offset + 1;
  auto qty = [qtyAt](const void* record) {
    int32_t v = 0;
    // memcpy and not a cast, because a field value behind a one-byte flag need not be aligned for
    // an int32_t.
    std::memcpy(&v, static_cast<const uint8_t*>(record) + qtyAt, 4);
    return v;
  };
  GetDataEngine().Hooks.OnTrigger = [&](const TTriggerCall& call) {
    seen.push_back({call.Kind, call.RecordNo, qty(call.OldRecord), qty(call.CurrentRecord),
                    static_cast<TDataSession*>(call.Session)->LocalContext(), call.TableName});
    EXPECT_EQ(call.Cursor, &c);
    EXPECT_EQ(call.Database, &Db());
  };
  const int32_t slot = AppendItem(c, "A", 5);
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, slot), 0);
  r.SetInt(kQty, 6);
  c.ModifyRecord(r.Data(), {.UnlockAfter = true});
  c.ReadPhysicalRecord(slot);
  r.LoadCurrent();
  c.DeleteRecord(r.Data(), false);
  // The record number is -1 before an insert, when no slot has been chosen yet. Old and current
  // quantity then show which image each trigger sees: 0 and 5 for the insert, 5 and 6 for the
  // post, 6 and 6 before the delete. After the delete the old record still has 6 and the current
  // one is empty.
  const std::vector<TTriggerSeen> expected = {
      {tkBeforeInsert, -1, 0, 5, true, "items"}, {tkAfterInsert, slot, 0, 5, true, "items"},
      {tkBeforeUpdate, slot, 5, 6, true, "items"}, {tkAfterUpdate, slot, 5, 6, true, "items"},
      {tkBeforeDelete, slot, 6, 6, true, "items"}, {tkAfterDelete, slot, 6, 0, true, "items"}};
  EXPECT_EQ(seen, expected);
  // Each write puts the session in local context only while its triggers run, and has to restore
  // what was there before, not simply switch it off. The next lines check the case where it was
  // already on.
  EXPECT_FALSE(Session().LocalContext());

  // A session already in local context stays in it.
  Session().SetLocalContext(true);
  AppendItem(c, "B", 1);
  EXPECT_TRUE(Session().LocalContext());
  Session().SetLocalContext(false);

  seen.clear();
  c.NoTriggers = true;
  AppendItem(c, "C", 1);
  EXPECT_TRUE(seen.empty());
}

TEST_F(RecordOpsTest, FailingBeforeTriggerStopsTheWriteWithoutTheErrorHook) {
  TDataCursor& c = NewCursor();
  int errorCalls = 0;
  GetDataEngine().Hooks.OnTrigger = [&](const TTriggerCall& call) {
    if (call.Kind == tkBeforeInsert) throw std::runtime_error("refused by trigger");
  };
  GetDataEngine().Hooks.OnRecordError = [&](const TRecordErrorCall&, TDataAction& action) {
    ++errorCalls;
    // The hook answers with a retry so that a wrong call of it would be noticed: the trigger would
    // refuse the record again on every pass. The error has to leave the append as the trigger
    // threw it.
    action = daRetry;
  };
  EXPECT_THROW(AppendItem(c, "A", 1), std::runtime_error);
  EXPECT_EQ(errorCalls, 0);
  EXPECT_EQ(c.GetTableRecordCount(), 0);
  EXPECT_FALSE(Session().LocalContext());
}

TEST_F(RecordOpsTest, RecordErrorHookFailsAbortsOrRetriesWithTheBeforeTrigger) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1);
  int beforeInserts = 0;
  GetDataEngine().Hooks.OnTrigger = [&](const TTriggerCall& call) {
    if (call.Kind == tkBeforeInsert) ++beforeInserts;
  };
  std::vector<TRecordErrorCall> calls;
  // The lambda captures this by reference, so setting it between the appends changes the handler's
  // answer without installing a new hook.
  TDataAction answer = daFail;
  GetDataEngine().Hooks.OnRecordError = [&](const TRecordErrorCall& call, TDataAction& action) {
    EXPECT_EQ(action, daFail);  // preset
    calls.push_back(call);
    action = answer;
    // A retry after the handler changed the record goes through.
    if (answer == daRetry) c.SetField(kCode, static_cast<uint8_t*>(call.Record), false, false, "Z");
  };
  TRecordImage r(c);
  FillItem(r, "A", 2);

  answer = daFail;
  EXPECT_EQ(RaisedCode([&] { c.AppendRecord(r.Data(), {.ComputeHash = true}); }), 9729);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Operation, roInsert);
  EXPECT_EQ(calls[0].RecordNo, -1);
  // The handler gets the caller's own buffer and not a copy. This is what lets it repair the
  // record before a retry, and why the caller finds "Z" in the stored record afterwards.
  EXPECT_EQ(calls[0].Record, r.Data());
  EXPECT_EQ(calls[0].TableName, "items");
  // The call carries the error as an exception pointer; throwing it again is the way to read its
  // code.
  EXPECT_EQ(RaisedCode([&] { std::rethrow_exception(calls[0].Error); }), 9729);

  answer = daAbort;
  EXPECT_THROW(c.AppendRecord(r.Data(), {.ComputeHash = true}), EAbort);
  EXPECT_EQ(c.GetTableRecordCount(), 1);
  // After the abort the old record is cleared, so nothing of the failed attempt can be taken for
  // the start of an edit.
  EXPECT_EQ(c.OldRecord()->Number(), 0);

  beforeInserts = 0;
  answer = daRetry;
  c.AppendRecord(r.Data(), {.ComputeHash = true});
  // The first attempt with code "A" is a duplicate, the handler changes it to "Z" and the second
  // attempt succeeds. The before trigger runs for each attempt, hence 2, and the handler was asked
  // once for each of the three answers.
  EXPECT_EQ(beforeInserts, 2);
  EXPECT_EQ(c.GetTableRecordCount(), 2);
  EXPECT_EQ(Stored(c, r.Slot()).Text(kCode), "Z");
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_FALSE(Session().LocalContext());

  // Without triggers the hook is not asked.
  calls.clear();
  c.NoTriggers = true;
  TRecordImage again(c);
  FillItem(again, "A", 3);
  EXPECT_EQ(RaisedCode([&] { c.AppendRecord(again.Data(), {.ComputeHash = true}); }),
            9729);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordOpsTest, RetriedPostRepeatsWithTheEditsOldRecord) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1);
  const int32_t slot = AppendItem(c, "B", 2);
  // Under this protocol an edit holds no lock until it is posted, so the retry has to take its
  // lock and run its checks within the post.
  Session().SetLockProtocol(lpOptimistic);
  std::vector<int32_t> oldQtys;
  const int32_t qtyAt = c.GetFieldDefByPosition(kQty)->Offset + 1;
  GetDataEngine().Hooks.OnTrigger = [&](const TTriggerCall& call) {
    if (call.Kind != tkBeforeUpdate) return;
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(call.OldRecord) + qtyAt, 4);
    oldQtys.push_back(v);
  };
  std::vector<int32_t> recordNos;
  GetDataEngine().Hooks.OnRecordError = [&](const TRecordErrorCall& call, TDataAction& action) {
    recordNos.push_back(call.RecordNo);
    EXPECT_EQ(call.Operation, roUpdate);
    c.SetField(kCode, static_cast<uint8_t*>(call.Record), false, false, "C");
    action = daRetry;
  };
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, slot), 0);
  r.SetText(kCode, "A");  // duplicate: refused, then fixed by the handler
  r.SetInt(kQty, 9);
  c.ModifyRecord(r.Data(), {.UnlockAfter = true});
  // Both attempts show the trigger the quantity 2 that the edit started from. Had the first
  // attempt replaced the old record with the posted image, the second entry would be 9.
  EXPECT_EQ(oldQtys, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(recordNos, std::vector<int32_t>{slot});
  EXPECT_EQ(Stored(c, slot).Text(kCode), "C");
  EXPECT_EQ(Stored(c, slot).Int(kQty), 9);
  EXPECT_EQ(VerifyTable(c), "");
}

// --- Posts and deletes ------------------------------------------------------------------------

TEST_F(RecordOpsTest, PostsAndDeletesKeepEveryIndexInStep) {
  TDataCursor& c = NewCursor();
  // Slot s gets the code K(s - 1). The quantities repeat every seven records, so the non-unique
  // index holds many equal keys that can only be told apart by their record.
  for (int i = 0; i < 120; ++i) AppendItem(c, "K" + std::to_string(i), i % 7);
  ASSERT_EQ(VerifyTable(c), "");
  // Change unique and non-unique keys of every third record, delete every fifth.
  for (int32_t slot = 1; slot <= 120; slot += 3) {
    // Edits slots 1, 4, 7 and so on to 118. The new quantities, 100 + slot, are all different, so
    // each edit takes one entry out of a run of equal keys and puts it elsewhere.
    TRecordImage r(c);
    ASSERT_EQ(Edit(c, r, slot), 0);
    r.SetText(kCode, "N" + std::to_string(slot));
    r.SetInt(kQty, 100 + slot);
    c.ModifyRecord(r.Data(), {.UnlockAfter = true});
  }
  for (int32_t slot = 5; slot <= 120; slot += 5) {
    // Read again here because some slots, such as 10 and 25, were edited above. A delete is
    // checked against the stored record and would refuse an image from before that edit.
    TRecordImage r = Stored(c, slot);
    c.DeleteRecord(r.Data(), false);
  }
  EXPECT_EQ(c.GetTableRecordCount(), 120 - 24);
  EXPECT_EQ(VerifyTable(c), "");

  // The unique index finds the new code and no longer the old one.
  c.SelectIndex(1);
  // MAX_KEY_SIZE holds a key of any index, so the buffer need not follow the selected one.
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  TRecordImage probe(c);
  probe.SetText(kCode, "N4");
  c.BuildKey(probe.Data(), key.data());
  EXPECT_TRUE(c.KeyExists(key.data()));
  // "K3" was the code of slot 4, the same record that now answers to "N4". Finding it would mean
  // the post added the new key without removing the old one.
  probe.SetText(kCode, "K3");
  c.BuildKey(probe.Data(), key.data());
  EXPECT_FALSE(c.KeyExists(key.data()));
  probe.SetText(kCode, "K5");  // slot 6, untouched
  c.BuildKey(probe.Data(), key.data());
  EXPECT_TRUE(c.KeyExists(key.data()));
}

TEST_F(RecordOpsTest, PostWithUnchangedUniqueKeyIsNotADuplicateButAChangedOneIs) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1);
  const int32_t slot = AppendItem(c, "B", 2);
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, slot), 0);
  r.SetInt(kQty, 3);
  c.ModifyRecord(r.Data());  // still locked: the edit goes on
  EXPECT_TRUE(c.Table()->IsRecordLocked(slot));
  // Read after the first post, so this image carries the hash that post stored. The refusal below
  // is then about the duplicate code and not about an outdated record.
  TRecordImage again = Stored(c, slot);
  again.SetText(kCode, "A");
  EXPECT_NE(RaisedText([&] { c.ModifyRecord(again.Data(), {.UnlockAfter = true}); })
                .find("Duplicate key found in the index 'ByCode' of the table 'items'"),
            std::string::npos);
  // The refused post must leave the record as the first post wrote it, and its hash must still fit
  // its contents.
  const TRecordImage stored = Stored(c, slot);
  EXPECT_EQ(stored.Text(kCode), "B");
  EXPECT_EQ(stored.Int(kQty), 3);
  TDigest d;
  c.ComputeRecordHash(stored.Data(), d);
  EXPECT_EQ(stored.Hash(), d);
  // Ends the edit that was still open after the first post, and with it the lock on the slot.
  c.CancelRecord();
  EXPECT_FALSE(c.Table()->IsRecordLocked(slot));
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordOpsTest, PostKeepsTheRecordIDAndRenewsTheHash) {
  TDataCursor& c = NewCursor();
  const int32_t slot = AppendItem(c, "A", 1);
  const TRecordImage before = Stored(c, slot);
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, slot), 0);
  // A made-up ID in the caller's image must not get through: the post keeps the ID that is stored,
  // and the last ID in the header stays at 1.
  TDataCursor::SetBufferRecordID(r.Data(), 999);
  r.SetText(kName, "renamed");
  c.ModifyRecord(r.Data(), {.UnlockAfter = true});
  const TRecordImage after = Stored(c, slot);
  EXPECT_EQ(after.RecordID(), before.RecordID());
  EXPECT_NE(after.Hash(), before.Hash());
  EXPECT_EQ(after.Text(kName), "renamed");
  EXPECT_EQ(c.GetLastRecordID(), 1);
  EXPECT_FALSE(c.Table()->IsRecordLocked(slot));
}

TEST_F(RecordOpsTest, DeletedSlotIsReusedByTheNextAppendLastFreedFirst) {
  TDataCursor& c = NewCursor();
  for (int i = 1; i <= 5; ++i) AppendItem(c, "C" + std::to_string(i), i);
  for (int32_t slot : {2, 4}) {
    TRecordImage r = Stored(c, slot);
    c.DeleteRecord(r.Data(), false);
    // The first byte of a record is its state. The cursor still stands on the slot it deleted, so
    // the mark can be read from its current record.
    EXPECT_EQ(c.CurrentRecord()->Data()[0], RECORD_FREE);
  }
  EXPECT_EQ(c.GetTableRecordCount(), 3);
  EXPECT_EQ(VerifyTable(c), "");
  // Slots 2 and 4 were freed in that order. The appends take 4 first, then 2, and only when no
  // free slot is left does the table grow to slot 6.
  EXPECT_EQ(AppendItem(c, "D1", 1), 4);
  EXPECT_EQ(AppendItem(c, "D2", 1), 2);
  EXPECT_EQ(AppendItem(c, "D3", 1), 6);
  EXPECT_EQ(c.GetTableRecordCount(), 6);
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordOpsTest, DeleteOrPostOfAStaleOrDeletedRecordIsRefused) {
  TDataCursor& a = NewCursor();
  TDataCursor& b = NewCursor();
  AppendItem(a, "A", 1);
  // This image keeps the hash the record had before the other cursor's post, which is what makes
  // the delete below be refused.
  TRecordImage seenByB = Stored(b, 1);
  TRecordImage r(a);
  ASSERT_EQ(Edit(a, r, 1), 0);
  r.SetInt(kQty, 2);
  a.ModifyRecord(r.Data(), {.UnlockAfter = true});
  // b still holds the record as it was before a's post.
  EXPECT_NE(RaisedText([&] { b.DeleteRecord(seenByB.Data(), false); })
                .find("Record has been changed or deleted by another user, session, or table "
                      "cursor in the table 'items'"),
            std::string::npos);
  TRecordImage fresh = Stored(b, 1);
  // Deleting with a fresh image works. The same image and the one the first cursor posted are both
  // refused afterwards with 8708, since a freed slot counts as a changed record.
  b.DeleteRecord(fresh.Data(), false);
  // Deleting or posting it again refuses: the slot is free now.
  EXPECT_EQ(RaisedCode([&] { b.DeleteRecord(fresh.Data(), false); }), 8708);
  EXPECT_EQ(RaisedCode([&] { a.ModifyRecord(r.Data(), {.UnlockAfter = true}); }), 8708);
  EXPECT_EQ(a.GetTableRecordCount(), 0);
  EXPECT_EQ(VerifyTable(a), "");
}

TEST_F(RecordOpsTest, ReadOnlyCursorIsRefusedBeforeAnything) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1);
  int triggers = 0;
  GetDataEngine().Hooks.OnTrigger = [&](const TTriggerCall&) { ++triggers; };
  // Set after the append, which needs a cursor that may write.
  c.ReadOnly = true;
  TRecordImage r = Stored(c, 1);
  EXPECT_EQ(RaisedCode([&] { c.AppendRecord(r.Data(), {.ComputeHash = true}); }), 11013);
  EXPECT_EQ(RaisedCode([&] { c.ModifyRecord(r.Data(), {.UnlockAfter = true}); }), 11013);
  EXPECT_EQ(RaisedCode([&] { c.DeleteRecord(r.Data(), false); }), 11013);
  // No trigger may run for a write that is refused in this way, so the check has to come ahead of
  // the before triggers.
  EXPECT_EQ(triggers, 0);
}

// --- Writes that reposition --------------------------------------------------------------------

// The records a cursor walks from its start, by Code.
std::vector<std::string> WalkCodes(TDataCursor& c) {
  std::vector<std::string> codes;
  // Walks to the end and leaves the cursor there, so it suits a cursor whose position is not under
  // test. A result of 0 means that a record was delivered.
  c.SetToBegin();
  TRecordImage r(c);
  while (c.GetNextRecord(r.Data()) == 0) codes.push_back(r.Text(kCode));
  return codes;
}

TEST_F(RecordOpsTest, RepositionedWritesLeaveTheCursorOnTheWrittenRecord) {
  for (const bool physical : {false, true}) {
    SCOPED_TRACE(physical ? "physical order" : "primary index");
    cursors_.clear();
    // Built by hand instead of through NewCursor because SourceCursor has to be set before the
    // cursor is opened. The fixture takes it over afterwards so that it is destroyed with the
    // others.
    auto writer = std::make_unique<TDataCursor>(Db());
    writer->SetTableName("items");
    writer->SourceCursor = physical;  // a source cursor reads in physical order
    writer->Open();
    TDataCursor& c = *writer;
    cursors_.push_back(std::move(writer));
    TDataCursor& reader = NewCursor();
    // The records of the first round stay in the table, so the prefix keeps the unique codes of
    // the two rounds apart.
    const std::string p = physical ? "p" : "i";
    TRecordImage r(c), current(c);
    // A cursor off the ends stays there: stand on a record first.
    AppendItem(c, p + "S", 1, "item", true);
    c.SetToBegin();
    ASSERT_EQ(c.GetNextRecord(current.Data()), 0);
    const int32_t base = c.GetTableRecordCount();
    for (const char* code : {"B", "A", "C"}) {
      TRecordImage fresh(c);
      FillItem(fresh, p + code, 5);
      c.AppendRecord(fresh.Data(), {.Reposition = true, .ComputeHash = true});
      ASSERT_EQ(c.GetCurrentRecord(current.Data(), false), 0);
      EXPECT_EQ(current.Text(kCode), p + code);
    }
    EXPECT_EQ(c.GetRecordCount(), base + 3);
    // Post with a changed key: the cursor stays on the record.
    std::memcpy(r.Data(), current.Data(), size_t(c.GetRecordSize()));  // the record as seen
    // Starts the edit with the image the cursor delivered; the check compares it with the stored
    // record, so it has to be copied before any field is changed.
    ASSERT_EQ(c.GetCurrentRecord(r.Data(), true), 0);
    r.SetText(kCode, p + "Z");
    c.ModifyRecord(r.Data(), {.UnlockAfter = true, .Reposition = true});
    ASSERT_EQ(c.GetCurrentRecord(current.Data(), false), 0);
    EXPECT_EQ(current.Text(kCode), p + "Z");
    // The new key moves the record to another place in an index on Code, but its slot must stay
    // the same.
    EXPECT_EQ(current.Slot(), r.Slot());
    // Delete: the cursor moves to a remaining record (the last one stands with EOF set).
    c.DeleteRecord(current.Data(), true);
    EXPECT_EQ(c.GetRecordCount(), base + 2);
    const int32_t code = c.GetCurrentRecord(current.Data(), false);
    EXPECT_TRUE(code == 0 || code == 8706) << code;
    // When the cursor is past the end, GetCurrentRecord returns 8706 and clears the buffer. The
    // record the cursor stands on is therefore loaded directly, so both outcomes can be checked in
    // the same way.
    current.LoadCurrent();
    EXPECT_EQ(c.CurrentRecord()->GetStatus(), RECORD_IN_USE);
    EXPECT_NE(current.Text(kCode), p + "Z");
    // Another cursor of the session sees every change.
    std::vector<std::string> codes = WalkCodes(reader);
    // This reader was opened before the writes, so it has to notice them by itself. "Z" is missing
    // because that record, first called "B", "A" or "C", was deleted last.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), p + "A"), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), p + "B"), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), p + "Z"), 0);
    EXPECT_EQ(codes.size(), size_t(base + 2));
    EXPECT_EQ(VerifyTable(c), "");
  }
}

// Writes that do not reposition walk every index and come back to the position they left, one
// write after another, a refused one included; each write still finds duplicates in every index.
TEST_F(RecordOpsTest, WritesWithoutRepositioningLeaveTheIndexPositionAsItWas) {
  TDataCursor& c = NewCursor();
  for (const char* code : {"A", "C", "E", "G"}) AppendItem(c, code, 1);
  c.SetIndexName("ByCode");
  c.SetToBegin();
  TRecordImage current(c);
  ASSERT_EQ(c.GetNextRecord(current.Data()), 0);
  ASSERT_EQ(c.GetNextRecord(current.Data()), 0);
  ASSERT_EQ(current.Text(kCode), "C");
  // Steps once forward and once back and returns the codes seen. It ends where it began if both
  // steps succeed, so it tests the position without moving it for good.
  const auto stepsAround = [&] {
    TRecordImage seen(c);
    std::string out;
    if (c.GetNextRecord(seen.Data()) == 0) out += seen.Text(kCode);
    if (c.GetPriorRecord(seen.Data()) == 0) out += seen.Text(kCode);
    return out;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string code = "Z" + std::to_string(round);
    AppendItem(c, code, 2);
    // The duplicate repeats the code that was just appended, so the index must already hold that
    // key even though the cursor did not move to it.
    TRecordImage duplicate(c);
    FillItem(duplicate, code, 3);
    EXPECT_EQ(RaisedCode([&] { c.AppendRecord(duplicate.Data(), {.ComputeHash = true}); }),
              9729);
    TRecordImage r(c);
    const int32_t slot = AppendItem(c, "Y" + std::to_string(round), 4);
    ASSERT_EQ(Edit(c, r, slot), 0);
    r.SetText(kCode, "X" + std::to_string(round));
    c.ModifyRecord(r.Data(), {.UnlockAfter = true});
    TRecordImage gone = Stored(c, slot);
    c.DeleteRecord(gone.Data(), false);
    // The cursor was moved by the edits' reads: stand on C again, in index order.
    c.SetToBegin();
    // The assertion inside the loop also ends the test if the walk reaches the end without meeting
    // "C"; otherwise the loop would never stop.
    do ASSERT_EQ(c.GetNextRecord(current.Data()), 0);
    while (current.Text(kCode) != "C");
    AppendItem(c, "D" + std::to_string(round), 5);
    // From "C" the next code is "D0" in every round: in the first one because it was just
    // appended, later because "D1" and "D2" sort behind it. If the position had been kept as a
    // place in the index instead of a key, the new entry could be missed.
    EXPECT_EQ(stepsAround(), "D0C");
  }
  // The four records at the start, one "Z" and one "D" from each of the three rounds. The "Y"
  // records were deleted again and the duplicates were never stored.
  EXPECT_EQ(c.GetTableRecordCount(), 4 + 3 + 3);
  EXPECT_EQ(VerifyTable(c), "");
}

// A write walks every index and puts the active one back; the description it puts back must be
// the one active before the write, whichever index that was, also after a failed write.
TEST_F(RecordOpsTest, EveryWriteLeavesTheActiveIndexDescriptionAsItWas) {
  TDataCursor& c = NewCursor();
  for (const char* code : {"A", "B", "C"}) AppendItem(c, code, 1);
  // Puts the parts that differ between the indexes into one text, so a description left over from
  // another index shows as a different string.
  const auto describe = [&c] {
    const TKeyDescription& d = c.KeyDesc();
    return std::to_string(d.IndexNo()) + "/" + d.IndexName() + "/" +
           std::to_string(d.GetKeySize()) + "/" + std::to_string(d.FieldCount()) + "/" +
           std::to_string(int(d.Unique()));
  };
  int serial = 0;
  // Starts with no index, then the primary one, then ByCode. Each needs its own way back, since a
  // write visits the other indexes before it restores the active one.
  for (int32_t slot : {int32_t(PHYSICAL_ORDER_SLOT), int32_t(PRIMARY_INDEX_SLOT), int32_t(1)}) {
    SCOPED_TRACE(slot);
    c.SelectIndex(slot);
    const std::string before = describe();
    ASSERT_EQ(c.ActiveIndex(), slot);
    const std::string code = "W" + std::to_string(++serial);
    const int32_t written = AppendItem(c, code, 2);
    EXPECT_EQ(describe(), before) << "append";
    TRecordImage duplicate(c);
    FillItem(duplicate, code, 3);
    EXPECT_EQ(RaisedCode([&] { c.AppendRecord(duplicate.Data(), {.ComputeHash = true}); }),
              9729);
    EXPECT_EQ(describe(), before) << "failed append";
    TRecordImage r(c);
    ASSERT_EQ(Edit(c, r, written), 0);
    r.SetText(kCode, "V" + std::to_string(serial));
    c.ModifyRecord(r.Data(), {.UnlockAfter = true});
    EXPECT_EQ(describe(), before) << "post";
    TRecordImage gone = Stored(c, written);
    c.DeleteRecord(gone.Data(), false);
    EXPECT_EQ(describe(), before) << "delete";
  }
  EXPECT_EQ(VerifyTable(c), "");
}

// Appends that succeed and appends refused half way, with the active index switched between
// them to descriptions of other widths and comparison rules: the description put back is the
// one the index has, to its last unused field and its key order, never one left from an earlier
// write.
TEST_F(RecordOpsTest, WritesOverSwitchedIndexesPutBackTheWholeDescriptionOfTheActiveIndex) {
  TDataCursor& c = NewCursor();
  // This cursor never writes. It only selects the same indexes, so its description shows what the
  // other cursor's must look like after any write.
  TDataCursor& fresh = NewCursor();
  for (const char* code : {"A", "B", "C"}) AppendItem(c, code, 1);
  // These two records are never appended. They only supply two different keys, whose comparison
  // shows whether the key order was restored as well.
  TRecordImage low(c);
  FillItem(low, "K1", 5);
  TRecordImage high(c);
  FillItem(high, "K2", 7);
  const auto describe = [&](const TDataCursor& cursor) {
    const TKeyDescription& d = cursor.KeyDesc();
    std::string text = std::to_string(d.IndexNo()) + "/" + d.IndexName() + "/" +
                       std::to_string(d.GetKeySize()) + "/" + std::to_string(d.FieldCount()) +
                       "/" + std::to_string(int(d.Unique())) + std::to_string(int(d.FullText())) +
                       std::to_string(d.LocaleId());
    // Runs over all places of the description and not just the fields in use, because what a wider
    // index leaves in the unused ones would be missed otherwise.
    for (int32_t i = 0; i < MAX_INDEX_FIELDS; ++i) {
      const TKeyField& f = d.Field(i);
      text += "|" + std::to_string(f.FieldNo) + "," + std::to_string(f.DataType) + "," +
              std::to_string(f.FlagOffset) + "," + std::to_string(f.ValueOffset) + "," +
              std::to_string(f.StoredSize) + "," + std::to_string(f.Width) + "," +
              std::to_string(f.KeyOffset) + "," + std::to_string(int(f.Descending)) +
              std::to_string(int(f.Text)) + std::to_string(int(f.Collated));
    }
    // In physical order there is no key to build, so the comparison is left out and the text ends
    // with the field list.
    if (d.HasIndex()) {
      std::vector<uint8_t> a(size_t(d.GetKeySize())), b(size_t(d.GetKeySize()));
      d.BuildKey(low.Data(), a.data());
      d.BuildKey(high.Data(), b.data());
      // Compares in both directions. A reversed or missing descending rule changes the signs even
      // when the widths and offsets are right.
      text += "#" + std::to_string(d.CompareKeys(a.data(), b.data(), d.GetKeySize())) +
              std::to_string(d.CompareKeys(b.data(), a.data(), d.GetKeySize()));
    }
    return text;
  };
  int serial = 0;
  // The order makes each index follow a different one, and index 2 comes back both after the
  // physical order and after index 1. A description that was only partly restored would show on
  // one of these changes.
  for (int32_t slot : {2, int32_t(PRIMARY_INDEX_SLOT), 1, int32_t(PHYSICAL_ORDER_SLOT), 2, 1, 2}) {
    SCOPED_TRACE(slot);
    c.SelectIndex(slot);
    fresh.SelectIndex(slot);
    const std::string before = describe(fresh);
    ASSERT_EQ(describe(c), before);
    const std::string code = "S" + std::to_string(++serial);
    // The two refused appends stop at different points. This one repeats the code "A" and fails at
    // ByCode; the one below has a new code but a taken Id and fails at the primary index, so each
    // has to be undone from another index.
    TRecordImage duplicateCode(c);
    FillItem(duplicateCode, "A", serial);
    EXPECT_EQ(RaisedCode([&] { c.AppendRecord(duplicateCode.Data(), {.ComputeHash = true}); }),
              9729);
    EXPECT_EQ(describe(c), before) << "append refused at the code";
    AppendItem(c, code, serial);
    EXPECT_EQ(describe(c), before) << "append";
    TRecordImage duplicateId(c);
    FillItem(duplicateId, code + "x", serial);
    duplicateId.SetInt(kId, 1);
    EXPECT_EQ(RaisedCode([&] {
                c.AppendRecord(duplicateId.Data(),
                               {.KeepAutoIncValues = true, .ComputeHash = true});
              }),
              9729);
    EXPECT_EQ(describe(c), before) << "append refused at the primary key";
    AppendItem(c, code + "y", serial, "item", true);
    EXPECT_EQ(describe(c), before) << "repositioned append";
  }
  // Seven rounds with two successful appends each: 3 + 14 = 17 records. The refused ones add
  // nothing.
  EXPECT_EQ(c.GetTableRecordCount(), 3 + 2 * serial);
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordOpsTest, DeletingTheLastRecordLeavesNoCurrentRecord) {
  TDataCursor& c = NewCursor();
  AppendItem(c, "A", 1, "item", true);
  TRecordImage r(c);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(r.Data()), 0);
  c.DeleteRecord(r.Data(), true);
  EXPECT_EQ(c.GetRecordCount(), 0);
  // With no record left the cursor is before the first and past the last at once, for which the
  // code is 8709. The clone finds the same state and returns before it needs the null buffer.
  EXPECT_EQ(c.GetCurrentRecord(r.Data(), false), 8709);
  EXPECT_EQ(c.CloneCurrentRecord(nullptr), 8709);
}

TEST_F(RecordOpsTest, CloneCopiesTheCurrentRecordExceptItsAutoIncValue) {
  TDataCursor& c = NewCursor();
  TRecordImage r(c);
  FillItem(r, "A", 7, "original");
  c.AppendRecord(r.Data(), {.Reposition = true, .ComputeHash = true});
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(r.Data()), 0);
  TRecordImage clone(c);
  ASSERT_EQ(c.CloneCurrentRecord(clone.Data()), 0);
  // The Id is left null so that the append draws a new one. A copied Id would be a duplicate in
  // the primary index.
  EXPECT_TRUE(clone.IsNull(kId));
  EXPECT_EQ(clone.Int(kQty), 7);
  EXPECT_EQ(clone.Text(kName), "original");
  clone.SetText(kCode, "B");
  c.AppendRecord(clone.Data(), {.Reposition = true, .ComputeHash = true});
  EXPECT_EQ(Stored(c, 2).Int(kId), 2);
  EXPECT_EQ(Stored(c, 2).Text(kName), "original");
}

// --- BLOB and full-text fields ------------------------------------------------------------------

// Id INTEGER, Title VARCHAR(40) and Body memo (both text-indexed), Note VARCHAR(10).
constexpr int32_t kTitle = 2, kBody = 3, kNote = 4;

// Creates a table whose text index spans an ordinary string column and a BLOB column. FieldCount
// has to match the number of entries filled in FieldNumbers.
void CreateNotesTable(TDataDirectory& db) {
  std::vector<TFieldDefinition> fields = {
      Field(1, "Id", FLD_INTEGER, 0), Field(kTitle, "Title", FLD_STRING, 40),
      Field(kBody, "Body", FLD_BLOB, 0, FLDSUB_MEMO), Field(kNote, "Note", FLD_STRING, 10)};
  AssignFieldOffsets(fields);
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.TextIndex.FieldNumbers[0] = kTitle;
  settings.TextIndex.FieldNumbers[1] = kBody;
  settings.TextIndex.FieldCount = 2;
  db.ReleaseTable(db.CreateTable("notes", std::string(), settings));
}

void PutText(TDataCursor& c, uint8_t* record, int32_t field, const std::string& text) {
  c.OpenBlob(field, record, 2, false, false, false);
  // Cuts the old contents to nothing before writing. Without this a shorter text would keep the
  // tail of the longer one, for example "gamma" written over "alpha beta".
  c.TruncateBlob(field, record, false, 0);
  // The BLOB stays open on return. Whoever calls this on a record still has to post, append or
  // free it.
  c.PutBlob(field, record, false, 0, int32_t(text.size()), text.data());
}

std::string BlobText(TDataCursor& c, uint8_t* record, int32_t field) {
  const int32_t size = c.OpenBlob(field, record, 1, false, false, false);
  // A negative size is taken as empty, and GetBlob is only called when there is something to read.
  // The BLOB is freed again, so reading leaves nothing open on the cursor.
  std::string text(size_t(std::max(size, 0)), '\0');
  if (size > 0) c.GetBlob(field, record, false, 0, size, text.data());
  c.FreeBlob(field, record, false, false);
  return text;
}

// Whether the full-text index holds the record's words; the check selects the full-text index,
// so the cursor's index is selected again afterwards and the cursor stands on the first record.
bool HasWords(TDataCursor& c, const TRecordImage& r) {
  const int32_t active = c.ActiveIndex();
  // Works on a copy because VerifyRecordText takes a record it could write to, while the caller's
  // is const and is used for later comparisons.
  TRecordImage copy = r;
  const bool found = c.VerifyRecordText(copy.Data());
  c.SelectIndex(active);
  c.SetToBegin();
  c.GetNextRecord(nullptr);
  return found;
}

TEST_F(RecordOpsTest, BlobsAndFullTextWordsFollowAppendPostCloneAndDelete) {
  CreateNotesTable(Db());
  TDataCursor& c = NewCursor("notes");
  TRecordImage r(c);
  r.SetInt(1, 1);
  r.SetText(kTitle, "hello world");
  PutText(c, r.Data(), kBody, "alpha beta");
  c.AppendRecord(r.Data(), {.Reposition = true, .ComputeHash = true});
  // The BLOB the caller opened stays open for it (as a dataset's does) until it frees it.
  EXPECT_EQ(c.OpenBlobs.size(), 1u);
  c.FreeBlob(kBody, r.Data(), false, false);
  EXPECT_TRUE(c.OpenBlobs.empty());
  TRecordImage stored = Stored(c, 1);
  // Kept to ask later whether the words of the first version are gone. It holds the old title,
  // which the post below replaces.
  const TRecordImage original = stored;
  EXPECT_EQ(BlobText(c, stored.Data(), kBody), "alpha beta");
  EXPECT_TRUE(HasWords(c, stored));
  TDigest d;
  c.ComputeRecordHash(stored.Data(), d);
  EXPECT_EQ(stored.Hash(), d);

  // Post new text in both fields; the words follow.
  ASSERT_EQ(c.GetCurrentRecord(stored.Data(), true), 0);
  // The cursor was left on the first record by HasWords. That is the only record at this point, so
  // the edit started above is the one of slot 1.
  stored.SetText(kTitle, "goodbye");
  PutText(c, stored.Data(), kBody, "gamma");
  c.ModifyRecord(stored.Data(), {.UnlockAfter = true, .Reposition = true});
  TRecordImage posted = Stored(c, 1);
  EXPECT_EQ(BlobText(c, posted.Data(), kBody), "gamma");
  EXPECT_TRUE(HasWords(c, posted));
  EXPECT_FALSE(HasWords(c, original));  // the title's old words are gone
  // A post that changes only the BLOB keeps the hash: BLOB slots hash as zeros.
  const TDigest before = posted.Hash();
  ASSERT_EQ(c.GetCurrentRecord(posted.Data(), true), 0);
  PutText(c, posted.Data(), kBody, "gamma delta");
  c.ModifyRecord(posted.Data(), {.UnlockAfter = true, .Reposition = true});
  EXPECT_EQ(Stored(c, 1).Hash(), before);

  // A clone gets its own copy of the BLOB.
  c.SetToBegin();
  TRecordImage current(c);
  ASSERT_EQ(c.GetNextRecord(current.Data()), 0);
  TRecordImage clone(c);
  ASSERT_EQ(c.CloneCurrentRecord(clone.Data()), 0);
  // Id is a plain integer in this table, with no value drawn by the append, so the clone gets its
  // number by hand.
  clone.SetInt(1, 2);
  c.AppendRecord(clone.Data(), {.Reposition = true, .ComputeHash = true});
  TRecordImage copy = Stored(c, 2);
  EXPECT_EQ(BlobText(c, copy.Data(), kBody), "gamma delta");
  EXPECT_EQ(copy.Text(kTitle), "goodbye");
  EXPECT_TRUE(HasWords(c, copy));

  // Deleting the first record takes its words and BLOB blocks away, not the clone's.
  TRecordImage first = Stored(c, 1);
  c.DeleteRecord(first.Data(), true);
  EXPECT_FALSE(HasWords(c, first));
  // The blocks of the deleted BLOB are now on the free list, whose head is no longer 0. The
  // clone's text is read again below to show that none of its blocks were among them.
  EXPECT_NE(c.GetFreeBlobBlock(), 0);
  copy = Stored(c, 2);
  EXPECT_EQ(BlobText(c, copy.Data(), kBody), "gamma delta");
  EXPECT_TRUE(HasWords(c, copy));
  EXPECT_EQ(VerifyTable(c), "");
}

// --- Edits of two cursors ---------------------------------------------------------------------

TEST_F(RecordOpsTest, PessimisticSecondEditorIsRefusedAndCancelReleasesTheRecord) {
  TDataCursor& a = NewCursor();
  TDataCursor& b = NewCursor();
  AppendItem(a, "A", 1);
  TRecordImage ra(a), rb(b);
  // The lock protocol is left as the session has it. The first edit locks the record, and the
  // second is refused although both cursors belong to the same session: the lock counts for the
  // cursor.
  ASSERT_EQ(Edit(a, ra, 1), 0);
  EXPECT_EQ(RaisedCode([&] { Edit(b, rb, 1); }), 10258);
  // Cancel drops the edit: the record is unchanged, unlocked and the old record cleared.
  ra.SetInt(kQty, 50);
  a.CancelRecord();
  EXPECT_EQ(a.OldRecord()->Number(), 0);
  // Cancelling clears the whole old record and not only its number, so a later write cannot pick
  // up values from the dropped edit.
  EXPECT_EQ(std::vector<uint8_t>(a.OldRecord()->Data(), a.OldRecord()->Data() + a.GetRecordSize()),
            std::vector<uint8_t>(size_t(a.GetRecordSize()), 0));
  EXPECT_EQ(Stored(b, 1).Int(kQty), 1);
  EXPECT_EQ(Edit(b, rb, 1), 0);
  rb.SetInt(kQty, 7);
  b.ModifyRecord(rb.Data(), {.UnlockAfter = true});
  EXPECT_EQ(Stored(a, 1).Int(kQty), 7);
  EXPECT_FALSE(a.Table()->IsRecordLocked(1));
}

TEST_F(RecordOpsTest, OptimisticSecondPostFailsWithoutChangingTheRecord) {
  Session().SetLockProtocol(lpOptimistic);
  TDataCursor& a = NewCursor();
  TDataCursor& b = NewCursor();
  AppendItem(a, "A", 1);
  TRecordImage ra(a), rb(b);
  ASSERT_EQ(Edit(a, ra, 1), 0);
  // Both edits start from the same stored record, so both images have the same hash. Whichever is
  // posted first makes the other one outdated.
  ASSERT_EQ(Edit(b, rb, 1), 0);  // no lock while editing
  EXPECT_FALSE(a.Table()->IsRecordLocked(1));
  ra.SetInt(kQty, 2);
  a.ModifyRecord(ra.Data(), {.UnlockAfter = true});
  EXPECT_FALSE(a.Table()->IsRecordLocked(1));  // locked only while posting
  rb.SetInt(kQty, 3);
  // The stored hash has changed since this edit began. The post has to fail without writing, so
  // the quantity stays at the 2 that was posted first.
  EXPECT_EQ(RaisedCode([&] { b.ModifyRecord(rb.Data(), {.UnlockAfter = true}); }), 8708);
  EXPECT_EQ(Stored(a, 1).Int(kQty), 2);
  // An edit that starts from a record image already outdated fails at once.
  TRecordImage stale(b);
  stale.LoadCurrent();
  b.ReadPhysicalRecord(1);
  // Replaces the hash in the image, which makes it look outdated without a real change by another
  // cursor.
  TDataCursor::SetBufferRecordHash(stale.Data(), TDigest{});
  EXPECT_EQ(RaisedCode([&] { b.GetCurrentRecord(stale.Data(), true); }), 8708);
  EXPECT_EQ(VerifyTable(a), "");
}

TEST_F(RecordOpsTest, PessimisticEditOfAnOutdatedImageIsRefusedAndLeavesNoLock) {
  TDataCursor& a = NewCursor();
  AppendItem(a, "A", 1);
  a.ReadPhysicalRecord(1);
  TRecordImage r(a);
  r.LoadCurrent();
  TDataCursor::SetBufferRecordHash(r.Data(), TDigest{});
  EXPECT_EQ(RaisedCode([&] { a.GetCurrentRecord(r.Data(), true); }), 8708);
  // A pessimistic edit takes a lock on the record, and a refusal for an outdated image must not
  // leave it held. No edit has begun that a cancel could end.
  EXPECT_FALSE(a.Table()->IsRecordLocked(1));
}

TEST_F(RecordOpsTest, GetCurrentRecordOffTheEndsGivesCodesAndZeroes) {
  TDataCursor& a = NewCursor();
  AppendItem(a, "A", 1);
  a.ReadPhysicalRecord(1);
  TRecordImage r(a);
  r.LoadCurrent();
  struct TCase {
    bool bof, eof;
    int32_t code;
  };
  // Both flags together mean that there is no record at all (8709); the first flag alone gives
  // 8705 and the second alone 8706.
  for (const TCase& k : {TCase{true, true, 8709}, TCase{true, false, 8705},
                         TCase{false, true, 8706}}) {
    a.BOF = k.bof;
    // The underscore is needed because EOF is a macro of the C library.
    a.EOF_ = k.eof;
    std::vector<uint8_t> buffer(size_t(a.GetRecordSize()), 0xEE);
    // Starts from a real record, so the zeros found after the call must have been written by it.
    // The edit flag is set too, and even then no lock may be taken.
    std::memcpy(buffer.data(), r.Data(), buffer.size());
    EXPECT_EQ(a.GetCurrentRecord(buffer.data(), true), k.code);
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0));
    EXPECT_FALSE(a.Table()->IsRecordLocked(1));
  }
}

TEST_F(RecordOpsTest, ExclusiveCursorSkipsLocksAndHashChecks) {
  cursors_.clear();
  TDataCursor& c = NewCursor("items", true);
  const int32_t slot = AppendItem(c, "A", 1);
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, slot), 0);
  // In a shared table this hash would make the post fail with 8708. With exclusive use nobody else
  // can have changed the record, so the post is accepted, and so is the delete below.
  TDataCursor::SetBufferRecordHash(r.Data(), TDigest{});
  r.SetInt(kQty, 4);
  c.ModifyRecord(r.Data(), {.UnlockAfter = true});
  EXPECT_EQ(Stored(c, slot).Int(kQty), 4);
  TRecordImage old = Stored(c, slot);
  TDataCursor::SetBufferRecordHash(old.Data(), TDigest{});
  c.DeleteRecord(old.Data(), false);
  EXPECT_EQ(c.GetTableRecordCount(), 0);
  EXPECT_EQ(VerifyTable(c), "");
}

// --- Two processes ----------------------------------------------------------------------------

class RecordProcessTest : public RecordOpsTest {
protected:
  // The base fixture creates the table and this cursor fills it before the child opens it, so both
  // start from records C1 to C3, each with a quantity equal to its slot. The tests reach the
  // cursor as cursors_.front().
  void SetUp() override {
    // The other process first, before this one opens any file.
    other_ = std::make_unique<TCursorProcess>(dir_.Path());
    RecordOpsTest::SetUp();
    TDataCursor& c = NewCursor();
    for (int i = 1; i <= 3; ++i) AppendItem(c, "C" + std::to_string(i), i);
    ASSERT_EQ(other_->Do("open items"), 0);
    ASSERT_EQ(other_->Do("lockretries 0"), 0);
  }
  // The child is ended first, so it no longer has the table open when this process closes its
  // cursors and the directory is removed.
  void TearDown() override {
    other_.reset();
    RecordOpsTest::TearDown();
  }
  // Runs one text command at a time in the child. Do returns 0 on success, an error code with a
  // minus sign on refusal, such as -10258, and for "count" the number of records.
  std::unique_ptr<TCursorProcess> other_;
};

TEST_F(RecordProcessTest, PessimisticEditLockedInOneProcessIsRefusedInTheOther) {
  TDataCursor& c = *cursors_.front();
  TRecordImage r(c);
  // The lock is now held by a different process, so the refusal here cannot come from anything
  // this process remembers about its own cursors.
  ASSERT_EQ(other_->Do("edit 2"), 0);
  EXPECT_EQ(RaisedCode([&] { Edit(c, r, 2); }), 10258);
  EXPECT_FALSE(c.Table()->IsRecordLocked(2));
  ASSERT_EQ(Edit(c, r, 3), 0);  // only that record is taken
  c.CancelRecord();
  ASSERT_EQ(other_->Do("post 20"), 0);  // posts and unlocks
  // This process's cache still holds the record as it was: the edit finds it changed.
  EXPECT_EQ(RaisedCode([&] { Edit(c, r, 2); }), 8708);
  EXPECT_FALSE(c.Table()->IsRecordLocked(2));
  // The same call that failed a moment ago succeeds: the refused attempt made this process read
  // the record again, so the image now agrees with what is stored.
  ASSERT_EQ(Edit(c, r, 2), 0);
  EXPECT_EQ(r.Int(kQty), 20);  // the edit starts from the other process's post
  EXPECT_EQ(other_->Do("edit 2"), -10258);
  EXPECT_EQ(other_->Do("delete 2"), -10258);
  r.SetInt(kQty, 21);
  c.ModifyRecord(r.Data(), {.UnlockAfter = true});
  // The other process's copy is outdated now: its edit finds the change, then starts.
  EXPECT_EQ(other_->Do("edit 2"), -8708);
  EXPECT_EQ(other_->Do("edit 2"), 0);
  EXPECT_EQ(other_->Do("cancel"), 0);
  EXPECT_EQ(VerifyTable(c), "");
}

// An edit whose lock was given up meanwhile (as a server gives up a lost client's locks): the
// post takes the lock again and refuses a record another process changed, or holds.
TEST_F(RecordProcessTest, PessimisticPostWhoseLockWasGivenUpIsCheckedAgain) {
  TDataCursor& c = *cursors_.front();
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, 2), 0);
  // Gives up the lock behind the cursor's back. The cursor still believes it is editing, which is
  // the state that RelockEdit is meant to deal with.
  c.Table()->UnlockRecord(2);
  ASSERT_EQ(other_->Do("edit 2"), 0);
  ASSERT_EQ(other_->Do("post 20"), 0);
  r.SetInt(kQty, 21);
  // The lock can be taken again, but the record has changed since the edit began, so the post ends
  // with 8708. The lock it took for the check must be released, as shown below.
  EXPECT_EQ(RaisedCode([&] { c.ModifyRecord(r.Data(), {.UnlockAfter = true, .RelockEdit = true}); }),
            8708);
  EXPECT_EQ(Stored(c, 2).Int(kQty), 20);
  EXPECT_FALSE(c.Table()->IsRecordLocked(2));
  c.CancelRecord();

  ASSERT_EQ(Edit(c, r, 3), 0);
  c.Table()->UnlockRecord(3);
  ASSERT_EQ(other_->Do("edit 3"), 0);
  r.SetInt(kQty, 31);
  // Here the other process still holds the record, so the post fails at the lock with 10258 before
  // it compares anything, and the stored quantity stays 3.
  EXPECT_EQ(RaisedCode([&] { c.ModifyRecord(r.Data(), {.RelockEdit = true}); }), 10258);
  EXPECT_EQ(Stored(c, 3).Int(kQty), 3);
  ASSERT_EQ(other_->Do("cancel"), 0);
  c.CancelRecord();
  // Unchanged and free: the post goes through, and the edit's lock stays until released.
  ASSERT_EQ(Edit(c, r, 3), 0);
  c.Table()->UnlockRecord(3);
  r.SetInt(kQty, 31);
  // UnlockAfter is not set, so the lock taken again by the post is kept as the original edit's
  // lock would have been. The other process is refused until the test unlocks the slot itself.
  c.ModifyRecord(r.Data(), {.RelockEdit = true});
  EXPECT_EQ(Stored(c, 3).Int(kQty), 31);
  EXPECT_TRUE(c.Table()->IsRecordLocked(3));
  EXPECT_EQ(other_->Do("edit 3"), -10258);
  c.Table()->UnlockRecord(3);
  // An edit that still holds its lock posts as ever.
  ASSERT_EQ(Edit(c, r, 1), 0);
  r.SetInt(kQty, 11);
  c.ModifyRecord(r.Data(), {.UnlockAfter = true, .RelockEdit = true});
  EXPECT_EQ(Stored(c, 1).Int(kQty), 11);
  EXPECT_FALSE(c.Table()->IsRecordLocked(1));
  EXPECT_EQ(VerifyTable(c), "");
}

TEST_F(RecordProcessTest, OptimisticPostAfterAnotherProcessChangedOrDeletedIsRefused) {
  // The protocol is set separately for the session of each process, so the child has to be told as
  // well.
  Session().SetLockProtocol(lpOptimistic);
  ASSERT_EQ(other_->Do("protocol 1"), 0);
  TDataCursor& c = *cursors_.front();
  TRecordImage r(c);
  ASSERT_EQ(Edit(c, r, 1), 0);
  // This works while the edit of the same record is open here, because neither side holds a lock
  // before its post.
  ASSERT_EQ(other_->Do("edit 1"), 0);
  ASSERT_EQ(other_->Do("post 10"), 0);
  r.SetInt(kQty, 11);
  // The outdated copy is found at the post, although the change came from another process and not
  // through this one's cache. The other process's 10 must stay.
  EXPECT_EQ(RaisedCode([&] { c.ModifyRecord(r.Data(), {.UnlockAfter = true}); }), 8708);
  EXPECT_EQ(Stored(c, 1).Int(kQty), 10);

  ASSERT_EQ(Edit(c, r, 3), 0);
  ASSERT_EQ(other_->Do("delete 3"), 0);
  EXPECT_EQ(RaisedCode([&] { c.ModifyRecord(r.Data(), {.UnlockAfter = true}); }), 8708);
  // The slot went back to the free list; this process's next append takes it.
  EXPECT_EQ(AppendItem(c, "new", 1), 3);
  // The child counts one deleted and one new record, so it sees 3 again. The append made here has
  // to be visible to it without opening the table anew.
  EXPECT_EQ(other_->Do("count"), 3);
  EXPECT_EQ(VerifyTable(c), "");
}

}  // namespace
}  // namespace tb
