// Call-outs of the engine object to the engine component: loading custom SQL function
// declarations, triggers, record errors and the server events.
//
// The engine component installs its dispatchers here once, when it is created; each dispatcher
// does nothing until the application assigns the matching event. An empty std::function means
// no dispatcher: the engine then behaves as if the call-out did nothing. Hooks are written only
// while the engine is inactive and read without locks; handlers run on the thread of the engine
// call that reaches them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"
#include "platform/db/dbtypes.h"

namespace tb {

class TSessionBase;
// The cursor and database objects of the core layer; only pointers to them pass through here.
class TDataCursor;
class TDataDirectory;

// One custom SQL function declaration as the engine keeps it.
struct TCustomFunctionDef {
  std::string Name;  // at most 128 characters; looked up without regard to case
  uint8_t ResultType = 0;  // field type code; 0 = none given
  uint8_t ResultSubType = 0;
  uint8_t ParamCount = 0;  // at most MaxFunctionParams
  // Data type and subtype of parameters 1 .. ParamCount; entries beyond the count stay zero.
  std::array<uint8_t, 64> ParamTypes{};
  std::array<uint8_t, 64> ParamSubTypes{};
};
constexpr size_t MaxCustomFunctions = 1023;
constexpr size_t MaxFunctionParams = 64;
constexpr size_t MaxFunctionNameLength = 128;

enum TTriggerKind : int {
  tkBeforeInsert = 0,
  tkAfterInsert = 1,
  tkBeforeUpdate = 2,
  tkAfterUpdate = 3,
  tkBeforeDelete = 4,
  tkAfterDelete = 5,
};

enum TRecordOperation : int { roInsert = 0, roUpdate = 1, roDelete = 3 };

// What a record-error handler asks the record operation to do next: TDataAction (daFail,
// daAbort, daRetry) of the dataset framework, the same answer a dataset's error events give.

// A trigger call: the record buffers belong to the engine and live for the call only.
struct TTriggerCall {
  TTriggerKind Kind = tkBeforeInsert;
  TSessionBase* Session = nullptr;
  const void* OldRecord = nullptr;
  void* CurrentRecord = nullptr;
  int32_t RecordNo = -1;  // -1 before an insert
  TDataCursor* Cursor = nullptr;
  TDataDirectory* Database = nullptr;
  std::string TableName;
};

// A failed record operation offered to the record-error handler.
struct TRecordErrorCall {
  TRecordOperation Operation = roInsert;
  TSessionBase* Session = nullptr;
  std::exception_ptr Error;
  void* Record = nullptr;
  int32_t RecordNo = -1;
  TDataCursor* Cursor = nullptr;
  TDataDirectory* Database = nullptr;
  std::string TableName;
};

// A server log record as the server hands it out (416 bytes).
using TServerLogRecord = std::array<uint8_t, 416>;

// The twelve server events. Only a server engine calls them; this engine runs local sessions
// only, so they stay idle here.
struct TServerHooks {
  std::function<void()> OnServerStart;
  std::function<void()> OnServerStop;
  std::function<void(const TServerLogRecord& record)> OnServerLogEvent;
  std::function<int32_t()> OnServerLogCount;
  std::function<void(int32_t number, TServerLogRecord& record)> OnServerLogRecord;
  // Returns the user data to attach to the connection.
  std::function<void*(bool encrypted, const std::string& address)> OnServerConnect;
  std::function<void(bool encrypted, const std::string& address, void* userData)>
      OnServerReconnect;
  std::function<void(const std::string& userName, void* userData)> OnServerLogin;
  std::function<void(void* userData)> OnServerLogout;
  std::function<void(void* userData, const std::string& lastAddress)> OnServerDisconnect;
  // Whether the event completed.
  std::function<bool(const std::string& eventName)> OnServerScheduledEvent;
  // Result code of the procedure; parameters and results travel with the session.
  std::function<int32_t(TSessionBase* session, const std::string& procedureName)>
      OnServerProcedure;
};

// A call of a custom SQL function as the expression evaluator hands it to the engine component.
// Everything referred to lives for the call only.
// The value block of a custom function's result: a text of 512 characters and its zero byte.
// No non-BLOB result is larger.
constexpr size_t CustomFunctionResultBlockSize = 513;

struct TCustomFunctionCall {
  std::string Name;         // upper case
  uint8_t ParamCount = 0;
  uint8_t ResultType = 0;   // the type whose value form the result bytes must have
  uint8_t ResultSubType = 0;
  // Parameter record: per parameter, at its definition's Offset, an indicator byte (1 value,
  // 0 NULL) followed by its value.
  std::span<const uint8_t> Params;
  // One definition per parameter: FieldNo, Name, DataType, SubType, PhysicalSize,
  // PhysicalScale and Offset set, everything else zero.
  std::span<const TFieldDefinition> ParamDefs;
  // A parameter passed in the Memo form holds a 32-bit length and a 32-bit handle k: its bytes
  // are Memos[k - 1].
  std::span<const std::string_view> Memos;
};

struct TEngineHooks {
  // Fills the custom function table with at most `limit` declarations.
  std::function<void(std::vector<TCustomFunctionDef>& table, size_t limit)> OnLoadCustomFunctions;
  std::function<void(const TTriggerCall& call)> OnTrigger;
  // `action` starts at daFail; the handler may change it.
  std::function<void(const TRecordErrorCall& call, TDataAction& action)> OnRecordError;
  // Computes a custom SQL function: true with the result bytes in `result`, false for no
  // result (the call yields NULL). Empty: every custom function call yields NULL.
  std::function<bool(const TCustomFunctionCall& call, std::vector<uint8_t>& result)>
      OnCustomFunction;
  // Replace the built-in zlib compression of BLOBs, compressed copies and remote request
  // bodies. Each fills `output` whole; any exception becomes 15001 or 15002.
  std::function<void(const void* input, size_t length, int level, std::vector<uint8_t>& output)>
      OnCompress;
  std::function<void(const void* input, size_t length, std::vector<uint8_t>& output)>
      OnDecompress;
  // May replace the text of a field before it is split into full-text words. An exception
  // leaves the text unchanged.
  std::function<void(const std::string& tableName, const std::string& fieldName,
                     std::string& text)>
      OnTextIndexFilter;
  // Decides whether one word goes into the full-text index; `include` starts true. An
  // exception counts as "include".
  std::function<void(const std::string& tableName, const std::string& fieldName,
                     const std::string& word, bool& include)>
      OnTextIndexTokenFilter;
  // A warning of the engine (TDataEngine::Warn): something it met and went on from. Empty: the
  // text goes to the standard error.
  std::function<void(const std::string& text)> OnWarning;
  TServerHooks Server;
};

}  // namespace tb
