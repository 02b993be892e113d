// Finding keys and locating records: whole and partial keys, field counts and prefixes of a
// string field, misses that keep the position, record keys, and Locate through an index or a
// temporary filter, NULL search values and ranges included.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/filteropt_testutil.h"
#include "engine/storage/files/indexdef.h"

namespace tb {
namespace {

using namespace filtertest;

// Checks a cursor's key searches and Locate against twelve fixed parts, filled in anew before each
// test, so every expected Id can be worked out from that table. A test opens a cursor on one
// index, turns a few field values into a search record and runs the search. It then compares the
// record copied to the output buffer, the one in the cursor's own buffer, or both; a following
// GetNextRecord shows whether the index position is right too. Within a test the cursor carries
// its position from one search to the next, so the order of calls matters wherever a miss must go
// back.
class CursorFindTest : public TPartsTest {
protected:
  void SetUp() override {
    TPartsTest::SetUp();
    // By Qty the Ids run 5 (NULL), 11, then 2 and 8 (Qty 3), 1, 3, 6 and 10 (Qty 5), 4 and 12 (Qty
    // 7), 7, 9. Ids 2 and 4 have names that differ only in case and both have a NULL Code.
    // Changing a row shifts expected Ids in many tests below.
    struct Row {
      int32_t Id;
      std::optional<int32_t> Qty;
      const char* Name;
      std::optional<int16_t> Code;
    } rows[] = {
        {1, 5, "beta", 1},      {2, 3, "alpha", std::nullopt}, {3, 5, "alphabet", 2},
        {4, 7, "Alpha", std::nullopt}, {5, std::nullopt, "delta", 3}, {6, 5, "alpine", 4},
        {7, 9, nullptr, 5},     {8, 3, "gamma", 6},    {9, 12, "zeta", 7},
        {10, 5, "beta", 8},     {11, 1, "omega", 9},   {12, 7, "alps", 3},
    };
    std::vector<TPart> parts;
    for (const Row& row : rows) {
      TPart p;
      p.Id = row.Id;
      p.Qty = row.Qty;
      if (row.Name != nullptr) p.Name = row.Name;
      p.Code = row.Code;
      parts.push_back(p);
    }
    Fill(parts);
  }

  // A search record with these field values (unset ones NULL).
  std::vector<uint8_t> Search(TDataCursor& cursor, const TPart& part) {
    return PartRecord(cursor, part);
  }

  // Unused entries stay 0, so the number of fields is passed to the cursor separately. The list
  // must not be longer than MAX_INDEX_FIELDS, because the loop does not check it.
  static std::array<uint16_t, MAX_INDEX_FIELDS> Fields(std::initializer_list<uint16_t> list) {
    std::array<uint16_t, MAX_INDEX_FIELDS> fields{};
    size_t i = 0;
    for (uint16_t f : list) fields[i++] = f;
    return fields;
  }

  // Reads the cursor's own buffer, so it tells where the cursor stands even when nothing was
  // copied to the caller's buffer.
  static int32_t CurrentId(TDataCursor& cursor) { return PartId(cursor, cursor.GetRecordBuffer()); }
};

// --- FindKey -------------------------------------------------------------------------------------

TEST_F(CursorFindTest, AWholeRecordOnANonUniqueIndexFindsTheFirstWithThoseValues) {
  TDataCursor& cursor = Open(IX_QTY);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  // The search record's own record ID (0) does not take part.
  const std::vector<uint8_t> search = Search(cursor, {.Id = 99, .Qty = 5});
  // On a non-unique index, field count 0 with partial length 0 is searched as a partial key over
  // all key fields. The bytes after them are padded low, so the search lands on the first of the
  // four Qty 5 entries, Id 1.
  EXPECT_TRUE(cursor.FindKey(false, search.data(), out.data(), 0, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 1);
  const std::vector<uint8_t> missing = Search(cursor, {.Id = 99, .Qty = 4});
  EXPECT_FALSE(cursor.FindKey(false, missing.data(), out.data(), 0, false, 0));
  // A NULL value is a key like any other.
  const std::vector<uint8_t> none = Search(cursor, {.Id = 99});
  EXPECT_TRUE(cursor.FindKey(false, none.data(), out.data(), 0, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 5);
}

// A field count of 1 with a partial length of 3 compares Qty whole and three characters of Name;
// the rest of the key is padded low. For (5, "alp") the nearest key is (5, alphabet), which agrees
// over those bytes, so Id 3 is found.
TEST_F(CursorFindTest, OneFieldAndAPrefixOfTheNextFindTheFirstRecordStartingSo) {
  TDataCursor& cursor = Open(IX_QTY_NAME);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  struct Case {
    int32_t Qty;
    const char* Name;
    int32_t Partial;
    int32_t Fields;
    bool Found;
    int32_t Id;  // the record read afterwards
  } cases[] = {
      {5, "alp", 3, 1, true, 3},    // alphabet before alpine
      {5, "alpi", 4, 1, true, 6},
      {5, "alx", 3, 1, false, 1},   // lands on beta, which does not start so
      {5, "zzz", 0, 1, true, 3},    // field count 1: Qty alone
      {7, "al", 2, 1, true, 12},    // alps; "Alpha" sorts before and does not match
      {4, "", 0, 1, false, 1},      // no Qty 4: the next key (5, alphabet) is not a match
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> search = Search(cursor, {.Id = 99, .Qty = c.Qty, .Name = c.Name});
    EXPECT_EQ(cursor.FindKey(false, search.data(), out.data(), c.Partial, false, c.Fields),
              c.Found)
        << c.Qty << " " << c.Name;
    // The Id is compared for found rows only, since a missed exact search goes back to wherever
    // the previous row left the cursor.
    if (c.Found) {
      EXPECT_EQ(PartId(cursor, out.data()), c.Id) << c.Qty << " " << c.Name;
    }
  }
  // Field count 0 with a partial length: a prefix of the first field (here an integer's
  // first key bytes, flag and high byte: every Qty from 0 to 255).
  const std::vector<uint8_t> search = Search(cursor, {.Id = 99, .Qty = 1});
  // Id 11, with Qty 1, is the first entry that agrees over the prefix. Id 5 sorts before it, but
  // its NULL Qty does not match.
  EXPECT_TRUE(cursor.FindKey(false, search.data(), out.data(), 1, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 11);
}

TEST_F(CursorFindTest, AMissedExactSearchKeepsThePositionAndReadsItsRecordAgain) {
  TDataCursor& cursor = Open(0);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> six = Search(cursor, {.Id = 6});
  ASSERT_TRUE(cursor.FindKey(false, six.data(), out.data(), 0, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 6);
  const std::vector<uint8_t> missing = Search(cursor, {.Id = 99});
  // Clearing the buffer proves that the Id 6 seen next was written by the missed search itself:
  // FindKey copies the record it stands on whether or not the key was found.
  std::fill(out.begin(), out.end(), 0);
  EXPECT_FALSE(cursor.FindKey(false, missing.data(), out.data(), 0, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 6);
  EXPECT_EQ(CurrentId(cursor), 6);
}

// A partial search really moves to the nearest key before it decides, so a miss depends on the
// position snapshot (page, entry, ordinal and flags) being put back. The whole-key search of the
// previous test leaves the position to FindNearestKey instead.
TEST_F(CursorFindTest, AMissedExactSearchOfAPartialKeyKeepsThePositionToo) {
  TDataCursor& cursor = Open(IX_QTY);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> nine = Search(cursor, {.Id = 99, .Qty = 9});
  ASSERT_TRUE(cursor.FindKey(false, nine.data(), out.data(), 0, false, 0));
  EXPECT_EQ(CurrentId(cursor), 7);
  // Qty 4 is missing; the search lands on the first Qty 5 only to come back.
  const std::vector<uint8_t> four = Search(cursor, {.Id = 99, .Qty = 4});
  EXPECT_FALSE(cursor.FindKey(false, four.data(), out.data(), 0, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 7);
  // Looks at the index position rather than the buffer: had the cursor stayed on Id 1, the first
  // Qty 5, the next record would be Id 3.
  ASSERT_EQ(cursor.GetNextRecord(out.data()), 0);
  EXPECT_EQ(PartId(cursor, out.data()), 9);  // Qty 12 follows Qty 9
}

// With nearest set, the result still says whether the key itself exists, so both searches return
// false although the cursor has moved to a useful record.
TEST_F(CursorFindTest, ANearestSearchStandsOnTheNextKeyOrTheLastRecord) {
  TDataCursor& cursor = Open(IX_QTY);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> four = Search(cursor, {.Id = 99, .Qty = 4});
  EXPECT_FALSE(cursor.FindKey(false, four.data(), out.data(), 0, true, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 1);  // the first Qty 5
  const std::vector<uint8_t> beyond = Search(cursor, {.Id = 99, .Qty = 1000});
  // No key reaches Qty 1000, so the search runs past the end; the cursor then moves to the last
  // entry and reads that record.
  EXPECT_FALSE(cursor.FindKey(false, beyond.data(), out.data(), 0, true, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 9);  // Qty 12, the last
  // A null search record is refused before the position or the output buffer is touched.
  EXPECT_FALSE(cursor.FindKey(false, nullptr, out.data(), 0, true, 0));
}

TEST_F(CursorFindTest, AKeyIsSearchedAsGiven) {
  TDataCursor& cursor = Open(0);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> record = Search(cursor, {.Id = 11});
  std::vector<uint8_t> key(size_t(cursor.KeyDesc().GetKeySize()));
  cursor.BuildKey(record.data(), key.data());
  // The first argument says that the bytes are already a key. Exactly GetKeySize() bytes are
  // copied from them, so the buffer must hold at least that many.
  EXPECT_TRUE(cursor.FindKey(true, key.data(), out.data(), 0, false, 0));
  EXPECT_EQ(PartId(cursor, out.data()), 11);
  EXPECT_EQ(CurrentId(cursor), 11);
}

// --- Record keys ---------------------------------------------------------------------------------

TEST_F(CursorFindTest, ARecordKeyIsFoundIgnoringTheRecordIdOfANonUniqueIndex) {
  TDataCursor& cursor = Open(IX_QTY);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> nine = Search(cursor, {.Id = 99, .Qty = 9});
  // FindRecordKey leaves the matching to FindExactKey, without the low padding and nearest landing
  // that FindKey uses on such an index.
  EXPECT_TRUE(cursor.FindRecordKey(nine.data(), out.data()));
  EXPECT_EQ(PartId(cursor, out.data()), 7);
  const std::vector<uint8_t> three = Search(cursor, {.Id = 99, .Qty = 3});
  EXPECT_TRUE(cursor.FindRecordKey(three.data(), out.data()));
  const int32_t id = PartId(cursor, out.data());
  // Either record with Qty 3 is accepted, as this search is not held to the first of several equal
  // keys.
  EXPECT_TRUE(id == 2 || id == 8) << id;
  const std::vector<uint8_t> missing = Search(cursor, {.Id = 99, .Qty = 4});
  // After a miss FindRecordKey reads no record and leaves the output buffer alone, unlike FindKey.
  EXPECT_FALSE(cursor.FindRecordKey(missing.data(), out.data()));
  EXPECT_FALSE(cursor.FindRecordKey(nullptr, out.data()));
}

TEST_F(CursorFindTest, GoingToARecordKeyOverItsFirstFieldsStopsAtOrAfterIt) {
  TDataCursor& cursor = Open(IX_QTY_NAME);
  const std::vector<uint8_t> seven = Search(cursor, {.Id = 99, .Qty = 7, .Name = "zzz"});
  // Only Qty counts with a field count of 1: the bytes after it are padded low, so "zzz" plays no
  // part and the first Qty 7 entry is reached.
  EXPECT_TRUE(cursor.GotoRecordKey(seven.data(), 1));
  EXPECT_EQ(CurrentId(cursor), 4);  // (7, Alpha) is the first key of Qty 7
  const std::vector<uint8_t> eight = Search(cursor, {.Id = 99, .Qty = 8, .Name = "a"});
  // The entry reached has Qty 9, which is above 8 over the compared bytes, so the result is false.
  // The cursor stays there all the same, because GotoRecordKey never goes back after a miss.
  EXPECT_FALSE(cursor.GotoRecordKey(eight.data(), 1));
  EXPECT_EQ(CurrentId(cursor), 7);  // (9, NULL)
  const std::vector<uint8_t> whole = Search(cursor, {.Id = 99, .Qty = 3, .Name = "gamma"});
  // Field count 0 takes the whole-key path, where the record ID suffix does count. The result is
  // therefore false even though the cursor lands on the entry with these very values.
  EXPECT_FALSE(cursor.GotoRecordKey(whole.data(), 0));  // the record ID 0 is not stored
  EXPECT_EQ(CurrentId(cursor), 8);
  EXPECT_FALSE(cursor.GotoRecordKey(nullptr, 1));
}

// --- Locate --------------------------------------------------------------------------------------

TEST_F(CursorFindTest, TheLocateIndexIsTheFirstWhoseKeyBeginsWithTheFields) {
  TDataCursor& cursor = Open(0);
  struct Case {
    std::array<uint16_t, MAX_INDEX_FIELDS> Fields;
    int32_t Count;
    bool CaseInsensitive;
    int32_t Index;  // -1 none
  } cases[] = {
      {Fields({F_ID}), 1, false, 0},
      {Fields({F_QTY}), 1, false, IX_QTY},
      {Fields({F_QTY}), 1, true, IX_QTY},           // no string: the case option is no matter
      {Fields({F_QTY, F_NAME}), 2, false, IX_QTY_NAME},
      {Fields({F_QTY, F_NAME}), 2, true, -1},       // ByQtyName compares case
      {Fields({F_NAME}), 1, false, IX_NAME},
      {Fields({F_NAME}), 1, true, IX_NAME_CI},
      {Fields({F_NAME, F_QTY}), 2, false, -1},
      {Fields({F_CODE}), 1, false, -1},
      {Fields({F_NOTES}), 1, false, -1},            // the full-text index is no key of records
  };
  for (const Case& c : cases) {
    int32_t index = -1;
    const bool found = cursor.FindLocateIndex(c.Count, c.Fields.data(), index, false,
                                              c.CaseInsensitive);
    EXPECT_EQ(found ? index : -1, c.Index) << c.Fields[0] << "/" << c.Count;
  }
}

// The index compared against has Qty ascending and Name descending, is case-sensitive and has its
// descending option set. Each call changes one aspect of the wanted definition or of the two
// switches: comparing descending flags, and allowing the wanted fields to be a mere prefix.
TEST_F(CursorFindTest, IndexesMatchFieldListsByOrderCaseAndDescendingFlags) {
  TDataCursor& cursor = Open(0);
  auto definition = [](std::initializer_list<uint16_t> fields, bool caseInsensitive,
                       std::initializer_list<uint8_t> descending, bool descendingOption) {
    TIndexDefinition d = EmptyIndexDefinition();
    size_t i = 0;
    for (uint16_t f : fields) d.FieldNumbers[i++] = f;
    d.FieldCount = uint8_t(fields.size());
    i = 0;
    for (uint8_t flag : descending) d.DescendingFields[i++] = flag;
    d.CaseInsensitive = caseInsensitive ? 1 : 0;
    d.Descending = descendingOption ? 1 : 0;
    return d;
  };
  const TIndexDefinition index = definition({F_QTY, F_NAME}, false, {0, 1}, true);
  EXPECT_TRUE(cursor.IndexMatchesFields(definition({F_QTY}, false, {}, false), index, false, true));
  EXPECT_FALSE(
      cursor.IndexMatchesFields(definition({F_QTY}, false, {}, false), index, false, false));
  EXPECT_TRUE(cursor.IndexMatchesFields(definition({F_QTY, F_NAME}, false, {0, 1}, true), index,
                                        true, false));
  EXPECT_FALSE(cursor.IndexMatchesFields(definition({F_QTY, F_NAME}, false, {0, 0}, true), index,
                                         true, false));
  EXPECT_FALSE(cursor.IndexMatchesFields(definition({F_QTY, F_NAME}, false, {0, 1}, false), index,
                                         true, false));
  // With descending flags not compared, neither the differing field flag nor the differing option
  // matters.
  EXPECT_TRUE(cursor.IndexMatchesFields(definition({F_QTY, F_NAME}, false, {0, 0}, false), index,
                                        false, false));
  EXPECT_FALSE(cursor.IndexMatchesFields(definition({F_QTY, F_NAME}, true, {}, false), index, false,
                                         true));
  // Case sensitivity counts only when a wanted field is a string. Qty is not, so this fits, while
  // the same option with Name in the list did not.
  EXPECT_TRUE(cursor.IndexMatchesFields(definition({F_QTY}, true, {}, false), index, false, true));
  EXPECT_FALSE(
      cursor.IndexMatchesFields(definition({F_NAME}, false, {}, false), index, false, true));
}

TEST_F(CursorFindTest, LocateFindsTheFirstRecordInActiveOrderThroughAnIndexOrAScan) {
  TDataCursor& cursor = Open(0);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  // Partial applies to the last listed field only. In the row with Code and Name, Code must be
  // NULL in full while Name needs just its first two letters; Ids 2 and 4 both qualify, and 2
  // comes first in Id order.
  struct Case {
    TPart Search;
    std::array<uint16_t, MAX_INDEX_FIELDS> Fields;
    int32_t Count;
    int32_t Partial;
    bool CaseInsensitive;
    int32_t Id;  // 0: none
  } cases[] = {
      {{.Qty = 5}, Fields({F_QTY}), 1, 0, false, 1},                         // ByQty
      {{.Qty = 5, .Name = "alpine"}, Fields({F_QTY, F_NAME}), 2, 0, false, 6},  // ByQtyName
      {{.Qty = 5, .Name = "alp"}, Fields({F_QTY, F_NAME}), 2, 3, false, 3},     // prefix
      {{.Name = "ALPHA"}, Fields({F_NAME}), 1, 0, true, 2},                   // ByNameCI
      {{.Name = "ALPHA"}, Fields({F_NAME}), 1, 0, false, 0},
      {{.Name = "Alp"}, Fields({F_NAME}), 1, 3, false, 4},
      {{.Code = 3}, Fields({F_CODE}), 1, 0, false, 5},                        // scan
      {{.Qty = 7, .Name = "ALPS"}, Fields({F_QTY, F_NAME}), 2, 0, true, 12},  // scan: case
      {{.Name = "ALPS", .Code = 3}, Fields({F_NAME, F_CODE}), 2, 0, true, 12},   // scan, case
      {{.Name = "Al"}, Fields({F_CODE, F_NAME}), 2, 2, true, 2},              // Code NULL
      {{.Qty = 42}, Fields({F_QTY}), 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> search = Search(cursor, c.Search);
    const bool found = cursor.Locate(c.Count, c.Fields.data(), out.data(), c.Partial,
                                     c.CaseInsensitive, search.data());
    EXPECT_EQ(found ? PartId(cursor, out.data()) : 0, c.Id) << c.Fields[0] << "/" << c.Count;
    EXPECT_TRUE(cursor.Filters.empty());  // the temporary filter of a scan is gone
    // A search through another index selects it only for the duration, so index 0 must be active
    // again after a hit and after a miss.
    EXPECT_EQ(cursor.ActiveIndex(), 0);
    if (found) {
      EXPECT_EQ(CurrentId(cursor), c.Id);
    }
  }
}

// A NULL search value becomes a NULL constant in the filter condition, and comparing it with a
// NULL field has to count as equal for these rows to be found.
TEST_F(CursorFindTest, LocateByScanFindsNullValuesWithNullSearchValues) {
  TDataCursor& cursor = Open(IX_NAME);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  // Code is indexed nowhere: a scan. Its NULLs are Alpha (4) and alpha (2), in Name order.
  const std::vector<uint8_t> search = Search(cursor, {.Id = 99});
  const std::array<uint16_t, MAX_INDEX_FIELDS> code = Fields({F_CODE});
  ASSERT_TRUE(cursor.Locate(1, code.data(), out.data(), 0, false, search.data()));
  EXPECT_EQ(PartId(cursor, out.data()), 4);
  // Name NULL through its index, and through a scan of Name and Code together.
  const std::array<uint16_t, MAX_INDEX_FIELDS> name = Fields({F_NAME});
  ASSERT_TRUE(cursor.Locate(1, name.data(), out.data(), 0, false, search.data()));
  EXPECT_EQ(PartId(cursor, out.data()), 7);
  const std::vector<uint8_t> nine = Search(cursor, {.Id = 99, .Code = 5});
  const std::array<uint16_t, MAX_INDEX_FIELDS> both = Fields({F_CODE, F_NAME});
  // Id 7 is the only row with Code 5, and its Name is NULL, so both comparisons of the AND
  // condition must hold for it.
  ASSERT_TRUE(cursor.Locate(2, both.data(), out.data(), 0, false, nine.data()));
  EXPECT_EQ(PartId(cursor, out.data()), 7);
}

TEST_F(CursorFindTest, AMissedLocateLeavesTheCursorWhereItWas) {
  TDataCursor& cursor = Open(0);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  // A newly opened cursor stands before the first record, so four steps reach Id 4.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(cursor.GetNextRecord(out.data()), 0);
  ASSERT_EQ(CurrentId(cursor), 4);
  const std::vector<uint8_t> search = Search(cursor, {.Id = 99, .Code = 42});
  const std::array<uint16_t, MAX_INDEX_FIELDS> code = Fields({F_CODE});
  // The scan moves to the first record its filter accepts, so after a miss only the bookmark taken
  // beforehand brings the cursor back to Id 4.
  EXPECT_FALSE(cursor.Locate(1, code.data(), out.data(), 0, false, search.data()));
  ASSERT_EQ(cursor.GetNextRecord(out.data()), 0);
  EXPECT_EQ(PartId(cursor, out.data()), 5);
  EXPECT_FALSE(cursor.Locate(1, code.data(), out.data(), 0, false, nullptr));
  EXPECT_FALSE(cursor.Locate(0, code.data(), out.data(), 0, false, search.data()));
}

TEST_F(CursorFindTest, WhileARangeIsSetOnAnotherIndexLocateScansWithinIt) {
  TDataCursor& cursor = Open(0);
  const std::vector<uint8_t> from = Search(cursor, {.Id = 8});
  const std::vector<uint8_t> to = Search(cursor, {.Id = 12});
  cursor.SetRange(false, from.data(), 0, to.data(), 0);
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> search = Search(cursor, {.Id = 99, .Qty = 5});
  const std::array<uint16_t, MAX_INDEX_FIELDS> qty = Fields({F_QTY});
  // ByQty would give Id 1, outside the range.
  ASSERT_TRUE(cursor.Locate(1, qty.data(), out.data(), 0, false, search.data()));
  EXPECT_EQ(PartId(cursor, out.data()), 10);
  EXPECT_TRUE(cursor.Filters.empty());
  // A range on the located index itself: the index is used.
  TDataCursor& byQty = Open(IX_QTY);
  const std::vector<uint8_t> low = Search(byQty, {.Id = 99, .Qty = 5});
  const std::vector<uint8_t> high = Search(byQty, {.Id = 99, .Qty = 9});
  byQty.SetRange(false, low.data(), 1, high.data(), 1);
  const std::vector<uint8_t> seven = Search(byQty, {.Id = 99, .Qty = 7});
  // Here the index that serves Qty is the active one, so the range does not rule it out. Ids 4 and
  // 12 have Qty 7, and 4 comes first.
  ASSERT_TRUE(byQty.Locate(1, qty.data(), out.data(), 0, false, seven.data()));
  EXPECT_EQ(PartId(byQty, out.data()), 4);
}

TEST_F(CursorFindTest, LocateThroughAnotherIndexStandsOnTheRecordInTheActiveOne) {
  TDataCursor& cursor = Open(IX_PRICE);  // every Price is NULL: Id order within the NULLs
  std::vector<uint8_t> out(size_t(cursor.GetRecordSize()));
  const std::vector<uint8_t> search = Search(cursor, {.Id = 99, .Qty = 12});
  const std::array<uint16_t, MAX_INDEX_FIELDS> qty = Fields({F_QTY});
  // The record is found through ByQty, then its key in the active index is built and looked up
  // there. As every Price is NULL, only the record ID at the end of that key tells the entries
  // apart.
  ASSERT_TRUE(cursor.Locate(1, qty.data(), out.data(), 0, false, search.data()));
  EXPECT_EQ(PartId(cursor, out.data()), 9);
  EXPECT_EQ(cursor.ActiveIndex(), IX_PRICE);
  // Qty 12 is the last entry of ByQty, so a next record can come only from a position in the Price
  // index.
  ASSERT_EQ(cursor.GetNextRecord(out.data()), 0);
  EXPECT_EQ(PartId(cursor, out.data()), 10);
}

}  // namespace
}  // namespace tb
