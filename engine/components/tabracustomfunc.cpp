// The engine component's OnCustomFunction: turns the evaluator's call of a declared custom SQL
// function into the event and its Variant result into the bytes of the declared result type.
#include <cstring>
#include <utility>
#include <vector>

#include "engine/components/tabraengine.h"
#include "engine/components/tabraparams.h"
#include "engine/storage/convert/fieldtypes.h"

namespace tb {

namespace {

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  out.resize(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
}

// The result as a value of the declared engine type; false for no value (types this build does
// not convert, or a result that does not convert to the declared type).
bool EncodeResult(const Variant& result, uint8_t type, std::vector<uint8_t>& out) {
  try {
    switch (type) {
      case FLD_BLOB:
      case FLD_STRING: {
        if (type == FLD_BLOB && result.VarType() != varString) return false;
        const std::string text = result.AsString();
        // Left longer than the value block on purpose: the evaluator refuses such a result.
        out.assign(text.begin(), text.end());
        out.push_back(0);
        return true;
      }
      case FLD_SMALLINT:
        Put(out, static_cast<int16_t>(result.AsType(varSmallint).AsInteger()));
        return true;
      case FLD_WORD: {
        const int32_t v = result.AsType(varInteger).AsInteger();
        if (v < 0 || v > 65535) return false;
        Put(out, static_cast<uint16_t>(v));
        return true;
      }
      case FLD_INTEGER: Put(out, result.AsType(varInteger).AsInteger()); return true;
      case FLD_LARGEINT: Put(out, result.AsType(varInt64).AsInt64()); return true;
      case FLD_FLOAT: Put(out, result.AsType(varDouble).AsDouble()); return true;
      case FLD_BOOLEAN:
        Put(out, static_cast<uint16_t>(result.AsType(varBoolean).AsBoolean() ? 1 : 0));
        return true;
      default: return false;
    }
  } catch (const EVariantError&) {
    return false;  // a failed conversion gives no value
  }
}

}  // namespace

void TTabraEngine::SetOnCustomFunction(TCustomFunctionEvent event) {
  onCustomFunction_ = std::move(event);
  auto& hook = Engine().Hooks.OnCustomFunction;
  hook = nullptr;
  if (!onCustomFunction_) return;
  hook = [this](const TCustomFunctionCall& call, std::vector<uint8_t>& out) {
    TTabraParams params(this);
    std::vector<const TFieldDefinition*> defs;
    defs.reserve(call.ParamDefs.size());
    for (const TFieldDefinition& d : call.ParamDefs) defs.push_back(&d);
    params.LoadDescriptors(static_cast<uint32_t>(defs.size()), defs.data(),
                           call.Params.data());
    Variant result = Variant::Null();
    onCustomFunction_(*this, call.Name, params, result);
    if (result.IsNullOrEmpty()) return false;
    return EncodeResult(result, call.ResultType, out);
  };
}

}  // namespace tb
