// The cursor's life cycle, names, header values and buffers (datacursor.h).
#include "engine/core/cursor/datacursor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/legacyheader.h"
#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/files/tableheader.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// The file-name part without the data extension, cut to 60 characters.
std::string BareTableName(const std::string& name) {
  std::string bare = ExtractBareFileName(name, GetDataEngine().TableDataExtension);
  if (bare.size() > CURSOR_TABLE_NAME_SIZE) bare.resize(CURSOR_TABLE_NAME_SIZE);
  return bare;
}

}  // namespace

// The cursor enlists itself with the database here, and the destructor takes it off again, so the
// database has to outlive the cursor or call DatabaseClosing first.
TDataCursor::TDataCursor(TDataDirectory& database) : database_(database) {
  database_.AddCursor(this);
}

// The trigger record goes first because it reads the cursor's definitions and buffers. After
// DatabaseClosing the flag ends the destructor early: the table has already gone back, and
// database_ may refer to an object that no longer exists, so neither Close nor RemoveCursor may
// run.
TDataCursor::~TDataCursor() {
  TriggerRecord.reset();
  if (databaseGone_) return;
  // A destructor cannot report; the database still takes its table back when it closes.
  SwallowError([&] { Close(true); });
  database_.RemoveCursor(this);
}

void TDataCursor::DatabaseClosing() noexcept {
  // The database is going while its tables are still there: the table object goes back now.
  SwallowError([&] { Close(true); });
  databaseGone_ = true;
}

// --- Identity ---------------------------------------------------------------------------------

TDataSession& TDataCursor::GetSession() const { return database_.Session(); }
bool TDataCursor::IsRemote() const { return database_.IsRemote(); }
std::string TDataCursor::GetDatabaseName() const { return database_.GetDatabaseName(); }
uint16_t TDataCursor::GetProgressStep() const { return GetSession().GetProgressStep(); }

// The comparison comes before the closed check, so setting the name the cursor already has is
// accepted even while it is open. A different name raises TABRA_TABLEOPEN, because the open table
// object belongs to the old name.
void TDataCursor::SetTableName(const std::string& name) {
  const std::string bare = BareTableName(name);
  if (bare == tableName_) return;
  CheckClosed();
  tableName_ = bare;
}

void TDataCursor::SetDisplayTableName(const std::string& name) {
  displayTableName_ = name.empty() ? std::string() : BareTableName(name);
}

std::string TDataCursor::GetDisplayTableName() const {
  return displayTableName_.empty() ? tableName_ : displayTableName_;
}

// Errors carry the display name when one is set, so a message can show a different name from the
// one the table was opened under.
void TDataCursor::RaiseTableError(uint16_t code) const {
  GetDataEngine().RaiseError(code, {.Database = GetDatabaseName(), .Table = GetDisplayTableName()});
}

void TDataCursor::CheckClosed() const {
  if (open_) RaiseTableError(TABRA_TABLEOPEN);
}

void TDataCursor::CheckWritable() const {
  if (ReadOnly) RaiseTableError(TABRA_OSEACCES);
}

void TDataCursor::CheckExclusive() const {
  if (!Exclusive) RaiseTableError(TABRA_NEEDEXCLACCESS);
}

// A null table_ means the caller used the cursor before Open or after Close. That is a mistake in
// the calling code, hence a logic_error and not an engine error code. The accessors that go
// through here rely on it for their own check.
TDataTable& TDataCursor::OpenTable() const {
  if (table_ == nullptr) throw std::logic_error("cursor not open: " + tableName_);
  return *table_;
}

// --- Life cycle -------------------------------------------------------------------------------

void TDataCursor::ForgetDefinitions() {
  fieldDefs_.clear();
  KeepKeyDescription();
  keyDesc_.Clear();
  keyDescCache_.Clear();
}

// Opening an open cursor does nothing. Otherwise the old definitions are dropped, the table is
// taken from the database, and OpenRemote or OpenLocal fills in the rest. A failure in that last
// step closes the cursor again before the exception goes on.
void TDataCursor::Open() {
  if (open_) return;
  ForgetDefinitions();
  TOpenTableArgs args;
  args.Exclusive = Exclusive;
  args.Uncounted = Uncounted;
  args.ResultCursor = ResultCursor;
  args.SourceCursor = SourceCursor;
  args.TableOption = TableOption;
  // A repair or an open by field number asks the table for less than a full open.
  args.OpenFully = !RepairOpen && !FieldNumberMode;
  // A remote session's cursor asks for its server cursor before anything is opened here.
  std::unique_ptr<TCursorRemote> remote;
  // If the server cursor cannot be had, the exception leaves here with open_ still false and no
  // table taken, so there is nothing to undo.
  if (IsRemote())
    remote = GetSession().CheckedRemoteLink().NewCursor(*this, database_.RemoteHandle());
  table_ = database_.OpenTable(tableName_, displayTableName_, args);
  // This has to be set before the try block: Close returns at once on a cursor that is not open,
  // and the catch below would then leave the table unreturned.
  open_ = true;
  remote_ = std::move(remote);
  try {
    if (remote_ != nullptr) {
      OpenRemote();
    } else {
      OpenLocal();
    }
  } catch (...) {
    Close(true);
    throw;
  }
}

void TDataCursor::OpenLocal() {
  TDataTable& table = *table_;
  // The flag is raised here and never lowered, so a cursor its user made read-only stays read-only
  // on a writable table.
  if (table.ReadOnly) ReadOnly = true;
  // A table on read-only media takes no locks. ReadUnlock tests the same flag, so that it does not
  // release a lock that was never placed.
  NoLocking = table.ReadOnlyMedia();
  if (NoLocking) ReadOnly = true;
  localeId_ = table.DataFile().GetLocaleID();
  fieldCount_ = table.DataFile().GetFieldCount();
  // The record size must be known before the buffers are made, since CreateRecordBuffer sizes them
  // from recordSize_.
  recordSize_ = table.DataFile().GetRecordSize();
  UpdateChangeCounters();
  LoadFieldDefs();

  currentRecord_ = CreateRecordBuffer();
  oldRecord_ = CreateRecordBuffer();
  newRecord_ = CreateRecordBuffer();
  hashRecord_ = CreateRecordBuffer();
  currentPage_ = CreatePageBuffer();
  Entry = 1;
  Ordinal = 1;
  RangeFirst = 1;
  // The range starts out as the whole table, from 1 to the record count, with RangeActive false to
  // say that no range was asked for.
  RangeLast = table.DataFile().GetRecordCount();
  RangeActive = false;
  RangeStartKey.fill(0);
  RangeEndKey.fill(0);
  Filtered = false;
  FilteredCount = 0;
  BOF = false;
  EOF_ = false;
  PathDepth = 1;
  ClearPathEntries();
  ClearPathPages();
  // A recreated index file gets its default indexes back before SelectIndex below asks for slot 0.
  if (table.IndexFileRecreated()) RecreateDefaultIndexes();
  RecordNumber = 0;
  if (RepairOpen) return;  // the repair code positions the cursor itself
  // A source cursor reads in physical order, every other cursor starts on the primary index;
  // no filter exists yet, so only physical order is filtered.
  const bool unread = SourceCursor || PhysicalUnread;
  SelectIndex(unread ? PHYSICAL_ORDER_SLOT : 0);
  Filtered = IsPhysicalOrder();
  UpdateRangeAndFilter();
  if (unread) {
    // A statement sets the source's index, range and filters before it reads, and its write
    // cursor goes to records by number: reading the first record now (a lock, a header check,
    // a data page, and a walk over every deleted slot before it) would be thrown away. The
    // cursor stands before the first record with none read; its first move starts there.
    positionPending_ = true;
    BOF = true;
    EOF_ = false;
    Ordinal = 0;
    return;
  }
  SetToBegin();
}

// For a result the server has already produced: the caller hands over the remote cursor, so none
// is requested as in Open. It is moved into the member once the table is open. If OpenTable
// throws, the remote is destroyed with the parameter and the cursor stays closed.
void TDataCursor::OpenRemoteResult(std::unique_ptr<TCursorRemote> remote,
                                   const std::string& tableName) {
  CheckClosed();
  tableName_ = BareTableName(tableName);
  ResultCursor = true;
  ForgetDefinitions();
  table_ = database_.OpenTable(tableName_, displayTableName_, {.ResultCursor = true});
  open_ = true;
  remote_ = std::move(remote);
  try {
    OpenRemote();
  } catch (...) {
    Close(true);
    throw;
  }
}

void TDataCursor::OpenRemote() {
  // The remote open returns the index slot to select. It is kept until the end, because
  // SelectIndex comes after the definitions and buffers are in place. No range, record count or
  // first record is set up here, unlike in OpenLocal.
  const int32_t slot = remote_->Open();
  TDataTable& table = *table_;
  localeId_ = table.DataFile().GetLocaleID();
  recordSize_ = table.DataFile().GetRecordSize();
  LoadFieldDefs();
  currentRecord_ = CreateRecordBuffer();
  oldRecord_ = CreateRecordBuffer();
  newRecord_ = CreateRecordBuffer();
  hashRecord_ = CreateRecordBuffer();
  currentPage_ = CreatePageBuffer();
  RangeActive = false;
  Filtered = false;
  SelectIndex(slot);
}

// Besides the buffers this resets the position, so that no record number, range bound or pending
// first move outlives the records it spoke of.
void TDataCursor::FreeBuffers() {
  currentRecord_.reset();
  oldRecord_.reset();
  newRecord_.reset();
  hashRecord_.reset();
  currentPage_.reset();
  walkPage_.reset();
  Entry = Ordinal = RangeFirst = RangeLast = FilteredCount = 0;
  RecordNumber = 0;
  BOF = EOF_ = false;
  positionPending_ = false;
  listedPosition_ = false;
}

// Closing runs to its end even when a step fails. The first exception is kept in `failure`, later
// ones from the guarded steps are dropped, and the kept one is thrown once the table has gone
// back. Closing a closed cursor does no more than drop the trigger record.
void TDataCursor::Close(bool releaseFlag) {
  // The trigger record object reads this opening's definitions and buffers.
  TriggerRecord.reset();
  if (!open_) return;
  std::exception_ptr failure;
  // Open BLOBs go unwritten; filters, the sorted key list and the runs of a walk belong to
  // this opening only.
  try {
    FreeAllBlobs(true, true);
  } catch (...) {
    failure = std::current_exception();
  }
  OpenBlobs.clear();
  Filters.clear();
  SetReadInRuns(false);
  ClearSortedKeys();
  Filtered = false;
  FilterBitmap.ClearAll();
  RangeBitmap.ClearAll();
  RangeActive = false;
  RangeStartKey.fill(0);
  RangeEndKey.fill(0);
  FreeBuffers();
  try {
    // The text index settings are saved while table_ is still set; further down the member is
    // cleared.
    if (table_ != nullptr) SaveTextIndexParams();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (remote_ != nullptr) {
    try {
      remote_->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    remote_.reset();
  }
  // The pointer moves to a local and the member is cleared, so the cursor's own state is already
  // that of a closed cursor when ReleaseTable is called at the end.
  TDataTable* table = table_;
  table_ = nullptr;
  KeepKeyDescription();
  keyDesc_.Clear();
  keyDescCache_.Clear();
  localeId_ = 0;
  FreeFieldDefs();
  computedExpressions_.clear();
  fieldCount_ = recordSize_ = 0;
  hasConstraints_ = hasDefaults_ = hasAutoInc_ = HasComputedFields = false;
  // The handlers last for one opening. Whoever wants them after a reopen has to assign them again.
  OnProgress = {};
  OnSteppedProgress = {};
  OnLog = {};
  OnDataLost = {};
  textParamsLoaded_ = textParamsChanged_ = false;
  open_ = false;
  // The table goes back even when the settings could not be written, so that the cursor is
  // closed whatever happened; the write failure is reported afterwards.
  if (table != nullptr)
    database_.ReleaseTable(table, {.DiscardTemporary = releaseFlag,
                                   .Uncounted = Uncounted,
                                   .SourceCursor = SourceCursor,
                                   .ResultCursor = ResultCursor});
  if (failure) std::rethrow_exception(failure);
}

// --- Field definitions ----------------------------------------------------------------------------

namespace {

// The field's value lies inside a record of `recordSize` bytes and has the size its type and
// declared size give, so that every read through the definition stays inside the record buffer
// and inside the value buffers callers size from the type. An open that skips the header
// checks (by field number) still needs this; only a repair's open reads damaged definitions.
bool FieldFitsRecord(const TFieldDefinition& def, int32_t recordSize) {
  // The declared size is checked against the type's limit first, so the size calculation below
  // works on a value within range.
  if (FieldTypeHasSize(def.DataType) && def.Size > MaxFieldSize(def.DataType, def.SubType))
    return false;
  // The physical size is worked out again on a copy and compared with the stored one; a definition
  // whose two sizes disagree is refused.
  TFieldDefinition sized = def;
  CalcFieldPhysicalSize(sized);
  if (sized.PhysicalSize != def.PhysicalSize) return false;
  // A BLOB field counts as at least 4 bytes, whatever its physical size says.
  const int64_t valueSize = def.DataType == FLD_BLOB ? 4 : int64_t{def.PhysicalSize};
  // A field takes one byte more than its value. With offset 100 and a 4-byte value the record must
  // have at least 105 bytes (100 + 1 + 4). The sum is done in 64 bits so that large damaged values
  // cannot wrap round and pass.
  return def.Offset >= RECORD_HEADER_SIZE &&
         int64_t{def.Offset} + 1 + std::max<int64_t>(valueSize, def.PhysicalSize) <= recordSize;
}

}  // namespace

// The cursor gets its own copy of each definition, so changes to the origin or offset do not reach
// the table's. Positions count from 1. A bad definition raises halfway with fieldCount_ not yet
// set; the open that called this then closes the cursor, which clears the partial list.
void TDataCursor::LoadFieldDefs() {
  TDataTable& table = OpenTable();
  fieldDefs_.clear();
  hasConstraints_ = hasDefaults_ = hasAutoInc_ = false;
  const int32_t count = table.DataFile().GetFieldCount();
  const int32_t recordSize = table.DataFile().GetRecordSize();
  for (int32_t i = 1; i <= count; ++i) {
    const TFieldDefinition* source = table.DataFile().GetFieldByPosition(i);
    if (source == nullptr || (!RepairOpen && !FieldFitsRecord(*source, recordSize)))
      RaiseTableError(TABRA_HEADERCORRUPT);
    auto def = std::make_unique<TFieldDefinition>(*source);
    if (def->DataType == FLD_INTEGER && def->SubType == FLDSUB_AUTOINC) hasAutoInc_ = true;
    if (def->Required != 0 || def->MinValue.Length != 0 || def->MaxValue.Length != 0)
      hasConstraints_ = true;
    if (def->DefaultValue.Length != 0) hasDefaults_ = true;
    // An ordinary table names itself as the origin of its fields. A result cursor takes over just
    // the field number, and one that is also a source cursor keeps the origin it was copied with.
    if (!ResultCursor) {
      def->Origin.Set(tableName_ + "." + def->Name.Get());  // cut to 100 by the short string
      def->OriginFieldNo = def->FieldNo;
      const TDataDirectory& database = database_;
      SetOriginDatabase(*def, GetSession().IsServerClientSession() ? database.Name()
                                                                   : database.Path());
    } else if (!SourceCursor) {
      def->OriginFieldNo = def->FieldNo;
    }
    fieldDefs_.push_back(std::move(def));
  }
  fieldCount_ = count;
}

void TDataCursor::FreeFieldDefs() { fieldDefs_.clear(); }

// Replaces the definitions and lays computed fields out behind the stored record. With recordSize_
// at 101, a computed field of 4 bytes gets offset 101 and the record grows to 106, where the next
// one starts. Growth begins at the current recordSize_, which is not reset here.
void TDataCursor::SetFieldDescriptors(int32_t count, const TFieldDefinition* definitions) {
  if (count < 0 || count > MAX_CURSOR_FIELDS)
    RaiseFieldError(std::to_string(count));
  // The old definitions are destroyed before the new ones are read, so `definitions` must not
  // point at one of the cursor's own.
  fieldDefs_.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto def = std::make_unique<TFieldDefinition>(definitions[i]);
    if (def->Calculated != 0 && def->Expression != 0u) {
      def->Offset = static_cast<uint16_t>(recordSize_);
      recordSize_ += def->PhysicalSize + 1;
      HasComputedFields = true;
    }
    fieldDefs_.push_back(std::move(def));
  }
  fieldCount_ = count;
  // Existing buffers take the new size at once; before an open they are null and are skipped.
  // Records fetched later get it in FetchRecordBuffer.
  for (TRecord* r : {currentRecord_.get(), oldRecord_.get(), newRecord_.get(), hashRecord_.get()})
    if (r != nullptr) r->SetSize(static_cast<uint16_t>(recordSize_));
}

// --- Header values --------------------------------------------------------------------------------

void TDataCursor::GetDataHeader(TDataFileHeader& header, std::string& password) const {
  // On an open encrypted table the password is looked up by digest among those the session holds.
  // If none matches it stays empty and nobody is asked, whereas the closed path below asks or
  // raises.
  password.clear();
  if (!open_) {
    ReadClosedDataHeader(header, password);
    return;
  }
  table_->GetDataHeader(&header);
  if (header.Encrypted != 0) {
    TDigest check;
    std::memcpy(check.data(), header.PasswordCheck, check.size());
    if (const TDataPassword* found = GetSession().FindPasswordByDigest(check))
      password = found->Text();
  }
}

// Reads the header straight from the file, opened read-only for just this read and closed on
// success and failure alike. An encrypted table needs a matching password before the method
// returns normally.
void TDataCursor::ReadClosedDataHeader(TDataFileHeader& header, std::string& password) const {
  TDataEngine& engine = GetDataEngine();
  const std::string& extension =
      TemporaryTable ? engine.TableDataTempExtension : engine.TableDataExtension;
  TEngineFile file;
  file.FileName = database_.Path() + ForceFileExt(tableName_, extension, extension);
  file.InMemory = database_.IsMemory();
  file.ReadOnly = true;
  file.Open();
  try {
    file.Seek(0, 0);
    file.Read(&header, static_cast<int32_t>(sizeof header));
  } catch (...) {
    file.Close();
    throw;
  }
  file.Close();
  const uint8_t* image = reinterpret_cast<const uint8_t*>(&header);
  const uint16_t formatError = TableHeaderFormatError(engine, image, sizeof header);
  if (formatError == TABRA_NONE) {
    if (header.Encrypted == 0) return;
    TDigest check;
    std::memcpy(check.data(), header.PasswordCheck, check.size());
    // Each time DoPassword succeeds the lookup is tried again, as the session may now hold the
    // right password. The loop ends with a match or, when DoPassword returns false, with
    // TABRA_NOTSUFFTABLERIGHTS.
    for (;;) {
      if (const TDataPassword* found = GetSession().FindPasswordByDigest(check)) {
        password = found->Text();
        return;
      }
      if (!GetSession().DoPassword()) RaiseTableError(TABRA_NOTSUFFTABLERIGHTS);
    }
  }
  // An older format: its 127-byte header converted into the current layout.
  if (formatError != TABRA_OLDVERSION) RaiseTableError(TABRA_BADSIGNATURE);
  // The old bytes are copied out first, because `image` points into `header`, which the conversion
  // overwrites.
  uint8_t legacy[LEGACY_DATA_HEADER_SIZE];
  std::memcpy(legacy, image, sizeof legacy);
  std::string legacyPassword;
  ConvertLegacyDataHeader(legacy, engine.SignatureDigest, header, legacyPassword);
  if (header.Encrypted == 0) return;
  // The old format yields the password itself and not a digest, so the session is asked for that
  // text.
  while (!GetSession().HasPassword(legacyPassword))
    if (!GetSession().DoPassword()) RaiseTableError(TABRA_NOTSUFFTABLERIGHTS);
  password = legacyPassword;
}

// The password is dropped, but an encrypted table still demands it. A plain getter such as
// GetLocaleID on a closed cursor can therefore read the file, ask for a password and raise.
TDataFileHeader TDataCursor::ClosedHeader() const {
  TDataFileHeader header;
  std::string password;
  GetDataHeader(header, password);
  return header;
}

int32_t TDataCursor::GetLastRecordID() const { return OpenTable().DataFile().GetLastRecordID(); }
void TDataCursor::SetLastRecordID(int32_t n) { OpenTable().DataFile().SetLastRecordID(n); }
int32_t TDataCursor::NextRecordID() { return OpenTable().DataFile().NextRecordID(); }

// A remote cursor asks the server, an open local one the table's data file, and a closed one reads
// the header from disk.
int32_t TDataCursor::GetLastAutoInc() const {
  if (remote_ != nullptr) return remote_->LastAutoInc();
  if (open_) return table_->DataFile().GetLastAutoInc();
  return ClosedHeader().LastAutoInc;
}
void TDataCursor::SetLastAutoInc(int32_t n) { OpenTable().DataFile().SetLastAutoInc(n); }
int32_t TDataCursor::NextBlobID() { return OpenTable().DataFile().NextBlobID(); }

int32_t TDataCursor::GetFreeRecordSlot() const { return OpenTable().DataFile().GetFreeSlot(); }
void TDataCursor::SetFreeRecordSlot(int32_t n) { OpenTable().DataFile().SetFreeSlot(n); }
int32_t TDataCursor::GetFreeBlobBlock() const { return OpenTable().BlobFile().GetFreeBlock(); }
void TDataCursor::SetFreeBlobBlock(int32_t n) { OpenTable().BlobFile().SetFreeBlock(n); }
int32_t TDataCursor::GetFreeIndexPage() const { return OpenTable().IndexFile().GetFreePage(); }
void TDataCursor::SetFreeIndexPage(int32_t n) { OpenTable().IndexFile().SetFreePage(n); }

// Without an active index the root page reads as 0, while setting it is an error, since there
// would be no index to store it under.
int32_t TDataCursor::GetIndexRootPage() const {
  if (!keyDesc_.HasIndex()) return 0;
  return OpenTable().IndexFile().GetRootPage(keyDesc_.IndexNo());
}
void TDataCursor::SetIndexRootPage(int32_t page) {
  if (!keyDesc_.HasIndex()) throw std::logic_error("no active index");
  OpenTable().IndexFile().SetRootPage(keyDesc_.IndexNo(), page);
}
int32_t TDataCursor::GetTextParamRootPage() const {
  return OpenTable().IndexFile().GetDataRootPage(TEXT_INDEX_SLOT);
}
void TDataCursor::SetTextParamRootPage(int32_t page) {
  OpenTable().IndexFile().SetDataRootPage(TEXT_INDEX_SLOT, page);
}

int32_t TDataCursor::GetBlobBlockSize() const {
  if (open_) return table_->DataFile().GetBlobBlockSize();
  return ClosedHeader().BlobBlockSize;
}
int32_t TDataCursor::GetBlobBlockDataSize() const { return GetBlobBlockSize() - BlobBlockHeaderSize; }
// Rounds up to whole blocks. With 500 data bytes in a block, 1000 bytes need 2 blocks, 1001 need 3
// and 0 need none. A block size no larger than its header gives 0 and so avoids a division by
// zero.
int32_t TDataCursor::BlobBlocksNeeded(int64_t bytes) const {
  const int64_t size = GetBlobBlockDataSize();
  if (size <= 0) return 0;
  return static_cast<int32_t>(bytes / size + (bytes % size != 0 ? 1 : 0));
}
int32_t TDataCursor::GetIndexPageSize() const {
  if (open_) return table_->DataFile().GetIndexPageSize();
  return ClosedHeader().IndexPageSize;
}
int32_t TDataCursor::GetIndexPageDataSize() const { return GetIndexPageSize() - PAGE_HEADER_SIZE; }
uint32_t TDataCursor::GetLocaleID() const {
  if (open_) return localeId_;
  return ClosedHeader().LocaleID;
}
uint16_t TDataCursor::GetUserMajorVersion() const {
  if (open_) return table_->DataFile().GetUserMajorVersion();
  return ClosedHeader().UserMajorVersion;
}
uint16_t TDataCursor::GetUserMinorVersion() const {
  if (open_) return table_->DataFile().GetUserMinorVersion();
  return ClosedHeader().UserMinorVersion;
}
int32_t TDataCursor::GetTableRecordSize() const { return OpenTable().DataFile().GetRecordSize(); }
int32_t TDataCursor::GetTableFieldCount() const { return OpenTable().DataFile().GetFieldCount(); }
int32_t TDataCursor::GetBlobFieldCount() const { return OpenTable().DataFile().GetBlobFieldCount(); }

// --- Buffers ---------------------------------------------------------------------------------------

bool TDataCursor::FetchRecordBuffer(int32_t n, int direction, bool stamp, TRecord*& out) {
  // On success `out` is a record sized for this cursor, computed fields included; on failure it is
  // null. Stamping is left out for a local copy and for a record with status 1, which is a freed
  // slot holding a link to the next one.
  out = nullptr;
  TRecord* record = nullptr;
  if (!OpenTable().GetRecordBuffer(this, n, direction, direction != 0, record) ||
      record == nullptr)
    return false;
  if (stamp && !LocalCopy && record->GetStatus() != 1) record->SetSlotNumber(n);
  record->SetSize(static_cast<uint16_t>(recordSize_));
  out = record;
  return true;
}

void TDataCursor::ReleaseRecordBuffer(TRecord* record) {
  if (record != nullptr) OpenTable().ReleaseRecordBuffer(record);
}

// Takes the slot at the head of the free list and makes the one it links to the new head. A head
// whose status is not 1 was never freed and has no link, so the head becomes 0.
bool TDataCursor::AllocateRecordSlot(TRecord*& out) {
  out = nullptr;
  TDataFile& file = OpenTable().DataFile();
  const int32_t slot = file.GetFreeSlot();
  TRecord* record = nullptr;
  if (!FetchRecordBuffer(slot, 0, false, record)) return false;
  file.SetFreeSlot(record->GetStatus() == 1 ? record->GetNextFreeSlot() : 0);
  // The number is set after the link has been read above, which is also why the fetch is told not
  // to stamp.
  record->SetSlotNumber(slot);
  out = record;
  return true;
}

// Puts the slot at the head of the free list. If the last buffer is 20 and the head is 21, no
// freed slot exists, so freeing 7 stores link 0 and head 7. Freeing 12 next stores link 7 and head
// 12, and AllocateRecordSlot hands out 12, then 7. A local copy is just marked as freed and leaves
// the table's list alone.
void TDataCursor::FreeRecordSlot(TRecord* record) {
  record->SetStatus(1);
  if (!LocalCopy) {
    TDataFile& file = OpenTable().DataFile();
    const int32_t head = file.GetFreeSlot();
    record->SetNextFreeSlot(head == file.GetLastBufferNumber() + 1 ? 0 : head);
    file.SetFreeSlot(record->Number());
  }
  record->Modified = true;
}

// Reads from the index described by keyDesc_, so the wanted index must be selected first. True
// guarantees a page that is not null.
bool TDataCursor::FetchIndexPage(int32_t page, TPage*& out) {
  out = nullptr;
  return OpenTable().GetIndexPage(this, keyDesc_.IndexNo(), page, out) && out != nullptr;
}

bool TDataCursor::FetchTextParamPage(int32_t page, TPage*& out) {
  out = nullptr;
  return OpenTable().GetIndexPage(this, TEXT_INDEX_SLOT, page, out) && out != nullptr;
}

void TDataCursor::ReleaseIndexPage(TPage* page) {
  if (page != nullptr) OpenTable().ReleaseIndexPage(page);
}

// The buffer belongs to the caller and takes the record size of this moment; a later change has to
// be passed on, as SetFieldDescriptors does.
std::unique_ptr<TRecord> TDataCursor::CreateRecordBuffer() const {
  std::unique_ptr<TRecord> record = OpenTable().NewRecordBuffer();
  record->SetSize(static_cast<uint16_t>(recordSize_));
  return record;
}

std::unique_ptr<TPage> TDataCursor::CreatePageBuffer() const {
  return OpenTable().NewPage(keyDesc_.IndexNo());
}

// In the raw record the number is at bytes 1 to 4, the record ID at 5 to 8 and the hash from 9 on.
// These offsets are not aligned, so the values are copied with memcpy and not read through a cast
// pointer.
int32_t TDataCursor::GetBufferRecordNumber(const uint8_t* record) {
  int32_t n = 0;
  std::memcpy(&n, record + 1, 4);
  return n;
}
void TDataCursor::SetBufferRecordNumber(uint8_t* record, int32_t n) { std::memcpy(record + 1, &n, 4); }
int32_t TDataCursor::GetBufferRecordID(const uint8_t* record) {
  int32_t id = 0;
  std::memcpy(&id, record + 5, 4);
  return id;
}
void TDataCursor::SetBufferRecordID(uint8_t* record, int32_t id) { std::memcpy(record + 5, &id, 4); }
TDigest TDataCursor::GetBufferRecordHash(const uint8_t* record) {
  TDigest hash;
  std::memcpy(hash.data(), record + 9, hash.size());
  return hash;
}
void TDataCursor::SetBufferRecordHash(uint8_t* record, const TDigest& hash) {
  std::memcpy(record + 9, hash.data(), hash.size());
}

// --- Path ---------------------------------------------------------------------------------------------

void TDataCursor::ClearPathEntries() {
  for (TPathLevel& level : path_) level.Entry = 0;
}
void TDataCursor::ClearPathPages() {
  for (TPathLevel& level : path_) level.Page = 0;
}
// PathDepth counts from 1 and goes no higher than MAX_CURSOR_PATH; popping at depth 1 leaves it
// there.
void TDataCursor::PushPathLevel() {
  // A tree deeper than the path can hold is a corrupt index, never a real one.
  if (PathDepth >= MAX_CURSOR_PATH) RaiseTableError(TABRA_INDEXCORRUPT);
  ++PathDepth;
}
void TDataCursor::PopPathLevel() {
  if (PathDepth > 1) --PathDepth;
}

// --- Locks and the caches' questions ---------------------------------------------------------------

void TDataCursor::ReadUnlock() {
  if (table_ != nullptr && !NoLocking) table_->ReadUnlock();
}

bool TDataCursor::InTransaction() const {
  // A remote table takes part in the server's transaction: the database's state tells.
  if (remote_ != nullptr) return database_.InTransaction();
  return table_ != nullptr && table_->InTransaction();
}

// Notes the table's three update counts together, as the state this cursor has seen. Without a
// table the old values stay.
void TDataCursor::UpdateChangeCounters() {
  if (table_ == nullptr) return;
  DataCounter = table_->GetDataUpdateCount();
  IndexCounter = table_->GetIndexUpdateCount();
  BlobCounter = table_->GetBlobUpdateCount();
}

bool TDataCursor::ReadLockOnMiss() { return OpenTable().ReadLockAndCheck(); }

}  // namespace tb
