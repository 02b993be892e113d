// The parameters and results of a server procedure: a routine of the host program that a remote
// client calls by name. The host's OnServerProcedure handler (TServerHooks) receives the engine
// session of the caller and reaches the call through it:
//
//   host.ServerEvents.OnServerProcedure = [](TSessionBase* session, const std::string& name) {
//     TServerProcedureCall& call = *ServerProcedureCallOf(session);
//     const TProcedureValue* n = call.FindParam("N");
//     call.AddResult("Twice", FLD_INTEGER).SetInteger(2 * n->Integer());
//     return 0;
//   };
//
// A value has a name, an engine type (FLD_* of the field types) with its size, and the value in
// the engine's form: the bytes of a record slot of that type (a string its characters and a zero
// byte, SlotSize bytes in all), a BLOB its bytes of any length.
//
// Lifetime and threading: the server installs the call for the length of one procedure request
// on the connection thread that runs it (TServerProcedureScope); outside it, and on any other
// thread, ServerProcedureCallOf answers nil.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tb {

class TSessionBase;

struct TProcedureValue {
  std::string Name;
  uint8_t DataType = 0;  // field type code (FLD_*)
  uint8_t SubType = 0;
  uint16_t Size = 0;     // declared length of a string or bytes type; 0 for the others
  uint8_t Scale = 0;     // BCD decimals
  bool IsNull = true;
  std::string Value;     // the engine form (see the top of this file); empty while null

  // Bytes of the value in a record slot (a string its length + 1); 0 for a BLOB.
  int32_t SlotSize() const;
  // The value read as a whole number (small and large integers, words, Booleans), or as text
  // (a string up to its zero byte); 0 and empty text for null or another type.
  int64_t Integer() const;
  std::string Text() const;
  // Set a value of the value's own type; nothing for a value of another type.
  void SetInteger(int64_t value);
  void SetText(const std::string& value);
};

struct TServerProcedureCall {
  std::vector<TProcedureValue> Params;   // in the order the client sent them
  std::vector<TProcedureValue> Results;  // empty when the procedure starts
  // Tells the client how far the procedure is; the client may ask to abort (abort set).
  std::function<void(const std::string& status, int32_t percent, bool& abort)> Progress;

  // The first parameter of that name (ignoring case), or nil.
  const TProcedureValue* FindParam(const std::string& name) const;
  // A new null result of that name and type (`size`: the length of a string or bytes type).
  TProcedureValue& AddResult(const std::string& name, uint8_t dataType, uint16_t size = 0);
};

// The call running for `session` on this thread, or nil.
TServerProcedureCall* ServerProcedureCallOf(const TSessionBase* session);

// Makes `call` the call of `session` on this thread while the scope lasts.
class TServerProcedureScope {
public:
  TServerProcedureScope(const TSessionBase* session, TServerProcedureCall& call);
  ~TServerProcedureScope();
  TServerProcedureScope(const TServerProcedureScope&) = delete;
  TServerProcedureScope& operator=(const TServerProcedureScope&) = delete;

private:
  const TSessionBase* savedSession_;
  TServerProcedureCall* savedCall_;
};

}  // namespace tb
