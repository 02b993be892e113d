// The index answer of a filter against the record-by-record answer: on a table of a few
// thousand records with NULLs, duplicates, deleted slots and several indexes (one descending,
// one case-insensitive, one compound, a full-text index), every comparison operator with
// values below, inside, between and beyond the stored ones, NULL included, and a set of
// compound conditions must select exactly the same records both ways.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/filteropt_testutil.h"
#include "platform/os/ostext.h"

namespace tb {
namespace {

using filtertest::TPart;

// With FillRandom() deleting every 61st slot, 3000 records lose 3000 / 61 = 49 and leave 2951 live
// ones.
constexpr int32_t kParts = 3000;
// A fixed seed gives the same table in every run, so a failing case can be repeated. The minimum
// counts in the second test depend on it too.
constexpr uint32_t kSeed = 20240611;

// All columns draw from one generator, so adding, removing or reordering a draw changes every
// value after it. A column whose chance() test skips the assignment stays NULL.
std::vector<TPart> RandomParts() {
  std::mt19937 random(kSeed);
  // Yields 0 to n - 1, so n must be above zero. Plain modulo on mt19937 gives the same numbers
  // with every standard library, which the standard distributions do not promise.
  auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
  auto chance = [&](int32_t percent) { return pick(100) < percent; };
  // Texts that differ only in case, that are prefixes of each other, or that hold pattern
  // characters sit side by side, so a range end that is one key off picks up or loses a neighbour.
  // The escape \xE9 ends before "t" because that is no hex digit.
  static const char* names[] = {"alpha", "Alpha", "ALPHA", "alphabet", "al", "beta", "Beta",
                                "de",    "delta", "delt",  "d",        "zz", "a_b",  "a[b]",
                                "AB",    "ab",    "abc",   "b",        "~x", "\xE9t\xE9"};
  static const char* words[] = {"the", "cat",   "sat",     "on",   "mat",      "red",
                                "Red", "green", "greenery", "blue", "a",       "an",
                                "dog", "CAT",   "catalog", "thermal", "of",   "parts"};
  // -0.0 and 0 compare equal but differ in their bytes, so "Price = 0" must find both through the
  // keys as well.
  static const double prices[] = {-1e6, -10.5, -1, -0.0, 0, 0.5, 1, 2.25, 3.3, 100, 1e6};
  // Divided by 10000 these are -100.25, 0, 1.5, 12.34, 99.99 and 50. Cases() asks for all but
  // 99.99, and also for 7.77, which no record holds.
  static const int64_t amounts[] = {-1002500, 0, 15000, 123400, 999900, 500000};
  std::vector<TPart> parts;
  for (int32_t id = 1; id <= kParts; ++id) {
    TPart p;
    p.Id = id;
    if (!chance(12)) {
      const int32_t kind = pick(100);
      // Most values are 0 to 40, a few are the integer extremes or -1, and the rest are 100 to
      // 105. The constant 41 in Cases() therefore falls in a gap, while 103 falls inside the upper
      // group.
      if (kind < 85)
        p.Qty = pick(41);
      else if (kind < 90)
        p.Qty = std::vector<int32_t>{INT_MIN, INT_MAX, -1}[size_t(pick(3))];
      else
        p.Qty = 100 + pick(6);
    }
    if (!chance(10)) p.Name = names[pick(int32_t(std::size(names)))];
    if (!chance(10)) p.Price = prices[pick(int32_t(std::size(prices)))];
    if (!chance(20)) p.Code = int16_t(pick(11) - 5);
    // The outlier, 1000 days before 2000-01-01, is 1997-04-06, a date Cases() compares with. The
    // others run from 2000-01-01 to 2000-02-10, so 2000-03-01 lies beyond all of them.
    if (!chance(10)) p.Day = chance(5) ? filtertest::DAY_2000_01_01 - 1000
                                       : filtertest::DAY_2000_01_01 + pick(41);
    if (!chance(15)) {
      std::string notes;
      // Zero to six words are drawn. Zero words store an empty text, which is not the same as the
      // NULL of a skipped record.
      for (int32_t w = pick(7); w > 0; --w) {
        if (!notes.empty()) notes += ' ';
        notes += words[pick(int32_t(std::size(words)))];
      }
      p.Notes = notes;
    }
    if (!chance(10)) p.Flag = chance(50);
    if (!chance(10)) p.Amount = amounts[pick(int32_t(std::size(amounts)))];
    parts.push_back(p);
  }
  return parts;
}

// Cases are written as positional braces, so the order of these fields matters; members left out
// keep false.
struct TCase {
  std::string Text;
  bool Indexed = false;  // the indexes must answer (part of) it
  bool CaseInsensitive = false;
};

// Every comparison operator of a column against each value.
void AddComparisons(std::vector<TCase>& cases, const std::string& column,
                    const std::vector<std::string>& values, bool indexed,
                    const std::vector<std::string>& ops = {"=", "<>", ">", "<", ">=", "<="}) {
  // Adds values times operators cases: ten values of Qty with the six default operators make 60.
  for (const std::string& value : values)
    for (const std::string& op : ops) cases.push_back({column + " " + op + " " + value, indexed});
}

// Builds 361 cases, 340 of them marked as indexed. The main test picks its sample by position in
// this list, so inserting a case changes which ones run under the other indexes.
std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  AddComparisons(cases, "Qty",
                 {"NULL", "-2147483648", "-1", "0", "5", "17", "40", "41", "103", "2147483647"},
                 true);
  AddComparisons(cases, "Name",
                 {"NULL", "''", "'alpha'", "'Alpha'", "'ALPHA'", "'de'", "'delta'", "'zz'",
                  "'a_b'", "'a[b]'", "'b'", "'~y'"},
                 true);
  AddComparisons(cases, "Price", {"NULL", "-1000000", "-10.5", "0", "0.5", "3.3", "1000000", "7"},
                 true);
  AddComparisons(cases, "Day",
                 {"NULL", "'2000-01-01'", "'2000-01-15'", "'2000-02-09'", "'1997-04-06'",
                  "'2000-03-01'"},
                 true);
  AddComparisons(cases, "Amount", {"NULL", "0", "1.5", "12.34", "-100.25", "50", "7.77"}, true);
  AddComparisons(cases, "Flag", {"TRUE", "FALSE", "NULL"}, true, {"=", "<>"});
  // No index serves Code, so these comparisons must stay with the record scan.
  AddComparisons(cases, "Code", {"0", "NULL"}, false);
  // The flag follows the level rules of the classifier. "Qty < 3 AND Code = 1" is partly answered,
  // since an index can narrow the records first, but "Qty < 3 OR Code = 1" is not, since the
  // records matching only Code would be missed.
  const std::vector<TCase> more = {
      // Prefixes.
      {"Name = 'al*'", true},
      {"Name <> 'al*'", true},
      {"Name = 'd*'", true},
      {"Name <> 'A*'", true},
      {"Name LIKE 'de%'", true},
      {"Name NOT LIKE 'de%'", true},
      {"Name = '*'", true},
      {"Name <> '*'", true},
      {"Name LIKE '%a%'", false},
      // Case-insensitive comparisons.
      {"Name = 'alpha'", true, true},
      {"Name <> 'ALPHA'", true, true},
      {"Name = 'AL*'", true, true},
      {"Name <> 'al*'", true, true},
      {"UPPER(Name) = UPPER('alpha')", true},
      {"UPPER(Name) > UPPER('b')", true},
      {"UPPER(Name) <= UPPER('Delta')", true},
      {"UPPER(Name) BETWEEN UPPER('a') AND UPPER('c')", true},
      {"LOWER(Name) = LOWER('Delta')", true},
      {"LOWER(Name) > LOWER('b')", false},
      {"UPPER(Name) IN (UPPER('alpha'), UPPER('zz'))", true},
      // Lists.
      {"Qty IN (0, 5, NULL)", true},
      {"Qty NOT IN (0, 5)", true},
      {"Qty NOT IN (1, NULL)", true},
      {"Name IN ('alpha', 'de', NULL)", true},
      {"Name NOT IN ('alpha', 'de')", true},
      {"Price IN (0, 1000000)", true},
      {"Amount IN (1.5, 12.34)", true},
      {"Day NOT IN ('2000-01-01', '2000-01-02')", true},
      // Ranges, NULL bounds included.
      {"Qty BETWEEN 5 AND 17", true},
      {"Qty BETWEEN 17 AND 5", true},
      {"Qty NOT BETWEEN 5 AND 17", true},
      {"Qty NOT BETWEEN 17 AND 5", true},
      {"Qty BETWEEN NULL AND 5", true},
      {"Qty NOT BETWEEN NULL AND 5", true},
      {"Qty BETWEEN 5 AND NULL", true},
      {"Qty NOT BETWEEN 5 AND NULL", true},
      {"Qty BETWEEN NULL AND NULL", true},
      {"Qty NOT BETWEEN NULL AND NULL", true},
      {"Name BETWEEN 'b' AND 'd'", true},
      {"Name NOT BETWEEN 'b' AND 'd'", true},
      {"Name BETWEEN NULL AND 'd'", true},
      {"Name NOT BETWEEN NULL AND 'd'", true},
      {"Name BETWEEN 'b' AND NULL", true},
      {"Name NOT BETWEEN NULL AND NULL", true},
      {"Price BETWEEN -1 AND 3.3", true},
      {"Price NOT BETWEEN -1 AND 3.3", true},
      {"Price BETWEEN NULL AND NULL", true},
      {"Day BETWEEN '2000-01-05' AND '2000-01-20'", true},
      {"Amount NOT BETWEEN 0 AND 50", true},
      // Compound conditions.
      {"Qty = 5 AND Name = 'alpha'", true},
      {"Qty > 10 AND Price < 0", true},
      {"Qty = 5 OR Name = 'de'", true},
      {"NOT (Qty > 10 OR Flag = TRUE)", true},
      {"(Qty = 5 OR Qty = 7) AND NOT (Name = 'alpha')", true},
      {"Qty < 3 AND Code = 1", true},
      {"Code = 1 AND Qty < 3", true},
      {"Qty < 3 OR Code = 1", false},
      {"NOT (Qty <> 5)", true},
      {"NOT (NOT (Qty = 5))", true},
      {"Flag AND Qty > 20", true},
      {"NOT Flag", true},
      {"Price >= 0 AND Price <= 100 AND Day > '2000-01-10'", true},
      {"Amount > 10 OR Name = 'a*'", true},
      {"Qty IN (1, 2, 3) AND Name <> 'al*'", true},
      {"(Qty > 30 AND Code > 0) OR (Price = 0 AND Name = 'de')", true},
      {"Qty > 2.5", false},
      {"Code + 1 = 6", false},
      {"1 = 1 AND Qty = 5", true},
      {"1 = 0 OR Qty = 5", true},
      {"Qty = 5 AND (Name = 'alpha' OR Name = 'beta') AND Price > 0", true},
      // Full text.
      {"TEXTSEARCH('cat' IN Notes)", true},
      {"TEXTSEARCH('CAT' IN Notes)", true},
      {"TEXTSEARCH('red cat' IN Notes)", true},
      {"TEXTSEARCH('gre*' IN Notes)", true},
      {"TEXTSEARCH('cat* green' IN Notes)", true},
      {"TEXTSEARCH('the an' IN Notes)", true},
      {"TEXTSEARCH('' IN Notes)", true},
      {"TEXTSEARCH('th*' IN Notes)", false},
      {"TEXTSEARCH('*' IN Notes)", false},
      {"TEXTSEARCH('cat' IN Notes) = FALSE", false},
      {"TEXTSEARCH('cat' IN Notes) <> FALSE", false},
      {"NOT TEXTSEARCH('cat' IN Notes)", true},
      {"TEXTSEARCH('cat' IN Notes) AND Qty > 10", true},
      {"TEXTSEARCH('dog' IN Notes) OR Qty = 5", true},
      {"TEXTSEARCH('dog' IN Notes) AND NOT TEXTSEARCH('red' IN Notes)", true},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// The Ids of the records in those slots, printed.
std::string SlotIds(TDataCursor& cursor, const std::vector<int32_t>& slots) {
  // IdsOf() takes a bitmap, so the slots are set as bits first. The message then shows the Ids
  // given by RandomParts() instead of physical positions.
  TRecordsBitmap bitmap;
  bitmap.SetSize(uint32_t(cursor.GetPhysicalRecordCount()));
  for (int32_t slot : slots) bitmap.SetBit(uint32_t(slot));
  return ::testing::PrintToString(filtertest::IdsOf(cursor, bitmap));
}

// The table is not filled in SetUp(), so each test calls FillRandom() before it opens a cursor.
class FilterDiffTest : public filtertest::TPartsTest {
protected:

  // The random parts, then every 61st slot deleted.
  void FillRandom() {
    Fill(RandomParts());
    // Deleted slots matter most for NOT and "<>" with a prefix: inverting a bitmap also sets the
    // bits of deleted records, which must then be taken out again.
    filtertest::DeleteEveryNth(Db(), "parts", filtertest::F_ID, 61);
  }
};

TEST_F(FilterDiffTest, IndexesAndRecordScansSelectTheSameRecords) {
  FillRandom();
  // Every case with the primary index active; every fifth also with another index and in
  // physical order (the optimiser selects and gives back indexes of its own).
  const std::vector<TCase> cases = Cases();
  // The casts give all list elements one type, which the braced list of a range-based for needs.
  for (int32_t index : {int32_t(0), int32_t(filtertest::IX_NAME), PHYSICAL_ORDER_SLOT}) {
    // One cursor serves all cases of an index, so anything a case leaves changed carries over to
    // the next.
    TDataCursor& cursor = Open(index);
    int32_t optimised = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      // Positions 0, 5, ... 360 remain, which is 73 of the 361 cases.
      if (index != 0 && i % 5 != 0) continue;
      const TCase& c = cases[i];
      const std::string where = c.Text + (c.CaseInsensitive ? " (case-insensitive)" : "") +
                                " with index " + std::to_string(index);
      filtertest::TFilterAnswer answer;
      try {
        answer = filtertest::AnswerBothWays(cursor, c.Text, c.CaseInsensitive, false, true);
      } catch (const std::exception& e) {
        // An exception is recorded against its case and the loop goes on; uncaught, it would end
        // the test and hide the results of all later cases.
        ADD_FAILURE() << where << ": " << e.what();
        continue;
      }
      if (answer.Indexed != answer.Scanned) {
        ADD_FAILURE() << where << ": index answer " << SlotIds(cursor, answer.Indexed)
                      << ", record answer " << SlotIds(cursor, answer.Scanned);
      }
      // Equal answers alone would prove little if the optimiser fell back to scanning. The level
      // is checked in both directions, so a change that lets an index serve more conditions must
      // also update the flags in Cases().
      if (c.Indexed) {
        EXPECT_GT(answer.Level, 0) << where;
      } else {
        EXPECT_EQ(answer.Level, 0) << where;
      }
      if (answer.Level > 0) ++optimised;
      // Classifying and evaluating a node may select other indexes, and the caller's must be
      // active again afterwards.
      EXPECT_EQ(cursor.ActiveIndex(), index) << where;
    }
    EXPECT_GT(optimised, index == 0 ? 300 : 60);
  }
}

TEST_F(FilterDiffTest, TheRandomTableHoldsWhatTheComparisonsNeed) {
  FillRandom();
  TDataCursor& cursor = Open();
  // Guards against a table that would make the comparisons above trivially agree.
  struct Case {
    const char* Text;
    // Lower bounds, set well under the expected counts. For 'alpha', 3000 records less 10 % NULL
    // over 20 names give about 135, against a bound of 80.
    int32_t AtLeast;
  } cases[] = {{"Qty = NULL", 200},       {"Qty = 5", 30},          {"Name = NULL", 200},
               {"Name = 'alpha'", 80},    {"Price = -1000000", 150}, {"Qty = 2147483647", 20},
               {"Qty = -2147483648", 20}, {"TEXTSEARCH('cat' IN Notes)", 300}};
  for (const Case& c : cases) {
    const filtertest::TFilterAnswer answer = filtertest::AnswerBothWays(cursor, c.Text);
    EXPECT_GE(int32_t(answer.Indexed.size()), c.AtLeast) << c.Text;
  }
  // Deleted slots exist and are in no answer.
  const filtertest::TFilterAnswer all = filtertest::AnswerBothWays(cursor, "Id > 0");
  // Every Id is positive, so the condition selects all live records: 3000 - 49 = 2951.
  EXPECT_EQ(int32_t(all.Indexed.size()), kParts - kParts / 61);
  EXPECT_EQ(all.Indexed, all.Scanned);
}

// Under a table locale string keys follow the collation: every comparison of Name must still
// agree with the record test.
class CollatedFilterDiffTest : public FilterDiffTest {
protected:
  static constexpr uint32_t kEnglish = 1033;
  uint32_t LocaleId() const override { return kEnglish; }
  void SetUp() override {
    // The check comes before the base SetUp(), so nothing is set up for a missing locale.
    // GTEST_SKIP() returns from here and the test body does not run, though TearDown() still does.
    if (!IsLocaleInstalled(kEnglish)) GTEST_SKIP() << "locale 1033 is not installed";
    FilterDiffTest::SetUp();
  }
};

TEST_F(CollatedFilterDiffTest, CollatedStringComparisonsAgreeWithTheRecordTest) {
  FillRandom();
  TDataCursor& cursor = Open(0);
  int32_t optimised = 0;
  for (const TCase& c : Cases()) {
    // Keeps every case that mentions the column anywhere, including UPPER(Name) and compound
    // conditions with other columns.
    if (c.Text.find("Name") == std::string::npos) continue;
    const filtertest::TFilterAnswer answer =
        filtertest::AnswerBothWays(cursor, c.Text, c.CaseInsensitive, false, true);
    if (answer.Indexed != answer.Scanned)
      ADD_FAILURE() << c.Text << ": index answer " << SlotIds(cursor, answer.Indexed)
                    << ", record answer " << SlotIds(cursor, answer.Scanned);
    // Levels are only counted here, not compared with Indexed, because prefix comparisons such as
    // "Name = 'al*'" lose their index under a collation and fall back to the scan.
    if (answer.Level > 0) ++optimised;
  }
  // The 12 values with six operators already give 72 plain comparisons of Name, so the bound fails
  // if collated keys stop being used for them.
  EXPECT_GT(optimised, 60);
}

}  // namespace
}  // namespace tb
