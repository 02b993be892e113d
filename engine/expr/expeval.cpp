#include "engine/expr/expeval.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/expconvert.h"
#include "engine/expr/expoperators.h"
#include "engine/expr/expscalar.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/patterns.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// An evaluation that cannot go on because the tree lacks what it needs. Raised like every
// evaluation error of the engine: 11949 with line and column 0.
[[noreturn]] void RaiseEvaluationError(const std::string& message) {
  GetDataEngine().RaiseError(TABRA_SQLPARSE, {.Message = message}, 0, 0);
}

TExpToken& Operand(TExpToken* operand, const TExpToken& node) {
  if (operand == nullptr) RaiseEvaluationError("Internal error: Invalid expression " + node.Text);
  return *operand;
}

TExpToken& Argument(const TExpToken& node, size_t n) {
  return Operand(node.GetArgument(n), node);
}

uint16_t ReadWord(const TExpToken& node) {
  uint16_t v = 0;
  if (node.ValueData() && node.ValueCapacity >= 2) std::memcpy(&v, node.ValueData(), 2);
  return v;
}

// The value buffer holds at least `size` bytes (it never shrinks here).
void EnsureRoom(TExpToken& node, uint32_t size) {
  if (node.ValueData() == nullptr || node.ValueCapacity < size) node.ReserveValue(int32_t(size));
}

void WriteBool(TExpToken& node, bool flag) {
  EnsureRoom(node, 2);
  const uint16_t v = flag ? 1 : 0;
  std::memcpy(node.ValueData(), &v, 2);
}

void WriteInteger(TExpToken& node, int32_t value) {
  EnsureRoom(node, 4);
  std::memcpy(node.ValueData(), &value, 4);
}

// Whether a condition's value holds: non-zero in its own width (a Boolean, SmallInt or Word 16
// bits, an Integer 32, a LargeInt 64). A NULL condition holds 0 and so does not hold.
bool ConditionHolds(const TExpToken& node) {
  const uint8_t* p = node.ValueData();
  if (p == nullptr) return false;
  switch (node.DataType) {
    case FLD_INTEGER: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v != 0;
    }
    case FLD_LARGEINT: {
      int64_t v;
      std::memcpy(&v, p, 8);
      return v != 0;
    }
    default:
      return ReadWord(node) != 0;
  }
}

// The node is NULL: IsNull set and its value zero over ValueSize.
void SetNull(TExpToken& node) {
  node.IsNull = 1;
  if (node.ValueData() && node.ValueSize > 0)
    std::memset(node.ValueData(), 0, std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity));
}

// A string value's text: its bytes up to the first zero within ValueSize.
std::string_view TextOf(const TExpToken& node) {
  if (node.ValueData() == nullptr || node.ValueSize <= 0) return {};
  const size_t limit = std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  return std::string_view(p, strnlen(p, limit));
}

// --- Binary operators -----------------------------------------------------------------------

void EvaluateBinary(TExpToken& node, const TEvalContext& eval) {
  TExpToken& left = Operand(node.Left, node);
  EvaluateExpression(left, eval);
  if (node.Operator == OP_AND && !ConditionHolds(left)) {
    WriteBool(node, false);
    return;
  }
  if (node.Operator == OP_OR && ConditionHolds(left)) {
    WriteBool(node, true);
    return;
  }
  TExpToken& right = Operand(node.Right, node);
  EvaluateExpression(right, eval);
  const auto isText = [](const TExpToken& n) {
    return n.DataType == FLD_STRING || n.DataType == FLD_BLOB;
  };
  if (node.Operator == OP_ADD && isText(left) && isText(right)) {
    node.SetValueSize(left.ValueSize + right.ValueSize - 1);
    node.Scale = 0;
  }
  ApplyBinaryOperator(node.Operator, left, right, eval.Locale, node);
}

void EvaluatePartialComparison(TExpToken& node, const TEvalContext& eval) {
  TExpToken& left = Operand(node.Left, node);
  TExpToken& right = Operand(node.Right, node);
  EvaluateExpression(left, eval);
  EvaluateExpression(right, eval);
  if (left.DataType == FLD_STRING || left.DataType == FLD_BLOB)
    ComparePartialString(node.Operator, node, eval.Locale, left, right);
  else
    ApplyBinaryOperator(node.Operator, left, right, eval.Locale, node);
}

// --- Predicates -----------------------------------------------------------------------------

bool EvaluateLike(TExpToken& node, const TEvalContext& eval) {
  TExpToken& value = Argument(node, 0);
  TExpToken& pattern = Argument(node, 1);
  EvaluateExpression(value, eval);
  EvaluateExpression(pattern, eval);
  // The escape argument is read as it stands: preparation leaves a constant there.
  const TExpToken* escape = node.GetArgument(2);
  const char escapeChar =
      escape && escape->ValueData() ? static_cast<char>(escape->ValueData()[0]) : '\0';
  if (value.IsNull || pattern.IsNull) return false;
  return LikeMatch(eval.Locale, TextOf(value), TextOf(pattern), escapeChar);
}

bool EvaluateInList(TExpToken& node, const TEvalContext& eval) {
  TExpToken& value = Argument(node, 0);
  EvaluateExpression(value, eval);
  for (size_t i = 1; i < node.Arguments.size(); ++i) {
    TExpToken& item = Argument(node, i);
    EvaluateExpression(item, eval);
    ApplyBinaryOperator(OP_EQUAL, value, item, eval.Locale, node);
    if (ReadWord(node) != 0) return true;
  }
  return false;
}

std::atomic<TSubQueryFilterRoutine> subQueryFilter{nullptr};
std::atomic<TIdentitySourceRoutine> identitySource{nullptr};

bool EvaluateInSubQuery(TExpToken& node) {
  const TExpToken& subQuery = Argument(node, 1);
  const TSubQueryFilterRoutine routine = subQueryFilter.load(std::memory_order_acquire);
  if (subQuery.Owner == nullptr || routine == nullptr)
    RaiseEvaluationError("Internal error: Sub-query " + subQuery.Text + " specified illegally");
  return routine(subQuery.Owner, node) != 0;
}

bool EvaluateBetween(TExpToken& node, const TEvalContext& eval) {
  TExpToken& value = Argument(node, 0);
  TExpToken& low = Argument(node, 1);
  TExpToken& high = Argument(node, 2);
  EvaluateExpression(value, eval);
  EvaluateExpression(low, eval);
  EvaluateExpression(high, eval);
  ApplyBinaryOperator(OP_GREATER_EQUAL, value, low, eval.Locale, node);
  if (ReadWord(node) == 0) return false;
  ApplyBinaryOperator(OP_LESS_EQUAL, value, high, eval.Locale, node);
  return ReadWord(node) != 0;
}

void EvaluatePredicate(TExpToken& node, const TEvalContext& eval) {
  bool holds = false;
  switch (node.Operator) {
    case OP_LIKE: holds = EvaluateLike(node, eval); break;
    case OP_NOT_LIKE: holds = !EvaluateLike(node, eval); break;
    case OP_IN: holds = EvaluateInList(node, eval); break;
    case OP_NOT_IN: holds = !EvaluateInList(node, eval); break;
    case OP_IN_SUBQUERY: holds = EvaluateInSubQuery(node); break;
    case OP_NOT_IN_SUBQUERY: holds = !EvaluateInSubQuery(node); break;
    case OP_BETWEEN: holds = EvaluateBetween(node, eval); break;
    case OP_NOT_BETWEEN: holds = !EvaluateBetween(node, eval); break;
    default:
      RaiseEvaluationError("Internal error: Invalid expression " + node.Text);
  }
  WriteBool(node, holds);
}

// --- Functions computed here ------------------------------------------------------------------

// Evaluates the chosen alternative and stores it converted to the node's type.
void AssignAlternative(TExpToken& node, TExpToken& chosen, const TEvalContext& eval) {
  EvaluateExpression(chosen, eval);
  AssignConvertedValue(node, chosen);
}

void EvaluateCoalesce(TExpToken& node, const TEvalContext& eval) {
  for (size_t i = 0; i < node.Arguments.size(); ++i) {
    TExpToken& argument = Argument(node, i);
    EvaluateExpression(argument, eval);
    if (!argument.IsNull) {
      AssignConvertedValue(node, argument);
      return;
    }
  }
  SetNull(node);
}

void EvaluateNullIf(TExpToken& node, const TEvalContext& eval) {
  TExpToken& a = Argument(node, 0);
  TExpToken& b = Argument(node, 1);
  TExpToken& scratch = Argument(node, 2);
  EvaluateExpression(a, eval);
  EvaluateExpression(b, eval);
  ApplyBinaryOperator(OP_EQUAL, a, b, eval.Locale, scratch);
  if (ReadWord(scratch) != 0) {
    SetNull(node);
    return;
  }
  node.IsNull = 0;
  node.AssignValue(a);
}

void EvaluateCase(TExpToken& node, const TEvalContext& eval) {
  TExpToken& whens = Argument(node, 0);
  TExpToken& thens = Argument(node, 1);
  const size_t count = whens.Arguments.size();
  for (size_t i = 0; i < count; ++i) {
    TExpToken& condition = Argument(whens, i);
    EvaluateExpression(condition, eval);
    if (ConditionHolds(condition)) {
      AssignAlternative(node, Argument(thens, i), eval);
      return;
    }
  }
  if (thens.Arguments.size() > count)
    AssignAlternative(node, Argument(thens, count), eval);
  else
    SetNull(node);
}

// The searched text of TEXTSEARCH: ValueSize - 1 bytes; of TEXTOCCURS: up to the first zero.
std::string_view SearchedText(const TExpToken& column, bool occurs) {
  if (occurs) return TextOf(column);
  if (column.Value == nullptr || column.ValueSize <= 1) return {};
  const size_t length = std::min<size_t>(size_t(column.ValueSize - 1), column.ValueCapacity);
  return std::string_view(reinterpret_cast<const char*>(column.Value.get()), length);
}

// TEXTSEARCH and TEXTOCCURS need the cursor's full-text search, LASTAUTOINC and IDENT_CURRENT a
// statement's source table. A node without a source answers as such functions do without one
// (FALSE or 0). The full-text functions ask the caller's text-search provider, the table
// functions the statement layer's registered routine; without them a source is an error.
void EvaluateSourceFunction(TExpToken& node, const TEvalContext& eval) {
  const char* name = "";
  const void* source = node.Source;
  switch (node.Operator) {
    case FN_TEXTSEARCH: name = "TEXTSEARCH"; break;
    case FN_TEXTOCCURS: name = "TEXTOCCURS"; break;
    case FN_LASTAUTOINC: name = "LASTAUTOINC"; break;
    default: name = "IDENT_CURRENT"; break;
  }
  if (node.Operator == FN_TEXTSEARCH || node.Operator == FN_TEXTOCCURS) {
    TExpToken& words = Argument(node, 0);
    TExpToken& column = Argument(node, 1);
    EvaluateExpression(words, eval);
    EvaluateExpression(column, eval);
    source = column.Source;
    if (source != nullptr && eval.TextSearch != nullptr) {
      const bool occurs = node.Operator == FN_TEXTOCCURS;
      int32_t result = 0;
      if (!eval.TextSearch(eval.ProviderObject, eval.Context, column, occurs,
                           SearchedText(column, occurs), TextOf(words), result))
        result = 0;
      if (occurs)
        WriteInteger(node, result);
      else
        WriteBool(node, result != 0);
      return;
    }
  }
  const bool tableFunction = node.Operator == FN_LASTAUTOINC || node.Operator == FN_IDENT_CURRENT;
  if (source != nullptr && tableFunction) {
    if (const TIdentitySourceRoutine routine = identitySource.load(std::memory_order_acquire)) {
      WriteInteger(node, routine(node.Source));
      return;
    }
  }
  if (source != nullptr)
    RaiseEvaluationError(std::string("Function ") + name + " is not available");
  if (node.Operator == FN_TEXTSEARCH)
    WriteBool(node, false);
  else
    WriteInteger(node, 0);
}

void EvaluateFunction(TExpToken& node, const TEvalContext& eval) {
  switch (node.Operator) {
    case FN_SUM: case FN_RUNSUM: case FN_COUNT: case FN_MIN: case FN_MAX: case FN_AVG:
    case FN_STDDEV: {
      // Accumulation over the rows of a group belongs to the statement layer.
      TExpToken& argument = Argument(node, 0);
      EvaluateExpression(argument, eval);
      node.AssignValue(argument);
      break;
    }
    case FN_CAST: {
      TExpToken& argument = Argument(node, 0);
      EvaluateExpression(argument, eval);
      AssignConvertedValue(node, argument);
      break;
    }
    case FN_IF: {
      TExpToken& condition = Argument(node, 0);
      EvaluateExpression(condition, eval);
      AssignAlternative(node, Argument(node, ConditionHolds(condition) ? 1 : 2), eval);
      break;
    }
    case FN_IFNULL: {
      TExpToken& tested = Argument(node, 0);
      EvaluateExpression(tested, eval);
      AssignAlternative(node, Argument(node, tested.IsNull ? 1 : 2), eval);
      break;
    }
    case FN_COALESCE: EvaluateCoalesce(node, eval); break;
    case FN_NULLIF: EvaluateNullIf(node, eval); break;
    case FN_CASE: EvaluateCase(node, eval); break;
    case FN_CASE_WHEN:
    case FN_CASE_THEN:
      for (size_t i = 0; i < node.Arguments.size(); ++i) EvaluateExpression(Argument(node, i), eval);
      break;
    case FN_CUSTOM: CallCustomFunction(node, eval); break;
    case FN_TEXTSEARCH: case FN_TEXTOCCURS: case FN_LASTAUTOINC: case FN_IDENT_CURRENT:
      EvaluateSourceFunction(node, eval);
      break;
    default:
      EvaluateScalarFunction(node, eval);
      break;
  }
}

// --- Custom functions -------------------------------------------------------------------------

// The definition a custom function node names. The node caches it; the cache points into the
// engine's table, which is emptied when the engine stops and refilled when it starts, so it is
// used only while it still lies inside the table and names this function.
const TCustomFunctionDef& CustomDefinition(TExpToken& node) {
  const std::vector<TCustomFunctionDef>& table = GetDataEngine().CustomFunctions;
  if (const TCustomFunctionDef* cached = node.CustomFunction) {
    const auto begin = reinterpret_cast<uintptr_t>(table.data());
    const auto end = begin + table.size() * sizeof(TCustomFunctionDef);
    const auto at = reinterpret_cast<uintptr_t>(cached);
    if (at >= begin && at < end && (at - begin) % sizeof(TCustomFunctionDef) == 0 &&
        AnsiSameText(cached->Name, node.Text))
      return *cached;
  }
  for (const TCustomFunctionDef& def : table) {
    if (AnsiSameText(def.Name, node.Text)) {
      node.CustomFunction = &def;
      return def;
    }
  }
  node.CustomFunction = nullptr;
  RaiseEvaluationError("Function '" + node.Text + "' is not defined");
}

// The field definition of custom function parameter n (from 1) whose indicator byte is at
// `offset` of the parameter record.
TFieldDefinition ParameterDefinition(const TExpToken& argument, size_t n, size_t offset) {
  TFieldDefinition def = EmptyFieldDefinition();
  def.FieldNo = int16_t(n);
  if (argument.Kind == EXP_COLUMN)
    def.Name.Set(argument.TableName + "_" + argument.ColumnName + "_" + IntToStr(int64_t(n)));
  else
    def.Name.Set("Param_" + IntToStr(int64_t(n)));
  def.DataType = argument.GetParamDataType();
  def.SubType = argument.GetParamSubType();
  def.PhysicalSize = uint16_t(argument.GetParamSize());
  def.PhysicalScale = argument.Scale;
  def.Offset = uint16_t(offset);
  return def;
}

// Writes an argument's value behind its indicator byte at `slot` and sets the indicator.
void PackParameter(const TExpToken& argument, uint8_t* slot, uint32_t memoHandle) {
  argument.GetParamValue(slot + 1, memoHandle);
  if (argument.IsNull) return;
  if (argument.GetParamDataType() != FLD_STRING) {
    slot[0] = 1;
    return;
  }
  // Text parameters without their trailing blanks (a fixed CHAR keeps them); an empty text is
  // passed as no value.
  char* text = reinterpret_cast<char*>(slot + 1);
  const size_t room = size_t(std::max(argument.GetParamSize(), 0));
  size_t length = strnlen(text, room);
  if (argument.SubType != FLDSUB_FIXED)
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  slot[0] = length > 0 ? 1 : 0;
}

}  // namespace

void CallCustomFunction(TExpToken& node, const TEvalContext& eval) {
  const TCustomFunctionDef& def = CustomDefinition(node);
  const size_t count = std::min<size_t>(def.ParamCount, MaxFunctionParams);
  size_t recordSize = 0;
  for (size_t i = 0; i < count; ++i) {
    TExpToken& argument = Argument(node, i);
    EvaluateExpression(argument, eval);
    recordSize += size_t(std::max(argument.GetParamSize(), 0)) + 1;
  }

  std::vector<uint8_t> params(recordSize, 0);
  std::vector<TFieldDefinition> defs;
  std::vector<std::string_view> memos;
  defs.reserve(count);
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const TExpToken& argument = *node.Arguments[i];
    uint32_t handle = 0;
    if (argument.ParamIsMemo()) {
      const size_t length = std::min<size_t>(size_t(std::max(argument.ValueSize - 1, 0)),
                                             argument.ValueCapacity);
      memos.emplace_back(reinterpret_cast<const char*>(argument.ValueData()), length);
      handle = uint32_t(memos.size());
    }
    defs.push_back(ParameterDefinition(argument, i + 1, offset));
    PackParameter(argument, params.data() + offset, handle);
    offset += size_t(std::max(argument.GetParamSize(), 0)) + 1;
  }

  TCustomFunctionCall call;
  call.Name = UpperCase(node.Text);
  call.ParamCount = uint8_t(count);
  call.ResultType = node.DataType;
  call.ResultSubType = def.ResultSubType;
  call.Params = params;
  call.ParamDefs = defs;
  call.Memos = memos;
  // The hook's own failures, and a result that cannot be stored, make the call NULL.
  std::vector<uint8_t> result;
  bool haveResult = false;
  try {
    const auto& hook = GetDataEngine().Hooks.OnCustomFunction;
    haveResult = hook && hook(call, result) && !result.empty() && result.size() <= INT32_MAX / 2;
  } catch (...) {
    haveResult = false;  // the call yields NULL below
  }
  if (!haveResult) {
    SetNull(node);
    return;
  }
  // A result that does not fit the declared value is refused rather than cut or carried into
  // columns sized for it: a text holds at most its type's room (512 characters and the zero
  // byte for String), and no other non-BLOB value is larger than a 513-byte block (what comes
  // larger is a text that was too long to convert).
  const size_t room = def.ResultType == FLD_STRING
                          ? size_t(std::max(DefaultValueSize(def.ResultType, def.ResultSubType), 1))
                          : CustomFunctionResultBlockSize;
  if (def.ResultType != FLD_BLOB && result.size() > room) {
    RaiseEvaluationError("The result of the function " + call.Name + " is longer than " +
                         IntToStr(int64_t(room) - 1) + " characters");
  }
  try {
    node.SetValueSize(int32_t(result.size()));
    std::memcpy(node.ValueData(), result.data(), result.size());
    // A text result that came without its zero byte still ends inside the buffer.
    if (result.size() < node.ValueCapacity) node.ValueData()[result.size()] = 0;
  } catch (...) {
    SetNull(node);
  }
}

void EvaluateExpression(TExpToken& node, const TEvalContext& eval) {
  switch (node.Kind) {
    case EXP_COLUMN:
      node.IsNull = 0;
      if (eval.Provider == nullptr)
        RaiseEvaluationError("Internal error: Column \"" + node.ColumnName +
                             "\" specified illegally");
      eval.Provider(eval.ProviderObject, eval.Context, node);
      break;
    case EXP_UNARY: {
      node.IsNull = 0;
      TExpToken& operand = Operand(node.Left, node);
      EvaluateExpression(operand, eval);
      ApplyUnaryOperator(node.Operator, operand, node);
      break;
    }
    case EXP_BINARY:
      node.IsNull = 0;
      EvaluateBinary(node, eval);
      break;
    case EXP_COMPARE:
      node.IsNull = 0;
      EvaluatePartialComparison(node, eval);
      break;
    case EXP_EXTENDED:
      node.IsNull = 0;
      EvaluatePredicate(node, eval);
      break;
    case EXP_FUNCTION:
      node.IsNull = 0;
      EvaluateFunction(node, eval);
      break;
    default:
      break;  // constants stand as the parser, the verifier or folding left them
  }
}

void RegisterIdentitySource(TIdentitySourceRoutine routine) {
  identitySource.store(routine, std::memory_order_release);
}

void RegisterSubQueryFilter(TSubQueryFilterRoutine routine) {
  subQueryFilter.store(routine, std::memory_order_release);
}

void EvaluateExpression(TExpToken& node, void* context, void* providerObject, uint32_t locale,
                        TColumnValueProvider provider) {
  EvaluateExpression(node, TEvalContext{context, providerObject, locale, provider});
}

uint8_t AggregateCodeOfName(std::string_view name) {
  static constexpr struct {
    const char* Name;
    uint8_t Code;
  } kAggregates[] = {{"SUM", FN_SUM}, {"RUNSUM", FN_RUNSUM}, {"COUNT", FN_COUNT},
                     {"MIN", FN_MIN}, {"MAX", FN_MAX},       {"AVG", FN_AVG},
                     {"STDDEV", FN_STDDEV}};
  for (const auto& aggregate : kAggregates)
    if (AnsiSameText(name, aggregate.Name)) return aggregate.Code;
  return 0;
}

}  // namespace tb
