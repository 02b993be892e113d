// WHERE conditions: the split of the WHERE tree into join conditions, table filters and the
// conditions checked on each joined row, the two filter passes of an execution with their cost
// rule, and the filter an IN sub-query keeps on its result.
//
// What must hold: every part of the WHERE tree is applied exactly once per execution, either
// as a filter of one table's cursor, or in the scan condition, or in the post-join condition;
// the WHERE tree itself (and the join and scan conditions) are never changed by an execution,
// which works on executable copies.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/filtercompiled.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/expeval.h"
#include "engine/expr/expprepare.h"
#include "engine/expr/exptree.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlmodel.h"

namespace tb {

using namespace sqlcond;

namespace {

const char* LevelWord(uint8_t level) {
  switch (level) {
    case FILTER_FULLY_OPTIMIZED: return "OPTIMIZED";
    case FILTER_PARTLY_OPTIMIZED: return "PARTIALLY-OPTIMIZED";
    default: return "UN-OPTIMIZED";
  }
}

// Whether `to` can be reached from `from` through joins that carry a condition.
bool Reachable(const TSourceTable* from, const TSourceTable* to, int depth = 0) {
  if (from == to) return true;
  if (depth > 1024) return false;
  for (const auto& join : from->Joins)
    if (join->JoinKind != TJoinKind::None && Reachable(join->ToTable, to, depth + 1)) return true;
  return false;
}

bool HasJoin(const TSourceTable* from, const TSourceTable* to, TJoinKind kind) {
  for (const auto& join : from->Joins)
    if (join->ToTable == to && join->JoinKind == kind) return true;
  return false;
}

bool HasOuterJoin(const TSourceTable* from, const TSourceTable* to) {
  return HasJoin(from, to, TJoinKind::LeftOuter) || HasJoin(from, to, TJoinKind::RightOuter);
}

// Whether the optimiser weighs parts of the filter tree `node` against each other: an AND or OR
// reached through NOTs and signs. Only then do its row and cost estimates (an index descent or
// two per comparison) change which parts it optimises and in what order.
bool WeighsTerms(const TExpToken* node) {
  for (; node != nullptr; node = node->Left) {
    if (node->Kind == EXP_BINARY) return node->Operator == OP_AND || node->Operator == OP_OR;
    if (node->Kind != EXP_UNARY) return false;
  }
  return false;
}

void RaiseLevels(TSourceTable* table, int16_t level, int depth = 0) {
  if (depth > 1024) return;
  table->JoinLevel = level;
  for (const auto& join : table->Joins)
    if (join->JoinKind != TJoinKind::None && join->ToTable->JoinLevel <= level)
      RaiseLevels(join->ToTable, int16_t(level + 1), depth + 1);
}

// An unoptimised term of a plain SELECT over one table, made of terms the record test takes
// whole (filtercompiled.h), is the table's filter: the scan tests the stored bytes of every
// record once and the rows are generated from the records that pass, instead of every record
// being read into the row and the tree evaluated on it. Not under TOP or a row limit (the row
// loop stops early; the filter would test every record) nor when the table compares text under
// another locale than the statement; the prepared copy, pointed at the cursor, or nil.
TExpTreePtr RecordTestedTerm(TDataQuery& query, TExpToken& condition, TSourceTable& table) {
  TDataCursor& cursor = *table.Cursor;
  if (query.HasJoins || query.StatementKind != TStatementKind::Select || query.TopCount >= 0 ||
      query.MaxRowCount >= 0 || cursor.GetLocaleID() != query.LocaleId)
    return nullptr;
  TExpTreePtr copy = PrepareExpressionTree(condition, &query, &TDataQuery::ReadSourceValue, true,
                                           false, query.LocaleId);
  if (!copy) return nullptr;
  TRecordCondition test;
  const bool whole =
      test.Prepare(cursor, *copy, TEvalContext{},
                   [&](const TExpToken& column) { return ColumnTable(query, column) == &table; }) &&
      test.TreeTermCount() == 0;
  if (!whole) return nullptr;
  PointColumnsAt(copy.get(), &cursor);
  return copy;
}

// The WHERE split of one node; returns what stays in the WHERE tree (nil when all was taken).
class TWhereSplitter {
public:
  explicit TWhereSplitter(TDataQuery& query) : query_(query) {}

  TExpToken* Visit(TExpToken* node) {
    return SplitConjuncts(node, [this](TExpToken* conjunct) { return VisitConjunct(conjunct); });
  }

private:
  TExpToken* VisitConjunct(TExpToken* node) {
    if (IsOr(*node) || IsNot(*node)) {
      if (RefersToSeveral(query_, node) || HasTwoTableComparison(query_, node))
        return ToScan(node);
      return node;
    }
    if (IsComparison(*node) && ExprHasColumn(node->Left) && ExprHasColumn(node->Right))
      return VisitColumnComparison(node);
    if (IsComparison(*node) && !ExprHasColumn(node->Left) && ExprHasColumn(node->Right))
      SwapOperands(*node);
    return RefersToSeveral(query_, node) ? ToScan(node) : node;
  }

  TExpToken* ToScan(TExpToken* node) {
    query_.AddScanCondition(TExpTreePtr(node));
    return nullptr;
  }

  TExpToken* VisitColumnComparison(TExpToken* node) {
    if (RefersToSeveral(query_, node->Left) || RefersToSeveral(query_, node->Right))
      return ToScan(node);
    TSourceTable* a = SingleTable(query_, node->Left);
    TSourceTable* b = SingleTable(query_, node->Right);
    if (a == nullptr || b == nullptr || a == b) return node;
    if (a->JoinLevel > b->JoinLevel) {
      SwapOperands(*node);
      std::swap(a, b);
    }
    const bool dataChange = query_.StatementKind == TStatementKind::Update ||
                            query_.StatementKind == TStatementKind::Delete;
    if (!HasJoin(a, b, TJoinKind::Inner)) {
      if (HasOuterJoin(a, b) || HasOuterJoin(b, a)) return ToScan(node);
      if (HasJoin(b, a, TJoinKind::Inner)) {
        SwapOperands(*node);
        std::swap(a, b);
      } else if (IncomingJoin(query_, b, TJoinKind::Inner) != nullptr) {
        if (Reachable(a, b)) return ToScan(node);
        // Both tables are targets already: the comparison links two trees of INNER joins
        // (in the same tree it would close a cycle), so A's tree is turned to hang from A and
        // then joins B below, as when A is a root. The order of the terms then never decides
        // whether a table is left joined by a CARTESIAN link.
        if (IncomingJoin(query_, a, TJoinKind::Inner) != nullptr &&
            (dataChange || InnerRoot(a) == nullptr || InnerRoot(b) == nullptr ||
             InnerRoot(a) == InnerRoot(b) ||
             (node->Left->Kind != EXP_COLUMN && ExprHasConstant(node->Left)) || !RootAt(a)))
          return ToScan(node);
        // The target table of UPDATE and DELETE stays the driver: such a comparison is
        // checked per row instead of re-rooting the tree at another table.
        if (dataChange && a == query_.DriverTable()) return ToScan(node);
        SwapOperands(*node);
        std::swap(a, b);
        RaiseLevels(b, int16_t(a->JoinLevel + 1));
      }
    }
    const TExpToken& right = *node->Right;
    if (right.Kind != EXP_COLUMN && ExprHasConstant(&right)) return ToScan(node);
    a->AddJoin(TJoinKind::Inner, TExpTreePtr(node), b);
    query_.HasJoins = true;
    return nullptr;
  }

  // The table at the top of `table`'s tree of INNER joins; nil for a cycle.
  TSourceTable* InnerRoot(TSourceTable* table) const {
    for (int depth = 0; depth <= 1024; ++depth) {
      const TJoin* up = IncomingJoin(query_, table, TJoinKind::Inner);
      if (up == nullptr) return table;
      table = up->FromTable;
    }
    return nullptr;
  }

  // Turns the INNER joins on the way from the top of `table`'s tree down to `table` around, so
  // that `table` is joined by none and the tables above it follow it. False, with nothing
  // changed, when a table on the way is the target of an OUTER join (its rows would change).
  bool RootAt(TSourceTable* table) {
    std::vector<TJoin*> path;
    for (TSourceTable* walk = table; walk != nullptr && path.size() <= 1024;) {
      if (IncomingJoin(query_, walk, TJoinKind::LeftOuter) != nullptr ||
          IncomingJoin(query_, walk, TJoinKind::RightOuter) != nullptr)
        return false;
      TJoin* up = IncomingJoin(query_, walk, TJoinKind::Inner);
      if (up != nullptr) path.push_back(up);
      walk = up != nullptr ? up->FromTable : nullptr;
    }
    for (TJoin* join : path) {
      TSourceTable* from = join->FromTable;
      TSourceTable* to = join->ToTable;
      auto found = std::find_if(from->Joins.begin(), from->Joins.end(),
                                [&](const auto& j) { return j.get() == join; });
      std::unique_ptr<TJoin> turned = std::move(*found);
      from->Joins.erase(found);
      MirrorComparisons(turned->Condition.get());
      turned->FromTable = to;
      turned->ToTable = from;
      // A CARTESIAN link of the FROM order between the two goes when the tree is checked.
      to->Joins.push_back(std::move(turned));
    }
    return true;
  }

  TDataQuery& query_;
};

int64_t SubQueryFilterRoutine(void* statement, TExpToken& inNode) {
  return static_cast<TDataQuery*>(statement)->ApplySubQueryFilter(inNode);
}

}  // namespace

void RegisterSqlSubQueryFilter() { RegisterSubQueryFilter(&SubQueryFilterRoutine); }

void TQueryPlan::AddScanCondition(TExpTreePtr condition) {
  AndInto(ScanCondition, std::move(condition));
  HasScanCondition = true;
}

void TQueryRunState::AddPostJoinCondition(TExpTreePtr condition) {
  AndInto(PostJoinCondition, std::move(condition));
  HasPostJoinCondition = true;
}

void TDataQuery::ExtractJoinConditions() {
  TWhereSplitter splitter(*this);
  WhereExpression.reset(splitter.Visit(WhereExpression.release()));
}

TSourceTable* TDataQuery::ConditionTable(const TExpToken* condition, bool& several) const {
  std::set<TSourceTable*> tables;
  several = false;
  CollectTables(*this, condition, tables, several);
  if (several || tables.size() > 1) {
    several = true;
    return nullptr;
  }
  return tables.empty() ? nullptr : *tables.begin();
}

bool TDataQuery::IsOuterJoinTarget(const TSourceTable& table) const {
  const TSourceTable* walk = &table;
  for (int depth = 0; walk != nullptr && depth < 1024; ++depth) {
    if (IncomingJoin(*this, walk, TJoinKind::LeftOuter) != nullptr ||
        IncomingJoin(*this, walk, TJoinKind::RightOuter) != nullptr)
      return true;
    const TJoin* up = IncomingJoin(*this, walk, TJoinKind::Inner);
    walk = up != nullptr ? up->FromTable : nullptr;
  }
  return false;
}

void TDataQuery::WriteWhereHeader() {
  if (!PlanWanted()) return;
  for (const char* line : {"WHERE Clause Execution", "----------------------", ""})
    WritePlanLine(line);
  if (ExprHasTextSearch(WhereExpression.get())) {
    WritePlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show "
                  "zero (0) for any I/O costs");
    WritePlanLine("");
  }
  if (ExprHasNot(WhereExpression.get())) {
    WritePlanLine("NOTE: Using a NOT operator will force an optimized condition to be "
                  "partially-optimized due to the need for an additional record scan to remove "
                  "deleted records");
    WritePlanLine("");
  }
}

void TDataQuery::ApplyWhere(int pass) {
  if (!WhereExpression) return;
  if (pass == 1) WhereTermLevels.clear();
  // Walks the remaining conjunction; each part of one table (or none) becomes that table's.
  auto walk = [&](auto& self, TExpToken& node) -> void {
    bool several = false;
    TSourceTable* table = ConditionTable(&node, several);
    if (!several) {
      ApplyTableCondition(pass, node, table != nullptr ? *table : *DriverTable());
      return;
    }
    if (node.Kind == EXP_BINARY && node.Operator == OP_AND) {
      self(self, *node.Left);
      self(self, *node.Right);
      return;
    }
    Statement->RaiseExecutionError("Internal error: table filter error");
  };
  walk(walk, *WhereExpression);
}

void TDataQuery::ApplyTableCondition(int pass, TExpToken& condition, TSourceTable& table) {
  TDataCursor& cursor = *table.Cursor;
  auto prepare = [&] {
    return PrepareExpressionTree(condition, this, &ReadSourceValue, true, false, LocaleId);
  };
  auto where = [&] {
    return table.TableName + " table (" + table.CorrelationName + ")";
  };
  auto perRow = [&](const std::string& reason) {
    AddPostJoinCondition(prepare());
    if (!PlanWanted()) return;
    for (const std::string& line :
         {std::string("The expression:"), std::string(), ExpressionToText(&condition),
          std::string(), reason, std::string()})
      WritePlanLine(line);
  };
  auto readRow = [&] {
    AndInto(table.ReadCondition, prepare());
    if (!PlanWanted()) return;
    for (const std::string& line :
         {std::string("The expression:"), std::string(), ExpressionToText(&condition),
          std::string(),
          "is UN-OPTIMIZED and will be applied to each record of the " + where() +
              " as the record is read for the joins",
          std::string()})
      WritePlanLine(line);
  };
  auto outerReason = [&] {
    return "will be applied to each candidate row in the result set as the result set is "
           "generated due to the " +
           where() + " being the target of an OUTER join";
  };
  auto unoptimizedReason = [&] {
    return "is UN-OPTIMIZED and will be applied to each candidate row in the " + where() +
           " as the result set is generated";
  };
  // Adds the filter on `copy` (prepared here when nil); `keepIf` may refuse it once its cost is
  // known (then it is dropped). An evaluate-last filter tests only the records the table's
  // filters before it passed.
  auto addFilter = [&](TExpTreePtr copy, auto&& keepIf, bool evaluateLast = false) {
    if (!copy) {
      copy = prepare();
      if (!copy) return true;
      PointColumnsAt(copy.get(), &cursor);
    }
    TExpToken* root = copy.get();
    // The filter's cost is read by the plan and, with joins, by the rule that keeps an
    // unoptimised filter; a lone term of a one-table statement needs no estimate.
    const bool estimate = PlanWanted() || HasJoins || WeighsTerms(root);
    TFilter* filter =
        cursor.AddFilter(std::string(), {.EstimateCosts = estimate, .EvaluateLast = evaluateLast},
                         nullptr, root, std::move(copy));
    const uint64_t cost = uint64_t(std::max<int64_t>(filter->ExpressionTree->EstimatedCost, 0));
    if (!keepIf(cost)) {
      cursor.DropFilter(filter);
      return false;
    }
    FilterCost += cost;
    FilterCostSet = true;
    if (PlanWanted()) {
      const std::string line =
          std::string(filter->Reordered ? "has been rewritten and is " : "is ") +
          LevelWord(filter->OptimizationLevel) + ", covers " +
          std::to_string(filter->ExpressionTree->EstimatedRows) + " rows or index keys, costs " +
          std::to_string(cost) + " bytes, and will be applied to the " + where() +
          " before any joins";
      for (const std::string& text : {std::string("The expression:"), std::string(),
                                      ExpressionToText(&condition), std::string(), line,
                                      std::string()})
        WritePlanLine(text);
    }
    cursor.ActivateFilter(filter);
    return true;
  };
  auto always = [](uint64_t) { return true; };

  if (ResultLive || FastAggregate) {
    const bool takesAll = ResultLive ? pass == 2 : pass == 1;
    if (takesAll) addFilter(nullptr, always);
    return;
  }
  // The term is prepared and classified once per execution: pass 1 keeps its level for pass 2
  // and hands the prepared copy on to the filter it adds.
  TExpTreePtr probe;
  uint8_t level = FILTER_NOT_OPTIMIZED;
  const auto known = pass == 2 ? WhereTermLevels.find(&condition) : WhereTermLevels.end();
  if (known != WhereTermLevels.end()) {
    level = known->second;
  } else {
    probe = prepare();
    if (!probe) return;
    PointColumnsAt(probe.get(), &cursor);
    level = cursor.OptimizeExpression(probe.get(), false);
    if (pass == 1) WhereTermLevels[&condition] = level;
  }
  const bool outer = HasJoins && IsOuterJoinTarget(table);
  if (pass == 1) {
    if (level == FILTER_NOT_OPTIMIZED) return;
    if (outer) perRow(outerReason());
    else addFilter(std::move(probe), always);
    return;
  }
  if (level != FILTER_NOT_OPTIMIZED) return;
  if (outer) {
    perRow(outerReason());
  } else if (TExpTreePtr scan = RecordTestedTerm(*this, condition, table)) {
    addFilter(std::move(scan), always);
  } else if (HasJoins) {
    // The cost rule weighs a table that a join condition reaches: the join may read few of its
    // records, and filtering it reads them all once. The driver and a CARTESIAN target have
    // all the records their other filters pass read for each row joined above them, so the
    // term filters them before the joins, testing only those records (evaluated last: no join
    // filter on such a table rebuilds it), and keeps the candidates it refuses out of every
    // join below.
    const bool readWhole = IncomingJoin(*this, &table, TJoinKind::Inner) == nullptr;
    const bool kept = addFilter(
        std::move(probe),
        [&](uint64_t cost) { return readWhole || !FilterCostSet || cost <= FilterCost; },
        readWhole);
    // Refused, it is still checked on each of the table's records as the join reads them,
    // so that a refused record never reaches the tables below (the rows are the same).
    if (!kept) readRow();
  } else {
    perRow(unoptimizedReason());
  }
}

int64_t TDataQuery::ApplySubQueryFilter(TExpToken& inNode) {
  TDataCursor& cursor = *ResultCursor;
  TDataQuery* outer = ParentQuery != nullptr ? ParentQuery : this;
  if (auto* filter = static_cast<TFilter*>(SubQueryFilter)) {
    cursor.RefreshFilter(filter, &ReadSourceValue, nullptr, outer);
    return cursor.GetRecordCount();
  }
  TExpToken& tested = *inNode.GetArgument(0);
  const TResultField& first = *ResultFields.front();
  const int16_t fieldNo = ResultIsSourceCursor ? first.SourceFieldNumber : int16_t(1);
  const TFieldDefinition& definition = *cursor.FindTableFieldDefByNumber(fieldNo);

  TExpTreePtr tree(new TExpToken);
  tree->Kind = EXP_BINARY;
  tree->Operator = OP_EQUAL;
  tree->Text = "=";
  tree->DataType = FLD_BOOLEAN;
  tree->ValueSize = 2;
  auto* column = new TExpToken;
  tree->Left = column;
  column->Kind = EXP_COLUMN;
  column->Text = definition.Name.Get();
  column->ColumnName = definition.Name.Get();
  column->FieldNo = fieldNo;
  column->DataType = definition.DataType;
  column->SubType = definition.SubType;
  column->ValueSize = definition.DataType == FLD_STRING ? int32_t(definition.PhysicalSize)
                                                        : int32_t(definition.PhysicalSize);
  column->Scale = definition.Scale;
  column->Source = &cursor;
  column->Parent = tree.get();
  TExpTreePtr value = FoldToComparand(*column, tested, nullptr, LocaleId, &ReadSourceValue, outer);
  value->FoldedFrom = &tested;
  value->Parent = tree.get();
  tree->Right = value.release();

  TExpToken* root = tree.get();
  TFilter* filter =
      cursor.AddFilter(std::string(), {.EstimateCosts = true}, nullptr, root, std::move(tree));
  SubQueryFilter = filter;
  if (PlanWanted()) {
    const std::string line =
        std::string(filter->Reordered ? "has been rewritten and is " : "is ") +
        LevelWord(filter->OptimizationLevel) + " and is estimated to cost " +
        std::to_string(filter->ExpressionTree->EstimatedCost) + " bytes per candidate row";
    for (const std::string& text :
         {std::string("Sub-Query Execution"), std::string("-------------------"), std::string(),
          std::string("The expression:"), std::string(), ExpressionToText(&inNode),
          std::string(), line, std::string()})
      WritePlanLine(text);
  }
  cursor.ActivateFilter(filter);
  return cursor.GetRecordCount();
}

}  // namespace tb
