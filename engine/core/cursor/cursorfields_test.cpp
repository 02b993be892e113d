// Computed columns of a cursor: a query result's definitions add columns after the table's whose
// values are computed from the record's table fields every time a record is read or a table
// field of it is written.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/expr/expparser.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/exptoken.h"
#include "engine/expr/expverify.h"

namespace tb {
namespace {

using namespace cursortest;

// The two columns follow the table's three fields. Their numbers equal their positions, so a
// lookup finds them in either field mode.
constexpr int32_t FIELD_DOUBLE = 4;  // Grp * 2
constexpr int32_t FIELD_SHOUT = 5;   // UPPER(Name)

// Resolves column names against the cursor's table fields, as the query code binds them.
class TTableColumns : public TColumnResolver {
public:
  // Looks names up in the table and not among the cursor's definitions, so an expression here
  // cannot refer to another computed column.
  explicit TTableColumns(TDataCursor& cursor) : cursor_(cursor) {}
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    const TFieldDefinition* def = cursor_.FindTableFieldDef(column.ColumnName);
    if (def == nullptr) return false;
    result.FieldNo = def->FieldNo;
    result.DataType = def->DataType;
    result.SubType = def->SubType;
    result.ValueSize = def->PhysicalSize;
    result.Source = &cursor_;
    return true;
  }

private:
  TDataCursor& cursor_;
};

// Builds a cursor that looks like a query result. The fixture owns the expression trees, because
// the cursor holds nothing but their addresses.
class ComputedColumnsTest : public TCursorTest {
protected:
  // The cursor's definitions become the table's three plus the two computed columns.
  TDataCursor& OpenResult() {
    TDataCursor& cursor = Open();
    std::vector<TFieldDefinition> defs;
    // The definitions are copied by value, since SetFieldDescriptors is about to replace the ones
    // these pointers lead to.
    for (int32_t i = 1; i <= cursor.GetFieldCount(); ++i) defs.push_back(*cursor.GetFieldDefByPosition(i));
    // The order of these two calls fixes the references: on a newly opened cursor "Double" gets 1
    // and "Shout" gets 2.
    defs.push_back(Computed(cursor, FIELD_DOUBLE, "Double", "Grp * 2", FLD_INTEGER, 0));
    defs.push_back(Computed(cursor, FIELD_SHOUT, "Shout", "UPPER(Name)", FLD_STRING, 20));
    cursor.SetFieldDescriptors(int32_t(defs.size()), defs.data());
    return cursor;
  }

  // Suits 4-byte integer fields, as GetField copies the field's full size into `value`. The caller
  // has to check isNull, because a null field's bytes are returned as well.
  static int32_t IntOf(const TDataCursor& cursor, int32_t field, const uint8_t* record,
                       bool& isNull) {
    int32_t value = 0;
    cursor.GetField(field, record, isNull, &value);
    return value;
  }
  static std::string TextOf(const TDataCursor& cursor, int32_t field, const uint8_t* record) {
    // One byte more than the field, set to zero, so the text ends even if the stored bytes hold no
    // zero.
    std::vector<char> text(size_t(cursor.GetFieldDef(field)->PhysicalSize) + 1, '\0');
    bool isNull = true;
    cursor.GetField(field, record, isNull, text.data());
    return isNull ? "<null>" : std::string(text.data());
  }

private:
  // Parses the expression, binds its columns and registers it with the cursor, in that order. The
  // returned definition carries the reference under which CalculateFields finds the tree.
  TFieldDefinition Computed(TDataCursor& cursor, int16_t number, const char* name,
                            const char* text, uint8_t type, uint16_t size) {
    TExpressionParser parser(nullptr);
    parser.SetText(text);
    parser.NextToken();
    // The tree goes into trees_ before its address is handed out. When the vector grows it moves
    // the owning pointers and the trees stay where they are, so the first address remains valid.
    trees_.push_back(parser.ParseExpression(0));
    TTableColumns resolver(cursor);
    TExpressionVerifier verifier(nullptr);
    verifier.SetColumnResolver(&resolver);
    // Binds the column names through the resolver, so it has to run before the tree is evaluated
    // for a record.
    verifier.Verify(*trees_.back(), false, true);
    TFieldDefinition def = coretest::Field(number, name, type, size);
    // CalculateFields skips a definition unless it is marked Calculated and also has a nonzero
    // Expression.
    def.Calculated = 1;
    def.Expression = cursor.AddComputedExpression(*trees_.back());
    return def;
  }

  std::vector<TExpTreePtr> trees_;  // freed after TearDown has closed the cursors
};

// Covers the read path: each record fetched must arrive with both columns filled from its own Grp
// and Name.
TEST_F(ComputedColumnsTest, ReadingARecordComputesEveryColumnFromItsTableFields) {
  Add(1, 10, "alpha");
  Add(2, 20, "");
  Add(3, 30, "gamma");
  TDataCursor& cursor = OpenResult();
  EXPECT_TRUE(cursor.HasComputedFields);
  // Sized after OpenResult, since the added columns make the record longer than the table's.
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  std::vector<std::string> seen;
  // The buffer is reused for each record, so a column that was not computed again would show the
  // previous record's value.
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    bool isNull = true;
    const int32_t doubled = IntOf(cursor, FIELD_DOUBLE, buffer.data(), isNull);
    EXPECT_FALSE(isNull);
    seen.push_back(std::to_string(doubled) + " " + TextOf(cursor, FIELD_SHOUT, buffer.data()));
  }
  // A null operand (the empty name is stored as null) gives a null computed column.
  EXPECT_EQ(seen, (std::vector<std::string>{"20 ALPHA", "40 <null>", "60 GAMMA"}));
}

// Covers the write path through both setters, then the two ways in which a write to a computed
// column is refused.
TEST_F(ComputedColumnsTest, WritingATableFieldRecomputesButAComputedColumnIsNotWritable) {
  Add(1, 10, "alpha");
  TDataCursor& cursor = OpenResult();
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  const int32_t grp = 21;
  // Grp becomes 21, so "Double" must change from 20 to 21 * 2 = 42 without another read of the
  // record.
  cursor.SetTableField(FIELD_GRP, record.data(), false, &grp);
  bool isNull = true;
  EXPECT_EQ(IntOf(cursor, FIELD_DOUBLE, record.data(), isNull), 42);
  cursor.SetField(FIELD_NAME, record.data(), false, false, "beta");
  EXPECT_EQ(TextOf(cursor, FIELD_SHOUT, record.data()), "BETA");

  const int32_t forced = 7;
  // With allowComputed false the write is ignored without an error, so the column must still hold
  // 42 and not 7.
  cursor.SetField(FIELD_DOUBLE, record.data(), false, false, &forced);
  EXPECT_EQ(IntOf(cursor, FIELD_DOUBLE, record.data(), isNull), 42);
  // The table has no such field.
  EXPECT_EQ(coretest::RaisedCode(
                [&] { cursor.SetTableField(FIELD_DOUBLE, record.data(), false, &forced); }),
            9985);
  // The lookup raises before anything is written, so the record is unchanged after the error as
  // well.
  EXPECT_EQ(IntOf(cursor, FIELD_DOUBLE, record.data(), isNull), 42);
}

// A planned copy into a table field computes the columns again, as the write does.
TEST_F(ComputedColumnsTest, APlannedCopyIntoATableFieldRecomputes) {
  Add(1, 10, "alpha");
  TDataCursor& cursor = OpenResult();
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  // A second image of the same record takes the new values. `record` itself still holds 10 and
  // "alpha" until the planned copies below.
  std::vector<uint8_t> source = record;
  const int32_t grp = 21;
  cursor.SetTableField(FIELD_GRP, source.data(), false, &grp);
  cursor.SetField(FIELD_NAME, source.data(), false, false, "beta");
  for (const int32_t field : {FIELD_GRP, FIELD_NAME}) {
    const TFieldDefinition& def = *cursor.GetFieldDef(field);
    // The same definition serves as source and target, as both images have one layout. An integer
    // and a text without case conversion qualify for a direct copy, which the check on Kind
    // confirms.
    const TFieldCopy copy = TDataCursor::PlanFieldCopy(def, def);
    EXPECT_NE(copy.Kind, TFieldCopy::General);
    cursor.CopyField(copy, record.data(), source.data());
  }
  bool isNull = true;
  // Just the table fields were copied, so 42 and "BETA" can come from nowhere but a calculation
  // made by CopyField. Without one, the record would still show 20 and "ALPHA".
  EXPECT_EQ(IntOf(cursor, FIELD_DOUBLE, record.data(), isNull), 42);
  EXPECT_EQ(TextOf(cursor, FIELD_SHOUT, record.data()), "BETA");
}

// Grp is ten times the Id, so the filter lets Ids 4 to 6 through. Their doubled values are 80, 100
// and 120, and a value left from a rejected record would stand out.
TEST_F(ComputedColumnsTest, FilteredRecordsCarryTheirOwnComputedValues) {
  for (int32_t id = 1; id <= 6; ++id) Add(id, id * 10, NameOf(id));
  TDataCursor& cursor = OpenResult();
  TFilter* filter = cursor.AddFilter("Grp >= 40", {}, {}, nullptr);
  cursor.ActivateFilter(filter);
  cursor.SetToBegin();
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  std::vector<std::string> seen;
  while (cursor.GetNextRecord(buffer.data()) == 0) {
    bool isNull = true;
    seen.push_back(std::to_string(IntOf(cursor, FIELD_DOUBLE, buffer.data(), isNull)) + " " +
                   TextOf(cursor, FIELD_SHOUT, buffer.data()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"80 N0004", "100 N0005", "120 N0006"}));
}

// Nothing was registered with this cursor, so its expression list is empty and reference 99 is
// beyond the end.
TEST_F(ComputedColumnsTest, AnUnknownExpressionReferenceRaises9985NamingTheColumn) {
  Add(1, 10, "alpha");
  TDataCursor& cursor = Open();
  std::vector<TFieldDefinition> defs;
  for (int32_t i = 1; i <= cursor.GetFieldCount(); ++i) defs.push_back(*cursor.GetFieldDefByPosition(i));
  TFieldDefinition lost = coretest::Field(FIELD_DOUBLE, "Lost", FLD_INTEGER);
  lost.Calculated = 1;
  lost.Expression = 99u;
  defs.push_back(lost);
  // Setting the definitions has to succeed. The bad reference is found when the first record is
  // read and its columns are calculated, which is why the read alone is wrapped below.
  cursor.SetFieldDescriptors(int32_t(defs.size()), defs.data());
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  EXPECT_EQ(coretest::RaisedCode([&] { cursor.GetNextRecord(buffer.data()); }), 9985);
}

// --- Table field definitions ----------------------------------------------------------------------

using TableFieldDefTest = TCursorTest;

// Changes three descriptive parts and one that affects the layout, then checks the result through
// the cursor's table and through a second session.
TEST_F(TableFieldDefTest, UpdateRewritesOnlyTheDescriptivePartsAndAnotherSessionReadsThem) {
  Add(1, 10, "alpha");
  TDataCursor& cursor = Open();
  // Starts from a copy of the stored definition, so the parts not set below go back as they were.
  TFieldDefinition changed = *cursor.GetTableFieldDefByPosition(FIELD_GRP);
  changed.Name.Set("Team");
  changed.Description.Set("Team of the item");
  changed.DefaultValue.Set("7");
  changed.PhysicalSize = 99;  // not descriptive: the record layout stays
  cursor.UpdateTableFieldDef(FIELD_GRP, changed);
  // The table answers to the new name at once, and a lookup in lower case finds it.
  EXPECT_EQ(cursor.GetTableFieldPosition("team"), FIELD_GRP);

  // Another session has its own table object, read from the file.
  coretest::TDbUser other(dir_.Path());
  TDataFile& file = other.Table("items").DataFile();
  const TFieldDefinition& stored = *file.GetFieldByPosition(FIELD_GRP);
  EXPECT_EQ(stored.Name.Get(), "Team");
  EXPECT_EQ(stored.Description.Get(), "Team of the item");
  EXPECT_EQ(stored.DefaultValue.Get(), "7");
  // The 99 passed in was ignored. Taking it over would make the definition disagree with the
  // records already stored.
  EXPECT_EQ(stored.PhysicalSize, 4);
  EXPECT_EQ(file.FindFieldByName("Grp"), nullptr);

  // The cursor's own copies keep their name; the record still reads.
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  // Reading the old value 10 shows that the update left the layout of the stored records alone.
  ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(ReadItem(cursor, buffer.data()).Grp, 10);

  // The table has positions 1 to 3, so these are the nearest invalid ones on either side.
  for (const int32_t position : {0, 4})
    EXPECT_EQ(coretest::RaisedCode([&] { cursor.UpdateTableFieldDef(position, changed); }),
              9985);
}

// --- Copying a stored value ---------------------------------------------------------------------

struct TCopyCase {
  const char* Name;
  TFieldDefinition Source, Target;
  std::vector<uint8_t> Stored;  // the source field's bytes: flag and value (a pseudo field: value)
};

TFieldDefinition AsComputed(TFieldDefinition def) {
  def.Calculated = 1;
  return def;
}

// Works on its own copy, so the definitions in the case table keep their offsets.
TFieldDefinition At(TFieldDefinition def, uint16_t offset) {
  def.Offset = offset;
  return def;
}

// The text's length is passed explicitly because several cases contain zeros in the middle, where
// a string function would stop.
std::vector<uint8_t> Bytes(std::initializer_list<int> flagAndValue, const char* text = nullptr,
                           size_t textBytes = 0) {
  std::vector<uint8_t> bytes;
  for (int b : flagAndValue) bytes.push_back(uint8_t(b));
  if (text != nullptr) bytes.insert(bytes.end(), text, text + textBytes);
  return bytes;
}

// CopyFieldValue, and CopyField as PlanFieldCopy plans it, leave in the target record exactly
// what writing the value read from the source field leaves: same and other sizes, text with
// trailing blanks and bytes after its end, fixed text, a target that upper-cases, wide text at an
// odd offset, booleans and flags no write leaves, NULLs, an empty text marked present, a pseudo
// field and a computed target.
using CopyFieldValueTest = TCursorTest;

// Produces each target three ways, by read and write, by CopyFieldValue and by a planned copy, and
// requires identical buffers. The first is the reference, so a change to the write's rules has to
// be carried into the other two.
TEST_F(CopyFieldValueTest, LeavesWhatWritingTheValueReadFromTheSourceLeaves) {
  using coretest::Field;
  const TFieldDefinition recordID = RecordIDDefinition();
  // The UTF-16 text "ab " as little-endian bytes, then its zero unit and a leftover 'x' that must
  // not reach the target.
  const char wideAb[] = {'a', 0, 'b', 0, ' ', 0, 0, 0, 'x', 0};
  // Some outcomes to expect: flag 2 reads as null, boolean 2 is stored as 1, "ab" with two blanks
  // becomes "ab", and "abcdefghij" cut to a field of 4 characters becomes "abcd". The all-blank
  // text becomes null, but its fixed counterpart stays a value.
  const std::vector<TCopyCase> cases = {
      {"Integer", Field(1, "S", FLD_INTEGER), Field(1, "T", FLD_INTEGER), Bytes({1, 42, 0, 0, 0})},
      {"IntegerNull", Field(1, "S", FLD_INTEGER), Field(1, "T", FLD_INTEGER), Bytes({0, 7, 7, 7, 7})},
      {"FlagNeitherSet", Field(1, "S", FLD_INTEGER), Field(1, "T", FLD_INTEGER), Bytes({2, 5, 0, 0, 0})},
      {"Float", Field(1, "S", FLD_FLOAT), Field(1, "T", FLD_FLOAT),
       Bytes({1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"Boolean", Field(1, "S", FLD_BOOLEAN), Field(1, "T", FLD_BOOLEAN), Bytes({1, 2, 0})},
      {"TextTrailingBlanks", Field(1, "S", FLD_STRING, 10), Field(1, "T", FLD_STRING, 10),
       Bytes({1}, "ab  \0zzzzzz", 11)},
      {"TextIntoShorter", Field(1, "S", FLD_STRING, 10), Field(1, "T", FLD_STRING, 4),
       Bytes({1}, "abcdefghij\0", 11)},
      {"TextIntoLonger", Field(1, "S", FLD_STRING, 4), Field(1, "T", FLD_STRING, 10),
       Bytes({1}, "abcd\0", 5)},
      {"FixedText", Field(1, "S", FLD_STRING, 6, FLDSUB_FIXED),
       Field(1, "T", FLD_STRING, 6, FLDSUB_FIXED), Bytes({1}, "ab  \0\0\0", 7)},
      {"UpperCasing", Field(1, "S", FLD_STRING, 8), Field(1, "T", FLD_STRING, 8, 0, 2),
       Bytes({1}, "mixEd\0\0\0\0", 9)},
      {"EmptyTextMarkedPresent", Field(1, "S", FLD_STRING, 5), Field(1, "T", FLD_STRING, 5),
       Bytes({1}, "\0abc\0", 6)},
      {"TextNull", Field(1, "S", FLD_STRING, 5), Field(1, "T", FLD_STRING, 5),
       Bytes({0}, "abcd\0", 6)},
      {"WideText", Field(1, "S", FLD_STRING, 4, FLDSUB_WIDE),
       Field(1, "T", FLD_STRING, 4, FLDSUB_WIDE), Bytes({1}, wideAb, sizeof(wideAb))},
      {"PseudoRecordID", recordID, Field(1, "T", FLD_INTEGER), {}},
      {"SmallInt", Field(1, "S", FLD_SMALLINT), Field(1, "T", FLD_SMALLINT), Bytes({1, 0xFE, 0xFF})},
      {"LargeIntNull", Field(1, "S", FLD_LARGEINT), Field(1, "T", FLD_LARGEINT),
       Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"IntegerFromLarger", Field(1, "S", FLD_LARGEINT), Field(1, "T", FLD_INTEGER),
       Bytes({1, 9, 8, 7, 6, 5, 4, 3, 2})},
      {"IntegerFromSmaller", Field(1, "S", FLD_SMALLINT), Field(1, "T", FLD_INTEGER),
       Bytes({1, 3, 0})},
      {"TextAllBlanks", Field(1, "S", FLD_STRING, 6), Field(1, "T", FLD_STRING, 6),
       Bytes({1}, "     \0", 7)},
      {"TextWithoutZero", Field(1, "S", FLD_STRING, 5), Field(1, "T", FLD_STRING, 5),
       Bytes({1}, "abcdef", 6)},
      {"FixedTextOfBlanks", Field(1, "S", FLD_STRING, 4, FLDSUB_FIXED),
       Field(1, "T", FLD_STRING, 4, FLDSUB_FIXED), Bytes({1}, "    \0", 5)},
      {"TextNullFlagTwo", Field(1, "S", FLD_STRING, 4), Field(1, "T", FLD_STRING, 4),
       Bytes({2}, "abc\0", 5)},
      {"LowerCasing", Field(1, "S", FLD_STRING, 8), Field(1, "T", FLD_STRING, 8, 0, 1),
       Bytes({1}, "MixEd \0\0\0", 9)},
      {"ComputedTarget", Field(1, "S", FLD_INTEGER), AsComputed(Field(1, "T", FLD_INTEGER)),
       Bytes({1, 42, 0, 0, 0})},
  };
  // A plain table cursor has no computed columns, so the writes below stop at the target slot.
  // With computed columns they would also store results at offsets that these small buffers were
  // not sized for.
  TDataCursor& cursor = Open();
  for (const TCopyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The source field at an odd offset of a record of patterned bytes.
    const bool pseudo = c.Source.FieldNo < 0;
    // A pseudo field keeps the offset of its own definition, and the case brings no stored bytes
    // for it. Its value is the pattern found there.
    const TFieldDefinition source = pseudo ? c.Source : At(c.Source, 7);
    const TFieldDefinition target = At(c.Target, 3);
    std::vector<uint8_t> record(64 + 2 * size_t(source.PhysicalSize));
    // The pattern runs from 0x30 to 0x6C, so no filler byte is 0 or 1. Bytes taken from the wrong
    // place can then hardly pass for a flag or an end of text.
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(0x30 + i % 61);
    std::copy(c.Stored.begin(), c.Stored.end(), record.begin() + source.Offset);
    // Zeroed and larger than each source, so a short value reads as zeros past its end. The
    // SMALLINT 3 thus becomes the INTEGER 3, the rule CopyFieldValue has to match.
    std::vector<uint8_t> value(2048, 0);
    bool isNull = true;
    cursor.ReadFieldValue(source, record.data(), isNull, value.data());
    // The three targets start with the same filler and are compared whole, so a byte written
    // outside the field's slot fails the test too. For the computed target nothing may change at
    // all.
    std::vector<uint8_t> expected(64 + 2 * size_t(target.PhysicalSize), 0xAB);
    std::vector<uint8_t> copied = expected;
    std::vector<uint8_t> planned = expected;
    // A null source is written as a null pointer, just as CopyFieldValue passes it on.
    cursor.WriteFieldValue(target, expected.data(), false, false, isNull ? nullptr : value.data());
    cursor.CopyFieldValue(target, copied.data(), source, record.data());
    EXPECT_EQ(copied, expected);
    // Pairs that do not qualify for a direct copy are run as well, which checks that such a plan
    // falls back to the general route.
    cursor.CopyField(TDataCursor::PlanFieldCopy(target, source), planned.data(), record.data());
    EXPECT_EQ(planned, expected);
  }
}

}  // namespace
}  // namespace tb
