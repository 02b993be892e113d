#include "engine/sql/tabletransfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/importparser.h"
#include "engine/expr/expconvert.h"
#include "engine/sql/maintprogress.h"
#include "engine/sql/tablestream.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldconv.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/os/cp1252.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr int32_t TRANSFER_BLOCK_SIZE = 65536;
constexpr size_t MAX_VALUE_TEXT = 512;

// The size of a value buffer big enough for every stored value and its longest text.
size_t ValueBufferSize(const TFieldDefinition& def) {
  return std::max<size_t>({static_cast<size_t>(def.PhysicalSize) + 1, MAX_VALUE_TEXT + 1,
                           FIELD_TEXT_BUFFER_SIZE, CONVERT_TEXT_ROOM});
}

bool IsWideString(const TFieldDefinition& def) {
  return def.DataType == FLD_STRING && def.SubType == FLDSUB_WIDE;
}

bool IsDateTimeType(uint8_t type) {
  return type == FLD_DATE || type == FLD_TIME || type == FLD_TIMESTAMP;
}

bool IsDecimalType(uint8_t type) { return type == FLD_FLOAT || type == FLD_BCD; }

// The cursor's own definitions of the listed columns; nil for an empty (skipped) slot.
std::vector<const TFieldDefinition*> ResolveColumns(const TDataCursor& cursor,
                                                    const std::vector<TFieldDefinition>& fields) {
  std::vector<const TFieldDefinition*> columns;
  columns.reserve(fields.size());
  for (const TFieldDefinition& def : fields) {
    const std::string name = def.Name.Get();
    columns.push_back(name.empty() ? nullptr : cursor.FieldDefByName(name));
  }
  return columns;
}

// --- Import ------------------------------------------------------------------------------------

// Records appended by an import's first transaction; each later one takes twice as many as the
// one before, up to kImportBatchMax. Every commit writes each block the batch changed, and a
// batch of random keys changes blocks all over each index: batches that grow bring a large
// import down to a few dozen commits (instead of one per thousand records), while a small one
// still commits its first records early.
//
// A transaction keeps every block it reads or changes cached: the import's caches would come to
// hold the whole table. Once they hold kImportHeldBytes (64 MB) the batch ends there, and its commit
// also ends the transaction (which gives the blocks back) before the next batch starts another.
constexpr int32_t kImportFirstBatch = 1000;
constexpr int32_t kImportBatchMax = 64000;
constexpr int64_t kImportHeldBytes = int64_t(64) << 20;
std::atomic<int64_t> importHeldBytes{kImportHeldBytes};

// The import's records go in as transactions of the table, batches of kImportFirstBatch
// records at first, so that a process killed part-way leaves whole batches and a sound table.
// Inside a transaction of the caller's the records simply join it. On a failure the records
// appended before the failing line are committed, as each line would have been without batches.
class TImportBatches {
public:
  // `send`, when given, sends on the records appended but held back (a remote session's import
  // sends them in blocks): it runs before each commit.
  TImportBatches(TDataCursor& cursor, std::function<void()> send)
      : cursor_(cursor), db_(cursor.Database()), send_(std::move(send)) {
    if (db_.InTransaction() || db_.NoLocks()) return;
    db_.StartTransaction(false, {cursor.TableName()});
    own_ = true;
  }
  ~TImportBatches() {
    // Runs while the import's error passes on: that error is the one reported. The records
    // before the failing line stay.
    if (send_) SwallowError(send_);
    if (!own_ || !db_.InTransaction()) return;
    SwallowError([&] { db_.Commit({.ForceFlush = true, .End = true}); });
  }
  TImportBatches(const TImportBatches&) = delete;
  TImportBatches& operator=(const TImportBatches&) = delete;

  void Appended() {
    if (!own_) return;
    const bool full = HeldBytes() >= importHeldBytes.load(std::memory_order_relaxed);
    if (++pending_ < batch_ && !full) return;
    if (send_) send_();
    db_.Commit({.ForceFlush = true, .End = full});
    // A commit through a server always ends the transaction.
    if (full || !db_.InTransaction()) db_.StartTransaction(false, {cursor_.TableName()});
    pending_ = 0;
    batch_ = std::min(batch_ * 2, kImportBatchMax);
  }
  void Finish() {
    if (send_) send_();
    if (own_ && db_.InTransaction()) db_.Commit({.ForceFlush = true, .End = true});
  }

private:
  // The bytes of the blocks the table's caches hold.
  int64_t HeldBytes() const {
    const TDataTable* table = cursor_.Table();
    if (table == nullptr) return 0;
    const auto held = [](const TBufferedFile& file) {
      return static_cast<int64_t>(file.BufferCount()) * file.GetBufferSize();
    };
    return held(table->DataFile()) + held(table->IndexFile()) + held(table->BlobFile());
  }

  TDataCursor& cursor_;
  TDataDirectory& db_;
  std::function<void()> send_;
  bool own_ = false;
  int32_t pending_ = 0;
  int32_t batch_ = kImportFirstBatch;
};

// The records of a remote session's import travel to the server in blocks: the plain stream
// of up to kRemoteBlockBytes of record values, which the server adds to its table in one
// exchange (as its own load from a stream does, with every append's checks and triggers).
constexpr size_t kRemoteBlockBytes = size_t(256) << 10;

class TRemoteBlocks {
public:
  explicit TRemoteBlocks(TDataCursor& cursor) : cursor_(cursor), stream_(cursor) {}
  void Add(const uint8_t* record) {
    stream_.Add(record);
    if (stream_.Size() >= kRemoteBlockBytes) Send();
  }
  void Send() {
    if (stream_.Records() == 0) return;
    // Cleared first: a block the server refused is not sent again.
    const std::vector<uint8_t> block(stream_.Bytes().begin(), stream_.Bytes().end());
    stream_.Clear();
    LoadFromStream(cursor_, block.data(), block.size(), 0);
  }

private:
  TDataCursor& cursor_;
  TPlainStreamBuilder stream_;
};

class TImporter {
public:
  TImporter(TDataCursor& cursor, const TTransferSettings& settings, TImportBatches& batches,
            TRemoteBlocks* remote)
      : cursor_(cursor), settings_(settings), batches_(batches), remote_(remote), parser_(&cursor),
        columns_(ResolveColumns(cursor, settings.Fields)) {
    parser_.Delimiter = settings.Delimiter;
    parser_.ParseErrorCode = TABRA_IMPORTERROR;
    parser_.DatabaseName = cursor.GetDatabaseName();
    parser_.TableName = cursor.GetDisplayTableName();
    parser_.ContextText = "import data";
    record_.assign(static_cast<size_t>(cursor.GetRecordSize()), 0);
  }

  int32_t Run();

private:
  void ParseLines(char* text, bool lastChunk);
  void TakeValue();
  void EndLine();
  void StoreValue(const TFieldDefinition& def, const std::string& text);
  void NewRecord() {
    cursor_.InitRecord(record_.data());
    column_ = 0;
    lineHasContent_ = false;
  }

  TDataCursor& cursor_;
  const TTransferSettings& settings_;
  TImportBatches& batches_;
  TRemoteBlocks* remote_;  // a remote session's cursor: the records go through it
  TImportParser parser_;
  std::vector<const TFieldDefinition*> columns_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> valueBuffer_;
  int32_t line_ = 1;             // the line the next parsed text starts on
  bool headerLine_ = false;      // the line being parsed names the columns
  int32_t column_ = 0;
  bool lineHasContent_ = false;  // a value or a delimiter was read on this line
  int32_t appended_ = 0;
};

int32_t TImporter::Run() {
  TEngineFile file;
  file.FileName = settings_.FileName;
  file.Open();
  auto closeFile = ScopeExit([&] { file.Close(); });
  const int64_t size = file.GetFileSize();
  TPercentSteps progress(cursor_.GetProgressStep(), ProgressOf(cursor_));

  // 64 KB of text and a terminating zero; the incomplete last line of one chunk moves to the
  // start for the next.
  std::vector<char> buffer(static_cast<size_t>(TRANSFER_BLOCK_SIZE) + 1, '\0');
  size_t kept = 0;
  int64_t readSoFar = 0;
  headerLine_ = settings_.Headers;
  // A header line names the file's columns itself: they replace any list given.
  if (settings_.Headers) columns_.clear();
  if (columns_.empty() && !settings_.Headers) {
    parser_.SetText("", line_);
    parser_.RaiseError("No fields specified");
  }
  NewRecord();
  for (;;) {
    const auto wanted = static_cast<int32_t>(TRANSFER_BLOCK_SIZE - kept);
    const int32_t got = wanted > 0 ? file.Read(buffer.data() + kept, wanted, true) : 0;
    readSoFar += got;
    const bool last = got < wanted;
    const size_t filled = kept + static_cast<size_t>(std::max(got, 0));
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.end(), '\0');
    // Only whole lines are parsed before the last chunk.
    size_t end = filled;
    if (!last) {
      const auto lineEnd = std::find(std::make_reverse_iterator(buffer.begin() + filled),
                                     buffer.rend(), '\n');
      if (lineEnd == buffer.rend()) {
        // A line longer than the buffer.
        parser_.SetText(buffer.data(), line_);
        parser_.ErrorInvalidValue();
      }
      end = static_cast<size_t>(buffer.rend() - lineEnd);
    }
    const char saved = buffer[end];
    buffer[end] = '\0';
    ParseLines(buffer.data(), last);
    buffer[end] = saved;
    progress.At(readSoFar, size);
    if (last) break;
    kept = filled - end;
    std::memmove(buffer.data(), buffer.data() + end, kept);
  }
  progress.Finish();
  return appended_;
}

void TImporter::ParseLines(char* text, bool lastChunk) {
  parser_.SetText(text, line_);
  for (;;) {
    const int kind = parser_.NextField();
    if (kind == fkEndOfText) {
      if (lastChunk && lineHasContent_) EndLine();
      return;
    }
    if (kind == fkPlain || kind == fkSingleQuoted || kind == fkDoubleQuoted) {
      TakeValue();
    } else if (kind == static_cast<unsigned char>(settings_.Delimiter)) {
      ++column_;
      lineHasContent_ = true;
    } else if (kind == '\r') {
      if (parser_.NextField() != '\n') parser_.RaiseExpectedChar('\n');
      EndLine();
      parser_.NextLine();
      ++line_;
    } else if (kind == '\n') {
      EndLine();
      parser_.NextLine();
      ++line_;
    }
  }
}

void TImporter::TakeValue() {
  lineHasContent_ = true;
  std::string value = parser_.FieldValue();
  if (headerLine_) {
    columns_.push_back(cursor_.FieldDefByName(value));
    return;
  }
  if (static_cast<size_t>(column_) >= columns_.size())
    parser_.RaiseError("Invalid number of fields");
  const TFieldDefinition* def = columns_[static_cast<size_t>(column_)];
  if (def == nullptr) return;
  if (value.size() > MAX_VALUE_TEXT) value.resize(MAX_VALUE_TEXT);
  StoreValue(*def, value);
}

void TImporter::StoreValue(const TFieldDefinition& def, const std::string& text) {
  if (def.DataType == FLD_BLOB) {
    cursor_.WriteFieldValue(def, record_.data(), false, false, nullptr);
    return;
  }
  if (IsWideString(def)) {
    // The file's text is the program's code page; the field holds UTF-16 units (the cursor cuts
    // them to the field's size).
    const std::u16string units = Cp1252ToUtf16(text);
    cursor_.WriteFieldValue(def, record_.data(), false, false, units.c_str());
    return;
  }
  // One buffer for every value of the import, cleared before each as a fresh one would be.
  std::vector<uint8_t>& value = valueBuffer_;
  const size_t room = ValueBufferSize(def);  // the text is at most MAX_VALUE_TEXT bytes
  if (value.size() < room) value.resize(room);
  std::memset(value.data(), 0, room);
  std::memcpy(value.data(), text.data(), std::min(text.size(), room - 1));
  const TFormatSettings& fs = DefaultFormatSettings();
  bool converted = false;
  if (IsDecimalType(def.DataType)) {
    converted = TextToNumberValue(value.data(), def.DataType, def.PhysicalScale,
                                  settings_.DecimalSeparator, fs);
  } else if (IsDateTimeType(def.DataType)) {
    converted = TextToDateTimeValue(value.data(), def.DataType, settings_.DateFormat,
                                    settings_.TimeFormat, fs);
  } else {
    converted = ConvertFieldValue(FLD_STRING, static_cast<uint16_t>(text.size() + 1), value.data(),
                                  def.PhysicalScale, def.PhysicalSize, def.DataType);
  }
  if (!converted) parser_.ErrorInvalidValue();
  cursor_.WriteFieldValue(def, record_.data(), false, false, value.data());
}

void TImporter::EndLine() {
  if (headerLine_) {
    headerLine_ = false;
    if (columns_.empty()) parser_.RaiseError("No fields specified");
  } else if (lineHasContent_) {
    if (remote_ != nullptr) {
      remote_->Add(record_.data());
    } else {
      cursor_.AppendRecord(record_.data(), {.ComputeHash = true});
    }
    ++appended_;
    batches_.Appended();
  }
  NewRecord();
}

// --- Export ------------------------------------------------------------------------------------

// The output, written to the file in blocks of at most 64 KB. A line is built in place at the
// end of the pending text and ended with EndLine.
class TOutputBuffer {
public:
  explicit TOutputBuffer(TEngineFile& file) : file_(file) {
    text_.reserve(2 * TRANSFER_BLOCK_SIZE);
  }
  // The pending text; the current line is appended to it.
  std::string& Text() { return text_; }
  // Ends the current line; whole lines go to the file once 64 KB are pending.
  void EndLine() {
    text_ += "\r\n";
    if (text_.size() >= static_cast<size_t>(TRANSFER_BLOCK_SIZE)) Flush();
  }
  void Flush() {
    if (!text_.empty()) file_.Write(text_.data(), static_cast<int32_t>(text_.size()));
    text_.clear();
  }

private:
  TEngineFile& file_;
  std::string text_;
};

void AppendQuoted(std::string& out, const char* value, size_t size) {
  out += '"';
  const char* end = value + size;
  for (const char* p = value; p < end;) {
    const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
    if (quote == nullptr) {
      out.append(p, size_t(end - p));
      break;
    }
    out.append(p, size_t(quote - p) + 1);
    out += '"';
    p = quote + 1;
  }
  out += '"';
}

[[noreturn]] void RaiseExportError(const TDataCursor& cursor, const std::string& message,
                                   const std::string& field = {}) {
  GetDataEngine().RaiseError(TABRA_EXPORTERROR, {.Database = cursor.GetDatabaseName(),
                                                 .Table = cursor.GetDisplayTableName(),
                                                 .Field = field,
                                                 .Message = message});
}

// Appends the text of one value of `record` to `out`; `value` is the column's own buffer of
// ValueBufferSize bytes, reused from record to record.
void AppendValueText(std::string& out, TDataCursor& cursor, const TFieldDefinition& def,
                     const uint8_t* record, const TTransferSettings& settings,
                     std::vector<uint8_t>& value) {
  if (def.DataType == FLD_BLOB) return;
  std::memset(value.data(), 0, value.size());
  bool isNull = true;
  cursor.ReadFieldValue(def, record, isNull, value.data());
  if (isNull) return;
  if (IsWideString(def)) {
    std::u16string units;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
      const auto unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
      if (unit == 0) break;
      units.push_back(unit);
    }
    const std::string text = Utf16ToCp1252(units);
    AppendQuoted(out, text.data(), text.size());
    return;
  }
  if (def.DataType == FLD_STRING) {
    const char* text = reinterpret_cast<const char*>(value.data());
    AppendQuoted(out, text, strnlen(text, value.size()));
    return;
  }
  const TFormatSettings& fs = DefaultFormatSettings();
  bool converted = false;
  try {
    if (IsDateTimeType(def.DataType))
      converted = DateTimeValueToText(value.data(), def.DataType, settings.DateFormat,
                                      settings.TimeFormat, fs);
    else if (IsDecimalType(def.DataType))
      converted = NumberValueToText(value.data(), def.DataType, settings.DecimalSeparator, fs);
    else
      converted = ConvertFieldValue(def.DataType, def.PhysicalSize, value.data(), 0,
                                    static_cast<uint16_t>(MAX_VALUE_TEXT + 1), FLD_STRING);
  } catch (const std::exception&) {
    converted = false;  // a malformed stored value: reported below with the field's name
  }
  if (!converted) RaiseExportError(cursor, "Error exporting data value", def.Name.Get());
  const char* text = reinterpret_cast<const char*>(value.data());
  out.append(text, strnlen(text, std::min(value.size(), MAX_VALUE_TEXT)));
}

// A name with one of the engine's table file extensions, or the engine's lock file.
bool IsEngineFileName(const std::string& fileName) {
  const TDataEngine& engine = GetDataEngine();
  const std::string extension = ExtractFileExt(fileName);
  for (const std::string* own :
       {&engine.TableDataExtension, &engine.TableIndexExtension, &engine.TableBlobExtension,
        &engine.TableDataBackupExtension, &engine.TableIndexBackupExtension,
        &engine.TableBlobBackupExtension, &engine.TableDataUpgradeExtension,
        &engine.TableIndexUpgradeExtension, &engine.TableBlobUpgradeExtension,
        &engine.TableDataTempExtension, &engine.TableIndexTempExtension,
        &engine.TableBlobTempExtension})
    if (!extension.empty() && SameText(extension, *own)) return true;
  return SameText(ExtractFileName(fileName), engine.LockFileName);
}

}  // namespace

void SetImportHeldBytesForTest(int64_t bytes) {
  importHeldBytes.store(bytes > 0 ? bytes : kImportHeldBytes, std::memory_order_relaxed);
}

int32_t ImportTable(TDataCursor& cursor, const TTransferSettings& settings) {
  auto refresh = ScopeExit([&] { cursor.RefreshView(); });
  std::optional<TRemoteBlocks> remote;
  if (cursor.Remote() != nullptr) remote.emplace(cursor);
  TImportBatches batches(cursor, remote ? std::function<void()>([&] { remote->Send(); })
                                        : std::function<void()>());
  const int32_t appended = TImporter(cursor, settings, batches, remote ? &*remote : nullptr).Run();
  batches.Finish();
  return appended;
}

int32_t ExportTable(TDataCursor& cursor, const TTransferSettings& settings) {
  if (settings.Fields.empty()) RaiseExportError(cursor, "No fields specified for export data");
  // A text file written over a table's own files (or the lock file) would destroy the table.
  if (IsEngineFileName(settings.FileName))
    RaiseExportError(cursor, "The file " + ExtractFileName(settings.FileName) +
                                 " belongs to the database and cannot receive an export");
  const std::vector<const TFieldDefinition*> columns = ResolveColumns(cursor, settings.Fields);
  TEngineFile file;
  file.FileName = settings.FileName;
  file.CreateFile();
  auto closeFile = ScopeExit([&] { file.Close(); });
  TOutputBuffer out(file);
  const char delimiter = settings.Delimiter;

  if (settings.Headers) {
    std::string& line = out.Text();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += delimiter;
      if (columns[i] != nullptr) line += columns[i]->Name.Get();
    }
    out.EndLine();
  }

  const int32_t total = cursor.GetRecordCount();
  TPercentSteps progress(cursor.GetProgressStep(), ProgressOf(cursor));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<std::vector<uint8_t>> values;
  values.reserve(columns.size());
  for (const TFieldDefinition* def : columns)
    values.emplace_back(def != nullptr ? ValueBufferSize(*def) : 0);
  int32_t written = 0;
  // A remote session's cursor reads the records in blocks: each request brings that many steps.
  const int32_t readAhead = cursor.RemoteReadAhead;
  cursor.RemoteReadAhead = std::max(readAhead, REMOTE_READ_BLOCK);
  auto restoreReadAhead = ScopeExit([&] { cursor.RemoteReadAhead = readAhead; });
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == TABRA_NONE) {
    std::string& line = out.Text();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += delimiter;
      if (columns[i] != nullptr)
        AppendValueText(line, cursor, *columns[i], record.data(), settings, values[i]);
    }
    out.EndLine();
    ++written;
    progress.At(written, total);
  }
  out.Flush();
  if (written > 0) progress.Finish();
  return written;
}

}  // namespace tb
