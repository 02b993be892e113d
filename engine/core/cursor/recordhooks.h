// The engine's call-outs around record operations: the trigger hook, run before and after every
// insert, update and delete, and the record-error hook, asked what to do when one fails.
//
// Both go to TDataEngine::Hooks (enginehooks.h), which the engine component sets to its
// dispatchers. While a hook runs, its session is in local context (the handler runs
// application code, not a remote client's request); a session that was outside local context
// before the call is put back outside, also when the handler raises. The handler's exceptions
// pass on to the record operation. Hooks run on the thread of the record operation, with the
// table's locks as that operation holds them at that point.
#pragma once

#include <cstdint>
#include <exception>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginehooks.h"
#include "platform/db/classes.h"

namespace tb {

class TDataCursor;
class TDataDirectory;
class TDataSession;

// An operation that the record-error handler asked to abandon ends with the dataset framework's
// silent EAbort (classes.h): the dataset layer recognises it and shows nothing.

// Calls the trigger hook, when set, with the kind, the two record images (the old one read
// only; both live for the call only) and the physical record number (-1 before an insert).
void DoTrigger(TDataEngine& engine, TTriggerKind kind, TDataSession& session,
               const uint8_t* oldRecord, uint8_t* newRecord, int32_t recordNo,
               TDataCursor& cursor, TDataDirectory& database);

// Offers a failed record operation to the record-error hook, when set. `action` is preset to
// daFail by the caller and holds what the handler left in it.
void DoRecordError(TDataEngine& engine, TRecordOperation operation, TDataSession& session,
                   TDataAction& action, std::exception_ptr error, uint8_t* record,
                   int32_t recordNo, TDataCursor& cursor, TDataDirectory& database);

}  // namespace tb
