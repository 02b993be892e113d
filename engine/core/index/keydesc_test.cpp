/*
 * Checks how keys are built, ordered, padded and sized, against hand-written bytes, a model order
 * on plain values and a simple field-by-field comparison. TTestTable lays out fields with the
 * engine's own functions, TRecord writes values into a record image, and the fixture's helpers go
 * from a shape to a definition, a loaded description, a key and a comparison. The tests share one
 * engine, whose locales are loaded once for the suite. The random tests use fixed seeds, so a
 * failure comes back with the same data.
 */
#include "engine/core/index/keydesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/index/keyencode.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"
#include "platform/os/ostext.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using TBytes = std::vector<uint8_t>;

// Two digits a byte, high half first, with spaces between: E9 then 01 gives "E9 01". A failed
// comparison thus shows which byte is wrong.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (!text.empty()) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}
std::string Hex(const TBytes& bytes) { return Hex(bytes.data(), bytes.size()); }

// Leaves the field number, physical size and offset unset; TTestTable works them out from the
// field's place in the table.
TFieldDefinition Field(const char* name, uint8_t type, uint16_t size = 0,
                       uint8_t subType = FLDSUB_NONE) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.Name.Set(name);
  d.DataType = type;
  d.SubType = subType;
  d.Size = size;
  return d;
}

// A table's field definitions laid out as a data file lays them out.
struct TTestTable {
  std::vector<TFieldDefinition> Fields;
  int32_t RecordSize = 0;

  // Numbers start at 1, as index definitions use them. Physical sizes must be known before
  // AssignFieldOffsets places the fields and returns the record size.
  explicit TTestTable(std::vector<TFieldDefinition> fields) : Fields(std::move(fields)) {
    for (size_t i = 0; i < Fields.size(); ++i) {
      Fields[i].FieldNo = int16_t(i + 1);
      CalcFieldPhysicalSize(Fields[i]);
    }
    RecordSize = AssignFieldOffsets(Fields);
  }
  // The function refers to this table, so the table must outlive it and stay in place. Number 0
  // and numbers past the last field give nullptr, which Load and AssignIndexKeySize treat as an
  // unknown field.
  TFieldLookup Lookup() const {
    return [this](int32_t n) -> const TFieldDefinition* {
      return n >= 1 && size_t(n) <= Fields.size() ? &Fields[size_t(n - 1)] : nullptr;
    };
  }
  // Takes the 1-based field number and does no range check.
  const TFieldDefinition& operator[](int n) const { return Fields[size_t(n - 1)]; }
};

// A record image of a test table.
class TRecord {
public:
  // The image starts zeroed, so each field is null until a setter writes it. The record ID takes
  // bytes 5 to 8.
  TRecord(const TTestTable& table, int32_t recordId)
      : table_(table), bytes_(size_t(table.RecordSize)) {
    std::memcpy(&bytes_[5], &recordId, 4);
  }
  // Clears the flag and leaves the value bytes, so a null field can still hold an earlier value;
  // several tests depend on that.
  TRecord& Null(int n) {
    bytes_[table_[n].Offset] = 0;
    return *this;
  }
  // Marks the field as present and clears its whole stored value first, so a shorter value leaves
  // nothing of a longer one behind. Input longer than the physical size is cut.
  TRecord& Raw(int n, const void* value, size_t size) {
    const TFieldDefinition& f = table_[n];
    bytes_[f.Offset] = 1;
    std::memset(&bytes_[f.Offset + 1], 0, f.PhysicalSize);
    std::memcpy(&bytes_[f.Offset + 1], value, std::min<size_t>(size, f.PhysicalSize));
    return *this;
  }
  // The number is copied in the machine's byte order, as record images hold it; only the key form
  // is put in sortable order.
  TRecord& Int(int n, int32_t v) { return Raw(n, &v, 4); }
  TRecord& Float(int n, double v) { return Raw(n, &v, 8); }
  // No terminator is copied; a short string ends at the zeros Raw wrote.
  TRecord& Str(int n, const std::string& s) { return Raw(n, s.data(), s.size()); }
  // The array reference makes the compiler insist on exactly 16 bytes, which go to bytes 9 to 24,
  // straight after the record ID.
  TRecord& Hash(const uint8_t (&hash)[16]) {
    std::memcpy(&bytes_[9], hash, 16);
    return *this;
  }
  const uint8_t* Data() const { return bytes_.data(); }
  uint8_t* Bytes() { return bytes_.data(); }

private:
  // Held by reference, so the table must outlive its records.
  const TTestTable& table_;
  TBytes bytes_;
};

// Descending may be shorter than Fields; fields without an entry are ascending.
struct TIndexShape {
  std::vector<uint16_t> Fields;
  std::vector<bool> Descending = {};
  bool Unique = false;
  bool CaseInsensitive = false;
};

class KeyDescription : public testing::Test {
protected:
  // Runs once for the suite, because the tests only read the engine's locale orders.
  static void SetUpTestSuite() {
    engine_ = new TDataEngine;
    LoadLocales(*engine_);
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }

  // The key size comes from AssignIndexKeySize, so each test that loads such a definition also
  // checks that its sum agrees with Load's. The default page of 4096 bytes allows keys up to (4096
  // - 13) / 3 = 1361 bytes.
  static TIndexDefinition Definition(const TTestTable& table, const TIndexShape& shape,
                                     const char* name = "ByTest", int32_t pageSize = 4096) {
    TIndexDefinition d = EmptyIndexDefinition();
    d.Name.Set(name);
    for (size_t i = 0; i < shape.Fields.size(); ++i) {
      d.FieldNumbers[i] = shape.Fields[i];
      d.DescendingFields[i] = i < shape.Descending.size() && shape.Descending[i] ? 1 : 0;
    }
    d.Unique = shape.Unique ? 1 : 0;
    d.CaseInsensitive = shape.CaseInsensitive ? 1 : 0;
    AssignIndexKeySize(d, false, table.Lookup(), pageSize, {.Table = "test"});
    return d;
  }

  // The definition and the lookup are temporaries; that works because a loaded description refers
  // to neither.
  static TKeyDescription Describe(const TTestTable& table, const TIndexShape& shape,
                                  uint32_t locale = 0, int32_t slot = 1) {
    TKeyDescription k;
    k.Load(slot, Definition(table, shape), table.Lookup(), locale,
           GetLocaleOrder(*engine_, locale), table.RecordSize, {.Table = "test"});
    return k;
  }

  // The buffer starts as 0xEE, so a byte that BuildKey failed to write would show up in the
  // expected bytes.
  static TBytes Key(const TKeyDescription& k, const TRecord& r) {
    TBytes key(size_t(k.GetKeySize()), 0xEE);
    k.BuildKey(r.Data(), key.data());
    return key;
  }

  // Without n the whole key is compared, the record-ID suffix included.
  static int Compare(const TKeyDescription& k, const TBytes& a, const TBytes& b,
                     std::optional<int32_t> n = std::nullopt) {
    return k.CompareKeys(a.data(), b.data(), n.value_or(k.GetKeySize()));
  }

  static TDataEngine* engine_;
};

TDataEngine* KeyDescription::engine_ = nullptr;

// Covers the byte layout of a compound non-unique key. Price is in the table but not in the index,
// so its value must not appear.
TEST_F(KeyDescription, BuildKeyWritesFlagsKeyFormsAndTheRecordIdSuffix) {
  const TTestTable table({Field("Name", FLD_STRING, 5), Field("Qty", FLD_INTEGER),
                          Field("Price", FLD_FLOAT)});
  const TKeyDescription k = Describe(table, {.Fields = {1, 2}, .Descending = {false, true}});
  // The name takes a flag and 6 bytes (5 characters plus 1), the integer a flag and 4 bytes, and
  // the record ID 4.
  ASSERT_EQ(k.GetKeySize(), 7 + 5 + 4);
  EXPECT_EQ(k.FieldCount(), 2);
  EXPECT_EQ(k.Field(1).KeyOffset, 7);
  EXPECT_TRUE(k.Field(1).Descending);

  TRecord r(table, 42);
  r.Str(1, "ab").Int(2, 7).Float(3, 1.0);
  // 7 becomes 80 00 00 07: high byte first with the sign bit flipped. Qty is descending, yet its
  // bytes are the ascending form, because direction is applied when keys are compared and not when
  // they are built.
  EXPECT_EQ(Hex(Key(k, r)), "01 61 62 00 00 00 00 01 80 00 00 07 80 00 00 2A");
  // A null field keeps the key form of the bytes the record holds; only its flag says null.
  r.Null(2);
  EXPECT_EQ(Hex(Key(k, r)), "01 61 62 00 00 00 00 00 80 00 00 07 80 00 00 2A");
}

// Both flags must be 1 although the record stores none for these fields. The record ID -2 becomes
// 7F FF FF FE, below the form of any positive ID, and the hash bytes are copied unchanged.
TEST_F(KeyDescription, PseudoFieldsAreNeverNullAndUniqueKeysHaveNoSuffix) {
  const TTestTable table({Field("Id", FLD_INTEGER)});
  const TKeyDescription k = Describe(
      table, {.Fields = {INDEX_FIELD_RECORDID, INDEX_FIELD_RECORDHASH}, .Unique = true}, 0, 0);
  ASSERT_EQ(k.GetKeySize(), 5 + 17);
  TRecord r(table, -2);
  const uint8_t hash[16] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x0F};
  r.Hash(hash);
  EXPECT_EQ(Hex(Key(k, r)),
            "01 7F FF FF FE 01 F0 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
}

// A model of the key order: string ascending with nulls first, integer descending with nulls
// last, then the record ID ascending.
struct TRow {
  std::optional<std::string> Name;
  std::optional<int32_t> Qty;
  int32_t Id;
};

// Works on the values alone, without keys, so it can expose a fault in encoding as well as one in
// comparison.
int ModelOrder(const TRow& a, const TRow& b) {
  if (a.Name.has_value() != b.Name.has_value()) return a.Name.has_value() ? 1 : -1;
  // std::string compares its characters as unsigned bytes, so E9 sorts after 'b' here just as it
  // does in a key under locale 0.
  if (a.Name && *a.Name != *b.Name) return *a.Name < *b.Name ? -1 : 1;
  // The signs are the reverse of those for Name: a present Qty precedes a null one, and a larger
  // one a smaller.
  if (a.Qty.has_value() != b.Qty.has_value()) return a.Qty.has_value() ? -1 : 1;
  if (a.Qty && *a.Qty != *b.Qty) return *a.Qty > *b.Qty ? -1 : 1;
  return (a.Id > b.Id) - (a.Id < b.Id);
}

TEST_F(KeyDescription, KeysOrderNullsFirstDescendingFieldsInvertedAndEqualFieldsByRecordId) {
  const TTestTable table({Field("Name", FLD_STRING, 3), Field("Qty", FLD_INTEGER)});
  const TKeyDescription k = Describe(table, {.Fields = {1, 2}, .Descending = {false, true}});
  std::mt19937 random(1221);
  std::vector<TRow> rows;
  const char* names[] = {"", "A", "AB", "B", "b", "\xE9"};
  for (int32_t id = 1; id <= 400; ++id) {
    // IDs run from -25 to 24, so signs are mixed and repeats are common. About one name in six and
    // one Qty in five stay null.
    TRow row{.Id = int32_t(random() % 50) - 25};
    if (random() % 6 != 0) row.Name = names[random() % 6];
    if (random() % 5 != 0) row.Qty = int32_t(random() % 7) - 3;
    rows.push_back(row);
  }
  // The extreme integers test the encoding where flipping the sign bit gives all zeros or all
  // ones.
  rows.push_back({std::nullopt, std::nullopt, INT32_MIN});
  rows.push_back({"B", INT32_MIN, INT32_MAX});
  std::sort(rows.begin(), rows.end(),
            [](const TRow& a, const TRow& b) { return ModelOrder(a, b) < 0; });
  std::vector<TBytes> keys;
  for (const TRow& row : rows) {
    TRecord r(table, row.Id);
    row.Name ? r.Str(1, *row.Name) : r.Null(1);
    row.Qty ? r.Int(2, *row.Qty) : r.Null(2);
    keys.push_back(Key(k, r));
  }
  // The rows are sorted by the model, so neighbours must give -1, or 0 for identical rows;
  // comparing with the model's own answer accepts both.
  for (size_t i = 1; i < rows.size(); ++i)
    ASSERT_EQ(Compare(k, keys[i - 1], keys[i]), ModelOrder(rows[i - 1], rows[i])) << "at " << i;
}

// The last key has the largest Qty, which would put it first in a descending field, but its string
// is greater and decides before Qty is reached.
TEST_F(KeyDescription, EqualStringsOrderTheLargerDescendingIntegerFirst) {
  const TTestTable table({Field("Name", FLD_STRING, 10), Field("Qty", FLD_INTEGER)});
  const TKeyDescription k =
      Describe(table, {.Fields = {1, 2}, .Descending = {false, true}, .Unique = true});
  const TBytes small = Key(k, TRecord(table, 1).Str(1, "same").Int(2, 1));
  const TBytes large = Key(k, TRecord(table, 2).Str(1, "same").Int(2, 9));
  const TBytes later = Key(k, TRecord(table, 3).Str(1, "samf").Int(2, 100));
  EXPECT_EQ(Compare(k, large, small), -1);
  EXPECT_EQ(Compare(k, small, later), -1);
}

// The two keys differ in the record ID alone. ID 1 must come first even when the field is
// descending, as the suffix is never inverted.
TEST_F(KeyDescription, RecordIdSuffixKeepsNonUniqueKeysDistinctAndAscendingWhateverTheFields) {
  const TTestTable table({Field("Qty", FLD_INTEGER)});
  for (bool descending : {false, true}) {
    const TKeyDescription k = Describe(table, {.Fields = {1}, .Descending = {descending}});
    const TBytes first = Key(k, TRecord(table, 1).Int(1, 5));
    const TBytes second = Key(k, TRecord(table, 2).Int(1, 5));
    EXPECT_EQ(Compare(k, first, second), -1) << descending;
    // Leaving out the 4 suffix bytes makes the keys equal, which is how a search for a field value
    // finds each record that has it.
    EXPECT_EQ(Compare(k, first, second, k.GetKeySize() - 4), 0) << descending;
  }
}

// Case is folded while the key is built, so the bytes themselves must be equal, with a locale and
// without. The index that keeps case must tell the same two strings apart.
TEST_F(KeyDescription, CaseInsensitiveIndexGivesOneKeyForBothCases) {
  const TTestTable table({Field("Name", FLD_STRING, 10)});
  for (uint32_t locale : {0u, 0x0409u}) {
    const TKeyDescription k =
        Describe(table, {.Fields = {1}, .Unique = true, .CaseInsensitive = true}, locale);
    const TBytes lower = Key(k, TRecord(table, 1).Str(1, "abc"));
    const TBytes upper = Key(k, TRecord(table, 2).Str(1, "ABC"));
    EXPECT_EQ(lower, upper);
    EXPECT_EQ(Compare(k, lower, upper), 0);
  }
  const TKeyDescription sensitive = Describe(table, {.Fields = {1}, .Unique = true});
  EXPECT_NE(Compare(sensitive, Key(sensitive, TRecord(table, 1).Str(1, "abc")),
                    Key(sensitive, TRecord(table, 2).Str(1, "ABC"))),
            0);
}

TEST_F(KeyDescription, StringFieldsCompareThroughTheTableLocaleUnlessItIsZero) {
  ASSERT_TRUE(IsLocaleInstalled(0x0409));
  const TTestTable table({Field("Name", FLD_STRING, 10), Field("Qty", FLD_INTEGER)});
  struct Case {
    uint32_t locale;
    const char* a;
    const char* b;
    bool descending;
    int expected;
  };
  const Case cases[] = {
      {0, "B", "a", false, -1},          // bytes: 'B' (42) before 'a' (61)
      {0x0409, "a", "B", false, -1},     // alphabet first, case after
      {0x0409, "a", "B", true, 1},       // descending inverts the locale order
      {0x0409, "Bz", "a", false, 1},
      {0, "caf\xE9", "cafe", false, 1},
      {0x0409, "caf\xE9", "cafe", false, 0},  // a non-spacing mark is ignored
      {0x0409, "\xE9t\xE9", "ete", false, 0},
      {0x0409, "abc", "ab", false, 1},
  };
  // Qty is the same in both records and the index is unique, so the strings alone decide. The
  // swapped comparison checks that the order is symmetric, also where a locale calls two different
  // strings equal.
  for (const Case& c : cases) {
    const TKeyDescription k =
        Describe(table, {.Fields = {1, 2}, .Descending = {c.descending}, .Unique = true},
                 c.locale);
    EXPECT_EQ(k.Field(0).Collated, c.locale != 0);
    const TBytes a = Key(k, TRecord(table, 1).Str(1, c.a).Int(2, 1));
    const TBytes b = Key(k, TRecord(table, 2).Str(1, c.b).Int(2, 1));
    EXPECT_EQ(Compare(k, a, b), c.expected) << c.locale << " " << c.a << " / " << c.b;
    EXPECT_EQ(Compare(k, b, a), -c.expected) << c.locale << " " << c.b << " / " << c.a;
  }
}

// Both values are built from zero bytes, so only the flag can separate them: 0 for null, 1 for the
// empty string. It has to be compared before the locale sees the value.
TEST_F(KeyDescription, NullStringSortsFirstUnderALocaleToo) {
  const TTestTable table({Field("Name", FLD_STRING, 4)});
  const TKeyDescription k = Describe(table, {.Fields = {1}, .Unique = true}, 0x0409);
  const TBytes null = Key(k, TRecord(table, 1).Null(1));
  const TBytes empty = Key(k, TRecord(table, 2).Str(1, ""));
  EXPECT_EQ(Compare(k, null, empty), -1);
}

TEST_F(KeyDescription, PartialKeysCompareOverGivenFieldsAndLeadingCharacters) {
  const TTestTable table({Field("Qty", FLD_INTEGER), Field("Name", FLD_STRING, 10),
                          Field("Wide", FLD_STRING, 4, FLDSUB_WIDE)});
  for (uint32_t locale : {0u, 0x0409u}) {
    const TKeyDescription k = Describe(table, {.Fields = {1, 2}, .Unique = true}, locale);
    // Qty takes 1 + 4 = 5 bytes and Name 1 + 11 = 12, so both take 17; a count of 9 is cut to the
    // two fields present.
    EXPECT_EQ(k.FieldsLength(1), 5);
    EXPECT_EQ(k.FieldsLength(2), 17);
    EXPECT_EQ(k.FieldsLength(9), 17);
    EXPECT_EQ(k.PartialKeyLength(1, 0), 5);
    // Qty's 5 bytes, Name's flag and 3 characters make 9. Asking for 50 characters stops at Name's
    // width of 11.
    EXPECT_EQ(k.PartialKeyLength(1, 3), 9);
    EXPECT_EQ(k.PartialKeyLength(1, 50), 5 + 1 + 11);
    EXPECT_EQ(k.PartialKeyLength(0, 2), 3);

    const TBytes smith = Key(k, TRecord(table, 1).Int(1, 5).Str(2, "Smith"));
    const TBytes smythe = Key(k, TRecord(table, 2).Int(1, 5).Str(2, "Smythe"));
    const TBytes other = Key(k, TRecord(table, 3).Int(1, 6).Str(2, "Smith"));
    // Two characters cover "Sm" in both names, so they agree; the third, 'i' against 'y',
    // separates them. In the key with Qty 6 the first field decides before the name is looked at.
    EXPECT_EQ(Compare(k, smith, smythe, k.PartialKeyLength(1, 2)), 0) << locale;
    EXPECT_EQ(Compare(k, smith, smythe, k.PartialKeyLength(1, 3)), -1) << locale;
    EXPECT_EQ(Compare(k, smith, other, k.PartialKeyLength(1, 3)), -1) << locale;
    EXPECT_EQ(Compare(k, smith, smythe, 0), 0) << locale;
    // Cut right after the string's flag: no character compared, the whole strings least.
    EXPECT_EQ(Compare(k, smythe, smith, 6), 0) << locale;
  }
  const TKeyDescription wide = Describe(table, {.Fields = {1, 3}, .Unique = true});
  // Two wide characters take 4 bytes. Nine would take 18 and are cut to the field's width of 9.
  EXPECT_EQ(wide.PartialKeyLength(1, 2), 5 + 1 + 4);
  EXPECT_EQ(wide.PartialKeyLength(1, 9), 5 + 1 + 9);
}

TEST_F(KeyDescription, FillKeyPadsFieldsAfterTheGivenBytes) {
  const TTestTable table({Field("A", FLD_INTEGER), Field("B", FLD_INTEGER)});
  struct Case {
    bool descendingB;
    bool unique;
    int32_t p;
    const char* low;
    const char* high;
  };
  // Keys hold Qty-like integers at 0 and 5, and the suffix at 10 when not unique. So p = 5 ends
  // between the fields, 3 falls inside the first, and 10 is the end of a unique key, where nothing
  // is left to pad. With p = 12 the suffix keeps 80 00 and only its last two bytes change.
  const Case cases[] = {
      {false, true, 5, "01 80 00 00 01 00 00 00 00 00", "01 80 00 00 01 FF FF FF FF FF"},
      {true, true, 5, "01 80 00 00 01 FF FF FF FF FF", "01 80 00 00 01 00 00 00 00 00"},
      {false, true, 3, "01 80 00 00 00 00 00 00 00 00", "01 80 00 FF FF FF FF FF FF FF"},
      {false, true, 10, "01 80 00 00 01 01 80 00 00 02", "01 80 00 00 01 01 80 00 00 02"},
      {false, false, 10, "01 80 00 00 01 01 80 00 00 02 00 00 00 00",
       "01 80 00 00 01 01 80 00 00 02 FF FF FF FF"},
      {false, false, 12, "01 80 00 00 01 01 80 00 00 02 80 00 00 00",
       "01 80 00 00 01 01 80 00 00 02 80 00 FF FF"},
  };
  for (const Case& c : cases) {
    const TKeyDescription k = Describe(
        table, {.Fields = {1, 2}, .Descending = {false, c.descendingB}, .Unique = c.unique});
    // Both bounds start from one full key, so the bytes from p on hold real values that the
    // padding has to overwrite.
    TBytes low = Key(k, TRecord(table, 9).Int(1, 1).Int(2, 2)), high = low;
    k.FillKeyLow(low.data(), c.p);
    k.FillKeyHigh(high.data(), c.p);
    EXPECT_EQ(Hex(low), c.low) << c.p << " " << c.descendingB << " " << c.unique;
    EXPECT_EQ(Hex(high), c.high) << c.p << " " << c.descendingB << " " << c.unique;
  }
}

// A narrow string is padded with characters of the locale's order because 00 and FF need not sort
// first and last there.
TEST_F(KeyDescription, StringFieldsArePaddedWithTheLocaleOrderEnds) {
  const TTestTable table({Field("Name", FLD_STRING, 3)});
  for (uint32_t locale : {0u, 0x0409u}) {
    const TOrderTable& order = GetLocaleOrder(*engine_, locale);
    for (bool descending : {false, true}) {
      const TKeyDescription k =
          Describe(table, {.Fields = {1}, .Descending = {descending}, .Unique = true}, locale);
      EXPECT_EQ(k.LowestChar(), order.front());
      EXPECT_EQ(k.HighestChar(), order.back());
      TBytes low = Key(k, TRecord(table, 1).Str(1, "ab")), high = low;
      // p = 2 keeps the flag and 'a'. The 'b' and the two bytes after it are replaced, up to the
      // end of the 4-byte value.
      k.FillKeyLow(low.data(), 2);
      k.FillKeyHigh(high.data(), 2);
      // A descending field takes the opposite end, because its comparison result is negated
      // afterwards.
      const unsigned char first = descending ? order.back() : order.front();
      const unsigned char last = descending ? order.front() : order.back();
      EXPECT_EQ(low, (TBytes{1, 'a', first, first, first})) << locale << descending;
      EXPECT_EQ(high, (TBytes{1, 'a', last, last, last})) << locale << descending;
    }
  }
}

// The bounds of a prefix search must enclose each key with the prefix and leave out its
// neighbours. The index folds case, so "sm", "SMITH" and "smythe" share one prefix.
TEST_F(KeyDescription, PaddedPartialKeysBoundEveryKeyWithTheirPrefix) {
  const TTestTable table({Field("Name", FLD_STRING, 8), Field("Qty", FLD_INTEGER)});
  const char* inside[] = {"Sm", "Sma", "Smith", "SMITH", "Smz", "Sm\xE9", "smythe"};
  const char* below[] = {"Sl", "Sk", "A", "S"};
  const char* above[] = {"Sn", "T", "z"};
  for (uint32_t locale : {0u, 0x0409u}) {
    const TKeyDescription k = Describe(table, {.Fields = {1, 2}, .CaseInsensitive = true}, locale);
    // The flag and two characters: p = 3. The rest of Name, the whole of Qty and the record ID are
    // padding.
    const int32_t p = k.PartialKeyLength(0, 2);
    TBytes low = Key(k, TRecord(table, 1).Str(1, "sm").Int(2, 0)), high = low;
    k.FillKeyLow(low.data(), p);
    k.FillKeyHigh(high.data(), p);
    for (const char* s : inside) {
      // The extreme Qty values check that the padding reaches past the string into the next field.
      for (int32_t qty : {INT32_MIN, 0, INT32_MAX}) {
        const TBytes key = Key(k, TRecord(table, 7).Str(1, s).Int(2, qty));
        EXPECT_LE(Compare(k, low, key), 0) << locale << " " << s;
        EXPECT_GE(Compare(k, high, key), 0) << locale << " " << s;
        // Over the first p bytes alone the bound and the key must be equal, which is how a partial
        // search recognises a match.
        EXPECT_EQ(Compare(k, low, key, p), 0) << locale << " " << s;
      }
    }
    // These include "S", which is shorter than the prefix and must still sort below the low bound.
    for (const char* s : below)
      EXPECT_EQ(Compare(k, Key(k, TRecord(table, 7).Str(1, s).Int(2, 0)), low), -1)
          << locale << " " << s;
    for (const char* s : above)
      EXPECT_EQ(Compare(k, Key(k, TRecord(table, 7).Str(1, s).Int(2, 0)), high), 1)
          << locale << " " << s;
  }
}

// Padding starts at byte 5, right after the only field. INT32_MIN is encoded as four 00 bytes and
// INT32_MAX as four FF bytes, so the two bounds equal the keys of those IDs and the range has to
// include its ends.
TEST_F(KeyDescription, RangeOverAllFieldsOfANonUniqueIndexCoversEveryRecordId) {
  const TTestTable table({Field("Qty", FLD_INTEGER)});
  const TKeyDescription k = Describe(table, {.Fields = {1}});
  TBytes start = Key(k, TRecord(table, 500).Int(1, 5)), end = start;
  k.FillKeyLow(start.data(), k.FieldsLength(1));
  k.FillKeyHigh(end.data(), k.FieldsLength(1));
  for (int32_t id : {INT32_MIN, -1, 0, 1, 500, INT32_MAX}) {
    for (int32_t qty : {4, 5, 6}) {
      const TBytes key = Key(k, TRecord(table, id).Int(1, qty));
      const bool within = Compare(k, start, key) <= 0 && Compare(k, key, end) <= 0;
      EXPECT_EQ(within, qty == 5) << id << " " << qty;
    }
  }
}

// Assembles a full-text key by hand, as BuildKey refuses that index. The word must already be
// upper-case and at most 61 bytes long, since the copy is not limited; shorter words are followed
// by zeros.
TBytes TextKey(uint16_t field, const std::string& word, int32_t recordId) {
  TBytes key(TEXT_INDEX_KEY_SIZE, 0);
  key[0] = 1;
  EncodeWordKey(field, &key[1]);
  std::memcpy(&key[3], word.data(), word.size());
  EncodeInt32Key(recordId, &key[64]);
  return key;
}

// Memo is a BLOB, which an ordinary index refuses; loading it here shows that full-text fields are
// only listed and not resolved.
TEST_F(KeyDescription, FullTextKeysCompareFieldThenWordByLocaleThenRecordId) {
  const TTestTable table({Field("Notes", FLD_STRING, 40), Field("Memo", FLD_BLOB, 0, FLDSUB_MEMO)});
  TIndexDefinition d = EmptyTextIndexDefinition();
  d.FieldCount = 2;
  d.FieldNumbers[0] = 1;
  d.FieldNumbers[1] = 2;
  TKeyDescription k;
  k.Load(TEXT_INDEX_SLOT, d, table.Lookup(), 0x0409, GetLocaleOrder(*engine_, 0x0409),
         table.RecordSize, {.Table = "test"});
  ASSERT_TRUE(k.FullText());
  EXPECT_EQ(k.GetKeySize(), 68);
  EXPECT_EQ(k.FieldCount(), 2);
  EXPECT_EQ(k.Field(1).FieldNo, 2);

  struct Case {
    TBytes a, b;
    int expected;
  };
  // In the first two cases the record IDs point the other way, so an earlier part of the key has
  // to decide. In the third the locale ignores the accent and ID 9 against 1 settles it.
  const Case cases[] = {
      {TextKey(1, "ZEBRA", 9), TextKey(2, "APPLE", 1), -1},
      {TextKey(1, "APPLE", 9), TextKey(1, "ZEBRA", 1), -1},
      {TextKey(1, "CAF\xC9", 9), TextKey(1, "CAFE", 1), 1},  // equal words: record ID decides
      {TextKey(1, "CAFE", 1), TextKey(1, "CAFE", 1), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(k, c.a, c.b), c.expected);
    EXPECT_EQ(Compare(k, c.a, c.b, 3), c.expected);  // the length is not used
  }

  TBytes low = TextKey(1, "CA", 0), high = low;
  k.FillKeyLow(low.data(), 1 + 2);  // a partial word of two characters
  k.FillKeyHigh(high.data(), 1 + 2);
  const TOrderTable& order = GetLocaleOrder(*engine_, 0x0409);
  // The flag, field number 1 and "CA" fill bytes 0 to 4, so byte 5 is the first one padded.
  EXPECT_EQ(Hex(low.data(), 6), "01 00 01 43 41 " + Hex(&order.front(), 1));
  EXPECT_EQ(Hex(high.data(), 6), "01 00 01 43 41 " + Hex(&order.back(), 1));
  EXPECT_EQ(Hex(low.data() + 64, 4), "00 00 00 00");
  EXPECT_EQ(Hex(high.data() + 64, 4), "FF FF FF FF");
  EXPECT_LE(Compare(k, low, TextKey(1, "CAT", 5)), 0);
  EXPECT_GE(Compare(k, high, TextKey(1, "CAT", 5)), 0);
  // A whole word (p = 64) keeps its word; only the record ID is padded.
  TBytes whole = TextKey(1, "CAT", 5);
  k.FillKeyHigh(whole.data(), 64);
  EXPECT_EQ(whole, (TextKey(1, "CAT", INT32_MAX)));
}

// The key order as a field-by-field walk over the description: each field's flag and value
// bytewise, or a locale-compared text's flag bytewise and its value through the locale; a
// descending field's result negated; then the record-ID suffix bytewise. The description lays
// its comparison out once per index; whatever the layout, the answer must be this one.
int Sign(int v) { return (v > 0) - (v < 0); }
// A count of 0 or less means nothing is left to compare. FieldByFieldOrder gets there when n cuts
// the last field it looked at.
int RawOrder(const uint8_t* a, const uint8_t* b, int32_t count) {
  return count > 0 ? Sign(std::memcmp(a, b, size_t(count))) : 0;
}
// Deliberately plain: it reads the fields through the public accessors and never sees the runs, so
// a mistake in merging or cutting runs cannot be repeated here.
int FieldByFieldOrder(const TKeyDescription& k, const uint8_t* a, const uint8_t* b, int32_t n) {
  n = std::min(n, k.GetKeySize());
  int32_t position = 0;
  for (int32_t i = 0; i < k.FieldCount() && position < n; ++i) {
    const TKeyField& field = k.Field(i);
    int result;
    if (field.Collated) {
      result = RawOrder(a + position, b + position, 1);
      // With n right after the flag this is 0 and the locale call is skipped, since a length of 0
      // would make LocaleCompareStr take the whole strings.
      const int32_t count = std::min(field.Width, n - position - 1);
      if (result == 0 && count > 0)
        result = Sign(LocaleCompareStr(
            k.LocaleId(), reinterpret_cast<const char*>(a + position + 1),
            reinterpret_cast<const char*>(b + position + 1), false, size_t(count)));
    } else {
      result = RawOrder(a + position, b + position, std::min(field.Width + 1, n - position));
    }
    if (result != 0) return field.Descending ? -result : result;
    position += field.Width + 1;
  }
  // Reached when the fields agree. If n lies in the suffix this compares the part of the record ID
  // that is included; if n ended inside a field the count is negative and the answer 0.
  return RawOrder(a + position, b + position, n - position);
}

TEST_F(KeyDescription, LaidOutComparisonAgreesWithTheFieldByFieldOrderForEveryKeyKind) {
  // 1 Int, 2 Float, 3 short string, 4 long string, 5 wide string, 6 Date, 7 Boolean,
  // 8 SmallInt, 9 LargeInt, 10 BCD.
  const TTestTable table({Field("I", FLD_INTEGER), Field("F", FLD_FLOAT),
                          Field("S", FLD_STRING, 6), Field("L", FLD_STRING, 60),
                          Field("W", FLD_STRING, 5, FLDSUB_WIDE), Field("D", FLD_DATE),
                          Field("B", FLD_BOOLEAN), Field("M", FLD_SMALLINT),
                          Field("G", FLD_LARGEINT), Field("C", FLD_BCD)});
  struct Layout {
    const char* name;
    TIndexShape shape;
    uint32_t locale;
    int32_t slot = 1;
  };
  // Chosen so that runs merge in different ways: one run for the whole key, descending neighbours,
  // runs broken by a change of direction, and runs broken by a locale-compared text.
  const Layout layouts[] = {
      {"integer", {.Fields = {1}}, 0},
      {"integer unique", {.Fields = {1}, .Unique = true}, 0},
      {"integer descending", {.Fields = {1}, .Descending = {true}}, 0},
      {"record ID primary", {.Fields = {INDEX_FIELD_RECORDID}, .Unique = true}, 0, 0},
      {"record hash", {.Fields = {INDEX_FIELD_RECORDHASH}, .Unique = true}, 0},
      {"text bytes", {.Fields = {3, 1}}, 0},
      {"text by locale", {.Fields = {3, 1}}, 0x0409},
      {"text by locale descending", {.Fields = {3, 1}, .Descending = {true}}, 0x0409},
      {"case-insensitive by locale", {.Fields = {4}, .CaseInsensitive = true}, 0x0409},
      {"case-insensitive bytes", {.Fields = {4}, .Unique = true, .CaseInsensitive = true}, 0},
      {"long text bytes", {.Fields = {4, 2}}, 0},
      {"long text by locale descending", {.Fields = {4}, .Descending = {true}}, 0x0409},
      {"wide text", {.Fields = {5, 6}}, 0x0409},
      {"descending neighbours", {.Fields = {1, 2, 3}, .Descending = {true, true}}, 0},
      {"mixed directions", {.Fields = {6, 3, 8, 9}, .Descending = {false, true, false, true}},
       0x0409},
      {"compound of every kind",
       {.Fields = {7, 8, 1, 9, 2, 10, 6, 3, 5, 4}, .Descending = {false, true, false, false, true}},
       0x0409},
      {"two texts by locale", {.Fields = {3, 4}, .Descending = {false, true}, .Unique = true},
       0x0409},
  };
  // Values from small pools, so that equal fields and equal prefixes are frequent.
  const char* texts[] = {"", "a", "A", "ab", "aB", "b", "\xE9", "e", "E", "zz", "caf\xE9", "cafe"};
  // Pushes the first difference past 52 equal bytes, so spans longer than 32 take the memcmp
  // branch of CompareKeyBytes. The longest text adds 4 characters, which still fits the field's
  // 60.
  const std::string longPrefix(52, 'q');
  std::mt19937 random(5905);
  auto fill = [&](TRecord& r) {
    auto maybeNull = [&](int n) {
      if (random() % 7 == 0) r.Null(n);
    };
    r.Int(1, int32_t(random() % 5) - 2);
    r.Float(2, double(int32_t(random() % 5) - 2) / 2);
    r.Str(3, texts[random() % std::size(texts)]);
    r.Str(4, longPrefix + texts[random() % std::size(texts)]);
    // Each literal is two characters and a terminator, three 16-bit units, hence the 6 bytes
    // copied.
    const char16_t wide[2][3] = {u"ab", u"aC"};
    r.Raw(5, wide[random() % 2], 6);
    r.Int(6, int32_t(random() % 3) + 730000);
    const uint16_t truth = uint16_t(random() % 2);
    r.Raw(7, &truth, 2);
    const int16_t small = int16_t(int32_t(random() % 3) - 1);
    r.Raw(8, &small, 2);
    const int64_t large = int64_t(random() % 3) - 1;
    r.Raw(9, &large, 8);
    uint8_t bcd[34] = {};
    bcd[0] = uint8_t(random() % 3);
    r.Raw(10, bcd, sizeof bcd);
    // Nulls come last because the setters turn the flag back on. The value bytes remain, so two
    // null fields may still differ in their values, and the full comparison must take that into
    // account.
    for (int n = 1; n <= 10; ++n) maybeNull(n);
    const uint8_t hash[16] = {uint8_t(random() % 2), 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, uint8_t(random() % 3)};
    r.Hash(hash);
  };
  for (const Layout& layout : layouts) {
    const TKeyDescription k = Describe(table, layout.shape, layout.locale, layout.slot);
    std::vector<TBytes> keys;
    for (int i = 0; i < 60; ++i) {
      TRecord r(table, int32_t(random() % 4) - 1);
      fill(r);
      keys.push_back(Key(k, r));
      // Arbitrary bytes too: one byte of a built key changed.
      TBytes changed = keys.back();
      // Flips one bit, so a flag may become a value other than 0 and 1, or a text may hold bytes
      // that no record here would give.
      changed[random() % changed.size()] ^= uint8_t(1u << (random() % 8));
      keys.push_back(changed);
    }
    const int32_t size = k.GetKeySize();
    for (size_t i = 0; i < keys.size(); ++i) {
      // Steps of 1 to 3 leave out some pairs to save time; over many rows the choice varies.
      for (size_t j = 0; j < keys.size(); j += 1 + random() % 3) {
        const uint8_t* a = keys[i].data();
        const uint8_t* b = keys[j].data();
        // The whole key, more than the key (cut to its size), the key without its last 4 bytes,
        // one byte short, the first flag alone, nothing, and a random cut that may fall inside a
        // field.
        for (int32_t n : {size, size + 3, size - 4, size - 1, 1, 0,
                          int32_t(random() % uint32_t(size + 1))}) {
          const int expected = FieldByFieldOrder(k, a, b, n);
          ASSERT_EQ(k.CompareKeys(a, b, n), expected)
              << layout.name << " n=" << n << "\n" << Hex(keys[i]) << "\n" << Hex(keys[j]);
          // Swapping the arguments must negate the answer, otherwise a descent could take
          // different ways for the same two keys.
          ASSERT_EQ(k.CompareKeys(b, a, n), -expected) << layout.name << " n=" << n;
        }
      }
    }
  }
}

TEST_F(KeyDescription, KeyBytesCompareAsMemcmpAtEveryLengthAndDifferingByte) {
  std::mt19937 random(77);
  TBytes a(80), b(80);
  // Lengths up to 72 take in both branches, words and memcmp. A length of 15 goes through one
  // 8-byte word, one 4-byte word and three single bytes.
  for (int32_t count = 0; count <= 72; ++count) {
    // The last round, with `at` equal to `count`, changes nothing and tests equal bytes.
    for (int32_t at = 0; at <= count; ++at) {
      for (uint8_t& byte : a) byte = uint8_t(random());
      b = a;
      // Adds 1 to 255 modulo 256, so the byte always differs from the original.
      if (at < count) b[size_t(at)] = uint8_t(a[size_t(at)] + 1 + random() % 255);
      // Flips the top bit of the last byte, which often points the other way; it would win if
      // words were compared in the machine's byte order.
      if (at + 1 < count) b[size_t(count - 1)] ^= 0x80;  // a later difference must not decide
      ASSERT_EQ(TKeyDescription::CompareKeyBytes(a.data(), b.data(), count),
                RawOrder(a.data(), b.data(), count))
          << count << " " << at;
    }
  }
}

// With no index a position is a 4-byte record number, so the key size is 4 and not 0, while
// BuildKey has no key to build and must throw.
TEST_F(KeyDescription, ClearedDescriptionIsPhysicalOrderWithKeySizeFour) {
  const TTestTable table({Field("Qty", FLD_INTEGER)});
  TKeyDescription k = Describe(table, {.Fields = {1}});
  k.Clear();
  EXPECT_EQ(k.IndexNo(), NO_INDEX_SLOT);
  EXPECT_FALSE(k.HasIndex());
  EXPECT_EQ(k.GetKeySize(), 4);
  EXPECT_EQ(k.FieldCount(), 0);
  TRecord r(table, 1);
  uint8_t key[4];
  EXPECT_THROW(k.BuildKey(r.Data(), key), std::logic_error);
  // Loading any slot outside 0..31 is physical order too.
  k.Load(128, Definition(table, {.Fields = {1}}), table.Lookup(), 0, GetLocaleOrder(*engine_, 0),
         table.RecordSize, {});
  // For such a slot Load returns before it reads the definition, so a valid one makes no
  // difference.
  EXPECT_EQ(k.IndexNo(), NO_INDEX_SLOT);
}

// Each case spoils one thing in a definition that is otherwise valid, so the refusal can be put
// down to that one check.
TEST_F(KeyDescription, DefinitionThatDoesNotFitTheTableIsRefusedAsCorrupt) {
  const TTestTable table({Field("Qty", FLD_INTEGER), Field("Memo", FLD_BLOB, 0, FLDSUB_MEMO)});
  // A non-unique integer key: 1 + 4 bytes and the 4-byte record ID, 9 in all. The first case
  // stores 5, the size without the suffix.
  const TIndexDefinition good = Definition(table, {.Fields = {1}});
  struct Case {
    const char* name;
    std::function<void(TIndexDefinition&)> damage;
    int32_t recordSize;
  };
  // A count of 2 makes Load reach a field number of 0, and 129 is one more than the field array
  // holds. In the last case the definition is intact, but a record of 28 bytes is too short for
  // the integer.
  const Case cases[] = {
      {"stored key size differs", [](TIndexDefinition& d) { d.KeySize = 5; }, table.RecordSize},
      {"BLOB key field", [](TIndexDefinition& d) { d.FieldNumbers[0] = 2; d.KeySize = 13; },
       table.RecordSize},
      {"unknown field", [](TIndexDefinition& d) { d.FieldNumbers[0] = 3; }, table.RecordSize},
      {"no fields", [](TIndexDefinition& d) { d.FieldCount = 0; }, table.RecordSize},
      {"zero field number", [](TIndexDefinition& d) { d.FieldCount = 2; }, table.RecordSize},
      {"too many fields", [](TIndexDefinition& d) { d.FieldCount = 129; }, table.RecordSize},
      {"field beyond the record", [](TIndexDefinition&) {}, 28},
  };
  for (const Case& c : cases) {
    TIndexDefinition d = good;
    c.damage(d);
    TKeyDescription k;
    const uint16_t code = RaisedCode([&] {
      k.Load(1, d, table.Lookup(), 0, GetLocaleOrder(*engine_, 0), c.recordSize,
             {.Table = "test"});
    });
    EXPECT_EQ(code, TABRA_HEADERCORRUPT) << c.name;
    // Load fills a local description and assigns it after the last check, so a refusal must leave
    // no half-loaded index here.
    EXPECT_FALSE(k.HasIndex()) << c.name;
  }
}

TEST_F(KeyDescription, KeySizeOfANewIndexIsCheckedAgainstTheLimits) {
  // 7 x VARCHAR(512) (514 bytes each with the flag) + VARCHAR(506) (508) = 4106 bytes.
  std::vector<TFieldDefinition> fields;
  // Each of these has a key width of 513, one more than its 512 characters, and a flag. Seven take
  // 3598 bytes, and the 508 of the next field bring the sum to the limit of 4106.
  for (int i = 0; i < 7; ++i) fields.push_back(Field("S", FLD_STRING, 512));
  fields.push_back(Field("T", FLD_STRING, 506));
  fields.push_back(Field("Amount", FLD_BCD, 0));
  fields.push_back(Field("Flag", FLD_BOOLEAN));
  const TTestTable table(fields);
  struct Case {
    const char* name;
    std::vector<uint16_t> numbers;
    bool primary;
    bool unique;
    int32_t pageSize;
    int32_t keySize;  // 0: refused with `error`
    uint16_t error;
  };
  // On a page of 16384 bytes a third is 5457, so the limit of 4106 decides, and the 4-byte suffix
  // alone is enough to pass it. Two long strings take 1028 bytes: a page of 3097 just allows that,
  // one byte less does not. The primary case is marked non-unique and still gets no suffix.
  const Case cases[] = {
      {"BCD keys as 8 bytes", {9, 10}, false, true, 4096, 9 + 3, 0},
      {"non-unique adds the record ID", {9, 10}, false, false, 4096, 12 + 4, 0},
      {"primary is unique", {9}, true, false, 4096, 9, 0},
      {"pseudo fields", {65535, 65534}, false, true, 4096, 22, 0},
      {"largest key", {1, 2, 3, 4, 5, 6, 7, 8}, false, true, 16384, 4106, 0},
      {"largest key with a suffix", {1, 2, 3, 4, 5, 6, 7, 8}, false, false, 16384, 0,
       TABRA_INVALIDKEY},
      {"third of the page", {1, 2}, false, true, 3 * 1028 + 13, 1028, 0},
      {"above a third of the page", {1, 2}, false, true, 3 * 1028 + 12, 0, TABRA_INVALIDKEY},
      {"no fields", {}, false, true, 4096, 0, TABRA_INVALIDKEY},
      {"no fields, primary", {}, true, true, 4096, 0, TABRA_INVALIDKEY},
      {"unknown field", {9, 77}, false, true, 4096, 0, TABRA_SEARCHCOLREQD},
  };
  for (const Case& c : cases) {
    TIndexDefinition d = EmptyIndexDefinition();
    d.Name.Set("ByName");
    d.Unique = c.unique ? 1 : 0;
    // A wrong count to begin with, so a success shows that the function sets the field and does
    // not rely on what it finds there.
    d.FieldCount = 99;
    for (size_t i = 0; i < c.numbers.size(); ++i) d.FieldNumbers[i] = c.numbers[i];
    std::string message;
    uint16_t code = 0;
    // Caught here and not through RaisedCode because the text is checked as well as the code. If
    // nothing is raised the code stays 0, which is what the accepted cases expect.
    try {
      AssignIndexKeySize(d, c.primary, table.Lookup(), c.pageSize, {.Table = "customer"});
    } catch (const ETabraEngineError& e) {
      code = e.ErrorCode();
      message = e.ErrorText();
    }
    EXPECT_EQ(code, c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(int32_t(d.KeySize), c.keySize) << c.name;
      EXPECT_EQ(int32_t(d.FieldCount), int32_t(c.numbers.size())) << c.name;
    }
    // The primary index must be reported as "Primary" even though this definition has a name of
    // its own.
    if (c.error == TABRA_INVALIDKEY) {
      EXPECT_EQ(message, std::string("Invalid key size specified in the index '") +
                             (c.primary ? "Primary" : "ByName") + "' for the table 'customer'")
          << c.name;
    }
  }
}

}  // namespace
}  // namespace tb
