// A filter of a cursor: an expression or a callback that decides which records the cursor shows,
// with the set of record numbers that pass it.
//
// A cursor owns its filters (TDataCursor::Filters, at most 64). An expression filter holds a
// prepared expression tree, either its own (always for a tree built from filter text) or one
// borrowed from the caller, who keeps it alive while the filter exists; a callback filter holds the
// caller's procedure, and whatever it captured must stay alive while the filter exists.
// RecordBitmap covers the table's record slots and holds the records that passed the last
// evaluation; it follows single-record changes between rebuilds.
//
// Used by the thread that uses the owning cursor; no locks of its own.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filtercompiled.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/base/recbitmap.h"

namespace tb {

class TExpToken;

// How a filter set is built: restricted means the bitmap already holds the candidate records
// and only those are examined; unrestricted means every record slot is a candidate. The
// restricted code is the AND operator's, which the index answers of sub-expressions use too.
inline constexpr uint8_t FILTER_SET_UNRESTRICTED = 0;
inline constexpr uint8_t FILTER_SET_RESTRICTED = 10;

// Optimisation levels of an expression against the table's indexes.
inline constexpr uint8_t FILTER_NOT_OPTIMIZED = 0;
inline constexpr uint8_t FILTER_PARTLY_OPTIMIZED = 1;
inline constexpr uint8_t FILTER_FULLY_OPTIMIZED = 2;

class TFilter {
public:
  // An inactive filter of `cursor`: a callback filter when `tree` is nil, else an expression
  // filter on `tree`. When `ownedTree` holds `tree` the filter takes it over, last, so that a
  // failure leaves it with the caller; else the tree stays the caller's. On a local cursor an
  // expression is classified against the indexes, its AND chains reordered (and classified
  // again when that changed the tree); the record bitmap starts empty.
  TFilter(TDataCursor& cursor, TDataCursor::TFilterCallback callback, TExpToken* tree,
          TExpTreePtr&& ownedTree, bool estimateCosts, bool evaluateLast);
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  TDataCursor& Cursor;
  // The filter frees its tree when it goes.
  bool OwnsTree() const { return ownedTree_ != nullptr; }
  TExpToken* ExpressionTree = nullptr;  // prepared tree; nil for a callback filter
  TDataCursor::TFilterCallback Callback;
  TRecordsBitmap RecordBitmap;          // records that pass; covers the record slots
  bool Active = false;
  bool IsCallback = false;
  uint8_t OptimizationLevel = FILTER_NOT_OPTIMIZED;  // always 0 for callback filters
  // Stays behind every other filter and, unless fully optimised, is evaluated only on the
  // records the earlier active filters pass.
  bool EvaluateLast = false;
  bool EstimateCosts = false;
  int32_t RemoteHandle = 0;             // remote cursors only: the server's handle of it
  bool Reordered = false;               // the optimiser reordered its AND chains

  void Activate() { Active = true; }
  void Deactivate() { Active = false; }

  // Computes RecordBitmap from the candidates it holds (mode restricted) or from every slot.
  void BuildSet(uint8_t mode);
  // Record-by-record evaluation of `node` (or the callback) over the bitmap's candidates.
  void ScanSet(TRecordsBitmap& bitmap, TExpToken* node, uint8_t mode);
  // The bitmap of one node of the tree: from the indexes where the node is optimised, else by
  // a record scan (filter optimisation).
  void EvaluateNodeSet(TRecordsBitmap& bitmap, TExpToken* node, uint8_t mode);
  // Sizes the bitmap to the record slots, sets record n's bit, then clears it when the record
  // fails (on the record bytes where the expression was prepared for that when the set was
  // last built, else by the tree). RetestRecord is the same test after an append or post.
  bool TestRecord(int32_t n, const uint8_t* record);
  bool RetestRecord(int32_t n, const uint8_t* record) { return TestRecord(n, record); }
  void ClearRecord(int32_t n);
  // Clears the bits of deleted slots.
  void RemoveDeleted() { Cursor.RemoveDeletedRecords(RecordBitmap); }
  // Computes the sub-query constants of the tree again (SQL joins and sub-queries).
  void RefreshSubqueries(void* data, TDataCursor::TFilterValueProvider provider,
                         void* providerObject);
  void RefreshNodeSubqueries(TExpToken* node, void* data,
                             TDataCursor::TFilterValueProvider provider, void* providerObject);

private:
  // Prepares the record test on the tree's constants as they are now (each time the set is
  // built); sub-query values computed again make it wait for the next build.
  void PrepareRecordTest();

  TExpTreePtr ownedTree_;  // the tree ExpressionTree points into, when the filter owns it
  TRecordCondition recordTest_;
};

}  // namespace tb
