// Conditions prepared on record bytes (filtercompiled.h). Every rule below restates one of the
// evaluator's (expoperators.cpp: ApplyComparison, CompareValues, CompareNumbers,
// ComparePartialString; expeval.cpp: AND, OR, NOT, IN, BETWEEN, LIKE) for a column read from
// the record as the cursor's column provider would read it (SupplyColumnValue); where a case
// is not restated exactly, the term is left to the tree.
#include "engine/core/cursor/filtercompiled.h"

#include <algorithm>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/expr/expcompare.h"
#include "engine/expr/expconvert.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/convert/patterns.h"
#include "engine/storage/base/unaligned.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

// Compiles a prepared expression tree into a flat vector of nodes and tests stored records against
// it. Prepare runs Build, which descends through AND, OR and NOT and passes simple terms to the
// other builders; a leaf gets its column's offset from ColumnSlot and its constant already
// converted. Builders return a node index, or -1 for a shape they do not take. Test then starts
// Run at root_, which reads field bytes in RunCompare or RunLike and calls the evaluator for Tree
// nodes. Prepare must have returned true before Test is called.
enum class TFamily : uint8_t { None, Whole, Float, Bcd, Date, Time, Stamp, Text, Bool, Other };

// The pair of families of column and constant picks the comparison rule, so types that compare
// alike share a family. Type 0 gives None, which BuildComparison accepts as the other side of a
// text ordering. BLOB counts as text for the sake of constants; a BLOB column is refused by
// ColumnSlot before its family is asked for.
TFamily FamilyOf(uint8_t type) {
  switch (type) {
    case FLD_SMALLINT: case FLD_WORD: case FLD_INTEGER: case FLD_LARGEINT: return TFamily::Whole;
    case FLD_FLOAT: return TFamily::Float;
    case FLD_BCD: return TFamily::Bcd;
    case FLD_DATE: return TFamily::Date;
    case FLD_TIME: return TFamily::Time;
    case FLD_TIMESTAMP: return TFamily::Stamp;
    case FLD_STRING: case FLD_BLOB: return TFamily::Text;
    case FLD_BOOLEAN: return TFamily::Bool;
    case 0: return TFamily::None;
    default: return TFamily::Other;
  }
}

// The bytes a value of the type is read from.
size_t WidthOf(uint8_t type) {
  // ColumnSlot refuses a column whose stored size is below this width, which keeps the fixed-width
  // reads in RunCompare inside the field. Zero marks a type the record test does not read, BLOB
  // among them; strings have their own check there.
  switch (type) {
    case FLD_SMALLINT: case FLD_WORD: case FLD_BOOLEAN: return 2;
    case FLD_INTEGER: case FLD_DATE: case FLD_TIME: return 4;
    case FLD_LARGEINT: case FLD_FLOAT: case FLD_TIMESTAMP: return 8;
    case FLD_BCD: return 1;  // a shorter BCD image reads as zeros behind it
    default: return 0;
  }
}

// Both checks are ranges over the operator codes, so they hold only while the comparisons stay
// contiguous and the orderings run from OP_GREATER to OP_LESS_EQUAL. Renumbering the codes would
// change which terms are taken.
bool IsOrdering(uint8_t op) { return op >= OP_GREATER && op <= OP_LESS_EQUAL; }
bool IsComparison(uint8_t op) { return op >= OP_EQUAL && op <= OP_LESS_EQUAL; }

// A constant's value as the operators read it: nothing unless the buffer holds the type.
template <class T>
T ConstantOf(const TExpToken& node) {
  T v{};
  if (node.ValueData() != nullptr && node.ValueCapacity >= sizeof v)
    std::memcpy(&v, node.ValueData(), sizeof v);
  return v;
}

std::string ConstantText(const TExpToken& node) {
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  if (p == nullptr || node.ValueSize <= 0) return {};
  const size_t limit = std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
  return std::string(p, strnlen(p, limit));
}

// A comparison with exactly one NULL side (both: `both`).
bool NullHolds(uint8_t op, bool both) {
  // Two-valued logic: NULL = NULL, NULL >= NULL and NULL <= NULL hold, NULL > NULL and NULL < NULL
  // do not, and with one side NULL only <> holds. So NULL <> 5 is true and NULL <= 5 is false.
  switch (op) {
    case OP_EQUAL: return both;
    case OP_NOT_EQUAL: return !both;
    case OP_GREATER: case OP_LESS: return false;
    default: return both;
  }
}

Currency ScaledOfImage(const uint8_t* p, int32_t size) {
  TBcd bcd;
  std::memcpy(&bcd, p, std::min<size_t>(size_t(std::max(size, 0)), sizeof bcd));
  return BcdToCurrency(bcd);
}

constexpr Extended kScale = Currency::Scale;

// The sign of a BCD's scaled value against a whole number (the BCD on the left).
int BcdAgainstWhole(int64_t scaled, int64_t whole) {
  // The whole number is scaled up so that the BCD need not be divided. 2.5 against 3 compares
  // 25000 with 30000 and gives -1; 10^15 would need 10^19, beyond 64 bits, so the overflow branch
  // answers -1 without the product.
  int64_t otherScaled;
  // Beyond the 64-bit range the whole number's magnitude exceeds every scaled value.
  if (__builtin_mul_overflow(whole, Currency::Scale, &otherScaled)) return whole > 0 ? -1 : 1;
  return SignOf(scaled, otherScaled);
}

bool IsBoolean(const TExpToken& node) { return node.DataType == FLD_BOOLEAN; }

}  // namespace

// --- Preparing --------------------------------------------------------------------------------------

void TRecordCondition::Clear() {
  nodes_.clear();
  root_ = -1;
  cursor_ = nullptr;
  accept_ = nullptr;
}

bool TRecordCondition::Prepare(const TDataCursor& cursor, TExpToken& tree,
                               const TEvalContext& eval, const TColumnCheck& accept) {
  Clear();
  cursor_ = &cursor;
  eval_ = eval;
  locale_ = eval.Locale;
  accept_ = accept;
  try {
    root_ = Build(tree, true);
  } catch (const EConvertError&) {
    // A constant the operators cannot read (a malformed BCD): the tree reports it when a
    // record reaches the term, as before.
    root_ = -1;
  } catch (const EMathError&) {
    root_ = -1;
  }
  if (root_ < 0 || nodes_[size_t(root_)].Kind == TNodeKind::Tree) {
    Clear();
    return false;
  }
  return true;
}

int32_t TRecordCondition::TreeTermCount() const {
  return int32_t(std::count_if(nodes_.begin(), nodes_.end(),
                               [](const TNode& n) { return n.Kind == TNodeKind::Tree; }));
}

int32_t TRecordCondition::Add(TNode node) {
  // Nodes refer to one another by index and not by pointer, as push_back may move the vector's
  // storage. Children are added before the node that joins them, so a child's index is lower than
  // its parent's.
  nodes_.push_back(std::move(node));
  return int32_t(nodes_.size() - 1);
}

int32_t TRecordCondition::Combine(TNodeKind kind, int32_t left, int32_t right) {
  if (left < 0 || (kind != TNodeKind::Not && right < 0)) return -1;
  TNode node;
  node.Kind = kind;
  node.Left = left;
  node.Right = right;
  return Add(std::move(node));
}

// A Boolean term the tree computes on its own; its value is read as the operators around it
// read a Boolean operand (the low 16 bits, non-zero holds).
int32_t TRecordCondition::TreeTerm(TExpToken& node) {
  if (!IsBoolean(node)) return -1;
  TNode term;
  term.Kind = TNodeKind::Tree;
  term.Term = &node;
  return Add(std::move(term));
}

// A Boolean term that no builder takes becomes a Tree node below the root but gives -1 at the
// root, where wrapping the whole tree would gain nothing. I / 2 > 5 AND S < 3 becomes an And over
// one Tree node and one Compare node.
int32_t TRecordCondition::Build(TExpToken& node, bool root) {
  int32_t built = -1;
  if (IsBoolean(node)) {
    if (node.Kind == EXP_BINARY && (node.Operator == OP_AND || node.Operator == OP_OR) &&
        node.Left != nullptr && node.Right != nullptr && IsBoolean(*node.Left) &&
        IsBoolean(*node.Right)) {
      const size_t mark = nodes_.size();
      const int32_t left = Build(*node.Left, false);
      const int32_t right = left < 0 ? -1 : Build(*node.Right, false);
      built = Combine(node.Operator == OP_AND ? TNodeKind::And : TNodeKind::Or, left, right);
      if (built < 0) nodes_.resize(mark);
    } else if (node.Kind == EXP_UNARY && node.Operator == OP_NOT && node.Left != nullptr &&
               IsBoolean(*node.Left)) {
      built = Combine(TNodeKind::Not, Build(*node.Left, false), -1);
    } else if (node.Kind == EXP_BINARY && IsComparison(node.Operator)) {
      built = BuildComparison(node, node.Operator, node.Left, node.Right);
    } else if (node.Kind == EXP_COMPARE) {
      built = BuildPartial(node);
    } else if (node.Kind == EXP_EXTENDED) {
      switch (node.Operator) {
        case OP_LIKE: case OP_NOT_LIKE: built = BuildLike(node); break;
        case OP_IN: case OP_NOT_IN: built = BuildList(node); break;
        case OP_BETWEEN: case OP_NOT_BETWEEN: built = BuildBetween(node); break;
        default: break;
      }
    }
  }
  if (built >= 0) return built;
  return root ? -1 : TreeTerm(node);
}

bool TRecordCondition::ColumnSlot(const TExpToken& column, TNode& out) const {
  // A column qualifies when it passes the caller's check, exists in the cursor's table and has the
  // same type there as in the tree. The type matters because both the choice of comparison and the
  // reading of the bytes follow from it. The leaf is filled in only on success.
  if (column.Kind != EXP_COLUMN || column.FieldNo <= 0) return false;
  if (accept_ && !accept_(column)) return false;
  const TFieldDefinition* def = cursor_->FindTableFieldDefByNumber(column.FieldNo);
  if (def == nullptr || def->FieldNo <= 0 || def->DataType != column.DataType) return false;
  const uint8_t type = def->DataType;
  if (type == FLD_STRING) {
    if (def->SubType == FLDSUB_WIDE || def->PhysicalSize < 1) return false;
  } else {
    const size_t width = WidthOf(type);
    if (width == 0 || def->PhysicalSize < width) return false;
  }
  out.ColumnType = type;
  out.Offset = int32_t(def->Offset);
  out.Size = int32_t(def->PhysicalSize);
  return true;
}

int32_t TRecordCondition::BuildComparison(TExpToken& node, uint8_t op, TExpToken* column,
                                          TExpToken* constant) {
  (void)node;
  // Column on the left and constant on the right is the one shape taken; anything else gives -1.
  // The operator is a parameter because BuildList and BuildBetween call this with an operator of
  // their own.
  if (column == nullptr || constant == nullptr || constant->Kind != EXP_CONSTANT ||
      !IsComparison(op))
    return -1;
  TNode leaf;
  leaf.Kind = TNodeKind::Compare;
  leaf.Operator = op;
  if (!ColumnSlot(*column, leaf)) return -1;
  const TFamily left = FamilyOf(leaf.ColumnType);
  const TFamily right = FamilyOf(constant->DataType);
  const bool equality = op == OP_EQUAL || op == OP_NOT_EQUAL;
  leaf.ConstantNull = constant->IsNull != 0;
  // A text ordering compares the texts whatever their NULLs (a NULL being empty).
  if (left == TFamily::Text && IsOrdering(op)) {
    // An untyped constant is let through as text here, so Name >= NULL compares texts instead of
    // following NullHolds. This must come before the branch for NULL constants below, which would
    // otherwise let the NULL flags decide the ordering.
    if (right != TFamily::Text && right != TFamily::None) return -1;
    leaf.Compare = TCompareKind::Text;
    leaf.Text = ConstantText(*constant);
    return Add(std::move(leaf));
  }
  if (leaf.ConstantNull) {
    leaf.Compare = TCompareKind::NullConstant;
    return Add(std::move(leaf));
  }
  const uint8_t ctype = constant->DataType;
  const auto wholeOf = [&] { return LargeIntValueOf(ctype, constant->ValueData()); };
  switch (left) {
    case TFamily::Text:
      if (right != TFamily::Text) return -1;
      leaf.Compare = TCompareKind::Text;
      leaf.Text = ConstantText(*constant);
      break;
    case TFamily::Whole:
      if (right == TFamily::Whole) {
        leaf.Compare = TCompareKind::Whole;
        leaf.Whole = wholeOf();
      } else if (right == TFamily::Float) {
        leaf.Compare = TCompareKind::Number;
        leaf.Number = ConstantOf<double>(*constant);
      } else if (right == TFamily::Bcd) {
        leaf.Compare = TCompareKind::WholeBcd;
        leaf.Whole = BcdToCurrency(ConstantOf<TBcd>(*constant)).Value;
      } else if (right == TFamily::Bool && equality) {
        leaf.Compare = TCompareKind::Bool;
        leaf.Flag = ConstantOf<uint16_t>(*constant) != 0;
      } else {
        return -1;
      }
      break;
    case TFamily::Float:
      if (right == TFamily::Whole) {
        leaf.Compare = TCompareKind::Number;
        leaf.Number = Extended(wholeOf());
      } else if (right == TFamily::Float) {
        leaf.Compare = TCompareKind::Number;
        leaf.Number = ConstantOf<double>(*constant);
      } else if (right == TFamily::Bcd) {
        leaf.Compare = TCompareKind::FloatBcd;
        leaf.Whole = BcdToCurrency(ConstantOf<TBcd>(*constant)).Value;
      } else {
        return -1;
      }
      break;
    case TFamily::Bcd:
      if (right == TFamily::Bcd) {
        leaf.Compare = TCompareKind::BcdBcd;
        leaf.Whole = BcdToCurrency(ConstantOf<TBcd>(*constant)).Value;
      } else if (right == TFamily::Whole) {
        leaf.Compare = TCompareKind::BcdWhole;
        leaf.Whole = wholeOf();
      } else if (right == TFamily::Float) {
        leaf.Compare = TCompareKind::BcdFloat;
        leaf.Number = Extended(ConstantOf<double>(*constant)) * kScale;
      } else {
        return -1;
      }
      break;
    case TFamily::Date:
      if (right == TFamily::Date) {
        leaf.Compare = TCompareKind::DateDate;
        leaf.Day = ConstantOf<int32_t>(*constant);
      } else if (right == TFamily::Stamp) {
        leaf.Compare = TCompareKind::DateStamp;
        leaf.Stamp = ConstantOf<double>(*constant);
      } else {
        return -1;
      }
      break;
    case TFamily::Stamp:
      if (right == TFamily::Date) {
        leaf.Compare = TCompareKind::StampDate;
        leaf.Day = ConstantOf<int32_t>(*constant);
      } else if (right == TFamily::Stamp) {
        leaf.Compare = TCompareKind::StampStamp;
        leaf.Stamp = ConstantOf<double>(*constant);
      } else {
        return -1;
      }
      break;
    case TFamily::Time:
      if (right != TFamily::Time) return -1;
      leaf.Compare = TCompareKind::TimeTime;
      leaf.Day = ConstantOf<int32_t>(*constant);
      break;
    case TFamily::Bool:
      // No ordering is taken here, as RunCompare can tell only equal from unequal for Booleans. A
      // whole-number constant becomes a truth value, so Flag = 7 tests the same as Flag = TRUE.
      if (!equality || (right != TFamily::Bool && right != TFamily::Whole)) return -1;
      leaf.Compare = TCompareKind::Bool;
      leaf.Flag = right == TFamily::Bool ? ConstantOf<uint16_t>(*constant) != 0 : wholeOf() != 0;
      break;
    default:
      return -1;
  }
  return Add(std::move(leaf));
}

int32_t TRecordCondition::BuildPartial(TExpToken& node) {
  TExpToken* column = node.Left;
  TExpToken* constant = node.Right;
  if (column == nullptr || constant == nullptr) return -1;
  // Columns that are not text have no prefix or case rule, so they fall back to the plain
  // comparison. For text only = and <> are taken below, since the partial test yields equal or
  // unequal and no order.
  if (column->DataType != FLD_STRING && column->DataType != FLD_BLOB)
    return BuildComparison(node, node.Operator, column, constant);
  if ((node.Operator != OP_EQUAL && node.Operator != OP_NOT_EQUAL) ||
      constant->Kind != EXP_CONSTANT)
    return -1;
  TNode leaf;
  leaf.Kind = TNodeKind::Compare;
  leaf.Compare = TCompareKind::PartialText;
  leaf.Operator = node.Operator;
  if (!ColumnSlot(*column, leaf) || leaf.ColumnType != FLD_STRING) return -1;
  leaf.ConstantNull = constant->IsNull != 0;
  leaf.Text = ConstantText(*constant);
  leaf.CaseInsensitive = node.CaseInsensitive == 1;
  leaf.PartialLength = size_t(std::max(node.PartialLength, 0));
  // Bytewise, the comparison ends at the prefix's own terminator.
  if (locale_ == 0 && leaf.PartialLength > 0)
    leaf.PartialLength = std::min(leaf.PartialLength, leaf.Text.size() + 1);
  return Add(std::move(leaf));
}

int32_t TRecordCondition::BuildLike(TExpToken& node) {
  if (node.Arguments.size() < 2) return -1;
  TExpToken* column = node.Arguments[0];
  TExpToken* pattern = node.Arguments[1];
  TExpToken* escape = node.GetArgument(2);
  if (column == nullptr || pattern == nullptr || pattern->Kind != EXP_CONSTANT) return -1;
  if (escape != nullptr && escape->Kind != EXP_CONSTANT) return -1;
  TNode leaf;
  leaf.Kind = TNodeKind::Like;
  if (!ColumnSlot(*column, leaf) || leaf.ColumnType != FLD_STRING) return -1;
  leaf.ConstantNull = pattern->IsNull != 0;
  leaf.Text = ConstantText(*pattern);
  leaf.Escape = escape != nullptr && escape->ValueData() != nullptr
                    ? static_cast<char>(escape->ValueData()[0])
                    : '\0';
  leaf.Negate = node.Operator == OP_NOT_LIKE;
  return Add(std::move(leaf));
}

int32_t TRecordCondition::BuildList(TExpToken& node) {
  if (node.Arguments.size() < 2 || node.Arguments[0] == nullptr) return -1;
  // The list becomes a left-deep chain of OR over equality leaves: I IN (0, 5, -1) gives (I = 0 OR
  // I = 5) OR I = -1, five nodes. One item without a rule discards the chain down to this mark,
  // and the tree evaluates the list. A NULL item matches a NULL column, so I NOT IN (1, NULL)
  // passes neither 1 nor NULL.
  const size_t mark = nodes_.size();
  int32_t any = -1;
  for (size_t i = 1; i < node.Arguments.size(); ++i) {
    const int32_t item = BuildComparison(node, OP_EQUAL, node.Arguments[0], node.Arguments[i]);
    any = item < 0 ? -1 : (any < 0 ? item : Combine(TNodeKind::Or, any, item));
    if (any < 0) {
      nodes_.resize(mark);
      return -1;
    }
  }
  return node.Operator == OP_NOT_IN ? Combine(TNodeKind::Not, any, -1) : any;
}

int32_t TRecordCondition::BuildBetween(TExpToken& node) {
  if (node.Arguments.size() != 3 || node.Arguments[0] == nullptr) return -1;
  // The range becomes column >= low AND column <= high. If the upper bound cannot be built, the
  // lower leaf already stored is cut off again. By the NULL rules I BETWEEN NULL AND 5 passes no
  // record: a NULL column fails the upper bound and any other value fails the lower.
  const size_t mark = nodes_.size();
  const int32_t low =
      BuildComparison(node, OP_GREATER_EQUAL, node.Arguments[0], node.Arguments[1]);
  const int32_t high =
      low < 0 ? -1 : BuildComparison(node, OP_LESS_EQUAL, node.Arguments[0], node.Arguments[2]);
  const int32_t both = Combine(TNodeKind::And, low, high);
  if (both < 0) {
    nodes_.resize(mark);
    return -1;
  }
  return node.Operator == OP_NOT_BETWEEN ? Combine(TNodeKind::Not, both, -1) : both;
}

// --- Testing ------------------------------------------------------------------------------------

bool TRecordCondition::Test(const uint8_t* record) { return Run(root_, record); }

// Evaluation recurses from the node and short-circuits from left to right, so a Tree term on the
// right of an And is computed only when the left side holds. The condition must be prepared: with
// root_ at -1 the index lies outside nodes_.
bool TRecordCondition::Run(int32_t index, const uint8_t* record) {
  const TNode& node = nodes_[size_t(index)];
  switch (node.Kind) {
    case TNodeKind::And: return Run(node.Left, record) && Run(node.Right, record);
    case TNodeKind::Or: return Run(node.Left, record) || Run(node.Right, record);
    case TNodeKind::Not: return !Run(node.Left, record);
    case TNodeKind::Compare: return RunCompare(node, record);
    case TNodeKind::Like: return RunLike(node, record);
    case TNodeKind::Tree: {
      TExpToken& term = *node.Term;
      // The evaluator finds the record through Context, so this must be set before the call. The
      // result is read from the term's own value buffer; a buffer of fewer than two bytes counts
      // as false.
      eval_.Context = const_cast<uint8_t*>(record);
      EvaluateExpression(term, eval_);
      uint16_t word = 0;
      if (term.ValueData() != nullptr && term.ValueCapacity >= 2)
        std::memcpy(&word, term.ValueData(), 2);
      return word != 0;
    }
  }
  return false;
}

// The column's text as the provider hands it over: empty when NULL (no flag), else the bytes
// up to the first zero, at most the field's size less one.
const char* TRecordCondition::ColumnText(const TNode& node, const uint8_t* record,
                                         size_t& length) {
  length = 0;
  if (record[node.Offset] == 0) return "";
  const char* text = reinterpret_cast<const char*>(record + node.Offset + 1);
  const size_t room = size_t(node.Size);
  while (length + 1 < room && text[length] != 0) ++length;
  // A terminated text is returned in place, without a copy. A field of size 4 filled with abcd
  // stops the loop at length 3, where d is not a zero, so abc is copied to scratch_ to get its
  // terminator. The pointer then holds only until the next text that needs copying.
  if (text[length] == 0) return text;
  scratch_.assign(text, length);
  return scratch_.c_str();
}

bool TRecordCondition::RunCompare(const TNode& node, const uint8_t* record) {
  const uint8_t op = node.Operator;
  if (node.Compare == TCompareKind::Text || node.Compare == TCompareKind::PartialText) {
    // Text comes ahead of the other kinds because its NULL rule depends on the operator: = and <>
    // go through NullHolds, while an ordering compares with empty text for a NULL column. So for a
    // NULL name, Name < 'a' holds and Name = 'a' does not.
    const bool textNull = record[node.Offset] == 0;
    size_t length = 0;
    const char* text = ColumnText(node, record, length);
    if (node.Compare == TCompareKind::PartialText) {
      if (textNull || node.ConstantNull) return NullHolds(op, textNull && node.ConstantNull);
      const bool equal = LocaleCompareStr(locale_, text, node.Text.c_str(), node.CaseInsensitive,
                                          node.PartialLength) == 0;
      return op == OP_EQUAL ? equal : !equal;
    }
    if (!IsOrdering(op) && (textNull || node.ConstantNull))
      return NullHolds(op, textNull && node.ConstantNull);
    return ComparisonHolds(
        op, IntegerSign(LocaleCompareStr(locale_, text, node.Text.c_str(), false, 0)));
  }
  // The provider's NULL: a text without its flag, any other value whose flag is not 1.
  const bool isNull = node.ColumnType == FLD_STRING ? record[node.Offset] == 0
                                                    : record[node.Offset] != 1;
  if (node.Compare == TCompareKind::NullConstant) return NullHolds(op, isNull);
  if (isNull) return NullHolds(op, false);
  const uint8_t* p = record + node.Offset + 1;
  const uint8_t type = node.ColumnType;
  // The sign is that of the column against the constant: negative, zero or positive. The cases
  // below must keep that direction, since ComparisonHolds applies the operator to it.
  int sign = 0;
  switch (node.Compare) {
    case TCompareKind::Whole:
      sign = SignOf(LargeIntValueOf(type, p), node.Whole);
      break;
    case TCompareKind::Number: {
      const Extended value =
          type == FLD_FLOAT ? Extended(LoadUnaligned<double>(p))
                            : Extended(LargeIntValueOf(type, p));
      sign = SignOf<Extended>(value, node.Number);
      break;
    }
    case TCompareKind::BcdBcd:
      sign = SignOf(ScaledOfImage(p, node.Size).Value, node.Whole);
      break;
    case TCompareKind::BcdWhole:
      sign = BcdAgainstWhole(ScaledOfImage(p, node.Size).Value, node.Whole);
      break;
    case TCompareKind::WholeBcd:
      // The helper takes the BCD on its left, but here the BCD is the constant, hence the minus.
      // For a column of 3 and a constant of 2.5 it compares 25000 with 30000 and gives -1, which
      // becomes 1.
      sign = -BcdAgainstWhole(node.Whole, LargeIntValueOf(type, p));
      break;
    case TCompareKind::BcdFloat:
      sign = SignOf<Extended>(Extended(ScaledOfImage(p, node.Size).Value), node.Number);
      break;
    case TCompareKind::FloatBcd:
      sign = -SignOf<Extended>(Extended(node.Whole), Extended(LoadUnaligned<double>(p)) * kScale);
      break;
    case TCompareKind::DateDate:
    case TCompareKind::TimeTime:
      sign = SignOf(LoadUnaligned<int32_t>(p), node.Day);
      break;
    case TCompareKind::DateStamp:
      // A date counts as midnight of its day, the day number times 86,400,000 milliseconds.
      // Against a stamp at noon of the same day it is 43,200,000 lower, so the date is less and
      // not equal.
      sign = SignOf<Extended>(Extended(LoadUnaligned<int32_t>(p)) * MSecsPerDay,
                              Extended(node.Stamp));
      break;
    case TCompareKind::StampDate:
      sign = SignOf<Extended>(Extended(LoadUnaligned<double>(p)), Extended(node.Day) * MSecsPerDay);
      break;
    case TCompareKind::StampStamp:
      sign = SignOf(LoadUnaligned<double>(p), node.Stamp);
      break;
    case TCompareKind::Bool: {
      const bool value =
          type == FLD_BOOLEAN ? LoadUnaligned<uint16_t>(p) != 0 : LargeIntValueOf(type, p) != 0;
      // The 1 stands just for unequal and says nothing about order; BuildComparison lets only =
      // and <> through for this kind.
      sign = value == node.Flag ? 0 : 1;
      break;
    }
    default:
      break;
  }
  return ComparisonHolds(op, sign);
}

// A NULL text or pattern matches nothing, and the negation comes last, so Name NOT LIKE NULL
// passes every record.
bool TRecordCondition::RunLike(const TNode& node, const uint8_t* record) {
  bool holds = false;
  if (record[node.Offset] != 0 && !node.ConstantNull) {
    size_t length = 0;
    const char* text = ColumnText(node, record, length);
    holds = LikeMatch(locale_, std::string_view(text, length), node.Text, node.Escape);
  }
  return node.Negate ? !holds : holds;
}

}  // namespace tb
