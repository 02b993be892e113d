// Selection and search over real tables: Filter text as engine filters (errors with their
// position), OnFilterRecord as a callback filter, saving and restoring filters with the range,
// key buffers and ranges, index switching, find-first / find-next, Locate and Lookup.
#include <gtest/gtest.h>

#include "engine/components/tabradataset.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::EngineCodeOf;
using dsctest::RefusalOf;
using Names = std::vector<std::string>;

// Gives each test an open dataset on six records. The names mix upper and lower case, and "alpha"
// and "Alpine" share their first letters, which the case and partial-match tests depend on.
class FiltersTest : public dsctest::TDataSetTest {
 protected:
  void SetUp() override {
    dsctest::TDataSetTest::SetUp();
    ds_ = Open();
    // Id 1..6, Amount 10..60.
    Fill(*ds_, {"Delta", "alpha", "Charlie", "bravo", "echo", "Alpine"});
    ds_->First();
  }
  Names Ids() { return Column(*ds_, "Id"); }
  std::unique_ptr<dsctest::TTestDataSet> ds_;
};

TEST_F(FiltersTest, FilterTextBecomesAnEngineFilterWhenFiltered) {
  ds_->SetFilter("Amount > 25 AND Amount < 55");
  EXPECT_EQ(Ids(), (Names{"1", "2", "3", "4", "5", "6"}));  // not filtered yet
  ds_->SetFiltered(true);
  // Amounts 30, 40 and 50 lie between the limits, which are Ids 3 to 5.
  EXPECT_EQ(Ids(), (Names{"3", "4", "5"}));
  EXPECT_EQ(ds_->RecordCount(), 3);
  // On a filtered dataset a new text takes effect at once, without setting Filtered again.
  ds_->SetFilter("Name = 'bravo'");
  EXPECT_EQ(Ids(), (Names{"4"}));
  ds_->SetFiltered(false);
  EXPECT_EQ(ds_->RecordCount(), 6);
}

TEST_F(FiltersTest, FilterOptionsReachTheEngineFilter) {
  // The trailing star asks for a partial match. With case respected only "alpha" fits; ignoring
  // case adds "Alpine".
  ds_->SetFilter("Name = 'al*'");
  ds_->SetFiltered(true);
  EXPECT_EQ(Ids(), (Names{"2"}));
  ds_->SetFilterOptions({foCaseInsensitive});
  EXPECT_EQ(Ids(), (Names{"2", "6"}));
  // Without partial comparison the star is an ordinary character, and no name equals "al*".
  ds_->SetFilterOptions({foCaseInsensitive, foNoPartialCompare});
  EXPECT_EQ(Ids(), (Names{}));
}

TEST_F(FiltersTest, ABadFilterIsRefusedWhenBuiltWithItsPosition) {
  // Not filtered: nothing is built, so nothing is refused yet.
  ds_->SetFilter("Amount > ");
  // Caught by hand because the test needs the error's position and message as well as its code.
  try {
    ds_->SetFiltered(true);
    FAIL() << "no filter error";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_INVALIDFILTER);
    EXPECT_EQ(e.Context().Line, 1);
    EXPECT_GT(e.Context().Column, 1);
    EXPECT_NE(std::string(e.what()).find("Filter error for the table"), std::string::npos);
  }
  // SetFiltered stores true before building the filter, so this checks that a failed build puts
  // the property back.
  EXPECT_FALSE(ds_->Filtered());
  EXPECT_EQ(ds_->RecordCount(), 6);
  // Changing the text while filtered builds it at once.
  ds_->SetFilter("Id = 2");
  ds_->SetFiltered(true);
  EXPECT_EQ(EngineCodeOf([&] { ds_->SetFilter("Id = = 3"); }), TABRA_INVALIDFILTER);
  // The refused text was never stored, because the filter is built first.
  EXPECT_EQ(ds_->Filter(), "Id = 2");
  EXPECT_EQ(Ids(), (Names{"2"}));
}

TEST_F(FiltersTest, OnFilterRecordIsACallbackFilter) {
  int calls = 0;
  ds_->SetOnFilterRecord([&](TDataSet& ds, bool& accept) {
    ++calls;
    accept = ds.FieldByName("Id")->AsInteger() % 2 == 0;
  });
  // Storing a handler on an unfiltered dataset builds no filter, so nothing has called it.
  EXPECT_EQ(calls, 0);
  ds_->SetFiltered(true);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(Ids(), (Names{"2", "4", "6"}));
  // Both filters together.
  ds_->SetFilter("Amount > 30");
  // The handler passes 2, 4 and 6, the text passes 4, 5 and 6; a record needs both.
  EXPECT_EQ(Ids(), (Names{"4", "6"}));
  ds_->SetOnFilterRecord({});
  EXPECT_EQ(Ids(), (Names{"4", "5", "6"}));
}

TEST_F(FiltersTest, AFailingFilterHandlerGoesToTheApplicationAndKeepsItsAnswer) {
  int reported = 0;
  SetApplicationExceptionHandler([&](std::exception_ptr) { ++reported; });
  ds_->SetOnFilterRecord([](TDataSet& ds, bool& accept) {
    const int32_t id = ds.FieldByName("Id")->AsInteger();
    // The answer is set before the throw, so 5 and 6 stay accepted although their calls fail, and
    // only 2 is rejected.
    accept = id != 2;
    if (id >= 5) throw std::runtime_error("handler failed");
  });
  ds_->SetFiltered(true);
  const Names ids = Ids();
  ds_->SetFiltered(false);
  // Cleared because the handler refers to a local variable of this test.
  SetApplicationExceptionHandler({});
  EXPECT_GT(reported, 0);
  EXPECT_EQ(ids, (Names{"1", "3", "4", "5", "6"}));
}

TEST_F(FiltersTest, SettingFilteredToItsValueStillMovesToTheFirstRecord) {
  ds_->SetFilter("Id > 2");
  ds_->SetFiltered(true);
  ds_->Last();
  ds_->SetFiltered(true);
  // The second call changes nothing in the filter but still goes to the first passing record, Id
  // 3.
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 3);
}

TEST_F(FiltersTest, FindFirstAndFindNextSearchWithTheFilterOfAnUnfilteredDataset) {
  ds_->SetFilter("Amount >= 30");
  EXPECT_TRUE(ds_->FindFirst());
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 3);
  EXPECT_TRUE(ds_->FindNext());
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 4);
  EXPECT_TRUE(ds_->FindLast());
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 6);
  // Nothing follows Id 6, and the failed search leaves the dataset there: the FindPrior below
  // reaches 5.
  EXPECT_FALSE(ds_->FindNext());
  EXPECT_TRUE(ds_->FindPrior());
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 5);
  EXPECT_TRUE(ds_->Found());
  // The dataset itself stays unfiltered.
  EXPECT_FALSE(ds_->Filtered());
  EXPECT_EQ(ds_->RecordCount(), 6);
  // With the search filter off again, Next steps from 5 to 6 in the plain record order.
  ds_->Next();
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 6);
}

TEST_F(FiltersTest, KeyRangesRestrictTheActiveIndex) {
  ds_->SwitchToIndex("ByName");
  ds_->First();
  // The index order ignores case: "alpha" comes before "Alpine" because h sorts before i.
  EXPECT_EQ(Column(*ds_, "Name"), (Names{"alpha", "Alpine", "bravo", "Charlie", "Delta", "echo"}));
  ds_->EditKeyBuffer(TTabraDataSet::kiRangeStart, true);
  ds_->FieldByName("Name")->SetAsString("B");
  // Post ends the key edit and keeps the key. It adds no record, as the count of six at the end
  // shows.
  ds_->Post();
  ds_->EditKeyBuffer(TTabraDataSet::kiRangeEnd, true);
  ds_->FieldByName("Name")->SetAsString("D");
  ds_->Post();
  EXPECT_TRUE(ds_->ApplyKeyRange());
  EXPECT_FALSE(ds_->ApplyKeyRange());  // unchanged buffers leave the cursor alone
  ds_->First();
  // "Delta" is longer than the end key "D" and sorts after it, so it falls outside the range.
  EXPECT_EQ(Column(*ds_, "Name"), (Names{"bravo", "Charlie"}));
  EXPECT_TRUE(ds_->ResetKeyRange());
  EXPECT_FALSE(ds_->ResetKeyRange());
  ds_->First();
  EXPECT_EQ(ds_->RecordCount(), 6);
}

TEST_F(FiltersTest, LinkRangesAndKeyValuesFillTheLeadingIndexFields) {
  ds_->SetLinkRanges({Variant(4)});
  EXPECT_TRUE(ds_->ApplyKeyRange());
  ds_->First();
  // One value fills both ends of the range, leaving the single matching record.
  EXPECT_EQ(Ids(), (Names{"4"}));
  ds_->SetKeyValues(TTabraDataSet::kiLookup, {Variant(5)});
  int32_t count = 0;
  // Reads the key header directly: the field count is in bytes 4 to 7, and the flag checked below
  // is byte 0.
  std::memcpy(&count, ds_->GetKeyBuffer(TTabraDataSet::kiLookup) + 4, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ds_->GetKeyBuffer(TTabraDataSet::kiLookup)[0], 1);
}

TEST_F(FiltersTest, SaveAndRestoreFiltersBringBackFiltersAndRangeTogether) {
  ds_->SetFilter("Amount < 55");
  ds_->SetFiltered(true);
  ds_->SetLinkRanges({Variant(2)});
  // SetLinkRanges made both ends 2. Clearing the end and entering 5 widens the range to 2 through
  // 5.
  ds_->EditKeyBuffer(TTabraDataSet::kiRangeEnd, true);
  ds_->FieldByName("Id")->SetAsInteger(5);
  ds_->Post();
  ASSERT_TRUE(ds_->ApplyKeyRange());
  ds_->First();
  ASSERT_EQ(Ids(), (Names{"2", "3", "4", "5"}));

  ds_->SaveAndClearFilters();
  EXPECT_FALSE(ds_->Filtered());
  EXPECT_EQ(ds_->Filter(), "");
  // The flag byte shows that the key buffers were reset together with the filter properties.
  EXPECT_EQ(ds_->GetKeyBuffer(TTabraDataSet::kiRangeStart)[0], 0);
  ds_->RestoreFilters();
  EXPECT_TRUE(ds_->Filtered());
  EXPECT_EQ(ds_->Filter(), "Amount < 55");
  ds_->First();
  // The range has to be back on the cursor too: the filter alone would also let Id 1 through.
  EXPECT_EQ(Ids(), (Names{"2", "3", "4", "5"}));

  ds_->ClearFilters();
  EXPECT_FALSE(ds_->Filtered());
  EXPECT_EQ(ds_->Filter(), "");
  // ClearFilters removes the range as well as the filter, so all six records return.
  EXPECT_EQ(Ids(), (Names{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(FiltersTest, IndexFieldsNameTheActiveIndexsFields) {
  ASSERT_EQ(ds_->IndexFieldCount(), 1);
  EXPECT_EQ(ds_->IndexFields(0)->FieldName(), "Id");
  EXPECT_EQ(RefusalOf([&] { ds_->IndexFields(1); }), "Field index out of range");
  ds_->SwitchToIndex("ByName");
  EXPECT_EQ(ds_->IndexFields(0)->FieldName(), "Name");
  // The engine rejects the name, and its error code reaches the caller unchanged.
  EXPECT_EQ(EngineCodeOf([&] { ds_->SwitchToIndex("NoSuchIndex"); }), TABRA_INVALIDINDEXNAME);

  // The default primary index is over the record identifier, which no field shows.
  auto plain = Open("plain");
  ASSERT_EQ(plain->IndexFieldCount(), 1);
  EXPECT_EQ(RefusalOf([&] { plain->IndexFields(0); }), "Cannot access index field 'RecordID'");
}

TEST_F(FiltersTest, LocateFindsExactPartialAndCaseInsensitiveValues) {
  struct Case {
    const char* Fields;
    Variant Values;
    TLocateOptions Options;
    int32_t Id;  // 0: not found
  };
  // Ignoring case, "alp" matches both "alpha" and "Alpine", and the lower Id, 2, is found first.
  // With case respected "Alp" fits only Id 6.
  const Case cases[] = {
      {"Id", Variant(4), {}, 4},
      {"Name", Variant("Charlie"), {}, 3},
      {"Name", Variant("charlie"), {}, 0},
      {"Name", Variant("charlie"), {loCaseInsensitive}, 3},
      {"Name", Variant("Alp"), {loPartialKey}, 6},
      {"Name", Variant("alp"), {loPartialKey, loCaseInsensitive}, 2},
      {"Amount", Variant(50.0), {}, 5},
      {"Amount;Name", Variant::ArrayOf({Variant(20.0), Variant("alpha")}), {}, 2},
      {"Amount;Name", Variant::ArrayOf({Variant(20.0), Variant("bravo")}), {}, 0},
      {"Name", Variant("zulu"), {}, 0},
  };
  for (const Case& c : cases) {
    // Starts each case from the same record, so a hit cannot come from where the previous case
    // ended.
    ds_->First();
    const bool found = ds_->Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.Id != 0) << c.Fields << " " << c.Values.AsString();
    if (found) {
      EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), c.Id) << c.Fields;
    }
    EXPECT_EQ(ds_->Found(), found);
  }
  // Through the active index too.
  ds_->SwitchToIndex("ByName");
  EXPECT_TRUE(ds_->Locate("Name", Variant("echo"), {}));
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 5);
  // "echo" is last by name, so reaching the end shows that Locate left the dataset in the order of
  // the active index.
  ds_->Next();
  EXPECT_TRUE(ds_->Eof());
}

TEST_F(FiltersTest, LocateRefusesWhatItCannotSearch) {
  EXPECT_EQ(RefusalOf([&] { ds_->Locate("Note", Variant("x"), {}); }),
            "Blob field 'Note' not allowed in locate or lookup");
  EXPECT_EQ(RefusalOf([&] { ds_->Locate("", Variant("x"), {}); }),
            "No fields specified for locate");
  EXPECT_EQ(RefusalOf([&] { ds_->Locate("Nope", Variant("x"), {}); }), "Field 'Nope' not found");
  // Builds 129 entries; a repeated name counts each time, so no wide table is needed.
  std::string many = "Id";
  for (int i = 0; i < 128; ++i) many += ";Id";
  EXPECT_EQ(RefusalOf([&] { ds_->Locate(many, Variant(1), {}); }), "Too many fields for locate");
}

TEST_F(FiltersTest, LookupAnswersTheResultFieldsWithoutMoving) {
  ds_->First();
  ds_->Next();
  // Two result fields come back as an array in the order they were asked for.
  const Variant v = ds_->Lookup("Name", Variant("echo"), "Id;Amount");
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v[0].AsInteger(), 5);
  EXPECT_DOUBLE_EQ(v[1].AsDouble(), 50.0);
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 2);
  EXPECT_TRUE(ds_->Lookup("Name", Variant("zulu"), "Id").IsNull());
  // Moving on to Id 3 shows that the lookup left neither the fields nor the later navigation at
  // the record it found.
  ds_->Next();
  EXPECT_EQ(ds_->FieldByName("Id")->AsInteger(), 3);
}

}  // namespace
}  // namespace tb
