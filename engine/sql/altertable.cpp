#include "engine/sql/altertable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/tableswap.h"
#include "engine/expr/expconvert.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"
#include "engine/storage/engine/journal.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

TErrorItems Where(const TDataCursor& cursor) {
  return {.Database = cursor.GetDatabaseName(), .Table = cursor.GetDisplayTableName()};
}

uint16_t EntryNumber(const TIndexDefinition& index, int32_t e) { return index.FieldNumbers[e]; }

bool IsPseudoField(uint16_t number) {
  return number == INDEX_FIELD_RECORDID || number == INDEX_FIELD_RECORDHASH;
}

const TFieldDefinition* FindByNumber(std::span<const TFieldDefinition> fields, uint16_t number) {
  for (const TFieldDefinition& f : fields)
    if (static_cast<uint16_t>(static_cast<int16_t>(f.FieldNo)) == number) return &f;
  return nullptr;
}

// Percent of the slots walked, on the cursor's progress callback.
TPercentProgress SlotProgress(TDataCursor& cursor, int32_t slots) {
  return TPercentProgress(slots, cursor.GetProgressStep(),
                          [&cursor](int32_t percent) { cursor.DoProgress(percent); });
}

// The questions of one alteration: asked while StopAsking is clear; a Continue answered False
// stops the alteration. Without a callback every cause continues.
class TLossQuestions {
public:
  explicit TLossQuestions(TDataCursor& cursor) : cursor_(cursor) {}
  // False when the alteration must stop.
  bool Ask(TDataLossCause cause, const std::string& context) {
    if (stopAsking_) return true;
    bool doContinue = true;
    cursor_.DoDataLost(cause, context, stopAsking_, doContinue);
    if (!doContinue) stopped_ = true;
    return doContinue;
  }
  bool Stopped() const { return stopped_; }

private:
  TDataCursor& cursor_;
  bool stopAsking_ = false;
  bool stopped_ = false;
};

// The cause and context of an error raised while appending a record.
std::pair<TDataLossCause, std::string> ClassifyAppendError(const std::exception& error) {
  const auto* engine = dynamic_cast<const ETabraEngineError*>(&error);
  const uint16_t code = GetErrorCode(error);
  if (code == TABRA_KEYVIOL)
    return {dlKeyViolation, engine != nullptr ? engine->Context().Items.Index : std::string()};
  if (code == TABRA_MINVALERR || code == TABRA_MAXVALERR || code == TABRA_REQDERR)
    return {dlValidityCheckFail, engine != nullptr ? engine->Context().Items.Field : std::string()};
  return {dlUnknown, std::string()};
}

// An error of the files or of the machine rather than of a record's values.
bool IsStorageFailure(const std::exception& error) {
  if (dynamic_cast<const ETabraEngineError*>(&error) == nullptr) return true;
  const uint16_t code = GetErrorCode(error);
  return code == TABRA_READERR || code == TABRA_WRITEERR ||
         (code >= TABRA_HEADERCORRUPT && code <= TABRA_INDEXCORRUPT) ||
         code == TABRA_TABLEFULL || code == TABRA_DATABASEFULL || (code >= 11000 && code < 11300);
}

// Slot n's record, stamped with its number, into `buffer`; false for a free slot.
bool ReadSlot(TDataCursor& cursor, int32_t n, std::vector<uint8_t>& buffer) {
  TRecord* record = nullptr;
  // An exclusive cursor never sees a change by others; a second refusal means a broken file.
  if (!cursor.FetchRecordBuffer(n, 1, true, record) &&
      !cursor.FetchRecordBuffer(n, 1, true, record))
    cursor.Table()->DataFile().RaiseCorrupt();
  std::memcpy(buffer.data(), record->Data(),
              std::min(buffer.size(), static_cast<size_t>(cursor.GetTableRecordSize())));
  cursor.ReleaseRecordBuffer(record);
  return TDataCursor::GetBufferRecordStatus(buffer.data()) != RECORD_FREE;
}

// Characters of a string value (trailing blanks of a narrow string do not count).
size_t StringLength(const TFieldDefinition& def, const uint8_t* value, size_t room) {
  if (def.SubType == FLDSUB_WIDE) {
    size_t units = 0;
    while (2 * units + 1 < room && (value[2 * units] != 0 || value[2 * units + 1] != 0)) ++units;
    return units;
  }
  size_t length = strnlen(reinterpret_cast<const char*>(value), room);
  while (length > 0 && value[length - 1] == ' ') --length;
  return length;
}

// One old value into the new record. Answers true when the value reached it whole; false when
// it was lost (no conversion: the new field keeps its default) or cut to the new size.
bool CopyFieldValue(TDataCursor& old, int32_t p, uint8_t* from, TDataCursor& work, int32_t q,
                    uint8_t* to) {
  const TFieldDefinition od = *old.GetFieldDefByPosition(p);
  const TFieldDefinition nd = *work.GetFieldDefByPosition(q);
  std::vector<uint8_t> value(
      static_cast<size_t>(std::max<int32_t>(od.PhysicalSize, nd.PhysicalSize)) + CONVERT_TEXT_ROOM +
          8,
      0);
  bool isNull = true;
  old.GetField(p, from, isNull, value.data());
  if (isNull) {
    work.SetField(q, to, false, false, nullptr);
    return true;
  }
  const bool toBlob = nd.DataType == FLD_BLOB;
  if (od.DataType == FLD_BLOB ||
      (toBlob && od.DataType == FLD_STRING && od.SubType != FLDSUB_WIDE)) {
    if (!toBlob) return false;
    std::vector<uint8_t> bytes;
    if (od.DataType == FLD_BLOB) {
      const int32_t size = old.OpenBlob(p, from, BlobModeRead, false, false, false);
      bytes.resize(static_cast<size_t>(std::max(size, 1)));
      bytes.resize(
          static_cast<size_t>(std::max(0, old.GetBlob(p, from, false, 0, size, bytes.data()))));
    } else {
      bytes.assign(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(strnlen(
                                                      reinterpret_cast<const char*>(value.data()),
                                                      od.PhysicalSize)));
    }
    work.OpenBlob(q, to, BlobModeReadWrite, false, false, false);
    work.TruncateBlob(q, to, false, 0);
    if (!bytes.empty())
      work.PutBlob(q, to, false, 0, static_cast<int32_t>(bytes.size()), bytes.data());
    return true;
  }
  if (toBlob) return false;
  // A string going into a string is cut by the conversion itself: measured before it.
  const bool toString = nd.DataType == FLD_STRING;
  bool cut = toString && od.DataType == FLD_STRING &&
             StringLength(od, value.data(), value.size()) > static_cast<size_t>(nd.Size);
  if (!ConvertFieldValue(od.DataType, od.PhysicalSize, value.data(), nd.PhysicalScale,
                         nd.PhysicalSize, nd.DataType))
    return false;
  cut = cut || (toString && od.DataType != FLD_STRING &&
                StringLength(nd, value.data(), value.size()) > static_cast<size_t>(nd.Size));
  work.SetField(q, to, false, false, value.data());
  return !cut;
}

// New fields given number 0 take the next numbers above every old and new number.
void NumberNewFields(TTableDefinition& d, const TDataCursor& cursor) {
  int32_t next = 0;
  for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p)
    next = std::max<int32_t>(next, cursor.GetTableFieldDefByPosition(p)->FieldNo);
  for (const TFieldDefinition& f : d.Fields) next = std::max<int32_t>(next, f.FieldNo);
  for (TFieldDefinition& f : d.Fields)
    if (f.FieldNo == 0) f.FieldNo = static_cast<int16_t>(++next);
}

// Full-text settings not given take the table's; LastAutoInc -1 the table's value.
void CompleteFromTable(TTableDefinition& d, TDataCursor& cursor) {
  cursor.GetTextIndexParams();
  if (!d.StopWordsGiven) d.StopWords = cursor.GetTextIndexStopWords().Items();
  d.StopWordsGiven = true;
  if (d.SpaceChars.none()) d.SpaceChars = cursor.GetTextIndexSpaceChars();
  if (d.IncludeChars.none()) d.IncludeChars = cursor.GetTextIndexIncludeChars();
  if (d.LastAutoInc == -1) d.LastAutoInc = cursor.GetLastAutoInc();
}

std::vector<TFieldDefinition> TableFields(const TDataCursor& cursor) {
  std::vector<TFieldDefinition> fields;
  for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p)
    fields.push_back(*cursor.GetTableFieldDefByPosition(p));
  return fields;
}

bool NeedsRestructure(TDataCursor& cursor, const TTableDefinition& d) {
  TDataFileHeader header;
  std::string password;
  cursor.GetDataHeader(header, password);
  if ((header.Encrypted != 0) != d.Encrypted) return true;
  if (d.Encrypted && password != Trim(d.Password)) return true;
  if (cursor.GetIndexPageSize() != d.IndexPageSize) return true;
  if (cursor.GetBlobBlockSize() != d.BlobBlockSize) return true;
  if (cursor.GetLocaleID() != d.LocaleID) return true;
  if (cursor.GetTableFieldCount() != static_cast<int32_t>(d.Fields.size())) return true;
  for (int32_t p = 1; p <= cursor.GetTableFieldCount(); ++p)
    if (FieldDefChanged(*cursor.GetTableFieldDefByPosition(p),
                        d.Fields[static_cast<size_t>(p - 1)]))
      return true;
  return false;
}

bool TextSettingsChanged(TDataCursor& cursor, const TTableDefinition& d) {
  cursor.GetTextIndexParams();
  const std::vector<std::string>& current = cursor.GetTextIndexStopWords().Items();
  return !SameLocaleStringLists(d.LocaleID, &current, &d.StopWords) ||
         cursor.GetTextIndexSpaceChars() != d.SpaceChars ||
         cursor.GetTextIndexIncludeChars() != d.IncludeChars;
}

bool NeedsIndexRebuild(TDataCursor& cursor, const TTableDefinition& d) {
  const std::vector<TFieldDefinition> fields = TableFields(cursor);
  if (cursor.GetIndexCount() != d.SecondaryIndexCount) return true;
  if (TextSettingsChanged(cursor, d)) return true;
  for (int32_t slot = 0; slot <= d.SecondaryIndexCount; ++slot)
    if (IndexDefChanged(cursor.GetIndexDef(slot), d.Indexes[static_cast<size_t>(slot)], fields,
                        d.Fields, Where(cursor)))
      return true;
  return IndexDefChanged(cursor.GetIndexDef(TEXT_INDEX_SLOT), d.Indexes[TEXT_INDEX_SLOT], fields,
                         d.Fields, Where(cursor));
}

// --- Full restructure --------------------------------------------------------------------------

struct TWalkResult {
  bool Stopped = false;
  int32_t HighestAutoInc = 0;
};

// The new record's highest auto-increment value, for the work table's counter.
int32_t MaxAutoIncOf(TDataCursor& work, const uint8_t* record, int32_t highest) {
  for (int32_t q = 1; q <= work.GetFieldCount(); ++q) {
    const TFieldDefinition& def = *work.GetFieldDefByPosition(q);
    if (def.DataType != FLD_INTEGER || def.SubType != FLDSUB_AUTOINC) continue;
    int32_t value = 0;
    bool isNull = true;
    work.GetField(q, record, isNull, &value);
    if (!isNull) highest = std::max(highest, value);
  }
  return highest;
}

// Every live slot of the old table into the open work table. `targets` maps each old position
// (index + 1) to its new position, 0 for a dropped field.
TWalkResult CopyAllRecords(TDataCursor& old, TDataCursor& work,
                           const std::vector<int32_t>& targets) {
  TWalkResult result;
  TLossQuestions questions(old);
  const int32_t slots = old.GetPhysicalRecordCount();
  TPercentProgress progress = SlotProgress(old, slots);
  std::vector<uint8_t> from(static_cast<size_t>(old.GetRecordSize()));
  std::vector<uint8_t> to(static_cast<size_t>(work.GetRecordSize()));
  for (int32_t s = 1; s <= slots && !questions.Stopped(); ++s) {
    if (ReadSlot(old, s, from)) {
      auto freeOld = ScopeExit([&] { old.FreeAllBlobs(true, true); });
      work.InitRecord(to.data());
      for (int32_t p = 1; p <= static_cast<int32_t>(targets.size()) && !questions.Stopped(); ++p) {
        const int32_t q = targets[static_cast<size_t>(p - 1)];
        const TFieldDefinition& od = *old.GetFieldDefByPosition(p);
        if (q == 0) {
          questions.Ask(dlFieldDeletion, od.Name.Get());
        } else if (!CopyFieldValue(old, p, from.data(), work, q, to.data())) {
          questions.Ask(dlFieldConversion, od.Name.Get());
        }
      }
      if (questions.Stopped()) {
        work.FreeAllBlobs(true, true);
        break;
      }
      TDataCursor::SetBufferRecordID(to.data(), TDataCursor::GetBufferRecordID(from.data()));
      try {
        auto freeNew = ScopeExit([&] { work.FreeAllBlobs(true, true); });
        work.AppendRecord(to.data(), {.KeepAutoIncValues = true, .ComputeHash = true});
        PassJournalCrashPoint();  // a kill while the work table fills leaves the table as it was
        result.HighestAutoInc = MaxAutoIncOf(work, to.data(), result.HighestAutoInc);
      } catch (const std::logic_error&) {
        throw;  // a fault of the program, not of the record
      } catch (const std::exception& error) {
        // A failing file (a write error, a full disk, a damaged work file) is no fault of the
        // record: the alteration stops and the table stays as it was.
        if (IsStorageFailure(error)) throw;
        const auto [cause, context] = ClassifyAppendError(error);
        if (!questions.Ask(cause, context)) break;
      }
    }
    progress.At(s);
  }
  result.Stopped = questions.Stopped();
  if (!result.Stopped) progress.Finish();
  return result;
}

// Old position -> new position by field number (0: the field is dropped).
std::vector<int32_t> MapFieldPositions(const TDataCursor& old, const TTableDefinition& d) {
  std::vector<int32_t> targets;
  for (int32_t p = 1; p <= old.GetTableFieldCount(); ++p) {
    const int16_t number = old.GetTableFieldDefByPosition(p)->FieldNo;
    int32_t q = 0;
    for (size_t j = 0; j < d.Fields.size() && q == 0; ++j)
      if (d.Fields[j].FieldNo == number) q = static_cast<int32_t>(j + 1);
    targets.push_back(q);
  }
  return targets;
}

// True when the work table replaced the table; false when the alteration was stopped.
bool Restructure(TDataCursor& cursor, TTableDefinition d, const TAlterOptions& options) {
  TDataDirectory& db = cursor.Database();
  TDataSession& session = cursor.GetSession();
  const std::vector<int32_t> targets = MapFieldPositions(cursor, d);
  RenumberDefinitions(d);

  const bool addPassword = d.Encrypted && !session.HasPassword(Trim(d.Password));
  if (addPassword) session.AddPassword(Trim(d.Password));
  auto removePassword = ScopeExit([&] {
    if (addPassword) session.RemovePassword(Trim(d.Password));
  });

  // The table stays held from here until its files are swapped: the swap journal is made while
  // the cursor holds it exclusively, and openers wait for the journal to go. The swap removes
  // the work table again on every way out before the seal.
  TTableSwap swap(db, db.GetTempTableName(), cursor.TableName(),
                  !(db.IsMemory() || options.NoBackup));
  TDataCursor work(db);
  work.SetTableName(swap.WorkName());
  work.SetDisplayTableName(cursor.TableName());
  work.Exclusive = true;
  TWalkResult walk;
  RaisingAsTable(work, [&] {
    CreateTable(work, d, true);
    work.KeepRecordIDs = true;
    work.NoTriggers = true;
    work.Open();
    auto closeWork = ScopeExit([&] { work.Close(); });
    work.SelectIndex(PHYSICAL_ORDER_SLOT);
    walk = CopyAllRecords(cursor, work, targets);
    if (walk.Stopped) return;
    work.SetLastAutoInc(std::max({work.GetLastAutoInc(), d.LastAutoInc, walk.HighestAutoInc}));
    work.SetLastRecordID(cursor.GetLastRecordID());
  });
  if (walk.Stopped) return false;
  swap.Seal();
  cursor.Close();
  swap.Swap();
  return true;
}

// --- Index rebuild -----------------------------------------------------------------------------

// Empties the tree of `slot` (its pages go to the free list) and stores the new definition.
void ReplaceIndex(TDataCursor& cursor, int32_t slot, const TIndexDefinition& definition) {
  cursor.SelectIndex(slot);
  if (cursor.GetIndexRootPage() != 0) cursor.FreeIndexPages(cursor.GetIndexRootPage());
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  cursor.SetIndexDef(slot, definition);
}

// Keys of every live record into the marked indexes (and the words into the full-text index
// when marked). False at the first record that cannot be keyed.
bool BuildMarkedIndexes(TDataCursor& cursor, const std::vector<int32_t>& marked, bool text) {
  const int32_t slots = cursor.GetPhysicalRecordCount();
  TPercentProgress progress = SlotProgress(cursor, slots);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  const bool blobs = cursor.GetBlobFieldCount() > 0;
  for (int32_t s = 1; s <= slots; ++s) {
    try {
      if (ReadSlot(cursor, s, record)) {
        for (const int32_t slot : marked) {
          cursor.SelectIndex(slot);
          if (!cursor.IsIndexUnique()) continue;
          cursor.BuildKey(record.data(), key.data());
          if (cursor.KeyExists(key.data())) cursor.RaiseDuplicateKey();
        }
        for (const int32_t slot : marked) {
          cursor.SelectIndex(slot);
          cursor.BuildKey(record.data(), key.data());
          cursor.InsertKey(key.data(), s);
        }
        if (text) {
          auto freeBlobs = ScopeExit([&] { cursor.FreeAllBlobs(true, true); });
          if (blobs) cursor.OpenRecordBlobs(record.data(), true);
          cursor.IndexRecordText(record.data());
        }
      }
    } catch (const std::logic_error&) {
      throw;
    } catch (const std::exception&) {
      cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
      return false;
    }
    cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
    progress.At(s);
  }
  progress.Finish();
  return true;
}

enum class TIndexOutcome { Rebuilt, NeedsRestructure };

// The changed indexes rebuilt on the open table, with the index file backed up first. A record
// that cannot be keyed (a duplicate of a new unique key, a failure) puts the index file back:
// dropping records is the full restructure's work, which keeps the original files whole.
TIndexOutcome RebuildIndexes(TDataCursor& cursor, const TTableDefinition& d,
                             const TAlterOptions& options) {
  TDataDirectory& db = cursor.Database();
  const std::vector<TFieldDefinition> fields = TableFields(cursor);
  const bool textChanged =
      TextSettingsChanged(cursor, d) ||
      IndexDefChanged(cursor.GetIndexDef(TEXT_INDEX_SLOT), d.Indexes[TEXT_INDEX_SLOT], fields,
                      d.Fields, Where(cursor));
  cursor.BackupIndexFile(db);
  // The rebuild runs as a transaction of this table: its pages reach the index file only at
  // the commit, all at once through the database's journal, so that a process killed part-way
  // leaves the index file as it was.
  db.StartTransaction(false, {cursor.TableName()});
  const auto restore = [&] {
    if (db.InTransaction()) db.Rollback();
    cursor.FinishIndexBackup(db, false, true);
    cursor.ReloadTableBuffers(
        {.Shrink = true, .ReReadHeaders = true, .ReReadIndexDefinitions = true});
    cursor.ReadTextIndexParams();  // the settings set for the build are not written back
  };
  auto restoreOnError = ScopeFail(restore);
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);

  std::vector<int32_t> marked;
  const int32_t current = cursor.GetIndexCount();
  const int32_t wanted = d.SecondaryIndexCount;
  for (int32_t slot = current; slot > wanted; --slot) cursor.RemoveIndex(slot, false, true);
  for (int32_t slot = wanted; slot > current; --slot) {
    cursor.SetIndexDef(slot, d.Indexes[static_cast<size_t>(slot)]);
    marked.push_back(slot);
  }
  cursor.SetIndexCount(wanted);
  for (int32_t slot = 0; slot <= std::min(current, wanted); ++slot) {
    const TIndexDefinition& index = d.Indexes[static_cast<size_t>(slot)];
    if (!IndexDefChanged(cursor.GetIndexDef(slot), index, fields, d.Fields, Where(cursor)))
      continue;
    ReplaceIndex(cursor, slot, index);
    marked.push_back(slot);
  }
  if (textChanged) {
    ReplaceIndex(cursor, TEXT_INDEX_SLOT, d.Indexes[TEXT_INDEX_SLOT]);
    std::vector<std::string> words = d.StopWords;
    cursor.SetTextIndexParams(&words, d.SpaceChars, d.IncludeChars);
  }
  std::sort(marked.begin(), marked.end());
  if ((!marked.empty() || textChanged) && !BuildMarkedIndexes(cursor, marked, textChanged)) {
    restoreOnError.Dismiss();
    restore();
    return TIndexOutcome::NeedsRestructure;
  }
  cursor.SaveTextIndexParams();
  cursor.FlushBuffers({.Force = true, .IndexWritten = true});
  db.Commit({.ForceFlush = true, .End = true});
  restoreOnError.Dismiss();
  cursor.FinishIndexBackup(db, true, options.NoBackup);
  return TIndexOutcome::Rebuilt;
}

// --- Descriptive update ------------------------------------------------------------------------

void UpdateDescriptions(TDataCursor& cursor, const TTableDefinition& d) {
  for (int32_t p = 1; p <= static_cast<int32_t>(d.Fields.size()); ++p)
    cursor.UpdateTableFieldDef(p, d.Fields[static_cast<size_t>(p - 1)]);
  for (int32_t slot = 0; slot <= d.SecondaryIndexCount; ++slot)
    cursor.UpdateIndexDef(slot, d.Indexes[static_cast<size_t>(slot)]);
  cursor.Table()->SetHeaderInfo(d.LocaleID, d.UserMajorVersion, d.UserMinorVersion, d.LastAutoInc,
                                d.BlobBlockSize, d.IndexPageSize, d.Description, d.Encrypted,
                                Trim(d.Password));
  cursor.FlushBuffers({.Force = true, .IndexWritten = true, .DataWritten = true});
}

}  // namespace

bool FieldDefChanged(const TFieldDefinition& oldDef, const TFieldDefinition& newDef) {
  return oldDef.FieldNo != newDef.FieldNo || oldDef.DataType != newDef.DataType ||
         (newDef.SubType == FLDSUB_AUTOINC && oldDef.SubType == FLDSUB_NONE) ||
         oldDef.PhysicalSize != newDef.PhysicalSize ||
         oldDef.PhysicalScale != newDef.PhysicalScale || oldDef.Required != newDef.Required ||
         oldDef.CharCase != newDef.CharCase || oldDef.Compression != newDef.Compression ||
         !SameText(oldDef.MaxValue.Get(), newDef.MaxValue.Get()) ||
         !SameText(oldDef.DefaultValue.Get(), newDef.DefaultValue.Get()) ||
         !SameText(oldDef.MinValue.Get(), newDef.MinValue.Get());
}

bool IndexDefChanged(const TIndexDefinition& oldIndex, const TIndexDefinition& newIndex,
                     std::span<const TFieldDefinition> oldFields,
                     std::span<const TFieldDefinition> newFields, const TErrorItems& where) {
  bool changed = oldIndex.KeySize != newIndex.KeySize ||
                 oldIndex.FieldCount != newIndex.FieldCount ||
                 oldIndex.CaseInsensitive != newIndex.CaseInsensitive ||
                 oldIndex.Unique != newIndex.Unique || oldIndex.Compression != newIndex.Compression;
  for (int32_t e = 0; e < MAX_INDEX_FIELDS && EntryNumber(newIndex, e) != 0; ++e) {
    const uint16_t number = EntryNumber(newIndex, e);
    const TFieldDefinition* field =
        IsPseudoField(number) ? nullptr : FindByNumber(newFields, number);
    if (!IsPseudoField(number) && field == nullptr) {
      TErrorItems items = where;
      items.Field = std::to_string(number);
      GetDataEngine().RaiseError(TABRA_OUTOFRANGE, items);
    }
    if (changed) continue;
    if (EntryNumber(oldIndex, e) != number ||
        oldIndex.DescendingFields[e] != newIndex.DescendingFields[e]) {
      changed = true;
    } else if (field != nullptr) {
      const TFieldDefinition* old = FindByNumber(oldFields, number);
      changed = old == nullptr || FieldDefChanged(*old, *field);
    }
  }
  return changed;
}

void MapIndexFieldNumbers(TIndexDefinition& index, std::span<const TFieldDefinition> fields) {
  for (int32_t e = 0; e < MAX_INDEX_FIELDS && index.FieldNumbers[e] != 0; ++e) {
    const uint16_t number = index.FieldNumbers[e];
    if (IsPseudoField(number)) continue;
    for (size_t p = 0; p < fields.size(); ++p)
      if (static_cast<uint16_t>(static_cast<int16_t>(fields[p].FieldNo)) == number)
        index.FieldNumbers[e] = static_cast<uint16_t>(p + 1);
  }
}

void RenumberDefinitions(TTableDefinition& definition) {
  for (int32_t slot = 0; slot <= definition.SecondaryIndexCount; ++slot)
    MapIndexFieldNumbers(definition.Indexes[static_cast<size_t>(slot)], definition.Fields);
  MapIndexFieldNumbers(definition.Indexes[TEXT_INDEX_SLOT], definition.Fields);
  for (size_t p = 0; p < definition.Fields.size(); ++p)
    definition.Fields[p].FieldNo = static_cast<int16_t>(p + 1);
}

void AlterTable(TDataCursor& cursor, TTableDefinition definition, const TAlterOptions& options) {
  cursor.CommitActiveTransaction();
  cursor.CheckClosed();
  cursor.CheckExclusive();
  cursor.CheckWritable();
  definition.IndexPageSize = RoundUpTo8(definition.IndexPageSize);
  definition.BlobBlockSize = RoundUpTo8(definition.BlobBlockSize);
  if (cursor.Database().IsRemote()) {
    return AlterRemoteTable(cursor, definition, options.NoBackup, options.ProgressHandled,
                            options.DataLostHandled);
  }
  cursor.Open();
  auto close = ScopeExit([&] { cursor.Close(); });
  NumberNewFields(definition, cursor);
  CheckTableSettings(definition, Where(cursor));
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  CompleteFromTable(definition, cursor);

  if (NeedsRestructure(cursor, definition)) {
    Restructure(cursor, definition, options);
    return;
  }
  if (NeedsIndexRebuild(cursor, definition) &&
      RebuildIndexes(cursor, definition, options) == TIndexOutcome::NeedsRestructure) {
    Restructure(cursor, definition, options);
    return;
  }
  UpdateDescriptions(cursor, definition);
}

}  // namespace tb
