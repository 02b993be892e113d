// The conditions a query checks on each joined row (the post-join condition: terms of one table
// under TOP or a row limit, terms on the target of an OUTER join, unoptimised terms of a join),
// with the terms the record test takes (filtercompiled.h) tested straight on the stored bytes of
// their table's current record instead of walking the expression tree per row.
//
// What must hold: Holds gives exactly the answer of EvaluateCondition on the whole condition
// for the same joined row. The condition is a conjunction: its terms are taken apart at AND
// nodes and checked left to right, stopping at the first that fails, as the evaluator's AND
// does, so a term the tree evaluates (and any error it raises) is reached exactly when it would
// have been. A term is record-tested only when it names one source table that has a cursor and
// a record buffer, and the record test takes it whole; everything else stays with the tree. A
// target row missing from an OUTER join is a cleared buffer, every field NULL, and reads the
// same through both. Constants are read when the terms are built: built once per execution,
// after the WHERE passes (and the parameters' conversion) made the condition.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/cursor/filtercompiled.h"
#include "engine/expr/expeval.h"

namespace tb {

class TDataQuery;
class TSourceTable;

// The evaluation context of a query's source rows: columns read from their tables' record
// buffers, texts compared under the query's locale.
TEvalContext SourceRowContext(TDataQuery& query);

class TRowConditions {
public:
  // Takes `condition` apart for `query`; both must outlive this object.
  TRowConditions(TDataQuery& query, TExpToken& condition);
  TRowConditions(const TRowConditions&) = delete;
  TRowConditions& operator=(const TRowConditions&) = delete;

  // The condition these terms were built from.
  const TExpToken* Source() const { return source_; }
  // The condition's answer for the current joined row.
  bool Holds();

private:
  struct TTerm {
    TExpToken* Node = nullptr;
    // Record-tested on this table's RecordBuffer while it holds a whole record (nil: the tree).
    TSourceTable* Table = nullptr;
    size_t RecordSize = 0;
    TRecordCondition Test;
  };
  void Split(TExpToken& node, const TEvalContext& eval, int depth);
  bool TakeWhole(TExpToken& node, const TEvalContext& eval);

  TDataQuery& query_;
  const TExpToken* source_;
  std::vector<TTerm> terms_;
};

// Tests switch the record test of per-row conditions off to compare both answers; on by default.
void SetRowRecordTests(bool enabled);
// Terms record-tested since the process started (tests see whether the fast path was taken).
int64_t RowRecordTestsBuilt();

}  // namespace tb
