// The active index of a cursor and the key operations on it: selecting an index (which reloads
// the key description and sets up the page buffers for it) and the B-tree operations of the
// active index as the record and index code use them.
#include <cstring>
#include <stdexcept>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/btree.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"

namespace tb {

void TDataCursor::LoadKeyDescription(int32_t slot) {
  OpenTable();
  KeepKeyDescription();
  if (slot < 0 || slot > TEXT_INDEX_SLOT)
    keyDesc_.Clear();
  else
    keyDesc_ = CachedKeyDescription(slot);
  // The position's page copy has the layout of the active index's pages (a record write's walk
  // through the indexes reads no page copy: it keeps the one it has).
  if (indexWalk_ && currentPage_) return;
  listedPosition_ = false;
  if (currentPage_)
    currentPage_->Clear(keyDesc_.IndexNo());
  else
    currentPage_ = CreatePageBuffer();
}

const TKeyDescription& TDataCursor::CachedKeyDescription(int32_t slot) {
  TDataTable& table = OpenTable();
  const TIndexDefinition& definition = table.IndexFile().GetIndexDef(slot);
  const int32_t recordSize = table.DataFile().GetRecordSize();
  if (const TKeyDescription* cached =
          keyDescCache_.Find(slot, definition, localeId_, recordSize))
    return *cached;
  // The names for a load's error message are only put together when the cache misses.
  const TDataTable& t = table;
  return keyDescCache_.Get(slot, definition, [&t](int32_t n) { return t.GetFieldByNumber(n); },
                           localeId_, GetLocaleOrder(GetDataEngine(), localeId_), recordSize,
                           {.Database = GetDatabaseName(), .Table = GetDisplayTableName()});
}

const TKeyDescription& TDataCursor::IndexKeyDescription(int32_t slot) {
  if (slot == keyDesc_.IndexNo()) return keyDesc_;
  return CachedKeyDescription(slot);
}

void TDataCursor::SelectIndex(int32_t slot) {
  if (slot == keyDesc_.IndexNo()) return;
  LoadKeyDescription(slot);
  if (slot == PHYSICAL_ORDER_SLOT) Filtered = true;
}

int32_t TDataCursor::ActiveIndex() const { return keyDesc_.IndexNo(); }

bool TDataCursor::IsIndexUnique() const { return keyDesc_.HasIndex() && keyDesc_.Unique(); }

void TDataCursor::BuildKey(const uint8_t* record, uint8_t* key) const {
  keyDesc_.BuildKey(record, key);
}

int TDataCursor::CompareKeys(const uint8_t* a, const uint8_t* b, int32_t n) const {
  return keyDesc_.CompareKeys(a, b, n);
}

namespace {
void RequireIndex(const TKeyDescription& key) {
  if (!key.HasIndex()) throw std::logic_error("no active index");
}
}  // namespace

bool TDataCursor::KeyExists(const uint8_t* key) {
  RequireIndex(keyDesc_);
  return TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).KeyExists(key);
}

void TDataCursor::InsertKey(const uint8_t* key, int32_t recordNo) {
  RequireIndex(keyDesc_);
  TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).InsertKey(key, recordNo);
}

void TDataCursor::DeleteKey(const uint8_t* key) {
  RequireIndex(keyDesc_);
  TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).DeleteKey(key);
}

void TDataCursor::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNo) {
  RequireIndex(keyDesc_);
  TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).ReplaceKey(oldKey, newKey, recordNo);
}

void TDataCursor::RaiseDuplicateKey() {
  RequireIndex(keyDesc_);
  TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).RaiseDuplicateKey();
}

void TDataCursor::FreeIndexPages(int32_t page) {
  RequireIndex(keyDesc_);
  TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).FreeIndexPages(page);
}

bool TDataCursor::VerifyIndexKey(const uint8_t* key, int32_t recordNo) {
  RequireIndex(keyDesc_);
  return TIndexTree(OpenTable(), keyDesc_.IndexNo(), keyDesc_).VerifyIndexKey(key, recordNo);
}

TPage* TDataCursor::AllocateIndexPage() {
  RequireIndex(keyDesc_);
  return OpenTable().IndexFile().AllocatePage(keyDesc_.IndexNo());
}

TPage* TDataCursor::AllocateTextParamPage() {
  return OpenTable().IndexFile().AllocatePage(TEXT_INDEX_SLOT);
}

void TDataCursor::FreeIndexPage(TPage& page) { OpenTable().IndexFile().FreePage(page); }

bool TDataCursor::FetchTextParamRootPage(TPage*& out) {
  out = nullptr;
  const int32_t first = GetTextParamRootPage();
  if (first == 0) return false;
  // A fetch that asks for a restart found the table changed: the page is simply read again.
  for (int32_t restarts = 0; !FetchTextParamPage(first, out);) CountRestart(restarts);
  if (!out->IsDataPage()) {
    ReleaseIndexPage(out);
    out = nullptr;
    RaiseTableError(TABRA_INDEXCORRUPT);
  }
  return true;
}

namespace {
constexpr int32_t BLOB_ID_OFFSET = 5;  // null flag, then the 4-byte block reference
}  // namespace

int32_t TDataCursor::GetBlobChainID(int32_t field, const uint8_t* record,
                                    bool tableFields) const {
  const TFieldDefinition& def = tableFields ? *GetTableFieldDef(field) : *GetFieldDef(field);
  int32_t id = 0;
  std::memcpy(&id, record + int32_t(def.Offset) + BLOB_ID_OFFSET, 4);
  return id;
}

void TDataCursor::SetBlobChainID(int32_t field, uint8_t* record, bool tableFields, int32_t id) {
  const TFieldDefinition& def = tableFields ? *GetTableFieldDef(field) : *GetFieldDef(field);
  std::memcpy(record + int32_t(def.Offset) + BLOB_ID_OFFSET, &id, 4);
}

}  // namespace tb
