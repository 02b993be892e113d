// The cursor's public searches (datacursor.h, "Find key and locate"): a key or a record's key
// in the active index, exactly or nearest, over all key fields or only the first ones and a
// prefix of the next string field; and Locate, the first record whose listed fields equal a
// search record's, through an index that serves the field list or a temporary filter.
//
// A partial search pads the key low after its significant bytes, lands on the nearest key and
// accepts it when the key found agrees over those bytes. Whatever the result, the record the
// cursor then stands on is read (and skipped past when the view refuses it).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/exptoken.h"
#include "engine/expr/exptree.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/indexdef.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

using TKeyBuffer = std::vector<uint8_t>;

// Runs `f` and then releases the read lock taken by the operation's change check, also when
// `f` fails.
template <class F>
bool ThenReadUnlock(TDataCursor& cursor, F&& f) {
  bool result = false;
  try {
    result = f();
  } catch (...) {
    cursor.ReadUnlock();
    throw;
  }
  cursor.ReadUnlock();
  return result;
}

// The position of the cursor in its active index (page copy, entry, ordinal, flags), to go
// back to after a search that missed.
class TPositionSnapshot {
public:
  explicit TPositionSnapshot(TDataCursor& cursor)
      : cursor_(cursor),
        entry_(cursor.Entry),
        ordinal_(cursor.Ordinal),
        recordNumber_(cursor.RecordNumber),
        bof_(cursor.BOF),
        eof_(cursor.EOF_) {
    if (cursor.CurrentPage() != nullptr) {
      page_ = cursor.CreatePageBuffer();
      page_->Assign(*cursor.CurrentPage());
    }
  }
  // The active index must be the one the snapshot was taken in.
  void Restore() {
    if (page_ && cursor_.CurrentPage() != nullptr) cursor_.CurrentPage()->Assign(*page_);
    cursor_.Entry = entry_;
    cursor_.Ordinal = ordinal_;
    cursor_.RecordNumber = recordNumber_;
    cursor_.BOF = bof_;
    cursor_.EOF_ = eof_;
    cursor_.ForgetListedPosition();  // the snapshot's position was placed when it was taken
  }

private:
  TDataCursor& cursor_;
  std::unique_ptr<TPage> page_;
  int32_t entry_, ordinal_, recordNumber_;
  bool bof_, eof_;
};

// The search of the active index for `key` (a whole key, padded low here when partial). A
// partial search covers the first fieldCount key fields and partialLength characters of the
// next; a non-unique index always searches partially, so that the record-ID suffix does not
// count. Returns the compare length of a partial search (0 for a whole key).
//
// A padded key is no key of the index, so an exact positioning on it would never move: the
// partial search positions on the first key not below it and decides by comparing the first
// n bytes; an exact search that misses goes back to where the cursor stood.
int32_t SearchActiveIndex(TDataCursor& cursor, uint8_t* key, int32_t partialLength, bool nearest,
                          int32_t fieldCount, bool& found) {
  const TKeyDescription& d = cursor.KeyDesc();
  const int32_t fields = d.FieldCount();
  const bool unique = d.Unique();
  if ((fieldCount > 0 && fieldCount < fields) || !unique ||
      (fieldCount == 0 && partialLength != 0)) {
    const int32_t count = (!unique && fieldCount == 0 && partialLength == 0) ? fields : fieldCount;
    const int32_t n = d.PartialKeyLength(count, partialLength);
    d.FillKeyLow(key, n);
    TPositionSnapshot before(cursor);
    cursor.FindNearestKey(key, true, false);
    const uint8_t* current = cursor.NoVisibleRecords() ? nullptr : cursor.GetCurrentKey();
    found = current != nullptr && cursor.CompareKeys(current, key, n) == 0;
    if (!found && !nearest) before.Restore();
    return n;
  }
  found = cursor.FindNearestKey(key, nearest, false);
  return 0;
}

// The record at the position, or the last visible one when the search ran past the end.
void ReadFoundRecord(TDataCursor& cursor) {
  cursor.ReadCurrentRecord(1);
  cursor.SkipRejectedRecords(1);
  if (cursor.EOF_) {
    cursor.MoveToLast();
    cursor.ReadCurrentRecord(2);
    cursor.SkipRejectedRecords(2);
  }
}

void CopyCurrentRecord(const TDataCursor& cursor, uint8_t* out) {
  if (out != nullptr && cursor.GetRecordBuffer() != nullptr)
    std::memcpy(out, cursor.GetRecordBuffer(), size_t(cursor.GetRecordSize()));
}

bool Searchable(const TKeyDescription& d) { return d.HasIndex() && !d.FullText(); }

int32_t ListLength(int32_t fieldCount) { return std::clamp(fieldCount, 0, MAX_INDEX_FIELDS); }

// Selects another index for one search and the previous one again afterwards (Restore, or
// the destructor when the search failed).
class TIndexSwitch {
public:
  TIndexSwitch(TDataCursor& cursor, int32_t slot) : cursor_(cursor), saved_(cursor.ActiveIndex()) {
    cursor_.SelectIndex(slot);
  }
  ~TIndexSwitch() {
    if (done_) return;
    // Only reached while the search's own failure is on its way out: that one is reported.
    SwallowError([&] { cursor_.SelectIndex(saved_); });
  }
  void Restore() {
    done_ = true;
    cursor_.SelectIndex(saved_);
  }
  TIndexSwitch(const TIndexSwitch&) = delete;
  TIndexSwitch& operator=(const TIndexSwitch&) = delete;

private:
  TDataCursor& cursor_;
  int32_t saved_;
  bool done_ = false;
};

// A node of a Locate condition; the tree that receives it owns it.
TExpTreePtr NewNode(uint8_t kind, uint8_t op) {
  TExpTreePtr node(new TExpToken());
  node->Kind = kind;
  node->Operator = op;
  return node;
}

// "field = value of the search record" (a NULL constant for a null field), over partialLength
// characters when given and the field is a string.
TExpTreePtr LocateComparison(const TDataCursor& cursor, const TFieldDefinition& def,
                             const uint8_t* searchRecord, bool caseInsensitive,
                             int32_t partialLength) {
  TExpTreePtr column = NewNode(EXP_COLUMN, OP_NONE);
  column->ColumnName = def.Name.Get();
  column->Text = column->ColumnName;
  column->FieldNo = def.FieldNo;
  column->DataType = def.DataType;
  column->SubType = def.SubType;
  column->Scale = def.Scale;
  column->SetValueSize(std::max<int32_t>(def.PhysicalSize, 1));

  TExpTreePtr constant = NewNode(EXP_CONSTANT, OP_NONE);
  constant->DataType = def.DataType;
  constant->SubType = def.SubType;
  constant->Scale = def.Scale;
  const int32_t size = std::max<int32_t>(def.PhysicalSize, 1);
  constant->ReserveValue(size + 1);
  std::memset(constant->ValueData(), 0, size_t(size) + 1);
  bool isNull = true;
  cursor.ReadFieldValue(def, searchRecord, isNull, constant->ValueData());
  constant->IsNull = isNull ? 1 : 0;
  if (def.DataType == FLD_STRING && def.SubType != FLDSUB_WIDE) {
    const auto* text = reinterpret_cast<const char*>(constant->ValueData());
    constant->ValueSize = int32_t(strnlen(text, size_t(size))) + 1;
  } else {
    constant->ValueSize = size;
  }

  TExpTreePtr comparison = NewNode(EXP_COMPARE, OP_EQUAL);
  comparison->Text = "=";
  comparison->DataType = FLD_BOOLEAN;
  comparison->SetValueSize(2);
  comparison->CaseInsensitive = caseInsensitive ? 1 : 0;
  if (def.DataType == FLD_STRING && partialLength > 0) comparison->PartialLength = partialLength;
  comparison->Left = column.release();
  comparison->Right = constant.release();
  return comparison;
}

// FindKey between its change check and its read unlock.
bool FindKeyLocked(TDataCursor& cursor, bool isKey, const uint8_t* keyOrRecord,
                   uint8_t* outRecord, int32_t partialLength, bool nearest, int32_t fieldCount) {
  if (keyOrRecord == nullptr || !Searchable(cursor.KeyDesc())) return false;
  const int32_t size = cursor.KeyDesc().GetKeySize();
  TKeyBuffer key(MAX_KEY_SIZE, 0);
  if (isKey)
    std::memcpy(key.data(), keyOrRecord, size_t(size));
  else
    cursor.BuildKey(keyOrRecord, key.data());
  bool found = false;
  const int32_t n =
      SearchActiveIndex(cursor, key.data(), partialLength, nearest, fieldCount, found);
  ReadFoundRecord(cursor);
  // The record read must carry the key (the view may have skipped past the entry found).
  if (found && !nearest) found = cursor.CurrentRecordMatchesKey(key.data(), n > 0 ? n : size);
  CopyCurrentRecord(cursor, outRecord);
  return found;
}

}  // namespace

bool TDataCursor::FindKey(bool isKey, const uint8_t* keyOrRecord, uint8_t* outRecord,
                         int32_t partialLength, bool nearest, int32_t fieldCount) {
  if (remote_ != nullptr)
    return remote_->FindKey(isKey, keyOrRecord, outRecord, partialLength, nearest, fieldCount);
  CheckForChanges();
  return ThenReadUnlock(*this, [&] {
    return FindKeyLocked(*this, isKey, keyOrRecord, outRecord, partialLength, nearest, fieldCount);
  });
}

bool TDataCursor::FindRecordKey(const uint8_t* record, uint8_t* outRecord) {
  if (record == nullptr || !Searchable(keyDesc_)) return false;
  TKeyBuffer key(MAX_KEY_SIZE, 0);
  BuildKey(record, key.data());
  const bool found = FindExactKey(key.data());
  if (found) {
    ReadCurrentRecord(0);
    CopyCurrentRecord(*this, outRecord);
  }
  return found;
}

bool TDataCursor::GotoRecordKey(const uint8_t* record, int32_t fieldCount) {
  if (record == nullptr || !Searchable(keyDesc_)) return false;
  TKeyBuffer key(MAX_KEY_SIZE, 0);
  BuildKey(record, key.data());
  bool result = false;
  if (fieldCount > 0 && fieldCount < keyDesc_.FieldCount()) {
    const int32_t n = keyDesc_.FieldsLength(fieldCount);
    keyDesc_.FillKeyLow(key.data(), n);
    FindNearestKey(key.data(), true, false);
    const uint8_t* current = NoVisibleRecords() ? nullptr : GetCurrentKey();
    result = current != nullptr && CompareKeys(current, key.data(), n) <= 0;
  } else {
    result = FindNearestKey(key.data(), true, false);
  }
  if (EOF_) MoveToLast();
  ReadCurrentRecord(0);
  return result;
}

bool TDataCursor::Locate(int32_t fieldCount, const uint16_t* fieldNumbers, uint8_t* outRecord,
                         int32_t partialLength, bool caseInsensitive,
                         const uint8_t* searchRecord) {
  if (searchRecord == nullptr || fieldNumbers == nullptr || ListLength(fieldCount) == 0)
    return false;
  fieldCount = ListLength(fieldCount);
  if (remote_ != nullptr) {
    return remote_->Locate(fieldCount, fieldNumbers, outRecord, partialLength, caseInsensitive,
                           searchRecord);
  }
  CheckForChanges();
  return ThenReadUnlock(*this, [&] {
    int32_t index = 0;
    if (FindLocateIndex(fieldCount, fieldNumbers, index, false, caseInsensitive) &&
        (!RangeActive || index == ActiveIndex())) {
      // With a partial length the last listed field is the one compared over a prefix.
      if (partialLength > 0)
        return LocateWithIndex(index, searchRecord, outRecord, partialLength, true,
                               fieldCount - 1);
      return LocateWithIndex(index, searchRecord, outRecord, 0, false, fieldCount);
    }
    return LocateByScan(fieldCount, fieldNumbers, outRecord, partialLength, caseInsensitive,
                        searchRecord);
  });
}

bool TDataCursor::FindLocateIndex(int32_t fieldCount, const uint16_t* fieldNumbers,
                                  int32_t& index, bool compareDescending, bool caseInsensitive) {
  TDataTable* table = Table();
  if (table == nullptr || fieldNumbers == nullptr) return false;
  TIndexDefinition wanted = EmptyIndexDefinition();
  const int32_t count = ListLength(fieldCount);
  wanted.FieldCount = uint8_t(count);
  for (int32_t i = 0; i < count; ++i) wanted.FieldNumbers[i] = fieldNumbers[i];
  wanted.CaseInsensitive = caseInsensitive ? 1 : 0;
  const int32_t slots = table->IndexFile().GetIndexCount();
  for (int32_t slot = 0; slot <= slots; ++slot) {
    if (IndexMatchesFields(wanted, table->IndexFile().GetIndexDef(slot), compareDescending,
                           true)) {
      index = slot;
      return true;
    }
  }
  return false;
}

bool TDataCursor::IndexMatchesFields(const TIndexDefinition& wanted,
                                     const TIndexDefinition& index, bool compareDescending,
                                     bool prefixAllowed) const {
  TDataTable* table = Table();
  const int32_t count = std::min<int32_t>(wanted.FieldCount, MAX_INDEX_FIELDS);
  bool hasString = false;
  for (int32_t i = 0; i < count && table != nullptr; ++i) {
    const TFieldDefinition* def = table->DataFile().GetFieldByNumber(wanted.FieldNumbers[i]);
    if (def != nullptr && def->DataType == FLD_STRING) hasString = true;
  }
  if (index.FullText != 0 || index.FieldCount == 0) return false;
  if (!prefixAllowed && wanted.FieldCount != index.FieldCount) return false;
  if (count > index.FieldCount) return false;
  if (compareDescending && wanted.Descending != index.Descending) return false;
  if (hasString && (wanted.CaseInsensitive != 0) != (index.CaseInsensitive != 0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (wanted.FieldNumbers[i] != index.FieldNumbers[i]) return false;
    if (compareDescending && (wanted.DescendingFields[i] != 0) != (index.DescendingFields[i] != 0))
      return false;
  }
  return true;
}

bool TDataCursor::LocateWithIndex(int32_t index, const uint8_t* searchRecord, uint8_t* outRecord,
                                  int32_t partialLength, bool nearest, int32_t fieldCount) {
  const int32_t active = ActiveIndex();
  TKeyBuffer key(MAX_KEY_SIZE, 0);
  bool found = false;
  int32_t n = 0;
  // The position in the active index, which another index's search does not keep.
  TPositionSnapshot before(*this);
  {
    TIndexSwitch use(*this, index);
    BuildKey(searchRecord, key.data());
    n = SearchActiveIndex(*this, key.data(), partialLength, nearest, fieldCount, found);
    ReadFoundRecord(*this);
    use.Restore();
  }
  if (!found) {
    if (index != active) {
      before.Restore();
      ReadCurrentRecord(0);
    }
    return false;
  }
  if (index == active) {
    found = CurrentRecordMatchesKey(key.data(), n > 0 ? n : keyDesc_.GetKeySize());
  } else if (!keyDesc_.HasIndex()) {
    // Physical order: the record found is the position.
    SetPhysicalRecord(GetBufferRecordNumber(GetRecordBuffer()));
    ReadCurrentRecord(0);
  } else {
    // The position belongs to the active index: the record found is looked up there.
    TKeyBuffer activeKey(MAX_KEY_SIZE, 0);
    BuildKey(GetRecordBuffer(), activeKey.data());
    FindNearestKey(activeKey.data(), nearest, false);
    found = CurrentRecordMatchesKey(activeKey.data(), keyDesc_.GetKeySize());
  }
  if (found) CopyCurrentRecord(*this, outRecord);
  return found;
}

bool TDataCursor::LocateByScan(int32_t fieldCount, const uint16_t* fieldNumbers,
                               uint8_t* outRecord, int32_t partialLength, bool caseInsensitive,
                               const uint8_t* searchRecord) {
  const int32_t count = ListLength(fieldCount);
  if (searchRecord == nullptr || fieldNumbers == nullptr || count == 0) return false;
  std::vector<uint8_t> bookmark(size_t(std::max(GetBookmarkSize(), 1)), 0);
  GetBookmark(bookmark.data());

  // ((f1 = v1 AND f2 = v2) AND f3 = v3) ..., the last field over the partial length.
  TExpToken* condition = nullptr;
  TExpTreePtr owner;
  for (int32_t i = 0; i < count; ++i) {
    const TFieldDefinition& def = *FindTableFieldDefByNumber(fieldNumbers[i]);
    TExpTreePtr comparison = LocateComparison(*this, def, searchRecord, caseInsensitive,
                                              i == count - 1 ? partialLength : 0);
    condition = owner.release();
    AddAndCondition(condition, comparison.release());
    owner.reset(condition);
  }

  TFilter* filter = AddFilter(std::string(),
                              {.CaseInsensitive = caseInsensitive, .EstimateCosts = true,
                               .EvaluateLast = true},
                              {}, nullptr, std::move(owner));
  bool found = false;
  try {
    ActivateFilter(filter);
    if (!NoVisibleRecords()) {
      MoveToFirst();
      BOF = false;
      EOF_ = false;
      ReadCurrentRecord(1);
      SkipRejectedRecords(1);
      if (!NoVisibleRecords() && !EOF_) {
        found = true;
        CopyCurrentRecord(*this, outRecord);
      }
    }
  } catch (...) {
    // The search's own failure is the one reported.
    SwallowError([&] { DropFilter(filter); });
    throw;
  }
  DropFilter(filter);
  if (!found) SetToBookmark(bookmark.data(), true, true);
  return found;
}

}  // namespace tb
