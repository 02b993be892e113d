// Grouped and de-duplicated SELECT results: aggregate contributions of source rows, the single
// group of an aggregate-only select list (with its fast paths), GROUP BY groups found again
// through the result table's "GroupBy" index and updated in place, running sums, AVG and
// STDDEV finishing, expressions over aggregates, HAVING, and DISTINCT by the rows' values.
//
// Group rows live only in the result table; a generation keeps the work row and the stored
// row (RowBuffer, SpareBuffer) and nothing else between source rows.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/keydesc.h"
#include "engine/expr/expeval.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/exptree.h"
#include "engine/expr/expverify.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlaggregate.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "engine/sql/sqlrowset.h"
#include "engine/storage/base/unaligned.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsAggregateCall(const TExpToken& node) {
  return node.Kind == EXP_FUNCTION && node.Operator >= FN_SUM && node.Operator <= FN_STDDEV;
}

// One field of a result record, by its definition: null flag and value bytes.
struct TRowField {
  const TFieldDefinition* Def = nullptr;
  bool IsNull(const uint8_t* row) const { return row[size_t(Def->Offset)] == 0; }
  uint8_t* Value(uint8_t* row) const { return row + size_t(Def->Offset) + 1; }
  const uint8_t* Value(const uint8_t* row) const { return row + size_t(Def->Offset) + 1; }
  void SetPresent(uint8_t* row) const { row[size_t(Def->Offset)] = 1; }
  explicit operator bool() const { return Def != nullptr; }
};

// The fields an aggregate column works on in the result table.
struct TAggregateSlots {
  TResultField* Field = nullptr;
  TRowField Value, Count, Sum;
};

TRowField ResultFieldSlot(TDataCursor& result, int16_t fieldNo) {
  if (fieldNo <= 0) return {};
  return TRowField{result.FindTableFieldDefByNumber(fieldNo)};
}

std::vector<TAggregateSlots> AggregateSlots(TDataQuery& query) {
  std::vector<TAggregateSlots> slots;
  TDataCursor& result = *query.ResultCursor;
  for (const auto& item : query.ResultFields) {
    if (item->AggregateKind == TAggregateKind::None) continue;
    slots.push_back({item.get(), ResultFieldSlot(result, item->ResultFieldNumber),
                     ResultFieldSlot(result, item->CountFieldNumber),
                     ResultFieldSlot(result, item->SumFieldNumber)});
  }
  return slots;
}

void MergeRow(TDataQuery& query, const std::vector<TAggregateSlots>& slots, const uint8_t* row,
              uint8_t* stored) {
  for (const TAggregateSlots& s : slots) {
    if (s.Value.IsNull(row)) continue;
    const TResultField& field = *s.Field;
    const TFieldDefinition& def = *s.Value.Def;
    CombineAggregate(field.AggregateKind, def.DataType, def.SubType, s.Value.IsNull(stored),
                     s.Value.Value(stored), s.Value.Value(row), def.PhysicalSize, def.Scale,
                     query.LocaleId);
    s.Value.SetPresent(stored);
    if (s.Count) {
      // A source row counts once; a group written from the cache brings its own count.
      const int32_t count = s.Count.IsNull(row) ? 1 : LoadUnaligned<int32_t>(s.Count.Value(row));
      CombineAggregate(TAggregateKind::Count, FLD_INTEGER, 0, s.Count.IsNull(stored),
                       s.Count.Value(stored), &count, 4, 0, 0);
      s.Count.SetPresent(stored);
    }
    if (s.Sum && !s.Sum.IsNull(row)) {
      CombineAggregate(TAggregateKind::Sum, FLD_FLOAT, 0, s.Sum.IsNull(stored),
                       s.Sum.Value(stored), s.Sum.Value(row), 8, 0, 0);
      s.Sum.SetPresent(stored);
    }
  }
}

void FinishRow(const std::vector<TAggregateSlots>& slots, uint8_t* row) {
  for (const TAggregateSlots& s : slots) {
    const TResultField& field = *s.Field;
    const int32_t count =
        s.Count && !s.Count.IsNull(row) ? LoadUnaligned<int32_t>(s.Count.Value(row)) : 0;
    if (field.AggregateKind == TAggregateKind::Avg && !s.Value.IsNull(row)) {
      FinishAverage(s.Value.Def->DataType, s.Value.Value(row), count, s.Value.Def->Scale);
    } else if (field.AggregateKind == TAggregateKind::StdDev && s.Sum && !s.Sum.IsNull(row)) {
      const double q = s.Value.IsNull(row) ? 0.0 : LoadUnaligned<double>(s.Value.Value(row));
      const double sum = LoadUnaligned<double>(s.Sum.Value(row));
      StoreUnaligned<double>(s.Value.Value(row), FinishStdDev(q, sum, count));
      s.Value.SetPresent(row);
    }
  }
}

// Column references of HAVING and of the expressions over aggregates, bound to result columns.
class TResultColumnResolver final : public TColumnResolver {
public:
  explicit TResultColumnResolver(TDataQuery& query) : query_(query) {}

  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    if (column.Source == &query_ && column.FieldNo > 0) {
      for (const auto& field : query_.ResultFields)
        if (field->ResultFieldNumber == column.FieldNo) return Fill(*field, result);
    }
    const std::string name = Trim(column.ColumnName);
    for (const auto& field : query_.ResultFields) {
      const bool plainName = !field->Computed && field->AggregateKind == TAggregateKind::None &&
                             CompareTextShort(field->ColumnName, name) == 0;
      if (!column.TableName.empty()) {
        const bool tableMatches =
            field->SourceTable != nullptr &&
            CompareTextShort(field->SourceTable->CorrelationName, column.TableName) == 0;
        if (tableMatches && plainName) return Fill(*field, result);
        continue;
      }
      if (plainName || CompareTextShort(field->ResultName, name) == 0) return Fill(*field, result);
    }
    return false;
  }

private:
  bool Fill(const TResultField& field, TResolvedColumn& result) const {
    result.FieldNo = field.ResultFieldNumber;
    result.DataType = field.ResultDataType;
    result.SubType = field.ResultSubType;
    result.ValueSize = field.ResultSize;
    result.Scale = field.ResultScale;
    result.Source = &query_;
    return true;
  }
  TDataQuery& query_;
};

class TVerifierResolverScope {
public:
  TVerifierResolverScope(TExpressionVerifier& verifier, TColumnResolver* resolver)
      : verifier_(verifier), previous_(verifier.ColumnResolver()) {
    verifier_.SetColumnResolver(resolver);
  }
  ~TVerifierResolverScope() { verifier_.SetColumnResolver(previous_); }
  TVerifierResolverScope(const TVerifierResolverScope&) = delete;
  TVerifierResolverScope& operator=(const TVerifierResolverScope&) = delete;

private:
  TExpressionVerifier& verifier_;
  TColumnResolver* previous_;
};

// A column node standing for result column `field` (its result name, number and type).
TExpToken* ResultColumnNode(TDataQuery& query, const TResultField& field, const TExpToken& at) {
  auto* node = new TExpToken;
  node->Kind = EXP_COLUMN;
  node->Text = field.ResultName;
  node->ColumnName = field.ResultName;
  node->FieldNo = field.ResultFieldNumber;
  node->Source = &query;
  node->Owner = &query;
  node->DataType = field.ResultDataType;
  node->SubType = field.ResultSubType;
  node->ValueSize = field.ResultSize;
  node->Scale = field.ResultScale;
  node->Line = at.Line;
  node->Column = at.Column;
  return node;
}

// Replaces every aggregate call under `slot` (the slot itself included) by what `replace`
// answers for it; other calls' arguments are visited too.
template <class F>
void ReplaceCalls(TExpToken*& slot, TExpToken* parent, F&& replace) {
  if (slot == nullptr) return;
  if (IsAggregateCall(*slot)) {
    TExpToken* node = replace(*slot);
    node->Parent = parent;
    TExpToken* old = slot;
    slot = node;
    FreeExpressionTree(old);
    return;
  }
  ReplaceCalls(slot->Left, slot, replace);
  ReplaceCalls(slot->Right, slot, replace);
  for (TExpToken*& argument : slot->Arguments) ReplaceCalls(argument, slot, replace);
}

template <class F>
void ReplaceCallsInTree(TExpTreePtr& tree, F&& replace) {
  TExpToken* root = tree.release();
  try {
    ReplaceCalls(root, nullptr, replace);
  } catch (...) {
    tree.reset(root);
    throw;
  }
  tree.reset(root);
}

// Groups being built, held in memory by their "GroupBy" key and written to the result table
// when the cache is full and at the end, merged into a row of the same key already there. Up
// to MaxGroupCacheBytes of group rows are kept: the result table stays the one place of the groups
// (a full cache goes to it and starts again), the cache saves the key search and the rewrite of
// the stored row for every source row of a group already seen. Results with BLOB columns go to
// the table directly (their BLOB handles live only while their row is written).
class TGroupCache {
public:
  TGroupCache(TDataQuery& query, const std::vector<TAggregateSlots>& slots, size_t rowSize)
      : query_(query), slots_(slots), rowSize_(rowSize) {
    TDataCursor& result = *query.ResultCursor;
    const TKeyDescription& key = result.KeyDesc();
    keyLength_ = size_t(key.GetKeySize()) - (key.Unique() ? 0 : 4);
    key_.assign(size_t(key.GetKeySize()), 0);
    enabled_ = std::none_of(query.ResultFields.begin(), query.ResultFields.end(),
                            [](const auto& f) { return f->ResultDataType == FLD_BLOB; });
  }

  // Takes the work row into its group; false when the caller must write it to the table.
  bool Add(const uint8_t* row) {
    if (!enabled_) return false;
    TDataCursor& result = *query_.ResultCursor;
    result.BuildKey(row, key_.data());
    std::string key(reinterpret_cast<const char*>(key_.data()), keyLength_);
    auto found = groups_.find(key);
    if (found != groups_.end()) {
      MergeRow(query_, slots_, row, found->second.data());
      return true;
    }
    if ((groups_.size() + 1) * (rowSize_ + keyLength_ + 64) > MaxGroupCacheBytes) {
      std::vector<uint8_t> spare(rowSize_, 0);
      Flush(spare.data());
    }
    groups_.emplace(std::move(key), std::vector<uint8_t>(row, row + rowSize_));
    return true;
  }

  // Writes every cached group to the result table; `spare` is a record buffer. The groups go
  // in the order of their key, which is the result's order unless ORDER BY gives another: a
  // result that fitted here is then stored in the order it is read.
  void Flush(uint8_t* spare) {
    TDataCursor& result = *query_.ResultCursor;
    for (auto* entry : InKeyOrder()) {
      std::vector<uint8_t>& group = entry->second;
      if (flushed_ && result.FindRecordKey(group.data(), spare)) {
        MergeRow(query_, slots_, group.data(), spare);
        result.ModifyRecord(spare);
        continue;
      }
      result.AppendRecord(group.data(),
                          {.KeepAutoIncValues = true, .ComputeHash = query_.HashesResultRows()});
    }
    if (!groups_.empty()) KeepResultViewCurrent(result);
    flushed_ = flushed_ || !groups_.empty();
    groups_.clear();
  }

  // Appends every group, in key order, to `rows` instead of the table; false, taking nothing,
  // where groups were written to the table before or the cache is not used.
  bool TakeAll(std::vector<uint8_t>& rows) {
    if (flushed_ || !enabled_) return false;
    rows.reserve(groups_.size() * rowSize_);
    for (auto* entry : InKeyOrder())
      rows.insert(rows.end(), entry->second.begin(), entry->second.end());
    groups_.clear();
    return true;
  }

private:
  using TGroups = std::unordered_map<std::string, std::vector<uint8_t>>;

  std::vector<TGroups::value_type*> InKeyOrder() {
    TDataCursor& result = *query_.ResultCursor;
    std::vector<TGroups::value_type*> ordered;
    ordered.reserve(groups_.size());
    for (auto& entry : groups_) ordered.push_back(&entry);
    const int32_t compared = int32_t(keyLength_);
    std::sort(ordered.begin(), ordered.end(), [&](const auto* a, const auto* b) {
      return result.CompareKeys(reinterpret_cast<const uint8_t*>(a->first.data()),
                                reinterpret_cast<const uint8_t*>(b->first.data()),
                                compared) < 0;
    });
    return ordered;
  }

  TDataQuery& query_;
  const std::vector<TAggregateSlots>& slots_;
  size_t rowSize_;
  size_t keyLength_ = 0;
  std::vector<uint8_t> key_;
  bool enabled_ = true;
  bool flushed_ = false;
  TGroups groups_;
};

bool ReadBooleanValue(const TExpToken& node) {
  if (node.IsNull != 0 || node.ValueData() == nullptr) return false;
  return LoadUnaligned<uint16_t>(node.ValueData()) != 0;
}

}  // namespace

// --- Contributions -------------------------------------------------------------------------------

void TQueryRunState::WriteAggregateContribution(TResultField& field, TExpToken& value,
                                                uint8_t* row) {
  TDataCursor& result = *ResultCursor;
  const uint16_t size = uint16_t(std::max<int32_t>(value.ValueSize, 0));
  // Called for every source row: numbers fit the buffer on the stack, only long text goes to
  // the heap.
  const size_t needed = std::max<size_t>(size, 16) + 8;
  uint8_t local[256];
  std::vector<uint8_t> heap;
  uint8_t* contribution = local;
  if (needed > sizeof local) {
    heap.assign(needed, 0);
    contribution = heap.data();
  } else {
    std::memset(local, 0, needed);
  }
  double sum = 0;
  const uint8_t* source = value.ValueData();
  const uint8_t none[16] = {};
  if (field.CountsAllRows || source == nullptr) source = none;
  PrepareAggregateValue(field.AggregateKind, value.DataType, size, source, contribution, &sum);
  result.SetField(field.ResultFieldNumber, row, false, false, contribution);
  const int32_t one = 1;
  if (field.CountFieldNumber > 0) result.SetField(field.CountFieldNumber, row, false, false, &one);
  if (field.SumFieldNumber > 0) result.SetField(field.SumFieldNumber, row, false, false, &sum);
}

// --- Group rows ------------------------------------------------------------------------------------

void TDataQuery::MergeGroupRow(const uint8_t* row, uint8_t* stored) {
  MergeRow(*this, AggregateSlots(*this), row, stored);
}

void TDataQuery::FinishGroupStatistics(uint8_t* row) { FinishRow(AggregateSlots(*this), row); }

void TDataQuery::AddRunningSums(uint8_t* row, std::vector<uint8_t>& totals, bool first) {
  // The totals buffer is a record image of the result: the first row's RUNSUM values start it;
  // a later non-NULL value is added and, where a total existed before, the row shows it.
  if (first) {
    totals.assign(row, row + ResultCursor->GetRecordSize());
    return;
  }
  for (const TAggregateSlots& s : AggregateSlots(*this)) {
    if (s.Field->AggregateKind != TAggregateKind::RunSum) continue;
    const TFieldDefinition& def = *s.Value.Def;
    const bool existed = !s.Value.IsNull(totals.data());
    if (!s.Value.IsNull(row)) {
      CombineAggregate(TAggregateKind::Sum, def.DataType, def.SubType, !existed,
                       s.Value.Value(totals.data()), s.Value.Value(row), def.PhysicalSize,
                       def.Scale, LocaleId);
      s.Value.SetPresent(totals.data());
    }
    if (existed) {
      std::memcpy(s.Value.Value(row), s.Value.Value(totals.data()), def.PhysicalSize);
      s.Value.SetPresent(row);
    }
  }
}

void TDataQuery::ReadResultValue(void* providerObject, void* context, TExpToken& column) {
  auto* query = static_cast<TDataQuery*>(providerObject);
  const auto* row = static_cast<const uint8_t*>(context);
  void* source = column.Source;
  query->ResultCursor->SupplyColumnValue(row, column);
  column.Source = source;
}

void TDataQuery::ReplaceAggregateCalls() {
  if (AggregateCallsReplaced) return;
  AggregateCallsReplaced = true;
  for (const auto& item : ResultFields) {
    if (!item->HasAggregateInside) continue;
    ReplaceCallsInTree(item->Expression, [&](const TExpToken& call) -> TExpToken* {
      for (const auto& hidden : ResultFields)
        if (hidden->HiddenAggregate && SameExpressionTree(hidden->Expression.get(), &call))
          return ResultColumnNode(*this, *hidden, call);
      Statement->RaiseExecutionError("Internal error: aggregate " + call.Text +
                                     " has no result column");
    });
  }
}

void TDataQuery::EvaluateAggregateExpressions(uint8_t* row) {
  for (const auto& item : ResultFields) {
    if (!item->HasAggregateInside) continue;
    TExpToken& expression = *item->Expression;
    EvaluateExpression(expression, row, this, LocaleId, &ReadResultValue);
    WriteResultValue(*item, expression, row);
  }
}

void TDataQuery::ResolveHaving() {
  if (!HavingExpression) return;
  TExpressionVerifier& verifier = *Statement->Verifier;
  HavingText = ExpressionToText(HavingExpression.get());
  ReplaceCallsInTree(HavingExpression, [&](const TExpToken& call) -> TExpToken* {
    for (const auto& field : ResultFields)
      if (field->AggregateKind != TAggregateKind::None &&
          SameExpressionTree(field->Expression.get(), &call))
        return ResultColumnNode(*this, *field, call);
    verifier.RaiseNodeError(call, "Expression in HAVING clause not found in source columns");
  });
  TResultColumnResolver resolver(*this);
  TVerifierResolverScope scope(verifier, &resolver);
  verifier.Verify(*HavingExpression, true, true);
}

bool TDataQuery::HavingAccepts(uint8_t* row) {
  if (!HavingExpression) return true;
  EvaluateExpression(*HavingExpression, row, this, LocaleId, &ReadResultValue);
  return ReadBooleanValue(*HavingExpression);
}

// --- Generation --------------------------------------------------------------------------------

namespace {

// What both group generators start with: aggregate calls bound to their columns, the work row
// (RowBuffer) and the stored row (SpareBuffer) sized to the result, and the aggregate slots.
struct TGroupWork {
  explicit TGroupWork(TDataQuery& query) : Result(*query.ResultCursor) {
    query.ReplaceAggregateCalls();
    Size = size_t(Result.GetRecordSize());
    query.RowBuffer.assign(Size, 0);
    query.SpareBuffer.assign(Size, 0);
    Row = query.RowBuffer.data();
    Stored = query.SpareBuffer.data();
    Slots = AggregateSlots(query);
  }
  TDataCursor& Result;
  size_t Size = 0;
  uint8_t* Row = nullptr;
  uint8_t* Stored = nullptr;
  std::vector<TAggregateSlots> Slots;
};

// Builds each joined row that passes the WHERE conditions into `row` (result columns filled,
// computed columns evaluated) and hands it to take(), until the rows run out, the row limit is
// reached or the progress callback cancels (progress.Cancelled).
template <class Take>
void ForEachGroupInputRow(TDataQuery& query, TDataCursor& result,
                          TDataQuery::TRowProgress& progress, uint8_t* row, Take&& take) {
  int32_t rows = 0;
  for (bool more = query.FirstJoinedRow(); more; more = query.NextJoinedRow()) {
    if (!query.ReportRowProgress(progress)) break;
    if (!query.RowQualifies()) continue;
    if (query.RowLimitReached(rows)) break;
    result.InitRecord(row);
    query.FillResultRow(row);
    if (query.HasComputedColumns) query.EvaluateResultExpressions(row);
    ++rows;
    take();
  }
}

}  // namespace

bool TDataQuery::GenerateSingleGroup() {
  TGroupWork work(*this);
  TDataCursor& result = work.Result;
  const size_t size = work.Size;
  uint8_t* row = work.Row;
  uint8_t* stored = work.Stored;
  result.ClearRecord(stored);
  const std::vector<TAggregateSlots>& slots = work.Slots;
  TRowProgress progress;
  TSourceTable& driver = *DriverTable();

  if (FastAggregate) {
    TResultField& field = *ResultFields.front();
    if (field.CountsAllRows) {
      const int32_t count = driver.Cursor->GetRecordCount();
      result.SetField(field.ResultFieldNumber, stored, false, false, &count);
    } else {
      TDataCursor& cursor = *driver.Cursor;
      cursor.SwitchIndex(FastAggregateIndex);
      auto physical = ScopeExit([&] { cursor.SwitchIndex(PHYSICAL_ORDER_SLOT); });
      const TIndexDefinition& index = cursor.GetIndexDef(FastAggregateIndex);
      // The key order of the leading field is its own flag; the definition's Descending option
      // only records that some field was declared descending and orders nothing.
      const bool descending = index.DescendingFields[0] != 0;
      const bool forward = (field.AggregateKind == TAggregateKind::Min) != descending;
      if (forward) cursor.SetToBegin();
      else cursor.SetToEnd();
      uint8_t* record = driver.RecordBuffer.data();
      const TFieldDefinition& source = *cursor.FindTableFieldDefByNumber(field.SourceFieldNumber);
      while ((forward ? cursor.GetNextRecord(record) : cursor.GetPriorRecord(record)) == 0) {
        if (record[size_t(source.Offset)] == 0) continue;
        FillResultRow(stored);
        break;
      }
    }
  } else {
    bool first = true;
    ForEachGroupInputRow(*this, result, progress, row, [&] {
      if (first) std::memcpy(stored, row, size);
      else MergeRow(*this, slots, row, stored);
      first = false;
    });
    if (first)
      for (const TAggregateSlots& s : slots)
        if (s.Field->AggregateKind == TAggregateKind::Count) {
          StoreUnaligned<int32_t>(s.Value.Value(stored), 0);
          s.Value.SetPresent(stored);
        }
  }
  if (progress.Cancelled) return false;
  FinishRow(slots, stored);
  EvaluateAggregateExpressions(stored);
  result.AppendRecord(stored, {.KeepAutoIncValues = true, .ComputeHash = HashesResultRows()});
  FinishRowProgress(progress);
  return true;
}

bool TDataQuery::GenerateGroupedRows() {
  TGroupWork work(*this);
  TDataCursor& result = work.Result;
  uint8_t* row = work.Row;
  uint8_t* stored = work.Stored;
  const std::vector<TAggregateSlots>& slots = work.Slots;
  TGroupCache cache(*this, slots, work.Size);
  TRowProgress progress;
  ForEachGroupInputRow(*this, result, progress, row, [&] {
    if (cache.Add(row)) return;
    if (result.FindRecordKey(row, stored)) {
      MergeRow(*this, slots, row, stored);
      result.ModifyRecord(stored);
    } else {
      result.AppendRecord(row, {.KeepAutoIncValues = true, .ComputeHash = HashesResultRows()});
      KeepResultViewCurrent(result);
    }
  });
  if (progress.Cancelled) return false;
  const bool finishing = HasAvg || HasStdDev || HasAggregateExpressions;
  // A set operation's query hands its groups to the merge in memory when they need no pass
  // over the result table.
  HeldRows.clear();
  RowsHeld = HoldsOperandRows() && !HasRunSum && !finishing && !HavingExpression &&
             TopCount < 0 && cache.TakeAll(HeldRows);
  if (RowsHeld) {
    FinishRowProgress(progress);
    return true;
  }
  cache.Flush(stored);

  if (HasRunSum) {
    result.SwitchIndex(0);
    std::vector<uint8_t> totals;
    bool first = true;
    result.SetToBegin();
    while (result.GetNextRecord(stored) == 0) {
      AddRunningSums(stored, totals, first);
      if (!first) result.ModifyRecord(stored);
      first = false;
    }
  }
  if (finishing) {
    result.SetIndexName("GroupBy");
    result.SetToBegin();
    while (result.GetNextRecord(stored) == 0) {
      FinishRow(slots, stored);
      EvaluateAggregateExpressions(stored);
      result.ModifyRecord(stored);
    }
  }
  if (HavingExpression)
    DeleteResultRows(result, stored, [&](uint8_t* candidate) { return !HavingAccepts(candidate); });
  result.SwitchIndex(0);
  if (TopCount >= 0 && SetQueries.empty()) {
    while (result.GetRecordCount() > TopCount) {
      result.SetToEnd();
      if (result.GetPriorRecord(stored) != 0) break;
      result.DeleteRecord(stored, true);
      KeepResultViewCurrent(result);
    }
  }
  FinishRowProgress(progress);
  return true;
}

bool TDataQuery::GenerateDistinctRows() {
  TDataCursor& result = *ResultCursor;
  const bool cutsTop = StartRowGeneration();
  uint8_t* row = RowBuffer.data();
  uint8_t* found = SpareBuffer.data();
  std::vector<uint8_t> spare(size_t(result.GetRecordSize()), 0);
  // Rows that come in the result's order (none asked, or an index of the driver gives it):
  // the first n distinct rows are TOP's.
  const int32_t firstRowsTop = TopCount >= 0 && SetQueries.empty() &&
                                       SetOperation == TSetOperation::None &&
                                       (!HasOrderBy || OrderByIndexed)
                                   ? TopCount
                                   : -1;
  int32_t distinctRows = 0;
  // A set operation's query hands its rows to the merge in memory while they fit.
  HeldRows.clear();
  RowsHeld = !cutsTop && HoldsOperandRows();
  // The rows kept, while they fit in memory (found by a hash of their values and compared in
  // full); then the "Distinct" index of the result on the stored row digests, kept current after
  // each row. Every row written stores its digest, so that the index can take over at any
  // point. While the rows are found in memory the result's indexes are built after them, and
  // an ordered result's rows are sorted before they are written (under TOP, only its first
  // rows). A TOP over an order whose result's indexes cannot wait uses the digest index from
  // the start (TopInsert drops rows again: a later copy of a dropped row is dropped too, as it
  // follows every row that went before the first).
  auto build = ScopeExit([&] { BuildDeferredResultIndexes(); });
  const bool deferred = DeferDistinctIndexes();
  const TAppendOptions append{.KeepAutoIncValues = true, .ComputeHash = true};
  TSortedResultRows sorted(result, deferred && HasOrderBy, append, cutsTop ? TopCount : -1);
  const TRowShape shape(result);
  TRowSet seen(shape);
  bool inMemory = !cutsTop || sorted.Gathering();
  const size_t rowSize = size_t(result.GetRecordSize());
  TRowProgress progress;
  int32_t rows = 0;
  for (bool more = FirstJoinedRow(); more; more = NextJoinedRow()) {
    if (distinctRows == firstRowsTop) break;
    if (!ReportRowProgress(progress)) break;
    if (!RowQualifies()) continue;
    MakeResultRow(row);
    if (RowLimitReached(rows)) break;
    ++rows;
    if (inMemory && (int64_t(seen.Size()) >= MaxDigestRows || seen.Bytes() > MaxHeldRowBytes)) {
      seen = TRowSet(shape);
      inMemory = false;
      SpillHeldRows();
      // The digest index answers from here on: the rows so far go in and the trees are built.
      sorted.Flush();
      BuildDeferredResultIndexes();
      KeepResultViewCurrent(result);
    }
    if (inMemory) {
      if (!seen.AddUnique(row)) continue;
    } else {
      TDigest digest;
      result.ComputeRecordHash(row, digest);
      TDataCursor::SetBufferRecordHash(row, digest);
      if (result.FindRecordKey(row, found)) continue;
    }
    if (cutsTop && !sorted.Gathering()) TopInsert(row, spare.data());
    else if (RowsHeld) HeldRows.insert(HeldRows.end(), row, row + rowSize);
    else if (!sorted.Add(row))
      result.AppendRecord(row, {.KeepAutoIncValues = true, .ComputeHash = inMemory ||
                                                                         HashesResultRows()});
    if (!inMemory) KeepResultViewCurrent(result);
    ++distinctRows;
  }
  sorted.Flush();
  BuildDeferredResultIndexes();
  if (inMemory) KeepResultViewCurrent(result);
  FinishRowProgress(progress);
  return !progress.Cancelled;
}

}  // namespace tb
