// The table component over real databases in a temporary directory: table names with paths,
// index choice by name and by fields, key look-ups and their scroll events, ranges,
// master-detail on an index, existence, locks, and creating and restructuring a table from
// the component's definitions.
#include "engine/components/tabratable.h"

#include <gtest/gtest.h>

#include "engine/components/tabrasession.h"
#include "engine/components/testing/datasettest_util.h"
#include "platform/os/testtempdir.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::Column;
using dsctest::RefusalOf;

// Table makes a new component on each call, so a test can keep one open and use a second to read
// back what the engine really stored.
class TableTest : public dsctest::TItemsDirectoryTest {
 protected:
  // A table component on this directory (a temporary database named by the path).
  std::unique_ptr<TTabraTable> Table(const std::string& name) {
    auto t = std::make_unique<TTabraTable>();
    t->SetDatabaseName(dir_.Path());
    t->SetTableName(name);
    return t;
  }
  // The items table open, filled with Id 1..n and the given names.
  std::unique_ptr<TTabraTable> FilledItems(const std::vector<std::string>& names) {
    auto t = Table("items");
    t->Open();
    // Ids follow the position in the list: the first name gets Id 1, the second Id 2. They count
    // from 1 on each call, so a second call in one test would post Id 1 again into the same
    // primary index.
    for (size_t i = 0; i < names.size(); ++i) {
      t->Append();
      t->FieldByName("Id")->SetAsInteger(static_cast<int32_t>(i + 1));
      t->FieldByName("Name")->SetAsString(names[i]);
      t->Post();
    }
    // The last Post leaves the component on the record just added; going back to the first one
    // lets tests count moves from Id 1.
    t->First();
    return t;
  }
};

TEST(TableNameTest, APathSplitsIntoDatabaseAndTable) {
  TTabraTable t;
  // The name is split at its last separator. The path part becomes the database name with
  // backslashes and a closing one, and the rest, "glac", becomes the table name.
  t.SetTableName("C:/data/glac");
  EXPECT_EQ(t.DatabaseName(), "C:\\data\\");
  EXPECT_EQ(t.TableName(), "glac");
  // A name without a path replaces the table name alone; the database taken from the earlier path
  // stays.
  t.SetTableName("ledger");
  EXPECT_EQ(t.DatabaseName(), "C:\\data\\");
  EXPECT_EQ(t.TableName(), "ledger");
  EXPECT_EQ(t.EngineVersion(), "4.26 Build 3");
}

TEST_F(TableTest, OpeningWithoutATableNameIsRefused) {
  // Setting an empty name is accepted; the refusal comes from Open.
  auto t = Table("");
  EXPECT_EQ(RefusalOf([&] { t->Open(); }), SNoTableName);
  auto open = Table("items");
  open->Open();
  // Both properties are refused while the table is open, so callers must close it before changing
  // them.
  EXPECT_EQ(RefusalOf([&] { open->SetTableName("other"); }), SDataSetOpen);
  EXPECT_EQ(RefusalOf([&] { open->SetExclusive(true); }), SDataSetOpen);
}

TEST_F(TableTest, IndexNameAndIndexFieldNamesChooseTheOrder) {
  auto t = FilledItems({"cherry", "apple", "banana"});
  // With no index chosen the records come in Id order, which here is the order they were added.
  EXPECT_EQ(Column(*t, "Name"), (std::vector<std::string>{"cherry", "apple", "banana"}));
  t->SetIndexName("ByName");
  EXPECT_EQ(Column(*t, "Name"), (std::vector<std::string>{"apple", "banana", "cherry"}));
  // An empty index name goes back to the primary index, not to some unsorted order.
  t->SetIndexName("");
  EXPECT_EQ(Column(*t, "Id"), (std::vector<std::string>{"1", "2", "3"}));
  t->SetIndexFieldNames("Name");
  // Choosing by fields finds the ByName index for "Name" but does not fill in IndexName, which
  // stays empty.
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_EQ(Column(*t, "Name"), (std::vector<std::string>{"apple", "banana", "cherry"}));
  // On an open table the missing index is reported by the setter itself.
  EXPECT_EQ(RefusalOf([&] { t->SetIndexFieldNames("Amount"); }),
            "No index for fields 'Amount'");
  // On a closed table the check comes at the next opening.
  t->Close();
  t->SetIndexFieldNames("Code");
  EXPECT_EQ(RefusalOf([&] { t->Open(); }), "No index for fields 'Code'");
  // The failed opening must not leave the component half open.
  EXPECT_FALSE(t->Active());
}

TEST_F(TableTest, IndexDefsComeFromTheEngine) {
  auto t = Table("items");
  // Neither call needs the table to be open: the component is never opened in this test.
  t->UpdateIndexDefs();
  t->InitTableFieldDefs();
  // The primary index on Id comes first and ByName second; the checks below rely on these
  // positions.
  ASSERT_EQ(t->IndexDefs().Count(), 2);
  EXPECT_TRUE(t->IndexDefs().Items(0)->Options().Contains(ixPrimary));
  EXPECT_EQ(t->IndexDefs().Items(0)->Fields(), "Id");
  EXPECT_EQ(t->IndexDefs().Items(1)->Name(), "ByName");
  // The FindKey test below depends on this option when it looks up "ALPHA".
  EXPECT_TRUE(t->IndexDefs().Items(1)->Options().Contains(ixCaseInsensitive));
  EXPECT_EQ(t->FieldDefs().Count(), 6);
  EXPECT_EQ(t->FieldDefs().Items(1)->Size(), 30);
  EXPECT_FALSE(t->StoreDefs());  // filled by the component, not changed from outside
  EXPECT_EQ(t->DBFlags(), 0);
}

TEST_F(TableTest, FindKeyForAnAbsentKeyKeepsThePositionAndSkipsAfterScroll) {
  auto t = FilledItems({"a", "b", "c", "d"});
  // This moves to Id 2 before the handlers are attached, so the move is not counted.
  t->MoveBy(1);
  int before = 0, after = 0;
  t->BeforeScroll = [&](TDataSet&) { ++before; };
  t->AfterScroll = [&](TDataSet&) { ++after; };
  EXPECT_FALSE(t->FindKey({Variant(int32_t{9})}));
  // BeforeScroll runs before the search has an answer, so a missing key still raises it.
  // AfterScroll follows only a successful search.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 2);
  t->Next();  // the dataset moves on from where it was
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 3);
  EXPECT_TRUE(t->FindKey({Variant(int32_t{4})}));
  // One from Next and one from the successful FindKey; the failed search added nothing.
  EXPECT_EQ(after, 2);
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "d");
}

TEST_F(TableTest, FindNearestAndPartialKeys) {
  auto t = FilledItems({"delta", "alpha", "charlie"});
  t->SetIndexName("ByName");
  // ByName sorts the records as alpha, charlie, delta. No name equals "b", so the search stops at
  // the first greater one, charlie.
  t->FindNearest({Variant(std::string("b"))});
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "charlie");
  t->FindNearest({Variant(std::string("zulu"))});
  // "zulu" lies past the last key. Both outcomes are accepted: standing at the end, or resting on
  // the last record, delta.
  EXPECT_TRUE(t->Eof() || t->FieldByName("Name")->AsString() == "delta");
  EXPECT_TRUE(t->FindKey({Variant(std::string("ALPHA"))}));  // case-insensitive index
  EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 2);
}

TEST_F(TableTest, RangesRestrictAndCancelRestores) {
  auto t = FilledItems({"a", "b", "c", "d", "e"});
  // From here until ApplyRange the field assignments fill the bounds of the range instead of
  // changing a record: first the start key, then, after SetRangeEnd, the end key.
  t->SetRangeStart();
  t->FieldByName("Id")->SetAsInteger(2);
  t->SetRangeEnd();
  t->FieldByName("Id")->SetAsInteger(4);
  t->ApplyRange();
  // Both bounds belong to the range, so 2 and 4 are included.
  EXPECT_EQ(Column(*t, "Id"), (std::vector<std::string>{"2", "3", "4"}));
  t->CancelRange();
  EXPECT_EQ(Column(*t, "Id").size(), 5u);
}

TEST_F(TableTest, MasterDetailFollowsTheMasterOnTheIndex) {
  {
    // The inner block destroys this component before the detail component opens the same table.
    auto lines = Table("lines");
    lines->FieldDefs().Add("Item", ftInteger);
    lines->FieldDefs().Add("Line", ftInteger);
    lines->FieldDefs().Add("Text", ftString, {.Size = 20});
    // The order of the index fields matters: a look-up by Item alone and the later master link
    // both use the leading field.
    lines->IndexDefs().Add("", "Item;Line", TIndexOptions{ixPrimary, ixUnique});
    lines->CreateTable();
    lines->Open();
    // Item n gets n lines, six records in all, so the number of detail lines shows which master
    // record is current.
    for (int item = 1; item <= 3; ++item)
      for (int line = 1; line <= item; ++line) {
        lines->Append();
        lines->FieldByName("Item")->SetAsInteger(item);
        lines->FieldByName("Line")->SetAsInteger(line);
        lines->Post();
      }
    // Fewer values than the index has fields: the leading fields only.
    EXPECT_TRUE(lines->FindKey({Variant(int32_t{3})}));
    EXPECT_EQ(lines->FieldByName("Line")->AsInteger(), 1);
    EXPECT_FALSE(lines->FindKey({Variant(int32_t{2}), Variant(int32_t{3})}));
  }
  auto master = FilledItems({"one", "two", "three"});
  // The source is declared before the detail component, so on leaving the test the detail goes
  // first and does not outlive the source it points to.
  TDataSource source(nullptr);
  source.SetDataSet(master.get());
  auto detail = Table("lines");
  detail->SetMasterSource(&source);
  // The master fields are paired by position with the fields of the detail's index: Id goes with
  // Item, and Line stays free.
  detail->SetMasterFields("Id");
  detail->Open();
  // The master stands on Id 1, which has a single line.
  EXPECT_EQ(Column(*detail, "Line"), (std::vector<std::string>{"1"}));
  master->Last();
  EXPECT_EQ(Column(*detail, "Line"), (std::vector<std::string>{"1", "2", "3"}));
  // A new detail record takes the master's key.
  detail->Append();
  EXPECT_EQ(detail->FieldByName("Item")->AsInteger(), 3);
  // Only Item is filled in by the link. Line must be set by hand, and 4 is the first value free
  // under Item 3.
  detail->FieldByName("Line")->SetAsInteger(4);
  detail->Post();
  EXPECT_EQ(Column(*detail, "Line").size(), 4u);
  std::vector<TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0]->FieldName(), "Id");
  // The two lists may differ in length: the detail list holds both fields of the index, although a
  // single master field is linked to it.
  ASSERT_EQ(detailFields.size(), 2u);
  EXPECT_EQ(detailFields[0]->FieldName(), "Item");
  // A circular link is refused.
  TDataSource detailSource(nullptr);
  detailSource.SetDataSet(detail.get());
  auto again = Table("items");
  again->SetMasterSource(&detailSource);
  TDataSource againSource(nullptr);
  againSource.SetDataSet(again.get());
  // The table "again" already takes its master from the detail, so linking the detail to "again"
  // would close the loop detail, again, detail.
  EXPECT_EQ(RefusalOf([&] { detail->SetMasterSource(&againSource); }), STableCircularLink);
}

TEST_F(TableTest, ExistsAnswersForClosedAndOpenTables) {
  EXPECT_TRUE(Table("items")->Exists());
  EXPECT_FALSE(Table("nothing")->Exists());
  // An empty name answers false here, whereas Open raises an error for it.
  EXPECT_FALSE(Table("")->Exists());
  auto t = Table("items");
  t->Open();
  EXPECT_TRUE(t->Exists());
}

TEST_F(TableTest, RecordAndSemaphoreLocks) {
  auto t = FilledItems({"a", "b"});
  auto closed = Table("items");
  // Both lock calls need an open table and refuse a closed one instead of answering false.
  EXPECT_EQ(RefusalOf([&] { closed->RecordIsLocked(); }), SDataSetClosed);
  EXPECT_EQ(RefusalOf([&] { closed->LockSemaphore(1); }), SDataSetClosed);
  EXPECT_FALSE(t->RecordIsLocked());
  t->Edit();
  // The lock is taken when editing begins, not when the record is posted, and Cancel gives it
  // back.
  EXPECT_TRUE(t->RecordIsLocked());
  t->Cancel();
  EXPECT_FALSE(t->RecordIsLocked());
  EXPECT_TRUE(t->LockSemaphore(1));
  EXPECT_FALSE(t->LockSemaphore(0));  // outside 1..1024
}

TEST_F(TableTest, PrimaryIndexDefinitionsArePlacedOrRefused) {
  auto t = Table("two");
  t->FieldDefs().Add("A", ftInteger);
  t->FieldDefs().Add("B", ftInteger);
  t->IndexDefs().Add("", "A", TIndexOptions{ixPrimary});
  t->IndexDefs().Add("Second", "B", TIndexOptions{ixPrimary});
  EXPECT_EQ(RefusalOf([&] { t->CreateTable(); }), SOnePrimaryIndex);
  // The definitions are checked before anything is created, so the refusal leaves no table behind.
  EXPECT_FALSE(t->Exists());

  auto third = Table("third");
  third->FieldDefs().Add("A", ftInteger);
  third->FieldDefs().Add("B", ftString, {.Size = 10});
  third->IndexDefs().Add("ByA", "A", {});
  third->IndexDefs().Add("ByB", "B", {});
  // The primary index is defined last on purpose. Creating the table must move it to position 0
  // and keep ByA and ByB in their own order behind it.
  third->IndexDefs().Add("Key", "B;A", TIndexOptions{ixPrimary});
  third->CreateTable();
  auto check = Table("third");
  check->UpdateIndexDefs();
  ASSERT_EQ(check->IndexDefs().Count(), 3);
  EXPECT_EQ(check->IndexDefs().Items(0)->Fields(), "B;A");
  EXPECT_EQ(check->IndexDefs().Items(1)->Name(), "ByA");
  EXPECT_EQ(check->IndexDefs().Items(2)->Name(), "ByB");

  auto plain = Table("plainidx");
  plain->FieldDefs().Add("A", ftInteger);
  plain->IndexDefs().Add("ByA", "A", {});
  plain->CreateTable();
  auto p = Table("plainidx");
  p->UpdateIndexDefs();
  // One index was defined but two are found: with no primary index among the definitions, one on
  // RecordID is added in front.
  ASSERT_EQ(p->IndexDefs().Count(), 2);
  EXPECT_EQ(p->IndexDefs().Items(0)->Fields(), "RecordID");
  EXPECT_EQ(p->IndexDefs().Items(1)->Name(), "ByA");
}

TEST_F(TableTest, CreateAndAlterRoundTripKeepsDataAndNumbersNewColumns) {
  auto t = Table("assets");
  t->FieldDefs().Add("Code", ftString, {.Size = 8, .Required = true});
  t->FieldDefs().Add("Cost", ftCurrency, {.Description = "Cost price"});
  t->IndexDefs().Add("", "Code", TIndexOptions{ixPrimary, ixUnique});
  EXPECT_TRUE(t->StoreDefs());  // changed from outside
  t->CreateTable({.Description = "Asset ledger"});
  // Creating does not overwrite an existing table.
  EXPECT_THROW(t->CreateTable(), ETabraEngineError);  // exists already
  t->Open();
  t->Append();
  t->FieldByName("Code")->SetAsString("PC1");
  t->FieldByName("Cost")->SetAsFloat(1500);
  t->Post();
  EXPECT_EQ(RefusalOf([&] { t->AlterTable(); }), SDataSetOpen);
  EXPECT_EQ(RefusalOf([&] { t->DeleteTable(); }), SDataSetOpen);
  t->Close();

  t->InitTableFieldDefs();
  // The list is refilled from the stored table, not added to: two definitions are found, not four.
  ASSERT_EQ(t->FieldDefs().Count(), 2);
  EXPECT_EQ(t->FieldDefs().Items(1)->Description(), "Cost price");
  t->FieldDefs().Items(1)->SetDescription("Purchase cost");
  TTabraFieldDef* added = t->FieldDefs().Add("Place", ftString, {.Size = 12});
  // Number 0 marks a column the stored table does not have yet. AlterTable gives it the next
  // number after the two existing columns, 3, and writes it back into this same definition object.
  added->SetFieldNo(0);
  t->AlterTable();
  EXPECT_EQ(added->FieldNo(), 3);

  // A second component shows what was stored, independent of the definitions the first one still
  // holds.
  auto check = Table("assets");
  check->Open();
  EXPECT_EQ(check->FieldByName("Code")->AsString(), "PC1");
  EXPECT_EQ(check->FieldByName("Cost")->AsFloat(), 1500);
  // The record written before the change has no value for the new column, so it reads as null.
  EXPECT_TRUE(check->FieldByName("Place")->IsNull());
  check->Close();
  check->InitTableFieldDefs();
  EXPECT_EQ(check->FieldDefs().Items(1)->Description(), "Purchase cost");
  EXPECT_EQ(check->FieldDefs().Items(2)->FieldNo(), 3);

  check->DeleteTable();
  EXPECT_FALSE(check->Exists());
}

TEST_F(TableTest, AlterTableReportsDataLossAndAStopLeavesTheTable) {
  auto t = FilledItems({"a long name", "b"});
  t->Close();
  // AlterTable works from the component's definitions, so indexes and fields are read from the
  // table first; the new size is then the one intended difference.
  t->UpdateIndexDefs();
  int questions = 0;
  t->OnDataLost = [&](TDataSet&, TDataLossCause cause, const std::string& context,
                      bool& doContinue, bool&) {
    ++questions;
    EXPECT_EQ(cause, dlFieldConversion);
    EXPECT_EQ(context, "Name");
    // Answering false stops the restructuring. AlterTable then returns without raising an error,
    // so the result must be checked in the table.
    doContinue = false;
  };
  t->InitTableFieldDefs();
  t->FieldDefs().Items(1)->SetSize(3);  // Name VARCHAR(30) -> 3 cuts "a long name"
  t->AlterTable();
  // Only "a long name" exceeds 3 characters; "b" fits and raises no question.
  EXPECT_EQ(questions, 1);
  auto check = Table("items");
  check->Open();
  EXPECT_EQ(check->FieldByName("Name")->AsString(), "a long name");
}

}  // namespace
}  // namespace tb
