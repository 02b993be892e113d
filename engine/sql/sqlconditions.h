// Condition trees of a query as the executor sees them: which source tables a condition refers
// to, whether it compares columns of two tables, and the small tree surgery (detaching a node,
// ANDing conditions, mirroring comparisons) that the WHERE split and the join builder share.
//
// A column node belongs to a source table when its Source is one of the query's TSourceTable
// records; a column of an IN sub-query (its Source is the sub-query) belongs to none; an
// IN (SELECT ...) predicate counts as referring to several tables. None of these functions
// frees a node unless it says so.
#pragma once

#include <set>

#include "engine/expr/exptoken.h"
#include "engine/sql/sqlmodel.h"

namespace tb {
// Registers the IN (SELECT ...) routine of the statement layer with the expression evaluator
// (sqlwhere.cpp); every execution calls it, so the routine is in place before any evaluation.
void RegisterSqlSubQueryFilter();
}  // namespace tb

namespace tb::sqlcond {

// The six comparison operators (=, <>, >, <, >=, <=) as a binary node.
bool IsComparison(const TExpToken& node);
bool IsAnd(const TExpToken& node);
bool IsOr(const TExpToken& node);
bool IsNot(const TExpToken& node);

// The source table of `query` that `column` (kind 5) is bound to, or nil.
TSourceTable* ColumnTable(const TDataQuery& query, const TExpToken& column);

// The tables the tree refers to; `several` is set for an IN (SELECT ...) predicate.
void CollectTables(const TDataQuery& query, const TExpToken* tree, std::set<TSourceTable*>& tables,
                   bool& several);
// True when the tree refers to more than one table (or holds an IN sub-query predicate).
bool RefersToSeveral(const TDataQuery& query, const TExpToken* tree);
// The one table the tree refers to (nil for none or several).
TSourceTable* SingleTable(const TDataQuery& query, const TExpToken* tree);

// A comparison whose both sides hold columns, each side of exactly one table, the two tables
// different ("a.k = b.k", "UPPER(a.n) = b.n").
bool IsTwoTableComparison(const TDataQuery& query, const TExpToken& node);
// The tree holds such a comparison somewhere.
bool HasTwoTableComparison(const TDataQuery& query, const TExpToken* tree);

// Turns every comparison of the tree around (operands exchanged, operator mirrored), through
// AND, OR and NOT.
void MirrorComparisons(TExpToken* tree);

// Detaches and frees a binary node whose operands the caller has taken (its Left and Right
// are nil'ed first so that only the node goes).
void FreeNodeOnly(TExpToken* node) noexcept;

// Walks the AND tree at `node`: every conjunct (a node that is not an AND) goes through `part`,
// which returns it, another node in its place, or nullptr when it took the conjunct elsewhere. An
// AND left with one side gives way to that side; one left with none goes too.
template <class Part>
TExpToken* SplitConjuncts(TExpToken* node, Part&& part) {
  if (node == nullptr) return nullptr;
  if (!IsAnd(*node)) return part(node);
  TExpToken* left = SplitConjuncts(node->Left, part);
  TExpToken* right = SplitConjuncts(node->Right, part);
  if (left != nullptr && right != nullptr) {
    node->Left = left;
    node->Right = right;
    return node;
  }
  FreeNodeOnly(node);
  return left != nullptr ? left : right;
}

// Appends `condition` to `tree` with AND (tree := tree AND condition); the tree owns it.
void AndInto(TExpTreePtr& tree, TExpTreePtr condition);

// The join of `query` that targets `table` with `kind` (nil when none).
TJoin* IncomingJoin(const TDataQuery& query, const TSourceTable* table, TJoinKind kind);

// The verified tree's columns point at cursor `cursor` as their source (table filters).
void PointColumnsAt(TExpToken* tree, void* cursor);

}  // namespace tb::sqlcond
