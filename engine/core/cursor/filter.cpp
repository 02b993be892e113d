// Filters (filter.h) and the cursor's list of them (datacursor.h, "Filter sets"): adding a
// filter from text, a tree or a callback, and dropping, activating, deactivating and refreshing
// filters, each followed by bringing the cursor's view up to date.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/filtererrors.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/expeval.h"
#include "engine/expr/expparser.h"
#include "engine/expr/expprepare.h"
#include "engine/expr/expresolver.h"
#include "engine/expr/exptree.h"
#include "engine/expr/expverify.h"
#include "engine/storage/base/engineutil.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Builds and keeps up to date the filters that decide which records a cursor's view holds. Filter
// text is parsed, verified, normalized and prepared into a tree, which a TFilter takes; a ready
// tree or a callback skips those steps. On a local cursor, adding, dropping and switching filters
// changes the list, and view updates run in a fixed order: sets first, then their combination, the
// sorted keys and the position. On a remote cursor the same calls are forwarded by handle, and the
// local list mirrors them.
constexpr const char* kFilterContext = "filter expression";

// Lets the verifier look up column names in the cursor's own table. It holds a reference, so it
// must not outlive the cursor.
class TFilterColumnResolver final : public TColumnResolver {
public:
  explicit TFilterColumnResolver(TDataCursor& cursor) : cursor_(cursor) {}
  bool ResolveColumn(const TExpToken& column, TResolvedColumn& result) override {
    return cursor_.ResolveFilterColumn(column.ColumnName, result);
  }

private:
  TDataCursor& cursor_;
};

// Relies on the comparison operators being contiguous in the enum from OP_EQUAL to OP_LESS_EQUAL;
// an operator added between them would count as a comparison here.
bool IsComparison(const TExpToken& node) {
  return node.Kind == EXP_BINARY && node.Operator >= OP_EQUAL && node.Operator <= OP_LESS_EQUAL;
}

}  // namespace

// --- TFilter ---------------------------------------------------------------------------------------

TFilter::TFilter(TDataCursor& cursor, TDataCursor::TFilterCallback callback, TExpToken* tree,
                 TExpTreePtr&& ownedTree, bool estimateCosts, bool evaluateLast)
    : Cursor(cursor),
      ExpressionTree(tree),
      Callback(std::move(callback)),
      IsCallback(tree == nullptr),
      EvaluateLast(evaluateLast),
      EstimateCosts(estimateCosts) {
  // Callback filters have no tree to cost, and on a remote cursor no local optimization is done,
  // so both keep the default OptimizationLevel.
  if (!IsCallback && !cursor.IsRemote()) {
    OptimizationLevel = cursor.OptimizeExpression(tree, estimateCosts);
    Reordered = cursor.ReorderAndTerms(tree, estimateCosts);
    // Moving the AND terms changes the tree the first level was computed for, so the level is
    // computed again on the new order.
    if (Reordered) OptimizationLevel = cursor.OptimizeExpression(tree, estimateCosts);
  }
  // Taken last, so that a failure above leaves the tree with the caller.
  if (tree != nullptr && ownedTree.get() == tree) ownedTree_ = std::move(ownedTree);
}

// Clearing first means a callback, treeless or remote filter ends with no prepared test, and
// TestRecord then takes its slower route through the cursor.
void TFilter::PrepareRecordTest() {
  recordTest_.Clear();
  if (IsCallback || ExpressionTree == nullptr || Cursor.IsRemote()) return;
  MapEvaluationErrors(Cursor, [&] {
    recordTest_.Prepare(Cursor, *ExpressionTree, FilterEvalContext(Cursor));
  });
}

// Makes the record test anew before filling the bitmap. This is also what restores the test after
// RefreshSubqueries has dropped it.
void TFilter::BuildSet(uint8_t mode) {
  PrepareRecordTest();
  if (IsCallback) {
    OptimizationLevel = FILTER_NOT_OPTIMIZED;
    ScanSet(RecordBitmap, nullptr, mode);
  } else {
    EvaluateNodeSet(RecordBitmap, ExpressionTree, mode);
  }
}

// Passes either the node or the callback, never both. For an expression filter the node may be any
// part of the tree, not just its root.
void TFilter::ScanSet(TRecordsBitmap& bitmap, TExpToken* node, uint8_t mode) {
  Cursor.ScanRecords(bitmap, IsCallback ? nullptr : node, IsCallback ? &Callback : nullptr, mode);
}

// Tests one record again and keeps its bit in step with the answer. Record numbers start at 1:
// with 10 slots, 0 and 11 return false and touch no bit.
bool TFilter::TestRecord(int32_t n, const uint8_t* record) {
  const int32_t slots = Cursor.GetPhysicalRecordCount();
  // The table may have gained or lost slots since the set was built, so the bitmap is sized to
  // match before any bit is used; a negative count is taken as 0.
  if (RecordBitmap.Size() != uint32_t(std::max(slots, 0)))
    RecordBitmap.SetSize(uint32_t(std::max(slots, 0)));
  if (n < 1 || n > slots) return false;
  // The bit goes on before the test. The prepared route clears it on refusal, while the other
  // route hands the bitmap to the cursor with the bit already set.
  RecordBitmap.SetBit(uint32_t(n));
  if (recordTest_.Prepared()) {
    const bool passed = MapEvaluationErrors(Cursor, [&] { return recordTest_.Test(record); });
    if (!passed) RecordBitmap.ClearBit(uint32_t(n));
    return passed;
  }
  return Cursor.TestRecord(record, n, IsCallback ? nullptr : ExpressionTree,
                           IsCallback ? &Callback : nullptr, RecordBitmap);
}

void TFilter::ClearRecord(int32_t n) {
  // The check is against the bitmap's own size, not the current slot count: a record past its end
  // has no bit to clear. Testing n >= 1 first keeps a negative number from turning into a large
  // unsigned one.
  if (n >= 1 && uint32_t(n) <= RecordBitmap.Size()) RecordBitmap.ClearBit(uint32_t(n));
}

// The prepared test was made from the tree before its constants change, so it is dropped first.
// Until BuildSet prepares another, TestRecord evaluates the tree through the cursor.
void TFilter::RefreshSubqueries(void* data, TDataCursor::TFilterValueProvider provider,
                                void* providerObject) {
  recordTest_.Clear();
  RefreshNodeSubqueries(ExpressionTree, data, provider, providerObject);
}

// Walks the whole tree and changes constants in place, so the nodes and the pointers to them stay
// the same and only values differ.
void TFilter::RefreshNodeSubqueries(TExpToken* node, void* data,
                                    TDataCursor::TFilterValueProvider provider,
                                    void* providerObject) {
  if (node == nullptr) return;
  switch (node->Kind) {
    case EXP_UNARY:
      RefreshNodeSubqueries(node->Left, data, provider, providerObject);
      break;
    case EXP_BINARY:
      RefreshNodeSubqueries(node->Left, data, provider, providerObject);
      RefreshNodeSubqueries(node->Right, data, provider, providerObject);
      break;
    case EXP_EXTENDED:
    case EXP_FUNCTION:
      for (TExpToken* argument : node->Arguments)
        RefreshNodeSubqueries(argument, data, provider, providerObject);
      break;
    case EXP_CONSTANT:
      // Only a constant that remembers the expression it was folded from is computed again; a
      // literal such as the 5 in Qty > 5 has no FoldedFrom and keeps its value.
      if (node->FoldedFrom != nullptr) {
        TExpTreePtr value = MapEvaluationErrors(Cursor, [&] {
          return FoldToConstant(*node, *node->FoldedFrom, data, Cursor.GetLocaleID(), provider,
                                providerObject);
        });
        // When folding gives no tree, the constant keeps its earlier value.
        if (value) node->AssignValue(*value);
      }
      break;
    default:
      break;
  }
}

// --- Filter text ------------------------------------------------------------------------------------

bool TDataCursor::ResolveFilterColumn(const std::string& name, TResolvedColumn& result) {
  const TFieldDefinition* def = FindTableFieldDef(Trim(name));
  // An unknown name leaves result untouched; it is filled only when true is returned.
  if (def == nullptr) return false;
  result.FieldNo = def->FieldNo;
  result.DataType = def->DataType;
  result.SubType = def->SubType;
  result.ValueSize = int32_t(def->PhysicalSize);
  result.Scale = def->Scale;
  result.Source = this;
  return true;
}

// Returns a tree the caller owns and must free; AddFilter wraps it in a TExpTreePtr at once.
TExpToken* TDataCursor::ParseFilterText(const std::string& text) {
  TExpressionParser parser(this);
  // The error code and names are set before the first token is read, so that an error at the very
  // start of the text already carries them.
  parser.ParseErrorCode = TABRA_INVALIDFILTER;
  parser.DatabaseName = GetDatabaseName();
  parser.TableName = GetDisplayTableName();
  parser.ContextText = kFilterContext;
  parser.CurrentQuery = this;
  parser.SetText(text, 1, 1);
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  // The whole text is the filter: anything the grammar stopped before is an error, not a
  // condition silently dropped.
  if (parser.TokenKind != TK_END) parser.ErrorInvalidExpression();
  // Ownership is given up only here, so an error raised for trailing text still frees the tree.
  return tree.release();
}

void TDataCursor::VerifyFilterExpression(TExpToken& tree) {
  TFilterColumnResolver resolver(*this);
  TExpressionVerifier verifier(this);
  verifier.ParseErrorCode = TABRA_INVALIDFILTER;
  verifier.DatabaseName = GetDatabaseName();
  verifier.TableName = GetDisplayTableName();
  verifier.ContextText = kFilterContext;
  verifier.SetColumnResolver(&resolver);
  MapEvaluationErrors(*this, [&] { verifier.Verify(tree, true, true); });
  // A well-formed expression is not yet a filter: Qty > 1 passes, Qty + 1 is refused because its
  // type is not boolean.
  if (tree.DataType != FLD_BOOLEAN)
    RaiseFilterError(*this, TABRA_INVALIDFILTER, "filter expression must be a boolean expression");
}

// Puts the column on the left of a comparison at the root, looking through unary operators: in NOT
// (5 < Qty), Qty becomes the left operand. The walk stops at AND and OR, and a comparison with
// columns on both sides is left alone.
void TDataCursor::NormalizeComparisons(TExpToken* node) {
  while (node != nullptr && node->Kind == EXP_UNARY) node = node->Left;
  if (node == nullptr || !IsComparison(*node)) return;
  if (!ExprHasColumn(node->Left) && ExprHasColumn(node->Right)) SwapOperands(*node);
}

// --- The filter list ---------------------------------------------------------------------------------

TFilter* TDataCursor::AddFilter(const std::string& filterText, const TFilterOptions& options,
                                TFilterCallback callback, TExpToken* tree,
                                TExpTreePtr&& ownedTree) {
  // Checked before anything is parsed or sent, so a refused filter leaves nothing behind here or
  // on the server.
  if (Filters.size() >= MAX_FILTERS) RaiseFilterError(*this, TABRA_INTERNALLIMIT);
  if (remote_ != nullptr) {
    // The server parses, keeps and evaluates an expression filter, and asks this process
    // about each record a callback filter tests; here the handle, the state and the callback.
    // A tree of this process cannot be sent.
    const bool isCallback = filterText.empty() && callback && tree == nullptr && !ownedTree;
    if (filterText.empty() && !isCallback) RaiseFilterError(*this, TABRA_REMOTECONNECT);
    // The server's handle is obtained first; if that call fails, no local entry is made.
    const int32_t handle =
        isCallback ? remote_->AddCallbackFilter(options.EstimateCosts, options.EvaluateLast)
                   : remote_->AddExpressionFilter(filterText, options.NoPartialCompare,
                                                  options.CaseInsensitive, options.EvaluateLast);
    // The local object has no tree even for an expression filter, so its IsCallback is set in both
    // cases, and its Callback is empty when text was sent.
    auto filter = std::make_unique<TFilter>(*this, isCallback ? std::move(callback)
                                                              : TFilterCallback{},
                                            nullptr, nullptr, options.EstimateCosts,
                                            options.EvaluateLast);
    filter->RemoteHandle = handle;
    TFilter* result = filter.get();
    InsertFilter(std::move(filter));
    return result;
  }
  TExpTreePtr prepared;
  TExpToken* filterTree = nullptr;
  // Sources are tried in order: text, owned tree, borrowed tree, callback. A borrowed tree leaves
  // this pointing at an empty pointer, so the filter keeps only the raw address and the caller
  // must keep that tree alive as long as the filter.
  TExpTreePtr* owned = &ownedTree;
  if (!filterText.empty()) {
    TExpTreePtr parsed(ParseFilterText(filterText));
    VerifyFilterExpression(*parsed);
    NormalizeComparisons(parsed.get());
    // Preparation gives a tree of its own; the parsed one is freed at the end of this block.
    prepared = MapEvaluationErrors(*this, [&] {
      return PrepareExpressionTree(*parsed, this, &SupplyFilterColumn,
                                   options.NoPartialCompare, options.CaseInsensitive,
                                   GetLocaleID());
    });
    if (!prepared) RaiseFilterError(*this, TABRA_INVALIDFILTER, "invalid filter specified");
    filterTree = prepared.get();
    owned = &prepared;  // the prepared tree exists for this filter alone
  } else if (ownedTree != nullptr) {
    filterTree = ownedTree.get();
  } else if (tree != nullptr) {
    filterTree = tree;
  } else if (!callback) {
    RaiseFilterError(*this, TABRA_INVALIDFILTER, "invalid filter specified");
  }
  auto filter = std::make_unique<TFilter>(*this, std::move(callback), filterTree,
                                          std::move(*owned), options.EstimateCosts,
                                          options.EvaluateLast);
  TFilter* result = filter.get();
  InsertFilter(std::move(filter));
  return result;
}

// Keeps evaluate-last filters behind all others, in order of arrival within each group. With A and
// L in the list, L being evaluate-last, adding an ordinary B gives A, B, L. EvaluateLastAfter
// depends on this order.
void TDataCursor::InsertFilter(std::unique_ptr<TFilter> filter) {
  auto position = Filters.end();
  if (!filter->EvaluateLast)
    position = std::find_if(Filters.begin(), Filters.end(),
                            [](const auto& f) { return f->EvaluateLast; });
  Filters.insert(position, std::move(filter));
}

namespace {

// Compares addresses without reading through the pointer. Null passes, since drop, activate and
// deactivate take it to mean every filter.
void CheckFilterHandle(const TDataCursor& cursor, const TFilter* filter) {
  if (filter == nullptr) return;
  const bool found = std::any_of(cursor.Filters.begin(), cursor.Filters.end(),
                                 [&](const auto& f) { return f.get() == filter; });
  if (!found) RaiseFilterError(cursor, TABRA_NOSUCHFILTER);
}

// Runs `change` between the change check and the final read unlock, then brings the view up to
// date: range bounds, (rebuild, timed, when asked), combination, sorted keys, position.
template <class Change, class Rebuild>
void ChangeFilters(TDataCursor& cursor, Change&& change, Rebuild&& rebuild) {
  // A closed cursor gets only the list change and the filtered state; the rebuild step is not run.
  if (!cursor.IsOpen()) {
    change();
    cursor.UpdateFiltered();
    return;
  }
  cursor.ReadOperation([&] {
    change();
    cursor.UpdateFiltered();
    cursor.ComputeRangeBounds();
    // The rebuild must come after the change, so it sees the new active states, and before the
    // combination, which would otherwise merge outdated sets.
    rebuild();
    cursor.CombineFilterSets();
    cursor.BuildSortedKeys();
    cursor.Reposition();
  });
}

// An evaluate-last filter's set holds only records the active filters before it passed. When
// one of those leaves the view, records it refused were never put to the evaluate-last filter:
// such filters after it are built again.
void RebuildFollowingEvaluateLast(TDataCursor& cursor, const std::vector<TFilter*>& stale) {
  for (TFilter* filter : stale) cursor.BuildFilterSet(*filter);
}

// Must run while the filter is still in the list, since it is found by position. With A, L1, L2
// active and L1, L2 evaluate-last and not fully optimized, A gives L1 and L2, and L1 gives L2. The
// list order is kept, so each set is rebuilt after those before it.
std::vector<TFilter*> EvaluateLastAfter(const TDataCursor& cursor, const TFilter* filter) {
  std::vector<TFilter*> result;
  bool after = false;
  for (const auto& f : cursor.Filters) {
    if (f.get() == filter) {
      after = true;
      continue;
    }
    if (after && f->Active && f->EvaluateLast &&
        f->OptimizationLevel != FILTER_FULLY_OPTIMIZED)
      result.push_back(f.get());
  }
  return result;
}

}  // namespace

void TDataCursor::DropFilter(TFilter* filter) {
  CheckFilterHandle(*this, filter);
  if (remote_ != nullptr) {
    // The server goes first, so a failed call leaves the local list as it was. Handle 0 stands for
    // all filters.
    remote_->DropFilter(filter == nullptr ? 0 : filter->RemoteHandle);
    if (filter == nullptr) {
      Filters.clear();
    } else {
      Filters.erase(std::find_if(Filters.begin(), Filters.end(),
                                 [&](const auto& f) { return f.get() == filter; }));
    }
    return;
  }
  std::vector<TFilter*> stale;
  // Collected before the erase, after which the filter could not be found. An inactive filter held
  // nothing back, so dropping it makes no other set stale.
  if (filter != nullptr && filter->Active) stale = EvaluateLastAfter(*this, filter);
  ChangeFilters(
      *this,
      [&] {
        if (filter == nullptr) {
          Filters.clear();
        } else {
          // Erasing destroys the filter and the tree it owns. The rebuild step therefore uses only
          // the pointers in stale, which stay valid because the list holds its filters by
          // unique_ptr.
          Filters.erase(std::find_if(Filters.begin(), Filters.end(),
                                     [&](const auto& f) { return f.get() == filter; }));
        }
      },
      [&] { RebuildFollowingEvaluateLast(*this, stale); });
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
  CheckFilterHandle(*this, filter);
  if (remote_ != nullptr) {
    remote_->DeactivateFilter(filter == nullptr ? 0 : filter->RemoteHandle);
    for (const auto& f : Filters)
      if (filter == nullptr || f.get() == filter) f->Deactivate();
    return;
  }
  std::vector<TFilter*> stale;
  // Active is read before the change, which turns it off. When all filters are deactivated no
  // evaluate-last filter stays active, so there is nothing to rebuild.
  if (filter != nullptr && filter->Active) stale = EvaluateLastAfter(*this, filter);
  ChangeFilters(
      *this,
      [&] {
        if (filter == nullptr) {
          for (const auto& f : Filters) f->Deactivate();
        } else {
          filter->Deactivate();
        }
      },
      [&] { RebuildFollowingEvaluateLast(*this, stale); });
}

void TDataCursor::ActivateFilter(TFilter* filter) {
  CheckFilterHandle(*this, filter);
  if (remote_ != nullptr) {
    // Active first: the server asks the callbacks of the filters it activates while it does.
    std::vector<TFilter*> activated;
    for (const auto& f : Filters) {
      if ((filter == nullptr || f.get() == filter) && !f->Active) {
        f->Activate();
        activated.push_back(f.get());
      }
    }
    // Only filters switched on by this call are switched off again; those active before it stay
    // active.
    auto undo = ScopeFail([&] {
      for (TFilter* f : activated) f->Deactivate();
    });
    LastFilterDuration = remote_->ActivateFilter(filter == nullptr ? 0 : filter->RemoteHandle);
    return;
  }
  // Recorded before the change, because afterwards the newly activated filters could not be told
  // from those already active.
  std::vector<TFilter*> activated;
  for (const auto& f : Filters)
    if ((filter == nullptr || f.get() == filter) && !f->Active) activated.push_back(f.get());
  try {
    // Later evaluate-last sets are not rebuilt when a single filter is activated: it can only take
    // records out of the view, so none that they skipped comes back.
    ChangeFilters(
        *this,
        [&] {
          if (filter == nullptr) {
            for (const auto& f : Filters) f->Activate();
          } else {
            filter->Activate();
          }
        },
        [&] {
          const uint32_t before = GetTicks();
          if (filter == nullptr)
            BuildAllFilterSets();
          else
            BuildFilterSet(*filter);
          const uint32_t after = GetTicks();
          // A tick counter that wrapped during the build gives 0.0 rather than a huge value.
          // Otherwise 1500 to 4000 ticks gives 2.5.
          LastFilterDuration = after >= before ? double(after - before) / 1000.0 : 0.0;
        });
  } catch (...) {
    // A filter whose set could not be built does not stay in the view half built.
    for (TFilter* f : activated) f->Deactivate();
    UpdateFiltered();
    if (IsOpen()) {
      // The activation's failure is the one reported.
      SwallowError([&] {
        // The view is put together again from the filters that remain active, in the same order as
        // ChangeFilters uses.
        ComputeRangeBounds();
        CombineFilterSets();
        BuildSortedKeys();
      });
    }
    throw;
  }
}

// Once the handle is accepted, both ways out call ReadUnlock and nothing here takes that lock, so
// the caller must enter holding it. Unlike the other operations, this one refuses null.
void TDataCursor::RefreshFilter(TFilter* filter, TFilterValueProvider provider, void* data,
                                void* providerObject) {
  if (filter == nullptr) RaiseFilterError(*this, TABRA_NOSUCHFILTER);
  CheckFilterHandle(*this, filter);
  try {
    // The constants must be renewed before the set is built, or the set would reflect the old
    // subquery values.
    filter->RefreshSubqueries(data, provider, providerObject);
    BuildFilterSet(*filter);
    // With new values the filter may pass records it refused before, which later evaluate-last
    // filters never tested, so their sets are built again as well.
    for (TFilter* later : EvaluateLastAfter(*this, filter)) BuildFilterSet(*later);
    CombineFilterSets();
    BuildSortedKeys();
    Reposition();
  } catch (...) {
    ReadUnlock();
    throw;
  }
  ReadUnlock();
}

}  // namespace tb
