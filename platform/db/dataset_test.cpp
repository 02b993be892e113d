// The dataset state machine over the in-memory dataset: states, the buffer ring, events in
// their order, error actions, calculated and look-up fields, master/detail links and
// DisableControls counting.
#include "platform/db/dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/datasource.h"
#include "platform/db/fieldkinds.h"
#include "platform/db/testing/memdataset.h"

namespace tb {
namespace {

using testing::TMemDataSet;

// A dataset of codes and amounts: ("A", 10) ... one row per code given.
std::unique_ptr<TMemDataSet> MakeCodes(const std::vector<std::string>& codes,
                                       TComponent* owner = nullptr) {
  auto ds = std::make_unique<TMemDataSet>(owner);
  // Definitions go in before Open, because the default fields that the loop below fills are
  // created from them at open.
  ds->FieldDefs().Add("Code", ftString, 10);
  ds->FieldDefs().Add("Amount", ftInteger);
  ds->Open();
  // Row i counted from 1 holds i * 10, so {"A", "B", "C"} gives 10, 20, 30. The filter and search
  // tests below depend on these amounts.
  int amount = 10;
  for (const std::string& c : codes) {
    ds->Append();
    ds->FieldByName("Code")->SetAsString(c);
    ds->FieldByName("Amount")->SetAsInteger(amount);
    amount += 10;
    ds->Post();
  }
  // Each Post leaves the dataset on the row just added. First brings it back to the top, so a test
  // starts on its first code with Bof true; for an empty list there is no row to move to.
  ds->First();
  return ds;
}

// Walks the whole dataset and leaves it on the last record with Eof set, so a test must check its
// position before calling this. First also posts a pending edit. Eof turns true only when a Next
// finds no further record, so the last code is still collected; an empty dataset returns an empty
// vector.
std::vector<std::string> AllCodes(TDataSet& ds) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName("Code")->AsString());
    ds.Next();
  }
  return out;
}

// Records every event of a dataset by name.
struct EventLog {
  std::vector<std::string> names;
  // Replaces whatever handlers these events had, so a test that needs its own handler must assign
  // it after Attach. Open, close, refresh and calculation events are not hooked and never show up
  // in names.
  void Attach(TDataSet& ds) {
    // Each handler keeps this pointer and the literal's address, so the log must stay where it is
    // for as long as the dataset can fire these events.
    auto add = [this](const char* name) { return [this, name](TDataSet&) { names.push_back(name); }; };
    ds.BeforeInsert = add("BeforeInsert");
    ds.AfterInsert = add("AfterInsert");
    ds.BeforeEdit = add("BeforeEdit");
    ds.AfterEdit = add("AfterEdit");
    ds.BeforePost = add("BeforePost");
    ds.AfterPost = add("AfterPost");
    ds.BeforeCancel = add("BeforeCancel");
    ds.AfterCancel = add("AfterCancel");
    ds.BeforeDelete = add("BeforeDelete");
    ds.AfterDelete = add("AfterDelete");
    ds.BeforeScroll = add("BeforeScroll");
    ds.AfterScroll = add("AfterScroll");
    ds.OnNewRecord = add("OnNewRecord");
  }
};

// A data link that counts what reaches it.
class CountingLink : public TDataLink {
 public:
  // Tests read a baseline once the link is attached and compare sums with it, since attaching
  // already sends notifications of its own.
  int changes = 0, scrolls = 0, states = 0, records = 0;

 protected:
  void DataSetChanged() override { ++changes; }
  void DataSetScrolled(int) override { ++scrolls; }
  // Edit-state changes and open or close changes share one counter.
  void EditingChanged() override { ++states; }
  void ActiveChanged() override { ++states; }
  void RecordChanged(TField*) override { ++records; }
};

TEST(DataSetStates, OpenShowsTheFirstRecordAndCloseGoesInactive) {
  auto ds = MakeCodes({"A", "B", "C"});
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->Close();
  EXPECT_EQ(ds->State(), dsInactive);
  // First checks browse mode before it moves, and that check raises on a closed dataset.
  EXPECT_THROW(ds->First(), EDatabaseError);
}

TEST(DataSetStates, EditOnAnEmptyDatasetAppends) {
  auto ds = MakeCodes({});
  // Fatal on failure, since with a record present Edit would take the ordinary dsEdit path and the
  // rest would test something else.
  ASSERT_TRUE(ds->IsEmpty());
  ds->Edit();
  EXPECT_EQ(ds->State(), dsInsert);
  ds->FieldByName("Code")->SetAsString("N");
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "N");
}

TEST(DataSetStates, PostInInsertAddsAndPositionsOnTheNewRecord) {
  auto ds = MakeCodes({"A", "B", "C"});
  ds->Next();  // on B
  // Insert opens the new record in front of the current one: with B current, X takes position 2
  // and B moves to 3.
  ds->Insert();
  ds->FieldByName("Code")->SetAsString("X");
  ds->Post();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "X");
  // Checked before AllCodes, which moves to the end of the dataset.
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(AllCodes(*ds), (std::vector<std::string>{"A", "X", "B", "C"}));
  ds->Last();
  ds->Append();
  ds->FieldByName("Code")->SetAsString("Z");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "Z");
  // The order is now A, X, B, C, Z, so the appended record is number 5.
  EXPECT_EQ(ds->RecNo(), 5);
}

TEST(DataSetStates, CancelRestoresTheOldValues) {
  auto ds = MakeCodes({"A", "B"});
  ds->Edit();
  ds->FieldByName("Code")->SetAsString("changed");
  // OldValue reads the stored record while the edit is pending, so it still gives "A" although the
  // field itself reads "changed".
  EXPECT_EQ(ds->FieldByName("Code")->OldValue().AsString(), "A");
  ds->Cancel();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
  // Cancelling an insert drops the new record and goes back to the one that was current, so the
  // count stays 2 and A shows again.
  ds->Insert();
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
}

// Starting on B of A, B, C: deleting B shows C, deleting C at the end falls back to A, and
// deleting A leaves nothing, so the fourth Delete has no record and raises.
TEST(DataSetStates, DeleteMovesToTheNextRecordOrThePriorAtTheEnd) {
  auto ds = MakeCodes({"A", "B", "C"});
  ds->Next();
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "C");
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_THROW(ds->Delete(), EDatabaseError);
}

TEST(DataSetStates, CheckBrowseModePostsAPendingEdit) {
  auto ds = MakeCodes({"A", "B"});
  ds->Edit();
  ds->FieldByName("Amount")->SetAsInteger(99);
  ds->CheckBrowseMode();
  EXPECT_EQ(ds->State(), dsBrowse);
  // Leaving the record and coming back makes the value come from the stored record rather than
  // from the buffer that was edited.
  ds->Next();
  ds->First();
  EXPECT_EQ(ds->FieldByName("Amount")->AsInteger(), 99);
  // Scrolling also posts first.
  ds->Edit();
  ds->FieldByName("Amount")->SetAsInteger(7);
  // Next goes through the same browse-mode check, so 7 is stored before the move.
  ds->Next();
  ds->First();
  EXPECT_EQ(ds->FieldByName("Amount")->AsInteger(), 7);
}

TEST(DataSetStates, SettingAFieldInBrowseIsRefusedWithTheDatasetName) {
  auto ds = MakeCodes({"A"});
  try {
    ds->FieldByName("Code")->SetAsString("x");
    // FAIL returns from the test function instead of throwing, so the catch below cannot swallow
    // it. The try form is used because EXPECT_THROW cannot compare the message text.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
  }
  // Once the dataset has a name, its errors start with that name and a colon; the unnamed case
  // above has no prefix.
  ds->SetName("tblSales");
  try {
    ds->FieldByName("Code")->SetAsString("x");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tblSales: Dataset not in edit or insert mode");
  }
  try {
    ds->FieldByName("Nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tblSales: Field 'Nope' not found");
  }
}

TEST(DataSetStates, ReadOnlyDatasetAndFieldsRefuseChanges) {
  auto ds = MakeCodes({"A"});
  ds->FieldByName("Code")->SetReadOnly(true);
  // A read-only field does not stop the record from entering dsEdit; only the write to that field
  // is refused. A read-only dataset, further down, is refused at Edit and Append already.
  ds->Edit();
  EXPECT_THROW(ds->FieldByName("Code")->SetAsString("x"), EDatabaseError);
  ds->Cancel();
  ds->SetReadOnly(true);
  EXPECT_THROW(ds->Edit(), EDatabaseError);
  EXPECT_THROW(ds->Append(), EDatabaseError);
}

TEST(DataSetStates, RequiredFieldsMustHaveAValueOnPost) {
  auto ds = MakeCodes({"A"});
  ds->FieldByName("Amount")->SetRequired(true);
  ds->Append();
  // Amount stays null, which is what Post must refuse.
  ds->FieldByName("Code")->SetAsString("B");
  try {
    ds->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Amount' must have a value");
  }
  // The required check runs before InternalPost, so nothing was stored and the record stays open
  // in dsInsert for the user to complete or cancel.
  EXPECT_EQ(ds->State(), dsInsert);
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DataSetNavigation, MoveBySetsBofAndEofAtTheEnds) {
  auto ds = MakeCodes({"A", "B", "C"});
  // From A only two moves are possible, to B and C. The third attempt finds no record and sets
  // Eof, and the result counts real moves: 2, not 5. The way back gives -2 and sets Bof in the
  // same manner.
  EXPECT_EQ(ds->MoveBy(5), 2);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "C");
  EXPECT_EQ(ds->MoveBy(-5), -2);
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 3);
  ds->SetRecNo(2);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "B");
}

TEST(DataSetNavigation, BookmarksReturnToTheirRecord) {
  auto ds = MakeCodes({"A", "B", "C", "D"});
  ds->Next();
  TBookmark b = ds->GetBookmark();
  ds->Last();
  EXPECT_TRUE(ds->BookmarkValid(b));
  ds->GotoBookmark(b);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "B");
  TBookmark last;
  ds->Last();
  last = ds->GetBookmark();
  // B comes before D, hence -1. An empty bookmark sorts behind a present one, whichever side it is
  // passed on.
  EXPECT_EQ(ds->CompareBookmarks(b, last), -1);
  EXPECT_EQ(ds->CompareBookmarks(b, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, b), 1);
  // Back to B first, so that Delete removes the very record b refers to.
  ds->GotoBookmark(b);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(b));
  EXPECT_THROW(ds->GotoBookmark(b), EDatabaseError);
}

TEST(DataSetNavigation, AGridOfFourBuffersScrollsThroughTenRecords) {
  auto ds = MakeCodes({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  TDataSource src(nullptr);
  src.SetDataSet(ds.get());
  CountingLink grid;
  // Set before the link is attached, so attaching raises the dataset's ring to four buffers and
  // fills them.
  grid.SetBufferCount(4);
  grid.SetDataSource(&src);
  EXPECT_EQ(ds->BufferCount(), 4);
  EXPECT_EQ(grid.RecordCount(), 4);
  // Every row of the window shows its own record.
  auto row = [&](int i) {
    // Makes the link's active row i for a moment, so that the fields read that row's buffer. The
    // saved row must be put back, otherwise the dataset would stay on the wrong record.
    int saved = grid.ActiveRecord();
    grid.SetActiveRecord(i);
    std::string code = ds->FieldByName("Code")->AsString();
    grid.SetActiveRecord(saved);
    return code;
  };
  ds->First();
  EXPECT_EQ(row(0) + row(1) + row(2) + row(3), "0123");
  // From 0 the first three steps stay inside the window 0123 and reach its last row; the other
  // three scroll it one record each, giving 3456 with row 3 active.
  ds->MoveBy(6);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "6");
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(row(0) + row(1) + row(2) + row(3), "3456");
  // From 6 three steps climb to row 0, which is record 3, and two more scroll the window back to
  // 1234 with row 0 active.
  ds->MoveBy(-5);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "1");
  EXPECT_EQ(grid.ActiveRecord(), 0);
  EXPECT_EQ(row(0) + row(1) + row(2) + row(3), "1234");
  ds->MoveBy(2);  // "3", in the middle of the window
  // Without the grid the ring shrinks to one buffer. The current record sat in row 2 of 1234, so
  // its buffer has to be the one that survives.
  grid.SetDataSource(nullptr);
  EXPECT_EQ(ds->BufferCount(), 1);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "3");
  // Also checks the cursor after the shrink: it must continue from 3 and read 4, not from the old
  // end of the window.
  ds->Next();
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "4");
}

TEST(DataSetNavigation, BlockReadWalksWithoutTellingTheLinks) {
  auto ds = MakeCodes({"A", "B", "C", "D", "E"});
  TDataSource src(nullptr);
  src.SetDataSet(ds.get());
  CountingLink link;
  link.SetDataSource(&src);
  int seen = link.changes + link.scrolls + link.states;
  // Five records do not divide evenly into blocks of three, so the walk crosses a block boundary
  // and ends in a partly filled block.
  ds->SetBlockReadSize(3);
  EXPECT_EQ(ds->State(), dsBlockRead);
  std::string codes;
  for (; !ds->Eof(); ds->Next()) codes += ds->FieldByName("Code")->AsString();
  EXPECT_EQ(codes, "ABCDE");
  EXPECT_EQ(link.changes + link.scrolls + link.states, seen);
  // Leaves the walk on the record it reached, E, and drops the ring back to the single buffer the
  // link needs.
  ds->SetBlockReadSize(0);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Code")->AsString(), "E");
  EXPECT_EQ(ds->BufferCount(), 1);
}

TEST(DataSetEvents, ScrollEventsFireOnlyWhenThePositionChanges) {
  auto ds = MakeCodes({"A", "B"});
  EventLog log;
  log.Attach(*ds);
  ds->Next();
  // BeforeScroll fires before the move is tried, AfterScroll only if the record changed, so this
  // call adds one name and the total is three.
  ds->Next();  // runs into the end: no move
  EXPECT_EQ(log.names, (std::vector<std::string>{"BeforeScroll", "AfterScroll", "BeforeScroll"}));
}

TEST(DataSetEvents, RecordOperationsFireInTheFrameworksOrder) {
  auto ds = MakeCodes({"A"});
  EventLog log;
  log.Attach(*ds);
  std::string stateAtNewRecord;
  // Takes the place of the handler Attach installed, so it logs the name itself to keep the
  // sequence complete.
  ds->OnNewRecord = [&](TDataSet& d) {
    log.names.push_back("OnNewRecord");
    stateAtNewRecord = d.State() == dsInsert ? "insert" : "other";
    // Writing a field is allowed here because the state is already dsInsert when the event fires.
    d.FieldByName("Amount")->SetAsInteger(5);
  };
  ds->Append();
  ds->FieldByName("Code")->SetAsString("B");
  ds->Post();
  ds->Edit();
  ds->Cancel();
  // Removes B, the row just posted, and shows A again, which is why AfterScroll follows
  // AfterDelete and one record remains.
  ds->Delete();
  EXPECT_EQ(stateAtNewRecord, "insert");
  EXPECT_EQ(log.names,
            (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                                      "AfterScroll", "BeforePost", "AfterPost", "BeforeEdit",
                                      "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeDelete",
                                      "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DataSetEvents, OnNewRecordRunsBeforeTheInsertShows) {
  auto ds = MakeCodes({"A"});
  TDataSource src(nullptr);
  src.SetDataSet(ds.get());
  std::vector<std::string> seen;
  ds->OnNewRecord = [&](TDataSet& d) { d.FieldByName("Code")->SetAsString("default"); };
  src.OnDataChange = [&](TDataSource&, TField* f) {
    // A null field means the whole record changed. Notifications for a single field are skipped,
    // so the default written by OnNewRecord cannot enter the list through its own field change.
    if (f == nullptr) seen.push_back(ds->FieldByName("Code")->AsString());
  };
  ds->Append();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "default");
  // Values set in OnNewRecord do not count as a modification.
  EXPECT_FALSE(ds->Modified());
}

TEST(DataSetEvents, AnExceptionInABeforeEventLeavesTheStateAsItWas) {
  auto ds = MakeCodes({"A", "B"});
  auto refuse = [](TDataSet&) { throw EDatabaseError("refused"); };
  struct Case {
    const char* name;
    // A pointer to member lets one loop hook a different event per case; the lambdas capture
    // nothing, so they convert to the plain function pointer below.
    TDataSetNotifyEvent TDataSet::*event;
    void (*op)(TDataSet&);
    TDataSetState before;
  };
  const Case cases[] = {
      {"BeforeEdit", &TDataSet::BeforeEdit, [](TDataSet& d) { d.Edit(); }, dsBrowse},
      {"BeforeInsert", &TDataSet::BeforeInsert, [](TDataSet& d) { d.Insert(); }, dsBrowse},
      {"BeforeScroll", &TDataSet::BeforeScroll, [](TDataSet& d) { d.Next(); }, dsBrowse},
      {"BeforeDelete", &TDataSet::BeforeDelete, [](TDataSet& d) { d.Delete(); }, dsBrowse},
      {"BeforePost", &TDataSet::BeforePost, [](TDataSet& d) { d.Post(); }, dsEdit},
      {"BeforeCancel", &TDataSet::BeforeCancel, [](TDataSet& d) { d.Cancel(); }, dsEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round starts in browse state on A, with the previous handler removed.
    ds->First();
    if (c.before == dsEdit) {
      ds->Edit();
      // Gives the Post and Cancel cases a pending change, whose survival is checked after the
      // refusal.
      ds->FieldByName("Amount")->SetAsInteger(1);
    }
    (*ds).*c.event = refuse;
    EXPECT_THROW(c.op(*ds), EDatabaseError);
    (*ds).*c.event = nullptr;
    EXPECT_EQ(ds->State(), c.before);
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName("Code")->AsString(), "A");
    if (c.before == dsEdit) {
      EXPECT_EQ(ds->FieldByName("Amount")->AsInteger(), 1);
      // Without this the First of the next round would post the pending edit.
      ds->Cancel();
    }
  }
}

// A dataset whose post fails a given number of times with a database error.
class FlakyDataSet : public TMemDataSet {
 public:
  int failures = 0;

 protected:
  // Throws before the inherited post runs, so a failed attempt stores nothing. The counter drops
  // first, so repeated retries do reach the real post.
  void InternalPost() override {
    if (failures > 0) {
      --failures;
      throw EDatabaseError("Record locked");
    }
    TMemDataSet::InternalPost();
  }
};

TEST(DataSetEvents, PostErrorActionsFailAbortOrRetry) {
  FlakyDataSet ds;
  ds.FieldDefs().Add("Code", ftString, 10);
  ds.Open();
  int asked = 0;
  // Captured by reference, so assigning answer later changes what the same handler replies.
  TDataAction answer = daRetry;
  ds.OnPostError = [&](TDataSet&, EDatabaseError& e, TDataAction& action) {
    ++asked;
    EXPECT_STREQ(e.what(), "Record locked");
    action = answer;
  };
  ds.Append();
  // Attempts one and two fail and take failures from 2 to 0, asking the handler each time; the
  // third stores the record.
  ds.failures = 2;
  ds.Post();  // retried twice, then posted
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ds.RecordCount(), 1);
  struct Case {
    TDataAction action;
    bool abort;
  } const cases[] = {{daFail, false}, {daAbort, true}};
  for (const Case& c : cases) {
    answer = c.action;
    ds.Append();
    ds.failures = 1;
    if (c.abort) EXPECT_THROW(ds.Post(), EAbort);
    else EXPECT_THROW(ds.Post(), EDatabaseError);
    // Both actions leave the unposted record in dsInsert. The Cancel after it matters, since the
    // next Append would otherwise try to post that record first.
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
  }
}

TEST(DataSetFields, CalculatedFieldsRecomputeOnScrollAndPost) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Qty", ftInteger);
  ds.FieldDefs().Add("Price", ftFloat);
  // Once persistent fields are declared the dataset creates no default ones, so Qty and Price need
  // field objects too. Each is owned by ds and matched to its data by field name.
  auto* qty = new TIntegerField(&ds);
  qty->SetFieldName("Qty");
  qty->SetDataSet(&ds);
  auto* price = new TFloatField(&ds);
  price->SetFieldName("Price");
  price->SetDataSet(&ds);
  // Total has no field definition: its value lives in the calculated area of the record buffer and
  // is produced by OnCalcFields alone.
  auto* total = new TFloatField(&ds);
  total->SetFieldName("Total");
  total->SetCalculated(true);
  total->SetDataSet(&ds);
  int calcs = 0;
  ds.OnCalcFields = [&](TDataSet&) {
    ++calcs;
    // Assigning a calculated field works here because the dataset is in a calculation state during
    // the event; the last check of the test shows the refusal in browse state.
    total->SetAsFloat(qty->AsInteger() * price->AsFloat());
  };
  ds.Open();
  // Values follow field order: Qty 2 and Price 1.5 give a total of 3.0, the next row 3 * 2.0 =
  // 6.0, and changing Qty to 10 there gives 20.0.
  ds.AppendRecord({2, 1.5});
  ds.AppendRecord({3, 2.0});
  ds.First();
  EXPECT_EQ(total->AsFloat(), 3.0);
  ds.Next();
  EXPECT_EQ(total->AsFloat(), 6.0);
  ds.Edit();
  qty->SetAsInteger(10);
  EXPECT_EQ(total->AsFloat(), 20.0);  // recomputed when a data field changes
  ds.Post();
  EXPECT_EQ(total->AsFloat(), 20.0);
  EXPECT_GT(calcs, 0);
  EXPECT_THROW(total->SetAsFloat(1), EDatabaseError);  // browse state
}

TEST(DataSetFields, LookupFieldsFollowTheirKeyThroughASecondDataset) {
  auto customers = MakeCodes({"C1", "C2"});
  customers->First();
  customers->Edit();
  customers->FieldByName("Code")->SetAsString("C1");
  customers->Post();
  // The look-up source, declared before sales and therefore destroyed after it.
  TMemDataSet names;
  names.FieldDefs().Add("Code", ftString, 10);
  names.FieldDefs().Add("Name", ftString, 30);
  names.Open();
  names.AppendRecord({"C1", "Ahmad Trading"});
  names.AppendRecord({"C2", "Bee Hardware"});
  TMemDataSet sales;
  sales.FieldDefs().Add("Cust", ftString, 10);
  auto* cust = new TStringField(&sales);
  cust->SetFieldName("Cust");
  cust->SetSize(10);
  cust->SetDataSet(&sales);
  auto* custName = new TStringField(&sales);
  custName->SetFieldName("CustName");
  custName->SetSize(30);
  // For each sales record the value of Cust is searched in the Code field of names, and the Name
  // found there becomes this field's value.
  custName->SetFieldKind(fkLookup);
  custName->SetLookupDataSet(&names);
  custName->SetKeyFields("Cust");
  custName->SetLookupKeyFields("Code");
  custName->SetLookupResultField("Name");
  custName->SetDataSet(&sales);
  sales.Open();
  sales.AppendRecord({"C2"});
  EXPECT_EQ(custName->AsString(), "Bee Hardware");
  sales.Edit();
  cust->SetAsString("C1");
  EXPECT_EQ(custName->AsString(), "Ahmad Trading");
  // A key without a match gives null; the name found for the previous key is not kept.
  cust->SetAsString("C9");
  EXPECT_TRUE(custName->IsNull());
  sales.Cancel();
  EXPECT_EQ(custName->AsString(), "Bee Hardware");
  EXPECT_EQ(names.FieldByName("Code")->AsString(), "C2");  // last appended stays current
  // Incomplete look-up information is refused at open.
  sales.Close();
  custName->SetLookupResultField("");
  EXPECT_THROW(sales.Open(), EDatabaseError);
}

TEST(DataSetSearch, LocateAndLookup) {
  auto ds = MakeCodes({"Apple", "Banana", "Cherry"});
  EXPECT_TRUE(ds->Locate("Code", "banana", {loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Amount")->AsInteger(), 20);
  EXPECT_TRUE(ds->Locate("Code", "Ch", {loPartialKey}));
  EXPECT_EQ(ds->RecNo(), 3);
  // Without options the comparison respects case, so "banana" misses "Banana" and the position
  // stays on record 3.
  EXPECT_FALSE(ds->Locate("Code", "banana", {}));
  EXPECT_EQ(ds->RecNo(), 3);
  // Several key fields take an array with one value per field, in the order of the list.
  EXPECT_TRUE(ds->Locate("Code;Amount", Variant::ArrayOf({"Apple", 10}), {}));
  EXPECT_EQ(ds->RecNo(), 1);
  // Several result fields come back as an array in list order, so v[0] is the Code of the row
  // whose Amount is 30.
  Variant v = ds->Lookup("Amount", 30, "Code;Amount");
  ASSERT_TRUE(v.IsArray());
  EXPECT_EQ(v[0].AsString(), "Cherry");
  EXPECT_EQ(ds->RecNo(), 1);  // Lookup does not move
  EXPECT_TRUE(ds->Lookup("Code", "Zed", "Amount").IsNull());
}

TEST(DataSetSearch, FilteredRecordsAreSkippedAndCounted) {
  auto ds = MakeCodes({"A", "B", "C", "D"});
  ds->SetOnFilterRecord([](TDataSet& d, bool& accept) {
    // Of the amounts 10, 20, 30 and 40 only 20 and 40 divide by 20, which leaves B and D.
    accept = d.FieldByName("Amount")->AsInteger() % 20 == 0;
  });
  ds->SetFiltered(true);
  EXPECT_EQ(AllCodes(*ds), (std::vector<std::string>{"B", "D"}));
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->Last();
  // Positions count accepted records only: D is number 2 here although it is stored fourth.
  EXPECT_EQ(ds->RecNo(), 2);
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 4);
}

TEST(DataSetLinks, ScrollingTheMasterReRangesTheDetail) {
  auto master = MakeCodes({"A", "B"});
  TMemDataSet detail;
  detail.FieldDefs().Add("Code", ftString, 10);
  detail.FieldDefs().Add("Line", ftInteger);
  detail.Open();
  // All rows are added before the master is linked, while the detail is still unrestricted.
  detail.AppendRecord({"A", 1});
  detail.AppendRecord({"B", 1});
  detail.AppendRecord({"A", 2});
  TDataSource src(nullptr);
  src.SetDataSet(master.get());
  detail.SetMasterFields("Code");
  detail.SetDetailFields("Code");
  detail.SetMasterSource(&src);
  // The master stands on A, which owns two of the three rows; moving it to B leaves one.
  EXPECT_EQ(detail.RecordCount(), 2);
  master->Next();
  EXPECT_EQ(detail.RecordCount(), 1);
  EXPECT_EQ(detail.FieldByName("Line")->AsInteger(), 1);
  EXPECT_EQ(detail.FieldByName("Code")->AsString(), "B");
  // A dataset cannot follow a source that follows it.
  TDataSource detailSrc(nullptr);
  detailSrc.SetDataSet(&detail);
  // detail already follows src, so letting src show detail would close a loop in which the dataset
  // follows itself.
  EXPECT_THROW(src.SetDataSet(&detail), EDatabaseError);
}

TEST(DataSetLinks, ScrollingTheMasterReParameterisesTheDetailQuery) {
  auto master = MakeCodes({"A", "B"});
  TMemDataSet query;
  query.FieldDefs().Add("Code", ftString, 10);
  query.FieldDefs().Add("Line", ftInteger);
  // The parameter carries the name of the master's field, and that is how it gets its value.
  query.Params().CreateParam(ftString, "Code");
  query.Open();
  query.AppendRecord({"A", 1});
  query.AppendRecord({"B", 2});
  query.AppendRecord({"B", 3});
  TDataSource src(nullptr);
  src.SetDataSet(master.get());
  query.SetParamsSource(&src);
  EXPECT_EQ(query.Params().ParamByName("Code")->AsString(), "A");
  EXPECT_EQ(query.RecordCount(), 1);
  // Baseline for the check that one scroll of the master reopens the query exactly once.
  int opens = query.OpenCount();
  master->Next();
  EXPECT_EQ(query.Params().ParamByName("Code")->AsString(), "B");
  EXPECT_FALSE(query.Params().ParamByName("Code")->Bound());
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(query.OpenCount(), opens + 1);
}

TEST(DataSetLinks, DisableControlsSuppressesNotificationsAndCountsNest) {
  auto master = MakeCodes({"A", "B", "C"});
  TDataSource src(nullptr);
  src.SetDataSet(master.get());
  CountingLink link;
  link.SetDataSource(&src);
  TMemDataSet detail;
  detail.FieldDefs().Add("Code", ftString, 10);
  detail.Open();
  detail.AppendRecord({"C"});
  detail.SetMasterFields("Code");
  detail.SetDetailFields("Code");
  detail.SetMasterSource(&src);
  // The master is on A while the only detail row belongs to C.
  EXPECT_EQ(detail.RecordCount(), 0);
  int changes = link.changes + link.scrolls;
  master->DisableControls();
  master->DisableControls();
  master->Last();
  // Takes the nesting count from 2 to 1, so links still hear nothing. The second call reaches 0
  // and sends a single change, which also moves the detail to C and its one row.
  master->EnableControls();
  EXPECT_EQ(link.changes + link.scrolls, changes);
  EXPECT_EQ(detail.RecordCount(), 0);  // the detail has not heard either
  master->EnableControls();
  EXPECT_EQ(link.changes + link.scrolls, changes + 1);
  EXPECT_EQ(detail.RecordCount(), 1);
  EXPECT_FALSE(master->ControlsDisabled());
}

TEST(DataSetLinks, StateChangesReachTheDataSource) {
  auto ds = MakeCodes({"A"});
  TDataSource src(nullptr);
  std::vector<TDataSetState> states;
  // Installed before the dataset is attached, so the first state recorded is the dsBrowse reported
  // on attaching.
  src.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  src.SetDataSet(ds.get());
  ds->Edit();
  ds->Cancel();
  src.SetAutoEdit(false);
  // With AutoEdit off this request does not start an edit, so it adds no entry to the states.
  src.Edit();
  EXPECT_EQ(ds->State(), dsBrowse);
  ds->Close();
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsEdit, dsBrowse, dsInactive}));
}

TEST(DataSetOwnership, OwnerFreesFieldsDatasetAndSourceInAnyOrder) {
  auto owner = std::make_unique<TComponent>();
  auto* ds = new TMemDataSet(owner.get());
  ds->FieldDefs().Add("Code", ftString, 10);
  // The field belongs to owner rather than to the dataset, so the two are freed separately.
  auto* code = new TStringField(owner.get());
  code->SetFieldName("Code");
  code->SetSize(10);
  code->SetDataSet(ds);
  auto* src = new TDataSource(owner.get());
  src->SetDataSet(ds);
  ds->Open();
  ds->AppendRecord({"A"});
  // The link lives on the stack outside the owner and outlasts the source, so the source has to
  // clear the link's pointer as it goes.
  CountingLink link;
  link.SetDataSource(src);
  owner.reset();  // frees the source, the field and the dataset (last created first)
  EXPECT_EQ(link.DataSource(), nullptr);
}

TEST(DataSetOwnership, ADatasetGoingFirstLeavesItsSourceAndFieldsUnbound) {
  TDataSource src(nullptr);
  CountingLink link;
  link.SetDataSource(&src);
  TStringField code(nullptr);
  {
    auto ds = MakeCodes({"A"});
    // MakeCodes returns an open dataset with default fields. It is closed to attach the persistent
    // one, and the reopening binds that field to its data.
    ds->Close();
    code.SetFieldName("Code");
    code.SetDataSet(ds.get());
    ds->Open();
    src.SetDataSet(ds.get());
    EXPECT_TRUE(link.Active());
  }
  // The dataset ended with the inner block. Its destructor detached the source and unbound the
  // field, while source, link and field live on in this scope.
  EXPECT_EQ(src.DataSet(), nullptr);
  EXPECT_EQ(src.State(), dsInactive);
  // The link is still attached to src, but a source without a dataset makes it inactive.
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(code.DataSet(), nullptr);
  EXPECT_THROW(code.AsString(), EDatabaseError);  // "Field 'Code' has no dataset"
}

}  // namespace
}  // namespace tb
