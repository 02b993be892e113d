/*
 * Works on whole expression trees: it frees, copies, compares and searches them, prints them as
 * text and turns them into a flat byte stream and back. The node class handles single nodes, and
 * the functions here carry its operations along Left, Right and Arguments. Freeing keeps its own
 * work list, while the other walks recurse. The stream holds each node before its left, right and
 * argument subtrees, and the reader depends on that order. Kinds are renumbered by separate calls
 * that change the tree in place; streaming does not make them.
 */
#include "engine/expr/exptree.h"

#include <algorithm>
#include <vector>

#include "engine/expr/expfunctions.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

// The work list lives on the heap, so a very deep tree costs no call stack. Every node must be
// reachable through one link only, since a node linked twice would be deleted twice.
void FreeExpressionTree(TExpToken*& tree) noexcept {
  if (tree == nullptr) return;
  // Each node's operands and arguments are pushed before the node is deleted; order among
  // siblings does not matter for freeing.
  std::vector<TExpToken*> pending{tree};
  // The list already holds the root, so the caller's variable can be cleared before the first node
  // goes.
  tree = nullptr;
  // Only the downward links are followed. Parent leads back to a node already taken from the list.
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node->Left) pending.push_back(node->Left);
    if (node->Right) pending.push_back(node->Right);
    for (TExpToken*& argument : node->Arguments) {
      if (argument) pending.push_back(argument);
      argument = nullptr;
    }
    delete node;
  }
}

// Source and Owner in the copy point to the same objects as in the original, while the nodes and
// value buffers are new. Line and Column stay 0, as Assign leaves them out.
TExpTreePtr CopyExpressionTree(const TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  TExpTreePtr copy(new TExpToken);
  copy->Assign(*tree);
  // The Assign shares links; clear them before they are replaced so that a failure part way
  // never frees nodes of the source tree.
  copy->Left = nullptr;
  copy->Right = nullptr;
  for (TExpToken*& argument : copy->Arguments) argument = nullptr;
  // Each finished subtree is hung into the copy at once, so if a later one throws, the root
  // pointer frees it with the rest.
  if (tree->Left) copy->Left = CopyExpressionTree(tree->Left).release();
  if (tree->Right) copy->Right = CopyExpressionTree(tree->Right).release();
  for (size_t i = 0; i < tree->Arguments.size(); ++i)
    if (tree->Arguments[i]) copy->Arguments[i] = CopyExpressionTree(tree->Arguments[i]).release();
  return copy;
}


// --- Comparison and search ----------------------------------------------------------------

bool SameExpressionTree(const TExpToken* a, const TExpToken* b) {
  // Two absent subtrees are equal; an absent one and a present one are not.
  if (a == nullptr || b == nullptr) return a == b;
  if (!SameExpressionTree(a->Left, b->Left)) return false;
  if (!SameExpressionTree(a->Right, b->Right)) return false;
  // Checked before the loop, which indexes both lists by the length of the first.
  if (a->Arguments.size() != b->Arguments.size()) return false;
  for (size_t i = 0; i < a->Arguments.size(); ++i)
    if (!SameExpressionTree(a->Arguments[i], b->Arguments[i])) return false;
  // SameNode ignores links and arguments, which is why the walk above is needed. Operands are
  // compared by position, so a + b and b + a count as different.
  return a->SameNode(*b);
}

// Searches depth first from left to right, so for a + b it returns the node of a. A sub-query
// operand has the column kind too and is returned like a column. Nil means none was found.
TExpToken* FindColumnReference(TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  switch (tree->Kind) {
    case EXP_COLUMN:
      return tree;
    case EXP_UNARY:
      return FindColumnReference(tree->Left);
    case EXP_BINARY:
    case EXP_COMPARE:
      if (TExpToken* found = FindColumnReference(tree->Left)) return found;
      return FindColumnReference(tree->Right);
    case EXP_EXTENDED:
    case EXP_FUNCTION:
      for (TExpToken* argument : tree->Arguments)
        if (TExpToken* found = FindColumnReference(argument)) return found;
      return nullptr;
    default:
      return nullptr;
  }
}

// --- Text form ------------------------------------------------------------------------------

namespace {

// Declared ahead because the helpers below call it for their operands while it calls them for
// predicates and functions.
void AppendText(std::string& out, const TExpToken* node);

// A missing argument adds nothing: GetArgument gives nil past the end, and AppendText returns on
// nil.
void AppendArgument(std::string& out, const TExpToken& node, size_t n) {
  AppendText(out, node.GetArgument(n));
}

// Argument 0 is the tested value and goes before the operator's text, so the loops start at 1.
// With the arguments x, 1 and 2 and the text IN, the result is "x IN (1 , 2)".
void AppendPredicate(std::string& out, const TExpToken& node) {
  AppendArgument(out, node, 0);
  out += ' ';
  out += node.Text;
  const size_t count = node.Arguments.size();
  switch (node.Operator) {
    case OP_IN:
    case OP_NOT_IN:
      out += " (";
      for (size_t i = 1; i < count; ++i) {
        if (i > 1) out += " , ";
        AppendArgument(out, node, i);
      }
      out += ')';
      break;
    case OP_BETWEEN:
    case OP_NOT_BETWEEN:
      // The first bound follows a space and the second the word AND, as in "x BETWEEN 1 AND 5".
      for (size_t i = 1; i < count; ++i) {
        out += i > 1 ? " AND " : " ";
        AppendArgument(out, node, i);
      }
      break;
    case OP_LIKE:
    case OP_NOT_LIKE:
    case OP_IN_SUBQUERY:
    case OP_NOT_IN_SUBQUERY:
      for (size_t i = 1; i < count; ++i) {
        out += ' ';
        AppendArgument(out, node, i);
      }
      break;
    default:
      break;
  }
}

void AppendFunction(std::string& out, const TExpToken& node) {
  out += node.Text;
  out += '(';
  switch (node.Operator) {
    case FN_LTRIM:
    case FN_RTRIM:
    case FN_ALLTRIM:
      // The side to trim is held in the operator code and not in an argument, so its keyword is
      // derived from the code.
      out += node.Operator == FN_LTRIM ? "LEADING" : node.Operator == FN_RTRIM ? "TRAILING" : "BOTH";
      out += ' ';
      AppendArgument(out, node, 0);
      out += ',';
      AppendArgument(out, node, 1);
      break;
    case FN_CAST:
      AppendArgument(out, node, 0);
      out += ',';
      // The target type comes from the node's own fields. Type 1 with subtype 0 and size 21 prints
      // as VARCHAR(20).
      out += SqlTypeText(node.DataType, node.SubType, node.ValueSize, node.Scale);
      break;
    case FN_EXTRACT_YEAR: case FN_EXTRACT_MONTH: case FN_EXTRACT_WEEK: case FN_EXTRACT_DAY:
    case FN_EXTRACT_DAYOFWEEK: case FN_EXTRACT_DAYOFYEAR: case FN_EXTRACT_HOUR:
    case FN_EXTRACT_MINUTE: case FN_EXTRACT_SECOND: case FN_EXTRACT_MSECOND:
      // As with TRIM, the part is known only from the operator code. Argument 0 is the value it is
      // taken from.
      out += ExtractPartName(node.Operator);
      out += ',';
      AppendArgument(out, node, 0);
      break;
    default: {
      // NULLIF's third argument is the verifier's scratch node, not something written: the
      // text is the same before and after verification.
      const size_t count = node.Operator == FN_NULLIF ? std::min<size_t>(node.Arguments.size(), 2)
                                                      : node.Arguments.size();
      for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        AppendArgument(out, node, i);
      }
      break;
    }
  }
  out += ')';
}

void AppendText(std::string& out, const TExpToken* node) {
  if (node == nullptr) return;
  switch (node->Kind) {
    case EXP_UNARY:
      out += node->Text;
      if (node->Operator == OP_NOT) {
        out += ' ';
        AppendText(out, node->Left);
      }
      break;  // unary "-" and "+" carry the operand's text in their own
    case EXP_BINARY:
    case EXP_COMPARE:
      AppendText(out, node->Left);
      out += ' ';
      out += node->Text;
      out += ' ';
      AppendText(out, node->Right);
      break;
    case EXP_EXTENDED:
      AppendPredicate(out, *node);
      break;
    case EXP_FUNCTION:
      AppendFunction(out, *node);
      break;
    // Columns and constants print their source text, so a string literal keeps its quotes.
    default:
      out += node->Text;
      break;
  }
}

}  // namespace

std::string ExpressionToText(const TExpToken* tree) {
  std::string text;
  AppendText(text, tree);
  return text;
}

// --- Transport form -------------------------------------------------------------------------

namespace {

// Bytes the records of the whole subtree take. Raises for a nil argument slot.
uint32_t SubtreeStreamSize(const TExpToken* node) {
  if (node == nullptr) return 0;
  // Summed in 64 bits, so that adding several 32-bit sizes cannot wrap round before the limit is
  // tested.
  uint64_t size = node->StreamSize();
  size += SubtreeStreamSize(node->Left);
  size += SubtreeStreamSize(node->Right);
  // An absent Left or Right is recorded as offset 0, but argument slots have no such mark. The
  // reader expects one subtree per counted slot, so an empty slot cannot be recorded.
  for (const TExpToken* argument : node->Arguments) {
    if (argument == nullptr)
      GetDataEngine().RaiseError(TABRA_SAVESTREAMERROR,
                                 {.Message = "Invalid expression tree"});
    size += SubtreeStreamSize(argument);
  }
  if (size > UINT32_MAX)
    GetDataEngine().RaiseError(TABRA_SAVESTREAMERROR, {.Message = "Expression tree too large"});
  return uint32_t(size);
}

// The offsets are part of the node's own record, so they are worked out from the subtree sizes
// before it is written. With a record of 120 bytes at 0 and a left subtree of 130, LeftOffset is
// 120 and RightOffset 250. Zero can stand for "absent" because an operand always lies behind its
// parent.
uint32_t WriteSubtree(TExpToken& node, std::vector<uint8_t>& buffer, uint32_t offset) {
  uint32_t next = offset + node.StreamSize();
  node.LeftOffset = node.Left ? next : 0;
  next += SubtreeStreamSize(node.Left);
  node.RightOffset = node.Right ? next : 0;
  next += SubtreeStreamSize(node.Right);
  node.ArgumentsOffset = node.Arguments.empty() ? 0 : next;
  offset = node.WriteToStream(buffer, offset);
  if (node.Left) offset = WriteSubtree(*node.Left, buffer, offset);
  if (node.Right) offset = WriteSubtree(*node.Right, buffer, offset);
  // Arguments are dereferenced without a test. This relies on SubtreeStreamSize having already
  // raised for an empty slot.
  for (TExpToken* argument : node.Arguments) offset = WriteSubtree(*argument, buffer, offset);
  return offset;
}

[[noreturn]] void RaiseTooDeep() {
  GetDataEngine().RaiseError(TABRA_LOADSTREAMERROR, {.Message = "Invalid expression stream"});
}

// Reads subtrees in the order WriteSubtree lays them down, moving the shared offset along. The
// stored offsets only tell whether a subtree follows; they are never used as positions. Each node
// is owned from the start, so an error at any depth frees what has been read.
TExpTreePtr ReadSubtree(const uint8_t* buffer, size_t size, uint32_t& offset, int depth) {
  // Tested before anything is allocated, so the nesting of the input cannot drive the recursion
  // past the limit.
  if (depth > kMaxStreamDepth) RaiseTooDeep();
  TExpTreePtr node(new TExpToken);
  offset = node->ReadFromStream(buffer, size, offset);
  if (node->LeftOffset != 0) node->Left = ReadSubtree(buffer, size, offset, depth + 1).release();
  if (node->RightOffset != 0)
    node->Right = ReadSubtree(buffer, size, offset, depth + 1).release();
  if (node->ArgumentsOffset != 0) {
    for (TExpToken*& argument : node->Arguments)
      argument = ReadSubtree(buffer, size, offset, depth + 1).release();
  } else if (!node->Arguments.empty()) {
    // Arguments recorded without their subtrees: the stream is not one this side wrote.
    RaiseTooDeep();
  }
  return node;
}

// Kinds 0 to 3 are the same on both sides. The mapping must run exactly once: a column goes from 5
// to 4, and a second pass would take that 4 for an extended operator and make it 12.
uint8_t KindToWire(uint8_t kind) {
  switch (kind) {
    case EXP_EXTENDED: return 12;
    case EXP_COLUMN: return 4;
    case EXP_CONSTANT: return 5;
    case EXP_KIND7: return 6;
    case EXP_FUNCTION: return 10;
    default: return kind;
  }
}

// Undoes KindToWire for the node kinds 0 to 8, for example 10 back to 8 and 4 back to 5.
uint8_t KindFromWire(uint8_t kind) {
  switch (kind) {
    case 12: return EXP_EXTENDED;
    case 4: return EXP_COLUMN;
    case 5: return EXP_CONSTANT;
    case 6: return EXP_KIND7;
    case 10: return EXP_FUNCTION;
    default: return kind;
  }
}

void RenumberKinds(TExpToken* node, uint8_t (*map)(uint8_t)) {
  if (node == nullptr) return;
  RenumberKinds(node->Left, map);
  RenumberKinds(node->Right, map);
  for (TExpToken* argument : node->Arguments) RenumberKinds(argument, map);
  node->Kind = map(node->Kind);
}

}  // namespace

// The tree is not const because the offsets are stored in its nodes. A nil tree returns 0 and
// leaves the buffer as it was.
uint32_t StreamExpressionTree(TExpToken* tree, std::vector<uint8_t>& buffer) {
  if (tree == nullptr) return 0;
  // Sizing first refuses a tree that cannot travel before anything is written.
  std::vector<uint8_t> written;
  written.reserve(SubtreeStreamSize(tree));
  const uint32_t size = WriteSubtree(*tree, written, 0);
  // The caller's buffer is replaced only now, so an error while sizing or writing leaves its old
  // content in place.
  buffer = std::move(written);
  return size;
}

// Returns the number of bytes read, which may be less than bufferSize, as bytes behind the tree
// are not looked at. A nil buffer returns 0 and leaves the tree pointer alone.
uint32_t UnstreamExpressionTree(const uint8_t* buffer, size_t bufferSize, TExpToken*& tree) {
  if (buffer == nullptr) return 0;
  uint32_t offset = 0;
  TExpTreePtr root = ReadSubtree(buffer, bufferSize, offset, 1);
  // Set only after the whole tree has been read. What the pointer held before is not freed, so the
  // caller must not leave its only link to a tree there.
  tree = root.release();
  return offset;
}

// While a tree carries wire kinds, the other functions here would misread it, since 4 means a
// column there and an extended operator in memory. A tree still needed after streaming has to be
// mapped back.
void ExpressionKindsToWire(TExpToken* tree) { RenumberKinds(tree, KindToWire); }
void ExpressionKindsFromWire(TExpToken* tree) { RenumberKinds(tree, KindFromWire); }

}  // namespace tb
