// Condition trees of a query as the executor sees them.
#include "engine/sql/sqlconditions.h"

#include "engine/expr/expconditions.h"
#include "engine/expr/exptree.h"

namespace tb::sqlcond {

// The test is a range over the operator constants: an operator added between OP_EQUAL and
// OP_LESS_EQUAL would count as a comparison and be turned around by MirrorComparisons.
bool IsComparison(const TExpToken& node) {
  return node.Kind == EXP_BINARY && node.Operator >= OP_EQUAL && node.Operator <= OP_LESS_EQUAL;
}
bool IsAnd(const TExpToken& node) { return node.Kind == EXP_BINARY && node.Operator == OP_AND; }
bool IsOr(const TExpToken& node) { return node.Kind == EXP_BINARY && node.Operator == OP_OR; }
bool IsNot(const TExpToken& node) { return node.Kind == EXP_UNARY && node.Operator == OP_NOT; }

TSourceTable* ColumnTable(const TDataQuery& query, const TExpToken& column) {
  if (column.Kind != EXP_COLUMN || column.Source == nullptr) return nullptr;
  for (const auto& table : query.SourceTables)
    if (table.get() == column.Source) return table.get();
  return nullptr;
}

void CollectTables(const TDataQuery& query, const TExpToken* tree, std::set<TSourceTable*>& tables,
                   bool& several) {
  if (tree == nullptr) return;
  // The flag does not stop the walk, so tables named in the predicate's own operands still reach
  // the set.
  if (tree->Kind == EXP_EXTENDED &&
      (tree->Operator == OP_IN_SUBQUERY || tree->Operator == OP_NOT_IN_SUBQUERY))
    several = true;
  if (tree->Kind == EXP_COLUMN) {
    if (TSourceTable* table = ColumnTable(query, *tree)) tables.insert(table);
    return;
  }
  CollectTables(query, tree->Left, tables, several);
  CollectTables(query, tree->Right, tables, several);
  for (const TExpToken* argument : tree->Arguments) CollectTables(query, argument, tables, several);
}

bool RefersToSeveral(const TDataQuery& query, const TExpToken* tree) {
  std::set<TSourceTable*> tables;
  bool several = false;
  CollectTables(query, tree, tables, several);
  // The set holds a table once: a.x + a.y counts as one table, a.x + b.y as two.
  return several || tables.size() > 1;
}

TSourceTable* SingleTable(const TDataQuery& query, const TExpToken* tree) {
  std::set<TSourceTable*> tables;
  bool several = false;
  CollectTables(query, tree, tables, several);
  return !several && tables.size() == 1 ? *tables.begin() : nullptr;
}

bool IsTwoTableComparison(const TDataQuery& query, const TExpToken& node) {
  if (!IsComparison(node) || !ExprHasColumn(node.Left) || !ExprHasColumn(node.Right)) return false;
  TSourceTable* left = SingleTable(query, node.Left);
  TSourceTable* right = SingleTable(query, node.Right);
  // a.k = b.k passes; a.k = a.j fails because both sides give the same table, and a.k + b.k = c.k
  // fails because SingleTable answers nullptr for its left side.
  return left != nullptr && right != nullptr && left != right;
}

bool HasTwoTableComparison(const TDataQuery& query, const TExpToken* tree) {
  if (tree == nullptr) return false;
  if (IsTwoTableComparison(query, *tree)) return true;
  if (HasTwoTableComparison(query, tree->Left) || HasTwoTableComparison(query, tree->Right))
    return true;
  for (const TExpToken* argument : tree->Arguments)
    if (HasTwoTableComparison(query, argument)) return true;
  return false;
}

void MirrorComparisons(TExpToken* tree) {
  if (tree == nullptr) return;
  if (IsComparison(*tree)) {
    // The walk stops at a comparison, so one nested inside its operands keeps its direction.
    SwapOperands(*tree);
    return;
  }
  if (IsAnd(*tree) || IsOr(*tree)) {
    MirrorComparisons(tree->Left);
    MirrorComparisons(tree->Right);
  } else if (IsNot(*tree)) {
    MirrorComparisons(tree->Left);
  }
}

void FreeNodeOnly(TExpToken* node) noexcept {
  if (node == nullptr) return;
  node->Left = nullptr;
  node->Right = nullptr;
  // FreeExpressionTree must not reach operands the caller still uses, so the argument list is
  // emptied as well before the node goes.
  node->Arguments.clear();
  FreeExpressionTree(node);
}

void AndInto(TExpTreePtr& tree, TExpTreePtr condition) {
  if (!condition) return;
  // The handle gives up the tree while AddAndCondition works on the raw root, then takes back
  // whatever root points at afterwards.
  TExpToken* root = tree.release();
  AddAndCondition(root, condition.release());
  tree.reset(root);
}

TJoin* IncomingJoin(const TDataQuery& query, const TSourceTable* table, TJoinKind kind) {
  // Joins are listed under their source table, so the lists of all tables are searched; the first
  // match wins.
  for (const auto& source : query.SourceTables)
    for (const auto& join : source->Joins)
      if (join->ToTable == table && join->JoinKind == kind) return join.get();
  return nullptr;
}

void PointColumnsAt(TExpToken* tree, void* cursor) {
  if (tree == nullptr) return;
  if (tree->Kind == EXP_COLUMN) {
    // ColumnTable no longer finds a column moved to a cursor that is not one of the query's table
    // records, so work out the tables of a condition before this call.
    tree->Source = cursor;
    return;
  }
  PointColumnsAt(tree->Left, cursor);
  PointColumnsAt(tree->Right, cursor);
  for (TExpToken* argument : tree->Arguments) PointColumnsAt(argument, cursor);
}

}  // namespace tb::sqlcond
