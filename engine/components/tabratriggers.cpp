// The engine component's trigger and record-error events.
//
// The engine host calls these dispatchers only while one of the six triggers (or one of the
// three record-error events) is assigned; with none assigned no wrapper component or record
// object is ever made. All six trigger dispatchers run while any trigger is assigned, because
// an after-call ends the edit a before-event began and a before-call opens the old record's
// BLOBs for either event of its operation; likewise the record-error dispatchers end a pending
// edit unless the answer is a retry.
//
// Kept objects: the wrapper session (a TTabraSession adopting the engine session) lives in the
// engine session's TriggerSession slot, the wrapper database (a TTabraDatabase adopting the
// engine directory, owned as a component by the wrapper session) is reached through the
// directory's TriggerDatabase slot, and the record object lives in the cursor's TriggerRecord
// slot. Each goes with the engine object that keeps it.
#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrarecord.h"
#include "engine/components/tabrasession.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "platform/rtl/cleanup.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// What a directory's TriggerDatabase slot holds: the wrapper database, which the wrapper session
// owns as a component. Whichever goes first, nothing is freed twice: the link hears of the
// database's end (the session freeing its components), and frees the database itself when the
// directory lets go of the link first.
class TTriggerDatabaseLink final : public TComponent {
 public:
  explicit TTriggerDatabaseLink(TTabraDatabase& database)
      : TComponent(nullptr), database_(&database) {
    database.FreeNotification(this);
  }
  ~TTriggerDatabaseLink() override {
    TTabraDatabase* database = std::exchange(database_, nullptr);
    if (database == nullptr) return;
    database->RemoveFreeNotification(this);
    delete database;  // leaves its session's components
  }
  TTriggerDatabaseLink(const TTriggerDatabaseLink&) = delete;
  TTriggerDatabaseLink& operator=(const TTriggerDatabaseLink&) = delete;

  // Null once the wrapper session freed it.
  TTabraDatabase* Database() const { return database_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == database_) database_ = nullptr;
  }

 private:
  TTabraDatabase* database_;
};

struct TEventWrappers {
  TTabraSession& Session;
  TTabraDatabase& Database;
};

// The wrappers of the engine session and directory of a call, made on first need.
TEventWrappers ObtainWrappers(TSessionBase* sessionBase, TDataDirectory* directory) {
  auto* engineSession = dynamic_cast<TDataSession*>(sessionBase);
  // The engine hands its own local session with every record operation.
  if (engineSession == nullptr || directory == nullptr)
    throw EDatabaseError("A record event was called without its session or database");
  auto session = std::static_pointer_cast<TTabraSession>(engineSession->TriggerSession);
  if (!session) {
    session = std::make_shared<TTabraSession>(nullptr);
    engineSession->TriggerSession = session;
  }
  // Deactivating the engine component lets adopted sessions go while the engine session stays;
  // an engine session outside local context drops the password hook after each call.
  if (EngineSessionOf(*session) != engineSession || !engineSession->OnPassword)
    TTabraInternals::Adopt(*session, *engineSession);

  auto link = std::static_pointer_cast<TTriggerDatabaseLink>(directory->TriggerDatabase);
  if (!link || link->Database() == nullptr) {
    link = std::make_shared<TTriggerDatabaseLink>(*new TTabraDatabase(session.get()));
    directory->TriggerDatabase = link;
  }
  TTabraDatabase& database = *link->Database();
  if (EngineDirectoryOf(database) != directory) TTabraInternals::Adopt(database, *directory);
  return {*session, database};
}

// The cursor's record object, made on first need; the caller holds it for the call.
std::shared_ptr<TTabraRecord> RecordObjectOf(TDataCursor& cursor) {
  if (!cursor.TriggerRecord) cursor.TriggerRecord = std::make_shared<TTabraRecord>();
  return std::static_pointer_cast<TTabraRecord>(cursor.TriggerRecord);
}

// Loads the record into the record object and begins editing, unless it is still editing (a
// retried operation): then it only follows the buffers of this call.
void LoadForEditing(TTabraRecord& record, TDataCursor& cursor, int32_t recordNo,
                    const uint8_t* oldRecord, uint8_t* currentRecord) {
  if (record.IsEditing()) {
    record.DataSet().SetRecord(&cursor, recordNo, true, oldRecord, currentRecord);
    return;
  }
  record.Load(cursor, recordNo, true, oldRecord, currentRecord);
  record.BeginEdit();
}

void RunTrigger(TTabraEngine& engine, const TTriggerCall& call) {
  using Slot = TTabraEngine::TTriggerSlot;
  // Trigger kinds come in before/after pairs per operation, in the order of the slots.
  const auto beforeSlot = static_cast<Slot>(call.Kind & ~1);
  const auto afterSlot = static_cast<Slot>(call.Kind | 1);
  const bool isBefore = (call.Kind & 1) == 0;
  TEventWrappers wrappers = ObtainWrappers(call.Session, call.Database);
  TDataCursor& cursor = *call.Cursor;
  const std::shared_ptr<TTabraRecord> hold = RecordObjectOf(cursor);
  TTabraRecord& record = *hold;
  // The engine's old record of the operation (its own buffer; triggers only read it).
  auto* oldRecord = static_cast<uint8_t*>(const_cast<void*>(call.OldRecord));
  auto* currentRecord = static_cast<uint8_t*>(call.CurrentRecord);

  if (isBefore) {
    // The old record's BLOBs stay open for both events of an update or delete; the operation
    // releases them when it ends. Should this call fail, the operation never starts, so they
    // go here.
    auto releaseBlobs = ScopeFail([&] { cursor.ReleaseRecordBlobs(oldRecord, false); });
    if (call.Kind != tkBeforeInsert &&
        (engine.Trigger(beforeSlot) || engine.Trigger(afterSlot)) &&
        cursor.GetBlobFieldCount() > 0)
      cursor.OpenRecordBlobs(oldRecord, false);
    // A copy: the handler may assign the event anew.
    const TTriggerEvent event = engine.Trigger(beforeSlot);
    if (!event) return;
    LoadForEditing(record, cursor, call.RecordNo, oldRecord, currentRecord);
    auto endEdit = ScopeFail([&] { record.EndEdit(); });
    event(engine, wrappers.Session, wrappers.Database, call.TableName, record);
    return;
  }

  if (record.IsEditing()) record.EndEdit();
  const TTriggerEvent event = engine.Trigger(afterSlot);
  if (!event) return;
  record.Load(cursor, call.RecordNo, true, oldRecord, currentRecord);
  event(engine, wrappers.Session, wrappers.Database, call.TableName, record);
}

TTabraEngine::TErrorSlot ErrorSlotOf(TRecordOperation operation) {
  switch (operation) {
    case roInsert: return TTabraEngine::esInsert;
    case roUpdate: return TTabraEngine::esUpdate;
    case roDelete: return TTabraEngine::esDelete;
  }
  return TTabraEngine::esCount;
}

void RunRecordError(TTabraEngine& engine, const TRecordErrorCall& call, TDataAction& action) {
  TEventWrappers wrappers = ObtainWrappers(call.Session, call.Database);
  TDataCursor& cursor = *call.Cursor;
  const std::shared_ptr<TTabraRecord> hold = RecordObjectOf(cursor);
  TTabraRecord& record = *hold;
  action = daFail;
  const TTabraEngine::TErrorSlot slot = ErrorSlotOf(call.Operation);
  // A copy: the handler may assign the event anew.
  const TRecordErrorEvent event =
      slot == TTabraEngine::esCount ? nullptr : engine.RecordError(slot);
  if (event) {
    // The failed record is both the old and the current record of the handler.
    auto* failed = static_cast<uint8_t*>(call.Record);
    LoadForEditing(record, cursor, call.RecordNo, failed, failed);
    auto endEdit = ScopeFail([&] { record.EndEdit(); });
    event(engine, wrappers.Session, wrappers.Database, call.TableName, record, call.Error,
          action);
  }
  // A retry goes back into the operation with the record as the handler left it.
  if (action != daRetry) record.EndEdit();
}

}  // namespace

void TTabraEngine::SetTrigger(TTriggerSlot slot, TTriggerEvent event) {
  if (slot >= tsCount) return;
  triggers_[slot] = std::move(event);
  const bool any = std::any_of(std::begin(triggers_), std::end(triggers_),
                               [](const TTriggerEvent& e) { return static_cast<bool>(e); });
  TEngineHost& host = Host();
  for (auto* hostEvent : {&host.BeforeInsertTrigger, &host.AfterInsertTrigger,
                          &host.BeforeUpdateTrigger, &host.AfterUpdateTrigger,
                          &host.BeforeDeleteTrigger, &host.AfterDeleteTrigger}) {
    *hostEvent = nullptr;
    if (any) *hostEvent = [this](const TTriggerCall& call) { RunTrigger(*this, call); };
  }
}

void TTabraEngine::SetRecordError(TErrorSlot slot, TRecordErrorEvent event) {
  if (slot >= esCount) return;
  recordErrors_[slot] = std::move(event);
  const bool any = std::any_of(std::begin(recordErrors_), std::end(recordErrors_),
                               [](const TRecordErrorEvent& e) { return static_cast<bool>(e); });
  TEngineHost& host = Host();
  for (auto* hostEvent : {&host.OnInsertError, &host.OnUpdateError, &host.OnDeleteError}) {
    *hostEvent = nullptr;
    if (any) {
      *hostEvent = [this](const TRecordErrorCall& call, TDataAction& action) {
        RunRecordError(*this, call, action);
      };
    }
  }
}

void TTabraEngine::ClearRecordEvents() {
  for (int i = 0; i < tsCount; ++i) {
    if (triggers_[i]) SetTrigger(static_cast<TTriggerSlot>(i), nullptr);
  }
  for (int i = 0; i < esCount; ++i) {
    if (recordErrors_[i]) SetRecordError(static_cast<TErrorSlot>(i), nullptr);
  }
  if (onCustomFunction_) SetOnCustomFunction(nullptr);
}

}  // namespace tb
