// Filter optimisation against the table's indexes: which nodes of a prepared filter tree can be
// answered from key ranges (and at what estimated cost), the reordering of AND chains so that
// the cheapest well-optimised comparison runs first, the record set of a node built from key
// ranges, and the range keys themselves.
//
// What must hold: for every node the index answer is the set of live records for which the
// record-by-record evaluation of that node is TRUE. Where the two could differ, the node is left
// to the record scan (level 0) rather than answered from an index:
//   - a constant that keeps its own type next to the column (preparation keeps 2.5 beside an
//     Integer column) has no key form of the column's type;
//   - wide strings, byte strings and BLOBs have no key order matching the comparison;
//   - LOWER(column) with an ordering comparison: the index upper-cases, and the characters
//     between "Z" and "a" sort differently in upper and in lower case;
//   - TEXTSEARCH other than "= TRUE", and a search whose "word*" prefix also starts a stop word
//     (the record test matches the stop word in the text; the index holds no stop words);
//   - a prefix comparison of a string under a table locale (collation keeps no prefix together).
// A search without any searchable word matches every record on both paths.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/index/keyencode.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/expeval.h"
#include "engine/expr/exptoken.h"
#include "engine/expr/expverify.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/compression.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/datalocale.h"
#include "engine/storage/engine/enginelocale.h"
#include "engine/storage/files/indexdef.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

using TKeyBuffer = std::array<uint8_t, MAX_KEY_SIZE>;

constexpr uint8_t LEVEL_NONE = FILTER_NOT_OPTIMIZED;
constexpr uint8_t LEVEL_PART = FILTER_PARTLY_OPTIMIZED;
constexpr uint8_t LEVEL_FULL = FILTER_FULLY_OPTIMIZED;

// Full-text key layout (keydesc.h).
constexpr int32_t TEXT_KEY_WORD = 3;
constexpr int32_t TEXT_KEY_WORD_END = 63;
constexpr int32_t TEXT_KEY_WORD_WIDTH = 63;

bool IsOrdering(uint8_t op) { return op >= OP_GREATER && op <= OP_LESS_EQUAL; }
bool IsComparisonOperator(uint8_t op) { return op >= OP_EQUAL && op <= OP_LESS_EQUAL; }

uint8_t MirrorOperator(uint8_t op) {
  switch (op) {
    case OP_GREATER: return OP_LESS;
    case OP_LESS: return OP_GREATER;
    case OP_GREATER_EQUAL: return OP_LESS_EQUAL;
    case OP_LESS_EQUAL: return OP_GREATER_EQUAL;
    default: return op;
  }
}

// The number an index definition lists for a column's field number.
uint16_t IndexFieldNumber(int32_t fieldNo) {
  if (fieldNo == RECORDID_FIELDNO) return INDEX_FIELD_RECORDID;
  if (fieldNo == RECORDHASH_FIELDNO) return INDEX_FIELD_RECORDHASH;
  return static_cast<uint16_t>(fieldNo);
}

bool IsConstant(const TExpToken* node) { return node != nullptr && node->Kind == EXP_CONSTANT; }

bool ConstantIsNull(const TExpToken* constant) {
  return constant == nullptr || constant->IsNull != 0;
}

// A Boolean constant holding TRUE.
bool IsTrueConstant(const TExpToken& node) {
  if (node.Kind != EXP_CONSTANT || node.IsNull != 0 || node.DataType != FLD_BOOLEAN ||
      node.ValueData() == nullptr)
    return false;
  uint16_t value = 0;
  std::memcpy(&value, node.ValueData(), sizeof value);
  return value != 0;
}

// The column a comparison's tested operand names: the column itself, or the argument of
// UPPER/LOWER when the node compares ignoring case. `caseFunction` tells which.
const TExpToken* TestedColumn(const TExpToken* operand, bool caseInsensitive, bool& caseFunction) {
  caseFunction = false;
  if (operand == nullptr) return nullptr;
  if (operand->Kind == EXP_COLUMN) return operand;
  if (caseInsensitive && IsCaseFunctionOfColumn(*operand)) {
    caseFunction = true;
    return operand->GetArgument(0);
  }
  return nullptr;
}

bool IsLowerCall(const TExpToken* operand) {
  return operand != nullptr && operand->Kind == EXP_FUNCTION && operand->Operator == FN_LOWER;
}

// Whether the constant has a key form in the column's key order that the comparison agrees
// with (see the top of the file). NULL constants are handled by the range rules.
bool KeyableConstant(const TFieldDefinition& field, const TExpToken* constant) {
  if (!IsConstant(constant)) return false;
  switch (field.DataType) {
    case FLD_STRING:
      if (field.SubType == FLDSUB_WIDE) return false;
      return constant->IsNull != 0 ||
             (constant->DataType == FLD_STRING && constant->SubType != FLDSUB_WIDE);
    case FLD_BLOB:
    case FLD_BYTES:
    case FLD_VARBYTES:
    case FLD_UNKNOWN:
      return false;
    default:
      return constant->IsNull != 0 || constant->DataType == field.DataType;
  }
}

// Bitmaps of one computation share the size of the first; a scan that met a grown table may
// have resized its own.
void FitSize(TRecordsBitmap& bitmap, uint32_t size) {
  if (bitmap.Size() != size) bitmap.SetSize(size);
}

void AndInto(TRecordsBitmap& target, TRecordsBitmap& other) {
  FitSize(other, target.Size());
  target.AndWith(other);
}

void OrInto(TRecordsBitmap& target, TRecordsBitmap& other) {
  FitSize(other, target.Size());
  target.OrWith(other);
}

// Keeps the active index and the position's page copy while a node selects an index of its
// own; both come back when it ends. A failure to select it again is reported, unless another
// failure is already on its way out.
class TIndexRestorer {
public:
  explicit TIndexRestorer(TDataCursor& cursor)
      : cursor_(cursor), slot_(cursor.ActiveIndex()), failures_(std::uncaught_exceptions()) {
    if (cursor_.CurrentPage() != nullptr) {
      page_ = cursor_.CreatePageBuffer();
      page_->Assign(*cursor_.CurrentPage());
    }
  }
  ~TIndexRestorer() noexcept(false) {
    if (cursor_.ActiveIndex() == slot_) return;
    if (std::uncaught_exceptions() > failures_) {
      // The node's own failure is the one reported.
      SwallowError([&] { Restore(); });
      return;
    }
    Restore();
  }
  TIndexRestorer(const TIndexRestorer&) = delete;
  TIndexRestorer& operator=(const TIndexRestorer&) = delete;

private:
  void Restore() {
    cursor_.SelectIndex(slot_);
    if (page_ && cursor_.CurrentPage() != nullptr) cursor_.CurrentPage()->Assign(*page_);
  }

  TDataCursor& cursor_;
  int32_t slot_;
  int failures_;
  std::unique_ptr<TPage> page_;
};

// --- Bytes of a key in the active index's order ----------------------------------------------

struct TKeyByte {
  bool Text = false;        // a narrow string byte, stepped through the locale order
  bool Descending = false;
};

// The key field covering byte `position` of a key of the active index (flag bytes and the
// record-ID suffix are plain ascending bytes of their field).
TKeyByte KeyByteClass(const TKeyDescription& key, int32_t position) {
  TKeyByte result;
  if (key.FullText()) {
    result.Text = position >= TEXT_KEY_WORD && position <= TEXT_KEY_WORD_END;
    return result;
  }
  for (int32_t i = 0; i < key.FieldCount(); ++i) {
    const TKeyField& field = key.Field(i);
    if (position < field.KeyOffset || position > field.KeyOffset + field.Width) continue;
    result.Descending = field.Descending;
    result.Text = field.Text && position > field.KeyOffset;
    return result;
  }
  return result;
}

bool KeyByteDescending(const TKeyDescription& key, int32_t position) {
  return KeyByteClass(key, position).Descending;
}

// The table's character order: position of each character and its neighbours that do not
// compare equal to it.
class TLocaleChars {
public:
  explicit TLocaleChars(uint32_t localeId)
      : localeId_(localeId), order_(GetLocaleOrder(GetDataEngine(), localeId)) {}

  int LocaleCharIndex(unsigned char c) const {
    for (int i = 0; i < 256; ++i)
      if (order_[size_t(i)] == c) return i;
    return 0;
  }
  bool IsHighestChar(unsigned char c) const {
    return CompareLocaleChars(localeId_, c, order_.back()) == 0;
  }
  bool IsLowestChar(unsigned char c) const {
    return CompareLocaleChars(localeId_, c, order_.front()) == 0;
  }
  unsigned char NextLocaleChar(unsigned char c) const {
    for (int i = LocaleCharIndex(c) + 1; i < 256; ++i)
      if (CompareLocaleChars(localeId_, order_[size_t(i)], c) != 0) return order_[size_t(i)];
    return order_.back();
  }
  unsigned char PriorLocaleChar(unsigned char c) const {
    for (int i = LocaleCharIndex(c) - 1; i >= 0; --i)
      if (CompareLocaleChars(localeId_, order_[size_t(i)], c) != 0) return order_[size_t(i)];
    return order_.front();
  }
  unsigned char Lowest() const { return order_.front(); }
  unsigned char Highest() const { return order_.back(); }

private:
  uint32_t localeId_;
  const TOrderTable& order_;
};

// --- Classification ------------------------------------------------------------------------------

class TClassifier {
public:
  TClassifier(TDataCursor& cursor, bool estimate)
      : cursor_(cursor),
        estimate_(estimate),
        rows_(std::max(cursor.GetPhysicalRecordCount(), 0)),
        recordSize_(std::max(cursor.GetRecordSize(), 0)) {}

  uint8_t Classify(TExpToken& node) {
    if (!ExprHasColumn(&node)) {
      if (estimate_) SetEstimate(node, rows_, rows_ * recordSize_);
      node.OptimizeLevel = LEVEL_FULL;
      return LEVEL_FULL;
    }
    if (estimate_) SetEstimate(node, rows_, rows_ * recordSize_);
    uint8_t level = LEVEL_NONE;
    switch (node.Kind) {
      case EXP_UNARY:
        level = ClassifyUnary(node);
        break;
      case EXP_BINARY:
        if (node.Operator == OP_AND || node.Operator == OP_OR)
          level = ClassifyAndOr(node);
        else if (IsComparisonOperator(node.Operator))
          level = ClassifyComparison(node);
        break;
      case EXP_COMPARE:
        if (node.Operator == OP_EQUAL || node.Operator == OP_NOT_EQUAL)
          level = ClassifyPartial(node);
        break;
      case EXP_EXTENDED:
        level = ClassifyPredicate(node);
        break;
      default:
        break;
    }
    node.OptimizeLevel = level;
    return level;
  }

private:
  static void SetEstimate(TExpToken& node, int64_t rows, int64_t cost) {
    node.EstimatedRows = int32_t(std::clamp<int64_t>(rows, 0, INT32_MAX));
    node.EstimatedCost = std::max<int64_t>(cost, 0);
  }

  // Bytes read for rows keys of the selected index: the keys plus what their pages carry
  // besides (30 % more with key compression, 40 % without).
  int64_t IndexCost(int64_t rows) const {
    const int64_t bytes = rows * cursor_.KeyDesc().GetKeySize();
    const int64_t extra = cursor_.KeyDesc().Compression() != 0 ? bytes * 3 / 10 : bytes * 4 / 10;
    return bytes + extra;
  }

  const TFieldDefinition* FieldOf(const TExpToken& column) const {
    TDataTable* table = cursor_.Table();
    return table == nullptr ? nullptr : table->DataFile().GetFieldByNumber(column.FieldNo);
  }

  uint8_t ClassifyUnary(TExpToken& node) {
    if (node.Left == nullptr) return LEVEL_NONE;
    TExpToken& operand = *node.Left;
    if (node.Operator == OP_NOT) {
      const uint8_t level = Classify(operand) >= LEVEL_PART ? LEVEL_PART : LEVEL_NONE;
      if (estimate_)
        SetEstimate(node, operand.EstimatedRows,
                    operand.EstimatedCost + int64_t(operand.EstimatedRows) * recordSize_);
      return level;
    }
    if (node.Operator == OP_NEGATE || node.Operator == OP_POSITIVE) {
      const uint8_t level = Classify(operand);
      if (estimate_) SetEstimate(node, operand.EstimatedRows, operand.EstimatedCost);
      return level;
    }
    return LEVEL_NONE;
  }

  uint8_t ClassifyAndOr(TExpToken& node) {
    if (node.Left == nullptr || node.Right == nullptr) return LEVEL_NONE;
    TExpToken& left = *node.Left;
    TExpToken& right = *node.Right;
    Classify(left);
    Classify(right);
    if (node.Operator == OP_OR) {
      const uint8_t level = TDataCursor::OrOptimizeLevel(left.OptimizeLevel, right.OptimizeLevel);
      if (estimate_ && level != LEVEL_NONE)
        SetEstimate(node, int64_t(left.EstimatedRows) + right.EstimatedRows,
                    left.EstimatedCost + right.EstimatedCost);
      return level;
    }
    if (!estimate_) return TDataCursor::AndOptimizeLevel(left.OptimizeLevel, right.OptimizeLevel);
    if (left.EstimatedCost == right.EstimatedCost) {
      SetEstimate(node, std::min(left.EstimatedRows, right.EstimatedRows), left.EstimatedCost);
      return TDataCursor::AndOptimizeLevel(left.OptimizeLevel, right.OptimizeLevel);
    }
    TExpToken& cheap = left.EstimatedCost < right.EstimatedCost ? left : right;
    TExpToken& dear = &cheap == &left ? right : left;
    // Testing the dear operand on the cheap one's records beats reading its own answer.
    if (int64_t(cheap.EstimatedRows) * recordSize_ < dear.EstimatedCost) {
      dear.OptimizeLevel = LEVEL_NONE;
      SetEstimate(dear, cheap.EstimatedRows, int64_t(cheap.EstimatedRows) * recordSize_);
    }
    SetEstimate(node, std::min(left.EstimatedRows, right.EstimatedRows),
                left.EstimatedCost + right.EstimatedCost);
    return TDataCursor::AndOptimizeLevel(left.OptimizeLevel, right.OptimizeLevel);
  }

  // "word*" prefixes that also begin a stop word, or an empty one: the record test finds the
  // stop word in the text, the index cannot.
  bool WildcardMeetsStopWord(const TExpToken& column, std::string_view text) {
    TTextIndexWords words;
    cursor_.SplitTextWords(cursor_.TableName(), column.ColumnName, true, false, words, text);
    const TLocaleStringList& stopWords = cursor_.GetTextIndexStopWords();
    for (const std::string& word : words.Words.Items()) {
      if (word.empty() || word.back() != '*') continue;
      const std::string_view prefix(word.data(), word.size() - 1);
      if (prefix.empty()) {
        if (stopWords.Count() > 0) return true;
        continue;
      }
      int lower = 0;
      if (stopWords.FindPartial(prefix, lower, int(prefix.size()))) return true;
    }
    return false;
  }

  uint8_t ClassifyTextSearch(TExpToken& node) {
    const TExpToken& search = *node.Left;
    const TExpToken* words = search.GetArgument(0);
    const TExpToken* column = search.GetArgument(1);
    if (node.Operator != OP_EQUAL || !IsTrueConstant(*node.Right) || !IsConstant(words) ||
        column == nullptr || column->Kind != EXP_COLUMN ||
        !cursor_.IsTextIndexedField(column->FieldNo))
      return LEVEL_NONE;
    const std::string_view text = ConstantText(*words);
    if (WildcardMeetsStopWord(*column, text)) return LEVEL_NONE;
    if (estimate_) {
      TIndexRestorer restorer(cursor_);
      cursor_.SelectIndex(TEXT_INDEX_SLOT);
      const int64_t rows = cursor_.KeyDesc().FullText()
                               ? 0
                               : cursor_.EstimateTextSearchCount(column->FieldNo,
                                                                 column->ColumnName, text);
      SetEstimate(node, rows, IndexCost(rows));
    }
    return LEVEL_FULL;
  }

  uint8_t ClassifyComparison(TExpToken& node) {
    if (node.Left == nullptr || !IsConstant(node.Right)) return LEVEL_NONE;
    if (IsTextSearchFunction(*node.Left)) return ClassifyTextSearch(node);
    bool caseFunction = false;
    const TExpToken* column = TestedColumn(node.Left, node.CaseInsensitive != 0, caseFunction);
    if (column == nullptr) return LEVEL_NONE;
    if (caseFunction && IsLowerCall(node.Left) && IsOrdering(node.Operator)) return LEVEL_NONE;
    const TFieldDefinition* field = FieldOf(*column);
    if (field == nullptr || !KeyableConstant(*field, node.Right)) return LEVEL_NONE;
    TIndexRestorer restorer(cursor_);
    if (!cursor_.SelectIndexForField(column->FieldNo, caseFunction)) return LEVEL_NONE;
    if (estimate_) {
      const int64_t rows = cursor_.EstimateComparisonCount(node.Operator, *column, 0, node.Right);
      SetEstimate(node, rows, IndexCost(rows));
    }
    return LEVEL_FULL;
  }

  uint8_t ClassifyPartial(TExpToken& node) {
    if (node.Left == nullptr || !IsConstant(node.Right)) return LEVEL_NONE;
    bool caseFunction = false;
    const TExpToken* column = TestedColumn(node.Left, node.CaseInsensitive != 0, caseFunction);
    if (column == nullptr) return LEVEL_NONE;
    const TFieldDefinition* field = FieldOf(*column);
    if (field == nullptr || !KeyableConstant(*field, node.Right)) return LEVEL_NONE;
    TIndexRestorer restorer(cursor_);
    if (!cursor_.SelectIndexForField(column->FieldNo, caseFunction || node.CaseInsensitive != 0))
      return LEVEL_NONE;
    // Under a table locale keys follow the collation, whose order does not keep the texts that
    // share a prefix together ("Al" and "al" differ only at its last level): no key range holds
    // exactly the texts with a given prefix.
    if (node.PartialLength > 0 && cursor_.KeyDesc().Field(0).Collated) return LEVEL_NONE;
    const uint8_t level =
        node.Operator == OP_NOT_EQUAL && node.PartialLength > 0 ? LEVEL_PART : LEVEL_FULL;
    if (estimate_) {
      const int64_t rows = cursor_.EstimateComparisonCount(node.Operator, *column,
                                                           node.PartialLength, node.Right);
      int64_t cost = IndexCost(rows);
      if (level == LEVEL_PART) cost += rows * recordSize_;
      SetEstimate(node, rows, cost);
    }
    return level;
  }

  uint8_t ClassifyPredicate(TExpToken& node) {
    const uint8_t op = node.Operator;
    const bool list = op == OP_IN || op == OP_NOT_IN;
    const bool between = op == OP_BETWEEN || op == OP_NOT_BETWEEN;
    if (!list && !between) return LEVEL_NONE;
    bool caseFunction = false;
    const TExpToken* tested = node.GetArgument(0);
    const TExpToken* column = TestedColumn(tested, node.CaseInsensitive != 0, caseFunction);
    if (column == nullptr || node.Arguments.size() < 2) return LEVEL_NONE;
    if (between && (node.Arguments.size() != 3 || (caseFunction && IsLowerCall(tested))))
      return LEVEL_NONE;
    const TFieldDefinition* field = FieldOf(*column);
    if (field == nullptr) return LEVEL_NONE;
    for (size_t i = 1; i < node.Arguments.size(); ++i)
      if (!KeyableConstant(*field, node.Arguments[i])) return LEVEL_NONE;
    TIndexRestorer restorer(cursor_);
    if (!cursor_.SelectIndexForField(column->FieldNo, caseFunction)) return LEVEL_NONE;
    if (estimate_) {
      int64_t rows = 0;
      if (list) {
        const uint8_t itemOp = op == OP_IN ? OP_EQUAL : OP_NOT_EQUAL;
        for (size_t i = 1; i < node.Arguments.size(); ++i)
          rows += cursor_.EstimateComparisonCount(itemOp, *column, 0, node.Arguments[i]);
      } else {
        rows = std::min(
            cursor_.EstimateComparisonCount(OP_LESS_EQUAL, *column, 0, node.Arguments[2]),
            cursor_.EstimateComparisonCount(OP_GREATER_EQUAL, *column, 0, node.Arguments[1]));
      }
      SetEstimate(node, rows, IndexCost(rows));
    }
    return LEVEL_FULL;
  }

public:
  static std::string_view ConstantText(const TExpToken& constant) {
    if (constant.ValueData() == nullptr || constant.IsNull != 0) return {};
    const char* text = reinterpret_cast<const char*>(constant.ValueData());
    const size_t limit = std::min<size_t>(size_t(std::max(constant.ValueSize, 0)),
                                          constant.ValueCapacity);
    return std::string_view(text, strnlen(text, limit));
  }

private:
  TDataCursor& cursor_;
  bool estimate_;
  int64_t rows_;
  int64_t recordSize_;
};

// --- Reordering of AND chains --------------------------------------------------------------------

bool IsAnd(const TExpToken* node) {
  return node != nullptr && node->Kind == EXP_BINARY && node->Operator == OP_AND;
}

// a, or b when b is cheaper without being less optimised (or, without estimates or on equal
// costs, better optimised).
TExpToken* BetterTerm(TExpToken* a, TExpToken* b, bool estimate) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  if (estimate && a->EstimatedCost != b->EstimatedCost) {
    if (b->EstimatedCost < a->EstimatedCost &&
        (b->OptimizeLevel != LEVEL_NONE || a->OptimizeLevel == LEVEL_NONE))
      return b;
    return a;
  }
  if ((a->OptimizeLevel == LEVEL_NONE && b->OptimizeLevel != LEVEL_NONE) ||
      (a->OptimizeLevel == LEVEL_PART && b->OptimizeLevel == LEVEL_FULL))
    return b;
  return a;
}

// The best operand of the AND chain under `term` (term itself when it is no AND), with Parent
// and Depth set along the way.
TExpToken* BestAndTerm(TExpToken* term, TExpToken* parent, bool estimate) {
  term->Parent = parent;
  term->Depth = parent->Depth + 1;
  if (!IsAnd(term) || term->Left == nullptr || term->Right == nullptr) return term;
  TExpToken* left = BestAndTerm(term->Left, term, estimate);
  TExpToken* right = BestAndTerm(term->Right, term, estimate);
  return BetterTerm(left, right, estimate);
}

// Exchanges two operands of AND chains, each taking the other's place and parent.
void ExchangeTerms(TExpToken& a, TExpToken& b) {
  ExchangeNodes(a, b);
  std::swap(a.Parent, b.Parent);
  std::swap(a.Depth, b.Depth);
}

bool ReorderNode(TExpToken* node, bool estimate) {
  if (node == nullptr) return false;
  node->Depth = 1;
  if (!IsAnd(node) || node->Left == nullptr || node->Right == nullptr) return false;
  TExpToken* left = BestAndTerm(node->Left, node, estimate);
  TExpToken* right = BestAndTerm(node->Right, node, estimate);
  TExpToken* best = BetterTerm(left, right, estimate);
  bool changed = false;
  if (best == left) {
    if (right->Depth < left->Depth) {
      ExchangeTerms(*left, *right);
      ExchangeOperands(*node);
      changed = true;
    }
  } else {
    if (left->Depth < right->Depth)
      ExchangeTerms(*left, *right);
    else
      ExchangeOperands(*node);
    changed = true;
  }
  const bool leftChanged = ReorderNode(node->Left, estimate);
  const bool rightChanged = ReorderNode(node->Right, estimate);
  return changed || leftChanged || rightChanged;
}

}  // namespace

// --- Levels and classification -------------------------------------------------------------------

uint8_t TDataCursor::AndOptimizeLevel(uint8_t a, uint8_t b) {
  if (a == LEVEL_FULL && b == LEVEL_FULL) return LEVEL_FULL;
  if (a != LEVEL_NONE || b != LEVEL_NONE) return LEVEL_PART;
  return LEVEL_NONE;
}

uint8_t TDataCursor::OrOptimizeLevel(uint8_t a, uint8_t b) {
  if (a == LEVEL_FULL && b == LEVEL_FULL) return LEVEL_FULL;
  if (a != LEVEL_NONE && b != LEVEL_NONE) return LEVEL_PART;
  return LEVEL_NONE;
}

int32_t TDataCursor::GetPhysicalRecordCount() const {
  if (remote_ != nullptr) return remote_->PhysicalRecordCount();
  const TDataTable* table = Table();
  return table == nullptr ? 0 : std::max(0, table->DataFile().GetLastBufferNumber());
}

bool TDataCursor::SelectIndexForField(int32_t fieldNo, bool caseInsensitive) {
  TDataTable* table = Table();
  if (table == nullptr) return false;
  const TFieldDefinition* field = table->DataFile().GetFieldByNumber(fieldNo);
  const bool text = field != nullptr && field->DataType == FLD_STRING;
  const uint16_t wanted = IndexFieldNumber(fieldNo);
  const int32_t count = table->IndexFile().GetIndexCount();
  int32_t best = -1;
  int32_t bestSize = 0;
  for (int32_t slot = 0; slot <= count; ++slot) {
    const TIndexDefinition& def = table->IndexFile().GetIndexDef(slot);
    if (def.FieldCount == 0 || def.FieldNumbers[0] != wanted) continue;
    if (text && (def.CaseInsensitive != 0) != caseInsensitive) continue;
    if (best < 0 || def.KeySize < bestSize) {
      best = slot;
      bestSize = def.KeySize;
    }
  }
  if (best < 0) return false;
  SelectIndex(best);
  return true;
}

uint8_t TDataCursor::OptimizeExpression(TExpToken* tree, bool estimate) {
  if (tree == nullptr || !IsOpen()) return LEVEL_NONE;
  TClassifier classifier(*this, estimate);
  return classifier.Classify(*tree);
}

bool TDataCursor::ReorderAndTerms(TExpToken* tree, bool estimate) {
  return ReorderNode(tree, estimate);
}

// --- Range keys ----------------------------------------------------------------------------------

void TDataCursor::LowestKey(uint8_t* key) const {
  const TKeyDescription& d = KeyDesc();
  const int32_t size = d.GetKeySize();
  std::memset(key, 0, size_t(size));
  if (d.FullText()) {
    std::memset(key + TEXT_KEY_WORD, d.LowestChar(), size_t(TEXT_KEY_WORD_END - TEXT_KEY_WORD + 1));
    return;
  }
  for (int32_t i = 0; i < d.FieldCount(); ++i) {
    const TKeyField& field = d.Field(i);
    key[field.KeyOffset] = field.Descending ? 1 : 0;
    const unsigned char fill = field.Text ? (field.Descending ? d.HighestChar() : d.LowestChar())
                                          : (field.Descending ? 0xFF : 0x00);
    std::memset(key + field.KeyOffset + 1, fill, size_t(field.Width));
  }
}

void TDataCursor::HighestKey(uint8_t* key) const {
  const TKeyDescription& d = KeyDesc();
  const int32_t size = d.GetKeySize();
  std::memset(key, 0xFF, size_t(size));
  if (d.FullText()) {
    std::memset(key + TEXT_KEY_WORD, d.HighestChar(),
                size_t(TEXT_KEY_WORD_END - TEXT_KEY_WORD + 1));
    return;
  }
  for (int32_t i = 0; i < d.FieldCount(); ++i) {
    const TKeyField& field = d.Field(i);
    key[field.KeyOffset] = field.Descending ? 0 : 1;
    const unsigned char fill = field.Text ? (field.Descending ? d.LowestChar() : d.HighestChar())
                                          : (field.Descending ? 0x00 : 0xFF);
    std::memset(key + field.KeyOffset + 1, fill, size_t(field.Width));
  }
}

void TDataCursor::IncrementKey(uint8_t* key, int32_t position, int32_t length) const {
  const TKeyDescription& d = KeyDesc();
  const TLocaleChars chars(d.LocaleId());
  for (int32_t p = position; p >= 0; --p) {
    const TKeyByte byte = KeyByteClass(d, p);
    const unsigned char c = key[p];
    bool atMaximum;
    if (byte.Text)
      atMaximum = byte.Descending ? chars.IsLowestChar(c) : chars.IsHighestChar(c);
    else
      atMaximum = c == (byte.Descending ? 0x00 : 0xFF);
    if (!atMaximum) {
      if (byte.Text)
        key[p] = byte.Descending ? chars.PriorLocaleChar(c) : chars.NextLocaleChar(c);
      else
        key[p] = byte.Descending ? uint8_t(c - 1) : uint8_t(c + 1);
      return;
    }
    if (p == 0) break;
    // Carry: the byte starts over at the lowest value of its field's order.
    if (byte.Text)
      key[p] = byte.Descending ? chars.Highest() : chars.Lowest();
    else
      key[p] = byte.Descending ? 0xFF : 0x00;
  }
  // Nothing above: the highest key over the first `length` bytes.
  const TKeyByte first = KeyByteClass(d, 0);
  if (first.Descending)
    std::memset(key, 0x00, size_t(std::max(length, 0)));
  else if (first.Text)
    d.FillKeyHigh(key, length);
  else
    std::memset(key, 0xFF, size_t(std::max(length, 0)));
}

void TDataCursor::DecrementKey(uint8_t* key, int32_t position, int32_t length) const {
  const TKeyDescription& d = KeyDesc();
  const TLocaleChars chars(d.LocaleId());
  for (int32_t p = position; p >= 0; --p) {
    const TKeyByte byte = KeyByteClass(d, p);
    const unsigned char c = key[p];
    bool atMinimum;
    if (byte.Text)
      atMinimum = byte.Descending ? chars.IsHighestChar(c) : chars.IsLowestChar(c);
    else
      atMinimum = c == (byte.Descending ? 0xFF : 0x00);
    if (!atMinimum) {
      if (byte.Text)
        key[p] = byte.Descending ? chars.NextLocaleChar(c) : chars.PriorLocaleChar(c);
      else
        key[p] = byte.Descending ? uint8_t(c + 1) : uint8_t(c - 1);
      return;
    }
    if (p == 0) break;
    if (byte.Text)
      key[p] = byte.Descending ? chars.Lowest() : chars.Highest();
    else
      key[p] = byte.Descending ? 0x00 : 0xFF;
  }
  const TKeyByte first = KeyByteClass(d, 0);
  if (first.Descending)
    std::memset(key, 0xFF, size_t(std::max(length, 0)));
  else if (first.Text)
    d.FillKeyLow(key, length);
  else
    std::memset(key, 0x00, size_t(std::max(length, 0)));
}

namespace {

// Steps of a collated string key until it compares beyond the value: bounded, since the locale
// comparison stops at the text's end and bytes after it never make a difference.
constexpr int kMaxCollatedSteps = 512;

}  // namespace

void TDataCursor::NextKeyAbove(uint8_t* key, const uint8_t* valueKey, int32_t n,
                               uint8_t fieldType) const {
  if (fieldType != FLD_STRING) {
    IncrementKey(key, n, n + 1);
    return;
  }
  if (KeyDesc().LocaleId() == 0) {
    IncrementKey(key, n - 1, n);
    return;
  }
  for (int step = 0; step < kMaxCollatedSteps; ++step) {
    IncrementKey(key, n - 1, n);
    if (CompareKeys(key, valueKey, n) > 0) return;
  }
}

void TDataCursor::NextKeyBelow(uint8_t* key, const uint8_t* valueKey, int32_t n,
                               uint8_t fieldType) const {
  if (fieldType != FLD_STRING) {
    DecrementKey(key, n, n + 1);
    return;
  }
  if (KeyDesc().LocaleId() == 0) {
    DecrementKey(key, n - 1, n);
    return;
  }
  for (int step = 0; step < kMaxCollatedSteps; ++step) {
    DecrementKey(key, n - 1, n);
    if (CompareKeys(key, valueKey, n) < 0) return;
  }
}

void TDataCursor::BuildRangeKeys(uint8_t op, uint8_t fieldType, bool keepNulls, bool valueIsNull,
                                 uint8_t* high, uint8_t* low, int32_t partialLength,
                                 int32_t fieldKeyWidth) {
  const TKeyDescription& d = KeyDesc();
  const int32_t keySize = d.GetKeySize();
  const bool text = fieldType == FLD_STRING;
  const int32_t c = std::clamp(partialLength, 0, fieldKeyWidth);
  const int32_t n = c > 0 ? c + 1 : fieldKeyWidth;
  const bool descending = KeyByteDescending(d, 0);
  if (!text && valueIsNull && (op == OP_GREATER_EQUAL || op == OP_LESS_EQUAL)) op = OP_EQUAL;

  if (IsOrdering(op)) {
    if (descending) op = MirrorOperator(op);
    TKeyBuffer value;
    std::memcpy(value.data(), low, size_t(keySize));
    if (op == OP_GREATER) {
      if (valueIsNull && !descending)
        low[0] = 1;
      else if (!valueIsNull)
        NextKeyAbove(low, value.data(), n, fieldType);
    } else if (op == OP_LESS) {
      if (valueIsNull && descending)
        low[0] = 1;
      else if (!valueIsNull)
        NextKeyBelow(low, value.data(), n, fieldType);
    }
    uint8_t* open;  // the end that runs to the first or last key of the index
    if (op == OP_LESS || op == OP_LESS_EQUAL) {
      std::memcpy(high, low, size_t(keySize));
      LowestKey(low);
      open = low;
    } else {
      HighestKey(high);
      open = high;
    }
    // NULL keys lie beyond the open end's flag; only that end is moved past them (the value's
    // end may have stepped beyond the last value, and must stay there).
    if (!keepNulls && !text && !valueIsNull) open[0] = 1;
  } else if (op == OP_EQUAL || op == OP_NOT_EQUAL) {
    std::memcpy(high, low, size_t(keySize));
    if (op == OP_NOT_EQUAL && valueIsNull) low[0] = high[0] = 1;
  } else if (op == OP_BETWEEN || op == OP_NOT_BETWEEN) {
    if (descending) std::swap_ranges(low, low + keySize, high);
  }
  const int32_t p = valueIsNull ? 1 : (c > 0 ? c + 1 : fieldKeyWidth + 1);
  d.FillKeyLow(low, p);
  d.FillKeyHigh(high, p);
}

// --- Range walks ---------------------------------------------------------------------------------

void TDataCursor::RangeToBitmap(const uint8_t* low, const uint8_t* high, TRecordsBitmap& bitmap) {
  bitmap.ClearAll();
  const TKeyDescription& d = KeyDesc();
  if (!d.HasIndex() || bitmap.Size() == 0) return;
  const int32_t keySize = d.GetKeySize();
  if (CompareKeys(low, high, keySize) > 0) return;
  try {
    for (int32_t restarts = 0;; CountRestart(restarts)) {
      TPinnedPage page(*this);
      int32_t ordinal = 0, entry = 0;
      const int walk = DescendToLeaf(page.Ref(), ordinal, entry,
                                     [&](const TPage& p, int32_t& o, int32_t& position) {
                                       SearchPageRangeStart(p, o, low, position);
                                     });
      if (walk == WALK_EMPTY) break;
      if (walk == WALK_RESTART) continue;
      bool restart = false;
      // Every key of the leaf reached may lie below `low`: the range then starts on the next.
      if (CompareKeys(page->GetEntryKey(entry), low, keySize) < 0 &&
          !FetchNextLeafPage(page.Ref(), restart, entry)) {
        if (restart) continue;
        break;
      }
      CollectRecordsInKeyRange(page.Ref(), bitmap, restart, entry, high);
      if (!restart) break;
      bitmap.ClearAll();
    }
  } catch (...) {
    ReadUnlock();
    throw;
  }
  ReadUnlock();
}

namespace {

// The ordinal of the first key not below `key` (first) or of the last key not above it; 0 when
// there is none. The index keeps key counts.
int32_t BoundOrdinal(TDataCursor& cursor, const uint8_t* key, bool first) {
  const int32_t size = cursor.KeyDesc().GetKeySize();
  for (int32_t restarts = 0;; cursor.CountRestart(restarts)) {
    TDataCursor::TPinnedPage page(cursor);
    int32_t ordinal = 0, entry = 0;
    const int walk = cursor.DescendToLeaf(
        page.Ref(), ordinal, entry, [&](const TPage& p, int32_t& o, int32_t& position) {
          if (first)
            cursor.SearchPageRangeStart(p, o, key, position);
          else
            cursor.SearchPageRangeEnd(p, o, key, position);
        });
    if (walk == TDataCursor::WALK_EMPTY) return 0;
    if (walk == TDataCursor::WALK_RESTART) continue;
    const int c = cursor.CompareKeys(page->GetEntryKey(entry), key, size);
    if (first ? c >= 0 : c <= 0) return ordinal;
    bool restart = false;
    const bool fetched = first ? cursor.FetchNextLeafPage(page.Ref(), restart, entry)
                               : cursor.FetchPriorLeafPage(page.Ref(), restart, entry);
    if (restart) continue;
    if (!fetched) return 0;
    return first ? ordinal + 1 : ordinal - 1;
  }
}

}  // namespace

int32_t TDataCursor::CountKeysInRange(const uint8_t* low, const uint8_t* high) {
  const TKeyDescription& d = KeyDesc();
  if (!d.HasIndex()) return 0;
  if (CompareKeys(low, high, d.GetKeySize()) > 0) return 0;
  if (d.FullText()) {
    // The full-text index keeps no key counts: its range is walked (RangeToBitmap unlocks).
    TRecordsBitmap records;
    records.SetSize(uint32_t(std::max(GetPhysicalRecordCount(), 1)));
    RangeToBitmap(low, high, records);
    return int32_t(records.CountSet());
  }
  int32_t count = 0;
  try {
    const int32_t first = BoundOrdinal(*this, low, true);
    const int32_t last = first == 0 ? 0 : BoundOrdinal(*this, high, false);
    if (first > 0 && last > 0) count = std::max(0, last - first + 1);
  } catch (...) {
    ReadUnlock();
    throw;
  }
  ReadUnlock();
  return count;
}

// --- Record sets of single conditions ------------------------------------------------------------

namespace {

// The value key of a constant for the active index's first key field: flag 1 and the key form
// of the value (the index's case option applied); all zero for NULL.
void BuildValueKey(const TDataCursor& cursor, const TExpToken* constant, uint8_t* key) {
  const TKeyDescription& d = cursor.KeyDesc();
  std::memset(key, 0, size_t(d.GetKeySize()));
  if (ConstantIsNull(constant) || d.FieldCount() == 0) return;
  const TKeyField& field = d.Field(0);
  // The constant's bytes in the field's stored size (a longer text is cut there, which keeps its
  // order against every stored value).
  std::vector<uint8_t> stored(size_t(std::max(field.StoredSize, 1)), 0);
  const size_t available = std::min<size_t>(size_t(std::max(constant->ValueSize, 0)),
                                            constant->ValueCapacity);
  if (constant->ValueData() != nullptr)
    std::memcpy(stored.data(), constant->ValueData(), std::min(available, stored.size()));
  key[0] = 1;
  EncodeTypedKeyValue(field.DataType, field.SubType, field.StoredSize, stored.data(), key + 1,
                      d.LocaleId(), d.CaseInsensitive());
}

uint8_t FirstFieldType(const TDataCursor& cursor) {
  const TKeyDescription& d = cursor.KeyDesc();
  if (d.FullText()) return FLD_STRING;
  return d.FieldCount() > 0 ? d.Field(0).DataType : uint8_t(FLD_UNKNOWN);
}

int32_t FirstFieldWidth(const TDataCursor& cursor) {
  const TKeyDescription& d = cursor.KeyDesc();
  if (d.FullText()) return TEXT_KEY_WORD_WIDTH;
  return d.FieldCount() > 0 ? d.Field(0).Width : 0;
}

// A collated string field (a table locale other than 0): its strict bounds are computed as the
// inclusive ones without the equal keys, since no key can be stepped just past a text there.
bool FirstFieldCollated(const TDataCursor& cursor) {
  const TKeyDescription& d = cursor.KeyDesc();
  return !d.FullText() && d.FieldCount() > 0 && d.Field(0).Collated;
}

// The records (or their count) of one range built from a value key. `op` is one of 3..8.
class TRangeQuery {
public:
  TRangeQuery(TDataCursor& cursor, const uint8_t* valueKey, bool valueIsNull,
              int32_t partialLength)
      : cursor_(cursor),
        valueKey_(valueKey),
        valueIsNull_(valueIsNull),
        partial_(partialLength),
        type_(FirstFieldType(cursor)),
        width_(FirstFieldWidth(cursor)) {}

  void Set(uint8_t op, bool keepNulls, TRecordsBitmap& bitmap) {
    if (Strict(op)) {
      Set(op == OP_GREATER ? OP_GREATER_EQUAL : OP_LESS_EQUAL, keepNulls, bitmap);
      TRecordsBitmap equal;
      equal.SetSize(bitmap.Size());
      Set(OP_EQUAL, keepNulls, equal);
      equal.Invert();
      bitmap.AndWith(equal);
      return;
    }
    TKeyBuffer low, high;
    Build(op, keepNulls, low, high);
    cursor_.RangeToBitmap(low.data(), high.data(), bitmap);
  }

  int64_t Count(uint8_t op, bool keepNulls) {
    if (Strict(op))
      return std::max<int64_t>(
          0, Count(op == OP_GREATER ? OP_GREATER_EQUAL : OP_LESS_EQUAL, keepNulls) -
                 Count(OP_EQUAL, keepNulls));
    TKeyBuffer low, high;
    Build(op, keepNulls, low, high);
    return cursor_.CountKeysInRange(low.data(), high.data());
  }

private:
  bool Strict(uint8_t op) const {
    return (op == OP_GREATER || op == OP_LESS) && !valueIsNull_ && FirstFieldCollated(cursor_);
  }

  void Build(uint8_t op, bool keepNulls, TKeyBuffer& low, TKeyBuffer& high) {
    const size_t size = size_t(cursor_.KeyDesc().GetKeySize());
    std::memcpy(low.data(), valueKey_, size);
    std::memset(high.data(), 0, size);
    cursor_.BuildRangeKeys(op, type_, keepNulls, valueIsNull_, high.data(), low.data(), partial_,
                           width_);
  }

  TDataCursor& cursor_;
  const uint8_t* valueKey_;
  bool valueIsNull_;
  int32_t partial_;
  uint8_t type_;
  int32_t width_;
};

// NULL compared with ">" or "<" selects nothing, except ">" on strings (every non-empty text
// is above the empty one).
bool NullSelectsNothing(uint8_t op, bool text) {
  return op == OP_LESS || (op == OP_GREATER && !text);
}

void AllLiveRecords(TDataCursor& cursor, TRecordsBitmap& bitmap) {
  bitmap.SetAll();
  cursor.RemoveDeletedRecords(bitmap);
}

void Complement(TDataCursor& cursor, TRecordsBitmap& bitmap) {
  bitmap.Invert();
  cursor.RemoveDeletedRecords(bitmap);
}

}  // namespace

void TDataCursor::ComparisonSet(TRecordsBitmap& bitmap, uint8_t op, int32_t partialLength,
                                const TExpToken* constant, const TExpToken& column) {
  (void)column;  // the active index's first key field is the column
  if (bitmap.Size() == 0) return;
  const bool text = FirstFieldType(*this) == FLD_STRING;
  const bool isNull = ConstantIsNull(constant);
  if (isNull && NullSelectsNothing(op, text)) {
    bitmap.ClearAll();
    return;
  }
  TKeyBuffer value{};
  BuildValueKey(*this, constant, value.data());
  TRangeQuery query(*this, value.data(), isNull, isNull ? 0 : partialLength);
  if (op == OP_NOT_EQUAL && !isNull && partialLength > 0) {
    query.Set(OP_EQUAL, false, bitmap);
    Complement(*this, bitmap);
  } else if (op == OP_NOT_EQUAL && !isNull) {
    query.Set(OP_LESS, true, bitmap);
    TRecordsBitmap above;
    above.SetSize(bitmap.Size());
    query.Set(OP_GREATER, true, above);
    OrInto(bitmap, above);
  } else {
    query.Set(op, false, bitmap);
  }
}

void TDataCursor::BetweenSet(TRecordsBitmap& bitmap, uint8_t op, const TExpToken* low,
                             const TExpToken* high, const TExpToken& column) {
  (void)column;
  if (bitmap.Size() == 0) return;
  const bool text = FirstFieldType(*this) == FLD_STRING;
  const bool lowNull = ConstantIsNull(low);
  const bool highNull = ConstantIsNull(high);
  const bool notBetween = op == OP_NOT_BETWEEN;
  // One NULL bound of a non-string column: no value lies between, so NOT BETWEEN holds for all.
  if (!text && lowNull != highNull) {
    if (notBetween)
      AllLiveRecords(*this, bitmap);
    else
      bitmap.ClearAll();
    return;
  }
  TKeyBuffer lowKey{}, highKey{};
  BuildValueKey(*this, low, lowKey.data());
  BuildValueKey(*this, high, highKey.data());
  if (notBetween && !lowNull && !highNull) {
    TRangeQuery below(*this, lowKey.data(), false, 0);
    below.Set(OP_LESS, true, bitmap);
    TRecordsBitmap above;
    above.SetSize(bitmap.Size());
    TRangeQuery(*this, highKey.data(), false, 0).Set(OP_GREATER, true, above);
    OrInto(bitmap, above);
    return;
  }
  BuildRangeKeys(OP_BETWEEN, FirstFieldType(*this), false, lowNull && highNull, highKey.data(),
                 lowKey.data(), 0, FirstFieldWidth(*this));
  RangeToBitmap(lowKey.data(), highKey.data(), bitmap);
  // NOT BETWEEN with a NULL bound: the records BETWEEN refuses.
  if (notBetween) Complement(*this, bitmap);
}

namespace {

// The full-text key range of one search word of a field: a word ending in "*" covers every word
// that starts with the characters before it.
void TextWordRange(TDataCursor& cursor, int32_t fieldNo, const std::string& word, uint8_t* low,
                   uint8_t* high) {
  std::memset(low, 0, TEXT_INDEX_KEY_SIZE);
  std::memset(high, 0, TEXT_INDEX_KEY_SIZE);
  const bool wildcard = !word.empty() && word.back() == '*';
  std::string upper = wildcard ? word.substr(0, word.size() - 1) : word;
  LocaleUpperCase(cursor.KeyDesc().LocaleId(), upper);
  const size_t length =
      std::min<size_t>(upper.size(), size_t(TEXT_KEY_WORD_END - TEXT_KEY_WORD + 1));
  low[0] = 1;
  EncodeWordKey(static_cast<uint16_t>(fieldNo), low + 1);
  std::memcpy(low + TEXT_KEY_WORD, upper.data(), length);
  cursor.BuildRangeKeys(OP_EQUAL, FLD_STRING, false, false, high, low,
                        wildcard ? int32_t(length) : 0, TEXT_KEY_WORD_WIDTH);
  if (wildcard && length == 0) {
    // "*" alone: every word of the field.
    cursor.KeyDesc().FillKeyLow(low, 0);
    cursor.KeyDesc().FillKeyHigh(high, 0);
  }
}

bool IsStopWord(TDataCursor& cursor, const std::string& word) {
  int index = 0;
  return cursor.GetTextIndexStopWords().Find(word, index);
}

}  // namespace

void TDataCursor::TextSearchSet(TRecordsBitmap& bitmap, int32_t fieldNo, std::string_view text,
                                const std::string& columnName) {
  if (bitmap.Size() == 0) return;
  TTextIndexWords words;
  SplitTextWords(TableName(), columnName, true, false, words, text);
  bitmap.ClearAll();
  bool searched = false;
  TRecordsBitmap records;
  records.SetSize(bitmap.Size());
  std::array<uint8_t, TEXT_INDEX_KEY_SIZE> low{}, high{};
  for (const std::string& word : words.Words.Items()) {
    if (IsStopWord(*this, word)) continue;
    TextWordRange(*this, fieldNo, word, low.data(), high.data());
    RangeToBitmap(low.data(), high.data(), searched ? records : bitmap);
    if (searched) AndInto(bitmap, records);
    searched = true;
  }
  // Nothing to search for: every record matches, as the record-by-record test answers.
  if (!searched) AllLiveRecords(*this, bitmap);
}

// --- Estimates -----------------------------------------------------------------------------------

int32_t TDataCursor::EstimateComparisonCount(uint8_t op, const TExpToken& column,
                                             int32_t partialLength, const TExpToken* constant) {
  (void)column;
  if (!KeyDesc().HasIndex()) return 0;
  const bool text = FirstFieldType(*this) == FLD_STRING;
  const bool isNull = ConstantIsNull(constant);
  if (isNull && NullSelectsNothing(op, text)) return 0;
  TKeyBuffer value{};
  BuildValueKey(*this, constant, value.data());
  TRangeQuery query(*this, value.data(), isNull, isNull ? 0 : partialLength);
  int64_t count = 0;
  if (op == OP_NOT_EQUAL && !isNull && partialLength > 0)
    count = int64_t(GetPhysicalRecordCount()) - query.Count(OP_EQUAL, false);
  else if (op == OP_NOT_EQUAL && !isNull)
    count = query.Count(OP_LESS, true) + query.Count(OP_GREATER, true);
  else
    count = query.Count(op, false);
  return int32_t(std::clamp<int64_t>(count, 0, INT32_MAX));
}

int32_t TDataCursor::EstimateTextSearchCount(int32_t fieldNo, const std::string& columnName,
                                             std::string_view text) {
  TTextIndexWords words;
  SplitTextWords(TableName(), columnName, true, false, words, text);
  bool counted = false;
  int32_t fewest = 0;
  std::array<uint8_t, TEXT_INDEX_KEY_SIZE> low{}, high{};
  for (const std::string& word : words.Words.Items()) {
    if (IsStopWord(*this, word)) continue;
    TextWordRange(*this, fieldNo, word, low.data(), high.data());
    const int32_t count = CountKeysInRange(low.data(), high.data());
    fewest = counted ? std::min(fewest, count) : count;
    counted = true;
  }
  // Nothing to search for matches every record.
  return counted ? fewest : GetPhysicalRecordCount();
}

// --- Record set of a node ------------------------------------------------------------------------

void TFilter::EvaluateNodeSet(TRecordsBitmap& bitmap, TExpToken* node, uint8_t mode) {
  if (bitmap.Size() == 0 || node == nullptr) return;
  TDataCursor& cursor = Cursor;
  const bool restricted = mode == FILTER_SET_RESTRICTED;

  if (!ExprHasColumn(node)) {
    EvaluateExpression(*node, nullptr, &cursor, cursor.GetLocaleID(), nullptr);
    uint16_t value = 0;
    if (node->ValueData() != nullptr) std::memcpy(&value, node->ValueData(), sizeof value);
    if (node->IsNull != 0 || value == 0)
      bitmap.ClearAll();
    else if (!restricted)
      AllLiveRecords(cursor, bitmap);
    return;
  }
  if (node->OptimizeLevel == LEVEL_NONE) {
    ScanSet(bitmap, node, mode);
    return;
  }

  switch (node->Kind) {
    case EXP_UNARY: {
      if (node->Left == nullptr) break;
      TRecordsBitmap operand;
      operand.Assign(bitmap);
      if (node->Operator == OP_NOT) {
        EvaluateNodeSet(operand, node->Left, OP_NOT);
        bitmap.Assign(operand);
        Complement(cursor, bitmap);
        return;
      }
      if (node->Operator == OP_NEGATE || node->Operator == OP_POSITIVE) {
        EvaluateNodeSet(operand, node->Left, node->Operator);
        bitmap.Assign(operand);
        return;
      }
      break;
    }
    case EXP_BINARY: {
      if (node->Operator == OP_AND && node->Left != nullptr && node->Right != nullptr) {
        TRecordsBitmap left, right;
        left.Assign(bitmap);
        EvaluateNodeSet(left, node->Left, FILTER_SET_RESTRICTED);
        AndInto(left, bitmap);
        right.Assign(left);
        EvaluateNodeSet(right, node->Right, FILTER_SET_RESTRICTED);
        AndInto(right, left);
        bitmap.Assign(right);
        return;
      }
      if (node->Operator == OP_OR && node->Left != nullptr && node->Right != nullptr) {
        if (node->OptimizeLevel != LEVEL_FULL) break;
        TRecordsBitmap left, right;
        left.Assign(bitmap);
        EvaluateNodeSet(left, node->Left, OP_OR);
        right.Assign(left);
        right.SetAll();
        EvaluateNodeSet(right, node->Right, OP_OR);
        OrInto(right, left);
        bitmap.Assign(right);
        return;
      }
      if (!IsComparisonOperator(node->Operator) || node->Left == nullptr) break;
      TIndexRestorer restorer(cursor);
      if (IsTextSearchFunction(*node->Left)) {
        const TExpToken* words = node->Left->GetArgument(0);
        const TExpToken* column = node->Left->GetArgument(1);
        if (words == nullptr || column == nullptr) break;
        cursor.SelectIndex(TEXT_INDEX_SLOT);
        cursor.TextSearchSet(bitmap, column->FieldNo, TClassifier::ConstantText(*words),
                             column->ColumnName);
        return;
      }
      bool caseFunction = false;
      const TExpToken* column =
          TestedColumn(node->Left, node->CaseInsensitive != 0, caseFunction);
      if (column == nullptr || !cursor.SelectIndexForField(column->FieldNo, caseFunction)) break;
      cursor.ComparisonSet(bitmap, node->Operator, 0, node->Right, *column);
      return;
    }
    case EXP_COMPARE: {
      bool caseFunction = false;
      const TExpToken* column =
          TestedColumn(node->Left, node->CaseInsensitive != 0, caseFunction);
      if (column == nullptr) break;
      TIndexRestorer restorer(cursor);
      if (!cursor.SelectIndexForField(column->FieldNo,
                                      caseFunction || node->CaseInsensitive != 0))
        break;
      cursor.ComparisonSet(bitmap, node->Operator, node->PartialLength, node->Right, *column);
      return;
    }
    case EXP_EXTENDED: {
      const uint8_t op = node->Operator;
      bool caseFunction = false;
      const TExpToken* column =
          TestedColumn(node->GetArgument(0), node->CaseInsensitive != 0, caseFunction);
      if (column == nullptr || node->Arguments.size() < 2) break;
      if (op == OP_IN || op == OP_NOT_IN) {
        TIndexRestorer restorer(cursor);
        if (!cursor.SelectIndexForField(column->FieldNo, caseFunction)) break;
        const uint8_t itemOp = op == OP_IN ? OP_EQUAL : OP_NOT_EQUAL;
        TRecordsBitmap item;
        for (size_t i = 1; i < node->Arguments.size(); ++i) {
          TRecordsBitmap& target = i == 1 ? bitmap : item;
          if (i > 1) item.SetSize(bitmap.Size());
          cursor.ComparisonSet(target, itemOp, 0, node->Arguments[i], *column);
          if (i == 1) continue;
          if (op == OP_IN)
            OrInto(bitmap, item);
          else
            AndInto(bitmap, item);
        }
        return;
      }
      if ((op == OP_BETWEEN || op == OP_NOT_BETWEEN) && node->Arguments.size() == 3) {
        TIndexRestorer restorer(cursor);
        if (!cursor.SelectIndexForField(column->FieldNo, caseFunction)) break;
        cursor.BetweenSet(bitmap, op, node->Arguments[1], node->Arguments[2], *column);
        return;
      }
      break;
    }
    default:
      break;
  }
  // A node the indexes no longer serve (an index dropped since it was classified): record by
  // record.
  ScanSet(bitmap, node, mode);
}

// --- Table facts ---------------------------------------------------------------------------------

int32_t TDataCursor::GetIndexPageCount() const {
  const TDataTable* table = Table();
  return table == nullptr ? 0 : std::max(0, table->GetIndexBlockCount());
}

int32_t TDataCursor::GetBlobBlockCount() const {
  const TDataTable* table = Table();
  return table == nullptr ? 0 : table->GetBlobBlockCount();
}

std::string TDataCursor::GetDescription() const {
  if (const TDataTable* table = Table()) return table->DataFile().GetDescription();
  TDataFileHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.Description.Get();
}

double TDataCursor::GetLastUpdated() const {
  if (const TDataTable* table = Table()) return table->DataFile().GetLastUpdated();
  TDataFileHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.LastUpdated + DATA_LAST_UPDATED_DELTA;
}

bool TDataCursor::GetEncrypted() const {
  if (const TDataTable* table = Table()) return table->DataFile().IsEncrypted();
  TDataFileHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return header.Encrypted != 0;
}

std::string TDataCursor::GetPassword() const {
  if (const TDataTable* table = Table()) return table->GetPassword();
  TDataFileHeader header{};
  std::string password;
  GetDataHeader(header, password);
  return password;
}

}  // namespace tb
