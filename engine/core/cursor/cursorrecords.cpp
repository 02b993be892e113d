// Record operations of a cursor (datacursor.h): record buffers made ready for a new record,
// reading the current record for an edit, and the three writes - append, post and delete -
// with their triggers, locks, identifiers, checks, index and BLOB upkeep.
//
// Every write runs under the table's write lock (inside a transaction, whose locks keep other
// writers out, only the change check) and the lock of the record it writes. Under the
// pessimistic protocol an edit holds its record's lock from GetCurrentRecord to the post or
// the cancel; under the optimistic protocol the post locks the record and verifies that its
// RecordHash is still the one the edit started from.
//
// The RecordHash is the MD5 digest of a record image after its 25-byte header. Where BLOB or
// hidden fields exist (a table with BLOB fields, or a query result), it is taken over a copy in
// which those fields' slots are zero, so that writing a BLOB never changes it.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/recordhooks.h"
#include "engine/core/index/btree.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/engineutil.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/fieldconv.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/convert/textformat.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/scratchtables.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb {

// The active index and the position's page copy as they were before a record operation walked
// through every index, put back afterwards (also on failure), so that the cursor's position
// survives the walk whether or not the operation repositions.
//
// The walk only searches and changes trees (the tree objects fetch their own pages): the page
// copy it holds meanwhile is never read, so the index switches of the walk leave it as it is and
// one copy, empty, serves every write of the cursor. A walk that left something in it gives it
// up, and the next walk starts with a fresh one.
//
// The key description is copied only when the walk is about to change it (the cursor calls
// KeepKeyDescription first): the key upkeep of the ordinary indexes reads their descriptions
// without selecting them (ForEachWrittenIndex), so only the full-text index's upkeep switches,
// and the description is a few kilobytes.
class TDataCursor::TActiveIndexKeeper {
public:
  explicit TActiveIndexKeeper(TDataCursor& cursor)
      : cursor_(cursor), outer_(cursor.keyKeeper_), page_(std::move(cursor.currentPage_)) {
    // The write changes pages the position's copy may hold.
    cursor_.copiedPage_ = nullptr;
    cursor_.currentPage_ = cursor_.walkPage_ ? std::move(cursor_.walkPage_)
                                             : cursor_.CreatePageBuffer();
    cursor_.indexWalk_ = true;
    cursor_.keyKeeper_ = this;
  }
  ~TActiveIndexKeeper() { Restore(); }
  TActiveIndexKeeper(const TActiveIndexKeeper&) = delete;
  TActiveIndexKeeper& operator=(const TActiveIndexKeeper&) = delete;

  // The description as it is now, unless saved already (then it is no longer the one to put
  // back); the keepers this one nests in, which have not seen a change either, the same.
  // The copy goes into the cursor's spare description when it has one (an assignment copies
  // only the fields in use, where a new object would copy all of them).
  void Save() {
    for (TActiveIndexKeeper* k = this; k != nullptr; k = k->outer_) {
      if (k->key_) continue;
      std::unique_ptr<TKeyDescription>& spare = k->cursor_.spareKeyDesc_;
      if (!spare) {
        k->key_ = std::make_unique<TKeyDescription>(k->cursor_.keyDesc_);
        continue;
      }
      try {
        *spare = k->cursor_.keyDesc_;
      } catch (...) {
        spare.reset();  // half assigned: its unused fields may no longer be the default ones
        throw;
      }
      k->key_ = std::move(spare);
    }
  }

  void Restore() {
    if (restored_) return;
    restored_ = true;
    cursor_.keyKeeper_ = outer_;
    cursor_.indexWalk_ = false;
    if (key_) {
      cursor_.keyDesc_ = *key_;
      if (!cursor_.spareKeyDesc_) cursor_.spareKeyDesc_ = std::move(key_);
    }
    std::unique_ptr<TPage> walked = std::exchange(cursor_.currentPage_, std::move(page_));
    if (walked && walked->Number() == 0 && walked->GetCount() == 0 && !walked->Modified)
      cursor_.walkPage_ = std::move(walked);
  }

private:
  TDataCursor& cursor_;
  TActiveIndexKeeper* outer_;
  // Saved by the first change of the description; empty while it is unchanged.
  std::unique_ptr<TKeyDescription> key_;
  std::unique_ptr<TPage> page_;
  bool restored_ = false;
};

void TDataCursor::KeepKeyDescription() {
  if (keyKeeper_ != nullptr) keyKeeper_->Save();
}

namespace {

// Runs `body`, then `cleanup`, also when `body` fails; a failure of `body` wins over one of
// `cleanup` (the first error is the one worth reporting). A failure of `cleanup` after a `body`
// that succeeded is raised, and the cleanups of the enclosing Finally calls still run. What a
// scope guard does, without asking the runtime for the number of errors in flight when it is
// made and when it ends (a thread-local look-up each time, paid per record written).
template <class Body, class Cleanup>
void Finally(Body&& body, Cleanup&& cleanup) {
  try {
    body();
  } catch (...) {
    SwallowError(cleanup);  // the error of `body` is the one that says what went wrong
    throw;
  }
  cleanup();
}

[[noreturn]] void RaiseFor(const TDataCursor& cursor, uint16_t code) {
  GetDataEngine().RaiseError(code, {.Database = cursor.GetDatabaseName(),
                                    .Table = cursor.GetDisplayTableName()});
}

bool SameKeyword(const std::string& text, const char* keyword) {
  return CompareTextShort(text, keyword) == 0;
}

bool IsAutoIncField(const TFieldDefinition& def) {
  return def.DataType == FLD_INTEGER && def.SubType == FLDSUB_AUTOINC;
}

template <class T>
int Compare3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Bytes enough for the stored form of any non-string constant (a BCD value is the largest).
constexpr size_t kConstantSize = 40;

// The stored form of a default, minimum or maximum text of a field type other than a string:
// the CURRENT_ keywords (any case) for the date and time types, the engine's text forms
// otherwise; a BCD value at `scale` decimals. False for the types that take no constant.
// A text that does not convert raises the conversion's error.
bool ConstantToStoredValue(const std::string& text, uint8_t dataType, uint8_t scale,
                           uint8_t* out) {
  std::memset(out, 0, kConstantSize);
  switch (dataType) {
    case FLD_DATE:
      StoreDateTime(out, dataType,
                         SameKeyword(text, "CURRENT_DATE") ? Date() : EngineTextToDate(text));
      return true;
    case FLD_TIME:
      StoreDateTime(out, dataType,
                         SameKeyword(text, "CURRENT_TIME") ? Time() : EngineTextToTime(text));
      return true;
    case FLD_TIMESTAMP: {
      TDateTime value;
      if (SameKeyword(text, "CURRENT_TIMESTAMP"))
        value = Now();
      else if (SameKeyword(text, "CURRENT_DATE"))
        value = Date();
      else if (SameKeyword(text, "CURRENT_TIME"))
        value = Time();  // the time of day on day 0 of the date-time scale
      else
        value = EngineTextToDateTime(text);
      StoreDateTime(out, dataType, value);
      return true;
    }
    case FLD_BOOLEAN:
      StoreUnaligned<uint16_t>(out, EngineTextToBool(text) ? 1 : 0);
      return true;
    case FLD_SMALLINT:
      StoreUnaligned<int16_t>(out, static_cast<int16_t>(StrToInt(text)));
      return true;
    case FLD_WORD:
      StoreUnaligned<uint16_t>(out, static_cast<uint16_t>(StrToInt(text)));
      return true;
    case FLD_INTEGER:
      StoreUnaligned<int32_t>(out, StrToInt(text));
      return true;
    case FLD_LARGEINT:
      StoreUnaligned<int64_t>(out, StrToInt64(text));
      return true;
    case FLD_FLOAT:
      StoreUnaligned<double>(out, static_cast<double>(EngineTextToFloat(text)));
      return true;
    case FLD_BCD: {
      TBcd bcd;
      CurrencyToBcd(scale, bcd, EngineTextToCurrency(text));
      static_assert(sizeof bcd <= kConstantSize);
      std::memcpy(out, &bcd, sizeof bcd);
      return true;
    }
    default:
      return false;
  }
}

// A wide string's characters as single bytes (characters beyond one byte as '?'), for the
// constraint checks, which compare texts of the table's code page.
std::string NarrowWide(const uint8_t* units, size_t maxUnits) {
  std::string text;
  for (size_t i = 0; i < maxUnits; ++i) {
    const char16_t c = LoadUnaligned<char16_t>(units + 2 * i);
    if (c == 0) break;
    text.push_back(c < 256 ? static_cast<char>(c) : '?');
  }
  return text;
}

std::u16string WidenText(const std::string& text) {
  std::u16string wide;
  for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

// The header's counter follows a value written under it: up to a larger value, and on to the
// value that came after it - which after 2,147,483,647 is 1, so that the values go on from 1
// instead of repeating 1 for ever.
int32_t FollowCounter(int32_t last, int32_t value) {
  if (value == IncWrapToOne(last)) return value;
  return std::max(last, value);
}

bool IndexDefined(const TDataTable& table, int32_t slot) {
  return table.IndexFile().GetIndexDef(slot).FieldCount > 0;
}

// An index whose tree the cursor's owner builds after its writes (DeferredIndexes).
bool IndexDeferred(const TDataCursor& cursor, int32_t slot) {
  return slot < 32 && ((cursor.DeferredIndexes >> slot) & 1u) != 0;
}

// The full-text index has key fields: only then do record writes touch it.
bool HasTextIndex(const TDataTable& table) { return IndexDefined(table, TEXT_INDEX_SLOT); }

// What a record operation's BeginWrite took, for CommitWrite and EndWrite.
struct TWriteScope {
  bool Locked = false;            // the table's write lock
  TDataTable* Own = nullptr;      // the write's own transaction, until it is committed
};

// Whether a write outside a transaction runs in a transaction of its own. Not where no crash
// need keep anything or the files are written only at the close, so that a journal would make
// nothing atomic on the disk: an exclusive cursor or table (its changes stay in the caches until
// the close or a forced flush; it takes no locks), the in-memory database, a scratch table
// (scratchtables.h), a read-only table, a database without locks.
bool WritesInOwnTransaction(const TDataCursor& cursor, const TDataTable& table) {
  const TDataDirectory& db = cursor.Database();
  return !cursor.Exclusive && !table.Exclusive && !table.ReadOnly &&
         table.LockSlot() != nullptr && !db.NoLocks() && !db.IsMemory() &&
         !IsScratchTable(table.Name());
}

// The table's write lock for one record operation, or, inside a transaction (whose locks keep
// other writers out for its whole duration), only the change check.
//
// Outside a transaction the write also runs in a transaction of the table alone
// (TDataTable::StartWriteTransaction), begun once the write lock is held and committed through
// the journal by CommitWrite when the record, its keys, its BLOBs and the header counters are
// all in the caches: a kill or a full disk at any moment leaves the row wholly there or wholly
// absent, never a data file, an index or a header that counts a row the others lack. The write
// lock (the transaction byte, then the range) is taken as before and held to the end, and the
// commit takes no other table lock, so the locking order against other processes' writes and
// transactions is the one it always was. The triggers and the record-error hook's retries run
// outside it: EndWrite has rolled a failed write back (the caches drop the half-made change, the
// header's counters of auto-increment values and record IDs come back from the file) before
// they see it. A record lock taken before the write (a pessimistic edit's) is the cursor's and
// stays; one the write takes and releases is released, by the commit or the rollback when the
// write released it inside.
TWriteScope BeginWrite(TDataCursor& cursor) {
  if (cursor.InTransaction()) {
    cursor.RefreshIfChanged();
    return {};
  }
  cursor.WriteLock();
  TWriteScope scope{.Locked = true};
  TDataTable* table = cursor.Table();
  if (table != nullptr && WritesInOwnTransaction(cursor, *table)) {
    table->StartWriteTransaction();
    scope.Own = table;
  }
  return scope;
}

// The write's own transaction committed, once everything of the record is in the caches (the
// place where a write outside a transaction wrote its files). A failure rolls it back and
// passes on, as a failed write did.
void CommitWrite(TDataCursor& cursor, TWriteScope& scope) {
  if (scope.Own == nullptr) return;
  cursor.Database().CommitTableWrite(*scope.Own);
  scope.Own = nullptr;
  // The commit wrote the headers: this cursor's own change, nothing to refresh for.
  cursor.UpdateChangeCounters();
}

// After a failed write the view is worked out again from what the files hold.
void EndWrite(TDataCursor& cursor, const TWriteScope& scope) {
  if (scope.Own != nullptr) {
    TDataTable& table = *scope.Own;
    SwallowError([&] { table.Rollback(); });
    SwallowError([&] { cursor.RefreshView(); });
  }
  if (scope.Locked) cursor.WriteUnlock();
}

// The stored image of slot n into the current record buffer, as it is now (the write lock or
// the record's lock makes the cache hold what the file holds).
void ReadSlotIntoCurrent(TDataCursor& cursor, int32_t n) {
  TRecord* record = nullptr;
  if (!cursor.FetchRecordBuffer(n, 0, true, record) &&
      !cursor.FetchRecordBuffer(n, 0, true, record))
    RaiseFor(cursor, TABRA_HEADERCORRUPT);
  TRecord& current = *cursor.CurrentRecord();
  std::memcpy(current.Data(), record->Data(),
              std::min<size_t>(record->Size(), size_t(cursor.GetRecordSize())));
  current.SetNumber(n);
  cursor.ReleaseRecordBuffer(record);
  cursor.CalculateFields(current.Data());
}

// Slot n's cached buffer, pinned and stamped with its number; release it on every path.
TRecord* FetchSlot(TDataCursor& cursor, int32_t n) {
  TRecord* record = nullptr;
  if (!cursor.FetchRecordBuffer(n, 0, true, record) &&
      !cursor.FetchRecordBuffer(n, 0, true, record))
    RaiseFor(cursor, TABRA_HEADERCORRUPT);
  return record;
}

bool SameHash(const uint8_t* a, const uint8_t* b) {
  return TDataCursor::GetBufferRecordHash(a) == TDataCursor::GetBufferRecordHash(b);
}

bool IsDeleted(const uint8_t* record) {
  return TDataCursor::GetBufferRecordStatus(record) == RECORD_FREE;
}

void FireTrigger(TDataCursor& cursor, TTriggerKind kind, const uint8_t* oldRecord,
                 uint8_t* newRecord, int32_t recordNo) {
  if (cursor.NoTriggers) return;
  DoTrigger(GetDataEngine(), kind, cursor.GetSession(), oldRecord, newRecord, recordNo, cursor,
            cursor.Database());
}

// Called in the handler of a failed record operation: offers the failure to the record-error
// hook and returns when the hook asks for a retry; otherwise the failure passes on, or the
// operation ends silently with EAbort when the hook asks for that.
void HandleRecordError(TDataCursor& cursor, TRecordOperation operation, uint8_t* record,
                       int32_t recordNo) {
  const std::exception_ptr error = std::current_exception();
  if (cursor.NoTriggers) std::rethrow_exception(error);
  TDataAction action = daFail;
  DoRecordError(GetDataEngine(), operation, cursor.GetSession(), action, error, record,
                recordNo, cursor, cursor.Database());
  if (action == daRetry) return;
  if (action == daAbort) throw EAbort();
  std::rethrow_exception(error);
}

// Key buffers of the record operations below, allocated once per thread: a record operation
// builds and inserts one key per index, and a fresh zeroed MAX_KEY_SIZE buffer for each would
// cost more than the key itself. BuildKey writes the whole key size, so what an earlier key
// left beyond it is never read. None of these operations runs inside another.
struct TKeyScratch {
  std::array<uint8_t, MAX_KEY_SIZE> First{};
  std::array<uint8_t, MAX_KEY_SIZE> Second{};
};
TKeyScratch& KeyScratch() {
  thread_local TKeyScratch scratch;
  return scratch;
}

}  // namespace

// Where an append's unique check found its keys would go, for the insert of the same keys after
// it: one binary search per tree level instead of two. Kept by the cursor from one append to
// the next with the places the inserts took, so that the next append's search and insert try
// them first: a run of ascending keys (the record IDs of the default primary index, an
// incrementing key) then compares twice per level instead of searching. A place is only ever
// a first try, checked against the page before it is taken (TIndexTree::SearchExactKey), so one
// left behind by a tree changed meanwhile, by this cursor or any other, costs only that check.
// A few indexes have places; the others search.
class TKeyPlaces {
public:
  // The slot's place, taken for it when there is room; nil when every place is taken.
  TTreePath* For(int32_t slot) {
    for (int32_t i = 0; i < count_; ++i)
      if (slots_[size_t(i)] == slot) return &paths_[size_t(i)];
    if (count_ == int32_t(slots_.size())) return nullptr;
    slots_[size_t(count_)] = slot;
    TTreePath& path = paths_[size_t(count_++)];
    path.Depth = 0;
    return &path;
  }

private:
  int32_t count_ = 0;
  std::array<int32_t, 4> slots_{};
  std::array<TTreePath, 4> paths_;
};

void TKeyPlacesDeleter::operator()(TKeyPlaces* places) const { delete places; }

namespace {

TKeyPlaces& KeyPlaces(std::unique_ptr<TKeyPlaces, TKeyPlacesDeleter>& places) {
  if (!places) places.reset(new TKeyPlaces);
  return *places;
}

// The levels of `from` a later walk tries first (the parents are found again on the way down).
void KeepPlace(TTreePath& to, const TTreePath& from) {
  to.Depth = from.Depth;
  std::copy_n(from.Position.begin() + 1, from.Depth, to.Position.begin() + 1);
}

// The descriptions an append's unique check looked its indexes up by, for the insert of the
// same keys after it, by slot (nil: not looked up). Nothing between the two changes a
// definition or a description: the write lock keeps other writers out, and the append itself
// selects no index.
using TCheckedDescriptions = std::array<const TKeyDescription*, INDEX_SLOT_COUNT>;

// Calls f(slot, description) for each index a record write keeps, in slot order: those the
// table defines, except the ones the cursor's owner builds afterwards. The indexes are looked
// at through their descriptions (TDataCursor::IndexKeyDescription, or those in `checked`): the
// cursor's active index stays as it is, and nothing is copied for it.
template <class F>
void ForEachWrittenIndex(TDataCursor& cursor, F&& f,
                         const TCheckedDescriptions* checked = nullptr) {
  TDataTable& table = *cursor.Table();
  const int32_t last = table.IndexFile().GetIndexCount();
  for (int32_t slot = 0; slot <= last; ++slot) {
    if (!IndexDefined(table, slot) || IndexDeferred(cursor, slot)) continue;
    const TKeyDescription* desc = checked != nullptr ? (*checked)[size_t(slot)] : nullptr;
    f(slot, desc != nullptr ? *desc : cursor.IndexKeyDescription(slot));
  }
}

// 9729 when a unique index already holds the key of `record`. With `stored` (a post), an index
// whose key the post leaves unchanged is not checked: the key found would be the record's own.
// With `places` (an append), the place each key would go is kept for InsertAllKeys, and with
// `checked` the description of each index looked into.
//
// With `walk` (an append), the way down of the first index the append writes is kept there for
// its insertion (TTreeWalk), when that index is also the last one checked: then nothing of the
// index file is touched between its search and its insertion (the insertions go in slot order
// after every check). A check of a later index lets go of the walk before it starts.
void CheckUniqueKeys(TDataCursor& cursor, const uint8_t* record, const uint8_t* stored,
                     TKeyPlaces* places = nullptr, TCheckedDescriptions* checked = nullptr,
                     TTreeWalk* walk = nullptr) {
  TDataTable& table = *cursor.Table();
  auto& key = KeyScratch().First;
  auto& storedKey = KeyScratch().Second;
  const int32_t last = table.IndexFile().GetIndexCount();
  bool firstWritten = true;
  for (int32_t slot = 0; slot <= last; ++slot) {
    if (!IndexDefined(table, slot) || IndexDeferred(cursor, slot)) continue;
    const bool first = std::exchange(firstWritten, false);
    if (slot != PRIMARY_INDEX_SLOT && table.IndexFile().GetIndexDef(slot).Unique == 0) continue;
    const TKeyDescription& desc = cursor.IndexKeyDescription(slot);
    if (checked != nullptr) (*checked)[size_t(slot)] = &desc;
    if (!desc.Unique()) continue;
    desc.BuildKey(record, key.data());
    if (stored != nullptr) {
      desc.BuildKey(stored, storedKey.data());
      if (desc.CompareKeys(key.data(), storedKey.data(), desc.GetKeySize()) == 0) continue;
    }
    if (walk != nullptr && !first) walk->Release();
    TIndexTree tree(table, slot, desc);
    if (tree.SearchExactKey(key.data(), places != nullptr ? places->For(slot) : nullptr,
                            first ? walk : nullptr))
      tree.RaiseDuplicateKey();
  }
}

// `walk`: what CheckUniqueKeys kept, taken by the insertion into the first index written.
void InsertAllKeys(TDataCursor& cursor, const uint8_t* record, int32_t slotNo,
                   TKeyPlaces& places, const TCheckedDescriptions& checked, TTreeWalk& walk) {
  auto& key = KeyScratch().First;
  ForEachWrittenIndex(
      cursor,
      [&](int32_t slot, const TKeyDescription& desc) {
        desc.BuildKey(record, key.data());
        TIndexTree tree(*cursor.Table(), slot, desc);
        TTreePath* place = places.For(slot);
        tree.InsertKey(key.data(), slotNo, place, &walk);
        if (place != nullptr) KeepPlace(*place, tree.Path());
      },
      &checked);
  if (TSortedKeys* deferred = cursor.DeferredKeys.get();
      deferred != nullptr && deferred->Bytes() <= TSortedKeys::MAX_SORT_BYTES) {
    deferred->KeyDescription().BuildKey(record, key.data());
    deferred->Add(key.data(), slotNo);
  }
}

void DeleteAllKeys(TDataCursor& cursor, const uint8_t* record) {
  auto& key = KeyScratch().First;
  ForEachWrittenIndex(cursor, [&](int32_t slot, const TKeyDescription& desc) {
    desc.BuildKey(record, key.data());
    TIndexTree(*cursor.Table(), slot, desc).DeleteKey(key.data());
  });
}

// Replaces every key that the post changes; returns whether any index was written.
bool ReplaceChangedKeys(TDataCursor& cursor, const uint8_t* oldRecord,
                        const uint8_t* newRecord, int32_t slotNo) {
  auto& oldKey = KeyScratch().First;
  auto& newKey = KeyScratch().Second;
  bool written = false;
  ForEachWrittenIndex(cursor, [&](int32_t slot, const TKeyDescription& desc) {
    desc.BuildKey(newRecord, newKey.data());
    desc.BuildKey(oldRecord, oldKey.data());
    if (desc.CompareKeys(newKey.data(), oldKey.data(), desc.GetKeySize()) == 0) return;
    TIndexTree(*cursor.Table(), slot, desc).ReplaceKey(oldKey.data(), newKey.data(), slotNo);
    written = true;
  });
  return written;
}

// The open BLOBs of the record written to the BLOB file and their block numbers stored in the
// record; returns whether any BLOB was written.
bool WriteRecordBlobs(TDataCursor& cursor, uint8_t* record, bool tableFields) {
  cursor.StampModifiedBlobs(record, tableFields);
  const bool written = cursor.WriteModifiedBlobs();
  cursor.StoreBlobHandles(record, tableFields);
  cursor.FreeAllBlobs(false, true);
  return written;
}

}  // namespace

// --- Record buffers -----------------------------------------------------------------------------

void TDataCursor::ClearRecord(uint8_t* buffer) const {
  std::memset(buffer, 0, size_t(recordSize_));
}

void TDataCursor::InitRecord(uint8_t* buffer) {
  ClearRecord(buffer);
  if (!hasDefaults_) return;
  const int32_t count = GetTableFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& def = *GetTableFieldDefByPosition(position);
    const std::string text = def.DefaultValue.Get();
    if (text.empty() || def.DataType == FLD_BLOB) continue;
    if (def.DataType == FLD_STRING) {
      const std::string value = SameKeyword(text, "CURRENT_GUID") ? NewGuidText() : text;
      if (def.SubType == FLDSUB_WIDE) {
        const std::u16string wide = WidenText(value);
        WriteFieldValue(def, buffer, false, false, wide.c_str());
      } else {
        WriteFieldValue(def, buffer, false, false, value.c_str());
      }
      continue;
    }
    uint8_t stored[kConstantSize];
    if (ConstantToStoredValue(text, def.DataType, def.PhysicalScale, stored))
      WriteFieldValue(def, buffer, false, false, stored);
  }
}

// --- Checks and identifiers ---------------------------------------------------------------------

bool TDataCursor::CheckConstraintValue(const std::string& constant, int32_t kind,
                                       uint8_t dataType, const void* value) const {
  int order = 0;  // the value against the constant
  if (dataType == FLD_STRING) {
    order = LocaleCompareStr(localeId_, static_cast<const char*>(value), constant.c_str(), false,
                             0);
  } else if (dataType == FLD_BCD) {
    TBcd bcd;
    std::memcpy(&bcd, value, sizeof bcd);
    order = Compare3(BcdToCurrency(bcd), EngineTextToCurrency(constant));
  } else {
    uint8_t limit[kConstantSize];
    if (!ConstantToStoredValue(constant, dataType, 0, limit)) return true;
    switch (dataType) {
      case FLD_DATE:
      case FLD_TIME:
      case FLD_INTEGER:
        order = Compare3(LoadUnaligned<int32_t>(value), LoadUnaligned<int32_t>(limit));
        break;
      case FLD_TIMESTAMP:
      case FLD_FLOAT:
        order = Compare3(LoadUnaligned<double>(value), LoadUnaligned<double>(limit));
        break;
      case FLD_SMALLINT:
        order = Compare3(LoadUnaligned<int16_t>(value), LoadUnaligned<int16_t>(limit));
        break;
      case FLD_BOOLEAN:  // False below True
      case FLD_WORD:
        order = Compare3(LoadUnaligned<uint16_t>(value), LoadUnaligned<uint16_t>(limit));
        break;
      case FLD_LARGEINT:
        order = Compare3(LoadUnaligned<int64_t>(value), LoadUnaligned<int64_t>(limit));
        break;
      default:
        return true;
    }
  }
  if (kind == 1) return order >= 0;
  if (kind == 2) return order <= 0;
  return true;
}

void TDataCursor::CheckConstraints(const uint8_t* record) {
  const int32_t count = GetTableFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& def = *GetTableFieldDefByPosition(position);
    const std::string minimum = def.MinValue.Get();
    const std::string maximum = def.MaxValue.Get();
    if (def.Required == 0 && minimum.empty() && maximum.empty()) continue;
    auto raise = [&](uint16_t code) {
      GetDataEngine().RaiseError(code, {.Database = GetDatabaseName(),
                                        .Table = GetDisplayTableName(),
                                        .Field = def.Name.Get()});
    };
    // Room for the value and a terminating zero after the longest string.
    std::vector<uint8_t> value(size_t(def.PhysicalSize) + kConstantSize, 0);
    bool isNull = true;
    ReadFieldValue(def, record, isNull, value.data());
    if (def.Required != 0 && isNull) raise(TABRA_REQDERR);
    const bool isString = def.DataType == FLD_STRING;
    if (isNull && !isString) continue;
    std::string text;
    const void* compared = value.data();
    if (isString) {
      // A null string is checked as the empty string.
      if (isNull)
        text.clear();
      else if (def.SubType == FLDSUB_WIDE)
        text = NarrowWide(value.data(), def.PhysicalSize / 2);
      else
        text.assign(reinterpret_cast<const char*>(value.data()),
                    strnlen(reinterpret_cast<const char*>(value.data()), def.PhysicalSize));
      compared = text.c_str();
    }
    if (!minimum.empty() && !CheckConstraintValue(minimum, 1, def.DataType, compared))
      raise(TABRA_MINVALERR);
    if (!maximum.empty() && !CheckConstraintValue(maximum, 2, def.DataType, compared))
      raise(TABRA_MAXVALERR);
  }
}

void TDataCursor::AssignAutoIncValues(uint8_t* record, bool updateHeader) {
  const int32_t count = GetTableFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& def = *GetTableFieldDefByPosition(position);
    if (!IsAutoIncField(def)) continue;
    bool isNull = true;
    int32_t value = 0;
    ReadFieldValue(def, record, isNull, &value);
    if (!updateHeader) {
      if (!isNull) continue;
      const int32_t next = IncWrapToOne(GetLastAutoInc());
      WriteFieldValue(def, record, false, false, &next);
    } else {
      const int32_t last = GetLastAutoInc();
      const int32_t followed = isNull ? last : FollowCounter(last, value);
      if (followed != last) SetLastAutoInc(followed);
      GetSession().LastAutoInc = followed;
    }
  }
}

void TDataCursor::AssignRecordID(uint8_t* record, bool updateHeader) {
  if (updateHeader) {
    const int32_t last = GetLastRecordID();
    const int32_t followed = FollowCounter(last, GetBufferRecordID(record));
    if (followed != last) SetLastRecordID(followed);
  } else if (!KeepRecordIDs) {
    SetBufferRecordID(record, IncWrapToOne(GetLastRecordID()));
  }
}

void TDataCursor::ComputeRecordHash(const uint8_t* record, TDigest& out) {
  const size_t size = size_t(recordSize_ - RECORD_HEADER_SIZE);
  if (!OpenTable().HasBlobFields() && !ResultCursor) {
    out = MD5DigestBuffer(record + RECORD_HEADER_SIZE, size);
    return;
  }
  uint8_t* scratch = hashRecord_->Data();
  std::memset(scratch, 0, size_t(recordSize_));
  for (const auto& def : fieldDefs_) {
    if (def->DataType == FLD_BLOB || def->Hidden != 0 || def->FieldNo < 0) continue;
    const size_t offset = def->Offset;
    const size_t slot = size_t(def->PhysicalSize) + 1;
    if (offset < size_t(RECORD_HEADER_SIZE) || offset + slot > size_t(recordSize_)) continue;
    std::memcpy(scratch + offset, record + offset, slot);
  }
  out = MD5DigestBuffer(scratch + RECORD_HEADER_SIZE, size);
}

// --- Filter sets after a write ------------------------------------------------------------------

void TDataCursor::UpdateFilterSetsForRecord(int32_t n, const uint8_t* newRecord,
                                            const uint8_t* oldRecord) {
  ComputeRangeBounds();
  if (!Filtered) return;
  RetestRecordInFilterSets(n, newRecord, oldRecord);
  CombineFilterSets();
  UpdateSortedKeyForRecord(n, newRecord, oldRecord);
}

void TDataCursor::RemoveRecordFromFilterSets(int32_t n, const uint8_t* record) {
  ComputeRangeBounds();
  if (!Filtered) return;
  ClearRecordFromFilterSets(n);
  CombineFilterSets();
  RemoveSortedKey(record);
}

// --- Reading the current record -----------------------------------------------------------------

int32_t TDataCursor::GetCurrentRecord(uint8_t* buffer, bool forEdit) {
  if (remote_ != nullptr) return remote_->GetCurrentRecord(buffer, forEdit);
  Finally(
      [&] {
        CheckForChanges();
        if (!forEdit) {
          ReadCurrentRecord(0);
          SkipRejectedRecords(0);
          return;
        }
        // Off the ends there is no record to edit: nothing is locked for an edit that cannot
        // start.
        if (BOF || EOF_) return;
        TRecord& current = *currentRecord_;
        const int32_t n = current.Number();
        std::memcpy(oldRecord_->Data(), current.Data(), size_t(recordSize_));
        oldRecord_->SetNumber(n);
        if (GetSession().LockProtocol() == lpOptimistic) {
          if (!SameHash(buffer, oldRecord_->Data()) || IsDeleted(current.Data()))
            RaiseTableError(TABRA_KEYORRECDELETED);
          return;
        }
        LockRecord(n);
        if (Exclusive) return;
        // The record as stored now: the lock may have found the table changed.
        try {
          ReadSlotIntoCurrent(*this, n);
          if (!SameHash(buffer, current.Data()) || IsDeleted(current.Data()))
            RaiseTableError(TABRA_KEYORRECDELETED);
        } catch (...) {
          UnlockRecord(n);
          throw;
        }
      },
      [&] { ReadUnlock(); });
  int32_t result = 0;
  if (BOF && EOF_)
    result = TABRA_NOCURRREC;
  else if (BOF)
    result = TABRA_BOF;
  else if (EOF_)
    result = TABRA_EOF;
  if (result != 0) {
    ClearRecord(buffer);
    return result;
  }
  std::memcpy(buffer, currentRecord_->Data(), size_t(recordSize_));
  return 0;
}

int32_t TDataCursor::CloneCurrentRecord(uint8_t* buffer) {
  // A remote cursor clones the record the server reads now, its BLOBs opened through it.
  std::vector<uint8_t> remoteCurrent;
  if (remote_ != nullptr) {
    remoteCurrent.assign(size_t(recordSize_), 0);
    const int32_t code = remote_->GetCurrentRecord(remoteCurrent.data(), false);
    if (code != 0) return code;
  } else {
    Finally(
        [&] {
          CheckForChanges();
          ReadCurrentRecord(0);
          SkipRejectedRecords(0);
        },
        [&] { ReadUnlock(); });
    if ((BOF && EOF_) || currentRecord_->Number() == 0) return TABRA_NOCURRREC;
  }
  if (buffer == nullptr) return 0;
  ClearRecord(buffer);
  uint8_t* current = remote_ != nullptr ? remoteCurrent.data() : currentRecord_->Data();
  for (int32_t field = 1; field <= fieldCount_; ++field) {
    const TFieldDefinition& def = *GetFieldDefByPosition(field);
    std::vector<uint8_t> value(size_t(def.PhysicalSize) + kConstantSize, 0);
    bool isNull = true;
    ReadFieldValue(def, current, isNull, value.data());
    if (isNull || IsAutoIncField(def)) continue;  // the clone draws its own value
    if (def.DataType != FLD_BLOB) {
      SetField(field, buffer, false, false, value.data());
      continue;
    }
    const int32_t size = OpenBlob(field, current, 1, false, false, false);
    std::vector<uint8_t> content(size_t(std::max(size, 0)));
    Finally(
        [&] {
          if (size > 0) GetBlob(field, current, false, 0, size, content.data());
        },
        [&] { FreeBlob(field, current, false, false); });
    OpenBlob(field, buffer, 2, false, false, false);
    if (size > 0) PutBlob(field, buffer, false, 0, size, content.data());
  }
  return 0;
}

void TDataCursor::CancelRecord() {
  if (remote_ != nullptr) {
    remote_->CancelRecord();
  } else if (table_ != nullptr && GetSession().LockProtocol() == lpPessimistic) {
    const int32_t n =
        oldRecord_->Number() != 0 ? oldRecord_->Number() : currentRecord_->Number();
    if (n > 0 && table_->IsRecordLocked(n)) UnlockRecord(n);
  }
  if (oldRecord_ != nullptr) {
    ClearRecord(oldRecord_->Data());
    oldRecord_->SetNumber(0);
  }
}

// --- Writes -------------------------------------------------------------------------------------

void TDataCursor::AppendRecord(uint8_t* record, const TAppendOptions& options) {
  CheckWritable();
  if (remote_ != nullptr) {
    std::vector<TRemoteBlobValue> blobs;
    const std::vector<uint8_t> image = RemoteRecordImage(record, blobs);
    remote_->AppendRecord(image.data(), options.Reposition, blobs);
    if (hasAutoInc_) GetSession().LastAutoInc = remote_->LastAutoInc();
    return;
  }
  TDataTable& table = OpenTable();
  TRecord& old = *oldRecord_;
  TRecord& current = *currentRecord_;
  TRecord& fresh = *newRecord_;
  auto clearOld = [&] {
    ClearRecord(old.Data());
    old.SetNumber(0);
  };
  for (;;) {
    clearOld();
    FireTrigger(*this, tkBeforeInsert, old.Data(), record, -1);
    try {
      int32_t slot = 0;
      // Each step's undo runs, in reverse order, however the steps after it end (Finally: no
      // scope guard per record written).
      TWriteScope write = BeginWrite(*this);
      Finally(
          [&] {
            slot = GetFreeRecordSlot();
            old.SetNumber(slot);
            LockRecord(slot);
            Finally(
                [&] {
                  bool stored = false;
                  TActiveIndexKeeper keeper(*this);
                  TKeyPlaces& places = KeyPlaces(keyPlaces_);
                  TCheckedDescriptions checked{};
                  Finally(
                      [&] {
                        std::memcpy(fresh.Data(), record, size_t(recordSize_));
                        if (options.ForeignImage) AdoptForeignImage(fresh.Data(), nullptr);
                        fresh.SetNumber(slot);
                        SetBufferRecordStatus(fresh.Data(), LocalCopy ? 3 : RECORD_IN_USE);
                        if (!options.KeepRecordNumber) SetBufferRecordNumber(fresh.Data(), 0);
                        if (hasAutoInc_ && !options.KeepAutoIncValues)
                          AssignAutoIncValues(fresh.Data(), false);
                        if (hasConstraints_) CheckConstraints(fresh.Data());
                        AssignRecordID(fresh.Data(), false);
                        if (options.ComputeHash) {
                          TDigest digest;
                          ComputeRecordHash(fresh.Data(), digest);
                          SetBufferRecordHash(fresh.Data(), digest);
                        }
                        // Released at the latest when this step ends, before the flush
                        // below or any cleanup after a failure.
                        TTreeWalk walk;
                        if (!options.SkipUniqueCheck)
                          CheckUniqueKeys(*this, fresh.Data(), nullptr, &places, &checked,
                                          AppendKeepsTreeWalks ? &walk : nullptr);
                        // Nothing of the record has been written up to here.
                        TRecord* slotBuffer = nullptr;
                        if (!AllocateRecordSlot(slotBuffer) || slotBuffer == nullptr)
                          RaiseTableError(TABRA_HEADERCORRUPT);
                        bool blobsWritten = false;
                        Finally(
                            [&] {
                              uint8_t* image = slotBuffer->Data();
                              std::memcpy(image, fresh.Data(), size_t(recordSize_));
                              slotBuffer->Modified = true;
                              IncrementRecordCount();
                              stored = true;
                              if (hasAutoInc_) AssignAutoIncValues(image, true);
                              AssignRecordID(image, true);
                              InsertAllKeys(*this, image, slot, places, checked, walk);
                              walk.Release();  // taken by the insertion; nothing kept now
                              if (HasTextIndex(table)) IndexNewRecordText(image);
                              if (table.HasBlobFields())
                                blobsWritten = WriteRecordBlobs(*this, image, false);
                              std::memcpy(current.Data(), image, size_t(recordSize_));
                              current.SetNumber(slot);
                              RecordNumber = slot;  // the position in physical order
                              SetBufferRecordNumber(record, slot);
                            },
                            [&] { ReleaseRecordBuffer(slotBuffer); });
                        FlushBuffers({.BlobsWritten = blobsWritten,
                                      .IndexWritten = true,
                                      .DataWritten = true});
                        CommitWrite(*this, write);
                      },
                      [&] {
                        keeper.Restore();
                        if (!options.Reposition) return;
                        if (stored) UpdateFilterSetsForRecord(slot, current.Data(), nullptr);
                        positionUnread_ = false;  // the buffer's record is the one to find
                        Reposition();
                      });
                },
                [&] { UnlockRecord(slot); });
          },
          [&] { EndWrite(*this, write); });
      FireTrigger(*this, tkAfterInsert, old.Data(), current.Data(), slot);
      clearOld();
      return;
    } catch (...) {
      clearOld();
      HandleRecordError(*this, roInsert, record, -1);
    }
  }
}

void TDataCursor::ModifyRecord(uint8_t* record, const TModifyOptions& options) {
  CheckWritable();
  if (remote_ != nullptr) {
    std::vector<TRemoteBlobValue> blobs;
    const std::vector<uint8_t> image = RemoteRecordImage(record, blobs);
    remote_->ModifyRecord(image.data(), options.UnlockAfter, options.Reposition, blobs);
    return;
  }
  TDataTable& table = OpenTable();
  TRecord& old = *oldRecord_;
  TRecord& current = *currentRecord_;
  TRecord& fresh = *newRecord_;
  // The record being edited: the one GetCurrentRecord copied for the edit.
  const int32_t n = old.Number() != 0 ? old.Number() : current.Number();
  if (n <= 0) RaiseTableError(TABRA_NOCURRREC);
  const bool optimistic = GetSession().LockProtocol() == lpOptimistic;
  // The edit's copy survives a failed attempt, so that a retry has the old values for its
  // triggers and the hash the edit started from.
  const std::vector<uint8_t> editCopy(old.Data(), old.Data() + recordSize_);
  auto releaseOld = [&] {
    if (table.HasBlobFields() && !NoTriggers) ReleaseRecordBlobs(old.Data(), false);
    ClearRecord(old.Data());
    old.SetNumber(0);
  };
  for (;;) {
    std::memcpy(old.Data(), editCopy.data(), editCopy.size());
    old.SetNumber(n);
    FireTrigger(*this, tkBeforeUpdate, old.Data(), record, n);
    try {
      auto release = ScopeExit(releaseOld);
      {
        // Each step's undo runs, in reverse order, however the steps after it end.
        bool recordLocked = false;
        TWriteScope write = BeginWrite(*this);
        auto endWrite = ScopeExit([&] {
          if (recordLocked) UnlockRecord(n);
          EndWrite(*this, write);
        });
        ReadSlotIntoCurrent(*this, n);
        // A freed slot is never written over, whatever the protocol: its image carries the
        // free list.
        if (IsDeleted(current.Data())) RaiseTableError(TABRA_KEYORRECDELETED);
        // An edit whose lock was given up is checked as an optimistic one, and keeps the lock
        // it takes again.
        const bool relock = options.RelockEdit && !optimistic && !table.IsRecordLocked(n) &&
                            !table.IsTableLocked() && !table.IsTableLockRetained();
        if ((optimistic || relock) && !Exclusive) {
          if (!SameHash(old.Data(), current.Data())) RaiseTableError(TABRA_KEYORRECDELETED);
          LockRecord(n);
          recordLocked = optimistic;
        }
        bool written = false;
        TActiveIndexKeeper keeper(*this);
        auto restorePosition = ScopeExit([&] {
          keeper.Restore();
          if (!options.Reposition) return;
          if (written) UpdateFilterSetsForRecord(n, fresh.Data(), old.Data());
          positionUnread_ = false;  // the buffer's record is the one to find
          Reposition();
        });
        std::memcpy(fresh.Data(), record, size_t(recordSize_));
        if (options.ForeignImage) AdoptForeignImage(fresh.Data(), current.Data());
        fresh.SetNumber(n);
        SetBufferRecordStatus(fresh.Data(), LocalCopy ? 3 : RECORD_IN_USE);
        if (hasConstraints_) CheckConstraints(fresh.Data());
        if (!KeepRecordIDs) SetBufferRecordID(fresh.Data(), GetBufferRecordID(current.Data()));
        if (!LocalCopy) {
          TDigest digest;
          ComputeRecordHash(fresh.Data(), digest);
          SetBufferRecordHash(fresh.Data(), digest);
        }
        if (!options.SkipUniqueCheck) CheckUniqueKeys(*this, fresh.Data(), current.Data());
        // Nothing of the record has been written up to here.
        bool indexWritten = false;
        bool blobsWritten = false;
        TRecord* slotBuffer = FetchSlot(*this, n);
        {
          auto releaseSlot = ScopeExit([&] { ReleaseRecordBuffer(slotBuffer); });
          uint8_t* image = slotBuffer->Data();
          std::memcpy(image, fresh.Data(), size_t(recordSize_));
          slotBuffer->Modified = true;
          written = true;
          AssignRecordID(image, true);
          indexWritten = ReplaceChangedKeys(*this, current.Data(), image, n);
          if (HasTextIndex(table) && ReindexRecordText(image, current.Data())) indexWritten = true;
          if (table.HasBlobFields()) blobsWritten = WriteRecordBlobs(*this, image, false);
          std::memcpy(current.Data(), image, size_t(recordSize_));
          current.SetNumber(n);
          std::memcpy(fresh.Data(), image, size_t(recordSize_));
        }
        FlushBuffers(
            {.BlobsWritten = blobsWritten, .IndexWritten = indexWritten, .DataWritten = true});
        CommitWrite(*this, write);
        if (options.UnlockAfter && !optimistic && table.IsRecordLocked(n)) UnlockRecord(n);
      }
      FireTrigger(*this, tkAfterUpdate, old.Data(), fresh.Data(), n);
      return;
    } catch (...) {
      HandleRecordError(*this, roUpdate, record, n);
    }
  }
}

void TDataCursor::DeleteRecord(uint8_t* record, bool reposition) {
  CheckWritable();
  if (remote_ != nullptr) {
    std::vector<TRemoteBlobValue> blobs;
    const std::vector<uint8_t> image = RemoteRecordImage(record, blobs);
    remote_->DeleteRecord(image.data(), reposition);
    return;
  }
  TDataTable& table = OpenTable();
  TRecord& old = *oldRecord_;
  TRecord& current = *currentRecord_;
  TRecord& fresh = *newRecord_;
  const int32_t n = current.Number();
  if (n <= 0) RaiseTableError(TABRA_NOCURRREC);
  // The old record's BLOBs opened for the triggers go with it, whether the delete went through
  // or failed.
  auto clearOld = [&] {
    if (table.HasBlobFields() && !NoTriggers) ReleaseRecordBlobs(old.Data(), false);
    ClearRecord(old.Data());
    old.SetNumber(0);
  };
  for (;;) {
    std::memcpy(old.Data(), current.Data(), size_t(recordSize_));
    old.SetNumber(n);
    FireTrigger(*this, tkBeforeDelete, old.Data(), current.Data(), n);
    try {
      {
        // Each step's undo runs, in reverse order, however the steps after it end.
        TWriteScope write = BeginWrite(*this);
        auto endWrite = ScopeExit([&] { EndWrite(*this, write); });
        ReadSlotIntoCurrent(*this, n);
        // A freed slot is never freed twice, whatever the cursor: that would loop the free
        // list.
        if (IsDeleted(current.Data()) || (!Exclusive && !SameHash(record, current.Data())))
          RaiseTableError(TABRA_KEYORRECDELETED);
        LockRecord(n);
        auto unlock = ScopeExit([&] { UnlockRecord(n); });
        bool removed = false;
        TActiveIndexKeeper keeper(*this);
        auto restorePosition = ScopeExit([&] {
          keeper.Restore();
          if (!reposition) return;
          if (removed) RemoveRecordFromFilterSets(n, old.Data());
          positionUnread_ = false;  // the buffer's record is the one to find
          Reposition();
        });
        bool blobsWritten = false;
        TRecord* slotBuffer = FetchSlot(*this, n);
        {
          auto releaseSlot = ScopeExit([&] { ReleaseRecordBuffer(slotBuffer); });
          uint8_t* image = slotBuffer->Data();
          std::memcpy(image, current.Data(), size_t(recordSize_));
          slotBuffer->Modified = true;
          DeleteAllKeys(*this, image);
          DecrementRecordCount();
          removed = true;
          const bool text = HasTextIndex(table);
          if (table.HasBlobFields()) {
            EmptyRecordBlobs(image);
            if (text) UnindexRecordText(image);
            blobsWritten = WriteRecordBlobs(*this, image, true);
          } else if (text) {
            UnindexRecordText(image);
          }
          FreeRecordSlot(slotBuffer);
          std::memcpy(current.Data(), image, size_t(recordSize_));
          current.SetNumber(n);
        }
        FlushBuffers({.BlobsWritten = blobsWritten, .IndexWritten = true, .DataWritten = true});
        CommitWrite(*this, write);
      }
      ClearRecord(fresh.Data());
      fresh.SetNumber(n);
      FireTrigger(*this, tkAfterDelete, old.Data(), fresh.Data(), n);
      clearOld();
      return;
    } catch (...) {
      clearOld();
      HandleRecordError(*this, roDelete, record, n);
    }
  }
}

}  // namespace tb
