// The engine component's OnCustomFunction: turns the evaluator's call of a declared custom SQL
// function into the event and its Variant result into the bytes of the declared result type.
//
// The result travels in two steps, so that every declared type the engine has a conversion
// for can be served by whatever kind the handler returns:
//   1. the Variant is encoded by its OWN kind into a zeroed value block of 513 bytes
//      (SmallInt 16-bit, Integer 32-bit, Int64 64-bit, Double a double, Currency a 34-byte BCD
//      of 4 decimals, Date a timestamp double of milliseconds, Boolean 16-bit 0 / 1, String
//      its characters and a zero byte);
//   2. that engine value is converted to the declared result type by the engine's one value
//      conversion (ConvertFieldValue). A value that does not convert is no value (NULL).
// A declared BLOB takes a String result as it stands and nothing else.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/tabraengine.h"
#include "engine/components/tabraparams.h"
#include "engine/expr/expconvert.h"
#include "engine/storage/convert/fieldtypes.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// The value block of step 1 also holds every converted value (the largest declared value is
// 513 bytes, a number's text needs 64).
constexpr size_t kResultBlockSize = CustomFunctionResultBlockSize;
static_assert(kResultBlockSize >= CONVERT_TEXT_ROOM);
// Decimals of a BCD value the conversion writes: a Currency's, so no digit of a Currency,
// Double or text result is lost on the way (the declaration carries no scale).
constexpr uint8_t kResultBcdScale = 4;

// Bytes the memo form of a parameter takes in the evaluator's record: length and handle.
constexpr size_t kMemoFormSize = 2 * sizeof(uint32_t);

template <class T>
uint8_t Store(std::vector<uint8_t>& block, uint8_t type, T value) {
  std::memcpy(block.data(), &value, sizeof value);
  return type;
}

// Step 1: the result encoded by its own kind at the start of `block`; answers the engine type,
// FLD_UNKNOWN for a kind without an engine form. `block` is zeroed and kResultBlockSize long;
// the caller has made sure a text fits.
uint8_t EncodeByOwnKind(const Variant& result, std::vector<uint8_t>& block) {
  switch (result.VarType()) {
    case varSmallint: return Store(block, FLD_SMALLINT, result.AsSmallint());
    case varInteger: return Store(block, FLD_INTEGER, result.AsInteger());
    case varInt64: return Store(block, FLD_LARGEINT, result.AsInt64());
    case varDouble: return Store(block, FLD_FLOAT, result.AsDouble());
    case varCurrency: {
      TBcd bcd{};
      if (!CurrToBCD(result.AsCurrency(), bcd, 32, kResultBcdScale)) return FLD_UNKNOWN;
      return Store(block, FLD_BCD, bcd);
    }
    case varDate: {
      const double msecs =
          static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(result.AsDateTime())));
      return Store(block, FLD_TIMESTAMP, msecs);
    }
    case varBoolean:
      return Store(block, FLD_BOOLEAN, static_cast<uint16_t>(result.AsBoolean() ? 1 : 0));
    case varString: {
      const std::string& text = result.AsString();
      std::memcpy(block.data(), text.c_str(), text.size() + 1);
      return FLD_STRING;
    }
    default: return FLD_UNKNOWN;
  }
}

void PutText(const std::string& text, std::vector<uint8_t>& out) {
  out.assign(text.begin(), text.end());
  out.push_back(0);
}

// The result as a value of the type the call declares in `out`; false for no value.
bool ResultToDeclaredType(const Variant& result, const TCustomFunctionCall& call,
                          std::vector<uint8_t>& out) {
  if (result.IsNullOrEmpty()) return false;
  const uint8_t declaredType = call.ResultType;
  const bool isText = result.VarType() == varString;
  if (declaredType == FLD_BLOB) {
    if (!isText) return false;
    // A memo value carries its zero byte as every memo value of the evaluator does; other
    // BLOB values are their bytes alone (the zero would be stored as part of the BLOB).
    PutText(result.AsString(), out);
    if (call.ResultSubType != FLDSUB_MEMO) out.pop_back();
    return true;
  }
  if (isText && result.AsString().size() >= kResultBlockSize) {
    // Does not fit the value block: handed on whole, so the evaluator refuses it with an error
    // instead of a cut text or a value overflowing the columns sized for the result.
    PutText(result.AsString(), out);
    return true;
  }
  std::vector<uint8_t> block(kResultBlockSize, 0);
  const uint8_t ownType = EncodeByOwnKind(result, block);
  if (ownType == FLD_UNKNOWN) return false;
  const int32_t ownSize = ownType == FLD_STRING ? static_cast<int32_t>(kResultBlockSize)
                                                : FixedTypeSize(ownType);
  const int32_t declaredSize = DefaultValueSize(declaredType, 0);
  if (declaredSize <= 0) return false;
  // Texts are never cut here: the evaluator refuses one longer than the declaration's room.
  const bool toText = declaredType == FLD_STRING;
  const auto targetSize = static_cast<uint16_t>(toText ? kResultBlockSize : size_t(declaredSize));
  if (!ConvertFieldValue(ownType, static_cast<uint16_t>(ownSize), block.data(), kResultBcdScale,
                         targetSize, declaredType))
    return false;
  const size_t bytes =
      toText ? strnlen(reinterpret_cast<const char*>(block.data()), block.size() - 1) + 1
             : size_t(declaredSize);
  out.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(bytes));
  if (toText) out.back() = 0;
  return true;
}

// The call's parameters in the layout LoadDescriptors reads. The evaluator passes a long text
// or a BLOB in the memo form (32-bit length, 32-bit handle into the call's Memos); the
// parameter list takes a BLOB slot as a 32-bit length followed by the address of the bytes.
// Every other slot is copied as it is.
struct TParamRecord {
  std::vector<TFieldDefinition> Definitions;
  std::vector<const TFieldDefinition*> Pointers;
  std::vector<uint8_t> Buffer;
};

TParamRecord ParamRecordOf(const TCustomFunctionCall& call) {
  TParamRecord record;
  record.Definitions.reserve(call.ParamDefs.size());
  for (const TFieldDefinition& source : call.ParamDefs) {
    const size_t size = source.PhysicalSize;
    if (size_t(source.Offset) + 1 + size > call.Params.size())
      throw std::out_of_range("custom function parameter " + source.Name.Get() +
                              " lies outside the parameter record");
    const uint8_t* slot = call.Params.data() + source.Offset;
    TFieldDefinition def = source;
    def.Offset = static_cast<uint16_t>(record.Buffer.size());
    record.Buffer.push_back(slot[0]);
    if (def.DataType == FLD_BLOB && size == kMemoFormSize) {
      uint32_t length = 0;
      uint32_t handle = 0;
      std::memcpy(&length, slot + 1, sizeof length);
      std::memcpy(&handle, slot + 1 + sizeof length, sizeof handle);
      const char* bytes = nullptr;
      if (slot[0] != 0) {
        if (handle == 0 || handle > call.Memos.size())
          throw std::out_of_range("custom function parameter " + source.Name.Get() +
                                  " names no memo");
        const std::string_view memo = call.Memos[handle - 1];
        length = static_cast<uint32_t>(std::min<size_t>(length, memo.size()));
        bytes = memo.data();
      }
      const size_t at = record.Buffer.size();
      record.Buffer.resize(at + sizeof length + sizeof bytes);
      std::memcpy(record.Buffer.data() + at, &length, sizeof length);
      std::memcpy(record.Buffer.data() + at + sizeof length, &bytes, sizeof bytes);
      def.PhysicalSize = static_cast<uint16_t>(sizeof length + sizeof bytes);
    } else {
      record.Buffer.insert(record.Buffer.end(), slot + 1, slot + 1 + size);
    }
    record.Definitions.push_back(def);
  }
  for (const TFieldDefinition& d : record.Definitions) record.Pointers.push_back(&d);
  return record;
}

}  // namespace

void TTabraEngine::SetOnCustomFunction(TCustomFunctionEvent event) {
  onCustomFunction_ = std::move(event);
  auto& hook = Engine().Hooks.OnCustomFunction;
  hook = nullptr;
  if (!onCustomFunction_) return;
  hook = [this](const TCustomFunctionCall& call, std::vector<uint8_t>& out) {
    const TParamRecord record = ParamRecordOf(call);
    TTabraParams params(this);
    params.LoadDescriptors(static_cast<uint32_t>(record.Pointers.size()), record.Pointers.data(),
                           record.Buffer.data());
    Variant result = Variant::Null();
    onCustomFunction_(*this, call.Name, params, result);
    return ResultToDeclaredType(result, call, out);
  };
}

}  // namespace tb
