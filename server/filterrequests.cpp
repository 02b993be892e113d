// Filter, save-result and server procedure requests of a client connection.
//
// Filters. A client names a filter by the handle the server gave it when it was added; handles
// are unique in the server process and never 0, which names every filter of the cursor. A
// handle that is not one of the cursor's filters is refused by the engine's filter error 10050.
//   720 add expression filter: H; tree length (int32); the expression tree in its wire form
//       (engine/expr/exptree.h); no-partial-compare flag; case-insensitive flag; [clients
//       before 4.11: one more parameter, ignored]; evaluate-last flag.
//       Reply: filter handle (int32); optimisation level (1 byte).
//   730 add callback filter: H; estimate-costs flag; [before 4.11: one parameter, ignored];
//       evaluate-last flag. Reply: filter handle. Each record is put to the client as
//       callback kind 1: the record image and its record number; answer 1 lets it pass.
//   740, 750, 760 drop, activate, deactivate: H; bookmark triple; filter handle (int32).
//       Reply: (750, clients of 4.06 or later: the seconds the set took, 8-byte float); position.
//
// A tree from a client is untrusted: before the engine's verifier types it against the table,
// every node must be of a kind the grammar makes, every constant must hold the bytes its type
// needs, and whatever preparation sets (partial compares, case flags, optimisation marks, field
// numbers) is cleared. The tree is then verified, prepared and optimised on the server exactly
// like filter text typed here, so no client-made type, size or field number is ever used.
//
// Saving a result (830) needs the create right on the statement's database and on the target
// database; a target named by the client is resolved through the configuration like an open.
//
// Server procedures (1251): the procedure must be known and the user an administrator or hold
// its run right, else 11300 in both cases; the procedure reads its parameters and writes its
// results through TServerProcedureCall (engine/components/tabraprocedure.h).
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "engine/components/tabraprocedure.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/filtererrors.h"
#include "engine/core/engine/serverevents.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/expr/expfunctions.h"
#include "engine/expr/expprepare.h"
#include "engine/expr/exptree.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/querystmt.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "server/configuration.h"
#include "server/dataserver.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

namespace {

// "The procedure '%s' does not exist on the database server at '%s'".
constexpr uint16_t ProcedureNotFound = 11300;
constexpr int32_t MaxProcedureParams = 1024;
// The slot a BLOB value takes in a parameter block: null flag, length, a reference.
constexpr size_t BlobSlotSize = 9;

std::atomic<uint32_t> lastFilterHandle{0};

int32_t NextFilterHandle() {
  for (;;) {
    const int32_t handle = int32_t(++lastFilterHandle & 0x7FFFFFFFu);
    if (handle != 0) return handle;
  }
}

// The cursor's filter of that handle; nil for 0 (every filter); 10050 for any other.
TFilter* FindFilter(TDataCursor& cursor, int32_t handle) {
  if (handle == 0) return nullptr;
  for (const auto& f : cursor.Filters) {
    if (f->RemoteHandle == handle) return f.get();
  }
  RaiseFilterError(cursor, TABRA_NOSUCHFILTER);
}

[[noreturn]] void RefuseTree(TDataCursor& cursor) {
  RaiseFilterError(cursor, TABRA_INVALIDFILTER, "invalid filter specified");
}

// Clears what only preparation may set and refuses what the grammar never makes (see the top
// of this file). Children first is not needed: every node is checked on its own.
void CheckReceivedTree(TDataCursor& cursor, TExpToken& root) {
  std::vector<TExpToken*> pending{&root};
  while (!pending.empty()) {
    TExpToken& node = *pending.back();
    pending.pop_back();
    node.OptimizeLevel = 0;
    node.PartialLength = 0;
    node.CaseInsensitive = 0;
    node.FieldNo = 0;
    const bool leaf = node.Kind == EXP_COLUMN || node.Kind == EXP_CONSTANT;
    if (leaf && (node.Left != nullptr || node.Right != nullptr || !node.Arguments.empty())) {
      RefuseTree(cursor);
    }
    switch (node.Kind) {
      case EXP_UNARY:
      case EXP_BINARY:
        break;
      case EXP_EXTENDED:
        // A filter has no sub-queries.
        if (node.Operator == OP_IN_SUBQUERY || node.Operator == OP_NOT_IN_SUBQUERY) {
          RefuseTree(cursor);
        }
        break;
      case EXP_COLUMN:
        if (node.ColumnName.empty() || node.ColumnName == "*") RefuseTree(cursor);
        break;
      case EXP_CONSTANT: {
        if (node.DataType == FLD_STRING) {
          // A text and its zero byte; a text without one ends at the last byte.
          if (node.ValueSize < 1) RefuseTree(cursor);
          node.ValueData()[node.ValueSize - 1] = 0;
        } else if (node.DataType == FLD_UNKNOWN) {
          if (node.IsNull == 0) RefuseTree(cursor);
        } else {
          const int32_t size = FixedTypeSize(node.DataType);
          if (size <= 0 || node.ValueSize != size) RefuseTree(cursor);
        }
        break;
      }
      case EXP_FUNCTION:
        if (node.Operator == FN_CURRENT_DATE || node.Operator == FN_CURRENT_TIME ||
            node.Operator == FN_CURRENT_TIMESTAMP || node.Operator == FN_CURRENT_GUID) {
          // Typed by the grammar, not the verifier: the type comes from the function itself.
          const char* name = node.Operator == FN_CURRENT_DATE   ? "CURRENT_DATE"
                             : node.Operator == FN_CURRENT_TIME ? "CURRENT_TIME"
                             : node.Operator == FN_CURRENT_GUID ? "CURRENT_GUID"
                                                                : "CURRENT_TIMESTAMP";
          const TFunctionDef* def = FindFunction(name);
          if (def == nullptr || !node.Arguments.empty()) RefuseTree(cursor);
          node.DataType = def->ParseType;
          node.SubType = 0;
          node.Scale = 0;
          node.SetValueSize(def->ParseSize);
        }
        break;
      default:
        RefuseTree(cursor);
    }
    if (node.Left != nullptr) pending.push_back(node.Left);
    if (node.Right != nullptr) pending.push_back(node.Right);
    for (TExpToken* argument : node.Arguments) {
      if (argument != nullptr) pending.push_back(argument);
    }
  }
}

// The request being served stays readable around a callback that the engine makes while it
// is served (a callback filter asked while a cursor request moves the cursor).
template <class F>
bool CallBackKeepingRequest(TBaseThread& thread, int16_t kind,
                            const std::function<void(TRemoteMessage&)>& write, F&& readAnswer) {
  TRemoteMessage outer = thread.Request;
  auto restore = ScopeExit([&] { thread.Request.SwapWith(outer); });
  if (!thread.ServerCallback(kind, write, true)) return false;
  readAnswer(thread.Request);
  return true;
}

// The parameter block of a procedure request (definitions kept for their names and types).
std::vector<TProcedureValue> ReadProcedureValues(TRemoteMessage& request) {
  const int32_t count = request.ReadValue<int16_t>();
  if (count < 0 || count > MaxProcedureParams) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  std::vector<TProcedureValue> values(static_cast<size_t>(count));
  for (TProcedureValue& v : values) {
    TFieldDefinition def;
    std::memset(&def, 0, sizeof def);
    request.ReadParam(&def, sizeof def);
    v.Name = def.Name.Get();
    v.DataType = def.DataType;
    v.SubType = def.SubType;
    v.Size = def.Size;
    v.Scale = def.Scale;
  }
  for (TProcedureValue& v : values) {
    const std::string_view slot = request.ReadParamView();
    v.IsNull = slot.empty() || slot[0] == 0;
    if (v.DataType == FLD_BLOB) {
      v.Value = std::string(request.ReadParamView());
    } else if (!slot.empty()) {
      // Exactly the slot of the type, whatever was sent: a procedure reads it at that size.
      v.Value.assign(slot.substr(1));
      v.Value.resize(size_t(v.SlotSize()), '\0');
    }
    if (v.IsNull) v.Value.clear();
  }
  return values;
}

// The result parameter block: count, one definition each, then the values.
void WriteProcedureValues(TRemoteMessage& reply, const std::vector<TProcedureValue>& values) {
  if (values.size() > size_t(MaxProcedureParams)) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  reply.WriteValue<int16_t>(int16_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    const TProcedureValue& v = values[i];
    TFieldDefinition def;
    std::memset(&def, 0, sizeof def);
    def.FieldNo = int16_t(i + 1);
    def.Name.Set(v.Name);
    def.DataType = v.DataType;
    def.SubType = v.SubType;
    def.Size = v.Size;
    def.Scale = v.Scale;
    CalcFieldPhysicalSize(def);
    CopyFieldScale(def);
    def.Position = uint16_t(i + 1);
    reply.WriteParam(&def, sizeof def);
  }
  for (const TProcedureValue& v : values) {
    if (v.DataType == FLD_BLOB) {
      std::string slot(BlobSlotSize, '\0');
      slot[0] = v.IsNull ? 0 : 1;
      const int32_t length = v.IsNull ? 0 : int32_t(v.Value.size());
      std::memcpy(slot.data() + 1, &length, 4);
      reply.WriteParam(slot);
      reply.WriteParam(v.IsNull ? std::string_view() : std::string_view(v.Value));
    } else {
      std::string slot(size_t(v.SlotSize()) + 1, '\0');
      slot[0] = v.IsNull ? 0 : 1;
      if (!v.IsNull) std::memcpy(slot.data() + 1, v.Value.data(), std::min(v.Value.size(), slot.size() - 1));
      reply.WriteParam(slot);
    }
  }
}

// The shape of the drop, activate and deactivate requests: cursor handle, bookmark triple,
// filter handle; `change` acts on the cursor's filter and may write what precedes the position.
template <class F>
void ChangeFilter(TServerThread& thread, F&& change) {
  TDataCursor* cursor = thread.ReadCursorHandle();
  if (cursor == nullptr) return thread.InvalidRequest();
  thread.ReadBookmarkAndRestore(*cursor);
  change(*cursor, FindFilter(*cursor, thread.Request.ReadValue<int32_t>()));
  thread.WritePosition(*cursor);
}

}  // namespace

// --- Filters ---------------------------------------------------------------------------------

void TServerThread::DoAddExpressionFilter() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const int32_t length = Request.ReadValue<int32_t>();
  const std::string stream(Request.ReadParamView());
  if (length < 0 || size_t(length) != stream.size()) {
    GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  }
  const bool noPartialCompare = Request.ReadFlag();
  const bool caseInsensitive = Request.ReadFlag();
  if (ClientVersion < 41100) (void)Request.ReadParamView();
  const bool evaluateLast = Request.ReadFlag();
  if (ClientVersion < 40600) {
    // Trees of clients of 4.05 and older come in an older form that this server does not read.
    RaiseFilterError(*cursor, TABRA_INVALIDFILTER,
                     "filter expressions of clients before 4.06 are not supported");
  }
  TExpToken* received = nullptr;
  const uint32_t used = UnstreamExpressionTree(
      reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), received);
  TExpTreePtr tree(received);
  if (!tree || used != stream.size()) RefuseTree(*cursor);
  ExpressionKindsFromWire(tree.get());
  CheckReceivedTree(*cursor, *tree);
  cursor->VerifyFilterExpression(*tree);
  cursor->NormalizeComparisons(tree.get());
  TExpTreePtr prepared = MapEvaluationErrors(*cursor, [&] {
    return PrepareExpressionTree(*tree, cursor, &SupplyFilterColumn, noPartialCompare,
                                 caseInsensitive, cursor->GetLocaleID());
  });
  if (!prepared) RefuseTree(*cursor);
  TExpToken* root = prepared.get();
  TFilter* filter =
      cursor->AddFilter(std::string(), {.EvaluateLast = evaluateLast}, nullptr, root,
                        std::move(prepared));
  filter->RemoteHandle = NextFilterHandle();
  Reply.WriteValue<int32_t>(filter->RemoteHandle);
  Reply.WriteValue<uint8_t>(filter->OptimizationLevel);
}

void TServerThread::DoAddCallbackFilter() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const bool estimateCosts = Request.ReadFlag();
  if (ClientVersion < 41100) (void)Request.ReadParamView();
  const bool evaluateLast = Request.ReadFlag();
  // The filter lives with the cursor, which the session owns: it asks whichever connection
  // serves the session when a record is tested, and a session without one lets nothing pass.
  TServerSession* session = ServerSession();
  auto ask = [session](int32_t recordSize, const uint8_t* record, int32_t recordNo) {
    TBaseThread* thread = session->Thread();
    if (thread == nullptr || thread->Terminated()) return false;
    bool pass = false;
    CallBackKeepingRequest(
        *thread, CALLBACK_FILTER,
        [&](TRemoteMessage& m) {
          m.WriteParam(record, size_t(recordSize));
          m.WriteValue<int32_t>(recordNo);
        },
        [&](TRemoteMessage& answer) { pass = answer.ReadValue<uint8_t>() == 1; });
    return pass;
  };
  TFilter* filter = cursor->AddFilter(
      std::string(), {.EstimateCosts = estimateCosts, .EvaluateLast = evaluateLast}, ask,
      nullptr);
  filter->RemoteHandle = NextFilterHandle();
  Reply.WriteValue<int32_t>(filter->RemoteHandle);
}

void TServerThread::DoDropFilter() {
  ChangeFilter(*this, [](TDataCursor& cursor, TFilter* filter) { cursor.DropFilter(filter); });
}

void TServerThread::DoActivateFilter() {
  ChangeFilter(*this, [this](TDataCursor& cursor, TFilter* filter) {
    cursor.ActivateFilter(filter);
    if (ClientVersion >= 40600) Reply.WriteValue<double>(cursor.LastFilterDuration);
  });
}

void TServerThread::DoDeactivateFilter() {
  ChangeFilter(*this,
               [](TDataCursor& cursor, TFilter* filter) { cursor.DeactivateFilter(filter); });
}

// --- Saving a result ---------------------------------------------------------------------------

void TServerThread::DoSaveResult() {
  TSessionStatement* entry = ReadStatementHandle();
  if (entry == nullptr) return InvalidRequest();
  const std::string databaseName = Request.ReadText();
  const std::string tableName = Request.ReadText();
  const bool progress = Request.ReadFlag();
  TServerSession& session = *ServerSession();
  TSessionDatabase* own = session.FindDatabase(entry->DatabaseHandle);
  if (own == nullptr) return InvalidRequest();
  TDataEngine& engine = GetDataEngine();
  auto requireCreate = [&](uint32_t rights, const std::string& database) {
    if ((rights >> RightCreate & 1u) == 0) {
      engine.RaiseError(TABRA_REMOTENOTAUTH, {.User = session.UserName, .Database = database});
    }
  };
  requireCreate(own->Rights, own->Database->Name());
  CheckTableName(tableName);
  if (Trim(tableName).empty()) engine.RaiseError(TABRA_REMOTEINVREQUEST);

  // The target: the statement's own database, or one the client names, opened for the save.
  TDataDirectory* target = own->Database;
  bool opened = false;
  if (!databaseName.empty() && !SameText(databaseName, own->Database->Name())) {
    std::string directory;
    uint32_t rights = 0;
    if (IsMemoryDatabase(databaseName)) {
      directory = session.MemoryDirectory();
      rights = AllDatabaseRights;
    } else {
      TConfiguration& config = Server().Configuration();
      if (!config.GetDatabaseDirectory(session.UserName, databaseName, directory)) {
        engine.RaiseError(TABRA_REMOTENODB, {.Database = databaseName});
      }
      rights = config.GetDatabaseRights(session.UserName, databaseName);
    }
    requireCreate(rights, databaseName);
    target = session.EngineSession().OpenDatabase(databaseName, directory, true, true, false);
    opened = true;
  }
  auto close = ScopeExit([&] {
    if (opened) session.EngineSession().CloseDatabase(target);
  });
  TQueryStatement& statement = *entry->Statement;
  if (progress) {
    statement.ProgressCallback = [this](int32_t percent) {
      ServerCallback(
          CALLBACK_PROGRESS, [&](TRemoteMessage& m) { m.WriteValue<int16_t>(int16_t(percent)); },
          false);
    };
  }
  auto detach = ScopeExit([&] { statement.ProgressCallback = nullptr; });
  // The saved result replaces the target's files: it needs the target alone.
  TakeTableFromLostConnections(*target, tableName);
  statement.SaveToTable(*target, tableName, progress);
}

// --- Server procedures ---------------------------------------------------------------------------

void TServerThread::DoProcedure() {
  const std::string name = Request.ReadText();
  if (!Server().Configuration().CanExecuteProcedure(Session->UserName, name)) {
    // A procedure the user may not run looks like one that does not exist.
    GetDataEngine().RaiseError(ProcedureNotFound, {.Procedure = name});
  }
  TServerProcedureCall call;
  call.Params = ReadProcedureValues(Request);
  call.Progress = [this](const std::string& status, int32_t percent, bool& abort) {
    if (Terminated()) {
      abort = true;
      return;
    }
    CallBackKeepingRequest(
        *this, CALLBACK_PROCPROGRESS,
        [&](TRemoteMessage& m) {
          m.WriteText(status);
          m.WriteValue<int16_t>(int16_t(percent));
          m.WriteFlag(abort);
        },
        [&](TRemoteMessage& answer) { abort = answer.ReadFlag(); });
  };
  TDataSession& engineSession = ServerSession()->EngineSession();
  {
    TServerProcedureScope scope(&engineSession, call);
    (void)DoServerProcedure(GetDataEngine(), engineSession, name);
  }
  WriteProcedureValues(Reply, call.Results);
}

}  // namespace tb
