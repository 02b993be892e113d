#include "engine/sql/tablerepair.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/remotelink.h"
#include "engine/core/index/btree.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/tableswap.h"
#include "engine/sql/maintprogress.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/engine/enginelocale.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/tableheader.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

namespace {

// A BLOB field's slot in a record image: the not-null flag, the first block of its chain, the
// BLOB number every block of the chain carries as its owner.
constexpr int32_t BLOB_REFERENCE_OFFSET = 1;
constexpr int32_t BLOB_NUMBER_OFFSET = 5;

int32_t ReadInt32(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

std::string Text(int64_t n) { return std::to_string(n); }

std::string NowText() { return DateTimeToStr(Now(), DefaultFormatSettings()); }

// Stepped progress of one phase of the run, under the session's step rule.
TPercentSteps PhaseProgress(TDataCursor& cursor, const std::string& step) {
  return TPercentSteps(cursor.GetProgressStep(),
                       [&cursor, step](int32_t p) { cursor.DoSteppedProgress(step, p); });
}

// A block pinned in the BLOB file's cache for one walk.
class TPinnedBlock {
public:
  explicit TPinnedBlock(TDataTable& table) : table_(table) {}
  ~TPinnedBlock() { Release(); }
  TPinnedBlock(const TPinnedBlock&) = delete;
  TPinnedBlock& operator=(const TPinnedBlock&) = delete;
  TBlock* operator->() const { return block_; }
  TBlock* Get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  void Reset(TBlock* block) {
    Release();
    block_ = block;
  }
  void Swap(TPinnedBlock& other) { std::swap(block_, other.block_); }
  void Release() {
    if (block_ != nullptr) table_.ReleaseBlobBlock(block_);
    block_ = nullptr;
  }

private:
  TDataTable& table_;
  TBlock* block_ = nullptr;
};

// A record slot pinned in the data file's cache.
class TPinnedRecord {
public:
  explicit TPinnedRecord(TDataCursor& cursor) : cursor_(cursor) {}
  ~TPinnedRecord() { Release(); }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;
  TRecord*& Ref() { return record_; }
  TRecord* operator->() const { return record_; }
  void Release() {
    cursor_.ReleaseRecordBuffer(record_);
    record_ = nullptr;
  }

private:
  TDataCursor& cursor_;
  TRecord* record_ = nullptr;
};

class TTableRepair {
public:
  TTableRepair(TDataCursor& cursor, const TRepairOptions& options)
      : cursor_(cursor), options_(options), verify_(options.VerifyOnly) {
    if (options_.RecoverDeleted) options_.ForceIndexRebuild = true;
  }

  bool Run();

private:
  // Opens the cursor; False (logged) for a data file that ends inside its header.
  bool OpenOrSayUnfixable();
  bool DataFileCutInHeader() const;
  std::string DataFileName(const std::string& extension) const;
  // Rewrites a damaged common part of the index or BLOB file's header from the data file's.
  void RestampCommonPart(const std::string& extension, const char* line);
  // Mends the data header's format marks (version and engine signature) from the index or BLOB
  // file's copy and its encryption flag from its password check, before anything opens the
  // table. False (logged) when the marks are damaged and no sound copy is left.
  bool MendDataHeaderMarks();
  // The common header part (version, signature) of the table's file with `extension` when it
  // exists, is long enough and reads as this engine's in clear.
  bool SoundCommonPart(const std::string& extension, uint8_t* common) const;
  TDataTable& Table() const { return *cursor_.Table(); }
  // The line as verify logs it, or with the repair's ending.
  std::string Fixed(const std::string& line) const {
    return verify_ ? line : line + ", error fixed";
  }
  static std::string RecordRef(int32_t n, int32_t id) {
    return Text(n) + " (logical record ID of " + Text(id) + ")";
  }
  void Log(const std::string& line) { cursor_.DoLog(line); }
  std::string Mode(const char* verifying, const char* repairing) const {
    return verify_ ? verifying : repairing;
  }

  void MendCutBlobHeader();
  void CheckTextParams();
  void RecordPass();
  // The whole record slots the data file holds.
  int64_t SlotsInFile() const;
  void CheckSlot(int32_t n, TRecord& cached);
  void CheckRecordID(int32_t n, uint8_t* record, bool& marked);
  void CheckDeletedSlot(int32_t n, uint8_t* record, bool& marked);
  void CheckActiveSlot(int32_t n, uint8_t* record, bool& marked);
  void CheckBlobFields(int32_t n, uint8_t* record, bool& marked);
  bool VerifyBlobChain(int32_t& firstBlock, int32_t recordID, int32_t n, int32_t blobNumber);
  bool RecoverBlobChain(int32_t& firstBlock, int32_t blobNumber);
  TBlock* FetchBlock(int32_t n);
  void IndexPagePass();
  void RebuildIndexes();
  bool RebuildIndexesSorted(TPercentSteps& progress);
  void RebuildSlot(int32_t n, uint8_t* record);
  void RemoveDuplicate(int32_t n, uint8_t* record);
  void SaveToRecoveryTable(const uint8_t* record);
  void CheckCounters();

  TDataCursor& cursor_;
  TRepairOptions options_;
  const bool verify_;
  bool result_ = true;
  bool indexesSound_ = true;
  std::vector<int32_t> ids_;           // record IDs seen, ascending
  int32_t nextRecordID_ = 0;           // verify: raised for each invalid ID found
  int32_t startLastRecordID_ = 0;      // the table's last record ID at the start
  int32_t highestID_ = 0;
  int32_t highestAutoInc_ = 0;
  int32_t activeCount_ = 0;
  int32_t recoveredCount_ = 0;         // records copied to the recovery table
  // While the index file is rebuilt in place; destroyed after the cursor's close.
  std::unique_ptr<TIndexRebuildGuard> indexGuard_;
  // Lines found before the run's first line, logged after it.
  std::vector<std::string> pendingLog_;
  std::vector<const TFieldDefinition*> blobFields_;
  std::vector<const TFieldDefinition*> autoIncFields_;
};

bool TTableRepair::Run() {
  cursor_.CommitActiveTransaction();
  cursor_.CheckClosed();
  cursor_.CheckExclusive();
  if (!verify_) cursor_.CheckWritable();

  TValueRestore<bool> maintenance(cursor_.RepairOpen, true);
  auto close = ScopeExit([&] { cursor_.Close(); });
  const std::string name = cursor_.GetDisplayTableName();
  if (!MendDataHeaderMarks()) return false;
  if (!verify_) {
    MendCutBlobHeader();
    RestampCommonPart(GetDataEngine().TableIndexExtension,
                      "Invalid index file header signature, error fixed");
    RestampCommonPart(GetDataEngine().TableBlobExtension,
                      "Invalid BLOB file header signature, error fixed");
  }
  if (!OpenOrSayUnfixable()) return false;
  Log(Mode("Verification of table ", "Repair of table ") + name + " " + "started at " +
      NowText());
  for (const std::string& line : pendingLog_) Log(line);
  // Findings the repair cannot fix (a field of unknown type, offsets no record can hold) stop
  // it before anything is written: rewriting the rest would reinterpret every record.
  if (!verify_ && !Table().DataFile().HeaderRepairable(nullptr)) {
    Table().DataFile().HeaderRepairable(&cursor_);
    Log("Repair of table " + name + " stopped: the table header cannot be fixed");
    return false;
  }

  const std::string headerStep = Mode("Verifying headers", "Repairing headers");
  cursor_.DoSteppedProgress(headerStep, 0);
  const TTableHeadersSound sound = Table().CheckFileHeaders(&cursor_, verify_);
  result_ = sound.Data && sound.Index && sound.Blob && pendingLog_.empty();
  indexesSound_ = sound.Index;
  if (!verify_) {
    // The cursor took its field definitions, record size and index geometry from the headers
    // as they were; the repair rewrote them (also normalising what it does not report): they
    // are written and read again before any record is looked at.
    // Closing forgets the callbacks: they are the caller's for the whole run.
    auto log = cursor_.OnLog;
    auto stepped = cursor_.OnSteppedProgress;
    auto progress = cursor_.OnProgress;
    cursor_.Close();
    cursor_.OnLog = std::move(log);
    cursor_.OnSteppedProgress = std::move(stepped);
    cursor_.OnProgress = std::move(progress);
    cursor_.Open();
  }
  CheckTextParams();
  cursor_.DoSteppedProgress(headerStep, 100);

  cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);
  nextRecordID_ = startLastRecordID_ = cursor_.GetLastRecordID();
  for (int32_t p = 1; p <= cursor_.GetTableFieldCount(); ++p) {
    const TFieldDefinition* def = cursor_.GetTableFieldDefByPosition(p);
    if (def->DataType == FLD_BLOB) blobFields_.push_back(def);
    if (def->DataType == FLD_INTEGER && def->SubType == FLDSUB_AUTOINC)
      autoIncFields_.push_back(def);
  }

  RecordPass();
  if (indexesSound_) IndexPagePass();
  if (options_.ForceIndexRebuild || !indexesSound_) RebuildIndexes();
  CheckCounters();

  Log(Mode("Verification of table ", "Repair of table ") + name + " " + "completed at " +
      NowText());
  // The rebuilt index file is written by the close; only then does its copy go.
  cursor_.Close();
  if (indexGuard_) indexGuard_->Commit();
  return result_;
}

bool TTableRepair::OpenOrSayUnfixable() {
  std::string finding;
  try {
    cursor_.Open();
    return true;
  } catch (const ETabraEngineError& e) {
    if (e.ErrorCode() == TABRA_BADSIGNATURE) {
      // The data header's marks were mended or sound: another file's are past mending (an
      // encrypted table's, enciphered).
      finding = "Invalid signature in table header, error cannot be fixed";
    } else if (e.ErrorCode() == TABRA_READERR && DataFileCutInHeader()) {
      // A data file that ends inside its header has lost definitions nothing can rebuild.
      finding = "Header of table " + cursor_.GetDisplayTableName() +
                " is incomplete, error cannot be fixed";
    } else {
      throw;
    }
  }
  // Told as every header past mending is: the run, what is wrong, and that it stops there, so
  // that no caller takes the answer for a table that merely has problems it did not name.
  const std::string run =
      Mode("Verification of table ", "Repair of table ") + cursor_.GetDisplayTableName() + " ";
  Log(run + "started at " + NowText());
  Log(finding);
  Log(run + "stopped: the table header cannot be fixed");
  return false;
}

bool TTableRepair::DataFileCutInHeader() const {
  TEngineFile file;
  file.FileName = DataFileName(".dat");
  file.InMemory = cursor_.Database().IsMemory();
  file.ReadOnly = true;
  file.Open();
  auto close = ScopeExit([&] { file.Close(); });
  const int64_t size = file.GetFileSize();
  if (size < DATA_HEADER_SIZE) return true;
  TDataFileHeader header;
  file.Seek(0, 0);
  file.Read(&header, static_cast<int32_t>(sizeof header));
  return size < DATA_HEADER_SIZE + int64_t{header.FieldCount} * int64_t{sizeof(TFieldDefinition)};
}

std::string TTableRepair::DataFileName(const std::string& extension) const {
  const std::string& data = GetDataEngine().TableDataExtension;
  return cursor_.Database().Path() + ForceFileExt(cursor_.TableName(), data, extension);
}

bool TTableRepair::SoundCommonPart(const std::string& extension, uint8_t* common) const {
  TDataEngine& engine = GetDataEngine();
  const bool inMemory = cursor_.Database().IsMemory();
  const std::string fileName = DataFileName(extension);
  if (!engine.FileExists(fileName, inMemory)) return false;
  TEngineFile file;
  file.FileName = fileName;
  file.InMemory = inMemory;
  file.ReadOnly = true;
  file.Open();
  auto close = ScopeExit([&] { file.Close(); });
  if (file.GetFileSize() < static_cast<int64_t>(TABLE_FILE_HEADER_SIZE)) return false;
  file.Seek(0, 0);
  file.Read(common, static_cast<int32_t>(TABLE_HEADER_COMMON_SIZE));
  return TableHeaderFormatError(engine, common, TABLE_HEADER_COMMON_SIZE) == TABRA_NONE;
}

bool TTableRepair::MendDataHeaderMarks() {
  TDataEngine& engine = GetDataEngine();
  const bool inMemory = cursor_.Database().IsMemory();
  const std::string dataName = DataFileName(engine.TableDataExtension);
  if (!engine.FileExists(dataName, inMemory)) return true;  // the open says so
  TDataFileHeader header;
  {
    TEngineFile file;
    file.FileName = dataName;
    file.InMemory = inMemory;
    file.ReadOnly = true;
    file.Open();
    auto close = ScopeExit([&] { file.Close(); });
    // A file cut inside its header is the open's to report.
    if (file.GetFileSize() < static_cast<int64_t>(sizeof header)) return true;
    file.Seek(0, 0);
    file.Read(&header, static_cast<int32_t>(sizeof header));
  }
  auto* image = reinterpret_cast<uint8_t*>(&header);

  // The index and BLOB files carry the same version and signature as the data file; they are
  // enciphered in an encrypted table, so a copy that reads sound in clear also says that the
  // table is not encrypted.
  uint8_t copy[TABLE_HEADER_COMMON_SIZE];
  const bool haveCopy = SoundCommonPart(engine.TableIndexExtension, copy) ||
                        SoundCommonPart(engine.TableBlobExtension, copy);
  std::vector<std::string> found;  // each line without its mode's ending
  bool unfixable = false;
  const uint16_t format = TableHeaderFormatError(engine, image, sizeof header);
  // A table of an older format keeps its own marks: the upgrade reads them.
  TDigest digest;
  std::memcpy(digest.data(), header.SignatureDigest, digest.size());
  const bool legacy = format == TABRA_OLDVERSION &&
                      TableHeaderFormatError(engine, TABLE_FORMAT_VERSION, digest) != TABRA_NONE;
  if (format != TABRA_NONE && !legacy) {
    if (haveCopy)
      std::memcpy(image + TABLE_HEADER_VERSION_OFFSET, copy + TABLE_HEADER_VERSION_OFFSET,
                  TABLE_HEADER_COMMON_SIZE - TABLE_HEADER_VERSION_OFFSET);
    else
      unfixable = true;
    found.push_back("Invalid signature in table header");
  }
  // A password check of zeros was never made from a password, and a table whose other files
  // read in clear is not enciphered: either way the table is not encrypted.
  const bool hasCheck =
      std::any_of(std::begin(header.PasswordCheck), std::end(header.PasswordCheck),
                  [](uint8_t b) { return b != 0; });
  const uint8_t encrypted = hasCheck && !haveCopy ? 1 : 0;
  if (header.Encrypted != encrypted) {
    header.Encrypted = encrypted;
    found.push_back("Invalid encryption flag in table header");
  }
  if (found.empty()) return true;
  if (!unfixable && !verify_) {
    // Logged after the run's first line; the repair goes on with the mended header.
    for (const std::string& line : found) pendingLog_.push_back(line + ", error fixed");
  } else {
    const std::string run = Mode("Verification of table ", "Repair of table ") +
                            cursor_.GetDisplayTableName() + " ";
    Log(run + "started at " + NowText());
    for (size_t i = 0; i < found.size(); ++i)
      Log(found[i] + (verify_ ? "" : ", error cannot be fixed"));
    result_ = false;
    // Verifying cannot read the table past marks only a repair mends.
    Log(run + (unfixable && !verify_ ? "stopped: the table header cannot be fixed"
                                     : "completed at " + NowText()));
    return false;
  }
  TEngineFile file;
  file.FileName = dataName;
  file.InMemory = inMemory;
  file.Exclusive = true;
  file.Open();
  auto close = ScopeExit([&] { file.Close(); });
  file.Seek(0, 0);
  file.Write(&header, static_cast<int32_t>(sizeof header));
  file.FlushFile();
  return true;
}

void TTableRepair::MendCutBlobHeader() {
  // A BLOB file that ends inside its header has lost every block with it: it starts again as an
  // empty BLOB file (its common part is stamped from the data file's next), and the record pass
  // clears the references into the lost blocks. Only where the data header is sound and in
  // clear: an encrypted table's BLOB header cannot be made again.
  TDataEngine& engine = GetDataEngine();
  const bool inMemory = cursor_.Database().IsMemory();
  const std::string blobName = DataFileName(engine.TableBlobExtension);
  if (!engine.FileExists(blobName, inMemory)) return;
  TDataFileHeader data;
  {
    TEngineFile file;
    file.FileName = DataFileName(engine.TableDataExtension);
    file.InMemory = inMemory;
    file.ReadOnly = true;
    file.Open();
    auto close = ScopeExit([&] { file.Close(); });
    if (file.GetFileSize() < static_cast<int64_t>(sizeof data)) return;
    file.Seek(0, 0);
    file.Read(&data, static_cast<int32_t>(sizeof data));
  }
  const auto* dataImage = reinterpret_cast<const uint8_t*>(&data);
  if (TableHeaderFormatError(engine, dataImage, sizeof data) != TABRA_NONE ||
      data.Encrypted != 0 || data.BlobFieldCount == 0)
    return;
  TEngineFile blob;
  blob.FileName = blobName;
  blob.InMemory = inMemory;
  blob.Exclusive = true;
  blob.Open();
  auto close = ScopeExit([&] { blob.Close(); });
  if (blob.GetFileSize() >= static_cast<int64_t>(BlobHeaderSize)) return;
  TBlobHeader header{};
  header.FirstFreeBlock = 0;
  header.NextBlock = 1;
  std::memcpy(reinterpret_cast<uint8_t*>(&header) + TABLE_HEADER_VERSION_OFFSET,
              dataImage + TABLE_HEADER_VERSION_OFFSET,
              TABLE_HEADER_COMMON_SIZE - TABLE_HEADER_VERSION_OFFSET);
  blob.Seek(0, 0);
  blob.Write(&header, static_cast<int32_t>(sizeof header));
  blob.FlushFile();
  pendingLog_.push_back("BLOB file header of table " + cursor_.GetDisplayTableName() +
                        " is incomplete, error fixed");
}

void TTableRepair::RestampCommonPart(const std::string& extension, const char* line) {
  // The common header part (format version and engine signature) of the index and BLOB files
  // is the data file's: when the data file's is sound and another file's is not, it is written
  // again. An encrypted table's index and BLOB headers are enciphered whole and stay as they are.
  TDataEngine& engine = GetDataEngine();
  const bool inMemory = cursor_.Database().IsMemory();
  const bool blobFile = extension == engine.TableBlobExtension;
  const std::string blobName = DataFileName(extension);
  if (!engine.FileExists(blobName, inMemory)) return;
  TDataFileHeader data;
  {
    TEngineFile file;
    file.FileName = DataFileName(engine.TableDataExtension);
    file.InMemory = inMemory;
    file.ReadOnly = true;
    file.Open();
    auto close = ScopeExit([&] { file.Close(); });
    if (file.GetFileSize() < static_cast<int64_t>(sizeof data)) return;
    file.Seek(0, 0);
    file.Read(&data, static_cast<int32_t>(sizeof data));
  }
  const auto* dataImage = reinterpret_cast<const uint8_t*>(&data);
  if (TableHeaderFormatError(engine, dataImage, sizeof data) != TABRA_NONE ||
      data.Encrypted != 0 || (blobFile && data.BlobFieldCount == 0))
    return;
  TEngineFile blob;
  blob.FileName = blobName;
  blob.InMemory = inMemory;
  uint8_t common[TABLE_HEADER_COMMON_SIZE];
  {
    // Read shared: only a file that needs the stamp is opened for writing.
    TEngineFile reader;
    reader.FileName = blobName;
    reader.InMemory = inMemory;
    reader.ReadOnly = true;
    reader.Open();
    auto close = ScopeExit([&] { reader.Close(); });
    if (reader.GetFileSize() < static_cast<int64_t>(sizeof common)) return;
    reader.Seek(0, 0);
    reader.Read(common, static_cast<int32_t>(sizeof common));
  }
  if (TableHeaderFormatError(engine, common, sizeof common) == TABRA_NONE) return;
  blob.Exclusive = true;
  blob.Open();
  auto close = ScopeExit([&] { blob.Close(); });
  StampTableHeader(engine, common);
  blob.Seek(0, 0);
  blob.Write(common, static_cast<int32_t>(sizeof common));
  blob.FlushFile();
  pendingLog_.push_back(line);
}

void TTableRepair::CheckTextParams() {
  try {
    cursor_.ReadTextIndexParams();
  } catch (const std::exception&) {
    // A damaged settings chain: reported, and in repair mode replaced by the engine's defaults,
    // which the index rebuild writes back.
    Log(Fixed("Invalid or corrupt text indexing parameters in index"));
    if (verify_) return;
    std::vector<std::string> words;
    TCharSet spaces, includes;
    GetDataEngine().GetDefaultTextIndexParams(words, spaces, includes);
    cursor_.SetTextIndexParams(&words, spaces, includes);
    indexesSound_ = false;
  }
}

// --- Record pass ------------------------------------------------------------------------------

void TTableRepair::RecordPass() {
  TPercentSteps progress = PhaseProgress(cursor_, Mode("Verifying record, index, and BLOB data",
                                                       "Repairing record, index, and BLOB data"));
  std::vector<uint8_t> record(static_cast<size_t>(cursor_.GetRecordSize()));
  ids_.reserve(static_cast<size_t>(std::max(0, cursor_.GetPhysicalRecordCount())));
  // Verifying leaves a header that counts slots past the file's end as it is (the header check
  // named it): those slots were never written, and reading them would end the run. The file
  // does not change while verifying, so its slots are counted once.
  const int64_t stored = verify_ ? SlotsInFile() : INT32_MAX;
  const auto slots = [&] {
    return static_cast<int32_t>(std::min<int64_t>(cursor_.GetPhysicalRecordCount(), stored));
  };
  for (int32_t n = 1; n <= slots(); ++n) {
    TPinnedRecord cached(cursor_);
    if (!cursor_.FetchRecordBuffer(n, 1, true, cached.Ref()) &&
        !cursor_.FetchRecordBuffer(n, 1, true, cached.Ref()))
      Table().DataFile().RaiseCorrupt();
    CheckSlot(n, *cached.operator->());
    cached.Release();
    cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);
    progress.At(n, slots());
  }
  progress.Finish();
}

int64_t TTableRepair::SlotsInFile() const {
  TDataFile& file = Table().DataFile();
  const int64_t recordSize = file.GetRecordSize();
  const int64_t stored = file.GetFileSize() - file.GetHeaderSize();
  return recordSize > 0 && stored > 0 ? stored / recordSize : 0;
}

// One slot, worked on in a private copy; a repair that changed it writes the copy back into the
// cached slot, which the close writes to the file.
void TTableRepair::CheckSlot(int32_t n, TRecord& cached) {
  uint8_t* record = cached.Data();
  std::vector<uint8_t> copy(record, record + cursor_.GetRecordSize());
  bool marked = false;
  try {
    CheckRecordID(n, copy.data(), marked);
    if (TDataCursor::GetBufferRecordStatus(copy.data()) != RECORD_IN_USE)
      CheckDeletedSlot(n, copy.data(), marked);
    else
      CheckActiveSlot(n, copy.data(), marked);
  } catch (const std::exception& e) {
    Log("Unexpected error '" + std::string(e.what()) + "'" + " during " +
        Mode("verification", "repair") + " for physical record # " +
        RecordRef(n, TDataCursor::GetBufferRecordID(copy.data())) + ", " +
        Mode("continuing with verification", "continuing with repair"));
    result_ = false;
  }
  cursor_.FreeAllBlobs(true, true);
  if (marked && !verify_) {
    std::memcpy(record, copy.data(), copy.size());
    cached.Modified = true;
  }
}

void TTableRepair::CheckRecordID(int32_t n, uint8_t* record, bool& marked) {
  int32_t id = TDataCursor::GetBufferRecordID(record);
  size_t position = 0;
  if (id == 0 || FindRecordIDSlot(ids_, id, position)) {
    Log(Fixed("Record ID " + Text(id) + " for physical record # " + Text(n) + " is invalid"));
    if (verify_) {
      nextRecordID_ = IncWrapToOne(nextRecordID_);
      id = nextRecordID_;
    } else {
      id = cursor_.NextRecordID();
      marked = true;
    }
    TDataCursor::SetBufferRecordID(record, id);
    result_ = false;
    FindRecordIDSlot(ids_, id, position);
  }
  ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(position), id);
  highestID_ = std::max(highestID_, id);
}

void TTableRepair::CheckDeletedSlot(int32_t n, uint8_t* record, bool& marked) {
  const int32_t id = TDataCursor::GetBufferRecordID(record);
  if (options_.RecoverDeleted) {
    TDataCursor::SetBufferRecordStatus(record, RECORD_IN_USE);
    TDataCursor::SetBufferRecordNumber(record, n);
    ++activeCount_;
    marked = true;
    for (const TFieldDefinition* def : blobFields_) {
      uint8_t* slot = record + def->Offset;
      const int32_t number = ReadInt32(slot + BLOB_NUMBER_OFFSET);
      if (number == 0) continue;
      int32_t first = 0;
      if (!verify_ && RecoverBlobChain(first, number)) {
        slot[0] = 1;
        WriteInt32(slot + BLOB_REFERENCE_OFFSET, first);
      } else {
        Log("Could not recover BLOB data for field " + def->Name.Get() +
            " in physical record # " + RecordRef(n, id));
        slot[0] = 0;
        WriteInt32(slot + BLOB_REFERENCE_OFFSET, 0);
      }
    }
    return;
  }
  if (!verify_) {
    TPinnedRecord cached(cursor_);
    if (cursor_.FetchRecordBuffer(n, 0, false, cached.Ref())) {
      cursor_.FreeRecordSlot(cached.operator->());
      // The private copy follows the slot's new link, so writing it back keeps the list.
      std::memcpy(record, cached->Data(), RECORD_HEADER_SIZE);
      TDataCursor::SetBufferRecordID(record, id);
    }
    marked = true;
  }
  for (const TFieldDefinition* def : blobFields_) {
    uint8_t* slot = record + def->Offset;
    if (ReadInt32(slot + BLOB_REFERENCE_OFFSET) == 0) continue;
    Log(Fixed("Invalid BLOB offset into BLOB file for physical record # " + RecordRef(n, id)));
    if (!verify_) {
      slot[0] = 0;
      WriteInt32(slot + BLOB_REFERENCE_OFFSET, 0);
    }
    result_ = false;
  }
}

void TTableRepair::CheckActiveSlot(int32_t n, uint8_t* record, bool& marked) {
  const int32_t id = TDataCursor::GetBufferRecordID(record);
  TDigest hash{};
  cursor_.ComputeRecordHash(record, hash);
  if (hash != TDataCursor::GetBufferRecordHash(record)) {
    Log(Fixed("Checksum for physical record # " + RecordRef(n, id) + " is invalid and " +
              "the data is most likely corrupted"));
    if (!verify_) {
      TDataCursor::SetBufferRecordHash(record, hash);
      marked = true;
    }
    result_ = false;
  }
  ++activeCount_;

  if (indexesSound_ && !options_.ForceIndexRebuild) {
    std::array<uint8_t, MAX_KEY_SIZE> key{};
    try {
      for (int32_t slot = 0; slot <= cursor_.GetIndexCount() && indexesSound_; ++slot) {
        cursor_.SelectIndex(slot);
        cursor_.BuildKey(record, key.data());
        if (!cursor_.VerifyIndexKey(key.data(), n)) indexesSound_ = false;
      }
    } catch (const std::exception&) {
      indexesSound_ = false;  // a key the tree cannot answer for is a tree to rebuild
    }
  }

  for (const TFieldDefinition* def : autoIncFields_) {
    const uint8_t* slot = record + def->Offset;
    const int32_t value = ReadInt32(slot + 1);
    if (slot[0] != 0 && value != 0) highestAutoInc_ = std::max(highestAutoInc_, value);
  }

  if (!blobFields_.empty()) CheckBlobFields(n, record, marked);

  if (indexesSound_ && !options_.ForceIndexRebuild) {
    try {
      if (!cursor_.VerifyRecordText(record)) indexesSound_ = false;
    } catch (const std::exception&) {
      indexesSound_ = false;
    }
  }
}

void TTableRepair::CheckBlobFields(int32_t n, uint8_t* record, bool& marked) {
  const int32_t id = TDataCursor::GetBufferRecordID(record);
  const int32_t blocks = Table().GetBlobBlockCount();
  for (const TFieldDefinition* def : blobFields_) {
    uint8_t* slot = record + def->Offset;
    int32_t reference = ReadInt32(slot + BLOB_REFERENCE_OFFSET);
    if (reference == 0) continue;
    if (slot[0] == 0) {
      Log(Fixed("Invalid BLOB offset into BLOB file for physical record # " + RecordRef(n, id)));
      if (!verify_) {
        WriteInt32(slot + BLOB_REFERENCE_OFFSET, 0);
        marked = true;
      }
      result_ = false;
      continue;
    }
    if (reference < 0 || reference > blocks) {
      Log(Fixed("Invalid BLOB offset into BLOB file for physical record # " + RecordRef(n, id)));
      reference = 0;
      result_ = false;
    } else if (!VerifyBlobChain(reference, id, n, ReadInt32(slot + BLOB_NUMBER_OFFSET))) {
      result_ = false;
    }
    if (!verify_ && reference != ReadInt32(slot + BLOB_REFERENCE_OFFSET)) {
      WriteInt32(slot + BLOB_REFERENCE_OFFSET, reference);
      marked = true;
    }
  }
}

// --- BLOB chains ----------------------------------------------------------------------------

// Block n pinned; 8963 when it cannot be read. Exclusive use: no other writer can intervene.
TBlock* TTableRepair::FetchBlock(int32_t n) {
  TBlock* block = nullptr;
  if (!Table().GetBlobBlock(&cursor_, n, 1, false, block) || block == nullptr)
    Table().BlobFile().RaiseCorrupt();
  return block;
}

bool TTableRepair::VerifyBlobChain(int32_t& firstBlock, int32_t recordID, int32_t n,
                                   int32_t blobNumber) {
  if (firstBlock == 0) return true;
  const std::string where = Fixed(RecordRef(n, recordID));
  const bool restamp = options_.RestampBlobOwners && !verify_;
  TPinnedBlock first(Table());
  first.Reset(FetchBlock(firstBlock));
  if (first->GetBlobID() != blobNumber) {
    if (!restamp) {
      Log("Invalid BLOB offset in BLOB file for physical record # " + where);
      if (!verify_) firstBlock = 0;
      return false;
    }
    first->SetBlobID(blobNumber);
  }
  const int64_t total = first->GetBlobSize();
  if (!verify_) first->SetPriorBlock(0);
  if (total <= 0) {
    Log("BLOB size mismatch in BLOB file for physical record # " + where);
    if (!verify_) firstBlock = 0;
    return false;
  }
  const int32_t capacity = cursor_.GetBlobBlockDataSize();
  const int32_t blocks = Table().GetBlobBlockCount();
  std::unordered_set<int32_t> visited{first->Number()};
  // `prior` and `current` are the last two blocks of the walk; consumed counts the used bytes
  // of the blocks before `current`. Repairs cut the chain after the block that stays last.
  TPinnedBlock prior(Table());
  TPinnedBlock current(Table());
  current.Reset(FetchBlock(firstBlock));
  first.Release();
  int64_t consumed = 0;
  bool failed = false;
  bool currentStays = true;
  while (current->GetNextBlock() != 0) {
    const int64_t expected = std::min<int64_t>(capacity, total - consumed);
    const int32_t next = current->GetNextBlock();
    std::string problem;
    if (current->GetUsedBytes() != expected) {
      problem = "Invalid block size in BLOB file for physical record # ";
    } else if (next <= 0 || next > blocks) {
      problem = "Invalid intra-block pointer in BLOB file for physical record # ";
    } else if (visited.count(next) != 0) {
      // The block that points back into its own chain goes with the loop it closes.
      problem = "Recursive intra-block pointer in BLOB file for physical record # ";
      currentStays = !prior;
    }
    TPinnedBlock following(Table());
    if (problem.empty()) {
      following.Reset(FetchBlock(next));
      if (following->GetBlobID() != blobNumber) {
        if (restamp)
          following->SetBlobID(blobNumber);
        else
          problem = "Invalid intra-block pointer in BLOB file for physical record # ";
      }
    }
    if (!problem.empty()) {
      Log(problem + where);
      if (!verify_) (currentStays ? current : prior)->SetNextBlock(0);
      failed = true;
      break;
    }
    consumed += current->GetUsedBytes();
    if (!verify_) following->SetPriorBlock(current->Number());
    visited.insert(next);
    prior.Swap(current);
    current.Swap(following);
  }
  if (currentStays) consumed += current->GetUsedBytes();
  current.Release();
  prior.Release();
  if (consumed != total) {
    Log("BLOB size mismatch in BLOB file for physical record # " + where);
    if (!verify_ && consumed <= 0) {
      // Nothing of the BLOB is left: a size of 0 would itself be a mismatch, so the record
      // loses the BLOB, as it does when its first block says so.
      firstBlock = 0;
    } else if (!verify_) {
      first.Reset(FetchBlock(firstBlock));
      first->SetBlobSize(static_cast<int32_t>(std::min<int64_t>(consumed, INT32_MAX)));
    }
    failed = true;
  }
  return !failed;
}

// A freed BLOB lies in the free-block list as a run from its last block to its first (freeing
// pushes its blocks one by one), each block owned by the BLOB number, only the first carrying the
// total length. The run is found and checked first; only a whole run is unlinked from the list
// and turned back into a chain, so a failed recovery leaves the list exactly as it was.
bool TTableRepair::RecoverBlobChain(int32_t& firstBlock, int32_t blobNumber) {
  firstBlock = 0;
  TBlobFile& file = Table().BlobFile();
  const int32_t blocks = Table().GetBlobBlockCount();
  int32_t previous = 0;  // the free entry before the run
  int32_t current = file.Header().FirstFreeBlock;
  std::vector<int32_t> run;  // list order: the BLOB's last block first
  int64_t sum = 0;
  int32_t afterRun = 0;
  bool whole = false;
  // A sound list visits each block at most once; anything longer loops.
  for (int32_t steps = 0; current > 0 && current <= blocks && steps <= blocks; ++steps) {
    TPinnedBlock block(Table());
    block.Reset(FetchBlock(current));
    const int32_t next = block->GetNextBlock();
    if (block->GetBlobID() == blobNumber) {
      run.push_back(current);
      sum += block->GetUsedBytes();
      if (block->GetBlobSize() > 0) {
        whole = block->GetBlobSize() == sum;
        afterRun = next;
        break;
      }
    } else if (!run.empty()) {
      break;  // the run ended without its first block
    } else {
      previous = current;
    }
    current = next;
  }
  if (!whole) return false;

  if (previous == 0) {
    file.SetFreeBlock(afterRun);
  } else {
    TPinnedBlock before(Table());
    before.Reset(FetchBlock(previous));
    before->SetNextBlock(afterRun);
  }
  for (size_t i = 0; i < run.size(); ++i) {
    TPinnedBlock block(Table());
    block.Reset(FetchBlock(run[i]));
    block->SetNextBlock(i == 0 ? 0 : run[i - 1]);
    block->SetPriorBlock(i + 1 < run.size() ? run[i + 1] : 0);
  }
  firstBlock = run.back();
  return true;
}

// --- Indexes ----------------------------------------------------------------------------------

void TTableRepair::IndexPagePass() {
  TPercentSteps progress =
      PhaseProgress(cursor_, Mode("Verifying index data", "Repairing index data"));
  const int32_t secondaries = cursor_.GetIndexCount();
  for (int32_t slot = 0; slot <= secondaries && indexesSound_; ++slot) {
    if (activeCount_ > 0) {
      try {
        cursor_.SelectIndex(slot);
        TIndexTree tree(Table(), slot, cursor_.KeyDesc());
        if (!tree.VerifyIndexPage(tree.GetRootPage(), nullptr, activeCount_))
          indexesSound_ = false;
      } catch (const std::exception&) {
        indexesSound_ = false;
      }
    }
    if (secondaries > 0) progress.At(slot, secondaries);
  }
  cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);
  progress.Finish();
}

void TTableRepair::RebuildIndexes() {
  if (verify_) {
    Log("Indexes do not match record data and are invalid");
    result_ = false;
    return;
  }
  const bool forced = options_.ForceIndexRebuild && indexesSound_;
  if (!forced) Log("Indexes do not match record data and are invalid, starting to fix indexes");
  // The settings survive the truncation: loaded now, marked to be written back at close.
  cursor_.GetTextIndexParams();
  const std::vector<std::string> words = cursor_.GetTextIndexStopWords().Items();
  const TCharSet spaces = cursor_.GetTextIndexSpaceChars();
  const TCharSet includes = cursor_.GetTextIndexIncludeChars();
  // The index file is rebuilt in place: a copy of it goes back over it when the repair fails
  // or its process dies before the rebuilt file is written whole.
  Table().BackupIndexFile(cursor_.Database());
  indexGuard_ = std::make_unique<TIndexRebuildGuard>(cursor_.Database(), cursor_.TableName());
  Table().TruncateIndexFile();
  PassJournalCrashPoint();
  cursor_.SetTextIndexParams(&words, spaces, includes);
  cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);

  TPercentSteps progress =
      PhaseProgress(cursor_, forced ? "Rebuilding indexes" : "Repairing indexes");
  if (RebuildIndexesSorted(progress)) {
    progress.Finish();
    if (!forced) {
      Log("Invalid indexes fixed");
      result_ = false;
    }
    return;
  }
  std::vector<uint8_t> record(static_cast<size_t>(cursor_.GetRecordSize()));
  for (int32_t n = 1; n <= cursor_.GetPhysicalRecordCount(); ++n) {
    {
      TPinnedRecord cached(cursor_);
      if (!cursor_.FetchRecordBuffer(n, 1, true, cached.Ref()) &&
          !cursor_.FetchRecordBuffer(n, 1, true, cached.Ref()))
        Table().DataFile().RaiseCorrupt();
      std::memcpy(record.data(), cached->Data(), record.size());
    }
    if (TDataCursor::GetBufferRecordStatus(record.data()) != RECORD_FREE) {
      try {
        RebuildSlot(n, record.data());
      } catch (const std::exception& e) {
        Log("Unexpected error '" + std::string(e.what()) + "'" +
            " during rebuild of index keys for physical record # " +
            RecordRef(n, TDataCursor::GetBufferRecordID(record.data())) + ", " +
            "continuing with repair");
        result_ = false;
      }
      cursor_.FreeAllBlobs(true, true);
    }
    cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);
    PassJournalCrashPoint();
    progress.At(n, cursor_.GetPhysicalRecordCount());
  }
  progress.Finish();
  if (!forced) {
    Log("Invalid indexes fixed");
    result_ = false;
  }
}

// Every index tree written from its sorted keys in one pass over the records, when nothing
// calls for the record-by-record rebuild below: no full-text index (whose words go in record by
// record), no record that cannot be keyed, no key refused by a unique index (such a record goes
// to the recovery table there, in slot order), keys within the sorting memory. Answers whether
// it did the rebuild; when not, nothing was written.
bool TTableRepair::RebuildIndexesSorted(TPercentSteps& progress) {
  if (Table().IndexFile().GetIndexDef(TEXT_INDEX_SLOT).FieldCount > 0) return false;
  const int32_t secondaries = cursor_.GetIndexCount();
  std::vector<TKeyDescription> keys;
  for (int32_t slot = 0; slot <= secondaries; ++slot) {
    cursor_.SelectIndex(slot);
    keys.push_back(cursor_.KeyDesc());
  }
  cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);
  std::vector<std::unique_ptr<TSortedKeys>> sets;
  std::vector<TSortedKeys*> gathering;
  for (const TKeyDescription& key : keys) {
    sets.push_back(std::make_unique<TSortedKeys>(key));
    gathering.push_back(sets.back().get());
  }
  try {
    if (!GatherRecordKeys(Table(), gathering,
                          [&](int32_t n, int32_t slots) { progress.At(n, slots); }))
      return false;
  } catch (const std::logic_error&) {
    throw;  // a fault of the program, not of a record
  } catch (const std::exception&) {
    // The record-by-record rebuild meets the record again and logs it as it must.
    return false;
  }
  for (size_t i = 0; i < sets.size(); ++i) {
    sets[i]->Sort();
    if (keys[i].Unique() && !sets[i]->TakeDuplicates().empty()) return false;
  }
  for (size_t i = 0; i < sets.size(); ++i) {
    WriteSortedTree(Table(), int32_t(i), keys[i], *sets[i]);
    PassJournalCrashPoint();
  }
  return true;
}

void TTableRepair::RebuildSlot(int32_t n, uint8_t* record) {
  std::array<uint8_t, MAX_KEY_SIZE> key{};
  const int32_t secondaries = cursor_.GetIndexCount();
  try {
    for (int32_t slot = 0; slot <= secondaries; ++slot) {
      cursor_.SelectIndex(slot);
      if (!cursor_.IsIndexUnique()) continue;
      cursor_.BuildKey(record, key.data());
      if (cursor_.KeyExists(key.data())) cursor_.RaiseDuplicateKey();
    }
  } catch (const ETabraEngineError& e) {
    if (e.ErrorCode() != TABRA_KEYVIOL) throw;
    RemoveDuplicate(n, record);
    return;
  }
  for (int32_t slot = 0; slot <= secondaries; ++slot) {
    cursor_.SelectIndex(slot);
    cursor_.BuildKey(record, key.data());
    cursor_.InsertKey(key.data(), n);
  }
  cursor_.IndexRecordText(record);
}

// A record whose key duplicates one of a unique index already rebuilt: copied whole to the
// recovery table, then removed with its BLOBs and words, its slot freed.
void TTableRepair::RemoveDuplicate(int32_t n, uint8_t* record) {
  SaveToRecoveryTable(record);
  Log("Error rebuilding index keys for physical record # " +
      RecordRef(n, TDataCursor::GetBufferRecordID(record)) + ", " +
      "error fixed but physical record deleted" + " (copied to table " +
      RecoveryTableName(cursor_.TableName()) + ")");
  if (Table().HasBlobFields()) {
    cursor_.UnindexRecordText(record);
    cursor_.EmptyRecordBlobs(record);
    cursor_.StampModifiedBlobs(record, true);
    cursor_.WriteModifiedBlobs();
    cursor_.StoreBlobHandles(record, true);
    cursor_.FreeAllBlobs(false, true);
  } else {
    cursor_.UnindexRecordText(record);
  }
  TPinnedRecord cached(cursor_);
  if (!cursor_.FetchRecordBuffer(n, 0, false, cached.Ref())) Table().DataFile().RaiseCorrupt();
  std::memcpy(cached->Data(), record, static_cast<size_t>(cursor_.GetRecordSize()));
  cursor_.FreeRecordSlot(cached.operator->());
  --activeCount_;
  result_ = false;
}

void TTableRepair::SaveToRecoveryTable(const uint8_t* record) {
  TDataDirectory& db = cursor_.Database();
  const std::string name = RecoveryTableName(cursor_.TableName());
  TDataCursor target(db);
  target.SetTableName(name);
  target.Exclusive = true;
  target.TemporaryTable = cursor_.TemporaryTable;
  if (!db.TableExists(name, false, target.TemporaryTable)) {
    TTableDefinition definition = ReadTableDefinition(cursor_);
    definition.Indexes = TTableDefinition::EmptyIndexes();
    definition.SecondaryIndexCount = 0;
    definition.LastAutoInc = 0;
    // The copies need no collation: a locale this system lacks (a damaged header's) must not
    // keep the removed records from them.
    if (!IsValidLocaleId(definition.LocaleID)) definition.LocaleID = 0;
    CreateTable(target, definition, false);
  }
  target.Open();
  auto close = ScopeExit([&] { target.Close(); });
  std::vector<uint8_t> source(record, record + cursor_.GetRecordSize());
  std::vector<uint8_t> copy(static_cast<size_t>(target.GetRecordSize()));
  target.InitRecord(copy.data());
  auto freeBlobs = ScopeExit([&] {
    cursor_.FreeAllBlobs(true, true);
    target.FreeAllBlobs(true, true);
  });
  std::vector<uint8_t> value;
  for (int32_t p = 1; p <= cursor_.GetTableFieldCount(); ++p) {
    const TFieldDefinition& def = *cursor_.GetTableFieldDefByPosition(p);
    value.assign(static_cast<size_t>(def.PhysicalSize) + 8, 0);
    bool isNull = true;
    cursor_.GetTableField(p, source.data(), isNull, value.data());
    if (isNull) continue;
    if (def.DataType != FLD_BLOB) {
      target.SetField(p, copy.data(), false, false, value.data());
      continue;
    }
    const int32_t size = cursor_.OpenBlob(p, source.data(), BlobModeRead, true, false, true);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 1)));
    const int32_t read = cursor_.GetBlob(p, source.data(), true, 0, size, bytes.data());
    target.OpenBlob(p, copy.data(), BlobModeReadWrite, false, false, false);
    if (read > 0) target.PutBlob(p, copy.data(), false, 0, read, bytes.data());
  }
  target.AppendRecord(copy.data(), {.KeepAutoIncValues = true, .ComputeHash = true});
  ++recoveredCount_;
}

// --- Header counters -----------------------------------------------------------------------

void TTableRepair::CheckCounters() {
  if (verify_) {
    if (nextRecordID_ < highestID_ || nextRecordID_ == INT32_MAX) {
      Log("Invalid next available record ID of " + Text(nextRecordID_));
      result_ = false;
    }
  } else if (cursor_.GetLastRecordID() < highestID_ || startLastRecordID_ == INT32_MAX) {
    Log("Invalid next available record ID of " + Text(cursor_.GetLastRecordID()) +
        ", error fixed");
    cursor_.SetLastRecordID(highestID_);
    result_ = false;
  }

  const int32_t lastAutoInc = cursor_.GetLastAutoInc();
  if (lastAutoInc < highestAutoInc_ || lastAutoInc == INT32_MAX) {
    Log(Fixed("Invalid next available auto-increment value of " + Text(lastAutoInc)));
    if (!verify_) cursor_.SetLastAutoInc(highestAutoInc_);
    result_ = false;
  }

  const int32_t stored = cursor_.GetTableRecordCount();
  if (stored != activeCount_) {
    if (options_.RecoverDeleted)
      Log("Record count adjusted to reflect undeleted records");
    else
      Log(Fixed("Invalid total record count of " + Text(stored)));
    if (!verify_) cursor_.SetTableRecordCount(activeCount_);
    result_ = false;
  }
  if (recoveredCount_ > 0)
    Log(Text(recoveredCount_) + " removed record(s) copied to table " +
        RecoveryTableName(cursor_.TableName()));
}

}  // namespace

bool FindRecordIDSlot(const std::vector<int32_t>& ids, int32_t id, size_t& position) {
  const auto it = std::lower_bound(ids.begin(), ids.end(), id);
  position = static_cast<size_t>(it - ids.begin());
  return it != ids.end() && *it == id;
}

std::string RecoveryTableName(const std::string& tableName) { return tableName + "_recovered"; }

void ReadWholeTable(TDataCursor& cursor) {
  TDataCursor reader(cursor.Database());
  reader.SetTableName(cursor.TableName());
  reader.SetDisplayTableName(cursor.GetDisplayTableName());
  reader.FieldNumberMode = true;
  reader.Open();
  auto close = ScopeExit([&] { reader.Close(); });
  std::vector<uint8_t> record(static_cast<size_t>(reader.GetRecordSize()));
  std::vector<uint8_t> value;
  reader.SetToBegin();
  while (reader.GetNextRecord(record.data()) == 0) {
    for (int32_t p = 1; p <= reader.GetFieldCount(); ++p) {
      const TFieldDefinition& def = *reader.GetFieldDefByPosition(p);
      if (def.DataType != FLD_BLOB) continue;
      bool isNull = true;
      reader.ReadFieldValue(def, record.data(), isNull, nullptr);
      if (isNull) continue;
      const int32_t field = reader.FieldNumberMode ? def.FieldNo : def.Position;
      auto free = ScopeExit([&] { reader.FreeBlob(field, record.data(), false, false); });
      const int32_t size = reader.OpenBlob(field, record.data(), 1, false, false, false);
      value.resize(static_cast<size_t>(std::max(size, 0)));
      if (size > 0) reader.GetBlob(field, record.data(), false, 0, size, value.data());
    }
  }
}

bool RepairTable(TDataCursor& cursor, const TRepairOptions& options, std::string* unreadable) {
  if (unreadable != nullptr) unreadable->clear();
  TDataDirectory& db = cursor.Database();
  if (db.IsRemote()) {
    cursor.CommitActiveTransaction();
    cursor.CheckClosed();
    cursor.CheckExclusive();
    if (!options.VerifyOnly) cursor.CheckWritable();
    // The server runs the check and reads the table (a table it cannot read afterwards fails the
    // request there); restamping BLOB owners is its own choice.
    return db.Session().CheckedRemoteLink().RepairTable(
        db.RemoteHandle(), cursor.TableName(), options.VerifyOnly, options.ForceIndexRebuild,
        options.RecoverDeleted, cursor.RemoteReports());
  }
  // The run closes the cursor, which forgets its callbacks: the last line is logged through
  // the caller's.
  const auto log = cursor.OnLog;
  const bool sound = TTableRepair(cursor, options).Run();
  // Whatever the run found or mended, the table must read as a statement reads it; a table no
  // read gets through is a problem of its own, named with the read's error.
  try {
    ReadWholeTable(cursor);
  } catch (const ETabraEngineError& e) {
    // A locale this system lacks is no damage of the table: another system reads it.
    if (e.ErrorCode() == TABRA_CANNOTLOADLDDRV) return sound;
    const std::string line = "Table " + cursor.GetDisplayTableName() + " cannot be read: " +
                             e.what() + (options.VerifyOnly ? "" : ", error cannot be fixed");
    if (log) log(line);
    if (unreadable != nullptr) *unreadable = line;
    return false;
  }
  return sound;
}

}  // namespace tb
