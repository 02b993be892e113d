// The index file: header, definitions, pages and the free-page list. Layout in indexfile.h;
// the header checks and the repair are in indexverify.cpp.
#include "engine/storage/files/indexfile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/definitionmemo.h"
#include "engine/storage/files/tableheader.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

static_assert(INDEX_HEADER_SIZE == TABLE_FILE_HEADER_SIZE);
static_assert(offsetof(TIndexFileHeader, Version) == TABLE_HEADER_VERSION_OFFSET);
static_assert(offsetof(TIndexFileHeader, Signature) == TABLE_HEADER_SIGNATURE_OFFSET);

namespace {

// Bytes of one page object besides its data, counted against the cache's memory budget.
constexpr int32_t kPageObjectSize = static_cast<int32_t>(sizeof(TPage));

TIndexFileHeader ZeroHeader() {
  TIndexFileHeader h;
  std::memset(&h, 0, sizeof h);
  return h;
}

// Every slot back to the empty (all-zero) definition: one clear of the 24 KB, not a copy of an
// empty definition into each slot (a table's creation and each close of its index file), and
// none where no slot was written since the last clear.
void ClearDefinitions(std::array<TIndexDefinition, INDEX_SLOT_COUNT>& definitions,
                      bool& cleared) {
  if (!cleared) std::memset(static_cast<void*>(definitions.data()), 0, sizeof definitions);
  cleared = true;
}

}  // namespace

// The definitions start zeroed (their initialiser), as EmptyIndexDefinition is.
TIndexFile::TIndexFile(TBufferedTable& table) : TBufferedFile(table) { header_ = ZeroHeader(); }

TIndexFile::~TIndexFile() {
  // A destructor must not throw; closing reports nothing that could still be acted on.
  SwallowError([&] { Close(); });
}

// --- File --------------------------------------------------------------------------------

void TIndexFile::Open() {
  if (IsOpen()) return;
  TBufferedFile::Open();
  try {
    // The definitions were cleared when the file closed; ReadDefinitions replaces them all.
    header_ = ZeroHeader();
    definitionsModified_ = false;
    ReadHeader();
    if (const uint16_t code = TableHeaderFormatError(
            GetDataEngine(), reinterpret_cast<const uint8_t*>(&header_), sizeof header_))
      RaiseBufferError(code);
    if (header_.IndexCount > MAX_SECONDARY_INDEXES) RaiseBufferError(TABRA_HEADERCORRUPT);
    ReadDefinitions();
    ResetCache();
  } catch (...) {
    // A file left open after a refused open would skip every check at the next Open.
    SwallowError([&] { Close(); });
    throw;
  }
}

void TIndexFile::Close() {
  // A closed file shows no definitions. One closed already has none to clear: a table's
  // close and then its destruction each close the file, and clearing 32 slots is not free.
  if (IsOpen()) ClearDefinitions(definitions_, definitionsCleared_);
  definitionsModified_ = false;
  TBufferedFile::Close();
}

void TIndexFile::CreateFile() {
  TBufferedFile::CreateFile();
  header_ = ZeroHeader();
  ClearDefinitions(definitions_, definitionsCleared_);
  definitionsModified_ = false;
  StampTableHeader(GetDataEngine(), reinterpret_cast<uint8_t*>(&header_));
  header_.NextPage = 1;
  SetModified();
  ResetCache();
}

void TIndexFile::EmptyFile() {
  TBufferedFile::EmptyFile();
  header_.Version = TABLE_FORMAT_VERSION;
  header_.ChangeCount = 0;
  header_.NextPage = 1;
  header_.FreePage = 0;
  for (int32_t slot = 0; slot < INDEX_SLOT_COUNT; ++slot) {
    header_.RootPages[slot] = 0;
    header_.DataRootPages[slot] = 0;
  }
  SetModified();
}

// --- Buffered-file slots -------------------------------------------------------------------

std::unique_ptr<TBuffer> TIndexFile::CreateBuffer() {
  // Every page computation below trusts the page size; one outside the format is corruption.
  if (!IsValidIndexPageSize(GetBufferSize())) RaiseCorrupt();
  return std::make_unique<TPage>(*this);
}

void TIndexFile::RaiseCorrupt() { RaiseBufferError(TABRA_INDEXCORRUPT); }

void TIndexFile::CheckCanGrow() {
  if (!IsValidIndexPageSize(GetBufferSize())) RaiseCorrupt();
  // NextPage must stay a positive 32-bit number after the append.
  if (header_.NextPage >= INT32_MAX)
    RaiseTableFull(INT32_MAX - 1, "pages, the most an index file holds");
  if (GetFileEnd() > GetDataEngine().MaxFileSize)
    RaiseTableFull(GetDataEngine().MaxFileSize, kLargestFileLimit);
}

void TIndexFile::BufferAppended() {
  header_.NextPage = header_.NextPage + 1;
  SetModified();
}

int32_t TIndexFile::GetMaxBufferCount() const {
  const TDataEngine& engine = GetDataEngine();
  const int32_t usable = GetBufferDataSize();
  int32_t count = usable > 0 ? engine.MaxTableIndexBufferSize / (usable + kPageObjectSize)
                             : engine.MaxTableIndexBufferCount;
  count = std::min(count, engine.MaxTableIndexBufferCount);
  return std::max(count, 1);
}

int32_t TIndexFile::GetLastBufferNumber() const {
  // A damaged NextPage must not make the cache compute with a negative or overflowing count.
  const int64_t last = static_cast<int64_t>(header_.NextPage) - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(last, 0, INT32_MAX - 1));
}

// --- Header --------------------------------------------------------------------------------

void TIndexFile::ReadHeader() {
  TIndexFileHeader image;
  {
    TFileSectionGuard guard(*this);
    if (Seek(0, 0) != 0) GetDataEngine().RaiseError(TABRA_READERR, {.Table = GetFileName()});
    Read(&image, INDEX_HEADER_SIZE);
  }
  if (TCipherContext* cipher = CipherContext())
    GetDataEngine().DecryptBuffer(*cipher, &image, INDEX_HEADER_SIZE);
  header_ = image;
  header_.Modified = 0;
}

bool TIndexFile::WriteHeader(bool force) {
  if (!force && header_.Modified == 0) return false;
  header_.ChangeCount = header_.ChangeCount + 1;
  TIndexFileHeader image = header_;
  if (TCipherContext* cipher = CipherContext())
    GetDataEngine().EncryptBuffer(*cipher, &image, INDEX_HEADER_SIZE);
  {
    TFileSectionGuard guard(*this);
    if (Seek(0, 0) != 0) GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = GetFileName()});
    Write(&image, INDEX_HEADER_SIZE);
  }
  Table().SetWritten();
  header_.Modified = 0;
  return true;
}

void TIndexFile::MarkHeaderChanged() {
  header_.ChangeCount = header_.ChangeCount + 1;
  SetModified();
  Table().SetWritten();
}

bool TIndexFile::HeaderChanged() {
  const uint32_t before = header_.ChangeCount;
  ReadHeader();
  return header_.ChangeCount != before;
}

void TIndexFile::GetHeader(void* dest) const { std::memcpy(dest, &header_, INDEX_HEADER_SIZE); }

// --- Definitions ---------------------------------------------------------------------------

void TIndexFile::ReadDefinitions() {
  // Read into a buffer on the stack first, so that the slots stay as they were when the read
  // fails; then one copy of the slots in use. (A heap area of all slots, filled with empty
  // definitions and then copied slot by slot, cost more than the read: it runs at every open.)
  alignas(TIndexDefinition) uint8_t area[INDEX_DEFINITION_AREA_SIZE];
  {
    TFileSectionGuard guard(*this);
    if (Seek(0, INDEX_HEADER_SIZE) != INDEX_HEADER_SIZE)
      GetDataEngine().RaiseError(TABRA_READERR, {.Table = GetFileName()});
    Read(area, INDEX_DEFINITION_AREA_SIZE);
  }
  if (TCipherContext* cipher = CipherContext())
    DecryptDefinitionArea(GetDataEngine(), *cipher, area, INDEX_DEFINITION_AREA_SIZE);
  // Another process may have written a header this one has not checked: never trust the count.
  const int32_t count = std::min<int32_t>(header_.IndexCount, MAX_SECONDARY_INDEXES);
  // The slots in use and the full-text slot from the file, the rest empty (all zero).
  static_assert(TEXT_INDEX_SLOT == INDEX_SLOT_COUNT - 1);
  constexpr size_t kSlot = sizeof(TIndexDefinition);
  auto* slots = reinterpret_cast<uint8_t*>(definitions_.data());
  std::memcpy(slots, area, size_t(count + 1) * kSlot);
  if (!definitionsCleared_)
    std::memset(slots + size_t(count + 1) * kSlot, 0, size_t(TEXT_INDEX_SLOT - count - 1) * kSlot);
  std::memcpy(slots + size_t(TEXT_INDEX_SLOT) * kSlot, area + size_t(TEXT_INDEX_SLOT) * kSlot,
              kSlot);
  definitionsModified_ = false;
  definitionsCleared_ = false;
}

bool TIndexFile::WriteDefinitions(bool force) {
  if (!force && !definitionsModified_) return false;
  // The slots in use and the full-text slot, the rest empty (all zero), assembled on the stack
  // as ReadDefinitions reads them (a heap area filled with copies of the empty definition cost
  // an allocation and 32 copies at every table's creation).
  const int32_t count = std::min<int32_t>(header_.IndexCount, MAX_SECONDARY_INDEXES);
  static_assert(TEXT_INDEX_SLOT == INDEX_SLOT_COUNT - 1);
  static_assert(size_t(INDEX_DEFINITION_AREA_SIZE) ==
                size_t(INDEX_SLOT_COUNT) * sizeof(TIndexDefinition));
  constexpr size_t kSlot = sizeof(TIndexDefinition);
  alignas(TIndexDefinition) uint8_t area[INDEX_DEFINITION_AREA_SIZE];
  const auto* slots = reinterpret_cast<const uint8_t*>(definitions_.data());
  std::memcpy(area, slots, size_t(count + 1) * kSlot);
  std::memset(area + size_t(count + 1) * kSlot, 0, size_t(TEXT_INDEX_SLOT - count - 1) * kSlot);
  std::memcpy(area + size_t(TEXT_INDEX_SLOT) * kSlot, slots + size_t(TEXT_INDEX_SLOT) * kSlot,
              kSlot);
  if (TCipherContext* cipher = CipherContext())
    GetDataEngine().EncryptBuffer(*cipher, area, INDEX_DEFINITION_AREA_SIZE);
  {
    TFileSectionGuard guard(*this);
    if (Seek(0, INDEX_HEADER_SIZE) != INDEX_HEADER_SIZE)
      GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = GetFileName()});
    Write(area, INDEX_DEFINITION_AREA_SIZE);
  }
  if (Table().ForceBufferFlush()) FlushFile();
  Table().SetWritten();
  definitionsModified_ = false;
  return true;
}

// --- Accessors -----------------------------------------------------------------------------

void TIndexFile::CheckSlot(int32_t slot) const {
  if (slot < 0 || slot >= INDEX_SLOT_COUNT) RaiseBufferError(TABRA_HEADERCORRUPT);
}

int32_t TIndexFile::GetRootPage(int32_t slot) const {
  CheckSlot(slot);
  return header_.RootPages[slot];
}

void TIndexFile::SetRootPage(int32_t slot, int32_t page) {
  CheckSlot(slot);
  if (header_.RootPages[slot] == page) return;
  header_.RootPages[slot] = page;
  SetModified();
}

int32_t TIndexFile::GetDataRootPage(int32_t slot) const {
  CheckSlot(slot);
  return header_.DataRootPages[slot];
}

void TIndexFile::SetDataRootPage(int32_t slot, int32_t page) {
  CheckSlot(slot);
  if (header_.DataRootPages[slot] == page) return;
  header_.DataRootPages[slot] = page;
  SetModified();
}

int32_t TIndexFile::GetFreePage() const {
  return header_.FreePage != 0 ? int32_t{header_.FreePage} : int32_t{header_.NextPage};
}

void TIndexFile::SetFreePage(int32_t page) {
  if (header_.FreePage == page) return;
  header_.FreePage = page;
  SetModified();
}

void TIndexFile::AdoptRemoteHeader(const TIndexFileHeader& header,
                                   std::span<const TIndexDefinition> definitions,
                                   const TIndexDefinition& textIndex) {
  if (definitions.empty() || definitions.size() > size_t(MAX_SECONDARY_INDEXES) + 1)
    RaiseBufferError(TABRA_INDEXLIMIT);
  header_ = header;
  header_.IndexCount = static_cast<uint8_t>(definitions.size() - 1);
  definitions_.fill(TIndexDefinition{});
  for (size_t slot = 0; slot < definitions.size(); ++slot) definitions_[slot] = definitions[slot];
  definitions_[TEXT_INDEX_SLOT] = textIndex;
  definitionsCleared_ = false;
  definitionsModified_ = false;
}

void TIndexFile::SetIndexCount(int32_t count) {
  if (count < 0 || count > MAX_SECONDARY_INDEXES) RaiseBufferError(TABRA_INDEXLIMIT);
  if (header_.IndexCount == count) return;
  header_.IndexCount = static_cast<uint8_t>(count);
  SetModified();
}

bool TIndexFile::HasDefaultPrimaryIndex() const {
  return definitions_[PRIMARY_INDEX_SLOT].FieldNumbers[0] == INDEX_FIELD_RECORDID;
}

const TIndexDefinition& TIndexFile::GetIndexDef(int32_t slot) const {
  CheckSlot(slot);
  return definitions_[slot];
}

bool TIndexFile::IsPagePointerValid(int64_t page) const {
  if (page == 0) return true;
  const int64_t next = header_.NextPage;
  return next > 1 && page >= 1 && page <= next - 1;
}

bool TIndexFile::IndexExists(const std::string& name) const {
  const int32_t count = std::min<int32_t>(header_.IndexCount, MAX_SECONDARY_INDEXES);
  for (int32_t slot = 0; slot <= count; ++slot)
    if (CompareTextShort(name, definitions_[slot].Name.Get()) == 0) return true;
  return false;
}

// --- Definition operations -----------------------------------------------------------------

void TIndexFile::StoreDefinition(int32_t slot, const TIndexDefinition& def) {
  definitionsCleared_ = false;
  TIndexDefinition& d = definitions_[slot];
  d.Name.Set(def.Name.Get());
  d.KeySize = def.KeySize;
  d.Descending = def.Descending;
  d.CaseInsensitive = def.CaseInsensitive;
  d.Unique = def.Unique;
  d.Compression = def.Compression;
  d.FieldCount = def.FieldCount;
  d.FullText = def.FullText;
  std::memcpy(d.FieldNumbers, def.FieldNumbers, sizeof d.FieldNumbers);
  std::memcpy(d.DescendingFields, def.DescendingFields, sizeof d.DescendingFields);
  d.Reserved2 = 0;
  std::memset(d.Reserved3, 0, sizeof d.Reserved3);
}

void TIndexFile::SetIndexDef(int32_t slot, const TIndexDefinition& def) {
  CheckSlot(slot);
  StoreDefinition(slot, def);
  header_.RootPages[slot] = 0;
  SetDefinitionsChanged();
}

void TIndexFile::UpdateIndexDef(int32_t slot, const TIndexDefinition& def) {
  CheckSlot(slot);
  TIndexDefinition& d = definitions_[slot];
  d.Name.Set(def.Name.Get());
  std::memcpy(d.FieldNumbers, def.FieldNumbers, sizeof d.FieldNumbers);
  std::memcpy(d.DescendingFields, def.DescendingFields, sizeof d.DescendingFields);
  SetDefinitionsChanged();
}

void TIndexFile::CheckNoBlobKeyField(const TIndexDefinition& def, const std::string& indexName) {
  const int32_t fields = std::min<int32_t>(def.FieldCount, MAX_INDEX_FIELDS);
  for (int32_t i = 0; i < fields; ++i) {
    const uint16_t number = def.FieldNumbers[i];
    if (number == 0) break;
    const TFieldDefinition* field = Table().GetFieldByNumber(number);
    if (field != nullptr && field->DataType == FLD_BLOB)
      GetDataEngine().RaiseError(TABRA_SEARCHCOLREQD, {.Database = GetDatabaseName(),
                                                       .Table = GetTableName(),
                                                       .Field = field->Name.Get(),
                                                       .Index = indexName});
  }
}

void TIndexFile::AddPrimaryIndexDef(const TIndexDefinition& def) {
  const TIndexDefinition& current = definitions_[PRIMARY_INDEX_SLOT];
  if (current.KeySize != 0 && !HasDefaultPrimaryIndex())
    RaiseBufferError(TABRA_PRIMARYKEYREDEFINE);
  if (def.FieldCount > MAX_INDEX_FIELDS) RaiseBufferError(TABRA_INDEXLIMIT);
  CheckNoBlobKeyField(def, "Primary");

  TIndexDefinition d = EmptyIndexDefinition();
  d.KeySize = def.KeySize;
  d.Descending = def.Descending;
  d.CaseInsensitive = def.CaseInsensitive;
  d.Unique = 1;
  d.Compression = def.Compression;
  d.FieldCount = def.FieldCount;
  d.FullText = def.FullText;
  std::memcpy(d.FieldNumbers, def.FieldNumbers, sizeof d.FieldNumbers);
  std::memcpy(d.DescendingFields, def.DescendingFields, sizeof d.DescendingFields);
  definitions_[PRIMARY_INDEX_SLOT] = d;
  header_.RootPages[PRIMARY_INDEX_SLOT] = 0;
  header_.DataRootPages[PRIMARY_INDEX_SLOT] = 0;
  SetDefinitionsChanged();
}

void TIndexFile::AddSecondaryIndexDef(const TIndexDefinition& def) {
  const int32_t count = header_.IndexCount;
  if (count >= MAX_SECONDARY_INDEXES || def.FieldCount > MAX_INDEX_FIELDS)
    RaiseBufferError(TABRA_INDEXLIMIT);
  const std::string name = def.Name.Get();
  if (name.empty()) RaiseBufferError(TABRA_INDEXNAMEREQUIRED);
  const TErrorItems items{.Database = GetDatabaseName(), .Table = GetTableName(), .Index = name};
  if (!IsIdentStartChar(static_cast<unsigned char>(name[0])))
    GetDataEngine().RaiseError(TABRA_INVALIDINDEXNAME, items);
  const std::string trimmed = Trim(name);
  for (int32_t slot = 1; slot <= count; ++slot)
    if (CompareTextShort(trimmed, Trim(definitions_[slot].Name.Get())) == 0)
      GetDataEngine().RaiseError(TABRA_INDEXEXISTS, items);
  CheckNoBlobKeyField(def, name);

  const int32_t slot = count + 1;
  header_.IndexCount = static_cast<uint8_t>(slot);
  StoreDefinition(slot, def);
  header_.RootPages[slot] = 0;
  header_.DataRootPages[slot] = 0;
  SetDefinitionsChanged();
}

void TIndexFile::RemoveIndexDef(int32_t slot, bool remove) {
  CheckSlot(slot);
  if (remove && slot >= 1 && slot <= MAX_SECONDARY_INDEXES) {
    for (int32_t s = slot; s < MAX_SECONDARY_INDEXES; ++s) {
      definitions_[s] = definitions_[s + 1];
      header_.RootPages[s] = header_.RootPages[s + 1];
      header_.DataRootPages[s] = header_.DataRootPages[s + 1];
    }
    definitions_[MAX_SECONDARY_INDEXES] = EmptyIndexDefinition();
    header_.RootPages[MAX_SECONDARY_INDEXES] = 0;
    header_.DataRootPages[MAX_SECONDARY_INDEXES] = 0;
    if (header_.IndexCount > 0) header_.IndexCount = static_cast<uint8_t>(header_.IndexCount - 1);
  } else if (slot >= 1 && slot <= MAX_SECONDARY_INDEXES) {
    header_.RootPages[slot] = 0;
  } else if (slot == PRIMARY_INDEX_SLOT && !HasDefaultPrimaryIndex()) {
    header_.RootPages[slot] = 0;
    definitions_[slot] = DefaultPrimaryIndexDefinition();
  }
  SetDefinitionsChanged();
}

// --- Pages ---------------------------------------------------------------------------------

TPage* TIndexFile::AllocatePage(int32_t slot) {
  CheckSlot(slot);
  const bool fromList = header_.FreePage != 0;
  const int32_t n = GetFreePage();
  TBuffer* buffer = nullptr;
  // Without a cursor the fetch never signals a change by others.
  if (!GetBuffer(nullptr, slot, buffer, 0, false, n) || buffer == nullptr) RaiseCorrupt();
  auto* page = static_cast<TPage*>(buffer);
  try {
    if (fromList) {
      const int32_t next = page->GetNextPage();
      // A link back to the page itself would hand the same page out twice.
      if (next == n || !IsPagePointerValid(next)) RaiseCorrupt();
      SetFreePage(next);
    }
    page->Clear(slot);
    page->Modified = true;  // even a page cleared to what the file holds must reach the file
  } catch (...) {
    ReleaseBuffer(page);
    throw;
  }
  return page;
}

void TIndexFile::FreePage(TPage& page) {
  const int32_t n = page.Number();
  // Freeing the head again would link the page to itself.
  if (n < 1 || !IsPagePointerValid(n) || n == header_.FreePage) RaiseCorrupt();
  const int32_t head = GetFreePage();
  page.SetNextPage(head == header_.NextPage ? 0 : head);
  page.SetCount(0);
  SetFreePage(n);
}

}  // namespace tb
