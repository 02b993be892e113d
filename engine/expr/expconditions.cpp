/*
 * Reshapes expression trees in place and answers questions about what they contain. The reshaping
 * functions turn comparisons round, exchange nodes and join conditions with AND, working directly
 * on the operand pointers. The questions all go through one recursive search, which differs per
 * question in the node it looks for, the operands it enters and the nodes it will not look
 * beneath.
 */
#include "engine/expr/expconditions.h"

#include <cstring>
#include <memory>
#include <utility>

#include "engine/storage/convert/fieldtypes.h"

namespace tb {

// Changes the operator only, so on its own it alters the meaning; SwapOperands pairs it with the
// exchange, turning 5 < x into x > 5. Equality and inequality read the same both ways and are left
// alone.
void MirrorComparison(TExpToken& node) {
  // The text follows the operator, so that plans show the comparison as it now reads.
  switch (node.Operator) {
    case OP_GREATER: node.Operator = OP_LESS; node.Text = "<"; break;
    case OP_LESS: node.Operator = OP_GREATER; node.Text = ">"; break;
    case OP_GREATER_EQUAL: node.Operator = OP_LESS_EQUAL; node.Text = "<="; break;
    case OP_LESS_EQUAL: node.Operator = OP_GREATER_EQUAL; node.Text = ">="; break;
    default: break;
  }
}

// Leaves the operator as it is, which keeps the meaning only for symmetric operators or together
// with MirrorComparison. Returns the same node so that calls can be chained.
TExpToken& ExchangeOperands(TExpToken& node) {
  std::swap(node.Left, node.Right);
  return node;
}

void SwapOperands(TExpToken& node) {
  MirrorComparison(node);
  ExchangeOperands(node);
}

namespace {

// Gives the address of the parent's pointer to this node, or null for a root and for a node that
// its parent holds otherwise, such as a function argument.
TExpToken** OperandSlot(TExpToken& node) {
  TExpToken* parent = node.Parent;
  if (parent == nullptr) return nullptr;
  if (parent->Left == &node) return &parent->Left;
  if (parent->Right == &node) return &parent->Right;
  return nullptr;
}

}  // namespace

void ExchangeNodes(TExpToken& a, TExpToken& b) {
  // Both slots are found before either is written. For two operands of one parent, writing b into
  // the left slot first would make the search for b stop at that slot, and the exchange would undo
  // itself.
  TExpToken** slotA = OperandSlot(a);
  TExpToken** slotB = OperandSlot(b);
  if (slotA) *slotA = &b;
  if (slotB) *slotB = &a;
}

// The tree takes over the condition. Repeated calls grow to the left: A, B and C become (A AND B)
// AND C.
void AddAndCondition(TExpToken*& tree, TExpToken* condition) {
  if (tree == nullptr) {
    tree = condition;
    return;
  }
  auto node = std::make_unique<TExpToken>();
  node->Kind = EXP_BINARY;
  node->Operator = OP_AND;
  node->Text = "AND";
  node->DataType = FLD_BOOLEAN;
  node->SetValueSize(2);
  node->Left = tree;
  node->Right = condition;
  tree = node.release();
}

bool IsAggregateFunction(const TExpToken& node) {
  // Relies on the aggregate codes forming one unbroken range from FN_SUM to FN_STDDEV.
  return node.Kind == EXP_FUNCTION && node.Operator >= FN_SUM && node.Operator <= FN_STDDEV;
}

namespace {

// Which operands a predicate's walk descends into, besides the arguments of kinds 4 and 8.
struct TWalk {
  bool UnaryOperand;   // the operand of kind 1
  bool CompareOperands;  // the operands of kind 3 (those of kind 2 always)
};

template <class Found, class Stop>
bool Search(const TExpToken* node, const TWalk& walk, const Found& found, const Stop& stop) {
  if (node == nullptr) return false;
  // The match is tested before the stop, so a node that satisfies both counts as found. A stop
  // cuts off only the subtree below that node; its siblings are still searched.
  if (found(*node)) return true;
  if (stop(*node)) return false;
  switch (node->Kind) {
    case EXP_UNARY:
      return walk.UnaryOperand && Search(node->Left, walk, found, stop);
    case EXP_COMPARE:
      if (!walk.CompareOperands) return false;
      [[fallthrough]];
    case EXP_BINARY:
      return Search(node->Left, walk, found, stop) || Search(node->Right, walk, found, stop);
    case EXP_EXTENDED:
    case EXP_FUNCTION:
      for (const TExpToken* argument : node->Arguments)
        if (Search(argument, walk, found, stop)) return true;
      return false;
    default:
      return false;
  }
}

constexpr TWalk kFullWalk{true, true};
auto NeverStop = [](const TExpToken&) { return false; };

}  // namespace

bool ExprHasColumn(const TExpToken* tree) {
  return Search(tree, kFullWalk, [](const TExpToken& n) { return n.Kind == EXP_COLUMN; },
                NeverStop);
}

bool ExprHasConstant(const TExpToken* tree) {
  return Search(tree, kFullWalk, [](const TExpToken& n) { return n.Kind == EXP_CONSTANT; },
                NeverStop);
}

bool ExprHasNot(const TExpToken* tree) {
  // A NOT is matched as a node before its operand matters, but nothing beneath a unary operator is
  // searched.
  return Search(
      tree, TWalk{false, true},
      [](const TExpToken& n) { return n.Kind == EXP_UNARY && n.Operator == OP_NOT; }, NeverStop);
}

bool ExprHasTextSearch(const TExpToken* tree) {
  return Search(
      tree, kFullWalk,
      [](const TExpToken& n) { return n.Kind == EXP_FUNCTION && n.Operator == FN_TEXTSEARCH; },
      NeverStop);
}

bool ExprHasAggregate(const TExpToken* tree) {
  // Nodes of kind EXP_COMPARE are not entered, so an aggregate beneath one is not reported.
  static constexpr TWalk kAggregateWalk{true, false};
  return Search(tree, kAggregateWalk,
                [](const TExpToken& n) { return IsAggregateFunction(n); }, NeverStop);
}

// Stops at each aggregate: SUM(a) + b is true because of b, while SUM(a) alone is false.
bool ExprHasColumnOutsideAggregate(const TExpToken* tree) {
  return Search(tree, kFullWalk, [](const TExpToken& n) { return n.Kind == EXP_COLUMN; },
                [](const TExpToken& n) { return IsAggregateFunction(n); });
}

}  // namespace tb
