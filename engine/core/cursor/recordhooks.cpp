/*
 * Passes events of record operations to the handlers set in the engine's Hooks. Both functions
 * take the same path: return at once when no handler is set, fill a call structure with pointers
 * to the caller's objects, switch the session to local context, then run the handler
 * synchronously.
 */
#include "engine/core/cursor/recordhooks.h"

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datasession.h"

namespace tb {

namespace {

// Puts the session into local context for the lifetime of the object; a session that was not
// in it before leaves it again at the end, whatever happened in between.
class TLocalContextScope {
public:
  explicit TLocalContextScope(TDataSession& session)
      : session_(session), wasLocal_(session.LocalContext()) {
    session_.SetLocalContext(true);
  }
  ~TLocalContextScope() {
    // Scopes nest: if a handler's own record operation fires another hook, the inner scope finds
    // the context already local and leaves it so for the rest of the outer handler.
    if (!wasLocal_) session_.SetLocalContext(false);
  }
  TLocalContextScope(const TLocalContextScope&) = delete;
  TLocalContextScope& operator=(const TLocalContextScope&) = delete;

private:
  TDataSession& session_;
  bool wasLocal_;
};

}  // namespace

void DoTrigger(TDataEngine& engine, TTriggerKind kind, TDataSession& session,
               const uint8_t* oldRecord, uint8_t* newRecord, int32_t recordNo,
               TDataCursor& cursor, TDataDirectory& database) {
  const auto& hook = engine.Hooks.OnTrigger;
  if (!hook) return;
  TTriggerCall call;
  call.Kind = kind;
  call.Session = &session;
  call.OldRecord = oldRecord;
  call.CurrentRecord = newRecord;
  call.RecordNo = recordNo;
  call.Cursor = &cursor;
  call.Database = &database;
  call.TableName = cursor.GetDisplayTableName();
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before the
  // handler runs.
  TLocalContextScope local(session);
  hook(call);
}

void DoRecordError(TDataEngine& engine, TRecordOperation operation, TDataSession& session,
                   TDataAction& action, std::exception_ptr error, uint8_t* record,
                   int32_t recordNo, TDataCursor& cursor, TDataDirectory& database) {
  const auto& hook = engine.Hooks.OnRecordError;
  // With no handler, action keeps the value the caller preset.
  if (!hook) return;
  TRecordErrorCall call;
  call.Operation = operation;
  call.Session = &session;
  call.Error = std::move(error);
  call.Record = record;
  call.RecordNo = recordNo;
  call.Cursor = &cursor;
  call.Database = &database;
  call.TableName = cursor.GetDisplayTableName();
  TLocalContextScope local(session);
  hook(call, action);
}

}  // namespace tb
