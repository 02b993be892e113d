// The record test of prepared conditions against the expression tree: on a table with a column
// of every stored type (NULLs, extremes, dates, times, timestamps, money, BCD, Booleans,
// fixed and variable text with high code-page bytes and case variants), every case must give
// the tree's answer for every record, bytewise and under a collating locale; the simple cases
// must be taken whole by the record test, the mixed ones with only their other terms left to
// the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/filtercompiled.h"
#include "engine/core/cursor/filtererrors.h"
#include "engine/core/cursor/testing/filteropt_testutil.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// Checks that the prepared record test and the expression tree give the same answers on a table of
// mixed column types. The fixture creates the table under the locale given as parameter and fills
// it with seeded random rows. The first test puts the list from Cases to both ways over copied
// record images. The second compares a scan by expression with a scan by callback after deletions,
// and the third edits records through an active filter and checks what stays in view.
enum : int32_t { K_ID = 1, K_I, K_S, K_W, K_L, K_F, K_M, K_B, K_D, K_T, K_TS, K_FLAG, K_NAME, K_FIXED };

constexpr int32_t kRows = 1500;
constexpr int32_t kDay = filtertest::DAY_2000_01_01;

std::vector<TFieldDefinition> KindFields() {
  // The lambda takes the subtype before the scale while TestField takes the scale first, so the
  // two change places in the call. The fields must stay in the order of the K_ numbers, because
  // the lookup in CreateKindsTable finds field n at position n - 1.
  const auto field = [](int16_t number, const char* name, uint8_t type, uint16_t size,
                        uint8_t subType = 0, uint8_t scale = 0) {
    return filtertest::TestField(number, name, type, size, scale, subType);
  };
  std::vector<TFieldDefinition> fields = {
      field(K_ID, "Id", FLD_INTEGER, 0),
      field(K_I, "I", FLD_INTEGER, 0),
      field(K_S, "S", FLD_SMALLINT, 0),
      field(K_W, "W", FLD_WORD, 0),
      field(K_L, "L", FLD_LARGEINT, 0),
      field(K_F, "F", FLD_FLOAT, 0),
      field(K_M, "M", FLD_FLOAT, 0, FLDSUB_MONEY),
      field(K_B, "B", FLD_BCD, 0, 0, 2),
      field(K_D, "D", FLD_DATE, 0),
      field(K_T, "T", FLD_TIME, 0),
      field(K_TS, "TS", FLD_TIMESTAMP, 0),
      field(K_FLAG, "Flag", FLD_BOOLEAN, 0),
      field(K_NAME, "Name", FLD_STRING, 12),
      field(K_FIXED, "Fixed", FLD_STRING, 6, FLDSUB_FIXED),
  };
  AssignFieldOffsets(fields);
  return fields;
}

void CreateKindsTable(TDataDirectory& db, uint32_t localeId) {
  const std::vector<TFieldDefinition> fields = KindFields();
  TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
    return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
  };
  TIndexDefinition primary = EmptyIndexDefinition();
  primary.FieldNumbers[0] = K_ID;
  primary.Unique = 1;
  AssignIndexKeySize(primary, true, lookup, 4096, {.Table = "kinds"});
  const std::vector<TIndexDefinition> indexes = {primary};
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Indexes = indexes;
  settings.LocaleID = localeId;
  db.ReleaseTable(db.CreateTable("kinds", std::string(), settings));
}

// Random rows; every column NULL in about one row of eight.
void FillKinds(TDataDirectory& db) {
  // The seed is fixed, so a failing record number means the same row in the next run. Each pick
  // consumes a draw, so adding or moving one changes the values drawn after it.
  std::mt19937 random(20261214);
  auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
  auto present = [&] { return pick(8) != 0; };
  static const char* names[] = {"abc",  "ABC",      "Abc",      "ab",        "a",       "",
                                "b",    "\xE9t\xE9", "\xC9T\xC9", "\xC4pfel",  "\xE4pfel", "apfel",
                                "z",    "\xFF",     "a_c",      "a%c",       "ab cd",   "zz top",
                                "AB*",  "\xE6on"};
  static const char* fixed[] = {"x", "X", "ab", "AB", "\xE9", "\xC9", "zz", "abcdef"};
  static const double floats[] = {-1e300, -2.5, -0.0, 0, 0.1, 0.5, 2.5, 3.3, 1e300,
                                  std::numeric_limits<double>::quiet_NaN()};
  // Raw values at four decimals: 15000 is 1.5 and -1002500 is -100.25, both of which also appear
  // as constants in the cases for B.
  static const int64_t scaled[] = {-1002500, -1, 0, 15000, 25000, 123400, 999900, 500000};
  TDataCursor writer(db);
  writer.SetTableName("kinds");
  writer.Exclusive = true;
  writer.Open();
  std::vector<uint8_t> record(size_t(writer.GetRecordSize()));
  for (int32_t id = 1; id <= kRows; ++id) {
    uint8_t* r = record.data();
    writer.InitRecord(r);
    auto set = [&](int32_t field, const void* value) {
      // A nil value stores NULL. The caller draws the value before present() is asked, so a column
      // that turns out NULL has still used up its value's draw.
      writer.SetField(field, r, false, false, present() ? value : nullptr);
    };
    writer.SetField(K_ID, r, false, false, &id);
    // About a third of the rows get INT32_MIN or INT32_MAX and the rest -20 to 20, so that the
    // limits as well as small constants such as 5 can find equal rows.
    const int32_t i = pick(3) == 0 ? std::vector<int32_t>{INT32_MIN, INT32_MAX}[size_t(pick(2))]
                                   : pick(41) - 20;
    set(K_I, &i);
    const int16_t s = int16_t(pick(3) == 0 ? std::vector<int16_t>{-32768, 32767}[size_t(pick(2))]
                                           : int16_t(pick(21) - 10));
    set(K_S, &s);
    const uint16_t w = uint16_t(pick(3) == 0 ? 65535 : pick(21));
    set(K_W, &w);
    const int64_t l = pick(4) == 0 ? std::vector<int64_t>{INT64_MIN, INT64_MAX,
                                                          int64_t(1) << 40}[size_t(pick(3))]
                                   : int64_t(pick(21) - 10);
    set(K_L, &l);
    const double f = floats[pick(int32_t(std::size(floats)))];
    set(K_F, &f);
    const double m = double(pick(2001) - 1000) / 100.0;
    set(K_M, &m);
    TBcd bcd;
    CurrencyToBcd(2, bcd, Currency::FromRaw(scaled[pick(int32_t(std::size(scaled)))]));
    set(K_B, &bcd);
    const int32_t d = kDay + pick(31);
    set(K_D, &d);
    const int32_t hour = pick(24);  // drawn one after another: + has no order of evaluation
    // Times fall on full or half hours, so the constant 12:30:00 can match exactly: 12 * 3,600,000
    // + 1,800,000 is 45,000,000 milliseconds.
    const int32_t t = hour * 3600000 + pick(2) * 1800000;
    set(K_T, &t);
    const int32_t tsDay = kDay + pick(31);
    const double ts = double(tsDay) * MSecsPerDay + (pick(3) == 0 ? 0 : pick(24) * 3600000);
    set(K_TS, &ts);
    const uint16_t flag = uint16_t(pick(2));
    set(K_FLAG, &flag);
    set(K_NAME, names[pick(int32_t(std::size(names)))]);
    set(K_FIXED, fixed[pick(int32_t(std::size(fixed)))]);
    writer.AppendRecord(r);
  }
  writer.Close();
}

// How much of a case the record test takes.
enum TTaken { WHOLE, MIXED, TREE };

struct TCase {
  std::string Text;
  TTaken Taken = WHOLE;
  bool CaseInsensitive = false;
  bool NoPartial = false;
};

void AddComparisons(std::vector<TCase>& cases, const std::string& column,
                    const std::vector<std::string>& values) {
  for (const std::string& value : values)
    for (const char* op : {"=", "<>", ">", "<", ">=", "<="})
      cases.push_back({column + " " + op + " " + value});
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  // NULL, the limits of the type, fractions and a number beyond 32 bits lead one column through
  // different comparison kinds. I > -0.5 has to pass 0, a row that would be lost if the constant
  // were cut to a whole number.
  AddComparisons(cases, "I", {"NULL", "-2147483648", "2147483647", "-1", "0", "5", "-20", "2.5",
                              "-0.5", "1e10"});
  AddComparisons(cases, "S", {"NULL", "-32768", "32767", "0", "-3", "4", "1.5"});
  AddComparisons(cases, "W", {"NULL", "0", "65535", "7", "7.5"});
  AddComparisons(cases, "L", {"NULL", "-9223372036854775808", "9223372036854775807", "0",
                              "1099511627776", "-3", "0.5"});
  AddComparisons(cases, "F", {"NULL", "0", "-0.0", "2.5", "-1e300", "1e300", "3", "0.1"});
  AddComparisons(cases, "M", {"NULL", "0", "-2.5", "9.99", "3"});
  AddComparisons(cases, "B", {"NULL", "0", "1.5", "2.5", "12.34", "-100.25", "50", "99.99",
                              "-0.0001"});
  AddComparisons(cases, "D", {"NULL", "'2000-01-01'", "'2000-01-15'", "'2000-01-31'",
                              "'1999-12-31'"});
  AddComparisons(cases, "T", {"NULL", "'00:00:00'", "'12:00:00'", "'12:30:00'", "'23:30:00'"});
  AddComparisons(cases, "TS", {"NULL", "'2000-01-15 00:00:00'", "'2000-01-15 12:00:00'",
                               "'2000-02-01 00:00:00'"});
  // Flag is paired with = and <> alone, as BuildComparison refuses an ordering between Booleans
  // and these cases expect to be taken whole.
  for (const char* value : {"TRUE", "FALSE", "NULL"})
    for (const char* op : {"=", "<>"}) cases.push_back({std::string("Flag ") + op + " " + value});
  AddComparisons(cases, "Name", {"NULL", "''", "'abc'", "'ABC'", "'Abc'", "'ab'", "'\xE9t\xE9'",
                                 "'\xC9T\xC9'", "'\xC4pfel'", "'apfel'", "'\xFF'", "'zz'",
                                 "'ab cd'", "'a'"});
  AddComparisons(cases, "Fixed", {"NULL", "'x'", "'X'", "'ab'", "'\xE9'", "'abcdef'", "''"});
  const std::vector<TCase> more = {
      // Prefixes and case rules.
      {"Name = 'ab*'"},
      {"Name <> 'ab*'"},
      {"Name = '\xE9*'"},
      {"Name = '*'", TREE},
      {"Name = 'abc'", WHOLE, true},
      {"Name <> 'ABC'", WHOLE, true},
      {"Name = '\xC9T\xC9'", WHOLE, true},
      {"Name = '\xC4PFEL'", WHOLE, true},
      {"Name = 'AB*'", WHOLE, true},
      {"Name <> 'a*'", WHOLE, true},
      {"Name = 'AB*'", WHOLE, false, true},
      {"Fixed = 'A*'", WHOLE, true},
      {"Fixed = 'x'", WHOLE, true},
      // LIKE, escapes, NULLs.
      {"Name LIKE 'a%'"},
      {"Name LIKE '%c'"},
      {"Name LIKE 'a_c'"},
      {"Name NOT LIKE 'a%'"},
      {"Name LIKE '\xE9%'"},
      {"Name LIKE 'a!%c' ESCAPE '!'"},
      {"Name LIKE NULL"},
      {"Name NOT LIKE NULL"},
      {"Name LIKE ''"},
      {"Fixed LIKE '%b%'"},
      // Lists and ranges with NULLs.
      {"I IN (0, 5, -1, NULL)"},
      {"I NOT IN (0, 5)"},
      {"I NOT IN (1, NULL)"},
      {"S IN (-32768, 32767)"},
      {"L IN (0, 9223372036854775807)"},
      {"F IN (0, 2.5)"},
      {"B IN (1.5, 12.34, NULL)"},
      {"Name IN ('abc', '\xC9T\xC9', NULL)"},
      {"Name NOT IN ('abc', 'ab')"},
      {"D IN ('2000-01-01', '2000-01-02')"},
      {"I BETWEEN -5 AND 5"},
      {"I NOT BETWEEN -5 AND 5"},
      {"I BETWEEN NULL AND 5"},
      {"I NOT BETWEEN NULL AND NULL"},
      {"Name BETWEEN 'a' AND 'b'"},
      {"Name NOT BETWEEN NULL AND 'b'"},
      {"Name BETWEEN 'b' AND NULL"},
      {"B BETWEEN 0 AND 50"},
      {"TS BETWEEN '2000-01-10 00:00:00' AND '2000-01-20 12:00:00'"},
      {"T NOT BETWEEN '06:00:00' AND '18:00:00'"},
      // AND, OR, NOT.
      {"I > 0 AND Name = 'abc'"},
      {"I > 0 OR Flag = TRUE"},
      {"NOT (I > 0 OR Name = 'abc')"},
      {"(S = 1 OR S = 2) AND NOT (Name LIKE 'a%')"},
      {"NOT (NOT (W = 7))"},
      {"D > '2000-01-10' AND TS < '2000-01-20 00:00:00' AND B >= 0"},
      // Terms left to the tree, alone or beside taken ones.
      {"Flag"},
      {"NOT Flag"},
      {"Flag AND I > 0"},
      {"I / 2 > 5", TREE},
      {"I / 2 > 5 AND S < 3", MIXED},
      {"UPPER(Name) = 'ABC' OR W = 0", MIXED},
      {"F > M", TREE},
      {"I > S AND Name = 'ab'", MIXED},
      {"LOWER(Name) LIKE '\xE4%'", TREE},
      {"I / 0 IS NULL AND L > 0", MIXED},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

class FilterCompiledTest : public ::testing::TestWithParam<uint32_t> {
protected:
  void SetUp() override {
    // The skip leaves SetUp before the table is made, and the test body does not run. TearDown
    // still does, and then resets a pointer that is already empty.
    if (GetParam() != 0 && !IsLocaleInstalled(GetParam()))
      GTEST_SKIP() << "locale " << GetParam() << " is not installed";
    user_ = std::make_unique<coretest::TDbUser>(dir_.Path() + "/");
    CreateKindsTable(user_->Db(), GetParam());
    FillKinds(user_->Db());
  }
  void TearDown() override { user_.reset(); }

  // Members are destroyed from the last to the first, so the database user goes before the
  // directory, the caches and the engine declared above it. TearDown keeps to that order by
  // resetting the user first.
  coretest::TStartedEngine engine_{50};
  filtertest::TLargeCaches caches_;
  TTestTempDir dir_;
  std::unique_ptr<coretest::TDbUser> user_;
};

TEST_P(FilterCompiledTest, RecordTestGivesTheTreesAnswerForEveryRecord) {
  TDataCursor cursor(user_->Db());
  cursor.SetTableName("kinds");
  cursor.Open();
  // Every record image, as the scan copies it.
  std::vector<std::vector<uint8_t>> records;
  // Slots number from 1. The images are copied out so that a buffer can be released at once and
  // one set of images serves all the cases below.
  for (int32_t n = 1; n <= cursor.GetPhysicalRecordCount(); ++n) {
    TRecord* record = nullptr;
    ASSERT_TRUE(cursor.FetchRecordBuffer(n, 1, true, record) ||
                cursor.FetchRecordBuffer(n, 1, true, record));
    records.emplace_back(record->Data(), record->Data() + cursor.GetRecordSize());
    cursor.ReleaseRecordBuffer(record);
  }
  cursor.ReadUnlock();
  ASSERT_EQ(int32_t(records.size()), kRows);

  const TEvalContext eval = FilterEvalContext(cursor);
  TRecordsBitmap scratch;
  scratch.SetSize(uint32_t(kRows));
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Text + (c.CaseInsensitive ? " (case-insensitive)" : "") +
                 (c.NoPartial ? " (no partial)" : ""));
    // A text that AddFilter rejects marks the test as failed but does not end the loop, so the
    // remaining cases still run.
    TFilter* filter = nullptr;
    try {
      filter = cursor.AddFilter(
          c.Text, {.NoPartialCompare = c.NoPartial, .CaseInsensitive = c.CaseInsensitive}, {},
          nullptr);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    TExpToken& tree = *filter->ExpressionTree;
    TRecordCondition condition;
    const bool prepared = condition.Prepare(cursor, tree, eval);
    // How much was taken is checked apart from the answers: a simple term that slipped to the tree
    // would still answer correctly, so only this check and the count of tree terms would notice
    // it.
    EXPECT_EQ(prepared, c.Taken != TREE);
    if (prepared) EXPECT_EQ(condition.TreeTermCount() == 0, c.Taken == WHOLE);
    int32_t passed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const uint8_t* record = records[i].data();
      // The tree is asked through TestRecord without a callback, and index i stands for slot i +
      // 1. Cases that were not prepared are evaluated as well, but have no second answer to
      // compare.
      const bool expected = cursor.TestRecord(record, int32_t(i + 1), &tree, nullptr, scratch);
      if (expected) ++passed;
      if (!prepared) continue;
      const bool fast = condition.Test(record);
      if (fast != expected) {
        ADD_FAILURE() << "record " << i + 1 << ": record test " << fast << ", tree " << expected;
        break;
      }
    }
    // Conditions that select all or nothing would let both ways agree trivially; the table is
    // built so that most select some records.
    if (c.Text == "I > 0 AND Name = 'abc'" || c.Text == "Name LIKE 'a%'" ||
        c.Text == "B BETWEEN 0 AND 50")
      EXPECT_GT(passed, 0);
    // A cursor holds at most 64 filters and the list has several hundred cases, so each filter
    // must be dropped before the next is added. The tree goes with it, and the condition prepared
    // on it must not be tested afterwards.
    cursor.DropFilter(filter);
  }
}

// A scan of the whole table through a filter, with deleted slots, gives the records the tree
// passes.
TEST_P(FilterCompiledTest, FilterScanSkipsDeletedSlotsAndKeepsPassingRecords) {
  // Deleting every seventh of the 1500 rows removes 214 and leaves 1286, the exact count expected
  // for Id > 0.
  filtertest::DeleteEveryNth(user_->Db(), "kinds", K_ID, 7);
  TDataCursor cursor(user_->Db());
  cursor.SetTableName("kinds");
  cursor.Open();
  for (const char* text : {"I >= 0", "Name LIKE 'a%' OR B > 10", "Id > 0"}) {
    SCOPED_TRACE(text);
    TFilter* filter = cursor.AddFilter(text, {}, {}, nullptr);
    TRecordsBitmap scanned;
    cursor.ScanRecords(scanned, filter->ExpressionTree, nullptr, FILTER_SET_UNRESTRICTED);
    // The tree alone, through a callback that evaluates it.
    TExpToken* tree = filter->ExpressionTree;
    TRecordsBitmap scratch;
    scratch.SetSize(uint32_t(cursor.GetPhysicalRecordCount()));
    // The callback is passed to ScanRecords without a tree, so the scan decides by this lambda,
    // which asks the tree about one record at a time.
    TDataCursor::TFilterCallback byTree = [&](int32_t, const uint8_t* record, int32_t n) {
      return cursor.TestRecord(record, n, tree, nullptr, scratch);
    };
    TRecordsBitmap expected;
    cursor.ScanRecords(expected, nullptr, &byTree, FILTER_SET_UNRESTRICTED);
    EXPECT_EQ(filtertest::SlotsOf(scanned), filtertest::SlotsOf(expected));
    if (std::string(text) == "Id > 0")
      EXPECT_EQ(int32_t(filtertest::SlotsOf(scanned).size()), kRows - kRows / 7);
    cursor.DropFilter(filter);
  }
}

// Records changed through the filtered cursor itself are tested again as they are posted (on
// the record bytes): the ones that no longer pass leave the view at once, the others stay, and
// a set built afresh agrees.
TEST_P(FilterCompiledTest, PostedRecordsAreTestedAgainAndLeaveTheView) {
  TDataCursor cursor(user_->Db());
  cursor.SetTableName("kinds");
  cursor.Open();
  cursor.SelectIndex(0);
  TFilter* filter = cursor.AddFilter("I >= 0 AND Name LIKE 'a%'", {}, {}, nullptr);
  cursor.ActivateFilter(filter);
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  // The buffer is shared by idOf, walk and the edits, so idOf reads the record fetched last and a
  // walk overwrites what an edit left there.
  auto idOf = [&] {
    int32_t id = 0;
    bool isNull = true;
    cursor.GetField(K_ID, buffer.data(), isNull, &id);
    return id;
  };
  auto walk = [&] {
    std::vector<int32_t> ids;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) ids.push_back(idOf());
    return ids;
  };
  const std::vector<int32_t> before = walk();
  ASSERT_GT(before.size(), size_t(20));
  // Every other record of the view is changed so that it fails; the rest get a new name that
  // still passes.
  std::vector<int32_t> expected;
  // The ids come from the walk made before any edit. Each is looked up again from the start
  // because the edits shrink the view while the loop runs; the assertion stops the test if the
  // search ends without finding it.
  for (size_t i = 0; i < before.size(); ++i) {
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0 && idOf() != before[i]) {
    }
    ASSERT_EQ(idOf(), before[i]);
    cursor.GetCurrentRecord(buffer.data(), true);
    // Even positions get I = -7, which fails I >= 0; odd ones get a name that still begins with a.
    // Of five ids the second and the fourth would stay in expected, in their old order.
    if (i % 2 == 0) {
      const int32_t negative = -7;
      cursor.SetField(K_I, buffer.data(), false, false, &negative);
    } else {
      cursor.SetField(K_NAME, buffer.data(), false, false, "a posted");
      expected.push_back(before[i]);
    }
    cursor.ModifyRecord(buffer.data(), {.UnlockAfter = true});
  }
  // This walk sees the set as the posts left it, and the one after RefreshFilter a set computed
  // again. The second alone would not show whether a post had dropped its record from view.
  EXPECT_EQ(walk(), expected);
  // The count follows the records the walk met.
  EXPECT_EQ(cursor.GetRecordCount(), int32_t(expected.size()));
  cursor.RefreshFilter(filter, nullptr, nullptr, nullptr);
  EXPECT_EQ(walk(), expected);
  cursor.DropFilter(filter);
}

// The suite runs once for each value. Locale 0 compares bytewise; 1033 is the identifier of US
// English, where case and accents follow collation rules instead of byte values.
INSTANTIATE_TEST_SUITE_P(Locales, FilterCompiledTest, ::testing::Values(0u, 1033u));

}  // namespace
}  // namespace tb
