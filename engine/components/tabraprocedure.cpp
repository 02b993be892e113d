// Server procedure calls: the values a procedure reads and writes, and the call of the session
// whose procedure runs on this thread.
#include "engine/components/tabraprocedure.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/convert/fieldtypes.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The call of the procedure request this thread serves, and whose it is.
thread_local const TSessionBase* currentSession = nullptr;
thread_local TServerProcedureCall* currentCall = nullptr;

}  // namespace

int32_t TProcedureValue::SlotSize() const {
  if (DataType == FLD_BLOB) return 0;
  TFieldDefinition d{};
  d.DataType = DataType;
  d.SubType = SubType;
  d.Size = Size;
  CalcFieldPhysicalSize(d);
  return d.PhysicalSize;
}

int64_t TProcedureValue::Integer() const {
  if (IsNull) return 0;
  switch (DataType) {
    case FLD_SMALLINT:
    case FLD_BOOLEAN:
    case FLD_WORD: {
      if (Value.size() < 2) return 0;
      if (DataType == FLD_SMALLINT) {
        int16_t v = 0;
        std::memcpy(&v, Value.data(), 2);
        return v;
      }
      uint16_t v = 0;
      std::memcpy(&v, Value.data(), 2);
      return v;
    }
    case FLD_INTEGER: {
      int32_t v = 0;
      if (Value.size() >= 4) std::memcpy(&v, Value.data(), 4);
      return v;
    }
    case FLD_LARGEINT: {
      int64_t v = 0;
      if (Value.size() >= 8) std::memcpy(&v, Value.data(), 8);
      return v;
    }
    default:
      return 0;
  }
}

std::string TProcedureValue::Text() const {
  if (IsNull || DataType != FLD_STRING) return {};
  return std::string(Value.c_str());
}

void TProcedureValue::SetInteger(int64_t value) {
  const int32_t size = FixedTypeSize(DataType);
  switch (DataType) {
    case FLD_SMALLINT:
    case FLD_BOOLEAN:
    case FLD_WORD:
    case FLD_INTEGER:
    case FLD_LARGEINT:
      // Little-endian: the low bytes of the 64-bit value are the value of the narrower type.
      Value.assign(size_t(size), '\0');
      std::memcpy(Value.data(), &value, size_t(size));
      IsNull = false;
      break;
    default:
      break;
  }
}

void TProcedureValue::SetText(const std::string& value) {
  if (DataType != FLD_STRING) return;
  // The slot holds at most Size characters and the zero byte.
  const size_t slot = size_t(SlotSize());
  const size_t room = slot > 0 ? slot - 1 : 0;
  Value.assign(slot, '\0');
  std::memcpy(Value.data(), value.data(), std::min(room, value.size()));
  IsNull = false;
}

const TProcedureValue* TServerProcedureCall::FindParam(const std::string& name) const {
  for (const TProcedureValue& p : Params) {
    if (SameText(p.Name, name)) return &p;
  }
  return nullptr;
}

TProcedureValue& TServerProcedureCall::AddResult(const std::string& name, uint8_t dataType,
                                                 uint16_t size) {
  TProcedureValue& v = Results.emplace_back();
  v.Name = name;
  v.DataType = dataType;
  v.Size = FieldTypeHasSize(dataType) ? size : uint16_t(0);
  return v;
}

TServerProcedureCall* ServerProcedureCallOf(const TSessionBase* session) {
  return session != nullptr && session == currentSession ? currentCall : nullptr;
}

TServerProcedureScope::TServerProcedureScope(const TSessionBase* session,
                                             TServerProcedureCall& call)
    : savedSession_(currentSession), savedCall_(currentCall) {
  currentSession = session;
  currentCall = &call;
}

TServerProcedureScope::~TServerProcedureScope() {
  currentSession = savedSession_;
  currentCall = savedCall_;
}

}  // namespace tb
