// Trigger and record-error events of the engine component over real tables: handlers read and
// change the record the engine writes through the record object's field objects, their failures
// abort the operation, the record-error answers fail, abort and retry steer a failed insert, and
// the wrapper components and record object exist only once an event needed them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/components/tabraengine.h"
#include "engine/components/tabrarecord.h"
#include "engine/components/testing/datasettest_util.h"
#include "platform/rtl/datetime.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

using dsctest::EngineCodeOf;

// The events are assigned on this default engine, not on an object of the test, so they last until
// something clears them.
TTabraEngine& Eng() { return DefaultEngine(); }

// Clearing the last assigned event of either group also makes the engine component empty the
// matching host dispatchers, the state in which no wrapper is made.
void ClearRecordEvents() {
  for (int i = 0; i < TTabraEngine::tsCount; ++i)
    Eng().SetTrigger(static_cast<TTabraEngine::TTriggerSlot>(i), nullptr);
  for (int i = 0; i < TTabraEngine::esCount; ++i)
    Eng().SetRecordError(static_cast<TTabraEngine::TErrorSlot>(i), nullptr);
}

// The field belongs to the record object's own dataset, so setting it changes the record the
// engine is about to write, and OldValue reads the operation's old record.
TField& F(TTabraRecord& r, const char* name) { return *r.DataSet().FieldByName(name); }

// A value as text; null as "<null>".
std::string Text(const Variant& v) { return v.IsNull() ? "<null>" : v.AsString(); }

// Unlike the dispatcher's function of the same name, this one never creates the object: it returns
// null until an event needed it. The slot is untyped, and the cast holds because the dispatchers
// put nothing but a TTabraRecord there.
TTabraRecord* RecordObjectOf(const TDataCursor& cursor) {
  return static_cast<TTabraRecord*>(cursor.TriggerRecord.get());
}

void AppendItem(TDataSet& ds, int32_t id, const std::string& name) {
  ds.Append();
  ds.FieldByName("Id")->SetAsInteger(id);
  ds.FieldByName("Name")->SetAsString(name);
  // The insert triggers run inside this call. If it fails, the dataset is left inserting and the
  // caller has to cancel.
  ds.Post();
}

// The update triggers run at Post, not at Edit, so a refusal leaves the dataset in its edit state.
void EditFirst(TDataSet& ds, const char* field, const std::string& value) {
  ds.First();
  ds.Edit();
  ds.FieldByName(field)->SetAsString(value);
  ds.Post();
}

void DeleteFirst(TDataSet& ds) {
  ds.First();
  ds.Delete();
}

class RecordEventsTest : public dsctest::TDataSetTest {
protected:
  // The result is not needed; the call obtains the default engine before the first test of the
  // suite runs.
  static void SetUpTestSuite() { DefaultEngine(); }
  // Handlers capture local variables of their test by reference, so none may stay assigned once
  // the test has ended.
  void TearDown() override { ClearRecordEvents(); }

  // A table with a field of each kind a handler changes: Id INTEGER (primary index), Name
  // VARCHAR(30), Qty SMALLINT, Amount FLOAT, Born DATE, Price BCD(2), Note MEMO.
  void CreateLedger() {
    using coretest::Field;
    // Price is built apart from the list because its scale has to be set on the definition first.
    // Two decimal places let "12.34" be stored and read back whole.
    TFieldDefinition price = Field(6, "Price", FLD_BCD);
    price.Scale = 2;
    CopyFieldScale(price);
    TTableDefinition d;
    d.Fields = {Field(1, "Id", FLD_INTEGER),    Field(2, "Name", FLD_STRING, 30),
                Field(3, "Qty", FLD_SMALLINT),  Field(4, "Amount", FLD_FLOAT),
                Field(5, "Born", FLD_DATE),     price,
                Field(7, "Note", FLD_BLOB, 0, FLDSUB_MEMO)};
    d.Indexes[0].FieldNumbers[0] = 1;
    d.Indexes[0].Unique = 1;
    TDataCursor c(Db());
    c.SetTableName("ledger");
    c.Exclusive = true;
    CreateTable(c, d, true);
  }
};

TEST_F(RecordEventsTest, WithoutEventsNoDispatcherWrapperOrRecordObjectExists) {
  const TEngineHost& host = EngineHostOf(Eng());
  EXPECT_FALSE(host.BeforeInsertTrigger || host.AfterInsertTrigger ||
               host.BeforeUpdateTrigger || host.AfterUpdateTrigger ||
               host.BeforeDeleteTrigger || host.AfterDeleteTrigger || host.OnInsertError ||
               host.OnUpdateError || host.OnDeleteError);
  // The count serves as a baseline: a wrapper session made for an event would raise it by one.
  const size_t sessions = Eng().SessionCount();
  auto ds = Open();
  Fill(*ds, {"a", "b"});
  EditFirst(*ds, "Name", "c");
  DeleteFirst(*ds);
  EXPECT_EQ(Eng().SessionCount(), sessions);
  // These three slots hold the wrapper session, the link to the wrapper database and the record
  // object; all must still be empty after an insert, an update and a delete.
  EXPECT_FALSE(Session().TriggerSession);
  EXPECT_FALSE(Db().TriggerDatabase);
  EXPECT_FALSE(ds->LastCursor->TriggerRecord);
}

TEST_F(RecordEventsTest, BeforeTriggersChangeFieldsOfEveryKindAndTheStoredRecordCarriesThem) {
  CreateLedger();
  const TDateTime leapDay = EncodeDate(2024, 2, 29);
  std::string oldName, oldNote, oldPrice;
  Eng().SetBeforeInsertTrigger([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                   const std::string&, TTabraRecord& r) {
    // The handler sees the value the application posted, so "a" is stored as "ins-a".
    F(r, "Name").SetAsString("ins-" + F(r, "Name").AsString());
    F(r, "Qty").SetAsInteger(7);
    F(r, "Amount").SetAsFloat(1.5);
    F(r, "Born").SetAsDateTime(leapDay);
    F(r, "Price").SetAsString("12.34");
    F(r, "Note").SetAsString("memo from insert");
  });
  Eng().SetBeforeUpdateTrigger([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                   const std::string&, TTabraRecord& r) {
    // The old values are those of the stored record, including what the insert handler put there,
    // and not the values the application just posted.
    oldName = F(r, "Name").OldValue().AsString();
    oldNote = F(r, "Note").OldValue().AsString();
    oldPrice = F(r, "Price").OldValue().AsString();
    // The handler may change even the primary key: Id 1 is stored as 101.
    F(r, "Id").SetAsInteger(F(r, "Id").AsInteger() + 100);
    F(r, "Price").SetAsString("99.5");
    F(r, "Note").SetAsString(F(r, "Note").AsString() + " / updated");
  });
  auto ds = Open("ledger");
  AppendItem(*ds, 1, "a");
  ds->First();
  ds->Edit();
  ds->FieldByName("Amount")->SetAsFloat(2.0);
  ds->FieldByName("Name")->SetAsString("b");
  ds->Post();
  // The application posts "b", but the old name is the one stored by the insert trigger.
  EXPECT_EQ(oldName, "ins-a");
  EXPECT_EQ(oldNote, "memo from insert");
  EXPECT_EQ(oldPrice, "12.34");

  // The events are cleared so that the check reads the stored record without any handler taking
  // part.
  ClearRecordEvents();
  auto check = Open("ledger");
  check->First();
  // Changing the key in the trigger must move the one record, not add a second.
  ASSERT_EQ(check->RecordCount(), 1);
  EXPECT_EQ(check->FieldByName("Id")->AsInteger(), 101);
  EXPECT_EQ(check->FieldByName("Name")->AsString(), "b");
  EXPECT_EQ(check->FieldByName("Qty")->AsInteger(), 7);
  // The update handler leaves Amount alone, so the 2.0 posted by the application replaces the 1.5
  // of the insert.
  EXPECT_EQ(check->FieldByName("Amount")->AsFloat(), 2.0);
  EXPECT_EQ(check->FieldByName("Born")->AsDateTime(), leapDay);
  EXPECT_EQ(check->FieldByName("Price")->AsString(), "99.5");
  EXPECT_EQ(check->FieldByName("Note")->AsString(), "memo from insert / updated");
}

TEST_F(RecordEventsTest, AnOrdinaryHandlerExceptionBecomesTriggerErrorNamingTheTable) {
  auto ds = Open();
  AppendItem(*ds, 1, "keep");
  // Pairs a trigger slot with the operation that fires it.
  struct TCase {
    TTabraEngine::TTriggerSlot slot;
    void (*action)(TDataSet&);
  };
  const TCase cases[] = {
      {TTabraEngine::tsBeforeInsert, [](TDataSet& d) { AppendItem(d, 2, "new"); }},
      {TTabraEngine::tsBeforeUpdate, [](TDataSet& d) { EditFirst(d, "Name", "changed"); }},
      {TTabraEngine::tsBeforeDelete, DeleteFirst},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.slot));
    Eng().SetTrigger(c.slot, [](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                const std::string&, TTabraRecord&) {
      throw std::runtime_error("not today");
    });
    std::string message;
    try {
      c.action(*ds);
      // Reached only if the operation raised nothing. The failure is recorded and the loop goes on
      // to the other cases.
      ADD_FAILURE() << "the operation went through";
    } catch (const ETabraEngineError& e) {
      // A plain C++ exception reaches the caller as an engine error with its own code; the message
      // carries both the table name and the handler's text.
      EXPECT_EQ(e.ErrorCode(), 11314);
      message = e.what();
    }
    EXPECT_NE(message.find("items"), std::string::npos) << message;
    EXPECT_NE(message.find("not today"), std::string::npos) << message;
    // A failed Post leaves the dataset inserting or editing, while a failed Delete may leave it
    // browsing, so cancelling depends on the state.
    if (ds->State() != dsBrowse) ds->Cancel();
    // Cleared here so that the next case meets only its own trigger.
    Eng().SetTrigger(c.slot, nullptr);
    auto check = Open();
    // The first record must come through all three cases with its name unchanged and no second one
    // added.
    EXPECT_EQ(Column(*check, "Name"), std::vector<std::string>{"keep"});
  }
}

TEST_F(RecordEventsTest, AnEngineErrorOfAHandlerPassesUnchanged) {
  Eng().SetBeforeInsertTrigger([](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                  const std::string&, TTabraRecord&) { RaiseEngineError(9729); });
  auto ds = Open();
  // An error that already is an engine error keeps its own code and is not wrapped as 11314.
  EXPECT_EQ(EngineCodeOf([&] { AppendItem(*ds, 1, "x"); }), 9729);
  ds->Cancel();
  EXPECT_EQ(Column(*Open(), "Name"), std::vector<std::string>{});
}

TEST_F(RecordEventsTest, AfterTriggersReadTheWrittenRecordAndTheOldMemo) {
  std::vector<std::string> seen;
  // Makes a handler that notes its prefix, the current name, the current memo and the old memo.
  // The prefix is copied into the handler; the list is shared by reference.
  auto note = [&seen](const char* what) {
    return [&seen, what](TTabraEngine&, TTabraSession&, TTabraDatabase&, const std::string&,
                         TTabraRecord& r) {
      seen.push_back(what + F(r, "Name").AsString() + "|" + F(r, "Note").AsString() + "|" +
                     Text(F(r, "Note").OldValue()));
    };
  };
  Eng().SetAfterInsertTrigger(note("ins:"));
  Eng().SetAfterUpdateTrigger(note("upd:"));
  // After a delete the current record is empty; the deleted values are the old ones.
  Eng().SetAfterDeleteTrigger(note("del:"));
  auto ds = Open();
  Fill(*ds, {"x"});
  ds->First();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("y");
  ds->FieldByName("Note")->SetAsString("second note");
  ds->Post();
  DeleteFirst(*ds);
  // An insert has no old record, so its old memo is null. The update sees both memos, "second
  // note" and "note 1". The delete sees empty current fields and the last memo as the old one.
  EXPECT_EQ(seen, (std::vector<std::string>{"ins:x|note 1|<null>", "upd:y|second note|note 1",
                                            "del:||second note"}));
  // The old record's memos are opened once for both events of an operation and must be closed
  // again when it ends.
  EXPECT_TRUE(ds->LastCursor->OpenBlobs.empty());
}

TEST_F(RecordEventsTest, OldMemosOpenedForTriggersAreReleasedWhenTheOperationFails) {
  auto ds = Open();
  Fill(*ds, {"a", "b"});
  auto refuse = [](TTabraEngine&, TTabraSession&, TTabraDatabase&, const std::string&,
                   TTabraRecord& r) {
    (void)F(r, "Note").OldValue();  // the old memo is read before the refusal
    throw std::runtime_error("no");
  };
  struct TCase {
    TTabraEngine::TTriggerSlot slot;
    void (*action)(TDataSet&);
  };
  const TCase cases[] = {
      {TTabraEngine::tsBeforeUpdate, [](TDataSet& d) { EditFirst(d, "Name", "c"); }},
      {TTabraEngine::tsBeforeDelete, DeleteFirst},
      {TTabraEngine::tsAfterUpdate, [](TDataSet& d) { EditFirst(d, "Name", "d"); }},
      {TTabraEngine::tsAfterDelete, DeleteFirst},
  };
  // The cases run on the same two records and the same cursor, so a memo left open by one case
  // would show in the check that follows it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.slot));
    Eng().SetTrigger(c.slot, refuse);
    // A refusal in an after-trigger is reported with the same code as one in a before-trigger.
    EXPECT_EQ(EngineCodeOf([&] { c.action(*ds); }), 11314);
    if (ds->State() != dsBrowse) ds->Cancel();
    // Two paths lead here. If the before-event fails, the dispatcher itself releases the memos,
    // because the operation never starts; if the after-event fails, the operation releases them as
    // it ends.
    EXPECT_TRUE(ds->LastCursor->OpenBlobs.empty());
    Eng().SetTrigger(c.slot, nullptr);
  }
}

TEST_F(RecordEventsTest, RecordErrorActionsFailAbortAndRetry) {
  auto ds = Open();
  AppendItem(*ds, 1, "first");
  // The handler holds this by reference, so each part below changes the answer without assigning
  // the event again.
  TDataAction answer = daFail;
  int calls = 0;
  Eng().SetOnInsertError([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                             const std::string& table, TTabraRecord& r, std::exception_ptr error,
                             TDataAction& action) {
    ++calls;
    EXPECT_EQ(table, "items");
    // The dispatcher presets the action to fail, so a handler that leaves it alone lets the error
    // through.
    EXPECT_EQ(action, daFail);
    EXPECT_TRUE(error != nullptr);
    // The dispatcher begins the edit before calling the handler, which is what allows a retry to
    // mend the record.
    EXPECT_TRUE(r.IsEditing());
    // The failed record is the old and the current record alike.
    EXPECT_EQ(F(r, "Id").OldValue().AsString(), "1");
    if (answer == daRetry) F(r, "Id").SetAsInteger(2);  // mends the duplicate key
    action = answer;
  });
  // The reference stays usable only while the dataset remains open, since closing it ends the
  // cursor.
  const TDataCursor& cursor = *ds->LastCursor;

  // Fail: the key violation goes on to the caller, and the record object ends its edit.
  EXPECT_EQ(EngineCodeOf([&] { AppendItem(*ds, 1, "dup"); }), 9729);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(RecordObjectOf(cursor)->IsEditing());
  ds->Cancel();

  // Abort: the operation ends silently and no record is added.
  answer = daAbort;
  // The value -1 stands for no engine error raised: the caller gets no sign that the record was
  // not added.
  EXPECT_EQ(EngineCodeOf([&] { AppendItem(*ds, 1, "dup"); }), -1);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(RecordObjectOf(cursor)->IsEditing());
  if (ds->State() != dsBrowse) ds->Cancel();

  // Retry: the handler mended the record, the insert is repeated, and the record object is
  // still editing for it.
  answer = daRetry;
  // The posted Id 1 collides with the first record, the handler changes it to 2, and the repeated
  // insert succeeds. The call itself raises nothing.
  AppendItem(*ds, 1, "second");
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(RecordObjectOf(cursor)->IsEditing());
  auto check = Open();
  // The record "second" is stored under Id 2, although the application asked for 1.
  EXPECT_EQ(Column(*check, "Id"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(*check, "Name"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(RecordEventsTest, ARecordLeftEditingByAFailedInsertFollowsTheNextOperation) {
  int32_t deletedRecNo = 0;
  std::string deletedName;
  // The empty handler is enough: an assigned before-event makes the dispatcher load the record and
  // begin the edit.
  Eng().SetBeforeInsertTrigger([](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                  const std::string&, TTabraRecord&) {});
  Eng().SetBeforeDeleteTrigger([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                   const std::string&, TTabraRecord& r) {
    deletedRecNo = r.RecNo();
    deletedName = Text(F(r, "Name").OldValue());
  });
  auto ds = Open();
  AppendItem(*ds, 1, "a");
  // The insert fails after its before-trigger began the edit, and nothing ends it.
  EXPECT_EQ(EngineCodeOf([&] { AppendItem(*ds, 1, "dup"); }), 9729);
  ds->Cancel();
  // The situation under test: no record-error event is assigned, so no dispatcher ended the edit
  // after the key violation.
  ASSERT_TRUE(RecordObjectOf(*ds->LastCursor)->IsEditing());
  // The dispatcher finds the record object still editing, so it does not load it and begin again
  // but points it at the buffers and record number of the delete.
  DeleteFirst(*ds);
  EXPECT_EQ(deletedRecNo, 1);  // the deleted record's, not the failed insert's (-1)
  EXPECT_EQ(deletedName, "a");
}

TEST_F(RecordEventsTest, TheSameWrappersAndRecordObjectServeLaterEvents) {
  std::vector<const void*> seen;
  auto capture = [&seen](TTabraEngine&, TTabraSession& s, TTabraDatabase& db,
                         const std::string&, TTabraRecord& r) {
    // Three addresses are added per event, in a fixed order: session, database, record object.
    seen.insert(seen.end(), {&s, &db, &r});
  };
  Eng().SetBeforeInsertTrigger(capture);
  Eng().SetAfterDeleteTrigger(capture);
  const size_t sessions = Eng().SessionCount();
  auto ds = Open();
  AppendItem(*ds, 1, "a");
  AppendItem(*ds, 2, "b");
  DeleteFirst(*ds);
  // Two before-insert events and one after-delete event give three times three addresses.
  ASSERT_EQ(seen.size(), 9u);
  // Entries 3 to 8 are compared with the first three at the same place in their group: entry 7, a
  // database, with entry 1.
  for (size_t i = 3; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i % 3]) << i;
  EXPECT_EQ(Eng().SessionCount(), sessions + 1);
  const auto& session = *static_cast<const TTabraSession*>(seen[0]);
  const auto& database = *static_cast<const TTabraDatabase*>(seen[1]);
  // The wrappers stand for the engine's existing session and directory; they do not open their
  // own.
  EXPECT_EQ(EngineSessionOf(session), &Session());
  EXPECT_EQ(EngineDirectoryOf(database), &Db());
  EXPECT_EQ(seen[0], Session().TriggerSession.get());
  EXPECT_EQ(seen[2], ds->LastCursor->TriggerRecord.get());
  // The wrapper session may go before the directory that reaches its database: the database
  // goes with the session, and the directory's link is left with nothing to free.
  Session().TriggerSession.reset();
  EXPECT_EQ(Eng().SessionCount(), sessions);
  AppendItem(*ds, 3, "c");  // new wrappers for the next event
  // The directory still keeps its old link, now without a database, so the dispatcher has to make
  // both a new session and a new database.
  EXPECT_EQ(Eng().SessionCount(), sessions + 1);
}

TEST_F(RecordEventsTest, ClosingTheCursorFreesItsRecordObject) {
  Eng().SetBeforeInsertTrigger([](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                  const std::string&, TTabraRecord& r) {
    F(r, "Note").SetAsString("kept");
  });
  auto ds = Open();
  AppendItem(*ds, 1, "a");
  // A weak pointer watches the object without keeping it alive; a shared one would make the last
  // check fail.
  const std::weak_ptr<void> record = ds->LastCursor->TriggerRecord;
  EXPECT_FALSE(record.expired());
  ds->Close();
  EXPECT_TRUE(record.expired());
}

// The engine session of a session component: its own password handler keeps answering once
// trigger wrappers adopted the engine session.
class AppSessionTriggerTest : public dsctest::TItemsDirectoryTest {
protected:
  void TearDown() override {
    // The events are cleared before the base fixture tears down, while what it set up still
    // exists.
    ClearRecordEvents();
    dsctest::TItemsDirectoryTest::TearDown();
  }
};

TEST_F(AppSessionTriggerTest, TheApplicationSessionStillAnswersPasswordRequestsAfterATrigger) {
  TTabraSession work;
  work.SetSessionName("Work");
  int asked = 0;
  work.OnPassword = [&asked](TTabraSession&, bool& retry) {
    ++asked;
    retry = true;
  };
  TTabraDatabase db;
  // The database finds its session by this name, so the session must be named first.
  db.SetSessionName("Work");
  db.SetDatabaseName("Data");
  db.SetDirectory(dir_.Path());
  db.Open();
  int calls = 0;
  Eng().SetBeforeInsertTrigger([&calls](TTabraEngine&, TTabraSession& s, TTabraDatabase&,
                                        const std::string&, TTabraRecord&) {
    ++calls;
    EXPECT_NE(s.SessionName(), "Work");  // a wrapper, not the application's component
  });
  {
    // The dataset works straight on the engine directory behind the component. The inner block
    // destroys it before the password check.
    dsctest::TTestDataSet ds(*EngineDirectoryOf(db), "items");
    ds.Open();
    AppendItem(ds, 1, "a");
  }
  EXPECT_EQ(calls, 1);
  ASSERT_NE(EngineSessionOf(work), nullptr);
  // The request is made on the engine session after the wrapper adopted it. It must still reach
  // the handler of the application's session, whose retry answer is the result.
  EXPECT_TRUE(EngineSessionOf(work)->DoPassword());
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace tb
