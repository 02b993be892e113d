// The engine component's trigger and record-error events. The engine host's dispatchers call
// the host's functions only when they are set, so an unassigned event costs nothing and makes
// no wrapper components or record objects.
//
// The wrapper session and database exist for the call only: they adopt the engine session and
// directory of the operation (which the engine owns) and let them go afterwards.
#include <utility>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrarecord.h"
#include "engine/components/tabrasession.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"

namespace tb {

namespace {

// The session and database components around the engine session and directory of one call.
class TCallWrappers {
public:
  TCallWrappers(TSessionBase* session, TDataDirectory* directory)
      : engineSession_(dynamic_cast<TDataSession*>(session)) {
    // The engine hands its own local session with every record operation.
    if (engineSession_ == nullptr || directory == nullptr) {
      throw EDatabaseError("A record event was called without its session or database");
    }
    savedPassword_ = engineSession_->OnPassword;
    session_.Adopt(*engineSession_);
    database_ = new TTabraDatabase(&session_);  // owned by the session component
    database_->Adopt(*directory);
  }
  ~TCallWrappers() {
    // Adopting hooked the engine session's password request to this wrapper: give it back.
    engineSession_->OnPassword = std::move(savedPassword_);
  }
  TCallWrappers(const TCallWrappers&) = delete;
  TCallWrappers& operator=(const TCallWrappers&) = delete;

  TTabraSession& Session() { return session_; }
  TTabraDatabase& Database() { return *database_; }

private:
  TDataSession* engineSession_;
  decltype(TDataSession::OnPassword) savedPassword_;
  TTabraSession session_;
  TTabraDatabase* database_ = nullptr;
};

}  // namespace

void TTabraEngine::SetTrigger(TTriggerSlot slot, TTriggerEvent event) {
  triggers_[slot] = std::move(event);
  std::function<void(const TTriggerCall&)>* hostEvent = nullptr;
  switch (slot) {
    case tsBeforeInsert: hostEvent = &Host().BeforeInsertTrigger; break;
    case tsAfterInsert: hostEvent = &Host().AfterInsertTrigger; break;
    case tsBeforeUpdate: hostEvent = &Host().BeforeUpdateTrigger; break;
    case tsAfterUpdate: hostEvent = &Host().AfterUpdateTrigger; break;
    case tsBeforeDelete: hostEvent = &Host().BeforeDeleteTrigger; break;
    case tsAfterDelete: hostEvent = &Host().AfterDeleteTrigger; break;
    case tsCount: return;
  }
  *hostEvent = nullptr;
  if (!triggers_[slot]) return;
  *hostEvent = [this, slot](const TTriggerCall& call) {
    TCallWrappers wrappers(call.Session, call.Database);
    TTabraRecord record(*call.Cursor, call.RecordNo, call.OldRecord, call.CurrentRecord);
    triggers_[slot](*this, wrappers.Session(), wrappers.Database(), call.TableName, record);
  };
}

void TTabraEngine::SetRecordError(TErrorSlot slot, TRecordErrorEvent event) {
  recordErrors_[slot] = std::move(event);
  std::function<void(const TRecordErrorCall&, TDataAction&)>* hostEvent = nullptr;
  switch (slot) {
    case esInsert: hostEvent = &Host().OnInsertError; break;
    case esUpdate: hostEvent = &Host().OnUpdateError; break;
    case esDelete: hostEvent = &Host().OnDeleteError; break;
    case esCount: return;
  }
  *hostEvent = nullptr;
  if (!recordErrors_[slot]) return;
  *hostEvent = [this, slot](const TRecordErrorCall& call, TDataAction& action) {
    TCallWrappers wrappers(call.Session, call.Database);
    // The failed record is both the old and the current record of the handler.
    TTabraRecord record(*call.Cursor, call.RecordNo, call.Record, call.Record);
    action = daFail;
    recordErrors_[slot](*this, wrappers.Session(), wrappers.Database(), call.TableName, record,
                        call.Error, action);
  };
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
