// The dataset core over real tables: field values by state, fetching, edit / post / cancel /
// delete, bookmarks, record numbers and counts, flushing, the type map, and edits of records
// another session changed, deleted or holds locked.
#include "engine/components/tabradataset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/components/tabraengine.h"
#include "engine/components/tabratypes.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::EngineCodeOf;
using dsctest::RefusalOf;

class DataSetCoreTest : public dsctest::TDataSetTest {};

// The two directions need separate tables because the map is not one to one. Blob subtypes 22, 24
// and 33 all arrive as ftMemo, which goes back only as 22, and codes 13 and 19 arrive as ftInteger
// and ftLargeint but go back as 6 and 18.
TEST(TypeMapTest, EngineTypesMapToFieldTypesAndBack) {
  struct Case {
    uint8_t Type, Sub;
    TFieldType Field;
  };
  // Subtypes without a field type of their own fall back to the base type: blob 25 is a plain
  // ftBlob. Codes the map does not know give ftUnknown and raise nothing.
  const Case toField[] = {
      {FLD_STRING, 0, ftString},        {FLD_STRING, 31, ftFixedChar},
      {FLD_STRING, 32, ftWideString},   {FLD_STRING, 50, ftGuid},
      {FLD_DATE, 0, ftDate},            {FLD_BLOB, 0, ftBlob},
      {FLD_BLOB, 22, ftMemo},           {FLD_BLOB, 24, ftMemo},
      {FLD_BLOB, 33, ftMemo},           {FLD_BLOB, 26, ftGraphic},
      {FLD_BLOB, 25, ftBlob},           {FLD_BOOLEAN, 0, ftBoolean},
      {FLD_SMALLINT, 0, ftSmallint},    {FLD_INTEGER, 0, ftInteger},
      {FLD_INTEGER, 29, ftAutoInc},     {FLD_FLOAT, 0, ftFloat},
      {FLD_FLOAT, 21, ftCurrency},      {FLD_BCD, 0, ftBCD},
      {FLD_BYTES, 0, ftBytes},          {FLD_TIME, 0, ftTime},
      {FLD_TIMESTAMP, 0, ftDateTime},   {FLD_WORD, 0, ftWord},
      {13, 0, ftInteger},               {FLD_VARBYTES, 0, ftVarBytes},
      {FLD_LARGEINT, 0, ftLargeint},    {19, 0, ftLargeint},
      {20, 0, ftADT},                   {23, 0, ftDataSet},
      {0, 0, ftUnknown},                {14, 0, ftUnknown},
      {16, 0, ftUnknown},               {24, 0, ftUnknown},
  };
  // The casts to int make a failure print the codes as numbers; a uint8_t would be streamed as a
  // character.
  for (const Case& c : toField)
    EXPECT_EQ(EngineToFieldType(c.Type, c.Sub), c.Field) << int(c.Type) << "/" << int(c.Sub);
  // Parameters: codes 20..23 have no parameter form.
  EXPECT_EQ(EngineToParamType(20, 0), ftUnknown);
  // Subtypes still count in the parameter map, so blob subtype 26 is a graphic there as well.
  EXPECT_EQ(EngineToParamType(FLD_BLOB, 26), ftGraphic);

  struct Back {
    TFieldType Field;
    uint8_t Type, Sub;
  };
  // Several field types share one engine type, such as ftBlob, ftTypedBinary and ftOraClob on 3/0.
  // Types the engine cannot store give 0/0; ftADT is one of them although code 20 maps to it, so
  // that pair does not round trip.
  const Back toEngine[] = {
      {ftString, 1, 0},   {ftFixedChar, 1, 31}, {ftWideString, 1, 32}, {ftGuid, 1, 50},
      {ftDate, 2, 0},     {ftBlob, 3, 0},       {ftTypedBinary, 3, 0}, {ftOraClob, 3, 0},
      {ftMemo, 3, 22},    {ftFmtMemo, 3, 22},   {ftGraphic, 3, 26},    {ftBoolean, 4, 0},
      {ftSmallint, 5, 0}, {ftInteger, 6, 0},    {ftAutoInc, 6, 29},    {ftFloat, 7, 0},
      {ftCurrency, 7, 21}, {ftBCD, 8, 0},       {ftBytes, 9, 0},       {ftTime, 10, 0},
      {ftDateTime, 11, 0}, {ftWord, 12, 0},     {ftVarBytes, 15, 0},   {ftLargeint, 18, 0},
      {ftUnknown, 0, 0},  {ftVariant, 0, 0},    {ftTimeStamp, 0, 0},   {ftFMTBcd, 0, 0},
      {ftADT, 0, 0},
  };
  for (const Back& b : toEngine) {
    const TEngineTypeCode t = FieldTypeToEngine(b.Field);
    EXPECT_EQ(t.DataType, b.Type) << FieldTypeName(b.Field);
    EXPECT_EQ(t.SubType, b.Sub) << FieldTypeName(b.Field);
  }
}

TEST_F(DataSetCoreTest, FieldDefinitionsFollowTheEngineColumns) {
  auto ds = Open();
  const TFieldDefs& defs = ds->FieldDefs();
  ASSERT_EQ(defs.Count(), 6);
  struct Want {
    const char* Name;
    TFieldType Type;
    int Size;
  };
  // Size is nonzero only for the two string columns, where it is the declared width: 30 for Name,
  // 4 for Code. Numbers, dates and memos report 0.
  const Want want[] = {{"Id", ftInteger, 0},  {"Name", ftString, 30}, {"Amount", ftFloat, 0},
                       {"Born", ftDate, 0},   {"Note", ftMemo, 0},    {"Code", ftFixedChar, 4}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(defs.Items(i)->Name(), want[i].Name);
    EXPECT_EQ(defs.Items(i)->DataType(), want[i].Type) << want[i].Name;
    EXPECT_EQ(defs.Items(i)->Size(), want[i].Size) << want[i].Name;
    // Items counts from 0 but FieldNo from 1, so the first column has index 0 and field number 1.
    EXPECT_EQ(defs.Items(i)->FieldNo(), i + 1);
  }
  EXPECT_EQ(ds->FieldCount(), 6);
  EXPECT_TRUE(ds->CanModify());
}

// One dataset writes and a second one reads, so each value has to survive the conversion into the
// stored record and back; reading through the writer alone could be answered from its own buffer.
TEST_F(DataSetCoreTest, EveryValueKindRoundTripsThroughFieldsAndCursor) {
  {
    using coretest::Field;
    TTableDefinition d;
    TFieldDefinition bcd = Field(8, "Bcd", FLD_BCD, 12);
    // Scale has to be set before the list below copies bcd into d.Fields; a later change to this
    // local would not reach the table definition.
    bcd.Scale = 2;
    d.Fields = {Field(1, "Flag", FLD_BOOLEAN),       Field(2, "Small", FLD_SMALLINT),
                Field(3, "Word", FLD_WORD),           Field(4, "Large", FLD_LARGEINT),
                Field(5, "Money", FLD_FLOAT, 0, 21),  Field(6, "At", FLD_TIME),
                Field(7, "Stamp", FLD_TIMESTAMP),     bcd,
                Field(9, "Wide", FLD_STRING, 10, 32), Field(10, "Bytes", FLD_BYTES, 4)};
    // Iterates by reference, so that the call works on the definitions in d.Fields that
    // CreateTable receives and not on copies.
    for (TFieldDefinition& f : d.Fields) CopyFieldScale(f);
    TDataCursor c(Db());
    c.SetTableName("kinds");
    // The enclosing block destroys this exclusive cursor before the datasets below open the same
    // table.
    c.Exclusive = true;
    CreateTable(c, d, true);
  }
  auto ds = Open("kinds");
  // Same order as d.Fields. Two entries depend on the subtype: FLD_FLOAT with 21 becomes
  // ftCurrency, and FLD_STRING with 32 becomes ftWideString.
  const TFieldType types[] = {ftBoolean, ftSmallint, ftWord,     ftLargeint,   ftCurrency,
                              ftTime,    ftDateTime, ftBCD,      ftWideString, ftBytes};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ds->Fields()[i]->DataType(), types[i]) << i;
  // The last seconds of a year plus 7 milliseconds: rounding to whole seconds or to days would
  // make the comparison further down fail.
  const TDateTime stamp = EncodeDate(2025, 12, 31) + EncodeTime(23, 59, 58, 7);
  ds->Append();
  ds->FieldByName("Flag")->SetAsBoolean(true);
  ds->FieldByName("Small")->SetAsInteger(-1234);
  // 65000 does not fit a signed 16-bit integer; read back as signed it would be 65000 - 65536 =
  // -536.
  ds->FieldByName("Word")->SetAsInteger(65000);
  // Bit 42 lies outside 32 bits, so a cut to 32 bits anywhere on the way would return 0.
  ds->FieldByName("Large")->SetAsLargeInt(int64_t{1} << 42);
  ds->FieldByName("Money")->SetAsCurrency(Currency::FromRaw(12345678));
  ds->FieldByName("At")->SetAsDateTime(EncodeTime(8, 15, 30, 250));
  ds->FieldByName("Stamp")->SetAsDateTime(stamp);
  ds->FieldByName("Bcd")->SetAsCurrency(Currency::FromRaw(-98765400));
  // A single byte above 127 has to come back as the same single byte, although the column stores
  // wide characters.
  ds->FieldByName("Wide")->SetAsString("caf\xE9");
  // The length 4 is explicit because the second byte is zero; built from the literal alone, the
  // string would end after the first byte.
  ds->FieldByName("Bytes")->SetAsBytes(std::string("\x01\x00\x02\x03", 4));
  ds->Post();

  auto other = Open("kinds");
  other->First();
  EXPECT_TRUE(other->FieldByName("Flag")->AsBoolean());
  EXPECT_EQ(other->FieldByName("Small")->AsInteger(), -1234);
  EXPECT_EQ(other->FieldByName("Word")->AsInteger(), 65000);
  EXPECT_EQ(other->FieldByName("Large")->AsLargeInt(), int64_t{1} << 42);
  EXPECT_EQ(other->FieldByName("Money")->AsCurrency(), Currency::FromRaw(12345678));
  EXPECT_EQ(other->FieldByName("At")->AsDateTime(), EncodeTime(8, 15, 30, 250));
  EXPECT_EQ(other->FieldByName("Stamp")->AsDateTime(), stamp);
  EXPECT_EQ(other->FieldByName("Bcd")->AsCurrency(), Currency::FromRaw(-98765400));
  EXPECT_EQ(other->FieldByName("Wide")->AsString(), "caf\xE9");
  EXPECT_EQ(other->FieldByName("Bytes")->AsBytes(), std::string("\x01\x00\x02\x03", 4));
}

TEST_F(DataSetCoreTest, AnEmptyTableFetchesNothingAndRaisesNothing) {
  auto ds = Open();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  // Record numbers start at 1, so 0 stands for no current record.
  EXPECT_EQ(ds->RecNo(), 0);
  EXPECT_EQ(ds->RecordCount(), 0);
  // Moving in an empty table must be harmless too: Last neither raises nor leaves the empty state.
  ds->Last();
  EXPECT_TRUE(ds->IsEmpty());
}

TEST_F(DataSetCoreTest, AppendedRecordsReadBackInKeyOrderWithEveryValue) {
  auto ds = Open();
  // Appended out of key order: records go where their keys place them.
  for (int32_t id : {3, 1, 2}) {
    ds->Append();
    ds->FieldByName("Id")->SetAsInteger(id);
    // The three trailing blanks are there to be lost: a variable-width string reads back as "name
    // 1", while the fixed-width Code below keeps its blank.
    ds->FieldByName("Name")->SetAsString("name " + std::to_string(id) + "   ");
    ds->FieldByName("Amount")->SetAsFloat(id * 1.5);
    ds->FieldByName("Born")->SetAsDateTime(EncodeDate(2020, 1, id));
    ds->FieldByName("Code")->SetAsString("A ");
    ds->Post();
  }
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->First();
  for (int32_t id = 1; id <= 3; ++id) {
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), id);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "name " + std::to_string(id));
    EXPECT_DOUBLE_EQ(ds->FieldByName("Amount")->AsFloat(), id * 1.5);
    EXPECT_EQ(ds->FieldByName("Born")->AsDateTime(), EncodeDate(2020, 1, id));
    EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A ");  // fixed width keeps its blanks
    EXPECT_TRUE(ds->FieldByName("Note")->IsNull());
    // The Ids are 1 to 3 without gaps and the order is by key, so the record number equals the Id.
    EXPECT_EQ(ds->RecNo(), id);
    ds->Next();
  }
  EXPECT_TRUE(ds->Eof());
}

TEST_F(DataSetCoreTest, EditPostCancelAndDeleteGoThroughTheCursor) {
  auto ds = Open();
  Fill(*ds, {"a", "b", "c"});
  // The filled records are numbered from 1, so Id 2 is the one holding "b".
  ASSERT_TRUE(ds->Locate("Id", Variant(2), {}));
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("B2");
  // The old value stays that of the record as it was when Edit began, even after the field has
  // been assigned.
  EXPECT_EQ(ds->FieldByName("Name")->OldValue().AsString(), "b");
  ds->Post();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("never");
  ds->Cancel();
  // Cancel goes back to the last posted value, "B2", and not to the "b" the record was first
  // filled with.
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "B2");

  // A second dataset (another cursor of the session) sees what was posted.
  auto other = Open();
  EXPECT_EQ(Column(*other, "Name"), (std::vector<std::string>{"a", "B2", "c"}));

  ASSERT_TRUE(ds->Locate("Id", Variant(1), {}));
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);  // the following record
  EXPECT_EQ(ds->RecordCount(), 2);
  // The second dataset stayed open during the deletion; walking it again is enough to see that
  // record 1 is gone.
  EXPECT_EQ(Column(*other, "Id"), (std::vector<std::string>{"2", "3"}));
}

TEST_F(DataSetCoreTest, FieldValuesAreWrittenOnlyInTheStatesThatAllowIt) {
  auto ds = Open();
  Fill(*ds, {"a"});
  ds->First();
  // RefusalOf answers the message of the error raised by the call, and an empty string when
  // nothing was raised, which is how the accepted assignment below is checked.
  EXPECT_EQ(RefusalOf([&] { ds->FieldByName("Name")->SetAsString("x"); }),
            "Table is not in edit or insert mode");

  // A read-only field: refused in the edit state, accepted while a key is set.
  TField* id = ds->FieldByName("Id");
  id->SetReadOnly(true);
  ds->Edit();
  EXPECT_EQ(RefusalOf([&] { id->SetAsInteger(9); }), "Field 'Id' cannot be modified");
  ds->Cancel();
  // Opens the key buffer, where fields take search values instead of record values. The read-only
  // mark of Id is therefore not applied here, but membership in the active index is.
  ds->EditKeyBuffer(TTabraDataSet::kiLookup, true);
  EXPECT_EQ(RefusalOf([&] { id->SetAsInteger(9); }), "");
  EXPECT_EQ(id->AsInteger(), 9);
  // Only fields of the active index take key values.
  EXPECT_EQ(RefusalOf([&] { ds->FieldByName("Name")->SetAsString("x"); }),
            "Field 'Name' is not in the current index");
  // Leaving the key state drops the 9 typed into the buffer; the field shows the current record's
  // Id again, which is 1.
  ds->Cancel();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(id->AsInteger(), 1);

  // Old values can be read, never written.
  ds->Edit();
  // The dataset is in edit state and Name is writable, so the refusal can only come from the
  // dsOldValue state passed in.
  EXPECT_EQ(RefusalOf([&] { ds->SetStateFieldValue(dsOldValue, ds->FieldByName("Name"), Variant("y")); }),
            "Field 'Name' cannot be modified");
  ds->Cancel();
}

TEST_F(DataSetCoreTest, BookmarksReturnToTheirRecordsAndCompareWithAbsentOnes) {
  auto ds = Open();
  Fill(*ds, {"a", "b", "c", "d"});
  ASSERT_TRUE(ds->Locate("Id", Variant(3), {}));
  const TBookmark third = ds->GetBookmark();
  ds->First();
  const TBookmark first = ds->GetBookmark();
  // Bookmarks compare by position: -1 when the first argument comes earlier, 1 when it comes
  // later, 0 for the same record.
  EXPECT_EQ(ds->CompareBookmarks(first, third), -1);
  EXPECT_EQ(ds->CompareBookmarks(third, first), 1);
  EXPECT_EQ(ds->CompareBookmarks(third, third), 0);
  // An absent bookmark sorts after a real one, and two absent ones are equal, so the comparison
  // needs no null check by its caller.
  EXPECT_EQ(ds->CompareBookmarks(first, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, first), 1);
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  ds->GotoBookmark(third);
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
  EXPECT_TRUE(ds->BookmarkValid(third));
  // GotoBookmark made the third record current, so this deletes the very record the bookmark
  // names, and the bookmark stops being valid.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(third));
}

TEST_F(DataSetCoreTest, RecordNumbersCountTheRecordsInIndexOrder) {
  auto ds = Open();
  // Names run against the Ids, so the two indexes give opposite orders and a record number taken
  // from the wrong index shows at once.
  Fill(*ds, {"e", "d", "c", "b", "a"});
  ds->SetRecNo(4);
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 4);
  EXPECT_EQ(ds->RecNo(), 4);
  // Record numbers now count in name order: a, b, c, d, e. Number 2 is therefore "b", the record
  // with Id 4.
  ds->SwitchToIndex("ByName");
  ds->First();
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
  ds->Last();
  EXPECT_EQ(ds->RecNo(), 5);
}

TEST_F(DataSetCoreTest, RecordCountsFollowFilterRecordCounts) {
  auto ds = Open();
  Fill(*ds, {"a", "b", "c", "d", "e"});
  // The filter leaves three of the five records, so the filtered count and the stored count cannot
  // be confused.
  ds->SetFilter("Amount >= 30");
  ds->SetFiltered(true);
  TTabraEngine& engine = DefaultEngine();
  // The setting belongs to the shared default engine, so it is put back at the end for later
  // tests. The checks between are EXPECT and not ASSERT, so a failed one still reaches the
  // restore.
  const bool saved = engine.FilterRecordCounts();
  engine.SetFilterRecordCounts(true);
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_FALSE(ds->IsSequenced());
  engine.SetFilterRecordCounts(false);
  EXPECT_EQ(ds->RecordCount(), 5);  // the stored count, filters or not
  // The exact count goes by the filter even while the engine setting makes RecordCount ignore it.
  EXPECT_EQ(ds->GetExactRecordCount(), 3);
  EXPECT_TRUE(ds->IsSequenced());
  engine.SetFilterRecordCounts(saved);
}

TEST_F(DataSetCoreTest, CopyOnAppendStartsANewRecordWithTheCurrentOnesValuesAndBlobs) {
  auto ds = Open();
  Fill(*ds, {"a", "b"});
  ds->SetCopyOnAppend(true);
  // The position matters: Insert takes its starting values from the record that is current at that
  // moment.
  ASSERT_TRUE(ds->Locate("Id", Variant(2), {}));
  ds->Insert();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "note 2");
  // The new record needs a key of its own; posting it with Id 2 would collide with its source.
  ds->FieldByName("Id")->SetAsInteger(7);
  ds->Post();
  // Locating the record after Post makes the two checks below read the stored copy, memo included,
  // and not the insert buffer.
  ASSERT_TRUE(ds->Locate("Id", Variant(7), {}));
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "note 2");
  // The source keeps its own memo.
  ASSERT_TRUE(ds->Locate("Id", Variant(2), {}));
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "note 2");
}

TEST_F(DataSetCoreTest, ADuplicateKeyIsRefusedAndTheDatasetStaysUsable) {
  auto ds = Open();
  Fill(*ds, {"a"});
  ds->Append();
  ds->FieldByName("Id")->SetAsInteger(1);
  // A failed Post leaves the dataset in insert state with its values in place, so correcting the
  // key and posting again is enough; no second Append is needed.
  EXPECT_EQ(EngineCodeOf([&] { ds->Post(); }), TABRA_KEYVIOL);
  EXPECT_EQ(ds->State(), dsInsert);
  ds->FieldByName("Id")->SetAsInteger(2);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 2);
}

// An update object that only remembers its dataset.
class TRecordingUpdateObject : public TTabraDataSetUpdateObject {
 public:
  TTabraDataSet* GetDataSet() const override { return dataSet_; }
  void SetDataSet(TTabraDataSet* dataSet) override { dataSet_ = dataSet; }
  // Does nothing, because the test is only about the link between the object and its dataset.
  void Apply(TUpdateKind) override {}

 private:
  TTabraDataSet* dataSet_ = nullptr;
};

TEST_F(DataSetCoreTest, AnUpdateObjectServesOneDatasetAtATime) {
  auto a = Open();
  auto b = Open();
  {
    // Lives in an inner block so that it is destroyed while both datasets still exist; the check
    // after the block depends on that order.
    TRecordingUpdateObject u;
    a->SetUpdateObject(&u);
    EXPECT_EQ(u.GetDataSet(), a.get());
    b->SetUpdateObject(&u);  // taken over: the first dataset lets go
    EXPECT_EQ(u.GetDataSet(), b.get());
    EXPECT_EQ(a->UpdateObject(), nullptr);
    EXPECT_EQ(b->UpdateObject(), &u);
  }
  EXPECT_EQ(b->UpdateObject(), nullptr);  // destroyed: forgotten
}

TEST_F(DataSetCoreTest, EngineErrorsBecomeUpdateErrorsWithTheirCodes) {
  auto ds = Open();
  Fill(*ds, {"a"});
  ds->Append();
  ds->FieldByName("Id")->SetAsInteger(1);
  // The error is kept as an exception_ptr so that a genuine engine exception can be handed over
  // after the failed insert has been cancelled.
  std::exception_ptr raised;
  try {
    ds->Post();
  } catch (...) {
    raised = std::current_exception();
  }
  ds->Cancel();
  const EUpdateError previous("earlier", 8708, 0);
  try {
    // Rethrowing is how the wrapped exception is inspected. Any type other than EUpdateError would
    // miss the handler and fail the test.
    std::rethrow_exception(ds->PSGetUpdateException(raised, &previous));
  } catch (const EUpdateError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_KEYVIOL);
    // The code of the error passed as the previous one is carried along, so a chain of update
    // errors can be followed back.
    EXPECT_EQ(e.PreviousError(), 8708);
    EXPECT_NE(std::string(e.what()).find("TABRA Engine Error # 9729"), std::string::npos);
  }
  // An exception that does not come from the engine is handed back as it is: the two pointers
  // compare equal only when they refer to the same exception object.
  const auto other = std::make_exception_ptr(std::runtime_error("plain"));
  EXPECT_EQ(ds->PSGetUpdateException(other, nullptr), other);
}

// Answers -1 when the file cannot be examined, which keeps a missing file apart from an empty one.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

TEST_F(DataSetCoreTest, FlushBuffersWritesAnExclusiveTableOutsideTransactionsOnly) {
  const std::string dat = dir_.Path() + "/items.dat";
  {
    // Built by hand and not through Open(), because Exclusive has to be set before the table is
    // opened.
    dsctest::TTestDataSet ds(Db(), "items");
    ds.Exclusive = true;
    ds.Open();
    const int64_t before = FileSize(dat);
    Fill(ds, std::vector<std::string>(40, "x"));
    ASSERT_EQ(FileSize(dat), before);  // an exclusive table keeps its changes cached
    ds.FlushBuffers();
    EXPECT_GT(FileSize(dat), before);

    // Inside a transaction the changes wait for the commit.
    const int64_t flushed = FileSize(dat);
    Db().StartTransaction(false);
    // Ids 100 and 200 to 239 stay clear of the 1 to 40 that the fill used, so no insert here meets
    // a duplicate key.
    ds.Append();
    ds.FieldByName("Id")->SetAsInteger(100);
    ds.Post();
    for (int i = 0; i < 40; ++i) {
      ds.Append();
      ds.FieldByName("Id")->SetAsInteger(200 + i);
      ds.Post();
    }
    ds.FlushBuffers();
    EXPECT_EQ(FileSize(dat), flushed);
    // Ends the transaction before the dataset goes out of scope; the records added inside it are
    // dropped.
    Db().Rollback();
  }
}

// Two sessions on one table: the second edits a record the first changed, deleted or holds.
class DataSetConflictTest : public dsctest::TDataSetTest {
 protected:
  // The base class has to set up first, since Open depends on it. The filling dataset is local and
  // gone before a test body starts.
  void SetUp() override {
    dsctest::TDataSetTest::SetUp();
    auto ds = Open();
    Fill(*ds, {"a", "b", "c"});
  }
  // The second session, on the same directory. Its initializer may use dir_ because base class
  // members are constructed before those of the derived class.
  coretest::TDbUser other_{dir_.Path() + "/"};
};

TEST_F(DataSetConflictTest, OptimisticEditOfARecordChangedElsewhereRaises8708AtPost) {
  other_.Session().SetLockProtocol(lpOptimistic);
  auto mine = Open();
  auto theirs = Open("items", &other_.Db());
  ASSERT_TRUE(theirs->Locate("Id", Variant(2), {}));
  ASSERT_TRUE(mine->Locate("Id", Variant(2), {}));
  theirs->Edit();  // optimistic: nothing is locked
  // Both datasets are now editing the same record. Whoever posts first wins, and here that is the
  // second one to start.
  mine->Edit();
  mine->FieldByName("Name")->SetAsString("mine");
  mine->Post();

  theirs->FieldByName("Name")->SetAsString("lost");
  // The stored record no longer matches the one this edit began with. A changed record is reported
  // with the same code as a deleted one.
  EXPECT_EQ(EngineCodeOf([&] { theirs->Post(); }), TABRA_KEYORRECDELETED);
  EXPECT_EQ(theirs->State(), dsEdit);
  // Usable: cancelled and refreshed, the edit starts from the stored record.
  theirs->Cancel();
  // Cancel alone would leave the old copy of the record in the buffer; Refresh fetches the stored
  // one, and only an edit begun from that can be posted.
  theirs->Refresh();
  EXPECT_EQ(theirs->FieldByName("Name")->AsString(), "mine");
  theirs->Edit();
  theirs->FieldByName("Name")->SetAsString("theirs");
  theirs->Post();
  mine->Refresh();
  EXPECT_EQ(mine->FieldByName("Name")->AsString(), "theirs");
}

TEST_F(DataSetConflictTest, EditOfARecordDeletedElsewhereRaises8708) {
  auto mine = Open();
  auto theirs = Open("items", &other_.Db());
  ASSERT_TRUE(theirs->Locate("Id", Variant(3), {}));
  ASSERT_TRUE(mine->Locate("Id", Variant(3), {}));
  mine->Delete();
  // For a deleted record the error comes from Edit itself, before a field can be changed; in the
  // optimistic test above it came only at Post.
  EXPECT_EQ(EngineCodeOf([&] { theirs->Edit(); }), TABRA_KEYORRECDELETED);
  theirs->First();
  EXPECT_EQ(Column(*theirs, "Id"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(DataSetConflictTest, PessimisticEditOfARecordLockedElsewhereRaises10258) {
  auto mine = Open();
  auto theirs = Open("items", &other_.Db());
  ASSERT_TRUE(mine->Locate("Id", Variant(1), {}));
  ASSERT_TRUE(theirs->Locate("Id", Variant(1), {}));
  // No lock protocol is chosen in this test, and the record is locked from Edit on, not just
  // during Post.
  mine->Edit();
  EXPECT_EQ(EngineCodeOf([&] { theirs->Edit(); }), TABRA_RECLOCKFAILED);
  // The refused Edit leaves the dataset browsing, so the same call can simply be repeated once the
  // lock is gone.
  EXPECT_EQ(theirs->State(), dsBrowse);
  mine->Cancel();  // releases the lock
  theirs->Edit();
  theirs->FieldByName("Name")->SetAsString("now");
  theirs->Post();
  mine->Refresh();
  EXPECT_EQ(mine->FieldByName("Name")->AsString(), "now");
}

}  // namespace
}  // namespace tb
