// Per-row conditions with record-tested terms (sqlrowcond.h).
#include "engine/sql/sqlrowcond.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/expr/exptoken.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlmodel.h"

namespace tb {

namespace {

// Breaks a condition into an ordered list of terms at construction, then answers each joined row
// by running down that list. Every subtree is first offered whole to the record test; a refused
// AND is opened and its sides offered in turn, and what is left goes to the query's evaluator. The
// switch is read only at construction, so flipping it does not change existing objects.
std::atomic<bool> gRecordTests{true};
std::atomic<int64_t> gRecordTestsBuilt{0};

// Bounds the recursion of Split: an AND nested deeper stays one tree term, slower but with the
// same answer.
constexpr int kMaxDepth = 1024;

bool IsAndOfBooleans(const TExpToken& node) {
  return node.Kind == EXP_BINARY && node.Operator == OP_AND && node.Left != nullptr &&
         node.Right != nullptr && node.DataType == FLD_BOOLEAN &&
         node.Left->DataType == FLD_BOOLEAN && node.Right->DataType == FLD_BOOLEAN;
}

}  // namespace

void SetRowRecordTests(bool enabled) { gRecordTests = enabled; }
int64_t RowRecordTestsBuilt() { return gRecordTestsBuilt; }

TEvalContext SourceRowContext(TDataQuery& query) {
  TEvalContext eval;
  eval.ProviderObject = &query;
  eval.Locale = query.LocaleId;
  eval.Provider = &TDataQuery::ReadSourceValue;
  eval.TextSearch = &TDataQuery::SearchSourceText;
  return eval;
}

TRowConditions::TRowConditions(TDataQuery& query, TExpToken& condition)
    : query_(query), source_(&condition) {
  if (!gRecordTests) {
    terms_.emplace_back().Node = &condition;
    return;
  }
  Split(condition, SourceRowContext(query), 0);
}

// For `n > 1 AND UPPER(s) = 'ECOLE'` the whole is refused, so the left side becomes a
// record-tested term and the right a tree term. Left goes before right because Holds relies on
// that order.
void TRowConditions::Split(TExpToken& node, const TEvalContext& eval, int depth) {
  if (TakeWhole(node, eval)) return;
  if (IsAndOfBooleans(node) && depth < kMaxDepth) {
    Split(*node.Left, eval, depth + 1);
    Split(*node.Right, eval, depth + 1);
    return;
  }
  terms_.emplace_back().Node = &node;
}

// Adds to terms_ only on success, so after false Split can still open the node or hand it to the
// tree.
bool TRowConditions::TakeWhole(TExpToken& node, const TEvalContext& eval) {
  bool several = false;
  TSourceTable* table = query_.ConditionTable(&node, several);
  if (several || table == nullptr || table->Cursor == nullptr) return false;
  const TDataCursor& cursor = *table->Cursor;
  if (table->RecordBuffer.empty() ||
      table->RecordBuffer.size() < size_t(std::max(cursor.GetRecordSize(), 0)))
    return false;
  TTerm term;
  term.Node = &node;
  // A test that leaves part of the node to the tree counts as refused.
  const bool whole =
      term.Test.Prepare(cursor, node, eval,
                        [this, table](const TExpToken& column) {
                          return sqlcond::ColumnTable(query_, column) == table;
                        }) &&
      term.Test.TreeTermCount() == 0;
  if (!whole) return false;
  term.Table = table;
  term.RecordSize = size_t(cursor.GetRecordSize());
  terms_.push_back(std::move(term));
  ++gRecordTestsBuilt;
  return true;
}

bool TRowConditions::Holds() {
  for (TTerm& term : terms_) {
    // The buffer size is checked again per row, since the test reads raw bytes; a shorter buffer
    // falls back to the tree.
    const bool holds = term.Table != nullptr && term.Table->RecordBuffer.size() >= term.RecordSize
                           ? term.Test.Test(term.Table->RecordBuffer.data())
                           : query_.EvaluateCondition(*term.Node);
    if (!holds) return false;
  }
  return true;
}

}  // namespace tb
