/*
 * Turns an expression tree into a separate copy that is cheaper to evaluate row after row.
 * PrepareExpressionTree hands the root to a TPreparer, whose Prepare recurses by node kind;
 * operands that refer to no column can go to Fold, which evaluates them and lets FoldConvert bring
 * the result to the type of a model operand. The folded string on the right of a comparison or
 * LIKE is then tested with HasOnlyTrailingWildcard and may turn the node into a prefix comparison.
 * LinkParents runs last, once each child has its final place.
 */
#include "engine/expr/expprepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/expr/expconditions.h"
#include "engine/expr/expconvert.h"
#include "engine/expr/exptree.h"
#include "engine/expr/expverify.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

// Room for any value FoldConvertValue writes and for ConvertFieldValue's scratch work.
constexpr size_t kFoldRoom = 64;

bool IsIntegral(uint8_t t) {
  return t == FLD_SMALLINT || t == FLD_INTEGER || t == FLD_WORD || t == FLD_LARGEINT;
}

// The range of an integral target.
void RangeOf(uint8_t type, int64_t& low, int64_t& high) {
  switch (type) {
    case FLD_SMALLINT: low = INT16_MIN; high = INT16_MAX; break;
    case FLD_WORD: low = 0; high = UINT16_MAX; break;
    case FLD_INTEGER: low = INT32_MIN; high = INT32_MAX; break;
    default: low = INT64_MIN; high = INT64_MAX; break;
  }
}

// Copies the low bytes of v in the target's width: 2, 4 or 8. There is no range check, so the
// caller clamps first; a Word given -1 stores 65,535. memcpy keeps the target free of any
// alignment demand.
void StoreIntegral(uint8_t type, int64_t v, void* target) {
  switch (type) {
    case FLD_SMALLINT: { const int16_t x = int16_t(v); std::memcpy(target, &x, 2); break; }
    case FLD_WORD: { const uint16_t x = uint16_t(v); std::memcpy(target, &x, 2); break; }
    case FLD_INTEGER: { const int32_t x = int32_t(v); std::memcpy(target, &x, 4); break; }
    default: std::memcpy(target, &v, 8); break;
  }
}

// What a conversion did to the value besides changing its form.
struct TFoldLoss {
  bool Clamped = false;   // out of the target's range
  bool Inexact = false;   // a fraction, a time of day or a sign that the target cannot hold
};

// An integral target from an integral, Float or BCD source.
void ToIntegral(uint8_t sourceType, const void* source, uint8_t targetType, TFoldLoss& loss,
                void* target) {
  int64_t low, high;
  RangeOf(targetType, low, high);
  int64_t v = 0;
  if (IsIntegral(sourceType)) {
    v = LargeIntValueOf(sourceType, source);
    // A Word holds a SmallInt's 16 bits as they are (-1 is 65,535), without clamping.
    if (targetType == FLD_WORD && sourceType == FLD_SMALLINT) {
      // Marks the changed sign, so that FoldToComparand keeps -1 as it is; as a Word it would
      // equal a stored 65,535.
      loss.Inexact = v < 0;
      StoreIntegral(targetType, v, target);
      return;
    }
  } else if (sourceType == FLD_BCD) {
    TBcd bcd;
    std::memcpy(&bcd, source, sizeof bcd);
    // Currency holds the value in ten-thousandths: 12.3456 is 123456, which gives 12 with a
    // remainder of 3456, hence Inexact.
    const Currency c = BcdToCurrency(bcd);
    v = c.Value / Currency::Scale;  // toward zero
    loss.Inexact = c.Value % Currency::Scale != 0;
  } else {  // Float
    double d;
    std::memcpy(&d, source, 8);
    const Extended x = d;
    // NaN compares false with both bounds, so without this test it would reach a cast to int64_t,
    // which is undefined for it.
    if (std::isnan(x)) throw EInvalidOp();
    const Extended whole = std::trunc(x);
    loss.Inexact = whole != x;
    if (targetType == FLD_LARGEINT) {
      // 2^63 is exact in extended precision; the truncated value must lie below it.
      if (whole >= 9223372036854775808.0L || whole < -9223372036854775808.0L) throw EInvalidOp();
      v = static_cast<int64_t>(whole);
    } else if (whole < Extended(low)) {
      // The bound is taken before any cast, since casting a Float such as 1e300 to int64_t is
      // undefined.
      v = low;
      loss.Clamped = true;
    } else if (whole > Extended(high)) {
      v = high;
      loss.Clamped = true;
    } else {
      v = static_cast<int64_t>(whole);
    }
  }
  // Clamps integral and BCD sources; a Float has already been brought into range.
  if (v < low) {
    v = low;
    loss.Clamped = true;
  } else if (v > high) {
    v = high;
    loss.Clamped = true;
  }
  StoreIntegral(targetType, v, target);
}

// Chooses the rule by target type, then checks the source; a pair without a rule returns false
// before anything is written. The caller passes a fresh TFoldLoss, because branches without a loss
// to report leave its flags untouched.
bool FoldConvert(uint8_t sourceType, const void* source, uint8_t targetType, uint8_t targetScale,
                 TFoldLoss& loss, void* target) {
  const bool integralSource = IsIntegral(sourceType);
  const bool numberSource = integralSource || sourceType == FLD_FLOAT || sourceType == FLD_BCD;
  switch (targetType) {
    case FLD_DATE:
    case FLD_TIMESTAMP: {
      const bool dateToStamp = targetType == FLD_TIMESTAMP && sourceType == FLD_DATE;
      const bool stampToDate = targetType == FLD_DATE && sourceType == FLD_TIMESTAMP;
      if (!dateToStamp && !stampToDate) return false;
      // ConvertFieldValue works in place, so the value goes through a local buffer: a Date takes 4
      // bytes, a Timestamp 8. The source stays intact and is read again below to detect a lost
      // time of day.
      uint8_t room[kFoldRoom] = {};
      std::memcpy(room, source, dateToStamp ? 4 : 8);
      ConvertFieldValue(sourceType, dateToStamp ? 4 : 8, room, 0, dateToStamp ? 8 : 4, targetType);
      std::memcpy(target, room, dateToStamp ? 8 : 4);
      if (stampToDate) {
        double msecs;
        std::memcpy(&msecs, source, 8);
        int32_t day;
        std::memcpy(&day, room, 4);
        // Day 3 plus 5,000 ms converts to day 3, and 259,205,000 differs from 3 * 86,400,000 =
        // 259,200,000, so the value is Inexact.
        loss.Inexact = std::rint(msecs) != double(day) * MSecsPerDay;
      }
      return true;
    }
    case FLD_BOOLEAN: {
      if (!integralSource) return false;
      const uint16_t v = LargeIntValueOf(sourceType, source) != 0 ? 1 : 0;
      std::memcpy(target, &v, 2);
      return true;
    }
    case FLD_SMALLINT:
    case FLD_INTEGER:
    case FLD_WORD:
    case FLD_LARGEINT:
      if (sourceType == FLD_BOOLEAN) {
        uint16_t b;
        std::memcpy(&b, source, 2);
        StoreIntegral(targetType, b != 0 ? 1 : 0, target);
        return true;
      }
      if (!numberSource) return false;
      ToIntegral(sourceType, source, targetType, loss, target);
      return true;
    case FLD_FLOAT: {
      if (!numberSource) return false;
      const double v = static_cast<double>(FloatValueOf(sourceType, source));
      std::memcpy(target, &v, 8);
      return true;
    }
    case FLD_BCD: {
      if (!integralSource && sourceType != FLD_FLOAT) return false;
      Extended x;
      if (integralSource) {
        x = Extended(LargeIntValueOf(sourceType, source));
      } else {
        double d;
        std::memcpy(&d, source, 8);
        x = d;
      }
      TBcd bcd;
      // The value passes through Currency, so at most four decimals survive: 1.5 becomes 15000
      // ten-thousandths, while 0.00005 rounds to 0.
      CurrencyToBcd(targetScale, bcd, Currency::FromExtended(x));
      std::memcpy(target, &bcd, sizeof bcd);
      return true;
    }
    default:
      return false;
  }
}

// Folding (see FoldToConstant and FoldToComparand).
TExpTreePtr Fold(const TExpToken& model, TExpToken& operand, void* context, uint32_t locale,
                 TColumnValueProvider provider, void* providerObject, bool keepExact) {
  TExpTreePtr constant(new TExpToken);
  constant->Kind = EXP_CONSTANT;
  // Evaluation writes into the operand itself, so its value can be copied only afterwards. If it
  // throws, the smart pointer frees the unfinished constant.
  EvaluateExpression(operand, context, providerObject, locale, provider);
  constant->AssignValue(operand);
  if (constant->ValueData() == nullptr) constant->ReserveValue(1);  // an operand without buffer
  constant->Text = ExpressionToText(&operand);
  constant->Owner = operand.Owner;
  // A String or a constant of the model's type keeps its own size and scale. FoldOwn passes the
  // operand as its own model and so needs no conversion.
  if (constant->DataType == FLD_STRING || constant->DataType == model.DataType) return constant;

  // The result is built apart from the constant, whose buffer is still the source here and is
  // resized and cleared further down.
  uint8_t converted[kFoldRoom] = {};
  // A NULL has nothing to convert: it skips this block and takes the model's type with a zeroed
  // buffer.
  if (!constant->IsNull) {
    TFoldLoss loss;
    if (!FoldConvert(constant->DataType, constant->ValueData(), model.DataType, model.Scale, loss,
                     converted))
      return constant;  // no rule for the pair: the value keeps its own type
    // 2.9 against an Integer model: FoldToConstant goes on with 2, FoldToComparand returns the
    // Float 2.9.
    if (keepExact && (loss.Clamped || loss.Inexact)) return constant;
  }
  const int32_t size = std::max(model.ValueSize, 0);
  constant->ReserveValue(std::max(size, 1));  // the buffer stays, also for a size of 0
  constant->ValueSize = size;
  if (constant->ValueData()) {
    std::memset(constant->ValueData(), 0, constant->ValueCapacity);
    if (!constant->IsNull)
      std::memcpy(constant->ValueData(), converted, std::min<size_t>(size_t(size), kFoldRoom));
  }
  // The type changes last, because FoldConvert reads the buffer by the old type and the early
  // returns must leave it as it was.
  constant->DataType = model.DataType;
  constant->SubType = model.SubType;
  constant->Scale = model.Scale;
  return constant;
}

// A string constant's text: its bytes up to the first zero within ValueSize.
std::string ConstantText(const TExpToken& node) {
  if (node.ValueData() == nullptr || node.ValueSize <= 0) return {};
  const size_t limit = std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  return std::string(p, strnlen(p, limit));
}

// Stores `text` as a string constant's whole value.
void SetConstantText(TExpToken& node, const std::string& text) {
  node.SetValueSize(int32_t(text.size() + 1));
  if (!text.empty()) std::memcpy(node.ValueData(), text.data(), text.size());
  node.ValueData()[text.size()] = 0;
}

bool IsCaseList(const TExpToken& node) {
  return node.Kind == EXP_FUNCTION &&
         (node.Operator == FN_CASE_WHEN || node.Operator == FN_CASE_THEN);
}

// Both operands are UPPER (or both LOWER), the first of a single column.
bool SameCaseFunctions(const TExpToken* columnSide, const TExpToken* other) {
  // Only the first side must be the function of one column; the second may be UPPER('x') or
  // LOWER(Code). A missing operand gives false.
  return columnSide && other && IsCaseFunctionOfColumn(*columnSide) && IsCaseFunction(*other) &&
         columnSide->Operator == other->Operator;
}

// Builds the copy by recursion. The preparing methods return a tree the caller owns, and release()
// passes that ownership to the raw Left, Right or Arguments of the parent copy. The input's
// structure is left alone, but folding overwrites the values of column-free nodes in it.
class TPreparer {
public:
  TPreparer(void* providerObject, TColumnValueProvider provider, bool noPartialCompare,
            bool caseInsensitive, uint32_t locale)
      : providerObject_(providerObject),
        provider_(provider),
        noPartialCompare_(noPartialCompare),
        caseInsensitive_(caseInsensitive),
        locale_(locale) {}

  TExpTreePtr Prepare(TExpToken& node) {
    switch (node.Kind) {
      case EXP_COLUMN:
      case EXP_CONSTANT:
        return CopyNode(node);
      case EXP_UNARY: {
        // NOT (1 = 2) folds as a whole. Only unary nodes fold themselves here; a column-free
        // binary node that reaches this switch keeps its shape.
        if (!ExprHasColumn(node.Left)) return FoldOwn(node);
        TExpTreePtr copy = CopyNode(node);
        copy->Left = Prepare(*node.Left).release();
        return copy;
      }
      case EXP_BINARY:
        // Depends on the comparison operators having consecutive codes; an operator numbered
        // between these two would be prepared as a comparison.
        if (node.Operator >= OP_EQUAL && node.Operator <= OP_LESS_EQUAL)
          return PrepareComparison(node);
        return PrepareOperands(node);
      case EXP_EXTENDED:
        switch (node.Operator) {
          case OP_LIKE:
          case OP_NOT_LIKE:
            return PrepareLike(node);
          case OP_IN:
          case OP_NOT_IN:
          case OP_BETWEEN:
          case OP_NOT_BETWEEN:
            return PrepareItems(node);
          default:
            return PrepareArguments(node, true);
        }
      case EXP_FUNCTION:
        return PrepareArguments(node, false);
      default:
        return nullptr;
    }
  }

private:
  // A copy of the node alone: its operands and arguments are filled in by the caller.
  static TExpTreePtr CopyNode(const TExpToken& node) {
    TExpTreePtr copy(new TExpToken);
    copy->Assign(node);
    // Detaches the copy from the input's children, so that freeing one tree cannot free nodes of
    // the other.
    copy->Left = nullptr;
    copy->Right = nullptr;
    copy->Arguments.clear();
    return copy;
  }

  TExpTreePtr FoldOwn(TExpToken& operand) {
    return Fold(operand, operand, nullptr, locale_, provider_, providerObject_, false);
  }
  TExpTreePtr FoldCompared(const TExpToken& model, TExpToken& operand) {
    return Fold(model, operand, nullptr, locale_, provider_, providerObject_, true);
  }
  // An operand that refers to a column prepared, any other folded into its own type.
  TExpTreePtr PrepareOrFold(TExpToken* operand) {
    if (operand == nullptr) return nullptr;
    return ExprHasColumn(operand) ? Prepare(*operand) : FoldOwn(*operand);
  }
  // A compared operand: prepared when it refers to a column, else folded to the model's type.
  TExpTreePtr PrepareOrFoldCompared(const TExpToken* model, TExpToken* operand) {
    if (operand == nullptr) return nullptr;
    if (ExprHasColumn(operand)) return Prepare(*operand);
    return model ? FoldCompared(*model, *operand) : FoldOwn(*operand);
  }
  TExpTreePtr PrepareIfPresent(TExpToken* operand) {
    return operand ? Prepare(*operand) : nullptr;
  }

  TExpTreePtr PrepareOperands(TExpToken& node) {
    TExpTreePtr copy = CopyNode(node);
    copy->Left = PrepareOrFold(node.Left).release();
    copy->Right = PrepareOrFold(node.Right).release();
    return copy;
  }

  // Kinds 4 and 8 without rules of their own: every argument prepared (`prepareAll`) or
  // prepared when it refers to a column and folded otherwise. The WHEN and THEN lists of CASE are
  // containers, never folded as a whole: CASE reads their entries.
  TExpTreePtr PrepareArguments(TExpToken& node, bool prepareAll) {
    TExpTreePtr copy = CopyNode(node);
    for (TExpToken* argument : node.Arguments) {
      TExpTreePtr prepared;
      if (argument && (prepareAll || IsCaseList(*argument)))
        prepared = Prepare(*argument);
      else
        prepared = PrepareOrFold(argument);
      copy->Arguments.push_back(prepared.release());
    }
    return copy;
  }

  TExpTreePtr PrepareComparison(TExpToken& node) {
    TExpTreePtr copy = CopyNode(node);
    if (SameCaseFunctions(node.Left, node.Right)) copy->CaseInsensitive = 1;
    copy->Left = PrepareIfPresent(node.Left).release();
    copy->Right = PrepareOrFoldCompared(node.Left, node.Right).release();
    copy->PartialLength = 0;
    TExpToken* right = copy->Right;
    if (!right || right->Kind != EXP_CONSTANT || right->DataType != FLD_STRING ||
        (node.Operator != OP_EQUAL && node.Operator != OP_NOT_EQUAL))
      return copy;
    const std::string text = ConstantText(*right);
    const bool trailing = HasOnlyTrailingWildcard(text, '*', '\0');
    if (!caseInsensitive_ && !trailing) return copy;
    copy->Kind = EXP_COMPARE;
    // Replaces the flag set above for matching UPPER or LOWER: in this rewrite only the option
    // counts.
    copy->CaseInsensitive = caseInsensitive_ ? 1 : 0;
    // With noPartialCompare_ the asterisk stays in the text and PartialLength stays 0, though the
    // node is already kind 3.
    if (!trailing || noPartialCompare_) return copy;
    const size_t length = text.find_last_not_of('*') + 1;  // npos + 1 == 0: all wildcards
    if (length == 0) {
      MakeAlwaysTrue(*copy);
      return copy;
    }
    SetConstantText(*right, text.substr(0, length));
    copy->PartialLength = int32_t(length);
    return copy;
  }

  // Neither option is consulted: LIKE 'ab%' becomes a prefix comparison even with
  // noPartialCompare_, and caseInsensitive_ does not set the flag. The arguments keep their
  // positions 0 to 2 in the copy until the rewrite is certain.
  TExpTreePtr PrepareLike(TExpToken& node) {
    TExpTreePtr copy = CopyNode(node);
    TExpToken* value = node.GetArgument(0);
    TExpToken* pattern = node.GetArgument(1);
    TExpToken* escape = node.GetArgument(2);
    if (SameCaseFunctions(value, pattern)) copy->CaseInsensitive = 1;
    copy->Arguments.push_back(PrepareIfPresent(value).release());
    copy->Arguments.push_back(PrepareOrFoldCompared(value, pattern).release());
    // The evaluator reads the escape as it stands, so a column-free escape becomes a constant.
    if (escape) copy->Arguments.push_back(PrepareOrFold(escape).release());

    const TExpToken* preparedEscape = copy->GetArgument(2);
    const char escapeChar = preparedEscape && preparedEscape->ValueData()
                                ? static_cast<char>(preparedEscape->ValueData()[0])
                                : '\0';
    TExpToken* preparedPattern = copy->GetArgument(1);
    if (!preparedPattern || preparedPattern->Kind != EXP_CONSTANT ||
        preparedPattern->DataType != FLD_STRING)
      return copy;
    const std::string text = ConstantText(*preparedPattern);
    // A pattern with an underscore, the one-character wildcard, stays LIKE, even where the
    // underscore is escaped.
    if (text.find('_') != std::string::npos || !HasOnlyTrailingWildcard(text, '%', escapeChar))
      return copy;
    // The literal part with its escapes resolved, then a run of nothing but "%".
    std::string prefix;
    // For 'a\%b%' with escape '\' the loop appends a, % and b, then stops at index 4 with the
    // prefix 'a%b'.
    size_t i = 0;
    for (; i < text.size(); ++i) {
      if (escapeChar != '\0' && text[i] == escapeChar && i + 1 < text.size()) {
        prefix += text[++i];
        continue;
      }
      if (text[i] == '%') break;
      prefix += text[i];
    }
    // Reaching the end means that no unescaped % was left: '\%' passes the test above but is plain
    // text, so it stays LIKE.
    if (i == text.size() || text.find_first_not_of('%', i) != std::string::npos) return copy;

    copy->Kind = EXP_COMPARE;
    copy->Operator = node.Operator == OP_LIKE ? OP_EQUAL : OP_NOT_EQUAL;
    // The operands move from Arguments to Left and Right. The escape has no place in the new node
    // and is freed, and the list is cleared so that no operand is owned twice.
    copy->Left = copy->Arguments[0];
    copy->Right = copy->Arguments[1];
    if (copy->Arguments.size() > 2) FreeExpressionTree(copy->Arguments[2]);
    copy->Arguments.clear();
    if (prefix.empty()) {
      MakeAlwaysTrue(*copy);
      return copy;
    }
    SetConstantText(*copy->Right, prefix);
    copy->PartialLength = int32_t(prefix.size());
    return copy;
  }

  // IN with a list, BETWEEN and their negations.
  TExpTreePtr PrepareItems(TExpToken& node) {
    TExpTreePtr copy = CopyNode(node);
    TExpToken* tested = node.GetArgument(0);
    // One item without the matching function clears the flag for the whole node, and a node
    // without items does not get it.
    bool sameCase = node.Arguments.size() > 1;
    for (size_t i = 1; i < node.Arguments.size(); ++i)
      if (!SameCaseFunctions(tested, node.Arguments[i])) sameCase = false;
    if (sameCase) copy->CaseInsensitive = 1;
    copy->Arguments.push_back(PrepareIfPresent(tested).release());
    for (size_t i = 1; i < node.Arguments.size(); ++i)
      copy->Arguments.push_back(PrepareOrFoldCompared(tested, node.Arguments[i]).release());
    return copy;
  }

  // A comparison that holds whatever the row ("=") or never ("<>"): both operands become the
  // Boolean constant TRUE.
  static void MakeAlwaysTrue(TExpToken& node) {
    // The operator stays, so TRUE = TRUE holds and TRUE <> TRUE does not. No column is left to
    // read, hence a NULL in the row changes nothing.
    node.Kind = EXP_BINARY;
    node.PartialLength = 0;
    for (TExpToken** slot : {&node.Left, &node.Right}) {
      if (*slot == nullptr) *slot = new TExpToken;
      TExpToken& operand = **slot;
      FreeExpressionTree(operand.Left);
      FreeExpressionTree(operand.Right);
      for (TExpToken*& argument : operand.Arguments) FreeExpressionTree(argument);
      operand.Arguments.clear();
      operand.Kind = EXP_CONSTANT;
      operand.Operator = OP_NONE;
      operand.Text = "TRUE";
      operand.ColumnName.clear();
      operand.TableName.clear();
      operand.FieldNo = 0;
      operand.Source = nullptr;
      operand.CustomFunction = nullptr;
      operand.PartialLength = 0;
      operand.CaseInsensitive = 0;
      operand.IsNull = 0;
      operand.DataType = FLD_BOOLEAN;
      operand.SubType = 0;
      operand.Scale = 0;
      operand.SetValueSize(2);
      const uint16_t truth = 1;
      std::memcpy(operand.ValueData(), &truth, 2);
    }
  }

  void* providerObject_;
  TColumnValueProvider provider_;
  bool noPartialCompare_;
  bool caseInsensitive_;
  uint32_t locale_;
};

// Points every operand and argument of the prepared tree at its own parent, so that no link
// leads back into the input tree.
void LinkParents(TExpToken* node) {
  if (node == nullptr) return;
  for (TExpToken* child : {node->Left, node->Right}) {
    if (child) {
      child->Parent = node;
      LinkParents(child);
    }
  }
  for (TExpToken* argument : node->Arguments) {
    if (argument) {
      argument->Parent = node;
      LinkParents(argument);
    }
  }
}

}  // namespace

TExpTreePtr PrepareExpressionTree(TExpToken& tree, void* providerObject,
                                  TColumnValueProvider provider, bool noPartialCompare,
                                  bool caseInsensitive, uint32_t locale) {
  TPreparer preparer(providerObject, provider, noPartialCompare, caseInsensitive, locale);
  TExpTreePtr prepared = preparer.Prepare(tree);
  if (prepared) {
    prepared->Parent = nullptr;
    LinkParents(prepared.get());
  }
  return prepared;
}

TExpTreePtr FoldToConstant(const TExpToken& model, TExpToken& operand, void* context,
                           uint32_t locale, TColumnValueProvider provider, void* providerObject) {
  return Fold(model, operand, context, locale, provider, providerObject, false);
}

TExpTreePtr FoldToComparand(const TExpToken& model, TExpToken& operand, void* context,
                            uint32_t locale, TColumnValueProvider provider, void* providerObject) {
  return Fold(model, operand, context, locale, provider, providerObject, true);
}

bool FoldConvertValue(uint8_t sourceType, const void* sourceValue, uint8_t targetType,
                      uint8_t targetScale, bool& clamped, void* targetValue) {
  TFoldLoss loss;
  const bool converted =
      FoldConvert(sourceType, sourceValue, targetType, targetScale, loss, targetValue);
  // Inexact is dropped: 2.9 to an Integer writes 2 and reports clamped as false. The flag is also
  // written when the pair has no rule.
  clamped = loss.Clamped;
  return converted;
}

bool HasOnlyTrailingWildcard(std::string_view text, char wildcard, char escape) {
  const size_t n = text.size();
  if (n == 0) return false;
  // A leading wildcard is accepted only if nothing else follows: '***' passes, '*a' does not.
  if (text[0] == wildcard && escape != wildcard)
    return text.find_first_not_of(wildcard) == std::string_view::npos;
  size_t pos = text.find(wildcard);
  if (pos == std::string_view::npos) return false;
  // The only wildcard is the last character: 'ab\*' is refused as escaped. A two-character '\%'
  // still passes, and PrepareLike sorts it out.
  if (pos == n - 1) return !(n >= 3 && text[pos - 1] == escape);
  // Each round starts at a wildcard that is not the last character and moves forward. In 'a\*b*'
  // the one at index 2 is escaped, the next at index 4 is the end and follows b, so the text
  // passes.
  for (;;) {
    const bool doubled = pos + 1 < n && text[pos + 1] == wildcard;
    if (!doubled) {
      // An inner wildcard at index 0 or 1 is refused even after an escape, which leaves such a
      // LIKE in its general form.
      if (pos <= 1) return false;
      if (text[pos - 1] != escape) return false;
    }
    const size_t next = text.find(wildcard, pos + 1);
    if (next == std::string_view::npos) return false;
    if (next == n - 1) return !(next <= 1 || text[next - 1] == escape);
    pos = next;
  }
}

}  // namespace tb
