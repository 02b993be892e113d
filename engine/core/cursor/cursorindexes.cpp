// Index maintenance through a cursor: adding and removing indexes on a table held exclusively,
// switching the active index, and the accessors over the index definitions.
//
// Adding an index builds its tree from every live record with the index file backed up first
// (the ".ibk" copy beside the table). Records whose keys duplicate one already in a new unique
// index are only collected while the tree is built: they are removed from the table once the
// build has completed, so that a build stopped half-way can restore the index file and leave
// the table exactly as it was. Removing a record touches the data file, the other indexes, the
// BLOB file and the full-text words; the index file backup alone could not undo that.
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/indexrecovery.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr uint8_t kFreeSlot = 1;

// What the build of a new index's tree came to.
struct TBuildOutcome {
  bool Completed = true;
  // Records whose keys duplicate one of the new unique index, to be removed once the tree is
  // complete (slot order).
  std::vector<int32_t> Duplicates;
  // Raised once the index file is restored: a record failed and nobody could be asked.
  std::exception_ptr Failure;
};

// Slot n's record copied (stamped with its number) into `buffer`; false for a free slot. The
// cached buffer is released before the index code runs, which may fetch and evict.
bool CopyRecord(TDataCursor& cursor, int32_t n, TRecord& buffer) {
  TRecord* record = nullptr;
  // An exclusive cursor never sees a change by others; a second refusal means a broken file.
  if (!cursor.FetchRecordBuffer(n, 1, true, record) &&
      !cursor.FetchRecordBuffer(n, 1, true, record))
    cursor.Table()->DataFile().RaiseCorrupt();
  std::memcpy(buffer.Data(), record->Data(), size_t(cursor.GetTableRecordSize()));
  cursor.ReleaseRecordBuffer(record);
  return TDataCursor::GetBufferRecordStatus(buffer.Data()) != kFreeSlot;
}

void ReportProgress(TDataCursor& cursor, int32_t slot, int32_t slots, int32_t& last) {
  const auto percent = int32_t(double(slot) / double(slots) * 100.0);
  if (percent >= last + int32_t(cursor.GetProgressStep())) {
    cursor.DoProgress(percent);
    last = percent;
  }
}

// Builds the tree of `slot` (defined, empty) from every live record. A record that cannot be
// keyed is put to the data-lost callback (a duplicate of a unique index as cause 1): answered
// with continue, a duplicate is collected for removal and any other record stays without a
// key; answered with stop, the build stops. Without a callback any other record stays in place
// without a key and the build carries on (nothing is lost), but a duplicate stops the build
// with its error: removing it would lose a record nobody agreed to lose.
//
// The keys of every record are sorted in memory first and the tree written in one pass; a build
// that would ask or raise for a record (a key that cannot be built, a duplicate refused) or
// whose keys pass the memory limit goes record by record instead, from the start, as below.
std::optional<TBuildOutcome> BuildIndexTreeSorted(TDataCursor& cursor, int32_t slot,
                                                  bool dropDuplicates, int32_t& lastReported) {
  cursor.SelectIndex(slot);
  const TKeyDescription key = cursor.KeyDesc();
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  if (key.FullText()) return std::nullopt;
  TSortedKeys keys(key);
  try {
    TSortedKeys* const sets[] = {&keys};
    if (!GatherRecordKeys(*cursor.Table(), sets, [&](int32_t n, int32_t slots) {
          ReportProgress(cursor, n, slots, lastReported);
        }))
      return std::nullopt;
  } catch (const std::logic_error&) {
    throw;  // a fault of the program, not of a record
  } catch (const std::exception&) {
    // The record-by-record build meets the same record again and deals with it as it must
    // (asks, or fails the build): nothing of this attempt was written.
    return std::nullopt;
  }
  keys.Sort();
  TBuildOutcome outcome;
  if (key.Unique()) {
    outcome.Duplicates = keys.TakeDuplicates();
    if (!outcome.Duplicates.empty() && !dropDuplicates) return std::nullopt;
  }
  WriteSortedTree(*cursor.Table(), slot, key, keys);
  if (cursor.Table()->DataFile().GetLastBufferNumber() > 0 && lastReported != 100)
    cursor.DoProgress(100);
  return outcome;
}

// Keys that came in strictly ascending order (a result's record IDs as they were given out) are
// sorted and free of duplicates already: one pass finds it, in place of the sort's pass and the
// duplicate search's.
bool StrictlyAscending(const TSortedKeys& keys) {
  for (size_t i = 1; i < keys.Size(); ++i)
    if (keys.CompareKeys(keys.Key(i - 1), keys.Key(i)) >= 0) return false;
  return true;
}

TBuildOutcome BuildIndexTree(TDataCursor& cursor, int32_t slot, bool dropDuplicates) {
  // Progress only goes up: a record-by-record build after a sorted attempt stays quiet until it
  // passes what the attempt reported.
  int32_t lastReported = 0;
  if (std::optional<TBuildOutcome> sorted =
          BuildIndexTreeSorted(cursor, slot, dropDuplicates, lastReported))
    return std::move(*sorted);
  TBuildOutcome outcome;
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  const int32_t slots = cursor.Table()->DataFile().GetLastBufferNumber();
  if (slots <= 0) return outcome;
  std::unique_ptr<TRecord> record = cursor.CreateRecordBuffer();
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  bool stopAsking = false;
  for (int32_t n = 1; n <= slots; ++n) {
    try {
      if (CopyRecord(cursor, n, *record)) {
        cursor.SelectIndex(slot);
        cursor.BuildKey(record->Data(), key.data());
        if (!cursor.IsIndexUnique()) {
          cursor.InsertKey(key.data(), n);
        } else if (!cursor.KeyExists(key.data())) {
          cursor.InsertKey(key.data(), n);
        } else if (dropDuplicates) {
          outcome.Duplicates.push_back(n);
        } else {
          cursor.RaiseDuplicateKey();
        }
      }
    } catch (const std::logic_error&) {
      throw;  // a fault of the program, not of the record
    } catch (const std::exception& error) {
      const bool duplicate = GetErrorCode(error) == TABRA_KEYVIOL;
      if (!cursor.OnDataLost && duplicate) {
        outcome.Completed = false;
        outcome.Failure = std::current_exception();
        break;
      }
      if (!stopAsking) {
        bool doContinue = true;
        cursor.DoDataLost(duplicate ? 1 : 0, duplicate ? std::string(error.what()) : std::string(),
                          stopAsking, doContinue);
        if (!doContinue) {
          outcome.Completed = false;
          break;
        }
      }
      if (duplicate) outcome.Duplicates.push_back(n);
    }
    cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
    ReportProgress(cursor, n, slots, lastReported);
  }
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  if (lastReported != 100) cursor.DoProgress(100);
  return outcome;
}

// The duplicates leave the table with everything they own, except a key in the new index,
// which they never got.
void RemoveDuplicates(TDataCursor& cursor, const std::vector<int32_t>& duplicates,
                      int32_t newSlot) {
  if (duplicates.empty()) return;
  std::unique_ptr<TRecord> record = cursor.CreateRecordBuffer();
  for (const int32_t n : duplicates)
    if (CopyRecord(cursor, n, *record)) cursor.RemoveRecord(record->Data(), newSlot);
}

// Runs every step, passing on the first failure after all have been tried.
void RunAll(std::initializer_list<std::function<void()>> steps) {
  std::exception_ptr failure;
  for (const auto& step : steps) {
    try {
      step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// After an error that is already on its way: tries every step, keeps quiet about theirs.
void RunQuietly(std::initializer_list<std::function<void()>> steps) {
  for (const auto& step : steps) {
    SwallowError([&] { step(); });
  }
}

}  // namespace

// --- Adding indexes -----------------------------------------------------------------------------

namespace {

// After an index change the server made: no range here either, and the key description of the
// slot (whose index may have changed under the same number) read again from the table's image.
void FollowRemoteIndexes(TDataCursor& cursor, int32_t slot) {
  cursor.ClearRange();
  cursor.LoadKeyDescription(slot);
}

void AddIndex(TDataCursor& cursor, bool primary, const TIndexDefinition& given,
              bool dropDuplicates) {
  cursor.CommitActiveTransaction();
  cursor.CheckExclusive();
  cursor.CheckWritable();
  TDataTable* table = cursor.Table();
  if (table == nullptr) throw std::logic_error("cursor not open: " + cursor.TableName());
  TIndexFile& file = table->IndexFile();

  TIndexDefinition definition = given;
  AssignIndexKeySize(definition, primary,
                     [table](int32_t n) { return table->GetFieldByNumber(n); },
                     table->GetIndexPageSize(),
                     {.Database = cursor.GetDatabaseName(), .Table = cursor.GetDisplayTableName()});

  if (TCursorRemote* remote = cursor.Remote()) {
    // The server builds the index, reporting to this cursor's callbacks; the table's image
    // here takes the definition as its file there now holds it. A data-lost question answered
    // with a stop leaves the table there without the index.
    TRemoteReports reports = cursor.RemoteReports();
    bool stopped = false;
    if (reports.DataLost) {
      reports.DataLost = [&stopped, ask = reports.DataLost](int32_t cause,
                                                            const std::string& context,
                                                            bool& stopAsking, bool& doContinue) {
        ask(cause, context, stopAsking, doContinue);
        if (!doContinue) stopped = true;
      };
    }
    remote->AddIndex(primary, definition, reports);
    if (stopped) {
      FollowRemoteIndexes(cursor, cursor.ActiveIndex());
      return;
    }
    if (primary) {
      file.AddPrimaryIndexDef(definition);
    } else {
      file.AddSecondaryIndexDef(definition);
    }
    FollowRemoteIndexes(cursor, cursor.ActiveIndex());
    return;
  }

  TDataDirectory& database = cursor.Database();
  // The build runs as a transaction of this table where it can: its pages (and the records a
  // duplicate removes) reach the files only at the commit, all at once through the database's
  // journal, so that a process killed part-way leaves the table as it was, and a failure rolls
  // it back. Elsewhere (the in-memory database, a caller's transaction, no locks) a copy of the
  // index file is put back on failure.
  const bool ownTransaction =
      !database.InTransaction() && !database.NoLocks() && !database.IsMemory();
  const bool backup = !ownTransaction;
  if (backup) cursor.BackupIndexFile(database);
  if (ownTransaction) database.StartTransaction(false, {cursor.TableName()});
  const int32_t remembered = cursor.ActiveIndex();
  // Step back to the active index and the start of the table, whatever came before.
  const auto resetView = [&] {
    RunAll({[&] { cursor.ClearRange(); },
            [&] {
              cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
              cursor.SelectIndex(remembered);
            },
            [&] { cursor.UpdateFiltered(); }, [&] { cursor.UpdateRangeAndFilter(); },
            [&] { cursor.SetToBegin(); }});
  };
  const auto restore = [&] {
    if (ownTransaction && database.InTransaction()) database.Rollback();
    if (backup) cursor.FinishIndexBackup(database, false, true);
    cursor.ReloadTableBuffers(
        {.Shrink = true, .ReReadHeaders = true, .ReReadIndexDefinitions = true});
  };

  TBuildOutcome outcome;
  bool removing = false;
  try {
    int32_t slot = PRIMARY_INDEX_SLOT;
    if (primary) {
      // The default primary index's pages would otherwise stay allocated for good.
      if (file.HasDefaultPrimaryIndex() && file.GetRootPage(PRIMARY_INDEX_SLOT) != 0) {
        cursor.SelectIndex(PRIMARY_INDEX_SLOT);
        cursor.FreeIndexPages(cursor.GetIndexRootPage());
        cursor.SetIndexRootPage(0);
      }
      cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
      file.AddPrimaryIndexDef(definition);
    } else {
      file.AddSecondaryIndexDef(definition);
      slot = file.GetIndexCount();
    }
    outcome = BuildIndexTree(cursor, slot, dropDuplicates);
    if (outcome.Completed) {
      removing = !outcome.Duplicates.empty();
      RemoveDuplicates(cursor, outcome.Duplicates, slot);
      // The new index is on disk before the copy that could replace it goes.
      if (ownTransaction) {
        cursor.FlushBuffers({.Force = true, .IndexWritten = true});
        database.Commit({.ForceFlush = true, .End = true});
      } else {
        table->FlushBuffers();
        table->FlushFiles();
        cursor.FinishIndexBackup(database, true, true);
      }
    } else {
      restore();
    }
  } catch (...) {
    // Once records have left the table the old index file no longer describes it: the new
    // one stays. Before that nothing of the build may remain.
    if (removing && backup)
      RunQuietly({[&] { cursor.FinishIndexBackup(database, true, true); }});
    else
      RunQuietly({restore});
    RunQuietly({resetView});
    throw;
  }
  if (outcome.Failure) {
    RunQuietly({resetView});
    std::rethrow_exception(outcome.Failure);
  }
  resetView();
}

}  // namespace

void TDataCursor::AddPrimaryIndex(const TIndexDefinition& definition, bool dropDuplicates,
                                  bool /*flagA*/, bool /*flagB*/) {
  AddIndex(*this, true, definition, dropDuplicates);
}

void TDataCursor::BuildDeferredIndexes() {
  const uint32_t deferred = std::exchange(DeferredIndexes, 0u);
  const std::shared_ptr<TSortedKeys> collected = std::exchange(DeferredKeys, nullptr);
  // The view of an index whose tree is about to appear is worked out afresh afterwards.
  SwitchIndex(PHYSICAL_ORDER_SLOT);
  for (int32_t slot = 0; slot <= MAX_SECONDARY_INDEXES; ++slot) {
    if (((deferred >> slot) & 1u) == 0) continue;
    if (collected != nullptr && collected->KeyDescription().IndexNo() == slot &&
        collected->Size() == size_t(Table()->DataFile().GetRecordCount())) {
      SelectIndex(slot);
      const TKeyDescription key = KeyDesc();
      SelectIndex(PHYSICAL_ORDER_SLOT);
      if (!StrictlyAscending(*collected)) {
        collected->Sort();
        if (key.Unique() && !collected->TakeDuplicates().empty()) {
          SelectIndex(slot);
          RaiseDuplicateKey();
        }
      }
      WriteSortedTree(*Table(), slot, key, *collected);
      continue;
    }
    const TBuildOutcome outcome = BuildIndexTree(*this, slot, false);
    SelectIndex(PHYSICAL_ORDER_SLOT);
    if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  }
}

void TDataCursor::AddSecondaryIndex(const TIndexDefinition& definition, bool dropDuplicates,
                                    bool /*flagA*/, bool /*flagB*/) {
  AddIndex(*this, false, definition, dropDuplicates);
}

// --- Removing indexes ---------------------------------------------------------------------------

namespace {

// Runs `body` (index changes of the open, exclusive table) as a transaction of the table where
// the database keeps one: the changed pages reach the files at the commit, all at once through
// the database's journal, so that a process killed part-way leaves the index file as it was; a
// failure rolls the changes back.
void InTableTransaction(TDataCursor& cursor, const std::function<void()>& body) {
  TDataDirectory& database = cursor.Database();
  if (database.InTransaction() || database.NoLocks() || database.IsMemory()) {
    body();
    return;
  }
  database.StartTransaction(false, {cursor.TableName()});
  try {
    body();
    cursor.FlushBuffers({.Force = true, .IndexWritten = true});
    database.Commit({.ForceFlush = true, .End = true});
  } catch (...) {
    RunQuietly({[&] {
                  if (database.InTransaction()) database.Rollback();
                },
                [&] {
                  cursor.ReloadTableBuffers({.Shrink = true,
                                             .ReReadHeaders = true,
                                             .ReReadIndexDefinitions = true});
                }});
    throw;
  }
}

}  // namespace

void TDataCursor::DeleteIndex(const std::string& name) {
  CommitActiveTransaction();
  CheckExclusive();
  CheckWritable();
  const TIndexFile& file = OpenTable().IndexFile();
  const std::string wanted = Trim(name);
  int32_t slot = -1;
  for (int32_t s = 0; s <= file.GetIndexCount() && slot < 0; ++s)
    if (CompareTextShort(Trim(file.GetIndexDef(s).Name.Get()), wanted) == 0) slot = s;
  if (slot < 0)
    GetDataEngine().RaiseError(TABRA_INVALIDINDEXNAME, {.Database = GetDatabaseName(),
                                                        .Table = GetDisplayTableName(),
                                                        .Index = name});
  if (remote_ != nullptr) {
    remote_->DeleteIndex(name);
    OpenTable().IndexFile().RemoveIndexDef(slot, true);
    FollowRemoteIndexes(*this, PRIMARY_INDEX_SLOT);
    return;
  }
  ClearRange();
  InTableTransaction(*this, [&] { RemoveIndex(slot, true, true); });
  SelectIndex(PRIMARY_INDEX_SLOT);
  UpdateRangeAndFilter();
  SetToBegin();
}

void TDataCursor::DeleteAllIndexes() {
  CommitActiveTransaction();
  CheckExclusive();
  CheckWritable();
  if (remote_ != nullptr) {
    remote_->DeleteAllIndexes();
    TIndexFile& file = OpenTable().IndexFile();
    for (int32_t n = file.GetIndexCount(); n >= 0; --n) file.RemoveIndexDef(n, true);
    FollowRemoteIndexes(*this, PRIMARY_INDEX_SLOT);
    return;
  }
  ClearRange();
  InTableTransaction(*this, [&] {
    for (int32_t n = OpenTable().IndexFile().GetIndexCount(); n >= 0; --n)
      RemoveIndex(n, true, true);
  });
  SelectIndex(PRIMARY_INDEX_SLOT);
  UpdateRangeAndFilter();
  SetToBegin();
}

void TDataCursor::RemoveIndex(int32_t slot, bool rebuildDefault, bool remove) {
  TIndexFile& file = OpenTable().IndexFile();
  const int32_t previous = ActiveIndex();
  const bool secondary = slot >= 1 && slot <= MAX_SECONDARY_INDEXES;
  const bool wasDefault = file.HasDefaultPrimaryIndex();
  if (secondary || (slot == PRIMARY_INDEX_SLOT && !wasDefault)) {
    try {
      SelectIndex(slot);
      if (GetIndexRootPage() != 0) FreeIndexPages(GetIndexRootPage());
    } catch (...) {
      RunQuietly({[&] { SelectIndex(previous); }});
      throw;
    }
    SelectIndex(previous);
  }
  file.RemoveIndexDef(slot, remove);

  // The active index keeps its definition when it moved down a slot; it falls back to the
  // primary index when its own definition went. A replaced primary is described anew.
  int32_t target = previous;
  bool stale = false;
  if (remove && secondary && previous >= slot && previous <= MAX_SECONDARY_INDEXES) {
    target = previous == slot ? PRIMARY_INDEX_SLOT : previous - 1;
    stale = true;
  }
  if (slot == PRIMARY_INDEX_SLOT && !wasDefault) {
    stale = stale || previous == PRIMARY_INDEX_SLOT;
    if (rebuildDefault) RebuildPrimaryIndex();
  }
  if (stale) {
    KeepKeyDescription();
    keyDesc_.Clear();
  }
  SelectIndex(target);
}

// --- The active index ---------------------------------------------------------------------------

namespace {

// The way the SQL engine and the dataset change the active index: from the table's current
// state, with range and filters recomputed for it and the position found again.
void ActivateIndex(TDataCursor& cursor, int32_t slot) {
  cursor.CheckForChanges();
  try {
    cursor.ClearRange();
    cursor.SelectIndex(slot);
    cursor.UpdateFiltered();
    cursor.UpdateRangeAndFilter();
    cursor.Reposition();
  } catch (...) {
    RunQuietly({[&] { cursor.ReadUnlock(); }});
    throw;
  }
  cursor.ReadUnlock();
}

}  // namespace

void TDataCursor::SwitchIndex(int32_t slot) {
  if (slot == ActiveIndex()) return;
  ActivateIndex(*this, slot);
}

void TDataCursor::SetIndexName(const std::string& name) {
  if (keyDesc_.HasIndex() && CompareTextShort(name, keyDesc_.IndexName()) == 0) return;
  const TIndexFile& file = OpenTable().IndexFile();
  int32_t slot = -1;
  for (int32_t s = 0; s <= file.GetIndexCount() && slot < 0; ++s)
    if (CompareTextShort(name, file.GetIndexDef(s).Name.Get()) == 0) slot = s;
  if (slot < 0)
    GetDataEngine().RaiseError(TABRA_INVALIDINDEXNAME, {.Database = GetDatabaseName(),
                                                        .Table = GetDisplayTableName(),
                                                        .Index = name});
  if (remote_ != nullptr) {
    // The server moves its cursor; here the key description follows for bookmarks and keys.
    remote_->SetIndexName(name);
    SelectIndex(slot);
    return;
  }
  ActivateIndex(*this, slot);
}

// --- Definitions --------------------------------------------------------------------------------

void TDataCursor::SetIndexDef(int32_t slot, const TIndexDefinition& definition) {
  OpenTable().IndexFile().SetIndexDef(slot, definition);
  if (slot == ActiveIndex()) LoadKeyDescription(slot);
}

void TDataCursor::UpdateIndexDef(int32_t slot, const TIndexDefinition& definition) {
  OpenTable().IndexFile().UpdateIndexDef(slot, definition);
  if (slot == ActiveIndex()) LoadKeyDescription(slot);
}

bool TDataCursor::IndexExists(const std::string& name) const {
  return OpenTable().IndexFile().IndexExists(name);
}

bool TDataCursor::HasDefaultPrimaryIndex() const {
  return OpenTable().IndexFile().HasDefaultPrimaryIndex();
}

int32_t TDataCursor::GetIndexCount() const { return OpenTable().IndexFile().GetIndexCount(); }

void TDataCursor::SetIndexCount(int32_t n) { OpenTable().IndexFile().SetIndexCount(n); }

// --- Default indexes ----------------------------------------------------------------------------

namespace {

// Runs `rebuild` of the default primary index with the routine that puts a record's key into
// slot 0 through the cursor; physical order is active afterwards, also on failure.
template <class Rebuild>
void RunPrimaryRebuild(TDataCursor& cursor, Rebuild&& rebuild) {
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  try {
    rebuild([&cursor, &key](int32_t slot, const TRecord& record) {
      cursor.SelectIndex(PRIMARY_INDEX_SLOT);
      cursor.BuildKey(record.Data(), key.data());
      cursor.InsertKey(key.data(), slot);
    });
  } catch (...) {
    cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
    throw;
  }
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
}

}  // namespace

void TDataCursor::RebuildPrimaryIndex() {
  TDataTable& table = OpenTable();
  SelectIndex(PHYSICAL_ORDER_SLOT);
  RunPrimaryRebuild(*this, [&](const auto& insert) { tb::RebuildPrimaryIndex(table, insert); });
}

void TDataCursor::RecreateDefaultIndexes() {
  TDataTable& table = OpenTable();
  // Slot 0 is described only once its definition is in place.
  KeepKeyDescription();
  keyDesc_.Clear();
  RunPrimaryRebuild(*this,
                    [&](const auto& insert) { tb::RecreateDefaultIndexes(table, insert); });
  // This cursor wrote the change: it is not one to catch up with.
  UpdateChangeCounters();
  RangeFirst = 1;
  RangeLast = GetTableRecordCount();
}

// --- Transactions and the index file backup -----------------------------------------------------

void TDataCursor::CommitActiveTransaction() {
  if (ResultCursor && !SourceCursor) return;
  database_.CommitActiveTransaction();
}

void TDataCursor::BackupIndexFile(TDataDirectory& database) {
  OpenTable().BackupIndexFile(database);
}

void TDataCursor::FinishIndexBackup(TDataDirectory& database, bool keepNewFile,
                                    bool deleteBackup) {
  OpenTable().FinishIndexBackup(database, keepNewFile, deleteBackup);
}

}  // namespace tb
