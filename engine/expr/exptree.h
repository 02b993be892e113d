// Whole-tree operations on expression trees that the grammar itself needs: freeing and deep
// copying. A tree is owned through its root; nodes never own what they link to.
#pragma once

#include "engine/expr/exptoken.h"

namespace tb {

// Frees every node of the tree (left subtree, right subtree, each argument subtree, then the
// node) and sets `tree` to nil; nothing when it is already nil. Works without recursion, so a
// tree of any depth is freed.
void FreeExpressionTree(TExpToken*& tree) noexcept;
inline void FreeExpressionTree(TExpToken*&& tree) noexcept { FreeExpressionTree(tree); }

// A deep copy, or nil for nil: each node Assigns its source (Line, Column and FoldedFrom are
// not copied; Parent keeps pointing into the source tree), then gets copies of the operands
// and arguments (nil argument slots stay nil). The caller owns the copy.
TExpTreePtr CopyExpressionTree(const TExpToken* tree);

}  // namespace tb
