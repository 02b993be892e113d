// Trigger and record-error events of the engine component over real tables: handlers read and
// change the record the engine writes, their failures abort the operation, and the record-error
// answers fail, abort and retry steer a failed insert.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/components/tabraengine.h"
#include "engine/components/tabrarecord.h"
#include "engine/components/testing/datasettest_util.h"

namespace tb {
namespace {

using dsctest::EngineCodeOf;

class RecordEventsTest : public dsctest::TDataSetTest {
protected:
  static void SetUpTestSuite() { DefaultEngine(); }
  void TearDown() override {
    Eng().SetActive(false);  // no-op for the core engine the fixture started elsewhere
    ClearAll();
  }
  static void ClearAll() {
    for (int i = 0; i < TTabraEngine::tsCount; ++i) {
      Eng().SetTrigger(static_cast<TTabraEngine::TTriggerSlot>(i), nullptr);
    }
    for (int i = 0; i < TTabraEngine::esCount; ++i) {
      Eng().SetRecordError(static_cast<TTabraEngine::TErrorSlot>(i), nullptr);
    }
  }
  static TTabraEngine& Eng() { return DefaultEngine(); }
  static void AppendItem(TDataSet& ds, int32_t id, const std::string& name) {
    ds.Append();
    ds.FieldByName("Id")->SetAsInteger(id);
    ds.FieldByName("Name")->SetAsString(name);
    ds.Post();
  }
};

TEST_F(RecordEventsTest, WithoutEventsTheHostHasNoDispatchTargetsAndNoWrappersAppear) {
  const TEngineHost& host = Eng().Host();
  EXPECT_FALSE(host.BeforeInsertTrigger || host.AfterInsertTrigger ||
               host.BeforeUpdateTrigger || host.AfterUpdateTrigger ||
               host.BeforeDeleteTrigger || host.AfterDeleteTrigger || host.OnInsertError ||
               host.OnUpdateError || host.OnDeleteError);
  const size_t sessions = Eng().SessionCount();
  auto ds = Open();
  Fill(*ds, {"a", "b"});
  ds->First();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("c");
  ds->Post();
  ds->Delete();
  EXPECT_EQ(Eng().SessionCount(), sessions);
}

TEST_F(RecordEventsTest, BeforeTriggersChangeTheStoredRecordThroughWrappersThatGoAway) {
  const size_t sessions = Eng().SessionCount();
  size_t sessionsDuringCall = 0;
  std::string tableSeen, directorySeen;
  Eng().SetBeforeInsertTrigger([&](TTabraEngine&, TTabraSession&, TTabraDatabase& db,
                                   const std::string& table, TTabraRecord& r) {
    sessionsDuringCall = Eng().SessionCount();
    tableSeen = table;
    directorySeen = db.Directory();
    r.SetAsString("Name", "ins-" + r.AsString("Name"));
    r.SetAsFloat("Amount", 1.5);
  });
  Eng().SetBeforeUpdateTrigger([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                   const std::string&, TTabraRecord& r) {
    EXPECT_EQ(r.OldAsString("Name"), "ins-a");
    r.SetAsInteger("Id", r.AsInteger("Id") + 100);
  });
  auto ds = Open();
  AppendItem(*ds, 1, "a");
  EXPECT_EQ(tableSeen, "items");
  EXPECT_FALSE(directorySeen.empty());
  EXPECT_EQ(sessionsDuringCall, sessions + 1);
  EXPECT_EQ(Eng().SessionCount(), sessions);

  ds->First();
  ds->Edit();
  ds->FieldByName("Amount")->SetAsFloat(2.0);
  ds->Post();

  ClearAll();
  auto check = Open();
  EXPECT_EQ(Column(*check, "Name"), std::vector<std::string>{"ins-a"});
  EXPECT_EQ(Column(*check, "Id"), std::vector<std::string>{"101"});
  EXPECT_EQ(Column(*check, "Amount"), std::vector<std::string>{"2"});
}

TEST_F(RecordEventsTest, AHandlerExceptionBecomesTriggerErrorNamingTheTableAndNothingIsWritten) {
  auto ds = Open();
  AppendItem(*ds, 1, "keep");
  struct TCase {
    TTabraEngine::TTriggerSlot slot;
    std::function<void(TDataSet&)> action;
  };
  const TCase cases[] = {
      {TTabraEngine::tsBeforeInsert, [](TDataSet& d) { AppendItem(d, 2, "new"); }},
      {TTabraEngine::tsBeforeUpdate,
       [](TDataSet& d) {
         d.First();
         d.Edit();
         d.FieldByName("Name")->SetAsString("changed");
         d.Post();
       }},
      {TTabraEngine::tsBeforeDelete,
       [](TDataSet& d) {
         d.First();
         d.Delete();
       }},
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
      ADD_FAILURE() << "the operation went through";
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), 11314);
      message = e.what();
    }
    EXPECT_NE(message.find("items"), std::string::npos) << message;
    EXPECT_NE(message.find("not today"), std::string::npos) << message;
    if (ds->State() != dsBrowse) ds->Cancel();
    Eng().SetTrigger(c.slot, nullptr);
    auto check = Open();
    EXPECT_EQ(Column(*check, "Name"), std::vector<std::string>{"keep"});
  }
}

TEST_F(RecordEventsTest, AfterTriggersSeeTheWrittenRecord) {
  std::vector<std::string> seen;
  // After a delete the current record is empty and the deleted values are the old ones.
  auto note = [&seen](const char* what, bool old) {
    return [&seen, what, old](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                              const std::string&, TTabraRecord& r) {
      seen.push_back(what + (old ? r.OldAsString("Name") : r.AsString("Name")));
    };
  };
  Eng().SetAfterInsertTrigger(note("ins:", false));
  Eng().SetAfterUpdateTrigger(note("upd:", false));
  Eng().SetAfterDeleteTrigger(note("del:", true));
  auto ds = Open();
  AppendItem(*ds, 1, "x");
  ds->First();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("y");
  ds->Post();
  ds->Delete();
  EXPECT_EQ(seen, (std::vector<std::string>{"ins:x", "upd:y", "del:y"}));
}

TEST_F(RecordEventsTest, RecordErrorActionsFailAbortAndRetry) {
  auto ds = Open();
  AppendItem(*ds, 1, "first");
  TDataAction answer = daFail;
  int calls = 0;
  Eng().SetOnInsertError([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                             const std::string& table, TTabraRecord& r, std::exception_ptr error,
                             TDataAction& action) {
    ++calls;
    EXPECT_EQ(table, "items");
    EXPECT_EQ(action, daFail);
    EXPECT_TRUE(error != nullptr);
    if (answer == daRetry) r.SetAsInteger("Id", 2);  // mends the duplicate key
    action = answer;
  });

  // Fail: the key violation goes on to the caller.
  EXPECT_EQ(EngineCodeOf([&] { AppendItem(*ds, 1, "dup"); }), 9729);
  EXPECT_EQ(calls, 1);
  ds->Cancel();

  // Abort: the operation ends and no record is added.
  answer = daAbort;
  EXPECT_NE(EngineCodeOf([&] { AppendItem(*ds, 1, "dup"); }), 0);
  EXPECT_EQ(calls, 2);
  if (ds->State() != dsBrowse) ds->Cancel();

  // Retry: the handler mended the record and the insert is repeated.
  answer = daRetry;
  AppendItem(*ds, 1, "second");
  EXPECT_EQ(calls, 3);
  auto check = Open();
  EXPECT_EQ(Column(*check, "Id"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(*check, "Name"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(RecordEventsTest, TheRecordObjectRefusesUnknownFieldsAndWrongTypes) {
  std::string refusals;
  Eng().SetBeforeInsertTrigger([&](TTabraEngine&, TTabraSession&, TTabraDatabase&,
                                   const std::string&, TTabraRecord& r) {
    refusals += dsctest::RefusalOf([&] { r.AsString("Nope"); }) + "|";
    refusals += dsctest::RefusalOf([&] { r.SetAsInteger("Name", 3); }) + "|";
    EXPECT_FALSE(r.IsNull("Name"));
    EXPECT_TRUE(r.OldIsNull("Name"));
    EXPECT_TRUE(r.IsNull("Amount"));
  });
  auto ds = Open();
  AppendItem(*ds, 1, "a");
  EXPECT_EQ(refusals, "Field 'Nope' not found|Cannot access field 'Name' as type Integer|");
}

}  // namespace
}  // namespace tb
