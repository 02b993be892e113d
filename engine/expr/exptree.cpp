#include "engine/expr/exptree.h"

#include <vector>

namespace tb {

void FreeExpressionTree(TExpToken*& tree) noexcept {
  if (tree == nullptr) return;
  // Each node's operands and arguments are pushed before the node is deleted; order among
  // siblings does not matter for freeing.
  std::vector<TExpToken*> pending{tree};
  tree = nullptr;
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

TExpTreePtr CopyExpressionTree(const TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  TExpTreePtr copy(new TExpToken);
  copy->Assign(*tree);
  // The Assign shares links; clear them before they are replaced so that a failure part way
  // never frees nodes of the source tree.
  copy->Left = nullptr;
  copy->Right = nullptr;
  for (TExpToken*& argument : copy->Arguments) argument = nullptr;
  if (tree->Left) copy->Left = CopyExpressionTree(tree->Left).release();
  if (tree->Right) copy->Right = CopyExpressionTree(tree->Right).release();
  for (size_t i = 0; i < tree->Arguments.size(); ++i)
    if (tree->Arguments[i]) copy->Arguments[i] = CopyExpressionTree(tree->Arguments[i]).release();
  return copy;
}

}  // namespace tb
