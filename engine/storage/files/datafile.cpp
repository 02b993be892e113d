// The data file of a table; the file layout and the threading rules are in datafile.h.
#include "engine/storage/files/datafile.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/base/engerror.h"
#include "engine/storage/base/engineutil.h"
#include "engine/storage/convert/charclass.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/definitionmemo.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/tableheader.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

static_assert(FIELD_DEFINITION_SIZE % 8 == 0, "definitions are enciphered in whole blocks");

namespace {

constexpr size_t kLinkOffset = offsetof(TRecordHeader, SlotLink);
constexpr size_t kRecordIDOffset = offsetof(TRecordHeader, RecordID);
constexpr size_t kRecordHashOffset = offsetof(TRecordHeader, RecordHash);

const char* const kRecordIDName = "RecordID";
const char* const kRecordHashName = "RecordHash";

}  // namespace

// --- TRecord ---------------------------------------------------------------------------------

TRecord::TRecord(TDataFile& file) : TBuffer(file) {
  // A header that claims a tiny record size must not let the accessors read past the data.
  Reserve(RECORD_HEADER_SIZE);
}

TDataFile& TRecord::DataFile() const { return static_cast<TDataFile&>(File()); }

void TRecord::LoadFromImage(const uint8_t* image) {
  TDataFile& file = DataFile();
  const size_t n = static_cast<size_t>(file.GetRecordSize());
  TCipherContext* context = file.IsEncrypted() ? &file.CipherContext() : nullptr;
  Reserve(std::max<size_t>(n, RECORD_HEADER_SIZE));
  std::memcpy(Data(), image, n);
  if (context != nullptr) GetDataEngine().DecryptBuffer(*context, Data(), static_cast<int64_t>(n));
  Modified = false;
}

void TRecord::SaveToImage(uint8_t* image) {
  TDataFile& file = DataFile();
  const size_t n = static_cast<size_t>(file.GetRecordSize());
  // Taken before any byte is copied: an encrypted slot must never reach the file in clear.
  TCipherContext* context = file.IsEncrypted() ? &file.CipherContext() : nullptr;
  Reserve(std::max<size_t>(n, RECORD_HEADER_SIZE));
  std::memcpy(image, Data(), n);
  if (context != nullptr) GetDataEngine().EncryptBuffer(*context, image, static_cast<int64_t>(n));
  Modified = false;
}

void TRecord::SetStatus(uint8_t status) {
  Data()[0] = status;
  Modified = true;
}

int32_t TRecord::GetNextFreeSlot() const {
  return GetStatus() == RECORD_FREE ? LoadUnaligned<int32_t>(Data() + kLinkOffset) : 0;
}

void TRecord::SetNextFreeSlot(int32_t n) {
  StoreUnaligned<int32_t>(Data() + kLinkOffset, n);
  Modified = true;
}

void TRecord::SetSlotNumber(int32_t n) { StoreUnaligned<int32_t>(Data() + kLinkOffset, n); }

int32_t TRecord::GetRecordID() const { return LoadUnaligned<int32_t>(Data() + kRecordIDOffset); }

void TRecord::SetRecordID(int32_t id) {
  StoreUnaligned<int32_t>(Data() + kRecordIDOffset, id);
  Modified = true;
}

TDigest TRecord::GetRecordHash() const {
  TDigest digest;
  std::memcpy(digest.data(), Data() + kRecordHashOffset, digest.size());
  return digest;
}

void TRecord::SetRecordHash(const TDigest& digest) {
  std::memcpy(Data() + kRecordHashOffset, digest.data(), digest.size());
  Modified = true;
}

// --- TDataFile: life cycle -------------------------------------------------------------------

TDataFile::TDataFile(TBufferedTable& table)
    : TBufferedFile(table),
      recordIDDefinition_(RecordIDDefinition()),
      recordHashDefinition_(RecordHashDefinition()) {
  // Records are fetched and written whole, one or two at a time: a file held in memory serves
  // them in place (bufferedfile.h).
  DirectBlocks = DirectRecordTransfers;
}

TDataFile::~TDataFile() {
  // A destructor must not throw; nothing is written on close.
  SwallowError([&] { Close(); });
}

void TDataFile::Open() {
  TBufferedFile::Open();
  Header_ = {};
  definitions_.clear();
  positionHints_.clear();
  definitionsChanged_ = false;
  ReadHeader();

  TDigest digest;
  std::memcpy(digest.data(), Header_.SignatureDigest, digest.size());
  if (const uint16_t code = TableHeaderFormatError(GetDataEngine(), Header_.Version, digest))
    RaiseBufferError(code);
  // A slot must at least hold its record header; anything less is not a header of this
  // engine, and the cache cannot work with blocks of no size.
  if (Header_.FieldCount > MAX_FIELD_COUNT || Header_.RecordSize < RECORD_HEADER_SIZE)
    RaiseHeaderCorrupt();
  if (IsEncrypted() && !Table().FindPassword(GetPasswordCheck()))
    RaiseBufferError(TABRA_NOTSUFFTABLERIGHTS);

  ReadFieldDefinitions();
  ResetCache();
}

void TDataFile::Close() {
  FreeFieldDefinitions();
  TBufferedFile::Close();
}

void TDataFile::CreateFile() {
  TBufferedFile::CreateFile();
  Header_ = {};
  definitions_.clear();
  positionHints_.clear();
  definitionsChanged_ = false;
  StampTableHeader(GetDataEngine(), reinterpret_cast<uint8_t*>(&Header_));
  Header_.NextSlot = 1;
  SetChanged();
  ResetCache();
}

// --- Slots of the buffered file --------------------------------------------------------------

std::unique_ptr<TBuffer> TDataFile::CreateBuffer() { return std::make_unique<TRecord>(*this); }

void TDataFile::RaiseCorrupt() { RaiseBufferError(TABRA_FILECORRUPT); }

void TDataFile::RaiseHeaderCorrupt() const { RaiseBufferError(TABRA_HEADERCORRUPT); }

void TDataFile::CheckCanGrow() {
  const TDataEngine& engine = GetDataEngine();
  if (GetLastBufferNumber() >= engine.MaxRecordCount)
    RaiseTableFull(engine.MaxRecordCount, "records, the most a data file holds");
  if (GetFileEnd() > engine.MaxFileSize) RaiseTableFull(engine.MaxFileSize, kLargestFileLimit);
}

void TDataFile::BufferAppended() {
  Header_.NextSlot = GetLastBufferNumber() + 2;  // CheckCanGrow kept it below MaxRecordCount
  SetChanged();
}

int32_t TDataFile::GetMaxBufferCount() const {
  const TDataEngine& engine = GetDataEngine();
  const int32_t recordSize = Header_.RecordSize;
  if (recordSize == 0) return engine.MaxTableDataBufferCount;
  // 36 bytes stand for what each cached buffer costs besides its data.
  return std::max(1, std::min(engine.MaxTableDataBufferSize / (recordSize + 36),
                              engine.MaxTableDataBufferCount));
}

int32_t TDataFile::GetMaxReadAhead() const { return std::max(1, BufferLimit() / 2); }

int64_t TDataFile::GetHeaderSize() const {
  return DATA_HEADER_SIZE + static_cast<int64_t>(FIELD_DEFINITION_SIZE) * Header_.FieldCount;
}

int32_t TDataFile::GetReadAheadCount(TBufferCursor* cursor, int direction) {
  return cursor != nullptr ? cursor->GetReadAheadCount(ReadAheadLimit(), direction) : 1;
}

void TDataFile::GetScatteredReadAhead(TBufferCursor* cursor, int32_t n, int direction,
                                      int32_t limit, std::vector<int32_t>& blocks) {
  if (cursor != nullptr) cursor->GetScatteredReadAhead(n, limit, direction, blocks);
}

// --- Header ----------------------------------------------------------------------------------

void TDataFile::SeekTo(int64_t offset, uint16_t errorCode) {
  if (Seek(0, offset) != offset) GetDataEngine().RaiseError(errorCode, {.Table = GetFileName()});
}

void TDataFile::ReadHeaderImage() {
  uint8_t image[DATA_HEADER_SIZE];
  {
    TFileSectionGuard guard(*this);
    SeekTo(0, TABRA_READERR);
    Read(image, DATA_HEADER_SIZE);  // a file shorter than its header raises 9217
  }
  std::memcpy(&Header_, image, sizeof Header_);
}

void TDataFile::ReadHeader() {
  ReadHeaderImage();
  Header_.Changed = 0;
}

bool TDataFile::WriteHeader(bool force) {
  if (!force && Header_.Changed == 0) return false;
  Header_.UpdateCount = Header_.UpdateCount + 1;
  Header_.LastUpdated = Now() - DATA_LAST_UPDATED_DELTA;
  {
    TFileSectionGuard guard(*this);
    SeekTo(0, TABRA_WRITEERR);
    Write(&Header_, DATA_HEADER_SIZE);
  }
  Table().SetWritten();
  Header_.Changed = 0;
  return true;
}

void TDataFile::MarkHeaderChanged() {
  Header_.UpdateCount = Header_.UpdateCount + 1;
  SetChanged();
  Table().SetWritten();
}

bool TDataFile::HeaderChanged() {
  const uint32_t before = Header_.UpdateCount;
  ReadHeader();
  return Header_.UpdateCount != before;
}

void TDataFile::GetHeader(void* dest) const { std::memcpy(dest, &Header_, sizeof Header_); }

void TDataFile::EmptyFile() {
  TBufferedFile::EmptyFile();
  Header_.UpdateCount = 0;
  Header_.FirstFreeSlot = 0;
  Header_.LastRecordID = 0;
  Header_.LastAutoInc = 0;
  Header_.RecordCount = 0;
  Header_.NextSlot = 1;
  SetChanged();
}

void TDataFile::SetHeaderInfo(uint32_t localeID, uint16_t userMajorVersion,
                              uint16_t userMinorVersion, bool encrypted,
                              const TDigest& passwordCheck, const std::string& description,
                              int32_t indexPageSize, int32_t blobBlockSize, int32_t lastAutoInc) {
  Header_.LocaleID = localeID;
  Header_.UserMajorVersion = userMajorVersion;
  Header_.UserMinorVersion = userMinorVersion;
  Header_.Encrypted = encrypted ? 1 : 0;
  std::memcpy(Header_.PasswordCheck, passwordCheck.data(), passwordCheck.size());
  Header_.Description.Set(description);
  Header_.IndexPageSize = indexPageSize;
  Header_.BlobBlockSize = blobBlockSize;
  Header_.LastAutoInc = lastAutoInc;
  SetChanged();
}

TDigest TDataFile::GetPasswordCheck() const {
  TDigest check;
  std::memcpy(check.data(), Header_.PasswordCheck, check.size());
  return check;
}

// --- Counters --------------------------------------------------------------------------------

int32_t TDataFile::GetFreeSlot() const {
  return Header_.FirstFreeSlot != 0 ? Header_.FirstFreeSlot : Header_.NextSlot;
}

bool TDataFile::AppendRecordImages(const uint8_t* records, int32_t count) {
  TDataEngine& engine = GetDataEngine();
  const int32_t last = GetLastBufferNumber();
  const int64_t size = Header_.RecordSize;
  // The limits CheckCanGrow puts on each block appended, for the last of the run.
  if (count <= 0 || size <= 0 || int64_t(last) + count - 1 >= engine.MaxRecordCount ||
      GetFileEnd() + (count - 1) * size > engine.MaxFileSize)
    return false;
  const uint8_t* images = records;
  if (IsEncrypted()) {
    // Without its password the one-by-one append reports what it reports.
    TCipherContext* context = Table().GetCipherContext();
    if (context == nullptr) return false;
    enciphered_.assign(records, records + count * size);
    for (int64_t at = 0; at < count * size; at += size)
      engine.EncryptBuffer(*context, enciphered_.data() + at, size);
    images = enciphered_.data();
  }
  if (!AppendHeldImages(images, count)) return false;
  Header_.NextSlot = last + count + 1;
  SetChanged();
  return true;
}

bool TDataFile::CopyHeldRecord(TBufferCursor* cursor, int32_t n, uint8_t* dest) {
  // Without its password the fetch reports what it reports.
  TCipherContext* context = IsEncrypted() ? Table().GetCipherContext() : nullptr;
  if ((IsEncrypted() && context == nullptr) || GetBufferSize() != Header_.RecordSize ||
      !CopyHeldImage(cursor, n, dest))
    return false;
  if (context != nullptr) GetDataEngine().DecryptBuffer(*context, dest, Header_.RecordSize);
  return true;
}

void TDataFile::SetFreeSlot(int32_t n) {
  if (Header_.FirstFreeSlot == n) return;
  Header_.FirstFreeSlot = n;
  SetChanged();
}

void TDataFile::SetRecordCount(int32_t n) {
  if (Header_.RecordCount == n) return;
  Header_.RecordCount = n;
  SetChanged();
}

// Counted in 32-bit wrap-around arithmetic: a damaged header must not make the count overflow.
void TDataFile::IncRecordCount() {
  Header_.RecordCount = static_cast<int32_t>(static_cast<uint32_t>(Header_.RecordCount) + 1u);
  SetChanged();
}

void TDataFile::DecRecordCount() {
  Header_.RecordCount = static_cast<int32_t>(static_cast<uint32_t>(Header_.RecordCount) - 1u);
  SetChanged();
}

void TDataFile::SetLastRecordID(int32_t n) {
  if (Header_.LastRecordID == n) return;
  Header_.LastRecordID = n;
  SetChanged();
}

int32_t TDataFile::NextRecordID() {
  Header_.LastRecordID = IncWrapToOne(Header_.LastRecordID);
  SetChanged();
  return Header_.LastRecordID;
}

void TDataFile::SetLastAutoInc(int32_t n) {
  if (Header_.LastAutoInc == n) return;
  Header_.LastAutoInc = n;
  SetChanged();
}

int32_t TDataFile::NextBlobID() {
  Header_.LastBlobID = IncWrapToOne(Header_.LastBlobID);
  SetChanged();
  return Header_.LastBlobID;
}

// --- Field definitions -----------------------------------------------------------------------

void TDataFile::SetFieldDefinitions(std::span<const TFieldDefinition> definitions) {
  if (definitions.size() > static_cast<size_t>(MAX_FIELD_COUNT)) RaiseBufferError(TABRA_FLDLIMIT);
  definitions_.clear();
  positionHints_.clear();
  Header_.FieldCount = static_cast<uint16_t>(definitions.size());
  Header_.BlobFieldCount = 0;
  SetChanged();
  int32_t size = RECORD_HEADER_SIZE;
  int32_t blobCount = 0;
  for (const TFieldDefinition& definition : definitions) {
    definitions_.push_back(std::make_unique<TFieldDefinition>(definition));
    if (definition.DataType == FLD_BLOB) {
      if (blobCount == MAX_BLOB_FIELD_COUNT) RaiseBufferError(TABRA_BLOBLIMIT);
      Header_.BlobFieldCount = static_cast<uint16_t>(++blobCount);
    }
    if (definition.Calculated == 0) size += definition.PhysicalSize + 1;
  }
  const int32_t recordSize = RoundUpToMultiple(size, 8);
  if (recordSize >= MAX_RECORD_SIZE) RaiseBufferError(TABRA_RECTOOBIG);
  Header_.RecordSize = static_cast<uint16_t>(recordSize);
  definitionsChanged_ = true;
}

void TDataFile::AdoptRemoteHeader(const TDataFileHeader& header,
                                  std::span<const TFieldDefinition> definitions) {
  if (definitions.size() > static_cast<size_t>(MAX_FIELD_COUNT)) RaiseBufferError(TABRA_FLDLIMIT);
  Header_ = header;
  Header_.FieldCount = static_cast<uint16_t>(definitions.size());
  definitions_.clear();
  positionHints_.clear();
  for (const TFieldDefinition& definition : definitions)
    definitions_.push_back(std::make_unique<TFieldDefinition>(definition));
  definitionsChanged_ = false;
}

void TDataFile::ReadFieldDefinitions() {
  const int32_t count = Header_.FieldCount;
  if (count > MAX_FIELD_COUNT) RaiseHeaderCorrupt();
  const size_t size = static_cast<size_t>(count) * FIELD_DEFINITION_SIZE;
  // Every open of a table reads its whole definitions area (hundreds of KB for a wide table):
  // the bytes go through one buffer per thread, so that an open neither allocates nor clears
  // fresh memory for them. It is taken out of its slot while in use and given back after, so
  // that an open reached from within this one (a cipher hook) works on a buffer of its own.
  thread_local std::vector<uint8_t> scratch;
  std::vector<uint8_t> image = std::move(scratch);
  // (At most MAX_FIELD_COUNT definitions: the buffer stays below 1 MB.)
  auto giveBack = ScopeExit([&] { scratch = std::move(image); });
  if (image.size() < size) image.resize(size);
  if (size > 0) {
    TFileSectionGuard guard(*this);
    SeekTo(DATA_HEADER_SIZE, TABRA_READERR);
    Read(image.data(), static_cast<int32_t>(size));  // a short read raises 9217
  }
  if (IsEncrypted() && size > 0)
    DecryptDefinitionArea(GetDataEngine(), CipherContext(), image.data(), size);
  definitions_.resize(static_cast<size_t>(count));
  positionHints_.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto& block = definitions_[static_cast<size_t>(i)];
    // Overwritten whole just below: not cleared first.
    if (!block) block = std::make_unique_for_overwrite<TFieldDefinition>();
    std::memcpy(block.get(), image.data() + static_cast<size_t>(i) * FIELD_DEFINITION_SIZE,
                FIELD_DEFINITION_SIZE);
    // Working state of whoever wrote the file means nothing here.
    std::memset(reinterpret_cast<uint8_t*>(block.get()) + FIELD_DEFINITION_WORK_START, 0,
                FIELD_DEFINITION_SIZE - FIELD_DEFINITION_WORK_START);
  }
  definitionsChanged_ = false;
}

bool TDataFile::WriteFieldDefinitions() {
  if (!definitionsChanged_) return false;
  // The definitions area must match the header's count, or the slots would move.
  if (definitions_.size() != Header_.FieldCount) RaiseHeaderCorrupt();
  const size_t size = definitions_.size() * FIELD_DEFINITION_SIZE;
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < definitions_.size(); ++i)
    std::memcpy(image.data() + i * FIELD_DEFINITION_SIZE, definitions_[i].get(),
                FIELD_DEFINITION_SIZE);
  if (IsEncrypted() && size > 0)
    GetDataEngine().EncryptBuffer(CipherContext(), image.data(), static_cast<int64_t>(size));
  {
    TFileSectionGuard guard(*this);
    SeekTo(DATA_HEADER_SIZE, TABRA_WRITEERR);
    Write(image.data(), static_cast<int32_t>(size));
  }
  if (Table().ForceBufferFlush()) FlushFile();
  definitionsChanged_ = false;
  return true;
}

void TDataFile::FreeFieldDefinitions() {
  definitions_.clear();
  positionHints_.clear();
}

TFieldDefinition* TDataFile::GetFieldByPosition(int32_t i) {
  if (i == RECORDID_FIELDNO) return &recordIDDefinition_;
  if (i == RECORDHASH_FIELDNO) return &recordHashDefinition_;
  if (i < 1 || static_cast<size_t>(i) > definitions_.size()) return nullptr;
  return definitions_[static_cast<size_t>(i) - 1].get();
}

TFieldDefinition* TDataFile::GetFieldByNumber(int32_t n) {
  if (n == RECORDID_FIELDNO) return &recordIDDefinition_;
  if (n == RECORDHASH_FIELDNO) return &recordHashDefinition_;
  const auto found = [this](size_t i) {
    TFieldDefinition& definition = *definitions_[i];
    definition.Position = static_cast<uint16_t>(i + 1);
    return &definition;
  };
  // Rows are read and written field by field through their numbers. The first few definitions
  // are searched directly (cheaper than any look-up); further on, the position found last time
  // for the number is tried first, trusted only while the definition there still has it.
  const size_t head = std::min(definitions_.size(), HEAD_SEARCHED_DIRECTLY);
  for (size_t i = 0; i < head; ++i)
    if (definitions_[i]->FieldNo == n) return found(i);
  const bool hinted = n > 0 && n <= MAX_HINTED_FIELD_NUMBER;
  if (hinted && static_cast<size_t>(n) < positionHints_.size()) {
    const size_t position = positionHints_[static_cast<size_t>(n)];
    if (position > head && position <= definitions_.size() &&
        definitions_[position - 1]->FieldNo == n)
      return found(position - 1);
  }
  for (size_t i = head; i < definitions_.size(); ++i) {
    if (definitions_[i]->FieldNo != n) continue;
    if (hinted) {
      if (positionHints_.size() <= static_cast<size_t>(n))
        positionHints_.resize(static_cast<size_t>(n) + 1, 0);
      positionHints_[static_cast<size_t>(n)] = static_cast<uint16_t>(i + 1);
    }
    return found(i);
  }
  return nullptr;
}

TFieldDefinition* TDataFile::FindFieldByName(const std::string& name) {
  if (CompareTextShort(name, kRecordIDName) == 0) return &recordIDDefinition_;
  if (CompareTextShort(name, kRecordHashName) == 0) return &recordHashDefinition_;
  for (size_t i = 0; i < definitions_.size(); ++i) {
    TFieldDefinition& definition = *definitions_[i];
    if (CompareTextShort(definition.Name.Get(), name) == 0) {
      definition.Position = static_cast<uint16_t>(i + 1);
      return &definition;
    }
  }
  return nullptr;
}

int32_t TDataFile::GetFieldIndex(const std::string& name) {
  if (CompareTextShort(name, kRecordIDName) == 0) return RECORDID_FIELDNO;
  if (CompareTextShort(name, kRecordHashName) == 0) return RECORDHASH_FIELDNO;
  for (size_t i = 0; i < definitions_.size(); ++i)
    if (CompareTextShort(definitions_[i]->Name.Get(), name) == 0) return static_cast<int32_t>(i + 1);
  return 0;
}

void TDataFile::ChangeFieldDefinition(int32_t i, const TFieldDefinition& definition) {
  if (i < 1 || static_cast<size_t>(i) > definitions_.size())
    GetDataEngine().RaiseError(TABRA_OUTOFRANGE, {.Database = GetDatabaseName(),
                                                  .Table = GetTableName(),
                                                  .Field = IntToStr(i)});
  TFieldDefinition& target = *definitions_[static_cast<size_t>(i) - 1];
  positionHints_.clear();  // the number may change: a later number may be found first again
  target.FieldNo = definition.FieldNo.Get();
  target.Name = definition.Name;
  target.SubType = definition.SubType;
  target.Description = definition.Description;
  target.Required = definition.Required;
  target.MinValue = definition.MinValue;
  target.MaxValue = definition.MaxValue;
  target.DefaultValue = definition.DefaultValue;
  definitionsChanged_ = true;
}

// --- Locks -----------------------------------------------------------------------------------

bool TDataFile::LockRecord(int32_t n) {
  const TDataEngine& engine = GetDataEngine();
  // Beyond the record range a byte would belong to a semaphore.
  if (n < 1 || n > engine.MaxRecordCount) return false;
  return SetRangeLock(true, 1, engine.LockRegionTop - n);
}

bool TDataFile::UnlockRecord(int32_t n) {
  const TDataEngine& engine = GetDataEngine();
  if (n < 1 || n > engine.MaxRecordCount) return false;
  return SetRangeLock(false, 1, engine.LockRegionTop - n);
}

bool TDataFile::LockAllRecords() {
  const TDataEngine& engine = GetDataEngine();
  return SetRangeLock(true, engine.MaxRecordCount, engine.LockRegionTop - engine.MaxRecordCount);
}

bool TDataFile::UnlockAllRecords() {
  const TDataEngine& engine = GetDataEngine();
  return SetRangeLock(false, engine.MaxRecordCount, engine.LockRegionTop - engine.MaxRecordCount);
}

namespace {

// The record bytes' offsets, ascending (record numbers run down from the region's top).
std::vector<int64_t> RecordLockOffsets(const std::vector<int32_t>& records) {
  const int64_t top = GetDataEngine().LockRegionTop;
  std::vector<int64_t> offsets;
  offsets.reserve(records.size());
  for (int32_t n : records) offsets.push_back(top - n);
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

}  // namespace

bool TDataFile::AbsorbRecordLocks(const std::vector<int32_t>& records) {
  const TDataEngine& engine = GetDataEngine();
  return AbsorbRangeLock(engine.MaxRecordCount, engine.LockRegionTop - engine.MaxRecordCount,
                         RecordLockOffsets(records));
}

bool TDataFile::SplitRecordLocks(const std::vector<int32_t>& records) {
  const TDataEngine& engine = GetDataEngine();
  return SplitRangeLock(engine.MaxRecordCount, engine.LockRegionTop - engine.MaxRecordCount,
                        RecordLockOffsets(records));
}

bool TDataFile::LockSemaphore(int32_t n) {
  const TDataEngine& engine = GetDataEngine();
  if (n < 1 || n > engine.MaxSemaphores) return false;
  return SetRangeLock(true, 1, engine.SemaphoreLockBase - n);
}

bool TDataFile::UnlockSemaphore(int32_t n) {
  const TDataEngine& engine = GetDataEngine();
  if (n < 1 || n > engine.MaxSemaphores) return false;
  return SetRangeLock(false, 1, engine.SemaphoreLockBase - n);
}

TCipherContext& TDataFile::CipherContext() {
  TCipherContext* context = Table().GetCipherContext();
  if (context == nullptr) RaiseBufferError(TABRA_NOTSUFFTABLERIGHTS);
  return *context;
}

// --- Consistency check -----------------------------------------------------------------------

namespace {

// Names as they are compared for uniqueness: trimmed, case by the Windows-1252 map.
std::vector<std::string> TrimmedNames(
    const std::vector<std::unique_ptr<TFieldDefinition>>& definitions) {
  std::vector<std::string> names;
  names.reserve(definitions.size());
  for (const auto& d : definitions) names.push_back(Trim(d->Name.Get()));
  return names;
}

}  // namespace

// The header rules are written once (ApplyHeaderRules) and serve three passes: the check of
// every open, which raises 8961 at the first finding; verify, which logs each finding as given;
// and repair, whose lines end in ", error fixed" or ", error cannot be fixed".
struct TDataFile::TVerifyLog {
  // Probe: what a repair would report, with its endings, while nothing is changed.
  enum class TMode { Check, Verify, Repair, Probe };
  const TDataFile& File;
  TBufferCursor* Cursor;
  TMode Mode;
  bool Sound = true;
  bool Fixable = true;  // every finding so far can be fixed
  // Where names do not change during the pass (all but repair): which fields share their name
  // with another, found once by sorting instead of comparing every pair.
  std::vector<bool> Duplicated;

  bool Repair() const { return Mode == TMode::Repair; }
  bool Checking() const { return Mode == TMode::Check; }
  void Report(const std::string& text, bool fixable) {
    if (Checking()) File.RaiseHeaderCorrupt();
    Sound = false;
    Fixable = Fixable && fixable;
    if (Cursor == nullptr) return;
    if (Mode == TMode::Verify)
      Cursor->DoLog(text);
    else
      Cursor->DoLog(text + (fixable ? ", error fixed" : ", error cannot be fixed"));
  }
  // A finding about the definitions: " in table header" before the ending.
  void Field(const std::string& text, bool fixable) { Report(text + " in table header", fixable); }
};

void TDataFile::CheckHeader() {
  const uint32_t locale = Header_.LocaleID;
  if (locale != 0 && !IsLocaleInstalled(locale)) RaiseBufferError(TABRA_CANNOTLOADLDDRV);
  if (definitions_.size() != Header_.FieldCount) RaiseHeaderCorrupt();
  TVerifyLog log{*this, nullptr, TVerifyLog::TMode::Check};
  ApplyHeaderRules(log);
}

// --- Verify and repair -----------------------------------------------------------------------

bool TDataFile::VerifyHeader(TBufferCursor* cursor, bool verifyOnly) {
  TVerifyLog log{*this, cursor,
                 verifyOnly ? TVerifyLog::TMode::Verify : TVerifyLog::TMode::Repair};
  ApplyHeaderRules(log);
  if (log.Repair()) {
    // The table's repair rebuilds the free list and rewrites header and definitions.
    Header_.Version = TABLE_FORMAT_VERSION;
    Header_.FirstFreeSlot = 0;
    SetChanged();
    definitionsChanged_ = true;
  }
  return log.Sound;
}

namespace {

bool IsKnownFieldType(uint8_t type) {
  return (type >= FLD_STRING && type <= FLD_WORD) || type == FLD_VARBYTES || type == FLD_LARGEINT;
}

}  // namespace

bool TDataFile::HeaderRepairable(TBufferCursor* cursor) {
  TVerifyLog log{*this, cursor, TVerifyLog::TMode::Probe};
  ApplyHeaderRules(log);
  return log.Fixable;
}

void TDataFile::ApplyHeaderRules(TVerifyLog& log) {
  std::vector<std::string> names = TrimmedNames(definitions_);
  if (!log.Repair()) {
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return CompareTextShort(names[a], names[b]) < 0;
    });
    log.Duplicated.assign(names.size(), false);
    for (size_t k = 1; k < order.size(); ++k) {
      if (CompareTextShort(names[order[k - 1]], names[order[k]]) != 0) continue;
      log.Duplicated[order[k - 1]] = true;
      log.Duplicated[order[k]] = true;
    }
  }
  int32_t running = RECORD_HEADER_SIZE;
  for (size_t i = 0; i < definitions_.size(); ++i)
    VerifyField(log, static_cast<int32_t>(i + 1), names, running);
  VerifyFile(log, running);
}

void TDataFile::VerifyField(TVerifyLog& log, int32_t i, std::vector<std::string>& names,
                            int32_t& running) {
  // Verify only looks: it works on a copy. Repair works on the definition itself, and so does
  // the check of an open, which completes each definition's sizes on the way.
  TFieldDefinition copy = *definitions_[static_cast<size_t>(i) - 1];
  const bool looking =
      log.Mode == TVerifyLog::TMode::Verify || log.Mode == TVerifyLog::TMode::Probe;
  TFieldDefinition& d = looking ? copy : *definitions_[static_cast<size_t>(i) - 1];
  const uint16_t storedPhysicalSize = d.PhysicalSize;
  CalcFieldPhysicalSize(d);
  CopyFieldScale(d);
  const std::string name = d.Name.Get();  // as stored; every message names it so

  if (d.Name.Length == 0) {
    log.Field("Invalid field name (blank) for field # " + IntToStr(d.FieldNo), true);
    if (log.Repair()) d.Name.Set("Repaired_Fld" + IntToStr(d.FieldNo));
  } else {
    if (!IsIdentStartChar(static_cast<unsigned char>(name[0]))) {
      log.Field("Invalid field name (first character) for field " + name, true);
      if (log.Repair()) d.Name.Set("_" + d.Name.Get());
    }
    if (d.Name.Length > MAX_FIELD_NAME_LENGTH) {
      log.Field("Invalid field name (too long) for field " + name, true);
      if (log.Repair()) d.Name.Set(d.Name.Get());
    }
  }

  // names: the trimmed names of the fields, the earlier ones as this pass left them.
  const std::string trimmed = Trim(d.Name.Get());
  for (size_t j = 0; j < definitions_.size(); ++j) {
    if (!log.Duplicated.empty()) {
      if (!log.Duplicated[static_cast<size_t>(i) - 1]) break;
    } else {
      if (static_cast<int32_t>(j + 1) == i) continue;
      if (CompareTextShort(names[j], trimmed) != 0) continue;
    }
    log.Field("Invalid field name (duplicate) for field " + name, true);
    // The field number alone would start the name with a digit, which no field name may:
    // the "_" keeps the repaired name valid for the next check of the table.
    if (log.Repair()) d.Name.Set("_" + IntToStr(d.FieldNo) + d.Name.Get());
    break;
  }
  names[static_cast<size_t>(i) - 1] = Trim(d.Name.Get());

  // A type code no field type has is as unknown as 0: no record of it can be read.
  const bool knownType = IsKnownFieldType(d.DataType);
  if (!knownType) log.Field("Invalid field data type (Unknown) for field " + name, false);

  // A stored field is never a computed column (those live in cursor copies only): a stored
  // flag would keep every index over the field from being built again.
  if (!log.Checking() && d.Calculated != 0) {
    log.Field("Invalid computed column flag for field " + name, true);
    if (log.Repair()) d.Calculated = 0;
  }

  // The stored size of the value follows from type and declared size; reads trust it, so a
  // damaged one is named (an open takes the one worked out) unless the declared size is.
  const bool sizeSound = FieldTypeHasSize(d.DataType)
                             ? d.Size != 0 && d.Size <= MaxFieldSize(d.DataType, d.SubType)
                             : d.Size == 0;
  if (!log.Checking() && sizeSound && storedPhysicalSize != d.PhysicalSize && knownType)
    log.Field("Invalid physical field length for field " + name, true);

  if (FieldTypeHasSize(d.DataType)) {
    const int32_t maxSize = MaxFieldSize(d.DataType, d.SubType);
    const std::string text = "Invalid field length for field " + name + " in table header (" +
                             IntToStr(d.Size) + ")";
    if (d.Size > maxSize) {
      log.Report(text, true);
      if (log.Repair()) {
        d.Size = static_cast<uint16_t>(maxSize);
        CalcFieldPhysicalSize(d);
      }
    } else if (d.Size == 0 && !log.Checking()) {
      // An open takes a sized field of no size; verify and repair name it.
      log.Report(text, false);
    }
  } else if (d.Size != 0) {
    log.Field("Invalid field length for field " + name, true);
    if (log.Repair()) {
      d.Size = 0;
      CalcFieldPhysicalSize(d);
    }
  }

  if (!IsValidFieldConstant(d.DefaultValue.Get(), d.DataType)) {
    log.Field("Invalid default value for field " + name, true);
    if (log.Repair()) d.DefaultValue.Set("");
  }
  if (!IsValidFieldConstant(d.MinValue.Get(), d.DataType)) {
    log.Field("Invalid minimum value for field " + name, true);
    if (log.Repair()) d.MinValue.Set("");
  }
  if (!IsValidFieldConstant(d.MaxValue.Get(), d.DataType)) {
    log.Field("Invalid maximum value for field " + name, true);
    if (log.Repair()) d.MaxValue.Set("");
  }

  if (d.Scale != 0 && d.DataType != FLD_BCD) {
    log.Field("Invalid field decimals for field " + name, true);
    if (log.Repair()) {
      d.Scale = 0;
      CopyFieldScale(d);
    }
  }

  if (d.Offset != running) {
    // Behind fields too large for any record no offset can be written: cutting it to 16 bits
    // would point the field into another one.
    const bool fixable = running <= UINT16_MAX;
    log.Field("Invalid field offset for field " + name, fixable);
    if (log.Repair() && fixable) d.Offset = static_cast<uint16_t>(running);
  }
  running += d.PhysicalSize + 1;

  if (d.FieldNo != i) {
    log.Field("Invalid field number for field " + name, true);
    if (log.Repair()) d.FieldNo = static_cast<int16_t>(i);
  }
}

void TDataFile::VerifyFile(TVerifyLog& log, int32_t running) {
  // The index file's pages cannot be read or written with a page size outside the format;
  // the indexes are rebuilt anyway once their pages do not verify, so any valid size serves.
  if (!log.Checking() && !IsValidIndexPageSize(Header_.IndexPageSize)) {
    log.Report("Invalid index page size in table header", true);
    if (log.Repair()) Header_.IndexPageSize = 4096;  // the size tables are created with
  }
  const int32_t expectedSize = RoundUpToMultiple(running, 8);
  if (Header_.RecordSize != expectedSize) {
    // A record of 65,535 bytes or more cannot be described by any header.
    const bool fixable = expectedSize < MAX_RECORD_SIZE;
    log.Report("Invalid physical record length in table header", fixable);
    if (log.Repair() && fixable) Header_.RecordSize = static_cast<uint16_t>(expectedSize);
  }

  const int64_t recordSize = Header_.RecordSize;
  const int64_t definitionsEnd = GetHeaderSize();
  int64_t fileSize = GetFileSize();
  if (recordSize > 0 && fileSize > definitionsEnd && (fileSize - definitionsEnd) % recordSize != 0) {
    log.Report("Physical records not aligned on even record size boundaries", true);
    if (log.Repair()) {
      const int64_t end = definitionsEnd + (fileSize - definitionsEnd) / recordSize * recordSize;
      {
        TFileSectionGuard guard(*this);
        SeekTo(end, TABRA_WRITEERR);
        Write(nullptr, 0);  // the file now ends after the last whole record
      }
      if (Table().ForceBufferFlush()) FlushFile();
      Table().SetWritten();
      fileSize = end;
    }
  }

  const int64_t slots =
      recordSize > 0 && fileSize > definitionsEnd ? (fileSize - definitionsEnd) / recordSize : 0;
  // An open checks the record count and the free list against the records there are; verify
  // and repair also against an empty file, and they check the BLOB field count too.
  const bool countSlots = !log.Checking() || fileSize > definitionsEnd;
  if (countSlots && static_cast<int64_t>(Header_.NextSlot) != slots + 1) {
    const bool fixable = slots < INT32_MAX;
    log.Report("Physical record count not correct", fixable);
    if (log.Repair() && fixable) Header_.NextSlot = static_cast<int32_t>(slots + 1);
  }

  if (countSlots && (Header_.FirstFreeSlot < 0 || Header_.FirstFreeSlot > slots)) {
    log.Report("Invalid next free record pointer", true);
    if (log.Repair()) Header_.FirstFreeSlot = 0;
  }

  if (log.Checking()) return;
  int32_t blobCount = 0;
  for (const auto& d : definitions_)
    if (d->DataType == FLD_BLOB) ++blobCount;
  if (Header_.BlobFieldCount != blobCount) {
    log.Report("Invalid BLOB field count in table header", true);
    if (log.Repair()) Header_.BlobFieldCount = static_cast<uint16_t>(blobCount);
  }
}

}  // namespace tb
