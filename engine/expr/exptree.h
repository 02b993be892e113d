// Whole-tree operations on expression trees: freeing, deep copying, structural comparison,
// finding the first column reference, the text form used by query plans and for naming
// expression columns, and the transport form with which a filter travels between a remote
// client and a server. A tree is owned through its root; nodes never own what they link to.
//
// Transport form: the nodes' stream records (exptoken.h) in pre-order, each directly behind the
// previous: a node's record, its left subtree, its right subtree, then one subtree per argument
// position in order. Before a record is written, the node's LeftOffset, RightOffset and
// ArgumentsOffset are set to where its left subtree, right subtree and first argument's subtree
// begin (0 for none); a reader uses them only as presence marks and reads sequentially. On the
// wire node kinds are renumbered (ExpressionKindsToWire):
//
//   IN MEMORY                 ON THE WIRE
//   1 unary operator          1
//   2 binary operator         2
//   3 partial comparison      3
//   4 predicate               12
//   5 column or sub-query     4
//   6 constant                5
//   7                         6
//   8 function                10
//
// The node that places a message at the last position of an operand is LastPositionOf
// (expverify.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// True when both are nil, or both are non-nil with equal operands (both nil or equal), the same
// argument count, each argument position nil in both or equal in both, and SameNode.
bool SameExpressionTree(const TExpToken* a, const TExpToken* b);

// The first column reference (kind 5): the node itself; through the operand of kind 1, the left
// then the right operand of kinds 2 and 3, the arguments of kinds 4 and 8 in order; nil when
// there is none.
TExpToken* FindColumnReference(TExpToken* tree);

// The tree's text as query plans show it and as expression columns are named and matched: the
// spacing is part of the format ("x IN (1 , 2)", "UPPER(a) = 'X'", "CAST(a,INTEGER)",
// "EXTRACT(YEAR,d)", "TRIM(BOTH ' ',s)"). Empty for nil.
std::string ExpressionToText(const TExpToken* tree);

// Writes the tree's records into `buffer` from offset 0 (the buffer ends exactly behind the last
// record) and returns the number of bytes written; 0 and no change for nil. Sets the stream
// offsets of every node. A nil argument slot cannot travel and raises the save-stream error.
uint32_t StreamExpressionTree(TExpToken* tree, std::vector<uint8_t>& buffer);
// Rebuilds a tree written by StreamExpressionTree into `tree` (owned by the caller) and returns
// the number of bytes read; 0 and no change for a nil buffer. A short, inconsistent or
// implausibly deep stream raises the load-stream error and leaves `tree` unchanged.
uint32_t UnstreamExpressionTree(const uint8_t* buffer, size_t bufferSize, TExpToken*& tree);

// Renumber every node's Kind in place between the memory and the wire numbering (table above);
// kinds not in the table are left as they are. Nil does nothing.
void ExpressionKindsToWire(TExpToken* tree);
void ExpressionKindsFromWire(TExpToken* tree);

// Deepest tree UnstreamExpressionTree rebuilds; deeper streams are refused so that no recursive
// walk over a received tree can exhaust the stack.
inline constexpr int kMaxStreamDepth = 2500;

}  // namespace tb
