// Small operations on condition trees that preparation, filters and the SQL statement layer use
// to rearrange conditions (mirroring and swapping comparison operands, exchanging nodes, joining
// conditions with AND), and the predicates that tell what a tree refers to.
//
// None of them allocates except AddAndCondition; none frees anything. The predicates walk the
// tree and answer as soon as they find what they look for.
#pragma once

#include "engine/expr/exptoken.h"

namespace tb {

// Replaces a comparison's operator by the one that holds with the operands exchanged: ">" and
// "<" trade places, ">=" and "<=" trade places (the node's Text becomes the new operator's
// symbol); "=", "<>" and other operators stay.
void MirrorComparison(TExpToken& node);
// Exchanges Left and Right; returns the node.
TExpToken& ExchangeOperands(TExpToken& node);
// MirrorComparison, then ExchangeOperands: 5 < x becomes x > 5.
void SwapOperands(TExpToken& node);
// Puts `b` into the operand slot (Left or Right, found by identity) of a's parent that held `a`,
// and `a` into the slot of b's parent that held `b`; both slots are found before either changes,
// so siblings trade places too. A node without a parent, or not found in its parent's operands,
// has no slot to fill. Parent links are left as they are (the caller refreshes them).
void ExchangeNodes(TExpToken& a, TExpToken& b);
// Nil `tree`: it becomes `condition`. Otherwise a new AND node (kind 2, operator 10, Text "AND",
// Boolean) takes the old tree as Left and the condition as Right and becomes the tree. The tree
// owns the condition afterwards.
void AddAndCondition(TExpToken*& tree, TExpToken* condition);

// A column reference or sub-query (kind 5), through the operand of kind 1, both operands of
// kinds 2 and 3 and every argument of kinds 4 and 8.
bool ExprHasColumn(const TExpToken* tree);
// A constant (kind 6), searched the same way.
bool ExprHasConstant(const TExpToken* tree);
// A NOT operator (kind 1), through both operands of kinds 2 and 3 and the arguments of kinds 4
// and 8; the operand of a NOT is not searched, and NOT LIKE, NOT IN, NOT BETWEEN do not count.
bool ExprHasNot(const TExpToken* tree);
// A TEXTSEARCH call, searched as ExprHasColumn searches.
bool ExprHasTextSearch(const TExpToken* tree);
// An aggregate call (SUM, RUNSUM, COUNT, MIN, MAX, AVG, STDDEV), through the operand of kind 1,
// both operands of kind 2 (not kind 3) and the arguments of kinds 4 and 8.
bool ExprHasAggregate(const TExpToken* tree);
// A column reference that is not inside an aggregate call; searched as ExprHasColumn, except
// that aggregate calls answer false without being searched.
bool ExprHasColumnOutsideAggregate(const TExpToken* tree);

// SUM, RUNSUM, COUNT, MIN, MAX, AVG or STDDEV (a kind-8 node of code 21..27).
bool IsAggregateFunction(const TExpToken& node);

}  // namespace tb
